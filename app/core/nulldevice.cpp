/*
 * Implements the device interface without hardware: queries return fixed values and commands have
 * empty bodies. As nothing is stored, no call influences a later one, and the order of calls does
 * not matter.
 */
#include "core/nulldevice.h"

NullDevice::NullDevice(QObject* parent)
    : AbstractDevice(parent)
{}

bool NullDevice::initialize()
{
    // A caller that treats false as a failed start will see this device fail each time.
    return false;
}

bool NullDevice::shutdown()
{
    return false;
}

bool NullDevice::isOpen() const
{
    return false;
}

int NullDevice::openState() const
{
    return 0;
}

// isOpen() still answers false after this call, so code must not wait for the device to open.
void NullDevice::open() {}

void NullDevice::close() {}

QString NullDevice::serialNumber() const
{
    // The same text for every instance, so it cannot tell two null devices apart.
    return QStringLiteral("0123456789");
}

int NullDevice::deviceSemantic() const
{
    return -1;
}

int NullDevice::maximumVoltage() const
{
    return 0;
}

double NullDevice::minimumTestVoltage() const
{
    return 0.0;
}

double NullDevice::maximumTestVoltage() const
{
    return 0.0;
}

QList<int> NullDevice::channels() const
{
    return {};
}

bool NullDevice::channelInfo(int, ChannelInfo&) const
{
    // The info argument is left untouched; the caller has to go by the result.
    return false;
}

ChannelData NullDevice::takeChannelData(int, int, bool* ok)
{
    // The flag is optional, so a null pointer is accepted. It is what marks the returned data as
    // not real.
    if (ok)
        *ok = false;
    return ChannelData();
}

QString NullDevice::phaseName(int) const
{
    return QString();
}

bool NullDevice::parameterInfo(int, ParameterInfo&) const
{
    return false;
}

QList<int> NullDevice::parameters() const
{
    return {};
}

QVariant NullDevice::parameterValue(int) const
{
    return QVariant();
}

// 0 would tell the caller the value was accepted; the null device knows no parameter at all, so
// it answers as for an unknown id.
int NullDevice::setParameterValue(int, const QVariant&)
{
    return -1;
}

QVariantHash NullDevice::settings() const
{
    return {};
}

void NullDevice::setEnvironment(const AbstractQueryObject&) {}

// The values are dropped, and settings() stays empty afterwards.
void NullDevice::setSettings(const QVariantHash&) {}

void NullDevice::resetSettings() {}

bool NullDevice::hasWidget(int) const
{
    return false;
}

void NullDevice::createWidget(int, QLayout*) {}

QPixmap NullDevice::icon() const
{
    return QPixmap();
}

bool NullDevice::isReady() const
{
    return false;
}

bool NullDevice::isStarted() const
{
    return false;
}

QPair<int, QString> NullDevice::statusMessage(int) const
{
    return qMakePair(0, QString());
}

void NullDevice::setPartnerReady(bool) {}

// Starting has no effect on isStarted(), which remains false.
void NullDevice::start() {}

void NullDevice::stop(bool) {}

void NullDevice::disengage() {}

void NullDevice::acknowledge(int) {}
