#pragma once

// A SQLite file layer for crash tests: wrapped around the system's "unix" layer and registered as the
// default, so every connection of the process (Qt's QSQLITE driver included) goes through it.
//
// With held writes, what a connection writes to a database, rollback journal or WAL file stays in
// this process's memory (shared by every connection, as the system's page cache would be) until the
// file is synced; a kill -9 then drops exactly what never reached a sync, as a power cut would. The
// -shm file stays real: SQLite rebuilds it from the WAL after a crash. A file created since its
// folder was last synced is listed in a side file (entriesFile) so the test can remove it after the
// "power cut", as a file system may; deletions count as durable at once.
//
// Without held writes the layer only passes everything through and reports the syncs.

#include <QString>
#include <QStringList>
#include <functional>

namespace kassa::test {

struct PowerCutOptions {
    bool holdWrites = true;
    // Where the files whose folder entry is not yet durable are listed, one path a line.
    QString entriesFile;
    // Called after every successful sync of a database, journal or WAL file (on the syncing thread).
    std::function<void()> afterSync;
    // Called after a database, journal or WAL file has been created.
    std::function<void()> afterCreate;
};

// Registers the layer as SQLite's default; call before any connection opens. False when SQLite has
// no "unix" layer to wrap.
bool installPowerCutVfs(PowerCutOptions options);

// Whether a connection (a sqlite3 handle) goes through the layer.
bool goesThroughPowerCutVfs(void *sqliteHandle);

// The power comes back: the files listed in entriesFile are removed, then the list itself. Returns
// the paths removed.
QStringList dropUndurableEntries(const QString &entriesFile);

} // namespace kassa::test
