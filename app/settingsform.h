#pragma once

// The settings dialog's logic: an edited copy of the till's settings that is stored only on save, the
// printer target rules, the system printer list, the test print and its preview, and the device
// actions (catalog refresh, demo mode, unlinking, minimising). The dialog only draws it.

#include "core/settings/appsettings.h"

#include <QFuture>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace kassa {

class ApplicationRoot;
class DeviceCommands;
class DisplaySection;

// The property types are complete where the meta-object is generated.
Q_MOC_INCLUDE("app/applicationroot.h")
Q_MOC_INCLUDE("app/displaysection.h")

class SettingsForm : public QObject {
    Q_OBJECT

    // Inputs: the application root (whose device command table lists printers and prints) and the
    // logged-in cashier (the root's when not given).
    Q_PROPERTY(kassa::ApplicationRoot *app READ app WRITE setApp NOTIFY inputsChanged)
    Q_PROPERTY(QJsonObject cashier READ cashier WRITE setCashier NOTIFY inputsChanged)

    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)

    // The edited copy.
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY editedChanged)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY editedChanged)
    Q_PROPERTY(bool touch READ touch WRITE setTouch NOTIFY editedChanged)
    Q_PROPERTY(bool fastMode READ fastMode WRITE setFastMode NOTIFY editedChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY editedChanged)
    Q_PROPERTY(bool forgivingSearch READ forgivingSearch WRITE setForgivingSearch NOTIFY editedChanged)
    // The user's autostart entry (not a stored setting: the entry itself is the truth), written or
    // removed on save.
    Q_PROPERTY(bool autostart READ autostart WRITE setAutostart NOTIFY editedChanged)
    Q_PROPERTY(int paperWidth READ paperWidth WRITE setPaperWidth NOTIFY editedChanged)
    Q_PROPERTY(bool autoPrint READ autoPrint WRITE setAutoPrint NOTIFY editedChanged)
    Q_PROPERTY(bool printSessionReport READ printSessionReport WRITE setPrintSessionReport NOTIFY editedChanged)
    // "none", "system", "network" or "path"; switching gives the kind's defaults.
    Q_PROPERTY(QString printerKind READ printerKind WRITE setPrinterKind NOTIFY editedChanged)
    Q_PROPERTY(QString printerName READ printerName WRITE setPrinterName NOTIFY editedChanged)
    Q_PROPERTY(QString printerHost READ printerHost WRITE setPrinterHost NOTIFY editedChanged)
    // The port field as typed; the stored port follows the port rule.
    Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY editedChanged)
    Q_PROPERTY(qint64 printerPort READ printerPort NOTIFY editedChanged)
    Q_PROPERTY(QString printerPath READ printerPath WRITE setPrinterPath NOTIFY editedChanged)

    Q_PROPERTY(QStringList systemPrinters READ systemPrinters NOTIFY systemPrintersChanged)
    Q_PROPERTY(QImage preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(QSize previewSize READ previewSize NOTIFY previewChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canTestPrint READ canTestPrint NOTIFY canTestPrintChanged)
    Q_PROPERTY(bool unlinkConfirm READ unlinkConfirm NOTIFY unlinkConfirmChanged)
    // The customer display section over the edited copy's `vfd`.
    Q_PROPERTY(kassa::DisplaySection *display READ display CONSTANT)

    // From the inputs.
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY inputsChanged)
    Q_PROPERTY(bool canMinimize READ canMinimize NOTIFY inputsChanged)
    Q_PROPERTY(bool demo READ demo NOTIFY inputsChanged)
    // "{n} товаров · обновлён 14.12.2026, 09:05" in the screen's language.
    Q_PROPERTY(QString catalogLine READ catalogLine NOTIFY inputsChanged)

public:
    explicit SettingsForm(QObject *parent = nullptr);
    ~SettingsForm() override;

    static constexpr auto kNetworkPlaceholderHost = "192.168.1.100";
    static constexpr int kDefaultPort = 9100;
    static constexpr auto kDefaultPath = "COM3";

    // The stored port for a port field: empty, zero or not a whole number gives 9100.
    [[nodiscard]] static qint64 portFromText(const QString &text);

    [[nodiscard]] ApplicationRoot *app() const;
    void setApp(ApplicationRoot *app);
    [[nodiscard]] QJsonObject cashier() const;
    void setCashier(const QJsonObject &cashier);

    [[nodiscard]] QString tab() const { return m_tab; }
    void setTab(const QString &tab);

    [[nodiscard]] const AppSettings &edited() const { return m_edited; }
    [[nodiscard]] QString lang() const { return m_edited.lang; }
    void setLang(const QString &lang);
    [[nodiscard]] QString theme() const { return m_edited.theme; }
    void setTheme(const QString &theme);
    [[nodiscard]] bool touch() const { return m_edited.touch; }
    void setTouch(bool touch);
    [[nodiscard]] bool fastMode() const { return m_edited.fastMode; }
    void setFastMode(bool fastMode);
    [[nodiscard]] bool fullScreen() const { return m_edited.fullScreen; }
    void setFullScreen(bool fullScreen);
    [[nodiscard]] bool forgivingSearch() const { return m_edited.forgivingSearch; }
    void setForgivingSearch(bool forgiving);
    [[nodiscard]] bool autostart() const { return m_autostart; }
    void setAutostart(bool autostart);
    [[nodiscard]] int paperWidth() const { return m_edited.paperWidth; }
    void setPaperWidth(int paperWidth);
    [[nodiscard]] bool autoPrint() const { return m_edited.autoPrint; }
    void setAutoPrint(bool autoPrint);
    [[nodiscard]] bool printSessionReport() const { return m_edited.printSessionReport; }
    void setPrintSessionReport(bool printSessionReport);

    [[nodiscard]] QString printerKind() const;
    void setPrinterKind(const QString &kind);
    [[nodiscard]] QString printerName() const;
    void setPrinterName(const QString &name);
    [[nodiscard]] QString printerHost() const;
    void setPrinterHost(const QString &host);
    [[nodiscard]] QString portText() const { return m_portText; }
    void setPortText(const QString &text);
    [[nodiscard]] qint64 printerPort() const;
    [[nodiscard]] QString printerPath() const;
    void setPrinterPath(const QString &path);

    [[nodiscard]] QStringList systemPrinters() const { return m_systemPrinters; }
    [[nodiscard]] QImage preview() const { return m_preview; }
    [[nodiscard]] QSize previewSize() const { return m_preview.size(); }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool canTestPrint() const;
    [[nodiscard]] bool unlinkConfirm() const { return m_unlinkConfirm; }
    [[nodiscard]] DisplaySection *display() const { return m_display; }
    [[nodiscard]] bool isOwner() const;
    [[nodiscard]] bool canMinimize() const;
    [[nodiscard]] bool demo() const;
    [[nodiscard]] QString catalogLine() const;

    // At every opening: a fresh copy of the stored settings, the general tab, and the system printer
    // list and the preview asked anew.
    Q_INVOKABLE void begin();
    // Stores the whole edited copy through the root (which applies it at once) and asks to close.
    Q_INVOKABLE void save();
    // Asks to close without saving and minimises the window; only with the right to.
    Q_INVOKABLE void minimize();
    // The test page in the edited language and paper, to the edited target, off the event thread.
    Q_INVOKABLE void testPrint();
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void toggleDemo();
    Q_INVOKABLE void askUnlink();
    Q_INVOKABLE void cancelUnlink();
    Q_INVOKABLE void confirmUnlink();

Q_SIGNALS:
    void inputsChanged();
    void tabChanged();
    void editedChanged();
    void systemPrintersChanged();
    void previewChanged();
    void busyChanged();
    void canTestPrintChanged();
    void unlinkConfirmChanged();
    // kind: "info", "ok" or "error"; text: already in the language it must be shown in.
    void toast(const QString &kind, const QString &text);
    void closeRequested();

private:
    [[nodiscard]] DeviceCommands *devices() const;
    void setPrinter(const QJsonObject &printer);
    void setBusy(bool busy);
    void setUnlinkConfirm(bool confirm);
    void askPrinters();
    void takePrinters(const QStringList &names);
    void renderPreview();
    void keepDrawing(const QFuture<void> &job);
    [[nodiscard]] QString screenLang() const;
    [[nodiscard]] QString text(const QString &key) const;

    QPointer<ApplicationRoot> m_app;
    QJsonObject m_cashier;
    QString m_tab = QStringLiteral("general");
    AppSettings m_edited;
    bool m_autostart = false;
    QString m_portText;
    QStringList m_systemPrinters;
    // The edited target became a system printer before the list arrived: it takes the first name.
    bool m_systemAwaitsList = false;
    int m_printersGeneration = 0;
    bool m_printersAnswered = false;
    QImage m_preview;
    // Drawing jobs still running; the form waits for them when it goes, so none outlives the fonts.
    QList<QFuture<void>> m_drawing;
    QString m_previewKey;
    int m_previewGeneration = 0;
    bool m_busy = false;
    bool m_unlinkConfirm = false;
    DisplaySection *m_display = nullptr; // a child
};

} // namespace kassa
