#pragma once

// A shop's client (a trade customer who may buy on debt), as cached from the server; fields the till
// does not read are kept.

#include <QJsonObject>
#include <QString>

namespace kassa {

struct Client {
    QString id; // `_id`
    QString name;
    QString phone; // empty when not given
    double debt = 0; // what the client owes the shop
    QJsonObject original; // the record as received

    [[nodiscard]] static Client fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace kassa
