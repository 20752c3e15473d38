// Report pictures: a scope plot of 1 000 000 points rendered at 984 x 492 pixels through a
// wrapper from a worker thread (the GUI thread draws, the worker waits), and the report engine
// producing the PDF of a full report.
#include "reports/scopeplotwidgetwrapper.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Runs function on a new thread while the GUI thread serves its calls.
void onWorker(const std::function<void()>& function)
{
    std::unique_ptr<QThread> thread(QThread::create(function));
    QEventLoop loop;
    // Connected before the start so that a very short function cannot finish unnoticed. The signal
    // comes from the worker, so quit is queued to this thread and takes effect only once exec
    // runs.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // The finished signal is emitted shortly before the thread really ends, and destroying a
    // QThread that still runs aborts the program.
    thread->wait();
}

void BM_ScopePictureFromWorker(benchmark::State& state)
{
    const int points = int(state.range(0));
    QVector<QPointF> samples(points);
    for (int i = 0; i < points; ++i)
        samples[i] = QPointF(i * 1e-6, std::sin(i * 0.001) * 1e-9 + (i % 97) * 1e-12);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scope.png"));
    std::unique_ptr<ScopePlotWidgetWrapper> wrapper;
    // Creation and data transfer stay outside the timed loop, which then measures rendering alone.
    onWorker([&] {
        wrapper = std::make_unique<ScopePlotWidgetWrapper>();
        wrapper->addDataset(samples, 1, Qt::blue, QStringLiteral("PD"), true, CurveStyle(1),
                            QColor());
    });
    bool ok = true;
    for (auto _ : state) {
        // 250 x 125 mm at 100 dpi: 984 x 492 pixels.
        onWorker([&] { ok = wrapper->renderDocument(file, QSizeF(250, 125), 100) && ok; });
    }
    onWorker([&] { wrapper.reset(); });
    QCoreApplication::sendPostedEvents();
    // 250 / 25.4 * 100 gives 984.25 pixels, so 980 leaves room for rounding. A missing or
    // unreadable file loads as a null image of width 0 and fails as well.
    if (!ok || QImage(file).width() < 980)
        state.SkipWithError("picture not written");
}
BENCHMARK(BM_ScopePictureFromWorker)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnginePdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/resources/reports/report.xml"),
                QDir(folder).filePath(QStringLiteral("report.xml")));
    QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/tests/tools/reportengine/fixtures/full.xml"),
                QDir(folder).filePath(QStringLiteral("NCReportData.xml")));
    const char* pictures[] = {"logo.png",        "stationA.jpg", "cableplan.png", "evaluation.png",
                              "calibration.png", "mapping.png",  "tdr.png",       "prpd.png",
                              "vwd.png",         "leak.png",     "cv.png"};
    for (const char* name : pictures) {
        QImage image(984, 492, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        // The suffix selects the format: stationA.jpg is encoded as JPEG, the others as PNG.
        image.save(QDir(folder).filePath(QLatin1String(name)));
    }
    const QString pdf = QDir(folder).filePath(QStringLiteral("Report.pdf"));
    for (auto _ : state) {
        // A new process per iteration, so the time includes starting the engine.
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral(CORVANE_REPORT_ENGINE),
                      {QStringLiteral("--report-file"), QStringLiteral("report.xml"),
                       QStringLiteral("--output"), QStringLiteral("pdf"),
                       QStringLiteral("--output-file"), pdf});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("engine failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
}
// The engine's work happens in a child process, which this thread's CPU time would not show.
BENCHMARK(BM_EnginePdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
