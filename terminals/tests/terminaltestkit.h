#pragma once

// What the terminal tests share: catching a coroutine's outcome, letting the exchange with a simulator
// settle between moves of the clock, and a test CA with a leaf certificate made with the openssl tool.

#include "core/time/clock.h"
#include "terminals/terminal.h"
#include "terminals/terminalrequest.h"
#include "tools/terminalsim/terminalsim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

namespace kassa {

template <typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::optional<TerminalError> error;
};

template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const TerminalError &error) {
        out->error = error;
    }
    out->done = true;
}

// Starts the operation; it runs on as the test moves the clock and lets events through.
template <typename T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T> &&task)
{
    auto out = std::make_shared<Outcome<T>>();
    capture(std::move(task), out);
    return out;
}

// The operation waits on the clock: no request of the till open and a timer set (a resumed
// coroutine goes on only when the event loop runs), or the simulator holds the request.
inline bool settled(const ManualClock &clock, const TerminalSimulator &sim)
{
    return (terminalRequestsInFlight() == 0 && clock.activeTimers() > 0) || sim.held() > 0;
}

// Lets events through until the condition holds or maxMs of real time pass; unlike QTest::qWaitFor it
// does not sleep between checks, so hundreds of polling steps take a moment.
template <typename Condition> bool waitUntil(Condition condition, int maxMs = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake; // the loop wakes now and then even when nothing happens
    wake.start(20);
    while (!condition()) {
        if (elapsed.elapsed() > maxMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Moves the clock stepMs at a time, the exchange settling between steps, until the operation ends or
// maxMs have passed. Returns the time moved.
template <typename T>
qint64 drive(ManualClock &clock, const TerminalSimulator &sim, const Outcome<T> &out, qint64 stepMs, qint64 maxMs)
{
    qint64 moved = 0;
    while (moved < maxMs) {
        if (!waitUntil([&] { return settled(clock, sim) || out.done; }) || out.done)
            break;
        clock.advance(stepMs);
        moved += stepMs;
    }
    return moved;
}

// A CA, a leaf it signed for "terminal.local" (so an address never matches its name), a second leaf
// the same CA signed with another key (an impostor whose chain holds), and a self-signed certificate
// no one trusts. Made at test time, never committed.
struct TestCertificates {
    QTemporaryDir dir;
    QSslCertificate ca;
    QSslCertificate leaf;
    QSslKey leafKey;
    QSslCertificate rogue;
    QSslKey rogueKey;
    QSslCertificate other;
    QSslKey otherKey;
    QString error;

    bool make()
    {
        auto run = [this](const QStringList &args) {
            QProcess openssl;
            openssl.setWorkingDirectory(dir.path());
            openssl.start(QStringLiteral("openssl"), args);
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
                error = QString::fromLocal8Bit(openssl.readAllStandardError());
                return false;
            }
            return true;
        };
        QFile ext(dir.filePath(QStringLiteral("leaf.ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:terminal.local\n");
        ext.close();
        const QStringList key { "-newkey", "rsa:2048", "-nodes", "-days", "3650" };
        if (!run(QStringList { "req", "-x509" } + key
                + QStringList { "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Kassa Test CA", "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign" })
            || !run({ "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr", "-subj",
                "/CN=terminal.local" })
            || !run({ "x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                "leaf.pem", "-days", "3650", "-extfile", "leaf.ext" })
            || !run(QStringList { "req", "-x509" } + key
                + QStringList { "-keyout", "rogue.key", "-out", "rogue.pem", "-subj", "/CN=terminal.local" })
            || !run({ "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out", "other.csr", "-subj",
                "/CN=terminal.local" })
            || !run({ "x509", "-req", "-in", "other.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "other.pem", "-days", "3650", "-extfile", "leaf.ext" }))
            return false;
        auto read = [this](const char *name) {
            QFile file(dir.filePath(QLatin1String(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        ca = QSslCertificate(read("ca.pem"));
        leaf = QSslCertificate(read("leaf.pem"));
        leafKey = QSslKey(read("leaf.key"), QSsl::Rsa);
        rogue = QSslCertificate(read("rogue.pem"));
        rogueKey = QSslKey(read("rogue.key"), QSsl::Rsa);
        other = QSslCertificate(read("other.pem"));
        otherKey = QSslKey(read("other.key"), QSsl::Rsa);
        return !ca.isNull() && !leaf.isNull() && !leafKey.isNull() && !rogue.isNull() && !rogueKey.isNull()
            && !other.isNull() && !otherKey.isNull();
    }
};

} // namespace kassa
