#include "printservice.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kassa {

std::optional<QString> printToPath(const QString &path, const QByteArray &data)
{
    // Write only: a device file or an existing file; a mistyped path must never leave a new file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QStringLiteral("Не удалось открыть %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    std::optional<QString> error;
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, std::size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            break;
        }
        written += n;
    }
    if (::close(fd) < 0 && !error)
        error = QString::fromLocal8Bit(std::strerror(errno));
    return error;
}

} // namespace kassa
