// The back-office server's answers: status, headers and body of each reply come from the input and go
// through the real request function and server client, then into the mappers the till applies to
// them (price tiers, scale prefixes, catalog items and index, quick sections, cards and clients, a
// cashier's rights), and through one outbox pass over a real store.

#include "catalog/barcodeindex.h"
#include "catalog/pricetiers.h"
#include "catalog/quickitems.h"
#include "catalog/rights.h"
#include "core/records/card.h"
#include "core/records/client.h"
#include "core/records/receipt.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "fuzz/fuzzsupport.h"
#include "sale/receiptcards.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace kassa;

namespace {

// One instance serves the whole process, so clock and store carry over from one input to the next.
// The store is declared last because it is built from the clock, the secrets and the directory,
// and so would be destroyed before them.
struct Till {
    ManualClock clock;
    fuzz::ScriptedNetwork network;
    MemorySecretStore secrets;
    // The X characters are replaced by a unique suffix, so fuzzers running side by side do not
    // share a store.
    QTemporaryDir dir { QDir::tempPath() + QStringLiteral("/kassa-fuzz-XXXXXX") };
    std::unique_ptr<LocalStore> store;
};

Till *till = nullptr;

// An absent key or a value of the wrong type turns into an empty object or array, so the mappers
// run for any answer.
void mapBootstrap(const QJsonObject &boot)
{
    const QJsonObject shop = boot.value(QLatin1String("shop")).toObject();
    const auto tiers = priceTiersFromJson(shop.value(QLatin1String("priceTiers")).toArray());
    (void)tierColour(tiers, defaultTierCode(tiers));
    // Only a string is passed on, even an empty one. A number, null or absent value becomes
    // nullopt, which the parser must take as well.
    const QJsonValue prefixes = boot.value(QLatin1String("settings")).toObject().value(QLatin1String("scalePrefixes"));
    (void)parseScalePrefixes(prefixes.isString() ? std::optional(prefixes.toString()) : std::nullopt);
}

void mapCashier(const QJsonObject &cashier)
{
    (void)hasRight(cashier, QStringLiteral("posMinimize"));
    (void)isOwner(cashier);
}

// Builds the index, looks up each item by its id and barcodes, then walks the quick sections.
// Results are dropped; the point is that no catalog breaks these steps.
void mapCatalog(const QJsonObject &catalog)
{
    const BarcodeIndex index = buildBarcodeIndex(catalogItemsFromJson(catalog.value(QLatin1String("items")).toArray()));
    const auto tiers = priceTiersFromJson(catalog.value(QLatin1String("priceTiers")).toArray());
    const QString tier = defaultTierCode(tiers);
    for (uint32_t row = 0; row < index.items().size(); ++row) {
        const CatalogItem item = index.items().at(row);
        (void)priceFor(item, tier, tier);
        (void)index.itemById(item.id);
        for (const QString &code : item.barcodes)
            (void)findByBarcode(index, code);
    }
    // Declared after index and tier, so it is destroyed before them; the price callback holds tier
    // by reference.
    QuickItems quick;
    quick.open(quickSectionsFromJson(catalog.value(QLatin1String("quickSections")).toArray()), index,
        [&tier](const CatalogItem &item) { return priceFor(item, tier, tier); });
    // Opens each section, toggles its tiles and goes back before the next one. Both row counts are
    // read again on every step, so a model that changes meanwhile is not indexed by an old count.
    for (int row = 0; row < quick.sections()->rowCount(); ++row) {
        quick.openSection(row);
        for (int tile = 0; tile < quick.tiles()->rowCount(); ++tile)
            quick.toggle(tile);
        quick.back();
    }
    quick.addSelected();
}

void mapCards(const QJsonArray &cards)
{
    // The whole list goes to cardsAfterReceipt once per card, so work grows with the square of its
    // length: 10 cards make 10 calls over 10 cards.
    for (const QJsonValue &value : cards) {
        const Card card = Card::fromJson(value.toObject());
        (void)card.isExpiredAt(till->clock.nowMs());
        (void)card.toJson();
        // A receipt that used the card: its balance, first use and end as the till writes them back.
        Receipt receipt;
        receipt.createdAt = QStringLiteral("2026-12-16T10:00:00.000+05:00");
        receipt.card = ReceiptCard::fromCard(value.toObject());
        // 150 paid in bonus and 12.5 accrued below, so the card update has both a spent and an
        // earned amount to apply.
        receipt.payments = { Payment { QStringLiteral("bonus"), 150, std::nullopt, QJsonValue() } };
        receipt.bonusAccrued = 12.5;
        (void)cardsAfterReceipt(cards, receipt);
    }
}

void mapClients(const QJsonArray &clients)
{
    for (const QJsonValue &value : clients)
        (void)Client::fromJson(value.toObject()).toJson();
}

// One pending record of each kind, so a pass sends a sale, a refund, a cash move and a session event.
void pendingRecords(LocalStore &store)
{
    // The uuid is fixed, so repeated runs rewrite one row instead of adding more, and it is
    // pending again whatever the last pass did to it.
    store.putReceipt(QJsonObject { { QStringLiteral("uuid"), QStringLiteral("r-1") },
        { QStringLiteral("receiptNo"), 1 }, { QStringLiteral("createdAt"), QStringLiteral("2026-12-16T10:00:00") },
        { QStringLiteral("status"), QStringLiteral("pending") }, { QStringLiteral("total"), 100 },
        { QStringLiteral("lines"), QJsonArray {} },
        { QStringLiteral("payments"),
            QJsonArray { QJsonObject {
                { QStringLiteral("method"), QStringLiteral("cash") }, { QStringLiteral("amount"), 100 } } } } });
    // One object shape serves all three lists. Each setKV below replaces the whole list, which
    // drops any state left by an earlier pass.
    const auto pending = [](const char *uuid) {
        return QJsonArray { QJsonObject { { QStringLiteral("uuid"), QLatin1String(uuid) },
            { QStringLiteral("status"), QStringLiteral("pending") }, { QStringLiteral("kind"), QStringLiteral("in") },
            { QStringLiteral("amount"), 5 }, { QStringLiteral("at"), QStringLiteral("2026-12-16T10:00:00") } } };
    };
    store.setKV(QStringLiteral("refunds"), pending("f-1"));
    store.setKV(QStringLiteral("cashMoves"), pending("m-1"));
    store.setKV(QStringLiteral("sessionEvents"), pending("e-1"));
}

// A coroutine that holds its parameters by reference, so api and network must outlive the task.
// Cases 0 to 8 make one request each; the default runs an outbox pass.
QCoro::Task<void> ask(ServerApi &api, fuzz::ScriptedNetwork &network, int call)
{
    switch (call) {
    case 0:
        mapBootstrap(co_await api.bootstrap());
        break;
    case 1:
        for (const QJsonValue &cashier : co_await api.cashiers())
            mapCashier(cashier.toObject());
        break;
    case 2:
        mapCashier(co_await api.login(QStringLiteral("c1"), QStringLiteral("1111")));
        break;
    case 3:
        mapCashier(co_await api.cashier(QStringLiteral("c1")));
        break;
    case 4:
        // Text that does not parse gives an empty object, so mapCatalog then runs on a catalog
        // with no items.
        mapCatalog(QJsonDocument::fromJson(co_await api.catalogText()).object());
        break;
    case 5:
        mapClients(co_await api.clients());
        break;
    case 6:
        mapCards(co_await api.cards());
        break;
    // This call and the next are static and take network and clock directly, so they do not use
    // the device link held by api.
    case 7:
        (void)co_await ServerApi::ownerLogin(network, till->clock, QStringLiteral("http://127.0.0.1:9/api"),
            QStringLiteral("owner"), QStringLiteral("secret"));
        break;
    case 8:
        (void)co_await ServerApi::registerDevice(network, till->clock, QStringLiteral("http://127.0.0.1:9/api"),
            QStringLiteral("token"), QStringLiteral("Till 1"));
        break;
    default: {
        // Refilled before every pass; otherwise records settled by an earlier input could leave
        // nothing to send.
        pendingRecords(*till->store);
        const SyncReport report = co_await runSyncPass(api, *till->store);
        (void)report;
        // The pass may have rewritten stored receipts according to the server's answers, so each
        // must still be readable afterwards.
        for (const QJsonObject &receipt : till->store->listReceipts())
            (void)Receipt::fromJson(receipt);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startCoreApplication();
    till = new Till;
    // The directory already exists here, as the Till constructor made it. The store is opened once
    // and reused for all inputs.
    till->store = std::make_unique<LocalStore>(till->dir.path(), QStringLiteral("fuzz.db"), till->clock, till->secrets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // The range must match the cases in ask: 9 reaches its default, and a new case needs a wider
    // range.
    const int call = in.ConsumeIntegralInRange(0, 9);
    // Set after the call number is drawn, so the replies come from the rest of the input, and
    // before the task that requests them is created.
    till->network.setScript(in);
    ServerApi api(DeviceLink { QStringLiteral("http://127.0.0.1:9/api"), QStringLiteral("device-token") },
        till->network, till->clock);
    // api and the network outlive the task, which is finished within this statement. A false
    // result means the call was still waiting, and that counts as a failure.
    if (!fuzz::runToEnd<ApiError>(till->clock, ask(api, till->network, call)))
        fuzz::fail("a server call did not end on its deadline");
    // Objects queued for deferred deletion are released here, so they do not pile up from input to
    // input.
    fuzz::flushDeletes();
    return 0;
}
