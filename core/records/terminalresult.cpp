/*
 * Converts a bank terminal's answer, or a manual confirmation in its place, between the struct and
 * its JSON form. Optional texts and the manual mark are written apart from the three fixed keys.
 */
#include "core/records/terminalresult.h"

#include "core/records/jsonfields.h"

namespace kassa {

TerminalResult TerminalResult::fromJson(const QJsonObject &json)
{
    TerminalResult result;
    result.provider = fieldText(json, "provider");
    result.terminalName = fieldText(json, "terminalName");
    result.terminalId = fieldText(json, "terminalId");
    // An absent or empty method keeps the struct's default "card", so a record without this key
    // still reads as a card payment.
    if (const QString method = fieldText(json, "method"); !method.isEmpty())
        result.method = method;
    result.txId = fieldText(json, "txId");
    result.cardMask = fieldText(json, "cardMask");
    result.slip = fieldText(json, "slip");
    result.manual = json.value(QLatin1String("manual")).toBool(false);
    result.approvedById = fieldText(json, "approvedById");
    result.approvedByName = fieldText(json, "approvedByName");
    return result;
}

QJsonObject TerminalResult::toJson() const
{
    QJsonObject json { { QLatin1String("provider"), provider }, { QLatin1String("terminalName"), terminalName },
        { QLatin1String("method"), method } };
    insertText(json, "terminalId", terminalId);
    insertText(json, "txId", txId);
    insertText(json, "cardMask", cardMask);
    insertText(json, "slip", slip);
    // Written only when true; fromJson() reads a missing key as false, so the value survives the
    // round trip.
    if (manual)
        json.insert(QLatin1String("manual"), true);
    insertText(json, "approvedById", approvedById);
    insertText(json, "approvedByName", approvedByName);
    return json;
}

} // namespace kassa
