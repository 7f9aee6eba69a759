// The sale screen's rules without a window: what an entered code becomes, the keys, the tiers, removal
// with undo and the demo fill, over a small shop catalog.

#include "core/i18n/translator.h"
#include "core/money/money.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "sale/cardstate.h"
#include "sale/cartmodel.h"
#include "sale/heldlistmodel.h"
#include "sale/paymentmodel.h"
#include "sale/receipthistorymodel.h"
#include "sale/receiptmaking.h"
#include "sale/refunddialogmodel.h"
#include "sale/refundrules.h"
#include "sale/salescreenmodel.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {
// Builds one catalog item in the JSON shape that catalogItemsFromJson reads. Zero means absent for
// both optional numbers: a wholesale of 0 leaves that tier out of sellPrice altogether rather than
// pricing it at 0, and a plu of 0 writes no weightPlu. An item without wholesale therefore has the
// retail price alone.
QJsonObject item(const QString &id, const QString &name, const QStringList &codes, double retail, double wholesale = 0,
    const QString &unit = QString(), int plu = 0)
{
    QJsonArray prices { QJsonObject { { "tierCode", "retail" }, { "value", retail } } };
    if (wholesale > 0)
        prices.append(QJsonObject { { "tierCode", "wholesale" }, { "value", wholesale } });
    QJsonObject json { { "_id", id }, { "name", name }, { "barcodes", QJsonArray::fromStringList(codes) },
        { "unit", unit }, { "sellPrice", prices } };
    if (plu)
        json.insert("weightPlu", plu);
    return json;
}

// A label of prefix 22, a PLU and a weight in grams, with its check digit.
QString weightLabel(int plu, int grams)
{
    // Both numbers are padded with zeros to five digits, so PLU 123 and 750 g give 220012300750,
    // and the check digit 6 completes 2200123007506. The width is a minimum, not a limit: a PLU or
    // weight above 99999 would make the label longer than 13 digits.
    const QString twelve = QStringLiteral("22%1%2").arg(plu, 5, 10, QChar('0')).arg(grams, 5, 10, QChar('0'));
    return twelve + QString::number(ean13CheckDigit(twelve));
}

} // namespace

// Fixture for the whole suite. QtTest calls init() before each test function and again before each
// data row, so each run gets an empty store, while the clock, language and temporary folder are
// shared. Tests build their models with makeModel() and drive them through the calls the screen
// would make, then read back signals, cart and store.
class TestSaleScreenModel : public QObject {
    Q_OBJECT

    int m_counter = 0;
    // A clock under the tests' control, handed to the store and to the models alike, so that
    // receipts and refunds are dated from one source.
    ManualClock m_clock;
    Language m_language;
    // Declared before m_store on purpose: members are destroyed in reverse order, so the fixture
    // lets go of its database before the folder holding it is removed.
    QTemporaryDir m_dir;
    MemorySecretStore m_secrets;
    std::shared_ptr<LocalStore> m_store;
    // While true, both store callbacks made in makeModel() throw instead of writing. They read it
    // at call time, so a test can flip it on a model that already exists.
    bool m_storeFails = false;
    // The reason given by a refused sale. It is read only while m_storeFails is true, and a
    // refused refund does not use it.
    StoreError::Reason m_failReason = StoreError::Reason::Other;

    // Makes a model over the current m_store, so init() must have run. Each name in rights becomes
    // a permission set to true; the default cashier has none. Two models made in one test share
    // the store, which is how a held sale passes from one cashier to the next. The callbacks
    // capture the fixture, so a model must not outlive it.
    std::unique_ptr<SaleScreenModel> makeModel(const QStringList &rights = {}, int extraItems = 0, bool touch = false)
    {
        // Each item is here for a rule: the milk code is stored with spaces around it, the two
        // batteries share one code, and the cheese has a PLU for scale labels. Prices are relied
        // on in sums further down, such as 520 and 480 for milk and 610 for sugar.
        QJsonArray items { item("milk", "Молоко 2,5% 1 л", { " 4870001234567 " }, 520, 480),
            item("sugar", "Қант 1 кг", { "4870009999996" }, 610, 560),
            item("twinA", "Батарейка AA", { "4600000000017" }, 300),
            item("twinB", "Батарейка AA (уп.)", { "4600000000017" }, 1150),
            item("cheese", "Сыр весовой", { "2000123" }, 4200, 3900, "кг", 123) };
        // Extra items have a price but no barcode, so they can enter the cart by search or demo
        // fill and never disturb the code lookups.
        for (int i = 0; i < extraItems; ++i)
            items.append(item(QString("x%1").arg(i), QString("Товар %1").arg(i), {}, 100));
        SaleSession session;
        QJsonObject permissions;
        for (const QString &right : rights)
            permissions.insert(right, true);
        session.cashier = { { "id", "7" }, { "name", "Айгүл Нұрланқызы" }, { "permissions", permissions } };
        session.boot = Bootstrap::fromJson({ { "shop", QJsonObject { { "name", "Дәмді" } } },
            { "pointOfSale", QJsonObject { { "name", "Касса 1" } } } });
        session.index = buildBarcodeIndex(catalogItemsFromJson(items));
        // Retail carries the true flag and is the tier the tests expect at the start and after a
        // reset. No item has a dealer price.
        session.tiers = { { "retail", "Розница", true }, { "wholesale", "Опт", false }, { "dealer", "Дилер", false } };
        // One card of each kind. The cashback code starts with 0, which the lookup without the
        // leading zero depends on, and its balance of 1250 is more than one milk costs but less
        // than the largest sale here, so both full and partial bonus payment can be tested.
        session.cards = { Card::fromJson({ { "_id", "c1" }, { "code", "0400019000037" }, { "kind", "cashback" },
                              { "percent", 5 }, { "balance", 1250 } }),
            Card::fromJson(
                { { "_id", "c2" }, { "code", "2000000000001" }, { "kind", "discount" }, { "percent", 10 } }) };
        session.demo = true;
        session.touch = touch;
        session.store = m_store;
        // Stands in for the till's way of storing a sale. The throw comes before the write, so a
        // refused sale leaves no receipt behind and the tests can count listReceipts() to see what
        // was really stored.
        session.storeReceipt = [this](const Receipt &receipt) {
            if (m_storeFails)
                throw StoreError { "database or disk is full", m_failReason };
            m_store->putReceipt(receipt.toJson());
        };
        // The failure check comes before takeNextRefundNo(), so a refused refund neither uses up a
        // number nor leaves a record. The error text is the one the refund dialog is later
        // expected to show.
        session.storeRefund
            = [this](const Receipt &receipt, const RefundRequest &request, const QJsonObject &approver) {
                  if (m_storeFails)
                      throw StoreError { "disk full" };
                  m_store->addRefund(
                      makeRefund(receipt, request, takeNextRefundNo(*m_store), {}, approver, m_clock).toJson());
              };
        auto model = std::make_unique<SaleScreenModel>(std::move(session), m_clock, m_language);
        // A fixed seed makes the random demo fill draw the same way on each run.
        model->demoAids().seed(7);
        return model;
    }

private Q_SLOTS:
    // Some tests compare whole Russian messages, such as those of the quantity dialog, so the
    // language has to be set before the first of them runs.
    void initTestCase() { m_language.setCurrent("ru"); }

    // The counter gives each run its own database file. Without it receipts, held sales and
    // refunds of an earlier row would still be in the store and the exact counts would fail.
    void init()
    {
        m_store
            = std::make_shared<LocalStore>(m_dir.path(), QString("sale-%1.db").arg(m_counter++), m_clock, m_secrets);
        m_storeFails = false;
    }

    // An empty toastKey means no toast is expected, and an empty lineItem means the cart must stay
    // empty. The dialog is kept as an int because the column is declared as one.
    void enteredCodeResolves_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("toastKey");
        QTest::addColumn<QString>("lineItem"); // the item of the one line made, or none
        QTest::addColumn<double>("qty");
        QTest::addColumn<int>("dialog");
        QTest::newRow("item code, stored with spaces") << "4870001234567"
                                                       << "ok"
                                                       << ""
                                                       << "milk" << 1.0 << int(SaleDialog::None);
        QTest::newRow("shared code asks which") << "4600000000017"
                                                << "choose"
                                                << ""
                                                << "" << 0.0 << int(SaleDialog::PickBarcode);
        QTest::newRow("cashback card") << "0400019000037"
                                       << "ok"
                                       << "cardApplied"
                                       << "" << 0.0 << int(SaleDialog::None);
        QTest::newRow("card code without its leading 0") << "400019000037"
                                                         << "ok"
                                                         << "cardApplied"
                                                         << "" << 0.0 << int(SaleDialog::None);
        // The label holds 750 g and the item is sold by the kilogram, so the line must get a
        // quantity of 0.75. The PLU 123 in the label is what finds the cheese, not its barcode.
        QTest::newRow("scale label") << weightLabel(123, 750) << "ok"
                                     << ""
                                     << "cheese" << 0.75 << int(SaleDialog::None);
        // The label is well formed, but no item has PLU 999, so it must end as notFound and add no
        // line.
        QTest::newRow("scale label of no item") << weightLabel(999, 750) << "notFound"
                                                << "notFound"
                                                << "" << 0.0 << int(SaleDialog::None);
        QTest::newRow("a name is no code") << "молоко"
                                           << "notFound"
                                           << "notFound"
                                           << "" << 0.0 << int(SaleDialog::None);
        // On this layout the digit keys give letters and signs. Key by key the text is the milk
        // code: ң is 4, ү is 8, the full stop is 7, қ is 0, the quote is 1, ә is 2, і is 3, ғ is 5
        // and the comma is 6.
        QTest::newRow("item code typed under the Kazakh layout") << QString::fromUtf8("ңү.қққ\"әіңғ,.") << "ok"
                                                                 << ""
                                                                 << "milk" << 1.0 << int(SaleDialog::None);
    }
    void enteredCodeResolves()
    {
        QFETCH(QString, code);
        QFETCH(QString, sound);
        QFETCH(QString, toastKey);
        QFETCH(QString, lineItem);
        QFETCH(double, qty);
        QFETCH(int, dialog);
        auto model = makeModel();
        // The spies have to exist before submitCode(), because they record only what is emitted
        // after they are made.
        QSignalSpy sounds(model.get(), &SaleScreenModel::soundPlayed);
        QSignalSpy toasts(model.get(), &SaleScreenModel::toast);
        // The spaces around the code check that an entry is trimmed before it is looked up.
        model->search().setText(" " + code + " ");
        model->submitCode();
        QCOMPARE(model->search().text(), QString()); // ready for the next scan
        // Exactly one sound per entry: the cashier works by ear, and two sounds would read as two
        // scans.
        QCOMPARE(sounds.size(), 1);
        QCOMPARE(sounds.first().first().toString(), sound);
        // The second argument of toast is the message key and the third its parameters. With no
        // toast recorded, the empty string stands for "none" and matches the rows that expect
        // none.
        QCOMPARE(toasts.isEmpty() ? QString() : toasts.first().at(1).toString(), toastKey);
        // The message names what was entered, without the spaces added around it above.
        if (toastKey == "notFound")
            QCOMPARE(toasts.first().at(2).toMap().value("q").toString(), code);
        QCOMPARE(model->cart().count(), lineItem.isEmpty() ? 0 : 1);
        if (!lineItem.isEmpty()) {
            QCOMPARE(model->cart().lines().front().itemId, lineItem);
            QCOMPARE(model->cart().lines().front().qty, qty);
        }
        QCOMPARE(int(model->dialog()), dialog);
    }

    // In touch mode a name typed on the physical keys (the scanner's) says how names are searched; a
    // code, also one typed under the Kazakh layout, is still a code.
    void enteredNameInTouchMode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("touch");
        QTest::addColumn<QString>("toastKey");
        QTest::addColumn<QString>("sound");
        QTest::newRow("a name in touch mode") << "хлеб" << true << "nameSearchHint"
                                              << "";
        QTest::newRow("a name without touch") << "хлеб" << false << "notFound"
                                              << "notFound";
        QTest::newRow("an unknown code in touch mode") << "4870000000000" << true << "notFound"
                                                       << "notFound";
        // The same keys as in the row above, 487 and then zeros. Letters alone must not make it a
        // name: it has to be read as digits first and then fail as an unknown code.
        QTest::newRow("an unknown code under the Kazakh layout")
            << QString::fromUtf8("ңү.ққққққққққ") << true << "notFound"
            << "notFound";
        QTest::newRow("a known code in touch mode") << "4870001234567" << true << ""
                                                    << "ok";
    }
    void enteredNameInTouchMode()
    {
        QFETCH(QString, text);
        QFETCH(bool, touch);
        QFETCH(QString, toastKey);
        QFETCH(QString, sound);
        auto model = makeModel({}, 0, touch);
        QSignalSpy sounds(model.get(), &SaleScreenModel::soundPlayed);
        QSignalSpy toasts(model.get(), &SaleScreenModel::toast);
        model->search().setText(text);
        model->submitCode();
        // Both spies may be empty here, so the checks fall back to an empty string instead of
        // calling first() on an empty list.
        QCOMPARE(toasts.isEmpty() ? QString() : toasts.first().at(1).toString(), toastKey);
        QCOMPARE(sounds.isEmpty() ? QString() : sounds.first().first().toString(), sound);
    }

    // Submitting a shared code adds nothing yet; it fills picks() with the candidates. The picks
    // are expected in catalog order, so index 1 is the second battery.
    void sharedCodeChoiceAddsThePickedItem()
    {
        auto model = makeModel();
        model->search().setText("4600000000017");
        model->submitCode();
        QCOMPARE(model->picks().size(), 2);
        model->choosePicked(1);
        QCOMPARE(model->dialog(), SaleDialog::None);
        QCOMPARE(model->cart().lines().front().itemId, QString("twinB"));
    }

    void newCatalogClosesTheChoiceOfItsOldItems()
    {
        auto model = makeModel();
        model->search().setText("4600000000017");
        model->submitCode();
        QCOMPARE(model->dialog(), SaleDialog::PickBarcode);
        // An empty index takes the place of the catalog while the choice is open. The candidates
        // belong to the old catalog, so the dialog must close and the picks go with it; otherwise
        // the next call could sell an item the shop no longer has.
        model->setCatalog(buildBarcodeIndex(CatalogItems()), model->session().tiers, {});
        QCOMPARE(model->dialog(), SaleDialog::None);
        model->choosePicked(0); // nothing left to pick from
        QCOMPARE(model->cart().count(), 0);
    }

    // The list and the code lookup share one search field. Text that is a known code is meant for
    // submitCode(), so the list stays away; a name opens it, and adding a result clears the field
    // for the next entry.
    void searchListShowsForNamesOnly()
    {
        auto model = makeModel();
        model->search().setText("кант"); // Kazakh қ found from a Russian keyboard
        QVERIFY(model->search().listWanted());
        QCOMPARE(model->search().results().size(), 1);
        // Rows carry the price already formatted as text, so the expected value goes through
        // formatMoney() as well instead of being spelled out.
        QCOMPARE(model->search().results().first().toMap().value("priceText").toString(), formatMoney(610));
        model->addSearchResult(0);
        QCOMPARE(model->cart().lines().front().itemId, QString("sugar"));
        QCOMPARE(model->search().text(), QString());
        model->search().setText("4870001234567");
        QVERIFY(!model->search().listWanted()); // a known code shows no list
    }

    // A name typed on the Latin layout or in Kazakh Latin is found, marked as a guess; with the shop's
    // setting off it is not.
    void searchForgivesTheLayoutUnlessTurnedOff()
    {
        auto model = makeModel();
        // The first word is "кант" typed with the keyboard left on Latin: r, f, y and n sit on the
        // keys of к, а, н and т. The second is the Kazakh word in Latin letters. Both must lead to
        // the sugar.
        for (const QString &typed : { QString("rfyn"), QString("qant") }) {
            model->search().setText(typed);
            QCOMPARE(model->search().results().size(), 1);
            const QVariantMap row = model->search().results().first().toMap();
            QVERIFY2(row.value("guess").toBool() && row.value("guessFirst").toBool(), qPrintable(typed));
            model->addSearchResult(0);
            QCOMPARE(model->cart().lines().back().itemId, QString("sugar"));
        }
        // The plain Russian spelling also differs from the stored name by its first letter, yet it
        // counts as a real match and must not be marked as a guess.
        model->search().setText("кант");
        QVERIFY(!model->search().results().first().toMap().value("guess").toBool());
        model->search().setText("qant");
        // The setting is switched while the guessed word is still in the field, so the results
        // must be worked out again at once, without waiting for more typing.
        model->setForgivingSearch(false);
        QVERIFY(model->search().results().isEmpty());
    }

    // The return value of functionKey() says whether the key was taken. F12 on an empty cart is
    // still taken, since it answers with a toast, whereas a key pressed over an open dialog or one
    // that does not apply to this till returns false.
    void functionKeysWaitForTheOpenDialog()
    {
        auto model = makeModel();
        QSignalSpy toasts(model.get(), &SaleScreenModel::toast);
        QVERIFY(model->functionKey(Qt::Key_F12));
        QCOMPARE(toasts.first().at(1).toString(), QString("emptyCart"));
        QVERIFY(model->functionKey(Qt::Key_F2));
        QCOMPARE(model->dialog(), SaleDialog::Quick);
        QVERIFY(!model->functionKey(Qt::Key_F3)); // a dialog is open: the key does nothing here
        QCOMPARE(model->dialog(), SaleDialog::Quick);
        model->closeDialog();
        QVERIFY(!model->functionKey(Qt::Key_F9)); // not a touch till
        model->search().setText("4870001234567");
        model->submitCode();
        QVERIFY(model->functionKey(Qt::Key_F12));
        QCOMPARE(model->dialog(), SaleDialog::Pay);
    }

    // The milk costs 520 and the card holds 1250, so the bonus pays for everything and nothing is
    // left to ask the customer for. pay() then has to finish the sale itself, without opening the
    // payment dialog.
    void bonusCoveringTheSaleCompletesWithoutPayment()
    {
        auto model = makeModel();
        QSignalSpy completed(model.get(), &SaleScreenModel::saleCompleted);
        for (const char *code : { "4870001234567", "0400019000037" }) {
            model->search().setText(code);
            model->submitCode();
        }
        model->cardState().setUseBonus(true);
        model->pay();
        QCOMPARE(model->dialog(), SaleDialog::None);
        QCOMPARE(completed.size(), 1);
        const QJsonObject receipt = completed.first().first().value<Receipt>().toJson();
        // The whole array is compared, so a second payment, for instance cash of 0, would fail the
        // test as much as a wrong amount.
        QCOMPARE(
            receipt["payments"].toArray(), QJsonArray({ QJsonObject { { "method", "bonus" }, { "amount", 520 } } }));
        QCOMPARE(receipt["change"].toDouble(), 0.0);
        QCOMPARE(m_store->listReceipts().size(), 1);
    }

    // Runs two whole sales on one model, which also shows that the first leaves the cart, the
    // dialog and the payment state ready for the second.
    void paidSalesAreStoredOnceWithConsecutiveNumbers()
    {
        auto model = makeModel();
        QSignalSpy completed(model.get(), &SaleScreenModel::saleCompleted);
        for (int sale = 0; sale < 2; ++sale) {
            model->search().setText("4870001234567");
            model->submitCode();
            model->pay();
            QCOMPARE(model->dialog(), SaleDialog::Pay);
            // The field is chosen first, since the keypad change that follows goes to the field in
            // use. 1000 given for 520 makes the change of 480 checked below.
            model->payment().touchField("tendered");
            model->payment().keypadChange("1000");
            QVERIFY(model->payment().confirm());
            QVERIFY(!model->payment().confirm()); // a second Enter while it is being stored
        }
        QCOMPARE(completed.size(), 2);
        // Only the step of one is checked, not the numbers themselves, so the test does not depend
        // on where the numbering starts.
        QCOMPARE(completed[0].first().value<Receipt>().receiptNo + 1, completed[1].first().value<Receipt>().receiptNo);
        QCOMPARE(m_store->listReceipts().size(), 2);
        QCOMPARE(model->cart().count(), 0);
        QVERIFY(model->lastSale().visible());
        QCOMPARE(model->lastSale().change(), 480.0);
        QCOMPARE(model->dialog(), SaleDialog::None);
    }

    // The card list is refreshed in the background while the cashier takes the money: the receipt
    // must be the sale the dialog was opened for, its total the sum of its payments.
    void cardRefreshWhilePayingLeavesTheReceiptToItsPayments_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("useBonus");
        QTest::addColumn<QJsonObject>("refreshed"); // the applied card as the refresh brings it
        QTest::addColumn<double>("toPay");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("bonus");
        // 520 less 10 % is 468. If the refreshed card were taken up during payment, the sum would
        // fall to 260 after the cashier had already named 468.
        QTest::newRow("discount raised from 10 to 50 %")
            << QStringList { "4870001234567", "2000000000001" } << false
            << QJsonObject { { "_id", "c2" }, { "code", "2000000000001" }, { "kind", "discount" }, { "percent", 50 } }
            << 468.0 << 468.0 << 0.0;
        // Two milks and one sugar make 1650. The bonus covers 1250 and leaves 400 to pay. With the
        // refreshed balance of 100 the remainder would jump to 1550, although the dialog was
        // opened for 400.
        QTest::newRow("cashback balance spent elsewhere meanwhile")
            << QStringList { "4870001234567", "4870001234567", "4870009999996", "0400019000037" } << true
            << QJsonObject { { "_id", "c1" }, { "code", "0400019000037" }, { "kind", "cashback" }, { "percent", 5 },
                   { "balance", 100 } }
            << 400.0 << 1650.0 << 1250.0;
    }
    void cardRefreshWhilePayingLeavesTheReceiptToItsPayments()
    {
        QFETCH(QStringList, codes);
        QFETCH(bool, useBonus);
        QFETCH(QJsonObject, refreshed);
        QFETCH(double, toPay);
        QFETCH(double, total);
        QFETCH(double, bonus);
        auto model = makeModel();
        QSignalSpy completed(model.get(), &SaleScreenModel::saleCompleted);
        for (const QString &code : codes) {
            model->search().setText(code);
            model->submitCode();
        }
        // Has to come after the codes are entered, because the bonus belongs to the card applied
        // by one of them, and before pay(), which fixes the amounts.
        model->cardState().setUseBonus(useBonus);
        model->pay();
        QCOMPARE(model->dialog(), SaleDialog::Pay);
        QCOMPARE(model->payment().total(), toPay);

        // Works on a copy of the card list and swaps in the refreshed card by its id, so
        // setCards() receives the full list as a background refresh would bring it.
        std::vector<Card> cards = model->cardState().cards();
        for (Card &card : cards) {
            if (card.id == refreshed.value("_id").toString())
                card = Card::fromJson(refreshed);
        }
        model->setCards(cards);
        QCOMPARE(model->payment().total(), toPay);
        QCOMPARE(model->customerTotal(), toPay); // the customer display shows what the customer pays

        // Confirmed without typing an amount: the cash payment must then be exactly what was left
        // to pay.
        QVERIFY(model->payment().confirm());
        QCOMPARE(completed.size(), 1);
        const Receipt receipt = completed.first().first().value<Receipt>();
        double paid = 0;
        // The bonus counts as a payment of its own. In the cashback row 400 in cash and 1250 in
        // bonus add up to the total of 1650; in the discount row cash alone makes 468.
        for (const Payment &payment : receipt.payments)
            paid += payment.amount;
        QCOMPARE(receipt.total, total);
        QCOMPARE(paid, total);
        QCOMPARE(receipt.paidWith("bonus"), bonus);
        QCOMPARE(receipt.paidWith("cash"), toPay);
    }

    // The cashier is told why in their language when the disk is full; any other refusal shows the
    // store's message. Either way the log keeps a line.
    void refusedStoreKeepsTheDialogAndTheCart_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("toastKey");
        QTest::newRow("store failure") << int(StoreError::Reason::Other) << "storeFailed";
        QTest::newRow("full disk") << int(StoreError::Reason::DiskFull) << "storeDiskFull";
    }
    void refusedStoreKeepsTheDialogAndTheCart()
    {
        QFETCH(int, reason);
        QFETCH(QString, toastKey);
        m_failReason = StoreError::Reason(reason);
        // Must be registered before the sale is refused. QtTest fails the test if the announced
        // warning never comes, so this line is also the check that the log gets its entry. It
        // covers one message, matching the single refused attempt below.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sale of 520 was refused by the store"));
        auto model = makeModel();
        QSignalSpy toasts(model.get(), &SaleScreenModel::toast);
        model->search().setText("4870001234567");
        model->submitCode();
        model->pay();
        // Turned on after the dialog is open, so the failure hits the storing of the receipt and
        // nothing before it.
        m_storeFails = true;
        // True here means the press was accepted, not that the sale was stored. The refusal shows
        // in what follows: the dialog stays open, the cart keeps its line and the toast names the
        // cause.
        QVERIFY(model->payment().confirm());
        QCOMPARE(model->dialog(), SaleDialog::Pay);
        QCOMPARE(model->cart().count(), 1);
        QCOMPARE(toasts.last().at(1).toString(), toastKey);
        m_storeFails = false;
        QVERIFY(model->payment().confirm()); // the cashier may press again
        QCOMPARE(model->dialog(), SaleDialog::None);
        QCOMPARE(m_store->listReceipts().size(), 1);
    }

    // The inner block ends the first cashier's model before the second is made, so the held sale
    // can reach the next one only through the shared store.
    void heldSaleWaitsForTheNextCashier()
    {
        {
            auto model = makeModel({ "posChangeTier" });
            QSignalSpy logout(model.get(), &SaleScreenModel::logoutRequested);
            model->tier().choose("wholesale");
            model->search().setText("4870001234567");
            model->submitCode();
            model->logout(); // holds the cart, then warns
            // Holding the cart also puts the tier back to retail, so the next sale does not start
            // at wholesale prices. logoutRequested must wait until the warning has been answered
            // by logoutAnyway().
            QCOMPARE(model->cart().count(), 0);
            QCOMPARE(model->tier().active(), QString("retail"));
            QCOMPARE(model->dialog(), SaleDialog::HeldWarn);
            QCOMPARE(logout.size(), 0);
            model->logoutAnyway();
            QCOMPARE(logout.size(), 1);
        }
        auto next = makeModel();
        QSignalSpy toasts(next.get(), &SaleScreenModel::toast);
        next->opened();
        QCOMPARE(toasts.first().at(1).toString(), QString("heldReminder"));
        QVERIFY(next->functionKey(Qt::Key_F4)); // empty cart: the held list
        QCOMPARE(next->dialog(), SaleDialog::Held);
        QVERIFY(next->held().restore(0));
        QCOMPARE(next->dialog(), SaleDialog::None);
        // 480 is the wholesale price the line was held with. The second cashier has no right to
        // change the tier, yet the restored sale keeps both its price and its tier, as the right
        // guards the choice and not the restoring.
        QCOMPARE(next->cart().lines().front().price, 480.0); // as held, not looked up again
        QCOMPARE(next->tier().active(), QString("wholesale"));
        // Restoring takes the sale off the held list, so it cannot be brought back into a second
        // cart.
        QCOMPARE(next->heldCount(), 0);
    }

    // Without the right a choice leaves the tier alone and says why. With it, the lines already in
    // the cart are repriced, here from 520 to 480, not just those added later.
    void tierChangeNeedsTheRightAndReprices()
    {
        auto locked = makeModel();
        QSignalSpy toasts(locked.get(), &SaleScreenModel::toast);
        QVERIFY(locked->tier().locked());
        locked->tier().choose("wholesale");
        QCOMPARE(locked->tier().active(), QString("retail"));
        QCOMPARE(toasts.first().at(1).toString(), QString("denyTier"));

        auto model = makeModel({ "posChangeTier" });
        model->search().setText("4870001234567");
        model->submitCode();
        // The tint warns that prices are not the usual ones, so it must be absent on the default
        // tier, appear with wholesale and vanish again after resetSale().
        QVERIFY(!model->tier().tinted());
        model->tier().choose("wholesale");
        QCOMPARE(model->cart().lines().front().price, 480.0);
        QVERIFY(model->tier().tinted());
        QCOMPARE(model->tier().tintFill(), QString("#7c3aed"));
        QCOMPARE(model->tier().activeName(), QString("Опт"));
        model->resetSale();
        QCOMPARE(model->tier().active(), QString("retail"));
        QVERIFY(!model->tier().tinted());
    }

    // The refusal is checked by the cart still holding its line as well as by the toast. With the
    // right, the removal is announced together with a token, and that token is the handle for
    // taking it back.
    void removalNeedsTheRightAndCanBeUndone()
    {
        auto denied = makeModel();
        QSignalSpy deniedToasts(denied.get(), &SaleScreenModel::toast);
        denied->search().setText("4870001234567");
        denied->submitCode();
        denied->lines().removeLine(denied->cart().lines().front().key);
        QCOMPARE(denied->cart().count(), 1);
        QCOMPARE(deniedToasts.last().at(1).toString(), QString("denyDelete"));

        auto model = makeModel({ "posDeleteLine" });
        QSignalSpy removed(&model->lines(), &LineEdits::lineRemoved);
        for (const char *code : { "4870001234567", "4870009999996" }) {
            model->search().setText(code);
            model->submitCode();
        }
        // Removes the first of two lines, so that the undo can be seen to restore the position
        // too: the milk must come back in front of the sugar, not at the end.
        model->lines().removeLine(model->cart().lines().front().key);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().first().toString(), QString("Молоко 2,5% 1 л"));
        const int token = removed.first().at(1).toInt();
        model->lines().undoRemove(token);
        model->lines().undoRemove(token); // a second undo does nothing
        QCOMPARE(model->cart().count(), 2);
        QCOMPARE(model->cart().lines().front().itemId, QString("milk"));
    }

    // submitQty() returns the message to show, and an empty string means accepted. The dialog
    // closes on acceptance alone, so after a refusal the cashier can correct the entry.
    void quantityDialogChecksItsEntry()
    {
        auto model = makeModel();
        model->search().setText("4870001234567");
        model->submitCode();
        const QString key = model->cart().lines().front().key;
        model->lines().openQty(key);
        QCOMPARE(model->dialog(), SaleDialog::Qty);
        // A quantity of 0 would remove the line, so it needs the same right as a removal. This
        // cashier lacks it, and the quantity dialog gives no way round that.
        QCOMPARE(model->lines().submitQty(key, 0), QString("Нет права удалять товар из чека"));
        QCOMPARE(model->lines().submitQty(key, 100000.001), QString("Слишком большое количество"));
        QCOMPARE(model->dialog(), SaleDialog::Qty);
        QCOMPARE(model->lines().submitQty(key, 3), QString());
        QCOMPARE(model->dialog(), SaleDialog::None);
        QCOMPARE(model->cart().lines().front().qty, 3.0);
    }

    // The milk is added by hand first so that the fill has something to skip. Of the 35 items 34
    // are then eligible, and drawing them all must give 35 different ids, with no item repeated
    // and no quantity raised instead.
    void demoFillDrawsDistinctItemsNotInTheCart()
    {
        auto model = makeModel({}, 30); // 5 shop items + 30 more, all priced
        model->search().setText("4870001234567");
        model->submitCode();
        // Puts the last sale on view, so that the check further down can see the fill hide it, as
        // the start of a new sale should.
        model->showLastSale(4, 1000, 0);
        model->demoAids().fill();
        QCOMPARE(model->cart().count(), 35); // every eligible item once: 34, plus the milk
        QSet<QString> ids;
        for (const CartLine &line : model->cart().lines())
            ids.insert(line.itemId);
        QCOMPARE(ids.size(), 35);
        // The selection follows the line added last, as it would after scanning.
        QCOMPARE(model->cart().selectedKey(), model->cart().lines().back().key);
        QVERIFY(!model->lastSale().visible());
        model->demoAids().fill(); // nothing eligible left
        QCOMPARE(model->cart().count(), 35);
    }

    // An empty approver means the cashier relies on their own right. The last row has no right at
    // all but an approver, which is enough to open the refund.
    void refundsFromTheHistory_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QVariantMap>("approver");
        QTest::addColumn<bool>("opens");
        QTest::newRow("cashier with the right") << QStringList { "posRefund" } << QVariantMap {} << true;
        QTest::newRow("cashier without it: refundNoRight") << QStringList {} << QVariantMap {} << false;
        QTest::newRow("opened by an administrator")
            << QStringList {} << QVariantMap { { "id", "1" }, { "name", "Бастық" } } << true;
    }

    void refundsFromTheHistory()
    {
        QFETCH(QStringList, rights);
        QFETCH(QVariantMap, approver);
        QFETCH(bool, opens);
        // The receipt goes straight into the store, without a sale on the screen. Its 3 pieces at
        // 500 give the total of 1500, and the 3 is what the refunds below count down from.
        Receipt receipt;
        receipt.uuid = "r1";
        receipt.receiptNo = 5;
        receipt.createdAt = m_clock.nowIso();
        receipt.lines = { CartLine { "k1", "milk", "Молоко", "шт", 500, 3, false } };
        receipt.payments = { Payment { "cash", 1500, 1500.0, {} } };
        receipt.total = 1500;
        m_store->putReceipt(receipt.toJson());
        auto model = makeModel(rights);
        QSignalSpy toasts(model.get(), &SaleScreenModel::toast);

        // Reaches the refund by one of three ways: from the history already open, with F8, or with
        // an approver given. A failed check in here leaves only the lambda, not the test function,
        // though QtTest still records the failure.
        const auto openRefund = [&] {
            if (model->dialog() == SaleDialog::Receipts)
                ; // back on the history after a refund, with its approval
            else if (approver.isEmpty())
                QVERIFY(model->functionKey(Qt::Key_F8));
            else
                model->openReceipts(false, QJsonObject::fromVariantMap(approver));
            QCOMPARE(model->dialog(), SaleDialog::Receipts);
            QCOMPARE(model->history()->selectedUuid(), QString("r1"));
            model->history()->pressRefund();
        };
        openRefund();
        if (!opens) {
            QCOMPARE(toasts.last().at(1).toString(), QString("refundNoRight"));
            // Lets waiting events run once before looking again. The refund dialog may open a
            // moment after the press, as the QTRY_COMPARE of the other rows allows for, so an
            // immediate check would prove little.
            QTest::qWait(0);
            QCOMPARE(model->dialog(), SaleDialog::Receipts);
            return;
        }
        QTRY_COMPARE(model->dialog(), SaleDialog::Refund);
        // With the cashier's own right the name is empty, both here and in the stored refund, so a
        // refund names an approver only if there was one.
        QCOMPARE(model->refundDialog()->approverName(), approver.value("name").toString());
        // Takes one piece of the first line. This leaves 2 of 3, which the second dialog must show
        // as remaining.
        model->refundDialog()->plus(0);
        model->refunds().confirm();
        // Back on the history, on the refunded receipt, which now lists the refund.
        QCOMPARE(model->dialog(), SaleDialog::Receipts);
        QCOMPARE(model->history()->selectedUuid(), QString("r1"));
        QCOMPARE(model->history()->detail().value("refunds").toList().size(), 1);
        const QJsonArray stored = m_store->loadRefunds();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first()["approvedByName"].toString(), approver.value("name").toString());

        // The next dialog reads the list afresh; a store failure keeps it open with the message.
        openRefund();
        QTRY_COMPARE(model->dialog(), SaleDialog::Refund);
        // Fetched again after the dialog has reopened, rather than kept from the first refund,
        // since the data must be that of the new dialog.
        RefundDialogModel *dialog = model->refundDialog();
        QCOMPARE(dialog->data(dialog->index(0), RefundDialogModel::RemainingRole).toDouble(), 2.0);
        // Selects all that remains of the line, 2 pieces, so this refund completes the receipt.
        dialog->toggle(0);
        m_storeFails = true;
        model->refunds().confirm();
        QCOMPARE(model->dialog(), SaleDialog::Refund);
        QCOMPARE(dialog->error(), QString("disk full"));
        // The dialog must be free again after the failure, or the second confirm() below could not
        // go through.
        QVERIFY(!dialog->busy());
        QCOMPARE(toasts.last().at(1).toString(), QString("storeFailed"));
        m_storeFails = false;
        model->refunds().confirm();
        QCOMPARE(model->dialog(), SaleDialog::Receipts);
        // Two refunds after three confirmations: the refused one left nothing in the store.
        QCOMPARE(m_store->loadRefunds().size(), 2);

        // Everything refunded: the history offers no refund any more.
        QCOMPARE(model->history()->detail().value("refundButton").toString(), QString("hidden"));
        QCOMPARE(model->history()->detail().value("refunds").toList().size(), 2);
    }
};

// A main without a GUI application, so the suite runs on a machine with no display, yet with the
// event handling that the waiting checks need. The moc include after it is required because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSaleScreenModel)
#include "tst_salescreenmodel.moc"
