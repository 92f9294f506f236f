#include "debugger/xdebugbreakpoints.h"
#include "debugger/xdebugrequest.h"
#include "debugger/xdebugtypes.h"
#include "debugger/xdebugxml.h"

namespace tessellon {

namespace {

const char *const kKindNames[] = {"line", "call", "return", "exception", "conditional",
                                  "watch"};
const char *const kErrorKindNames[] = {"Warning", "Notice", "Strict standards", "Parse error",
                                       "Fatal error", "Catchable fatal error", "Unknown error"};

} // namespace

TXdebugBreakpoint TXdebugBreakpoint::makeLine(const QString &file, int lineNo)
{
    TXdebugBreakpoint bp;
    bp.fileName = file;
    bp.line = lineNo;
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
    const int id = item.uniqueId;
    item = bp;
    item.uniqueId = id;
    if (OnChange)
        OnChange(this, item, TXdebugListEventType::xletChanged);
}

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
        bp.fileName = newName;
        if (OnChange)
            OnChange(this, bp, TXdebugListEventType::xletChanged);
    }
}

void TXdebugBreakpointList::DeleteFileBreakpoints(const QString &fileName)
{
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

TXdebugRequest *TXdebugBreakpointSessionMapper::MakeRequest(const TXdebugBreakpoint &bp,
                                                            TXdebugListEventType action)
{
    const bool isLine = bp.kind == TXdebugBreakpointKind::Line;
    const QByteArray state = bp.enabled ? "enabled" : "disabled";
    TXdebugRequest *r = nullptr;
    QMutexLocker lock(&m_lock);
    switch (action) {
    case TXdebugListEventType::xletAdded:
        r = new TXdebugRequest("breakpoint_set");
        r->AddArg('t', kKindNames[int(bp.kind)]);
        r->AddArg('s', state);
        r->AddArg('r', bp.temporary ? "1" : "0");
        if (isLine) {
            r->AddArg('n', QByteArray::number(bp.line));
            r->AddArg('f', PathToFileUri(bp.fileName).toLatin1());
        } else {
            r->AddQuotedArg('x', bp.exceptionName.toUtf8());
        }
        m_items.append({bp.uniqueId, r->TransactionId(), 0});
        r->Handler = [this](TXdebugRequest *req, const QDomDocument &reply) {
            const qint64 engineId =
                TXMLResponseBreakpointType(reply.documentElement()).Id();
            QMutexLocker l(&m_lock);
            for (Item &item : m_items) {
                if (item.requestId == req->TransactionId())
                    item.engineId = engineId;
            }
        };
        break;
    case TXdebugListEventType::xletRemoved: {
        qint64 engineId = -1;
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).breakpointId == bp.uniqueId) {
                engineId = m_items.at(i).engineId;
                m_items.removeAt(i);
                break;
            }
        }
        r = new TXdebugRequest("breakpoint_remove");
        r->AddArg('d', QByteArray::number(engineId));
        break;
    }
    case TXdebugListEventType::xletChanged: {
        qint64 engineId = -1;
        for (const Item &item : m_items) {
            if (item.breakpointId == bp.uniqueId)
                engineId = item.engineId;
        }
        r = new TXdebugRequest("breakpoint_update");
        r->AddArg('d', QByteArray::number(engineId));
        r->AddArg('s', state);
        if (isLine)
            r->AddArg('n', QByteArray::number(bp.line));
        break;
    }
    }
    return r;
}

qint64 TXdebugBreakpointSessionMapper::EngineId(int breakpointId) const
{
    QMutexLocker lock(&m_lock);
    for (const Item &item : m_items) {
        if (item.breakpointId == breakpointId)
            return item.engineId;
    }
    return -1;
}

int TXdebugBreakpointSessionMapper::Count() const
{
    QMutexLocker lock(&m_lock);
    return m_items.size();
}

int TXdebugWatchesList::AddWatch(const QString &expression)
{
    if (expression.isEmpty() || m_items.contains(expression))
        return -1;
    m_items.append(expression);
    if (OnChange)
        OnChange(this);
    return m_items.size() - 1;
}

void TXdebugWatchesList::Delete(int index)
{
    m_items.removeAt(index);
    if (OnChange)
        OnChange(this);
}

void TXdebugWatchesList::Clear()
{
    m_items.clear();
    if (OnChange)
        OnChange(this);
}

} // namespace tessellon
