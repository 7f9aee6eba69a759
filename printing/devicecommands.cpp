#include "devicecommands.h"

#include <QtConcurrent/QtConcurrentRun>

namespace kassa {

namespace {
// Enough for a receipt and a drawer pulse while the display is written.
constexpr int kWorkers = 4;
} // namespace

DeviceCommands::DeviceCommands()
{
    m_pool.setMaxThreadCount(kWorkers);
}

DeviceCommands::~DeviceCommands()
{
    m_pool.waitForDone();
}

void DeviceCommands::add(const QString &name, Decoder decoder)
{
    m_decoders.insert(name, std::move(decoder));
}

QFuture<CommandResult> DeviceCommands::invoke(const QString &name, const QJsonObject &args)
{
    const auto found = m_decoders.constFind(name);
    if (found == m_decoders.constEnd())
        return QtFuture::makeReadyFuture(CommandResult { {}, QStringLiteral("unknown command `%1`").arg(name) });
    auto decoded = (*found)(args);
    if (const auto *message = std::get_if<QString>(&decoded))
        return QtFuture::makeReadyFuture(
            CommandResult { {}, QStringLiteral("invalid arguments for `%1`: %2").arg(name, *message) });
    Body body = std::get<Body>(std::move(decoded));
    return QtConcurrent::run(&m_pool, [body = std::move(body)]() {
        try {
            return body();
        } catch (const std::exception &e) {
            return CommandResult { {},
                QStringLiteral("внутренняя ошибка команды: %1").arg(QString::fromLocal8Bit(e.what())) };
        }
    });
}

void DeviceCommands::waitForDone()
{
    m_pool.waitForDone();
}

} // namespace kassa
