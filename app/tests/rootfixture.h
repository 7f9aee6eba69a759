#pragma once

// The application root over a fake server whose answers each test writes down, on a store in a
// temporary folder with a manual clock.

#include "app/applicationroot.h"
#include "app/closingguard.h"
#include "app/devicelinker.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "core/money/money.h"
#include "core/settings/config.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/finishtask.h"
#include "core/testsupport/readonlystore.h"
#include "core/time/clock.h"
#include "printing/devicecommands.h"
#include "printing/escpos.h"
#include "printing/printcommands.h"
#include "sale/receiptmaking.h"
#include "sale/refundrules.h"
#include "sale/salescreenmodel.h"

#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <qcoro/qcorosignal.h>
#include <variant>

namespace kassa::test {

// Holds a sync pass open until the test lets it go.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

// A server whose answers the test writes down per call; every answer is immediate.
class FakeBackend final : public Backend {
public:
    using Answer = std::variant<QJsonValue, ApiError>;
    QHash<QString, Answer> answers;
    QHash<QString, int> calls;
    Gate *loginGate = nullptr; // when set, a login answers only once it is released

    QCoro::Task<QJsonObject> bootstrap() override { co_return answer("bootstrap").toObject(); }
    QCoro::Task<QJsonArray> cashiers() override { co_return answer("cashiers").toArray(); }
    QCoro::Task<QJsonObject> cashier(QString) override { co_return answer("cashier").toObject(); }
    // A text answer is sent as it stands (a broken catalog), anything else as JSON.
    QCoro::Task<QByteArray> catalogText() override
    {
        const QJsonValue catalog = answer("catalog");
        co_return catalog.isString() ? catalog.toString().toUtf8()
                                     : QJsonDocument(catalog.toObject()).toJson(QJsonDocument::Compact);
    }
    QCoro::Task<QJsonArray> clients() override { co_return answer("clients").toArray(); }
    QCoro::Task<QJsonArray> cards() override { co_return answer("cards").toArray(); }
    QCoro::Task<QJsonObject> login(QString, QString) override
    {
        if (loginGate)
            co_await qCoro(loginGate, &Gate::released);
        co_return answer("login").toObject();
    }
    QCoro::Task<QJsonObject> sale(QJsonObject) override { co_return answer("sale").toObject(); }
    QCoro::Task<void> refund(QJsonObject) override
    {
        answer("refund");
        co_return;
    }
    QCoro::Task<void> sessionEvent(QJsonObject) override
    {
        answer("sessionEvent");
        co_return;
    }
    QCoro::Task<void> cashMove(QJsonObject) override
    {
        answer("cashMove");
        co_return;
    }

    void failAll(const ApiError &error)
    {
        for (const char *call : { "bootstrap", "cashiers", "cashier", "catalog", "clients", "cards", "login", "sale",
                 "refund", "sessionEvent", "cashMove" })
            answers.insert(call, error);
    }

private:
    QJsonValue answer(const QString &call)
    {
        ++calls[call];
        const Answer a = answers.value(call, QJsonValue());
        if (const ApiError *error = std::get_if<ApiError>(&a))
            throw *error;
        return std::get<QJsonValue>(a);
    }
};

inline const ApiError kUnreachable { "Нет связи с сервером", 0 };

// Drives onRefreshCatalog to its end (the fake answers at once) and returns its failure, if any.
inline std::optional<ApiError> refreshCatalog(ApplicationRoot &root)
{
    std::optional<ApiError> failure;
    bool done = false;
    [](ApplicationRoot &r, std::optional<ApiError> &f, bool &d) -> QCoro::Task<void> {
        try {
            co_await r.link().refreshCatalog();
        } catch (const ApiError &error) {
            f = error;
        }
        d = true;
    }(root, failure, done);
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        qFatal("onRefreshCatalog did not finish");
    return failure;
}

inline const QJsonObject kAigul { { "id", "7" }, { "name", "Айгүл" },
    { "permissions", QJsonObject { { "posRefund", true } } } };
inline const QJsonObject kBoss { { "id", "1" }, { "name", "Бастық" }, { "isOwner", true } };

// The test classes' state: a data folder, the clock, the credential store, the mode flag, and the
// fake server the next root gets.
class RootFixture {
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    ManualClock m_clock;
    MemorySecretStore m_secrets;
    std::unique_ptr<ModeFlag> m_mode;
    FakeBackend *m_backend = nullptr; // the latest one made
    std::unique_ptr<FakeBackend> m_next;

    std::unique_ptr<ApplicationRoot> makeRoot(bool withBackend = true)
    {
        BackendFactory factory;
        if (withBackend) {
            factory = [this](const DeviceLink &) -> std::unique_ptr<Backend> {
                auto backend = m_next ? std::move(m_next) : std::make_unique<FakeBackend>();
                m_backend = backend.get();
                return backend;
            };
        }
        return std::make_unique<ApplicationRoot>(
            ApplicationRoot::Dependencies { m_dir->path(), m_clock, m_secrets, *m_mode, factory });
    }

    // Prepares the normal-mode store as an earlier run left it.
    void seed(const QHash<QString, QJsonValue> &kv)
    {
        LocalStore store(m_dir->path(), "devav.db", m_clock, m_secrets);
        for (auto it = kv.begin(); it != kv.end(); ++it)
            store.setKV(it.key(), it.value());
    }

    static QJsonObject link() { return { { "serverUrl", "https://shop.example/api" }, { "deviceToken", "tok" } }; }
    // A fresh data folder and fake server for each test.
    void reset()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_secrets.entries.clear();
        m_secrets.locked = false;
        m_mode = std::make_unique<ModeFlag>(m_dir->filePath("ui-storage.json"));
        m_next = std::make_unique<FakeBackend>();
        m_backend = nullptr;
    }
};

} // namespace kassa::test
