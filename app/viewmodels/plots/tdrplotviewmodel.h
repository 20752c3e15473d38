#pragma once

#include "data/timespan.h"
#include "plots/plotcursor.h"
#include "viewmodels/abstractplotviewmodel.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class ChannelView;
class PdEventChannelView;

// The time window a TDR plot shows around a pulse pair: from the earlier edge less the margin to
// the later edge (at least minimumWidth after the earlier one) plus the trailing margin, which
// is the margin itself when NaN.
Timespan tdrWindow(const Timespan& span, double minimumWidth, double margin, double trailingMargin);
// value ÷ reference plus a quarter, to one decimal; 0 when either is 0.
double voltageRatioRounded(double value, double reference);

// Feeds the TDR plot of one phase: per followed measurement the reduced PD and sensitivity
// traces and one cursor pair per located PD event. Dragging a cursor moves that pulse of the
// event in the measurement.
class TdrPlotViewModel : public AbstractPlotViewModel
{
    Q_OBJECT
public:
    class MeasurementContext
    {
    public:
        MeasurementContext() = default;
        MeasurementContext(const MeasurementContext&) = delete;
        MeasurementContext& operator=(const MeasurementContext&) = delete;
        virtual ~MeasurementContext();

        // Deletes the cursors and forgets their classifications.
        void deleteCursors();

        QString name;
        QHash<int, int> classifications;
        QList<QPair<PlotCursor*, CursorType>> cursors;
        // The place of each cursor in cursors, by its id.
        QHash<int, int> cursorIndex;
        QSharedPointer<PdEventChannelView> pdEventView;
        QSharedPointer<ChannelView> pdView;
        QSharedPointer<ChannelView> sensitivityView;
    };

    explicit TdrPlotViewModel(QObject* parent = nullptr);
    ~TdrPlotViewModel() override;

    const QList<QPair<PlotCursor*, CursorType>>& cursorsByKey(int key) const;
    const QPair<PlotCursor*, CursorType>& cursor(int key, int cursorId) const;
    int classificationOfCursor(int cursorId) const;
    const QVector<QPointF>& pdByKey(int key) const;
    QRectF pdBoundingRectByKey(int key) const;
    const QList<Timespan>& pdChunkTimeSpansByKey(int key) const;
    const QVector<QPointF>& sensitivityByKey(int key) const;
    QList<int> keys() const;
    // True while cursorsRemoving announces a new set of the same events channel: cursorsChanged
    // follows at once, and the cursors of the events that stay are the same objects in it.
    bool isRenewingCursors() const { return m_renewingCursors; }
    // The name of the PD or sensitivity channel added last; empty for an unknown key.
    QString nameByKey(int key) const;

    double timeOffset() const override;
    const Timespan& viewTimespan() const override;

    void setPdInverted(bool inverted);

    bool addMeasurement(DataContainerObserver& observer) override;
    void removeMeasurement(DataContainerObserver& observer) override;
    void channelAdded(DataContainer& container, int observerKey,
                      QSharedPointer<const AbstractChannel> channel, bool isTask) override;
    void channelRemoving(int observerKey, QSharedPointer<const AbstractChannel> channel,
                         bool isTask) override;

signals:
    void cursorsChanged(int key, int phaseId);
    void cursorsRemoving(int key, int phaseId);
    void nameChanged(int key, int phaseId);
    void pdChanged(int key, int phaseId);
    void pdChunkTimeSpansChanged(int key, int phaseId);
    void pdRemoved(int key, int phaseId);
    void sensitivityChanged(int key, int phaseId);
    void sensitivityChunkTimeSpansChanged(int key, int phaseId);
    void sensitivityRemoved(int key, int phaseId);

public:
    using AbstractPlotViewModel::setViewTimespan;

public slots:
    void setViewTimespan(const Timespan& timespan, double timeOffset) override;
    void onPdViewChanged(int token);
    void onSensitivityViewChanged(int token);
    void onPdViewChunkTimeSpansChanged(int token);
    void onSensitivityChunkTimeSpansChanged(int token);
    void onPdEventCursorViewChanged(int token);
    void onCursorPositionChanged();

private:
    // The context of the key, or null after the "does not exist!" warning of the caller.
    MeasurementContext* knownContext(int key, const char* caller) const;
    void forgetCursors(MeasurementContext* context);
    // The cursor of the id at the end of the context's list: the one it had before (taken out
    // of reusable), moved without a word to anyone, or a new one.
    void appendCursor(MeasurementContext* context, QHash<int, PlotCursor*>& reusable, int id,
                      double position, const class PdEventData& event);

    QHash<int, MeasurementContext*> m_contexts;
    QHash<int, MeasurementContext*> m_contextsByCursor;
    Timespan m_viewTimespan{0.0, 0.0};
    double m_timeOffset = 0.0;
    bool m_renewingCursors = false;
    // Getters hand out references to copies taken from the views; each stays valid until the
    // next call of the same getter.
    mutable QVector<QPointF> m_pdCopy;
    mutable QVector<QPointF> m_sensitivityCopy;
    mutable QList<Timespan> m_spansCopy;
};
