// Scenes of the exchange wizards over the main window: the export wizard with the fixture
// cable checked and one of its tasks chosen, and its last page after the export ran through
// the program-format plugin into a folder of the run.

#include "scenes.h"
#include "wizardscenes.h"

#include "filedialoganswer.h"
#include "guifixtures.h"

#include "cables/cable.h"
#include "cables/station.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "ui/exchange/dataexportconclusionpage.h"
#include "ui/exchange/dataexportconfigurationpage.h"
#include "ui/exchange/dataexportwizard.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

namespace WizardScene {

// The wizard of the scene now on screen, shared by the scene files of the exchange wizards:
// placeOverWindow sets it, grabWithWizard and the checks read it. The pointer turns null when the
// wizard is deleted, so grabWithWizard and checkWizardDrawn test it before use.
QPointer<QWizard> shownWizard;

// The wizard over the middle of the main window, as exec would show it.
void placeOverWindow(SceneContext& context, QWizard* wizard)
{
    // Showing comes first: a wizard that was not resized gets its laid-out size only then, and the
    // centring below needs that size. QWizard also enters its start page when it is first shown.
    wizard->show();
    const QRect window = context.mainWindow()->geometry();
    // rect() is in the wizard's own coordinates, so the difference is the top-left corner that
    // brings both centres together. A window of 1200 x 800 at (100, 50) has its centre at (699,
    // 449); a wizard of 1000 x 640 has its own at (499, 319) and goes to (200, 130).
    wizard->move(window.center() - wizard->rect().center());
    // As exec makes it: the active window, whose buttons are enabled.
    activateWizard(wizard);
    shownWizard = wizard;
}

// Waits twice for the same condition, with the event queue run dry in between, so a call can take
// up to twice the timeout. False means the wizard was not active at the end of one of the waits.
bool activateWizard(QWizard* wizard, int timeoutMs)
{
    // The probe does more than look: on each poll that finds the wizard inactive it asks for the
    // activation again, so one lost request does not fail the wait.
    const auto active = [wizard] {
        if (wizard->isActiveWindow())
            return true;
        wizard->activateWindow();
        QApplication::setActiveWindow(wizard);
        return wizard->isActiveWindow();
    };
    if (!SceneContext::waitFor(active, timeoutMs))
        return false;
    // Activation changes that were still on their way are delivered now; one of them may have
    // taken the activation away again.
    SceneContext::settle();
    return SceneContext::waitFor(active, timeoutMs);
}

QImage grabWithWizard(SceneContext& context)
{
    // The wizard is a top-level window of its own, which a grab of the shown widget does not
    // contain. It is grabbed separately and painted on top.
    QImage picture = context.shown()->grab().toImage();
    if (!shownWizard)
        return picture;
    // Both geometries are in screen coordinates; the difference is the wizard's place inside the
    // picture. A wizard at (200, 130) over a window at (100, 50) is painted at (100, 80).
    const QPoint at =
        shownWizard->geometry().topLeft() - context.mainWindow()->geometry().topLeft();
    QPainter painter(&picture);
    painter.drawImage(at, shownWizard->grab().toImage());
    return picture;
}

// The wizard lies inside the picture and covers the window where it stands.
QString checkWizardDrawn(const QImage& picture, SceneContext& context)
{
    if (!shownWizard || !shownWizard->isVisible())
        return QStringLiteral("the wizard is not shown");
    const QRect area =
        shownWizard->geometry().translated(-context.mainWindow()->geometry().topLeft());
    // This also guards the loop below, which reads pixels of the picture at the wizard's
    // coordinates.
    if (!QRect(QPoint(0, 0), picture.size()).contains(area))
        return QStringLiteral("the wizard does not lie inside the window");
    // The same window grabbed again without the wizard is what the picture is compared with.
    const QImage bare = context.shown()->grab().toImage();
    int differing = 0;
    for (int y = area.top(); y < area.bottom(); y += 8) {
        for (int x = area.left(); x < area.right(); x += 8)
            differing += picture.pixel(x, y) != bare.pixel(x, y) ? 1 : 0;
    }
    // The loop samples one pixel in every 8 x 8 block, and at least a quarter of the samples must
    // differ from the bare window. For a wizard of 1000 x 640 that is 125 * 80 = 10000 samples, of
    // which 2500 must differ; equal colours in both are expected in part.
    if (differing < (area.width() / 8) * (area.height() / 8) / 4)
        return QStringLiteral("the wizard is not drawn over the window");
    return QString();
}

} // namespace WizardScene

using namespace WizardScene;

namespace {

constexpr int Timeout = 5000;
constexpr int ExportTimeout = 60000;
// The role under which column 2 of the task table gives the id of the row's task. It has to be the
// number the table's model uses, or no row is ever found.
constexpr int RowIdRole = Qt::UserRole + 1;

// The fixture cable as the operator works on it, with a stored task of its own.
Task* exportTask(SceneContext& context, QString* error)
{
    // Both export scenes and checkConfiguration ask for the task here and must get the same one,
    // since they compare its id. If the task was deleted meanwhile the pointer is null and a new
    // one is built.
    static QPointer<Task> made;
    if (made)
        return made;
    Cable* cable = context.cable();
    if (!cable->isValid()) {
        cable->setCableType(3);
        if (!cable->save()) {
            *error = QStringLiteral("the fixture cable could not be stored");
            return nullptr;
        }
    }
    GuiTest::TaskSpec spec;
    spec.cableId = cable->id();
    spec.current = false;
    Task* task = GuiTest::buildTask(spec);
    if (!task || !cable->stationA()) {
        *error = QStringLiteral("the export task could not be built");
        return nullptr;
    }
    task->setTester(QStringLiteral("Quentin Miles"));
    task->setStationId(cable->stationA()->id());
    task->setCreatedAt(QDateTime::currentDateTime().addDays(-3));
    if (!task->save()) {
        *error = QStringLiteral("the export task could not be stored");
        return nullptr;
    }
    // Remembered only after the save succeeded, so a call after a failure builds a task again
    // instead of returning an unsaved one.
    made = task;
    return task;
}

// Clicks the check box of the task's row, found by id because the table may hold other tasks. True
// says only that the click was sent; the caller waits for the page to report the task as checked.
bool checkTaskOfTable(TableView* view, const QUuid& taskId)
{
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->model()->index(row, 2).data(RowIdRole).toUuid() != taskId)
            continue;
        const QModelIndex check = view->model()->index(row, 0);
        // visualRect is relative to the viewport, so a row scrolled out of sight would put the
        // click outside the visible table.
        view->scrollTo(check);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(check).center());
        return true;
    }
    return false;
}

// Brings the wizard up to the chosen task and, with run set, on through folder, Next and the end
// of the export. On failure it returns false with the reason in error.
bool prepareExport(SceneContext& context, QString* error, bool run)
{
    Task* task = exportTask(context, error);
    if (!task)
        return false;
    GlobalConfiguration::instance()->setShowTutorial(false);
    MainWindow* window = context.newMainWindow();
    window->showCableSummary();
    auto* wizard = new DataExportWizard(window);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->selectCable(context.cable()->id());
    placeOverWindow(context, wizard);
    auto* page = wizard->configurationPage();
    auto* view = page->findChild<TableView*>(QStringLiteral("taskSelectionView"));
    // The three conditions depend on their order: rows must be there before one can be clicked,
    // and the click must come before the wait for its effect.
    if (!SceneContext::waitFor([view] { return view->model()->rowCount() > 0; }, Timeout) ||
        !checkTaskOfTable(view, task->entityId()) ||
        !SceneContext::waitFor(
            [page, task] {
                // Chosen, and its size counted.
                return page->checkedTasks().contains(task->entityId()) && !page->isSizing();
            },
            Timeout)) {
        *error = QStringLiteral("the fixture task could not be chosen");
        return false;
    }
    if (!run)
        return true;
    // Static, so that the folder lives until the program ends and the exported files outlast this
    // call. The time in milliseconds gives each run a folder of its own.
    static QTemporaryDir target;
    const QString folder = target.path() + QStringLiteral("/export-") +
                           QString::number(QDateTime::currentMSecsSinceEpoch());
    QDir().mkpath(folder);
    {
        // The answer is set up before the click that opens the dialog, and the block ends it as
        // soon as the click is done.
        FileDialogAnswer answer(folder, QStringLiteral("x"), 20000);
        auto* browse = page->findChild<PushButton*>(QStringLiteral("selectDataPathButton"));
        if (!browse) {
            *error = QStringLiteral("the program format's panel is missing");
            return false;
        }
        QTest::mouseClick(browse, Qt::LeftButton);
    }
    // The closed dialog hands the focus back to the wizard, as a window manager does.
    if (!activateWizard(wizard)) {
        *error = QStringLiteral("the wizard did not become the active window again");
        return false;
    }
    QAbstractButton* next = wizard->button(QWizard::NextButton);
    // A click on a disabled button does nothing, so the wait has to succeed before Next is
    // pressed.
    if (!SceneContext::waitFor([next] { return next->isEnabled(); }, ExportTimeout)) {
        *error = QStringLiteral("Next did not become available");
        return false;
    }
    QTest::mouseClick(next, Qt::LeftButton);
    auto* text =
        wizard->conclusionPage()->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"));
    // The last word of the log is the sign of the end. On a timeout the whole log goes into the
    // error, which shows how far the export came.
    if (!SceneContext::waitFor(
            [text] { return text->toPlainText().endsWith(QStringLiteral("Finished")); },
            ExportTimeout)) {
        *error = QStringLiteral("the export did not finish: ") + text->toPlainText();
        return false;
    }
    // The page is complete once the end has been written; the buttons follow it and the
    // wizard's activation, which may be delivered later than the text on a busy machine. Nothing
    // asks for the activation here: a window that took it during the export is a fault.
    QAbstractButton* finish = wizard->button(QWizard::FinishButton);
    QAbstractButton* cancel = wizard->button(QWizard::CancelButton);
    if (!SceneContext::waitFor(
            [wizard, finish, cancel] {
                return wizard->isActiveWindow() && finish->isEnabled() && cancel->isEnabled();
            },
            ActivationTimeout)) {
        *error = QStringLiteral("Finish or Cancel did not become available after the export");
        return false;
    }
    return true;
}

QString checkConfiguration(const QImage& picture, SceneContext& context)
{
    // This check comes first in each checking function: an empty result means that shownWizard is
    // set and visible, which the lines below rely on.
    const QString drawn = checkWizardDrawn(picture, context);
    if (!drawn.isEmpty())
        return drawn;
    auto* wizard = qobject_cast<DataExportWizard*>(shownWizard.data());
    auto* status = wizard->configurationPage()->findChild<Label*>(QStringLiteral("statusLabel"));
    if (!status || status->text() != QStringLiteral("1 task(s) of 1 cable(s) selected"))
        return QStringLiteral("the status reads \"%1\"").arg(status ? status->text() : QString());
    auto* view =
        wizard->configurationPage()->findChild<TableView*>(QStringLiteral("taskSelectionView"));
    // Earlier scenes may have given the fixture cable tasks of their own: the chosen one is
    // found by its id.
    QString error;
    // Returns the task that prepareExport chose, as long as it lives. With a null task the loop is
    // skipped, row stays -1 and the missing row is reported.
    const Task* task = exportTask(context, &error);
    int row = -1;
    for (int candidate = 0; task && candidate < view->model()->rowCount(); ++candidate) {
        if (view->model()->index(candidate, 2).data(RowIdRole).toUuid() == task->entityId())
            row = candidate;
    }
    if (row < 0)
        return QStringLiteral("the chosen task is not in the task table");
    if (view->model()->index(row, 3).data().toString() != QStringLiteral("Quentin Miles"))
        return QStringLiteral("the task table shows no tester");
    if (view->model()->index(row, 0).data(Qt::CheckStateRole).toInt() != Qt::Checked)
        return QStringLiteral("the chosen task is not checked");
    // The status counts one task, but this loop proves that no other row is drawn as checked.
    for (int other = 0; other < view->model()->rowCount(); ++other) {
        if (other != row &&
            view->model()->index(other, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            return QStringLiteral("a task that was not chosen is checked");
    }
    if (!wizard->configurationPage()->findChild<PushButton*>(
            QStringLiteral("selectDataPathButton")))
        return QStringLiteral("the program format's panel is missing");
    return QString();
}

QString checkConclusion(const QImage& picture, SceneContext& context)
{
    const QString drawn = checkWizardDrawn(picture, context);
    if (!drawn.isEmpty())
        return drawn;
    auto* wizard = qobject_cast<DataExportWizard*>(shownWizard.data());
    if (wizard->currentId() != 1)
        return QStringLiteral("the wizard is not on its last page");
    auto* text =
        wizard->conclusionPage()->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"));
    // A line break at the end of the log would add an empty last entry and fail the check, so
    // "Finished" must be the very end.
    const QStringList lines = text->toPlainText().split(QLatin1Char('\n'));
    if (lines.isEmpty() || !lines.first().startsWith(QStringLiteral("Exporting ")) ||
        lines.last() != QStringLiteral("Finished"))
        return QStringLiteral("the log reads \"%1\"").arg(text->toPlainText());
    auto* bar = wizard->conclusionPage()->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    // The maximum is tested as well because a bar at 0 of 0 would otherwise pass as full.
    if (bar->maximum() <= 0 || bar->value() != bar->maximum())
        return QStringLiteral("the bar stands at %1 of %2").arg(bar->value()).arg(bar->maximum());
    if (!wizard->button(QWizard::FinishButton)->isEnabled() ||
        !wizard->button(QWizard::CancelButton)->isEnabled())
        return QStringLiteral("Finish or Cancel is not available");
    return QString();
}

// The initialiser registers the scenes before main runs. The second scene is added only if the
// first add returned true; the lambdas differ just in the run flag.
const bool registered =
    SceneRegistry::add({QStringLiteral("export-configuration"),
                        QStringLiteral("The export wizard with the fixture cable and one of its "
                                       "tasks chosen"),
                        [](SceneContext& c, QString* e) { return prepareExport(c, e, false); },
                        checkConfiguration, grabWithWizard}) &&
    SceneRegistry::add({QStringLiteral("export-conclusion"),
                        QStringLiteral("The export wizard after the export ran to its end"),
                        [](SceneContext& c, QString* e) { return prepareExport(c, e, true); },
                        checkConclusion, grabWithWizard});

} // namespace
