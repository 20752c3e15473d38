// The mapping view: axes of the shared set-up, class filters, phase buttons, the charge prefix,
// live and reporting modes, the navigation order and event edits through the real view models
// and jobs.

#include "plotscreentestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "ui/cables/cableplan.h"

#include "core/globalconfiguration.h"
#include "data/displaytexts.h"
#include "data/jobs/channelchangejobs.h"
#include "plots/mappingevent.h"
#include "plots/mappingplotwidget.h"
#include "plots/qwtplotmultisymbolchart.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/rangesliders.h"
#include "ui/kit/spanslider.h"
#include "ui/kit/toolbutton.h"
#include "ui/plotscreens/mappingeventselection.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/mappingplotsetup.h"
#include "viewmodels/plots/mappingplotviewmodel.h"
#include "workertestcase.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <qwt_plot.h>

#include <functional>
#include <memory>

namespace {

// Derives a whole event from a few values. The second amplitude is half the charge, and the two
// positions add up to 100, so position 10 gives 90 from the other side, matching the 0 to 100
// range that setEvents() hands over. Tests that need another voltage or operation mode overwrite
// it on the result. Ids must differ within a list, because the tests look events up by id.
PdEventData pdEvent(int id, const ChannelKey& channel, int phase, double position, double charge,
                    int classification, bool nearEnd = true)
{
    PdEventData event(PdEventId(id), id, channel, phase);
    event.setAmplitudes(charge, charge / 2);
    event.setPositions(position, 100.0 - position);
    // Times follow the id: event 1 lies at 1 ms and its second time 1 µs later, so a higher id is
    // always a later event.
    event.setTimes(id * 1e-3, id * 1e-3 + 1e-6);
    event.setTestVoltage(10000.0);
    event.setClassification(classification);
    event.setOperationMode(2);
    event.setNearEnd(nearEnd);
    return event;
}

// One measurement of phase CablePhase whose PD events the mapping view shows.
struct MappingViewFixture : PlotFixture
{
    // The order counts: the plot gets its task first, and settle() then lets the worker open the
    // channel views. Without that wait setEvents() could find no view to fill.
    MappingViewFixture()
    {
        measurement = addMeasurement(7);
        events = addChannel(measurement, 10001, CablePhase, 1, 3);
        plot = std::make_unique<MappingPlot>();
        plot->setLiveMode(false);
        plot->setTask(task.get());
        // The view models open their channel views on the worker.
        settle();
        // The toolbar test checks widths against these 1280 pixels.
        plot->resize(1280, 800);
    }

    // Hands the whole list to each view open on the channel, so a test that adds events passes the
    // old ones again. With no view open the loop does nothing. The plot's view model follows later
    // through the event loop, which is why callers wait with QTRY_COMPARE before they look at it.
    void setEvents(const QList<PdEventData>& list)
    {
        for (const auto& view : viewsOf<PdEventChannelView>(measurement, events))
            view->setEvents(list, qMakePair(0.0, 100.0));
    }

    MappingPlotViewModel* model() const { return plot->viewModel(CablePhase); }

    // What the plot holds of the phase: every event with the flags it is drawn with.
    QMap<int, QString> heldEvents() const
    {
        // Keyed by id, so two snapshots compare equal whatever order the plot keeps its events in.
        // An id held twice would collapse into one row, which the callers notice by comparing the
        // row count with the event count.
        QMap<int, QString> rows;
        for (const QwtEventSeriesData::Event& event :
             plot->plotWidget()->channel(CablePhase)->eventData()->events()) {
            // 17 significant digits reproduce a double exactly, so equal strings mean equal
            // coordinates, not merely close ones.
            rows.insert(event.id, QStringLiteral("%1 %2 %3 %4")
                                      .arg(event.flags)
                                      .arg(event.tag)
                                      .arg(event.point.x(), 0, 'g', 17)
                                      .arg(event.point.y(), 0, 'g', 17));
        }
        return rows;
    }

    // Finds a part by its object name and gives null if it is absent or of another type. Most
    // callers use the result unchecked, so the part has to exist by then, and renaming it in the
    // plot breaks the tests.
    template <typename T> T* child(const char* name) const
    {
        return plot->findChild<T*>(QLatin1String(name));
    }

    // Set once by the constructor; the fixture does not delete it itself.
    Measurement* measurement = nullptr;
    ChannelKey events;
    // As a member of the derived class it is destroyed before the PlotFixture base, so the plot
    // goes while the task it was given still exists.
    std::unique_ptr<MappingPlot> plot;
};

} // namespace

// Each test builds its own plot or fixture on the stack and drives it through setters, clicks or
// keys. Results are then read from the view models, from the widgets or from the jobs a
// JobRecorder has caught. What outlives a test is shared state such as GlobalConfiguration.
class TestMappingPlot : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, also after a failed one. The unit
    // system lives in a shared instance, so an imperial row would otherwise leak into later tests
    // that expect metres.
    void cleanup()
    {
        finishQueuedJobs();
        GlobalConfiguration::instance()->setUnitSystem(false);
    }

    // first and last bound the prefixes the length axis may choose from. Metric leaves a span from
    // 3 to 9, while imperial has the same number at both ends and so can never change its prefix.
    void lengthAxisFollowsTheUnitSystem_data()
    {
        QTest::addColumn<bool>("imperial");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("metric") << false << 3 << 9;
        QTest::newRow("imperial: plain feet") << true << 6 << 6;
    }

    void lengthAxisFollowsTheUnitSystem()
    {
        QFETCH(bool, imperial);
        QFETCH(int, first);
        QFETCH(int, last);
        // Set before the widget is made, since the axis is expected to carry the right unit
        // straight after set-up.
        GlobalConfiguration::instance()->setUnitSystem(imperial);
        MappingPlotWidget widget;
        setupMappingPlotWidget(&widget);
        const AxisSettings& length = widget.axisSettings(QwtPlot::xBottom);
        QCOMPARE(length.prefixRangeBegin(), first);
        QCOMPARE(length.prefixRangeEnd(), last);
        QCOMPARE(length.baseUnit(), GlobalConfiguration::instance()->lengthUnitText());
        // The charge axis is compared with the same fixed values in both rows, so the unit system
        // must not touch it.
        const AxisSettings& charge = widget.axisSettings(QwtPlot::yLeft);
        QCOMPARE(charge.title(), QStringLiteral("Level"));
        QCOMPARE(charge.prefixRangeBegin(), 2);
        QCOMPARE(charge.prefixRangeEnd(), 2);
        // The phases are numbered 0, 1, 2 and 4; a plain count from 0 to 3 would ask for the wrong
        // channel.
        for (int phase : {0, 1, 2, 4})
            QVERIFY(widget.channel(phase));
    }

    // Each box adds its own bits, and the rows combine them. Valid gives 0x24, not localized 0x40
    // and sensitivity 0x100, so the last two together make 0x140. Unknown gives 0x12 and rejected
    // 0x09, together 0x1B.
    void classBoxesGiveTheClassMask_data()
    {
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<int>("mask");
        QTest::newRow("start: valid only") << QStringList{"validEventsCheckBox"} << 0x24;
        QTest::newRow("not localized and sensitivity")
            << QStringList{"triggeredEventsCheckBox", "sensitivityEventsCheckBox"} << 0x140;
        QTest::newRow("unknown and rejected")
            << QStringList{"unknownEventsCheckBox", "rejectedEventsCheckBox"} << 0x1B;
    }

    void classBoxesGiveTheClassMask()
    {
        QFETCH(QStringList, checked);
        QFETCH(int, mask);
        MappingViewFixture fixture;
        for (const char* name :
             {"validEventsCheckBox", "unknownEventsCheckBox", "rejectedEventsCheckBox",
              "triggeredEventsCheckBox", "sensitivityEventsCheckBox"}) {
            // Boxes not in the list are unchecked explicitly, so the result does not depend on
            // valid events being shown at the start.
            fixture.child<CheckBox>(name)->setChecked(checked.contains(QLatin1String(name)));
        }
        // One set of boxes serves all phases, so every phase's view model must end with the same
        // mask.
        for (int phase : {0, 1, 2, 4})
            QCOMPARE(fixture.plot->viewModel(phase)->visibleEventClasses(), mask);
    }

    // Hides phases one after the other until one is left, then clicks that one's button too. The
    // click must change nothing: the button stays checked, the phase stays visible and no further
    // signal is sent.
    void lastPhaseButtonStaysChecked()
    {
        MappingViewFixture fixture;
        // With the PP phase off only phases 0 to 2 remain, so two clicks are enough to leave
        // showPhase3Button as the last.
        fixture.plot->setPpPhaseEnabled(false);
        fixture.plot->show();
        QSignalSpy visibility(fixture.plot.get(), &MappingPlot::phaseVisibilityChanged);
        for (const char* name : {"showPhase1Button", "showPhase2Button"})
            QTest::mouseClick(fixture.child<ToolButton>(name), Qt::LeftButton);
        QCOMPARE(visibility.count(), 2);
        QVERIFY(!fixture.plot->isPhaseVisible(0));
        auto* last = fixture.child<ToolButton>("showPhase3Button");
        QTest::mouseClick(last, Qt::LeftButton);
        QVERIFY(last->isChecked());
        QVERIFY(fixture.plot->isPhaseVisible(2));
        // Still the two signals of the first two clicks; a third would mean the refused click was
        // announced as a change.
        QCOMPARE(visibility.count(), 2);
    }

    // The limit itself belongs to the larger prefix: 9.9e-9 keeps prefix 2, while exactly 1e-8
    // already gives 3.
    void chargeAxisSwitchesToNanoAtTenNanocoulomb_data()
    {
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("prefix");
        QTest::newRow("9.9 nC") << 9.9e-9 << 2;
        QTest::newRow("10 nC") << 1e-8 << 3;
    }

    // Needs neither task nor events, since the maximum is handed to the slot directly. Begin and
    // end of the range are both checked because the axis must be pinned to one prefix, not merely
    // allowed to use it.
    void chargeAxisSwitchesToNanoAtTenNanocoulomb()
    {
        QFETCH(double, maximum);
        QFETCH(int, prefix);
        MappingPlot plot;
        plot.onMaxDisplayAmplitudeChanged(maximum);
        QCOMPARE(plot.plotWidget()->axisSettings(QwtPlot::yLeft).prefixRangeBegin(), prefix);
        QCOMPARE(plot.plotWidget()->axisSettings(QwtPlot::yLeft).prefixRangeEnd(), prefix);
    }

    // Switches live mode on and off again and checks both directions, so that tools hidden by the
    // first call are proven to come back with the second. The report setting for the cable plan
    // follows each switch.
    void liveModeHidesTheToolsAndStoresThePlan()
    {
        MappingPlot plot;
        plot.show();
        plot.setLiveMode(true);
        for (const char* name : {"manualAnalysisWidget", "pdRangeWidget", "voltageRangeWidget",
                                 "zoomButton", "selectButton"})
            QVERIFY2(plot.findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
        QVERIFY(!GlobalConfiguration::instance()->reportShowCablePlan());
        QVERIFY(plot.findChild<QWidget*>(QStringLiteral("cablePlanWidget"))->isHidden());
        plot.setLiveMode(false);
        QVERIFY(GlobalConfiguration::instance()->reportShowCablePlan());
        QVERIFY(!plot.findChild<QWidget*>(QStringLiteral("cablePlanWidget"))->isHidden());
        QVERIFY(!plot.findChild<QWidget*>(QStringLiteral("pdRangeWidget"))->isHidden());
    }

    // Made in a shown window, the plot makes its hidden parts in later passes: what it was told
    // before they are there, they show once they come; a part that is asked for earlier comes at
    // once.
    void partsMadeLaterShowWhatWasToldMeanwhile_data()
    {
        // The flag decides which tools are hidden, and the steps that need manual analysis run
        // only in the stored row.
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << true;
        QTest::newRow("stored") << false;
    }

    void partsMadeLaterShowWhatWasToldMeanwhile()
    {
        QFETCH(bool, live);
        QWidget window;
        window.resize(1280, 800);
        window.show();
        // The window owns the plots made here as their Qt parent. It is shown before the first one
        // is created, which is the case in which the hidden parts are made later.
        auto* plot = new MappingPlot(&window);
        plot->setLiveMode(live);
        // The arguments stand for valid, unknown, rejected, not localized and sensitivity, in the
        // order of the boxes map below. The call comes before the event loop has run, so the boxes
        // have to pick the values up when they are made.
        plot->setVisibleEventClasses(false, true, false, false, true);
        plot->resize(window.size());
        plot->show();
        auto child = [plot](const char* name) {
            return plot->findChild<QWidget*>(QLatin1String(name));
        };
        // Runs the event loop until all three late parts exist; the checks below use their
        // children without testing for null.
        QTRY_VERIFY(child("bottomToolbarWidget") && child("cablePlanWidget") &&
                    child("rightToolbarWidget"));
        const QMap<QString, bool> boxes{{"validEventsCheckBox", false},
                                        {"unknownEventsCheckBox", true},
                                        {"rejectedEventsCheckBox", false},
                                        {"triggeredEventsCheckBox", false},
                                        {"sensitivityEventsCheckBox", true}};
        for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
            QVERIFY2(plot->findChild<CheckBox*>(it.key())->isChecked() == it.value(),
                     qPrintable(it.key()));
        // Unknown with 0x12 and sensitivity with 0x100 make 0x112. The view models must hold it as
        // well as the boxes, so making the boxes must not write their initial state back.
        for (int phase : {0, 1, 2, 4})
            QCOMPARE(plot->viewModel(phase)->visibleEventClasses(), 0x112);
        QCOMPARE(child("pdRangeWidget")->isHidden(), live);
        QCOMPARE(child("voltageRangeWidget")->isHidden(), live);
        QCOMPARE(child("cablePlanWidget")->isHidden(), live);
        QCOMPARE(plot->findChild<CheckBox*>(QStringLiteral("showCableCheckBox"))->isChecked(),
                 !live);
        // Being made is not being shown: both panels stay hidden until their own button is
        // clicked.
        QVERIFY(child("rightToolbarWidget")->isHidden());
        QVERIFY(child("bottomToolbarWidget")->isHidden());
        // Nothing is selected and nobody has enabled classification yet, so the class buttons are
        // disabled and none is checked.
        for (const char* name : {"validRadioButton", "unknownRadioButton", "rejectedRadioButton"}) {
            QVERIFY2(!child(name)->isEnabled(), name);
            QVERIFY2(!plot->findChild<QRadioButton*>(QLatin1String(name))->isChecked(), name);
        }

        // A second plot, its tools used before its parts came.
        auto* early = new MappingPlot(&window);
        early->setLiveMode(live);
        early->resize(window.size());
        early->show();
        early->raise();
        // There is no QTRY after this click: the panel has to be there and visible as soon as the
        // click returns, not in a later pass.
        QTest::mouseClick(early->findChild<ToolButton*>(QStringLiteral("filterButton")),
                          Qt::LeftButton);
        QWidget* panel = early->findChild<QWidget*>(QStringLiteral("rightToolbarWidget"));
        QVERIFY(panel && panel->isVisible());
        if (!live) {
            QTest::mouseClick(early->findChild<ToolButton*>(QStringLiteral("manualAnalysisButton")),
                              Qt::LeftButton);
            QWidget* bar = early->findChild<QWidget*>(QStringLiteral("bottomToolbarWidget"));
            QVERIFY(bar && bar->isVisible());
            QVERIFY(early->findChild<CheckBox*>(QStringLiteral("triggeredEventsCheckBox"))
                        ->isChecked());
            // Switching manual analysis on also shows the events that are not localized, so the
            // starting mask 0x24 gains 0x40.
            QCOMPARE(early->viewModel(0)->visibleEventClasses(), 0x24 | 0x40);
        }

        // A third plot told before its parts came that the operator may classify and that its
        // task was measured from station B, and, before its filter panel was made, the maxima
        // of its task's events.
        CableManager* cables = CoreContext::instance()->cableManager();
        // The cable manager is shared by both data rows, so each row uses fresh random ids and
        // cannot meet the cable of the other.
        Cable* cable = cables->addCable(QUuid::createUuid());
        Station* stationB = cables->addStation(QUuid::createUuid());
        QVERIFY(cable && stationB);
        cable->setStationB(stationB);
        QVERIFY(cable->stationB());
        MappingViewFixture fixture;
        // The task refers to cable and station by id only. It counts as measured at station B when
        // its station is the one set as B on its cable, so setStationB() has to come first.
        fixture.task->setCableId(cable->id());
        fixture.task->setStationId(cable->stationB()->id());
        QVERIFY(fixture.task->measuredAtStationB());
        auto* told = new MappingPlot(&window);
        told->setLiveMode(live);
        told->resize(window.size());
        told->show();
        told->raise();
        told->setTask(fixture.task.get());
        told->setClassificationEnabled(true);
        // Shows that task and classification were really told before the parts came; otherwise the
        // checks below would pass without testing the late path.
        QVERIFY(!told->findChild<CablePlan*>(QStringLiteral("cablePlanWidget")));
        // The plan comes in the first pass; the passes after it are held back, so that the
        // events arrive before the filter panel and the bar, which the buttons then make.
        QCoreApplication::sendPostedEvents(told, QEvent::MetaCall);
        // Removed events are lost for good, not postponed. From here on only the button clicks can
        // make the remaining parts.
        QCoreApplication::removePostedEvents(told, QEvent::MetaCall);
        auto* plan = told->findChild<CablePlan*>(QStringLiteral("cablePlanWidget"));
        QVERIFY(plan);
        // The measurement from station B was told before the plan existed, so the plan must have
        // picked it up when it was made.
        QVERIFY(plan->isReverted());
        QVERIFY(!told->findChild<QWidget*>(QStringLiteral("rightToolbarWidget")));
        // The events reach the plot's own view of the channel.
        QTRY_COMPARE(viewsOf<PdEventChannelView>(fixture.measurement, fixture.events).size(), 2);
        fixture.setEvents({pdEvent(1, fixture.events, CablePhase, 10.0, 4e-9, 0x04),
                           pdEvent(2, fixture.events, CablePhase, 20.0, 3e-10, 0x04)});
        QTRY_COMPARE(told->viewModel(CablePhase)->events().size(), 2);
        QTest::mouseClick(told->findChild<ToolButton*>(QStringLiteral("filterButton")),
                          Qt::LeftButton);
        auto* pdSlider = told->findChild<PdRangeSlider*>(QStringLiteral("pdRangeSlider"));
        auto* u0Slider = told->findChild<U0RangeSlider*>(QStringLiteral("u0RangeSlider"));
        QVERIFY(pdSlider && u0Slider);
        // The larger of the two charges, 4e-9 against 3e-10, which arrived while the slider did
        // not exist yet.
        QCOMPARE(pdSlider->maxPdLevel(), 4e-9);
        // A slider told the same maximum directly serves as the reference, so the test need not
        // know how a level becomes a slider position or a label.
        PdRangeSlider pdReference;
        pdReference.setMaxPdLevel(4e-9);
        QCOMPARE(pdSlider->slider()->maximum(), pdReference.slider()->maximum());
        QCOMPARE(pdSlider->maxLabel()->text(), pdReference.maxLabel()->text());
        U0RangeSlider u0Reference;
        // 10000 V is the test voltage pdEvent() gives each event.
        u0Reference.setMaxVoltage(10000.0);
        QCOMPARE(u0Slider->maxU0(), u0Reference.maxU0());
        QCOMPARE(u0Slider->slider()->maximum(), u0Reference.slider()->maximum());
        if (!live) {
            // With no event in view the bar's button selects none, which would enable the tools
            // by itself.
            told->setVisibleEventClasses(false, false, false, false, false);
            QTest::mouseClick(told->findChild<ToolButton*>(QStringLiteral("manualAnalysisButton")),
                              Qt::LeftButton);
            QVERIFY(told->eventSelection().selectedIds().isEmpty());
            // With an empty selection these tools can only be enabled because
            // setClassificationEnabled(true) was remembered until the bar was made.
            for (const char* name : {"validRadioButton", "unknownRadioButton",
                                     "rejectedRadioButton", "moveButton", "deleteButton"}) {
                QWidget* tool = told->findChild<QWidget*>(QLatin1String(name));
                QVERIFY2(tool && tool->isEnabled(), name);
            }
        }
    }

    void navigationOrder()
    {
        // Phase, then falling charge, then time; 3 and 4 are equal.
        MappingEvent a(1, 10.0, 5e-10, true, 1.0, 0.0, 0.0, 0x04, 0, 0);
        // The selection hands back pointers to these very objects, and the checks compare
        // addresses. The events are therefore declared before the selection and outlive it.
        MappingEvent b(2, 20.0, 3e-10, true, 1.0, 0.0, 0.0, 0x04, 0, 0);
        MappingEvent c(3, 30.0, 2e-10, true, 1.0, 0.0, 0.0, 0x04, 0, 0);
        MappingEvent d(4, 30.0, 2e-10, true, 1.0, 0.0, 0.0, 0x04, 0, 0);
        // Has the largest charge of all but belongs to phase 1, so it sorts last. Its position 500
        // and its charge 9e-9 both lie outside the area used below.
        MappingEvent outside(5, 500.0, 9e-9, true, 1.0, 0.0, 0.0, 0x04, 0, 1);
        MappingEventSelection selection;
        // Given out of order on purpose of the check that follows: the list has to come back
        // sorted, with a first.
        selection.setEvents({UiMappingEvent(1, &outside), UiMappingEvent(0, &c),
                             UiMappingEvent(0, &a), UiMappingEvent(0, &d), UiMappingEvent(0, &b)});
        QCOMPARE(selection.events().first().event, &a);
        // The negative height makes the rectangle run from 1e-9 down to 0, as on an upward charge
        // axis. With 100 as width it contains events 1 to 4.
        const QRectF area(0.0, 1e-9, 100.0, -1e-9);

        // Without a current event: next the first of the list, even outside; previous the
        // last inside.
        QCOMPARE(selection.nextEvent(area).event, &a);
        // Events 3 and 4 tie in every sort key, so either may come last and the test accepts both.
        const int lastInside = selection.previousEvent(area).event->id();
        QVERIFY(lastInside == 3 || lastInside == 4);
        selection.select(UiMappingEvent(0, &b));
        // The two equal events are one step.
        const UiMappingEvent afterB = selection.nextEvent(area);
        QVERIFY(afterB.event == &c || afterB.event == &d);
        // Whichever of the equal pair is current, the next step must not stop at its twin but go
        // on to the start.
        selection.select(afterB);
        // The last inside wraps to the first inside.
        QCOMPARE(selection.nextEvent(area).event, &a);
        selection.select(UiMappingEvent(0, &a));
        // The same wrap backwards: before the first inside comes the last inside, again either of
        // the equal pair.
        QVERIFY(selection.previousEvent(area).event == &c ||
                selection.previousEvent(area).event == &d);
        selection.select(UiMappingEvent(0, &b));
        QCOMPARE(selection.previousEvent(area).event, &a);
        // Current outside and after everything inside: no step.
        selection.select(UiMappingEvent(1, &outside));
        QVERIFY(!selection.nextEvent(area).event);
        QVERIFY(!selection.previousEvent(area).event);

        // Stashing keeps {1} while the selection is emptied, and the first pop brings it back. The
        // second pop finds nothing stashed and leaves the selection empty instead of keeping the
        // old one.
        selection.select(UiMappingEvent(0, &a));
        selection.stashSelection();
        selection.select(UiMappingEvent());
        selection.popSelection();
        QCOMPARE(selection.selectedIds(), QSet<int>{1});
        selection.popSelection();
        QVERIFY(selection.selectedIds().isEmpty());
    }

    // One key press does two things: it queues a class change for the selected event alone, and it
    // moves the selection on to the next event, so an operator can work through the list by
    // keyboard.
    void classifyingByKeyQueuesTheJobAndSteps()
    {
        MappingViewFixture fixture;
        fixture.plot->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.plot.get()));
        QSignalSpy events(fixture.model(), &MappingPlotViewModel::eventsChanged);
        // Event 1 has class 0x02, which the starting mask 0x24 hides. Without this box the wait
        // for two events would time out.
        fixture.child<CheckBox>("unknownEventsCheckBox")->setChecked(true);
        fixture.setEvents({pdEvent(1, fixture.events, CablePhase, 10.0, 5e-10, 0x02),
                           pdEvent(2, fixture.events, CablePhase, 20.0, 3e-10, 0x04)});
        QTRY_COMPARE(fixture.model()->events().size(), 2);
        QTest::mouseClick(fixture.child<ToolButton>("manualAnalysisButton"), Qt::LeftButton);
        // Manual analysis starts at the first event in navigation order, which is event 1 because
        // 5e-10 is the larger charge.
        QTRY_COMPARE(fixture.plot->eventSelection().selectedIds(), QSet<int>{1});
        QVERIFY(!fixture.child<QWidget>("selectedEventInfoWidget")->isHidden());
        QCOMPARE(fixture.child<QLabel>("pidLabel")->text(), QStringLiteral("1"));
        QCOMPARE(fixture.child<QLabel>("classLabel")->text(), QStringLiteral("0x2"));

        JobRecorder jobs;
        QTest::keyClick(fixture.plot.get(), Qt::Key_F7);
        QTRY_COMPARE(jobs.jobs<Jobs::ChannelSetEventClass>().size(), 1);
        const auto job = jobs.jobs<Jobs::ChannelSetEventClass>().first();
        // 0x08 is one of the two bits behind the rejected box. It is not contained in 0x47, and
        // neither are 0x10 and 0x20.
        QCOMPARE(job->setBits(), 0x08);
        QCOMPARE(job->keepBits(), 0x47);
        QCOMPARE(job->eventIds(), QList<PdEventId>{PdEventId(1)});
        QCOMPARE(fixture.plot->eventSelection().selectedIds(), QSet<int>{2});
    }

    // Deletes twice: two events at once, where the question is answered with Cancel and no job may
    // follow, then a single event, which goes through without a question.
    void deletingManyAsksFirst()
    {
        MappingViewFixture fixture;
        fixture.plot->show();
        fixture.setEvents({pdEvent(1, fixture.events, CablePhase, 10.0, 5e-10, 0x04),
                           pdEvent(2, fixture.events, CablePhase, 20.0, 3e-10, 0x04)});
        QTRY_COMPARE(fixture.model()->events().size(), 2);
        fixture.plot->plotWidget()->selectEvents({1, 2});
        QCOMPARE(fixture.plot->eventSelection().selectedIds(), (QSet<int>{1, 2}));

        JobRecorder jobs;
        QString question;
        // Has to be armed before removeEvents(), because the message box blocks there in an event
        // loop of its own. The timer fires inside that loop, reads the box and closes it. Should
        // no box appear, question stays empty and the comparison below fails.
        QTimer::singleShot(0, [&question]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            question = box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Cancel)->click();
        });
        fixture.plot->removeEvents();
        // Matched letter for letter, so any change to the dialog's wording has to be made here as
        // well.
        QCOMPARE(question, QStringLiteral("Delete Events|Do you realy want to delete 2 events?"));
        QCOMPARE(jobs.jobs<Jobs::ChannelRemoveEvent>().size(), 0);

        // Selecting one event replaces the pair. No timer is armed this time, so a question here
        // would leave the test waiting in the dialog.
        fixture.plot->selectEvent(2);
        fixture.plot->removeEvents();
        QTRY_COMPARE(jobs.jobs<Jobs::ChannelRemoveEvent>().size(), 1);
    }

    // The two events start at opposite ends, so one job with a single end flag could not serve
    // both. Each event must get a job of its own carrying the opposite of its present end.
    void movingSendsEachEventToTheOtherEnd()
    {
        MappingViewFixture fixture;
        fixture.plot->show();
        fixture.setEvents({pdEvent(1, fixture.events, CablePhase, 10.0, 5e-10, 0x04, true),
                           pdEvent(2, fixture.events, CablePhase, 20.0, 3e-10, 0x04, false)});
        QTRY_COMPARE(fixture.model()->events().size(), 2);
        QTest::mouseClick(fixture.child<ToolButton>("manualAnalysisButton"), Qt::LeftButton);
        // Selected after manual analysis is switched on, because that click makes a selection of
        // its own.
        fixture.plot->plotWidget()->selectEvents({1, 2});
        JobRecorder jobs;
        QTest::mouseClick(fixture.child<ToolButton>("moveButton"), Qt::LeftButton);
        QTRY_COMPARE(jobs.jobs<Jobs::ChannelMoveEventTo>().size(), 2);
        QHash<int, bool> ends;
        for (const auto& job : jobs.jobs<Jobs::ChannelMoveEventTo>()) {
            QCOMPARE(job->eventIds().size(), 1);
            ends.insert(job->eventIds().first().id(), job->endFlag());
        }
        // The fallback values are the wrong answers: if the job for event 1 were missing, value()
        // would give true and the comparison would fail.
        QCOMPARE(ends.value(1, true), false);
        QCOMPARE(ends.value(2, false), true);
    }

    // Event 1 has class 0x40, which the starting mask hides, so one event is in view at first.
    // Switching on manual analysis checks the box for such events and brings it in. Its class
    // matches none of the three class buttons.
    void notLocalizedEventShowsNoClass()
    {
        MappingViewFixture fixture;
        fixture.plot->show();
        fixture.setEvents({pdEvent(1, fixture.events, CablePhase, 10.0, 5e-10, 0x40),
                           pdEvent(2, fixture.events, CablePhase, 20.0, 3e-10, 0x04)});
        QTRY_COMPARE(fixture.model()->events().size(), 1);
        QTest::mouseClick(fixture.child<ToolButton>("manualAnalysisButton"), Qt::LeftButton);
        QVERIFY(fixture.child<CheckBox>("triggeredEventsCheckBox")->isChecked());
        QTRY_COMPARE(fixture.model()->events().size(), 2);
        // Selecting the valid event first leaves a button checked, so the next selection has to
        // clear it. Starting with event 1 would pass even if nothing were ever cleared.
        fixture.plot->selectEvent(2);
        QVERIFY(fixture.child<QRadioButton>("validRadioButton")->isChecked());
        fixture.plot->selectEvent(1);
        for (const char* name : {"validRadioButton", "unknownRadioButton", "rejectedRadioButton"}) {
            QVERIFY2(!fixture.child<QRadioButton>(name)->isChecked(), name);
            // No class shown does not mean no class allowed: the buttons stay usable, so the
            // operator can still give the event one.
            QVERIFY2(fixture.child<QRadioButton>(name)->isEnabled(), name);
        }
    }

    // The first two rows have values of ordinary length, such as 4.2e-10 for 420 pC. The last
    // makes the values too long on purpose, and valuesInFull tells the label check to accept
    // shortened ones.
    void topToolbarFitsTheWindow_data()
    {
        QTest::addColumn<bool>("ppPhase");
        QTest::addColumn<int>("operationMode");
        QTest::addColumn<double>("charge");
        QTest::addColumn<bool>("valuesInFull");
        QTest::newRow("three phases, usual values") << false << 2 << 4.2e-10 << true;
        QTest::newRow("PP phase, usual values") << true << 0 << 4.2e-10 << true;
        QTest::newRow("PP phase, longest mode, huge charge") << true << 9 << 0.29 << false;
    }

    // With manual analysis on and one event's values shown, every top-toolbar button gets the
    // width its text needs and the values do not run into the buttons, at 1280 pixels.
    void topToolbarFitsTheWindow()
    {
        QFETCH(bool, ppPhase);
        QFETCH(int, operationMode);
        QFETCH(double, charge);
        QFETCH(bool, valuesInFull);
        MappingViewFixture fixture;
        fixture.plot->setPpPhaseEnabled(ppPhase);
        fixture.plot->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.plot.get()));
        fixture.child<QAbstractButton>("filterButton")->click();
        PdEventData event = pdEvent(1, fixture.events, CablePhase, 42.0, charge, 0x04);
        event.setOperationMode(operationMode);
        fixture.setEvents({event});
        QTRY_COMPARE(fixture.model()->events().size(), 1);
        QTest::mouseClick(fixture.child<ToolButton>("manualAnalysisButton"), Qt::LeftButton);
        fixture.plot->selectEvent(1);
        auto* info = fixture.child<QWidget>("selectedEventInfoWidget");
        QTRY_VERIFY(info->isVisible());
        QCOMPARE(fixture.child<QLabel>("pidLabel")->text(), QStringLiteral("1"));

        auto* toolbar = fixture.child<QWidget>("topToolbarWidget");
        // Guards the premise: if the window came up with another width, the measurements below
        // would say nothing about 1280 pixels.
        QCOMPARE(fixture.plot->width(), 1280);
        // Applies pending layout changes at once instead of in a later pass. The plot's layout
        // goes first because it sets the toolbar's size, which the toolbar's own layout then
        // shares out.
        fixture.plot->layout()->activate();
        toolbar->layout()->activate();
        // The buttons' minimum of 56 lets the layout squeeze them below their texts; only the
        // width the toolbar asks for gives every one its text.
        QVERIFY2(toolbar->sizeHint().width() <= toolbar->width(),
                 qPrintable(QStringLiteral("the toolbar asks for %1 of %2 pixels (values %3)")
                                .arg(toolbar->sizeHint().width())
                                .arg(toolbar->width())
                                .arg(info->sizeHint().width())));
        // Mapped into the toolbar's coordinates, as the buttons are below, because widgets with
        // different parents cannot be compared by their own geometry.
        const QRect infoArea(info->mapTo(toolbar, QPoint(0, 0)), info->size());
        QVERIFY(toolbar->rect().contains(infoArea));
        for (QAbstractButton* button : toolbar->findChildren<QAbstractButton*>()) {
            // Hidden buttons take no place in the layout, so their geometry means nothing.
            if (!button->isVisible())
                continue;
            const QString name = button->objectName();
            QVERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 is %2 wide, its text needs %3")
                                    .arg(name)
                                    .arg(button->width())
                                    .arg(button->sizeHint().width())));
            QVERIFY2(button->width() >= 56, qPrintable(name));
            const QRect area(button->mapTo(toolbar, QPoint(0, 0)), button->size());
            QVERIFY2(toolbar->rect().contains(area), qPrintable(name));
            QVERIFY2(!area.intersects(infoArea), qPrintable(name));
        }
        // Values of the usual lengths are shown in full; an overlong one gives way to the
        // buttons and keeps its full text.
        for (const char* name : {"pdLevelLabel", "voltageLabel", "pidLabel", "positionLabel",
                                 "operationModeLabel", "classLabel"}) {
            auto* label = fixture.child<QLabel>(name);
            if (valuesInFull)
                QVERIFY2(label->width() >= label->sizeHint().width(), name);
            else
                QVERIFY2(label->width() >= label->minimumSizeHint().width(), name);
        }
        // The text is compared, not what is painted, so even a label squeezed below its full width
        // must hold the complete mode text.
        QCOMPARE(fixture.child<QLabel>("operationModeLabel")->text(),
                 operationModeText(operationMode, false));
    }

    // One whole and one fractional number of kilovolts, so that neither a needless decimal nor a
    // lost one goes unnoticed.
    void selectedEventValuesShowTheirUnits_data()
    {
        QTest::addColumn<double>("testVoltage");
        QTest::addColumn<QString>("voltage");
        QTest::newRow("12 kV") << 12000.0 << QStringLiteral("12 kV peak");
        QTest::newRow("2.5 kV") << 2500.0 << QStringLiteral("2.5 kV peak");
    }

    // The test voltage reads number, unit and "peak", each once and one blank apart.
    void selectedEventValuesShowTheirUnits()
    {
        QFETCH(double, testVoltage);
        QFETCH(QString, voltage);
        MappingViewFixture fixture;
        fixture.plot->show();
        PdEventData event = pdEvent(1, fixture.events, CablePhase, 42.0, 4.2e-10, 0x04);
        event.setTestVoltage(testVoltage);
        fixture.setEvents({event});
        QTRY_COMPARE(fixture.model()->events().size(), 1);
        QTest::mouseClick(fixture.child<ToolButton>("manualAnalysisButton"), Qt::LeftButton);
        fixture.plot->selectEvent(1);
        QTRY_VERIFY(fixture.child<QWidget>("selectedEventInfoWidget")->isVisible());
        QCOMPARE(fixture.child<QLabel>("voltageLabel")->text(), voltage);
        // 4.2e-10 is shown with the pico prefix as 420, and the position without decimals. Metres
        // rely on the metric setting that cleanup() restores after each test.
        QCOMPARE(fixture.child<QLabel>("pdLevelLabel")->text(), QStringLiteral("420 pC"));
        QCOMPARE(fixture.child<QLabel>("positionLabel")->text(), QStringLiteral("42 m"));
    }

    // First measures how many model changes one applied position causes, then moves the handle
    // five times without letting the event loop run. The five moves together may cost no more than
    // that one.
    void aFilterDragAppliesItsLatestPosition()
    {
        // A drag moves the handle faster than the events are filtered and drawn: the positions
        // it passed over are not applied one by one, the last one is, in the next pass of the
        // event loop.
        MappingViewFixture fixture;
        fixture.plot->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.plot.get()));
        fixture.child<QAbstractButton>("filterButton")->click();
        QList<PdEventData> events;
        // Charges rise evenly from 1e-10 to 8e-10, so a raised lower limit removes some events and
        // keeps others.
        for (int id = 1; id <= 8; ++id)
            events.append(pdEvent(id, fixture.events, CablePhase, 10.0 * id, id * 1e-10, 0x04));
        fixture.setEvents(events);
        QTRY_COMPARE(fixture.model()->events().size(), 8);
        auto* slider = fixture.child<PdRangeSlider>("pdRangeSlider");
        QTRY_VERIFY(slider->slider()->isEnabled());
        SpanSlider* span = slider->slider();
        // The spies start after the events have arrived, so loading them is not counted as a cost
        // of filtering.
        QSignalSpy changes(fixture.model(), &MappingPlotViewModel::eventsChanged);
        QSignalSpy ranges(slider, &PdRangeSlider::pdLevelRangeChanged);
        // What one position applied changes, with what the slider answers to it.
        fixture.plot->setPdLevelFilterRange(0.0, slider->upperPdLevel());
        // A few passes let the slider's answer to the new range run its course, so that it counts
        // towards this position.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        const int perPosition = changes.size();
        // With a baseline of 0 the limit below could never be met, since at least one change is
        // awaited there.
        QVERIFY(perPosition > 0);
        changes.clear();

        const int top = span->maximum();
        for (int step = 1; step <= 5; ++step)
            span->setLowerValue(top * step / 10);
        // The slider reports each position at once, yet the model has not changed at all, because
        // the event loop has not run in between.
        QVERIFY(ranges.size() >= 5);
        QCOMPARE(changes.size(), 0);
        QTRY_VERIFY(changes.size() > 0);
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        // Five positions cost no more than one.
        QVERIFY2(changes.size() <= perPosition,
                 qPrintable(QStringLiteral("%1 changes, %2 for one position")
                                .arg(changes.size())
                                .arg(perPosition)));
        // Some events must be left and some gone; all or none would also come out if the filter
        // had not worked properly.
        const int shown = fixture.model()->events().size();
        QVERIFY2(shown > 0 && shown < 8, qPrintable(QString::number(shown)));
        // The last position given straight away filters the same.
        fixture.plot->setPdLevelFilterRange(ranges.last().at(0).toDouble(),
                                            ranges.last().at(1).toDouble());
        QCOMPARE(fixture.model()->events().size(), shown);
    }

    // While events only join, the plot takes the new ones alone and paints them into its
    // picture; after every step it holds and shows what it holds and shows when it is handed
    // all events anew, and the selection stays.
    void joiningEventsShowAsAllGivenAnew()
    {
        MappingViewFixture fixture;
        fixture.plot->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.plot.get()));
        // All classes used below fall under these three boxes, so the model's event count can be
        // compared with the full list.
        for (const char* name :
             {"validEventsCheckBox", "unknownEventsCheckBox", "rejectedEventsCheckBox"})
            fixture.child<CheckBox>(name)->setChecked(true);
        MappingPlotWidget* widget = fixture.plot->plotWidget();
        QList<PdEventData> events;
        const int classes[] = {0x04, 0x02, 0x01, 0x24};
        // Spreads the events without randomness, so each run draws the same picture. Positions lie
        // between 1.5 and 97.5, charges between 1e-10 and 4e-9. Id 10, for example, gives 370 % 97
        // = 79 and so position 80.5, 530 % 40 = 10 and so 1.1e-9, and class 0x01.
        const auto join = [&](int from, int to) {
            for (int id = from; id <= to; ++id)
                events.append(pdEvent(id, fixture.events, CablePhase, (id * 37 % 97) + 1.5,
                                      (id * 53 % 40 + 1) * 1e-10, classes[id % 4]));
        };
        struct Step
        {
            const char* name;
            std::function<void()> change;
        };
        // The steps build on each other and must run in this order. The counts go 300, 340, 380,
        // 380, 420 and, after one event leaves and ten join, 429.
        const QList<Step> steps{
            {"first events", [&] { join(1, 300); }},
            {"events joined", [&] { join(301, 340); }},
            {"one selected, events joined",
             [&] {
                 // Selected before more events join, so the later checks show whether the
                 // selection survives each kind of change.
                 fixture.plot->selectEvent(120);
                 join(341, 380);
             }},
            {"an event reclassified", [&] { events[9].setClassification(0x08); }},
            {"events joined after a change", [&] { join(381, 420); }},
            {"an event gone, events joined",
             [&] {
                 // Index 20 is id 21, so index 9 still holds id 10, which the wait below relies
                 // on.
                 events.removeAt(20);
                 join(421, 430);
             }},
        };
        for (const Step& step : steps) {
            step.change();
            fixture.setEvents(events);
            // The count alone does not show when the reclassification has arrived, since it stays
            // at 380. The class of id 10, the event that step changes, is therefore compared too.
            QTRY_VERIFY2(fixture.model()->events().size() == events.size() &&
                             fixture.model()->event(PdEventId(10))->classification() ==
                                 events.at(9).classification(),
                         step.name);
            const QMap<int, QString> rows = fixture.heldEvents();
            QCOMPARE(rows.size(), events.size());
            const QImage picture = fixture.plot->grabPlot().toImage();
            const QSet<int> selected = widget->selectedEvents();
            {
                // Hidden and shown again: the next refresh hands the plot every event.
                const QSignalBlocker quiet(fixture.model());
                const int shown = fixture.model()->visibleEventClasses();
                fixture.model()->setVisibleEventClasses(0);
                fixture.model()->setVisibleEventClasses(shown);
            }
            fixture.plot->onEventsChanged(CablePhase);
            QVERIFY2(fixture.heldEvents() == rows, step.name);
            QCOMPARE(widget->selectedEvents(), selected);
            QVERIFY2(fixture.plot->grabPlot().toImage() == picture, step.name);
        }
        // Only event 120 was ever selected, and it must still be after the later joins, the class
        // change and the removal.
        QCOMPARE(widget->selectedEvents(), QSet<int>{120});
    }

    // A filter step hands the plot the events that left and joined its list, not all of them:
    // after every step of the PD-level and voltage windows and of the shown classes the plot
    // took that way, and holds and shows what it holds and shows when it is handed all events
    // anew.
    void filterStepsShowAsAllGivenAnew()
    {
        MappingViewFixture fixture;
        fixture.plot->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.plot.get()));
        MappingPlotWidget* widget = fixture.plot->plotWidget();
        QList<PdEventData> events;
        const int classes[] = {0x04, 0x02, 0x01, 0x24, 0x10};
        for (int id = 1; id <= 400; ++id) {
            PdEventData event = pdEvent(id, fixture.events, CablePhase, (id * 37 % 97) + 1.5,
                                        (id * 53 % 40 + 1) * 1e-10, classes[id % 5]);
            // Voltages run from 1 to 16 kV in a cycle of 16, so the voltage windows below cut
            // through the events independently of their charge.
            event.setTestVoltage(1000.0 * (id % 16 + 1));
            events.append(event);
        }
        fixture.setEvents(events);
        // Only waits for some events, because those with classes 0x02, 0x01 and 0x10 are hidden by
        // the starting mask.
        QTRY_VERIFY(fixture.model()->events().size() > 0);
        // Looks the box up once and returns a step that flips it. The pointer is captured by value
        // because the local variable is gone when the step runs. Flipping relies on the starting
        // state: valid checked, unknown and rejected not.
        const auto check = [&](const char* name) {
            CheckBox* box = fixture.child<CheckBox>(name);
            return [box] { box->setChecked(!box->isChecked()); };
        };
        struct Step
        {
            const char* name;
            std::function<void()> change;
        };
        // The steps cover events leaving, joining and both at once. When the voltage window jumps
        // from 3 to 12 kV to 9 to 15 kV, events below 9 kV leave while those from 13 to 15 kV
        // join.
        const QList<Step> steps{
            {"PD level narrowed", [&] { fixture.plot->setPdLevelFilterRange(5e-10, 1.0); }},
            {"PD level narrowed again", [&] { fixture.plot->setPdLevelFilterRange(8e-10, 3e-9); }},
            {"voltage narrowed", [&] { fixture.plot->setVoltageFilterRange(3000.0, 12000.0); }},
            {"voltage jumped", [&] { fixture.plot->setVoltageFilterRange(9000.0, 15000.0); }},
            {"voltage widened", [&] { fixture.plot->setVoltageFilterRange(0.0, 20000.0); }},
            {"unknown events shown", check("unknownEventsCheckBox")},
            {"rejected events shown", check("rejectedEventsCheckBox")},
            {"valid events hidden", check("validEventsCheckBox")},
            {"PD level widened", [&] { fixture.plot->setPdLevelFilterRange(0.0, 1.0); }},
        };
        // Counts the refreshes that took only the changes. It must grow in every step; otherwise
        // the plot was handed the full list and the comparison would prove nothing. It is read
        // anew each time, so an earlier step cannot satisfy a later one.
        int applied = fixture.plot->changesApplied();
        for (const Step& step : steps) {
            step.change();
            QTRY_VERIFY2(fixture.plot->changesApplied() > applied, step.name);
            applied = fixture.plot->changesApplied();
            const QMap<int, QString> rows = fixture.heldEvents();
            // Compared before the full hand-over below, so a missing or leftover event shows up
            // here and is not repaired first.
            QCOMPARE(rows.size(), fixture.model()->events().size());
            const QImage picture = fixture.plot->grabPlot().toImage();
            // What a refresh that cannot take the changes does.
            widget->setChannelEvents(CablePhase, fixture.model()->events());
            QVERIFY2(fixture.heldEvents() == rows, step.name);
            QVERIFY2(fixture.plot->grabPlot().toImage() == picture, step.name);
        }
    }

    // Presses and releases a slider handle without moving it. While the handle is held the plot
    // shows no selection, and on release the same event is selected again, in the plot and in the
    // navigation alike.
    void draggingAFilterKeepsTheSelection()
    {
        MappingViewFixture fixture;
        fixture.plot->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.plot.get()));
        fixture.child<QAbstractButton>("filterButton")->click();
        fixture.setEvents({pdEvent(1, fixture.events, CablePhase, 10.0, 5e-10, 0x04),
                           pdEvent(2, fixture.events, CablePhase, 20.0, 3e-10, 0x04)});
        QTRY_COMPARE(fixture.model()->events().size(), 2);
        fixture.plot->selectEvent(2);
        QCOMPARE(fixture.plot->eventSelection().selectedIds(), QSet<int>{2});

        auto* slider = fixture.child<PdRangeSlider>("pdRangeSlider");
        // The slider is usable only after the events have reached it, so the press has to wait for
        // that.
        QTRY_VERIFY(slider->slider()->isEnabled());
        SpanSlider* span = slider->slider();
        const QRect rect = span->spanRect();
        // The left edge of the span at half height is where the lower handle is.
        const QPoint lower(rect.left(), rect.center().y());
        QTest::mousePress(span, Qt::LeftButton, {}, lower);
        QVERIFY(fixture.plot->plotWidget()->selectedEvents().isEmpty());
        QTest::mouseRelease(span, Qt::LeftButton, {}, lower);
        QCOMPARE(fixture.plot->plotWidget()->selectedEvents(), QSet<int>{2});
        QCOMPARE(fixture.plot->eventSelection().selectedIds(), QSet<int>{2});
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class; without it the meta-object code would be missing at link time.
CORVANE_PLOT_SCREEN_TEST_MAIN(TestMappingPlot)
#include "tst_mappingplot.moc"
