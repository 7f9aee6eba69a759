#pragma once

// The figures of a cashier's shift, made at logout and printed with the shift report layout.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kassa {

class LocalStore;

struct ShiftReport {
    QString cashierName;
    QString from; // when the sale screen of this login opened
    QString to;
    int receipts = 0;
    double total = 0;
    double cash = 0;
    double card = 0;
    double debt = 0;
    int refunds = 0;
    double refundsTotal = 0;
    std::optional<double> drawer; // expected cash, only with an opening count

    // The record the printed layout reads; `drawer` is left out without an opening count.
    [[nodiscard]] QJsonObject toJson() const;
};

// The shift's receipts are the given cashier's receipts created at or after `from`, whatever their
// status; its refunds the cashier's refunds from then on that the server has not refused.
[[nodiscard]] ShiftReport shiftReportFrom(const QJsonObject &cashier, const QString &from, const QString &to,
    const QList<QJsonObject> &receipts, const QJsonArray &refunds, std::optional<double> drawer);
// The same read from the store (the receipts since `from` only, and the drawer's ledger); throws
// StoreError.
[[nodiscard]] ShiftReport computeShiftReport(
    LocalStore &store, const QJsonObject &cashier, const QString &from, const QString &to);

} // namespace kassa
