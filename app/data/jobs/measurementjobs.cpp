/*
 * Runs the processing service on a measurement's data and turns the change set it returns into
 * refresh jobs for the views. Setup and controller reset check their data pointers, let the
 * service calculate, and pass the changes to addRefreshes, which queues the parameter views before
 * the channel views. The parameter update calls the service key by key, merges the results and
 * queues a refresh of the parameter views. The jobs are added from inside execute(), because what
 * needs refreshing is known only after the calculation.
 */
#include "data/jobs/measurementjobs.h"

#include "data/data.h"
#include "data/jobs/channelchangeset.h"
#include "data/jobs/channelrefreshjobs.h"
#include "data/parameters/parameterrefreshviews.h"
#include "processing/processors/processingservice.h"

namespace Jobs {

namespace {

// The views of the changed parameters, then one refresh per changed channel; sequence number 0
// makes each refresh also release loaded chunk data.
void addRefreshes(AbstractJob& job, const QSharedPointer<Data>& containerData,
                  const QSharedPointer<Data>& controllerData, const ChannelChangeSet& changes)
{
    if (!changes.parameterKeys().isEmpty())
        job.addJob(AbstractJobSharedPtr(
            new ParameterRefreshViews(containerData, changes.parameterKeys())));
    for (int i = 0; i < changes.size(); ++i) {
        const ChannelChange change = changes.at(i);
        job.addJob(AbstractJobSharedPtr(new ChannelRefreshViews(
            containerData, controllerData, change.channelKey, change.timespan, 0)));
    }
}

} // namespace

MeasurementSetupData::MeasurementSetupData(const QSharedPointer<Data>& containerData,
                                           const QSharedPointer<Data>& controllerData,
                                           bool polarityCheck)
    : m_containerData(containerData)
    , m_controllerData(controllerData)
    , m_polarityCheck(polarityCheck)
{}

bool MeasurementSetupData::execute()
{
    // The controller data is not required here: it is merely handed on to the refresh jobs.
    if (!m_containerData)
        return false;
    const ChannelChangeSet changes =
        processingService()->setupData(*m_containerData, m_polarityCheck);
    addRefreshes(*this, m_containerData, m_controllerData, changes);
    return true;
}

MeasurementResetController::MeasurementResetController(const QSharedPointer<Data>& containerData,
                                                       const QSharedPointer<Data>& controllerData,
                                                       bool calibration)
    : m_containerData(containerData)
    , m_controllerData(controllerData)
    , m_calibration(calibration)
{}

bool MeasurementResetController::execute()
{
    // The service takes both stores by reference, so both pointers must be checked before they are
    // dereferenced.
    if (!m_containerData || !m_controllerData)
        return false;
    const ChannelChangeSet changes =
        processingService()->resetController(*m_containerData, *m_controllerData, m_calibration);
    addRefreshes(*this, m_containerData, m_controllerData, changes);
    return true;
}

// Wraps the single key in a list, so that execute() has one path for both constructors.
MeasurementUpdateParameter::MeasurementUpdateParameter(const QSharedPointer<Data>& data,
                                                       const ParameterKey& key, bool calibration)
    : MeasurementUpdateParameter(data, QList<ParameterKey>{key}, calibration)
{}

MeasurementUpdateParameter::MeasurementUpdateParameter(const QSharedPointer<Data>& data,
                                                       const QList<ParameterKey>& keys,
                                                       bool calibration)
    : m_data(data)
    , m_keys(keys)
    , m_calibration(calibration)
{}

bool MeasurementUpdateParameter::execute()
{
    if (!m_data)
        return false;
    // Collects the changes of the whole list: with three keys the service runs three times, in
    // list order, yet at most one parameter refresh is added. An empty list adds none and still
    // returns true.
    ChannelChangeSet changes;
    for (const ParameterKey& key : qAsConst(m_keys))
        changes.merge(processingService()->processParameter(key, *m_data, m_calibration));
    if (!changes.parameterKeys().isEmpty())
        addJob(AbstractJobSharedPtr(new ParameterRefreshViews(m_data, changes.parameterKeys())));
    return true;
}

} // namespace Jobs
