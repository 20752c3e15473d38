// The expert page of the second-generation PD device, under the stall probe timing every event
// of the GUI thread:
//   - 10000 status reports of its stores, sent from a thread of their own as the protocol thread
//     sends them, over every parameter the page shows (timings, filters, gains, lamps, displays,
//     some of them values no selector holds yet): the GUI thread's time per report and its
//     longest event (target below one 16 ms frame);
//   - building the page, its timing selectors rebuilt value by value (target below 200 ms).

#include "benchmain.h"
#include "guistallprobe.h"

#include "common/parameterhandler.h"
#include "core/corecontext.h"
#include "pages/corvaneexpertwidget_v2.h"

#include <QElapsedTimer>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

constexpr int StatusReports = 10000;

void drainEvents()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QList<int> ids(int first, int last)
{
    QList<int> list;
    for (int id = first; id <= last; ++id)
        list << id;
    return list;
}

const QList<int> DeviceIds = ids(1006, 1041) + ids(1043, 1105) + ids(1111, 1114) +
                             QList<int>{1122} + ids(1126, 1129) + QList<int>{1134, 1139} +
                             ids(1180, 1189);

// A plausible value of the id as the device reports it; the round varies it.
QVariant reported(int id, int round)
{
    if (id >= 1011 && id <= 1015)
        return uint(((round % 16) << 4) | (id - 1011));
    if (id >= 1017 && id <= 1041) {
        const int column = (id - 1017) % 5;
        if (column == 2) // periods
            return uint(round % 3);
        if (column == 3) // pretrigger
            return QVariant::fromValue<qint64>(-100000 * (round % 7));
        // A few values no list holds at first, then known ones.
        return QVariant::fromValue<quint64>(1000000ull * quint64(1 + round % 9));
    }
    if ((id >= 1053 && id <= 1069) || id == 1071 || id == 1074 || id == 1077 || id == 1080)
        return QVariantList{float(1000 * (round % 50)), float(200000 + round % 300)};
    if (id == 1122)
        return QStringLiteral("FPGA %1 °C; Board 38.0 °C").arg(40 + round % 5);
    return float(round % 4);
}

struct ExpertFixture
{
    ExpertFixture()
        : user(new ParameterHandler(nullptr, QStringLiteral("[bench.user]:")))
        , device(new ParameterHandler(nullptr, QStringLiteral("[bench.device]:")))
    {
        for (int id : {2004, 2007})
            user->add(id, 0);
        user->add(2010, true);
        for (int id : DeviceIds)
            device->add(id, reported(id, 0));
        window.resize(1000, 760);
        layout = new QVBoxLayout(&window);
    }
    CorvaneExpertWidget_v2* build()
    {
        auto* page = new CorvaneExpertWidget_v2(user, device, &window);
        page->onDeviceConnected();
        layout->addWidget(page);
        return page;
    }

    QSharedPointer<ParameterHandler> user;
    QSharedPointer<ParameterHandler> device;
    QWidget window;
    QVBoxLayout* layout = nullptr;
};

void BM_ExpertPageStatusReports(benchmark::State& state)
{
    ExpertFixture fixture;
    fixture.build();
    fixture.window.show();
    drainEvents();
    auto* probe = static_cast<StallProbeApplication*>(qApp);
    double guiMs = 0.0;
    double longest = 0.0;
    QString longestEvent;
    int round = 0;
    for (auto _ : state) {
        const int first = ++round * StatusReports;
        std::unique_ptr<QThread> sender(QThread::create([&] {
            for (int i = 0; i < StatusReports; ++i) {
                const int id = DeviceIds.at(i % DeviceIds.size());
                fixture.device->update(id, reported(id, first + i / DeviceIds.size()),
                                       i % 7 == 0 ? 1 : 0);
            }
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
    state.SetLabel(longestEvent.left(80).toStdString());
}
BENCHMARK(BM_ExpertPageStatusReports)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExpertPageConstruction(benchmark::State& state)
{
    ExpertFixture fixture;
    fixture.window.show();
    drainEvents();
    for (auto _ : state) {
        CorvaneExpertWidget_v2* page = fixture.build();
        state.PauseTiming();
        delete page;
        drainEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExpertPageConstruction)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    StallProbeApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    return BenchSupport::runBenchmarks(argc, argv);
}
