#pragma once

// Commands for installers and tests that run without a window (printers, ports, the outbox). Each
// returns the process exit status.

#include <QString>
#include <QStringList>
#include <span>

namespace kassa {

struct SupportCommand {
    const char *name;
    const char *summary;
    int (*run)(const QString &dataDir, const QStringList &args);
};

[[nodiscard]] std::span<const SupportCommand> supportCommands();
[[nodiscard]] const SupportCommand *findSupportCommand(const QString &name);

} // namespace kassa
