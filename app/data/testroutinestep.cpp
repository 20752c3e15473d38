/*
 * Packs a step's four numbers into one QVariant array, so that readers can fetch them by index.
 */
#include "data/testroutinestep.h"

TestRoutineStep::TestRoutineStep(double voltage, int dacShots, int vlfPeriods, int slopePeriods)
    : m_values{QVariant(voltage), QVariant(dacShots), QVariant(vlfPeriods), QVariant(slopePeriods)}
{}

QVariant TestRoutineStep::value(int index) const
{
    if (index < 0 || index > 3)
        return QVariant();
    return m_values[index];
}
