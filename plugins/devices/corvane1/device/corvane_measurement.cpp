// Measurement control: start, stop and disengage, the started and ready flags, the two state
// sources that drive them (the measurement handler's states and the device's polled state).

#include "device/corvane.h"

#include <qxtlogger.h>

#include <QTimer>

namespace {
const char Tag[] = "[KEL1]:";
} // namespace

bool Corvane::isReady() const
{
    return m_flags & ReadyFlag;
}

bool Corvane::isStarted() const
{
    return m_flags & StartedFlag;
}

// The flag is read when the device reports state 4: it decides whether the measured data is
// transferred or discarded.
void Corvane::setPartnerReady(bool ready)
{
    if (ready)
        m_flags |= PartnerReadyFlag;
    else
        m_flags &= ~PartnerReadyFlag;
}

// Ends in one of three ways: refused while parametrizing, sent at once, or left waiting while the
// store still has changed parameters. Only the simplified mode waits.
void Corvane::start()
{
    if (m_parametrizing) {
        // setStarted signals changes only, so the flag is raised first; otherwise an idle device
        // would never emit stopped(-1005) for the refused start.
        setStarted(true, 0);
        setStarted(false, -1005);
        qxtLog->debug(Tag, "Device is parametrizing, start reading not possible");
        return;
    }
    resetChunkCreators();
    activateHwChannels();
    if (m_expertMode) {
        qxtLog->debug(Tag, "start in expert mode");
        sendStart();
        return;
    }
    qxtLog->debug(Tag, "start in simplified mode");
    // Remains set on the early return below and marks the start as pending until sendStart or
    // cancelWaitingStart clears it.
    m_waitingForAdjustment = true;
    if (!m_store->changedParameters().isEmpty()) {
        qxtLog->debug(Tag, "wait for parameter adjustment to finish");
        return;
    }
    m_waitingForAdjustment = false;
    sendStart();
}

void Corvane::sendStart()
{
    m_waitingForAdjustment = false;
    // Counted before the command goes out, so a receiver that answers within the emit already
    // finds the start counted. State 2 takes it off again.
    ++m_startsInFlight;
    emit measurementCommand(MeasurementCommands::Start);
}

// Affects only a start that has not been sent; one already sent is covered by m_startsInFlight in
// stop.
void Corvane::cancelWaitingStart()
{
    if (m_waitingForAdjustment)
        qxtLog->debug(Tag, "waiting start cancelled");
    m_waitingForAdjustment = false;
}

void Corvane::stop(bool)
{
    cancelWaitingStart();
    if (!isStarted()) {
        // A start on its way is taken by the device before this stop; stopped follows from the
        // handler's states instead of leaving the device measuring.
        if (m_startsInFlight > 0)
            emit measurementCommand(MeasurementCommands::Stop);
        else
            emit stopped(0);
        return;
    }
    if (m_parametrizing)
        qxtLog->debug(Tag, "Device is parametrizing, stop reading not possible");
    // The started flag is not touched here. It falls when the handler reports state 0, which also
    // emits stopped.
    emit measurementCommand(MeasurementCommands::Stop);
}

void Corvane::disengage()
{
    qxtLog->debug(Tag, "disengage");
    m_lastOperationMode = -1;
    // Done before the started check, because a waiting start exists without the started flag and
    // would otherwise survive the disengage.
    cancelWaitingStart();
    if (isStarted())
        stop(true);
    m_store->update(1102, -1, 0);
}

// Emits on a change only, so repeated reports of the same state stay silent and the code of a
// repeated stop is dropped. The flag changes before the signal, so a slot that asks isStarted gets
// the new value.
void Corvane::setStarted(bool on, int code)
{
    if (isStarted() == on)
        return;
    if (on) {
        m_flags |= StartedFlag;
        inspect(0, QStringLiteral("signal started"));
        emit started();
        return;
    }
    m_flags &= ~StartedFlag;
    inspect(0, QStringLiteral("signal stopped (%1)").arg(code));
    emit stopped(code);
}

void Corvane::setReady(bool on)
{
    if (isReady() == on)
        return;
    if (on)
        m_flags |= ReadyFlag;
    else
        m_flags &= ~ReadyFlag;
    inspect(0, QStringLiteral("signal ready (%1)").arg(on ? 1 : 0));
    emit ready(on);
}

// Maps the handler's states to the flags: 2 sets started, 3 sets ready, 1 processes what the
// stream channels still hold and withdraws ready, 0 ends the measurement. Other values change
// nothing.
void Corvane::onMeasurementStateChanged(int state, int error)
{
    qxtLog->debug(Tag, "IO meas state", state);
    switch (state) {
    case 0: {
        emit requestParameter({1013});
        int code = 0;
        // Both errors end with code -1006, but only -4 processes the stream channels first.
        if (error == -4 || error == -1) {
            if (error == -4) {
                // What arrived before the link went down reaches the program before it learns
                // of the end.
                for (auto it = m_streamChannels.constBegin(); it != m_streamChannels.constEnd();
                     ++it)
                    processChunkCreator(it.key(), true);
            }
            emit notification(StatusWarning, statusMessage(-1006).second, -1);
            code = -1006;
        }
        // A start that ended without reaching state 2 must not stay counted, or stop would keep
        // sending commands instead of emitting stopped(0). While started, the count belongs to a
        // later start and is kept: two starts give 2, state 2 leaves 1, and state 0 of the first
        // run keeps that 1.
        if (m_startsInFlight > 0 && !isStarted())
            m_startsInFlight = 0;
        setReady(false);
        setStarted(false, code);
        break;
    }
    case 1:
        for (auto it = m_streamChannels.constBegin(); it != m_streamChannels.constEnd(); ++it)
            processChunkCreator(it.key(), true);
        setReady(false);
        break;
    case 2:
        if (m_startsInFlight > 0)
            --m_startsInFlight;
        setStarted(true, 0);
        break;
    case 3:
        setReady(true);
        break;
    default:
        break;
    }
}

void Corvane::onMeasurementStateTimeout()
{
    emit requestParameter({1013});
}

// Reacts to the state polled from the device, judged against the started flag. While started, 5
// and 6 lead to a stop and 4 to a transfer or discard; while not started, 2 and 3 mean the device
// measures without this object and is stopped.
void Corvane::processPdBoxMeasurementState(int state)
{
    if (isStarted()) {
        if (state == 5 || state == 6) {
            emit measurementCommand(MeasurementCommands::Stop);
        } else if (state == 4) {
            if (m_flags & PartnerReadyFlag) {
                qxtLog->debug(Tag, "request measurement data");
                // Both parameters are requested ahead of the transfer command.
                emit requestParameter({1089, 1090});
                emit measurementCommand(MeasurementCommands::Transfer);
            } else {
                qxtLog->debug(Tag, "discard measurement data");
                emit measurementCommand(MeasurementCommands::Discard);
            }
        }
        return;
    }
    if (state == 2 || state == 3) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "stopping measurement on device");
        emit measurementCommand(MeasurementCommands::Stop);
    }
}
