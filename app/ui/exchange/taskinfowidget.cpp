/*
 * Shows one TaskImportItem in a form and writes the operator's choices back to the item or its
 * model. The constructor fills the widgets first and connects them afterwards, so the initial
 * filling is not taken for input. From then on a toggle goes to the item, whose stateChanged
 * brings showState back to redraw from the item. The station list is rebuilt with each cable
 * change and its own connection is taken down meanwhile.
 */
#include "ui/exchange/taskinfowidget.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/validator.h"
#include "core/corecontext.h"
#include "devices/task.h"
#include "ui/exchange/taskimportitem.h"
#include "viewmodels/taskviewmodel.h"

#include "ui_taskinfowidget.h"

#include <QLocale>
#include <QPixmap>
#include <QVector>

namespace {

// Must equal Qt::UserRole, the role under which QComboBox::addItem stores the user data passed to
// it.
constexpr int StationRole = Qt::UserRole;

// Relabels the value as UTC without shifting it, then converts it: a stored 12:00 shows as 14:00
// where local time is UTC+2.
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

TaskInfoWidget::TaskInfoWidget(TaskImportItem* item, QWidget* parent)
    : QWidget(parent)
    , m_form(std::make_unique<Ui::TaskInfoWidget>())
    , m_item(item)
{
    m_form->setupUi(this);
    m_form->replaceNeededFrame->setProperty("type", QStringLiteral("warning"));
    TaskViewModel* model = item->model();
    m_form->comboBox->setValidator(model->stationValidator(), StationRole);
    m_form->testerLineEdit->setValidator(model->testerValidator());
    if (item->hasVersionTimes()) {
        m_form->importVersionButton->setText(
            withTime(m_form->importVersionButton->text(), item->importTime()));
        m_form->localVersionButton->setText(
            withTime(m_form->localVersionButton->text(), item->localTime()));
    }
    const Task* task = item->task();
    onCableIdChanged(task ? task->cableId() : QUuid());
    ComboBox* combo = m_form->comboBox;
    // Widens what onCableIdChanged has just set: the list can be used while no station is chosen,
    // and also with one chosen if the item still offers the choice.
    combo->setEnabled(combo->currentIndex() < 0 || item->isStationSelectable());
    if (task) {
        onCreatedAtChanged(task->createdAt());
        m_form->testerLineEdit->setText(task->tester());
    }
    m_form->testerLineEdit->updateValidInput();
    combo->updateValidInput();
    // Runs before the toggles are connected, so drawing the first state does not write to the
    // item.
    showState();

    connect(model, &TaskViewModel::cableIdChanged, this, &TaskInfoWidget::onCableIdChanged);
    connect(model, &TaskViewModel::createdAtChanged, this, &TaskInfoWidget::onCreatedAtChanged);
    connect(model, &TaskViewModel::testerChanged, m_form->testerLineEdit, &QLineEdit::setText);
    connect(m_form->testerLineEdit, &QLineEdit::textEdited, model, &TaskViewModel::setTester);
    // The way back through stateChanged and showState ends by itself: setChecked with the same
    // value emits no toggled.
    connect(m_form->doImportCheckbox, &QAbstractButton::toggled, item,
            &TaskImportItem::setImportEnabled);
    // One button is enough for both answers: checked means the import version, unchecked the local
    // one.
    connect(m_form->importVersionButton, &QAbstractButton::toggled, item,
            &TaskImportItem::setImportVersionChosen);
    connect(item, &TaskImportItem::stateChanged, this, &TaskInfoWidget::showState);
}

TaskInfoWidget::~TaskInfoWidget() = default;

Task* TaskInfoWidget::task() const
{
    return m_item->task();
}

QUuid TaskInfoWidget::taskId() const
{
    return m_item->taskId();
}

bool TaskInfoWidget::isImportEnabled() const
{
    return m_item->isImportEnabled();
}

bool TaskInfoWidget::isComplete() const
{
    return m_item->isComplete();
}

bool TaskInfoWidget::isImportVersionChosen() const
{
    return m_item->isImportVersionChosen();
}

bool TaskInfoWidget::isUpdateNeeded() const
{
    return m_item->isUpdateNeeded();
}

// Measures by really switching the frame, reading the size hint and switching back, so the visible
// state is the same afterwards.
int TaskInfoWidget::heightWith(bool versions)
{
    // Polished as on show, the ancestors first: a font their style gives reaches the form.
    QVector<QWidget*> chain;
    for (QWidget* above = parentWidget(); above; above = above->parentWidget())
        chain.prepend(above);
    for (QWidget* above : qAsConst(chain))
        above->ensurePolished();
    ensurePolished();
    QWidget* frame = m_form->replaceNeededFrame;
    // isHidden asks for the frame's own flag; isVisible would be false in a form not shown yet and
    // the frame would then be hidden for good.
    const bool shown = !frame->isHidden();
    // The layouts keep the sizes they found: told of the frame, and the frame's box of its new
    // size, they ask again.
    const auto relayout = [this] {
        m_form->outerFrame->layout()->invalidate();
        m_form->outerFrame->updateGeometry();
        layout()->invalidate();
    };
    frame->setVisible(versions);
    relayout();
    const int height = sizeHint().height();
    frame->setVisible(shown);
    // Needed a second time so that the cached sizes belong to the restored frame and not to the
    // measured one.
    relayout();
    return height;
}

void TaskInfoWidget::showState()
{
    const bool enabled = m_item->isImportEnabled();
    QCheckBox* box = m_form->doImportCheckbox;
    box->setChecked(enabled);
    box->setEnabled(m_item->isImportBoxEnabled());
    m_form->infoFrame->setEnabled(enabled);
    m_form->replaceNeededFrame->setVisible(m_item->showsVersions());
    const bool importVersion = m_item->isImportVersionChosen();
    m_form->importVersionButton->setChecked(importVersion);
    m_form->localVersionButton->setChecked(!importVersion);
}

void TaskInfoWidget::onCreatedAtChanged(const QDateTime& dateTime)
{
    m_form->createdAtDateLabel->setText(QLocale::system().toString(dateTime, QLocale::ShortFormat));
}

void TaskInfoWidget::onCableIdChanged(QUuid cableId)
{
    CoreContext* core = CoreContext::existingInstance();
    const Cable* cable = core ? core->cableManager()->cable(cableId) : nullptr;
    QComboBox* combo = m_form->comboBox;
    // Refilling the list must not choose a station for the task; without a cable there is no
    // station to offer, and the stations of a cable the task had before must not stay
    // choosable.
    disconnect(m_stationChoice);
    combo->clear();
    if (!cable)
        return;
    for (const Station* station : {cable->stationA(), cable->stationB()}) {
        if (station)
            combo->addItem(QIcon(QPixmap::fromImage(station->image())), station->name(),
                           station->id());
    }
    // The first item added to an empty combo box becomes current by itself. Setting the index
    // found, even -1 for no station, undoes that.
    const int current = combo->findData(m_item->model()->stationId(), StationRole);
    combo->setCurrentIndex(current);
    combo->setEnabled(current < 0);
    // Connected last, so that only a later choice, and not the filling above, reaches
    // onMeasuredAtChanged.
    m_stationChoice = connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                              &TaskInfoWidget::onMeasuredAtChanged);
}

void TaskInfoWidget::onMeasuredAtChanged(int index)
{
    const QUuid stationId = m_form->comboBox->itemData(index, StationRole).toUuid();
    // Index -1 gives no data and thus a null id, which must not overwrite the task's station.
    if (!stationId.isNull())
        m_item->model()->setStationId(stationId);
}
