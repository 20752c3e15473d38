#pragma once

#include "data/timespan.h"
#include "plots/abstractplotwidget.h"
#include "plots/plotcursor.h"
#include "plots/windowsettings.h"
#include "ui/plotscreens/calibrationcurveviewmodel.h"
#include "ui/plotscreens/uimappingevent.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <memory>

class MappingPlotViewModel;
class Measurement;
class PushButton;
class QHBoxLayout;
class QScrollBar;
class QVBoxLayout;
class ScopeOverviewPlotWidget;
class ScopePlotWidget;
class Splitter;
class Task;
class TdrPlotViewModel;

// Pulses and their reflections along the time axis: an overview strip of one recorded chunk per
// phase with the cursors of its PD events, and a detail plot of the window the operator moves or
// of the event chosen in the mapping plot. The plot keeps no measurement data; its view models
// extract what the windows show.
class TdrPlot : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor distanceCursorColor READ distanceCursorColor WRITE setDistanceCursorColor
                   NOTIFY distanceCursorColorChanged)

public:
    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        Splitter* overviewDetailsSplitter = nullptr;
        QWidget* overview = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        PushButton* prevEventButton = nullptr;
        QVBoxLayout* overviewPlotLayout = nullptr;
        // Made when the overview is first shown: screens that never show it do not pay for it.
        ScopeOverviewPlotWidget* scopeOverviewPlot = nullptr;
        QScrollBar* horizontalScrollBar = nullptr;
        PushButton* nextEventButton = nullptr;
        ScopePlotWidget* scopeDetailsPlot = nullptr;
    };

    explicit TdrPlot(QWidget* parent = nullptr);
    ~TdrPlot() override;

    void setTask(Task* task, int semantic, bool latestOnly);
    void setMeasurement(Task* task, Measurement* measurement);
    void setPreMeasuringCableIncluded(bool included);
    void setEventCursorsMovable(bool movable);
    void setOverviewCursorMask(int mask);
    void setEventButtonsVisible(bool visible);
    void setChargeAxis(const QString& title, const QString& unit);
    void setInteractionEnabled(bool enabled);
    void clearSensitivityCurves();
    bool isCalibrationCurveVisible() const;
    bool isOverviewVisible() const { return m_overviewVisible; }
    bool eventCursorsMovable() const { return m_eventCursorsMovable; }
    int overviewCursorMask() const { return m_overviewCursorMask; }
    bool isPreMeasuringCableIncluded() const { return m_preMeasuringCableIncluded; }
    bool calibrationFailed() const { return m_unclassifiedEvent; }
    QColor distanceCursorColor() const { return m_distanceCursorColor; }
    void setDistanceCursorColor(const QColor& color);

    // For hosts and tests that look at the parts.
    const Ui& ui() const { return *m_ui; }
    TdrPlotViewModel* overviewModel(int phase) const { return m_overviewModels.value(phase); }
    TdrPlotViewModel* detailModel(int phase) const { return m_detailModels.value(phase); }
    MappingPlotViewModel* mappingModel(int phase) const { return m_mappingModels.value(phase); }
    CalibrationCurveViewModel& calibrationCurveModel() { return m_calibrationCurveModel; }
    PlotCursor* distanceCursor() const { return m_distanceCursor; }
    double preTriggerFactor() const { return m_preTriggerFactor; }
    double windowWidth() const { return m_windowWidth; }
    int currentChunk() const { return m_currentChunk; }
    int currentEvent() const { return m_currentEvent; }
    bool isEventViewActive() const { return m_eventViewActive; }
    QList<int> detailEventCursorIds() const { return m_detailEventCursorIds; }
    // How the strip and the detail plot took the cursor sets their models reported: by the
    // cursors a change concerns, or as a whole set. For tests and benchmarks, which tell the
    // costs apart by them.
    struct CursorSetPaths
    {
        int changed = 0;
        int whole = 0;
    };
    const CursorSetPaths& overviewCursorPaths() const { return m_overviewPaths; }
    const CursorSetPaths& detailCursorPaths() const { return m_detailPaths; }
    // The detail window of an event with arrivals a and b for the width, at the current factor.
    Timespan detailWindow(double a, double b, double width);
    // The label text of a distance of x seconds after the detail axis offset.
    QString distanceLabel(double x) const;
    void goToEvent(int index, bool last);

signals:
    void eventSelected();
    void zoomOutReset();
    void distanceCursorColorChanged();

public slots:
    void setOverviewVisible(bool visible);
    void setCalibrationCurveVisible(bool visible);
    void setLegendVisibility(bool visible);
    void setDistanceCursorVisibility(bool enabled);
    bool setEvent(UiMappingEvent uiMappingEvent);
    void setUseCalibratedCableData(bool enable);
    // Scales distances with the length (m) and full velocity (m/s) a calibration being recorded
    // found, in place of the cable's; not both positive: the cable's again.
    void setMeasuredCableData(double length, double velocity);
    void setChargeAxisLabelVisible(bool visible);
    void onZoomOutStateChanged(int zoomState);

public slots:
    void onCalibrationCursorDataChanged(int key, int phaseId);
    void onChunkTimespansChanged(int key, int phaseId);
    void onCalibrationEventChanged(int phaseId);
    void onNextChunk();
    void onNextEvent();
    void onOverviewWindowAreaMoved(double start, double end);
    void onOverviewDoubleClicked(QPointF point, Qt::MouseButton button);
    void onPreviousChunk();
    void onPreviousEvent();
    void onRemoveCursorsOverview(int key, int phaseId);
    void onRemoveCursorsDetails(int key, int phaseId);
    void onRemovePdDetails(int key, int phaseId);
    void onRemoveSensitivityDetails(int key, int phaseId);
    void onRemoveOverview(int key, int phaseId);
    void onShowCursorsOverview(int key, int phaseId);
    void onShowCursorsDetails(int key, int phaseId);
    void onShowPdDetails(int key, int phaseId);
    void onShowSensitivityDetails(int key, int phaseId);
    void onShowOverview(int key, int phaseId);
    void onWidthChanged(double width);
    void selectChunk(int chunkIndex);
    void onZoomChanged(int axisId);
    void onRemoveCalibrationCurve(int key);
    void onShowCalibrationCurve(int key);
    void onCursorMoved(int id, QPointF point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void setUpAxes();
    void afterZoomStep();
    void applyDetailAxisRange(int axisId, const QRectF& rect);
    void sortChunks();
    void rebuildEventTimes();
    int currentEventIndex();
    bool isEventInWindow();
    void updateNavigation(int chunkCount);
    void updateDistanceCursorLabel(double x);
    void updatePairLabels(int cursorId, bool refresh = true);
    void refreshAllPairLabels();
    void setDetailCursorLabel(int id, const QString& label, bool refresh);
    QString formatDistance(double meters) const;
    // Of the ids the detail showed before a renewal, those whose items the new set keeps.
    QSet<int> keptDetailCursors(TdrPlotViewModel* model, int key, const QList<int>& before,
                                const PlotCursorPairList& cursors, const QSet<int>& hidden,
                                const QSet<int>& paired) const;
    void finishDetailRenewal();
    // Applies a change of the shown set as the model names it, at the cost of the cursors it
    // concerns; false, with nothing changed, where the plot does not show the set the change
    // started from as it would show it fresh.
    bool changeOverviewCursors(TdrPlotViewModel* model, int key);
    bool changeDetailCursors(TdrPlotViewModel* model, int key);
    // The label text of a detail cursor; empty without its item.
    QString cursorLabel(int id) const;
    // The overview's window: the strip's own once it is made (a drag moves it), the plot's until
    // then. Moves reach onOverviewWindowAreaMoved either way.
    double overviewWindowStart() const;
    double overviewWindowWidth() const;
    void setOverviewWindowStart(double start);
    void setOverviewWindowWidth(double width);
    // With the cursors of the last set, where no one shows them after.
    void makeOverviewPlot(bool withCursors);
    void showOverviewCursors(const PlotCursorPairList& cursors);
    // The curves of the key on the strip, when it is made.
    void showOverviewCurves(int key, int phaseId, const QVector<QPointF>& points,
                            const QVector<QPointF>& sensitivity);
    QString splitterKey() const;

    Ui* m_ui = nullptr;
    QHash<int, TdrPlotViewModel*> m_overviewModels;
    QHash<int, TdrPlotViewModel*> m_detailModels;
    QHash<int, MappingPlotViewModel*> m_mappingModels;
    CalibrationCurveViewModel m_calibrationCurveModel;
    bool m_eventViewActive = false;
    QRectF m_pdBoundingRect;
    bool m_eventCursorsMovable = true;
    QList<int> m_detailEventCursorIds;
    // While a detail model renews its cursors: the ids of the set it takes off, whose items
    // wait for the new set.
    TdrPlotViewModel* m_renewingDetailModel = nullptr;
    int m_renewingDetailKey = -1;
    QList<int> m_renewingDetailIds;
    // What the detail's pair labels were last written from.
    struct LabelInputs
    {
        bool model = false;
        double length = 0.0;
        double velocity = 0.0;
        int unitSystem = -1;
        bool operator==(const LabelInputs& other) const
        {
            return model == other.model && length == other.length && velocity == other.velocity &&
                   unitSystem == other.unitSystem;
        }
    };
    LabelInputs m_labelInputs;
    // Which set of which model a plot shows, by the model's generation of it, so that a change
    // of that set reaches the plot as a change; a null model where it shows none of them.
    struct ShownSet
    {
        const TdrPlotViewModel* model = nullptr;
        int key = -1;
        quint64 generation = 0;
        bool shows(const TdrPlotViewModel* m, int k, quint64 g) const
        {
            return model && model == m && key == k && generation == g;
        }
    };
    ShownSet m_overviewShown;
    ShownSet m_detailShown;
    CursorSetPaths m_overviewPaths;
    CursorSetPaths m_detailPaths;
    // Of the detail's filter, what the shown set was chosen with.
    bool m_detailShownFiltered = false;
    int m_detailShownEventId = 0;
    bool m_overviewVisible = false;
    int m_overviewKey = -1;
    int m_overviewPhase = -1;
    bool m_overviewPlotWanted = false;
    // Holds the strip's replots while its model renews the cursor set.
    std::unique_ptr<AbstractPlotWidget::ReplotBatch> m_overviewRenewal;
    // The overview's window until the strip is made, which takes it over.
    WindowSettings m_overviewWindow;
    // The keys with curves on the overview, in the order they came, with their phases: what a
    // strip made later shows, in the same drawing order.
    QList<int> m_overviewCurveKeys;
    QHash<int, int> m_overviewCurvePhases;
    // Keys whose sensitivity curve was taken off the overview while their data stayed.
    QSet<int> m_overviewSensitivityCleared;
    int m_detailKey = -1;
    QHash<int, QList<double>> m_eventTimesByPhase;
    QHash<int, Timespan> m_eventSpans;
    QList<double> m_eventTimes;
    bool m_eventTimesDirty = true;
    int m_overviewCursorMask = 3;
    QList<Timespan> m_chunkTimespans;
    bool m_chunkTimespansDirty = true;
    int m_cursorKey = -1;
    int m_cursorPhase = -1;
    int m_currentChunk = -1;
    int m_currentEvent = 0;
    bool m_selectLastEvent = false;
    UiMappingEvent m_selectedEvent;
    int m_selectedEventId = 0;
    double m_preTriggerWidth = 0.0;
    double m_windowWidth = 0.0;
    bool m_unclassifiedEvent = false;
    PlotCursor* m_distanceCursor = nullptr;
    QColor m_distanceCursorColor;
    bool m_zoomedOut = false;
    bool m_ignoreZoomOutState = false;
    double m_preTriggerFactor = 0.1;
    bool m_splitterRestored = false;
    bool m_preMeasuringCableIncluded = false;
};
