#include "ui/exchange/dataimporttaskpage.h"

#include "ui_dataimporttaskpage.h"

#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "devices/task.h"
#include "exchange/dataimporter.h"
#include "exchange/importcontext.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"
#include "ui/exchange/pagesubtitle.h"
#include "ui/exchange/taskcablegroupwidget.h"

#include "ui/exchange/taskinfowidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

enum Group
{
    IncompleteGroup = 0,
    WithoutCableGroup = 1,
    CompleteGroup = 2
};

} // namespace

DataImportTaskPage::DataImportTaskPage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataImportTaskPage>())
    , m_slicer(this, [this] { return continueFilling(); })
    , m_formHeights(std::make_shared<TaskCableGroupWidget::FormHeights>())
{
    m_form->setupUi(this);
    m_subTitle = new PageSubTitle(this);
    for (int group = IncompleteGroup; group <= CompleteGroup; ++group) {
        auto* layout = new QVBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        m_form->contentWidgetLayout->addLayout(layout);
        m_groups << layout;
    }
    // The content grows before it lays its groups out: a new group would otherwise first
    // squeeze all the others into the old height, and the scroll area then stretch them back.
    m_form->contentWidgetLayout->setSizeConstraint(QLayout::SetMinimumSize);
    TaskCableGroupWidget* withoutCable = groupFor(QUuid());
    placeGroup(withoutCable);
    m_form->checkBoxSelectAll->hide();
    m_form->noTaskFrame->setProperty("type", QStringLiteral("warning"));
    m_form->uncompleteTasksFrame->setProperty("type", QStringLiteral("alert"));
    connect(m_form->checkBoxSelectAll, &QAbstractButton::toggled, this,
            &DataImportTaskPage::onSelectAll);
    // What comes into view: a scroll, a new size of the view, or rows that grew or moved.
    QScrollBar* bar = m_form->scrollArea->verticalScrollBar();
    connect(bar, &QAbstractSlider::valueChanged, this, &DataImportTaskPage::onViewChanged);
    connect(bar, &QAbstractSlider::rangeChanged, this, &DataImportTaskPage::onViewChanged);
    m_form->scrollArea->viewport()->installEventFilter(this);
    m_form->contentWidget->installEventFilter(this);
    onCompleteChanged();
}

DataImportTaskPage::~DataImportTaskPage() = default;

void DataImportTaskPage::setDataImporter(DataImporter* importer)
{
    if (m_importer)
        disconnect(m_importer, nullptr, this, nullptr);
    m_importer = importer;
    if (!importer)
        return;
    connect(importer, &DataImporter::taskImported, this, &DataImportTaskPage::onTaskImported);
    connect(importer, &DataImporter::taskImportRejected, this,
            &DataImportTaskPage::onTaskImportRejected);
    connect(importer, &DataImporter::taskUpdateNeeded, this,
            &DataImportTaskPage::onTaskUpdateNeeded);
}

void DataImportTaskPage::prepareTasks()
{
    if (!m_importer || !m_importer->beginTaskImport() || !m_importer->isPreparingTasks())
        return;
    // Staged in the slices, the tasks come as one burst would: the first is shown at once, the
    // others once every one is in.
    m_preparing = true;
    m_showFirst = true;
    m_countersDue = true;
    updateCompleteness();
    m_slicer.schedule();
}

void DataImportTaskPage::onTaskImported(QUuid queryTaskId)
{
    addTask(queryTaskId, false);
}

void DataImportTaskPage::onTaskUpdateNeeded(QUuid queryTaskId)
{
    addTask(queryTaskId, true);
}

void DataImportTaskPage::onTaskImportRejected()
{
    // The frame stays as it is: a page that lists tasks already keeps it hidden.
    m_form->noTaskText->setText(tr("Measurement tasks already exist!"));
}

void DataImportTaskPage::addTask(const QUuid& queryTaskId, bool updateNeeded)
{
    const ImportContext* context = m_importer ? m_importer->context() : nullptr;
    if (!context)
        return;
    // A staged task lives under the id the importer registered it with; an existing one under
    // its own.
    PendingTask pending{
        queryTaskId, updateNeeded ? queryTaskId : context->importedTasks.value(queryTaskId),
        context->taskReader ? context->taskReader->takeTask(queryTaskId) : nullptr, updateNeeded};
    if (!CoreContext::instance()->taskManager()->task(pending.taskId))
        return;
    const QUuid cableId = pending.node ? m_importer->taskCableId(pending.node) : QUuid();
    const QUuid key = CoreContext::instance()->cableManager()->cable(cableId) ? cableId : QUuid();
    m_form->noTaskFrame->hide();
    m_form->checkBoxSelectAll->show();
    m_countersDue = true;
    // The first task of a pass (or of the staging) is shown at once; the ones after it wait for
    // the slices, which show a burst newest group first.
    const bool first = std::exchange(m_showFirst, false);
    if (!hasWaiting() && (first || !m_slicer.isOpen())) {
        m_slicer.open();
        TaskCableGroupWidget* group = showTask(key, pending, ++m_lastRank);
        if (group && !group->groupLayout())
            placeGroup(group);
        updateCounters();
        updateCompleteness();
        return;
    }
    const bool wasFull = !isStaging();
    auto waiting = m_pending.find(key);
    if (waiting == m_pending.end()) {
        const TaskCableGroupWidget* shown = m_widgets.value(key);
        PendingGroup group;
        group.rank = shown ? m_rank.value(shown) : ++m_lastRank;
        m_pendingGroups[group.rank] = key;
        waiting = m_pending.insert(key, group);
    }
    waiting->tasks.push_back(pending);
    m_slicer.schedule();
    if (wasFull)
        updateCompleteness();
}

TaskCableGroupWidget* DataImportTaskPage::showTask(const QUuid& key, const PendingTask& pending,
                                                   qint64 rank)
{
    Task* task = CoreContext::instance()->taskManager()->task(pending.taskId);
    if (!task)
        return nullptr;
    const bool known = m_widgets.contains(key);
    TaskCableGroupWidget* group = groupFor(key);
    if (!known && group->cableId() == key)
        m_rank.insert(group, rank);
    m_sourceIds.insert(task->entityId(), pending.queryId);
    group->addTask(task, pending.node, pending.updateNeeded);
    // A group shown already gets the task as it is; a new one is shown once it is filled.
    if (group->groupLayout() && group->isHidden())
        group->show();
    if (group->groupLayout())
        onViewChanged();
    return group;
}

bool DataImportTaskPage::continueFilling()
{
    // The staging first: its tasks wait until every one is signalled, as a burst's would.
    while (m_preparing) {
        m_preparing = m_importer && m_importer->prepareNextTask();
        if (!m_slicer.hasTime())
            return true;
    }
    // The forms the operator would see first, then the tasks still to show. The look for them
    // lays the page out first, which may take much of a slice: it is done at the start of one,
    // a change of the view later in the slice is looked at by the next.
    for (bool first = true;; first = false) {
        if (m_viewChanged && first)
            findFormsToMake();
        if (!m_formsToMake.empty()) {
            const auto [key, taskId] = m_formsToMake.front();
            m_formsToMake.pop_front();
            if (TaskCableGroupWidget* group = m_widgets.value(key))
                group->makeForm(taskId);
        } else if (hasWaiting()) {
            takeNextWaiting();
        } else {
            break;
        }
        if (!m_slicer.hasTime())
            break;
    }
    // The counters are set once every task is in.
    if (!isStaging() && std::exchange(m_countersDue, false)) {
        updateCounters();
        updateCompleteness();
    }
    return isFilling();
}

void DataImportTaskPage::takeNextWaiting()
{
    if (m_unplaced) {
        placeGroup(std::exchange(m_unplaced, nullptr));
        return;
    }
    // The group being filled first, then the newest waiting one.
    const QUuid key = m_building ? m_building->cableId() : m_pendingGroups.rbegin()->second;
    const auto waiting = m_pending.find(key);
    if (waiting == m_pending.end()) {
        if (m_building)
            m_unplaced = std::exchange(m_building, nullptr);
        else
            m_pendingGroups.erase(std::prev(m_pendingGroups.end()));
        return;
    }
    const PendingTask next = waiting->tasks.front();
    const qint64 rank = waiting->rank;
    waiting->tasks.pop_front();
    const bool last = waiting->tasks.empty();
    if (last) {
        m_pendingGroups.erase(rank);
        m_pending.erase(waiting);
    }
    TaskCableGroupWidget* group = showTask(key, next, rank);
    if (!m_building && group && !group->groupLayout())
        m_building = group;
    if (last && m_building)
        m_unplaced = std::exchange(m_building, nullptr);
}

void DataImportTaskPage::onViewChanged()
{
    m_viewChanged = true;
    m_slicer.schedule();
}

bool DataImportTaskPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize &&
        (watched == m_form->scrollArea->viewport() || watched == m_form->contentWidget))
        onViewChanged();
    return QWizardPage::eventFilter(watched, event);
}

void DataImportTaskPage::showEvent(QShowEvent* event)
{
    QWizardPage::showEvent(event);
    onViewChanged();
}

void DataImportTaskPage::findFormsToMake()
{
    m_formsToMake.clear();
    QWidget* viewport = m_form->scrollArea->viewport();
    if (!viewport->isVisible()) {
        m_viewChanged = false;
        return;
    }
    // The rows stand where the posted layouts put them; a layout may post one more for the
    // layout it sits in. The sizes they change ask for no second look.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_viewChanged = false;
    const QRect view = viewport->rect();
    // Half a view above and below: a scroll of a few rows finds their forms made.
    const QRect near = view.adjusted(0, -view.height() / 2, 0, view.height() / 2);
    struct Found
    {
        int distance;
        int top;
        QUuid key;
        QUuid taskId;
    };
    std::vector<Found> found;
    for (TaskCableGroupWidget* group : qAsConst(m_widgets)) {
        if (!group->isVisible() || group->taskCount() == 0)
            continue;
        const QPoint at = group->mapTo(viewport, QPoint());
        if (!near.intersects(QRect(at, group->size())))
            continue;
        for (const QUuid& taskId : group->tasksWithoutFormIn(near.translated(-at))) {
            const QRect row = group->taskRect(taskId).translated(at);
            const int distance = row.intersects(view)
                                     ? 0
                                     : (row.bottom() < view.top() ? view.top() - row.bottom()
                                                                  : row.top() - view.bottom());
            found.push_back({distance, row.top(), group->cableId(), taskId});
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.top < b.top;
    });
    for (const Found& one : found)
        m_formsToMake.emplace_back(one.key, one.taskId);
}

TaskCableGroupWidget* DataImportTaskPage::groupFor(const QUuid& cableId)
{
    if (TaskCableGroupWidget* known = m_widgets.value(cableId))
        return known;
    TaskCableGroupWidget* group = nullptr;
    if (Cable* cable = CoreContext::instance()->cableManager()->cable(cableId)) {
        group = new TaskCableGroupWidget(cable, m_form->contentWidget);
    } else {
        group = m_widgets.value(QUuid());
        if (group)
            return group;
        group = new TaskCableGroupWidget(m_form->contentWidget);
    }
    // Filled while hidden: its tasks cost no shows and layouts of a visible widget.
    group->hide();
    group->setFormsOnDemand(m_formHeights);
    m_widgets.insert(group->cableId(), group);
    connect(group, &TaskCableGroupWidget::completeChanged, this,
            &DataImportTaskPage::onCompleteChanged);
    return group;
}

void DataImportTaskPage::placeGroup(TaskCableGroupWidget* group)
{
    int target = CompleteGroup;
    if (group == m_widgets.value(QUuid()))
        target = WithoutCableGroup;
    else if (!group->isComplete())
        target = IncompleteGroup;
    QVBoxLayout* layout = m_groups.at(target);
    if (layout != group->groupLayout()) {
        // A group that changes its layout goes to the top of the new one.
        if (QVBoxLayout* before = group->groupLayout()) {
            before->removeWidget(group);
            m_rank.insert(group, ++m_lastRank);
        }
        const qint64 rank = m_rank.value(group);
        group->setGroupLayout(layout);
        // The layout is ordered by falling rank: the first place below every higher rank.
        int low = 0;
        int high = layout->count();
        while (low < high) {
            const int middle = (low + high) / 2;
            const auto* other =
                qobject_cast<const TaskCableGroupWidget*>(layout->itemAt(middle)->widget());
            if (other && m_rank.value(other) > rank)
                low = middle + 1;
            else
                high = middle;
        }
        layout->insertWidget(low, group);
    }
    if (group->taskCount() > 0 && group->isHidden())
        group->show();
    onViewChanged();
}

int DataImportTaskPage::groupOf(const TaskCableGroupWidget* group) const
{
    return group ? m_groups.indexOf(group->groupLayout()) : -1;
}

void DataImportTaskPage::onCompleteChanged()
{
    auto* group = qobject_cast<TaskCableGroupWidget*>(sender());
    // A group still being filled is placed when it is full.
    if (group && group->groupLayout()) {
        QVBoxLayout* before = group->groupLayout();
        placeGroup(group);
        if (group->groupLayout() != before) {
            const int target = m_groups.indexOf(group->groupLayout());
            int offset = 0;
            for (int above = 0; above < target; ++above)
                offset += m_groups.at(above)->sizeHint().height();
            QScrollBar* bar = m_form->scrollArea->verticalScrollBar();
            if (offset < bar->maximum())
                offset -= m_form->scrollArea->height() / 2;
            bar->setValue(offset);
        }
    }
    if (isStaging() || m_selecting)
        return;
    updateCounters();
    updateCompleteness();
}

void DataImportTaskPage::updateCounters()
{
    int selected = 0;
    int uncompleted = 0;
    int total = 0;
    for (const TaskCableGroupWidget* group : qAsConst(m_widgets)) {
        selected += group->tasksToImport().size() + group->tasksToUpdate().size();
        uncompleted += group->uncompletedTaskCount();
        total += group->taskCount();
    }
    const QString text =
        tr("The following tasks will be imported upon completion of this wizard. [%1 of %2]",
           "%1 will be replaced by the number of selected tasks, %2 will be replaced by the "
           "number of all tasks")
            .arg(selected)
            .arg(total);
    // Shown by the page: a subtitle set on a page on screen has the wizard lay itself out with
    // the page hidden and shown again.
    m_subTitle->setText(text);
    m_form->uncompleteTasksText->setText(
        tr("%1 uncompleted Tasks found. Please complete the missing information.",
           "%1 will be replaced by the number of uncompleted tasks")
            .arg(uncompleted));
    m_form->uncompleteTasksFrame->setVisible(uncompleted > 0);
}

void DataImportTaskPage::updateCompleteness()
{
    // The wizard redoes its buttons on every completeChanged, hiding and showing the whole page:
    // told only when the answer of isComplete changed.
    const int complete = isComplete() ? 1 : 0;
    if (complete == m_toldComplete)
        return;
    m_toldComplete = complete;
    emit completeChanged();
}

void DataImportTaskPage::onSelectAll(bool selectAll)
{
    m_selecting = true;
    m_form->contentWidget->hide();
    for (TaskCableGroupWidget* group : qAsConst(m_widgets))
        group->selectAll(selectAll);
    m_form->contentWidget->show();
    m_selecting = false;
    updateCounters();
    updateCompleteness();
}

bool DataImportTaskPage::isComplete() const
{
    if (isStaging())
        return false;
    for (const TaskCableGroupWidget* group : m_widgets) {
        if (!group->isComplete())
            return false;
    }
    return true;
}

QSet<QUuid> DataImportTaskPage::sourceIds(const QSet<QUuid>& localIds) const
{
    QSet<QUuid> ids;
    for (const QUuid& local : localIds) {
        // Every task the page shows came with its source id; one without is no task of the
        // source and is never handed on.
        const auto found = m_sourceIds.constFind(local);
        if (found != m_sourceIds.constEnd())
            ids.insert(found.value());
    }
    return ids;
}

QSet<QUuid> DataImportTaskPage::tasksToImport() const
{
    QSet<QUuid> ids;
    for (const TaskCableGroupWidget* group : m_widgets)
        ids.unite(group->tasksToImport());
    return sourceIds(ids);
}

QSet<QUuid> DataImportTaskPage::tasksToUpdate() const
{
    QSet<QUuid> ids;
    for (const TaskCableGroupWidget* group : m_widgets)
        ids.unite(group->tasksToUpdate());
    return sourceIds(ids);
}
