/*
 * Turns a sale or refund into JSON that a terminal attempt can carry, and turns that JSON back
 * into a record once the terminal's result is known. The two snapshot functions write the keys
 * that the two restoring functions read, so a key renamed on one side must be renamed on the
 * other. Restoring only builds the record: storing it is left to the caller.
 */
#include "app/attemptrecord.h"

#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/refundrules.h"

#include <QJsonArray>
#include <algorithm>

namespace kassa {

QJsonObject purchaseSnapshot(const Receipt &receipt)
{
    QJsonObject json = receipt.toJson();
    json.insert(QStringLiteral("receiptNo"), 0);
    return json;
}

QJsonObject refundSnapshot(const Receipt &refunded, const RefundRequest &request, const QJsonObject &approver)
{
    QJsonArray lines;
    for (const RefundLine &line : request.lines)
        lines.append(line.toJson());
    QJsonObject json { { QStringLiteral("receipt"), refunded.toJson() }, { QStringLiteral("lines"), lines },
        { QStringLiteral("method"), request.method }, { QStringLiteral("total"), request.total } };
    // Left out when empty; refundOfAttempt reads the missing key back as an empty object, so the
    // round trip loses nothing.
    if (!approver.isEmpty())
        json.insert(QStringLiteral("approver"), approver);
    return json;
}

Receipt receiptOfAttempt(
    const TerminalAttempt &attempt, const TerminalResult &result, int receiptNo, const Clock &clock)
{
    if (attempt.sale.isEmpty())
        throw StoreError { QStringLiteral("the terminal attempt %1 kept no sale to record").arg(attempt.id) };
    Receipt receipt = Receipt::fromJson(attempt.sale);
    // Picks the first card payment that has no terminal object yet. With cash, a card already
    // holding a result, and a card without one, the third takes this result.
    auto card = std::find_if(receipt.payments.begin(), receipt.payments.end(),
        [](const Payment &payment) { return payment.method == QLatin1String("card") && !payment.terminal.isObject(); });
    if (card == receipt.payments.end())
        throw StoreError { QStringLiteral("the sale of terminal attempt %1 has no card payment").arg(attempt.id) };
    card->terminal = result.toJson();
    receipt.receiptNo = receiptNo;
    if (!attempt.saleUuid.isEmpty())
        receipt.uuid = attempt.saleUuid;
    // The attempt's start is preferred to the present time, so an outcome settled hours later is
    // still dated near its payment.
    if (receipt.createdAt.isEmpty())
        receipt.createdAt = attempt.startedAt.isEmpty() ? isoFromMs(clock.nowMs()) : attempt.startedAt;
    return receipt;
}

RefundSnapshot refundOfAttempt(const TerminalAttempt &attempt, const TerminalResult &result)
{
    const QJsonObject receipt = attempt.sale.value(QLatin1String("receipt")).toObject();
    const QJsonArray lines = attempt.sale.value(QLatin1String("lines")).toArray();
    // A missing key and a value of the wrong type both come back empty from the conversions above,
    // so this one check covers both.
    if (receipt.isEmpty() || lines.isEmpty())
        throw StoreError { QStringLiteral("the terminal attempt %1 kept no refund to record").arg(attempt.id) };
    RefundSnapshot refund;
    refund.receipt = Receipt::fromJson(receipt);
    for (const QJsonValue &line : lines)
        refund.request.lines.append(RefundLine::fromJson(line.toObject()));
    // Defaults apply only to absent or wrongly typed values: without a total, an attempt of 250
    // gives a refund of 250, while a stored 0 stays 0.
    refund.request.method = attempt.sale.value(QLatin1String("method")).toString(QStringLiteral("card"));
    refund.request.total = attempt.sale.value(QLatin1String("total")).toDouble(attempt.amount);
    refund.request.terminal = result.toJson();
    refund.approver = attempt.sale.value(QLatin1String("approver")).toObject();
    return refund;
}

} // namespace kassa
