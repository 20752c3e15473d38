/*
 * Checks that the notify helpers of AbstractManager emit one notification signal with the right
 * level, and that DevicePluginInfo keeps its fields apart. A bare subclass makes the abstract
 * manager usable, and a QSignalSpy records what the helpers emit. Meta types are registered before
 * the first test, because the spy stores signal arguments as QVariant values.
 */
#include "core/abstractmanager.h"
#include "core/corecontext.h"
#include "data/deviceplugininfo.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

class Manager : public AbstractManager
{
public:
    using AbstractManager::AbstractManager;
    // The overrides do nothing but make the class concrete; the tests call the inherited helpers
    // only.
    bool initialize() override { return true; }
    void shutdown() override {}
    void notificationAcknowledged(int) override {}
};

} // namespace

class TestManagerNotifications : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void helpersSendTheirLevel_data();
    void helpersSendTheirLevel();
    void devicePluginRecord();
};

void TestManagerNotifications::helpersSendTheirLevel_data()
{
    // The helper number picks the method to call in the test below. The status is kept as an int,
    // so the column needs no meta type of its own.
    QTest::addColumn<int>("helper");
    QTest::addColumn<int>("status");
    QTest::newRow("information") << 0 << int(StatusInformation);
    QTest::newRow("error") << 1 << int(StatusError);
    QTest::newRow("warning") << 2 << int(StatusWarning);
}

void TestManagerNotifications::helpersSendTheirLevel()
{
    QFETCH(int, helper);
    QFETCH(int, status);

    Manager manager(5);
    QSignalSpy spy(&manager, &AbstractManager::notification);
    const QString text = QStringLiteral("x");
    if (helper == 0)
        manager.notifyInfo(text, 7);
    else if (helper == 1)
        manager.notifyError(text, 7);
    else
        manager.notifyWarning(text, 7);

    QCOMPARE(spy.count(), 1);
    const QList<QVariant> arguments = spy.at(0);
    QCOMPARE(int(arguments.at(0).value<StatusType>()), status);
    QCOMPARE(arguments.at(1).toString(), text);
    // The third argument is the manager's own number from its constructor and the fourth the one
    // given by the caller. Different values, 5 and 7, would reveal a swap.
    QCOMPARE(arguments.at(2).toInt(), 5);
    QCOMPARE(arguments.at(3).toInt(), 7);
}

void TestManagerNotifications::devicePluginRecord()
{
    const DevicePluginInfo empty;
    QVERIFY(empty.uuid.isNull());
    QVERIFY(empty.name.isEmpty() && empty.version.isEmpty() && empty.description.isEmpty() &&
            empty.fileName.isEmpty());

    const QUuid uuid = QUuid::createUuid();
    // Four of the five arguments are strings, so the compiler would accept them in a wrong order;
    // distinct texts make such a mix-up visible.
    const DevicePluginInfo info(QStringLiteral("name"), QStringLiteral("1.2"), uuid,
                                QStringLiteral("description"), QStringLiteral("/p/lib.so"));
    QCOMPARE(info.name, QStringLiteral("name"));
    QCOMPARE(info.version, QStringLiteral("1.2"));
    QCOMPARE(info.uuid, uuid);
    QCOMPARE(info.description, QStringLiteral("description"));
    QCOMPARE(info.fileName, QStringLiteral("/p/lib.so"));
}

QTEST_GUILESS_MAIN(TestManagerNotifications)
#include "tst_managernotifications.moc"
