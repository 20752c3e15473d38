#pragma once

#include "data/datacontaineruuid.h"
#include "ui/plotscreens/storedload.h"

#include <QPointF>
#include <QVector>
#include <QWidget>

class LeakCurrentPlotViewModel;
class LeakCurrentPlotWidget;
class Measurement;
class QGridLayout;
class Task;

// The HV source's mean test voltage and leakage current of one phase, live through its view
// model or stored for one measurement.
class LeakCurrentPlot : public QWidget
{
    Q_OBJECT
public:
    struct Ui
    {
        QGridLayout* gridLayout = nullptr;
        LeakCurrentPlotWidget* leakCurrent = nullptr;
    };

    explicit LeakCurrentPlot(QWidget* parent = nullptr);
    ~LeakCurrentPlot() override;

    void setTask(Task* task, int kind, bool latestOnly);
    void setMeasurement(Task* task, Measurement* measurement);

    const Ui& ui() const { return *m_ui; }
    LeakCurrentPlotViewModel* viewModel() const { return m_viewModel; }
    int phaseId() const { return m_loaded.phaseId; }

public slots:
    void onLoadMeasurement(Task* task, MeasurementUuid measurementId, int phaseId);
    void clearData();
    void setPhaseId(int phaseId);
    void setLegendVisibility(bool visible);
    void onCurrentDataChanged(int key, int phaseId);
    void onVoltageDataChanged(int key, int phaseId);
    void onCurrentDataLoaded(QVector<QPointF> values, int phaseId);
    void onVoltageDataLoaded(QVector<QPointF> values, int phaseId);

private:
    // The widget shows its legend whenever it has data; the plot's rule decides instead.
    void keepLegendDecision();

    Ui* m_ui = nullptr;
    bool m_legendShown = false;
    LeakCurrentPlotViewModel* m_viewModel = nullptr;
    StoredLoadKey m_loaded;
};
