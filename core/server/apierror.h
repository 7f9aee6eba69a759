#pragma once

// A failed call to the shop's server: the message to show and the HTTP status, 0 when the server
// could not be reached. Thrown out of the server coroutines and caught where the failure is handled.

#include <QString>

namespace kassa {

struct ApiError {
    QString message;
    int status = 0;
    // The server answered, but its body was cut off on the way: a transient failure, not the
    // server's verdict.
    bool bodyLost = false;

    [[nodiscard]] bool unreachable() const { return status == 0; }
    // A 401 naming the device: the token was revoked on the server.
    [[nodiscard]] bool deviceRevoked() const
    {
        return status == 401 && message.contains(QLatin1String("device"), Qt::CaseInsensitive);
    }
};

} // namespace kassa
