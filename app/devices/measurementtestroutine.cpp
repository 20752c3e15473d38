/*
 * Walks a test routine through states 1 to 4, with three single-shot timers that start one
 * another. The end of a measurement starts the exit timer; its handler asks for a save and starts
 * the change timer, whose handler picks the next state and starts the entry timer, which asks for
 * the next measurement. The state itself lives in the view model, so each handler reads it afresh.
 * Charge readings from states 1 and 2 find the step whose voltage state 3 then uses.
 */
#include "devices/measurementtestroutine.h"

#include "viewmodels/measuringviewmodel.h"

namespace {

bool isDacMode(int mode)
{
    return mode == 0 || mode == 1 || mode == 8 || mode == 9;
}

bool isSineMode(int mode)
{
    return mode == 3 || mode == 6 || mode == 7;
}

} // namespace

MeasurementTestRoutine::MeasurementTestRoutine(MeasuringViewModel* viewModel, QObject* parent)
    : QObject(parent)
    , m_viewModel(viewModel)
{
    m_startGuardTimer.setSingleShot(true);
    // Qt's default coarse timers may be off by about five per cent; the precise type keeps these
    // delays to the millisecond.
    for (QTimer* timer : {&m_exitTimer, &m_changeTimer, &m_entryTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    m_exitTimer.setInterval(1000);
    m_changeTimer.setInterval(500);
    m_entryTimer.setInterval(500);
    connect(viewModel, &MeasuringViewModel::measurementFinished, this,
            &MeasurementTestRoutine::onMeasurementFinished);
    connect(viewModel, &MeasuringViewModel::chargeAmplitudeChanged, this,
            &MeasurementTestRoutine::onChargeAmplitude);
    connect(viewModel, &MeasuringViewModel::testroutineStepCounterChanged, this,
            &MeasurementTestRoutine::onStepCounter);
    connect(viewModel, &MeasuringViewModel::operationModeChanged, this,
            &MeasurementTestRoutine::onOperationMode);
    connect(&m_exitTimer, &QTimer::timeout, this, &MeasurementTestRoutine::onTestroutineExitState);
    connect(&m_changeTimer, &QTimer::timeout, this,
            &MeasurementTestRoutine::changeTestroutineState);
    connect(&m_entryTimer, &QTimer::timeout, this,
            &MeasurementTestRoutine::onTestroutineEntryState);
}

void MeasurementTestRoutine::setIntervals(int startGuardMs, int exitMs, int changeMs, int entryMs)
{
    m_startGuardMs = startGuardMs;
    m_exitTimer.setInterval(exitMs);
    m_changeTimer.setInterval(changeMs);
    m_entryTimer.setInterval(entryMs);
}

void MeasurementTestRoutine::stopTimers()
{
    m_entryTimer.stop();
    m_changeTimer.stop();
    m_exitTimer.stop();
}

void MeasurementTestRoutine::startRoutine()
{
    // A timer still pending from an earlier run would otherwise move the new run on from state 1.
    stopTimers();
    m_viewModel->setRoutineCompleted(false);
    m_viewModel->setRoutineState(1);
    emit startTestroutineMeasurement();
}

void MeasurementTestRoutine::endRoutine()
{
    // The exit handler must run while the state is still set, so that the current step is saved
    // under its own semantic. It also starts the change timer, which is why the timers are stopped
    // at the end and not before.
    onTestroutineExitState();
    m_viewModel->setRoutineCompleted(false);
    m_viewModel->setRoutineState(0);
    stopTimers();
}

void MeasurementTestRoutine::stopRoutine()
{
    endRoutine();
}

void MeasurementTestRoutine::setMeasuring(bool measuring)
{
    if (measuring) {
        m_startGuardTimer.setSingleShot(true);
        m_startGuardTimer.start(m_startGuardMs);
    } else if (!m_startGuardTimer.isActive()) {
        // Starting a running timer begins its delay again, so several stops in quick succession
        // lead to one exit.
        m_exitTimer.start();
    }
}

void MeasurementTestRoutine::setTestRoutine(const TestRoutine& routine)
{
    m_routine = routine;
}

void MeasurementTestRoutine::onTestroutineExitState()
{
    // The semantics 6, 4 and 5 sent here are the ones Task::createSummary counts for its noise,
    // PDIV and PDEV states, so the numbers in both places must agree.
    switch (m_viewModel->routineState()) {
    case 1:
        emit saveTestroutineMeasurement(6);
        // The disturbance level ran in its own mode.
        m_viewModel->setOperationMode(m_viewModel->lastTestOperationMode());
        break;
    case 2:
        emit saveTestroutineMeasurement(7);
        break;
    case 3:
        emit saveTestroutineMeasurement(4);
        break;
    case 4:
        emit saveTestroutineMeasurement(5);
        break;
    default:
        break;
    }
    m_changeTimer.start();
}

void MeasurementTestRoutine::changeTestroutineState()
{
    const int state = m_viewModel->routineState();
    int next = state;
    bool completed = false;
    switch (state) {
    case 1:
        next = 2;
        break;
    case 2:
        next = 3;
        break;
    case 3:
        // Mode 0 runs through 1, 2, 3, 4 and 0, while mode 3 goes from 3 straight to 0. Only these
        // two ends set the completed flag; endRoutine clears it.
        next = isDacMode(m_viewModel->operationMode()) ? 4 : 0;
        completed = next == 0;
        break;
    case 4:
        next = 0;
        completed = true;
        break;
    default:
        break;
    }
    // The flag is written before the state, so whoever reacts to state 0 can already read whether
    // the routine ran to its end.
    m_viewModel->setRoutineCompleted(completed);
    m_viewModel->setRoutineState(next);
    m_entryTimer.start();
}

void MeasurementTestRoutine::onTestroutineEntryState()
{
    const int state = m_viewModel->routineState();
    if (state >= 1 && state <= 4)
        emit startTestroutineMeasurement();
}

void MeasurementTestRoutine::onMeasurementFinished(bool isNormalStop)
{
    // A normal stop is left to setMeasuring and the exit timer; any other end breaks off the whole
    // routine.
    if (isNormalStop)
        return;
    endRoutine();
}

void MeasurementTestRoutine::onStepCounter(double stepCounter)
{
    m_stepCounter = int(stepCounter);
}

void MeasurementTestRoutine::onChargeAmplitude(double chargeAmplitude)
{
    switch (m_viewModel->routineState()) {
    case 0:
        m_stepCounter = 0;
        m_inceptionStep = 0;
        m_chargeThreshold = 0.0;
        break;
    case 1:
        // The last positive reading counts: 10 gives a threshold of 15, and a following 8 lowers
        // it to 12. Zero readings leave it as it was.
        if (chargeAmplitude > 0.0)
            m_chargeThreshold = 1.5 * chargeAmplitude;
        break;
    case 2:
        // Only the first reading above the threshold is kept. With a threshold of 15, readings of
        // 12, 16 and 20 in steps 1, 2 and 3 give step 2.
        if (m_inceptionStep <= 0 && chargeAmplitude > m_chargeThreshold)
            m_inceptionStep = m_stepCounter;
        break;
    default:
        break;
    }
}

void MeasurementTestRoutine::onOperationMode(OperationMode operationMode)
{
    // Undefined and noise are left out because the exit from state 1 restores the remembered mode,
    // and stepListForState looks up its steps by it.
    if (operationMode != -1 && operationMode != 4)
        m_viewModel->setLastTestOperationMode(operationMode);
}

QList<MeasurementTestRoutine::StepPair> MeasurementTestRoutine::stepListForState(int state) const
{
    QList<StepPair> steps;
    for (const TestRoutine::Step& step :
         m_routine.stepsForType(m_viewModel->lastTestOperationMode()))
        steps.append(StepPair(step.count, step.voltage));
    // The first flag lets the first voltage count whatever its sign, so -3 and -5 give -3 and not
    // 0. An empty list gives 0.0.
    auto highest = [&steps]() {
        double voltage = 0.0;
        bool first = true;
        for (const StepPair& step : steps) {
            if (first || step.second > voltage)
                voltage = step.second;
            first = false;
        }
        return voltage;
    };
    switch (state) {
    case 2:
        return steps;
    case 3:
        // Steps count from 1, hence the minus one: with voltages 5, 10 and 15, step 2 gives 10.
        // With no step found, or one beyond the list, the highest voltage, 15, is used.
        if (m_inceptionStep >= 1 && m_inceptionStep <= steps.size())
            return {StepPair(1, steps.at(m_inceptionStep - 1).second)};
        return {StepPair(1, highest())};
    case 4:
        return {StepPair(1, highest())};
    default:
        return {};
    }
}

QList<MeasurementTestRoutine::StepPair>
MeasurementTestRoutine::adjustStepList(const QList<StepPair>& list) const
{
    QList<StepPair> adjusted = list;
    // Only the first step grows, and only in the returned copy: counts of 3 and 2 become 5 and 2
    // in a sine mode.
    if (!adjusted.isEmpty() && isSineMode(m_viewModel->operationMode()))
        adjusted.first().first += 2;
    return adjusted;
}
