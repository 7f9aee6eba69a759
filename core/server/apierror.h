#pragma once

// A failed call to the shop's server: the message to show and the HTTP status, 0 when the server
// could not be reached. Thrown out of the server coroutines and caught where the failure is handled.

#include <QString>

namespace kassa {

struct ApiError {
    QString message;
    int status = 0;
    // The server answered, but its body did not arrive whole (cut off, or past the deadline) or was
    // not the answer the call expects (a proxy's page with status 200): a transient failure, not the
    // server's verdict.
    bool bodyLost = false;

    [[nodiscard]] bool unreachable() const { return status == 0; }
    // Nothing the server decided reached the till: unreachable, or an answer that is not its verdict
    // (a captive portal's page, a cut or oversized body). A PIN known to this till then still works.
    [[nodiscard]] bool noVerdict() const { return status == 0 || bodyLost; }
    // A 401 naming the device: the token was revoked on the server.
    [[nodiscard]] bool deviceRevoked() const
    {
        return status == 401 && message.contains(QLatin1String("device"), Qt::CaseInsensitive);
    }
};

// A 2xx answer that is not the one the call expects (a proxy's page, a cut or foreign body).
[[nodiscard]] inline ApiError unexpectedAnswer(int status)
{
    return ApiError { QStringLiteral("Неожиданный ответ сервера (%1)").arg(status), status, true };
}

} // namespace kassa
