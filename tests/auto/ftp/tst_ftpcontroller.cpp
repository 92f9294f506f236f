// FTP in the real main window, against real servers (pyftpdlib on 127.0.0.1, one of them
// requiring TLS with a self-signed certificate): the FTP panel shows the accounts of
// "tessellon_ftp.xml", a file opens from it into an editor with the account's password, and
// the first TLS login asks whether to accept the certificate and keeps the accepted key in
// the account, so the next start trusts it without asking.
#include "app/settings.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/ftpcontroller.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "common/paths.h"
#include "common/secretstore.h"
#include "ftp/ui/ftpworkspace.h"
#include "ftpserver.h"
#include "panelrows.h"
#include "projects/ui/projectpanel.h"
#include "projects/ui/projecttreemodel.h"
#include "testfiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace tessellon;

class TestFtpController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void panelShowsAccountsAndOpensFiles();
    void firstTlsLoginAsksAndRemembers();

private:
    void start();
    QModelIndex topRow(int row) const;
    QModelIndex childNamed(const QModelIndex &parent, const QString &name) const;
    void expand(const QModelIndex &index);
    TFtpAccount account(const QString &name, const TestFtpServer &server, bool tls) const;

    std::unique_ptr<TestCertificate> m_cert;
    std::unique_ptr<TestFtpServer> m_plain;
    std::unique_ptr<TestFtpServer> m_secure;
    TMainForm *m_form = nullptr;
    TFtpController *m_ftp = nullptr;
};

void TestFtpController::initTestCase()
{
    QVERIFY(!userDataFolder().isEmpty()); // makes the folders
    if (!QFile::exists(settingsFilePath()))
        QVERIFY(Settings().save(settingsFilePath()));
    m_cert = std::make_unique<TestCertificate>(QStringLiteral("/O=Secure Site/CN=127.0.0.1"));
    QVERIFY(m_cert->isValid());
    m_plain = std::make_unique<TestFtpServer>();
    m_secure = std::make_unique<TestFtpServer>(m_cert->serverArgs());
    QVERIFY(m_plain->isRunning() && m_secure->isRunning());
    QVERIFY(writeFile(m_plain->root() + "/index.php", "<?php echo 'from ftp';\n"));
    QVERIFY(writeFile(m_secure->root() + "/secure.txt", "over TLS"));
    TFtpAccount plain = account(QStringLiteral("Plain"), *m_plain, false);
    TFtpAccount secure = account(QStringLiteral("Secure"), *m_secure, true);
    // The cipher form: tests have no secret service.
    QVERIFY(TFtpAccountsFile::save(userDataFolder() + TFtpAccountsFile::fileName(),
                                   {plain, secure}, nullptr, secretstore::defaultCipherKey(),
                                   false));
}

TFtpAccount TestFtpController::account(const QString &name, const TestFtpServer &server,
                                       bool tls) const
{
    TFtpAccount a;
    a.name = name;
    a.host = QStringLiteral("127.0.0.1");
    a.user = QStringLiteral("tester");
    a.password = QStringLiteral("secret");
    a.port = QString::number(server.port());
    a.tls = tls;
    return a;
}

void TestFtpController::start()
{
    m_form = new TMainForm;
    QString error;
    QVERIFY2(m_form->create(&error), qPrintable(error));
    m_ftp = m_form->findChild<TFtpController *>();
    QVERIFY(m_ftp);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    m_ftp->panel()->show();
    m_ftp->panel()->raise();
}

void TestFtpController::cleanup()
{
    delete m_form;
    m_form = nullptr;
}

QModelIndex TestFtpController::topRow(int row) const
{
    QTreeView *view = m_ftp->panel()->view();
    return m_ftp->panel()->model()->index(row, 0, view->rootIndex());
}

QModelIndex TestFtpController::childNamed(const QModelIndex &parent, const QString &name) const
{
    return ::childNamed(m_ftp->panel()->model(), parent, name);
}

void TestFtpController::expand(const QModelIndex &index)
{
    QTreeView *view = m_ftp->panel()->view();
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QTest::keyClick(view, Qt::Key_Right);
}

void TestFtpController::panelShowsAccountsAndOpensFiles()
{
    start();
    TProjectTreeModel *model = m_ftp->panel()->model();
    QCOMPARE(model->rowCount(m_ftp->panel()->view()->rootIndex()), 2);
    QCOMPARE(model->data(topRow(0)).toString(),
             QStringLiteral("tester@127.0.0.1:%1/").arg(m_plain->port()));
    QCOMPARE(m_ftp->workspace()->connectionMenu()->actions().size(), 3);

    // A double click opens the file in an editor: the address has no password, the account
    // gives it.
    const QModelIndex root = topRow(0);
    expand(root);
    QTRY_VERIFY_WITH_TIMEOUT(childNamed(root, QStringLiteral("index.php")).isValid(), 30000);
    QTreeView *view = m_ftp->panel()->view();
    const QPoint at = view->visualRect(childNamed(root, QStringLiteral("index.php"))).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    const QString location =
        QStringLiteral("ftp://tester@127.0.0.1:%1/index.php").arg(m_plain->port());
    QTRY_VERIFY_WITH_TIMEOUT(m_form->workspace()->activeDocument()
                                 && m_form->workspace()->activeDocument()->location() == location
                                 && m_form->workspace()->activeDocument()->writeToBytes()
                                        == QByteArray("<?php echo 'from ftp';\n"),
                             30000);
}

void TestFtpController::firstTlsLoginAsksAndRemembers()
{
    const QString accountsFile = userDataFolder() + TFtpAccountsFile::fileName();
    start();
    // The certificate question: what it shows, then Accept.
    QString shown;
    int asked = 0;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("dlgAcceptCertificate"))
            return;
        ++asked;
        shown = box->informativeText();
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == QLatin1String("Accept"))
                b->click();
        }
    });
    answer.start(50);
    const QModelIndex secure = topRow(1);
    expand(secure);
    QTRY_VERIFY_WITH_TIMEOUT(childNamed(secure, QStringLiteral("secure.txt")).isValid(), 30000);
    QCOMPARE(asked, 1);
    QVERIFY2(shown.contains(QLatin1String("O=Secure Site")), qPrintable(shown));
    // The accepted key is in the account now.
    QList<TFtpAccount> accounts;
    QVERIFY(TFtpAccountsFile::load(accountsFile, &accounts, nullptr,
                                   secretstore::defaultCipherKey()));
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts.at(1).pinnedKey, m_cert->keyPin());
    QVERIFY(accounts.at(0).pinnedKey.isEmpty());

    // The next start trusts it without asking (once the first start's connection is gone,
    // with the key it was given in memory).
    cleanup();
    const int port = m_secure->port();
    QTRY_VERIFY_WITH_TIMEOUT(
        std::none_of(TFSFtpConnection::liveSettings().cbegin(),
                     TFSFtpConnection::liveSettings().cend(),
                     [port](const TFtpSettings &s) { return s.port == port; }),
        30000);
    start();
    const QModelIndex again = topRow(1);
    expand(again);
    QTRY_VERIFY_WITH_TIMEOUT(childNamed(again, QStringLiteral("secure.txt")).isValid(), 30000);
    QCOMPARE(asked, 1);
}

QTEST_MAIN(TestFtpController)
#include "tst_ftpcontroller.moc"
