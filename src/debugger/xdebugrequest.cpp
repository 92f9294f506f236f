/*
 * Builds DBGp commands and tracks them from being queued to being answered. A request collects its
 * arguments as ready-made text, and CommandText turns the whole into the bytes to send. The queue
 * owns what is in its two lists: Pop moves a request from pending to sent, and TakeSent gives it
 * to the caller, who must free it. Where both locks are needed, the pending one is taken first.
 */
#include "debugger/xdebugrequest.h"
#include "debugger/xdebugtypes.h"

namespace tessellon {

// m_transactionId is declared before m_arguments, so it is set by the time the argument text is
// built: id 7 gives " -i 7".
TXdebugRequest::TXdebugRequest(const QByteArray &command, int transactionId)
    : m_transactionId(transactionId ? transactionId : NextTransactionId())
    , m_command(command)
    , m_arguments(" -i " + QByteArray::number(m_transactionId))
{
}

TXdebugRequest::~TXdebugRequest()
{
    delete m_chained;
}

void TXdebugRequest::AddArg(char name, const QByteArray &value)
{
    QByteArray v = value;
    v.replace('\0', QByteArray());
    m_arguments += ' ';
    m_arguments += '-';
    m_arguments += name;
    m_arguments += ' ';
    m_arguments += v;
}

QByteArray TXdebugRequest::quoteArgument(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size() + 2);
    out += '"';
    for (char c : value) {
        if (c == '\0')
            continue;
        // An escape goes before a quote or backslash, so a"b\c becomes "a\"b\\c" with its outer
        // quotes.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

void TXdebugRequest::AddQuotedArg(char name, const QByteArray &value)
{
    AddArg(name, quoteArgument(value));
}

QByteArray TXdebugRequest::CommandText() const
{
    // With id 7 and data "1", an eval goes out as eval -i 7 -- MQ== and a closing NUL.
    QByteArray out = m_command + m_arguments;
    if (!m_data.isEmpty())
        out += " -- " + m_data.toBase64();
    out += '\0';
    return out;
}

void TXdebugRequest::SetChained(TXdebugRequest *chained)
{
    delete m_chained;
    m_chained = chained;
}

TXdebugRequest *TXdebugRequest::DetachChained()
{
    TXdebugRequest *c = m_chained;
    m_chained = nullptr;
    return c;
}

TXdebugRequestQueue::~TXdebugRequestQueue()
{
    Clear();
}

void TXdebugRequestQueue::Push(TXdebugRequest *request, bool discardable)
{
    QMutexLocker lock(&m_pendingLock);
    m_pending.append(request);
    if (discardable)
        m_discardable.insert(request);
}

void TXdebugRequestQueue::PushFront(TXdebugRequest *request)
{
    QMutexLocker lock(&m_pendingLock);
    m_pending.prepend(request);
}

QByteArray TXdebugRequestQueue::FirstCommand() const
{
    QMutexLocker lock(&m_pendingLock);
    return m_pending.isEmpty() ? QByteArray() : m_pending.first()->Command();
}

TXdebugRequest *TXdebugRequestQueue::Pop()
{
    QMutexLocker lock(&m_pendingLock);
    if (m_pending.isEmpty())
        return nullptr;
    TXdebugRequest *r = m_pending.takeFirst();
    m_discardable.remove(r);
    // Taken while the pending lock is still held, so Clear cannot run between the two lists and
    // miss this request.
    QMutexLocker sent(&m_sentLock);
    m_sent.append(r);
    return r;
}

TXdebugRequest *TXdebugRequestQueue::TakeSent(int transactionId)
{
    QMutexLocker lock(&m_sentLock);
    for (int i = 0; i < m_sent.size(); ++i) {
        if (m_sent.at(i)->TransactionId() == transactionId)
            return m_sent.takeAt(i);
    }
    return nullptr;
}

bool TXdebugRequestQueue::DropPending(int transactionId)
{
    QMutexLocker lock(&m_pendingLock);
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i)->TransactionId() != transactionId)
            continue;
        TXdebugRequest *r = m_pending.takeAt(i);
        // Forgotten before it is freed: a later request allocated at the same address would
        // otherwise count as discardable.
        m_discardable.remove(r);
        delete r;
        return true;
    }
    return false;
}

void TXdebugRequestQueue::FlushDiscardable()
{
    QMutexLocker lock(&m_pendingLock);
    // Walks backwards so that takeAt does not shift the entries still to be visited.
    for (int i = m_pending.size() - 1; i >= 0; --i) {
        if (m_discardable.contains(m_pending.at(i)))
            delete m_pending.takeAt(i);
    }
    m_discardable.clear();
}

void TXdebugRequestQueue::Clear()
{
    QMutexLocker lock(&m_pendingLock);
    qDeleteAll(m_pending);
    m_pending.clear();
    m_discardable.clear();
    QMutexLocker sent(&m_sentLock);
    qDeleteAll(m_sent);
    m_sent.clear();
}

int TXdebugRequestQueue::PendingCount() const
{
    QMutexLocker lock(&m_pendingLock);
    return m_pending.size();
}

int TXdebugRequestQueue::SentCount() const
{
    QMutexLocker lock(&m_sentLock);
    return m_sent.size();
}

} // namespace tessellon
