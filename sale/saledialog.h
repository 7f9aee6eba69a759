#pragma once

// The dialogs of the sale screen, of which at most one is open.

#include <QObject>

namespace kassa::SaleDialog {
Q_NAMESPACE

enum Kind {
    None,
    Qty, // the line prompt for a quantity (the line edits hold its inputs)
    Price, // ... for a price
    PickBarcode, // one code, several items: the choice (the sale model's picks)
    Quick,
    Universal,
    Pay,
    TerminalPay, // the card part of the sale on a terminal
    Held,
    HeldWarn, // held sales remain at a logout
    Receipts,
    Refund,
    Admin,
    Attempts, // terminal operations whose outcome is open
    DemoCards,
    Settings,
};
Q_ENUM_NS(Kind)

} // namespace kassa::SaleDialog
