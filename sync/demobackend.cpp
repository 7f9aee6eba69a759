#include "sync/demobackend.h"

#include "core/time/sleep.h"
#include "sync/democatalog.h"
#include "sync/synclog.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace kassa {

namespace {

constexpr qint64 kAnswerDelayMs = 120;

QJsonObject pointOfSale()
{
    return { { "_id", "demo-pos" }, { "name", "Демо точка" }, { "address", "Туркестан" } };
}

QJsonObject permissions(bool owner)
{
    return { { "posDeleteLine", true }, { "posChangePrice", true }, { "posChangeTier", true }, { "posGiveDebt", true },
        { "posMinimize", true }, { "posCashDrawer", owner }, { "posRefund", owner } };
}

// The demo catalog of this run: loaded by the first request, kept for the rest of the run.
struct CatalogCache {
    std::optional<QFuture<QByteArray>> loading; // empty when the embedded catalog has no items
};

CatalogCache &catalogCache()
{
    static CatalogCache cache;
    return cache;
}

} // namespace

DemoBackend::DemoBackend(Clock &clock)
    : m_clock(clock)
{
}

QCoro::Task<void> DemoBackend::pause()
{
    co_await sleepFor(m_clock, kAnswerDelayMs);
}

QJsonObject DemoBackend::demoCashier(const QString &id)
{
    const bool cashier = id == QLatin1String("demo-cashier");
    return { { "id", cashier ? "demo-cashier" : "demo-owner" },
        { "name", cashier ? "Демо кассир" : "Демо администратор" }, { "isOwner", !cashier },
        { "pointOfSale", pointOfSale() }, { "permissions", permissions(!cashier) } };
}

QCoro::Task<QJsonObject> DemoBackend::bootstrap()
{
    co_await pause();
    co_return QJsonObject { { "device", QJsonObject { { "_id", "demo-device" }, { "name", "Демо касса" } } },
        { "shop",
            QJsonObject { { "_id", "demo-shop" }, { "name", "Kelbora Демо" }, { "address", "Туркестан" },
                { "priceTiers", demoPriceTiers() } } },
        { "settings",
            QJsonObject {
                { "receiptHeader", "ДЕМО-ЧЕК · не фискальный" }, { "receiptFooter", "Спасибо за покупку!" } } } };
}

QCoro::Task<QJsonArray> DemoBackend::cashiers()
{
    co_await pause();
    co_return QJsonArray { QJsonObject { { "id", "demo-owner" }, { "name", "Демо администратор" } },
        QJsonObject { { "id", "demo-cashier" }, { "name", "Демо кассир" } } };
}

QCoro::Task<QJsonObject> DemoBackend::login(QString cashierId, QString)
{
    co_await pause();
    co_return demoCashier(cashierId); // any PIN will do
}

QCoro::Task<QJsonObject> DemoBackend::cashier(QString id)
{
    co_await pause();
    co_return demoCashier(id);
}

QCoro::Task<QByteArray> DemoBackend::catalogText()
{
    CatalogCache &cache = catalogCache();
    if (!cache.loading) {
        qCInfo(lcSync) << "loading the demo catalog";
        cache.loading = QtConcurrent::run([] {
            const QJsonObject catalog = mapDemoCatalog(embeddedDemoCatalog());
            if (catalog.value(QStringLiteral("items")).toArray().isEmpty())
                return QByteArray();
            return QJsonDocument(catalog).toJson(QJsonDocument::Compact);
        });
    }
    QByteArray text = co_await *cache.loading;
    if (text.isEmpty())
        throw ApiError { QStringLiteral("Демо-каталог не загружен"), 500 };
    co_return text;
}

QCoro::Task<QJsonArray> DemoBackend::clients()
{
    co_await pause();
    co_return QJsonArray { QJsonObject { { "_id", "demo-c1" }, { "name", "ИП Сейтқали Нұрлан" },
                               { "phone", "+7 701 000 00 01" }, { "debt", 45000 } },
        QJsonObject { { "_id", "demo-c2" }, { "name", "Магазин «Береке»" }, { "phone", "+7 702 000 00 02" },
            { "debt", 0 }, { "defaultPriceTierCode", "wholesale" } },
        QJsonObject { { "_id", "demo-c3" }, { "name", "Школа-гимназия №7" }, { "phone", "+7 705 000 00 03" },
            { "debt", 12500 }, { "defaultPriceTierCode", "dealer" } } };
}

QCoro::Task<QJsonArray> DemoBackend::cards()
{
    co_await pause();
    co_return QJsonArray { QJsonObject { { "_id", "demo-card-1" }, { "code", "0400019000006" }, { "kind", "discount" },
                               { "percent", 10 }, { "balance", 0 }, { "holder", "Айгерим" } },
        QJsonObject { { "_id", "demo-card-2" }, { "code", "0400019000037" }, { "kind", "cashback" }, { "percent", 5 },
            { "validDays", 365 }, { "balance", 1250 }, { "holder", "Ерлан" } },
        QJsonObject { { "_id", "demo-card-3" }, { "code", "0400019000068" }, { "kind", "employee" }, { "balance", 0 },
            { "holder", "Демо кассир" }, { "userId", "demo-cashier" } } };
}

QCoro::Task<QJsonObject> DemoBackend::sale(QJsonObject payload)
{
    co_await pause();
    co_return QJsonObject { { "_id", payload.value(QStringLiteral("clientUuid")) },
        { "receiptNo", payload.value(QStringLiteral("receiptNo")) } };
}

QCoro::Task<void> DemoBackend::refund(QJsonObject)
{
    co_await pause();
}

QCoro::Task<void> DemoBackend::sessionEvent(QJsonObject)
{
    co_await pause();
}

QCoro::Task<void> DemoBackend::cashMove(QJsonObject)
{
    co_await pause();
}

} // namespace kassa
