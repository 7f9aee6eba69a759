#include "printing/printservice.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kassa {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::optional<QString> printToPath(const QString &path, const QByteArray &data, int timeoutMs)
{
    // Write only: a device file or an existing file; a mistyped path must never leave a new file.
    // Non-blocking, so neither the open (a pipe nobody reads) nor a write to a printer that stopped
    // taking data can hold a worker, and with it the program's exit, for longer than the time-out.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("Не удалось открыть %1: %2").arg(path, systemText(errno));
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> error;
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, std::size_t(data.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            error = systemText(n < 0 ? errno : EIO);
            break;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd pfd { fd, POLLOUT, 0 };
        const int ready = left > 0 ? ::poll(&pfd, 1, int(left)) : 0;
        if (ready == 0) {
            error = QStringLiteral("запись в %1 не завершилась за %2 с (%3 из %4 байт): %5")
                        .arg(path)
                        .arg(timeoutMs / 1000.0)
                        .arg(written)
                        .arg(data.size())
                        .arg(systemText(ETIMEDOUT));
            // A serial port would otherwise hold the close until its stalled output drained.
            if (::isatty(fd))
                ::tcflush(fd, TCOFLUSH);
            break;
        }
        if (ready < 0 && errno != EINTR) {
            error = systemText(errno);
            break;
        }
    }
    if (::close(fd) < 0 && !error)
        error = systemText(errno);
    return error;
}

} // namespace kassa
