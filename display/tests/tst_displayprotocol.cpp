/*
 * Pins the exact bytes sent to a customer display, and the steps that lead up to them. Text is
 * first normalised to characters the charset can carry, then fitted to the line width, then
 * encoded; the command set puts its control bytes around the two lines, or sends only a lamp code
 * and an amount for "led". Each step has its own test, so a failure in a full sequence can be
 * traced to the step that caused it. The remaining tests cover what comes in from outside: port
 * names as typed, and stored settings with missing or absurd values.
 */
#include "display/displayprotocol.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace kassa;

namespace {

// The blanks only make the expected bytes readable. fromHex skips characters that are not hex
// digits, so a typo in a literal shows up as a wrong or shorter expectation, not as an error here.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray spaces(int n)
{
    return QByteArray(n, ' ');
}

// Leaves width and baud at their defaults; the sequences below rely on the default of 20 columns.
DisplaySettings settings(const QString &protocol, const QString &charset = QStringLiteral("cp866"), bool upper = false)
{
    DisplaySettings s;
    s.enabled = true;
    s.port = QStringLiteral("/dev/ttyUSB0");
    s.protocol = protocol;
    s.charset = charset;
    s.upper = upper;
    return s;
}

const QString nbsp(QChar(0x00A0));
// Two-column("Молоко", "450") and two-column("Итого", "1 250") at width 20.
const QString milkLine = QStringLiteral("Молоко") + QString(11, ' ') + QStringLiteral("450");
// 5 + 10 + 5 = 20 columns, exactly the default width, so fitting neither pads nor cuts it.
const QString totalLine
    = QStringLiteral("Итого") + QString(10, ' ') + QStringLiteral("1") + nbsp + QStringLiteral("250");
const QByteArray milk866 = hex("8C AE AB AE AA AE") + spaces(11) + "450";
// The no-break space of totalLine is expected as an ordinary 0x20 here: normalising replaces it
// before the text is encoded.
const QByteArray total866 = hex("88 E2 AE A3 AE") + spaces(10) + "1 250";

} // namespace

class TestDisplayProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void updateSequence_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("cd5220 cp866") << "cd5220"
                                      << "cp866"
                                      << hex("0C 1B 51 41") + milk866 + hex("0D 1B 51 42") + total866 + hex("0D");
        // Only the text bytes differ from the row above; this command set gets no code page
        // selection.
        QTest::newRow("cd5220 cp1251") << "cd5220"
                                       << "cp1251"
                                       << hex("0C 1B 51 41") + hex("CC EE EB EE EA EE") + spaces(11) + "450"
                + hex("0D 1B 51 42") + hex("C8 F2 EE E3 EE") + spaces(10) + "1 250" + hex("0D");
        // The first three bytes select the code page, so they change with the charset and are
        // absent for latin. Each line is placed by its own prefix, ending in 01 or 02, and has no
        // closing byte.
        QTest::newRow("epson cp866") << "epson"
                                     << "cp866"
                                     << hex("1B 74 11 0C 1F 24 01 01") + milk866 + hex("1F 24 01 02") + total866;
        QTest::newRow("epson cp1251 selects its code page") << "epson"
                                                            << "cp1251"
                                                            << hex("1B 74 2E 0C 1F 24 01 01 CC EE EB EE EA EE")
                + spaces(11) + "450" + hex("1F 24 01 02 C8 F2 EE E3 EE") + spaces(10) + "1 250";
        QTest::newRow("epson latin selects none") << "epson"
                                                  << "latin"
                                                  << hex("0C 1F 24 01 01") + "Moloko" + spaces(11) + "450"
                + hex("1F 24 01 02") + "Itogo" + spaces(10) + "1 250";
        QTest::newRow("aedex") << "aedex"
                               << "cp866" << hex("21 23 31") + milk866 + hex("0D 21 23 32") + total866 + hex("0D");
        // The position byte of the second line is the first line's plus the width: 0x31 + 20 =
        // 0x45.
        QTest::newRow("dsp800: second line at 31 + 20")
            << "dsp800"
            << "cp866" << hex("04 01 43 31 58 17 04 01 50 31 17") + milk866 + hex("04 01 50 45 17") + total866;
        // Nothing separates the two lines, so the second starts in the right place only because
        // the first is padded to the full width.
        QTest::newRow("plain") << "plain"
                               << "cp866" << hex("0C") + milk866 + total866;
        QTest::newRow("unknown command set: plain") << "vfd2000"
                                                    << "cp866" << hex("0C") + milk866 + total866;
    }
    void updateSequence()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, charset);
        QFETCH(QByteArray, bytes);
        const DisplayFrame frame { milkLine, totalLine, 450, QStringLiteral("price") };
        // Compared as spaced hex, so that a mismatch prints readable bytes.
        QCOMPARE(displayUpdateSequence(settings(protocol, charset), frame).toHex(' '), bytes.toHex(' '));
    }

    // Both text lines are dropped. The lamp goes out as an ASCII digit, 0x32 or "2" for "total",
    // and the amount as the ASCII text "1850".
    void ledSequence()
    {
        const DisplayFrame frame { QStringLiteral("ignored"), QStringLiteral("ignored"), 1850,
            QStringLiteral("total") };
        QCOMPARE(displayUpdateSequence(settings("led"), frame).toHex(' '),
            hex("1B 73 32 1B 51 41 31 38 35 30 0D").toHex(' '));
        // The lamp codes, and an unknown lamp dark.
        const QStringList lamps { "off", "price", "total", "collect", "change", "blink" };
        // Matches the lamps list by position; the final 0 is for "blink", which is no known lamp
        // and gets the same code as "off".
        const QByteArray codes("012340");
        for (int i = 0; i < lamps.size(); ++i)
            QCOMPARE(ledLampCode(lamps[i]), codes[i]);
    }

    void dsp800FollowsTheWidth()
    {
        DisplaySettings s = settings("dsp800", "latin");
        s.width = 16;
        const QByteArray bytes = displayUpdateSequence(s, { "a", "b", 0, "off" });
        // At width 16 the second line's position is 0x31 + 16 = 0x41, and each line is padded to
        // 16 bytes.
        QCOMPARE(bytes.toHex(' '),
            (hex("04 01 43 31 58 17 04 01 50 31 17") + "a" + spaces(15) + hex("04 01 50 41 17") + "b" + spaces(15))
                .toHex(' '));
        s.width = 0; // absent or 0 means 20
        // 11 control bytes up to the first line, 5 more before the second, and 20 columns for
        // each.
        QCOMPARE(displayUpdateSequence(s, { "a", "b", 0, "off" }).size(), 11 + 20 + 5 + 20);
    }

    // Half of the command sets have no initialisation, so a caller must be ready for an empty
    // sequence.
    void initSequence()
    {
        QCOMPARE(displayInitSequence("epson"), hex("1B 40"));
        QCOMPARE(displayInitSequence("cd5220"), hex("1B 40"));
        QCOMPARE(displayInitSequence("led"), hex("1B 40"));
        QVERIFY(displayInitSequence("aedex").isEmpty());
        QVERIFY(displayInitSequence("dsp800").isEmpty());
        QVERIFY(displayInitSequence("plain").isEmpty());
    }

    void normalise_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("result");
        QTest::newRow("tenge latin") << "Щи ₸"
                                     << "latin" << false << "Schi T";
        // Capitals must cover the transliterated letters too: Щ gives "SCH", not "Sch".
        QTest::newRow("tenge latin upper") << "Щи ₸"
                                           << "latin" << true << "SCHI T";
        // One sign becomes two letters, so normalised text can be longer than what went in. This
        // is why fitting to the width has to come after it.
        QTest::newRow("tenge cyrillic") << "500 ₸"
                                        << "cp866" << false << "500 тг";
        // Kazakh letters fall back to their nearest Russian ones, except і, which becomes a Latin
        // i. The expected text is split into separate literals to make that Latin letter stand out
        // among the Cyrillic.
        QTest::newRow("kazakh letters") << "Қазақ әңгіме Өнім Ұл Үй һ Ғ"
                                        << "cp866" << false
                                        << "Казак анг"
                                           "i"
                                           "ме Он"
                                           "i"
                                           "м Ул Уй х Г";
        QTest::newRow("kazakh i is latin") << "Іі"
                                           << "cp1251" << false << "Ii";
        QTest::newRow("typography") << "«Дом» „a“ ”b” 1–2—3 2×3 1\u00A0000\u202Fx\u2009y"
                                    << "cp866" << false << "\"Дом\" \"a\" \"b\" 1-2-3 2x3 1 000 x y";
        // The soft and hard signs vanish and ё becomes a plain e, so "объём" shrinks from five
        // letters to four.
        QTest::newRow("transliteration") << "Жёлтый щавель, Юрта, Ёж, объём"
                                         << "latin" << false << "Zheltyy schavel, Yurta, Ezh, obem";
        // Two steps in a row: Қ is first folded to К and then transliterated to K.
        QTest::newRow("kazakh through latin") << "Қант"
                                              << "latin" << false << "Kant";
        QTest::newRow("upper cyrillic") << "Итого ёж"
                                        << "cp1251" << true << "ИТОГО ЁЖ";
    }
    void normalise()
    {
        QFETCH(QString, text);
        QFETCH(QString, charset);
        QFETCH(bool, upper);
        QFETCH(QString, result);
        QCOMPARE(normaliseDisplayText(text, charset, upper), result);
    }

    void lineBytes()
    {
        // Қазақ reaches a CP866 display as Казак.
        DisplaySettings s = settings("cd5220");
        // Exactly the length of the word, so the expected bytes hold no padding.
        s.width = 5;
        QCOMPARE(displayLineBytes("Қазақ", s).toHex(' '), hex("8A A0 A7 A0 AA").toHex(' '));
        // Characters outside the code page, and everything non-ASCII in latin, become "?"; Ё and ё map.
        QCOMPARE(encodeDisplayText("№Ёё", "cp866").toHex(' '), hex("3F F0 F1").toHex(' '));
        QCOMPARE(encodeDisplayText("№Ёё", "cp1251").toHex(' '), hex("3F A8 B8").toHex(' '));
        QCOMPARE(encodeDisplayText("Яя€", "latin"), QByteArray("???"));
        // The letters sit at the edges of the CP866 ranges. Capitals run on from 80 to 9F, but the
        // small letters break after п (AF) and resume at р (E0), so a single offset for them would
        // be wrong.
        QCOMPARE(encodeDisplayText("АПРЯапря", "cp866").toHex(' '), hex("80 8F 90 9F A0 AF E0 EF").toHex(' '));
        // Normalising can lengthen a line; the cut then takes the end of the amount.
        s.width = 8;
        QCOMPARE(displayLineBytes("Сумма 5₸", s).size(), 8);
        QCOMPARE(normaliseDisplayText("Сумма 5₸", "cp866", false), QStringLiteral("Сумма 5тг"));
        // Nine characters cut to eight: the "г" of "тг" is lost.
        QCOMPARE(fitDisplayText("Сумма 5тг", 8), QStringLiteral("Сумма 5т"));
        QCOMPARE(fitDisplayText("ab", 4), QStringLiteral("ab  "));
        // Code points, not UTF-16 units: an emoji is one character (and one "?").
        QCOMPARE(fitDisplayText(QString::fromUtf8("a\xF0\x9F\x98\x80"), 3).toUcs4().size(), 3);
        // Two characters and six spaces make the width of 8; the emoji's two UTF-16 units must not
        // produce two question marks.
        QCOMPARE(displayLineBytes(QString::fromUtf8("a\xF0\x9F\x98\x80"), s), QByteArray("a?      "));
        // A name that begins with a byte-order mark (pasted from a spreadsheet) keeps its width.
        QCOMPARE(fitDisplayText(QStringLiteral("\uFEFFab"), 4), QStringLiteral("\uFEFFab "));
    }

    void ledAmount_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // The limit is eight digits and the point does not count: 12345.67 has seven digits, and
        // 999999.99 below just fits with eight.
        QTest::newRow("decimals") << 12345.67 << "12345.67";
        QTest::newRow("whole") << 1500.0 << "1500";
        // The sign is dropped and only the magnitude is shown.
        QTest::newRow("negative") << -50.0 << "50";
        // Nine digits with its two decimals, so the decimals go and the amount is rounded to a
        // whole number.
        QTest::newRow("too long, rounded") << 1234567.5 << "1234568";
        QTest::newRow("too long even rounded") << 123456789.0 << "99999999";
        // The limit has to be checked again after rounding: 99999999.5 rounds to 100000000, which
        // is nine digits and is held at 99999999.
        QTest::newRow("rounds up to nine digits") << 99999999.5 << "99999999";
        QTest::newRow("eight digits with decimals cut") << 999999.99 << "999999.99";
        QTest::newRow("half tenge") << 0.5 << "0.50";
        QTest::newRow("zero") << 0.0 << "0";
        // NaN and infinity show as 0 and never reach the digit formatting.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0";
    }
    void ledAmount()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(ledAmountText(amount), text);
    }

    void portName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("port");
        // Cyrillic "ком" is read as COM and the inner space is dropped.
        QTest::newRow("russian with space") << "ком 3"
                                            << "COM3";
        // The first letter is a Cyrillic С, which looks just like the Latin C but would name no
        // port.
        QTest::newRow("cyrillic look-alike") << "Сом4"
                                             << "COM4";
        QTest::newRow("latin kom") << " KOM 12 "
                                   << "COM12";
        QTest::newRow("already right") << "COM3"
                                       << "COM3";
        QTest::newRow("lower com") << "com7"
                                   << "COM7";
        // Anything that is not a COM name is only trimmed; its case is kept, because device paths
        // are case-sensitive.
        QTest::newRow("device path trimmed") << " /dev/ttyUSB0 "
                                             << "/dev/ttyUSB0";
        // The whole text has to be COM and a number. The trailing x breaks that, so even the inner
        // space stays.
        QTest::newRow("not a com name") << "COM 3x"
                                        << "COM 3x";
    }
    void portName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, port);
        QCOMPARE(normaliseDisplayPort(typed), port);
    }

    // A stored width beyond what the displays have (a damaged settings text) must not make every frame
    // that wide: it is held to 1..40; no width, 0, a negative or a fraction mean the default 20.
    void settingsWidth_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<int>("width");
        QTest::newRow("usual") << QJsonValue(20) << 20;
        QTest::newRow("narrowest") << QJsonValue(1) << 1;
        QTest::newRow("widest") << QJsonValue(40) << 40;
        QTest::newRow("zero") << QJsonValue(0) << 20;
        QTest::newRow("negative") << QJsonValue(-5) << 20;
        QTest::newRow("one too wide") << QJsonValue(41) << 40;
        QTest::newRow("a billion") << QJsonValue(1e9) << 40;
        // Must be limited while still a double: converting a value this large to int is undefined
        // behaviour in C++.
        QTest::newRow("beyond any number") << QJsonValue(1e300) << 40;
        // A fraction is not rounded to a nearby width but counts as no width at all.
        QTest::newRow("fraction") << QJsonValue(20.5) << 20;
        // Digits held as a JSON string are not parsed; the wrong type means the default.
        QTest::newRow("text") << QJsonValue("30") << 20;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 20;
    }
    void settingsWidth()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(int, width);
        QJsonObject vfd { { "protocol", "epson" } };
        // Undefined stands for a missing key, so that row leaves "width" out of the object
        // altogether.
        if (!stored.isUndefined())
            vfd.insert("width", stored);
        const DisplaySettings s = DisplaySettings::fromJson(vfd);
        QCOMPARE(s.lineWidth(), width);
        // The limit must hold in the bytes sent as well, not just in the value reported by
        // lineWidth().
        QCOMPARE(displayLineBytes("Итого", s).size(), width);
        // Settings must survive being written and read back, even when the stored width was out of
        // range.
        QCOMPARE(DisplaySettings::fromJson(s.toJson()), s);
    }

    void settingsRecord()
    {
        // Missing or ill-typed fields take the defaults; width 0 means 20.
        const DisplaySettings s = DisplaySettings::fromJson(
            QJsonObject { { "enabled", true }, { "port", "COM3" }, { "baud", "fast" }, { "width", 0 } });
        QVERIFY(s.enabled);
        QCOMPARE(s.port, QStringLiteral("COM3"));
        // "fast" is not a number, so the rate falls back to 9600 without spoiling the valid fields
        // next to it.
        QCOMPARE(s.baud, 9600u);
        QCOMPARE(s.protocol, QStringLiteral("epson"));
        QCOMPARE(s.charset, QStringLiteral("cp866"));
        QCOMPARE(s.lineWidth(), 20);
        QCOMPARE(DisplaySettings::fromJson(s.toJson()), s);
        // A rate beyond any port, or not whole, is no rate; a real one is taken.
        for (const double bad : { 96042900000000.0, 1e300, -9600.0, 9600.5 })
            QCOMPARE(DisplaySettings::fromJson(QJsonObject { { "baud", bad } }).baud, 9600u);
        QCOMPARE(DisplaySettings::fromJson(QJsonObject { { "baud", 115200 } }).baud, 115200u);
        // Adding or removing a command set means changing this count.
        QCOMPARE(displayProtocols().size(), 6);
        QCOMPARE(displayProtocolLabel("led"), QStringLiteral("Цифры (LED)"));
    }
};

QTEST_GUILESS_MAIN(TestDisplayProtocol)
#include "tst_displayprotocol.moc"
