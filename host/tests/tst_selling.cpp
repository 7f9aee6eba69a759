// A day at the demo till, offscreen with the real program's parts: a cashier logs in, scans, and
// takes a cash sale with change, a mixed sale, a debt sale, a free sale and a sale paid by bonus;
// every receipt is stored "pending" with the next number and the demo server marks it "synced". A
// held sale outlives the program and another cashier restores it.

#include "host/tests/sellingfixture.h"

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using namespace kassa;
using namespace kassa::test;

class TestSelling : public QObject, public SellingFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUp(); }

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
        while (priceFor(sale->session().index.items().at(uint32_t(cheap)), "retail", "retail") > 1000
            || sale->session().index.items().codeBegin(uint32_t(cheap))
                == sale->session().index.items().codeEnd(uint32_t(cheap)))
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
        // A trigger that meets a pass already running is dropped (the next beat sends): asked again.
        QTRY_COMPARE_WITH_TIMEOUT((host->root()->link().sync(),
                                      host->root()->store()->loadRefunds().at(0).toObject().value("status").toString()),
            QString("synced"), 10000);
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
        uint32_t weighed = 0;
        while (weighed < items.size() && (items.at(weighed).unit != "кг" || items.at(weighed).barcodes.isEmpty()))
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
        // How far below the top of its scrolling view the item sits: room for its label above it.
        const auto roomAbove = [](QQuickItem *item) {
            for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
                if (view->inherits("QQuickFlickable") && view->clip())
                    return item->mapToScene(QPointF(0, 0)).y() - view->mapToScene(QPointF(0, 0)).y();
            }
            return 1e9;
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
        QTRY_VERIFY2(roomAbove(host_) >= 24, qPrintable(QString::number(roomAbove(host_))));
        QCOMPARE(screen->height(), screenHeight);
        snapshot(window, "settings-keyboard");
        click(window, "portField");
        QQuickItem *port = findItem(root, "portField");
        QTRY_COMPARE(shownHeight(port), port->height());
        QTRY_VERIFY2(roomAbove(port) >= 24, qPrintable(QString::number(roomAbove(port))));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);

        // The universal item with the keyboard open: its name's label in sight, a way to add in sight.
        QTest::keyClick(window, Qt::Key_F3);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Universal);
        QTRY_VERIFY(findItem(root, "uniName")->hasActiveFocus());
        QTRY_VERIFY(findItem(root, "keyboard")->height() > 200);
        inEveryLook(host->root(), [&](const QString &look) {
            QQuickItem *label = findItem(root, "uniNameLabel");
            QTRY_COMPARE(shownHeight(label), label->height());
            QQuickItem *add = findItem(root, "uniAdd");
            // Scene positions carry fractions (a centred box): a part of a pixel is rounding, not a cut.
            QTRY_VERIFY2(add->isVisible() && shownHeight(add) > add->height() - 0.5,
                qPrintable(look + ": " + QString::number(shownHeight(add))));
            snapshot(window, "universal-keyboard-" + look);
        });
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
        // One focus ring: the search's; no amount field is marked as the keypad's meanwhile.
        const std::function<void(QQuickItem *)> oneRing = [&](QQuickItem *item) {
            if (item->isVisible() && item->objectName().startsWith("field_"))
                QVERIFY2(item->property("border").value<QObject *>()->property("width").toInt() == 1,
                    qPrintable(item->objectName()));
            for (QQuickItem *child : item->childItems())
                oneRing(child);
        };
        oneRing(findItem(root, "payDialog") ? findItem(root, "payDialog") : root);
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
        QCOMPARE(sale->cart().lines().front().itemId, sale->session().index.items().id(5));
    }

    // What a cashier types with the wrong layout on, or in Kazakh Latin, finds the goods, under a
    // quiet heading.
    void searchForgivesLayoutAndScript()
    {
        auto host = startTill();
        AppSettings keys = host->root()->settings();
        keys.touch = false;
        host->root()->onSaveSettings(keys);
        SaleScreenModel *sale = logIn(*host, "demo-cashier");
        QVERIFY(sale);
        QQuickItem *root = host->window()->rootObject();
        const std::pair<QString, QString> typed[] = { { "vjkjrj", "молоко" }, { "qant", "қант" } };
        for (const auto &[query, found] : typed) {
            sale->search().setText(query);
            QVERIFY2(!sale->search().results().isEmpty(), qPrintable(query));
            QVERIFY2(sale->search().results().first().toMap().value("name").toString().toLower().contains(found),
                qPrintable(sale->search().results().first().toMap().value("name").toString()));
            QTRY_VERIFY(findItem(root, "searchResults")->isVisible());
            QQuickItem *heading = findItem(root, "searchGuess");
            QTRY_VERIFY(heading && heading->isVisible());
            inEveryLook(host->root(), [&](const QString &look) {
                QTRY_COMPARE(heading->property("text").toString(),
                    Translator::t(host->root()->language()->lang(), "searchGuess") + "…");
                snapshot(host->window(), "search-guess-" + query + "-" + look);
            });
        }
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

        sale->search().setText(sale->session().index.items().name(7).section(' ', 0, 0));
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
        sale->search().setText(sale->session().index.items().name(7).section(' ', 0, 0));
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(sale->search().highlight(), 0);
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(sale->search().highlight(), -1);
        QVERIFY(!sale->search().text().isEmpty());
        QTest::keyClick(window, Qt::Key_Down);
        sale->search().setText(sale->search().text() + "x");
        QCOMPARE(sale->search().highlight(), -1);

        // Refused scans one after the other: their toasts never cover the scanner's field.
        sale->search().setText(QString());
        for (int i = 0; i < 3; ++i)
            scan(*host, "000000000" + QString::number(i));
        toastsKeepClear(host->window(), "three refused scans");
    }
};

QTEST_MAIN(TestSelling)
#include "tst_selling.moc"
