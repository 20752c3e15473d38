// The full import of a program-format export through the importer, in the wizard's order up to
// the accept: the cable and one task with 20 measurement folders (each an 8 MB channel file and
// five small files) and its report. The task is the local one, chosen as an update, so every
// iteration stages the whole tree through the plugin's task reader, loads it and swaps it into
// the task folder on accept. Against it, the same task folder copied file by file in one thread
// in the same run. Reported: files and MB per second.

#include "../../tests/exchange/keldimportcontext.h"
#include "fixtures/reportfixture.h"

#include "kelexporter.h"
#include "kelexportsession.h"

#include "devices/measurement.h"
#include "exchange/cableconverter.h"
#include "exchange/dataexchangenode.h"
#include "exchange/dataimporter.h"
#include "exchange/importcontext.h"
#include "exchange/reportnode.h"
#include "exchange/taskconverter.h"
#include "exchange/tasknode.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "benchmain.h"
#include "plaincopy.h"
#include <benchmark/benchmark.h>

using namespace ReportFixture;

namespace {

constexpr int Measurements = 20;
constexpr int ChannelBytes = 8 << 20;
constexpr int SmallFiles = 5;
constexpr int SmallBytes = 1024;
constexpr int ReportBytes = 200 * 1024;

struct Fixture
{
    QTemporaryDir stick;
    // Kept until the export: an accept reloads the task manager's tasks.
    Task* task = nullptr;
    QUuid taskId;
    QString folder;
    int files = 0;
    qint64 bytes = 0;
    QString error;
    // The program's warnings, given with a failure.
    RecordingEngine* log = installRecordingEngine();

    static Fixture& instance()
    {
        static Fixture fixture;
        return fixture;
    }

    Fixture()
    {
        if (!startCore()) {
            error = QStringLiteral("the core did not start");
            return;
        }
        const Scene scene = makeScene();
        if (!scene.report) {
            error = QStringLiteral("the scene could not be made");
            return;
        }
        task = scene.task;
        taskId = task->entityId();
        task->setStationId(scene.stationA);
        for (int m = 0; m < Measurements; ++m) {
            Measurement* measurement = task->addNewMeasurement();
            if (!measurement) {
                error = QStringLiteral("no measurement");
                return;
            }
            // Calibrations and measurements: the reader takes a task's measurements only when
            // it has both.
            measurement->setSemantic(m % 2 == 0 ? 2 : 7);
            measurement->setCreatedAt(QDateTime(QDate(2026, 4, 1), QTime(10, m)));
            if (!measurement->save() ||
                !QTest::qWaitFor([measurement] { return measurement->isSaved(); }, 60000)) {
                error = QStringLiteral("a measurement was not saved");
                return;
            }
        }
        if (!core()->taskManager()->saveTask(task) || !waitForWorker()) {
            error = QStringLiteral("the task was not saved");
            return;
        }
        folder = QDir(dataPath()).absoluteFilePath(task->taskPath());
        QRandomGenerator random(3);
        QByteArray channel(ChannelBytes, Qt::Uninitialized);
        for (char& byte : channel)
            byte = char(random.bounded(256));
        for (const Measurement* measurement : task->sortedMeasurementList()) {
            const QString own = folder + QLatin1Char('/') + measurement->path().section('/', -1);
            write(own + QStringLiteral("/channel.dat"), channel);
            for (int s = 0; s < SmallFiles; ++s)
                write(QStringLiteral("%1/small_%2.json").arg(own).arg(s),
                      QByteArray(SmallBytes, 's'));
        }
        write(folder + QStringLiteral("/Report.pdf"), QByteArray(ReportBytes, 'r'));
        // What is in the folder, the measurements' own files included.
        files = 0;
        bytes = 0;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++files;
            bytes += it.fileInfo().size();
        }
        if (!exportTask())
            error = QStringLiteral("the export did not succeed");
        task = nullptr;
    }

    void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            error = QStringLiteral("could not write ") + path;
    }

    bool exportTask()
    {
        auto root = QSharedPointer<DataExchangeNode>::create();
        Cable* cable = core()->cableManager()->cable(task->cableId());
        if (!cable)
            return false;
        root->appendCable(CableConverter::toCableNode(cable, *root));
        root->appendTask(TaskConverter::toTaskNode(task, *root));
        KelExportSession session;
        session.setDataPath(dataPath());
        session.setTargetPath(stick.path());
        auto* exporter = new KelExporter(&session);
        exporter->setSyncProgram(QStringLiteral(
            CORVANE_SOURCE_DIR "/tests/plugins/dataExchange/keldataexchange/fakesync/sync-ok"));
        QEventLoop loop;
        bool succeeded = false;
        QObject::connect(&session, &DataExportSession::exportFinished, &loop, [&](bool ok) {
            succeeded = ok;
            loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        exporter->start(root);
        loop.exec();
        return succeeded;
    }
};

void report(benchmark::State& state, double seconds)
{
    const Fixture& fixture = Fixture::instance();
    state.counters["files/s"] = fixture.files / seconds;
    state.counters["MB/s"] = fixture.bytes / double(1 << 20) / seconds;
    state.counters["files"] = fixture.files;
    state.counters["MB"] = fixture.bytes / double(1 << 20);
}

// One import of the export as the wizard runs it; empty when it went through, else what failed.
QString importOnce(const Fixture& fixture)
{
    DataImporter importer;
    QObject wizard;
    importer.setContext(KeldImport::makeContext(
        &wizard, dataPath(), fixture.stick.filePath(QStringLiteral("data.keld"))));
    importer.onImportConfigurationChanged();
    if (!importer.validateImport(true, true))
        return QStringLiteral("the source is not valid");
    QSignalSpy updates(&importer, &DataImporter::taskUpdateNeeded);
    QSignalSpy reports(&importer, &DataImporter::reportToImport);
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSignalSpy failed(&importer, &DataImporter::measurementImportFailed);
    QSignalSpy rejected(&importer, &DataImporter::taskImportRejected);
    if (!importer.prepareCableImport() || !importer.applyCableChoices({}, {}))
        return QStringLiteral("the cable step failed");
    importer.prepareTaskImport();
    const QUuid taskId = fixture.taskId;
    if (updates.size() != 1 || updates.first().first().toUuid() != taskId)
        return QStringLiteral("the task is not offered as an update");
    if (!importer.offerReports({}, {taskId}) || reports.size() != 1 ||
        !importer.selectReport(reports.first().first().toUuid()))
        return QStringLiteral("the report is not offered");
    if (!importer.startDataImport({}, {taskId}))
        return QStringLiteral("the data import did not start");
    if (finished.isEmpty() && !finished.wait(600000))
        return QStringLiteral("no end of the import");
    if (!failed.isEmpty() || !rejected.isEmpty())
        return QStringLiteral("a measurement failed or the task was rejected");
    if (!waitForWorker())
        return QStringLiteral("the worker did not settle");
    if (!importer.acceptImport())
        return QStringLiteral("the accept failed");
    if (!waitForWorker())
        return QStringLiteral("the worker did not settle after the accept");
    if (QFileInfo::exists(fixture.folder + QStringLiteral("/temp")) ||
        QFileInfo::exists(fixture.folder + QStringLiteral("/.import-backup")))
        return QStringLiteral("staging left behind");
    return QString();
}

void BM_KelImport(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    if (!fixture.error.isEmpty()) {
        state.SkipWithError(fixture.error.toStdString().c_str());
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        fixture.log->clear();
        QString error = importOnce(fixture);
        seconds += timer.nsecsElapsed() / 1e9;
        if (!error.isEmpty()) {
            error += QStringLiteral(": ") +
                     (fixture.log->texts(QxtLogger::WarningLevel) +
                      fixture.log->texts(QxtLogger::CriticalLevel))
                         .join(QStringLiteral("; "));
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    report(state, seconds / state.iterations());
}
BENCHMARK(BM_KelImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same task folder copied file by file in one thread, as a plain recursive copy does.
void BM_PlainCopy(benchmark::State& state)
{
    Fixture& fixture = Fixture::instance();
    if (!fixture.error.isEmpty()) {
        state.SkipWithError(fixture.error.toStdString().c_str());
        return;
    }
    const double seconds = BenchSupport::timePlainCopy(state, fixture.folder);
    if (seconds >= 0)
        report(state, seconds);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // A configuration and a data folder of the run's own, gone afterwards.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    BenchSupport::preferOffscreen();
    QApplication app(argc, argv);
    GlobalConfiguration::instance()->setDataPath(home.filePath(QStringLiteral("data")));
    QDir().mkpath(home.filePath(QStringLiteral("data")));
    return BenchSupport::runBenchmarks(argc, argv);
}
