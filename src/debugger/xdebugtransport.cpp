/*
 * Moves DBGp bytes between a session and its peer and cuts the incoming stream into packets. A
 * packet read takes the length digits one byte at a time, then the body and the closing NUL
 * through readExactly(), and hands the body to parseXdebugPacket(). Both transports report the end
 * of the stream as 0, which the framing code turns into an EXdebugError. In the socket transport
 * an m_fd of -1 means closed, and reads, writes and waits test it first, while the eventfd stays
 * open until destruction.
 */
#include "debugger/xdebugtransport.h"
#include "debugger/xdebugtypes.h"
#include "debugger/xdebugxml.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessellon {

// When eventfd() fails, m_wakeFd is -1: wake() then does nothing and waitForInput() falls back to
// a plain wait.
TXdebugSocketTransport::TXdebugSocketTransport(qintptr descriptor)
    : m_fd(int(descriptor)), m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

TXdebugSocketTransport::~TXdebugSocketTransport()
{
    close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool TXdebugSocketTransport::waitForInput(int ms)
{
    if (m_fd < 0)
        return false;
    if (m_wakeFd < 0)
        return waitReadable(ms);
    pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    int r;
    do {
        r = ::poll(p, 2, ms);
    } while (r < 0 && errno == EINTR);
    // Reading sets the eventfd counter back to 0; left alone, it would make the next poll return
    // at once. Three wake() calls before this point add up to 3 and are cleared by this one read.
    if (r > 0 && (p[1].revents & POLLIN)) {
        eventfd_t value;
        ::eventfd_read(m_wakeFd, &value);
    }
    return r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
}

void TXdebugSocketTransport::wake()
{
    if (m_wakeFd >= 0)
        ::eventfd_write(m_wakeFd, 1);
}

bool TXdebugSocketTransport::waitReadable(int ms)
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

qint64 TXdebugSocketTransport::bytesAvailable()
{
    int n = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) < 0)
        return 0;
    return n;
}

qint64 TXdebugSocketTransport::read(char *buffer, qint64 max, int ms)
{
    if (m_fd < 0)
        return 0;
    if (!waitReadable(ms))
        return -1;
    ssize_t r;
    do {
        r = ::recv(m_fd, buffer, size_t(max), 0);
    } while (r < 0 && errno == EINTR);
    // A reset connection counts as closed (0), so -1 is left for time-outs and other errors.
    if (r < 0)
        return errno == ECONNRESET ? 0 : -1;
    return r;
}

bool TXdebugSocketTransport::write(const QByteArray &data)
{
    if (m_fd < 0)
        return false;
    const char *p = data.constData();
    qint64 left = data.size();
    // send() may take only part: of 10 bytes with 4 sent, p moves on by 4 and left becomes 6.
    // Empty data returns true without a send.
    while (left > 0) {
        // MSG_NOSIGNAL: a peer that has gone away gives EPIPE, not a process-ending signal.
        const ssize_t w = ::send(m_fd, p, size_t(left), MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        left -= w;
    }
    return true;
}

void TXdebugSocketTransport::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // The -1 makes a second close() do nothing, such as the destructor's after an explicit
        // call.
        m_fd = -1;
    }
}

qint64 TXdebugBufferTransport::read(char *buffer, qint64 max, int)
{
    const qint64 n = qMin(max, m_input.size() - m_pos);
    if (n <= 0)
        return 0;
    memcpy(buffer, m_input.constData() + m_pos, size_t(n));
    m_pos += n;
    return n;
}

bool TXdebugBufferTransport::write(const QByteArray &data)
{
    if (m_closed)
        return false;
    m_written += data;
    return true;
}

namespace {

int remaining(const QDeadlineTimer &deadline)
{
    // poll() takes a negative time-out as no limit, so the value is kept at 0 or above.
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// Reads exactly `count` bytes into `out`; false on time-out or end of stream. The buffer
// grows only as bytes arrive, so a large announced length costs nothing until it is sent.
bool readExactly(IXdebugTransport &t, qint64 count, QByteArray &out, int timeoutMs)
{
    // One deadline covers the whole count, so a peer sending a byte now and then cannot stretch
    // the wait.
    QDeadlineTimer deadline(timeoutMs);
    char chunk[65536];
    while (count > 0) {
        const qint64 r = t.read(chunk, qMin<qint64>(count, sizeof chunk), remaining(deadline));
        if (r <= 0)
            return false;
        out.append(chunk, r);
        count -= r;
    }
    return true;
}

} // namespace

QDomDocument readXdebugPacket(IXdebugTransport &t, int timeoutMs)
{
    const QString badLength = QStringLiteral("Invalid response packet length!");
    QByteArray digits;
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            char c;
            // One byte at a time, since a transport cannot take back body bytes read past the NUL.
            if (t.read(&c, 1, remaining(deadline)) != 1)
                throw EXdebugError(badLength);
            if (c == '\0')
                break;
            if (c < '0' || c > '9' || digits.size() >= kXdebugMaxLengthDigits)
                throw EXdebugError(badLength);
            digits.append(c);
        }
    }
    // A NUL with no digits before it leaves the string empty, which fails the conversion here.
    bool ok = false;
    const qint64 length = digits.toLongLong(&ok);
    if (!ok || length > kXdebugMaxPacketSize)
        throw EXdebugError(badLength);
    QByteArray body;
    QByteArray terminator;
    if (!readExactly(t, length, body, timeoutMs) || !readExactly(t, 1, terminator, timeoutMs))
        throw EXdebugError(QStringLiteral("Invalid response stream!"));
    return parseXdebugPacket(body);
}

void sendFarewellAndClose(qintptr descriptor)
{
    TXdebugSocketTransport t(descriptor);
    t.write("detach -i " + QByteArray::number(NextTransactionId()) + '\0');
    t.close();
}

} // namespace tessellon
