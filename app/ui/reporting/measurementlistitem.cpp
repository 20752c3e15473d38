/*
 * Gathers what a report list entry shows of its measurement, builds the entry's widgets and keeps
 * its check box and the measurement's flag in step. The stores are read in a job on the background
 * worker, and the GUI thread waits a bounded time for plain values, so the entries themselves
 * touch no parameters or channels. The concrete entry classes call setUp from their constructors,
 * which builds the form and fills it through their choice of flag, phase and count. They connect
 * the check box after that, and from then on a changed box runs through writeFlagAndNotify into
 * the measurement and out as a signal.
 */
#include "ui/reporting/measurementlistitem.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/displaytexts.h"
#include "data/jobs/abstractjob.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "devices/measurement.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QMutex>
#include <QPalette>
#include <QWaitCondition>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int DeviceScope = 2;
constexpr int CurrentTestVoltage = 5;
constexpr int MeanCurrentHv = 10015;
constexpr int MeanVoltageHv = 10014;
constexpr int CountedChannelType = 2;
// Both searches below skip this id, so values stored under it do not compete with those of a
// single phase.
constexpr int AllPhases = 1000;

// Repeated in both branches of setSelected, because setStyleSheet replaces the whole sheet and
// would drop this rule.
const char IndicatorStyle[] = "QCheckBox::indicator { background-color: transparent; }";
constexpr int CrSlopeMode = 2;
constexpr int CrTestMode = 5;
constexpr int ContainerAndDeviceScope = 3;
// How long the GUI thread waits for the worker's reading.
constexpr int FactsWaitMs = 5000;

// The test voltage of the phase with the largest magnitude; 0 when there is none.
double largestTestVoltage(const Data& data)
{
    // The comparison uses magnitudes but keeps the sign. With the values 10, -12 and 12 the result
    // goes 10, then -12, and stays there, because an equal magnitude does not replace the one
    // found first.
    double largest = 0.0;
    for (int phase : data.phaseIds()) {
        if (phase == AllPhases)
            continue;
        for (const Parameter* parameter :
             data.findParameters(DeviceScope, CurrentTestVoltage, phase)) {
            const double value = parameter->value().toDouble();
            if (std::fabs(value) > std::fabs(largest))
                largest = value;
        }
    }
    return largest;
}

// The first phase in ascending order whose channels hold chunks, and the largest count of them.
template <typename Channels>
QPair<int, int> firstCountedPhase(const QList<int>& phases, Channels channelsOf)
{
    // The phases must come in ascending order, since the search stops at the first phase with a
    // count. If phase 1 has channels with 0 and 0 chunks and phase 2 has 4 and 7, the result is
    // (2, 7) and phase 3 is not looked at.
    for (int phase : phases) {
        if (phase == AllPhases)
            continue;
        int largest = 0;
        for (const AbstractChannel* channel : channelsOf(phase)) {
            // The null test is needed because the pair of VWD channels is put into the list
            // without a check.
            if (channel && channel->channelInfo().type == CountedChannelType)
                largest = std::max(largest, channel->chunkCount());
        }
        if (largest > 0)
            return qMakePair(phase, largest);
    }
    // The phase -1 tells fill that there is nothing to show, so the entry keeps its neutral texts.
    return qMakePair(-1, 0);
}

const AbstractChannel* firstChannel(const Data& data, int semantic)
{
    // Further channels in the result are ignored. An empty result becomes null, which readFacts
    // tests before it asks the channel for data.
    const QList<const AbstractChannel*> channels =
        data.findChannels(ContainerAndDeviceScope, semantic, -1);
    return channels.isEmpty() ? nullptr : channels.first();
}

// The facts of the stores, read by the worker; the caller may have stopped waiting by then, so
// the results are shared.
struct FactsReading
{
    // Guards done and facts, which the worker writes and the waiting thread reads.
    QMutex mutex;
    QWaitCondition condition;
    bool done = false;
    QList<MeasurementListItem::Facts> facts;
};

// Holds shared pointers to the stores and the reading, so both stay alive until the job is gone,
// even if the waiting thread has given up or a measurement was deleted meanwhile.
class FactsJob : public AbstractJob
{
public:
    FactsJob(QList<QSharedPointer<Data>> stores, std::shared_ptr<FactsReading> reading)
        : m_stores(std::move(stores))
        , m_reading(std::move(reading))
    {}

    bool execute() override
    {
        // The reading is done before the mutex is taken. A timed wait has to lock the mutex again
        // before it can return, so holding it here would keep the GUI thread past its deadline.
        QList<MeasurementListItem::Facts> facts;
        // A missing store still adds default facts, so the result has the same length and order as
        // the stores.
        for (const QSharedPointer<Data>& store : qAsConst(m_stores))
            facts.append(store ? MeasurementListItem::readFacts(*store)
                               : MeasurementListItem::Facts());
        const QMutexLocker locker(&m_reading->mutex);
        m_reading->facts = facts;
        // Set under the lock together with the facts, so a waiter that sees it true finds the
        // complete list.
        m_reading->done = true;
        m_reading->condition.wakeAll();
        return true;
    }

private:
    QList<QSharedPointer<Data>> m_stores;
    std::shared_ptr<FactsReading> m_reading;
};

} // namespace

MeasurementListItem::Facts MeasurementListItem::readFacts(const Data& data)
{
    Facts facts;
    bool ok = false;
    // A store without a readable operating mode gets -1, which matches neither of the CR modes
    // tested below.
    const int mode = ParameterHelper::operationMode(data, &ok);
    facts.operationMode = ok ? mode : -1;
    facts.vwd = ParameterHelper::vwdFlag(data);
    facts.leakCurrent = ParameterHelper::leakCurrentFlag(data);
    // The ids are sorted because firstCountedPhase returns its first match: 3, 1, 2 becomes 1, 2,
    // 3.
    QList<int> phases = data.phaseIds().values();
    std::sort(phases.begin(), phases.end());
    const QPair<int, int> vwd = firstCountedPhase(phases, [&data](int phase) {
        const QPair<const AbstractChannel*, const AbstractChannel*> channels =
            Measurement::vwdChannels(data, phase);
        return QList<const AbstractChannel*>{channels.first, channels.second};
    });
    facts.vwdPhase = vwd.first;
    facts.vwdCount = vwd.second;
    // The HV source's mean current and voltage, which the list is made of and the
    // leakage-current plot shows.
    const QPair<int, int> leak = firstCountedPhase(phases, [&data](int phase) {
        QList<const AbstractChannel*> channels =
            data.findChannels(DeviceScope, MeanCurrentHv, phase);
        channels += data.findChannels(DeviceScope, MeanVoltageHv, phase);
        return channels;
    });
    facts.leakCurrentPhase = leak.first;
    facts.leakCurrentCount = leak.second;
    // In other modes hasLeakCurrentData stays false, even if the two channels hold data.
    if (facts.operationMode == CrSlopeMode || facts.operationMode == CrTestMode) {
        const AbstractChannel* current = firstChannel(data, MeanCurrentHv);
        const AbstractChannel* voltage = firstChannel(data, MeanVoltageHv);
        facts.hasLeakCurrentData = current && voltage && !current->isEmpty() && !voltage->isEmpty();
    }
    facts.testVoltage = largestTestVoltage(data);
    return facts;
}

QList<MeasurementListItem::Facts>
MeasurementListItem::factsOf(const QList<Measurement*>& measurements)
{
    // The data pointers are taken here in the calling thread, so the job works on the stores and
    // does not touch the measurement objects.
    QList<QSharedPointer<Data>> stores;
    for (Measurement* measurement : measurements)
        stores.append(measurement ? measurement->data() : QSharedPointer<Data>());
    CoreContext* core = CoreContext::existingInstance();
    BackgroundWorker* worker = core ? core->backgroundWorker() : nullptr;
    // Waiting on the worker thread for a job of that same thread would never end, so there the
    // stores are read directly. The same happens when no worker exists.
    if (!worker || worker->isWorkerThread()) {
        QList<Facts> facts;
        for (const QSharedPointer<Data>& store : qAsConst(stores))
            facts.append(store ? readFacts(*store) : Facts());
        return facts;
    }
    // One default entry per measurement, so a caller can index the result by position whether or
    // not the reading worked.
    QList<Facts> neutral;
    for (int i = 0; i < stores.size(); ++i)
        neutral.append(Facts());
    if (worker->isStopped())
        return neutral;
    auto reading = std::make_shared<FactsReading>();
    // Declared after the reading, so it unlocks before the last reference to the mutex can go. The
    // lock is held from here until wait releases it, so the job cannot publish its result between
    // the test of done and the wait.
    QMutexLocker locker(&reading->mutex);
    core->addJob(new FactsJob(stores, reading));
    // One deadline serves the whole loop. A wake-up after 2000 ms without a result leaves 3000 ms
    // and does not start the 5000 ms again.
    const QDeadlineTimer deadline(FactsWaitMs);
    while (!reading->done) {
        if (!reading->condition.wait(&reading->mutex, deadline)) {
            qWarning() << "[MeasurementListItem]:"
                       << "Background worker busy, measurements not read within" << FactsWaitMs
                       << "ms";
            // The job may still run later. It then writes into the reading it shares, and nobody
            // looks at the result.
            return neutral;
        }
    }
    return reading->facts;
}

MeasurementListItem::MeasurementListItem(const QString& formName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(formName);
}

void MeasurementListItem::setUp(Measurement* measurement, const Facts& facts)
{
    // The widgets must exist before fill writes to them, and the measurement must be set, because
    // fill returns at once without one. The call cannot move into the base constructor: fill uses
    // pure virtual methods that the concrete class supplies.
    buildForm();
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    m_measurement = measurement;
    fill(facts);
    m_iconLabel->setPixmapTinted(false);
}

void MeasurementListItem::buildForm()
{
    resize(240, 72);
    setWindowTitle(tr("Form"));
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_checkBox = new CheckBox(this);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    m_iconLabel = new Label(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    // Neutral texts until the measurement fills them: an entry without data shows no numbers.
    m_opModeLabel = new Label(QStringLiteral("---"), this);
    m_opModeLabel->setObjectName(QStringLiteral("opModeLabel"));
    QFont bold = m_opModeLabel->font();
    bold.setWeight(QFont::Bold);
    m_opModeLabel->setFont(bold);
    m_voltageLabel = new Label(QStringLiteral("---"), this);
    m_voltageLabel->setObjectName(QStringLiteral("voltageLabel"));
    m_dateTimeLabel = new Label(this);
    m_dateTimeLabel->setObjectName(QStringLiteral("dateTimeLabel"));
    m_dateTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_eventCountIcon = new Label(this);
    m_eventCountIcon->setObjectName(QStringLiteral("eventCountIcon"));
    m_eventCountIcon->setMinimumHeight(26);
    m_eventCountIcon->setScaledContents(false);
    m_eventCountIcon->setPixmap(
        QPixmap(QStringLiteral(":/icons/26x26/windows8/Medicine/heart_monitor.png")));
    m_eventCountLabel = new Label(this);
    m_eventCountLabel->setObjectName(QStringLiteral("eventCountLabel"));
    m_eventCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The side bar is narrow: the second row's details take the small font, and the cells
    // stand close, so that a whole entry shows at every font size.
    m_gridLayout->setContentsMargins(4, 4, 4, 4);
    m_gridLayout->setHorizontalSpacing(4);
    for (Label* detail : {m_voltageLabel, m_dateTimeLabel, m_eventCountLabel})
        setSmallFont(detail);
    // The check box and the icon span both rows in columns 0 and 1. The mode text spans columns 2
    // to 5, which the second row divides among voltage, time, event icon and count.
    m_gridLayout->addWidget(m_checkBox, 0, 0, 2, 1);
    m_gridLayout->addWidget(m_iconLabel, 0, 1, 2, 1);
    m_gridLayout->addWidget(m_opModeLabel, 0, 2, 1, 4);
    m_gridLayout->addWidget(m_voltageLabel, 1, 2, 1, 1);
    m_gridLayout->addWidget(m_dateTimeLabel, 1, 3, 1, 1);
    m_gridLayout->addWidget(m_eventCountIcon, 1, 4, 1, 1);
    m_gridLayout->addWidget(m_eventCountLabel, 1, 5, 1, 1);
}

void MeasurementListItem::fill(const Facts& facts)
{
    if (!m_measurement)
        return;
    // Mode and flag are stored even when no phase has chunks. The labels and the check box are
    // then left as buildForm made them.
    m_operationMode = facts.operationMode;
    m_flag = flagOf(facts);
    const QPair<int, int> counted = phaseAndCountOf(facts);
    m_phase = counted.first;
    if (m_phase < 0)
        return;
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // This may emit stateChanged, but the concrete classes have not connected to it yet, so
    // filling the entry does not write the flag back to the measurement.
    m_checkBox->setChecked(m_flag);
    m_iconLabel->setPixmap(configuration->phasePixmap(m_phase, QSize(26, 26)));
    m_iconLabel->setToolTip(configuration->phaseName(m_phase));
    const double voltage = facts.testVoltage;
    // The magnitude is compared, so a negative voltage is shown like a positive one, while the 0
    // that stands for no voltage gives dashes.
    if (std::fabs(voltage) <= 1e-12) {
        m_voltageLabel->setText(QStringLiteral("--- "));
    } else {
        // The formatting call fills in the unit, so it needs its own statement before number and
        // unit are joined.
        QString unit;
        const QString number = ParameterHelper::formatValueRounded(
            voltage, Common::Base::Model::ParameterHelper::testVoltageInfo(), unit, 1.0, 0.0);
        m_voltageLabel->setText(number + QLatin1Char(' ') + unit);
    }
    m_opModeLabel->setText(operationModeText(m_operationMode, true));
    m_eventCountLabel->setText(QString::number(counted.second));
    m_dateTimeLabel->setText(
        QLocale().toString(m_measurement->createdAt().time(), QLocale::ShortFormat));
}

QUuid MeasurementListItem::measurementUuid() const
{
    return m_measurement ? m_measurement->entityId() : QUuid();
}

QList<Label*> MeasurementListItem::labels() const
{
    // setSelected colours the labels listed here. A label left out would keep its normal text
    // colour on the highlighted background.
    return {m_iconLabel,     m_opModeLabel,    m_voltageLabel,
            m_dateTimeLabel, m_eventCountIcon, m_eventCountLabel};
}

void MeasurementListItem::setSelected(bool selected)
{
    if (selected) {
        // The colours are looked up at the moment of selection. A palette that changes later takes
        // effect at the next call.
        const QPalette::ColorGroup group = palette().currentColorGroup();
        setStyleSheet(QStringLiteral("background-color: ") +
                      palette().color(group, QPalette::Highlight).name());
        setAutoFillBackground(true);
        const QString color =
            QStringLiteral("color: ") + palette().color(group, QPalette::HighlightedText).name();
        for (Label* label : labels())
            label->setStyleSheet(color);
        m_checkBox->setStyleSheet(QLatin1String(IndicatorStyle) + QStringLiteral(" QCheckBox { ") +
                                  color + QStringLiteral(" }"));
    } else {
        setStyleSheet(QString());
        for (Label* label : labels())
            label->setStyleSheet(QString());
        setAutoFillBackground(false);
        m_checkBox->setStyleSheet(QLatin1String(IndicatorStyle));
    }
}

void MeasurementListItem::setChecked(bool checked)
{
    // A real change of state emits stateChanged, so a call from code also writes the flag and
    // notifies, just like a click. Setting the state the box already has does nothing.
    m_checkBox->setChecked(checked);
}

void MeasurementListItem::writeFlagAndNotify(bool checked)
{
    if (!m_measurement)
        return;
    // The measurement and the cached flag are updated before the signal, so its receivers see the
    // new value in both.
    writeFlag(checked);
    m_flag = checked;
    emit selectionChanged(checked);
}

void MeasurementListItem::mousePressEvent(QMouseEvent* event)
{
    // An entry that holds the focus already (moved to it when another page went) gets no
    // focus-in from the click: the click still selects it.
    const bool reported = m_focusedByPress;
    // The mark covers one press. A first click gives the focus, is reported by focusInEvent and is
    // skipped here; a second click brings no focus change, finds the mark false and is reported
    // here.
    m_focusedByPress = false;
    QWidget::mousePressEvent(event);
    if (!reported && event->button() == Qt::LeftButton)
        emit clicked();
}

void MeasurementListItem::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The press that gave the focus follows and must not report the click again.
    m_focusedByPress = event->reason() == Qt::MouseFocusReason;
    // Focus that arrives by other means, such as the Tab key, emits nothing and leaves the mark
    // false, so the next left press counts as a click.
    if (m_focusedByPress)
        emit clicked();
}

void MeasurementListItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Form"));
        // The phase turns non-negative only in fill, so the labels exist by then. An entry without
        // a phase keeps its dashes.
        if (m_phase >= 0) {
            m_opModeLabel->setText(operationModeText(m_operationMode, true));
            m_iconLabel->setToolTip(GlobalConfiguration::instance()->phaseName(m_phase));
        }
    }
    QWidget::changeEvent(event);
}

// Reads the facts of this one measurement and may wait on the worker for it. For a whole list, one
// call of factsOf and the constructor below need a single job.
VwdMeasurementListItem::VwdMeasurementListItem(Measurement* measurement, QWidget* parent)
    : VwdMeasurementListItem(measurement, factsOf({measurement}).value(0), parent)
{}

VwdMeasurementListItem::VwdMeasurementListItem(Measurement* measurement, const Facts& facts,
                                               QWidget* parent)
    : MeasurementListItem(QStringLiteral("VwdMeasurementListItem"), parent)
{
    setUp(measurement, facts);
    connect(checkBox(), &CheckBox::stateChanged, this,
            &VwdMeasurementListItem::onVwdCheckBoxChanged);
}

bool VwdMeasurementListItem::isFlagged() const
{
    // Returns the value cached by fill or by the last change of the box, without reading the
    // store.
    return flag();
}

void VwdMeasurementListItem::onVwdCheckBoxChanged()
{
    writeFlagAndNotify(checkBox()->isChecked());
}

void VwdMeasurementListItem::writeFlag(bool flag)
{
    // Reached through writeFlagAndNotify, which has already ruled out a null measurement.
    measurement()->setVwd(flag);
}

LeakCurrentMeasurementListItem::LeakCurrentMeasurementListItem(Measurement* measurement,
                                                               QWidget* parent)
    : LeakCurrentMeasurementListItem(measurement, factsOf({measurement}).value(0), parent)
{}

LeakCurrentMeasurementListItem::LeakCurrentMeasurementListItem(Measurement* measurement,
                                                               const Facts& facts, QWidget* parent)
    : MeasurementListItem(QStringLiteral("LeakCurrentMeasurementListItem"), parent)
{
    // The form is filled before the connection is made, for the same reason as in the VWD entry.
    setUp(measurement, facts);
    connect(checkBox(), &CheckBox::stateChanged, this,
            &LeakCurrentMeasurementListItem::onLeakCurrentCheckBoxChanged);
}

void LeakCurrentMeasurementListItem::onLeakCurrentCheckBoxChanged()
{
    writeFlagAndNotify(checkBox()->isChecked());
}

void LeakCurrentMeasurementListItem::writeFlag(bool flag)
{
    // The null measurement is ruled out by the caller, as for the VWD flag.
    measurement()->setLeakCurrent(flag);
}
