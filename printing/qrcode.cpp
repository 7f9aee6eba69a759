/*
 * Encodes text into a QR symbol through libqrencode and fits a symbol into a square box in whole
 * printer dots; the symbol's size from the first step is the module count for the second.
 */
#include "printing/qrcode.h"

#include "printing/printinglog.h"

#include <cmath>
#include <qrencode.h>

namespace kassa {

QrSymbol encodeQr(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text)
        bytes.append(static_cast<char>(ch.unicode() & 0xFF));
    // Version 0 asks for the smallest version; libqrencode picks the mask with the lowest penalty.
    QRcode *code = QRcode_encodeData(
        static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M);
    if (!code) {
        qCWarning(lcPrinting) << "QR code not encoded for a text of" << bytes.size() << "bytes";
        return {};
    }
    QrSymbol symbol;
    symbol.size = code->width;
    symbol.modules.resize(qsizetype(code->width) * code->width);
    // Only the lowest bit tells dark from light; libqrencode uses the others for its own marks.
    for (qsizetype i = 0; i < symbol.modules.size(); ++i)
        symbol.modules[i] = static_cast<char>(code->data[i] & 1);
    QRcode_free(code);
    return symbol;
}

QrPlacement placeQr(double x, double y, int size, int modules)
{
    QrPlacement place;
    // For size 200 and 33 modules: 200 / 35 gives 5 dots, inset (200 - 165) / 2 = 17.5, so x = 0
    // puts left at 18.
    place.module = std::max(1, size / (modules + 2));
    const double inset = (size - place.module * modules) / 2.0;
    place.left = static_cast<int>(std::floor(x + inset + 0.5));
    place.top = static_cast<int>(std::floor(y + inset + 0.5));
    return place;
}

} // namespace kassa
