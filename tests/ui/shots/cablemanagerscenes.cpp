// Scenes of the cable manager inside the main window: the summary with the fixture cable's
// details, sections and tasks tabs (two stored tasks, one measured with a report, the first row
// picked), the cable editor opened from it on "General" and on "Sections", and the cable details
// dialog over the summary, alone and beside an import file's version of the cable.

#include "scenes.h"

#include "guifixtures.h"

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/station.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "plots/cableplanwidget.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "ui/cables/cabledetails.h"
#include "ui/cables/cabledetailsdialog.h"
#include "ui/cables/cabledetailswidget.h"
#include "ui/cables/cableeditorwidget.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/cables/cableplan.h"
#include "ui/cables/cablesummarywidget.h"
#include "ui/kit/basetabwidget.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

namespace {

// One limit for every wait here. A wait that runs out fails its scene with a message, except the
// one for the cable list's rows: an empty list is reported afterwards as a cable that could not be
// picked.
constexpr int Timeout = 5000;

// Every plan shown has drawn its cable; a plan rebuilds a moment after it is given one.
bool shownPlansDrawn(QWidget* root)
{
    // Looked up anew on each call, because a wait repeats this while the widgets are still
    // changing.
    const QList<CablePlan*> plans = root->findChildren<CablePlan*>();
    return std::all_of(plans.cbegin(), plans.cend(), [](CablePlan* plan) {
        // A hidden plan counts as drawn, so plans on other tabs do not hold up the wait. With no
        // plan at all the result is true as well, which lets a tab without one pass.
        return !plan->isVisible() || !plan->planWidget()->phases().isEmpty();
    });
}

CableSummaryWidget* summaryOf(SceneContext& context)
{
    // Null until both the window and its summary exist, so this can serve as a wait condition.
    // Nothing is cached, since a new main window brings a new summary.
    return context.mainWindow() ? context.mainWindow()->findChild<CableSummaryWidget*>() : nullptr;
}

CableEditorWidget* editorOf(SceneContext& context)
{
    return context.mainWindow() ? context.mainWindow()->findChild<CableEditorWidget*>() : nullptr;
}

// The summary in the main window with the fixture cable's row picked and the tab shown.
bool prepareSummary(SceneContext& context, QString* error, int tab)
{
    Cable* cable = context.cable();
    if (!cable) {
        *error = QStringLiteral("no fixture cable");
        return false;
    }
    // A cable the operator works on carries its type; its sections and tasks are then offered.
    if (!cable->isValid()) {
        // Done before the window is built, so the summary opens on the completed cable. Validity
        // is asked again after saving, because a cable that lacks more than its type would still
        // not be usable.
        cable->setCableType(3);
        if (!cable->save() || !cable->isValid()) {
            *error = QStringLiteral("the fixture cable is not valid");
            return false;
        }
    }
    GlobalConfiguration::instance()->setShowTutorial(false);
    MainWindow* window = context.newMainWindow();
    window->showCableSummary();
    if (!SceneContext::waitFor([&] { return summaryOf(context) != nullptr; }, Timeout)) {
        *error = QStringLiteral("the cable summary did not open");
        return false;
    }
    CableSummaryWidget* summary = summaryOf(context);
    auto* list = summary->findChild<CableListWidget*>(QStringLiteral("cableListWidget"));
    TableView* view = list->cableView();
    // The result is not looked at: with no rows the loop below does not run, and the check after
    // it reports the failure.
    SceneContext::waitFor([&] { return view->model()->rowCount() > 0; }, Timeout);
    // The rows are not searched for the cable's id; they are clicked one after another until the
    // list names the fixture cable as current. If it stands in row 2, rows 0, 1 and 2 are clicked
    // and the loop ends there.
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 2);
        // Must come before the click: a row scrolled out of view has its rectangle outside the
        // viewport, and the click would miss it.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        if (list->currentCableId() == cable->id())
            break;
    }
    if (list->currentCableId() != cable->id()) {
        *error = QStringLiteral("the fixture cable could not be picked");
        return false;
    }
    auto* tabs = summary->findChild<BaseTabWidget*>(QStringLiteral("tabWidget"));
    // Chosen after the cable is picked: 0 is the details tab, 1 the sections and 2 the tasks. The
    // wait that follows then covers the plan on the tab that will be in the picture.
    tabs->setCurrentIndex(tab);
    if (!SceneContext::waitFor([summary] { return shownPlansDrawn(summary); }, Timeout)) {
        *error = QStringLiteral("the cable plan was not drawn");
        return false;
    }
    return true;
}

QString checkSummary(const QImage& picture, SceneContext& context, int tab)
{
    // Like the other checks, this returns the reason for a failure, and an empty string when the
    // picture is good. The general check goes first, and its message is passed on unchanged.
    const QString common = commonPictureCheck(picture);
    if (!common.isEmpty())
        return common;
    CableSummaryWidget* summary = summaryOf(context);
    if (!summary || !summary->isVisible())
        return QStringLiteral("the cable summary is not shown");
    auto* details = summary->findChild<CableDetailsWidget*>(QStringLiteral("cableDetailsWidget"));
    if (!details || !details->isVisible())
        return QStringLiteral("the details of the picked cable are not shown");
    auto* number = details->findChild<Label*>(QStringLiteral("cableNumberLabel"));
    if (!number || number->text() != context.cable()->cableNumber())
        return QStringLiteral("the details show another cable");
    auto* tabs = details->findChild<BaseTabWidget*>(QStringLiteral("tabWidget"));
    if (!tabs || tabs->currentIndex() != tab)
        return QStringLiteral("the wanted tab is not shown");
    // The details part below the list is not blank: it differs from its first pixel somewhere.
    const QRect area = details->rect().translated(details->mapTo(context.shown(), QPoint()));
    const QRgb first = picture.pixel(area.topLeft() + QPoint(2, 2));
    // Every fourth pixel in both directions is enough: an area of 800 by 400 gives at most 200 by
    // 100 samples, and the first one that differs ends the check with success. The picture's size
    // bounds the loops too, as pixel() needs a position inside the image.
    for (int y = area.top(); y < area.bottom() && y < picture.height(); y += 4) {
        for (int x = area.left(); x < area.right() && x < picture.width(); x += 4) {
            if (picture.pixel(x, y) != first)
                return QString();
        }
    }
    return QStringLiteral("the details area is blank");
}

bool prepareEditor(SceneContext& context, QString* error, int tab)
{
    // The editor is reached from the summary, so the fixture cable has to be picked there first;
    // otherwise Edit would not be about this cable.
    if (!prepareSummary(context, error, 0))
        return false;
    QAbstractButton* edit =
        context.mainWindow()->findChild<QAbstractButton*>(QStringLiteral("editButton"));
    // The button must be on screen before it is clicked, as an operator could not press it
    // earlier.
    if (!edit || !SceneContext::waitFor([edit] { return edit->isVisible(); }, Timeout)) {
        *error = QStringLiteral("the panel offers no Edit");
        return false;
    }
    QTest::mouseClick(edit, Qt::LeftButton);
    // The editor is looked up in each round of the wait, because it need not exist yet when the
    // click returns.
    if (!SceneContext::waitFor([&] { return editorOf(context) && editorOf(context)->isVisible(); },
                               Timeout)) {
        *error = QStringLiteral("the cable editor did not open");
        return false;
    }
    auto* tabs = editorOf(context)->findChild<BaseTabWidget*>(QStringLiteral("cableTabWidget"));
    tabs->setCurrentIndex(tab);
    if (!SceneContext::waitFor([&] { return shownPlansDrawn(editorOf(context)); }, Timeout)) {
        *error = QStringLiteral("the cable plan was not drawn");
        return false;
    }
    return true;
}

QString checkEditor(const QImage& picture, SceneContext& context, int tab)
{
    const QString common = commonPictureCheck(picture);
    if (!common.isEmpty())
        return common;
    CableEditorWidget* editor = editorOf(context);
    if (!editor || !editor->isVisible())
        return QStringLiteral("the cable editor is not shown");
    if (editor->title() != QStringLiteral("Edit Cable"))
        return QStringLiteral("the editor is not titled \"Edit Cable\"");
    auto* tabs = editor->findChild<BaseTabWidget*>(QStringLiteral("cableTabWidget"));
    // The index alone does not tell whether an operator could open the tab, so it must be enabled
    // too.
    if (!tabs || tabs->currentIndex() != tab || !tabs->isTabEnabled(tab))
        return QStringLiteral("the wanted tab is not shown");
    return QString();
}

// Two stored tasks of the fixture cable for the tasks tab: one measured two days ago with a
// report, one from last week without data. Made once per run.
bool ensureSceneTasks(SceneContext& context, QString* error)
{
    // The pointer survives between scenes, so a second call adds no further tasks. It turns null
    // if the task object is destroyed, and the tasks are then made anew.
    static QPointer<Task> measured;
    if (measured)
        return true;
    Cable* cable = context.cable();
    struct Made
    {
        const char* tester;
        Station* station;
        int ageDays;
        bool data;
    };
    // The ages, 2 and 7 days, fix the order: the first entry is the newest and is expected in row
    // 0 of the task table.
    const Made tasks[] = {{"Quentin Miles", cable->stationA(), 2, true},
                          {"Ada Brenner", cable->stationB(), 7, false}};
    for (const Made& made : tasks) {
        GuiTest::TaskSpec spec;
        spec.cableId = cable->id();
        spec.current = false;
        Task* task = GuiTest::buildTask(spec);
        // A cable may lack a station, so the pointer is tested here, before its id is read below.
        if (!task || !made.station) {
            *error = QStringLiteral("a task of the tasks tab could not be built");
            return false;
        }
        task->setTester(QString::fromLatin1(made.tester));
        task->setStationId(made.station->id());
        task->setCreatedAt(QDateTime::currentDateTime().addDays(-made.ageDays));
        if (!task->save()) {
            *error = QStringLiteral("a task of the tasks tab could not be stored");
            return false;
        }
        // The task without data is complete once saved; the measurement, the report and its PDF
        // are for the other one.
        if (!made.data)
            continue;
        GuiTest::MeasurementSpec measurement;
        // One charge entry with 200 samples, all 1.0. The scene needs a stored measurement, not a
        // particular curve.
        measurement.charge = {{0.0, QVector<float>(200, 1.0f)}};
        if (!GuiTest::buildMeasurement(task, measurement).saved) {
            *error = QStringLiteral("the task's measurement could not be stored");
            return false;
        }
        ReportManager* reports = CoreContext::instance()->reportManager();
        Report* report = reports->createReport(QUuid());
        if (!report || !report->addCable(cable) || !report->addTask(task)) {
            *error = QStringLiteral("the task's report could not be made");
            return false;
        }
        const QString pdf = QDir(GlobalConfiguration::instance()->dataPath())
                                .filePath(task->taskPath() + QStringLiteral("/Report.pdf"));
        // The PDF writer does not create missing folders, so the path has to exist first.
        QDir().mkpath(QFileInfo(pdf).path());
        {
            QPdfWriter writer(pdf);
            QPainter painter(&writer);
            painter.drawText(QPointF(200, 200), QStringLiteral("Report"));
        }
        if (!reports->saveReport(report)) {
            *error = QStringLiteral("the task's report could not be stored");
            return false;
        }
        measured = task;
    }
    return true;
}

TableView* taskTableOf(SceneContext& context)
{
    // Searched inside the summary, so a table of the same name elsewhere in the window is not
    // taken. Null when no summary is open.
    CableSummaryWidget* summary = summaryOf(context);
    return summary ? summary->findChild<TableView*>(QStringLiteral("taskTableView")) : nullptr;
}

// The tasks tab with the newest task's row picked, as the operator does before loading it.
bool prepareTasks(SceneContext& context, QString* error)
{
    // The order of the two calls matters: the tasks are stored first, so the summary finds them
    // when it loads. Tab 2 is the tasks tab.
    if (!ensureSceneTasks(context, error) || !prepareSummary(context, error, 2))
        return false;
    TableView* table = taskTableOf(context);
    // At least two rows, not exactly two, so further tasks of the cable do not stop the scene.
    if (!table ||
        !SceneContext::waitFor([table] { return table->model()->rowCount() >= 2; }, Timeout)) {
        *error = QStringLiteral("the task table does not list the cable's tasks");
        return false;
    }
    const QRect cell = table->visualRect(table->model()->index(0, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    auto* load = summaryOf(context)->findChild<PushButton*>(QStringLiteral("loadTaskButton"));
    // Load becoming enabled is the sign that the click has picked a task, so the picture is not
    // taken before the selection shows.
    if (!load || !SceneContext::waitFor([load] { return load->isEnabled(); }, Timeout)) {
        *error = QStringLiteral("the picked task offers no Load");
        return false;
    }
    return true;
}

QString checkTasks(const QImage& picture, SceneContext& context)
{
    // The checks for the cable, the tab and a blank area are shared with the other summary scenes;
    // only the table is examined here.
    const QString summary = checkSummary(picture, context, 2);
    if (!summary.isEmpty())
        return summary;
    TableView* table = taskTableOf(context);
    if (!table || table->model()->rowCount() < 2)
        return QStringLiteral("the task table does not list both tasks");
    // With nothing picked the current index is invalid and its row is -1, so that case fails here
    // too.
    if (table->selectionModel()->currentIndex().row() != 0)
        return QStringLiteral("the newest task is not picked");
    // Both rows lie inside the table's visible area and carry text: each row's band differs
    // from the table's background somewhere.
    const QPoint origin = table->viewport()->mapTo(context.shown(), QPoint());
    const QRect viewport = table->viewport()->rect();
    for (int row = 0; row < 2; ++row) {
        // The band is in viewport coordinates and must lie wholly inside. With a viewport 60
        // pixels high, two rows of 30 fit exactly, while rows of 31 would end at 61 and the second
        // would be refused.
        const QRect band(0, table->rowViewportPosition(row), viewport.width(),
                         table->rowHeight(row));
        if (!viewport.contains(band))
            return QStringLiteral("row %1 of the task table is not fully visible").arg(row);
        const QRect area = band.translated(origin);
        // Each row is compared with a pixel of its own near the corner, since the picked row has
        // another background than the other one. The scan then follows the row's middle line,
        // where text would cross it.
        const QRgb first = picture.pixel(area.left() + 1, area.top() + 1);
        bool marked = false;
        for (int x = area.left(); x < area.right() && !marked; x += 2)
            marked = picture.pixel(x, area.center().y()) != first;
        if (!marked)
            return QStringLiteral("row %1 of the task table is blank").arg(row);
    }
    // The picked row is highlighted: its band differs from the other row's background.
    const QPoint picked = origin + QPoint(2, table->rowViewportPosition(0) + 2);
    const QPoint other = origin + QPoint(2, table->rowViewportPosition(1) + 2);
    if (picture.pixel(picked) == picture.pixel(other))
        return QStringLiteral("the picked row is not highlighted");
    return QString();
}

// The import file's version of the fixture cable: the same number between the same stations,
// at another Uo and with longer sections. Never stored.
Cable* comparisonCable(SceneContext& context)
{
    // Kept between scenes like the measured task, and built again once the cable object is gone.
    static QPointer<Cable> made;
    if (made)
        return made;
    CableManager* cables = CoreContext::instance()->cableManager();
    Cable* fixture = context.cable();
    const QList<Segment*> sections = fixture->segments(Cable::AllPhases);
    SegmentDescription* type = nullptr;
    // The first section that is no joint and has a description lends its cable type to both new
    // sections, so no new type has to be made.
    for (Segment* segment : sections) {
        if (!segment->isJoint() && segment->segmentDescription()) {
            type = segment->segmentDescription();
            break;
        }
    }
    SegmentDescription* joint = cables->defaultJointDescription();
    // The fresh id keeps this cable apart from the fixture cable, since the dialog is given both
    // by id although their numbers are equal.
    Cable* cable = cables->addTemporaryCable(QUuid::createUuid());
    if (!cable || !type || !joint)
        return nullptr;
    cable->setCableNumber(fixture->cableNumber());
    cable->setLocation(fixture->location());
    cable->setCableType(3);
    // 12 kV rms.
    cable->setOperationVoltage(12000.0 * 1.41421356);
    cable->setStationA(fixture->stationA());
    cable->setStationB(fixture->stationB());
    // An end without a termination is left without one here too, as its id could not be read.
    if (fixture->terminationA())
        cable->setTerminationA(fixture->terminationA()->id());
    if (fixture->terminationB())
        cable->setTerminationB(fixture->terminationB()->id());
    cable->setInstallationDate(QDate(2016, 6, 3));
    cable->setComment(QStringLiteral("Survey of 2024"));
    CableBuilder::SegmentData section;
    section.phase = 1000;
    section.cableDescriptionId = type->id();
    section.length = 265.0;
    section.installationDate = QDate(2016, 6, 3);
    // The same section data serves twice. The first section has no joint; the second keeps type,
    // phase and date but gets a joint and another length, so the cable is 265 + 340 = 605 long.
    if (!CableBuilder::addSegment(cable, section))
        return nullptr;
    section.jointDescriptionId = joint->id();
    section.length = 340.0;
    if (!CableBuilder::addSegment(cable, section))
        return nullptr;
    // Remembered only when complete, so a build that failed halfway is not handed out by a later
    // call.
    made = cable;
    return cable;
}

CableDetailsDialog* dialogOf(SceneContext& context)
{
    return context.mainWindow() ? context.mainWindow()->findChild<CableDetailsDialog*>() : nullptr;
}

// The details dialog over the summary: the fixture cable alone as the cable list offers it for
// confirmation (Apply and Close), or as the import shows it beside the file's version
// (view-only, the file's version shown).
bool prepareDetailsDialog(SceneContext& context, QString* error, bool compare)
{
    if (!prepareSummary(context, error, 0))
        return false;
    // The main window is the parent: it owns the dialog and deletes it, and dialogOf finds it
    // among its children.
    auto* dialog = new CableDetailsDialog(context.mainWindow());
    if (compare) {
        Cable* imported = comparisonCable(context);
        if (!imported) {
            *error = QStringLiteral("the import file's version could not be made");
            return false;
        }
        dialog->setViewOnly(true);
        dialog->setCableId(context.cable()->id(), QStringLiteral("In Database"));
        dialog->setCableIdToCompare(imported->id(), QStringLiteral("From import file"));
    } else {
        dialog->setViewOnly(false);
        // There is nothing to tell apart with a single cable, so the title stays empty, and the
        // check expects no tab bar.
        dialog->setCableId(context.cable()->id(), QString());
    }
    dialog->show();
    const QRect window = context.mainWindow()->geometry();
    // Moved after show(), when the layout has given the dialog its size. A window of 1600 by 900
    // at (100, 50) has its centre at (899, 499); an 800 by 600 dialog has its own at (399, 299)
    // and goes to (500, 200).
    dialog->move(window.center() - dialog->rect().center());
    if (compare) {
        auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        // The second tab is opened by a click on the bar, as an operator would do it. A click that
        // misses leaves the first tab current, which the next line catches.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        if (tabs->currentIndex() != 1) {
            *error = QStringLiteral("the import file's version could not be shown");
            return false;
        }
    }
    // Waited for after the tab change, so the plan now in view is the one that counts; the one on
    // the hidden tab is passed over.
    if (!SceneContext::waitFor([dialog] { return shownPlansDrawn(dialog); }, Timeout)) {
        *error = QStringLiteral("the dialog's cable plan was not drawn");
        return false;
    }
    return true;
}

// The main window with the dialog over it where it stands, as the operator sees both.
QImage grabWithDialog(SceneContext& context)
{
    // Grabbing a widget leaves out separate windows, even its own dialogs, so the dialog has to be
    // painted in afterwards.
    QImage picture = context.shown()->grab().toImage();
    CableDetailsDialog* dialog = dialogOf(context);
    if (!dialog)
        return picture;
    // Both positions are on the screen, so their difference is the place in the picture: a dialog
    // at (500, 200) over a window at (100, 50) is drawn at (400, 150).
    const QPoint at = dialog->geometry().topLeft() - context.mainWindow()->geometry().topLeft();
    QPainter painter(&picture);
    painter.drawImage(at, dialog->grab().toImage());
    return picture;
}

QString checkDetailsDialog(const QImage& picture, SceneContext& context, bool compare)
{
    CableDetailsDialog* dialog = dialogOf(context);
    if (!dialog || !dialog->isVisible())
        return QStringLiteral("the details dialog is not shown");
    const QRect area = dialog->geometry().translated(-context.mainWindow()->geometry().topLeft());
    // Besides a dialog that is cut off, this rules out pixel positions outside the picture in the
    // comparison below.
    if (!QRect(QPoint(0, 0), picture.size()).contains(area))
        return QStringLiteral("the dialog does not lie inside the window");
    auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    // When comparing, the second tab is in front, so the widget of the imported cable must be the
    // visible one.
    const char* shownName = compare ? "detailsCompareWidget" : "detailsWidget";
    auto* shown = dialog->findChild<CableDetails*>(QString::fromLatin1(shownName));
    if (!tabs || !shown || !shown->isVisible())
        return QStringLiteral("the dialog shows no cable");
    // One condition for both cases: the tab bar must show when two cables are compared and must
    // not when there is one.
    if (tabs->tabBar()->isVisible() != compare)
        return compare ? QStringLiteral("the tab bar is missing")
                       : QStringLiteral("a tab bar shows without titles");
    if (compare && (tabs->tabText(0) != QStringLiteral("In Database") ||
                    tabs->tabText(1) != QStringLiteral("From import file")))
        return QStringLiteral("the tabs are not titled");
    auto* number = shown->findChild<Label*>(QStringLiteral("cableNumberLabel"));
    auto* voltage = shown->findChild<Label*>(QStringLiteral("operationVoltageLabel"));
    if (!number || number->text() != context.cable()->cableNumber())
        return QStringLiteral("the dialog shows another cable");
    // The two cables share their number, so the voltage is what tells them apart: 12.0 for the
    // imported one, 14.1 for the fixture cable.
    if (!voltage || voltage->text() != (compare ? QStringLiteral("12.0") : QStringLiteral("14.1")))
        return QStringLiteral("the dialog shows Uo %1").arg(voltage ? voltage->text() : QString());
    // A view-only dialog is closed with OK, while the one that asks for confirmation offers Apply.
    const QString buttons = compare ? QStringLiteral("okButton") : QStringLiteral("applyButton");
    auto* button = dialog->findChild<PushButton*>(buttons);
    if (!button || !button->isVisible() || !button->isEnabled())
        return QStringLiteral("the dialog offers no %1").arg(buttons);
    // The dialog covers the summary: its area differs from the bare window's there.
    const QImage bare = context.shown()->grab().toImage();
    int differing = 0;
    for (int y = area.top(); y < area.bottom(); y += 8) {
        for (int x = area.left(); x < area.right(); x += 8)
            differing += picture.pixel(x, y) != bare.pixel(x, y) ? 1 : 0;
    }
    // A quarter of the sampled points must differ, as some may share their colour with the window
    // below. For 800 by 600 pixels that is 100 * 75 / 4 = 1875 points.
    if (differing < (area.width() / 8) * (area.height() / 8) / 4)
        return QStringLiteral("the dialog is not drawn over the window");
    return QString();
}

// Set during static initialization, so the scenes are registered before main() runs; the chain
// stops at the first add that returns false. The tab number or compare flag must be the same in a
// scene's prepare and check functions. The two dialog scenes bring their own grab function,
// because the dialog is a window of its own; the others leave that member empty.
const bool registered =
    SceneRegistry::add({QStringLiteral("cable-summary-details"),
                        QStringLiteral("The cable summary with the fixture cable's details"),
                        [](SceneContext& c, QString* e) { return prepareSummary(c, e, 0); },
                        [](const QImage& p, SceneContext& c) { return checkSummary(p, c, 0); },
                        {}}) &&
    SceneRegistry::add({QStringLiteral("cable-summary-sections"),
                        QStringLiteral("The cable summary on the fixture cable's sections"),
                        [](SceneContext& c, QString* e) { return prepareSummary(c, e, 1); },
                        [](const QImage& p, SceneContext& c) { return checkSummary(p, c, 1); },
                        {}}) &&
    SceneRegistry::add({QStringLiteral("cable-summary-tasks"),
                        QStringLiteral("The cable summary on the fixture cable's tasks, the "
                                       "newest picked"),
                        [](SceneContext& c, QString* e) { return prepareTasks(c, e); },
                        [](const QImage& p, SceneContext& c) { return checkTasks(p, c); },
                        {}}) &&
    SceneRegistry::add({QStringLiteral("cable-editor-general"),
                        QStringLiteral("The cable editor on the fixture cable's data and stations"),
                        [](SceneContext& c, QString* e) { return prepareEditor(c, e, 0); },
                        [](const QImage& p, SceneContext& c) { return checkEditor(p, c, 0); },
                        {}}) &&
    SceneRegistry::add({QStringLiteral("cable-editor-sections"),
                        QStringLiteral("The cable editor on the fixture cable's sections"),
                        [](SceneContext& c, QString* e) { return prepareEditor(c, e, 1); },
                        [](const QImage& p, SceneContext& c) { return checkEditor(p, c, 1); },
                        {}}) &&
    SceneRegistry::add(
        {QStringLiteral("cable-details-dialog"),
         QStringLiteral("The cable details dialog over the summary, offering Apply and Close"),
         [](SceneContext& c, QString* e) { return prepareDetailsDialog(c, e, false); },
         [](const QImage& p, SceneContext& c) { return checkDetailsDialog(p, c, false); },
         [](SceneContext& c) { return grabWithDialog(c); }}) &&
    SceneRegistry::add(
        {QStringLiteral("cable-details-compare"),
         QStringLiteral("The cable details dialog on the import file's version of the cable"),
         [](SceneContext& c, QString* e) { return prepareDetailsDialog(c, e, true); },
         [](const QImage& p, SceneContext& c) { return checkDetailsDialog(p, c, true); },
         [](SceneContext& c) { return grabWithDialog(c); }});

} // namespace
