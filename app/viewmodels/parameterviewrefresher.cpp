/*
 * Turns refresh requests into one worker job per parameter and reports once the last job is done.
 * refresh() drops the requests that needsRefresh() rejects, looks up the parameter keys of the
 * rest and hands each job to track() before queueing it. track() files request and job under one
 * id, and manageProgress() takes both out again when the job finishes. The two hashes are filled
 * and emptied together, and a non-empty m_jobs means work is still open.
 */
#include "viewmodels/parameterviewrefresher.h"

#include "core/corecontext.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/parameterrefreshviews.h"
#include "data/parameters/parameterviewrepository.h"

#include <QDateTime>

namespace {

// Jobs queued for the same request within the same millisecond share one id; the later one
// finishes last, as the worker runs jobs in queue order.
quint64 batchId(const ParameterRefreshRequest& request)
{
    const auto address = quint64(reinterpret_cast<quintptr>(request.container));
    // Folds the address bits from 31 upwards onto the low ones, so the high part still counts
    // after the cut to 32 bits.
    const auto containerHash = quint32((address >> 31) ^ address);
    const auto now = quint32(quint64(QDateTime::currentMSecsSinceEpoch()) & 0xFFFFFFFFu);
    return quint64(containerHash ^ quint32(request.semantic) ^ now);
}

} // namespace

ParameterViewRefresher::ParameterViewRefresher(QObject* parent)
    : QObject(parent)
{}

QSet<ParameterKey>
ParameterViewRefresher::parameterKeys(const ParameterRefreshRequest& request) const
{
    QSet<ParameterKey> keys;
    const QSharedPointer<Data> data = request.container ? request.container->data() : nullptr;
    if (!data)
        return keys;
    const Data& constData = *data;
    for (const Parameter* parameter : constData.findParameters(3, request.semantic, -1))
        keys.insert(parameter->key());
    return keys;
}

bool ParameterViewRefresher::needsRefresh(const ParameterRefreshRequest& request) const
{
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it) {
        if (it.key() != 0 && it.value() == request)
            return false;
    }
    CoreContext* core = CoreContext::existingInstance();
    ParameterViewRepository* repository = core ? core->parameterViewRepository() : nullptr;
    const QSharedPointer<Data> data = request.container ? request.container->data() : nullptr;
    if (!repository || !data)
        return false;
    // One parameter with a live view is reason enough: the jobs refresh only what has views.
    for (const ParameterKey& key : parameterKeys(request)) {
        const Parameter* parameter = data->findParameter(key);
        if (parameter && !repository->views(parameter).isEmpty())
            return true;
    }
    return false;
}

void ParameterViewRefresher::refresh(const QVector<ParameterRefreshRequest>& requests)
{
    CoreContext* core = CoreContext::existingInstance();
    if (!core)
        return;
    for (const ParameterRefreshRequest& request : requests) {
        // Checked once per request, before its first job is tracked. Checked per key instead, the
        // first tracked job would make the request's other keys look like duplicates.
        if (!needsRefresh(request))
            continue;
        const QSharedPointer<Data> data = request.container->data();
        for (const ParameterKey& key : parameterKeys(request)) {
            if (key.id == -1 || !data)
                continue;
            const AbstractJobSharedPtr job(new Jobs::ParameterRefreshViews(data, key));
            // Tracking comes before queueing: a job that finished before the connection was made
            // would never be taken out of the hashes.
            track(request, job);
            core->addJob(job);
        }
    }
}

void ParameterViewRefresher::track(const ParameterRefreshRequest& request,
                                   const QSharedPointer<QObject>& job)
{
    if (!job || !request.container)
        return;
    const quint64 id = batchId(request);
    connect(qobject_cast<AbstractJob*>(job.data()), &AbstractJob::finished, this,
            &ParameterViewRefresher::manageProgress);
    m_requests.insert(id, request);
    m_jobs.insert(id, job);
}

void ParameterViewRefresher::manageProgress()
{
    const QObject* job = sender();
    quint64 id = 0;
    for (auto it = m_jobs.cbegin(); it != m_jobs.cend(); ++it) {
        if (it.value().data() == job) {
            id = it.key();
            break;
        }
    }
    // Also the way out for a job whose entry a later job with the same id has replaced; the later
    // one reports for both.
    if (id == 0)
        return;
    const int removed = m_requests.remove(id) + m_jobs.remove(id);
    if (removed > 0 && m_jobs.isEmpty())
        emit finished();
}
