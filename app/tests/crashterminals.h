#pragma once

// The crash test's bank terminals: a Kaspi and a Halyk simulator on 127.0.0.1 whose every purchase and
// refund gets an outcome drawn from the campaign's seed (approved at once or slowly, declined, never
// answered), and the audit of a till's store against what the terminals themselves approved.

#include "core/time/clock.h"
#include "tools/terminalsim/terminalsim.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

namespace kassa::test {

class CrashTerminals {
public:
    // An operation a terminal approved, whether or not the till heard of it.
    struct Charge {
        QString provider; // "kaspi" or "halyk"
        QString kind; // "purchase" or "refund"
        qint64 amount = 0;
        QString txId;

        // How a cashier names it from the terminal's screen (the driver's truth file).
        [[nodiscard]] QString key() const { return QStringLiteral("%1 %2 %3").arg(provider, kind).arg(amount); }
    };

    // What one snapshot of the store shows against the terminals' records.
    struct Audit {
        QSet<QString> open; // ids of the open attempts a login lists
        QHash<QString, QJsonObject> openAttempts; // by id
        QStringList lost; // approved, and neither a stored record nor an open attempt
        QStringList unapproved; // a stored card payment or card refund no terminal approved
        QStringList recordedTwice; // one terminal operation behind two stored records
        QStringList chargedTwice; // the terminals approved the same sale or refund twice
    };

    explicit CrashTerminals(QRandomGenerator &random)
        : m_random(random)
        , m_kaspi(m_clock)
        , m_halyk(m_clock)
    {
        QObject::connect(&m_kaspi, &TerminalSimulator::requestReceived, &m_kaspi, [this](const QString &operation) {
            if (operation == QLatin1String("/v2/payment") || operation == QLatin1String("/v2/refund"))
                scriptKaspi(operation);
        });
        QObject::connect(&m_halyk, &TerminalSimulator::requestReceived, &m_halyk, [this](const QString &operation) {
            if (operation == QLatin1String("purchase") || operation == QLatin1String("refund"))
                scriptHalyk(operation);
        });
    }

    bool listen() { return m_kaspi.listen() && m_halyk.listen(); }
    [[nodiscard]] QStringList driverArgs() const
    {
        return { "--kaspi", QString::number(m_kaspi.port()), "--halyk", QString::number(m_halyk.port()) };
    }

    // Calm: every operation is approved at once (runs that must reach a named point).
    void setCalm(bool calm) { m_calm = calm; }
    // The next operation is approved slowly, so that a kill can land while it is open.
    void armSlow() { m_slowNext = true; }
    // Purchases and refunds received so far.
    [[nodiscard]] int operations() const { return m_operations; }
    // How many operations got each outcome ("kaspi purchase slow" ...), over the campaign.
    [[nodiscard]] const QHash<QString, int> &outcomes() const { return m_outcomes; }

    [[nodiscard]] QList<Charge> approved() const
    {
        QList<Charge> charges;
        for (const KaspiSimulator::Process &process : m_kaspi.approved())
            charges.append({ "kaspi", process.kind == QLatin1String("payment") ? "purchase" : "refund", process.amount,
                process.txId });
        for (const HalykSimulator::Operation &operation : m_halyk.approved)
            charges.append({ "halyk", operation.task, operation.amount, operation.rrn });
        return charges;
    }

    // receipts and refunds: the stored records; attempts: the journal as stored (kv terminalAttempts).
    [[nodiscard]] Audit audit(
        const QList<QJsonObject> &receipts, const QList<QJsonObject> &refunds, const QJsonArray &attempts) const
    {
        Audit audit;
        QSet<QString> receiptUuids, refundAttempts;
        for (const QJsonObject &receipt : receipts)
            receiptUuids.insert(receipt.value("uuid").toString());
        for (const QJsonObject &refund : refunds)
            refundAttempts.insert(refund.value("attemptId").toString());
        // The list a login shows: the journal without the attempts whose record is stored.
        for (const QJsonValue &value : attempts) {
            const QJsonObject attempt = value.toObject();
            const bool recorded = attempt.value("kind") == QLatin1String("purchase")
                ? receiptUuids.contains(attempt.value("saleUuid").toString())
                : refundAttempts.contains(attempt.value("id").toString());
            if (!recorded) {
                audit.open.insert(attempt.value("id").toString());
                audit.openAttempts.insert(attempt.value("id").toString(), attempt);
            }
        }

        // The stored card records, by the terminal operation behind them.
        struct Stored {
            QString provider, kind, txId, uuid;
            qint64 amount = 0;
            bool manual = false;
        };
        QList<Stored> stored;
        for (const QJsonObject &receipt : receipts)
            for (const QJsonValue payment : receipt.value("payments").toArray())
                if (payment["method"] == QLatin1String("card") && payment["terminal"].isObject())
                    stored.append({ payment["terminal"]["provider"].toString(), "purchase",
                        payment["terminal"]["txId"].toString(), receipt.value("uuid").toString(),
                        qint64(payment["amount"].toDouble()), payment["terminal"]["manual"].toBool() });
        for (const QJsonObject &refund : refunds)
            if (refund.value("terminal").isObject())
                stored.append({ refund["terminal"]["provider"].toString(), "refund",
                    refund["terminal"]["txId"].toString(), refund.value("uuid").toString(),
                    qint64(refund.value("total").toDouble()), refund["terminal"]["manual"].toBool() });

        const QList<Charge> charges = approved();
        QHash<QString, int> approvals;
        for (const Charge &charge : charges)
            if (++approvals[charge.key()] == 2)
                audit.chargedTwice.append(charge.key());
        // Amounts are never repeated by the driver: one operation, one stored record at most.
        QHash<QString, int> records;
        for (const Stored &record : stored) {
            const QString key = QStringLiteral("%1 %2 %3").arg(record.provider, record.kind).arg(record.amount);
            if (++records[key] == 2)
                audit.recordedTwice.append(key);
            const bool known = std::any_of(charges.begin(), charges.end(), [&](const Charge &charge) {
                return charge.key() == key && (record.manual || charge.txId == record.txId);
            });
            if (!known)
                audit.unapproved.append(QStringLiteral("%1 %2 (txId %3%4)")
                                            .arg(record.uuid, key, record.txId, record.manual ? ", by hand" : ""));
        }
        for (const Charge &charge : charges) {
            if (records.contains(charge.key()))
                continue;
            const bool open
                = std::any_of(audit.openAttempts.cbegin(), audit.openAttempts.cend(), [&](const QJsonObject &attempt) {
                      return attempt.value("provider").toString() == charge.provider
                          && attempt.value("kind").toString() == charge.kind
                          && qint64(attempt.value("amount").toDouble()) == charge.amount;
                  });
            if (!open)
                audit.lost.append(charge.key() + " txId " + charge.txId);
        }
        return audit;
    }

    // What the terminals approved that the store does not hold as a record: one key a line.
    [[nodiscard]] QByteArray truth(const QList<QJsonObject> &receipts, const QList<QJsonObject> &refunds) const
    {
        QSet<QString> recorded;
        for (const QJsonObject &receipt : receipts)
            for (const QJsonValue payment : receipt.value("payments").toArray())
                if (payment["method"] == QLatin1String("card") && payment["terminal"].isObject())
                    recorded.insert(QStringLiteral("%1 purchase %2")
                                        .arg(payment["terminal"]["provider"].toString())
                                        .arg(qint64(payment["amount"].toDouble())));
        for (const QJsonObject &refund : refunds)
            if (refund.value("terminal").isObject())
                recorded.insert(QStringLiteral("%1 refund %2")
                                    .arg(refund["terminal"]["provider"].toString())
                                    .arg(qint64(refund.value("total").toDouble())));
        QByteArray text;
        for (const Charge &charge : approved())
            if (!recorded.contains(charge.key()))
                text += charge.key().toUtf8() + '\n';
        return text;
    }

private:
    enum class Outcome { Fast, Slow, Decline, Never };

    Outcome draw()
    {
        if (m_calm)
            return Outcome::Fast;
        if (std::exchange(m_slowNext, false))
            return Outcome::Slow;
        const int roll = int(m_random.bounded(100));
        return roll < 45 ? Outcome::Fast : roll < 65 ? Outcome::Slow : roll < 85 ? Outcome::Decline : Outcome::Never;
    }

    void note(const char *provider, const QString &kind, const char *outcome)
    {
        ++m_operations;
        ++m_outcomes[QStringLiteral("%1 %2 %3").arg(provider, kind, outcome)];
    }

    // Set while the request is being received: its process takes this script, or the fault answers.
    void scriptKaspi(const QString &operation)
    {
        const QString kind = operation == QLatin1String("/v2/payment") ? "purchase" : "refund";
        KaspiSimulator::Script script;
        switch (draw()) {
        case Outcome::Fast:
            script.processMs = m_random.bounded(0, 300);
            note("kaspi", kind, "approved");
            break;
        case Outcome::Slow:
            script.processMs = m_random.bounded(1500, 3000);
            note("kaspi", kind, "approved slowly");
            break;
        case Outcome::Decline:
            script.outcome = KaspiSimulator::Script::Fail;
            script.failMessage = QStringLiteral("Недостаточно средств");
            script.processMs = m_random.bounded(0, 500);
            note("kaspi", kind, "declined");
            break;
        case Outcome::Never:
            if (m_random.bounded(2) == 0) {
                // The start is taken and never answered: no process is made.
                TerminalSimulator::Fault silent;
                silent.kind = TerminalSimulator::Fault::Silent;
                m_kaspi.setFault(operation, silent);
                note("kaspi", kind, "start never answered");
            } else {
                script.outcome = KaspiSimulator::Script::Running;
                note("kaspi", kind, "never finished");
            }
            break;
        }
        m_kaspi.script = script;
    }

    void scriptHalyk(const QString &task)
    {
        HalykSimulator::Script script;
        switch (draw()) {
        case Outcome::Fast:
            script.operationMs = m_random.bounded(0, 200);
            note("halyk", task, "approved");
            break;
        case Outcome::Slow:
            script.operationMs = m_random.bounded(1500, 3000);
            note("halyk", task, "approved slowly");
            break;
        case Outcome::Decline:
            script.result = QStringLiteral("05");
            script.msg = QStringLiteral("Недостаточно средств");
            note("halyk", task, "declined");
            break;
        case Outcome::Never: {
            TerminalSimulator::Fault silent;
            silent.kind = TerminalSimulator::Fault::Silent;
            m_halyk.setFault(task, silent);
            note("halyk", task, "never answered");
            break;
        }
        }
        m_halyk.script = script;
    }

    QRandomGenerator &m_random;
    SystemClock m_clock; // the driver waits in real time
    KaspiSimulator m_kaspi;
    HalykSimulator m_halyk;
    bool m_calm = false;
    bool m_slowNext = false;
    int m_operations = 0;
    QHash<QString, int> m_outcomes;
};

} // namespace kassa::test
