// The exchange wizards' costs that grow with the database: the export page's select-all over
// 200 tasks of 5 measurement folders with 200 files each, until the size label settles (the
// size walk runs once per task and is then kept); and the import wizard's entering of its cable
// page and of its task page with a program-format source of 300 cables and 1000 tasks, none of
// them in the database, until the event loop is idle again (every cable and every task shown).

#include "benchmain.h"
#include "exchangewizardfixture.h"
#include "filedialoganswer.h"

#include "cables/cablemanager.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/exchange/dataimportconfigurationpage.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/exchange/dataimportwizard.h"
#include "ui/kit/pushbutton.h"

#include "ui/exchange/dataexportconfigurationpage.h"
#include "ui/exchange/dataexportwizard.h"
#include "ui/kit/label.h"
#include "ui/kit/selectallheaderview.h"
#include "ui/kit/tableview.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QVBoxLayout>

using namespace ExchangeTest;

namespace {

constexpr int Tasks = 200;
constexpr int FoldersPerTask = 5;
constexpr int FilesPerFolder = 200;
constexpr qint64 FileBytes = 4096;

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

void BM_ExportSelectAll(benchmark::State& state)
{
    Cable* cable = exportCable();
    if (!cable) {
        state.SkipWithError("the fixture could not be built");
        return;
    }
    const QString expected = QStringLiteral("%1 task(s) of 1 cable(s) with").arg(Tasks);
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
        QElapsedTimer clock;
        clock.start();
        header->setSelectAll(true);
        const bool settled = QTest::qWaitFor(
            [status, &expected] { return status->text().startsWith(expected); }, 120000);
        state.SetIterationTime(clock.elapsed() / 1000.0);
        if (!settled)
            state.SkipWithError("the size label did not settle");
    }
    state.counters["files"] = Tasks * FoldersPerTask * FilesPerFolder;
}
BENCHMARK(BM_ExportSelectAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

constexpr int SourceCables = 300;
constexpr int SourceTasks = 1000;

// Runs the event loop until it is about to wait for new events; false when that took longer
// than the bound.
bool untilIdle(int boundMs)
{
    QEventLoop loop;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto idle =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop,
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

// The exchange file of an export of 300 cables with 1000 tasks among them, written through the
// program format; the cables and tasks are removed from the database afterwards, so that the
// source brings all of them as new. Empty when it could not be made.
QString importSource()
{
    static QTemporaryDir folder;
    static const QString made = []() -> QString {
        QElapsedTimer clock;
        clock.start();
        QList<Cable*> cables;
        for (int i = 0; i < SourceCables; ++i) {
            GuiTest::CableSpec spec;
            spec.number = QStringLiteral("BENCH-IMPORT-%1").arg(i, 3, 10, QLatin1Char('0'));
            spec.stationAName = QStringLiteral("North %1").arg(i);
            spec.stationBName = QStringLiteral("South %1").arg(i);
            Cable* cable = GuiTest::buildCable(spec);
            if (!cable)
                return QString();
            cables << cable;
        }
        qInfo("import source: %lld ms for the cables", clock.elapsed());
        QList<QUuid> tasks;
        for (int i = 0; i < SourceTasks; ++i) {
            Task* task = storedTask(cables.at(i % SourceCables), QStringLiteral("Tester %1").arg(i),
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
            FileDialogAnswer answer(folder.path(), QStringLiteral("x"), 20000);
            auto* browse = page.findChild<PushButton*>(QStringLiteral("selectDataPathButton"));
            if (!browse)
                return QString();
            QTest::mouseClick(browse, Qt::LeftButton);
        }
        for (const Cable* cable : qAsConst(cables))
            exporter.context()->addCable(cable->id());
        for (const QUuid& task : qAsConst(tasks))
            exporter.context()->addTask(task);
        qInfo("import source: %lld ms for the tasks", clock.elapsed());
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
        qInfo("import source: %lld ms for %d cables and %d tasks", clock.elapsed(), SourceCables,
              SourceTasks);
        const QString file = folder.filePath(QStringLiteral("data.keld"));
        return QFileInfo::exists(file) ? file : QString();
    }();
    return made;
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

void BM_EnterImportCablePage(benchmark::State& state)
{
    const QString source = importSource();
    if (source.isEmpty()) {
        state.SkipWithError("the source could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
        QAbstractButton* next = openOnSource(wizard, source, state);
        if (!next)
            return;
        untilIdle(10000);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(next, Qt::LeftButton);
        const bool idle = untilIdle(120000);
        state.SetIterationTime(clock.elapsed() / 1000.0);
        const int shown = wizard.cablePage()->findChildren<CableInfoWidget*>().size();
        qInfo("cable page: %lld ms, idle %d, page %d, %d cables shown", clock.elapsed(), idle,
              wizard.currentId(), shown);
        if (!idle || wizard.currentId() != DataImportWizard::CablePageId ||
            shown != SourceCables) {
            state.SkipWithError("the cable page did not fill");
            return;
        }
        state.PauseTiming();
        wizard.reject();
        state.ResumeTiming();
    }
    state.counters["cables"] = SourceCables;
}
BENCHMARK(BM_EnterImportCablePage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// From Next on the cable page (every cable of the source ticked) until the task page shows the
// 1000 tasks of the source and the event loop is idle: the cables are staged, the tasks read,
// staged and grouped by their cable.
void BM_EnterImportTaskPage(benchmark::State& state)
{
    const QString source = importSource();
    if (source.isEmpty()) {
        state.SkipWithError("the source could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
        QAbstractButton* next = openOnSource(wizard, source, state);
        if (!next)
            return;
        if (!wizard.configurationPage()->isTaskImportChecked()) {
            state.SkipWithError("\"Import Measurements\" is not checked");
            return;
        }
        QTest::mouseClick(next, Qt::LeftButton);
        if (!untilIdle(120000) || wizard.currentId() != DataImportWizard::CablePageId ||
            !QTest::qWaitFor([next] { return next->isVisible() && next->isEnabled(); }, 60000)) {
            state.SkipWithError("the cable page did not fill");
            return;
        }
        untilIdle(10000);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(next, Qt::LeftButton);
        const bool idle = untilIdle(120000);
        state.SetIterationTime(clock.elapsed() / 1000.0);
        const int shown = wizard.taskPage()->findChildren<TaskInfoWidget*>().size();
        qInfo("task page: %lld ms, idle %d, page %d, %d tasks shown", clock.elapsed(), idle,
              wizard.currentId(), shown);
        if (!idle || wizard.currentId() != DataImportWizard::TaskPageId || shown != SourceTasks) {
            state.SkipWithError("the task page did not fill");
            return;
        }
        state.PauseTiming();
        wizard.reject();
        state.ResumeTiming();
    }
    state.counters["tasks"] = SourceTasks;
}
BENCHMARK(BM_EnterImportTaskPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    setUpProgramIdentity();
    GuiTest::Environment environment(1, argv);
    BenchSupport::preferOffscreen();
    QApplication app(environment.argc(), environment.argv());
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
