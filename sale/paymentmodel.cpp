#include "sale/paymentmodel.h"

#include "catalog/normalize.h"
#include "catalog/searchforms.h"
#include "core/money/money.h"

#include <QRegularExpression>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <functional>

namespace kassa {

namespace {

const QLatin1String kNormal("normal");
const QLatin1String kMixed("mixed");
const QLatin1String kDebt("debt");
const QLatin1String kCash("cash");
const QLatin1String kCard("card");
const QLatin1String kTendered("tendered");
const QLatin1String kPrepaid("prepaid");

constexpr double kQuickCash[] = { 500, 1000, 2000, 5000, 10000, 20000 };

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

} // namespace

PaymentModel::PaymentModel(QObject *parent)
    : QObject(parent)
{
}

void PaymentModel::open(double total, const QJsonArray &clients, bool canGiveDebt)
{
    m_total = total;
    m_clients = clients;
    m_canGiveDebt = canGiveDebt;
    m_mode = kNormal;
    m_method = kCash;
    m_tendered.clear();
    m_card.clear();
    m_cash.clear();
    m_prepaid.clear();
    m_enteredSide = kCard;
    m_activeField = kTendered;
    m_fresh = true;
    m_attempted = false;
    m_clientSearch.clear();
    m_clientIndex = -1;
    m_busy = false;
    m_payments.clear();
    m_confirmedChange = 0;
    m_customer.reset();
    Q_EMIT changed();
}

double PaymentModel::valueOf(const QString &text)
{
    QString normalised = text.trimmed();
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

QString PaymentModel::amountText(double amount)
{
    QString text = QString::number(amount, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString PaymentModel::typedAmount(const QString &entry)
{
    static const QRegularExpression typed(QStringLiteral("^[0-9]*([.,][0-9]*)?$"));
    if (!typed.match(entry).hasMatch())
        return entry; // already shown as an amount (the computed side)
    const qsizetype comma = entry.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    const QString whole = comma < 0 ? entry : entry.left(comma);
    QString shown;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            shown += QChar(0x00A0); // the no-break space of formatAmount
        shown += whole.at(i);
    }
    if (comma >= 0)
        shown += QLatin1Char(',') + entry.mid(comma + 1);
    return shown;
}

QString PaymentModel::totalText() const
{
    return formatMoney(m_total);
}

QString PaymentModel::totalAmountText() const
{
    return formatAmount(m_total);
}

QString PaymentModel::activeText() const
{
    const QString *text = const_cast<PaymentModel *>(this)->fieldText(m_activeField);
    return text ? *text : QString();
}

QString *PaymentModel::fieldText(const QString &field)
{
    if (field == kTendered)
        return &m_tendered;
    if (field == kCard)
        return &m_card;
    if (field == kCash)
        return &m_cash;
    if (field == kPrepaid)
        return &m_prepaid;
    return nullptr;
}

bool PaymentModel::keypadShown() const
{
    return m_mode != kNormal || m_method == kCash;
}

bool PaymentModel::quickCashShown() const
{
    return m_mode == kMixed || (m_mode == kNormal && m_method == kCash);
}

QVariantList PaymentModel::quickCash() const
{
    QVariantList list;
    for (const double amount : kQuickCash)
        list.append(QVariantMap { { QStringLiteral("amount"), amount },
            { QStringLiteral("text"), QStringLiteral("+") + formatAmount(amount) } });
    return list;
}

double PaymentModel::entered() const
{
    return std::min(valueOf(m_enteredSide == kCard ? m_card : m_cash), m_total);
}

double PaymentModel::paidNow() const
{
    return std::min(valueOf(m_prepaid), m_total);
}

double PaymentModel::cashDue() const
{
    if (m_mode == kMixed)
        return m_enteredSide == kCard ? roundMoney(m_total - entered()) : entered();
    if (m_mode == kDebt)
        return paidNow();
    return m_method == kCash ? m_total : 0;
}

double PaymentModel::cardAmount() const
{
    if (m_mode == kMixed)
        return m_enteredSide == kCard ? entered() : roundMoney(m_total - entered());
    if (m_mode == kDebt)
        return 0;
    return m_method == kCard ? m_total : 0;
}

double PaymentModel::debtAmount() const
{
    return m_mode == kDebt ? roundMoney(m_total - paidNow()) : 0;
}

double PaymentModel::received() const
{
    // With nothing to pay no cash is taken: money typed into the field is handed straight back, so
    // the receipt records neither a tender nor a change.
    if (m_mode == kNormal && m_method == kCash && !m_tendered.isEmpty() && m_total > 0)
        return valueOf(m_tendered);
    return cashDue();
}

double PaymentModel::change() const
{
    return roundMoney(std::max(received() - cashDue(), 0.0));
}

double PaymentModel::shortage() const
{
    return roundMoney(std::max(cashDue() - received(), 0.0));
}

QString PaymentModel::computedText() const
{
    if (m_mode != kMixed)
        return {};
    return formatAmount(m_enteredSide == kCard ? cashDue() : cardAmount());
}

QString PaymentModel::enteredText() const
{
    return m_mode == kMixed ? formatAmount(entered()) : QString();
}

PaymentModel::Check PaymentModel::check() const
{
    if (m_mode == kMixed && (cardAmount() <= 0 || cashDue() <= 0))
        return { m_enteredSide, QStringLiteral("mixedNeedBoth") };
    if (shortage() > 0)
        return { QString(kTendered), QString() };
    if (change() > kChangeLimit)
        return { QString(kTendered), QStringLiteral("changeTooBig") };
    if (m_mode == kDebt && !hasClient())
        return { QStringLiteral("client"), QStringLiteral("needClient") };
    return {};
}

QString PaymentModel::resultKind() const
{
    if (m_mode == kDebt)
        return QString(kDebt);
    if (m_mode == kMixed)
        return {};
    if (m_method == kCard)
        return QString(kCard);
    if (shortage() > 0)
        return QStringLiteral("shortage");
    if (m_tendered.isEmpty() || m_total <= 0)
        return QStringLiteral("noChange");
    return QStringLiteral("change");
}

QString PaymentModel::resultText() const
{
    const QString kind = resultKind();
    if (kind == kDebt)
        return formatMoney(debtAmount());
    if (kind == QLatin1String("shortage"))
        return formatMoney(shortage());
    if (kind == QLatin1String("change"))
        return formatMoney(change());
    return {};
}

QString PaymentModel::debtAfterText() const
{
    if (m_mode != kDebt || !hasClient())
        return {};
    return formatMoney(roundMoney(client().value(QLatin1String("debt")).toDouble() + debtAmount()));
}

QJsonObject PaymentModel::client() const
{
    return m_clientIndex >= 0 && m_clientIndex < m_clients.size() ? m_clients.at(m_clientIndex).toObject()
                                                                  : QJsonObject();
}

void PaymentModel::setClientSearch(const QString &text)
{
    if (text == m_clientSearch)
        return;
    m_clientSearch = text;
    Q_EMIT changed();
}

void PaymentModel::setForgiving(bool forgiving)
{
    if (forgiving == m_forgiving)
        return;
    m_forgiving = forgiving;
    Q_EMIT changed();
}

QVariantList PaymentModel::clientMatches() const
{
    const QString query = normalizeSearch(m_clientSearch.trimmed());
    const QString queryDigits = digitsOf(query);
    QVariantList rows;
    std::vector<bool> listed(size_t(m_clients.size()), false);
    auto add = [&](qsizetype i, const QJsonObject &client, bool guess) {
        const double debt = client.value(QLatin1String("debt")).toDouble();
        const bool first = guess && std::none_of(rows.begin(), rows.end(), [](const QVariant &row) {
            return row.toMap().value(QStringLiteral("guess")).toBool();
        });
        rows.append(QVariantMap { { QStringLiteral("index"), int(i) },
            { QStringLiteral("name"), client.value(QLatin1String("name")).toString() },
            { QStringLiteral("phone"), client.value(QLatin1String("phone")).toString() },
            { QStringLiteral("debtText"), debt != 0 ? formatMoney(debt) : QString() },
            { QStringLiteral("guess"), guess }, { QStringLiteral("guessFirst"), first } });
        listed[size_t(i)] = true;
    };
    // The name rule of each tier: the text in the name, then another form of it, then its words with
    // one edit in those of four letters or more. A phone is matched by its digits only, never forgiven.
    std::vector<std::function<bool(const QString &)>> tiers { [&query](const QString &name) {
        return name.contains(query);
    } };
    const bool forgiving = m_forgiving && std::any_of(query.begin(), query.end(), [](QChar c) { return c.isLetter(); });
    if (forgiving) {
        for (const QString &form : otherForms(query))
            tiers.push_back([form](const QString &name) { return name.contains(form); });
        const QStringList words = query.split(u' ', Qt::SkipEmptyParts);
        if (std::any_of(words.begin(), words.end(), [](const QString &w) { return w.size() >= kFuzzyMinLength; }))
            tiers.push_back([words](const QString &name) {
                // Every word there, and one of the long ones only with its edit: the words found as
                // typed but apart ("клиент 17" for "клиент 7") are no typo.
                bool edited = false;
                for (const QString &w : words) {
                    if (name.contains(w))
                        continue;
                    if (w.size() < kFuzzyMinLength || !withinOneEdit(name, w, false))
                        return false;
                    edited = true;
                }
                return edited;
            });
    }
    for (size_t tier = 0; tier < tiers.size() && rows.size() < kMaxClients; ++tier) {
        for (qsizetype i = 0; i < m_clients.size() && rows.size() < kMaxClients; ++i) {
            if (listed[size_t(i)])
                continue;
            const QJsonObject client = m_clients.at(i).toObject();
            const QString name = normalizeSearch(client.value(QLatin1String("name")).toString());
            const bool byPhone = tier == 0 && !queryDigits.isEmpty()
                && digitsOf(client.value(QLatin1String("phone")).toString()).contains(queryDigits);
            if (query.isEmpty() || byPhone || tiers[tier](name))
                add(i, client, tier > 0);
        }
    }
    return rows;
}

QString PaymentModel::clientName() const
{
    return client().value(QLatin1String("name")).toString();
}

QString PaymentModel::clientDebtText() const
{
    const double debt = client().value(QLatin1String("debt")).toDouble();
    return hasClient() && debt != 0 ? formatMoney(debt) : QString();
}

void PaymentModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void PaymentModel::setMode(const QString &mode)
{
    if (mode == m_mode || (mode != kNormal && mode != kMixed && mode != kDebt))
        return;
    if (mode == kDebt && !m_canGiveDebt)
        return;
    m_mode = mode;
    m_tendered.clear();
    m_attempted = false;
    m_fresh = true;
    m_activeField = mode == kMixed ? m_enteredSide : mode == kDebt ? QString(kPrepaid) : QString(kTendered);
    Q_EMIT changed();
}

void PaymentModel::setMethod(const QString &method)
{
    if (m_mode != kNormal || method == m_method || (method != kCash && method != kCard))
        return;
    m_method = method;
    Q_EMIT changed();
}

void PaymentModel::touchField(const QString &field)
{
    const bool belongs = (m_mode == kNormal && field == kTendered && m_method == kCash)
        || (m_mode == kMixed && (field == kCard || field == kCash)) || (m_mode == kDebt && field == kPrepaid);
    if (!belongs)
        return;
    if (m_mode == kMixed && field != m_enteredSide) {
        // The computed side becomes the one typed, starting from what it showed.
        const double shown = field == kCard ? cardAmount() : cashDue();
        *fieldText(field) = amountText(shown);
        m_enteredSide = field;
    }
    m_activeField = field;
    m_fresh = true;
    Q_EMIT changed();
}

void PaymentModel::keypadChange(const QString &proposed)
{
    QString *text = fieldText(m_activeField);
    if (!text || !keypadShown())
        return;
    QString next = proposed;
    if (m_fresh && proposed.size() > text->size() && proposed.startsWith(*text)) {
        // The first key after a touch replaces the field instead of extending it.
        next = proposed.mid(text->size());
        if (next.startsWith(QLatin1Char('.')))
            next.prepend(QLatin1Char('0'));
    }
    *text = next;
    m_fresh = false;
    Q_EMIT changed();
}

void PaymentModel::addQuickCash(double amount)
{
    if (!quickCashShown())
        return;
    const QString field = m_mode == kMixed ? m_enteredSide : QString(kTendered);
    QString *text = fieldText(field);
    *text = amountText(roundMoney(valueOf(*text) + amount));
    m_activeField = field;
    m_fresh = false;
    Q_EMIT changed();
}

void PaymentModel::chooseClient(int index)
{
    if (index < 0 || index >= m_clients.size())
        return;
    m_clientIndex = index;
    Q_EMIT changed();
}

void PaymentModel::removeClient()
{
    if (m_clientIndex < 0)
        return;
    m_clientIndex = -1;
    Q_EMIT changed();
}

bool PaymentModel::confirm()
{
    if (m_busy)
        return false;
    m_attempted = true;
    if (!check().field.isEmpty()) {
        Q_EMIT changed();
        return false;
    }
    QList<Payment> payments;
    const double cash = cashDue();
    const double card = cardAmount();
    const double debt = debtAmount();
    if (cash > 0)
        payments.append({ QString(kCash), cash, received(), {} });
    if (card > 0)
        payments.append({ QString(kCard), card, std::nullopt, {} });
    if (debt > 0)
        payments.append({ QString(kDebt), debt, std::nullopt, {} });
    if (payments.isEmpty())
        payments.append({ QString(kCash), 0, 0.0, {} });
    m_payments = payments;
    m_confirmedChange = change();
    m_customer.reset();
    if (hasClient()) {
        const QJsonObject chosen = client();
        m_customer = Party::fromJson(chosen);
    }
    m_busy = true;
    Q_EMIT changed();
    Q_EMIT confirmed();
    return true;
}

} // namespace kassa
