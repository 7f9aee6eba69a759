/*
 * Converts terminal records to and from stored JSON, turns failures into text for the cashier, and
 * holds the amount and refund rules for card terminals. Reading is forgiving: missing or unusable
 * fields fall back to defaults instead of failing. The refund rules work in two steps,
 * canRefundOnTerminal judging the payment itself and findTerminalFor picking the device from the
 * configured list.
 */
#include "terminals/terminal.h"

#include "core/i18n/translator.h"
#include "core/records/jsonfields.h"

#include <cmath>

namespace kassa {

QString bankLabel(const QString &provider)
{
    if (provider == kHalyk)
        return QStringLiteral("Halyk");
    if (provider == kKaspi)
        return QStringLiteral("Kaspi");
    return provider;
}

int defaultPort(const QString &)
{
    return 8080;
}

TerminalRecord TerminalRecord::fromJson(const QJsonObject &json)
{
    TerminalRecord record;
    record.id = fieldText(json, "id");
    // An absent provider keeps the struct's default, Halyk, rather than becoming empty.
    if (const QString provider = fieldText(json, "provider"); !provider.isEmpty())
        record.provider = provider;
    record.name = fieldText(json, "name");
    record.host = fieldText(json, "host");
    // Text or a fractional number reads as 0, so "9100" in quotes, 0 and 70000 all end up as the
    // default 8080.
    const int port = json.value(QLatin1String("port")).toInt(0);
    record.port = port > 0 && port <= 65535 ? port : defaultPort(record.provider);
    record.secure = json.value(QLatin1String("secure")).toBool(false);
    record.token = fieldText(json, "token");
    record.refreshToken = fieldText(json, "refreshToken");
    record.tokenExp = fieldText(json, "tokenExp");
    record.bankId = fieldText(json, "bankId");
    record.keyPin = fieldText(json, "keyPin");
    return record;
}

QJsonObject TerminalRecord::toJson() const
{
    QJsonObject json { { QLatin1String("id"), id }, { QLatin1String("provider"), provider },
        { QLatin1String("name"), name }, { QLatin1String("host"), host }, { QLatin1String("port"), port } };
    // Written only when true; fromJson reads its absence as false, so the value survives a round
    // trip.
    if (secure)
        json.insert(QLatin1String("secure"), true);
    insertText(json, "token", token);
    insertText(json, "refreshToken", refreshToken);
    insertText(json, "tokenExp", tokenExp);
    insertText(json, "bankId", bankId);
    insertText(json, "keyPin", keyPin);
    return json;
}

// The kind decides first, and for the first three the message is ignored. Only for Error is the
// message compared with the code words; text that matches none is shown untranslated, as it came.
QString terminalErrorText(const TerminalError &error, const QString &lang)
{
    switch (error.kind) {
    case TerminalError::Kind::Offline:
        return Translator::t(lang, QStringLiteral("termOffline"));
    case TerminalError::Kind::Busy:
        return Translator::t(lang, QStringLiteral("termBusy"));
    case TerminalError::Kind::Unknown:
        return Translator::t(lang, QStringLiteral("termUnknown"));
    case TerminalError::Kind::Error:
        break;
    }
    if (error.message == QLatin1String("fraction"))
        return Translator::t(lang, QStringLiteral("termFraction"));
    if (error.message == QLatin1String("kaspiBlocked"))
        return Translator::t(lang, QStringLiteral("termKaspiBlocked"));
    if (error.message == QLatin1String("kaspiAuth"))
        return Translator::t(lang, QStringLiteral("termKaspiAuth"));
    if (error.message == QLatin1String("kaspiTokensUnsaved"))
        return Translator::t(lang, QStringLiteral("termKaspiTokensUnsaved"));
    if (error.message == QLatin1String("kaspiKeyChanged"))
        return Translator::t(lang, QStringLiteral("termKaspiKeyChanged"));
    return error.message;
}

void TerminalCancel::fire()
{
    if (m_fired)
        return;
    // Set before the signal, so a slot that calls fire() again returns at once and one that asks
    // isFired() sees true. The signal goes out only once; whoever connects later must check
    // isFired().
    m_fired = true;
    Q_EMIT fired();
}

// Checks before casting: 1500.0 gives 1500, while 1500.5, 0, negative amounts, NaN and infinity
// throw.
qint64 requireWholeTenge(double amount)
{
    // Anything past 2^53 is no till's card payment; it also keeps the cast below defined.
    if (!std::isfinite(amount) || amount < 1 || amount > 9'007'199'254'740'992.0 || std::floor(amount) != amount)
        throw TerminalError { TerminalError::Kind::Error, QStringLiteral("fraction"), {} };
    return static_cast<qint64>(amount);
}

// The identifier wins over the name, so a renamed terminal is still found. If no identifier
// matches, the name decides, and among equal names the first in the list is taken. The provider
// must match in both passes, so terminals of different banks that share a name are not mixed up.
std::optional<TerminalRecord> findTerminalFor(const TerminalResult &payment, const QList<TerminalRecord> &terminals)
{
    if (!payment.terminalId.isEmpty()) {
        for (const TerminalRecord &terminal : terminals)
            if (terminal.provider == payment.provider && terminal.bankId == payment.terminalId)
                return terminal;
    }
    for (const TerminalRecord &terminal : terminals)
        if (terminal.provider == payment.provider && terminal.name == payment.terminalName)
            return terminal;
    return std::nullopt;
}

bool canRefundOnTerminal(const TerminalResult &payment)
{
    // A QR payment is turned away only for Halyk; a Kaspi one with a txId passes.
    return !payment.manual && !payment.txId.isEmpty()
        && !(payment.provider == kHalyk && payment.method == QLatin1String("qr"));
}

} // namespace kassa
