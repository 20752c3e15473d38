// The view service beyond the curve reduction: PD-event and PRPD views filled by the worker, the
// axis and print-style operations on plot wrappers, the PD curve with its event cursors, and the
// channel-plot image rendered on the worker and drawn in the GUI thread.

#include "viewtestsupport.h"

#include "core/globalconfiguration.h"
#include "data/channels/pdeventchannel.h"
#include "data/channels/prpdchannel.h"
#include "data/storage/pdeventchannelfilebackend.h"
#include "plots/qwtplotcursor.h"
#include "plots/scopeplotwidget.h"
#include "reports/scopeplotwidgetwrapper.h"
#include "viewmodels/channelplotview.h"
#include "viewmodels/channelplotviewrepository.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/prpdchannelview.h"
#include "viewmodels/viewservice.h"
#include "workertestcase.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <cmath>

using namespace ViewTest;

namespace {

// Handed to the views as their token and expected back as the first argument of dataChanged, which
// ties a signal to the view request it answers.
constexpr int Token = 5;
// Drawn once per process, so channels created with it in one test share a device, while the uuid
// differs from run to run.
const ManagedDeviceUuid Device(QUuid::createUuid());

ChannelViewRepository* repository()
{
    return CoreContext::instance()->channelViewRepository();
}

ViewService* service()
{
    return CoreContext::instance()->viewService();
}

// One pulse pair, with both times in seconds. The second time may lie before the first, and the
// amplitude carries its sign; pdEvent derives the remaining fields from these four.
struct EventSpec
{
    double first;
    double second;
    double position;
    double amplitude;
};

// Pulse pairs around the span [0.5, 2] s: before, overlapping, inside, reversed and overlapping,
// after, and a single instant on the span's end.
const QList<EventSpec> Events{{0.1, 0.3, 10.0, 1e-9},  {0.4, 0.6, 250.0, 2e-9},
                              {1.0, 1.2, 40.0, -3e-9}, {2.5, 1.9, -5.0, 4e-9},
                              {3.0, 3.5, 900.0, 5e-9}, {2.0, 2.0, 30.0, -6e-9}};
// Indices into Events that the span must let through. Event 1 reaches from 0.4 past the start at
// 0.5, event 3 covers 1.9 to 2.5 once its reversed times are ordered, and event 5 at 2.0 shows
// that the end belongs to the span. Event 0 ends at 0.3 and event 4 begins at 3.0, so both stay
// out. Changing Events means working this list out again.
const QList<int> VisibleEvents{1, 2, 3, 5};

// Builds an event whose other fields follow from the spec by fixed rules, so that a test can
// recompute them. A position of 250 gives 750 from the far end, and an amplitude of 2e-9 gives a
// second one of -1e-9. Only positions above 500 count as seen from the far end, which among Events
// is the one at 900.
PdLocEvent pdEvent(const EventSpec& spec)
{
    PdLocEvent event;
    event.setTime(spec.first);
    event.setSecondTime(spec.second);
    event.setPosition(spec.position);
    event.setDistanceFromFarEnd(1000.0 - spec.position);
    event.setAmplitude(spec.amplitude);
    event.setSecondAmplitude(-spec.amplitude / 2);
    event.setClassFlags(0x04 | 0x20);
    event.setFromFarEnd(spec.position > 500.0);
    event.setTestVoltage(12000.0);
    event.setOperationMode(3);
    return event;
}

// Takes the half-open index range from..to, so events(0, 2) and events(2, 4) join without a gap or
// a duplicate. The bounds must lie within Events, because at() does not accept an index past the
// end.
QList<PdLocEvent> events(int from, int to)
{
    QList<PdLocEvent> result;
    for (int i = from; i < to; ++i)
        result << pdEvent(Events.at(i));
    return result;
}

// Describes an event channel for tests that construct the channel object themselves. Type,
// semantic and sample rate match what the other tests pass to Fixture::addChannel for event
// channels.
ChannelInfo eventInfo(int id, int phase = 0)
{
    ChannelInfo info;
    info.id = id;
    info.name = QStringLiteral("Events");
    info.type = 3;
    info.semantic = 10001;
    info.phaseId = phase;
    info.sampleRate = 1.0;
    return info;
}

// Samples of a PD channel at 1 MHz over 1 ms: zero with one spike.
QVector<float> pdSamples(int spikeAt, float spike)
{
    QVector<float> samples(1000, 0.0f);
    // The index must lie in 0 to 999. At 1 MHz it is also the time in microseconds after the
    // chunk's begin, so a spike at 500 sits at 500 µs.
    samples[spikeAt] = spike;
    return samples;
}

// Compares red, green and blue separately, with the tolerance included on both sides. Alpha plays
// no part, so a blended pixel has to be matched by its resulting colour.
bool nearColor(QRgb pixel, const QColor& color, int tolerance)
{
    return std::abs(qRed(pixel) - color.red()) <= tolerance &&
           std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// Columns in which at least `share` of the rows hold a pixel of the colour.
QList<int> columnsOf(const QImage& image, const QColor& color, int tolerance, double share)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            hits += nearColor(image.pixel(x, y), color, tolerance) ? 1 : 0;
        // The share is taken of the full image height: with 200 rows a share of 0.3 asks for at
        // least 60 matching pixels. That keeps vertical lines and drops a flat curve, which
        // crosses every column but fills only a few rows of it.
        if (hits >= share * image.height())
            columns << x;
    }
    return columns;
}

// The first column of every run of neighbouring columns.
QList<int> runs(const QList<int>& columns)
{
    QList<int> starts;
    for (int i = 0; i < columns.size(); ++i) {
        // Needs the columns in ascending order, as columnsOf delivers them. Columns 199, 200 and
        // 205 give the starts 199 and 205, so a line two pixels wide counts once. The test for i
        // == 0 comes first because there is no column before it to read.
        if (i == 0 || columns.at(i) > columns.at(i - 1) + 1)
            starts << columns.at(i);
    }
    return starts;
}

} // namespace

// The tests run in the main thread and hand the work on channels and views to inWorker, reading
// the results straight afterwards, so they depend on it returning only when its function has
// finished. A QVERIFY inside such a function leaves just that function; the test itself carries on
// behind the call. Services and configuration come from process-wide instances, so a setting
// changed in one test is seen by the next.
class TestViewService : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void pdEventViewHoldsTheEventsOfItsSpan_data();
    void pdEventViewHoldsTheEventsOfItsSpan();
    void prpdViewHoldsACopy();
    void viewsOfTheWrongChannelStayUnchanged();

    void chargeAxis_data();
    void chargeAxis();
    void countAndLengthAxes();
    void printStyleAndAxesVisibility();

    void pdCurveWithEventCursors();
    void chargeAndVoltageCurves();
    void channelPlotImage();
    void channelPlotWithoutEventsGetsNoImage();
};

// Runs the same expectations against two ways of keeping the events, so the view has to give
// identical results whether they come from memory or from several file chunks.
void TestViewService::pdEventViewHoldsTheEventsOfItsSpan_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("held in memory") << false;
    QTest::newRow("stored in a channel file of three chunks") << true;
}

// Both branches end with the same six events, on phase 2, reachable in the fixture's container
// under `key`. All checks after them are independent of where the events are kept.
void TestViewService::pdEventViewHoldsTheEventsOfItsSpan()
{
    QFETCH(bool, stored);
    Fixture fixture;
    ChannelKey key;
    QTemporaryDir folder;
    if (!stored) {
        key = fixture.addChannel(3, 10001, 1.0, 2);
        QVERIFY(key.isValid());
        inWorker([&] {
            auto* channel = dynamic_cast<PdEventChannel*>(fixture.channel(key).data());
            QVERIFY(channel);
            QVERIFY(!channel->addEvents(events(0, Events.size())).isNull());
        });
    } else {
        const QString path = folder.filePath(QStringLiteral("ch_50_1.dat"));
        // The id must agree with the one given to eventInfo below, since the view is later
        // requested by this key. Ids from the fixture count up from 1, so 50 does not collide with
        // them.
        key = ChannelKey(fixture.container->dataContainerUuid(), Device, 50);
        const DataContainerUuid uuid = fixture.container->dataContainerUuid();
        inWorker([&] {
            {
                // The writer lives in its own block so that it is gone before a second backend
                // opens the same path. What the reader returns then comes from the file and not
                // from objects still in memory.
                auto* backend = new PdEventChannelFileBackend(key, path, 0, 6);
                PdEventChannel writer(eventInfo(50, 2), uuid, Device, backend);
                QVERIFY(writer.initialize());
                // Three separate calls with two events each produce the three chunks that the
                // reader is checked for below. Merging the calls would change the chunk count.
                QVERIFY(!writer.addEvents(events(0, 2)).isNull());
                QVERIFY(!writer.addEvents(events(2, 4)).isNull());
                QVERIFY(!writer.addEvents(events(4, 6)).isNull());
                QVERIFY(writer.write(Timespan(0, 1)));
            }
            auto* backend = new PdEventChannelFileBackend(key, path, 0, 6);
            AbstractChannelPtr reader(new PdEventChannel(eventInfo(50, 2), uuid, Device, backend));
            QVERIFY(reader->initialize());
            QCOMPARE(reader->chunkCount(), 3);
            fixture.container->data()->addChannel(reader);
        });
    }

    QSharedPointer<PdEventChannelView> view =
        repository()->pdEventChannelView(fixture.container.get(), key, Token);
    QVERIFY(view);
    // Connected before the span is set, so the refresh which that triggers cannot slip past the
    // spy.
    QSignalSpy changed(view.data(), &AbstractChannelView::dataChanged);
    view->setViewTimespan(Timespan(0.5, 2.0));
    QVERIFY(settle());
    QTRY_VERIFY(changed.count() > 0);
    QCOMPARE(changed.last().at(0).toInt(), Token);

    const QList<PdEventData> held = view->events();
    QCOMPARE(held.size(), VisibleEvents.size());
    for (int i = 0; i < held.size(); ++i) {
        const PdEventData& data = held.at(i);
        const EventSpec& spec = Events.at(VisibleEvents.at(i));
        // The index counts through the whole channel and not within the view or a chunk. The
        // second held event must report 2, although in the stored case it is the first event of
        // the second chunk.
        QCOMPARE(data.index(), VisibleEvents.at(i));
        QCOMPARE(data.time(), spec.first);
        QCOMPARE(data.secondTime(), spec.second);
        QCOMPARE(data.position(), spec.position);
        QCOMPARE(data.distanceFromFarEnd(), 1000.0 - spec.position);
        // The view data keeps the magnitude and the sign apart: -3e-9 comes back as 3e-9 with
        // firstAmplitudePositive false.
        QCOMPARE(data.amplitude(), std::fabs(spec.amplitude));
        QCOMPARE(data.firstAmplitudePositive(), spec.amplitude >= 0);
        // A one-way condition: the second amplitude may be reported positive only where the first
        // is negative. For 2e-9 the second is -1e-9, so a positive flag would fail here.
        QVERIFY(!data.secondAmplitudePositive() || spec.amplitude < 0);
        QCOMPARE(data.classification(), int(PdLocEvent::effectiveClassOf(0x04 | 0x20)));
        QCOMPARE(data.isNearEnd(), spec.position <= 500.0);
        QCOMPARE(data.testVoltage(), 12000.0);
        QCOMPARE(data.operationMode(), 3);
        QCOMPARE(data.channelKey(), key);
        QCOMPARE(data.phaseId(), 2);
        QVERIFY(view->containsEvent(data.id()));
    }
    // The range covers every event of the channel, also the one after the span.
    QCOMPARE(view->positionRange(), qMakePair(-5.0, 900.0));
}

void TestViewService::prpdViewHoldsACopy()
{
    Fixture fixture;
    const ChannelKey key = fixture.addChannel(10, 10003, 1.0);
    // Four columns by three rows give twelve cells, so index 5 used below is inside the matrix.
    // The test keeps its own pointer to go on changing the matrix after the view has been filled.
    PrPdMatrixPtr accumulator(new SpbMatrix<unsigned int>(4, 3));
    accumulator->data[5] = 7;
    inWorker([&] {
        auto* channel = dynamic_cast<PrPdChannel*>(fixture.channel(key).data());
        QVERIFY(channel);
        channel->setPrPdMatrix(accumulator);
    });
    QSharedPointer<PrPdChannelView> view =
        repository()->prPdChannelView(fixture.container.get(), key, Token);
    QVERIFY(view);
    QVERIFY(settle());
    QTRY_VERIFY(!view->isEmpty());

    // The processing goes on merging into the channel's matrix on the worker.
    inWorker([&] {
        // Merged only after the view has reported data. Cell 5 grows from 7 to 107 and cell 0 from
        // 0 to 1, two differences that would show up in a view sharing the matrix instead of
        // copying it.
        SpbMatrix<unsigned int> more(4, 3);
        more.data[5] = 100;
        more.data[0] = 1;
        *accumulator += more;
    });
    // Taken after the merge on purpose: only now do the old values 7 and 0 prove that the view
    // holds its own copy.
    const PrPdChannelView::Matrix held = view->takeMatrix();
    QVERIFY(held);
    QVERIFY(held.data() != accumulator.data());
    QCOMPARE(held->cols, 4);
    QCOMPARE(held->rows, 3);
    QCOMPARE(held->data[5], 7u);
    QCOMPARE(held->data[0], 0u);
    QCOMPARE(accumulator->data[5], 107u);
}

void TestViewService::viewsOfTheWrongChannelStayUnchanged()
{
    Fixture fixture;
    const ChannelKey floats = fixture.addChannel(2, 10000, 100.0);
    const ChannelKey events = fixture.addChannel(3, 10001, 1.0);
    QSharedPointer<AbstractChannel> floatChannel = fixture.channel(floats);
    QSharedPointer<AbstractChannel> eventChannel = fixture.channel(events);
    // The views are constructed directly instead of through the repository, which allows each to
    // be paired with a channel of an unsuitable type: float samples for the event view, events for
    // the PRPD view and for the curve view.
    QSharedPointer<AbstractChannelView> eventView(new PdEventChannelView(floatChannel, Token));
    QSharedPointer<AbstractChannelView> prpdView(new PrPdChannelView(eventChannel, Token));
    QSharedPointer<AbstractChannelView> curveView(new ChannelView(eventChannel, Token));
    QSignalSpy eventChanged(eventView.data(), &AbstractChannelView::dataChanged);
    QSignalSpy prpdChanged(prpdView.data(), &AbstractChannelView::dataChanged);
    QSignalSpy curveChanged(curveView.data(), &AbstractChannelView::dataChanged);
    LogCapture log;
    inWorker([&] {
        service()->refreshChannelView(floatChannel.data(), InfiniteTimespan, eventView);
        service()->refreshChannelView(eventChannel.data(), InfiniteTimespan, prpdView);
        service()->refreshChannelView(eventChannel.data(), InfiniteTimespan, curveView);
    });
    QVERIFY(
        log.contains(QStringLiteral("[ViewService]: changedChannel dataType 2 differs from 3")));
    QVERIFY(
        log.contains(QStringLiteral("[ViewService]: changedChannel dataType 3 differs from 10")));
    QVERIFY(
        log.contains(QStringLiteral("[ViewService]: changedChannel dataType 3 is not integral!")));
    // Delivers signals queued by the worker. Without this step a dataChanged still waiting in the
    // queue would not be counted, and the zero below would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(eventChanged.count() + prpdChanged.count() + curveChanged.count(), 0);
}

// The prefix depends on the magnitude of the upper bound, as the row with -3e-8 shows. The rows
// 9.99e-9 and 1e-8 enclose the point where it switches from 2 to 3.
void TestViewService::chargeAxis_data()
{
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("prefix");
    QTest::newRow("5e-8: nC") << 5e-8 << 3;
    QTest::newRow("4e-9: pC") << 4e-9 << 2;
    QTest::newRow("-3e-8: nC") << -3e-8 << 3;
    QTest::newRow("1e-8, just above the threshold: nC") << 1e-8 << 3;
    QTest::newRow("9.99e-9: pC") << 9.99e-9 << 2;
    QTest::newRow("0: pC") << 0.0 << 2;
}

void TestViewService::chargeAxis()
{
    QFETCH(double, upper);
    QFETCH(int, prefix);
    ScopePlotWidgetWrapper wrapper;
    service()->setupChargeAxis(&wrapper, 0, 0.0, upper);
    const AxisSettings settings = wrapper.axisSettings(0);
    QCOMPARE(settings.prefixRangeBegin(), prefix);
    QCOMPARE(settings.prefixRangeEnd(), prefix);
    QCOMPARE(settings.baseUnit(), QStringLiteral("C"));
    QCOMPARE(settings.title(), QStringLiteral("Level"));
    QVERIFY(!settings.isAutoScaling());
    QCOMPARE(settings.interval(), qMakePair(0.0, upper));
    // The live widget got the same settings.
    QCOMPARE(wrapper.widget()->axisSettings(0).prefixRangeBegin(), prefix);

    // This overload gets a flag in place of a range. With no upper bound to choose by, the axis is
    // expected to have prefix 2.
    service()->setupChargeAxis(&wrapper, 2, true);
    const AxisSettings scaling = wrapper.axisSettings(2);
    QVERIFY(scaling.isAutoScaling());
    QVERIFY(scaling.isVisible());
    QCOMPARE(scaling.prefixRangeBegin(), 2);
    QCOMPARE(scaling.baseUnit(), QStringLiteral("C"));
}

void TestViewService::countAndLengthAxes()
{
    ScopePlotWidgetWrapper wrapper;
    // An empty range from 0 to 0 asks for auto scaling, whereas 0 to 10 further down fixes the
    // interval.
    service()->setupCountAxis(&wrapper, 0, 0, 0);
    AxisSettings count = wrapper.axisSettings(0);
    QVERIFY(count.isAutoScaling());
    QVERIFY(count.isIntegerTicks());
    QCOMPARE(count.title(), QStringLiteral("Count"));
    QCOMPARE(count.prefixRangeBegin(), 6);
    QCOMPARE(count.prefixRangeEnd(), 6);
    service()->setupCountAxis(&wrapper, 1, 0, 10);
    count = wrapper.axisSettings(1);
    QVERIFY(!count.isAutoScaling());
    QCOMPARE(count.interval(), qMakePair(0.0, 10.0));

    GlobalConfiguration* config = GlobalConfiguration::instance();
    for (bool imperial : {false, true}) {
        // The unit system belongs to the shared configuration, so it has to be set before the axis
        // is set up. Imperial pins the prefix range to 6, while metric allows 3 to 9.
        config->setUnitSystem(imperial);
        service()->setupLengthAxis(&wrapper, 2, 0.0, 1500.0);
        const AxisSettings length = wrapper.axisSettings(2);
        QCOMPARE(length.title(), QStringLiteral("Length"));
        QCOMPARE(length.baseUnit(), config->lengthUnitText());
        QCOMPARE(length.prefixRangeBegin(), imperial ? 6 : 3);
        QCOMPARE(length.prefixRangeEnd(), imperial ? 6 : 9);
        QCOMPARE(length.interval(), qMakePair(0.0, 1500.0));
        QVERIFY(!length.isAutoScaling());
    }
    // Back to metric for the tests that follow: the cursor labels of the PD curve are compared
    // with texts ending in "m".
    config->setUnitSystem(false);
}

void TestViewService::printStyleAndAxesVisibility()
{
    ScopePlotWidgetWrapper wrapper;
    // Must be set before the style is applied, which takes the size for axis, title and legend
    // fonts from it. A value of 9 in all three places shows that it was picked up.
    GlobalConfiguration::instance()->setValue(QStringLiteral("Print/FontSize"), 9);
    service()->applyPrintStyle(&wrapper, true);
    for (int axis = 0; axis < 4; ++axis) {
        const AxisSettings settings = wrapper.axisSettings(axis);
        QCOMPARE(settings.font().pointSize(), 9);
        QCOMPARE(settings.titleFont().pointSize(), 9);
    }
    QVERIFY(wrapper.dataSettings().isAntialiased());
    const LegendSettings legend = wrapper.legendSettings();
    QVERIFY(legend.isAntialiased());
    QVERIFY(legend.isVisible());
    QCOMPARE(int(legend.position()), 34);
    QCOMPARE(legend.backgroundColor(), QColor(Qt::white));
    QVERIFY(!legend.borderColor().isValid());
    QCOMPARE(legend.font().pointSize(), 9);

    service()->setAxesVisible(&wrapper, true);
    // Comes after the call for all axes, which would otherwise show axis 1 again.
    service()->setAxisVisible(&wrapper, 1, false);
    QVERIFY(wrapper.axisSettings(0).isVisible());
    QVERIFY(!wrapper.axisSettings(1).isVisible());
    // The overload for the bare widget changes the same axis, and the wrapper has to report the
    // new state.
    service()->setAxisVisible(wrapper.widget(), 1, true);
    QVERIFY(wrapper.axisSettings(1).isVisible());
}

void TestViewService::pdCurveWithEventCursors()
{
    Fixture fixture;
    const ChannelKey pd = fixture.addChannel(2, 10002, 1e6, 1, Device);
    const ChannelKey pdEvents = fixture.addChannel(3, 10001, 1.0, 1, Device);
    const ChannelKey noEvents = fixture.addChannel(3, 10001, 1.0, 1, Device);
    fixture.append(pd, 0.0, pdSamples(300, 5e-9f));
    inWorker([&] {
        auto* channel = dynamic_cast<PdEventChannel*>(fixture.channel(pdEvents).data());
        // Events 1 to 3 lie between 0.4 and 2.5 s, far beyond the millisecond of the curve. All
        // three are still expected to get cursors, so the plotted span does not filter them.
        QVERIFY(!channel->addEvents(events(1, 4)).isNull());
    });

    // Drawn on the worker, as report generation does.
    ScopePlotWidgetWrapper* wrapper = nullptr;
    ScopePlotWidgetWrapper* empty = nullptr;
    bool drawn = false;
    bool drawnEmpty = false;
    inWorker([&] {
        wrapper = new ScopePlotWidgetWrapper();
        drawn = service()->plotPdWithEvents(wrapper, fixture.container->data().data(), pd, pdEvents,
                                            repository(), Timespan(0, 0.001));
        // The counterpart with an event channel that holds nothing: drawing must still succeed,
        // and the time axis keeps an offset of 0.
        empty = new ScopePlotWidgetWrapper();
        drawnEmpty = service()->plotPdWithEvents(empty, fixture.container->data().data(), pd,
                                                 noEvents, repository(), Timespan(0, 0.001));
    });
    QVERIFY(drawn);
    QVERIFY(drawnEmpty);

    auto* widget = qobject_cast<ScopePlotWidget*>(wrapper->widget());
    QVERIFY(widget);
    QVERIFY(widget->dataset(0));
    QCOMPARE(int(widget->dataset(0)->dataSize()), 1000);
    QCOMPARE(widget->dataset(0)->pen().color(),
             GlobalConfiguration::instance()->phaseColor(1, GlobalConfiguration::DefaultStyle));

    QList<PdEventData> held;
    {
        // Cursor ids are built from the event ids that the channel assigned, which the test cannot
        // know beforehand. A separate view over the infinite span reads them back, and its events
        // are copied out before the view goes away.
        QSharedPointer<PdEventChannelView> view =
            repository()->createPdEventChannelView(fixture.channel(pdEvents), -1);
        inWorker([&] {
            service()->refreshChannelView(fixture.channel(pdEvents).data(), InfiniteTimespan, view);
        });
        held = view->events();
    }
    QCOMPARE(held.size(), 3);
    int cursors = 0;
    for (const PdEventData& event : held) {
        const int n = event.id().id();
        // Each event has two cursors, -n for the first pulse and n for the second. Event 1 gets -n
        // at 0.4 s labelled "250 m", its position, and n at 0.6 s labelled "750 m", its distance
        // from the far end.
        for (int id : {-n, n}) {
            QwtPlotCursor* item = widget->cursorItem(id);
            QVERIFY2(item, qPrintable(QString::number(id)));
            QCOMPARE(item->color(), QColor(128, 128, 128, 128));
            PlotCursor* cursor = item->plotCursor();
            QVERIFY(cursor);
            // Created on the worker, the cursor must nevertheless belong to the main thread,
            // because Qt delivers queued signals and timers in the thread an object lives in.
            QCOMPARE(cursor->thread(), QCoreApplication::instance()->thread());
            QCOMPARE(cursor->position(), id < 0 ? event.time() : event.secondTime());
            QCOMPARE(cursor->label(), QStringLiteral("%1 m").arg(
                                          id < 0 ? event.position() : event.distanceFromFarEnd(), 0,
                                          'g', QLocale::FloatingPointShortest));
            ++cursors;
        }
    }
    QCOMPARE(cursors, 6);
    const AxisSettings time = wrapper->axisSettings(2);
    QCOMPARE(time.baseUnit(), AxisSettings::timeUnitText(AxisSettings::Microseconds));
    QCOMPARE(time.title(), QStringLiteral("Time"));
    QVERIFY(time.isLabelsVisible());
    // The time axis is shifted by the first pulse of the first drawn event, here 0.4 s.
    QCOMPARE(time.offset(), Events.at(1).first);
    QCOMPARE(empty->axisSettings(2).offset(), 0.0);

    // The cursors go with their wrapper.
    QPointer<PlotCursor> cursor = widget->cursorItem(-held.first().id().id())->plotCursor();
    delete wrapper;
    delete empty;
    QTRY_VERIFY(cursor.isNull());
}

void TestViewService::chargeAndVoltageCurves()
{
    Fixture fixture;
    const ChannelKey charge = fixture.addChannel(2, 10000, 1000.0, 2);
    const ChannelKey voltage = fixture.addChannel(2, 10004, 1000.0, 2);
    // 500 samples at 1000 Hz cover 0 to 0.5 s for the charge and 1.0 to 1.5 s for the voltage. The
    // two do not overlap, so a span can include one without the other.
    fixture.append(charge, 0.0, ramp<float>(500));
    fixture.append(voltage, 1.0, ramp<float>(500));
    GlobalConfiguration* config = GlobalConfiguration::instance();
    ScopePlotWidgetWrapper wrapper;
    bool both = false;
    // Starts as the opposite of the expected result, just like `both`, so the checks fail if the
    // worker never assigns it.
    bool onlyCharge = true;
    inWorker([&] {
        both = service()->plotChargeVoltage(&wrapper, fixture.container->data().data(), voltage,
                                            charge, repository(), Timespan(0, 2));
    });
    QVERIFY(both);
    auto* widget = qobject_cast<ScopePlotWidget*>(wrapper.widget());
    // The charge is dataset 0 and the voltage dataset 1, although the call names the voltage
    // first.
    QCOMPARE(int(widget->dataset(0)->dataSize()), 500);
    QCOMPARE(int(widget->dataset(1)->dataSize()), 500);
    QCOMPARE(widget->dataset(0)->pen().color(),
             config->phaseColor(2, GlobalConfiguration::DefaultStyle));
    QCOMPARE(widget->dataset(1)->pen().color(),
             config->voltageColor(2, GlobalConfiguration::DefaultStyle));
    QCOMPARE(widget->dataset(0)->title().text(), config->phaseName(2));
    QCOMPARE(widget->dataset(1)->yAxis(), int(QwtPlot::yRight));

    // The voltage has no data in the span: both curves are added all the same.
    inWorker([&] {
        // The span ends at 0.9 s, before the voltage begins. The result is false, yet dataset 1
        // exists with no points; since the same wrapper is drawn again, that also shows the
        // earlier curves were replaced.
        onlyCharge = service()->plotChargeVoltage(&wrapper, fixture.container->data().data(),
                                                  voltage, charge, repository(), Timespan(0, 0.9));
    });
    QVERIFY(!onlyCharge);
    QCOMPARE(int(widget->dataset(0)->dataSize()), 500);
    QCOMPARE(int(widget->dataset(1)->dataSize()), 0);
}

void TestViewService::channelPlotImage()
{
    Fixture fixture;
    const ChannelKey pd = fixture.addChannel(2, 10002, 1e6, 0, Device);
    // A second PD channel with the same curve: which one comes first is the store's business.
    const ChannelKey second = fixture.addChannel(2, 10002, 1e6, 0, Device);
    const ChannelKey pdEvents = fixture.addChannel(3, 10001, 1.0, 0, Device);
    fixture.append(pd, 0.0, pdSamples(500, 5e-9f));
    fixture.append(second, 0.0, pdSamples(500, 5e-9f));
    inWorker([&] {
        auto* channel = dynamic_cast<PdEventChannel*>(fixture.channel(pdEvents).data());
        // An event of its own, because those in Events lie outside the channel's millisecond. Its
        // pulses at 300 and 700 µs leave the spike at 500 µs standing free between them.
        QVERIFY(!channel->addEvents({pdEvent({300e-6, 700e-6, 120.0, 5e-9})}).isNull());
    });

    // In place before the views are requested, since that request sets off the rendering whose
    // message is counted below.
    LogCapture log;
    ChannelPlotViewRepository* plots = CoreContext::instance()->channelPlotViewRepository();
    QSharedPointer<ChannelPlotView> view =
        plots->channelPlotView(fixture.container.get(), QSize(400, 200), true, -1);
    QSharedPointer<ChannelPlotView> framed =
        plots->channelPlotView(fixture.container.get(), QSize(300, 150), false, -1);
    QSignalSpy rendered(view.data(), &ChannelPlotView::dataChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!view->image().isNull() && !framed->image().isNull(), 20000);
    // Lets the worker finish everything queued, so that a second rendering would have happened
    // before the signal count is compared with 1.
    QVERIFY(waitForWorker());
    QCOMPARE(rendered.count(), 1);
    // One message for each of the two views, as each rendering looks for the PD channel itself.
    QCOMPARE(log.count(QStringLiteral("[ViewService]: Found more than one Pd channel in data - "
                                      "taking first!")),
             2);

    const QImage image = view->image();
    QCOMPARE(image.size(), QSize(400, 200));
    QCOMPARE(framed->image().size(), QSize(300, 150));
    QVERIFY(image.save(QDir::current().filePath(QStringLiteral("channelplot.png"))));
    QVERIFY(framed->image().save(QDir::current().filePath(QStringLiteral("channelplot-axes.png"))));

    // Without axes the canvas is the whole picture and shows the channel's 0 to 1 ms: the spike
    // of the curve at 500 µs, the cursors of the event's two pulses at 300 µs and 700 µs, grey
    // over the canvas.
    const QColor phase =
        GlobalConfiguration::instance()->phaseColor(0, GlobalConfiguration::DefaultStyle);
    // Maps a time to a pixel column: the millisecond spans columns 0 to 399, so 300, 500 and 700
    // µs fall at 119.7, 199.5 and 279.3. The checks allow three pixels for rounding and line
    // width.
    const double at300 = 0.3 * (image.width() - 1);
    const double at500 = 0.5 * (image.width() - 1);
    const double at700 = 0.7 * (image.width() - 1);
    const QList<int> spike = runs(columnsOf(image, phase, 60, 0.3));
    QCOMPARE(spike.size(), 1);
    QVERIFY2(std::fabs(spike.first() - at500) <= 3, qPrintable(QString::number(spike.first())));
    // The cursor colour is grey 128 with alpha 128. Blended over white this gives about 128 * 0.5
    // + 255 * 0.5, or 191, which is the value searched for.
    const QList<int> grey = runs(columnsOf(image, QColor(191, 191, 191), 30, 0.5));
    QCOMPARE(grey.size(), 2);
    QVERIFY2(std::fabs(grey.at(0) - at300) <= 3, qPrintable(QString::number(grey.at(0))));
    QVERIFY2(std::fabs(grey.at(1) - at700) <= 3, qPrintable(QString::number(grey.at(1))));

    // With axes the labels take room: the spike moves right of where it was. Where the labels
    // leave the canvas at a fraction of a pixel (their width follows the font), the one-pixel
    // spike is drawn half into two columns, each a lighter blend of its colour.
    const QList<int> framedSpike = runs(columnsOf(framed->image(), phase, 130, 0.3));
    QCOMPARE(framedSpike.size(), 1);
    // Without axes the spike would sit at column 149.5 of 300. More than 10 pixels to the right of
    // that shows that the labels pushed the canvas aside.
    QVERIFY(framedSpike.first() > 0.5 * 299 + 10);
}

void TestViewService::channelPlotWithoutEventsGetsNoImage()
{
    Fixture fixture;
    const ChannelKey pd = fixture.addChannel(2, 10002, 1e6, 0, Device);
    fixture.append(pd, 0.0, pdSamples(300, 5e-9f));
    LogCapture log;
    QSharedPointer<ChannelPlotView> view =
        CoreContext::instance()->channelPlotViewRepository()->channelPlotView(
            fixture.container.get(), QSize(400, 200), true, -1);
    QSignalSpy rendered(view.data(), &ChannelPlotView::dataChanged);
    // An absent image cannot be waited for, so the worker is drained and the pending signals are
    // delivered before the checks. With no event channel in the container, the result is no image,
    // no signal and no message from the service.
    QVERIFY(settle());
    QVERIFY(view->image().isNull());
    QCOMPARE(rendered.count(), 0);
    QCOMPARE(log.count(QStringLiteral("[ViewService]")), 0);
}

// The plots are widgets, which require a QApplication; a plain core application would not do.
CORVANE_TEST_MAIN_WITH(QApplication, TestViewService)
#include "tst_viewservice.moc"
