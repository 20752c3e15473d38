/*
 * Separates the damped-AC state machine from the object that drives the hardware. Transitions test
 * the guards and then run the actions. An event that arises inside a transition is handed to
 * postEvent() and delivered through processPendingEvents(), because the owner accepts no event
 * while a transition runs.
 */
#pragma once

#include "dampexcodes.h"

#include "core/statustype.h"

#include <QString>

// What the damped-AC state machine asks of its owner: the actions its transitions run and the
// guards they test. The guards change nothing.
class AbstractStateMachineContext
{
public:
    virtual ~AbstractStateMachineContext() = default;

    virtual void signal(InfoProcessFlow value) = 0;
    virtual void vlfConnect() = 0;
    virtual void vlfDisconnect() = 0;
    virtual void requestDischarge() = 0;
    virtual void setHvOnState(bool on) = 0;
    virtual void debugMessage(const QString& text) = 0;
    virtual void notify(const QString& text, StatusType code) = 0;
    virtual void resetShotCounter() = 0;
    virtual void clearShotCounter() = 0;
    // The owner keeps the shots still to come, so counting a shot lowers that number.
    virtual void increaseShotCounter() = 0;
    virtual void setVlfState(int state) = 0;
    virtual void resetFatalError() = 0;
    virtual void sendConnect() = 0;
    virtual void sendDisconnect() = 0;
    virtual void sendModeConfig() = 0;
    virtual void cancelHv() = 0;
    virtual void sendDac() = 0;
    virtual void switchHvOff() = 0;
    virtual void sendHvConfig() = 0;
    virtual void startTimer(float seconds) = 0;
    virtual void startTestTimer() = 0;
    virtual void stopTimer() = 0;
    virtual bool isNoiseMode() const = 0;
    virtual bool isOperationMode(int mode) const = 0;
    virtual bool isValidShotCount() const = 0;
    virtual bool isTargetVoltage() const = 0;
    virtual bool isReady() const = 0;
    virtual bool isNotReady() const = 0;
    // This guard and the three after it judge the state passed in, not the one the owner has
    // stored.
    virtual bool isUnconnectedState(int state) const = 0;
    virtual bool isConnectedState(int state) const = 0;
    virtual bool isModeConfigState(int state) const = 0;
    virtual bool isFatalErrorState(int state) const = 0;
    // Codes: 0 sigShutdown, 1 sigClose, 2 sigStart, 3 AliveTimeout, 4 VlfFatalError.
    virtual void postEvent(int code) = 0;
    // One call delivers at most one posted code, so posting and processing go in pairs.
    virtual void processPendingEvents() = 0;
    virtual void readParameters() = 0;
};

// The codes of postEvent.
enum PendingEvent : int
{
    PendingShutdown = 0,
    PendingClose = 1,
    PendingStart = 2,
    PendingAliveTimeout = 3,
    PendingFatalError = 4,
};
