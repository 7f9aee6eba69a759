/*
 * Turns sale records into printer jobs, and into an image of the same paper for the screen. The
 * public calls copy the record, shop block, settings and language into a render function and pass
 * it to one coroutine, which kicks the drawer if asked, runs the render on a worker and sends the
 * bytes through the device command table. Nobody waits for that coroutine, so its outcome comes
 * back only as a toast.
 */
#include "app/saleprinting.h"

#include "app/applicationroot.h"
#include "printing/devicecommands.h"
#include "printing/escpos.h"
#include "printing/printcommands.h"
#include "printing/receiptlayouts.h"

#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>

namespace kassa {

SalePrinting::SalePrinting(ApplicationRoot &root, DeviceCommands &devices)
    : QObject(&root)
    , m_root(root)
    , m_devices(devices)
{
}

void SalePrinting::afterSale(const Receipt &receipt, const QJsonObject &cashier)
{
    // No printer check is needed here: print() ends silently without one, so a till with no
    // printer sells undisturbed.
    printReceipt(receipt, cashier, false);
}

void SalePrinting::copy(const Receipt &receipt, const QJsonObject &cashier)
{
    // Checked before print(), which would say nothing; someone who asked for a copy has to hear
    // why none comes.
    if (!m_root.settings().hasPrinter()) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("noPrinter"), {});
        return;
    }
    printReceipt(receipt, cashier, true);
}

void SalePrinting::afterRefund(const Refund &refund, const QJsonObject &cashier)
{
    // The refund receipt prints whatever the automatic-print setting says: the customer signs it.
    const ReceiptShopInfo shop = shopFor(cashier);
    // Settings and language are taken by value here on the event thread, because the render
    // function runs later on a worker and must not reach back into the root.
    const AppSettings settings = m_root.settings();
    const QString lang = m_root.language()->lang();
    print(refund.method == QLatin1String("cash"),
        [refund, shop, settings, lang] { return refundReceiptBytes(refund, shop, settings, lang); });
}

void SalePrinting::kickDrawer()
{
    // An empty render function makes this a kick alone; the key is shown only if the kick
    // succeeded.
    print(true, {}, QStringLiteral("drawerKicked"));
}

void SalePrinting::sessionReport(const ShiftReport &report, const QJsonObject &cashier)
{
    const ReceiptShopInfo shop = shopFor(cashier);
    const AppSettings settings = m_root.settings();
    const QString lang = m_root.language()->lang();
    print(
        false, [report, shop, settings, lang] { return sessionReportBytes(report, shop, settings, lang); },
        QStringLiteral("sessionPrinted"));
}

void SalePrinting::printReceipt(const Receipt &receipt, const QJsonObject &cashier, bool copy)
{
    // One positive cash payment is enough: 300 by card plus 200 in cash opens the drawer, while a
    // cash entry of 0 beside a card payment does not.
    const bool cash = std::any_of(receipt.payments.cbegin(), receipt.payments.cend(),
        [](const Payment &payment) { return payment.method == QLatin1String("cash") && payment.amount > 0; });
    const AppSettings settings = m_root.settings();
    // Left empty when automatic printing is off and this is no copy; print() then still opens the
    // drawer for cash but draws nothing.
    std::function<QByteArray()> render;
    if (settings.autoPrint || copy) {
        const ReceiptShopInfo shop = shopFor(cashier);
        const QString lang = m_root.language()->lang();
        const QString link = linkOf(receipt);
        render = [receipt, shop, settings, lang, link, copy] {
            return saleReceiptBytes(receipt, shop, settings, lang, link, copy);
        };
    }
    // A copy never opens the drawer, even if the sale was paid in cash, since no money changes
    // hands.
    print(cash && !copy, std::move(render));
}

QImage SalePrinting::paper(const std::variant<Receipt, Refund> &record, const QJsonObject &cashier) const
{
    const ReceiptShopInfo shop = shopFor(cashier);
    const AppSettings settings = m_root.settings();
    const QString lang = m_root.language()->lang();
    // The last argument of the sale layout is false, so a receipt viewed on the screen does not
    // carry the copy mark.
    const ReceiptCanvas canvas = std::holds_alternative<Refund>(record)
        ? layoutRefundReceipt(std::get<Refund>(record), shop, settings, lang)
        : layoutSaleReceipt(std::get<Receipt>(record), shop, settings, lang, linkOf(std::get<Receipt>(record)), false);
    // Drawn and thresholded the way toPrinterBytes does it: the dots the paper gets.
    return printedImage(canvas.render(QImage::Format_Grayscale8));
}

QString SalePrinting::linkOf(const Receipt &receipt) const
{
    return m_root.link().publicBase() + QStringLiteral("/checkview/") + receipt.uuid;
}

ReceiptShopInfo SalePrinting::shopFor(const QJsonObject &cashier) const
{
    // Before any bootstrap has arrived an empty one stands in, so a document can still be laid
    // out.
    const Bootstrap boot = m_root.link().boot().value_or(Bootstrap());
    return ReceiptShopInfo::from(boot, boot.pointOfSaleFor(cashier));
}

// Both arguments are taken by value: they live in the coroutine's frame and stay valid while the
// command is awaited. An empty result means success.
QCoro::Task<std::optional<QString>> SalePrinting::send(QJsonObject target, QByteArray bytes)
{
    QJsonObject args;
    args.insert(QStringLiteral("target"), target);
    args.insert(QStringLiteral("data"), byteArrayToJson(bytes));
    QFuture<CommandResult> job = m_devices.invoke(QStringLiteral("print_raw"), args);
    const CommandResult result = co_await job;
    co_return result.error;
}

QCoro::Task<void> SalePrinting::print(bool kick, std::function<QByteArray()> render, QString doneKey)
{
    // This object may be destroyed during any wait below, so self is tested after each one before
    // a toast is emitted.
    QPointer<SalePrinting> self(this);
    // Read once, so the kick and the document go to the same printer even if the settings change
    // between them.
    const QJsonObject printer = m_root.settings().printer;
    if (!m_root.settings().hasPrinter())
        co_return; // no printer: nothing to open, nothing to print, nothing to say
    // Shared by both steps: if the kick fails but the document prints, the failure is shown and
    // the success toast is withheld.
    bool allWent = true;
    const auto failed = [this, &allWent](const QString &message) {
        allWent = false;
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("printFailed"), { { QStringLiteral("msg"), message } });
    };
    const auto done = [this, &allWent, &doneKey] {
        if (allWent && !doneKey.isEmpty())
            Q_EMIT toast(QStringLiteral("ok"), doneKey, {});
    };
    // Every awaited call is made into a named task first: g++ 12 destroys temporaries inside a
    // co_await expression twice.
    if (kick) {
        // The kick is awaited before rendering begins, so the drawer does not wait for the receipt
        // to be drawn. A failed kick does not stop the document.
        QCoro::Task<std::optional<QString>> kicking = send(printer, drawerKickBytes());
        const std::optional<QString> error = co_await std::move(kicking);
        if (!self)
            co_return;
        if (error)
            failed(*error);
    }
    if (!render) {
        done();
        co_return;
    }
    // Laying out and rasterising a receipt takes longer than a frame: off the event thread.
    QFuture<QByteArray> rendering = QtConcurrent::run(std::move(render));
    const QByteArray bytes = co_await rendering;
    if (!self)
        co_return;
    QCoro::Task<std::optional<QString>> printing = send(printer, bytes);
    const std::optional<QString> error = co_await std::move(printing);
    if (!self)
        co_return;
    if (error)
        failed(*error);
    done();
}

} // namespace kassa
