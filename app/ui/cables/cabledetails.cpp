/*
 * Shows one cable with its data, its two stations and its plan. The constructor builds the
 * widgets, gives the station views and the plan their view models and connects the cable model's
 * signals to labels and slots. setCableId looks the cable up and passes it to the models; from
 * there changes travel back through those signals into the labels. Switchgear and terminator ids
 * are turned into names here and pushed into the station views. The view models are created and
 * deleted by this widget.
 */
#include "ui/cables/cabledetails.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "ui/cables/cableplan.h"
#include "ui/cables/cablestationviewwidget.h"
#include "ui/kit/baseframe.h"
#include "ui/kit/label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace {

Label* gridLabel(QGridLayout* grid, const QString& name, const QString& text, int row, int column,
                 QWidget* parent)
{
    auto* label = new Label(text, parent);
    label->setObjectName(name);
    grid->addWidget(label, row, column);
    return label;
}

// Null while there is no core context. Callers then fall back to an empty name or leave the view
// unchanged.
AbstractCableDataSource* cableSource()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager() : nullptr;
}

QString switchGearName(const QUuid& id)
{
    AbstractCableDataSource* source = cableSource();
    const SwitchGear* entry = source ? source->switchGear(id) : nullptr;
    return entry ? entry->name() : QString();
}

QString terminatorName(const QUuid& id)
{
    AbstractCableDataSource* source = cableSource();
    const Terminator* entry = source ? source->terminator(id) : nullptr;
    return entry ? entry->name() : QString();
}

} // namespace

// The order of steps matters: labels and station views must exist before the slots are called by
// hand further down, since those write straight into them. The models come from the initializer
// list, so they are there for the first texts.
CableDetails::CableDetails(QWidget* parent)
    : QWidget(parent)
    , m_cableModel(new CableViewModel)
    , m_detailModel(new CableDetailViewModel)
    , m_stationAModel(new StationViewModel)
    , m_stationBModel(new StationViewModel)
{
    setObjectName(QStringLiteral("CableDetails"));
    resize(834, 396);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("formWidget"));
    auto* grid = new QGridLayout(form);
    grid->setSpacing(10);
    grid->setContentsMargins(4, 4, 4, 4);
    Label* numberCaption =
        gridLabel(grid, QStringLiteral("cableNumberLabel_2"), tr("Cable Number"), 0, 0, form);
    m_cableNumberLabel = gridLabel(grid, QStringLiteral("cableNumberLabel"), QString(), 0, 1, form);
    QFont bold = numberCaption->font();
    bold.setBold(true);
    numberCaption->setFont(bold);
    m_cableNumberLabel->setFont(bold);
    gridLabel(grid, QStringLiteral("nominalVoltageLabel_2"), tr("Uo [kV rms]"), 0, 2, form);
    m_operationVoltageLabel =
        gridLabel(grid, QStringLiteral("operationVoltageLabel"), QString(), 0, 3, form);
    gridLabel(grid, QStringLiteral("cabletypeLabel_2"), tr("Cable Type"), 1, 0, form);
    m_cabletypeLabel = gridLabel(grid, QStringLiteral("cabletypeLabel"), QString(), 1, 1, form);
    m_lengthCaption = gridLabel(grid, QStringLiteral("lengthLabel_4"), QString(), 1, 2, form);
    m_lengthLabel = gridLabel(grid, QStringLiteral("lengthLabel"), QString(), 1, 3, form);
    gridLabel(grid, QStringLiteral("yearLabel_2"), tr("Installation Date"), 2, 0, form);
    m_installationDateLabel =
        gridLabel(grid, QStringLiteral("installationDateLabel"), QString(), 2, 1, form);
    gridLabel(grid, QStringLiteral("lengthLabel_3"), tr("Comment"), 2, 2, form);
    m_commentLabel = new Label(form);
    m_commentLabel->setObjectName(QStringLiteral("commentLabel"));
    // The comment starts on the line of its caption, however many lines it takes.
    m_commentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_commentLabel->setWordWrap(true);
    // Spans rows 2 and 3 of the last column, beside the installation date and the last
    // modification, so a wrapped comment has more than one row to fill.
    grid->addWidget(m_commentLabel, 2, 3, 2, 1);
    gridLabel(grid, QStringLiteral("lengthLabel_5"), tr("Last modified"), 3, 0, form);
    m_lastUpdatedLabel = gridLabel(grid, QStringLiteral("lastUpdatedLabel"), QString(), 3, 1, form);
    layout->addWidget(form);

    auto* stations = new QHBoxLayout;
    auto* frameA = new BaseFrame(this);
    frameA->setObjectName(QStringLiteral("stationAFrame"));
    auto* frameB = new BaseFrame(this);
    frameB->setObjectName(QStringLiteral("stationBFrame"));
    auto* layoutA = new QVBoxLayout(frameA);
    layoutA->setSpacing(10);
    layoutA->setContentsMargins(0, 0, 0, 0);
    auto* layoutB = new QVBoxLayout(frameB);
    layoutB->setSpacing(4);
    layoutB->setContentsMargins(4, 4, 4, 4);
    for (QFrame* frame : {static_cast<QFrame*>(frameA), static_cast<QFrame*>(frameB)})
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_stationAWidget = new CableStationViewWidget(frameA);
    m_stationAWidget->setObjectName(QStringLiteral("stationAWidget"));
    m_stationBWidget = new CableStationViewWidget(frameB);
    m_stationBWidget->setObjectName(QStringLiteral("stationBWidget"));
    layoutA->addWidget(m_stationAWidget);
    layoutB->addWidget(m_stationBWidget);
    stations->addWidget(frameA);
    stations->addWidget(frameB);
    layout->addLayout(stations);
    m_cablePlan = new CablePlan(this);
    m_cablePlan->setObjectName(QStringLiteral("cablePlan"));
    // The only item of the outer layout with a stretch factor, so the plan takes the spare height.
    layout->addWidget(m_cablePlan, 1);

    m_cablePlan->setStationLabelsVisible(false);
    m_cablePlan->setModel(m_detailModel);
    // The station models have no station yet; setCableId supplies both.
    m_stationAWidget->setViewModel(m_stationAModel);
    m_stationBWidget->setViewModel(m_stationBModel);

    // Connecting does not replay earlier signals, so each connection is paired with a first read
    // of the model's current value. A new field needs both halves, or it stays empty until the
    // model next reports a change.
    connect(m_cableModel, &CableViewModel::cableNumberChanged, m_cableNumberLabel, &Label::setText);
    m_cableNumberLabel->setText(m_cableModel->cableNumber());
    connect(m_cableModel, &CableViewModel::lengthChanged, m_lengthLabel, &Label::setText);
    m_lengthLabel->setText(m_cableModel->lengthText());
    connect(m_cableModel, &CableViewModel::commentChanged, m_commentLabel, &Label::setText);
    m_commentLabel->setText(m_cableModel->comment());
    connect(m_cableModel, &CableViewModel::installationDateChanged, this,
            &CableDetails::onInstallationDateChanged);
    onInstallationDateChanged(m_cableModel->installationDate());
    connect(m_cableModel, &CableViewModel::cableTypeIdChanged, this,
            &CableDetails::onCableTypeIdChanged);
    onCableTypeIdChanged();
    connect(m_cableModel, &CableViewModel::operationVoltageChanged, this,
            &CableDetails::onOperationVoltageChanged);
    onOperationVoltageChanged(m_cableModel->operationVoltage());
    connect(m_cableModel, &CableViewModel::lastModifiedChanged, this,
            &CableDetails::onCableLastModifiedChanged);
    onCableLastModifiedChanged(m_cableModel->lastModified());
    connect(m_cableModel, &CableViewModel::switchgearAChanged, this,
            &CableDetails::onSwitchgearAChanged);
    connect(m_cableModel, &CableViewModel::switchgearBChanged, this,
            &CableDetails::onSwitchgearBChanged);
    connect(m_cableModel, &CableViewModel::terminationAChanged, this,
            &CableDetails::onTerminationAChanged);
    connect(m_cableModel, &CableViewModel::terminationBChanged, this,
            &CableDetails::onTerminationBChanged);
    onSwitchgearAChanged(m_cableModel->switchgearA());
    onSwitchgearBChanged(m_cableModel->switchgearB());
    onTerminationAChanged(m_cableModel->terminationA());
    onTerminationBChanged(m_cableModel->terminationB());

    // The unit is read once, when the view is built; the length beside it comes from the cable
    // model.
    m_lengthCaption->setText(tr("Length") + QStringLiteral(" [") +
                             GlobalConfiguration::instance()->lengthUnitText() + QLatin1Char(']'));
}

// Child widgets are deleted by the QWidget base after this body has run, so without the detaching
// they would still point to the deleted models.
CableDetails::~CableDetails()
{
    // The plan and the station views let go of their models before these go.
    m_cablePlan->setModel(nullptr);
    m_stationAWidget->setViewModel(nullptr);
    m_stationBWidget->setViewModel(nullptr);
    delete m_stationBModel;
    delete m_stationAModel;
    delete m_detailModel;
    delete m_cableModel;
}

// False also while no cable is set, as isValid is reached only with a cable.
bool CableDetails::isCableValid() const
{
    return m_cableModel->cable() && m_cableModel->cable()->isValid();
}

// useTempCable chooses the collection the id is looked up in and goes on to both cable models
// along with the cable. With no source or an unknown id the method returns early, and the view
// keeps showing what it had.
void CableDetails::setCableId(const QUuid& cableId, bool useTempCable)
{
    AbstractCableDataSource* source = cableSource();
    if (!source)
        return;
    Cable* cable = useTempCable ? source->temporaryCables().value(cableId) : source->cable(cableId);
    if (!cable)
        return;
    m_cableModel->setCable(cable, useTempCable);
    m_detailModel->setCable(cable, useTempCable);
    // These feed the station views with their stations; the switchgear and terminator names arrive
    // separately, through the cable model's signals.
    m_stationAModel->setStation(cable->stationA());
    m_stationBModel->setStation(cable->stationB());
}

void CableDetails::setCableId(const QUuid& cableId)
{
    setCableId(cableId, false);
}

void CableDetails::onCableLastModifiedChanged(const QDateTime& lastModified)
{
    // setTimeSpec keeps the clock reading and only marks it as UTC, so the incoming time is taken
    // as UTC whatever spec it carried. 10:00 then shows as 12:00 where local time is two hours
    // ahead.
    QDateTime utc = lastModified;
    utc.setTimeSpec(Qt::UTC);
    m_lastUpdatedLabel->setText(lastModified.isValid()
                                    ? QLocale().toString(utc.toLocalTime(), QLocale::ShortFormat)
                                    : QString());
}

// Takes no id, because the label needs the type's text, which the model supplies.
void CableDetails::onCableTypeIdChanged()
{
    m_cabletypeLabel->setText(m_cableModel->cableTypeText());
}

// A plain date has no time zone, so nothing is converted; an invalid one clears the label.
void CableDetails::onInstallationDateChanged(const QDate& date)
{
    m_installationDateLabel->setText(
        date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : QString());
}

// The model's value is a peak voltage in volts, while the label shows rms in kilovolts with one
// decimal: an rms value of 12700 reads 12.7, with the decimal sign of the default locale.
void CableDetails::onOperationVoltageChanged(double operationVoltage)
{
    m_operationVoltageLabel->setText(
        QLocale().toString(UnitConverter::peakToRms(operationVoltage) * 0.001, 'f', 1));
}

// The signal carries just the id, so the name is looked up anew on each change, and an unknown id
// passes an empty name on.
void CableDetails::onSwitchgearAChanged(const QUuid& id)
{
    m_stationAWidget->onModelSwitchGearChanged(switchGearName(id));
}

void CableDetails::onSwitchgearBChanged(const QUuid& id)
{
    m_stationBWidget->onModelSwitchGearChanged(switchGearName(id));
}

// Works like the switchgear slots, but through the terminator lookup.
void CableDetails::onTerminationAChanged(const QUuid& id)
{
    m_stationAWidget->onModelTerminatorChanged(terminatorName(id));
}

void CableDetails::onTerminationBChanged(const QUuid& id)
{
    m_stationBWidget->onModelTerminatorChanged(terminatorName(id));
}
