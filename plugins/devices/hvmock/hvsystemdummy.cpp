/*
 * Acts as an HV source that a person operates by hand: most state queries return constants, and
 * open, close, start and stop only emit signals. Parameter values live in m_values and change
 * through setParameterValue alone, whether they come from initialize, the environment or a panel.
 * Each stored change is announced with parameterChanged, which the control panel listens to.
 * initialize registers the parameters before it sets them, because setParameterValue refuses an id
 * that hasParameter does not know.
 */
#include "hvsystemdummy.h"

#include "hvsystemdummycontrolwidget.h"
#include "hvsystemdummyexpertwidget.h"

#include "common/operationmodedebug.h"
#include "data/abstractqueryobject.h"

#include <QDebug>
#include <QLayout>
#include <QPixmap>
#include <QTimer>

namespace {

// hasWidget and createWidget must accept the same kinds, so a new panel needs a branch in both.
constexpr int ControlPanel = 2;
constexpr int ExpertPanel = 8;
constexpr int SingleShotStopMs = 5000;
constexpr int CableOperationVoltageSemantic = 11;
constexpr int OperatingModeSemantic = 3;

} // namespace

HvSystemDummy::HvSystemDummy(QObject* parent)
    : AbstractDevice(parent)
{}

// Maps display names to modes. Being a QMap, it iterates in name order, not in the order written
// here, and the returned reference stays valid because the map is static.
const QMap<QString, OperationMode>& HvSystemDummy::operationModeNames()
{
    static const QMap<QString, OperationMode> names{
        {QStringLiteral("DAC+"), OperationModeDacPos},
        {QStringLiteral("DAC+ Withstand"), OperationModeDacPosTest},
        {QStringLiteral("DAC-"), OperationModeDacNeg},
        {QStringLiteral("DAC- Withstand"), OperationModeDacNegTest},
        {QStringLiteral("Ground Noise"), OperationModeNoise},
        {QStringLiteral("Sinus AC"), OperationModeSinusAc},
        {QStringLiteral("VLF CR"), OperationModeCosRect},
        {QStringLiteral("VLF Withstand"), OperationModeCosRectTest},
    };
    return names;
}

// Accepts a variant that holds the enum itself or anything that converts to int, so the string "3"
// gives mode 3. What does not convert gives mode 0; the number is not checked against the known
// modes.
OperationMode HvSystemDummy::toOperationMode(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<OperationMode>())
        return value.value<OperationMode>();
    bool ok = false;
    const int mode = value.toInt(&ok);
    return ok ? OperationMode(mode) : OperationMode(0);
}

bool HvSystemDummy::initialize()
{
    registerParameter(TestVoltageParameter, QStringLiteral("Test Voltage"), 5, QStringLiteral("V"),
                      -1, 0, 0, QString(), 1, false, false, false);
    registerParameter(OperationModeParameter, QStringLiteral("Operation mode"), 3, QString(), -1,
                      -1, 0, QString(), 0, true, false, false);
    registerParameter(HvSourceTypeParameter, QStringLiteral("HV source type"), 25, QString(), -1,
                      -1, 0, QString(), 6, false, false, false);
    // On the first run m_values has no entries to compare with, so each of these start values is
    // stored and announced. The mode also reaches m_operationMode this way.
    setParameterValue(HvSourceTypeParameter, -1);
    setParameterValue(TestVoltageParameter, 0.0);
    setParameterValue(OperationModeParameter, QVariant::fromValue(OperationModeSinus));
    return true;
}

bool HvSystemDummy::shutdown()
{
    return true;
}

bool HvSystemDummy::isOpen() const
{
    return true;
}

int HvSystemDummy::openState() const
{
    return 0;
}

void HvSystemDummy::open()
{
    emit opened();
}

void HvSystemDummy::close()
{
    emit closed(0);
}

int HvSystemDummy::deviceSemantic() const
{
    return 0;
}

// In volts, like the test voltage parameter; maximumTestVoltage() returns the same limit as a
// double, so change both together.
int HvSystemDummy::maximumVoltage() const
{
    return 62000;
}

double HvSystemDummy::minimumTestVoltage() const
{
    return 2000.0;
}

double HvSystemDummy::maximumTestVoltage() const
{
    return 62000.0;
}

// This source has no channel data to give: ok, if passed, is set to false and the result is an
// empty ChannelData.
ChannelData HvSystemDummy::takeChannelData(int, int, bool* ok)
{
    if (ok)
        *ok = false;
    return ChannelData();
}

// The index is zero-based: phase 0 is "L1".
QString HvSystemDummy::phaseName(int phaseIndex) const
{
    return QStringLiteral("L%1").arg(phaseIndex + 1);
}

// An invalid QVariant means either an unknown id or a registered parameter that has no value yet.
QVariant HvSystemDummy::parameterValue(int parameterId) const
{
    if (!hasParameter(parameterId))
        return QVariant();
    return m_values.value(parameterId);
}

// Returns -1 for an unknown id and 0 otherwise, also when nothing changed. An equal value is
// dropped without a signal, so a panel that answers parameterChanged by sending the same value
// back starts no loop.
int HvSystemDummy::setParameterValue(int parameterId, const QVariant& value)
{
    if (!hasParameter(parameterId))
        return -1;
    QVariant stored = value;
    if (parameterId == OperationModeParameter) {
        // m_operationMode remembers the last mode that was neither noise nor undefined. After
        // Sinus AC and then Ground Noise it still holds Sinus AC, so an undefined mode arriving
        // next brings Sinus AC back as the parameter value.
        OperationMode mode = toOperationMode(value);
        const auto current = m_values.constFind(parameterId);
        // Compared as modes, whatever type the caller handed in.
        if (current != m_values.constEnd() && toOperationMode(current.value()) == mode)
            return 0;
        // An undefined mode keeps the current one; the noise mode is a parameter only.
        if (mode == OperationModeUndefined)
            mode = OperationMode(m_operationMode);
        else if (mode != OperationModeNoise)
            m_operationMode = mode;
        // Stored as OperationMode even if an int came in, so readers find one type.
        stored = QVariant::fromValue(mode);
    } else {
        const auto current = m_values.constFind(parameterId);
        if (current != m_values.constEnd() && current.value() == value)
            return 0;
    }
    // Stored before the signal, so a slot that calls parameterValue() already sees the new value.
    m_values.insert(parameterId, stored);
    emit parameterChanged(QList<int>{parameterId});
    return 0;
}

QVariantHash HvSystemDummy::settings() const
{
    return m_settings;
}

void HvSystemDummy::setEnvironment(const AbstractQueryObject& environment)
{
    // The voltage is only logged; it does not change the test voltage parameter.
    const QVariant voltage = environment.parameterValue(CableOperationVoltageSemantic, -1, -1);
    if (voltage.isValid())
        qDebug() << "[Hv-Dummy]"
                 << "Cable operation Voltage:" << voltage.toFloat();
    const QVariant modeValue = environment.parameterValue(OperatingModeSemantic, -1, -1);
    if (modeValue.isValid()) {
        const OperationMode mode = toOperationMode(modeValue);
        qDebug() << "[Hv-Dummy]"
                 << "OperationMode:" << mode;
        // Goes through setParameterValue, so a mode that is already set causes no signal and an
        // undefined one falls back to the remembered mode.
        setParameterValue(OperationModeParameter, QVariant::fromValue(mode));
    }
}

void HvSystemDummy::setSettings(const QVariantHash& settings)
{
    m_settings = settings;
    // Read when createWidget builds a control panel, so a change reaches only panels created
    // afterwards. A missing key counts as false.
    m_developMode = settings.value(QStringLiteral("DevelopMode")).toBool();
}

void HvSystemDummy::resetSettings()
{
    qDebug() << "[Hv-Dummy]"
             << "Reset settings";
}

bool HvSystemDummy::hasWidget(int widgetKind) const
{
    return widgetKind == ControlPanel || widgetKind == ExpertPanel;
}

// Builds a new panel on each call and wires it to this device; a null layout or an unknown kind
// does nothing. Qt drops the connections when either end is destroyed, so panels may go before the
// device.
void HvSystemDummy::createWidget(int widgetKind, QLayout* layout)
{
    if (!layout)
        return;
    if (widgetKind == ControlPanel) {
        auto* widget = new HvSystemDummyControlWidget(this, m_developMode);
        layout->addWidget(widget);
        connect(this, &HvSystemDummy::parameterChanged, widget,
                &HvSystemDummyControlWidget::onParameterChanged);
        connect(widget, &HvSystemDummyControlWidget::operationModeChanged, this,
                &HvSystemDummy::onOperationModeChanged);
    } else if (widgetKind == ExpertPanel) {
        auto* widget = new HvSystemDummyExpertWidget(this);
        layout->addWidget(widget);
        connect(widget, &HvSystemDummyExpertWidget::testVoltageChanged, this,
                &HvSystemDummy::onTestVoltageChanged);
        connect(widget, &HvSystemDummyExpertWidget::singleShotModeChanged, this,
                &HvSystemDummy::onSingleShotModeChanged);
        // Cancelling takes the same way as the single-shot timer, through sendStop.
        connect(widget, &HvSystemDummyExpertWidget::cancelContinousMode, this,
                &HvSystemDummy::sendStop);
        connect(widget, &HvSystemDummyExpertWidget::hvSourceTypeChanged, this,
                &HvSystemDummy::onHvSourceTypeChanged);
    }
}

QPixmap HvSystemDummy::icon() const
{
    return QPixmap();
}

bool HvSystemDummy::isReady() const
{
    return true;
}

// Stays false between start() and stop() too: the running state is told through the signals only.
bool HvSystemDummy::isStarted() const
{
    return false;
}

QPair<int, QString> HvSystemDummy::statusMessage(int) const
{
    return {0, QString()};
}

void HvSystemDummy::setPartnerReady(bool) {}

// Directly connected slots run inside the emits, so the five seconds begin after they return.
// Single-shot mode is looked at once per start; switching it later neither adds a timer nor
// cancels a pending one.
void HvSystemDummy::start()
{
    emit started();
    emit ready(true);
    emit startDemoMode(1, 1.0);
    // Dropped when the device goes first. A precise timer: the default for a delay this long is a
    // coarse one, which may stop the source up to a quarter of a second before the five seconds.
    if (m_singleShot)
        QTimer::singleShot(SingleShotStopMs, Qt::PreciseTimer, this, &HvSystemDummy::sendStop);
}

// The flag makes no difference here. Listeners get ready(false) before stopped(0).
void HvSystemDummy::stop(bool)
{
    emit ready(false);
    emit stopped(0);
}

void HvSystemDummy::disengage() {}

void HvSystemDummy::acknowledge(int) {}

void HvSystemDummy::onOperationModeChanged(OperationMode operationMode)
{
    setParameterValue(OperationModeParameter, QVariant::fromValue(operationMode));
}

void HvSystemDummy::onTestVoltageChanged(double testVoltage)
{
    setParameterValue(TestVoltageParameter, testVoltage);
}

// Takes effect at the next start().
void HvSystemDummy::onSingleShotModeChanged(bool enabled)
{
    m_singleShot = enabled;
}

void HvSystemDummy::onHvSourceTypeChanged(int type)
{
    setParameterValue(HvSourceTypeParameter, type);
}

// Gives the timer and the expert panel's cancel signal a slot without arguments.
void HvSystemDummy::sendStop()
{
    stop(true);
}
