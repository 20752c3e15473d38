/*
 * Supplies the charge and voltage plot with its curves, detect level, operation mode, zero
 * crossing time and extinction cursor for each followed measurement. addMeasurement() registers
 * the filters and creates a context under the observer key; the channel and parameter callbacks
 * fill that context and do nothing without one. Views report with the observer key as token, which
 * the slots pass on together with the phase. Parameter values move the cursor, and a moved visible
 * cursor writes its time back to the parameter. VwdPlotViewModel builds on this but makes its
 * views from the withstand channels.
 */
#include "viewmodels/plots/chargeplotviewmodel.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "data/parameters/parameterhelper.h"
#include "devices/idcounter.h"
#include "plots/siprefixhelper.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"

#include <QDebug>

#include <limits>

namespace {

constexpr int ChargeSemantic = 10000;
constexpr int VoltageSemantic = 10004;
constexpr int ChargeVwdSemantic = 10016;
constexpr int VoltageVwdSemantic = 10017;

constexpr int OperatingModeSemantic = 3;
constexpr int FrequencySemantic = 15;
constexpr int PdExtinctionVoltageSemantic = 24;
constexpr int DetectLevelSemantic = 28;
constexpr int PdExtinctionVoltageTimeSemantic = 10026;
constexpr int ZeroCrossingTimeSemantic = 10029;

// Extinction parameters of a container with this semantic are ignored by parameterAdded(), so they
// create no cursor.
constexpr int PdevContainerSemantic = 5;

constexpr int AnyPhase = -1;
constexpr int AnyChannel = -1;
constexpr int DeviceScope = 2;
constexpr int ContainerAndDeviceScope = 3;
// Parameters that parameterAdded() must see, because it stores their keys or makes the cursor, are
// asked for with ReportAndFollow. Those used by parameterChanged() alone, such as the detect
// level, take FollowOnly. A new case in parameterAdded() needs its filter chosen accordingly.
constexpr int ReportAndFollow = 3;
constexpr int FollowOnly = 2;
// SI prefix index of pico.
constexpr int Pico = 2;
const CursorType ExtinctionCursorType = CursorType(3);

} // namespace

ChargePlotViewModel::ChargePlotViewModel(QObject* parent)
    : AbstractPlotViewModel(parent)
{}

ChargePlotViewModel::~ChargePlotViewModel()
{
    // The cursors are children of this model; the contexts let them go first.
    m_contexts.clear();
}

double ChargePlotViewModel::timeOffset() const
{
    return m_timeOffset;
}

const Timespan& ChargePlotViewModel::viewTimespan() const
{
    return m_viewTimespan;
}

void ChargePlotViewModel::setViewTimespan(const Timespan& timespan, double timeOffset)
{
    setViewTimespan(timespan, timeOffset, false);
}

// Stores the span and passes it to the existing views at once; views made later get the stored
// values in channelAdded(). With force, an unchanged span is sent out again.
void ChargePlotViewModel::setViewTimespan(const Timespan& timespan, double timeOffset, bool force)
{
    if (!force && timespan == m_viewTimespan && timeOffset == m_timeOffset) {
        qDebug() << "[ChargePlotViewModel]:"
                 << "Viewtimespan are the same, no update." << timespan << timeOffset;
        return;
    }
    m_viewTimespan = timespan;
    m_timeOffset = timeOffset;
    for (const QSharedPointer<ChargeContext>& context : qAsConst(m_contexts)) {
        if (context->voltageView)
            context->voltageView->setViewTimespan(m_viewTimespan, m_timeOffset);
        if (context->chargeView)
            context->chargeView->setViewTimespan(m_viewTimespan, m_timeOffset);
    }
}

// Returns a reference to one buffer shared by all measurements, which the next call refills. A
// caller that needs the curves of keys 1 and 2 together must copy the first before asking for the
// second. Without a context or a charge view the buffer is empty.
const QVector<QPointF>& ChargePlotViewModel::chargeByKey(int key) const
{
    const QSharedPointer<ChargeContext> found = m_contexts.value(key);
    m_chargeCopy = found && found->chargeView ? found->chargeView->points() : QVector<QPointF>();
    return m_chargeCopy;
}

// Works like chargeByKey() but on its own buffer, so a charge and a voltage reference can be used
// side by side.
const QVector<QPointF>& ChargePlotViewModel::voltageByKey(int key) const
{
    const QSharedPointer<ChargeContext> found = m_contexts.value(key);
    m_voltageCopy = found && found->voltageView ? found->voltageView->points() : QVector<QPointF>();
    return m_voltageCopy;
}

const QList<Timespan>& ChargePlotViewModel::chargeChunkTimeSpansByKey(int key) const
{
    const QSharedPointer<ChargeContext> found = m_contexts.value(key);
    m_spansCopy =
        found && found->chargeView ? found->chargeView->chunkTimeSpans() : QList<Timespan>();
    return m_spansCopy;
}

double ChargePlotViewModel::detectLevel(int key) const
{
    const QSharedPointer<ChargeContext> found = m_contexts.value(key);
    return found ? found->detectLevel : 0.0;
}

int ChargePlotViewModel::operationMode(int key) const
{
    const QSharedPointer<ChargeContext> found = m_contexts.value(key);
    return found ? int(found->operationMode) : -1;
}

double ChargePlotViewModel::zeroCrossingTime(int key) const
{
    const QSharedPointer<ChargeContext> found = m_contexts.value(key);
    return found ? found->zeroCrossingTime : 0.0;
}

QPair<PlotCursor*, CursorType> ChargePlotViewModel::pdExtinctionVoltageTimeCursor(int key) const
{
    const QSharedPointer<ChargeContext> found = m_contexts.value(key);
    // The cursor is null until parameterAdded() has made one, while the type is filled in either
    // way, so callers must test the pointer. The raw pointer does not keep the cursor alive.
    PlotCursor* cursor = found ? found->pdExtinctionVoltageTimeCursor.data() : nullptr;
    return qMakePair(cursor, ExtinctionCursorType);
}

QList<int> ChargePlotViewModel::keys() const
{
    return m_contexts.keys();
}

bool ChargePlotViewModel::addMeasurement(DataContainerObserver& observer)
{
    const int phaseId = phase();
    observer.addChannelFilter(ChargeSemantic, phaseId, DeviceScope);
    observer.addChannelFilter(VoltageSemantic, phaseId, DeviceScope);
    observer.addParameterFilter(PdExtinctionVoltageTimeSemantic, phaseId, AnyChannel, DeviceScope,
                                ReportAndFollow);
    observer.addParameterFilter(PdExtinctionVoltageSemantic, phaseId, AnyChannel, DeviceScope,
                                ReportAndFollow);
    observer.addParameterFilter(DetectLevelSemantic, AnyPhase, AnyChannel, ContainerAndDeviceScope,
                                FollowOnly);
    observer.addParameterFilter(FrequencySemantic, phaseId, 3, DeviceScope, FollowOnly);
    observer.addParameterFilter(ZeroCrossingTimeSemantic, phaseId, AnyChannel,
                                ContainerAndDeviceScope, FollowOnly);
    observer.addParameterFilter(OperatingModeSemantic, AnyPhase, AnyChannel,
                                ContainerAndDeviceScope, ReportAndFollow);
    QSharedPointer<ChargeContext> context(new ChargeContext);
    // Starting level, used until a DetectLevelSemantic value arrives that converts to a number.
    context->detectLevel = 400.0 / SiPrefixHelper::factor(Pico);
    m_contexts.insert(observer.observerKey(), context);
    return true;
}

void ChargePlotViewModel::removeMeasurement(DataContainerObserver& observer)
{
    m_contexts.remove(observer.observerKey());
}

// Fetches the view with the observer key as token and connects it to either the charge or the
// voltage slots. The caller must store the result and set its time span; null comes back when
// there is no repository or it gives no view. VwdPlotViewModel uses it too, for its own channels.
QSharedPointer<ChannelView> ChargePlotViewModel::createView(DataContainer& container,
                                                            const ChannelKey& channelKey, int key,
                                                            bool charge)
{
    ChannelViewRepository* views = channelViewRepository();
    const QSharedPointer<ChannelView> view =
        views ? views->channelView(&container, channelKey, key) : nullptr;
    if (!view)
        return view;
    if (charge) {
        connect(view.data(), &AbstractChannelView::dataChanged, this,
                &ChargePlotViewModel::onChargeViewChanged, Qt::UniqueConnection);
        connect(view.data(), &ChannelView::chunkTimeSpansChanged, this,
                &ChargePlotViewModel::onChargeViewChunkTimeSpansChanged, Qt::UniqueConnection);
    } else {
        connect(view.data(), &AbstractChannelView::dataChanged, this,
                &ChargePlotViewModel::onVoltageViewChanged, Qt::UniqueConnection);
        connect(view.data(), &ChannelView::chunkTimeSpansChanged, this,
                &ChargePlotViewModel::onVoltageViewChunkTimeSpansChanged, Qt::UniqueConnection);
    }
    return view;
}

void ChargePlotViewModel::channelAdded(DataContainer& container, int observerKey,
                                       QSharedPointer<const AbstractChannel> channel, bool)
{
    const QSharedPointer<ChargeContext> context = m_contexts.value(observerKey);
    if (!context)
        return;
    const int semantic = channel->semantic();
    if (semantic == ChargeSemantic) {
        if (context->chargeView) {
            qWarning() << Q_FUNC_INFO << "Charge view already created!";
            return;
        }
        context->chargeView = createView(container, channel->key(), observerKey, true);
        if (context->chargeView)
            context->chargeView->setViewTimespan(m_viewTimespan, m_timeOffset);
        // Sent even if no view came back; chargeByKey() then gives an empty curve.
        emit chargeChanged(observerKey, phase());
    } else if (semantic == VoltageSemantic) {
        if (context->voltageView) {
            qWarning() << Q_FUNC_INFO << "Voltage view already created!";
            return;
        }
        context->voltageView = createView(container, channel->key(), observerKey, false);
        if (context->voltageView)
            context->voltageView->setViewTimespan(m_viewTimespan, m_timeOffset);
        emit voltageChanged(observerKey, phase());
    }
}

void ChargePlotViewModel::channelRemoving(int observerKey,
                                          QSharedPointer<const AbstractChannel> channel, bool)
{
    const QSharedPointer<ChargeContext> context = m_contexts.value(observerKey);
    if (!context)
        return;
    const int semantic = channel->semantic();
    if (semantic == ChargeSemantic) {
        // The reset comes before the signal, so a receiver that reads chargeByKey() in response
        // already gets an empty curve.
        context->chargeView.reset();
        emit chargeRemoved(observerKey, phase());
    } else if (semantic == VoltageSemantic) {
        context->voltageView.reset();
        emit voltageRemoved(observerKey, phase());
    }
}

// Notes the keys that parameterChanged() later compares with, and makes the extinction cursor. No
// value is read here; mode, label and position are set when parameterChanged() reports them.
void ChargePlotViewModel::parameterAdded(DataContainer& container, int observerKey,
                                         QSharedPointer<const Parameter> parameter, bool)
{
    const QSharedPointer<ChargeContext> context = m_contexts.value(observerKey);
    if (!context)
        return;
    switch (parameter->parameterInfo().semantic) {
    case OperatingModeSemantic:
        context->operationModeKey = parameter->key();
        break;
    case PdExtinctionVoltageSemantic:
        if (container.semantic() != PdevContainerSemantic)
            context->pdExtinctionVoltageKey = parameter->key();
        break;
    case PdExtinctionVoltageTimeSemantic: {
        if (container.semantic() == PdevContainerSemantic)
            break;
        if (context->pdExtinctionVoltageTimeCursor) {
            qWarning() << "[ChargePlotViewModel]:"
                       << "PdExtinctionVoltageTimeCursor is already added!";
            break;
        }
        // The cursor has this model as parent and is also held by the shared pointer. When the
        // last shared pointer goes, the cursor is deleted and Qt takes it off the parent's child
        // list, so it is not deleted a second time.
        QSharedPointer<PlotCursor> cursor(new PlotCursor(int(IdCounter::instance().next()), this));
        // positionChanged carries only the time, so the cursor itself remembers which measurement
        // it belongs to.
        cursor->setProperty("observerKey", observerKey);
        cursor->setLabel(QString());
        connect(cursor.data(), &PlotCursor::positionChanged, this,
                &ChargePlotViewModel::onPdExtinctionVoltageCursorPositionChanged);
        context->pdExtinctionVoltageTimeCursor = cursor;
        context->pdExtinctionVoltageTimeKey = parameter->key();
        // Sent after the context has the cursor and its key, so a receiver can fetch it with
        // pdExtinctionVoltageTimeCursor().
        emit pdExtinctionVoltageTimeCursorAdded(observerKey, phase());
        break;
    }
    default:
        break;
    }
}

// Operating mode and the two extinction parameters count only if the key is the one
// parameterAdded() stored; frequency, detect level and zero crossing are taken from whichever
// parameter the filters let through. Numbers that do not convert leave the context unchanged.
void ChargePlotViewModel::parameterChanged(DataContainer&, int observerKey, ParameterKey key,
                                           ParameterInfo info, QVariant value, bool)
{
    const QSharedPointer<ChargeContext> context = m_contexts.value(observerKey);
    if (!context)
        return;
    bool ok = false;
    switch (info.semantic) {
    case OperatingModeSemantic: {
        if (key != context->operationModeKey)
            break;
        // A value that does not convert leaves the stored mode as it is.
        const int mode = value.toInt(&ok);
        if (!ok || mode == -1)
            break;
        context->operationMode = OperationMode(mode);
        emit operationModeChanged(context->operationMode);
        break;
    }
    case FrequencySemantic: {
        // Passed straight on: the frequency is not kept in the context, and the signal does not
        // name the measurement.
        const double frequency = value.toDouble(&ok);
        if (ok)
            emit voltageFrequencyChanged(frequency);
        break;
    }
    case PdExtinctionVoltageSemantic: {
        if (key != context->pdExtinctionVoltageKey || !context->pdExtinctionVoltageTimeCursor)
            break;
        QString unit;
        const QString number = ParameterHelper::formatValueRounded(value, info, unit, 1.0, 0.0);
        // The label shows the voltage while the position comes from the time parameter, so two
        // parameters feed one cursor. A number 12.3 with the unit kV gives the label 12.3 kV.
        context->pdExtinctionVoltageTimeCursor->setLabel(QStringLiteral("%1 %2").arg(number, unit));
        break;
    }
    case DetectLevelSemantic: {
        const double level = value.toDouble(&ok);
        if (ok)
            context->detectLevel = level;
        // A new detect level goes out as a charge change, also when the value did not convert and
        // the old level stays.
        emit chargeChanged(observerKey, phase());
        break;
    }
    case PdExtinctionVoltageTimeSemantic: {
        if (key != context->pdExtinctionVoltageTimeKey || !context->pdExtinctionVoltageTimeCursor)
            break;
        const double time = value.toDouble(&ok);
        // Moving the cursor can lead to onPdExtinctionVoltageCursorPositionChanged(), which writes
        // the time to the parameter if the cursor is visible.
        if (ok)
            context->pdExtinctionVoltageTimeCursor->setPosition(time);
        break;
    }
    case ZeroCrossingTimeSemantic: {
        const double time = value.toDouble(&ok);
        if (ok) {
            context->zeroCrossingTime = time;
            emit zeroCrossingTimeChanged(observerKey, phase());
        }
        break;
    }
    default:
        break;
    }
}

void ChargePlotViewModel::parameterRemoving(int observerKey,
                                            QSharedPointer<const Parameter> parameter, bool)
{
    const QSharedPointer<ChargeContext> context = m_contexts.value(observerKey);
    if (!context)
        return;
    const int semantic = parameter->parameterInfo().semantic;
    if (semantic == PdExtinctionVoltageSemantic) {
        // A default key replaces the stored one so that later values of the old parameter are no
        // longer taken; the cursor stays until its time parameter goes.
        context->pdExtinctionVoltageKey = ParameterKey();
    } else if (semantic == PdExtinctionVoltageTimeSemantic) {
        if (!context->pdExtinctionVoltageTimeCursor) {
            qWarning() << "[ChargePlotViewModel]:"
                       << "PdExtinctionVoltageTimeCursor is already removed!";
            return;
        }
        // Announced before the reset, while pdExtinctionVoltageTimeCursor() still returns the
        // cursor and a receiver can detach it.
        emit pdExtinctionVoltageTimeCursorRemoving(observerKey, phase());
        context->pdExtinctionVoltageTimeCursor.reset();
        context->pdExtinctionVoltageTimeKey = ParameterKey();
    }
}

void ChargePlotViewModel::onChargeViewChanged(int token)
{
    emit chargeChanged(token, phase());
}

void ChargePlotViewModel::onChargeViewChunkTimeSpansChanged(int token)
{
    emit chargeChunkTimeSpansChanged(token, phase());
}

void ChargePlotViewModel::onVoltageViewChanged(int token)
{
    emit voltageChanged(token, phase());
}

void ChargePlotViewModel::onVoltageViewChunkTimeSpansChanged(int token)
{
    emit voltageChunkTimeSpansChanged(token, phase());
}

void ChargePlotViewModel::onPdExtinctionVoltageCursorPositionChanged(double time)
{
    auto* cursor = qobject_cast<PlotCursor*>(sender());
    // Only a visible cursor writes its time; a position set while it is hidden, for example from
    // parameterChanged(), stops here. A missing property also reads as false.
    if (!cursor || !cursor->property("visible").toBool())
        return;
    const int key = cursor->property("observerKey").toInt();
    const QSharedPointer<ChargeContext> context = m_contexts.value(key);
    if (!context)
        return;
    DataContainer* container = dataContainer(key);
    if (!container)
        return;
    container->setParameterValue(context->pdExtinctionVoltageTimeKey, time);
}

VwdPlotViewModel::VwdPlotViewModel(QObject* parent)
    : ChargePlotViewModel(parent)
{}

bool VwdPlotViewModel::addMeasurement(DataContainerObserver& observer)
{
    // The base filters are registered as well, which keeps parameters such as the detect level and
    // the extinction time coming; the plain charge and voltage channels they also match find no
    // case in channelAdded() below.
    observer.addChannelFilter(ChargeVwdSemantic, phase(), DeviceScope);
    observer.addChannelFilter(VoltageVwdSemantic, phase(), DeviceScope);
    return ChargePlotViewModel::addMeasurement(observer);
}

void VwdPlotViewModel::channelAdded(DataContainer& container, int observerKey,
                                    QSharedPointer<const AbstractChannel> channel, bool)
{
    const QSharedPointer<ChargeContext> found = context(observerKey);
    if (!found)
        return;
    // These curves start with the whole time axis from 0 instead of the model's stored span and
    // offset.
    const Timespan whole(0.0, std::numeric_limits<double>::max());
    const int semantic = channel->semantic();
    // If no view comes back, nothing is signalled and chargeView stays null, so a later channel
    // can still fill it; an existing view is kept without a warning.
    if (semantic == ChargeVwdSemantic && !found->chargeView) {
        found->chargeView = createView(container, channel->key(), observerKey, true);
        if (found->chargeView) {
            found->chargeView->setViewTimespan(whole, 0.0);
            // Called directly with the observer key in the role of the token, so creation and
            // later changes emit the same signal.
            onChargeViewChanged(observerKey);
        }
    } else if (semantic == VoltageVwdSemantic && !found->voltageView) {
        found->voltageView = createView(container, channel->key(), observerKey, false);
        if (found->voltageView) {
            found->voltageView->setViewTimespan(whole, 0.0);
            onVoltageViewChanged(observerKey);
        }
    }
}

void VwdPlotViewModel::channelRemoving(int observerKey,
                                       QSharedPointer<const AbstractChannel> channel, bool isTask)
{
    // The withstand curves go with their channels, so no stale curve stays on screen.
    const QSharedPointer<ChargeContext> found = context(observerKey);
    const int semantic = channel->semantic();
    if (found && semantic == ChargeVwdSemantic) {
        found->chargeView.reset();
        emit chargeRemoved(observerKey, phase());
    } else if (found && semantic == VoltageVwdSemantic) {
        found->voltageView.reset();
        emit voltageRemoved(observerKey, phase());
    } else {
        ChargePlotViewModel::channelRemoving(observerKey, channel, isTask);
    }
}
