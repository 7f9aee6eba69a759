// The real program window and QML, offscreen: routing, the close guard, restarts and the language. The
// stored link and terminal carry canary secrets, which no screen may hold in any of its texts.
#include "app/closingguard.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "host/host.h"
#include "host/mainwindow.h"
#include "ui/interface.h"
#include "ui/testsupport/finditem.h"
#include "ui/testsupport/screentext.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs the host with its real window over a temporary data folder, drives it by clicks, keys and
// direct calls, and checks the root object's state and the texts in the item tree. Each test
// function gets a new folder; a test that needs stored data writes it there first, and only then
// does makeHost() start a host over the same folder. The clock and the secret store belong to the
// test object and live through the whole run. Waiting checks are used where the interface settles
// through the event loop, plain ones where the result must hold at once.
Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using namespace kassa;

namespace {

// Searches the QObject tree by objectName, whereas showsText() walks the visual tree. The result
// is null when the QML root is not loaded or nothing bears the name, so a caller that uses it
// directly relies on the item being there.
QQuickItem *find(MainWindow *window, const QString &name)
{
    return window->rootObject() ? window->rootObject()->findChild<QQuickItem *>(name) : nullptr;
}

// Depth-first search for an item whose whole text equals the given one; a part of a longer label
// does not match. The item must not be null.
bool showsText(QQuickItem *item, const QString &text)
{
    // isVisible() is also false when a parent is hidden, so a text on a hidden page does not
    // count.
    if (item->property("text").toString() == text && item->isVisible())
        return true;
    for (QQuickItem *child : item->childItems())
        if (showsText(child, text))
            return true;
    return false;
}

// The order matters: everyScreenLoadsCleanly() stores entry 0 as the device token and entries 1
// and 2 as the terminal's token and refresh token.
const QStringList kCanaries { "CANARY-WINDOW-DEVICE", "CANARY-WINDOW-KASPI-ACCESS", "CANARY-WINDOW-KASPI-REFRESH" };

// Every screen the test visits: no secret in any of its texts; and a screenshot for a person to look
// at, when asked for.
void snapshot(MainWindow *window, const QString &name)
{
    const QStringList leaked = canariesOnScreen(window, kCanaries);
    // A failure here marks the test as failed but returns from snapshot() only, so the calling
    // test function runs on.
    QVERIFY2(leaked.isEmpty(), qPrintable(name + ": " + leaked.join(", ")));
    const QString dir = qEnvironmentVariable("KASSA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(300); // let the screen's entrance finish
    window->grabWindow().save(dir + "/" + name + ".png");
}

// A server that knows one cashier and answers everything else with empty records.
class StillServer final : public Backend {
public:
    QCoro::Task<QJsonObject> bootstrap() override { co_return QJsonObject { { "shop", QJsonObject {} } }; }
    QCoro::Task<QJsonArray> cashiers() override
    {
        // The id gives the tile name "cashier_7" and the name is the text that the login screen is
        // searched for; change them together with the test.
        co_return QJsonArray { QJsonObject { { "id", "7" }, { "name", "Айгүл" } } };
    }
    QCoro::Task<QJsonObject> cashier(QString id) override { co_return QJsonObject { { "id", id } }; }
    QCoro::Task<QByteArray> catalogText() override { co_return QByteArrayLiteral("{}"); }
    QCoro::Task<QJsonArray> clients() override { co_return QJsonArray {}; }
    QCoro::Task<QJsonArray> cards() override { co_return QJsonArray {}; }
    // The second argument is ignored, so any PIN is accepted and 1234 in the test has no special
    // meaning.
    QCoro::Task<QJsonObject> login(QString id, QString) override { co_return QJsonObject { { "id", id } }; }
    QCoro::Task<QJsonObject> sale(QJsonObject) override { co_return QJsonObject {}; }
    QCoro::Task<void> refund(QJsonObject) override { co_return; }
    QCoro::Task<void> sessionEvent(QJsonObject) override { co_return; }
    QCoro::Task<void> cashMove(QJsonObject) override { co_return; }
};

} // namespace

// Qt Test runs the private slots as tests, except initTestCase(), which it calls once at the
// start, and init(), which it calls before each test function.
class TestWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    ManualClock m_clock;
    // The seeding LocalStore and the Host are given this same object, so secrets saved while
    // seeding are there for the host. Unlike the folder, it is not renewed between tests.
    MemorySecretStore m_secrets;

    // Needs the folder made by init(). With no arguments the host gets an empty backend factory
    // and no full-screen request.
    std::unique_ptr<Host> makeHost(BackendFactory factory = {}, bool fullScreen = false)
    {
        auto host = std::make_unique<Host>(
            Host::Dependencies { m_dir->path(), m_clock, m_secrets, factory, {}, {}, fullScreen });
        QString error;
        // A failed start ends the whole test program. A broken store file must therefore not count
        // as a failed start, which unusableStoreShowsItsMessage() depends on.
        if (!host->start(&error))
            qFatal("%s", qPrintable(error));
        return host;
    }

private Q_SLOTS:
    // If this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(initInterface()); }
    // Replacing the pointer deletes the previous test's folder. The warning pattern is set here
    // and not once at the start, because Qt Test drops it after each test function.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Any run-time warning from our QML (a broken binding, a missing property) fails the test.
        QTest::failOnWarning(QRegularExpression("qrc:/"));
    }

    void everyScreenLoadsCleanly()
    {
        {
            // The inner scope destroys this store before the host opens the same file.
            LocalStore store(m_dir->path(), "devav.db", m_clock, m_secrets);
            // With a device record stored, the host opens on the login screen; an empty folder
            // leads to the setup screen.
            store.setKV(
                "device", QJsonObject { { "serverUrl", "https://shop.example/api" }, { "deviceToken", kCanaries[0] } });
            store.setKV("bootstrap", QJsonObject { { "shop", QJsonObject {} } });
            store.saveTerminals(QJsonArray { QJsonObject { { "id", "k1" }, { "provider", "kaspi" },
                { "name", "Kaspi у кассы" }, { "host", "127.0.0.1" }, { "secure", true }, { "token", kCanaries[1] },
                { "refreshToken", kCanaries[2] } } });
        }
        // The factory ignores the link it is given, so the stored server address is never
        // contacted through this backend.
        auto host = makeHost([](const DeviceLink &) { return std::make_unique<StillServer>(); });
        QCOMPARE(host->root()->screen(), QString("login"));
        // The screen name is right as soon as the host has started, but the cashier's name comes
        // from the backend, so it is waited for.
        QTRY_VERIFY(showsText(host->window()->rootObject(), "Айгүл"));
        snapshot(host->window(), "login");

        // Choose the cashier, type the PIN on the physical keys, and the sale screen opens.
        QQuickItem *tile = findItem(host->window()->contentItem(), "cashier_7");
        QVERIFY(tile);
        // The click takes window coordinates, so the tile's centre is mapped to the scene: an
        // unscaled 200 by 100 tile at (40, 60) is clicked at (140, 110).
        QTest::mouseClick(host->window(), Qt::LeftButton, {},
            tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
        QTRY_VERIFY(find(host->window(), "pinCard")->isVisible());
        // Three of the four digits go in before the picture, so the card is still open and partly
        // filled when its texts are checked.
        for (const char *digit : { "1", "2", "3" })
            QTest::keyClick(host->window(), digit[0]);
        snapshot(host->window(), "pin");
        QTest::keyClick(host->window(), '4');
        QTest::keyClick(host->window(), Qt::Key_Return);
        QTRY_COMPARE(host->root()->screen(), QString("sale"));
        snapshot(host->window(), "sale");
        // The refusal is reported to the link by hand, since StillServer never answers with an
        // error.
        host->root()->link().noteApiError({ "Invalid device token", 401 });
        QTRY_VERIFY(find(host->window(), "revokedNotice")->isVisible());
        snapshot(host->window(), "revoked");
    }

    void unusableStoreShowsItsMessage()
    {
        // This is the file name the host's store uses, so the host finds 4096 letters x in place
        // of its database.
        QFile junk(m_dir->filePath("devav.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        auto host = makeHost();
        QCOMPARE(host->root()->screen(), QString("boot"));
        QTRY_VERIFY(find(host->window(), "startError")->isVisible());
        snapshot(host->window(), "store-error");
    }

    void emptyDataFolderOpensTheSetupScreen()
    {
        auto host = makeHost();
        MainWindow *window = host->window();
        QCOMPARE(window->title(), QString("Kelbora Касса"));
        QCOMPARE(window->size(), QSize(1280, 800));
        QCOMPARE(window->minimumSize(), QSize(1024, 640));
        QCOMPARE(host->root()->screen(), QString("setup"));
        QVERIFY(find(window, "demoButton"));
        QVERIFY(showsText(window->rootObject(), "Выйти из приложения") == false); // Kazakh by default
        snapshot(window, "setup-kk");

        // The running window must change its texts by itself; no new host is made.
        host->root()->setLang("ru");
        QTRY_VERIFY(showsText(window->rootObject(), "Выйти из приложения"));
        snapshot(window, "setup-ru");
    }

    void fullScreenFollowsTheSettingAndTheCommandLine()
    {
        {
            LocalStore store(m_dir->path(), "devav.db", m_clock, m_secrets);
            store.setKV("settings", QJsonObject { { "fullScreen", true } });
        }
        // Declared outside the block because the second host is given the same settings after the
        // first is gone.
        AppSettings settings;
        {
            auto host = makeHost();
            QCOMPARE(host->window()->windowState(), Qt::WindowFullScreen);
            // Saved off in the settings: a window again at once, and full screen again when saved on.
            settings = host->root()->settings();
            settings.fullScreen = false;
            host->root()->onSaveSettings(settings);
            QCOMPARE(host->window()->windowState(), Qt::WindowNoState);
            settings.fullScreen = true;
            host->root()->onSaveSettings(settings);
            QCOMPARE(host->window()->windowState(), Qt::WindowFullScreen);
            // Leaves full screen saved as off, so in the next run only the makeHost() argument can
            // be the cause of a full-screen window.
            settings.fullScreen = false;
            host->root()->onSaveSettings(settings);
        }
        // The command line's --full-screen holds for the run, whatever the settings say.
        auto host = makeHost({}, true);
        QCOMPARE(host->window()->windowState(), Qt::WindowFullScreen);
        host->root()->onSaveSettings(settings);
        QCOMPARE(host->window()->windowState(), Qt::WindowFullScreen);
    }

    // A press on the demo button asks first, on the setup and the login screen alike: "no" leaves the
    // till as it was, "yes" switches it.
    void demoModeAsksFirst()
    {
        auto host = makeHost();
        MainWindow *window = host->window();
        QCOMPARE(host->root()->screen(), QString("setup"));
        // Clicks at the item's real position, so the press goes through the window's own event
        // handling. A failed check leaves the lambda only.
        const auto press = [window](const QString &name) {
            QQuickItem *item = find(window, name);
            QVERIFY2(item && item->isVisible(), qPrintable(name));
            QTest::qWait(0);
            QTest::mouseClick(
                window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        // Looked up as a plain QObject, since find() returns only QQuickItems and the question
        // need not be one.
        QObject *question = window->rootObject()->findChild<QObject *>("demoQuestion");
        QVERIFY(question);
        press("demoButton");
        QTRY_VERIFY(question->property("opened").toBool());
        QVERIFY(showsText(window->rootObject(), host->root()->language()->t("demoHint")));
        snapshot(window, "setup-demo-question");
        press("demoQuestionNo");
        QTRY_VERIFY(!question->property("visible").toBool());
        QVERIFY(!host->root()->demo());

        // The spy is made after the host has started and the "no" round is over, so the one signal
        // it counts can only come from "yes".
        QSignalSpy started(host.get(), &Host::uiStarted);
        press("demoButton");
        QTRY_VERIFY(question->property("opened").toBool());
        QTRY_VERIFY(find(window, "demoQuestionYes")->isVisible());
        press("demoQuestionYes");
        QTRY_COMPARE(started.size(), 1);
        QVERIFY(host->root()->demo());
    }

    void demoSwitchRestartsTheInterface()
    {
        auto host = makeHost();
        QSignalSpy started(host.get(), &Host::uiStarted);
        host->root()->enterDemo();
        QTRY_COMPARE(started.size(), 1);
        QVERIFY(host->root()->demo());
        QCOMPARE(host->root()->screen(), QString("noServer"));
        QTRY_VERIFY(find(host->window(), "retry"));
        snapshot(host->window(), "no-server");
        // The demo works on a store file of its own, not on devav.db.
        QVERIFY(host->root()->store()->fileName() == "devav-demo.db");
    }

    void exitButtonAsksAndNamesHeldSales()
    {
        auto host = makeHost();
        host->root()->setLang("ru");
        host->root()->store()->putHeld({ { "id", "a" }, { "createdAt", m_clock.nowIso() } });
        auto *exit = find(host->window(), "exitApp");
        QVERIFY(exit);
        // Emits the button's signal directly, so neither its position nor its size matters here.
        QMetaObject::invokeMethod(exit, "clicked");
        // The 1 in the text is the number of held sales, matching the single putHeld() above.
        QTRY_VERIFY(showsText(
            host->window()->rootObject(), "⚠ Есть отложенные клиенты: 1! Они сохранятся. Всё равно закрыть кассу?"));
        snapshot(host->window(), "exit-confirm");
        QMetaObject::invokeMethod(find(host->window(), "exitNo"), "clicked");
        QTRY_VERIFY(find(host->window(), "exitApp")->isVisible());
    }

    void closeIsHeldBackByHeldSales()
    {
        auto host = makeHost();
        MainWindow *window = host->window();
        host->root()->store()->putHeld({ { "id", "a" }, { "createdAt", m_clock.nowIso() } });
        host->root()->store()->putHeld({ { "id", "b" }, { "createdAt", m_clock.nowIso() } });
        // The close must be refused within this call: the window stays visible and the warning
        // holds 2, one for each of the sales a and b.
        window->close();
        QVERIFY(window->isVisible());
        QCOMPARE(host->root()->closing()->warning(), 2);
        // The item is looked up again on each try and may not exist at first, hence the null check
        // before isVisible().
        QTRY_VERIFY(find(window, "closeWarning") && find(window, "closeWarning")->isVisible());
        snapshot(window, "close-warning");

        QMetaObject::invokeMethod(find(window, "closeAnyway"), "clicked");
        QTRY_VERIFY(!window->isVisible());
        // Both sales are still held, so only the earlier confirmation can let this second close
        // through.
        window->show();
        window->close(); // a confirmed exit is not questioned again
        QVERIFY(!window->isVisible());
    }

    // With nothing held, the window must be gone when close() returns, with no question and no
    // waiting.
    void closeWithoutHeldSalesPasses()
    {
        auto host = makeHost();
        host->window()->close();
        QVERIFY(!host->window()->isVisible());
    }
};

// The application object is created before the test object and outlives it, and the exit code is
// not zero when a test fails.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the test outlives the windows it closes
    TestWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
