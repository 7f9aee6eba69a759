#pragma once

// Delivers a finished byte stream to a printer, untouched, and lists the system's print queues. Every
// call blocks its thread until the job is handed over or has failed, holds no state and takes no
// lock, so jobs may run side by side on worker threads. Errors are the fixed Russian texts the
// screens show inside their own messages.

#include "printing/printertarget.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace kassa {

struct PrintTimeouts {
    int connectMs = 4000;
    // The whole write, to a network printer or a device path, must finish within this time, however
    // slowly the printer reads.
    int writeMs = 10000;
};

// No value on success, else the error text.
[[nodiscard]] std::optional<QString> printBlocking(
    const PrinterTarget &target, const QByteArray &data, const PrintTimeouts &timeouts = {});

[[nodiscard]] std::optional<QString> printToNetwork(
    const QString &host, quint16 port, const QByteArray &data, const PrintTimeouts &timeouts);
// Opens an existing file or device for writing only: never creates, truncates or appends. Fails at
// once when the path cannot take data now (a pipe without a reader), and after timeoutMs of writing.
[[nodiscard]] std::optional<QString> printToPath(const QString &path, const QByteArray &data, int timeoutMs);
// A CUPS queue matched by its trimmed description first, then by its queue name; a raw job.
[[nodiscard]] std::optional<QString> printToSystem(const QString &name, const QByteArray &data);

// Each CUPS destination's trimmed description ("" without one), in CUPS's order; empty when CUPS
// has none or cannot be asked.
[[nodiscard]] QStringList listSystemPrinters();

inline constexpr auto kCupsJobTitle = "Kelbora чек";

} // namespace kassa
