#pragma once

// The in-process stand-in for the shop's server in demo mode: fixed demo data, answers after 120 ms
// (the catalog at once, from the document built into the program, loaded on first use and kept).

#include "core/server/backend.h"

#include <optional>

namespace kassa {

class Clock;

class DemoBackend final : public Backend {
public:
    explicit DemoBackend(Clock &clock);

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

    [[nodiscard]] static QJsonObject demoCashier(const QString &id);

private:
    QCoro::Task<void> pause();

    Clock &m_clock;
};

} // namespace kassa
