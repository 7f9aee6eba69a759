#pragma once

// A real application root for the settings tests: a store in a temporary folder, a linked till whose
// server answers from a table, a logged-in cashier, the manual clock; and a device command table whose
// printer list the test writes.

#include "app/applicationroot.h"
#include "app/serialcommands.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "printing/printcommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <mutex>
#include <variant>

namespace kassa::test {

// A server whose answers the test writes down per call; every answer is immediate.
class TableBackend final : public Backend {
public:
    using Answer = std::variant<QJsonValue, ApiError>;
    QHash<QString, Answer> answers;

    QCoro::Task<QJsonObject> bootstrap() override { co_return answer("bootstrap").toObject(); }
    QCoro::Task<QJsonArray> cashiers() override { co_return answer("cashiers").toArray(); }
    QCoro::Task<QJsonObject> cashier(QString) override { co_return answer("cashier").toObject(); }
    QCoro::Task<QByteArray> catalogText() override
    {
        co_return QJsonDocument(answer("catalog").toObject()).toJson(QJsonDocument::Compact);
    }
    QCoro::Task<QJsonArray> clients() override { co_return answer("clients").toArray(); }
    QCoro::Task<QJsonArray> cards() override { co_return answer("cards").toArray(); }
    QCoro::Task<QJsonObject> login(QString, QString) override { co_return answer("login").toObject(); }
    QCoro::Task<QJsonObject> sale(QJsonObject) override { co_return answer("sale").toObject(); }
    QCoro::Task<void> refund(QJsonObject) override { co_return; }
    QCoro::Task<void> sessionEvent(QJsonObject) override { co_return; }
    QCoro::Task<void> cashMove(QJsonObject) override { co_return; }

private:
    QJsonValue answer(const QString &call)
    {
        const Answer a = answers.value(call, QJsonValue());
        if (const ApiError *error = std::get_if<ApiError>(&a))
            throw *error;
        return std::get<QJsonValue>(a);
    }
};

inline const QJsonObject kOwner { { "id", "1" }, { "name", "Бастық" }, { "isOwner", true },
    { "permissions", QJsonObject { { "posMinimize", true } } } };
inline const QJsonObject kCashier { { "id", "7" }, { "name", "Айгүл" },
    { "permissions", QJsonObject { { "posRefund", true } } } };

class SettingsFixture {
public:
    QTemporaryDir dir;
    ManualClock clock { 1'797'000'000'000 }; // 2026-12-12T...Z
    MemorySecretStore secrets;
    ModeFlag modeFlag { dir.filePath("ui-storage.json") };
    TableBackend *backend = nullptr;
    std::mutex portsMutex;
    std::variant<QList<PortInfo>, QString> ports = QList<PortInfo> {};
    // The device command table of the root; declared first, so it outlives the root.
    DeviceCommands devices;
    std::unique_ptr<ApplicationRoot> root;

    // A linked till with `stored` settings and no catalog yet. No cashier logs in to the root: the dialog
    // is handed the cashier record, as the sale screen does.
    // `seed` writes into the store before the root opens it.
    explicit SettingsFixture(const QJsonObject &stored = {}, const std::function<void(LocalStore &)> &seed = {})
    {
        addPrintCommands(devices);
        addSerialCommands(devices, std::make_shared<SerialService>([this] {
            std::lock_guard lock(portsMutex);
            return ports;
        }));
        {
            LocalStore store(dir.path(), "devav.db", clock, secrets);
            store.setKV(
                "device", QJsonObject { { "serverUrl", "https://shop.example/api" }, { "deviceToken", "tok" } });
            store.setKV("bootstrap", QJsonObject { { "shop", QJsonObject { { "name", "Дүкен" } } } });
            if (!stored.isEmpty())
                store.setKV("settings", stored);
            if (seed)
                seed(store);
        }
        root = std::make_unique<ApplicationRoot>(ApplicationRoot::Dependencies { dir.path(), clock, secrets, modeFlag,
            [this](const DeviceLink &) -> std::unique_ptr<Backend> {
                auto made = std::make_unique<TableBackend>();
                made->answers.insert("clients", QJsonArray());
                backend = made.get();
                return made;
            },
            &devices });
        root->start();
        if (!QTest::qWaitFor([this] { return !root->loading() && backend; }, 5000))
            qFatal("the root did not start");
    }

    // serial_ports answers with these ports, or fails with the text.
    void givePorts(const std::variant<QList<PortInfo>, QString> &answer)
    {
        std::lock_guard lock(portsMutex);
        ports = answer;
    }

    // list_printers answers with these names, or fails with `error`.
    void givePrinters(const QStringList &names, const QString &error = {})
    {
        devices.add("list_printers", [names, error](const QJsonObject &) {
            return std::variant<DeviceCommands::Body, QString>(DeviceCommands::Body([names, error] {
                return error.isEmpty() ? CommandResult { QJsonArray::fromStringList(names), {} }
                                       : CommandResult { {}, error };
            }));
        });
    }

    [[nodiscard]] AppSettings stored()
    {
        LocalStore store(dir.path(), "devav.db", clock, secrets);
        return AppSettings::fromStored(store.getKV("settings").value_or(QJsonValue()).toObject());
    }
};

} // namespace kassa::test
