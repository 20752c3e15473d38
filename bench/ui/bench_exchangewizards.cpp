// The exchange wizards' costs that grow with the database: the export page's select-all over
// 200 tasks of 5 measurement folders with 200 files each, until the size label settles (the
// size walk runs once per task and is then kept); and the import wizard's entering of its cable
// page and of its task page with a program-format source of 300 cables and 1000 tasks, none of
// them in the database, until the event loop is idle again (every cable in its place with the
// ones in view shown, with the Next click that leaves the cable page; every task on the task
// page, with the forms of those in view); and a tick of a task's box on that task page.

#include "benchmain.h"
#include "exchangewizardfixture.h"
#include "filedialoganswer.h"
#include "guistallprobe.h"

#include "cables/cablemanager.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/exchange/dataimportconfigurationpage.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/dataimportwizard.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/pushbutton.h"

#include "ui/exchange/dataexportconfigurationpage.h"
#include "ui/exchange/dataexportwizard.h"
#include "ui/kit/label.h"
#include "ui/kit/selectallheaderview.h"
#include "ui/kit/tableview.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>

using namespace ExchangeTest;

namespace {

constexpr int Tasks = 200;
constexpr int FoldersPerTask = 5;
constexpr int FilesPerFolder = 200;
constexpr qint64 FileBytes = 4096;

StallProbeApplication* probe()
{
    return static_cast<StallProbeApplication*>(qApp);
}

Cable* exportCable()
{
    static Cable* made = []() -> Cable* {
        GuiTest::CableSpec spec;
        spec.number = QStringLiteral("BENCH-EXPORT");
        Cable* cable = GuiTest::buildCable(spec);
        if (!cable)
            return nullptr;
        for (int i = 0; i < Tasks; ++i) {
            Task* task = storedTask(cable, QStringLiteral("Tester %1").arg(i),
                                    QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i * 60));
            if (!task)
                return nullptr;
            const QString folder = taskFolder(task);
            for (int f = 0; f < FoldersPerTask; ++f) {
                for (int n = 0; n < FilesPerFolder; ++n) {
                    if (!sizedFile(QStringLiteral("%1/M_%2/part%3.bin").arg(folder).arg(f).arg(n),
                                   FileBytes))
                        return nullptr;
                }
            }
        }
        return cable;
    }();
    return made;
}

// Runs the event loop until it is about to wait for new events; false when that took longer
// than the bound.
bool untilIdle(int boundMs)
{
    QEventLoop loop;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop,
                                       &QEventLoop::quit);
    bool timedOut = false;
    QTimer::singleShot(boundMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(idle);
    return !timedOut;
}

void BM_ExportSelectAll(benchmark::State& state)
{
    Cable* cable = exportCable();
    if (!cable) {
        state.SkipWithError("the fixture could not be built");
        return;
    }
    // The measurement folders are files of a size without measurements in the database: the
    // data clean-up that runs when a task's measurements load would take them away.
    GlobalConfiguration::instance()->setValue(QStringLiteral("Data/CleanUp"), false);
    const QString expected =
        QStringLiteral("%1 task(s) of 1 cable(s) with %2 selected")
            .arg(Tasks)
            .arg(UnitConverter::byteSizeText(
                qint64(Tasks) * FoldersPerTask * FilesPerFolder * FileBytes, true));
    double longestMs = 0.0;
    double longestCpuMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        DataExportWizard wizard;
        wizard.selectCable(cable->id());
        wizard.show();
        auto* view =
            wizard.configurationPage()->findChild<TableView*>(QStringLiteral("taskSelectionView"));
        auto* status = wizard.configurationPage()->findChild<Label*>(QStringLiteral("statusLabel"));
        if (!QTest::qWaitFor([view] { return view->model()->rowCount() == Tasks; }, 60000)) {
            state.SkipWithError("the task table did not fill");
            return;
        }
        auto* header = qobject_cast<SelectAllHeaderView*>(view->horizontalHeader());
        state.ResumeTiming();
        probe()->startMeasuring();
        QElapsedTimer clock;
        clock.start();
        // Called, not clicked: the call is what one click's event would cost, so it counts as
        // a GUI event of its own.
        header->setSelectAll(true);
        const double callMs = clock.nsecsElapsed() / 1e6;
        // The event loop runs as the program's does (QTest::qWaitFor sleeps between its
        // rounds, which a size counted over passes of the loop would pay for each pass); the
        // page tells the wizard when the size is counted.
        bool settled = status->text() == expected;
        if (!settled) {
            QEventLoop loop;
            QObject::connect(wizard.configurationPage(), &QWizardPage::completeChanged, &loop, [&] {
                settled = status->text() == expected;
                if (settled)
                    loop.quit();
            });
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        state.SetIterationTime(clock.elapsed() / 1000.0);
        probe()->stopMeasuring();
        longestMs = qMax(longestMs, qMax(callMs, probe()->longestMs()));
        longestCpuMs = qMax(longestCpuMs, probe()->longestCpuMs());
        qInfo("export select-all: the call %.1f ms, longest event %.1f ms (%.1f ms CPU): %s",
              callMs, probe()->longestMs(), probe()->longestCpuMs(),
              qPrintable(probe()->longestEvent()));
        if (!settled)
            state.SkipWithError("the size label did not settle");
    }
    state.counters["files"] = Tasks * FoldersPerTask * FilesPerFolder;
    state.counters["longest_event_ms"] = longestMs;
    state.counters["longest_cpu_ms"] = longestCpuMs;
    GlobalConfiguration::instance()->setValue(QStringLiteral("Data/CleanUp"), true);
}
BENCHMARK(BM_ExportSelectAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One cable with N tasks of one measurement folder of 10 files each, for the export run.
Cable* runCable(int taskCount)
{
    static std::map<int, Cable*> made;
    const auto known = made.find(taskCount);
    if (known != made.end())
        return known->second;
    Cable*& cable = made[taskCount];
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("BENCH-RUN-%1").arg(taskCount);
    cable = GuiTest::buildCable(spec);
    for (int i = 0; cable && i < taskCount; ++i) {
        Task* task = storedTask(cable, QStringLiteral("Runner %1").arg(i),
                                QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addSecs(i * 60));
        for (int n = 0; task && n < 10; ++n) {
            if (!sizedFile(QStringLiteral("%1/M_1/part%2.bin").arg(taskFolder(task)).arg(n),
                           FileBytes))
                task = nullptr;
        }
        if (!task)
            cable = nullptr;
    }
    return cable;
}

// The export wizard shown on the run cable with every task chosen and a target folder picked:
// its Next button once enabled, or null when a step failed (the benchmark is then marked).
QAbstractButton* readyToExport(DataExportWizard& wizard, Cable* cable, int taskCount,
                               const QString& target, benchmark::State& state)
{
    wizard.selectCable(cable->id());
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    auto* view =
        wizard.configurationPage()->findChild<TableView*>(QStringLiteral("taskSelectionView"));
    const auto filled = [view, taskCount] { return view->model()->rowCount() == taskCount; };
    if (!QTest::qWaitForWindowActive(&wizard) || !QTest::qWaitFor(filled, 60000)) {
        state.SkipWithError("the task table did not fill");
        return nullptr;
    }
    qobject_cast<SelectAllHeaderView*>(view->horizontalHeader())->setSelectAll(true);
    {
        FileDialogAnswer answer(target, QStringLiteral("x"), 20000);
        QTest::mouseClick(wizard.configurationPage()->findChild<PushButton*>(
                              QStringLiteral("selectDataPathButton")),
                          Qt::LeftButton);
    }
    QAbstractButton* next = wizard.button(QWizard::NextButton);
    if (!QTest::qWaitFor([next] { return next->isEnabled(); }, 60000)) {
        state.SkipWithError("Next was not enabled");
        return nullptr;
    }
    // The page's own paint is done before the click, as it is when an operator clicks: the
    // press would pay for it otherwise.
    untilIdle(10000);
    return next;
}

// From Next on the export's configuration page (every task of the cable chosen, a target
// folder picked) until its conclusion ends with "Finished": per task, the longest GUI event of
// the click itself (its press and release) and of the whole run, wall and CPU.
void BM_ExportRun(benchmark::State& state)
{
    const int taskCount = int(state.range(0));
    Cable* cable = runCable(taskCount);
    if (!cable) {
        state.SkipWithError("the fixture could not be built");
        return;
    }
    double totalMs = 0.0;
    double clickMs = 0.0;
    double longestMs = 0.0;
    double longestCpuMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        DataExportWizard wizard;
        QAbstractButton* next = readyToExport(wizard, cable, taskCount, target.path(), state);
        if (!next)
            return;
        state.ResumeTiming();
        probe()->startMeasuring();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(next, Qt::LeftButton);
        // The probe keeps the longest event so far: here that of the press and the release.
        const double thisClickMs = probe()->longestMs();
        const QString clickEvent = probe()->longestEvent();
        auto* text =
            wizard.conclusionPage()->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"));
        const bool finished =
            text &&
            QTest::qWaitFor(
                [text] { return text->toPlainText().endsWith(QStringLiteral("\n\nFinished")); },
                600000);
        const double ms = clock.nsecsElapsed() / 1e6;
        probe()->stopMeasuring();
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        clickMs = qMax(clickMs, thisClickMs);
        longestMs = qMax(longestMs, probe()->longestMs());
        longestCpuMs = qMax(longestCpuMs, probe()->longestCpuMs());
        qInfo("export run: %.0f ms for %d tasks, click %.1f ms: %s", ms, taskCount, thisClickMs,
              qPrintable(clickEvent));
        qInfo("export run: longest event %.1f ms (%.1f ms CPU): %s", probe()->longestMs(),
              probe()->longestCpuMs(), qPrintable(probe()->longestEvent()));
        if (!finished) {
            state.SkipWithError("the export did not end with \"Finished\"");
            return;
        }
        wizard.reject();
    }
    state.counters["tasks"] = taskCount;
    state.counters["ms_per_item"] = totalMs / state.iterations() / taskCount;
    state.counters["click_event_ms"] = clickMs;
    state.counters["longest_event_ms"] = longestMs;
    state.counters["longest_cpu_ms"] = longestCpuMs;
}
BENCHMARK(BM_ExportRun)
    ->Arg(20)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

// A repaint of the export's task table with 200 tasks of the run cable shown and all of them
// chosen, as after a select-all or a scroll: the table's viewport asks for an update and the
// event loop runs until idle. The longest GUI event on the way, wall and CPU.
void BM_ExportTableRepaint(benchmark::State& state)
{
    constexpr int TaskCount = 200;
    Cable* cable = runCable(TaskCount);
    if (!cable) {
        state.SkipWithError("the fixture could not be built");
        return;
    }
    QTemporaryDir target;
    DataExportWizard wizard;
    if (!readyToExport(wizard, cable, TaskCount, target.path(), state))
        return;
    auto* view =
        wizard.configurationPage()->findChild<TableView*>(QStringLiteral("taskSelectionView"));
    untilIdle(10000);
    double totalMs = 0.0;
    double longestMs = 0.0;
    double longestCpuMs = 0.0;
    QString longest;
    for (auto _ : state) {
        probe()->startMeasuring();
        QElapsedTimer clock;
        clock.start();
        view->viewport()->update();
        const bool idle = untilIdle(10000);
        const double ms = clock.nsecsElapsed() / 1e6;
        probe()->stopMeasuring();
        if (!idle) {
            state.SkipWithError("the event loop did not come to rest");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        longestCpuMs = qMax(longestCpuMs, probe()->longestCpuMs());
        if (probe()->longestMs() > longestMs) {
            longestMs = probe()->longestMs();
            longest = probe()->longestEvent();
        }
    }
    qInfo("table repaint: longest event %.1f ms: %s", longestMs, qPrintable(longest));
    state.counters["tasks"] = TaskCount;
    state.counters["longest_event_ms"] = longestMs;
    state.counters["longest_cpu_ms"] = longestCpuMs;
    wizard.reject();
}
BENCHMARK(BM_ExportTableRepaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The import sources: N cables with 10 tasks to every 3 cables (300 cables, 1000 tasks).
int tasksFor(int cables)
{
    return cables * 10 / 3;
}

// The exchange file of an export of the given number of cables with their tasks, written through
// the program format; the cables and tasks are removed from the database afterwards, so that the
// source brings all of them as new. Empty when it could not be made.
QString importSource(int cableCount)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> made;
    const auto known = made.find(cableCount);
    if (known != made.end())
        return known->second;
    QString& file = made[cableCount];
    auto& folder = folders[cableCount];
    folder = std::make_unique<QTemporaryDir>();
    const int taskCount = tasksFor(cableCount);
    QElapsedTimer clock;
    clock.start();
    QList<Cable*> cables;
    for (int i = 0; i < cableCount; ++i) {
        GuiTest::CableSpec spec;
        spec.number =
            QStringLiteral("BENCH-IMPORT-%1-%2").arg(cableCount).arg(i, 3, 10, QLatin1Char('0'));
        spec.stationAName = QStringLiteral("North %1").arg(i);
        spec.stationBName = QStringLiteral("South %1").arg(i);
        Cable* cable = GuiTest::buildCable(spec);
        if (!cable)
            return QString();
        cables << cable;
    }
    QList<QUuid> tasks;
    for (int i = 0; i < taskCount; ++i) {
        Task* task = storedTask(cables.at(i % cableCount), QStringLiteral("Tester %1").arg(i),
                                QDateTime(QDate(2026, 2, 1), QTime(8, 0)).addSecs(i * 60));
        if (!task)
            return QString();
        tasks << task->entityId();
    }
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    DataExporter exporter;
    if (!CoreContext::instance()->dataExchangeManager()->prepareExport(&exporter, &page) ||
        !exporter.session())
        return QString();
    exporter.session()->createConfigurationWidget(layout);
    page.show();
    {
        FileDialogAnswer answer(folder->path(), QStringLiteral("x"), 20000);
        auto* browse = page.findChild<PushButton*>(QStringLiteral("selectDataPathButton"));
        if (!browse)
            return QString();
        QTest::mouseClick(browse, Qt::LeftButton);
    }
    for (const Cable* cable : qAsConst(cables))
        exporter.context()->addCable(cable->id());
    for (const QUuid& task : qAsConst(tasks))
        exporter.context()->addTask(task);
    QSignalSpy finished(&exporter, &DataExporter::exportFinished);
    exporter.start();
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 600000) ||
        !finished.first().first().toBool())
        return QString();
    // Tasks first: a cable is removed only without tasks of its own.
    for (const QUuid& task : qAsConst(tasks)) {
        if (!CoreContext::instance()->taskManager()->removeTask(task))
            return QString();
    }
    for (const Cable* cable : qAsConst(cables)) {
        if (!CoreContext::instance()->cableManager()->removeCable(cable->id()))
            return QString();
    }
    qInfo("import source: %lld ms for %d cables and %d tasks", clock.elapsed(), cableCount,
          taskCount);
    const QString path = folder->filePath(QStringLiteral("data.keld"));
    if (QFileInfo::exists(path))
        file = path;
    return file;
}

// The wizard shown and active on the program format with the source taken: its commit
// button, or null when a step failed (the benchmark is then marked).
QAbstractButton* openOnSource(DataImportWizard& wizard, const QString& source,
                              benchmark::State& state)
{
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    if (!QTest::qWaitForWindowActive(&wizard) || !wizard.importer()->session()) {
        state.SkipWithError("the wizard did not open on the program format");
        return nullptr;
    }
    wizard.importer()->session()->setSourcePath(source);
    QAbstractButton* next = wizard.button(QWizard::CommitButton);
    if (!QTest::qWaitFor([next] { return next->isVisible() && next->isEnabled(); }, 60000)) {
        state.SkipWithError("the source was not taken");
        return nullptr;
    }
    return next;
}

// Clicks Next and runs the event loop until the page shows what the condition asks and Next is
// enabled again, then until the loop is idle; the milliseconds that took, or -1 past the bound.
// The stall probe times every GUI event on the way, the click included.
double enterPage(QAbstractButton* next, const std::function<bool()>& filled, int boundMs)
{
    probe()->startMeasuring();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(next, Qt::LeftButton);
    const bool ready = QTest::qWaitFor(
        [&] { return filled() && next->isVisible() && next->isEnabled(); }, boundMs);
    const bool idle = ready && untilIdle(boundMs);
    const double ms = clock.nsecsElapsed() / 1e6;
    probe()->stopMeasuring();
    return ready && idle ? ms : -1.0;
}

// Whether the wizard stands on its cable page with every cable of the source placed and the
// ones in view shown.
bool showsCables(DataImportWizard& wizard, int cables)
{
    return wizard.currentId() == DataImportWizard::CablePageId &&
           !wizard.cablePage()->isFilling() && wizard.cablePage()->cableCount() == cables;
}

// Whether the wizard stands on its task page with every task of the source in it (counted under
// the title) and the forms of the tasks in view made.
bool showsTasks(DataImportWizard& wizard, int tasks)
{
    return wizard.currentId() == DataImportWizard::TaskPageId && !wizard.taskPage()->isFilling() &&
           subTitleCount(wizard) == QStringLiteral("[%1 of %1]").arg(tasks);
}

// Clicks Next on the configuration page (untimed) and waits until the cable page shows every
// cable and Next can be pressed again; false past the bound.
bool clickToCablePage(DataImportWizard& wizard, QAbstractButton* next, int cables)
{
    QTest::mouseClick(next, Qt::LeftButton);
    return QTest::qWaitFor(
        [&] { return showsCables(wizard, cables) && next->isVisible() && next->isEnabled(); },
        300000);
}

// The figures of a page over the iterations: the time to fill it and the longest GUI event.
struct PageTally
{
    double totalMs = 0.0;
    double longestMs = 0.0;
    QString longest;

    void add(benchmark::State& state, double ms)
    {
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        if (probe()->longestMs() > longestMs) {
            longestMs = probe()->longestMs();
            longest = probe()->longestEvent();
        }
    }

    void report(benchmark::State& state, const char* unit, int count) const
    {
        state.counters[unit] = count;
        state.counters["ms_per_item"] = totalMs / state.iterations() / count;
        state.counters["longest_event_ms"] = longestMs;
        qInfo("%s: longest event %.1f ms: %s", unit, longestMs, qPrintable(longest));
    }
};

// From Next on the configuration page until the cable page shows every cable of the source and
// the event loop is idle; per cable, and the longest GUI event on the way; and the Next click
// that leaves the filled page for the task page.
void BM_EnterImportCablePage(benchmark::State& state)
{
    const int cables = int(state.range(0));
    const QString source = importSource(cables);
    if (source.isEmpty()) {
        state.SkipWithError("the source could not be written");
        return;
    }
    PageTally tally;
    double nextClickMs = 0.0;
    for (auto _ : state) {
        DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
        QAbstractButton* next = openOnSource(wizard, source, state);
        if (!next)
            return;
        untilIdle(10000);
        const double ms = enterPage(
            next, [&] { return showsCables(wizard, cables); }, 300000);
        qInfo("cable page: %.0f ms, page %d, %d cables placed, %d widgets made, longest event "
              "%.1f ms",
              ms, wizard.currentId(), wizard.cablePage()->cableCount(),
              wizard.cablePage()->findChildren<CableInfoWidget*>().size(), probe()->longestMs());
        if (ms < 0) {
            state.SkipWithError("the cable page did not fill");
            return;
        }
        tally.add(state, ms);
        // Untimed: the click that leaves the page, on its own (what the task page does after
        // it is the task page's figure).
        QElapsedTimer click;
        click.start();
        QTest::mouseClick(next, Qt::LeftButton);
        nextClickMs = qMax(nextClickMs, click.nsecsElapsed() / 1e6);
        wizard.reject();
    }
    tally.report(state, "cables", cables);
    state.counters["next_click_ms"] = nextClickMs;
}
BENCHMARK(BM_EnterImportCablePage)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// From Next on the cable page (every cable of the source ticked) until the task page shows the
// tasks of the source and the event loop is idle: the cables are staged, the tasks read, staged
// and grouped by their cable; per task, and the longest GUI event on the way.
void BM_EnterImportTaskPage(benchmark::State& state)
{
    const int cables = int(state.range(0));
    const int tasks = tasksFor(cables);
    const QString source = importSource(cables);
    if (source.isEmpty()) {
        state.SkipWithError("the source could not be written");
        return;
    }
    PageTally tally;
    for (auto _ : state) {
        DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
        QAbstractButton* next = openOnSource(wizard, source, state);
        if (!next)
            return;
        if (!wizard.configurationPage()->isTaskImportChecked()) {
            state.SkipWithError("\"Import Measurements\" is not checked");
            return;
        }
        if (!clickToCablePage(wizard, next, cables)) {
            state.SkipWithError("the cable page did not fill");
            return;
        }
        untilIdle(10000);
        const double ms = enterPage(
            next, [&] { return showsTasks(wizard, tasks); }, 300000);
        qInfo("task page: %.0f ms, page %d, %d task forms made, longest event %.1f ms", ms,
              wizard.currentId(), wizard.taskPage()->findChildren<TaskInfoWidget*>().size(),
              probe()->longestMs());
        if (ms < 0) {
            state.SkipWithError("the task page did not fill");
            return;
        }
        tally.add(state, ms);
        wizard.reject();
    }
    tally.report(state, "tasks", tasks);
}
BENCHMARK(BM_EnterImportTaskPage)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// On the task page filled with the tasks of the source (entered as above, untimed), one click on
// a task's import box, the box unticked and ticked again in turns, until the event loop is idle:
// the counts under the title follow it. Per click, and the longest GUI event (wall and CPU).
void BM_TickImportTask(benchmark::State& state)
{
    const int cables = int(state.range(0));
    const int tasks = tasksFor(cables);
    const QString source = importSource(cables);
    if (source.isEmpty()) {
        state.SkipWithError("the source could not be written");
        return;
    }
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QAbstractButton* next = openOnSource(wizard, source, state);
    if (!next)
        return;
    if (!clickToCablePage(wizard, next, cables) ||
        enterPage(
            next, [&] { return showsTasks(wizard, tasks); }, 300000) < 0) {
        state.SkipWithError("the task page did not fill");
        return;
    }
    auto* box = wizard.taskPage()->findChild<TaskInfoWidget*>()->findChild<QCheckBox*>(
        QStringLiteral("doImportCheckbox"));
    const QString ticked = QStringLiteral("[%1 of %1]").arg(tasks);
    const QString unticked = QStringLiteral("[%1 of %2]").arg(tasks - 1).arg(tasks);
    double totalMs = 0.0;
    double longestMs = 0.0;
    double longestCpuMs = 0.0;
    for (auto _ : state) {
        const QString expected = box->isChecked() ? unticked : ticked;
        probe()->startMeasuring();
        QElapsedTimer clock;
        clock.start();
        clickCheckBox(box);
        const bool idle = untilIdle(60000);
        const double ms = clock.nsecsElapsed() / 1e6;
        probe()->stopMeasuring();
        if (!idle || subTitleCount(wizard) != expected) {
            state.SkipWithError("the count did not follow the box");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        longestMs = qMax(longestMs, probe()->longestMs());
        longestCpuMs = qMax(longestCpuMs, probe()->longestCpuMs());
    }
    state.counters["tasks"] = tasks;
    state.counters["ms_per_click"] = totalMs / state.iterations();
    state.counters["longest_event_ms"] = longestMs;
    state.counters["longest_cpu_ms"] = longestCpuMs;
    wizard.reject();
}
BENCHMARK(BM_TickImportTask)
    ->Arg(30)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    setUpProgramIdentity();
    GuiTest::Environment environment(1, argv);
    BenchSupport::preferOffscreen();
    StallProbeApplication app(environment.argc(), environment.argv());
    if (qEnvironmentVariableIsSet("CORVANE_BENCH_STALLS"))
        app.setReportOver(qEnvironmentVariable("CORVANE_BENCH_STALLS").toDouble());
    QStringList exchange;
    for (const char* name : {"keldataexchange", "ondiximporter"}) {
        const QString file = GuiTest::exchangePluginFile(QLatin1String(name));
        if (!file.isEmpty())
            exchange << file;
    }
    if (!environment.start({}, exchange))
        return 1;
    const int result = BenchSupport::runBenchmarks(argc, argv);
    environment.stop();
    return result;
}
