/*
 * Sends a job to a printer over a raw TCP connection. The host is resolved, a non-blocking socket
 * is connected under one time limit, and the bytes are written under another, with poll doing the
 * waiting in both. The address list and the socket are owned by small guards, so each early return
 * with an error text releases them. Success means the system has accepted the bytes for sending,
 * not that the paper came out.
 */
#include "printing/printinglog.h"
#include "printing/printservice.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kassa {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct AddressList {
    addrinfo *head = nullptr;
    ~AddressList()
    {
        if (head)
            freeaddrinfo(head);
    }
};

struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// 0 when connected within the time, else the errno of the failure (ETIMEDOUT for the time-out).
int connectWithin(int fd, const addrinfo &address, int timeoutMs)
{
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0)
        return 0;
    // A non-blocking connect normally reports EINPROGRESS and finishes in the background; other
    // codes are final failures.
    if (errno != EINPROGRESS)
        return errno;
    pollfd pfd { fd, POLLOUT, 0 };
    int ready;
    do {
        ready = ::poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return ETIMEDOUT;
    if (ready < 0)
        return errno;
    // A refused connection also makes the socket writable, so poll alone does not prove success;
    // SO_ERROR holds the real outcome, 0 when connected.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        return errno;
    return error;
}

// Writes everything before the deadline; nothing is read back from the printer.
std::optional<QString> writeAll(int fd, const QByteArray &data, int timeoutMs)
{
    // One clock covers the whole job, so a printer taking a few bytes at a time cannot extend the
    // limit.
    QElapsedTimer clock;
    clock.start();
    qsizetype sent = 0;
    while (sent < data.size()) {
        // A send may take only part: if 4000 of 10000 bytes go, the next call starts at offset
        // 4000. MSG_NOSIGNAL turns a connection closed by the printer into an EPIPE error instead
        // of a SIGPIPE that would end the program.
        const ssize_t n = ::send(fd, data.constData() + sent, std::size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return systemText(errno);
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd pfd { fd, POLLOUT, 0 };
        // With no time left poll is skipped and counts as timed out; a negative time-out would
        // make it wait without limit.
        const int ready = left > 0 ? ::poll(&pfd, 1, int(left)) : 0;
        if (ready == 0)
            return QStringLiteral("запись на принтер не завершилась за %1 с (%2 из %3 байт): %4")
                .arg(timeoutMs / 1000.0)
                .arg(sent)
                .arg(data.size())
                .arg(systemText(ETIMEDOUT));
        if (ready < 0 && errno != EINTR)
            return systemText(errno);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> printToNetwork(
    const QString &host, quint16 port, const QByteArray &data, const PrintTimeouts &timeouts)
{
    const QString where = host + QLatin1Char(':') + QString::number(port);
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddressList addresses;
    const int resolved
        = ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &addresses.head);
    if (resolved != 0) {
        // EAI_SYSTEM means the cause is in errno; the other codes have their own texts.
        const QString detail
            = resolved == EAI_SYSTEM ? systemText(errno) : QString::fromLocal8Bit(gai_strerror(resolved));
        return QStringLiteral("Адрес принтера %1: %2").arg(where, detail);
    }
    if (!addresses.head)
        return QStringLiteral("Адрес принтера %1 не найден").arg(where);

    // Only the first address is tried: a till must not spend 4 s per address while the cashier waits.
    const addrinfo &first = *addresses.head;
    Socket socket;
    // SOCK_NONBLOCK is what lets both connect and send return at once, so that their time limits
    // can work.
    socket.fd = ::socket(first.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, first.ai_protocol);
    if (socket.fd < 0)
        return QStringLiteral("Принтер %1 не отвечает: %2").arg(where, systemText(errno));
    if (const int error = connectWithin(socket.fd, first, timeouts.connectMs))
        return QStringLiteral("Принтер %1 не отвечает: %2").arg(where, systemText(error));

    if (auto error = writeAll(socket.fd, data, timeouts.writeMs)) {
        qCWarning(lcPrinting) << "network print to" << where << "failed:" << *error;
        return error;
    }
    return std::nullopt;
}

} // namespace kassa
