/*
 * Walks an ESC/POS stream from front to back and gathers its effects in a PrintedJob. decodeEscPos
 * peeks at the command bytes through Reader and checks that enough of them are present before it
 * consumes them; raster data becomes one-bit images that are joined once the loop ends. A command
 * cut off by the end of the stream sets the error and stops the loop, but everything decoded
 * before it is still returned.
 */
#include "tools/virtualprinter/escposdecoder.h"

#include <QPainter>

namespace kassa {

namespace {

// A cursor that refers to the stream without copying it, so the array must outlive it. Callers
// check has() or atEnd() before peek() and take(), as at() needs a valid index. Bytes go through
// unsigned char so that values from 0x80 up do not turn negative.
class Reader {
public:
    explicit Reader(const QByteArray &stream)
        : m_data(stream)
    {
    }
    [[nodiscard]] bool has(qsizetype n) const { return m_pos + n <= m_data.size(); }
    [[nodiscard]] int peek(qsizetype offset = 0) const { return static_cast<unsigned char>(m_data.at(m_pos + offset)); }
    int take() { return static_cast<unsigned char>(m_data.at(m_pos++)); }
    QByteArray takeBytes(qsizetype n)
    {
        const QByteArray bytes = m_data.mid(m_pos, n);
        m_pos += n;
        return bytes;
    }
    [[nodiscard]] bool atEnd() const { return m_pos >= m_data.size(); }
    [[nodiscard]] qsizetype pos() const { return m_pos; }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

// A set bit is a black dot, the leftmost in the highest bit. Rows are copied one by one because
// QImage pads each scan line to 32 bits: a row of 3 bytes occupies 4 in the image.
QImage bandImage(const QByteArray &bits, int rowBytes, int rows)
{
    QImage band(rowBytes * 8, rows, QImage::Format_Mono);
    band.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    for (int y = 0; y < rows; ++y)
        memcpy(band.scanLine(y), bits.constData() + qsizetype(y) * rowBytes, std::size_t(rowBytes));
    return band;
}

// The widest band sets the width and narrower ones stay at the left with white beside them: 384 ×
// 24 and 576 × 100 give 576 × 124.
QImage stack(const QList<QImage> &bands)
{
    int width = 0;
    int height = 0;
    for (const QImage &band : bands) {
        width = std::max(width, band.width());
        height += band.height();
    }
    if (height == 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int y = 0;
    for (const QImage &band : bands) {
        painter.drawImage(0, y, band);
        y += band.height();
    }
    return image;
}

} // namespace

PrintedJob decodeEscPos(const QByteArray &stream)
{
    PrintedJob job;
    QList<QImage> images;
    Reader in(stream);
    const auto truncated = [&job, &in](const char *command) {
        job.error = QStringLiteral("%1 cut short at byte %2").arg(QLatin1String(command)).arg(in.pos());
    };
    while (!in.atEnd() && job.error.isEmpty()) {
        const int byte = in.peek();
        // A lone ESC as the last byte fails has(2) and ends up as one unknown byte, not as an
        // error.
        if (byte == 0x1B && in.has(2)) {
            const int command = in.peek(1);
            if (command == 0x40) { // ESC @
                in.takeBytes(2);
                ++job.initialisations;
                continue;
            }
            if (command == 0x61 || command == 0x64) { // ESC a n, ESC d n
                if (!in.has(3)) {
                    truncated(command == 0x61 ? "ESC a" : "ESC d");
                    break;
                }
                in.takeBytes(2);
                const int n = in.take();
                if (command == 0x64)
                    job.feedLines += n;
                continue;
            }
            if (command == 0x70) { // ESC p m t1 t2
                if (!in.has(5)) {
                    truncated("ESC p");
                    break;
                }
                in.takeBytes(2);
                const int pin = in.take();
                const int on = in.take();
                const int off = in.take();
                // The low bit selects the pin, so 0 and 48 both mean pin 0. Times come in units of
                // 2 ms: 25 becomes 50 ms.
                job.pulses.append({ pin & 1, on * 2, off * 2 });
                continue;
            }
        } else if (byte == 0x1D && in.has(2)) {
            const int command = in.peek(1);
            if (command == 0x76 && in.has(3) && in.peek(2) == 0x30) { // GS v 0 m xL xH yL yH d…
                if (!in.has(8)) {
                    truncated("GS v 0");
                    break;
                }
                in.takeBytes(4);
                const int rowBytes = in.take() | (in.take() << 8);
                const int rows = in.take() | (in.take() << 8);
                // Widened before multiplying, since 65535 × 65535 does not fit in an int.
                const qsizetype size = qsizetype(rowBytes) * rows;
                if (!in.has(size)) {
                    truncated("GS v 0 data");
                    break;
                }
                job.bands.append({ rowBytes, rows });
                images.append(bandImage(in.takeBytes(size), rowBytes, rows));
                continue;
            }
            if (command == 0x56) { // GS V m [n]
                if (!in.has(3)) {
                    truncated("GS V");
                    break;
                }
                in.takeBytes(2);
                const int mode = in.take();
                // These two modes carry one more byte, which must be consumed here or it would be
                // read as the start of the next command.
                if (mode == 65 || mode == 66) {
                    if (in.atEnd()) {
                        truncated("GS V");
                        break;
                    }
                    in.take();
                }
                ++job.cuts;
                continue;
            }
        } else if (byte == 0x0A) {
            in.take();
            ++job.feedLines;
            continue;
        }
        // Drops a single byte, so the parameters of an unknown command are examined as well: 1B 21
        // 0A gives two unknown bytes and one line feed.
        in.take();
        ++job.unknownBytes;
    }
    job.image = stack(images);
    return job;
}

} // namespace kassa
