#pragma once

#include "plots/plotcursor.h"
#include "ui/plotscreens/uimappingevent.h"

#include <QPair>
#include <QWidget>

#include <functional>
#include <vector>

class ChargeVoltageDetailsPlot;
class ChargeVoltageOverviewPlot;
class Measurement;
class QVBoxLayout;
class Splitter;
class Task;

// Apparent charge and test voltage over time: an overview strip with a movable window above the
// detail plot of the window. Every operation goes on to the two views.
class ChargeVoltagePlot : public QWidget
{
    Q_OBJECT
public:
    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        Splitter* overviewDetailsSplitter = nullptr;
        ChargeVoltageOverviewPlot* overviewPlot = nullptr;
        ChargeVoltageDetailsPlot* scopeDetailsPlot = nullptr;
    };

    explicit ChargeVoltagePlot(QWidget* parent = nullptr);
    ~ChargeVoltagePlot() override;

    bool isOverviewVisible() const { return m_overviewVisible; }
    void setOverviewVisible(bool visible);
    void setAllPhasesVisible(bool visible);
    void setChargeAxisLabelVisible(bool visible);
    bool setChargeCursorVisible(bool visible);
    bool setEvent(const UiMappingEvent& event);
    void setLegendVisibility(bool visible);
    void setMaxCharge(double maxCharge);
    void setMeasurement(Task* task, Measurement* measurement);
    void setTask(Task* task, int semantic, bool latestOnly);
    void setUseCalibratedCableData(bool use);
    void setVoltageVisible(bool visible);
    void setWholeTimeRange(bool on);

    // Makes the overview first where it is still to come.
    const Ui& ui();

signals:
    void chargeCursorValueChanged(qreal value);

public slots:
    void showPdevCursor(bool showPDEVcursor);
    void hidePdevCursor();
    void onPdevCursorVisibilityToggled(QPair<PlotCursor*, CursorType> cursorPair, bool visible);
    void onOverviewWindowAreaMoved(double start, double end);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString splitterKey() const;
    void makeOverview();
    // The overview, made now where it is still to come.
    ChargeVoltageOverviewPlot* overview();
    // Runs at once on the overview, or in its order when the overview comes.
    void onOverview(std::function<void(ChargeVoltageOverviewPlot*)> call);
    void placeOverviewInFocusChain();
    void restoreSplitter();

    Ui* m_ui = nullptr;
    bool m_overviewVisible = false;
    bool m_shown = false;
    bool m_splitterRestored = false;
    bool m_overviewPosted = false;
    std::vector<std::function<void(ChargeVoltageOverviewPlot*)>> m_overviewCalls;
};
