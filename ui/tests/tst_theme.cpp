// The palettes against WCAG AA: text at least 4.5 : 1 on the surfaces it is drawn on, icons, control
// borders and state marks at least 3 : 1. And the cart row's own glyphs (quantity, −, +, ×) are drawn
// in theme colours, not in the toolkit's default palette, which is dark on the dark theme.
#include "ui/interface.h"
#include "ui/testsupport/contrast.h"
#include "ui/testsupport/finditem.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Measures the interface's colours in two ways: as pairs of names read from the Theme singleton,
// and as the colours the buttons of a real cart row end up with. A small QML probe hands the
// singleton to C++, and the probe and the cart window share one engine, so both see the same Theme
// object. Its "dark" property is therefore shared state: tests switch it as they need and put it
// back to light when they finish.
Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

using kassa::contrast;

namespace {

// C++ has no direct handle on the QML singleton, so this object passes it out through a property.
const char *kThemeProbe = R"(
import QtQuick
import Kassa.Ui
QtObject { property var theme: Theme }
)";

// Fills the row with fixed values in place of a cart. The window turns the shared Theme dark by
// itself once loaded, so the test that uses it has to restore the light theme.
const char *kCartHarness = R"(
import QtQuick
import QtQuick.Window
import Kassa.Ui
Window {
    width: 900; height: 80; visible: true
    color: Theme.surface
    Component.onCompleted: Theme.dark = true
    CartRow {
        width: 900
        index: 0; key: "k"; number: 1; name: "Сүт"; unit: "шт"; qtyText: "2"; priceText: "500"
        sumText: "1 000"; priceManual: false; universal: false; selected: false; canDecrease: true
        mayDelete: true
        colNo: 48; colQty: 190; colPrice: 150; colSum: 150; colRemove: 56
    }
}
)";

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Owned by the QML side, not by the test; valid as long as the engine lives.
    QObject *m_theme = nullptr;

    // Reads the colour for the theme set at this moment. The name must match a Theme property
    // exactly: an unknown one gives an invalid colour, which would be measured as black.
    QColor color(const QString &name) const { return m_theme->property(name.toLatin1()).value<QColor>(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(kassa::initInterface());
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine);
        component.setData(kThemeProbe, QUrl("qrc:/tests/ThemeProbe.qml"));
        QObject *probe = component.create();
        QVERIFY2(probe, qPrintable(component.errorString()));
        m_theme = probe->property("theme").value<QObject *>();
        QVERIFY(m_theme);
    }

    void pairsMeetTheirContrast_data()
    {
        QTest::addColumn<QString>("fg");
        QTest::addColumn<QString>("bg");
        QTest::addColumn<double>("minimum");
        // Each of these seven backgrounds is checked with the same five foregrounds, 35 rows in
        // all; combinations that occur only in certain places are listed further down.
        const char *surfaces[] = { "bg", "surface", "surface2", "field", "popover", "rowLast", "brandSoft" };
        for (const char *bg : surfaces) {
            QTest::addRow("text on %s", bg) << "text" << bg << 4.5;
            QTest::addRow("muted on %s", bg) << "muted" << bg << 4.5;
            QTest::addRow("danger on %s", bg) << "danger" << bg << 4.5;
            // The minimum is written 3.0 and not 3, because the type of test data must match its
            // column exactly and an int is not accepted for a double.
            QTest::addRow("focus border on %s", bg) << "brand" << bg << 3.0;
            QTest::addRow("field border on %s", bg) << "fieldBorder" << bg << 3.0;
        }
        const struct {
            const char *fg, *bg;
            double minimum;
        } pairs[] = {
            { "text", "warnSoft", 4.5 },
            { "text", "vkbKey", 4.5 },
            { "text", "vkbKz", 4.5 },
            { "muted", "warnSoft", 4.5 },
            { "brandText", "surface", 4.5 },
            { "brandText", "brandSoft", 4.5 },
            { "brandText", "popover", 4.5 },
            { "warnText", "warnSoft", 4.5 },
            { "warnText", "surface", 4.5 },
            { "warnText", "rowLast", 4.5 },
            { "payText", "surface", 4.5 },
            { "payText", "okBanner", 4.5 },
            { "payText", "okSoft", 4.5 },
            { "danger", "dangerSoft", 4.5 },
            { "topbarText", "topbar", 4.5 },
            { "topbarText", "topbarHover", 4.5 },
            { "onBrand", "brandFill", 4.5 },
            { "onBrand", "brandFillHover", 4.5 },
            { "onAccent", "accent", 4.5 },
            { "brand", "surface", 3.0 }, // a switch that is on
            { "brand", "surface2", 3.0 }, // ... on the card bar
            { "text", "surface2", 4.5 }, // the card bar's bonus switch label
            { "dashed", "surface", 3.0 }, // a switch that is off
            { "dashed", "surface2", 3.0 },
            { "dim", "surface", 3.0 },
            { "netOn", "topbar", 3.0 },
            { "netOff", "topbar", 3.0 },
            { "pay", "surface", 3.0 },
        };
        for (const auto &pair : pairs)
            QTest::addRow("%s on %s", pair.fg, pair.bg) << pair.fg << pair.bg << pair.minimum;
    }
    void pairsMeetTheirContrast()
    {
        QFETCH(QString, fg);
        QFETCH(QString, bg);
        QFETCH(double, minimum);
        // Both themes are checked in one row. Each pass sets the theme itself, so a row does not
        // depend on what a failed one left behind.
        for (const bool dark : { false, true }) {
            m_theme->setProperty("dark", dark);
            // The order of the two colours does not matter, as the lighter is always divided by
            // the darker. Black on white gives 1.05 / 0.05 = 21; the grey #777777 on white gives
            // about 4.48 and would just miss 4.5.
            const double ratio = contrast(color(fg), color(bg));
            QVERIFY2(ratio >= minimum,
                qPrintable(QStringLiteral("%1 theme: %2 %3 on %4 %5 is %6 : 1")
                               .arg(dark ? "dark" : "light", fg, color(fg).name(), bg, color(bg).name())
                               .arg(ratio, 0, 'f', 2)));
        }
        m_theme->setProperty("dark", false);
    }

    void cartRowGlyphsAreReadableOnTheDarkTheme()
    {
        QQmlComponent component(m_engine);
        component.setData(kCartHarness, QUrl("qrc:/tests/CartHarness.qml"));
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *quick = qobject_cast<QQuickWindow *>(window.get());
        // Shows that the window's Theme is the same object as m_theme and that it has turned dark;
        // otherwise color("surface") below would be the wrong background.
        QVERIFY(m_theme->property("dark").toBool());
        for (const char *name : { "minus", "qty", "plus", "remove" }) {
            QQuickItem *button = kassa::findItem(quick->contentItem(), QString::fromLatin1(name));
            QVERIFY2(button, name);
            // The button's content item is what draws the sign, so its colour is the one on
            // screen, whether it was set from the theme or left to the toolkit.
            auto *glyph = button->property("contentItem").value<QQuickItem *>();
            QVERIFY2(glyph, name);
            const QColor drawn = glyph->property("color").value<QColor>();
            // These signs are read as text, so the stricter 4.5 applies, against the surface
            // colour that the harness window is filled with.
            QVERIFY2(contrast(drawn, color("surface")) >= 4.5,
                qPrintable(QString("%1 drawn in %2").arg(name, drawn.name())));
        }
        m_theme->setProperty("dark", false);
    }
};

// The test class has Q_OBJECT inside a .cpp, so the moc include must follow it.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
