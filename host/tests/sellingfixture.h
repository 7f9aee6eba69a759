#pragma once

// The real program offscreen on a demo till in a folder of the test case's own: starting it, logging
// in, pressing and typing as a cashier does, the loopback printer, and the checks every screen passes.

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

namespace kassa::test {

// A card payment's answer from the Halyk terminal "Halyk 1".
inline TerminalResult cardResult(const QString &terminalId, const QString &txId, const QString &cardMask)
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
inline const QStringList kCanaries { "CANARY-SELLING-KASPI-ACCESS", "CANARY-SELLING-KASPI-REFRESH" };

// Every screen the test visits: no secret in any of its texts; and a screenshot for a person to look
// at, when asked for.
inline void snapshot(QQuickWindow *window, const QString &name)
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
inline void bonusSwitchReadable(QQuickWindow *window, const QString &look)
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
inline void historyActionsFitThePane(QQuickWindow *window, const QString &look)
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

// The payment dialog's terminal tiles show their titles and hints whole: none elided.
inline void choiceTextsWhole(QQuickWindow *window, const QString &look)
{
    QVERIFY(QQuickTest::qWaitForPolish(window));
    QQuickItem *tiles = findItem(window->contentItem(), "terminalChoice");
    QVERIFY2(tiles && tiles->isVisible(), qPrintable(look));
    int seen = 0;
    const std::function<void(QQuickItem *)> check = [&](QQuickItem *item) {
        if (item->isVisible() && item->inherits("QQuickText")) {
            ++seen;
            QVERIFY2(
                !item->property("truncated").toBool(), qPrintable(look + ": " + item->property("text").toString()));
        }
        for (QQuickItem *child : item->childItems())
            check(child);
    };
    check(tiles);
    QVERIFY2(seen >= 4, qPrintable(look));
}

// The Kaspi terminal of the card tests on a simulator's port, with the canary tokens of a protected link.
inline TerminalRecord kaspiTerminal(quint16 port)
{
    return TerminalRecord::fromJson({ { "id", "t-kaspi" }, { "provider", "kaspi" }, { "name", "Kaspi у кассы" },
        { "host", "127.0.0.1" }, { "port", int(port) }, { "token", kCanaries[0] }, { "refreshToken", kCanaries[1] } });
}

// Every toast on screen keeps clear of the open dialogs' titles and of the field that has the focus.
inline void toastsKeepClear(QQuickWindow *window, const QString &where)
{
    QList<QQuickItem *> toasts;
    QList<QQuickItem *> titles;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->objectName() == QLatin1String("toast"))
            toasts.append(item);
        if (item->objectName() == QLatin1String("dialogTitle"))
            titles.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(window->contentItem());
    QVERIFY2(!toasts.isEmpty(), qPrintable(where + ": no toast"));
    // Measured where they come to rest.
    QVERIFY(QTest::qWaitFor([&] {
        return std::all_of(
            toasts.begin(), toasts.end(), [](QQuickItem *t) { return t->property("rise").toReal() == 0; });
    }));
    QVERIFY(QQuickTest::qWaitForPolish(window));
    const auto sceneRect
        = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    QList<QQuickItem *> keep = titles;
    if (QQuickItem *focused = window->activeFocusItem(); focused && focused != window->contentItem())
        keep.append(focused);
    for (QQuickItem *toast : std::as_const(toasts))
        for (QQuickItem *other : std::as_const(keep))
            QVERIFY2(!sceneRect(toast).intersects(sceneRect(other)),
                qPrintable(
                    where + ": a toast covers " + other->objectName() + " " + other->property("text").toString()));
}

// Both themes in both languages, one after the other: look names "kk-light", "ru-dark"...
inline void inEveryLook(ApplicationRoot *root, const std::function<void(const QString &look)> &shoot)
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

class SellingFixture {
protected:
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
        return sale.session().index.items().at(uint32_t(position)).barcodes.first();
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

    // The interface is loaded once, in demo mode; a QML warning fails the test.
    void setUp()
    {
        QVERIFY(initInterface());
        QVERIFY(ModeFlag(Host::modeFlagPath(m_dir.path())).setDemo(true));
        QTest::failOnWarning(QRegularExpression("qrc:/"));
    }
};

} // namespace kassa::test
