#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QVariant>

class AbstractControlViewModel;

// Runs a list of voltage steps on one HV source: fed with every measured output voltage, it
// recognises the end of each period of the test voltage (or each shot), counts them, and moves
// the source to the next step's voltage when a step's count is reached. It reads and writes the
// source only through the source's control view model.
class HvTestRoutine : public QObject
{
    Q_OBJECT
public:
    // The count of periods (or shots) and the voltage as a multiple of Uo.
    using Step = QPair<int, double>;
    // True when the end of one period (or shot) was just recognised.
    using PeriodDetector = bool (*)(double voltage, double reference, int* state);

    explicit HvTestRoutine(QSharedPointer<AbstractControlViewModel> viewModel,
                           QObject* parent = nullptr);

    // Resets the run and writes the routine's start values into the source.
    void start();
    // Counts the voltage towards the current step and schedules the next step when its count is
    // reached; true when the routine has ended in a mode without a test length of its own.
    bool scheduleNextStep(double voltage);
    double maximumTestVoltage() const;
    double minimumTestVoltage() const;

    // Each element a point: x the count (truncated), y the factor; no point gives (0, 0.0).
    static QList<Step> stepsFromVariant(const QVariant& value);

    static bool detectSinusPeriod(double voltage, double reference, int* state);
    static bool detectCosRectPeriod(double voltage, double reference, int* state);
    static bool detectShot(double voltage, double reference, int* state);

public slots:
    void setTargetVoltage();

private:
    QSharedPointer<AbstractControlViewModel> m_viewModel;
    int m_detectorState = 0;
    int m_detectedCount = 0;
    int m_stepIndex = 0;
    PeriodDetector m_detector = nullptr;
};
