// The debug page of the first-generation PD device under load, with the stall probe timing
// every event of the GUI thread:
//   - 10000 status reports of the device's store, sent from a thread of their own as the
//     protocol thread sends them, against the page's tree of all 162 parameters (reports for the
//     129 that hold values; the group headers hold none): the GUI thread's time per report and
//     its longest event (target below one 16 ms frame);
//   - 200000 inspect events, each a line of its log: the time per line, the longest event and
//     the memory the process holds afterwards.

#include "benchmain.h"
#include "guistallprobe.h"
#include "processmemory.h"

#include "common/parameterhandler.h"
#include "core/corecontext.h"
#include "device/corvane.h"
#include "pages/corvanedebugwidget.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

constexpr int StatusReports = 10000;
constexpr int LogLines = 200000;

void drainEvents()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The device object, never connected, and its debug page in a window.
struct DebugPageFixture
{
    DebugPageFixture()
        : device(std::make_unique<Corvane>())
    {
        device->initialize();
        window.resize(1000, 760);
        auto* layout = new QVBoxLayout(&window);
        page = new CorvaneDebugWidget(device.get(), device->store().data(), &window);
        layout->addWidget(page);
        window.show();
        drainEvents();
    }

    std::unique_ptr<Corvane> device;
    QWidget window;
    CorvaneDebugWidget* page = nullptr;
};

void BM_DebugPageStatusReports(benchmark::State& state)
{
    DebugPageFixture fixture;
    auto* probe = static_cast<StallProbeApplication*>(qApp);
    const QList<int> ids = fixture.device->parameterIds();
    ParameterHandler* store = fixture.device->store().data();
    double guiMs = 0.0;
    double longest = 0.0;
    QString longestEvent;
    int round = 0;
    for (auto _ : state) {
        // Confirmed and refused values in turn, every parameter of the store.
        const int offset = round++;
        std::unique_ptr<QThread> sender(QThread::create([&] {
            for (int i = 0; i < StatusReports; ++i)
                store->update(ids.at(i % ids.size()), i + offset, i % 7 == 0 ? -1 : 0);
        }));
        sender->start();
        sender->wait();
        probe->startMeasuring();
        QElapsedTimer timer;
        timer.start();
        drainEvents();
        guiMs += timer.nsecsElapsed() / 1e6;
        probe->stopMeasuring();
        if (probe->longestMs() > longest) {
            longest = probe->longestMs();
            longestEvent = probe->longestEvent();
        }
    }
    state.counters["gui_us_per_report"] =
        1000.0 * guiMs / (double(StatusReports) * state.iterations());
    state.counters["longest_event_ms"] = longest;
    state.counters["reported_ids"] = ids.size();
    state.SetLabel(longestEvent.left(80).toStdString());
}
BENCHMARK(BM_DebugPageStatusReports)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DebugPageLog(benchmark::State& state)
{
    DebugPageFixture fixture;
    auto* probe = static_cast<StallProbeApplication*>(qApp);
    auto* log = fixture.page->findChild<QPlainTextEdit*>(QStringLiteral("textLog"));
    const double before = BenchSupport::processMemoryMb("VmRSS");
    double perLine = 0.0;
    double longest = 0.0;
    QString longestEvent;
    for (auto _ : state) {
        probe->startMeasuring();
        QElapsedTimer timer;
        timer.start();
        // Posted one by one, as queued inspect events arrive from the protocol thread.
        for (int i = 0; i < LogLines; ++i) {
            const QVariantHash hash{
                {QStringLiteral("text"), QStringLiteral("frame %1 sent, 12 bytes").arg(i)}};
            QMetaObject::invokeMethod(
                fixture.page, [&fixture, hash] { fixture.page->onInspectEvent(0, hash); },
                Qt::QueuedConnection);
            if (i % 100 == 99)
                QCoreApplication::processEvents();
        }
        drainEvents();
        perLine = timer.nsecsElapsed() / 1e6 / LogLines;
        probe->stopMeasuring();
        if (probe->longestMs() > longest) {
            longest = probe->longestMs();
            longestEvent = probe->longestEvent();
        }
    }
    state.counters["ms_per_line"] = perLine;
    state.counters["longest_event_ms"] = longest;
    state.counters["lines"] = log->blockCount();
    state.counters["rss_growth_MB"] = BenchSupport::processMemoryMb("VmRSS") - before;
    state.SetLabel(longestEvent.left(80).toStdString());
}
BENCHMARK(BM_DebugPageLog)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    StallProbeApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    return BenchSupport::runBenchmarks(argc, argv);
}
