// Opening the template editor dialog before a print, with 100 user templates in the template
// folder, each carrying a 500 x 500 logo: the time from creating the dialog to its first paint
// (target below 1 s).
//   bench/ui/bench_templateeditor --benchmark_counters_tabular=true

#include "benchmain.h"

#include "core/globalconfiguration.h"
#include "reports/reporttemplate.h"
#include "ui/kit/combobox.h"
#include "ui/reporting/templateeditor/templateeditordialog.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// writeTemplates compares the number of files in the folder with this value, so the folder has to
// be empty beforehand.
constexpr int Templates = 100;
constexpr int LogoSide = 500;

// Notes that a paint event is on its way without consuming it. The base class filter returns
// false, so the dialog still receives the event and paints itself.
class FirstPaint : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// A logo with enough detail that its PNG is not trivially small, as a scanned company logo.
QPixmap logo(int seed)
{
    // Pixels follow from the seed: with seed 3, x = 0 and y = 100 give red 3 and green 300 % 256 =
    // 44, and blue is random between 96 and 159.
    QImage image(LogoSide, LogoSide, QImage::Format_ARGB32);
    // A fixed seed per logo gives the same pixels in every run, so runs stay comparable.
    QRandomGenerator random(quint32(seed + 1));
    for (int y = 0; y < LogoSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < LogoSide; ++x)
            line[x] = qRgba((x + seed) % 256, (y * 3) % 256, int(random.bounded(64)) + 96, 255);
    }
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("Sans"), 48));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Firm %1").arg(seed));
    return QPixmap::fromImage(image);
}

bool writeTemplates()
{
    QDir().mkpath(ReportTemplate::templateDirectory());
    for (int i = 0; i < Templates; ++i) {
        std::unique_ptr<ReportTemplate> made(ReportTemplate::createDefaultTemplate());
        // The second argument runs from " 000" to " 099", so the copies are told apart by it.
        std::unique_ptr<ReportTemplate> copy(
            new ReportTemplate(*made, QStringLiteral(" %1").arg(i, 3, 10, QLatin1Char('0'))));
        copy->setLogo(logo(i));
        copy->setAddress(QStringLiteral("Works %1\nHarbour Road %1\n1234 Town").arg(i));
        if (!copy->save())
            return false;
    }
    // Counting the files also catches copies that overwrote one another although each save
    // reported success.
    return QDir(ReportTemplate::templateDirectory()).entryList(QDir::Files).size() == Templates;
}

void BM_OpenTemplateEditor(benchmark::State& state)
{
    // Static, so the files are written once per process even if the function is entered again; a
    // failure is remembered too.
    static const bool written = writeTemplates();
    if (!written) {
        state.SkipWithError("the templates could not be written");
        return;
    }
    double longestMs = 0.0;
    int listed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        // Started before the constructor, so building the dialog counts as well as showing it.
        clock.start();
        TemplateEditorDialog dialog;
        FirstPaint paint;
        dialog.installEventFilter(&paint);
        dialog.show();
        // processEvents returns early when nothing is pending, so this polls until the paint has
        // been handled or 30 seconds are over.
        while (!paint.painted && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = clock.nsecsElapsed() / 1e6;
        if (!paint.painted) {
            state.SkipWithError("the dialog was never painted");
            return;
        }
        longestMs = std::max(longestMs, ms);
        // Manual time is given in seconds, so 250 ms becomes 0.25; destroying the dialog is left
        // out of it.
        state.SetIterationTime(ms / 1e3);
        listed = dialog.editor()->templatesComboBox()->count();
        dialog.removeEventFilter(&paint);
    }
    state.counters["longest_ms"] = longestMs;
    state.counters["templates_listed"] = listed;
}
BENCHMARK(BM_OpenTemplateEditor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the application object, because Qt picks its platform plugin while that is
    // constructed.
    BenchSupport::preferOffscreen();
    QTemporaryDir folder;
    // QApplication keeps referring to count and to these strings, so they are locals of main that
    // outlive app.
    QByteArray program(argv[0]);
    QByteArray option("--data-dir");
    QByteArray data = folder.path().toLocal8Bit();
    std::vector<char*> arguments{program.data(), option.data(), data.data()};
    int count = int(arguments.size());
    QApplication app(count, arguments.data());
    app.setStyleSheet(GlobalConfiguration::instance()->styleSheet());
    // The templates go into the benchmark's own data folder, never into a user's.
    if (!ReportTemplate::templateDirectory().startsWith(QDir(folder.path()).absolutePath())) {
        qWarning("the data folder is not the benchmark's own");
        return 1;
    }
    // Passes on the real command line, not the list made up for the application, so the benchmark
    // options still work.
    return BenchSupport::runBenchmarks(argc, argv);
}
