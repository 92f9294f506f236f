/*
 * Runs debug sessions, one thread per connection, and the registry through which the GUI reaches
 * them. A session reads the init packet, queues its setup on the GUI thread, then alternates in
 * sessionLoop between sending one request and handling replies, whose handlers pass results to the
 * registry's events on the GUI thread. NotifyChange is the hub: it makes its session active and,
 * in Break, requests stack, contexts and watches. m_lock guards the registry's lists and is taken
 * before a session's m_stateLock; sessions join and leave m_sessions on the GUI thread.
 */
#include "debugger/xdebugsession.h"
#include "debugger/log.h"
#include "debugger/xdebugtypes.h"

#include <QMutexLocker>
#include <QThread>

namespace tessellon {

namespace {

// Indexed by the numeric value of TXdebugStatus, so the order must match the enumerators.
// handlePacket also compares the engine's status words with these names, ignoring case.
const char *const kStatusNames[] = {"Initializing", "Starting", "Running",
                                    "Break", "Stopping", "Stopped"};

bool isRunOrStep(const QByteArray &c)
{
    return c == "run" || c == "step_into" || c == "step_over" || c == "step_out";
}

QString localName(const QDomElement &e)
{
    return e.localName().isEmpty() ? e.tagName() : e.localName();
}

// A view request answered with an error (the engine refuses stack or context commands once
// the script is ending) has nothing to show; reading its missing attributes would fail the
// whole session.
bool refused(const QDomDocument &reply)
{
    return TXMLResponseEvalType(reply.documentElement()).Error().Code() != 0;
}

// Empty means no error, and callers test it that way. An error without text must therefore still
// yield something: code 5 with a blank message gives "error 5".
QString errorText(const TXMLResponseEvalType &view)
{
    const TXMLErrorType error = view.Error();
    if (error.Code() == 0)
        return {};
    const QString message = error.Message().trimmed();
    return message.isEmpty() ? QStringLiteral("error %1").arg(error.Code()) : message;
}

} // namespace

QString statusName(TXdebugStatus status)
{
    return QString::fromLatin1(kStatusNames[int(status)]);
}

// ---------------------------------------------------------------------------------------------
// Session thread

TXdebugSessionThread::TXdebugSessionThread(TXdebugSessions *registry,
                                           std::unique_ptr<IXdebugTransport> transport)
    : TThreadWorker(false, true, QStringLiteral("TXdebugSessionThread"))
    , m_registry(registry)
    , m_transport(std::move(transport))
{
    // One thread serves one connection: after its single task it reports a failure and terminates
    // itself, so reapFinished can delete it later.
    OnTaskDone = [this](TThreadWorker *, TThreadTask *task, bool) {
        if (task->Failed() && m_registry->FatalCallback)
            m_registry->FatalCallback(this, task->ErrorMessage());
        Terminate();
    };
    Start();
}

TXdebugSessionThread::~TXdebugSessionThread()
{
    Shutdown();
}

QString TXdebugSessionThread::SessionName() const
{
    QMutexLocker lock(&m_stateLock);
    return m_sessionName;
}

void TXdebugSessionThread::Queue(TXdebugRequest *request, bool discardable)
{
    // The queue owns the request from here on. Pushing comes before waking, or the loop could
    // wake, find nothing and go back to waiting.
    m_queue.Push(request, discardable);
    m_transport->wake();
}

void TXdebugSessionThread::SetStatus(TXdebugStatus status)
{
    // Notifies on a real change only. A step goes from Break to Running to Break and so reports
    // the new stop, while a stack_get reply that repeats "break" changes nothing.
    if (m_status.exchange(int(status)) != int(status))
        NotifyChange();
}

TXdebugRequest *TXdebugSessionThread::viewRequest(const QByteArray &command)
{
    return new TXdebugRequest(command);
}

void TXdebugSessionThread::reportRefused(const QDomDocument &reply)
{
    const TXMLResponseEvalType view(reply.documentElement());
    const QString command = view.Command();
    const QString error = errorText(view);
    runInGuiThread([&] {
        if (m_registry->OnViewError)
            m_registry->OnViewError(UserData, command, error);
    });
}

bool TXdebugSessionThread::skipLocation(const QString &fileUri) const
{
    // Skipping applies to a step into; a breakpoint hit after a run or a step over stops even in a
    // file that matches. The URI is mapped first, as the patterns are matched against local paths.
    if (m_lastStep != "step_into" || m_skipPatterns.isEmpty())
        return false;
    QString local;
    {
        QMutexLocker lock(&m_stateLock);
        local = m_pathMap.toLocal(FileUriToPath(fileUri));
    }
    return matchesSkipPattern(local, m_skipPatterns);
}

void TXdebugSessionThread::NotifyChange()
{
    TXdebugSessions *reg = m_registry;
    // Whoever notifies becomes the active session, so a stop brings its session to the front;
    // ActivateSession relies on this too.
    reg->m_activeId.store(m_sessionId);
    if (Status() == TXdebugStatus::Break) {
        {
            QMutexLocker lock(&reg->m_lock);
            // View requests still unsent in the listed sessions belong to the state before this
            // stop. They are dropped before the new ones are queued, or the flush would remove
            // those as well.
            for (TXdebugSessionThread *s : std::as_const(reg->m_sessions))
                s->m_queue.FlushDiscardable();
        }
        auto *stack = viewRequest("stack_get");
        stack->Handler = [this](TXdebugRequest *, const QDomDocument &reply) {
            if (refused(reply))
                return reportRefused(reply);
            runInGuiThread([&] {
                if (m_registry->OnCallStack)
                    m_registry->OnCallStack(UserData,
                                            IXMLResponseStackType(reply.documentElement()));
            });
        };
        Queue(stack, true);
        auto *names = viewRequest("context_names");
        names->Handler = [this](TXdebugRequest *, const QDomDocument &reply) {
            if (refused(reply))
                return reportRefused(reply);
            const IXMLResponseContextNamesType view(reply.documentElement());
            // One context_get per context: ids 0 and 1 queue "-c 0" and "-c 1". This handler runs
            // on the session thread, which also does the sending, so they go out after
            // OnContextNames has been called.
            for (int i = 0; i < view.Count(); ++i) {
                auto *get = viewRequest("context_get");
                get->AddArg('c', QByteArray::number(view.Item(i).Id()));
                get->Handler = [this](TXdebugRequest *, const QDomDocument &r) {
                    if (refused(r))
                        return reportRefused(r);
                    runInGuiThread([&] {
                        if (m_registry->OnContext)
                            m_registry->OnContext(UserData,
                                                  IXMLResponseContextType(r.documentElement()));
                    });
                };
                Queue(get, true);
            }
            runInGuiThread([&] {
                if (m_registry->OnContextNames)
                    m_registry->OnContextNames(UserData, view);
            });
        };
        Queue(names, true);
        runInGuiThread([this] {
            m_registry->refreshWatches(this);
            if (m_registry->OnWatches)
                m_registry->OnWatches(UserData, QString(), nullptr, QString());
        });
    }
    runInGuiThread([reg] { reg->SessionsChanged(); });
    if (Status() == TXdebugStatus::Running) {
        runInGuiThread([this] {
            if (m_registry->OnContinue)
                m_registry->OnContinue(UserData);
        });
    }
}

void TXdebugSessionThread::readInit()
{
    try {
        const QDomDocument doc = readXdebugPacket(*m_transport);
        if (localName(doc.documentElement()) != QLatin1String("init"))
            throw EXdebugError(QStringLiteral("not an init packet"));
        const TXMLInitType init(doc.documentElement());
        const QString file = init.Fileuri();
        const QString key = init.Idekey();
        QMutexLocker lock(&m_stateLock);
        m_locationFile = file;
        m_locationLine = 0;
        m_exceptionType.clear();
        m_exceptionMessage.clear();
        m_sessionName = key.isEmpty() ? file : key;
        m_accept = key.compare(QLatin1String("nodebug"), Qt::CaseInsensitive) != 0;
    } catch (...) {
        throw EXdebugError(QStringLiteral("Invalid init packet response!\r\n"));
    }
}

void TXdebugSessionThread::startOnGuiThread()
{
    TXdebugSessions *reg = m_registry;
    // Feature requests are not discardable, since a Break in another session must not drop the
    // setup of this one. No run is queued in this function: the session waits until one is sent.
    auto feature = [this](const char *name, const QByteArray &value) {
        auto *r = new TXdebugRequest("feature_set");
        r->AddArg('n', name);
        r->AddArg('v', value);
        Queue(r, false);
    };
    feature("multiple_sessions", "1");
    feature("show_hidden", "1");
    if (reg->OnStdout) {
        auto *r = new TXdebugRequest("stdout");
        r->AddArg('c', "1");
        Queue(r, false);
    }
    feature("max_children", QByteArray::number(reg->Xdebug_MaxChildren));
    feature("max_data", QByteArray::number(reg->Xdebug_MaxData));
    feature("max_depth", QByteArray::number(reg->Xdebug_MaxDepth));
    m_skipPatterns = reg->SkipWhenStepping ? reg->SkipPatterns : QStringList();
    {
        QMutexLocker lock(&m_stateLock);
        m_pathMap = reg->PathMap;
    }
    // A removal that waited for its breakpoint's id goes out next, ahead of a run or step
    // queued meanwhile, so the script never runs on with the old breakpoint.
    m_breakpointMap.Enqueue = [this](TXdebugRequest *r) {
        m_queue.PushFront(r);
        m_transport->wake();
    };
    // A removal then waits only for a set that is on its way, whose reply brings the id.
    m_breakpointMap.DropQueued = [this](int id) { return m_queue.DropPending(id); };
    m_breakpointMap.ToServerPath = [this](const QString &local) {
        return m_pathMap.toServer(local); // the session's own copy: no race with the GUI
    };
    {
        // Listing the session and queueing the present breakpoints under one lock leaves no gap in
        // which a change could miss it. Pending requests leave in order, so these reach the engine
        // before a run queued afterwards.
        QMutexLocker lock(&reg->m_lock);
        reg->m_sessions.append(this);
        // BreakOnExceptions is a bit mask with one bit per kind: 5 is binary 101 and sets
        // breakpoints for kinds 0 and 2.
        for (int kind = 0; kind < 7; ++kind) {
            if (reg->Breakpoints.BreakOnExceptions & (1u << kind))
                reg->queueBreakpointRequests(this, reg->Breakpoints.ErrorKind(kind),
                                             TXdebugListEventType::xletAdded);
        }
        for (int i = 0; i < reg->Breakpoints.Count(); ++i)
            reg->queueBreakpointRequests(this, reg->Breakpoints.Item(i),
                                         TXdebugListEventType::xletAdded);
    }
    // Called with m_lock released, since SessionsChanged takes it itself.
    NotifyChange();
    QString name, file;
    {
        QMutexLocker lock(&m_stateLock);
        name = m_sessionName;
        file = m_locationFile;
    }
    if (reg->OnSessionStart)
        reg->OnSessionStart(this, name, file, UserData);
    QMutexLocker lock(&m_stateLock);
    m_locationFile.clear();
}

void TXdebugSessionThread::sessionLoop()
{
    // A turn sends at most one request and then reads what has come in. The loop ends on
    // Terminate, a failed write, a closed connection, a sent stop or the status Stopped; an
    // exception from a packet leaves it as well.
    while (!Terminated()) {
        bool sent = false;
        bool stopSent = false;
        // A run or step waits while a removed breakpoint still waits for its engine id:
        // the engine must not run on with it.
        const bool hold = m_breakpointMap.PendingRemovals() > 0
            && isRunOrStep(m_queue.FirstCommand());
        // While held, the loop goes on reading. Once the breakpoint_set reply brings the id, the
        // removal is pushed in front of the run; the next turn sees the removal first and sends
        // it, and the turn after that lets the run go.
        if (TXdebugRequest *r = hold ? nullptr : m_queue.Pop()) {
            sent = true;
            const QByteArray command = r->Command();
            qCDebug(lcDebugger) << "session" << m_sessionId << ">>" << command
                                << r->TransactionId();
            if (!m_transport->write(r->CommandText()))
                return; // the engine has gone: the session ends normally
            if (isRunOrStep(command)) {
                m_lastStep = command;
                // Set on sending, because the engine answers a run or step only when the script
                // stops or ends.
                SetStatus(TXdebugStatus::Running);
            }
            else if (command == "stop")
                stopSent = true;
        }
        // Poll briefly after a command (its reply is usually quick), longer when idle so an
        // idle session does not spin; queued commands wait at most that long.
        // A command queued meanwhile wakes the idle wait, so it goes out at once.
        int wait = sent ? 1 : 20;
        while (!Terminated() && Status() != TXdebugStatus::Stopped
               && m_transport->waitForInput(wait)) {
            if (m_transport->bytesAvailable() == 0)
                return; // readable with nothing to read: the engine closed the connection
            // One wake-up can bring several packets. The status is tested between them, since a
            // packet may have ended the session.
            while (m_transport->bytesAvailable() > 0 && Status() != TXdebugStatus::Stopped
                   && !Terminated())
                handlePacket(readXdebugPacket(*m_transport));
            wait = 1;
        }
        if (stopSent || Status() == TXdebugStatus::Stopped)
            return;
    }
}

void TXdebugSessionThread::handlePacket(const QDomDocument &doc)
{
    const QDomElement root = doc.documentElement();
    const QString kind = localName(root);
    // Only the packet's kind: values may hold the script's environment or other secrets.
    qCDebug(lcDebugger) << "session" << m_sessionId << "<<" << kind
                        << root.attribute(QStringLiteral("command"))
                        << root.attribute(QStringLiteral("transaction_id"))
                        << root.attribute(QStringLiteral("status"));
    if (kind == QLatin1String("response")) {
        const TXMLResponseType reply(root);
        TXdebugRequest *request = m_queue.TakeSent(reply.TransactionId());
        if (!request) {
            // Never sent by this session: neither a result nor a state change can be trusted.
            qCWarning(lcDebugger) << "session" << m_sessionId
                                  << "ignores a reply to unknown transaction"
                                  << reply.TransactionId();
            return;
        }
        {
            // Frees the request, and one still chained to it, even when its handler throws.
            std::unique_ptr<TXdebugRequest> owner(request);
            if (request->Handler)
                request->Handler(request, doc);
        }
        const QString status = reply.Status();
        if (status.isEmpty())
            return;
        // The index of the matching name is the status: "break" matches entry 3 and becomes the
        // enumerator with value 3. An unknown word matches nothing and changes nothing.
        for (int n = 0; n < 6; ++n) {
            if (status.compare(QLatin1String(kStatusNames[n]), Qt::CaseInsensitive) != 0)
                continue;
            if (n == int(TXdebugStatus::Break) && reply.HasMessage()) {
                const IXMLMessageType message = reply.Message();
                const QString file = message.Filename();
                const int line = message.Lineno();
                // An exception is shown even in a skipped file. Otherwise this returns before
                // SetStatus, so the status stays Running and the GUI hears nothing of the stop.
                if (message.Exception().isEmpty() && skipLocation(file)) {
                    // Stepped into library code the user asked to skip: leave it again.
                    Queue(new TXdebugRequest("step_out"), false);
                    m_lastStep = "step_into";
                    return;
                }
                // The location is stored before SetStatus, which leads SessionsChanged to read it.
                // The lock ends with this block; held longer, it would block the GUI thread while
                // this thread waits for it.
                QMutexLocker lock(&m_stateLock);
                m_locationFile = file;
                m_locationLine = line;
                m_exceptionType = message.Exception();
                m_exceptionMessage = message.Text();
            }
            SetStatus(TXdebugStatus(n));
            // Not discardable: a Break elsewhere must not drop the stop that ends this one.
            if (n == int(TXdebugStatus::Stopping))
                Queue(new TXdebugRequest("stop"), false);
            break;
        }
    } else if (kind == QLatin1String("stream")) {
        const TXMLStreamType stream(root);
        if (stream.Type() != QLatin1String("stdout"))
            return;
        const QByteArray latest = stream.Value();
        appendOutput(latest);
        // Only the new bytes travel: handing over all output so far each time made long
        // outputs quadratic in time and memory.
        runInGuiThread([&] {
            if (m_registry->OnStdout)
                m_registry->OnStdout(UserData, latest, QByteArray(), false);
        });
    }
}

void TXdebugSessionThread::appendOutput(const QByteArray &bytes)
{
    // The bound is at least 1, even for a setting of 0 or less. With a bound of 100, output may
    // grow to 200 bytes; at 201 bytes, 101 are dropped and counted, and the last 100 stay.
    const qint64 keep = qMax<qint64>(1, m_registry->Xdebug_MaxOutput);
    QMutexLocker lock(&m_stateLock);
    m_latestOutput = bytes;
    m_output += bytes;
    // Trim only when twice the bound is reached, so trimming costs O(1) per byte overall.
    if (m_output.size() > 2 * keep) {
        const qint64 drop = m_output.size() - keep;
        m_output.remove(0, drop);
        m_droppedOutput += drop;
    }
}

void TXdebugSessionThread::endOnGuiThread()
{
    TXdebugSessions *reg = m_registry;
    m_ended.store(true);
    {
        // Once off the list, the session is no longer found by GUI commands, so they cannot refill
        // the queue after it is cleared.
        QMutexLocker lock(&reg->m_lock);
        reg->m_sessions.removeAll(this);
        m_queue.Clear();
    }
    // NotifyChange makes this id active although the session has left the list. SessionsChanged
    // then finds no match and activates the first one left: if 9 ends and 4 remains, 4 becomes
    // active.
    NotifyChange();
    QByteArray all;
    QString name;
    {
        QMutexLocker lock(&m_stateLock);
        m_latestOutput.clear();
        const qint64 keep = qMax<qint64>(1, reg->Xdebug_MaxOutput);
        // Up to twice the bound may have been kept. With a bound of 100 and 150 bytes held, 50
        // more are dropped and added to the total named in the notice before the output.
        if (m_output.size() > keep) {
            m_droppedOutput += m_output.size() - keep;
            m_output.remove(0, m_output.size() - keep);
        }
        if (m_droppedOutput > 0)
            all = QByteArrayLiteral("[") + QByteArray::number(m_droppedOutput)
                + QByteArrayLiteral(" bytes of earlier output dropped]\n");
        all += m_output;
        name = m_sessionName;
    }
    if (reg->OnStdout)
        reg->OnStdout(UserData, QByteArray(), all, true);
    if (reg->OnSessionEnd)
        reg->OnSessionEnd(this, name);
}

void TXdebugSessionThread::ProcessTask(TThreadTask *)
{
    // Held until the end, so that a started session is taken off the list, the farewell sent and
    // the transport closed before the error makes the task fail and reaches FatalCallback.
    std::exception_ptr error;
    try {
        readInit();
        bool accept = m_accept;
        runInGuiThread([&] {
            if (m_registry->OnCanAccept)
                m_registry->OnCanAccept(this, SessionName(), accept);
        });
        if (accept) {
            runInGuiThread([this] { startOnGuiThread(); });
            try {
                sessionLoop();
            } catch (...) {
                error = std::current_exception();
            }
            try {
                runInGuiThread([this] { endOnGuiThread(); });
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The farewell is always the last thing sent on the connection.
    m_transport->write("detach -i " + QByteArray::number(NextTransactionId()) + '\0');
    m_transport->close();
    if (error)
        std::rethrow_exception(error);
}

void TXdebugSessionThread::ThreadFinishing()
{
    m_transport->close();
    QMutexLocker lock(&m_registry->m_lock);
    // The count may drop once per session: TerminateAll waits for it to reach zero, so a second
    // decrement would let it stop waiting for another session.
    if (!m_finishCounted) {
        m_finishCounted = true;
        --m_registry->m_liveCount;
    }
}

// ---------------------------------------------------------------------------------------------
// Registry

TXdebugSessions::TXdebugSessions()
{
    // Breakpoint edits go to the listed sessions under the lock, and to the GUI event after it is
    // released, so that the handler may call back into the registry.
    Breakpoints.OnChange = [this](TXdebugBreakpointList *list, const TXdebugBreakpoint &bp,
                                  TXdebugListEventType action) {
        {
            QMutexLocker lock(&m_lock);
            for (TXdebugSessionThread *s : std::as_const(m_sessions))
                queueBreakpointRequests(s, bp, action);
        }
        if (OnBreakpoints)
            OnBreakpoints(list, bp, action);
    };
    Watches.OnChange = [this](TXdebugWatchesList *) {
        if (OnWatches)
            OnWatches(QVariant(), QString(), nullptr, QString());
        TXdebugSessionThread *active = nullptr;
        {
            QMutexLocker lock(&m_lock);
            for (TXdebugSessionThread *s : std::as_const(m_sessions)) {
                if (s->SessionId() == m_activeId.load())
                    active = s;
            }
        }
        // Sessions leave the list only on the GUI thread, where this runs, so `active`
        // stays valid here.
        if (active)
            refreshWatches(active);
    };
}

TXdebugSessions::~TXdebugSessions()
{
    ClearEvents();
    Breakpoints.OnChange = nullptr;
    Watches.OnChange = nullptr;
    TerminateAll();
    // The list is emptied under the lock but its threads are deleted outside it, since a session
    // that is still finishing takes m_lock in ThreadFinishing.
    QList<TXdebugSessionThread *> all;
    {
        QMutexLocker lock(&m_lock);
        all.swap(m_allThreads);
    }
    qDeleteAll(all);
}

// FatalCallback is left in place, so a session that fails during shutdown can still have its error
// recorded.
void TXdebugSessions::ClearEvents()
{
    OnCanAccept = nullptr;
    OnSessionStart = nullptr;
    OnSessions = nullptr;
    OnBreak = nullptr;
    OnCallStack = nullptr;
    OnContextNames = nullptr;
    OnContext = nullptr;
    OnWatches = nullptr;
    OnEvaluate = nullptr;
    OnProperty = nullptr;
    OnViewError = nullptr;
    OnStdout = nullptr;
    OnContinue = nullptr;
    OnBreakpoints = nullptr;
    OnSessionEnd = nullptr;
}

int TXdebugSessions::SessionCount() const
{
    QMutexLocker lock(&m_lock);
    return m_sessions.size();
}

// Counts threads that have not finished, including connections whose init packet is still being
// read or that are being refused; SessionCount covers just the listed, accepted sessions.
int TXdebugSessions::LiveCount() const
{
    QMutexLocker lock(&m_lock);
    return m_liveCount;
}

// The result is the transaction id, or -1 without an active session. The request is discardable: a
// Break in any listed session drops it if it is still unsent.
int TXdebugSessions::SendCommand(const QByteArray &name)
{
    QMutexLocker lock(&m_lock);
    for (TXdebugSessionThread *s : std::as_const(m_sessions)) {
        if (s->SessionId() == m_activeId.load()) {
            auto *r = new TXdebugRequest(name);
            s->Queue(r, true);
            return r->TransactionId();
        }
    }
    return -1;
}

int TXdebugSessions::RunToCursor(const QString &filePath, int line)
{
    QMutexLocker lock(&m_lock);
    for (TXdebugSessionThread *s : std::as_const(m_sessions)) {
        if (s->SessionId() != m_activeId.load())
            continue;
        // A temporary breakpoint ("-r 1"), which the engine removes after the first hit. It
        // bypasses Breakpoints and the session's breakpoint map, so the user's list does not show
        // it.
        auto *r = new TXdebugRequest("breakpoint_set");
        r->AddArg('t', "line");
        r->AddArg('s', "enabled");
        r->AddArg('r', "1");
        r->AddArg('n', QByteArray::number(line));
        r->AddArg('f', PathToFileUri(s->m_pathMap.toServer(filePath)).toLatin1());
        // Read before queueing: from then on the session thread may send, answer and free the
        // request.
        const int id = r->TransactionId();
        s->Queue(r, false);
        // A session that has not run yet is still Initializing when the engine's replies
        // carry no status (Xdebug 3 before the first run): it must be started too.
        const TXdebugStatus st = s->Status();
        if (st == TXdebugStatus::Initializing || st == TXdebugStatus::Starting
            || st == TXdebugStatus::Break)
            s->Queue(new TXdebugRequest("run"), false);
        return id;
    }
    return -1;
}

TXdebugSessionThread *TXdebugSessions::activeLocked() const
{
    for (TXdebugSessionThread *s : std::as_const(m_sessions)) {
        if (s->SessionId() == m_activeId.load())
            return s;
    }
    return nullptr;
}

void TXdebugSessions::queueBreakpointRequests(TXdebugSessionThread *s,
                                              const TXdebugBreakpoint &bp,
                                              TXdebugListEventType action)
{
    // One change may need several requests; they are queued in the order the map returns them and
    // not as discardable, so a Break cannot lose them.
    for (TXdebugRequest *r : s->m_breakpointMap.MakeRequests(bp, action))
        s->Queue(r, false);
}

QString TXdebugSessions::LocalPath(const QString &fileUri) const
{
    return PathMap.toLocal(FileUriToPath(fileUri));
}

void TXdebugSessions::SetPathMap(const TXdebugPathMap &map)
{
    PathMap = map;
    QMutexLocker lock(&m_lock);
    for (TXdebugSessionThread *s : std::as_const(m_sessions)) {
        // Kept from before the assignment, to tell which breakpoints move. A file mapped to
        // /srv/a.php before and /app/a.php now is sent again; one that maps to the same path is
        // left alone.
        const TXdebugPathMap old = s->m_pathMap;
        if (old == map)
            continue;
        {
            // Assigned before the requests are made, since the breakpoint map translates paths
            // through this very member.
            QMutexLocker state(&s->m_stateLock);
            s->m_pathMap = map;
        }
        // Only the breakpoints that now lie elsewhere for the engine travel again; a change
        // is a removal and a fresh set, which the map sends with the session's new pairs.
        for (int i = 0; i < Breakpoints.Count(); ++i) {
            const TXdebugBreakpoint &bp = Breakpoints.Item(i);
            if (bp.kind == TXdebugBreakpointKind::Line
                && old.toServer(bp.fileName) != map.toServer(bp.fileName))
                queueBreakpointRequests(s, bp, TXdebugListEventType::xletChanged);
        }
    }
}

void TXdebugSessions::queueEvaluationResult(TXdebugSessionThread *session,
                                            TXdebugRequest *request, const QDomDocument &reply)
{
    // A nonzero ReportedId stands in for the request's own id, so a result can be reported under
    // the id of another request.
    const int id = request->ReportedId ? request->ReportedId : request->TransactionId();
    runInGuiThread([&] {
        if (!OnEvaluate)
            return;
        const TXMLResponseEvalType view(reply.documentElement());
        const QString error = errorText(view);
        // An error wins over a property. A reply with neither gives "no value", so the handler
        // gets either a property or a nonempty text.
        if (view.HasProperty() && error.isEmpty()) {
            const IXMLPropertyType property = view.Property();
            OnEvaluate(session->UserData, id, &property, QString());
        } else {
            OnEvaluate(session->UserData, id, nullptr,
                       error.isEmpty() ? QStringLiteral("no value") : error);
        }
    });
}

// OnEvaluate later reports the id returned here. -1 means no active session, and an expression
// dropped unsent by a Break gets no result.
int TXdebugSessions::Evaluate(const QString &expression)
{
    QMutexLocker lock(&m_lock);
    TXdebugSessionThread *session = activeLocked();
    if (!session)
        return -1;
    // User text goes only into the base64 data, where no blank, quote or hyphen in it can
    // become another argument of the command.
    auto *eval = new TXdebugRequest("eval");
    eval->SetData(expression.toUtf8());
    eval->Handler = [this, session](TXdebugRequest *r, const QDomDocument &reply) {
        queueEvaluationResult(session, r, reply);
    };
    session->Queue(eval, true);
    return eval->TransactionId();
}

// For id 12, the name $a["x"], zeros for the numbers and no wholeValue, this sends property_get -i
// 12 -d 0 -c 0 -p 0 -n "$a[\"x\"]". An empty name gives -1 and a negative page becomes 0.
int TXdebugSessions::FetchProperty(const QString &fullname, int contextId, int page,
                                   bool wholeValue, int stackDepth)
{
    QMutexLocker lock(&m_lock);
    TXdebugSessionThread *session = activeLocked();
    if (!session || fullname.isEmpty())
        return -1;
    auto *r = new TXdebugRequest("property_get");
    r->AddArg('d', QByteArray::number(stackDepth));
    r->AddArg('c', QByteArray::number(contextId));
    r->AddArg('p', QByteArray::number(qMax(0, page)));
    if (wholeValue)
        r->AddArg('m', "0"); // no max_data limit for this one value
    // The name is the engine's own `fullname`, quoted so that keys holding blanks, quotes or
    // hyphens stay one argument.
    r->AddQuotedArg('n', fullname.toUtf8());
    r->Handler = [this, session](TXdebugRequest *req, const QDomDocument &reply) {
        const int id = req->TransactionId();
        runInGuiThread([&] {
            if (!OnProperty)
                return;
            const TXMLResponseEvalType view(reply.documentElement());
            const QString error = errorText(view);
            if (view.HasProperty() && error.isEmpty()) {
                const IXMLPropertyType property = view.Property();
                OnProperty(session->UserData, id, &property, QString());
            } else {
                OnProperty(session->UserData, id, nullptr,
                           error.isEmpty() ? QStringLiteral("no value") : error);
            }
        });
    };
    session->Queue(r, true);
    return r->TransactionId();
}

// Called on the GUI thread. One eval is queued per watch, as discardable, so that a newer Break
// drops those not yet sent before it asks again.
void TXdebugSessions::refreshWatches(TXdebugSessionThread *session)
{
    for (int i = 0; i < Watches.Count(); ++i) {
        const QString expression = Watches.Item(i);
        auto *r = new TXdebugRequest("eval");
        r->SetData(expression.toUtf8());
        // expression is captured by value: the list may have changed by the time the reply comes,
        // and the text is what ties the result to its watch.
        r->Handler = [this, session, expression](TXdebugRequest *, const QDomDocument &reply) {
            runInGuiThread([&] {
                if (!OnWatches)
                    return;
                const TXMLResponseEvalType view(reply.documentElement());
                const QString error = errorText(view);
                if (view.HasProperty() && error.isEmpty()) {
                    const IXMLPropertyType property = view.Property();
                    OnWatches(session->UserData, expression, &property, QString());
                } else {
                    OnWatches(session->UserData, expression, nullptr,
                              error.isEmpty() ? QStringLiteral("no value") : error);
                }
            });
        };
        session->Queue(r, true);
    }
}

// An unknown id does nothing. Otherwise NotifyChange stores the id, and for a session in Break it
// also fetches stack, contexts and watches anew.
void TXdebugSessions::ActivateSession(int sessionId)
{
    TXdebugSessionThread *target = nullptr;
    {
        QMutexLocker lock(&m_lock);
        for (TXdebugSessionThread *s : std::as_const(m_sessions)) {
            if (s->SessionId() == sessionId)
                target = s;
        }
    }
    // Listed sessions are removed only on the GUI thread, so `target` is still alive.
    if (target)
        target->NotifyChange();
}

void TXdebugSessions::SessionsChanged()
{
    QList<TXdebugSessionItem> items;
    QString file, exceptionType, exceptionMessage;
    int line = 0;
    QVariant userData;
    {
        QMutexLocker lock(&m_lock);
        TXdebugSessionThread *active = nullptr;
        for (TXdebugSessionThread *s : std::as_const(m_sessions)) {
            items.append({s->SessionName(), s->SessionId(), s->Status()});
            if (s->SessionId() == m_activeId.load())
                active = s;
        }
        // The active session has ended, or none was set: the first listed one takes over.
        if (!active && !m_sessions.isEmpty()) {
            active = m_sessions.first();
            m_activeId.store(active->SessionId());
        }
        if (active && (active->Status() == TXdebugStatus::Initializing
                       || active->Status() == TXdebugStatus::Break)) {
            QMutexLocker state(&active->m_stateLock);
            file = PathMap.toLocal(FileUriToPath(active->m_locationFile));
            line = active->m_locationLine;
            exceptionType = active->m_exceptionType;
            exceptionMessage = active->m_exceptionMessage;
            // An error is reported once, not again with the next change.
            active->m_exceptionType.clear();
            active->m_exceptionMessage.clear();
            userData = active->UserData;
        }
    }
    // Called after the lock is released, so that handlers may use methods that take it, such as
    // Evaluate.
    if (OnSessions)
        OnSessions(this, items, m_activeId.load());
    if (line > 0 && !file.isEmpty() && OnBreak)
        OnBreak(userData, file, line, exceptionType, exceptionMessage);
}

void TXdebugSessions::reapFinished()
{
    QList<TXdebugSessionThread *> done;
    {
        QMutexLocker lock(&m_lock);
        for (int i = m_allThreads.size() - 1; i >= 0; --i) {
            if (m_allThreads.at(i)->Finished())
                done.append(m_allThreads.takeAt(i));
        }
    }
    qDeleteAll(done);
}

void TXdebugSessions::CreateSession(std::unique_ptr<IXdebugTransport> transport)
{
    reapFinished();
    auto *session = new TXdebugSessionThread(this, std::move(transport));
    {
        QMutexLocker lock(&m_lock);
        // Counted, numbered and listed before the task is assigned, so TerminateAll sees the
        // session and ProcessTask finds its id set. Session ids come from the counter that also
        // numbers requests.
        ++m_liveCount;
        session->m_sessionId = NextTransactionId();
        m_allThreads.append(session);
    }
    std::function<void(TThreadTask *)> assign;
    if (session->TryReserve(&assign))
        assign(new TThreadTask(true));
}

void TXdebugSessions::TerminateAll()
{
    {
        QMutexLocker lock(&m_lock);
        for (TXdebugSessionThread *s : std::as_const(m_allThreads))
            s->Terminate();
    }
    // Must run on the GUI thread without m_lock: sessions may be waiting for a GUI call, which the
    // pump runs, and they need the lock to lower the count in ThreadFinishing. Without the pump
    // both sides would wait for each other.
    while (LiveCount() > 0) {
        pumpGuiThreadCalls();
        QThread::msleep(5);
    }
    reapFinished();
}

} // namespace tessellon
