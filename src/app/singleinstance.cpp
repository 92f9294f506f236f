/*
 * Keeps one running process per user by an flock on a lock file, and passes the names given to
 * later starts to the first over a local socket. claim must come first because it sets m_folder,
 * from which the lock and socket paths are built. The lock holder then calls listen, while a
 * process that found the lock taken calls sendParameters. On the receiving side acceptConnections
 * checks the peer, gathers bytes until a record is complete, emits its names and answers with one
 * byte, which the sender takes as the proof of delivery.
 */
#include "app/singleinstance.h"

#include "app/log.h"
#include "app/startsequence.h"
#include "common/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessellon {

namespace {

constexpr char kAcknowledge = 0x06;
// A peer that connects but never completes its record is dropped after this long.
constexpr int kIdleConnectionMs = 10000;

} // namespace

// The kernel supplies the peer's credentials, so the answer does not rest on anything the peer
// sends. Widening the unsigned 32-bit uid to 64 bits keeps -1 apart from every real uid.
qint64 localPeerUid(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return qint64(credentials.uid);
}

TSingleInstance::TSingleInstance(const QString &identifier, QObject *parent)
    : QObject(parent)
    , m_identifier(identifier)
{
}

TSingleInstance::~TSingleInstance()
{
    // The server closes before the lock is released. In the other order a new first instance could
    // already be listening on the same path, and this close would remove its socket file.
    if (m_server) {
        m_server->close(); // also removes the socket file
        delete m_server;
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString TSingleInstance::lockPath() const
{
    return m_folder + m_identifier + QStringLiteral(".lock");
}

QString TSingleInstance::serverPath() const
{
    return m_folder + m_identifier + QStringLiteral(".socket");
}

TSingleInstance::Claim TSingleInstance::claim(QString *error)
{
    // The holder must not lock again: a second open creates a separate open file description, and
    // flock on it would conflict with the lock this process already has and report AlreadyRunning.
    if (m_lockFd >= 0)
        return Claim::First;
    QString folderError;
    m_folder = privateRuntimeFolder(&folderError);
    if (m_folder.isEmpty()) {
        if (error)
            *error = folderError;
        return Claim::Failed;
    }
    const QByteArray native = QFile::encodeName(lockPath());
    // O_CLOEXEC matters for the lock itself: an flock lasts while any descriptor of the open file
    // remains, so a child program that inherited this one could hold the lock after this process
    // ended. O_NOFOLLOW makes the open fail if the lock file's name is a symbolic link.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Error creating shared memory %1 (%2)")
                         .arg(lockPath()).arg(errno);
        return Claim::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close may overwrite errno, so the flock result is kept first. On AlreadyRunning m_folder
        // stays set, which sendParameters relies on to find the socket.
        const int lockErrno = errno;
        ::close(fd);
        if (lockErrno == EWOULDBLOCK)
            return Claim::AlreadyRunning;
        if (error)
            *error = QStringLiteral("Error creating shared memory %1 (%2)")
                         .arg(lockPath()).arg(lockErrno);
        return Claim::Failed;
    }
    m_lockFd = fd;
    return Claim::First;
}

bool TSingleInstance::listen(QString *error)
{
    Q_ASSERT(m_lockFd >= 0);
    if (m_lockFd < 0)
        return false;
    if (m_server)
        return true;
    // exists follows symbolic links and returns false for a dangling one, hence the separate
    // isSymLink test.
    if (QFileInfo::exists(serverPath()) || QFileInfo(serverPath()).isSymLink()) {
        qCInfo(lcApp) << "taking over the socket of an earlier instance that ended";
        QLocalServer::removeServer(serverPath());
    }
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverPath())) {
        if (error)
            *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::acceptConnections);
    return true;
}

void TSingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (localPeerUid(socket->socketDescriptor()) != qint64(getuid())) {
            qCWarning(lcApp) << "refused a hand-over from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        qCInfo(lcApp) << "hand-over connection accepted";
        emit connectionAccepted();

        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            qCWarning(lcApp) << "dropped an idle hand-over connection";
            // abort also leads to the disconnected signal, whose deleteLater frees the socket
            // together with this timer, its child.
            socket->abort();
        });
        idle->start(kIdleConnectionMs);

        // The lambda below is copied into the connection and may also be called directly, so the
        // buffer is shared: both copies must append to the same bytes. A record of 20 bytes that
        // arrives as 12 and then 8 is Incomplete at first and is decoded from all 20 on the second
        // call.
        auto buffer = std::make_shared<QByteArray>();
        QPointer<TSingleInstance> self(this);
        auto readRecord = [self, socket, buffer, idle] {
            buffer->append(socket->readAll());
            THandOverRecord record;
            switch (decodeHandOver(*buffer, &record)) {
            case HandOverDecode::Incomplete:
                return;
            case HandOverDecode::Invalid:
                qCWarning(lcApp) << "dropped a malformed hand-over";
                idle->stop();
                socket->abort();
                return;
            case HandOverDecode::Complete:
                break;
            }
            idle->stop();
            buffer->clear();
            qCInfo(lcApp) << "hand-over received:" << record.count << "parameter(s)";
            if (self) {
                ReceiveParameters(record, [&self](const QString &parameter) {
                    if (self)
                        emit self->parameterReceived(parameter);
                });
            }
            // The sender waits for this byte: only now have the names been taken.
            socket->write(&kAcknowledge, 1);
            socket->flush();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, socket, readRecord);
        // Bytes that came before readyRead was connected may not be announced again, so they are
        // read here by hand.
        if (socket->bytesAvailable() > 0)
            readRecord();
    }
}

bool TSingleInstance::sendParameters(const QStringList &parameters, const SendOptions &options,
                                     QString *error) const
{
    const QByteArray payload = encodeHandOver(makeHandOverRecord(parameters));
    // Only connecting is retried, since the first instance takes the lock before it listens and a
    // later start can fall into that gap. With the default options and attempts that fail at once,
    // 11 tries make 10 pauses of 1000 ms, about 10 seconds.
    for (int attempt = 1; attempt <= options.tries; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(serverPath());
        if (!socket.waitForConnected(options.pauseMs)) {
            qCDebug(lcStartup) << "no first instance answering, attempt" << attempt;
            if (attempt < options.tries)
                QThread::msleep(ulong(options.pauseMs));
            continue;
        }
        // The folder is private already; the check also covers a socket placed by root.
        if (localPeerUid(socket.socketDescriptor()) != qint64(getuid())) {
            if (error)
                *error = QStringLiteral("The running instance belongs to another user");
            return false;
        }
        socket.write(payload);
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(options.acknowledgeTimeoutMs))
                break;
        }
        // The wait ends on a first byte, on a timeout or when the peer disconnects. A receiver
        // that drops the record aborts without answering, so the read below gets nothing and the
        // hand-over counts as unconfirmed.
        while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState) {
            if (!socket.waitForReadyRead(options.acknowledgeTimeoutMs))
                break;
        }
        char answer = 0;
        if (socket.read(&answer, 1) == 1 && answer == kAcknowledge)
            return true;
        // The first instance was reached but did not confirm: sending again could open the
        // files twice, so stop here as the original hand-over would.
        if (error)
            *error = QStringLiteral("The running instance did not confirm the hand-over");
        return false;
    }
    if (error)
        *error = QStringLiteral("No running instance answered");
    return false;
}

} // namespace tessellon
