/*
 * Gives the device pages one way to read and write parameters that live in two stores. storeOf()
 * chooses the store anew for each access and the accessors pass the call on to it. The answers
 * come back through the status slots that the derived page implements, connected in the
 * constructor. The text helpers scale a value to a fitting SI prefix for display.
 */
#include "pages/corvanebasewidget_v2.h"

#include "common/parameterhandler.h"
#include "plots/siprefixhelper.h"

#include <cmath>

CorvaneBaseWidget_v2::CorvaneBaseWidget_v2(QSharedPointer<ParameterHandler> userParameters,
                                           QSharedPointer<ParameterHandler> deviceParameters,
                                           QWidget* parent)
    : QWidget(parent)
    , m_connectedText(tr("Connected"))
    , m_notConnectedText(tr("Not connected"))
    , m_userParameters(std::move(userParameters))
    , m_deviceParameters(std::move(deviceParameters))
{
    // The page is the receiving context: a store that reports from the protocol thread reaches
    // the page's slots in the GUI thread.
    if (m_userParameters) {
        connect(m_userParameters.data(),
                QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), this,
                &CorvaneBaseWidget_v2::onUserParameterStatusChanged);
    }
    if (m_deviceParameters) {
        connect(m_deviceParameters.data(),
                QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), this,
                &CorvaneBaseWidget_v2::onDeviceParameterStatusChanged);
    }
}

CorvaneBaseWidget_v2::~CorvaneBaseWidget_v2() = default;

// An id that the device store does not hold goes to the user store even if that one does not know
// it either. The result is null when there is no user store to fall back on, so each caller checks
// it.
ParameterHandler* CorvaneBaseWidget_v2::storeOf(int parameterId) const
{
    if (m_deviceParameters && m_deviceParameters->contains(parameterId))
        return m_deviceParameters.data();
    return m_userParameters.data();
}

QVariant CorvaneBaseWidget_v2::parameterValue(int parameterId) const
{
    ParameterHandler* store = storeOf(parameterId);
    return store ? store->value(parameterId) : QVariant();
}

QVariant CorvaneBaseWidget_v2::newParameterValue(int parameterId) const
{
    ParameterHandler* store = storeOf(parameterId);
    return store ? store->newValue(parameterId) : QVariant();
}

bool CorvaneBaseWidget_v2::isParameterPending(int parameterId) const
{
    ParameterHandler* store = storeOf(parameterId);
    return store && store->isPending(parameterId);
}

// Without a store the result is -1, the same number as for a refused write, but then no status
// slot runs.
int CorvaneBaseWidget_v2::setParameterValue(int parameterId, const QVariant& value)
{
    ParameterHandler* store = storeOf(parameterId);
    return store ? store->setValue(parameterId, value) : -1;
}

// The slots are pure virtual here, so a derived page may call this from its own constructor only
// once its controls exist; this class's constructor must not call it.
void CorvaneBaseWidget_v2::refreshParameterViews()
{
    if (m_userParameters) {
        for (int id : m_userParameters->parameterIds())
            onUserParameterStatusChanged(id, 0);
    }
    if (m_deviceParameters) {
        for (int id : m_deviceParameters->parameterIds())
            onDeviceParameterStatusChanged(id, 0);
    }
}

QString CorvaneBaseWidget_v2::unitText(double value, int firstPrefix, int lastPrefix,
                                       const QString& unit) const
{
    // The prefix follows the magnitude, so that a negative time reads as its positive
    // counterpart with a sign ("-2 ms").
    const int prefix = SiPrefixHelper::bestPrefix(std::abs(value), 1.0, firstPrefix, lastPrefix);
    // The factor is the inverse of the prefix: 0.000003 s is multiplied by 1000000 and reads "3
    // µs". Without decimals, 1.6 µs reads "2 µs".
    return QString::number(value * SiPrefixHelper::factor(prefix), 'f', 0) + QLatin1Char(' ') +
           SiPrefixHelper::symbol(prefix) + unit;
}

QString CorvaneBaseWidget_v2::chargeText(double coulomb) const
{
    return unitText(coulomb, 2, 9, tr("C", "Unit for charge (Coloumb)"));
}

QString CorvaneBaseWidget_v2::timeText(double nanoseconds) const
{
    return unitText(nanoseconds / 1e9, 3, 9, tr("s", "Unit of time (second)"));
}
