/*
 * Checks the till's Kazakh and Russian texts: looking up a key, filling its placeholders, and the
 * calendar and clock formats. Translator is called through static functions only, so no test sets
 * anything up or depends on another. One test walks the raw dictionary entries instead, to keep
 * the two languages in step with each other. Adding or removing a text means updating the counts
 * fixed there.
 */
#include "core/i18n/dictionary.h"
#include "core/i18n/translator.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace kassa;

class TestTranslator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookup_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ru placeholder") << "ru"
                                        << "notEnough"
                                        << "Не хватает 500 ₸";
        QTest::newRow("kk placeholder moves") << "kk"
                                              << "notEnough"
                                              << "500 ₸ жетпейді";
        QTest::newRow("unknown language is kk") << "de"
                                                << "notEnough"
                                                << "500 ₸ жетпейді";
        QTest::newRow("unknown key ru") << "ru"
                                        << "noSuchKey"
                                        << "noSuchKey";
        QTest::newRow("unknown key kk") << "kk"
                                        << "noSuchKey"
                                        << "noSuchKey";
        QTest::newRow("quoted ru text") << "ru"
                                        << "loading"
                                        << "Загрузка…";
    }
    // Each row passes the same "sum", including those whose text has no placeholder: a value that
    // is not used must leave the text as it is. An unknown key comes back as itself, so a missing
    // text shows up on screen by its name.
    void lookup()
    {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(Translator::t(lang, key, { { "sum", "500 ₸" } }), expected);
    }

    void placeholderValues()
    {
        // Every occurrence is replaced; numbers in their shortest form; missing values stay as written.
        QCOMPARE(Translator::fill("{n} и {n}", { { "n", 5 } }), QString("5 и 5"));
        QCOMPARE(Translator::fill("{n}", { { "n", 2.5 } }), QString("2.5"));
        // "b" has no value and keeps its braces, while the surplus "c" is ignored.
        QCOMPARE(Translator::fill("{a} {b}", { { "a", "x" }, { "c", "y" } }), QString("x {b}"));
        QCOMPARE(Translator::t("ru", "lastSale", { { "no", 12 }, { "sum", "1 500 ₸" } }),
            QString("Чек №12 пробит · 1 500 ₸"));
    }

    void dictionariesAreWholeAndParallel()
    {
        const QStringList keys = Translator::keys();
        QCOMPARE(keys.size(), 429);
        // Putting the keys in a set drops repeats, so an equal size proves that no key occurs
        // twice.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 429);
        QCOMPARE(keys.first(), QString("close"));
        QCOMPARE(keys.last(), QString("lock"));
        // Matches lower-case Latin names only; a placeholder spelled with digits or capitals would
        // escape the comparison below.
        static const QRegularExpression placeholder("\\{([a-z]+)\\}");
        int withPlaceholders = 0;
        for (const auto &entry : i18n::dictionaryEntries()) {
            // Sets, because word order differs between the languages and a name may be repeated:
            // "{n} {sum}" and "{sum} {n}" count as equal.
            QSet<QString> kk, ru;
            for (auto it = placeholder.globalMatch(QString::fromUtf8(entry.kk)); it.hasNext();)
                kk.insert(it.next().captured(1));
            for (auto it = placeholder.globalMatch(QString::fromUtf8(entry.ru)); it.hasNext();)
                ru.insert(it.next().captured(1));
            // The entry's key is the failure message, so a mismatch names the text to mend.
            QVERIFY2(kk == ru, entry.key);
            QVERIFY2(*entry.kk && *entry.ru, entry.key);
            // The sets are equal by now, so looking at one language is enough; an entry counts
            // once however many placeholders it has.
            withPlaceholders += kk.isEmpty() ? 0 : 1;
        }
        QCOMPARE(withPlaceholders, 72);
    }

    void calendarNamesAndLocale()
    {
        // Months count from 0, so 11 is December, and weekdays count from 0 for Monday, so 6 is
        // Sunday. QDate numbers both from 1.
        QCOMPARE(Translator::monthName("ru", 11) + " 2026", QString("Декабрь 2026"));
        QCOMPARE(Translator::monthName("kk", 0), QString("Қаңтар"));
        QCOMPARE(Translator::weekdayShort("kk", 6), QString("Жс"));
        QCOMPARE(Translator::weekdayShort("ru", 0), QString("Пн"));
        QCOMPARE(Translator::localeName("kk"), QString("kk-KZ"));
        // An unknown language gets the Russian locale here, although text lookup falls back to
        // Kazakh.
        QCOMPARE(Translator::localeName("xx"), QString("ru-RU"));
        // Hours are padded to two digits on a 24-hour clock: 9:05 becomes "09:05".
        QCOMPARE(Translator::clockText("kk", QTime(9, 5)), QString("09:05"));
        QCOMPARE(Translator::clockText("ru", QTime(21, 30)), QString("21:30"));
    }
};

QTEST_GUILESS_MAIN(TestTranslator)
#include "tst_translator.moc"
