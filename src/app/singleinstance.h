#pragma once

#include "app/handover.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace tessellon {

// One process per user session. The first start holds an exclusive lock on a file in the
// per-user private runtime folder (the kernel drops it when the process ends, even after a
// crash) and listens on a local socket beside it; a later start finds the lock taken and hands
// its parameters to the first over the socket. Both ends check that the peer runs as the same
// user, so another account can never hand names over.
class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kIdentifier = "{F9282B27-42AF-4C6E-BBB0-CBCEA4116712}";

    enum class Claim { First, AlreadyRunning, Failed };

    struct SendOptions
    {
        int tries = 11;                // connection attempts
        int pauseMs = 1000;            // pause after a failed attempt (none after the last)
        int acknowledgeTimeoutMs = 30000;
    };

    explicit TSingleInstance(const QString &identifier = QString::fromLatin1(kIdentifier),
                             QObject *parent = nullptr);
    ~TSingleInstance() override;

    // Takes the instance lock. `First`: this process is the first instance (call listen()).
    // `AlreadyRunning`: another process of this user holds it. `Failed`: the private folder or
    // the lock file cannot be made; `error` says why.
    Claim claim(QString *error = nullptr);

    // First instance: accept hand-overs. A socket file left by a crashed first instance is
    // removed first (holding the lock proves nobody serves it).
    bool listen(QString *error = nullptr);

    // Later instance: hands `parameters` over and blocks until the first instance has taken
    // them. Returns false when nobody answered within the tries or the peer was refused.
    bool sendParameters(const QStringList &parameters, const SendOptions &options,
                        QString *error = nullptr) const;
    bool sendParameters(const QStringList &parameters, QString *error = nullptr) const
    {
        return sendParameters(parameters, SendOptions(), error);
    }

    QString lockPath() const;
    QString serverPath() const;

signals:
    // A peer of the same user connected (before its record is read).
    void connectionAccepted();
    // One name of a hand-over, in order; emitted before the sender is acknowledged.
    void parameterReceived(const QString &parameter);

private:
    void acceptConnections();

    QString m_identifier;
    QString m_folder;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

// The user id of the process at the other end of a connected local socket, or -1.
qint64 localPeerUid(qintptr socketDescriptor);

} // namespace tessellon
