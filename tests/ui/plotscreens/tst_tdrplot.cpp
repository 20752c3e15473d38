// The TDR plot driven through its widgets: the detail window of a selected event and its wheel
// zoom, the distance labels, the charge axis, chunk and event navigation, the overview double
// click and the splitter state.

#include "plotscreentestsupport.h"

#include "core/globalconfiguration.h"
#include "plots/mappingevent.h"
#include "plots/qwtplotcursor.h"
#include "plots/qwtplotex.h"
#include "plots/scopeoverviewplotwidget.h"
#include "plots/scopeplotwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/splitter.h"
#include "ui/plotscreens/tdrplot.h"
#include "viewmodels/plots/tdrplotviewmodel.h"
#include "workertestcase.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>
#include <qwt_plot_canvas.h>

#include <cfloat>
#include <memory>

// Drives a TdrPlot through its real widgets and checks what its view models, cursors, axes and
// canvases show for given events, chunks and traces. A fixture holds the measurement and hands
// data to the views, and ShownPlot puts a plot for it on screen. The views also refresh themselves
// from a stored channel that holds no events, so a test waits for the cable data and lets pending
// refreshes run before it hands events over and reads the result. The set-change tests compare a
// plot that went from one event set to another with a second plot that was given the final set
// directly. The metatype lets event lists serve as columns of the data-driven tests.
Q_DECLARE_METATYPE(QList<PdEventData>)

namespace {

// Compares with an absolute tolerance of 1e-12 plus a billionth of the expected value b. For b =
// 10e-6 that allows about 1.01e-12; the absolute part is what lets an expected 0 match at all.
bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-12 + 1e-9 * std::abs(b);
}

// The argument is evaluated once into span_, and the do/while makes the macro a single statement.
// QVERIFY2 returns from the enclosing function on failure, so use it directly in a test slot and
// not in a helper that returns a value.
#define COMPARE_SPAN(actual, lo, hi)                                                               \
    do {                                                                                           \
        const Timespan span_ = (actual);                                                           \
        QVERIFY2(near(span_.begin(), lo) && near(span_.end(), hi), qPrintable(span_.toString()));  \
    } while (false)

// Mouse and wheel input has to go to the canvas, the child widget that covers the plotting area,
// and the picture comparisons grab it without the axes around it.
QWidget* canvasOf(AbstractPlotWidget* plot)
{
    return plot->plot()->canvas();
}

// Sends one event per step, each with an angle delta of 120, the usual size of one wheel notch;
// the sign of steps gives the direction and 0 sends nothing. sendEvent delivers synchronously, so
// the effect can be checked right after the call.
void turnWheel(QWidget* canvas, int steps)
{
    const QPoint pos = canvas->rect().center();
    for (int i = 0; i < std::abs(steps); ++i) {
        QWheelEvent event(pos, canvas->mapToGlobal(pos), QPoint(),
                          QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
    }
}

// An unknown id gives a readable placeholder instead of a null access, so a comparison fails with
// a text that tells the cursor was absent.
QString cursorLabel(AbstractPlotWidget* plot, int id)
{
    QwtPlotCursor* item = plot->cursorItem(id);
    return item ? item->labelTemplate().text() : QStringLiteral("<none>");
}

// Hands the events to the views once their own refreshes have run (a refresh of the empty
// stored channel would replace them) and until the detail plot shows their cursors.
template <typename Plot>
bool showEvents(TdrDataFixture& fixture, Plot& plot, const QList<PdEventData>& events)
{
    // Each event has two cursors, one per pulse, so two events count as shown once the detail
    // lists four ids. After 20 attempts the helper gives up and the caller's QVERIFY fails.
    for (int attempt = 0; attempt < 20; ++attempt) {
        settle();
        fixture.setEvents(events);
        QCoreApplication::processEvents();
        if (plot->detailEventCursorIds().size() == 2 * events.size())
            return true;
    }
    return false;
}

// The cursors a plot draws, in its drawing order, with what each draws.
QStringList drawnCursors(AbstractPlotWidget* plot)
{
    QStringList drawn;
    for (QwtPlotItem* plotItem : plot->plot()->itemList(QwtPlotCursor::Rtti)) {
        const auto* item = static_cast<const QwtPlotCursor*>(plotItem);
        // Parked or hidden items are still attached to the plot but draw nothing; counting them
        // would make two plots with equal pictures differ.
        if (item->isParked() || !item->isVisible())
            continue;
        // Everything that shapes the drawing goes into one string per cursor, so a failed list
        // comparison names the differing property. An item without a plot cursor is listed with id
        // 0.
        drawn << QStringLiteral("%1@%2 z%3 pen%4/%5 label%6:%7 align%8")
                     .arg(item->plotCursor() ? item->plotCursor()->id() : 0)
                     .arg(item->cursorValue())
                     .arg(item->z())
                     .arg(int(item->linePen().style()))
                     .arg(item->linePen().width())
                     .arg(int(item->testLabelFlag(QwtPlotCursor::LabelVisible)))
                     .arg(item->cursorLabel().text())
                     .arg(int(item->labelAlignment()));
    }
    return drawn;
}

// Joins the ids key by key in the order the model keeps them, so comparing two models also
// compares the order of their cursors and not just the set.
QList<int> modelCursorIds(TdrPlotViewModel* model)
{
    QList<int> ids;
    for (int key : model->keys()) {
        for (const auto& pair : model->cursorsByKey(key))
            ids << pair.first->id();
    }
    return ids;
}

// A PD trace of 101 points over [begin, end].
QVector<QPointF> trace(double begin, double end)
{
    // The last point falls exactly on end, as i = 100 cancels the division. The values run as a
    // sawtooth from 0 to 6e-10; over 0 to 100 µs the points lie 1 µs apart.
    QVector<QPointF> points;
    for (int i = 0; i <= 100; ++i)
        points.append(QPointF(begin + i * (end - begin) / 100, (i % 7) * 1e-10));
    return points;
}

// A plot that shows the fixture's measurement, on screen at the scene size.
struct ShownPlot
{
    // The plot gets raw pointers to the fixture's task and measurement, so the fixture must be
    // declared before the ShownPlot and thereby outlive it.
    explicit ShownPlot(TdrDataFixture& fixture, bool overview = false)
    {
        plot = std::make_unique<TdrPlot>();
        plot->resize(1280, 800);
        // As the hosts configure it.
        plot->setInteractionEnabled(true);
        plot->setOverviewVisible(overview);
        plot->show();
        plot->setMeasurement(fixture.task.get(), fixture.measurement);
        // Runs what setting the measurement has started, so that a test begins with a plot whose
        // first refreshes lie behind it.
        settle();
    }
    TdrPlot* operator->() const { return plot.get(); }
    std::unique_ptr<TdrPlot> plot;
};

// The events again, on the fixture's event channel.
QList<PdEventData> onChannel(QList<PdEventData> events, const ChannelKey& channel)
{
    // The data rows are built before a fixture exists and carry an empty channel key, so each
    // event is built again with the real one. Only the id, both times and the classification are
    // carried over; a further property used in a row has to be copied here too. The list is taken
    // by value, so the caller's rows stay unchanged.
    for (PdEventData& event : events) {
        PdEventData moved(event.id(), event.id().id(), channel, CablePhase);
        moved.setTimes(event.time(), event.secondTime());
        moved.setNearEnd(true);
        moved.setClassification(event.classification());
        event = moved;
    }
    return events;
}

// Hands each plot its set until both show them after two rounds of the worker in a row: showing
// a set moves the window, and the views' refresh of the new window from the stored channel
// (which holds no events) takes them away once.
bool showBothSteadily(TdrDataFixture& oneFixture, TdrPlot& one, const QList<PdEventData>& oneSet,
                      TdrDataFixture& otherFixture, TdrPlot& other,
                      const QList<PdEventData>& otherSet)
{
    const QList<PdEventData> first = onChannel(oneSet, oneFixture.events);
    const QList<PdEventData> last = onChannel(otherSet, otherFixture.events);
    // Counts rounds in a row in which both plots show their sets. If both are empty in round one
    // and filled by it, rounds two and three raise the count to 2 and end the loop; a refresh that
    // takes the events away in between sets it back to 0.
    int steady = 0;
    for (int round = 0; round < 40 && steady < 2; ++round) {
        // The worker runs before the look at the plots, so a set that was handed over in the last
        // round counts only if it has outlived the refresh it caused.
        settle();
        const bool oneShows = one.detailEventCursorIds().size() == 2 * first.size();
        const bool otherShows = other.detailEventCursorIds().size() == 2 * last.size();
        steady = oneShows && otherShows ? steady + 1 : 0;
        // Only the plot that lost its events gets them again. Handing them over to the other one
        // as well could start another refresh there and disturb its steady state.
        if (!oneShows)
            oneFixture.setEvents(first);
        if (!otherShows)
            otherFixture.setEvents(last);
    }
    return steady == 2;
}

} // namespace

class TestTdrPlot : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // Follows one window through selection, zoom, reset, a late second pulse and deselection. The
    // steps build on each other: every expected span depends on the factor the step before has
    // left.
    void detailWindowFollowsTheEventAndTheWheel()
    {
        // 2 × 800 m ÷ 1.6e8 m/s: a width of 10 µs.
        TdrDataFixture fixture(800.0, 1.6e8);
        ShownPlot plot(fixture);
        TdrPlotViewModel* detail = plot->detailModel(CablePhase);
        QTRY_VERIFY(near(detail->width(), 10e-6));

        // At the factor 0.1 the window opens 1 µs before the first pulse, at 99 µs. It closes a
        // tenth of the width after 100 + 10 = 110 µs, at 111 µs, because the second pulse at 104
        // µs lies before that.
        MappingEvent event(5, 100.0, 1e-9, true, 100e-6, 104e-6, 0.0, 0x04, 0, CablePhase);
        QVERIFY(plot->setEvent(UiMappingEvent(CablePhase, &event)));
        COMPARE_SPAN(detail->viewTimespan(), 99e-6, 111e-6);
        // Another phase extracts nothing while the event is shown.
        QVERIFY(plot->detailModel(0)->viewTimespan().isNull());

        QWidget* canvas = canvasOf(plot->ui().scopeDetailsPlot);
        // One notch changes the factor by 0.1, so ten lead from 0.1 to 1.1 and the other five must
        // stop at the limit. Only the begin moves: 100 - 1.1 × 10 = 89 µs, while the end stays at
        // 111 µs.
        turnWheel(canvas, 15);
        QCOMPARE(plot->preTriggerFactor(), 1.1);
        COMPARE_SPAN(detail->viewTimespan(), 89e-6, 111e-6);
        // Axis 2 is the bottom axis in Qwt. With the window opened this far before the event, its
        // time axis must also label the negative values.
        QVERIFY(plot->ui().scopeDetailsPlot->axisSettings(2).isNegativeLabelsVisible());
        turnWheel(canvas, -15);
        QCOMPARE(plot->preTriggerFactor(), 0.1);

        // Three notches take the factor to 0.4, so that the right click below has something to
        // reset.
        turnWheel(canvas, 3);
        QTest::mousePress(canvas, Qt::RightButton, Qt::NoModifier, canvas->rect().center());
        QTest::mouseRelease(canvas, Qt::RightButton, Qt::NoModifier, canvas->rect().center());
        QCOMPARE(plot->preTriggerFactor(), 0.1);
        COMPARE_SPAN(detail->viewTimespan(), 99e-6, 111e-6);

        // The second pulse at 115 µs lies beyond 100 + 10 = 110 µs, so now it sets the end: 115 +
        // 1 = 116 µs.
        MappingEvent late(6, 100.0, 1e-9, true, 100e-6, 115e-6, 0.0, 0x04, 0, CablePhase);
        QVERIFY(plot->setEvent(UiMappingEvent(CablePhase, &late)));
        COMPARE_SPAN(detail->viewTimespan(), 99e-6, 116e-6);
        // The same event again changes nothing.
        QVERIFY(plot->setEvent(UiMappingEvent(CablePhase, &late)));
        COMPARE_SPAN(detail->viewTimespan(), 99e-6, 116e-6);

        // Clearing the event returns to browsing.
        QVERIFY(!plot->setEvent(UiMappingEvent()));
        QVERIFY(!plot->isEventViewActive());
        QVERIFY(detail->viewTimespan().isNull());
    }

    void wheelResetsTheZoomOutSwitchOnce()
    {
        TdrDataFixture fixture(800.0, 1.6e8);
        ShownPlot plot(fixture);
        QTRY_VERIFY(near(plot->detailModel(CablePhase)->width(), 10e-6));
        MappingEvent event(5, 100.0, 1e-9, true, 100e-6, 104e-6, 0.0, 0x04, 0, CablePhase);
        plot->setEvent(UiMappingEvent(CablePhase, &event));
        // The signal tells the host to uncheck its zoom-out box. The spy counts from before the
        // switch is used, so the counts below cover the whole sequence.
        QSignalSpy reset(plot.plot.get(), &TdrPlot::zoomOutReset);

        plot->onZoomOutStateChanged(Qt::Checked);
        QCOMPARE(plot->preTriggerFactor(), 1.1);
        COMPARE_SPAN(plot->detailModel(CablePhase)->viewTimespan(), 89e-6, 111e-6);
        // The first notch leaves the switched state: the factor goes from 1.1 to 1.0 and the host
        // is told once.
        turnWheel(canvasOf(plot->ui().scopeDetailsPlot), -1);
        QCOMPARE(reset.count(), 1);
        QVERIFY(near(plot->preTriggerFactor(), 1.0));
        // The host unchecks its box; that state change is swallowed once.
        plot->onZoomOutStateChanged(Qt::Unchecked);
        QVERIFY(near(plot->preTriggerFactor(), 1.0));
        // The switch is already reset, so a further notch only changes the factor and the count
        // stays at 1.
        turnWheel(canvasOf(plot->ui().scopeDetailsPlot), -1);
        QCOMPARE(reset.count(), 1);

        // Without zoom the wheel does nothing.
        plot->setInteractionEnabled(false);
        const double factor = plot->preTriggerFactor();
        turnWheel(canvasOf(plot->ui().scopeDetailsPlot), 1);
        QCOMPARE(plot->preTriggerFactor(), factor);
    }

    void distanceLabelsReadMetres()
    {
        TdrDataFixture fixture(1000.0, 1.7e8);
        ShownPlot plot(fixture, true);
        // The velocity reaches the model unchanged, so an exact comparison is enough. It has to be
        // there before any distance is read, since the labels are calculated from it.
        QTRY_VERIFY(plot->detailModel(CablePhase)->cableVelocity() == 1.7e8);
        QVERIFY(showEvents(fixture, plot, {tdrEvent(7, fixture.events, CablePhase, 10e-6, 15e-6)}));
        // The label function takes a position on the axis, so the axis offset is added to the
        // delay. The pulse runs there and back: 2 µs × 1.7e8 m/s ÷ 2 = 170 m.
        const double offset = plot->ui().scopeDetailsPlot->axisSettings(2).offset();
        QCOMPARE(plot->distanceLabel(offset + 2e-6), QStringLiteral("170 m"));

        // The distance cursor joins the event cursors: its id is none of theirs.
        ScopePlotWidget* detail = plot->ui().scopeDetailsPlot;
        plot->setDistanceCursorVisibility(true);
        QVERIFY(detail->cursorItem(plot->distanceCursor()->id()));
        for (int id : plot->detailEventCursorIds())
            QVERIFY2(detail->cursorItem(id), qPrintable(QString::number(id)));
        QVERIFY(!plot->detailEventCursorIds().contains(plot->distanceCursor()->id()));
        QVERIFY(cursorLabel(detail, plot->distanceCursor()->id()).endsWith(QStringLiteral(" m")));
        plot->setDistanceCursorVisibility(false);
        // Hiding takes the item off the plot, while the cursor object stays and can still be asked
        // for its id.
        QVERIFY(!detail->cursorItem(plot->distanceCursor()->id()));
    }

    void eventPairLabelsReadTheSiteDistance()
    {
        TdrDataFixture fixture(1000.0, 1.6e8);
        ShownPlot plot(fixture, true);
        QTRY_VERIFY(plot->detailModel(CablePhase)->cableVelocity() == 1.6e8);
        QVERIFY(showEvents(fixture, plot, {tdrEvent(8, fixture.events, CablePhase, 10e-6, 15e-6)}));
        ScopePlotWidget* detail = plot->ui().scopeDetailsPlot;
        // The first pulse has the negated event id and the second the plain one. They lie 5 µs
        // apart, which is 5e-6 × 1.6e8 ÷ 2 = 400 m; on the 1000 m cable the second label reads the
        // rest, 600 m.
        QCOMPARE(cursorLabel(detail, -8), QStringLiteral("0 m"));
        QCOMPARE(cursorLabel(detail, 8), QStringLiteral("600 m"));
        QCOMPARE(detail->partnerOf(-8), 8);
    }

    void aRefreshOfTheShownEventsKeepsTheirCursorsOnTheDetail_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("distance");
        // The worker refreshes a view whenever its window or the channel changes: with the
        // same event (a narrower window), and with the event a new delivery located.
        QTest::newRow("same event") << 8 << QStringLiteral("600 m");
        // The second pulse of event 9 comes at 14 µs: 4 µs × 1.6e8 m/s ÷ 2 = 320 m, and 1000 - 320
        // = 680 m.
        QTest::newRow("next event") << 9 << QStringLiteral("680 m");
    }

    void aRefreshOfTheShownEventsKeepsTheirCursorsOnTheDetail()
    {
        QFETCH(int, id);
        QFETCH(QString, distance);
        TdrDataFixture fixture(1000.0, 1.6e8);
        ShownPlot plot(fixture, true);
        QTRY_VERIFY(plot->detailModel(CablePhase)->cableVelocity() == 1.6e8);
        QVERIFY(showEvents(fixture, plot, {tdrEvent(8, fixture.events, CablePhase, 10e-6, 15e-6)}));
        ScopePlotWidget* detail = plot->ui().scopeDetailsPlot;
        // What the detail shows after each report of the view: a report that reaches the GUI
        // thread late is read then, so no report may find the events gone.
        QStringList shown;
        // Reads the detail plot from within the model's signal, so a state that lasts only between
        // two reports is recorded too; a look after the whole update would miss it.
        const auto record = [&] {
            QStringList labels;
            for (int cursor : plot->detailEventCursorIds())
                labels << QString::number(cursor) + QLatin1Char('=') + cursorLabel(detail, cursor);
            shown << labels.join(QLatin1Char(' '));
        };
        connect(plot->detailModel(CablePhase), &TdrPlotViewModel::cursorsChanged, this, record);
        const double second = id == 8 ? 15e-6 : 14e-6;
        fixture.setEvents({tdrEvent(id, fixture.events, CablePhase, 10e-6, second)});
        // Both places of %1 take the id, which gives "-8=0 m 8=600 m" for event 8. This also fixes
        // the order, first pulse before second.
        const QString expected = QStringLiteral("-%1=0 m %1=%2").arg(id).arg(distance);
        // The reports must arrive during setEvents itself, as no event loop runs in between.
        // Without this check an empty list would let the loop below pass without comparing
        // anything.
        QVERIFY(!shown.isEmpty());
        for (const QString& state : qAsConst(shown))
            QVERIFY2(state == expected, qPrintable(shown.join(QStringLiteral(" | "))));
    }

    void aNewEventSetDrawsAsTheSameSetShownFresh_data()
    {
        QTest::addColumn<QList<PdEventData>>("before");
        QTest::addColumn<QList<PdEventData>>("after");
        // Whether the detail plot goes on using the same cursor item for event 2, or replaces it
        // when it takes the new set.
        QTest::addColumn<bool>("kept");
        // The events channel of each fixture is put in when the events are handed over.
        const auto pair = [](int id, double first, double second) {
            return tdrEvent(id, ChannelKey(), CablePhase, first * 1e-6, second * 1e-6);
        };
        const QList<PdEventData> two{pair(1, 10, 15), pair(2, 20, 24)};
        QTest::newRow("later pulses move")
            << two << QList<PdEventData>{pair(1, 10, 16), pair(2, 20, 23)} << true;
        QTest::newRow("one leaves, one comes behind")
            << two << QList<PdEventData>{pair(2, 20, 24), pair(3, 30, 33)} << true;
        QTest::newRow("the same set again") << two << two << true;
        // Event 2 now stands behind a newcomer, so its cursors no longer lead the set and its item
        // is not expected to be kept.
        QTest::newRow("one comes in front") << QList<PdEventData>{pair(2, 20, 24)} << two << false;
        QTest::newRow("a pair's pulses change places")
            << two << QList<PdEventData>{pair(1, 10, 15), pair(2, 24, 20)} << true;
    }

    void aNewEventSetDrawsAsTheSameSetShownFresh()
    {
        QFETCH(QList<PdEventData>, before);
        QFETCH(QList<PdEventData>, after);
        QFETCH(bool, kept);
        TdrDataFixture renewedFixture(1000.0, 1.6e8);
        ShownPlot renewed(renewedFixture);
        TdrDataFixture freshFixture(1000.0, 1.6e8);
        ShownPlot fresh(freshFixture);
        QTRY_VERIFY(renewed->detailModel(CablePhase)->cableVelocity() == 1.6e8);
        QTRY_VERIFY(fresh->detailModel(CablePhase)->cableVelocity() == 1.6e8);
        // One plot starts with the old set, the other shows the final set from the start and
        // serves as the reference for everything compared below.
        QVERIFY(showBothSteadily(renewedFixture, *renewed.plot, before, freshFixture, *fresh.plot,
                                 after));
        ScopePlotWidget* detail = renewed->ui().scopeDetailsPlot;
        // Event 2 is in both sets.
        QwtPlotCursor* item = detail->cursorItem(-2);
        QVERIFY(item);

        // Handed over in one step with the pictures: the views' own refresh of a moved window
        // would take the events away again.
        renewedFixture.setEvents(onChannel(after, renewedFixture.events));
        QCOMPARE(renewed->detailEventCursorIds(), fresh->detailEventCursorIds());
        QCOMPARE(detail->cursorItem(-2) == item, kept);
        for (int id : renewed->detailEventCursorIds()) {
            QCOMPARE(cursorLabel(detail, id), cursorLabel(fresh->ui().scopeDetailsPlot, id));
            QCOMPARE(detail->cursorPosition(id), fresh->ui().scopeDetailsPlot->cursorPosition(id));
            QCOMPARE(detail->partnerOf(id), -id);
        }
        const QImage picture = canvasOf(detail)->grab().toImage();
        const QImage expected = canvasOf(fresh->ui().scopeDetailsPlot)->grab().toImage();
        // Two null images compare equal, so a failed grab would otherwise pass as a match.
        QVERIFY(!picture.isNull());
        QVERIFY(picture == expected);
    }

    void aChangedEventSetShowsAsTheSameSetShownFresh_data()
    {
        QTest::addColumn<QList<PdEventData>>("before");
        QTest::addColumn<QList<PdEventData>>("after");
        // Whether the models report a change that the strip follows cursor by cursor (else
        // both take the set anew), and whether the detail plot follows it so too.
        QTest::addColumn<bool>("changed");
        // Separate from the strip's column because the two plots can take the same change
        // differently, as the row with the exchanged pulses shows.
        QTest::addColumn<bool>("detailChanged");
        const auto pair = [](int id, double first, double second) {
            return tdrEvent(id, ChannelKey(), CablePhase, first * 1e-6, second * 1e-6);
        };
        const QList<PdEventData> three{pair(1, 10, 15), pair(2, 20, 24), pair(3, 30, 36)};
        QTest::newRow("a later pulse moves")
            << three << QList<PdEventData>{pair(1, 10, 15), pair(2, 20, 25), pair(3, 30, 36)}
            << true << true;
        // The pulse moves by 0.1 ns, too little to see, yet the change must still be reported and
        // followed.
        QTest::newRow("a pulse moves within its pixel")
            << three << QList<PdEventData>{pair(1, 10, 15), pair(2, 20, 24.0001), pair(3, 30, 36)}
            << true << true;
        QTest::newRow("the first pulses move")
            << three << QList<PdEventData>{pair(1, 10, 15), pair(2, 19, 24), pair(3, 31, 36)}
            << true << true;
        QTest::newRow("one comes behind")
            << three << three + QList<PdEventData>{pair(4, 40, 47)} << true << true;
        QTest::newRow("one leaves in the middle")
            << three << QList<PdEventData>{pair(1, 10, 15), pair(3, 30, 36)} << true << true;
        QTest::newRow("one leaves, one moves, one comes behind")
            << three << QList<PdEventData>{pair(1, 10, 15), pair(2, 20, 23), pair(5, 50, 52)}
            << true << true;
        // The strip follows the turned pair by its cursors, but the detail plot takes the whole
        // set anew.
        QTest::newRow("a pair's pulses change places")
            << three << QList<PdEventData>{pair(1, 10, 15), pair(2, 24, 20), pair(3, 30, 36)}
            << true << false;
        // The same three events in another order: the remaining events must keep their order for a
        // change to be followed cursor by cursor.
        QTest::newRow("two change places")
            << three << QList<PdEventData>{pair(1, 10, 15), pair(3, 30, 36), pair(2, 20, 24)}
            << false << false;
        // A newcomer may only be added behind the events that stay; between them it makes the set
        // renewed.
        QTest::newRow("one comes between") << three
                                           << QList<PdEventData>{pair(1, 10, 15), pair(4, 25, 28),
                                                                 pair(2, 20, 24), pair(3, 30, 36)}
                                           << false << false;
        QTest::newRow("none stays")
            << three << QList<PdEventData>{pair(6, 10, 15), pair(7, 20, 24)} << false << false;
    }

    void aChangedEventSetShowsAsTheSameSetShownFresh()
    {
        QFETCH(QList<PdEventData>, before);
        QFETCH(QList<PdEventData>, after);
        QFETCH(bool, changed);
        QFETCH(bool, detailChanged);
        TdrDataFixture changedFixture(1000.0, 1.6e8);
        ShownPlot changedPlot(changedFixture, true);
        TdrDataFixture freshFixture(1000.0, 1.6e8);
        ShownPlot fresh(freshFixture, true);
        QTRY_VERIFY(changedPlot->detailModel(CablePhase)->cableVelocity() == 1.6e8);
        QTRY_VERIFY(fresh->detailModel(CablePhase)->cableVelocity() == 1.6e8);
        for (TdrDataFixture* fixture : {&changedFixture, &freshFixture})
            fixture->setPd(trace(0.0, 100e-6));
        // Both plots hold the same trace and have the same size, so any difference left at the end
        // comes from the way the cursors were updated.
        QVERIFY(showBothSteadily(changedFixture, *changedPlot.plot, before, freshFixture,
                                 *fresh.plot, after));

        // The counters add up over the life of the plot, and filling it has already raised them,
        // so only the difference to this state tells which path the next change takes.
        const TdrPlot::CursorSetPaths overviewBefore = changedPlot->overviewCursorPaths();
        const TdrPlot::CursorSetPaths detailBefore = changedPlot->detailCursorPaths();
        changedFixture.setEvents(onChannel(after, changedFixture.events));
        TdrPlotViewModel* overviewModel = changedPlot->overviewModel(CablePhase);
        const int key = overviewModel->keys().value(0, -1);
        // A renewed set is the opposite of a reported change. The key falls back to -1 when the
        // model holds none.
        QCOMPARE(!overviewModel->cursorChanges(key).renewed, changed);
        // The plots took the change by its cursors, not as a set made anew (which would show
        // the same): a pair turned round is restyled as a fresh set would style it.
        const auto tookChange = [](const TdrPlot::CursorSetPaths& before,
                                   const TdrPlot::CursorSetPaths& now, bool change) {
            // Exactly one counter may move. If both grew, the plot would have followed the change
            // and then rebuilt the set as well, with a picture that gives no hint of it.
            return change ? now.changed > before.changed && now.whole == before.whole
                          : now.changed == before.changed && now.whole > before.whole;
        };
        QVERIFY(tookChange(overviewBefore, changedPlot->overviewCursorPaths(), changed));
        QVERIFY(tookChange(detailBefore, changedPlot->detailCursorPaths(), detailChanged));
        for (auto models :
             {qMakePair(overviewModel, fresh->overviewModel(CablePhase)),
              qMakePair(changedPlot->detailModel(CablePhase), fresh->detailModel(CablePhase))})
            QCOMPARE(modelCursorIds(models.first), modelCursorIds(models.second));
        QCOMPARE(changedPlot->detailEventCursorIds(), fresh->detailEventCursorIds());
        // The two plots are of different widget types, so the pairs are spelled with the common
        // base class to fit into one list.
        for (auto plots : {qMakePair<AbstractPlotWidget*, AbstractPlotWidget*>(
                               changedPlot->ui().scopeOverviewPlot, fresh->ui().scopeOverviewPlot),
                           qMakePair<AbstractPlotWidget*, AbstractPlotWidget*>(
                               changedPlot->ui().scopeDetailsPlot, fresh->ui().scopeDetailsPlot)}) {
            QVERIFY(plots.first && plots.second);
            QCOMPARE(drawnCursors(plots.first), drawnCursors(plots.second));
            // Two plots without cursors would also compare equal, so the lists must hold
            // something.
            QVERIFY(!drawnCursors(plots.first).isEmpty());
            for (int id : changedPlot->detailEventCursorIds())
                QCOMPARE(plots.first->partnerOf(id), plots.second->partnerOf(id));
            const QImage picture = canvasOf(plots.first)->grab().toImage();
            const QImage expected = canvasOf(plots.second)->grab().toImage();
            QVERIFY(!picture.isNull());
            QVERIFY2(picture == expected, qPrintable(plots.first->objectName()));
        }
    }

    void aStripToldToShowNoneLetsGoOfItsCursors()
    {
        const auto pair = [](int id, double first, double second) {
            return tdrEvent(id, ChannelKey(), CablePhase, first * 1e-6, second * 1e-6);
        };
        TdrDataFixture fixture(1000.0, 1.6e8);
        ShownPlot plot(fixture, true);
        // Serves only as the second plot that showBothSteadily needs; it gets the same set and is
        // not looked at afterwards.
        TdrDataFixture otherFixture(1000.0, 1.6e8);
        ShownPlot other(otherFixture, true);
        QTRY_VERIFY(plot->detailModel(CablePhase)->cableVelocity() == 1.6e8);
        QTRY_VERIFY(other->detailModel(CablePhase)->cableVelocity() == 1.6e8);
        for (TdrDataFixture* each : {&fixture, &otherFixture})
            each->setPd(trace(0.0, 100e-6));
        const QList<PdEventData> two{pair(1, 10, 15), pair(2, 20, 24)};
        QVERIFY(showBothSteadily(fixture, *plot.plot, two, otherFixture, *other.plot, two));
        AbstractPlotWidget* strip = plot->ui().scopeOverviewPlot;
        QVERIFY(!drawnCursors(strip).isEmpty());

        plot->setOverviewCursorMask(0);
        QVERIFY(drawnCursors(strip).isEmpty());
        // A later pulse moves: the change reaches the detail plot, and the strip stays empty.
        fixture.setEvents(
            onChannel(QList<PdEventData>{pair(1, 10, 15), pair(2, 20, 25)}, fixture.events));
        // The detail plot still has two cursors for each of the two events, so the mask concerns
        // the strip alone.
        QCOMPARE(plot->detailEventCursorIds().size(), 4);
        QVERIFY(drawnCursors(strip).isEmpty());
        // All four cursors must return although the set changed while the strip was empty: it has
        // to take the current set, not wait for the next change.
        plot->setOverviewCursorMask(3);
        QCOMPARE(drawnCursors(strip).size(), 4);
    }

    void chargeAxisKeepsItsMinimumSpan()
    {
        TdrDataFixture fixture(800.0, 1.6e8);
        ShownPlot plot(fixture);
        ScopePlotWidget* detail = plot->ui().scopeDetailsPlot;
        const AxisSettings left = detail->axisSettings(0);
        // The limit is held in single precision, and 1e-10f widened to double is not the double
        // 1e-10. The expected value therefore takes the same way through float.
        QCOMPARE(left.optionValue(AxisSettings::MinimalUpperBound), double(1e-10f));
        QCOMPARE(left.optionValue(AxisSettings::MinimalLowerBound), -double(1e-10f));
        QVERIFY(left.testOption(AxisSettings::MinimalUpperBound | AxisSettings::MinimalLowerBound));

        // A flat curve leaves the axis to autoscale instead of the empty interval [0, 0].
        fixture.setPd({QPointF(0, 0), QPointF(1e-6, 0), QPointF(2e-6, 0)});
        QTRY_VERIFY(detail->dataset(plot->detailModel(CablePhase)->keys().value(0, -1)));
        QVERIFY(detail->axisSettings(0).isAutoScaling());
        // Qwt works out an autoscaled interval when it replots; read before that, axisInterval
        // could still give the old scale. The factor 0.999 below leaves room for the rounding of
        // the float limit.
        detail->replot();
        const QwtInterval interval = detail->axisInterval(0);
        QVERIFY2(interval.minValue() <= -1e-10 * 0.999 && interval.maxValue() >= 1e-10 * 0.999,
                 qPrintable(
                     QStringLiteral("%1 .. %2").arg(interval.minValue()).arg(interval.maxValue())));

        // A real pulse gets the symmetric interval around it.
        fixture.setPd({QPointF(0, 0), QPointF(1e-6, 2e-9), QPointF(2e-6, -1e-9)});
        QTRY_VERIFY(!detail->axisSettings(0).isAutoScaling());
        // The larger magnitude, 2e-9, gets a tenth on top and is mirrored: ±2.2e-9, although the
        // negative peak reaches only -1e-9.
        QVERIFY(near(detail->axisSettings(0).upperBound(), 2.2e-9));
        QVERIFY(near(detail->axisSettings(0).lowerBound(), -2.2e-9));
    }

    void unknownCalibrationKeyIsReported()
    {
        TdrDataFixture fixture(800.0, 1.6e8);
        ShownPlot plot(fixture);
        QTRY_VERIFY(near(plot->detailModel(CablePhase)->width(), 10e-6));
        // Created after the setup has finished, so that the checks look at what the calls below
        // log.
        LogCapture log;
        // Not looked at without a shown event.
        plot->onShowCalibrationCurve(4242);
        QVERIFY(!log.contains(QStringLiteral("Key not registered")));
        MappingEvent event(5, 100.0, 1e-9, true, 100e-6, 104e-6, 0.0, 0x04, 0, CablePhase);
        plot->setEvent(UiMappingEvent(CablePhase, &event));
        QVERIFY(plot->isEventViewActive());
        plot->onShowCalibrationCurve(4242);
        QVERIFY(log.contains(QStringLiteral("[TdrPlot]:")));
        QVERIFY(log.contains(QStringLiteral("Key not registered as calibration curve!")));
        // The unknown key must leave no empty dataset behind on the plot.
        QVERIFY(!plot->ui().scopeDetailsPlot->dataset(4242));
    }

    void chunksDriveTheScrollBar()
    {
        TdrDataFixture fixture(800.0, 1.6e8);
        ShownPlot plot(fixture, true);
        QScrollBar* scrollBar = plot->ui().horizontalScrollBar;

        // With a single chunk there is nothing to scroll or step to, so the bar is hidden and both
        // buttons are disabled.
        fixture.setChunks({Timespan(0, 1e-3)});
        QTRY_COMPARE(plot->currentChunk(), 0);
        QVERIFY(scrollBar->isHidden());
        QVERIFY(!plot->ui().prevEventButton->isEnabled());
        QVERIFY(!plot->ui().nextEventButton->isEnabled());

        // Handed over out of order on purpose of the check: the chunks are numbered by time, so
        // index 2 is 2 to 3 ms, and the latest chunk becomes the current one.
        fixture.setChunks({Timespan(2e-3, 3e-3), Timespan(0, 1e-3), Timespan(1e-3, 2e-3)});
        QTRY_COMPARE(plot->currentChunk(), 2);
        QVERIFY(scrollBar->isVisible());
        QCOMPARE(scrollBar->minimum(), 0);
        QCOMPARE(scrollBar->maximum(), 2);
        QCOMPARE(scrollBar->value(), 2);
        COMPARE_SPAN(plot->overviewModel(CablePhase)->viewTimespan(), 2e-3, 3e-3);
        // Moving the bar selects the chunk within the call, so the results are read without
        // waiting.
        scrollBar->setValue(0);
        QCOMPARE(plot->currentChunk(), 0);
        COMPARE_SPAN(plot->overviewModel(CablePhase)->viewTimespan(), 0, 1e-3);

        fixture.setChunks({});
        // Without chunks the overview is not limited to a part of the measurement, which the model
        // expresses as the widest span a double can hold.
        QTRY_COMPARE(plot->overviewModel(CablePhase)->viewTimespan(), Timespan(-DBL_MAX, DBL_MAX));
        QVERIFY(scrollBar->isHidden());
    }

    void eventButtonsStepThroughTheEvents()
    {
        TdrDataFixture fixture(800.0, 1.6e8);
        ShownPlot plot(fixture, true);
        fixture.setPd(trace(0.0, 1e-3));
        // The refresh started by the trace has to run first, or it would replace the events handed
        // over next.
        settle();
        fixture.setEvents({tdrEvent(1, fixture.events, CablePhase, 100e-6, 104e-6),
                           tdrEvent(2, fixture.events, CablePhase, 300e-6, 304e-6)});
        // The overview's cursors put the window on the first event.
        QTRY_VERIFY(near(plot->ui().scopeOverviewPlot->windowSettings().start(), 99e-6));
        QCOMPARE(plot->currentEvent(), 0);
        PushButton* next = plot->ui().nextEventButton;
        PushButton* previous = plot->ui().prevEventButton;
        QVERIFY(next->isEnabled());
        QVERIFY(!previous->isEnabled());
        // Created after the first event was chosen automatically, so only the selection made by
        // the click is counted.
        QSignalSpy selected(plot.plot.get(), &TdrPlot::eventSelected);

        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(plot->currentEvent(), 1);
        QCOMPARE(selected.count(), 1);
        // The window starts a tenth of the 10 µs width before the event, as wide as its detail.
        QVERIFY(near(plot->ui().scopeOverviewPlot->windowSettings().start(), 299e-6));
        // The event's detail runs from 299 to 311 µs: a tenth of the 10 µs before the pulse, the
        // width itself and a tenth behind it make 12 µs.
        QVERIFY(near(plot->windowWidth(), 12e-6));
        QVERIFY(previous->isEnabled());
        QTest::mouseClick(previous, Qt::LeftButton);
        QCOMPARE(plot->currentEvent(), 0);
    }

    void eventButtonsCrossIntoTheNeighbouringChunk()
    {
        TdrDataFixture fixture(800.0, 1.6e8);
        ShownPlot plot(fixture, true);
        // Without running the event loop: the views' own refresh of a chunk would replace what
        // the fixture hands them.
        fixture.setChunks({Timespan(0, 1e-3), Timespan(1e-3, 2e-3), Timespan(2e-3, 3e-3)});
        QCOMPARE(plot->currentChunk(), 2);
        PushButton* previous = plot->ui().prevEventButton;
        PushButton* next = plot->ui().nextEventButton;
        // No chunk holds events here, so the buttons depend on the neighbouring chunks alone: the
        // last chunk has one before it and none behind it.
        QVERIFY(previous->isEnabled());
        QVERIFY(!next->isEnabled());
        // Stepping back before the first event of a chunk goes to the previous chunk, where the
        // last event will be chosen once its cursors arrive.
        previous->click();
        QCOMPARE(plot->currentChunk(), 1);
        QCOMPARE(plot->ui().horizontalScrollBar->value(), 1);
        COMPARE_SPAN(plot->overviewModel(CablePhase)->viewTimespan(), 1e-3, 2e-3);
        QVERIFY(next->isEnabled());
        // Without event times a step only puts the window on the chunk's begin.
        plot->goToEvent(5, false);
        QCOMPARE(plot->currentChunk(), 1);
        QCOMPARE(plot->ui().scopeOverviewPlot->windowSettings().start(), 1e-3);
    }

    void doubleClickCentresTheWindowWithinTheData()
    {
        TdrDataFixture fixture(800.0, 1.6e8);
        ShownPlot plot(fixture, true);
        fixture.setPd(trace(0.0, 1e-3));
        ScopeOverviewPlotWidget* overview = plot->ui().scopeOverviewPlot;
        QTRY_VERIFY(overview->dataset(plot->overviewModel(CablePhase)->keys().value(0, -1)));
        QTRY_VERIFY(plot->windowWidth() > 0);
        // Brings the canvas scales up to date with the trace, so that pixels convert to the right
        // times below.
        overview->replot();
        QWidget* canvas = canvasOf(overview);
        const double width = plot->windowWidth();

        const QPoint middle = canvas->rect().center();
        QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, middle);
        // Converts the clicked pixel with the bottom and left axes, 2 and 0. Centring puts the
        // window's start half a width before that time.
        const double x = overview->invTransform(middle, 2, 0).x();
        QVERIFY(near(overview->windowSettings().start(), x - width / 2));

        const double before = overview->windowSettings().start();
        // Only the left button moves the window; a right double click at the same place must leave
        // its start untouched.
        QTest::mouseDClick(canvas, Qt::RightButton, Qt::NoModifier, middle);
        QCOMPARE(overview->windowSettings().start(), before);

        // Two pixels inside the canvas, so the click still hits it. Centred there, half the window
        // would reach past the trace's end at 1 ms, so its start is held at 1 ms less the width.
        const QPoint rightEdge(canvas->width() - 2, middle.y());
        QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, rightEdge);
        QVERIFY2(near(overview->windowSettings().start(), 1e-3 - width),
                 qPrintable(QStringLiteral("%1 %2 %3")
                                .arg(overview->windowSettings().start())
                                .arg(width)
                                .arg(overview->dataBoundingRect().right())));
    }

    void splitterStateSurvivesARebuild()
    {
        QList<int> sizes;
        {
            TdrPlot plot;
            // The state is found again by the object name, so both plots must carry the same one.
            // The inner block destroys the first plot before the second is built.
            plot.setObjectName(QStringLiteral("tdrPlot"));
            plot.resize(800, 600);
            plot.setOverviewVisible(true);
            plot.show();
            QVERIFY(QTest::qWaitForWindowExposed(&plot));
            plot.ui().overviewDetailsSplitter->setSizes({150, 450});
            // Read back rather than assumed to be 150 and 450, since a splitter fits the requested
            // sizes to the space it has. The second plot gets the same 800 × 600 to make them
            // comparable.
            sizes = plot.ui().overviewDetailsSplitter->sizes();
        }
        TdrPlot again;
        again.setObjectName(QStringLiteral("tdrPlot"));
        again.resize(800, 600);
        again.setOverviewVisible(true);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.ui().overviewDetailsSplitter->sizes(), sizes);
    }
};

// The widgets need a full QApplication. The moc include below is required because the class with
// Q_OBJECT is defined in this source and not in a header.
CORVANE_TEST_MAIN_WITH(QApplication, TestTdrPlot)
#include "tst_tdrplot.moc"
