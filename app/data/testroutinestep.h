#pragma once

#include <QVariant>
#include <QVector>

// One step of a test routine: the voltage (a multiple of U0, index 0) and the counts of damped-AC
// shots (1), VLF sine periods (2) and slope periods (3). Readers address the values by index.
class TestRoutineStep
{
public:
    TestRoutineStep(double voltage, int dacShots, int vlfPeriods, int slopePeriods);

    // Invalid for an index outside 0 to 3.
    QVariant value(int index) const;

private:
    QVariant m_values[4];
};

using TestRoutineSteps = QVector<TestRoutineStep>;
