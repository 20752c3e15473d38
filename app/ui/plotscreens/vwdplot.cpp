/*
 * Shows charge and voltage of a test in one plot under a row of three read-outs, and feeds that
 * plot along two paths. Live data is announced by a view model per phase and fetched by key with
 * curveData. Stored data is queued by onLoadMeasurement and comes back through the two loaded
 * slots. Both paths end in the same setters of the plot widget, and the signals of that widget
 * refresh the read-outs.
 */
#include "ui/plotscreens/vwdplot.h"

#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/displaytexts.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "ui/kit/label.h"

#include <QGridLayout>
#include <QLocale>

#include <cmath>

namespace {

// Stored channels with either of these semantics go to the charge curve; a channel with any other
// semantic is drawn as voltage.
constexpr int ChargeVwd = 10009;
constexpr int ChargeVwdFiltered = 10016;

} // namespace

VwdPlot::VwdPlot(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
{
    setObjectName(QStringLiteral("VwdPlot"));
    resize(989, 300);
    Ui& ui = *m_ui;
    ui.gridLayout = new QGridLayout(this);
    ui.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui.gridLayout->setContentsMargins(0, 0, 0, 0);
    auto makeLabel = [this](const char* name, const QString& text, bool caption) {
        auto* label = new Label(text, this);
        label->setObjectName(QLatin1String(name));
        if (caption)
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    ui.maxChargeTextLabel = makeLabel("maxChargeTextLabel", tr("Max Charge:"), true);
    // The number is a placeholder, as in the other two value labels; the update calls at the end
    // of the constructor overwrite it.
    ui.maxChargeValueLabel = makeLabel("maxChargeValueLabel", QStringLiteral("1000 pC"), false);
    ui.testTimeTextLabel = makeLabel("testTimeTextLabel", tr("Test time:"), true);
    ui.testTimeValueLabel = makeLabel("testTimeValueLabel", QStringLiteral("20:00 min"), false);
    ui.eventCountTextLabel = makeLabel("eventCountTextLabel", tr("Event counter:"), true);
    ui.eventCountValueLabel = makeLabel("eventCountValueLabel", QStringLiteral("12"), false);
    ui.gridLayout->addWidget(ui.maxChargeTextLabel, 0, 0);
    ui.gridLayout->addWidget(ui.maxChargeValueLabel, 0, 1);
    ui.gridLayout->addWidget(ui.testTimeTextLabel, 0, 2);
    ui.gridLayout->addWidget(ui.testTimeValueLabel, 0, 3);
    ui.gridLayout->addWidget(ui.eventCountTextLabel, 0, 4);
    ui.gridLayout->addWidget(ui.eventCountValueLabel, 0, 5);
    ui.vwd = new VwdPlotWidget(this);
    ui.vwd->setObjectName(QStringLiteral("vwd"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(4);
    policy.setVerticalStretch(10);
    ui.vwd->setSizePolicy(policy);
    // Row 1 spans all six columns, so the plot lies below the three pairs of caption and value.
    ui.gridLayout->addWidget(ui.vwd, 1, 0, 1, 6);
    plotWidget = ui.vwd;

    for (int phase : GlobalConfiguration::phaseList(false, false)) {
        auto* model = new VwdPlotViewModel;
        // Connected before addViewModel, so a change signalled while the model is being added
        // already reaches the slots.
        connect(model, &VwdPlotViewModel::chargeChanged, this, &VwdPlot::onChargeDataChanged);
        connect(model, &VwdPlotViewModel::voltageChanged, this, &VwdPlot::onVoltageDataChanged);
        addViewModel(phase, phase, model);
    }

    // The signals connected below report later changes only, so the starting values are read once
    // here.
    updateEventCounterValue(ui.vwd->dataCount());
    updateMaxChargeValue(ui.vwd->maxCharge());
    updateTimeSpanValue(ui.vwd->timeSpan());
    connect(ui.vwd, &VwdPlotWidget::timeSpanChanged, this, &VwdPlot::updateTimeSpanValue);
    connect(ui.vwd, &VwdPlotWidget::maxChargeChanged, this, &VwdPlot::updateMaxChargeValue);
    connect(ui.vwd, &VwdPlotWidget::eventCounterChanged, this, &VwdPlot::updateEventCounterValue);
}

VwdPlot::~VwdPlot()
{
    // Frees only the struct of pointers. The labels and the plot are children of this widget and
    // are deleted afterwards by the QWidget destructor.
    delete m_ui;
    m_ui = nullptr;
}

bool VwdPlot::isTimeDomain() const
{
    return m_ui->vwd->isTimeDomain();
}

void VwdPlot::setPhaseId(int phaseId)
{
    m_ui->vwd->setPhaseId(phaseId);
}

void VwdPlot::setTimeDomain(bool isTimeDomain)
{
    m_ui->vwd->setTimeDomain(isTimeDomain);
}

void VwdPlot::clearData()
{
    // One replot once every phase is empty, not one per phase.
    const QList<int> phases = GlobalConfiguration::phaseList(false, false);
    // With three phases the second argument runs false, false, true.
    for (int i = 0; i < phases.size(); ++i)
        m_ui->vwd->clearData(phases.at(i), i == phases.size() - 1);
}

void VwdPlot::onChargeDataChanged(int key, int phaseId)
{
    // The last argument of curveData picks the curve: 0 is charge here, 1 is voltage in
    // onVoltageDataChanged.
    m_ui->vwd->setChargeData(curveData(key, phaseId, 0), phaseId);
}

void VwdPlot::onVoltageDataChanged(int key, int phaseId)
{
    m_ui->vwd->setVoltageData(curveData(key, phaseId, 1), phaseId);
}

void VwdPlot::onChargeDataLoaded(QVector<QPointF> values, int phaseId)
{
    m_ui->vwd->setChargeData(values, phaseId);
}

void VwdPlot::onVoltageDataLoaded(QVector<QPointF> values, int phaseId)
{
    m_ui->vwd->setVoltageData(values, phaseId);
}

void VwdPlot::onLoadMeasurement(Task* task, MeasurementUuid measurementId, int phaseId)
{
    if (!task)
        return;
    Measurement* measurement = task->measurement(measurementId);
    if (!measurement)
        return;
    // Tested before clearData, so a repeated request leaves the curves on show untouched.
    if (m_loaded.isRepeat(task->entityId(), measurementId, phaseId))
        return;
    if (!measurement->data() || !measurement->data()->phaseIds().contains(phaseId))
        return;
    // The old curves go before the loads are queued. Each channel is delivered on its own, and a
    // missing one would otherwise leave its previous curve beside the new data.
    clearData();
    m_ui->vwd->setPhaseId(phaseId);
    const QPair<AbstractChannel*, AbstractChannel*> channels = measurement->vwdChannels(phaseId);
    for (AbstractChannel* channel : {channels.first, channels.second}) {
        if (!channel)
            continue;
        // The callback captures nothing and gets the plot back as a QObject. The cast holds
        // because this is the object handed to queueStoredChannelLoad.
        StoredPointsReceiver deliver = [](QObject* plot, const QVector<QPointF>& values,
                                          int phase) {
            static_cast<VwdPlot*>(plot)->onVoltageDataLoaded(values, phase);
        };
        if (channel->semantic() == ChargeVwd || channel->semantic() == ChargeVwdFiltered) {
            deliver = [](QObject* plot, const QVector<QPointF>& values, int phase) {
                static_cast<VwdPlot*>(plot)->onChargeDataLoaded(values, phase);
            };
        }
        queueStoredChannelLoad(measurement, channel, phaseId, this, deliver);
    }
}

void VwdPlot::updateMaxChargeValue(double charge)
{
    // NaN and infinity mean that there is no charge to show, which is kept apart from a true zero.
    if (!std::isfinite(charge)) {
        m_ui->maxChargeValueLabel->setText(noValueText());
        return;
    }
    // Coulomb to picocoulomb, with negative values raised to 0: 2.504e-10 C becomes 250.4 and
    // reads 250 pC.
    const double picocoulomb = std::max(charge * 1e12, 0.0);
    m_ui->maxChargeValueLabel->setText(QLocale().toString(std::round(picocoulomb), 'f', 0) +
                                       QStringLiteral(" pC"));
}

void VwdPlot::updateEventCounterValue(double eventCounter)
{
    // The count arrives as a double; the g format drops trailing zeros, so 12.0 reads 12.
    m_ui->eventCountValueLabel->setText(
        std::isfinite(eventCounter) ? QString::number(eventCounter, 'g', 6) : noValueText());
}

// Fractions of a second are cut off, and the largest unit in use picks the format: 42.9 gives "42
// s", 75 gives "01:15 min" and 90061 gives "25:01:01 hour". Zero, negative and non-finite input
// gives "00 s".
QString VwdPlot::timeSpanText(double seconds)
{
    // Whole hours without wrapping at a day: a 25-hour test reads 25 hours.
    const qint64 whole = std::isfinite(seconds) && seconds > 0.0 ? qint64(seconds) : 0;
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 secs = whole % 60;
    // Two is a minimum width: 5 becomes 05, while 100 hours keep their three digits.
    auto two = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    if (hours == 0 && minutes == 0)
        return two(secs) + QLatin1Char(' ') + tr("s");
    if (hours != 0)
        return QStringLiteral("%1:%2:%3 ").arg(two(hours), two(minutes), two(secs)) + tr("hour");
    return QStringLiteral("%1:%2 ").arg(two(minutes), two(secs)) + tr("min");
}

void VwdPlot::updateTimeSpanValue(double timespan)
{
    m_ui->testTimeValueLabel->setText(timeSpanText(timespan));
}
