#pragma once

// What a bank terminal answered for a card payment or a card refund (or what the cashier or the
// administrator confirmed without it): kept with the card payment of a receipt and with a card
// refund, printed on their slips and sent with them.

#include <QJsonObject>
#include <QString>

namespace kassa {

struct TerminalResult {
    QString provider;
    QString terminalName;
    QString terminalId;
    QString method = QStringLiteral("card"); // "card" or "qr"
    QString txId;
    QString cardMask;
    QString slip;
    bool manual = false;
    QString approvedById;
    QString approvedByName;

    [[nodiscard]] static TerminalResult fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const TerminalResult &) const = default;
};

} // namespace kassa
