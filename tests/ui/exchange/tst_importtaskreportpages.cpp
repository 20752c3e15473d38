// The import wizard's task and report pages bound to a real importer over a source held in
// memory; the test plays the importer's steps through its signals, as the wizard's entering of
// the pages makes the importer do. The operator's part goes through the widgets: the import
// boxes, the version buttons, the tester field, select all and the preview buttons.

#include "exchangewizardfixture.h"

#include "cables/cablemanager.h"
#include "ui/exchange/dataimportreportpage.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/reportinfowidget.h"
#include "ui/exchange/taskcablegroupwidget.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/reporting/pdfviewerwidget.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace ExchangeTest;

namespace {

// Watches for the next modal dialog while a click runs and closes it; what it showed is kept.
class ModalWatch : public QObject
{
public:
    ModalWatch()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (auto* viewer = qobject_cast<PdfViewerWidget*>(dialog))
                shownPdf = viewer->pdfPath();
            ++dialogs;
            dialog->reject();
        });
        m_timer.start();
    }
    int dialogs = 0;
    QString shownPdf;

private:
    QTimer m_timer;
};

TaskInfoWidget* taskWidget(DataImportTaskPage& page, const QUuid& cableId, const Task* task)
{
    TaskCableGroupWidget* group = page.groupWidget(cableId);
    return group ? group->taskWidget(task->entityId()) : nullptr;
}

// Counts the hides of a widget: the wizard hides and shows the whole page each time it lays
// itself out.
class HideCounter : public QObject
{
public:
    explicit HideCounter(QWidget* widget) { widget->installEventFilter(this); }
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        hides += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

} // namespace

class TestImportTaskReportPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void taskPageGroupsTheTasksByTheirCable();
    void taskCountsFollowTheBoxesInTheSubtitlesPlace();
    void reportPageKeepsTheImportersListToTheShownReports();
    void reportPreviewStaysInsideTheSource();
};

void TestImportTaskReportPages::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestImportTaskReportPages::taskPageGroupsTheTasksByTheirCable()
{
    Cable* cable = makeCable(QStringLiteral("TPG-"));
    QVERIFY(cable);
    Task* existing = storedTask(cable, QStringLiteral("Uma Pike"));
    Task* staged = storedTask(cable, QStringLiteral("Ned Ash"));
    Task* loose = storedTask(cable, QStringLiteral("Lou Reed"));
    QVERIFY(existing && staged && loose);
    // Staged without tester: the operator has to complete it.
    staged->setTester(QString());

    TaskPageWizard host;
    QVERIFY(host.show(QSize(900, 640)));
    DataImporter& importer = host.importer;
    MemorySource& source = host.source;
    DataImportTaskPage* page = host.page;
    QAbstractButton* next = host.wizard.button(QWizard::NextButton);

    // Nothing reported yet.
    QCOMPARE(page->title(), QStringLiteral("Measurement task(s) imported"));
    QVERIFY(named<QWidget>(page, "noTaskFrame")->isVisible());
    QCOMPARE(named<Label>(page, "noTaskText")->text(),
             QStringLiteral("No measurement tasks found."));
    QVERIFY(!named<QWidget>(page, "checkBoxSelectAll")->isVisible());
    QVERIFY(!named<QWidget>(page, "uncompleteTasksFrame")->isVisible());
    QVERIFY(page->isComplete());
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[0 of 0]"));
    emit importer.taskImportRejected();
    QCOMPARE(named<Label>(page, "noTaskText")->text(),
             QStringLiteral("Measurement tasks already exist!"));
    QVERIFY(named<QWidget>(page, "noTaskFrame")->isVisible());

    // An existing task of a stored cable: its cable's group, the source's version chosen.
    source.addTask(existing->entityId(), cable->id());
    emit importer.taskUpdateNeeded(existing->entityId());
    // Shown in a pass of the event loop when the slice of the signal had no time left.
    QTRY_VERIFY(!page->isFilling());
    TaskCableGroupWidget* group = page->groupWidget(cable->id());
    QVERIFY(group);
    QTRY_VERIFY(group->isVisible());
    QCOMPARE(named<Label>(group, "cableNumberText")->text(), cable->cableNumber());
    QVERIFY(!named<QWidget>(group, "selectCableButton")->isVisible());
    QCOMPARE(page->groupOf(group), 2);
    QVERIFY(!named<QWidget>(page, "noTaskFrame")->isVisible());
    QVERIFY(named<QWidget>(page, "checkBoxSelectAll")->isVisible());
    QCOMPARE(page->tasksToUpdate(), QSet<QUuid>{existing->entityId()});
    QVERIFY(page->tasksToImport().isEmpty());
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[1 of 1]"));
    TaskInfoWidget* existingItem = taskWidget(*page, cable->id(), existing);
    QVERIFY(named<QWidget>(existingItem, "replaceNeededFrame")->isVisible());

    // A staged task without tester: the group moves up among the incomplete ones.
    const QUuid stagedQuery = QUuid::createUuid();
    importer.context()->importedTasks.insert(stagedQuery, staged->entityId());
    source.addTask(stagedQuery, cable->id());
    emit importer.taskImported(stagedQuery);
    QTRY_VERIFY(!page->isFilling());
    QCOMPARE(page->groupWidget(cable->id()), group);
    QCOMPARE(page->groupOf(group), 0);
    QVERIFY(named<QWidget>(page, "uncompleteTasksFrame")->isVisible());
    QCOMPARE(named<Label>(page, "uncompleteTasksText")->text(),
             QStringLiteral("1 uncompleted Tasks found. Please complete the missing information."));
    QVERIFY(!page->isComplete());
    QTRY_VERIFY(!next->isEnabled());
    auto* tester = named<LineEdit>(taskWidget(*page, cable->id(), staged), "testerLineEdit");
    QVERIFY(tester->text().isEmpty());
    QTest::keyClicks(tester, QStringLiteral("Ned Ash"));
    QCOMPARE(staged->tester(), QStringLiteral("Ned Ash"));
    QCOMPARE(page->groupOf(group), 2);
    QVERIFY(!named<QWidget>(page, "uncompleteTasksFrame")->isVisible());
    QVERIFY(page->isComplete());
    QTRY_VERIFY(next->isEnabled());
    // The page hands on the ids of the source, not those the tasks got here.
    QCOMPARE(page->tasksToImport(), QSet<QUuid>{stagedQuery});
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[2 of 2]"));

    // A task whose cable is not registered: the group without cable, not importable yet.
    const QUuid looseQuery = QUuid::createUuid();
    importer.context()->importedTasks.insert(looseQuery, loose->entityId());
    source.addTask(looseQuery, QUuid::createUuid());
    emit importer.taskImported(looseQuery);
    QTRY_VERIFY(!page->isFilling());
    TaskCableGroupWidget* without = page->groupWidget(QUuid());
    QVERIFY(without);
    QTRY_VERIFY(without->isVisible());
    QCOMPARE(page->groupOf(without), 1);
    QVERIFY(named<QWidget>(without, "selectCableButton")->isVisible());
    TaskInfoWidget* looseItem = taskWidget(*page, QUuid(), loose);
    QVERIFY(looseItem);
    auto* looseBox = named<CheckBox>(looseItem, "doImportCheckbox");
    QVERIFY(!looseBox->isChecked());
    QVERIFY(!looseBox->isEnabled());
    QVERIFY(loose->cableId().isNull());
    QVERIFY(page->isComplete());
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[2 of 3]"));

    // "Keep local version": the existing task goes with the tasks to import.
    QTest::mouseClick(named<RadioButton>(existingItem, "localVersionButton"), Qt::LeftButton);
    QCOMPARE(page->tasksToImport(), (QSet<QUuid>{stagedQuery, existing->entityId()}));
    QVERIFY(page->tasksToUpdate().isEmpty());

    // Select all off and on leaves the disabled box alone.
    auto* selectAll = named<CheckBox>(page, "checkBoxSelectAll");
    clickCheckBox(selectAll);
    QVERIFY(!selectAll->isChecked());
    QVERIFY(page->tasksToImport().isEmpty());
    QVERIFY(page->tasksToUpdate().isEmpty());
    QVERIFY(!named<QWidget>(existingItem, "replaceNeededFrame")->isVisible());
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[0 of 3]"));
    clickCheckBox(selectAll);
    QCOMPARE(page->tasksToImport(), (QSet<QUuid>{stagedQuery, existing->entityId()}));
    QVERIFY(!looseBox->isChecked());
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[2 of 3]"));
    QVERIFY(!saveTestImage(grabImage(&host.wizard), QStringLiteral("import-task-page.png")).isEmpty());
}

// The counts under the title follow every box, whole, in the place, font and colour of the
// wizard's subtitle, and no tick has the wizard lay itself out (it hides and shows the whole
// page, each of its widgets walked). The next page shows its own subtitle, and the task page
// its last count when it comes back.
void TestImportTaskReportPages::taskCountsFollowTheBoxesInTheSubtitlesPlace()
{
    Cable* cable = makeCable(QStringLiteral("TSC-"));
    QVERIFY(cable);
    Task* first = storedTask(cable, QStringLiteral("Ada Lark"));
    Task* second = storedTask(cable, QStringLiteral("Bo Finch"));
    QVERIFY(first && second);
    TaskPageWizard host;
    QVERIFY(host.show(QSize(900, 640)));
    QWizard& wizard = host.wizard;
    DataImportTaskPage* page = host.page;
    QWizardPage* after = wizard.page(wizard.pageIds().last());
    after->setSubTitle(QStringLiteral("Reports come next."));
    const QString sentence =
        QStringLiteral("The following tasks will be imported upon completion of this wizard. %1");

    // The wizard's own subtitle, before any count changed.
    QCOMPARE(wholeSubTitle(wizard), sentence.arg(QStringLiteral("[0 of 0]")));
    const QLabel* wizards = shownSubTitle(wizard);
    const QRect place = wizards->geometry();
    const QFont font = wizards->font();
    const QColor colour = wizards->palette().color(wizards->foregroundRole());

    for (Task* task : {first, second}) {
        host.source.addTask(task->entityId(), cable->id());
        emit host.importer.taskUpdateNeeded(task->entityId());
    }
    QTRY_VERIFY(!page->isFilling());
    QCOMPARE(wholeSubTitle(wizard), sentence.arg(QStringLiteral("[2 of 2]")));

    HideCounter layouts(page);
    auto* firstBox = named<CheckBox>(page->groupWidget(cable->id())->taskWidget(first->entityId()),
                                     "doImportCheckbox");
    const struct
    {
        CheckBox* box;
        const char* count;
    } ticks[] = {{firstBox, "[1 of 2]"},
                 {named<CheckBox>(page, "checkBoxSelectAll"), "[0 of 2]"},
                 {firstBox, "[1 of 2]"},
                 {named<CheckBox>(page, "checkBoxSelectAll"), "[2 of 2]"}};
    for (const auto& tick : ticks) {
        clickCheckBox(tick.box);
        QCOMPARE(wholeSubTitle(wizard), sentence.arg(QLatin1String(tick.count)));
        const QLabel* shown = shownSubTitle(wizard);
        QCOMPARE(shown->geometry(), place);
        QCOMPARE(shown->font(), font);
        QCOMPARE(shown->palette().color(shown->foregroundRole()), colour);
    }
    QCOMPARE(page->tasksToUpdate(), (QSet<QUuid>{first->entityId(), second->entityId()}));
    QCOMPARE(layouts.hides, 0);

    wizard.next();
    QCOMPARE(wholeSubTitle(wizard), QStringLiteral("Reports come next."));
    wizard.back();
    QCOMPARE(wholeSubTitle(wizard), sentence.arg(QStringLiteral("[2 of 2]")));
    clickCheckBox(firstBox);
    QCOMPARE(wholeSubTitle(wizard), sentence.arg(QStringLiteral("[1 of 2]")));
    QCOMPARE(shownSubTitle(wizard)->geometry(), place);
}

void TestImportTaskReportPages::reportPageKeepsTheImportersListToTheShownReports()
{
    Cable* cable = makeCable(QStringLiteral("RPG-"));
    QVERIFY(cable);
    Task* withNewer = storedTask(cable, QStringLiteral("Nia Holt"));
    Task* withSame = storedTask(cable, QStringLiteral("Sam Cole"));
    Task* twice = storedTask(cable, QStringLiteral("Tia Wren"));
    QVERIFY(withNewer && withSame && twice);
    const QDateTime imported(QDate(2026, 5, 10), QTime(8, 0));
    Report* newer = storedReport(cable, withNewer, imported.addDays(2));
    Report* same = storedReport(cable, withSame, imported.addDays(-2));
    QVERIFY(newer && same);

    DataImporter importer;
    MemorySource source;
    QVERIFY(source.install(importer));
    const QVector<QUuid>& listed = importer.reportStep().selectedReports;
    QWizard wizard;
    auto* page = new DataImportReportPage;
    wizard.addPage(page);
    page->setDataImporter(&importer);
    wizard.resize(1000, 700);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QCOMPARE(page->title(), QStringLiteral("Reports imported"));
    QVERIFY(named<QWidget>(page, "noReportFrame")->isVisible());
    QCOMPARE(named<Label>(page, "noReportText")->text(), QStringLiteral("No report to import."));
    QVERIFY(!named<QWidget>(page, "checkBoxSelectAll")->isVisible());
    QVERIFY(page->isComplete());

    // The database holds a newer report of the task: shown, not taken.
    const QUuid older = QUuid::createUuid();
    emit importer.reportToImport(older, withNewer->entityId(), imported);
    ReportInfoWidget* newerItem = page->reportWidget(withNewer->entityId());
    QVERIFY(newerItem);
    QTRY_VERIFY(newerItem->isVisible());
    QVERIFY(!named<QWidget>(page, "noReportFrame")->isVisible());
    QVERIFY(!named<QWidget>(page, "checkBoxSelectAll")->isVisible());
    QVERIFY(named<QWidget>(newerItem, "reportInDbNewerFrame")->isVisible());
    QCOMPARE(named<Label>(newerItem, "reportInDbNewerText")->text(),
             QStringLiteral("Report in Database is newer"));
    QVERIFY(!newerItem->isImportChecked());
    QVERIFY(!listed.contains(older));
    QCOMPARE(named<Label>(newerItem, "testerLabel")->text(), QStringLiteral("Nia Holt"));

    // The very same report, stored older: taken, without "found".
    emit importer.reportToImport(same->entityId(), withSame->entityId(), imported);
    ReportInfoWidget* sameItem = page->reportWidget(withSame->entityId());
    QVERIFY(sameItem);
    QTRY_VERIFY(sameItem->isVisible());
    QVERIFY(named<QWidget>(sameItem, "reportInDbOlderFrame")->isVisible());
    QVERIFY(!named<QWidget>(sameItem, "reportFoundFrame")->isVisible());
    QVERIFY(sameItem->isImportChecked());
    QVERIFY(listed.contains(same->entityId()));
    QVERIFY(named<QWidget>(page, "checkBoxSelectAll")->isVisible());

    // Of several reports of one task only the newest is shown and listed.
    const QUuid first = QUuid::createUuid();
    const QUuid earlier = QUuid::createUuid();
    const QUuid latest = QUuid::createUuid();
    emit importer.reportToImport(first, twice->entityId(), imported);
    emit importer.reportToImport(earlier, twice->entityId(), imported.addDays(-1));
    ReportInfoWidget* twiceItem = page->reportWidget(twice->entityId());
    QCOMPARE(twiceItem->reportId(), first);
    QVERIFY(listed.contains(first));
    QVERIFY(!listed.contains(earlier));
    emit importer.reportToImport(latest, twice->entityId(), imported.addDays(1));
    QCOMPARE(twiceItem->reportId(), latest);
    QVERIFY(listed.contains(latest));
    QVERIFY(!listed.contains(first));
    QCOMPARE(page->reportWidgetCount(), 3);
    QCOMPARE(importer.selectedReportCount(QUuid()), 2);

    // The boxes and select all go to the importer's list at once.
    clickCheckBox(named<CheckBox>(newerItem, "doImportCheckbox"));
    QVERIFY(listed.contains(older));
    auto* selectAll = named<CheckBox>(page, "checkBoxSelectAll");
    clickCheckBox(selectAll);
    QVERIFY(listed.isEmpty());
    clickCheckBox(selectAll);
    QCOMPARE(QSet<QUuid>(listed.cbegin(), listed.cend()),
             (QSet<QUuid>{older, same->entityId(), latest}));
    QCOMPARE(listed.size(), 3);
    QVERIFY(!saveTestImage(grabImage(&wizard), QStringLiteral("import-report-page.png")).isEmpty());

    // The stored report is shown from a copy of its file.
    {
        ModalWatch watch;
        QTest::mouseClick(named<PushButton>(newerItem, "showPreviewOfDb"), Qt::LeftButton);
        QCOMPARE(watch.dialogs, 1);
        QVERIFY(!watch.shownPdf.isEmpty());
        QVERIFY(QFileInfo(watch.shownPdf).fileName() != QStringLiteral("Report.pdf"));
    }
}

void TestImportTaskReportPages::reportPreviewStaysInsideTheSource()
{
    Cable* cable = makeCable(QStringLiteral("RPV-"));
    QVERIFY(cable);
    Task* inside = storedTask(cable, QStringLiteral("Ina Ray"));
    Task* upward = storedTask(cable, QStringLiteral("Uli Fox"));
    Task* absolute = storedTask(cable, QStringLiteral("Abe Lin"));
    QVERIFY(inside && upward && absolute);

    DataImporter importer;
    MemorySource source;
    QVERIFY(source.install(importer));
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QVERIFY(writePdf(source.folder.filePath(QStringLiteral("task-in/Report.pdf"))));
    QVERIFY(writePdf(elsewhere.filePath(QStringLiteral("Report.pdf"))));
    source.addTask(inside->entityId(), cable->id(), QStringLiteral("task-in"));
    // Both lead to a Report.pdf that exists, outside the source's folder.
    source.addTask(upward->entityId(), cable->id(),
                   QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName());
    source.addTask(absolute->entityId(), cable->id(), elsewhere.path());

    DataImportReportPage page;
    page.setDataImporter(&importer);
    page.resize(1000, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QDateTime created(QDate(2026, 7, 1), QTime(10, 0));
    for (const Task* task : {inside, upward, absolute})
        emit importer.reportToImport(QUuid::createUuid(), task->entityId(), created);

    {
        ModalWatch watch;
        QTest::mouseClick(
            named<PushButton>(page.reportWidget(inside->entityId()), "showPreviewOfImport"),
            Qt::LeftButton);
        QCOMPARE(watch.dialogs, 1);
        QCOMPARE(QFileInfo(watch.shownPdf).canonicalFilePath(),
                 QFileInfo(source.folder.filePath(QStringLiteral("task-in/Report.pdf")))
                     .canonicalFilePath());
    }
    for (const Task* task : {upward, absolute}) {
        ModalWatch watch;
        QTest::mouseClick(
            named<PushButton>(page.reportWidget(task->entityId()), "showPreviewOfImport"),
            Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(watch.dialogs, 0);
        QVERIFY(page.importPdfPath(task->entityId()).isEmpty());
    }
}

EXCHANGE_GUI_TEST_MAIN(TestImportTaskReportPages)
#include "tst_importtaskreportpages.moc"
