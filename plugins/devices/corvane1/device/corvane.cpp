#include "device/corvane.h"

#include "device/corvanechunkcreatorbase.h"
#include "device/corvaneparameters.h"

#include <qxtlogger.h>

#include <QCoreApplication>

namespace {
const char Tag[] = "[KEL1]:";
} // namespace

const char Corvane::FactoryNetworkAddress[] = "192.168.220.100:52922";

Corvane::Corvane(QObject* parent)
    : AbstractDevice(parent)
    , m_store(new ParameterHandler(nullptr, QStringLiteral("[KEL.data]:")))
{
    connect(m_store.data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), this,
            &Corvane::onParameterStatusChanged);
}

Corvane::~Corvane()
{
    qDeleteAll(m_chunkCreators);
}

void Corvane::registerParameters()
{
    using namespace CorvaneParameters;
    const QString none;
    for (const Row& row : rows) {
        // Visible names, and of the groups only "Muxer", reach the operator translated.
        const bool translated = row.kind == Kind::Visible || row.id == 1083;
        const QString name = translated ? QCoreApplication::translate("Corvane", row.displayName)
                                        : QString::fromLatin1(row.displayName);
        int semantic = 0;
        if (row.kind == Kind::Group)
            semantic = GroupSemantic;
        else if (row.id == 1002)
            semantic = 1;
        else if (row.id == 1100)
            semantic = 18;
        registerParameter(row.id, name, semantic, none, -1, -1, 0, none, 6, false,
                          row.kind != Kind::Visible, false);
    }
}

void Corvane::parameterRegistered(int parameterId)
{
    ParameterInfo info;
    if (!parameterInfo(parameterId, info))
        return;
    m_store->add(parameterId, QVariant());
    if (info.semantic == CorvaneParameters::GroupSemantic)
        return;
    m_parameterIds.append(parameterId);
    if (!CorvaneParameters::isPluginSide(parameterId))
        m_deviceParameterIds.append(parameterId);
}

void Corvane::initUserDefaults()
{
    const auto floats = [](std::initializer_list<float> values) {
        QVariantList list;
        for (float value : values)
            list.append(value);
        return list;
    };
    m_store->update(1151, QString::fromLatin1(FactoryNetworkAddress), 0);
    m_store->update(1153, false, 0);
    m_store->update(
        1157,
        floats({-22.6245f, 20.529f, -10.1378f, 33.0157f, -22.6245f, 20.529f, -10.1378f, 33.0157f}),
        0);
    m_store->update(1158, floats({0.0f, 6.1671f}), 0);
    m_store->update(1154,
                    floats({-22.6245f, 20.7808f, -10.86205f, 32.54325f, -16.457401f, 26.947899f,
                            -4.69495f, 38.71035f}),
                    0);
    m_store->update(1155,
                    floats({-22.6245f, 20.7807f, -10.86205f, 32.54315f, -16.457401f, 26.9478f,
                            -4.69495f, 38.71025f}),
                    0);
    m_store->update(1156, floats({-36.100426f, -20.6665f}), 0);
    m_store->update(1104, true, 0);
    m_store->update(1159, false, 0);
}

bool Corvane::initialize()
{
    registerChannels(0);
    registerParameters();
    registerStatusMessages();
    initUserDefaults();
    setParameterValue(CorvaneParameters::NetworkAddressId,
                      QString::fromLatin1(FactoryNetworkAddress));
    return true;
}

QVariant Corvane::parameterValue(int parameterId) const
{
    return m_store->value(parameterId);
}

int Corvane::setParameterValue(int parameterId, const QVariant& value)
{
    if (m_deviceParameterIds.contains(parameterId) && !m_parametrizing) {
        qxtLog->debug(Tag, "not in parameterizing mode");
        return -1;
    }
    const int result = m_store->setValue(parameterId, value);
    if (result != 0)
        qxtLog->debug(Tag, "error setting parameter", result);
    return result;
}

void Corvane::onParameterStatusChanged(int parameterId, int status)
{
    if (status == 0 || status == -1)
        onParameterValueChanged(parameterId);
    else if (status == 1)
        onParameterChangePending(parameterId);
}

void Corvane::onParameterValueChanged(int parameterId)
{
    switch (parameterId) {
    case 1015:
    case 1018:
        applyRecordingPeriods(parameterId);
        break;
    case 1084:
    case 1085:
    case 1086:
    case 1087:
        setHwChannelMapping((m_store->value(1086).toUInt() & 0xFF) != 0,
                            (m_store->value(1087).toUInt() & 0xFF) != 0,
                            quint8(m_store->value(1084).toUInt() & 0xFF),
                            quint8(m_store->value(1085).toUInt() & 0xFF));
        break;
    default:
        break;
    }
}

void Corvane::onParameterChangePending(int parameterId)
{
    // The plugin's own settings need no device: they are committed as they are written.
    if (parameterId >= 1151 && parameterId <= 1161)
        m_store->update(parameterId, m_store->newValue(parameterId), 0);
}

namespace {

// The settings the program keeps for the device, with their parameters, in the order they are
// published.
struct PublishedSetting
{
    const char* key;
    int parameterId;
};
constexpr PublishedSetting publishedSettings[] = {
    {"NetworkAddress", 1151}, {"HoldTimeDG0", 1152}, {"OverrideGain", 1153},
    {"UgGain", 1154},         {"SgGain", 1155},      {"TvGain", 1156},
    {"PdGain", 1157},         {"PdlGain", 1158},     {"PdLogFile", 1160},
};

} // namespace

QVariantHash Corvane::settings() const
{
    QVariantHash result;
    for (const auto& setting : publishedSettings) {
        const QVariant value = m_store->value(setting.parameterId);
        if (value.isValid())
            result.insert(QString::fromLatin1(setting.key), value);
    }
    return result;
}

void Corvane::applySetting(int parameterId, const char* key, SettingType type,
                           const QVariantHash& settings)
{
    const QString name = QString::fromLatin1(key);
    const QVariant value = settings.value(name);
    if (!value.isValid())
        return;
    // Only whether the type converts counts; the value is stored as it came.
    bool converts = false;
    switch (type) {
    case SettingType::String:
        converts = value.canConvert<QString>();
        break;
    case SettingType::UInt:
        converts = value.canConvert<uint>();
        break;
    case SettingType::Bool:
        converts = value.canConvert<bool>();
        break;
    case SettingType::List:
        converts = value.canConvert<QVariantList>();
        break;
    }
    if (!converts)
        return;
    qxtLog->debug("[KEL]", name, value);
    setParameterValue(parameterId, value);
}

void Corvane::setSettings(const QVariantHash& settings)
{
    applySetting(1151, "NetworkAddress", SettingType::String, settings);
    applySetting(1152, "HoldTimeDG0", SettingType::UInt, settings);
    applySetting(1153, "OverrideGain", SettingType::Bool, settings);
    applySetting(1160, "PdLogFile", SettingType::String, settings);

    const QString expertKey = QStringLiteral("ExpertMode");
    if (settings.contains(expertKey)) {
        m_expertMode = settings.value(expertKey).toBool();
        emit expertMode(m_expertMode);
    }

    const QVariant overrideGain = settings.value(QStringLiteral("OverrideGain"));
    if (overrideGain.isValid() && overrideGain.canConvert<bool>() && overrideGain.toBool()) {
        applySetting(1157, "PdGain", SettingType::List, settings);
        applySetting(1158, "PdlGain", SettingType::List, settings);
        applySetting(1154, "UgGain", SettingType::List, settings);
        applySetting(1155, "SgGain", SettingType::List, settings);
        applySetting(1156, "TvGain", SettingType::List, settings);
    }

    const bool service = settings.value(QStringLiteral("ServiceMode"), false).toBool();
    const bool production = settings.value(QStringLiteral("ProductionMode"), false).toBool();
    const bool develop = settings.value(QStringLiteral("DevelopMode"), false).toBool();
    m_serviceAccess = service || develop;
    m_productionAccess = production || develop;
    m_developAccess = develop;
}

// What follows is completed by the device lifecycle, measurement control and pages; until then
// the device reports itself closed, idle and without screens.

bool Corvane::shutdown()
{
    return true;
}

bool Corvane::isOpen() const
{
    return false;
}

int Corvane::openState() const
{
    return 0;
}

void Corvane::open() {}

void Corvane::close() {}

int Corvane::deviceSemantic() const
{
    return 0;
}

int Corvane::maximumVoltage() const
{
    return 0;
}

double Corvane::minimumTestVoltage() const
{
    return 0.0;
}

double Corvane::maximumTestVoltage() const
{
    return 0.0;
}

QString Corvane::phaseName(int) const
{
    return QString();
}

void Corvane::setEnvironment(const AbstractQueryObject&) {}

void Corvane::resetSettings() {}

bool Corvane::hasWidget(int) const
{
    return false;
}

void Corvane::createWidget(int, QLayout*) {}

QPixmap Corvane::icon() const
{
    return QPixmap();
}

bool Corvane::isReady() const
{
    return false;
}

bool Corvane::isStarted() const
{
    return false;
}

void Corvane::setPartnerReady(bool) {}

void Corvane::start() {}

void Corvane::stop(bool) {}

void Corvane::disengage() {}

void Corvane::acknowledge(int) {}
