// Parameter access, parametrizing mode, the store hub that reacts to confirmed and proposed
// values, the measurement environment and the start parameters.

#include "device/corvane.h"

#include "data/abstractqueryobject.h"
#include "data/displaytexts.h"
#include "device/corvanechunkcreator.h"
#include "device/corvaneparameters.h"
#include "devices/operationmode.h"

#include <qxtlogger.h>

#include <algorithm>

namespace {
const char Tag[] = "[KEL1]:";

// Modes -1 and 10 are accepted but have no row in operationModeTimings(), so
// applyStartParameters() uses the default timings for them.
const QList<int> supportedOperationModes = {-1, 10, 4, 1, 0, 2, 5};
// These are the modes whose row in operationModeTimings() has trigger source 66.
const QList<int> gatedOperationModes = {1, 0, 2, 5};

// A value that is no number becomes 0, which is also a real mode. Callers that must tell the two
// apart have to check the value first.
int operationModeOf(const QVariant& value)
{
    bool ok = false;
    const int mode = value.toInt(&ok);
    return ok ? mode : 0;
}

} // namespace

QVariant Corvane::parameterValue(int parameterId) const
{
    return m_store->value(parameterId);
}

// Returns 0 on success, -1 for a device parameter outside parametrizing mode, and otherwise the
// error of the store. Other parameters can be set at any time.
int Corvane::setParameterValue(int parameterId, const QVariant& value)
{
    if (isDeviceParameter(parameterId) && !m_parametrizing) {
        qxtLog->debug(Tag, "not in parameterizing mode");
        return -1;
    }
    const int result = m_store->setValue(parameterId, value);
    if (result != 0)
        qxtLog->debug(Tag, "error setting parameter", result);
    return result;
}

bool Corvane::isDeviceParameter(int parameterId) const
{
    return m_deviceParameterIds.contains(parameterId);
}

// A result of false means that a batch was already open, and the caller's values would join it.
bool Corvane::beginParametrizing()
{
    if (m_parametrizing)
        return false;
    m_parametrizing = true;
    return true;
}

void Corvane::endParametrizing(bool discard)
{
    if (!m_parametrizing)
        return;
    if (discard)
        m_store->discardChanges();
    else
        emit changeParameters(m_store->changedParameters());
    // Cleared after the signal, so code that runs directly from it still finds the batch open, and
    // onParameterChangePending() does not start a second send from within the first.
    m_parametrizing = false;
}

void Corvane::sendPendingBatch()
{
    if (!m_parametrizing)
        return;
    emit changeParameters(m_store->changedParameters());
    m_parametrizing = false;
}

// Joins a batch that is already open and also closes it, so device parameters are refused
// afterwards until a new batch begins. A value that is refused is logged and does not stop the
// rest.
void Corvane::writeBatch(const QList<QPair<int, QVariant>>& values)
{
    if (!m_parametrizing)
        m_parametrizing = true;
    for (const auto& value : values)
        setParameterValue(value.first, value.second);
    sendPendingBatch();
}

void Corvane::refreshAllParameters(bool skipIdentification)
{
    // A copy, so filtering out the identification ids leaves the member list complete for later
    // calls.
    QList<int> ids = m_deviceParameterIds;
    if (skipIdentification) {
        ids.erase(std::remove_if(ids.begin(), ids.end(),
                                 [](int id) { return identificationParameterIds().contains(id); }),
                  ids.end());
    }
    emit requestParameter(ids);
}

void Corvane::onParameterStatusChanged(int parameterId, int status)
{
    if (status == 0 || status == -1)
        onParameterValueChanged(parameterId);
    else if (status == 1)
        onParameterChangePending(parameterId);
}

void Corvane::onParameterValueChanged(int parameterId)
{
    // Leaves before the test below, so a change of 1098 can't release a waiting start.
    if (parameterId == 1098)
        return;
    // A start that waits for adjusted parameters is sent once the store has no changes left. The
    // flag is cleared first, so value changes caused by sendStart() can't send it twice.
    if (m_waitingForAdjustment && m_store->changedParameters().isEmpty()) {
        m_waitingForAdjustment = false;
        sendStart();
    }
    const QVariant value = m_store->value(parameterId);
    switch (parameterId) {
    case 1006:
    case 1008:
    case 1009:
        if (m_openState == 1)
            checkVersions();
        break;
    case 1013:
        processPdBoxMeasurementState(value.toInt());
        break;
    case 1015:
    case 1018:
        applyRecordingPeriods(parameterId);
        break;
    case 1084:
    case 1085:
    case 1086:
    case 1087:
        // The four values arrive one at a time, so each of them rebuilds the map from what the
        // store holds now. The map is complete once the last one is in.
        setHwChannelMapping((m_store->value(1086).toUInt() & 0xFF) != 0,
                            (m_store->value(1087).toUInt() & 0xFF) != 0,
                            quint8(m_store->value(1084).toUInt() & 0xFF),
                            quint8(m_store->value(1085).toUInt() & 0xFF));
        updateChannelGains();
        break;
    case 1033:
    case 1038:
    case 1043:
    case 1048:
    case 1053:
    case 1058:
    case 1099:
    case 1104:
        updateChannelGains();
        break;
    case 1089: {
        bool ok = false;
        const quint64 stamp = value.toULongLong(&ok);
        if (!ok)
            break;
        qxtLog->debug(Tag, "trigger event PD timestamp", stamp);
        // The null check is needed because activateHwChannels() stores a null pointer for a
        // channel without a creator. qAsConst keeps the loop from detaching the shared container.
        for (CorvaneChunkCreatorBase* creator : qAsConst(m_activeStreams)) {
            if (creator)
                creator->setTriggerTimeStamp(stamp);
        }
        break;
    }
    case 1090:
        qxtLog->debug(Tag, "trigger event Q/TV timestamp", value.toULongLong());
        break;
    case 1100:
        if (isOpen())
            setGainValues(!m_expertMode, value.toFloat());
        break;
    case 1101:
        operationModeTest();
        break;
    default:
        break;
    }
}

void Corvane::operationModeTest()
{
    const int mode = operationModeOf(m_store->value(1101));
    const bool supported = supportedOperationModes.contains(mode);
    if (!supported) {
        emit notification(
            StatusError,
            tr("Operation mode '%1' not supported.").arg(operationModeText(mode, false)), -1);
    }
    // m_startable itself is not changed, so going back to a supported mode makes the device
    // startable again without further steps.
    emit startableChanged(m_startable && supported);
}

// Sorts proposed values into two groups. Settings such as 1100 to 1104 and 1151 to 1161 are
// committed to the store at once, while device parameters are sent and wait for their
// confirmation.
void Corvane::onParameterChangePending(int parameterId)
{
    const auto commit = [this, parameterId] {
        m_store->update(parameterId, m_store->newValue(parameterId), 0);
    };
    switch (parameterId) {
    case 1100:
    case 1104:
        commit();
        return;
    case 1101: {
        const QVariant current = m_store->value(1101);
        const QVariant pending = m_store->newValue(1101);
        bool ok = false;
        const int newMode = pending.toInt(&ok);
        // The old mode is read before the commit, since the store gives the new one afterwards.
        // Going from 1 to 10 sets the charge to 1e-10 and from 1 to 4 to 1e-9. Setting 10 again,
        // or the first mode ever, leaves the charge alone.
        if (current.isValid() && pending.isValid() && ok) {
            const int currentMode = operationModeOf(current);
            if ((newMode == 4 || newMode == 10) && newMode != currentMode) {
                qxtLog->debug(Tag, "reset user charge because of OpMode");
                setParameterValue(1100, newMode == 10 ? 1e-10 : 1e-9);
            }
        }
        commit();
        return;
    }
    case 1102: {
        const QVariant current = m_store->value(1102);
        // The charge is reset just when no mode, or -1, was set before. A later change between
        // real modes keeps it.
        if (!current.isValid() || current.toInt() == -1) {
            qxtLog->debug(Tag, "reset user charge because of MeasMode");
            setParameterValue(1100, 1e-9);
        }
        commit();
        return;
    }
    case 1103: {
        // Committed first because the next lines read the value back from the store. A charge up
        // to and including 1e-12 is not taken over, and 1100 then keeps its value.
        commit();
        bool ok = false;
        const double charge = m_store->value(1103).toDouble(&ok);
        if (ok && charge > 1e-12)
            m_store->update(1100, charge, 0);
        else
            qxtLog->debug("rejecting nominal charge of 0");
        return;
    }
    default:
        break;
    }
    if (parameterId >= 1151 && parameterId <= 1161) {
        commit();
        return;
    }
    if (parameterId == 1024) {
        // The trigger setting goes out by itself from version 12 on, the same limit from which
        // updateTriggerSources() offers sources. Inside an open batch it waits for the end of that
        // batch.
        if (isOpen() && !m_parametrizing && isDeviceVersionInRange(12, 255)) {
            m_parametrizing = true;
            endParametrizing(false);
        }
        return;
    }
    // Sends a change that reached the store outside a batch. The flag has to be set first, because
    // endParametrizing() returns at once without it.
    if (isDeviceParameter(parameterId) && isOpen() && !m_parametrizing) {
        m_parametrizing = true;
        endParametrizing(false);
    }
}

// Reports the parameters that are still unconfirmed. It neither repeats nor discards them.
void Corvane::onParameterCheckTimeout()
{
    QStringList names;
    for (int id : m_store->changedParameters())
        names.append(parameterName(id));
    qxtLog->debug(Tag, Q_FUNC_INFO, "pending parameters", names.join(QStringLiteral(", ")));
}

void Corvane::setEnvironment(const AbstractQueryObject& environment)
{
    const int measurementMode = environment.measurementMode();
    const QVariant operationMode = environment.value(3, -1, -1);
    const QVariant nominalCharge = environment.value(14, -1, -1);
    const QVariant hvSourceType = environment.value(25, -1, -1);
    qxtLog->debug(Tag, Q_FUNC_INFO, "MeasMode", measurementMode, "opMode",
                  operationModeOf(operationMode), "charge", nominalCharge.toDouble());
    // The order matters: handling a new 1102 or 1101 can reset the charge in 1100, so the nominal
    // charge in 1103 is written after both. Values missing from the environment leave the store as
    // it is.
    setParameterValue(1102, measurementMode);
    if (operationMode.isValid())
        setParameterValue(1101, operationMode);
    if (nominalCharge.isValid())
        setParameterValue(1103, nominalCharge);
    if (hvSourceType.isValid()) {
        setParameterValue(1161, hvSourceType);
        qxtLog->debug(Tag, Q_FUNC_INFO, "HV source type:", hvSourceType.toInt());
    }
    if (isOpen())
        applyStartParameters();
}

void Corvane::resetSettings()
{
    qxtLog->debug(Tag, "Reset settings");
}

int Corvane::deviceSemantic() const
{
    return 1;
}

int Corvane::maximumVoltage() const
{
    return 62000;
}

double Corvane::minimumTestVoltage() const
{
    return 0.0;
}

double Corvane::maximumTestVoltage() const
{
    return 62000.0;
}

QString Corvane::phaseName(int phaseIndex) const
{
    return QStringLiteral("L%1").arg(phaseIndex + 1);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The sample periods are in nanoseconds: the 450000000 of mode 0 becomes 90000 samples for a
// channel at 200 kHz.
const QHash<int, Corvane::MeasurementTimings>& Corvane::operationModeTimings()
{
    static const QHash<int, MeasurementTimings> table = [] {
        const auto row = [](qint32 source, quint32 mode, quint32 duration, quint64 qtv,
                            qint64 qtvPre, quint64 pd, qint64 pdPre) {
            MeasurementTimings t;
            t.triggerSource = source;
            t.measurementMode = mode;
            t.measurementDuration = duration;
            t.qtvSamplePeriod = qtv;
            t.qtvPreTriggerPeriod = qtvPre;
            t.pdSamplePeriod = pd;
            t.pdPreTriggerPeriod = pdPre;
            return t;
        };
        return QHash<int, MeasurementTimings>{
            {0, row(66, 2, 1, 450000000, 0, 50000000, -500000)},
            {1, row(66, 2, 1, 450000000, 0, 50000000, -500000)},
            {2, row(66, 2, 1, 30000000, 2000000, 30000000, -500000)},
            {3, row(68, 2, 1, 450000000, 0, 50000000, 0)},
            {4, row(68, 0, 1, 200000000, 0, 50000000, 0)},
            {5, row(66, 2, 1, 30000000, 2000000, 30000000, -500000)},
            {6, row(68, 2, 1, 450000000, 0, 50000000, 0)},
        };
    }();
    return table;
}

bool Corvane::isHvSourceProfile(int type) const
{
    const QVariant value = m_store->value(1161);
    bool ok = false;
    const int current = value.isValid() ? value.toInt(&ok) : -1;
    // A missing or unreadable value counts as -1. Without this, a failed conversion would give 0
    // and match source type 0, and applyGatingParameters() would set up system gating for it.
    return (ok ? current : -1) == type;
}

// Derives timings and gating from the stored modes and sends them as two batches, timings first.
// Expert mode leaves the parameters as they are. A missing measurement mode reads as 0 and so
// follows the operation mode.
void Corvane::applyStartParameters()
{
    if (m_expertMode)
        return;
    MeasurementTimings timings;
    bool gating = false;
    const int measurementMode = m_store->value(1102).toInt();
    if (measurementMode == 1) {
        timings.qtvSamplePeriod = 200000000;
        timings.pdSamplePeriod = 200000000;
    } else if (measurementMode == 2) {
        timings.qtvSamplePeriod = 100000000;
        timings.pdSamplePeriod = 100000000;
    } else if (measurementMode != 0) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "invalid measurement mode, using default parameters");
    } else {
        int mode = 1;
        const QVariant operationMode = m_store->value(1101);
        if (operationMode.isValid()) {
            mode = operationModeOf(operationMode);
            qxtLog->debug(Tag, "Operationmode:", mode);
            // The charge is reset on entering mode 4 and not on each call, so applying the start
            // parameters again keeps a charge that was changed in between. m_lastOperationMode
            // therefore must be updated after this test.
            if (mode == 4 && mode != m_lastOperationMode)
                setParameterValue(1100, 1e-9);
        } else {
            qxtLog->debug(Tag, "invalid operationmode, using mode", 1);
        }
        m_lastOperationMode = mode;
        const auto it = operationModeTimings().constFind(mode);
        if (it != operationModeTimings().constEnd())
            timings = it.value();
        else
            qxtLog->warning(Tag, "Invalid operation mode ", mode, " Using default parameters");
        gating = gatedOperationModes.contains(mode);
    }
    setMeasurementTimings(timings);
    applyGatingParameters(gating);
}

void Corvane::setMeasurementTimings(const MeasurementTimings& timings)
{
    if (!m_parametrizing)
        m_parametrizing = true;
    setParameterValue(1018, timings.qtvSamplePeriod);
    setParameterValue(1019, timings.qtvPreTriggerPeriod);
    setParameterValue(1016, timings.pdPreTriggerPeriod);
    setParameterValue(1015, timings.pdSamplePeriod);
    qxtLog->debug(Tag, "setParameters (QTVPeriod/QTVPreTrigger/PDPeriod/PDPretrigger)",
                  double(timings.qtvSamplePeriod), double(timings.qtvPreTriggerPeriod),
                  double(timings.pdSamplePeriod), double(timings.pdPreTriggerPeriod));
    setParameterValue(1011, timings.measurementMode);
    setParameterValue(1012, timings.measurementDuration);
    qxtLog->debug(Tag, "setParameters (Mode/Duration)", timings.measurementMode,
                  timings.measurementDuration);
    QVariantList triggerValues = m_store->value(1024).toList();
    // Replaces the first element and keeps the rest of the list as stored. While the store has no
    // list, there is nothing to complete and 1024 is not written.
    if (!triggerValues.isEmpty()) {
        triggerValues[0] = int(timings.triggerSource);
        setParameterValue(1024, triggerValues);
    }
    qxtLog->debug(Tag, "setParameters (Triggersource)", timings.triggerSource);
    sendPendingBatch();
}

void Corvane::applyGatingParameters(bool gating)
{
    if (!m_parametrizing)
        m_parametrizing = true;
    uint systemGatingActivation = 0;
    uint digitalGating0Activation = 0;
    uint holdTime = 0;
    QVariantList systemGatingValues = {0, 0};
    // Source type 1 is gated over digital gating 0 with a hold time, the types in the loop below
    // over system gating. Any other type leaves both off.
    if (isHvSourceProfile(1)) {
        digitalGating0Activation = gating ? 1 : 0;
        holdTime = 200000;
    }
    for (int type : {0, 2, 3, 5, 4}) {
        if (isHvSourceProfile(type)) {
            systemGatingActivation = gating ? 1 : 0;
            // Set even when gating is off; the activation value alone decides whether system
            // gating is used.
            systemGatingValues = {2304, 20000};
            break;
        }
    }
    const QVariant setting = m_store->value(1152);
    bool ok = false;
    const uint settingHoldTime = setting.toUInt(&ok);
    // A stored setting wins over the default of the source type, and 0 counts as a setting too.
    // With source type 1 and 1152 at 50000, the hold time is 50000 and not 200000.
    if (setting.isValid() && ok) {
        holdTime = settingHoldTime;
        qxtLog->debug(Tag, "Overwrite Digitalchannel 0 Holdtime with value", holdTime);
    }
    // The zeros are written as well, so gating switched on for an earlier mode or source type does
    // not stay active.
    setParameterValue(1060, systemGatingActivation);
    for (int id : {1063})
        setParameterValue(id, 0u);
    setParameterValue(1066, digitalGating0Activation);
    for (int id : {1069, 1072, 1076, 1079, 1081})
        setParameterValue(id, 0u);
    setParameterValue(1061, systemGatingValues);
    setParameterValue(1033, 2u);
    setParameterValue(1114, holdTime);
    sendPendingBatch();
}
