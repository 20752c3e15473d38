/*
 * Lists the imported tasks of one cable as rows and answers which of them are to be imported or
 * updated. Each row has a TaskImportItem, which holds its state from the start, and either a form
 * or a spacer that keeps the form's place. The selection and completeness queries ask the items,
 * so they work before any form exists. tasksWithoutFormIn() finds the places within an area, and
 * makeForm() turns a place into a form. m_tasks keeps the rows in layout order, and m_index maps a
 * task id to its position there.
 */
#include "ui/exchange/taskcablegroupwidget.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "devices/task.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/exchange/taskimportitem.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/dialog.h"
#include "ui/kit/pushbutton.h"

#include "ui_taskcablegroupwidget.h"

#include <QGridLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

#include <qxtlogger.h>

namespace {

const char Tag[] = "[TaskPageCableGroup]: ";

// Null when there is no core context, so callers have to test the result.
Cable* registeredCable(const QUuid& cableId)
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager()->cable(cableId) : nullptr;
}

// The place of a form not made yet. A spacer is no widget (nothing to make, polish or show) but
// counts as an item, so the layout sets the same spacing around it as around a form.
class FormPlace : public QSpacerItem
{
public:
    explicit FormPlace(int height)
        : QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed)
    {}
    // QSpacerItem answers true here, and a box layout leaves out the spacing around empty items.
    bool isEmpty() const override { return false; }
};

} // namespace

TaskCableGroupWidget::TaskCableGroupWidget(Cable* cable, QWidget* parent)
    : QWidget(parent)
{
    build();
    m_form->selectCableButton->hide();
    if (cable)
        m_cableId = cable->id();
    setCable(cable);
    // Set last, because setCable() turns every call away once the group is read only.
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
    // Reaches the tasks already added; forms need no call, since they follow their items.
    for (const Entry& entry : m_tasks) {
        entry.item->prepareTask(cable->id());
        entry.item->setCableKnown(true);
    }
    // Choosing the same cable again must not connect the slot twice.
    connect(cable, &Cable::cableNumberChanged, this, &TaskCableGroupWidget::onCableNumberChanged,
            Qt::UniqueConnection);
    emit completeChanged();
}

// Has to come before the first addTask() to take effect there: without shared heights, addTask()
// makes each form at once.
void TaskCableGroupWidget::setFormsOnDemand(const std::shared_ptr<FormHeights>& heights)
{
    m_heights = heights;
}

void TaskCableGroupWidget::addTask(Task* task, const QSharedPointer<TaskNode>& node,
                                   bool updateNeeded)
{
    if (!task)
        return;
    const QUuid taskId = task->entityId();
    if (m_index.contains(taskId)) {
        qxtLog->debug(Tag, "Task already registered!");
        return;
    }
    auto* item = new TaskImportItem(task, node, updateNeeded, this);
    // The item is set up before its signals are connected: onItemStateChanged() looks the task up
    // in m_index, where a task not yet entered would yield 0, the first row's position.
    item->prepareTask(m_cableId);
    item->setStationSelectable(!m_readOnly);
    item->setCableKnown(m_readOnly || !m_cableId.isNull());
    if (m_cableId.isNull())
        item->setImportEnabled(false);
    connect(item, &TaskImportItem::completeChanged, this, &TaskCableGroupWidget::completeChanged);
    connect(item, &TaskImportItem::stateChanged, this, [this, item] { onItemStateChanged(item); });
    Entry entry;
    entry.item = item;
    // The cast is unchecked and relies on the form file giving contentWidget a vertical box
    // layout.
    auto* layout = static_cast<QVBoxLayout*>(m_form->contentWidget->layout());
    // A negative height means that nothing is measured yet. If the first form measures 60 plain
    // and 90 with versions, the next task gets a place of 90 when its item shows versions, else
    // 60.
    if (!m_heights || m_heights->plain < 0) {
        // Alone, or the page's first form: the page's other places take their heights from it.
        entry.form = newForm(item);
        if (m_heights) {
            m_heights->plain = entry.form->heightWith(false);
            m_heights->versions = entry.form->heightWith(true);
        }
        layout->addWidget(entry.form);
    } else {
        entry.place = new FormPlace(placeHeight(item));
        layout->addItem(entry.place);
    }
    // The size before push_back is the new row's position: with two rows present, the third task
    // is entered as 2.
    m_index.insert(taskId, int(m_tasks.size()));
    m_tasks.push_back(entry);
    emit completeChanged();
}

TaskInfoWidget* TaskCableGroupWidget::newForm(TaskImportItem* item)
{
    return new TaskInfoWidget(item, m_form->contentWidget);
}

// Needs m_heights, which is set whenever a place exists.
int TaskCableGroupWidget::placeHeight(const TaskImportItem* item) const
{
    return item->showsVersions() ? m_heights->versions : m_heights->plain;
}

void TaskCableGroupWidget::onItemStateChanged(TaskImportItem* item)
{
    // The form follows its item itself; a place follows the height the form would have.
    const Entry& entry = m_tasks.at(m_index.value(item->taskId()));
    if (!entry.place)
        return;
    const int height = placeHeight(item);
    // A state change that leaves the height alone costs no new layout.
    if (entry.place->sizeHint().height() == height)
        return;
    entry.place->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The layout caches its items' sizes and does not notice changeSize() by itself.
    m_form->contentWidget->layout()->invalidate();
}

TaskImportItem* TaskCableGroupWidget::taskItem(const QUuid& taskId) const
{
    const auto found = m_index.constFind(taskId);
    return found == m_index.constEnd() ? nullptr : m_tasks.at(found.value()).item;
}

// Null for an unknown task and also for one whose row is still a place.
TaskInfoWidget* TaskCableGroupWidget::taskWidget(const QUuid& taskId) const
{
    const auto found = m_index.constFind(taskId);
    return found == m_index.constEnd() ? nullptr : m_tasks.at(found.value()).form;
}

QRect TaskCableGroupWidget::taskRect(const QUuid& taskId) const
{
    const auto found = m_index.constFind(taskId);
    if (found == m_index.constEnd())
        return QRect();
    const Entry& entry = m_tasks.at(found.value());
    const QRect row = entry.form ? entry.form->geometry() : entry.place->geometry();
    // Rows are placed relative to contentWidget, callers count from this widget: with the content
    // at y 40, a row at y 100 is reported at 140.
    return row.translated(m_form->contentWidget->pos());
}

QVector<QUuid> TaskCableGroupWidget::tasksWithoutFormIn(const QRect& area) const
{
    QVector<QUuid> found;
    // The reverse shift of taskRect(): an area starting at y 140 starts at 100 inside content
    // placed at y 40.
    const QRect inContent = area.translated(-m_form->contentWidget->pos());
    if (!inContent.intersects(m_form->contentWidget->rect()))
        return found;
    // The rows stand top down in their order: the first that reaches into the area is found by
    // halving, and the walk ends at the first below it.
    const auto rowOf = [this](const Entry& entry) {
        return entry.form ? entry.form->geometry() : entry.place->geometry();
    };
    const auto first =
        std::partition_point(m_tasks.cbegin(), m_tasks.cend(), [&](const Entry& entry) {
            // bottom() is the last line inside the row. With rows 50 high and no spacing, an area
            // from 60 to 120 skips the first row (bottom 49), takes those starting at 50 and 100,
            // and ends the walk at 150.
            return rowOf(entry).bottom() < inContent.top();
        });
    for (auto it = first; it != m_tasks.cend() && rowOf(*it).top() <= inContent.bottom(); ++it) {
        if (!it->form)
            found << it->item->taskId();
    }
    return found;
}

// Can be called repeatedly: a row that has its form returns it unchanged, and an unknown task
// gives null.
TaskInfoWidget* TaskCableGroupWidget::makeForm(const QUuid& taskId)
{
    const auto found = m_index.constFind(taskId);
    if (found == m_index.constEnd())
        return nullptr;
    Entry& entry = m_tasks.at(found.value());
    if (entry.form)
        return entry.form;
    auto* layout = static_cast<QVBoxLayout*>(m_form->contentWidget->layout());
    const int index = layout->indexOf(entry.place);
    const QRect place = entry.place->geometry();
    // takeAt() hands the item over to the caller, hence the delete. Index and geometry are read
    // before it, as both are lost with the place.
    delete layout->takeAt(index);
    entry.place = nullptr;
    entry.form = newForm(entry.item);
    layout->insertWidget(index, entry.form);
    // In its row at once, not first in the corner until the posted layout places it: the row
    // is where the page looks for it before that.
    if (place.isValid())
        entry.form->setGeometry(place);
    // A child made under a parent already on screen stays hidden until it is shown.
    entry.form->show();
    return entry.form;
}

// Tasks not enabled for import do not count, so a group with none enabled, or with no tasks, is
// complete.
bool TaskCableGroupWidget::isComplete() const
{
    for (const Entry& entry : m_tasks) {
        if (entry.item->isImportEnabled() && !entry.item->isComplete())
            return false;
    }
    return true;
}

// Together with tasksToUpdate() this splits the enabled tasks in two: a task is in one set or the
// other, depending on whether its import version is chosen.
QSet<QUuid> TaskCableGroupWidget::tasksToImport() const
{
    QSet<QUuid> ids;
    for (const Entry& entry : m_tasks) {
        if (entry.item->isImportEnabled() && !entry.item->isImportVersionChosen())
            ids.insert(entry.item->taskId());
    }
    return ids;
}

QSet<QUuid> TaskCableGroupWidget::tasksToUpdate() const
{
    QSet<QUuid> ids;
    for (const Entry& entry : m_tasks) {
        if (entry.item->isImportEnabled() && entry.item->isImportVersionChosen())
            ids.insert(entry.item->taskId());
    }
    return ids;
}

// Zero exactly when isComplete() is true, as both apply the same test.
int TaskCableGroupWidget::uncompletedTaskCount() const
{
    int count = 0;
    for (const Entry& entry : m_tasks)
        count += entry.item->isImportEnabled() && !entry.item->isComplete() ? 1 : 0;
    return count;
}

void TaskCableGroupWidget::selectAll(bool selected)
{
    for (const Entry& entry : m_tasks)
        entry.item->selectAll(selected);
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
        // Connected before accept, so the cable is set while the dialog is still open.
        connect(list, signal, this, &TaskCableGroupWidget::onCableSelected);
        connect(list, signal, &dialog, &QDialog::accept);
    }
    connect(ok, &QAbstractButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The OK button carries no cable id, so the list's current one is read here. After a double
    // click this can set the same cable again, which the unique connection in setCable() allows
    // for.
    if (Cable* cable = registeredCable(list->currentCableId()))
        setCable(cable);
}

void TaskCableGroupWidget::onCableNumberChanged()
{
    if (const auto* cable = qobject_cast<const Cable*>(sender()))
        m_form->cableNumberText->setText(cable->cableNumber());
}
