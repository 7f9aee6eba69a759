// The server client against the development back-office server on loopback: paths, headers, bodies,
// the error rules and the time-outs (on the test's clock).
#include "core/time/clock.h"
#include "sync/serverapi.h"
#include "tools/backoffice/backofficeserver.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <variant>

using namespace kassa;

namespace {

// Runs a call to its end and hands back its value or its ApiError.
template <typename T>
std::variant<T, ApiError> run(QCoro::Task<T> task, ManualClock *advanceAfterRequest = nullptr,
    BackOfficeServer *server = nullptr, qint64 advanceMs = 0)
{
    // Stays empty until the wrapped call ends, then holds either its value or its error. The
    // helper coroutine writes to it by reference, which works because this function does not
    // return before it is filled.
    std::optional<std::variant<T, ApiError>> result;
    // The lambda captures nothing on purpose: the closure is a temporary that is gone after this
    // statement, while the coroutine may still be suspended. Parameters live in the coroutine's
    // own frame, so the task is moved in by value. The returned task is dropped, and a QCoro
    // coroutine runs on without it.
    [](QCoro::Task<T> t, std::optional<std::variant<T, ApiError>> &out) -> QCoro::Task<void> {
        try {
            out = co_await std::move(t);
        } catch (const ApiError &error) {
            // Only ApiError is turned into a result. Another exception would leave the result
            // empty and end in the "did not finish" abort below.
            out = error;
        }
    }(std::move(task), result);
    if (advanceAfterRequest) {
        const qsizetype seen = server->requests.size();
        if (!QTest::qWaitFor([&] { return server->requests.size() > seen; }, 5000))
            qFatal("the request never reached the server");
        advanceAfterRequest->advance(advanceMs);
    }
    // Spins the event loop in real time, so the network traffic can proceed. The test's clock
    // stands still meanwhile, so a time-out measured on it cannot end the call here.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        qFatal("the call did not finish");
    return *result;
}

template <typename T> QCoro::Task<void> discard(QCoro::Task<T> task)
{
    // Drops the value but not the failure: co_await rethrows the ApiError, which reaches whoever
    // awaits this task.
    co_await std::move(task);
}

// A call without a value, as one with an empty object, so every call fits run().
QCoro::Task<QJsonObject> discardTo(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return QJsonObject();
}

// Gives calls with different value types one result type, so a test can keep them in a single
// variant. The value itself is lost; what remains is whether the call succeeded, and its ApiError
// if not.
template <typename T> QCoro::Task<QJsonObject> asObject(QCoro::Task<T> task)
{
    co_await std::move(task);
    co_return QJsonObject();
}

// Hands out the reply of the latest request, so a test can see when its head has arrived.
class WatchedNetwork : public QNetworkAccessManager {
public:
    // A QPointer turns null when the reply is deleted, so a test that polls it never reads a freed
    // object. Check it before use.
    QPointer<QNetworkReply> last;

protected:
    // QNetworkAccessManager passes its requests through this virtual, so the hook sees them
    // without any change to the client under test.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, data);
        last = reply;
        return reply;
    }
};

// Takes a variant of whatever value type with ApiError as the other alternative. A call that
// unexpectedly succeeded aborts the whole test program instead of failing one row, so use it only
// where an error is certain to be required.
ApiError errorOf(const auto &result)
{
    if (const ApiError *error = std::get_if<ApiError>(&result))
        return *error;
    qFatal("the call succeeded");
    return {};
}

} // namespace

// Qt Test calls init() before each test function and each data row, and a slot ending in _data
// fills the table for the slot of the same name. The server and the client are new each time; the
// network manager and the clock are shared by the whole run.
class TestServerApi : public QObject {
    Q_OBJECT

    WatchedNetwork m_network;
    // Never set back between tests, so its time keeps growing. Tests must move it by relative
    // steps and not count on an absolute value.
    ManualClock m_clock;
    std::unique_ptr<BackOfficeServer> m_server;
    // Declared last so that it is destroyed first, before the network manager and the clock it was
    // built on.
    std::unique_ptr<ServerApi> m_api;

private Q_SLOTS:
    void init()
    {
        // A new server starts with no recorded requests and no faults, so a row can read
        // requests.last() or wait for the first request without seeing an earlier row's traffic.
        m_server = std::make_unique<BackOfficeServer>();
        // Must come before baseUrl() is read below. If it fails, QVERIFY leaves init() and Qt Test
        // does not run the test function.
        QVERIFY(m_server->listen());
        m_server->deviceTokens << "dev-token";
        // The slash in the id is there for the path-encoding test, the non-Latin name shows that
        // text survives the trip, and the pin lets a test check that it is not handed back.
        m_server->cashiers = { QJsonObject { { "id", "a/b" }, { "name", "Айгүл" }, { "pin", "1234" } } };
        m_api = std::make_unique<ServerApi>(DeviceLink { m_server->baseUrl(), "dev-token" }, m_network, m_clock);
    }

    void normalise_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host with slash") << "  shop.example/ "
                                              << "https://shop.example/api";
        // The scheme and the /api ending are recognised whatever their case, so neither is added a
        // second time, and the address keeps its spelling.
        QTest::newRow("capitals kept") << "HTTPS://Shop.example/API"
                                       << "HTTPS://Shop.example/API";
        QTest::newRow("api with slashes") << "http://x.example/api///"
                                          << "http://x.example/api";
        // A path other than /api is kept and extended, not replaced.
        QTest::newRow("path kept") << "https://x.example/v2"
                                   << "https://x.example/v2/api";
    }
    void normalise()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(normaliseBaseUrl(address), expected);
    }

    void deviceCallsCarryTheTokenAndJson()
    {
        const auto result = run(m_api->cashiers());
        QCOMPARE(std::get<QJsonArray>(result).size(), 1);
        // A reference into the server's list, good only until another request is recorded.
        const auto &request = m_server->requests.last();
        QCOMPARE(request.path, QString("/api/pos-terminal/cashiers"));
        QCOMPARE(request.headers.value("x-device-token"), QByteArray("dev-token"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    }

    void loginBodyAndEncodedIds()
    {
        run(m_api->login(QString(), "1234"));
        // Compares the whole object, so a null cashier id must be left out of the body; sending it
        // as an empty string would fail here.
        QCOMPARE(QJsonDocument::fromJson(m_server->requests.last().body).object(), QJsonObject({ { "pin", "1234" } }));
        const auto cashier = run(m_api->cashier("a/b"));
        // The slash inside the id has to arrive as %2F. Sent raw, "a/b" would become two path
        // segments and name another route.
        QCOMPARE(m_server->requests.last().path, QString("/api/pos-terminal/cashiers/a%2Fb"));
        QCOMPARE(std::get<QJsonObject>(cashier).value("name").toString(), QString("Айгүл"));
        QVERIFY(!std::get<QJsonObject>(cashier).contains("pin"));
    }

    void errorRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("message");
        // With no text in the body the message is built from the status. The next rows show the
        // order of choice: "message" first, then "error".
        QTest::newRow("500 empty") << 500 << QJsonObject() << "Ошибка сервера (500)";
        QTest::newRow("422 error field") << 422 << QJsonObject { { "error", "Bad sale" } } << "Bad sale";
        QTest::newRow("message wins") << 400 << QJsonObject { { "message", "M" }, { "error", "E" } } << "M";
        QTest::newRow("revoked device") << 401 << QJsonObject { { "message", "Device revoked" } } << "Device revoked";
    }
    void errorRules()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, message);
        BackOfficeServer::Fault fault;
        fault.status = status;
        fault.body = body;
        m_server->setFault("/api/pos-terminal/bootstrap", fault);
        const ApiError error = errorOf(run(m_api->bootstrap()));
        QCOMPARE(error.status, status);
        QCOMPARE(error.message, message);
    }

    // Reference data replaces the till's cache, so a 200 without the data is no answer at all.
    void successWithoutTheDataIsNoAnswer_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("bootstrap, not JSON") << "pos-terminal/bootstrap" << QByteArray("{\"not json");
        QTest::newRow("catalog, a portal page") << "pos-terminal/catalog" << QByteArray("<html>");
        QTest::newRow("cashiers without the list") << "pos-terminal/cashiers" << QByteArray("{}");
        QTest::newRow("clients, list of another type") << "pos-terminal/clients" << QByteArray(R"({"clients":{}})");
        QTest::newRow("cards without the list") << "pos-terminal/cards" << QByteArray("{}");
        QTest::newRow("login without the cashier") << "pos-terminal/login" << QByteArray(R"({"ok":true})");
        QTest::newRow("owner login, empty token") << "auth/login" << QByteArray(R"({"token":""})");
        QTest::newRow("registration without a token") << "pos-terminal/devices" << QByteArray("{}");
    }
    void successWithoutTheDataIsNoAnswer()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, body);
        BackOfficeServer::Fault fault;
        fault.status = 200;
        // A text that does not parse gives a null document and so an empty object. For those rows
        // the fault's kind, not this body, decides what the server sends.
        fault.body = QJsonDocument::fromJson(body).object();
        // The kind is read from the start of the row's text: "<html>" gives Page, "{\"not json"
        // gives Malformed, and the rest, such as "{}", are sent as ordinary answers. A new row
        // with broken JSON must start the same way or it will be sent as an empty object.
        fault.kind = body.startsWith('<') ? BackOfficeServer::Fault::Page
            : body.startsWith("{\"not")   ? BackOfficeServer::Fault::Malformed
                                          : BackOfficeServer::Fault::Answer;
        m_server->setFault("/api/" + route, fault);
        // Owner login and registration are static and take the address directly, since they run
        // before a device token exists.
        const QString base = m_server->baseUrl();
        std::variant<QJsonObject, ApiError> result;
        if (route == "pos-terminal/bootstrap")
            result = run(m_api->bootstrap());
        else if (route == "pos-terminal/catalog")
            result = run(asObject(m_api->catalogText()));
        else if (route == "pos-terminal/login")
            result = run(m_api->login("c1", "1111"));
        else if (route == "auth/login")
            result = run(asObject(ServerApi::ownerLogin(m_network, m_clock, base, "owner", "secret")));
        else if (route == "pos-terminal/devices")
            result = run(asObject(ServerApi::registerDevice(m_network, m_clock, base, "t", "Касса 1")));
        else
            result = run(asObject(route.endsWith("cashiers") ? m_api->cashiers()
                    : route.endsWith("clients")              ? m_api->clients()
                                                             : m_api->cards()));
        // Checked before the std::get calls below, which would throw if the call had succeeded.
        QVERIFY(std::holds_alternative<ApiError>(result));
        // The pair matters: bodyLost says the answer could not be used, while status 200 says the
        // server did answer. An unreachable server gives status 0 instead.
        QVERIFY(std::get<ApiError>(result).bodyLost);
        QCOMPARE(std::get<ApiError>(result).status, 200);
    }

    // Qt reports a body cut short as an error when the connection closes with the data, but not when
    // it closes a moment later: the announced length tells them apart.
    void cutBodyIsNotTheServersVerdict_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("route");
        QTest::newRow("sale, closed with the data") << int(BackOfficeServer::Fault::Truncated) << "sales";
        QTest::newRow("sale, closed later") << int(BackOfficeServer::Fault::Cut) << "sales";
        QTest::newRow("refund, closed later") << int(BackOfficeServer::Fault::Cut) << "refunds";
        QTest::newRow("bootstrap, closed later") << int(BackOfficeServer::Fault::Cut) << "bootstrap";
    }
    void cutBodyIsNotTheServersVerdict()
    {
        QFETCH(int, kind);
        QFETCH(QString, route);
        BackOfficeServer::Fault fault;
        fault.kind = BackOfficeServer::Fault::Kind(kind);
        // A status other than the usual 200 shows that the error carries the one from the received
        // head.
        fault.status = 201;
        // What arrived parses: only its length shows that something is missing.
        fault.body = { { "order", QJsonObject { { "_id", "o1" } } } };
        m_server->setFault("/api/pos-terminal/" + route, fault);
        const QJsonObject payload { { "clientUuid", "u1" } };
        // Only the chosen branch sends a request. The refund has no value, so it goes through
        // discardTo to give the same variant type as the other two.
        const ApiError error = errorOf(route == "sales" ? run(m_api->sale(payload))
                : route == "refunds"                    ? run(discardTo(m_api->refund(payload)))
                                                        : run(m_api->bootstrap()));
        QVERIFY(error.bodyLost);
        QCOMPARE(error.status, 201);
    }

    void unreachableServer()
    {
        // Nothing is expected to listen on port 1 of loopback, so the connection is refused and
        // the call ends without the clock being moved.
        ServerApi nowhere(DeviceLink { "http://127.0.0.1:1/api", "t" }, m_network, m_clock);
        const ApiError error = errorOf(run(nowhere.bootstrap()));
        QCOMPARE(error.status, 0);
        QCOMPARE(error.message, QString("Нет связи с сервером"));
    }

    void silentServerTimesOut_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<qint64>("timeout");
        QTest::newRow("bootstrap 12 s") << "bootstrap" << qint64(12'000);
        QTest::newRow("catalog 60 s") << "catalog" << qint64(60'000);
        QTest::newRow("sale 20 s") << "sales" << qint64(20'000);
    }
    void silentServerTimesOut()
    {
        QFETCH(QString, call);
        QFETCH(qint64, timeout);
        BackOfficeServer::Fault silent;
        silent.kind = BackOfficeServer::Fault::Silent;
        silent.times = -1;
        // The common start of the paths, meant to silence whichever of the three calls the row
        // makes.
        m_server->setFault("/api/pos-terminal/", silent);
        // A plain function that returns a task, not a coroutine, so its captured references are
        // used only during the call itself.
        auto start = [&]() -> QCoro::Task<QJsonObject> {
            if (call == "catalog")
                return asObject(m_api->catalogText());
            if (call == "sales")
                return m_api->sale({ { "clientUuid", "u" } });
            return m_api->bootstrap();
        };
        // Just short of the limit the call still waits; at the limit it gives up.
        std::optional<std::variant<QJsonObject, ApiError>> result;
        // Started by hand because run() would block until the call ends, and the clock has to be
        // moved while it is still waiting.
        [](QCoro::Task<QJsonObject> t, auto &out) -> QCoro::Task<void> {
            try {
                out = co_await std::move(t);
            } catch (const ApiError &error) {
                out = error;
            }
        }(start(), result);
        // The request must be out before the clock moves; otherwise the step could pass before the
        // call's time limit has begun to count.
        QTRY_VERIFY(!m_server->requests.isEmpty());
        // For bootstrap this moves 11,999 ms of the 12,000; the last millisecond comes after the
        // check that the call still waits.
        m_clock.advance(timeout - 1);
        // A short real wait lets the event loop deliver a result that came too early, so the next
        // check can catch it.
        QTest::qWait(20);
        QVERIFY(!result);
        m_clock.advance(1);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(errorOf(*result).status, 0);
    }

    // A head sent at once must not buy the body unlimited time: the deadline covers the whole
    // exchange, and a body that misses it is no answer (the server did answer, so not "offline").
    void wholeExchangeHasADeadline_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("call");
        QTest::addColumn<qint64>("timeout");
        QTest::newRow("sale, head then silence") << int(BackOfficeServer::Fault::Stall) << "sales" << qint64(20'000);
        QTest::newRow("sale, dripping body") << int(BackOfficeServer::Fault::Drip) << "sales" << qint64(20'000);
        QTest::newRow("cash move, head then silence")
            << int(BackOfficeServer::Fault::Stall) << "cash-movements" << qint64(12'000);
        QTest::newRow("catalog, dripping body") << int(BackOfficeServer::Fault::Drip) << "catalog" << qint64(60'000);
    }
    void wholeExchangeHasADeadline()
    {
        QFETCH(int, kind);
        QFETCH(QString, call);
        QFETCH(qint64, timeout);
        BackOfficeServer::Fault fault;
        fault.kind = BackOfficeServer::Fault::Kind(kind);
        fault.status = 200;
        m_server->setFault("/api/pos-terminal/" + call, fault);
        const QJsonObject payload { { "clientUuid", "u" } };
        // The branches need one type: discard() drops the values of the sale and the catalog, and
        // cashMove() has none to drop.
        QCoro::Task<void> task = call == "sales" ? discard(m_api->sale(payload))
            : call == "catalog"                  ? discard(m_api->catalogText())
                                                 : m_api->cashMove(payload);
        // Two questions in one: the outer optional says whether the call has ended, the inner one
        // whether it ended with an error.
        std::optional<std::optional<ApiError>> result;
        [](QCoro::Task<void> t, auto &out) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
                // Sets the outer optional with an empty inner one, meaning success. Assigning
                // std::nullopt would clear the outer one and look as if the call were still
                // running.
                out.emplace();
            } catch (const ApiError &error) {
                out = error;
            }
        }(std::move(task), result);
        // The status attribute becomes valid once the head has arrived. Moving the clock only then
        // makes the row test the wait for the body, not the wait for an answer.
        QTRY_VERIFY(m_network.last && m_network.last->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
        m_clock.advance(timeout - 1);
        QTest::qWait(20);
        QVERIFY(!result);
        m_clock.advance(1);
        QTRY_VERIFY(result.has_value());
        // The inner check: the call must have ended with an error, and the lines below read that
        // error.
        QVERIFY(result->has_value());
        // The head's status is kept, unlike in silentServerTimesOut, where no head came and the
        // status is 0.
        QCOMPARE((*result)->status, 200);
        QVERIFY((*result)->bodyLost);
    }

    // A 2xx answer counts for an outbox call only when it is the answer the call expects: a sale
    // needs the order with its id, the other calls an empty body or a JSON object.
    void outboxCallsExpectTheirAnswer_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("accepted");
        // An int, since the table carries the kind as a number; the test casts it back to Kind.
        const int answer = BackOfficeServer::Fault::Answer;
        const QJsonObject order { { "order", QJsonObject { { "_id", "o1" } } } };
        QTest::newRow("sale with its order") << "sales" << answer << order << true;
        QTest::newRow("sale, proxy page") << "sales" << int(BackOfficeServer::Fault::Page) << QJsonObject() << false;
        QTest::newRow("sale, not JSON") << "sales" << int(BackOfficeServer::Fault::Malformed) << QJsonObject() << false;
        QTest::newRow("sale, order without id")
            << "sales" << answer << QJsonObject { { "order", QJsonObject {} } } << false;
        QTest::newRow("sale, some other object") << "sales" << answer << QJsonObject { { "ok", true } } << false;
        QTest::newRow("refund, object") << "refunds" << answer << QJsonObject { { "ok", true } } << true;
        QTest::newRow("refund, proxy page")
            << "refunds" << int(BackOfficeServer::Fault::Page) << QJsonObject() << false;
        QTest::newRow("session event, not JSON")
            << "session-events" << int(BackOfficeServer::Fault::Malformed) << QJsonObject() << false;
        QTest::newRow("cash move, 10 MB page")
            << "cash-movements" << int(BackOfficeServer::Fault::Huge) << QJsonObject() << false;
    }
    void outboxCallsExpectTheirAnswer()
    {
        QFETCH(QString, call);
        QFETCH(int, kind);
        QFETCH(QJsonObject, body);
        QFETCH(bool, accepted);
        BackOfficeServer::Fault fault;
        fault.kind = BackOfficeServer::Fault::Kind(kind);
        fault.status = 200;
        fault.body = body;
        m_server->setFault("/api/pos-terminal/" + call, fault);
        const QJsonObject payload { { "clientUuid", "u" } };
        std::optional<ApiError> error;
        // The sale is handled apart because its value is checked: the call returns the inner
        // order, so {"order":{"_id":"o1"}} is read as "_id" directly.
        if (call == "sales") {
            const auto result = run(m_api->sale(payload));
            if (accepted)
                QCOMPARE(std::get<QJsonObject>(result).value("_id").toString(), QString("o1"));
            else
                error = errorOf(result);
        } else {
            // Gives the calls without a value a bool, because run() cannot hold void in its
            // variant. This lambda is a coroutine with captures, so it must stay a named local
            // that outlives the run() below.
            auto send = [&]() -> QCoro::Task<bool> {
                if (call == "refunds")
                    co_await m_api->refund(payload);
                else if (call == "session-events")
                    co_await m_api->sessionEvent(payload);
                else
                    co_await m_api->cashMove(payload);
                co_return true;
            };
            const auto result = run(send());
            if (!accepted)
                error = errorOf(result);
            else
                QVERIFY(std::holds_alternative<bool>(result));
        }
        // Filled by errorOf() on every rejected row, so reading the optional here is valid.
        if (!accepted) {
            QCOMPARE(error->status, 200);
            QVERIFY(error->bodyLost); // not the server's verdict: the record stays pending
        }
    }

    void ownerLinking()
    {
        // The linking in order: the owner's login yields a session token, registration sends it as
        // a bearer token, and the server hands back a device token that it then accepts.
        const auto token = run(ServerApi::ownerLogin(m_network, m_clock, m_server->baseUrl(), "owner", "secret"));
        QCOMPARE(std::get<QString>(token), QString("owner-session"));
        const auto device = run(
            ServerApi::registerDevice(m_network, m_clock, m_server->baseUrl(), std::get<QString>(token), "Касса 2"));
        QVERIFY(m_server->deviceTokens.contains(std::get<QString>(device)));
        QCOMPARE(m_server->requests.last().headers.value("authorization"), QByteArray("Bearer owner-session"));
        const ApiError wrong
            = errorOf(run(ServerApi::ownerLogin(m_network, m_clock, m_server->baseUrl(), "owner", "nope")));
        // A wrong password is the server's own verdict, so its 401 comes through.
        QCOMPARE(wrong.status, 401);
    }
};

// Runs the tests under a QCoreApplication, which gives the event loop that networking needs
// without a display. The moc output is included after it because the Q_OBJECT class is defined in
// a .cpp.
QTEST_GUILESS_MAIN(TestServerApi)
#include "tst_serverapi.moc"
