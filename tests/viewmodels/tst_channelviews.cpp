// The three channel views: when their configuration counts as changed, what their setters emit,
// and the PRPD view as a mailbox that a worker fills while the GUI thread takes.

#include "data/pdeventid.h"
#include "processing/mapping/pdeventdata.h"
#include "viewmodels/channelview.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/prpdchannelview.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <limits>
#include <memory>

namespace {

constexpr int Token = 17;
constexpr double Largest = std::numeric_limits<double>::max();

using Matrix = PrPdChannelView::Matrix;

// A 1 × 1 matrix whose only cell holds the number, so a taken matrix tells which one it was.
Matrix numbered(unsigned int number)
{
    Matrix matrix(new SpbMatrix<unsigned int>(1, 1));
    matrix->data[0] = number;
    return matrix;
}

PdEventData pdEvent(int id, double time)
{
    PdEventData data(PdEventId(id), id, ChannelKey(), 1);
    data.setTimes(time, time + 1e-6);
    return data;
}

} // namespace

Q_DECLARE_METATYPE(ViewConfig)

class TestChannelViews : public QObject
{
    Q_OBJECT

private slots:
    void newViewsShowTheirKindsDefaultSpan()
    {
        ChannelView curve({}, Token);
        QCOMPARE(curve.viewTimespan(), Timespan(0.0, 0.0));
        QCOMPARE(curve.viewType(), AbstractChannelView::Channel);
        QVERIFY(!curve.statistics().valid);
        QVERIFY(curve.isEmpty());
        QVERIFY(curve.chunkTimeSpans().isEmpty());
        const ChannelViewConfig config = curve.viewConfig();
        QVERIFY(!config.absolute && !config.inverted);

        PdEventChannelView events({}, Token);
        QCOMPARE(events.viewTimespan(), Timespan(0.0, Largest));
        QCOMPARE(events.viewType(), AbstractChannelView::PdEvent);
        QCOMPARE(events.positionRange(), qMakePair(0.0, 0.0));

        PrPdChannelView prpd({}, Token);
        QVERIFY(prpd.viewTimespan().isNull());
        QCOMPARE(prpd.viewType(), AbstractChannelView::PrPd);
        QCOMPARE(prpd.token(), Token);
    }

    void configurationChangeTest_data()
    {
        QTest::addColumn<Timespan>("first");
        QTest::addColumn<double>("firstOffset");
        QTest::addColumn<Timespan>("second");
        QTest::addColumn<bool>("secondWithOffset");
        QTest::addColumn<int>("emissions");
        QTest::addColumn<ViewConfig>("expected");
        // The second call's form: with an offset of 2.5, or the form that resets it.
        QTest::newRow("invalid span ignored") << Timespan(1, 4) << 0.0 << Timespan(5, 3) << false
                                              << 1 << ViewConfig{Timespan(1, 4), 0.0};
        QTest::newRow("same span is silent") << Timespan(1, 4) << 0.0 << Timespan(1, 4) << false
                                             << 1 << ViewConfig{Timespan(1, 4), 0.0};
        QTest::newRow("fuzzily equal span is silent")
            << Timespan(1, 4) << 0.0 << Timespan(1 + 1e-14, 4 - 1e-14) << false << 1
            << ViewConfig{Timespan(1, 4), 0.0};
        QTest::newRow("the short form resets the offset")
            << Timespan(1, 4) << 2.5 << Timespan(1, 4) << false << 2
            << ViewConfig{Timespan(1, 4), 0.0};
        QTest::newRow("another offset") << Timespan(1, 4) << 0.0 << Timespan(1, 4) << true << 2
                                        << ViewConfig{Timespan(1, 4), 2.5};
        QTest::newRow("another span") << Timespan(1, 4) << 0.0 << Timespan(1, 5) << false << 2
                                      << ViewConfig{Timespan(1, 5), 0.0};
    }

    void configurationChangeTest()
    {
        QFETCH(Timespan, first);
        QFETCH(double, firstOffset);
        QFETCH(Timespan, second);
        QFETCH(bool, secondWithOffset);
        QFETCH(int, emissions);
        QFETCH(ViewConfig, expected);
        // The same rules for every kind of view.
        std::unique_ptr<AbstractChannelView> views[] = {
            std::make_unique<ChannelView>(QSharedPointer<AbstractChannel>(), Token),
            std::make_unique<PdEventChannelView>(QSharedPointer<AbstractChannel>(), Token),
            std::make_unique<PrPdChannelView>(QSharedPointer<AbstractChannel>(), Token)};
        for (const auto& view : views) {
            QSignalSpy changed(view.get(), &AbstractChannelView::viewConfigChanged);
            view->setViewTimespan(first, firstOffset);
            if (secondWithOffset)
                view->setViewTimespan(second, 2.5);
            else
                view->setViewTimespan(second);
            QCOMPARE(changed.count(), emissions);
            QCOMPARE(view->viewConfig(), expected);
        }
    }

    void curveFlagsTakePartInTheChangeTest()
    {
        ChannelView view({}, Token);
        QSignalSpy changed(&view, &AbstractChannelView::viewConfigChanged);
        view.setInverted(true);
        view.setInverted(true);
        QCOMPARE(changed.count(), 1);
        // A new span keeps the flags.
        view.setViewTimespan(Timespan(2, 3));
        QCOMPARE(changed.count(), 2);
        QVERIFY(view.viewConfig().inverted);

        ChannelViewConfig config = view.viewConfig();
        view.setViewConfig(config);
        QCOMPARE(changed.count(), 2);
        config.absolute = true;
        view.setViewConfig(config);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(view.viewConfig(), config);
        // The plain record leaves the flags as they are.
        view.setViewConfig(ViewConfig{Timespan(4, 5), 1.0});
        QCOMPARE(changed.count(), 4);
        QVERIFY(view.viewConfig().absolute && view.viewConfig().inverted);
    }

    void curveDataAndChunkSpans()
    {
        ChannelView view({}, Token);
        QSignalSpy data(&view, &AbstractChannelView::dataChanged);
        QSignalSpy chunks(&view, &ChannelView::chunkTimeSpansChanged);

        // An empty curve view still says it changed: an emptied span must be redrawn.
        view.clearAndNotify();
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.last().at(0).toInt(), Token);

        CurveStatistics statistics;
        statistics.valid = true;
        statistics.count = 2;
        statistics.maximum = 3.0;
        const QVector<QPointF> points{QPointF(0, 1), QPointF(1, 3)};
        view.setData(points, statistics);
        view.setData(points, statistics);
        QCOMPARE(data.count(), 3);
        QCOMPARE(view.points(), points);
        QCOMPARE(view.statistics(), statistics);
        QVERIFY(view.clear());
        QVERIFY(view.isEmpty());
        QCOMPARE(view.statistics(), CurveStatistics());
        QCOMPARE(data.count(), 3);

        const QList<Timespan> spans{Timespan(0, 1), Timespan(1, 2)};
        view.setChunkTimeSpans(spans);
        QCOMPARE(chunks.count(), 1);
        QCOMPARE(chunks.last().at(0).toInt(), Token);
        view.setChunkTimeSpans(view.chunkTimeSpans());
        view.setChunkTimeSpans({Timespan(0, 1), Timespan(1 + 1e-14, 2)});
        QCOMPARE(chunks.count(), 1);
        view.setChunkTimeSpans({Timespan(0, 1), Timespan(1, 2), Timespan(2, 3)});
        QCOMPARE(chunks.count(), 2);
        view.setChunkTimeSpans({Timespan(0, 1), Timespan(1, 2.5), Timespan(2, 3)});
        QCOMPARE(chunks.count(), 3);
        view.setChunkTimeSpans({});
        QCOMPARE(chunks.count(), 4);
        QCOMPARE(data.count(), 3);
    }

    void pdEventsReplaceAndNotify()
    {
        PdEventChannelView view({}, Token);
        QSignalSpy data(&view, &AbstractChannelView::dataChanged);
        view.clearAndNotify();
        view.setEvents({}, qMakePair(1.0, 2.0));
        QCOMPARE(data.count(), 0);
        QCOMPARE(view.positionRange(), qMakePair(0.0, 0.0));

        view.setEvents({pdEvent(3, 0.5), pdEvent(4, 0.7)}, qMakePair(10.0, 480.0));
        QCOMPARE(data.count(), 1);
        QCOMPARE(view.eventIds(), (QSet<PdEventId>{PdEventId(3), PdEventId(4)}));
        QVERIFY(view.containsEvent(PdEventId(4)));
        QCOMPARE(view.positionRange(), qMakePair(10.0, 480.0));

        // Replacing held events is one step with one report: a reader of the report, which
        // the worker's refresh sends to the GUI thread, never finds the view emptied in
        // between (the TDR plot would take every cursor off and put it back).
        QList<QSet<PdEventId>> seen;
        connect(&view, &AbstractChannelView::dataChanged, this,
                [&seen, &view] { seen << view.eventIds(); });
        view.setEvents({pdEvent(5, 0.9)}, qMakePair(20.0, 470.0));
        QCOMPARE(data.count(), 2);
        QCOMPARE(seen, (QList<QSet<PdEventId>>{{PdEventId(5)}}));
        QCOMPARE(view.events().size(), 1);
        QCOMPARE(view.events().first().id(), PdEventId(5));
        QVERIFY(!view.containsEvent(PdEventId(4)));

        // Clearing keeps the channel's position range; an empty list still replaces events.
        view.setEvents({}, qMakePair(30.0, 40.0));
        QCOMPARE(data.count(), 3);
        QVERIFY(view.isEmpty() && view.eventIds().isEmpty());
        QCOMPARE(view.positionRange(), qMakePair(30.0, 40.0));
        view.setEvents({pdEvent(6, 1.0)}, qMakePair(1.0, 2.0));
        view.clearAndNotify();
        QCOMPARE(data.count(), 5);
        QCOMPARE(view.positionRange(), qMakePair(1.0, 2.0));
        QVERIFY(!view.clear());
    }

    void prpdMailbox()
    {
        PrPdChannelView view({}, Token);
        QSignalSpy data(&view, &AbstractChannelView::dataChanged);

        // A null matrix leaves the view empty and is announced all the same.
        view.setMatrix({});
        QCOMPARE(data.count(), 1);
        QVERIFY(view.isEmpty());

        // Not taken: the replaced one is announced as dropped, then the new one.
        view.setMatrix(numbered(1));
        QCOMPARE(data.count(), 2);
        view.setMatrix(numbered(2));
        QCOMPARE(data.count(), 4);
        QCOMPARE(view.matrix()->data[0], 2u);
        QVERIFY(!view.isEmpty());

        // Taken: only the new one is announced.
        const Matrix taken = view.takeMatrix();
        QCOMPARE(taken->data[0], 2u);
        QVERIFY(view.isEmpty() && !view.matrix());
        QVERIFY(!view.takeMatrix());
        view.setMatrix(numbered(3));
        QCOMPARE(data.count(), 5);

        // matrix() and clear() as two steps still work.
        QCOMPARE(view.matrix()->data[0], 3u);
        QVERIFY(view.clear());
        QVERIFY(!view.clear());
        view.setMatrix(numbered(4));
        QCOMPARE(data.count(), 6);

        // A matrix with neither rows nor columns counts as empty.
        view.takeMatrix();
        view.setMatrix(Matrix(new SpbMatrix<unsigned int>()));
        QVERIFY(view.isEmpty());
        QVERIFY(!view.clear());
    }

    void takeMatrixLosesNothingToAConcurrentWorker()
    {
        constexpr unsigned int Count = 3000;
        PrPdChannelView view({}, Token);
        QList<unsigned int> taken;
        auto take = [&] {
            if (const Matrix matrix = view.takeMatrix())
                taken.append(matrix->data[0]);
        };
        // Queued: the worker emits, the view and this receiver live in the GUI thread.
        connect(&view, &AbstractChannelView::dataChanged, this, take);

        std::atomic<bool> done{false};
        std::unique_ptr<QThread> worker(QThread::create([&] {
            for (unsigned int i = 1; i <= Count; ++i)
                view.setMatrix(numbered(i));
            done = true;
        }));
        worker->start();
        // The GUI thread also takes between signals, as a consumer does when it redraws.
        QTRY_VERIFY_WITH_TIMEOUT((take(), done.load()), 60000);
        QVERIFY(worker->wait(60000));
        QCoreApplication::processEvents();
        take();

        // Every matrix was taken at most once and in order, and the last one was taken.
        QVERIFY(!taken.isEmpty());
        for (int i = 1; i < taken.size(); ++i)
            QVERIFY2(taken.at(i) > taken.at(i - 1), qPrintable(QString::number(i)));
        QCOMPARE(taken.last(), Count);
        QVERIFY(view.isEmpty());
    }
};

QTEST_MAIN(TestChannelViews)
#include "tst_channelviews.moc"
