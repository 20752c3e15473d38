// The cable plan bound to a cable of the program's database: empty cables, the delayed
// rebuild, clicks and cuts turned into signals about segments and joints, evaluations from the
// hosts, image export and its failure, and the QML scene loading without a warning.

#include "cablescreenfixture.h"

#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "plots/cableplanwidget.h"
#include "plots/phaseviewmodel.h"
#include "plots/segmentviewmodel.h"
#include "plots/stationviewmodel.h"
#include "ui/cables/cableplan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace CableScreens;

namespace {

QStringList g_qmlWarnings;
QtMessageHandler g_previousHandler = nullptr;

void collectQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (text.contains(QLatin1String(".qml")) || text.contains(QLatin1String("QML"))))
        g_qmlWarnings.append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

int reddish(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += (c.red() > 200 && c.green() < 60 && c.blue() < 60) ? 1 : 0;
        }
    }
    return count;
}

struct PlanScreen
{
    explicit PlanScreen(Cable* cable)
    {
        detail.setCable(cable, false);
        plan.resize(1200, 300);
        plan.setModel(&detail);
    }
    CableDetailViewModel detail;
    CablePlan plan;

    PlotComponents::PhaseViewModel* phase(int id) const { return plan.planWidget()->phase(id); }
};

} // namespace

class TestCablePlanBinding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void emptyCableShowsEmptyPlan();
    void drawsPhasesAndStations();
    void burstRebuildsOnceAfterLastChange();
    void cutPositionsAreLimitedToTheSegment_data();
    void cutPositionsAreLimitedToTheSegment();
    void jointClickIsOnlyAJointClick();
    void selectionFromOutside();
    void revertedEvaluationCountsFromTheOtherEnd();
    void rebuildDropsSegmentEvaluations();
    void stationEvaluationsFollowTheDrawnSide();
    void secondModelEmitsOncePerChange();
    void renderImageWritesThePicture();
    void renderImageReportsFailure();
    void evaluationColoursInThePicture();

private:
    ViewModelFixture::ProgramDatabase m_database;
    RecordingEngine* m_log = nullptr;
};

void TestCablePlanBinding::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(collectQmlWarnings);
    m_log = installRecordingEngine();
    QVERIFY(m_database.start());
    QVERIFY(catalogue().xlpeType);
}

void TestCablePlanBinding::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
    // The plan widget hands the scene's warnings and load errors to the logger.
    for (const auto& entry : m_log->entries()) {
        QStringList parts;
        for (const QVariant& part : entry.second)
            parts.append(part.toString());
        if (parts.value(0) == QLatin1String("[CablePlanWidget]:") &&
            parts.value(1).startsWith(QLatin1Char('[')))
            g_qmlWarnings.append(parts.join(QLatin1Char(' ')));
    }
    QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(QLatin1Char('\n'))));
}

void TestCablePlanBinding::emptyCableShowsEmptyPlan()
{
    FixtureCable made = makeCable(2, {});
    PlanScreen screen(made.cable);
    QVERIFY(screen.plan.planWidget()->phases().isEmpty());
    QVERIFY(child<QLabel>(&screen.plan, "cableLengthLabel")->text().isEmpty());
    QCOMPARE(child<QLabel>(&screen.plan, "stationALabel")->text(), QStringLiteral("Nordhafen"));
}

void TestCablePlanBinding::drawsPhasesAndStations()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QCOMPARE(screen.plan.planWidget()->phases().size(), 3);
    QCOMPARE(screen.phase(0)->segmentCount(), 5);
    QCOMPARE(screen.phase(0)->elements().at(2)->label(), catalogue().pilcType->name());
    QCOMPARE(screen.phase(0)->elements().at(1)->length(), 0.0);
    QCOMPARE(child<QLabel>(&screen.plan, "cableLengthLabel")->text(),
             QStringLiteral("Cable length: 400 m"));
    QCOMPARE(screen.plan.planWidget()->stationA()->name(), QStringLiteral("Nordhafen"));
    QCOMPARE(screen.plan.planWidget()->stationB()->name(), QStringLiteral("Suedpark"));
    QVERIFY(screen.plan.planWidget()->isPhaseLabelVisible());
    screen.plan.setReverted(true);
    QCOMPARE(child<QLabel>(&screen.plan, "stationALabel")->text(), QStringLiteral("Suedpark"));
    QCOMPARE(screen.phase(0)->elements().first()->id(), made.phases[0].last());

    // The station pictures the host asked for go with the cable and come back with the next one.
    auto* picture = child<QLabel>(&screen.plan, "stationAImageLabel");
    QVERIFY(!picture->isVisibleTo(&screen.plan));
    screen.plan.setStationImagesVisible(true);
    QVERIFY(picture->isVisibleTo(&screen.plan));
    screen.plan.setModel(nullptr);
    QVERIFY(!picture->isVisibleTo(&screen.plan));
    QVERIFY(screen.plan.planWidget()->phases().isEmpty());
    QVERIFY(screen.plan.planWidget()->stationA()->name().isEmpty());
    screen.plan.setModel(&screen.detail);
    QVERIFY(picture->isVisibleTo(&screen.plan));
    QCOMPARE(screen.plan.planWidget()->phases().size(), 3);
}

void TestCablePlanBinding::burstRebuildsOnceAfterLastChange()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QSignalSpy rebuilt(screen.plan.planWidget(), &CablePlanWidget::phasesChanged);
    QPointer<PlotComponents::PhaseViewModel> before = screen.phase(0);
    QElapsedTimer burst;
    burst.start();
    emit screen.detail.cableViewModel()->cableChanged();
    QTest::qWait(40);
    emit screen.detail.cableViewModel()->cableChanged();
    QTest::qWait(40);
    QElapsedTimer sinceLast;
    emit screen.detail.cableViewModel()->cableChanged();
    sinceLast.start();
    // The burst must fit within the delay for the single rebuild to be expected.
    if (burst.elapsed() >= 200)
        QSKIP("The machine stalled during the burst of changes");
    QVERIFY(before);
    QTRY_VERIFY(!before);
    QVERIFY2(sinceLast.elapsed() >= 240, qPrintable(QString::number(sinceLast.elapsed())));
    const int afterOne = rebuilt.count();
    QVERIFY(afterOne > 0);
    QTest::qWait(350);
    QCOMPARE(rebuilt.count(), afterOne);
    QVERIFY(screen.phase(0));
}

void TestCablePlanBinding::cutPositionsAreLimitedToTheSegment_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("cut");
    QTest::newRow("before its start") << 100.0 << 0.0;
    QTest::newRow("inside") << 150.0 << 30.0;
    QTest::newRow("beyond its end") << 260.0 << 80.0;
}

void TestCablePlanBinding::cutPositionsAreLimitedToTheSegment()
{
    QFETCH(double, position);
    QFETCH(double, cut);
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QSignalSpy cuts(&screen.plan, &CablePlan::segmentCut);
    const QUuid section = made.phases[0].at(2);
    emit screen.plan.planWidget()->segmentCut(position, section);
    QCOMPARE(cuts.count(), 1);
    QCOMPARE(cuts.first().at(0).toUuid(), section);
    QCOMPARE(cuts.first().at(1).toDouble(), cut);
    // Joints and ids the cable does not hold are not cut.
    emit screen.plan.planWidget()->segmentsCut(
        position, {made.phases[0].at(1), QUuid(), QUuid::createUuid(), section});
    QCOMPARE(cuts.count(), 2);
}

void TestCablePlanBinding::jointClickIsOnlyAJointClick()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QSignalSpy joints(&screen.plan, &CablePlan::jointClicked);
    QSignalSpy sections(&screen.plan, &CablePlan::segmentClicked);
    QSignalSpy doubleSections(&screen.plan, &CablePlan::segmentDblClicked);
    emit screen.plan.planWidget()->segmentClicked(made.phases[0].at(1));
    QCOMPARE(joints.count(), 1);
    QCOMPARE(sections.count(), 0);
    emit screen.plan.planWidget()->segmentClicked(made.phases[0].at(0));
    emit screen.plan.planWidget()->segmentClicked(QUuid::createUuid());
    emit screen.plan.planWidget()->segmentDoubleClicked(made.phases[2].at(2));
    QCOMPARE(joints.count(), 1);
    QCOMPARE(sections.count(), 1);
    QCOMPARE(doubleSections.count(), 1);
}

void TestCablePlanBinding::selectionFromOutside()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    screen.plan.onSelectSegment(made.phases[1].at(2));
    const auto selectedIds = [&screen](int phase) {
        QList<QUuid> ids;
        for (const auto* segment : screen.phase(phase)->elements()) {
            if (segment->isSelected())
                ids.append(segment->id());
        }
        return ids;
    };
    QCOMPARE(selectedIds(1), QList<QUuid>({made.phases[1].at(2)}));
    QVERIFY(selectedIds(0).isEmpty());
    screen.plan.onSelectSegment(made.phases[0].at(4));
    QCOMPARE(selectedIds(0), QList<QUuid>({made.phases[0].at(4)}));
    QVERIFY(selectedIds(1).isEmpty());
    // An id the cable does not hold changes nothing.
    screen.plan.onSelectSegment(QUuid::createUuid());
    QCOMPARE(selectedIds(0), QList<QUuid>({made.phases[0].at(4)}));
}

void TestCablePlanBinding::revertedEvaluationCountsFromTheOtherEnd()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    screen.plan.setReverted(true);
    screen.plan.setSegmentEvaluation(0, 0, 0.6);
    const auto& strip = screen.phase(0)->elements();
    QCOMPARE(strip.last()->evaluation(), 0.6);
    QCOMPARE(strip.last()->id(), made.phases[0].first());
    QCOMPARE(strip.first()->evaluation(), 0.0);
    // Outside the strip or an unknown phase: nothing.
    screen.plan.setSegmentEvaluation(0, 5, 0.8);
    screen.plan.setSegmentEvaluation(7, 0, 0.8);
    for (const auto* segment : strip)
        QVERIFY(segment->evaluation() == 0.0 || segment == strip.last());
}

void TestCablePlanBinding::rebuildDropsSegmentEvaluations()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    screen.plan.setSegmentEvaluation(1, 2, 0.4);
    QCOMPARE(screen.phase(1)->elements().at(2)->evaluation(), 0.4);
    screen.plan.onCableChanged(true);
    for (const auto* segment : screen.phase(1)->elements())
        QCOMPARE(segment->evaluation(), 0.0);
}

void TestCablePlanBinding::stationEvaluationsFollowTheDrawnSide()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    QSignalSpy left(&screen.plan, &CablePlan::stationAEvaluationChanged);
    QSignalSpy right(&screen.plan, &CablePlan::stationBEvaluationChanged);
    screen.plan.setStationAEvaluation(1, 0.4);
    QCOMPARE(left.count(), 1);
    QCOMPARE(screen.plan.planWidget()->stationA()->evaluationL2(), 0.4);
    screen.plan.setReverted(true);
    screen.plan.setStationAEvaluation(2, 0.8);
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.first().at(1).toInt(), 2);
    QCOMPARE(screen.plan.planWidget()->stationB()->evaluationL3(), 0.8);
}

void TestCablePlanBinding::secondModelEmitsOncePerChange()
{
    FixtureCable first = threePhaseCable();
    FixtureCable second = makeCable(1, {QStringLiteral("X300 J P100")});
    CableDetailViewModel firstDetail;
    firstDetail.setCable(first.cable, false);
    PlanScreen screen(second.cable);
    screen.plan.setModel(&firstDetail);
    screen.plan.setModel(&screen.detail);
    QCOMPARE(screen.plan.planWidget()->phases().size(), 1);

    QSignalSpy joints(&screen.plan, &CablePlan::jointClicked);
    QSignalSpy stations(&screen.plan, &CablePlan::stationAEvaluationChanged);
    QSignalSpy segments(&screen.plan, &CablePlan::segmentEvaluationChanged);
    QSignalSpy cuts(&screen.plan, &CablePlan::segmentCut);
    emit screen.plan.planWidget()->segmentClicked(second.phases[0].at(1));
    screen.plan.setStationAEvaluation(0, 0.2);
    emit screen.plan.planWidget()->segmentCut(10.0, second.phases[0].at(0));
    screen.plan.setSegmentEvaluation(0, 2, 0.6);
    QTRY_COMPARE(segments.count(), 1);
    QTest::qWait(50);
    QCOMPARE(segments.count(), 1);
    QCOMPARE(segments.first().at(0).toInt(), 0);
    QCOMPARE(segments.first().at(1).toUuid(), second.phases[0].at(2));
    QCOMPARE(joints.count(), 1);
    QCOMPARE(stations.count(), 1);
    QCOMPARE(cuts.count(), 1);

    // A change of the first cable no longer reaches the plan.
    QSignalSpy rebuilt(screen.plan.planWidget(), &CablePlanWidget::phasesChanged);
    emit firstDetail.cableViewModel()->cableChanged();
    QTest::qWait(350);
    QCOMPARE(rebuilt.count(), 0);
}

void TestCablePlanBinding::renderImageWritesThePicture()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("plan.png"));
    QFile::remove(file);
    QVERIFY(screen.plan.renderImage(file, 1305, 96));
    QImageReader reader(file);
    QCOMPARE(QString::fromLatin1(reader.format()), QStringLiteral("png"));
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(1305, 300));
    // Paper white above and below the strips, the section colours on them.
    QVERIFY(colorsClose(image.pixelColor(200, 5), Qt::white, 4));
    QVERIFY(colorsClose(image.pixelColor(1000, 292), Qt::white, 4));
    QVERIFY(!colorsClose(image.pixelColor(200, 63), Qt::white, 40));
    QVERIFY(!colorsClose(image.pixelColor(200, 63), image.pixelColor(520, 63), 20));
    QVERIFY(countPixels(image, Qt::white, 4) < image.width() * image.height());
}

void TestCablePlanBinding::renderImageReportsFailure()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    // A folder that cannot exist because a file stands in its place.
    QFile blocker(QDir::current().absoluteFilePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = blocker.fileName() + QStringLiteral("/plan.png");
    QVERIFY(!screen.plan.renderImage(file, 870, 96));
    QVERIFY(!QFile::exists(file));
    // No format for the suffix: nothing is written either.
    const QString odd = QDir::current().absoluteFilePath(QStringLiteral("plan.nosuchformat"));
    QVERIFY(!screen.plan.renderImage(odd, 870, 96));
    QVERIFY(!QFile::exists(odd));
    const QStringList leftovers =
        QDir::current().entryList({QStringLiteral("plan.nosuchformat*")}, QDir::Files);
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
}

void TestCablePlanBinding::evaluationColoursInThePicture()
{
    FixtureCable made = threePhaseCable();
    PlanScreen screen(made.cable);
    screen.plan.setIsEvaluation(true);
    const QString plain = QDir::current().absoluteFilePath(QStringLiteral("plan-plain.png"));
    QVERIFY(screen.plan.renderImage(plain, 1600, 96));
    for (int index = 0; index < screen.phase(0)->segmentCount(); ++index)
        screen.plan.setSegmentEvaluation(0, index, 0.8);
    const QString rated = QDir::current().absoluteFilePath(QStringLiteral("plan-rated.png"));
    QVERIFY(screen.plan.renderImage(rated, 1600, 96));
    const int before = reddish(QImage(plain));
    const int after = reddish(QImage(rated));
    QVERIFY2(after > before + 500, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
}

CORVANE_CABLE_SCREEN_TEST_MAIN(TestCablePlanBinding)
#include "tst_cableplanbinding.moc"
