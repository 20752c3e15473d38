/*
 * Controls a measurement from its start parameters to its end and reacts to changes in both
 * stores. applyStartParameters picks timings and gating by mode and writes them to the device
 * store; start() then waits until no change is pending there before it sends the command. Answers
 * to commands set the started state, while the device states 1010 to 1015 drive stopping and data
 * transfer. m_startPending marks a start not yet sent, m_startsInFlight counts those sent but
 * unanswered, and m_stopInFlight prevents a second stop command.
 */
#include "device/corvane_v2.h"

#include "data/displaytexts.h"
#include "device/corvanechunkcreator_v2.h"
#include "device/corvanewrapper_v2.h"
#include "protocol/st_channelmeasstate.h"

#include <QTimer>
#include <qxtlogger.h>

namespace {
const char Tag[] = "[KEL2]:";

CorvaneMeasurementTiming_v2 timing(int source, int holdTime, int periods, quint64 frame,
                                   quint64 sample, qint64 preTrigger)
{
    CorvaneMeasurementTiming_v2 t;
    t.triggerSource = source;
    t.triggerHoldTime = holdTime;
    t.periods = periods;
    t.framePeriod = frame;
    t.samplePeriod = sample;
    t.preTriggerPeriod = preTrigger;
    return t;
}

// Keeps the defaults of the struct except for the number of periods, which is 0.
CorvaneMeasurementTiming_v2 defaultWithoutPeriods()
{
    CorvaneMeasurementTiming_v2 t;
    t.periods = 0;
    return t;
}

} // namespace

CorvaneMeasurementTiming_v2 Corvane_v2::measurementTiming(int measurementMode, int operationMode,
                                                          int channelKind) const
{
    if (channelKind != MuxerKind && channelKind != TestVoltageKind && channelKind != ChargeKind)
        return defaultWithoutPeriods();
    // Test voltage and charge channels share one timing in each mode; only the muxer has its own.
    const bool muxer = channelKind == MuxerKind;
    if (measurementMode == 1) {
        return muxer ? timing(4, 15000000, 500, 800000, 800000, 300000)
                     : timing(68, 0, 1, 199360000, 199360000, 0);
    }
    if (measurementMode == 2) {
        return muxer ? timing(68, 0, 1, 100000000, 100000000, 0)
                     : timing(68, 0, 1, 199360000, 199360000, 0);
    }
    switch (operationMode) {
    case 4:
        return muxer ? timing(68, 0, 1, 50000000, 50000000, 0)
                     : timing(68, 0, 1, 200000000, 200000000, 0);
    case 0:
    case 1:
    case 8:
    case 9:
        return muxer ? timing(66, 0, -1, 50000000, 50000000, 0)
                     : timing(66, 0, -1, 500000000, 500000000, 1000000);
    case 2:
    case 5:
        return muxer ? timing(66, 0, -1, 30000000, 30000000, 0)
                     : timing(66, 0, -1, 35000000, 35000000, 1000000);
    case 3:
    case 6:
    case 7:
    case 11: {
        // Only the muxer is triggered repeatedly in these modes; the other channels get a single
        // software-triggered period.
        if (!muxer)
            return timing(68, 0, 1, 2000000000, Q_UINT64_C(315360000000000000), 0);
        // -1 stands unless 2011 holds a number. setEnvironment stores the shot count as uint, so a
        // count of -1 is kept as 4294967295 and becomes -1 again in the cast below. A count of 200
        // gives 200 periods.
        int maxShots = -1;
        bool ok = false;
        const QVariant setting = m_dataStore->value(2011);
        const uint shots = setting.toUInt(&ok);
        if (setting.isValid() && ok) {
            qxtLog->debug(Tag, "Overwrite max VLF Shots with value", shots);
            maxShots = int(shots);
        }
        return timing(13, 100000000, maxShots, 1000000, 1000000, 500000);
    }
    default:
        // Operation modes without a case, such as 10, end up here with 0 periods.
        return defaultWithoutPeriods();
    }
}

void Corvane_v2::start()
{
    qxtLog->trace(Tag, Q_FUNC_INFO);
    // Chunks the program never took would otherwise pile up for the life of the device.
    for (CorvaneChunkCreator_v2* creator : qAsConst(m_creators)) {
        const int released = creator->releaseFinishedChunks();
        if (released > 0) {
            qxtLog->warning(Tag, Q_FUNC_INFO, "channel", creator->channel(),
                            "releasing chunks nobody took:", released);
        }
        creator->reset();
    }
    // Lets each channel report an overflow once again in the new measurement.
    m_overflowReported.clear();
    // Mapping changes since the last start reach the packet routing only through this call, so it
    // has to come before the start command.
    buildHardwareRouting();

    // Expert mode does not wait for pending parameters.
    if (m_dataStore->value(2010).toBool()) {
        qxtLog->debug(Tag, "start in expert mode");
        sendStart();
        return;
    }
    qxtLog->debug(Tag, "start in simplified mode");
    // Set before the check below: if changes are pending, onDeviceParameterStatusChanged finds the
    // flag and sends the start once the last one is settled.
    m_startPending = true;
    // The start parameters are pending in the device store until the device has taken them.
    if (!m_deviceStore->changedParameters().isEmpty()) {
        qxtLog->debug(Tag, "wait for parameter adjustment to finish");
        return;
    }
    sendStart();
}

void Corvane_v2::sendStart()
{
    // The flag is cleared and the start counted before the signal goes out, so a directly
    // connected receiver that answers at once finds both up to date, and a later parameter answer
    // cannot send a second start.
    m_startPending = false;
    ++m_startsInFlight;
    emit measurementCommand(MeasurementCommands::Start, 0);
}

void Corvane_v2::sendStop()
{
    // Repeated stop requests and repeated end states lead to one command until the answer arrives.
    // Ready is withdrawn in either case.
    if (!m_stopInFlight) {
        m_stopInFlight = true;
        emit measurementCommand(MeasurementCommands::Stop, 0);
    }
    setReady(false);
}

void Corvane_v2::stop(bool relax)
{
    qxtLog->trace(Tag, Q_FUNC_INFO, relax);
    // A start still waiting for parameters is dropped, or it would be sent after this stop.
    m_startPending = false;
    if (!isStarted()) {
        // The device takes an unanswered start before this stop: the stop's answer ends the
        // measurement the start's answer reports, and stopped follows from the answers.
        if (m_startsInFlight > 0)
            sendStop();
        else
            emit stopped(0);
        return;
    }
    sendStop();
}

void Corvane_v2::disengage()
{
    qxtLog->trace(Tag, "disengage");
    // With -1 remembered, applyStartParameters sees operation mode 4 as newly entered next time
    // and resets the user charge.
    m_lastOperationMode = -1;
    m_startPending = false;
    if (isStarted())
        stop(true);
    // onParameterStatusChanged treats an old mode of -1 like an unset one, so the next measurement
    // mode puts the user charge back to 1e-9.
    m_dataStore->update(2002, -1, 0);
}

void Corvane_v2::onMeasurementCommandResponse(MeasurementCommands command, bool success)
{
    qxtLog->debug(Tag, Q_FUNC_INFO, "command", int(command), "success", success);
    const int status = success ? 0 : -1006;
    switch (command) {
    case MeasurementCommands::Start:
        // An answer without a counted start must not push the counter below 0, since stop() and
        // the state handling test it for being positive.
        m_startsInFlight = qMax(0, m_startsInFlight - 1);
        if (success) {
            setStarted(true, status);
        } else {
            // Reported whatever the started bit, so the program does not wait out its start
            // time-out.
            emit statusCode(status);
            emitStopped(status);
        }
        emit requestParameter({1010});
        break;
    case MeasurementCommands::Stop:
        m_stopInFlight = false;
        emit requestParameter({1010});
        setReady(false);
        // Has to come before setStarted clears the started state. A refused stop is reported, but
        // the measurement is still ended on this side.
        if (!success && isStarted())
            emit statusCode(status);
        setStarted(false, status);
        break;
    default:
        break;
    }
}

// Matches the device state with the local one. States 2 and 3 while nothing was started here lead
// to a stop, and states 8 and 9 end a started measurement. State 3 also sets ready.
void Corvane_v2::processPdBoxMeasurementState(int state)
{
    const bool started = isStarted();
    switch (state) {
    case 2:
    case 3:
        if (started) {
            if (state == 3)
                setReady(true);
            return;
        }
        // The state reports the start whose answer is still on its way.
        if (m_startsInFlight > 0)
            return;
        qxtLog->warning(Tag, "stopping measurement on device");
        sendStop();
        break;
    case 8:
    case 9:
        if (!started)
            return;
        sendStop();
        break;
    default:
        break;
    }
}

void Corvane_v2::processChannelState(quint8 channelState)
{
    // Goes on only if bit 0x40 is set and bit 0x80 is clear; the low four bits are the channel.
    // 0x43 asks for channel 3, while 0xC3 and 0x03 are ignored.
    if ((channelState & 0x80) || !(channelState & 0x40))
        return;
    const int channel = channelState & 0x0F;
    // While the partner is not ready the data are discarded on the device instead of being
    // transferred.
    if (!(m_flags & PartnerReadyFlag)) {
        if (m_verbose)
            qxtLog->debug(Tag, "discard measurement data");
        emit measurementCommand(MeasurementCommands::Discard, channel);
        return;
    }
    // One single-shot timer per channel, created on first use, owned by this object and reused.
    // While it runs, a repeated state report does not request the same transfer again.
    QTimer* guard = m_transferGuards.value(channel);
    if (!guard) {
        guard = new QTimer(this);
        guard->setSingleShot(true);
        guard->setInterval(m_measurementStateInterval);
        m_transferGuards.insert(channel, guard);
    }
    if (guard->isActive())
        return;
    if (m_verbose)
        qxtLog->debug(Tag, "requesting data");
    guard->start();
    emit measurementCommand(MeasurementCommands::Transfer, channel);
}

void Corvane_v2::onDeviceParameterStatusChanged(int parameterId, int status)
{
    // Only settled values go on: 0 for taken, -1 for refused.
    if (status != -1 && status != 0)
        return;
    if (parameterId == 1122)
        return;
    if (m_startPending) {
        // A refusal is logged but does not hold back the start, which goes out as soon as no
        // change is pending.
        if (status == -1) {
            qxtLog->debug(Tag, "start parameter refused by the device",
                          CorvaneWrapper_v2::parameterName(parameterId));
        }
        if (m_deviceStore->changedParameters().isEmpty())
            sendStart();
    }

    switch (parameterId) {
    case 1002:
        m_dataStore->update(2009, m_deviceStore->value(1002), 0);
        break;
    case 1006:
    case 1008:
    case 1009:
        runVersionCheck();
        break;
    case 1010: {
        const QVariant state = m_deviceStore->value(1010);
        if (state.isValid())
            processPdBoxMeasurementState(state.toInt());
        break;
    }
    case 1011:
    case 1012:
    case 1013:
    case 1014:
    case 1015: {
        const QVariant state = m_deviceStore->value(parameterId);
        // The state arrives either as the struct or as a plain number; both are reduced to the
        // same state byte.
        if (state.userType() == qMetaTypeId<st_ChannelMeasState>())
            processChannelState(state.value<st_ChannelMeasState>().state);
        else if (state.isValid())
            processChannelState(quint8(state.toUInt() & 0xFF));
        break;
    }
    case 1080:
        // Starting a running timer restarts it, so updates in quick succession lead to one
        // timeout.
        m_gainUpdateTimer->start();
        break;
    case 1081:
        updateTriggerLevel();
        break;
    case 1087:
        // The levels and the current gain are read again after 1087 changes, as gain selection and
        // trigger level are calculated from them.
        emit requestParameter({1080, 1081});
        break;
    case 1111:
    case 1112:
    case 1113:
    case 1114:
        // The mapping depends on all four values together, so a change of one rebuilds it
        // completely.
        applyHwChannelMappingFromDevice();
        break;
    default:
        break;
    }
}

// Status 1 brings a requested value: its effects on the user charge are worked out against the old
// value, then the new one is stored with 0. Statuses 0 and -1 recompute what depends on the
// parameter.
void Corvane_v2::onParameterStatusChanged(int parameterId, int status)
{
    if (status == 1) {
        const QVariant oldValue = m_dataStore->value(parameterId);
        const QVariant newValue = m_dataStore->newValue(parameterId);
        // Needs a valid old mode, so the very first operation mode is neither checked for support
        // nor allowed to reset the charge.
        if (parameterId == 2001 && oldValue.isValid() && newValue.isValid()) {
            const int mode = newValue.toInt();
            const bool supported = isOperationModeSupported(mode);
            if (!supported) {
                emit notification(
                    StatusError,
                    tr("Operation mode '%1' not supported.").arg(operationModeText(mode, true)),
                    -1);
            }
            emit startableChanged(m_startable && supported);
            // Only a real change resets the charge, to 1e-10 for mode 10 and 1e-9 for mode 4.
            // Setting the same mode again keeps what the user entered.
            if ((mode == 4 || mode == 10) && mode != oldValue.toInt()) {
                qxtLog->debug(Tag, "reset user charge because of OpMode");
                setParameterValue(2000, mode == 10 ? 1e-10 : 1e-9);
            }
        } else if (parameterId == 2002 && (!oldValue.isValid() || oldValue.toInt() == -1)) {
            qxtLog->debug(Tag, "reset user charge because of MeasMode");
            setParameterValue(2000, 1e-9);
        }
        // An unsupported operation mode is stored as well; it is kept from starting through
        // startableChanged.
        m_dataStore->update(parameterId, newValue, 0);
        if (parameterId == 2003) {
            bool ok = false;
            const double charge = newValue.toDouble(&ok);
            // A nominal charge of 5e-10 becomes the user charge; 0 or anything up to 1e-12 leaves
            // the previous one in place.
            if (ok && qIsFinite(charge) && charge > 1e-12)
                m_dataStore->update(2000, newValue, 0);
            else
                qxtLog->debug(Tag, "rejecting nominal charge of 0");
        }
        return;
    }
    if (status != 0 && status != -1)
        return;
    switch (parameterId) {
    case 2000:
    case 2005:
    case 2008:
        // This writes 2007, whose own change then leads to updateTriggerLevel. The chain ends
        // there, because that method writes only to 1049.
        onPdGainLevelUpdateTimer();
        break;
    case 2006:
    case 2007:
        updateTriggerLevel();
        break;
    case 2010: {
        const bool expert = m_dataStore->value(2010).toBool();
        // Only the step from on to off acts: gain, trigger level and timings may have been set by
        // hand and are computed anew.
        const bool switchedOff = m_expertMode && !expert;
        m_expertMode = expert;
        if (switchedOff) {
            onPdGainLevelUpdateTimer();
            applyStartParameters(true);
        }
        break;
    }
    default:
        break;
    }
}

void Corvane_v2::onParameterCheckTimeout()
{
    QStringList names;
    for (int id : m_deviceStore->changedParameters())
        names.append(QLatin1Char(' ') + CorvaneWrapper_v2::parameterName(id));
    qxtLog->debug(Tag, Q_FUNC_INFO, names.join(QString()));
}

void Corvane_v2::onResetToDefault()
{
    applyStartParameters(true);
}

void Corvane_v2::applyStartParameters(bool force)
{
    // Expert settings survive unless the caller forces the defaults, as onResetToDefault does.
    if (m_dataStore->value(2010).toBool() && !force)
        return;
    CorvaneMeasurementTiming_v2 testVoltage;
    CorvaneMeasurementTiming_v2 charge;
    CorvaneMeasurementTiming_v2 muxer;
    bool gating = false;
    const QVariant measurementMode = m_dataStore->value(2002);
    // An unset measurement mode also takes this branch and, like an unknown one, keeps the default
    // timings. Gating stays off here; only mode 0 turns it on.
    if (!measurementMode.isValid() || measurementMode.toInt() != 0) {
        const int mode = measurementMode.toInt();
        if (measurementMode.isValid() && (mode == 1 || mode == 2)) {
            testVoltage = measurementTiming(mode, -1, TestVoltageKind);
            charge = measurementTiming(mode, -1, ChargeKind);
            muxer = measurementTiming(mode, -1, MuxerKind);
        } else {
            qxtLog->warning(Tag, "invalid measurement mode, using default parameters");
        }
    } else {
        const QVariant operationMode = m_dataStore->value(2001);
        // Used when no operation mode has been set.
        int mode = 1;
        if (operationMode.isValid()) {
            mode = operationMode.toInt();
            qxtLog->debug(Tag, "Operationmode:", mode);
        } else {
            qxtLog->debug(Tag, "invalid operationmode, using mode", mode);
        }
        // Only on entering mode 4, so that applying the parameters again does not overwrite a
        // charge the user has changed since.
        if (mode == 4 && mode != m_lastOperationMode)
            setParameterValue(2000, 1e-9);
        m_lastOperationMode = mode;
        testVoltage = measurementTiming(0, mode, TestVoltageKind);
        charge = measurementTiming(0, mode, ChargeKind);
        muxer = measurementTiming(0, mode, MuxerKind);
        gating = true;
    }
    setMeasurementTimings(testVoltage, charge, muxer);
    applyGating(gating);
}

void Corvane_v2::setMeasurementTimings(const CorvaneMeasurementTiming_v2& testVoltage,
                                       const CorvaneMeasurementTiming_v2& charge,
                                       const CorvaneMeasurementTiming_v2& muxer)
{
    QHash<int, QVariant> values;
    // The ids are passed in the order periods, frame, sample, pre-trigger, which is not their
    // numeric order: for the muxer 1019, 1018, 1017, 1020.
    const auto put = [&values](const CorvaneMeasurementTiming_v2& t, int periods, int frame,
                               int sample, int preTrigger) {
        values.insert(sample, QVariant::fromValue<quint64>(t.samplePeriod));
        values.insert(frame, QVariant::fromValue<quint64>(t.framePeriod));
        values.insert(preTrigger, QVariant::fromValue<qint64>(t.preTriggerPeriod));
        // A count of -1 is sent as 4294967295.
        values.insert(periods, QVariant::fromValue<uint>(uint(t.periods)));
    };
    put(muxer, 1019, 1018, 1017, 1020);
    put(testVoltage, 1024, 1023, 1022, 1025);
    put(charge, 1029, 1028, 1027, 1030);
    values.insert(1034, 0);
    values.insert(1039, 0);
    // Only the sources of charge and muxer are written. The test voltage has the same source as
    // the charge in each timing chosen here.
    values.insert(1043, charge.triggerSource);
    values.insert(1048, muxer.triggerSource);
    values.insert(1045, QVariant::fromValue<uint>(uint(charge.triggerHoldTime)));
    values.insert(1050, QVariant::fromValue<uint>(uint(muxer.triggerHoldTime)));
    qxtLog->debug(Tag,
                  "setParameters (TVPeriod/TVPreTrigger/QPeriod/QPreTrigger/MuxerPeriod/"
                  "MuxerPretrigger)",
                  double(testVoltage.framePeriod), double(testVoltage.preTriggerPeriod),
                  double(charge.framePeriod), double(charge.preTriggerPeriod),
                  double(muxer.framePeriod), double(muxer.preTriggerPeriod));
    qxtLog->debug(Tag, "setParameters (Triggersource0)", charge.triggerSource, "(Triggersource1)",
                  muxer.triggerSource);
    // Written in one call, so all of them are handed over before a start looks for pending
    // changes.
    m_deviceStore->setValue(values);
}

void Corvane_v2::applyGating(bool gating)
{
    // These values stand if no known profile is set: both gates off, with level and hold times 0.
    bool digitalActive = false;
    uint digitalHoldTime = 0;
    bool systemActive = false;
    double systemLevel = 0.0;
    uint systemHoldTime = 0;
    // Profile 1 gates through the digital channel, profiles 0 and 2 to 5 through the system
    // channel. The gating argument decides only whether the gate is active; level and hold time
    // are set regardless.
    if (isHvSourceProfile(1)) {
        digitalActive = gating;
        digitalHoldTime = 200000;
    } else if (isHvSourceProfile(0) || isHvSourceProfile(2) || isHvSourceProfile(3) ||
               isHvSourceProfile(4) || isHvSourceProfile(5)) {
        systemActive = gating;
        systemLevel = 0.1585;
        systemHoldTime = 20000;
    }

    bool ok = false;
    // The overrides follow the profile defaults so that they win. They change levels and hold
    // times but never switch a gate on.
    const QVariant digitalOverride = m_dataStore->value(1173);
    const uint digital = digitalOverride.toUInt(&ok);
    if (digitalOverride.isValid() && ok) {
        qxtLog->debug(Tag, "Overwrite Digitalchannel 0 Holdtime with value", digital);
        digitalHoldTime = digital;
    }
    const QVariant levelOverride = m_dataStore->value(1174);
    const double level = levelOverride.toDouble(&ok);
    // The device takes a float; a level it cannot represent is never sent.
    if (levelOverride.isValid() && ok && qIsFinite(float(level))) {
        qxtLog->debug(Tag, "Overwrite Systemgating level with value", level);
        systemLevel = level;
    }
    const QVariant holdOverride = m_dataStore->value(1175);
    const double hold = holdOverride.toDouble(&ok);
    // The range is checked before the cast, because converting a double outside it to uint is
    // undefined. NaN fails both comparisons, and -1 keeps the profile's value, while 20000.7
    // becomes 20000.
    if (holdOverride.isValid() && ok && hold >= 0.0 && hold <= double(UINT_MAX)) {
        qxtLog->debug(Tag, "Overwrite Systemgating hold time with value", hold);
        systemHoldTime = uint(hold);
    }

    QHash<int, QVariant> values;
    values.insert(1099, float(systemLevel));
    values.insert(1100, systemHoldTime);
    // Inactive gates are written as 0 rather than left out, so that a gate from an earlier mode is
    // switched off.
    values.insert(1098, uint(systemActive ? 1 : 0));
    values.insert(1101, 0);
    values.insert(1104, uint(digitalActive ? 1 : 0));
    for (int id = 1105; id <= 1109; ++id)
        values.insert(id, 0);
    values.insert(1072, -16.0f);
    values.insert(1134, digitalHoldTime);
    m_deviceStore->setValue(values);
}
