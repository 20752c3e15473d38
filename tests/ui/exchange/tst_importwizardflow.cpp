// The import wizard's measurement flows driven through its buttons and boxes: a measured task
// with its calibration, measurements and report is exported through the export wizard, removed
// from the program and brought back through the import wizard, with and without its cable; the
// pages show what the source holds, the conclusion page follows the loading to its end, Finish
// stores the records as they were exported and Cancel leaves the database as it was. A source
// in memory shows that the task the operator ticks is the task imported, also where the ids of
// the source and those the tasks got here cross.

#include "../../exchange/treehash.h"
#include "exchangewizardfixture.h"
#include "filedialoganswer.h"

#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/backgroundworker.h"
#include "devices/measurement.h"
#include "devices/taskcontroller.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/exchange/dataimportconclusionpage.h"
#include "ui/exchange/dataimportreportpage.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/reportinfowidget.h"
#include "ui/exchange/taskcablegroupwidget.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/progressbar.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/selectallheaderview.h"
#include "ui/kit/tableview.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTextEdit>

using namespace ExchangeTest;

namespace {

// The conclusion page settles for three seconds after its last event.
constexpr int FinishMs = 20000;
constexpr int LoadMs = 60000;

CableManager* cables()
{
    return CoreContext::instance()->cableManager();
}

TaskManager* tasks()
{
    return CoreContext::instance()->taskManager();
}

ReportManager* reports()
{
    return CoreContext::instance()->reportManager();
}

bool waitForWorker()
{
    return CoreContext::instance()->backgroundWorker()->waitForIdle(20000);
}

QStringList conclusionLines(const DataImportWizard& wizard)
{
    return named<QTextEdit>(wizard.conclusionPage(), "conclusionText")
        ->toPlainText()
        .split(QLatin1Char('\n'));
}

// What the program holds of the measured task, in the terms a user checks.
struct Records
{
    QString cableNumber;
    QString stationA;
    QString stationB;
    QUuid taskStation;
    QString tester;
    QString comment;
    QDateTime createdAt;
    QString taskPath;
    // Per measurement, in time order: its kind, creation time and the stored samples per
    // channel semantic. The import registers the measurements under ids of its own.
    QStringList measurements;
    QUuid reportId;
    QDateTime reportDate;
    QStringList files;
};

QString describe(Task* task, Measurement* measurement)
{
    const GuiTest::StoredMeasurement stored = GuiTest::readBack(task, measurement->path());
    QStringList channels;
    for (auto it = stored.samples.cbegin(); it != stored.samples.cend(); ++it) {
        QStringList values;
        for (float value : it.value())
            values << QString::number(double(value), 'g', 9);
        channels << QStringLiteral("%1:%2").arg(it.key()).arg(values.join(QLatin1Char(',')));
    }
    channels.sort();
    return QStringLiteral("%1 %2 %3 [%4]")
        .arg(measurement->semantic())
        .arg(measurement->createdAt().toString(Qt::ISODateWithMs))
        .arg(stored.found ? QStringLiteral("found") : QStringLiteral("missing"))
        .arg(channels.join(QLatin1Char(' ')));
}

// The task's measurements as they are stored, read again.
bool loaded(Task* task)
{
    task->freeMeasurements();
    QSignalSpy done(task, &Task::finishedLoadingMeasurements);
    task->loadMeasurements();
    return (task->isLoaded() || done.wait(20000)) && waitForWorker();
}

Records recordsOf(const QUuid& cableId, const QUuid& taskId)
{
    Records records;
    const Cable* cable = cables()->cable(cableId);
    Task* task = tasks()->task(taskId);
    if (!cable || !task || !loaded(task))
        return records;
    records.cableNumber = cable->cableNumber();
    records.stationA = cable->stationA() ? cable->stationA()->name() : QString();
    records.stationB = cable->stationB() ? cable->stationB()->name() : QString();
    records.taskStation = task->stationId();
    records.tester = task->tester();
    records.comment = task->comment();
    records.createdAt = task->createdAt();
    records.taskPath = task->taskPath();
    for (Measurement* measurement : task->sortedMeasurementList())
        records.measurements << describe(task, measurement);
    const QList<Report*> found = reports()->reportsOfTask(taskId);
    if (!found.isEmpty()) {
        records.reportId = found.first()->uuid();
        records.reportDate = found.first()->date();
    }
    records.files = TreeHash::fileDigests(QDir(dataPath()).absoluteFilePath(task->taskPath()));
    return records;
}

// The cable with every task it has, exported through the export wizard: the tasks ticked
// through the table's select-all box.
bool exportWithTasks(Cable* cable, const QString& folder)
{
    DataExportWizard wizard;
    wizard.selectCable(cable->id());
    wizard.show();
    if (!QTest::qWaitForWindowExposed(&wizard))
        return false;
    auto* view =
        wizard.configurationPage()->findChild<TableView*>(QStringLiteral("taskSelectionView"));
    if (!view || !QTest::qWaitFor([view] { return view->model()->rowCount() > 0; }, 20000))
        return false;
    auto* header = qobject_cast<SelectAllHeaderView*>(view->horizontalHeader());
    if (!header)
        return false;
    const QRect box(header->sectionViewportPosition(0), 0, header->sectionSize(0),
                    header->height());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box.center());
    if (!QTest::qWaitFor([&] { return !wizard.configurationPage()->checkedTasks().isEmpty(); },
                         10000))
        return false;
    {
        FileDialogAnswer answer(folder, QStringLiteral("x"), 20000);
        QTest::mouseClick(wizard.configurationPage()->findChild<PushButton*>(
                              QStringLiteral("selectDataPathButton")),
                          Qt::LeftButton);
        if (!answer.answered())
            return false;
    }
    if (!clickWhenEnabled(wizard.button(QWizard::NextButton)))
        return false;
    auto* text = named<QPlainTextEdit>(wizard.conclusionPage(), "plainTextEdit");
    if (!QTest::qWaitFor(
            [text] { return text->toPlainText().endsWith(QStringLiteral("Finished")); }, LoadMs))
        return false;
    return clickWhenEnabled(wizard.button(QWizard::FinishButton)) &&
           QFileInfo::exists(folder + QStringLiteral("/data.keld"));
}

// Waits until the wizard shows the page (the task page with every task of the source), Next
// having been clicked once it was available.
bool nextTo(DataImportWizard& wizard, int page)
{
    return clickWhenEnabled(nextButton(wizard)) && QTest::qWaitFor(
                                                       [&wizard, page] {
                                                           return wizard.currentId() == page &&
                                                                  !wizard.taskPage()->isFilling();
                                                       },
                                                       10000);
}

} // namespace

class TestImportWizardFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theTaskTickedIsTheTaskImported();
    void cancelAfterTheLoadingLeavesTheDatabaseAsItWas();
    void cancelOnTheTaskPageLetsTheSameSourceBeImportedAgain();
    void roundTripBringsTheRecordsBack();
    void measurementsOnlyTakeTheStoredCable();
    void newerExportUpdatesTheStoredTask();

private:
    void removeMeasuredTask(bool withCable);
    // Runs the conclusion page to its end; the log's lines.
    QStringList runConclusion(DataImportWizard& wizard);

    QTemporaryDir m_export;
    QUuid m_cableId;
    QUuid m_taskId;
    QUuid m_reportId;
    Records m_exported;
};

void TestImportWizardFlow::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(!GuiTest::exchangePluginFile(QStringLiteral("keldataexchange")).isEmpty(),
             "the program-format plugin is not built");
    QVERIFY(m_export.isValid());

    // A cable with a task of a calibration and two measurements with data, and its report.
    Cable* cable = makeCable(QStringLiteral("FLOW-"));
    QVERIFY(cable && cable->save());
    m_cableId = cable->id();
    Task* task = storedTask(cable, QStringLiteral("Ida Stone"));
    QVERIFY(task);
    m_taskId = task->entityId();
    task->setComment(QStringLiteral("flow through both wizards"));
    const QList<int> kinds{2, 7, 7};
    for (int i = 0; i < kinds.size(); ++i) {
        GuiTest::MeasurementSpec spec;
        spec.semantic = kinds.at(i);
        spec.phase = i + 1;
        spec.charge = {GuiTest::ChunkSpec{0.0, {1e-12f * (i + 1), -2e-12f, 3.5e-12f, 0.0f}}};
        spec.voltage = {GuiTest::ChunkSpec{0.0, {100.0f, 200.0f * (i + 1), -300.0f}}};
        const GuiTest::BuiltMeasurement built = GuiTest::buildMeasurement(task, spec);
        QVERIFY(built.measurement && built.saved);
    }
    QVERIFY(task->save());
    QVERIFY(waitForWorker());
    Report* report = storedReport(cable, task, QDateTime(QDate(2026, 5, 6), QTime(7, 8)));
    QVERIFY(report);
    m_reportId = report->uuid();
    m_exported = recordsOf(m_cableId, m_taskId);
    QCOMPARE(m_exported.measurements.size(), 3);
    for (const QString& measurement : qAsConst(m_exported.measurements))
        QVERIFY2(measurement.contains(QStringLiteral(" found [")) &&
                     !measurement.endsWith(QStringLiteral("[]")),
                 qPrintable(measurement));
    QCOMPARE(m_exported.reportId, m_reportId);
    QVERIFY(
        !m_exported.files.filter(QRegularExpression(QStringLiteral("^Report\\.pdf "))).isEmpty());

    QVERIFY(exportWithTasks(cable, m_export.path()));
    removeMeasuredTask(true);
}

void TestImportWizardFlow::removeMeasuredTask(bool withCable)
{
    const QString folder = QDir(dataPath()).absoluteFilePath(m_exported.taskPath);
    if (reports()->report(m_reportId))
        QVERIFY(reports()->removeReport(m_reportId));
    if (tasks()->task(m_taskId))
        QVERIFY(tasks()->removeTask(m_taskId));
    QVERIFY(waitForWorker());
    if (QFileInfo::exists(folder))
        QVERIFY(QDir(folder).removeRecursively());
    // As the cable screens remove a cable: with its stations.
    if (withCable && cables()->cable(m_cableId))
        QVERIFY(CoreContext::instance()->taskController()->removeCable(m_cableId));
    QVERIFY(!tasks()->task(m_taskId));
    QVERIFY(!reports()->report(m_reportId));
    QCOMPARE(cables()->cable(m_cableId) == nullptr, withCable);
}

QStringList TestImportWizardFlow::runConclusion(DataImportWizard& wizard)
{
    if (!QTest::qWaitFor(
            [&wizard] {
                return conclusionLines(wizard).last() == QStringLiteral("Import Finished!");
            },
            LoadMs))
        return {};
    return conclusionLines(wizard);
}

void TestImportWizardFlow::theTaskTickedIsTheTaskImported()
{
    Cable* cable = makeCable(QStringLiteral("TICK-"));
    QVERIFY(cable && cable->save());
    Task* first = storedTask(cable, QStringLiteral("Amy Fox"));
    Task* second = storedTask(cable, QStringLiteral("Ben Oak"));
    QVERIFY(first && second);
    const QUuid firstLocal = first->entityId();
    const QUuid secondLocal = second->entityId();
    // The second task's id in the source is the id the first one got here.
    const QUuid firstSource = QUuid::createUuid();
    const QUuid secondSource = firstLocal;

    MemorySource source;
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(source.install(*wizard.importer()));
    wizard.setStartId(DataImportWizard::TaskPageId);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QCOMPARE(wizard.currentId(), int(DataImportWizard::TaskPageId));
    // The importer staged both tasks.
    DataImporter* importer = wizard.importer();
    importer->context()->importedTasks.insert(firstSource, firstLocal);
    importer->context()->importedTasks.insert(secondSource, secondLocal);
    source.addTask(firstSource, cable->id());
    source.addTask(secondSource, cable->id());
    emit importer->taskImported(firstSource);
    emit importer->taskImported(secondSource);

    DataImportTaskPage* page = wizard.taskPage();
    // The page may show the second one in a pass of the event loop of its own.
    QTRY_VERIFY(!page->isFilling());
    TaskCableGroupWidget* group = page->groupWidget(cable->id());
    QVERIFY(group);
    TaskInfoWidget* secondItem = group->taskWidget(secondLocal);
    QVERIFY(secondItem && group->taskWidget(firstLocal));
    QTRY_VERIFY(secondItem->isVisible());
    clickCheckBox(named<CheckBox>(secondItem, "doImportCheckbox"));
    QCOMPARE(subTitleCount(wizard), QStringLiteral("[1 of 2]"));
    QCOMPARE(page->tasksToImport(), QSet<QUuid>{firstSource});

    QVERIFY(nextTo(wizard, DataImportWizard::ReportPageId));
    QVERIFY(nextTo(wizard, DataImportWizard::ConclusionPageId));
    const QStringList lines = runConclusion(wizard);
    QVERIFY2(lines.count(QStringLiteral("Task import started")) == 1, qPrintable(lines.join('|')));
    QCOMPARE(lines.count(QStringLiteral("Task import finished")), 1);
    // The unticked task was dropped, the ticked one kept.
    QVERIFY(!tasks()->task(secondLocal));
    QVERIFY(tasks()->task(firstLocal));
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton), FinishMs));
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QCOMPARE(wizard.importedTaskIds(), QSet<QUuid>{firstLocal});
    Task* kept = tasks()->task(firstLocal);
    QVERIFY(kept);
    QCOMPARE(kept->tester(), QStringLiteral("Amy Fox"));
    QVERIFY(!tasks()->task(secondLocal));
}

void TestImportWizardFlow::cancelAfterTheLoadingLeavesTheDatabaseAsItWas()
{
    QVERIFY(!cables()->cable(m_cableId));
    const int cablesBefore = cables()->cables().size();
    const int tasksBefore = tasks()->tasks().size();
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard, m_export.path(), true));
    QVERIFY(nextTo(wizard, DataImportWizard::CablePageId));
    QVERIFY(nextTo(wizard, DataImportWizard::TaskPageId));
    QVERIFY(nextTo(wizard, DataImportWizard::ReportPageId));
    QVERIFY(nextTo(wizard, DataImportWizard::ConclusionPageId));
    QVERIFY(!runConclusion(wizard).isEmpty());
    // Staged while the wizard runs.
    QVERIFY(tasks()->task(m_taskId));
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::CancelButton)));
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    QVERIFY(wizard.importedTaskIds().isEmpty());
    QVERIFY(waitForWorker());
    QVERIFY(!cables()->cable(m_cableId));
    QVERIFY(!tasks()->task(m_taskId));
    QVERIFY(!reports()->report(m_reportId));
    QCOMPARE(cables()->cables().size(), cablesBefore);
    QCOMPARE(tasks()->tasks().size(), tasksBefore);
    // Nothing of the task stayed behind in the data folder, not even its empty folder.
    const QString folder = QDir(dataPath()).absoluteFilePath(m_exported.taskPath);
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(TreeHash::fileDigests(folder).join('|')));
}

// Cancel after the tasks were read and staged: nothing stays, and a second wizard on the same
// source offers the cable and the task again as new.
void TestImportWizardFlow::cancelOnTheTaskPageLetsTheSameSourceBeImportedAgain()
{
    QVERIFY(!cables()->cable(m_cableId));
    const int cablesBefore = cables()->cables().size();
    const int tasksBefore = tasks()->tasks().size();
    for (int round = 0; round < 2; ++round) {
        DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
        QVERIFY(openWithSource(wizard, m_export.path(), true));
        QVERIFY(nextTo(wizard, DataImportWizard::CablePageId));
        CableInfoWidget* cableItem = cableWidgetOf(wizard.cablePage(), m_cableId);
        QVERIFY2(cableItem, qPrintable(QString::number(round)));
        QCOMPARE(cableItem->importMode(), CableInfoWidget::Imported);
        QVERIFY(nextTo(wizard, DataImportWizard::TaskPageId));
        TaskCableGroupWidget* group = wizard.taskPage()->groupWidget(m_cableId);
        QVERIFY2(group && group->taskWidget(m_taskId), qPrintable(QString::number(round)));
        QVERIFY(named<CheckBox>(group->taskWidget(m_taskId), "doImportCheckbox")->isChecked());
        QCOMPARE(subTitleCount(wizard), QStringLiteral("[1 of 1]"));
        QVERIFY(clickWhenEnabled(wizard.button(QWizard::CancelButton)));
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        QVERIFY(waitForWorker());
        QVERIFY(!wizard.isVisible());
        QVERIFY(!cables()->cable(m_cableId));
        QVERIFY(!tasks()->task(m_taskId));
        QCOMPARE(cables()->cables().size(), cablesBefore);
        QCOMPARE(tasks()->tasks().size(), tasksBefore);
    }
}

void TestImportWizardFlow::roundTripBringsTheRecordsBack()
{
    QVERIFY(!cables()->cable(m_cableId));
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard, m_export.path(), true));
    auto* hint = named<Label>(wizard.configurationPage(), "configHintLabel");
    QVERIFY(!hint->isVisible());

    // 1: the cable, new to the database.
    QVERIFY(nextTo(wizard, DataImportWizard::CablePageId));
    QVERIFY(!wizardButton(&wizard, QWizard::BackButton));
    CableInfoWidget* cableItem = cableWidgetOf(wizard.cablePage(), m_cableId);
    QVERIFY(cableItem);
    QCOMPARE(cableItem->importMode(), CableInfoWidget::Imported);
    QVERIFY(cableItem->isImportChecked());
    QCOMPARE(subTitleCount(wizard), QStringLiteral("[1 of 1]"));

    // 2: the task, in its cable's group, complete and ticked.
    QVERIFY(nextTo(wizard, DataImportWizard::TaskPageId));
    DataImportTaskPage* taskPage = wizard.taskPage();
    TaskCableGroupWidget* group = taskPage->groupWidget(m_cableId);
    QVERIFY(group);
    QTRY_VERIFY(group->isVisible());
    QCOMPARE(named<Label>(group, "cableNumberText")->text(), m_exported.cableNumber);
    TaskInfoWidget* taskItem = group->taskWidget(m_taskId);
    QVERIFY(taskItem);
    QVERIFY(named<CheckBox>(taskItem, "doImportCheckbox")->isChecked());
    QVERIFY(!named<QWidget>(taskItem, "replaceNeededFrame")->isVisible());
    QCOMPARE(taskPage->groupOf(group), 2);
    QCOMPARE(subTitleCount(wizard), QStringLiteral("[1 of 1]"));
    QCOMPARE(taskPage->tasksToImport(), QSet<QUuid>{m_taskId});

    // 3: its report, new to the database and ticked.
    QVERIFY(nextTo(wizard, DataImportWizard::ReportPageId));
    QCOMPARE(wizard.reportPage()->reportWidgetCount(), 1);
    ReportInfoWidget* reportItem = wizard.reportPage()->reportWidget(m_taskId);
    QVERIFY(reportItem);
    QVERIFY(named<CheckBox>(reportItem, "doImportCheckbox")->isChecked());

    // 4: the loading, followed to its end.
    QVERIFY(nextTo(wizard, DataImportWizard::ConclusionPageId));
    QVERIFY(!wizardButton(&wizard, QWizard::BackButton));
    const QStringList lines = runConclusion(wizard);
    const QStringList expected{QStringLiteral("Import started"),
                               QString(),
                               QStringLiteral("Task import started"),
                               QStringLiteral(" - 1 Calibration measurement imported"),
                               QStringLiteral(" - 1 Report imported"),
                               QStringLiteral(" - 2 Measurements imported"),
                               QStringLiteral("Task import finished"),
                               QString(),
                               QStringLiteral("1 Cable imported"),
                               QStringLiteral("Import Finished!")};
    QCOMPARE(lines, expected);
    auto* total = named<ProgressBar>(wizard.conclusionPage(), "totalImportProgressBar");
    QCOMPARE(total->maximum(), 1);
    QCOMPARE(total->value(), total->maximum());
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton), FinishMs));
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QCOMPARE(wizard.importedTaskIds(), QSet<QUuid>{m_taskId});
    QVERIFY(waitForWorker());

    // Stored as exported: the cable, the task, every measurement with its samples, the
    // report and the task's files.
    const Records imported = recordsOf(m_cableId, m_taskId);
    QCOMPARE(imported.cableNumber, m_exported.cableNumber);
    QCOMPARE(imported.stationA, m_exported.stationA);
    QCOMPARE(imported.stationB, m_exported.stationB);
    QCOMPARE(imported.taskStation, m_exported.taskStation);
    QCOMPARE(imported.tester, m_exported.tester);
    QCOMPARE(imported.comment, m_exported.comment);
    QCOMPARE(imported.createdAt, m_exported.createdAt);
    QCOMPARE(imported.taskPath, m_exported.taskPath);
    QCOMPARE(imported.measurements, m_exported.measurements);
    QCOMPARE(imported.reportId, m_exported.reportId);
    QCOMPARE(imported.reportDate, m_exported.reportDate);
    QCOMPARE(imported.files, m_exported.files);
}

void TestImportWizardFlow::measurementsOnlyTakeTheStoredCable()
{
    // The cable stays, the task and its report go: the source brings the task back alone.
    removeMeasuredTask(false);
    const int cablesBefore = cables()->cables().size();
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard, m_export.path(), true));
    clickCheckBox(named<CheckBox>(wizard.configurationPage(), "cableCheckBox"));
    QVERIFY(!wizard.configurationPage()->isCableImportChecked());
    // 0-2-3-4: the cable page is never shown.
    QVERIFY(nextTo(wizard, DataImportWizard::TaskPageId));
    QVERIFY(!wizard.visitedIds().contains(DataImportWizard::CablePageId));
    TaskCableGroupWidget* group = wizard.taskPage()->groupWidget(m_cableId);
    QVERIFY(group && group->taskWidget(m_taskId));
    QVERIFY(nextTo(wizard, DataImportWizard::ReportPageId));
    QVERIFY(nextTo(wizard, DataImportWizard::ConclusionPageId));
    const QStringList lines = runConclusion(wizard);
    QVERIFY2(lines.contains(QStringLiteral(" - 2 Measurements imported")),
             qPrintable(lines.join('|')));
    QVERIFY(!lines.contains(QStringLiteral("1 Cable imported")));
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton), FinishMs));
    QCOMPARE(wizard.importedTaskIds(), QSet<QUuid>{m_taskId});
    QVERIFY(waitForWorker());
    QCOMPARE(cables()->cables().size(), cablesBefore);
    const Records imported = recordsOf(m_cableId, m_taskId);
    QCOMPARE(imported.measurements, m_exported.measurements);
    QCOMPARE(imported.files, m_exported.files);
}

// The stored task is older than the export: it lacks a measurement the export holds, has a
// tester typed here since, and a measurement of its own the export never saw. The task page
// offers the export's version with its day; the update brings the export's task back and keeps
// the local measurement.
void TestImportWizardFlow::newerExportUpdatesTheStoredTask()
{
    Task* task = tasks()->task(m_taskId);
    QVERIFY(task && loaded(task));
    QList<Measurement*> stored = task->sortedMeasurementList();
    QCOMPARE(stored.size(), m_exported.measurements.size());
    task->removeMeasurement(stored.last()->uuid());
    QTRY_COMPARE_WITH_TIMEOUT(task->sortedMeasurementList().size(), stored.size() - 1, 20000);
    GuiTest::MeasurementSpec spec;
    spec.semantic = 7;
    spec.phase = 2;
    spec.charge = {GuiTest::ChunkSpec{0.0, {4e-12f, 5e-12f, -6e-12f}}};
    spec.voltage = {GuiTest::ChunkSpec{0.0, {400.0f, 500.0f}}};
    const GuiTest::BuiltMeasurement local = GuiTest::buildMeasurement(task, spec);
    QVERIFY(local.measurement && local.saved);
    task->setTester(QStringLiteral("Otto Local"));
    QVERIFY(task->save());
    QVERIFY(waitForWorker());
    const QString localOnly = describe(task, local.measurement);
    const Records before = recordsOf(m_cableId, m_taskId);
    QCOMPARE(before.measurements.size(), m_exported.measurements.size());
    QVERIFY(before.measurements.contains(localOnly));

    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard, m_export.path(), true));
    QVERIFY(nextTo(wizard, DataImportWizard::CablePageId));
    CableInfoWidget* cableItem = cableWidgetOf(wizard.cablePage(), m_cableId);
    QVERIFY(cableItem);
    QCOMPARE(cableItem->importMode(), CableInfoWidget::Referenced);
    QVERIFY(named<QWidget>(cableItem, "cableFoundFrame")->isVisible());

    // The task as the operator sees it: the export's version offered first, with its day.
    QVERIFY(nextTo(wizard, DataImportWizard::TaskPageId));
    DataImportTaskPage* page = wizard.taskPage();
    QTRY_VERIFY(!page->isFilling());
    TaskCableGroupWidget* group = page->groupWidget(m_cableId);
    QVERIFY(group);
    TaskInfoWidget* item = group->taskWidget(m_taskId);
    QVERIFY(item);
    QTRY_VERIFY(item->isVisible());
    QVERIFY(named<QWidget>(item, "replaceNeededFrame")->isVisible());
    QVERIFY(named<Label>(item, "replaceNeededText")
                ->text()
                .contains(QStringLiteral("The task already exists")));
    auto* fromFile = named<RadioButton>(item, "importVersionButton");
    auto* keepLocal = named<RadioButton>(item, "localVersionButton");
    QVERIFY(fromFile->isChecked());
    QVERIFY(!keepLocal->isChecked());
    // Each version's text with its time in brackets.
    const auto dated = [](const QAbstractButton* button, const QString& text) {
        return button->text().startsWith(text + QStringLiteral(" (")) &&
               button->text().endsWith(QLatin1Char(')')) && button->text().size() > text.size() + 4;
    };
    QVERIFY2(dated(fromFile, QStringLiteral("Use version from import file")),
             qPrintable(fromFile->text()));
    QVERIFY2(dated(keepLocal, QStringLiteral("Keep local version")), qPrintable(keepLocal->text()));
    QCOMPARE(named<LineEdit>(item, "testerLineEdit")->text(), QStringLiteral("Otto Local"));
    QCOMPARE(page->tasksToUpdate(), QSet<QUuid>{m_taskId});
    QVERIFY(page->tasksToImport().isEmpty());
    QCOMPARE(subTitleCount(wizard), QStringLiteral("[1 of 1]"));

    QVERIFY(nextTo(wizard, DataImportWizard::ReportPageId));
    QVERIFY(nextTo(wizard, DataImportWizard::ConclusionPageId));
    const QStringList lines = runConclusion(wizard);
    QVERIFY2(lines.contains(QStringLiteral(" - 1 Calibration measurement imported")) &&
                 lines.contains(QStringLiteral(" - 2 Measurements imported")) &&
                 !lines.filter(QStringLiteral("failed")).size(),
             qPrintable(lines.join('|')));
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton), FinishMs));
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QVERIFY(waitForWorker());

    // The export's task again, each of its measurements once, and the local one kept.
    const Records updated = recordsOf(m_cableId, m_taskId);
    QCOMPARE(updated.tester, m_exported.tester);
    QCOMPARE(updated.comment, m_exported.comment);
    QStringList expected = m_exported.measurements;
    expected << localOnly;
    expected.sort();
    QStringList measurements = updated.measurements;
    measurements.sort();
    QCOMPARE(measurements, expected);
    QCOMPARE(updated.reportId, m_exported.reportId);
}

EXCHANGE_GUI_TEST_MAIN(TestImportWizardFlow)
#include "tst_importwizardflow.moc"
