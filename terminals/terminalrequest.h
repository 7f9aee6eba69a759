#pragma once

// The one request function every exchange with a bank terminal goes through: an absolute deadline over
// the whole exchange on the till's clock, the caller's cancel signal, a cap on the answer's size, and
// TLS whose chain is checked while the host name is not (terminals are reached by address).

#include "terminals/terminal.h"
#include "terminals/terminalops.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

Q_DECLARE_LOGGING_CATEGORY(lcTerminals)

namespace kassa {

// A bigger answer is no terminal's: it is refused rather than read whole.
inline constexpr qint64 kTerminalAnswerLimit = 1024 * 1024;

struct TerminalRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    // Sent as JSON with content-type application/json.
    std::optional<QJsonObject> body;
    qint64 timeoutMs = 10'000;
    CancelPtr cancel; // none: only the deadline ends it
    // Set when the terminal began to answer (its head arrived) before the exchange failed: the request
    // reached it, so an operation it starts may be under way.
    bool *answerBegun = nullptr;
    // Set as soon as any of the request was written to the connection: from then on the terminal may
    // act on it although no answer comes back (deadline, cancel, a lost connection).
    bool *requestSent = nullptr;
    // HTTPS: the terminal must present the public key with this pin (terminalKeyPin); empty: any key
    // whose chain holds. A different key ends the exchange before the request is written.
    QString keyPin;
    // HTTPS: set to the pin of the key the terminal presented.
    QString *presentedKey = nullptr;
};

struct TerminalAnswer {
    int status = 0;
    QByteArray body;
};

// The status and the whole body. Every failure to get a whole answer (no connection, deadline, cancel,
// a cut or oversized body, a refused certificate) throws TerminalError::offline(); a key other than the
// pinned one throws the refusal "kaspiKeyChanged". The log names the
// host and path only: a query may carry a token.
QCoro::Task<TerminalAnswer> terminalRequest(TerminalLink &link, TerminalRequest request);

// SHA-256 of the certificate's public key, base64: what a linked terminal is known by.
[[nodiscard]] QString terminalKeyPin(const QSslCertificate &certificate);

// The parsed document, or none when the text is not JSON.
[[nodiscard]] std::optional<QJsonDocument> parseJson(const QByteArray &text);

// Requests started and not yet ended; tests wait for the terminal exchange to settle with it.
[[nodiscard]] int terminalRequestsInFlight();

} // namespace kassa
