#pragma once

// The two ends of a cashier's shift on this till, sent to the server through the outbox.

#include <QJsonObject>
#include <QString>

namespace kassa {

class Clock;

struct SessionEvent {
    QString uuid; // sent as clientUuid
    QString kind; // "open" at login, "close" at logout
    QString cashierId;
    QString at;
    QString status = QStringLiteral("pending");
    QString error; // the server's refusal, only with "error"

    [[nodiscard]] static SessionEvent make(const QString &kind, const QString &cashierId, const Clock &clock);
    [[nodiscard]] static SessionEvent fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace kassa
