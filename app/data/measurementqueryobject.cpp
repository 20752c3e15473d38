/*
 * Answers a device's questions about parameters and raw channels from two sources. Parameter
 * queries go through findParameter() into the measurement's data and, for a value, on to a
 * refreshed view. Channel queries read two hashes that registerChannel() fills, so
 * registerRawChannels() or registerChannel() has to run before them; an unregistered channel gives
 * a warning and 0. The measurement and device are plain pointers that are not owned here and must
 * outlive the object.
 */
#include "data/measurementqueryobject.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "devices/manageddevice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <cfloat>

namespace {

const char Tag[] = "[MeasurementQueryObject]";

// These numbers are the keys of both hashes, so callers must use the same ones when they ask for a
// length.
enum RawChannel
{
    PdRaw = 1,
    ChargeRaw = 2,
    VoltageRaw = 3
};

} // namespace

MeasurementQueryObject::MeasurementQueryObject(DataContainer* measurement, int measurementMode,
                                               int maxShots, ManagedDevice* device)
    : m_measurement(measurement)
    , m_measurementMode(measurementMode)
    , m_maxShots(maxShots)
    , m_device(device)
{}

int MeasurementQueryObject::measurementModeOf(int containerSemantic)
{
    if (containerSemantic == DataContainerSemanticCalibrationLength ||
        containerSemantic == DataContainerSemanticCalibrationVelocity)
        return 1;
    return containerSemantic == DataContainerSemanticSensitivityCheck ? 2 : 0;
}

void MeasurementQueryObject::registerRawChannels()
{
    const GlobalConfiguration* settings = GlobalConfiguration::instance();
    // Only mode 1 has settings of its own; modes 0 and 2 share the normal ones.
    if (m_measurementMode == 1) {
        registerChannel(VoltageRaw, settings->calibrationVoltageRawChunkLength(),
                        settings->calibrationVoltageRecordingFactor());
        registerChannel(ChargeRaw, settings->calibrationChargeRawChunkLength(),
                        settings->calibrationChargeRecordingFactor());
        registerChannel(PdRaw, settings->calibrationPdRawChunkLength(),
                        settings->calibrationPdRecordingFactor());
    } else {
        registerChannel(VoltageRaw, settings->voltageRawChunkLength(),
                        settings->voltageRecordingFactor());
        registerChannel(ChargeRaw, settings->chargeRawChunkLength(),
                        settings->chargeRecordingFactor());
        registerChannel(PdRaw, settings->pdRawChunkLength(), settings->pdRecordingFactor());
    }
}

void MeasurementQueryObject::registerChannel(int channelSemantic, double chunkLength,
                                             int recordingFactor)
{
    // Registering twice only warns; the new values then replace the old ones.
    if (m_chunkLengths.contains(channelSemantic) || m_recordingFactors.contains(channelSemantic))
        qWarning() << Tag << "channelSemantic" << channelSemantic << "already registered!";
    // Zero means different things in the two hashes: a length of 0 makes the recording length 0,
    // while a factor of 0 means no limit. A factor of -2 is thus stored as 0 and read as
    // unlimited.
    m_chunkLengths[channelSemantic] = chunkLength > 0 ? chunkLength : 0.0;
    m_recordingFactors[channelSemantic] = recordingFactor > 0 ? recordingFactor : 0;
}

QSharedPointer<Parameter> MeasurementQueryObject::findParameter(int semantic, int devicePhase,
                                                                int channelId,
                                                                QSharedPointer<Data>* store) const
{
    if (!m_measurement)
        return {};
    const int phase = m_device ? m_device->phaseOfChannel(devicePhase) : -1;
    *store = m_measurement->data();
    if (!*store)
        return {};
    const Data& data = **store;
    QList<QSharedPointer<Parameter>>* unused = nullptr;
    // The null UUID asks for the measurement's own parameter. The device is searched only if that
    // fails, so an own parameter hides a device parameter of the same semantic.
    QSharedPointer<Parameter> found =
        data.findParameterBySemantic(QUuid(), semantic, channelId, phase, unused);
    if (!found && m_device)
        found = data.findParameterBySemantic(m_device->uuid(), semantic, channelId, phase, unused);
    return found;
}

bool MeasurementQueryObject::hasParameters(const QHash<int, int>& semanticToDevicePhase) const
{
    // Stops at the first parameter that is missing; an empty hash gives true.
    for (auto it = semanticToDevicePhase.cbegin(); it != semanticToDevicePhase.cend(); ++it) {
        QSharedPointer<Data> store;
        if (!findParameter(it.key(), it.value(), -1, &store))
            return false;
    }
    return true;
}

QVariant MeasurementQueryObject::parameterValue(int semantic, int devicePhase, int channelId) const
{
    QSharedPointer<Data> store;
    const QSharedPointer<Parameter> parameter =
        findParameter(semantic, devicePhase, channelId, &store);
    if (!parameter)
        return QVariant();
    // m_measurement cannot be null here, since findParameter() finds nothing without a
    // measurement.
    const QSharedPointer<ParameterView> view =
        CoreContext::instance()->parameterViewRepository()->view(m_measurement, parameter, -1);
    if (!view)
        return QVariant();
    // Only the main thread waits, and only as long as the container's bounded wait allows; the
    // worker itself reads the view as it is.
    const QCoreApplication* application = QCoreApplication::instance();
    const bool wait = application && QThread::currentThread() == application->thread();
    // The refresh has to come before data(), or the value returned could be out of date.
    m_measurement->refreshParameterView(view, wait);
    return view->data();
}

double MeasurementQueryObject::channelChunkLength(int channelSemantic) const
{
    if (!m_chunkLengths.contains(channelSemantic)) {
        qWarning() << Tag << "channelSemantic" << channelSemantic << "not contained!";
        return 0.0;
    }
    return m_chunkLengths.value(channelSemantic);
}

double MeasurementQueryObject::channelRecordingLength(int channelSemantic) const
{
    if (!m_recordingFactors.contains(channelSemantic))
        qWarning() << Q_FUNC_INFO << "channelSemantic" << channelSemantic << "not contained!";
    const double chunkLength = channelChunkLength(channelSemantic);
    // This test must come before the factor is used: an unregistered channel has the default
    // factor 0 and would otherwise count as unlimited. With a chunk length of 0.5, factor 4 gives
    // 2.0 and factor 0 gives DBL_MAX.
    if (chunkLength == 0.0)
        return 0.0;
    const int factor = m_recordingFactors.value(channelSemantic, 0);
    return factor == 0 ? DBL_MAX : factor * chunkLength;
}
