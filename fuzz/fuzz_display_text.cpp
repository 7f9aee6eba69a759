// The customer display's bytes: frames of any text and amount through every command set and character
// set (and unknown ones), at any width. A text line is exactly the display's width in bytes, and a
// numeric display never gets more than eight digits.

#include "display/displayprotocol.h"
#include "fuzz/fuzzsupport.h"

#include <QRegularExpression>

using namespace kassa;

namespace {

QString text(FuzzedDataProvider &in)
{
    // One way gives up to 80 bytes read as UTF-8, the other up to 40 UTF-16 units, where lone
    // surrogates can occur.
    if (in.ConsumeBool())
        return QString::fromStdString(in.ConsumeRandomLengthString(80));
    std::u16string units;
    for (int n = in.ConsumeIntegralInRange(0, 40); n > 0; --n)
        units.push_back(in.ConsumeIntegral<char16_t>());
    return QString::fromStdU16String(units);
}

// One time in eight the value is any text, which reaches the handling of unknown names. The list
// must not be empty, or the range below would end at -1.
QString oneOf(FuzzedDataProvider &in, const QList<DisplayChoice> &choices)
{
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        return text(in);
    return choices.at(in.ConsumeIntegralInRange<qsizetype>(0, choices.size() - 1)).value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    DisplaySettings settings;
    settings.protocol = oneOf(in, displayProtocols());
    settings.charset = oneOf(in, displayCharsets());
    // Includes zero, negative and very large widths; the checks below therefore compare with
    // lineWidth() and not with this value.
    settings.width = in.ConsumeIntegralInRange(-4, 80);
    settings.upper = in.ConsumeBool();

    static const char *const kLamps[] = { "off", "price", "total", "collect", "change", "" };
    DisplayFrame frame;
    frame.lamp = QLatin1String(in.PickValueInArray(kLamps));
    frame.amount = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : in.ConsumeFloatingPointInRange(-1e9, 1e9);
    frame.l1 = text(in);
    frame.l2 = text(in);

    (void)displayInitSequence(settings.protocol);
    (void)displayUpdateSequence(settings, frame);
    if (displayLineBytes(frame.l1, settings).size() != settings.lineWidth())
        fuzz::fail("a display line is not the display's width");
    // Counted in code points, since an emoji takes two UTF-16 units but one place. The check above
    // counts encoded bytes instead.
    if (fitDisplayText(frame.l2, settings.lineWidth()).toUcs4().size() != settings.lineWidth())
        fuzz::fail("a fitted text is not the display's width");
    (void)encodeDisplayText(normaliseDisplayText(frame.l2, settings.charset, settings.upper), settings.charset);
    const QString led = ledAmountText(frame.amount);
    // Nine characters leave room for eight digits and one other sign, such as a decimal point.
    if (led.count(QRegularExpression(QStringLiteral("[0-9]"))) > 8 || led.size() > 9)
        fuzz::fail("a numeric display got more than eight digits");
    (void)ledLampCode(frame.lamp);
    (void)normaliseDisplayPort(frame.l1);
    return 0;
}
