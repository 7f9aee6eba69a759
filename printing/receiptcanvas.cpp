#include "receiptcanvas.h"

#include "qrcode.h"
#include "receiptfont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

namespace kassa {

namespace {

constexpr double kPairGap = 12;
constexpr int kDash = 8;
constexpr int kDashSpace = 6;
constexpr int kRuleWidth = 2;

// The distance from the top of the em box to the baseline: the font's ascent scaled so that ascent
// and descent together make one em.
double emAscent(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double both = metrics.ascent() + metrics.descent();
    return both > 0 ? font.pixelSize() * metrics.ascent() / both : font.pixelSize();
}

void drawText(QPainter &painter, const TextOp &op)
{
    const QFont font = receiptFont(op.size, op.bold);
    const double width = ReceiptCanvas::measure(op.text, font);
    double left = op.x;
    if (op.align == Align::Center)
        left -= width / 2;
    else if (op.align == Align::Right)
        left -= width;
    painter.setFont(font);
    painter.drawText(QPointF(left, op.y + emAscent(font)), op.text);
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
    for (int row = 0; row < symbol.size; ++row) {
        for (int col = 0; col < symbol.size; ++col) {
            if (symbol.dark(col, row))
                painter.fillRect(place.left + col * place.module, place.top + row * place.module, place.module,
                    place.module, Qt::black);
        }
    }
}

} // namespace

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
{
}

ReceiptCanvas &ReceiptCanvas::text(const QString &text, const TextStyle &style)
{
    const double x = style.align == Align::Left ? 0 : style.align == Align::Center ? m_width / 2.0 : m_width;
    for (const QString &line : wrapLines(text, receiptFont(style.size, style.bold), m_width)) {
        m_ops.append(TextOp { line, x, m_y, style.size, style.bold, style.align });
        m_y += lineAdvance(style.size);
    }
    return *this;
}

ReceiptCanvas &ReceiptCanvas::pair(const QString &left, const QString &right, const TextStyle &style)
{
    const QFont font = receiptFont(style.size, style.bold);
    const double rightWidth = measure(right, font);
    const QStringList lines = wrapLines(left, font, m_width - rightWidth - kPairGap);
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

QImage ReceiptCanvas::render() const
{
    QImage image(m_width, static_cast<int>(std::ceil(m_y + 4)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    for (const CanvasOp &op : m_ops) {
        if (const auto *text = std::get_if<TextOp>(&op))
            drawText(painter, *text);
        else if (const auto *line = std::get_if<LineOp>(&op))
            drawRule(painter, *line, m_width);
        else
            drawQr(painter, std::get<QrOp>(op));
    }
    return image;
}

double ReceiptCanvas::measure(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

QStringList ReceiptCanvas::wrapLines(const QString &text, const QFont &font, double maxWidth)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QFontMetricsF metrics(font);
    // Leading spaces indent the first line: the layouts indent detail lines (quantities, change,
    // terminal lines) under the line they belong to.
    qsizetype lead = 0;
    while (lead < text.size() && text.at(lead).isSpace())
        ++lead;
    QString indent(lead, QLatin1Char(' '));
    QStringList lines;
    QString current;
    for (const QString &word : text.split(whitespace, Qt::SkipEmptyParts)) {
        const QString candidate = current.isEmpty() ? indent + word : current + QLatin1Char(' ') + word;
        indent.clear();
        if (metrics.horizontalAdvance(candidate) <= maxWidth) {
            current = candidate;
            continue;
        }
        if (!current.isEmpty())
            lines.append(current);
        current.clear();
        // A word that fits starts a fresh line; a wider one is broken between characters.
        for (const QChar ch : word) {
            if (!current.isEmpty() && metrics.horizontalAdvance(current + ch) > maxWidth) {
                lines.append(current);
                current.clear();
            }
            current += ch;
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

} // namespace kassa
