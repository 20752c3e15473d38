/*
 * Turns three stored parameters into one slider state and turns slider, button and box actions
 * back into parameter writes. A status report or refresh() runs updateState(), which fills the
 * members from the store, and emitState() then sends them out. The setters write to the store and
 * emit nothing themselves, so a new state goes out only after the store reports back.
 * setSliderValue() relies on the power and bandwidth kept from the last successful updateState().
 */
#include "pages/corvanegaintranslator.h"

#include "common/parameterhandler.h"

namespace {

constexpr int LocalStage = 1048;
constexpr int LocalStageMin = 1045;
constexpr int LocalStageMax = 1046;
constexpr int RemoteStage = 1053;
constexpr int RemotePower = 1058;
constexpr int RemotePowerMin = 1055;
constexpr int RemotePowerMax = 1056;

// The device's rounding of its gain values: half up, towards zero below.
int rounded(const QVariant& value)
{
    // The cast cuts towards zero after the shift: 1.5 becomes 2, while -1.2 becomes int(-0.7),
    // which is 0.
    return int(double(value.toFloat()) + 0.5);
}

} // namespace

CorvaneGainTranslator::CorvaneGainTranslator(ParameterHandler* store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    qRegisterMetaType<PdBandwidthStates>("PdBandwidthStates");
    if (m_store) {
        connect(m_store, SIGNAL(parameterStatusChanged(int, int)), this,
                SLOT(onParameterStatusChanged(int, int)));
    }
    // Each step of the local stage adds 6 dB; the remote stage bases 0, 2, 1, 3 start the blocks
    // at -24, -12, 20 and 32 dB.
    const float remote[] = {0, 0, 2, 2, 1, 1, 3, 3};
    const float external[] = {-24, -18, -12, -6, 20, 26, 32, 38};
    for (int position = 0; position < 8; ++position) {
        // Positions are ordered by gain, not by stage number: position 5 means remote stage 1,
        // local stage 1 and 26 dB.
        m_remoteStageByPosition.insert(position, remote[position]);
        m_localStageByPosition.insert(position, float(position % 2));
        m_gainByPositionExternal.insert(position, external[position]);
    }
    m_gainByPosition.insert(0, 0.0f);
    m_gainByPosition.insert(1, 6.0f);
}

bool CorvaneGainTranslator::updateState()
{
    // A value the device has not reported yet counts as unknown, as a pending or refused one.
    const auto known = [this](int id) {
        return m_store->isConfirmed(id) && m_store->value(id).isValid();
    };
    // The null test must come first, because known() uses the store without checking it.
    if (!m_store || !known(LocalStage) || !known(RemoteStage) || !known(RemotePower))
        return false;
    m_externalPower = rounded(m_store->value(RemotePower)) == 1;
    const int local = rounded(m_store->value(LocalStage));
    if (m_externalPower) {
        static const QHash<int, int> blockStart{{0, 0}, {1, 4}, {2, 2}, {3, 6}};
        m_sliderCount = 8;
        const int g = rounded(m_store->value(RemoteStage));
        // Strips the bandwidth offset. Remote stage 5 gives h = 1, whose block starts at position
        // 4; with local stage 1 that is position 5, 26 dB, high bandwidth. A stage outside 0 to 7
        // falls back to block 0.
        const int h = g <= 3 ? g : g - 4;
        const int position = blockStart.value(h, 0) + (local > 0 ? 1 : 0);
        m_gain = m_gainByPositionExternal.value(position, 0.0f);
        m_sliderPosition = position;
        m_bandwidth = g <= 3 ? PdBandwidthLow : PdBandwidthHigh;
    } else {
        m_sliderCount = 2;
        m_sliderPosition = local;
        m_gain = m_gainByPosition.value(local, 0.0f);
        m_bandwidth = PdBandwidthDisabled;
    }
    return true;
}

void CorvaneGainTranslator::emitState()
{
    emit gainBandwidth(m_bandwidth);
    emit gainExternalPower(m_externalPower);
    emit sliderData(0, m_sliderCount - 1, m_sliderPosition, double(m_gain));
}

void CorvaneGainTranslator::onParameterStatusChanged(int parameterId, int)
{
    if (parameterId != LocalStage && parameterId != RemoteStage && parameterId != RemotePower)
        return;
    if (updateState())
        emitState();
}

void CorvaneGainTranslator::refresh()
{
    if (updateState())
        emitState();
}

void CorvaneGainTranslator::setSliderValue(int position)
{
    if (!m_store)
        return;
    // Without external power the remote stage stays as it is and only the local stage is written.
    // At position 5 with high bandwidth the remote stage becomes 1 + 4 = 5.
    if (m_externalPower) {
        float base = m_remoteStageByPosition.value(position, 0.0f);
        if (m_bandwidth == PdBandwidthHigh)
            base += 4.0f;
        m_store->setValue(RemoteStage, QVariant(base));
    }
    const bool upper =
        m_localStageByPosition.contains(position) && m_localStageByPosition.value(position) == 1.0f;
    // The value written is whatever the store holds for the limit parameter, not a fixed 0 or 1.
    m_store->setValue(LocalStage, m_store->value(upper ? LocalStageMax : LocalStageMin));
}

void CorvaneGainTranslator::setBandwidth(int buttonId)
{
    if (!m_store)
        return;
    float x = m_store->value(RemoteStage).toFloat();
    // The offset is removed before it is added again, so a repeated "High" click keeps 5 at 5
    // instead of reaching 9; "Low" takes 5 to 1.
    if (x > 3.5f)
        x -= 4.0f;
    if (buttonId == 0)
        x += 4.0f;
    m_store->setValue(RemoteStage, QVariant(x));
}

void CorvaneGainTranslator::setExternalPower(bool on)
{
    if (m_store)
        m_store->setValue(RemotePower, m_store->value(on ? RemotePowerMax : RemotePowerMin));
}
