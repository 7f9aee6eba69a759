#pragma once

// The little HTTP/1.1 the simulators speak: one request read from a socket's bytes, one answer head
// written back. Enough for the till's clients; not a general server.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kassa {

struct HttpRequest {
    QByteArray method;
    QString path; // with its query, as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// Parses one request from the bytes so far; false while more bytes are needed.
bool parseHttpRequest(const QByteArray &buffer, HttpRequest &request);

// The status line and headers of an answer that closes the connection. declaredLength announces a
// body length other than the body's own (to cut an answer short on purpose); a negative one announces
// none, so the body ends when the connection closes.
[[nodiscard]] QByteArray httpHead(
    int status, qsizetype declaredLength, const QByteArray &contentType = "application/json");

} // namespace kassa
