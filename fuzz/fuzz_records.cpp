// The records the till reads back from its own store: sale receipts, refunds, held sales, cash moves,
// session events, terminal attempts, terminal records and results, settings, cart lines, cards and
// clients. The first byte picks the record, the rest is its stored JSON text. Each record is read,
// used the way the till uses it (refund limits, payloads, drawer, shift report, attempt recovery) and
// written again; a record with an equality must read back from what it wrote unchanged. The last kind
// puts the value into a real store (counters, lists, receipt rows) and reads it back there.

#include "core/records/card.h"
#include "core/records/client.h"
#include "core/records/sessionevent.h"
#include "core/settings/appsettings.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "display/displaysettings.h"
#include "display/serialservice.h"
#include "fuzz/fuzzsupport.h"
#include "app/attemptrecord.h"
#include "sale/heldsale.h"
#include "sale/receiptmaking.h"
#include "sale/refundrules.h"
#include "shift/cashdrawer.h"
#include "shift/shiftreport.h"
#include "sync/outbox.h"
#include "terminals/terminaljournal.h"
#include "terminals/terminalops.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace kassa;

namespace {

struct Till {
    ManualClock clock;
    MemorySecretStore secrets;
    QTemporaryDir dir { QDir::tempPath() + QStringLiteral("/kassa-fuzz-XXXXXX") };
    std::unique_ptr<LocalStore> store;
};

Till *till = nullptr;

template <typename T> void readsBack(const T &record, const char *what)
{
    if (!(T::fromJson(record.toJson()) == record))
        fuzz::fail(QByteArray(what) + " does not read back from its stored form");
}

// The same text again: what the till writes is what it reads next time.
template <typename T> void writesStably(const T &record, const char *what)
{
    const QJsonObject once = record.toJson();
    if (T::fromJson(once).toJson() != once)
        fuzz::fail(QByteArray(what) + " changes when written a second time");
}

void receiptRecord(const QJsonObject &json)
{
    const Receipt receipt = Receipt::fromJson(json);
    writesStably(receipt, "a receipt");
    (void)salePayload(receipt);
    (void)purchaseSnapshot(receipt);
    const QList<double> remaining = remainingQty(receipt, {});
    (void)refundLines(receipt, remaining);
    (void)refundTotal(receipt, remaining);
    (void)discountRatio(receipt);
    for (const QString &method : offeredMethods(receipt, {}))
        (void)refundableWith(receipt, {}, method);
    (void)shiftReportFrom(QJsonObject { { QStringLiteral("id"), receipt.cashierId } }, QString(), QString(),
        { receipt }, {}, std::nullopt);
}

// {"receipt": {...}, "refunds": [...]}: the limits of a receipt against its refunds.
void refundRecords(const QJsonObject &json)
{
    const Receipt receipt = Receipt::fromJson(json.value(QLatin1String("receipt")).toObject());
    const QJsonArray list = json.value(QLatin1String("refunds")).toArray();
    const QList<Refund> refunds = refundsOf(refundsFromJson(list), receipt.uuid);
    for (const QJsonValue &value : list) {
        writesStably(Refund::fromJson(value.toObject()), "a refund");
        (void)refundPayload(Refund::fromJson(value.toObject()));
    }
    (void)refundedSoFar(receipt, refunds);
    const QList<double> remaining = remainingQty(receipt, refunds);
    (void)isFullyRefunded(receipt, refunds);
    for (const QString &method : offeredMethods(receipt, refunds)) {
        const QList<RefundLine> lines = refundLines(receipt, remaining);
        const double total = refundTotal(receipt, remaining);
        (void)overLimit(total, refundableWith(receipt, refunds, method));
        const RefundRequest request { lines, method, total, QJsonValue() };
        const Refund refund
            = makeRefund(receipt, request, 1, QJsonObject { { QStringLiteral("id"), 1 } }, QJsonObject(), till->clock);
        writesStably(refund, "a new refund");
        (void)refundSnapshot(receipt, request, QJsonObject());
    }
    (void)shiftReportFrom(QJsonObject(), QString(), QString(), { receipt }, refundsFromJson(list), DrawerFigures {});
}

// {"moves": [...], "refunds": [...], "typed": "..."}: the drawer's ledger and the amount entry.
void drawerRecords(const QJsonObject &json)
{
    const QJsonArray moves = json.value(QLatin1String("moves")).toArray();
    for (const QJsonValue &value : moves) {
        readsBack(CashMove::fromJson(value.toObject()), "a cash move");
        (void)cashMovePayload(CashMove::fromJson(value.toObject()));
    }
    const DrawerState state = drawerStateFrom(
        moves, json.value(QLatin1String("refunds")).toArray(), [](const QString &) { return 1000.0; });
    const QString typed = json.value(QLatin1String("typed")).toString();
    for (const char *kind : { "set", "in", "out" })
        (void)checkCashMoveAmount(QLatin1String(kind), typed, state);
}

void attemptRecord(const QJsonObject &json)
{
    const TerminalAttempt attempt = TerminalAttempt::fromJson(json);
    writesStably(attempt, "a terminal attempt");
    const TerminalResult result = TerminalResult::fromJson(json.value(QLatin1String("result")).toObject());
    try {
        (void)receiptOfAttempt(attempt, result, 7, till->clock).toJson();
    } catch (const StoreError &) {
    }
    try {
        const RefundSnapshot refund = refundOfAttempt(attempt, result);
        (void)refundLines(refund.receipt, remainingQty(refund.receipt, {}));
    } catch (const StoreError &) {
    }
}

void terminalRecords(const QJsonObject &json)
{
    const TerminalRecord terminal = TerminalRecord::fromJson(json);
    readsBack(terminal, "a terminal record");
    const TerminalResult result = TerminalResult::fromJson(json);
    readsBack(result, "a terminal result");
    (void)canRefundOnTerminal(result);
    (void)findTerminalFor(result, { terminal });
}

void settingsRecords(const QJsonObject &json)
{
    const AppSettings settings = AppSettings::fromStored(json);
    if (AppSettings::fromStored(settings.toJson()) != settings)
        fuzz::fail("the settings do not read back from their stored form");
    (void)DeviceLink::fromStored(json);
    readsBack(DisplaySettings::fromJson(settings.vfd), "the display settings");
    readsBack(PortInfo::fromJson(json), "a serial port");
}

void smallRecords(const QJsonObject &json)
{
    writesStably(CartLine::fromJson(json), "a cart line");
    writesStably(Card::fromJson(json), "a card");
    writesStably(Client::fromJson(json), "a client");
    writesStably(SessionEvent::fromJson(json), "a session event");
    (void)sessionEventPayload(SessionEvent::fromJson(json));
    const HeldSale held = HeldSale::fromJson(json);
    writesStably(held, "a held sale");
    (void)held.sum();
}

// The value under one of the keys the till reads numbers and lists from, and as a stored receipt.
void storedValue(const QByteArray &text)
{
    LocalStore &store = *till->store;
    const QJsonArray wrapped = QJsonDocument::fromJson("[" + text + "]").array();
    if (wrapped.size() != 1)
        return;
    const QJsonValue value = wrapped.first();
    static const QString keys[] = { QStringLiteral("receiptNo"), QStringLiteral("refundNo"), TerminalJournal::kKey,
        QStringLiteral("terminals"), QStringLiteral("cashMoves"), QStringLiteral("refunds") };
    const QString &key = keys[size_t(text.size()) % std::size(keys)];
    try {
        store.setKV(key, value);
        (void)takeNextReceiptNo(store);
        (void)takeNextRefundNo(store);
        (void)TerminalJournal(store, till->clock).openAttempts();
        (void)loadTerminals(store);
        (void)computeDrawerState(store);
        if (value.isObject()) {
            QJsonObject receipt = value.toObject();
            // A handful of rows, rewritten again and again, so the store stays small.
            receipt.insert(QStringLiteral("uuid"), QString::number(text.size() % 4));
            store.putReceipt(receipt);
            (void)store.listReceiptSummaries(QString(), QStringLiteral("9999"));
            (void)store.listUnsentReceiptSummaries();
            (void)store.sumReceiptCash(QString());
            (void)store.maxReceiptNo();
            for (const QJsonObject &stored : store.listReceiptsSince(QString()))
                (void)Receipt::fromJson(stored);
        }
    } catch (const StoreError &) {
        // A value the store refuses, or a list whose records cannot be used: reported, not a crash.
    }
    store.delKV(key);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startCoreApplication();
    till = new Till;
    till->store = std::make_unique<LocalStore>(till->dir.path(), QStringLiteral("fuzz.db"), till->clock, till->secrets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray text = fuzz::bytes(data + 1, size - 1);
    const QJsonObject json = fuzz::objectOf(text);
    switch (data[0] % 9) {
    case 0:
        receiptRecord(json);
        break;
    case 1:
        refundRecords(json);
        break;
    case 2:
        drawerRecords(json);
        break;
    case 3:
        attemptRecord(json);
        break;
    case 4:
        terminalRecords(json);
        break;
    case 5:
        settingsRecords(json);
        break;
    case 6:
        smallRecords(json);
        break;
    default:
        storedValue(text);
        break;
    }
    return 0;
}
