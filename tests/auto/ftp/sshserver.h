#pragma once

// Starts OpenSSH's sshd on 127.0.0.1 and a free port, as the test user, with its own
// configuration, host key and authorized key in a temporary folder (key logins only; the SFTP
// subsystem built in). The server stops when the object goes. sshd run by root insists on its
// privilege-separation folder, which this makes when it is missing.

#include "ftpserver.h"
#include "projects/ftpclient.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

class TestSshServer
{
public:
    TestSshServer()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/sbin/sshd")) || !m_dir.isValid())
            return;
        if (::geteuid() == 0)
            QDir().mkpath(QStringLiteral("/run/sshd"));
        if (!QDir().mkpath(root()) || !keygen(hostKeyPath()) || !keygen(clientKeyPath())
            || !QFile::copy(clientKeyPath() + ".pub", m_dir.filePath("authorized_keys")))
            return;
        for (int attempt = 0; attempt < 5 && !m_port; ++attempt)
            start(freePort());
    }
    ~TestSshServer() { stopServerProcess(m_process); }
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    // A folder for the test's files (absolute; SFTP paths are the server's own).
    QString root() const { return m_dir.filePath(QStringLiteral("files")); }
    QString clientKeyPath() const { return m_dir.filePath(QStringLiteral("client_key")); }
    QString hostKeyPath() const { return m_dir.filePath(QStringLiteral("host_key")); }
    static QString user()
    {
        const passwd *pw = ::getpwuid(::geteuid());
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }
    // Settings for a key login as the test user; the host key is left to known_hosts.
    tessellon::TFtpSettings settings() const
    {
        tessellon::TFtpSettings s;
        s.protocol = tessellon::TFtpProtocol::Sftp;
        s.host = QStringLiteral("127.0.0.1");
        s.port = m_port;
        s.user = user();
        s.privateKeyFile = clientKeyPath();
        s.stallTimeoutMs = 10000;
        return s;
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("sftp://%1@127.0.0.1:%2%3").arg(user()).arg(m_port).arg(path);
    }
    // The host key's public line ("ssh-ed25519 AAAA... comment").
    QByteArray hostKeyLine() const
    {
        QFile f(hostKeyPath() + ".pub");
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
    // "sha256//BASE64" of the host key, computed apart from the client under test.
    QString hostKeyPin() const
    {
        const QByteArray blob = QByteArray::fromBase64(hostKeyLine().split(' ').value(1));
        return QStringLiteral("sha256//")
            + QString::fromLatin1(
                  QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64());
    }
    // A known_hosts line for this server with `keyLine` as its key.
    QByteArray knownHostsLine(const QByteArray &keyLine) const
    {
        const QList<QByteArray> parts = keyLine.split(' ');
        return "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + parts.value(0) + ' '
            + parts.value(1) + '\n';
    }

private:
    static bool keygen(const QString &path)
    {
        QProcess p;
        p.start(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", path});
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }
    static int freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }
    void start(int port)
    {
        if (!port)
            return;
        const QString config = m_dir.filePath(QStringLiteral("sshd_config"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3\n"
                               "AuthorizedKeysFile %4\nStrictModes no\nUsePAM no\n"
                               "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                               "PermitRootLogin prohibit-password\n"
                               "Subsystem sftp internal-sftp\n")
                    .arg(port)
                    .arg(hostKeyPath(), m_dir.filePath(QStringLiteral("sshd.pid")),
                         m_dir.filePath(QStringLiteral("authorized_keys")))
                    .toUtf8());
        f.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/usr/sbin/sshd"), {"-D", "-e", "-f", config});
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray log;
        while (!log.contains("Server listening") && m_process.waitForReadyRead(15000))
            log += m_process.readAll();
        if (log.contains("Server listening")) {
            m_port = port;
            return;
        }
        m_process.kill(); // the port was taken meanwhile: another try
        m_process.waitForFinished(5000);
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// Points the user's known_hosts (read from $HOME) at a folder of the test's own.
class TestHome
{
public:
    TestHome() : m_old(qgetenv("HOME"))
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral(".ssh")));
        qputenv("HOME", QFile::encodeName(m_dir.path()));
    }
    ~TestHome() { qputenv("HOME", m_old); }
    bool setKnownHosts(const QByteArray &lines)
    {
        QFile f(m_dir.filePath(QStringLiteral(".ssh/known_hosts")));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && f.write(lines) == lines.size();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};
