#pragma once

#include "data/datacontaineruuid.h"
#include "plots/vwdplotwidget.h"
#include "ui/plotscreens/baseplotview.h"
#include "ui/plotscreens/storedload.h"
#include "viewmodels/plots/chargeplotviewmodel.h"

#include <QPointF>
#include <QVector>
#include <QWidget>

class Label;
class QGridLayout;
class Task;

// Charge and test voltage of one phase over a voltage-withstand test with the largest charge,
// the test time and the event count above the plot; live through one view model per phase or
// stored for one measurement.
class VwdPlot : public QWidget, public BaseChargeVoltagePlotView<VwdPlotWidget, VwdPlotViewModel>
{
    Q_OBJECT
public:
    struct Ui
    {
        QGridLayout* gridLayout = nullptr;
        Label* maxChargeTextLabel = nullptr;
        Label* maxChargeValueLabel = nullptr;
        Label* testTimeTextLabel = nullptr;
        Label* testTimeValueLabel = nullptr;
        Label* eventCountTextLabel = nullptr;
        Label* eventCountValueLabel = nullptr;
        VwdPlotWidget* vwd = nullptr;
    };

    explicit VwdPlot(QWidget* parent = nullptr);
    ~VwdPlot() override;

    bool isTimeDomain() const;
    const Ui& ui() const { return *m_ui; }

    // The test time as the read-out shows it.
    static QString timeSpanText(double seconds);

public slots:
    void onLoadMeasurement(Task* task, MeasurementUuid measurementId, int phaseId);
    void clearData();
    void setPhaseId(int phaseId);
    void setTimeDomain(bool isTimeDomain);
    void onChargeDataChanged(int key, int phaseId);
    void onVoltageDataChanged(int key, int phaseId);
    void onChargeDataLoaded(QVector<QPointF> values, int phaseId);
    void onVoltageDataLoaded(QVector<QPointF> values, int phaseId);
    void updateMaxChargeValue(double charge);
    void updateTimeSpanValue(double timespan);
    void updateEventCounterValue(double eventCounter);

private:
    Ui* m_ui = nullptr;
    StoredLoadKey m_loaded;
};
