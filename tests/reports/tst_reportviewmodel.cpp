// The report view model: channel plot view models by key, TDR plots of picked PD events cut from
// the report's own cable, and the recommendation kept in step with the report.

#include "fixtures/measuredtaskfixture.h"
#include "fixtures/printfixture.h"
#include "fixtures/reportviewfixture.h"

#include "data/channels/parameter.h"
#include "data/parameters/parametersemantic.h"
#include "db/reportrepository.h"
#include "reports/channelplotviewmodel.h"
#include "reports/reporttemplate.h"
#include "reports/reportviewmodel.h"

using namespace ReportViewFixture;
using ReportFixture::LogCapture;

namespace {

// Phase 1 of the measured cable: 1000 m at 8e7 m/s, so a TDR period of 25 µs.
constexpr double Length = 1000.0;
constexpr double Velocity = 8e7;
constexpr double Period = 2.0 * Length / Velocity;
constexpr double SampleTime = 1.0 / PdRate;

const Pulses PhaseOnePulses = {{10e-6, 14e-6}, {10e-6, 50e-6}, {14e-6, 10e-6}};

// Lets the worker fill what the view model asked for and the notifications arrive.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QVERIFY(waitForWorker());
        for (int j = 0; j < 5; ++j)
            QCoreApplication::processEvents();
    }
}

// Picks the event until the view model knows it: an attempt before the event views are filled
// adds nothing. False when the event stayed unknown.
bool pick(ReportViewModel& model, const PdEventId& id, LogCapture& log)
{
    return QTest::qWaitFor(
        [&] {
            log.clear();
            model.addTdrPlot(id);
            return !log.contains("Can't find measurement for");
        },
        20000);
}

// A report of the task ready to print with the default template and a fake engine that writes a
// small PDF.
Report* printableReport(Task* task, Cable* cable)
{
    PrintFixture::placeFakeEngine(QStringLiteral("pdf.sh"));
    Report* report = storeReport(task, cable);
    if (!report)
        return nullptr;
    QScopedPointer<ReportTemplate> defaults(ReportTemplate::createDefaultTemplate());
    return report->setTemplate(*defaults) && waitForWorker() ? report : nullptr;
}

QString storedRecommendation(const Report* report)
{
    bool found = false;
    const Db::ReportEntity stored =
        core()->databaseManager()->reportRepository()->loadReport(report->uuid(), &found);
    return found ? stored.recommendation() : QStringLiteral("<not stored>");
}

int plotCount(const Report* report, int kind = -1)
{
    return report->channelPlots(kind).size();
}

} // namespace

class TestReportViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void attachAndDetachHandOutAndFreeKeys();
    void removingPlots();
    void unknownEventAddsNothing();
    void tdrPlotSpansFromTheReportsCable_data();
    void tdrPlotSpansFromTheReportsCable();
    void reportWithoutItsCableKeepsNoPlot();
    void missingPdChannelTakesThePlotBack();
    void measurementsLeavingTheTaskAreDropped();
    void recommendationFollowsTheReport();
    void sameRecommendationIsSavedOnce();
    void recommendationTypedDuringAPrintIsSavedAfterIt();
    void measuredTaskOnTheReportingScreen();
    void plotsStayAsTheyAreDuringAPrint();

private:
    Cable* m_cable = nullptr;
    Cable* m_otherCable = nullptr;
    Task* m_task = nullptr;
    Task* m_otherTask = nullptr;
    QHash<int, Measured> m_measured;
    Measured m_curveless;
};

void TestReportViewModel::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    m_cable = storeUniformCable(Length, Velocity);
    m_otherCable = storeUniformCable(500.0, 1.6e8);
    QVERIFY(m_cable && m_otherCable);
    m_task = ReportFixture::storeTask(m_cable->id());
    QVERIFY(m_task);
    // One measurement per phase: the view model follows one PD-event channel per measurement.
    const QList<Phase> phases = {
        {0, {{20e-6, 22e-6}}}, {1, PhaseOnePulses}, {2, {{30e-6, 31e-6}, {40e-6, 45e-6}}}};
    for (const Phase& phase : phases) {
        m_measured.insert(phase.phase, addPdMeasurement(m_task, {phase}));
        QVERIFY(m_measured.value(phase.phase).measurement);
    }
    // A second measurement whose events have no PD curve.
    m_curveless = addPdMeasurement(m_task, {{0, {{12e-6, 13e-6}}, false}});
    QVERIFY(m_curveless.measurement);
    m_otherTask = ReportFixture::storeTask(m_otherCable->id());
    QVERIFY(m_otherTask);
}

void TestReportViewModel::init()
{
    core()->taskController()->setCurrentMeasurementTask(QUuid());
}

void TestReportViewModel::attachAndDetachHandOutAndFreeKeys()
{
    Report* report = storeReport(m_task, m_cable);
    QVERIFY(report);
    ChannelPlot* plot = report->addChannelPlot(ChannelPlot::TdrPlot);
    QVERIFY(plot);
    ParameterHelper::setChannelPlotTitle(plot, "Picked before");

    ReportViewModel model;
    QSignalSpy changed(&model, &ReportViewModel::channelPlotViewModelChanged);
    QSignalSpy removed(&model, &ReportViewModel::channelPlotViewModelRemoved);
    model.setReport(report);
    QVERIFY(!changed.isEmpty());
    const int key = changed.first().first().toInt();
    QVERIFY(key >= 0);
    ChannelPlotViewModel* plotModel = model.channelPlotViewModel(key);
    QVERIFY(plotModel);
    QCOMPARE(plotModel->channelPlot(), plot);
    // Later changes of the plot reach the screen under the same key.
    QTRY_COMPARE(plotModel->title(), QStringLiteral("Picked before"));
    for (const QList<QVariant>& arguments : qAsConst(changed))
        QCOMPARE(arguments.first().toInt(), key);
    QVERIFY(!keyIsFree(key));

    model.setReport(nullptr);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toInt(), key);
    QVERIFY(!model.channelPlotViewModel(key));
    QVERIFY(keyIsFree(key));
    // The report keeps its plot; only the view model let go.
    QCOMPARE(plotCount(report), 1);
}

void TestReportViewModel::removingPlots()
{
    Report* report = storeReport(m_task, m_cable);
    QVERIFY(report);
    QVERIFY(report->addChannelPlot(ChannelPlot::TdrPlot));
    ReportViewModel model;
    QSignalSpy changed(&model, &ReportViewModel::channelPlotViewModelChanged);
    QSignalSpy removed(&model, &ReportViewModel::channelPlotViewModelRemoved);
    model.setReport(report);
    const int key = changed.first().first().toInt();

    LogCapture log;
    model.removePlot(key + 1000);
    QCOMPARE(log.count({"[ReportViewModel]:", "channelPlotViewModelKey",
                        QString::number(key + 1000), "not contained!"}),
             1);
    QCOMPARE(plotCount(report), 1);
    QCOMPARE(removed.count(), 0);

    // A known key asks the report; the view model goes when the report announces it.
    model.removePlot(key);
    QCOMPARE(plotCount(report), 0);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toInt(), key);
    QVERIFY(!model.channelPlotViewModel(key));

    // A plot announced twice is registered once.
    ChannelPlot* plot = report->addChannelPlot(ChannelPlot::TdrPlot);
    QVERIFY(plot);
    const int count = changed.count();
    log.clear();
    emit report->channelPlotAdded(plot->entityId());
    QCOMPARE(log.count({"[ReportViewModel]:", "ChannelPlot",
                        plot->entityId().toString(QUuid::WithoutBraces).toUpper(),
                        "already contained!"}),
             1);
    QCOMPARE(changed.count(), count);
}

void TestReportViewModel::unknownEventAddsNothing()
{
    Report* report = storeReport(m_task, m_cable);
    QVERIFY(report);
    ReportViewModel model;
    model.setReport(report);
    LogCapture log;
    const QList<QPair<PdEventId, int>> ids =
        eventIds(m_measured[0].measurement, m_measured[0].eventChannels.value(0));
    QCOMPARE(ids.size(), 1);
    // Once the view model knows the measured events, an id nobody has is still unknown.
    QVERIFY(pick(model, ids.first().first, log));
    QCOMPARE(plotCount(report), 1);
    log.clear();
    model.addTdrPlot(PdEventId(987654));
    QCOMPARE(log.count({"[ReportViewModel]:", "Can't find measurement for", "PdEventId [987654]"}),
             1);
    QCOMPARE(plotCount(report), 1);
}

void TestReportViewModel::tdrPlotSpansFromTheReportsCable_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<bool>("otherTaskCurrent");
    QTest::addColumn<double>("begin");
    QTest::addColumn<double>("end");
    // lo - 0.2 T to max(hi, lo + T) + 0.2 T, T = 25 µs.
    QTest::newRow("pulses 10 and 14 µs") << 0 << false << 5e-6 << 40e-6;
    QTest::newRow("pulses 10 and 14 µs, another task current") << 0 << true << 5e-6 << 40e-6;
    QTest::newRow("second pulse beyond a period") << 1 << true << 5e-6 << 55e-6;
    QTest::newRow("second pulse first") << 2 << false << 5e-6 << 40e-6;
}

void TestReportViewModel::tdrPlotSpansFromTheReportsCable()
{
    QFETCH(int, event);
    QFETCH(bool, otherTaskCurrent);
    QFETCH(double, begin);
    QFETCH(double, end);
    QCOMPARE(Period, 25e-6);
    if (otherTaskCurrent) {
        core()->taskController()->setCurrentMeasurementTask(m_otherTask->entityId());
        QCOMPARE(core()->taskController()->currentTask(), m_otherTask);
    }
    Report* report = storeReport(m_task, m_cable);
    QVERIFY(report);
    ReportViewModel model;
    QSignalSpy changed(&model, &ReportViewModel::channelPlotViewModelChanged);
    model.setReport(report);
    const QList<QPair<PdEventId, int>> ids =
        eventIds(m_measured[1].measurement, m_measured[1].eventChannels.value(1));
    QCOMPARE(ids.size(), PhaseOnePulses.size());
    const PdEventId id = ids.at(event).first;
    const int index = ids.at(event).second;

    LogCapture log;
    QVERIFY(pick(model, id, log));
    QCOMPARE(log.count({"[ReportViewModel]:"}), 0);
    QCOMPARE(plotCount(report), 1);
    ChannelPlot* plot = report->channelPlots(ChannelPlot::TdrPlot).value(0);
    QVERIFY(plot);
    QCOMPARE(changed.count(), 1);
    ChannelPlotViewModel* plotModel = model.channelPlotViewModel(changed.first().first().toInt());
    QVERIFY(plotModel);
    QCOMPARE(plotModel->channelPlot(), plot);

    // The texts and the event id reach the plot and its view model.
    QTRY_COMPARE(plotModel->title(), GlobalConfiguration::instance()->phaseName(1));
    QTRY_COMPARE(plotModel->additionalTitle(), QStringLiteral("100 m"));
    QTRY_COMPARE(plotModel->userData(), QVariant(id.id()));

    // A copy of phase 1's PD curve over the span, and the event itself.
    settle();
    const QList<ChannelKey> pd = channelsOf(plot, 10002);
    const QList<ChannelKey> events = channelsOf(plot, 10001);
    QCOMPARE(pd.size(), 1);
    QCOMPARE(events.size(), 1);
    const Timespan span = channelSpan(plot, pd.first());
    QVERIFY2(qAbs(span.begin() - begin) < SampleTime && qAbs(span.end() - end) < SampleTime,
             qPrintable(span.toString()));
    const QList<QPair<PdEventId, int>> copied = eventIds(plot, events.first());
    QCOMPARE(copied.size(), 1);
    Q_UNUSED(index);
}

void TestReportViewModel::reportWithoutItsCableKeepsNoPlot()
{
    // The task's cable is known to the program, but not to the report.
    Report* report = storeReport(m_task, nullptr);
    QVERIFY(report);
    QVERIFY(!report->cable(m_cable->id()));
    core()->taskController()->setCurrentMeasurementTask(m_task->entityId());
    ReportViewModel model;
    QSignalSpy changed(&model, &ReportViewModel::channelPlotViewModelChanged);
    QSignalSpy removed(&model, &ReportViewModel::channelPlotViewModelRemoved);
    model.setReport(report);
    const PdEventId id =
        eventIds(m_measured[1].measurement, m_measured[1].eventChannels.value(1)).value(0).first;

    LogCapture log;
    QVERIFY(pick(model, id, log));
    QCOMPARE(log.count({"[ReportViewModel]:", "Can't find cable of report"}), 1);
    QCOMPARE(plotCount(report), 0);
    // The plot appeared and went again.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first(), changed.first().first());
}

void TestReportViewModel::missingPdChannelTakesThePlotBack()
{
    Report* report = storeReport(m_task, m_cable);
    QVERIFY(report);
    ReportViewModel model;
    QSignalSpy changed(&model, &ReportViewModel::channelPlotViewModelChanged);
    QSignalSpy removed(&model, &ReportViewModel::channelPlotViewModelRemoved);
    model.setReport(report);
    const PdEventId id =
        eventIds(m_curveless.measurement, m_curveless.eventChannels.value(0)).value(0).first;

    LogCapture log;
    QVERIFY(pick(model, id, log));
    QCOMPARE(log.count({"[ReportViewModel]:", "Can't find pdChannel in measurement",
                        m_curveless.measurement->entityId().toString()}),
             1);
    QCOMPARE(plotCount(report), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(removed.count(), 1);
}

void TestReportViewModel::measurementsLeavingTheTaskAreDropped()
{
    Task* task = ReportFixture::storeTask(m_cable->id());
    QVERIFY(task);
    const Measured later = addPdMeasurement(task, {{1, {{10e-6, 14e-6}}}});
    QVERIFY(later.measurement);
    Report* report = storeReport(task, m_cable);
    QVERIFY(report);
    // The task's observer takes the smallest free key, the measurement's the next one.
    const int taskKey = AbstractViewModel::generateObserverKey();
    AbstractViewModel::releaseObserverKey(taskKey);
    ReportViewModel model;
    model.setReport(report);
    QVERIFY(!keyIsFree(taskKey) && !keyIsFree(taskKey + 1));

    const PdEventId id = eventIds(later.measurement, later.eventChannels.value(1)).value(0).first;
    LogCapture log;
    QVERIFY(pick(model, id, log));
    QCOMPARE(plotCount(report), 1);

    // A measurement the task lets go of is no longer searched.
    task->removeMeasurement(later.measurement->entityId());
    settle();
    QVERIFY(keyIsFree(taskKey + 1));
    QVERIFY(!keyIsFree(taskKey));
    log.clear();
    model.addTdrPlot(id);
    QCOMPARE(log.count({"[ReportViewModel]:", "Can't find measurement for"}), 1);
    QCOMPARE(plotCount(report), 1);
}

void TestReportViewModel::recommendationFollowsTheReport()
{
    Report* report = storeReport(m_task, m_cable);
    QVERIFY(report);
    report->setText("Replace the joint");
    QVERIFY(waitForWorker());
    ReportViewModel model;
    QSignalSpy recommendation(&model, &ReportViewModel::recommendationChanged);
    model.setReport(report);
    QTRY_COMPARE(recommendation.count(), 1);
    QCOMPARE(recommendation.takeFirst().first().toString(), QStringLiteral("Replace the joint"));

    // A change made elsewhere reaches the screen.
    report->setText("Replace both joints");
    QTRY_COMPARE(recommendation.count(), 1);
    QCOMPARE(recommendation.takeFirst().first().toString(), QStringLiteral("Replace both joints"));

    // Losing the parameter empties the text.
    const Parameter* text =
        static_cast<const Data&>(*report->data())
            .findParameterBySemantic(ManagedDeviceUuid(), ParameterSemanticReportText, -1, -1,
                                     static_cast<QList<const Parameter*>*>(nullptr));
    QVERIFY(text);
    QVERIFY(report->removeParameter(text->key()));
    QCOMPARE(recommendation.count(), 1);
    QCOMPARE(recommendation.takeFirst().first().toString(), QString());
}

void TestReportViewModel::sameRecommendationIsSavedOnce()
{
    Report* report = storeReport(m_task, m_cable);
    QVERIFY(report);
    ReportViewModel model;
    model.setReport(report);
    settle();
    QSignalSpy recommendation(&model, &ReportViewModel::recommendationChanged);
    QSignalSpy saved(core()->reportManager(), &ReportManager::taskCurrentReportChanged);

    model.setRecommendation("Cut out 3 m around the fault");
    model.setRecommendation("Cut out 3 m around the fault");
    QCOMPARE(saved.count(), 1);
    // The screen hears the text back from the report.
    QTRY_COMPARE(recommendation.count(), 1);
    QCOMPARE(recommendation.first().first().toString(),
             QStringLiteral("Cut out 3 m around the fault"));
    bool found = false;
    const Db::ReportEntity stored =
        core()->databaseManager()->reportRepository()->loadReport(report->uuid(), &found);
    QVERIFY(found);
    QCOMPARE(stored.recommendation(), QStringLiteral("Cut out 3 m around the fault"));
}

void TestReportViewModel::recommendationTypedDuringAPrintIsSavedAfterIt()
{
    Report* report = printableReport(m_task, m_cable);
    QVERIFY(report);
    ReportViewModel model;
    model.setReport(report);
    model.setRecommendation("Before the print");
    QCOMPARE(storedRecommendation(report), QStringLiteral("Before the print"));
    settle();
    QSignalSpy recommendation(&model, &ReportViewModel::recommendationChanged);
    QSignalSpy saved(core()->reportManager(), &ReportManager::taskCurrentReportChanged);
    PrintFixture::Watch watch;

    core()->reportManager()->printReport(report->uuid());
    QVERIFY(core()->reportManager()->isReportBusy(report->uuid()));
    model.setRecommendation("Typed during the print");
    model.setRecommendation("Typed again during the print");
    // The report is the worker's: neither written nor saved meanwhile.
    QCOMPARE(saved.count(), 0);
    QCOMPARE(report->text(), QStringLiteral("Before the print"));

    QVERIFY(watch.waitForPrintEnd());
    QCOMPARE(watch.printed.count(), 1);
    QCOMPARE(watch.texts(), QStringList({PrintFixture::info("Report generated")}));
    QVERIFY(!core()->reportManager()->isReportBusy(report->uuid()));
    // The newest text is saved once the job let go of the report, after the print's own save.
    QCOMPARE(storedRecommendation(report), QStringLiteral("Typed again during the print"));
    QCOMPARE(report->text(), QStringLiteral("Typed again during the print"));
    QCOMPARE(saved.count(), 2);
    QTRY_COMPARE(recommendation.isEmpty() ? QString() : recommendation.last().first().toString(),
                 QStringLiteral("Typed again during the print"));

    // Nothing is left waiting: the next print saves nothing more of the view model's.
    saved.clear();
    PrintFixture::Watch second;
    core()->reportManager()->printReport(report->uuid());
    QVERIFY(second.waitForPrintEnd());
    QCOMPARE(saved.count(), 1);
}

void TestReportViewModel::plotsStayAsTheyAreDuringAPrint()
{
    Report* report = printableReport(m_task, m_cable);
    QVERIFY(report);
    ReportViewModel model;
    QSignalSpy changed(&model, &ReportViewModel::channelPlotViewModelChanged);
    QSignalSpy removed(&model, &ReportViewModel::channelPlotViewModelRemoved);
    model.setReport(report);
    const QList<QPair<PdEventId, int>> ids =
        eventIds(m_measured[1].measurement, m_measured[1].eventChannels.value(1));
    LogCapture log;
    QVERIFY(pick(model, ids.at(0).first, log));
    QCOMPARE(plotCount(report), 1);
    const int key = changed.first().first().toInt();
    settle();
    changed.clear();

    PrintFixture::Watch watch;
    core()->reportManager()->printReport(report->uuid());
    QVERIFY(core()->reportManager()->isReportBusy(report->uuid()));
    log.clear();
    model.addTdrPlot(ids.at(1).first);
    model.removePlot(key);
    QCOMPARE(log.count({"[ReportViewModel]:", "Report", "is busy!"}), 2);
    QVERIFY(watch.waitForPrintEnd());
    QCOMPARE(watch.printed.count(), 1);

    // The print found the plot and the report has it still.
    QCOMPARE(plotCount(report), 1);
    QCOMPARE(removed.count(), 0);
    QVERIFY(model.channelPlotViewModel(key));
    // Afterwards the report takes edits again.
    QVERIFY(pick(model, ids.at(1).first, log));
    QCOMPARE(plotCount(report), 2);
    model.removePlot(key);
    QCOMPARE(plotCount(report), 1);
    QCOMPARE(removed.count(), 1);
}

void TestReportViewModel::measuredTaskOnTheReportingScreen()
{
    const MeasuredTaskFixture::MeasuredScene scene = MeasuredTaskFixture::makeMeasuredScene();
    QVERIFY(scene.report);
    Report* report = scene.report;
    // The screen is opened on an older report while another cable's task is current.
    core()->taskController()->setCurrentMeasurementTask(m_otherTask->entityId());
    ReportViewModel model;
    QSignalSpy changed(&model, &ReportViewModel::channelPlotViewModelChanged);
    QSignalSpy recommendation(&model, &ReportViewModel::recommendationChanged);
    model.setReport(report);

    // One view model per TDR plot, with its texts and picture.
    QSet<int> keys;
    for (const QList<QVariant>& arguments : qAsConst(changed))
        keys.insert(arguments.first().toInt());
    QCOMPARE(keys.size(), 3);
    QStringList titles;
    for (const int key : qAsConst(keys)) {
        ChannelPlotViewModel* plotModel = model.channelPlotViewModel(key);
        QVERIFY(plotModel);
        QTRY_VERIFY(!plotModel->additionalTitle().isEmpty());
        QTRY_COMPARE(plotModel->image().size(), QSize(400, 200));
        titles << plotModel->additionalTitle();
    }
    titles.sort();
    QCOMPARE(titles, scene.texts.tdrTitles);
    QTRY_COMPARE(recommendation.count(), 1);
    QCOMPARE(recommendation.first().first().toString(), scene.texts.recommendation);

    // An event of the calibration of phase 1 gives a fourth plot cut from the report's cable.
    Measurement* calibration = scene.measurements.at(1);
    QCOMPARE(calibration->semantic(), 2);
    const QList<ChannelKey> eventChannels = channelsOf(calibration, 10001);
    QCOMPARE(eventChannels.size(), 1);
    const PdEventId id = eventIds(calibration, eventChannels.first()).value(0).first;
    LogCapture log;
    QVERIFY(pick(model, id, log));
    QCOMPARE(log.count({"[ReportViewModel]:"}), 0);
    QCOMPARE(plotCount(report, ChannelPlot::TdrPlot), 4);
    ChannelPlot* plot = report->channelPlots(ChannelPlot::TdrPlot).last();
    const Cable* cable = report->cable(scene.task->cableId());
    QVERIFY(cable);
    const double period =
        cable->velocity(1) > 0.0 ? 2.0 * cable->phaseLength(1) / cable->velocity(1) : 0.0;
    settle();
    const QList<ChannelKey> pd = channelsOf(plot, 10002);
    QCOMPARE(pd.size(), 1);
    const Timespan span = channelSpan(plot, pd.first());
    // The fixture's calibration pulses are 400 and 600 µs apart, sampled at 1 MHz.
    const double begin = 400e-6 - 0.2 * period;
    const double end = std::max(600e-6, 400e-6 + period) + 0.2 * period;
    QVERIFY2(qAbs(span.begin() - begin) < 1e-6 && qAbs(span.end() - end) < 1e-6,
             qPrintable(span.toString()));
}

REPORT_TEST_MAIN(TestReportViewModel)
#include "tst_reportviewmodel.moc"
