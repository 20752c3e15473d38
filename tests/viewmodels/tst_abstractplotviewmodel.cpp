// The plot view model base: the process-wide observer keys, following a task's measurements with
// one key each, the task's calibrated Length and Velocity against its cable, and the time width
// of the cable trace.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/datacontainerobserver.h"
#include "data/parameters/parameterhelper.h"
#include "db/cableentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"
#include "db/taskentity.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "viewmodels/abstractplotviewmodel.h"
#include "workertestcase.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The two semantics only pick the branch in setTaskParameter, which compares against
// LengthSemantic. AllPhases is different: tests pass it on as the phase of a parameter.
constexpr int LengthSemantic = 9;
constexpr int VelocitySemantic = 10;
constexpr int AllPhases = 1000;

// A cable record whose phase 1 is one segment of the length at the velocity; without a length
// the cable has no segments at all.
Db::CableEntity cableRecord(const QUuid& id, double length, double velocity)
{
    Db::CableEntity entity;
    entity.setId(id);
    entity.setVoltage(12000.0);
    // Leaving here keeps the record without segments, and the velocity argument is then ignored.
    // The "cable without segments" row relies on this.
    if (length <= 0.0)
        return entity;
    Db::SegmentTypeEntity type;
    type.setId(Db::SegmentTypeEntity::CableTypeId);
    Db::SegmentDescriptionEntity description;
    description.setType(type);
    description.setVelocity(velocity);
    // This must stay a reference: the setters below write into the segment held by the entity, and
    // a copy would leave the returned record without its length and description.
    Db::SegmentEntity& segment = entity.createSegment(1, QUuid::createUuid());
    segment.setIndex(0);
    segment.setLength(length);
    segment.setDetail(description);
    // Segments find their description in the cable manager.
    CoreContext::instance()->cableManager()->registerSegmentDescription(description);
    return entity;
}

Cable* registerCable(double length, double velocity)
{
    // A fresh id per call keeps the tests apart, since the cable manager is shared by the whole
    // process. The tests keep the returned pointer but do not delete it.
    return CoreContext::instance()->cableManager()->registerCable(
        cableRecord(QUuid::createUuid(), length, velocity));
}

// Lets queued jobs run and their queued signals arrive.
void settle()
{
    // One round may not be enough, because a slot run by processEvents can queue another job.
    // Tests that expect nothing to happen call this, as there is no result they could wait for.
    for (int i = 0; i < 3; ++i) {
        // A failing QVERIFY leaves only this helper. The failure is recorded, but the calling test
        // carries on with its next line.
        QVERIFY(waitForWorker());
        QCoreApplication::processEvents();
    }
}

// A task on a cable, with measurements of two float channels each.
struct Fixture
{
    explicit Fixture(Cable* cable = nullptr)
        : task(std::make_unique<Task>(Db::TaskEntity(QUuid::createUuid()), nullptr))
    {
        // The cable is set before a model sees the task, so setTask meets it at once. A null cable
        // leaves the task without a cable id.
        if (cable)
            task->setCableId(cable->id());
    }

    Measurement* addMeasurement()
    {
        // Names count up from the measurements already present: m0, m1 and so on.
        Measurement* measurement =
            task->createMeasurement(QStringLiteral("m%1").arg(task->measurementIds().size()));
        // The channel ids 1 and 2 and the default device id are what the tests use to build their
        // ChannelKeys and expected log lines. Two channels per measurement also fix the expected
        // counts, such as 4 for two measurements.
        measurement->addChannel(floatInfo(1, QStringLiteral("Charge"), 1), ManagedDeviceUuid());
        measurement->addChannel(floatInfo(2, QStringLiteral("Voltage"), 1), ManagedDeviceUuid());
        return measurement;
    }

    void setTaskParameter(int semantic, int phase, double value)
    {
        // Whatever is not LengthSemantic is stored as a velocity.
        if (semantic == LengthSemantic)
            ParameterHelper::addCableLength(task.get(), phase, value);
        else
            ParameterHelper::addCableVelocity(task.get(), phase, value);
    }

    // Held by pointer so that a test can destroy the task with reset() while a model still follows
    // it.
    std::unique_ptr<Task> task;
};

// A concrete model that writes down what the base hands it.
class RecordingModel : public AbstractPlotViewModel
{
public:
    double timeOffset() const override { return 0.0; }
    const Timespan& viewTimespan() const override { return m_span; }
    void setViewTimespan(const Timespan& timespan, double) override { m_span = timespan; }

    void channelAdded(DataContainer&, int observerKey,
                      QSharedPointer<const AbstractChannel> channel, bool isTask) override
    {
        // Channels of the task itself are left out, so the log counts depend on the measurements'
        // channels alone.
        if (!isTask)
            log << QStringLiteral("channelAdded %1 %2").arg(observerKey).arg(channel->key().id);
    }
    void channelRemoving(int observerKey, QSharedPointer<const AbstractChannel> channel,
                         bool isTask) override
    {
        if (!isTask)
            log << QStringLiteral("channelRemoving %1 %2").arg(observerKey).arg(channel->key().id);
    }
    bool addMeasurement(DataContainerObserver& observer) override
    {
        // Refused offers count too, which lets a test tell "offered and refused" from "not offered
        // at all".
        ++addCalls;
        // The return value tells the base whether to keep the observer. After false, the test
        // expects its key to be free again.
        if (!accept)
            return false;
        observer.addChannelFilter(-1, -1, 3);
        return true;
    }
    void measurementAdded(DataContainerObserver& observer) override
    {
        keys << observer.observerKey();
    }
    void removeMeasurement(DataContainerObserver& observer) override
    {
        // Written to the same log as channelRemoving, so the order of the two calls can be
        // checked.
        log << QStringLiteral("removeMeasurement %1").arg(observer.observerKey());
        keys.removeAll(observer.observerKey());
    }

    // Switching this off affects later offers only; measurements already accepted stay followed.
    bool accept = true;
    int addCalls = 0;
    QList<int> keys;
    QStringList log;

private:
    Timespan m_span;
};

// The key the pool would hand out next, without keeping it.
int nextKey()
{
    // This works because the pool hands out its smallest free key. With 0 and 1 in use it returns
    // 2, and an unchanged answer before and after a step shows that the smallest gap has not
    // moved.
    const int key = AbstractViewModel::generateObserverKey();
    AbstractViewModel::releaseObserverKey(key);
    return key;
}

} // namespace

// Tests of the base model through RecordingModel, whose log and key list show what the base
// reports. Qt Test runs the slots in the order they are declared, and they share one key pool and
// one global configuration. A new test must therefore stay below the first one and hand back its
// keys and settings, or later tests see other values.
class TestAbstractPlotViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // First, while this process has drawn no key yet.
    void keysFillTheSmallestGap()
    {
        QCOMPARE(AbstractViewModel::generateObserverKey(), 0);
        QCOMPARE(AbstractViewModel::generateObserverKey(), 1);
        QCOMPARE(AbstractViewModel::generateObserverKey(), 2);
        // With 0, 1 and 2 in use, the first release frees 1, while the repeated one and the one
        // for -1 change nothing. The next draws are then 1 and 3; had the double release stored 1
        // twice, the second draw would be 1 again.
        AbstractViewModel::releaseObserverKey(1);
        AbstractViewModel::releaseObserverKey(1);
        AbstractViewModel::releaseObserverKey(-1);
        QCOMPARE(AbstractViewModel::generateObserverKey(), 1);
        QCOMPARE(AbstractViewModel::generateObserverKey(), 3);
        // The later tests draw from the same pool, so it has to be empty again.
        for (int key : {0, 1, 2, 3})
            AbstractViewModel::releaseObserverKey(key);
        QCOMPARE(nextKey(), 0);
    }

    void eachMeasurementHasOneObserverAndKey()
    {
        Fixture fixture;
        Measurement* first = fixture.addMeasurement();
        Measurement* second = fixture.addMeasurement();
        RecordingModel model;
        model.setTask(fixture.task.get(), 1, MeasurementFilter(0, false));
        QCOMPARE(model.keys.size(), 2);
        // The order in which the base takes up the measurements is not assumed, so the key of the
        // first one is found by looking up its container.
        const int firstKey =
            model.dataContainer(model.keys.at(0)) == first ? model.keys.at(0) : model.keys.at(1);
        QCOMPARE(model.dataContainer(firstKey), first);
        QVERIFY(model.observer(firstKey));
        // -1 is not a key, and both lookups answer it with null.
        QVERIFY(!model.dataContainer(-1));
        QVERIFY(!model.observer(-1));
        const ChannelKey channel(first->dataContainerUuid(), ManagedDeviceUuid(), 2);
        QCOMPARE(model.dataContainerOfChannel(channel), first);
        // Two measurements with two channels each give four channelAdded lines, and nothing has
        // been removed yet.
        QCOMPARE(model.log.count(), 4);

        // The same measurement reported again keeps its observer and draws no key.
        const int probe = nextKey();
        DataContainerObserver* observer = model.observer(firstKey);
        // Calls the slot directly, as if the task had reported its measurements once more.
        model.onMeasurementAdded(first->uuid(), -1);
        model.onMeasurementAdded(second->uuid(), -1);
        QCOMPARE(model.addCalls, 2);
        QCOMPARE(model.observer(firstKey), observer);
        QCOMPARE(nextKey(), probe);

        // A refused measurement gives its key back at once.
        model.accept = false;
        Measurement* third = fixture.addMeasurement();
        // Checked without a wait: the task's report reaches the model while addMeasurement is
        // still running.
        QCOMPARE(model.addCalls, 3);
        QVERIFY(!model.dataContainerOfChannel(
            ChannelKey(third->dataContainerUuid(), ManagedDeviceUuid(), 1)));
        QCOMPARE(nextKey(), probe);
    }

    void followsExactlyTheGivenMeasurements()
    {
        Fixture fixture;
        fixture.addMeasurement();
        Measurement* chosen = fixture.addMeasurement();
        RecordingModel model;
        // This overload takes the measurements themselves instead of a filter, so only one of the
        // two present is followed.
        model.setTask(fixture.task.get(), QSet<Measurement*>{chosen}, 1);
        QCOMPARE(model.keys.size(), 1);
        QCOMPARE(model.dataContainer(model.keys.first()), chosen);
        // A later measurement is not part of the choice.
        fixture.addMeasurement();
        QCOMPARE(model.keys.size(), 1);
    }

    void aLeavingMeasurementReportsItsChannelsFirst()
    {
        Fixture fixture;
        Measurement* measurement = fixture.addMeasurement();
        RecordingModel model;
        model.setTask(fixture.task.get(), 1, MeasurementFilter(0, false));
        QCOMPARE(model.keys.size(), 1);
        const int key = model.keys.first();
        // Drops the channelAdded lines, so the three entries awaited below are two channels and
        // one measurement.
        model.log.clear();

        fixture.task->removeMeasurement(measurement->uuid());
        QTRY_COMPARE(model.log.size(), 3);
        const QStringList removals = model.log.mid(0, 2);
        // Compared as a set because the order of the two channels is left open. Only their place
        // before the removeMeasurement line is fixed.
        QCOMPARE(QSet<QString>(removals.cbegin(), removals.cend()),
                 (QSet<QString>{QStringLiteral("channelRemoving %1 1").arg(key),
                                QStringLiteral("channelRemoving %1 2").arg(key)}));
        QCOMPARE(model.log.at(2), QStringLiteral("removeMeasurement %1").arg(key));
        QVERIFY(!model.observer(key));
        // The key was the smallest free one when it was drawn, so once released it is the next to
        // be handed out.
        QCOMPARE(nextKey(), key);
    }

    void aDestroyedTaskLetsGoOfEverything()
    {
        Fixture fixture;
        fixture.addMeasurement();
        fixture.addMeasurement();
        RecordingModel model;
        model.setTask(fixture.task.get(), 1, MeasurementFilter(0, false));
        const QList<int> keys = model.keys;
        QCOMPARE(keys.size(), 2);
        model.log.clear();

        fixture.task.reset();
        // No events are processed after the reset, so the model has to let go while the task is
        // being destroyed. Later would be too late, as the measurements are gone by then.
        QVERIFY(model.keys.isEmpty());
        QCOMPARE(model.log.filter(QStringLiteral("removeMeasurement")).size(), 2);
        QCOMPARE(model.log.filter(QStringLiteral("channelRemoving")).size(), 4);
        // With both keys returned, the smaller one is the first gap.
        QCOMPARE(nextKey(), std::min(keys.at(0), keys.at(1)));

        // A new task is followed from scratch.
        Fixture next;
        next.addMeasurement();
        model.setTask(next.task.get(), 1, MeasurementFilter(0, false));
        QCOMPARE(model.keys.size(), 1);
    }

    void aDestroyedModelGivesItsKeysBack()
    {
        Fixture fixture;
        fixture.addMeasurement();
        const int before = nextKey();
        {
            // The inner scope ends the model's life before the last check, while the task and its
            // measurement live on.
            RecordingModel model;
            model.setTask(fixture.task.get(), 1, MeasurementFilter(0, false));
            // The prediction from nextKey holds because nothing else draws a key in between.
            QCOMPARE(model.keys, QList<int>{before});
            QVERIFY(nextKey() != before);
        }
        QCOMPARE(nextKey(), before);
    }

    void setTaskAnnouncesAnotherPhaseOnce()
    {
        Fixture fixture;
        RecordingModel model;
        QSignalSpy phaseChanged(&model, &AbstractPlotViewModel::phaseChanged);
        model.setTask(fixture.task.get(), -1, MeasurementFilter(0, false));
        // Phase -1 on a new model counts as no change, so no signal is sent.
        QCOMPARE(phaseChanged.count(), 0);
        model.setTask(fixture.task.get(), 2, MeasurementFilter(0, false));
        QCOMPARE(phaseChanged.count(), 1);
        QCOMPARE(model.phase(), 2);
        // Only the filter differs here; the phase is still 2 and must not be announced again.
        model.setTask(fixture.task.get(), 2, MeasurementFilter(7, false));
        QCOMPARE(phaseChanged.count(), 1);
    }

    void widthFromCableAndCalibration_data()
    {
        QTest::addColumn<double>("calibratedLength");
        QTest::addColumn<double>("calibratedVelocity");
        QTest::addColumn<bool>("useCalibration");
        QTest::addColumn<double>("width");
        // Cable phase 1: 300 m at 1.2e8 m/s, 2 × 300 ÷ 1.2e8 = 5.0e-6 s.
        QTest::newRow("calibration within half") << 330.0 << 1.5e8 << true << 4.4e-6;
        // One figure out of range discards both. Dropping the length alone would give 2 × 300 ÷
        // 1.5e8 = 4.0e-6 s, not the expected 5.0e-6 s.
        QTest::newRow("length beyond half") << 460.0 << 1.5e8 << true << 5.0e-6;
        QTest::newRow("velocity beyond half") << 330.0 << 1.9e8 << true << 5.0e-6;
        QTest::newRow("calibration not used") << 330.0 << 1.5e8 << false << 5.0e-6;
    }

    void widthFromCableAndCalibration()
    {
        QFETCH(double, calibratedLength);
        QFETCH(double, calibratedVelocity);
        QFETCH(bool, useCalibration);
        QFETCH(double, width);
        Fixture fixture(registerCable(300.0, 1.2e8));
        fixture.setTaskParameter(LengthSemantic, 1, calibratedLength);
        fixture.setTaskParameter(VelocitySemantic, 1, calibratedVelocity);
        RecordingModel model;
        model.setUseCalibratedCableData(useCalibration);
        // Connected before setTask, so signals sent during that call are recorded as well.
        QSignalSpy widthChanged(&model, &AbstractPlotViewModel::widthChanged);
        model.setTask(fixture.task.get(), 1, MeasurementFilter(0, false));
        settle();
        QCOMPARE(model.width(), width);
        QVERIFY(!widthChanged.isEmpty());
        QCOMPARE(widthChanged.last().at(0).toDouble(), width);
        QCOMPARE(model.runtime(), width);
        // The total length stays that of the cable, even in the row where the calibrated 330 m
        // sets the width.
        QCOMPARE(model.totalCableLength(), 300.0);
    }

    void preMeasuringCableAddsItsRuntime()
    {
        Fixture fixture(registerCable(300.0, 1.2e8));
        fixture.setTaskParameter(LengthSemantic, 1, 330.0);
        fixture.setTaskParameter(VelocitySemantic, 1, 1.5e8);
        RecordingModel model;
        model.setTask(fixture.task.get(), 1, MeasurementFilter(0, false));
        // Waits for the calibration to arrive; the cable alone gives 5.0e-6. The spy below starts
        // afterwards and sees only the changes made by the pre-measuring cable.
        QTRY_COMPARE(model.width(), 4.4e-6);
        QSignalSpy widthChanged(&model, &AbstractPlotViewModel::widthChanged);

        GlobalConfiguration::instance()->setPreMeasuringCableLength(0.0);
        model.setPreMeasuringCableIncluded(true);
        QCOMPARE(widthChanged.count(), 0);
        // Switched off again so that the next call with true is a real change, now with 30 m in
        // the configuration.
        model.setPreMeasuringCableIncluded(false);

        GlobalConfiguration::instance()->setPreMeasuringCableLength(30.0);
        model.setPreMeasuringCableIncluded(true);
        QCOMPARE(widthChanged.count(), 1);
        // The extra cable runs at the calibrated velocity: 2 × 30 ÷ 1.5e8 = 4.0e-7, together
        // 4.8e-6 s. The cable's own 1.2e8 would add 5.0e-7. The runtime leaves this part out.
        QCOMPARE(model.width(), 4.4e-6 + 2.0 * 30.0 / 1.5e8);
        QCOMPARE(model.runtime(), 4.4e-6);
        model.setPreMeasuringCableIncluded(false);
        QCOMPARE(model.width(), 4.4e-6);
        // The configuration outlives this test, so the length goes back to zero for the tests
        // below.
        GlobalConfiguration::instance()->setPreMeasuringCableLength(0.0);
    }

    void withoutVelocityTheWidthStays_data()
    {
        QTest::addColumn<bool>("withCable");
        QTest::newRow("no cable") << false;
        QTest::newRow("cable without segments") << true;
    }

    void withoutVelocityTheWidthStays()
    {
        QFETCH(bool, withCable);
        Fixture fixture(withCable ? registerCable(0.0, 0.0) : nullptr);
        // The calibration is set on purpose: used without a cable to compare against, it would
        // give a width of 4.4e-6 instead of 0.
        fixture.setTaskParameter(LengthSemantic, 1, 330.0);
        fixture.setTaskParameter(VelocitySemantic, 1, 1.5e8);
        RecordingModel model;
        QSignalSpy widthChanged(&model, &AbstractPlotViewModel::widthChanged);
        model.setTask(fixture.task.get(), 1, MeasurementFilter(0, false));
        model.setPreMeasuringCableIncluded(true);
        settle();
        QCOMPARE(widthChanged.count(), 0);
        QCOMPARE(model.width(), 0.0);
        QCOMPARE(model.runtime(), 0.0);
    }

    void theModelsPhaseWinsOverAllPhases()
    {
        Fixture fixture(registerCable(300.0, 1.2e8));
        fixture.setTaskParameter(LengthSemantic, AllPhases, 320.0);
        fixture.setTaskParameter(VelocitySemantic, AllPhases, 1.6e8);
        RecordingModel model;
        model.setTask(fixture.task.get(), 1, MeasurementFilter(0, false));
        // No figures exist for phase 1 yet, so those for all phases apply: 640 ÷ 1.6e8 = 4.0e-6 s.
        QTRY_COMPARE(model.width(), 2.0 * 320.0 / 1.6e8);

        fixture.setTaskParameter(LengthSemantic, 1, 330.0);
        fixture.setTaskParameter(VelocitySemantic, 1, 1.5e8);
        QTRY_COMPARE(model.width(), 4.4e-6);
        QCOMPARE(model.cableLength(), 330.0);
        QCOMPARE(model.cableVelocity(), 1.5e8);

        QSignalSpy widthChanged(&model, &AbstractPlotViewModel::widthChanged);
        // 200 m and 1.3e8 m/s both lie within half of the cable's figures, so it is the phase 1
        // calibration and not the range check that keeps them out.
        fixture.setTaskParameter(LengthSemantic, AllPhases, 200.0);
        fixture.setTaskParameter(VelocitySemantic, AllPhases, 1.3e8);
        settle();
        QCOMPARE(widthChanged.count(), 0);
        QCOMPARE(model.width(), 4.4e-6);

        // The phase's own figures still count.
        fixture.setTaskParameter(LengthSemantic, 1, 310.0);
        QTRY_COMPARE(model.width(), 2.0 * 310.0 / 1.5e8);
    }

    void anotherTaskDoesNotInheritTheCalibration()
    {
        // Both tasks share one cable, so the calibration is all that can make their widths differ.
        Cable* cable = registerCable(300.0, 1.2e8);
        Fixture calibrated(cable);
        calibrated.setTaskParameter(LengthSemantic, 1, 330.0);
        calibrated.setTaskParameter(VelocitySemantic, 1, 1.5e8);
        Fixture plain(cable);
        RecordingModel model;
        model.setTask(calibrated.task.get(), 1, MeasurementFilter(0, false));
        QTRY_COMPARE(model.width(), 4.4e-6);
        model.setTask(plain.task.get(), 1, MeasurementFilter(0, false));
        settle();
        // Back to the cable's 2 × 300 ÷ 1.2e8. Figures left over from the first task would still
        // give 4.4e-6.
        QCOMPARE(model.width(), 5.0e-6);
        QCOMPARE(model.cableLength(), 300.0);
    }

    void followsTheCableAndItsChanges()
    {
        Cable* cable = registerCable(300.0, 1.2e8);
        Fixture fixture(cable);
        RecordingModel model;
        model.setTask(fixture.task.get(), 1, MeasurementFilter(0, false));
        // Without a calibration the width is ready when setTask returns, so no wait is needed.
        QCOMPARE(model.width(), 5.0e-6);
        QCOMPARE(model.cableLength(), 300.0);

        // New segment records: the cable tells its length and velocity changed.
        QSignalSpy widthChanged(&model, &AbstractPlotViewModel::widthChanged);
        // The record keeps the cable's id and only the length changes, which gives one signal and
        // 2 × 360 ÷ 1.2e8 = 6.0e-6 s.
        cable->setEntity(cableRecord(cable->id(), 360.0, 1.2e8));
        QCOMPARE(widthChanged.count(), 1);
        QCOMPARE(model.width(), 6.0e-6);

        // A phase without segments takes the length of all phases.
        model.setTask(fixture.task.get(), 2, MeasurementFilter(0, false));
        QCOMPARE(model.cableLength(), 360.0);

        // Another cable, then none: the figures go, the width stays.
        Cable* other = registerCable(150.0, 1.5e8);
        fixture.task->setCableId(other->id());
        // The model is on phase 2, which this cable lacks too, yet its figures apply: 2 × 150 ÷
        // 1.5e8 = 2.0e-6 s.
        QCOMPARE(model.width(), 2.0e-6);
        // The former cable must no longer be heard; its 500 m would give about 8.3e-6 s.
        cable->setEntity(cableRecord(cable->id(), 500.0, 1.2e8));
        QCOMPARE(model.width(), 2.0e-6);
        // No cable is registered under this new id, so the length falls to 0 while the last width
        // is kept.
        fixture.task->setCableId(QUuid::createUuid());
        QCOMPARE(model.cableLength(), 0.0);
        QCOMPARE(model.width(), 2.0e-6);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestAbstractPlotViewModel)
#include "tst_abstractplotviewmodel.moc"
