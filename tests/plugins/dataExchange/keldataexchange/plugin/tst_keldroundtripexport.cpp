// The round trip through the program's own exchange format, first step: a measured task on a
// cable with its report, made by the program's own code, is exported through the data-exchange
// manager, the data exporter and the built plugin, as the export wizard does (the folder chosen
// through the plugin's panel). The records the program holds are written beside the export for
// the second step, which imports them into an empty program.

#include "../../../../reports/fixtures/reportfixture.h"
#include "filedialoganswer.h"
#include "roundtripsupport.h"

#include "cables/segment.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "db/ratingentity.h"
#include "devices/measurement.h"
#include "exchange/cableconverter.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"
#include "exchange/taskconverter.h"
#include "ui/kit/pushbutton.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace ReportFixture;

namespace {

constexpr int EndMs = 60000;

bool writePdf(const QString& path)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    painter.drawText(QPointF(100, 100), QStringLiteral("Report of the round trip"));
    return painter.end();
}

} // namespace

class TestKeldRoundTripExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportMeasuredTaskWithCableAndReport();
};

void TestKeldRoundTripExport::initTestCase()
{
    QVERIFY(RoundTrip::emptyFolder(RoundTrip::folder()));
    QVERIFY(QDir().mkpath(RoundTrip::stick()));
    QVERIFY(RoundTrip::emptyFolder(dataPath()));
    QVERIFY(RoundTrip::writeLines(RoundTrip::exportDataFile(), {dataPath()}));
    QVERIFY(startCore());
}

void TestKeldRoundTripExport::exportMeasuredTaskWithCableAndReport()
{
    const Scene scene = makeScene();
    QVERIFY(scene.report);
    Cable* cable = scene.cable;
    Task* task = scene.task;

    // The cable's and the task's ratings over every segment and both ends.
    Db::RatingEntity cableRating(QUuid::createUuid());
    cableRating.setCableId(cable->id());
    cableRating.setComment(QStringLiteral("cable rated"));
    Db::RatingEntity& taskRating = task->rating();
    taskRating.setTaskId(task->entityId());
    taskRating.setCableId(cable->id());
    taskRating.setComment(QStringLiteral("task rated"));
    for (const Segment* segment : cable->allSegments()) {
        cableRating.setSegmentValue(segment->phaseIndex(), segment->id(), 1.5);
        taskRating.setSegmentValue(segment->phaseIndex(), segment->id(), 2.25);
    }
    cable->setRating(cableRating);

    // Calibrations and measurements saved through the task, and the devices that measured.
    task->setTester(QStringLiteral("Tess"));
    task->setComment(QStringLiteral("round trip"));
    task->setDeviceUuidList(
        {ManagedDeviceUuid(QUuid::createUuid()), ManagedDeviceUuid(QUuid::createUuid())});
    task->setStationId(scene.stationB);
    for (int semantic : {2, 3, 7, 7}) {
        Measurement* measurement = task->addNewMeasurement();
        QVERIFY(measurement);
        measurement->setSemantic(semantic);
        measurement->setCreatedAt(QDateTime(QDate(2026, 4, 1), QTime(10, semantic, 30)));
        QVERIFY(measurement->save());
        QVERIFY(QTest::qWaitFor([measurement] { return measurement->isSaved(); }, 20000));
    }
    QVERIFY(core()->taskManager()->saveTask(task));
    QVERIFY(waitForWorker());
    const QString taskFolder = QDir(dataPath()).absoluteFilePath(task->taskPath());
    QVERIFY(writeFile(taskFolder + "/" +
                          task->sortedMeasurementList().first()->path().section('/', -1) +
                          "/.notes",
                      "hidden file of a measurement"));

    // The report's IEC levels, device texts and its printed file.
    Db::OverviewRepository* overview = core()->databaseManager()->overviewRepository();
    for (int phase = 0; phase < 3; ++phase) {
        auto entry = Db::IecEntityPtr::create();
        entry->setReportId(scene.report->uuid());
        entry->setPhaseIndex(phase);
        entry->setSensitivityLevel((phase + 2) * 1e-12);
        QVERIFY(overview->addIecEntity(entry));
    }
    QVERIFY(core()->reportManager()->createTaskInfo(scene.report->uuid(), "4.4.2", "Test van",
                                                    "SN-42",
                                                    QDateTime(QDate(2026, 1, 2), QTime(3, 4))));
    QVERIFY(writePdf(taskFolder + "/Report.pdf"));

    // What the program holds, as the converters take it from its objects, with the task's
    // measurements in memory.
    task->freeMeasurements();
    QVERIFY(task->measurementIds().isEmpty());
    QSignalSpy loaded(task, &Task::finishedLoadingMeasurements);
    task->loadMeasurements();
    QVERIFY(loaded.wait(20000) || task->isLoaded());
    QVERIFY(waitForWorker());
    QCOMPARE(task->measurementIds().size(), 4);
    DataExchangeNode expected;
    const auto cableNode = CableConverter::toCableNode(cable, expected);
    const auto taskNode = TaskConverter::toTaskNode(task, expected);
    QVERIFY(RoundTrip::writeLines(RoundTrip::expectedFile(),
                                  RoundTrip::summaryOf({cableNode}, {taskNode})));

    // The export as the wizard runs it.
    DataExchangeManager manager(QStringLiteral(CORVANE_BUILD_DIR "/plugins/dataExchange"), nullptr);
    QVERIFY(manager.initialize());
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    DataExporter exporter;
    QVERIFY(manager.prepareExport(&exporter, &page));
    DataExportSession* session = exporter.session();
    QVERIFY(session && exporter.context()->exporter());
    QCOMPARE(session->dataPath(), dataPath());
    session->createConfigurationWidget(layout);
    page.show();
    {
        FileDialogAnswer answer(RoundTrip::stick(), QStringLiteral("x"), 20000);
        auto* browse = page.findChild<PushButton*>(QStringLiteral("selectDataPathButton"));
        QVERIFY(browse);
        QTest::mouseClick(browse, Qt::LeftButton);
    }
    QVERIFY(session->isValid());
    exporter.context()->addCable(cable->id());
    exporter.context()->addTask(task->entityId());
    QSignalSpy finished(&exporter, &DataExporter::exportFinished);
    QSignalSpy errors(session, &DataExportSession::exportError);
    exporter.start();
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, EndMs));
    QVERIFY2(finished.first().first().toBool(),
             qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));

    QVERIFY(QFileInfo::exists(RoundTrip::stick() + "/data.keld"));
    QVERIFY(QFileInfo::exists(RoundTrip::stick() + "/ExportManifest.csv"));
    QCOMPARE(KeldTest::deviationsOf(RoundTrip::stick() + "/data.keld"), QString());
    QCOMPARE(readFile(RoundTrip::stick() + "/" + task->taskPath() + "/Report.pdf"),
             readFile(taskFolder + "/Report.pdf"));
}

REPORT_TEST_MAIN(TestKeldRoundTripExport)
#include "tst_keldroundtripexport.moc"
