// The statement runner, transaction and JSON text the files of the local store share.

#include "core/store/localstore_shared.h"

#include "core/log/log.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QVariant>

namespace kassa::storesql {

namespace {

// SQLite's primary result code for a write that found no room (SQLITE_FULL).
const QString kSqliteFull = QStringLiteral("13");

[[noreturn]] void fail(const QSqlQuery &query, const QString &sql)
{
    const QSqlError error = query.lastError();
    const QString message = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // Every refused statement leaves a line: a sale the disk refused must be traceable afterwards.
    // Only the statement's verb and table go to the log, never the bound values.
    qCWarning(lcStore).noquote() << "statement refused:" << sql.section(QLatin1Char(' '), 0, 2) << "…:" << message
                                 << "(code" << error.nativeErrorCode() + QLatin1Char(')');
    const bool full = error.nativeErrorCode() == kSqliteFull;
    throw StoreError { message, full ? StoreError::Reason::DiskFull : StoreError::Reason::Other };
}

} // namespace

QString encode(const QJsonValue &value)
{
    // Wrapping in an array lets every JSON value (numbers and texts too) travel through QJsonDocument.
    const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

std::optional<QJsonValue> decode(const QString &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

QString compact(const QJsonObject &record)
{
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

QSqlDatabase dbOf(const QString &connection)
{
    return QSqlDatabase::database(connection, false);
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query, sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail(query, sql);
    return query;
}

QList<QJsonObject> objectsOf(QSqlQuery &query, const char *what)
{
    QList<QJsonObject> records;
    while (query.next()) {
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(query.value(0).toByteArray(), &error);
        if (!doc.isObject()) {
            qCWarning(lcStore) << "skipping a damaged" << what << "row:" << error.errorString();
            continue;
        }
        records.append(doc.object());
    }
    return records;
}

Transaction::Transaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    if (!m_db.transaction())
        throw StoreError { m_db.lastError().text() };
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        throw StoreError { error.text(),
            error.nativeErrorCode() == kSqliteFull ? StoreError::Reason::DiskFull : StoreError::Reason::Other };
    }
    m_open = false;
}

QJsonArray withReplaced(QJsonArray list, const QString &idField, const QJsonObject &record)
{
    const QJsonValue id = record.value(idField);
    for (auto &&entry : list) {
        if (entry.toObject().value(idField) == id)
            entry = record;
    }
    return list;
}

qsizetype lastOpeningCount(const QJsonArray &moves)
{
    for (qsizetype i = moves.size() - 1; i >= 0; --i) {
        if (moves.at(i).toObject().value(QStringLiteral("kind")).toString() == QLatin1String("set"))
            return i;
    }
    return -1;
}

} // namespace kassa::storesql
