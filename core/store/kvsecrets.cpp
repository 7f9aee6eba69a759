/*
 * Splits a kv value between the database text and the credential store, and joins the two again on
 * reading. A Spec says which fields are secret, and the marker list in each stored record says
 * which of them were moved out. LocalStore calls stash before it writes a row, drop after the row
 * is written or deleted, and restore on reading, so the text never names a credential that the
 * store has not taken. All three build the same entry name from file, record and field, and must
 * keep agreeing on it.
 */
#include "core/store/kvsecrets.h"

#include "core/log/log.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace kassa {

namespace {

const QString kSecretsMarker = QStringLiteral("$secrets");

// For a list, the record with id "7" becomes "terminal/7". Ids have to differ within the list,
// since the name alone tells the records' entries apart.
QString recordName(const KvSecrets::Spec &spec, const QJsonObject &record)
{
    if (!spec.list)
        return spec.record;
    return spec.record + QLatin1Char('/') + record.value(QStringLiteral("id")).toString();
}

QStringList markedFields(const QJsonObject &record)
{
    QStringList fields;
    for (const QJsonValue &field : record.value(kSecretsMarker).toArray())
        fields.append(field.toString());
    return fields;
}

// Applies fn to each record and passes anything that is not an object through unchanged, so list
// order and length stay the same and odd entries are not lost.
template <typename Fn> QJsonValue mapRecords(const KvSecrets::Spec &spec, const QJsonValue &value, Fn fn)
{
    if (!spec.list)
        return value.isObject() ? QJsonValue(fn(value.toObject())) : value;
    if (!value.isArray())
        return value;
    QJsonArray out;
    for (const QJsonValue &entry : value.toArray())
        out.append(entry.isObject() ? QJsonValue(fn(entry.toObject())) : entry);
    return out;
}

// A missing value or one of the wrong shape yields no records, so callers need no checks of their
// own.
QList<QJsonObject> recordsOf(const KvSecrets::Spec &spec, const std::optional<QJsonValue> &value)
{
    QList<QJsonObject> records;
    if (!value)
        return records;
    if (!spec.list) {
        if (value->isObject())
            records.append(value->toObject());
        return records;
    }
    for (const QJsonValue &entry : value->toArray())
        if (entry.isObject())
            records.append(entry.toObject());
    return records;
}

} // namespace

KvSecrets::KvSecrets(QString fileName, SecretStore &secrets)
    : m_fileName(std::move(fileName))
    , m_secrets(secrets)
{
}

const KvSecrets::Spec *KvSecrets::specFor(const QString &key)
{
    // The specs are static, so the returned pointers stay valid between calls. The record and
    // field names are part of the entry names already in the credential store: changing one makes
    // existing entries unreachable.
    static const Spec kDevice { QStringLiteral("device"), false, QStringLiteral("device"),
        { QStringLiteral("deviceToken") } };
    static const Spec kTerminals { QStringLiteral("terminals"), true, QStringLiteral("terminal"),
        { QStringLiteral("token"), QStringLiteral("refreshToken") } };
    if (key == kDevice.key)
        return &kDevice;
    if (key == kTerminals.key)
        return &kTerminals;
    return nullptr;
}

bool KvSecrets::holdsPlain(const Spec &spec, const std::optional<QJsonValue> &raw)
{
    for (const QJsonObject &record : recordsOf(spec, raw)) {
        for (const QString &field : spec.fields) {
            // An empty string counts too, as it does in stash, which moves out any string.
            if (record.value(field).isString())
                return true;
        }
    }
    return false;
}

QJsonValue KvSecrets::restore(const Spec &spec, QJsonValue value)
{
    return mapRecords(spec, value, [&](QJsonObject record) {
        const QString name = recordName(spec, record);
        // Follows the record's marks, not the spec's fields, so a secret still lying in the text
        // as a plain field is handed out as it is.
        for (const QString &field : markedFields(record)) {
            const SecretStore::Read read
                = m_secrets.read(m_fileName + QLatin1Char('/') + name + QLatin1Char('/') + field);
            if (read.status == SecretStore::Status::Found) {
                record.insert(field, read.value);
            } else {
                // The text says the entry exists: a "not found" here is a locked or absent store, so the
                // record is handed out without the credential and nothing is deleted.
                qCWarning(lcStore) << "credential" << field << "of" << name
                                   << "cannot be read from the credential store:"
                                   << (read.error.isEmpty() ? QStringLiteral("not found") : read.error);
            }
        }
        record.remove(kSecretsMarker);
        return record;
    });
}

QJsonValue KvSecrets::stash(const Spec &spec, const QJsonValue &value, const std::optional<QJsonValue> &previous)
{
    // Credentials that the new record leaves out but the stored one had stay where they are.
    QHash<QString, QStringList> previousMarks;
    // Marks are looked up by record name, not position, so reordering a list does not mix up
    // credentials.
    for (const QJsonObject &record : recordsOf(spec, previous))
        previousMarks.insert(recordName(spec, record), markedFields(record));

    return mapRecords(spec, value, [&](QJsonObject record) {
        const QString name = recordName(spec, record);
        QStringList marks;
        for (const QString &field : spec.fields) {
            const QJsonValue secret = record.value(field);
            if (secret.isString()) {
                QString error;
                // A throw here comes before setKV touches the row, so the old text stays in the
                // database.
                if (!m_secrets.write(
                        m_fileName + QLatin1Char('/') + name + QLatin1Char('/') + field, secret.toString(), &error))
                    throw StoreError { QStringLiteral("Не удалось сохранить ключ доступа: %1").arg(error) };
                record.remove(field);
                // Leaving a field out does not clear it: if terminal 7 was stored with token
                // marked and comes back without one, the mark is carried over and the entry stays
                // untouched. This also keeps a credential that restore could not read when the
                // record is saved again.
                marks.append(field);
            } else if (previousMarks.value(name).contains(field)) {
                marks.append(field);
            }
        }
        // A marker that came in with the record is discarded; only the marks worked out above
        // count.
        record.remove(kSecretsMarker);
        if (!marks.isEmpty())
            record.insert(kSecretsMarker, QJsonArray::fromStringList(marks));
        return record;
    });
}

void KvSecrets::drop(const Spec &spec, const std::optional<QJsonValue> &previous, const QJsonValue &kept)
{
    // Whole records are compared, not fields. With terminals 1 and 2 before and only 2 kept, both
    // entries of "terminal/1" are removed; a null kept value, as delKV passes, removes those of
    // every previous record.
    QSet<QString> keptNames;
    for (const QJsonObject &record : recordsOf(spec, kept))
        keptNames.insert(recordName(spec, record));
    for (const QJsonObject &record : recordsOf(spec, previous)) {
        const QString name = recordName(spec, record);
        if (keptNames.contains(name))
            continue;
        for (const QString &field : spec.fields) {
            QString error;
            // The row has already changed by now, so a failed removal is only logged and the loop
            // goes on to the remaining entries.
            if (!m_secrets.remove(m_fileName + QLatin1Char('/') + name + QLatin1Char('/') + field, &error))
                qCWarning(lcStore) << "credential" << field << "of" << name << "was not removed:" << error;
        }
    }
}

} // namespace kassa
