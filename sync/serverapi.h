#pragma once

// The device API of a linked till, and the two owner calls used once to link it.

#include "core/server/backend.h"
#include "core/settings/appsettings.h"
#include "sync/apiclient.h"

#include <memory>

class QNetworkAccessManager;

namespace kassa {

class Clock;

struct ApiTimeouts {
    qint64 normal = 12'000;
    qint64 catalog = 60'000;
    qint64 outbox = 20'000; // sales and refunds
};

class ServerApi final : public Backend {
public:
    ServerApi(DeviceLink link, QNetworkAccessManager &network, Clock &clock, ApiTimeouts timeouts = {});

    QCoro::Task<QJsonObject> bootstrap() override;
    QCoro::Task<QJsonArray> cashiers() override;
    QCoro::Task<QJsonObject> login(QString cashierId, QString pin) override;
    QCoro::Task<QJsonObject> cashier(QString id) override;
    QCoro::Task<QByteArray> catalogText() override;
    QCoro::Task<QJsonArray> clients() override;
    QCoro::Task<QJsonArray> cards() override;
    QCoro::Task<QJsonObject> sale(QJsonObject payload) override;
    QCoro::Task<void> refund(QJsonObject payload) override;
    QCoro::Task<void> sessionEvent(QJsonObject payload) override;
    QCoro::Task<void> cashMove(QJsonObject payload) override;

    // Owner calls against the vendor's base address: the owner's session token, then a new device token.
    static QCoro::Task<QString> ownerLogin(
        QNetworkAccessManager &network, Clock &clock, QString base, QString username, QString password);
    static QCoro::Task<QString> registerDevice(
        QNetworkAccessManager &network, Clock &clock, QString base, QString token, QString name);

private:
    QCoro::Task<QJsonObject> call(QByteArray method, QString path, qint64 timeoutMs, QJsonObject body = {},
        AnswerCheck expect = {}, qint64 maxAnswerBytes = RequestOptions().maxAnswerBytes);

    DeviceLink m_link;
    QNetworkAccessManager &m_network;
    Clock &m_clock;
    ApiTimeouts m_timeouts;
};

} // namespace kassa
