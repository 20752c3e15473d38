/*
 * Shows the voltage and current curves of one phase in a single plot widget. Live points come from
 * the view model, whose signals lead to the two Changed slots; stored points are queued by
 * onLoadMeasurement and arrive in the two Loaded slots. Each of these slots hands its points to
 * the widget and then calls keepLegendDecision, so the legend stays as setLegendVisibility last
 * decided. The phase in m_loaded is used by setTask and setMeasurement, so it has to be set before
 * them.
 */
#include "ui/plotscreens/leakcurrentplot.h"

#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "plots/leakcurrentplotwidget.h"
#include "plots/legendsettings.h"
#include "ui/plotscreens/plotlegend.h"
#include "viewmodels/measurementfilter.h"
#include "viewmodels/plots/leakcurrentplotviewmodel.h"

#include <QGridLayout>
#include <QSet>

namespace {

constexpr int VoltageMeanHv = 10014;
constexpr int CurrentMeanHv = 10015;
constexpr int AnyOrigin = 3;

} // namespace

LeakCurrentPlot::LeakCurrentPlot(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
{
    setObjectName(QStringLiteral("LeakCurrentPlot"));
    resize(989, 300);
    m_ui->gridLayout = new QGridLayout(this);
    m_ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_ui->gridLayout->setContentsMargins(0, 0, 0, 0);
    m_ui->leakCurrent = new LeakCurrentPlotWidget(this);
    m_ui->leakCurrent->setObjectName(QStringLiteral("leakCurrent"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(4);
    policy.setVerticalStretch(10);
    m_ui->leakCurrent->setSizePolicy(policy);
    m_ui->gridLayout->addWidget(m_ui->leakCurrent, 0, 0, 1, 2);

    setLegendVisibility(true);
    m_viewModel = new LeakCurrentPlotViewModel;
    connect(m_viewModel, &LeakCurrentPlotViewModel::voltageChanged, this,
            &LeakCurrentPlot::onVoltageDataChanged);
    connect(m_viewModel, &LeakCurrentPlotViewModel::currentChanged, this,
            &LeakCurrentPlot::onCurrentDataChanged);
}

LeakCurrentPlot::~LeakCurrentPlot()
{
    // The view model was made without a parent and is freed here. Deleting m_ui frees just the
    // struct of pointers; the layout and the plot widget in it are children of this widget.
    delete m_viewModel;
    delete m_ui;
}

void LeakCurrentPlot::setTask(Task* task, int kind, bool latestOnly)
{
    m_viewModel->setTask(task, m_loaded.phaseId, MeasurementFilter(kind, latestOnly));
}

void LeakCurrentPlot::setMeasurement(Task* task, Measurement* measurement)
{
    m_viewModel->setTask(task, QSet<Measurement*>{measurement}, m_loaded.phaseId);
}

void LeakCurrentPlot::clearData()
{
    // One replot once every phase is empty, not one per phase.
    const QList<int> phases = GlobalConfiguration::phaseList(false, false);
    for (int i = 0; i < phases.size(); ++i)
        m_ui->leakCurrent->clearData(phases.at(i), i == phases.size() - 1);
    keepLegendDecision();
}

void LeakCurrentPlot::setPhaseId(int phaseId)
{
    m_loaded.phaseId = phaseId;
    m_ui->leakCurrent->setPhaseId(phaseId);
    keepLegendDecision();
}

// The legend shows when it was asked for, placeLegend accepted the configured code and the plot
// has data at this moment. The answer stays in m_legendShown until the next call.
void LeakCurrentPlot::setLegendVisibility(bool visible)
{
    const uint code = visible ? GlobalConfiguration::instance()->showPlotLegend() : 0;
    LegendSettings legend = m_ui->leakCurrent->legendSettings();
    const bool placed = placeLegend(legend, code);
    m_legendShown = placed && m_ui->leakCurrent->hasData();
    legend.setVisible(m_legendShown);
    m_ui->leakCurrent->setLegendSettings(legend);
}

void LeakCurrentPlot::keepLegendDecision()
{
    LegendSettings legend = m_ui->leakCurrent->legendSettings();
    // Where the widget already agrees its settings are left alone, which matters because this runs
    // after each change of the points.
    if (legend.isVisible() == m_legendShown)
        return;
    legend.setVisible(m_legendShown);
    m_ui->leakCurrent->setLegendSettings(legend);
}

void LeakCurrentPlot::onVoltageDataChanged(int key, int phaseId)
{
    m_ui->leakCurrent->setVoltageData(m_viewModel->voltagePoints(key), phaseId, true);
    keepLegendDecision();
}

void LeakCurrentPlot::onCurrentDataChanged(int key, int phaseId)
{
    m_ui->leakCurrent->setCurrentData(m_viewModel->currentPoints(key), phaseId, true);
    keepLegendDecision();
}

void LeakCurrentPlot::onVoltageDataLoaded(QVector<QPointF> values, int phaseId)
{
    m_ui->leakCurrent->setVoltageData(values, phaseId, true);
    keepLegendDecision();
}

void LeakCurrentPlot::onCurrentDataLoaded(QVector<QPointF> values, int phaseId)
{
    m_ui->leakCurrent->setCurrentData(values, phaseId, true);
    keepLegendDecision();
}

void LeakCurrentPlot::onLoadMeasurement(Task* task, MeasurementUuid measurementId, int phaseId)
{
    if (!task)
        return;
    Measurement* measurement = task->measurement(measurementId);
    if (!measurement)
        return;
    // A request that counts as a repeat ends here, before clearData would empty the curves on
    // screen.
    if (m_loaded.isRepeat(task->entityId(), measurementId, phaseId))
        return;
    const QSharedPointer<Data> data = measurement->data();
    if (!data || !data->phaseIds().contains(phaseId))
        return;
    // Nothing is cleared until the measurement is known to have this phase, so a request that
    // fails one of the checks above leaves the old curves in place.
    clearData();
    setPhaseId(phaseId);
    QList<QPair<AbstractChannel*, StoredPointsReceiver>> loads;
    for (AbstractChannel* channel : data->findChannels(AnyOrigin, VoltageMeanHv, phaseId)) {
        // The receiver captures nothing and gets the plot back as its first argument. The cast
        // holds because queueStoredChannelLoad is given this plot below.
        loads.append(qMakePair(
            channel,
            StoredPointsReceiver([](QObject* plot, const QVector<QPointF>& values, int phase) {
                static_cast<LeakCurrentPlot*>(plot)->onVoltageDataLoaded(values, phase);
            })));
    }
    for (AbstractChannel* channel : data->findChannels(AnyOrigin, CurrentMeanHv, phaseId)) {
        loads.append(qMakePair(
            channel,
            StoredPointsReceiver([](QObject* plot, const QVector<QPointF>& values, int phase) {
                static_cast<LeakCurrentPlot*>(plot)->onCurrentDataLoaded(values, phase);
            })));
    }
    for (const auto& load : qAsConst(loads))
        queueStoredChannelLoad(measurement, load.first, phaseId, this, load.second);
}
