/*
 * Shows a cable plan with a rating per phase for both terminations and each segment, and can work
 * these ratings out from the measured events. setTask() binds a task: it feeds one view model per
 * phase, loads the stored ratings and starts automatic rating if nothing was decided yet. For each
 * phase, collectCharges() then sorts event charges by cable element, evaluatePhase() reduces them
 * to one figure and ratingOf() turns that into a rating for the plan. Changes the plan reports are
 * written to the task, which is saved on destruction. Elements are numbered 0 for termination A, 1
 * for termination B and 2 plus the position for segments.
 */
#include "ui/plotscreens/adviceplot.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/terminator.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "plots/mappingevent.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "viewmodels/measurementfilter.h"
#include "viewmodels/plots/mappingplotviewmodel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const QSet<MeasurementFilter>& ratedMeasurements()
{
    static const QSet<MeasurementFilter> filters{
        MeasurementFilter(7, false), MeasurementFilter(4, false), MeasurementFilter(5, false)};
    return filters;
}

// An operator class or the sensitivity bit decides alone; otherwise the system must rate the
// event high.
bool counts(int flags)
{
    // Examples: 0x04 alone counts. 0x0C does not, because 0x08 is in the first mask and 0x20 is
    // missing. 0x28 counts, as 0x20 wins over the other bits of the mask.
    if (flags & (0x08 | 0x10 | 0x20 | 0x100))
        return flags & 0x20;
    return flags & 0x04;
}

// Gives a null id for a missing termination, so callers can pass the result on without a check of
// their own.
QUuid terminationId(Terminator* terminator)
{
    return terminator ? terminator->id() : QUuid();
}

} // namespace

AdvicePlot::AdvicePlot(QWidget* parent)
    : QWidget(parent)
    , m_model(new CableDetailViewModel(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AdvicePlot"));
    resize(826, 494);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_plan = new CablePlan(this);
    m_plan->setObjectName(QStringLiteral("cablePlanWidget"));
    QSizePolicy planPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    planPolicy.setVerticalStretch(10);
    m_plan->setSizePolicy(planPolicy);
    layout->addWidget(m_plan);

    m_noEvaluationWidget = new QWidget(this);
    m_noEvaluationWidget->setObjectName(QStringLiteral("noEvaluationwidget"));
    auto* panel = new QVBoxLayout(m_noEvaluationWidget);
    panel->setObjectName(QStringLiteral("verticalLayout_2"));
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(10);
    row->setContentsMargins(-1, 10, -1, 10);
    auto* left = new QHBoxLayout();
    left->setObjectName(QStringLiteral("leftLayout"));
    left->setSpacing(0);
    left->setContentsMargins(-1, -1, 0, -1);
    left->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_autoEvaluationButton = new PushButton(tr("Start automatic Rating"), m_noEvaluationWidget);
    m_autoEvaluationButton->setObjectName(QStringLiteral("autoEvaluationButton"));
    m_autoEvaluationButton->setIcon(QIcon(QStringLiteral(":/icons/default/misc/idea.png")));
    m_autoEvaluationButton->setIconSize(QSize(26, 26));
    left->addWidget(m_autoEvaluationButton);
    row->addLayout(left);
    auto* orLabel = new Label(tr("or"), m_noEvaluationWidget);
    orLabel->setObjectName(QStringLiteral("label"));
    row->addWidget(orLabel);
    auto* right = new QHBoxLayout();
    right->setObjectName(QStringLiteral("rightLayout"));
    right->setSpacing(0);
    right->setContentsMargins(0, -1, -1, -1);
    m_manualEvaluationButton = new PushButton(tr("Start manual Rating"), m_noEvaluationWidget);
    m_manualEvaluationButton->setObjectName(QStringLiteral("manualEvaluationButton"));
    m_manualEvaluationButton->setIcon(QIcon(QStringLiteral(":/icons/default/hands/touchable.png")));
    m_manualEvaluationButton->setIconSize(QSize(26, 26));
    right->addWidget(m_manualEvaluationButton);
    right->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addLayout(right);
    panel->addLayout(row);
    panel->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(m_noEvaluationWidget);

    // Starting value from the configuration; it holds until the bound task reports a change
    // through onEventSelectionModel().
    m_eventSelectionModel = GlobalConfiguration::instance()->eventSelectionModel();

    m_plan->setModel(m_model);
    m_plan->setStationImagesVisible(false);
    m_plan->setStationLabelsVisible(false);
    m_plan->setCableLengthVisible(false);
    m_plan->setUseSegmentDescriptionLabels(false);
    m_plan->setIsEvaluation(true);
    m_noEvaluationWidget->hide();

    // The models are made once for the configured phases and belong to this widget. Looking up
    // another phase yields null, which onNewAutoEvaluationByPhase() checks.
    for (int phase : GlobalConfiguration::phaseList(false, false))
        m_viewModels.insert(phase, new MappingPlotViewModel(this));

    connect(m_plan, &CablePlan::segmentEvaluationChanged, this,
            &AdvicePlot::onSegmentEvaluationChanged);
    connect(m_plan, &CablePlan::stationAEvaluationChanged, this,
            &AdvicePlot::onStationAEvaluationChanged);
    connect(m_plan, &CablePlan::stationBEvaluationChanged, this,
            &AdvicePlot::onStationBEvaluationChanged);
    connect(m_plan, &CablePlan::evaluationChangedByUser, this,
            &AdvicePlot::onEvaluationChangedByUser);
    connect(m_autoEvaluationButton, &QPushButton::clicked, this,
            &AdvicePlot::onAutoEvaluationButtonClicked);
    // Shares the slot with a rating edited in the plan: both simply switch automatic rating off.
    connect(m_manualEvaluationButton, &QPushButton::clicked, this,
            &AdvicePlot::onEvaluationChangedByUser);
}

AdvicePlot::~AdvicePlot()
{
    // The slots change the task only in memory; this is where the plot saves it. A failure can
    // only be logged, as a destructor has no caller to report it to.
    if (m_task && !m_task->save())
        qWarning() << "[AdvicePlot]:"
                   << "can't save task";
}

void AdvicePlot::setCable(Cable* cable)
{
    if (cable == m_cable)
        return;
    m_cable = cable;
    m_model->setCable(cable, false);
    m_plan->setModel(m_model);
}

// Flag and plan have to change together, because the station slots use the flag to tell which
// termination a reported side stands for.
void AdvicePlot::setPlanMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    m_plan->setReverted(mirrored);
}

void AdvicePlot::setStationAEvaluation(int phase, double value)
{
    m_plan->setStationAEvaluation(phase, value);
}

void AdvicePlot::setStationBEvaluation(int phase, double value)
{
    m_plan->setStationBEvaluation(phase, value);
}

void AdvicePlot::setSegmentEvaluation(int phase, int position, double value)
{
    m_plan->setSegmentEvaluation(phase, position, value);
}

bool AdvicePlot::renderImage(const QString& fileName, int plotWidth, int dpi)
{
    return m_plan->renderImage(fileName, plotWidth, dpi);
}

QImage AdvicePlot::printImage(int plotWidth)
{
    return m_plan->printImage(plotWidth);
}

void AdvicePlot::preparePrint(int plotWidth)
{
    m_plan->preparePrint(plotWidth);
}

QImage AdvicePlot::finishPrint()
{
    return m_plan->finishPrint();
}

void AdvicePlot::setVisibleRange(double from, double to)
{
    m_plan->setRange(from, to);
}

// Lists the configured phases in which the cable has segments, in the configuration's order; empty
// without a cable.
QList<int> AdvicePlot::cablePhases() const
{
    QList<int> phases;
    if (!m_cable)
        return phases;
    for (int phase : GlobalConfiguration::phaseList(false, false)) {
        if (!m_cable->segments(phase).isEmpty())
            phases.append(phase);
    }
    return phases;
}

void AdvicePlot::setTask(Task* task)
{
    // A null task is ignored and the current one stays bound.
    if (!task)
        return;
    for (auto it = m_viewModels.cbegin(); it != m_viewModels.cend(); ++it) {
        it.value()->setTask(task, it.key(), ratedMeasurements());
        it.value()->processEventContainer();
    }
    Cable* cable = CoreContext::instance()->cableManager()->cable(task->cableId());
    if (!cable)
        return;
    if (cable != m_cable)
        setCable(cable);
    // Without this, signals of the earlier task would go on changing the plot. Binding the same
    // task again keeps its connections, and the unique connections below prevent doubles.
    if (m_task && m_task != task)
        disconnect(m_task, nullptr, this, nullptr);
    m_task = task;
    // The cached thresholds were read for the age of the previous task's cable.
    m_thresholdCache.clear();
    setPlanMirrored(task->measuredAtStationB());
    // An undecided age counts as old, as it does in ratingOf(). This comes after setCable(),
    // because the range is computed from the cable's operation voltage.
    applyTestVoltageRange(task->oldCable() != Task::Tristate::No);

    connect(task, qOverload<bool>(&Task::oldCableChanged), this, &AdvicePlot::onOldCableChanged,
            Qt::UniqueConnection);
    connect(task, &Task::evaluationModelChanged, this, &AdvicePlot::onEventSelectionModel,
            Qt::UniqueConnection);
    connect(task, &Task::autoEvaluationChanged, this, &AdvicePlot::onNewAutoEvaluation,
            Qt::UniqueConnection);

    // Stored ratings go into the plan first, so a task that already has a decision shows them
    // without a new evaluation here.
    const QUuid a = terminationId(m_cable->terminationA());
    const QUuid b = terminationId(m_cable->terminationB());
    for (int phase : cablePhases()) {
        m_plan->setStationAEvaluation(phase, task->terminationAEvaluation(phase, a));
        m_plan->setStationBEvaluation(phase, task->terminationBEvaluation(phase, b));
        for (Segment* segment : m_cable->segments(phase))
            m_plan->setSegmentEvaluation(phase, segment->position(),
                                         task->segmentEvaluation(phase, segment->id()));
    }

    if (task->autoEvaluation() == Task::Tristate::Undecided) {
        task->setAutoEvaluation(Task::Tristate::Yes);
        for (int phase : cablePhases()) {
            // Rates with the events at hand, then listens for the next change. A model that is
            // still empty rates its phase 0 now and gets a real evaluation once events arrive.
            onNewAutoEvaluationByPhase(phase);
            if (MappingPlotViewModel* model = m_viewModels.value(phase))
                // Unique, so a second binding does not evaluate twice per change.
                connect(model, &MappingPlotViewModel::eventsChanged, this,
                        &AdvicePlot::onNewAutoEvaluationByPhase, Qt::UniqueConnection);
        }
    }
}

void AdvicePlot::onEventSelectionModel(Task::EventSelection model)
{
    // Used from the next evaluation on; ratings already shown stay as they are.
    m_eventSelectionModel = int(model);
}

void AdvicePlot::onSegmentEvaluationChanged(int phaseId, QUuid segmentId, double value)
{
    if (m_task)
        m_task->setSegmentEvaluation(phaseId, segmentId, value);
}

void AdvicePlot::onStationAEvaluationChanged(double value, int phaseId)
{
    if (!m_task || !m_cable)
        return;
    // On a mirrored plan the side reported as A is the cable's termination B, so the value is
    // stored under that termination's id. onStationBEvaluationChanged() swaps the other way round.
    if (m_mirrored)
        m_task->setTerminationBEvaluation(phaseId, terminationId(m_cable->terminationB()), value);
    else
        m_task->setTerminationAEvaluation(phaseId, terminationId(m_cable->terminationA()), value);
}

void AdvicePlot::onStationBEvaluationChanged(double value, int phaseId)
{
    if (!m_task || !m_cable)
        return;
    if (m_mirrored)
        m_task->setTerminationAEvaluation(phaseId, terminationId(m_cable->terminationA()), value);
    else
        m_task->setTerminationBEvaluation(phaseId, terminationId(m_cable->terminationB()), value);
}

void AdvicePlot::onNewAutoEvaluation(Task::Tristate isNewAutoEvaluation)
{
    // Only a switch to Yes starts a rating; with No or Undecided the present ratings remain.
    if (isNewAutoEvaluation != Task::Tristate::Yes || !m_cable || !m_task)
        return;
    // Done before the phases are rated, so that it cannot remove results of this run.
    m_task->removeStaleEvaluations();
    for (int phase : cablePhases())
        onNewAutoEvaluationByPhase(phase);
}

void AdvicePlot::onNewAutoEvaluationByPhase(int phaseId)
{
    // Checked again here because eventsChanged also leads to this slot, possibly after the
    // operator has switched to manual rating.
    if (!m_task || m_task->autoEvaluation() != Task::Tristate::Yes)
        return;
    MappingPlotViewModel* model = m_viewModels.value(phaseId);
    if (!model)
        return;
    const QVector<MappingEvent*> events = model->events();
    // Called for an empty list as well, since that is what sets the phase to 0.
    collectCharges(phaseId, events);
    if (!events.isEmpty()) {
        evaluatePhase(phaseId);
        // Once real events have been rated, the wait is over: further changes of the events no
        // longer re-rate the phase unless setTask() connects it again.
        disconnect(model, &MappingPlotViewModel::eventsChanged, this,
                   &AdvicePlot::onNewAutoEvaluationByPhase);
    }
}

// Groups the charges of the events that count by cable element and notes for each element the id
// under which its thresholds are found. evaluatePhase() relies on both maps.
void AdvicePlot::collectCharges(int phase, const QVector<MappingEvent*>& events)
{
    if (!m_cable)
        return;
    if (events.isEmpty()) {
        // A phase without events rates 0 everywhere; nothing evaluates it further.
        m_charges.remove(phase);
        m_elementTypes.remove(phase);
        m_plan->setStationAEvaluation(phase, 0.0);
        m_plan->setStationBEvaluation(phase, 0.0);
        const int count = m_cable->segments(phase).size();
        for (int i = 0; i < count; ++i)
            m_plan->setSegmentEvaluation(phase, i, 0.0);
        return;
    }
    if (!cablePhases().contains(phase))
        return;
    // Emptied first, so that a repeated evaluation does not add the same charges twice.
    m_charges[phase].clear();
    m_elementTypes[phase].clear();
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const bool fromB = m_task && m_task->measuredAtStationB();
    const int last = m_cable->lastLocationZone(unsigned(phase));
    for (MappingEvent* event : events) {
        // Events with index 1000 are not tied to one phase and are accepted whichever phase is
        // being rated.
        if (event->phaseIndex() != phase && event->phaseIndex() != 1000)
            continue;
        if (!counts(event->classification()))
            continue;
        double position = configuration->displayLengthToMeters(event->position());
        // Seen from station B, distances run the other way, while the zones are counted from A. On
        // a cable of 1200 m, an event 300 m from B lies at 900 m.
        if (fromB)
            position = m_cable->phaseLength(1000) - position;
        // Stays -1 when the lookup finds no zone, and the event is then dropped.
        int index = -1;
        const QUuid id = m_cable->locationZoneAt(position, unsigned(phase), &index);
        if (index < 0)
            continue;
        // The first zone is termination A and the last is termination B; what lies between belongs
        // to segments. Events at a termination the cable does not have are left out.
        if (index == 0) {
            if (!m_cable->terminationA())
                continue;
            m_charges[phase][0].append(event->charge());
            m_elementTypes[phase][0] = m_cable->terminationA()->id();
        } else if (index == last) {
            if (!m_cable->terminationB())
                continue;
            m_charges[phase][1].append(event->charge());
            m_elementTypes[phase][1] = m_cable->terminationB()->id();
        } else {
            Segment* segment = m_cable->segment(id);
            SegmentDescription* description = segment ? segment->segmentDescription() : nullptr;
            if (!description)
                continue;
            // Slots 0 and 1 belong to the terminations, so the segment at position 3 becomes
            // element 5. evaluatePhase() subtracts the 2 again.
            const int element = 2 + segment->position();
            // A joint is rated by its description's thresholds, any other segment by those of its
            // isolation. Without an isolation the charge is not collected.
            if (segment->isJoint()) {
                m_charges[phase][element].append(event->charge());
                m_elementTypes[phase][element] = description->id();
            } else if (SegmentIsolation* isolation = description->segmentIsolation()) {
                m_charges[phase][element].append(event->charge());
                m_elementTypes[phase][element] = isolation->id();
            }
        }
    }
    // evaluatePhase() needs ascending order: it takes the last value as the maximum and the middle
    // one as the median.
    for (auto it = m_charges[phase].begin(); it != m_charges[phase].end(); ++it)
        std::sort(it.value().begin(), it.value().end());
}

void AdvicePlot::evaluatePhase(int phase)
{
    // Rating of an element without counted charges, found with charge 0 and the null id. It
    // differs from the plain 0 that collectCharges() sets when a phase has no events at all.
    const double r0 = ratingOf(0.0, QUuid());
    if (!m_cable)
        return;
    const int n = m_cable->segments(phase).size();
    // Covers both terminations and n segments: with 3 segments the elements run from 0 to 4.
    // Segment positions are expected to run from 0 to n - 1.
    for (int element = 0; element <= n + 1; ++element) {
        const QVector<double> values = m_charges.value(phase).value(element);
        double rating = r0;
        if (!values.isEmpty()) {
            double statistic = 0.0;
            switch (m_eventSelectionModel) {
            case 0:
                statistic = values.last();
                break;
            case 1:
                // With an even count this is the upper of the two middle values: charges 10, 20,
                // 30, 40 give index 2 and so 30.
                statistic = values.at(int(std::floor(values.size() * 0.5)));
                break;
            case 2:
                statistic = std::accumulate(values.cbegin(), values.cend(), 0.0) / values.size();
                break;
            // Ends the whole evaluation at the first element with charges; that element and the
            // later ones keep their ratings.
            case -1:
                return;
            default:
                qWarning() << "[AdvicePlot]:"
                           << "unhandeled EventSelection model";
                // Skips just this element, leaving its rating in the plan unchanged.
                continue;
            }
            rating = ratingOf(statistic, m_elementTypes.value(phase).value(element));
        }
        if (element == 0)
            m_plan->setStationAEvaluation(phase, rating);
        else if (element == 1)
            m_plan->setStationBEvaluation(phase, rating);
        else
            m_plan->setSegmentEvaluation(phase, element - 2, rating);
    }
}

// Each point pairs a class (x) with the charge that must be exceeded to reach it (y). With 4 steps
// and limits of 100, 500 and 1000 for classes 0, 1 and 2, a charge of 600 passes class 1 and rates
// (1 + 2) / 4 = 0.75. Exactly 500 stays in class 0 and rates 0.5, and 50 passes none and rates
// 0.25.
double AdvicePlot::ratingOf(double x, const QUuid& typeId)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const int steps = configuration->evaluationSteps();
    // The cache is keyed by type id alone although the limits also depend on the cable's age, so
    // it has to be cleared whenever task or age changes.
    if (!m_thresholdCache.contains(typeId)) {
        const bool aged = !m_task || m_task->oldCable() != Task::Tristate::No;
        QList<QPointF> points;
        for (const QPointF& point : configuration->evaluationClasses(typeId, aged)) {
            // Classes from steps - 1 upwards would rate above 1; the highest one kept, steps - 2,
            // gives exactly 1.
            if (point.x() < steps - 1)
                points.append(point);
        }
        std::sort(points.begin(), points.end(),
                  [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        m_thresholdCache.insert(typeId, points);
    }
    const QList<QPointF>& points = m_thresholdCache[typeId];
    // Walks from the highest class down, so the first limit exceeded is the highest one; this
    // needs the ascending sort above.
    for (auto it = points.crbegin(); it != points.crend(); ++it) {
        if (x > it->y())
            return (it->x() + 2) / steps;
    }
    return 1.0 / steps;
}

void AdvicePlot::applyTestVoltageRange(bool isOld)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Sets the upper end of the accepted test voltages as a multiple of the operation voltage:
    // factor 2 and a voltage of 12 give a range of 0 to 24. Without a cable both ends are 0.
    const double factor =
        isOld ? configuration->oldCableU0Factor() : configuration->newCableU0Factor();
    const double u0 = m_cable ? m_cable->operationVoltage() : 0.0;
    for (MappingPlotViewModel* model : m_viewModels) {
        model->setTestVoltageRange(0.0, factor * u0, GlobalConfiguration::voltageFilterTolerance(),
                                   u0);
        // Has the model go through its events again under the new range.
        model->processEventContainer();
    }
}

void AdvicePlot::onOldCableChanged(bool isOldCable)
{
    applyTestVoltageRange(isOldCable);
    // Limits are read by cable age, so the next ratingOf() has to fetch them anew.
    m_thresholdCache.clear();
}

void AdvicePlot::onEvaluationChangedByUser()
{
    // From here on, onNewAutoEvaluationByPhase() returns early, so arriving events do not
    // overwrite ratings made by hand.
    if (m_task)
        m_task->setAutoEvaluation(Task::Tristate::No);
}

void AdvicePlot::onAutoEvaluationButtonClicked()
{
    // No rating is started directly; that is left to onNewAutoEvaluation(), which setTask()
    // connects to the task's autoEvaluationChanged signal.
    if (m_task)
        m_task->setAutoEvaluation(Task::Tristate::Yes);
}
