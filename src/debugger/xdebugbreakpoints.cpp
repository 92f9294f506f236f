/*
 * Keeps the user's breakpoints and watch expressions, and turns breakpoint changes into requests
 * for a session's engine. The breakpoint list reports a change through OnChange with the
 * breakpoint and the kind of event, the same pair the mapper's MakeRequests takes. Each set
 * request carries a handler that stores the engine's id from the reply, and a later removal
 * addresses the breakpoint by that id. Requests and replies meet in the mapper's items, which
 * m_lock guards. The watch list reports only that it changed.
 */
#include "debugger/xdebugbreakpoints.h"
#include "debugger/xdebugrequest.h"
#include "debugger/xdebugtypes.h"
#include "debugger/xdebugxml.h"

#include <QRegularExpression>

#include <algorithm>

namespace tessellon {

namespace {

// setRequest indexes this by the number of the kind, so the order must follow
// TXdebugBreakpointKind.
const char *const kKindNames[] = {"line", "call", "return", "exception", "conditional",
                                  "watch"};
// The order follows TXdebugBreakException: ErrorKind(xbeParseError) is entry 3, "Parse error".
const char *const kErrorKindNames[] = {"Warning", "Notice", "Strict standards", "Parse error",
                                       "Fatal error", "Catchable fatal error", "Unknown error"};

} // namespace

TXdebugBreakpoint TXdebugBreakpoint::makeLine(const QString &file, int lineNo)
{
    TXdebugBreakpoint bp;
    bp.fileName = file;
    bp.line = lineNo;
    // The mapper finds its items by this id and uses 0 to mark one whose breakpoint is gone, so
    // the default 0 must not stay.
    bp.uniqueId = NextTransactionId();
    return bp;
}

TXdebugBreakpoint TXdebugBreakpoint::makeException(const QString &name)
{
    TXdebugBreakpoint bp;
    bp.kind = TXdebugBreakpointKind::Exception;
    bp.exceptionName = name;
    bp.uniqueId = NextTransactionId();
    return bp;
}

bool TXdebugBreakpoint::isExceptionName(const QString &name)
{
    // Takes "*", "Exception" and "\App\Error"; refuses an empty name, "1Foo" and "Foo Bar".
    static const QRegularExpression valid(
        QStringLiteral("^(\\*|\\\\?[A-Za-z_\\x{80}-\\x{10FFFF}][\\w\\\\\\x{80}-\\x{10FFFF}]*)$"));
    return valid.match(name).hasMatch();
}

QString TXdebugBreakpoint::validHitCondition(const QString &condition)
{
    static const QStringList known = {QStringLiteral(">="), QStringLiteral("=="),
                                      QStringLiteral("%")};
    return known.contains(condition) ? condition : QStringLiteral(">=");
}

// The error kinds are kept apart from m_items, so they do not count in Count() and cannot be
// deleted through the list.
TXdebugBreakpointList::TXdebugBreakpointList()
{
    for (const char *name : kErrorKindNames)
        m_errorKinds.append(TXdebugBreakpoint::makeException(QString::fromLatin1(name)));
}

int TXdebugBreakpointList::Add(const TXdebugBreakpoint &bp)
{
    m_items.append(bp);
    if (OnChange)
        OnChange(this, bp, TXdebugListEventType::xletAdded);
    return m_items.size() - 1;
}

// The index must be valid. The breakpoint is taken out before the report, so a listener gets a
// copy and finds the list already without it.
void TXdebugBreakpointList::Delete(int index)
{
    const TXdebugBreakpoint copy = m_items.takeAt(index);
    if (OnChange)
        OnChange(this, copy, TXdebugListEventType::xletRemoved);
}

void TXdebugBreakpointList::Clear()
{
    for (int i = m_items.size() - 1; i >= 0; --i)
        Delete(i);
}

void TXdebugBreakpointList::Update(int index, const TXdebugBreakpoint &bp)
{
    TXdebugBreakpoint &item = m_items[index];
    // The old id survives whatever `bp` carries, because the mapper looks up the engine's
    // breakpoint by it.
    const int id = item.uniqueId;
    item = bp;
    item.uniqueId = id;
    if (OnChange)
        OnChange(this, item, TXdebugListEventType::xletChanged);
}

int TXdebugBreakpointList::IndexOf(int uniqueId) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).uniqueId == uniqueId)
            return i;
    }
    return -1;
}

bool TXdebugBreakpointList::HasException(const QString &name) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [&](const TXdebugBreakpoint &bp) {
        return bp.kind == TXdebugBreakpointKind::Exception && bp.exceptionName == name;
    });
}

// A disabled breakpoint on the line is deleted as well, not enabled again.
void TXdebugBreakpointList::ToggleBreakpoint(const QString &fileName, int line)
{
    for (int i = 0; i < m_items.size(); ++i) {
        const TXdebugBreakpoint &bp = m_items.at(i);
        if (bp.line == line && bp.fileName == fileName) {
            Delete(i);
            return;
        }
    }
    Add(TXdebugBreakpoint::makeLine(fileName, line));
}

bool TXdebugBreakpointList::MoveLine(const QString &fileName, int oldLine, int newLine)
{
    if (oldLine == newLine)
        return false;
    for (int i = 0; i < m_items.size(); ++i) {
        const TXdebugBreakpoint &bp = m_items.at(i);
        if (bp.kind == TXdebugBreakpointKind::Line && bp.fileName == fileName
            && bp.line == oldLine) {
            TXdebugBreakpoint moved = bp;
            moved.line = newLine;
            Update(i, moved);
            return true;
        }
    }
    return false;
}

void TXdebugBreakpointList::SetEnabled(int index, bool enabled)
{
    // An unchanged state is not reported, which spares a removal and a new set in the engine.
    if (m_items.at(index).enabled == enabled)
        return;
    TXdebugBreakpoint bp = m_items.at(index);
    bp.enabled = enabled;
    Update(index, bp);
}

// File names are compared exactly: local paths are case-sensitive here, and a breakpoint must
// never move to, or vanish with, a different file that differs only in case.
void TXdebugBreakpointList::RenameFileBreakpoints(const QString &oldName, const QString &newName)
{
    if (oldName == newName)
        return;
    for (int i = 0; i < m_items.size(); ++i) {
        TXdebugBreakpoint &bp = m_items[i];
        if (bp.kind != TXdebugBreakpointKind::Line || bp.fileName != oldName)
            continue;
        // The id and the place in the list stay, so a change request can still find the breakpoint
        // set under the old path.
        bp.fileName = newName;
        if (OnChange)
            OnChange(this, bp, TXdebugListEventType::xletChanged);
    }
}

void TXdebugBreakpointList::DeleteFileBreakpoints(const QString &fileName)
{
    // Going backwards keeps the indexes still to be visited valid after each deletion.
    for (int i = m_items.size() - 1; i >= 0; --i) {
        const TXdebugBreakpoint &bp = m_items.at(i);
        if (bp.kind == TXdebugBreakpointKind::Line && bp.fileName == fileName)
            Delete(i);
    }
}

QList<TXdebugLineMark> TXdebugBreakpointList::FileBreakpoints(const QString &fileName) const
{
    QList<TXdebugLineMark> marks;
    for (const TXdebugBreakpoint &bp : m_items) {
        if (bp.kind == TXdebugBreakpointKind::Line && bp.fileName == fileName)
            marks.append({bp.enabled, bp.line});
    }
    return marks;
}

// Each mark becomes a breakpoint with a new unique id and default values for what a mark does not
// hold, such as the condition and the hit count.
void TXdebugBreakpointList::RestoreFileBreakpoints(const QString &fileName,
                                                   const QList<TXdebugLineMark> &marks)
{
    DeleteFileBreakpoints(fileName);
    for (const TXdebugLineMark &mark : marks) {
        TXdebugBreakpoint bp = TXdebugBreakpoint::makeLine(fileName, mark.line);
        bp.enabled = mark.enabled;
        Add(bp);
    }
}

// The caller holds m_lock, as this appends to m_items. The request's handler runs later, on the
// reply, and takes the lock itself; it keeps a plain pointer to the mapper, which must therefore
// outlive the request.
TXdebugRequest *TXdebugBreakpointSessionMapper::setRequest(const TXdebugBreakpoint &bp)
{
    const bool isLine = bp.kind == TXdebugBreakpointKind::Line;
    auto *r = new TXdebugRequest("breakpoint_set");
    // A line breakpoint with a condition goes out as type "conditional" but still carries its file
    // and line, since isLine looks at the local kind.
    const bool conditional = isLine && !bp.condition.isEmpty();
    r->AddArg('t', conditional ? "conditional" : kKindNames[int(bp.kind)]);
    r->AddArg('s', bp.enabled ? "enabled" : "disabled");
    r->AddArg('r', bp.temporary ? "1" : "0");
    if (isLine) {
        const QString path = ToServerPath ? ToServerPath(bp.fileName) : bp.fileName;
        r->AddArg('n', QByteArray::number(bp.line));
        r->AddArg('f', PathToFileUri(path).toLatin1());
    } else {
        r->AddQuotedArg('x', bp.exceptionName.toUtf8());
    }
    // A hit value of 0 sends neither option. With hitValue 5 and an unknown condition, 5 and ">="
    // are sent.
    if (bp.hitValue > 0) {
        r->AddArg('h', QByteArray::number(bp.hitValue));
        r->AddArg('o', TXdebugBreakpoint::validHitCondition(bp.hitCondition).toLatin1());
    }
    // The condition is user text: it travels only as base64 data, never as an argument.
    if (conditional)
        r->SetData(bp.condition.toUtf8());
    // Recorded before the request is handed out, so the reply always has an item to look for;
    // engine id 0 means not answered yet.
    m_items.append({bp.uniqueId, r->TransactionId(), 0});
    r->Handler = [this](TXdebugRequest *req, const QDomDocument &reply) {
        const TXMLResponseBreakpointType view(reply.documentElement());
        const bool ok = TXMLResponseEvalType(reply.documentElement()).Error().Code() == 0;
        // An error in the reply stores -1, which tells removeRequestLocked that there is nothing
        // to remove in the engine.
        const qint64 engineId = ok ? view.Id() : -1;
        TXdebugRequest *removal = nullptr;
        {
            QMutexLocker l(&m_lock);
            for (int i = 0; i < m_items.size(); ++i) {
                Item &item = m_items[i];
                // Matched by request, not by breakpoint: after a change, the old item waiting for
                // its removal and the new one can exist side by side.
                if (item.requestId != req->TransactionId())
                    continue;
                item.engineId = engineId;
                if (item.breakpointId == 0) { // removed while the set was on its way
                    if (engineId > 0) {
                        removal = new TXdebugRequest("breakpoint_remove");
                        removal->AddArg('d', QByteArray::number(engineId));
                    }
                    m_items.removeAt(i);
                }
                break;
            }
        }
        // Done after m_lock is released, so the callback does not run while the mapper is locked.
        // Without an Enqueue the request still belongs to this handler, which frees it.
        if (removal) {
            if (Enqueue)
                Enqueue(removal);
            else
                delete removal;
        }
    };
    return r;
}

// The caller holds m_lock. The item's engine id decides: above 0 the removal is returned, below 0
// the item is just dropped, and at 0 the set is either taken back from the queue or left to its
// reply handler. A null result therefore does not mean that the breakpoint was unknown.
TXdebugRequest *TXdebugBreakpointSessionMapper::removeRequestLocked(int breakpointId)
{
    for (int i = 0; i < m_items.size(); ++i) {
        Item &item = m_items[i];
        if (item.breakpointId != breakpointId)
            continue;
        if (item.engineId == 0) {
            // DropQueued runs with m_lock held, and the mutex is not recursive, so it must not
            // call back into the mapper.
            if (DropQueued && DropQueued(item.requestId))
                m_items.removeAt(i); // the set never went out: nothing to remove
            else
                item.breakpointId = 0; // the set reply's handler sends the removal
            return nullptr;
        }
        const qint64 engineId = item.engineId;
        m_items.removeAt(i);
        if (engineId < 0)
            return nullptr; // the engine never took it
        auto *r = new TXdebugRequest("breakpoint_remove");
        r->AddArg('d', QByteArray::number(engineId));
        return r;
    }
    return nullptr;
}

QList<TXdebugRequest *> TXdebugBreakpointSessionMapper::MakeRequests(
    const TXdebugBreakpoint &bp, TXdebugListEventType action)
{
    QList<TXdebugRequest *> out;
    QMutexLocker lock(&m_lock);
    // A change takes both branches, removal first. With engine id 7 it gives a breakpoint_remove
    // for 7 and then a new breakpoint_set; if the old set was sent but not answered, only the new
    // set comes out and PendingRemovals() grows by one.
    if (action != TXdebugListEventType::xletAdded) {
        if (TXdebugRequest *r = removeRequestLocked(bp.uniqueId))
            out.append(r);
    }
    if (action != TXdebugListEventType::xletRemoved)
        out.append(setRequest(bp));
    return out;
}

int TXdebugBreakpointSessionMapper::PendingRemovals() const
{
    QMutexLocker lock(&m_lock);
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
                             [](const Item &i) { return i.breakpointId == 0; }));
}

qint64 TXdebugBreakpointSessionMapper::EngineId(int breakpointId) const
{
    QMutexLocker lock(&m_lock);
    for (const Item &item : m_items) {
        // Items waiting for removal all carry 0, so 0 must never match. The result is 0 while the
        // reply is outstanding and -1 for a refused or unknown breakpoint.
        if (item.breakpointId == breakpointId && breakpointId != 0)
            return item.engineId;
    }
    return -1;
}

// Includes the items that only wait for their removal.
int TXdebugBreakpointSessionMapper::Count() const
{
    QMutexLocker lock(&m_lock);
    return m_items.size();
}

// Expressions are compared as exact text, so "$a" and "$a " are two watches.
int TXdebugWatchesList::AddWatch(const QString &expression)
{
    if (expression.isEmpty() || m_items.contains(expression))
        return -1;
    m_items.append(expression);
    if (OnChange)
        OnChange(this);
    return m_items.size() - 1;
}

bool TXdebugWatchesList::SetExpression(int index, const QString &expression)
{
    if (expression.isEmpty() || index < 0 || index >= m_items.size())
        return false;
    // Tested before the duplicate check, which would otherwise find the watch itself and refuse.
    // Nothing is reported, as nothing changed.
    if (m_items.at(index) == expression)
        return true;
    if (m_items.contains(expression))
        return false;
    m_items[index] = expression;
    if (OnChange)
        OnChange(this);
    return true;
}

void TXdebugWatchesList::Delete(int index)
{
    m_items.removeAt(index);
    if (OnChange)
        OnChange(this);
}

// Reports once for the whole list, even an empty one, where the breakpoint list reports each
// removal.
void TXdebugWatchesList::Clear()
{
    m_items.clear();
    if (OnChange)
        OnChange(this);
}

} // namespace tessellon
