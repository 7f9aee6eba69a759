/*
 * Feeds the till's own display bytes to DisplayDecoder and compares what it shows with what the
 * till meant to show. Two tests work purely in memory: displayInitSequence announces the command
 * set, displayUpdateSequence adds the frames, and the decoder must recover the protocol and the
 * text or amount. The last test runs the virtual display program as a child process and writes to
 * its port link through SerialService, so the way through a port and a restart of the device are
 * covered too.
 */
#include "display/displayprotocol.h"
#include "display/serialservice.h"
#include "tools/virtualdisplay/displaydecoder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

DisplaySettings settings(const QString &protocol, const QString &charset)
{
    DisplaySettings s;
    s.enabled = true;
    s.protocol = protocol;
    s.charset = charset;
    return s;
}

// What the till means the display to show: the lines as they go on the wire, decoded back.
QString expectedLine(const QString &text, const DisplaySettings &s)
{
    // Normalised first, so that the width is applied to the characters that are really sent.
    return fitDisplayText(normaliseDisplayText(text, s.charset, s.upper), s.lineWidth());
}

} // namespace

class TestVirtualDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesEveryCommandSet_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("charset");
        // Five command sets times three charsets give 15 rows, named like "epson cp866"; led has
        // its own test because it is checked by amount and lamp.
        for (const char *protocol : { "epson", "cd5220", "aedex", "dsp800", "plain" })
            for (const char *charset : { "cp866", "cp1251", "latin" })
                QTest::addRow("%s %s", protocol, charset) << protocol << charset;
    }
    void decodesEveryCommandSet()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, charset);
        const DisplaySettings s = settings(protocol, charset);
        const DisplayFrame first { "Молоко           450", "Итого          1 250", 450, "price" };
        // cp866 has no Kazakh letters, tenge sign or « », so the expected text must go through the
        // same normalisation as the bytes instead of being a literal.
        const DisplayFrame second { "Сдача!", "Қазақ ₸ «Ёлка»", 150, "change" };
        // Whole updates, and the same bytes one at a time (commands cut between reads).
        for (const bool byteByByte : { false, true }) {
            DisplayDecoder decoder(20, charset == "latin" ? "cp866" : charset);
            QByteArray bytes
                = displayInitSequence(protocol) + displayUpdateSequence(s, first) + displayUpdateSequence(s, second);
            if (byteByByte)
                for (const char b : bytes)
                    decoder.feed(QByteArray(1, b));
            else
                decoder.feed(bytes);
            QCOMPARE(decoder.protocol(), protocol);
            // Only the second frame is expected: anything left over from the first would show up
            // here.
            QCOMPARE(decoder.line(0), expectedLine(second.l1, s));
            QCOMPARE(decoder.line(1), expectedLine(second.l2, s));
        }
    }

    void decodesTheLedDisplay()
    {
        const DisplaySettings s = settings("led", "cp866");
        DisplayDecoder decoder;
        decoder.feed(displayInitSequence("led") + displayUpdateSequence(s, { "x", "y", 2000, "collect" }));
        QCOMPARE(decoder.protocol(), QStringLiteral("led"));
        QCOMPARE(decoder.ledAmount(), QStringLiteral("2000"));
        QCOMPARE(decoder.lamp(), QStringLiteral("collect"));
        decoder.feed(displayUpdateSequence(s, { "x", "y", 150, "change" }));
        QCOMPARE(decoder.ledAmount(), QStringLiteral("150"));
        QCOMPARE(decoder.lamp(), QStringLiteral("change"));
        QCOMPARE(decoder.render(), QStringLiteral("[led] 150 (change)\n"));
        // The second update came without an init sequence, so the count stays at one.
        QCOMPARE(decoder.initCount(), 1);
    }

    void programShowsWhatTheTillWrites()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("display");
        QProcess display;
        display.start(QStringLiteral(KASSA_VIRTUALDISPLAY), { "--link", link });
        QVERIFY(display.waitForStarted());
        QVERIFY(display.waitForReadyRead(5000));
        QCOMPARE(display.readLine().trimmed(), ("port: " + link).toUtf8());

        // The injected port list is empty, so the write has to succeed for a path that is not
        // listed.
        SerialService serial([] { return std::variant<QList<PortInfo>, QString>(QList<PortInfo> {}); });
        const DisplaySettings s = settings("cd5220", "cp866");
        QCOMPARE(serial.write(link, 9600,
                     displayInitSequence("cd5220")
                         + displayUpdateSequence(s, { "Молоко           450", "Итого            450", 450, "price" })),
            std::nullopt);
        QByteArray out;
        // Output may arrive in pieces and the macro evaluates its condition repeatedly, so each
        // try appends to out instead of replacing it.
        QTRY_VERIFY_WITH_TIMEOUT((out += display.readAll()).contains("Итого"), 5000);
        QVERIFY2(out.contains("│Молоко           450│\n│Итого            450│"), out.constData());
        QVERIFY(out.contains("[cd5220]"));

        // Restarting the display is pulling the adapter out and plugging it back in.
        display.terminate();
        QVERIFY(display.waitForFinished(5000));
        QVERIFY(!QFile::exists(link));
        QProcess again;
        again.start(QStringLiteral(KASSA_VIRTUALDISPLAY), { "--link", link });
        QVERIFY(again.waitForReadyRead(5000));
        again.readLine();
        // The same SerialService writes to the same path, although another process now stands
        // behind it.
        QCOMPARE(serial.write(link, 9600, displayUpdateSequence(s, { "Спасибо!", "", 0, "off" })), std::nullopt);
        out.clear();
        QTRY_VERIFY_WITH_TIMEOUT((out += again.readAll()).contains("Спасибо!"), 5000);
        again.terminate();
        QVERIFY(again.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(TestVirtualDisplay)
#include "tst_virtualdisplay.moc"
