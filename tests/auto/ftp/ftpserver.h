#pragma once

// Starts ftpserver.py (pyftpdlib) on 127.0.0.1 and a free port with a temporary root folder;
// the server stops when the object goes. TestCertificate makes a self-signed certificate for
// a TLS server (the tests that use it link Qt Network).

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#ifdef QT_NETWORK_LIB
#include <QSslCertificate>
#include <QSslKey>

class TestCertificate
{
public:
    explicit TestCertificate(const QString &subject = QStringLiteral("/CN=127.0.0.1"))
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       subject, "-keyout", keyPath(), "-out", certPath()});
        m_ok = openssl.waitForFinished(60000) && openssl.exitCode() == 0;
    }
    bool isValid() const { return m_ok; }
    QString certPath() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString keyPath() const { return m_dir.filePath(QStringLiteral("key.pem")); }
    // Arguments that make ftpserver.py require TLS with this certificate.
    QStringList serverArgs() const
    {
        return {QStringLiteral("--cert"), certPath(), QStringLiteral("--key"), keyPath()};
    }
    // "sha256//BASE64" of the public key, computed apart from the client under test.
    QString keyPin() const
    {
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(certPath());
        if (certs.size() != 1)
            return QString();
        const QByteArray hash = QCryptographicHash::hash(certs.first().publicKey().toDer(),
                                                         QCryptographicHash::Sha256);
        return QStringLiteral("sha256//") + QString::fromLatin1(hash.toBase64());
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};
#endif

// Ends a server process the test started: asked first, then killed.
inline void stopServerProcess(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

class TestFtpServer
{
public:
    explicit TestFtpServer(const QStringList &extraArgs = {})
    {
        // The system interpreter: pyftpdlib comes from a Debian package.
        QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo::exists(python))
            python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(python, QStringList{QStringLiteral(TESSELLON_TEST_DIR "/ftpserver.py"),
                                            QStringLiteral("--root"), m_root.path()}
                                    + extraArgs);
        if (!m_process.waitForStarted(10000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(15000)) {
        }
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~TestFtpServer() { stopServerProcess(m_process); }
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString root() const { return m_root.path(); }
    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("ftp://tester:secret@127.0.0.1:%1%2").arg(m_port).arg(path);
    }

private:
    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = 0;
};
