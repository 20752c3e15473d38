#pragma once

#include "devices/operationmode.h"
#include "devices/testroutine.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTimer>

class ComboBox;
class ManagedDevice;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class TestRoutinePlot;

// Asks the operator whether to run a test routine before the measuring screen starts one. It
// shows the default routine (another stored one can be picked), its voltage steps as the HV
// sources can deliver them, and keeps "Yes" disabled during a countdown and for any routine
// that cannot run.
class RoutineSettingsSelectDialog : public QDialog
{
    Q_OBJECT
public:
    // One routine step: the count of shots or periods and the voltage in multiples of U0.
    using StepPair = QPair<int, double>;

    explicit RoutineSettingsSelectDialog(QWidget* parent = nullptr);
    ~RoutineSettingsSelectDialog() override;

    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        QLabel* label = nullptr;
        ComboBox* comboBoxTestRoutineSelect = nullptr;
        QLabel* label_2 = nullptr;
        QLabel* modeLabel = nullptr;
        TestRoutinePlot* plot = nullptr;
        QLabel* stepsLabel = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        QSpacerItem* horizontalSpacer = nullptr;
        QPushButton* yesButton = nullptr;
        QPushButton* noButton = nullptr;
    };
    const Ui& ui() const { return *m_ui; }

    // A copy of the routine shown, read by the caller after "Yes".
    TestRoutine testRoutine() const { return m_currentRoutine; }
    unsigned int remainingSeconds() const { return m_remainingSeconds; }

    // One line per step with the voltage the sources can deliver (volts of U0 to kV rms),
    // followed by a note when a step had to be clamped or holds values no source may be
    // driven with.
    static QStringList stepLines(const QList<StepPair>& steps,
                                 const QList<ManagedDevice*>& hvSources, double operationVoltage,
                                 OperationMode opmode);
    // True when a step's factor is negative or not finite, or its count is negative.
    static bool hasInvalidSteps(const QList<StepPair>& steps);

public slots:
    // Shows the dialog modally; Accepted only for "Yes".
    int exec(const QList<ManagedDevice*>& hvSources, double operationVoltage, OperationMode opmode,
             unsigned int timeoutSec);
    void onTestRoutineSelect(int index);
    void onTimeout();
    void updateState();

private:
    using QDialog::exec;

    void setupUi();
    void showRoutine();
    bool isConfirmable() const;

    Ui* m_ui = nullptr;
    TestRoutine m_currentRoutine;
    QList<TestRoutine> m_routines;
    QList<ManagedDevice*> m_hvSources;
    double m_operationVoltage = 0.0;
    OperationMode m_opmode = OperationModeUndefined;
    unsigned int m_remainingSeconds = 0;
    QTimer m_countdownTimer;
};
