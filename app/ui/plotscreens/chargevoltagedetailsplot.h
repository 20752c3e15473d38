#pragma once

#include "data/timespan.h"
#include "devices/operationmode.h"
#include "plots/legendsettings.h"
#include "plots/plotcursor.h"
#include "plots/scopeplotwidget.h"
#include "ui/plotscreens/baseplotview.h"
#include "viewmodels/plots/chargeplotviewmodel.h"

#include <QPair>
#include <QWidget>

class QVBoxLayout;

// The window's time range of a charge-voltage plot: charge as sticks on the left axis, test
// voltage as a line on a symmetric right axis, the PD extinction voltage cursor and a charge
// cursor at the largest charge.
class ChargeVoltageDetailsPlot
    : public QWidget,
      public BaseChargeVoltagePlotView<ScopePlotWidget, ChargePlotViewModel>
{
    Q_OBJECT
public:
    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        ScopePlotWidget* scopeDetailsPlot = nullptr;
    };

    explicit ChargeVoltageDetailsPlot(QWidget* parent = nullptr);
    ~ChargeVoltageDetailsPlot() override;

    void resetViewTimespans() override;
    void setAllPhasesVisible(bool visible);
    void setChargeAxisLabelVisible(bool visible);
    bool setChargeCursorVisible(bool visible);
    void setVoltageVisible(bool visible);
    void setWholeTimeRange(bool on);
    bool isWholeTimeRange() const { return m_wholeTimeRange; }
    void applyWindow(const Timespan& timespan);
    LegendSettings legendSettings() const;
    void setLegendSettings(const LegendSettings& settings);
    PlotCursor* chargeCursor() const { return m_chargeCursor; }
    int operationMode() const { return m_operationMode; }
    ScopePlotWidget* scopeDetailsPlot() const { return m_ui->scopeDetailsPlot; }

signals:
    void chargeCursorValueChanged(qreal value);
    void pdevCursorAdded(QPair<PlotCursor*, CursorType> cursorPair);
    void pdevCursorRemoved(QPair<PlotCursor*, CursorType> cursorPair);
    void pdevCursorVisibilityToggled(QPair<PlotCursor*, CursorType> cursorPair, bool visible);

public slots:
    void showPdevCursor(bool showPDEVcursor);
    void hidePdevCursor();
    void onChargeDataChanged(int key, int phaseId);
    void onVoltageDataChanged(int key, int phaseId);
    void onChargeDataRemoved(int key, int phaseId);
    void onVoltageDataRemoved(int key, int phaseId);
    void onPdevCursorAdded(int key, int phaseId);
    void onPdevCursorRemoved(int key, int phaseId);
    void onOperationModeChanged(OperationMode operationMode);

private:
    ChargePlotViewModel* createViewModel();
    QPair<PlotCursor*, CursorType> pdevCursorPair() const;

    Ui* m_ui = nullptr;
    int m_pdevCursorKey = -1;
    int m_pdevCursorPhase = -1;
    PlotCursor* m_chargeCursor = nullptr;
    bool m_chargeCursorVisible = false;
    int m_operationMode = -1;
    bool m_wholeTimeRange = false;
    // The overview's window last applied: the span the plot shows until the overview moves it.
    Timespan m_window;
};
