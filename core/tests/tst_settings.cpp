/*
 * Checks how AppSettings and ModeFlag read and write their stored form. The settings cases build
 * an object from JSON with fromStored, inspect its fields and send it back through toJson, so a
 * field lost on either way shows up as a difference. The mode case works on a file in a temporary
 * directory, since the mode has to outlive the object that wrote it.
 */
#include "core/settings/appsettings.h"
#include "core/settings/modeflag.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedFieldsReplaceDefaultsOneByOne()
    {
        // One record mixes valid values, a nested object and a value of the wrong type; the fields
        // left out show the defaults.
        const AppSettings s = AppSettings::fromStored({ { "lang", "ru" },
            { "vfd", QJsonObject { { "enabled", true } } }, { "paperWidth", 58 }, { "touch", "yes" } });
        QCOMPARE(s.lang, QString("ru"));
        QCOMPARE(s.fastMode, false); // absent: default
        QCOMPARE(s.theme, QString("light"));
        QCOMPARE(s.vfd, QJsonObject({ { "enabled", true } })); // replaced wholly, not merged
        QCOMPARE(s.paperWidth, 58);
        QCOMPARE(s.touch, true); // wrong type: default
        QCOMPARE(s.printer.value("kind").toString(), QString("none"));
        QCOMPARE(s.fullScreen, false);
        // The default is false, so only a true that comes back shows that the field is both
        // written and read.
        AppSettings fullScreen;
        fullScreen.fullScreen = true;
        QCOMPARE(AppSettings::fromStored(fullScreen.toJson()).fullScreen, true);
    }

    void unknownFieldsSurviveASave()
    {
        const AppSettings s = AppSettings::fromStored({ { "future", 1 }, { "lang", "kk" } });
        QCOMPARE(s.toJson().value("future").toInt(), 1);
        QCOMPARE(AppSettings::fromStored(s.toJson()), s);
    }

    void defaultsMatchTheDefaultRecord()
    {
        const QJsonObject json = AppSettings {}.toJson();
        QCOMPARE(json.value("lang").toString(), QString("kk"));
        QCOMPARE(json.value("autoPrint").toBool(), true);
        QCOMPARE(json.value("vfd").toObject().value("baud").toInt(), 9600);
        QCOMPARE(json.value("vfd").toObject().value("charset").toString(), QString("cp866"));
    }

    void modeFlag()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ui-storage.json");
        ModeFlag flag(path);
        QVERIFY(!flag.isDemoMode());
        QVERIFY(flag.setDemo(true));
        // A second object on the same path shows that the mode comes from the file, not from the
        // memory of flag.
        QVERIFY(ModeFlag(path).isDemoMode());
        QVERIFY(flag.setDemo(false));
        QVERIFY(!flag.isDemoMode());

        // WriteOnly empties the file first, and the new text stops after the colon, so it is not
        // valid JSON.
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"devav:mode\": ");
        broken.close();
        QVERIFY(!flag.isDemoMode()); // unreadable means normal mode
        QCOMPARE(ModeFlag::databaseFor(true), QString("devav-demo.db"));
        QCOMPARE(ModeFlag::databaseFor(false), QString("devav.db"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
