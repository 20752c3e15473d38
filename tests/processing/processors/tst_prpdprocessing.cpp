#include "../../core/coretestsupport.h"
#include "../../data/containertestsupport.h"
#include "../support/measurementfixture.h"
#include "../support/signalgenerator.h"

#include "data/parameters/parametersemantic.h"
#include "processing/kernels/lsprpdmergekernel.h"
#include "processing/kernels/prpdhistogrammkernel.h"
#include "processing/kernels/prpdmergekernel.h"
#include "processing/processors/prpdprocessors.h"

#include <QCoreApplication>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

using namespace ProcessingFixture;

namespace {

constexpr double LineFrequency = 50.0;

std::vector<float> voltageStretch(double begin, double length)
{
    const int n = int(std::lround(length * VoltageRate));
    // The phase of the line voltage runs on across deliveries.
    const double phase = 2.0 * M_PI * LineFrequency * begin;
    return TestSignals::sine(n, VoltageRate, LineFrequency, 10000.0, phase);
}

std::vector<float> chargeStretch(double length, float charge)
{
    const int n = int(std::lround(length * ChargeRate));
    return TestSignals::chargeStream(n, ChargeRate, 500.0, charge, 3);
}

bool inAxes(float charge)
{
    return std::fabs(charge) >= 1e-12f && std::fabs(charge) < 9.9999994e-8f;
}

PrPdMatrixPtr published(const Measurement& m, int phase = 1)
{
    PrPdMatrixPtr matrix;
    inWorker([&] { matrix = static_cast<PrPdChannel*>(m.channel(10008, phase))->prPdMatrix(); });
    return matrix;
}

} // namespace

// The PRPD of a measurement: live merging of charge against phase, the re-processing path and
// the publication in the PrPd channel.
class TestPrPdProcessing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyChargeSampleCountedOnce_data();
    void everyChargeSampleCountedOnce();
    void calibrationBuildsNoPrPd();
    void reprocessingSelectsTheAccumulator();
    void viewSeesWholeMergesWhileTheWorkerMerges();
    void resultReplacedDuringMergesTakesTheirCounts();
    void phaseChunkWithinTheOffsetIsLoaded_data();
    void phaseChunkWithinTheOffsetIsLoaded();
    void filterWithoutEventsDoesNotMerge();
    void missingPrPdChannelIsReported();
};

void TestPrPdProcessing::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
}

void TestPrPdProcessing::cleanupTestCase()
{
    QVERIFY(waitForWorker());
    worker()->stop();
}

void TestPrPdProcessing::everyChargeSampleCountedOnce_data()
{
    QTest::addColumn<bool>("chargeFirst");
    QTest::newRow("charge before voltage") << true;
    QTest::newRow("voltage before charge") << false;
}

void TestPrPdProcessing::everyChargeSampleCountedOnce()
{
    QFETCH(bool, chargeFirst);
    Measurement m;
    unsigned long long expected = 0;
    QList<QPair<double, std::vector<float>>> deliveries;
    // Charge chunks of 0.5 s against voltage chunks of 0.25 s: each charge chunk meets two
    // phase chunks.
    for (int second = 0; second < 2; ++second) {
        const std::vector<float> charge = chargeStretch(0.5, 2e-10f);
        const double begin = 0.5 * second;
        deliveries.append({begin, charge});
        if (chargeFirst)
            m.deliver(ChargeRaw, begin, charge);
        m.deliver(VoltageRaw, begin, voltageStretch(begin, 0.25));
        m.deliver(VoltageRaw, begin + 0.25, voltageStretch(begin + 0.25, 0.25));
        if (!chargeFirst)
            m.deliver(ChargeRaw, begin, charge);
    }
    QVERIFY(waitForWorker());
    // The phase kernel needs a few periods before it knows the phase; charge before that has
    // no phase and is not counted.
    inWorker([&] {
        FloatChannel* phase = m.floatChannel(10006);
        for (const auto& stretch : deliveries) {
            for (size_t i = 0; i < stretch.second.size(); ++i) {
                float value = 0.0f;
                const double t = stretch.first + double(i) / ChargeRate;
                if (inAxes(stretch.second[i]) && phase->valueAt(t, value) && std::isfinite(value))
                    ++expected;
            }
        }
    });
    QVERIFY(expected > 400);
    const PrPdMatrixPtr matrix = published(m);
    QVERIFY(matrix);
    QCOMPARE(matrix->cols, 501);
    QCOMPARE(matrix->rows, 361);
    QCOMPARE(total(matrix.data()), expected);
}

void TestPrPdProcessing::calibrationBuildsNoPrPd()
{
    Measurement m(DataContainerSemanticCalibrationLength);
    m.deliver(VoltageRaw, 0.0, voltageStretch(0.0, 0.5));
    m.deliver(ChargeRaw, 0.0, chargeStretch(0.5, 2e-10f));
    QVERIFY(waitForWorker());
    QVERIFY(!published(m));
    bool phaseEmpty = false;
    inWorker([&] { phaseEmpty = m.channel(10006)->isEmpty(); });
    QVERIFY(phaseEmpty);
}

void TestPrPdProcessing::reprocessingSelectsTheAccumulator()
{
    Measurement m;
    m.deliver(VoltageRaw, 0.0, voltageStretch(0.0, 0.5));
    m.deliver(ChargeRaw, 0.0, chargeStretch(0.5, 2e-10f));
    QVERIFY(waitForWorker());
    const auto kernel =
        m.data()->kernel(m.key(10008), 1, AbstractKernel::PrPdMerge).dynamicCast<PrPdMergeKernel>();
    QVERIFY(kernel->hasResult());
    const unsigned long long live = total(kernel->result(false).data());
    QVERIFY(live > 0);

    inWorker([&] {
        auto* prpd = static_cast<PrPdChannel*>(m.channel(10008));
        // A positive detect level fills and publishes the second accumulator only.
        Processors::processPrPdTimespan(*m.controllerData(), *m.data(), *prpd, Timespan(0.0, 0.5),
                                        1e-12);
        Processors::pushPrPd(*m.data(), *prpd, 1e-12);
    });
    QCOMPARE(total(kernel->result(false).data()), live);
    QCOMPARE(total(kernel->result(true).data()), live);
    QCOMPARE(published(m), kernel->result(true));

    kernel->clearResult(false);
    QVERIFY(!kernel->hasResult());
    kernel->clearResult(true);
    QVERIFY(!kernel->hasResult());
    inWorker([&] {
        auto* prpd = static_cast<PrPdChannel*>(m.channel(10008));
        Processors::processPrPdTimespan(*m.controllerData(), *m.data(), *prpd, Timespan(0.0, 0.5),
                                        0.0);
        Processors::pushPrPd(*m.data(), *prpd, 0.0);
    });
    QVERIFY(kernel->hasResult());
    QVERIFY(!kernel->result(true));
    QCOMPARE(total(kernel->result(false).data()), live);
    QCOMPARE(published(m), kernel->result(false));
}

void TestPrPdProcessing::viewSeesWholeMergesWhileTheWorkerMerges()
{
    Measurement m;
    m.deliver(VoltageRaw, 0.0, voltageStretch(0.0, 0.5));
    m.deliver(ChargeRaw, 0.0, chargeStretch(0.5, 2e-10f));
    QVERIFY(waitForWorker());
    const auto kernel =
        m.data()->kernel(m.key(10008), 1, AbstractKernel::PrPdMerge).dynamicCast<PrPdMergeKernel>();
    const unsigned long long once = total(kernel->result(false).data());
    QVERIFY(once > 0);

    // The worker merges the same stretch again and again and publishes each result, while this
    // thread accumulates the kernel's result as a view does: every sum it sees is made of whole
    // merges.
    constexpr int Merges = 150;
    std::atomic<bool> done{false};
    CoreContext::instance()->addJob(new FunctionJob([&](FunctionJob*) {
        auto* prpd = static_cast<PrPdChannel*>(m.channel(10008));
        for (int i = 0; i < Merges; ++i) {
            kernel->merge(Timespan(0.0, 0.5), *m.data(), *prpd, false);
            Processors::pushPrPd(*m.data(), *prpd, 0.0);
        }
        done.store(true);
        return true;
    }));
    PrPdHistogrammKernel view;
    int reads = 0;
    QElapsedTimer bound;
    bound.start();
    while (!done.load() && bound.elapsed() < 60000) {
        view.addMatrix(0, kernel->result(false));
        view.accumulate();
        const unsigned long long seen = total(&view.accumulated());
        QVERIFY2(seen % once == 0, qPrintable(QString::number(seen)));
        ++reads;
    }
    QVERIFY(waitForWorker());
    QVERIFY(done.load());
    QVERIFY(reads > 0);
    QCOMPARE(total(kernel->result(false).data()), once * (Merges + 1));
    QCOMPARE(published(m), kernel->result(false));
}

void TestPrPdProcessing::resultReplacedDuringMergesTakesTheirCounts()
{
    Measurement m;
    m.deliver(VoltageRaw, 0.0, voltageStretch(0.0, 0.5));
    m.deliver(ChargeRaw, 0.0, chargeStretch(0.5, 2e-10f));
    QVERIFY(waitForWorker());
    const auto kernel =
        m.data()->kernel(m.key(10008), 1, AbstractKernel::PrPdMerge).dynamicCast<PrPdMergeKernel>();
    const unsigned long long once = total(kernel->result(false).data());
    // Marks are told apart from whole merges and from each other by the counts modulo once.
    const unsigned int marks = unsigned(std::min<unsigned long long>(once - 1, 1000));
    QVERIFY(marks >= 2);

    // While the worker merges, the result is replaced again and again by a matrix holding only a
    // mark, a count that whole merges do not make: a merge publishes its counts on top of the
    // result that holds then, so the counts always end in the latest mark, and a merge that
    // began before the replacement never brings back the matrix it started from.
    constexpr int Merges = 100;
    // The job shares this state and merges only while the frame holding the measurement lives:
    // on every way out of this function the frame stops it, after the merge it is in, so that a
    // bound that runs out on a busy machine fails the test instead of leaving the job on a
    // measurement that is gone.
    struct JobState
    {
        std::mutex merging;
        bool stopped = false;
        std::atomic<int> merged{0};
    };
    const auto state = std::make_shared<JobState>();
    struct StopJob
    {
        std::shared_ptr<JobState> state;
        ~StopJob()
        {
            const std::lock_guard<std::mutex> lock(state->merging);
            state->stopped = true;
        }
    } const stopJob{state};
    std::atomic<int>& merged = state->merged;
    CoreContext::instance()->addJob(new FunctionJob([state, kernel, &m](FunctionJob*) {
        for (int i = 0; i < Merges; ++i) {
            const std::lock_guard<std::mutex> lock(state->merging);
            if (state->stopped)
                break;
            auto* prpd = static_cast<PrPdChannel*>(m.channel(10008));
            kernel->merge(Timespan(0.0, 0.5), *m.data(), *prpd, false);
            state->merged.fetch_add(1);
        }
        return true;
    }));
    const int cols = kernel->axes().chargeEdges.size();
    const int rows = kernel->axes().phaseEdges.size();
    unsigned int mark = 0;
    int replaced = 0;
    QString wrong;
    QElapsedTimer bound;
    bound.start();
    do {
        mark = 1 + unsigned(replaced) % marks;
        PrPdMergeKernel::Matrix marked(new SpbMatrix<unsigned int>(cols, rows));
        marked->data[0] = mark;
        kernel->setResult(false, marked);
        ++replaced;
        // The merge that publishes next mostly began before the replacement.
        PrPdMergeKernel::Matrix seen = kernel->result(false);
        while (seen == marked && merged.load() < Merges && bound.elapsed() < 60000) {
            QThread::yieldCurrentThread();
            seen = kernel->result(false);
        }
        // Checked once the worker is done.
        const unsigned long long counts = total(seen.data());
        if (counts % once != mark && wrong.isEmpty())
            wrong = QStringLiteral("%1 counts after mark %2").arg(counts).arg(mark);
    } while (merged.load() < Merges && bound.elapsed() < 60000);
    QVERIFY(waitForWorker());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(merged.load(), Merges);
    const unsigned long long counts = total(kernel->result(false).data());
    QCOMPARE(counts % once, (unsigned long long)mark);
}

void TestPrPdProcessing::phaseChunkWithinTheOffsetIsLoaded_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("begin plus offset") << 0.5 << true;
    QTest::newRow("other offset") << 0.4 << false;
}

void TestPrPdProcessing::phaseChunkWithinTheOffsetIsLoaded()
{
    QFETCH(double, offset);
    QFETCH(bool, loaded);
    Measurement m;
    m.deliver(VoltageRaw, 12.0, voltageStretch(12.0, 0.25));
    QVERIFY(waitForWorker());
    bool read = !loaded;
    inWorker([&] {
        Processors::LsPrPdChannelProcessor processor;
        processor.setData(m.data().data());
        processor.setPhaseChannel(m.channel(10006));
        read = processor.preparePhase(Timespan(12.5, 13.0), offset);
    });
    QCOMPARE(read, loaded);
}

void TestPrPdProcessing::filterWithoutEventsDoesNotMerge()
{
    Measurement m;
    m.deliver(VoltageRaw, 0.0, voltageStretch(0.0, 0.25));
    QVERIFY(waitForWorker());
    LogCapture log;
    inWorker([&] {
        Processors::processLsPrPd(*m.data(), *static_cast<PrPdChannel*>(m.channel(10008)),
                                  PrPdDataFilter());
    });
    QVERIFY(log.contains(QStringLiteral("Can't process without events set!")));
    const auto kernel = m.data()
                            ->kernel(m.key(10008), 1, AbstractKernel::LsPrPdMerge)
                            .dynamicCast<LsPrPdMergeKernel>();
    QVERIFY(!kernel->result());
}

void TestPrPdProcessing::missingPrPdChannelIsReported()
{
    Measurement m;
    inWorker([&] { m.data()->removeChannel(m.key(10008)); });
    LogCapture log;
    m.deliver(ChargeRaw, 0.0, chargeStretch(0.5, 2e-10f));
    QVERIFY(waitForWorker());
    QVERIFY(log.contains(QStringLiteral("PrPd Channel is null!")));
    QVERIFY(log.contains(QStringLiteral("PrPd Channel not set!")));
    QVERIFY(log.contains(QStringLiteral("Could not find PrPd Channel!")));
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestPrPdProcessing)
#include "tst_prpdprocessing.moc"
