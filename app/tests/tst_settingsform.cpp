// The settings dialog's rules without a window: the printer target defaults and field rules, the
// system printer list, saving and discarding, the test print to a printer on loopback and its
// preview, the catalog refresh sharing the busy state, what the cashier's rights show, and the full-screen
// setting and autostart entry of a computer that is only a till (in a configuration folder of the test's).
#include "app/autostart.h"
#include "app/closingguard.h"
#include "app/referencedata.h"
#include "app/settingsform.h"
#include "app/tests/settingsfixture.h"
#include "core/testsupport/readonlystore.h"
#include "core/time/timestamps.h"
#include "printing/escpos.h"
#include "tools/virtualprinter/escposdecoder.h"
#include "tools/virtualprinter/virtualprinter.h"

#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace kassa;
using namespace kassa::test;

namespace {

// What the form reported through its toast signal: a kind of "ok" or "error" in these tests, and
// the text as the cashier reads it, already worded in a language.
struct Toast {
    QString kind;
    QString text;
};

// A form on a fresh fixture, opened.
struct OpenForm {
    // The fixture is declared before the form because the form is given a pointer to the fixture's
    // root. Members are destroyed in reverse order, so the form goes first and that pointer stays
    // valid for its whole life.
    SettingsFixture fixture;
    SettingsForm form;
    QList<Toast> toasts;

    // With no arguments this is an owner on default settings, with an empty printer list that did
    // not fail.
    explicit OpenForm(const QJsonObject &cashier = kOwner, const QJsonObject &stored = {},
        const QStringList &printers = {}, const QString &printersError = {})
        : fixture(stored)
    {
        // The printer list and the toast handler are both in place before begin(), because opening
        // the form already asks for the printers and nothing it reports may be missed.
        fixture.givePrinters(printers, printersError);
        form.setApp(fixture.root.get());
        form.setCashier(cashier);
        QObject::connect(&form, &SettingsForm::toast, &form, [this](const QString &kind, const QString &text) {
            toasts.append({ kind, text });
        });
        form.begin();
    }

    // Runs the event loop until the form has reported count toasts since it was created, or 15
    // seconds have passed. The count is a total, not the number of new ones: after one toast,
    // waiting for the next takes waitForToast(2). It returns false on timeout, so callers wrap it
    // in QVERIFY.
    bool waitForToast(int count = 1)
    {
        return QTest::qWaitFor([&] { return toasts.size() >= count; }, 15000);
    }

    // Lets every device command that was asked finish and reach the form.
    void settle()
    {
        // Two steps are needed: the first waits for the device work itself, the second delivers
        // the results queued for this thread. Without the second the form would still show its
        // state from before the answer.
        fixture.devices.waitForDone();
        QCoreApplication::sendPostedEvents();
    }
};

QJsonObject networkPrinter(const QString &host, int port)
{
    return { { "kind", "network" }, { "host", host }, { "port", port } };
}

} // namespace

// The configuration folder is shared by all tests of the class, so an autostart entry left behind
// by one test is seen by the next. Tests that touch it have to clean up after themselves.
class TestSettingsForm : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        // Times are shown in local time, so the zone is fixed: 14:41Z has to read 14:41 in the
        // catalog line on any computer.
        qputenv("TZ", "UTC");
        // The autostart entry goes to the test's folder, never to the account running the test.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void fullScreenAndAutostartAreSavedAndReadAgain()
    {
        // An ordinary cashier is used on purpose: these two settings do not need the owner's
        // rights.
        OpenForm open(kCashier, { { "lang", "ru" } });
        QCOMPARE(open.form.fullScreen(), false);
        QCOMPARE(open.form.autostart(), false);
        open.form.setFullScreen(true);
        open.form.setAutostart(true);
        QVERIFY(!Autostart::isOn()); // nothing before save
        open.form.save();
        QCOMPARE(open.toasts.size(), 1);
        QCOMPARE(open.toasts.first().kind, QString("ok"));
        QCOMPARE(open.fixture.stored().fullScreen, true);
        QVERIFY(Autostart::isOn());
        QVERIFY(!open.fixture.stored().toJson().contains("autostart")); // the entry itself is the setting

        // Opening again replaces the form's copy, so the values checked next come from the stored
        // settings and from the autostart entry, not from what the setters left in memory.
        open.form.begin();
        QCOMPARE(open.form.fullScreen(), true);
        QCOMPARE(open.form.autostart(), true);
        open.form.setAutostart(false);
        open.form.save();
        QVERIFY(!Autostart::isOn());
        // Switching off removes the entry file itself; it is not kept and marked as disabled.
        QVERIFY(!QFile::exists(Autostart::entryPath()));
    }

    void autostartThatCannotBeWrittenKeepsTheDialogOpen()
    {
        OpenForm open(kOwner, { { "lang", "ru" } });
        QSignalSpy closed(&open.form, &SettingsForm::closeRequested);
        // A file where the autostart folder should be.
        QVERIFY(QDir(m_config.filePath("autostart")).removeRecursively());
        // Opening for writing creates an empty file. With a plain file under that name the folder
        // cannot be created, so writing the entry has to fail whatever rights the account has.
        QFile blocker(m_config.filePath("autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        open.form.setTheme("dark");
        open.form.setAutostart(true);
        open.form.save();
        // The blocker goes before the first check on the result, because a failing QCOMPARE leaves
        // the function at once and the file would then break later tests that need the folder.
        QVERIFY(blocker.remove());
        QCOMPARE(open.toasts.size(), 1);
        QCOMPARE(open.toasts.first().kind, QString("error"));
        QVERIFY2(open.toasts.first().text.startsWith("Автозапуск не изменён: "), qPrintable(open.toasts.first().text));
        QCOMPARE(closed.size(), 0);
        QCOMPARE(open.form.autostart(), true); // the edits wait for another try
        // The theme was edited along with autostart. That it is still "light" shows that a failed
        // autostart change keeps the other edits from being stored too.
        QCOMPARE(open.fixture.stored().theme, QString("light"));
    }

    void switchingKindGivesItsDefaults_data()
    {
        QTest::addColumn<QJsonObject>("start");
        QTest::addColumn<QStringList>("path"); // kinds chosen in order
        QTest::addColumn<QJsonObject>("expected");

        const QJsonObject own = networkPrinter("10.0.0.7", 9101);
        QTest::newRow("network, system and back: placeholder and 9100")
            << own << QStringList { "system", "network" } << networkPrinter("192.168.1.100", 9100);
        QTest::newRow("the same kind keeps its fields") << own << QStringList { "network" } << own;
        QTest::newRow("path gets COM3") << own << QStringList { "path" }
                                        << QJsonObject { { "kind", "path" }, { "path", "COM3" } };
        QTest::newRow("system gets the first listed printer")
            << QJsonObject { { "kind", "none" } } << QStringList { "system" }
            << QJsonObject { { "kind", "system" }, { "name", "XP-80" } };
        QTest::newRow("none has no members") << own << QStringList { "none" } << QJsonObject { { "kind", "none" } };
        QTest::newRow("an unknown kind changes nothing") << own << QStringList { "usb" } << own;
    }

    void switchingKindGivesItsDefaults()
    {
        QFETCH(QJsonObject, start);
        QFETCH(QStringList, path);
        QFETCH(QJsonObject, expected);

        OpenForm open(kOwner, { { "printer", start } }, { "XP-80", "Office" });
        // The printer list has to be there before "system" is chosen, so that its first name can
        // be taken at once. The opposite order is covered by systemPrinterList().
        open.settle();
        for (const QString &kind : path)
            open.form.setPrinterKind(kind);
        QCOMPARE(open.form.edited().printer, expected);
    }

    void portFieldRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("empty") << "" << qint64(9100);
        QTest::newRow("zero") << "0" << qint64(9100);
        QTest::newRow("letters") << "abc" << qint64(9100);
        // The text has to be a number as a whole; the leading 91 is not picked out of it.
        QTest::newRow("digits then letters") << "91a" << qint64(9100);
        QTest::newRow("a port") << "9101" << qint64(9101);
        // Stored as typed; the printing command then rejects it with its own message.
        QTest::newRow("outside 16 bits") << "70000" << qint64(70000);
    }

    void portFieldRule()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, stored);
        OpenForm open(kOwner, { { "printer", networkPrinter("10.0.0.7", 9101) } });
        // Port 1 is neither the default nor the expected result of a row, so a 9100 found
        // afterwards can only come from the rule for unusable text and not from an earlier value.
        open.form.setPortText("1");
        open.form.setPortText(typed);
        QCOMPARE(open.form.portText(), typed); // the field keeps what was typed
        // The field and the target may differ: an empty field stays empty on screen while the
        // target already holds 9100.
        QCOMPARE(open.form.edited().printer.value("port").toInteger(), stored);
    }

    void hostAndPathAreCleanedAsTyped()
    {
        OpenForm open;
        open.form.setPrinterKind("network");
        open.form.setPrinterHost(" 192.168.0.5 ");
        QCOMPARE(open.form.printerHost(), QString("192.168.0.5"));
        open.form.setPrinterHost("   ");
        // A host of spaces becomes an empty string. The placeholder address is given only when the
        // kind is switched, not when the field is cleared.
        QCOMPARE(open.form.edited().printer.value("host"), QJsonValue(""));

        open.form.setPrinterKind("path");
        open.form.setPrinterPath("  /dev/usb/lp0 ");
        // The extra parentheses keep the preprocessor from splitting the braced object at its
        // commas into several macro arguments.
        QCOMPARE(open.form.edited().printer, (QJsonObject { { "kind", "path" }, { "path", "/dev/usb/lp0" } }));
        // Fields of another kind are not written into the target.
        open.form.setPrinterHost("10.0.0.1");
        open.form.setPortText("1234");
        QCOMPARE(open.form.edited().printer, (QJsonObject { { "kind", "path" }, { "path", "/dev/usb/lp0" } }));
    }

    void systemPrinterList_data()
    {
        QTest::addColumn<QStringList>("printers");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("none found: free name") << QStringList {} << QString() << QString();
        QTest::newRow("two found: the first") << QStringList { "XP-80", "Office" } << QString() << "XP-80";
        // The fixture gets both names and an error here. The error wins: the form has to show an
        // empty list, not the names.
        QTest::newRow("the list fails: free name") << QStringList { "XP-80" } << "cups is down" << QString();
    }

    void systemPrinterList()
    {
        QFETCH(QStringList, printers);
        QFETCH(QString, error);
        QFETCH(QString, chosen);

        // Chosen before the list has answered: the first name is taken when it comes.
        OpenForm open(kOwner, {}, printers, error);
        // There is deliberately no settle() before this call, so the name can be filled in only
        // when the list arrives.
        open.form.setPrinterKind("system");
        open.settle();
        QCOMPARE(open.form.systemPrinters(), error.isEmpty() ? printers : QStringList());
        QCOMPARE(open.form.printerName(), chosen);
        // A name can be set whether or not it is listed: in the first and last rows the list is
        // empty and "Office" is still taken.
        open.form.setPrinterName("Office");
        QCOMPARE(open.form.edited().printer, (QJsonObject { { "kind", "system" }, { "name", "Office" } }));
    }

    // The first listed name only fills an empty choice. "Old" is not in the list, perhaps because
    // that printer is switched off, and still has to survive the list's arrival.
    void aStoredSystemPrinterIsNotReplacedByTheList()
    {
        OpenForm open(
            kOwner, { { "printer", QJsonObject { { "kind", "system" }, { "name", "Old" } } } }, { "XP-80", "Office" });
        open.settle();
        QCOMPARE(open.form.systemPrinters().size(), 2);
        QCOMPARE(open.form.printerName(), QString("Old"));
    }

    // Edits live in the form's own copy until save(). Both places they could leak to are checked:
    // the settings the running till uses and the stored ones.
    void nothingIsStoredUntilSave()
    {
        OpenForm open(kOwner, { { "lang", "ru" } });
        QCOMPARE(open.form.lang(), QString("ru"));
        open.form.setLang("kk");
        open.form.setTheme("dark");
        open.form.setPrinterKind("network");
        QCOMPARE(open.fixture.root->settings().lang, QString("ru"));
        QCOMPARE(open.fixture.stored().theme, QString("light"));

        // Opening again (after a discard) starts from the stored settings.
        open.form.begin();
        QCOMPARE(open.form.theme(), QString("light"));
        QCOMPARE(open.form.printerKind(), QString("none"));
    }

    void saveStoresTheWholeCopyAndSaysSoInItsLanguage()
    {
        OpenForm open(kOwner, { { "lang", "ru" } });
        QSignalSpy closed(&open.form, &SettingsForm::closeRequested);
        QSignalSpy applied(open.fixture.root.get(), &ApplicationRoot::settingsChanged);
        // The till runs in Russian up to here. The toast expected below is Kazakh, so the new
        // language has to be in force before the message is worded.
        open.form.setLang("kk");
        open.form.setTheme("dark");
        open.form.setTouch(false);
        open.form.setFastMode(true);
        open.form.setPaperWidth(58);
        open.form.setAutoPrint(false);
        open.form.setPrintSessionReport(false);
        open.form.setPrinterKind("network");
        open.form.setPortText("9105");
        open.form.save();

        QCOMPARE(open.toasts.size(), 1);
        QCOMPARE(open.toasts.first().kind, QString("ok"));
        QCOMPARE(open.toasts.first().text, QString("Баптаулар сақталды"));
        QCOMPARE(closed.size(), 1);
        QVERIFY(applied.size() >= 1);
        const AppSettings stored = open.fixture.stored();
        // The stored settings and those of the running till have to be equal as a whole, so a
        // member added later is compared here as well.
        QCOMPARE(stored, open.fixture.root->settings());
        QCOMPARE(stored.lang, QString("kk"));
        QCOMPARE(open.fixture.root->language()->lang(), QString("kk"));
        QCOMPARE(stored.theme, QString("dark"));
        QCOMPARE(stored.touch, false);
        QCOMPARE(stored.fastMode, true);
        QCOMPARE(stored.paperWidth, 58);
        QCOMPARE(stored.autoPrint, false);
        QCOMPARE(stored.printSessionReport, false);
        // The host was never typed: it is the placeholder given on switching to "network", joined
        // with the typed port.
        QCOMPARE(stored.printer, networkPrinter("192.168.1.100", 9105));
    }

    void saveThatCannotBeStoredKeepsTheDialogOpen()
    {
        OpenForm open(kOwner, { { "lang", "ru" } });
        QSignalSpy closed(&open.form, &SettingsForm::closeRequested);
        open.form.setTheme("dark");
        {
            // The read-only state lasts as long as this object, so the inner block limits it to
            // save() and the checks below run on a normal store again.
            const test::ReadOnlyStore fullDisk;
            open.form.save();
        }
        QCOMPARE(open.toasts.size(), 1);
        QCOMPARE(open.toasts.first().kind, QString("error"));
        QVERIFY(open.toasts.first().text.startsWith("Не сохранено: "));
        QCOMPARE(closed.size(), 0);
        QCOMPARE(open.form.theme(), QString("dark")); // the edits wait for another try
        // The running till keeps the old theme as well; otherwise it would show a setting that is
        // gone after a restart.
        QCOMPARE(open.fixture.root->theme(), QString("light"));
        QCOMPARE(open.fixture.stored().theme, QString("light"));
    }

    void testPrintReachesTheEditedTarget()
    {
        VirtualPrinter printer;
        // Port 0 lets the system pick a free port, which is read back below for the port field.
        // Tests running side by side therefore do not collide.
        QVERIFY(printer.listen(QHostAddress::LocalHost, 0));
        QSignalSpy jobs(&printer, &VirtualPrinter::jobPrinted);

        OpenForm open(kOwner, { { "lang", "ru" } });
        QVERIFY(!open.form.canTestPrint()); // kind "none"
        open.form.setPrinterKind("network");
        open.form.setPrinterHost("127.0.0.1");
        open.form.setPortText(QString::number(printer.port()));
        open.form.setPaperWidth(58);
        open.form.testPrint();
        // testPrint() returns before the job is done. Busy is checked without running the event
        // loop in between, so the result cannot have arrived yet.
        QVERIFY(open.form.busy());
        QVERIFY(!open.form.canTestPrint());

        QVERIFY(open.waitForToast());
        QCOMPARE(open.toasts.first().kind, QString("ok"));
        QCOMPARE(open.toasts.first().text, QString("Тест отправлен на принтер"));
        QVERIFY(!open.form.busy());
        // The toast tells that the till has sent its data; the printer may report the finished job
        // later, so this has to wait.
        QTRY_COMPARE(jobs.size(), 1);
        const auto job = jobs.first().at(1).value<PrintedJob>();
        // Paper of 58 mm is 384 dots wide, paper of 80 mm 576.
        QCOMPARE(job.image.width(), 384);
        // The preview is dot for dot what the printer received.
        QTRY_COMPARE(open.form.preview().size(), job.image.size());
        // QImage treats images of different pixel formats as unequal even when they look the same,
        // so both are brought to one format first.
        QCOMPARE(
            open.form.preview().convertToFormat(QImage::Format_RGB32), job.image.convertToFormat(QImage::Format_RGB32));
        // Printing stores nothing.
        QCOMPARE(open.fixture.stored().printer, (QJsonObject { { "kind", "none" } }));
    }

    void testPrintFailureShowsThePrintersOwnError_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QString>("messageStart");
        // The form trims the host to nothing, which is why the expected message has no address
        // before ":9100".
        QTest::newRow("a host of spaces") << networkPrinter("   ", 9100) << "Печать: Адрес принтера :9100";
        QTest::newRow("port outside 16 bits")
            << networkPrinter("127.0.0.1", 70000) << "Печать: invalid arguments for `print_raw`: target.port";
        QTest::newRow("missing device file") << QJsonObject { { "kind", "path" }, { "path", "/nonexistent/lp0" } }
                                             << "Печать: Не удалось открыть /nonexistent/lp0";
    }

    void testPrintFailureShowsThePrintersOwnError()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QString, messageStart);
        OpenForm open(kOwner, { { "lang", "ru" } });
        // The target is entered through the setters rather than stored beforehand, so the values
        // pass the same cleaning as typed ones.
        const QString kind = target.value("kind").toString();
        open.form.setPrinterKind(kind);
        if (kind == "network") {
            open.form.setPrinterHost(target.value("host").toString());
            open.form.setPortText(QString::number(target.value("port").toInt()));
        } else {
            open.form.setPrinterPath(target.value("path").toString());
        }
        open.form.testPrint();
        QVERIFY(open.waitForToast());
        QCOMPARE(open.toasts.first().kind, QString("error"));
        QVERIFY2(open.toasts.first().text.startsWith(messageStart), qPrintable(open.toasts.first().text));
        // A failure has to end the busy state too, or the cashier could not try again.
        QVERIFY(open.form.canTestPrint());
    }

    void previewFollowsPaperAndLanguage()
    {
        OpenForm open(kOwner, { { "lang", "ru" } });
        QTRY_COMPARE(open.form.preview().width(), 576);
        const QImage russian = open.form.preview();
        open.form.setPaperWidth(58);
        QTRY_COMPARE(open.form.preview().width(), 384);
        open.form.setPaperWidth(80);
        QTRY_COMPARE(open.form.preview().width(), 576);
        // Going back to 80 mm gives the same picture dot for dot, so drawing depends only on the
        // settings and leaves nothing behind from the 58 mm one.
        QCOMPARE(open.form.preview(), russian);
        open.form.setLang("kk");
        QTRY_VERIFY(open.form.preview() != russian);
        // Only printed dots: black or white.
        const QImage preview = open.form.preview();
        // Every seventh row is enough to meet grey from smoothed text and keeps the loop short;
        // within a row every dot is checked.
        for (int y = 0; y < preview.height(); y += 7)
            for (int x = 0; x < preview.width(); ++x)
                QVERIFY(qGray(preview.pixel(x, y)) == 0 || qGray(preview.pixel(x, y)) == 255);
    }

    void refreshSharesTheBusyStateAndShowsTheFailure()
    {
        OpenForm open(kOwner, { { "lang", "ru" } });
        QCOMPARE(open.form.catalogLine(), QString("0 товаров")); // never loaded: no time

        // An empty answer is still a successful refresh: the count stays 0 and only the time
        // appears.
        open.fixture.backend->answers.insert("catalog", QJsonObject {});
        open.fixture.clock.setNow(msFromIso("2026-12-11T14:41:00.000Z"));
        open.form.refreshNow();
        QVERIFY(open.waitForToast());
        QCOMPARE(open.toasts.last().kind, QString("ok"));
        QCOMPARE(open.toasts.last().text, QString("Каталог обновлён"));
        QCOMPARE(open.form.catalogLine(), QString("0 товаров · обновлён 11.12.2026, 14:41"));

        open.fixture.backend->answers.insert("catalog", ApiError { "Сервер не отвечает", 0 });
        // The clock moves on a minute so that a failed refresh that touched the time would show up
        // as 14:42.
        open.fixture.clock.advance(60'000);
        open.form.refreshNow();
        QVERIFY(open.waitForToast(2));
        QCOMPARE(open.toasts.last().kind, QString("error"));
        QCOMPARE(open.toasts.last().text, QString("Сервер не отвечает"));
        QCOMPARE(open.form.catalogLine(), QString("0 товаров · обновлён 11.12.2026, 14:41")); // the old catalog stays
        QVERIFY(!open.form.busy());
    }

    void busyTestPrintHoldsBackTheRefresh()
    {
        OpenForm open(kOwner,
            { { "lang", "ru" }, { "printer", QJsonObject { { "kind", "path" }, { "path", "/nonexistent/lp0" } } } });
        // The catalog answer is ready, so a refresh that did start would succeed and set the
        // update time. An empty time below therefore proves that it never ran.
        open.fixture.backend->answers.insert("catalog", QJsonObject {});
        open.form.testPrint();
        QVERIFY(open.form.busy());
        open.form.refreshNow(); // ignored while busy
        QVERIFY(open.waitForToast());
        QCOMPARE(open.toasts.size(), 1);
        QVERIFY(open.toasts.first().text.startsWith("Печать: "));
        QVERIFY(open.fixture.root->reference().catalogUpdatedAt().isEmpty()); // not refreshed
        QVERIFY(!open.form.busy());
    }

    void rightsDecideWhatIsOffered()
    {
        OpenForm cashier(kCashier);
        QVERIFY(!cashier.form.isOwner());
        QVERIFY(!cashier.form.canMinimize());
        QSignalSpy minimised(cashier.fixture.root->closing(), &ClosingGuard::minimiseRequested);
        // The methods are called directly, as if the buttons were there: the form has to refuse by
        // itself and not rely on the window hiding them.
        cashier.form.minimize();
        cashier.form.askUnlink();
        cashier.form.confirmUnlink();
        QCOMPARE(minimised.size(), 0);
        QVERIFY(!cashier.form.unlinkConfirm());
        QVERIFY(cashier.fixture.root->link().device().has_value());

        OpenForm owner(kOwner);
        QVERIFY(owner.form.isOwner());
        QVERIFY(owner.form.canMinimize());
        QSignalSpy ownerMinimised(owner.fixture.root->closing(), &ClosingGuard::minimiseRequested);
        QSignalSpy closed(&owner.form, &SettingsForm::closeRequested);
        // An unsaved edit is made first, so that minimising with a hidden save would be noticed.
        owner.form.setTheme("dark");
        owner.form.minimize();
        QCOMPARE(ownerMinimised.size(), 1);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(owner.fixture.root->settings().theme, QString("light")); // closed without saving

        // The confirmation comes first; "no" goes back.
        owner.form.confirmUnlink();
        QVERIFY(owner.fixture.root->link().device().has_value());
        owner.form.askUnlink();
        QVERIFY(owner.form.unlinkConfirm());
        owner.form.cancelUnlink();
        QVERIFY(!owner.form.unlinkConfirm());
        owner.form.askUnlink();
        owner.form.confirmUnlink();
        // Unlinking removes the device and takes the till back to the setup screen, where it can
        // be linked again.
        QVERIFY(!owner.fixture.root->link().device().has_value());
        QCOMPARE(owner.fixture.root->screen(), QString("setup"));
    }
};

// The preview draws text into an image, which needs an application object with GUI support, so the
// variant without a GUI would not do here.
QTEST_MAIN(TestSettingsForm)
#include "tst_settingsform.moc"
