#include "ui/exchange/taskcablegroupwidget.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "devices/task.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/dialog.h"
#include "ui/kit/pushbutton.h"

#include "ui_taskcablegroupwidget.h"

#include <QGridLayout>
#include <QSpacerItem>

#include <qxtlogger.h>

namespace {

const char Tag[] = "[TaskPageCableGroup]: ";

Cable* registeredCable(const QUuid& cableId)
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager()->cable(cableId) : nullptr;
}

} // namespace

TaskCableGroupWidget::TaskCableGroupWidget(Cable* cable, QWidget* parent)
    : QWidget(parent)
{
    build();
    m_form->selectCableButton->hide();
    if (cable)
        m_cableId = cable->id();
    setCable(cable);
    m_readOnly = true;
}

TaskCableGroupWidget::TaskCableGroupWidget(QWidget* parent)
    : QWidget(parent)
{
    build();
}

TaskCableGroupWidget::~TaskCableGroupWidget() = default;

void TaskCableGroupWidget::build()
{
    m_form = std::make_unique<Ui::TaskCableGroupWidget>();
    m_form->setupUi(this);
    connect(m_form->selectCableButton, &QAbstractButton::clicked, this,
            &TaskCableGroupWidget::onSelectCableButtonClicked);
}

void TaskCableGroupWidget::setCable(Cable* cable)
{
    if (m_readOnly) {
        qxtLog->debug(Tag, "Cable group is read only!");
        return;
    }
    if (!cable)
        return;
    m_form->cableLocationText->setText(cable->location());
    m_form->cableNumberText->setText(cable->cableNumber());
    for (TaskInfoWidget* widget : qAsConst(m_tasks)) {
        widget->prepareTask(cable->id());
        widget->setCableKnown(true);
    }
    connect(cable, &Cable::cableNumberChanged, this, &TaskCableGroupWidget::onCableNumberChanged,
            Qt::UniqueConnection);
    emit completeChanged();
}

void TaskCableGroupWidget::addTask(Task* task, const QSharedPointer<TaskNode>& node,
                                   bool updateNeeded)
{
    if (!task)
        return;
    const QUuid taskId = task->entityId();
    if (m_tasks.contains(taskId)) {
        qxtLog->debug(Tag, "Task already registered!");
        return;
    }
    auto* widget = new TaskInfoWidget(m_form->contentWidget);
    widget->setTask(task);
    widget->setTaskNode(node, updateNeeded);
    widget->prepareTask(m_cableId);
    widget->setStationSelectable(!m_readOnly);
    widget->setCableKnown(m_readOnly || !m_cableId.isNull());
    if (m_cableId.isNull())
        widget->setImportEnabled(false);
    connect(widget, &TaskInfoWidget::completeChanged, this, &TaskCableGroupWidget::completeChanged);
    m_form->contentWidget->layout()->addWidget(widget);
    m_tasks.insert(taskId, widget);
    emit completeChanged();
}

bool TaskCableGroupWidget::isComplete() const
{
    for (const TaskInfoWidget* widget : m_tasks) {
        if (widget->isImportEnabled() && !widget->isComplete())
            return false;
    }
    return true;
}

QSet<QUuid> TaskCableGroupWidget::tasksToImport() const
{
    QSet<QUuid> ids;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it) {
        if (it.value()->isImportEnabled() && !it.value()->isImportVersionChosen())
            ids.insert(it.key());
    }
    return ids;
}

QSet<QUuid> TaskCableGroupWidget::tasksToUpdate() const
{
    QSet<QUuid> ids;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it) {
        if (it.value()->isImportEnabled() && it.value()->isImportVersionChosen())
            ids.insert(it.key());
    }
    return ids;
}

int TaskCableGroupWidget::uncompletedTaskCount() const
{
    int count = 0;
    for (const TaskInfoWidget* widget : m_tasks)
        count += widget->isImportEnabled() && !widget->isComplete() ? 1 : 0;
    return count;
}

void TaskCableGroupWidget::selectAll(bool selected)
{
    for (TaskInfoWidget* widget : qAsConst(m_tasks))
        widget->selectAll(selected);
}

void TaskCableGroupWidget::onCableSelected(QUuid cableId)
{
    if (Cable* cable = registeredCable(cableId))
        setCable(cable);
}

void TaskCableGroupWidget::onSelectCableButtonClicked()
{
    Dialog dialog(QStringLiteral("CableSelectionDialog"), this);
    dialog.setObjectName(QStringLiteral("CableSelectionDialog"));
    dialog.setMinimumSize(800, 600);
    auto* layout = new QGridLayout(&dialog);
    auto* list = new CableListWidget(&dialog);
    list->setObjectName(QStringLiteral("cableListWidget"));
    // The cables of the import are offered too.
    list->setPersistentCablesOnly(false);
    // A double click chooses the cable here instead of opening its details.
    list->setDetailsButtonVisible(false);
    layout->addWidget(list, 0, 0, 1, 3);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    auto* ok =
        new PushButton(QIcon(QStringLiteral(":/icons/default/misc/ok.png")), tr("OK"), &dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setMinimumWidth(80);
    auto* cancel = new PushButton(QIcon(QStringLiteral(":/icons/default/misc/cancel.png")),
                                  tr("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumWidth(80);
    layout->addWidget(ok, 1, 1);
    layout->addWidget(cancel, 1, 2);
    for (auto signal :
         {&CableListWidget::cableDoubleClicked, &CableListWidget::cableSelectionConfirmed}) {
        connect(list, signal, this, &TaskCableGroupWidget::onCableSelected);
        connect(list, signal, &dialog, &QDialog::accept);
    }
    connect(ok, &QAbstractButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (Cable* cable = registeredCable(list->currentCableId()))
        setCable(cable);
}

void TaskCableGroupWidget::onCableNumberChanged()
{
    if (const auto* cable = qobject_cast<const Cable*>(sender()))
        m_form->cableNumberText->setText(cable->cableNumber());
}
