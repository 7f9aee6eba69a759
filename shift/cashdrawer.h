#pragma once

// The cash drawer ledger: opening counts ("set"), deposits ("in") and withdrawals ("out") made by an
// administrator, and the cash the drawer should hold since the last opening count.

#include "core/records/cashmove.h"
#include "core/store/localstore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kassa {

struct DrawerState {
    std::optional<QString> since; // `at` of the last opening count
    double opening = 0;
    double cashSales = 0;
    double cashIn = 0;
    double cashOut = 0;
    double cashRefunds = 0;
    double expected = 0;
    QList<CashMove> moves; // since the opening count (all without one), newest first
};

// The ledger over the stored moves and refunds; the receipts' cash is summed by the store's receipt
// index, so a month of receipts is never parsed. The cash of records the retention removed since the
// opening count comes from the store's carried sum. Throws StoreError.
[[nodiscard]] DrawerState computeDrawerState(LocalStore &store);
// The same over given lists, a given cash-sales sum and a carried sum (the store's view, taken apart
// for tests); the carried sum counts only when it belongs to the last opening count.
[[nodiscard]] DrawerState drawerStateFrom(const QJsonArray &moves, const QJsonArray &refunds,
    const std::function<double(const QString &)> &cashSalesSince, const DrawerCarry &carried = {});

// The checks of the amount entry: none when the move may be stored, else the dictionary key of the
// refusal ("drawerAmountZero", "drawerAmountTooBig", "drawerOutTooMuch"). `text` is what was typed.
struct AmountCheck {
    double amount = 0;
    QString errorKey; // empty when accepted
};
inline constexpr double kMaxCashMove = 100'000'000;
[[nodiscard]] AmountCheck checkCashMoveAmount(const QString &kind, const QString &text, const DrawerState &state);

} // namespace kassa
