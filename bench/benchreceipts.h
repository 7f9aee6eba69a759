#pragma once

// Stores full of receipts for the benchmarks: a receipt as a busy shop makes them, and bulk loading.

#include "core/money/uuid.h"
#include "core/time/timestamps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>

namespace kassa::bench {

// Six lines, paid part in cash with change and part by card.
inline QJsonObject realisticReceipt(int no, qint64 atMs, const QString &status = QStringLiteral("synced"))
{
    QJsonArray lines;
    for (int i = 0; i < 6; ++i)
        lines.append(QJsonObject { { "key", newUuid() }, { "itemId", QString::number(10'000 + i) },
            { "name", QStringLiteral("Молоко «Айналайын» 3,2 % 1 л, пакет") }, { "unit", "шт" }, { "price", 640.0 + i },
            { "qty", 1 + i % 3 } });
    return { { "uuid", newUuid() }, { "receiptNo", no }, { "createdAt", isoFromMs(atMs) }, { "status", status },
        { "cashierId", "17" }, { "cashierName", "Айгүл Серікқызы" }, { "lines", lines }, { "total", 5234.0 },
        { "payments",
            QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 3000.0 }, { "tendered", 5000.0 } },
                QJsonObject { { "method", "card" }, { "amount", 2234.0 } } } },
        { "change", 2000.0 } };
}

// `count` receipts (receipt(i) for i from 0) in one transaction on a side connection to the store's
// file; the till itself never does this. The receipts table's triggers fill the index as the till's
// own writes would.
inline void bulkLoadReceipts(const QString &path, int count, const std::function<QJsonObject(int)> &receipt)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bulk");
        db.setDatabaseName(path);
        db.open();
        db.transaction();
        QSqlQuery q(db);
        q.prepare("INSERT INTO receipts(uuid,receipt_no,created_at,status,data) VALUES(?,?,?,?,?)");
        for (int i = 0; i < count; ++i) {
            const QJsonObject r = receipt(i);
            q.addBindValue(r.value("uuid").toString());
            q.addBindValue(r.value("receiptNo").toInt());
            q.addBindValue(r.value("createdAt").toString());
            q.addBindValue(r.value("status").toString());
            q.addBindValue(QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact)));
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase("bulk");
}

} // namespace kassa::bench
