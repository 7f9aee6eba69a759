/*
 * Turns frame text and amounts into the bytes a customer display takes. A text line passes through
 * normaliseDisplayText, fitDisplayText and encodeDisplayText in that order, and
 * displayUpdateSequence wraps the results in the commands of the chosen protocol. A numeric
 * display gets the amount and lamp instead. No port is touched here; the only lasting state is a
 * lookup table and a pattern, both built on first use.
 */
#include "display/displayprotocol.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace kassa {

namespace {

bool isLatin(const QString &charset)
{
    return charset == QLatin1String("latin");
}

// Used for every character set, so for latin the result may still be Cyrillic and transliterated()
// finishes the job: қ becomes к, then k.
const QHash<char32_t, QString> &typography()
{
    static const QHash<char32_t, QString> map {
        { U'«', QStringLiteral("\"") },
        { U'»', QStringLiteral("\"") },
        { U'„', QStringLiteral("\"") },
        { U'“', QStringLiteral("\"") },
        { U'”', QStringLiteral("\"") },
        { U'–', QStringLiteral("-") },
        { U'—', QStringLiteral("-") },
        { U'×', QStringLiteral("x") },
        { U'\u00A0', QStringLiteral(" ") },
        { U'\u202F', QStringLiteral(" ") },
        { U'\u2009', QStringLiteral(" ") },
        // Kazakh letters to their nearest Russian ones; і to the Latin i.
        { U'ә', QStringLiteral("а") },
        { U'ғ', QStringLiteral("г") },
        { U'қ', QStringLiteral("к") },
        { U'ң', QStringLiteral("н") },
        { U'ө', QStringLiteral("о") },
        { U'ұ', QStringLiteral("у") },
        { U'ү', QStringLiteral("у") },
        { U'һ', QStringLiteral("х") },
        { U'і', QStringLiteral("i") },
        { U'Ә', QStringLiteral("А") },
        { U'Ғ', QStringLiteral("Г") },
        { U'Қ', QStringLiteral("К") },
        { U'Ң', QStringLiteral("Н") },
        { U'Ө', QStringLiteral("О") },
        { U'Ұ', QStringLiteral("У") },
        { U'Ү', QStringLiteral("У") },
        { U'Һ', QStringLiteral("Х") },
        { U'І', QStringLiteral("I") },
    };
    return map;
}

// Index by the letter's offset from а; ё separately.
constexpr const char *kTranslit[32] = { "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "h", "ts", "ch", "sh", "sch", "", "y", "", "e", "yu", "ya" };

QString transliterated(char32_t c)
{
    if (c == U'ё')
        return QStringLiteral("e");
    if (c == U'Ё')
        return QStringLiteral("E");
    // ё and Ё lie outside the contiguous а–я and А–Я blocks, so they are handled above. The offset
    // indexes kTranslit: ж is 6 letters after а and gives "zh".
    if (c >= U'а' && c <= U'я')
        return QString::fromLatin1(kTranslit[c - U'а']);
    if (c >= U'А' && c <= U'Я') {
        QString lower = QString::fromLatin1(kTranslit[c - U'А']);
        // The hard and soft signs map to an empty string, which has no first character to
        // capitalise. Only the first letter is raised, so Щ gives "Sch".
        if (!lower.isEmpty())
            lower[0] = lower[0].toUpper();
        return lower;
    }
    return QString::fromUcs4(&c, 1);
}

qsizetype digitCount(const QString &text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        n += c.isDigit() ? 1 : 0;
    return n;
}

} // namespace

QString normaliseDisplayText(const QString &text, const QString &charset, bool upper)
{
    const bool latin = isLatin(charset);
    QString out;
    out.reserve(text.size() + 4);
    for (const char32_t c : text.toUcs4()) {
        if (c == U'₸') {
            out += latin ? QStringLiteral("T") : QStringLiteral("тг");
            continue;
        }
        const auto mapped = typography().constFind(c);
        const QString step = mapped != typography().constEnd() ? *mapped : QString::fromUcs4(&c, 1);
        if (!latin) {
            out += step;
            continue;
        }
        for (const char32_t d : step.toUcs4())
            out += transliterated(d);
    }
    // Capitals come last so that the replacement letters are raised too: тг becomes ТГ.
    return upper ? out.toUpper() : out;
}

QString fitDisplayText(const QString &text, int width)
{
    // A negative width counts as 0, which keeps the padding length w - n from going below zero.
    const qsizetype w = std::max(width, 0);
    QString out;
    qsizetype n = 0;
    // One code point at a time: QString::fromUcs4 would drop a leading U+FEFF as a byte-order mark.
    for (const char32_t c : text.toUcs4()) {
        if (n == w)
            break;
        out += QChar::fromUcs4(c);
        ++n;
    }
    return out + QString(w - n, QLatin1Char(' '));
}

QByteArray encodeDisplayText(const QString &text, const QString &charset)
{
    const bool cp866 = charset == QLatin1String("cp866");
    const bool cp1251 = charset == QLatin1String("cp1251");
    QByteArray bytes;
    const QList<uint> ucs4 = text.toUcs4();
    bytes.reserve(ucs4.size());
    for (const uint c : ucs4) {
        // Stays "?" unless a branch below matches. With latin or an unknown charset only ASCII
        // passes.
        int b = '?';
        // The small letters are split in cp866: а–п start at 0xA0 but р–я at 0xE0, so р (0x440)
        // becomes 0xE0. cp1251 keeps all 64 letters in one run, so я (0x44F) becomes 0xFF.
        if (c < 128)
            b = static_cast<int>(c);
        else if (cp866 && c >= 0x410 && c <= 0x42F)
            b = 0x80 + static_cast<int>(c - 0x410);
        else if (cp866 && c >= 0x430 && c <= 0x43F)
            b = 0xA0 + static_cast<int>(c - 0x430);
        else if (cp866 && c >= 0x440 && c <= 0x44F)
            b = 0xE0 + static_cast<int>(c - 0x440);
        else if (cp866 && c == 0x401)
            b = 0xF0;
        else if (cp866 && c == 0x451)
            b = 0xF1;
        else if (cp1251 && c >= 0x410 && c <= 0x44F)
            b = 0xC0 + static_cast<int>(c - 0x410);
        else if (cp1251 && c == 0x401)
            b = 0xA8;
        else if (cp1251 && c == 0x451)
            b = 0xB8;
        bytes.append(static_cast<char>(b));
    }
    return bytes;
}

QByteArray displayLineBytes(const QString &text, const DisplaySettings &settings)
{
    // Fitting must follow normalising, which can lengthen the text (щ becomes "sch" in latin).
    // Encoding keeps one byte per code point, so the byte count equals lineWidth().
    return encodeDisplayText(
        fitDisplayText(normaliseDisplayText(text, settings.charset, settings.upper), settings.lineWidth()),
        settings.charset);
}

QString ledAmountText(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("0");
    const double v = std::fabs(amount);
    const QString text = v == std::floor(v) ? QString::number(v, 'f', 0) : QString::number(v, 'f', 2);
    // The decimal point takes no place in the count, so 123456.78 still fits. 1234567.89 has nine
    // digits and is rounded to 1234568 below.
    if (digitCount(text) <= 8)
        return text;
    const QString rounded = QString::number(std::floor(v + 0.5), 'f', 0);
    return digitCount(rounded) <= 8 ? rounded : QStringLiteral("99999999");
}

char ledLampCode(const QString &lamp)
{
    if (lamp == QLatin1String("price"))
        return '1';
    if (lamp == QLatin1String("total"))
        return '2';
    if (lamp == QLatin1String("collect"))
        return '3';
    if (lamp == QLatin1String("change"))
        return '4';
    return '0';
}

QByteArray displayInitSequence(const QString &protocol)
{
    // Callers treat an empty result as no init step and skip both the write and the pause after
    // it.
    if (protocol == QLatin1String("epson") || protocol == QLatin1String("cd5220") || protocol == QLatin1String("led"))
        return QByteArrayLiteral("\x1B\x40");
    return {};
}

QByteArray displayUpdateSequence(const DisplaySettings &settings, const DisplayFrame &frame)
{
    const QString &protocol = settings.protocol;
    // A numeric display ignores l1 and l2, and the text protocols below ignore amount and lamp.
    if (protocol == QLatin1String("led")) {
        QByteArray bytes("\x1B\x73");
        bytes.append(ledLampCode(frame.lamp));
        bytes.append("\x1B\x51\x41");
        bytes.append(ledAmountText(frame.amount).toLatin1());
        bytes.append('\x0D');
        return bytes;
    }
    const QByteArray l1 = displayLineBytes(frame.l1, settings);
    const QByteArray l2 = displayLineBytes(frame.l2, settings);
    QByteArray bytes;
    if (protocol == QLatin1String("epson")) {
        // ESC t selects the character table, which must match the bytes encodeDisplayText
        // produced. For latin nothing is sent, as its bytes are ASCII.
        if (settings.charset == QLatin1String("cp866"))
            bytes.append("\x1B\x74\x11");
        else if (settings.charset == QLatin1String("cp1251"))
            bytes.append("\x1B\x74\x2E");
        bytes.append('\x0C');
        bytes.append("\x1F\x24\x01\x01", 4).append(l1);
        bytes.append("\x1F\x24\x01\x02", 4).append(l2);
    } else if (protocol == QLatin1String("cd5220")) {
        bytes.append('\x0C');
        bytes.append("\x1B\x51\x41").append(l1).append('\x0D');
        bytes.append("\x1B\x51\x42").append(l2).append('\x0D');
    } else if (protocol == QLatin1String("aedex")) {
        bytes.append("\x21\x23\x31").append(l1).append('\x0D');
        bytes.append("\x21\x23\x32").append(l2).append('\x0D');
    } else if (protocol == QLatin1String("dsp800")) {
        bytes.append("\x04\x01\x43\x31\x58\x17", 6);
        bytes.append("\x04\x01\x50\x31\x17", 5).append(l1);
        // Positions are counted from 0x31 across both lines, so the second line starts one line
        // width further on: at width 20 that is 0x31 + 20 = 0x45.
        bytes.append("\x04\x01\x50", 3).append(static_cast<char>(0x31 + settings.lineWidth())).append('\x17');
        bytes.append(l2);
    } else {
        // Serves "plain" and unknown protocols alike. No cursor command separates the lines; l2
        // lands on the second row because l1 is padded to the full width.
        bytes.append('\x0C').append(l1).append(l2);
    }
    return bytes;
}

QString normaliseDisplayPort(const QString &port)
{
    // Latin and Cyrillic spellings are listed separately because some of the letters only look
    // alike. The digits may be absent: "com" becomes "COM". A name such as /dev/ttyUSB0 does not
    // match and is only trimmed.
    static const QRegularExpression com(QStringLiteral("^(?:com|сом|ком|kom)\\s*(\\d*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = port.trimmed();
    const QRegularExpressionMatch match = com.match(trimmed);
    return match.hasMatch() ? QStringLiteral("COM") + match.captured(1) : trimmed;
}

} // namespace kassa
