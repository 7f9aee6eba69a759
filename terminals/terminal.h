#pragma once

// What both terminal families share: the stored terminal record, the typed failure with the
// cashier's message, the cancel signal a view fires when it is left, and the rules that decide whether
// and where a card payment can be refunded through a terminal. The result an operation gives is a
// record of its own (records/terminalresult.h): receipts and refunds keep it.

#include "core/records/terminalresult.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace kassa {

inline const QString kHalyk = QStringLiteral("halyk");
inline const QString kKaspi = QStringLiteral("kaspi");

// "Halyk" or "Kaspi"; the provider itself when unknown.
[[nodiscard]] QString bankLabel(const QString &provider);
// 8080 for both families.
[[nodiscard]] int defaultPort(const QString &provider);

struct TerminalRecord {
    QString id;
    QString provider = kHalyk;
    QString name;
    QString host;
    int port = 8080;
    bool secure = false; // Kaspi only: HTTPS with an access token
    QString token;
    QString refreshToken;
    QString tokenExp; // ISO 8601 local date-time; empty when unknown
    QString bankId; // the terminal's own identifier as last reported by it
    // Kaspi, protected: SHA-256 of the public key the terminal presented when the till was linked
    // (base64). Later connections must present the same key.
    QString keyPin;

    // Fields of the wrong type read as absent; a port outside 1..65535 reads as the bank's default.
    [[nodiscard]] static TerminalRecord fromJson(const QJsonObject &json);
    // Empty optional fields are left out.
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const TerminalRecord &) const = default;
};

// Thrown out of every terminal coroutine.
struct TerminalError {
    enum class Kind { Offline, Busy, Unknown, Error };
    Kind kind = Kind::Error;
    // The terminal's text, or one of the code words "fraction", "kaspiBlocked", "kaspiAuth", "offline".
    QString message;
    QString processId; // Kaspi: the process whose outcome is open

    [[nodiscard]] static TerminalError offline() { return { Kind::Offline, QStringLiteral("offline"), {} }; }
    [[nodiscard]] static TerminalError unknown(QString processId = {})
    {
        return { Kind::Unknown, QStringLiteral("unknown"), std::move(processId) };
    }
};

// The cashier's message for a failure, in the language lang ("kk" or "ru").
[[nodiscard]] QString terminalErrorText(const TerminalError &error, const QString &lang);

// Fired by a view when the cashier stops waiting or leaves it; every request of the operation then
// ends at once. Shared, so the operation may outlive the view that owned it.
class TerminalCancel : public QObject {
    Q_OBJECT
public:
    void fire();
    [[nodiscard]] bool isFired() const { return m_fired; }
Q_SIGNALS:
    void fired();

private:
    bool m_fired = false;
};
using CancelPtr = std::shared_ptr<TerminalCancel>;
[[nodiscard]] inline CancelPtr makeCancel()
{
    return std::make_shared<TerminalCancel>();
}

// The amount as whole tenge when it is an integer above 0; throws TerminalError "fraction" otherwise.
qint64 requireWholeTenge(double amount);

// Among the terminals of the payment's provider: the one whose bankId is the payment's terminalId
// (when it has one), else the first with the payment's terminalName; none otherwise.
[[nodiscard]] std::optional<TerminalRecord> findTerminalFor(
    const TerminalResult &payment, const QList<TerminalRecord> &terminals);
// Not manual, has a txId, and not a Halyk QR payment.
[[nodiscard]] bool canRefundOnTerminal(const TerminalResult &payment);

} // namespace kassa
