#pragma once

// Starts ftpserver.py (pyftpdlib) on 127.0.0.1 and a free port with a temporary root folder;
// the server stops when the object goes.

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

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
    ~TestFtpServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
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
