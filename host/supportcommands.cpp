#include "supportcommands.h"

#include <array>

namespace kassa {

namespace {
// The device and outbox commands register here as their subsystems arrive.
constexpr std::array<SupportCommand, 0> kCommands {};
} // namespace

std::span<const SupportCommand> supportCommands()
{
    return kCommands;
}

const SupportCommand *findSupportCommand(const QString &name)
{
    for (const SupportCommand &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

} // namespace kassa
