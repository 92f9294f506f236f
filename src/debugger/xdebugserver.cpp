/*
 * Listens for debug engine connections on a worker thread and turns accepted descriptors into
 * sessions. The GUI side hands the thread one listen task at a time; ProcessTask loops until it is
 * told to stop or fails, and the completion handler then resets the flags, reports the stop and
 * starts again if a restart is pending. To stop, the flag is set first and the eventfd signalled
 * second, so that the woken loop finds the flag. Sessions run on their own threads and are ended
 * through TerminateAll.
 */
#include "debugger/xdebugserver.h"
#include "debugger/log.h"
#include "debugger/xdebugtransport.h"
#include "debugger/xdebugtypes.h"

#include <QHostAddress>
#include <QTcpServer>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tessellon {

// Keeps accepted descriptors instead of wrapping them in QTcpSocket objects: each belongs to
// a session thread from the moment it is accepted.
class TXdebugListenSocket : public QTcpServer
{
public:
    QList<qintptr> pending;

protected:
    void incomingConnection(qintptr descriptor) override { pending.append(descriptor); }
};

TXdebugServerThread::TXdebugServerThread(QObject *owner)
    : TThreadWorker(true, true, QStringLiteral("TXdebugServer"))
    , m_owner(owner)
    , m_sessions(new TXdebugSessions)
    , m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    m_sessions->FatalCallback = [this](QObject *sender, const QString &message) {
        ReportFatal(sender, message);
    };
    Start();
}

// The events go first, so nothing is reported to an owner that is being destroyed. The sessions
// object and the eventfd are released after Shutdown, because the listen loop uses both.
TXdebugServerThread::~TXdebugServerThread()
{
    OnFatalError = nullptr;
    OnServerStart = nullptr;
    OnServerStop = nullptr;
    m_sessions->ClearEvents();
    StopRequested = true;
    WakeListener();
    m_sessions->TerminateAll();
    Shutdown();
    delete m_sessions;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TXdebugServerThread::WakeListener()
{
    if (m_wakeFd >= 0)
        ::eventfd_write(m_wakeFd, 1);
}

void TXdebugServerThread::ReportFatal(QObject *sender, const QString &message)
{
    {
        // Stored before the event and in a scope of its own: a handler can then call LastError
        // without meeting a held lock.
        QMutexLocker lock(&m_fatalLock);
        m_lastError = message;
        m_lastErrorSender = sender;
    }
    qCDebug(lcDebugger) << "fatal:" << message;
    runInGuiThread([&] {
        if (OnFatalError)
            OnFatalError(sender, message);
    });
}

QString TXdebugServerThread::LastError() const
{
    QMutexLocker lock(&m_fatalLock);
    return m_lastError;
}

void TXdebugServerThread::ThreadStarted()
{
    m_socket = new TXdebugListenSocket;
}

void TXdebugServerThread::ThreadFinishing()
{
    if (m_socket) {
        // Accepted but not yet given to a session; the listen socket holds bare numbers, so
        // nothing else would close them.
        for (qintptr fd : std::as_const(m_socket->pending))
            sendFarewellAndClose(fd);
        delete m_socket;
        m_socket = nullptr;
    }
}

void TXdebugServerThread::ProcessTask(TThreadTask *)
{
    try {
        const QHostAddress address(AcceptRemote.load() ? QHostAddress::AnyIPv4
                                                       : QHostAddress::LocalHost);
        if (!m_socket->listen(address, quint16(Port.load())))
            throw EXdebugError(m_socket->errorString());
        BoundPort = m_socket->serverPort();
        runInGuiThread([this] {
            Listening = true;
            if (OnServerStart)
                OnServerStart(m_owner);
        });
        while (!StopRequested.load() && !Terminated()) {
            // The 500 ms bound keeps a missed wake-up from holding the loop for long.
            pollfd p[2] = {{int(m_socket->socketDescriptor()), POLLIN, 0},
                           {m_wakeFd, POLLIN, 0}};
            const int ready = ::poll(p, m_wakeFd >= 0 ? 2 : 1, 500);
            if (ready < 0 && errno != EINTR)
                throw EXdebugError(QString::fromLocal8Bit(strerror(errno)));
            // Reading resets the eventfd counter; left readable, it would make the next poll
            // return at once.
            if (m_wakeFd >= 0 && (p[1].revents & POLLIN)) {
                eventfd_t value;
                ::eventfd_read(m_wakeFd, &value);
            }
            if (ready <= 0 || !(p[0].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            bool timedOut = false;
            if (!m_socket->waitForNewConnection(0, &timedOut) && !timedOut)
                throw EXdebugError(m_socket->errorString());
            while (!m_socket->pending.isEmpty()) {
                const qintptr fd = m_socket->pending.takeFirst();
                // TerminateAll may already have run by now, so a connection accepted late gets a
                // farewell instead of a session.
                if (StopRequested.load() || Terminated())
                    sendFarewellAndClose(fd);
                else
                    m_sessions->CreateSession(std::make_unique<TXdebugSocketTransport>(fd));
            }
        }
    } catch (...) {
        StopRequested = true;
        QString message = QStringLiteral("Unknown error");
        // Rethrown to sort the current exception by type; one not derived from std::exception
        // keeps the general text.
        try {
            throw;
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
        }
        ReportFatal(m_owner, message);
    }
    m_socket->close();
    BoundPort = 0;
}

TSynWebXdebugServer::TSynWebXdebugServer(QObject *parent)
    : QObject(parent)
    , m_thread(new TXdebugServerThread(this))
    , OnFatalError(m_thread->OnFatalError)
    , OnServerStart(m_thread->OnServerStart)
    , OnServerStop(m_thread->OnServerStop)
{
    // Task completion, on the GUI thread after every listen task.
    m_thread->OnTaskDone = [this](TThreadWorker *, TThreadTask *, bool) {
        // Cleared before the restart below, or the new listen loop would see the old stop flag and
        // end at once.
        m_thread->StopRequested = false;
        m_thread->Listening = false;
        if (m_thread->OnServerStop)
            m_thread->OnServerStop(this);
        if (m_thread->RestartPending.exchange(false))
            Start();
    };
}

TSynWebXdebugServer::~TSynWebXdebugServer()
{
    Sessions()->ClearEvents();
    Stop();
    delete m_thread;
}

bool TSynWebXdebugServer::Start()
{
    std::function<void(TThreadTask *)> assign;
    if (!m_thread->TryReserve(&assign))
        return false;
    assign(new TThreadTask(true));
    return true;
}

void TSynWebXdebugServer::Stop()
{
    m_thread->StopRequested = true;
    m_thread->WakeListener();
    Sessions()->TerminateAll();
}

bool TSynWebXdebugServer::Restart()
{
    if (m_thread->IsReady())
        return Start();
    // Set before Stop, so that the completion handler does the restart if the listener is not idle
    // by the time Stop returns. A false result may therefore mean that the start is still to come.
    m_thread->RestartPending = true;
    Stop();
    bool started = false;
    if (m_thread->IsReady()) {
        started = Start();
        if (started)
            m_thread->RestartPending = false;
    }
    return started;
}

void TSynWebXdebugServer::SetListenPort(int port)
{
    m_thread->Port = port;
    if (m_thread->Listening.load())
        Restart();
}

void TSynWebXdebugServer::SetAcceptRemote(bool accept)
{
    // exchange returns the old value, so setting the same one again does not end the running
    // sessions.
    if (m_thread->AcceptRemote.exchange(accept) != accept && m_thread->Listening.load())
        Restart();
}

} // namespace tessellon
