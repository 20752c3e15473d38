// The file dialog's costs that grow with a folder: filling the table and the image list for a
// folder of 10 000 files, and making the previews of 200 twelve-megapixel photos.

#include "benchmain.h"

#include "ui/filedialog/filedialog.h"
#include "ui/filedialog/imageprovider.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {
// Peak resident memory of the process in KiB.
double peakResidentKiB()
{
    // The kernel keeps this high-water mark per process and it does not fall when memory is freed.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 tests only the start of the line. The prefix has six characters,
        // so substr(6) begins at the padding, which stod skips; it stops before the unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6));
    }
    // Reached when the status file cannot be read or has no such line, so a 0 means unknown.
    return 0;
}

// Returns nothing on a timeout, so a caller must test its condition again afterwards.
void processEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void BM_FillViews(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir root;
    for (int i = 0; i < count; ++i) {
        // Zero padding gives names of equal length: 20 becomes measurement-00020.pdf and 21
        // becomes measurement-00021.dat. One file in ten is a pdf.
        QFile file(
            root.filePath(QStringLiteral("measurement-%1.%2")
                              .arg(i, 5, 10, QLatin1Char('0'))
                              .arg(i % 10 == 0 ? QStringLiteral("pdf") : QStringLiteral("dat"))));
        file.open(QIODevice::WriteOnly);
    }
    for (int i = 0; i < 20; ++i)
        QDir(root.path()).mkdir(QStringLiteral("folder-%1").arg(i));
    FileDialogSeams seams = FileDialogSeams::system();
    const QString place = root.path();
    // Captured by value, so the function does not depend on this benchmark's locals.
    seams.placeList = [place]() { return QStringList{place}; };
    FileDialog::setSeams(seams);
    FileDialog dialog(FileDialog::Open);
    // Only the filling is measured; previews are another benchmark.
    QObject::disconnect(&dialog, &FileDialog::loadPreviews, nullptr, nullptr);
    processEventsUntil([&]() { return dialog.currentDirectory() == QDir(place); }, 10000);
    if (dialog.currentDirectory() != QDir(place)) {
        state.SkipWithError("the place was not entered");
        return;
    }
    for (auto _ : state)
        dialog.updateFiles();
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("filesTableWidget"));
    // Shows that the table really was filled; 0 also stands for a table that was not found.
    state.counters["rows"] = table ? table->rowCount() : 0;
    // Counts the files only, not the 20 folders beside them.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FillViews)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Previews(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir root;
    QImage photo(4000, 3000, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is saved and replaced.
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, QColor(30, 60, 200));
        gradient.setColorAt(1, QColor(220, 180, 40));
        painter.fillRect(photo.rect(), gradient);
        painter.setPen(QPen(Qt::white, 12));
        for (int i = 0; i < 40; ++i)
            painter.drawEllipse(QPoint(100 * i, 75 * i), 200, 150);
    }
    const QString original = root.filePath(QStringLiteral("photo.jpg"));
    photo.save(original, "JPEG", 90);
    // Frees the 4000 x 3000 x 4 = 48 million bytes of pixels before the previews are made.
    photo = QImage();
    QFileInfoList files;
    for (int i = 0; i < count; ++i) {
        // Links keep the disk small; every path is a preview of its own.
        const QString path = root.filePath(QStringLiteral("photo-%1.jpg").arg(i));
        QFile::link(original, path);
        files.append(QFileInfo(path));
    }
    for (auto _ : state) {
        ImageProvider provider;
        int previews = 0;
        // Without a receiver object the lambda runs directly in the emitting thread, and no event
        // loop runs here, so the count below covers what was emitted before getPreviews returned.
        QObject::connect(&provider, &ImageProvider::updateImage,
                         [&previews](const QFileInfo&, const QImage& image) {
                             previews += image.isNull() ? 0 : 1;
                         });
        provider.getPreviews(files, Qt::black, QSize(512, 512));
        if (previews != count)
            state.SkipWithError("not every preview was made");
    }
    // A peak of the whole process so far, so it includes the source photo and any benchmark run
    // earlier.
    state.counters["peak_rss_MiB"] = peakResidentKiB() / 1024.0;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Previews)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
