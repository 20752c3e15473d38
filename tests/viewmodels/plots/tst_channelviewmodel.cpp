// The channel curve view model: subscriptions by channel key, one view per subscribed channel of
// a followed measurement, and the debounced common time span.

#include "../../core/coretestsupport.h"
#include "plottestsupport.h"

#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/plots/channelviewmodel.h"
#include "workertestcase.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

namespace {

// Drives ChannelViewModel with two measurements of one task and phase, and checks what it signals
// and what its channel views end up holding. A subscription leads to a view in the channel view
// repository, points set on that view come back as a curve under the key that curvesChanged
// carries, and a new time span reaches the view only after a quiet interval. Each test builds the
// model first, lets the fixture attach the task, and creates its signal spies after that, so
// signals of the set-up are not counted.
constexpr int Phase = 1;

// Takes the repository's last view of the channel. The result is null both when the channel has no
// view and when that view is of another type, because the cast is a dynamic one.
QSharedPointer<ChannelView> viewOf(Measurement* measurement, const ChannelKey& key)
{
    const QSharedPointer<AbstractChannel> channel = measurement->data()->channel(key);
    const auto views = CoreContext::instance()->channelViewRepository()->views(channel.data());
    return views.isEmpty() ? nullptr : views.last().dynamicCast<ChannelView>();
}

// Two measurements: the first with a float channel and a PD-event channel, the second with a
// float channel of its own.
struct CurveFixture : PlotFixture
{
    explicit CurveFixture(ChannelViewModel& model)
    {
        first = addMeasurement();
        second = addMeasurement();
        firstFloat = addChannel(first, 3, Phase, 1);
        firstEvents = addChannel(first, 10001, Phase, 2, 3);
        secondFloat = addChannel(second, 3, Phase, 1);
        // The channels are already in place here, so the model meets both measurements complete.
        model.setTask(task.get(), QSet<Measurement*>{first, second}, Phase);
        settle();
    }

    Measurement* first = nullptr;
    Measurement* second = nullptr;
    ChannelKey firstFloat;
    ChannelKey firstEvents;
    ChannelKey secondFloat;
};

} // namespace

class TestChannelViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void subscriptionsCreateViewsWhereTheChannelIs()
    {
        ChannelViewModel model;
        CurveFixture fixture(model);
        QSignalSpy curves(&model, &ChannelViewModel::curvesChanged);
        QSignalSpy subscribed(&model, &ChannelViewModel::subscribedChannelsChanged);
        model.subscribeChannel(fixture.firstFloat);
        model.subscribeChannel(fixture.firstFloat);
        // The second call for the same key must not signal again. The count is compared without
        // waiting, so the signal has to come from within the call, while curvesChanged below
        // arrives later.
        QCOMPARE(subscribed.count(), 1);
        QTRY_COMPARE(curves.count(), 1);
        settle();
        QCOMPARE(curves.count(), 1);
        QVERIFY(viewOf(fixture.first, fixture.firstFloat));

        // The view's data reach the curves.
        const QSharedPointer<ChannelView> view = viewOf(fixture.first, fixture.firstFloat);
        // The signal's first argument is the curve key. It is copied before the spy is cleared,
        // since the rest of the test needs it.
        const int key = curves.first().at(0).toInt();
        view->setData({QPointF(0, 1), QPointF(1, 2)}, CurveStatistics());
        QTRY_COMPARE(curves.count(), 2);
        const auto list = model.curvesByKey(key);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().first, fixture.firstFloat);
        QCOMPARE(list.first().second.size(), 2);

        // A PD event channel gets no view.
        curves.clear();
        model.subscribeChannel(fixture.firstEvents);
        settle();
        QCOMPARE(curves.count(), 0);
        QCOMPARE(model.curvesByKey(key).size(), 1);

        subscribed.clear();
        // This channel was not subscribed, so nothing may be signalled. The next call removes a
        // real subscription and brings the count to 1.
        model.unsubscribeChannel(fixture.secondFloat);
        QCOMPARE(subscribed.count(), 0);
        model.unsubscribeChannel(fixture.firstFloat);
        QCOMPARE(subscribed.count(), 1);
        QTRY_COMPARE(curves.count(), 1);
        QVERIFY(model.curvesByKey(key).isEmpty());

        model.subscribeChannel(fixture.secondFloat);
        QTRY_COMPARE(curves.count(), 2);
        subscribed.clear();
        model.clearChannelSubscriptions();
        model.clearChannelSubscriptions();
        QCOMPARE(subscribed.count(), 1);
        QVERIFY(model.subscribedChannels().isEmpty());
    }

    void spanChangesAreDebounced()
    {
        ChannelViewModel model;
        CurveFixture fixture(model);
        model.subscribeChannel(fixture.firstFloat);
        settle();
        const QSharedPointer<ChannelView> view = viewOf(fixture.first, fixture.firstFloat);
        QVERIFY(view);
        QSignalSpy configs(view.data(), &AbstractChannelView::viewConfigChanged);
        QElapsedTimer sinceThird;
        qint64 longestGap = 0;
        for (int i = 1; i <= 3; ++i) {
            if (i > 1)
                longestGap = qMax(longestGap, sinceThird.elapsed());
            // Calls come about 100 ms apart and each one restarts the wait, so the view sees only
            // the last span, 0 to 3.
            model.setViewTimespan(Timespan(0.0, double(i)), 0.0);
            sinceThird.start();
            if (i < 3)
                QTest::qWait(100);
        }
        // With a gap this long the timer may have fired between two changes, and the zero count
        // below would fail because of load and not because of the model.
        if (longestGap >= 280)
            QSKIP("The machine stalled the changes longer than the debounce interval");
        QCOMPARE(configs.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(configs.count(), 1, 5000);
        // The clock was restarted at the third call. A wait counted from the first call would end
        // about 200 ms too early and fail here.
        QVERIFY2(sinceThird.elapsed() >= 280, qPrintable(QString::number(sinceThird.elapsed())));
        QCOMPARE(view->viewTimespan(), Timespan(0.0, 3.0));

        auto* timer = model.findChild<QTimer*>();
        QVERIFY(timer);
        model.setViewTimespan(Timespan(0.0, 3.0), 0.0);
        QVERIFY(!timer->isActive());
        // The span is the same but the offset is new, which must start the timer: both values
        // count as a change.
        model.setViewTimespan(Timespan(0.0, 3.0), 0.25);
        QVERIFY(timer->isActive());
        QTRY_COMPARE(view->viewConfig().timeOffset, 0.25);
    }

    void unknownKeys()
    {
        ChannelViewModel model;
        LogCapture log;
        QVERIFY(model.curvesByKey(31337).isEmpty());
        QVERIFY(log.contains(QStringLiteral("Key 31337 does not exist!")));
        QVERIFY(!model.curveStatistics(31337, ChannelKey()).valid);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestChannelViewModel)
#include "tst_channelviewmodel.moc"
