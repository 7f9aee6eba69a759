/*
 * Holds the settings dialog's edits in a copy of the application's settings, which reaches the
 * application only through save(). begin() must run at each opening: it takes the copy, then asks
 * for the printer list and draws the preview. Setters change the copy and emit a signal only when
 * something the screen shows has changed. Drawing runs on worker threads and device commands
 * answer later; whenDone() brings both back to the form's thread. Generation numbers drop answers
 * that a newer request has overtaken, and the busy flag keeps a test print and a catalog refresh
 * from overlapping.
 */
#include "app/settingsform.h"

#include "app/applicationroot.h"
#include "app/autostart.h"
#include "app/closingguard.h"
#include "app/displaysection.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "catalog/rights.h"
#include "core/i18n/translator.h"
#include "core/money/money.h"
#include "core/settings/config.h"
#include "core/store/localstore.h"
#include "core/time/timestamps.h"
#include "printing/escpos.h"
#include "printing/printcommands.h"
#include "printing/receiptfont.h"
#include "printing/receiptlayouts.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

namespace kassa {

namespace {

// The printer kinds the form accepts; setPrinterKind() ignores any other text.
const QStringList kKinds { QStringLiteral("none"), QStringLiteral("system"), QStringLiteral("network"),
    QStringLiteral("path") };

// Calls done(result) on the context's thread once the future has finished; never after the context is gone.
template <typename T, typename F> void whenDone(QFuture<T> future, QObject *context, F done)
{
    // Owned by the context, so it goes away with it even if the future never finishes.
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
        // Deleted later, not at once, because this runs inside the watcher's own signal and the
        // next line still reads its result.
        watcher->deleteLater();
        done(watcher->result());
    });
    // Set after connecting, so that a future which has already finished is still reported.
    watcher->setFuture(future);
}

// Removes spaces inside the text as well as at its ends: " shop printer " becomes "shopprinter".
QString withoutSpaces(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

} // namespace

SettingsForm::SettingsForm(QObject *parent)
    : QObject(parent)
{
    // canTestPrint() is computed from the edited printer and the busy flag, so a change of either
    // has to announce it.
    connect(this, &SettingsForm::editedChanged, this, &SettingsForm::canTestPrintChanged);
    connect(this, &SettingsForm::busyChanged, this, &SettingsForm::canTestPrintChanged);
    m_display = new DisplaySection(this);
    // The display section sends dictionary keys with parameters, while this form's toast carries
    // finished text. The translation happens here, in the language now on the screen.
    connect(m_display, &DisplaySection::toast, this,
        [this](const QString &kind, const QString &key, const QVariantMap &params) {
            TextParams list;
            for (auto it = params.begin(); it != params.end(); ++it)
                list.append({ it.key(), it.value() });
            Q_EMIT toast(kind, Translator::t(screenLang(), key, list));
        });
}

SettingsForm::~SettingsForm()
{
    // A drawing takes a few milliseconds; waiting is cheaper than a worker drawing after exit.
    for (QFuture<void> &job : m_drawing)
        job.waitForFinished();
}

// Empty text, text that is not a number and 0 all give the default port. Spaces around the number
// are allowed: " 9101 " gives 9101.
qint64 SettingsForm::portFromText(const QString &text)
{
    bool ok = false;
    const qint64 port = text.trimmed().toLongLong(&ok);
    return ok && port != 0 ? port : kDefaultPort;
}

ApplicationRoot *SettingsForm::app() const
{
    return m_app.data();
}

void SettingsForm::setApp(ApplicationRoot *root)
{
    if (root == m_app)
        return;
    // Without this the previous root would go on triggering updates of a form that no longer shows
    // it.
    if (m_app)
        disconnect(m_app, nullptr, this, nullptr);
    m_app = root;
    if (m_app) {
        connect(m_app, &ApplicationRoot::stateChanged, this, &SettingsForm::inputsChanged);
        connect(m_app, &ApplicationRoot::settingsChanged, this, &SettingsForm::inputsChanged);
        connect(m_app->language(), &Language::langChanged, this, &SettingsForm::inputsChanged);
    }
    Q_EMIT inputsChanged();
}

// A cashier set on the form wins over the one logged in. With neither, the record is empty.
QJsonObject SettingsForm::cashier() const
{
    if (m_cashier.isEmpty() && m_app && m_app->session()->cashier())
        return *m_app->session()->cashier();
    return m_cashier;
}

void SettingsForm::setCashier(const QJsonObject &cashier)
{
    if (cashier == m_cashier)
        return;
    m_cashier = cashier;
    Q_EMIT inputsChanged();
}

DeviceCommands *SettingsForm::devices() const
{
    return m_app ? &m_app->devices() : nullptr;
}

void SettingsForm::setTab(const QString &tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
    // The port list is asked anew whenever the display section opens; detection stops when it closes.
    if (m_tab == QLatin1String("display"))
        m_display->refreshPorts();
    else
        m_display->stopDetecting();
}

void SettingsForm::setLang(const QString &lang)
{
    if (lang == m_edited.lang)
        return;
    m_edited.lang = lang;
    Q_EMIT editedChanged();
    // The preview depends on language and paper width alone, so only their two setters redraw it.
    renderPreview();
}

void SettingsForm::setTheme(const QString &theme)
{
    if (theme == m_edited.theme)
        return;
    m_edited.theme = theme;
    Q_EMIT editedChanged();
}

void SettingsForm::setTouch(bool touch)
{
    if (touch == m_edited.touch)
        return;
    m_edited.touch = touch;
    Q_EMIT editedChanged();
}

void SettingsForm::setFastMode(bool fastMode)
{
    if (fastMode == m_edited.fastMode)
        return;
    m_edited.fastMode = fastMode;
    Q_EMIT editedChanged();
}

void SettingsForm::setFullScreen(bool fullScreen)
{
    if (fullScreen == m_edited.fullScreen)
        return;
    m_edited.fullScreen = fullScreen;
    Q_EMIT editedChanged();
}

void SettingsForm::setForgivingSearch(bool forgiving)
{
    if (forgiving == m_edited.forgivingSearch)
        return;
    m_edited.forgivingSearch = forgiving;
    Q_EMIT editedChanged();
}

// Kept beside m_edited, not in it: this state belongs to the operating system and is read from and
// written to Autostart.
void SettingsForm::setAutostart(bool autostart)
{
    if (autostart == m_autostart)
        return;
    m_autostart = autostart;
    Q_EMIT editedChanged();
}

void SettingsForm::setPaperWidth(int paperWidth)
{
    // Only the two paper widths 58 and 80 are accepted; any other value leaves the settings as
    // they were.
    if (paperWidth == m_edited.paperWidth || (paperWidth != 58 && paperWidth != 80))
        return;
    m_edited.paperWidth = paperWidth;
    Q_EMIT editedChanged();
    renderPreview();
}

void SettingsForm::setAutoPrint(bool autoPrint)
{
    if (autoPrint == m_edited.autoPrint)
        return;
    m_edited.autoPrint = autoPrint;
    Q_EMIT editedChanged();
}

void SettingsForm::setPrintSessionReport(bool printSessionReport)
{
    if (printSessionReport == m_edited.printSessionReport)
        return;
    m_edited.printSessionReport = printSessionReport;
    Q_EMIT editedChanged();
}

// A printer record without a kind reads as "none".
QString SettingsForm::printerKind() const
{
    return m_edited.printer.value(QLatin1String("kind")).toString(QStringLiteral("none"));
}

void SettingsForm::setPrinterKind(const QString &kind)
{
    // The same kind keeps its fields; another kind starts from its defaults.
    if (kind == printerKind() || !kKinds.contains(kind))
        return;
    // Starts from an empty record, so no field of the previous kind stays behind in the saved
    // settings.
    QJsonObject printer { { QStringLiteral("kind"), kind } };
    m_systemAwaitsList = false;
    if (kind == QLatin1String("system")) {
        // Gives an empty name while the list is empty. If the list has not been answered yet, the
        // flag below lets takePrinters() fill in the first name when it arrives.
        printer.insert(QStringLiteral("name"), m_systemPrinters.value(0));
        m_systemAwaitsList = !m_printersAnswered;
    } else if (kind == QLatin1String("network")) {
        printer.insert(QStringLiteral("host"), QString::fromLatin1(kNetworkPlaceholderHost));
        printer.insert(QStringLiteral("port"), kDefaultPort);
        // Set before setPrinter() emits, so the text field and the stored port already agree when
        // the screen reads them.
        m_portText = QString::number(kDefaultPort);
    } else if (kind == QLatin1String("path")) {
        printer.insert(QStringLiteral("path"), QString::fromLatin1(kDefaultPath));
    }
    setPrinter(printer);
}

QString SettingsForm::printerName() const
{
    return m_edited.printer.value(QLatin1String("name")).toString();
}

void SettingsForm::setPrinterName(const QString &name)
{
    if (printerKind() != QLatin1String("system") || name == printerName())
        return;
    // A name chosen by hand ends the wait, so a list arriving late does not replace it.
    m_systemAwaitsList = false;
    QJsonObject printer = m_edited.printer;
    printer.insert(QStringLiteral("name"), name);
    setPrinter(printer);
}

QString SettingsForm::printerHost() const
{
    return m_edited.printer.value(QLatin1String("host")).toString();
}

void SettingsForm::setPrinterHost(const QString &host)
{
    if (printerKind() != QLatin1String("network"))
        return;
    // Host names and addresses never hold spaces; a pasted one often does.
    const QString clean = withoutSpaces(host);
    QJsonObject printer = m_edited.printer;
    printer.insert(QStringLiteral("host"), clean);
    setPrinter(printer);
    if (clean != host)
        Q_EMIT editedChanged(); // the field shows the cleaned text even when the stored one did not change
}

void SettingsForm::setPortText(const QString &text)
{
    if (printerKind() != QLatin1String("network") || text == m_portText)
        return;
    // The field keeps the text exactly as typed, while the settings always hold a number. An
    // emptied field stays empty on the screen and stores the default port.
    m_portText = text;
    QJsonObject printer = m_edited.printer;
    printer.insert(QStringLiteral("port"), portFromText(text));
    m_edited.printer = printer;
    // Emitted here and not through setPrinter(), which stays silent when the record is equal.
    // Going from "" to "0" changes the text but not the port, and the screen must still hear of
    // it.
    Q_EMIT editedChanged();
}

qint64 SettingsForm::printerPort() const
{
    return m_edited.printer.value(QLatin1String("port")).toInteger();
}

QString SettingsForm::printerPath() const
{
    return m_edited.printer.value(QLatin1String("path")).toString();
}

void SettingsForm::setPrinterPath(const QString &path)
{
    if (printerKind() != QLatin1String("path"))
        return;
    // Only the ends are trimmed, since a path may hold spaces inside, unlike a host name.
    const QString clean = path.trimmed();
    QJsonObject printer = m_edited.printer;
    printer.insert(QStringLiteral("path"), clean);
    setPrinter(printer);
    if (clean != path)
        Q_EMIT editedChanged();
}

// Last step of the printer setters except the port's; an equal record emits nothing.
void SettingsForm::setPrinter(const QJsonObject &printer)
{
    if (printer == m_edited.printer)
        return;
    m_edited.printer = printer;
    Q_EMIT editedChanged();
}

bool SettingsForm::canTestPrint() const
{
    return !m_busy && printerKind() != QLatin1String("none");
}

bool SettingsForm::isOwner() const
{
    return kassa::isOwner(cashier());
}

bool SettingsForm::canMinimize() const
{
    return hasRight(cashier(), QStringLiteral("posMinimize"));
}

bool SettingsForm::demo() const
{
    return m_app && m_app->demo();
}

QString SettingsForm::catalogLine() const
{
    const QString lang = screenLang();
    const int count = m_app ? m_app->reference().itemCount() : 0;
    QString line = Translator::t(lang, QStringLiteral("itemsCount"), { { QStringLiteral("n"), formatCount(count) } });
    const QString at = m_app ? m_app->reference().catalogUpdatedAt() : QString();
    // The time is left out when the catalog has none, so the line then shows the count alone.
    // Without an application the count is 0.
    if (!at.isEmpty())
        line += QStringLiteral(" · ")
            + Translator::t(lang, QStringLiteral("updatedAt"), { { QStringLiteral("at"), formatDateTime(at) } });
    return line;
}

void SettingsForm::begin()
{
    // Has to come first: the port text below is derived from the printer in this copy. Edits left
    // from an earlier opening are dropped here.
    m_edited = m_app ? m_app->settings() : AppSettings {};
    m_autostart = Autostart::isOn();
    m_portText = printerKind() == QLatin1String("network") ? QString::number(printerPort()) : QString();
    // Cleared before the printers are asked, so a saved system printer with an empty name is not
    // given one merely by opening the dialog.
    m_systemAwaitsList = false;
    m_display->begin(m_edited.vfd, devices(), m_app ? &m_app->clock() : nullptr);
    setTab(QStringLiteral("general"));
    setUnlinkConfirm(false);
    Q_EMIT editedChanged();
    askPrinters();
    // Draws nothing when language and paper width are the same as at the last drawing; the earlier
    // picture is kept.
    renderPreview();
}

void SettingsForm::save()
{
    if (!m_app)
        return;
    // Stopped before the display's settings are read, so detection is no longer running while they
    // are saved.
    m_display->stopDetecting();
    m_edited.vfd = m_display->vfd();
    QString autostartError;
    // The system is asked to change only when its present state differs from the choice. This step
    // precedes the store, so a refusal leaves the stored settings untouched.
    if (m_autostart != Autostart::isOn() && !Autostart::setOn(m_autostart, &autostartError)) {
        // Nothing else is saved either: the dialog stays open with the edits and the system's reason.
        Q_EMIT toast(QStringLiteral("error"),
            Translator::t(
                screenLang(), QStringLiteral("autostartFailed"), { { QStringLiteral("msg"), autostartError } }));
        return;
    }
    try {
        m_app->onSaveSettings(m_edited);
    } catch (const StoreError &error) {
        // Nothing was saved: the dialog stays open with the edits and the store's own words.
        Q_EMIT toast(QStringLiteral("error"),
            Translator::t(screenLang(), QStringLiteral("storeFailed"), { { QStringLiteral("msg"), error.message } }));
        return;
    }
    // In the language just chosen, which is the screen's language from now on.
    Q_EMIT toast(QStringLiteral("ok"), Translator::t(m_edited.lang, QStringLiteral("saved")));
    Q_EMIT closeRequested();
}

void SettingsForm::minimize()
{
    // Checked here as well, so a call from elsewhere than the button still needs the right.
    if (!canMinimize())
        return;
    Q_EMIT closeRequested();
    if (m_app)
        m_app->closing()->minimise();
}

void SettingsForm::testPrint()
{
    if (!canTestPrint())
        return;
    if (!devices()) {
        Q_EMIT toast(QStringLiteral("error"),
            Translator::t(screenLang(), QStringLiteral("printErr"),
                { { QStringLiteral("msg"), QStringLiteral("устройства недоступны") } }));
        return;
    }
    // Stays set through both the drawing and the printing. Only finish() clears it, so each path
    // below has to end there.
    setBusy(true);
    // The worker gets copies, because the form may be edited while it draws. The printer target
    // comes from the same copy, so the page and its destination belong together.
    const AppSettings settings = m_edited;
    const QString address = demoPublicBase();
    auto bytes = QtConcurrent::run([settings, address] { return byteArrayToJson(testPrintBytes(settings, address)); });
    // Registers the job, so that the destructor waits for it.
    keepDrawing(QFuture<void>(bytes));
    whenDone(bytes, this, [this, target = settings.printer](const QJsonArray &data) {
        // Capturing this is enough: both whenDone() calls use the form as their context and do not
        // call back once it is gone.
        auto finish = [this](const CommandResult &result) {
            setBusy(false);
            if (result.error)
                Q_EMIT toast(QStringLiteral("error"),
                    Translator::t(
                        screenLang(), QStringLiteral("printErr"), { { QStringLiteral("msg"), *result.error } }));
            else
                Q_EMIT toast(QStringLiteral("ok"), text(QStringLiteral("testSent")));
        };
        // Asked again, because the application may have gone away during the drawing.
        if (!devices()) {
            finish({ {}, QStringLiteral("устройства недоступны") });
            return;
        }
        whenDone(devices()->invoke(QStringLiteral("print_raw"),
                     { { QStringLiteral("target"), target }, { QStringLiteral("data"), data } }),
            this, finish);
    });
}

void SettingsForm::refreshNow()
{
    if (m_busy || !m_app)
        return;
    setBusy(true);
    // The form and the application are passed as guarded pointers, since the dialog may be
    // destroyed before the download ends.
    [](QPointer<SettingsForm> self, QPointer<ApplicationRoot> app) -> QCoro::Task<void> {
        // The error is carried out of the handler, so success and failure share the check of the
        // form and the clearing of the busy flag.
        std::optional<QString> failure;
        try {
            if (app)
                co_await app->link().refreshCatalog();
        } catch (const ApiError &error) {
            failure = error.message;
        }
        if (!self)
            co_return;
        self->setBusy(false);
        if (failure)
            Q_EMIT self->toast(QStringLiteral("error"), *failure);
        else
            Q_EMIT self->toast(QStringLiteral("ok"), self->text(QStringLiteral("catalogUpdated")));
    }(this, m_app);
}

void SettingsForm::toggleDemo()
{
    if (m_app)
        m_app->onDemo();
}

// Only raises the question, and only for an owner; confirmUnlink() does the work.
void SettingsForm::askUnlink()
{
    if (isOwner())
        setUnlinkConfirm(true);
}

void SettingsForm::cancelUnlink()
{
    setUnlinkConfirm(false);
}

void SettingsForm::confirmUnlink()
{
    // The owner's right is checked again, because the cashier may have changed since the question
    // was asked. Without an open question nothing is unlinked.
    if (!isOwner() || !m_unlinkConfirm || !m_app)
        return;
    // The question and the dialog are closed first, so neither is still open when the link goes.
    setUnlinkConfirm(false);
    Q_EMIT closeRequested();
    m_app->onUnlink();
}

void SettingsForm::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void SettingsForm::setUnlinkConfirm(bool confirm)
{
    if (confirm == m_unlinkConfirm)
        return;
    m_unlinkConfirm = confirm;
    Q_EMIT unlinkConfirmChanged();
}

void SettingsForm::askPrinters()
{
    // Tells this request from earlier ones. If the dialog is opened twice quickly, the first
    // answer carries 1 while the counter is at 2, and it is dropped.
    const int generation = ++m_printersGeneration;
    m_printersAnswered = false;
    if (!devices()) {
        // Without devices an empty list counts as the answer, so choosing a system printer does
        // not wait for one.
        takePrinters({});
        return;
    }
    whenDone(
        devices()->invoke(QStringLiteral("list_printers"), {}), this, [this, generation](const CommandResult &result) {
            if (generation != m_printersGeneration)
                return;
            // Any failure, or an answer of the wrong shape, gives no list (and a free name field).
            QStringList names;
            if (!result.error && result.value.isArray()) {
                for (const QJsonValue &name : result.value.toArray()) {
                    if (!name.isString()) {
                        // One wrong entry discards the whole list: a name followed by a number
                        // gives no names, not one.
                        names.clear();
                        break;
                    }
                    names.append(name.toString());
                }
            }
            takePrinters(names);
        });
}

void SettingsForm::takePrinters(const QStringList &names)
{
    // Set before anything is emitted, so a handler that picks a kind now takes its name from the
    // list and does not wait.
    m_printersAnswered = true;
    if (names != m_systemPrinters) {
        m_systemPrinters = names;
        Q_EMIT systemPrintersChanged();
    }
    // Fills in the first printer only if "system" was chosen before the list came, is still chosen
    // and has no name yet.
    if (m_systemAwaitsList && printerKind() == QLatin1String("system") && printerName().isEmpty() && !names.isEmpty())
        setPrinterName(names.first());
    // Cleared even when the list is empty, so one choice waits for one answer only.
    m_systemAwaitsList = false;
}

void SettingsForm::renderPreview()
{
    // Language and width make the key, for example "en/80". It is stored before the drawing
    // starts, so a repeated call does not start the same drawing twice.
    const QString key = m_edited.lang + QLatin1Char('/') + QString::number(m_edited.paperWidth);
    if (key == m_previewKey)
        return;
    m_previewKey = key;
    const int generation = ++m_previewGeneration;
    // The receipt font is registered here on the event thread, before any worker draws with it.
    (void)receiptFontFamily();
    const AppSettings settings = m_edited;
    const QString address = demoPublicBase();
    auto image
        = QtConcurrent::run([settings, address] { return printedImage(layoutTestPrint(settings, address).render()); });
    keepDrawing(QFuture<void>(image));
    whenDone(image, this, [this, generation](const QImage &rendered) {
        // Drawings may finish in any order. After quick changes from 80 to 58 and back, only the
        // last one started is shown.
        if (generation != m_previewGeneration)
            return;
        m_preview = rendered;
        Q_EMIT previewChanged();
    });
}

void SettingsForm::keepDrawing(const QFuture<void> &job)
{
    // Finished jobs are dropped at each new one, which keeps the list short and leaves the
    // destructor only recent work to wait for.
    m_drawing.removeIf([](const QFuture<void> &done) { return done.isFinished(); });
    m_drawing.append(job);
}

QString SettingsForm::screenLang() const
{
    // The application's language, not the edited one: until the edits are saved, messages stay in
    // the language on the screen. The edited one serves only when there is no application.
    return m_app ? m_app->language()->lang() : m_edited.lang;
}

QString SettingsForm::text(const QString &key) const
{
    return Translator::t(screenLang(), key);
}

} // namespace kassa
