// A day at the demo till, offscreen with the real program's parts: a cashier logs in, scans, and
// takes a cash sale with change, a mixed sale, a debt sale, a free sale and a sale paid by bonus;
// every receipt is stored "pending" with the next number and the demo server marks it "synced". A
// held sale outlives the program and another cashier restores it.

#include "app/adminpanelmodel.h"
#include "app/attemptrecord.h"
#include "app/checkoutcontroller.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "core/i18n/translator.h"
#include "core/money/money.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "display/displayframe.h"
#include "host/host.h"
#include "host/mainwindow.h"
#include "sale/cardstate.h"
#include "sale/cartmodel.h"
#include "sale/heldlistmodel.h"
#include "sale/paymentmodel.h"
#include "sale/receipthistorymodel.h"
#include "sale/receiptmaking.h"
#include "sale/refunddialogmodel.h"
#include "sale/salescreenmodel.h"
#include "sync/demobackend.h"
#include "sync/outbox.h"
#include "terminals/openattemptsmodel.h"
#include "terminals/terminalchoicemodel.h"
#include "terminals/terminalflows.h"
#include "terminals/terminaljournal.h"
#include "terminals/terminalops.h"
#include "terminals/terminalsettingsmodel.h"
#include "tools/terminalsim/terminalsim.h"
#include "tools/virtualprinter/escposdecoder.h"
#include "ui/interface.h"
#include "ui/testsupport/contrast.h"
#include "ui/testsupport/finditem.h"
#include "ui/testsupport/screentext.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>
#include <functional>

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using namespace kassa;

namespace {
// A card payment's answer from the Halyk terminal "Halyk 1".
TerminalResult cardResult(const QString &terminalId, const QString &txId, const QString &cardMask)
{
    TerminalResult result;
    result.provider = "halyk";
    result.terminalName = "Halyk 1";
    result.terminalId = terminalId;
    result.txId = txId;
    result.cardMask = cardMask;
    return result;
}

// The Kaspi terminals of the card payments carry tokens (a terminal once linked in the protected mode;
// the plain mode sends none), which no screen may hold in any of its texts.
const QStringList kCanaries { "CANARY-SELLING-KASPI-ACCESS", "CANARY-SELLING-KASPI-REFRESH" };

// Every screen the test visits: no secret in any of its texts; and a screenshot for a person to look
// at, when asked for.
void snapshot(QQuickWindow *window, const QString &name)
{
    const QStringList leaked = canariesOnScreen(window, kCanaries);
    QVERIFY2(leaked.isEmpty(), qPrintable(name + ": " + leaked.join(", ")));
    const QString dir = qEnvironmentVariable("KASSA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(350); // let the entrance animations finish
    window->grabWindow().save(dir + "/" + name + ".png");
}

// The card bar's bonus switch is drawn in the theme's colours: its label readable and its "on" track
// visible on the bar.
void bonusSwitchReadable(QQuickWindow *window, const QString &look)
{
    QVERIFY(QQuickTest::qWaitForPolish(window));
    QQuickItem *bar = findItem(window->contentItem(), "cardBar");
    QQuickItem *label = findItem(window->contentItem(), "useBonusText");
    QQuickItem *track = findItem(window->contentItem(), "useBonusTrack");
    QVERIFY2(bar && label && track && label->isVisible(), qPrintable(look));
    const QColor background = bar->property("color").value<QColor>();
    const double text = contrast(label->property("color").value<QColor>(), background);
    const double on = contrast(track->property("color").value<QColor>(), background);
    QVERIFY2(text >= 4.5, qPrintable(look + QString(": label %1 : 1").arg(text, 0, 'f', 2)));
    QVERIFY2(on >= 3.0, qPrintable(look + QString(": track %1 : 1").arg(on, 0, 'f', 2)));
}

// The receipts history's actions lie inside the receipt's pane and apart from each other: pressing
// one never hits the list beside it or a neighbour.
void historyActionsFitThePane(QQuickWindow *window, const QString &look)
{
    QVERIFY(QQuickTest::qWaitForPolish(window));
    const auto sceneRect = [window](const QString &name) {
        QQuickItem *item = findItem(window->contentItem(), name);
        return item && item->isVisible() ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    };
    const QRectF pane = sceneRect("detailPane");
    QVERIFY2(!pane.isEmpty(), qPrintable(look));
    QList<QRectF> buttons;
    for (const QString name : { "refundButton", "paperToggle", "printCopy" }) {
        const QRectF button = sceneRect(name);
        QVERIFY2(!button.isEmpty(), qPrintable(look + ": " + name));
        QVERIFY2(pane.contains(button), qPrintable(look + ": " + name + " leaves the pane"));
        for (const QRectF &other : std::as_const(buttons))
            QVERIFY2(!other.intersects(button), qPrintable(look + ": " + name + " lies over a neighbour"));
        buttons.append(button);
    }
}

// Both themes in both languages, one after the other: look names "kk-light", "ru-dark"...
void inEveryLook(ApplicationRoot *root, const std::function<void(const QString &look)> &shoot)
{
    for (const QString theme : { "light", "dark" }) {
        for (const QString lang : { "kk", "ru" }) {
            AppSettings look = root->settings();
            look.theme = theme;
            look.lang = lang;
            root->onSaveSettings(look);
            shoot(lang + "-" + theme);
        }
    }
}

// A printer on a loopback port: everything each connection sends, in order.
struct LoopbackPrinter {
    QTcpServer server;
    QList<QByteArray> jobs;
    LoopbackPrinter()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            jobs.append(QByteArray());
            const qsizetype job = jobs.size() - 1;
            QObject::connect(
                socket, &QTcpSocket::readyRead, socket, [this, socket, job] { jobs[job] += socket->readAll(); });
        });
    }
};
} // namespace

class TestSelling : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    SystemClock m_clock; // the demo server answers after 120 ms of real time
    MemorySecretStore m_secrets;

    std::unique_ptr<Host> startTill()
    {
        auto host = std::make_unique<Host>(Host::Dependencies { m_dir.path(), m_clock, m_secrets,
            [this](const DeviceLink &) { return std::make_unique<DemoBackend>(m_clock); }, runSyncPass });
        QString error;
        if (!host->start(&error))
            qFatal("%s", qPrintable(error));
        return host;
    }

    static SaleScreenModel *logIn(Host &host, const QString &cashierId)
    {
        ApplicationRoot *root = host.root();
        if (!QTest::qWaitFor([root] { return root->screen() == "login"; }, 10000))
            return nullptr;
        root->session()->submitPin(cashierId, "1234");
        if (!QTest::qWaitFor(
                [root] { return root->screen() == "sale" && !root->reference().index().items().empty(); }, 20000))
            return nullptr;
        return root->sale();
    }

    // The cashier's view of a code: typed into the focused field, then Enter.
    static void scan(Host &host, const QString &code)
    {
        for (const QChar c : code)
            QTest::keyClick(host.window(), c.toLatin1());
        QTest::keyClick(host.window(), Qt::Key_Return);
    }

    // The till prints to the loopback printer from now on.
    static void printTo(Host &host, const LoopbackPrinter &printer)
    {
        AppSettings settings = host.root()->settings();
        settings.printer = { { "kind", "network" }, { "host", "127.0.0.1" }, { "port", printer.server.serverPort() } };
        host.root()->onSaveSettings(settings);
    }

    // Presses a visible item by name, inside the named part when given (both keypads have key_5).
    static void click(QQuickWindow *window, const QString &name, const char *within = nullptr)
    {
        QQuickItem *scope = within ? findItem(window->contentItem(), within) : window->contentItem();
        QQuickItem *item = scope ? findItem(scope, name) : nullptr;
        QVERIFY2(item && item->isVisible(), qPrintable(name));
        QVERIFY(QQuickTest::qWaitForPolish(window));
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, centre, 300);
    }

    static QString codeOf(const SaleScreenModel &sale, int position)
    {
        return sale.session().index.items()[std::size_t(position)].barcodes.first().trimmed();
    }
    // F12 and Enter: the cart paid in cash, as it stands.
    static void payInCash(QWindow *window, SaleScreenModel *sale)
    {
        QTest::keyClick(window, Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
    }
    // F8, and the newest receipt of the day selected.
    static void openHistoryOnNewest(QWindow *window, SaleScreenModel *sale)
    {
        QTest::keyClick(window, Qt::Key_F8);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Receipts);
        QTRY_VERIFY(sale->history()->dayCount() >= 1);
        sale->history()->select(sale->history()->shown().first().uuid);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(initInterface());
        QVERIFY(ModeFlag(Host::modeFlagPath(m_dir.path())).setDemo(true));
        QTest::failOnWarning(QRegularExpression("qrc:/"));
    }

    void aDayOfSales()
    {
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        QCOMPARE(sale->itemCount(), 13674);
        QQuickItem *search = findItem(host->window()->rootObject(), "searchField");
        QVERIFY(search);
        QTRY_VERIFY(search->hasActiveFocus());
        QWindow *window = host->window();

        // 1. Cash with change: scan twice (one line of 2), F12, 20 000 handed over.
        scan(*host, codeOf(*sale, 0));
        scan(*host, codeOf(*sale, 0));
        QCOMPARE(sale->cart().count(), 1);
        QCOMPARE(sale->cart().lines().front().qty, 2.0);
        QVERIFY(search->hasActiveFocus()); // the next scan needs no touch
        for (int i = 10; i < 16; ++i)
            scan(*host, codeOf(*sale, i));
        snapshot(host->window(), "sale-cart");
        const double firstTotal = sale->cardState().toPay();
        QTest::keyClick(window, Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        sale->payment().keypadChange("20000");
        snapshot(host->window(), "sale-pay");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QCOMPARE(sale->lastSale().change(), 20000 - firstTotal);
        QVERIFY(sale->lastSale().hadCash());
        snapshot(host->window(), "sale-banner");
        QTRY_VERIFY(search->hasActiveFocus());

        // 2. Mixed: half by card, the rest in cash.
        scan(*host, codeOf(*sale, 1));
        scan(*host, codeOf(*sale, 2));
        QTest::keyClick(window, Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        sale->payment().setMode("mixed");
        // Both amount boxes share the row: wide enough for "999 999 999,99".
        QQuickItem *cardBox = findItem(host->window()->rootObject(), "field_card");
        QVERIFY(cardBox);
        QTRY_VERIFY(cardBox->width() >= 200);
        sale->payment().keypadChange(QString::number(int(sale->payment().total() / 2)));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);

        // 3. Debt with a client, nothing paid now.
        scan(*host, codeOf(*sale, 3));
        QTest::keyClick(window, Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        sale->payment().setMode("debt");
        sale->payment().chooseClient(0);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QVERIFY(!sale->lastSale().hadCash()); // no change line after a debt sale

        // 4. A free sale: the price set to 0 by hand.
        scan(*host, codeOf(*sale, 4));
        QCOMPARE(sale->lines().submitPrice(sale->cart().lines().front().key, 0), QString());
        QTest::keyClick(window, Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);

        // 5. Bonus: the demo cashback card's 1 250 pays for one cheap item, no payment dialog.
        scan(*host, "0400019000037");
        QVERIFY(sale->cardState().hasCard());
        int cheap = 0;
        while (priceFor(sale->session().index.items()[std::size_t(cheap)], "retail", "retail") > 1000
            || sale->session().index.items()[std::size_t(cheap)].barcodes.isEmpty())
            ++cheap;
        scan(*host, codeOf(*sale, cheap));
        sale->cardState().setUseBonus(true);
        sale->tier().choose("wholesale");
        snapshot(host->window(), "sale-card-tier");
        const AppSettings before = host->root()->settings();
        inEveryLook(host->root(), [&](const QString &look) {
            bonusSwitchReadable(host->window(), look);
            snapshot(host->window(), "sale-card-" + look);
        });
        host->root()->onSaveSettings(before);
        QTest::keyClick(window, Qt::Key_F12);
        QCOMPARE(sale->dialog(), SaleDialog::None);
        QCOMPARE(sale->cart().count(), 0);

        // Five receipts, numbered 1 to 5, sent by the demo server. A pass already running lets the
        // next sale's pass go; "sync now" sends what is left without waiting for the 15 s schedule.
        std::shared_ptr<LocalStore> store = host->root()->store();
        QTRY_COMPARE(host->root()->sync()->busy(), false);
        host->root()->link().sync();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto receipts = store->listReceipts();
                return receipts.size() == 5 && std::all_of(receipts.begin(), receipts.end(), [](const QJsonObject &r) {
                    return r["status"] == "synced";
                });
            }(),
            10000);
        QList<QJsonObject> receipts = store->listReceipts();
        std::reverse(receipts.begin(), receipts.end()); // oldest first
        QStringList methods;
        for (int i = 0; i < receipts.size(); ++i) {
            QCOMPARE(receipts[i]["receiptNo"].toInt(), i + 1);
            QStringList kinds;
            for (const QJsonValue &payment : receipts[i]["payments"].toArray())
                kinds << payment["method"].toString();
            methods << kinds.join('+');
        }
        QCOMPARE(methods, QStringList({ "cash", "cash+card", "debt", "cash", "bonus" }));
        QCOMPARE(receipts[0]["change"].toDouble(), 20000 - firstTotal);
        QCOMPARE(receipts[2]["customer"].toObject()["_id"].toString(), QString("demo-c1"));
        QCOMPARE(receipts[3]["payments"].toArray()[0].toObject()["amount"].toDouble(), 0.0);
        QCOMPARE(receipts[4]["card"].toObject()["code"].toString(), QString("0400019000037"));
        QCOMPARE(host->root()->sync()->pendingCount(), 0);
    }

    void configuredPrinterGetsTheDrawerKickAndTheReceipt()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.server.isListening());
        QList<QByteArray> &jobs = printer.jobs;
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        printTo(*host, printer);

        scan(*host, codeOf(*sale, 7));
        QTest::keyClick(host->window(), Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QTest::keyClick(host->window(), Qt::Key_Return); // exact money in cash
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QTRY_COMPARE(jobs.size(), 2);
        QTRY_VERIFY(jobs[1].contains(QByteArray("\x1D\x76\x30", 3))); // a raster image follows the kick
        QCOMPARE(jobs[0], QByteArray("\x1B\x40\x1B\x70\x00\x19\xFA", 7));
    }

    // A printer that is off, hangs up at once, or reads slowly: the sale is stored once, with the next
    // number, the screen is free for the next customer at once, and the cashier hears of a print that
    // failed. (A printer that hangs up after the bytes reached its socket cannot be told from one that
    // printed; one that never reads runs into the write deadline, see the print service's test.)
    void printerFaultsNeverCostASale_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("switched off") << "refuses";
        QTest::newRow("hangs up at once") << "hangs up";
        QTest::newRow("reads slowly") << "slow";
    }
    void printerFaultsNeverCostASale()
    {
        QFETCH(QString, fault);
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QByteArray received;
        connect(&printer, &QTcpServer::newConnection, &printer, [&] {
            QTcpSocket *socket = printer.nextPendingConnection();
            if (fault == "hangs up") {
                socket->abort();
                return;
            }
            // A few hundred bytes at a time, as a slow serial-to-network adapter takes them.
            socket->setReadBufferSize(512);
            auto *pace = new QTimer(socket);
            connect(pace, &QTimer::timeout, socket, [&received, socket] { received += socket->read(512); });
            pace->start(2);
        });
        const quint16 port = printer.serverPort();
        if (fault == "refuses")
            printer.close();

        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        AppSettings settings = host->root()->settings();
        settings.printer = { { "kind", "network" }, { "host", "127.0.0.1" }, { "port", port } };
        host->root()->onSaveSettings(settings);
        QSignalSpy toasts(host->root(), &ApplicationRoot::toast);
        const QList<QJsonObject> before = host->root()->store()->listReceipts();
        const int lastNo = before.isEmpty() ? 0 : before.first().value("receiptNo").toInt();

        scan(*host, codeOf(*sale, 3));
        QTest::keyClick(host->window(), Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QTest::keyClick(host->window(), Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QCOMPARE(sale->cart().rowCount(), 0);
        const QList<QJsonObject> after = host->root()->store()->listReceipts();
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(after.first().value("receiptNo").toInt(), lastNo + 1);

        const auto printFailed = [&] {
            for (const QList<QVariant> &toast : toasts) {
                if (toast.at(1).toString() == "printFailed")
                    return true;
            }
            return false;
        };
        if (fault == "slow") {
            // Every byte arrives, the kick first and the picture after it, and nobody is told of a failure.
            QTRY_VERIFY_WITH_TIMEOUT(
                received.size() > 7 && received.endsWith(QByteArray("\x1D\x56\x42\x00", 4)), 20000);
            QVERIFY(received.startsWith(QByteArray("\x1B\x40\x1B\x70\x00\x19\xFA", 7)));
            QVERIFY(!printFailed());
        } else if (fault == "refuses") {
            QTRY_VERIFY(printFailed());
        }
        // The next customer is served as usual, with the number after.
        scan(*host, codeOf(*sale, 3));
        QTest::keyClick(host->window(), Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QTest::keyClick(host->window(), Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QCOMPARE(host->root()->store()->listReceipts().first().value("receiptNo").toInt(), lastNo + 2);
        settings.printer = { { "kind", "none" } };
        host->root()->onSaveSettings(settings);
    }

    // F8 opens today's receipts; the owner refunds one in cash: the drawer opens, the refund receipt
    // prints (decoded back from the printer's bytes), and the demo server takes the refund.
    void refundFromTheHistoryReachesPrinterAndServer()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.server.isListening());
        QList<QByteArray> &jobs = printer.jobs;
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-owner");
        QVERIFY(sale);
        printTo(*host, printer);
        QWindow *window = host->window();

        scan(*host, codeOf(*sale, 7));
        scan(*host, codeOf(*sale, 7));
        QTest::keyClick(window, Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QTRY_COMPARE(jobs.size(), 2);

        QTest::keyClick(window, Qt::Key_F8);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Receipts);
        ReceiptHistoryModel *history = sale->history();
        QVERIFY(history);
        QTRY_VERIFY(history->dayCount() >= 1);
        history->select(history->shown().first().uuid);
        QVERIFY(history->canRefund());
        snapshot(host->window(), "history");
        const AppSettings before = host->root()->settings();
        inEveryLook(host->root(), [&](const QString &look) {
            historyActionsFitThePane(host->window(), look);
            snapshot(host->window(), "history-actions-" + look);
        });
        host->root()->onSaveSettings(before);
        history->pressRefund();
        QTRY_COMPARE(sale->dialog(), SaleDialog::Refund);
        RefundDialogModel *refund = sale->refundDialog();
        QVERIFY(refund);
        refund->plus(0); // one of the two goes back
        refund->setMethod("cash");
        QVERIFY(refund->canConfirm());
        snapshot(host->window(), "refund");
        sale->refunds().confirm();
        QTRY_COMPARE(sale->dialog(), SaleDialog::Receipts); // back on the history, on the refunded receipt
        snapshot(host->window(), "history-after-refund");
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);

        QTRY_COMPARE(jobs.size(), 4);
        QTRY_VERIFY(jobs[3].contains(QByteArray("\x1D\x76\x30", 3)));
        QCOMPARE(jobs[2], QByteArray("\x1B\x40\x1B\x70\x00\x19\xFA", 7)); // the drawer opens for cash
        const PrintedJob printed = decodeEscPos(jobs[3]);
        QVERIFY(!printed.image.isNull());
        if (const QString dir = qEnvironmentVariable("KASSA_SCREENSHOT_DIR"); !dir.isEmpty())
            printed.image.save(dir + "/refund-receipt.png");

        const QJsonArray refunds = host->root()->store()->loadRefunds();
        QCOMPARE(refunds.size(), 1);
        QCOMPARE(refunds.at(0).toObject().value("refundNo").toInt(), 1);

        // The history shows the refund receipt dot for dot as the printer got it.
        QTest::keyClick(window, Qt::Key_F8);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Receipts);
        history = sale->history();
        QTRY_VERIFY(history->dayCount() >= 1);
        history->select(history->shown().first().uuid);
        history->showPaper(0);
        QVERIFY(history->paperShown());
        const QImage paper = history->paper();
        QCOMPARE(paper.width(), printed.image.width());
        QVERIFY(paper.height() <= printed.image.height()); // bands round the height up
        int differing = 0;
        for (int y = 0; y < paper.height(); ++y) {
            for (int x = 0; x < paper.width(); ++x)
                differing += (qGray(paper.pixel(x, y)) < 128) != (qGray(printed.image.pixel(x, y)) < 128);
        }
        QCOMPARE(differing, 0);
        snapshot(host->window(), "history-paper");
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);

        // The other theme and language: the history, and the second refund seeing the first.
        AppSettings darkRu = host->root()->settings();
        darkRu.theme = "dark";
        darkRu.lang = "ru";
        host->root()->onSaveSettings(darkRu);
        QTest::keyClick(window, Qt::Key_F8);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Receipts);
        history = sale->history();
        QTRY_VERIFY(history->dayCount() >= 1);
        history->select(history->shown().first().uuid);
        snapshot(host->window(), "history-dark-ru");
        history->pressRefund();
        QTRY_COMPARE(sale->dialog(), SaleDialog::Refund);
        QCOMPARE(
            sale->refundDialog()->data(sale->refundDialog()->index(0), RefundDialogModel::AlreadyRole).toDouble(), 1.0);
        snapshot(host->window(), "refund-dark-ru");
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        host->root()->link().sync();
        QTRY_COMPARE_WITH_TIMEOUT(
            host->root()->store()->loadRefunds().at(0).toObject().value("status").toString(), QString("synced"), 10000);
    }

    // A sale with the card's discount: the history shows the goods and the discount above the total,
    // and the refund dialog the discount's share under the lines, in every look.
    void discountedSaleReadsAsItsReceipt()
    {
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-owner");
        QVERIFY(sale);
        QQuickWindow *window = host->window();
        scan(*host, codeOf(*sale, 7));
        QTRY_VERIFY(!sale->demoAids().cards().isEmpty()); // the cards come after the catalog
        scan(*host, "0400019000006"); // the demo discount card
        QVERIFY(sale->cardState().hasCard());
        payInCash(window, sale);
        openHistoryOnNewest(window, sale);
        ReceiptHistoryModel *history = sale->history();
        const AppSettings before = host->root()->settings();
        inEveryLook(host->root(), [&](const QString &look) {
            QVERIFY(QQuickTest::qWaitForPolish(window));
            QQuickItem *discount = findItem(window->contentItem(), "detailDiscount");
            QVERIFY2(discount && discount->isVisible(), qPrintable(look));
            snapshot(window, "history-discount-" + look);
        });
        history->pressRefund();
        QTRY_COMPARE(sale->dialog(), SaleDialog::Refund);
        sale->refundDialog()->plus(0);
        QVERIFY(!sale->refundDialog()->discountText().isEmpty());
        inEveryLook(host->root(), [&](const QString &look) {
            QVERIFY(QQuickTest::qWaitForPolish(window));
            QQuickItem *share = findItem(window->contentItem(), "refundDiscount");
            QVERIFY2(share && share->isVisible(), qPrintable(look));
            snapshot(window, "refund-discount-" + look);
        });
        host->root()->onSaveSettings(before);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
    }

    // The login tiles show a long name whole, on two lines where one is not enough, in both languages.
    void loginTilesShowWholeNames()
    {
        auto host = startTill();
        ApplicationRoot *root = host->root();
        QTRY_COMPARE_WITH_TIMEOUT(root->screen(), QString("login"), 10000);
        QTRY_VERIFY(!root->session()->cashierList().isEmpty());
        const AppSettings before = root->settings();
        inEveryLook(root, [&](const QString &look) {
            QVERIFY(QQuickTest::qWaitForPolish(host->window()));
            QQuickItem *name = findItem(host->window()->contentItem(), "cashierName_demo-owner");
            QVERIFY2(name && name->isVisible(), qPrintable(look));
            QVERIFY2(!name->property("truncated").toBool(),
                qPrintable(look + ": " + name->property("text").toString() + " is cut"));
            snapshot(host->window(), "login-tiles-" + look);
        });
        root->onSaveSettings(before);
    }

    // A weighed line paid half by card: its refund dialog shows the weight to the gram, and the limit
    // of a method, in every look, starts inside the dialog.
    void weighedLineRefundFitsItsDialog()
    {
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-owner");
        QVERIFY(sale);
        QQuickWindow *window = host->window();
        const auto &items = sale->session().index.items();
        std::size_t weighed = 0;
        while (weighed < items.size() && (items[weighed].unit != "кг" || items[weighed].barcodes.isEmpty()))
            ++weighed;
        QVERIFY(weighed < items.size());
        scan(*host, codeOf(*sale, int(weighed)));
        QCOMPARE(sale->lines().submitQty(sale->cart().lines().front().key, 0.756), QString());
        QTest::keyClick(window, Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        sale->payment().setMode("mixed");
        sale->payment().keypadChange(QString::number(int(sale->payment().total() / 2)));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);

        openHistoryOnNewest(window, sale);
        sale->history()->pressRefund();
        QTRY_COMPARE(sale->dialog(), SaleDialog::Refund);
        RefundDialogModel *refund = sale->refundDialog();
        refund->whole();
        refund->setMethod("cash"); // more than the cash part: over the limit
        QVERIFY(refund->over());
        const AppSettings before = host->root()->settings();
        inEveryLook(host->root(), [&](const QString &look) {
            QVERIFY(QQuickTest::qWaitForPolish(window));
            QQuickItem *qty = findItem(window->contentItem(), "refundQty_0");
            QVERIFY2(qty, qPrintable(look));
            auto *label = qty->property("contentItem").value<QQuickItem *>();
            QVERIFY2(label && !label->property("truncated").toBool(), qPrintable(look + ": the weight is cut"));
            QCOMPARE(label->property("text").toString(), QString("0,756"));
            QQuickItem *box = findItem(window->contentItem(), "dialogBox");
            QQuickItem *footer = findItem(window->contentItem(), "refundFooter");
            QVERIFY2(box && footer, qPrintable(look));
            const QRectF boxRect = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
            const QRectF footerRect = footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height()));
            QVERIFY2(boxRect.contains(footerRect), qPrintable(look + ": the limit leaves the dialog"));
            snapshot(window, "refund-weighed-" + look);
        });
        host->root()->onSaveSettings(before);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
    }

    // A cashier without the right to refund sees the refund button locked: the lock is drawn, and the
    // button's text has only glyphs its font has (the lock character had none: an empty box).
    void lockedRefundShowsADrawnLock()
    {
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        QQuickWindow *window = host->window();
        scan(*host, codeOf(*sale, 7));
        payInCash(window, sale);
        openHistoryOnNewest(window, sale);
        QCOMPARE(sale->history()->detail().value("refundButton").toString(), QString("locked"));
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QQuickItem *button = findItem(window->contentItem(), "refundButton");
        QVERIFY(button);
        QQuickItem *lock = findItem(button, "lockIcon");
        QVERIFY(lock && lock->isVisible());
        const QString text = button->property("text").toString();
        const QFontMetricsF metrics(button->property("font").value<QFont>());
        for (const uint c : text.toUcs4())
            QVERIFY2(metrics.inFontUcs4(c), qPrintable(QString("U+%1 in \"%2\"").arg(c, 4, 16, QChar('0')).arg(text)));
        snapshot(window, "history-locked-refund");
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
    }

    // Touch mode: a field the on-screen keyboard opens for stays in sight above it, with the rows under
    // it, and the screen behind the dialog keeps its height.
    void onScreenKeyboardKeepsTheFocusedFieldInSight()
    {
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-owner");
        QVERIFY(sale);
        QQuickWindow *window = host->window();
        QQuickItem *root = window->contentItem();
        // The part of `item` its scrolling view shows above the keyboard, in scene pixels of height.
        const auto shownHeight = [root](QQuickItem *item) {
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            double top = rect.top();
            double bottom = std::min(rect.bottom(), findItem(root, "keyboard")->mapToScene(QPointF(0, 0)).y());
            for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
                if (view->inherits("QQuickFlickable") && view->clip()) {
                    const QRectF port = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
                    top = std::max(top, port.top());
                    bottom = std::min(bottom, port.bottom());
                }
            }
            return bottom - top;
        };
        QQuickItem *screen = findItem(root, "screen");
        const double screenHeight = screen->height();

        click(window, "settingsButton");
        QTRY_COMPARE(sale->dialog(), SaleDialog::Settings);
        click(window, "tab_printer");
        click(window, "kindChoice_network");
        click(window, "hostField");
        QTRY_VERIFY(findItem(root, "keyboard")->height() > 200);
        QQuickItem *host_ = findItem(root, "hostField");
        QTRY_COMPARE(shownHeight(host_), host_->height());
        QCOMPARE(screen->height(), screenHeight);
        snapshot(window, "settings-keyboard");
        click(window, "portField");
        QQuickItem *port = findItem(root, "portField");
        QTRY_COMPARE(shownHeight(port), port->height());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);

        scan(*host, codeOf(*sale, 3));
        QTest::keyClick(window, Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        click(window, "tab_debt");
        click(window, "clientSearch");
        QTRY_VERIFY(findItem(root, "keyboard")->height() > 200);
        QQuickItem *search = findItem(root, "clientSearch");
        QQuickItem *list = findItem(root, "clientList");
        QTRY_COMPARE(shownHeight(search), search->height());
        snapshot(window, "pay-debt-keyboard");
        QTRY_VERIFY2(
            shownHeight(list) >= std::min(list->height(), 3 * 52.0), qPrintable(QString::number(shownHeight(list))));
    }

    // A newcomer finds the demo cards in the demo strip, and the code listed there works as a scan.
    void demoStripListsTheCardsToTry()
    {
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        QQuickWindow *window = host->window();
        QTRY_COMPARE(sale->demoAids().cards().size(), 3); // the cards and clients come after the catalog
        QTRY_COMPARE(sale->demoAids().clients().size(), 3);
        click(window, "demoCards");
        QTRY_COMPARE(sale->dialog(), SaleDialog::DemoCards);
        snapshot(window, "demo-cards");
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        scan(*host, codeOf(*sale, 3));
        scan(*host, sale->demoAids().cards().first().toMap().value("code").toString());
        QTRY_VERIFY(sale->cardState().hasCard());
    }

    void heldSaleOutlivesTheProgram()
    {
        {
            auto host = startTill();
            SaleScreenModel *sale = logIn(*host, "demo-cashier");
            QVERIFY(sale);
            scan(*host, codeOf(*sale, 5));
            QTest::keyClick(host->window(), Qt::Key_F4);
            QCOMPARE(sale->heldCount(), 1);
            QCOMPARE(sale->cart().count(), 0);

            // The logout warning shows whole, in both languages: its text and every answer inside the box.
            for (const QString lang : { "kk", "ru" }) {
                host->root()->setLang(lang);
                sale->logout();
                QTRY_COMPARE(sale->dialog(), SaleDialog::HeldWarn);
                QQuickItem *root = host->window()->rootObject();
                QTRY_VERIFY(findItem(root, "dialogBox") && findItem(root, "heldWarnText"));
                QQuickItem *box = findItem(root, "dialogBox");
                QTRY_COMPARE(box->opacity(), 1.0);
                const QRectF inside = box->mapRectToScene(box->boundingRect());
                for (const char *name : { "heldWarnText", "heldWarnHeld", "heldWarnStay", "logoutAnyway" }) {
                    QQuickItem *part = findItem(root, name);
                    QVERIFY2(part, name);
                    QVERIFY2(inside.contains(part->mapRectToScene(part->boundingRect())), name);
                }
                snapshot(host->window(), "held-warning-" + lang);
                sale->closeDialog();
                QTRY_COMPARE(sale->dialog(), SaleDialog::None);
            }
        } // the program ends with the held sale in the store
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-owner");
        QVERIFY(sale);
        QCOMPARE(sale->heldCount(), 1);
        QTest::keyClick(host->window(), Qt::Key_F4);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Held);
        QVERIFY(sale->held().restore(0));
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QCOMPARE(sale->cart().count(), 1);
        QCOMPARE(sale->cart().lines().front().itemId, sale->session().index.items()[5].id);
    }

    void arrowKeysPickASearchResult()
    {
        auto host = startTill();
        AppSettings keys = host->root()->settings();
        keys.touch = false; // a physical keyboard: the results show under the field as one types
        keys.theme = "dark";
        host->root()->onSaveSettings(keys);
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        QWindow *window = host->window();
        const int linesBefore = sale->cart().count();

        sale->search().setText(sale->session().index.items()[7].name.section(' ', 0, 0));
        QVERIFY(sale->search().results().size() >= 2);
        const QString second = sale->search().results().at(1).toMap().value("name").toString();
        QTRY_VERIFY(findItem(host->window()->rootObject(), "searchResults")->isVisible());
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(sale->search().highlight(), 1);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(sale->cart().count(), linesBefore + 1);
        QCOMPARE(sale->cart().lines().back().name, second);
        QCOMPARE(sale->search().text(), QString());
        snapshot(host->window(), "sale-dark");

        // Escape drops the highlight before the text; typing drops it too, so a scan is a code.
        sale->search().setText(sale->session().index.items()[7].name.section(' ', 0, 0));
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(sale->search().highlight(), 0);
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(sale->search().highlight(), -1);
        QVERIFY(!sale->search().text().isEmpty());
        QTest::keyClick(window, Qt::Key_Down);
        sale->search().setText(sale->search().text() + "x");
        QCOMPARE(sale->search().highlight(), -1);
    }

    // The administrator screen of the real program: the top-bar button, the PIN, the drawer tab in
    // both themes and languages, a deposit and a refused withdrawal, the manual kick; closing forgets
    // the administrator; the logout prints the shift report on the loopback printer.
    void administratorScreenAndShiftReport()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.server.isListening());
        QList<QByteArray> &jobs = printer.jobs;
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        ApplicationRoot *root = host->root();
        AppSettings settings = root->settings();
        settings.printer = { { "kind", "network" }, { "host", "127.0.0.1" }, { "port", printer.server.serverPort() } };
        settings.printSessionReport = true;
        settings.lang = "ru";
        root->onSaveSettings(settings);
        QQuickWindow *window = host->window();
        const auto boxWidth = [window] {
            QQuickItem *box = findItem(window->contentItem(), "dialogBox");
            return box ? box->width() : 0.0;
        };

        click(window, "adminButton");
        QTRY_COMPARE(sale->dialog(), SaleDialog::Admin);
        AdminPanelModel *panel = qobject_cast<AdminPanelModel *>(sale->adminObject());
        QVERIFY(panel);
        QTRY_COMPARE(boxWidth(), 440.0);
        snapshot(window, "admin-pin-ru-light");
        for (const char *digit : { "key_1", "key_2", "key_3", "key_4" })
            click(window, digit, "adminPinKeypad");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(panel->approved());
        QTRY_COMPARE(boxWidth(), 720.0);
        // The demo's first start counted 50 000 into the drawer; earlier sales of this test added to it.
        QVERIFY(panel->hasOpening());
        const double before = panel->state().expected;
        QVERIFY(before >= 50000);
        QCOMPARE(panel->expectedText(), formatMoney(before));
        QVERIFY(findItem(window->contentItem(), "drawerDepositButton")->isEnabled());

        click(window, "drawerDepositButton");
        QTRY_COMPARE(panel->entryKind(), QString("in"));
        for (const char *digit : { "key_5", "key_0", "key_0" })
            click(window, digit, "drawerKeypad");
        QCOMPARE(panel->entryText(), QString("500"));
        snapshot(window, "admin-drawer-entry-ru-light");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(panel->entryKind(), QString());
        QCOMPARE(panel->expectedText(), formatMoney(before + 500));

        click(window, "drawerWithdrawButton");
        QTRY_COMPARE(panel->entryKind(), QString("out"));
        panel->setEntryText(QString::number(before + 501, 'f', 0));
        panel->save();
        QCOMPARE(panel->entryErrorKey(), QString("drawerOutTooMuch"));
        QTRY_COMPARE(findItem(window->contentItem(), "drawerEntryError")->property("text").toString(),
            "В ящике только " + formatMoney(before + 500));
        snapshot(window, "admin-drawer-refused-ru-light");
        click(window, "drawerEntryBack");
        QTRY_COMPARE(panel->entryKind(), QString());

        inEveryLook(root, [&](const QString &look) { snapshot(window, "admin-drawer-" + look); });
        sale->closeDialog();
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        click(window, "adminButton");
        QTRY_VERIFY(qobject_cast<AdminPanelModel *>(sale->adminObject()));
        panel = qobject_cast<AdminPanelModel *>(sale->adminObject());
        QVERIFY(!panel->approved()); // closing forgot the administrator
        snapshot(window, "admin-pin-ru-dark");
        panel->checkPin("1234");
        QTRY_VERIFY(panel->approved());
        click(window, "drawerKickButton");
        QTRY_COMPARE(jobs.size(), 1);
        QTRY_COMPARE(jobs[0], QByteArray("\x1B\x40\x1B\x70\x00\x19\xFA", 7));
        sale->closeDialog();
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);

        // The move reached the demo server; the logout prints the report and goes to the login.
        QTRY_VERIFY_WITH_TIMEOUT(
            (root->link().sync(), root->store()->loadCashMoves().last()["status"] == "synced"), 10000);
        sale->logout();
        QTRY_COMPARE(root->screen(), QString("login"));
        QTRY_COMPARE(jobs.size(), 2);
        QTRY_COMPARE(decodeEscPos(jobs[1]).cuts, 1); // the whole job has arrived
        const PrintedJob report = decodeEscPos(jobs[1]);
        QVERIFY(report.error.isEmpty());
        QVERIFY(report.pulses.isEmpty());
        QCOMPARE(report.cuts, 1);
        if (const QString dir = qEnvironmentVariable("KASSA_SCREENSHOT_DIR"); !dir.isEmpty())
            report.image.save(dir + "/shift-report.png");
    }
    // The administrator adds a Halyk terminal through the terminals tab's form and sees it answer;
    // a host of spaces is refused with the form kept.
    void administratorAddsTerminals()
    {
        HalykSimulator halyk(m_clock);
        const quint16 halykPort = halyk.listen();
        QVERIFY(halykPort);
        QTcpServer switchedOff; // a port nobody answers on
        QVERIFY(switchedOff.listen(QHostAddress::LocalHost));
        const quint16 kaspiPort = switchedOff.serverPort();
        switchedOff.close();
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-owner");
        QVERIFY(sale);
        ApplicationRoot *root = host->root();
        const AppSettings before = root->settings();
        const auto restore = qScopeGuard([root, before] { root->onSaveSettings(before); });
        AppSettings settings = before;
        settings.lang = "ru";
        settings.touch = false; // typed on the keyboard: no on-screen keyboard over the form
        root->onSaveSettings(settings);
        QQuickWindow *window = host->window();
        const auto looks = [root, window](const QString &name) {
            inEveryLook(root, [&](const QString &look) { snapshot(window, name + "-" + look); });
        };
        const auto type = [window](const QString &field, const QString &text) {
            click(window, field);
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_Backspace);
            for (const QChar c : text)
                QTest::keyClick(window, c.toLatin1());
        };
        QSignalSpy toasts(sale, &SaleScreenModel::toast);

        click(window, "adminButton");
        QTRY_VERIFY(qobject_cast<AdminPanelModel *>(sale->adminObject()));
        AdminPanelModel *panel = qobject_cast<AdminPanelModel *>(sale->adminObject());
        panel->checkPin("1234");
        QTRY_VERIFY(panel->approved());
        QVERIFY(!panel->terminalSettings()); // the drawer comes first
        click(window, "adminTab_terminals");
        QTRY_VERIFY(panel->terminalSettings());
        TerminalSettingsModel *terminals = panel->terminalSettings();
        QCOMPARE(terminals->count(), 0);
        QTRY_VERIFY(
            findItem(window->contentItem(), "termNone") && findItem(window->contentItem(), "termNone")->isVisible());
        snapshot(window, "admin-terminals-empty-ru-light");

        click(window, "termAddButton");
        QTRY_VERIFY(terminals->formOpen());
        type("termHostField", "   ");
        QCOMPARE(terminals->formHost(), QString());
        QCOMPARE(findItem(window->contentItem(), "termHostField")->property("text").toString(), QString());
        click(window, "termFormSave");
        QTRY_VERIFY(!toasts.isEmpty());
        QCOMPARE(toasts.last().at(1).toString(), QString("termNeedIp"));
        QVERIFY(terminals->formOpen());
        QCOMPARE(terminals->count(), 0);

        type("termNameField", "Halyk 1");
        type("termHostField", " 127.0.0. 1");
        QCOMPARE(terminals->formHost(), QString("127.0.0.1"));
        type("termPortField", QString::number(halykPort));
        click(window, "termFormSave");
        QTRY_VERIFY(!terminals->formOpen());
        QCOMPARE(toasts.last().at(1).toString(), QString("saved"));
        QCOMPARE(terminals->count(), 1);
        QCOMPARE(terminals->terminals().first().port, int(halykPort));
        QTRY_COMPARE(terminals->index(0).data(TerminalSettingsModel::StatusRole).toString(), QString("online"));
        QCOMPARE(terminals->index(0).data(TerminalSettingsModel::StatusTextRole).toString(),
            QString("Доступен · ID HLK-20931"));
        QCOMPARE(loadTerminals(*root->store()).size(), 1); // stored at once

        // A Kaspi terminal with the protection on, not linked yet and switched off: saved, and its
        // row says it does not answer.
        click(window, "termAddButton");
        QTRY_VERIFY(terminals->formOpen());
        click(window, "termBank_kaspi");
        QCOMPARE(terminals->formProvider(), QString("kaspi"));
        type("termHostField", "127.0.0.1");
        type("termPortField", QString::number(kaspiPort));
        click(window, "termSecureSwitch");
        QVERIFY(terminals->formSecure());
        QTRY_VERIFY(findItem(window->contentItem(), "termLinkButton")->isVisible());
        click(window, "termFormSave");
        QTRY_VERIFY(!terminals->formOpen());
        QCOMPARE(terminals->count(), 2);
        QTRY_COMPARE(terminals->index(1).data(TerminalSettingsModel::StatusRole).toString(), QString("offline"));
        looks("admin-terminals-list");

        click(window, "termEdit0");
        QTRY_VERIFY(terminals->formOpen());
        QCOMPARE(terminals->formTitleKey(), QString("termEdit"));
        looks("admin-terminals-form-halyk");
        click(window, "termFormCancel");
        QTRY_VERIFY(!terminals->formOpen());
        click(window, "termEdit1");
        QTRY_VERIFY(terminals->formOpen());
        QVERIFY(terminals->formSecure());
        looks("admin-terminals-form-kaspi");
        click(window, "termFormBack");
        QTRY_VERIFY(!terminals->formOpen());

        click(window, "termDelete1");
        QTRY_COMPARE(terminals->count(), 1);
        sale->closeDialog();
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
    }

    // Terminal operations left open when the program stopped show at the next login; the cashier
    // settles them from the list: one did not go through, one the terminal charged is recorded.
    void openTerminalOutcomesAfterARestart()
    {
        const QString charged = "sale-charged-before-the-restart";
        {
            LocalStore store(m_dir.path(), "devav-demo.db", m_clock, m_secrets);
            TerminalJournal journal(store, m_clock);
            SaleSnapshot sold;
            sold.cashier = { { "id", "demo-cashier" }, { "name", "Айгүл" } };
            sold.lines = { CartLine { "k1", "", "Кофе", "", 1500, 1, false } };
            sold.total = 1500;
            sold.payments = { Payment { "card", 1500, {}, {} } };
            TerminalAttempt attempt;
            attempt.kind = "purchase";
            attempt.terminalRecordId = "t-halyk";
            attempt.terminalName = "Halyk 1";
            attempt.provider = "halyk";
            attempt.amount = 1500;
            attempt.cashierName = "Айгүл";
            attempt.saleUuid = "sale-left-open";
            attempt.sale = purchaseSnapshot(makeReceipt(sold, 0, m_clock));
            journal.open(attempt);
            attempt.saleUuid = charged;
            attempt.result = cardResult("HLK-20931", "000777", "4400***1234").toJson();
            journal.open(attempt);
            TerminalAttempt refund = attempt;
            refund.kind = "refund";
            refund.saleUuid.clear();
            refund.result = {};
            refund.amount = 800;
            refund.receiptNo = 3;
            journal.open(refund); // for the screenshots; settled as not done
        }
        auto host = startTill();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        ApplicationRoot *root = host->root();
        const AppSettings before = root->settings();
        const auto restore = qScopeGuard([root, before] { root->onSaveSettings(before); });
        QQuickWindow *window = host->window();
        QTRY_COMPARE(host->root()->checkout()->openAttempts().count(), 3);
        QTRY_VERIFY(findItem(window->contentItem(), "attemptsPill")->isVisible());
        inEveryLook(root, [&](const QString &look) {
            if (look == "ru-light")
                snapshot(window, "attempts-pill-ru-light");
            if (sale->dialog() == SaleDialog::None) {
                click(window, "attemptsPill");
                QTRY_COMPARE(sale->dialog(), SaleDialog::Attempts);
            }
            snapshot(window, "attempts-dialog-" + look);
        });
        click(window, "attemptConfirm0");
        QTRY_VERIFY(findItem(window->contentItem(), "adminPinPanel")->isVisible());
        snapshot(window, "attempts-pin-ru-dark");
        click(window, "attemptPinBack");

        click(window, "attemptNotDone0");
        QTRY_COMPARE(host->root()->checkout()->openAttempts().count(), 2);
        QVERIFY(!root->store()->getReceipt("sale-left-open"));
        click(window, "attemptRecord0");
        QTRY_COMPARE(host->root()->checkout()->openAttempts().count(), 1);
        const std::optional<QJsonObject> stored = root->store()->getReceipt(charged);
        QVERIFY(stored);
        const Receipt receipt = Receipt::fromJson(*stored);
        QVERIFY(receipt.receiptNo > 0);
        QCOMPARE(receipt.payments.first().terminal.toObject().value("txId").toString(), QString("000777"));
        click(window, "attemptNotDone0");
        QTRY_COMPARE(sale->dialog(), SaleDialog::None); // nothing left: the list closes
        QVERIFY(!findItem(window->contentItem(), "attemptsPill")->isVisible());
        QCOMPARE(TerminalJournal(*root->store(), m_clock).openAttempts().size(), 0);
    }

    // A second monitor as the customer display: its window follows the sale (item and price, then
    // the change) and greets when the cart is empty; on the till's own monitor it opens beside the
    // till rather than over it.
    void secondMonitorShowsTheSale()
    {
        auto host = startTill();
        ApplicationRoot *root = host->root();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        AppSettings settings = root->settings();
        settings.vfd
            = { { "enabled", true }, { "kind", "screen" }, { "screen", QGuiApplication::primaryScreen()->name() } };
        root->onSaveSettings(settings);

        QQuickWindow *customer = nullptr;
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (window->objectName() == "customerScreen")
                customer = qobject_cast<QQuickWindow *>(window);
        QVERIFY(customer);
        QTRY_VERIFY(customer->isVisible());
        QCOMPARE(customer->visibility(), QWindow::Windowed); // beside the till, not over it
        const auto lineText = [customer](const char *name) {
            return findItem(customer->contentItem(), name)->property("text").toString();
        };

        scan(*host, codeOf(*sale, 7));
        QTRY_COMPARE(sale->cart().lines().size(), std::size_t(1));
        const CartLine line = sale->cart().lines().front();
        QTRY_COMPARE(lineText("customerLine1"), twoColumn(line.name, formatAmount(line.price)));
        snapshot(customer, "customer-screen-item-kk-light");

        QTest::keyClick(host->window(), Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        sale->payment().keypadChange("20000");
        QTest::keyClick(host->window(), Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QTRY_COMPARE(lineText("customerLine2"),
            twoColumn(Translator::t(root->language()->lang(), "vfdChange"), formatAmount(20000 - line.price)));
        inEveryLook(root, [&](const QString &look) { snapshot(customer, "customer-screen-change-" + look); });

        sale->logout();
        QTRY_COMPARE(root->screen(), QString("login"));
        QTRY_VERIFY(findItem(customer->contentItem(), "customerShop")->property("text").toString() == root->shopName());
        snapshot(customer, "customer-screen-idle");
        settings = root->settings();
        settings.vfd["enabled"] = false;
        root->onSaveSettings(settings);
        QTRY_VERIFY(!customer->isVisible());
    }
    // A Kaspi terminal that took the start of a payment and never answered: the customer may be paying
    // at that moment, so when the cashier stops waiting the till says the outcome is open and points to
    // the terminal's screen; nothing is stored, the attempt stays, and no second start is sent.
    void unansweredKaspiStartLeavesTheOutcomeOpen()
    {
        KaspiSimulator kaspi(m_clock);
        QVERIFY(kaspi.listen());
        auto host = startTill();
        ApplicationRoot *root = host->root();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        saveTerminals(*root->store(),
            { TerminalRecord::fromJson(
                { { "id", "t-kaspi" }, { "provider", "kaspi" }, { "name", "Kaspi у кассы" }, { "host", "127.0.0.1" },
                    { "port", kaspi.port() }, { "token", kCanaries[0] }, { "refreshToken", kCanaries[1] } }) });
        const auto forget = qScopeGuard([root] { saveTerminals(*root->store(), {}); });
        TerminalSimulator::Fault silent;
        silent.kind = TerminalSimulator::Fault::Silent;
        kaspi.setFault("/v2/payment", silent);
        const qsizetype stored = root->store()->listReceipts().size();
        QQuickWindow *window = host->window();

        QTRY_COMPARE(window->activeFocusItem()->objectName(), QString("searchField"));
        scan(*host, codeOf(*sale, 7));
        QTest::keyClick(window, Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        sale->payment().setMethod("card");
        QTRY_VERIFY(host->root()->checkout()->choice().shown()
            && host->root()->checkout()->choice().availability(0) == "online");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::TerminalPay);
        QTRY_COMPARE(kaspi.held(), 1);
        click(window, "termStopWait");
        QTRY_COMPARE(host->root()->checkout()->payment()->state(), QString("unknown"));
        QVERIFY(!host->root()->checkout()->payment()->canRecheck());
        const auto shown = [window](const char *name) {
            QQuickItem *item = findItem(window->contentItem(), name);
            return item && item->isVisible() ? item->property("text").toString() : QString();
        };
        QTRY_COMPARE(shown("terminalStateText"), Translator::t(root->settings().lang, "termUnknown"));
        QCOMPARE(shown("terminalStateHint"), Translator::t(root->settings().lang, "termCheckScreen"));
        QVERIFY(findItem(window->contentItem(), "termNotPaid")->isVisible());
        QVERIFY(!findItem(window->contentItem(), "termRetry")->isVisible());
        inEveryLook(root, [&](const QString &look) { snapshot(window, "terminal-pay-start-unanswered-" + look); });
        QCOMPARE(root->store()->listReceipts().size(), stored);
        QCOMPARE(TerminalJournal(*root->store(), m_clock).openAttempts().size(), 1);
        QCOMPARE(kaspi.count("/v2/payment"), 1);

        // The terminal shows nothing: the cashier closes it as not paid, and the sale can be paid again.
        click(window, "termNotPaid");
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QCOMPARE(TerminalJournal(*root->store(), m_clock).openAttempts().size(), 0);
        sale->closeDialog();
        sale->demoAids().clear();
    }

    // Card payments through the bank terminals on loopback: a Kaspi card payment stores the receipt
    // with the terminal's result after exactly one purchase request, a QR payment stores the order
    // number, a decline stores nothing and says why, a Halyk terminal switched off mid-payment ends in
    // the open outcome settled by the administrator; a card refund goes back through the same terminal.
    void cardPaymentsThroughTheTerminals()
    {
        KaspiSimulator kaspi(m_clock);
        HalykSimulator halyk(m_clock);
        QVERIFY(kaspi.listen() && halyk.listen());
        auto host = startTill();
        ApplicationRoot *root = host->root();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        saveTerminals(*root->store(),
            { TerminalRecord::fromJson(
                  { { "id", "t-kaspi" }, { "provider", "kaspi" }, { "name", "Kaspi у кассы" }, { "host", "127.0.0.1" },
                      { "port", kaspi.port() }, { "token", kCanaries[0] }, { "refreshToken", kCanaries[1] } }),
                TerminalRecord::fromJson({ { "id", "t-halyk" }, { "provider", "halyk" }, { "name", "Halyk" },
                    { "host", "127.0.0.1" }, { "port", halyk.port() } }) });
        QQuickWindow *window = host->window();

        const auto payByCard = [&](int terminalRow) {
            QTRY_COMPARE(window->activeFocusItem()->objectName(), QString("searchField"));
            scan(*host, codeOf(*sale, 7));
            QTest::keyClick(window, Qt::Key_F12);
            QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
            sale->payment().setMethod("card");
            TerminalChoiceModel &choice = host->root()->checkout()->choice();
            QTRY_VERIFY(choice.shown() && choice.availability(0) == "online" && choice.availability(1) == "online");
            click(window, QStringLiteral("terminal_%1").arg(terminalRow));
            QTRY_COMPARE(choice.selectedIndex(), terminalRow);
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_COMPARE(sale->dialog(), SaleDialog::TerminalPay);
        };
        const auto lastReceipt = [&] { return root->store()->listReceipts().first(); };
        const auto cardTerminal = [](const QJsonObject &receipt) {
            for (const QJsonValue payment : receipt["payments"].toArray())
                if (payment["method"] == "card")
                    return payment["terminal"].toObject();
            return QJsonObject();
        };

        payByCard(0);
        snapshot(window, "terminal-pay-wait-kk-light");
        QTRY_COMPARE_WITH_TIMEOUT(sale->dialog(), SaleDialog::None, 10000);
        QJsonObject paid = cardTerminal(lastReceipt());
        QCOMPARE(kaspi.count("/v2/payment"), 1);
        QCOMPARE(paid["provider"].toString(), QString("kaspi"));
        QCOMPARE(paid["method"].toString(), QString("card"));
        QCOMPARE(paid["terminalName"].toString(), QString("Kaspi у кассы"));
        QVERIFY(paid["txId"].toString().startsWith("6"));
        QCOMPARE(paid["cardMask"].toString(), QString("4400 43** **** 1234"));
        const QJsonObject cardSale = lastReceipt();

        kaspi.script.qr = true;
        payByCard(0);
        QTRY_COMPARE_WITH_TIMEOUT(sale->dialog(), SaleDialog::None, 10000);
        QCOMPARE(cardTerminal(lastReceipt())["method"].toString(), QString("qr"));
        QVERIFY(cardTerminal(lastReceipt())["txId"].toString().startsWith("Q"));

        kaspi.script = {};
        kaspi.script.outcome = KaspiSimulator::Script::Fail;
        const int stored = root->store()->listReceipts().size();
        payByCard(0);
        QTRY_COMPARE_WITH_TIMEOUT(host->root()->checkout()->payment()->state(), QString("fail"), 10000);
        QCOMPARE(host->root()->checkout()->payment()->message(), QString("Операция отклонена"));
        inEveryLook(root, [&](const QString &look) { snapshot(window, "terminal-pay-fail-" + look); });
        click(window, "termBack");
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QCOMPARE(root->store()->listReceipts().size(), stored);
        snapshot(window, "terminal-choice-ru-dark");

        // Halyk, switched off while the customer is at it: an open outcome, no recheck, the administrator.
        halyk.script.operationMs = 60'000;
        click(window, "terminal_1");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::TerminalPay);
        QTRY_COMPARE(halyk.held(), 1);
        halyk.switchOff();
        QTRY_COMPARE(host->root()->checkout()->payment()->state(), QString("unknown"));
        QVERIFY(!host->root()->checkout()->payment()->canRecheck());
        snapshot(window, "terminal-pay-unknown-ru-dark");
        click(window, "termAdminConfirm");
        QTRY_COMPARE(host->root()->checkout()->payment()->state(), QString("admin"));
        snapshot(window, "terminal-pay-admin-ru-dark");
        host->root()->checkout()->payment()->checkPin("1234");
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        const QJsonObject confirmedSale = lastReceipt();
        paid = cardTerminal(lastReceipt());
        QCOMPARE(paid["provider"].toString(), QString("halyk"));
        QCOMPARE(paid["manual"].toBool(), true);
        QVERIFY(!paid["approvedByName"].toString().isEmpty());

        // The first card sale back through the Kaspi terminal.
        kaspi.script = {};
        sale->openRefund(Receipt::fromJson(cardSale), {});
        QTRY_VERIFY(sale->refundDialog());
        sale->refundDialog()->whole();
        sale->refundDialog()->setMethod("card");
        sale->refunds().confirm();
        QTRY_VERIFY(host->root()->checkout()->refund());
        snapshot(window, "terminal-refund-wait-ru-dark");
        QTRY_COMPARE_WITH_TIMEOUT(sale->dialog(), SaleDialog::None, 10000);
        QCOMPARE(kaspi.count("/v2/refund"), 1);
        // The refund names the attempt it records, so a restart before the attempt closed cannot
        // record it again.
        QVERIFY(!root->store()->loadRefunds().last().toObject()["attemptId"].toString().isEmpty());
        QJsonObject refund = root->store()->loadRefunds().last().toObject()["terminal"].toObject();
        QCOMPARE(refund["provider"].toString(), QString("kaspi"));
        QVERIFY(!refund["manual"].toBool());

        // The payment the administrator confirmed has no terminal operation behind it: returned by hand.
        sale->openRefund(Receipt::fromJson(confirmedSale), {});
        QTRY_VERIFY(sale->refundDialog());
        sale->refundDialog()->whole();
        sale->refundDialog()->setMethod("card");
        sale->refunds().confirm();
        QTRY_VERIFY(host->root()->checkout()->refund());
        QCOMPARE(host->root()->checkout()->refund()->state(), QString("manual"));
        QCOMPARE(host->root()->checkout()->refund()->reasonKey(), QString("trNoTx"));
        snapshot(window, "terminal-refund-manual-ru-dark");
        click(window, "termDone");
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        refund = root->store()->loadRefunds().last().toObject()["terminal"].toObject();
        QCOMPARE(refund["provider"].toString(), QString("halyk"));
        QVERIFY(refund["manual"].toBool());
        QCOMPARE(halyk.count("refund"), 0);
        saveTerminals(*root->store(), {}); // the next test's till starts without them
    }
};

QTEST_MAIN(TestSelling)
#include "tst_selling.moc"
