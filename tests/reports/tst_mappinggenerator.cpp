// The mapping section: which located PD events of a task go into a mapping, the important
// positions and pictures, the composed picture, the section's entries for the report engine and
// the CSV file, and the report's stored mapping records.

#include "fixtures/mappingfixture.h"

#include "cables/segment.h"
#include "data/displaytexts.h"
#include "data/uuidtext.h"
#include "db/databasemanager.h"
#include "db/overviewrepository.h"
#include "plots/mappingevent.h"
#include "processing/mapping/mappingeventcontainer.h"
#include "reports/csvdatasource.h"
#include "reports/mappinggenerator.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"

#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace MappingFixture;
using PlotSectionFixture::colouredColumns;
using PlotSectionFixture::filesIn;
using PlotSectionFixture::fullestColumn;
using PlotSectionFixture::hasTable;
using PlotSectionFixture::table;
using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

// The union of the class bits 1, 2, 4, 8, 16, 32, 64 and 256. Bit 128 is left out. As the default
// mask it lets events of those classes through.
constexpr int EveryClass = 0x17F;

GlobalConfiguration* config()
{
    return GlobalConfiguration::instance();
}

Db::OverviewRepository* overview()
{
    return ReportFixture::core()->databaseManager()->overviewRepository();
}

// Takes the cable from the report instead of the scene. Tests that change the cable, for example
// by removing its segments, thereby change the same object that compute() passes to the generator.
Cable* cableOf(const ReportFixture::Scene& scene)
{
    return scene.report->cable(scene.cable->id());
}

// Bundles the two results of a computation. The voltage is an output parameter of the generator
// and starts at -1, so a value that was not set can be recognised.
struct Mapping
{
    std::unique_ptr<MappingEventContainer> container;
    double maxSetVoltage = -1.0;
};

// Runs one computation on the worker and hands the container over to the caller. A maximum of -1
// means that there is no upper limit. Without a cache the channels are read for this call. With
// one, the channels read are kept in it for later calls.
Mapping compute(const ReportFixture::Scene& scene, const QSet<int>& phases, double minVoltage,
                double maxVoltage, int classMask = EveryClass,
                MappingGenerator::EventCache* cache = nullptr)
{
    Mapping mapping;
    MappingGenerator generator;
    runOnWorker([&] {
        mapping.container = generator.computeMappingData(
            mapping.maxSetVoltage, *scene.task, *cableOf(scene), phases, QVariant(minVoltage),
            QVariant(maxVoltage), classMask, cache);
    });
    return mapping;
}

// Sorts the voltages so that tests can compare them with an ascending list, whatever order the
// container uses.
QList<double> voltagesOf(const MappingEventContainer& container, int phase)
{
    QList<double> voltages;
    for (const MappingEvent* event : container.mappingEventsOfPhase(phase))
        voltages.append(event->voltage());
    std::sort(voltages.begin(), voltages.end());
    return voltages;
}

// Takes ownership of the template and deletes it on return, also when the report refuses it.
// Callers therefore pass a new template or release theirs with take().
bool useTemplate(Report* report, ReportTemplate* t)
{
    QScopedPointer<ReportTemplate> owned(t);
    return report->setTemplate(*owned) && waitForWorker();
}

bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<MappingGenerator>(source, report);
}

// Where the position lies between the plot's frame lines, as a fraction of the plot width.
double plotFraction(const QImage& image, int x)
{
    const int left = MappingGenerator::findPlotEdge(image, false);
    const int right = MappingGenerator::findPlotEdge(image, true);
    // Gives -1 when no usable frame width was found. That is far enough from any expected fraction
    // to fail the tolerance checks and avoids a division by zero.
    return right > left ? double(x - left) / double(right - left) : -1.0;
}

// Linear position within the display range: 250 m in a range from 0 to 400 m gives 0.625. The
// range must not be empty.
double expectedFraction(const QPair<double, double>& extent, double position)
{
    return (position - extent.first) / (extent.second - extent.first);
}

// A plot-like picture: white, with a black frame whose vertical lines stand at left and right.
QImage framedPicture(int width, int height, int left, int right, const QColor& inside)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Filled first and framed afterwards, because the rectangle includes both corner points and
    // would otherwise paint over the frame. Two white rows remain above the frame and two below
    // it.
    painter.fillRect(QRect(QPoint(left, 2), QPoint(right, height - 3)), inside);
    painter.setPen(Qt::black);
    painter.drawLine(left, 2, left, height - 3);
    painter.drawLine(right, 2, right, height - 3);
    painter.drawLine(left, 2, right, 2);
    painter.drawLine(left, height - 3, right, height - 3);
    return image;
}

// The first column with a line of the colour: at least 20 of its pixels.
int lineColumn(const QImage& image, const QColor& colour)
{
    for (int x = 0; x < image.width(); ++x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += PlotSectionFixture::near(image.pixelColor(x, y), colour) ? 1 : 0;
        // The threshold separates a vertical line from text or single markers of a similar colour.
        // A picture with fewer than 20 rows cannot contain a match, and the result is then -1.
        if (count >= 20)
            return x;
    }
    return -1;
}

// Compares the rows from `from` up to but not including `to`, exactly and over the full width. An
// empty range counts as a match.
bool rowsAre(const QImage& image, int from, int to, const QColor& colour)
{
    for (int y = from; y < to; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

// Returns the first row whose cell equals the value, or an empty list if there is none. Several
// identical events give identical rows, so the first one is representative. A column beyond the
// end yields an invalid value instead of a crash.
QVariantList findRow(const QList<QVariantList>& rows, int column, const QVariant& value)
{
    for (const QVariantList& row : rows)
        if (row.value(column) == value)
            return row;
    return {};
}

} // namespace

class TestMappingGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before every test function and every data row.
    void init();
    void mappingReadsTheChosenPhases();
    void voltageWindow_data();
    void voltageWindow();
    void cableOfLengthZero();
    void importantPositionsAcrossPhases();
    void findPlotEdge_data();
    void findPlotEdge();
    void composedPicture();
    void composedPictureWithoutHistogramAndPlan();
    void className_data();
    void className();
    void defaultTemplateEntries();
    void unlimitedRowWithoutVoltage();
    void recordsWithoutMappingRows();
    void storedRecordsSurviveACsvPrint();
    void csvRows();
    void cableDatabaseExport();
    void missingCable();

private:
    // Kept across the data rows of voltageWindow, so the measurement is stored once and then read
    // with different limits.
    ReportFixture::Scene m_windowScene;
};

void TestMappingGenerator::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
}

void TestMappingGenerator::init()
{
    // Some tests switch to feet, and a failed check leaves a test at once. Setting metres here
    // keeps such a leftover from reaching the next test.
    config()->setUnitSystem(false);
}

void TestMappingGenerator::mappingReadsTheChosenPhases()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // Phase 0 has the higher set voltage, 20000 V against 9000 V. If its channel were read
    // although only phase 1 is wanted, both the event count and the largest set voltage would show
    // it.
    QVERIFY(addEventMeasurement(scene.task, 7,
                                {{0, {20000.0, cluster(5, 50.0, 1e-10, 9000.0)}},
                                 {1, {9000.0, cluster(6, 200.0, 2e-10, 9000.0)}}}));
    // Disturbance levels and sensitivity checks are no part of a mapping.
    QVERIFY(addEventMeasurement(scene.task, 6, {{1, {30000.0, cluster(4, 100.0, 1e-10, 100.0)}}}));
    QVERIFY(addEventMeasurement(scene.task, 10, {{1, {30000.0, cluster(4, 100.0, 1e-10, 100.0)}}}));
    // A pinpointing without set voltage counts with its events only.
    const Measurement* pinpointing =
        addEventMeasurement(scene.task, 11, {{1, {QVariant(), cluster(3, 300.0, 1e-10, 9000.0)}}});
    QVERIFY(pinpointing);
    // Has no event channel at all. It must lead to a log message, not to a failed computation.
    const Measurement* without = PlotSectionFixture::newMeasurement(scene.task, 7);
    QVERIFY(without);

    LogCapture log;
    // The channels read are kept for the next entries of a print: only those of phase 1.
    MappingGenerator::EventCache read;
    const Mapping second = compute(scene, {1}, 0.0, -1.0, EveryClass, &read);
    QVERIFY(second.container);
    // Phase 1 has a channel in four measurements, but two of them are a disturbance level and a
    // sensitivity check. That leaves the voltage test and the pinpointing.
    QCOMPARE(read.size(), 2);
    for (const MappingGenerator::ChannelEvents& channel : qAsConst(read))
        QCOMPARE(channel.phase, 1);
    QCOMPARE(second.container->phases(), QList<int>{1});
    // Six events from the voltage test and three from the pinpointing. The four events of each
    // excluded measurement would raise the count.
    QCOMPARE(second.container->mappingEventsOfPhase(1).size(), 9);
    // The 30000 V of the excluded measurements and the 20000 V of phase 0 must not appear. The
    // pinpointing has no set voltage and cannot raise the maximum either.
    QCOMPARE(second.maxSetVoltage, 9000.0);
    QCOMPARE(log.count({QStringLiteral("[MappingPart]:"),
                        QStringLiteral("TestVoltageSet parameter not found in measurement"),
                        uuidToText(pinpointing->entityId()), QStringLiteral("for phase 1"),
                        QStringLiteral("- setting minimum!")}),
             1);
    QCOMPARE(log.count({QStringLiteral("PdEvent channel not found in report for mapping in "
                                       "measurement"),
                        uuidToText(without->entityId())}),
             1);

    // Read once, the channels give the same mapping as read anew.
    const Mapping again = compute(scene, {1}, 0.0, -1.0, EveryClass, &read);
    QCOMPARE(again.container->mappingEventsOfPhase(1).size(), 9);
    QCOMPARE(again.maxSetVoltage, 9000.0);

    const Mapping all = compute(scene, {0, 1, 2}, 0.0, -1.0);
    // Phase 2 was asked for but has no events, so it is not listed.
    QCOMPARE(all.container->phases(), (QList<int>{0, 1}));
    QCOMPARE(all.container->mappingEventsOfPhase(0).size(), 5);
    // With phase 0 included, its set voltage is now the largest. The 30000 V of the excluded
    // measurements still do not count.
    QCOMPARE(all.maxSetVoltage, 20000.0);
}

void TestMappingGenerator::voltageWindow_data()
{
    QTest::addColumn<double>("minFactor");
    QTest::addColumn<double>("maxFactor");
    QTest::addColumn<QList<double>>("accepted");

    // Events at 0.40, 0.46, 0.90, 1.04, 1.06 and 2.0 Uo; the tolerance widens every window by
    // 0.05 Uo on both sides.
    QTest::newRow("no upper limit") << 0.5 << -1.0 << QList<double>{0.46, 0.90, 1.04, 1.06, 2.0};
    // The window reaches from below zero to 1.05 Uo. The event at 1.04 Uo is therefore accepted
    // and the one at 1.06 Uo is not.
    QTest::newRow("up to Uo") << 0.0 << 1.0 << QList<double>{0.40, 0.46, 0.90, 1.04};
    // The result is the same as for a window with both limits at Uo: from 0.95 to 1.05 Uo just the
    // event at 1.04 Uo remains, and the one at 0.90 Uo falls out.
    QTest::newRow("minimum above maximum") << 1.0 << 0.5 << QList<double>{1.04};
    // A negative minimum excludes nothing at the lower end. The upper limit widens to 0.47 Uo,
    // which still takes in the event at 0.46 Uo.
    QTest::newRow("negative minimum") << -1.0 << 0.42 << QList<double>{0.40, 0.46};
}

void TestMappingGenerator::voltageWindow()
{
    QFETCH(double, minFactor);
    QFETCH(double, maxFactor);
    QFETCH(QList<double>, accepted);
    const double factors[] = {0.40, 0.46, 0.90, 1.04, 1.06, 2.0};
    // Builds the scene in whichever data row runs first. A row can therefore also be run on its
    // own.
    if (!m_windowScene.report) {
        m_windowScene = ReportFixture::makeScene();
        QVERIFY(m_windowScene.report);
        const double uo = cableOf(m_windowScene)->operationVoltage();
        QList<Event> events;
        // Each event differs from the others in its voltage alone. What is missing from the result
        // was therefore dropped because of the voltage window and not because of its class or
        // place.
        for (double f : factors)
            events.append(Event{100.0, 1e-10, f * uo, 0x04, 3});
        QVERIFY(addEventMeasurement(m_windowScene.task, 7, {{0, {uo, events}}}));
    }
    const double uo = cableOf(m_windowScene)->operationVoltage();
    QVERIFY(uo > 0.0);
    // A negative maximum is passed on as -1.0 and not multiplied by Uo, since it is a mark for "no
    // limit" and not a voltage.
    const Mapping mapping =
        compute(m_windowScene, {0}, minFactor * uo, maxFactor < 0 ? -1.0 : maxFactor * uo);
    QList<double> expected;
    // Uses the same product as the events were created with, so the comparison does not suffer
    // from different rounding.
    for (double f : accepted)
        expected.append(f * uo);
    QCOMPARE(voltagesOf(*mapping.container, 0), expected);
}

void TestMappingGenerator::cableOfLengthZero()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(addEventMeasurement(scene.task, 7,
                                {{0, {10000.0, cluster(8, 120.0, 1e-10, 9000.0)}},
                                 {1, {10000.0, cluster(8, 200.0, 1e-10, 9000.0)}}}));
    Cable* cable = cableOf(scene);
    // Removes the segments from the report's cable after the measurement was stored. The events
    // keep their positions while the cable has no length any more.
    QVERIFY(cable->removeAllSegments());
    QCOMPARE(cable->phaseLength(Cable::AllPhases), 0.0);

    const Mapping mapping = compute(scene, {0, 1, 2}, 0.0, -1.0);
    // The events are mapped, but without a cable there is nothing to count them against.
    QCOMPARE(mapping.container->phases(), (QList<int>{0, 1}));
    for (int phase : {0, 1}) {
        QCOMPARE(mapping.container->mappingEventsOfPhase(phase).size(), 8);
        QVERIFY(mapping.container->histogramOfPhase(phase).isEmpty());
        QVERIFY(mapping.container->importantPositionsOfPhase(phase).isEmpty());
    }
    // With no cable length the extent collapses to a single point. Code that divides by its width
    // has to cope with zero.
    QCOMPARE(mapping.container->extent(), qMakePair(0.0, 0.0));

    QTemporaryDir dir;
    MappingGenerator generator;
    MappingGenerator::ImportantPositions marks;
    runOnWorker([&] {
        // Both pictures must still be drawn for the empty extent. No positions can be marked, so
        // the texts are empty although rendering succeeded.
        marks = generator.renderMappingImage(dir.filePath(QStringLiteral("m.png")),
                                             *mapping.container, *cable, *scene.task);
        generator.renderHistogramImage(dir.filePath(QStringLiteral("h.png")), *mapping.container,
                                       *cable);
    });
    QVERIFY(marks.rendered);
    QVERIFY(marks.texts.isEmpty());
    QVERIFY(!QImage(dir.filePath(QStringLiteral("m.png"))).isNull());
    QVERIFY(!QImage(dir.filePath(QStringLiteral("h.png"))).isNull());
}

void TestMappingGenerator::importantPositionsAcrossPhases()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    // Each phase gets two clusters well apart from each other, so two important positions are
    // expected per phase. L2's first cluster lies before L1's, which shows that the numbers go by
    // phase and not by position along the cable.
    QList<Event> first = cluster(8, 120.0, 1e-10, 9000.0) + cluster(8, 300.0, 2e-10, 9000.0);
    QList<Event> second = cluster(8, 50.0, 1e-10, 9000.0) + cluster(8, 250.0, 1e-10, 9000.0);
    QVERIFY(addEventMeasurement(scene.task, 7, {{0, {10000.0, first}}, {1, {10000.0, second}}}));
    Cable* cable = cableOf(scene);

    struct Case
    {
        bool imperial;
        QHash<int, QStringList> texts;
        double shownFirst;
    };
    // The numbers run on from L1 to L2. The imperial texts are the same positions converted and
    // rounded: 120 m is 393.7 ft and prints 394ft, 300 m is 984.25 ft and prints 984ft.
    const Case cases[] = {
        {false,
         {{0, {QStringLiteral("#1 : 120m"), QStringLiteral("#2 : 300m")}},
          {1, {QStringLiteral("#3 : 50m"), QStringLiteral("#4 : 250m")}}},
         120.0},
        {true,
         {{0, {QStringLiteral("#1 : 394ft"), QStringLiteral("#2 : 984ft")}},
          {1, {QStringLiteral("#3 : 164ft"), QStringLiteral("#4 : 820ft")}}},
         120.0 / 0.3048},
    };
    QTemporaryDir dir;
    QList<QImage> pictures;
    // Display ranges in metres.
    QList<QPair<double, double>> extents;
    for (const Case& c : cases) {
        config()->setUnitSystem(c.imperial);
        // Computed anew after the unit system was switched, because the events in the container
        // carry display lengths. A container from the metric pass would still hold metres.
        const Mapping mapping = compute(scene, {0, 1, 2}, 0.0, -1.0);
        QCOMPARE(mapping.container->phases(), (QList<int>{0, 1}));
        // Starts above any possible position, so the first event replaces it. The smallest
        // position of L1 must be that of its first cluster, in the unit just selected.
        double smallest = 1e300;
        for (const MappingEvent* event : mapping.container->mappingEventsOfPhase(0))
            smallest = std::min(smallest, event->position());
        QVERIFY2(qAbs(smallest - c.shownFirst) < 1e-6, qPrintable(QString::number(smallest)));

        // When the variable is set it names the directory for the two pictures, so they outlast
        // the test. Otherwise they go to the temporary directory.
        const QString keep = qEnvironmentVariable("CORVANE_KEEP_MAPPING");
        const QString path =
            (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/mapping%1.png").arg(c.imperial);
        MappingGenerator generator;
        MappingGenerator::ImportantPositions marks;
        runOnWorker([&] {
            marks = generator.renderMappingImage(path, *mapping.container, *cable, *scene.task);
        });
        QVERIFY(marks.rendered);
        QCOMPARE(marks.texts, c.texts);
        pictures.append(QImage(path));
        QVERIFY(!pictures.last().isNull());
        // The extents are used below together with positions in metres, for the imperial picture
        // as well. A fraction of the plot width does not depend on the unit.
        extents.append(mapping.container->extent());
    }
    // Events, important-position cursors and joint cursors share the axis in either unit
    // system: the first events of L1 and the joints (L2's drawn over L1's at 100 m) stand where
    // their positions say, at the same place of the plot in both pictures.
    const QColor phaseColour = config()->phaseColor(0, GlobalConfiguration::CurrentStyle);
    // Both joint cursors, L1's and then L2's, are drawn at 100 m with alpha 200.
    const auto over = [](const QColor& below, const QColor& above) {
        // Integer form of drawing with alpha 200: the lower colour counts 55 of 255 parts and the
        // upper one 200. A zero channel over white gives 255 * 55 / 255 = 55.
        const auto mix = [](int b, int a) { return (b * 55 + a * 200) / 255; };
        return QColor(mix(below.red(), above.red()), mix(below.green(), above.green()),
                      mix(below.blue(), above.blue()));
    };
    // The order matters: L1's shade goes on white first and L2's shade over the result. The other
    // way round the colour would lean towards L1 and would not be found in the picture.
    const QColor jointOnWhite =
        over(over(Qt::white, config()->phaseColorShade(0, GlobalConfiguration::CurrentStyle)),
             config()->phaseColorShade(1, GlobalConfiguration::CurrentStyle));
    for (int i = 0; i < 2; ++i) {
        const QImage& picture = pictures.at(i);
        // The leftmost column in L1's colour belongs to its first cluster, at 120 m.
        const double events = plotFraction(picture, colouredColumns(picture, phaseColour).first);
        const double joint = plotFraction(picture, lineColumn(picture, jointOnWhite));
        const double expectedEvents = expectedFraction(extents.at(i), 120.0);
        const double expectedJoint = expectedFraction(extents.at(i), 100.0);
        // Allows 3 % of the plot width for symbol size and line width. Feet mistaken for metres
        // would shift the place by a factor of more than three.
        QVERIFY2(qAbs(events - expectedEvents) < 0.03,
                 qPrintable(QStringLiteral("%1 %2").arg(events).arg(expectedEvents)));
        QVERIFY2(qAbs(joint - expectedJoint) < 0.03,
                 qPrintable(QStringLiteral("%1 %2").arg(joint).arg(expectedJoint)));
    }
}

void TestMappingGenerator::findPlotEdge_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");

    QTest::newRow("frame") << framedPicture(250, 125, 40, 240, Qt::white) << 40 << 240;
    // A coloured plot area must not be mistaken for the frame, so the result has to stay on the
    // black lines at 25 and 280.
    QTest::newRow("filled plot area")
        << framedPicture(300, 100, 25, 280, QColor(200, 220, 255)) << 25 << 280;
    QImage blank(200, 80, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    // Without a frame the search falls back to the borders of the picture: column 0 on the left
    // and 199 on the right for a width of 200.
    QTest::newRow("no frame") << blank << 0 << 199;
    // A line that stops inside the band is no frame line.
    QImage stub = framedPicture(200, 100, 30, 170, Qt::white);
    {
        QPainter painter(&stub);
        painter.setPen(Qt::black);
        // Stands left of the real frame, so a search from the left meets it first. It ends at row
        // 55 of 100 and must be passed over, which leaves 30 as the left edge.
        painter.drawLine(10, 0, 10, 55);
    }
    QTest::newRow("short line") << stub << 30 << 170;
    // A null image has no columns to search and gives 0 on both sides, not -1 for the right edge.
    QTest::newRow("empty image") << QImage() << 0 << 0;
}

void TestMappingGenerator::findPlotEdge()
{
    QFETCH(QImage, image);
    QFETCH(int, left);
    QFETCH(int, right);
    QCOMPARE(MappingGenerator::findPlotEdge(image, false), left);
    QCOMPARE(MappingGenerator::findPlotEdge(image, true), right);
}

void TestMappingGenerator::composedPicture()
{
    QTemporaryDir dir;
    const QString mappingPath = dir.filePath(QStringLiteral("m.png"));
    const QString histogramPath = dir.filePath(QStringLiteral("h.png"));
    const QString planPath = dir.filePath(QStringLiteral("p.png"));
    const QString composedPath = dir.filePath(QStringLiteral("c.png"));
    const QColor mappingInside(0, 0, 255);
    const QColor histogramInside(0, 160, 0);
    // The two frames end at the same column but begin at 30 and 45. The parts right of the left
    // line are thus 220 and 205 pixels wide, and one picture has to shrink before the plots line
    // up.
    QVERIFY(framedPicture(250, 125, 30, 240, mappingInside).save(mappingPath));
    QVERIFY(framedPicture(250, 62, 45, 240, histogramInside).save(histogramPath));
    QImage plan(100, 20, QImage::Format_ARGB32);
    plan.fill(Qt::red);
    QVERIFY(plan.save(planPath));

    QVERIFY(MappingGenerator::composeMappingImage(mappingPath, histogramPath, planPath, true, true,
                                                  composedPath));
    // QImage comparison takes the pixel format into account. A picture read from a file may have
    // another format, so both sides are converted to the same one.
    const QImage composed = QImage(composedPath).convertToFormat(QImage::Format_ARGB32);
    // The mapping is scaled so that the part right of its frame line is as wide as the
    // histogram's: 250 * 205 / 220 = 232 pixels; the plan to the histogram's plot width, 195.
    const QImage scaled = QImage(mappingPath).scaledToWidth(232);
    // The histogram's plot runs from 45 to 240, which is 195 pixels. The plan of 100 by 20 pixels
    // grows in proportion to 195 by 39.
    const int planHeight = plan.scaledToWidth(195).height();
    QCOMPARE(composed.width(), 250);
    // With the mapping scaled to a height of 116 the sum is 62 + 10 + 116 + 39 + 10 = 237 rows.
    // There is no gap between the mapping and the plan.
    QCOMPARE(composed.height(), 62 + 10 + scaled.height() + planHeight + 10);
    // Histogram on top, 10 white rows, the mapping at the right border, the plan under it.
    const QImage top = composed.copy(0, 0, 250, 62);
    const QImage middle = composed.copy(0, 72, 250, scaled.height());
    QCOMPARE(top, QImage(histogramPath).convertToFormat(QImage::Format_ARGB32));
    QVERIFY(rowsAre(composed, 62, 72, Qt::white));
    // The scaled mapping is 232 pixels wide in a picture of 250, so it begins at column 18. The
    // strip to its left must stay white.
    QCOMPARE(middle.copy(18, 0, 232, scaled.height()),
             scaled.convertToFormat(QImage::Format_ARGB32));
    QVERIFY(rowsAre(middle.copy(0, 0, 18, scaled.height()), 0, scaled.height(), Qt::white));
    // Both plot areas line up.
    QVERIFY(qAbs(MappingGenerator::findPlotEdge(middle, false) - 45) <= 1);
    QVERIFY(qAbs(MappingGenerator::findPlotEdge(middle, true) - 240) <= 1);
    const QImage bottom = composed.copy(0, 72 + scaled.height(), 250, planHeight);
    const QPair<int, int> planColumns = colouredColumns(bottom, Qt::red);
    // The plan ends one pixel before the right frame line of the mapping. The 18 columns are the
    // offset of the scaled mapping within the composed picture.
    QCOMPARE(planColumns.second, 18 + MappingGenerator::findPlotEdge(scaled, true) - 1);
    QCOMPARE(planColumns.second - planColumns.first + 1, 195);
    QVERIFY(rowsAre(composed, composed.height() - 10, composed.height(), Qt::white));

    // A histogram whose plot area starts further left than the mapping's: the histogram is
    // scaled to the mapping, the plan to the mapping's plot width.
    QVERIFY(framedPicture(250, 62, 20, 240, histogramInside).save(histogramPath));
    QVERIFY(MappingGenerator::composeMappingImage(mappingPath, histogramPath, planPath, true, true,
                                                  composedPath));
    const QImage second = QImage(composedPath).convertToFormat(QImage::Format_ARGB32);
    // 250 * 220 / 230 = 239 pixels.
    const QImage histogram = QImage(histogramPath).scaledToWidth(239);
    QCOMPARE(second.width(), 250);
    // The plan takes the mapping's plot width, 240 - 30 = 210 pixels, and becomes 42 rows high.
    // Only the histogram is scaled down, so the mapping counts with its full 125 rows.
    QCOMPARE(second.height(),
             histogram.height() + 10 + 125 + plan.scaledToWidth(210).height() + 10);
    // The histogram of 239 pixels is aligned to the right border as well and begins at column 11.
    QCOMPARE(second.copy(11, 0, 239, histogram.height()),
             histogram.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(second.copy(0, histogram.height() + 10, 250, 125),
             QImage(mappingPath).convertToFormat(QImage::Format_ARGB32));
}

void TestMappingGenerator::composedPictureWithoutHistogramAndPlan()
{
    QTemporaryDir dir;
    const QString mappingPath = dir.filePath(QStringLiteral("m.png"));
    const QString composedPath = dir.filePath(QStringLiteral("c.png"));
    const QImage mapping = framedPicture(250, 125, 40, 240, QColor(0, 0, 255));
    QVERIFY(mapping.save(mappingPath));
    // A plan that is switched on but was never drawn takes no space either.
    for (bool planOn : {false, true}) {
        // With the plan switched on, the path names a file that does not exist. The call must
        // still succeed and give the same picture as without a plan.
        QVERIFY(MappingGenerator::composeMappingImage(
            mappingPath, QString(), planOn ? dir.filePath(QStringLiteral("none.png")) : QString(),
            false, planOn, composedPath));
        const QImage composed = QImage(composedPath).convertToFormat(QImage::Format_ARGB32);
        // Only a white margin of 10 rows above and below is added to the 125 rows of the mapping.
        // Its width stays unchanged.
        QCOMPARE(composed.size(), QSize(250, 145));
        QVERIFY(rowsAre(composed, 0, 10, Qt::white));
        QVERIFY(rowsAre(composed, 135, 145, Qt::white));
        QCOMPARE(composed.copy(0, 10, 250, 125), mapping);
    }
}

void TestMappingGenerator::className_data()
{
    QTest::addColumn<int>("classification");
    QTest::addColumn<QString>("name");

    QTest::newRow("none") << 0 << QStringLiteral("Undefined");
    QTest::newRow("low") << 1 << QStringLiteral("Rejected");
    QTest::newRow("medium") << 2 << QStringLiteral("Unknown");
    QTest::newRow("high") << 4 << QStringLiteral("Valid");
    QTest::newRow("not localized") << 64 << QStringLiteral("Not Localized");
    // A class set by the user takes precedence over the one from the system: 12 contains 8 and 4,
    // and the 8 decides.
    QTest::newRow("user rejected over valid") << (8 | 4) << QStringLiteral("User Rejected");
    QTest::newRow("user unknown over low") << (16 | 1) << QStringLiteral("User Unknown");
    QTest::newRow("user valid") << 32 << QStringLiteral("User Valid");
    // Bit 256 has no name and also suppresses the name of a user class next to it. Two system
    // classes at once are ambiguous, so they give an empty text too.
    QTest::newRow("sensitivity") << 256 << QString();
    QTest::newRow("user rejected and sensitivity") << (8 | 256) << QString();
    QTest::newRow("two system classes") << (4 | 64) << QString();
}

void TestMappingGenerator::className()
{
    QFETCH(int, classification);
    QFETCH(QString, name);
    QCOMPARE(MappingGenerator::className(classification), name);
}

void TestMappingGenerator::defaultTemplateEntries()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    const double uo = cableOf(scene)->operationVoltage();
    QVERIFY(uo > 0.0);
    // L1 only above Uo, L2 and L3 below; L1's set voltage is the largest.
    QVERIFY(addEventMeasurement(scene.task, 7,
                                {{0, {1.33 * uo, cluster(8, 120.0, 1e-10, 1.52 * uo)}},
                                 {1, {uo, cluster(6, 250.0, 2e-10, 0.62 * uo)}},
                                 {2, {0.5 * uo, cluster(5, 300.0, 3e-10, 0.33 * uo)}}}));
    QVERIFY(useTemplate(scene.report, ReportTemplate::createDefaultTemplate()));

    QTemporaryDir dir;
    // Set CORVANE_KEEP_MAPPING to keep the section's pictures for looking.
    if (!qEnvironmentVariableIsEmpty("CORVANE_KEEP_MAPPING")) {
        dir.setAutoRemove(false);
        qInfo() << "Mapping pictures kept in" << dir.path();
    }
    const QString planPath = dir.filePath(QStringLiteral("plan.png"));
    QImage plan(400, 40, QImage::Format_ARGB32);
    plan.fill(Qt::red);
    QVERIFY(plan.save(planPath));
    // The cable plan reaches the section as a parameter of the data source, under the name
    // CablePlanImage. Without it the composed pictures would contain no plan.
    XmlDataSource source(dir.path(), {{QStringLiteral("CablePlanImage"), planPath}});
    QVERIFY(build(source, scene.report));
    QCOMPARE(source.parameter(QStringLiteral("MappingHeader")).toString(),
             QStringLiteral("PD-Mapping"));
    QCOMPARE(source.parameter(QStringLiteral("MappingTitle")).toString(),
             QStringLiteral("PD-Mapping"));

    const ReportDataTable t = table(source, QStringLiteral("MappingDS"));
    QCOMPARE(t.columns.size(), 5);
    const QStringList names{QStringLiteral("TaskUuid"), QStringLiteral("Caption"),
                            QStringLiteral("Text"), QStringLiteral("ImportantCursors"),
                            QStringLiteral("ComposedImageFile")};
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(t.columns.at(i).name, names.at(i));
        QCOMPARE(t.columns.at(i).type, 4);
    }
    // Two voltage ranges, and for each one entry for all phases together and one for each of L1,
    // L2 and L3.
    QCOMPARE(t.rows.size(), 8);
    const QString none = QStringLiteral("Important Positions: None");
    const QString l2 = QStringLiteral("\n L2:\t#1 : 250m");
    const QString l3 = QStringLiteral("\n L3:\t#2 : 300m");
    struct Expected
    {
        QString file;
        QString caption;
        QString marks;
    };
    // The file names carry the row number, the phase and the limits. L1001 marks the entries for
    // all phases, and -1 marks the open upper limit. L1 has no event up to Uo, but its row and
    // pictures are still made, with "None" as its positions. Numbering restarts in each entry:
    // L3's position is #2 among all phases and #1 in its own row.
    const Expected expected[] = {
        {QStringLiteral("NCReportDataMapping-0-L1001-Range0To1-Composed.png"),
         QStringLiteral("Mapping for 0.0 Uo <= U <= 1.0 Uo (All Phases)"),
         QStringLiteral("Important Positions:") + l2 + l3},
        {QStringLiteral("NCReportDataMapping-1-L1-Range0To1-Composed.png"),
         QStringLiteral("Mapping for 0.0 Uo <= U <= 1.0 Uo (L1)"), none},
        {QStringLiteral("NCReportDataMapping-2-L2-Range0To1-Composed.png"),
         QStringLiteral("Mapping for 0.0 Uo <= U <= 1.0 Uo (L2)"),
         QStringLiteral("Important Positions:\n L2:\t#1 : 250m")},
        {QStringLiteral("NCReportDataMapping-3-L3-Range0To1-Composed.png"),
         QStringLiteral("Mapping for 0.0 Uo <= U <= 1.0 Uo (L3)"),
         QStringLiteral("Important Positions:\n L3:\t#1 : 300m")},
        // Without upper limit: the all-phases entry takes the largest set voltage (1.33 Uo),
        // a phase with events the largest test voltage of its events.
        {QStringLiteral("NCReportDataMapping-4-L1001-Range0To-1-Composed.png"),
         QStringLiteral("Mapping for 0.0 Uo <= U <= 1.6 Uo max (All Phases)"),
         QStringLiteral("Important Positions:\n L1:\t#1 : 120m\n L2:\t#2 : 250m\n L3:\t#3 : "
                        "300m")},
        {QStringLiteral("NCReportDataMapping-5-L1-Range0To-1-Composed.png"),
         QStringLiteral("Mapping for 0.0 Uo <= U <= 1.8 Uo max (L1)"),
         QStringLiteral("Important Positions:\n L1:\t#1 : 120m")},
        {QStringLiteral("NCReportDataMapping-6-L2-Range0To-1-Composed.png"),
         QStringLiteral("Mapping for 0.0 Uo <= U <= 0.9 Uo max (L2)"),
         QStringLiteral("Important Positions:\n L2:\t#1 : 250m")},
        {QStringLiteral("NCReportDataMapping-7-L3-Range0To-1-Composed.png"),
         QStringLiteral("Mapping for 0.0 Uo <= U <= 0.6 Uo max (L3)"),
         QStringLiteral("Important Positions:\n L3:\t#1 : 300m")},
    };
    for (int i = 0; i < 8; ++i) {
        const QVariantList& row = t.rows.at(i);
        QCOMPARE(row.value(0).toString(), scene.task->entityId().toString());
        QCOMPARE(row.value(1).toString(), expected[i].caption);
        QCOMPARE(row.value(2).toString(), QString());
        QCOMPARE(row.value(3).toString(), expected[i].marks);
        QCOMPARE(row.value(4).toString(), expected[i].file);
        const QString composed = QDir(dir.path()).filePath(expected[i].file);
        QVERIFY2(QFileInfo::exists(composed), qPrintable(composed));
        // The three pictures of an entry share one name apart from a single word, so the other two
        // paths follow from the composed one.
        QString mapping = composed;
        mapping.replace(QStringLiteral("Composed"), QStringLiteral("Mapping"));
        QString histogram = composed;
        histogram.replace(QStringLiteral("Composed"), QStringLiteral("Histogram"));
        QVERIFY(QFileInfo::exists(mapping));
        QVERIFY(QFileInfo::exists(histogram));
    }
    // Three pictures per entry and the plan; nothing else.
    QCOMPARE(filesIn(dir.path()).size(), 8 * 3 + 1);

    // The L2 entry: its events lie at 250 m of the plot; histogram, gap, mapping and plan are
    // stacked in that order.
    const QString l2Mapping =
        dir.filePath(QStringLiteral("NCReportDataMapping-2-L2-Range0To1-Mapping.png"));
    const QImage mappingPicture(l2Mapping);
    const QColor colour = config()->phaseColor(1, GlobalConfiguration::CurrentStyle);
    // The column with most of L2's colour is taken, because the events of the cluster are stacked
    // at one position. At 250 m of 400 m it should lie at 0.625 of the plot width.
    const double fraction = plotFraction(mappingPicture, fullestColumn(mappingPicture, colour));
    // The display range runs from 0 to the cable's 400 m, widened by 1 % of the events' span
    // (none here).
    QVERIFY2(qAbs(fraction - 250.0 / 400.0) < 0.03, qPrintable(QString::number(fraction)));
    const QImage composed(dir.filePath(expected[2].file));
    const QImage histogramPicture(
        dir.filePath(QStringLiteral("NCReportDataMapping-2-L2-Range0To1-Histogram.png")));
    QVERIFY(!histogramPicture.isNull());
    QVERIFY(composed.width() >= mappingPicture.width() - 1);
    // Counts the rows of the middle column that show the plan's red. This proves that the plan was
    // drawn with some height, without fixing its exact place.
    const int planRows = [&] {
        int rows = 0;
        for (int y = 0; y < composed.height(); ++y)
            if (PlotSectionFixture::near(composed.pixelColor(composed.width() / 2, y), Qt::red))
                ++rows;
        return rows;
    }();
    QVERIFY2(planRows > 10, qPrintable(QString::number(planRows)));
    QVERIFY(rowsAre(composed.convertToFormat(QImage::Format_ARGB32), composed.height() - 10,
                    composed.height(), Qt::white));
    QVERIFY(PlotSectionFixture::colouredPixels(composed, colour) > 0);
}

void TestMappingGenerator::unlimitedRowWithoutVoltage()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(addEventMeasurement(scene.task, 7, {{0, {9000.0, cluster(8, 120.0, 1e-10, 9000.0)}}}));
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    // Entries 0 and 1 of the row are the lower and upper limit, as the caption and the file name
    // below show. The -1 leaves the range open at the top.
    t->setMappingTable({{{0, 0.5}, {1, -1.0}, {3, 2.0}}});
    t->setImportantPositions(false);
    t->setHistogram(false);
    // take() gives the template to useTemplate, which deletes it. Keeping it in the scoped pointer
    // would delete it twice.
    QVERIFY(useTemplate(scene.report, t.take()));
    // Without Uo no factor can be given.
    cableOf(scene)->setOperationVoltage(0.0);
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, scene.report));
    const ReportDataTable rows = table(source, QStringLiteral("MappingDS"));
    QCOMPARE(rows.rows.size(), 1);
    QCOMPARE(rows.rows.at(0).value(1).toString(),
             QStringLiteral("Mapping for 0.5 Uo <= U <= 0.0 Uo max (L1)"));
    // With important positions switched off the cell is empty. The text "None" is reserved for a
    // search that found nothing.
    QCOMPARE(rows.rows.at(0).value(3).toString(), QString());
    QCOMPARE(rows.rows.at(0).value(4).toString(),
             QStringLiteral("NCReportDataMapping-0-L1-Range0.5To-1-Composed.png"));
    // No histogram picture when it is switched off.
    QCOMPARE(filesIn(dir.path()),
             (QStringList{QStringLiteral("NCReportDataMapping-0-L1-Range0.5To-1-Composed.png"),
                          QStringLiteral("NCReportDataMapping-0-L1-Range0.5To-1-Mapping.png")}));
}

void TestMappingGenerator::recordsWithoutMappingRows()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QList<Event> first = cluster(5, 120.0, 1e-10, 9000.0);
    // The negative charge becomes a positive load with a negative polarity. The class 8 | 4 is
    // kept as 12, since the part set by the user must not be lost.
    first.append(Event{200.0, -2e-10, 8000.0, 8 | 4, 3});
    first.append(Event{150.0, 3e-10, 7000.0, 64, 1});
    // Operating mode 10 marks an event of a sensitivity check. Its record gets class 256 instead
    // of the 4 given here.
    const QList<Event> second{Event{300.0, 4e-10, 6000.0, 4, 10}};
    QVERIFY(addEventMeasurement(scene.task, 7, {{0, {9000.0, first}}, {1, {9000.0, second}}}));
    // A disturbance level is no part of the records. Its four events would raise the expected
    // number from 8 to 12.
    QVERIFY(addEventMeasurement(scene.task, 6, {{0, {9000.0, cluster(4, 10.0, 1e-10, 100.0)}}}));
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    // An empty mapping table gives no rows and no pictures. The records must be written all the
    // same, as they do not depend on the rows.
    t->setMappingTable({});
    QVERIFY(useTemplate(scene.report, t.take()));

    for (bool imperial : {false, true}) {
        config()->setUnitSystem(imperial);
        QTemporaryDir dir;
        XmlDataSource source(dir.path());
        QVERIFY(build(source, scene.report));
        QVERIFY(source.hasParameter(QStringLiteral("MappingHeader")));
        QVERIFY(source.tables().isEmpty());
        QCOMPARE(filesIn(dir.path()), QStringList());

        const QList<Db::MappingEntityPtr> records =
            overview()->mappingEntities(scene.report->entityId());
        // Five from the cluster and three single events. The second pass finds 8 again and not 16,
        // so a build replaces the earlier records instead of adding to them.
        QCOMPARE(records.size(), 8);
        // The positions in the records are display lengths. The factor is 1 in metres and about
        // 3.28 in feet, so 120 m is expected as roughly 393.7.
        const double unit = config()->metersToDisplayLength(1.0);
        struct Expected
        {
            double load;
            int phase;
            int classification;
            bool polarity;
            double voltage;
            double position;
            int mode;
            int count;
        };
        // The cluster counts as valid, the operator's class stays, a sensitivity-check event
        // carries its own class.
        const Expected expected[] = {{1e-10, 0, 4, true, 9000.0, 120.0, 3, 5},
                                     {2e-10, 0, 12, false, 8000.0, 200.0, 3, 1},
                                     {3e-10, 0, 64, true, 7000.0, 150.0, 1, 1},
                                     {4e-10, 1, 256, true, 6000.0, 300.0, 10, 1}};
        for (const Expected& e : expected) {
            int found = 0;
            for (const Db::MappingEntityPtr& r : records) {
                // All properties are compared together, so a record counts only if charge, phase,
                // class, polarity, voltage, position and mode fit the same event. The loads are
                // about 1e-10, which calls for a tolerance as small as 1e-15.
                if (qAbs(r->load() - e.load) < 1e-15 && r->phaseIndex() == e.phase &&
                    r->classification() == e.classification && r->polarity() == e.polarity &&
                    qFuzzyCompare(r->voltage(), e.voltage) &&
                    qAbs(r->position() - e.position * unit) < 1e-6 && r->mode() == e.mode)
                    ++found;
            }
            // The number must match exactly. The counts expected for the four kinds add up to the
            // 8 records, so none is left unexplained.
            QVERIFY2(found == e.count, qPrintable(QStringLiteral("%1: %2").arg(e.load).arg(found)));
        }
    }
}

void TestMappingGenerator::storedRecordsSurviveACsvPrint()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(addEventMeasurement(scene.task, 7, {{0, {9000.0, cluster(5, 120.0, 1e-10, 9000.0)}}}));
    QVERIFY(useTemplate(scene.report, ReportTemplate::createDefaultTemplate()));
    const QUuid reportId = scene.report->entityId();
    {
        QTemporaryDir dir;
        XmlDataSource source(dir.path());
        QVERIFY(build(source, scene.report));
    }
    QCOMPARE(overview()->mappingEntities(reportId).size(), 5);
    // Writes the five records to the database. What comes later in the test changes the cache
    // without another save.
    QVERIFY(overview()->saveReportData(reportId));

    // More events since the report was saved; a CSV print replaces the records in the cache only.
    QVERIFY(addEventMeasurement(scene.task, 7, {{1, {9000.0, cluster(3, 200.0, 1e-10, 9000.0)}}}));
    QVERIFY(useTemplate(scene.report, ReportTemplate::createCsvTemplate()));
    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    QVERIFY(build(csv, scene.report));
    // Five events from before and three new ones. The CSV print works on the current measurements,
    // not on the saved records.
    QCOMPARE(overview()->mappingEntities(reportId).size(), 8);
    // Read back from the database, the saved records are all there.
    QVERIFY(overview()->load());
    // The three additional records existed in the cache alone and are gone after loading.
    QCOMPARE(overview()->mappingEntities(reportId).size(), 5);
}

void TestMappingGenerator::csvRows()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QList<Event> first = cluster(6, 120.0, 1.5e-10, 12345.678);
    // The only event with a negative charge and a user class. Its row is therefore easy to find
    // and shows the sign, the class and the rounding in one place.
    first.append(Event{200.5, -2.25e-10, 12345.678, 8 | 4, 3});
    QList<Event> second = cluster(5, 250.25, 3e-11, 5000.0, 0x04, 1);
    // A sensitivity check's event is left out by the CSV template's class filter.
    second.append(Event{100.0, 3e-11, 5000.0, 0x04, 10});
    QVERIFY(addEventMeasurement(scene.task, 7, {{0, {9000.0, first}}, {1, {9000.0, second}}}));
    QVERIFY(useTemplate(scene.report, ReportTemplate::createCsvTemplate()));

    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    QVERIFY(build(csv, scene.report));
    const ReportDataTable t = table(csv, QStringLiteral("MappingDS"));
    const QStringList names{QStringLiteral("Phase ID"),
                            QStringLiteral("Phase Name"),
                            QStringLiteral("Charge Amplitude [pC]"),
                            QStringLiteral("Classification ID"),
                            QStringLiteral("Classification Name"),
                            QStringLiteral("Polarity"),
                            QStringLiteral("Test Voltage [V]"),
                            QStringLiteral("Position [m]"),
                            QStringLiteral("Operating Mode ID"),
                            QStringLiteral("Operating Mode Name")};
    // Numbers have type 3 and texts type 4. Polarity is a text here, because it is shown as a plus
    // or minus sign.
    const QList<int> types{3, 4, 3, 3, 4, 4, 3, 3, 3, 4};
    QCOMPARE(t.columns.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(t.columns.at(i).name, names.at(i));
        QCOMPARE(t.columns.at(i).type, types.at(i));
    }
    // The all-phases entry and L3 add nothing; L1 and L2 one row per event.
    QCOMPARE(t.rows.size(), 7 + 5);
    int first0 = 0;
    for (const QVariantList& row : t.rows)
        first0 += row.value(0).toInt() == 0 ? 1 : 0;
    QCOMPARE(first0, 7);
    // The charge loses its sign, which moves to the polarity column: -2.25e-10 C becomes "225" and
    // "-". Voltage and position have two decimals, so 12345.678 turns into 12345.68 and 200.5 into
    // 200.50. Class 12 is named after its user part.
    QCOMPARE(findRow(t.rows, 2, QStringLiteral("225")),
             (QVariantList{0, QStringLiteral("L1"), QStringLiteral("225"), 12,
                           QStringLiteral("User Rejected"), QStringLiteral("-"),
                           QStringLiteral("12345.68"), QStringLiteral("200.50"), 3,
                           operationModeText(3, true)}));
    QCOMPARE(findRow(t.rows, 2, QStringLiteral("150")),
             (QVariantList{0, QStringLiteral("L1"), QStringLiteral("150"), 4,
                           QStringLiteral("Valid"), QStringLiteral("+"), QStringLiteral("12345.68"),
                           QStringLiteral("120.00"), 3, operationModeText(3, true)}));
    QCOMPARE(findRow(t.rows, 2, QStringLiteral("30")),
             (QVariantList{1, QStringLiteral("L2"), QStringLiteral("30"), 4,
                           QStringLiteral("Valid"), QStringLiteral("+"), QStringLiteral("5000.00"),
                           QStringLiteral("250.25"), 1, operationModeText(1, true)}));
    // The CSV print needs no pictures, so none may be drawn.
    QCOMPARE(filesIn(dir.path()), QStringList());

    // Written out, every row keeps its ten cells.
    QVERIFY(csv.write());
    // Lines end in CR LF.
    const QStringList lines =
        QString::fromUtf8(ReportFixture::readFile(csv.filePath())).split(QStringLiteral("\r\n"));
    const int header = lines.indexOf(names.join(QLatin1Char(';')));
    // indexOf gives -1 if the header line is absent. This check has to come first, since the next
    // one reads the line above the header and needs an index of at least 1.
    QVERIFY2(header > 0, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines.at(header - 1), QStringLiteral("Mapping;PD-Mapping"));
    // The twelve rows follow the header directly. value() gives an empty string beyond the end of
    // the file, so a file that is too short fails the comparison instead of reading out of range.
    for (int i = 1; i <= 12; ++i)
        QCOMPARE(lines.value(header + i).split(QLatin1Char(';')).size(), 10);
    // The line after the last row is empty or absent, which shows that no further rows were
    // written.
    QVERIFY(lines.value(header + 13).isEmpty());
}

void TestMappingGenerator::cableDatabaseExport()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(addEventMeasurement(scene.task, 7, {{2, {9000.0, cluster(5, 120.0, 1e-10, 9000.0)}}}));
    QVERIFY(useTemplate(scene.report, ReportTemplate::createDefaultTemplate()));
    // This data source is given no directory. A picture drawn by mistake with a relative path
    // would land in the current directory, so its contents are listed before and compared after
    // the build.
    const QStringList before = filesIn(QDir::currentPath());
    VrbDataSource vrb;
    QVERIFY(build(vrb, scene.report));
    // The export gets the header and the records but no table, because rows and pictures are left
    // out for this kind of data source.
    QVERIFY(!hasTable(vrb, QStringLiteral("MappingDS")));
    QVERIFY(vrb.hasParameter(QStringLiteral("MappingHeader")));
    QCOMPARE(overview()->mappingEntities(scene.report->entityId()).size(), 5);
    QCOMPARE(filesIn(QDir::currentPath()), before);
}

void TestMappingGenerator::missingCable()
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    QVERIFY(addEventMeasurement(scene.task, 7, {{0, {9000.0, cluster(5, 120.0, 1e-10, 9000.0)}}}));
    // A report that holds the task but not its cable.
    Report* report = ReportFixture::core()->reportManager()->createReport(QUuid());
    QVERIFY(report);
    // Only the task is added, so the report knows the measurements but cannot resolve the cable
    // they belong to.
    QVERIFY(report->addTask(scene.task));
    QVERIFY(ReportFixture::core()->reportManager()->saveReport(report));
    QVERIFY(useTemplate(report, ReportTemplate::createDefaultTemplate()));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    // The cable is required, so the build must report failure. Returning success with an empty
    // section would hide the problem from the caller.
    QVERIFY(!build(source, report));
    // The section ran and stopped for want of the cable.
    QVERIFY(source.hasParameter(QStringLiteral("MappingHeader")));
    QVERIFY(!hasTable(source, QStringLiteral("MappingDS")));
    // The section stops before it writes anything but its header: no table, no records and no
    // pictures are left behind.
    QVERIFY(overview()->mappingEntities(report->entityId()).isEmpty());
    QCOMPARE(filesIn(dir.path()), QStringList());
}

// Supplies main() for the test class. The moc file has to be included after it because the class
// with Q_OBJECT is defined in this source file and not in a header.
REPORT_TEST_MAIN(TestMappingGenerator)
#include "tst_mappinggenerator.moc"
