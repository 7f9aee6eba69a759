#pragma once

// What the fuzz targets share: a quiet Qt, the input as JSON, a network whose every answer is read
// from the fuzz input (no socket is opened), and a way to run a coroutine to its end on a hand-moved
// clock.

#include "core/time/clock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <fuzzer/FuzzedDataProvider.h>
#include <qcoro/qcorotask.h>

namespace kassa::fuzz {

// A finding: says what broke and stops the run, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const QByteArray &what)
{
    std::fprintf(stderr, "%s\n", what.constData());
    std::abort();
}

// The log of the code under test would cost more than the code itself; fatal messages still abort.
inline void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        fail("qFatal: " + message.toLocal8Bit());
}

// One application object for the whole run (fonts, timers and sockets need one). The receipt
// targets need a QGuiApplication and create their own; everything else calls this.
inline void startCoreApplication()
{
    qInstallMessageHandler(quietMessages);
    static int argc = 1;
    static char name[] = "kassa-fuzz";
    static char *argv[] = { name, nullptr };
    // Never destroyed: at exit Qt's own statics may already be gone.
    new QCoreApplication(argc, argv);
}

// Objects handed to deleteLater() during the input are freed before the next one.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QJsonObject objectOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// A reply that is complete when it is made: status, headers and body as the script says.
class ScriptedReply final : public QNetworkReply {
public:
    ScriptedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, FuzzedDataProvider &in)
    {
        setRequest(request);
        setOperation(operation);
        setUrl(request.url());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        if (in.remaining_bytes() == 0) {
            // The script has ended: nobody answers any more.
            setError(ConnectionRefusedError, QStringLiteral("refused"));
            setFinished(true);
            return;
        }
        static constexpr int kStatuses[] = { 200, 200, 200, 201, 204, 0, 302, 400, 401, 403, 404, 409, 422, 500, 502 };
        const int status = in.PickValueInArray(kStatuses);
        if (status != 0)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        static constexpr NetworkError kErrors[]
            = { NoError, NoError, NoError, NoError, RemoteHostClosedError, TimeoutError, OperationCanceledError,
                  ContentNotFoundError, AuthenticationRequiredError, InternalServerError, ProtocolFailure };
        if (const NetworkError error = in.PickValueInArray(kErrors); error != NoError)
            setError(error, QStringLiteral("scripted"));
        const int headers = in.ConsumeIntegralInRange(0, 3);
        m_body = QByteArray::fromStdString(in.ConsumeRandomLengthString(64 * 1024));
        if (headers & 1)
            setHeader(QNetworkRequest::ContentLengthHeader, m_body.size() + in.ConsumeIntegralInRange(-2, 2));
        if (headers & 2)
            setRawHeader("content-encoding", in.ConsumeBool() ? QByteArray("gzip") : QByteArray("identity"));
        setFinished(true);
    }

    void abort() override { }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_pos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min(max, m_body.size() - m_pos);
        if (n <= 0)
            return m_pos >= m_body.size() ? -1 : 0;
        std::memcpy(out, m_body.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_pos = 0;
};

// Every request is answered from the script, in the order the requests are made. One network serves
// the whole run (making one costs more than most inputs); each input sets its script.
class ScriptedNetwork final : public QNetworkAccessManager {
public:
    void setScript(FuzzedDataProvider &in, std::function<void()> onExhausted = {})
    {
        m_in = &in;
        m_exhausted = std::move(onExhausted);
    }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *) override
    {
        // Called for each request made after the script has ended (the caller may stop waiting then).
        if (m_in->remaining_bytes() == 0 && m_exhausted)
            m_exhausted();
        return new ScriptedReply(operation, request, *m_in);
    }

private:
    FuzzedDataProvider *m_in = nullptr;
    std::function<void()> m_exhausted;
};

template <typename E> bool isA(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Runs the task to its end, moving the clock a second at a time while it waits (at most maxSteps).
// The failures listed in Expected are what a caller handles; anything else it throws is a finding.
// True when the task ended.
template <typename... Expected, typename T> bool runToEnd(ManualClock &clock, QCoro::Task<T> task, int maxSteps = 400)
{
    bool done = false;
    auto watched = [](QCoro::Task<T> task, bool &done) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!(isA<Expected>(std::current_exception()) || ...))
                fail("the task threw an exception its callers do not handle");
        }
        done = true;
    }(std::move(task), done);
    for (int step = 0; !done && step < maxSteps; ++step) {
        QCoreApplication::processEvents();
        if (!done)
            clock.advance(1000);
    }
    clock.advance(0); // the clock lets go of the timers that ended only when it moves
    return done;
}

} // namespace kassa::fuzz
