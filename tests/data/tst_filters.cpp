/*
 * Tests ParameterFilter and ChannelFilter on single objects, without a store or observer. A filter
 * describes attributes such as semantic, phase and origins, or, for channels, one particular key,
 * and matches() decides for one parameter or channel. The last test covers equality and hashing,
 * on which sets of filters rely to hold equal ones once.
 */
#include "data/channelfilter.h"
#include "data/parameterfilter.h"

#include "data/channels/parameter.h"
#include "data/channels/typedchannel.h"

#include <QSet>
#include <QtTest>

namespace {

const DataContainerUuid Container(QUuid::createUuid());
const ManagedDeviceUuid Device(QUuid::createUuid());

// Bound to channel id 2, with an own phase that differs from the one the tests give the channel,
// so that it shows which of the two a filter uses.
Parameter makeParameter(const ManagedDeviceUuid& device, int semantic = 4, int phaseId = 7)
{
    ParameterInfo info;
    info.id = 1;
    info.semantic = semantic;
    info.phaseId = phaseId;
    info.channelId = 2;
    return Parameter(info, Container, device, 0);
}

ChannelInfo channelInfo(int id, int semantic, int phaseId)
{
    ChannelInfo info;
    info.id = id;
    info.type = 2;
    info.semantic = semantic;
    info.phaseId = phaseId;
    return info;
}

} // namespace

class TestFilters : public QObject
{
    Q_OBJECT
private slots:
    void parameterOrigins_data();
    void parameterOrigins();
    void boundParameterMatchesByItsChannelsPhase();
    void channelAttributes_data();
    void channelAttributes();
    void keyFilterWithoutContainer();
    void equalFiltersAreOneSetMember();
};

void TestFilters::parameterOrigins_data()
{
    QTest::addColumn<int>("origins");
    QTest::addColumn<bool>("container");
    QTest::addColumn<bool>("device");
    // Origins are bits: 1 accepts what belongs to the container itself, 2 what belongs to a
    // device, 3 both.
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("container") << 1 << true << false;
    QTest::newRow("device") << 2 << false << true;
    QTest::newRow("both") << 3 << true << true;
}

void TestFilters::parameterOrigins()
{
    QFETCH(int, origins);
    QFETCH(bool, container);
    QFETCH(bool, device);
    const ParameterFilter filter(-1, -1, -1, origins);
    // A null device uuid marks a parameter as the container's own.
    QCOMPARE(filter.matches(makeParameter(ManagedDeviceUuid())), container);
    QCOMPARE(filter.matches(makeParameter(Device)), device);
    // A default filter does not match this parameter, so it is no "match all" filter.
    QVERIFY(!ParameterFilter().matches(makeParameter(Device)));
}

void TestFilters::boundParameterMatchesByItsChannelsPhase()
{
    const Parameter parameter = makeParameter(Device, 4, 7);
    const FloatChannel channel(channelInfo(2, 3, 1), Container, Device);
    // The arguments are semantic, phase and channel semantic. With the channel at hand its phase 1
    // counts, not the parameter's 7.
    QVERIFY(ParameterFilter(4, 1, -1).matches(parameter, &channel));
    QVERIFY(!ParameterFilter(4, 7, -1).matches(parameter, &channel));
    // Without the channel only the parameter's own phase 7 is known, so the same filter now
    // matches.
    QVERIFY(ParameterFilter(4, 7, -1).matches(parameter));
    QVERIFY(!ParameterFilter(5, -1, -1).matches(parameter, &channel));
    // The third argument is compared with the semantic of the channel, which is 3.
    QVERIFY(ParameterFilter(4, -1, 3).matches(parameter, &channel));
    QVERIFY(!ParameterFilter(4, -1, 2).matches(parameter, &channel));

    const DataContainerUuid other(QUuid::createUuid());
    // A null pointer stands for any container.
    QVERIFY(ParameterFilter::matchesContainer(parameter, nullptr));
    QVERIFY(ParameterFilter::matchesContainer(parameter, &Container));
    QVERIFY(!ParameterFilter::matchesContainer(parameter, &other));
}

void TestFilters::channelAttributes_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<int>("phaseId");
    QTest::addColumn<int>("origins");
    QTest::addColumn<bool>("matchesOwn");
    QTest::addColumn<bool>("matchesDevice");

    // Columns: semantic, phase, origins, then the result for the container's own channel (semantic
    // 3, phase 1) and for the device's (semantic 5, phase 2).
    QTest::newRow("any") << -1 << -1 << 3 << true << true;
    QTest::newRow("own only") << -1 << -1 << 1 << true << false;
    QTest::newRow("device only") << -1 << -1 << 2 << false << true;
    QTest::newRow("no origin") << -1 << -1 << 0 << false << false;
    // Both origins are allowed here, so the semantic alone decides. The next row does the same for
    // the phase.
    QTest::newRow("semantic") << 3 << -1 << 3 << true << false;
    QTest::newRow("phase") << -1 << 2 << 3 << false << true;
}

void TestFilters::channelAttributes()
{
    QFETCH(int, semantic);
    QFETCH(int, phaseId);
    QFETCH(int, origins);
    QFETCH(bool, matchesOwn);
    QFETCH(bool, matchesDevice);
    const FloatChannel own(channelInfo(1, 3, 1), Container, ManagedDeviceUuid());
    const FloatChannel device(channelInfo(1, 5, 2), Container, Device);
    const ChannelFilter filter(semantic, phaseId, origins);
    QCOMPARE(filter.matches(own), matchesOwn);
    QCOMPARE(filter.matches(device), matchesDevice);
}

void TestFilters::keyFilterWithoutContainer()
{
    // Each of the channels below differs from the first in one part of the key: container, id or
    // device.
    const DataContainerUuid other(QUuid::createUuid());
    const FloatChannel here(channelInfo(5, 3, 0), Container, Device);
    const FloatChannel there(channelInfo(5, 3, 0), other, Device);
    const FloatChannel otherId(channelInfo(6, 3, 0), Container, Device);
    const FloatChannel otherDevice(channelInfo(5, 3, 0), Container,
                                   ManagedDeviceUuid(QUuid::createUuid()));

    // A null container uuid in the key acts as a wildcard, while device and id must still be
    // equal.
    const ChannelFilter anyContainer(ChannelKey(DataContainerUuid(), Device, 5));
    QVERIFY(anyContainer.matches(here));
    QVERIFY(anyContainer.matches(there));
    QVERIFY(!anyContainer.matches(otherId));
    QVERIFY(!anyContainer.matches(otherDevice));

    // With a container in the key, the same id and device in another container no longer match.
    const ChannelFilter exact(ChannelKey(Container, Device, 5));
    QVERIFY(exact.matches(here));
    QVERIFY(!exact.matches(there));
}

void TestFilters::equalFiltersAreOneSetMember()
{
    QSet<ParameterFilter> parameterFilters{ParameterFilter(4, 1, -1), ParameterFilter(4, 1, -1)};
    QCOMPARE(parameterFilters.size(), 1);
    // Each new filter differs from the first in one attribute: origins, channel semantic, phase
    // and semantic. All four must count as new, which makes 1 + 4 = 5.
    parameterFilters << ParameterFilter(4, 1, -1, 1) << ParameterFilter(4, 1, 2)
                     << ParameterFilter(4, 2, -1) << ParameterFilter(5, 1, -1);
    QCOMPARE(parameterFilters.size(), 5);

    const ChannelKey key(Container, Device, 5);
    // Two equal attribute filters and two equal key filters leave one of each kind.
    QSet<ChannelFilter> channelFilters{ChannelFilter(3, 0, 3), ChannelFilter(3, 0, 3),
                                       ChannelFilter(key), ChannelFilter(key)};
    QCOMPARE(channelFilters.size(), 2);
    // Other origins, another phase and another channel id: three new members, 2 + 3 = 5.
    channelFilters << ChannelFilter(3, 0, 2) << ChannelFilter(3, 1, 3)
                   << ChannelFilter(ChannelKey(Container, Device, 6));
    QCOMPARE(channelFilters.size(), 5);
}

QTEST_GUILESS_MAIN(TestFilters)
#include "tst_filters.moc"
