// The PRPD plot view model: debounced accumulation of the measurements' matrices, the one-place
// mailbox of the views, re-processing on threshold and selection changes, and measurements whose
// data cannot be re-processed.

#include "../../core/coretestsupport.h"
#include "plottestsupport.h"

#include "data/jobs/jobhandle.h"
#include "data/jobs/prpdjobs.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/plots/prpdplotviewmodel.h"
#include "viewmodels/prpdchannelview.h"
#include "workertestcase.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>

namespace {

constexpr int Phase = 0;
// The matrices get one bin more than these in each direction, 501 by 361, so the top charge bin
// and the top phase bin are themselves valid indices.
constexpr int ChargeBins = 500;
constexpr int PhaseBins = 360;

// A full-size matrix with one non-zero cell.
PrPdChannelView::Matrix matrix(int phaseBin, int chargeBin, unsigned int count)
{
    PrPdChannelView::Matrix result(new SpbMatrix<unsigned int>(ChargeBins + 1, PhaseBins + 1));
    // The phase bin selects the stride and the charge bin the place within it. With 501 columns,
    // matrix(10, 100, n) writes element 10 * 501 + 100 = 5110. A charge bin of cols or more would
    // land in the next phase bin.
    result->data[size_t(phaseBin) * size_t(result->cols) + size_t(chargeBin)] = count;
    return result;
}

// Adds up the z components, which carry the counts. The tests compare this sum where the number
// and order of the cells do not matter; small whole counts are exact in float, so plain equality
// works.
float total(const QVector<QVector3D>& pattern)
{
    float sum = 0.0f;
    for (const QVector3D& point : pattern)
        sum += point.z();
    return sum;
}

// Looks only at the view registered last for the channel. The result is null when the channel has
// no view yet or when that last view is of another type.
QSharedPointer<PrPdChannelView> viewOf(Measurement* measurement, const ChannelKey& key)
{
    const QSharedPointer<AbstractChannel> channel = measurement->data()->channel(key);
    const auto views = CoreContext::instance()->channelViewRepository()->views(channel.data());
    return views.isEmpty() ? nullptr : views.last().dynamicCast<PrPdChannelView>();
}

// A job that stands for a re-processing and never runs.
class FakeReprocess : public AbstractJob
{
public:
    bool execute() override { return true; }
    bool onCancel() override { return true; }
};

// Hands out fake re-processing jobs for the measurements that could be re-processed.
class FakeJobsModel : public PrPdPlotViewModel
{
public:
    // Takes the place of the real queueing, so nothing reaches the worker and the test decides
    // when a result arrives. A null handle tells the model that the measurement cannot be
    // re-processed; here that is every semantic other than 7.
    QSharedPointer<JobHandle> queueReprocess(Measurement& measurement,
                                             const PrPdDataFilter&) override
    {
        if (measurement.semantic() != 7)
            return nullptr;
        AbstractJobSharedPtr job(new FakeReprocess);
        // The list shares ownership, so a test can still ask a job whether it was cancelled after
        // the model has let go of its handle.
        jobs.append(job);
        return JobHandle::create(job);
    }

    QList<AbstractJobSharedPtr> jobs;
};

// Measurements of the given kinds, each with a PRPD channel of the phase.
struct PrPdFixture : PlotFixture
{
    // withSelectionInputs: the measurements also hold the raw charge, raw voltage and phase
    // that a selection of events is applied with.
    PrPdFixture(PrPdPlotViewModel& model, const QList<int>& kinds, bool withSelectionInputs = false)
    {
        // The set handed to the model has no order. The three lists are filled in the order of
        // kinds instead, so index i means the same measurement in all of them.
        QSet<Measurement*> chosen;
        for (int kind : kinds) {
            Measurement* measurement = addMeasurement(kind);
            const ChannelKey key = addChannel(measurement, 10008, Phase, 1, 10);
            if (withSelectionInputs) {
                addChannel(measurement, 2, Phase, 2);
                addChannel(measurement, 3, Phase, 3);
                addChannel(measurement, 10006, Phase, 4);
            }
            measurements << measurement;
            channels << key;
            chosen.insert(measurement);
        }
        model.setTask(task.get(), chosen, Phase);
        settle();
        // The views can be looked up only now: the model has to be given its task and the queued
        // work has to settle before the repository holds them.
        for (int i = 0; i < kinds.size(); ++i)
            views << viewOf(measurements.at(i), channels.at(i));
    }

    QList<Measurement*> measurements;
    QList<ChannelKey> channels;
    QList<QSharedPointer<PrPdChannelView>> views;
};

} // namespace

// Most tests follow one path: the fixture attaches the model to its measurements, setMatrix on a
// view plays the finished job, and the pattern is polled with QTRY macros because the model
// accumulates later. Fixed waits appear where a signal must not come.
class TestPrPdPlotViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // Ten matrices with the counts 1 to 10 go into the same cell. Each replaces the one before, so
    // the single accumulated point must show 10 and not the sum 55.
    void burstOfUpdatesAccumulatesOnce()
    {
        FakeJobsModel model;
        PrPdFixture fixture(model, {7});
        QVERIFY(fixture.views.at(0));
        // The signal is overloaded, so each spy has to name its signature; both forms must be
        // emitted once.
        QSignalSpy plain(&model, qOverload<int>(&PrPdPlotViewModel::prPdDataChanged));
        QSignalSpy withData(
            &model, qOverload<int, QVector<QVector3D>>(&PrPdPlotViewModel::prPdDataChanged));
        QElapsedTimer sinceLast;
        qint64 longestGap = 0;
        for (int i = 1; i <= 10; ++i) {
            // Measures from one delivery to the next. A gap of 90 ms or more could let the
            // debounce expire within the burst and cause a second, legitimate update, so the test
            // is skipped then.
            if (i > 1)
                longestGap = qMax(longestGap, sinceLast.elapsed());
            fixture.views.at(0)->setMatrix(matrix(10, 100, unsigned(i)));
            sinceLast.start();
            if (i < 10)
                QTest::qWait(5);
        }
        if (longestGap >= 90)
            QSKIP("The machine stalled the burst longer than the debounce interval");
        QTRY_COMPARE_WITH_TIMEOUT(plain.count(), 1, 5000);
        // The timer was restarted with each matrix, so this counts from the last one. A debounce
        // that ran from the first matrix of the burst would fire too early here.
        QVERIFY2(sinceLast.elapsed() >= 90, qPrintable(QString::number(sinceLast.elapsed())));
        QCOMPARE(withData.count(), 1);
        const auto pattern = withData.first().at(1).value<QVector<QVector3D>>();
        QCOMPARE(pattern.size(), 1);
        QCOMPARE(pattern.first().z(), 10.0f);
        QCOMPARE(model.prPdData(), pattern);
        // Leaves time for a late second update, which the QTRY above would not have noticed
        // because it stops at the first.
        QTest::qWait(150);
        QCOMPARE(plain.count(), 1);
    }

    void emptyMatrixChangesNothing()
    {
        FakeJobsModel model;
        PrPdFixture fixture(model, {7});
        QSignalSpy plain(&model, qOverload<int>(&PrPdPlotViewModel::prPdDataChanged));
        fixture.views.at(0)->setMatrix(PrPdChannelView::Matrix(new SpbMatrix<unsigned int>()));
        // An absent signal cannot be polled for, so the test waits out the debounce before it
        // looks.
        QTest::qWait(250);
        QCOMPARE(plain.count(), 0);
        QVERIFY(model.prPdData().isEmpty());
    }

    // Intermediate matrices may be overwritten before the model takes them, but the last one must
    // get through. Matrix i carries the count i, so a final total of 300 proves that the last
    // delivery arrived.
    void matricesFromTheWorkerAreNeverLost()
    {
        FakeJobsModel model;
        PrPdFixture fixture(model, {7});
        const QSharedPointer<PrPdChannelView> view = fixture.views.at(0);
        constexpr int Deliveries = 300;
        // Set on the worker and polled on this thread, hence atomic.
        std::atomic<bool> done{false};
        CoreContext::instance()->addJob(new FunctionJob([&](FunctionJob*) {
            for (int i = 1; i <= Deliveries; ++i)
                view->setMatrix(matrix(20, 200, unsigned(i)));
            done = true;
            return true;
        }));
        // The model takes matrices while the worker delivers.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(total(model.prPdData()), float(Deliveries), 5000);
    }

    // Kind 7 gets a job and kind 6 does not. The total runs from 3 + 5 = 8 over 5, while only the
    // second matrix is valid, to 2 + 5 = 7.
    void thresholdChangeRequeuesAndKeepsWhatCannotBeReprocessed()
    {
        FakeJobsModel model;
        PrPdFixture fixture(model, {7, 6});
        QCOMPARE(model.jobs.size(), 1);
        const AbstractJobSharedPtr first = model.jobs.first();
        fixture.views.at(0)->setMatrix(matrix(1, 100, 3));
        fixture.views.at(1)->setMatrix(matrix(2, 200, 5));
        QTRY_COMPARE(total(model.prPdData()), 8.0f);

        QSignalSpy withData(
            &model, qOverload<int, QVector<QVector3D>>(&PrPdPlotViewModel::prPdDataChanged));
        model.setChargeThreshold(2e-11);
        QVERIFY(first->isCancelled());
        QCOMPARE(model.jobs.size(), 2);
        QVERIFY(!withData.isEmpty());
        // Checked without waiting: the model must announce an empty pattern from within
        // setChargeThreshold, so that views drop the points of the old threshold at once.
        QVERIFY(withData.first().at(1).value<QVector<QVector3D>>().isEmpty());
        QCOMPARE(model.filter().detectLevel(), 2e-11);

        // The measurement without re-processing is back at once, the other when its job delivers.
        QTRY_COMPARE(total(model.prPdData()), 5.0f);
        // The fake job never runs, so the test delivers its result itself.
        fixture.views.at(0)->setMatrix(matrix(1, 100, 2));
        QTRY_COMPARE(total(model.prPdData()), 7.0f);
        QCOMPARE(model.prPdData().size(), 2);
    }

    void reprocessJobFollowsTheSelection()
    {
        PrPdPlotViewModel model;
        PrPdFixture fixture(model, {7}, true);
        // Created after the fixture, so that only jobs caused by the changes below are counted.
        // The counts are cumulative: lifting the selection raises PrPdProcess to 2 and leaves
        // LsPrPdProcess at 1.
        JobRecorder jobs;
        model.setChargeThreshold(1e-11);
        QTRY_COMPARE(jobs.jobs<Jobs::PrPdProcess>().size(), 1);
        QCOMPARE(jobs.jobs<Jobs::LsPrPdProcess>().size(), 0);

        PrPdFilterEvent selected;
        selected.charge = 1e-10f;
        selected.time = 0.5;
        model.setRanges({selected});
        QTRY_COMPARE(jobs.jobs<Jobs::LsPrPdProcess>().size(), 1);
        model.setRanges({});
        QTRY_COMPARE(jobs.jobs<Jobs::PrPdProcess>().size(), 2);
        QCOMPARE(jobs.jobs<Jobs::LsPrPdProcess>().size(), 1);
        QVERIFY(model.missingForSelection().isEmpty());
        settle();
    }

    // A measurement without the data to select events by keeps its whole pattern, and the model
    // says what it lacks until the selection is lifted.
    void aSelectionThatCannotBeAppliedKeepsTheWholePattern()
    {
        PrPdPlotViewModel model;
        PrPdFixture fixture(model, {7});
        fixture.views.at(0)->setMatrix(matrix(1, 100, 3));
        QTRY_COMPARE(total(model.prPdData()), 3.0f);
        JobRecorder jobs;
        QSignalSpy missing(&model, &PrPdPlotViewModel::missingForSelectionChanged);

        PrPdFilterEvent selected;
        selected.charge = 1e-10f;
        selected.time = 0.5;
        model.setRanges({selected});
        const QStringList expected{QStringLiteral("raw charge"), QStringLiteral("raw voltage"),
                                   QStringLiteral("phase")};
        // Both the list and its signal are due before setRanges returns. The comparison also fixes
        // the order of the names.
        QCOMPARE(model.missingForSelection(), expected);
        QCOMPARE(missing.size(), 1);
        QCOMPARE(missing.first().at(0).toStringList(), expected);
        settle();
        QCOMPARE(jobs.jobs<Jobs::LsPrPdProcess>().size(), 0);
        QTRY_COMPARE(total(model.prPdData()), 3.0f);

        model.setRanges({});
        QVERIFY(model.missingForSelection().isEmpty());
        // Lifting the selection must be announced as well, or a listener would keep showing the
        // old list.
        QCOMPARE(missing.size(), 2);
        settle();
    }

    void removingTheChannelDropsItsMatrix()
    {
        FakeJobsModel model;
        PrPdFixture fixture(model, {7, 7});
        fixture.views.at(0)->setMatrix(matrix(1, 100, 3));
        fixture.views.at(1)->setMatrix(matrix(2, 200, 5));
        QTRY_COMPARE(total(model.prPdData()), 8.0f);
        QSignalSpy plain(&model, qOverload<int>(&PrPdPlotViewModel::prPdDataChanged));
        fixture.measurements.at(1)->removeChannel(fixture.channels.at(1));
        // The removal itself has to trigger a new accumulation; no further matrix is delivered,
        // and only the 3 of the first measurement may remain.
        QTRY_VERIFY(plain.count() >= 1);
        QTRY_COMPARE(total(model.prPdData()), 3.0f);
    }

    void channelOfAnUnknownMeasurementWarns()
    {
        FakeJobsModel model;
        PrPdFixture fixture(model, {7});
        LogCapture log;
        const QSharedPointer<AbstractChannel> channel =
            fixture.measurements.at(0)->data()->channel(fixture.channels.at(0));
        // Calls the model directly with a valid measurement and channel but an id that was never
        // registered, which must end in a warning.
        model.channelAdded(*fixture.measurements.at(0), 4711, channel, false);
        QVERIFY(log.contains(QStringLiteral("Measurement not registered! 4711")));
        QVERIFY(log.messages().last().startsWith(QStringLiteral("[PrPdPlotViewModel]:")));
    }
};

// The moc output has to be included after the class, because the class with Q_OBJECT is defined in
// this source and not in a header.
CORVANE_TEST_MAIN_WITH(QApplication, TestPrPdPlotViewModel)
#include "tst_prpdplotviewmodel.moc"
