/*
 * Builds the task summary panel in code and fills it from a task's uuid. The constructor creates
 * the widgets, sets the captions, connects the view model to the cable plan and leaves the panel
 * hidden. setMeasurementTask finds the task, then the cable through the task's cable id, writes
 * the values once and shows the panel; if either lookup fails it hides the panel instead. reset
 * takes the same path with a null uuid and then also removes the cable from the view model. It
 * runs when the task controller reports a task as unloaded.
 */
#include "ui/shell/dashboardwidget.h"

#include "ui/shell/shellwidgets.h"

#include "cables/cable.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "core/unitconverter.h"
#include "data/parameterinfo.h"
#include "data/parameters/parameterhelper.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/label.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr int AllPhases = 1000;
constexpr int CableLengthSemantic = 9;
constexpr int KiloPrefix = 7;

// In the details form, bold marks the values and the captions stay regular. The header passes
// false because it sets up its own font.
Label* makeLabel(const char* name, QWidget* parent, bool bold)
{
    Label* label = ShellWidgets::namedLabel(name, parent);
    // Cable numbers, places, testers and device names come from records, imports and devices:
    // they are shown as typed, never interpreted as markup.
    label->setTextFormat(Qt::PlainText);
    if (bold)
        ShellWidgets::setBold(label);
    return label;
}

} // namespace

DashboardWidget::DashboardWidget(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DashboardWidget"));
    resize(400, 300);

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    m_headerWidget = new QWidget(this);
    m_headerWidget->setObjectName(QStringLiteral("headerWidget"));
    m_horizontalLayout = new QHBoxLayout(m_headerWidget);
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLabel = makeLabel("headerLabel", m_headerWidget, false);
    m_headerLabel->setHeadingLevel(0);
    // The font is changed on a copy, so nothing shows until setFont hands it back to the label.
    QFont headerFont = m_headerLabel->font();
    headerFont.setPointSize(16);
    headerFont.setBold(true);
    m_headerLabel->setFont(headerFont);
    m_horizontalLayout->addWidget(m_headerLabel);
    m_verticalLayout->addWidget(m_headerWidget);

    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("line"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_verticalLayout->addWidget(m_line);

    m_detailsWidget = new QWidget(this);
    m_detailsWidget->setObjectName(QStringLiteral("detailsWidget"));
    m_formLayout = new QFormLayout(m_detailsWidget);
    m_formLayout->setObjectName(QStringLiteral("formLayout"));
    // The left margin of 18 indents the details below the header. The layout around the cable plan
    // uses the same 18, so change both together.
    m_formLayout->setContentsMargins(18, 0, 0, 0);
    m_label = makeLabel("label", m_detailsWidget, false);
    m_operationVoltageLabel = makeLabel("operationVoltageLabel", m_detailsWidget, true);
    m_label2 = makeLabel("label_2", m_detailsWidget, false);
    m_lengthLabel = makeLabel("lengthLabel", m_detailsWidget, true);
    m_label3 = makeLabel("label_3", m_detailsWidget, false);
    m_testerLabel = makeLabel("testerLabel", m_detailsWidget, true);
    m_label4 = makeLabel("label_4", m_detailsWidget, false);
    m_dateLabel = makeLabel("dateLabel", m_detailsWidget, true);
    m_devicesHeaderLabel = makeLabel("devicesHeaderLabel", m_detailsWidget, false);
    m_devicesLabel = makeLabel("devicesLabel", m_detailsWidget, true);
    m_formLayout->setWidget(0, QFormLayout::LabelRole, m_label);
    m_formLayout->setWidget(0, QFormLayout::FieldRole, m_operationVoltageLabel);
    m_formLayout->setWidget(1, QFormLayout::LabelRole, m_label2);
    m_formLayout->setWidget(1, QFormLayout::FieldRole, m_lengthLabel);
    m_formLayout->setWidget(2, QFormLayout::LabelRole, m_label3);
    m_formLayout->setWidget(2, QFormLayout::FieldRole, m_testerLabel);
    m_formLayout->setWidget(3, QFormLayout::LabelRole, m_label4);
    m_formLayout->setWidget(3, QFormLayout::FieldRole, m_dateLabel);
    m_formLayout->setWidget(4, QFormLayout::LabelRole, m_devicesHeaderLabel);
    m_formLayout->setWidget(4, QFormLayout::FieldRole, m_devicesLabel);
    m_verticalLayout->addWidget(m_detailsWidget);

    m_verticalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));

    m_verticalLayout2 = new QVBoxLayout;
    m_verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    // Only the left margin is replaced; the other three are read first and written back unchanged.
    const QMargins defaults = m_verticalLayout2->contentsMargins();
    m_verticalLayout2->setContentsMargins(18, defaults.top(), defaults.right(), defaults.bottom());
    m_cablePlan = new CablePlan(this);
    m_cablePlan->setObjectName(QStringLiteral("cablePlan"));
    m_verticalLayout2->addWidget(m_cablePlan);
    m_verticalLayout->addLayout(m_verticalLayout2);

    // This spacer takes the spare height, which keeps the header, details and plan together at the
    // top.
    m_verticalLayout->addItem(
        new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Needs all caption labels to exist, so it cannot move further up.
    retranslateUi();

    m_cableDetailViewModel = new CableDetailViewModel(this);

    connect(GlobalConfiguration::instance(), &GlobalConfiguration::languageChanged, this,
            &DashboardWidget::retranslateUi);
    // The controller has to exist when the panel is constructed. Without one no connection is
    // made, and unloading a task does not reset the panel.
    if (TaskController* controller = CoreContext::instance()->taskController())
        connect(controller, &TaskController::taskUnloaded, this, &DashboardWidget::reset);

    m_cablePlan->setModel(m_cableDetailViewModel);
    m_cablePlan->setStationImagesVisible(true);
    m_cablePlan->setCableLengthVisible(false);

    // An explicit hide also keeps the panel hidden when its parent is shown; it appears only
    // through a show call such as the one at the end of setMeasurementTask.
    hide();
}

DashboardWidget::~DashboardWidget()
{
    // The plan lets go of the view model before the view model goes.
    m_cablePlan->setModel(nullptr);
    // The view model is a child of this widget and would be deleted with it anyway. Deleting it
    // here fixes the order, and Qt takes it off the child list, so it is not deleted twice.
    delete m_cableDetailViewModel;
}

void DashboardWidget::setMeasurementTask(const QUuid& taskUuid)
{
    CoreContext* core = CoreContext::instance();
    Task* task = nullptr;
    // A null uuid skips the lookup and so ends in the hide branch below, which reset relies on.
    if (!taskUuid.isNull() && core->taskManager())
        task = core->taskManager()->task(taskUuid);
    Cable* cable = nullptr;
    if (task && core->cableManager())
        cable = core->cableManager()->cable(task->cableId());
    // Leaving here keeps the old texts and the old cable in the view model; the panel is just
    // hidden. Clearing the cable is left to reset.
    if (!task || !cable) {
        hide();
        return;
    }

    m_cableDetailViewModel->setCable(cable, false);
    // The plan starts at the end where the task measures.
    m_cablePlan->setReverted(task->measuredAtStationB());

    // Passing both texts to one arg call replaces the markers in a single pass. A cable number
    // "A%2" with the place "North" gives "A%2 - North"; two chained calls would put the place
    // inside the number.
    m_headerLabel->setText(QStringLiteral("%1 - %2").arg(cable->cableNumber(), cable->location()));

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    ParameterInfo lengthInfo;
    // The unit text is read from the configuration each time a task is set, and the same text is
    // appended to the formatted number below.
    lengthInfo.baseunit = configuration->lengthUnitText();
    lengthInfo.semantic = CableLengthSemantic;
    lengthInfo.unitSemantic = 1;
    lengthInfo.decimalPlaces = 1;
    const QString length =
        ParameterHelper::formatValueScaled(cable->phaseLength(AllPhases), lengthInfo, 1.0);
    m_lengthLabel->setText(QStringLiteral("%1 %2").arg(length, lengthInfo.baseunit));

    // The cable's voltage goes through peakToRms because the unit text says rms. The "kV" in that
    // text and KiloPrefix belong together: changing one alone would put the wrong unit behind the
    // number.
    ParameterInfo voltageInfo;
    voltageInfo.baseunit = QObject::tr("kV rms");
    voltageInfo.unitSemantic = 1;
    voltageInfo.decimalPlaces = 2;
    const QString voltage = ParameterHelper::formatValueWithPrefix(
        UnitConverter::peakToRms(cable->operationVoltage()), voltageInfo, KiloPrefix);
    m_operationVoltageLabel->setText(QStringLiteral("%1 %2").arg(voltage, voltageInfo.baseunit));

    m_testerLabel->setText(task->tester());

    // The locale's short date and time patterns are joined into one pattern before formatting. For
    // example, "dd.MM.yy" and "HH:mm" become "dd.MM.yy HH:mm".
    const QLocale locale;
    m_dateLabel->setText(task->createdAt().toString(QStringLiteral("%1 %2").arg(
        locale.dateFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::ShortFormat))));

    QStringList names;
    if (DeviceManager* devices = core->deviceManager()) {
        // A set has no defined order, so the same two devices may appear as "A, B" or "B, A".
        // Uuids that the device manager does not know are left out.
        const QSet<ManagedDeviceUuid> uuids = task->deviceUuidList();
        for (const ManagedDeviceUuid& uuid : uuids) {
            if (const ManagedDevice* device = devices->managedDevice(uuid))
                names.append(device->name());
        }
    }
    // Caption and value are hidden together, so a task without known devices leaves no lone
    // "Devices:" caption.
    m_devicesHeaderLabel->setVisible(!names.isEmpty());
    m_devicesLabel->setVisible(!names.isEmpty());
    m_devicesLabel->setText(names.join(QStringLiteral(", ")));

    // Comes last, so the panel appears with all its values already in place.
    show();
}

void DashboardWidget::reset()
{
    // Hides the panel first; the view model then lets go of the cable, which the hide branch alone
    // would not do.
    setMeasurementTask(QUuid());
    m_cableDetailViewModel->setCable(nullptr, false);
}

// Sets the fixed captions only. The header and the values are written by setMeasurementTask.
void DashboardWidget::retranslateUi()
{
    m_label->setText(tr("Uo:"));
    m_label2->setText(tr("Length:"));
    m_label3->setText(tr("Tester:"));
    m_label4->setText(tr("Date:"));
    m_devicesHeaderLabel->setText(tr("Devices:"));
}
