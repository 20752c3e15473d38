// Start-up of the whole program, offscreen, from the process start to its "Startup time" entry
// (the moment before the event loop), on an empty database and on the database of a field
// installation with years of work in it (1,000 cables of 3 phases × 10 segments, 200 stations,
// 5,000 tasks, 6,000 ratings, 10,000 reports with PDF files of 50-250 KB). Reports the wall time,
// the time the program logs, the CPU time the started process took to its entry (start_cpu_ms), the
// time from SIGTERM to its end, and the peak memory (VmHWM) of the started process.
//
// The program exits non-zero when, on the large database, the median start exceeds 1 s, the
// median quit 0.5 s, or the peak memory twice the empty start's plus what the loaded rows take by
// themselves (the record layer's memory after reading the database, measured in this process),
// so a regression cannot pass unseen.
//
// The large database takes a while to make; it is kept between runs in the folder named by
// CORVANE_BENCH_STARTUP_DATA, by default "startup-data" beside this program. CORVANE_BENCH_PROGRAM
// names another build's program, for a comparison.

#include "core/globalconfiguration.h"
#include "db/databasemanager.h"

#include "recordstore/databaseconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <csignal>
#include <unistd.h>

#include "benchmain.h"
#include "largedatabase.h"
#include <benchmark/benchmark.h>

namespace {

constexpr int StartBoundMs = 120000;
constexpr double LargeStartLimitMs = 1000.0;
constexpr double LargeQuitLimitMs = 500.0;

// What the guard after the run judges; filled by the benchmarks that ran.
struct Measured
{
    std::vector<double> largeMs;
    std::vector<double> largeQuitMs;
    double largePeakMiB = 0.0;
    double emptyPeakMiB = 0.0;
    double rowsMiB = 0.0;
};

Measured& measured()
{
    static Measured result;
    return result;
}

QString programPath()
{
    const QString chosen = qEnvironmentVariable("CORVANE_BENCH_PROGRAM");
    if (!chosen.isEmpty())
        return chosen;
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."))
        .absoluteFilePath(QStringLiteral("corvane"));
}

QString largeFolder()
{
    const QString chosen = qEnvironmentVariable("CORVANE_BENCH_STARTUP_DATA");
    return chosen.isEmpty()
               ? QCoreApplication::applicationDirPath() + QStringLiteral("/startup-data")
               : chosen;
}

// Makes the large database unless a complete one of the fixture's version is there from an
// earlier run.
bool prepareLarge(const QString& folder, QString* error)
{
    const QString done = folder + QStringLiteral("/generated");
    const QByteArray version = QByteArray::number(LargeDatabase::Version);
    {
        QFile marker(done);
        if (marker.open(QIODevice::ReadOnly) && marker.readAll().trimmed() == version)
            return true;
    }
    QDir(folder).removeRecursively();
    QDir(folder).mkpath(QStringLiteral("data"));
    const QString data = folder + QStringLiteral("/data");
    RecordStore::Database::DatabaseConfig::SetDefaultFolder(data);
    {
        Db::DatabaseManager manager(false, QString());
        if (!manager.init() || !LargeDatabase::fill(manager.repositoryManager(), {})) {
            *error = QStringLiteral("cannot make the large database in ") + data;
            return false;
        }
    }
    QFile marker(done);
    return marker.open(QIODevice::WriteOnly) && marker.write(version) == version.size();
}

struct Start
{
    bool ok = false;
    QString error;
    double wallMs = 0.0;
    double loggedMs = 0.0;
    double peakMiB = 0.0;
    // CPU time of the started process (user and system, all its threads) up to its entry: on a
    // busy machine the wall time says mostly how long it waited for a core.
    double cpuMs = 0.0;
    // From SIGTERM to the end of the process.
    double quitMs = 0.0;
};

// User and system time of a running process, from /proc/<pid>/stat (fields 14 and 15, counted
// after the command name, which may hold spaces).
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0.0;
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000.0 /
                           double(ticks)
                     : 0.0;
}

double peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    static const QRegularExpression hwm(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = hwm.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0.0;
}

// Starts the program on the data folder, waits for its start-up entry and stops it with SIGTERM,
// which runs the normal shut-down.
Start startOnce(const QString& data, const QString& log)
{
    Start result;
    {
        // The start-up entry is a debug entry: the console shows it when the level is configured.
        QDir().mkpath(data);
        QSettings configuration(data + QStringLiteral("/corvane.cfg"), QSettings::IniFormat);
        configuration.setValue(QStringLiteral("Logging/Debug"), true);
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    static const QRegularExpression entry(QStringLiteral("Startup time: (\\d+)ms"));

    QElapsedTimer clock;
    clock.start();
    process.start(programPath(),
                  {QStringLiteral("--data-dir"), data, QStringLiteral("--log-dir"), log});
    QByteArray output;
    QRegularExpressionMatch match;
    while (clock.elapsed() < StartBoundMs) {
        if (!process.waitForReadyRead(int(qMax<qint64>(1, StartBoundMs - clock.elapsed()))))
            break;
        output += process.readAllStandardError();
        match = entry.match(QString::fromUtf8(output));
        if (match.hasMatch())
            break;
    }
    result.wallMs = double(clock.nsecsElapsed()) / 1e6;
    if (match.hasMatch()) {
        result.ok = true;
        result.loggedMs = match.captured(1).toDouble();
        result.peakMiB = peakMiB(process.processId());
        result.cpuMs = cpuMs(process.processId());
    } else {
        result.error =
            QStringLiteral("no start-up entry: ") + QString::fromUtf8(output.right(2000));
    }
    if (process.state() != QProcess::NotRunning) {
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(process.processId()), SIGTERM);
        if (process.waitForFinished(60000)) {
            result.quitMs = double(quitting.nsecsElapsed()) / 1e6;
        } else {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    return result;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0.0;
}

// The memory the loaded rows take by themselves: what the record layer holds once it has read
// the database (report file contents are not read at start), measured in this process.
double rowsMiB(const QString& data)
{
    RecordStore::Database::DatabaseConfig::SetDefaultFolder(data);
    const double before = residentMiB();
    Db::DatabaseManager manager(false, QString());
    if (!manager.init())
        return 0.0;
    return qMax(0.0, residentMiB() - before);
}

void BM_Startup(benchmark::State& state, bool large)
{
    QTemporaryDir scratch;
    QString data = scratch.path() + QStringLiteral("/data");
    if (large) {
        QString error;
        if (!prepareLarge(largeFolder(), &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        data = largeFolder() + QStringLiteral("/data");
    } else {
        // The first start makes the schema; the measured ones find it.
        const Start first = startOnce(data, scratch.path() + QStringLiteral("/log"));
        if (!first.ok) {
            state.SkipWithError(first.error.toUtf8().constData());
            return;
        }
    }
    double logged = 0.0;
    double quit = 0.0;
    double peak = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        const Start start = startOnce(data, scratch.path() + QStringLiteral("/log"));
        if (!start.ok) {
            state.SkipWithError(start.error.toUtf8().constData());
            return;
        }
        state.SetIterationTime(start.wallMs / 1000.0);
        logged += start.loggedMs;
        cpu += start.cpuMs;
        peak = qMax(peak, start.peakMiB);
        quit += start.quitMs;
        if (large) {
            measured().largeMs.push_back(start.wallMs);
            measured().largeQuitMs.push_back(start.quitMs);
        }
    }
    if (large) {
        measured().largePeakMiB = qMax(measured().largePeakMiB, peak);
        // Once: a second load in this process reuses the memory the first one freed.
        if (measured().rowsMiB <= 0.0)
            measured().rowsMiB = rowsMiB(data);
    } else {
        measured().emptyPeakMiB = qMax(measured().emptyPeakMiB, peak);
    }
    state.counters["logged_ms"] = benchmark::Counter(logged, benchmark::Counter::kAvgIterations);
    state.counters["start_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["quit_ms"] = benchmark::Counter(quit, benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = peak;
    if (large) {
        state.counters["rows"] = LargeDatabase::Sizes().rows();
        state.counters["rows_MiB"] = measured().rowsMiB;
    }
}
BENCHMARK_CAPTURE(BM_Startup, empty, false)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Startup, large, true)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Judges the large start after the benchmarks ran; 0 when it was not run.
int guard()
{
    const Measured& m = measured();
    if (m.largeMs.empty())
        return 0;
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    int result = 0;
    const double start = median(m.largeMs);
    if (start > LargeStartLimitMs) {
        std::fprintf(stderr, "FAILED: the large start takes %.0f ms (median), over %.0f ms\n",
                     start, LargeStartLimitMs);
        result = 1;
    }
    const double quit = median(m.largeQuitMs);
    if (quit > LargeQuitLimitMs) {
        std::fprintf(stderr,
                     "FAILED: quitting the large start takes %.0f ms (median), over %.0f ms\n",
                     quit, LargeQuitLimitMs);
        result = 1;
    }
    if (m.emptyPeakMiB > 0.0) {
        const double limit = 2.0 * m.emptyPeakMiB + m.rowsMiB;
        if (m.largePeakMiB > limit) {
            std::fprintf(stderr,
                         "FAILED: the large start peaks at %.1f MiB, over %.1f MiB (twice the "
                         "empty start's %.1f MiB plus %.1f MiB of rows)\n",
                         m.largePeakMiB, limit, m.emptyPeakMiB, m.rowsMiB);
            result = 1;
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    QCoreApplication app(argc, argv);
    const int result = BenchSupport::runBenchmarks(argc, argv);
    return result != 0 ? result : guard();
}
