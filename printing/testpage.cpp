/*
 * Builds a page for checking a printer: text in several sizes, separators, a label and value pair
 * and a QR code. The language and the paper width come from the settings, and testPrintBytes turns
 * the canvas into printer bytes.
 */
#include "core/i18n/translator.h"
#include "printing/escpos.h"
#include "printing/layoutcommon.h"

namespace kassa {

// Sizes here do not follow the paper width: the page shows how the same text fits either paper.
ReceiptCanvas layoutTestPrint(const AppSettings &settings, const QString &vendorAddress)
{
    const QString &lang = settings.lang;
    const int dots = paperDots(settings.paperWidth);
    ReceiptCanvas canvas(dots);
    canvas.text(QStringLiteral("Kelbora Касса"), { 36, true, Align::Center });
    canvas.text(Translator::t(lang, QStringLiteral("testPrint")), { 26, false, Align::Center });
    canvas.sep();
    // Kazakh letters missing from the Russian alphabet come first, then the Russian one in both
    // cases, so a font without some glyph shows on paper.
    canvas.text(QStringLiteral("Әә Іі Ңң Ғғ Үү Ұұ Ққ Өө Һһ"), { 28, true });
    canvas.text(QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"), { 22 });
    canvas.text(QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя"), { 22 });
    canvas.text(QStringLiteral("№ 1234567890 ₸"), { 26 });
    canvas.sep();
    canvas.pair(Translator::t(lang, QStringLiteral("tape")),
        QStringLiteral("%1 mm / %2 px").arg(settings.paperWidth).arg(dots), { 22 });
    canvas.gap(8).qr(vendorAddress, 200);
    return canvas;
}

QByteArray testPrintBytes(const AppSettings &settings, const QString &vendorAddress)
{
    return toPrinterBytes(layoutTestPrint(settings, vendorAddress));
}

} // namespace kassa
