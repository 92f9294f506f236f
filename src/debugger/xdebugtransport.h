#pragma once

#include <QByteArray>
#include <QDomDocument>

#include <memory>

namespace tessellon {

// The byte stream under the DBGp protocol: the session speaks through it, so tests and fuzzers
// can feed recorded or hostile packets without a socket.
class IXdebugTransport
{
public:
    virtual ~IXdebugTransport() = default;
    // Waits up to `ms` for bytes or for the end of the stream; true when a read would not block.
    virtual bool waitReadable(int ms) = 0;
    // Bytes that can be read at once; 0 after waitReadable() returned true means the peer closed.
    virtual qint64 bytesAvailable() = 0;
    // Reads at most `max` bytes, waiting up to `ms`: >0 bytes read, 0 peer closed, -1 time-out
    // or error.
    virtual qint64 read(char *buffer, qint64 max, int ms) = 0;
    // Writes all bytes; false when the peer is gone. Never raises SIGPIPE.
    virtual bool write(const QByteArray &data) = 0;
    virtual void close() = 0;
    // Like waitReadable(), but also returns (false) early when wake() is called from another
    // thread: an idle session sends a newly queued command at once instead of after its poll.
    virtual bool waitForInput(int ms) { return waitReadable(ms); }
    virtual void wake() {}
};

// A connected TCP socket given as a descriptor; it takes ownership and closes it.
class TXdebugSocketTransport : public IXdebugTransport
{
public:
    explicit TXdebugSocketTransport(qintptr descriptor);
    ~TXdebugSocketTransport() override;
    bool waitReadable(int ms) override;
    qint64 bytesAvailable() override;
    qint64 read(char *buffer, qint64 max, int ms) override;
    bool write(const QByteArray &data) override;
    void close() override;
    bool waitForInput(int ms) override;
    void wake() override;

private:
    int m_fd;
    int m_wakeFd; // an eventfd; lives as long as the object, so wake() is always safe
};

// Bytes held in memory, for recorded sessions and fuzzing; writes are collected.
class TXdebugBufferTransport : public IXdebugTransport
{
public:
    explicit TXdebugBufferTransport(QByteArray input) : m_input(std::move(input)) {}
    bool waitReadable(int) override { return true; }
    qint64 bytesAvailable() override { return m_input.size() - m_pos; }
    qint64 read(char *buffer, qint64 max, int ms) override;
    bool write(const QByteArray &data) override;
    void close() override { m_closed = true; }
    QByteArray written() const { return m_written; }

private:
    QByteArray m_input;
    qint64 m_pos = 0;
    QByteArray m_written;
    bool m_closed = false;
};

// Framing limits: a packet's length prefix is at most this many decimal digits, and a packet
// body at most this many bytes, so a peer cannot make the session allocate without bound.
inline constexpr int kXdebugMaxLengthDigits = 10;
inline constexpr qint64 kXdebugMaxPacketSize = 64 * 1024 * 1024;
inline constexpr int kXdebugReadTimeoutMs = 10000;

// Reads one packet: decimal length, NUL, that many bytes of XML, NUL. Throws EXdebugError
// with "Invalid response packet length!" for a missing, non-decimal or oversized length and
// "Invalid response stream!" for a body that is cut short or not well-formed XML.
QDomDocument readXdebugPacket(IXdebugTransport &transport,
                              int timeoutMs = kXdebugReadTimeoutMs);

// Sends "detach -i <fresh id>" plus NUL on a bare descriptor and closes it: the farewell to a
// connection the listener does not take.
void sendFarewellAndClose(qintptr descriptor);

} // namespace tessellon
