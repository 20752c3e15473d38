// Scenes of the import wizard over the main window: the configuration page with the program
// format and a source picked, and with the oscillating-wave format's own panel; the cable page
// over an export of the program's own format (a cable the database holds as it is, one rated
// otherwise since, one no longer held). On the pages that follow the source's tasks:
// the task page with the tasks grouped by their cable (the incomplete group first, then the
// tasks whose cable is not registered, then the complete ones), the report page with the
// reports of the import beside those stored, and the conclusion page while data load and after
// the last measurement failed. The wizard is the real one on a real importer; the source is
// held in memory and the importer's steps are played through its signals and context, as the
// page tests do.

#include "scenes.h"
#include "wizardscenes.h"

#include "exchangewizardfixture.h"
#include "filedialoganswer.h"
#include "layoutcheck.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "cables/segment.h"
#include "cables/terminator.h"
#include "db/ratingentity.h"
#include "devices/task.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/exchange/dataimportconfigurationpage.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "exchange/measurementnode.h"
#include "ui/exchange/dataimportconclusionpage.h"
#include "ui/exchange/dataimportreportpage.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/dataimportwizard.h"
#include "ui/exchange/reportinfowidget.h"
#include "ui/exchange/taskcablegroupwidget.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/progressbar.h"
#include "ui/kit/radiobutton.h"
#include "ui/mainwindow.h"

#include <QLocale>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTextEdit>

using namespace WizardScene;

namespace {

constexpr int Timeout = 5000;
// Limit in milliseconds for steps that read an exchange file, far above the limit for a reaction
// of the screen.
constexpr int SourceTimeout = 60000;
// The conclusion page settles for three seconds after its last event.
constexpr int SettleTimeout = DataImportConclusionPage::SettleInterval + 10000;

// The scene's source, kept until its wizard is gone.
struct ImportScene
{
    // Not owned here. The wizard belongs to its main window, deletes itself on closing, or is
    // deleted by StoredBySceneRemover.
    DataImportWizard* wizard = nullptr;
    // Set by openWizard, which ties its lifetime to the wizard. It stays null in the scenes that
    // openOnFormat starts, since those read a real exchange file.
    ExchangeTest::MemorySource* source = nullptr;
    // Tasks by their role in the scene.
    QHash<QString, QPointer<Task>> tasks;
    // The random ids under which the source's tasks or reports were announced to the importer, by
    // the same roles, so that a check can look them up in the importer's lists.
    QHash<QString, QUuid> queries;
    // Ids instead of pointers, because a scene may remove a cable from the database and still look
    // for it on the page. A role that was not entered gives the null id.
    QHash<QString, QUuid> cables;
    // The creation time given to the reports of the import; the stored report is dated relative to
    // it.
    QDateTime imported;
};

// One scene is held at a time. openWizard and openOnFormat replace the whole value once their
// wizard is up, so a prepare function must enter its tasks and cables after that call, or they are
// lost.
ImportScene scene;

// What a scene stored, removed when the next scene starts, so that the later scenes find the
// database as the scenes before left it. The wizard goes first, without a cancel: the
// importer's reject reloads the cable manager, whose cables the scene context holds.
struct StoredBySceneRemover
{
    // Filled by sceneCable with each cable it stored, including one that the scene itself removes
    // later.
    QList<QUuid> cables;
    // Filled by prepareReportPage, the one scene that stores a report.
    QList<QUuid> reports;
    ~StoredBySceneRemover()
    {
        // Deleting a null pointer does nothing, so a wizard that is already gone needs no test.
        // Deleting it also frees the memory source through the connection made in openWizard.
        delete shownWizard.data();
        CoreContext* core = CoreContext::existingInstance();
        // The remover can be let go when no core exists any more; then there is no database to
        // tidy up.
        if (!core)
            return;
        // The reports go before the cables they were stored for.
        for (const QUuid& id : qAsConst(reports))
            core->reportManager()->removeReport(id);
        for (const QUuid& id : qAsConst(cables)) {
            // The cable may be gone already: prepareCablePage removes one of its three after
            // exporting it.
            if (core->cableManager()->cable(id))
                core->cableManager()->removeCable(id);
        }
    }
};

// Held by the scene context only, which lets it go when the next scene starts.
std::weak_ptr<StoredBySceneRemover> storedByScene;

// A stored cable numbered from the prefix, removed again when the next scene starts.
Cable* sceneCable(SceneContext& context, const QString& prefix)
{
    // All cables of one scene share one remover. The first call of a scene finds the weak pointer
    // expired, because the context let go of the previous remover, and makes a new one; later
    // calls in the same scene find it alive.
    std::shared_ptr<StoredBySceneRemover> stored = storedByScene.lock();
    if (!stored) {
        stored = std::make_shared<StoredBySceneRemover>();
        storedByScene = stored;
        // Without this the local pointer would be the last owner: the remover would run at the end
        // of this function, taking the wizard and the cable just stored with it.
        context.keep(stored);
    }
    // Numbers as short as the field shows them whole.
    static int made = 0;
    GuiTest::CableSpec spec;
    // The counter is shared by all prefixes and is not reset between scenes, so no number comes
    // twice in a run. The first two calls with "N-" and "S-" give "N-1" and "S-2".
    spec.number = prefix + QString::number(++made);
    spec.stationAName = QStringLiteral("Ash Lane");
    spec.stationBName = QStringLiteral("Birch Road");
    Cable* cable = GuiTest::buildCable(spec);
    if (!cable)
        return nullptr;
    cable->setCableType(3);
    // buildCable has its own defaults, so the type set above must be saved again before the cable
    // is used by a scene.
    if (!cable->save())
        return nullptr;
    // Entered last, after the save, since the id is what the remover works from.
    stored->cables << cable->id();
    return cable;
}

// Opens the wizard directly on the start page with an in-memory source behind its importer, and
// starts a fresh scene. It returns null with the reason in error; in that case the scene value
// still belongs to the scene before.
DataImportWizard* openWizard(SceneContext& context, int startPage, QString* error,
                             bool withMeasurements = false)
{
    GlobalConfiguration::instance()->setShowTutorial(false);
    // The import is opened from the cable manager, whose list the layout check holds to its
    // own scenes; behind the modal wizard the window shows its first screen.
    MainWindow* window = context.newMainWindow();
    auto* wizard = new DataImportWizard(CoreContext::instance()->dataExchangeManager(), window);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    auto* source = new ExchangeTest::MemorySource;
    // The source has no parent and must be freed by hand. The destroyed signal is sent from the
    // QObject destructor, after the wizard's own destructor has run, so the source is still there
    // while the wizard class is taken down.
    QObject::connect(wizard, &QObject::destroyed, [source] { delete source; });
    // The source has to be in place before the wizard is shown, because the start page is entered
    // at that moment.
    if (!source->install(*wizard->importer())) {
        *error = QStringLiteral("the source could not be written");
        return nullptr;
    }
    // The same size as in openOnFormat, so that the pictures of all import scenes match and the
    // layout check judges one width.
    wizard->resize(1000, 640);
    // The flow with measurements, whose conclusion page follows the importer's loading.
    // The scene plays the loading itself: the end that the importer reports for its own
    // (empty) run on entering the page is kept from the page.
    if (withMeasurements) {
        // The check box is set before the wizard is shown, since the page that normally offers it
        // is skipped when the wizard starts further on.
        named<CheckBox>(wizard->configurationPage(), "taskCheckBox")->setChecked(true);
        // The null slot cuts every connection from this signal to the conclusion page and leaves
        // other receivers alone. prepareConclusion therefore has to call onImportFinished itself,
        // at the moment the scene wants the end.
        QObject::disconnect(wizard->importer(), &DataImporter::importFinished,
                            wizard->conclusionPage(), nullptr);
    } else {
        named<CheckBox>(wizard->configurationPage(), "taskCheckBox")->setChecked(false);
    }
    // QWizard goes to its start page when it is first shown, so the id must be set before
    // placeOverWindow shows it.
    wizard->setStartId(startPage);
    placeOverWindow(context, wizard);
    // A wizard that could not enter the wanted page reports another id here, which is a clearer
    // fault than a missing widget later on.
    if (wizard->currentId() != startPage) {
        *error = QStringLiteral("the wizard did not open on page %1").arg(startPage);
        return nullptr;
    }
    // Drops the roles and ids of the scene before, whose tasks and cables must not be found by
    // this scene's checks.
    scene = ImportScene();
    scene.wizard = wizard;
    scene.source = source;
    return wizard;
}

// Stores a task of the cable with a fixed creation time, so that the pictures do not change from
// day to day, and enters it under its role.
Task* sceneTask(Cable* cable, const QString& role, const QString& tester, QString* error)
{
    Task* task = ExchangeTest::storedTask(cable, tester,
                                          QDateTime(QDate(2026, 4, 2), QTime(14, 5)));
    if (!task)
        *error = QStringLiteral("the task \"%1\" could not be stored").arg(role);
    // A task that could not be stored is entered as null; the callers stop on the null result
    // before they look the role up.
    scene.tasks.insert(role, task);
    return task;
}

// A task the importer staged as new under the query id; its node belongs to the cable.
void stageTask(const QString& role, const QUuid& cableId)
{
    DataImporter* importer = scene.wizard->importer();
    // The source knows the task by this id, the database by the entity id. The map in the context
    // leads from the one to the other, as for a task imported as new.
    const QUuid query = QUuid::createUuid();
    importer->context()->importedTasks.insert(query, scene.tasks.value(role)->entityId());
    scene.source->addTask(query, cableId);
    scene.queries.insert(role, query);
    // Sent last: the context, the source and the scene are filled by now, so whoever handles the
    // signal finds the task, its node and its cable.
    emit importer->taskImported(query);
}

// The source's task measured on that day, for the version texts of an existing task.
void addMeasurement(const QSharedPointer<TaskNode>& node, const QDateTime& createdAt)
{
    // Only the creation time is filled in. It is what the page shows as the date of the source's
    // version, which checkTaskPage looks for in the button's text.
    auto measurement = QSharedPointer<MeasurementNode>::create();
    MeasurementInfo info;
    info.createdAt = createdAt;
    measurement->setInfo(info);
    node->addChild(measurement);
}

bool prepareTaskPage(SceneContext& context, QString* error)
{
    // The wizard comes before the cables and tasks because openWizard resets the scene they are
    // entered in.
    DataImportWizard* wizard = openWizard(context, DataImportWizard::TaskPageId, error);
    if (!wizard)
        return false;
    Cable* first = sceneCable(context, QStringLiteral("N-"));
    Cable* second = sceneCable(context, QStringLiteral("S-"));
    if (!first || !second) {
        *error = QStringLiteral("the cables could not be stored");
        return false;
    }
    scene.cables.insert(QStringLiteral("first"), first->id());
    scene.cables.insert(QStringLiteral("second"), second->id());
    // Three tasks share the first cable or start there, one belongs to the second. The chain stops
    // at the first task that fails, with its reason in error.
    if (!sceneTask(second, QStringLiteral("existing"), QStringLiteral("Ada Brooks"), error) ||
        !sceneTask(first, QStringLiteral("loose"), QStringLiteral("Lena Ortiz"), error) ||
        !sceneTask(first, QStringLiteral("complete"), QStringLiteral("Mia Grant"), error) ||
        !sceneTask(first, QStringLiteral("incomplete"), QStringLiteral("Noah Pratt"), error))
        return false;
    // The source's task carries no tester: the operator has to name one.
    scene.tasks.value(QStringLiteral("incomplete"))->setTester(QString());

    DataImporter* importer = wizard->importer();
    // The stored task the source holds a newer version of.
    Task* existing = scene.tasks.value(QStringLiteral("existing"));
    // Unlike in stageTask, the source's node carries the id of the stored task itself. That makes
    // it a newer version of a task the database holds and not a new one.
    const QSharedPointer<TaskNode> node = scene.source->addTask(existing->entityId(), second->id());
    addMeasurement(node, QDateTime(QDate(2026, 6, 9), QTime(11, 40)));
    // Entered before the signal, so that the page finds the task among the candidates when it
    // handles taskUpdateNeeded.
    importer->context()->updateCandidates.insert(existing->entityId());
    emit importer->taskUpdateNeeded(existing->entityId());
    // A task of a cable the database does not hold.
    stageTask(QStringLiteral("loose"), QUuid::createUuid());
    // The tasks arrive in another order than the page has to show them: the complete group came
    // first, the incomplete task comes last. The order seen in checkTaskPage is therefore the
    // page's own work.
    stageTask(QStringLiteral("complete"), first->id());
    stageTask(QStringLiteral("incomplete"), first->id());
    SceneContext::settle();
    // Incomplete once every task is shown, not merely while the page still fills.
    return SceneContext::waitFor(
        [wizard] {
            // Both conditions are needed: a page that is still filling can be incomplete for a
            // moment although some tasks have no row yet.
            return !wizard->taskPage()->isFilling() && !wizard->taskPage()->isComplete();
        },
        Timeout);
}

// The row of a task inside the group of a cable, both given by role. Null if the group, the task
// or its row is missing, which the checks report as a fault.
TaskInfoWidget* taskItem(const QString& role, const QString& cable)
{
    // A role that was not entered gives the null id, and under that id the page keeps the group
    // without a cable.
    const TaskCableGroupWidget* group =
        scene.wizard->taskPage()->groupWidget(scene.cables.value(cable));
    const Task* task = scene.tasks.value(role);
    return group && task ? group->taskWidget(task->entityId()) : nullptr;
}

// An empty string means no fault. The checks call it last, so that wrong content is reported
// before a fault of the layout; cut texts are reported before the other layout faults, which are
// joined into one line.
QString layoutOfWizard()
{
    const QString whole = checkShownTextsWhole(scene.wizard);
    if (!whole.isEmpty())
        return whole;
    const QStringList faults = GuiTest::layoutFaults({scene.wizard});
    return faults.isEmpty() ? QString() : faults.join(QStringLiteral("; "));
}

QString checkTaskPage(const QImage& picture, SceneContext& context)
{
    const QString drawn = checkWizardDrawn(picture, context);
    if (!drawn.isEmpty())
        return drawn;
    DataImportTaskPage* page = scene.wizard->taskPage();
    if (scene.wizard->currentId() != DataImportWizard::TaskPageId ||
        page->title() != QStringLiteral("Measurement task(s) imported"))
        return QStringLiteral("the wizard is not on its task page");
    // The first cable holds a complete and an incomplete task; one task with a missing entry is
    // enough to make the whole group incomplete.
    TaskCableGroupWidget* incomplete = page->groupWidget(scene.cables.value(QStringLiteral("first")));
    // The cable id of the loose task matches no stored cable, so its group is found under the null
    // id.
    TaskCableGroupWidget* without = page->groupWidget(QUuid());
    TaskCableGroupWidget* complete = page->groupWidget(scene.cables.value(QStringLiteral("second")));
    if (!incomplete || !without || !complete)
        return QStringLiteral("a cable group is missing");
    // The groups stand one below the other: incomplete, without cable, complete.
    QWidget* content = named<QWidget>(page, "contentWidget");
    // The groups may have different parents, so their own y values cannot be compared. Mapped to
    // the common content widget, they can.
    const int top = incomplete->mapTo(content, QPoint()).y();
    const int middle = without->mapTo(content, QPoint()).y();
    const int bottom = complete->mapTo(content, QPoint()).y();
    if (!(top < middle && middle < bottom))
        return QStringLiteral("the groups stand at %1, %2, %3").arg(top).arg(middle).arg(bottom);
    // groupOf gives the place of the layout that holds the group: 0 for incomplete, 1 for without
    // cable, 2 for complete. This catches a group that looks right but lies in a neighbour's
    // layout.
    if (page->groupOf(incomplete) != 0 || page->groupOf(without) != 1 ||
        page->groupOf(complete) != 2)
        return QStringLiteral("a group lies in the wrong layout");
    // What the operator reads first is the incomplete group, at the top of the scroll area.
    auto* area = named<QScrollArea>(page, "scrollArea");
    const QRect seen = area->viewport()->rect();
    // The position is taken relative to the viewport and so changes with scrolling, unlike the
    // order tested above.
    const QRect first(incomplete->mapTo(area->viewport(), QPoint()), incomplete->size());
    // The group must be partly visible and begin in the upper half. In a viewport 400 high a top
    // of 200 passes and 201 does not; a negative top passes while some of the group is still seen.
    if (!seen.intersects(first) || first.top() > seen.height() / 2)
        return QStringLiteral("the incomplete group is not at the top of the list");
    // The number is read from the cable manager because it holds a running counter and differs
    // with the scenes that ran before.
    if (named<Label>(incomplete, "cableNumberText")->text() !=
        CoreContext::instance()->cableManager()->cable(scene.cables.value("first"))->cableNumber())
        return QStringLiteral("the incomplete group names another cable");
    // The text counts tasks and not groups: the incomplete group holds two tasks, of which one
    // lacks its tester.
    auto* frame = named<QWidget>(page, "uncompleteTasksFrame");
    if (!frame->isVisible() ||
        named<Label>(page, "uncompleteTasksText")->text() !=
            QStringLiteral("1 uncompleted Tasks found. Please complete the missing information."))
        return QStringLiteral("the frame does not count the one incomplete task");
    // The empty entry field shows that the missing tester is left for the operator and not filled
    // in by the page.
    TaskInfoWidget* missing = taskItem(QStringLiteral("incomplete"), QStringLiteral("first"));
    if (!missing || !named<LineEdit>(missing, "testerLineEdit")->text().isEmpty())
        return QStringLiteral("the incomplete task shows a tester");
    // The task without cable: its box off and disabled until a cable is chosen.
    const Task* looseTask = scene.tasks.value(QStringLiteral("loose"));
    TaskInfoWidget* loose = without->taskWidget(looseTask->entityId());
    // Null if the row is missing, which the next condition tests before it looks at the box.
    auto* looseBox = loose ? named<CheckBox>(loose, "doImportCheckbox") : nullptr;
    if (!looseBox || looseBox->isChecked() || looseBox->isEnabled())
        return QStringLiteral("the task without cable can be imported");
    // Choosing a cable is the one way to make the loose task importable, so the group must offer
    // the button.
    if (!named<QWidget>(without, "selectCableButton")->isVisible())
        return QStringLiteral("the group without cable offers no cable");
    // The existing task: the source's version chosen, both versions dated.
    TaskInfoWidget* existing = taskItem(QStringLiteral("existing"), QStringLiteral("second"));
    if (!existing || !named<QWidget>(existing, "replaceNeededFrame")->isVisible())
        return QStringLiteral("the existing task is not marked");
    // For a task that exists on both sides the page offers two versions; the one from the source
    // has to be the chosen one without a click.
    auto* importVersion = named<RadioButton>(existing, "importVersionButton");
    // Formatted with the system locale, as the page does it, so the check holds on machines with
    // other date formats. The text is searched for the day because the button has more words than
    // that.
    const QString day =
        QLocale::system().toString(QDate(2026, 6, 9), QLocale::ShortFormat);
    if (!importVersion->isChecked() || !importVersion->text().contains(day))
        return QStringLiteral("the import version reads \"%1\", checked %2")
            .arg(importVersion->text())
            .arg(importVersion->isChecked());
    // The four are the stored task with a newer version and the three staged as new.
    const QString count = ExchangeTest::subTitleCount(*scene.wizard);
    if (count != QStringLiteral("[3 of 4]"))
        return QStringLiteral("the subtitle counts %1").arg(count);
    // The missing tester has to hold the operator on this page.
    QAbstractButton* next = scene.wizard->button(QWizard::NextButton);
    if (next->isEnabled())
        return QStringLiteral("Next is available with an incomplete task");
    return layoutOfWizard();
}

bool prepareReportPage(SceneContext& context, QString* error)
{
    // As on the task page, the wizard comes first because it resets the scene.
    DataImportWizard* wizard = openWizard(context, DataImportWizard::ReportPageId, error);
    if (!wizard)
        return false;
    Cable* cable = sceneCable(context, QStringLiteral("R-"));
    if (!cable) {
        *error = QStringLiteral("the cable could not be stored");
        return false;
    }
    if (!sceneTask(cable, QStringLiteral("newer"), QStringLiteral("Nora Hale"), error) ||
        !sceneTask(cable, QStringLiteral("new"), QStringLiteral("Ivy Chen"), error))
        return false;
    // A fixed time, from which the stored report's date and the dates in the check are counted.
    scene.imported = QDateTime(QDate(2026, 5, 10), QTime(8, 15));
    // The database holds a newer report of the first task, none of the second. (Both rows fit
    // the page at every font size: a row cut at the foot of the list is not judged.)
    Report* newer = ExchangeTest::storedReport(cable, scene.tasks.value(QStringLiteral("newer")),
                                               scene.imported.addDays(3));
    if (!newer) {
        *error = QStringLiteral("the stored reports could not be made");
        return false;
    }
    // sceneCable made the remover earlier in this scene, so the weak pointer is normally alive.
    // The report is listed so that it is removed ahead of its cable.
    if (std::shared_ptr<StoredBySceneRemover> stored = storedByScene.lock())
        stored->reports << newer->entityId();
    DataImporter* importer = wizard->importer();
    // Both reports get the same creation time; they differ only in what the database holds for
    // their task. The id is entered in the scene before the signal, because the check needs it to
    // find the report in the importer's list.
    for (const QString& role : {QStringLiteral("newer"), QStringLiteral("new")}) {
        const QUuid report = QUuid::createUuid();
        scene.queries.insert(role, report);
        emit importer->reportToImport(report, scene.tasks.value(role)->entityId(), scene.imported);
    }
    // Lets the page handle the two signals and lay out its rows before the picture is taken.
    SceneContext::settle();
    return true;
}

QString checkReportPage(const QImage& picture, SceneContext& context)
{
    const QString drawn = checkWizardDrawn(picture, context);
    if (!drawn.isEmpty())
        return drawn;
    DataImportReportPage* page = scene.wizard->reportPage();
    if (scene.wizard->currentId() != DataImportWizard::ReportPageId ||
        page->title() != QStringLiteral("Reports imported"))
        return QStringLiteral("the wizard is not on its report page");
    // One row for each report announced. The stored report has no row of its own; it appears
    // beside the imported one of the same task.
    if (page->reportWidgetCount() != 2)
        return QStringLiteral("%1 report rows are shown").arg(page->reportWidgetCount());
    const QString importedDay = QLocale::system().toString(scene.imported, QLocale::ShortFormat);
    // The importer's own list of what will be imported. It is read beside the check boxes, since a
    // box that does not reach this list would have no effect.
    const QVector<QUuid>& listed = scene.wizard->importer()->reportStep().selectedReports;
    // What one row is expected to show. The loop below runs the same tests on both rows.
    struct Row
    {
        // The key of the row's task and report in the scene.
        const char* role;
        const char* tester;
        // Expected for the check box and equally for the entry in the importer's list.
        bool checked;
        bool newerShown;
        bool olderShown;
        // Days by which the stored report is younger than the imported one; 0 stands for no stored
        // report.
        int storedDays;
    };
    // The stored report of the first task is three days younger, so its row starts unchecked with
    // the newer frame shown. The second task has none, so its row is checked and shows neither
    // frame.
    for (const Row& row : {Row{"newer", "Nora Hale", false, true, false, 3},
                           Row{"new", "Ivy Chen", true, false, false, 0}}) {
        const QString role = QLatin1String(row.role);
        // The page finds a row by the id of the task, not by the id of the report.
        ReportInfoWidget* item = page->reportWidget(scene.tasks.value(role)->entityId());
        if (!item || !item->isVisible())
            return QStringLiteral("the report of the %1 task is not shown").arg(role);
        // The tester comes from the task and the date from the signal, so this shows that the two
        // were brought together in the right row.
        if (named<Label>(item, "testerLabel")->text() != QLatin1String(row.tester) ||
            named<Label>(item, "createdAtLabel")->text() != importedDay)
            return QStringLiteral("the %1 report's row reads \"%2\", \"%3\"")
                .arg(role, named<Label>(item, "testerLabel")->text(),
                     named<Label>(item, "createdAtLabel")->text());
        // The box and the list must agree with each other and with the expectation; a difference
        // in either is reported.
        if (item->isImportChecked() != row.checked ||
            listed.contains(scene.queries.value(role)) != row.checked)
            return QStringLiteral("the %1 report's box or list entry is wrong").arg(role);
        // At most one of the two frames may be visible, and neither when the database has no
        // report of the task.
        if (named<QWidget>(item, "reportInDbNewerFrame")->isVisible() != row.newerShown ||
            named<QWidget>(item, "reportInDbOlderFrame")->isVisible() != row.olderShown)
            return QStringLiteral("the %1 report is set wrongly against the database").arg(role);
        auto* stored = named<Label>(item, "createdAtDatabaseLabel");
        // The stored date and the stored preview are expected just in the row that has a stored
        // report.
        const bool withStored = row.storedDays != 0;
        // The text is compared only when a stored report is expected; a hidden label may hold any
        // text. For the first row the expected day is the import's plus three.
        if (stored->isVisible() != withStored ||
            (withStored &&
             stored->text() != QLocale::system().toString(scene.imported.addDays(row.storedDays),
                                                          QLocale::ShortFormat)))
            return QStringLiteral("the %1 report's stored date reads \"%2\"")
                .arg(role, stored->text());
        if (named<QWidget>(item, "showPreviewOfDb")->isVisible() != withStored)
            return QStringLiteral("the %1 report's stored preview button is wrong").arg(role);
    }
    // Only the row with the younger stored report has this text on show, so it is read outside the
    // loop.
    if (named<Label>(page->reportWidget(scene.tasks.value("newer")->entityId()),
                     "reportInDbNewerText")
            ->text() != QStringLiteral("Report in Database is newer"))
        return QStringLiteral("the newer report is not named so");
    // With rows in the list, selecting all must be offered and the note for an empty list must be
    // hidden.
    if (!named<QWidget>(page, "checkBoxSelectAll")->isVisible() ||
        named<QWidget>(page, "noReportFrame")->isVisible())
        return QStringLiteral("select all or the empty frame is wrong");
    return layoutOfWizard();
}

// The conclusion page while two tasks load: the first with a calibration, two measurements of
// which one failed and a report; the second under way. `toEnd` plays the rest, the last
// measurement failing.
bool prepareConclusion(SceneContext& context, QString* error, bool toEnd)
{
    // Asks for the flow with measurements, in which openWizard has cut the importer's own end
    // signal from the page. The steps below take the place of a real import.
    DataImportWizard* wizard =
        openWizard(context, DataImportWizard::ConclusionPageId, error, /*withMeasurements=*/true);
    if (!wizard)
        return false;
    Cable* cable = sceneCable(context, QStringLiteral("L-"));
    if (!cable) {
        *error = QStringLiteral("the cable could not be stored");
        return false;
    }
    if (!sceneTask(cable, QStringLiteral("first"), QStringLiteral("Ray Dunn"), error) ||
        !sceneTask(cable, QStringLiteral("second"), QStringLiteral("Eve Marsh"), error))
        return false;
    DataImporter* importer = wizard->importer();
    ImportContext* import = importer->context();
    const QUuid first = scene.tasks.value(QStringLiteral("first"))->entityId();
    const QUuid second = scene.tasks.value(QStringLiteral("second"))->entityId();
    import->importedTasks.insert(QUuid::createUuid(), first);
    import->importedTasks.insert(QUuid::createUuid(), second);
    import->measurementQueries.insert(first, {1, 2, 3});
    import->measurementQueries.insert(second, {4, 5});
    // Queries 1 to 3 belong to the first task, 4 and 5 to the second. Query 1 alone gets semantic
    // 2, which the log counts as a calibration; the other four count as measurements.
    for (int query = 1; query <= 5; ++query) {
        auto node = QSharedPointer<MeasurementNode>::create();
        MeasurementInfo info;
        info.semantic = query == 1 ? 2 : 0;
        node->setInfo(info);
        // The reader must know each query before the signals are sent, so that its semantic can be
        // looked up from the number in the signal.
        scene.source->reader.measurements.insert(query, node);
    }
    const QUuid report = QUuid::createUuid();
    // The report is tied to the first task and also selected; the log of that task then counts one
    // report.
    importer->reportStep().reportTasks.insert(report, first);
    importer->reportStep().selectedReports << report;
    TaskImportStep& step = importer->taskStep();

    // The queue holds the tasks that are not done yet. The tasks are taken out of it as the scene
    // goes on, so it has to match the signals at each step.
    step.taskQueue = {first, second};
    emit importer->taskDataLoadingStarted(first);
    emit importer->reportImportFinished(report);
    // All three are asked for before the first one ends, so that the page sees several
    // measurements under way at once.
    for (int query = 1; query <= 3; ++query)
        emit importer->measurementDataRequested(query, 1);
    emit importer->measurementImportFinished(1, 1);
    emit importer->measurementImportFinished(2, 1);
    // The failure writes a line of its own in the log, ahead of the task's count of measurements.
    emit importer->measurementImportFailed(3, 1);
    // Taken out before the end of the task is announced, so that a listener counting the queue
    // finds one of two tasks left.
    step.taskQueue.removeFirst();
    emit importer->taskDataLoadingFinished(first);
    emit importer->taskDataLoadingStarted(second);
    emit importer->measurementDataRequested(4, 1);
    emit importer->measurementDataRequested(5, 1);
    // One of the second task's two measurements is done and the other stays open, which keeps the
    // task's bar between its ends.
    emit importer->measurementImportFinished(4, 1);
    // The second one's files take long to copy.
    emit importer->measurementImportProgress(5, 1400000000, 2100000000);
    // The loading scene stops here, with query 5 in the middle of its copy. The signals are not
    // followed by an end, so the page stays in this state for the picture.
    if (!toEnd) {
        SceneContext::settle();
        return true;
    }
    // The failure comes while the copy's bar is shown, and checkConclusionFailed expects the bar
    // to be gone afterwards.
    emit importer->measurementImportFailed(5, 1);
    // Emptied ahead of the last signal, for the same reason as after the first task.
    step.taskQueue.clear();
    emit importer->taskDataLoadingFinished(second);
    // Called directly, because openWizard disconnected the importer's signal from this slot.
    wizard->conclusionPage()->onImportFinished();
    QAbstractButton* finish = wizard->button(QWizard::FinishButton);
    // Finish is released only after the page has been quiet for its settle interval, so this limit
    // is that interval plus ten seconds.
    if (!SceneContext::waitFor([finish] { return finish->isEnabled(); }, SettleTimeout)) {
        *error = QStringLiteral("Finish did not become available after the failed measurement");
        return false;
    }
    return true;
}

// The log as separate lines. A blank line between two tasks becomes an empty entry, which the
// expected lists write as QString().
QStringList conclusionLines()
{
    return named<QTextEdit>(scene.wizard->conclusionPage(), "conclusionText")
        ->toPlainText()
        .split(QLatin1Char('\n'));
}

QString checkConclusionCommon(const QImage& picture, SceneContext& context,
                              const QStringList& expected)
{
    const QString drawn = checkWizardDrawn(picture, context);
    if (!drawn.isEmpty())
        return drawn;
    if (scene.wizard->currentId() != DataImportWizard::ConclusionPageId)
        return QStringLiteral("the wizard is not on its conclusion page");
    const QStringList lines = conclusionLines();
    // The whole log is compared, so a missing line, an extra one or a changed order fails. The
    // fault joins the lines with a bar to stay on one line.
    if (lines != expected)
        return QStringLiteral("the log reads \"%1\"").arg(lines.join(QStringLiteral("|")));
    return QString();
}

QString checkConclusionLoading(const QImage& picture, SceneContext& context)
{
    // The first task's queries were one calibration, one good and one failed measurement. The log
    // still says 2 measurements, so the failed one is counted too; the second task has so far
    // ended query 4 only.
    const QString common = checkConclusionCommon(
        picture, context,
        {QStringLiteral("Import started"), QString(), QStringLiteral("Task import started"),
         QStringLiteral(" - 1 Calibration measurement imported"),
         QStringLiteral(" - 1 Report imported"), QStringLiteral("Import of measurement failed."),
         QStringLiteral(" - 2 Measurements imported"), QStringLiteral("Task import finished"),
         QString(), QStringLiteral("Task import started"),
         QStringLiteral(" - 0 Calibration measurements imported"),
         QStringLiteral(" - 0 Reports imported"), QStringLiteral(" - 1 Measurement imported")});
    if (!common.isEmpty())
        return common;
    // One task of two done; of the second, one measurement of two.
    auto* total = named<ProgressBar>(scene.wizard->conclusionPage(), "totalImportProgressBar");
    auto* small = named<ProgressBar>(scene.wizard->conclusionPage(), "importProgressBar");
    // The maximum is the number of tasks and the value the number of tasks ended.
    if (total->maximum() != 2 || total->value() != 1)
        return QStringLiteral("the total bar stands at %1 of %2")
            .arg(total->value())
            .arg(total->maximum());
    // Only the range is tested, since the exact steps of this bar are the page's own affair: it
    // must have left its start and not reached its end.
    if (small->value() <= small->minimum() || small->value() >= small->maximum())
        return QStringLiteral("the task's bar stands at %1 of %2")
            .arg(small->value())
            .arg(small->maximum());
    // A second task is still under way, so leaving the wizard by Finish must not be possible.
    if (scene.wizard->button(QWizard::FinishButton)->isEnabled())
        return QStringLiteral("Finish is available while data load");
    // Two thirds of the long copy.
    auto* copy = named<ProgressBar>(scene.wizard->conclusionPage(), "copyProgressBar");
    auto* copyText = named<Label>(scene.wizard->conclusionPage(), "copyProgressLabel");
    // 1400000000 of 2100000000 bytes is 0.6667, which times 100 rounds to 67. Rounding keeps the
    // comparison free of the inexact fraction.
    if (!copy->isVisible() || qRound(copy->fraction() * 100) != 67)
        return QStringLiteral("the copy's bar is %1 at %2 %")
            .arg(copy->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
            .arg(copy->fraction() * 100);
    // The sizes are counted in units of 1000000000 bytes, so the two numbers read 1.4 GB and 2.1
    // GB.
    if (copyText->text() != QStringLiteral("Copying measurement data: 1.4 GB of 2.1 GB"))
        return QStringLiteral("the copy's line reads \"%1\"").arg(copyText->text());
    return layoutOfWizard();
}

QString checkConclusionFailed(const QImage& picture, SceneContext& context)
{
    // The second task now also has its failure line, and its count rises from 1 to 2 with the
    // failed query 5. The end of the import is written after a blank line.
    const QString common = checkConclusionCommon(
        picture, context,
        {QStringLiteral("Import started"), QString(), QStringLiteral("Task import started"),
         QStringLiteral(" - 1 Calibration measurement imported"),
         QStringLiteral(" - 1 Report imported"), QStringLiteral("Import of measurement failed."),
         QStringLiteral(" - 2 Measurements imported"), QStringLiteral("Task import finished"),
         QString(), QStringLiteral("Task import started"),
         QStringLiteral(" - 0 Calibration measurements imported"),
         QStringLiteral(" - 0 Reports imported"), QStringLiteral("Import of measurement failed."),
         QStringLiteral(" - 2 Measurements imported"), QStringLiteral("Task import finished"),
         QString(), QStringLiteral("Import Finished!")});
    if (!common.isEmpty())
        return common;
    // A failed measurement counts as done for the bars: both must be full, or the import would
    // look unfinished for good.
    for (const char* name : {"totalImportProgressBar", "importProgressBar"}) {
        auto* bar = named<ProgressBar>(scene.wizard->conclusionPage(), name);
        // A bar at 0 of 0 is not taken as full.
        if (bar->maximum() <= 0 || bar->value() != bar->maximum())
            return QStringLiteral("%1 stands at %2 of %3")
                .arg(QLatin1String(name))
                .arg(bar->value())
                .arg(bar->maximum());
    }
    if (!scene.wizard->button(QWizard::FinishButton)->isEnabled())
        return QStringLiteral("Finish is not available");
    // The frame around bar and label is tested, so neither may remain.
    if (named<QWidget>(scene.wizard->conclusionPage(), "copyProgressFrame")->isVisible())
        return QStringLiteral("the copy's bar is still shown after the copy failed");
    return layoutOfWizard();
}

// The cables written through the program format into a new folder of the run; the folder, or
// empty with the reason.
QString exportCables(const QList<Cable*>& cables, QString* error)
{
    // A short path, which the format's panel shows whole wherever the build lies: the run's own
    // temporary folder is inside the build tree, as long as the clone's path makes it.
    static QTemporaryDir root(QStringLiteral("/tmp/cvs-XXXXXX"));
    // The folder is made once for the run and removed when the program ends; a failure to make it
    // is reported at each call.
    if (!root.isValid()) {
        *error = QStringLiteral("no short source folder could be made: ") + root.errorString();
        return QString();
    }
    // Each export of the run gets its own folder, src1, src2 and so on, so that one scene does not
    // read another's file.
    static int made = 0;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("src%1").arg(++made));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // The export needs no wizard here: the format puts its panel into this bare widget. It is
    // declared before the exporter and so destroyed after it, which keeps the panel's parent alive
    // as long as the exporter.
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    DataExporter exporter;
    // prepareExport has to succeed and leave a session behind, since the session makes the panel
    // and holds the settings.
    if (!CoreContext::instance()->dataExchangeManager()->prepareExport(&exporter, &panel) ||
        !exporter.session()) {
        *error = QStringLiteral("the program format cannot export");
        return QString();
    }
    exporter.session()->createConfigurationWidget(layout);
    // The panel must be on screen for the click on its button to work.
    panel.show();
    {
        // Set up before the click that opens the dialog. The export must not start before the
        // folder has been entered this way.
        FileDialogAnswer answer(folder, QStringLiteral("x"), 20000);
        auto* browse = panel.findChild<PushButton*>(QStringLiteral("selectDataPathButton"));
        if (!browse) {
            *error = QStringLiteral("the program format's panel is missing");
            return QString();
        }
        QTest::mouseClick(browse, Qt::LeftButton);
    }
    for (const Cable* cable : cables)
        exporter.context()->addCable(cable->id());
    // The spy stands before the start, so that it also catches an end reported from within
    // start().
    QSignalSpy finished(&exporter, &DataExporter::exportFinished);
    exporter.start();
    // Three things make a good export: the end was reported within a minute, its first argument is
    // true, and the data file is there. The order matters, as the signal's arguments can be read
    // only once there is one.
    if (!SceneContext::waitFor([&finished] { return !finished.isEmpty(); }, 60000) ||
        !finished.first().first().toBool() ||
        !QFileInfo::exists(folder + QStringLiteral("/data.keld"))) {
        *error = QStringLiteral("the export did not finish");
        return QString();
    }
    return folder;
}

// Every segment and end of the cable rated with the value, stored.
bool rate(Cable* cable, double value)
{
    // A new rating with a new id on each call. prepareCablePage rates the same cable twice and
    // needs the second rating to differ from the exported one.
    Db::RatingEntity rating(QUuid::createUuid());
    rating.setCableId(cable->id());
    // Each segment is entered under its own phase.
    for (const Segment* segment : cable->allSegments())
        rating.setSegmentValue(segment->phaseIndex(), segment->id(), value);
    // The two ends are rated once for each phase, because their values are kept by phase as well.
    for (int phase = 0; phase < int(cable->phaseCount()); ++phase) {
        rating.setTerminationAValue(phase, cable->terminationA()->id(), value);
        rating.setTerminationBValue(phase, cable->terminationB()->id(), value);
    }
    cable->setRating(rating);
    // The rating reaches the database only with this save; its result tells the caller whether it
    // did.
    return cable->save();
}

// The wizard on its configuration page with the program format, before the import scenes' own
// memory source takes over.
DataImportWizard* openOnFormat(SceneContext& context)
{
    GlobalConfiguration::instance()->setShowTutorial(false);
    // The import is opened from the cable manager, whose list the layout check holds to its
    // own scenes; behind the modal wizard the window shows its first screen.
    MainWindow* window = context.newMainWindow();
    auto* wizard = new DataImportWizard(CoreContext::instance()->dataExchangeManager(), window);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->resize(1000, 640);
    // No start id is set, unlike in openWizard, so the wizard opens on its first page.
    placeOverWindow(context, wizard);
    // Replaces the scene after the wizard is up. The source stays null here, as the importer reads
    // through the chosen format.
    scene = ImportScene();
    scene.wizard = wizard;
    return wizard;
}

// The exchange file picked through the program format's panel, as the operator picks it.
bool pickSource(DataImportWizard* wizard, const QString& folder, QString* error)
{
    // The button belongs to the program format's panel, so it is found only while that format is
    // chosen.
    auto* pick =
        wizard->configurationPage()->findChild<PushButton*>(QStringLiteral("selectDataPathButton"));
    if (!pick) {
        *error = QStringLiteral("the program format's panel is missing");
        return false;
    }
    // It lives to the end of the function and not just for the click, because the wait below asks
    // it whether the dialog was answered.
    FileDialogAnswer answer(folder, QStringLiteral("Corvane Import File"), 20000);
    QTest::mouseClick(pick, Qt::LeftButton);
    if (!SceneContext::waitFor([&answer] { return answer.answered(); }, 25000)) {
        *error = QStringLiteral("the file dialog was not answered");
        return false;
    }
    // The closed dialog hands the focus back to the wizard, as a window manager does.
    if (!activateWizard(wizard)) {
        *error = QStringLiteral("the wizard did not become the active window again");
        return false;
    }
    // The scenes' sources hold cables only, whose measurements cannot be asked for.
    auto* tasks = named<CheckBox>(wizard->configurationPage(), "taskCheckBox");
    // A click toggles the box, so it is sent only if the box is checked.
    if (tasks->isChecked())
        ExchangeTest::clickCheckBox(tasks);
    // Read a second time to make sure that the click was taken; a disabled box would have ignored
    // it.
    if (tasks->isChecked()) {
        *error = QStringLiteral("\"Import Measurements\" could not be cleared");
        return false;
    }
    return true;
}

QAbstractButton* commitButton(QWizard* wizard)
{
    QAbstractButton* commit = wizard->button(QWizard::CommitButton);
    // QWizard shows Commit in place of Next on a page marked as a commit page. The visible one is
    // what the operator presses, so the scenes work with either.
    return commit && commit->isVisible() ? commit : wizard->button(QWizard::NextButton);
}

bool prepareConfigurationProgram(SceneContext& context, QString* error)
{
    Cable* cable = sceneCable(context, QStringLiteral("C-"));
    if (!cable) {
        *error = QStringLiteral("the cable could not be stored");
        return false;
    }
    // The export runs before the import wizard opens, because the file must exist before it can be
    // picked. The cable stays in the database, and for this page that makes no difference.
    const QString folder = exportCables({cable}, error);
    if (folder.isEmpty())
        return false;
    DataImportWizard* wizard = openOnFormat(context);
    if (!pickSource(wizard, folder, error))
        return false;
    // Reading the source is work of its own, longer than a reaction of the screen.
    QAbstractButton* next = commitButton(wizard);
    // The button becomes available once the source has been read, so this is also the wait for the
    // reading. The button was looked up after picking the source.
    if (!SceneContext::waitFor([next] { return next->isEnabled(); }, SourceTimeout)) {
        *error = QStringLiteral("the source was not taken");
        return false;
    }
    return true;
}

QString checkConfigurationProgram(const QImage& picture, SceneContext& context)
{
    const QString drawn = checkWizardDrawn(picture, context);
    if (!drawn.isEmpty())
        return drawn;
    DataImportConfigurationPage* page = scene.wizard->configurationPage();
    // Page 0 is where a wizard opened without a start id begins.
    if (scene.wizard->currentId() != 0 || page->title() != QStringLiteral("Import Settings"))
        return QStringLiteral("the wizard is not on its configuration page");
    auto* table = named<QTableWidget>(page, "formatTableWidget");
    // Row 0 has to be both the current row and the one whose format the page reports; the first
    // alone would not prove that the choice took effect.
    if (table->rowCount() < 1 || table->currentRow() != 0 ||
        page->selectedFormat() != GlobalConfiguration::defaultExchangeFormatUuid())
        return QStringLiteral("the program format is not the first and chosen format");
    // The hint asks for a file and has to go once one is picked; checkConfigurationOndix tests the
    // opposite case.
    if (named<QWidget>(page, "configHintLabel")->isVisible())
        return QStringLiteral("the hint is shown with a source picked");
    if (!named<CheckBox>(page, "cableCheckBox")->isChecked())
        return QStringLiteral("\"Import Cables\" is not checked");
    QAbstractButton* next = commitButton(scene.wizard);
    // The text is compared too, because the button may be the commit button, which must read like
    // an ordinary Next.
    if (!next->isEnabled() || next->text() != QStringLiteral("Next"))
        return QStringLiteral("Next is not available");
    return layoutOfWizard();
}

// This scene stores nothing and picks no source; it stops with the other format's panel on the
// page.
bool prepareConfigurationOndix(SceneContext& context, QString* error)
{
    DataImportWizard* wizard = openOnFormat(context);
    auto* table = named<QTableWidget>(wizard->configurationPage(), "formatTableWidget");
    int row = -1;
    for (int candidate = 0; candidate < table->rowCount(); ++candidate) {
        // Column 0 holds the id of the format. A row with an id other than the program format's is
        // taken, the last one if there are several.
        if (table->item(candidate, 0)->data(Qt::DisplayRole).toUuid() !=
            GlobalConfiguration::defaultExchangeFormatUuid())
            row = candidate;
    }
    if (row < 0) {
        *error = QStringLiteral("the oscillating-wave format is not offered");
        return false;
    }
    // The rectangle is relative to the viewport, which is why the click goes to the viewport and
    // not to the table.
    const QRect cell = table->visualRect(table->model()->index(row, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    return SceneContext::waitFor(
        [wizard] {
            // The panel is made and the page's hint updated after the click, so both are awaited.
            // A fixed pause would be either too short or too long.
            return wizard->findChild<QWidget*>(QStringLiteral("OndixConfigurationWidget")) &&
                   named<QWidget>(wizard->configurationPage(), "configHintLabel")->isVisible();
        },
        Timeout);
}

QString checkConfigurationOndix(const QImage& picture, SceneContext& context)
{
    const QString drawn = checkWizardDrawn(picture, context);
    if (!drawn.isEmpty())
        return drawn;
    DataImportConfigurationPage* page = scene.wizard->configurationPage();
    // Shows that the click changed the page's choice and did not just mark the row.
    if (page->selectedFormat() == GlobalConfiguration::defaultExchangeFormatUuid())
        return QStringLiteral("the program format is still chosen");
    auto* panel = page->findChild<QWidget*>(QStringLiteral("OndixConfigurationWidget"));
    if (!panel || !panel->isVisible())
        return QStringLiteral("the oscillating-wave panel is not embedded");
    // findChild also finds hidden widgets, so this proves that the old panel was deleted when the
    // format changed, not merely hidden.
    if (page->findChild<PushButton*>(QStringLiteral("selectDataPathButton")))
        return QStringLiteral("the program format's panel is still there");
    // Changing the format leaves the page without a file, and the hint has to say so.
    auto* hint = named<Label>(page, "configHintLabel");
    if (!hint->isVisible() || hint->text() != QStringLiteral("No import file selected"))
        return QStringLiteral("the hint reads \"%1\"").arg(hint->text());
    // Without a source there is nothing to read, so the wizard must not go on.
    if (commitButton(scene.wizard)->isEnabled())
        return QStringLiteral("Next is available without a source");
    return layoutOfWizard();
}

bool prepareCablePage(SceneContext& context, QString* error)
{
    Cable* kept = sceneCable(context, QStringLiteral("KEPT-"));
    Cable* rerated = sceneCable(context, QStringLiteral("RATED-"));
    Cable* fresh = sceneCable(context, QStringLiteral("NEW-"));
    // The rating of 1.5 goes into the export; the later one of 2.5 makes the stored cable differ
    // from the exported one.
    if (!kept || !rerated || !fresh || !rate(rerated, 1.5)) {
        *error = QStringLiteral("the cables could not be stored");
        return false;
    }
    // All three are exported while the database holds them. The differences that the page has to
    // show are made afterwards.
    const QString folder = exportCables({kept, rerated, fresh}, error);
    if (folder.isEmpty())
        return false;
    // Copied before the removal, after which the cable's pointer must not be used any more.
    const QUuid freshId = fresh->id();
    // From here on the database holds one cable as exported, one rated otherwise and one not at
    // all, which gives the page its three cases.
    if (!rate(rerated, 2.5) || !CoreContext::instance()->cableManager()->removeCable(freshId)) {
        *error = QStringLiteral("the cables could not be changed after the export");
        return false;
    }
    DataImportWizard* wizard = openOnFormat(context);
    // The ids are entered after openOnFormat, which has just replaced the scene.
    scene.cables.insert(QStringLiteral("kept"), kept->id());
    scene.cables.insert(QStringLiteral("rerated"), rerated->id());
    scene.cables.insert(QStringLiteral("fresh"), freshId);
    if (!pickSource(wizard, folder, error))
        return false;
    // Reading the source is work of its own, longer than a reaction of the screen.
    QAbstractButton* next = commitButton(wizard);
    if (!SceneContext::waitFor([next] { return next->isEnabled(); }, SourceTimeout)) {
        *error = QStringLiteral("the source was not taken");
        return false;
    }
    // Leaves the configuration page as the operator does; the comparison with the database happens
    // on the way to the cable page.
    QTest::mouseClick(next, Qt::LeftButton);
    return SceneContext::waitFor(
        [wizard] {
            // The page may be entered before its rows are made, so the three rows are awaited as
            // well.
            return wizard->currentId() == DataImportWizard::CablePageId &&
                   wizard->cablePage()->findChildren<CableInfoWidget*>().size() == 3;
        },
        SourceTimeout);
}

QString checkCablePage(const QImage& picture, SceneContext& context)
{
    const QString drawn = checkWizardDrawn(picture, context);
    if (!drawn.isEmpty())
        return drawn;
    DataImportCablePage* page = scene.wizard->cablePage();
    // The exported cables keep their ids, so the rows are found by the ids noted before the
    // import, that of the removed cable included.
    CableInfoWidget* kept = page->cableWidget(scene.cables.value(QStringLiteral("kept")));
    CableInfoWidget* rerated = page->cableWidget(scene.cables.value(QStringLiteral("rerated")));
    CableInfoWidget* fresh = page->cableWidget(scene.cables.value(QStringLiteral("fresh")));
    if (!kept || !rerated || !fresh)
        return QStringLiteral("a cable of the source is not shown");
    // An unchanged cable leaves nothing to decide: it is only referenced, has no import box, and
    // its number cannot be edited.
    if (kept->importMode() != CableInfoWidget::Referenced ||
        named<Label>(kept, "cableFoundText")->text() != QStringLiteral("Found in Database") ||
        named<QWidget>(kept, "doImportCheckbox")->isVisible() ||
        !named<LineEdit>(kept, "cableNumberLineEdit")->isReadOnly())
        return QStringLiteral("the held cable is not shown as found");
    // The same id with another rating means that the operator must choose between two versions, so
    // the frame with the choice must be visible.
    if (rerated->importMode() != CableInfoWidget::ReplaceNeeded ||
        !named<QWidget>(rerated, "replaceNeededFrame")->isVisible())
        return QStringLiteral("the rerated cable is not offered for replacement");
    auto* importVersion = named<RadioButton>(rerated, "importVersionButton");
    auto* localVersion = named<RadioButton>(rerated, "localVersionButton");
    // Each version with the day of its last change: both were rated here today, the export's
    // before the local one.
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    // Read again from the manager, whose cable carries the time of the last change that the page
    // shows.
    const Cable* local =
        CoreContext::instance()->cableManager()->cable(scene.cables.value("rerated"));
    // The version from the file is chosen without a click. The local text is built from the stored
    // cable's own date, the other from today, the day of the export.
    if (!importVersion->isChecked() || !local || !local->lastModified().isValid() ||
        localVersion->text() !=
            QStringLiteral("Keep local version (%1)")
                .arg(QLocale::system().toString(local->lastModified().date(),
                                                QLocale::ShortFormat)) ||
        importVersion->text() != QStringLiteral("Use version from import file (%1)").arg(today))
        return QStringLiteral("the versions read \"%1\" and \"%2\"")
            .arg(importVersion->text(), localVersion->text());
    // A cable the database lacks is imported unless the operator objects: its box is checked, and
    // its number may still be changed.
    if (fresh->importMode() != CableInfoWidget::Imported || !fresh->isImportChecked() ||
        named<LineEdit>(fresh, "cableNumberLineEdit")->isReadOnly())
        return QStringLiteral("the new cable is not offered for import");
    // The sets are compared as wholes, so the referenced cable must be in neither of them. They
    // are what the page hands on, beyond what its rows display.
    if (page->cablesToImport() != QSet<QUuid>{scene.cables.value(QStringLiteral("fresh"))} ||
        page->cablesToReplace() != QSet<QUuid>{scene.cables.value(QStringLiteral("rerated"))})
        return QStringLiteral("the page's choice is not the new and the rerated cable");
    // The cables to decide on come before the one only referenced.
    if (!(page->groupOf(fresh) < page->groupOf(kept)) ||
        !(page->groupOf(rerated) < page->groupOf(kept)))
        return QStringLiteral("the referenced cable stands above the others");
    return layoutOfWizard();
}

// The initialiser registers the scenes before main runs, and the chain goes on only while each add
// returns true. An entry joins the function that sets the scene up, the check of its picture and
// the grab that paints the wizard over the window; the two conclusion scenes share one prepare
// function and differ in its last argument.
const bool registered =
    SceneRegistry::add({QStringLiteral("import-configuration"),
                        QStringLiteral("The import wizard's first page with the program format "
                                       "and a source picked"),
                        prepareConfigurationProgram, checkConfigurationProgram, grabWithWizard}) &&
    SceneRegistry::add({QStringLiteral("import-configuration-ondix"),
                        QStringLiteral("The import wizard's first page with the oscillating-wave "
                                       "format's panel"),
                        prepareConfigurationOndix, checkConfigurationOndix, grabWithWizard}) &&
    SceneRegistry::add({QStringLiteral("import-cables"),
                        QStringLiteral("The import wizard's cable page: a referenced, a "
                                       "replace-needed and a new cable"),
                        prepareCablePage, checkCablePage, grabWithWizard}) &&
    SceneRegistry::add({QStringLiteral("import-tasks"),
                        QStringLiteral("The import wizard's task page: an incomplete group, tasks "
                                       "without a registered cable and an existing task"),
                        prepareTaskPage, checkTaskPage, grabWithWizard}) &&
    SceneRegistry::add({QStringLiteral("import-reports"),
                        QStringLiteral("The import wizard's report page: a newer stored report "
                                       "beside the imported one, and a report new to the "
                                       "database"),
                        prepareReportPage, checkReportPage, grabWithWizard}) &&
    SceneRegistry::add({QStringLiteral("import-conclusion-loading"),
                        QStringLiteral("The import wizard's conclusion page while the second "
                                       "of two tasks loads"),
                        [](SceneContext& c, QString* e) { return prepareConclusion(c, e, false); },
                        checkConclusionLoading, grabWithWizard}) &&
    SceneRegistry::add({QStringLiteral("import-conclusion-failed"),
                        QStringLiteral("The import wizard's conclusion page after the last "
                                       "measurement failed"),
                        [](SceneContext& c, QString* e) { return prepareConclusion(c, e, true); },
                        checkConclusionFailed, grabWithWizard});

} // namespace
