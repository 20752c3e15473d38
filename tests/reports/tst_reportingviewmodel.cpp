// The reporting view model: the event selection taken from the mapping plot, the visibility
// flags and the sensitivity level saved into the report's IEC overview.

#include "fixtures/printfixture.h"

#include "db/overviewrepository.h"
#include "reports/reportingviewmodel.h"
#include "reports/reporttemplate.h"
#include "ui/plotscreens/mappingplot.h"

using ReportFixture::core;
using ReportFixture::LogCapture;

namespace {

// Drives a ReportingViewModel from outside, by invoking its slots, emitting the signals of a
// MappingPlot and calling saveSensitivity, and checks the answers with signal spies, captured log
// lines and the overview repository. The core and m_scene are set up once in initTestCase and
// shared. Selection and flags start fresh because each test builds its own model, but the
// repository lives as long as the core, so overviews written by one test are still there for the
// next. The print test therefore makes a scene of its own.
Db::OverviewRepository* overviews()
{
    return core()->databaseManager()->overviewRepository();
}

// Needs i below spy.count(). The list is read back from a QVariant, and a value of another type
// would give an empty list and so a count of 0, not an error.
int eventCount(const QSignalSpy& spy, int i)
{
    return spy.at(i).first().value<QList<UiMappingEvent>>().size();
}

} // namespace

class TestReportingViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyAcceptedEventsAreShownAtFirst();
    void visibilitySlotsAnnounceEveryValue_data();
    void visibilitySlotsAnnounceEveryValue();
    void selectionFollowsTheMappingPlot();
    void deselectingWithoutSelectionIsSilent();
    void sensitivityCreatesTheMissingOverview();
    void sensitivityOfAnUnknownReport();
    void sensitivitySavedDuringAPrintReachesTheDatabaseAfterIt();

private:
    ReportFixture::Scene m_scene;
};

void TestReportingViewModel::initTestCase()
{
    // QSignalSpy keeps arguments as QVariant, so the list type is registered before a spy on
    // eventsSelected is built.
    qRegisterMetaType<QList<UiMappingEvent>>();
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene(true);
    // Later tests dereference m_scene.report without a check. A failure here makes Qt Test skip
    // them.
    QVERIFY(m_scene.report);
}

void TestReportingViewModel::onlyAcceptedEventsAreShownAtFirst()
{
    ReportingViewModel model;
    QVERIFY(model.acceptedEventsVisible());
    QVERIFY(!model.rejectedEventsVisible());
    QVERIFY(!model.unknownEventsVisible());
    QVERIFY(!model.unlocalizedEventsVisible());
    QVERIFY(!model.sensitivityEventsVisible());
    QVERIFY(model.selectedEvents().isEmpty());
}

// Slots are given by bare name because QMetaObject::invokeMethod looks them up that way, while
// signals need the SIGNAL() text that the string constructor of QSignalSpy expects.
void TestReportingViewModel::visibilitySlotsAnnounceEveryValue_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("accepted") << QByteArray("onAcceptedEventsVisibilityChanged")
                              << QByteArray(SIGNAL(acceptedEventsVisibilityChanged(bool)));
    QTest::newRow("rejected") << QByteArray("onRejectedEventsVisibilityChanged")
                              << QByteArray(SIGNAL(rejectedEventsVisibilityChanged(bool)));
    QTest::newRow("unknown") << QByteArray("onUnknownEventsVisibilityChanged")
                             << QByteArray(SIGNAL(unknownEventsVisibilityChanged(bool)));
    QTest::newRow("unlocalized") << QByteArray("onUnlocalizedEventsVisibilityChanged")
                                 << QByteArray(SIGNAL(unlocalizedEventsVisibilityChanged(bool)));
    QTest::newRow("sensitivity") << QByteArray("onSensitivityEventsVisibilityChanged")
                                 << QByteArray(SIGNAL(sensitivityEventsVisibilityChanged(bool)));
}

void TestReportingViewModel::visibilitySlotsAnnounceEveryValue()
{
    QFETCH(QByteArray, slot);
    QFETCH(QByteArray, signal);
    ReportingViewModel model;
    QSignalSpy spy(&model, signal.constData());
    QSignalSpy anyAccepted(&model, &ReportingViewModel::acceptedEventsVisibilityChanged);
    // Each value is sent twice to show that a repeated value is announced too: four calls with two
    // distinct values must give four signals.
    for (const bool visible : {true, true, false, false}) {
        // invokeMethod returns false when no slot has this name and argument type, so a renamed
        // slot fails its row here.
        QVERIFY(QMetaObject::invokeMethod(&model, slot.constData(), Q_ARG(bool, visible)));
        QCOMPARE(spy.last().first().toBool(), visible);
    }
    QCOMPARE(spy.count(), 4);
    // Each slot speaks for its own class only.
    if (slot != "onAcceptedEventsVisibilityChanged")
        QCOMPARE(anyAccepted.count(), 0);
    // The order of this array fixes the indices 0 to 4 chosen below; both have to change together.
    const bool flags[] = {model.acceptedEventsVisible(), model.rejectedEventsVisible(),
                          model.unknownEventsVisible(), model.unlocalizedEventsVisible(),
                          model.sensitivityEventsVisible()};
    const int changed = slot == "onAcceptedEventsVisibilityChanged"      ? 0
                        : slot == "onRejectedEventsVisibilityChanged"    ? 1
                        : slot == "onUnknownEventsVisibilityChanged"     ? 2
                        : slot == "onUnlocalizedEventsVisibilityChanged" ? 3
                                                                         : 4;
    // The last value sent was false, so the driven flag must be false and the others keep their
    // start values, of which only index 0 is true. For "rejected" that expects true, false, false,
    // false, false; for "accepted" all five are false.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(flags[i], i == changed ? false : i == 0);
}

void TestReportingViewModel::selectionFollowsTheMappingPlot()
{
    MappingPlot plot;
    ReportingViewModel model;
    // The model hears the plot's signals only through this connection, so it comes before the
    // first emit.
    model.setMappingView(&plot);
    QSignalSpy selected(&model, &ReportingViewModel::eventsSelected);
    QSignalSpy allDeselected(&model, &ReportingViewModel::allEventsDeselected);

    emit plot.eventsSelected({3, 5});
    QCOMPARE(selected.count(), 1);
    QCOMPARE(eventCount(selected, 0), 2);
    // Compared as a set, so the order in which the model holds the ids does not matter.
    QCOMPARE(model.selectedEventIds(), QSet<int>({3, 5}));
    // Ids the plot does not know give empty events.
    for (const UiMappingEvent& event : model.selectedEvents())
        QVERIFY(event.isEmpty());

    // A partial deselection is announced through eventsSelected with what remains, here the single
    // event for id 5, and not through allEventsDeselected.
    emit plot.eventsDeselected({3});
    QCOMPARE(selected.count(), 2);
    QCOMPARE(eventCount(selected, 1), 1);
    QCOMPARE(allDeselected.count(), 0);

    // Removing the last id switches to the other signal: eventsSelected stays at 2 and
    // allEventsDeselected goes to 1.
    emit plot.eventsDeselected({5});
    QCOMPARE(selected.count(), 2);
    QCOMPARE(allDeselected.count(), 1);
    QVERIFY(model.selectedEvents().isEmpty());

    // Selecting more adds to what is selected.
    emit plot.eventsSelected({7});
    // The selection was empty before 7, so signal 3 carries one event and signal 4, at index 3,
    // carries the two for 7 and 8.
    emit plot.eventsSelected({8});
    QCOMPARE(selected.count(), 4);
    QCOMPARE(eventCount(selected, 3), 2);
    // Deselecting an id that is not selected still reports the selection that is left.
    emit plot.eventsDeselected({99});
    QCOMPARE(selected.count(), 5);
    QCOMPARE(eventCount(selected, 4), 2);
    QCOMPARE(allDeselected.count(), 1);
}

// Covers the three ways to leave an empty selection empty: removing an unknown id, adding nothing
// and removing nothing. Neither signal may fire for them.
void TestReportingViewModel::deselectingWithoutSelectionIsSilent()
{
    MappingPlot plot;
    ReportingViewModel model;
    model.setMappingView(&plot);
    QSignalSpy selected(&model, &ReportingViewModel::eventsSelected);
    QSignalSpy allDeselected(&model, &ReportingViewModel::allEventsDeselected);
    emit plot.eventsDeselected({3});
    emit plot.eventsSelected({});
    emit plot.eventsDeselected({});
    QCOMPARE(selected.count(), 0);
    QCOMPARE(allDeselected.count(), 0);
}

void TestReportingViewModel::sensitivityCreatesTheMissingOverview()
{
    const QUuid report = m_scene.report->uuid();
    // The test proves creation only if phase 1 has no overview yet, so no earlier test may save
    // one for the shared report.
    QVERIFY(!overviews()->iecEntity(report, 1));
    ReportingViewModel model;
    LogCapture log;
    model.saveSensitivity(report, 1, 4.5e-12);
    QVERIFY(!log.contains("could not be saved!"));
    Db::IecEntityPtr entity = overviews()->iecEntity(report, 1);
    QVERIFY(entity);
    QCOMPARE(entity->reportId(), report);
    QCOMPARE(entity->phaseIndex(), 1);
    QCOMPARE(entity->sensitivityLevel(), 4.5e-12);

    // A second level of the phase changes the same overview.
    model.saveSensitivity(report, 1, 6e-12);
    // The count would be 2 if the second call added an overview instead of changing the one found
    // for this report and phase.
    QCOMPARE(overviews()->iecEntities(report).size(), 1);

    // Both reached the database: a fresh read finds the last level.
    QVERIFY(overviews()->load());
    entity = overviews()->iecEntity(report, 1);
    QVERIFY(entity);
    QCOMPARE(entity->sensitivityLevel(), 6e-12);
    QCOMPARE(overviews()->iecEntities(report).size(), 1);
}

void TestReportingViewModel::sensitivityOfAnUnknownReport()
{
    // A fresh random id, so no report in the core can match it.
    const QUuid stranger = QUuid::createUuid();
    ReportingViewModel model;
    LogCapture log;
    model.saveSensitivity(stranger, 0, 3e-12);
    QString uuidText;
    QDebug(&uuidText) << stranger;
    // The id is rendered through QDebug to get the same form as in the log, and trimmed because
    // QDebug puts a space after each streamed item.
    QCOMPARE(log.count({"[ReportingViewModel]", "Report with ", uuidText.trimmed(),
                        "could not be saved!"}),
             1);
    // The overview keeps the level all the same.
    const Db::IecEntityPtr entity = overviews()->iecEntity(stranger, 0);
    QVERIFY(entity);
    QCOMPARE(entity->sensitivityLevel(), 3e-12);
}

void TestReportingViewModel::sensitivitySavedDuringAPrintReachesTheDatabaseAfterIt()
{
    PrintFixture::placeFakeEngine(QStringLiteral("pdf.sh"));
    const ReportFixture::Scene scene = ReportFixture::makeScene(true);
    QVERIFY(scene.report);
    QScopedPointer<ReportTemplate> defaults(ReportTemplate::createDefaultTemplate());
    // The template change is finished before the spy below exists, so its signals do not enter the
    // counts.
    QVERIFY(scene.report->setTemplate(*defaults) && ReportFixture::waitForWorker());
    const QUuid report = scene.report->uuid();
    ReportManager* manager = core()->reportManager();
    ReportingViewModel model;
    QSignalSpy saved(manager, &ReportManager::taskCurrentReportChanged);
    PrintFixture::Watch watch;

    manager->printReport(report);
    // The deferral is exercised only while the job still holds the report, so this has to be true
    // before the levels are saved.
    QVERIFY(manager->isReportBusy(report));
    LogCapture log;
    // Two phases are saved in two calls, yet the final count of 2 leaves room for just one save
    // besides the print's own: the calls made during the job are merged.
    model.saveSensitivity(report, 2, 7e-12);
    model.saveSensitivity(report, 0, 2e-12);
    // The overviews take the levels at once; the report is not saved while the job holds it.
    QCOMPARE(overviews()->iecEntity(report, 2)->sensitivityLevel(), 7e-12);
    QCOMPARE(overviews()->iecEntity(report, 0)->sensitivityLevel(), 2e-12);
    QCOMPARE(saved.count(), 0);

    QVERIFY(watch.waitForPrintEnd());
    QCOMPARE(watch.printed.count(), 1);
    QVERIFY(!manager->isReportBusy(report));
    QVERIFY(!log.contains("could not be saved!"));
    // The print's own save, then the one that was kept back.
    QCOMPARE(saved.count(), 2);
    // Reads the phases from the table itself, so one merged save must have written both 0 and 2.
    const QList<int> stored = PrintFixture::storedPhases(QStringLiteral("iec_overviews"), report);
    QVERIFY(stored.contains(0) && stored.contains(2));
    // Loading again makes the comparisons below use stored levels instead of those set in memory
    // earlier.
    QVERIFY(overviews()->load());
    QVERIFY(overviews()->iecEntity(report, 2));
    QCOMPARE(overviews()->iecEntity(report, 2)->sensitivityLevel(), 7e-12);
    QCOMPARE(overviews()->iecEntity(report, 0)->sensitivityLevel(), 2e-12);
}

REPORT_TEST_MAIN(TestReportingViewModel)
#include "tst_reportingviewmodel.moc"
