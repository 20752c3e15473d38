// The TDR plot view model: a cursor pair per PD event, rebuilt when the events change (the
// cursors of events that stay are kept), dragging a cursor moves its pulse through a job, the
// traces' getters, and the free helpers.

#include "../../core/coretestsupport.h"
#include "plottestsupport.h"

#include "data/jobs/channelchangejobs.h"
#include "processing/mapping/pdeventdata.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/plots/tdrplotviewmodel.h"
#include "workertestcase.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr int Phase = 0;

// Unlike a lookup of the last view, this searches all views of the channel for the first one of
// the wanted type, as a channel may have views of several types. Returns null when none matches.
template <typename View>
QSharedPointer<View> viewOf(Measurement* measurement, const ChannelKey& key)
{
    const QSharedPointer<AbstractChannel> channel = measurement->data()->channel(key);
    const auto views = CoreContext::instance()->channelViewRepository()->views(channel.data());
    for (const QSharedPointer<AbstractChannelView>& view : views) {
        if (const QSharedPointer<View> typed = view.template dynamicCast<View>())
            return typed;
    }
    return nullptr;
}

// The two times become the positions of the event's cursors: the first belongs to the cursor with
// the id -id, the second to the one with +id. Ids must therefore be positive and distinct within a
// test.
PdEventData pdEvent(int id, const ChannelKey& channel, double first, double second,
                    bool nearEnd = true, int classification = 0)
{
    PdEventData data(PdEventId(id), id, channel, Phase);
    data.setTimes(first, second);
    data.setNearEnd(nearEnd);
    data.setClassification(classification);
    return data;
}

// One measurement with an event channel and a PD trace, already attached to the model. The model
// has to be constructed first, since the constructor calls setTask on it.
struct TdrFixture : PlotFixture
{
    explicit TdrFixture(TdrPlotViewModel& model)
    {
        measurement = addMeasurement();
        events = addChannel(measurement, 10001, Phase, 1, 3);
        pd = addChannel(measurement, 10002, Phase, 2, 2, QStringLiteral("PD trace"));
        model.setTask(task.get(), QSet<Measurement*>{measurement}, Phase);
        settle();
        // There is a single measurement, so the first key is its key. If the model has none, -1
        // remains and the lookups by key find nothing.
        key = model.keys().value(0, -1);
        // Both views exist only after setTask and settle; either pointer is null if the view was
        // not created.
        eventView = viewOf<PdEventChannelView>(measurement, events);
        pdView = viewOf<ChannelView>(measurement, pd);
    }

    Measurement* measurement = nullptr;
    ChannelKey events;
    ChannelKey pd;
    int key = -1;
    QSharedPointer<PdEventChannelView> eventView;
    QSharedPointer<ChannelView> pdView;
};

} // namespace

// The tests put events or curves into the views as finished jobs would and read the cursors back
// from the model. A JobRecorder tells the two causes of a cursor's movement apart: new events must
// queue no ChannelSetEventPosition job, a drag must queue exactly one.
class TestTdrPlotViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void threeEventsGiveSixCursors()
    {
        TdrPlotViewModel model;
        TdrFixture fixture(model);
        QVERIFY(fixture.eventView);
        QCOMPARE(model.nameByKey(fixture.key), QStringLiteral("PD trace"));
        QSignalSpy changed(&model, &TdrPlotViewModel::cursorsChanged);
        JobRecorder jobs;
        // The ids start at 4 so that they differ from the positions in the list; a model that
        // numbered cursors by index would fail below.
        fixture.eventView->setEvents({pdEvent(4, fixture.events, 1e-6, 3e-6, true, 0x141),
                                      pdEvent(5, fixture.events, 2e-6, 4e-6, false),
                                      pdEvent(6, fixture.events, 5e-6, 6e-6)},
                                     qMakePair(0.0, 100.0));
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toInt(), fixture.key);
        const auto cursors = model.cursorsByKey(fixture.key);
        QCOMPARE(cursors.size(), 6);
        QList<int> ids;
        for (const auto& pair : cursors) {
            ids << pair.first->id();
            QCOMPARE(int(pair.second), 3);
            // The plot reads these as dynamic properties by name, where a misspelt or unset one
            // would only show as an invalid QVariant.
            for (const char* name : {"channelKey", "cableVelocity", "cableLength", "isNearEnd"})
                QVERIFY2(pair.first->property(name).isValid(), name);
            QCOMPARE(pair.first->property("channelKey").value<ChannelKey>(), fixture.events);
        }
        // The cursors follow the order of the events, and within an event the first pulse comes
        // before the second.
        QCOMPARE(ids, (QList<int>{-4, 4, -5, 5, -6, 6}));
        // Event 5 was given the times 2e-6 and 4e-6, so cursor -5 stands at the first and cursor 5
        // at the second.
        QCOMPARE(model.cursor(fixture.key, -5).first->position(), 2e-6);
        QCOMPARE(model.cursor(fixture.key, 5).first->position(), 4e-6);
        QCOMPARE(model.cursor(fixture.key, 5).first->property("isNearEnd").toBool(), false);
        // An id without a cursor gives a null pointer in the pair.
        QVERIFY(!model.cursor(fixture.key, 9).first);
        // Only the low seven bits are the classification a cursor reports: 0x141 & 0x7f is 0x41.
        QCOMPARE(model.classificationOfCursor(-4), 0x141 & 0x7f);
        // Building the cursors moved no pulse.
        settle();
        QVERIFY(jobs.jobs<Jobs::ChannelSetEventPosition>().isEmpty());
    }

    void newEventsReplaceTheCursors()
    {
        TdrPlotViewModel model;
        TdrFixture fixture(model);
        fixture.eventView->setEvents({pdEvent(1, fixture.events, 1e-6, 2e-6)}, qMakePair(0.0, 1.0));
        QTRY_COMPARE(model.cursorsByKey(fixture.key).size(), 2);
        // A QPointer turns null when its object is deleted, which lets the test see both that the
        // cursor is still alive during the signal and that it is gone afterwards.
        QPointer<PlotCursor> old = model.cursorsByKey(fixture.key).first().first;

        QStringList order;
        bool oldAliveAtRemoving = false;
        // Goes before the locals the handlers use.
        QObject guard;
        connect(&model, &TdrPlotViewModel::cursorsRemoving, &guard, [&](int, int) {
            // Only the first removal is sampled, since that is the one that concerns the old
            // cursors.
            if (order.isEmpty())
                oldAliveAtRemoving = !old.isNull();
            order << QStringLiteral("removing");
        });
        connect(&model, &TdrPlotViewModel::cursorsChanged, &guard, [&](int key, int) {
            order << QStringLiteral("changed %1").arg(model.cursorsByKey(key).size());
        });
        JobRecorder jobs;
        fixture.eventView->setEvents(
            {pdEvent(2, fixture.events, 1e-6, 2e-6), pdEvent(3, fixture.events, 3e-6, 4e-6)},
            qMakePair(0.0, 1.0));
        // Two events give four cursors, so this entry marks the finished replacement.
        QTRY_VERIFY(order.contains(QStringLiteral("changed 4")));
        QCOMPARE(order.first(), QStringLiteral("removing"));
        // Receivers of cursorsRemoving may still hold the cursors and need them alive to detach
        // them; deletion has to come after the signal.
        QVERIFY(oldAliveAtRemoving);
        QVERIFY(old.isNull());
        QCOMPARE(model.classificationOfCursor(1), 0);
        settle();
        QVERIFY(jobs.jobs<Jobs::ChannelSetEventPosition>().isEmpty());
    }

    void eventsThatStayKeepTheirCursors()
    {
        TdrPlotViewModel model;
        TdrFixture fixture(model);
        fixture.eventView->setEvents({pdEvent(1, fixture.events, 1e-6, 2e-6),
                                      pdEvent(2, fixture.events, 3e-6, 4e-6, true, 0x02)},
                                     qMakePair(0.0, 1.0));
        QTRY_COMPARE(model.cursorsByKey(fixture.key).size(), 4);
        // One cursor of the event that stays and one of the event that leaves, both watched
        // through QPointers.
        QPointer<PlotCursor> kept = model.cursor(fixture.key, 2).first;
        QPointer<PlotCursor> gone = model.cursor(fixture.key, -1).first;
        QSignalSpy moves(kept.data(), &PlotCursor::positionChanged);

        // Event 2's later pulse moved elsewhere (another window, a drag on another screen),
        // event 1 left, event 3 came in front.
        JobRecorder jobs;
        QSignalSpy changed(&model, &TdrPlotViewModel::cursorsChanged);
        // The kept event changes its second time, near-end flag and classification and moves to
        // second place. All of it has to reach the existing cursor, because no new one is built
        // for it.
        fixture.eventView->setEvents({pdEvent(3, fixture.events, 5e-6, 6e-6, false),
                                      pdEvent(2, fixture.events, 3e-6, 4.5e-6, false, 0x14)},
                                     qMakePair(0.0, 1.0));
        QTRY_COMPARE(changed.count(), 1);
        QList<int> ids;
        for (const auto& pair : model.cursorsByKey(fixture.key))
            ids << pair.first->id();
        // Kept cursors are put in the order of the new events, not left ahead of the added ones.
        QCOMPARE(ids, (QList<int>{-3, 3, -2, 2}));
        QVERIFY(gone.isNull());
        // Compares pointers: it must be the same object, not an equal one built anew.
        QCOMPARE(model.cursor(fixture.key, 2).first, kept.data());
        QCOMPARE(kept->position(), 4.5e-6);
        QCOMPARE(kept->property("isNearEnd").toBool(), false);
        QCOMPARE(model.classificationOfCursor(2), 0x14);
        QCOMPARE(model.cursor(fixture.key, -3).first->position(), 5e-6);
        QVERIFY(!model.cursor(fixture.key, 1).first);
        // Taking the event's place is no drag: nothing is written back.
        QVERIFY(moves.isEmpty());
        settle();
        QVERIFY(jobs.jobs<Jobs::ChannelSetEventPosition>().isEmpty());

        // The kept cursor still moves its pulse when dragged.
        kept->setPosition(4.2e-6);
        // The recorder was empty just before, so this job comes from the drag alone. It also shows
        // that updating the cursor silently did not cut its connection to the model.
        QTRY_COMPARE(jobs.jobs<Jobs::ChannelSetEventPosition>().size(), 1);
        QCOMPARE(jobs.jobs<Jobs::ChannelSetEventPosition>().first()->eventId().id(), 2);
        QCOMPARE(jobs.jobs<Jobs::ChannelSetEventPosition>().first()->position(), 4.2e-6);
    }

    // The sign of the cursor id chooses the pulse, so both signs are run.
    void draggingACursorMovesItsPulse_data()
    {
        QTest::addColumn<int>("cursorId");
        QTest::addColumn<bool>("first");
        QTest::newRow("-7 moves the first pulse") << -7 << true;
        QTest::newRow("+7 moves the second pulse") << 7 << false;
    }

    void draggingACursorMovesItsPulse()
    {
        QFETCH(int, cursorId);
        QFETCH(bool, first);
        TdrPlotViewModel model;
        TdrFixture fixture(model);
        fixture.eventView->setEvents({pdEvent(7, fixture.events, 1e-6, 2e-6)}, qMakePair(0.0, 1.0));
        QTRY_COMPARE(model.cursorsByKey(fixture.key).size(), 2);
        JobRecorder jobs;
        // The position lies between the two pulses at 1e-6 and 2e-6, so it is a real change for
        // either cursor.
        model.cursor(fixture.key, cursorId).first->setPosition(1.5e-6);
        QTRY_COMPARE(jobs.jobs<Jobs::ChannelSetEventPosition>().size(), 1);
        const auto job = jobs.jobs<Jobs::ChannelSetEventPosition>().first();
        // The job carries the plain event id for both cursors, 7 also for cursor -7; which pulse
        // is meant is passed on in isFirst only.
        QCOMPARE(job->eventId().id(), 7);
        QCOMPARE(job->position(), 1.5e-6);
        QCOMPARE(job->isFirst(), first);
    }

    void gettersOfUnknownKeysWarn()
    {
        TdrPlotViewModel model;
        TdrFixture fixture(model);
        LogCapture log;
        QVERIFY(model.pdByKey(999).isEmpty());
        QVERIFY(log.contains(QStringLiteral("Key 999 does not exist!")));
        QVERIFY(model.cursorsByKey(999).isEmpty());
        QVERIFY(model.pdBoundingRectByKey(999).isNull());
        // Without this the warnings about key 999 would still be in the log and fail the check for
        // a quiet answer below.
        log.clear();
        // A known key without the view answers empty and quietly.
        QVERIFY(model.sensitivityByKey(fixture.key).isEmpty());
        QVERIFY(!log.contains(QStringLiteral("does not exist")));
        // A cursor id that belongs to no event gives 0, the same value as an unclassified event;
        // only the warning tells them apart.
        QCOMPARE(model.classificationOfCursor(12345), 0);
        QVERIFY(log.contains(QStringLiteral("[TdrPlotViewModel]: MeasurementContext is 0!")));
    }

    void traceViewsFollowSpanAndInversion()
    {
        TdrPlotViewModel model;
        TdrFixture fixture(model);
        QVERIFY(fixture.pdView);
        QSignalSpy removed(&model, &TdrPlotViewModel::pdRemoved);
        QSignalSpy changed(&model, &TdrPlotViewModel::pdChanged);
        fixture.pdView->setData({QPointF(0, 1), QPointF(1, 2)}, CurveStatistics());
        // One new curve must cause one removal and one change, not one per point.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.pdByKey(fixture.key).size(), 2);

        model.setPdInverted(true);
        QVERIFY(fixture.pdView->viewConfig().inverted);

        model.setViewTimespan(Timespan(0.0, 1e-5), 1e-6);
        // The span goes to the trace view and the event view alike, so the cursors and the curve
        // cover the same stretch.
        QCOMPARE(fixture.pdView->viewTimespan(), Timespan(0.0, 1e-5));
        QCOMPARE(fixture.eventView->viewTimespan(), Timespan(0.0, 1e-5));
        // The span is the same as before and only the offset differs. Skipping the call because
        // the span has not changed would leave the old offset in the view.
        model.setViewTimespan(Timespan(0.0, 1e-5), 2e-6);
        QCOMPARE(fixture.pdView->viewConfig().timeOffset, 2e-6);
    }

    void tdrWindow_data()
    {
        QTest::addColumn<Timespan>("span");
        QTest::addColumn<double>("trailing");
        QTest::addColumn<Timespan>("expected");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The 1 µs span is first widened to the minimum of 4 µs, to 20 to 24 µs, then the 0.5 µs
        // margin is put before it. With NaN as trailing margin the same 0.5 µs is added at the
        // end, giving 24.5 µs; an explicit 0 keeps 24 µs.
        QTest::newRow("NaN") << Timespan(20e-6, 21e-6) << nan << Timespan(19.5e-6, 24.5e-6);
        QTest::newRow("trailing 0") << Timespan(20e-6, 21e-6) << 0.0 << Timespan(19.5e-6, 24e-6);
        // Built from the reversed pair as the plot may hand it.
        QTest::newRow("reversed") << Timespan(21e-6, 20e-6) << nan << Timespan(19.5e-6, 24.5e-6);
        // A span of 10 µs already exceeds the minimum, so only the margins are added.
        QTest::newRow("wider than the minimum")
            << Timespan(10e-6, 20e-6) << nan << Timespan(9.5e-6, 20.5e-6);
    }

    void tdrWindow()
    {
        QFETCH(Timespan, span);
        QFETCH(double, trailing);
        QFETCH(Timespan, expected);
        // The global qualifier is needed: inside the class the name tdrWindow finds this test
        // method and hides the free function.
        const Timespan window = ::tdrWindow(span, 4e-6, 0.5e-6, trailing);
        // The margins are added in floating point, so the ends are compared with a tolerance of a
        // picosecond, far below the microseconds involved.
        QVERIFY2(std::abs(window.begin() - expected.begin()) < 1e-12,
                 qPrintable(QString::number(window.begin())));
        QVERIFY2(std::abs(window.end() - expected.end()) < 1e-12,
                 qPrintable(QString::number(window.end())));
    }

    void voltageRatio()
    {
        QCOMPARE(voltageRatioRounded(23.1, 10), 2.6);
        QCOMPARE(voltageRatioRounded(17.32, 10), 2.0);
        QCOMPARE(voltageRatioRounded(0, 10), 0.0);
        // A zero divisor must give 0 instead of infinity. QCOMPARE on doubles is relative, so
        // against 0.0 it accepts nothing but an exact zero.
        QCOMPARE(voltageRatioRounded(10, 0), 0.0);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestTdrPlotViewModel)
#include "tst_tdrplotviewmodel.moc"
