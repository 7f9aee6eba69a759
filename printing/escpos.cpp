#include "escpos.h"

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

} // namespace

QByteArray toPrinterBytes(const QImage &source)
{
    // One pass over 32-bit pixels; anything else is converted first (receipts are already RGB32).
    const QImage image = (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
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
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int k = 0; k < rowBytes; ++k) {
                unsigned char bits = 0;
                const int first = k * 8;
                const int last = std::min(first + 8, width);
                for (int x = first; x < last; ++x) {
                    if (isBlack(line[x]))
                        bits |= static_cast<unsigned char>(0x80 >> (x - first));
                }
                *dst++ = bits;
            }
        }
    }
    out.append("\x1B\x64\x04\x1D\x56\x42\x00", 7);
    return out;
}

QByteArray drawerKickBytes()
{
    return QByteArray("\x1B\x40\x1B\x70\x00\x19\xFA", 7);
}

} // namespace kassa
