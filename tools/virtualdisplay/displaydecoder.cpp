/*
 * Turns a till's byte stream into the text or amount a customer display would show. feed() queues
 * the bytes and lets step() take one command or character at a time; printable ones go through
 * put(), which writes at the cursor or collects an amount. The capture state says whether text is
 * free, belongs to one line command or is an LED amount, and a carriage return ends it. render()
 * draws the result according to the last protocol recognised.
 */
#include "tools/virtualdisplay/displaydecoder.h"

#include <algorithm>

namespace kassa {

// A width of zero or less becomes 20, because step() divides by it. It must be set before clear(),
// which sizes the lines.
DisplayDecoder::DisplayDecoder(int width, QString charset)
    : m_width(width > 0 ? width : 20)
    , m_charset(std::move(charset))
{
    clear();
}

// Resets text, cursor and capture; the character set, protocol, lamp and LED amount survive.
void DisplayDecoder::clear()
{
    m_lines[0] = m_lines[1] = QString(m_width, QLatin1Char(' '));
    m_row = m_col = 0;
    m_capture = Capture::None;
}

// Cyrillic is contiguous in cp1251 but split in two runs in cp866. Small "а" is 0xA0 in cp866 and
// 0xE0 in cp1251, both 0x410 + 0x20 = U+0430. Unmapped bytes become U+FFFD.
QChar DisplayDecoder::decode(unsigned char b) const
{
    if (b < 0x80)
        return QChar(b);
    if (m_charset == QLatin1String("cp866")) {
        if (b <= 0xAF)
            return QChar(0x410 + (b - 0x80));
        if (b >= 0xE0 && b <= 0xEF)
            return QChar(0x440 + (b - 0xE0));
        if (b == 0xF0)
            return QChar(0x401);
        if (b == 0xF1)
            return QChar(0x451);
    } else if (m_charset == QLatin1String("cp1251")) {
        if (b >= 0xC0)
            return QChar(0x410 + (b - 0xC0));
        if (b == 0xA8)
            return QChar(0x401);
        if (b == 0xB8)
            return QChar(0x451);
    }
    return QChar(0xFFFD);
}

void DisplayDecoder::put(QChar c)
{
    if (m_capture == Capture::Amount) {
        m_amountText += c;
        return;
    }
    // The wrap waits for the next character: at width 20 the cursor may rest at column 20, and the
    // 21st character opens the second row.
    if (m_col >= m_width) {
        if (m_capture == Capture::Line || m_row == 1)
            return; // a line command, or the end of the display: the rest falls off
        m_row = 1;
        m_col = 0;
    }
    m_lines[m_row][m_col++] = c;
}

void DisplayDecoder::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    qsizetype pos = 0;
    while (pos < m_pending.size()) {
        const qsizetype taken = step(m_pending, pos);
        if (taken == 0)
            break;
        pos += taken;
    }
    // Keeps an incomplete command for the next read.
    m_pending.remove(0, pos);
}

// A path that returns 0 must not have changed anything, because the same bytes come back with more
// behind them. Other results must be positive, or feed() would stall.
qsizetype DisplayDecoder::step(const QByteArray &buf, qsizetype pos)
{
    const qsizetype left = buf.size() - pos;
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(buf.at(pos + i)); };
    const auto textMode = [this](const char *protocol) {
        // ESC Q A is shared by two command sets, so a text command has to end LED mode for it to
        // mean the upper line again.
        m_ledMode = false;
        m_protocol = QString::fromLatin1(protocol);
    };
    const unsigned char b = at(0);
    switch (b) {
    case 0x1B: {
        if (left < 2)
            return 0;
        const unsigned char c = at(1);
        if (c == 0x40) {
            ++m_inits;
            clear();
            return 2;
        }
        // Other ESC pairs are skipped as two bytes.
        if (c != 0x74 && c != 0x51 && c != 0x73)
            return 2;
        if (left < 3)
            return 0;
        if (c == 0x74) {
            textMode("epson");
            m_charset = at(2) == 0x11 ? QStringLiteral("cp866") : at(2) == 0x2E ? QStringLiteral("cp1251") : m_charset;
        } else if (c == 0x73) {
            static const char *lamps[] = { "off", "price", "total", "collect", "change" };
            const int lamp = at(2) - '0';
            m_lamp = QString::fromLatin1(lamp >= 0 && lamp <= 4 ? lamps[lamp] : "off");
            m_ledMode = true;
            m_protocol = QStringLiteral("led");
        } else if (m_ledMode && at(2) == 'A') {
            // The old amount stays on show until the carriage return commits the new one.
            m_capture = Capture::Amount;
            m_amountText.clear();
        } else {
            textMode("cd5220");
            m_row = at(2) == 'B' ? 1 : 0;
            // Blanked first, so a shorter text leaves no remains of the old one.
            m_lines[m_row] = QString(m_width, QLatin1Char(' '));
            m_col = 0;
            m_capture = Capture::Line;
        }
        return 3;
    }
    case 0x1F:
        if (left < 2)
            return 0;
        if (at(1) != 0x24)
            return 2;
        if (left < 4)
            return 0;
        textMode("epson");
        m_capture = Capture::None;
        // Column and row count from 1: the bytes 05 02 put the cursor at column 4 of the second
        // row.
        m_col = std::clamp(at(2) - 1, 0, m_width);
        m_row = std::clamp(at(3) - 1, 0, 1);
        return 4;
    case 0x0C:
        // Plain text unless the command that follows says otherwise.
        textMode("plain");
        clear();
        return 1;
    case 0x04:
        if (left < 3)
            return 0;
        if (at(1) != 0x01)
            return 1;
        if (at(2) == 'C') {
            if (left < 6)
                return 0;
            textMode("dsp800");
            clear();
            return 6;
        }
        if (at(2) == 'P') {
            if (left < 5)
                return 0;
            textMode("dsp800");
            // Positions run on across both rows from 0x31. At width 20, 0x45 gives 20, the start
            // of the second row; past the end, put() drops the text.
            const int position = std::max(at(3) - 0x31, 0);
            m_capture = Capture::None;
            m_row = std::min(position / m_width, 1);
            m_col = position - m_row * m_width;
            return 5;
        }
        return 3;
    case 0x21:
        if (left < 2 || (left < 3 && at(1) == 0x23))
            return 0; // perhaps the start of an AEDEX line command
        if (left >= 3 && at(1) == 0x23 && (at(2) == '1' || at(2) == '2')) {
            textMode("aedex");
            m_row = at(2) == '2' ? 1 : 0;
            m_lines[m_row] = QString(m_width, QLatin1Char(' '));
            m_col = 0;
            m_capture = Capture::Line;
            return 3;
        }
        put(QChar('!'));
        return 1;
    // Returns the cursor to column 0 in free text; after a line command it just ends the capture.
    case 0x0D:
        if (m_capture == Capture::Amount)
            m_ledAmount = m_amountText;
        else if (m_capture == Capture::None)
            m_col = 0;
        m_capture = Capture::None;
        return 1;
    case 0x0A:
        // Keeps the column, and stays on the second row without scrolling.
        m_row = 1;
        return 1;
    default:
        if (b >= 0x20)
            put(decode(b));
        return 1;
    }
}

QString DisplayDecoder::render() const
{
    if (m_protocol == QLatin1String("led"))
        return QStringLiteral("[led] %1 (%2)\n").arg(m_ledAmount, m_lamp);
    const QString rule = QString(m_width, QChar(0x2500));
    // One arg() call fills all places in a single pass, so a "%3" within the displayed text is
    // left as it is.
    return QStringLiteral("[%1]\n┌%2┐\n│%3│\n│%4│\n└%2┘\n").arg(m_protocol, rule, m_lines[0], m_lines[1]);
}

} // namespace kassa
