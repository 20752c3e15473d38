/*
 * Steps an HV source through a list of pairs, a count and a factor of Uo, which is read afresh
 * from the view model on each call. start() picks a detector by operation mode and writes the
 * first voltages and the test length. scheduleNextStep() then feeds each measured voltage to that
 * detector, counts the recognised ends and, once a step's count is reached, has a timer run
 * setTargetVoltage(). The detectors are small state machines whose progress is kept in
 * m_detectorState between calls. start() has to come first: until then m_detector is null and
 * nothing is counted.
 */
#include "common/hvsource/hvtestroutine.h"

#include "common/hvsource/abstractcontrolviewmodel.h"
#include "common/hvsource/testduration.h"

#include <QDebug>
#include <QPointF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int NextStepDelayMs = 1000;
// A QTime holds less than a day.
constexpr int MinutesPerDay = 24 * 60;

} // namespace

HvTestRoutine::HvTestRoutine(QSharedPointer<AbstractControlViewModel> viewModel, QObject* parent)
    : QObject(parent)
    , m_viewModel(std::move(viewModel))
{}

QList<HvTestRoutine::Step> HvTestRoutine::stepsFromVariant(const QVariant& value)
{
    QList<Step> steps;
    if (value.userType() != QMetaType::QVariantList && !value.canConvert<QVariantList>())
        return steps;
    for (const QVariant& element : value.toList()) {
        if (element.userType() == QMetaType::QPointF || element.userType() == QMetaType::QPoint) {
            const QPointF point = element.toPointF();
            steps.append({int(point.x()), point.y()});
        } else {
            // An element that is no point still takes a place in the list, so the steps after it
            // keep their index; its count of 0 adds nothing to the total.
            steps.append({0, 0.0});
        }
    }
    return steps;
}

void HvTestRoutine::start()
{
    m_detectedCount = 0;
    m_stepIndex = 0;
    const OperationModeInfo mode = m_viewModel->operationMode();
    m_detectorState = 0;
    if (mode.isSinusMode())
        m_detector = &HvTestRoutine::detectSinusPeriod;
    else if (mode.isCosRectMode())
        m_detector = &HvTestRoutine::detectCosRectPeriod;
    else
        m_detector = &HvTestRoutine::detectShot;

    const QList<Step> steps = m_viewModel->testRoutineSteps();
    int total = 0;
    for (const Step& step : steps)
        total += step.first;
    const int count = steps.size();
    m_viewModel->setTestRoutineStepCount(count);
    m_viewModel->setTestRoutineStep(count > 0 ? 1 : 0);
    if (count == 0)
        return;

    const double uo = m_viewModel->cableOperationVoltage();
    double first = 0.0;
    int running = 0;
    // The starting factor belongs to the first step at which the running count turns positive, so
    // leading steps with a count of 0 are passed over: (0, 1.0), (5, 2.0) gives 2.0.
    for (const Step& step : steps) {
        running += step.first;
        if (running > 0) {
            first = step.second;
            break;
        }
    }
    double highest = 0.0;
    for (const Step& step : steps)
        highest = std::max(highest, step.second);
    if (m_viewModel->isTestRoutineActive())
        m_viewModel->setMaximalUserTestVoltage(highest * uo);
    m_viewModel->setNominalTestVoltage(first * uo);

    const OperationModeInfo current = m_viewModel->operationMode();
    if (current.testModeFlags(OperationModeInfo::ModeFlagShotCount))
        m_viewModel->setTestDuration(TestDuration(total));
    if (current.testModeFlags(OperationModeInfo::ModeFlagTestTime)) {
        // The total counts minutes. A QTime holds less than a day: a longer routine gets a null
        // time, which the source refuses to start with.
        QTime time;
        // A total of 90 becomes 01:30:00. 1439 is the largest total that fits; 1440 leaves the
        // time null.
        if (total >= 0 && total < MinutesPerDay)
            time = QTime(0, 0).addSecs(total * 60);
        else
            qWarning().noquote() << "[HvTestRoutine]:" << Q_FUNC_INFO << "a test of" << total
                                 << "minutes cannot be expressed";
        m_viewModel->setTestDuration(TestDuration(time));
    }
}

bool HvTestRoutine::scheduleNextStep(double voltage)
{
    const QList<Step> steps = m_viewModel->testRoutineSteps();
    bool finished = false;
    int total = 0;
    for (const Step& step : steps)
        total += step.first;
    // With only zero counts the total is 0 and the detector is not asked at all, so such a list
    // never advances.
    if (!steps.isEmpty() && total > 0 && m_detector) {
        const double reference = m_viewModel->nominalTestVoltage();
        if (m_detector(voltage, reference, &m_detectorState)) {
            ++m_detectedCount;
            // Past the end of the list the need is 0, so a further detection after the last step
            // reports the end again.
            const int need =
                m_stepIndex >= 0 && m_stepIndex < steps.size() ? steps[m_stepIndex].first : 0;
            if (m_detectedCount >= need) {
                m_detectedCount = 0;
                ++m_stepIndex;
                finished = m_stepIndex >= steps.size();
                // The voltage changes a second later. setTargetVoltage() then clears what was
                // counted in the meantime at the old voltage.
                if (!finished)
                    QTimer::singleShot(NextStepDelayMs, this, &HvTestRoutine::setTargetVoltage);
            }
        }
    }
    const OperationModeInfo mode = m_viewModel->operationMode();
    if (!mode.testModeFlags(OperationModeInfo::ModeFlagShotCount) &&
        !mode.testModeFlags(OperationModeInfo::ModeFlagTestTime))
        return finished;
    return false;
}

void HvTestRoutine::setTargetVoltage()
{
    const QList<Step> steps = m_viewModel->testRoutineSteps();
    const Step step =
        m_stepIndex >= 0 && m_stepIndex < steps.size() ? steps[m_stepIndex] : Step(0, 0.0);
    m_viewModel->setNominalTestVoltage(step.second * m_viewModel->cableOperationVoltage());
    m_viewModel->setTestRoutineStep(m_stepIndex + 1);
    // The reference has just changed, so a period half recognised against the old voltage must not
    // count towards the new step.
    m_detectorState = 0;
    m_detectedCount = 0;
}

double HvTestRoutine::maximumTestVoltage() const
{
    return m_viewModel->voltageRange(m_viewModel->operationMode()).second;
}

double HvTestRoutine::minimumTestVoltage() const
{
    return m_viewModel->voltageRange(m_viewModel->operationMode()).first;
}

// A period is a positive peak, a negative peak and the rise after it, in that order. With a
// reference of 100, samples of 96, -96 and -79 move the state from 0 to 1 to 2 and back to 0 with
// true.
bool HvTestRoutine::detectSinusPeriod(double voltage, double reference, int* state)
{
    const bool positivePeak = voltage > 0.95 * reference;
    const bool negativePeak = voltage < -0.95 * reference;
    const bool risen = voltage > -0.8 * reference;
    if (positivePeak && *state == 0)
        *state = 1;
    if (negativePeak && *state == 1)
        *state = 2;
    if (risen && *state == 2) {
        *state = 0;
        return true;
    }
    return false;
}

bool HvTestRoutine::detectCosRectPeriod(double voltage, double reference, int* state)
{
    const bool plateau = voltage > 0.95 * reference && voltage < 1.05 * reference;
    const bool fallen = voltage < -0.5 * reference;
    const bool low = voltage < -0.8 * reference;
    const bool back = voltage > 0.5 * reference;
    if (plateau && *state == 0)
        *state = 1;
    // The tests run in order of state, so one sample can pass two of them: with a reference of 100
    // in state 1, a sample of -85 goes through 2 to 3 at once, and a later 60 completes the
    // period.
    if (fallen && *state == 1)
        *state = 2;
    if (low && *state == 2)
        *state = 3;
    if (back && *state == 3) {
        *state = 0;
        return true;
    }
    return false;
}

bool HvTestRoutine::detectShot(double voltage, double reference, int* state)
{
    // The magnitude is used, so shots of either polarity count. The wide gap between the two
    // thresholds keeps ripple near one of them from counting a shot twice: at 100, a value above
    // 95 must be followed by one below 20.
    const bool charged = std::abs(voltage) > 0.95 * reference;
    const bool discharged = std::abs(voltage) < 0.2 * reference;
    if (charged && *state == 0)
        *state = 1;
    if (discharged && *state == 1) {
        *state = 0;
        return true;
    }
    return false;
}
