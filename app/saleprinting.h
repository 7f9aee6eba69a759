#pragma once

// What happens at the printer after a sale: the drawer opens for cash, then the receipt prints when
// the till is set to print automatically. Both run in the background while the cashier goes on with
// the next sale. It belongs to the root, not to a screen, so a logout straight after the sale does not
// drop the receipt; a failure is reported and never touches the stored receipt.

#include "core/records/receipt.h"
#include "core/records/refund.h"
#include "core/records/shiftreport.h"
#include "printing/receiptlayouts.h"

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace kassa {

class ApplicationRoot;
class DeviceCommands;

class SalePrinting : public QObject {
    Q_OBJECT

public:
    SalePrinting(ApplicationRoot &root, DeviceCommands &devices);

    // receipt: the stored receipt; cashier: the cashier who sold it, whose point of sale wins.
    void afterSale(const Receipt &receipt, const QJsonObject &cashier);
    // A copy of a stored receipt from the receipts history, marked as a copy; "noPrinter" without one.
    void copy(const Receipt &receipt, const QJsonObject &cashier);
    // After a recorded refund: the drawer opens for cash, then the refund receipt prints whatever the
    // automatic printing setting says (the customer signs it).
    void afterRefund(const Refund &refund, const QJsonObject &cashier);
    // The original receipt (or the refund receipt) exactly as the printer would get it, for the
    // screen; drawn at the set paper width whether or not a printer is set.
    [[nodiscard]] QImage paper(const std::variant<Receipt, Refund> &record, const QJsonObject &cashier) const;
    // The administrator's "open the drawer": "drawerKicked" when it opened. Nothing without a printer.
    void kickDrawer();
    // The shift report at logout, in the background: "sessionPrinted" or "printFailed". Nothing without
    // a printer.
    void sessionReport(const ShiftReport &report, const QJsonObject &cashier);

Q_SIGNALS:
    void toast(const QString &kind, const QString &key, const QVariantMap &params);

private:
    void printReceipt(const Receipt &receipt, const QJsonObject &cashier, bool copy);
    // The drawer kick when asked, then the document drawn off the event thread (none when `render` is
    // empty); a failure of either shows printFailed, and `doneKey` (when given) is shown as an "ok"
    // toast once all of it went through. Nothing at all without a printer.
    QCoro::Task<void> print(bool kick, std::function<QByteArray()> render, QString doneKey = {});
    // The shop block for a document of this cashier, whose own point of sale wins.
    [[nodiscard]] ReceiptShopInfo shopFor(const QJsonObject &cashier) const;
    // What the receipt's QR code opens.
    [[nodiscard]] QString linkOf(const Receipt &receipt) const;
    // The printer's own message on failure.
    QCoro::Task<std::optional<QString>> send(QJsonObject target, QByteArray bytes);

    ApplicationRoot &m_root;
    DeviceCommands &m_devices;
};

} // namespace kassa
