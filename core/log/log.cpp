/*
 * Takes over Qt's message output. installLog prepares the file and only then installs the handler,
 * which formats each message as one line, writes it to standard error and appends it to the file
 * while that is open. Both work on one shared LogSink, whose mutex guards the file, its path and
 * its size limit.
 */
#include "core/log/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <cstdio>

Q_LOGGING_CATEGORY(lcRoot, "kassa.root", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "kassa.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHost, "kassa.host", QtInfoMsg)

namespace kassa {

namespace {

struct LogSink {
    QMutex mutex;
    QFile file;
    QString path;
    qint64 maxBytes = 0;
};

LogSink &sink()
{
    static LogSink s;
    return s;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

// The caller must hold the sink's mutex. The size is checked before a line is written, so the file
// can pass the limit by part of one line: with a limit of 100 bytes, a file of 99 still takes the
// next line whole and is rotated at the one after.
void rotateIfFull(LogSink &s)
{
    if (s.file.size() < s.maxBytes)
        return;
    s.file.close();
    const QString old = s.path + QStringLiteral(".1");
    // QFile::rename does not overwrite, so the previous .1 has to go first; one old file is kept.
    QFile::remove(old);
    QFile::rename(s.path, old);
    s.file.setFileName(s.path);
    s.file.open(QIODevice::Append | QIODevice::Text);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line
        = QStringLiteral("%1 %2 %3: %4\n")
              .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), QString::fromLatin1(levelName(type)),
                  QString::fromLatin1(context.category ? context.category : "default"), message)
              .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    LogSink &s = sink();
    QMutexLocker lock(&s.mutex);
    if (s.file.isOpen()) {
        rotateIfFull(s);
        s.file.write(line);
        // Flushed line by line, because Qt ends the program after a fatal message has been
        // handled.
        s.file.flush();
    }
}

} // namespace

void installLog(const QString &dataDir, qint64 maxBytes)
{
    LogSink &s = sink();
    {
        QMutexLocker lock(&s.mutex);
        QDir().mkpath(dataDir);
        s.maxBytes = maxBytes;
        s.path = QDir(dataDir).filePath(QStringLiteral("kelbora-kassa.log"));
        s.file.close();
        s.file.setFileName(s.path);
        // Reported with fprintf: on a second installLog the handler is already active, and a Qt
        // message from here would wait for the mutex this thread holds.
        if (!s.file.open(QIODevice::Append | QIODevice::Text))
            std::fprintf(stderr, "cannot write the log file %s\n", qPrintable(s.path));
    }
    qInstallMessageHandler(handler);
}

QString logFilePath()
{
    return sink().path;
}

} // namespace kassa
