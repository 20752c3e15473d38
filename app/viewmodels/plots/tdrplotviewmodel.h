#pragma once

#include "data/channelkey.h"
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

#include <vector>

class ChannelView;
class PdEventChannelView;
class PdEventData;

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
    // What a delivery of the events changed of a key's cursor set. A set renewed whole came
    // after cursorsRemoving; otherwise the set before stays but for the cursors named, by id:
    // removed ones (deleted once cursorsChanged has been handled), added ones (in the set's
    // order, after every kept one) and kept ones whose position changed. generation counts the
    // deliveries of the key, so a plot tells whether it shows the set this change started from.
    struct CursorChanges
    {
        bool renewed = true;
        quint64 generation = 0;
        // The generation of the set the change started from; 0 for a renewed one.
        quint64 previous = 0;
        QList<int> removed;
        QList<int> added;
        QList<int> moved;
    };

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
        // What each cursor's properties were last set to, in the order of cursors: the next
        // delivery compares with these instead of reading the properties back.
        struct CursorState
        {
            ChannelKey channelKey;
            bool nearEnd = false;
        };
        std::vector<CursorState> states;
        double stateVelocity = 0.0;
        double stateLength = 0.0;
        // An id given twice: a change is not told by id then.
        bool repeatedIds = false;
        CursorChanges changes;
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
    // What the last delivery changed of the key's set; a renewed change for an unknown key.
    const CursorChanges& cursorChanges(int key) const;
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
                      double position, const PdEventData& event);
    // Brings the set to the events as a change of the cursors named in context->changes, where
    // the events that stay keep their order and new ones come after them; false, with nothing
    // changed, where they do not. removed receives the cursors to delete.
    bool changeCursors(MeasurementContext* context, const QList<PdEventData>& events,
                       QList<PlotCursor*>& removed);

    QHash<int, MeasurementContext*> m_contexts;
    QHash<int, MeasurementContext*> m_contextsByCursor;
    Timespan m_viewTimespan{0.0, 0.0};
    double m_timeOffset = 0.0;
    bool m_renewingCursors = false;
    // Counts the deliveries of every key: a generation is never given twice.
    quint64 m_generation = 0;
    // Getters hand out references to copies taken from the views; each stays valid until the
    // next call of the same getter.
    mutable QVector<QPointF> m_pdCopy;
    mutable QVector<QPointF> m_sensitivityCopy;
    mutable QList<Timespan> m_spansCopy;
};
