/*
 * Runs three printing commands and turns each outcome into an exit status: 0 for success, 2 for
 * unusable arguments, 1 for a failure during the work itself. The commands share one option parser
 * and one failure helper, and a bad argument ends a command before it reaches a printer, the store
 * or an output file. The two that draw also need a QGuiApplication and check for it before layout.
 * The test print is built from command-line values alone, while the receipt command reads a stored
 * receipt, the shop data and the settings from the local store and writes one file.
 */
#include "printing/printsupport.h"

#include "core/settings/config.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "printing/escpos.h"
#include "printing/printservice.h"
#include "printing/receiptlayouts.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cstdio>

namespace kassa {

namespace {

// Converts to the locale's 8-bit encoding and adds the line break itself, so callers pass text
// without one.
void printTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

// Hands the status back so that a caller can report and leave in one statement. The default 1 is
// for work that failed; argument errors pass 2.
int fail(const QString &text, int status = 1)
{
    printTo(stderr, text);
    return status;
}

// "--name value" pairs and bare "--flag"s; anything else is an error.
struct Options {
    QHash<QString, QString> values;
    QStringList flags;
    QString error;

    // Walks the arguments once, so "--no 15 --copy" gives values["--no"] = "15" and flags =
    // ["--copy"]. A repeated valued option keeps its last value. An error does not stop the walk,
    // and a later one replaces it, so callers must test error before using the rest.
    static Options parse(const QStringList &args, const QStringList &valued, const QStringList &flagNames)
    {
        Options options;
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString arg = args.at(i);
            // The next argument is consumed as the value whatever it looks like, and ++i keeps it
            // from being read as an option. A valued option in last place has nothing to consume
            // and falls through to the "needs a value" error.
            if (valued.contains(arg) && i + 1 < args.size())
                options.values.insert(arg, args.at(++i));
            else if (flagNames.contains(arg))
                options.flags.append(arg);
            else
                options.error = valued.contains(arg) ? arg + QStringLiteral(" needs a value")
                                                     : QStringLiteral("unknown option ") + arg;
        }
        return options;
    }
};

// Drawing text needs the GUI application object (offscreen is enough).
bool canDraw()
{
    // The cast also gives null when there is no application object at all, so that case counts as
    // unable to draw.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

const char *kNoGui = "this command draws a receipt and needs the program's GUI application object; "
                     "start support commands with QGuiApplication (offscreen)";

// The base address for receipt links. The demo server has its own; any other server address loses
// a closing "/api" or "/api/", while "/api" in the middle of a path stays. A device record without
// serverUrl gives an empty string, which the caller takes as "no link".
QString publicBaseOf(const QJsonObject &device)
{
    const QString serverUrl = device.value(QLatin1String("serverUrl")).toString();
    if (serverUrl == QLatin1String(kDemoServerUrl))
        return demoPublicBase();
    static const QRegularExpression apiSuffix(QStringLiteral("/api/?$"));
    return QString(serverUrl).remove(apiSuffix);
}

} // namespace

int runPrintersCommand(const PrintSupportContext &, const QStringList &args)
{
    if (!args.isEmpty())
        return fail(QStringLiteral("printers: takes no arguments"), 2);
    for (const QString &name : listSystemPrinters())
        printTo(stdout, name);
    return 0;
}

int runPrintTestCommand(const PrintSupportContext &, const QStringList &args)
{
    const Options options = Options::parse(args, { "--target", "--paper", "--lang" }, {});
    if (!options.error.isEmpty() || !options.values.contains("--target"))
        return fail(QStringLiteral("print-test: %1\nusage: print-test --target JSON [--paper 58|80] [--lang kk|ru]")
                        .arg(options.error.isEmpty() ? QStringLiteral("--target is required") : options.error),
            2);
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(options.values.value("--target").toUtf8(), &parseError);
    // Catches both text that does not parse and valid JSON of another kind, such as an array.
    if (!json.isObject())
        return fail(QStringLiteral("print-test: --target is not a JSON object (%1)").arg(parseError.errorString()), 2);
    // The result holds either a usable target or the message saying why there is none.
    const auto target = PrinterTarget::decode(json.object());
    if (const auto *message = std::get_if<QString>(&target))
        return fail(*message, 2);
    // An empty job is passed on just to obtain the message for a missing printer. The result is
    // dereferenced unchecked, so printBlocking must keep returning an error for a target of kind
    // None.
    if (std::get<PrinterTarget>(target).kind == PrinterTarget::Kind::None)
        return fail(*printBlocking(PrinterTarget {}, {}));
    if (!canDraw())
        return fail(QString::fromLatin1(kNoGui));

    // Built from the options, not from the till's stored settings, so the command works without a
    // data directory.
    AppSettings settings;
    settings.paperWidth = options.values.value("--paper", "80").toInt();
    settings.lang = options.values.value("--lang", "kk");
    // A returned string is the error; no value means the job went through.
    if (const auto error = printBlocking(std::get<PrinterTarget>(target), testPrintBytes(settings, demoPublicBase())))
        return fail(*error);
    return 0;
}

int runReceiptCommand(const PrintSupportContext &context, const QStringList &args)
{
    const Options options
        = Options::parse(args, { "--data-dir", "--no", "--uuid", "--png", "--bytes" }, { "--demo", "--copy" });
    // Comparing the two tests with != is true only when exactly one option is present: both or
    // neither gives false and leads to the usage text. The output options follow the same rule.
    const bool oneKey = options.values.contains("--no") != options.values.contains("--uuid");
    const bool oneOutput = options.values.contains("--png") != options.values.contains("--bytes");
    if (!options.error.isEmpty() || !oneKey || !oneOutput)
        return fail(
            QStringLiteral("receipt: %1\nusage: receipt [--data-dir DIR] [--demo] (--no N | --uuid U) [--copy] "
                           "(--png FILE | --bytes FILE)")
                .arg(options.error.isEmpty() ? QStringLiteral("give one of --no/--uuid and one of --png/--bytes")
                                             : options.error),
            2);
    if (!canDraw())
        return fail(QString::fromLatin1(kNoGui));

    const QString dataDir = options.values.value("--data-dir", context.dataDir);
    const bool demo = options.flags.contains("--demo") || ModeFlag(context.modeFlagPath).isDemoMode();
    SystemClock clock;
    MemorySecretStore secrets; // receipts carry no secrets; the device token is never read here
    try {
        LocalStore store(dataDir, ModeFlag::databaseFor(demo), clock, secrets);
        QJsonObject receipt;
        // Searches the list in store order and stops at the first match, by exact uuid text or by
        // number.
        for (const QJsonObject &candidate : store.listReceipts()) {
            const bool match = options.values.contains("--uuid")
                ? candidate.value("uuid").toString() == options.values.value("--uuid")
                : candidate.value("receiptNo").toInteger() == options.values.value("--no").toLongLong();
            if (match) {
                receipt = candidate;
                break;
            }
        }
        if (receipt.isEmpty())
            return fail(QStringLiteral("receipt: no such receipt in %1").arg(store.path()));

        // A missing key turns into an empty JSON object here and below, so the decoders always get
        // an object.
        const Bootstrap boot = Bootstrap::fromJson(store.getKV("bootstrap").value_or(QJsonValue()).toObject());
        const QJsonObject device = store.getKV("device").value_or(QJsonValue()).toObject();
        const AppSettings settings = AppSettings::fromStored(store.getKV("settings").value_or(QJsonValue()).toObject());
        const QString base = publicBaseOf(device);
        // An empty link makes the layout leave the QR code out.
        const QString link = base.isEmpty() ? QString() : base + "/checkview/" + receipt.value("uuid").toString();
        const ReceiptCanvas canvas
            = layoutSaleReceipt(Receipt::fromJson(receipt), ReceiptShopInfo::from(boot, boot.pointOfSale), settings,
                settings.lang, link, options.flags.contains("--copy"));
        if (options.values.contains("--png")) {
            // The format is named explicitly, so the file's extension does not affect what is
            // written.
            if (!canvas.render().save(options.values.value("--png"), "PNG"))
                return fail(QStringLiteral("receipt: cannot write %1").arg(options.values.value("--png")));
            return 0;
        }
        QFile out(options.values.value("--bytes"));
        const QByteArray bytes = toPrinterBytes(canvas);
        // Comparing the written count with the full size also catches a partial write, and
        // Truncate keeps the tail of a longer old file from surviving.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            return fail(QStringLiteral("receipt: cannot write %1: %2").arg(out.fileName(), out.errorString()));
        return 0;
    } catch (const StoreError &error) {
        return fail(QStringLiteral("receipt: %1").arg(error.message));
    }
}

} // namespace kassa
