#include "sync/serverapi.h"

#include <QJsonDocument>
#include <QUrl>

namespace kassa {

namespace {

// Counted in bytes: 256 MiB is 268,435,456, a little above the size estimated in catalog(). Only
// catalog() passes it; other calls keep the default of RequestOptions.
constexpr qint64 kMaxCatalogBytes = 256LL * 1024 * 1024;

QByteArray json(const QJsonObject &body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Turns no answer, or an answer that is not an object, into an empty object, so callers can chain
// lookups without testing each step: a missing field simply reads as undefined.
QJsonObject objectOf(const std::optional<QJsonValue> &answer)
{
    return answer && answer->isObject() ? answer->toObject() : QJsonObject();
}

// An accepted sale is the server's order with its id: anything else leaves the receipt pending.
bool isOrder(const QByteArray &, const std::optional<QJsonValue> &json)
{
    const QJsonValue id = objectOf(json).value(QStringLiteral("order")).toObject().value(QStringLiteral("_id"));
    // Both id forms count, text and number. An empty string does not: {"order":{"_id":""}} is
    // refused, while {"order":{"_id":5}} passes.
    return (id.isString() && !id.toString().isEmpty()) || id.isDouble();
}

// Refunds, cash moves and session events expect nothing beyond success: an empty body or a JSON
// object. A page of some other kind (HTML from a proxy) is no acceptance.
bool isAcceptance(const QByteArray &body, const std::optional<QJsonValue> &json)
{
    // A body of blanks or line breaks counts as empty. A JSON array is refused, since it is
    // neither empty nor an object.
    return body.trimmed().isEmpty() || (json && json->isObject());
}

// Reference data replaces what the till has cached, so only a JSON object counts as an answer: a
// captive portal's page with status 200 must not leave an empty catalog or cashier list behind.
bool isObject(const QByteArray &, const std::optional<QJsonValue> &json)
{
    return json && json->isObject();
}

// An object that holds the named list (or, for fieldKind Object, record; String, a non-empty text).
AnswerCheck holding(QString field, QJsonValue::Type fieldKind)
{
    // The lambda owns its copy of the field name, because the check runs after holding() has
    // returned.
    return [field = std::move(field), fieldKind](const QByteArray &, const std::optional<QJsonValue> &json) {
        const QJsonValue value = objectOf(json).value(field);
        // A missing field has the type Undefined and matches none of the kinds asked for. With
        // Array, {"cashiers":[]} passes, so an empty list is a valid answer, while
        // {"cashiers":null} or {} is not.
        return value.type() == fieldKind && (fieldKind != QJsonValue::String || !value.toString().isEmpty());
    };
}

} // namespace

// The link is held by value, but the network manager and the clock are only referenced and must
// outlive this object.
ServerApi::ServerApi(DeviceLink link, QNetworkAccessManager &network, Clock &clock, ApiTimeouts timeouts)
    : m_link(std::move(link))
    , m_network(network)
    , m_clock(clock)
    , m_timeouts(timeouts)
{
}

// The arguments are taken by value so that the coroutine frame keeps them while the request is
// under way.
QCoro::Task<QJsonObject> ServerApi::call(
    QByteArray method, QString path, qint64 timeoutMs, QJsonObject body, AnswerCheck expect, qint64 maxAnswerBytes)
{
    RequestOptions options;
    options.maxAnswerBytes = maxAnswerBytes;
    options.method = method;
    options.timeoutMs = timeoutMs;
    options.expect = std::move(expect);
    options.headers.append({ "x-device-token", m_link.deviceToken.toUtf8() });
    // A GET drops the body: its callers pass an empty object only to reach the parameters after
    // it. Any other method sends JSON, even if that is just {}.
    if (method != "GET")
        options.body = json(body);
    // Address and path are joined as plain text, so every path given to call() begins with a
    // slash.
    const auto answer = co_await sendRequest(m_network, m_clock, QUrl(m_link.serverUrl + path), std::move(options));
    // An accepted but empty body comes back as an empty object.
    co_return objectOf(answer);
}

QCoro::Task<QJsonObject> ServerApi::bootstrap()
{
    co_return co_await call(
        "GET", QStringLiteral("/pos-terminal/bootstrap"), m_timeouts.normal, QJsonObject(), isObject);
}

QCoro::Task<QJsonArray> ServerApi::cashiers()
{
    const AnswerCheck expect = holding(QStringLiteral("cashiers"), QJsonValue::Array);
    const QJsonObject answer
        = co_await call("GET", QStringLiteral("/pos-terminal/cashiers"), m_timeouts.normal, QJsonObject(), expect);
    co_return answer.value(QStringLiteral("cashiers")).toArray();
}

QCoro::Task<QJsonObject> ServerApi::login(QString cashierId, QString pin)
{
    QJsonObject body { { QStringLiteral("pin"), pin } };
    // With an empty id the key is left out altogether, and the PIN goes alone.
    if (!cashierId.isEmpty())
        body.insert(QStringLiteral("cashierId"), cashierId);
    const AnswerCheck expect = holding(QStringLiteral("cashier"), QJsonValue::Object);
    const QJsonObject answer
        = co_await call("POST", QStringLiteral("/pos-terminal/login"), m_timeouts.normal, body, expect);
    co_return answer.value(QStringLiteral("cashier")).toObject();
}

QCoro::Task<QJsonObject> ServerApi::cashier(QString id)
{
    // The id travels as one path segment, whatever it holds.
    const QString path = QStringLiteral("/pos-terminal/cashiers/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    // Percent-encoding also covers the slash: the id "a/b" is sent as "a%2Fb" and cannot add a
    // path segment. The encoded text is plain ASCII, so reading it as Latin-1 loses nothing.
    const AnswerCheck expect = holding(QStringLiteral("cashier"), QJsonValue::Object);
    const QJsonObject answer = co_await call("GET", path, m_timeouts.normal, QJsonObject(), expect);
    co_return answer.value(QStringLiteral("cashier")).toObject();
}

QCoro::Task<QByteArray> ServerApi::catalogText()
{
    // The catalog alone may be large: a million goods come to about 250 MiB of text, parsed by the
    // caller on a worker. Here only its first character is looked at: an object, not a proxy's page.
    RequestOptions options;
    options.maxAnswerBytes = kMaxCatalogBytes;
    options.timeoutMs = m_timeouts.catalog;
    options.expect = [](const QByteArray &body, const std::optional<QJsonValue> &) {
        for (char c : body) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return c == '{';
        }
        return false;
    };
    options.headers.append({ "x-device-token", m_link.deviceToken.toUtf8() });
    co_return co_await sendRequestText(
        m_network, m_clock, QUrl(m_link.serverUrl + QStringLiteral("/pos-terminal/catalog")), std::move(options));
}

QCoro::Task<QJsonArray> ServerApi::clients()
{
    const AnswerCheck expect = holding(QStringLiteral("clients"), QJsonValue::Array);
    const QJsonObject answer
        = co_await call("GET", QStringLiteral("/pos-terminal/clients"), m_timeouts.normal, QJsonObject(), expect);
    co_return answer.value(QStringLiteral("clients")).toArray();
}

QCoro::Task<QJsonArray> ServerApi::cards()
{
    const AnswerCheck expect = holding(QStringLiteral("cards"), QJsonValue::Array);
    const QJsonObject answer
        = co_await call("GET", QStringLiteral("/pos-terminal/cards"), m_timeouts.normal, QJsonObject(), expect);
    co_return answer.value(QStringLiteral("cards")).toArray();
}

QCoro::Task<QJsonObject> ServerApi::sale(QJsonObject payload)
{
    // Runs under the outbox limit, 20 s by default against 12 s for ordinary calls.
    const QJsonObject answer
        = co_await call("POST", QStringLiteral("/pos-terminal/sales"), m_timeouts.outbox, payload, isOrder);
    co_return answer.value(QStringLiteral("order")).toObject();
}

QCoro::Task<void> ServerApi::refund(QJsonObject payload)
{
    // Nothing is returned: finishing without an exception is the acceptance.
    co_await call("POST", QStringLiteral("/pos-terminal/refunds"), m_timeouts.outbox, payload, isAcceptance);
}

QCoro::Task<void> ServerApi::sessionEvent(QJsonObject payload)
{
    co_await call("POST", QStringLiteral("/pos-terminal/session-events"), m_timeouts.normal, payload, isAcceptance);
}

QCoro::Task<void> ServerApi::cashMove(QJsonObject payload)
{
    co_await call("POST", QStringLiteral("/pos-terminal/cash-movements"), m_timeouts.normal, payload, isAcceptance);
}

QCoro::Task<QString> ServerApi::ownerLogin(
    QNetworkAccessManager &network, Clock &clock, QString base, QString username, QString password)
{
    // No timeout is set here or in registerDevice, so both run with the defaults of RequestOptions
    // rather than with ApiTimeouts.
    RequestOptions options;
    options.method = "POST";
    options.body = json({ { QStringLiteral("username"), username }, { QStringLiteral("password"), password } });
    options.expect = holding(QStringLiteral("token"), QJsonValue::String);
    const auto answer = co_await sendRequest(network, clock, QUrl(base + QStringLiteral("/auth/login")), options);
    co_return objectOf(answer).value(QStringLiteral("token")).toString();
}

QCoro::Task<QString> ServerApi::registerDevice(
    QNetworkAccessManager &network, Clock &clock, QString base, QString token, QString name)
{
    RequestOptions options;
    options.method = "POST";
    // The owner's token authorises this request; the x-device-token header that call() adds is
    // absent, as the device token is what is being asked for.
    options.headers.append({ "authorization", "Bearer " + token.toUtf8() });
    options.body = json({ { QStringLiteral("name"), name } });
    options.expect = holding(QStringLiteral("deviceToken"), QJsonValue::String);
    const auto answer
        = co_await sendRequest(network, clock, QUrl(base + QStringLiteral("/pos-terminal/devices")), options);
    co_return objectOf(answer).value(QStringLiteral("deviceToken")).toString();
}

} // namespace kassa
