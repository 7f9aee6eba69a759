#pragma once

// A sale whose card part a bank terminal charges before the sale is stored. The receipt as it will
// be stored is made at the first attempt and kept, so every retry of the same sale is one journal
// entry's sale; it goes once the sale is stored or the cart is left.

#include "core/records/receipt.h"
#include "sale/receiptmaking.h"

#include <QJsonObject>
#include <optional>

namespace kassa {

class CardCheckout;
class Clock;

class TerminalSale {
public:
    TerminalSale(CardCheckout &checkout, Clock &clock);

    // Charges the card part of the sale as it stands with its tender.
    void start(const SaleSnapshot &sale, const QString &cashierName);
    // The receipt the terminal's result pays, dated now and without its number; none when no sale
    // waits for a terminal.
    [[nodiscard]] std::optional<Receipt> paid(const QJsonObject &result) const;
    // The paid sale was stored: its attempt closes.
    void recorded();
    // The cart went (sold, held or left): the next sale is a sale of its own.
    void reset() { m_draft.reset(); }
    [[nodiscard]] bool isDraft(const QString &uuid) const { return m_draft && m_draft->uuid == uuid; }
    // The sale uuid while its card payment's attempt is open; empty otherwise.
    [[nodiscard]] QString openSale() const;

private:
    CardCheckout &m_checkout;
    Clock &m_clock;
    std::optional<Receipt> m_draft;
};

} // namespace kassa
