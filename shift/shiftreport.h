#pragma once

// The figures of a cashier's shift, counted from the stored receipts and refunds at logout.

#include "core/records/receipt.h"
#include "core/records/refund.h"
#include "core/records/shiftreport.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kassa {

class LocalStore;

// The shift's receipts are the given cashier's receipts created at or after `from`, whatever their
// status; its refunds the cashier's refunds from then on that the server has not refused.
[[nodiscard]] ShiftReport shiftReportFrom(const QJsonObject &cashier, const QString &from, const QString &to,
    const QList<Receipt> &receipts, const QList<Refund> &refunds, std::optional<DrawerFigures> drawer);
// The same read from the store (the receipts since `from` only, and the drawer's ledger); throws
// StoreError.
[[nodiscard]] ShiftReport computeShiftReport(
    LocalStore &store, const QJsonObject &cashier, const QString &from, const QString &to);

} // namespace kassa
