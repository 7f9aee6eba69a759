/*
 * Checks what a loyalty card does to a sale: the JSON of card and client records, the arithmetic
 * of discount and bonus, and the state holding the applied card and the seller. The amounts are
 * tested twice, as a pure calculation through SaleAmounts::compute and through CardState, which
 * takes the total from a CartModel or directly from setCartTotals. Expiry is judged against a
 * ManualClock, so the boundary cases do not depend on the time of the run. Every test builds its
 * own clock and state, so the order of the tests does not matter.
 */
#include "core/records/card.h"
#include "core/records/client.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/cardstate.h"
#include "sale/cartmodel.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace kassa;

namespace {

// The id follows from the kind and the code is the same for all, so two cards of one kind are the
// same card to a lookup. Tests that need distinct cards overwrite id or code.
Card card(const QString &kind, std::optional<double> percent = std::nullopt, double balance = 0)
{
    Card c;
    c.id = kind + "-1";
    c.code = "2000000000011";
    c.kind = kind;
    c.percent = percent;
    c.balance = balance;
    return c;
}

// Malformed JSON gives an empty object instead of an error, so a typo in a literal shows up as a
// failed comparison later.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table, and its
// namesake then runs once per row.
class TestCardState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fields the record has no member for must survive reading, editing and writing, or storing a
    // card would strip what the server sent.
    void cardJsonKeepsUnknownFields()
    {
        const QJsonObject wire = parse(R"({"_id":"c1","code":"0123","kind":"cashback","percent":null,
            "validDays":365,"activatedAt":null,"expiresAt":null,"balance":12.5,"holder":"Айгүл",
            "clientId":"cl9","userId":null,"tier":"gold","stats":{"visits":3}})");
        Card c = Card::fromJson(wire);
        // A null percent is read as unset, and percentValue() turns unset into 0.
        QCOMPARE(c.percentValue(), 0.0);
        QCOMPARE(c.validDays, std::optional<double>(365));
        QVERIFY(c.isCashback());
        // Edited after reading: the output has to carry the new values together with the untouched
        // tier and stats.
        c.balance = 20;
        c.activatedAt = "2026-12-14T09:05:00.000Z";
        const QJsonObject out = c.toJson();
        QCOMPARE(out.value("tier").toString(), QString("gold"));
        QCOMPARE(out.value("stats").toObject().value("visits").toInt(), 3);
        QCOMPARE(out.value("balance").toDouble(), 20.0);
        QCOMPARE(out.value("activatedAt").toString(), QString("2026-12-14T09:05:00.000Z"));
        QCOMPARE(out.value("clientId").toString(), QString("cl9"));
        // Unset fields are left out of the output, not written as null.
        for (const char *absent : { "percent", "expiresAt", "userId" })
            QVERIFY2(!out.contains(absent), absent);
        // Compared with the first output, not with the input, because the nulls of the input are
        // gone after one pass.
        QCOMPARE(Card::fromJson(out).toJson(), out);

        // A field of the wrong type reads as not set.
        QVERIFY(!Card::fromJson(parse(R"({"percent":"10"})")).percent);
    }

    // The input holds no nulls, so here the output must equal it exactly; a missing phone stays
    // missing and does not become an empty string.
    void clientJsonKeepsUnknownFields()
    {
        const QJsonObject wire = parse(R"({"_id":"cl1","name":"ТОО Береке","debt":1500.5,"limit":10000})");
        const Client client = Client::fromJson(wire);
        QCOMPARE(client.debt, 1500.5);
        QVERIFY(client.phone.isEmpty());
        const QJsonObject out = client.toJson();
        QCOMPARE(out, wire);
        QVERIFY(!out.contains("phone"));
    }

    // The rows fix the order of the calculation: the rounded discount comes off the subtotal, the
    // bonus is taken from what is left, and cashback is earned on the rest that is actually paid.
    void amounts_data()
    {
        QTest::addColumn<QString>("kind"); // empty: no card
        // A QVariant, so that a card without a percent (invalid) differs from one with 0.
        QTest::addColumn<QVariant>("percent");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<bool>("useBonus");
        QTest::addColumn<QList<double>>("expected"); // discount, after discount, bonus spent, to pay, accrued
        QTest::newRow("no card") << "" << QVariant() << 0.0 << 500.0 << false << QList<double> { 0, 500, 0, 500, 0 };
        QTest::newRow("discount 10 % on 1 234.50")
            << "discount" << QVariant(10) << 0.0 << 1234.5 << false << QList<double> { 123.45, 1111.05, 0, 1111.05, 0 };
        // 7 % of 99.99 is 6.9993, which rounds to 7.00, leaving 92.99.
        QTest::newRow("discount rounded before it is taken off")
            << "discount" << QVariant(7) << 0.0 << 99.99 << false << QList<double> { 7, 92.99, 0, 92.99, 0 };
        QTest::newRow("discount card with a null percent")
            << "discount" << QVariant() << 0.0 << 500.0 << false << QList<double> { 0, 500, 0, 500, 0 };
        // The balance of 300 stays untouched although the switch is on: bonus can be spent from a
        // cashback card, not from a discount card.
        QTest::newRow("discount card ignores the switch")
            << "discount" << QVariant(5) << 300.0 << 1000.0 << true << QList<double> { 50, 950, 0, 950, 0 };
        // The balance of 1250 exceeds the sale, so just 1000 is spent; nothing is left to pay and
        // nothing is earned.
        QTest::newRow("cashback, bonus covers the sale")
            << "cashback" << QVariant(5) << 1250.0 << 1000.0 << true << QList<double> { 0, 1000, 1000, 0, 0 };
        QTest::newRow("cashback, switch off")
            << "cashback" << QVariant(5) << 1250.0 << 1000.0 << false << QList<double> { 0, 1000, 0, 1000, 50 };
        // 1000 - 300 leaves 700 to pay, and 5 % of that is 35; on the full amount it would be 50.
        QTest::newRow("cashback, bonus pays a part, no bonus earned on it")
            << "cashback" << QVariant(5) << 300.0 << 1000.0 << true << QList<double> { 0, 1000, 300, 700, 35 };
        // Without the lower bound of 0 the customer would be asked for 1040.
        QTest::newRow("cashback, negative balance spends nothing")
            << "cashback" << QVariant(5) << -40.0 << 1000.0 << true << QList<double> { 0, 1000, 0, 1000, 50 };
        // 3 % of 333.33 is 9.9999, rounded to 10.
        QTest::newRow("cashback accrual rounded")
            << "cashback" << QVariant(3) << 0.0 << 333.33 << false << QList<double> { 0, 333.33, 0, 333.33, 10 };
        // A mistyped percent is read as the nearest of 0 and 100: nothing to pay is the least a sale asks.
        QTest::newRow("discount above 100 % takes the whole sale, no more")
            << "discount" << QVariant(150) << 0.0 << 1000.0 << false << QList<double> { 1000, 0, 0, 0, 0 };
        QTest::newRow("negative discount adds nothing")
            << "discount" << QVariant(-5) << 0.0 << 1000.0 << false << QList<double> { 0, 1000, 0, 1000, 0 };
        // The percent is capped at 100, so 400 is earned and not 1000.
        QTest::newRow("cashback above 100 % earns at most the amount paid")
            << "cashback" << QVariant(250) << 0.0 << 400.0 << false << QList<double> { 0, 400, 0, 400, 400 };
    }
    void amounts()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, percent);
        QFETCH(double, balance);
        QFETCH(double, subtotal);
        QFETCH(bool, useBonus);
        QFETCH(QList<double>, expected);
        const Card c
            = card(kind, percent.isValid() ? std::optional<double>(percent.toDouble()) : std::nullopt, balance);
        // An empty kind stands for a sale without a card, passed as a null pointer.
        const SaleAmounts a = SaleAmounts::compute(subtotal, kind.isEmpty() ? nullptr : &c, useBonus);
        QCOMPARE(a.subtotal, subtotal);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE((QList<double> { a.discount, a.afterDiscount, a.bonusSpent, a.toPay, a.bonusAccrued }), expected);
    }

    // A card is refused when its end lies before the clock's time, and an empty end never expires.
    // An employee card also needs a userId.
    void applyCard_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expiresAt");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("toast"); // kind:key
        // The clock stands at 2026-12-14T09:00:00.000Z.
        QTest::newRow("discount card") << "discount"
                                       << ""
                                       << "" << true << "ok"
                                       << "ok:cardApplied";
        QTest::newRow("expired a millisecond ago") << "discount"
                                                   << "2026-12-14T08:59:59.999Z"
                                                   << "" << false << "notFound"
                                                   << "error:cardExpired";
        QTest::newRow("expires now: still valid") << "cashback"
                                                  << "2026-12-14T09:00:00.000Z"
                                                  << "" << true << "ok"
                                                  << "ok:cardApplied";
        // The card has a userId, so the refusal can come from the expiry alone: employee cards are
        // not exempt from it.
        QTest::newRow("expired employee card") << "employee"
                                               << "2026-01-01T00:00:00.000Z"
                                               << "u1" << false << "notFound"
                                               << "error:cardExpired";
        QTest::newRow("employee card") << "employee"
                                       << ""
                                       << "u1" << true << "ok"
                                       << "ok:sellerSet";
        QTest::newRow("employee card not given out") << "employee"
                                                     << ""
                                                     << "" << false << "notFound"
                                                     << "error:cardNoEmployee";
    }
    void applyCard()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expiresAt);
        QFETCH(QString, userId);
        QFETCH(bool, accepted);
        QFETCH(QString, sound);
        QFETCH(QString, toast);
        ManualClock clock(msFromIso("2026-12-14T09:00:00.000Z"));
        CardState state(clock);
        Card c = card(kind, 10);
        c.expiresAt = expiresAt;
        c.userId = userId;
        c.holder = "Ерлан";
        // Created before the card is applied, since a spy records just the signals sent during its
        // lifetime.
        QSignalSpy changed(&state, &CardState::changed);
        const CardOutcome outcome = state.applyCard(c);
        QCOMPARE(outcome.accepted, accepted);
        QCOMPARE(outcome.sound, sound);
        QCOMPARE(outcome.toastKind + ":" + outcome.toastKey, toast);
        // A refused card must leave the state silent; an accepted one signals at least once.
        QCOMPARE(changed.isEmpty(), !accepted);
        // An accepted employee card sets the seller and does not count as the sale's card.
        QCOMPARE(state.hasCard(), accepted && kind != "employee");
        QCOMPARE(state.hasSeller(), accepted && kind == "employee");
        if (state.hasSeller()) {
            // The seller is built from the card's userId and holder, not from the card's own id.
            QCOMPARE(state.seller()->toJson(), (QJsonObject { { "_id", "u1" }, { "name", "Ерлан" } }));
            QCOMPARE(outcome.toastParams.value("name").toString(), QString("Ерлан"));
        }
    }

    // validDays alone does not limit a card; what counts is expiresAt, which is empty here.
    void cardValidForDaysWithoutEndIsAccepted()
    {
        ManualClock clock;
        CardState state(clock);
        Card c = card("discount", 5);
        c.validDays = 365;
        QVERIFY(state.applyCard(c).accepted);
    }

    // Card and seller are two independent slots: applying or removing one must not disturb the
    // other.
    void cardAndSellerLiveSideBySide()
    {
        ManualClock clock;
        // Declared before the state, which is given a pointer to it, so the cart is destroyed
        // last.
        CartModel cart;
        CardState state(clock);
        state.setCart(&cart);
        cart.addUniversalLine("x", 1000, 1, "шт");

        Card first = card("cashback", 5, 1250);
        QVERIFY(state.applyCard(first).accepted);
        state.setUseBonus(true);
        // The balance of 1250 covers the whole cart of 1000.
        QCOMPARE(state.toPay(), 0.0);

        Card employee = card("employee");
        employee.userId = "u7";
        employee.holder = "Дина";
        QVERIFY(state.applyCard(employee).accepted);
        QVERIFY(state.cardIsCashback()); // the card applied before stays
        QVERIFY(state.useBonus());

        // A second card replaces the first and turns the switch off.
        Card second = card("discount", 10);
        second.id = "d-2";
        QVERIFY(state.applyCard(second).accepted);
        QVERIFY(!state.useBonus());
        // 10 % of the 1000 in the cart, leaving 900.
        QCOMPARE(state.discount(), 100.0);
        QCOMPARE(state.toPay(), 900.0);

        state.removeCard();
        QVERIFY(!state.hasCard());
        QCOMPARE(state.sellerName(), QString("Дина"));
        // The seller alone is enough to keep the bar on screen.
        QVERIFY(state.barVisible());
        QCOMPARE(state.toPay(), 1000.0);

        QVERIFY(state.applyCard(second).accepted);
        state.removeSeller();
        QVERIFY(state.hasCard());
        QVERIFY(!state.hasSeller());

        state.clear();
        QVERIFY(!state.barVisible());
    }

    // Follows one state through a growing cart and three cards, so each step relies on the cart
    // and the switch left by the step before.
    void cardBar()
    {
        ManualClock clock;
        CartModel cart;
        CardState state(clock);
        state.setCart(&cart);
        QVERIFY(state.applyCard(card("cashback", 5, 1250)).accepted);
        QCOMPARE(state.percentText(), QString("5"));
        // Thousands are grouped with a no-break space; an ordinary space would fail the
        // comparison.
        QCOMPARE(state.balanceText(), QString("1\u00A0250 ₸"));
        QVERIFY(state.discountText().isEmpty());
        QVERIFY(!state.bonusOffered()); // the cart is empty
        // Turning the switch on is ignored while no bonus is offered, so it cannot take effect
        // later when lines are added.
        state.setUseBonus(true);
        QVERIFY(!state.useBonus());

        cart.addUniversalLine("x", 1000, 1, "шт");
        QVERIFY(state.bonusOffered());
        QCOMPARE(state.bonusOfferText(), QString("1\u00A0000 ₸")); // the smaller of balance and amount
        state.setUseBonus(true);
        QCOMPARE(state.bonusSpent(), 1000.0);
        QCOMPARE(state.toPayText(), QString("0 ₸"));

        // The switch stays on and the amounts follow the cart: of 1500 the bonus now covers 1250,
        // leaving 250 to pay, which earns 5 % or 12.5.
        cart.addUniversalLine("y", 500, 1, "шт");
        QCOMPARE(state.bonusOfferText(), QString("1\u00A0250 ₸"));
        QCOMPARE(state.toPay(), 250.0);
        QCOMPARE(state.bonusAccrued(), 12.5);

        // No bonus: no switch, and it cannot be turned on.
        QVERIFY(state.applyCard(card("cashback", 5, 0)).accepted);
        QVERIFY(!state.bonusOffered());
        state.setUseBonus(true);
        QVERIFY(!state.useBonus());

        QVERIFY(state.applyCard(card("discount", 12.5)).accepted);
        QCOMPARE(state.percentText(), QString("12,5"));
        // 12.5 % of the 1500 in the cart, written with a decimal comma.
        QCOMPARE(state.discountText(), QString("187,5 ₸"));
        QVERIFY(state.balanceText().isEmpty());
    }

    // A refresh of the card list during a sale must reach the card already applied, or the sale
    // would go on with an old percent and balance.
    void appliedCardFollowsTheRefreshedList()
    {
        ManualClock clock;
        CardState state(clock);
        // Sets the total directly, so this test needs no CartModel.
        state.setCartTotals(1000, true);
        Card c = card("cashback", 5, 100);
        state.setCards({ c });
        QVERIFY(state.applyCard(*state.findByCode(c.code)).accepted);
        QCOMPARE(state.bonusAccrued(), 50.0);

        Card refreshed = c;
        refreshed.percent = 10;
        refreshed.balance = 400;
        Card other = card("discount", 50);
        // Different id and code, and placed first in the new list, so the applied card has to be
        // found by identity and not by position.
        other.id = "other";
        other.code = "999";
        QSignalSpy changed(&state, &CardState::changed);
        state.setCards({ other, refreshed });
        QVERIFY(!changed.isEmpty());
        QCOMPARE(state.appliedCard()->balance, 400.0);
        // The new 10 % on 1000; the old 5 % gave 50.
        QCOMPARE(state.bonusAccrued(), 100.0);

        // Gone from the list: the applied version stays.
        state.setCards({ other });
        QCOMPARE(state.appliedCard()->percentValue(), 10.0);
    }

    // A code is looked up as given first, then with a 0 put in front, for cards stored with a
    // leading zero that the entered code lacks.
    void findByCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("found"); // _id, empty for none
        QTest::newRow("as stored") << "0123456789012"
                                   << "leading-zero";
        QTest::newRow("12 digits find the stored leading 0") << "123456789012"
                                                             << "leading-zero";
        QTest::newRow("exact code wins over the 0 fallback") << "555"
                                                             << "plain";
        QTest::newRow("unknown") << "777"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void findByCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, found);
        ManualClock clock;
        CardState state(clock);
        Card a = card("discount", 5);
        a.id = "leading-zero";
        a.code = "0123456789012";
        Card b = card("discount", 5);
        b.id = "plain";
        b.code = "555";
        Card c = card("discount", 5);
        c.id = "zero-555";
        c.code = "0555";
        // "0555" stands before "555" on purpose: a search accepting either form in one pass would
        // stop at the wrong card.
        state.setCards({ a, c, b });
        const Card *hit = state.findByCode(code);
        // No match is a null pointer, shown as an empty id to fit the table.
        QCOMPARE(hit ? hit->id : QString(), found);
    }
};

// Runs without a GUI application, as nothing here draws. The moc output is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCardState)
#include "tst_cardstate.moc"
