// The snapshot a print takes of a report: tasks with their measurements, channel plots and the
// cable records, each measurement recorded once.

#include "fixtures/reportfixture.h"

#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "data/data.h"
#include "devices/measurement.h"
#include "reports/reportprintdata.h"
#include "viewmodels/channelplot.h"

#include <algorithm>

using ReportFixture::LogCapture;

namespace {

// Builds reports with the fixture, takes a ReportPrintData snapshot of each and compares its lists
// with the live objects. One test checks tasks, measurements and plots, and that a copy stays as
// it was when the task changes. Another adds a second task to a finished snapshot to see how a
// measurement it already holds is treated. The last walks the live cables and expects one record
// per segment, repeats included. The core must be started before the first scene is made.
QSet<QUuid> uuidsOf(const QList<ReportPrintData::MeasurementItem>& items)
{
    // A set makes the comparisons independent of the order in which the measurements come; equal
    // ids fall together.
    QSet<QUuid> uuids;
    for (const ReportPrintData::MeasurementItem& item : items)
        uuids.insert(item.entity.id());
    return uuids;
}

} // namespace

class TestReportPrintData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tasksMeasurementsAndPlots();
    void measurementOfTwoTasksIsRecordedOnce();
    void cableRecordsRepeatPerSegment();
};

void TestReportPrintData::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
}

void TestReportPrintData::tasksMeasurementsAndPlots()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QSet<QUuid> measured;
    for (int i = 0; i < 3; ++i) {
        Measurement* m = scene.task->addNewMeasurement();
        QVERIFY(m);
        measured.insert(m->entityId());
    }
    // Both plots have the same type, and the snapshot must keep each of them: 2 entries, not 1.
    QVERIFY(scene.report->addChannelPlot(ChannelPlot::TdrPlot));
    QVERIFY(scene.report->addChannelPlot(ChannelPlot::TdrPlot));

    const ReportPrintData data(*scene.report);
    QCOMPARE(data.reportEntity().id(), scene.report->entityId());
    QCOMPARE(data.tasks().size(), 1);
    const ReportPrintData::TaskItem task = data.tasks().first();
    QCOMPARE(task.entity.id(), scene.task->entityId());
    // The store is shared with the live task, not copied.
    QCOMPARE(task.data.data(), scene.task->data().data());
    QCOMPARE(uuidsOf(data.measurements(task.entity.id())), measured);
    for (const ReportPrintData::MeasurementItem& item : data.measurements(task.entity.id()))
        QCOMPARE(item.data.data(),
                 scene.task->measurement(MeasurementUuid(item.entity.id()))->data().data());
    // An id the snapshot does not know gives an empty list.
    QVERIFY(data.measurements(QUuid::createUuid()).isEmpty());
    QCOMPARE(data.channelPlots().size(), 2);

    // A copy holds the same items; the live report can change without touching it.
    const ReportPrintData copy(data);
    // The live task now has four measurements, the copy still the three in measured.
    QVERIFY(scene.task->addNewMeasurement());
    QCOMPARE(uuidsOf(copy.measurements(task.entity.id())), measured);
    QCOMPARE(copy.channelPlots().size(), 2);

    // A task without measurements has its item and no measurements.
    const ReportFixture::Scene bare = ReportFixture::makeScene();
    QVERIFY(bare.report);
    const ReportPrintData empty(*bare.report);
    QCOMPARE(empty.tasks().size(), 1);
    QVERIFY(empty.measurements(bare.task->entityId()).isEmpty());
    QVERIFY(empty.channelPlots().isEmpty());
}

void TestReportPrintData::measurementOfTwoTasksIsRecordedOnce()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    Measurement* shared = scene.task->addNewMeasurement();
    QVERIFY(shared);
    ReportPrintData data(*scene.report);

    Task other(Db::TaskEntity(QUuid::createUuid()), nullptr);
    const auto& sharedEntity = dynamic_cast<const Db::MeasurementEntity&>(shared->entity());
    QVERIFY(other.addMeasurement(sharedEntity, *shared->data()));
    // Everything but the id is taken over, so the new id alone makes this a different measurement
    // to the snapshot.
    Db::MeasurementEntity ownEntity(sharedEntity);
    ownEntity.setId(QUuid::createUuid());
    QVERIFY(other.addMeasurement(ownEntity, Data()));

    // Capturing starts after the snapshot was built, so the one message expected below comes from
    // addTask.
    LogCapture log;
    data.addTask(other);
    QCOMPARE(log.count({QStringLiteral("Measurement"), shared->entityId().toString(),
                        QStringLiteral("already contained!")}),
             1);
    QCOMPARE(data.tasks().size(), 2);
    QCOMPARE(uuidsOf(data.measurements(scene.task->entityId())), QSet<QUuid>{shared->entityId()});
    // The shared measurement stays with the task recorded first; the second task keeps only its
    // own.
    QCOMPARE(uuidsOf(data.measurements(other.entityId())), QSet<QUuid>{ownEntity.id()});
}

void TestReportPrintData::cableRecordsRepeatPerSegment()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // A second cable with station A only.
    Cable* single = ReportFixture::storeCable(scene.stationA, QUuid());
    QVERIFY(single);
    QVERIFY(scene.report->addCable(single));

    const ReportPrintData data(*scene.report);
    QCOMPARE(data.cables().size(), 2);
    // Per cable and phase a section, a joint and a section: the section's description comes
    // twice per phase, with its insulation and type each time.
    QList<QUuid> expectedDescriptions;
    int insulations = 0;
    int types = 0;
    for (const Cable* cable : scene.report->cables()) {
        for (const Segment* segment : cable->segments(Cable::AllPhases)) {
            const SegmentDescription* description = segment->segmentDescription();
            QVERIFY(description);
            expectedDescriptions << description->entity().id();
            // Counted per segment, so a description used by two segments adds its insulation
            // twice.
            insulations += description->segmentIsolation() ? 1 : 0;
            types += description->segmentType() ? 1 : 0;
        }
    }
    // 2 cables x 3 phases x 3 segments = 18.
    QCOMPARE(expectedDescriptions.size(), 18);
    QList<QUuid> descriptions;
    for (const Db::SegmentDescriptionEntity& entity : data.segmentDescriptions())
        descriptions << entity.id();
    // Lists, not sets: order and repeats must match too.
    QCOMPARE(descriptions, expectedDescriptions);
    // 2 sections in each of 3 phases of 2 cables give 12; the other 6 records are the joints.
    QCOMPARE(descriptions.count(Db::SegmentDescriptionEntity::UnknownCablePieceId), 12);
    QCOMPARE(data.segmentInsulations().size(), insulations);
    QCOMPARE(data.segmentTypes().size(), types);
    // Without this, two zero counts would pass the comparison above.
    QVERIFY(types > 0);
    QList<QUuid> stations;
    for (const Db::StationEntity& entity : data.stations())
        stations << entity.id();
    // The first cable gives A and B, the second only A because its other end is a null id, so A
    // comes twice. The extra parentheses keep the commas from splitting the macro's arguments.
    QCOMPARE(stations, (QList<QUuid>{scene.stationA, scene.stationB, scene.stationA}));
}

// Nothing may still run on the worker when the program object goes.
void TestReportPrintData::cleanupTestCase()
{
    QVERIFY(ReportFixture::waitForWorker());
}

REPORT_TEST_MAIN(TestReportPrintData)
#include "tst_reportprintdata.moc"
