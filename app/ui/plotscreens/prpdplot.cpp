/*
 * Shows the pattern of one phase, computed by a view model that the plot owns. setMeasurement
 * opens a live view and setTask a stored one; both hand the source to the model, set the widget's
 * phase and draw. Later results arrive through prPdDataChanged and are drawn when their key is the
 * phase on show. The threshold cursor and the filter events go to the model, not to the widget,
 * and the model reports back when it lacks the data to select by events.
 */
#include "ui/plotscreens/prpdplot.h"

#include "core/globalconfiguration.h"
#include "devices/idcounter.h"
#include "devices/measurement.h"
#include "plots/axissettings.h"
#include "plots/mappingevent.h"
#include "plots/plotcursor.h"
#include "plots/prpdplotwidget.h"
#include "ui/kit/label.h"
#include "ui/plotscreens/plotcursoridcounter.h"
#include "viewmodels/measurementfilter.h"
#include "viewmodels/plots/prpdplotviewmodel.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QSet>
#include <QVBoxLayout>

#include <qxtlogger.h>

#include <cmath>

namespace {

constexpr int LeftAxis = 0;
constexpr int RightAxis = 1;
constexpr int BottomAxis = 2;

const QSet<MeasurementFilter>& storedMeasurements()
{
    static const QSet<MeasurementFilter> filters{
        MeasurementFilter(7, false), MeasurementFilter(4, false), MeasurementFilter(5, false)};
    return filters;
}

// Order and exact values count. The same events in another order are taken as different, which
// costs no more than one extra setRanges.
bool sameEntries(const QList<PrPdFilterEvent>& a, const QList<PrPdFilterEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).charge != b.at(i).charge || a.at(i).time != b.at(i).time)
            return false;
    }
    return true;
}

} // namespace

PrPdPlot::PrPdPlot(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
{
    setObjectName(QStringLiteral("PrPdPlot"));
    resize(636, 300);
    setWindowTitle(tr("Form"));
    m_ui->verticalLayout = new QVBoxLayout(this);
    m_ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_ui->verticalLayout->setSpacing(0);
    m_ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_ui->unfilteredLabel = new Label(this);
    m_ui->unfilteredLabel->setObjectName(QStringLiteral("unfilteredLabel"));
    m_ui->unfilteredLabel->setTextFormat(Qt::PlainText);
    m_ui->unfilteredLabel->setWordWrap(true);
    m_ui->unfilteredLabel->setAlignment(Qt::AlignCenter);
    m_ui->unfilteredLabel->hide();
    m_ui->verticalLayout->addWidget(m_ui->unfilteredLabel);
    m_ui->horizontalLayout = new QHBoxLayout();
    m_ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_ui->verticalLayout->addLayout(m_ui->horizontalLayout);
    m_ui->horizontalLayout->setSpacing(0);
    m_ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_ui->prpd = new PrPdPlotWidget(this);
    m_ui->prpd->setObjectName(QStringLiteral("prpd"));
    m_ui->prpd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_ui->horizontalLayout->addWidget(m_ui->prpd);

    // Neither the view model nor the cursor is given a parent, so the destructor deletes both by
    // hand.
    m_viewModel = new PrPdPlotViewModel;
    m_thresholdCursor = new PlotCursor(int(plotCursorIdCounter().next()));
    connect(m_viewModel, qOverload<int>(&PrPdPlotViewModel::prPdDataChanged), this,
            &PrPdPlot::onPrPdDataChanged);
    connect(m_viewModel, &PrPdPlotViewModel::missingForSelectionChanged, this,
            &PrPdPlot::onMissingForSelectionChanged);
    // Needs the form and the cursor made above, so it comes after them.
    setChargeThresholdCursorEnabled(true);
}

PrPdPlot::~PrPdPlot()
{
    // Frees only the struct of pointers. The widgets in it are children of this widget and go with
    // QWidget's destructor.
    delete m_ui;
    m_ui = nullptr;
    m_filterEvents.clear();
    delete m_thresholdCursor;
    delete m_viewModel;
}

void PrPdPlot::setChargeThresholdCursorEnabled(bool enabled)
{
    PrPdPlotWidget* plot = m_ui->prpd;
    const int id = m_thresholdCursor->id();
    if (enabled) {
        plot->addCursor(m_thresholdCursor, CursorType(3), true);
        plot->setCursorVertical(id, false);
        plot->setCursorMovable(id, true);
        plot->setCursorSelectable(id, true);
        // The magnitude counts: a configured minimum of -2e-12 puts the cursor at +2e-12. On the
        // first call the position is set before the connection below exists, so this start value
        // does not reach onChargeThresholdChanged.
        m_thresholdCursor->setPosition(
            std::abs(double(float(GlobalConfiguration::prpdChargeMinimum()))));
        // Enabling twice must not connect twice, or one drag would be handled two times.
        connect(m_thresholdCursor, &PlotCursor::positionChanged, this,
                &PrPdPlot::onChargeThresholdChanged, Qt::UniqueConnection);
        return;
    }
    // Disconnected before the cursor goes, so no last position change can set a threshold after
    // it; the 0 is then written directly.
    disconnect(m_thresholdCursor, &PlotCursor::positionChanged, this,
               &PrPdPlot::onChargeThresholdChanged);
    plot->removeCursor(id);
    m_viewModel->setChargeThreshold(0.0);
    plot->clearCursorSelection();
    if (m_live)
        m_viewModel->setDetectLevel(0.0);
}

void PrPdPlot::onChargeThresholdChanged(double threshold)
{
    const double lower = m_ui->prpd->axisInterval(LeftAxis).minValue();
    // A cursor on the lower edge of the charge axis means no threshold. The comparison is
    // relative: with a lower edge of exactly 0 only a threshold of 0 matches, and that gives 0 as
    // well.
    if (qFuzzyCompare(lower, threshold))
        threshold = 0.0;
    m_viewModel->setChargeThreshold(threshold);
    m_ui->prpd->clearCursorSelection();
    if (m_live)
        m_viewModel->setDetectLevel(threshold);
}

void PrPdPlot::clearDisplay()
{
    PrPdPlotWidget* plot = m_ui->prpd;
    // Phase -1 marks an empty plot. The data is removed first because the phase still set is its
    // key.
    if (plot->phase() == -1)
        return;
    plot->removeData(plot->phase(), true);
    plot->setPhase(-1);
}

void PrPdPlot::drawPattern(int phaseId)
{
    // A result for a phase no longer on show is dropped here.
    if (m_ui->prpd->phase() == phaseId)
        m_ui->prpd->setData(m_viewModel->prPdData(), phaseId);
}

void PrPdPlot::setMeasurement(Task* task, Measurement* measurement, int phaseId)
{
    // A null task clears the display only; the view model keeps its former source.
    if (!task) {
        clearDisplay();
        return;
    }
    m_live = true;
    // The task is first set with no measurement, so the detect level is in place before the
    // measurement to show is handed over.
    m_viewModel->setTask(task, QSet<Measurement*>(), 0);
    m_viewModel->setDetectLevel(m_thresholdCursor->position());
    m_viewModel->setTask(task, QSet<Measurement*>{measurement}, phaseId);
    // A change signalled from within setTask would still meet the old phase and be dropped by
    // drawPattern, hence the explicit draw once the phase is set.
    m_ui->prpd->setPhase(phaseId);
    drawPattern(phaseId);
}

void PrPdPlot::setTask(Task* task, int phaseId)
{
    if (!task) {
        clearDisplay();
        return;
    }
    m_live = false;
    m_viewModel->setTask(task, phaseId, storedMeasurements());
    m_ui->prpd->setPhase(phaseId);
    drawPattern(phaseId);
}

void PrPdPlot::setFilterEvents(const QList<UiMappingEvent>& events)
{
    QList<PrPdFilterEvent> list;
    for (const UiMappingEvent& event : events) {
        // Events are matched against the phase the widget shows now, so the measurement or task
        // has to be set before the events.
        if (!event.event || event.phaseId != m_ui->prpd->phase())
            continue;
        PrPdFilterEvent entry;
        entry.charge = float(std::abs(event.event->charge()));
        entry.time = event.event->time();
        list.append(entry);
    }
    // Passing an unchanged selection on would make the model take new ranges for nothing.
    if (sameEntries(list, m_filterEvents))
        return;
    m_filterEvents = list;
    m_viewModel->setRanges(list);
}

void PrPdPlot::onMissingForSelectionChanged(const QStringList& missing)
{
    QLabel* label = m_ui->unfilteredLabel;
    label->setVisible(!missing.isEmpty());
    if (missing.isEmpty()) {
        label->clear();
        return;
    }
    const QString inputs = QLocale().createSeparatedList(missing);
    //: %1 - the kinds of data missing, e.g. "raw charge and raw voltage"
    label->setText(tr("Unfiltered: no %1 data to select the events by").arg(inputs));
    const int phaseId = m_ui->prpd->phase();
    // Phase ids 0, 1 and 2 read L1, L2 and L3; another id is shown as its number.
    const QString phase = phaseId >= 0 && phaseId < 3 ? QStringLiteral("L%1").arg(phaseId + 1)
                                                      : QString::number(phaseId);
    //: %1 - the phase (L1, L2, L3), %2 - the kinds of data missing
    qxtLog->warning(QStringLiteral("[UI]"),
                    tr("The PRPD pattern of %1 cannot be restricted to the selected events: the "
                       "measurement holds no %2 data. The whole pattern is shown.")
                        .arg(phase, inputs));
}

void PrPdPlot::clearAxisTitles()
{
    for (int axis : {BottomAxis, LeftAxis, RightAxis}) {
        AxisSettings settings = m_ui->prpd->axisSettings(axis);
        settings.setTitle(QString());
        m_ui->prpd->setAxisSettings(axis, settings);
    }
}

void PrPdPlot::onPrPdDataChanged(int key)
{
    drawPattern(key);
}
