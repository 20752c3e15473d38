#pragma once

#include "plots/plotcursor.h"
#include "ui/plotscreens/uimappingevent.h"

#include <QPair>
#include <QWidget>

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

    const Ui& ui() const { return *m_ui; }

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

    Ui* m_ui = nullptr;
    bool m_overviewVisible = false;
    bool m_splitterRestored = false;
};
