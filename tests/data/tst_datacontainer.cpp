/*
 * Exercises DataContainer from the test thread together with the worker: ids and duplicates,
 * signals, the entity record, and the way from a delivery to stored chunks. A delivery enters
 * through appendChannelData(), gets a sequence number per channel and is looked at as a chunk only
 * after a wait for the worker. Parameter values and chunks are read inside inWorker(). Each test
 * builds its own containers, while the worker, the device id and the count of destroyed backends
 * are shared between tests.
 */
#include "../core/coretestsupport.h"
#include "containertestsupport.h"

#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/datacontainercontroller.h"
#include "data/jobs/jobhandle.h"
#include "db/datacontainerentity.h"

#include <QApplication>
#include <QSignalSpy>

namespace {

// The default controller with counting backends it keeps track of.
class CountingController : public DataContainerController
{
public:
    // The key is put together from the record's id, the device and info.id, so it names the right
    // channel only if info already carries its final id.
    AbstractChannelBackend* createBackend(const Db::DataContainerEntity& entity,
                                          const ManagedDeviceUuid& device,
                                          const ChannelInfo& info) override
    {
        auto* backend =
            new CountingBackend(ChannelKey(DataContainerUuid(entity.id()), device, info.id), false);
        // Backends are listed in the order of creation, which lets a test find that of the first
        // added channel at index 0.
        backends.append(backend);
        return backend;
    }
    // Plain pointers that own nothing: a backend can be destroyed while it is still listed, so an
    // entry may be followed only as long as its channel lives.
    QList<CountingBackend*> backends;
};

// An id of -1 leaves the choice of id to the container, and a channelId of -1 ties the parameter
// to no channel.
ParameterInfo parameterInfo(int semantic, int phaseId = -1, int channelId = -1, int id = -1)
{
    ParameterInfo info;
    info.id = id;
    info.name = QStringLiteral("P%1").arg(semantic);
    info.semantic = semantic;
    info.phaseId = phaseId;
    info.channelId = channelId;
    return info;
}

// The static local is created on the first call and returned by every later one, so keys built in
// different places compare equal.
ManagedDeviceUuid device()
{
    static const ManagedDeviceUuid uuid(QUuid::createUuid());
    return uuid;
}

} // namespace

// The data container: structure, signals, its record and the intake of deliveries.
class TestDataContainer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void automaticChannelIds();
    void addingAHeldChannelReturnsIt_data();
    void addingAHeldChannelReturnsIt();
    void unsupportedChannelTypes_data();
    void unsupportedChannelTypes();
    void automaticIdsNeverReturnStoredItems();
    void parameterOfMissingChannel();
    void removeChannelSignalOrder();
    void semanticSetsForRemoveAndAssign();
    void metadataSignals();
    void parameterBatches();
    void containerWithoutRecord();

    void deliveriesAreNumberedAndFreedEveryTenth();
    void deliveriesThatMakeNoJob_data();
    void deliveriesThatMakeNoJob();
    void snapshotsStayUnchanged();
};

void TestDataContainer::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
}

void TestDataContainer::cleanupTestCase()
{
    QVERIFY(waitForWorker());
    worker()->stop();
}

void TestDataContainer::automaticChannelIds()
{
    DataContainer container(nullptr, nullptr);
    DataContainer other(nullptr, nullptr);
    // Automatic ids count from 10000. The explicit 7 is kept as given and uses up no number, and a
    // null device draws from the same counter, so the four calls give 10000, 10001, 7 and 10002.
    QCOMPARE(container.addChannel(floatInfo(), device())->key().id, 10000);
    QCOMPARE(container.addChannel(floatInfo(), device())->key().id, 10001);
    QCOMPARE(container.addChannel(floatInfo(7), device())->key().id, 7);
    QCOMPARE(container.addChannel(floatInfo(), ManagedDeviceUuid())->key().id, 10002);

    AbstractChannel* source = other.addChannel(floatInfo(3), device());
    // The copy does not keep the source's id 3. It takes the next automatic id of the target,
    // 10003, and its key carries the target's container uuid.
    AbstractChannel* copy = container.addChannel(&other, source->key(), Timespan(0, 1));
    QVERIFY(copy);
    QCOMPARE(copy->key().id, 10003);
    QCOMPARE(copy->key().containerUuid, container.dataContainerUuid());
    QVERIFY(waitForWorker());
}

void TestDataContainer::addingAHeldChannelReturnsIt_data()
{
    QTest::addColumn<bool>("passFlag");
    QTest::newRow("with flag") << true;
    QTest::newRow("without flag") << false;
}

void TestDataContainer::addingAHeldChannelReturnsIt()
{
    QFETCH(bool, passFlag);
    DataContainer container(nullptr, nullptr);
    AbstractChannel* first = container.addChannel(floatInfo(4), device());
    // The spy is created after the first add, so it counts only what the second one emits.
    QSignalSpy added(&container, &DataContainer::channelAdded);
    LogCapture log;
    bool alreadyAdded = false;
    AbstractChannel* second =
        container.addChannel(floatInfo(4), device(), passFlag ? &alreadyAdded : nullptr);
    QCOMPARE(second, first);
    QCOMPARE(added.count(), 0);
    // Without the pointer the local flag keeps its initial false and no message may be logged.
    // With it, both the flag and the message are expected, so passFlag serves as the expected
    // value twice.
    QCOMPARE(alreadyAdded, passFlag);
    QCOMPARE(log.contains(QStringLiteral("[DataContainer]: Channel already added!")), passFlag);
    QVERIFY(waitForWorker());
}

void TestDataContainer::unsupportedChannelTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("1") << 1;
    QTest::newRow("9") << 9;
}

void TestDataContainer::unsupportedChannelTypes()
{
    QFETCH(int, type);
    // The test keeps this pointer only to read the backends and does not delete the controller
    // itself.
    auto* controller = new CountingController;
    DataContainer container(controller, nullptr);
    // The count is static and carries over from other tests and data rows, so only the difference
    // is compared.
    const int destroyedBefore = CountingBackend::destroyed;
    QSignalSpy added(&container, &DataContainer::channelAdded);
    LogCapture log;
    ChannelInfo info = floatInfo();
    info.type = type;
    QVERIFY(!container.addChannel(info, device()));
    // The backend is created before the type is refused, so the failed add has to destroy it
    // again: one created, one destroyed. The listed pointer must not be followed after that.
    QCOMPARE(controller->backends.size(), 1);
    QCOMPARE(CountingBackend::destroyed - destroyedBefore, 1);
    QVERIFY(log.contains(QStringLiteral("Channel type %1 is not supported!").arg(type)));
    QVERIFY(log.contains(QStringLiteral("Can't create channel!")));
    QCOMPARE(added.count(), 0);
    QVERIFY(container.data()->channelKeys().isEmpty());
}

void TestDataContainer::automaticIdsNeverReturnStoredItems()
{
    // A container loaded from a store whose items carry ids from 10000 upward.
    auto* entity = new Db::DataContainerEntity;
    // The stored items take their container uuid from the record, so that their keys match those
    // of the container that receives both.
    const DataContainerUuid uuid(entity->id());
    Data stored;
    stored.addChannel(AbstractChannelPtr(
        new FloatChannel(floatInfo(10000, QStringLiteral("Stored")), uuid, device())));
    // This parameter shares id 10000 with the stored channel. Channel and parameter ids do not
    // collide.
    stored.addParameter(ParameterPtr(
        new Parameter(parameterInfo(9, 0, -1, 10000), uuid, device(), QVariant(120.0))));
    stored.addParameter(ParameterPtr(
        new Parameter(parameterInfo(10, 0, -1, 10001), uuid, device(), QVariant(1.6e8))));
    DataContainer container(nullptr, entity, stored);

    AbstractChannel* channel = container.addChannel(floatInfo(-1, QStringLiteral("New")), device());
    QVERIFY(channel);
    QCOMPARE(channel->channelInfo().name, QStringLiteral("New"));
    // Id 10000 is held by the stored channel, so the automatic id moves on to 10001 instead of
    // returning that channel.
    QCOMPARE(channel->key().id, 10001);

    // The counter lands on the stored parameter the descriptor describes: it is found again.
    bool alreadyAdded = false;
    Parameter* same = container.addParameter(parameterInfo(9, 0), device(), &alreadyAdded, 3.0);
    QVERIFY(alreadyAdded);
    QCOMPARE(same->key().id, 10000);

    // Same semantic as the one at 10001 but another phase: a new parameter, never the stored one.
    Parameter* other = container.addParameter(parameterInfo(10, 1), device(), &alreadyAdded, 2.0);
    QVERIFY(other);
    QVERIFY(!alreadyAdded);
    QCOMPARE(other->parameterInfo().phaseId, 1);
    // Stored parameters hold 10000 and 10001, which leaves 10002 as the first free id.
    QCOMPARE(other->key().id, 10002);
    QVERIFY(waitForWorker());
}

void TestDataContainer::parameterOfMissingChannel()
{
    DataContainer container(nullptr, nullptr);
    // The keys are compared before and after, so the test need not assume that a new container has
    // no parameters.
    const QList<ParameterKey> before = container.data()->parameterKeys();
    QSignalSpy added(&container, &DataContainer::parameterAdded);
    LogCapture log;
    QVERIFY(!container.addParameter(parameterInfo(4, -1, 55), device(), nullptr, 1.0));
    QCOMPARE(added.count(), 0);
    QCOMPARE(container.data()->parameterKeys(), before);
    QVERIFY(log.contains(QStringLiteral("[DataContainer]: Can't find parameter channel!")));
}

void TestDataContainer::removeChannelSignalOrder()
{
    DataContainer container(nullptr, nullptr);
    AbstractChannel* channel = container.addChannel(floatInfo(2), device());
    // The key is copied because the channel pointer must not be used once removeChannel() has run.
    const ChannelKey key = channel->key();
    QVERIFY(container.addParameter(parameterInfo(4, -1, 2), device(), nullptr, 1.0));
    QVERIFY(container.addParameter(parameterInfo(5, -1, 2), device(), nullptr, 1.0));

    QStringList order;
    // Container and receiver live in the same thread, so the slots are called directly and the
    // list shows the order of emission.
    connect(&container, &DataContainer::channelRemoving, this,
            [&order](ChannelKey) { order << QStringLiteral("channelRemoving"); });
    connect(&container, &DataContainer::channelRemoveAfter, this,
            [&order](ChannelKey) { order << QStringLiteral("channelRemoveAfter"); });
    connect(&container, &DataContainer::parameterRemoving, this,
            [&order](ParameterKey) { order << QStringLiteral("parameterRemoving"); });
    QVERIFY(container.removeChannel(key));
    // Both channel signals come before those of the channel's two parameters. A receiver must
    // therefore expect parameterRemoving for a channel that has already been reported as removed.
    QCOMPARE(
        order,
        QStringList({QStringLiteral("channelRemoving"), QStringLiteral("channelRemoveAfter"),
                     QStringLiteral("parameterRemoving"), QStringLiteral("parameterRemoving")}));
    QVERIFY(!container.data()->findChannel(key));
    QVERIFY(container.data()->parametersOfDevice(device()).isEmpty());
    QVERIFY(waitForWorker());
}

void TestDataContainer::semanticSetsForRemoveAndAssign()
{
    DataContainer source(nullptr, nullptr);
    source.addParameter(parameterInfo(8, 0), device(), nullptr, 12.5);
    source.addParameter(parameterInfo(9, 0), device(), nullptr, 300.0);

    const int before = source.data()->parameterKeys().size();
    // An empty semantic set removes nothing, yet the call still returns true.
    QVERIFY(source.removeParameters(QSet<int>(), -1));
    QCOMPARE(source.data()->parameterKeys().size(), before);

    DataContainer target(nullptr, nullptr);
    // Here the empty set means the opposite: no filter, so both parameters are taken over.
    target.assignParameters(&source, QSet<int>(), -1);
    // The cast gives the null argument the list type that a bare nullptr lacks when the overload
    // is chosen.
    const Parameter* length = target.data()->findParameterBySemantic(
        device(), 8, -1, 0, static_cast<QList<const Parameter*>*>(nullptr));
    const Parameter* cable = target.data()->findParameterBySemantic(
        device(), 9, -1, 0, static_cast<QList<const Parameter*>*>(nullptr));
    QVERIFY(length);
    QVERIFY(cable);
    QVERIFY(waitForWorker());
    QVariant lengthValue;
    QVariant cableValue;
    // The lambda writes to the locals by reference, so the comparisons below rely on inWorker()
    // returning only after it has run.
    inWorker([&] {
        lengthValue = length->value();
        cableValue = cable->value();
    });
    QCOMPARE(lengthValue.toDouble(), 12.5);
    QCOMPARE(cableValue.toDouble(), 300.0);
}

void TestDataContainer::metadataSignals()
{
    DataContainer container(nullptr, nullptr);
    // Set before the spies exist, so that the later setSemantic(7) is no change and has to stay
    // silent.
    container.setSemantic(7);
    QSignalSpy changed(&container, &DataContainer::changed);
    QSignalSpy created(&container, &DataContainer::createdAtChanged);
    QSignalSpy path(&container, &DataContainer::pathChanged);
    QSignalSpy semantic(&container, &DataContainer::semanticChanged);

    container.setCreatedAt(container.createdAt());
    container.setSemantic(7);
    QVERIFY(!container.setEntity(container.entity()));
    QCOMPARE(changed.count() + created.count() + path.count() + semantic.count(), 0);

    Db::DataContainerEntity moved = container.entity();
    moved.setPath(QStringLiteral("T_1/M_2"));
    // A record that differs only in its path emits pathChanged alone, without the general changed
    // signal.
    QVERIFY(container.setEntity(moved));
    QCOMPARE(path.count(), 1);
    QCOMPARE(created.count() + semantic.count() + changed.count(), 0);
    QCOMPARE(container.path(), QStringLiteral("T_1/M_2"));

    LogCapture log;
    Db::DataContainerEntity foreign;
    // With the same semantic as the container, only the differing id can be the reason for the
    // refusal. The second import keeps the id and fails on semantic 0 instead.
    foreign.setSemantic(7);
    QVERIFY(foreign.id() != container.entityId());
    container.importEntity(foreign);
    Db::DataContainerEntity undefined = container.entity();
    undefined.setSemantic(0);
    container.importEntity(undefined);
    QCOMPARE(container.semantic(), 7);
    // The path spy is left out of this sum because it already holds the one signal from the move
    // above.
    QCOMPARE(changed.count() + created.count() + semantic.count(), 0);
    QVERIFY(log.contains(QStringLiteral("Can't import entity of different DataContainerEntity!")));
    QVERIFY(log.contains(QStringLiteral("Can't import entity with undefined semantic!")));
}

void TestDataContainer::parameterBatches()
{
    DataContainer container(nullptr, nullptr);
    QSignalSpy added(&container, &DataContainer::parameterAdded);
    LogCapture log;
    container.beginAddParameters();
    // Batches do not nest: the second call only logs, and a single endAddParameters() below closes
    // the batch.
    container.beginAddParameters();
    QCOMPARE(
        log.count(QStringLiteral("beginAddParameters() was called without endAddParameters()")), 1);
    container.addParameter(parameterInfo(8), device(), nullptr, 1.0);
    container.addParameter(parameterInfo(9), device(), nullptr, 2.0);
    QCOMPARE(added.count(), 0);
    container.endAddParameters();
    // The held back signals arrive one per parameter when the batch ends. After that an add emits
    // at once again, which makes the third.
    QCOMPARE(added.count(), 2);
    container.addParameter(parameterInfo(10), device(), nullptr, 3.0);
    QCOMPARE(added.count(), 3);
}

void TestDataContainer::containerWithoutRecord()
{
    // The record object exists but wraps a null entity pointer, unlike the nullptr record of the
    // other tests. The getters must still answer, with semantic -1 and a null id.
    DataContainer container(nullptr,
                            new Db::DataContainerEntity(Db::AbstractEntity::EntityPointer()));
    QCOMPARE(container.semantic(), -1);
    QVERIFY(container.entityId().isNull());
    QVERIFY(!container.isPersistent());
}

void TestDataContainer::deliveriesAreNumberedAndFreedEveryTenth()
{
    auto* controller = new CountingController;
    DataContainer container(controller, nullptr);
    const ChannelKey first = container.addChannel(floatInfo(1), device())->key();
    const ChannelKey second = container.addChannel(floatInfo(2), device())->key();
    QVERIFY(waitForWorker());
    CountingBackend* backend = controller->backends.at(0);

    // Delivery i starts at i - 1 and is filled from the value i, so the third one begins at 2 with
    // the value 3. Eleven rounds go one past the release pass.
    for (int i = 1; i <= 11; ++i) {
        QVERIFY(container.appendChannelData(first, floatDelivery(i - 1, 100, float(i))));
        QCOMPARE(controller->lastSequenceNumber(first), i);
        // Waiting in every round makes the freed count exact for that round: 0 up to the ninth
        // delivery, 10 after the tenth and still 10 after the eleventh.
        QVERIFY(waitForWorker());
        // One release pass over the container's channels follows the tenth chunk only.
        QCOMPARE(backend->freed.size(), i < 10 ? 0 : 10);
    }

    QList<Timespan> spans;
    QList<float> firstValues;
    inWorker([&] {
        AbstractChannel* channel = container.data()->findChannel(first);
        spans = channel->chunkTimespans();
        for (const Chunk* chunk : channel->chunksIn(InfiniteTimespan))
            firstValues << *static_cast<const FloatChunk*>(chunk)->element(0);
    });
    // All eleven chunks are still listed and their values readable, although ten entries were
    // freed: releasing does not take a chunk out of the channel.
    QCOMPARE(spans.size(), 11);
    for (int i = 0; i < spans.size(); ++i) {
        QCOMPARE(spans.at(i).begin(), double(i));
        QCOMPARE(firstValues.at(i), float(i + 1));
    }

    // Numbers are kept per channel, so the second one starts at 1 while the first stands at 11.
    QVERIFY(container.appendChannelData(second, floatDelivery(0, 10)));
    QCOMPARE(controller->lastSequenceNumber(second), 1);
    // This call sets the numbering back: the first channel reads 0, and its next delivery is
    // number 1 again.
    controller->addParameters(&container);
    QCOMPARE(controller->lastSequenceNumber(first), 0);
    QVERIFY(container.appendChannelData(first, floatDelivery(20, 10)));
    QCOMPARE(controller->lastSequenceNumber(first), 1);
    QVERIFY(waitForWorker());
}

void TestDataContainer::deliveriesThatMakeNoJob_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("PD events")
        << QStringLiteral("events")
        << QStringLiteral("[DataContainer]: Channel \"Events\" data type 3 not supported!");
    QTest::newRow("empty bytes") << QStringLiteral("empty")
                                 << QStringLiteral("channel data is empty!");
    QTest::newRow("no bytes") << QStringLiteral("null") << QStringLiteral("data not found");
    QTest::newRow("unknown key") << QStringLiteral("unknown")
                                 << QStringLiteral("Channel not found");
}

void TestDataContainer::deliveriesThatMakeNoJob()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    auto* controller = new CountingController;
    DataContainer container(controller, nullptr);
    ChannelInfo events = floatInfo(3, QStringLiteral("Events"));
    events.type = 3;
    events.semantic = 10001;
    events.sampleRate = 1.0;
    const ChannelKey eventKey = container.addChannel(events, device())->key();
    const ChannelKey floatKey = container.addChannel(floatInfo(1), device())->key();
    QVERIFY(waitForWorker());

    // Key and delivery start out valid, and each branch spoils just one thing, so the logged
    // message can be traced to that cause.
    ChannelKey key = floatKey;
    ChannelData data = floatDelivery(0, 10);
    if (what == QLatin1String("events")) {
        key = eventKey;
        // The bytes are not empty, so the refusal comes from the channel's type 3 and not from the
        // check for empty data.
        data.data = makeSharedByteArray(QByteArray(96, 0));
    } else if (what == QLatin1String("empty")) {
        data.data = makeSharedByteArray(QByteArray());
    } else if (what == QLatin1String("null")) {
        // No byte array at all, as opposed to the empty array above; the two cases log different
        // messages.
        data.data.reset();
    } else {
        key = ChannelKey(container.dataContainerUuid(), device(), 99);
    }
    LogCapture log;
    QVERIFY(!container.appendChannelData(key, data));
    QVERIFY(log.contains(message));
    // A refused delivery uses up no sequence number, and asking for an unknown key gives 0 as
    // well.
    QCOMPARE(controller->lastSequenceNumber(key), 0);
}

void TestDataContainer::snapshotsStayUnchanged()
{
    DataContainer container(nullptr, nullptr);
    // Adding a channel leaves a Data that was already handed out as it was, so data() has to be
    // called again to see the new channel.
    const QSharedPointer<Data> snapshot = container.data();
    const ChannelKey key = container.addChannel(floatInfo(1), device())->key();
    QVERIFY(!snapshot->findChannel(key));
    QVERIFY(container.data()->findChannel(key));

    bool ran = false;
    // Starts as true so that only a job that really looked can turn it to false.
    bool sawChannel = true;
    // The snapshot is captured by value, which keeps it alive for the job. The other locals are
    // captured by reference, so the wait below must finish before they go out of scope.
    CoreContext::instance()->addJob(new FunctionJob([&, snapshot](FunctionJob*) {
        ran = true;
        sawChannel = snapshot->findChannel(key) != nullptr;
        return true;
    }));
    QVERIFY(waitForWorker());
    QVERIFY(ran);
    QVERIFY(!sawChannel);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestDataContainer)
#include "tst_datacontainer.moc"
