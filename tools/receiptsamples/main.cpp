// kassa-receipt-samples --target '<printer target JSON>'
// Prints every document (sale receipt and its copy, refund receipt, shift report, test page) on
// both paper widths in both languages, for looking at layouts through the virtual printer.
#include "printing/printertarget.h"
#include "printing/printservice.h"
#include "printing/receiptlayouts.h"
#include "printing/tests/samplerecords.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QJsonDocument>
#include <cstdio>

using namespace kassa;

// Exits with 2 when the target cannot be decoded and 1 when at least one document failed to print.
int main(int argc, char *argv[])
{
    // Drawing needs no screen: run on any machine, with or without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the variable has to be set before it.
    // A value already in the environment is kept.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption targetOption(
        "target", "Printer target JSON.", "json", R"({"kind":"network","host":"127.0.0.1","port":9100})");
    parser.addOption(targetOption);
    parser.process(app);

    // Text that is not a JSON object arrives here as an empty object, so decode is what judges it.
    // The result holds either the target or an error text.
    const auto decoded = PrinterTarget::decode(QJsonDocument::fromJson(parser.value(targetOption).toUtf8()).object());
    if (const auto *error = std::get_if<QString>(&decoded)) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 2;
    }
    const PrinterTarget target = std::get<PrinterTarget>(decoded);
    int failures = 0;
    // Prints one document and waits for the outcome. A failure is counted and shown beside the
    // document's name, and the run goes on to the next.
    const auto send = [&](const QString &what, const QByteArray &bytes) {
        const auto error = printBlocking(target, bytes);
        std::printf("%-28s %s\n", qPrintable(what), error ? qPrintable(*error) : "sent");
        failures += error ? 1 : 0;
    };
    // Two widths, two languages and five documents make 20 prints, each labelled like "sale 58 mm
    // kk".
    for (const int paper : { 58, 80 }) {
        for (const QString lang : { "kk", "ru" }) {
            // Fresh for each combination, so only the width and language differ from the defaults.
            AppSettings settings;
            settings.paperWidth = paper;
            settings.lang = lang;
            const QString tag = QStringLiteral("%1 mm %2").arg(paper).arg(lang);
            const QString link = "https://kassa.kelbora.example/checkview/" + samples::saleReceipt()["uuid"].toString();
            send("sale " + tag,
                saleReceiptBytes(
                    Receipt::fromJson(samples::saleReceipt()), samples::shop(), settings, lang, link, false));
            // Same data as the sale above; only the last argument changes, which marks the copy.
            send("sale copy " + tag,
                saleReceiptBytes(
                    Receipt::fromJson(samples::saleReceipt()), samples::shop(), settings, lang, link, true));
            send("refund " + tag,
                refundReceiptBytes(Refund::fromJson(samples::refund()), samples::shop(), settings, lang));
            send("shift report " + tag, sessionReportBytes(samples::shiftReport(), samples::shop(), settings, lang));
            send("test page " + tag, testPrintBytes(settings, "https://kassa.kelbora.example"));
        }
    }
    return failures == 0 ? 0 : 1;
}
