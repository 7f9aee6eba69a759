#pragma once

// The figures of a cashier's shift, made at logout and printed with the shift report layout. Never
// stored or sent, so it has no JSON form.

#include <QString>
#include <optional>

namespace kassa {

// The drawer's ledger since its last opening count, line by line as the administrator's drawer tab
// shows it, so the cash counted can be matched against the expected sum.
struct DrawerFigures {
    QString since; // `at` of the opening count
    double opening = 0;
    double cashSales = 0;
    double cashIn = 0;
    double cashOut = 0;
    double cashRefunds = 0;
    double expected = 0;
    friend bool operator==(const DrawerFigures &, const DrawerFigures &) = default;
};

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
    std::optional<DrawerFigures> drawer; // only with an opening count
};

} // namespace kassa
