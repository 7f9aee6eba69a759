// The operations both families share: whole tenge only (nothing sent otherwise), the connection test
// that learns the terminal's identifier into the stored list, and the stored list itself with its
// tokens kept out of the database text.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "terminals/tests/terminaltestkit.h"

#include <QNetworkAccessManager>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace kassa;

namespace {

// Reads one kv value straight from the database file, past LocalStore, to see the text as it lies
// on disk. A file that does not open, a failed query and a missing key all give a null string.
QString rawKv(const QString &path, const QString &key)
{
    QString value;
    {
        // The inner block ends the life of db and query before removeDatabase; Qt warns about a
        // connection still in use otherwise. The name raw keeps this connection apart from the
        // default one.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT value FROM kv WHERE key = ?"));
            query.addBindValue(key);
            if (query.exec() && query.next())
                value = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return value;
}

} // namespace

class TestTerminalOps : public QObject {
    Q_OBJECT

    ManualClock m_clock;
    QNetworkAccessManager m_network;
    QTemporaryDir m_dir;
    MemorySecretStore m_secrets;
    std::unique_ptr<LocalStore> m_store;
    // Built from m_network and m_clock, so it has to be declared after them. The store pointer is
    // null until init sets it.
    TerminalLink m_link { m_network, m_clock, nullptr, {}, {} };
    std::unique_ptr<KaspiSimulator> m_kaspi;
    std::unique_ptr<HalykSimulator> m_halyk;

    // Call it after init: the port comes from the simulator that is listening now. The name is the
    // bank label plus the id, and bankId and the tokens stay empty.
    TerminalRecord record(const QString &id, const QString &provider) const
    {
        TerminalRecord terminal;
        terminal.id = id;
        terminal.provider = provider;
        terminal.name = bankLabel(provider) + QStringLiteral(" ") + id;
        terminal.host = QStringLiteral("127.0.0.1");
        terminal.port = provider == kKaspi ? m_kaspi->port() : m_halyk->port();
        return terminal;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Qt Test runs init before each test function and each data row. The store is released
        // before its file is deleted, since an open file cannot be removed on every platform, and
        // each row starts with an empty list.
        m_store.reset();
        QFile::remove(m_dir.filePath("ops.db"));
        m_store = std::make_unique<LocalStore>(m_dir.path(), QStringLiteral("ops.db"), m_clock, m_secrets);
        // Must follow each new store, or the link would keep pointing at the one just destroyed.
        m_link.store = m_store.get();
        m_kaspi = std::make_unique<KaspiSimulator>(m_clock);
        m_halyk = std::make_unique<HalykSimulator>(m_clock);
        QVERIFY(m_kaspi->listen());
        QVERIFY(m_halyk->listen());
    }

    void onlyWholeTengeReachATerminal_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("refund");
        // Amounts are refused, not rounded: 1500.50 is sent neither as 1500 nor as 1501. Zero and
        // a negative sum are whole numbers but end in the same refusal.
        QTest::newRow("Kaspi 1500.50") << kKaspi << 1500.50 << false;
        QTest::newRow("Halyk 1500.50") << kHalyk << 1500.50 << false;
        QTest::newRow("Halyk zero") << kHalyk << 0.0 << false;
        QTest::newRow("Kaspi refund of 99.99") << kKaspi << 99.99 << true;
        QTest::newRow("Halyk negative refund") << kHalyk << -5.0 << true;
    }
    void onlyWholeTengeReachATerminal()
    {
        QFETCH(QString, provider);
        QFETCH(double, amount);
        QFETCH(bool, refund);
        TerminalResult payment;
        payment.provider = provider;
        payment.txId = QStringLiteral("1");
        auto out = refund ? start(terminalRefund(m_link, record("t", provider), amount, payment, {}))
                          : start(terminalPay(m_link, record("t", provider), amount, {}));
        QVERIFY(waitUntil([&] { return out->done; }));
        QVERIFY(out->error);
        QCOMPARE(out->error->message, QStringLiteral("fraction"));
        QCOMPARE(
            terminalErrorText(*out->error, "ru"), QStringLiteral("На терминал можно отправить только целые тенге"));
        // Gives a stray request time to arrive before the count. Both simulators are added up, so
        // one sent to the wrong bank would show as well.
        QTest::qWait(50);
        QCOMPARE(m_kaspi->requests.size() + m_halyk->requests.size(), 0);
    }

    void connectionTestLearnsTheIdentifier()
    {
        TerminalRecord halyk = record("h1", kHalyk);
        // A stale identifier, to prove that the test replaces a stored value and does not just
        // fill an empty one.
        halyk.bankId = QStringLiteral("OLD");
        TerminalRecord kaspi = record("k1", kKaspi);
        saveTerminals(*m_store, { halyk, kaspi });

        auto learned = start(testTerminal(m_link, halyk, makeCancel()));
        QVERIFY(waitUntil([&] { return learned->done; }));
        // The value is itself optional, as a terminal may answer without an identifier; the empty
        // fallback makes that a failed comparison.
        QCOMPARE(learned->value->value_or(QString()), m_halyk->terminalId);
        QList<TerminalRecord> stored = loadTerminals(*m_store);
        QCOMPARE(stored[0].bankId, m_halyk->terminalId);
        // The whole record is compared: learning one terminal's identifier must leave its
        // neighbour untouched.
        QCOMPARE(stored[1], kaspi);

        // A record being edited and not yet saved stays out of the list.
        auto unsaved = start(testTerminal(m_link, record("new", kKaspi), makeCancel()));
        QVERIFY(waitUntil([&] { return unsaved->done; }));
        // The caller still gets the identifier, though no stored record has the id "new" to put it
        // in.
        QCOMPARE(unsaved->value->value_or(QString()), m_kaspi->terminalId);
        QCOMPARE(loadTerminals(*m_store).size(), 2);
    }

    void storedListKeepsTokensOutOfTheText()
    {
        TerminalRecord kaspi = record("k1", kKaspi);
        kaspi.secure = true;
        kaspi.token = QStringLiteral("Tk-a1b2");
        kaspi.refreshToken = QStringLiteral("Rf-c3d4");
        kaspi.tokenExp = QStringLiteral("2026-12-20T08:30:00");
        const QList<TerminalRecord> list { record("h1", kHalyk), kaspi };
        saveTerminals(*m_store, list);
        const QString text = rawKv(m_store->path(), QStringLiteral("terminals"));
        // Checked first because an empty string from rawKv would pass the two negative checks
        // below without proving anything.
        QVERIFY(text.contains(QStringLiteral("k1")));
        QVERIFY(!text.contains(QStringLiteral("Tk-a1b2")));
        QVERIFY(!text.contains(QStringLiteral("Rf-c3d4")));
        // The loaded list equals the saved one, tokens included, so they are kept apart from the
        // kv text and joined to their record on loading.
        QCOMPARE(loadTerminals(*m_store), list);

        kaspi.token = QStringLiteral("Tk-e5f6");
        updateTerminal(*m_store, kaspi);
        // value(1) gives a default record when the list is too short, so a lost row fails the
        // comparison instead of reading out of range.
        QCOMPARE(loadTerminals(*m_store).value(1).token, kaspi.token);
        QVERIFY(!rawKv(m_store->path(), QStringLiteral("terminals")).contains(QStringLiteral("Tk-e5f6")));
    }
};

QTEST_GUILESS_MAIN(TestTerminalOps)
#include "tst_terminalops.moc"
