/*
 * Puts a SQLite file layer between the library and its "unix" layer, so that writes stay in
 * process memory until a sync hands them over. vfsOpen builds a ShimFile around each real file
 * and, for the durable kinds, attaches the Volatile record that every handle on the same path
 * shares. Reads, writes and truncations then work on that record, and shimSync pushes it into the
 * real file through flush before the real sync runs. Alongside the data, a set of created paths is
 * kept up to date in a side file, which dropUndurableEntries reads afterwards to remove those
 * files. One mutex in the process-wide State guards both the records and the set.
 */
#include "app/tests/crashdriver/powercutvfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kassa::test {

namespace {

// Only the granularity of the held data: reads and writes of any offset and length are split at
// multiples of it, so it need not match the database page size.
constexpr sqlite3_int64 kBlock = 4096;

// What the disk would still have to be told about one file: blocks written since its last sync, and
// how much of the real file is still valid (a truncation not yet synced cuts it short).
struct Volatile {
    // A block is held whole even when only part of it was written, so one found here overrides the
    // real file for all its bytes.
    std::map<sqlite3_int64, std::vector<char>> blocks; // block index -> kBlock bytes
    sqlite3_int64 size = 0; // the file's size as the process sees it
    // Never above size: open sets both equal, a write only raises size, a truncation lowers both,
    // and flush makes them equal again. Real bytes past this point are stale and must read as
    // zeros.
    sqlite3_int64 realValid = 0; // bytes of the real file that still count
};

// The mutex covers files, undurable and the contents of every Volatile. It is not recursive, so
// the option callbacks must run after it is released.
struct State {
    sqlite3_vfs *real = nullptr;
    sqlite3_vfs vfs {};
    PowerCutOptions options;
    std::mutex mutex;
    // The map keeps a record alive after its last handle closes, so a file that is reopened still
    // shows its unsynced writes.
    std::map<std::string, std::shared_ptr<Volatile>> files; // by full path, shared by every handle
    std::set<std::string> undurable; // created since their folder was last synced
};

State &state()
{
    static State s;
    return s;
}

// SQLite allocates this memory and sees only a sqlite3_file, so base has to stay the first member
// for the casts to hold. The real layer's own file object sits directly behind the struct in the
// same allocation.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file *real;
    std::shared_ptr<Volatile> held; // null: written straight through
    std::string path;
    bool syncsFolder = false; // the unix layer syncs the folder on this file's first sync
    // Set for the durable kinds, whether or not writes are held: it lets shimSync call afterSync.
    bool reports = false;
};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<ShimFile *>(file)->real;
}

std::string folderOf(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

// Rewrites the whole list from the set; the caller must hold the mutex. With no entriesFile set,
// the tracking goes on in memory only.
void writeEntries(State &s)
{
    if (s.options.entriesFile.isEmpty())
        return;
    // QSaveFile writes a temporary file and renames it on commit, so a process killed halfway
    // leaves the previous list intact, not half of a new one.
    QSaveFile file(s.options.entriesFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const std::string &path : s.undurable)
        file.write(QByteArray::fromStdString(path) + '\n');
    file.commit();
}

// Reads the real bytes of one block that still count; the rest is zero.
int loadBlock(sqlite3_file *real, const Volatile &v, sqlite3_int64 index, std::vector<char> &out)
{
    out.assign(kBlock, 0);
    const sqlite3_int64 start = index * kBlock;
    // With realValid 5000, block 1 starts at 4096 and has 904 valid bytes; block 2 starts at 8192,
    // gives a negative count and stays all zeros without a read.
    const sqlite3_int64 valid = std::min(kBlock, v.realValid - start);
    if (valid <= 0)
        return SQLITE_OK;
    const int rc = real->pMethods->xRead(real, out.data(), int(valid), start);
    return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc; // the unix layer fills the rest with zeros
}

int shimClose(sqlite3_file *file)
{
    auto *shim = reinterpret_cast<ShimFile *>(file);
    // What was never synced stays in memory, as in a page cache: another handle may sync it later,
    // or the power goes first.
    const int rc = shim->real->pMethods->xClose(shim->real);
    // The object was made by placement new in SQLite's memory, so only the destructor runs and
    // nothing is freed. It also drops this handle's share of the Volatile.
    shim->~ShimFile();
    return rc;
}

// Assembles the range block by block, from the held copy where there is one and otherwise from the
// real file through loadBlock.
int shimRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *shim = reinterpret_cast<ShimFile *>(file);
    if (!shim->held)
        return shim->real->pMethods->xRead(shim->real, buffer, amount, offset);
    std::lock_guard lock(state().mutex);
    const Volatile &v = *shim->held;
    auto *out = static_cast<char *>(buffer);
    // SQLite expects the unread part of the buffer to be zero when a read comes up short, so the
    // whole buffer is cleared first.
    std::memset(out, 0, size_t(amount));
    const sqlite3_int64 end = std::min(offset + amount, v.size);
    std::vector<char> block;
    for (sqlite3_int64 at = offset; at < end;) {
        const sqlite3_int64 index = at / kBlock;
        const sqlite3_int64 within = at - index * kBlock;
        // A read of 200 bytes at offset 4000 takes 96 bytes from block 0 in the first turn and 104
        // from the start of block 1 in the second.
        const sqlite3_int64 n = std::min(kBlock - within, end - at);
        const auto found = v.blocks.find(index);
        if (found != v.blocks.end()) {
            std::memcpy(out + (at - offset), found->second.data() + within, size_t(n));
        } else {
            if (const int rc = loadBlock(shim->real, v, index, block); rc != SQLITE_OK)
                return rc;
            std::memcpy(out + (at - offset), block.data() + within, size_t(n));
        }
        at += n;
    }
    // Shortness is judged by the size the process sees, not by the real file, which may be shorter
    // or longer until the next sync.
    return end < offset + amount ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int shimWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    auto *shim = reinterpret_cast<ShimFile *>(file);
    if (!shim->held)
        return shim->real->pMethods->xWrite(shim->real, buffer, amount, offset);
    std::lock_guard lock(state().mutex);
    Volatile &v = *shim->held;
    const auto *in = static_cast<const char *>(buffer);
    for (sqlite3_int64 at = offset; at < offset + amount;) {
        const sqlite3_int64 index = at / kBlock;
        const sqlite3_int64 within = at - index * kBlock;
        const sqlite3_int64 n = std::min(kBlock - within, offset + amount - at);
        auto found = v.blocks.find(index);
        // The first write to a block loads its current content, because the write may cover only
        // part of it and the block will later replace the real bytes as a whole.
        if (found == v.blocks.end()) {
            std::vector<char> block;
            if (const int rc = loadBlock(shim->real, v, index, block); rc != SQLITE_OK)
                return rc;
            found = v.blocks.emplace(index, std::move(block)).first;
        }
        std::memcpy(found->second.data() + within, in + (at - offset), size_t(n));
        at += n;
    }
    v.size = std::max(v.size, offset + amount);
    return SQLITE_OK;
}

// Cuts only the record; the real file keeps its length until flush. Lowering realValid is what
// hides the old real bytes from later reads.
int shimTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    auto *shim = reinterpret_cast<ShimFile *>(file);
    if (!shim->held)
        return shim->real->pMethods->xTruncate(shim->real, size);
    std::lock_guard lock(state().mutex);
    Volatile &v = *shim->held;
    // Rounds up to the number of blocks that survive. For size 5000 this is 2, so blocks 2 and up
    // go, and block 1 keeps its first 904 bytes while its other 3192 are zeroed below. For size
    // 8192 it is also 2, and no tail needs zeroing.
    const sqlite3_int64 keep = (size + kBlock - 1) / kBlock;
    v.blocks.erase(v.blocks.lower_bound(keep), v.blocks.end());
    if (size % kBlock != 0) {
        // The tail of the last block is gone too: a later extension must read zeros there.
        const sqlite3_int64 index = size / kBlock;
        auto found = v.blocks.find(index);
        if (found == v.blocks.end()) {
            std::vector<char> block;
            if (const int rc = loadBlock(shim->real, v, index, block); rc != SQLITE_OK)
                return rc;
            found = v.blocks.emplace(index, std::move(block)).first;
        }
        std::memset(found->second.data() + size % kBlock, 0, size_t(kBlock - size % kBlock));
    }
    v.size = size;
    v.realValid = std::min(v.realValid, size);
    return SQLITE_OK;
}

// Hands the held blocks to the real file: what is cut first, then every block, then the length.
int flush(sqlite3_file *real, Volatile &v)
{
    sqlite3_int64 realSize = 0;
    if (const int rc = real->pMethods->xFileSize(real, &realSize); rc != SQLITE_OK)
        return rc;
    // This must come before the writes. Take a real file of 12288 bytes cut to 4096 and then
    // written only in block 2: without the early truncation, the old bytes of block 1 would
    // reappear between the two.
    if (v.realValid < realSize) {
        if (const int rc = real->pMethods->xTruncate(real, v.realValid); rc != SQLITE_OK)
            return rc;
    }
    for (const auto &[index, block] : v.blocks) {
        const sqlite3_int64 start = index * kBlock;
        // The last block is clipped to the file's size, so a held block never pads the real file:
        // at size 5000, block 1 writes 904 bytes.
        const sqlite3_int64 n = std::min(kBlock, v.size - start);
        if (n <= 0)
            continue;
        if (const int rc = real->pMethods->xWrite(real, block.data(), int(n), start); rc != SQLITE_OK)
            return rc;
    }
    if (const int rc = real->pMethods->xFileSize(real, &realSize); rc != SQLITE_OK)
        return rc;
    if (realSize > v.size) {
        if (const int rc = real->pMethods->xTruncate(real, v.size); rc != SQLITE_OK)
            return rc;
    }
    // The record is emptied only once everything has been handed over; an earlier error return
    // leaves the blocks in memory for the next sync. From here on the whole real file counts
    // again.
    v.blocks.clear();
    v.realValid = v.size;
    return SQLITE_OK;
}

// Order matters: the held blocks go to the real file, the real sync makes them durable, and only
// then are the folder's entries struck off and the callback run. A failure at either of the first
// two steps returns before any of the rest.
int shimSync(sqlite3_file *file, int flags)
{
    auto *shim = reinterpret_cast<ShimFile *>(file);
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        if (shim->held) {
            if (const int rc = flush(shim->real, *shim->held); rc != SQLITE_OK)
                return rc;
        }
        if (const int rc = shim->real->pMethods->xSync(shim->real, flags); rc != SQLITE_OK)
            return rc;
        if (shim->syncsFolder) {
            // The unix layer has just synced the folder: every entry in it is durable now.
            shim->syncsFolder = false;
            const std::string folder = folderOf(shim->path);
            const auto before = s.undurable.size();
            std::erase_if(s.undurable, [&](const std::string &path) { return folderOf(path) == folder; });
            if (s.undurable.size() != before)
                writeEntries(s);
        }
    }
    // Runs outside the locked scope, so a callback that leads back into this layer on the same
    // thread does not deadlock on the mutex.
    if (shim->reports && s.options.afterSync)
        s.options.afterSync();
    return SQLITE_OK;
}

int shimFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    auto *shim = reinterpret_cast<ShimFile *>(file);
    if (!shim->held)
        return shim->real->pMethods->xFileSize(shim->real, size);
    std::lock_guard lock(state().mutex);
    *size = shim->held->size;
    return SQLITE_OK;
}

int shimLock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

int shimUnlock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int shimCheckReservedLock(sqlite3_file *file, int *out)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}

int shimFileControl(sqlite3_file *file, int op, void *arg)
{
    // A size hint would grow the real file ahead of the held writes; hints are optional.
    if (op == SQLITE_FCNTL_SIZE_HINT && reinterpret_cast<ShimFile *>(file)->held)
        return SQLITE_OK;
    return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}

int shimSectorSize(sqlite3_file *file)
{
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}

int shimDeviceCharacteristics(sqlite3_file *file)
{
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

int shimShmMap(sqlite3_file *file, int page, int pageSize, int extend, void volatile **out)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), page, pageSize, extend, out);
}

int shimShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}

void shimShmBarrier(sqlite3_file *file)
{
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int shimShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

// Version 2: no memory-mapped reads, which would go around the held blocks.
const sqlite3_io_methods kMethods = { 2, shimClose, shimRead, shimWrite, shimTruncate, shimSync, shimFileSize, shimLock,
    shimUnlock, shimCheckReservedLock, shimFileControl, shimSectorSize, shimDeviceCharacteristics, shimShmMap,
    shimShmLock, shimShmBarrier, shimShmUnmap, nullptr, nullptr };

// Other kinds, such as temporary databases and their journals, go straight through and trigger no
// callback.
constexpr int kDurableKinds
    = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;

int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    State &s = state();
    auto *shim = new (file) ShimFile {};
    // SQLite reserved room for both objects, because the registered szOsFile is the sum of their
    // sizes.
    shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
    const bool durable = name && (flags & kDurableKinds);
    // Has to be asked before xOpen, which may create the file itself.
    const bool existed = name && ::access(name, F_OK) == 0;
    const int rc = s.real->xOpen(s.real, name, shim->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite calls xClose only on a file whose methods are set.
        shim->~ShimFile();
        file->pMethods = nullptr;
        return rc;
    }
    shim->path = name ? name : "";
    shim->base.pMethods = &kMethods;
    if (!durable)
        return SQLITE_OK;
    shim->reports = true;
    const bool created = !existed && (flags & SQLITE_OPEN_CREATE);
    // As the unix layer decides it: a journal or WAL opened to be created syncs its folder once.
    shim->syncsFolder = (flags & SQLITE_OPEN_CREATE)
        && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL));
    if (s.options.holdWrites) {
        std::lock_guard lock(s.mutex);
        if (created && s.undurable.insert(shim->path).second)
            writeEntries(s);
        auto &held = s.files[shim->path];
        // Only the first open of a path reads the real size. A later handle joins the existing
        // record, whose size may already include writes the real file lacks.
        if (!held) {
            held = std::make_shared<Volatile>();
            sqlite3_int64 size = 0;
            shim->real->pMethods->xFileSize(shim->real, &size);
            held->size = held->realValid = size;
        }
        shim->held = held;
    }
    // Called after the mutex is released, and after the new path has been written to the entries
    // file.
    if (created && s.options.afterCreate)
        s.options.afterCreate();
    return SQLITE_OK;
}

// Forgets the held data under this name, so a file created there later starts from a new record;
// handles still open keep the old one through their shared pointer.
int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.files.erase(name);
    const auto before = s.undurable.size();
    // With syncDir the real layer syncs the folder along with the deletion, which makes the
    // entries of the other files in it durable too.
    if (syncDir) {
        const std::string folder = folderOf(name);
        std::erase_if(s.undurable, [&](const std::string &path) { return folderOf(path) == folder; });
    }
    s.undurable.erase(name);
    if (s.undurable.size() != before)
        writeEntries(s);
    return s.real->xDelete(s.real, name, syncDir);
}

int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    State &s = state();
    const int rc = s.real->xAccess(s.real, name, flags, out);
    if (rc != SQLITE_OK || flags != SQLITE_ACCESS_EXISTS || ::access(name, F_OK) != 0)
        return rc;
    // "Exists" means "not empty" to the unix layer: answer from the size this process sees.
    std::lock_guard lock(s.mutex);
    // A journal with 512 held bytes and an empty real file answers 1, and one cut to zero in
    // memory whose real file still has bytes answers 0. Otherwise SQLite could miss a journal it
    // has to roll back, or see one that is gone.
    if (const auto found = s.files.find(name); found != s.files.end())
        *out = found->second->size > 0;
    return rc;
}

int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return state().real->xFullPathname(state().real, name, n, out);
}

void *vfsDlOpen(sqlite3_vfs *, const char *name)
{
    return state().real->xDlOpen(state().real, name);
}

void vfsDlError(sqlite3_vfs *, int n, char *out)
{
    state().real->xDlError(state().real, n, out);
}

void (*vfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return state().real->xDlSym(state().real, handle, symbol);
}

void vfsDlClose(sqlite3_vfs *, void *handle)
{
    state().real->xDlClose(state().real, handle);
}

int vfsRandomness(sqlite3_vfs *, int n, char *out)
{
    return state().real->xRandomness(state().real, n, out);
}

int vfsSleep(sqlite3_vfs *, int us)
{
    return state().real->xSleep(state().real, us);
}

int vfsCurrentTime(sqlite3_vfs *, double *out)
{
    return state().real->xCurrentTime(state().real, out);
}

int vfsGetLastError(sqlite3_vfs *, int n, char *out)
{
    return state().real->xGetLastError(state().real, n, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return state().real->xCurrentTimeInt64(state().real, out);
}

} // namespace

// The vfs structure lives in the static State because SQLite keeps the pointer it is given. The
// final 1 makes the layer the default.
bool installPowerCutVfs(PowerCutOptions options)
{
    State &s = state();
    s.real = sqlite3_vfs_find("unix");
    if (!s.real)
        return false;
    s.options = std::move(options);
    // Version 2 ends at xCurrentTimeInt64, so the three null system-call hooks at the end are not
    // consulted.
    s.vfs = sqlite3_vfs { 2, int(sizeof(ShimFile)) + s.real->szOsFile, s.real->mxPathname, nullptr, "powercut", nullptr,
        vfsOpen, vfsDelete, vfsAccess, vfsFullPathname, vfsDlOpen, vfsDlError, vfsDlSym, vfsDlClose, vfsRandomness,
        vfsSleep, vfsCurrentTime, vfsGetLastError, vfsCurrentTimeInt64, nullptr, nullptr, nullptr };
    return sqlite3_vfs_register(&s.vfs, 1) == SQLITE_OK;
}

// Compares the address of the vfs behind the "main" database with the registered one, so a layer
// that merely shared the name would not match.
bool goesThroughPowerCutVfs(void *sqliteHandle)
{
    sqlite3_vfs *vfs = nullptr;
    if (sqlite3_file_control(static_cast<sqlite3 *>(sqliteHandle), "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK)
        return false;
    return vfs == &state().vfs;
}

QStringList dropUndurableEntries(const QString &entriesFile)
{
    QStringList removed;
    QFile file(entriesFile);
    if (!file.open(QIODevice::ReadOnly))
        return removed;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line);
        // The newline after the last path leaves an empty piece, which is skipped. A path whose
        // file is already gone fails to be removed and so is not reported.
        if (!path.isEmpty() && QFile::remove(path))
            removed.append(path);
    }
    file.close();
    QFile::remove(entriesFile);
    return removed;
}

} // namespace kassa::test
