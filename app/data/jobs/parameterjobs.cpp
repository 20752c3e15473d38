/*
 * Writes parameter values in a data store and brings the views showing them up to date. The two
 * writing jobs look up each parameter by key, call setValue and collect the keys for which it
 * returned true. They then queue a single ParameterRefreshViews child for the whole batch, or none
 * if nothing was collected. The third job hands one parameter and one view to the view service and
 * can then wake a thread that waits for the result.
 */
#include "data/jobs/parameterjobs.h"

#include "data/data.h"
#include "data/jobs/jobtexts.h"
#include "data/parameters/parameterrefreshviews.h"
#include "data/parameters/parameterview.h"
#include "viewmodels/viewservice.h"

#include <QDebug>
#include <QStringList>

namespace Jobs {

ParameterSet::ParameterSet(const QSharedPointer<Data>& data, const ParameterKey& key,
                           const QVariant& value)
    : m_dataPtr(data)
    , m_values{qMakePair(key, value)}
{}

ParameterSet::ParameterSet(const QSharedPointer<Data>& data,
                           const QList<QPair<ParameterKey, QVariant>>& values)
    : m_dataPtr(data)
    , m_values(values)
{}

QString ParameterSet::description() const
{
    QStringList items;
    for (const auto& pair : m_values) {
        const Parameter* parameter = m_dataPtr ? m_dataPtr->findParameter(pair.first) : nullptr;
        // A key without a parameter is left out of the text, so the description can list fewer
        // entries than execute() is given.
        if (!parameter)
            continue;
        // The three texts go into one arg() call, which replaces all markers in a single pass.
        // With chained calls, a name containing "%2" would be filled in by the next argument.
        items.append(QStringLiteral("%1@%2 = %3")
                         .arg(parameter->parameterInfo().name,
                              parameterPhaseText(parameter->parameterInfo().phaseId),
                              pair.second.toString()));
    }
    return QStringLiteral("%1[%2]").arg(AbstractJob::description(),
                                        items.join(QStringLiteral("; ")));
}

bool ParameterSet::execute()
{
    QList<ParameterKey> changed;
    for (const auto& pair : qAsConst(m_values)) {
        Parameter* parameter = m_dataPtr ? m_dataPtr->findParameter(pair.first) : nullptr;
        // An unknown key costs only its own entry; the remaining pairs are still written.
        if (!parameter) {
            qWarning() << "[Jobs::ParameterSet]"
                       << "Paramater not found! Skip.";
            continue;
        }
        if (parameter->setValue(pair.second))
            changed.append(pair.first);
    }
    if (!changed.isEmpty())
        addJob(AbstractJobSharedPtr(new ParameterRefreshViews(m_dataPtr, changed)));
    // Skipped keys do not fail the job, unlike in ParameterAssign, where one unresolved pair makes
    // the result false.
    return true;
}

ParameterAssign::ParameterAssign(const ParameterKey& targetKey,
                                 const QSharedPointer<Data>& targetData,
                                 const ParameterKey& sourceKey,
                                 const QSharedPointer<Data>& sourceData)
    : m_assignments{qMakePair(targetKey, sourceKey)}
    , m_targetData(targetData)
    , m_sourceData(sourceData)
{}

ParameterAssign::ParameterAssign(const QSharedPointer<Data>& targetData,
                                 const QSharedPointer<Data>& sourceData,
                                 const QList<QPair<ParameterKey, ParameterKey>>& assignments)
    : m_assignments(assignments)
    , m_targetData(targetData)
    , m_sourceData(sourceData)
{}

bool ParameterAssign::execute()
{
    bool result = true;
    QList<ParameterKey> changed;
    for (const auto& pair : qAsConst(m_assignments)) {
        Parameter* target = m_targetData ? m_targetData->findParameter(pair.first) : nullptr;
        const Parameter* source = m_sourceData ? m_sourceData->findParameter(pair.second) : nullptr;
        // Both ends must exist before anything is copied. With three pairs of which the second
        // lacks a source, the first and third are still assigned and refreshed, and the job
        // returns false.
        if (!target || !source) {
            result = false;
            continue;
        }
        if (target->setValue(source->value()))
            changed.append(pair.first);
    }
    if (!changed.isEmpty())
        addJob(AbstractJobSharedPtr(new ParameterRefreshViews(m_targetData, changed)));
    return result;
}

ParameterViewRefresh::ParameterViewRefresh(const QSharedPointer<Parameter>& parameter,
                                           const QSharedPointer<ParameterView>& view,
                                           const QSharedPointer<QReadWriteLock>& lock,
                                           const QSharedPointer<QWaitCondition>& condition)
    : m_parameter(parameter)
    , m_view(view)
    , m_lock(lock)
    , m_condition(condition)
{}

QString ParameterViewRefresh::description() const
{
    const QString name = m_parameter ? m_parameter->parameterInfo().name : QString();
    const QString phase =
        m_parameter ? parameterPhaseText(m_parameter->parameterInfo().phaseId) : QString();
    return QStringLiteral("%1[%2@%3]").arg(AbstractJob::description(), name, phase);
}

bool ParameterViewRefresh::refreshView(Parameter* parameter, ParameterView* view)
{
    // Without a view service nothing is drawn, yet the result is still true.
    if (ViewService* service = viewService())
        service->refreshParameterView(parameter, view);
    return true;
}

bool ParameterViewRefresh::execute()
{
    const bool result = refreshView(m_parameter.data(), m_view.data());
    // Both pointers are empty by default, which means that nobody waits and no wake is needed.
    if (m_lock && m_condition) {
        // The caller holds the lock until it waits, so the wake cannot come before the wait.
        QReadLocker locker(m_lock.data());
        // The wake follows whatever refreshView returned, so a failed refresh does not leave the
        // caller waiting. A read lock blocks only against a writer, so the caller must hold the
        // lock for writing.
        m_condition->wakeAll();
    }
    return result;
}

} // namespace Jobs
