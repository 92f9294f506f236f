#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

namespace tessellon {

class TXdebugRequest;

enum class TXdebugBreakpointKind { Line = 0, Call, Return, Exception, Conditional, Watch };
enum class TXdebugListEventType { xletAdded, xletRemoved, xletChanged };

// The error kinds a session can stop on, numbered like the error-kind breakpoints.
enum TXdebugBreakException {
    xbeWarning, xbeNotice, xbeStrictStandards, xbeParseError, xbeFatalError,
    xbeCatchableFatalError, xbeUnknownError
};
using TXdebugBreakExceptions = quint8; // bit n set: break on kind n
inline constexpr TXdebugBreakExceptions kAllBreakExceptions = 0x7F;

struct TXdebugBreakpoint
{
    TXdebugBreakpointKind kind = TXdebugBreakpointKind::Line;
    QString fileName;
    int line = 0;
    bool enabled = true;
    bool temporary = false;
    QString exceptionName;
    int uniqueId = 0;
    // A PHP expression: the engine stops only when it is true. Sent as base64 data.
    QString condition;
    // Hit count: with hitValue > 0 the engine stops when the hit count compared by
    // hitCondition (">=", "==" or "%") with hitValue holds.
    int hitValue = 0;
    QString hitCondition = QStringLiteral(">=");

    static TXdebugBreakpoint makeLine(const QString &file, int lineNo);
    static TXdebugBreakpoint makeException(const QString &name);
    // What an exception breakpoint can name: a class name, namespaced or not, or "*" (all).
    static bool isExceptionName(const QString &name);
    // The hit conditions the engine knows; anything else counts as ">=".
    static QString validHitCondition(const QString &condition);
};

// What a document remembers of one of its line breakpoints: enough to put it back.
struct TXdebugLineMark
{
    bool enabled = true;
    int line = 0;
    bool operator==(const TXdebugLineMark &) const = default;
};

// The user's breakpoints, shared by all sessions, and the seven error-kind breakpoints.
class TXdebugBreakpointList
{
public:
    TXdebugBreakpointList();
    int Add(const TXdebugBreakpoint &bp);
    void Delete(int index);
    void Clear();
    // Replaces the breakpoint at `index` (same unique id) and reports it changed.
    void Update(int index, const TXdebugBreakpoint &bp);
    void ToggleBreakpoint(const QString &fileName, int line);
    // The first line breakpoint of the file at `oldLine` moves to `newLine` (the editor moved
    // its mark with the text); reported changed. False when there is none.
    bool MoveLine(const QString &fileName, int oldLine, int newLine);
    void SetEnabled(int index, bool enabled);
    // Moves every breakpoint of `oldName` to `newName` (each reported changed).
    void RenameFileBreakpoints(const QString &oldName, const QString &newName);
    // Deletes, last first, every breakpoint of the file (each reported removed).
    void DeleteFileBreakpoints(const QString &fileName);
    // The line breakpoints of the file, in list order.
    QList<TXdebugLineMark> FileBreakpoints(const QString &fileName) const;
    // Replaces the file's breakpoints by `marks`: the old ones are deleted, the marks added
    // as new line breakpoints.
    void RestoreFileBreakpoints(const QString &fileName, const QList<TXdebugLineMark> &marks);
    int Count() const { return m_items.size(); }
    const TXdebugBreakpoint &Item(int index) const { return m_items.at(index); }
    // The index of the breakpoint with this unique id, or -1.
    int IndexOf(int uniqueId) const;
    // Whether an exception breakpoint names this class already (exactly).
    bool HasException(const QString &name) const;
    const TXdebugBreakpoint &ErrorKind(int kind) const { return m_errorKinds.at(kind); }

    TXdebugBreakExceptions BreakOnExceptions = kAllBreakExceptions;
    std::function<void(TXdebugBreakpointList *, const TXdebugBreakpoint &,
                       TXdebugListEventType)> OnChange;

private:
    QList<TXdebugBreakpoint> m_items;
    QList<TXdebugBreakpoint> m_errorKinds;
};

// Which engine breakpoint belongs to which local one, per session. Written on the GUI thread
// (requests) and on the session thread (replies), hence the lock.
//
// A breakpoint removed before the engine answered its breakpoint_set has no engine id yet:
// a set still queued is taken back (through DropQueued) and never reaches the engine; for
// one already sent, the removal waits in the map and is sent (through Enqueue) once the id
// arrives. A changed breakpoint is removed and set anew: the engine's own update keeps a
// stale copy that still stops the script.
class TXdebugBreakpointSessionMapper
{
public:
    // The requests that bring the engine in line with `bp` after `action`, in sending order;
    // records or drops map items. May be empty (a removal waiting for its id).
    QList<TXdebugRequest *> MakeRequests(const TXdebugBreakpoint &bp,
                                         TXdebugListEventType action);
    qint64 EngineId(int breakpointId) const; // -1 when unknown
    int Count() const;
    int PendingRemovals() const;

    // Queues a request on the session (removals sent once their id is known). Thread-safe.
    std::function<void(TXdebugRequest *)> Enqueue;
    // Takes a request off the session's queue and frees it if it has not been sent yet;
    // false when it has. Thread-safe.
    std::function<bool(int requestId)> DropQueued;
    // Maps a local path to the path the engine knows (path mappings); identity when unset.
    std::function<QString(const QString &)> ToServerPath;

private:
    struct Item {
        int breakpointId; // 0 once the breakpoint is gone and only the removal waits
        int requestId;
        qint64 engineId;  // 0 until the reply arrives, -1 when the engine refused it
    };
    TXdebugRequest *setRequest(const TXdebugBreakpoint &bp);
    TXdebugRequest *removeRequestLocked(int breakpointId);
    mutable QMutex m_lock;
    QList<Item> m_items;
};

// The watch expressions re-read whenever a session stops.
class TXdebugWatchesList
{
public:
    // Returns the index, or -1 for an empty expression or one already in the list.
    int AddWatch(const QString &expression);
    // Gives the watch at `index` a new expression; false (nothing changes) for an empty one or
    // one another watch has.
    bool SetExpression(int index, const QString &expression);
    void Delete(int index);
    void Clear();
    int Count() const { return m_items.size(); }
    QString Item(int index) const { return m_items.at(index); }
    std::function<void(TXdebugWatchesList *)> OnChange;

private:
    QStringList m_items;
};

} // namespace tessellon
