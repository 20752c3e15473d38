/*
 * Tests Data, the store for channels, parameters, kernels and the links between channels, with no
 * container or worker around it. Each test fills its own Data, mostly through the helpers
 * channel() and parameter() with ids chosen by hand, and then queries it by key, semantic, phase,
 * device or container. Device and phase sets, links and lookups have to follow the entries, so
 * several tests remove or replace entries and check that nothing still leads to the old ones. A -1
 * often means no restriction, and the tests pin down where it does not.
 */
#include "data/data.h"

#include "data/channels/typedchannel.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Random on each run, so a test may compare these ids for equality but must not rely on their
// order.
const DataContainerUuid Container(QUuid::createUuid());
const DataContainerUuid OtherContainer(QUuid::createUuid());
const ManagedDeviceUuid Device(QUuid::createUuid());
const ManagedDeviceUuid OtherDevice(QUuid::createUuid());

// Device and container default to the usual pair, so a test names them only where the difference
// matters. The returned pointer owns the new channel.
AbstractChannelPtr channel(int id, int semantic, int phaseId,
                           const ManagedDeviceUuid& device = Device,
                           const DataContainerUuid& container = Container)
{
    ChannelInfo info;
    info.id = id;
    info.type = 2;
    info.semantic = semantic;
    info.phaseId = phaseId;
    info.sampleRate = 1.0;
    return AbstractChannelPtr(new FloatChannel(info, container, device));
}

// The id doubles as the value. A channelId of -1 means unbound, and the channel named here need
// not be in the store.
ParameterPtr parameter(int id, int semantic, int channelId, int phaseId,
                       const ManagedDeviceUuid& device = Device,
                       const DataContainerUuid& container = Container)
{
    ParameterInfo info;
    info.id = id;
    info.semantic = semantic;
    info.channelId = channelId;
    info.phaseId = phaseId;
    return ParameterPtr(new Parameter(info, container, device, QVariant(id)));
}

// Call this before the code that logs: QtTest fails the test if the message does not arrive by its
// end. Escaping makes brackets and dots literal, and since the pattern is not anchored, a part of
// the message such as "does not exist!" is enough.
void expectLog(QtMsgType type, const QString& text)
{
    QTest::ignoreMessage(type, QRegularExpression(QRegularExpression::escape(text)));
}

// Keeps the order of the list, because the order in which channels were added is part of what is
// tested.
QList<int> ids(const QList<AbstractChannel*>& channels)
{
    QList<int> result;
    for (const AbstractChannel* c : channels)
        result.append(c->key().id);
    return result;
}

// Sorted, so the tests do not depend on the order in which parameters are found. The template
// accepts lists of both Parameter* and const Parameter*.
template <typename P> QList<int> parameterIds(const QList<P*>& parameters)
{
    QList<int> result;
    for (const Parameter* p : parameters)
        result.append(p->key().id);
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace

class TestDataStore : public QObject
{
    Q_OBJECT
private slots:
    void findChannelTakesTheEarliestAdded();
    void findChannelFilters_data();
    void findChannelFilters();
    void hasChannelNeedsTheExactSemantic();
    void findParameterBySemanticPhaseRules_data();
    void findParameterBySemanticPhaseRules();
    void findParametersUsesTheChannelsPhase();
    void channelParameterLookups();
    void parameterWarnings();
    void devicesAndPhasesLeaveOutTheWildcards();
    void kernels();
    void sourceChannelsRecursively();
    void removedChannelLeavesNoLinkBehind();
    void aCopyIsIndependent();
    void sameKeyAddedAgainReplacesTheEntry();
};

void TestDataStore::findChannelTakesTheEarliestAdded()
{
    Data data;
    data.addChannel(channel(1, 3, 0, OtherDevice));
    // Added out of numerical order, so that "earliest added" (4) differs from "lowest id" (2).
    // Channel 1 is older still but belongs to the other device.
    for (int id : {4, 2, 3})
        data.addChannel(channel(id, 3, 0));

    // Several matches without a list to put them in cause a warning; the first match is returned
    // all the same.
    expectLog(QtWarningMsg, "[Data]: Found 3 channels. But there was no allChannels list "
                            "specified. Channels might be missed!");
    AbstractChannel* found = data.findChannel(Device, 3, -1, -1);
    QVERIFY(found);
    QCOMPARE(found->key().id, 4);

    QList<AbstractChannel*> all;
    // With a list the result is the same, and all three matches land in it in the order they were
    // added.
    QCOMPARE(data.findChannel(Device, 3, -1, 0, &all)->key().id, 4);
    QCOMPARE(ids(all), (QList<int>{4, 2, 3}));

    // No match leaves the list as it was.
    QVERIFY(!data.findChannel(Device, 5, -1, -1, &all));
    QCOMPARE(all.size(), 3);
}

void TestDataStore::findChannelFilters_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<int>("channelId");
    QTest::addColumn<int>("phaseId");
    QTest::addColumn<bool>("inOtherContainer");
    QTest::addColumn<QList<int>>("expected");

    // The columns are semantic, channel id and phase, with -1 for no restriction. The channels are
    // 1 (semantic 3, phase 0), 2 (semantic 3, phase 1) and 3 (semantic 5, phase 0, other
    // container).
    QTest::newRow("by id") << -1 << 2 << -1 << false << QList<int>{2};
    QTest::newRow("by phase") << -1 << -1 << 1 << false << QList<int>{2};
    QTest::newRow("by semantic") << 5 << -1 << -1 << false << QList<int>{3};
    QTest::newRow("container given") << -1 << -1 << -1 << true << QList<int>{3};
    // Semantic 5 fits only channel 3 and id 2 only channel 2. The conditions must hold for the
    // same channel, so nothing is left.
    QTest::newRow("no match") << 5 << 2 << -1 << false << QList<int>{};
}

void TestDataStore::findChannelFilters()
{
    QFETCH(int, semantic);
    QFETCH(int, channelId);
    QFETCH(int, phaseId);
    QFETCH(bool, inOtherContainer);
    QFETCH(QList<int>, expected);

    Data data;
    data.addChannel(channel(1, 3, 0));
    data.addChannel(channel(2, 3, 1));
    data.addChannel(channel(3, 5, 0, Device, OtherContainer));
    QList<AbstractChannel*> all;
    // The result is judged by the list alone. A null container pointer searches all containers.
    data.findChannel(Device, semantic, channelId, phaseId, &all,
                     inOtherContainer ? &OtherContainer : nullptr);
    QCOMPARE(ids(all), expected);
}

void TestDataStore::hasChannelNeedsTheExactSemantic()
{
    Data data;
    data.addChannel(channel(1, 3, 2));
    // A phase of -1 accepts the channel's phase 2.
    QVERIFY(data.hasChannel(Device, 3, -1));
    QVERIFY(data.hasChannel(Device, 3, 2, &Container));
    QVERIFY(!data.hasChannel(Device, 3, 1));
    // Unlike in findChannel(), a semantic of -1 is no wildcard here: it is compared as it stands
    // and no channel has it.
    QVERIFY(!data.hasChannel(Device, -1, -1));
    QVERIFY(!data.hasChannel(Device, 3, 2, &OtherContainer));
    QVERIFY(!data.hasChannel(OtherDevice, 3, 2));
}

void TestDataStore::findParameterBySemanticPhaseRules_data()
{
    QTest::addColumn<int>("channelId");
    QTest::addColumn<int>("phaseId");
    QTest::addColumn<int>("expected");

    // Parameter 11 is bound to channel 1 (phase 0) and has its own phase 5; parameter 12 is
    // unbound with phase 0.
    QTest::newRow("channel id ignores the phase") << 1 << 3 << 11;
    // Parameter 11 sits on a channel of phase 0, but its own phase is 5, so only 12 fits.
    QTest::newRow("channel id -1, own phase 0") << -1 << 0 << 12;
    QTest::newRow("channel id -1, own phase 5, never the channel's") << -1 << 5 << 11;
    // An expected value of -1 stands for a null result.
    QTest::newRow("unknown channel id") << 9 << -1 << -1;
}

void TestDataStore::findParameterBySemanticPhaseRules()
{
    QFETCH(int, channelId);
    QFETCH(int, phaseId);
    QFETCH(int, expected);

    Data data;
    data.addChannel(channel(1, 3, 0));
    data.addParameter(parameter(11, 4, 1, 5));
    data.addParameter(parameter(12, 4, -1, 0));
    // Has another semantic, so it must not turn up although it is bound to channel 1 and has phase
    // 0.
    data.addParameter(parameter(13, 6, 1, 0));
    QList<Parameter*> all;
    const Parameter* found = data.findParameterBySemantic(Device, 4, channelId, phaseId, &all);
    QCOMPARE(found ? found->key().id : -1, expected);

    // The overload for shared pointers has to agree with the one for raw pointers, both in the
    // result and in the number of matches.
    QList<ParameterPtr> shared;
    const ParameterPtr foundShared =
        data.findParameterBySemantic(Device, 4, channelId, phaseId, &shared);
    QCOMPARE(foundShared ? foundShared->key().id : -1, expected);
    QCOMPARE(shared.size(), all.size());
    QVERIFY(!data.findParameterBySemantic(OtherDevice, 4, channelId, phaseId));
}

void TestDataStore::findParametersUsesTheChannelsPhase()
{
    Data data;
    data.addChannel(channel(1, 3, 1));
    data.addParameter(parameter(11, 4, 1, 7));  // bound: the channel's phase 1 counts
    data.addParameter(parameter(12, 4, 99, 7)); // its channel is missing: its own phase
    data.addParameter(parameter(13, 4, -1, 1, ManagedDeviceUuid()));

    // The arguments are origins, semantic and phase. Parameter 11 counts through its channel's
    // phase 1, 13 through its own.
    QCOMPARE(parameterIds(data.findParameters(3, 4, 1)), (QList<int>{11, 13}));
    // Parameter 11 has an own phase of 7 too, but its channel's phase takes precedence, which
    // leaves 12.
    QCOMPARE(parameterIds(data.findParameters(3, 4, 7)), (QList<int>{12}));
    // Origins work as bits: 1 takes parameters with a null device uuid, 2 those of a device, 3
    // both and 0 none.
    QCOMPARE(parameterIds(data.findParameters(1, -1, -1)), (QList<int>{13}));
    QCOMPARE(parameterIds(data.findParameters(2, -1, -1)), (QList<int>{11, 12}));
    QVERIFY(data.findParameters(0, -1, -1).isEmpty());
    // Selects the const overload, which must give the same answer.
    const Data& constData = data;
    QCOMPARE(parameterIds(constData.findParameters(3, 4, 7)), (QList<int>{12}));
}

void TestDataStore::channelParameterLookups()
{
    Data data;
    data.addChannel(channel(1, 3, 0));
    // Its semantic of -1 is deliberate data for the wildcard check further down.
    data.addChannel(channel(2, -1, 0));
    data.addParameter(parameter(11, 4, 1, -1));
    data.addParameter(parameter(12, 4, 2, -1));
    data.addParameter(parameter(13, 8, 1, -1));

    const Parameter* byKey = data.channelParameter(ChannelKey(Container, Device, 1), 4);
    QVERIFY(byKey);
    QCOMPARE(byKey->key().id, 11);
    QList<const Parameter*> all;
    // Here -1 is a wildcard for the parameter semantic, so both parameters of channel 1 are
    // collected and 12 on channel 2 is not.
    data.channelParameter(ChannelKey(Container, Device, 1), -1, &all);
    QCOMPARE(parameterIds(all), (QList<int>{11, 13}));
    expectLog(QtWarningMsg, "does not exist!");
    QVERIFY(!data.channelParameter(ChannelKey(Container, Device, 7), 4));

    // This overload takes the channel's semantic first, then the parameter's, then the phase.
    QCOMPARE(data.channelParameter(Device, 3, 4, -1)->key().id, 11);
    // Parameter 11 itself has phase -1; it is found because its channel is on phase 0. Phase 1 on
    // the next line finds nothing for the same reason.
    QCOMPARE(data.channelParameter(Device, 3, 4, 0)->key().id, 11);
    QVERIFY(!data.channelParameter(Device, 3, 4, 1));
    // No wildcard for the channel semantic: -1 finds only the channel whose semantic is -1.
    QCOMPARE(data.channelParameter(Device, -1, 4, -1)->key().id, 12);
    QVERIFY(!data.channelParameter(OtherDevice, 3, 4, -1));
    QVERIFY(!data.channelParameter(Device, 3, 4, -1, nullptr, &OtherContainer));

    QCOMPARE(parameterIds(data.parametersOfChannel(ChannelKey(Container, Device, 1))),
             (QList<int>{11, 13}));
    // The way back, from a parameter to the channel it is bound to.
    QCOMPARE(data.parameterChannel(ParameterKey(Container, Device, 12))->key().id, 2);
}

void TestDataStore::parameterWarnings()
{
    Data data;
    data.addParameter(parameter(11, 4, -1, -1));
    expectLog(QtWarningMsg, "[Data]: Parameter not registered!");
    // Removing an unknown key only warns and leaves parameter 11 in place.
    data.removeParameter(ParameterKey(Container, Device, 12));
    QVERIFY(data.hasParameter(ParameterKey(Container, Device, 11)));
    expectLog(QtWarningMsg, "[Data]: Parameter is null!");
    // A null pointer is refused with a warning, so the number of keys stays at 1.
    data.addParameter(ParameterPtr());
    QCOMPARE(data.parameterKeys().size(), 1);

    data.removeParameter(ParameterKey(Container, Device, 11));
    QVERIFY(data.parametersOfDevice(Device).isEmpty());
    // The device disappears from the set together with its last entry.
    QVERIFY(data.deviceUuids().isEmpty());
}

void TestDataStore::devicesAndPhasesLeaveOutTheWildcards()
{
    Data data;
    data.addParameter(parameter(1, 30, -1, -1, ManagedDeviceUuid())); // the container's own
    data.addChannel(channel(1, 3, 2));
    data.addParameter(parameter(2, 4, -1, 4, OtherDevice));
    data.addChannel(channel(5, 3, -1, ManagedDeviceUuid()));
    // The null uuid of two entries does not count as a device, and -1 does not count as a phase.
    // What remains is phase 2 from channel 1 and phase 4 from parameter 2.
    QCOMPARE(data.deviceUuids(), (QSet<ManagedDeviceUuid>{Device, OtherDevice}));
    QCOMPARE(data.phaseIds(), (QSet<int>{2, 4}));
}

void TestDataStore::kernels()
{
    Data data;
    const ChannelKey key(Container, Device, 1);
    const AbstractKernelPtr first = AbstractKernel::create(AbstractKernel::PrPdMerge);
    data.setKernel(key, 3, 0, first);
    expectLog(QtDebugMsg, "[KernelDataSet]: Kernel is null.");
    // A null kernel is logged and ignored, so the first one is still there afterwards.
    data.setKernel(key, 3, 0, AbstractKernelPtr());
    // Mind the order: setKernel() was given 3, 0 but kernel() takes the same two numbers as 0, 3.
    // The two lookups below change one number each and find nothing.
    QCOMPARE(data.kernel(key, 0, 3), first);
    QVERIFY(!data.kernel(key, 1, 3));
    QVERIFY(!data.kernel(key, 0, 2));

    const AbstractKernelPtr second = AbstractKernel::create(99);
    expectLog(QtDebugMsg, "[KernelDataSet]: Kernel already set.");
    // The message about an existing kernel does not stop the call: the second one replaces the
    // first.
    data.setKernel(key, 3, 0, second);
    QCOMPARE(data.kernel(key, 0, 3), second);
    data.clearKernels();
    QVERIFY(!data.kernel(key, 0, 3));
}

void TestDataStore::sourceChannelsRecursively()
{
    Data data;
    const ChannelKey raw(Container, Device, 1);
    const ChannelKey filtered(Container, Device, 2);
    const ChannelKey sensitivity(Container, Device, 3);
    data.addChannel(channel(1, 1, 0));
    data.addChannel(channel(2, 10000, 0));
    data.addChannel(channel(3, 10017, 0));
    // The destination comes first, then its source. This builds the chain raw, filtered,
    // sensitivity.
    data.linkChannels(filtered, raw);
    data.linkChannels(sensitivity, filtered);

    // The recursive search walks the chain up to raw and leaves out the channel it started from.
    QCOMPARE(data.sourceChannels(sensitivity, true), (QSet<ChannelKey>{filtered, raw}));
    QCOMPARE(data.sourceChannels(sensitivity, false), QSet<ChannelKey>{filtered});
    // The other direction, without recursion: sensitivity depends on raw only through filtered and
    // is not listed.
    QCOMPARE(data.linkedChannels(raw), QSet<ChannelKey>{filtered});
    QVERIFY(data.hasSourceChannels(sensitivity));
    QVERIFY(!data.hasSourceChannels(raw));
    QVERIFY(data.sourceChannels(raw, true).isEmpty());
}

void TestDataStore::removedChannelLeavesNoLinkBehind()
{
    Data data;
    const ChannelKey raw(Container, Device, 1);
    const ChannelKey filtered(Container, Device, 2);
    const ChannelKey sensitivity(Container, Device, 3);
    for (int id : {1, 2, 3})
        data.addChannel(channel(id, id, 0));
    data.linkChannels(filtered, raw);
    data.linkChannels(sensitivity, filtered);
    data.addParameter(parameter(21, 4, 2, -1));
    data.addParameter(parameter(22, 4, 1, -1));
    // Bound to channel id 2 as well, but in the other container, so removing filtered must not
    // return its key.
    data.addParameter(parameter(23, 5, 2, -1, Device, OtherContainer));

    // The last channel has sources but no destinations.
    QCOMPARE(data.removeChannel(sensitivity), QList<ParameterKey>{});
    QVERIFY(data.linkedChannels(filtered).isEmpty());
    QVERIFY(!data.hasSourceChannels(sensitivity));

    // Links work on keys: this one is made while channel 3 is out of the store, one step before it
    // is added back.
    data.linkChannels(sensitivity, filtered);
    data.addChannel(channel(3, 3, 0));
    // Removes the middle of the chain, so both the link to its source and the one to its
    // destination must go. The result lists the keys of the parameters bound to it, here only 21.
    QCOMPARE(data.removeChannel(filtered),
             QList<ParameterKey>{ParameterKey(Container, Device, 21)});
    QVERIFY(data.linkedChannels(raw).isEmpty());
    QVERIFY(data.linkedChannels(filtered).isEmpty());
    QVERIFY(!data.hasSourceChannels(sensitivity));
    QVERIFY(data.sourceChannels(filtered, true).isEmpty());
    QVERIFY(!data.channel(filtered));
    // The channels that stay keep their order.
    QCOMPARE(ids(data.channelsOfDevice(Device)), (QList<int>{1, 3}));
    QVERIFY(!data.findChannel(Device, 2, -1, -1));
    // Bound parameters stay until the container removes them.
    QVERIFY(data.hasParameter(ParameterKey(Container, Device, 21)));
}

void TestDataStore::aCopyIsIndependent()
{
    Data data;
    data.addChannel(channel(1, 3, 0));
    Data copy(data);
    copy.addChannel(channel(2, 3, 0));
    // Adding to and removing from the copy must not show in the original, so both are checked: the
    // original keeps channel 1, the copy has only 2.
    copy.removeChannel(ChannelKey(Container, Device, 1));
    QCOMPARE(ids(data.channelsOfDevice(Device)), QList<int>{1});
    QCOMPARE(ids(copy.channelsOfDevice(Device)), QList<int>{2});
}

void TestDataStore::sameKeyAddedAgainReplacesTheEntry()
{
    Data data;
    data.addChannel(channel(1, 3, 0));
    data.addParameter(parameter(11, 4, -1, 0));
    // Same keys, other semantics and phases: the first objects go once the store lets them go,
    // so no index may keep pointing at them.
    data.addChannel(channel(1, 5, 2));
    data.addParameter(parameter(11, 6, -1, 2));
    QCOMPARE(data.channelsOfDevice(Device).size(), 1);
    QCOMPARE(data.channelsOfDevice(Device).first()->semantic(), 5);
    QVERIFY(!data.hasChannel(Device, 3, -1));
    QVERIFY(!data.findChannel(Device, 3, -1, -1));
    QCOMPARE(data.parametersOfDevice(Device).size(), 1);
    QVERIFY(!data.findParameterBySemantic(Device, 4, -1, -1));
    // Phase 0 of the replaced channel and parameter is gone from the set too.
    QCOMPARE(data.phaseIds(), QSet<int>{2});
}

QTEST_GUILESS_MAIN(TestDataStore)
#include "tst_datastore.moc"
