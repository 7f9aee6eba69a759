#pragma once

// The figures of a cashier's shift, made at logout and printed with the shift report layout. Never
// stored or sent, so it has no JSON form.

#include <QString>
#include <optional>

namespace kassa {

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
};

} // namespace kassa
