// The administrator's screen offscreen with the real program's parts: the drawer and the shift report,
// adding bank terminals, card payments through the terminal simulators and the outcomes left open,
// and the second monitor's customer view.

#include "host/tests/sellingfixture.h"

#include <QScreen>

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using namespace kassa;
using namespace kassa::test;

class TestAdministering : public QObject, public SellingFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUp(); }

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

        // Between its tabs the dialog keeps its title, tabs and close button where they are, in every look.
        const auto sceneRect = [window](const char *name) {
            (void)QQuickTest::qWaitForPolish(window);
            QQuickItem *dialog = findItem(window->contentItem(), "adminDialog");
            // Measured once the box has stopped moving (its opening animation).
            QQuickItem *box = dialog ? findItem(dialog, "dialogBox") : nullptr;
            (void)QTest::qWaitFor([box] {
                return box && qFuzzyCompare(box->scale(), 1.0) && qFuzzyIsNull(box->property("slide").toReal());
            });
            QQuickItem *found = dialog ? findItem(dialog, name) : nullptr;
            return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
        };
        inEveryLook(root, [&](const QString &look) {
            click(window, "adminTab_drawer");
            QTRY_COMPARE(panel->tab(), QString("drawer"));
            const QRectF tabs = sceneRect("adminTab_drawer");
            const QRectF close = sceneRect("dialogClose");
            QVERIFY2(!tabs.isEmpty() && !close.isEmpty(), qPrintable(look));
            for (const char *tab : { "terminals", "drawer", "terminals" }) {
                click(window, QStringLiteral("adminTab_%1").arg(tab));
                QTRY_COMPARE(panel->tab(), QString(tab));
                QVERIFY2(sceneRect("adminTab_drawer") == tabs, qPrintable(look + ": " + tab));
                QVERIFY2(sceneRect("dialogClose") == close, qPrintable(look + ": " + tab));
            }
        });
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
        toastsKeepClear(window, "the terminal form's refusal");
        QVERIFY(terminals->formOpen());
        QCOMPARE(terminals->count(), 0);

        type("termNameField", "Halyk 1");
        type("termHostField", " 127.0.0. 1");
        QCOMPARE(terminals->formHost(), QString("127.0.0.1"));
        type("termPortField", QString::number(halykPort));
        // On a touch screen the keyboard opened for the fields goes with the saved form.
        AppSettings touch = root->settings();
        touch.touch = true;
        root->onSaveSettings(touch);
        click(window, "termPortField");
        QQuickItem *keyboard = findItem(window->contentItem(), "keyboard");
        QTRY_VERIFY(keyboard->height() > 200);
        click(window, "termFormSave");
        QTRY_VERIFY(!terminals->formOpen());
        QCOMPARE(toasts.last().at(1).toString(), QString("saved"));
        QTRY_COMPARE(keyboard->height(), 0.0);
        touch.touch = false;
        root->onSaveSettings(touch);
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

    // A second monitor as the customer display, among two of one model: the window opens full-screen
    // on the chosen one and never on the till's own; it shows the items, the total in large type,
    // then the change, and greets when the cart is empty. A setting stored as a bare name finds the
    // monitor that is not the till's.
    void secondMonitorShowsTheSale()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.size() < 2)
            QSKIP("needs the two offscreen monitors of twoscreens.json (QT_QPA_PLATFORM=offscreen:configfile=...)");
        const auto keyOf = [&screens](const QScreen *screen) {
            const QRect at = screen->geometry();
            return QString("%1@%2,%3 %4x%5#%6")
                .arg(screen->name())
                .arg(at.x())
                .arg(at.y())
                .arg(at.width())
                .arg(at.height())
                .arg(screens.indexOf(screen));
        };
        auto host = startTill();
        ApplicationRoot *root = host->root();
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        QCOMPARE(host->window()->screen(), screens[0]);
        const auto showOn = [root](const QString &screen) {
            AppSettings settings = root->settings();
            settings.vfd = { { "enabled", true }, { "kind", "screen" }, { "screen", screen } };
            root->onSaveSettings(settings);
        };

        showOn(keyOf(screens[0])); // the till's own monitor: nothing opens over the cashier
        QQuickWindow *customer = nullptr;
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (window->objectName() == "customerScreen")
                customer = qobject_cast<QQuickWindow *>(window);
        QVERIFY(customer);
        QCoreApplication::processEvents();
        QVERIFY(!customer->isVisible());

        showOn(keyOf(screens[1]));
        QTRY_VERIFY(customer->isVisible());
        QCOMPARE(customer->screen(), screens[1]);
        QCOMPARE(customer->visibility(), QWindow::FullScreen);
        const auto textOf = [customer](const char *name) {
            QQuickItem *item = findItem(customer->contentItem(), name);
            return item && item->isVisible() ? item->property("text").toString() : QString();
        };

        scan(*host, codeOf(*sale, 7));
        QTRY_COMPARE(sale->cart().lines().size(), std::size_t(1));
        const CartLine line = sale->cart().lines().front();
        QTRY_COMPARE(textOf("customerRowName"), line.name);
        QCOMPARE(textOf("customerTotal"), formatMoney(line.price));
        inEveryLook(root, [&](const QString &look) { snapshot(customer, "customer-screen-items-" + look); });

        QTest::keyClick(host->window(), Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        sale->payment().keypadChange("20000");
        QTest::keyClick(host->window(), Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QTRY_VERIFY(textOf("customerChange").endsWith(formatMoney(20000 - line.price)));
        inEveryLook(root, [&](const QString &look) { snapshot(customer, "customer-screen-change-" + look); });

        // Stored before monitors were told apart: the bare name.
        showOn("HDMI");
        QTRY_VERIFY(customer->isVisible());
        QCOMPARE(customer->screen(), screens[1]);

        sale->logout();
        QTRY_COMPARE(root->screen(), QString("login"));
        QTRY_COMPARE(textOf("customerShop"), root->shopName());
        QVERIFY(!textOf("customerWelcome").isEmpty());
        snapshot(customer, "customer-screen-idle");
        AppSettings settings = root->settings();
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
        saveTerminals(*root->store(), { kaspiTerminal(kaspi.port()) });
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
            { kaspiTerminal(kaspi.port()),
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
        // Every tile of the choice, hints too, whole in both languages.
        inEveryLook(root, [&](const QString &look) {
            snapshot(window, "terminal-choice-" + look);
            choiceTextsWhole(window, look);
        });

        // Kaspi, whose customer never finishes: the wait stopped leaves the outcome open, and a recheck
        // that finds it still open says when it was answered.
        kaspi.script = {};
        kaspi.script.outcome = KaspiSimulator::Script::Running;
        const int kaspiPayments = kaspi.count("/v2/payment");
        click(window, "terminal_0");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::TerminalPay);
        TerminalFlow *kaspiPayment = host->root()->checkout()->payment();
        QTRY_COMPARE(kaspi.count("/v2/payment"), kaspiPayments + 1);
        const int polled = kaspi.count("/v2/status");
        QTRY_VERIFY(kaspi.count("/v2/status") > polled); // the till knows the process and asks after it
        click(window, "termStopWait");
        QTRY_COMPARE(kaspiPayment->state(), QString("unknown"));
        QVERIFY(kaspiPayment->canRecheck());
        QQuickItem *recheckedAt = findItem(window->contentItem(), "terminalRecheckedAt");
        QVERIFY(recheckedAt && !recheckedAt->isVisible());
        click(window, "termRecheck");
        QTRY_COMPARE(kaspiPayment->rechecks(), 1);
        QTRY_VERIFY(recheckedAt->isVisible());
        QVERIFY2(recheckedAt->property("text").toString().contains(QRegularExpression("\\d\\d:\\d\\d:\\d\\d")),
            qPrintable(recheckedAt->property("text").toString()));
        snapshot(window, "terminal-pay-rechecked-ru-dark");
        click(window, "termNotPaid");
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        kaspi.script = {};

        // Halyk, switched off while the customer is at it: an open outcome, no recheck, the administrator.
        halyk.script.operationMs = 60'000;
        click(window, "terminal_1");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::TerminalPay);
        QTRY_COMPARE(halyk.held(), 1);
        // The wait names the terminal and counts the time.
        const QString waitHint = findItem(window->contentItem(), "terminalStateHint")->property("text").toString();
        QVERIFY2(
            waitHint.contains("Halyk") && waitHint.contains(QRegularExpression("\\d:\\d\\d")), qPrintable(waitHint));
        snapshot(window, "terminal-pay-waiting-ru-dark");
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

QTEST_MAIN(TestAdministering)
#include "tst_administering.moc"
