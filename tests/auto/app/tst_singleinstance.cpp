#include <QtTest>

class TestSingleInstance : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
