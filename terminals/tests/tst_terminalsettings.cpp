// The terminals tab: statuses tested on opening, delete, and the add/edit form's rules with the Kaspi
// linking, over terminals the test answers by hand.
#include "core/testsupport/readonlystore.h"
#include "terminals/terminalsettingsmodel.h"
#include "terminals/tests/faketerminals.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace kassa;
using namespace kassa::test;

namespace {

// The expected wording comes from the translator itself, so a reworded text does not break these
// tests; what they check is which key and parameters the model chose.
QString ru(const QString &key, const TextParams &params = {})
{
    return Translator::t(QStringLiteral("ru"), key, params);
}

// Reads the status as the list shows it, already translated, with the terminal's identifier added
// when it is known.
QString status(const TerminalSettingsModel &model, int row)
{
    return model.data(model.index(row), TerminalSettingsModel::StatusTextRole).toString();
}

} // namespace

class TestTerminalSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs the list without the form: open starts a test for each row, the answers come later by
    // hand, and a row can then be deleted.
    void openingTestsEveryTerminal()
    {
        TerminalBench bench;
        bench.terminals
            = { TerminalBench::terminal("h1", kHalyk, "Halyk"), TerminalBench::terminal("k1", kKaspi, "Kaspi") };
        TerminalSettingsModel model(bench.ops());
        model.open();
        QCOMPARE(model.count(), 2);
        QCOMPARE(
            model.data(model.index(0), TerminalSettingsModel::AddressRole).toString(), QString("192.168.1.50:8080"));
        QCOMPARE(model.data(model.index(1), TerminalSettingsModel::BankLabelRole).toString(), QString("Kaspi"));
        // Read before an answer was given, so the row must say "checking" from the moment the tab
        // opens.
        QCOMPARE(status(model, 0), ru("termChecking"));
        const QList<FakeTerminals::CallPtr> tests = bench.fake.callsOf("test");
        // Both calls are waiting at once: the second terminal is tested without waiting for the
        // first. They stand in row order, so tests.at(0) belongs to the Halyk row.
        QCOMPARE(tests.size(), 2);
        bench.fake.online(tests.at(0), QString("H-100"));
        // The error carries the short key kaspiAuth and the row shows the text of termKaspiAuth.
        // The status itself becomes "offline", whatever the reason was.
        bench.fake.fail(tests.at(1), { TerminalError::Kind::Error, "kaspiAuth", {} });
        QTRY_COMPARE(status(model, 0), ru("termOnline") + " · ID H-100");
        QTRY_COMPARE(status(model, 1), ru("termKaspiAuth"));
        QCOMPARE(model.data(model.index(1), TerminalSettingsModel::StatusRole).toString(), QString("offline"));
        // The identifier from the test answer goes into the model's record, not just into the
        // status text.
        QCOMPARE(model.terminals().first().bankId, QString("H-100"));

        bench.language.setCurrent("kk");
        // The status follows the language with no new test, so the model has to keep the reason
        // and not the finished Russian sentence.
        QCOMPARE(status(model, 1), Translator::t("kk", "termKaspiAuth"));

        // Delete saves at once.
        model.remove(0);
        // Exactly one save so far: opening the tab and learning H-100 did not go through the
        // bench's save, the deletion did.
        QCOMPARE(bench.saves, 1);
        QCOMPARE(bench.terminals.size(), 1);
        QCOMPARE(model.count(), 1);
        QCOMPARE(bench.terminals.first().id, QString("k1"));
    }

    void formRules_data()
    {
        // The first four columns are what the cashier enters; the last three are what must end up
        // in the saved record.
        QTest::addColumn<QString>("port"); // typed
        QTest::addColumn<QString>("provider"); // switched to before saving
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host"); // typed
        QTest::addColumn<int>("savedPort");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QString>("savedHost");

        // Nothing typed for port or name: the port becomes 8080 and the name falls back to the
        // bank's label.
        QTest::newRow("defaults") << "" << kHalyk << ""
                                  << "10.0.0.5" << 8080 << "Halyk"
                                  << "10.0.0.5";
        // The port is typed while the form is still on Halyk, and the switch to Kaspi must not
        // reset it. The name loses its outer spaces but keeps the one inside.
        QTest::newRow("custom port kept across banks") << "8090" << kKaspi << "  Касса 2 "
                                                       << "10.0.0.5" << 8090 << "Касса 2"
                                                       << "10.0.0.5";
        QTest::newRow("zero port") << "0" << kKaspi << ""
                                   << "10.0.0.5" << 8080 << "Kaspi"
                                   << "10.0.0.5";
        // The text is not read as far as its digits go: 80a gives the default 8080 and not 80.
        QTest::newRow("not a number") << "80a" << kHalyk << ""
                                      << "10.0.0.5" << 8080 << "Halyk"
                                      << "10.0.0.5";
        // Above 65535, the highest port there is. Like 0 and 80a, it is replaced by 8080 without
        // an error, and the form still saves.
        QTest::newRow("out of range") << "70000" << kHalyk << ""
                                      << "10.0.0.5" << 8080 << "Halyk"
                                      << "10.0.0.5";
        // Spaces inside the address are dropped along with the outer ones, since an IP address
        // cannot hold any.
        QTest::newRow("spaces in the address") << "8080" << kHalyk << ""
                                               << " 192.168. 1.7 " << 8080 << "Halyk"
                                               << "192.168.1.7";
    }

    void formRules()
    {
        QFETCH(QString, port);
        QFETCH(QString, provider);
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(int, savedPort);
        QFETCH(QString, savedName);
        QFETCH(QString, savedHost);

        TerminalBench bench;
        TerminalSettingsModel model(bench.ops());
        QSignalSpy toasts(&model, &TerminalSettingsModel::toast);
        model.open();
        model.add();
        QVERIFY(model.formOpen());
        QCOMPARE(model.formTitleKey(), QString("termAdd"));
        QCOMPARE(model.formProvider(), kHalyk);
        QCOMPARE(model.formPort(), QString("8080"));
        QCOMPARE(model.formBankHintKey(), QString("termHalykHint"));
        // The port goes in before the bank on purpose: in the opposite order the test could not
        // show that switching banks keeps a typed port.
        model.setFormPort(port);
        model.setFormProvider(provider);
        model.setFormName(name);
        model.setFormHost(host);
        QCOMPARE(model.formHost(), savedHost); // spaces go as typed
        // The hint shows the name the terminal will get if the field is left empty, which is why
        // it follows the chosen bank.
        QCOMPARE(model.formNameHint(), bankLabel(provider));
        model.saveForm();

        QVERIFY(!model.formOpen());
        QCOMPARE(bench.terminals.size(), 1);
        const TerminalRecord saved = bench.terminals.first();
        QCOMPARE(saved.provider, provider);
        QCOMPARE(saved.port, savedPort);
        QCOMPARE(saved.name, savedName);
        QCOMPARE(saved.host, savedHost);
        QVERIFY(!saved.id.isEmpty());
        // A toast carries its type first, then the text key, then a map of parameters; the checks
        // in the other tests read the same positions.
        QCOMPARE(toasts.last().at(0).toString(), QString("ok"));
        QCOMPARE(toasts.last().at(1).toString(), QString("saved"));
        // The saved terminal is tested at once.
        QCOMPARE(bench.fake.last("test")->terminal, saved);
        // The list was empty when the tab opened, so this status can only come from the test that
        // saving started.
        QCOMPARE(status(model, 0), ru("termChecking"));
    }

    void formRefusalsAndEdit()
    {
        TerminalBench bench;
        bench.terminals = { TerminalBench::terminal("h1", kHalyk, "Halyk") };
        TerminalSettingsModel model(bench.ops());
        QSignalSpy toasts(&model, &TerminalSettingsModel::toast);
        model.open();

        model.add();
        // An address of spaces alone counts as missing. Saving and testing both refuse it with the
        // same message, and the form stays open.
        model.setFormHost("   ");
        model.saveForm();
        QVERIFY(model.formOpen());
        QCOMPARE(toasts.last().at(1).toString(), QString("termNeedIp"));
        model.testForm();
        QCOMPARE(toasts.last().at(1).toString(), QString("termNeedIp"));
        // Neither refusal reached the store, and cancelling afterwards leaves the one existing
        // terminal as it was.
        QCOMPARE(bench.saves, 0);
        model.cancelForm();
        QVERIFY(!model.formOpen());
        QCOMPARE(bench.terminals.size(), 1);

        // Edit replaces the row in place; the form's own test learns the identifier.
        model.edit(0);
        QCOMPARE(model.formTitleKey(), QString("termEdit"));
        model.setFormName("Halyk касса 2");
        model.testForm();
        QCOMPARE(model.formStatus(), QString("checking"));
        // Opening the tab already started a test for the saved row, which is still unanswered.
        // last picks the newer call, made by the form, so the answer lands in the form's status.
        bench.fake.online(bench.fake.last("test"), QString("H-7"));
        QTRY_COMPARE(model.formStatusText(), ru("termOnline") + " · ID H-7");
        model.saveForm();
        QCOMPARE(bench.terminals.size(), 1);
        QCOMPARE(bench.terminals.first().name, QString("Halyk касса 2"));
        // Name and identifier arrive together with the save; the list still has one row because
        // the edit keeps the record it began with.
        QCOMPARE(bench.terminals.first().bankId, QString("H-7"));

        // A store that refuses: an error toast, the form stays with what was typed.
        model.edit(0);
        model.setFormName("Ещё");
        {
            // The block limits the refusing store to this single save; it is gone again before the
            // checks and the teardown.
            ReadOnlyStore readOnly;
            model.saveForm();
        }
        QVERIFY(model.formOpen());
        QCOMPARE(toasts.last().at(0).toString(), QString("error"));
        // The reason comes as ready text in the toast's parameters, so the screen has something to
        // show beyond the bare failure.
        QVERIFY(!toasts.last().at(2).toMap().value("text").toString().isEmpty());
        // The saved list keeps the old name: the typed one lives in the form until a save
        // succeeds.
        QCOMPARE(bench.terminals.first().name, QString("Halyk касса 2"));
    }

    // Links a Kaspi terminal from a form that was not saved yet: refused without an address, then
    // turned down by the terminal, then granted. The tokens are followed from the answer to the
    // saved record.
    void kaspiLinking()
    {
        TerminalBench bench;
        TerminalSettingsModel model(bench.ops());
        QSignalSpy toasts(&model, &TerminalSettingsModel::toast);
        model.open();
        model.add();
        model.setFormProvider(kKaspi);
        model.setFormSecure(true);
        QCOMPARE(model.formLinkKey(), QString("termKaspiLink"));
        model.link();
        QCOMPARE(toasts.last().at(1).toString(), QString("termNeedIp"));
        // The missing address is caught before a call is made, so no registration is waiting at
        // the terminal.
        QVERIFY(bench.fake.callsOf("register").isEmpty());

        model.setFormHost("10.0.0.9");
        model.setFormPort("8091");
        model.link();
        QVERIFY(model.linking());
        QCOMPARE(model.formLinkKey(), QString("termKaspiWaitAllow"));
        // Kept in a variable because last("register") will mean the second attempt once link is
        // called again.
        const FakeTerminals::CallPtr first = bench.fake.last("register");
        QCOMPARE(first->terminal.host, QString("10.0.0.9"));
        // The registration goes to the address and port typed in the form, although nothing has
        // been saved so far.
        QCOMPARE(first->terminal.port, 8091);
        bench.fake.fail(first, { TerminalError::Kind::Error, "kaspiBlocked", {} });
        // A failure has to end the linking state; the next link call depends on that to start a
        // new registration.
        QTRY_VERIFY(!model.linking());
        QCOMPARE(toasts.last().at(0).toString(), QString("error"));
        QCOMPARE(toasts.last().at(2).toMap().value("text").toString(), ru("termKaspiBlocked"));

        model.link();
        // Starts from the record that was sent and adds what linking brings, so the host and port
        // 8091 from the form come back with the tokens.
        TerminalRecord linked = bench.fake.last("register")->terminal;
        linked.secure = true;
        // Both tokens contain the word SECRET, so one search in the checks below finds either of
        // them.
        linked.token = "SECRET-ACCESS";
        linked.refreshToken = "SECRET-REFRESH";
        linked.tokenExp = "2026-12-15T09:00:00.000Z";
        bench.fake.linked(bench.fake.last("register"), linked);
        QTRY_COMPARE(model.formLinkKey(), QString("termKaspiRelink"));
        QCOMPARE(toasts.last().at(1).toString(), QString("termKaspiLinked"));
        // The expiry is shown, formatted as a date, while the token it belongs to is not.
        QCOMPARE(model.formTokenTill(), ru("termKaspiTokenTill", { { "at", formatDateTime(linked.tokenExp) } }));

        // The tokens never reach the screen.
        for (int i = model.metaObject()->propertyOffset(); i < model.metaObject()->propertyCount(); ++i) {
            // Read through the meta-object, so a property added to the model later is checked too
            // without changing the test. Starting at propertyOffset leaves out those inherited
            // from the base classes.
            const QString value = model.metaObject()->property(i).read(&model).toString();
            QVERIFY2(!value.contains("SECRET"), model.metaObject()->property(i).name());
        }
        // ... and are saved with the form.
        model.saveForm();
        QCOMPARE(bench.terminals.first().token, QString("SECRET-ACCESS"));
        QCOMPARE(bench.terminals.first().port, 8091);
        QVERIFY(bench.terminals.first().secure);
        // The same check for the list: after the save the record holds the tokens, yet none of the
        // roles offered for its row may give them out.
        const QHash<int, QByteArray> roles = model.roleNames();
        for (auto role = roles.cbegin(); role != roles.cend(); ++role)
            QVERIFY(!model.data(model.index(0), role.key()).toString().contains("SECRET"));
    }
};

QTEST_GUILESS_MAIN(TestTerminalSettings)
#include "tst_terminalsettings.moc"
