/*
 * Builds the side-bar panel from which the operator starts and stops measurements and saves the
 * last one as a certain kind. Two nested stacks hold its pages: the outer switches between info
 * table and controls, the inner between disturbance level and measurement. A save button's kind
 * number travels through m_saveMapper to onSave(), which sends it to the view model. The view
 * model's signals update cached state (routine state, measuring, operation mode, data present),
 * from which updateStartButtons() works out texts, visibility and enabling. Saving an extinction
 * voltage can take two presses, tracked in m_pdevArmed.
 */
#include "ui/measurement/measurementcontrolwidget.h"

#include "core/globalconfiguration.h"
#include "devices/measurementtestroutine.h"
#include "devices/operationmodeinfo.h"
#include "devices/testroutine.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/lefttoolbutton.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/resizablestackedwidget.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/kit/tableview.h"
#include "ui/measurement/fulltexttoolbutton.h"
#include "ui/measurement/savednotice.h"
#include "viewmodels/measuringviewmodel.h"
#include "viewmodels/taskmeasurementsemanticlistviewmodel.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <qxtlogger.h>

namespace {

// The numbers by which a recording's kind is passed on: the mapper hands them to onSave(),
// saveDataRequested() carries them to the view model, and kindName() turns the number of a
// finished save back into words. A new kind needs a case in kindName(), or its save is just logged
// as unknown.
constexpr int SemanticPdiv = 4;
constexpr int SemanticPdev = 5;
constexpr int SemanticDisturbanceLevel = 6;
constexpr int SemanticMeasurement = 7;
constexpr int SemanticPinpointing = 11;

constexpr int SaveButtonHeight = 40;
constexpr int StartButtonHeight = 60;

// The configuration key of the check box's lasting state: read at construction and when the
// routine state changes, written by onAutoSaveCheckBoxToggled().
const QString AutoSaveDefault = QStringLiteral("autoSave");

// Lets the style sheet follow a dynamic property that changed after the widget was polished.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QKeySequence shortcutOf(const QString& name)
{
    // The configured text is read in the platform's native notation, so it has to be stored in
    // that form too. An empty text gives an empty sequence, which leaves the button without a
    // shortcut.
    return QKeySequence::fromString(GlobalConfiguration::instance()->shortcut(name),
                                    QKeySequence::NativeText);
}

// The style sheet's blank bottom edge joins the page buttons to the stacked page below them.
const QString JoinedBottomStyle = QStringLiteral("    border-bottom-right-radius: 0px;\n"
                                                 "    border-bottom-left-radius: 0px;\n"
                                                 "\tborder-bottom-style: none;");

void makeFixedHeight(PushButton* button, int height, QSizePolicy::Policy horizontal)
{
    // 16777215 is the value of QWIDGETSIZE_MAX, so the width stays unlimited while minimum and
    // maximum height are the same.
    QSizePolicy policy(horizontal, QSizePolicy::Fixed);
    button->setSizePolicy(policy);
    button->setMinimumHeight(height);
    button->setMaximumSize(16777215, height);
}

// A style sheet may ask more height of a button than the panel gives it; a maximum below the
// minimum made the layout overlap the rows, so the larger of the two holds.
void keepStyleMinimumHeight(PushButton* button, int height)
{
    // The style sheet's minimum height is known once the button is polished, so that is forced
    // before reading it. With a height of 40, a sheet asking 48 gives a button of 48 and a sheet
    // asking 30 gives one of 40.
    button->ensurePolished();
    button->setFixedHeight(qMax(height, button->minimumHeight()));
}

} // namespace

// The order of the steps matters: the widgets come first, their initial values are set while their
// signals are still unconnected, then the view model's state is taken over, and setOperationMode()
// runs once the save buttons have their kinds. testRoutine may be null, so m_testRoutine is
// checked before each use here and in the slots.
MeasurementControlWidget::MeasurementControlWidget(MeasuringViewModel* viewModel,
                                                   MeasurementTestRoutine* testRoutine,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
    , m_viewModel(viewModel)
    , m_testRoutine(testRoutine)
    , m_saveMapper(new QSignalMapper(this))
    , m_routinesAvailable(!TestRoutine::availableRoutines().isEmpty())
    , m_measurementTable(new TaskMeasurementSemanticListViewModel(this))
{
    setupUi();
    // The style sheet can tell an idle button from a running one by this property.
    // updateStartButtons() changes it for the start button; the routine button is shown while
    // nothing runs, so its value can stay true.
    m_ui->startButton->setProperty("hvready", true);
    m_ui->startRoutineButton->setProperty("hvready", true);
    // Not connected yet: the click only checks the button.
    m_ui->noiseButton->click();
    m_ui->savePDEVButton->setProperty("type", QStringLiteral("setPdev"));
    // Set before toggled is connected, so restoring the stored choice does not run
    // onAutoSaveCheckBoxToggled() and write it back.
    m_ui->autoSaveCheckBox->setChecked(
        GlobalConfiguration::instance()->defaultsValue(AutoSaveDefault).toBool());

    connect(this, &MeasurementControlWidget::saveDataRequested, m_viewModel,
            &MeasuringViewModel::measurementSaveRequested);
    connect(this, &MeasurementControlWidget::prepareExtinctionVoltage, m_viewModel,
            &MeasuringViewModel::pdevPreparationRequested);
    connect(this, &MeasurementControlWidget::setMeasurementAsVwd, m_viewModel,
            &MeasuringViewModel::tagAsVwdRequested);
    // This signal is sent for a press on Stop during a measurement as well as for a press on
    // Start, see onStartButtonClicked().
    connect(this, &MeasurementControlWidget::startMeasurement, m_viewModel,
            &MeasuringViewModel::onStartNextMeasurement);
    connect(m_viewModel, &MeasuringViewModel::isStartableChanged, this,
            &MeasurementControlWidget::setStartButtonEnabled);
    connect(m_viewModel, &MeasuringViewModel::isMeasuringChanged, this,
            &MeasurementControlWidget::setIsMeasuring);
    // Data counts as present from the start of a measurement. The save buttons still wait for its
    // end, because updateStartButtons() keeps them disabled while measuring.
    connect(m_viewModel, &MeasuringViewModel::measuringStarted, this,
            &MeasurementControlWidget::onDataChanged);
    connect(m_viewModel, &MeasuringViewModel::operationModeChanged, this,
            &MeasurementControlWidget::setOperationMode);
    connect(m_viewModel, &MeasuringViewModel::isPinpointigChanged, this,
            &MeasurementControlWidget::onPinpointingModeChanged);
    connect(m_viewModel, &MeasuringViewModel::isRoutineStateChanged, this,
            &MeasurementControlWidget::onRoutineStateChanged);
    // The device's id is dropped, since the check looks at the phase alone. Passing this as
    // context ends the connection with the widget, so the lambda cannot run on a deleted panel.
    connect(m_viewModel, &MeasuringViewModel::phaseMappingChanged, this,
            [this](const MeasuringViewModel::PhaseMapping& mapping, const ManagedDeviceUuid&) {
                onPhaseMappingChanged(mapping);
            });
    // The signals above tell changes, so the state the view model is in already has to be fetched
    // once.
    onRoutineStateChanged(m_viewModel->routineState());
    setIsMeasuring(m_viewModel->isMeasuring());

    connect(m_saveMapper, &QSignalMapper::mappedInt, this, &MeasurementControlWidget::onSave);
    if (m_testRoutine) {
        // A save asked for by the routine takes the same way as a pressed button, including the
        // two steps of the extinction voltage.
        connect(m_testRoutine, &MeasurementTestRoutine::saveTestroutineMeasurement, this,
                &MeasurementControlWidget::onSave);
        connect(m_testRoutine, &MeasurementTestRoutine::startTestroutineMeasurement, this,
                &MeasurementControlWidget::startMeasurement);
    }
    const QList<QPair<PushButton*, int>> saveButtons{
        {m_ui->savePDIVButton, SemanticPdiv},
        {m_ui->savePDEVButton, SemanticPdev},
        {m_ui->saveMeasurementButton, SemanticMeasurement},
        {m_ui->saveNoiseButton, SemanticDisturbanceLevel}};
    for (const auto& button : saveButtons) {
        // map() finds the number by its sender, so connection and mapping belong together: a
        // connected button without a mapping would save nothing.
        connect(button.first, &QPushButton::clicked, m_saveMapper,
                QOverload<>::of(&QSignalMapper::map));
        m_saveMapper->setMapping(button.first, button.second);
    }
    // After the buttons' kinds: in pinpointing the measurement button saves a pinpointing.
    setOperationMode(OperationMode(m_viewModel->operationMode()));
    connect(m_ui->saveVWDButton, &QPushButton::clicked, this, &MeasurementControlWidget::onSaveVwd);
    connect(m_ui->startButton, &QPushButton::clicked, this,
            &MeasurementControlWidget::onStartButtonClicked);
    connect(m_ui->startRoutineButton, &QPushButton::clicked, this,
            &MeasurementControlWidget::onStartRoutineButtonClicked);
    connect(m_ui->autoSaveCheckBox, &QCheckBox::toggled, this,
            &MeasurementControlWidget::onAutoSaveCheckBoxToggled);

    // setupUi() gave these buttons plain heights; they are fixed anew here with the style sheet's
    // minimum taken into account.
    for (PushButton* button : {m_ui->saveNoiseButton, m_ui->savePDIVButton, m_ui->savePDEVButton,
                               m_ui->saveVWDButton, m_ui->saveMeasurementButton})
        keepStyleMinimumHeight(button, SaveButtonHeight);
    for (PushButton* button : {m_ui->startButton, m_ui->startRoutineButton})
        keepStyleMinimumHeight(button, StartButtonHeight);

    m_ui->savePDEVButton->setVisible(true);
    onDisableSaveButtons(true);
    setIsMeasuring(false);
    applyShortcuts();

    TableView* table = m_ui->taskMeasurementInfoTable;
    table->setModel(m_measurementTable);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This has to follow the call for the whole header, which would overwrite it, and setModel(),
    // without which there is no column 0 to set. The first column takes the width the others
    // leave.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    // clicked comes from the operator or from click(), not from setChecked(), so the code can
    // change which page button looks selected without switching pages.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(m_ui->infoButton),
                                    static_cast<QAbstractButton*>(m_ui->noiseButton),
                                    static_cast<QAbstractButton*>(m_ui->measurementButton)}) {
        connect(button, &QAbstractButton::clicked, this,
                QOverload<>::of(&MeasurementControlWidget::onStackWidgetControlButtonsClicked));
    }
}

MeasurementControlWidget::~MeasurementControlWidget()
{
    // Frees the struct of pointers; the widgets in it belong to the Qt parent tree and go with the
    // panel.
    delete m_ui;
}

QSize MeasurementControlWidget::sizeHint() const
{
    // Asks for no more width than the contents need, so the side bar stays narrow, but for the
    // full natural height.
    return QSize(minimumSizeHint().width(), QWidget::sizeHint().height());
}

void MeasurementControlWidget::setupUi()
{
    setObjectName(QStringLiteral("MeasurementControlWidget"));
    resize(263, 308);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    Ui& ui = *m_ui;
    ui.gridLayout = new QGridLayout(this);
    ui.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // Ties the panel's minimum and maximum size to its layout, so its limits follow when buttons
    // are shown or hidden.
    ui.gridLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    ui.gridLayout->setVerticalSpacing(0);
    ui.gridLayout->setContentsMargins(0, 0, 0, 0);

    // The page buttons sit in a widget of their own so that updateStartButtons() can lock them
    // with one call during a measurement.
    ui.stackWidgetButtonsRow = new QWidget(this);
    ui.stackWidgetButtonsRow->setObjectName(QStringLiteral("stackWidgetButtonsRow"));
    ui.verticalLayout_3 = new QVBoxLayout(ui.stackWidgetButtonsRow);
    ui.verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    ui.verticalLayout_3->setSpacing(0);
    ui.verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    // Narrower side paddings than elsewhere: this row sets the width of the side bar.
    ui.stackWidgetButtonsRow->setStyleSheet(
        QStringLiteral("QToolButton, QPushButton { padding-left: 4px; padding-right: 4px; }"));
    ui.horizontalLayout = new QHBoxLayout();
    ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui.horizontalLayout->setSpacing(0);
    // The two page buttons set the side bar's width: "Disturbance level" on two lines keeps the
    // bar narrow enough to leave the plots their room.
    ui.noiseButton = new FullTextToolButton<LeftToolButton>(ui.stackWidgetButtonsRow);
    ui.noiseButton->setObjectName(QStringLiteral("noiseButton"));
    ui.noiseButton->setCheckable(true);
    ui.noiseButton->setStyleSheet(JoinedBottomStyle);
    ui.horizontalLayout->addWidget(ui.noiseButton);
    ui.measurementButton = new FullTextToolButton<RightToolButton>(ui.stackWidgetButtonsRow);
    ui.measurementButton->setObjectName(QStringLiteral("measurementButton"));
    ui.measurementButton->setCheckable(true);
    ui.measurementButton->setStyleSheet(JoinedBottomStyle);
    ui.horizontalLayout->addWidget(ui.measurementButton);
    ui.horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui.horizontalLayout->addItem(ui.horizontalSpacer);
    ui.infoButton = new PushButton(ui.stackWidgetButtonsRow);
    ui.infoButton->setObjectName(QStringLiteral("infoButton"));
    ui.infoButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui.infoButton->setMinimumWidth(35);
    ui.infoButton->setStyleSheet(JoinedBottomStyle);
    ui.infoButton->setIcon(QStringLiteral(":/icons/default/misc/info.png"));
    ui.infoButton->setIconSize(QSize(26, 26));
    ui.infoButton->setCheckable(true);
    ui.horizontalLayout->addWidget(ui.infoButton);
    ui.verticalLayout_3->addLayout(ui.horizontalLayout);
    ui.gridLayout->addWidget(ui.stackWidgetButtonsRow, 0, 0);

    ui.stackedWidgetOuter = new ResizableStackedWidget(this);
    ui.stackedWidgetOuter->setObjectName(QStringLiteral("stackedWidgetOuter"));
    ui.stackedWidgetOuter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    ui.stackedWidgetOuter->setFrameShape(QFrame::Box);

    // Created without a parent, like the other pages: the stack takes ownership in addWidget().
    ui.controlPage = new QWidget();
    ui.controlPage->setObjectName(QStringLiteral("controlPage"));
    ui.controlPageLayout = new QGridLayout(ui.controlPage);
    ui.controlPageLayout->setObjectName(QStringLiteral("controlPageLayout"));
    ui.controlPageLayout->setSpacing(6);
    ui.controlPageLayout->setContentsMargins(6, 6, 6, 6);
    ui.stackedWidgetInner = new QStackedWidget(ui.controlPage);
    ui.stackedWidgetInner->setObjectName(QStringLiteral("stackedWidgetInner"));
    QSizePolicy innerPolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    innerPolicy.setVerticalStretch(2);
    ui.stackedWidgetInner->setSizePolicy(innerPolicy);

    ui.noisePage = new QWidget();
    ui.noisePage->setObjectName(QStringLiteral("noisePage"));
    ui.verticalLayout_4 = new QVBoxLayout(ui.noisePage);
    ui.verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    ui.verticalLayout_4->setSpacing(0);
    ui.verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    ui.saveNoiseButton = new PushButton(ui.noisePage);
    ui.saveNoiseButton->setObjectName(QStringLiteral("saveNoiseButton"));
    makeFixedHeight(ui.saveNoiseButton, SaveButtonHeight, QSizePolicy::Expanding);
    ui.verticalLayout_4->addWidget(ui.saveNoiseButton);
    // Takes the spare height below the single button, which so stays at the top of a page as tall
    // as the measurement page needs.
    ui.verticalSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    ui.verticalLayout_4->addItem(ui.verticalSpacer);
    ui.stackedWidgetInner->addWidget(ui.noisePage);

    ui.measurementPage = new QWidget();
    ui.measurementPage->setObjectName(QStringLiteral("measurementPage"));
    ui.verticalLayout_5 = new QVBoxLayout(ui.measurementPage);
    ui.verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    ui.verticalLayout_5->setSpacing(6);
    ui.verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    ui.horizontalLayout_3 = new QHBoxLayout();
    ui.horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    ui.horizontalLayout_3->setSpacing(6);
    ui.savePDIVButton = new PushButton(ui.measurementPage);
    ui.savePDIVButton->setObjectName(QStringLiteral("savePDIVButton"));
    makeFixedHeight(ui.savePDIVButton, SaveButtonHeight, QSizePolicy::Expanding);
    ui.horizontalLayout_3->addWidget(ui.savePDIVButton);
    ui.savePDEVButton = new PushButton(ui.measurementPage);
    ui.savePDEVButton->setObjectName(QStringLiteral("savePDEVButton"));
    makeFixedHeight(ui.savePDEVButton, SaveButtonHeight, QSizePolicy::Expanding);
    // Checkable so that it can stay pressed between the two steps of saving an extinction voltage,
    // see setPdevButtonMode().
    ui.savePDEVButton->setCheckable(true);
    ui.horizontalLayout_3->addWidget(ui.savePDEVButton);
    ui.verticalLayout_5->addLayout(ui.horizontalLayout_3);
    ui.saveVWDButton = new PushButton(ui.measurementPage);
    ui.saveVWDButton->setObjectName(QStringLiteral("saveVWDButton"));
    makeFixedHeight(ui.saveVWDButton, SaveButtonHeight, QSizePolicy::Minimum);
    ui.verticalLayout_5->addWidget(ui.saveVWDButton);
    ui.saveMeasurementButton = new PushButton(ui.measurementPage);
    ui.saveMeasurementButton->setObjectName(QStringLiteral("saveMeasurementButton"));
    makeFixedHeight(ui.saveMeasurementButton, SaveButtonHeight, QSizePolicy::Expanding);
    ui.saveMeasurementButton->setCheckable(false);
    ui.verticalLayout_5->addWidget(ui.saveMeasurementButton);
    ui.autoSaveCheckBox = new CheckBox(ui.measurementPage);
    ui.autoSaveCheckBox->setObjectName(QStringLiteral("autoSaveCheckBox"));
    ui.verticalLayout_5->addWidget(ui.autoSaveCheckBox);
    ui.stackedWidgetInner->addWidget(ui.measurementPage);
    ui.controlPageLayout->addWidget(ui.stackedWidgetInner, 0, 0, 1, 2);

    // The loop runs over the addresses of the two members because it creates the buttons and
    // stores them there.
    for (PushButton** button : {&ui.startButton, &ui.startRoutineButton}) {
        *button = new PushButton(ui.controlPage);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setVerticalStretch(1);
        (*button)->setSizePolicy(policy);
        (*button)->setMinimumHeight(StartButtonHeight);
        (*button)->setMaximumSize(16777215, StartButtonHeight);
    }
    ui.startButton->setObjectName(QStringLiteral("startButton"));
    ui.startRoutineButton->setObjectName(QStringLiteral("startRoutineButton"));
    // Side by side as a start; updateStartButtons() widens the start button over both columns when
    // no routine is offered.
    ui.controlPageLayout->addWidget(ui.startButton, 1, 0);
    ui.controlPageLayout->addWidget(ui.startRoutineButton, 1, 1);
    ui.stackedWidgetOuter->addWidget(ui.controlPage);

    ui.infoPage = new QWidget();
    ui.infoPage->setObjectName(QStringLiteral("infoPage"));
    ui.verticalLayout_2 = new QVBoxLayout(ui.infoPage);
    ui.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    ui.verticalLayout_2->setSpacing(0);
    ui.verticalLayout_2->setContentsMargins(6, 6, 6, 6);
    ui.taskMeasurementInfoTable = new TableView(ui.infoPage);
    ui.taskMeasurementInfoTable->setObjectName(QStringLiteral("taskMeasurementInfoTable"));
    ui.taskMeasurementInfoTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    ui.taskMeasurementInfoTable->setFocusPolicy(Qt::NoFocus);
    // Without a scroll bar, rows beyond the table's height could not be reached, so the table
    // takes its size from its contents.
    ui.taskMeasurementInfoTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.taskMeasurementInfoTable->setSizeAdjustPolicy(
        QAbstractScrollArea::AdjustToContentsOnFirstShow);
    ui.taskMeasurementInfoTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.taskMeasurementInfoTable->setSelectionMode(QAbstractItemView::NoSelection);
    ui.taskMeasurementInfoTable->verticalHeader()->setVisible(false);
    ui.taskMeasurementInfoTable->verticalHeader()->setDefaultSectionSize(26);
    ui.verticalLayout_2->addWidget(ui.taskMeasurementInfoTable);
    ui.stackedWidgetOuter->addWidget(ui.infoPage);
    ui.gridLayout->addWidget(ui.stackedWidgetOuter, 1, 0);

    // Each call puts its second widget right after the first, so the calls form one chain and a
    // widget inserted in the middle needs both of its neighbours' calls changed.
    setTabOrder(ui.saveNoiseButton, ui.savePDIVButton);
    setTabOrder(ui.savePDIVButton, ui.savePDEVButton);
    setTabOrder(ui.savePDEVButton, ui.saveVWDButton);
    setTabOrder(ui.saveVWDButton, ui.saveMeasurementButton);
    setTabOrder(ui.saveMeasurementButton, ui.autoSaveCheckBox);
    setTabOrder(ui.autoSaveCheckBox, ui.noiseButton);
    setTabOrder(ui.noiseButton, ui.measurementButton);
    setTabOrder(ui.measurementButton, ui.infoButton);

    // Needs the widgets created above, so it comes after them.
    retranslateUi();
    // The info page stays in front until an operation mode other than the undefined one arrives,
    // as setOperationMode() then brings up the controls.
    ui.stackedWidgetOuter->setCurrentWidget(ui.infoPage);
    ui.stackedWidgetInner->setCurrentWidget(ui.measurementPage);
}

void MeasurementControlWidget::retranslateUi()
{
    // Sets the texts of the idle state. Those of the start and PDEV buttons depend on the state
    // and are replaced by updateStartButtons() and setPdevButtonMode().
    Ui& ui = *m_ui;
    setWindowTitle(tr("Form"));
    ui.noiseButton->setText(tr("Disturbance level"));
    ui.measurementButton->setText(tr("Measurement"));
    ui.infoButton->setText(QString());
    ui.infoButton->setShortcut(QKeySequence(tr("Ctrl+S")));
    ui.saveNoiseButton->setWhatsThis(tr("Save the last measurement as disturbance measurement"));
    ui.saveNoiseButton->setText(tr("Save Disturbance level"));
    ui.savePDIVButton->setWhatsThis(
        tr("Save the last measurement as measurement for the ignition voltage"));
    ui.savePDIVButton->setText(tr("Save PDIV"));
    ui.savePDEVButton->setWhatsThis(tr("PD Extinction Voltage"));
    ui.savePDEVButton->setText(tr("Set PDEV"));
    ui.saveVWDButton->setWhatsThis(tr("Save the last measurement as voltage withstand test"));
    ui.saveVWDButton->setText(tr("Save VWD"));
    ui.saveMeasurementButton->setWhatsThis(tr("Save the last measurement to database"));
    ui.saveMeasurementButton->setText(tr("Save Measurement"));
    ui.autoSaveCheckBox->setText(tr("Save all measurements"));
    ui.startButton->setWhatsThis(tr("Start/Stop the HV unit"));
    ui.startButton->setText(tr("Start"));
    ui.startRoutineButton->setWhatsThis(tr("Start/Stop the HV unit"));
    ui.startRoutineButton->setText(tr("Start\nroutine"));
}

void MeasurementControlWidget::applyShortcuts()
{
    // Pairs of button and configuration key. The info button is not among them: its shortcut comes
    // from the translated texts in retranslateUi().
    const QList<QPair<PushButton*, const char*>> shortcuts{
        {m_ui->startButton, "ShortcutStartStop"},
        {m_ui->startRoutineButton, "ShortcutStartRoutine"},
        {m_ui->savePDEVButton, "ShortcutSavePDEV"},
        {m_ui->savePDIVButton, "ShortcutSavePDIV"},
        {m_ui->saveMeasurementButton, "ShortcutSaveMeasurement"},
        {m_ui->saveNoiseButton, "ShortcutSaveNoise"},
        {m_ui->saveVWDButton, "ShortcutSaveVWD"}};
    for (const auto& shortcut : shortcuts)
        shortcut.first->setShortcut(shortcutOf(QString::fromLatin1(shortcut.second)));
}

void MeasurementControlWidget::setTask(Task* task, int value)
{
    m_measurementTable->setTask(task, value);
}

bool MeasurementControlWidget::isAutoSaveActive() const
{
    // The state is asked before the check box, because onRoutineStateChanged() checks the box for
    // the length of a routine: a checked box alone does not mean that auto-save is active.
    if (m_routineState != 0 || m_operationMode == OperationModeNoise)
        return false;
    return m_ui->autoSaveCheckBox->isChecked();
}

bool MeasurementControlWidget::isDirectPdevMode(int mode)
{
    // In these modes one press on the PDEV button saves. In the others the first press prepares
    // the extinction voltage and a second one saves it.
    switch (mode) {
    case OperationModeCosRect:
    case OperationModeSinus:
    case OperationModeCosRectTest:
    case OperationModeSinusAc:
    case OperationModeSinusTest:
        return true;
    default:
        return false;
    }
}

void MeasurementControlWidget::updateStartButtons(int state, bool measuring, int mode)
{
    // A routine also counts as running between its measurements, when measuring is false but state
    // is not 0, so the button keeps offering Stop there.
    const bool running = measuring || state != 0;
    // The routine button appears when nothing runs, outside pinpointing, with routines enabled and
    // present, and in a mode with adjustable voltage. If one condition fails, the start button
    // stands alone and reads just Start.
    const bool offerRoutine =
        state == 0 && !measuring && !m_viewModel->isPinpointing() &&
        GlobalConfiguration::instance()->isTestRoutinesEnabled() && m_routinesAvailable &&
        OperationModeInfo(mode).testModeFlags(OperationModeInfo::ModeFlagAdjustableVoltage);

    PushButton* startButton = m_ui->startButton;
    if (running)
        startButton->setText(state != 0 ? tr("Stop\nroutine") : tr("Stop"));
    else
        startButton->setText(offerRoutine ? tr("Start\nmeasurement") : tr("Start"));
    startButton->setProperty("hvready", !running);
    // A changed property does not restyle a polished widget by itself, hence the repolish.
    repolish(startButton);

    // Saving needs a finished recording: with data present but still measuring the buttons are
    // disabled, and they are enabled by the call that comes with measuring false.
    onDisableSaveButtons(measuring || !m_hasData);
    // Keeps the operator from changing page, and with it the operation mode, during a measurement.
    m_ui->stackWidgetButtonsRow->setEnabled(!measuring);
    m_ui->startRoutineButton->setVisible(offerRoutine);
    // Adding a widget that is in the layout already moves it. With a routine offered it takes
    // column 0 alone, otherwise it spans both columns and covers the hidden button's place.
    m_ui->controlPageLayout->addWidget(startButton, 1, 0, 1, offerRoutine ? 1 : 2);
}

void MeasurementControlWidget::setPdevButtonMode(bool saveNext, bool checked)
{
    // saveNext tells whether the next press saves (Save PDEV) or just prepares (Set PDEV). The
    // type property lets the style sheet tell the two apart, so the repolish has to follow it.
    PushButton* button = m_ui->savePDEVButton;
    if (saveNext) {
        button->setText(tr("Save PDEV"));
        button->setProperty("type", QStringLiteral("savePdev"));
        button->setWhatsThis(
            tr("Save the last measurement as measurement for the extinction voltage"));
    } else {
        button->setText(tr("Set PDEV"));
        button->setProperty("type", QStringLiteral("setPdev"));
        button->setWhatsThis(tr("Set the extinction voltage for this measurement"));
    }
    repolish(button);
    // A press on the checkable button has toggled it already, so the wanted state is set outright.
    // setChecked() emits no clicked and so cannot lead back into onSave().
    button->setChecked(checked);
}

void MeasurementControlWidget::onSave(int semantic)
{
    // In cursor mode the extinction voltage is first prepared, then saved. The view model is told
    // which way applies, through the argument of prepareExtinctionVoltage().
    const bool cursorMode = !isDirectPdevMode(m_operationMode);
    // With OperationModeSinus one press sends prepareExtinctionVoltage(false) and, further down,
    // saveDataRequested(5). With a mode outside isDirectPdevMode() the first press sends
    // prepareExtinctionVoltage(true) and returns; the second finds m_pdevArmed set, skips this
    // block and sends saveDataRequested(5).
    if (semantic == SemanticPdev && !m_pdevArmed) {
        emit prepareExtinctionVoltage(cursorMode);
        m_pdevArmed = true;
        // The check box stays locked from here until onMeasurementChanged() enables it again.
        m_ui->autoSaveCheckBox->setEnabled(false);
        if (cursorMode) {
            setPdevButtonMode(true, true);
            return;
        }
    }
    // Reached for the other kinds too, so saving one of them drops a prepared extinction voltage.
    m_pdevArmed = false;
    emit saveDataRequested(semantic);
}

void MeasurementControlWidget::onSaveVwd()
{
    // The tag goes out before the save request, so the view model has it when the save arrives.
    // The save itself is a click on the measurement button, which takes the usual way through the
    // mapper and does nothing while that button is disabled.
    emit setMeasurementAsVwd(true);
    m_ui->saveMeasurementButton->click();
}

void MeasurementControlWidget::onStartButtonClicked()
{
    // A new start, or a stop, drops a half-done extinction voltage and puts its button back to the
    // first step for the current mode.
    m_pdevArmed = false;
    setPdevButtonMode(isDirectPdevMode(m_operationMode), false);
    // Read before the signal below, whose receivers may change the routine's state.
    const int state = m_viewModel->routineState();
    // Between two measurements of a routine (state not 0, not measuring) the signal is held back:
    // it would start a measurement when the operator asked to stop. During a measurement it goes
    // out and the routine is stopped as well.
    if (state == 0 || m_viewModel->isMeasuring())
        emit startMeasurement();
    if (m_testRoutine)
        m_testRoutine->stopRoutine();
}

void MeasurementControlWidget::onStartRoutineButtonClicked()
{
    m_pdevArmed = false;
    setPdevButtonMode(isDirectPdevMode(m_operationMode), false);
    if (m_testRoutine)
        m_testRoutine->startRoutine();
}

void MeasurementControlWidget::onStackWidgetControlButtonsClicked()
{
    // sender() is valid just inside a slot called by a signal, so it is taken here and passed on;
    // onPinpointingModeChanged() calls the other overload with a button of its choice.
    onStackWidgetControlButtonsClicked(sender());
}

void MeasurementControlWidget::onStackWidgetControlButtonsClicked(QObject* source)
{
    Ui& ui = *m_ui;
    // The buttons are checkable one by one and do not exclude each other, so the three are cleared
    // first and the one for the chosen page is checked afterwards.
    ui.noiseButton->setChecked(false);
    ui.measurementButton->setChecked(false);
    ui.infoButton->setChecked(false);
    ui.infoButton->clearFocus();

    if (source == ui.infoButton) {
        ui.stackedWidgetOuter->setCurrentWidget(ui.infoPage);
        ui.infoButton->setChecked(true);
    } else {
        ui.stackedWidgetOuter->setCurrentWidget(ui.controlPage);
        if (source == ui.noiseButton) {
            // Asked first so that a press on the page already in use does not set the same mode
            // again.
            if (m_viewModel->operationMode() != OperationModeNoise)
                m_viewModel->setOperationMode(OperationModeNoise);
            ui.stackedWidgetInner->setCurrentWidget(ui.noisePage);
            ui.noiseButton->setChecked(true);
        } else if (source == ui.measurementButton) {
            // Leaving the disturbance level has no definite mode to go to, so the undefined one is
            // set. Should it come back through operationModeChanged, setOperationMode() ignores
            // it, so the page is switched here.
            if (m_viewModel->operationMode() == OperationModeNoise)
                m_viewModel->setOperationMode(OperationModeUndefined);
            ui.stackedWidgetInner->setCurrentWidget(ui.measurementPage);
            ui.measurementButton->setChecked(true);
        }
    }
    // The pages differ in height, so the panel is fitted to the one now shown.
    adjustSize();
}

void MeasurementControlWidget::setOperationMode(OperationMode operationMode)
{
    // The undefined mode names no page: the panel keeps the page, the save kinds and
    // m_operationMode of the last definite mode.
    if (operationMode == OperationModeUndefined)
        return;
    Ui& ui = *m_ui;
    const bool disturbanceLevel = operationMode == OperationModeNoise;
    ui.stackedWidgetOuter->setCurrentWidget(ui.controlPage);
    ui.stackedWidgetInner->setCurrentWidget(disturbanceLevel ? ui.noisePage : ui.measurementPage);
    // The page buttons act as tabs: only the button of the page shown looks selected.
    ui.noiseButton->setChecked(disturbanceLevel);
    ui.measurementButton->setChecked(!disturbanceLevel);
    ui.infoButton->setChecked(false);
    ui.noiseButton->setVisible(operationMode != OperationModePinpointing);
    // A new mapping replaces the button's old one, so the same button saves kind 11 in pinpointing
    // and kind 7 otherwise.
    m_saveMapper->setMapping(ui.saveMeasurementButton, operationMode == OperationModePinpointing
                                                           ? SemanticPinpointing
                                                           : SemanticMeasurement);
    m_operationMode = operationMode;
    // The PDEV button starts anew with the mode: it reads Save PDEV where one press is enough and
    // Set PDEV where two are needed.
    setPdevButtonMode(isDirectPdevMode(operationMode), false);
    updateStartButtons(m_routineState, m_isMeasuring, operationMode);
}

void MeasurementControlWidget::setIsMeasuring(bool measuring)
{
    // A repeated state ends here, so the test routine hears of changes alone and not of the same
    // state twice.
    if (measuring == m_isMeasuring)
        return;
    // Stored before the buttons are updated, since the other slots read the member and have to
    // agree with what the buttons show.
    m_isMeasuring = measuring;
    updateStartButtons(m_viewModel->routineState(), measuring, m_operationMode);
    if (m_testRoutine)
        m_testRoutine->setMeasuring(measuring);
}

void MeasurementControlWidget::setStartButtonEnabled(bool enabled)
{
    // Enables or disables the whole panel with its page and save buttons, not just the start
    // button.
    setEnabled(enabled);
}

void MeasurementControlWidget::onRoutineStateChanged(int state)
{
    // Read before the check box is touched, because toggling it can write this very setting.
    const QVariant storedAutoSave = GlobalConfiguration::instance()->defaultsValue(AutoSaveDefault);
    if (m_routineState == 0 && state != 0) {
        // The state is stored before the box is checked, so onAutoSaveCheckBoxToggled() sees a
        // routine and does not store the forced choice. With false stored, 0 to 1 checks the box
        // and the setting stays false; 1 to 2 changes nothing; 2 to 0 unchecks it again.
        m_routineState = state;
        m_ui->autoSaveCheckBox->setChecked(true);
    } else if (m_routineState != 0 && state == 0) {
        // Here the state is 0 before the box changes, so the toggle handler runs in full; it
        // stores the value that was just read, which leaves the setting as it was.
        m_routineState = 0;
        m_ui->autoSaveCheckBox->setChecked(storedAutoSave.toBool());
    } else {
        m_routineState = state;
    }
    // Comes last because the toggle handler may have changed the save buttons, which are set here
    // by measuring and data alone.
    updateStartButtons(state, m_isMeasuring, m_operationMode);
}

void MeasurementControlWidget::onAutoSaveCheckBoxToggled(bool checked)
{
    // During a routine the box is set by onRoutineStateChanged(), not by the operator's choice, so
    // its state is not stored.
    if (m_routineState != 0)
        return;
    GlobalConfiguration::instance()->setDefaultsValue(AutoSaveDefault, checked);
    const bool active = checked && m_hasData && !m_isMeasuring;
    onDisableSaveButtons(!active);
    emit autoSaveEnabled(active);
}

void MeasurementControlWidget::onDataChanged()
{
    m_hasData = true;
    // The buttons are enabled where saving is left to the operator: in a routine, at the
    // disturbance level or with the check box off. While measuring nothing is enabled here;
    // updateStartButtons() does that when the run ends.
    if ((m_routineState != 0 || m_operationMode == OperationModeNoise ||
         !m_ui->autoSaveCheckBox->isChecked()) &&
        !m_isMeasuring)
        onDisableSaveButtons(false);
}

void MeasurementControlWidget::onMeasurementChanged()
{
    // What was recorded no longer counts: saving waits for new data, a prepared extinction voltage
    // is dropped, and the check box that onSave() locked is free again.
    m_hasData = false;
    m_pdevArmed = false;
    onDisableSaveButtons(true);
    setPdevButtonMode(isDirectPdevMode(m_operationMode), false);
    m_ui->autoSaveCheckBox->setEnabled(true);
}

void MeasurementControlWidget::onDisableSaveButtons(bool disable)
{
    // The save buttons are switched together, so a sixth one has to be added here or it would stay
    // enabled without data.
    for (PushButton* button : {m_ui->saveMeasurementButton, m_ui->saveNoiseButton,
                               m_ui->savePDEVButton, m_ui->savePDIVButton, m_ui->saveVWDButton})
        button->setDisabled(disable);
}

QString MeasurementControlWidget::kindName(int semantic)
{
    switch (semantic) {
    case SemanticPdiv:
        return tr("Inception voltage");
    case SemanticPdev:
        return tr("Extinction voltage");
    case SemanticDisturbanceLevel:
        return tr("Disturbance level");
    case SemanticMeasurement:
        return tr("Measurement");
    case SemanticPinpointing:
        return tr("Pinpointing");
    // An empty name marks an unknown number; onMeasurementSaved() tests for it.
    default:
        return QString();
    }
}

QString MeasurementControlWidget::recordingName() const
{
    // Asked first, because pinpointing uses the measurement page too and the page alone would give
    // the wrong name.
    if (m_viewModel->isPinpointing())
        return kindName(SemanticPinpointing);
    // The inner stack keeps its page while the info page is in front, so the name is right there
    // as well.
    const bool noise = m_ui->stackedWidgetInner->currentWidget() == m_ui->noisePage;
    return kindName(noise ? SemanticDisturbanceLevel : SemanticMeasurement);
}

void MeasurementControlWidget::onMeasurementSaved(int semantic,
                                                  const QStringList& devicesWithoutData)
{
    // With the flag cleared, the next updateStartButtons() disables the save buttons until a new
    // measurement has started, so the same recording is not offered again.
    m_hasData = false;
    const QString name = kindName(semantic);
    // Kind 6 reports "Disturbance level saved"; a number kindName() does not know is logged and
    // the operator gets no notice.
    if (name.isEmpty())
        qDebug() << Q_FUNC_INFO << "Unknown measurement semantic:" << semantic;
    else
        reportRecordingSaved(tr("%1 saved").arg(name), devicesWithoutData);
    // After a disturbance level the panel turns to measuring. setOperationMode() leaves the page
    // buttons alone for the undefined mode, so they are set by hand.
    if (semantic == SemanticDisturbanceLevel) {
        m_viewModel->setOperationMode(OperationModeUndefined);
        m_ui->measurementButton->setChecked(true);
        m_ui->noiseButton->setChecked(false);
        m_ui->infoButton->setChecked(false);
    }
}

void MeasurementControlWidget::onPinpointingModeChanged(bool isPinPointing)
{
    Ui& ui = *m_ui;
    // What pinpointing does not offer is hidden and also disabled, and comes back when it ends.
    for (QWidget* widget :
         {static_cast<QWidget*>(ui.infoButton), ui.infoPage, ui.noisePage,
          static_cast<QWidget*>(ui.savePDIVButton), static_cast<QWidget*>(ui.savePDEVButton),
          static_cast<QWidget*>(ui.saveVWDButton), static_cast<QWidget*>(ui.startRoutineButton)}) {
        widget->setHidden(isPinPointing);
        widget->setDisabled(isPinPointing);
    }
    ui.noiseButton->setEnabled(!isPinPointing);
    // Has to follow the loop, which on leaving shows the routine button and enables the save
    // buttons unconditionally; this call sets them again by routine, data and measuring.
    updateStartButtons(m_routineState, m_isMeasuring, m_operationMode);
    // Entering pinpointing opens the measurement page. Leaving it opens the disturbance level
    // page, which also sets the view model to OperationModeNoise if it is in another mode.
    onStackWidgetControlButtonsClicked(isPinPointing ? static_cast<QObject*>(ui.measurementButton)
                                                     : static_cast<QObject*>(ui.noiseButton));
}

void MeasurementControlWidget::onPhaseMappingChanged(const QHash<int, int>& mapping)
{
    // An empty mapping has no first entry to read below.
    if (mapping.isEmpty())
        return;
    const int phase = mapping.constBegin().value();
    // A phase without a recorded disturbance level leads the operator to that page first: for a
    // mapping of input 0 to phase 2, phase 2 is looked up. It goes through click(), so the view
    // model's mode changes as with a real press; a running measurement is not disturbed.
    if (!m_measurementTable->hasDisturbanceLevel(phase) && !m_viewModel->isMeasuring())
        m_ui->noiseButton->click();
}
