// Start-up of the whole program, offscreen, from the process start to its "Startup time" entry
// (the moment before the event loop), on an empty database and on the database of a field
// installation with years of work in it (1,000 cables of 3 phases × 10 segments, 200 stations,
// 5,000 tasks, 6,000 ratings, 10,000 reports with PDF files of 50-250 KB). Reports the wall time,
// the time the program logs, and the peak memory (VmHWM) of the started process.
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
#include <QTemporaryDir>

#include <csignal>

#include "benchmain.h"
#include "largedatabase.h"
#include <benchmark/benchmark.h>

namespace {

constexpr int StartBoundMs = 120000;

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

// Makes the large database unless a complete one is there from an earlier run.
bool prepareLarge(const QString& folder, QString* error)
{
    const QString done = folder + QStringLiteral("/generated");
    if (QFile::exists(done))
        return true;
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
    return marker.open(QIODevice::WriteOnly);
}

struct Start
{
    bool ok = false;
    QString error;
    double wallMs = 0.0;
    double loggedMs = 0.0;
    double peakMiB = 0.0;
};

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
    } else {
        result.error =
            QStringLiteral("no start-up entry: ") + QString::fromUtf8(output.right(2000));
    }
    if (process.state() != QProcess::NotRunning) {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    return result;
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
    double peak = 0.0;
    for (auto _ : state) {
        const Start start = startOnce(data, scratch.path() + QStringLiteral("/log"));
        if (!start.ok) {
            state.SkipWithError(start.error.toUtf8().constData());
            return;
        }
        state.SetIterationTime(start.wallMs / 1000.0);
        logged += start.loggedMs;
        peak = qMax(peak, start.peakMiB);
    }
    state.counters["logged_ms"] = benchmark::Counter(logged, benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = peak;
    if (large)
        state.counters["rows"] = LargeDatabase::Sizes().rows();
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

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
