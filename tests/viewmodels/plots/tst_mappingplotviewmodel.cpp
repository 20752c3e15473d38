// The mapping plot view model: merging the PD events of several measurements, the debounced
// processing, important positions as cursors, event values by phase, edits that go back to the
// measurements as jobs, and the list of important positions.

#include "../../core/coretestsupport.h"
#include "plottestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/globalconfiguration.h"
#include "data/jobs/channelchangejobs.h"
#include "db/cableentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"
#include "plots/mappingevent.h"
#include "plots/plotcursor.h"
#include "processing/mapping/pdeventdata.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/plots/mappingplotviewmodel.h"
#include "workertestcase.h"

#include <QtTest>

namespace {

// Feeds PD events into the channel views that MappingPlotViewModel follows and checks the merged
// result, the cursors and the jobs that edits produce. Events set on a view reach the model after
// a short delay, in which changes of several views are gathered into one processing. Edits take
// the opposite way: the model looks up which measurement owns each event id and queues a job
// there, which the tests capture with a JobRecorder. The last test covers
// ImportantPositionsListViewModel by itself.
constexpr int Phase = 1;

// Builds an event whose second values follow from the first: the second amplitude is half the
// first, and the two positions add up to 100, so position 10 gives 10 and 90. The tests find
// events again by id, so ids must differ across all views of one model.
PdEventData pdEvent(int id, const ChannelKey& channel, int phase, double position,
                    double amplitude = 100e-12, int classification = 0)
{
    PdEventData event(PdEventId(id), id, channel, phase);
    event.setAmplitudes(amplitude, amplitude / 2);
    event.setPositions(position, 100.0 - position);
    event.setTestVoltage(10000.0);
    event.setClassification(classification);
    event.setOperationMode(2);
    event.setPolarities(true, false);
    return event;
}

// Returns the channel's last view in the repository, or null if there is none or it is not a PD
// event view.
QSharedPointer<PdEventChannelView> viewOf(Measurement* measurement, const ChannelKey& key)
{
    const QSharedPointer<AbstractChannel> channel = measurement->data()->channel(key);
    const auto views = CoreContext::instance()->channelViewRepository()->views(channel.data());
    return views.isEmpty() ? nullptr : views.last().dynamicCast<PdEventChannelView>();
}

// A cable whose phases are one segment of the length.
Cable* registerCable(double length)
{
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    entity.setVoltage(12000.0);
    Db::SegmentTypeEntity type;
    type.setId(Db::SegmentTypeEntity::CableTypeId);
    Db::SegmentDescriptionEntity description;
    description.setType(type);
    description.setVelocity(1.6e8);
    // Each of the three phases gets a single segment with index 0, so the cable is equally long
    // whichever phase a test follows.
    for (int phase : {0, 1, 2}) {
        Db::SegmentEntity& segment = entity.createSegment(phase, QUuid::createUuid());
        segment.setIndex(0);
        segment.setLength(length);
        segment.setDetail(description);
    }
    // The description is registered ahead of the cable whose segments use it.
    CoreContext::instance()->cableManager()->registerSegmentDescription(description);
    return CoreContext::instance()->cableManager()->registerCable(entity);
}

// Measurements with one PD-event channel each, followed by the model.
struct MappingFixture : PlotFixture
{
    MappingFixture(MappingPlotViewModel& model, int measurements, int phase = Phase,
                   Cable* cable = nullptr)
    {
        // The cable is set before the model gets the task, so the model finds it there when it
        // starts to follow.
        if (cable)
            task->setCableId(cable->id());
        QSet<Measurement*> chosen;
        for (int i = 0; i < measurements; ++i) {
            Measurement* measurement = addMeasurement();
            const ChannelKey key = addChannel(measurement, 10001, phase, 1, 3);
            chosen.insert(measurement);
            // The constructor's parameter is the number of measurements and hides the member list
            // of the same name, hence the explicit this.
            this->measurements << measurement;
            channels << key;
        }
        model.setTask(task.get(), chosen, phase);
        settle();
        // The views are looked up only after settling, because the model creates them when it
        // takes up the channels. The three lists share one index, and an entry is null if no view
        // was made.
        for (int i = 0; i < measurements; ++i)
            views << viewOf(this->measurements.at(i), channels.at(i));
    }

    QList<Measurement*> measurements;
    QList<ChannelKey> channels;
    QList<QSharedPointer<PdEventChannelView>> views;
};

// Reduces the events to their ids, so tests can compare them without relying on the order of the
// hash.
QSet<int> idsOf(const QHash<PdEventId, MappingEvent*>& events)
{
    QSet<int> ids;
    for (auto it = events.cbegin(); it != events.cend(); ++it)
        ids.insert(it.key().id());
    return ids;
}

} // namespace

class TestMappingPlotViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function, also after a failed one. The unit system is
    // global state that one test switches on, and queued jobs would otherwise run on into the next
    // test.
    void cleanup()
    {
        finishQueuedJobs();
        GlobalConfiguration::instance()->setUnitSystem(false);
    }

    void viewChangesWithinTenMillisecondsProcessOnce()
    {
        MappingPlotViewModel model;
        MappingFixture fixture(model, 2);
        QVERIFY(fixture.views.at(0) && fixture.views.at(1));
        QSignalSpy events(&model, &MappingPlotViewModel::eventsChanged);
        QSignalSpy processed(&model, &MappingPlotViewModel::importantPositionCursorsChanged);
        // Both views change within the same pass of the event loop, so the model must merge them
        // into a single processing. The pair is the range of positions the events cover, here 10
        // to 20.
        fixture.views.at(0)->setEvents({pdEvent(1, fixture.channels.at(0), Phase, 10.0),
                                        pdEvent(2, fixture.channels.at(0), Phase, 20.0)},
                                       qMakePair(10.0, 20.0));
        fixture.views.at(1)->setEvents({pdEvent(3, fixture.channels.at(1), Phase, 30.0)},
                                       qMakePair(30.0, 30.0));
        QTRY_COMPARE(events.count(), 1);
        // Nothing more comes later.
        QTest::qWait(50);
        QCOMPARE(events.count(), 1);
        QCOMPARE(processed.count(), 1);
        QCOMPARE(events.first().at(0).toInt(), Phase);
        QCOMPARE(idsOf(model.phaseEvents()), (QSet<int>{1, 2, 3}));
        QCOMPARE(model.eventPoints().size(), 3);
        QCOMPARE(model.maxAmplitude(), 100e-12);
        // Event 3 came through the second view, so it must lead back to the second measurement. An
        // id that no view delivered gives null.
        QCOMPARE(model.measurementOfEvent(PdEventId(3)), fixture.measurements.at(1));
        QVERIFY(!model.measurementOfEvent(PdEventId(9)));
        QCOMPARE(model.eventChannel(PdEventId(1))->key(), fixture.channels.at(0));
        QVERIFY(!model.eventChannel(PdEventId(9)));
    }

    void vanishedEventsLeaveTheContainer()
    {
        MappingPlotViewModel model;
        MappingFixture fixture(model, 1);
        QSignalSpy events(&model, &MappingPlotViewModel::eventsChanged);
        const ChannelKey channel = fixture.channels.at(0);
        fixture.views.at(0)->setEvents({pdEvent(1, channel, Phase, 10.0),
                                        pdEvent(2, channel, Phase, 20.0),
                                        pdEvent(3, channel, Phase, 30.0)},
                                       qMakePair(10.0, 30.0));
        QTRY_COMPARE(idsOf(model.phaseEvents()), (QSet<int>{1, 2, 3}));
        // The new list replaces the old one. Events 1 and 3 are gone, while event 2 stays and has
        // to move from 20 to 25.
        fixture.views.at(0)->setEvents({pdEvent(2, channel, Phase, 25.0)}, qMakePair(25.0, 25.0));
        QTRY_COMPARE(idsOf(model.phaseEvents()), (QSet<int>{2}));
        QCOMPARE(model.phaseEvents().value(PdEventId(2))->position(), 25.0);

        // The channel going takes its events along.
        events.clear();
        // The measurement itself stays in the task, so the model must notice the loss of a single
        // channel.
        fixture.measurements.at(0)->removeChannel(channel);
        QTRY_VERIFY(events.count() >= 1);
        QVERIFY(model.phaseEvents().isEmpty());
    }

    void visibleClassesProcessOnlyOnChange()
    {
        MappingPlotViewModel model;
        MappingFixture fixture(model, 1);
        QSignalSpy events(&model, &MappingPlotViewModel::eventsChanged);
        // On a new model this mask is no change, so nothing is processed. The next one, 0x07F,
        // clears the bit 0x100. Its effect is checked without waiting, so a new mask is processed
        // at once and not after the delay.
        model.setVisibleEventClasses(0x17F);
        QCOMPARE(events.count(), 0);
        model.setVisibleEventClasses(0x07F);
        QCOMPARE(events.count(), 1);
    }

    void importantPositionsBecomeCursorsInTheDisplayUnit()
    {
        // The unit is switched before the model exists, so everything it computes is already in
        // the display unit.
        GlobalConfiguration::instance()->setUnitSystem(true);
        MappingPlotViewModel model;
        MappingFixture fixture(model, 1, Phase, registerCable(100.0));
        QSignalSpy cursors(&model, &MappingPlotViewModel::importantPositionCursorsChanged);
        QList<PdEventData> events;
        // Twenty events at one place must yield a single important position, not twenty cursors.
        for (int i = 1; i <= 20; ++i)
            events << pdEvent(i, fixture.channels.at(0), Phase, 50.0);
        fixture.views.at(0)->setEvents(events, qMakePair(50.0, 50.0));
        QTRY_VERIFY(cursors.count() >= 1);
        QTRY_COMPARE(model.importantPositionCursors().size(), 1);
        // 50 m times 3.2808399 is 164.041995 ft. QCOMPARE allows doubles to differ by about one
        // part in 10^12 only, so a conversion by 0.3048, which gives 164.0419948, would fail here.
        QCOMPARE(model.importantPositionCursors().first()->position(), 164.041995);

        // Every processing makes new cursors with new ids.
        const int firstId = model.importantPositionCursors().first()->id();
        model.processEventContainer();
        model.setVisibleEventClasses(0x07F);
        QVERIFY(!model.importantPositionCursors().isEmpty());
        QVERIFY(model.importantPositionCursors().first()->id() > firstId);
    }

    void eventValuesByPhase_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QVector<double>>("values");
        // The number 1000 stands for all phases, both as the phase of the plot and as that of an
        // event. A plot of phase 1 therefore shows its own event, 2e-12, and the one for all
        // phases, 4e-12, and leaves out those of phases 0 and 2.
        QTest::newRow("all phases") << 1000 << QVector<double>{1e-12, 2e-12, 3e-12, 4e-12};
        QTest::newRow("phase 1") << 1 << QVector<double>{2e-12, 4e-12};
    }

    void eventValuesByPhase()
    {
        QFETCH(int, phase);
        QFETCH(QVector<double>, values);
        MappingPlotViewModel model;
        MappingFixture fixture(model, 1, phase);
        QSignalSpy events(&model, &MappingPlotViewModel::eventsChanged);
        const ChannelKey channel = fixture.channels.at(0);
        fixture.views.at(0)->setEvents(
            {pdEvent(1, channel, 0, 10.0, 1e-12), pdEvent(2, channel, 1, 10.0, 2e-12),
             pdEvent(3, channel, 2, 10.0, 3e-12), pdEvent(4, channel, 1000, 10.0, 4e-12)},
            qMakePair(10.0, 10.0));
        QTRY_COMPARE(events.count(), 1);
        // Vectors are compared element by element, so the values must also come in this ascending
        // order.
        QCOMPARE(model.eventValues(), values);
    }

    void eventsOfThePhaseComeBeforeThoseOfAllPhases()
    {
        MappingPlotViewModel model;
        QVERIFY(!model.tdrMode());
        // The mode is off in a new model and is switched on before the task is set, so the events
        // are processed with it from the start.
        model.setTdrMode(true);
        QVERIFY(model.tdrMode());
        MappingFixture fixture(model, 1, Phase);
        QSignalSpy events(&model, &MappingPlotViewModel::eventsChanged);
        const ChannelKey channel = fixture.channels.at(0);
        fixture.views.at(0)->setEvents(
            {pdEvent(1, channel, 1000, 10.0, 4e-12), pdEvent(2, channel, Phase, 20.0, 2e-12),
             pdEvent(3, channel, 0, 30.0, 1e-12), pdEvent(4, channel, Phase, 40.0, 3e-12)},
            qMakePair(10.0, 40.0));
        QTRY_COMPARE(events.count(), 1);
        QList<int> ids;
        for (MappingEvent* event : model.events())
            ids << event->id();
        // Event 3 belongs to phase 0 and is left out. Event 1 is for all phases and comes last
        // although it was delivered first.
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ids.last(), 1);
        // The two events of the phase may come in either order, so all ids but the last are
        // compared as a set. Unlike events(), eventIds() holds only these two.
        QCOMPARE(QSet<int>(ids.cbegin(), ids.cend() - 1), (QSet<int>{2, 4}));
        QCOMPARE(model.eventIds(), (QSet<int>{2, 4}));
        QVERIFY(model.event(PdEventId(4)));
        QCOMPARE(model.event(PdEventId(4))->charge(), 3e-12);
        QVERIFY(!model.event(PdEventId(77)));
    }

    void classificationKeepsTheSystemBits_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("userFlag");
        QTest::addColumn<int>("result");
        // Of 0x104 the bit 0x004 is kept and 0x100 is dropped, and 0x004 with 0x028 makes 0x02C.
        QTest::newRow("0x104 with 0x028") << 0x104 << 0x028 << 0x02C;
        // Held is 0x061. The bits 0x041 stay, 0x020 gives way to the new 0x010, and the result is
        // 0x051.
        QTest::newRow("not localised stays") << (0x041 | 0x020) << 0x010 << (0x041 | 0x010);
        // The bit 0x100, dropped in the first row, is set here because it is the flag asked for,
        // giving 0x140.
        QTest::newRow("sensitivity can be set") << 0x040 << 0x100 << 0x140;
    }

    void classificationKeepsTheSystemBits()
    {
        QFETCH(int, held);
        QFETCH(int, userFlag);
        QFETCH(int, result);
        MappingPlotViewModel model;
        MappingFixture fixture(model, 2);
        fixture.views.at(0)->setEvents(
            {pdEvent(1, fixture.channels.at(0), Phase, 10.0, 1e-10, held)}, qMakePair(10.0, 10.0));
        fixture.views.at(1)->setEvents({pdEvent(2, fixture.channels.at(1), Phase, 20.0)},
                                       qMakePair(20.0, 20.0));
        QTRY_COMPARE(idsOf(model.phaseEvents()).size(), 2);

        // The recorder has to exist before the edit, as it is the only witness of the jobs.
        JobRecorder jobs;
        model.setEventClassification({PdEventId(1), PdEventId(2), PdEventId(99)},
                                     MappingEventClass::Flag(userFlag));
        // The three ids belong to two measurements and to none, so there is one job for each
        // measurement, and id 99 is passed over without stopping the others.
        QTRY_COMPARE(jobs.jobs<Jobs::ChannelSetEventClass>().size(), 2);
        bool seen = false;
        for (const auto& job : jobs.jobs<Jobs::ChannelSetEventClass>()) {
            // The order of the two jobs is not fixed, so the one for event 1 is picked out by its
            // ids. The other concerns event 2, which does not hold the bits of the data row.
            if (job->eventIds() != QList<PdEventId>{PdEventId(1)})
                continue;
            seen = true;
            // The job carries two masks and not a finished value. Applied to the held bits by
            // hand, they must give the expected class.
            QCOMPARE((held & job->keepBits()) | job->setBits(), result);
        }
        // Without this check the test would also pass if no job named event 1 and the loop had
        // compared nothing.
        QVERIFY(seen);
    }

    void editsGoToTheOwningMeasurement()
    {
        MappingPlotViewModel model;
        MappingFixture fixture(model, 2);
        fixture.views.at(0)->setEvents({pdEvent(1, fixture.channels.at(0), Phase, 10.0)},
                                       qMakePair(10.0, 10.0));
        fixture.views.at(1)->setEvents({pdEvent(2, fixture.channels.at(1), Phase, 20.0)},
                                       qMakePair(20.0, 20.0));
        QTRY_COMPARE(idsOf(model.phaseEvents()).size(), 2);
        JobRecorder jobs;
        // Event 2 lies in the second measurement and event 1 in the first, while 77 lies in
        // neither. Each edit must therefore lead to exactly one job.
        model.removeEvents({PdEventId(2), PdEventId(77)});
        model.moveEventsTo({PdEventId(1)}, false);
        QTRY_COMPARE(jobs.jobs<Jobs::ChannelRemoveEvent>().size(), 1);
        QTRY_COMPARE(jobs.jobs<Jobs::ChannelMoveEventTo>().size(), 1);
        QVERIFY(model.isNearEndEvent(PdEventId(1)));
    }

    void unknownViewKeyWarns()
    {
        MappingPlotViewModel model;
        LogCapture log;
        // The slot is called directly with a key no view has, as could happen if a view vanished
        // before its change was handled. The model must log this and carry on.
        model.onEventViewChanged(4242);
        QVERIFY(log.contains(QStringLiteral("[MappingPlotViewModel]: Key 4242 does not exist!")));
    }

    void importantPositionsList()
    {
        ImportantPositionsListViewModel list;
        QCOMPARE(list.columnCount(), 2);
        QVERIFY(
            list.headerData(1, Qt::Horizontal).toString().startsWith(QStringLiteral("Position [")));
        // Phase 2 at 5 and phase 0 at 7 would fold to one number.
        list.addPosition(11, 2, 5);
        list.addPosition(12, 0, 7);
        QCOMPARE(list.rowCount(), 2);
        // The same phase at the same whole position shares the row; the later cursor wins.
        list.addPosition(13, 1, 12);
        list.addPosition(14, 1, 12);
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.item(2, 1)->data(Qt::DisplayRole).toUInt(), 12u);
        // The position cell shows the whole position and keeps the cursor's id as user data, which
        // leads from a row back to its cursor. The second cursor, 14, has replaced 13.
        QCOMPARE(list.item(2, 1)->data(Qt::UserRole).toInt(), 14);
        QCOMPARE(list.item(2, 0)->data(Qt::DisplayRole).toString(),
                 GlobalConfiguration::instance()->phaseName(1));
        // The phase cell also carries a colour, so the view can mark the phase without looking it
        // up.
        QVERIFY(list.item(2, 0)->data(Qt::DecorationRole).canConvert<QColor>());
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestMappingPlotViewModel)
#include "tst_mappingplotviewmodel.moc"
