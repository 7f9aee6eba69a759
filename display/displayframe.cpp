/*
 * Picks what the customer sees by a fixed precedence: a cart with lines first, then the previous
 * sale, then the welcome. An open payment counts only while the cart has lines. Text is measured
 * and cut by code points before it goes into a frame. The functions keep no state between calls; a
 * follow-up frame is only described in the plan, and its delay is for the plan's holder to run.
 */
#include "display/displayframe.h"

#include "core/i18n/translator.h"
#include "core/money/money.h"

#include <algorithm>

namespace kassa {

namespace {

constexpr int kDefaultWidth = 20;

qsizetype codePoints(const QString &text)
{
    // QString::size() would count a letter outside the basic plane as two, and the columns would
    // drift.
    return text.toUcs4().size();
}

QString firstCodePoints(const QString &text, qsizetype count)
{
    const QList<uint> ucs4 = text.toUcs4();
    if (ucs4.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()), count);
}

// lines must not be empty, since back() is the fallback; the result refers into the caller's cart.
const CartLine &shownLine(std::span<const CartLine> lines, const QString &selectedKey)
{
    const auto selected
        = std::find_if(lines.begin(), lines.end(), [&](const CartLine &line) { return line.key == selectedKey; });
    return selected != lines.end() ? *selected : lines.back();
}

} // namespace

DisplayTexts DisplayTexts::forLanguage(const QString &lang)
{
    return { Translator::t(lang, QStringLiteral("vfdPay")), Translator::t(lang, QStringLiteral("vfdTotal")),
        Translator::t(lang, QStringLiteral("vfdThanks")), Translator::t(lang, QStringLiteral("vfdChange")),
        Translator::t(lang, QStringLiteral("vfdWelcome")), Translator::t(lang, QStringLiteral("vfdThanksShort")) };
}

QString twoColumn(const QString &left, const QString &right, int width)
{
    const qsizetype rightLength = codePoints(right);
    const qsizetype room = width - rightLength - 1;
    // right is never cut, so the result can be wider than the display.
    if (room <= 0)
        return right;
    const QString kept = firstCodePoints(left, room);
    // kept is at most room long, so the padding is at least one space: 20 − 6 − 3 gives 11 for
    // "Молоко" and "450".
    return kept + QString(width - codePoints(kept) - rightLength, QLatin1Char(' ')) + right;
}

QString centred(const QString &text, int width)
{
    const qsizetype pad = std::max<qsizetype>(0, (width - codePoints(text)) / 2);
    return QString(pad, QLatin1Char(' ')) + text;
}

DisplayPlan displayPlanFor(const DisplaySituation &s)
{
    const int w = s.width > 0 ? s.width : kDefaultWidth;
    const DisplayTexts &t = s.texts;
    DisplayPlan plan;
    DisplayFrame &frame = plan.frame;
    if (!s.lines.empty()) {
        const QString afterDiscount = formatAmount(s.afterDiscount);
        if (s.paymentOpen) {
            frame = { t.pay, twoColumn(QString(), afterDiscount, w), s.afterDiscount, QStringLiteral("total") };
            return plan;
        }
        const CartLine &line = shownLine(s.lines, s.selectedKey);
        QString price = formatAmount(line.price);
        // Only the text carries the quantity; the frame's amount stays the unit price, 500 for
        // "2x500".
        if (line.qty != 1)
            price = formatQty(line.qty) + QLatin1Char('x') + price;
        frame = { twoColumn(line.name, price, w), twoColumn(t.total, afterDiscount, w), line.price,
            QStringLiteral("price") };
        return plan;
    }
    if (s.hasLastSale && s.lastChange <= 0) {
        // A display cuts what does not fit: a thanks longer than the width gives way to its short form.
        const QString thanks = codePoints(t.thanks) <= w || t.thanksShort.isEmpty() ? t.thanks : t.thanksShort;
        frame = { centred(thanks, w), twoColumn(t.total, formatAmount(s.lastTotal), w), s.lastTotal,
            QStringLiteral("total") };
        return plan;
    }
    if (s.hasLastSale) {
        frame = { twoColumn(t.total, formatAmount(s.lastTotal), w), twoColumn(t.change, formatAmount(s.lastChange), w),
            s.lastChange, QStringLiteral("change") };
        if (s.led) {
            // A numeric display first shows what the customer handed over, then the change.
            plan.then = frame;
            plan.thenAfterMs = DisplayPlan::kCollectMs;
            // The follow-up was copied before this change, so it keeps the change amount: 1850 +
            // 150 shows 2000 first, then 150.
            frame.amount = roundMoney(s.lastTotal + s.lastChange);
            frame.lamp = QStringLiteral("collect");
        }
        return plan;
    }
    frame = { centred(s.shopName, w), centred(t.welcome, w), 0, QStringLiteral("off") };
    return plan;
}

} // namespace kassa
