#pragma once

#include "data/timespan.h"
#include "processing/kernels/prpddatafilter.h"
#include "processing/kernels/prpdhistogrammkernel.h"
#include "viewmodels/abstractplotviewmodel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>
#include <QVector3D>
#include <QVector>

class JobHandle;
class PrPdChannelView;

// What the PRPD model keeps of one followed measurement.
struct PrPdContext
{
    QSharedPointer<PrPdChannelView> view;
    QSharedPointer<JobHandle> reprocessJob;
    QPointer<Measurement> measurement;
    // The matrix this measurement last contributed; it goes back into the kernel when the
    // kernel is emptied for a re-processing that cannot be queued for this measurement.
    PrPdHistogrammKernel::Matrix matrix;
    // What this measurement lacks to restrict its pattern to the selected events ("raw
    // charge", "raw voltage", "phase"); empty when it can be restricted or nothing is selected.
    QStringList missingForSelection;
};

// Produces the phase-resolved PD pattern of one phase from the PRPD matrices of every followed
// measurement, 100 ms after the last new data, and re-processes the measurements' PRPD channels
// when the charge threshold or the selection changes.
class PrPdPlotViewModel : public AbstractPlotViewModel
{
    Q_OBJECT
public:
    explicit PrPdPlotViewModel(QObject* parent = nullptr);
    ~PrPdPlotViewModel() override;

    const QVector<QVector3D>& prPdData() const;
    void setChargeThreshold(double threshold);
    void setRanges(const QList<PrPdFilterEvent>& ranges);
    const PrPdDataFilter& filter() const { return m_filter; }
    // What the followed measurements lack to restrict the pattern to the selected events, each
    // once; empty when the pattern follows the selection. A measurement that cannot be restricted
    // keeps its whole pattern.
    QStringList missingForSelection() const;

    double timeOffset() const override;
    const Timespan& viewTimespan() const override;

    bool addMeasurement(DataContainerObserver& observer) override;
    void measurementAdded(DataContainerObserver& observer) override;
    void removeMeasurement(DataContainerObserver& observer) override;
    void channelAdded(DataContainer& container, int observerKey,
                      QSharedPointer<const AbstractChannel> channel, bool isTask) override;
    void channelRemoving(int observerKey, QSharedPointer<const AbstractChannel> channel,
                         bool isTask) override;

signals:
    // The selection could not be applied to every measurement, or can again.
    void missingForSelectionChanged(const QStringList& missing);
    void prPdDataChanged(int phaseId);
    void prPdDataChanged(int phaseId, QVector<QVector3D> prPdData);

public:
    using AbstractPlotViewModel::setViewTimespan;

public slots:
    void setViewTimespan(const Timespan& timespan, double timeOffset) override;
    void setDetectLevel(double detectLevel);
    void emitPrPdData(int phaseId);
    void requestPrPdDataAccumulation();
    void accumulatePrPdData();
    void requestReprocess();
    void cancelAllReprocess(bool clear);
    void onPrPdViewChanged(int observerKey);

protected:
    // Queues the re-processing of the measurement's PRPD channel: the range-filtered job when
    // the filter has a selection, else the threshold job. Null when nothing can be re-processed.
    virtual QSharedPointer<JobHandle> queueReprocess(Measurement& measurement,
                                                     const PrPdDataFilter& filter);

private:
    void cancelReprocess(PrPdContext& context, bool notify);
    void startReprocess(PrPdContext& context);
    // After the kernel was emptied for a re-processing: measurements for which no job could be
    // queued keep what they showed.
    void restoreUnprocessed();
    // Looks at which channels the measurement has, not at their data.
    QStringList selectionInputsMissing(const Measurement& measurement) const;
    void updateMissingForSelection();

    QHash<int, QSharedPointer<PrPdContext>> m_contexts;
    PrPdHistogrammKernel m_kernel;
    QTimer m_accumulateTimer;
    PrPdDataFilter m_filter;
    Timespan m_nullTimespan;
    QStringList m_missingForSelection;
};
