// Scenes of the segment editing screens: the segment list in edit mode with the cable plan
// below it, plain and while cutting; the add, edit and insert dialogs and the two type editors
// over it; and the plan in evaluation mode. All on the shared three-phase fixture cable.

#include "scenes.h"

#include "uitestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "core/corecontext.h"
#include "plots/cableplanwidget.h"
#include "ui/cables/cableplan.h"
#include "ui/cables/cablesegmentadddialog.h"
#include "ui/cables/cablesegmenteditdialog.h"
#include "ui/cables/cablesegmentinsertdialog.h"
#include "ui/cables/cablesegmentlistwidget.h"
#include "ui/cables/cabletypeeditordialog.h"
#include "ui/cables/jointtypeeditordialog.h"

#include <QDialog>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Builds widget scenes on a stage and judges the pictures taken of them. Each entry registered at
// the end names a prepare function, which returns false with a message in error when a step fails,
// and a check, which returns an empty text for a good picture. The dialog scenes add their own
// grab. No widget pointers pass between these steps: a prepare function leaves its widgets below
// the shown stage, and the others find them there again by type. A widget that is not a descendant
// of the stage would therefore be invisible to the checks.
constexpr int Timeout = 5000;

// Searches the whole tree below the shown widget by type. Null means that nothing is shown or that
// the scene was made without a list, which checkScreen accepts.
CableSegmentListWidget* listOf(SceneContext& context)
{
    return context.shown() ? context.shown()->findChild<CableSegmentListWidget*>() : nullptr;
}

CablePlan* planOf(SceneContext& context)
{
    return context.shown() ? context.shown()->findChild<CablePlan*>() : nullptr;
}

// A dialog counts as a child although it is a window of its own, because its parent is the list on
// the stage. The search takes the first dialog it meets, so a scene should keep just one.
QDialog* dialogOf(SceneContext& context)
{
    return context.shown() ? context.shown()->findChild<QDialog*>() : nullptr;
}

// The segment list in edit mode above the plan, both bound to the fixture cable.
bool prepareSegmentScreen(SceneContext& context, QString* error, bool withList = true)
{
    if (!context.cable()) {
        *error = QStringLiteral("no fixture cable");
        return false;
    }
    QWidget* stage = context.newStage();
    // The stage owns the model. prepareSegmentDialog depends on that, as it looks the model up
    // among the stage's children.
    auto* detail = new CableDetailViewModel(stage);
    detail->setCable(context.cable(), false);
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(12, 12, 12, 12);
    CableSegmentListWidget* list = nullptr;
    if (withList) {
        list = new CableSegmentListWidget(stage);
        list->setViewModel(detail);
        list->setEditable(true);
        layout->addWidget(list, 3);
    }
    auto* plan = new CablePlan(stage);
    plan->setModel(detail);
    plan->setStationImagesVisible(true);
    layout->addWidget(plan, 2);
    if (list) {
        // The list leads and the plan follows in cutting mode, while clicks and cuts made in the
        // plan go back to the list. prepareCutting relies on the first of these connections, since
        // it clicks in the list and reads the mode from the plan.
        QObject::connect(list, &CableSegmentListWidget::cuttingModeChanged, plan,
                         &CablePlan::setCuttingMode);
        QObject::connect(plan, &CablePlan::segmentClicked, list,
                         &CableSegmentListWidget::selectSegment);
        QObject::connect(plan, &CablePlan::segmentCut, list, &CableSegmentListWidget::onSegmentCut);
    }
    stage->show();
    if (!QTest::qWaitForWindowExposed(stage)) {
        *error = QStringLiteral("the stage was not shown");
        return false;
    }
    // The window can be exposed before the plan has laid out its phases. This wait asks for one
    // phase at least; that there are exactly three is left to checkScreen.
    if (!SceneContext::waitFor([plan] { return !plan->planWidget()->phases().isEmpty(); },
                               Timeout)) {
        *error = QStringLiteral("the plan shows no phase");
        return false;
    }
    return true;
}

Segment* secondSection(SceneContext& context)
{
    // The third entry of the first phase is taken as its second section. With two entries or fewer
    // the result is null, as at(2) would be out of range.
    const QList<QUuid> ids = context.cable()->segmentsOfPhase(0);
    return ids.size() > 2 ? context.cable()->segment(ids.at(2)) : nullptr;
}

bool openDialog(SceneContext& context, QString* error, QDialog* dialog)
{
    // A dialog that deleted itself on closing would leave the grab and the check nothing to find.
    // It stays with its parent instead and goes when the parent goes.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->show();
    // The move follows show() because a dialog without an explicit size gets its real size only
    // when shown. The margin is halved on both axes: were the scene 1600 wide, a dialog of 1000
    // would start at (1600 - 1000) / 2 = 300.
    dialog->move(
        context.shown()->mapToGlobal(QPoint((SceneContext::Width - dialog->width()) / 2,
                                            (SceneContext::Height - dialog->height()) / 2)));
    if (!QTest::qWaitForWindowExposed(dialog)) {
        *error = QStringLiteral("the dialog was not shown");
        return false;
    }
    return true;
}

// One body serves three dialogs. The add dialog takes no section, and if constexpr drops the
// branch not chosen, so each dialog class needs only the constructor that its own branch calls.
template <typename Dialog> bool prepareSegmentDialog(SceneContext& context, QString* error)
{
    if (!prepareSegmentScreen(context, error))
        return false;
    CableSegmentListWidget* list = listOf(context);
    auto* detail = context.shown()->findChild<CableDetailViewModel*>();
    Dialog* dialog = nullptr;
    if constexpr (std::is_same_v<Dialog, CableSegmentAddDialog>) {
        dialog = new CableSegmentAddDialog(detail, list);
    } else {
        Segment* section = secondSection(context);
        if (!section) {
            *error = QStringLiteral("the fixture cable has no second section");
            return false;
        }
        // The list selects the same section that the dialog is about, so that both agree in the
        // picture.
        list->selectSegment(section->id());
        dialog = new Dialog(section, detail, list);
    }
    // The size is fixed before openDialog, which uses the width and height to centre the dialog.
    dialog->resize(1000, 640);
    return openDialog(context, error, dialog);
}

bool prepareTypeEditor(SceneContext& context, QString* error, bool joint)
{
    if (!prepareSegmentScreen(context, error))
        return false;
    // The casts give both branches the common type QDialog*, without which the conditional
    // expression would not compile. The list is the parent, so dialogOf finds the editor below the
    // stage.
    QDialog* dialog = joint ? static_cast<QDialog*>(new JointTypeEditorDialog(listOf(context)))
                            : static_cast<QDialog*>(new CableTypeEditorDialog(listOf(context)));
    return openDialog(context, error, dialog);
}

bool prepareCutting(SceneContext& context, QString* error)
{
    if (!prepareSegmentScreen(context, error))
        return false;
    auto* cutAll = listOf(context)->findChild<QPushButton*>(QStringLiteral("cutAllPhaseButton"));
    // A real click on the button, rather than a call to the plan, takes the same path as the
    // operator: button, list, cuttingModeChanged, plan.
    QTest::mouseClick(cutAll, Qt::LeftButton);
    // Mode 3 stands for cutting all phases. It is read straight after the click without a wait, so
    // the signal has to reach the plan within the click itself.
    if (planOf(context)->planWidget()->cuttingMode() != 3) {
        *error = QStringLiteral("the plan is not cutting all phases");
        return false;
    }
    return true;
}

bool prepareEvaluation(SceneContext& context, QString* error)
{
    // Without the list the plan has the stage to itself, and checkScreen skips its test of the
    // list.
    if (!prepareSegmentScreen(context, error, false))
        return false;
    CablePlan* plan = planOf(context);
    plan->setIsEvaluation(true);
    const double values[] = {0.2, 0.4, 0.6, 0.8};
    for (int phase = 0; phase < 3; ++phase) {
        // The index is shifted by the phase, so each phase carries all four ratings in a different
        // order: phase 0 gets 0.2, 0.4, 0.6, 0.8, phase 1 gets 0.4, 0.6, 0.8, 0.2, and phase 2
        // gets 0.6, 0.8, 0.2, 0.4.
        for (int index = 0; index < 4; ++index)
            plan->setSegmentEvaluation(phase, index, values[(index + phase) % 4]);
        plan->setStationAEvaluation(phase, 0.2);
        plan->setStationBEvaluation(phase, 0.8);
    }
    // Let the scene draw the new colours before the grab.
    SceneContext::runEventsFor(300);
    return true;
}

QImage grabWithDialog(SceneContext& context)
{
    // Grabbing the stage leaves out the dialog, which is a separate window, so the dialog is
    // grabbed by itself and painted over the stage at its place on the screen.
    QImage picture = context.shown()->grab().toImage();
    if (QDialog* dialog = dialogOf(context)) {
        QPainter painter(&picture);
        painter.drawImage(context.shown()->mapFromGlobal(dialog->mapToGlobal(QPoint(0, 0))),
                          dialog->grab().toImage());
    }
    return picture;
}

// Reads every second pixel in both directions, a quarter of the area, which is enough to tell
// content from a blank surface. A blank area gives 1, and an area wholly outside the picture gives
// 0, because the clipped rectangle is then empty.
int distinctColours(const QImage& picture, const QRect& area)
{
    QSet<QRgb> colours;
    const QRect clipped = area.intersected(picture.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); y += 2) {
        for (int x = clipped.left(); x <= clipped.right(); x += 2)
            colours.insert(picture.pixel(x, y));
    }
    return colours.size();
}

// Goes through global coordinates, so it also works for a dialog, which is no part of the stage's
// own window. The result is relative to the stage's corner and so fits the grabbed picture.
QRect areaOf(SceneContext& context, QWidget* widget)
{
    return QRect(context.shown()->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0))), widget->size());
}

QString checkScreen(const QImage& picture, SceneContext& context)
{
    const QString common = commonPictureCheck(picture);
    if (!common.isEmpty())
        return common;
    CablePlan* plan = planOf(context);
    if (!plan || plan->planWidget()->phases().size() != 3)
        return QStringLiteral("the plan does not show three phases");
    if (distinctColours(picture, areaOf(context, plan->planWidget())) < 8)
        return QStringLiteral("the plan area is nearly blank");
    // The list is optional here, as the evaluation scene has none.
    if (CableSegmentListWidget* list = listOf(context)) {
        if (distinctColours(picture, areaOf(context, list)) < 8)
            return QStringLiteral("the segment list is nearly blank");
    }
    return QString();
}

// The button's state is tested last, once checkScreen has found the plan and the list drawn.
QString checkCutting(const QImage& picture, SceneContext& context)
{
    const QString screen = checkScreen(picture, context);
    if (!screen.isEmpty())
        return screen;
    auto* add = listOf(context)->findChild<QPushButton*>(QStringLiteral("addSegmentButton"));
    return add->isEnabled() ? QStringLiteral("Add is offered while cutting") : QString();
}

QString checkDialog(const QImage& picture, SceneContext& context)
{
    const QString common = commonPictureCheck(picture);
    if (!common.isEmpty())
        return common;
    QDialog* dialog = dialogOf(context);
    if (!dialog || !dialog->isVisible())
        return QStringLiteral("no dialog is open");
    const QRect area = areaOf(context, dialog);
    // Only the centre has to lie inside, so a dialog that sticks out at an edge still passes.
    // distinctColours then clips the area to the picture.
    if (!picture.rect().contains(area.center()))
        return QStringLiteral("the dialog lies outside the picture");
    if (distinctColours(picture, area) < 6)
        return QStringLiteral("the dialog area is nearly blank");
    return QString();
}

QString checkEvaluation(const QImage& picture, SceneContext& context)
{
    const QString screen = checkScreen(picture, context);
    if (!screen.isEmpty())
        return screen;
    // Evaluation colours on the strips: red for "Defective", yellow for "Conspicuous".
    const QRect area = areaOf(context, planOf(context)->planWidget());
    int red = 0;
    int yellow = 0;
    for (int y = area.top(); y <= area.bottom() && y < picture.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // A pixel counts for one colour at most, since green cannot be below 60 and above 200
            // at once. Pure red (255, 0, 0) counts as red and (255, 255, 0) as yellow, while
            // blended edge pixels such as (255, 128, 0) count for neither.
            red += (c.red() > 200 && c.green() < 60 && c.blue() < 60) ? 1 : 0;
            yellow += (c.red() > 200 && c.green() > 200 && c.blue() < 60) ? 1 : 0;
        }
    }
    // The 200 pixels asked of each colour are more than a few stray dots give. The message carries
    // both counts, so that a failure shows which rating was not drawn.
    if (red < 200 || yellow < 200)
        return QStringLiteral("evaluation colours missing (red %1, yellow %2)")
            .arg(red)
            .arg(yellow);
    return QString();
}

// The initializer registers the scenes before main or at the latest when this code is first used.
// The chain stops at the first add that returns false. The plain scene needs a lambda because a
// default argument is not part of a function's type, and prepareSegmentScreen takes three
// parameters.
const bool registered =
    SceneRegistry::add(
        {QStringLiteral("segment-list"),
         QStringLiteral("The segment list in edit mode with the cable plan below"),
         [](SceneContext& context, QString* error) { return prepareSegmentScreen(context, error); },
         checkScreen,
         {}}) &&
    SceneRegistry::add({QStringLiteral("segment-list-cutting"),
                        QStringLiteral("The segment list and plan while cutting all phases"),
                        prepareCutting,
                        checkCutting,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("segment-add-dialog"),
                        QStringLiteral("The add dialog over the segment list"),
                        prepareSegmentDialog<CableSegmentAddDialog>, checkDialog,
                        grabWithDialog}) &&
    SceneRegistry::add({QStringLiteral("segment-edit-dialog"),
                        QStringLiteral("The edit dialog on the second section of L1"),
                        prepareSegmentDialog<CableSegmentEditDialog>, checkDialog,
                        grabWithDialog}) &&
    SceneRegistry::add({QStringLiteral("segment-insert-dialog"),
                        QStringLiteral("The insert dialog on the second section of L1"),
                        prepareSegmentDialog<CableSegmentInsertDialog>, checkDialog,
                        grabWithDialog}) &&
    SceneRegistry::add({QStringLiteral("cable-type-editor"),
                        QStringLiteral("The cable-type editor for a new type"),
                        [](SceneContext& context, QString* error) {
                            return prepareTypeEditor(context, error, false);
                        },
                        checkDialog, grabWithDialog}) &&
    SceneRegistry::add({QStringLiteral("joint-type-editor"),
                        QStringLiteral("The joint-type editor for a new type"),
                        [](SceneContext& context, QString* error) {
                            return prepareTypeEditor(context, error, true);
                        },
                        checkDialog, grabWithDialog}) &&
    SceneRegistry::add({QStringLiteral("plan-evaluation"),
                        QStringLiteral("The cable plan in evaluation mode with rated segments"),
                        prepareEvaluation,
                        checkEvaluation,
                        {}});

} // namespace
