#pragma once

// The ESC/POS byte stream of a document: initialise, centre, the image as GS v 0 raster bands, feed
// and partial cut; and the cash-drawer pulse.

#include "printing/receiptcanvas.h"

#include <QByteArray>
#include <QImage>

namespace kassa {

inline constexpr int kMaxBandRows = 255;

// One complete job. A pixel prints when its luminance 0.299 R + 0.587 G + 0.114 B is below 128; the
// leftmost pixel of each byte is its most significant bit.
[[nodiscard]] QByteArray toPrinterBytes(const QImage &image);
// The same job for a laid-out document, drawn in 8-bit grey (the bytes equal those of its RGB32 render).
[[nodiscard]] QByteArray toPrinterBytes(const ReceiptCanvas &canvas);
// What the printer puts on paper for toPrinterBytes(image): the same dots, black on white (for previews).
[[nodiscard]] QImage printedImage(const QImage &image);
// ESC @, then ESC p on drawer pin 0 with 50 ms on and 500 ms off.
[[nodiscard]] QByteArray drawerKickBytes();

} // namespace kassa
