#include "ui/measurement/measurementtaskinfowidget.h"

#include "cables/cablemanager.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "core/unitconverter.h"
#include "data/parameters/parameterhelper.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace {
const int LengthSemantic = 9;
const int KiloPrefix = 7;

Label* makeLabel(QWidget* parent, const char* name, const QString& text, bool bold,
                 Qt::Alignment alignment)
{
    auto* label = new Label(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    QFont font = label->font();
    font.setBold(bold);
    font.setWeight(bold ? 75 : 50);
    label->setFont(font);
    label->setAlignment(alignment);
    // Cable numbers, cities and locations come from the database and from imported cables.
    label->setTextFormat(Qt::PlainText);
    // The band gives way to the value tiles beside it: a text that does not fit ends in an
    // ellipsis (the whole text in the tool tip) rather than widening the window.
    label->setMinimumWidth(1);
    return label;
}

const char* const FullTextProperty = "fullText";

void fitText(Label* label)
{
    const QString full = label->property(FullTextProperty).toString();
    const int width = label->contentsRect().width();
    const QString shown = label->fontMetrics().horizontalAdvance(full) <= width
                              ? full
                              : label->fontMetrics().elidedText(full, Qt::ElideRight, width);
    if (label->text() != shown)
        label->setText(shown);
}

// The whole text first, so that the layout sizes the label by it; the resize that follows cuts
// it when the band is too narrow.
void setBandText(Label* label, const QString& text)
{
    label->setProperty(FullTextProperty, text);
    label->setToolTip(text);
    label->setText(text);
}

TaskController* controller()
{
    CoreContext* core = CoreContext::instance();
    return core ? core->taskController() : nullptr;
}

Task* taskOf(const QUuid& id)
{
    CoreContext* core = CoreContext::instance();
    if (id.isNull() || !core || !core->taskManager())
        return nullptr;
    return core->taskManager()->task(id);
}
} // namespace

MeasurementTaskInfoWidget::MeasurementTaskInfoWidget(QWidget* parent)
    : QWidget(parent)
{
    const GlobalConfiguration* config = GlobalConfiguration::instance();
    m_lengthInfo.baseunit = config->lengthUnitText();
    m_lengthInfo.semantic = LengthSemantic;
    m_lengthInfo.unitSemantic = 1;
    m_lengthInfo.decimalPlaces = 1;
    m_uoInfo.baseunit = tr("kV rms");
    m_uoInfo.unitSemantic = 1;
    m_uoInfo.decimalPlaces = 2;
    m_cableDetailViewModel = new CableDetailViewModel(this);

    setObjectName(QStringLiteral("MeasurementTaskInfoWidget"));
    resize(712, 394);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWindowTitle(tr("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    ui.cablePlan = new CablePlan(this);
    ui.cablePlan->setObjectName(QStringLiteral("cablePlan"));
    QSizePolicy planPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    planPolicy.setVerticalStretch(2);
    ui.cablePlan->setSizePolicy(planPolicy);
    layout->addWidget(ui.cablePlan);
    ui.bottomLabelRow = new QWidget(this);
    ui.bottomLabelRow->setObjectName(QStringLiteral("bottomLabelRow"));
    auto* row = new QHBoxLayout(ui.bottomLabelRow);
    row->setObjectName(QStringLiteral("bottomLabelRowLayout"));
    row->setSpacing(5);
    row->setContentsMargins(0, 5, 0, 0);
    QWidget* r = ui.bottomLabelRow;
    ui.cableNumberLabel = makeLabel(r, "cableNumberLabel", QStringLiteral("CableNumber"), true,
                                    Qt::AlignLeft | Qt::AlignVCenter);
    ui.locationLabel =
        makeLabel(r, "locationLabel", QStringLiteral("Location"), true, Qt::AlignCenter);
    ui.taskDateLabel =
        makeLabel(r, "taskDateLabel", QStringLiteral("Date"), false, Qt::AlignCenter);
    ui.operationVoltageLabel =
        makeLabel(r, "operationVoltageLabel", QStringLiteral("Uo"), true, Qt::AlignCenter);
    ui.cableLengthLabel = makeLabel(r, "cableLengthLabel", QStringLiteral("CableLength"), true,
                                    Qt::AlignRight | Qt::AlignVCenter);
    for (Label* label : {ui.cableNumberLabel, ui.locationLabel, ui.taskDateLabel,
                         ui.operationVoltageLabel, ui.cableLengthLabel}) {
        label->setProperty(FullTextProperty, label->text());
        label->installEventFilter(this);
        row->addWidget(label);
    }
    layout->addWidget(ui.bottomLabelRow);

    connect(m_cableDetailViewModel->cableViewModel(), &CableViewModel::cableChanged, this,
            &MeasurementTaskInfoWidget::refreshUi);
    connect(m_cableDetailViewModel->stationAViewModel(), &StationViewModel::stationChanged, this,
            &MeasurementTaskInfoWidget::refreshUi);
    connect(m_cableDetailViewModel->stationBViewModel(), &StationViewModel::stationChanged, this,
            &MeasurementTaskInfoWidget::refreshUi);
    if (TaskController* tasks = controller()) {
        connect(tasks, &TaskController::currentMeasurementTaskChanged, this,
                &MeasurementTaskInfoWidget::onCurrentMeasurementTaskChanged, Qt::UniqueConnection);
        onCurrentMeasurementTaskChanged(tasks->currentTaskUuid());
    } else {
        onCurrentMeasurementTaskChanged(QUuid());
    }

    ui.cablePlan->setModel(m_cableDetailViewModel);
    ui.cablePlan->setStationImagesVisible(true);
    ui.cablePlan->setStationLabelsVisible(true);
    ui.cablePlan->setCableLengthVisible(false);
    ui.cablePlan->resetZoom();
    ui.cablePlan->setUseSegmentDescriptionLabels(true);
    ui.cablePlan->setIsPhaseLabelVisible(false);
}

void MeasurementTaskInfoWidget::onCurrentMeasurementTaskChanged(const QUuid& taskId)
{
    if (Task* previous = taskOf(m_taskId))
        disconnect(previous, nullptr, this, nullptr);
    m_taskId = taskId;

    QUuid cableId;
    if (Task* task = taskOf(taskId)) {
        connect(task, &Task::cableIdChanged, this,
                &MeasurementTaskInfoWidget::onTaskCableIdChanged);
        const QLocale locale;
        setBandText(ui.taskDateLabel, task->createdAt().toString(QStringLiteral("%1 %2").arg(
                                          locale.dateFormat(QLocale::ShortFormat),
                                          locale.timeFormat(QLocale::ShortFormat))));
        ui.cablePlan->show();
        ui.bottomLabelRow->show();
        m_measuredAtStationB = task->isMeasuredAtStationB();
        cableId = task->cableId();
    } else {
        setBandText(ui.taskDateLabel, QString());
        ui.cablePlan->hide();
        ui.bottomLabelRow->hide();
        m_measuredAtStationB = false;
    }
    showCable(cableId);
}

void MeasurementTaskInfoWidget::onTaskCableIdChanged(const QUuid& cableId)
{
    if (Task* task = taskOf(m_taskId))
        m_measuredAtStationB = task->isMeasuredAtStationB();
    showCable(cableId);
}

void MeasurementTaskInfoWidget::showCable(const QUuid& cableId)
{
    CoreContext* core = CoreContext::instance();
    Cable* cable = nullptr;
    if (!cableId.isNull() && core && core->cableManager())
        cable = core->cableManager()->cable(cableId);
    m_cableDetailViewModel->setCable(cable, false);
    refreshUi();
}

void MeasurementTaskInfoWidget::refreshUi()
{
    const CableViewModel* cable = m_cableDetailViewModel->cableViewModel();
    setBandText(ui.cableLengthLabel,
                tr("Length", "Cable length") +
                    QStringLiteral(": %1 %2").arg(
                        ParameterHelper::formatValueScaled(cable->length(), m_lengthInfo, 1.0),
                        m_lengthInfo.baseunit));
    setBandText(
        ui.operationVoltageLabel,
        tr("Uo", "Cable operating voltage") +
            QStringLiteral(": %1 %2").arg(
                ParameterHelper::formatValueWithPrefix(
                    UnitConverter::peakToRms(cable->operationVoltage()), m_uoInfo, KiloPrefix),
                m_uoInfo.baseunit));
    setBandText(ui.cableNumberLabel, cable->cableNumber());

    const StationViewModel* station = m_measuredAtStationB
                                          ? m_cableDetailViewModel->stationBViewModel()
                                          : m_cableDetailViewModel->stationAViewModel();
    setBandText(ui.locationLabel, station ? station->city() : cable->location());

    ui.cablePlan->setReverted(m_measuredAtStationB);
    ui.cablePlan->refresh();
}

bool MeasurementTaskInfoWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (auto* label = qobject_cast<Label*>(watched))
            fitText(label);
    }
    return QWidget::eventFilter(watched, event);
}

void MeasurementTaskInfoWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshUi();
}
