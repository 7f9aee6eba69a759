// The printed documents with hostile text: a sale receipt, a refund receipt, a shift report or the
// test page is built from the input (names, lines, amounts, shop header and footer, QR text, paper,
// language), laid out and encoded to ESC/POS. Every job must start by initialising the printer and end
// with the cut.

#include "fuzz/fuzzsupport.h"
#include "printing/escpos.h"
#include "printing/receiptlayouts.h"

#include <QGuiApplication>
#include <QJsonArray>

using namespace kassa;

namespace {

// Text as a cashier, a shop owner or a server might send it: any bytes read as UTF-8, or one of the
// kinds of text that are hard to lay out.
QString hostile(FuzzedDataProvider &in)
{
    // Values 3 to 5 fall to the default, so half of the picks read free text. Once the input has
    // run out the provider returns the lowest value, which picks case 0 with length 0: an empty
    // string.
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        return QString(in.ConsumeIntegralInRange(0, 400), QChar(u'Ш')); // one word wider than the paper
    case 1:
        // Holds a right-to-left override, stacked combining accents, an emoji outside the 16-bit
        // range, a tab, a line break, a zero-width space and a soft hyphen. The number after them
        // varies the text and may be negative.
        return QStringLiteral("\u202eҚазақ\u0301\u0301\u0301 😀\t\r\n\u200b\u00ad")
            + QString::number(in.ConsumeIntegral<int>());
    case 2: {
        const std::u16string units = [&in] {
            std::u16string s;
            for (int n = in.ConsumeIntegralInRange(0, 40); n > 0; --n)
                s.push_back(in.ConsumeIntegral<char16_t>()); // lone surrogates included
            return s;
        }();
        return QString::fromStdU16String(units);
    }
    default:
        // The limit of 120 counts bytes before decoding. Bytes that are not valid UTF-8 become
        // replacement characters.
        return QString::fromStdString(in.ConsumeRandomLengthString(120));
    }
}

// Draws a number for any money, quantity or percent field. The fields are drawn independently, so
// a total need not match its lines or payments.
double amount(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        // Spans the whole finite range of double but gives no NaN or infinity. With the input used
        // up this is the lowest double, about -1.8e308.
        return in.ConsumeFloatingPoint<double>();
    case 1:
        return in.ConsumeFloatingPointInRange(-1e6, 1e9);
    default:
        // Picks 2 and 3 give ordinary amounts with two decimals, from 0 to 10000: 12345 becomes
        // 123.45.
        return double(in.ConsumeIntegralInRange(0, 1'000'000)) / 100.0;
    }
}

// Builds zero to eight lines, so a document with no lines is covered too. Sales and refunds share
// it.
QJsonArray lines(FuzzedDataProvider &in)
{
    QJsonArray list;
    for (int n = in.ConsumeIntegralInRange(0, 8); n > 0; --n) {
        list.append(QJsonObject { { QStringLiteral("name"), hostile(in) }, { QStringLiteral("qty"), amount(in) },
            { QStringLiteral("price"), amount(in) },
            { QStringLiteral("unit"), in.ConsumeBool() ? QStringLiteral("кг") : hostile(in) } });
    }
    return list;
}

QJsonObject terminal(FuzzedDataProvider &in)
{
    return { { QStringLiteral("terminalName"), hostile(in) }, { QStringLiteral("cardMask"), hostile(in) },
        { QStringLiteral("txId"), hostile(in) }, { QStringLiteral("method"), in.ConsumeBool() ? "qr" : "card" },
        { QStringLiteral("manual"), in.ConsumeBool() }, { QStringLiteral("approvedByName"), hostile(in) } };
}

// Builds the receipt as JSON, not as a Receipt, so that Receipt::fromJson also meets these values
// before the layout does.
QJsonObject saleReceipt(FuzzedDataProvider &in)
{
    static const char *const kMethods[] = { "cash", "card", "debt", "bonus", "other" };
    QJsonArray payments;
    for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
        QJsonObject payment { { QStringLiteral("method"), QLatin1String(in.PickValueInArray(kMethods)) },
            { QStringLiteral("amount"), amount(in) } };
        // Drawn apart from the method, so a card payment may carry a tendered sum and a cash
        // payment a terminal.
        if (in.ConsumeBool())
            payment.insert(QStringLiteral("tendered"), amount(in));
        if (in.ConsumeBool())
            payment.insert(QStringLiteral("terminal"), terminal(in));
        payments.append(payment);
    }
    QJsonObject receipt { { QStringLiteral("receiptNo"), in.ConsumeIntegral<qint64>() },
        { QStringLiteral("createdAt"),
            in.ConsumeBool() ? QStringLiteral("2026-12-16T10:00:00.000+05:00") : hostile(in) },
        { QStringLiteral("cashierName"), hostile(in) }, { QStringLiteral("lines"), lines(in) },
        { QStringLiteral("payments"), payments }, { QStringLiteral("total"), amount(in) },
        { QStringLiteral("change"), amount(in) } };
    if (in.ConsumeBool())
        receipt.insert(QStringLiteral("customer"), QJsonObject { { QStringLiteral("name"), hostile(in) } });
    if (in.ConsumeBool())
        receipt.insert(QStringLiteral("seller"), QJsonObject { { QStringLiteral("name"), hostile(in) } });
    // Card, discount and accrued bonus come together or not at all; a receipt without a card has
    // neither of the other two keys.
    if (in.ConsumeBool()) {
        receipt.insert(QStringLiteral("card"),
            QJsonObject { { QStringLiteral("percent"), amount(in) }, { QStringLiteral("code"), hostile(in) } });
        receipt.insert(QStringLiteral("discount"), amount(in));
        receipt.insert(QStringLiteral("bonusAccrued"), amount(in));
    }
    return receipt;
}

// Like saleReceipt, returns JSON for the record's own reader. The terminal block does not depend
// on the method, so a cash refund may have one.
QJsonObject refund(FuzzedDataProvider &in)
{
    QJsonObject refund { { QStringLiteral("refundNo"), in.ConsumeIntegral<int>() },
        { QStringLiteral("receiptNo"), in.ConsumeIntegral<int>() },
        { QStringLiteral("createdAt"), in.ConsumeBool() ? QStringLiteral("2026-12-16T10:00:00") : hostile(in) },
        { QStringLiteral("cashierName"), hostile(in) }, { QStringLiteral("approvedByName"), hostile(in) },
        { QStringLiteral("lines"), lines(in) }, { QStringLiteral("method"), in.ConsumeBool() ? "cash" : "card" },
        { QStringLiteral("total"), amount(in) } };
    if (in.ConsumeBool())
        refund.insert(QStringLiteral("terminal"), terminal(in));
    return refund;
}

ShiftReport shiftReport(FuzzedDataProvider &in)
{
    // Braced initialisation runs left to right: the input is read in field order.
    ShiftReport report { hostile(in), hostile(in), hostile(in), in.ConsumeIntegral<int>(), amount(in), amount(in),
        amount(in), amount(in), in.ConsumeIntegral<int>(), amount(in), std::nullopt };
    // Without this the drawer stays nullopt, and the report is laid out with no drawer figures.
    if (in.ConsumeBool())
        report.drawer = DrawerFigures { hostile(in), amount(in), amount(in), amount(in), amount(in), amount(in), amount(in) };
    return report;
}

// The literal is two bytes, ESC and @, since @ is not a hex digit and so ends the escape. A job
// under four bytes fails as well.
void wholeJob(const QByteArray &job)
{
    if (!job.startsWith("\x1b@") || job.size() < 4)
        fuzz::fail("a print job does not start by initialising the printer");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Must be set before the application object exists, because Qt picks its platform plugin in
    // that constructor. Offscreen lets the run work on a machine with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(fuzz::quietMessages);
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static and not locals of this function.
    static int argc = 1;
    static char name[] = "kassa-fuzz";
    static char *argv[] = { name, nullptr };
    // Never destroyed: at exit Qt's own statics may already be gone.
    new QGuiApplication(argc, argv);
    return 0;
}

// Draws settings, language and shop first, then one document kind and its content. Changing the
// order or number of draws gives saved inputs a different meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    AppSettings settings;
    settings.paperWidth = in.ConsumeBool() ? 58 : 80;
    settings.lang = in.ConsumeBool() ? QStringLiteral("kk") : QStringLiteral("ru");
    // Half of the time the document language is arbitrary text that may differ from settings.lang,
    // so the layouts must cope with an unknown language.
    const QString lang = in.ConsumeBool() ? settings.lang : hostile(in);
    ReceiptShopInfo shop { hostile(in), hostile(in), hostile(in), hostile(in), hostile(in) };

    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {
        // The receipt and the QR text are drawn in statements of their own, since C++ does not fix
        // the order in which function arguments are evaluated. Only one argument of the call below
        // still reads the input, so equal inputs build equal jobs.
        const QJsonObject receipt = saleReceipt(in);
        const QString qr = in.ConsumeBool() ? QString() : QString::fromStdString(in.ConsumeRandomLengthString(3000));
        wholeJob(saleReceiptBytes(Receipt::fromJson(receipt), shop, settings, lang, qr, in.ConsumeBool()));
        break;
    }
    case 1:
        wholeJob(refundReceiptBytes(Refund::fromJson(refund(in)), shop, settings, lang));
        break;
    case 2:
        wholeJob(sessionReportBytes(shiftReport(in), shop, settings, lang));
        break;
    default:
        wholeJob(testPrintBytes(settings, hostile(in)));
        break;
    }
    return 0;
}
