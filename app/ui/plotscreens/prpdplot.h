#pragma once

#include "processing/kernels/prpddatafilter.h"
#include "ui/plotscreens/uimappingevent.h"

#include <QList>
#include <QWidget>

class Measurement;
class PlotCursor;
class PrPdPlotViewModel;
class PrPdPlotWidget;
class Label;
class QHBoxLayout;
class QVBoxLayout;
class Task;

// The phase-resolved PD pattern of one phase with a charge threshold the operator drags to cut
// small discharges out of it, live for the running measurement or stored for a task.
class PrPdPlot : public QWidget
{
    Q_OBJECT
public:
    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        // Shown while the selected events cannot restrict the pattern.
        Label* unfilteredLabel = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        PrPdPlotWidget* prpd = nullptr;
    };

    explicit PrPdPlot(QWidget* parent = nullptr);
    ~PrPdPlot() override;

    void setChargeThresholdCursorEnabled(bool enabled);
    void setMeasurement(Task* task, Measurement* measurement, int phaseId);
    void setTask(Task* task, int phaseId);
    void setFilterEvents(const QList<UiMappingEvent>& events);
    void clearAxisTitles();

    const Ui& ui() const { return *m_ui; }
    PrPdPlotViewModel* viewModel() const { return m_viewModel; }
    PlotCursor* thresholdCursor() const { return m_thresholdCursor; }
    bool isLive() const { return m_live; }
    // The events the pattern is restricted to; empty for no restriction.
    const QList<PrPdFilterEvent>& filterEvents() const { return m_filterEvents; }

public slots:
    void onChargeThresholdChanged(double threshold);
    void onPrPdDataChanged(int key);

private:
    void onMissingForSelectionChanged(const QStringList& missing);
    void clearDisplay();
    void drawPattern(int phaseId);

    Ui* m_ui = nullptr;
    PrPdPlotViewModel* m_viewModel = nullptr;
    PlotCursor* m_thresholdCursor = nullptr;
    QList<PrPdFilterEvent> m_filterEvents;
    bool m_live = false;
};
