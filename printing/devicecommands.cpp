#include "printing/devicecommands.h"

#include "printing/printinglog.h"

#include <QtConcurrent/QtConcurrentRun>

namespace kassa {

namespace {
// Enough for a receipt and a drawer pulse while the display is written.
constexpr int kWorkers = 4;
} // namespace

DeviceCommands::DeviceCommands(int exitWaitMs)
    : m_pool(std::make_unique<QThreadPool>())
    , m_exitWaitMs(exitWaitMs)
{
    m_pool->setMaxThreadCount(kWorkers);
}

DeviceCommands::~DeviceCommands()
{
    if (m_pool->waitForDone(m_exitWaitMs))
        return;
    // The pool's own destructor would wait for the stuck job without a limit. Its bodies hold no
    // reference to this table, so the pool is let go with them rather than freed.
    qCWarning(lcPrinting) << "a device job is still running after" << m_exitWaitMs << "ms; not waiting for it";
    (void)m_pool.release();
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
    return QtConcurrent::run(m_pool.get(), [body = std::move(body)]() {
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
    m_pool->waitForDone();
}

} // namespace kassa
