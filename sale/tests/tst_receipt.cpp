// The stored receipt: its JSON shape, its assembly from the sale, the numbering across restarts and
// the local card update after a sale.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/exactmoney.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/receiptcards.h"
#include "sale/receiptmaking.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

// The receipt flattens this object into cashierId and cashierName.
const QJsonObject kCashier { { "id", "7" }, { "name", "Айгүл" } };

// A sale whose numbers agree: 500 × 2 + 1000 × 1 = 2000, and 5000 tendered leaves 3000 change.
// Tests change single fields of it, and nothing recalculates the others. The second line has an
// empty item id and its last flag set, which gives a universal line with a manual price.
SaleSnapshot milkAndBread()
{
    SaleSnapshot sale;
    sale.cashier = kCashier;
    sale.priceTierCode = "retail";
    sale.lines
        = { CartLine { "k1", "i1", "Сүт", "шт", 500, 2, false }, CartLine { "k2", {}, "Нан", "дана", 1000, 1, true } };
    sale.total = 2000;
    sale.payments = { Payment { "cash", 2000, 5000.0, {} } };
    sale.change = 3000;
    return sale;
}

// Keeps the order of the receipt, so comparing the result also checks how the payments were
// sorted.
QStringList methodsOf(const Receipt &receipt)
{
    QStringList methods;
    for (const Payment &payment : receipt.payments)
        methods.append(payment.method);
    return methods;
}

// A card never used yet: balance 1250, with null validity and dates. Keys in extra replace these
// defaults, since QJsonObject::insert overwrites an existing key.
QJsonObject cashbackCard(const QJsonObject &extra = {})
{
    QJsonObject card { { "_id", "card-2" }, { "code", "0400019000037" }, { "kind", "cashback" }, { "percent", 5 },
        { "balance", 1250 }, { "holder", "Ерлан" }, { "validDays", QJsonValue::Null },
        { "activatedAt", QJsonValue::Null }, { "expiresAt", QJsonValue::Null } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        card.insert(it.key(), it.value());
    return card;
}

} // namespace

// Most tests start from milkAndBread(), change a few fields, pass the snapshot through
// makeReceipt() and compare the receipt or its JSON. The numbering tests work on a real LocalStore
// in a temporary directory, and the card tests pass a finished receipt to cardsAfterReceipt(). The
// shared manual clock is not moved by a test, so a time read after a call equals the one the call
// used.
class TestReceipt : public QObject {
    Q_OBJECT

    ManualClock m_clock;

private Q_SLOTS:
    void plainCashSaleHasOnlyTheFieldsWithValues()
    {
        const Receipt receipt = makeReceipt(milkAndBread(), 41, m_clock);
        const QJsonObject json = receipt.toJson();
        QStringList keys = json.keys();
        keys.sort();
        // The full key list is compared, so an empty discount, bonus, card, customer or seller
        // written to the JSON would fail here.
        QCOMPARE(keys,
            (QStringList { "cashierId", "cashierName", "change", "createdAt", "lines", "payments", "priceTierCode",
                "receiptNo", "status", "total", "uuid" }));
        // 36 characters is a UUID without braces: 32 hex digits and 4 hyphens. With braces it
        // would be 38.
        QCOMPARE(json.value("uuid").toString().size(), 36);
        QCOMPARE(json.value("receiptNo").toInt(), 41);
        QCOMPARE(json.value("createdAt").toString(), m_clock.nowIso());
        QCOMPARE(json.value("status").toString(), QString("pending"));
        // The payment follows the same rule: no terminal key when there is no terminal data.
        QCOMPARE(json.value("payments").toArray(),
            (QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 2000 }, { "tendered", 5000 } } }));
        const QJsonArray lines = json.value("lines").toArray();
        QCOMPARE(lines.at(0).toObject().value("itemId").toString(), QString("i1"));
        QVERIFY(!lines.at(1).toObject().contains("itemId")); // a universal line
        QVERIFY(lines.at(1).toObject().value("priceManual").toBool());
        // Reading the JSON back and writing it again has to give the same object, so no stored
        // field is lost on the way.
        QCOMPARE(Receipt::fromJson(json).toJson(), json);
    }

    void cardSellerClientAndTerminalRoundTrip()
    {
        SaleSnapshot sale = milkAndBread();
        sale.customer = Party { "c1", "ИП Сейтқали" };
        sale.seller = Party { "u9", "Бауыржан" };
        sale.card = ReceiptCard::fromCard(cashbackCard());
        // Card comes before cash here on purpose, to show that the receipt reorders them. With the
        // bonus the parts give 1500 + 300 + 200 = 2000.
        sale.payments = { Payment { "card", 1500, std::nullopt, {} }, Payment { "cash", 300, 300.0, {} } };
        sale.bonusSpent = 200;
        sale.bonusAccrued = 90;
        Receipt receipt = makeReceipt(sale, 1, m_clock);
        // Index 1 is the card payment, because makeReceipt() has already put cash first. The
        // "extra" key stands for data the till has no field for.
        receipt.payments[1].terminal = QJsonObject { { "provider", "kaspi" }, { "txId", "77" }, { "extra", 1 } };
        const QJsonObject json = receipt.toJson();
        QCOMPARE(methodsOf(receipt), (QStringList { "cash", "card", "bonus" }));
        // The receipt keeps what identifies the card and its terms; balance, validity and dates
        // stay out, as they change after the sale.
        QCOMPARE(json.value("card").toObject(),
            (QJsonObject { { "_id", "card-2" }, { "code", "0400019000037" }, { "kind", "cashback" }, { "percent", 5 },
                { "holder", "Ерлан" } }));
        QCOMPARE(json.value("bonusAccrued").toDouble(), 90.0);
        QVERIFY(!json.contains("discount"));
        // A party's id is written under "_id", unlike the cashier's, which gets a key of its own.
        QCOMPARE(json.value("customer").toObject(), (QJsonObject { { "_id", "c1" }, { "name", "ИП Сейтқали" } }));
        QCOMPARE(json.value("seller").toObject(), (QJsonObject { { "_id", "u9" }, { "name", "Бауыржан" } }));
        // Terminal data is passed on whole, unknown keys included.
        QCOMPARE(
            json.value("payments").toArray().at(1).toObject().value("terminal").toObject().value("extra").toInt(), 1);
        QCOMPARE(Receipt::fromJson(json).toJson(), json);
    }

    void payments_data()
    {
        QTest::addColumn<QList<Payment>>("fromDialog");
        QTest::addColumn<double>("bonusSpent");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<double>("firstAmount");

        // The debt part is given first, and the receipt has to move cash ahead of it, so the first
        // amount is 3000 and not 7000.
        QTest::newRow("debt sale with a part now")
            << QList<Payment> { { "debt", 7000, std::nullopt, {} }, { "cash", 3000, 3000.0, {} } } << 0.0
            << QStringList { "cash", "debt" } << 3000.0;
        // The bonus covers the sale, so no zero cash entry is added beside it.
        QTest::newRow("paid wholly by bonus") << QList<Payment> {} << 1000.0 << QStringList { "bonus" } << 1000.0;
        // With neither payments nor bonus a single cash entry of 0 is made, so the receipt never
        // has an empty payment list.
        QTest::newRow("nothing to pay and no bonus") << QList<Payment> {} << 0.0 << QStringList { "cash" } << 0.0;
        QTest::newRow("bonus after cash")
            << QList<Payment> { { "cash", 500, 500.0, {} } } << 500.0 << QStringList { "cash", "bonus" } << 500.0;
    }

    void payments()
    {
        QFETCH(QList<Payment>, fromDialog);
        QFETCH(double, bonusSpent);
        // The lines and total of 2000 stay as they are while the payments vary; the first row sums
        // to 10 000. makeReceipt() takes the payments as given and doesn't check them against the
        // total.
        SaleSnapshot sale = milkAndBread();
        sale.payments = fromDialog;
        sale.bonusSpent = bonusSpent;
        sale.change = 0;
        const Receipt receipt = makeReceipt(sale, 1, m_clock);
        QTEST(methodsOf(receipt), "methods");
        QFETCH(double, firstAmount);
        QCOMPARE_EXACT(receipt.payments.first().amount, firstAmount);
        // Holds for the zero cash entry too, which makeReceipt() creates itself and so has to give
        // a tendered value.
        if (receipt.payments.first().method == "cash")
            QVERIFY(receipt.payments.first().tendered.has_value());
        QCOMPARE(receipt.change, 0.0);
    }

    void discountCardRecordsTheDiscountOnly()
    {
        SaleSnapshot sale = milkAndBread();
        // 10 percent of 2000 is 200, which leaves the total of 1800 set below. The card has no
        // holder, and the JSON must leave that key out instead of writing an empty one.
        sale.card = ReceiptCard::fromCard(
            { { "_id", "card-1" }, { "code", "0400019000006" }, { "kind", "discount" }, { "percent", 10 } });
        sale.discount = 200;
        sale.total = 1800;
        // A zero accrual counts as no value, so the key must be missing from the JSON.
        sale.bonusAccrued = 0;
        const QJsonObject json = makeReceipt(sale, 1, m_clock).toJson();
        QCOMPARE(json.value("discount").toDouble(), 200.0);
        QCOMPARE(json.value("total").toDouble(), 1800.0);
        QVERIFY(!json.contains("bonusAccrued"));
        QVERIFY(!json.value("card").toObject().contains("holder"));
    }

    void numbersContinueAcrossRestartsAndAreNeverGivenBack()
    {
        QTemporaryDir dir;
        // Outlives the stores below, so a reopened store finds the same secrets.
        MemorySecretStore secrets;
        {
            // Each block closes its store at the brace, and the next one opens the same file: that
            // stands for a restart of the till.
            LocalStore store(dir.path(), "devav.db", m_clock, secrets);
            QCOMPARE(takeNextReceiptNo(store), 1);
            QCOMPARE(takeNextReceiptNo(store), 2); // a sale whose storing failed keeps its number
        }
        {
            LocalStore store(dir.path(), "devav.db", m_clock, secrets);
            QCOMPARE(takeNextReceiptNo(store), 3);
            store.delKV("device"); // unlinking the till does not reset the counter
            QCOMPARE(takeNextReceiptNo(store), 4);
        }
        // Same directory but another file, so the counter at 4 in the main database has no effect
        // here.
        LocalStore demo(dir.path(), "devav-demo.db", m_clock, secrets);
        QCOMPARE(takeNextReceiptNo(demo), 1); // demo mode counts on its own
    }

    // A counter that cannot be read stops no sale and never repeats a number: numbering goes on
    // after the highest receipt stored, and the damaged text stays in the database. A readable one
    // goes on from itself.
    void damagedCounterGoesOnAfterTheHighestReceipt_data()
    {
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("setAside");
        // 58 is one more than 57, the highest receipt number the test stores.
        QTest::newRow("does not parse") << "4{1" << 58 << true;
        // Valid JSON, but a string without a number in it.
        QTest::newRow("text, not a number") << "\"abc\"" << 58 << true;
        QTest::newRow("negative") << "-3" << 58 << true;
        QTest::newRow("fraction") << "41.5" << 58 << true;
        QTest::newRow("an object") << "{}" << 58 << true;
        // A valid JSON number far outside the range of int, so converting it unchecked would be
        // undefined.
        QTest::newRow("beyond any number") << "1e300" << 58 << true;
        // The largest 32-bit int. It can be read, but the number after it doesn't fit, so it
        // counts as damaged.
        QTest::newRow("beyond a receipt number") << "2147483647" << 58 << true;
        QTest::newRow("number") << "41" << 42 << false;
        // Quoted digits are still read as a number: 41 gives 42 and nothing is set aside.
        QTest::newRow("number as text") << "\"41\"" << 42 << false;
    }
    void damagedCounterGoesOnAfterTheHighestReceipt()
    {
        QFETCH(QString, storedText);
        QFETCH(int, next);
        QFETCH(bool, setAside);
        QTemporaryDir dir;
        MemorySecretStore secrets;
        LocalStore store(dir.path(), "devav.db", m_clock, secrets);
        // The highest number stands in the middle and all three share one time, so taking the
        // first, the last or the newest receipt would not give 57.
        for (const int no : { 12, 57, 30 }) {
            store.putReceipt({ { "uuid", QString::number(no) }, { "receiptNo", no }, { "createdAt", m_clock.nowIso() },
                { "status", "synced" } });
        }
        {
            // A second, raw connection writes the text straight into the table, which allows
            // values that are not valid JSON. The block ends the database and query objects before
            // removeDatabase(), which Qt requires for a connection to be dropped cleanly.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
            db.setDatabaseName(store.path());
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare("INSERT INTO kv(key,value) VALUES('receiptNo',?)");
            query.addBindValue(storedText);
            QVERIFY(query.exec());
        }
        QSqlDatabase::removeDatabase("raw");

        QCOMPARE(takeNextReceiptNo(store), next);
        // The first call has to store a readable counter again, so the second simply goes on: 58,
        // then 59.
        QCOMPARE(takeNextReceiptNo(store), next + 1);
        // The key carries the time of the repair, so looking it up works because the clock has
        // stood still since then.
        const auto aside = store.getKV("damaged:receiptNo:" + m_clock.nowIso());
        QCOMPARE(aside.has_value(), setAside);
        // The damaged text is kept as a string exactly as it was, not parsed or corrected.
        if (setAside)
            QCOMPARE(aside->toString(), storedText);
    }

    void cardUpdate_data()
    {
        QTest::addColumn<QJsonObject>("card");
        QTest::addColumn<double>("bonusSpent");
        QTest::addColumn<double>("bonusAccrued");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("activatedAt"); // "now" for the sale's time
        QTest::addColumn<QJsonValue>("expiresAt"); // "now+365" for a year after the sale

        // 1250 - 1000 = 250. A default QJsonValue is JSON null, so the card's expiry has to stay
        // present and null.
        QTest::newRow("whole sale paid by bonus") << cashbackCard() << 1000.0 << 0.0 << 250.0 << "now" << QJsonValue();
        // 1250 + 50 = 1300. The first use sets the activation time even on a card without a
        // validity period.
        QTest::newRow("bonus earned") << cashbackCard() << 0.0 << 50.0 << 1300.0 << "now" << QJsonValue();
        // No activation date yet, so the 365 days run from this sale.
        QTest::newRow("first use starts the validity")
            << cashbackCard({ { "validDays", 365 } }) << 0.0 << 50.0 << 1300.0 << "now" << QJsonValue("now+365");
        // The card has a validity period here too, but its dates are set already, so a later sale
        // must not extend it.
        QTest::newRow("used before: dates kept")
            << cashbackCard({ { "validDays", 365 }, { "activatedAt", "2026-01-01T00:00:00.000Z" },
                   { "expiresAt", "2027-01-01T00:00:00.000Z" } })
            << 0.0 << 50.0 << 1300.0 << "2026-01-01T00:00:00.000Z" << QJsonValue("2027-01-01T00:00:00.000Z");
        // Without this rule 0 days would make the card expire at the moment of its first use. The
        // balance stays at 1250, yet the card is still activated.
        QTest::newRow("zero validity means no end")
            << cashbackCard({ { "validDays", 0 } }) << 0.0 << 0.0 << 1250.0 << "now" << QJsonValue();
        // -10 + 0.35 = -9.65: the balance is not raised to zero first.
        QTest::newRow("negative balance goes further down")
            << cashbackCard({ { "balance", -10 } }) << 0.0 << 0.35 << -9.65 << "now" << QJsonValue();
        // In doubles 0.1 + 0.2 gives 0.30000000000000004, so the sum has to be rounded to 0.3.
        QTest::newRow("balance rounded to the tiyn")
            << cashbackCard({ { "balance", 0.1 } }) << 0.0 << 0.2 << 0.3 << "now" << QJsonValue();
    }

    void cardUpdate()
    {
        QFETCH(QJsonObject, card);
        QFETCH(double, bonusSpent);
        QFETCH(double, bonusAccrued);
        QFETCH(QString, activatedAt);
        QFETCH(QJsonValue, expiresAt);
        SaleSnapshot sale = milkAndBread();
        sale.card = ReceiptCard::fromCard(card);
        sale.bonusSpent = bonusSpent;
        sale.bonusAccrued = bonusAccrued;
        const Receipt receipt = makeReceipt(sale, 1, m_clock);
        // Placed first, so the test shows that the card is found by its id, keeps its position and
        // leaves its neighbour alone.
        const QJsonObject other { { "_id", "card-9" }, { "balance", 5 } };
        const QJsonArray cards = cardsAfterReceipt({ other, card }, receipt);

        QCOMPARE(cards.at(0).toObject(), other);
        const QJsonObject updated = cards.at(1).toObject();
        QFETCH(double, balance);
        // Compared exactly, since the fuzzy QCOMPARE for doubles would hide a missing rounding.
        QCOMPARE_EXACT(updated.value("balance").toDouble(), balance);
        QCOMPARE(updated.value("activatedAt").toString(), activatedAt == "now" ? m_clock.nowIso() : activatedAt);
        if (expiresAt.isUndefined())
            QVERIFY(updated.value("expiresAt").isNull());
        else if (expiresAt.toString() == "now+365")
            QCOMPARE(updated.value("expiresAt").toString(), isoFromMs(m_clock.nowMs() + 365 * kDayMs));
        else
            QCOMPARE(updated.value("expiresAt"), expiresAt);
        QCOMPARE(updated.value("holder").toString(), QString("Ерлан")); // fields not touched stay
    }

    void cardListWithoutTheCardOrReceiptWithoutACardIsUnchanged()
    {
        const QJsonArray cards { QJsonObject { { "_id", "card-9" }, { "balance", 5 } } };
        // First case: the receipt has no card, so the list comes back as it was.
        QCOMPARE(cardsAfterReceipt(cards, makeReceipt(milkAndBread(), 1, m_clock)), cards);
        SaleSnapshot sale = milkAndBread();
        sale.card = ReceiptCard::fromCard(cashbackCard());
        // Second case: the receipt's "card-2" is not in the list, and it must not be added to it.
        QCOMPARE(cardsAfterReceipt(cards, makeReceipt(sale, 1, m_clock)), cards);
    }
};

// Needs no display: the tests run on QCoreApplication.
QTEST_GUILESS_MAIN(TestReceipt)
#include "tst_receipt.moc"
