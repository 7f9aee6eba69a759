#pragma once

// The four printed documents. Texts are looked up in `lang`, numbers and times use the till's Russian
// formats.

#include "core/records/bootstrap.h"
#include "core/records/receipt.h"
#include "core/records/refund.h"
#include "core/records/shiftreport.h"
#include "core/settings/appsettings.h"
#include "printing/receiptcanvas.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kassa {

// The shop block at the head of a receipt, refund receipt or shift report.
struct ReceiptShopInfo {
    QString shopName;
    QString address; // of the point of sale, else of the shop
    QString posName;
    QString header; // the shop's receipt header setting, lines separated by line feeds
    QString footer;

    // The shop, the point of sale (whose address wins over the shop's) and the receipt header and
    // footer settings.
    [[nodiscard]] static ReceiptShopInfo from(const Bootstrap &boot, const std::optional<Place> &pointOfSale);
};

// qrText empty: no QR code. copy: the reprint mark under the header.
[[nodiscard]] ReceiptCanvas layoutSaleReceipt(const Receipt &receipt, const ReceiptShopInfo &shop,
    const AppSettings &settings, const QString &lang, const QString &qrText, bool copy);
[[nodiscard]] ReceiptCanvas layoutRefundReceipt(
    const Refund &refund, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang);
[[nodiscard]] ReceiptCanvas layoutSessionReport(
    const ShiftReport &report, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang);
// In the language of the settings being edited; the QR code carries vendorAddress.
[[nodiscard]] ReceiptCanvas layoutTestPrint(const AppSettings &settings, const QString &vendorAddress);

[[nodiscard]] QByteArray saleReceiptBytes(const Receipt &receipt, const ReceiptShopInfo &shop,
    const AppSettings &settings, const QString &lang, const QString &qrText, bool copy);
[[nodiscard]] QByteArray refundReceiptBytes(
    const Refund &refund, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang);
[[nodiscard]] QByteArray sessionReportBytes(
    const ShiftReport &report, const ReceiptShopInfo &shop, const AppSettings &settings, const QString &lang);
[[nodiscard]] QByteArray testPrintBytes(const AppSettings &settings, const QString &vendorAddress);

} // namespace kassa
