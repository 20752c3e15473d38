#pragma once

// The runtime of a state machine in the generated style: states are singletons named by their
// map and state, the context holds the current state, a stack of the states that upper maps
// were pushed from, and the name of the event being processed.

namespace statemap {

constexpr int NameLength = 100;

class State
{
public:
    State(const char* name, int id);
    virtual ~State();

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const char* getName() const { return m_name; }
    int getId() const { return m_id; }

private:
    char* m_name;
    int m_id;
};

class FSMContext
{
public:
    explicit FSMContext(State& startState);
    virtual ~FSMContext();

    FSMContext(const FSMContext&) = delete;
    FSMContext& operator=(const FSMContext&) = delete;

    // None while a transition's actions run.
    State* getStateRef() const { return m_state; }
    void setState(State& state) { m_state = &state; }
    void clearState() { m_state = nullptr; }
    bool isInTransition() const { return m_state == nullptr; }

    void pushState(State& state);
    // The state on top of the stack; null when the stack is empty (the stack is left as it is).
    State* popState();
    bool isStateStackEmpty() const { return m_stack == nullptr; }
    int stateStackDepth() const;

    // The event being processed, empty between events.
    const char* getTransition() const { return m_transition ? m_transition : ""; }
    void setTransition(const char* name);
    void clearTransition();

    bool getDebugFlag() const { return m_debugFlag; }
    void setDebugFlag(bool flag) { m_debugFlag = flag; }

private:
    struct StateEntry
    {
        State* state;
        StateEntry* next;
    };

    State* m_state;
    StateEntry* m_stack = nullptr;
    char* m_transition = nullptr;
    bool m_debugFlag = false;
};

} // namespace statemap
