// The customer display section of the settings dialog without a window: the port list and its labels,
// the free port field, the test frame and the automatic detection, written to a real pseudo-terminal;
// and the edited display settings stored by "save".
#include "app/displaysection.h"
#include "app/settingsform.h"
#include "app/tests/settingsfixture.h"
#include "display/displayprotocol.h"
#include "display/tests/ptypair.h"

#include <QSignalSpy>
#include <QTest>

using namespace kassa;
using namespace kassa::test;

namespace {

PortInfo usbPort(const QString &name)
{
    return { name, "usb", 0x0403, 0x6001, QString("FT232R USB UART"), QString("FTDI") };
}

} // namespace

class TestDisplaySection : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<SettingsForm> m_form;

    DisplaySection &section() { return *m_form->display(); }

    void openForm(const QJsonObject &stored = {})
    {
        m_form.reset();
        m_fixture = std::make_unique<SettingsFixture>(stored);
        m_form = std::make_unique<SettingsForm>();
        m_form->setApp(m_fixture->root.get());
        m_form->begin();
    }

    // Lets the device table's workers answer and the coroutines go on.
    void settle()
    {
        m_fixture->devices.waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void portsAreListedWhenTheSectionOpens()
    {
        openForm({ { "vfd", QJsonObject { { "port", "/dev/ttyUSB0" }, { "extra", "kept" } } } });
        m_fixture->givePorts(
            QList<PortInfo> { usbPort("/dev/ttyUSB0"), { "/dev/ttyACM0", "usb", 0x1a86, {}, {}, QString("QinHeng") },
                { "/dev/ttyS4", "pci", {}, {}, {}, {} }, { "/dev/tty.usbserial", "usb", 1, 2, {}, {} } });
        QVERIFY(section().ports().isEmpty());
        m_form->setTab("display");
        QTRY_COMPARE(section().ports().size(), 3);
        const QStringList labels = [&] {
            QStringList list;
            for (const QVariant &port : section().ports())
                list << port.toMap().value("label").toString();
            return list;
        }();
        QCOMPARE(labels,
            QStringList(
                { "/dev/ttyUSB0 · FT232R USB UART · 0403:6001", "/dev/ttyACM0 · QinHeng · 1a86:0000", "/dev/ttyS4" }));
        // The chosen port is a listed one: the free field is empty.
        QCOMPARE(section().portText(), QString());

        // A failing listing gives no ports and the error toast in the screen's language.
        QSignalSpy toasts(m_form.get(), &SettingsForm::toast);
        m_fixture->givePorts(QStringLiteral("/sys/class/tty: No such file or directory"));
        section().refreshPorts();
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(), QString("error"));
        QCOMPARE(toasts[0][1].toString(), QString("Табло: /sys/class/tty: No such file or directory"));
        QVERIFY(section().ports().isEmpty());
        QVERIFY(section().portsLoaded());
        QCOMPARE(section().portText(), QString("/dev/ttyUSB0"));
    }

    void freeFieldAndSaving()
    {
        openForm({ { "vfd", QJsonObject { { "enabled", false }, { "extra", "kept" }, { "width", 16 } } } });
        QVERIFY(!section().canTest());
        section().setPortText(" ком 3 ");
        QCOMPARE(section().port(), QString(" ком 3 ")); // as typed while typing
        section().commitPortText();
        QCOMPARE(section().port(), QString("COM3"));
        QVERIFY(section().canTest());
        section().setEnabled(true);
        section().setBaud(19200);
        section().setProtocol("led");
        QVERIFY(section().isLed());
        section().setUpper(true);
        m_form->save();
        const QJsonObject vfd = m_fixture->root->settings().vfd;
        QCOMPARE(vfd.value("port").toString(), QString("COM3"));
        QCOMPARE(vfd.value("enabled").toBool(), true);
        QCOMPARE(vfd.value("baud").toInt(), 19200);
        QCOMPARE(vfd.value("protocol").toString(), QString("led"));
        QCOMPARE(vfd.value("charset").toString(), QString("cp866"));
        QCOMPARE(vfd.value("upper").toBool(), true);
        QCOMPARE(vfd.value("width").toInt(), 16); // not edited here, kept
        QCOMPARE(vfd.value("extra").toString(), QString("kept"));
    }

    void testFrameReachesTheDisplay()
    {
        PtyPair pty;
        openForm();
        section().setPortText(pty.slaveName());
        section().setProtocol("cd5220");
        section().setCharset("cp1251");
        QSignalSpy toasts(m_form.get(), &SettingsForm::toast);
        section().test();
        QVERIFY(!section().canTest()); // busy
        // The init, then the pause on the till's clock, then the frame.
        QCOMPARE(pty.read(2, 3000), QByteArray("\x1B\x40"));
        settle();
        QVERIFY(pty.read(0, 50).isEmpty()); // nothing before the pause is over
        m_fixture->clock.advance(600);
        settle();
        DisplaySettings s = section().edited();
        const QByteArray frame = displayUpdateSequence(s, { "Kelbora", "Привет! АБВ абв 123", 12345.67, "total" });
        QCOMPARE(pty.read(frame.size(), 3000), frame);
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(), QString("ok"));
        QVERIFY(section().canTest());

        // A port that is not there: the serial error inside vfdErr.
        section().setPortText("/dev/ttyNOPE9");
        section().test();
        QTRY_COMPARE(toasts.size(), 2);
        QCOMPARE(toasts[1][0].toString(), QString("error"));
        QVERIFY(toasts[1][1].toString().startsWith("Табло: Порт /dev/ttyNOPE9: "));
    }

    void detectionShowsSixteenCandidates()
    {
        PtyPair pty;
        openForm({ { "lang", "ru" } });
        section().setPortText(pty.slaveName());
        section().detect();
        QVERIFY(section().detecting());
        QStringList lines;
        QByteArray all;
        for (int n = 1; n <= 16; ++n) {
            QTRY_COMPARE(section().candidateLine().section(" · ", 0, 0), QStringLiteral("%1/16").arg(n));
            lines << section().candidateLine();
            // Init pause (for the command sets with an init), then the three seconds of looking.
            for (int step = 0; step < 40 && section().candidateLine().startsWith(QStringLiteral("%1/").arg(n));
                 ++step) {
                settle();
                all += pty.read(0, 10);
                m_fixture->clock.advance(200);
            }
        }
        QTRY_VERIFY(!section().detecting());
        QCOMPARE(lines.first(), QString("1/16 · ESC/POS (Epson) · cp866"));
        QCOMPARE(lines[4], QString("5/16 · CD5220 · cp1251"));
        QCOMPARE(lines.last(), QString("16/16 · Цифры (LED) · cp866"));
        all += pty.read(0, 100);
        QVERIFY(all.contains("4 cd5220 cp866"));
        QVERIFY(all.contains("15 plain latin"));
        QVERIFY(all.contains(QByteArray("\x1B\x73\x32\x1B\x51\x41") + "16\r"));

        // "Этот" takes the candidate on show and stops.
        section().detect();
        QTRY_VERIFY(section().candidateLine().startsWith("1/16"));
        for (int step = 0; step < 40 && !section().candidateLine().startsWith("2/16"); ++step) {
            settle();
            pty.read(0, 10);
            m_fixture->clock.advance(200);
        }
        QVERIFY(section().candidateLine().startsWith("2/16"));
        section().takeCandidate();
        QVERIFY(!section().detecting());
        QCOMPARE(section().protocol(), QString("epson"));
        QCOMPARE(section().charset(), QString("cp1251"));

        // Leaving the section stops it.
        m_form->setTab("display");
        section().detect();
        QVERIFY(section().detecting());
        m_form->setTab("general");
        QVERIFY(!section().detecting());
    }
};

QTEST_MAIN(TestDisplaySection)
#include "tst_displaysection.moc"
