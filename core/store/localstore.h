#pragma once

// The till's one local database: a key-value table of JSON documents (settings, device link, cached
// reference data, counters, small outbox lists), the sale receipts and the held sales. Every write is
// committed with full durability before the call returns. All calls run on the event thread; each is
// a single short SQLite statement, and the read-modify-write list helpers cannot interleave.
//
// Failures throw StoreError with the SQL driver's own message.

#include "core/store/kvsecrets.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>

namespace kassa {

class Clock;
class SecretStore;

struct StoreError {
    // Damaged: a stored value that does not parse. DiskFull: SQLite found no room for the write.
    enum class Reason { Other, Damaged, DiskFull };
    QString message;
    Reason reason = Reason::Other;
};

// The outbox records the server refused for good, across receipts, refunds, cash moves and session
// events, and the message of the newest of them.
struct OutboxErrors {
    int count = 0;
    QString lastMessage;
};

// What one kind of outbox record ("receipts", "refunds", "cashMoves", "sessionEvents") still has to
// send: the records not synced (pending or refused), when the oldest of them was made, and each
// refused record with the server's message (`what`: its number or kind, `at`, `message`).
struct OutboxBacklog {
    QString kind;
    int unsent = 0;
    QString oldestAt; // empty when nothing is unsent
    struct Refused {
        QString what;
        QString at;
        QString message;
    };
    QList<Refused> refused;
};

// What the receipts history lists of a receipt, read from the receipt index without parsing the
// stored record.
struct ReceiptSummary {
    QString uuid;
    int receiptNo = 0;
    QString createdAt;
    QString status;
    double total = 0;
    QString cashierName;
    QString customerName; // empty without a customer
    bool operator==(const ReceiptSummary &) const = default;
};

inline constexpr qint64 kRetentionMs = 30LL * 86'400'000;

// The cash of synced receipts and refunds that the retention removed from the drawer's period (from
// its last opening count on): the drawer adds it back, so removing them never changes the cash it
// expects. It belongs to one opening count (`since`: its `at`, empty while there is none); a new
// count leaves it behind.
struct DrawerCarry {
    QString since;
    double cashSales = 0;
    double cashRefunds = 0;
};

class LocalStore {
public:
    // Opens (or creates) dir/fileName and runs the schema; throws StoreError.
    LocalStore(const QString &dir, const QString &fileName, const Clock &clock, SecretStore &secrets);
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    [[nodiscard]] QString fileName() const { return m_fileName; }
    [[nodiscard]] QString path() const { return m_path; }

    // None when the key has no row; throws when the stored text does not parse.
    [[nodiscard]] std::optional<QJsonValue> getKV(const QString &key);
    void setKV(const QString &key, const QJsonValue &value);
    // The stored text of a kv value that holds no credentials, read through a read-only connection of
    // its own: a worker thread reads a large value (the cached catalog) while the event thread goes on.
    // None when the key has no row; throws StoreError when the database cannot be read.
    [[nodiscard]] static std::optional<QByteArray> readKVText(const QString &path, const QString &key);
    void delKV(const QString &key);
    // Moves credentials that an older version left in the kv text of `key` into the credential store.
    // True when some were moved; throws StoreError (and changes nothing) when the credential store
    // cannot take them.
    bool moveLegacySecrets(const QString &key);

    // On a uuid conflict only status and data change: the number and time stay as first written.
    void putReceipt(const QJsonObject &receipt);
    [[nodiscard]] QList<QJsonObject> listReceipts(); // newest first
    // The receipts the outbox still has to send, oldest first, and the count of those not synced:
    // read by SQL so a pass never parses a month of receipts.
    [[nodiscard]] QList<QJsonObject> listPendingReceipts();
    [[nodiscard]] int countUnsyncedReceipts();
    // The highest receipt number stored (0 without receipts): where a damaged counter goes on from.
    [[nodiscard]] int maxReceiptNo();
    [[nodiscard]] QList<QJsonObject> listHeld(); // oldest first
    [[nodiscard]] int countHeld();
    void putHeld(const QJsonObject &held);
    void delHeld(const QString &id);
    // Removes synced receipts older than the 30-day retention, carrying their cash (DrawerCarry).
    void purge();
    // The cash the retention took out of the drawer's period; a damaged value is set aside and is none.
    [[nodiscard]] DrawerCarry drawerCarry();

    // The receipts history at shop scale. A summary row per receipt (table receipt_index) is kept
    // by triggers in the statement that writes or deletes the receipt, so it can never disagree
    // with the stored record; a database from before the index gets it filled once on opening.
    // Receipts created in [fromIso, toIso), newest first.
    [[nodiscard]] QList<ReceiptSummary> listReceiptSummaries(const QString &fromIso, const QString &toIso);
    // Receipts not synced ("pending" or "error"), newest first.
    [[nodiscard]] QList<ReceiptSummary> listUnsentReceiptSummaries();
    // Whether any receipt was created in [fromIso, toIso).
    [[nodiscard]] bool hasReceiptsBetween(const QString &fromIso, const QString &toIso);
    // The cash taken on the receipts created at or after sinceIso (every receipt for an empty text),
    // summed from the index: the drawer's cash sales.
    [[nodiscard]] double sumReceiptCash(const QString &sinceIso);
    // The receipts created at or after sinceIso, oldest first; damaged rows are skipped.
    [[nodiscard]] QList<QJsonObject> listReceiptsSince(const QString &sinceIso);
    // One stored receipt; none when absent or damaged.
    [[nodiscard]] std::optional<QJsonObject> getReceipt(const QString &uuid);
    // Receipts with this number (numbers are per database, so normally one), newest first.
    [[nodiscard]] QList<QJsonObject> findReceiptsByNo(int receiptNo);

    [[nodiscard]] QJsonArray loadRefunds();
    // Drops the synced refunds older than the retention, carrying their cash as purge() does.
    void saveRefunds(const QJsonArray &refunds);
    void addRefund(const QJsonObject &refund);
    void updateRefund(const QJsonObject &refund);

    [[nodiscard]] QJsonArray loadCashMoves();
    void saveCashMoves(const QJsonArray &moves);
    void addCashMove(const QJsonObject &move);
    void updateCashMove(const QJsonObject &move);

    [[nodiscard]] QJsonArray loadSessionEvents();
    void saveSessionEvents(const QJsonArray &events);
    void addSessionEvent(const QJsonObject &event);
    void updateSessionEvent(const QJsonObject &event);

    [[nodiscard]] QJsonArray loadTerminals();
    void saveTerminals(const QJsonArray &terminals);
    void updateTerminal(const QJsonObject &terminal);

    // Copies the stored text of a damaged kv value aside under "damaged:<key>:<time>", logs it and
    // removes the key, so the value starts afresh while the evidence stays in the database.
    void setAside(const QString &key);

    [[nodiscard]] OutboxErrors outboxErrors();
    // The unsent records of each kind, in the order the sync pass sends them.
    [[nodiscard]] QList<OutboxBacklog> outboxBacklog();
    // Puts every record in "error" back to "pending" (the same uuid, so the same clientUuid), without
    // its message; the next pass sends them again. Returns how many.
    int resendErrors();

    // The cash moves kept when one is added: everything from the last "set" on, everything not
    // synced, and the last 200.
    [[nodiscard]] static QJsonArray pruneCashMoves(const QJsonArray &moves);

private:
    void ensureReceiptIndex();
    [[nodiscard]] QString cutoffIso() const;
    // `at` of the last opening count, empty without one: where the drawer counts from.
    [[nodiscard]] QString drawerSince();
    void carryDrawerCash(const QString &since, double cashSales, double cashRefunds);
    [[nodiscard]] QJsonArray loadList(const QString &key);
    // The value, or none with damaged set when its text does not parse; other failures throw.
    [[nodiscard]] std::optional<QJsonValue> getIntactKV(const QString &key, bool &damaged);
    [[nodiscard]] std::optional<QJsonValue> readRaw(const QString &key);

    QString m_connection;
    QString m_fileName;
    QString m_path;
    const Clock &m_clock;
    KvSecrets m_kvSecrets;
};

// One open per run of the user interface: every caller gets the same store, and a failed open stays
// failed (the same error again) instead of being retried or replaced by an empty database.
class StoreOpener {
public:
    StoreOpener(QString dir, QString fileName, const Clock &clock, SecretStore &secrets);
    [[nodiscard]] std::shared_ptr<LocalStore> open();

private:
    QString m_dir;
    QString m_fileName;
    const Clock &m_clock;
    SecretStore &m_secrets;
    std::shared_ptr<LocalStore> m_store;
    std::optional<StoreError> m_failure;
};

} // namespace kassa
