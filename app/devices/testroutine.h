#pragma once

#include "data/testroutinestep.h"

#include <QString>
#include <QVector>

// A named list of voltage steps run by the HV source during a measurement.
class TestRoutine
{
public:
    explicit TestRoutine(const QString& name = QString(),
                         const QVector<TestRoutineStep>& steps = QVector<TestRoutineStep>());

    QString name() const;
    void setName(const QString& name);
    QVector<TestRoutineStep> steps() const;
    void setSteps(const QVector<TestRoutineStep>& steps);

private:
    QString m_name;
    QVector<TestRoutineStep> m_steps;
};
