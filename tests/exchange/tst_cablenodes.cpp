// The cable, station, segment and segment description nodes of an exchange tree.

#include "exchange/cablenode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"

#include <QtTest>

#include <algorithm>

namespace {

// Each call gives the segment a fresh id, so two segments differ even with equal phase and length,
// which are the only values the tests read back.
QSharedPointer<SegmentNode> segment(int phase, int length)
{
    SegmentRecord record;
    record.uuid = QUuid::createUuid();
    record.phase = phase;
    record.length = length;
    return QSharedPointer<SegmentNode>::create(record);
}

// The default argument is evaluated on every call, so stations are distinct unless the caller
// passes an id. A null id makes a station that only its name can identify.
QSharedPointer<StationNode> station(const QString& name, const QUuid& id = QUuid::createUuid())
{
    StationRecord record;
    record.uuid = id;
    record.location = name;
    return QSharedPointer<StationNode>::create(record);
}

} // namespace

class TestCableNodes : public QObject
{
    Q_OBJECT

private slots:
    void segmentsByPhaseInChildOrder();
    void stationsOfBothEnds();
    void lastDescriptionCounts();
};

void TestCableNodes::segmentsByPhaseInChildOrder()
{
    CableNode cable;
    cable.addSegment(segment(1, 10));
    cable.addSegment(segment(0, 20));
    // A null segment is dropped without a child being added: four calls leave three children at
    // the end.
    cable.addSegment(nullptr);
    cable.addSegment(segment(1, 30));
    QList<int> phases = cable.phases();
    // Sorted because the test does not depend on the order in which the phases are reported.
    std::sort(phases.begin(), phases.end());
    QCOMPARE(phases, (QList<int>{0, 1}));
    const auto first = cable.segments(1);
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(0)->record().length, 10);
    QCOMPARE(first.at(1)->record().length, 30);
    QVERIFY(cable.segments(2).isEmpty());
    QCOMPARE(cable.children().size(), 3);
}

void TestCableNodes::stationsOfBothEnds()
{
    CableNode cable;
    const auto north = station("North");
    const auto south = station("South");
    // The expected message must be announced before the call that prints it, and the test fails if
    // it never comes. The refused null leaves the end free, so north can still be set.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("StationNode is 0"));
    cable.setStationA(nullptr);
    cable.setStationA(north);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Station already set"));
    cable.setStationA(south);
    cable.setStationB(south);
    // The first station set on an end stays: south is refused for A and accepted for B.
    QCOMPARE(cable.stationA(), north);
    QCOMPARE(cable.stationB(), south);

    // Without an id the name finds the station.
    CableNode named;
    named.setStationA(station("West", QUuid()));
    QVERIFY(named.stationA());
    QCOMPARE(named.stationA()->record().location, QStringLiteral("West"));
    QVERIFY(!named.stationB());
}

void TestCableNodes::lastDescriptionCounts()
{
    const auto node = segment(0, 10);
    QVERIFY(!node->segmentDescription());
    SegmentDescriptionRecord first;
    first.name = "first";
    SegmentDescriptionRecord second;
    second.name = "second";
    node->setSegmentDescription(QSharedPointer<SegmentDescriptionNode>::create(first));
    QTest::ignoreMessage(QtWarningMsg, "[SegmentNode]: Already has a segment description node!");
    node->setSegmentDescription(QSharedPointer<SegmentDescriptionNode>::create(second));
    QCOMPARE(node->segmentDescription()->record().name, QStringLiteral("second"));

    CableNode cable;
    cable.addSegment(node);
    // The replaced description stays a child of the segment. The cable therefore finds two through
    // its one segment, although the segment itself answers with the second.
    QCOMPARE(cable.segmentDescriptions().size(), 2);
}

QTEST_MAIN(TestCableNodes)
#include "tst_cablenodes.moc"
