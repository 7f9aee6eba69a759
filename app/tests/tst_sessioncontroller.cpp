// The cashier at the till: login paths, the PIN cache, the administrator check and the re-check.

#include "app/tests/rootfixture.h"

using namespace kassa;
using namespace kassa::test;

// The tests drive the session through the root and check three things that must agree: the screen,
// the session events in the store and the "cashiers" entry, which maps a PIN key to a cashier
// record for logins without a connection.
class TestSessionController : public QObject, public RootFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { reset(); }

    void cashierRefusedOnRecheckIsLoggedOut()
    {
        QJsonObject cashier { { "id", "7" }, { "name", "Айгүл" } };
        // The keys "hash7" and "hash8" are no real PIN keys, so the refused cashier's entry can
        // only be found by the id inside its record. The entry of cashier 8 must stay.
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} },
            { "cashiers", QJsonObject { { "hash7", cashier }, { "hash8", QJsonObject { { "id", "8" } } } } } });
        auto root = makeRoot();
        root->start();
        QSignalSpy toasts(root.get(), &ApplicationRoot::toast);
        QSignalSpy logouts(root->session(), &SessionController::cashierLoggedOut);
        // Set before setCashier(), because the re-check runs within that call.
        m_backend->answers.insert("cashier", ApiError { "Forbidden", 403 });
        root->session()->setCashier(cashier); // the login's immediate re-check is refused
        QCOMPARE(root->screen(), QString("login"));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(1).toString(), QString("cashierChanged"));
        // A refusal is not a logout: the signal stays silent, and the user learns the reason from
        // the toast instead.
        QCOMPARE(logouts.size(), 0);
        QVERIFY(root->store()->loadSessionEvents().isEmpty()); // no "close" event for a refused cashier
        QCOMPARE(root->store()->getKV("cashiers")->toObject().keys(), QStringList { "hash8" });
    }

    // A good answer replaces the whole record, so a name changed on the server shows at once. A
    // bare 404 may come from something other than a missing cashier and therefore does not end the
    // session.
    void recheckReplacesTheCashierRecord()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        root->start();
        m_backend->answers.insert("cashier", QJsonObject { { "id", "7" }, { "name", "Айгүл Н." } });
        root->session()->setCashier({ { "id", "7" }, { "name", "Айгүл" } });
        QCOMPARE(root->session()->cashierName(), QString("Айгүл Н."));
        m_backend->answers.insert("cashier", ApiError { "Not found", 404 });
        // Getting the focus back triggers a re-check too, without waiting for the minute to pass.
        root->windowFocused();
        QCOMPARE(root->screen(), QString("sale")); // a 404 without "cashier not found" keeps the session
    }

    void pinKeyIsSha256OfTokenIdAndPin()
    {
        // Pins the exact key for fixed input. Cached PINs are looked up by this key, so a change
        // to the formula would make the stored entries unfindable and stop offline logins until
        // each cashier has logged in online again.
        QCOMPARE(SessionController::pinKey("tok", "7", "1234"),
            QString("4fa052fc4a804d43fe39250e86c0807d5f0557da7426f24456a66a4c7b89cc5a"));
    }

    // The cache answers only when the server cannot be reached (status 0). A 403 refuses the login
    // but keeps the entry, since the PIN itself was not called wrong; a 401 removes it, or the old
    // PIN would go on working offline.
    void loginPaths_data()
    {
        QTest::addColumn<int>("status"); // -1: the server accepts
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("cachedAfter");
        QTest::newRow("online") << -1 << false << "" << true << true;
        QTest::newRow("offline, PIN known here") << 0 << true << "" << true << true;
        QTest::newRow("offline, PIN unknown")
            << 0 << false << "Нет связи с сервером, а этот PIN здесь ещё не входил" << false << false;
        QTest::newRow("no till access")
            << 403 << true << "У сотрудника нет доступа к кассе. Включите «Страница POS» в админке → Сотрудники"
            << false << true;
        QTest::newRow("wrong PIN drops the cached entry") << 401 << true << "Неверный PIN" << false << false;
        QTest::newRow("other failure shows its message") << 500 << false << "boom" << false << false;
    }
    void loginPaths()
    {
        QFETCH(int, status);
        QFETCH(bool, cached);
        QFETCH(QString, message);
        QFETCH(bool, loggedIn);
        QFETCH(bool, cachedAfter);
        // The key includes the device token, so it has to be built with the token of the seeded
        // link for the cached rows to match.
        const QString key = SessionController::pinKey("tok", "7", "1234");
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} }, { "settings", QJsonObject { { "lang", "ru" } } },
            { "cashiers", cached ? QJsonObject { { key, kAigul } } : QJsonObject {} } });
        if (status < 0)
            m_next->answers.insert("login", kAigul);
        else
            m_next->answers.insert("login", ApiError { status ? "boom" : "Нет связи с сервером", status });
        auto root = makeRoot();
        root->start();
        QSignalSpy logins(root->session(), &SessionController::cashierLoggedIn);
        QSignalSpy toasts(root.get(), &ApplicationRoot::toast);
        // onPin() gives back the message to show; an empty one means that the cashier is in.
        QCOMPARE(finish(root->session()->onPin("7", "1234")), message);
        QCOMPARE(root->screen(), loggedIn ? QString("sale") : QString("login"));
        QCOMPARE(logins.size(), loggedIn ? 1 : 0);
        QCOMPARE(root->store()->getKV("cashiers")->toObject().contains(key), cachedAfter);
        if (status == 0 && loggedIn)
            QCOMPARE(toasts.first().at(1).toString(), QString("offlineMode"));

        // A shift opens with every login, online or not, and closes with the logout.
        root->onLogout();
        QStringList kinds;
        for (const QJsonValue &event : root->store()->loadSessionEvents()) {
            QCOMPARE(event["cashierId"].toString(), QString("7"));
            // A UTC time with milliseconds such as 2026-12-14T10:00:00.000Z has 24 characters, and
            // a UUID without braces has 36: 32 digits and 4 hyphens.
            QCOMPARE(event["at"].toString().size(), 24);
            QCOMPARE(event["uuid"].toString().size(), 36);
            kinds << event["kind"].toString();
        }
        // The logout above runs in the failed rows as well and must not write a "close" for a
        // shift that never opened.
        QCOMPARE(kinds, loggedIn ? QStringList({ "open", "close" }) : QStringList());
    }

    void administratorCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expectedId"); // empty: refused with message
        QTest::addColumn<QString>("message");
        QTest::newRow("owner online") << -1 << kBoss << "1"
                                      << "";
        QTest::newRow("cashier without the drawer right") << -1 << kAigul << ""
                                                          << "Нет права на кассовый ящик";
        QTest::newRow("offline, cached owner") << 0 << QJsonObject() << "1"
                                               << "";
        QTest::newRow("wrong PIN") << 401 << QJsonObject() << ""
                                   << "Неверный PIN";
    }
    void administratorCheck()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expectedId);
        QFETCH(QString, message);
        // verifyAdmin() gets only a PIN, while the cached keys also contain the cashier's id, so
        // the key cannot be computed from the PIN alone. Two people are cached, and the offline
        // row must come out as the owner.
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} }, { "settings", QJsonObject { { "lang", "ru" } } },
            { "cashiers",
                QJsonObject { { SessionController::pinKey("tok", "1", "9999"), kBoss },
                    { SessionController::pinKey("tok", "7", "1234"), kAigul } } } });
        if (status < 0)
            m_next->answers.insert("login", answer);
        else
            m_next->answers.insert("login", ApiError { "x", status });
        auto root = makeRoot();
        root->start();
        // Only the row for the cashier without the right uses 1234. The "wrong PIN" row uses 9999,
        // which is in the cache for the owner, so it also shows that a 401 from the server
        // outweighs a cached match.
        const auto result
            = finish(root->session()->verifyAdmin(expectedId.isEmpty() && status == -1 ? "1234" : "9999"));
        if (expectedId.isEmpty()) {
            // The result holds either a refusal text or the administrator's record. std::get
            // throws if it holds the other one, so a wrong outcome cannot pass unnoticed.
            QCOMPARE(std::get<QString>(result), message);
        } else {
            QCOMPARE(std::get<QJsonObject>(result).value("id").toString(), expectedId);
        }
    }

    void pinCacheChangesMadeDuringALoginSurvive()
    {
        const QString key7 = SessionController::pinKey("tok", "7", "1234");
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} },
            { "cashiers", QJsonObject { { "hash8", QJsonObject { { "id", "8" } } } } } });
        // Declared before the root and so destroyed after it, which keeps the backend's pointer to
        // the gate valid for the root's whole life.
        Gate gate;
        m_next->loginGate = &gate;
        m_next->answers.insert("login", kAigul);
        auto root = makeRoot();
        root->start();
        std::optional<QString> message;
        // The coroutine is still suspended when this statement ends and the lambda is gone, so it
        // must not capture anything. The root and the result are passed as references to locals
        // that outlive it.
        [](ApplicationRoot &r, std::optional<QString> &out) -> QCoro::Task<void> {
            out = co_await r.session()->onPin("7", "1234");
        }(*root, message);
        // While the server thinks, cashier 8 loses access (a re-check elsewhere drops its entries).
        root->store()->setKV("cashiers", QJsonObject {});
        Q_EMIT gate.released();
        QTRY_VERIFY(message.has_value());
        QCOMPARE(*message, QString());
        // Only the new entry may remain. A login that read the cache before the request and wrote
        // that copy back afterwards would bring "hash8" to life again.
        QCOMPARE(root->store()->getKV("cashiers")->toObject().keys(), QStringList { key7 });
    }

    void cashierDroppedByTheRecheckKeepsTheOpenCart()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        root->start();
        // The re-check at login has to succeed first; the refusal set further down then arrives
        // with the one-minute re-check, when the cart is already open.
        m_backend->answers.insert("cashier", kAigul);
        root->session()->setCashier(kAigul);
        root->sale()->cart().setLines({ CartLine { "k1", "i1", "Сүт", "шт", 500, 2, false } });
        QSignalSpy toasts(root.get(), &ApplicationRoot::toast);
        m_backend->answers.insert("cashier", ApiError { "Forbidden", 403 });
        m_clock.advance(60'000);
        QCOMPARE(root->screen(), QString("login"));
        QCOMPARE(root->closing()->countHeld(), 1);
        // A different toast from the plain "cashierChanged", as here a cart was put on hold and
        // the user should know about it.
        QCOMPARE(toasts.last().at(1).toString(), QString("cashierChangedHeld"));
    }
};

QTEST_MAIN(TestSessionController)
#include "tst_sessioncontroller.moc"
