#include "devices/testroutine.h"

TestRoutine::TestRoutine(const QString& name, const QVector<TestRoutineStep>& steps)
    : m_name(name)
    , m_steps(steps)
{}

QString TestRoutine::name() const
{
    return m_name;
}

void TestRoutine::setName(const QString& name)
{
    m_name = name;
}

QVector<TestRoutineStep> TestRoutine::steps() const
{
    return m_steps;
}

void TestRoutine::setSteps(const QVector<TestRoutineStep>& steps)
{
    m_steps = steps;
}
