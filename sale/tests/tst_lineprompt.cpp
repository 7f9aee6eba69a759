/*
 * Checks the number prompt for a cart line: the title, start value, suffix and step buttons it
 * offers, and the error it gives for what was typed. forQty() and forPrice() build a prompt that
 * holds text keys, and toVariantMap() turns it into finished text for QML in the language asked
 * for. qtyError() and priceError() work without a prompt; they take an optional number, where no
 * value means nothing was typed, and return an error key, or an empty text when the number will
 * do.
 */
#include "catalog/catalogitem.h"
#include "core/records/cartline.h"
#include "sale/lineprompt.h"

#include <QTest>

using namespace kassa;

class TestLinePrompt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void qtyPrompt_data()
    {
        // Decides two things in the test: the line gets no item id, and forQty() gets a null
        // catalog item.
        QTest::addColumn<bool>("universal");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("pack");
        QTest::addColumn<double>("box");
        QTest::addColumn<bool>("allowDecimal");
        QTest::addColumn<QString>("left"); // "add|amount text", empty when no button
        QTest::addColumn<QString>("right");
        // A pack or box of 0 means there is none, and no button is made for it.
        QTest::newRow("piece goods get the 00 key") << false << "шт" << 0.0 << 0.0 << false << ""
                                                    << "";
        QTest::newRow("weighed goods get the decimal key") << false << "кг" << 0.0 << 0.0 << true << ""
                                                           << "";
        // Spaces, capitals and the dot do not matter when the unit is recognised, yet the suffix
        // still shows the unit as it was written.
        QTest::newRow("unit with a dot and capitals") << false << " КГ." << 0.0 << 0.0 << true << ""
                                                      << "";
        QTest::newRow("universal line gets the decimal key") << true << "дана" << 0.0 << 0.0 << true << ""
                                                             << "";
        QTest::newRow("pack of 10") << false << "шт" << 10.0 << 0.0 << false << "10|10 шт"
                                    << "";
        // A step of 1 is left out. The box then stays on the right and does not move into the
        // empty left place.
        QTest::newRow("box of 24, pack of 1 is no step") << false << "шт" << 1.0 << 24.0 << false << ""
                                                         << "24|24 шт";
        // The number to add stays a plain 2.5, while the text beside it has a decimal comma.
        QTest::newRow("fractional pack of a weighed item") << false << "кг" << 2.5 << 12.0 << true << "2.5|2,5 кг"
                                                           << "12|12 кг";
    }
    void qtyPrompt()
    {
        QFETCH(bool, universal);
        QFETCH(QString, unit);
        QFETCH(double, pack);
        QFETCH(double, box);
        QFETCH(bool, allowDecimal);
        QFETCH(QString, left);
        QFETCH(QString, right);
        CatalogItem item;
        item.id = "i1";
        item.name = "Хлеб";
        item.unit = unit;
        item.packQuantity = pack;
        item.boxQuantity = box;
        // Price 120 comes before quantity 3, so the prompt must start at 3.
        const CartLine line { "k", universal ? QString() : item.id, item.name, unit, 120, 3, false };
        const LinePrompt prompt = LinePrompt::forQty(line, universal ? nullptr : &item);
        QCOMPARE(prompt.titleKey, QString("qtyTitle"));
        QCOMPARE(prompt.name, QString("Хлеб"));
        QCOMPARE(prompt.initial, 3.0);
        QCOMPARE(prompt.suffix, unit);
        QCOMPARE(prompt.allowDecimal, allowDecimal);
        // Turns a missing button into an empty text, so one column can say both that there is no
        // button and what it holds. The name key is checked apart, and only where a step exists.
        const auto describe = [](const std::optional<LinePrompt::Step> &step) {
            return step ? QStringLiteral("%1|%2").arg(step->add).arg(step->amountText) : QString();
        };
        QCOMPARE(describe(prompt.leftStep), left);
        QCOMPARE(describe(prompt.rightStep), right);
        if (prompt.leftStep)
            QCOMPARE(prompt.leftStep->nameKey, QString("qtyPack"));
        if (prompt.rightStep)
            QCOMPARE(prompt.rightStep->nameKey, QString("qtyBox"));
    }

    void qtyPromptForQml()
    {
        CatalogItem item;
        item.id = "i1";
        item.packQuantity = 10;
        const CartLine line { "k", "i1", "Хлеб", "шт", 120, 3, false };
        // The title key "qtyTitle" is now a sentence with the item's name in it, so QML has
        // nothing left to look up.
        const QVariantMap map = LinePrompt::forQty(line, &item).toVariantMap("ru");
        QCOMPARE(map.value("title").toString(), QString("Количество: Хлеб"));
        QCOMPARE(map.value("suffix").toString(), QString("шт"));
        QCOMPARE(map.value("allowDecimal").toBool(), false);
        const QVariantMap left = map.value("leftStep").toMap();
        QCOMPARE(left.value("label").toString(), QString("+"));
        // Two lines in one text: the name of the step, then its amount with the unit.
        QCOMPARE(left.value("sub").toString(), QString("пачка\n10 шт"));
        QCOMPARE(left.value("add").toDouble(), 10.0);
        QVERIFY(map.value("rightStep").isNull());

        // A price prompt needs the line alone. It starts at the price of 120, ends in the currency
        // sign instead of the unit, has no steps, and allows decimals even for piece goods.
        const QVariantMap price = LinePrompt::forPrice(line).toVariantMap("ru");
        QCOMPARE(price.value("title").toString(), QString("Цена: Хлеб"));
        QCOMPARE(price.value("initial").toDouble(), 120.0);
        QCOMPARE(price.value("suffix").toString(), QString("₸"));
        QCOMPARE(price.value("allowDecimal").toBool(), true);
        QVERIFY(price.value("leftStep").isNull());
    }

    void qtyError_data()
    {
        QTest::addColumn<QVariant>("value"); // invalid: nothing typed
        QTest::addColumn<bool>("mayDelete");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing typed") << QVariant() << true << "enterNumber";
        // Treated like an empty field. It has to be caught before the range checks, as NaN is
        // neither below nor above a limit.
        QTest::newRow("not a number") << QVariant(qQNaN()) << true << "enterNumber";
        QTest::newRow("zero with the right") << QVariant(0.0) << true << "qtyZero";
        // A quantity of zero amounts to deleting the line, so without that right the answer is
        // about the right and not about the number.
        QTest::newRow("zero without the right") << QVariant(0.0) << false << "denyDelete";
        QTest::newRow("negative without the right") << QVariant(-1.0) << false << "denyDelete";
        // One step at the 3 decimals the cart stores; anything that rounds to less would be
        // nothing.
        QTest::newRow("smallest quantity") << QVariant(0.001) << false << "";
        QTest::newRow("upper limit") << QVariant(100000.0) << true << "";
        // The same limit as the cart's setQty: 100000 passes and 100000.001 does not, so a number
        // accepted here is not refused there for its size.
        QTest::newRow("above the limit") << QVariant(100000.001) << true << "qtyTooBig";
    }
    void qtyError()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, mayDelete);
        QFETCH(QString, error);
        // An invalid QVariant would convert to 0.0, and an empty field would then be reported as a
        // zero quantity.
        const auto number = value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        QCOMPARE(LinePrompt::qtyError(number, mayDelete), error);
    }

    void priceError_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing typed") << QVariant() << "enterNumber";
        QTest::newRow("negative") << QVariant(-0.01) << "priceNegative";
        QTest::newRow("zero is a price") << QVariant(0.0) << "";
        // Passes as typed: the rounding to 100.00 is done by the cart's setPrice, not by this
        // check.
        QTest::newRow("fractions") << QVariant(99.999) << "";
    }
    void priceError()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        // The distinction matters more here, since 0 is a valid price: an empty field read as 0.0
        // would be accepted.
        const auto number = value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        QCOMPARE(LinePrompt::priceError(number), error);
    }
};

QTEST_GUILESS_MAIN(TestLinePrompt)
#include "tst_lineprompt.moc"
