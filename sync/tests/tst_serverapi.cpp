// The server client against the development back-office server on loopback: paths, headers, bodies,
// the error rules and the time-outs (on the test's clock).
#include "backofficeserver.h"
#include "serverapi.h"
#include "time/clock.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>
#include <variant>

using namespace kassa;

namespace {

// Runs a call to its end and hands back its value or its ApiError.
template <typename T>
std::variant<T, ApiError> run(QCoro::Task<T> task, ManualClock *advanceAfterRequest = nullptr,
    BackOfficeServer *server = nullptr, qint64 advanceMs = 0)
{
    std::optional<std::variant<T, ApiError>> result;
    [](QCoro::Task<T> t, std::optional<std::variant<T, ApiError>> &out) -> QCoro::Task<void> {
        try {
            out = co_await std::move(t);
        } catch (const ApiError &error) {
            out = error;
        }
    }(std::move(task), result);
    if (advanceAfterRequest) {
        const qsizetype seen = server->requests.size();
        if (!QTest::qWaitFor([&] { return server->requests.size() > seen; }, 5000))
            qFatal("the request never reached the server");
        advanceAfterRequest->advance(advanceMs);
    }
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        qFatal("the call did not finish");
    return *result;
}

ApiError errorOf(const auto &result)
{
    if (const ApiError *error = std::get_if<ApiError>(&result))
        return *error;
    qFatal("the call succeeded");
    return {};
}

} // namespace

class TestServerApi : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;
    ManualClock m_clock;
    std::unique_ptr<BackOfficeServer> m_server;
    std::unique_ptr<ServerApi> m_api;

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<BackOfficeServer>();
        QVERIFY(m_server->listen());
        m_server->deviceTokens << "dev-token";
        m_server->cashiers = { QJsonObject { { "id", "a/b" }, { "name", "Айгүл" }, { "pin", "1234" } } };
        m_api = std::make_unique<ServerApi>(DeviceLink { m_server->baseUrl(), "dev-token" }, m_network, m_clock);
    }

    void normalise_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host with slash") << "  shop.example/ "
                                              << "https://shop.example/api";
        QTest::newRow("capitals kept") << "HTTPS://Shop.example/API"
                                       << "HTTPS://Shop.example/API";
        QTest::newRow("api with slashes") << "http://x.example/api///"
                                          << "http://x.example/api";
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
        const auto &request = m_server->requests.last();
        QCOMPARE(request.path, QString("/api/pos-terminal/cashiers"));
        QCOMPARE(request.headers.value("x-device-token"), QByteArray("dev-token"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    }

    void loginBodyAndEncodedIds()
    {
        run(m_api->login(QString(), "1234"));
        QCOMPARE(QJsonDocument::fromJson(m_server->requests.last().body).object(), QJsonObject({ { "pin", "1234" } }));
        const auto cashier = run(m_api->cashier("a/b"));
        QCOMPARE(m_server->requests.last().path, QString("/api/pos-terminal/cashiers/a%2Fb"));
        QCOMPARE(std::get<QJsonObject>(cashier).value("name").toString(), QString("Айгүл"));
        QVERIFY(!std::get<QJsonObject>(cashier).contains("pin"));
    }

    void errorRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("message");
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

    void malformedSuccessIsEmpty()
    {
        BackOfficeServer::Fault fault;
        fault.kind = BackOfficeServer::Fault::Malformed;
        fault.status = 200;
        m_server->setFault("/api/pos-terminal/bootstrap", fault);
        QCOMPARE(std::get<QJsonObject>(run(m_api->bootstrap())), QJsonObject());
    }

    void cutBodyIsNotTheServersVerdict()
    {
        BackOfficeServer::Fault fault;
        fault.kind = BackOfficeServer::Fault::Truncated;
        fault.status = 201;
        m_server->setFault("/api/pos-terminal/sales", fault);
        const ApiError error = errorOf(run(m_api->sale({ { "clientUuid", "u1" } })));
        QVERIFY(error.bodyLost);
        QCOMPARE(error.status, 201);
    }

    void unreachableServer()
    {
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
        m_server->setFault("/api/pos-terminal/", silent);
        auto start = [&]() -> QCoro::Task<QJsonObject> {
            if (call == "catalog")
                return m_api->catalog();
            if (call == "sales")
                return m_api->sale({ { "clientUuid", "u" } });
            return m_api->bootstrap();
        };
        // Just short of the limit the call still waits; at the limit it gives up.
        std::optional<std::variant<QJsonObject, ApiError>> result;
        [](QCoro::Task<QJsonObject> t, auto &out) -> QCoro::Task<void> {
            try {
                out = co_await std::move(t);
            } catch (const ApiError &error) {
                out = error;
            }
        }(start(), result);
        QTRY_VERIFY(!m_server->requests.isEmpty());
        m_clock.advance(timeout - 1);
        QTest::qWait(20);
        QVERIFY(!result);
        m_clock.advance(1);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(errorOf(*result).status, 0);
    }

    void ownerLinking()
    {
        const auto token = run(ServerApi::ownerLogin(m_network, m_clock, m_server->baseUrl(), "owner", "secret"));
        QCOMPARE(std::get<QString>(token), QString("owner-session"));
        const auto device = run(
            ServerApi::registerDevice(m_network, m_clock, m_server->baseUrl(), std::get<QString>(token), "Касса 2"));
        QVERIFY(m_server->deviceTokens.contains(std::get<QString>(device)));
        QCOMPARE(m_server->requests.last().headers.value("authorization"), QByteArray("Bearer owner-session"));
        const ApiError wrong
            = errorOf(run(ServerApi::ownerLogin(m_network, m_clock, m_server->baseUrl(), "owner", "nope")));
        QCOMPARE(wrong.status, 401);
    }
};

QTEST_GUILESS_MAIN(TestServerApi)
#include "tst_serverapi.moc"
