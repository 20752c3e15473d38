// Scenes of the cable manager inside the main window: the summary with the fixture cable's
// details, sections and tasks tabs, and the cable editor opened from it on "General" and on
// "Sections".

#include "scenes.h"

#include "cables/cable.h"
#include "core/globalconfiguration.h"
#include "plots/cableplanwidget.h"
#include "ui/cables/cabledetailswidget.h"
#include "ui/cables/cableeditorwidget.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/cables/cableplan.h"
#include "ui/cables/cablesummarywidget.h"
#include "ui/kit/basetabwidget.h"
#include "ui/kit/label.h"
#include "ui/kit/tableview.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QTest>

#include <algorithm>

namespace {

constexpr int Timeout = 5000;

// Every plan shown has drawn its cable; a plan rebuilds a moment after it is given one.
bool shownPlansDrawn(QWidget* root)
{
    const QList<CablePlan*> plans = root->findChildren<CablePlan*>();
    return std::all_of(plans.cbegin(), plans.cend(), [](CablePlan* plan) {
        return !plan->isVisible() || !plan->planWidget()->phases().isEmpty();
    });
}

CableSummaryWidget* summaryOf(SceneContext& context)
{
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
    SceneContext::waitFor([&] { return view->model()->rowCount() > 0; }, Timeout);
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 2);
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
    tabs->setCurrentIndex(tab);
    if (!SceneContext::waitFor([summary] { return shownPlansDrawn(summary); }, Timeout)) {
        *error = QStringLiteral("the cable plan was not drawn");
        return false;
    }
    return true;
}

QString checkSummary(const QImage& picture, SceneContext& context, int tab)
{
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
    if (!prepareSummary(context, error, 0))
        return false;
    QAbstractButton* edit =
        context.mainWindow()->findChild<QAbstractButton*>(QStringLiteral("editButton"));
    if (!edit || !SceneContext::waitFor([edit] { return edit->isVisible(); }, Timeout)) {
        *error = QStringLiteral("the panel offers no Edit");
        return false;
    }
    QTest::mouseClick(edit, Qt::LeftButton);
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
    if (!tabs || tabs->currentIndex() != tab || !tabs->isTabEnabled(tab))
        return QStringLiteral("the wanted tab is not shown");
    return QString();
}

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
                        QStringLiteral("The cable summary on the fixture cable's tasks"),
                        [](SceneContext& c, QString* e) { return prepareSummary(c, e, 2); },
                        [](const QImage& p, SceneContext& c) { return checkSummary(p, c, 2); },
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
                        {}});

} // namespace
