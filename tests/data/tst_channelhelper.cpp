/*
 * Checks what the ChannelHelper calls put into a container when they are given the key of a raw
 * channel: semantic, type, rate, phase and id. Each test builds its own DataContainer with neither
 * controller nor record, so ids start afresh and no test depends on another. The worker is shared:
 * it starts before the first test and stops after the last.
 */
#include "../core/coretestsupport.h"
#include "containertestsupport.h"

#include "data/channelhelper.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"

#include <QCoreApplication>

// The definitions of the computed channels.
class TestChannelHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void chargeChannelFollowsTheRawChannel();
    void eventAndPrPdChannelsIgnoreTheRate_data();
    void eventAndPrPdChannelsIgnoreTheRate();
    void idsRunInTheOrderOfDefinition();
};

void TestChannelHelper::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
}

void TestChannelHelper::cleanupTestCase()
{
    // QVERIFY leaves the function on failure, so stop() is reached only after a successful wait.
    QVERIFY(waitForWorker());
    worker()->stop();
}

void TestChannelHelper::chargeChannelFollowsTheRawChannel()
{
    DataContainer container(nullptr, nullptr);
    const ManagedDeviceUuid device(QUuid::createUuid());
    // No channel is added under this key. The helper has to work from the key alone, and the new
    // channel takes its device from it.
    const ChannelKey raw(container.dataContainerUuid(), device, 2);

    AbstractChannel* channel = ChannelHelper::addChargeChannel(container, raw, 2, 10000.0);
    QVERIFY(channel);
    const ChannelInfo& info = channel->channelInfo();
    QCOMPARE(info.semantic, 10000);
    QCOMPARE(info.type, 2);
    QCOMPARE(info.unit, QStringLiteral("C"));
    QCOMPARE(info.sampleRate, 10000.0);
    QCOMPARE(info.phaseId, 2);
    QVERIFY(info.isTransient);
    QCOMPARE(channel->key().deviceUuid, device);
    QCOMPARE(channel->key().containerUuid, container.dataContainerUuid());
    QCOMPARE(container.data()->findChannel(channel->key()), channel);
}

void TestChannelHelper::eventAndPrPdChannelsIgnoreTheRate_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<int>("type");
    QTest::newRow("PD events") << 10001 << 3;
    QTest::newRow("PRPD") << 10008 << 10;
}

void TestChannelHelper::eventAndPrPdChannelsIgnoreTheRate()
{
    QFETCH(int, semantic);
    QFETCH(int, type);
    DataContainer container(nullptr, nullptr);
    const ChannelKey raw(container.dataContainerUuid(), ManagedDeviceUuid(QUuid::createUuid()), 1);
    // Every semantic except 10001 goes to the PRPD call, so a further data row needs its own
    // branch here.
    AbstractChannel* channel = semantic == 10001
                                   ? ChannelHelper::addPdEventsChannel(container, raw, 1)
                                   : ChannelHelper::addPrPdChannel(container, raw, 1);
    QVERIFY(channel);
    QCOMPARE(channel->semantic(), semantic);
    QCOMPARE(channel->channelInfo().type, type);
    QCOMPARE(channel->sampleRate(), 1.0);
    QVERIFY(!channel->channelInfo().isTransient);
}

void TestChannelHelper::idsRunInTheOrderOfDefinition()
{
    DataContainer container(nullptr, nullptr);
    const ChannelKey raw(container.dataContainerUuid(), ManagedDeviceUuid(QUuid::createUuid()), 3);
    QList<int> ids;
    QList<int> semantics;
    // A braced list evaluates its elements from left to right, so the four calls run as written.
    // Function arguments would give no such order, and the expected ids depend on it.
    for (AbstractChannel* channel :
         {ChannelHelper::addVoltageChannel(container, raw, 0, 50.0),
          ChannelHelper::addPhaseChannel(container, raw, 0, 50.0),
          ChannelHelper::addPrPdChannel(container, raw, 0),
          ChannelHelper::addVoltageAmplitudeChannel(container, raw, 0, 50.0)}) {
        QVERIFY(channel);
        ids << channel->key().id;
        semantics << channel->semantic();
    }
    // Ids follow the call order while semantics belong to the kind of channel: the amplitude
    // channel, added last, has id 10003 but semantic 10005.
    QCOMPARE(ids, QList<int>({10000, 10001, 10002, 10003}));
    QCOMPARE(semantics, QList<int>({10004, 10006, 10008, 10005}));
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestChannelHelper)
#include "tst_channelhelper.moc"
