#include "reports/reportcalculateiec.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "data/displaytexts.h"
#include "data/parameters/parameterhelper.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "reports/iectablegenerator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace Jobs {

namespace {

// The longest sleep between two looks at the used flag.
constexpr int PollMs = 2;
// How long a job that was never freed waits for the GUI thread to take it back.
constexpr int HandBackLimitMs = 5000;

void copyInto(QHash<int, ParameterValue>& rows, int row, const IecValueSet& values, int column,
              bool asDouble)
{
    if (!asDouble) {
        if (values.contains(column))
            rows.insert(row, values.value(column));
        return;
    }
    const ParameterValue found = values.value(column);
    rows.insert(row, ParameterValue{found.value.toDouble(), found.info});
}

} // namespace

ReportCalculateIEC::ReportCalculateIEC(const QUuid& taskId, const QVector<double>& voltageFactors)
    : m_voltageFactors(voltageFactors)
{
    if (TaskManager* tasks = CoreContext::instance()->taskManager())
        m_task = tasks->task(taskId);
}

ReportCalculateIEC::~ReportCalculateIEC() = default;

bool ReportCalculateIEC::execute()
{
    m_results.clear();
    m_used = false;
    m_handedBack = false;
    Task* task = m_task.data();
    if (!task)
        return false;
    auto* generator = new IecTableGenerator(this);
    Q_UNUSED(generator)
    CableManager* cables = CoreContext::instance()->cableManager();
    Cable* cable = cables ? cables->cable(task->cableId()) : nullptr;
    if (!cable)
        return false;
    const double uo = cable->operationVoltage();
    const QList<Measurement*> voltageTests = task->measurementList({4, 5, 7});
    const QList<Measurement*> disturbance = task->measurementsOfSemantic(6);
    const QList<Measurement*> sensitivity = task->measurementsOfSemantic(10);
    const QList<Measurement*> inception = task->measurementsOfSemantic(4);
    const QList<Measurement*> extinction = task->measurementsOfSemantic(5);
    const QUuid reportId = task->reportUuid();

    for (int phase = 0; phase < 3; ++phase) {
        QHash<int, ParameterValue>& rows = m_results[phase];
        copyInto(rows, FrequencyRow, IecTableGenerator::frequencyValue(voltageTests, phase),
                 IecColumn::Frequency, false);
        const IecValueSet mode = IecTableGenerator::operatingModeValue(voltageTests, phase);
        copyInto(rows, OperatingModeRow, mode, IecColumn::OperatingMode, false);
        const int operationMode = IecTableGenerator::modeOf(rows.value(OperatingModeRow).value);
        copyInto(rows, DisturbanceLevelRow,
                 IecTableGenerator::disturbanceLevelValue(disturbance, phase),
                 IecColumn::DisturbanceLevel, false);
        copyInto(rows, SensitivityLevelRow,
                 IecTableGenerator::sensitivityLevelValue(sensitivity, reportId, phase),
                 IecColumn::SensitivityLevel, false);
        copyInto(rows, PdevRow,
                 IecTableGenerator::extinctionVoltageValue(extinction, phase, operationMode),
                 IecColumn::Pdev, true);
        const IecValueSet pdiv =
            IecTableGenerator::inceptionVoltageValues(inception, phase, operationMode);
        copyInto(rows, PdivRow, pdiv, IecColumn::Pdiv, true);
        copyInto(rows, PdMaxAtPdivRow, pdiv, IecColumn::PdMaxAtPdiv, true);
        for (int j = 0; j < 3; ++j) {
            const double k = j < m_voltageFactors.size() ? m_voltageFactors.at(j) : 0.0;
            const IecValueSet values = IecTableGenerator::voltageFactorValues(
                voltageTests, phase, k, uo, IecColumn::PdMaxFactor1, IecColumn::PdLevelFactor1,
                {5});
            copyInto(rows, PdMaxFactor1Row + 2 * j, values, IecColumn::PdMaxFactor1, false);
            copyInto(rows, PdLevelFactor1Row + 2 * j, values, IecColumn::PdLevelFactor1, false);
        }
    }

    // From here on free() may come from any thread; the GUI thread's event loop delivers the
    // queued and timed calls, never this worker.
    m_workerThread = QThread::currentThread();
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    emit calculationFinished();

    QElapsedTimer waited;
    waited.start();
    while (!m_used.load()) {
        if (waited.elapsed() >= m_waitLimitMs) {
            qWarning() << "Calculated Date of ReportCalculateIEC was not used for"
                       << m_waitLimitMs / 1000 << "so the object will be killed.";
            m_used = true;
            break;
        }
        QThread::msleep(PollMs);
    }
    handBack();
    // A free() that has set the flags is still running until it releases the mutex.
    {
        QMutexLocker done(&m_freeMutex);
    }
    return !m_results.isEmpty();
}

void ReportCalculateIEC::free()
{
    QMutexLocker locker(&m_freeMutex);
    // Back to the worker, which ends the job and lets it go there; only the job's own thread
    // may hand it on.
    if (m_workerThread && thread() == QThread::currentThread() && thread() != m_workerThread)
        moveToThread(m_workerThread);
    m_handedBack = thread() == m_workerThread;
    m_used = true;
}

void ReportCalculateIEC::handBack()
{
    if (m_handedBack.load() || thread() == QThread::currentThread())
        return;
    // Nobody freed the job: the GUI thread hands it back, so that it is not destroyed here while
    // it still belongs there. The wait is bounded; a GUI thread that does not answer in time
    // leaves the job where it is.
    QMetaObject::invokeMethod(this, &ReportCalculateIEC::free, Qt::QueuedConnection);
    QElapsedTimer waited;
    waited.start();
    while (!m_handedBack.load() && waited.elapsed() < HandBackLimitMs)
        QThread::msleep(PollMs);
}

ParameterValue ReportCalculateIEC::result(int row, int phase) const
{
    return m_results.value(phase).value(row);
}

double ReportCalculateIEC::value(int row, int phase) const
{
    bool ok = false;
    const double x = result(row, phase).value.toDouble(&ok);
    return ok ? x : 0.0;
}

QString ReportCalculateIEC::text(int row, int phase) const
{
    return formatResult(row, phase);
}

QString ReportCalculateIEC::formatResult(int row, int phase) const
{
    const ParameterValue found = result(row, phase);
    // A phase that was never computed has no mode at all, which reads like mode -1.
    if (row == OperatingModeRow && !found.value.isValid())
        return QStringLiteral("-");
    if (row == OperatingModeRow)
        return operationModeText(IecTableGenerator::modeOf(found.value), true);
    const double x = found.value.toDouble();
    if (x == 0.0 || !found.value.isValid() || found.value.isNull() || !std::isfinite(x))
        return QStringLiteral("-");
    const int prefix = (row == PdivRow || row == PdevRow) ? 7 : row == FrequencyRow ? 6 : 2;
    QString unit;
    return ParameterHelper::formatValueWithUnit(found.value, found.info, unit, prefix);
}

} // namespace Jobs
