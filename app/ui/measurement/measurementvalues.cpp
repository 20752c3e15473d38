/*
 * Turns the current measurement's parameters into a row of value tiles. A started measurement
 * selects a list of filters, the parameter view model is bound to it, and the view model's added,
 * changed and removed signals then create, fill and take away tiles. Two parameters get no tile of
 * their own: the overflow flag alters the charge tile, and the step count goes into the routine
 * step's tile. Tiles are reused: during a rebind they pass through the spare list, and outside one
 * they go back to a stock of hidden tiles that the event loop tops up.
 */
#include "ui/measurement/measurementvalues.h"

#include "core/corecontext.h"
#include "data/datacontainer.h"
#include "data/parameterfilter.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parameterviewmodel.h"
#include "devices/measurement.h"
#include "devices/taskcontroller.h"
#include "ui/measurement/measuredvaluedisplay.h"

#include <QHBoxLayout>
#include <QTimer>

namespace {
enum Semantic
{
    Overflow = 7,
    Length = 9,
    HalfVelocity = 10,
    Semantic12 = 12,
    Semantic13 = 13,
    Frequency = 15,
    Amplitude = 16,
    Capacitance = 17,
    DielectricLoss = 26,
    RoutineStep = 35,
    RoutineStepCount = 36,
};
const int ChargeChannel = 2;
const int VoltageChannel = 3;
// One picocoulomb as the devices deliver it, in single precision.
const double ChargeRoundingStep = 9.999999960041972e-13;
const QString OverflowText = QStringLiteral("-OVFL-");
// The most tiles one kind of recording shows (a measurement's row).
const int ReadyTiles = 7;
// From this many tiles on, the tiles take their compact face: in the full face four of them leave
// the task band beside them in the top bar too little width to show its texts whole on the
// program's 1280-pixel screen.
const int CompactTiles = 4;

// Charge and voltage share the amplitude semantic, so only the channel tells them apart. The
// channel counts only when its lookup succeeded.
bool isChargeAmplitude(const ParameterInfo& info, const ChannelInfo& channel, bool channelOk)
{
    return info.semantic == Amplitude && channelOk && channel.semantic == ChargeChannel;
}
} // namespace

MeasurementValues::MeasurementValues(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MeasurementValues"));
    hide();
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_parameterViewModel = new ParameterViewModel(this);

    // Length and charge amplitude both have position 0, and half velocity and voltage amplitude
    // both have 1. The filter lists in onCurrentMeasurementStarted never ask for both members of
    // such a pair, so they do not compete for a place.
    m_positionTable.insert({Length, -1}, 0);
    m_positionTable.insert({HalfVelocity, -1}, 1);
    m_positionTable.insert({Amplitude, ChargeChannel}, 0);
    m_positionTable.insert({Amplitude, VoltageChannel}, 1);
    m_positionTable.insert({Frequency, -1}, 2);
    m_positionTable.insert({Capacitance, -1}, 3);
    m_positionTable.insert({DielectricLoss, -1}, 4);
    m_positionTable.insert({RoutineStep, -1}, 5);
    m_positionTable.insert({Semantic12, -1}, 6);
    m_positionTable.insert({Semantic13, -1}, 7);

    if (CoreContext* core = CoreContext::instance()) {
        if (TaskController* controller = core->taskController()) {
            // Queued: the row follows the new recording in a step of its own, after the start
            // that shares the GUI thread with it.
            connect(controller, &TaskController::currentMeasurementStarted, this,
                    &MeasurementValues::onCurrentMeasurementStarted, Qt::QueuedConnection);
            connect(controller, &TaskController::mainModeEntered, this,
                    &MeasurementValues::clearDataSource);
            // Fills the stock as soon as the task changes, so that the tiles are built before a
            // recording needs them.
            connect(controller, &TaskController::currentMeasurementTaskChanged, this,
                    &MeasurementValues::keepTilesReady);
        }
    }
    connect(m_parameterViewModel, &ParameterViewModel::parameterAdded, this,
            &MeasurementValues::onParameterAdded);
    connect(m_parameterViewModel, &ParameterViewModel::parameterChanged, this,
            &MeasurementValues::onParameterChanged);
    connect(m_parameterViewModel, &ParameterViewModel::parameterRemoved, this,
            &MeasurementValues::onParameterRemoved);
}

int MeasurementValues::positionOf(int semantic, int channelSemantic) const
{
    auto it = m_positionTable.constFind({semantic, channelSemantic});
    if (it != m_positionTable.constEnd())
        return it.value();
    // A frequency on channel 3 has no entry of its own and falls back to {15, -1}, position 2. An
    // amplitude on a channel other than charge or voltage has no such fallback entry and gives -1.
    return m_positionTable.value({semantic, -1}, -1);
}

QList<MeasuredValueDisplay*> MeasurementValues::displays() const
{
    QList<MeasuredValueDisplay*> tiles;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (auto* tile = qobject_cast<MeasuredValueDisplay*>(m_layout->itemAt(i)->widget()))
            tiles << tile;
    }
    return tiles;
}

// Chooses what the row tracks. Overflow is in each of the lists although it has no tile, because
// updateDisplay needs it to mark the charge tile.
void MeasurementValues::onCurrentMeasurementStarted()
{
    TaskController* controller = CoreContext::instance()->taskController();
    ::Measurement* measurement = controller ? controller->currentMeasurement() : nullptr;
    if (!measurement) {
        dropAllDisplays();
        return;
    }
    QList<ParameterFilter> filters;
    switch (measurement->semantic()) {
    case 2:
    case 3:
        filters << ParameterFilter(Overflow) << ParameterFilter(Length)
                << ParameterFilter(HalfVelocity);
        break;
    case 10:
        filters << ParameterFilter(Overflow) << ParameterFilter(Amplitude, -1, ChargeChannel);
        break;
    default:
        filters << ParameterFilter(Overflow) << ParameterFilter(Amplitude, -1, ChargeChannel)
                << ParameterFilter(Amplitude, -1, VoltageChannel) << ParameterFilter(Frequency)
                << ParameterFilter(Semantic12) << ParameterFilter(Capacitance)
                << ParameterFilter(RoutineStep) << ParameterFilter(RoutineStepCount)
                << ParameterFilter(Semantic13);
        break;
    }
    rebind([&] { m_parameterViewModel->setDataContainer(measurement, filters); });
}

void MeasurementValues::clearDataSource()
{
    rebind([this] { m_parameterViewModel->setDataContainer(nullptr); });
}

// Relies on setContainer emitting its removed and added signals before it returns: m_rebinding is
// set only during that call, and it is what sends removed tiles to the spare list instead of
// dropping them.
void MeasurementValues::rebind(const std::function<void()>& setContainer)
{
    const bool hadTiles = !m_displays.isEmpty();
    // What the old container's overflow and routine step said does not hold for the new one.
    forgetContainerState();
    m_rebinding = true;
    setContainer();
    m_rebinding = false;
    const QList<MeasuredValueDisplay*> unused = m_spareTiles;
    // Whatever is still spare found no new parameter of its kind. The list is emptied first, so it
    // never holds a tile that dropTile may delete.
    m_spareTiles.clear();
    for (MeasuredValueDisplay* tile : unused)
        dropTile(tile);
    // Visibility is settled once, after all signals of the rebind. A row that had tiles, still has
    // some and is not hidden is left alone.
    if (hadTiles != !m_displays.isEmpty() || isHidden() != m_displays.isEmpty())
        setVisible(!m_displays.isEmpty());
    updateCompact();
    keepTilesReady();
}

void MeasurementValues::forgetContainerState()
{
    m_overflow = false;
    m_savedValueText.clear();
    m_routineStep = 0;
    m_routineStepCount = 0;
}

// Takes a tile out of the row and either stocks or deletes it. It does not touch m_displays or
// m_spareTiles, so the caller must remove the pointer from those itself.
void MeasurementValues::dropTile(MeasuredValueDisplay* tile)
{
    tile->hide();
    m_layout->removeWidget(tile);
    m_tileKinds.remove(tile);
    if (m_readyTiles.size() >= ReadyTiles) {
        delete tile;
        return;
    }
    tile->reset();
    m_readyTiles.append(tile);
}

MeasuredValueDisplay* MeasurementValues::takeReadyTile()
{
    if (m_readyTiles.isEmpty())
        return new MeasuredValueDisplay(this);
    MeasuredValueDisplay* tile = m_readyTiles.takeLast();
    tile->show();
    return tile;
}

void MeasurementValues::keepTilesReady()
{
    // At most one build is pending at a time, however often this is called.
    if (m_readyTileQueued || m_readyTiles.size() >= ReadyTiles)
        return;
    m_readyTileQueued = true;
    QTimer::singleShot(0, this, &MeasurementValues::makeReadyTile);
}

void MeasurementValues::makeReadyTile()
{
    // Cleared before keepTilesReady runs again below, which would otherwise return at once and end
    // the chain after one tile. From an empty stock the chain takes seven passes.
    m_readyTileQueued = false;
    // Tiles dropped from the row since the timer was started may have filled the stock already.
    if (m_readyTiles.size() >= ReadyTiles)
        return;
    auto* tile = new MeasuredValueDisplay(this);
    tile->hide();
    m_readyTiles.append(tile);
    keepTilesReady();
}

void MeasurementValues::dropAllDisplays()
{
    for (MeasuredValueDisplay* tile : qAsConst(m_displays))
        dropTile(tile);
    // dropTile leaves the hash as it is, so the loop can walk it and the entries go afterwards.
    m_displays.clear();
    m_chargeKey = -1;
    m_routineStepKey = -1;
    forgetContainerState();
    hide();
}

void MeasurementValues::onParameterAdded(int key)
{
    if (m_displays.contains(key))
        return;
    const ParameterInfo info = m_parameterViewModel->parameterInfo(key);
    bool channelOk = false;
    const ChannelInfo channel = m_parameterViewModel->channelInfo(key, &channelOk);
    // Noted before the tile gets its first value, since formatValue recognises the charge tile by
    // this key.
    if (isChargeAmplitude(info, channel, channelOk))
        m_chargeKey = key;
    if (info.semantic == RoutineStep)
        m_routineStepKey = key;

    if (info.semantic != Overflow && info.semantic != RoutineStepCount) {
        const QPair<int, int> kind(info.semantic, channelOk ? channel.semantic : -1);
        MeasuredValueDisplay* tile = nullptr;
        for (MeasuredValueDisplay* spare : qAsConst(m_spareTiles)) {
            // Only a tile of exactly the same semantic and channel is taken over, so its entry in
            // m_tileKinds stays right. A charge tile of kind (16, 2) serves the next recording's
            // charge amplitude, but never its voltage, (16, 3).
            if (m_tileKinds.value(spare) == kind) {
                tile = spare;
                m_spareTiles.removeOne(spare);
                tile->reset();
                break;
            }
        }
        if (!tile) {
            tile = takeReadyTile();
            m_tileKinds.insert(tile, kind);
        }
        tile->setName(info.name);
        tile->setAnimated(info.semantic != Semantic13);
        const int position = positionOf(kind.first, kind.second);
        if (position >= 0) {
            // The tiles stand in the order of their positions whatever order their parameters
            // come in; tiles without a position follow them.
            int index = 0;
            for (MeasuredValueDisplay* shown : displays()) {
                const QPair<int, int> shownKind = m_tileKinds.value(shown);
                const int shownPosition = positionOf(shownKind.first, shownKind.second);
                // With charge (0) and frequency (2) in the row, a voltage tile (1) passes charge,
                // stops at frequency and is inserted at index 1. A tile of equal position stays to
                // the left of the new one.
                if (shownPosition < 0 || shownPosition > position)
                    break;
                ++index;
            }
            m_layout->insertWidget(index, tile);
        } else {
            m_layout->addWidget(tile);
        }
        m_displays.insert(key, tile);
        if (!m_rebinding)
            show();
    }
    // Must follow the insertion into m_displays, where updateDisplay looks the tile up. It also
    // runs for overflow and step count, whose values act on other tiles.
    updateDisplay(key);
    updateCompact();
}

void MeasurementValues::onParameterChanged(int key)
{
    updateDisplay(key);
}

void MeasurementValues::onParameterRemoved(int key)
{
    MeasuredValueDisplay* tile = m_displays.take(key);
    if (!tile)
        return;
    // With the key back at -1, a later overflow or step change no longer looks for the removed
    // tile.
    if (key == m_chargeKey)
        m_chargeKey = -1;
    if (key == m_routineStepKey)
        m_routineStepKey = -1;
    if (m_rebinding) {
        // Out of the row but still shown where it stood, until a new parameter takes it over
        // or the rebinding ends.
        m_layout->removeWidget(tile);
        m_spareTiles.append(tile);
        return;
    }
    dropTile(tile);
    setVisible(!m_displays.isEmpty());
    updateCompact();
}

void MeasurementValues::updateRoutineStep()
{
    MeasuredValueDisplay* tile = m_displays.value(m_routineStepKey);
    if (!tile)
        return;
    tile->updateValue(QStringLiteral("%1/%2").arg(m_routineStep).arg(m_routineStepCount));
    // Step and count arrive as separate parameters, in either order. Step 2 of 5 shows "2/5", but
    // while one of them is still 0 the tile stays hidden.
    tile->setVisible(m_routineStep > 0 && m_routineStepCount > 0);
    updateCompact();
}

void MeasurementValues::updateCompact()
{
    int shown = 0;
    // A hidden routine step tile takes no room and is not counted. Three visible tiles keep the
    // full face, and a fourth turns all of them compact.
    for (MeasuredValueDisplay* tile : qAsConst(m_displays))
        shown += !tile->isHidden();
    for (MeasuredValueDisplay* tile : qAsConst(m_displays))
        tile->setCompact(shown >= CompactTiles);
}

void MeasurementValues::updateDisplay(int key)
{
    const ParameterInfo info = m_parameterViewModel->parameterInfo(key);
    const QVariant value = m_parameterViewModel->value(key);
    switch (info.semantic) {
    case Overflow: {
        const bool overflow = value.toBool();
        // A repeated report must stop here: a second "true" would save the overflow text itself as
        // the value to restore.
        if (overflow == m_overflow)
            return;
        // Stored even when there is no charge tile yet; formatValue applies it once that tile gets
        // its value.
        m_overflow = overflow;
        MeasuredValueDisplay* charge = m_displays.value(m_chargeKey);
        if (!charge)
            return;
        if (overflow) {
            m_savedValueText = charge->valueText();
            charge->setValueText(OverflowText);
            charge->setUnitVisible(false);
            charge->setBlinking(true);
        } else {
            charge->setValueText(m_savedValueText);
            charge->setUnitVisible(true);
            charge->setBlinking(false);
        }
        return;
    }
    case RoutineStep:
        m_routineStep = value.toInt();
        updateRoutineStep();
        return;
    case RoutineStepCount:
        m_routineStepCount = value.toInt();
        updateRoutineStep();
        return;
    default:
        break;
    }

    MeasuredValueDisplay* tile = m_displays.value(key);
    if (!tile)
        return;
    QString valueText;
    QString unit;
    formatValue(key, valueText, unit);
    tile->setUnit(unit);
    tile->updateValue(valueText);
}

void MeasurementValues::formatValue(int key, QString& valueText, QString& unit) const
{
    const ParameterInfo info = m_parameterViewModel->parameterInfo(key);
    QVariant value = m_parameterViewModel->value(key);
    MeasuredValueDisplay* tile = m_displays.value(key);

    if (value.type() == QVariant::Bool) {
        valueText = value.toBool() ? tr("On") : tr("Off");
        unit.clear();
    } else {
        unit = info.baseunit;
        // Velocities are stored whole; the operator reads and enters half of it.
        if (info.semantic == HalfVelocity) {
            bool ok = false;
            const double velocity = value.toDouble(&ok);
            // A stored velocity of 170 is shown as 85. A value that does not convert to a number
            // is passed on unchanged.
            if (ok)
                value = velocity / 2.0;
        }
        const double step = info.semantic == DielectricLoss ? 0.01 : 0.0;
        valueText = ParameterHelper::formatValueRounded(value, info, unit, 1.0, step);
    }

    // The charge is formatted again from the raw value with its own rounding step, starting from
    // the base unit as before. During an overflow the marker text takes its place, so a new charge
    // value does not overwrite it.
    if (key == m_chargeKey && tile) {
        if (m_overflow) {
            valueText = OverflowText;
        } else {
            unit = info.baseunit;
            valueText = ParameterHelper::formatValueRounded(m_parameterViewModel->value(key), info,
                                                            unit, 1.0, ChargeRoundingStep);
        }
        // Set on each charge update too, because an overflow reported before the tile existed has
        // only changed m_overflow.
        tile->setUnitVisible(!m_overflow);
        tile->setBlinking(m_overflow);
    }
}
