// A PD measuring device for the tests: three phases, each with raw PD, raw charge, raw voltage
// and charge overflow, a few device parameters and one hidden parameter.

#include "fakedevice.h"

#include "devices/interface/deviceplugininterface.h"

namespace {

class FakePdDevice : public FakeDevice
{
public:
    // Semantic 1 ends up in the device id: with serial number 1234 the id is "1234-1", where the
    // HV fake with the same serial number gets "1234-0".
    explicit FakePdDevice(QObject* parent)
        : FakeDevice(1, FakePlugins::fakePdMaximumVoltage, parent)
    {}

protected:
    void registerAll() override
    {
        using FakePlugins::pdChannelId;
        // Phases count from 0 but are named from 1: phase 2 gets the suffix " L3" and the channel
        // ids 21, 22, 23 and 25. Three phases of four channels give the 12 that TestAbstractDevice
        // expects.
        for (int phase = 0; phase < 3; ++phase) {
            const QString suffix = QStringLiteral(" L%1").arg(phase + 1);
            registerChannel(pdChannelId(phase, 1), QStringLiteral("PdRaw") + suffix, phase, 1, 7,
                            QStringLiteral("V"), 100e6, QStringLiteral("Raw PD"), false);
            registerChannel(pdChannelId(phase, 2), QStringLiteral("ChargeRaw") + suffix, phase, 2,
                            7, QStringLiteral("C"), 1e6, QStringLiteral("Raw charge"), false);
            registerChannel(pdChannelId(phase, 3), QStringLiteral("VoltageRaw") + suffix, phase, 3,
                            7, QStringLiteral("V"), 10e3, QStringLiteral("Raw voltage"), false);
            // For phase 1 this is channel 15, the same number as the Frequency parameter below.
            // Channels and parameters are looked up by separate calls, so the two do not collide.
            registerChannel(pdChannelId(phase, 5), QStringLiteral("ChargeOverflow") + suffix, phase,
                            5, 4, QString(), 1e3, QStringLiteral("Overflow"), true);
        }
        registerParameter(14, QStringLiteral("Nominal Charge"), 14, QStringLiteral("C"), -1, -1, 0,
                          QStringLiteral("Nominal charge"), 3, false, false, false);
        registerParameter(27, QStringLiteral("Parameter 27"), 27, QString(), -1, -1, 0, QString(),
                          0, false, false, false);
        // Tied to channel 3, the raw voltage of the first phase, which a test reads back as the
        // parameter's channelId.
        registerParameter(15, QStringLiteral("Frequency"), 15, QStringLiteral("Hz"),
                          pdChannelId(0, 3), -1, 0, QStringLiteral("Frequency"), 2, true, false,
                          true);
        // The middle one of the three closing flags hides it: parameters() leaves the id out,
        // while parameterInfo() still answers for it.
        registerParameter(FakePlugins::hiddenParameterId, QStringLiteral("Hidden"), 99, QString(),
                          -1, 2, 0, QString(), 0, false, true, false);
    }
};

} // namespace

// Both interfaces have to stand in Q_INTERFACES, or a qobject_cast of the root object to the one
// left out gives null.
class FakePdPlugin : public QObject, public DevicePluginInterface, public FakePluginControl
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DevicePluginInterface")
    Q_INTERFACES(DevicePluginInterface FakePluginControl)
public:
    QString name() const override { return QString::fromLatin1(FakePlugins::fakePdName); }
    QString description() const override { return QStringLiteral("PD device for the tests"); }
    QUuid uuid() const override { return QUuid(FakePlugins::fakePdUuid); }
    QString version() const override { return QString::fromLatin1(FakePlugins::version); }
    AbstractDevice* createDevice(QObject* parent) override { return new FakePdDevice(parent); }
    QList<QObject*> liveDevices() const override { return FakeDevice::liveDevices(); }
    void setSerialNumberOfNewDevices(const QString& serialNumber) override
    {
        // The class name is needed: unqualified, the call would find this method again and recurse
        // without end. The same holds for liveDevices() above.
        FakeDevice::setSerialNumberOfNewDevices(serialNumber);
    }
};

#include "fakepdplugin.moc"
