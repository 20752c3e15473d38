/*
 * Routes the device, network, timer and user events of one source to the state that is current.
 * The outside calls an event on the context, which hands it to the current state object with
 * itself as argument; the state then answers through the context's ignore, stay, go, push or pop,
 * and owner actions run as part of that step. State objects are shared and add no fields, so what
 * changes over time lives in the context and its owner. Every state except NwConnection_Shutdown
 * has its own or its map's handler for sigClose and sigShutdown, so closing and shutting down are
 * answered at each stack level.
 */
#pragma once

// The damped-AC source's state machine in the generated style: four maps stacked while a
// connection and a test progress (NwConnection, DeviceConnection pushed on it, DeviceReady,
// HvEnabled on top), one singleton class per state, one operation per event; actions and guards
// are the owner's (AbstractStateMachineContext).

#include "abstractstatemachinecontext.h"
#include "statemap.h"

#include <QString>

#include <functional>

// Declared ahead because the state classes take it by reference before it is defined. Inline
// bodies in those classes cannot call its members. In the event list below, each line but the last
// needs its trailing backslash, and a line comment inside the list would swallow the entries after
// it.
class BrantelDampexContext;

// The events, each an operation of every state and of the context.
#define DAMPEX_PLAIN_EVENTS(X)                                                                     \
    X(AliveTimeout)                                                                                \
    X(NwConnected)                                                                                 \
    X(NwDisconnected)                                                                              \
    X(TimerElapsed)                                                                                \
    X(UserDischarged)                                                                              \
    X(UserHvOff)                                                                                   \
    X(VlfBindFailed)                                                                               \
    X(VlfBound)                                                                                    \
    X(VlfCharged)                                                                                  \
    X(VlfConfigureFailed)                                                                          \
    X(VlfConfigured)                                                                               \
    X(VlfDischarged)                                                                               \
    X(VlfError)                                                                                    \
    X(VlfFatalError)                                                                               \
    X(VlfHvDisableFailed)                                                                          \
    X(VlfHvEnabled)                                                                                \
    X(VlfMeasData)                                                                                 \
    X(VlfParametersRead)                                                                           \
    X(VlfPeriod)                                                                                   \
    X(VlfReadyToCharge)                                                                            \
    X(VlfUnbindFailed)                                                                             \
    X(VlfUnbound)                                                                                  \
    X(sigClose)                                                                                    \
    X(sigOpen)                                                                                     \
    X(sigShutdown)                                                                                 \
    X(sigStart)                                                                                    \
    X(sigStop)

// Base of all states. Events are virtual but not pure, so a state overrides just those it reacts
// to and a new event does not force edits in every state. It stores nothing per connection, which
// is why each operation receives the context.
class AbstractStateMachineContextState : public statemap::State
{
public:
    // Inherited by each state through its using declaration. A field added to a derived state is
    // therefore not set by this constructor and needs a default initializer of its own.
    AbstractStateMachineContextState(const char* name, int id)
        : statemap::State(name, id)
    {}

    // Empty by default, so a state without entry work simply leaves it out. The same holds for
    // Exit.
    virtual void Entry(BrantelDampexContext&) {}
    virtual void Exit(BrantelDampexContext&) {}

// Expands each listed name to one virtual operation, for example VlfBound to "virtual void
// VlfBound(BrantelDampexContext& context);". The context expands the same list later, so an added
// name appears on both sides, and both then need a definition.
#define DAMPEX_DECLARE_EVENT(name) virtual void name(BrantelDampexContext& context);
    DAMPEX_PLAIN_EVENTS(DAMPEX_DECLARE_EVENT)
#undef DAMPEX_DECLARE_EVENT
    virtual void VlfSafetyCircuit(BrantelDampexContext& context, bool valid, const QString& msg);
    // Events with arguments do not fit the name-only list and are written by hand, here and again
    // in the context. Changing a parameter means changing both declarations and every override.
    virtual void VlfState(BrantelDampexContext& context, int state);
    virtual void VlfTestTime(BrantelDampexContext& context, float seconds);

protected:
    // Fallback for events without a specific handler. Being protected, it cannot be raised from
    // the context, only reached through a state's own operations. It is overridden per map so that
    // a fallback can be tied to the map it happened in.
    virtual void Default(BrantelDampexContext& context);
};

// Map NwConnection
class NwConnection_Default : public AbstractStateMachineContextState
{
public:
    using AbstractStateMachineContextState::AbstractStateMachineContextState;

protected:
    // Replaces the general fallback for the states of this map; Shutdown replaces it once more.
    void Default(BrantelDampexContext& context) override;
};

// Overrides no single event, so there is no transition specific to an event here. What arrives in
// this state is covered by its own Default instead of the map's.
class NwConnection_Shutdown : public NwConnection_Default
{
public:
    using NwConnection_Default::NwConnection_Default;
    void Entry(BrantelDampexContext& context) override;

protected:
    void Default(BrantelDampexContext& context) override;
};

// Reacts to the three sig events below and to no network event, so a late NwConnected or
// NwDisconnected gets no specific handling here.
class NwConnection_NotConnected : public NwConnection_Default
{
public:
    using NwConnection_Default::NwConnection_Default;
    void Entry(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigOpen(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

// The only state that overrides NwConnected. It has no sigOpen, so a second open request during
// connecting has no transition of its own.
class NwConnection_Connecting : public NwConnection_Default
{
public:
    using NwConnection_Default::NwConnection_Default;
    void Entry(BrantelDampexContext& context) override;
    void NwConnected(BrantelDampexContext& context) override;
    void NwDisconnected(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

class NwConnection_Disconnecting : public NwConnection_Default
{
public:
    using NwConnection_Default::NwConnection_Default;
    void Entry(BrantelDampexContext& context) override;
    // The one Exit override in this map. Work that has to end with this state belongs here and not
    // in the separate handlers, so that no way out misses it.
    void Exit(BrantelDampexContext& context) override;
    // Only this state and Connecting override NwDisconnected; no state of the three upper maps
    // does. While one of those is on top, a network loss has no specific handler.
    void NwDisconnected(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

// Access point to the map's singletons. They are handed out by reference, so a target is never
// null, and contexts using the same map share the same objects.
class NwConnection
{
public:
    static NwConnection_Shutdown& Shutdown();
    static NwConnection_NotConnected& NotConnected();
    static NwConnection_Connecting& Connecting();
    static NwConnection_Disconnecting& Disconnecting();
};

// Map DeviceConnection
class DeviceConnection_Default : public AbstractStateMachineContextState
{
public:
    using AbstractStateMachineContextState::AbstractStateMachineContextState;

protected:
    void Default(BrantelDampexContext& context) override;
};

// A separate class from the NwConnection state of the same short name. Always qualify the short
// name with its map, since NotConnected, Connecting and Disconnecting each exist in both.
class DeviceConnection_NotConnected : public DeviceConnection_Default
{
public:
    using DeviceConnection_Default::DeviceConnection_Default;
    void Entry(BrantelDampexContext& context) override;
    // The state number arrives as a plain int, and the handler has to decide on it before choosing
    // a transition. Connecting is the one state of this map without this override.
    void VlfState(BrantelDampexContext& context, int state) override;
    // Of all states, only this one and HvEnabled_Discharging react to UserDischarged.
    void UserDischarged(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

// Handles both results of binding, VlfBound and VlfBindFailed, which no other state overrides.
// VlfUnbound and VlfFatalError are covered too, because binding can also end that way.
// AliveTimeout has no handler here.
class DeviceConnection_Connecting : public DeviceConnection_Default
{
public:
    using DeviceConnection_Default::DeviceConnection_Default;
    void Entry(BrantelDampexContext& context) override;
    void VlfBound(BrantelDampexContext& context) override;
    void VlfBindFailed(BrantelDampexContext& context) override;
    void VlfUnbound(BrantelDampexContext& context) override;
    void VlfFatalError(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

class DeviceConnection_Disconnecting : public DeviceConnection_Default
{
public:
    using DeviceConnection_Default::DeviceConnection_Default;
    void Entry(BrantelDampexContext& context) override;
    void VlfState(BrantelDampexContext& context, int state) override;
    void VlfUnbound(BrantelDampexContext& context) override;
    // A failed unbind needs its own way out, otherwise the state would wait for a VlfUnbound that
    // need not come. AliveTimeout and VlfFatalError below cover further endings without that
    // event.
    void VlfUnbindFailed(BrantelDampexContext& context) override;
    void VlfFatalError(BrantelDampexContext& context) override;
    void AliveTimeout(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

// The only state with a VlfParametersRead handler. It also takes VlfSafetyCircuit, which the other
// states of this map leave to the base.
class DeviceConnection_Connected : public DeviceConnection_Default
{
public:
    using DeviceConnection_Default::DeviceConnection_Default;
    void VlfState(BrantelDampexContext& context, int state) override;
    void VlfParametersRead(BrantelDampexContext& context) override;
    void VlfSafetyCircuit(BrantelDampexContext& context, bool valid, const QString& msg) override;
    void VlfUnbound(BrantelDampexContext& context) override;
    void VlfFatalError(BrantelDampexContext& context) override;
    void AliveTimeout(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

class DeviceConnection
{
public:
    static DeviceConnection_NotConnected& NotConnected();
    static DeviceConnection_Connecting& Connecting();
    static DeviceConnection_Disconnecting& Disconnecting();
    static DeviceConnection_Connected& Connected();
};

// Map DeviceReady
class DeviceReady_Default : public AbstractStateMachineContextState
{
public:
    using AbstractStateMachineContextState::AbstractStateMachineContextState;
    // Placed in the map's default class so that Idle and NoiseMeasurement share it. PrepareVlf and
    // HvEnable replace it with their own version.
    void VlfSafetyCircuit(BrantelDampexContext& context, bool valid, const QString& msg) override;

protected:
    void Default(BrantelDampexContext& context) override;
};

// AliveTimeout, VlfFatalError, VlfUnbound, sigClose and sigShutdown are repeated in each state of
// this map and not inherited from DeviceReady_Default. A new state here must override all five, or
// they fall to the general handling.
class DeviceReady_Idle : public DeviceReady_Default
{
public:
    using DeviceReady_Default::DeviceReady_Default;
    void Entry(BrantelDampexContext& context) override;
    // VlfConfigured is also handled in PrepareVlf, so the same event has a different meaning
    // depending on whether a start is under way.
    void VlfConfigured(BrantelDampexContext& context) override;
    void sigStart(BrantelDampexContext& context) override;
    void AliveTimeout(BrantelDampexContext& context) override;
    void VlfFatalError(BrantelDampexContext& context) override;
    void VlfUnbound(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

// Ends by sigStop or by one of the five common events; no measuring event is overridden here.
class DeviceReady_NoiseMeasurement : public DeviceReady_Default
{
public:
    using DeviceReady_Default::DeviceReady_Default;
    void Entry(BrantelDampexContext& context) override;
    void Exit(BrantelDampexContext& context) override;
    void sigStop(BrantelDampexContext& context) override;
    void AliveTimeout(BrantelDampexContext& context) override;
    void VlfFatalError(BrantelDampexContext& context) override;
    void VlfUnbound(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

// Entered states that can fail need each failure named: VlfConfigureFailed is handled nowhere
// else, while VlfError, sigStop and the safety circuit are also handled in HvEnable.
class DeviceReady_PrepareVlf : public DeviceReady_Default
{
public:
    using DeviceReady_Default::DeviceReady_Default;
    void Entry(BrantelDampexContext& context) override;
    void VlfConfigured(BrantelDampexContext& context) override;
    void VlfConfigureFailed(BrantelDampexContext& context) override;
    void VlfError(BrantelDampexContext& context) override;
    void sigStop(BrantelDampexContext& context) override;
    void VlfSafetyCircuit(BrantelDampexContext& context, bool valid, const QString& msg) override;
    void AliveTimeout(BrantelDampexContext& context) override;
    void VlfFatalError(BrantelDampexContext& context) override;
    void VlfUnbound(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

// The only state that overrides VlfHvEnabled. VlfDischarged is handled here as well as in
// HvEnabled_Discharging, so a discharge report is also answered before the HvEnabled map is on
// top.
class DeviceReady_HvEnable : public DeviceReady_Default
{
public:
    using DeviceReady_Default::DeviceReady_Default;
    void Entry(BrantelDampexContext& context) override;
    void Exit(BrantelDampexContext& context) override;
    void VlfHvEnabled(BrantelDampexContext& context) override;
    void VlfDischarged(BrantelDampexContext& context) override;
    void VlfError(BrantelDampexContext& context) override;
    void sigStop(BrantelDampexContext& context) override;
    void VlfSafetyCircuit(BrantelDampexContext& context, bool valid, const QString& msg) override;
    void AliveTimeout(BrantelDampexContext& context) override;
    void VlfFatalError(BrantelDampexContext& context) override;
    void VlfUnbound(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
};

class DeviceReady
{
public:
    static DeviceReady_Idle& Idle();
    static DeviceReady_NoiseMeasurement& NoiseMeasurement();
    static DeviceReady_PrepareVlf& PrepareVlf();
    static DeviceReady_HvEnable& HvEnable();
};

// Map HvEnabled
class HvEnabled_Default : public AbstractStateMachineContextState
{
public:
    using AbstractStateMachineContextState::AbstractStateMachineContextState;
    // These nine handlers are inherited by the whole map, so the measurement states list only what
    // drives their own measurement. A new state gets the stop, error and shutdown handling without
    // further code.
    void sigStop(BrantelDampexContext& context) override;
    void UserHvOff(BrantelDampexContext& context) override;
    void VlfError(BrantelDampexContext& context) override;
    void AliveTimeout(BrantelDampexContext& context) override;
    void VlfFatalError(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
    void VlfSafetyCircuit(BrantelDampexContext& context, bool valid, const QString& msg) override;
    void VlfUnbound(BrantelDampexContext& context) override;

protected:
    void Default(BrantelDampexContext& context) override;
};

// Takes sigStart with this map already on top, whereas DeviceReady_Idle takes it one level lower.
class HvEnabled_Idle : public HvEnabled_Default
{
public:
    using HvEnabled_Default::HvEnabled_Default;
    void Entry(BrantelDampexContext& context) override;
    void sigStart(BrantelDampexContext& context) override;
};

// Overrides all inherited handlers except VlfUnbound, because stop, error and close requests
// arriving during a discharge must not be treated as they are during a measurement. A handler
// added to HvEnabled_Default should be checked here too.
class HvEnabled_Discharging : public HvEnabled_Default
{
public:
    using HvEnabled_Default::HvEnabled_Default;
    void Entry(BrantelDampexContext& context) override;
    void VlfDischarged(BrantelDampexContext& context) override;
    void UserDischarged(BrantelDampexContext& context) override;
    // Handled in this state only. Together with VlfDischarged and UserDischarged it gives three
    // different answers to the wait for discharge.
    void VlfHvDisableFailed(BrantelDampexContext& context) override;
    void VlfSafetyCircuit(BrantelDampexContext& context, bool valid, const QString& msg) override;
    void AliveTimeout(BrantelDampexContext& context) override;
    void VlfFatalError(BrantelDampexContext& context) override;
    void sigClose(BrantelDampexContext& context) override;
    void sigShutdown(BrantelDampexContext& context) override;
    void sigStop(BrantelDampexContext& context) override;
    void UserHvOff(BrantelDampexContext& context) override;
    void VlfError(BrantelDampexContext& context) override;
};

// Driven by three events: VlfMeasData, VlfPeriod and TimerElapsed. The first two are overridden in
// no other state.
class HvEnabled_CrStepMeasurement : public HvEnabled_Default
{
public:
    using HvEnabled_Default::HvEnabled_Default;
    void Entry(BrantelDampexContext& context) override;
    // All four measurement states pair Entry with Exit, while Idle and Discharging have no Exit.
    // What a measurement's Entry starts can be ended here, whichever handler leaves the state.
    void Exit(BrantelDampexContext& context) override;
    void VlfMeasData(BrantelDampexContext& context) override;
    void VlfPeriod(BrantelDampexContext& context) override;
    void TimerElapsed(BrantelDampexContext& context) override;
};

class HvEnabled_CrWithstandMeasurement : public HvEnabled_Default
{
public:
    using HvEnabled_Default::HvEnabled_Default;
    void Entry(BrantelDampexContext& context) override;
    void Exit(BrantelDampexContext& context) override;
    // The only override of VlfTestTime. Elapsed time comes in as an argument in seconds, so this
    // state needs no TimerElapsed handler, unlike the other withstand state.
    void VlfTestTime(BrantelDampexContext& context, float seconds) override;
};

class HvEnabled_DacWithstandMeasurement : public HvEnabled_Default
{
public:
    using HvEnabled_Default::HvEnabled_Default;
    void Entry(BrantelDampexContext& context) override;
    void Exit(BrantelDampexContext& context) override;
    void VlfCharged(BrantelDampexContext& context) override;
    void VlfReadyToCharge(BrantelDampexContext& context) override;
    // The difference in handled events from HvEnabled_DacMeasurement, which shares VlfCharged and
    // VlfReadyToCharge but has no TimerElapsed.
    void TimerElapsed(BrantelDampexContext& context) override;
};

class HvEnabled_DacMeasurement : public HvEnabled_Default
{
public:
    using HvEnabled_Default::HvEnabled_Default;
    void Entry(BrantelDampexContext& context) override;
    void Exit(BrantelDampexContext& context) override;
    void VlfCharged(BrantelDampexContext& context) override;
    void VlfReadyToCharge(BrantelDampexContext& context) override;
};

class HvEnabled
{
public:
    static HvEnabled_Idle& Idle();
    static HvEnabled_Discharging& Discharging();
    static HvEnabled_CrStepMeasurement& CrStepMeasurement();
    static HvEnabled_CrWithstandMeasurement& CrWithstandMeasurement();
    static HvEnabled_DacWithstandMeasurement& DacWithstandMeasurement();
    static HvEnabled_DacMeasurement& DacMeasurement();
};

class BrantelDampexContext : public statemap::FSMContext
{
public:
    // Keeps a reference to the owner, so the owner must outlive the context.
    explicit BrantelDampexContext(AbstractStateMachineContext& owner);

    AbstractStateMachineContext& getOwner() { return m_owner; }
    // The current state; only valid between events.
    AbstractStateMachineContextState& getState() const;
    // Runs the current state's Entry; the machine starts without it.
    void enterStartState();

// Same list as in the state base, but without the context parameter, since the context passes
// itself on.
#define DAMPEX_CONTEXT_EVENT(name) void name();
    DAMPEX_PLAIN_EVENTS(DAMPEX_CONTEXT_EVENT)
#undef DAMPEX_CONTEXT_EVENT
    void VlfSafetyCircuit(bool valid, const QString& msg);
    void VlfState(int state);
    void VlfTestTime(float seconds);

    // The steps of one transition, as the states call them: the map and state (or map default)
    // that defines it, the event with its parameter list, the actions and the target.
    using Actions = std::function<void(AbstractStateMachineContext&)>;
    using Event = void (BrantelDampexContext::*)();
    // The only step without actions or target. There is no guard parameter in any of these steps:
    // a state tests its guards first and then picks the call to make.
    void ignore(const char* definer, const char* event);
    // Takes no target, so the current state is kept while actions run. Unlike in go, push and pop,
    // the actions argument has no default and must be given.
    void stay(const char* definer, const char* event, const Actions& actions);
    // An omitted actions argument is an empty std::function, and calling that throws
    // std::bad_function_call, so it has to be tested before use. Actions receive the owner, not
    // the context.
    void go(const char* definer, const char* event, AbstractStateMachineContextState& target,
            const Actions& actions = {});
    void push(const char* definer, const char* event, AbstractStateMachineContextState& target,
              const Actions& actions = {});
    // Has no target because the state to return to comes from the stack. Event matches only
    // operations without arguments: VlfUnbound can be passed as next, VlfState(int) cannot.
    void pop(const char* definer, const char* event, Event next, const Actions& actions = {});

private:
    // Tells run which of the four transition forms it is carrying out; ignore and stay both leave
    // the state unchanged.
    enum class Kind
    {
        Internal,
        External,
        Push,
        Pop,
    };
    // Common form of the steps. target is a pointer because Internal and Pop have none, and next
    // has a use only with Pop.
    void run(Kind kind, const char* definer, const char* event, const Actions& actions,
             AbstractStateMachineContextState* target, Event next);
    // Const, so writing a trace line cannot alter the machine through this object.
    void trace(const char* format, const char* name, const char* suffix = "") const;

    // A reference member cannot be reseated, so a context stays with one owner for life and cannot
    // be assigned.
    AbstractStateMachineContext& m_owner;
};
