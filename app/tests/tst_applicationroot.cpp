#include "app/applicationroot.h"
#include "app/devicelinker.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "core/money/money.h"
#include "core/settings/config.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/finishtask.h"
#include "core/testsupport/readonlystore.h"
#include "core/time/clock.h"
#include "printing/devicecommands.h"
#include "printing/escpos.h"
#include "printing/printcommands.h"
#include "sale/receiptmaking.h"
#include "sale/refundrules.h"
#include "sale/salescreenmodel.h"

#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <qcoro/qcorosignal.h>
#include <variant>

using namespace kassa;
using kassa::test::finish;
using kassa::test::ReadOnlyStore;

namespace {

// Holds a sync pass open until the test lets it go.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

// A server whose answers the test writes down per call; every answer is immediate.
class FakeBackend final : public Backend {
public:
    using Answer = std::variant<QJsonValue, ApiError>;
    QHash<QString, Answer> answers;
    QHash<QString, int> calls;
    Gate *loginGate = nullptr; // when set, a login answers only once it is released

    QCoro::Task<QJsonObject> bootstrap() override { co_return answer("bootstrap").toObject(); }
    QCoro::Task<QJsonArray> cashiers() override { co_return answer("cashiers").toArray(); }
    QCoro::Task<QJsonObject> cashier(QString) override { co_return answer("cashier").toObject(); }
    QCoro::Task<QJsonObject> catalog() override { co_return answer("catalog").toObject(); }
    QCoro::Task<QJsonArray> clients() override { co_return answer("clients").toArray(); }
    QCoro::Task<QJsonArray> cards() override { co_return answer("cards").toArray(); }
    QCoro::Task<QJsonObject> login(QString, QString) override
    {
        if (loginGate)
            co_await qCoro(loginGate, &Gate::released);
        co_return answer("login").toObject();
    }
    QCoro::Task<QJsonObject> sale(QJsonObject) override { co_return answer("sale").toObject(); }
    QCoro::Task<void> refund(QJsonObject) override
    {
        answer("refund");
        co_return;
    }
    QCoro::Task<void> sessionEvent(QJsonObject) override
    {
        answer("sessionEvent");
        co_return;
    }
    QCoro::Task<void> cashMove(QJsonObject) override
    {
        answer("cashMove");
        co_return;
    }

    void failAll(const ApiError &error)
    {
        for (const char *call : { "bootstrap", "cashiers", "cashier", "catalog", "clients", "cards", "login", "sale",
                 "refund", "sessionEvent", "cashMove" })
            answers.insert(call, error);
    }

private:
    QJsonValue answer(const QString &call)
    {
        ++calls[call];
        const Answer a = answers.value(call, QJsonValue());
        if (const ApiError *error = std::get_if<ApiError>(&a))
            throw *error;
        return std::get<QJsonValue>(a);
    }
};

const ApiError kUnreachable { "Нет связи с сервером", 0 };

// Drives onRefreshCatalog to its end (the fake answers at once) and returns its failure, if any.
std::optional<ApiError> refreshCatalog(ApplicationRoot &root)
{
    std::optional<ApiError> failure;
    bool done = false;
    [](ApplicationRoot &r, std::optional<ApiError> &f, bool &d) -> QCoro::Task<void> {
        try {
            co_await r.link().refreshCatalog();
        } catch (const ApiError &error) {
            f = error;
        }
        d = true;
    }(root, failure, done);
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        qFatal("onRefreshCatalog did not finish");
    return failure;
}

const QJsonObject kAigul { { "id", "7" }, { "name", "Айгүл" },
    { "permissions", QJsonObject { { "posRefund", true } } } };
const QJsonObject kBoss { { "id", "1" }, { "name", "Бастық" }, { "isOwner", true } };

} // namespace

class TestApplicationRoot : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    ManualClock m_clock;
    MemorySecretStore m_secrets;
    std::unique_ptr<ModeFlag> m_mode;
    FakeBackend *m_backend = nullptr; // the latest one made
    std::unique_ptr<FakeBackend> m_next;

    std::unique_ptr<ApplicationRoot> makeRoot(bool withBackend = true)
    {
        BackendFactory factory;
        if (withBackend) {
            factory = [this](const DeviceLink &) -> std::unique_ptr<Backend> {
                auto backend = m_next ? std::move(m_next) : std::make_unique<FakeBackend>();
                m_backend = backend.get();
                return backend;
            };
        }
        return std::make_unique<ApplicationRoot>(
            ApplicationRoot::Dependencies { m_dir->path(), m_clock, m_secrets, *m_mode, factory });
    }

    // Prepares the normal-mode store as an earlier run left it.
    void seed(const QHash<QString, QJsonValue> &kv)
    {
        LocalStore store(m_dir->path(), "devav.db", m_clock, m_secrets);
        for (auto it = kv.begin(); it != kv.end(); ++it)
            store.setKV(it.key(), it.value());
    }

    static QJsonObject link() { return { { "serverUrl", "https://shop.example/api" }, { "deviceToken", "tok" } }; }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_secrets.entries.clear();
        m_secrets.locked = false;
        m_mode = std::make_unique<ModeFlag>(m_dir->filePath("ui-storage.json"));
        m_next = std::make_unique<FakeBackend>();
        m_backend = nullptr;
    }

    void firstStartShowsTheSetupScreen()
    {
        auto root = makeRoot();
        QCOMPARE(root->screen(), QString("boot"));
        root->start();
        QCOMPARE(root->screen(), QString("setup"));
        QVERIFY(root->link().api() == nullptr);
        QCOMPARE(root->language()->lang(), QString("kk"));
    }

    void firstDemoStartCreatesTheLinkAndOpeningCountOnce()
    {
        QVERIFY(m_mode->setDemo(true));
        for (int run = 0; run < 2; ++run) {
            auto root = makeRoot(false);
            root->start();
            QCOMPARE(root->screen(), QString("noServer")); // no demo backend in this build of the root
            QVERIFY(root->demo());
            QCOMPARE(root->link().publicBase(), demoPublicBase());
        }
        LocalStore store(m_dir->path(), "devav-demo.db", m_clock, m_secrets);
        const QJsonArray moves = store.loadCashMoves();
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
        LocalStore store(m_dir->path(), "devav.db", m_clock, m_secrets);
        QCOMPARE(
            store.getKV("bootstrap")->toObject().value("shop").toObject().value("name").toString(), QString("Береке"));
        QCOMPARE(store.getKV("cashierList")->toArray().size(), 1);
    }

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
        root->session()->setCashier({ { "id", "7" }, { "name", "Айгүл" } });
        QCOMPARE(root->screen(), QString("sale"));
        root->link().noteApiError({ message, status });
        QCOMPARE(root->sync()->online(), online);
        QCOMPARE(root->sync()->revoked(), revoked);
        QCOMPARE(root->screen(), revoked ? QString("setup") : QString("sale"));
        if (revoked) {
            root->onDone(DeviceLink::fromJson(link()));
            QVERIFY(!root->sync()->revoked());
        }
    }

    void cashierRefusedOnRecheckIsLoggedOut()
    {
        QJsonObject cashier { { "id", "7" }, { "name", "Айгүл" } };
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} },
            { "cashiers", QJsonObject { { "hash7", cashier }, { "hash8", QJsonObject { { "id", "8" } } } } } });
        auto root = makeRoot();
        root->start();
        QSignalSpy toasts(root.get(), &ApplicationRoot::toast);
        QSignalSpy logouts(root->session(), &SessionController::cashierLoggedOut);
        m_backend->answers.insert("cashier", ApiError { "Forbidden", 403 });
        root->session()->setCashier(cashier); // the login's immediate re-check is refused
        QCOMPARE(root->screen(), QString("login"));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(1).toString(), QString("cashierChanged"));
        QCOMPARE(logouts.size(), 0);
        QVERIFY(root->store()->loadSessionEvents().isEmpty()); // no "close" event for a refused cashier
        QCOMPARE(root->store()->getKV("cashiers")->toObject().keys(), QStringList { "hash8" });
    }

    void recheckReplacesTheCashierRecord()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        root->start();
        m_backend->answers.insert("cashier", QJsonObject { { "id", "7" }, { "name", "Айгүл Н." } });
        root->session()->setCashier({ { "id", "7" }, { "name", "Айгүл" } });
        QCOMPARE(root->session()->cashierName(), QString("Айгүл Н."));
        m_backend->answers.insert("cashier", ApiError { "Not found", 404 });
        root->windowFocused();
        QCOMPARE(root->screen(), QString("sale")); // a 404 without "cashier not found" keeps the session
    }

    void periodicWorkFollowsItsConditions()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        int passes = 0;
        auto gate = std::make_shared<Gate>();
        bool holdPass = false;
        root->sync()->setPass([&passes, gate, &holdPass](Backend &, LocalStore &) -> QCoro::Task<SyncReport> {
            ++passes;
            if (holdPass)
                co_await qCoro(gate.get(), &Gate::released);
            co_return SyncReport {};
        });
        root->start();
        QCOMPARE(passes, 1); // immediate run
        m_clock.advance(45'000);
        QCOMPARE(passes, 4);
        QCOMPARE(m_backend->calls.value("catalog"), 0); // no cashier: no reference refresh

        root->session()->setCashier({ { "id", "7" } });
        QCOMPARE(m_backend->calls.value("catalog"), 1);
        QCOMPARE(m_backend->calls.value("cashier"), 1);
        m_clock.advance(300'000);
        QCOMPARE(m_backend->calls.value("catalog"), 2);
        QCOMPARE(m_backend->calls.value("cashier"), 6);

        holdPass = true;
        m_clock.advance(15'000);
        const int during = passes;
        m_clock.advance(30'000); // triggers while a pass runs are dropped
        root->onLogout();
        QCOMPARE(passes, during);
        holdPass = false;
        Q_EMIT gate->released();
        QCoreApplication::processEvents();
        root->link().sync();
        QCOMPARE(passes, during + 1);

        const int catalogCalls = m_backend->calls.value("catalog");
        m_clock.advance(600'000); // logged out: the refresh stopped
        QCOMPARE(m_backend->calls.value("catalog"), catalogCalls);
    }

    void refreshStoresTheCatalogWithItsTime()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        m_next->answers.insert("catalog", QJsonObject { { "items", QJsonArray { QJsonObject { { "id", 1 } } } } });
        m_next->answers.insert("clients", QJsonArray { QJsonObject { { "id", 2 } } });
        auto root = makeRoot();
        root->start();
        QVERIFY(!refreshCatalog(*root));
        QCOMPARE(root->reference().itemCount(), 1);
        QCOMPARE(root->reference().catalogUpdatedAt(), m_clock.nowIso());
        const QJsonObject stored = root->store()->getKV("catalog")->toObject();
        QCOMPARE(stored.value("at").toString(), m_clock.nowIso());

        m_backend->answers.insert("clients", ApiError { "Нет связи с сервером", 0 });
        const auto failure = refreshCatalog(*root);
        QVERIFY(failure && failure->unreachable());
        QCOMPARE(root->reference().itemCount(), 1); // the old catalog stays
        QVERIFY(!root->sync()->online());
    }

    void damagedCacheEntryReadsAsAbsent()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} },
            { "settings", QJsonObject { { "lang", "ru" } } } });
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
            db.setDatabaseName(m_dir->filePath("devav.db"));
            QVERIFY(db.open());
            QSqlQuery(db).exec("UPDATE kv SET value='{' WHERE key='settings'");
        }
        QSqlDatabase::removeDatabase("damage");
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->language()->lang(), QString("kk"));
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
        m_next->answers.insert("catalog", QJsonObject { { "items", QJsonArray { QJsonObject { { "_id", "s" } } } } });
        auto root = makeRoot();
        QSignalSpy ready(root.get(), &ApplicationRoot::indexReady);
        root->start();
        QCOMPARE(root->screen(), QString("login"));
        // (The worker usually has not answered yet; on a busy machine it may have, and start() then
        // finds its result ready. Either order must end as checked below.)
        if (refreshFirst)
            QVERIFY(!refreshCatalog(*root));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        if (refreshFirst) {
            QVERIFY(QTest::qWaitFor([&] { return root->reference().index().items().size() == 1; }, 5000));
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            QCOMPARE(root->reference().itemCount(), 1);
            QCOMPARE(root->reference().index().items().front().id, QString("s"));
            QCOMPARE(root->reference().catalogUpdatedAt(), m_clock.nowIso());
            QVERIFY(root->reference().priceTiers().isEmpty());
        } else if (damaged) {
            QCOMPARE(ready.size(), 0);
            QCOMPARE(root->reference().itemCount(), 0);
            QVERIFY(root->reference().index().items().empty());
        } else {
            QCOMPARE(ready.size(), 1);
            QCOMPARE(root->reference().itemCount(), 3); // as delivered, the entry that is no item included
            QCOMPARE(root->reference().index().items().size(), size_t(2));
            QCOMPARE(root->reference().priceTiers(), tiers);
            QCOMPARE(root->reference().quickSections(), sections);
            QCOMPARE(root->reference().catalogUpdatedAt(), QString("2026-03-01T10:00:00Z"));
            const ItemList found = findByBarcode(root->reference().index(), u"4870001");
            QCOMPARE(found.size(), size_t(1));
            QCOMPARE(found.front()->name, QString("Қант"));
            QCOMPARE(priceFor(*found.front(), "opt", "opt"), 450.0);
        }
    }

    void languageChoiceIsStoredAtOnce()
    {
        {
            auto root = makeRoot();
            root->start();
            root->setLang("ru");
            QCOMPARE(root->language()->lang(), QString("ru"));
        }
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->language()->lang(), QString("ru"));
        QCOMPARE(root->language()->t("retry"), QString("Повторить"));
    }

    void closeIsRefusedWhileSalesAreHeld()
    {
        auto root = makeRoot();
        root->start();
        QVERIFY(root->allowClose());
        root->store()->putHeld({ { "id", "a" }, { "createdAt", m_clock.nowIso() } });
        root->store()->putHeld({ { "id", "b" }, { "createdAt", m_clock.nowIso() } });
        QVERIFY(!root->allowClose());
        QCOMPARE(root->closeWarning(), 2);
        QSignalSpy quit(root.get(), &ApplicationRoot::quitRequested);
        root->quitApplication();
        QCOMPARE(quit.size(), 1);
        QVERIFY(root->allowClose()); // a confirmed exit is not questioned again
    }

    void finishedSaleIsStoredCountedAndSent()
    {
        const QJsonObject card { { "_id", "card-2" }, { "code", "0400019000037" }, { "kind", "cashback" },
            { "percent", 5 }, { "balance", 1250 }, { "validDays", 365 } };
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} }, { "cards", QJsonArray { card } } });
        auto root = makeRoot();
        int passes = 0;
        root->sync()->setPass([&passes](Backend &, LocalStore &store) -> QCoro::Task<SyncReport> {
            ++passes;
            co_return SyncReport { {}, store.countUnsyncedReceipts(), false };
        });
        root->start();
        const int passesBefore = passes;

        SaleSnapshot sale;
        sale.cashier = kAigul;
        sale.lines = { CartLine { "k1", "i1", "Сүт", "шт", 500, 2, false } };
        sale.total = 1000;
        sale.card = ReceiptCard::fromCard(card);
        sale.bonusSpent = 1000;
        const Receipt receipt = makeReceipt(sale, takeNextReceiptNo(*root->store()), m_clock);
        root->records().onReceipt(receipt);

        QCOMPARE(passes, passesBefore + 1);
        QCOMPARE(root->sync()->pendingCount(), 1);
        const QList<QJsonObject> stored = root->store()->listReceipts();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first(), receipt.toJson());
        const QJsonObject updated = root->reference().cards().first().toObject();
        QCOMPARE(updated.value("balance").toDouble(), 250.0);
        QCOMPARE(updated.value("activatedAt").toString(), receipt.createdAt);
        QCOMPARE(root->store()->getKV("cards")->toArray().first().toObject(), updated);

        root->records().onReceipt(receipt); // the same receipt again replaces, never doubles
        QCOMPARE(root->store()->listReceipts().size(), 1);
        QCOMPARE(root->sync()->pendingCount(), 1);
    }

    void receiptThatCannotBeStoredChangesNothing()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} },
            { "cards", QJsonArray { QJsonObject { { "_id", "card-1" }, { "balance", 100 } } } } });
        auto root = makeRoot();
        int passes = 0;
        root->sync()->setPass([&passes](Backend &, LocalStore &) -> QCoro::Task<SyncReport> {
            ++passes;
            co_return SyncReport {};
        });
        root->start();
        const int passesBefore = passes;
        SaleSnapshot sale;
        sale.cashier = kAigul;
        sale.total = 100;
        sale.card = ReceiptCard::fromCard({ { "_id", "card-1" }, { "kind", "cashback" } });
        sale.bonusSpent = 100;
        const Receipt receipt = makeReceipt(sale, 1, m_clock);
        {
            const ReadOnlyStore readOnly;
            QVERIFY_THROWS_EXCEPTION(StoreError, root->records().onReceipt(receipt));
        }
        QCOMPARE(root->sync()->pendingCount(), 0);
        QCOMPARE(root->reference().cards().first().toObject().value("balance").toDouble(), 100.0);
        QCOMPARE(passes, passesBefore);
        QCOMPARE(root->store()->listReceipts().size(), 0);
    }

    void unusableStoreStaysOnTheBootScreenWithAMessage()
    {
        QFile junk(m_dir->filePath("devav.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(2048, 'x'));
        junk.close();
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->screen(), QString("boot"));
        QVERIFY(root->startError().contains("devav.db"));
        QCOMPARE(root->countHeld(), 0);
    }

    void modeSwitchAsksForARestart()
    {
        auto root = makeRoot();
        root->start();
        QSignalSpy restart(root.get(), &ApplicationRoot::restartRequested);
        root->onDemo();
        QVERIFY(m_mode->isDemoMode());
        root->onDemo();
        QVERIFY(!m_mode->isDemoMode());
        QCOMPARE(restart.size(), 2);
    }

    void pinKeyIsSha256OfTokenIdAndPin()
    {
        QCOMPARE(SessionController::pinKey("tok", "7", "1234"),
            QString("4fa052fc4a804d43fe39250e86c0807d5f0557da7426f24456a66a4c7b89cc5a"));
    }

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
            QCOMPARE(event["at"].toString().size(), 24);
            QCOMPARE(event["uuid"].toString().size(), 36);
            kinds << event["kind"].toString();
        }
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
        const auto result
            = finish(root->session()->verifyAdmin(expectedId.isEmpty() && status == -1 ? "1234" : "9999"));
        if (expectedId.isEmpty()) {
            QCOMPARE(std::get<QString>(result), message);
        } else {
            QCOMPARE(std::get<QJsonObject>(result).value("id").toString(), expectedId);
        }
    }

    void linking_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status"); // -1: linked; -2: nothing may be sent
        QTest::addColumn<QString>("message");
        QTest::newRow("linked, spaces trimmed, spaces as a password") << " owner "
                                                                      << "   " << -1 << "";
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
        seed({ { "settings", QJsonObject { { "lang", "ru" } } }, { "cashiers", QJsonObject { { "old", kAigul } } } });
        auto root = makeRoot();
        root->start();
        QStringList calls;
        root->linking()->setLinking([&calls, status](QString l, QString p, QString name) -> QCoro::Task<DeviceLink> {
            calls << l + "|" + p + "|" + name;
            if (status >= 0)
                throw ApiError { status ? "x" : "Нет связи с сервером", status };
            co_return DeviceLink { "https://kassa.example/api", "new-token" };
        });
        finish([&]() -> QCoro::Task<bool> {
            co_await root->linking()->link(login, password, " Касса 2 ");
            co_return true;
        }());
        QCOMPARE(root->linking()->error(), message);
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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device link has the wrong shape"));
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->screen(), QString("setup"));
        QVERIFY(root->link().api() == nullptr);
    }

    // Refused records are counted with the newest message at start, and the owner's resend queues
    // them again and starts a pass.
    void refusedRecordsAreShownAndCanBeResent()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        {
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
        QCOMPARE(root->resendErrors(), 2);
        QCOMPARE(root->sync()->errorCount(), 0);
        QCOMPARE(passes, passesBefore + 1);
        QCOMPARE(root->store()->listPendingReceipts().size(), 1);
    }

    void unlinkForgetsTheLinkButKeepsTheRest()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} }, { "receiptNo", 12 } });
        auto root = makeRoot();
        root->start();
        root->onUnlink();
        QCOMPARE(root->screen(), QString("setup"));
        QVERIFY(!root->store()->getKV("device"));
        QVERIFY(!root->store()->getKV("bootstrap"));
        QCOMPARE(root->store()->getKV("receiptNo")->toInt(), 12);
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

    void settingsThatCannotBeStoredAreNotTaken()
    {
        seed({ { "settings", QJsonObject { { "lang", "ru" } } } });
        auto root = makeRoot();
        root->start();
        AppSettings next = root->settings();
        next.theme = "dark";
        {
            const ReadOnlyStore readOnly;
            QVERIFY_THROWS_EXCEPTION(StoreError, root->onSaveSettings(next));
        }
        QCOMPARE(root->theme(), QString("light"));
        QCOMPARE(root->store()->getKV("settings")->toObject().value("theme").toString(), QString());
    }

    void linkThatCannotBeStoredLeavesTheTillOnTheSetupScreen()
    {
        seed({ { "settings", QJsonObject { { "lang", "ru" } } } });
        auto root = makeRoot();
        root->start();
        root->linking()->setLinking([](QString, QString, QString) -> QCoro::Task<DeviceLink> {
            co_return DeviceLink { "https://kassa.example/api", "new-token" };
        });
        m_secrets.locked = true; // the credential store refuses the token
        finish([&]() -> QCoro::Task<bool> {
            co_await root->linking()->link("owner", "pw", "Касса 2");
            co_return true;
        }());
        QVERIFY(root->linking()->error().startsWith("Не удалось сохранить ключ доступа"));
        QCOMPARE(root->screen(), QString("setup"));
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
        QVERIFY(root->link().device());
        QCOMPARE(root->link().device()->deviceToken, QString("old-tok"));
        QCOMPARE(root->screen(), QString("login"));
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "legacy");
        db.setDatabaseName(m_dir->filePath("devav.db"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("SELECT value FROM kv WHERE key='device'") && query.next());
        QCOMPARE(query.value(0).toString().contains("old-tok"), !storeWorks);
        query.finish();
        db.close();
        db = {};
        QSqlDatabase::removeDatabase("legacy");
        QCOMPARE(m_secrets.entries.values().contains("old-tok"), storeWorks);
    }

    void pinCacheChangesMadeDuringALoginSurvive()
    {
        const QString key7 = SessionController::pinKey("tok", "7", "1234");
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} },
            { "cashiers", QJsonObject { { "hash8", QJsonObject { { "id", "8" } } } } } });
        Gate gate;
        m_next->loginGate = &gate;
        m_next->answers.insert("login", kAigul);
        auto root = makeRoot();
        root->start();
        std::optional<QString> message;
        [](ApplicationRoot &r, std::optional<QString> &out) -> QCoro::Task<void> {
            out = co_await r.session()->onPin("7", "1234");
        }(*root, message);
        // While the server thinks, cashier 8 loses access (a re-check elsewhere drops its entries).
        root->store()->setKV("cashiers", QJsonObject {});
        Q_EMIT gate.released();
        QTRY_VERIFY(message.has_value());
        QCOMPARE(*message, QString());
        QCOMPARE(root->store()->getKV("cashiers")->toObject().keys(), QStringList { key7 });
    }

    void relinkingAfterRevocationStartsWithALogin()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        root->start();
        root->session()->setCashier(kAigul);
        root->sale()->cart().setLines({ CartLine { "k1", "i1", "Сүт", "шт", 500, 1, false } });
        root->link().noteApiError(ApiError { "device token revoked", 401 });
        QCOMPARE(root->screen(), QString("setup"));
        root->onDone(DeviceLink { "https://shop.example/api", "tok-2" });
        QCOMPARE(root->screen(), QString("login"));
        QVERIFY(!root->session()->cashier());
        QCOMPARE(root->countHeld(), 1); // the old cashier's open cart waits
    }

    void cashierDroppedByTheRecheckKeepsTheOpenCart()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        root->start();
        m_backend->answers.insert("cashier", kAigul);
        root->session()->setCashier(kAigul);
        root->sale()->cart().setLines({ CartLine { "k1", "i1", "Сүт", "шт", 500, 2, false } });
        QSignalSpy toasts(root.get(), &ApplicationRoot::toast);
        m_backend->answers.insert("cashier", ApiError { "Forbidden", 403 });
        m_clock.advance(60'000);
        QCOMPARE(root->screen(), QString("login"));
        QCOMPARE(root->countHeld(), 1);
        QCOMPARE(toasts.last().at(1).toString(), QString("cashierChangedHeld"));
    }

    void closeWithAnUnpaidCartAsksAndKeepsIt()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        root->start();
        root->session()->setCashier(kAigul);
        QVERIFY(root->allowClose()); // an empty cart is nothing to lose
        root->sale()->cart().setLines({ CartLine { "k1", "i1", "Сүт", "шт", 500, 1, false } });
        root->store()->putHeld({ { "id", "a" }, { "createdAt", m_clock.nowIso() } });
        QVERIFY(!root->allowClose());
        QCOMPARE(root->closeWarning(), 2);
        QSignalSpy quit(root.get(), &ApplicationRoot::quitRequested);
        root->quitApplication();
        QCOMPARE(quit.size(), 1);
        QCOMPARE(root->countHeld(), 2);
        QCOMPARE(root->sale()->cart().count(), 0);
    }

    void receiptPrintsEvenWhenTheCashierLogsOutAtOnce()
    {
        // The printer accepts a job only when the test lets it, like a drawer kick still connecting.
        struct Printer {
            QSemaphore open;
            QMutex mutex;
            QList<QByteArray> jobs;
        } printer;
        DeviceCommands devices;
        devices.add("print_raw", [&printer](const QJsonObject &args) {
            return std::variant<DeviceCommands::Body, QString>(DeviceCommands::Body([&printer, args] {
                printer.open.acquire();
                const QMutexLocker lock(&printer.mutex);
                printer.jobs.append(QJsonDocument(args.value("data").toArray()).toJson(QJsonDocument::Compact));
                return CommandResult {};
            }));
        });
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} },
            { "settings",
                QJsonObject {
                    { "printer", QJsonObject { { "kind", "network" }, { "host", "127.0.0.1" }, { "port", 9 } } },
                    { "autoPrint", true } } } });
        auto root = std::make_unique<ApplicationRoot>(ApplicationRoot::Dependencies { m_dir->path(), m_clock, m_secrets,
            *m_mode, [](const DeviceLink &) { return std::make_unique<FakeBackend>(); }, &devices });
        root->start();
        root->session()->setCashier(kAigul);
        SaleSnapshot sale;
        sale.cashier = kAigul;
        sale.lines = { CartLine { "k1", "i1", "Сүт", "шт", 500, 1, false } };
        sale.total = 500;
        sale.payments = { Payment { "cash", 500, 500, {} } };
        const Receipt receipt = makeReceipt(sale, 1, m_clock);
        Q_EMIT root->sale()->saleCompleted(receipt);
        root->onLogout();
        QCOMPARE(root->screen(), QString("login"));
        printer.open.release(3);
        const auto jobs = [&printer] {
            const QMutexLocker lock(&printer.mutex);
            return printer.jobs.size();
        };
        // The drawer kick, then the receipt; and the shift report of the logout (on by default).
        QTRY_COMPARE_WITH_TIMEOUT(jobs(), 3, 10000);
        devices.waitForDone();
    }

    void refundIsNumberedStoredSentAndPrinted_data()
    {
        QTest::addColumn<QString>("printerKind");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("jobs"); // drawer kick for cash, then the refund receipt
        QTest::newRow("cash: drawer, then the refund receipt") << "network"
                                                               << "cash" << 2;
        QTest::newRow("card: the refund receipt only") << "network"
                                                       << "card" << 1;
        QTest::newRow("no printer: nothing reaches a device") << "none"
                                                              << "cash" << 0;
    }

    void refundIsNumberedStoredSentAndPrinted()
    {
        QFETCH(QString, printerKind);
        QFETCH(QString, method);
        QFETCH(int, jobs);
        QMutex mutex;
        QList<QJsonArray> printed;
        DeviceCommands devices;
        devices.add("print_raw", [&](const QJsonObject &args) {
            return std::variant<DeviceCommands::Body, QString>(DeviceCommands::Body([&, args] {
                const QMutexLocker lock(&mutex);
                printed.append(args.value("data").toArray());
                return CommandResult {};
            }));
        });
        // Automatic printing off: a refund receipt prints all the same.
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} }, { "receiptNo", 41 },
            { "settings",
                QJsonObject {
                    { "printer", QJsonObject { { "kind", printerKind }, { "host", "127.0.0.1" }, { "port", 9 } } },
                    { "autoPrint", false } } } });
        auto root = std::make_unique<ApplicationRoot>(ApplicationRoot::Dependencies { m_dir->path(), m_clock, m_secrets,
            *m_mode, [](const DeviceLink &) { return std::make_unique<FakeBackend>(); }, &devices });
        int passes = 0;
        root->sync()->setPass([&passes](Backend &, LocalStore &store) -> QCoro::Task<SyncReport> {
            ++passes;
            co_return SyncReport { {}, store.countUnsyncedReceipts(), false };
        });
        root->start();
        root->session()->setCashier(kAigul);
        QSignalSpy toasts(root.get(), &ApplicationRoot::toast);

        SaleSnapshot sale;
        sale.cashier = kAigul;
        sale.lines = { CartLine { "k1", "i1", "Сүт", "шт", 500, 3, false } };
        sale.total = 1500;
        sale.payments = { Payment { "cash", 1000, 1000.0, {} }, Payment { "card", 500, std::nullopt, {} } };
        const Receipt receipt = makeReceipt(sale, takeNextReceiptNo(*root->store()), m_clock);
        root->records().onReceipt(receipt);
        const int passesBefore = passes;

        const Refund first = root->records().onRefund(receipt, { refundLines(receipt, { 1 }), method, 500, {}, {} },
            QJsonObject { { "id", "1" }, { "name", "Бастық" } });
        QCOMPARE(first.refundNo, 1); // its own counter, whatever the receipt number (42)
        QCOMPARE(passes, passesBefore + 1);
        QCOMPARE(toasts.last().at(1).toString(), QString("refundOk"));
        QCOMPARE(toasts.last().at(2).toMap().value("sum").toString(), formatMoney(500));
        const QJsonArray stored = root->store()->loadRefunds();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject(), first.toJson());
        QCOMPARE(first.status, QString("pending"));
        QCOMPARE(first.approvedByName, QString("Бастық"));
        QCOMPARE(first.cashierName, QString("Айгүл"));

        // The second refund of the same receipt sees the first one's quantity.
        const QList<Refund> refunds = refundsFromJson(root->store()->loadRefunds());
        QCOMPARE(remainingQty(receipt, refunds), QList<double> { 2 });
        QCOMPARE(root->records().onRefund(receipt, { refundLines(receipt, { 1 }), method, 500, {}, {} }).refundNo, 2);

        const auto count = [&] {
            const QMutexLocker lock(&mutex);
            return printed.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(count(), 2 * jobs, 10000);
        devices.waitForDone();
        if (method == "cash" && jobs > 0)
            QCOMPARE(printed.first(), byteArrayToJson(drawerKickBytes()));
        for (const QVariantList &toast : toasts)
            QVERIFY2(toast.at(1).toString() != "printFailed", qPrintable(toast.at(2).toMap().value("msg").toString()));
    }
};

QTEST_MAIN(TestApplicationRoot)
#include "tst_applicationroot.moc"
