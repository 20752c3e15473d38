// The exchange wizards' costs that grow with the database: the export page's select-all over
// 200 tasks of 5 measurement folders with 200 files each, until the size label settles (the
// size walk runs once per task and is then kept).

#include "benchmain.h"
#include "exchangewizardfixture.h"

#include "ui/exchange/dataexportconfigurationpage.h"
#include "ui/exchange/dataexportwizard.h"
#include "ui/kit/label.h"
#include "ui/kit/selectallheaderview.h"
#include "ui/kit/tableview.h"

#include <QElapsedTimer>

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
