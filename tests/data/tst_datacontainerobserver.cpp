/*
 * Tests which signals a DataContainerObserver sends, and in what order, as filters and containers
 * come and go. A worker is started once; init() then builds a fresh container for each test and
 * cleanup() deletes it. Each test creates an observer, attaches a Recorder before giving it
 * filters or a container, and compares the recorded strings with the ids that init() stored.
 * Reports of added and removed entries are read straight after the call that causes them, while a
 * followed value arrives later and needs the event loop.
 */
#include "../core/coretestsupport.h"
#include "containertestsupport.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"

#include <QApplication>
#include <QSignalSpy>

namespace {

const ManagedDeviceUuid Device(QUuid("00112233-4455-6677-8899-aabbccddeeff"));

// The id is left unset: init() reads the final one from the key of what addParameter() returns. A
// channelId of -1 leaves the parameter unbound, a phaseId of -1 gives it no phase.
ParameterInfo parameterInfo(int semantic, int channelId = -1, int phaseId = -1)
{
    ParameterInfo info;
    info.name = QString("p%1").arg(semantic);
    info.semantic = semantic;
    info.channelId = channelId;
    info.phaseId = phaseId;
    return info;
}

// Which signals arrived, in order, as "signal:id".
class Recorder : public QObject
{
public:
    // Passing this as context ends the connections with the recorder. The tests declare it after
    // the observer, so it is destroyed first and the observer's own destruction is not recorded.
    explicit Recorder(DataContainerObserver* observer)
    {
        connect(observer, &DataContainerObserver::channelAdded, this,
                [this](ChannelKey key, int) { events << QString("channelAdded:%1").arg(key.id); });
        connect(
            observer, &DataContainerObserver::channelRemoving, this,
            [this](ChannelKey key, int) { events << QString("channelRemoving:%1").arg(key.id); });
        connect(
            observer, &DataContainerObserver::parameterAdded, this,
            [this](ParameterKey key, int) { events << QString("parameterAdded:%1").arg(key.id); });
        // Value and observer key go into the text too: 120.0 for id 8 at observer 5 reads
        // parameterChanged:8=120@5.
        connect(observer, &DataContainerObserver::parameterChanged, this,
                [this](ParameterKey key, ParameterInfo, QVariant value, int observerKey) {
                    events << QString("parameterChanged:%1=%2@%3")
                                  .arg(key.id)
                                  .arg(value.toString())
                                  .arg(observerKey);
                });
        connect(observer, &DataContainerObserver::parameterRemoving, this,
                [this](ParameterKey key, int) {
                    events << QString("parameterRemoving:%1").arg(key.id);
                });
    }
    // Empties the list as well, so that the next comparison sees only what came after this call.
    QStringList take()
    {
        const QStringList taken = events;
        events.clear();
        return taken;
    }
    QStringList events;
};

} // namespace

class TestDataContainerObserver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void equalFilterChangesNothing();
    void channelSemanticNeedsAChannel();
    void followedValueWithoutAnnouncement();
    void replayOnSwitchAndRemovalOnDestruction();
    void removingAKeyFilterReportsItsChannel();

private:
    // Owned by the fixture. A test that deletes the container itself must set this to null.
    DataContainer* m_container = nullptr;
    int m_channelId = -1;
    int m_lengthId = -1;
    int m_factorId = -1;
};

void TestDataContainerObserver::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
}

// A container with a voltage channel of the device on phase 1, a channel parameter on it, a
// length of phase 1 and a device parameter.
void TestDataContainerObserver::init()
{
    m_container = new DataContainer(nullptr, nullptr);
    AbstractChannel* channel = m_container->addChannel(floatInfo(4, "Voltage", 1), Device);
    // On failure QVERIFY leaves init() here, before a null channel would be asked for its id.
    QVERIFY(channel);
    m_channelId = channel->channelInfo().id;
    m_factorId =
        m_container->addParameter(parameterInfo(4, m_channelId), Device, nullptr, 1.0)->key().id;
    // The null device uuid makes this the container's own parameter, so a filter finds it only if
    // its origins include 1.
    m_lengthId =
        m_container->addParameter(parameterInfo(9, -1, 1), ManagedDeviceUuid(), nullptr, 120.0)
            ->key()
            .id;
    QVERIFY(m_container->addParameter(parameterInfo(10025), Device, nullptr, QString("dev")));
    QVERIFY(waitForWorker());
}

void TestDataContainerObserver::cleanup()
{
    // Deleting null does nothing, so this also works after a test that has already deleted the
    // container.
    delete m_container;
    m_container = nullptr;
    QVERIFY(waitForWorker());
}

void TestDataContainerObserver::equalFilterChangesNothing()
{
    DataContainerObserver observer(7);
    Recorder recorder(&observer);
    observer.setDataContainer(m_container);
    // Semantic 9, with origins 3 for container and device. The container is already set, so the
    // match is reported within this call.
    observer.addParameterFilter(9, 3, DataContainerObserver::ReportParameter);
    QCOMPARE(recorder.take(), QStringList{QString("parameterAdded:%1").arg(m_lengthId)});
    // The same filter with other flags neither reports again nor starts following the value.
    observer.addParameterFilter(9, 3, DataContainerObserver::FollowValue);
    QVERIFY(recorder.take().isEmpty());
    observer.addChannelFilter(3, 1, 3);
    // Semantic 3, phase 1, both origins: the equal second filter must not report the channel
    // again.
    observer.addChannelFilter(3, 1, 3);
    QCOMPARE(recorder.take(), QStringList{QString("channelAdded:%1").arg(m_channelId)});
}

void TestDataContainerObserver::channelSemanticNeedsAChannel()
{
    DataContainerObserver observer(1);
    Recorder recorder(&observer);
    observer.setDataContainer(m_container);
    // Raw voltage channels (3) of phase 1: only the channel's own parameter matches, by the
    // channel's phase and semantic.
    observer.addParameterFilter(-1, 1, 3, 3, DataContainerObserver::ReportParameter);
    // The length is on phase 1 as well, but without a channel it cannot meet the channel semantic.
    QCOMPARE(recorder.take(), QStringList{QString("parameterAdded:%1").arg(m_factorId)});
    // Semantic 9 does fit the length, but asking for channel semantic 2 still rules out an unbound
    // parameter.
    observer.addParameterFilter(9, -1, 2, 3, DataContainerObserver::ReportParameter);
    QVERIFY(recorder.take().isEmpty());
}

void TestDataContainerObserver::followedValueWithoutAnnouncement()
{
    DataContainerObserver observer(5);
    Recorder recorder(&observer);
    // Without ReportParameter no parameterAdded may show up, only the value.
    observer.addParameterFilter(9, 3, DataContainerObserver::FollowValue);
    observer.setDataContainer(m_container);
    // The view's first refresh delivers the value.
    QTRY_COMPARE(recorder.events,
                 QStringList{QString("parameterChanged:%1=120@5").arg(m_lengthId)});
    recorder.take();
    // Calls the slot directly with the observer's own key 5. Neither an empty parameter key nor
    // the followed one with an invalid value may be passed on.
    observer.onParameterChanged(ParameterKey(), ParameterInfo(), QVariant(), 5);
    observer.onParameterChanged(
        ParameterKey(DataContainerUuid(m_container->entityId()), ManagedDeviceUuid(), m_lengthId),
        ParameterInfo(), QVariant(), 5);
    QVERIFY(recorder.take().isEmpty());
    // The removal is reported although the parameter was never announced as added.
    observer.setDataContainer(nullptr);
    QCOMPARE(recorder.take(), QStringList{QString("parameterRemoving:%1").arg(m_lengthId)});
}

void TestDataContainerObserver::replayOnSwitchAndRemovalOnDestruction()
{
    DataContainerObserver observer(2);
    Recorder recorder(&observer);
    // Both filters are set before the container, so setDataContainer() has to replay everything
    // that is already in it.
    observer.addChannelFilter(-1, -1, 3);
    observer.addParameterFilter(-1, 3, DataContainerObserver::ReportParameter);
    observer.setDataContainer(m_container);
    const QStringList replay = recorder.take();
    // Read from the store, so parameters the container may hold besides the three of init() are
    // counted too.
    const int parameters = m_container->data()->parameterKeys().size();
    QCOMPARE(replay.size(), parameters + 1);
    // Parameters first, the channel last.
    QCOMPARE(replay.last(), QString("channelAdded:%1").arg(m_channelId));
    for (int i = 0; i < parameters; ++i)
        QVERIFY(replay.at(i).startsWith("parameterAdded:"));

    // Deletes the container while the observer still watches it. Removal runs the other way round,
    // channel before parameters, so index 0 is the channel and the loop below starts at 1.
    delete m_container;
    // Keeps cleanup() from deleting it a second time.
    m_container = nullptr;
    const QStringList removal = recorder.take();
    QCOMPARE(removal.size(), parameters + 1);
    QCOMPARE(removal.first(), QString("channelRemoving:%1").arg(m_channelId));
    for (int i = 1; i <= parameters; ++i)
        QVERIFY(removal.at(i).startsWith("parameterRemoving:"));
    QVERIFY(!observer.dataContainer());
}

void TestDataContainerObserver::removingAKeyFilterReportsItsChannel()
{
    DataContainerObserver observer(3);
    Recorder recorder(&observer);
    observer.setDataContainer(m_container);
    const ChannelKey key(DataContainerUuid(m_container->entityId()), Device, m_channelId);
    observer.addChannelKey(key);
    // Key filter and attribute filter both match the channel, which is still reported only once.
    observer.addChannelFilter(3, 1, 3);
    QCOMPARE(recorder.take(), QStringList{QString("channelAdded:%1").arg(m_channelId)});
    // The attribute filter still matches the channel, yet taking away the key filter reports it as
    // removing.
    observer.removeChannelKey(key);
    QCOMPARE(recorder.take(), QStringList{QString("channelRemoving:%1").arg(m_channelId)});
}

CORVANE_TEST_MAIN_WITH(QApplication, TestDataContainerObserver)
#include "tst_datacontainerobserver.moc"
