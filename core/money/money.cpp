/*
 * Rounds amounts and quantities and writes them as text. Rounding works on the binary product,
 * while formatDecimal works on the decimal digits, so the two can treat a tie differently.
 * formatAmount rounds first and formats the result, which is why 1.005 shows as 1, although its
 * digits alone would round to 1,01.
 */
#include "core/money/money.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kassa {

namespace {

// Takes the floor and adds one when the remainder is at least half, so negative ties move up too:
// -0.125 at scale 100 is -12.5, the floor is -13, the remainder 0.5, and the result -0.12.
double roundScaled(double value, double scale)
{
    const double product = value * scale;
    double whole = std::floor(product);
    if (product - whole >= 0.5)
        whole += 1.0;
    return whole / scale;
}

const QChar kNoBreakSpace(0x00A0);

// Formats the shortest decimal text of value with at most maxFraction digits, rounding half away from
// zero on the digits themselves (not on the binary value).
QString formatDecimal(double value, int maxFraction)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // In fixed notation the largest double has 309 digits before the point, so 400 characters hold
    // it.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    std::string text(buffer, result.ptr);

    std::string intPart = text;
    std::string fraction;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        intPart = text.substr(0, dot);
        fraction = text.substr(dot + 1);
    }
    if (static_cast<int>(fraction.size()) > maxFraction) {
        // The first dropped digit alone decides: 0.0005 at three places keeps "000", sees the 5
        // and becomes 0.001.
        const bool roundUp = fraction[maxFraction] >= '5';
        fraction.resize(maxFraction);
        if (roundUp) {
            // Carry through the kept fraction digits and into the integer part.
            std::string digits = intPart + fraction;
            // Trailing nines turn to zero until a digit can take the carry. For 9.996 at two
            // places, "999" becomes "000" and gets a leading 1, giving "1000".
            int i = static_cast<int>(digits.size()) - 1;
            while (i >= 0 && digits[i] == '9') {
                digits[i] = '0';
                --i;
            }
            if (i >= 0)
                ++digits[i];
            else
                digits.insert(digits.begin(), '1');
            // Split from the end, since the integer part may have grown by a digit: "1000" with
            // two fraction digits gives "10" and "00".
            intPart = digits.substr(0, digits.size() - fraction.size());
            fraction = digits.substr(digits.size() - fraction.size());
        }
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    // Tested after rounding, so that -0.0004 at three places shows "0" and not "-0".
    const bool isZero = intPart.find_first_not_of('0') == std::string::npos && fraction.empty();
    QString out;
    if (value < 0 && !isZero)
        out += QLatin1Char('-');
    const int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
        // Counts the digits still to come: 1234567 gets its spaces before the 2 and the 5.
        if (i > 0 && (n - i) % 3 == 0)
            out += kNoBreakSpace;
        out += QLatin1Char(intPart[i]);
    }
    if (!fraction.empty()) {
        out += QLatin1Char(',');
        out += QString::fromLatin1(fraction.data(), static_cast<qsizetype>(fraction.size()));
    }
    return out;
}

} // namespace

double roundMoney(double value)
{
    return roundScaled(value, 100.0);
}

double roundQty(double value)
{
    return roundScaled(value, 1000.0);
}

double lineSum(double price, double qty)
{
    return roundMoney(price * qty);
}

QString formatAmount(double amount)
{
    return formatDecimal(roundMoney(amount), 2);
}

QString formatMoney(double amount)
{
    return formatAmount(amount) + QStringLiteral(" ₸");
}

QString formatQty(double qty)
{
    return formatDecimal(qty, 3);
}

QString formatCount(qint64 count)
{
    // The conversion to double is exact for counts up to 2^53.
    return formatDecimal(static_cast<double>(count), 0);
}

} // namespace kassa
