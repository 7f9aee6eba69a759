/*
 * Picks the route by the target's kind, runs it on the calling thread and returns its result
 * unchanged.
 */
#include "printing/printservice.h"

namespace kassa {

std::optional<QString> printBlocking(const PrinterTarget &target, const QByteArray &data, const PrintTimeouts &timeouts)
{
    switch (target.kind) {
    case PrinterTarget::Kind::None:
        return QStringLiteral("Принтер не настроен");
    case PrinterTarget::Kind::Network:
        return printToNetwork(target.host, target.port, data, timeouts);
    case PrinterTarget::Kind::System:
        return printToSystem(target.name, data);
    case PrinterTarget::Kind::Path:
        // A path has no connect step, so only the write limit applies.
        return printToPath(target.path, data, timeouts.writeMs);
    }
    return QStringLiteral("Принтер не настроен");
}

} // namespace kassa
