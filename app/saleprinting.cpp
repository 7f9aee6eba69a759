#include "saleprinting.h"

#include "applicationroot.h"
#include "devicecommands.h"
#include "escpos.h"
#include "printcommands.h"
#include "receiptlayouts.h"

#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace kassa {

SalePrinting::SalePrinting(ApplicationRoot &root, DeviceCommands &devices)
    : QObject(&root)
    , m_root(root)
    , m_devices(devices)
{
}

void SalePrinting::afterSale(const QJsonObject &receipt, const QJsonObject &cashier)
{
    run(receipt, cashier);
}

void SalePrinting::copy(const QJsonObject &receipt, const QJsonObject &cashier)
{
    if (m_root.settings().printer.value(QLatin1String("kind")).toString() == QLatin1String("none")) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("noPrinter"), {});
        return;
    }
    run(receipt, cashier, true);
}

void SalePrinting::afterRefund(const QJsonObject &refund, const QJsonObject &cashier)
{
    runRefund(refund, cashier);
}

QJsonObject SalePrinting::bootFor(const QJsonObject &cashier) const
{
    QJsonObject boot = m_root.boot().value_or(QJsonObject());
    if (const QJsonObject own = cashier.value(QLatin1String("pointOfSale")).toObject(); !own.isEmpty())
        boot.insert(QStringLiteral("pointOfSale"), own);
    return boot;
}

QCoro::Task<std::optional<QString>> SalePrinting::send(QJsonObject target, QByteArray bytes)
{
    QJsonObject args;
    args.insert(QStringLiteral("target"), target);
    args.insert(QStringLiteral("data"), byteArrayToJson(bytes));
    QFuture<CommandResult> job = m_devices.invoke(QStringLiteral("print_raw"), args);
    const CommandResult result = co_await job;
    co_return result.error;
}

QCoro::Task<void> SalePrinting::run(QJsonObject receipt, QJsonObject cashier, bool copy)
{
    QPointer<SalePrinting> self(this);
    const AppSettings settings = m_root.settings();
    if (settings.printer.value(QLatin1String("kind")).toString() == QLatin1String("none"))
        co_return; // no printer: nothing to open, nothing to print, nothing to say
    const auto failed = [this](const QString &message) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("printFailed"), { { QStringLiteral("msg"), message } });
    };

    bool cash = false;
    for (const QJsonValue &payment : receipt.value(QLatin1String("payments")).toArray()) {
        cash = cash
            || (payment[QLatin1String("method")].toString() == QLatin1String("cash")
                && payment[QLatin1String("amount")].toDouble() > 0);
    }
    // Every awaited call is made into a named task first: g++ 12 destroys temporaries inside a
    // co_await expression twice.
    if (cash && !copy) {
        QCoro::Task<std::optional<QString>> kick = send(settings.printer, drawerKickBytes());
        const std::optional<QString> error = co_await std::move(kick);
        if (!self)
            co_return;
        if (error)
            failed(*error);
    }
    if (!settings.autoPrint && !copy)
        co_return;

    const QJsonObject boot = bootFor(cashier);
    const QString lang = m_root.language()->lang();
    const QString link
        = m_root.publicBase() + QStringLiteral("/checkview/") + receipt.value(QLatin1String("uuid")).toString();
    // Laying out and rasterising a receipt takes longer than a frame: off the event thread.
    QFuture<QByteArray> rendering = QtConcurrent::run([receipt, boot, settings, lang, link, copy] {
        return saleReceiptBytes(receipt, ReceiptShopInfo::fromBootstrap(boot), settings, lang, link, copy);
    });
    const QByteArray bytes = co_await rendering;
    if (!self)
        co_return;
    QCoro::Task<std::optional<QString>> printing = send(settings.printer, bytes);
    const std::optional<QString> error = co_await std::move(printing);
    if (self && error)
        failed(*error);
}

QCoro::Task<void> SalePrinting::runRefund(QJsonObject refund, QJsonObject cashier)
{
    QPointer<SalePrinting> self(this);
    const AppSettings settings = m_root.settings();
    if (settings.printer.value(QLatin1String("kind")).toString() == QLatin1String("none"))
        co_return;
    const auto failed = [this](const QString &message) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("printFailed"), { { QStringLiteral("msg"), message } });
    };
    if (refund.value(QLatin1String("method")).toString() == QLatin1String("cash")) {
        QCoro::Task<std::optional<QString>> kick = send(settings.printer, drawerKickBytes());
        const std::optional<QString> error = co_await std::move(kick);
        if (!self)
            co_return;
        if (error)
            failed(*error);
    }
    const QJsonObject boot = bootFor(cashier);
    const QString lang = m_root.language()->lang();
    QFuture<QByteArray> rendering = QtConcurrent::run([refund, boot, settings, lang] {
        return refundReceiptBytes(refund, ReceiptShopInfo::fromBootstrap(boot), settings, lang);
    });
    const QByteArray bytes = co_await rendering;
    if (!self)
        co_return;
    QCoro::Task<std::optional<QString>> printing = send(settings.printer, bytes);
    const std::optional<QString> error = co_await std::move(printing);
    if (self && error)
        failed(*error);
}

} // namespace kassa
