#pragma once

#include "debugger/xdebugbreakpoints.h"
#include "debugger/xdebugrequest.h"
#include "debugger/xdebugtransport.h"
#include "debugger/xdebugtypes.h"
#include "debugger/xdebugxml.h"
#include "threads/threadworker.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

namespace tessellon {

class TXdebugSessions;

enum class TXdebugStatus { Initializing = 0, Starting, Running, Break, Stopping, Stopped };
QString statusName(TXdebugStatus status);

struct TXdebugSessionItem
{
    QString name;
    int id = 0;
    TXdebugStatus status = TXdebugStatus::Initializing;
};

// One debug session: a worker thread that speaks DBGp with one engine connection. It reads
// the init packet, asks whether to accept, configures the engine, sends the breakpoints and
// then alternates between sending queued commands and handling replies and output. It is
// created by the registry, which frees it once it has ended.
class TXdebugSessionThread : public TThreadWorker
{
    Q_OBJECT
public:
    TXdebugSessionThread(TXdebugSessions *registry,
                         std::unique_ptr<IXdebugTransport> transport);
    ~TXdebugSessionThread() override;

    int SessionId() const { return m_sessionId; }
    QString SessionName() const;
    TXdebugStatus Status() const { return TXdebugStatus(m_status.load()); }
    bool Ended() const { return m_ended.load(); }
    // Supplied by the OnSessionStart handler and passed back with every per-session event.
    // Read and written on the GUI thread only.
    QVariant UserData;

    void Queue(TXdebugRequest *request, bool discardable);
    void SetStatus(TXdebugStatus status);
    void NotifyChange();
    TXdebugRequestQueue &RequestQueue() { return m_queue; }
    TXdebugBreakpointSessionMapper &BreakpointMap() { return m_breakpointMap; }

protected:
    void ProcessTask(TThreadTask *task) override;
    void ThreadFinishing() override;

private:
    friend class TXdebugSessions;
    void readInit();
    void startOnGuiThread();
    void sessionLoop();
    void endOnGuiThread();
    void handlePacket(const QDomDocument &doc);
    void appendOutput(const QByteArray &bytes);
    TXdebugRequest *viewRequest(const QByteArray &command);
    // Reports a view request the engine refused, so a waiting caller never waits forever.
    void reportRefused(const QDomDocument &reply);
    bool skipLocation(const QString &fileUri) const;

    TXdebugSessions *const m_registry;
    std::unique_ptr<IXdebugTransport> m_transport;
    TXdebugRequestQueue m_queue;
    TXdebugBreakpointSessionMapper m_breakpointMap;
    int m_sessionId = 0;
    std::atomic<int> m_status{0};
    std::atomic<bool> m_ended{false};
    bool m_accept = true;
    bool m_finishCounted = false;

    // Written by the session thread, read by the GUI thread in SessionsChanged.
    mutable QMutex m_stateLock;
    QString m_sessionName;
    QString m_locationFile;
    int m_locationLine = 0;
    QString m_exceptionType;
    QString m_exceptionMessage;
    QByteArray m_output;         // the last Xdebug_MaxOutput bytes (up to twice that)
    qint64 m_droppedOutput = 0;  // bytes dropped from the front of m_output
    QByteArray m_latestOutput;
    QByteArray m_lastStep;       // the last run or step command sent (session thread)
    // Copied at session start on the GUI thread, read on the session thread.
    QStringList m_skipPatterns;
    // Written on the GUI thread only (at start and by SetPathMap), under m_stateLock; the
    // GUI thread reads it freely, the session thread under the lock.
    TXdebugPathMap m_pathMap;
};

// The registry of live debug sessions. It knows the active session (the one user commands go
// to, normally the one whose state changed last) and reports everything on the GUI thread
// through the On* callbacks, which are assigned before the listener starts.
class TXdebugSessions
{
public:
    TXdebugSessions();
    ~TXdebugSessions();

    int Xdebug_MaxDepth = 8;
    int Xdebug_MaxData = 4096;
    int Xdebug_MaxChildren = 256;
    // Output kept per session for the end-of-session event; older output is dropped and the
    // number of bytes dropped is said at its head.
    qint64 Xdebug_MaxOutput = 8 * 1024 * 1024;
    // Server <-> local path pairs; read on the GUI thread, changed through SetPathMap.
    TXdebugPathMap PathMap;
    // Files matching these patterns are stepped out of when step into lands in them.
    QStringList SkipPatterns = {QStringLiteral("vendor")};
    bool SkipWhenStepping = false;
    TXdebugBreakpointList Breakpoints;
    TXdebugWatchesList Watches;

    std::function<void(TXdebugSessionThread *, const QString &name, bool &accept)> OnCanAccept;
    std::function<void(TXdebugSessionThread *, const QString &name, const QString &file,
                       QVariant &userData)> OnSessionStart;
    std::function<void(TXdebugSessions *, const QList<TXdebugSessionItem> &, int activeId)>
        OnSessions;
    std::function<void(const QVariant &userData, const QString &file, int line,
                       const QString &exceptionType, const QString &exceptionMessage)> OnBreak;
    std::function<void(const QVariant &, const IXMLResponseStackType &)> OnCallStack;
    std::function<void(const QVariant &, const IXMLResponseContextNamesType &)> OnContextNames;
    std::function<void(const QVariant &, const IXMLResponseContextType &)> OnContext;
    // With an expression: that watch's value, or the engine's error text when it has none.
    // Without: the watch values are about to be refreshed (userData is empty when the watch
    // list itself changed).
    std::function<void(const QVariant &, const QString &expression,
                       const IXMLPropertyType *property, const QString &error)> OnWatches;
    // property is null when the reply carries none; error is the engine's message then.
    std::function<void(const QVariant &, int transactionId, const IXMLPropertyType *property,
                       const QString &error)> OnEvaluate;
    // The answer to FetchProperty, matched by the id it returned.
    std::function<void(const QVariant &, int transactionId, const IXMLPropertyType *property,
                       const QString &error)> OnProperty;
    // A view request (stack_get, context_names, context_get) the engine refused.
    std::function<void(const QVariant &, const QString &command, const QString &error)>
        OnViewError;
    std::function<void(const QVariant &, const QByteArray &latest, const QByteArray &all,
                       bool ended)> OnStdout;
    std::function<void(const QVariant &)> OnContinue;
    std::function<void(TXdebugBreakpointList *, const TXdebugBreakpoint &,
                       TXdebugListEventType)> OnBreakpoints;
    std::function<void(TXdebugSessionThread *, const QString &name)> OnSessionEnd;
    // The listener's fatal-error slot.
    std::function<void(QObject *sender, const QString &message)> FatalCallback;

    // Commands for the active session; each returns the transaction id, or -1 without one.
    int SendCommand(const QByteArray &name);
    int Run() { return SendCommand("run"); }
    int StepInto() { return SendCommand("step_into"); }
    int StepOver() { return SendCommand("step_over"); }
    int StepOut() { return SendCommand("step_out"); }
    int StopActive() { return SendCommand("stop"); }
    // A one-time breakpoint at the place, then run unless the script is running already.
    int RunToCursor(const QString &filePath, int line);
    // Evaluates user text: always sent as base64 data of eval, never as an argument.
    int Evaluate(const QString &expression);
    // Reads one member page (property_get -p) or the whole value (-m 0) of a property the
    // engine named (`fullname` from an earlier reply) in the given context and stack level.
    int FetchProperty(const QString &fullname, int contextId, int page, bool wholeValue,
                      int stackDepth = 0);
    // Converts an engine file URI to a local path, through the path mappings.
    QString LocalPath(const QString &fileUri) const;
    // Replaces the path mappings, also in every live session: each line breakpoint whose
    // server path changes with them is removed there and set anew at its new server path.
    void SetPathMap(const TXdebugPathMap &map);
    void ActivateSession(int sessionId);
    void TerminateAll();
    void ClearEvents();
    int SessionCount() const;
    int LiveCount() const;
    int ActiveSessionId() const { return m_activeId.load(); }

    // Listener thread: makes a session for an accepted connection and starts it.
    void CreateSession(std::unique_ptr<IXdebugTransport> transport);

private:
    friend class TXdebugSessionThread;
    void SessionsChanged();
    void refreshWatches(TXdebugSessionThread *session); // GUI thread
    void queueEvaluationResult(TXdebugSessionThread *session, TXdebugRequest *request,
                               const QDomDocument &reply);
    TXdebugSessionThread *activeLocked() const;
    void queueBreakpointRequests(TXdebugSessionThread *s, const TXdebugBreakpoint &bp,
                                 TXdebugListEventType action);
    void reapFinished();

    mutable QMutex m_lock; // session list, live count, all-threads list
    QList<TXdebugSessionThread *> m_sessions;
    QList<TXdebugSessionThread *> m_allThreads; // owned until reaped
    int m_liveCount = 0;
    std::atomic<int> m_activeId{0};
};

} // namespace tessellon
