#include "device/corvane_v2.h"

#include "device/corvanecatalogue_v2.h"
#include "device/corvanewrapper_v2.h"

#include <QPixmap>
#include <qxtlogger.h>

const char Corvane_v2::FactoryNetworkAddress[] = "192.168.1.10:52922";

Corvane_v2::Corvane_v2(QObject* parent)
    : AbstractDevice(parent)
    , m_dataStore(new ParameterHandler(nullptr, QStringLiteral("[KEL.data]:")))
    , m_deviceStore(new ParameterHandler(nullptr, QStringLiteral("[KEL.devdata]:")))
{}

Corvane_v2::~Corvane_v2() = default;

bool Corvane_v2::initialize()
{
    registerChannels(0);
    registerSettings();
    registerParameters();
    fillStatusMessages();

    m_dataStore->update(2004, true, 0);
    m_dataStore->update(1171, QString::fromLatin1(FactoryNetworkAddress), 0);
    m_dataStore->update(1172, 5000, 0);
    m_dataStore->update(1176, false, 0);
    m_dataStore->update(2010, false, 0);
    m_dataStore->update(2008, 50, 0);
    return true;
}

void Corvane_v2::fillStatusMessages()
{
    m_statusMessages.insert(-1001, {StatusWarning, tr("Connection is active")});
    m_statusMessages.insert(-1002, {StatusInformation, tr("Connection opened")});
    m_statusMessages.insert(-1003, {StatusInformation, tr("Connection closed")});
    m_statusMessages.insert(-1004, {StatusInformation, tr("Device not supported")});
    m_statusMessages.insert(-1005, {StatusInformation, tr("Invalid device state")});
    m_statusMessages.insert(
        -1006, {StatusInformation, tr("Measurement aborted. Check network connection, please.")});
    m_statusMessages.insert(-1007, {StatusWarning, tr("Connection to Corvane lost")});
}

QPair<int, QString> Corvane_v2::statusMessage(int statusCode) const
{
    return m_statusMessages.value(statusCode, qMakePair(int(StatusInformation), QString()));
}

void Corvane_v2::parameterRegistered(int parameterId)
{
    ParameterInfo info;
    if (!parameterInfo(parameterId, info))
        return;
    switch (info.semantic) {
    case CorvaneCatalogue_v2::DeviceParameterSemantic:
        m_deviceStore->add(parameterId, QVariant());
        break;
    case CorvaneCatalogue_v2::GroupHeadingSemantic:
        break;
    default:
        m_dataStore->add(parameterId, QVariant());
        break;
    }
}

QVariant Corvane_v2::parameterValue(int parameterId) const
{
    if (m_dataStore->contains(parameterId))
        return m_dataStore->value(parameterId);
    return m_deviceStore->value(parameterId);
}

int Corvane_v2::setParameterValue(int parameterId, const QVariant& value)
{
    int result = -1;
    if (m_dataStore->contains(parameterId))
        result = m_dataStore->setValue(parameterId, value);
    else if (m_deviceStore->contains(parameterId))
        result = m_deviceStore->setValue(parameterId, value);
    if (result != 0) {
        qxtLog->warning("[KEL2]:", "error setting parameter",
                        CorvaneWrapper_v2::parameterName(parameterId), result, QString());
    }
    return result;
}

void Corvane_v2::applySettingAsUInt(int parameterId, const QString& key,
                                    const QVariantHash& settings)
{
    const QVariant value = settings.value(key);
    bool ok = false;
    if (!value.isValid())
        return;
    value.toUInt(&ok);
    if (!ok)
        return;
    qxtLog->debug("[KEL]", key, value);
    setParameterValue(parameterId, value);
}

void Corvane_v2::applySettingAsString(int parameterId, const QString& key,
                                      const QVariantHash& settings)
{
    const QVariant value = settings.value(key);
    if (!value.isValid() || !value.canConvert<QString>())
        return;
    qxtLog->debug("[KEL]", key, value);
    setParameterValue(parameterId, value);
}

bool Corvane_v2::registerParameterGroup(int id, const QString& name)
{
    return registerParameter(id, name, CorvaneCatalogue_v2::GroupHeadingSemantic, QString(), -1, -1,
                             0, QString(), 6, false, true, false);
}

bool Corvane_v2::registerDeviceParameter(int id, const QString& name, const QString& baseunit,
                                         int channelId, int phaseId, int unitSemantic,
                                         const QString& description, int decimalPlaces)
{
    return registerParameter(id, name, CorvaneCatalogue_v2::DeviceParameterSemantic, baseunit,
                             channelId, phaseId, unitSemantic, description, decimalPlaces, false,
                             true, false);
}

bool Corvane_v2::registerSetting(int id, const QString& name, int semantic, const QString& baseunit,
                                 int channelId, int phaseId, int unitSemantic,
                                 const QString& description, int decimalPlaces, bool isReadOnly,
                                 bool isTransient)
{
    return registerParameter(id, name, semantic, baseunit, channelId, phaseId, unitSemantic,
                             description, decimalPlaces, isReadOnly, true, isTransient);
}

// The remaining operations belong to the connection, measurement and screen code of the device;
// until then they answer neutral values.

bool Corvane_v2::shutdown()
{
    return true;
}

bool Corvane_v2::isOpen() const
{
    return m_openState == 2;
}

int Corvane_v2::openState() const
{
    return m_openState;
}

void Corvane_v2::open() {}

void Corvane_v2::close() {}

int Corvane_v2::deviceSemantic() const
{
    return 1;
}

int Corvane_v2::maximumVoltage() const
{
    return 0;
}

double Corvane_v2::minimumTestVoltage() const
{
    return 0.0;
}

double Corvane_v2::maximumTestVoltage() const
{
    return 0.0;
}

ChannelData Corvane_v2::takeChannelData(int, int, bool* ok)
{
    if (ok)
        *ok = false;
    return ChannelData();
}

QString Corvane_v2::phaseName(int) const
{
    return QString();
}

QVariantHash Corvane_v2::settings() const
{
    return QVariantHash();
}

void Corvane_v2::setEnvironment(const AbstractQueryObject&) {}

void Corvane_v2::setSettings(const QVariantHash&) {}

void Corvane_v2::resetSettings() {}

bool Corvane_v2::hasWidget(int) const
{
    return false;
}

void Corvane_v2::createWidget(int, QLayout*) {}

QPixmap Corvane_v2::icon() const
{
    return QPixmap();
}

bool Corvane_v2::isReady() const
{
    return false;
}

bool Corvane_v2::isStarted() const
{
    return false;
}

void Corvane_v2::setPartnerReady(bool) {}

void Corvane_v2::start() {}

void Corvane_v2::stop(bool) {}

void Corvane_v2::disengage() {}

void Corvane_v2::acknowledge(int) {}
