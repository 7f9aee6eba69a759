#include "printing/receiptcanvas.h"

#include "printing/qrcode.h"
#include "printing/receiptfont.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <optional>

namespace kassa {

namespace {

constexpr double kPairGap = 12;
constexpr int kDash = 8;
constexpr int kDashSpace = 6;
constexpr int kRuleWidth = 2;

// The distance from the top of the em box to the baseline: the font's ascent scaled so that ascent
// and descent together make one em.
double emAscent(const QFont &font, const QFontMetricsF &metrics)
{
    const double both = metrics.ascent() + metrics.descent();
    return both > 0 ? font.pixelSize() * metrics.ascent() / both : font.pixelSize();
}

int fontKey(int size, bool bold)
{
    return size * 2 + (bold ? 1 : 0);
}

void drawRule(QPainter &painter, const LineOp &op, int width)
{
    // A 2-dot stroke centred on y, drawn as whole-dot rectangles so it stays crisp when thresholded.
    const QRectF band(0, op.y - kRuleWidth / 2.0, width, kRuleWidth);
    if (!op.dashed) {
        painter.fillRect(band, Qt::black);
        return;
    }
    for (int x = 0; x < width; x += kDash + kDashSpace)
        painter.fillRect(QRectF(x, band.y(), std::min(kDash, width - x), kRuleWidth), Qt::black);
}

void drawQr(QPainter &painter, const QrOp &op)
{
    const QrSymbol symbol = encodeQr(op.text);
    if (symbol.size == 0)
        return;
    const QrPlacement place = placeQr(op.x, op.y, op.size, symbol.size);
    // A run of dark modules in a row is one rectangle: the same dots in a fraction of the calls.
    for (int row = 0; row < symbol.size; ++row) {
        for (int col = 0; col < symbol.size;) {
            if (!symbol.dark(col, row)) {
                ++col;
                continue;
            }
            const int first = col;
            while (col < symbol.size && symbol.dark(col, row))
                ++col;
            painter.fillRect(place.left + first * place.module, place.top + row * place.module,
                (col - first) * place.module, place.module, Qt::black);
        }
    }
}

// One string shaped in one font: its advance and its glyphs, placed from the string's origin.
struct Shaped {
    double width = 0;
    QList<QGlyphRun> runs;
};

Shaped shape(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true); // keeps the shaping past endLayout(), for the glyph runs
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Shaped shaped;
    if (line.isValid()) {
        shaped.width = line.horizontalAdvance();
        shaped.runs = line.glyphRuns();
    }
    return shaped;
}

} // namespace

// Shapes by font and string. A receipt wraps and pairs the same strings many times over, and shaping
// is the costly part of both layout and drawing: each distinct string is shaped once per layout, and
// drawing places the glyphs layout kept rather than shaping the line again.
class ReceiptCanvas::Widths {
public:
    double measure(const QString &text, int size, bool bold)
    {
        Font &font = fontFor(size, bold);
        if (const auto found = font.shaped.constFind(text); found != font.shaped.cend())
            return found->width;
        return font.shaped.insert(text, shape(text, font.font))->width;
    }

    // Only what layout shaped; render never writes.
    [[nodiscard]] const Shaped *known(const QString &text, int size, bool bold) const
    {
        const auto font = m_fonts.constFind(fontKey(size, bold));
        if (font == m_fonts.cend())
            return nullptr;
        const auto found = font->shaped.constFind(text);
        return found == font->shaped.cend() ? nullptr : &*found;
    }

private:
    struct Font {
        QFont font;
        QHash<QString, Shaped> shaped;
    };

    Font &fontFor(int size, bool bold)
    {
        const int key = fontKey(size, bold);
        auto found = m_fonts.find(key);
        if (found == m_fonts.end())
            found = m_fonts.insert(key, Font { receiptFont(size, bold), {} });
        return *found;
    }

    QHash<int, Font> m_fonts;
};

int paperDots(int paperWidthMm)
{
    return paperWidthMm == 58 ? 384 : 576;
}

int lineAdvance(int size)
{
    return static_cast<int>(std::floor(size * 1.3 + 0.5));
}

ReceiptCanvas::ReceiptCanvas(int width)
    : m_width(width)
    , m_widths(std::make_shared<Widths>())
{
}

ReceiptCanvas &ReceiptCanvas::text(const QString &text, const TextStyle &style)
{
    const double x = style.align == Align::Left ? 0 : style.align == Align::Center ? m_width / 2.0 : m_width;
    const auto measured = [&](const QString &s) { return m_widths->measure(s, style.size, style.bold); };
    for (const QString &line : wrapLines(text, measured, m_width)) {
        m_ops.append(TextOp { line, x, m_y, style.size, style.bold, style.align });
        m_y += lineAdvance(style.size);
    }
    return *this;
}

ReceiptCanvas &ReceiptCanvas::pair(const QString &left, const QString &right, const TextStyle &style)
{
    const auto measured = [&](const QString &s) { return m_widths->measure(s, style.size, style.bold); };
    const double rightWidth = measured(right);
    const QStringList lines = wrapLines(left, measured, m_width - rightWidth - kPairGap);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        m_ops.append(TextOp { lines.at(i), 0, m_y, style.size, style.bold, Align::Left });
        if (i == lines.size() - 1)
            m_ops.append(TextOp { right, double(m_width), m_y, style.size, style.bold, Align::Right });
        m_y += lineAdvance(style.size);
    }
    return *this;
}

ReceiptCanvas &ReceiptCanvas::sep(bool dashed)
{
    m_y += 6;
    m_ops.append(LineOp { m_y, dashed });
    m_y += 10;
    return *this;
}

ReceiptCanvas &ReceiptCanvas::gap(double dots)
{
    m_y += dots;
    return *this;
}

ReceiptCanvas &ReceiptCanvas::qr(const QString &text, int size)
{
    m_ops.append(QrOp { (m_width - size) / 2.0, m_y, size, text });
    m_y += size + 6;
    return *this;
}

QImage ReceiptCanvas::render(QImage::Format format) const
{
    QImage image(m_width, static_cast<int>(std::ceil(m_y + 4)), format);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    // Consecutive lines mostly share a font: switch fonts and read metrics only when it changes.
    int currentKey = -1;
    double ascent = 0;
    double lineAscent = 0;
    for (const CanvasOp &op : m_ops) {
        if (const auto *text = std::get_if<TextOp>(&op)) {
            if (const int key = fontKey(text->size, text->bold); key != currentKey) {
                const QFont font = receiptFont(text->size, text->bold);
                painter.setFont(font);
                const QFontMetricsF metrics(font);
                ascent = emAscent(font, metrics);
                lineAscent = metrics.ascent(); // glyph runs are placed from the line's top
                currentKey = key;
            }
            std::optional<Shaped> shapedNow;
            const Shaped *shaped = m_widths->known(text->text, text->size, text->bold);
            if (!shaped)
                shaped = &shapedNow.emplace(shape(text->text, receiptFont(text->size, text->bold)));
            double left = text->x;
            if (text->align != Align::Left)
                left -= text->align == Align::Center ? shaped->width / 2 : shaped->width;
            for (const QGlyphRun &run : shaped->runs)
                painter.drawGlyphRun(QPointF(left, text->y + ascent - lineAscent), run);
        } else if (const auto *line = std::get_if<LineOp>(&op)) {
            drawRule(painter, *line, m_width);
        } else {
            drawQr(painter, std::get<QrOp>(op));
        }
    }
    return image;
}

double ReceiptCanvas::measure(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

QStringList ReceiptCanvas::wrapLines(const QString &text, const QFont &font, double maxWidth)
{
    const QFontMetricsF metrics(font);
    return wrapLines(
        text, [&](const QString &s) { return metrics.horizontalAdvance(s); }, maxWidth);
}

QStringList ReceiptCanvas::wrapLines(
    const QString &text, const std::function<double(const QString &)> &measured, double maxWidth)
{
    // Leading spaces indent every line of the text: the layouts indent detail lines (quantities,
    // change, terminal lines) under the line they belong to, and a wrapped one stays under it.
    qsizetype lead = 0;
    while (lead < text.size() && text.at(lead).isSpace())
        ++lead;
    // Words are separated by runs of ASCII white space (a no-break space, as in amounts, holds a word
    // together).
    const auto separates
        = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; };
    QList<QStringView> words;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && separates(text.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !separates(text.at(i)))
            ++i;
        if (i > start)
            words.append(QStringView(text).mid(start, i - start));
    }
    if (words.isEmpty())
        return {};
    const QString indent(lead, QLatin1Char(' '));
    // Most texts fit on one line. Each candidate below is a prefix of the whole, and never wider
    // than it, so when the whole fits it is the one line the walk would end with: one measure
    // instead of one per word.
    QString whole = indent;
    for (qsizetype w = 0; w < words.size(); ++w) {
        if (w > 0)
            whole += QLatin1Char(' ');
        whole += words.at(w);
    }
    if (measured(whole) <= maxWidth)
        return { whole };

    QStringList lines;
    QString current;
    for (const QStringView word : std::as_const(words)) {
        QString candidate = current.isEmpty() ? indent : current + QLatin1Char(' ');
        candidate += word;
        if (measured(candidate) <= maxWidth) {
            current = candidate;
            continue;
        }
        if (!current.isEmpty())
            lines.append(current);
        // A word that fits starts a fresh line; a wider one is broken between characters, each line
        // holding at least one.
        current = indent;
        for (const QChar ch : word) {
            if (current.size() > indent.size() && measured(current + ch) > maxWidth) {
                lines.append(current);
                current = indent;
            }
            current += ch;
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

} // namespace kassa
