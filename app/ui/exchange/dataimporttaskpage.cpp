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
#include "ui/exchange/taskcablegroupwidget.h"

#include <QScrollBar>
#include <QVBoxLayout>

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
{
    m_form->setupUi(this);
    for (int group = IncompleteGroup; group <= CompleteGroup; ++group) {
        auto* layout = new QVBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        m_form->contentWidgetLayout->addLayout(layout);
        m_groups << layout;
    }
    TaskCableGroupWidget* withoutCable = groupFor(QUuid());
    m_widgets.insert(QUuid(), withoutCable);
    withoutCable->hide();
    m_form->checkBoxSelectAll->hide();
    m_form->noTaskFrame->setProperty("type", QStringLiteral("warning"));
    m_form->uncompleteTasksFrame->setProperty("type", QStringLiteral("alert"));
    connect(m_form->checkBoxSelectAll, &QAbstractButton::toggled, this,
            &DataImportTaskPage::onSelectAll);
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
    const QUuid taskId = updateNeeded ? queryTaskId : context->importedTasks.value(queryTaskId);
    Task* task = CoreContext::instance()->taskManager()->task(taskId);
    const QSharedPointer<TaskNode> node =
        context->taskReader ? context->taskReader->takeTask(queryTaskId) : nullptr;
    if (!task)
        return;
    const QUuid cableId = node ? m_importer->taskCableId(node) : QUuid();
    m_form->noTaskFrame->hide();
    m_form->checkBoxSelectAll->show();
    TaskCableGroupWidget* group = groupFor(cableId);
    if (!m_widgets.contains(group->cableId())) {
        m_widgets.insert(group->cableId(), group);
        emit completeChanged();
    }
    m_sourceIds.insert(task->entityId(), queryTaskId);
    group->addTask(task, node, updateNeeded);
    group->show();
}

TaskCableGroupWidget* DataImportTaskPage::groupFor(const QUuid& cableId)
{
    if (TaskCableGroupWidget* known = m_widgets.value(cableId))
        return known;
    TaskCableGroupWidget* group = nullptr;
    int target = WithoutCableGroup;
    if (Cable* cable = CoreContext::instance()->cableManager()->cable(cableId)) {
        group = new TaskCableGroupWidget(cable, m_form->contentWidget);
        target = IncompleteGroup;
    } else {
        group = m_widgets.value(QUuid());
        if (!group)
            group = new TaskCableGroupWidget(m_form->contentWidget);
    }
    if (!group->groupLayout()) {
        connect(group, &TaskCableGroupWidget::completeChanged, this,
                &DataImportTaskPage::completeChanged);
        connect(group, &TaskCableGroupWidget::completeChanged, this,
                &DataImportTaskPage::onCompleteChanged);
    }
    m_groups.at(target)->insertWidget(0, group);
    group->setGroupLayout(m_groups.at(target));
    return group;
}

int DataImportTaskPage::groupOf(const TaskCableGroupWidget* group) const
{
    return group ? m_groups.indexOf(group->groupLayout()) : -1;
}

void DataImportTaskPage::onCompleteChanged()
{
    if (auto* group = qobject_cast<TaskCableGroupWidget*>(sender())) {
        int target = CompleteGroup;
        if (group == m_widgets.value(QUuid()))
            target = WithoutCableGroup;
        else if (!group->isComplete())
            target = IncompleteGroup;
        if (m_groups.at(target) != group->groupLayout()) {
            group->setGroupLayout(m_groups.at(target));
            m_groups.at(target)->insertWidget(0, group);
            int offset = 0;
            for (int before = 0; before < target; ++before)
                offset += m_groups.at(before)->sizeHint().height();
            QScrollBar* bar = m_form->scrollArea->verticalScrollBar();
            if (offset < bar->maximum())
                offset -= m_form->scrollArea->height() / 2;
            bar->setValue(offset);
        }
    }
    int selected = 0;
    int uncompleted = 0;
    int total = 0;
    for (const TaskCableGroupWidget* group : qAsConst(m_widgets)) {
        selected += group->tasksToImport().size() + group->tasksToUpdate().size();
        uncompleted += group->uncompletedTaskCount();
        total += group->taskCount();
    }
    setSubTitle(tr("The following tasks will be imported upon completion of this wizard. "
                   "[%1 of %2]",
                   "%1 will be replaced by the number of selected tasks, %2 will be replaced by "
                   "the number of all tasks")
                    .arg(selected)
                    .arg(total));
    m_form->uncompleteTasksText->setText(
        tr("%1 uncompleted Tasks found. Please complete the missing information.",
           "%1 will be replaced by the number of uncompleted tasks")
            .arg(uncompleted));
    m_form->uncompleteTasksFrame->setVisible(uncompleted > 0);
}

void DataImportTaskPage::onSelectAll(bool selectAll)
{
    m_form->contentWidget->hide();
    for (TaskCableGroupWidget* group : qAsConst(m_widgets))
        group->selectAll(selectAll);
    m_form->contentWidget->show();
}

bool DataImportTaskPage::isComplete() const
{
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
