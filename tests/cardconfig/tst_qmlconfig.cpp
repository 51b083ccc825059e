#include <QtTest>
class TestQmlConfig : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestQmlConfig)
#include "tst_qmlconfig.moc"
