// The root: start-up and the screen it chooses, the settings, the records it takes, leaving the program.

#include "app/tests/rootfixture.h"

using namespace kassa;
using namespace kassa::test;

// Runs the whole root on a store in a folder of the fixture, which supplies seed(), makeRoot() and
// the shared clock, secrets and mode. Tests that need stored records call seed() before they make
// the root, because start() reads them. QObject has to stay the first base class, as moc requires.
class TestApplicationRoot : public QObject, public RootFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a store filled by one
    // test is not seen by the next.
    void init() { reset(); }

    void firstStartShowsTheSetupScreen()
    {
        auto root = makeRoot();
        // Making the root leaves it on the boot screen; start() is what chooses the next one. With
        // no device link stored that is the setup screen, and there is no backend to talk to.
        QCOMPARE(root->screen(), QString("boot"));
        root->start();
        QCOMPARE(root->screen(), QString("setup"));
        QVERIFY(root->link().api() == nullptr);
        QCOMPARE(root->language()->lang(), QString("kk"));
    }

    void languageChoiceIsStoredAtOnce()
    {
        {
            // The inner block destroys the first root before the second is made, so the language
            // can reach the second only through the store.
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
        QVERIFY(root->closing()->allowClose());
        root->store()->putHeld({ { "id", "a" }, { "createdAt", m_clock.nowIso() } });
        root->store()->putHeld({ { "id", "b" }, { "createdAt", m_clock.nowIso() } });
        // A refusal also sets the warning to the number of sales at stake, here the two held ones.
        QVERIFY(!root->closing()->allowClose());
        QCOMPARE(root->closing()->warning(), 2);
        QSignalSpy quit(root->closing(), &ClosingGuard::quitRequested);
        root->closing()->quit();
        QCOMPARE(quit.size(), 1);
        QVERIFY(root->closing()->allowClose()); // a confirmed exit is not questioned again
    }

    void finishedSaleIsStoredCountedAndSent()
    {
        // The numbers to follow: the card starts with 1250, the sale spends 1000 of it, and 250
        // must remain both in memory and in the store.
        const QJsonObject card { { "_id", "card-2" }, { "code", "0400019000037" }, { "kind", "cashback" },
            { "percent", 5 }, { "balance", 1250 }, { "validDays", 365 } };
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} }, { "cards", QJsonArray { card } } });
        auto root = makeRoot();
        int passes = 0;
        // Replaces the real exchange with one that counts its runs and reports the store's own
        // number of unsent receipts, so pendingCount() below reflects what was really stored.
        root->sync()->setPass([&passes](Backend &, LocalStore &store) -> QCoro::Task<SyncReport> {
            ++passes;
            co_return SyncReport { {}, store.countUnsyncedReceipts(), false };
        });
        root->start();
        // Starting may already run a pass, so the test measures the difference instead of a fixed
        // number.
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
        // The card had no activation time, so its first use sets it to the time of the receipt.
        QCOMPARE(updated.value("activatedAt").toString(), receipt.createdAt);
        // The stored list of cards must match the one in memory, or the old balance would be back
        // after a restart.
        QCOMPARE(root->store()->getKV("cards")->toArray().first().toObject(), updated);

        root->records().onReceipt(receipt); // the same receipt again replaces, never doubles
        QCOMPARE(root->store()->listReceipts().size(), 1);
        QCOMPARE(root->sync()->pendingCount(), 1);
    }

    // The receipt must be written before anything else happens. If the bonus were taken off first,
    // a failed write would cost the customer 100 with no sale to show for it.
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
            // The error must reach the caller, which would otherwise take the sale as recorded.
            QVERIFY_THROWS_EXCEPTION(StoreError, root->records().onReceipt(receipt));
        }
        // None of the later steps may have run: nothing waits to be sent, the card still has its
        // 100 and no new pass was started.
        QCOMPARE(root->sync()->pendingCount(), 0);
        QCOMPARE(root->reference().cards().first().toObject().value("balance").toDouble(), 100.0);
        QCOMPARE(passes, passesBefore);
        QCOMPARE(root->store()->listReceipts().size(), 0);
    }

    void unusableStoreStaysOnTheBootScreenWithAMessage()
    {
        // Fills the database's file name with bytes that are no database. This has to happen
        // before the root starts, as that is when the file is opened.
        QFile junk(m_dir->filePath("devav.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(2048, 'x'));
        junk.close();
        auto root = makeRoot();
        root->start();
        QCOMPARE(root->screen(), QString("boot"));
        QVERIFY(root->startError().contains("devav.db"));
        // Counting held sales has to work without a usable store too, and gives zero then.
        QCOMPARE(root->closing()->countHeld(), 0);
    }

    // The same call switches the mode on and off again. Both times the new mode is already set in
    // the mode object and a restart is asked for.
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

    void settingsThatCannotBeStoredAreNotTaken()
    {
        // No theme is stored, so the "light" seen below is the default and any stored theme could
        // only come from the refused save.
        seed({ { "settings", QJsonObject { { "lang", "ru" } } } });
        auto root = makeRoot();
        root->start();
        AppSettings next = root->settings();
        next.theme = "dark";
        {
            const ReadOnlyStore readOnly;
            QVERIFY_THROWS_EXCEPTION(StoreError, root->onSaveSettings(next));
        }
        // Neither side may have moved: the theme in use is still the old one, and the stored
        // object has no theme entry, which reads as an empty string.
        QCOMPARE(root->theme(), QString("light"));
        QCOMPARE(root->store()->getKV("settings")->toObject().value("theme").toString(), QString());
    }

    void closeWithAnUnpaidCartAsksAndKeepsIt()
    {
        seed({ { "device", link() }, { "bootstrap", QJsonObject {} } });
        auto root = makeRoot();
        root->start();
        root->session()->setCashier(kAigul);
        QVERIFY(root->closing()->allowClose()); // an empty cart is nothing to lose
        // An unpaid cart counts as one sale at stake. Together with the one held below that makes
        // the warning 2.
        root->sale()->cart().setLines({ CartLine { "k1", "i1", "Сүт", "шт", 500, 1, false } });
        root->store()->putHeld({ { "id", "a" }, { "createdAt", m_clock.nowIso() } });
        QVERIFY(!root->closing()->allowClose());
        QCOMPARE(root->closing()->warning(), 2);
        QSignalSpy quit(root->closing(), &ClosingGuard::quitRequested);
        // The confirmed exit puts the cart among the held sales: their number goes from 1 to 2 and
        // the cart is empty, so the goods can be called up again later.
        root->closing()->quit();
        QCOMPARE(quit.size(), 1);
        QCOMPARE(root->closing()->countHeld(), 2);
        QCOMPARE(root->sale()->cart().count(), 0);
    }

    void receiptPrintsEvenWhenTheCashierLogsOutAtOnce()
    {
        // The printer accepts a job only when the test lets it, like a drawer kick still connecting.
        struct Printer {
            // Starts at zero, so a print job blocks until the test releases it. The mutex guards
            // the list, which the job bodies fill while the test reads it.
            QSemaphore open;
            QMutex mutex;
            QList<QByteArray> jobs;
        } printer;
        // Declared after the printer and before the root: the root goes first, and the commands go
        // before the printer their bodies refer to.
        DeviceCommands devices;
        // The function returns a body that runs later, or a text for a refusal. The body copies
        // the arguments because the call that passed them is over by the time it runs.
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
        // Made by hand instead of through makeRoot() in order to pass in the test's own device
        // commands.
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
        // Sent directly in place of a whole payment, since only what follows a completed sale
        // matters here. The logout comes while no job has been let through yet.
        Q_EMIT root->sale()->saleCompleted(receipt);
        root->onLogout();
        // The logout does not wait for the printer: the login screen is there while the jobs are
        // still blocked.
        QCOMPARE(root->screen(), QString("login"));
        // One permit for each expected job. With fewer, a body would stay blocked and
        // waitForDone() below would not return.
        printer.open.release(3);
        const auto jobs = [&printer] {
            const QMutexLocker lock(&printer.mutex);
            return printer.jobs.size();
        };
        // The drawer kick, then the receipt; and the shift report of the logout (on by default).
        QTRY_COMPARE_WITH_TIMEOUT(jobs(), 3, 10000);
        // The bodies use local variables of this test, so they must have finished before it ends.
        devices.waitForDone();
    }

    // The jobs column counts one refund; the test makes two and therefore expects twice that
    // number.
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
        // Sells three units for 1500, then gives back one unit twice. Number, store, sending and
        // printing are checked for each kind of printer and payment.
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
        // Split so that either method covers the 500 given back, which lets the cash and card rows
        // share one sale.
        sale.payments = { Payment { "cash", 1000, 1000.0, {} }, Payment { "card", 500, std::nullopt, {} } };
        const Receipt receipt = makeReceipt(sale, takeNextReceiptNo(*root->store()), m_clock);
        root->records().onReceipt(receipt);
        // Taken after the sale was recorded, because the sale starts a pass as well and only the
        // refund's own pass should count.
        const int passesBefore = passes;

        // One unit of the first line, so 500 out of 1500. The last argument is the approver; the
        // cashier is taken from the session, as the two names checked below show.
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
        // Three were sold and one has come back, which leaves 2. The refunds are read from the
        // store, so this also shows that the first was saved in a form that can be read back.
        QCOMPARE(remainingQty(receipt, refunds), QList<double> { 2 });
        QCOMPARE(root->records().onRefund(receipt, { refundLines(receipt, { 1 }), method, 500, {}, {} }).refundNo, 2);

        const auto count = [&] {
            const QMutexLocker lock(&mutex);
            return printed.size();
        };
        // Two refunds give 4 jobs for cash, 2 for card and 0 without a printer. The sale itself
        // adds none, as automatic printing is off.
        QTRY_COMPARE_WITH_TIMEOUT(count(), 2 * jobs, 10000);
        devices.waitForDone();
        // The drawer has to open before the receipt is printed. Without a printer the list is
        // empty and has no first element, hence the check on jobs.
        if (method == "cash" && jobs > 0)
            QCOMPARE(printed.first(), byteArrayToJson(drawerKickBytes()));
        // A failed print shows up only as a toast, so the toasts are searched too; the message is
        // put into the test's output.
        for (const QVariantList &toast : toasts)
            QVERIFY2(toast.at(1).toString() != "printFailed", qPrintable(toast.at(2).toMap().value("msg").toString()));
    }
};

QTEST_MAIN(TestApplicationRoot)
#include "tst_applicationroot.moc"
