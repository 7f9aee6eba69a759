// The customer display in the real program, offscreen: the display is set to a pseudo-terminal in the
// settings, and what reaches its far end is decoded as a display would show it. A cashier scans,
// takes cash with change, sells without change; the display is unplugged and plugged back in
// between two scans, and the sale screen never waits for it.

#include "app/customerdisplay.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "core/money/money.h"
#include "core/settings/modeflag.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "display/displayframe.h"
#include "display/displayprotocol.h"
#include "display/displayqueue.h"
#include "display/tests/ptypair.h"
#include "host/host.h"
#include "host/mainwindow.h"
#include "sale/cartmodel.h"
#include "sale/paymentmodel.h"
#include "sale/salescreenmodel.h"
#include "sync/demobackend.h"
#include "sync/outbox.h"
#include "tools/virtualdisplay/displaydecoder.h"
#include "ui/interface.h"

#include <QFile>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using namespace kassa;
using kassa::test::PtyPair;

namespace {

// A display on the far end of a pty, seen through the port name the till is set to.
struct FarDisplay {
    std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
    DisplayDecoder decoder;

    void pump() { decoder.feed(pty->read(0, 20)); }
    bool shows(const QString &l1, const QString &l2)
    {
        return QTest::qWaitFor(
            [&] {
                pump();
                return decoder.line(0) == l1 && decoder.line(1) == l2;
            },
            5000);
    }
};

// A line as the display shows it: laid out by the sale screen, then brought to the display's letters.
QString onDisplay(const QString &line)
{
    return fitDisplayText(normaliseDisplayText(line, "cp866", false), 20);
}

QString twoCol(const QString &left, const QString &right)
{
    return onDisplay(twoColumn(left, right));
}

QString shown(double amount)
{
    return formatAmount(amount);
}

// The cashier's scanner: the code typed into the focused field, then Enter.
void scan(Host &host, const QString &code)
{
    for (const QChar c : code)
        QTest::keyClick(host.window(), c.toLatin1());
    QTest::keyClick(host.window(), Qt::Key_Return);
}

} // namespace

class TestCustomerDisplay : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    SystemClock m_clock;
    MemorySecretStore m_secrets;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(initInterface());
        QVERIFY(ModeFlag(Host::modeFlagPath(m_dir.path())).setDemo(true));
    }

    void saleOnThePoleDisplay()
    {
        Host host(Host::Dependencies { m_dir.path(), m_clock, m_secrets,
            [this](const DeviceLink &) { return std::make_unique<DemoBackend>(m_clock); }, runSyncPass });
        QString error;
        QVERIFY2(host.start(&error), qPrintable(error));
        ApplicationRoot *root = host.root();
        QTRY_COMPARE_WITH_TIMEOUT(root->screen(), QString("login"), 10000);
        root->session()->submitPin("demo-cashier", "1234");
        QTRY_VERIFY_WITH_TIMEOUT(root->screen() == "sale" && !root->reference().index().items().empty(), 20000);
        SaleScreenModel *sale = root->sale();

        // The port is a stable name, as a USB adapter's by-id link is.
        FarDisplay display;
        const QString port = m_dir.filePath("pole-display");
        QVERIFY(QFile::link(display.pty->slaveName(), port));
        AppSettings settings = root->settings();
        settings.lang = "ru";
        settings.vfd = QJsonObject { { "enabled", true }, { "port", port }, { "baud", 9600 }, { "protocol", "cd5220" },
            { "charset", "cp866" }, { "width", 20 }, { "upper", false } };
        root->onSaveSettings(settings);

        // Idle: the shop's name and the welcome.
        const QString shop = root->shopName();
        QVERIFY(display.shows(onDisplay(centred(shop)), onDisplay(centred("Добро пожаловать!"))));
        QCOMPARE(display.decoder.initCount(), 1);

        // A scan: the item and its price, and the total.
        // An item whose name every CP866 display can show, so the comparison is about the layout.
        const CatalogItems &items = sale->session().index.items();
        std::optional<CatalogItem> found;
        for (uint32_t row = 0; row < items.size() && !found; ++row) {
            CatalogItem candidate = items.at(row);
            if (!candidate.barcodes.isEmpty()
                && !encodeDisplayText(normaliseDisplayText(candidate.name, "cp866", false), "cp866").contains('?'))
                found = std::move(candidate);
        }
        QVERIFY(found);
        const CatalogItem &item = *found;
        const QString code = item.barcodes.first().trimmed();
        scan(host, code);
        QCOMPARE(sale->cart().count(), 1);
        const double price = sale->cart().lines().front().price;
        QVERIFY(display.shows(twoCol(item.name, shown(price)), twoCol("Итого", shown(price))));

        // Cash with change.
        QTest::keyClick(host.window(), Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QVERIFY(display.shows(onDisplay("К оплате"), twoCol("", shown(price))));
        const double tendered = std::ceil(price / 1000 + 1) * 1000;
        sale->payment().keypadChange(QString::number(tendered));
        QTest::keyClick(host.window(), Qt::Key_Return);
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QVERIFY(display.shows(twoCol("Итого", shown(price)), twoCol("Сдача", shown(tendered - price))));

        // Unplugged: the scan is in the cart at once; the display's failure only reaches the log.
        display.pty.reset();
        scan(host, code);
        QCOMPARE(sale->cart().count(), 1);
        QTRY_VERIFY(!root->display()->queue().running());
        QVERIFY(root->display()->queue().lastShownKey().isEmpty());

        // Plugged back in: the next change reaches it, init first, without a restart.
        FarDisplay again;
        QFile::remove(port);
        QVERIFY(QFile::link(again.pty->slaveName(), port));
        scan(host, code);
        QCOMPARE(sale->cart().lines().front().qty, 2.0);
        QVERIFY(again.shows(twoCol(item.name, "2x" + shown(price)), twoCol("Итого", shown(price * 2))));
        QCOMPARE(again.decoder.initCount(), 1);

        // Paid without change: thanks, and the total.
        QTest::keyClick(host.window(), Qt::Key_F12);
        QTRY_COMPARE(sale->dialog(), SaleDialog::Pay);
        QTest::keyClick(host.window(), Qt::Key_Return); // exact money
        QTRY_COMPARE(sale->dialog(), SaleDialog::None);
        QVERIFY(again.shows(onDisplay(centred("Спасибо за покупку!")), twoCol("Итого", shown(price * 2))));
    }
};

QTEST_MAIN(TestCustomerDisplay)
#include "tst_customerdisplay.moc"
