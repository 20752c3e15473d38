// An export of the program's own format through KelExporter: one task with 20 measurement
// folders, each holding an 8 MB channel file and five small files, copied on the worker pool and
// flushed with a stand-in for "sync" (which ends at once) and with the real one; then the import's
// staging of that export through the task reader (every measurement and the report, synchronous
// in the GUI thread, started from an event as the importer does). Against both, the same folder
// copied file by file in one thread in the same run. Reported: files and MB per second, and the
// GUI thread's longest event with its name.

#include "kelcablereader.h"
#include "kelexporter.h"
#include "kelexportsession.h"
#include "kelimportsession.h"
#include "keltaskreader.h"

#include "exchange/cablenode.h"
#include "exchange/dataexchangenode.h"
#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include "benchmain.h"
#include "plaincopy.h"
#include "guistallprobe.h"
#include <benchmark/benchmark.h>

namespace {

// The fixture holds Measurements * (1 + SmallFiles) = 20 * 6 = 120 files and 20 * (8 MiB + 5 * 1
// KiB) = 160 MiB + 100 KiB. The benchmarks share this one folder as their source and write their
// copies into temporary folders of their own, so raising a size here changes all of their figures
// together.
constexpr int Measurements = 20;
constexpr int ChannelBytes = 8 << 20;
constexpr int SmallFiles = 5;
constexpr int SmallBytes = 1024;

struct Fixture
{
    // Declared before data, whose initialiser asks it for a path; members are initialised in the
    // order of declaration.
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("data"));
    QString task = QStringLiteral("Task_bench");
    // Raised by write() only for a file written in full; report() divides both totals by the time
    // of one pass.
    int files = 0;
    qint64 bytes = 0;

    static Fixture& instance()
    {
        // Built at the first call, which comes from a benchmark body and so after main() has made
        // the application. It lives until the program ends, and its temporary folder is removed
        // with it.
        static Fixture fixture;
        return fixture;
    }

    Fixture()
    {
        // The fixed seed gives the same channel bytes in every run.
        QRandomGenerator random(3);
        // May start uninitialised because the loop below sets every byte.
        QByteArray channel(ChannelBytes, Qt::Uninitialized);
        for (char& byte : channel)
            byte = char(random.bounded(256));
        for (int m = 0; m < Measurements; ++m) {
            const QString folder = QStringLiteral("%1/%2/Measurement_%3").arg(data, task).arg(m);
            QDir().mkpath(folder);
            write(folder + QStringLiteral("/channel.dat"), channel);
            for (int s = 0; s < SmallFiles; ++s)
                write(QStringLiteral("%1/small_%2.json").arg(folder).arg(s),
                      QByteArray(SmallBytes, 's'));
        }
    }

    void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size()) {
            ++files;
            bytes += content.size();
        }
    }

    // Describes the folders on disk as the node tree an export starts from. Each call makes new
    // nodes with new UUIDs, while the task path and the measurement names stay the same and have
    // to match the folders the constructor made below data.
    QSharedPointer<DataExchangeNode> tree() const
    {
        auto root = QSharedPointer<DataExchangeNode>::create();
        StationRecord stationRecord;
        stationRecord.uuid = QUuid::createUuid();
        const auto station = QSharedPointer<StationNode>::create(stationRecord);
        CableRecord cableRecord;
        cableRecord.uuid = QUuid::createUuid();
        cableRecord.cableType = 1;
        auto cable = QSharedPointer<CableNode>::create(cableRecord);
        // One station serves as both ends of the cable and as the task's station.
        cable->setStationA(station);
        cable->setStationB(station);
        cable->addSegment(QSharedPointer<SegmentNode>::create());
        root->appendCable(cable);
        TaskRecord taskRecord;
        taskRecord.uuid = QUuid::createUuid();
        taskRecord.path = task;
        auto taskNode = QSharedPointer<TaskNode>::create(taskRecord);
        taskNode->setCable(cable);
        taskNode->setStation(station);
        for (int m = 0; m < Measurements; ++m) {
            MeasurementInfo info;
            info.uuid = QUuid::createUuid();
            // Relative to the data path: m = 3 gives "Task_bench/Measurement_3", the folder made
            // for it in the constructor.
            info.name = QStringLiteral("%1/Measurement_%2").arg(task).arg(m);
            // Calibrations and measurements: the reader takes a task's measurements only when
            // it has both.
            info.semantic = m % 2 == 0 ? 2 : 7;
            auto measurement = QSharedPointer<MeasurementNode>::create();
            measurement->setInfo(info);
            taskNode->addMeasurement(measurement);
        }
        root->appendTask(taskNode);
        return root;
    }
};

// Takes the mean seconds of one pass, not the total of all iterations. With 120 files of about
// 160.1 MB in all, 2 seconds give 60 files/s and about 80 MB/s.
void report(benchmark::State& state, double seconds)
{
    const Fixture& fixture = Fixture::instance();
    state.counters["files/s"] = fixture.files / seconds;
    state.counters["MB/s"] = fixture.bytes / double(1 << 20) / seconds;
}

void BM_KelExport(benchmark::State& state)
{
    const bool realSync = state.range(0) == 1;
    Fixture& fixture = Fixture::instance();
    // Valid only because main() creates the application as a StallProbeApplication.
    auto* probe = static_cast<StallProbeApplication*>(qApp);
    double seconds = 0;
    double longest = 0;
    QString longestEvent;
    for (auto _ : state) {
        // Declared before the session, so the target folder is removed only after the session is
        // destroyed.
        QTemporaryDir target;
        KelExportSession session;
        session.setDataPath(fixture.data);
        session.setTargetPath(target.path());
        auto* exporter = new KelExporter(&session);
        exporter->setSyncProgram(realSync ? QStringLiteral("/usr/bin/sync")
                                          : QStringLiteral(CORVANE_SOURCE_DIR
                                                           "/tests/plugins/dataExchange/"
                                                           "keldataexchange/fakesync/sync-ok"));
        QEventLoop loop;
        // -1 while no end was signalled, 0 for a failed export, 1 for a successful one.
        int ended = -1;
        QObject::connect(&session, &DataExportSession::exportFinished, &loop, [&](bool succeeded) {
            ended = succeeded ? 1 : 0;
            loop.quit();
        });
        // Bounds the wait to ten minutes. On a timeout ended stays -1, which the check below
        // treats as a failure.
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        probe->startMeasuring();
        timer.start();
        exporter->start(fixture.tree());
        // The end may already be signalled inside start(). A quit() before exec() has no effect on
        // it, so entering the loop then would wait for the timeout.
        if (ended < 0)
            loop.exec();
        seconds += timer.nsecsElapsed() / 1e9;
        probe->stopMeasuring();
        if (ended != 1) {
            state.SkipWithError("the export did not succeed");
            return;
        }
        // Keeps the worst event over all iterations together with its name, not a mean.
        if (probe->longestMs() > longest) {
            longest = probe->longestMs();
            longestEvent = probe->longestEvent();
        }
    }
    report(state, seconds / state.iterations());
    state.counters["longest GUI event ms"] = longest;
    state.SetLabel(longestEvent.toStdString());
}
BENCHMARK(BM_KelExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The staging of an export of the fixture by the import's task reader.
void BM_KelStaging(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    auto* probe = static_cast<StallProbeApplication*>(qApp);
    // Holds the one export that every iteration below reads; making it is not timed.
    QTemporaryDir stick;
    {
        // The report the staging copies beside the measurements.
        QFile report(fixture.data + QLatin1Char('/') + fixture.task +
                     QStringLiteral("/Report.pdf"));
        // Created once in the shared task folder. It does not pass through Fixture::write(), so
        // files and bytes do not include it.
        if (!report.exists() && report.open(QIODevice::WriteOnly)) {
            report.write(QByteArray(200 * 1024, 'r'));
            report.close();
        }
        KelExportSession session;
        session.setDataPath(fixture.data);
        session.setTargetPath(stick.path());
        auto* exporter = new KelExporter(&session);
        exporter->setSyncProgram(QStringLiteral(
            CORVANE_SOURCE_DIR "/tests/plugins/dataExchange/keldataexchange/fakesync/sync-ok"));
        QEventLoop loop;
        QObject::connect(&session, &DataExportSession::exportFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        auto tree = fixture.tree();
        ReportRecord record;
        record.uuid = QUuid::createUuid();
        // Adds the report to the task's node, where the staging below collects it again with
        // collectChildren().
        tree->task(tree->taskIds().first())->addChild(QSharedPointer<ReportNode>::create(record));
        exporter->start(tree);
        loop.exec();
    }
    double seconds = 0;
    double longest = 0;
    QString longestEvent;
    // Summed over all iterations: 20 measurements in 3 iterations must give 60 at the end.
    int staged = 0;
    for (auto _ : state) {
        QTemporaryDir data;
        KelImportSession session;
        auto* cables = new KelCableReader(&session);
        auto* tasks = new KelTaskReader(&session);
        session.setDataPath(data.path());
        session.setSourcePath(stick.filePath(QStringLiteral("data.keld")));
        if (!cables->load() || !tasks->load()) {
            state.SkipWithError("the export does not read");
            return;
        }
        QEventLoop loop;
        QElapsedTimer timer;
        probe->startMeasuring();
        timer.start();
        // The copies end on the reader's worker, each reported back queued.
        int copies = 0;
        int ended = 0;
        // Until all requests are made, copies is not final, and an equal count of answers would
        // not mean the end.
        bool issued = false;
        const auto end = [&] {
            if (issued && ended == copies)
                loop.quit();
        };
        QObject::connect(&session, &KelImportSession::measurementDataRequestFinished, &loop,
                         [&](int, int) {
                             ++staged;
                             ++ended;
                             end();
                         });
        // A failed copy counts as an answer, so that the loop ends, but not as staged, so the
        // final check notices it.
        QObject::connect(&session, &KelImportSession::measurementDataRequestFailed, &loop,
                         [&](int, int) {
                             ++ended;
                             end();
                         });
        // Runs as an event inside the loop, so the probe sees the synchronous staging as one
        // GUI-thread event.
        QTimer::singleShot(0, &loop, [&] {
            QVector<QUuid> reports;
            for (const QUuid& id : tasks->takeTasks()) {
                const auto task = tasks->takeTask(id);
                // Only accepted requests are waited for; a refused one shows up as a shortfall in
                // staged.
                for (int query : task->measurementIds())
                    copies += tasks->copyMeasurementData(query) ? 1 : 0;
                for (const auto& report : task->collectChildren<ReportNode>(false))
                    reports << report->uuid();
            }
            // A non-empty result counts as a failure: the large negative value keeps staged from
            // reaching the expected total.
            if (!tasks->copyReports(reports).isEmpty())
                staged = -1000000;
            issued = true;
            // Ends the loop here when no copy was accepted, since no answer would come to do it.
            end();
        });
        loop.exec();
        seconds += timer.nsecsElapsed() / 1e9;
        probe->stopMeasuring();
        if (probe->longestMs() > longest) {
            longest = probe->longestMs();
            longestEvent = probe->longestEvent();
        }
    }
    if (staged != Measurements * int(state.iterations())) {
        state.SkipWithError("not every measurement was staged");
        return;
    }
    report(state, seconds / state.iterations());
    state.counters["longest GUI event ms"] = longest;
    state.SetLabel(longestEvent.toStdString());
}
BENCHMARK(BM_KelStaging)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same folder copied file by file in one thread, as a plain recursive copy does.
void BM_PlainCopy(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    const double seconds = BenchSupport::timePlainCopy(state, fixture.data);
    // A negative value means that a copy failed and the state is already marked, so no rates are
    // set.
    if (seconds >= 0)
        report(state, seconds);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application is constructed, because Qt chooses its platform plugin
    // there.
    BenchSupport::preferOffscreen();
    StallProbeApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
