#pragma once

// What the customer display shows for the situation of the sale screen: two text lines laid out to
// the display's width, an amount and the lamp of a numeric display.

#include "core/records/cartline.h"
#include "display/poleframe.h"

#include <QString>
#include <QVariantMap>
#include <optional>
#include <span>

namespace kassa {

// The texts of the interface language the frames use.
struct DisplayTexts {
    QString pay; // vfdPay
    QString total; // vfdTotal
    QString thanks; // vfdThanks
    QString change; // vfdChange
    QString welcome; // vfdWelcome
    QString thanksShort; // vfdThanksShort: where the whole thanks does not fit the width

    [[nodiscard]] static DisplayTexts forLanguage(const QString &lang);
};

struct DisplaySituation {
    std::span<const CartLine> lines; // the cart
    QString selectedKey;
    double afterDiscount = 0; // what the customer pays: the subtotal less the card discount and the bonus
    bool paymentOpen = false;
    bool hasLastSale = false; // the banner of the previous sale is shown
    double lastTotal = 0;
    double lastChange = 0;
    bool led = false; // a numeric display
    int width = 0; // 0 or less: 20
    QString shopName;
    DisplayTexts texts;
};

// A frame, and for a numeric display after a sale with change, the frame that replaces it after
// `thenAfterMs` unless the situation changes first.
struct DisplayPlan {
    static constexpr qint64 kCollectMs = 2500;

    DisplayFrame frame;
    std::optional<DisplayFrame> then;
    qint64 thenAfterMs = 0;

    bool operator==(const DisplayPlan &) const = default;
};

[[nodiscard]] DisplayPlan displayPlanFor(const DisplaySituation &situation);

// Lengths count Unicode code points. left is cut so that at least one space stays before right,
// which ends in column width; when right leaves no room, right alone.
[[nodiscard]] QString twoColumn(const QString &left, const QString &right, int width = 20);
// floor((width − length) / 2) spaces (none when negative), then text; nothing on the right.
[[nodiscard]] QString centred(const QString &text, int width = 20);

} // namespace kassa
