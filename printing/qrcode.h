#pragma once

// QR codes on receipts: byte mode, error correction level M, the smallest version that holds the text.

#include <QByteArray>
#include <QString>

namespace kassa {

struct QrSymbol {
    int size = 0; // modules per side; 0 when the text could not be encoded
    QByteArray modules; // size × size, row by row, 1 = dark

    [[nodiscard]] bool dark(int col, int row) const { return modules.at(row * size + col) != 0; }
};

// Each character contributes its code value modulo 256 (receipt links are plain ASCII).
[[nodiscard]] QrSymbol encodeQr(const QString &text);

struct QrPlacement {
    int module = 1; // dots per module
    int left = 0; // the symbol's top-left corner
    int top = 0;
};

// The symbol centred in a size × size box at (x, y), whole-dot modules leaving at least one module of
// white margin, halves rounded up.
[[nodiscard]] QrPlacement placeQr(double x, double y, int size, int modules);

} // namespace kassa
