/*
 * Runs the sequence of a damped-AC test as a stack of state maps: the link (NwConnection), the
 * controller's binding (DeviceConnection), the choice and preparation of a test (DeviceReady) and
 * the course under high voltage (HvEnabled). An event called on the context goes to the current
 * state, which answers by calling ignore, stay, go, push or pop; these all end in run(), which
 * calls Exit, the actions, the state change and Entry in a fixed order. The states keep no test
 * data, and what they decide and do goes through the owner's guards and actions. Each map is
 * entered by a push from the one below and left by a pop, which can hand an event on to the state
 * underneath. An event that cannot be served yet is queued with postEvent and taken up when a
 * resting state is entered.
 */
#include "branteldampexcontext.h"

#include <QDebug>

using Owner = AbstractStateMachineContext;

namespace {

// The parameter lists of the events with parameters, as the trace names them.
constexpr const char* SafetyCircuitEvent = "VlfSafetyCircuit(bool valid, QString msg)";
constexpr const char* StateEvent = "VlfState(int state)";
constexpr const char* TestTimeEvent = "VlfTestTime(float seconds)";

} // namespace

// --- The context ---------------------------------------------------------------------------

BrantelDampexContext::BrantelDampexContext(AbstractStateMachineContext& owner)
    : statemap::FSMContext(NwConnection::NotConnected())
    , m_owner(owner)
{}

// The unchecked cast holds because run() sets and pushes nothing but states of these maps. It
// needs a current state, and there is none between clearState() and the setState() or popState()
// that follows, so it must not be reached from inside an action.
AbstractStateMachineContextState& BrantelDampexContext::getState() const
{
    return *static_cast<AbstractStateMachineContextState*>(getStateRef());
}

// The constructor only sets NwConnection::NotConnected as the state and does not run its Entry.
// This call makes up for that, so it belongs before the first event.
void BrantelDampexContext::enterStartState()
{
    getState().Entry(*this);
}

// Defines the context's side of an event without parameters. The name given to setTransition()
// marks the transition as running until the state's handler, including any event handed on by a
// pop, has returned.
#define DAMPEX_DEFINE_CONTEXT_EVENT(name)                                                          \
    void BrantelDampexContext::name()                                                              \
    {                                                                                              \
        setTransition(#name);                                                                      \
        getState().name(*this);                                                                    \
        clearTransition();                                                                         \
    }
// The same event list also generates the base handlers of the states further down, so an event
// added to the list gets both its entry point here and its fallback to Default there. The three
// events with parameters do not fit the pattern and are written out by hand in both places.
DAMPEX_PLAIN_EVENTS(DAMPEX_DEFINE_CONTEXT_EVENT)
#undef DAMPEX_DEFINE_CONTEXT_EVENT

void BrantelDampexContext::VlfSafetyCircuit(bool valid, const QString& msg)
{
    setTransition("VlfSafetyCircuit");
    getState().VlfSafetyCircuit(*this, valid, msg);
    clearTransition();
}

void BrantelDampexContext::VlfState(int state)
{
    setTransition("VlfState");
    getState().VlfState(*this, state);
    clearTransition();
}

void BrantelDampexContext::VlfTestTime(float seconds)
{
    setTransition("VlfTestTime");
    getState().VlfTestTime(*this, seconds);
    clearTransition();
}

// The format must hold exactly one %s, which the name fills; the suffix is appended afterwards and
// is not formatted. For example, the name "NwConnection::Connecting" with the suffix
// "::Exit(context)" ends the line in "NwConnection::Connecting::Exit(context)". Without the debug
// flag nothing is written.
void BrantelDampexContext::trace(const char* format, const char* name, const char* suffix) const
{
    if (getDebugFlag())
        qDebug().noquote() << QString::asprintf(format, name) + QLatin1String(suffix);
}

// With neither actions nor target, run() leaves the state untouched and only writes its trace
// lines.
void BrantelDampexContext::ignore(const char* definer, const char* event)
{
    run(Kind::Internal, definer, event, {}, nullptr, nullptr);
}

// Runs actions without leaving the state: neither Exit nor Entry is called. Use it where Entry
// must not be repeated, since Entry often sends a request to the controller.
void BrantelDampexContext::stay(const char* definer, const char* event, const Actions& actions)
{
    run(Kind::Internal, definer, event, actions, nullptr, nullptr);
}

// Exit and Entry run even when the target is the current state, so a transition from a state to
// itself repeats its Entry actions.
void BrantelDampexContext::go(const char* definer, const char* event,
                              AbstractStateMachineContextState& target, const Actions& actions)
{
    run(Kind::External, definer, event, actions, &target, nullptr);
}

// Enters a state of the next map and keeps the current one on the stack. The current state's Exit
// does not run, so whatever it signals on leaving is held back until the upper map has popped and
// the state is really left.
void BrantelDampexContext::push(const char* definer, const char* event,
                                AbstractStateMachineContextState& target, const Actions& actions)
{
    run(Kind::Push, definer, event, actions, &target, nullptr);
}

// Returns to the state that made the push and then raises the next event there. That state's Entry
// is not repeated; it continues where it stood. The next event has to be one without parameters,
// because it is called through a plain member pointer.
void BrantelDampexContext::pop(const char* definer, const char* event, Event next,
                               const Actions& actions)
{
    run(Kind::Pop, definer, event, actions, nullptr, next);
}

// The order is fixed: Exit of the old state, the actions, the state change, Entry of the new state
// and, after a pop, the next event. The definer and event names serve the trace only. The definer
// may name a map's Default while the state that is left is the current one.
void BrantelDampexContext::run(Kind kind, const char* definer, const char* event,
                               const Actions& actions, AbstractStateMachineContextState* target,
                               Event next)
{
    // Taken before clearState(), because afterwards the context can no longer say which state it
    // was in. The reference stays valid because the states are static objects.
    AbstractStateMachineContextState& current = getState();
    const QByteArray transition = QByteArray(definer) + "::" + event;
    trace("LEAVING STATE   : %s", definer);
    // Exit comes before the actions. Stopping in DeviceReady::HvEnable therefore signals
    // InfoStopped from Exit first and calls cancelHv() from the action second.
    if (kind == Kind::External || kind == Kind::Pop) {
        trace("BEFORE EXIT     : %s", definer, "::Exit(context)");
        current.Exit(*this);
        trace("AFTER EXIT      : %s", definer, "::Exit(context)");
    }
    trace("ENTER TRANSITION: %s", transition.constData());
    // While the actions run the context has no state, so an action cannot raise an event on the
    // machine itself. Actions that need a follow-up event queue it with postEvent().
    if (actions) {
        clearState();
        actions(m_owner);
    }
    trace("EXIT TRANSITION : %s", transition.constData());
    if (kind == Kind::External) {
        setState(*target);
        trace("ENTER STATE     : %s", target->getName());
    } else if (kind != Kind::Pop && actions) {
        // Puts back the state that clearState() removed for the actions. A stay ends here; a push
        // needs it as the state to return to. Without actions nothing was cleared, and a pop takes
        // its state from the stack instead.
        setState(current);
        trace("ENTER STATE     : %s", current.getName());
    }
    // The old state has to be on the stack before the target replaces it, otherwise the later pop
    // would have nothing to return to.
    if (kind == Kind::Push) {
        pushState(current);
        setState(*target);
        trace("PUSH TO STATE   : %s", target->getName());
    } else if (kind == Kind::Pop) {
        // The upper maps are only entered by a push, so the stack holds the state to return to.
        if (statemap::State* below = popState())
            trace("POP TO STATE    : %s", below->getName());
    }
    // Entry runs with the new state already set. A pop is left out on purpose: the state below was
    // never exited, so entering it again would repeat its requests and signals.
    if (kind == Kind::External || kind == Kind::Push) {
        trace("BEFORE ENTRY    : %s", target->getName(), "::Entry(context)");
        target->Entry(*this);
        trace("AFTER ENTRY     : %s", target->getName(), "::Entry(context)");
    }
    // Runs with the state below as the current one, so that state's own handler decides. This can
    // chain: AliveTimeout in DeviceReady::Idle pops to DeviceConnection::Connected, whose
    // AliveTimeout then goes on to DeviceConnection::NotConnected.
    if (kind == Kind::Pop && next)
        (this->*next)();
}

// --- Base of every state: an event the state does not handle goes to Default ------------------

#define DAMPEX_DEFINE_BASE_EVENT(name)                                                             \
    void AbstractStateMachineContextState::name(BrantelDampexContext& context)                     \
    {                                                                                              \
        Default(context);                                                                          \
    }
DAMPEX_PLAIN_EVENTS(DAMPEX_DEFINE_BASE_EVENT)
#undef DAMPEX_DEFINE_BASE_EVENT

void AbstractStateMachineContextState::VlfSafetyCircuit(BrantelDampexContext& context, bool,
                                                        const QString&)
{
    Default(context);
}

void AbstractStateMachineContextState::VlfState(BrantelDampexContext& context, int)
{
    Default(context);
}

void AbstractStateMachineContextState::VlfTestTime(BrantelDampexContext& context, float)
{
    Default(context);
}

// Last resort for an event that neither the state nor its map handles. It changes nothing, so an
// event that arrives in the wrong state is dropped and leaves only a trace.
void AbstractStateMachineContextState::Default(BrantelDampexContext& context)
{
    context.ignore(getName(), "Default()");
}

// --- Map NwConnection ----------------------------------------------------------------------

void NwConnection_Default::Default(BrantelDampexContext& context)
{
    context.ignore("NwConnection::Default", "Default()");
}

// The end of the machine. This state handles no event beyond Default, so nothing leads out of it
// again.
void NwConnection_Shutdown::Entry(BrantelDampexContext& context)
{
    context.getOwner().signal(InfoTerminated);
}

void NwConnection_Shutdown::Default(BrantelDampexContext& context)
{
    context.ignore("NwConnection::Shutdown", "Default()");
}

// A resting state: a shutdown that was queued while the link was still being closed is taken up
// here, once the link is down.
void NwConnection_NotConnected::Entry(BrantelDampexContext& context)
{
    context.getOwner().processPendingEvents();
}

void NwConnection_NotConnected::sigClose(BrantelDampexContext& context)
{
    context.ignore(getName(), "sigClose()");
}

void NwConnection_NotConnected::sigOpen(BrantelDampexContext& context)
{
    context.go(getName(), "sigOpen()", NwConnection::Connecting());
}

void NwConnection_NotConnected::sigShutdown(BrantelDampexContext& context)
{
    context.go(getName(), "sigShutdown()", NwConnection::Shutdown());
}

void NwConnection_Connecting::Entry(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.vlfConnect();
    owner.signal(InfoConnecting);
}

// The link state stays NwConnection::Connecting underneath for as long as the device maps are
// active. A close or shutdown that is popped down from them therefore arrives in the handlers of
// this state, although the link is already up.
void NwConnection_Connecting::NwConnected(BrantelDampexContext& context)
{
    context.push(getName(), "NwConnected()", DeviceConnection::NotConnected());
}

// The attempt failed or the link went down. InfoDisconnected is signalled here because this way
// does not pass through Disconnecting, whose Exit signals it otherwise.
void NwConnection_Connecting::NwDisconnected(BrantelDampexContext& context)
{
    context.go(getName(), "NwDisconnected()", NwConnection::NotConnected(),
               [](Owner& owner) { owner.signal(InfoDisconnected); });
}

void NwConnection_Connecting::sigClose(BrantelDampexContext& context)
{
    context.go(getName(), "sigClose()", NwConnection::Disconnecting());
}

// Shutdown is reached from NotConnected only, so the link is closed first and the request is
// queued. The chain is Connecting, Disconnecting, NotConnected, then Shutdown.
void NwConnection_Connecting::sigShutdown(BrantelDampexContext& context)
{
    context.go(getName(), "sigShutdown()", NwConnection::Disconnecting(),
               [](Owner& owner) { owner.postEvent(PendingShutdown); });
}

void NwConnection_Disconnecting::Entry(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.signal(InfoDisconnecting);
    owner.vlfDisconnect();
}

// InfoDisconnected waits until the link has really gone down, since NwDisconnected is the event
// that leaves this state.
void NwConnection_Disconnecting::Exit(BrantelDampexContext& context)
{
    context.getOwner().signal(InfoDisconnected);
}

void NwConnection_Disconnecting::NwDisconnected(BrantelDampexContext& context)
{
    context.go(getName(), "NwDisconnected()", NwConnection::NotConnected());
}

void NwConnection_Disconnecting::sigClose(BrantelDampexContext& context)
{
    context.ignore(getName(), "sigClose()");
}

// A close is already under way, so the shutdown is only queued for NotConnected. Going to
// Disconnecting again would repeat the disconnect.
void NwConnection_Disconnecting::sigShutdown(BrantelDampexContext& context)
{
    context.stay(getName(), "sigShutdown()",
                 [](Owner& owner) { owner.postEvent(PendingShutdown); });
}

NwConnection_Shutdown& NwConnection::Shutdown()
{
    static NwConnection_Shutdown state("NwConnection::Shutdown", 0);
    return state;
}

NwConnection_NotConnected& NwConnection::NotConnected()
{
    static NwConnection_NotConnected state("NwConnection::NotConnected", 1);
    return state;
}

NwConnection_Connecting& NwConnection::Connecting()
{
    static NwConnection_Connecting state("NwConnection::Connecting", 2);
    return state;
}

NwConnection_Disconnecting& NwConnection::Disconnecting()
{
    static NwConnection_Disconnecting state("NwConnection::Disconnecting", 3);
    return state;
}

// --- Map DeviceConnection ------------------------------------------------------------------

void DeviceConnection_Default::Default(BrantelDampexContext& context)
{
    context.ignore("DeviceConnection::Default", "Default()");
}

// Queued closes and shutdowns are taken up here, when the controller is no longer bound. From here
// they pop to the link's map and close the link.
void DeviceConnection_NotConnected::Entry(BrantelDampexContext& context)
{
    context.getOwner().processPendingEvents();
}

// Binding is driven by the controller's state reports: an unconnected state starts it, a fatal
// error first asks for a discharge, and with a report of another kind the machine keeps waiting.
void DeviceConnection_NotConnected::VlfState(BrantelDampexContext& context, int state)
{
    Owner& owner = context.getOwner();
    if (owner.isUnconnectedState(state))
        context.go(getName(), StateEvent, DeviceConnection::Connecting());
    else if (owner.isFatalErrorState(state))
        context.stay(getName(), StateEvent, [](Owner& o) { o.requestDischarge(); });
    else
        context.ignore(getName(), StateEvent);
}

// The confirmed discharge answers the request made for a fatal error in VlfState. Resetting the
// error does not bind yet; that takes a later report of an unconnected state.
void DeviceConnection_NotConnected::UserDischarged(BrantelDampexContext& context)
{
    context.stay(getName(), "UserDischarged()", [](Owner& owner) { owner.resetFatalError(); });
}

void DeviceConnection_NotConnected::sigClose(BrantelDampexContext& context)
{
    context.pop(getName(), "sigClose()", &BrantelDampexContext::sigClose);
}

void DeviceConnection_NotConnected::sigShutdown(BrantelDampexContext& context)
{
    context.pop(getName(), "sigShutdown()", &BrantelDampexContext::sigShutdown);
}

void DeviceConnection_Connecting::Entry(BrantelDampexContext& context)
{
    context.getOwner().sendConnect();
}

void DeviceConnection_Connecting::VlfBound(BrantelDampexContext& context)
{
    context.go(getName(), "VlfBound()", DeviceConnection::Connected());
}

// A failed bind is not repeated at once. NotConnected waits for the next report of an unconnected
// state, which then sends the connect request again.
void DeviceConnection_Connecting::VlfBindFailed(BrantelDampexContext& context)
{
    context.go(getName(), "VlfBindFailed()", DeviceConnection::NotConnected());
}

void DeviceConnection_Connecting::VlfUnbound(BrantelDampexContext& context)
{
    context.go(getName(), "VlfUnbound()", DeviceConnection::NotConnected());
}

// A fatal error during binding gives the connection up: the queued close is taken up on entry to
// NotConnected and brings the link down. In Connected the same event resets the error and leaves
// the link up.
void DeviceConnection_Connecting::VlfFatalError(BrantelDampexContext& context)
{
    context.go(getName(), "VlfFatalError()", DeviceConnection::NotConnected(),
               [](Owner& owner) { owner.postEvent(PendingClose); });
}

// The bind request may still be open, so its outcome is awaited in Disconnecting. The close is
// queued because the link may go down only after the controller has been released.
void DeviceConnection_Connecting::sigClose(BrantelDampexContext& context)
{
    context.go(getName(), "sigClose()", DeviceConnection::Disconnecting(),
               [](Owner& owner) { owner.postEvent(PendingClose); });
}

void DeviceConnection_Connecting::sigShutdown(BrantelDampexContext& context)
{
    context.go(getName(), "sigShutdown()", DeviceConnection::Disconnecting(),
               [](Owner& owner) { owner.postEvent(PendingShutdown); });
}

// Entry sends no disconnect request. That is done in VlfState, when the controller reports that it
// is in a connected state.
void DeviceConnection_Disconnecting::Entry(BrantelDampexContext& context)
{
    context.getOwner().signal(InfoDisconnecting);
}

// The request goes out again with every report of a connected state, so a lost or refused
// disconnect is repeated until VlfUnbound arrives.
void DeviceConnection_Disconnecting::VlfState(BrantelDampexContext& context, int state)
{
    if (context.getOwner().isConnectedState(state))
        context.stay(getName(), StateEvent, [](Owner& owner) { owner.sendDisconnect(); });
    else
        context.ignore(getName(), StateEvent);
}

void DeviceConnection_Disconnecting::VlfUnbound(BrantelDampexContext& context)
{
    context.go(getName(), "VlfUnbound()", DeviceConnection::NotConnected(),
               [](Owner& owner) { owner.postEvent(PendingClose); });
}

// Enters the same state anew, which signals InfoDisconnecting again; the next report of a
// connected state then repeats the request.
void DeviceConnection_Disconnecting::VlfUnbindFailed(BrantelDampexContext& context)
{
    context.go(getName(), "VlfUnbindFailed()", DeviceConnection::Disconnecting());
}

void DeviceConnection_Disconnecting::VlfFatalError(BrantelDampexContext& context)
{
    context.go(getName(), "VlfFatalError()", DeviceConnection::NotConnected(),
               [](Owner& owner) { owner.postEvent(PendingClose); });
}

// A silent controller will not confirm the release, so the wait ends here. No close is queued in
// this place because the ways into this state from Connecting and Connected have already queued a
// close or a shutdown.
void DeviceConnection_Disconnecting::AliveTimeout(BrantelDampexContext& context)
{
    context.go(getName(), "AliveTimeout()", DeviceConnection::NotConnected());
}

void DeviceConnection_Disconnecting::sigClose(BrantelDampexContext& context)
{
    context.stay(getName(), "sigClose()", [](Owner& owner) { owner.postEvent(PendingClose); });
}

void DeviceConnection_Disconnecting::sigShutdown(BrantelDampexContext& context)
{
    context.stay(getName(), "sigShutdown()",
                 [](Owner& owner) { owner.postEvent(PendingShutdown); });
}

// Being bound is not enough to be usable: the parameters are read once the controller reports its
// mode configuration state. Only the VlfParametersRead that follows opens the next map and signals
// InfoConnected.
void DeviceConnection_Connected::VlfState(BrantelDampexContext& context, int state)
{
    if (context.getOwner().isModeConfigState(state))
        context.stay(getName(), StateEvent, [](Owner& owner) { owner.readParameters(); });
    else
        DeviceConnection_Default::VlfState(context, state);
}

void DeviceConnection_Connected::VlfParametersRead(BrantelDampexContext& context)
{
    context.push(getName(), "VlfParametersRead()", DeviceReady::Idle(),
                 [](Owner& owner) { owner.signal(InfoConnected); });
}

void DeviceConnection_Connected::VlfSafetyCircuit(BrantelDampexContext& context, bool valid,
                                                  const QString& msg)
{
    if (!valid) {
        context.stay(getName(), SafetyCircuitEvent, [msg](Owner& owner) {
            owner.signal(InfoStopped);
            owner.signal(InfoNotStartable);
            owner.notify(msg, StatusInformation);
        });
    } else {
        context.stay(getName(), SafetyCircuitEvent,
                     [](Owner& owner) { owner.signal(InfoStartable); });
    }
}

// The controller ended the binding by itself, so there is nothing to send and Disconnecting is
// skipped. The queued close brings the link down as well.
void DeviceConnection_Connected::VlfUnbound(BrantelDampexContext& context)
{
    context.go(getName(), "VlfUnbound()", DeviceConnection::NotConnected(), [](Owner& owner) {
        owner.signal(InfoDisconnecting);
        owner.postEvent(PendingClose);
    });
}

// Reached directly or through pops from the maps above. The link stays up and the error is reset,
// so that the next report of an unconnected state can bind the controller again.
void DeviceConnection_Connected::VlfFatalError(BrantelDampexContext& context)
{
    context.go(getName(), "VlfFatalError()", DeviceConnection::NotConnected(),
               [](Owner& owner) { owner.resetFatalError(); });
}

// No disconnect request is sent to a controller that no longer answers. The loss is signalled
// before the disconnecting status, and the queued close then takes the link down.
void DeviceConnection_Connected::AliveTimeout(BrantelDampexContext& context)
{
    context.go(getName(), "AliveTimeout()", DeviceConnection::NotConnected(), [](Owner& owner) {
        owner.signal(InfoConnectionLost);
        owner.signal(InfoDisconnecting);
        owner.postEvent(PendingClose);
    });
}

void DeviceConnection_Connected::sigClose(BrantelDampexContext& context)
{
    context.go(getName(), "sigClose()", DeviceConnection::Disconnecting(),
               [](Owner& owner) { owner.postEvent(PendingClose); });
}

void DeviceConnection_Connected::sigShutdown(BrantelDampexContext& context)
{
    context.go(getName(), "sigShutdown()", DeviceConnection::Disconnecting(),
               [](Owner& owner) { owner.postEvent(PendingShutdown); });
}

DeviceConnection_NotConnected& DeviceConnection::NotConnected()
{
    static DeviceConnection_NotConnected state("DeviceConnection::NotConnected", 4);
    return state;
}

DeviceConnection_Connecting& DeviceConnection::Connecting()
{
    static DeviceConnection_Connecting state("DeviceConnection::Connecting", 5);
    return state;
}

DeviceConnection_Disconnecting& DeviceConnection::Disconnecting()
{
    static DeviceConnection_Disconnecting state("DeviceConnection::Disconnecting", 6);
    return state;
}

DeviceConnection_Connected& DeviceConnection::Connected()
{
    static DeviceConnection_Connected state("DeviceConnection::Connected", 7);
    return state;
}

// --- Map DeviceReady -----------------------------------------------------------------------

namespace {

// Names the map instead of a state in the trace, because the default handlers run for whichever
// state of the map is current.
constexpr const char* DeviceReadyDefault = "DeviceReady::Default";

} // namespace

void DeviceReady_Default::Default(BrantelDampexContext& context)
{
    context.ignore(DeviceReadyDefault, "Default()");
}

// Applies to Idle and NoiseMeasurement; the other two states have handlers of their own. An open
// circuit during a noise measurement gives InfoNotReady and InfoStopped from Exit, then
// InfoNotStartable and the message. In Idle it enters Idle again.
void DeviceReady_Default::VlfSafetyCircuit(BrantelDampexContext& context, bool valid,
                                           const QString& msg)
{
    if (!valid) {
        context.go(DeviceReadyDefault, SafetyCircuitEvent, DeviceReady::Idle(),
                   [msg](Owner& owner) {
                       owner.signal(InfoNotStartable);
                       owner.notify(msg, StatusInformation);
                   });
    } else {
        context.stay(DeviceReadyDefault, SafetyCircuitEvent,
                     [](Owner& owner) { owner.signal(InfoStartable); });
    }
}

// Events queued during a test come up here, after the discharge. A lost controller, a fatal error,
// a close or a shutdown then pops to DeviceConnection::Connected, which handles it.
void DeviceReady_Idle::Entry(BrantelDampexContext& context)
{
    context.getOwner().processPendingEvents();
}

void DeviceReady_Idle::VlfConfigured(BrantelDampexContext& context)
{
    // Ready for HV on with no test prepared (a start given up while the controller prepared
    // it): HV stays off.
    context.stay(getName(), "VlfConfigured()", [](Owner& owner) { owner.cancelHv(); });
}

// A noise measurement needs no high voltage and skips the mode configuration and the HV request.
// The other modes are told apart later, in HvEnabled::Idle, when start is raised a second time.
void DeviceReady_Idle::sigStart(BrantelDampexContext& context)
{
    if (context.getOwner().isOperationMode(OperationModeNoise))
        context.go(getName(), "sigStart()", DeviceReady::NoiseMeasurement());
    else
        context.go(getName(), "sigStart()", DeviceReady::PrepareVlf());
}

void DeviceReady_Idle::AliveTimeout(BrantelDampexContext& context)
{
    context.pop(getName(), "AliveTimeout()", &BrantelDampexContext::AliveTimeout);
}

void DeviceReady_Idle::VlfFatalError(BrantelDampexContext& context)
{
    context.pop(getName(), "VlfFatalError()", &BrantelDampexContext::VlfFatalError);
}

void DeviceReady_Idle::VlfUnbound(BrantelDampexContext& context)
{
    context.pop(getName(), "VlfUnbound()", &BrantelDampexContext::VlfUnbound);
}

void DeviceReady_Idle::sigClose(BrantelDampexContext& context)
{
    context.pop(getName(), "sigClose()", &BrantelDampexContext::sigClose);
}

void DeviceReady_Idle::sigShutdown(BrantelDampexContext& context)
{
    context.pop(getName(), "sigShutdown()", &BrantelDampexContext::sigShutdown);
}

// Nothing has to be charged or awaited, so the measurement counts as started and ready at once.
// Exit takes both signals back in reverse order, whichever way the state is left.
void DeviceReady_NoiseMeasurement::Entry(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.signal(InfoStarted);
    owner.signal(InfoReady);
}

void DeviceReady_NoiseMeasurement::Exit(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.signal(InfoNotReady);
    owner.signal(InfoStopped);
}

void DeviceReady_NoiseMeasurement::sigStop(BrantelDampexContext& context)
{
    context.go(getName(), "sigStop()", DeviceReady::Idle());
}

void DeviceReady_NoiseMeasurement::AliveTimeout(BrantelDampexContext& context)
{
    context.pop(getName(), "AliveTimeout()", &BrantelDampexContext::AliveTimeout);
}

void DeviceReady_NoiseMeasurement::VlfFatalError(BrantelDampexContext& context)
{
    context.pop(getName(), "VlfFatalError()", &BrantelDampexContext::VlfFatalError);
}

void DeviceReady_NoiseMeasurement::VlfUnbound(BrantelDampexContext& context)
{
    context.pop(getName(), "VlfUnbound()", &BrantelDampexContext::VlfUnbound);
}

void DeviceReady_NoiseMeasurement::sigClose(BrantelDampexContext& context)
{
    context.pop(getName(), "sigClose()", &BrantelDampexContext::sigClose);
}

void DeviceReady_NoiseMeasurement::sigShutdown(BrantelDampexContext& context)
{
    context.pop(getName(), "sigShutdown()", &BrantelDampexContext::sigShutdown);
}

// InfoStarted goes out before high voltage is requested. Each way out of this state other than the
// one to HvEnable therefore has to signal InfoStopped itself, or the test would stay reported as
// started.
void DeviceReady_PrepareVlf::Entry(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.sendModeConfig();
    owner.signal(InfoStarted);
}

// The one way out without InfoStopped: the test goes on, and HvEnable's Exit takes over the duty
// to signal the end.
void DeviceReady_PrepareVlf::VlfConfigured(BrantelDampexContext& context)
{
    context.go(getName(), "VlfConfigured()", DeviceReady::HvEnable());
}

void DeviceReady_PrepareVlf::VlfConfigureFailed(BrantelDampexContext& context)
{
    context.go(getName(), "VlfConfigureFailed()", DeviceReady::Idle(),
               [](Owner& owner) { owner.signal(InfoStopped); });
}

void DeviceReady_PrepareVlf::VlfError(BrantelDampexContext& context)
{
    context.go(getName(), "VlfError()", DeviceReady::Idle(),
               [](Owner& owner) { owner.signal(InfoStopped); });
}

void DeviceReady_PrepareVlf::sigStop(BrantelDampexContext& context)
{
    // The controller may already be ready for HV on: it is told to switch HV off, so that the
    // HV-on button at the source starts nothing.
    context.go(getName(), "sigStop()", DeviceReady::Idle(), [](Owner& owner) {
        owner.signal(InfoStopped);
        owner.cancelHv();
    });
}

void DeviceReady_PrepareVlf::VlfSafetyCircuit(BrantelDampexContext& context, bool valid,
                                              const QString& msg)
{
    if (!valid) {
        context.go(getName(), SafetyCircuitEvent, DeviceReady::Idle(), [msg](Owner& owner) {
            owner.signal(InfoStopped);
            owner.signal(InfoNotStartable);
            owner.notify(msg, StatusWarning);
        });
    } else {
        context.stay(getName(), SafetyCircuitEvent, [msg](Owner& owner) {
            owner.signal(InfoStartable);
            owner.notify(msg, StatusInformation);
        });
    }
}

void DeviceReady_PrepareVlf::AliveTimeout(BrantelDampexContext& context)
{
    context.pop(getName(), "AliveTimeout()", &BrantelDampexContext::AliveTimeout,
                [](Owner& owner) { owner.signal(InfoStopped); });
}

void DeviceReady_PrepareVlf::VlfFatalError(BrantelDampexContext& context)
{
    context.pop(getName(), "VlfFatalError()", &BrantelDampexContext::VlfFatalError,
                [](Owner& owner) { owner.signal(InfoStopped); });
}

void DeviceReady_PrepareVlf::VlfUnbound(BrantelDampexContext& context)
{
    context.pop(getName(), "VlfUnbound()", &BrantelDampexContext::VlfUnbound,
                [](Owner& owner) { owner.signal(InfoStopped); });
}

void DeviceReady_PrepareVlf::sigClose(BrantelDampexContext& context)
{
    context.pop(getName(), "sigClose()", &BrantelDampexContext::sigClose,
                [](Owner& owner) { owner.signal(InfoStopped); });
}

void DeviceReady_PrepareVlf::sigShutdown(BrantelDampexContext& context)
{
    context.pop(getName(), "sigShutdown()", &BrantelDampexContext::sigShutdown,
                [](Owner& owner) { owner.signal(InfoStopped); });
}

// From here the machine waits for the controller to report HV on; it does not switch it on itself.
void DeviceReady_HvEnable::Entry(BrantelDampexContext& context)
{
    context.getOwner().signal(InfoHvRequested);
}

// Does not run when HV comes on, because that is a push. InfoStopped thus marks the end of the
// whole test: after the discharge, HvEnabled pops back here and VlfDischarged leaves the state.
void DeviceReady_HvEnable::Exit(BrantelDampexContext& context)
{
    context.getOwner().signal(InfoStopped);
}

// The start that led here was used up by DeviceReady::Idle, so a new one is queued.
// HvEnabled::Idle takes it up on entry and picks the measurement for the mode.
void DeviceReady_HvEnable::VlfHvEnabled(BrantelDampexContext& context)
{
    context.push(getName(), "VlfHvEnabled()", HvEnabled::Idle(), [](Owner& owner) {
        owner.setHvOnState(true);
        owner.postEvent(PendingStart);
    });
}

// Comes from the controller, or from HvEnabled::Discharging when it pops. The order is InfoStopped
// from Exit, HV marked as off, then DeviceReady::Idle, which takes up whatever was queued during
// the discharge.
void DeviceReady_HvEnable::VlfDischarged(BrantelDampexContext& context)
{
    context.go(getName(), "VlfDischarged()", DeviceReady::Idle(),
               [](Owner& owner) { owner.setHvOnState(false); });
}

void DeviceReady_HvEnable::VlfError(BrantelDampexContext& context)
{
    context.go(getName(), "VlfError()", DeviceReady::Idle());
}

void DeviceReady_HvEnable::sigStop(BrantelDampexContext& context)
{
    context.go(getName(), "sigStop()", DeviceReady::Idle(), [](Owner& owner) { owner.cancelHv(); });
}

void DeviceReady_HvEnable::VlfSafetyCircuit(BrantelDampexContext& context, bool valid,
                                            const QString& msg)
{
    // An open circuit makes the device unstartable here as everywhere else; waiting for HV to
    // be switched on, the machine stays.
    context.stay(getName(), SafetyCircuitEvent, [valid, msg](Owner& owner) {
        owner.signal(valid ? InfoStartable : InfoNotStartable);
        owner.notify(msg, StatusWarning);
    });
}

void DeviceReady_HvEnable::AliveTimeout(BrantelDampexContext& context)
{
    context.pop(getName(), "AliveTimeout()", &BrantelDampexContext::AliveTimeout);
}

void DeviceReady_HvEnable::VlfFatalError(BrantelDampexContext& context)
{
    context.pop(getName(), "VlfFatalError()", &BrantelDampexContext::VlfFatalError);
}

// The binding is gone, but HV may have been requested or on, so the switch-off is still called
// before the event moves down to Connected. A loss of the binding inside HvEnabled pops through
// here too.
void DeviceReady_HvEnable::VlfUnbound(BrantelDampexContext& context)
{
    context.pop(getName(), "VlfUnbound()", &BrantelDampexContext::VlfUnbound,
                [](Owner& owner) { owner.cancelHv(); });
}

void DeviceReady_HvEnable::sigClose(BrantelDampexContext& context)
{
    context.pop(getName(), "sigClose()", &BrantelDampexContext::sigClose,
                [](Owner& owner) { owner.cancelHv(); });
}

void DeviceReady_HvEnable::sigShutdown(BrantelDampexContext& context)
{
    context.pop(getName(), "sigShutdown()", &BrantelDampexContext::sigShutdown,
                [](Owner& owner) { owner.cancelHv(); });
}

DeviceReady_Idle& DeviceReady::Idle()
{
    static DeviceReady_Idle state("DeviceReady::Idle", 8);
    return state;
}

DeviceReady_NoiseMeasurement& DeviceReady::NoiseMeasurement()
{
    static DeviceReady_NoiseMeasurement state("DeviceReady::NoiseMeasurement", 9);
    return state;
}

DeviceReady_PrepareVlf& DeviceReady::PrepareVlf()
{
    static DeviceReady_PrepareVlf state("DeviceReady::PrepareVlf", 10);
    return state;
}

DeviceReady_HvEnable& DeviceReady::HvEnable()
{
    static DeviceReady_HvEnable state("DeviceReady::HvEnable", 11);
    return state;
}

// --- Map HvEnabled -------------------------------------------------------------------------

namespace {

constexpr const char* HvEnabledDefault = "HvEnabled::Default";

} // namespace

void HvEnabled_Default::Default(BrantelDampexContext& context)
{
    context.ignore(HvEnabledDefault, "Default()");
}

// This and the next handlers hold for the measurements and Idle: whatever ends a test goes through
// Discharging, never straight back to DeviceReady. Exit of the running measurement stops its
// timer, if it has one, before the discharge begins.
void HvEnabled_Default::sigStop(BrantelDampexContext& context)
{
    context.go(HvEnabledDefault, "sigStop()", HvEnabled::Discharging());
}

void HvEnabled_Default::UserHvOff(BrantelDampexContext& context)
{
    context.go(HvEnabledDefault, "UserHvOff()", HvEnabled::Discharging());
}

void HvEnabled_Default::VlfError(BrantelDampexContext& context)
{
    context.go(HvEnabledDefault, "VlfError()", HvEnabled::Discharging());
}

// The discharge comes first and the lost connection is handled afterwards. The event waits in the
// queue through Discharging and HvEnable and is taken up in DeviceReady::Idle, which passes it
// down to Connected. Fatal error, close and shutdown follow the same pattern.
void HvEnabled_Default::AliveTimeout(BrantelDampexContext& context)
{
    context.go(HvEnabledDefault, "AliveTimeout()", HvEnabled::Discharging(),
               [](Owner& owner) { owner.postEvent(PendingAliveTimeout); });
}

void HvEnabled_Default::VlfFatalError(BrantelDampexContext& context)
{
    context.go(HvEnabledDefault, "VlfFatalError()", HvEnabled::Discharging(),
               [](Owner& owner) { owner.postEvent(PendingFatalError); });
}

void HvEnabled_Default::sigClose(BrantelDampexContext& context)
{
    context.go(HvEnabledDefault, "sigClose()", HvEnabled::Discharging(),
               [](Owner& owner) { owner.postEvent(PendingClose); });
}

void HvEnabled_Default::sigShutdown(BrantelDampexContext& context)
{
    context.go(HvEnabledDefault, "sigShutdown()", HvEnabled::Discharging(),
               [](Owner& owner) { owner.postEvent(PendingShutdown); });
}

// An open circuit ends the test through the discharge. Unlike the events above, nothing is queued,
// because the controller stays connected and the machine can rest in DeviceReady::Idle afterwards.
void HvEnabled_Default::VlfSafetyCircuit(BrantelDampexContext& context, bool valid,
                                         const QString& msg)
{
    if (!valid) {
        context.go(HvEnabledDefault, SafetyCircuitEvent, HvEnabled::Discharging(),
                   [msg](Owner& owner) {
                       owner.signal(InfoNotStartable);
                       owner.notify(msg, StatusWarning);
                   });
    } else {
        context.ignore(HvEnabledDefault, SafetyCircuitEvent);
    }
}

// The one event that leaves this map without waiting for a discharge, from Discharging as well. An
// unbound controller would not report the discharge; HvEnable still calls cancelHv() on the way
// down.
void HvEnabled_Default::VlfUnbound(BrantelDampexContext& context)
{
    context.pop(HvEnabledDefault, "VlfUnbound()", &BrantelDampexContext::VlfUnbound);
}

void HvEnabled_Idle::Entry(BrantelDampexContext& context)
{
    context.getOwner().processPendingEvents();
}

// Normally raised by the start that was queued when HV came on. The polarity makes no difference
// to the choice of state: positive and negative DAC share one, and the withstand tests of both
// share another. A mode outside the six leaves the machine in Idle.
void HvEnabled_Idle::sigStart(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    if (owner.isOperationMode(OperationModeDacPos) || owner.isOperationMode(OperationModeDacNeg))
        context.go(getName(), "sigStart()", HvEnabled::DacMeasurement());
    else if (owner.isOperationMode(OperationModeDacPosTest) ||
             owner.isOperationMode(OperationModeDacNegTest))
        context.go(getName(), "sigStart()", HvEnabled::DacWithstandMeasurement());
    else if (owner.isOperationMode(OperationModeCosRect))
        context.go(getName(), "sigStart()", HvEnabled::CrStepMeasurement());
    else if (owner.isOperationMode(OperationModeCosRectTest))
        context.go(getName(), "sigStart()", HvEnabled::CrWithstandMeasurement());
    else
        context.ignore(getName(), "sigStart()");
}

// Switches HV off before asking for the discharge. Entering this state twice would repeat both,
// which is why the handlers below stay or ignore instead of using the map's defaults.
void HvEnabled_Discharging::Entry(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.cancelHv();
    owner.requestDischarge();
}

// Hands VlfDischarged on to HvEnable, which ends the test. Without the event handed on, the
// machine would stay in HvEnable, waiting for HV again.
void HvEnabled_Discharging::VlfDischarged(BrantelDampexContext& context)
{
    context.pop(getName(), "VlfDischarged()", &BrantelDampexContext::VlfDischarged);
}

// The operator's confirmation counts like the controller's report and is passed on as
// VlfDischarged. This lets the machine finish when the controller has fallen silent and will
// report nothing more.
void HvEnabled_Discharging::UserDischarged(BrantelDampexContext& context)
{
    context.pop(getName(), "UserDischarged()", &BrantelDampexContext::VlfDischarged);
}

// The controller refused the switch-off, so it is requested again. The state is kept, because HV
// must be assumed to be on until a discharge is reported or confirmed.
void HvEnabled_Discharging::VlfHvDisableFailed(BrantelDampexContext& context)
{
    context.stay(getName(), "VlfHvDisableFailed()", [](Owner& owner) { owner.cancelHv(); });
}

void HvEnabled_Discharging::VlfSafetyCircuit(BrantelDampexContext& context, bool valid,
                                             const QString& msg)
{
    if (!valid)
        context.stay(getName(), SafetyCircuitEvent,
                     [msg](Owner& owner) { owner.notify(msg, StatusWarning); });
    else
        context.stay(getName(), SafetyCircuitEvent,
                     [](Owner& owner) { owner.signal(InfoStartable); });
}

// Silence of the controller does not end the wait for the discharge. The timeout is queued and
// handled when DeviceReady::Idle is reached.
void HvEnabled_Discharging::AliveTimeout(BrantelDampexContext& context)
{
    context.stay(getName(), "AliveTimeout()",
                 [](Owner& owner) { owner.postEvent(PendingAliveTimeout); });
}

void HvEnabled_Discharging::VlfFatalError(BrantelDampexContext& context)
{
    context.stay(getName(), "VlfFatalError()",
                 [](Owner& owner) { owner.postEvent(PendingFatalError); });
}

void HvEnabled_Discharging::sigClose(BrantelDampexContext& context)
{
    context.stay(getName(), "sigClose()", [](Owner& owner) { owner.postEvent(PendingClose); });
}

void HvEnabled_Discharging::sigShutdown(BrantelDampexContext& context)
{
    context.stay(getName(), "sigShutdown()",
                 [](Owner& owner) { owner.postEvent(PendingShutdown); });
}

// Ignored explicitly, as are UserHvOff and VlfError below: the map's default handlers would go to
// Discharging again and repeat the switch-off and the discharge request.
void HvEnabled_Discharging::sigStop(BrantelDampexContext& context)
{
    context.ignore(getName(), "sigStop()");
}

void HvEnabled_Discharging::UserHvOff(BrantelDampexContext& context)
{
    context.ignore(getName(), "UserHvOff()");
}

void HvEnabled_Discharging::VlfError(BrantelDampexContext& context)
{
    context.ignore(getName(), "VlfError()");
}

void HvEnabled_CrStepMeasurement::Entry(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.signal(InfoStarted);
    owner.sendHvConfig();
}

// Runs on every way out, including faults. The timer must be stopped before Discharging is
// entered, so that it does not elapse for a test that is already over.
void HvEnabled_CrStepMeasurement::Exit(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.stopTimer();
    owner.signal(InfoNotReady);
}

// The test time starts with the first measurement that reaches the target voltage, not with the
// start of charging. The isNotReady() guard keeps later measurements from starting the timer
// again; they fall through to the default and are ignored.
void HvEnabled_CrStepMeasurement::VlfMeasData(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    if (owner.isTargetVoltage() && owner.isNotReady()) {
        context.stay(getName(), "VlfMeasData()", [](Owner& o) {
            o.startTestTimer();
            o.signal(InfoReady);
        });
    } else {
        HvEnabled_Default::VlfMeasData(context);
    }
}

// The configuration is sent anew for each period, so a step of the voltage takes effect from one
// period to the next without leaving the state.
void HvEnabled_CrStepMeasurement::VlfPeriod(BrantelDampexContext& context)
{
    context.stay(getName(), "VlfPeriod()", [](Owner& owner) { owner.sendHvConfig(); });
}

void HvEnabled_CrStepMeasurement::TimerElapsed(BrantelDampexContext& context)
{
    context.go(getName(), "TimerElapsed()", HvEnabled::Discharging());
}

void HvEnabled_CrWithstandMeasurement::Entry(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.signal(InfoStarted);
    owner.sendHvConfig();
}

void HvEnabled_CrWithstandMeasurement::Exit(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.stopTimer();
    owner.signal(InfoNotReady);
}

// The time comes from the controller, and each report starts the timer anew with the reported
// seconds. InfoReady goes out only with the first report, while the test is not ready yet.
void HvEnabled_CrWithstandMeasurement::VlfTestTime(BrantelDampexContext& context, float seconds)
{
    if (context.getOwner().isNotReady()) {
        context.stay(getName(), TestTimeEvent, [seconds](Owner& owner) {
            owner.startTimer(seconds);
            owner.signal(InfoReady);
        });
    } else {
        context.stay(getName(), TestTimeEvent,
                     [seconds](Owner& owner) { owner.startTimer(seconds); });
    }
}

void HvEnabled_DacWithstandMeasurement::Entry(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.signal(InfoStarted);
    owner.sendHvConfig();
}

// Also calls cancelHv(), which the other measurements leave to Discharging. When the test time
// elapses, HV is therefore cancelled twice: here, and on entry to Discharging.
void HvEnabled_DacWithstandMeasurement::Exit(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.stopTimer();
    owner.signal(InfoNotReady);
    owner.cancelHv();
}

// The first charge that is complete marks the test ready and starts the test time, with the first
// shot sent before the timer starts. Later charges only send their shot, so the time runs on
// across all shots.
void HvEnabled_DacWithstandMeasurement::VlfCharged(BrantelDampexContext& context)
{
    if (context.getOwner().isNotReady()) {
        context.stay(getName(), "VlfCharged()", [](Owner& owner) {
            owner.signal(InfoReady);
            owner.sendDac();
            owner.startTestTimer();
        });
    } else {
        context.stay(getName(), "VlfCharged()", [](Owner& owner) { owner.sendDac(); });
    }
}

// Closes the loop of this test: the configuration charges the source, VlfCharged fires the shot,
// and the next VlfReadyToCharge charges again, until the test time has elapsed.
void HvEnabled_DacWithstandMeasurement::VlfReadyToCharge(BrantelDampexContext& context)
{
    context.stay(getName(), "VlfReadyToCharge()", [](Owner& owner) { owner.sendHvConfig(); });
}

void HvEnabled_DacWithstandMeasurement::TimerElapsed(BrantelDampexContext& context)
{
    // The end of the test time switches HV off and waits for the discharge, as every stop does:
    // the test is reported ended only once the source is discharged.
    context.go(getName(), "TimerElapsed()", HvEnabled::Discharging());
}

// The counter is reset before the first charge, so shots from an earlier test do not count toward
// this one. This test ends by its number of shots and uses no timer, which is why Exit has none to
// stop.
void HvEnabled_DacMeasurement::Entry(BrantelDampexContext& context)
{
    Owner& owner = context.getOwner();
    owner.resetShotCounter();
    owner.signal(InfoStarted);
    owner.sendHvConfig();
}

void HvEnabled_DacMeasurement::Exit(BrantelDampexContext& context)
{
    context.getOwner().signal(InfoNotReady);
}

// Ready is signalled for every shot and taken back before the next charge, unlike in the withstand
// test, where it stays set. The shot is counted here, as soon as it has been sent.
void HvEnabled_DacMeasurement::VlfCharged(BrantelDampexContext& context)
{
    context.stay(getName(), "VlfCharged()", [](Owner& owner) {
        owner.signal(InfoReady);
        owner.sendDac();
        owner.increaseShotCounter();
    });
}

// The counter already includes the shot just fired. After the first shot it stands one above its
// reset value, and isValidShotCount() decides on that whether another charge follows.
void HvEnabled_DacMeasurement::VlfReadyToCharge(BrantelDampexContext& context)
{
    if (context.getOwner().isValidShotCount()) {
        context.stay(getName(), "VlfReadyToCharge()", [](Owner& owner) {
            owner.signal(InfoNotReady);
            owner.sendHvConfig();
        });
    } else {
        // The last shot fired: HV off and the discharge before the test counts as ended.
        context.go(getName(), "VlfReadyToCharge()", HvEnabled::Discharging());
    }
}

// The states are static objects created on first use and shared by all contexts, so they must not
// hold data of a test. The numbers run on across the four maps, from 0 for NwConnection::Shutdown
// to 17 for DacMeasurement, and must stay unique; the name is what getName() returns to the trace.
HvEnabled_Idle& HvEnabled::Idle()
{
    static HvEnabled_Idle state("HvEnabled::Idle", 12);
    return state;
}

HvEnabled_Discharging& HvEnabled::Discharging()
{
    static HvEnabled_Discharging state("HvEnabled::Discharging", 13);
    return state;
}

HvEnabled_CrStepMeasurement& HvEnabled::CrStepMeasurement()
{
    static HvEnabled_CrStepMeasurement state("HvEnabled::CrStepMeasurement", 14);
    return state;
}

HvEnabled_CrWithstandMeasurement& HvEnabled::CrWithstandMeasurement()
{
    static HvEnabled_CrWithstandMeasurement state("HvEnabled::CrWithstandMeasurement", 15);
    return state;
}

HvEnabled_DacWithstandMeasurement& HvEnabled::DacWithstandMeasurement()
{
    static HvEnabled_DacWithstandMeasurement state("HvEnabled::DacWithstandMeasurement", 16);
    return state;
}

HvEnabled_DacMeasurement& HvEnabled::DacMeasurement()
{
    static HvEnabled_DacMeasurement state("HvEnabled::DacMeasurement", 17);
    return state;
}
