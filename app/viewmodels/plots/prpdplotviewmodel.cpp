/*
 * Keeps one context per observed measurement and turns the matrices their channel views deliver
 * into one list of points for the plot. When a view changes, its matrix goes into the kernel and a
 * timer is restarted; when the timer runs out, the kernel accumulates and the result is announced.
 * A new threshold or selection cancels earlier jobs and queues new ones, whose matrices arrive
 * through the same views. addMeasurement() has to run first for an observer key, because
 * measurementAdded() and channelAdded() ignore keys that have no context.
 */
#include "viewmodels/plots/prpdplotviewmodel.h"

#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "data/jobs/jobhandle.h"
#include "data/parameters/parameterhelper.h"
#include "devices/measurement.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/prpdchannelview.h"

#include <QDebug>

namespace {

constexpr int PrPdSemantic = 10008;
constexpr int DeviceScope = 2;
constexpr int AccumulateIntervalMs = 100;

} // namespace

PrPdPlotViewModel::PrPdPlotViewModel(QObject* parent)
    : AbstractPlotViewModel(parent)
{
    m_accumulateTimer.setSingleShot(true);
    m_accumulateTimer.setInterval(AccumulateIntervalMs);
    connect(&m_accumulateTimer, &QTimer::timeout, this, &PrPdPlotViewModel::accumulatePrPdData);
    // The one-argument signal feeds emitPrPdData(), which sends the overload that carries the
    // points. An emit of the short form elsewhere in this class therefore delivers the kernel's
    // current points as well.
    connect(this, qOverload<int>(&PrPdPlotViewModel::prPdDataChanged), this,
            &PrPdPlotViewModel::emitPrPdData);
}

PrPdPlotViewModel::~PrPdPlotViewModel()
{
    // False leaves the kernel alone and emits nothing, so no receiver is called by a model that is
    // being destroyed.
    cancelAllReprocess(false);
}

const QVector<QVector3D>& PrPdPlotViewModel::prPdData() const
{
    return m_kernel.points();
}

double PrPdPlotViewModel::timeOffset() const
{
    return 0.0;
}

const Timespan& PrPdPlotViewModel::viewTimespan() const
{
    return m_nullTimespan;
}

void PrPdPlotViewModel::setViewTimespan(const Timespan&, double) {}

bool PrPdPlotViewModel::addMeasurement(DataContainerObserver& observer)
{
    observer.addChannelFilter(PrPdSemantic, phase(), DeviceScope);
    // A key that is added again gets a fresh context. The old job is cancelled first, because its
    // handle goes away with the old context.
    if (const QSharedPointer<PrPdContext> old = m_contexts.value(observer.observerKey()))
        cancelReprocess(*old, true);
    m_contexts.insert(observer.observerKey(), QSharedPointer<PrPdContext>(new PrPdContext));
    return true;
}

void PrPdPlotViewModel::measurementAdded(DataContainerObserver& observer)
{
    const QSharedPointer<PrPdContext> context = m_contexts.value(observer.observerKey());
    auto* measurement = qobject_cast<Measurement*>(observer.dataContainer());
    if (!context || !measurement)
        return;
    context->measurement = measurement;
    ParameterHelper::setDetectLevel(measurement, m_filter.detectLevel());
    startReprocess(*context);
}

void PrPdPlotViewModel::removeMeasurement(DataContainerObserver& observer)
{
    const QSharedPointer<PrPdContext> context = m_contexts.take(observer.observerKey());
    if (context)
        cancelReprocess(*context, true);
    // Runs after the context was taken out, so that an input only this measurement lacked drops
    // out of the list.
    updateMissingForSelection();
}

void PrPdPlotViewModel::channelAdded(DataContainer& container, int observerKey,
                                     QSharedPointer<const AbstractChannel> channel, bool)
{
    if (channel->semantic() != PrPdSemantic)
        return;
    const QSharedPointer<PrPdContext> context = m_contexts.value(observerKey);
    if (!context) {
        qWarning().noquote() << "[PrPdPlotViewModel]: "
                             << "Measurement not registered!" << observerKey;
        return;
    }
    if (context->view) {
        qWarning().noquote() << "[PrPdPlotViewModel]: "
                             << "Channelview already registered!" << observerKey;
        return;
    }
    ChannelViewRepository* views = channelViewRepository();
    context->view =
        views ? views->prPdChannelView(&container, channel->key(), observerKey) : nullptr;
    if (!context->view)
        return;
    connect(context->view.data(), &AbstractChannelView::dataChanged, this,
            &PrPdPlotViewModel::onPrPdViewChanged, Qt::UniqueConnection);
    // The view may hold a matrix from before the connection, for which no signal would come, so
    // the first fetch is made by hand.
    onPrPdViewChanged(observerKey);
}

void PrPdPlotViewModel::channelRemoving(int observerKey,
                                        QSharedPointer<const AbstractChannel> channel, bool)
{
    if (channel->semantic() != PrPdSemantic)
        return;
    m_kernel.removeMatrix(observerKey);
    requestPrPdDataAccumulation();
    // The remembered matrix goes too, or restoreUnprocessed() would put the removed channel's
    // pattern back into the kernel. With the view gone, channelAdded() accepts a new channel for
    // this key.
    if (const QSharedPointer<PrPdContext> context = m_contexts.value(observerKey)) {
        context->view.reset();
        context->matrix.reset();
    }
    emit prPdDataChanged(phase());
}

void PrPdPlotViewModel::onPrPdViewChanged(int observerKey)
{
    const QSharedPointer<PrPdContext> context = m_contexts.value(observerKey);
    if (!context) {
        qWarning().noquote() << "[PrPdPlotViewModel]: "
                             << "Can't update data. Measurement not registered.";
        return;
    }
    if (!context->view)
        return;
    // Taken out in one step: a matrix the worker delivers meanwhile waits in the view for the
    // next call instead of being cleared away unseen.
    const PrPdChannelView::Matrix matrix = context->view->takeMatrix();
    if (!matrix || (matrix->rows == 0 && matrix->cols == 0))
        return;
    m_kernel.addMatrix(observerKey, matrix);
    context->matrix = matrix;
    requestPrPdDataAccumulation();
}

void PrPdPlotViewModel::requestPrPdDataAccumulation()
{
    // Starting a running timer begins its interval again, so a burst of matrices costs one
    // accumulation: requests at 0, 60 and 120 ms lead to a single run at about 220 ms.
    m_accumulateTimer.start();
}

void PrPdPlotViewModel::accumulatePrPdData()
{
    m_kernel.accumulate();
    emit prPdDataChanged(phase());
}

void PrPdPlotViewModel::emitPrPdData(int phaseId)
{
    emit prPdDataChanged(phaseId, m_kernel.points());
}

QSharedPointer<JobHandle> PrPdPlotViewModel::queueReprocess(Measurement& measurement,
                                                            const PrPdDataFilter& filter)
{
    if (filter.hasEvents())
        return measurement.reprocessLsPrPd(phase(), filter);
    return measurement.reprocessPrPd(phase(), filter.detectLevel());
}

void PrPdPlotViewModel::cancelReprocess(PrPdContext& context, bool notify)
{
    // The handle is not reset when a job ends, so a non-null one says that a job was queued since
    // the last cancel, not that it still runs. Without a handle nothing is cleared or emitted,
    // even with notify set.
    if (!context.reprocessJob)
        return;
    context.reprocessJob->cancel();
    context.reprocessJob.reset();
    if (notify) {
        m_kernel.clearResult();
        emit prPdDataChanged(phase());
    }
}

void PrPdPlotViewModel::startReprocess(PrPdContext& context)
{
    if (!context.measurement)
        return;
    if (context.reprocessJob)
        cancelReprocess(context, true);
    // Without a selection nothing counts as missing. With a selection and no phase channel the
    // list holds "phase", no job is queued, and the null handle later lets restoreUnprocessed()
    // put the old matrix back.
    context.missingForSelection =
        m_filter.hasEvents() ? selectionInputsMissing(*context.measurement) : QStringList();
    // Without the data to select by, the pattern stays whole (and is said to be) rather than
    // vanishing or passing for the restricted one.
    if (context.missingForSelection.isEmpty())
        context.reprocessJob = queueReprocess(*context.measurement, m_filter);
    updateMissingForSelection();
}

QStringList PrPdPlotViewModel::selectionInputsMissing(const Measurement& measurement) const
{
    const QSharedPointer<Data> data = measurement.data();
    // No data, or no PRPD channel below, counts as nothing missing, so startReprocess() still asks
    // queueReprocess() for a job.
    if (!data)
        return {};
    const QList<const AbstractChannel*> prpd =
        qAsConst(*data).findChannels(DeviceScope, PrPdSemantic, phase());
    if (prpd.isEmpty() || !prpd.first())
        return {};
    const ChannelKey key = prpd.first()->key();
    QStringList missing;
    if (!data->chargeRawChannel(key, phase()))
        missing << tr("raw charge");
    if (!data->voltageRawChannel(key, phase()))
        missing << tr("raw voltage");
    if (!data->phaseChannel(key, phase()))
        missing << tr("phase");
    return missing;
}

QStringList PrPdPlotViewModel::missingForSelection() const
{
    return m_missingForSelection;
}

void PrPdPlotViewModel::updateMissingForSelection()
{
    // Merges the lists without repeats: if one measurement lacks "raw charge" and "phase" and
    // another lacks "phase", the result holds two entries. The signal is sent only when the merged
    // list differs from the last one.
    QStringList missing;
    for (const QSharedPointer<PrPdContext>& context : qAsConst(m_contexts)) {
        for (const QString& input : qAsConst(context->missingForSelection)) {
            if (!missing.contains(input))
                missing << input;
        }
    }
    if (missing == m_missingForSelection)
        return;
    m_missingForSelection = missing;
    emit missingForSelectionChanged(missing);
}

void PrPdPlotViewModel::requestReprocess()
{
    for (const QSharedPointer<PrPdContext>& context : qAsConst(m_contexts))
        startReprocess(*context);
}

void PrPdPlotViewModel::cancelAllReprocess(bool clear)
{
    // Cancelled without notice, so that the kernel is reset and announced once below instead of
    // once per measurement.
    for (const QSharedPointer<PrPdContext>& context : qAsConst(m_contexts))
        cancelReprocess(*context, false);
    if (clear) {
        m_kernel.reset();
        emit prPdDataChanged(phase());
    }
}

void PrPdPlotViewModel::restoreUnprocessed()
{
    bool restored = false;
    for (auto it = m_contexts.cbegin(); it != m_contexts.cend(); ++it) {
        const PrPdContext& context = *it.value();
        // A measurement with a job gets its new matrix through its view; putting the old one back
        // would show the pattern of the previous filter.
        if (context.reprocessJob || !context.matrix)
            continue;
        m_kernel.addMatrix(it.key(), context.matrix);
        restored = true;
    }
    if (restored)
        requestPrPdDataAccumulation();
}

void PrPdPlotViewModel::setChargeThreshold(double threshold)
{
    // The order matters: startReprocess() reads m_filter, so the filter is set first, and
    // restoreUnprocessed() tells by the new job handles which measurements need their old matrix,
    // so it comes last.
    m_filter.setDetectLevel(threshold);
    cancelAllReprocess(true);
    requestReprocess();
    restoreUnprocessed();
}

void PrPdPlotViewModel::setRanges(const QList<PrPdFilterEvent>& ranges)
{
    m_filter.setEvents(ranges);
    cancelAllReprocess(true);
    requestReprocess();
    restoreUnprocessed();
}

void PrPdPlotViewModel::setDetectLevel(double detectLevel)
{
    // Unlike setChargeThreshold(), this also writes the level to each measurement and does not
    // reset the whole kernel; startReprocess() clears the result only where it cancels a job.
    m_filter.setDetectLevel(detectLevel);
    for (const QSharedPointer<PrPdContext>& context : qAsConst(m_contexts)) {
        if (!context->measurement)
            continue;
        ParameterHelper::setDetectLevel(context->measurement, detectLevel);
        startReprocess(*context);
    }
}
