#pragma once

#include "data/testroutinestep.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QVector>

// A named list of voltage steps run by the HV source during a measurement, kept as one ".trt"
// JSON file in the routine folder of the data folder.
class TestRoutine
{
public:
    struct Step
    {
        int count = 0;
        double voltage = 0.0;
    };

    // A routine made here gets a file name of its own, never derived from its name.
    explicit TestRoutine(const QString& name = QString(),
                         const QVector<TestRoutineStep>& steps = QVector<TestRoutineStep>());

    QString name() const;
    void setName(const QString& name);
    QVector<TestRoutineStep> steps() const;
    void setSteps(const QVector<TestRoutineStep>& steps);
    int stepCount() const { return m_steps.size(); }

    QString fileName() const;
    // An empty path gives a new generated file name.
    void setFileName(const QString& path);
    bool exists() const;
    bool remove();
    bool isValid() const { return !m_name.isEmpty(); }

    // Replaces the file as a whole: the old one stays intact when anything fails.
    bool save() const;
    bool save(const QString& path) const;
    // False, with the routine unchanged, for a file that is not a well-formed routine.
    bool load(const QString& path);
    bool reload();

    QByteArray fingerprint() const;
    // The count each step runs for in the operation mode, with its voltage; empty for modes
    // without a count column and for a routine without name.
    QList<Step> stepsForType(int operationMode) const;

    static QList<TestRoutine> availableRoutines();
    static QDir routineDirectory();
    static QString fileSuffix();

private:
    static QString generatedFileName();

    QString m_name;
    // Either a path, or a generated bare file name that lives in the routine folder of the
    // moment.
    QString m_fileName;
    bool m_generatedName = true;
    QVector<TestRoutineStep> m_steps;
};
