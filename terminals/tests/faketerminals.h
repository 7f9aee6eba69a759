/*
 * Stands in for the terminal operations in tests: each operation started becomes a Call that waits
 * until the test settles it. The functions from ops pass through begin, which records the call and
 * ties it to its cancel signal, and then wait in until. The test finds the call with last or
 * callsOf and ends it with answer, fail, online or linked; the waiting coroutine then throws the
 * call's error or returns its value. TerminalBench adds a store, a journal, a language and a
 * terminal list. The operations point back into the fake and the bench, so both must outlive them.
 */
#pragma once

// For the terminal model tests: operations that wait until the test answers them (or their cancel
// fires), counted per kind, over a real store and journal in a temporary folder.

#include "core/i18n/translator.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "terminals/terminalhooks.h"
#include "terminals/terminaljournal.h"

#include <QJsonArray>
#include <QObject>
#include <QTemporaryDir>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace kassa::test {

// One per call, fired once: a shared signal answered twice before the event loop runs would resume
// an awaiting coroutine twice.
class Answered : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

class FakeTerminals : public QObject {
    Q_OBJECT
public:
    // Held by shared_ptr, as the test, the list and the waiting coroutine all use the same call,
    // and the QObject inside it cannot be copied.
    struct Call {
        QString kind; // "pay", "refund", "recheck", "test", "register"
        TerminalRecord terminal;
        double amount = 0;
        TerminalResult payment;
        QString processId;
        CancelPtr cancel;
        std::function<void(const QString &)> processStarted;
        bool answered = false;
        // Wins over the values below: the wait functions look at it first and throw it. Of the
        // values, each kind of call reads just its own.
        std::optional<TerminalError> error;
        std::optional<TerminalResult> result;
        std::optional<QString> bankId;
        std::optional<TerminalRecord> record;
        Answered answeredSignal;
    };
    using CallPtr = std::shared_ptr<Call>;

    // In the order started. Settled calls stay in it, so a test can count them afterwards.
    QList<CallPtr> calls;
    // How a purchase or refund ends when its cancel fires (Halyk: unknown without a process).
    TerminalError onCancel = TerminalError::unknown();
    // A terminal that goes on after the till stopped waiting (the customer already tapped the card).
    bool ignoreCancel = false;
    // Answers a call at once when set (return false to leave it waiting).
    std::function<bool(Call &)> autoAnswer;

    [[nodiscard]] QList<CallPtr> callsOf(const QString &kind) const
    {
        QList<CallPtr> found;
        for (const CallPtr &call : calls)
            if (call->kind == kind)
                found.append(call);
        return found;
    }
    // The newest call of the kind, answered or not; null when there was none.
    [[nodiscard]] CallPtr last(const QString &kind) const
    {
        const QList<CallPtr> found = callsOf(kind);
        return found.isEmpty() ? nullptr : found.last();
    }
    void answer(const CallPtr &call, const TerminalResult &result)
    {
        call->result = result;
        settle(call);
    }
    void fail(const CallPtr &call, const TerminalError &error)
    {
        call->error = error;
        settle(call);
    }
    // Without a bank id the terminal still counts as online, and the test operation returns an
    // empty optional.
    void online(const CallPtr &call, std::optional<QString> bankId = std::nullopt)
    {
        call->bankId = std::move(bankId);
        settle(call);
    }
    void linked(const CallPtr &call, const TerminalRecord &record)
    {
        call->record = record;
        settle(call);
    }

    TerminalOps ops()
    {
        TerminalOps ops;
        ops.pay = [this](TerminalRecord terminal, double amount, TerminalCall call) {
            return waitResult(begin("pay", terminal, amount, call));
        };
        ops.refund = [this](TerminalRecord terminal, double amount, TerminalResult payment, TerminalCall call) {
            CallPtr c = begin("refund", terminal, amount, call);
            c->payment = payment;
            return waitResult(c);
        };
        // begin gets an empty TerminalCall, so no cancel signal can end a recheck; it waits for
        // the test or for autoAnswer. The same holds for register below.
        ops.recheck = [this](TerminalRecord terminal, QString processId, QString) {
            CallPtr c = begin("recheck", terminal, 0, {});
            c->processId = processId;
            return waitResult(c);
        };
        ops.test = [this](TerminalRecord terminal, CancelPtr cancel) {
            // The cancel signal is wrapped in a TerminalCall because begin takes it from there.
            TerminalCall call;
            call.cancel = std::move(cancel);
            return waitTest(begin("test", terminal, 0, call));
        };
        ops.registerTill
            = [this](TerminalRecord terminal, QString) { return waitRecord(begin("register", terminal, 0, {})); };
        return ops;
    }

private:
    // The first outcome ends the call and later ones fire nothing, as when a test answers a call
    // its cancel has already ended.
    void settle(const CallPtr &call)
    {
        if (call->answered)
            return;
        call->answered = true;
        Q_EMIT call->answeredSignal.fired();
    }
    CallPtr begin(const QString &kind, const TerminalRecord &terminal, double amount, const TerminalCall &call)
    {
        auto c = std::make_shared<Call>();
        c->kind = kind;
        c->terminal = terminal;
        c->amount = amount;
        c->cancel = call.cancel;
        c->processStarted = call.processStarted;
        calls.append(c);
        if (c->cancel) {
            // The call holds its cancel signal, and the signal holds this handler; a shared
            // pointer here would close the circle and keep both alive.
            connect(c->cancel.get(), &TerminalCancel::fired, this, [this, weak = std::weak_ptr<Call>(c)] {
                const CallPtr call = weak.lock();
                if (!call || call->answered || ignoreCancel)
                    return;
                // With the defaults, a cancelled pay fails as unknown and a cancelled test as
                // offline.
                call->error = call->kind == QLatin1String("pay") || call->kind == QLatin1String("refund")
                    ? onCancel
                    : TerminalError::offline();
                settle(call);
            });
        }
        // Runs before anything waits for the call, so setting the flag is enough: until then
        // returns without waiting for the signal.
        if (autoAnswer && autoAnswer(*c))
            c->answered = true;
        return c;
    }
    // The flag is checked first because a signal fired before the wait began would be missed. The
    // shared pointer taken by value keeps the signal's object alive meanwhile.
    QCoro::Task<void> until(CallPtr call)
    {
        if (!call->answered)
            co_await qCoro(&call->answeredSignal, &Answered::fired);
    }
    QCoro::Task<TerminalResult> waitResult(CallPtr call)
    {
        co_await until(call);
        if (call->error)
            throw *call->error;
        // A call settled with neither error nor result, as by an autoAnswer that only returns
        // true, gives a default result.
        co_return call->result.value_or(TerminalResult {});
    }
    QCoro::Task<std::optional<QString>> waitTest(CallPtr call)
    {
        co_await until(call);
        if (call->error)
            throw *call->error;
        co_return call->bankId;
    }
    QCoro::Task<TerminalRecord> waitRecord(CallPtr call)
    {
        co_await until(call);
        if (call->error)
            throw *call->error;
        // Without a record from the test, the terminal comes back just as it was passed in.
        co_return call->record.value_or(call->terminal);
    }
};

// A till's store and journal in a temporary folder, with a stored terminal list.
struct TerminalBench {
    // The order of the members matters: the store is built from the folder's path, the clock and
    // the secrets, and the journal from the store. They are destroyed in reverse, so the folder is
    // removed last.
    QTemporaryDir dir;
    ManualClock clock { msFromIso("2026-12-14T09:00:00.000Z") };
    MemorySecretStore secrets;
    std::unique_ptr<LocalStore> store = std::make_unique<LocalStore>(dir.path(), "devav.db", clock, secrets);
    std::shared_ptr<TerminalJournal> journal = std::make_shared<TerminalJournal>(*store, clock);
    FakeTerminals fake;
    Language language;
    QList<TerminalRecord> terminals;
    // Counts the saves that went through; one refused by the store is not counted.
    int saves = 0;

    // A fixed language lets tests compare translated texts.
    TerminalBench() { language.setCurrent(QStringLiteral("ru")); }

    TerminalOps ops()
    {
        TerminalOps ops = fake.ops();
        ops.journal = journal;
        ops.devavName = QStringLiteral("Касса 1");
        ops.language = &language;
        ops.load = [this] { return terminals; };
        ops.save = [this](const QList<TerminalRecord> &list) {
            // Through the store, so a refusing store refuses the save.
            QJsonArray json;
            for (const TerminalRecord &terminal : list)
                json.append(terminal.toJson());
            store->setKV(QStringLiteral("terminalsTest"), json);
            // Reached only when setKV has not thrown, so after a refused save load still gives the
            // old list.
            terminals = list;
            ++saves;
        };
        // One fixed PIN gives the administrator's object; any other gives the refusal text, the
        // other half of the variant.
        ops.verifyAdmin = [](QString pin) -> QCoro::Task<std::variant<QJsonObject, QString>> {
            if (pin == QLatin1String("9999"))
                co_return QJsonObject { { "id", "a1" }, { "name", "Әсел" } };
            co_return QStringLiteral("Неверный PIN");
        };
        return ops;
    }

    // Builds a record with a bank id made from its own id: "t1" gets "t1-bank". The port and the
    // token fields keep the defaults of TerminalRecord.
    static TerminalRecord terminal(const QString &id, const QString &provider, const QString &name)
    {
        TerminalRecord record;
        record.id = id;
        record.provider = provider;
        record.name = name;
        record.host = QStringLiteral("192.168.1.50");
        record.bankId = id + QStringLiteral("-bank");
        return record;
    }
};

} // namespace kassa::test
