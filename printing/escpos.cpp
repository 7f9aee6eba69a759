#include "printing/escpos.h"

#include <QtEndian>
#include <cstring>

namespace kassa {

namespace {

void appendWord(QByteArray &out, int value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Exact integer form of luminance < 128 for 0..255 channels.
inline bool isBlack(QRgb pixel)
{
    return 299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel) < 128'000;
}

// Eight pixels per byte without branches; the last byte of a row is padded with white.
void packRow(const QRgb *line, int width, unsigned char *out)
{
    const int whole = width / 8;
    for (int k = 0; k < whole; ++k) {
        const QRgb *p = line + k * 8;
        // Most of a receipt is white paper: skip the arithmetic for all-white groups.
        QRgb dark = 0;
        for (int i = 0; i < 8; ++i)
            dark |= ~p[i] & 0x00FFFFFFu;
        if (dark == 0) {
            out[k] = 0;
            continue;
        }
        out[k] = static_cast<unsigned char>(isBlack(p[0]) << 7 | isBlack(p[1]) << 6 | isBlack(p[2]) << 5
            | isBlack(p[3]) << 4 | isBlack(p[4]) << 3 | isBlack(p[5]) << 2 | isBlack(p[6]) << 1 | isBlack(p[7]));
    }
    if (width % 8) {
        unsigned char bits = 0;
        for (int x = whole * 8; x < width; ++x)
            bits |= static_cast<unsigned char>(isBlack(line[x]) << (7 - (x - whole * 8)));
        out[whole] = bits;
    }
}

// Grey pixels: black when below 128, that is when the top bit is clear. Eight pixels are read as one
// word; the multiplication moves pixel i's bit to bit 7 − i of the top byte (no two products overlap,
// so nothing carries).
void packGreyRow(const uchar *line, int width, unsigned char *out)
{
    const int whole = width / 8;
    for (int k = 0; k < whole; ++k) {
        quint64 eight;
        std::memcpy(&eight, line + k * 8, sizeof eight);
        const quint64 black = (~qFromLittleEndian(eight) & 0x8080808080808080ull) >> 7;
        out[k] = static_cast<unsigned char>((black * 0x8040201008040201ull) >> 56);
    }
    if (width % 8) {
        unsigned char bits = 0;
        for (int x = whole * 8; x < width; ++x)
            bits |= static_cast<unsigned char>((line[x] < 128) << (7 - (x - whole * 8)));
        out[whole] = bits;
    }
}

} // namespace

QByteArray toPrinterBytes(const QImage &source)
{
    // One pass over 32-bit or 8-bit grey pixels; anything else is converted first.
    const bool grey = source.format() == QImage::Format_Grayscale8;
    const QImage image = (grey || source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    const int rowBytes = (width + 7) / 8;
    const int bands = (height + kMaxBandRows - 1) / kMaxBandRows;

    QByteArray out;
    out.reserve(5 + bands * 8 + qsizetype(rowBytes) * height + 7);
    out.append("\x1B\x40\x1B\x61\x01", 5);
    for (int bandTop = 0; bandTop < height; bandTop += kMaxBandRows) {
        const int rows = std::min(kMaxBandRows, height - bandTop);
        out.append("\x1D\x76\x30\x00", 4);
        appendWord(out, rowBytes);
        appendWord(out, rows);
        const qsizetype start = out.size();
        out.resize(start + qsizetype(rowBytes) * rows);
        auto *dst = reinterpret_cast<unsigned char *>(out.data() + start);
        for (int y = bandTop; y < bandTop + rows; ++y) {
            unsigned char *row = dst + qsizetype(y - bandTop) * rowBytes;
            if (grey)
                packGreyRow(image.constScanLine(y), width, row);
            else
                packRow(reinterpret_cast<const QRgb *>(image.constScanLine(y)), width, row);
        }
    }
    out.append("\x1B\x64\x04\x1D\x56\x42\x00", 7);
    return out;
}

QByteArray toPrinterBytes(const ReceiptCanvas &canvas)
{
    return toPrinterBytes(canvas.render(QImage::Format_Grayscale8));
}

QImage printedImage(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QImage printed(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = printed.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = isBlack(line[x]) ? 0 : 255;
    }
    return printed;
}

QByteArray drawerKickBytes()
{
    return QByteArray("\x1B\x40\x1B\x70\x00\x19\xFA", 7);
}

} // namespace kassa
