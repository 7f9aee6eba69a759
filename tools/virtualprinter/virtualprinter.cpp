/*
 * Gathers the bytes of each connection until the sender disconnects, then decodes them, saves the
 * picture if there is one and emits jobPrinted. Every socket gets its own heap buffer, shared by
 * its two handlers and deleted by the disconnect handler after the signal. Jobs are numbered as
 * they end, not as they connect.
 */
#include "tools/virtualprinter/virtualprinter.h"

#include <QTcpSocket>

namespace kassa {

VirtualPrinter::VirtualPrinter(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &VirtualPrinter::accept);
}

bool VirtualPrinter::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void VirtualPrinter::accept()
{
    // Several connections may be waiting when the slot runs, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *stream = new QByteArray;
        connect(socket, &QTcpSocket::readyRead, socket, [socket, stream] { stream->append(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, stream] {
            // Takes what is still buffered at the close, so the end of the job is not lost.
            stream->append(socket->readAll());
            const int number = ++m_jobs;
            const PrintedJob job = decodeEscPos(*stream);
            QString png;
            if (!m_outputDir.isEmpty() && !job.image.isNull()) {
                QDir().mkpath(m_outputDir);
                // Job 7 becomes job-0007.png. Counting restarts with each VirtualPrinter, so a
                // file of that name from an earlier run is replaced.
                png = QDir(m_outputDir).filePath(QStringLiteral("job-%1.png").arg(number, 4, 10, QLatin1Char('0')));
                if (!job.image.save(png))
                    png.clear();
            }
            Q_EMIT jobPrinted(number, job, *stream, png);
            delete stream;
            socket->deleteLater();
        });
    }
}

QString describeJob(int number, const PrintedJob &job)
{
    QString text = QStringLiteral("job %1: ").arg(number);
    if (job.image.isNull())
        text += QStringLiteral("nothing drawn");
    else
        text += QStringLiteral("%1 × %2 dots in %3 bands")
                    .arg(job.image.width())
                    .arg(job.image.height())
                    .arg(job.bands.size());
    text += QStringLiteral(", %1 cut(s), %2 drawer pulse(s)").arg(job.cuts).arg(job.pulses.size());
    for (const DrawerPulse &pulse : job.pulses)
        text += QStringLiteral(" [pin %1, %2 ms on, %3 ms off]").arg(pulse.pin).arg(pulse.onMs).arg(pulse.offMs);
    if (job.unknownBytes)
        text += QStringLiteral(", %1 unknown byte(s)").arg(job.unknownBytes);
    if (!job.error.isEmpty())
        text += QStringLiteral(", error: ") + job.error;
    return text;
}

} // namespace kassa
