#include "ui/exchange/taskinfowidget.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/validator.h"
#include "core/corecontext.h"
#include "devices/task.h"
#include "exchange/tasknode.h"
#include "viewmodels/taskviewmodel.h"

#include "ui_taskinfowidget.h"

#include <QLocale>
#include <QPixmap>

namespace {

constexpr int StationRole = Qt::UserRole;

QString shortLocalTime(QDateTime utc)
{
    utc.setTimeSpec(Qt::UTC);
    return QLocale::system().toString(utc.toLocalTime(), QLocale::ShortFormat);
}

// The version's text with its time; a version without time (a source task without
// measurements) keeps its text alone rather than an empty pair of brackets.
QString withTime(const QString& text, const QDateTime& utc)
{
    if (!utc.isValid())
        return text;
    return text + QStringLiteral(" (") + shortLocalTime(utc) + QStringLiteral(")");
}

} // namespace

TaskInfoWidget::TaskInfoWidget(QWidget* parent)
    : QWidget(parent)
    , m_form(std::make_unique<Ui::TaskInfoWidget>())
{
    m_form->setupUi(this);
    m_taskModel = new TaskViewModel(this);
    m_importVersionText = m_form->importVersionButton->text();
    m_localVersionText = m_form->localVersionButton->text();
    connect(m_form->doImportCheckbox, &QAbstractButton::toggled, this,
            &TaskInfoWidget::setImportEnabled);
    m_form->comboBox->setValidator(m_taskModel->stationValidator(), StationRole);
    m_form->testerLineEdit->setValidator(m_taskModel->testerValidator());
    m_form->replaceNeededFrame->setProperty("type", QStringLiteral("warning"));
    m_form->replaceNeededFrame->hide();
}

TaskInfoWidget::~TaskInfoWidget() = default;

void TaskInfoWidget::setTask(Task* task)
{
    m_form->comboBox->clear();
    m_form->createdAtDateLabel->clear();
    m_form->testerLineEdit->clear();
    connect(m_taskModel, &TaskViewModel::cableIdChanged, this, &TaskInfoWidget::onCableIdChanged,
            Qt::UniqueConnection);
    connect(m_taskModel, &TaskViewModel::createdAtChanged, this,
            &TaskInfoWidget::onCreatedAtChanged, Qt::UniqueConnection);
    connect(m_taskModel, &TaskViewModel::testerChanged, m_form->testerLineEdit, &QLineEdit::setText,
            Qt::UniqueConnection);
    connect(m_taskModel, &TaskViewModel::completeChanged, this, &TaskInfoWidget::completeChanged,
            Qt::UniqueConnection);
    connect(m_form->testerLineEdit, &QLineEdit::textEdited, m_taskModel, &TaskViewModel::setTester,
            Qt::UniqueConnection);
    connect(m_form->testerLineEdit, &QLineEdit::textEdited, this, &TaskInfoWidget::completeChanged,
            Qt::UniqueConnection);
    connect(m_form->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TaskInfoWidget::completeChanged, Qt::UniqueConnection);
    connect(m_form->doImportCheckbox, &QAbstractButton::toggled, this,
            &TaskInfoWidget::completeChanged, Qt::UniqueConnection);
    connect(m_form->doImportCheckbox, &QCheckBox::stateChanged, this,
            &TaskInfoWidget::onImportEnabledChanged, Qt::UniqueConnection);
    m_taskModel->connectTask(task);
    m_form->testerLineEdit->updateValidInput();
    m_form->comboBox->updateValidInput();
    emit completeChanged();
}

void TaskInfoWidget::setTaskNode(const QSharedPointer<TaskNode>& node, bool updateNeeded)
{
    m_updateNeeded = updateNeeded;
    m_form->replaceNeededFrame->setVisible(updateNeeded && m_form->doImportCheckbox->isChecked());
    m_form->importVersionButton->setChecked(updateNeeded);
    m_form->localVersionButton->setChecked(!updateNeeded);
    if (!node || !updateNeeded)
        return;
    const Task* local = task();
    m_form->importVersionButton->setText(withTime(m_importVersionText, node->latestTimestamp()));
    m_form->localVersionButton->setText(
        withTime(m_localVersionText, local ? local->taskEntity().timestamp() : QDateTime()));
}

void TaskInfoWidget::prepareTask(QUuid cableId)
{
    m_taskModel->prepareTask(cableId);
}

void TaskInfoWidget::setCableKnown(bool known)
{
    const bool hasCable = m_taskModel->hasCableId();
    if (!hasCable)
        m_form->doImportCheckbox->setChecked(false);
    m_form->doImportCheckbox->setEnabled(known && hasCable);
}

void TaskInfoWidget::setStationSelectable(bool selectable)
{
    QComboBox* combo = m_form->comboBox;
    combo->setEnabled(combo->currentIndex() < 0 || selectable);
}

void TaskInfoWidget::selectAll(bool selected)
{
    QCheckBox* box = m_form->doImportCheckbox;
    if (box->isEnabled() && box->isChecked() != selected)
        box->setChecked(selected);
}

Task* TaskInfoWidget::task() const
{
    return m_taskModel->task();
}

QUuid TaskInfoWidget::taskId() const
{
    const Task* current = task();
    return current ? current->entityId() : QUuid();
}

bool TaskInfoWidget::isComplete() const
{
    return m_taskModel->isComplete();
}

bool TaskInfoWidget::isImportVersionChosen() const
{
    return m_form->importVersionButton->isChecked();
}

void TaskInfoWidget::onCreatedAtChanged(QDateTime dateTime)
{
    m_form->createdAtDateLabel->setText(QLocale::system().toString(dateTime, QLocale::ShortFormat));
}

void TaskInfoWidget::setImportEnabled(bool enabled)
{
    m_importEnabled = enabled;
    m_form->infoFrame->setEnabled(enabled);
    m_form->doImportCheckbox->setChecked(enabled);
}

void TaskInfoWidget::onCableIdChanged(QUuid cableId)
{
    CoreContext* core = CoreContext::existingInstance();
    const Cable* cable = core ? core->cableManager()->cable(cableId) : nullptr;
    QComboBox* combo = m_form->comboBox;
    if (!cable) {
        // Without a cable there is no station to offer; the stations of a cable the task had
        // before must not stay choosable.
        disconnect(m_stationChoice);
        combo->clear();
        return;
    }
    // Refilling the list must not choose a station for the task.
    disconnect(m_stationChoice);
    combo->clear();
    for (const Station* station : {cable->stationA(), cable->stationB()}) {
        if (station)
            combo->addItem(QIcon(QPixmap::fromImage(station->image())), station->name(),
                           station->id());
    }
    const int current = combo->findData(m_taskModel->stationId(), StationRole);
    combo->setCurrentIndex(current);
    combo->setEnabled(current < 0);
    m_stationChoice = connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                              &TaskInfoWidget::onMeasuredAtChanged);
    emit cableIdChanged(cableId);
}

void TaskInfoWidget::onMeasuredAtChanged(int index)
{
    const QUuid stationId = m_form->comboBox->itemData(index, StationRole).toUuid();
    if (!stationId.isNull())
        m_taskModel->setStationId(stationId);
}

void TaskInfoWidget::onImportEnabledChanged()
{
    m_form->replaceNeededFrame->setVisible(m_updateNeeded && m_form->doImportCheckbox->isChecked());
}
