/*
 * Checks a container that takes PD events by id, filters them and lists the survivors by phase as
 * mapping events, and also the converter and the statistics processor on their own. The data comes
 * from small generators with fixed formulas, is fed in through a channel view, and can be read
 * back once process() has run. The larger tests drive one container through a long series of
 * changes and compare its text listing with that of a container built or passed over in full.
 * Several of them also play a reader that holds the lists and applies only what takeChanges()
 * hands over. The unit system is state shared by the whole program, so a test that switches it to
 * imperial switches it back.
 */
#include "core/globalconfiguration.h"
#include "plots/mappingevent.h"
#include "processing/mapping/mappingeventcontainer.h"
#include "processing/mapping/mappingeventstatisticsprocessor.h"
#include "processing/mapping/pdeventconverter.h"
#include "viewmodels/pdeventchannelview.h"

#include <QRandomGenerator>
#include <QtTest>

#include "programidentity.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The defaults give an event that passes the tests' common filters: a charge of 100e-12, a test
// voltage of 10000, no class, and mode 2, which needs a test voltage to be accepted. The one id
// serves as key and as second constructor argument, so giving the same id twice means giving the
// same event again.
PdEventData makeEvent(int id, int phase, double position, double amplitude = 100e-12,
                      double testVoltage = 10000.0, int classFlags = 0, int mode = 2)
{
    PdEventData event(PdEventId(id), id, ChannelKey(), phase);
    event.setAmplitudes(amplitude, amplitude / 2);
    // The two positions add up to 500, so 100 goes with a distance of 400 from the far end. Both
    // values count towards the extent, so tests with another cable length call setPositions()
    // again afterwards.
    event.setPositions(position, 500.0 - position);
    event.setTestVoltage(testVoltage);
    event.setClassification(classFlags);
    event.setOperationMode(mode);
    event.setPolarities(true, false);
    return event;
}

// Feeds the container the way the screens do: through a PD event channel view.
void feed(MappingEventContainer& container, const QList<PdEventData>& events)
{
    // The view lives only for this call, so the container must have taken what it needs from it by
    // the time addEvents() returns.
    PdEventChannelView view(QSharedPointer<AbstractChannel>(), 1);
    view.setEvents(events, qMakePair(0.0, 0.0));
    container.addEvents(view);
}

// Everything a screen or a report reads from the container after process(), in its order.
QStringList results(const MappingEventContainer& container)
{
    // Events stay in the order in which the container lists them, so comparing two listings
    // compares the order as well as the values.
    QStringList lines;
    for (int phase : container.phases()) {
        lines << QStringLiteral("phase %1").arg(phase);
        for (const MappingEvent* event : container.mappingEventsOfPhase(phase)) {
            // Seventeen significant digits identify a double uniquely, so equal text means equal
            // values, without the tolerance QCOMPARE has for doubles. Text also lets two values
            // that are no number match, which a comparison of the doubles would not.
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                         .arg(event->id())
                         .arg(event->position(), 0, 'g', 17)
                         .arg(event->charge(), 0, 'g', 17)
                         .arg(event->polarity())
                         .arg(event->time(), 0, 'g', 17)
                         .arg(event->time2(), 0, 'g', 17)
                         .arg(event->voltage(), 0, 'g', 17)
                         .arg(event->classification())
                         .arg(event->mode())
                         .arg(event->phaseIndex());
            // The lookup by id has to give the very object in the list, not an equal copy. Where
            // it does not, the listing gets an extra line that a container whose lookup agrees
            // does not have.
            if (container.event(PdEventId(event->id())) != event)
                lines << QStringLiteral("event(%1) is another object").arg(event->id());
        }
        // The ids come from a set without a dependable order, so they are sorted before they go
        // into the text. Unlike the events above, their order says nothing.
        QList<int> ids = container.eventIdsOfPhase(phase).values();
        std::sort(ids.begin(), ids.end());
        QStringList idTexts;
        for (int id : ids)
            idTexts << QString::number(id);
        lines << QStringLiteral("ids ") + idTexts.join(QLatin1Char(' '));
    }
    // These four values are written with the default six significant digits, so they are compared
    // less strictly than the event values above.
    lines << QStringLiteral("max %1 %2 %3 %4")
                 .arg(container.maxAmplitude())
                 .arg(container.maxAmplitudeShown())
                 .arg(container.maxTestVoltage())
                 .arg(container.maxTestVoltageShown());
    return lines;
}

// A mix of phases, charges, voltages, classes and modes, some events hidden by each filter.
QList<PdEventData> mixedEvents()
{
    using namespace MappingEventClass;
    // Six entries, picked by id % 6 below; adding one means changing the divisor as well.
    const int classes[] = {
        0, int(SystemHigh), int(SystemLow), int(UserValid | SystemHigh), int(UserRejected), 0x40};
    QList<PdEventData> events;
    // The ids run without gaps from 1, so the event with id n stands in row n - 1. Tests that pick
    // events by row or by id rely on this.
    for (int id = 1; id <= 300; ++id) {
        // Id 4 goes to phase 0, id 1 to phase 1, id 2 to phase 2 and id 3 to phase 1000.
        const int phase = QList<int>{0, 1, 2, 1000}.at(id % 4);
        // The magnitudes lie between 1e-12 and 500e-12 and do not repeat, since 37 and 500 have no
        // common factor and there are fewer than 500 ids. Id 3 gives 3 * 37 % 500 + 1 = 112 and,
        // being divisible by 3, a charge of -112e-12.
        const double charge = (id * 37 % 500 + 1) * 1e-12 * (id % 3 == 0 ? -1.0 : 1.0);
        // Voltages run from 1000 to 19000. They are 0 for multiples of 11 and also for multiples
        // of 20, where id % 20 is 0, so that the rule about events without a test voltage gets
        // cases in each mode.
        const double voltage = id % 11 == 0 ? 0.0 : 1000.0 * (id % 20);
        // Mode 10 wins where both divisors fit, as for id 221 = 13 * 17. Modes 4 and 10 are the
        // ones in which an event without a test voltage is accepted, see
        // converterAcceptance_data().
        const int mode = id % 13 == 0 ? 10 : (id % 17 == 0 ? 4 : 2);
        PdEventData event =
            makeEvent(id, phase, id * 1.7 - 20.0, charge, voltage, classes[id % 6], mode);
        // Replaces the polarities set by makeEvent(), which are the same for each event it makes;
        // here even ids get true and odd ids false.
        event.setPolarities(id % 2 == 0, false);
        event.setTimes(id * 1e-3, id * 1e-3 + 2e-6);
        events << event;
    }
    return events;
}

// What a reader holds of a listed event: where, how large and of what class.
QString describeEvent(const MappingEvent* event)
{
    // Id and phase are left out because the maps that hold this text have them as keys. Holding
    // text instead of pointers keeps the values as they were when read, so a later change inside
    // the container shows up as a difference.
    return QStringLiteral("%1 %2 %3")
        .arg(event->position(), 0, 'g', 17)
        .arg(event->charge(), 0, 'g', 17)
        .arg(event->classification());
}

// The container's lists, by phase and id.
QHash<int, QMap<int, QString>> listsById(const MappingEventContainer& container)
{
    // Keyed by id, the lists lose their order, which suits a reader that applies removals and
    // additions in whatever order they come. A phase without listed events gets no entry here, so
    // anything compared with this must drop its empty phases first.
    QHash<int, QMap<int, QString>> lists;
    for (int phase : container.phases()) {
        for (const MappingEvent* event : container.mappingEventsOfPhase(phase))
            lists[phase].insert(event->id(), describeEvent(event));
    }
    return lists;
}

} // namespace

// Qt Test runs the private slots as tests, initTestCase() before the others, and calls a slot once
// for each row of the slot with the same name and "_data" at its end.
class TestMappingEventContainer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The tests expect positions in metric units, so the unit is set here explicitly and does
        // not depend on what the configuration holds at the start.
        setUpProgramIdentity();
        GlobalConfiguration::instance()->setUnitSystem(false);
    }

    // Events are keyed by id: the second feed replaces the record of event 7, so one event at 250
    // is left and not two.
    void sameIdKeepsLaterData()
    {
        MappingEventContainer container;
        feed(container, {makeEvent(7, 0, 100.0)});
        feed(container, {makeEvent(7, 0, 250.0)});
        container.setClassMask(MappingEventClass::AllClassesMask);
        // The arguments are the phase, whether to accept all events, and whether to make the
        // statistics. The lists are read after this call, since feeding and filter changes make
        // earlier results stale.
        container.process(0, true, false);
        QCOMPARE(container.mappingEventsOfPhase(0).size(), 1);
        QCOMPARE(container.mappingEventsOfPhase(0).first()->position(), 250.0);
        PdEventData stored;
        QVERIFY(container.event(PdEventId(7), &stored));
        QCOMPARE(stored.position(), 250.0);
        // The record still holds event 7 from the lookup before. A lookup that finds nothing has
        // to reset it, so that a caller cannot take the old data for the answer.
        QVERIFY(!container.event(PdEventId(8), &stored));
        QVERIFY(stored.isNull());
    }

    // The rows fix how one mask is applied. An event without a class passes even mask 0, a user
    // class decides alone when a system class is present too, and an event of mode 10 is judged by
    // the bit 0x100 instead of its class.
    void classMask_data()
    {
        using namespace MappingEventClass;
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no class, mask 0") << 0 << 2 << 0 << true;
        QTest::newRow("system low, mask 0") << int(SystemLow) << 2 << 0 << false;
        QTest::newRow("user valid, mask 0") << int(UserValid) << 2 << 0 << false;
        QTest::newRow("all, mask 0x17f") << int(UserValid | SystemHigh) << 2 << 0x17f << true;
        QTest::newRow("user decides over system")
            << int(UserValid | SystemHigh) << 2 << 0x20 << true;
        QTest::newRow("user valid, mask system high")
            << int(UserValid | SystemHigh) << 2 << 0x04 << false;
        QTest::newRow("system high, mask 0x04") << int(SystemHigh) << 2 << 0x04 << true;
        QTest::newRow("system high, mask 0x20") << int(SystemHigh) << 2 << 0x20 << false;
        // The mask contains 0x20, the bit that shows UserValid in the rows above, yet the event
        // stays hidden, because in mode 10 the class bits do not count and 0x100 is not set.
        QTest::newRow("sensitivity mode, mask 0x7f") << int(UserValid) << 10 << 0x7f << false;
        QTest::newRow("sensitivity mode, mask 0x100") << 0 << 10 << 0x100 << true;
    }

    void classMask()
    {
        QFETCH(int, flags);
        QFETCH(int, mode);
        QFETCH(int, mask);
        QFETCH(bool, shown);
        MappingEventContainer container;
        feed(container, {makeEvent(1, 0, 100.0, 100e-12, 10000.0, flags, mode)});
        container.setClassMask(mask);
        // The second argument has to be false here, so that the pass applies the mask instead of
        // accepting all events. The amplitude and voltage ranges stay at their defaults, which
        // leaves the mask to decide.
        container.process(0, false, false);
        QCOMPARE(container.eventIdsOfPhase(0).contains(1), shown);
    }

    // A setter marks the container dirty only when a value differs from the stored one, and
    // process() clears the mark. That lets a screen set all its filters again before each pass
    // without making the container work for nothing.
    void dirtyOnlyOnChange()
    {
        MappingEventContainer container;
        QVERIFY(!container.isDirty());
        container.setAmplitudeRange(1.0, 2.0);
        QVERIFY(container.isDirty());
        container.process(0, false, false);
        QVERIFY(!container.isDirty());
        container.setAmplitudeRange(1.0, 2.0);
        QVERIFY(!container.isDirty());
        container.setTestVoltageRange(0.0, 1.0, 0.0, 0.0);
        QVERIFY(container.isDirty());
        container.process(0, false, false);
        container.setTestVoltageRange(0.0, 1.0, 0.0, 0.0);
        QVERIFY(!container.isDirty());
        // Only the tolerance differs. With a peak of 0 it widens the window by 0.1 * 0 = 0, so the
        // effective window is the same, but the comparison is made on the values as given and the
        // container becomes dirty.
        container.setTestVoltageRange(0.0, 1.0, 0.1, 0.0);
        QVERIFY(container.isDirty());
    }

    // Removing an id drops the results even if the container does not hold it. Reading a list in
    // that state warns and gives an empty list, and the next process() brings the results back
    // from the records, which are untouched.
    void removingUnknownIdDropsResults()
    {
        MappingEventContainer container;
        feed(container, {makeEvent(1, 0, 100.0)});
        container.process(0, true, false);
        QCOMPARE(container.maxAmplitude(), 100e-12);
        // Id 99 was never fed, so event 1 is still there for the pass at the end.
        container.removeEvents({PdEventId(99)});
        QVERIFY(container.isDirty());
        // Has to stand before the call that warns. Qt Test also fails the test if the announced
        // message does not come, so this line checks the warning as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("process\\(\\) must be called"));
        QVERIFY(container.mappingEventsOfPhase(0).isEmpty());
        container.process(0, true, false);
        QCOMPARE(container.mappingEventsOfPhase(0).size(), 1);
    }

    // One pass with AllPhases makes the statistics of phases 0, 1, 2 and 4. Phase 5 is listed
    // among the phases but gets no histogram.
    void allPhasesStatistics()
    {
        MappingEventContainer container;
        QList<PdEventData> events;
        int id = 0;
        // Each phase gets twenty events with ids of their own, placed from 200.0 to 201.9 in steps
        // of 0.1. They are close enough together to count as one site.
        for (int phase : {0, 1, 2, 4, 5})
            for (int i = 0; i < 20; ++i)
                events << makeEvent(++id, phase, 200.0 + i * 0.1);
        feed(container, events);
        // The length matches the 500 to which makeEvent() adds up its two positions. A cable range
        // is needed here, since without a length no statistics are made.
        container.setCableRange(0.0, 500.0);
        container.setClassMask(MappingEventClass::AllClassesMask);
        container.process(MappingEventContainer::AllPhases, true, true);
        for (int phase : {0, 1, 2, 4}) {
            QVERIFY2(!container.histogramOfPhase(phase).isEmpty(),
                     qPrintable(QString::number(phase)));
            QCOMPARE(container.importantPositionsOfPhase(phase).size(), 1);
            // The events lie around 200.95, and the tolerance of 5 leaves room for the position
            // being taken from a bin instead of from the events themselves.
            QVERIFY(qAbs(container.importantPositionsOfPhase(phase).first() - 201.0) < 5.0);
        }
        QVERIFY(container.histogramOfPhase(5).isEmpty());
        QCOMPARE(container.phases(), (QList<int>{0, 1, 2, 4, 5}));
        // The statistics gave the crowded events a system class, which the mapping events show.
        const int cls = container.mappingEventsOfPhase(0).first()->classification();
        // The events were made with class flags 0, so a system bit found here can only have come
        // from the statistics.
        QVERIFY(cls & MappingEventClass::SystemMask);
    }

    // The extent covers cable and events together and adds a margin of one hundredth of the
    // events' span on either side. The distances from the far end count as positions too: 10, 490,
    // 300 and 200 span 480, which gives a margin of 4.8.
    void extentAroundCableAndEvents()
    {
        MappingEventContainer container;
        PdEventData first = makeEvent(1, 0, 10.0);
        first.setPositions(10.0, 490.0);
        PdEventData second = makeEvent(2, 0, 300.0);
        second.setPositions(300.0, 200.0);
        feed(container, {first, second});
        container.setCableRange(0.0, 500.0);
        container.process(0, true, false);
        // The cable starts before the nearest event, so the margin is taken from the cable's
        // start: 0 - 4.8.
        QCOMPARE(container.extent().first, -4.8);
        // The cable end at 500 lies beyond the largest position of 490, so the margin is added to
        // it: 500 + 4.8.
        QCOMPARE(container.extent().second, 504.8);
    }

    // A cable of length 2 still has to give a histogram. The far-end distances from makeEvent()
    // stay at 499 and 498.5, so the events' own span is much larger than the cable.
    void shortCableGivesHistogram()
    {
        MappingEventContainer container;
        feed(container, {makeEvent(1, 0, 1.0), makeEvent(2, 0, 1.5)});
        container.setCableRange(0.0, 2.0);
        container.setClassMask(MappingEventClass::AllClassesMask);
        container.process(0, true, true);
        const QVector<QPointF> histogram = container.histogramOfPhase(0);
        QVERIFY(!histogram.isEmpty());
        // Rules out infinite values and values that are no number, such as a division by a bin
        // width of zero would leave in the points.
        for (const QPointF& point : histogram)
            QVERIFY(std::isfinite(point.x()) && std::isfinite(point.y()));
    }

    // The records hold metres, and the mapping events show the position in the unit set: 100 *
    // 3.28084 = 328.084 feet.
    void imperialPositions()
    {
        // The unit has to be set before process(), which is where the position for display is
        // computed.
        GlobalConfiguration::instance()->setUnitSystem(true);
        MappingEventContainer container;
        feed(container, {makeEvent(1, 0, 100.0)});
        container.process(0, true, false);
        const double position = container.mappingEventsOfPhase(0).first()->position();
        // Switched back before the check, because a failing QVERIFY leaves the function at once
        // and the later tests would then run in imperial units.
        GlobalConfiguration::instance()->setUnitSystem(false);
        QVERIFY(qAbs(position - 328.084) < 0.01);
    }

    // A container that went through many filter changes shows exactly what a container gives
    // that saw only the last filters, in the same order, also after removals, changed events and
    // a switch of the length unit.
    void filterChangesMatchAFreshBuild()
    {
        struct Filters
        {
            // The entries of the list below fill the members by position, so a new member has to
            // go in at the same place in each of them.
            double amplitudeMin, amplitudeMax, voltageMin, voltageMax, tolerance, peak;
            int mask;
            bool acceptAll;
        };
        // Neighbouring steps differ in one filter or in several. In the fourth, the tolerance of
        // 0.1 with a peak of 10000 widens the voltage window 3000 to 9000 by 1000 on either side,
        // to 2000 to 10000.
        const QList<Filters> steps{
            {0.0, 1.0, 0.0, 1e6, 0.0, 0.0, 0x17f, false},
            {100e-12, 300e-12, 0.0, 1e6, 0.0, 0.0, 0x17f, false},
            {50e-12, 400e-12, 3000.0, 9000.0, 0.0, 0.0, 0x24, false},
            {50e-12, 400e-12, 3000.0, 9000.0, 0.1, 10000.0, 0x12 | 0x40, false},
            {0.0, 250e-12, 0.0, 1e6, 0.0, 0.0, 0x100 | 0x24, false},
            {0.0, 250e-12, 0.0, 1e6, 0.0, 0.0, 0x09, true},
            {1e-10, 5e-10, 0.0, 19000.0, 0.0, 0.0, 0x17f, false},
        };
        const auto apply = [](MappingEventContainer& container, const Filters& f) {
            container.setAmplitudeRange(f.amplitudeMin, f.amplitudeMax);
            container.setTestVoltageRange(f.voltageMin, f.voltageMax, f.tolerance, f.peak);
            container.setClassMask(f.mask);
        };
        const QList<PdEventData> events = mixedEvents();
        QList<PdEventData> changed;
        // Row id - 1 holds the event, as mixedEvents() numbers them from 1.
        for (int id : {5, 6, 7}) {
            PdEventData event = events.at(id - 1);
            // Position, far-end distance and class are what changes; id, phase, charge and voltage
            // stay, so the change moves no event to another phase.
            event.setPositions(event.position() + 3.0, event.distanceFromFarEnd());
            event.setClassification(MappingEventClass::UserValid);
            changed << event;
        }
        const QSet<PdEventId> removed{PdEventId(8), PdEventId(9), PdEventId(10), PdEventId(12)};

        MappingEventContainer kept;
        feed(kept, events);
        // Each stage: the data changes both containers see, then every filter step on the kept
        // one against a fresh one that gets only that step.
        for (int stage = 0; stage < 4; ++stage) {
            // The changes add up: stage 1 removes, stage 2 has the removals and the changed
            // events, and stage 3 has the same data in the other unit.
            if (stage == 1)
                kept.removeEvents(removed);
            if (stage == 2)
                feed(kept, changed);
            // The unit is taken up by the next pass that has something to do. The last filter step
            // differs from the first, so the first pass of stage 3 is such a pass.
            GlobalConfiguration::instance()->setUnitSystem(stage == 3);
            for (int i = 0; i < steps.size(); ++i) {
                apply(kept, steps.at(i));
                kept.process(0, steps.at(i).acceptAll, false);
                // The fresh container gets the events, the removals and the changes in the same
                // sequence as the kept one, since the listing also compares the order of the
                // events.
                MappingEventContainer fresh;
                feed(fresh, events);
                if (stage >= 1)
                    fresh.removeEvents(removed);
                if (stage >= 2)
                    feed(fresh, changed);
                apply(fresh, steps.at(i));
                fresh.process(0, steps.at(i).acceptAll, false);
                const QStringList expected = results(fresh);
                // Keeps two empty listings from counting as a match. Four phases give a heading
                // and a line of ids each, and the maxima one more line, 9 in all, so more than 10
                // means that events are listed.
                QVERIFY(expected.size() > 10);
                QCOMPARE(results(kept), expected);
                // Before stage 1 the events are still in the container, so the lookup is checked
                // only from then on.
                for (const PdEventId& id : removed)
                    QVERIFY(stage == 0 || !kept.event(id));
            }
        }
        GlobalConfiguration::instance()->setUnitSystem(false);
    }

    // A container whose events grow by joining, are given again as they are or changed, while
    // filters, the unit system and the statistics come and go, gives after every pass what one
    // given its events at once gives.
    void growingEventsMatchAFreshBuild_data()
    {
        // A step is a word, for joining followed by a number of events. After each step both
        // containers are compared, so a row also fixes the state in which the next step finds the
        // kept container.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("joining only") << QStringList{"join 40", "join 1", "join 30", "join 60"};
        QTest::newRow("given again unchanged")
            << QStringList{"join 50", "again", "join 20", "again", "join 10"};
        QTest::newRow("changed in place")
            << QStringList{"join 50", "change", "join 20", "again", "join 10"};
        QTest::newRow("filters between joins") << QStringList{
            "join 50", "filter", "join 20", "unfilter", "join 30", "classes", "join 10"};
        // The four steps that switch the unit or the accepting of all events also let five events
        // join, so a switch always meets new events in the same pass here.
        QTest::newRow("units and accepting all") << QStringList{
            "join 50", "imperial", "join 20", "metric", "all", "join 30", "some", "join 10"};
        QTest::newRow("statistics come and go") << QStringList{
            "join 50", "cable", "join 20", "again", "nocable", "join 30", "again", "join 10"};
        QTest::newRow("removed between joins")
            << QStringList{"join 50", "remove", "join 20", "join 30"};
    }

    void growingEventsMatchAFreshBuild()
    {
        QFETCH(QStringList, steps);
        using namespace MappingEventClass;
        // The row's joins and the extra fives have to fit into the 300 events of the pool; beyond
        // its end mid() gives fewer events or none.
        QList<PdEventData> pool = mixedEvents();
        // Later events reach further, so that joining ones widen the extremes.
        for (int i = 60; i < pool.size(); ++i) {
            // The factor starts at 3 for row 60 and grows to almost 11. Row 60 is event 61 with
            // 258e-12, which becomes 774e-12 and so exceeds the 500e-12 that no event before it
            // passes.
            pool[i].setAmplitudes(pool.at(i).amplitude() * (1.0 + i / 30.0), 0.0);
            // Row 60 starts with a factor of 2.5, so the 1000 of event 61 becomes 2500, and later
            // rows reach beyond the 19000 that is the highest voltage before them.
            pool[i].setTestVoltage(pool.at(i).testVoltage() * (1.0 + i / 40.0));
        }
        // Holds what the kept container was given, in order, and is what the fresh container gets.
        // Its size also tells where in the pool the next joining events start, so a step that
        // feeds the container has to update it.
        QList<PdEventData> given;
        QPair<double, double> amplitude(-std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::max());
        int mask = AllClassesMask;
        bool acceptAll = false;
        // A length of 0 stands for no cable, so the passes make no statistics until the step
        // "cable" sets one.
        double cable = 0.0;
        // Called for both containers after every step. For the kept one most calls set values it
        // already has, which does not make it dirty.
        const auto setUp = [&](MappingEventContainer& container) {
            container.setAmplitudeRange(amplitude.first, amplitude.second);
            container.setClassMask(mask);
            container.setCableRange(0.0, cable);
        };
        MappingEventContainer kept;
        for (const QString& step : qAsConst(steps)) {
            const QStringList words = step.split(QLatin1Char(' '));
            const QString& what = words.first();
            if (what == QLatin1String("join")) {
                const int count = words.at(1).toInt();
                // After a removal the list is two shorter, so this starts two rows earlier in the
                // pool: with 48 left it takes rows 48 to 67, and rows 48 and 49 are given a second
                // time with the same data, to both containers.
                const QList<PdEventData> joining = pool.mid(given.size(), count);
                given += joining;
                feed(kept, joining);
            } else if (what == QLatin1String("again")) {
                // With a cable set, the container's own records by now carry classes and positions
                // from the statistics, and this puts the original records back in their place.
                feed(kept, given);
            } else if (what == QLatin1String("change")) {
                // The rows have to exist already, so a row of the table that uses this step must
                // first join at least 34 events. The change is made in the list as well, so that
                // the fresh container sees it.
                for (int i : {2, 17, 33}) {
                    given[i].setPositions(given.at(i).position() + 7.0,
                                          given.at(i).distanceFromFarEnd());
                    given[i].setAmplitudes(given.at(i).amplitude() * 2.0, 0.0);
                }
                feed(kept, given);
            } else if (what == QLatin1String("remove")) {
                // The ids are read before the rows go, since afterwards the row numbers stand for
                // other events.
                const QSet<PdEventId> gone{given.at(4).id(), given.at(9).id()};
                kept.removeEvents(gone);
                // The higher row goes first; removing row 4 first would shift the event of row 9
                // to row 8.
                given.removeAt(9);
                given.removeAt(4);
            } else if (what == QLatin1String("filter")) {
                amplitude = qMakePair(120e-12, 400e-12);
            } else if (what == QLatin1String("unfilter")) {
                // Charges are compared by magnitude, so a lower bound of 0 lets the negative ones
                // through too, and none of them comes near 1.
                amplitude = qMakePair(0.0, 1.0);
            } else if (what == QLatin1String("classes")) {
                mask = int(UserValid | SystemHigh | SystemDefault);
            } else if (what == QLatin1String("imperial") || what == QLatin1String("metric")) {
                // Taken up by the next pass that has something to do.
                GlobalConfiguration::instance()->setUnitSystem(what == QLatin1String("imperial"));
                const QList<PdEventData> joining = pool.mid(given.size(), 5);
                given += joining;
                feed(kept, joining);
            } else if (what == QLatin1String("all") || what == QLatin1String("some")) {
                acceptAll = what == QLatin1String("all");
                const QList<PdEventData> joining = pool.mid(given.size(), 5);
                given += joining;
                feed(kept, joining);
            } else if (what == QLatin1String("cable") || what == QLatin1String("nocable")) {
                // The statistics write classes and pulled positions into the container's records.
                // These would remain after the cable is gone, while a fresh container without a
                // cable never gets them, so the original records are given again.
                cable = what == QLatin1String("cable") ? 400.0 : 0.0;
                // The records as given, without what the statistics wrote into them.
                if (cable == 0.0)
                    feed(kept, given);
            }
            setUp(kept);
            // Statistics are asked for in every pass; whether they are made depends on the cable
            // length.
            kept.process(0, acceptAll, true);
            MappingEventContainer fresh;
            feed(fresh, given);
            setUp(fresh);
            fresh.process(0, acceptAll, true);
            // The step's text serves as the message, since one row runs many steps and the line
            // number alone would not tell which of them differs.
            QVERIFY2(results(kept) == results(fresh), qPrintable(step));
            // Without a cable the extent and the statistics stay as the last pass with one left
            // them.
            if (cable > 0.0) {
                QCOMPARE(kept.extent(), fresh.extent());
                QCOMPARE(kept.histogramOfPhase(0), fresh.histogramOfPhase(0));
                QCOMPARE(kept.importantPositionsOfPhase(0), fresh.importantPositionsOfPhase(0));
            }
        }
        GlobalConfiguration::instance()->setUnitSystem(false);
    }

    // The statistics pull an event beyond the near end onto it; the next filter change, without
    // statistics, measures the extent from the moved position.
    void filterChangeAfterStatisticsMeasuresAgain()
    {
        MappingEventContainer container;
        PdEventData beyond = makeEvent(1, 0, -2.0);
        // Replaces the far-end distance from makeEvent(), so that the two positions add up to the
        // cable length of 100 used below.
        beyond.setPositions(-2.0, 102.0);
        PdEventData inside = makeEvent(2, 0, 50.0);
        inside.setPositions(50.0, 50.0);
        feed(container, {beyond, inside});
        container.setCableRange(0.0, 100.0);
        container.setClassMask(MappingEventClass::AllClassesMask);
        container.process(0, false, true);
        // The extent is measured before the statistics pull the event in. The positions -2, 102,
        // 50 and 50 span 104, one hundredth of that is 1.04, and the lowest position of -2 lies
        // before the cable's start.
        QCOMPARE(container.extent().first, -2.0 - 1.04);
        // The window is wide enough for both events. The call only makes the container dirty, so
        // that the next pass has something to do.
        container.setAmplitudeRange(0.0, 1.0);
        container.process(0, false, false);
        // The event now stands at 0 while its far-end distance is still 102, so the span is 102
        // and the margin 1.02, taken from 0.
        QCOMPARE(container.extent().first, -1.02);
        // The far-end distance of 102 reaches beyond the cable's 100, so the margin goes on top of
        // it: 102 + 1.02.
        QCOMPARE(container.extent().second, 103.02);
        // The pulled position is kept in the container and not undone by a pass without
        // statistics. Only giving the event again brings back its own position.
        QCOMPARE(container.event(PdEventId(1))->position(), 0.0);
    }

    // Hiding an event by a filter and showing it again gives the same object; a change of its
    // values gives one with the new values.
    void mappingEventsOutliveFilterChanges()
    {
        MappingEventContainer container;
        feed(container, {makeEvent(1, 0, 100.0, 100e-12), makeEvent(2, 0, 200.0, 300e-12)});
        container.setClassMask(MappingEventClass::AllClassesMask);
        container.process(0, false, false);
        MappingEvent* const first = container.event(PdEventId(1));
        QVERIFY(first);
        // Hides event 1 with its 100e-12 and leaves event 2 with 300e-12, so the list shrinks to
        // one.
        container.setAmplitudeRange(200e-12, 1.0);
        container.process(0, false, false);
        QVERIFY(!container.event(PdEventId(1)));
        QCOMPARE(container.mappingEventsOfPhase(0).size(), 1);
        container.setAmplitudeRange(0.0, 1.0);
        container.process(0, false, false);
        // Compares pointers, not values: a reader that kept the pointer from before the event was
        // hidden finds the same object in the list again.
        QCOMPARE(container.event(PdEventId(1)), first);
        QCOMPARE(container.mappingEventsOfPhase(0).size(), 2);

        // Removal and return under the same id happen without a pass in between, so the next pass
        // sees one changed event. It must show the new position of 150 and not the object kept for
        // the old values.
        container.removeEvents({PdEventId(1)});
        feed(container, {makeEvent(1, 0, 150.0, 100e-12)});
        container.process(0, false, false);
        QCOMPARE(container.event(PdEventId(1))->position(), 150.0);
    }

    // A reader that holds the lists it took last and adds the events handed to it holds the
    // current lists, whatever joined them; anything else that changes a list makes it take
    // them anew.
    void addedEventsCarryTheListsForward()
    {
        // Unlike describeEvent(), this includes the id, since the texts stand in plain lists here
        // and not under a key.
        const auto describe = [](const MappingEvent* event) {
            return QStringLiteral("%1 %2 %3 %4 %5")
                .arg(event->id())
                .arg(event->position(), 0, 'g', 17)
                .arg(event->charge(), 0, 'g', 17)
                .arg(event->classification())
                .arg(event->phaseIndex());
        };
        // The texts are sorted, because a reader that appends joined events gets them in another
        // order than the container lists them.
        const auto current = [&describe](const MappingEventContainer& container) {
            QHash<int, QStringList> lists;
            for (int phase : container.phases()) {
                for (const MappingEvent* event : container.mappingEventsOfPhase(phase))
                    lists[phase] << describe(event);
                // The access by key creates an entry even for a phase whose list is empty, so the
                // phases themselves are compared too.
                lists[phase].sort();
            }
            return lists;
        };
        QList<PdEventData> events = mixedEvents();
        QList<PdEventData> given;
        QPair<double, double> amplitudeRange(-std::numeric_limits<double>::max(),
                                             std::numeric_limits<double>::max());
        MappingEventContainer container;
        container.setClassMask(MappingEventClass::AllClassesMask);
        // As the view model passes a view's events on: all it gave before out, all of now in.
        const auto give = [&](int count) {
            // The container is told that every event it was given leaves and then gets most or all
            // of them again before the pass. It has to find out by itself that events which came
            // back unchanged did not change.
            QSet<PdEventId> before;
            for (const PdEventData& event : qAsConst(given))
                before.insert(event.id());
            container.removeEvents(before);
            given = events.mid(0, count);
            feed(container, given);
            container.process(0, false, false);
        };
        struct Step
        {
            const char* name;
            // Carries out the change including its passes, since the loop below calls no process()
            // of its own on the kept container.
            std::function<void()> change;
            // True where a reader can bring its lists up to date by adding alone: the changes are
            // known and no event left or changed.
            bool onlyAdded;
        };
        const QList<Step> steps{
            {"first events", [&] { give(100); }, false},
            {"nothing new", [&] { container.process(0, false, false); }, true},
            {"events joined", [&] { give(150); }, true},
            {"events joined over two passes",
             [&] {
                 // No changes are taken between the two calls, so the container has to gather
                 // those of both passes and hand them over together.
                 give(170);
                 give(200);
             },
             true},
            {"an event changed",
             [&] {
                 // Row 3 is event 4, which is already listed. A reader that only added would keep
                 // the old position, so this step must not pass as mere joining.
                 events[3].setPositions(events.at(3).position() + 5.0, 0.0);
                 give(200);
             },
             false},
            {"a filter hid events",
             [&] {
                 // The range is also kept in the variable, because the fresh container in the loop
                 // is set up from it.
                 amplitudeRange = qMakePair(100e-12, 1.0);
                 container.setAmplitudeRange(amplitudeRange.first, amplitudeRange.second);
                 container.process(0, false, false);
             },
             false},
            {"the filter showed them again",
             [&] {
                 // Widening the range and going from 200 to 220 events both only add to the lists,
                 // so the step counts as joining.
                 amplitudeRange = qMakePair(0.0, 1.0);
                 container.setAmplitudeRange(amplitudeRange.first, amplitudeRange.second);
                 give(220);
             },
             true},
            {"an event went",
             [&] {
                 // Row 7 is event 8. With 219 rows the container gets events 1 to 220 without it,
                 // so exactly one event goes and none joins.
                 events.removeAt(7);
                 give(219);
             },
             false},
            {"other units",
             [&] {
                 // In another unit every listed position has a new value, so the lists have to be
                 // taken anew although the step also brings ten more events.
                 GlobalConfiguration::instance()->setUnitSystem(true);
                 give(230);
             },
             false},
            {"cleared",
             [&] {
                 GlobalConfiguration::instance()->setUnitSystem(false);
                 container.clearEvents();
                 // The container is empty now, so the list of what it was given is emptied too;
                 // otherwise give() would name events to remove that it no longer holds.
                 given.clear();
                 give(50);
             },
             false},
        };
        // What the reader holds, as texts by phase. It changes only through handed-over events or
        // by being taken anew, never by looking at the container in between.
        QHash<int, QStringList> held;
        for (const Step& step : steps) {
            step.change();
            // Only joined events: the changes name no event that left.
            QHash<int, QVector<MappingEvent*>> added;
            QHash<int, QVector<int>> removedIds;
            // The result tells whether the container can name the changes since the last call. If
            // it cannot, as on the first call, the two tables say nothing and the lists must be
            // read in full.
            const bool known = container.takeChanges(added, removedIds);
            QCOMPARE(known && removedIds.isEmpty(), step.onlyAdded);
            const QHash<int, QStringList> now = current(container);
            QVERIFY2(!now.isEmpty(), step.name);
            // However the container came to its events, it gives what one given them at once
            // gives, in the same order.
            MappingEventContainer fresh;
            // The fresh container gets the range that the steps have reached and the events in
            // their current state, so it has no history to carry over.
            fresh.setClassMask(MappingEventClass::AllClassesMask);
            fresh.setAmplitudeRange(amplitudeRange.first, amplitudeRange.second);
            feed(fresh, given);
            fresh.process(0, false, false);
            QVERIFY2(results(container) == results(fresh), step.name);
            if (step.onlyAdded) {
                for (auto it = added.cbegin(); it != added.cend(); ++it) {
                    for (const MappingEvent* event : it.value())
                        held[it.key()] << describe(event);
                    held[it.key()].sort();
                }
                QVERIFY2(held == now, step.name);
            } else {
                // A step that does more than add hands over no added events, so a reader cannot
                // take part of the change for the whole.
                QVERIFY2(added.isEmpty(), step.name);
            }
            // Taken anew after each step, so a difference in one step is not carried into the
            // checks of the next.
            held = now;
        }
    }

    // Steps of the amplitude window, one handle or both, small and across most events, with
    // other changes between them: after each the container gives what a fresh one gives, and a
    // reader that took the lists once and then only the changes holds the current lists.
    void amplitudeStepsHandOnTheirChanges()
    {
        // Six events are added to the 300 for the edges of the window; their ids go on from 301 so
        // that they replace none.
        QList<PdEventData> events = mixedEvents();
        // On an upper bound below, within a relative 1e-13 of it, of no number, signed zero.
        const double onBound = 250e-12;
        events << makeEvent(301, 1, 10.0, onBound) << makeEvent(302, 1, 11.0, onBound * -1.0)
               << makeEvent(303, 1, 12.0, onBound * (1.0 + 1e-13))
               << makeEvent(304, 1, 13.0, std::nan("")) << makeEvent(305, 0, 14.0, -0.0)
               << makeEvent(306, 1000, 15.0, 0.0);
        struct Step
        {
            const char* name;
            double min;
            double max;
            // Done before the window moves.
            std::function<void(MappingEventContainer&, QList<PdEventData>&)> change;
        };
        // Stands in for the steps that only move the window, so that the loop can call the change
        // without asking whether there is one.
        const auto none = [](MappingEventContainer&, QList<PdEventData>&) {};
        // Each step starts from the window, the filters and the events the one before left behind,
        // so moving or removing a step changes what the later ones test. The beginnings of some
        // names matter too, as the loop recognises steps by them.
        const QList<Step> steps{
            {"first window", 0.0, 1.0, none},
            {"lower handle up a little", 20e-12, 1.0, none},
            {"lower handle up again", 40e-12, 1.0, none},
            {"lower handle across most", 400e-12, 1.0, none},
            {"lower handle back to the start", 0.0, 1.0, none},
            {"upper handle onto the bound events", 0.0, onBound, none},
            {"upper handle just below them", 0.0, onBound * (1.0 - 1e-9), none},
            {"both handles", 100e-12, 300e-12, none},
            {"test voltage window between", 100e-12, 320e-12,
             [](MappingEventContainer& container, QList<PdEventData>&) {
                 // Only the kept container is set here. The loop notes the same window for the
                 // fresh container when it meets a name that begins with "test voltage".
                 container.setTestVoltageRange(2000.0, 15000.0, 0.0, 0.0);
             }},
            {"lower handle down", 60e-12, 320e-12, none},
            {"a shown event went between", 60e-12, 340e-12,
             [](MappingEventContainer& container, QList<PdEventData>& given) {
                 // The id is read from the list before the removal, since removing events makes
                 // the results stale.
                 const int id = container.mappingEventsOfPhase(0).first()->id();
                 // Taking a row out shifts the next one into its place, and the loop passes over
                 // it. As an id occurs once, it could not have matched.
                 for (int row = 0; row < given.size(); ++row) {
                     if (given.at(row).id().id() == id)
                         container.removeEvents({given.takeAt(row).id()});
                 }
             }},
            {"a hidden event went between", 60e-12, 340e-12,
             [](MappingEventContainer& container, QList<PdEventData>& given) {
                 // Of no phase the lists follow: neither listed nor taken.
                 given.append(makeEvent(400, 7, 1.0, 1e-12));
                 // With 1e-12 the event is below the lower bound of 60e-12 that the previous step
                 // set. It comes and goes with a pass in between and never enters a list, so the
                 // changes remain known. The list of given events ends as it began.
                 feed(container, {given.last()});
                 container.process(0, false, false);
                 container.removeEvents({given.takeLast().id()});
             }},
            {"events changed between", 80e-12, 340e-12,
             [](MappingEventContainer& container, QList<PdEventData>& given) {
                 QList<PdEventData> changed;
                 // The doubled charges are written into the given events as well as fed, so that
                 // the fresh container is built from the same records.
                 for (int row : {3, 4, 5}) {
                     given[row].setAmplitudes(given.at(row).amplitude() * 2.0, 0.0);
                     changed << given.at(row);
                 }
                 feed(container, changed);
             }},
            {"a shown event changed while hidden before the reader took", 90e-12, 340e-12,
             [](MappingEventContainer& container, QList<PdEventData>& given) {
                 // Zero means that none was found, since ids start at 1. The loop does not stop at
                 // the first match, so the last fitting event of phase 1 is taken. Its charge lies
                 // inside the step's window of 90e-12 to 340e-12, so the window lets it back in.
                 int id = 0;
                 for (const MappingEvent* event : container.mappingEventsOfPhase(1)) {
                     if (event->charge() > 100e-12 && event->charge() < 300e-12)
                         id = event->id();
                 }
                 QVERIFY(id > 0);
                 // Moves the window far above the charge, so that the event leaves the lists by a
                 // pass the reader does not see. It is then changed while hidden and returns under
                 // the same id, with the reader still holding its old position.
                 container.setAmplitudeRange(1.0, 2.0);
                 container.process(0, false, false);
                 QVERIFY(!container.event(PdEventId(id)));
                 for (PdEventData& event : given) {
                     if (event.id().id() == id) {
                         event.setPositions(event.position() + 1.0, event.distanceFromFarEnd());
                         feed(container, {event});
                     }
                 }
             }},
            {"classes between", 90e-12, 340e-12,
             [](MappingEventContainer& container, QList<PdEventData>&) {
                 container.setClassMask(0x24 | 0x100);
             }},
            {"upper handle up", 90e-12, 450e-12, none},
            {"wide open", -1.0, 1.0, none},
        };
        QList<PdEventData> given = events;
        MappingEventContainer container;
        container.setClassMask(MappingEventClass::AllClassesMask);
        feed(container, given);
        // What the reader holds: the events by phase and id.
        QHash<int, QMap<int, QString>> held;
        // Mask and voltage window are kept beside the container, because a fresh one has to be
        // given the filters that earlier steps set and that still apply.
        int mask = MappingEventClass::AllClassesMask;
        QPair<double, double> voltage(-std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::max());
        for (int i = 0; i < steps.size(); ++i) {
            const Step& step = steps.at(i);
            // Runs before the window moves, so whatever the change does, passes included, still
            // happens under the previous step's window.
            step.change(container, given);
            // The filters are followed by the beginning of the step's name. Renaming such a step,
            // or adding another that sets a filter in its change, means adapting these lines.
            if (QByteArray(step.name).startsWith("test voltage"))
                voltage = qMakePair(2000.0, 15000.0);
            if (QByteArray(step.name).startsWith("classes"))
                mask = 0x24 | 0x100;
            container.setAmplitudeRange(step.min, step.max);
            container.process(0, false, false);
            QHash<int, QVector<MappingEvent*>> added;
            QHash<int, QVector<int>> removed;
            const bool known = container.takeChanges(added, removed);
            // Only the first pass and a pass after a shown event went are not told as changes;
            // events whose records changed are, where none of them was shown.
            if (!QByteArray(step.name).startsWith("events changed")) {
                // A step named "a shown ..." ends with unknown changes, because an event the
                // reader holds went or got new values. On the first pass there was no earlier
                // reading to compare with.
                const bool expectKnown = i > 0 && !QByteArray(step.name).startsWith("a shown");
                QVERIFY2(known == expectKnown, step.name);
            }
            if (known) {
                for (auto it = removed.cbegin(); it != removed.cend(); ++it) {
                    // Removals are applied before additions, so an id may be in both. Removing
                    // returns the number of entries removed, so 1 means that the reader did hold
                    // the event.
                    for (int id : it.value())
                        QVERIFY2(held[it.key()].remove(id) == 1, step.name);
                }
                for (auto it = added.cbegin(); it != added.cend(); ++it) {
                    for (const MappingEvent* event : it.value()) {
                        // An event already held may not be added again: a map would quietly
                        // replace it, while a reader with a plain list would show it twice.
                        QVERIFY2(!held[it.key()].contains(event->id()), step.name);
                        held[it.key()].insert(event->id(), describeEvent(event));
                    }
                }
                // listsById() has no entry for a phase without events, so a phase whose last event
                // was removed has to go before the two are compared.
                for (auto it = held.begin(); it != held.end();) {
                    it = it.value().isEmpty() ? held.erase(it) : std::next(it);
                }
                QVERIFY2(held == listsById(container), step.name);
            } else {
                QVERIFY2(added.isEmpty() && removed.isEmpty(), step.name);
            }
            held = listsById(container);
            MappingEventContainer fresh;
            fresh.setClassMask(mask);
            fresh.setTestVoltageRange(voltage.first, voltage.second, 0.0, 0.0);
            fresh.setAmplitudeRange(step.min, step.max);
            feed(fresh, given);
            fresh.process(0, false, false);
            const QStringList expected = results(fresh);
            QVERIFY2(expected.size() > 10, step.name);
            QVERIFY2(results(container) == expected, step.name);
        }
    }

    // Steps of the test-voltage window, of the shown classes and of accepting all, alone and
    // together with an amplitude step: each marked s is taken as a step, not as a pass over all
    // events, and after each the container gives what a fresh one with the same filters gives,
    // a step that hides or shows events hands them on, and a reader that took the lists once
    // and then only the changes holds the current lists.
    void filterStepsHandOnTheirChanges_data()
    {
        QTest::addColumn<QStringList>("steps");
        // A letter a step: s, taken as a step; f, may pass over all events (a window from no
        // bound, a class that reaches the thousand events, several windows moved at once).
        QTest::addColumn<QString>("passes");
        // The last step moves the upper bound from 5000 by 1e-9, a relative 2e-13. Event 302 has
        // its voltage at about 5000 + 5e-10 and so lies between the two bounds.
        QTest::newRow("voltage narrowed, widened, jumped")
            << QStringList{"voltage 0 19000",
                           "voltage 2000 19000",
                           "voltage 2000 15000",
                           "voltage 0 19000",
                           "voltage 12000 14000",
                           "voltage 3000 5000",
                           "voltage 3000 5000.000000001"}
            << QStringLiteral("fssssss");
        // With a peak of 10000, a tolerance of 0.1 turns the window 4000 to 9000 into 3000 to
        // 10000 and 0.2 turns it into 2000 to 11000. The last step goes back to the window as
        // given.
        QTest::newRow("voltage widened by the tolerance")
            << QStringList{"voltage 4000 9000", "tolerance 0.1 10000", "tolerance 0.2 10000",
                           "tolerance 0 10000"}
            << QStringLiteral("fsss");
        // The steps marked s switch only the bits 0x04 and 0x40, which leave the thousand extra
        // events alone: 0x17f without 0x04 is 0x17b, and that without 0x40 is 0x13b. Mask 0x0
        // hides the thousand and the last 0x17f shows them again, so these may take a full pass.
        QTest::newRow("classes toggled off and on")
            << QStringList{"classes 0x17f", "classes 0x17b", "classes 0x13b", "classes 0x17f",
                           "classes 0x0",   "classes 0x40",  "classes 0x17f"}
            << QStringLiteral("fsssfsf");
        // The filters are moved while all events are accepted too, so switching back to "some" has
        // to apply the windows as they are by then and not as they were when "all" was switched
        // on.
        QTest::newRow("accepting all after a narrowed filter")
            << QStringList{"amplitude 100e-12 300e-12",
                           "voltage 2000 9000",
                           "all",
                           "voltage 4000 6000",
                           "amplitude 0 1",
                           "some",
                           "all",
                           "classes 0x24",
                           "some"}
            << QStringLiteral("ffssfssfs");
        // The step "together" sets the amplitude range, the voltage window, the mask and accepting
        // all in a single pass.
        QTest::newRow("every filter in one pass")
            << QStringList{"voltage 2000 9000", "together", "voltage 0 19000", "some"}
            << QStringLiteral("ffss");
    }

    void filterStepsHandOnTheirChanges()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, passes);
        QList<PdEventData> events = mixedEvents();
        // On the upper voltage bound, within a relative 1e-13 of it, below it, of no number,
        // none in the modes that need none.
        events << makeEvent(301, 1, 10.0, 50e-12, 5000.0)
               << makeEvent(302, 1, 11.0, 50e-12, 5000.0 * (1.0 + 1e-13))
               << makeEvent(303, 1, 12.0, 50e-12, -5000.0)
               << makeEvent(304, 1, 13.0, 50e-12, std::nan(""))
               << makeEvent(305, 0, 14.0, 50e-12, std::nan(""), 0, 4)
               << makeEvent(306, 1000, 15.0, 50e-12, 0.0, 0, 10);
        // Events that no window step reaches (a charge inside every window, a mode that needs
        // no test voltage), so that the steps cost few events as on a field day and take their
        // own path; toggling their class reaches them all.
        for (int id = 1001; id <= 2000; ++id)
            events << makeEvent(id, 2, id * 0.01, 200e-12, std::nan(""),
                                MappingEventClass::UserUnknown, 4);
        QPair<double, double> amplitude(-std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::max());
        QPair<double, double> voltage(-std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::max());
        double tolerance = 0.0;
        double peak = 0.0;
        int mask = MappingEventClass::AllClassesMask;
        bool acceptAll = false;
        // Sets all filters each time, also the unchanged ones, as the setters ignore a value that
        // is already set. What a pass finds changed is therefore just what the step changed.
        const auto apply = [&](MappingEventContainer& container) {
            container.setAmplitudeRange(amplitude.first, amplitude.second);
            container.setTestVoltageRange(voltage.first, voltage.second, tolerance, peak);
            container.setClassMask(mask);
        };
        MappingEventContainer container;
        feed(container, events);
        apply(container);
        container.process(0, acceptAll, false);
        QHash<int, QVector<MappingEvent*>> added;
        QHash<int, QVector<int>> removed;
        // The result is of no interest here. The call ends the record of what happened so far, so
        // that the next one tells only what the first step changed, matching the lists taken right
        // after it.
        container.takeChanges(added, removed);
        QHash<int, QMap<int, QString>> held = listsById(container);
        // The letters are read by the index of the step, so each step needs exactly one.
        QCOMPARE(passes.size(), steps.size());
        int changingSteps = 0;
        for (int index = 0; index < steps.size(); ++index) {
            const QString& step = steps.at(index);
            const QStringList words = step.split(QLatin1Char(' '));
            const QString& what = words.first();
            if (what == QLatin1String("voltage")) {
                voltage = qMakePair(words.at(1).toDouble(), words.at(2).toDouble());
            } else if (what == QLatin1String("tolerance")) {
                tolerance = words.at(1).toDouble();
                peak = words.at(2).toDouble();
            } else if (what == QLatin1String("amplitude")) {
                amplitude = qMakePair(words.at(1).toDouble(), words.at(2).toDouble());
            } else if (what == QLatin1String("classes")) {
                mask = words.at(1).toInt(nullptr, 16);
            } else if (what == QLatin1String("all") || what == QLatin1String("some")) {
                acceptAll = what == QLatin1String("all");
            } else if (what == QLatin1String("together")) {
                amplitude = qMakePair(60e-12, 350e-12);
                voltage = qMakePair(1000.0, 12000.0);
                mask = 0x24 | 0x100;
                acceptAll = true;
            }
            apply(container);
            // The container counts the passes it took as a step. Comparing the counter before and
            // after tells which way this pass went, which its results must not reveal.
            const int stepsBefore = container.stepsTaken();
            container.process(0, acceptAll, false);
            const bool stepped = container.stepsTaken() > stepsBefore;
            // Only a step marked s is held to it. One marked f may go either way and has to pass
            // the same checks of its results.
            QVERIFY2(stepped || passes.at(index) != QLatin1Char('s'), qPrintable(step));
            // The changes must be known after a full pass as well, since no step in this test
            // changes an event's record.
            QVERIFY2(container.takeChanges(added, removed), qPrintable(step));
            int changes = 0;
            for (const QVector<MappingEvent*>& phaseAdded : qAsConst(added))
                changes += phaseAdded.size();
            for (const QVector<int>& phaseRemoved : qAsConst(removed))
                changes += phaseRemoved.size();
            // The lists before the changes are applied, to tell further down whether the step
            // altered anything the reader sees.
            const QHash<int, QMap<int, QString>> before = held;
            for (auto it = removed.cbegin(); it != removed.cend(); ++it) {
                for (int id : it.value())
                    QVERIFY2(held[it.key()].remove(id) == 1, qPrintable(step));
            }
            for (auto it = added.cbegin(); it != added.cend(); ++it) {
                for (const MappingEvent* event : it.value()) {
                    QVERIFY2(!held[it.key()].contains(event->id()), qPrintable(step));
                    held[it.key()].insert(event->id(), describeEvent(event));
                }
            }
            for (auto it = held.begin(); it != held.end();)
                it = it.value().isEmpty() ? held.erase(it) : std::next(it);
            QVERIFY2(held == listsById(container), qPrintable(step));
            // A step that hides or shows events hands them on.
            if (held != before) {
                QVERIFY2(changes > 0, qPrintable(step));
                // Counts the passes that were taken as a step and also altered the lists, since a
                // step that moves no event would pass the checks without showing much.
                changingSteps += stepped ? 1 : 0;
            }
            MappingEventContainer fresh;
            feed(fresh, events);
            apply(fresh);
            fresh.process(0, acceptAll, false);
            const QStringList expected = results(fresh);
            QVERIFY2(expected.size() > 10, qPrintable(step));
            QCOMPARE(results(container), expected);
        }
        QVERIFY(changingSteps > 0);
    }

    // Filter steps with a cable length set: after every step the container that carries the
    // step into its kept statistics gives what the full pass over all accepted events gives in
    // a twin that is made to take the full pass after the same steps (it is given the same
    // events and cable lengths, not made anew): lists with the positions pulled onto the ends
    // and the system classes, histograms, important positions and extent. A reader that took the
    // lists once and then only the changes holds the current lists. A step may change several
    // filters at once ("a, b"); the random walks are made from a fixed seed.
    void statisticsStepsMatchTheFullPass_data()
    {
        // The phase decides for which phases the statistics are made: a single one or, with
        // AllPhases, each that has them.
        QTest::addColumn<int>("phase");
        QTest::addColumn<QStringList>("steps");
        // How many of the steps the container carries at least (small moves of one filter).
        QTest::addColumn<int>("leastSteps");
        QTest::newRow("PD level narrowed and widened")
            << 0 << QStringList{"amplitude 20e-12 1",  "amplitude 40e-12 1",  "amplitude 45e-12 1",
                                "amplitude 120e-12 1", "amplitude 0 300e-12", "amplitude 0 310e-12",
                                "amplitude 60e-12 1",  "amplitude 0 1"}
            << 4;
        QTest::newRow("voltage narrowed, widened, jumped")
            << 0 << QStringList{"voltage 2000 19000", "voltage 3000 19000",  "voltage 4000 18000",
                                "voltage 3000 12000", "voltage 14000 19000", "voltage 0 19000"}
            << 2;
        QTest::newRow("classes toggled off and on")
            << 0
            << QStringList{"classes 0x17b", "classes 0x13b", "classes 0x17f", "classes 0x40",
                           "classes 0x17f"}
            << 2;
        QTest::newRow("accepting all after a narrowed filter")
            << 0
            << QStringList{"amplitude 100e-12 1",
                           "all",
                           "amplitude 150e-12 1",
                           "some",
                           "amplitude 0 1",
                           "all",
                           "some",
                           "amplitude 40e-12 1",
                           "amplitude 45e-12 1, all",
                           "amplitude 35e-12 1, some",
                           "voltage 2000 19000, amplitude 38e-12 1, all"}
            << 4;
        // Between 100 and 101 the far end moves, so an event near it has to be judged anew: one at
        // 103.5 lies 3.5 beyond the first end and 2.5 beyond the second.
        QTest::newRow("cable length set and unset with events at the ends")
            << 0 << QStringList{"amplitude 30e-12 1", "nocable",           "amplitude 10e-12 1",
                                "cable 100",          "amplitude 5e-12 1", "cable 101",
                                "amplitude 0 1",      "nocable",           "cable 100",
                                "amplitude 25e-12 1"}
            << 2;
        QTest::newRow("events joined and given again between steps")
            << 0
            << QStringList{"amplitude 30e-12 1", "join", "amplitude 35e-12 1", "again",
                           "amplitude 20e-12 1"}
            << 2;
        QTest::newRow("every phase")
            << int(MappingEventContainer::AllPhases)
            << QStringList{"amplitude 30e-12 1", "classes 0x17b", "amplitude 50e-12 1", "all",
                           "classes 0x17f",      "some"}
            << 3;
        // Random walks over every filter: mostly small moves of a bound, now and then a jump,
        // a class shown or hidden, accepting all switched, or another cable length.
        for (const quint32 seed : {7u, 71u}) {
            // A generator started from a fixed seed gives the same numbers in every run, so a
            // failing step can be found again. Adding or removing a draw anywhere in the loop
            // changes the rest of the walk.
            QRandomGenerator random(seed);
            double low = 0.0;
            double high = 1.0;
            double voltageLow = 0.0;
            int mask = MappingEventClass::AllClassesMask;
            const int bits[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x100};
            QStringList steps;
            for (int step = 0; step < 60; ++step) {
                QStringList changes;
                // One step in ten, on average, makes two changes, which reach the container in one
                // pass.
                const int changeCount = random.bounded(10) == 0 ? 2 : 1;
                for (int change = 0; change < changeCount; ++change) {
                    // The draw of 0 to 19 weighs the changes: seven parts for the lower amplitude
                    // bound, three each for the upper bound, the voltage, a class and accepting
                    // all, and one for the cable.
                    const int what = random.bounded(20);
                    if (what < 7) {
                        // Moves the bound by at most 4e-12 either way and keeps it between 0 and
                        // 150e-12, so it stays below the upper bound, which is never less than
                        // 200e-12.
                        low = qBound(0.0, low + (random.bounded(9) - 4) * 1e-12, 150e-12);
                        // One move in six jumps to anywhere from 0 to 149e-12 instead.
                        if (random.bounded(6) == 0)
                            low = random.bounded(150) * 1e-12;
                        changes << QStringLiteral("amplitude %1 %2").arg(low).arg(high);
                    } else if (what < 10) {
                        // Gives 1.0 in one of three cases, which is above any charge here, and
                        // otherwise 200e-12 to 299e-12, which cuts off the upper part of the
                        // charges up to 300e-12.
                        high = random.bounded(3) == 0 ? 1.0 : (200 + random.bounded(100)) * 1e-12;
                        changes << QStringLiteral("amplitude %1 %2").arg(low).arg(high);
                    } else if (what < 13) {
                        // The lower bound goes from 0 to 11000. The upper one stays at 19000, the
                        // highest voltage the events of this test have.
                        voltageLow = 1000.0 * random.bounded(12);
                        changes << QStringLiteral("voltage %1 19000").arg(voltageLow);
                    } else if (what < 16) {
                        // Flips one bit, so a class that is shown gets hidden and one that is
                        // hidden gets shown; the mask carries on from step to step.
                        mask ^= bits[random.bounded(8)];
                        changes << QStringLiteral("classes 0x%1").arg(mask, 0, 16);
                    } else if (what < 19) {
                        // May draw the setting that is already in force, in which case the step
                        // changes nothing and both containers have to cope with an idle pass.
                        changes << QString::fromLatin1(random.bounded(2) ? "all" : "some");
                    } else {
                        // 0 takes the cable away, 1 gives a length of 100 and 2 a length of 101.
                        const int length = random.bounded(3);
                        changes << (length == 0 ? QStringLiteral("nocable")
                                                : QStringLiteral("cable %1").arg(99 + length));
                    }
                }
                steps << changes.join(QStringLiteral(", "));
            }
            // The walk from seed 7 runs with phase 0 and the other with all phases, and both must
            // have at least ten passes taken as a step.
            QTest::newRow(qPrintable(QStringLiteral("random walk, seed %1").arg(seed)))
                << (seed == 7u ? 0 : int(MappingEventContainer::AllPhases)) << steps << 10;
        }
    }

    void statisticsStepsMatchTheFullPass()
    {
        QFETCH(int, phase);
        QFETCH(QStringList, steps);
        QFETCH(int, leastSteps);
        using namespace MappingEventClass;
        // Two PD sites that crowd their bins, events scattered along the cable, events just
        // beyond either end and some further out, of other phases and of every class.
        const int classes[] = {0,
                               int(SystemHigh),
                               int(SystemLow),
                               int(UserValid | SystemLow),
                               int(UserRejected),
                               int(SystemDefault),
                               int(UserUnknown)};
        QList<PdEventData> events;
        int id = 0;
        const auto add = [&](double position, int phaseId) {
            ++id;
            // Charges are positive here and run from 1e-12 to 300e-12, so the amplitude steps of
            // the table cut through them.
            const double charge = (id * 37 % 300 + 1) * 1e-12;
            // Gives 1000 to 19000 and never 0, so no event is refused merely for having no test
            // voltage.
            const double voltage = 1000.0 * (id % 19 + 1);
            PdEventData event = makeEvent(id, phaseId, position, charge, voltage, classes[id % 7],
                                          id % 23 == 0 ? 10 : 2);
            // makeEvent() works with a length of 500; here the two positions have to add up to the
            // cable's 100.
            event.setPositions(position, 100.0 - position);
            events << event;
        };
        // Half of the entries are phase 0, so this phase has enough events for its sites to stand
        // out, which the check at the end of the test needs.
        const int phasesOfEvents[] = {0, 0, 0, 1, 2, 1000};
        // Four hundred events between 29.5 and 30.475, ten on each of forty positions.
        for (int i = 0; i < 400; ++i)
            add(29.5 + (i % 40) * 0.025, phasesOfEvents[i % 6]);
        // A smaller site with 150 events between 70.0 and 70.9.
        for (int i = 0; i < 150; ++i)
            add(70.0 + (i % 10) * 0.1, phasesOfEvents[i % 6]);
        // Since 7919 and 1000 have no common factor, the 600 events get 600 different positions
        // between 0 and 99.9, in a scattered order that is the same in every run.
        for (int i = 0; i < 600; ++i)
            add((i * 7919 % 1000) * 0.1, phasesOfEvents[i % 6]);
        for (int i = 0; i < 40; ++i) {
            // Between 0.1 and 2.71 before the start. The line after it goes from 100 to 102.61,
            // and both are near enough to an end of 100 for the statistics to pull the events onto
            // it.
            add(-0.1 - (i % 10) * 0.29, phasesOfEvents[i % 6]);
            add(100.0 + (i % 10) * 0.29, phasesOfEvents[i % 6]);
            add(i % 2 ? -3.5 : 103.5, phasesOfEvents[i % 6]);
        }
        // Holds back the events of the last twenty rounds of the loop above, three from each, for
        // the step "join". They lie at the ends, so joining them touches the extent and the pulled
        // positions.
        const int firstPart = events.size() - 60;
        QList<PdEventData> given = events.mid(0, firstPart);

        QPair<double, double> amplitude(-std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::max());
        QPair<double, double> voltage(-std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::max());
        int mask = AllClassesMask;
        bool acceptAll = false;
        double cable = 100.0;
        const auto apply = [&](MappingEventContainer& container) {
            container.setAmplitudeRange(amplitude.first, amplitude.second);
            container.setTestVoltageRange(voltage.first, voltage.second, 0.0, 0.0);
            container.setClassMask(mask);
            container.setCableRange(0.0, cable);
        };
        // A failing check inside this function leaves only the function and not the test, so the
        // caller has to ask afterwards whether it failed.
        const auto compare = [&](const MappingEventContainer& container,
                                 const MappingEventContainer& reference, const QString& step) {
            const QStringList expected = results(reference);
            QVERIFY2(expected.size() > 20, qPrintable(step));
            const QStringList actual = results(container);
            // Goes line by line so that a failure names the first line that differs. It stops at
            // the shorter of the two listings, and the sizes are compared after it.
            for (int line = 0; line < std::min(actual.size(), expected.size()); ++line)
                QVERIFY2(actual.at(line) == expected.at(line),
                         qPrintable(QStringLiteral("%1: %2 instead of %3")
                                        .arg(step, actual.at(line), expected.at(line))));
            QVERIFY2(actual.size() == expected.size(), qPrintable(step));
            QVERIFY2(container.extent() == reference.extent(), qPrintable(step));
            // Covers phases the row did not make statistics for as well, where the two containers
            // also have to agree.
            for (int statisticsPhase : {0, 1, 2, 4, 1000}) {
                QVERIFY2(container.histogramOfPhase(statisticsPhase) ==
                             reference.histogramOfPhase(statisticsPhase),
                         qPrintable(
                             QStringLiteral("%1: histogram of %2").arg(step).arg(statisticsPhase)));
                QVERIFY2(container.importantPositionsOfPhase(statisticsPhase) ==
                             reference.importantPositionsOfPhase(statisticsPhase),
                         qPrintable(QStringLiteral("%1: important positions of %2")
                                        .arg(step)
                                        .arg(statisticsPhase)));
            }
        };
        MappingEventContainer kept;
        MappingEventContainer full;
        // Both start with the same events, filters and a full first pass, so they can differ only
        // by how they take the steps that follow.
        for (MappingEventContainer* container : {&kept, &full}) {
            feed(*container, given);
            apply(*container);
            container->process(phase, acceptAll, true);
        }
        QHash<int, QVector<MappingEvent*>> added;
        QHash<int, QVector<int>> removed;
        kept.takeChanges(added, removed);
        QHash<int, QMap<int, QString>> held = listsById(kept);
        bool sitesFound = false;
        for (const QString& step : qAsConst(steps)) {
            // Set to false as soon as one change of the step feeds events or alters the cable
            // length, since kept statistics can be carried on only through filter changes.
            bool onlyFilters = true;
            for (const QString& change : step.split(QStringLiteral(", "))) {
                const QStringList words = change.split(QLatin1Char(' '));
                const QString& what = words.first();
                if (what == QLatin1String("amplitude")) {
                    amplitude = qMakePair(words.at(1).toDouble(), words.at(2).toDouble());
                } else if (what == QLatin1String("voltage")) {
                    voltage = qMakePair(words.at(1).toDouble(), words.at(2).toDouble());
                } else if (what == QLatin1String("classes")) {
                    mask = words.at(1).toInt(nullptr, 16);
                } else if (what == QLatin1String("all") || what == QLatin1String("some")) {
                    acceptAll = what == QLatin1String("all");
                } else if (what == QLatin1String("cable") || what == QLatin1String("nocable")) {
                    const double length =
                        what == QLatin1String("cable") ? words.at(1).toDouble() : 0.0;
                    // Setting the length that is already in force changes nothing, so such a step
                    // still counts as one that moves only filters.
                    onlyFilters = onlyFilters && length == cable;
                    cable = length;
                } else if (what == QLatin1String("join")) {
                    const QList<PdEventData> joining = events.mid(firstPart);
                    given += joining;
                    feed(kept, joining);
                    feed(full, joining);
                    onlyFilters = false;
                } else if (what == QLatin1String("again")) {
                    // As the view gives them: the records without what the statistics wrote.
                    feed(kept, given);
                    feed(full, given);
                    onlyFilters = false;
                } else {
                    QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(change)));
                }
            }
            apply(kept);
            const int stepsBefore = kept.stepsTaken();
            kept.process(phase, acceptAll, true);
            const bool stepped = kept.stepsTaken() > stepsBefore;
            apply(full);
            if (cable > 0.0) {
                // Another cable in between: the twin makes its statistics anew.
                full.setCableRange(0.0, cable + 1.0);
                // Back to the length both containers have, for example 100 to 101 to 100. The
                // values end up equal, but the change in between is enough for the twin to take
                // the full pass.
                full.setCableRange(0.0, cable);
            }
            full.process(phase, acceptAll, true);

            const bool known = kept.takeChanges(added, removed);
            // A step hands over what it hid and showed.
            QVERIFY2(known || !stepped, qPrintable(step));
            // A pass may count as a step only if nothing but filters changed. With new events or
            // another cable length the kept statistics no longer fit.
            QVERIFY(!stepped || onlyFilters);
            if (known) {
                for (auto it = removed.cbegin(); it != removed.cend(); ++it) {
                    for (int removedId : it.value())
                        QVERIFY2(held[it.key()].remove(removedId) == 1, qPrintable(step));
                }
                for (auto it = added.cbegin(); it != added.cend(); ++it) {
                    for (const MappingEvent* event : it.value()) {
                        QVERIFY2(!held[it.key()].contains(event->id()), qPrintable(step));
                        held[it.key()].insert(event->id(), describeEvent(event));
                    }
                }
                for (auto it = held.begin(); it != held.end();)
                    it = it.value().isEmpty() ? held.erase(it) : std::next(it);
                QVERIFY2(held == listsById(kept), qPrintable(step));
            }
            // Taken anew also when the changes were known, which covers the steps after which the
            // reader has to read the lists in full.
            held = listsById(kept);

            compare(kept, full, step);
            // Ends the run at the first step that differs, because the kept container carries its
            // state along and later steps would report the same difference again.
            if (QTest::currentTestFailed())
                return;
            sitesFound = sitesFound || !kept.importantPositionsOfPhase(0).isEmpty();
        }
        // Without a site found at least once, the comparisons of important positions would only
        // have matched empty lists with empty lists.
        QVERIFY(sitesFound);
        // The results alone would also match if the container made a full pass each time, so the
        // number of steps it took is checked too.
        QVERIFY2(kept.stepsTaken() >= leastSteps, qPrintable(QString::number(kept.stepsTaken())));
    }

    // The range is taken over the positions and the distances from the far end together. The
    // positions alone are 10 and 300; the maximum of 490 is the far-end distance of the first
    // event.
    void converterPositionRange()
    {
        QHash<PdEventId, PdEventData> events;
        PdEventData first = makeEvent(1, 0, 0.0);
        first.setPositions(10.0, 490.0);
        PdEventData second = makeEvent(2, 0, 0.0);
        second.setPositions(300.0, 200.0);
        events.insert(first.id(), first);
        events.insert(second.id(), second);
        PdEventConverter converter;
        converter.convert(events);
        QCOMPARE(converter.positionMin(), 10.0);
        QCOMPARE(converter.positionMax(), 490.0);
        QCOMPARE(converter.acceptedByPhase().value(0).size(), 2);
    }

    void converterAcceptance_data()
    {
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("amplitudeMax");
        QTest::addColumn<double>("testVoltage");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("accepted");
        // In doubles 0.1 + 0.2 is slightly more than 0.3, so a plain comparison would refuse the
        // event. The bound has to accept a value that differs from it only by rounding.
        QTest::newRow("amplitude on bound after rounding")
            << (0.1 + 0.2) << 0.3 << 1.0 << 2 << true;
        QTest::newRow("amplitude above bound") << 0.31 << 0.3 << 1.0 << 2 << false;
        // The range of 0 to 0.3 is applied to the magnitude, so -0.2 is judged as 0.2.
        QTest::newRow("negative amplitude by magnitude") << -0.2 << 0.3 << 1.0 << 2 << true;
        // The window of 0 to 100 includes 0, so it is not the window that refuses the event but
        // the rule that mode 2 needs a test voltage. The two rows below differ from this one in
        // the mode alone.
        QTest::newRow("no voltage, mode 2") << 0.1 << 0.3 << 0.0 << 2 << false;
        QTest::newRow("no voltage, mode 4") << 0.1 << 0.3 << 0.0 << 4 << true;
        QTest::newRow("no voltage, mode 10") << 0.1 << 0.3 << 0.0 << 10 << true;
    }

    void converterAcceptance()
    {
        QFETCH(double, amplitude);
        QFETCH(double, amplitudeMax);
        QFETCH(double, testVoltage);
        QFETCH(int, mode);
        QFETCH(bool, accepted);
        PdEventConverter converter;
        converter.setAmplitudeRange(0.0, amplitudeMax);
        converter.setTestVoltageWindow(qMakePair(0.0, 100.0), 0.0, 0.0);
        PdEventData event = makeEvent(1, 0, 10.0, amplitude, testVoltage, 0, mode);
        QCOMPARE(converter.accepts(event), accepted);
    }

    void testVoltageWidening_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("expectedMin");
        QTest::addColumn<double>("expectedMax");
        // The window grows by tolerance times peak on either side: 0.1 * 10000 = 1000, so 8000 to
        // 12000 becomes 7000 to 13000.
        QTest::newRow("widened") << 8000.0 << 12000.0 << 0.1 << 10000.0 << 7000.0 << 13000.0;
        // 500 - 1000 would be -500; the lower bound stops at 0 while the upper one still gets the
        // full 1000.
        QTest::newRow("clamped at 0") << 500.0 << 12000.0 << 0.1 << 10000.0 << 0.0 << 13000.0;
        QTest::newRow("no tolerance") << 8000.0 << 12000.0 << 0.0 << 10000.0 << 8000.0 << 12000.0;
        // A negative peak would turn the widening into a narrowing of 0.1 on either side, so it is
        // left out and the window stays as given.
        QTest::newRow("negative peak") << 8000.0 << 12000.0 << 0.1 << -1.0 << 8000.0 << 12000.0;
    }

    void testVoltageWidening()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, tolerance);
        QFETCH(double, peak);
        QFETCH(double, expectedMin);
        QFETCH(double, expectedMax);
        PdEventConverter converter;
        converter.setTestVoltageWindow(qMakePair(min, max), tolerance, peak);
        QCOMPARE(converter.testVoltageMin(), expectedMin);
        QCOMPARE(converter.testVoltageMax(), expectedMax);
    }

    // The reach beyond the ends grows with the cable: at 100 m an event 2.9 m outside is moved and
    // one 4 m outside is not, while at 1000 m 9 m is still within reach and 11 m is not.
    void eventsNearTheEndsMoveOntoThem_data()
    {
        QTest::addColumn<double>("cableLength");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("expected");
        QTest::newRow("100 m, -2 m") << 100.0 << -2.0 << 0.0;
        QTest::newRow("100 m, -4 m") << 100.0 << -4.0 << -4.0;
        QTest::newRow("100 m, 102.9 m") << 100.0 << 102.9 << 100.0;
        QTest::newRow("1000 m, 1009 m") << 1000.0 << 1009.0 << 1000.0;
        QTest::newRow("1000 m, 1011 m") << 1000.0 << 1011.0 << 1011.0;
    }

    void eventsNearTheEndsMoveOntoThem()
    {
        QFETCH(double, cableLength);
        QFETCH(double, position);
        QFETCH(double, expected);
        PdLocEvent event;
        event.setPosition(position);
        // A second event in the middle of the cable, so that the processor gets one within the
        // range beside the one under test.
        PdLocEvent inside;
        inside.setPosition(cableLength / 2);
        MappingEventStatisticsProcessor processor;
        processor.setRange(0.0, cableLength);
        processor.setClassMask(MappingEventClass::AllClassesMask);
        // The processor works on the events through the pointers, so the new position is read from
        // the local object afterwards. A position out of reach is left as it was.
        processor.classify({&event, &inside}, 0);
        QCOMPARE(event.position(), expected);
    }
};

// Makes a main function with a core application only, so the tests need no display. The generated
// file included after it is needed because the class with Q_OBJECT is defined in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestMappingEventContainer)
#include "tst_mappingeventcontainer.moc"
