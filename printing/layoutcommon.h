#pragma once

// Pieces shared by the receipt layouts: sizes by paper width, the shop block, sale lines, texts.

#include "core/records/cartline.h"
#include "core/records/refund.h"
#include "printing/receiptcanvas.h"
#include "printing/receiptlayouts.h"

namespace kassa::layout {

struct PaperSizes {
    int body; // B
    int title;
    int total;
    int qr;
};

[[nodiscard]] PaperSizes paperSizes(int paperWidthMm);

// A header or footer setting: split at line feeds, trimmed, blank lines dropped.
[[nodiscard]] QStringList settingLines(const QString &text);

// The shop name, then the address (when asked for) and the point-of-sale name, centred.
void shopBlock(ReceiptCanvas &canvas, const ReceiptShopInfo &shop, const PaperSizes &sizes, bool withAddress);

// "N. name" in bold, then "qty unit × price" beside the line sum; numbered from 1.
void saleLines(ReceiptCanvas &canvas, const QList<CartLine> &lines, const PaperSizes &sizes);
void saleLines(ReceiptCanvas &canvas, const QList<RefundLine> &lines, const PaperSizes &sizes);

// The label of a payment or refund method ("cash", "card", "debt", "bonus").
[[nodiscard]] QString methodLabel(const QString &lang, const QString &method);

// Formatted amount followed by " ₸".
[[nodiscard]] QString withSign(double amount);

inline constexpr auto kIndent = "   ";

} // namespace kassa::layout
