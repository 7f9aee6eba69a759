#pragma once

// A receipt in the making: text lines, rules, gaps and a QR code stacked from the top of the paper,
// kept as a list of drawing operations and drawn into an image only at the end. Sizes and positions
// are in printer dots (one image pixel is one dot).

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <variant>

namespace kassa {

enum class Align { Left, Center, Right };

struct TextStyle {
    int size = 24;
    bool bold = false;
    Align align = Align::Left;
};

struct TextOp {
    QString text;
    double x = 0;
    double y = 0; // the top of the line's em box
    int size = 24;
    bool bold = false;
    Align align = Align::Left; // x is the left end, the centre or the right end
    friend bool operator==(const TextOp &, const TextOp &) = default;
};

struct LineOp {
    double y = 0;
    bool dashed = true;
    friend bool operator==(const LineOp &, const LineOp &) = default;
};

struct QrOp {
    double x = 0;
    double y = 0;
    int size = 0;
    QString text;
    friend bool operator==(const QrOp &, const QrOp &) = default;
};

using CanvasOp = std::variant<TextOp, LineOp, QrOp>;

// 384 dots for 58 mm paper, 576 for any other width.
[[nodiscard]] int paperDots(int paperWidthMm);
// round(size × 1.3), halves up.
[[nodiscard]] int lineAdvance(int size);

class ReceiptCanvas {
public:
    explicit ReceiptCanvas(int width);

    // The text wrapped to the full width, one operation and one line advance per wrapped line.
    ReceiptCanvas &text(const QString &text, const TextStyle &style = {});
    // The left text wrapped beside the right one; the right text sits on the last left line. The
    // style's alignment is not used.
    ReceiptCanvas &pair(const QString &left, const QString &right, const TextStyle &style = {});
    ReceiptCanvas &sep(bool dashed = true);
    ReceiptCanvas &gap(double dots);
    ReceiptCanvas &qr(const QString &text, int size);

    // White image of width × ceil(y + 4) with the operations drawn in black. Printing asks for
    // Grayscale8: a quarter of the memory to fill and to read back, the same dots. The glyphs come
    // from the fonts of the thread that laid the canvas out: draw it on that thread.
    [[nodiscard]] QImage render(QImage::Format format = QImage::Format_RGB32) const;

    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] double y() const { return m_y; }
    [[nodiscard]] const QList<CanvasOp> &ops() const { return m_ops; }

    [[nodiscard]] static double measure(const QString &text, const QFont &font);
    // Words are kept whole unless a single word is wider than maxWidth; blank text gives no lines;
    // leading spaces are kept as the first line's indent.
    [[nodiscard]] static QStringList wrapLines(const QString &text, const QFont &font, double maxWidth);
    [[nodiscard]] static QStringList wrapLines(
        const QString &text, const std::function<double(const QString &)> &measured, double maxWidth);

private:
    class Widths;

    int m_width;
    double m_y = 0;
    QList<CanvasOp> m_ops;
    std::shared_ptr<Widths> m_widths; // shared by copies: the same strings have the same widths
};

} // namespace kassa
