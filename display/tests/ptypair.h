#pragma once

// A pseudo-terminal pair standing in for a serial adapter with a display on its far end: the till
// opens the slave by name, the test reads what arrives on the master. Closing the master is pulling
// the adapter out.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace kassa::test {

class PtyPair {
public:
    PtyPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_name = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~PtyPair() { closeMaster(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    [[nodiscard]] bool isOpen() const { return m_master >= 0 && !m_name.isEmpty(); }
    [[nodiscard]] QString slaveName() const { return m_name; }
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Whatever arrives within timeoutMs, stopping early once `want` bytes are in (0: wait it all out).
    QByteArray read(int want, int timeoutMs = 3000)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (m_master >= 0 && (want == 0 || got.size() < want)) {
            const int left = timeoutMs - static_cast<int>(timer.elapsed());
            if (left <= 0)
                break;
            pollfd pfd { m_master, POLLIN, 0 };
            if (::poll(&pfd, 1, left) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        return got;
    }

private:
    int m_master = -1;
    QString m_name;
};

} // namespace kassa::test
