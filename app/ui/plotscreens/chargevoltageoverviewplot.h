/*
 * Declares the overview strip and the small tracker that does its time arithmetic. The widget's
 * slots feed the tracker with chunk spans, frequency and period counts, and read back the window
 * width and the span to show. ChargeVoltagePlot listens to windowMoved to move the detail plot,
 * and hands the detail plot's extinction voltage cursor to showPdevCursor and hidePdevCursor.
 */
#pragma once

#include "data/timespan.h"
#include "devices/operationmode.h"
#include "plots/legendsettings.h"
#include "plots/plotcursor.h"
#include "plots/scopeoverviewplotwidget.h"
#include "ui/plotscreens/baseplotview.h"
#include "ui/plotscreens/uimappingevent.h"
#include "viewmodels/plots/chargeplotviewmodel.h"

#include <QColor>
#include <QHash>
#include <QMetaObject>
#include <QPair>
#include <QWidget>

class QScrollBar;
class QTimer;
class QVBoxLayout;

// Where the overview's window may go: the charge chunks and, in the sine modes, the voltage
// periods.
struct OverviewWindowTracker
{
    static double clampedFrequency(double frequency);
    // One period at frequency 50 is 0.02; the defaults give 1 / 0.1 = 10.
    double windowWidth() const { return periodsPerWindow / clampedFrequency(frequency); }
    // With a width of 10, a time of 25 gives a start of 20, so the window runs from 20 to 30.
    double centredStart(double t) const { return t - windowWidth() / 2; }
    Timespan overviewSpan(int operationMode, bool eventSet) const;

    ScopeOverviewPlotWidget* plot = nullptr;
    // Kept sorted by begin, and replaced as a whole by the latest report, whichever phase it comes
    // from.
    QList<Timespan> chunkSpans;
    // Until this is set, frequency is only a default and setEvent does not place the window.
    bool frequencyKnown = false;
    double frequency = 0.1;
    // Read only in the sine modes, where onOperationModeChanged has set it to 2.
    double periodsShown = 1.0;
    double periodsPerWindow = 1.0;
};

// The strip above the charge-voltage detail plot: one chunk (in the sine modes two voltage
// periods) with the movable window and a chunk scroll bar.
class ChargeVoltageOverviewPlot
    : public QWidget,
      public BaseChargeVoltagePlotView<ScopeOverviewPlotWidget, ChargePlotViewModel>
{
    Q_OBJECT
public:
    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        QWidget* overview = nullptr;
        QVBoxLayout* verticalLayout_2 = nullptr;
        ScopeOverviewPlotWidget* scopeOverviewPlot = nullptr;
        QScrollBar* horizontalScrollBar = nullptr;
    };

    explicit ChargeVoltageOverviewPlot(QWidget* parent = nullptr);
    ~ChargeVoltageOverviewPlot() override;

    void setAllPhasesVisible(bool visible);
    void setVoltageVisible(bool visible);
    bool setEvent(UiMappingEvent event);
    void setLegendSettings(const LegendSettings& settings);

    const Ui& ui() const { return *m_ui; }
    const OverviewWindowTracker& tracker() const { return m_tracker; }
    int selectedChunk() const { return m_selectedChunk; }
    int operationMode() const { return m_operationMode; }
    double zeroCrossingTime() const { return m_zeroCrossingTime; }

signals:
    void windowMoved(double start, double end);

public slots:
    void showPdevCursor(QPair<PlotCursor*, CursorType> cursorPair);
    void hidePdevCursor(QPair<PlotCursor*, CursorType> cursorPair);
    void onPlotDoubleClicked(QPointF point, Qt::MouseButton button);
    void onFrequencyChanged(double frequency);
    void onWindowMoved(double start, double end);
    void onPdevCursorMoved(double extinctionTime);
    void selectChunk(int chunkIndex);
    void onChargeTimeSpanChanged(int key, int phaseId);
    void onChargeDataChanged(int key, int phaseId);
    void onChargeDataRemoved(int key, int phaseId);
    void onVoltageDataChanged(int key, int phaseId);
    void onVoltageDataRemoved(int key, int phaseId);
    void onZeroCrossingTimeChanged(int key, int phaseId);
    void onOperationModeChanged(OperationMode operationMode);
    void initPlotSettings();
    void setWindowToZeroCrossingTime();

private:
    ChargePlotViewModel* createViewModel();
    bool isEventSet() const { return m_event.event != nullptr; }
    void updateScrollBar();
    void setWindowStart(double start);

    Ui* m_ui = nullptr;
    // Index into the tracker's chunkSpans, or -1 when no chunk is selected.
    int m_selectedChunk = -1;
    int m_operationMode = -1;
    OverviewWindowTracker m_tracker;
    double m_zeroCrossingTime = 0.0;
    // The window's colour from before a sine mode made it transparent.
    QColor m_savedWindowColor;
    // Kept so that a later frequency change can centre the window on the event again.
    UiMappingEvent m_event;
    QTimer* m_zeroCrossingTimer = nullptr;
    // Keyed by cursor id, so hiding one cursor cuts only its own connection.
    QHash<int, QMetaObject::Connection> m_pdevConnections;
};
