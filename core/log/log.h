#pragma once

// One logging category per subsystem; the program's message handler writes every line to standard
// error and to a size-bounded file in the data folder, for support staff. Never log a secret or a PIN.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcRoot)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcHost)

namespace kassa {

// Routes Qt's log to stderr and to dataDir/kelbora-kassa.log (rotated to .1 beyond maxBytes).
void installLog(const QString &dataDir, qint64 maxBytes = 2 * 1024 * 1024);
// The path of the log file, empty before installLog.
[[nodiscard]] QString logFilePath();

} // namespace kassa
