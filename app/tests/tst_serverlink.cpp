// The link to the server: linking and unlinking, the bootstrap, sync passes, the reference refresh and the schedules
// that run them.

#include "app/catalogloader.h"
#include "app/tests/rootfixture.h"

#include <QFile>

using namespace kassa;
using namespace kassa::test;

namespace {

// Reads the cache file on disk, not the catalog in memory. A file that cannot be opened and text
// that does not parse both come back as an empty object, so a check on a field such as "at" also
// fails when nothing was written.
QJsonObject storedCatalog(ApplicationRoot &root)
{
    QFile file(catalogCachePath(root.store()->path()));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

// Each test seeds the local store, builds a root with makeRoot() and calls start(), then looks at
// the screen, the store and the number of backend calls. Answers needed during start() go into
// m_next before makeRoot(); once the root exists they go into m_backend. Time moves only through
// m_clock.advance(), so the schedules can be checked by exact counts without waiting.
class TestServerLink : public QObject, public RootFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each data row, so no row
    // sees the store, clock or secrets left by the one before.
    void init() { reset(); }

    void firstDemoStartCreatesTheLinkAndOpeningCountOnce()
    {
        QVERIFY(m_mode->setDemo(true));
        // Two starts on the same folder: the first creates the demo data, the second must find it
        // and add nothing. The root is destroyed at the end of each turn, so the second start can
        // rely only on what reached the disk.
        for (int run = 0; run < 2; ++run) {
            auto root = makeRoot(false);
            root->start();
            QCOMPARE(root->screen(), QString("noServer")); // no demo backend in this build of the root
            QVERIFY(root->demo());
            QCOMPARE(root->link().publicBase(), demoPublicBase());
        }
        LocalStore store(m_dir->path(), "devav-demo.db", m_clock, m_secrets);
        const QJsonArray moves = store.loadCashMoves();
        // One move after two starts is the proof of "once"; an opening count written on every
        // start would give 2 here.
        QCOMPARE(moves.size(), 1);
        const QJsonObject move = moves.first().toObject();
        QCOMPARE(move.value("kind").toString(), QString("set"));
        QCOMPARE(move.value("amount").toDouble(), 50000.0);
        QCOMPARE(move.value("status").toString(), QString("synced"));
        QCOMPARE(move.value("userName").toString(), QString("Демо администратор"));
        QCOMPARE(store.getKV("device")->toObject().value("serverUrl").toString(), QString("demo://kelbora"));
        QVERIFY(!QFile::exists(m_dir->filePath("devav.db"))); // the real database stays untouched
    }

    void storedBootstrapAndNoNetworkGivesOfflineLogin()
    {
        // The stored bootstrap is what allows the login screen offline: with the link alone, the
        // same failing network leads to "noServer". The cashier list comes from the store too, as
        // no request can succeed.
        seed({ { "device", link() }, { "bootstrap", QJsonObject { { "shop", QJsonObject {} } } },
            { "cashierList", QJsonArray { QJsonObject { { "id", "7" }, { "name", "Айгүл" } } } } });
        m_next->failAll(kUnreachable);
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->screen(), QString("login"));
        QCOMPARE(root->sync()->online(), false);
        QCOMPARE(root->session()->cashierList().size(), 1);
        QCOMPARE(root->link().publicBase(), QString("https://shop.example"));
    }

    // A till without a bootstrap asks for it on the 15-second sync beat until it gets one. The
    // call count goes 1 at the start, 2 at 15 s, 3 at 30 s when the answer is there, and then
    // stays at 3.
    void noConnectionCardRecoversOnTheSyncBeat()
    {
        seed({ { "device", link() } });
        m_next->failAll(kUnreachable);
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->screen(), QString("noServer"));
        m_clock.advance(15'000);
        QCOMPARE(m_backend->calls.value("bootstrap"), 2); // asked again, not only by the retry button
        QCOMPARE(root->screen(), QString("noServer"));
        m_backend->answers.insert("bootstrap", QJsonObject { { "shop", QJsonObject {} } });
        m_clock.advance(15'000);
        QCOMPARE(root->screen(), QString("login"));
        // Ten minutes hold 40 more beats of 15 seconds, so a bootstrap request still tied to the
        // beat would show up clearly in the count.
        m_clock.advance(10 * 60'000);
        QCOMPARE(m_backend->calls.value("bootstrap"), 3); // a till with its bootstrap stops asking
    }

    void bootstrapAnswerIsCachedAndRoutesToLogin()
    {
        seed({ { "device", link() } });
        m_next->answers.insert("bootstrap", QJsonObject { { "shop", QJsonObject { { "name", "Береке" } } } });
        m_next->answers.insert("cashiers", QJsonArray { QJsonObject { { "id", 1 }, { "name", "Ерлан" } } });
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->screen(), QString("login"));
        QVERIFY(root->sync()->online());
        // A second store opened on the same database file shows what was really written, rather
        // than what the running root keeps in memory.
        LocalStore store(m_dir->path(), "devav.db", m_clock, m_secrets);
        QCOMPARE(
            store.getKV("bootstrap")->toObject().value("shop").toObject().value("name").toString(), QString("Береке"));
        QCOMPARE(store.getKV("cashierList")->toArray().size(), 1);
    }

    // Status 0 stands for no answer at all and is the one row that turns the indicator off; any
    // HTTP status, even 500, proves that the server was reached. A 401 alone does not mean
    // revocation: the message has to speak of the device token, in whatever case, as "Invalid
    // DEVICE token" does and "Unauthorized" does not.
    void apiErrorsKeepTheIndicatorAndCatchRevocation_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("revoked");
        QTest::newRow("unreachable") << 0 << "Нет связи с сервером" << false << false;
        QTest::newRow("server answered") << 500 << "boom" << true << false;
        QTest::newRow("device revoked") << 401 << "Invalid DEVICE token" << true << true;
        QTest::newRow("other 401") << 401 << "Unauthorized" << true << false;
    }
    void apiErrorsKeepTheIndicatorAndCatchRevocation()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, online);
        QFETCH(bool, revoked);
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        root->start();
        // A cashier is set so that the screen is "sale" before the error arrives. Without that,
        // the rows that must leave the screen alone could not be told from those that move it.
        root->session()->setCashier({ { "id", "7" }, { "name", "Айгүл" } });
        QCOMPARE(root->screen(), QString("sale"));
        root->link().noteApiError({ message, status });
        QCOMPARE(root->sync()->online(), online);
        QCOMPARE(root->sync()->revoked(), revoked);
        QCOMPARE(root->screen(), revoked ? QString("setup") : QString("sale"));
        if (revoked) {
            // Linking again must clear the revoked flag, even when the link is the same one as
            // before.
            root->onDone(DeviceLink::fromJson(link()));
            QVERIFY(!root->sync()->revoked());
        }
    }

    // Runs the three schedules on one clock: a sync pass every 15 seconds with or without a
    // cashier, and, only while a cashier is logged in, the reference refresh every 5 minutes and
    // the cashier re-check every minute.
    void periodicWorkFollowsItsConditions()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        int passes = 0;
        // The gate holds a pass open in the middle. The lambda owns a share of it, so the gate
        // cannot disappear before the function that waits on it.
        auto gate = std::make_shared<Gate>();
        bool holdPass = false;
        root->sync()->setPass([&passes, gate, &holdPass](Backend &, LocalStore &) -> QCoro::Task<SyncReport> {
            // Counted before the wait, so a pass that is still held is already included in the
            // number.
            ++passes;
            if (holdPass)
                co_await qCoro(gate.get(), &Gate::released);
            co_return SyncReport {};
        });
        root->start();
        QCOMPARE(passes, 1); // immediate run
        m_clock.advance(45'000);
        // One immediate pass and three beats in 45 seconds (at 15, 30 and 45 s) make 4.
        QCOMPARE(passes, 4);
        QCOMPARE(m_backend->calls.value("catalog"), 0); // no cashier: no reference refresh

        root->session()->setCashier({ { "id", "7" } });
        // The login itself triggers one refresh and one re-check at once, before the clock moves.
        QCOMPARE(m_backend->calls.value("catalog"), 1);
        QCOMPARE(m_backend->calls.value("cashier"), 1);
        m_clock.advance(300'000);
        QCOMPARE(m_backend->calls.value("catalog"), 2);
        // One re-check at login plus five in 300 seconds, one per minute, gives 6; the catalog in
        // the same time went from 1 to 2.
        QCOMPARE(m_backend->calls.value("cashier"), 6);

        holdPass = true;
        // This beat starts the pass that stays at the gate. The two beats in the next 30 seconds
        // and the logout all meet a running pass, so the count must not move.
        m_clock.advance(15'000);
        const int during = passes;
        m_clock.advance(30'000); // triggers while a pass runs are dropped
        root->onLogout();
        QCOMPARE(passes, during);
        // Cleared before the gate opens, so that the next pass runs to its end instead of waiting
        // at the gate again.
        holdPass = false;
        Q_EMIT gate->released();
        QCoreApplication::processEvents();
        root->link().sync();
        // Exactly one more pass: the triggers dropped meanwhile are not made up for later. If they
        // were queued, the count would already have risen when the held pass ended.
        QCOMPARE(passes, during + 1);

        const int catalogCalls = m_backend->calls.value("catalog");
        // Two full refresh periods of 300 seconds, so a timer that survived the logout would have
        // fired.
        m_clock.advance(600'000); // logged out: the refresh stopped
        QCOMPARE(m_backend->calls.value("catalog"), catalogCalls);
    }

    // The refresh takes the catalog and the clients together and replaces the old data only when
    // both are good. refreshCatalog() gives back an error or nothing, so a negated call in the
    // checks below means success.
    void refreshStoresTheCatalogWithItsTime()
    {
        // As an older version left it: the catalog inside the store.
        const QJsonArray old { QJsonObject { { "_id", "o1" } }, QJsonObject { { "_id", "o2" } } };
        seed(
            { { "device", link() }, { "bootstrap", QJsonObject {} }, { "catalog", QJsonObject { { "items", old } } } });
        m_next->answers.insert("catalog", QJsonObject { { "items", QJsonArray { QJsonObject { { "id", 1 } } } } });
        m_next->answers.insert("clients", QJsonArray { QJsonObject { { "id", 2 } } });
        auto root = makeRoot();
        root->start();
        QVERIFY(!refreshCatalog(*root));
        QCOMPARE(root->reference().itemCount(), 1);
        QCOMPARE(root->reference().index().items().size(), uint32_t(1)); // indexed when the refresh ends
        // The clock stands still between advance() calls, so the refresh time can be compared
        // exactly.
        QCOMPARE(root->reference().catalogUpdatedAt(), m_clock.nowIso());
        const QJsonObject stored = storedCatalog(*root);
        QCOMPARE(stored.value("at").toString(), m_clock.nowIso());
        QCOMPARE(stored.value("items").toArray().size(), 1);

        // An empty object is a catalog of nothing; its record still carries the time.
        m_clock.advance(1000);
        // The answer is given as raw text with spaces around it, so it goes through parsing like a
        // real body. An empty object is valid and clears the items, unlike the broken texts
        // further down.
        m_backend->answers.insert("catalog", QString(" {} "));
        QVERIFY(!refreshCatalog(*root));
        QCOMPARE(root->reference().itemCount(), 0);
        QCOMPARE(storedCatalog(*root), QJsonObject({ { "at", m_clock.nowIso() } }));
        // Puts one item back, because the failure checks below need a catalog whose survival can
        // be seen.
        m_backend->answers.insert("catalog", QJsonObject { { "items", QJsonArray { QJsonObject { { "id", 1 } } } } });
        QVERIFY(!refreshCatalog(*root));

        // The old catalog stays when the clients fail, and when the catalog's text is no object.
        m_backend->answers.insert("clients", ApiError { "Нет связи с сервером", 0 });
        auto failure = refreshCatalog(*root);
        QVERIFY(failure && failure->unreachable());
        QCOMPARE(root->reference().itemCount(), 1);
        QVERIFY(!root->sync()->online());
        m_backend->answers.insert("clients", QJsonArray());
        // The first text is cut off in the middle, the second is valid JSON but an array. Both
        // must be reported as status 200 with bodyLost, which keeps a useless body apart from a
        // server that cannot be reached, and neither may touch the catalog in memory or in the
        // file.
        for (const QString &broken : { QString("{\"items\": [{\"_id\": "), QString("[]") }) {
            m_backend->answers.insert("catalog", broken);
            failure = refreshCatalog(*root);
            QVERIFY2(failure && failure->status == 200 && failure->bodyLost, qPrintable(broken));
            QCOMPARE(root->reference().itemCount(), 1);
            QCOMPARE(storedCatalog(*root).value("items").toArray().size(), 1);
        }

        // The next start reads the catalog cached beside the store, not the one the store still holds.
        root.reset();
        root = makeRoot();
        root->start();
        // The counts tell the two sources apart: the store still holds the two seeded items, the
        // cache file holds one. The check has to wait because the cached catalog is loaded on a
        // worker after start().
        QTRY_COMPARE(root->reference().itemCount(), 1);
        QCOMPARE(root->reference().index().items().id(0), QString());
    }

    void damagedCacheEntryReadsAsAbsent()
    {
        // The language is seeded as "ru" so that "kk" at the end can only mean that the damaged
        // entry was passed over and the default used.
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} },
            { "settings", QJsonObject { { "lang", "ru" } } } });
        {
            // A named connection of its own writes the broken text past the store. The handle
            // lives in an inner block because Qt wants every copy gone before removeDatabase();
            // otherwise it warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
            db.setDatabaseName(m_dir->filePath("devav.db"));
            QVERIFY(db.open());
            QSqlQuery(db).exec("UPDATE kv SET value='{' WHERE key='settings'");
        }
        QSqlDatabase::removeDatabase("damage");
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->language()->lang(), QString("kk"));
        // The damage stays within its own entry: the link and the bootstrap beside it still lead
        // to the login screen.
        QCOMPARE(root->screen(), QString("login"));
    }

    // The cached catalog is read, parsed and indexed on a worker: the login screen is up before it
    // arrives, a damaged one reads as absent, and a catalog the server gave meanwhile is not replaced.
    void cachedCatalogArrivesFromAWorker_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("refreshFirst");
        QTest::newRow("cached") << false << false;
        QTest::newRow("damaged reads as absent") << true << false;
        QTest::newRow("a refresh meanwhile wins") << false << true;
    }

    void cachedCatalogArrivesFromAWorker()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, refreshFirst);
        // Three entries, one of them the plain number 7. The raw count keeps all three, while the
        // index takes only the two objects. The barcode has spaces around it and must still be
        // found as 4870001.
        const QJsonArray items {
            QJsonObject { { "_id", "a" }, { "name", "Қант" }, { "barcodes", QJsonArray { " 4870001 " } },
                { "sellPrice", QJsonArray { QJsonObject { { "tierCode", "opt" }, { "value", 450 } } } } },
            7, QJsonObject { { "_id", "b" }, { "name", "Шай" }, { "weightPlu", 12 } }
        };
        const QJsonArray tiers { QJsonObject { { "code", "opt" }, { "name", "Опт" }, { "isDefault", true } } };
        const QJsonArray sections { QJsonObject { { "_id", "s1" }, { "itemIds", QJsonArray { "b" } } } };
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} },
            { "catalog",
                QJsonObject { { "items", items }, { "priceTiers", tiers }, { "quickSections", sections },
                    { "at", "2026-03-01T10:00:00Z" } } } });
        if (damaged) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
                db.setDatabaseName(m_dir->filePath("devav.db"));
                QVERIFY(db.open());
                QSqlQuery(db).exec("UPDATE kv SET value='{\"items\": [' WHERE key='catalog'");
            }
            QSqlDatabase::removeDatabase("damage");
        }
        // This answer matters only in the row that refreshes: nobody is logged in, so no refresh
        // runs by itself and the other rows see just the stored catalog.
        m_next->answers.insert("catalog", QJsonObject { { "items", QJsonArray { QJsonObject { { "_id", "s" } } } } });
        auto root = makeRoot();
        // Set up before start(), since the worker may finish early and its signal would otherwise
        // be missed.
        QSignalSpy ready(root.get(), &ApplicationRoot::indexReady);
        root->start();
        QCOMPARE(root->screen(), QString("login"));
        // (The worker usually has not answered yet; on a busy machine it may have, and start() then
        // finds its result ready. Either order must end as checked below.)
        if (refreshFirst)
            QVERIFY(!refreshCatalog(*root));
        // Two steps are needed: first the worker has to finish, then the event loop has to deliver
        // its result to this thread. With only the first, the checks below could run before the
        // catalog arrived.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        if (refreshFirst) {
            QVERIFY(QTest::qWaitFor([&] { return root->reference().index().items().size() == 1; }, 5000));
            // Waits once more after the refreshed index is in place, so that a late result of the
            // cached load would have had its chance to overwrite it.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            QCOMPARE(root->reference().itemCount(), 1);
            QCOMPARE(root->reference().index().items().id(0), QString("s"));
            QCOMPARE(root->reference().catalogUpdatedAt(), m_clock.nowIso());
            // The server's answer has no price tiers, the stored catalog has one. An empty list
            // shows that the two catalogs were not mixed.
            QVERIFY(root->reference().priceTiers().isEmpty());
        } else if (damaged) {
            // A damaged catalog gives no signal at all, not a signal with an empty index.
            QCOMPARE(ready.size(), 0);
            QCOMPARE(root->reference().itemCount(), 0);
            QVERIFY(root->reference().index().items().empty());
        } else {
            QCOMPARE(ready.size(), 1);
            QCOMPARE(root->reference().itemCount(), 3); // as delivered, the entry that is no item included
            QCOMPARE(root->reference().index().items().size(), uint32_t(2));
            QCOMPARE(root->reference().priceTiers(), tiers);
            QCOMPARE(root->reference().quickSections(), sections);
            QCOMPARE(root->reference().catalogUpdatedAt(), QString("2026-03-01T10:00:00Z"));
            const ItemList found = findByBarcode(root->reference().index(), u"4870001");
            QCOMPARE(found.size(), size_t(1));
            QCOMPARE(found.front().name, QString("Қант"));
            // The item has a single price, 450 for the tier "opt", which is also the default tier
            // here, so the lookup must give 450.
            QCOMPARE(priceFor(found.front(), "opt", "opt"), 450.0);
        }
    }

    void linking_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status"); // -1: linked; -2: nothing may be sent
        QTest::addColumn<QString>("message");
        // Login and till name are trimmed, the password is not: " owner " becomes "owner", but
        // three spaces remain three spaces, since they may be a real password.
        QTest::newRow("linked, spaces trimmed, spaces as a password") << " owner "
                                                                      << "   " << -1 << "";
        // After trimming, the login is empty, so the attempt ends with a message before the
        // linking function is called.
        QTest::newRow("login of spaces") << "   "
                                         << "pw" << -2 << "Введите логин, пароль и название кассы";
        QTest::newRow("wrong login") << "owner"
                                     << "pw" << 401 << "Неверный логин или пароль";
        QTest::newRow("no right to link") << "owner"
                                          << "pw" << 403
                                          << "Привязать кассу может владелец или сотрудник с правом управления "
                                             "точками продаж";
        QTest::newRow("no connection") << "owner"
                                       << "pw" << 0 << "Нет связи с сервером";
    }
    void linking()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The cached PIN entry belongs to an earlier link. It is here so that the successful row
        // can show that linking clears it.
        seed({ { "settings", QJsonObject { { "lang", "ru" } } }, { "cashiers", QJsonObject { { "old", kAigul } } } });
        auto root = makeRoot();
        root->start();
        QStringList calls;
        // Takes the place of the request to the server and writes down its arguments, joined with
        // "|" so that stray spaces are visible in the comparison.
        root->linking()->setLinking([&calls, status](QString l, QString p, QString name) -> QCoro::Task<DeviceLink> {
            calls << l + "|" + p + "|" + name;
            // Rows with a status of 0 or more fail here. For 401 and 403 the error text is just
            // "x", so the message shown to the user must have been chosen by the status; for 0 the
            // error's own text is what appears.
            if (status >= 0)
                throw ApiError { status ? "x" : "Нет связи с сервером", status };
            co_return DeviceLink { "https://kassa.example/api", "new-token" };
        });
        // The lambda is a temporary whose captures the coroutine uses after each suspension. It
        // lives until the end of this statement, so finish() has to be called within it; keeping
        // the task for later would leave the references dangling.
        finish([&]() -> QCoro::Task<bool> {
            co_await root->linking()->link(login, password, " Касса 2 ");
            co_return true;
        }());
        QCOMPARE(root->linking()->error(), message);
        // Must hold in every row: a busy flag left behind by an error would block the next
        // attempt.
        QVERIFY(!root->linking()->busy());
        QCOMPARE(calls.size(), status == -2 ? 0 : 1);
        if (status == -1) {
            QCOMPARE(calls.first(), QString("owner|   |Касса 2"));
            QCOMPARE(root->link().device()->deviceToken, QString("new-token"));
            QVERIFY(!root->store()->getKV("cashiers")); // the old link's PIN cache is gone
            QCOMPARE(root->screen(), QString("login"));
        } else {
            QCOMPARE(root->screen(), QString("setup"));
        }
    }

    // A device record that is not a link (damaged, or written by something else) shows the setup
    // screen instead of sending requests to an empty address.
    void deviceLinkOfTheWrongShapeMeansSetup_data()
    {
        // The column is a QJsonValue rather than an object because the last row stores a bare text
        // in place of the record.
        QTest::addColumn<QJsonValue>("device");
        QTest::newRow("serverUrl a number") << QJsonValue(QJsonObject { { "serverUrl", 5 }, { "deviceToken", "tok" } });
        QTest::newRow("serverUrl empty") << QJsonValue(QJsonObject { { "serverUrl", "" }, { "deviceToken", "tok" } });
        QTest::newRow("serverUrl no address")
            << QJsonValue(QJsonObject { { "serverUrl", "shop" }, { "deviceToken", "tok" } });
        QTest::newRow("serverUrl missing") << QJsonValue(QJsonObject { { "deviceToken", "tok" } });
        QTest::newRow("deviceToken a number")
            << QJsonValue(QJsonObject { { "serverUrl", "https://shop.example/api" }, { "deviceToken", 42 } });
        QTest::newRow("a text") << QJsonValue("https://shop.example/api");
    }
    void deviceLinkOfTheWrongShapeMeansSetup()
    {
        QFETCH(QJsonValue, device);
        seed({ { "device", device }, { "bootstrap", QJsonObject {} } });
        // Has to be registered before start() prints the warning. It is also a check: Qt Test
        // fails the function if the announced message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device link has the wrong shape"));
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->screen(), QString("setup"));
        // Without an api object there is nothing to send a request with. The seeded bootstrap
        // would otherwise have been enough for the login screen, so the setup screen comes from
        // the bad link alone.
        QVERIFY(root->link().api() == nullptr);
    }

    // Refused records are counted with the newest message at start, and the owner's resend queues
    // them again and starts a pass.
    void refusedRecordsAreShownAndCanBeResent()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        {
            // The store is closed at the end of this block, before the root opens the same
            // database. The receipt is from 10:00 and the event from 09:00, so "Unknown cashier"
            // is the newest message even though the event was added last.
            LocalStore store(m_dir->path(), "devav.db", m_clock, m_secrets);
            store.putReceipt({ { "uuid", "r1" }, { "receiptNo", 1 }, { "createdAt", "2026-12-14T10:00:00.000Z" },
                { "status", "error" }, { "error", "Unknown cashier" } });
            store.addSessionEvent({ { "uuid", "e1" }, { "kind", "open" }, { "at", "2026-12-14T09:00:00.000Z" },
                { "status", "error" }, { "error", "Old event" } });
        }
        auto root = makeRoot();
        int passes = 0;
        root->sync()->setPass([&passes](Backend &, LocalStore &store) -> QCoro::Task<SyncReport> {
            ++passes;
            co_return SyncReport { {}, store.countUnsyncedReceipts(), false };
        });
        root->start();
        QCOMPARE(root->sync()->errorCount(), 2);
        QCOMPARE(root->sync()->errorMessage(), QString("Unknown cashier"));
        const int passesBefore = passes;
        // Both the receipt and the session event go back into the queue, hence 2, but a single
        // pass is started for them together.
        QCOMPARE(root->resendErrors(), 2);
        QCOMPARE(root->sync()->errorCount(), 0);
        QCOMPARE(passes, passesBefore + 1);
        // Only one here, because this list covers receipts; the event is queued separately.
        QCOMPARE(root->store()->listPendingReceipts().size(), 1);
    }

    void unlinkForgetsTheLinkButKeepsTheRest()
    {
        // The receipt number is seeded to show that unlinking is not a wipe: numbering must go on
        // from 12 after the till is linked again.
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} }, { "receiptNo", 12 } });
        auto root = makeRoot();
        root->start();
        root->onUnlink();
        QCOMPARE(root->screen(), QString("setup"));
        QVERIFY(!root->store()->getKV("device"));
        QVERIFY(!root->store()->getKV("bootstrap"));
        QCOMPARE(root->store()->getKV("receiptNo")->toInt(), 12);
        // The token is kept in the credential store, so removing the "device" entry alone would
        // leave it behind.
        QVERIFY(m_secrets.entries.isEmpty());
    }

    void publicBaseDropsTheApiFolderAsTheAddressRuleDoes_data()
    {
        QTest::addColumn<QString>("serverUrl");
        QTest::addColumn<QString>("publicBase");
        QTest::newRow("plain") << "https://shop.example/api"
                               << "https://shop.example";
        QTest::newRow("capitals") << "HTTPS://Shop.example/API"
                                  << "HTTPS://Shop.example";
        QTest::newRow("trailing slash") << "https://shop.example/Api/"
                                        << "https://shop.example";
    }
    void publicBaseDropsTheApiFolderAsTheAddressRuleDoes()
    {
        QFETCH(QString, serverUrl);
        QFETCH(QString, publicBase);
        seed({ { "device", QJsonObject { { "serverUrl", serverUrl }, { "deviceToken", "tok" } } } });
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->link().publicBase(), publicBase);
    }

    void syncGoesOnAfterAPassFailsInAnyWay()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        int passes = 0;
        // The first pass throws something other than an ApiError. If that left the controller
        // busy, each later beat would be dropped as during a running pass, and syncing would stop
        // until a restart.
        root->sync()->setPass([&passes](Backend &, LocalStore &) -> QCoro::Task<SyncReport> {
            if (++passes == 1)
                throw std::runtime_error("unexpected answer");
            co_return SyncReport {};
        });
        root->start();
        QCOMPARE(passes, 1);
        QVERIFY(!root->sync()->busy());
        m_clock.advance(15'000);
        QCOMPARE(passes, 2);
    }

    void linkThatCannotBeStoredLeavesTheTillOnTheSetupScreen()
    {
        seed({ { "settings", QJsonObject { { "lang", "ru" } } } });
        auto root = makeRoot();
        root->start();
        root->linking()->setLinking([](QString, QString, QString) -> QCoro::Task<DeviceLink> {
            co_return DeviceLink { "https://kassa.example/api", "new-token" };
        });
        // Locked only after the start, so the failure falls on saving the new token and on nothing
        // before it.
        m_secrets.locked = true; // the credential store refuses the token
        finish([&]() -> QCoro::Task<bool> {
            co_await root->linking()->link("owner", "pw", "Касса 2");
            co_return true;
        }());
        QVERIFY(root->linking()->error().startsWith("Не удалось сохранить ключ доступа"));
        QCOMPARE(root->screen(), QString("setup"));
        // Neither memory nor the store may keep half a link. A device entry without its token
        // would look linked at the next start but could not talk to the server.
        QVERIFY(!root->link().device());
        QVERIFY(!root->store()->getKV("device"));
    }

    void legacyPlainTokenMovesToTheCredentialStore_data()
    {
        QTest::addColumn<bool>("storeWorks");
        QTest::newRow("credential store takes it") << true;
        QTest::newRow("credential store refuses: nothing wiped") << false;
    }
    void legacyPlainTokenMovesToTheCredentialStore()
    {
        QFETCH(bool, storeWorks);
        // Seeded without a device and before the raw INSERT below, which needs the kv table to
        // exist already.
        seed({ { "bootstrap", QJsonObject {} } });
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "legacy");
            db.setDatabaseName(m_dir->filePath("devav.db"));
            QVERIFY(db.open());
            // The text an older version wrote: the token in the clear, no credential marker.
            const QString legacy = "{\"serverUrl\":\"https://shop.example/api\",\"deviceToken\":\"old-tok\"}";
            QSqlQuery insert(db);
            insert.prepare("INSERT INTO kv(key,value) VALUES('device',?)");
            insert.addBindValue(legacy);
            QVERIFY(insert.exec());
        }
        QSqlDatabase::removeDatabase("legacy");
        m_secrets.locked = !storeWorks;
        auto root = makeRoot();
        root->start();
        // The link has to work in both rows. When the credential store refuses, the token is still
        // used from where it is, so the till does not lose its link.
        QVERIFY(root->link().device());
        QCOMPARE(root->link().device()->deviceToken, QString("old-tok"));
        QCOMPARE(root->screen(), QString("login"));
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "legacy");
        db.setDatabaseName(m_dir->filePath("devav.db"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("SELECT value FROM kv WHERE key='device'") && query.next());
        // Together with the last check this says that the token is in exactly one place: in the
        // credential store if it was taken there, otherwise still in the database.
        QCOMPARE(query.value(0).toString().contains("old-tok"), !storeWorks);
        query.finish();
        db.close();
        // This handle belongs to the whole function, not to an inner block, so it is emptied by
        // hand before removeDatabase().
        db = {};
        QSqlDatabase::removeDatabase("legacy");
        QCOMPARE(m_secrets.entries.values().contains("old-tok"), storeWorks);
    }

    void relinkingAfterRevocationStartsWithALogin()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        root->start();
        root->session()->setCashier(kAigul);
        // An open cart at the moment of revocation is work that must not be lost, nor pass to
        // whoever logs in next.
        root->sale()->cart().setLines({ CartLine { "k1", "i1", "Сүт", "шт", 500, 1, false } });
        root->link().noteApiError(ApiError { "device token revoked", 401 });
        QCOMPARE(root->screen(), QString("setup"));
        // Although a cashier was logged in before the revocation, the new link leads to "login"
        // and not back to "sale".
        root->onDone(DeviceLink { "https://shop.example/api", "tok-2" });
        QCOMPARE(root->screen(), QString("login"));
        QVERIFY(!root->session()->cashier());
        QCOMPARE(root->closing()->countHeld(), 1); // the old cashier's open cart waits
    }
};

// Supplies main() with a QApplication-style object whose event loop the waiting checks need. The
// class uses Q_OBJECT inside a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestServerLink)
#include "tst_serverlink.moc"
