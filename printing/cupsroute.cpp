/*
 * Sends a raw job to CUPS and lists its destinations. A print looks the queue up afresh, writes
 * the bytes to a temporary file and submits that file, since cupsPrintFile takes a path and not a
 * buffer. Listing and lookup read descriptions through the same function, so a description from
 * the list matches again.
 */
#include "printing/printinglog.h"
#include "printing/printservice.h"

#include <QDir>
#include <QTemporaryFile>
#include <cups/cups.h>

namespace kassa {

namespace {

QString description(const cups_dest_t &dest)
{
    const char *info = cupsGetOption("printer-info", dest.num_options, dest.options);
    return info ? QString::fromUtf8(info).trimmed() : QString();
}

// The queue whose description is `name`, else the queue called `name`; the first in CUPS's order.
QByteArray findQueue(const QString &name)
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests(&dests);
    QByteArray queue;
    // The `queue` test stops at the first match and also skips the second pass: a queue described
    // as "Bar" wins over one named "Bar", even if the latter comes first.
    for (int i = 0; i < count && queue.isEmpty(); ++i) {
        if (description(dests[i]) == name)
            queue = dests[i].name;
    }
    for (int i = 0; i < count && queue.isEmpty(); ++i) {
        if (QString::fromUtf8(dests[i].name) == name)
            queue = dests[i].name;
    }
    // `queue` holds its own copy of the name, so it outlives this array.
    cupsFreeDests(count, dests);
    return queue;
}

} // namespace

QStringList listSystemPrinters()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests(&dests);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(description(dests[i]));
    cupsFreeDests(count, dests);
    return names;
}

std::optional<QString> printToSystem(const QString &name, const QByteArray &data)
{
    const QByteArray queue = findQueue(name);
    if (queue.isEmpty())
        return QStringLiteral("Принтер «%1» не найден в системе").arg(name);
    const auto failed = [&name](const QString &detail) {
        qCWarning(lcPrinting) << "CUPS job on" << name << "failed:" << detail;
        return QStringLiteral("Печать на «%1»: %2").arg(name, detail);
    };

    // The file lives until the job is submitted; CUPS copies it into its spool.
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("kelbora-job-XXXXXX.bin")));
    // The flush makes a failed write, such as on a full disk, show up before CUPS reads the file.
    if (!file.open() || file.write(data) != data.size() || !file.flush())
        return failed(file.errorString());
    // Closing leaves the file on disk under its name; the destructor removes it.
    file.close();

    cups_option_t *options = nullptr;
    // The raw type keeps CUPS filters from converting the printer's command bytes.
    const int optionCount = cupsAddOption("document-format", "application/vnd.cups-raw", 0, &options);
    const int job = cupsPrintFile(
        queue.constData(), QFile::encodeName(file.fileName()).constData(), kCupsJobTitle, optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job == 0)
        return failed(QString::fromUtf8(cupsLastErrorString()));
    qCInfo(lcPrinting) << "CUPS job" << job << "queued on" << queue;
    return std::nullopt;
}

} // namespace kassa
