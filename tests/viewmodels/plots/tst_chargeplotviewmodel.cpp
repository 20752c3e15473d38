// The charge plot view model and its voltage-withstand variant: views per followed measurement,
// the PD extinction voltage time cursor and its write-back, parameters and the view time span.

#include "../../core/coretestsupport.h"
#include "plottestsupport.h"

#include "data/datacontainerobserver.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/plots/chargeplotviewmodel.h"
#include "workertestcase.h"

#include <QtTest>

#include <limits>

namespace {

// Checks ChargePlotViewModel and its variant VwdPlotViewModel by adding and removing channels and
// parameters on a measurement the model already follows. The changes reach the model through the
// measurement, so the tests mostly wait for a signal or value and call settle() before claiming
// that nothing more happened. The model files its state under a key per measurement, which the
// fixture reads once after attaching the task. One path runs the other way: moving the extinction
// cursor changes the measurement's parameter through a job.
constexpr int Phase = 1;

struct ChargeFixture : PlotFixture
{
    ChargeFixture(ChargePlotViewModel& model, int containerSemantic = 7)
    {
        measurement = addMeasurement(containerSemantic);
        model.setTask(task.get(), QSet<Measurement*>{measurement}, Phase);
        settle();
        // If the model follows nothing, keys() is empty and the key stays -1, which the tests then
        // pass on as an unknown key.
        key = model.keys().value(0, -1);
    }

    Measurement* measurement = nullptr;
    int key = -1;
};

// The live view the model holds of the channel.
QSharedPointer<AbstractChannelView> viewOf(const ChargeFixture& fixture, const ChannelKey& key)
{
    const QSharedPointer<AbstractChannel> channel = fixture.measurement->data()->channel(key);
    // The last view in the repository is taken, so this holds only while nothing else creates a
    // later view of the same channel.
    const auto views = CoreContext::instance()->channelViewRepository()->views(channel.data());
    return views.isEmpty() ? nullptr : views.last();
}

} // namespace

class TestChargePlotViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void chargeAndVoltageViewsFollowTheChannels()
    {
        ChargePlotViewModel model;
        ChargeFixture fixture(model);
        QCOMPARE(model.keys().size(), 1);
        QSignalSpy charge(&model, &ChargePlotViewModel::chargeChanged);
        QSignalSpy removed(&model, &ChargePlotViewModel::voltageRemoved);
        fixture.addChannel(fixture.measurement, 10000, Phase, 1);
        const ChannelKey voltage = fixture.addChannel(fixture.measurement, 10004, Phase, 2);
        // Another phase is not followed.
        fixture.addChannel(fixture.measurement, 10000, 2, 3);
        // The number of charge signals is not fixed here, only that one comes. Its arguments must
        // be the measurement's key and the followed phase.
        QTRY_VERIFY(charge.count() >= 1);
        QCOMPARE(charge.first().at(0).toInt(), fixture.key);
        QCOMPARE(charge.first().at(1).toInt(), Phase);

        fixture.measurement->removeChannel(voltage);
        QTRY_COMPARE(removed.count(), 1);
        QVERIFY(model.voltageByKey(fixture.key).isEmpty());
        // A key without a measurement yields empty lists, so callers need not check the key first.
        QVERIFY(model.chargeByKey(12345).isEmpty());
        QVERIFY(model.chargeChunkTimeSpansByKey(12345).isEmpty());
    }

    void newContextStartsAt400pC()
    {
        ChargePlotViewModel model;
        // The observer is added directly, without a task, and its number 77 becomes the key. Key
        // 78 was not added and reads 0.0, which tells a missing context from a new one with its
        // 400e-12.
        DataContainerObserver observer(77);
        QVERIFY(model.addMeasurement(observer));
        QCOMPARE(model.detectLevel(77), 400e-12);
        QCOMPARE(model.operationMode(77), -1);
        QCOMPARE(model.zeroCrossingTime(77), 0.0);
        QCOMPARE(model.detectLevel(78), 0.0);
        model.removeMeasurement(observer);
        QVERIFY(model.keys().isEmpty());
    }

    void extinctionCursorFollowsItsParameter()
    {
        ChargePlotViewModel model;
        ChargeFixture fixture(model);
        LogCapture log;
        QSignalSpy added(&model, &ChargePlotViewModel::pdExtinctionVoltageTimeCursorAdded);
        QSignalSpy removing(&model, &ChargePlotViewModel::pdExtinctionVoltageTimeCursorRemoving);
        const ParameterKey time = fixture.addParameter(fixture.measurement, 10026, Phase, 1, 0.25);
        // The cursor is made some time after the parameter is added, so it may be fetched only
        // once the signal has come.
        QTRY_COMPARE(added.count(), 1);
        PlotCursor* cursor = model.pdExtinctionVoltageTimeCursor(fixture.key).first;
        QVERIFY(cursor);
        QCOMPARE(int(model.pdExtinctionVoltageTimeCursor(fixture.key).second), 3);
        // The cursor carries its measurement's key as a property, so code that holds only the
        // cursor can find the context it belongs to.
        QCOMPARE(cursor->property("observerKey").toInt(), fixture.key);
        QTRY_COMPARE(cursor->position(), 0.25);

        // A second time parameter keeps the first cursor.
        fixture.addParameter(fixture.measurement, 10026, Phase, 2, 0.5);
        // Nothing is expected to change, so there is no signal to wait for. Without settling, the
        // checks below could pass before the model has seen the second parameter.
        settle();
        QVERIFY(log.contains(QStringLiteral(
            "[ChargePlotViewModel]: PdExtinctionVoltageTimeCursor is already added!")));
        QCOMPARE(model.pdExtinctionVoltageTimeCursor(fixture.key).first, cursor);
        QCOMPARE(added.count(), 1);

        // The extinction voltage labels the cursor with value and unit.
        fixture.addParameter(fixture.measurement, 24, Phase, 3, 12000.0);
        QTRY_VERIFY(!cursor->label().isEmpty());
        QVERIFY(cursor->label().contains(QLatin1Char(' ')));

        // A QPointer turns null when its object is destroyed, so it shows that the cursor is
        // deleted and not merely dropped by the model. The plain pointer dangles from then on and
        // must not be used below.
        QPointer<PlotCursor> watched(cursor);
        // The first time parameter goes while the second, at 0.5, is still there. The cursor goes
        // all the same, because it belongs to the parameter that created it.
        fixture.measurement->removeParameter(time);
        QTRY_COMPARE(removing.count(), 1);
        QVERIFY(watched.isNull());
        QVERIFY(!model.pdExtinctionVoltageTimeCursor(fixture.key).first);
    }

    void pdevMeasurementHasNoExtinctionCursor()
    {
        ChargePlotViewModel model;
        // Container semantic 5 replaces the fixture's default of 7. The same two parameters that
        // create and label a cursor in the test above must have no such effect here.
        ChargeFixture fixture(model, 5);
        QSignalSpy added(&model, &ChargePlotViewModel::pdExtinctionVoltageTimeCursorAdded);
        QSignalSpy zero(&model, &ChargePlotViewModel::zeroCrossingTimeChanged);
        fixture.addParameter(fixture.measurement, 10026, Phase, 1, 0.25);
        fixture.addParameter(fixture.measurement, 24, Phase, 2, 12000.0);
        fixture.addParameter(fixture.measurement, 10029, Phase, 3, 0.004);
        // This parameter does signal, which proves that the model follows the measurement's
        // parameters. The missing cursor is therefore a choice of the model and not a sign that
        // nothing arrived.
        QTRY_COMPARE(zero.count(), 1);
        settle();
        QCOMPARE(added.count(), 0);
        QVERIFY(!model.pdExtinctionVoltageTimeCursor(fixture.key).first);
        QCOMPARE(model.zeroCrossingTime(fixture.key), 0.004);
    }

    void movingTheCursorWritesOnlyWhenVisible()
    {
        ChargePlotViewModel model;
        ChargeFixture fixture(model);
        const ParameterKey time = fixture.addParameter(fixture.measurement, 10026, Phase, 1, 0.25);
        QTRY_VERIFY(model.pdExtinctionVoltageTimeCursor(fixture.key).first);
        PlotCursor* cursor = model.pdExtinctionVoltageTimeCursor(fixture.key).first;
        QTRY_COMPARE(cursor->position(), 0.25);

        // Jobs are numbered, so the last id marks the point after which a new job name would
        // betray a write.
        const quint64 before = lastJobId();
        // The cursor is not visible yet. It may move to 0.75, but the parameter keeps 0.25 and no
        // job is queued.
        cursor->setPosition(0.75);
        settle();
        QCOMPARE(fixture.measurement->data()->parameter(time)->value().toDouble(), 0.25);
        QVERIFY(jobNamesSince(before).isEmpty());

        cursor->setProperty("visible", true);
        // The position has to differ from 0.75, where the cursor already stands, or there would be
        // no move to write. The write is a job, so the value is awaited.
        cursor->setPosition(0.8);
        QTRY_COMPARE(fixture.measurement->data()->parameter(time)->value().toDouble(), 0.8);
        QVERIFY(!jobNamesSince(before).isEmpty());
    }

    void parameterValues()
    {
        ChargePlotViewModel model;
        ChargeFixture fixture(model);
        QSignalSpy modes(&model, &ChargePlotViewModel::operationModeChanged);
        QSignalSpy frequency(&model, &ChargePlotViewModel::voltageFrequencyChanged);
        QSignalSpy charge(&model, &ChargePlotViewModel::chargeChanged);
        // Mode and detect level are added with phase -1 and still have to reach the model that
        // follows phase 1.
        const ParameterKey mode = fixture.addParameter(fixture.measurement, 3, -1, 1, 3);
        const ParameterKey level = fixture.addParameter(fixture.measurement, 28, -1, 2, 2e-10);
        // The frequency is that of the raw voltage channel.
        fixture.addChannel(fixture.measurement, 3, Phase, 3);
        fixture.addParameter(fixture.measurement, 15, Phase, 3, 0.1, 3);
        QTRY_COMPARE(model.operationMode(fixture.key), 3);
        QTRY_COMPARE(model.detectLevel(fixture.key), 2e-10);
        QTRY_COMPARE(frequency.count(), 1);
        QCOMPARE(frequency.first().at(0).toDouble(), 0.1);
        QCOMPARE(modes.count(), 1);

        // -1 and a value that is no number change nothing; a bad detect level still redraws.
        modes.clear();
        charge.clear();
        // Both spies were cleared, so the counts start at zero. The single charge signal comes
        // from the level, which keeps its 2e-10. The mode keeps 3, and settling gives a wrong mode
        // signal time to show up.
        fixture.measurement->setParameterValue(mode, -1);
        fixture.measurement->setParameterValue(level, QStringLiteral("high"));
        QTRY_COMPARE(charge.count(), 1);
        settle();
        QCOMPARE(modes.count(), 0);
        QCOMPARE(model.operationMode(fixture.key), 3);
        QCOMPARE(model.detectLevel(fixture.key), 2e-10);
    }

    void sameSpanTwiceOnlyLogs()
    {
        ChargePlotViewModel model;
        ChargeFixture fixture(model);
        const ChannelKey charge = fixture.addChannel(fixture.measurement, 10000, Phase, 1);
        settle();
        const QSharedPointer<AbstractChannelView> view = viewOf(fixture, charge);
        QVERIFY(view);
        model.setViewTimespan(Timespan(1.0, 2.0), 0.5);
        QCOMPARE(model.viewTimespan(), Timespan(1.0, 2.0));
        // The view is compared right after the call, so the span must be handed on at once and
        // without a timer.
        QCOMPARE(view->viewTimespan(), Timespan(1.0, 2.0));

        // Moved behind the model's back, the view is put back only by a forced call.
        view->setViewTimespan(Timespan(5.0, 6.0), 0.0);
        LogCapture log;
        // The model compares the new span with the one it holds itself and does not ask the view.
        // It still holds 1 to 2, so the call returns early although the view stands at 5 to 6.
        model.setViewTimespan(Timespan(1.0, 2.0), 0.5);
        QVERIFY(log.contains(QStringLiteral("Viewtimespan are the same, no update.")));
        QCOMPARE(view->viewTimespan(), Timespan(5.0, 6.0));
        model.setViewTimespan(Timespan(1.0, 2.0), 0.5, true);
        QCOMPARE(view->viewTimespan(), Timespan(1.0, 2.0));
        QCOMPARE(view->viewConfig().timeOffset, 0.5);
    }

    void vwdShowsTheFilteredChannelsWhole()
    {
        VwdPlotViewModel model;
        ChargeFixture fixture(model);
        QSignalSpy charge(&model, &ChargePlotViewModel::chargeChanged);
        QSignalSpy removed(&model, &ChargePlotViewModel::chargeRemoved);
        // This channel makes the plain charge model signal, but the variant must ignore it.
        fixture.addChannel(fixture.measurement, 10000, Phase, 1);
        settle();
        QCOMPARE(charge.count(), 0);

        const ChannelKey filtered = fixture.addChannel(fixture.measurement, 10016, Phase, 2);
        QTRY_COMPARE(charge.count(), 1);
        const QSharedPointer<AbstractChannelView> view = viewOf(fixture, filtered);
        QVERIFY(view);
        // No span was set on the model. From 0 to the largest double means the whole channel,
        // however long it grows.
        QCOMPARE(view->viewTimespan(), Timespan(0.0, std::numeric_limits<double>::max()));
        fixture.addChannel(fixture.measurement, 10017, Phase, 3);
        settle();

        fixture.measurement->removeChannel(filtered);
        // The other filtered channel, 10017, is still present, so the signal answers the removal
        // of one channel and not the loss of the last.
        QTRY_COMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(0).toInt(), fixture.key);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestChargePlotViewModel)
#include "tst_chargeplotviewmodel.moc"
