#pragma once

#include "debugger/xdebugsession.h"
#include "threads/threadworker.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

namespace tessellon {

class TXdebugListenSocket;

// The listener thread: binds, accepts engine connections and turns each into a session. Its
// one task at a time is the listen loop; it is idle (ready) when not listening.
class TXdebugServerThread : public TThreadWorker
{
    Q_OBJECT
public:
    explicit TXdebugServerThread(QObject *owner);
    ~TXdebugServerThread() override;

    TXdebugSessions *Sessions() const { return m_sessions; }
    void ReportFatal(QObject *sender, const QString &message);
    QString LastError() const;
    // Ends the listen loop's current wait at once (the stop flag is read right after it).
    void WakeListener();

    std::atomic<int> Port{9000};
    // Off: only this machine can connect (127.0.0.1). On: every interface (0.0.0.0). An
    // unauthenticated debugger port must not face the network unless the user asks for it.
    std::atomic<bool> AcceptRemote{false};
    std::atomic<bool> Listening{false};
    std::atomic<bool> StopRequested{false};
    std::atomic<bool> RestartPending{false};
    std::atomic<int> BoundPort{0};

    std::function<void(QObject *sender, const QString &message)> OnFatalError;
    std::function<void(QObject *sender)> OnServerStart;
    std::function<void(QObject *sender)> OnServerStop;

protected:
    void ThreadStarted() override;
    void ProcessTask(TThreadTask *task) override;
    void ThreadFinishing() override;

private:
    QObject *const m_owner;
    TXdebugSessions *m_sessions;
    TXdebugListenSocket *m_socket = nullptr;
    int m_wakeFd = -1; // an eventfd polled beside the listening socket
    mutable QMutex m_fatalLock;
    QString m_lastError;
    QObject *m_lastErrorSender = nullptr;
};

// The DBGp listener component the main window owns. All operations run on the GUI thread;
// the events arrive there too.
class TSynWebXdebugServer : public QObject
{
    Q_OBJECT
    TXdebugServerThread *m_thread; // first: the event references below bind to it

public:
    explicit TSynWebXdebugServer(QObject *parent = nullptr);
    ~TSynWebXdebugServer() override;

    // Hands the idle listener a new listen task; false when it is already busy.
    bool Start();
    // Ends the listen loop (its wait returns at once) and every session, waiting for the
    // sessions while running the calls they queue for the GUI thread.
    void Stop();
    bool Restart();

    int ListenPort() const { return m_thread->Port.load(); }
    // Port 0 picks a free port; BoundPort() tells which once listening.
    void SetListenPort(int port);
    bool AcceptRemote() const { return m_thread->AcceptRemote.load(); }
    void SetAcceptRemote(bool accept);
    int BoundPort() const { return m_thread->BoundPort.load(); }
    bool Listening() const { return m_thread->Listening.load(); }
    bool IsIdle() const { return m_thread->IsReady(); }
    TXdebugSessions *Sessions() const { return m_thread->Sessions(); }

    std::function<void(QObject *sender, const QString &message)> &OnFatalError;
    std::function<void(QObject *sender)> &OnServerStart;
    std::function<void(QObject *sender)> &OnServerStop;
};

} // namespace tessellon
