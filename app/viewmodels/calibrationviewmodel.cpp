/*
 * Follows one data container through an observer and keeps its length, velocity and two charge
 * parameters in step with the calibration screen. A reported parameter first receives the
 * remembered charge or the carried length or velocity; for length and velocity a shared view is
 * then held, and its changes are emitted as signals. The setters write into the container only, so
 * length and velocity come back through the views. Views are let go in onParameterRemoving, not in
 * setMeasurement.
 */
#include "viewmodels/calibrationviewmodel.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "devices/idcounter.h"
#include "plots/plotcursor.h"

#include <qxtlogger.h>

#include <cmath>

namespace {

const char Tag[] = "[CalibrationViewModel]:";

constexpr int LengthSemantic = 9;
constexpr int VelocitySemantic = 10;
constexpr int NominalChargeSemantic = 14;
constexpr int ActualChargeSemantic = 10010;
constexpr int ContainerParameters = 1;
constexpr int DeviceParameters = 2;

} // namespace

CalibrationViewModel::CalibrationViewModel(QObject* parent)
    : QObject(parent)
    , m_observer(new DataContainerObserver(-1, this))
    , m_actualChargeCursor(new PlotCursor(int(IdCounter::instance().next()), this))
    , m_nominalCharge(GlobalConfiguration::instance()->initialNominalCharge())
{
    // The setters pass the same pairs of semantic and origin to writeParameters: a pair changed
    // here must change there too, or a parameter is reported but never written.
    m_observer->addParameterFilter(LengthSemantic, ContainerParameters,
                                   DataContainerObserver::ReportParameter);
    m_observer->addParameterFilter(VelocitySemantic, ContainerParameters,
                                   DataContainerObserver::ReportParameter);
    m_observer->addParameterFilter(NominalChargeSemantic, DeviceParameters,
                                   DataContainerObserver::ReportParameter);
    m_observer->addParameterFilter(ActualChargeSemantic, DeviceParameters,
                                   DataContainerObserver::ReportParameter);
    connect(m_observer, &DataContainerObserver::parameterAdded, this,
            [this](ParameterKey parameterKey, int) { onParameterAdded(parameterKey); });
    connect(m_observer, &DataContainerObserver::parameterRemoving, this,
            [this](ParameterKey parameterKey, int) { onParameterRemoving(parameterKey); });
    connect(m_actualChargeCursor, &PlotCursor::positionChanged, this,
            &CalibrationViewModel::onActualChargeCursorPositionChanged);
}

CalibrationViewModel::~CalibrationViewModel()
{
    m_velocityView.reset();
    m_lengthView.reset();
}

// Takes a snapshot of the last reported values and leaves the current container alone. A value
// never reported is still 0.0, which onParameterAdded later refuses to write.
void CalibrationViewModel::carryOverToNext()
{
    m_carryPending = true;
    m_carriedLength = m_cableLength;
    m_carriedVelocity = m_cableVelocity;
}

void CalibrationViewModel::setMeasurement(DataContainer* container)
{
    // The pending carry goes to the next container that is not already the target. After
    // carryOverToNext(), setting B makes B the target; setting C then clears it. Null changes
    // neither target nor flag, so a carry survives a gap between measurements. This is settled
    // before the observer gets the container, so that a parameter reported during that call
    // already meets the right target.
    if (container && container != m_carryTarget) {
        m_carryTarget = m_carryPending ? container : nullptr;
        m_carryPending = false;
    }
    // Without this the previous container's semantic changes would still be relayed as the mode of
    // the new one.
    disconnect(m_modeConnection);
    m_observer->setDataContainer(container);
    if (!container)
        return;
    m_modeConnection = connect(container, &DataContainer::semanticChanged, this,
                               &CalibrationViewModel::calibrationModeChanged);
    // The connection delivers later changes only, so the present mode is announced once by hand.
    emit calibrationModeChanged(container->semantic());
}

// Returns null when the container, its data or the parameter is missing. The unique connection
// keeps onChanged from running twice per change if the repository hands out a view that is already
// connected.
QSharedPointer<ParameterView>
CalibrationViewModel::acquireView(const ParameterKey& parameterKey,
                                  void (CalibrationViewModel::*onChanged)())
{
    DataContainer* container = m_observer->dataContainer();
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    const QSharedPointer<Parameter> parameter = data ? data->parameter(parameterKey) : nullptr;
    if (!parameter)
        return nullptr;
    const QSharedPointer<ParameterView> view =
        CoreContext::instance()->parameterViewRepository()->view(container, parameter, -1);
    connect(view.data(), QOverload<int>::of(&ParameterView::dataChanged), this, onChanged,
            Qt::UniqueConnection);
    return view;
}

void CalibrationViewModel::onParameterAdded(ParameterKey parameterKey)
{
    DataContainer* container = m_observer->dataContainer();
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    const Parameter* parameter = data ? data->findParameter(parameterKey) : nullptr;
    if (!parameter)
        return;
    bool ok = false;
    const int semantic = parameter->parameterInfo().semantic;
    // Only the carry target gets the carried values, and only finite positive ones: a carried 0.0
    // or NaN leaves the parameter's own value standing. The write precedes acquireView, so the
    // view is first read after it.
    if (container == m_carryTarget &&
        (semantic == LengthSemantic || semantic == VelocitySemantic)) {
        const double carried = semantic == LengthSemantic ? m_carriedLength : m_carriedVelocity;
        if (std::isfinite(carried) && carried > 0.0)
            container->setParameterValue(parameterKey, carried);
    }
    switch (semantic) {
    case LengthSemantic:
        // The first length parameter keeps the view; a further one is ignored here until
        // onParameterRemoving has released the first.
        if (m_lengthView)
            return;
        m_lengthView = acquireView(parameterKey, &CalibrationViewModel::onCableLengthViewChanged);
        if (m_lengthView) {
            // Reports the starting value, since dataChanged only announces later ones. A value
            // that does not convert to a number leaves the last reported length in place.
            const double value = m_lengthView->data().toDouble(&ok);
            if (ok)
                reportLength(value);
        }
        break;
    case VelocitySemantic:
        if (m_velocityView)
            return;
        m_velocityView =
            acquireView(parameterKey, &CalibrationViewModel::onCableVelocityViewChanged);
        if (m_velocityView) {
            const double value = m_velocityView->data().toDouble(&ok);
            if (ok)
                reportVelocity(value);
        }
        break;
    case NominalChargeSemantic:
        // Puts the remembered charge into the new container: the configured initial value until
        // setNominalCharge replaces it.
        container->setParameterValue(parameterKey, m_nominalCharge);
        break;
    case ActualChargeSemantic:
        // Before any actual charge has been set this writes 0.0.
        container->setParameterValue(parameterKey, m_actualCharge);
        break;
    default:
        break;
    }
}

void CalibrationViewModel::onParameterRemoving(ParameterKey parameterKey)
{
    // Removal may come after the parameter has left the store: the views know their own key.
    if (m_lengthView && m_lengthView->parameter() &&
        m_lengthView->parameter()->key() == parameterKey)
        m_lengthView.reset();
    if (m_velocityView && m_velocityView->parameter() &&
        m_velocityView->parameter()->key() == parameterKey)
        m_velocityView.reset();
}

void CalibrationViewModel::onCableLengthViewChanged()
{
    // The signal carries no value, so it is read from the view, which may have been released by
    // now.
    if (!m_lengthView)
        return;
    bool ok = false;
    const double value = m_lengthView->data().toDouble(&ok);
    if (ok)
        reportLength(value);
}

// Stores before emitting, so that a slot calling cableLength() sees the new value. Equal values
// are emitted again.
void CalibrationViewModel::reportLength(double length)
{
    m_cableLength = length;
    emit cableLengthChanged(length);
}

void CalibrationViewModel::reportVelocity(double velocity)
{
    m_cableVelocity = velocity;
    emit cableVelocityChanged(velocity);
}

void CalibrationViewModel::onCableVelocityViewChanged()
{
    if (!m_velocityView)
        return;
    bool ok = false;
    const double value = m_velocityView->data().toDouble(&ok);
    if (ok)
        reportVelocity(value);
}

// Goes through the container for each write, as the parameters found are const. True means that at
// least one parameter matched, not that a value changed.
bool CalibrationViewModel::writeParameters(int origins, int semantic, double value)
{
    DataContainer* container = m_observer->dataContainer();
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    if (!data)
        return false;
    const QList<const Parameter*> parameters =
        qAsConst(*data).findParameters(origins, semantic, -1);
    for (const Parameter* parameter : parameters)
        container->setParameterValue(parameter->key(), value);
    return !parameters.isEmpty();
}

// Neither stores nor emits the length: cableLength() follows only when the view reports the
// change. Without a container the call does nothing.
void CalibrationViewModel::setCableLength(double newLength)
{
    if (!m_observer->dataContainer())
        return;
    if (!writeParameters(ContainerParameters, LengthSemantic, newLength))
        qxtLog->warning(Tag, "No ParameterSemanticCableLength found!");
}

void CalibrationViewModel::setCableVelocity(double newVelocity)
{
    if (!m_observer->dataContainer())
        return;
    if (!writeParameters(ContainerParameters, VelocitySemantic, newVelocity))
        qxtLog->warning(Tag, "No ParameterSemanticCableVelocity found!");
}

// The value is remembered only while a container is set; onParameterAdded then repeats it in later
// containers. Unlike length and velocity, a container without such a parameter is no cause for a
// warning, because the value is kept for the next one.
void CalibrationViewModel::setNominalCharge(double newValue)
{
    if (!m_observer->dataContainer())
        return;
    m_nominalCharge = newValue;
    writeParameters(DeviceParameters, NominalChargeSemantic, newValue);
}

void CalibrationViewModel::setActualCharge(double newValue)
{
    if (!m_observer->dataContainer())
        return;
    m_actualCharge = newValue;
    writeParameters(DeviceParameters, ActualChargeSemantic, newValue);
}

// The cursor position is the charge, unscaled: a move to 12.5 writes 12.5.
void CalibrationViewModel::onActualChargeCursorPositionChanged(double newPosition)
{
    setActualCharge(newPosition);
}
