/*
 * Keeps the current state of a state machine, a linked stack of pushed states and the running
 * event's name. States are referenced, not owned; the stack entries and name copies are owned and
 * freed here.
 */
#include "statemap.h"

#include <QByteArray>

namespace statemap {

namespace {

char* copyName(const char* name)
{
    // One extra byte for the terminator: names over 100 characters are cut, and null becomes an
    // empty string.
    char* buffer = new char[NameLength + 1];
    qstrncpy(buffer, name ? name : "", NameLength + 1);
    return buffer;
}

} // namespace

State::State(const char* name, int id)
    : m_name(copyName(name))
    , m_id(id)
{}

State::~State()
{
    delete[] m_name;
}

FSMContext::FSMContext(State& startState)
    : m_state(&startState)
{}

FSMContext::~FSMContext()
{
    clearTransition();
    while (m_stack) {
        StateEntry* next = m_stack->next;
        delete m_stack;
        m_stack = next;
    }
}

void FSMContext::pushState(State& state)
{
    // The current state stays as it is; the caller sets the next one.
    m_stack = new StateEntry{&state, m_stack};
}

State* FSMContext::popState()
{
    if (!m_stack)
        return nullptr;
    StateEntry* top = m_stack;
    m_stack = top->next;
    State* state = top->state;
    delete top;
    // The popped state becomes current at once.
    m_state = state;
    return state;
}

int FSMContext::stateStackDepth() const
{
    int depth = 0;
    for (const StateEntry* entry = m_stack; entry; entry = entry->next)
        ++depth;
    return depth;
}

void FSMContext::setTransition(const char* name)
{
    clearTransition();
    m_transition = copyName(name);
}

void FSMContext::clearTransition()
{
    delete[] m_transition;
    m_transition = nullptr;
}

} // namespace statemap
