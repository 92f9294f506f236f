#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QMutex>
#include <QSet>

#include <functional>

namespace tessellon {

class TXdebugRequest;
using TXdebugResponseHandler = std::function<void(TXdebugRequest *request,
                                                  const QDomDocument &reply)>;

// One DBGp command: name, " -i <id>" and further arguments, optional base64 data.
class TXdebugRequest
{
public:
    // transactionId 0 takes a fresh id from NextTransactionId().
    explicit TXdebugRequest(const QByteArray &command, int transactionId = 0);
    ~TXdebugRequest();

    int TransactionId() const { return m_transactionId; }
    QByteArray Command() const { return m_command; }
    QByteArray Arguments() const { return m_arguments; }

    // Appends " -<name> <value>" as it stands. NUL bytes are dropped: they would end the
    // command on the wire.
    void AddArg(char name, const QByteArray &value);
    // Appends " -<name> "<value>"" with '"' and '\' escaped, for text that comes from the user
    // (expressions): a blank or a hyphen in it cannot start another argument.
    void AddQuotedArg(char name, const QByteArray &value);
    static QByteArray quoteArgument(const QByteArray &value);

    void SetData(const QByteArray &data) { m_data = data; }
    QByteArray Data() const { return m_data; }
    // The bytes sent: command, arguments, " -- " and base64 data when there is data, NUL.
    QByteArray CommandText() const;

    TXdebugResponseHandler Handler;
    // A request chained to this one, freed with it unless detached.
    void SetChained(TXdebugRequest *chained);
    TXdebugRequest *Chained() const { return m_chained; }
    TXdebugRequest *DetachChained();
    int ReportedId = 0;

private:
    int m_transactionId;
    QByteArray m_command;
    QByteArray m_arguments;
    QByteArray m_data;
    TXdebugRequest *m_chained = nullptr;
};

// The per-session queue: pending commands (first in, first out), commands sent and not yet
// answered, and the pending ones that may be dropped when the program state changes.
class TXdebugRequestQueue
{
public:
    ~TXdebugRequestQueue();
    void Push(TXdebugRequest *request, bool discardable);
    // Queues a request ahead of every pending one (never discardable).
    void PushFront(TXdebugRequest *request);
    // The command name of the first pending request; empty when none is pending.
    QByteArray FirstCommand() const;
    // Takes the first pending request and moves it to the sent list; nullptr when empty.
    TXdebugRequest *Pop();
    // Removes and returns the sent request with that id; nullptr when absent.
    TXdebugRequest *TakeSent(int transactionId);
    // Removes and frees the pending request with that id; false when it is not pending (sent
    // already, or never queued).
    bool DropPending(int transactionId);
    void FlushDiscardable();
    void Clear();
    int PendingCount() const;
    int SentCount() const;

private:
    mutable QMutex m_pendingLock; // also guards m_discardable; taken before m_sentLock
    QList<TXdebugRequest *> m_pending;
    QSet<TXdebugRequest *> m_discardable;
    mutable QMutex m_sentLock;
    QList<TXdebugRequest *> m_sent;
};

} // namespace tessellon
