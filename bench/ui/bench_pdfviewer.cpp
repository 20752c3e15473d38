// The PDF viewer on generated reports of 10 and 40 pages with the real PDF tool: the time until
// the first page is shown and until both rendering runs are read, the peak resident memory, and
// the longest event of the GUI thread while the pages come in (target: first page within 2 s,
// no stall above 200 ms).

#include "benchmain.h"
#include "guistallprobe.h"

#include "ui/kit/label.h"
#include "ui/reporting/pdfviewerwidget.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

namespace {

StallProbeApplication* probe()
{
    // The cast is unchecked: it holds only because main() constructs a StallProbeApplication as
    // the one application object, and before that qApp is null.
    return static_cast<StallProbeApplication*>(qApp);
}

// Peak resident memory of the process in KiB.
double peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // "VmHWM:" is six characters long, so substr(6) starts behind the colon; stod skips the
        // blanks there and stops at the unit. Without such a line the result is 0.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6));
    }
    return 0;
}

// A report-like PDF: a heading, lines of text, a table grid and a curve on every page.
bool writeReport(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The fixed pixel positions below assume this resolution; at another one the text, grid and
    // curve would shift against the page's edges.
    writer.setResolution(150);
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    const int width = writer.width();
    const int height = writer.height();
    for (int page = 1; page <= pages; ++page) {
        // The writer starts with one page open, so a new one is needed only from the second on;
        // the page count checked in BM_ViewReport depends on it.
        if (page > 1)
            writer.newPage();
        QFont heading = painter.font();
        heading.setPixelSize(48);
        painter.setFont(heading);
        painter.drawText(QRect(80, 60, width - 160, 80), Qt::AlignLeft,
                         QStringLiteral("Cable K-4711, page %1").arg(page));
        QFont body = painter.font();
        body.setPixelSize(22);
        painter.setFont(body);
        for (int line = 0; line < 30; ++line)
            painter.drawText(80, 200 + line * 30,
                             QStringLiteral("Phase L%1: PD level %2 pC at %3 kV rms")
                                 .arg(line % 3 + 1)
                                 .arg(line * 7 % 50)
                                 .arg(12 + line % 5));
        for (int row = 0; row <= 12; ++row)
            painter.drawLine(80, 1150 + row * 30, width - 80, 1150 + row * 30);
        for (int column = 0; column <= 4; ++column)
            painter.drawLine(80 + column * (width - 160) / 4, 1150, 80 + column * (width - 160) / 4,
                             1510);
        QPainterPath curve;
        curve.moveTo(80, height - 200);
        // A decaying sine about the line height - 200: y grows downwards, hence the minus. At x =
        // 60 it stands about 135 pixels above that line.
        for (int x = 0; x < width - 160; x += 4)
            curve.lineTo(80 + x, height - 200 - 150 * std::sin(x / 40.0) * std::exp(-x / 600.0));
        painter.drawPath(curve);
    }
    // Ending the painter completes the file, which must happen before the viewer opens it.
    return painter.end();
}

void runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested between slices of about 5 ms, though a single longer event is not
    // cut short. A timeout returns silently, so the caller's clock then simply shows the limit.
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_ViewReport(benchmark::State& state)
{
    const int pages = int(state.range(0));
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("Report.pdf"));
    if (!writeReport(pdf, pages)) {
        state.SkipWithError("no PDF");
        return;
    }
    double firstPageMs = 0.0;
    double doneMs = 0.0;
    double stallMs = 0.0;
    QString stall;
    for (auto _ : state) {
        QElapsedTimer clock;
        probe()->startMeasuring();
        // Started before the constructor, so both times include building the viewer.
        clock.start();
        PdfViewerWidget viewer(pdf);
        viewer.show();
        auto* label = viewer.findChild<Label*>(QStringLiteral("pageLabel"));
        runUntil([&] { return !label->pixmap(Qt::ReturnByValue).isNull(); }, 60000);
        firstPageMs = clock.elapsed();
        runUntil([&] { return viewer.isRenderingDone(); }, 300000);
        doneMs = clock.elapsed();
        probe()->stopMeasuring();
        stallMs = probe()->longestMs();
        stall = probe()->longestEvent();
        if (viewer.pageCount() != pages)
            state.SkipWithError("not every page was read");
    }
    state.counters["first_page_ms"] = firstPageMs;
    state.counters["done_ms"] = doneMs;
    state.counters["longest_gui_event_ms"] = stallMs;
    // The peak belongs to the whole process and never falls: the 40-page figure also covers the
    // 10-page run before it.
    state.counters["peak_rss_MiB"] = peakResidentKiB() / 1024.0;
    state.SetLabel(stall.left(200).toStdString());
}
// With a single iteration the counters, which are assigned and not summed, describe exactly that
// pass.
BENCHMARK(BM_ViewReport)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    StallProbeApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
