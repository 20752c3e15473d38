// The measured-voltage path of an HV source from its transport to its test routine: an adapter
// in the protocol thread reports 1000 measurements a second for 10 s (a sine of 50 Hz), the
// protocol handler turns each into an event, the source's device object (HvSourcesBase) stores
// it in its parameters, whose change reaches the control view model, the control panel and the
// test routine's period counting. Reports the reports per second reaching the panel, the GUI
// thread's busy time and longest stall, the latency from report to the routine (p50, p99, max),
// and whether any report was lost or came out of order. A real source reports every 250 ms.
#include "benchhvadapter.h"
#include "benchmain.h"
#include "guistallprobe.h"

#include "testcontrolviewmodel.h"
#include "testhvprotocolhandler.h"
#include "testhvsource.h"

#include "common/hvsource/controlwidget.h"
#include "common/hvsource/hvtestroutine.h"
#include "core/corecontext.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointF>
#include <QSharedPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

namespace {

constexpr int ReportsPerSecond = 1000;
constexpr int Seconds = 10;
constexpr int Reports = ReportsPerSecond * Seconds;
constexpr double Amplitude = 12000.0;

double nowMs()
{
    return benchNowMs();
}

double threadCpuMs()
{
    timespec spec{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return spec.tv_sec * 1e3 + spec.tv_nsec / 1e6;
}

// The reports: a 50 Hz sine of 12 kV as the voltage, the sequence number as the frequency and
// the moment of the report (ms) as the capacitance.
AbstractHvDeviceAdapter::MeasurementData sineReport(qint64 sequence, double sentAtMs)
{
    AbstractHvDeviceAdapter::MeasurementData data;
    data.voltage = Amplitude * std::sin(2.0 * M_PI * 50.0 * sequence / ReportsPerSecond);
    data.current = 0.001;
    data.voltageMean = 7000.0;
    data.currentMean = 0.001;
    data.frequency = double(sequence);
    data.remainingSeconds = std::numeric_limits<double>::quiet_NaN();
    data.capacitance = sentAtMs;
    return data;
}

class BenchHandler : public TestHvProtocolHandler
{
protected:
    AbstractHvDeviceAdapter* createAdapter(QObject* parent) override
    {
        // The reports begin with the bench's prepareMode.
        return new BenchHvAdapter(parent, sineReport, Reports, ReportsPerSecond, false);
    }
};

// The test source on the bench handler; it notes the moment each report's voltage has passed
// the test routine.
class BenchSource : public TestHvSource
{
public:
    BenchSource()
        : TestHvSource(0)
    {}

    void startReports()
    {
        invokeHandler("prepareMode", Q_ARG(OperationModeInfo, modes().value(0)));
    }

    std::vector<double> latencies;
    long long lost = 0;
    long long outOfOrder = 0;
    long long expected = 0;

protected:
    AbstractHvDeviceProtocolHandler* createProtocol() override { return new BenchHandler; }

    void initSettingsDescriptors() override
    {
        TestHvSource::initSettingsDescriptors();
        // After the routine's feed, registered by the base before this.
        registerChangeHandler(ParamVoltage, [this](const QVariant&, int) {
            if (m_current < 0)
                return;
            latencies.push_back(nowMs() - m_sentAt);
            if (m_current < expected)
                ++outOfOrder;
            else
                lost += m_current - expected;
            expected = m_current + 1;
            m_current = -1;
        });
    }

    void onProtocolMeasurementIntern(const MeasurementEventData& eventData) override
    {
        if (eventData.testValue(MeasurementEventData::ValueFrequency)) {
            m_current = std::llround(eventData.frequency());
            m_sentAt = eventData.capacitance();
        }
        TestHvSource::onProtocolMeasurementIntern(eventData);
    }

private:
    long long m_current = -1;
    double m_sentAt = 0.0;
};

StallProbeApplication* probe()
{
    return static_cast<StallProbeApplication*>(qApp);
}

void BM_ReportsToTheRoutine(benchmark::State& state)
{
    CoreContext::registerMetaTypes();
    for (auto _ : state) {
        auto* source = new BenchSource;
        source->initialize();
        source->setSettings({{QStringLiteral("ConnectionString"), QStringLiteral("bench")}});
        QWidget window;
        window.resize(384, 420);
        TestControlViewModel* viewModel = source->buildControlPanel(new QVBoxLayout(&window));
        window.show();
        long long reachedPanel = 0;
        QObject::connect(viewModel, &AbstractControlViewModel::voltageChanged, &window,
                         [&reachedPanel] { ++reachedPanel; });

        QEventLoop opening;
        QObject::connect(source, &AbstractDevice::opened, &opening, &QEventLoop::quit);
        QTimer::singleShot(10000, &opening, &QEventLoop::quit);
        source->open();
        opening.exec();
        // A routine of a sine mode that counts periods all along, Uo 12 kV.
        viewModel->setOperationMode(source->modes().value(0));
        source->setParameterValue(HvSourcesBase::ParamCableOperatingVoltage, Amplitude);
        source->setParameterValue(HvSourcesBase::ParamTestRoutineSteps,
                                  QVariantList{QPointF(1000000, 1.0)});
        source->currentTestRoutine()->start();

        QEventLoop running;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &running, [&] {
            if (source->latencies.size() >= size_t(Reports))
                running.quit();
        });
        poll.start(50);
        QTimer::singleShot(3 * Seconds * 1000, &running, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        probe()->startMeasuring();
        source->startReports();
        running.exec();
        probe()->stopMeasuring();
        const double busyMs = threadCpuMs() - cpuBefore;
        const double seconds = clock.elapsed() / 1000.0;

        const std::vector<double> latencies = source->latencies;
        const long long lost = source->lost + (Reports - source->expected);
        const long long outOfOrder = source->outOfOrder;
        source->shutdown();
        delete source;

        state.counters["reports"] = double(latencies.size());
        state.counters["panel_reports_per_s"] = reachedPanel / seconds;
        state.counters["gui_busy_ms"] = busyMs;
        state.counters["gui_longest_ms"] = probe()->longestMs();
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        state.counters["max_ms"] =
            latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end());
        state.counters["lost"] = double(lost);
        state.counters["out_of_order"] = double(outOfOrder);
        state.counters["cores"] = double(QThread::idealThreadCount());
        std::fprintf(stderr, "longest GUI event: %s\n", qPrintable(probe()->longestEvent()));
    }
}
BENCHMARK(BM_ReportsToTheRoutine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(StallProbeApplication)
