#pragma once

// For tests: while alive, every open store connection of this process refuses writes, as a full or
// failing disk would.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace kassa::test {

struct ReadOnlyStore {
    ReadOnlyStore() { set(true); }
    ~ReadOnlyStore() { set(false); }
    ReadOnlyStore(const ReadOnlyStore &) = delete;
    ReadOnlyStore &operator=(const ReadOnlyStore &) = delete;

    static void set(bool on)
    {
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlQuery(QSqlDatabase::database(name)).exec(QStringLiteral("PRAGMA query_only=") + (on ? "ON" : "OFF"));
    }
};

} // namespace kassa::test
