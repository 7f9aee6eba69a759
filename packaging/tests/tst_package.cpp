// The Debian package as a shop gets it, read from where it landed: cpack builds it into a temporary
// folder, dpkg-deb unpacks it into a scratch root, and the checks read the files, icons, desktop entry,
// software-centre metadata and control fields there, and match the udev rule against simulated devices
// (a test machine has no USB serial adapter to plug in). What the program needs from the system and its
// start from the scratch root are tested in tst_packageruns.cpp.
#include "packaging/tests/packagefixture.h"

#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

using namespace kassa::test;

namespace {

// A device as udev sees it when the kernel announces it: its own name and subsystem, and the subsystems
// of its parents from the nearest up.
struct SimulatedDevice {
    QString kernel;
    QString subsystem;
    QStringList parentSubsystems;
};

// udev's patterns: shell globs, several of them joined by "|".
bool udevPatternMatches(const QString &pattern, const QString &value)
{
    for (const QString &glob : pattern.split(QLatin1Char('|'))) {
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob)).match(value).hasMatch())
            return true;
    }
    return false;
}

// The tags a rules file adds to the device, reading the keys the till's rule may use. A key or operator
// outside them lands in *unread, so the reading never passes a rule it does not understand.
QStringList udevTags(const QString &rules, const SimulatedDevice &device, QStringList *unread)
{
    static const QRegularExpression pair(QStringLiteral("([A-Z]+)\\s*(==|!=|\\+=|=)\\s*\"([^\"]*)\"\\s*(,|$)"));
    QStringList tags;
    for (QString line : rules.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        bool matches = true;
        QStringList added;
        qsizetype at = 0;
        while (at < line.size()) {
            const QRegularExpressionMatch m
                = pair.match(line, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch()) {
                *unread << line.mid(at);
                return {};
            }
            at = m.capturedEnd();
            while (at < line.size() && line.at(at).isSpace())
                ++at;
            const QString key = m.captured(1);
            const QString op = m.captured(2);
            const QString value = m.captured(3);
            if (op == QLatin1String("==") || op == QLatin1String("!=")) {
                bool hit = false;
                if (key == QLatin1String("SUBSYSTEM"))
                    hit = udevPatternMatches(value, device.subsystem);
                else if (key == QLatin1String("KERNEL"))
                    hit = udevPatternMatches(value, device.kernel);
                else if (key == QLatin1String("SUBSYSTEMS"))
                    hit = std::any_of(device.parentSubsystems.begin(), device.parentSubsystems.end(),
                              [&](const QString &s) { return udevPatternMatches(value, s); })
                        || udevPatternMatches(value, device.subsystem);
                else
                    *unread << key;
                matches = matches && (op == QLatin1String("==") ? hit : !hit);
            } else if (key == QLatin1String("TAG") && op == QLatin1String("+=")) {
                added << value;
            } else {
                *unread << key + op;
            }
        }
        if (matches)
            tags << added;
    }
    return tags;
}

} // namespace

Q_DECLARE_METATYPE(SimulatedDevice)

class PackageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_package.build(); }
    void holdsTheTillsFilesOnly();
    void icons_data();
    void icons();
    void desktopEntry();
    void softwareCentreMetadata();
    void udevRuleGivesTheSeatUsbSerialAdapters_data();
    void udevRuleGivesTheSeatUsbSerialAdapters();
    void controlFields_data();
    void controlFields();

private:
    BuiltPackage m_package;
};

void PackageTest::holdsTheTillsFilesOnly()
{
    // The program with what the desktop shows of it and its notes; no simulator, sample or benchmark.
    const QString icon = QStringLiteral("./usr/share/icons/hicolor/%1/apps/") + kAppId;
    const QHash<QString, QString> expected {
        { QStringLiteral("./usr/bin/kelbora-kassa"), QStringLiteral("-rwxr-xr-x") },
        { QStringLiteral("./usr/share/applications/%1.desktop").arg(kAppId), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/share/metainfo/%1.metainfo.xml").arg(kAppId), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/lib/udev/rules.d/70-kelbora-kassa.rules"), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/share/doc/kelbora-kassa/README"), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/share/doc/kelbora-kassa/copyright"), QStringLiteral("-rw-r--r--") },
        { QStringLiteral("./usr/share/doc/kelbora-kassa/changelog.gz"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("32x32")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("48x48")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("64x64")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("128x128")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("256x256")) + QStringLiteral(".png"), QStringLiteral("-rw-r--r--") },
        { icon.arg(QStringLiteral("scalable")) + QStringLiteral(".svg"), QStringLiteral("-rw-r--r--") },
    };

    const Run contents = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-c"), m_package.deb });
    QVERIFY2(contents.ok(), contents.describe().constData());
    QHash<QString, QString> files;
    for (const QString &line : QString::fromUtf8(contents.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // mode owner size date time path
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(parts.size() == 6, qPrintable(line));
        QVERIFY2(parts[1] == QLatin1String("root/root"), qPrintable(line));
        if (parts[0].startsWith(QLatin1Char('d')))
            QVERIFY2(parts[0] == QLatin1String("drwxr-xr-x"), qPrintable(line));
        else
            files.insert(parts[5], parts[0]);
    }
    QStringList extra;
    QStringList missing;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (!expected.contains(it.key()))
            extra << it.key();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (!files.contains(it.key()))
            missing << it.key();
    QVERIFY2(extra.isEmpty() && missing.isEmpty(),
        qPrintable(QStringLiteral("not meant for the package: %1; missing: %2")
                       .arg(extra.join(QLatin1Char(' ')), missing.join(QLatin1Char(' ')))));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(files.value(it.key()) == it.value(), qPrintable(it.key() + QLatin1Char(' ') + files.value(it.key())));
}

void PackageTest::icons_data()
{
    QTest::addColumn<int>("size");
    for (int size : { 32, 48, 64, 128, 256 })
        QTest::addRow("%dx%d", size, size) << size;
}

void PackageTest::icons()
{
    QFETCH(int, size);
    const QImage image(
        m_package.installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId)));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size, size));
    // The drawing itself, not an empty canvas: a rounded tile, so the corner is clear and the middle is not.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
}

void PackageTest::desktopEntry()
{
    const QString path = m_package.installed(QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId));
    const Run validation = run(QStringLiteral("desktop-file-validate"), { path });
    QVERIFY2(validation.finished, "desktop-file-validate (desktop-file-utils) is needed: ./scripts/deps.sh");
    QVERIFY2(
        validation.ok() && validation.out.isEmpty() && validation.err.isEmpty(), validation.describe().constData());

    QHash<QString, QString> keys;
    for (const QString &line : readText(path).split(QLatin1Char('\n')))
        keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Kelbora Касса"));
    // The entry starts the packaged program and shows the packaged icon.
    const QString exec = keys.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    QCOMPARE(exec, kProgram);
    QVERIFY(QFileInfo(m_package.installed(QStringLiteral("usr/bin/") + exec)).isExecutable());
    QCOMPARE(keys.value(QStringLiteral("Icon")), kAppId);
}

void PackageTest::softwareCentreMetadata()
{
    const QString path = m_package.installed(QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId));
    // Strict: a warning fails as an error would. No network: the screenshot's address is not fetched.
    const Run validation = run(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--strict"), path });
    QVERIFY2(validation.finished, "appstreamcli (appstream) is needed: ./scripts/deps.sh");
    QVERIFY2(validation.ok(), validation.describe().constData());
    // The tree as installed: the metadata names a desktop entry and icon the package really holds.
    const Run tree = run(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate-tree"), QStringLiteral("--no-net"), QStringLiteral("--strict"), m_package.root });
    QVERIFY2(tree.ok(), tree.describe().constData());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QHash<QString, QString> texts; // element (with its language) -> text
    QStringList releases;
    QString screenshotImage;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        if (name == QLatin1String("release"))
            releases << xml.attributes().value(QStringLiteral("version")).toString();
        else if (name == QLatin1String("image") && screenshotImage.isEmpty())
            screenshotImage = xml.readElementText();
        else if (QStringList { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("summary"),
                     QStringLiteral("launchable") }
                     .contains(name))
            texts.insert(lang.isEmpty() ? name : name + QLatin1Char('.') + lang, xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(texts.value(QStringLiteral("id")), kAppId);
    QCOMPARE(texts.value(QStringLiteral("launchable")), kAppId + QStringLiteral(".desktop"));
    QCOMPARE(texts.value(QStringLiteral("name")), QStringLiteral("Kelbora Касса"));
    for (const char *lang : { "ru", "kk" })
        QVERIFY2(!texts.value(QStringLiteral("summary.") + QLatin1String(lang)).isEmpty(), lang);
    // The newest release is the packaged one.
    QVERIFY(!releases.isEmpty());
    QCOMPARE(releases.first(), QStringLiteral(KASSA_EXPECTED_VERSION));
    QVERIFY2(screenshotImage.startsWith(QLatin1String("https://")), qPrintable(screenshotImage));
}

void PackageTest::udevRuleGivesTheSeatUsbSerialAdapters_data()
{
    QTest::addColumn<SimulatedDevice>("device");
    QTest::addColumn<bool>("seatGetsIt");
    const QStringList usbChain { QStringLiteral("usb"), QStringLiteral("usb"), QStringLiteral("pci") };
    QTest::newRow("FTDI, CH340 or PL2303 adapter (usb-serial)") << SimulatedDevice { QStringLiteral("ttyUSB0"),
        QStringLiteral("tty"), QStringList { QStringLiteral("usb-serial") } + usbChain }
                                                                << true;
    QTest::newRow("second adapter") << SimulatedDevice { QStringLiteral("ttyUSB12"), QStringLiteral("tty"),
        QStringList { QStringLiteral("usb-serial") } + usbChain }
                                    << true;
    QTest::newRow("display with its own USB (CDC ACM)")
        << SimulatedDevice { QStringLiteral("ttyACM0"), QStringLiteral("tty"), usbChain } << true;
    QTest::newRow("COM port on the board") << SimulatedDevice { QStringLiteral("ttyS0"), QStringLiteral("tty"),
        { QStringLiteral("serial-base"), QStringLiteral("pnp") } }
                                           << false;
    QTest::newRow("virtual console") << SimulatedDevice { QStringLiteral("tty1"), QStringLiteral("tty"), {} } << false;
    QTest::newRow("USB printer node") << SimulatedDevice { QStringLiteral("lp0"), QStringLiteral("usbmisc"), usbChain }
                                      << false;
    QTest::newRow("the USB device itself")
        << SimulatedDevice { QStringLiteral("1-1"), QStringLiteral("usb"), { QStringLiteral("usb") } } << false;
}

void PackageTest::udevRuleGivesTheSeatUsbSerialAdapters()
{
    QFETCH(SimulatedDevice, device);
    QFETCH(bool, seatGetsIt);
    const QString path = m_package.installed(QStringLiteral("usr/lib/udev/rules.d/70-kelbora-kassa.rules"));
    const QString rules = readText(path);
    QVERIFY(!rules.isEmpty());
    // logind hands "uaccess" devices to the seat's user in 73-seat-late.rules, after 71-seat.rules has
    // marked them as the seat's: a rule sorted after either tags too late.
    const QString name = QFileInfo(path).fileName();
    QVERIFY2(name < QLatin1String("71-seat.rules") && name < QLatin1String("73-seat-late.rules"), qPrintable(name));
    QStringList unread;
    const QStringList tags = udevTags(rules, device, &unread);
    QVERIFY2(unread.isEmpty(), qPrintable(QStringLiteral("not understood: ") + unread.join(QLatin1String("; "))));
    QCOMPARE(tags.contains(QStringLiteral("uaccess")), seatGetsIt);
}

void PackageTest::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected"); // empty: any value will do
    QTest::newRow("Package") << QStringLiteral("Package") << kProgram;
    QTest::newRow("Version") << QStringLiteral("Version") << QStringLiteral(KASSA_EXPECTED_VERSION);
    QTest::newRow("Architecture") << QStringLiteral("Architecture") << m_package.architecture;
    for (const char *field : { "Maintainer", "Section", "Priority", "Description", "Depends" })
        QTest::newRow(field) << QString::fromLatin1(field) << QString();
}

void PackageTest::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QVERIFY2(m_package.fields.contains(field), qPrintable(field + QStringLiteral(" is missing")));
    if (expected.isEmpty())
        QVERIFY(!m_package.fields.value(field).trimmed().isEmpty());
    else
        QCOMPARE(m_package.fields.value(field), expected);
}

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
