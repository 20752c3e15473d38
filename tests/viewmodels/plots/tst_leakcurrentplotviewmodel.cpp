// The leakage-current plot view model, which shows whole HV-source channels, and the float data
// extractor that loads stored channels on the worker.

#include "../../core/coretestsupport.h"
#include "plottestsupport.h"

#include "data/datacontainer.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/plots/leakcurrentplotviewmodel.h"
#include "workertestcase.h"

#include <QtTest>

#include <limits>

namespace {

// Checks LeakCurrentPlotViewModel, whose views span the whole channel whatever time span is asked
// for, and FloatDataExtractor, the job that cuts a time span out of a stored float channel. For
// the model, the order of signals matters: a refresh first announces the removal and then the new
// curve. The extractor tests need no model or task. They build a bare data container, queue the
// job through the core context and wait for its signals.
constexpr int Phase = 2;

// Returns the channel's last view in the repository, or null if there is none or it is not a
// ChannelView.
QSharedPointer<ChannelView> viewOf(Measurement* measurement, const ChannelKey& key)
{
    const QSharedPointer<AbstractChannel> channel = measurement->data()->channel(key);
    const auto views = CoreContext::instance()->channelViewRepository()->views(channel.data());
    return views.isEmpty() ? nullptr : views.last().dynamicCast<ChannelView>();
}

} // namespace

class TestLeakCurrentPlotViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void eachRefreshRemovesThenRedraws()
    {
        LeakCurrentPlotViewModel model;
        PlotFixture fixture;
        Measurement* measurement = fixture.addMeasurement();
        const ChannelKey voltage = fixture.addChannel(measurement, 10014, Phase, 1);
        QStringList order;
        // The guard is the receiver of the connections and is declared after the list. It is
        // therefore destroyed first and cuts the connections, so signals sent while the fixture is
        // torn down cannot reach a dead list.
        QObject guard;
        connect(&model, &LeakCurrentPlotViewModel::voltageRemoved, &guard,
                [&](int, int) { order << QStringLiteral("voltageRemoved"); });
        connect(&model, &LeakCurrentPlotViewModel::voltageChanged, &guard,
                [&](int, int) { order << QStringLiteral("voltageChanged"); });
        connect(&model, &LeakCurrentPlotViewModel::currentChanged, &guard,
                [&](int, int) { order << QStringLiteral("currentChanged"); });
        // The task is set only after the connections exist, or the first pair of signals would be
        // missed.
        model.setTask(fixture.task.get(), QSet<Measurement*>{measurement}, Phase);
        settle();
        // The view is created at once and announced with the pair.
        QCOMPARE(order.mid(0, 2),
                 (QStringList{QStringLiteral("voltageRemoved"), QStringLiteral("voltageChanged")}));

        const QSharedPointer<ChannelView> view = viewOf(measurement, voltage);
        QVERIFY(view);
        const Timespan whole(0.0, std::numeric_limits<double>::max());
        QCOMPARE(view->viewTimespan(), whole);
        order.clear();
        view->setData({QPointF(0, 1), QPointF(1, 2), QPointF(2, 3)}, CurveStatistics());
        // The list was cleared, so it must hold exactly one pair: one change of the view's data
        // causes one refresh. No current signal may appear, as there is no current channel.
        QTRY_COMPARE(order, (QStringList{QStringLiteral("voltageRemoved"),
                                         QStringLiteral("voltageChanged")}));
        // The view's token is the key under which the model files its points.
        const int key = view->token();
        QCOMPARE(model.voltagePoints(key).size(), 3);
        // No current channel: nothing for it.
        QVERIFY(model.currentPoints(key).isEmpty());
        QVERIFY(model.voltagePoints(key + 100).isEmpty());

        // Both forms of the call must be without effect. The view keeps the whole span, and the
        // model reports a null span and offset 0 and not the last values given.
        model.setViewTimespan(Timespan(1.0, 2.0), 0.5);
        model.setViewTimespan(Timespan(1.0, 2.0));
        QCOMPARE(view->viewTimespan(), whole);
        QVERIFY(model.viewTimespan().isNull());
        QCOMPARE(model.timeOffset(), 0.0);
    }

    void extractorSkipsTheLeadingSamplesOfTheFirstChunk()
    {
        DataContainer container(nullptr, nullptr);
        ChannelInfo info = floatInfo(1, QStringLiteral("Current"), Phase);
        container.addChannel(info, ManagedDeviceUuid());
        // The key is made of the container, the device and the channel number, so the default
        // device id must match the one passed to addChannel.
        const ChannelKey key(container.dataContainerUuid(), ManagedDeviceUuid(), 1);
        // One second of samples at 100 Hz, each the value of its index.
        QByteArray bytes(100 * int(sizeof(float)), 0);
        auto* values = reinterpret_cast<float*>(bytes.data());
        for (int i = 0; i < 100; ++i)
            values[i] = float(i);
        ChannelData data;
        data.time = 0.0;
        data.data = makeSharedByteArray(bytes);
        container.appendChannelData(key, data);
        // The samples are stored on the worker. An extractor queued before that is done could find
        // the channel still empty.
        QVERIFY(waitForWorker());

        auto* extractor =
            new FloatDataExtractor(container.data()->channel(key), Timespan(0.254, 1.0), Phase);
        QVector<QPointF> points;
        int phase = -1;
        // The guard lives in the test's thread, so a signal sent from the worker is queued to this
        // thread and the lambda does not race with the checks.
        QObject guard;
        connect(extractor, &FloatDataExtractor::dataExtracted, &guard,
                [&](QVector<QPointF> values, int phaseId) {
                    points = values;
                    // The phase is set after the points, and the wait below is for the phase, so
                    // the points are complete once it ends.
                    phase = phaseId;
                });
        CoreContext::instance()->addJob(extractor);
        QTRY_COMPARE(phase, Phase);
        QVERIFY(!points.isEmpty());
        // (0.254 - 0) × 100 rounds to index 25.
        QCOMPARE(points.first().y(), 25.0);
        // The time belongs to the sample and not to the request: index 25 at 100 Hz is 0.25 s,
        // slightly before the 0.254 s asked for.
        QVERIFY(qAbs(points.first().x() - 0.25) < 1e-9);
        QCOMPARE(points.last().y(), 99.0);
    }

    void extractorWithoutChannelNeverDelivers()
    {
        DataContainer container(nullptr, nullptr);
        container.addChannel(floatInfo(1, QStringLiteral("Current"), Phase), ManagedDeviceUuid());
        const ChannelKey key(container.dataContainerUuid(), ManagedDeviceUuid(), 1);
        QSharedPointer<AbstractChannel> channel = container.data()->channel(key);

        auto* missing = new FloatDataExtractor(nullptr, Timespan(0.0, 1.0), Phase);
        // The job must not keep the channel alive by itself. Otherwise its precondition would stay
        // true after the removal and the wait below would run out.
        auto* released = new FloatDataExtractor(channel, Timespan(0.0, 1.0), Phase);
        QVERIFY(released->checkPrecondition());
        // The channel goes while the job waits.
        QVERIFY(container.removeChannel(key));
        // The test's own reference has to go as well, or the channel would outlive its removal.
        channel.reset();
        // The removal's job lets go of the channel when it is done.
        QTRY_VERIFY(!released->checkPrecondition());
        QVERIFY(!missing->checkPrecondition());

        int delivered = 0;
        int failed = 0;
        QObject guard;
        for (FloatDataExtractor* extractor : {missing, released}) {
            connect(extractor, &FloatDataExtractor::dataExtracted, &guard,
                    [&](QVector<QPointF>, int) { ++delivered; });
            // Connected before the job is queued, since a job refused at once would signal before
            // anyone listens.
            connect(extractor, &AbstractJob::preconditionFailed, &guard,
                    [&](quint64) { ++failed; });
            CoreContext::instance()->addJob(extractor);
        }
        QTRY_COMPARE(failed, 2);
        // Both failures are in. Settling leaves time for a delivery that must not follow them.
        settle();
        QCOMPARE(delivered, 0);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestLeakCurrentPlotViewModel)
#include "tst_leakcurrentplotviewmodel.moc"
