/*
 * Runs the form on which a new measurement task is put together. The constructor builds the
 * widgets, has the task controller create a task, binds it to the view model and then takes over
 * the cable already selected in the list. Choosing a cable resets both station buttons, lets the
 * view model prepare the task and then stores the measuring station, while tester, devices and
 * comment reach the view model by their own routes. Validity is judged from the widgets and steers
 * the Apply button. Apply saves the task first and its report second, remembering a stored task so
 * that a retry does not save it again.
 */
#include "ui/measurement/measurementtask.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/validator.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/uuidtext.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/manageddeviceuuid.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/inputmessage.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/sidebarmenu.h"
#include "viewmodels/taskviewmodel.h"

#include <QCompleter>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <qxtlogger.h>

namespace {

// The cable list's columns of the evaluation.
constexpr int CableRatingColumn = 10;
constexpr int CableImportanceColumn = 11;

// Dynamic property that ties a station button to the station it shows. It holds a null id while
// the button stands for no station.
const char* const StationIdProperty = "StationID";
// These two are compared with deviceSemantic() to choose a device's combo box; devices of another
// semantic are not offered.
const int HvSourceSemantic = 0;
const int PdDeviceSemantic = 1;

// Null when there is no core context, so callers check the result before each use.
TaskController* controller()
{
    CoreContext* core = CoreContext::instance();
    return core ? core->taskController() : nullptr;
}

// A property that was never set converts to a null id, just like one that was reset.
QUuid stationIdOf(const QWidget* button)
{
    return button->property(StationIdProperty).toUuid();
}

// The shortcut is looked up by name in the configuration and parsed as native key text; an empty
// entry leaves the button without one.
PushButton* sidebarButton(const QString& text, const QString& shortcutName,
                          const QString& whatsThis)
{
    auto* button = new PushButton(text);
    const QString shortcut = GlobalConfiguration::instance()->shortcut(shortcutName);
    if (!shortcut.isEmpty())
        button->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::NativeText));
    button->setWhatsThis(whatsThis);
    return button;
}
} // namespace

MeasurementTask::MeasurementTask(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                                 QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
    , m_taskViewModel(new TaskViewModel(this))
{
    setupUi(contentWidget());
    // Connects the on_<object name>_<signal> slots by searching the children by object name, so it
    // has to run after setupUi has created and named the station buttons. Renaming a button or its
    // slot breaks the connection without a compile error.
    QMetaObject::connectSlotsByName(this);
    setTitle(tr("Measurement Task"));

    // Station pictures keep their own colours.
    ui.stationARadioButton->setIconTinted(false);
    ui.stationBRadioButton->setIconTinted(false);

    m_exitButton =
        sidebarButton(tr("Exit"), QStringLiteral("ShortcutExit"),
                      tr("Close this menu and leave the measurement task creation mode"));
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    auto* exitMenu = new SideBarMenu;
    exitMenu->addWidget(m_exitButton);
    addSidebarTopWidget(exitMenu);
    m_applyButton = sidebarButton(tr("Apply"), QStringLiteral("ShortcutApply"),
                                  tr("Create a new measurement task with the given properties"));
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    auto* applyMenu = new SideBarMenu;
    applyMenu->addWidget(m_applyButton);
    addSidebarBottomWidget(applyMenu);

    TaskController* tasks = controller();
    // The previous task is released and deselected before the new one is created, so the current
    // task id cannot be mistaken for the new task when Apply compares the two.
    if (tasks && tasks->currentTask()) {
        tasks->currentTask()->freeMeasurements();
        tasks->setCurrentMeasurementTask(QUuid());
    }
    // The task may be null, without a controller for instance. m_newTaskUuid then stays null and
    // Apply does not count anything as saved.
    Task* task = tasks ? tasks->createNewTask(QDateTime::currentDateTime()) : nullptr;
    if (task)
        m_newTaskUuid = tasks->newTaskUuid();
    m_taskViewModel->connectTask(task);

    // The combos are filled before they are connected. Each index change while filling would
    // otherwise store a half-made device choice; the single call below passes on the final one.
    fillDeviceCombos();
    connect(ui.corvaneComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MeasurementTask::deviceConfigurationChanged);
    connect(ui.hvSourceComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MeasurementTask::deviceConfigurationChanged);
    deviceConfigurationChanged();

    // The task's own rule: a tester of blanks only is none.
    ui.testerEdit->setValidator(m_taskViewModel->testerValidator());
    // textEdited reports typing only, not setText(), so code that sets the text has to pass the
    // tester on itself.
    connect(ui.testerEdit, &QLineEdit::textEdited, m_taskViewModel, &TaskViewModel::setTester);

    // This and the taskValid connection must exist before onCableSelectionChanged is called below,
    // or the initially selected cable would neither prepare the task nor set the state of the
    // Apply button.
    connect(this, &MeasurementTask::selectedCableIdChanged, m_taskViewModel,
            &TaskViewModel::prepareTask);
    connect(this, &MeasurementTask::measurementPointChanged, m_taskViewModel,
            &TaskViewModel::setStationId);
    connect(m_taskViewModel, &TaskViewModel::commentChanged, ui.commentEdit,
            &QPlainTextEdit::setPlainText);
    connect(m_exitButton, &QAbstractButton::clicked, this, &MeasurementTask::onExit);
    connect(m_applyButton, &QAbstractButton::clicked, this, &MeasurementTask::onApply);
    connect(this, &MeasurementTask::taskValid, m_applyButton, &QWidget::setEnabled);

    ui.cableWidget->setPersistentCablesOnly(true);
    // The cable is picked here by its number, place and stations; its rating and importance
    // (shown in the cable summary) would leave the list too narrow for those.
    ui.cableWidget->setColumnsVisible({CableRatingColumn, CableImportanceColumn}, false);
    connect(ui.cableWidget, &CableListWidget::cableSelectionChanged, this,
            &MeasurementTask::onCableSelectionChanged);
    // The signal reports later changes only; this call takes over what the list has selected
    // already.
    onCableSelectionChanged(ui.cableWidget->currentCableId());
    // Confirming a cable reaches onApply even while the Apply button is disabled, which is why
    // onApply checks the validity itself.
    connect(ui.cableWidget, &CableListWidget::cableSelectionConfirmed, this,
            &MeasurementTask::onApply);

    connect(ui.testerEdit, &QLineEdit::textChanged, this, &MeasurementTask::checkTaskValid);

    const QString tester = GlobalConfiguration::instance()->tester();
    ui.testerEdit->setText(tester);
    // setText() above does not emit textEdited, so the task is given the remembered tester
    // directly.
    if (task)
        task->setTester(tester);

    if (CoreContext* core = CoreContext::instance()) {
        connect(core, &CoreContext::startDatabaseReload, this, &MeasurementTask::onDbReloadStart);
        connect(core, &CoreContext::databaseReloaded, this, &MeasurementTask::onDbReloadFinished);
        if (TaskManager* manager = core->taskManager()) {
            auto* completer = new QCompleter(manager->testerNames(), ui.testerEdit);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            ui.testerEdit->setCompleter(completer);
        }
    }
}

QUuid MeasurementTask::cableId() const
{
    return ui.cableWidget->currentCableId();
}

// Answers from the view model, not from the buttons, so it is the station that the task really
// has.
QUuid MeasurementTask::stationId() const
{
    return m_taskViewModel->stationId();
}

QString MeasurementTask::tester() const
{
    return ui.testerEdit->text();
}

// With an empty combo the current data is invalid and converts to a default ManagedDeviceUuid, the
// same value that "None" carries in the HV source combo.
QUuid MeasurementTask::corvaneId() const
{
    return QUuid(ui.corvaneComboBox->currentData().value<ManagedDeviceUuid>());
}

QUuid MeasurementTask::hvSourceId() const
{
    return QUuid(ui.hvSourceComboBox->currentData().value<ManagedDeviceUuid>());
}

void MeasurementTask::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("MeasurementTask"));
    form->resize(400, 316);
    auto* grid = new QGridLayout(form);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(12);
    grid->setContentsMargins(4, 4, 4, 4);

    const auto label = [form](const char* name, const QString& text) {
        auto* l = new Label(text, form);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    ui.testerLabel = label("testerLabel", tr("Tester", "Person conducting the measurement"));
    ui.testerEdit = new LineEdit(form);
    ui.testerEdit->setObjectName(QStringLiteral("testerEdit"));
    ui.testerEdit->setMaxLength(128);
    grid->addWidget(ui.testerLabel, 0, 0);
    grid->addWidget(ui.testerEdit, 0, 1);

    ui.cableLabel = label("cableLabel", tr("Cable"));
    ui.cableLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui.cableFrame = new QFrame(form);
    ui.cableFrame->setObjectName(QStringLiteral("cableFrame"));
    ui.cableFrame->setFrameShape(QFrame::StyledPanel);
    ui.cableFrame->setFrameShadow(QFrame::Raised);
    QSizePolicy framePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The other rows have no stretch, so the cable list takes the height left over when the form
    // grows.
    framePolicy.setVerticalStretch(100);
    ui.cableFrame->setSizePolicy(framePolicy);
    auto* frameLayout = new QVBoxLayout(ui.cableFrame);
    frameLayout->setObjectName(QStringLiteral("verticalLayout"));
    frameLayout->setContentsMargins(4, 4, 4, 4);
    ui.cableWidget = new CableListWidget(ui.cableFrame);
    ui.cableWidget->setObjectName(QStringLiteral("cableWidget"));
    frameLayout->addWidget(ui.cableWidget);
    grid->addWidget(ui.cableLabel, 2, 0);
    grid->addWidget(ui.cableFrame, 2, 1);

    ui.measurementPointLabel = label(
        "measurementPointLabel", tr("Measured at", "Station where the measurement takes place"));
    auto* stations = new QHBoxLayout;
    stations->setObjectName(QStringLiteral("horizontalLayout"));
    // Both buttons have the form as parent, which is what makes them exclude each other. The text
    // is a placeholder until onCableSelectionChanged fills them.
    for (RadioButton** button : {&ui.stationARadioButton, &ui.stationBRadioButton}) {
        *button = new RadioButton(form);
        (*button)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        (*button)->setIconSize(QSize(32, 32));
        (*button)->setText(tr("Unknown"));
        stations->addWidget(*button);
    }
    ui.stationARadioButton->setObjectName(QStringLiteral("stationARadioButton"));
    ui.stationBRadioButton->setObjectName(QStringLiteral("stationBRadioButton"));
    grid->addWidget(ui.measurementPointLabel, 3, 0);
    grid->addLayout(stations, 3, 1);

    ui.corvaneLabel = label("corvaneLabel", tr("Corvane"));
    ui.corvaneComboBox = new ComboBox(form);
    ui.corvaneComboBox->setObjectName(QStringLiteral("corvaneComboBox"));
    grid->addWidget(ui.corvaneLabel, 5, 0);
    grid->addWidget(ui.corvaneComboBox, 5, 1);
    ui.hvSourceLabel = label("hvSourceLabel", tr("HV source"));
    ui.hvSourceComboBox = new ComboBox(form);
    ui.hvSourceComboBox->setObjectName(QStringLiteral("hvSourceComboBox"));
    grid->addWidget(ui.hvSourceLabel, 6, 0);
    grid->addWidget(ui.hvSourceComboBox, 6, 1);

    ui.commentLabel = label("measurementPointLabel_2", tr("Comment"));
    ui.commentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui.commentEdit = new QPlainTextEdit(form);
    ui.commentEdit->setObjectName(QStringLiteral("commentEdit"));
    ui.commentEdit->setPlaceholderText(tr("Enter a comment here"));
    ui.commentEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui.commentEdit->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Tab moves on to the next field instead of being typed into the comment.
    ui.commentEdit->setTabChangesFocus(true);
    grid->addWidget(ui.commentLabel, 7, 0);
    grid->addWidget(ui.commentEdit, 7, 1);
    QWidget::setTabOrder(ui.testerEdit, ui.commentEdit);
}

// Sorts the managed devices into the two combos by their semantic and selects those remembered
// from the last choice. Only the HV source can be "None"; the other combo starts with its first
// device selected.
void MeasurementTask::fillDeviceCombos()
{
    ui.hvSourceComboBox->addItem(tr("None"), QVariant::fromValue(ManagedDeviceUuid()));
    const QStringList remembered = GlobalConfiguration::instance()->measurementDevices();
    DeviceManager* devices =
        CoreContext::instance() ? CoreContext::instance()->deviceManager() : nullptr;
    if (devices) {
        for (const ManagedDeviceUuid& uuid : devices->managedDeviceUuids()) {
            ManagedDevice* device = devices->managedDevice(uuid);
            if (!device)
                continue;
            ComboBox* combo = nullptr;
            if (device->deviceSemantic() == PdDeviceSemantic)
                combo = ui.corvaneComboBox;
            else if (device->deviceSemantic() == HvSourceSemantic)
                combo = ui.hvSourceComboBox;
            else
                continue;
            combo->addItem(device->name(), QVariant::fromValue(uuid));
            // The item just added is the last one, so count() - 1 is its index. If several
            // remembered devices belong in one combo, the one added last wins.
            if (remembered.contains(uuidToText(uuid)))
                combo->setCurrentIndex(combo->count() - 1);
        }
    }
    // A combo is shown only when it offers a choice. One PD device gives a count of 1 and stays
    // hidden, yet it is still selected and used; one HV source plus "None" gives 2 and is shown.
    ui.corvaneComboBox->setVisible(ui.corvaneComboBox->count() > 1);
    ui.corvaneLabel->setVisible(ui.corvaneComboBox->count() > 1);
    ui.hvSourceComboBox->setVisible(ui.hvSourceComboBox->count() > 1);
    ui.hvSourceLabel->setVisible(ui.hvSourceComboBox->count() > 1);
}

// An id that is not in the combo leaves the selection as it was. A null id selects "None" where
// that entry exists.
void MeasurementTask::selectDevice(ComboBox* combo, const QUuid& deviceId)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (QUuid(combo->itemData(i).value<ManagedDeviceUuid>()) == deviceId) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

// A null id is ignored, so a preset without a cable does not clear the selection.
void MeasurementTask::setCableId(const QUuid& cableId)
{
    if (!cableId.isNull())
        ui.cableWidget->selectCable(cableId);
}

// Checks the button that carries the station and then stores whatever button is checked. For a
// cable with stations A and B, passing B checks B and stores B; passing a foreign or null id
// leaves A checked and stores A. With no button checked, a null id is stored.
void MeasurementTask::setStationId(const QUuid& stationId)
{
    if (m_taskViewModel->stationId() == stationId && !stationId.isNull())
        return;
    // Only the stations of the selected cable can be the measuring end: anything else would
    // store the task with another cable's station.
    QUuid accepted;
    for (RadioButton* button : {ui.stationARadioButton, ui.stationBRadioButton}) {
        // Checking a visible button runs its toggled slot, which calls this method again. The
        // nested call stores the station, and the comparison at the end then finds nothing left to
        // do.
        if (!stationId.isNull() && stationIdOf(button) == stationId)
            button->setChecked(true);
    }
    if (ui.stationARadioButton->isChecked())
        accepted = stationIdOf(ui.stationARadioButton);
    else if (ui.stationBRadioButton->isChecked())
        accepted = stationIdOf(ui.stationBRadioButton);
    if (m_taskViewModel->stationId() != accepted)
        m_taskViewModel->setStationId(accepted);
}

// The view model is told separately because setText() does not emit textEdited.
void MeasurementTask::setTester(const QString& tester)
{
    ui.testerEdit->setText(tester);
    m_taskViewModel->setTester(tester);
}

void MeasurementTask::setCorvane(const QUuid& deviceId)
{
    selectDevice(ui.corvaneComboBox, deviceId);
}

void MeasurementTask::setHvSource(const QUuid& deviceId)
{
    selectDevice(ui.hvSourceComboBox, deviceId);
}

// A selection change during the reload would preset the station anew, so the operator's choice is
// kept aside here.
void MeasurementTask::onDbReloadStart()
{
    m_savedStationId = m_taskViewModel->stationId();
}

// Goes through setStationId, so a station that the selected cable no longer has is not restored;
// the checked button's station is used instead.
void MeasurementTask::onDbReloadFinished()
{
    setStationId(m_savedStationId);
}

// Needs a complete cable from the list, a tester that is more than blanks and a checked station
// button. It reads the widgets, not the view model.
bool MeasurementTask::isTaskValid() const
{
    Cable* cable = ui.cableWidget->cable(ui.cableWidget->currentCableId());
    return cable && cable->isValid() && !ui.testerEdit->text().trimmed().isEmpty() &&
           (ui.stationARadioButton->isChecked() || ui.stationBRadioButton->isChecked());
}

void MeasurementTask::refuseApply()
{
    // The operator learns what keeps the task from being stored, beside the field it concerns
    // and in the status.
    QString message;
    // Only the first obstacle is reported, in the order tester, cable, station. The final branch
    // takes the other conditions as met, so a condition added to isTaskValid needs a branch of its
    // own here.
    if (!ui.testerEdit->updateValidInput()) {
        InputMessage::refuseApply(ui.testerEdit, tr("Tester is not set"));
        return;
    }
    if (!ui.cableWidget->cable(ui.cableWidget->currentCableId())) {
        message = tr("Choose the cable to measure.");
    } else if (!ui.cableWidget->cable(ui.cableWidget->currentCableId())->isValid()) {
        message = tr("The chosen cable is not complete; complete it in the cable editor.");
    } else {
        message = tr("Choose the station where the measurement takes place.");
    }
    qxtLog->warning(QStringLiteral("[UI]"), message);
}

void MeasurementTask::checkTaskValid()
{
    emit taskValid(isTaskValid());
}

void MeasurementTask::resetStationButton(RadioButton* button, const QString& text)
{
    button->setText(text);
    button->setProperty(StationIdProperty, QUuid());
    button->setIcon(QIcon());
    // Qt does not let setChecked(false) clear the checked button of an exclusive group, so
    // exclusiveness is lifted for that moment. Without this the old cable's station would stay
    // selected.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
    button->setEnabled(false);
}

// Both buttons are reset first so that no station of the former cable survives. Station A is
// preset as the measuring end, station B only when the cable has no A; without a cable both stay
// disabled and the task's station becomes null.
void MeasurementTask::onCableSelectionChanged(const QUuid& cableId)
{
    CoreContext* core = CoreContext::instance();
    Cable* cable = core && core->cableManager() && !cableId.isNull()
                       ? core->cableManager()->cable(cableId)
                       : nullptr;
    resetStationButton(ui.stationARadioButton, tr("Station A"));
    resetStationButton(ui.stationBRadioButton, tr("Station B"));
    QUuid measuringStation;
    if (cable) {
        const auto showStation = [](RadioButton* button, Station* station) {
            // An unnamed station keeps the general text that the reset gave the button.
            if (!station->name().isEmpty())
                button->setText(station->name());
            button->setIcon(QIcon(QPixmap::fromImage(station->image())));
            button->setEnabled(true);
            button->setProperty(StationIdProperty, station->id());
        };
        if (Station* a = cable->stationA()) {
            showStation(ui.stationARadioButton, a);
            // The id property must be set before the button is checked, because the toggled slot
            // reads it at once.
            ui.stationARadioButton->setChecked(true);
            measuringStation = a->id();
        }
        if (Station* b = cable->stationB()) {
            showStation(ui.stationBRadioButton, b);
            if (!cable->stationA()) {
                ui.stationBRadioButton->setChecked(true);
                measuringStation = b->id();
            }
        }
    }
    // The cable is announced first so that prepareTask runs before the station is stored.
    // setStationId compares with the view model again and puts the station back if the preparation
    // changed it.
    emit selectedCableIdChanged(cableId);
    setStationId(measuringStation);
    emit cableSelected(cable != nullptr);
    emit taskValid(isTaskValid());
}

// Checking one button unchecks the other, so only the checked one acts. While the form is not
// visible the slot does nothing, and the code that checks the button stores the station.
void MeasurementTask::on_stationARadioButton_toggled(bool checked)
{
    if (checked && ui.stationARadioButton->isVisible())
        setStationId(stationIdOf(ui.stationARadioButton));
}

void MeasurementTask::on_stationBRadioButton_toggled(bool checked)
{
    if (checked && ui.stationBRadioButton->isVisible())
        setStationId(stationIdOf(ui.stationBRadioButton));
}

// Passes the chosen devices to the view model and remembers them for the next task. Entries of
// "None" are left out.
void MeasurementTask::deviceConfigurationChanged()
{
    QSet<ManagedDeviceUuid> devices;
    for (ComboBox* combo : {ui.hvSourceComboBox, ui.corvaneComboBox}) {
        const ManagedDeviceUuid uuid = combo->currentData().value<ManagedDeviceUuid>();
        if (!QUuid(uuid).isNull())
            devices.insert(uuid);
    }
    m_taskViewModel->setDeviceUuidList(devices);
    // With nothing chosen the view model gets the empty set, but the devices remembered earlier
    // are kept.
    if (devices.isEmpty())
        return;
    QStringList texts;
    for (const ManagedDeviceUuid& uuid : qAsConst(devices))
        texts << uuidToText(uuid);
    // A QSet has no fixed order; sorting makes the same choice give the same stored list.
    texts.sort();
    GlobalConfiguration::instance()->setMeasurementDevices(texts);
}

void MeasurementTask::onApply()
{
    // The comment is handed over here rather than while typing, and before the check, so the view
    // model has it even when Apply is refused.
    m_taskViewModel->setComment(ui.commentEdit->toPlainText());
    if (!isTaskValid()) {
        refuseApply();
        return;
    }
    // Blanks typed around the name are no part of it.
    const QString tester = ui.testerEdit->text().trimmed();
    m_taskViewModel->setTester(tester);
    GlobalConfiguration::instance()->setTester(tester);
    TaskController* tasks = controller();
    if (!tasks)
        return;

    // The controller only logs its failures; whether the task became current tells whether
    // it was stored.
    if (!m_taskSaved) {
        tasks->saveNewTask();
        // Without the null check, a task that was never created would count as saved whenever
        // there is no current task, since both ids would be null.
        m_taskSaved = !m_newTaskUuid.isNull() && tasks->currentTaskUuid() == m_newTaskUuid;
        if (!m_taskSaved) {
            qxtLog->error("[UI]", tr("The measurement task could not be saved!"));
            return;
        }
    }
    // The report is saved only if it could be prepared. After a failure the form stays open with
    // m_taskSaved set, so the next Apply skips saving the task and starts again here.
    if (!tasks->prepareReport() || !tasks->saveCurrentReport()) {
        qxtLog->error("[UI]", tr("The report of the measurement task could not be saved!"));
        return;
    }
    close();
}

void MeasurementTask::onExit()
{
    // A task already stored by an Apply whose report failed stays.
    if (!m_taskSaved) {
        if (TaskController* tasks = controller())
            tasks->cancelNewTask();
    }
    close();
}
