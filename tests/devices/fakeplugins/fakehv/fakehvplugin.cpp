// An HV source for the tests: device-wide parameters and, unless switched off, its measured
// voltage and current on phase 0.

#include "fakedevice.h"

#include "devices/interface/deviceplugininterface.h"

namespace {

class FakeHvDevice : public FakeDevice
{
public:
    explicit FakeHvDevice(QObject* parent)
        : FakeDevice(0, FakePlugins::fakeHvMaximumVoltage, parent)
    {}

protected:
    void registerAll() override
    {
        const struct
        {
            int id;
            const char* name;
            const char* unit;
        } parameters[] = {{3, "Operating Mode", ""},  {25, "HV source type", ""},
                          {20, "Parameter 20", "V"},  {21, "Parameter 21", "s"},
                          {22, "Parameter 22", "Hz"}, {5, "Current Test Voltage", "V"}};
        for (const auto& parameter : parameters) {
            registerParameter(parameter.id, QString::fromLatin1(parameter.name), parameter.id,
                              QString::fromLatin1(parameter.unit), -1, -1, 0, QString(), 1, false,
                              false, false);
        }
        // Measured voltage and current of the source, ten values a second. A channel always
        // belongs to a phase; the source feeds the one cable phase it is connected to.
        if (!hvChannelsEnabled())
            return;
        registerChannel(FakePlugins::hvVoltageChannel, QStringLiteral("Voltage"), 0, 10012, 2,
                        QStringLiteral("V"), 10.0, QString(), false);
        registerChannel(FakePlugins::hvCurrentChannel, QStringLiteral("Current"), 0, 10013, 2,
                        QStringLiteral("A"), 10.0, QString(), false);
    }
};

} // namespace

class FakeHvPlugin : public QObject, public DevicePluginInterface, public FakePluginControl
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DevicePluginInterface")
    Q_INTERFACES(DevicePluginInterface FakePluginControl)
public:
    QString name() const override { return QString::fromLatin1(FakePlugins::fakeHvName); }
    QString description() const override { return QStringLiteral("HV source for the tests"); }
    QUuid uuid() const override { return QUuid(FakePlugins::fakeHvUuid); }
    QString version() const override { return QString::fromLatin1(FakePlugins::version); }
    AbstractDevice* createDevice(QObject* parent) override { return new FakeHvDevice(parent); }
    QList<QObject*> liveDevices() const override { return FakeDevice::liveDevices(); }
    void setSerialNumberOfNewDevices(const QString& serialNumber) override
    {
        FakeDevice::setSerialNumberOfNewDevices(serialNumber);
    }
};

#include "fakehvplugin.moc"
