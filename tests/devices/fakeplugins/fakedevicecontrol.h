#pragma once

// What the tests reach of the fake device plugins. The fakes are real plugins loaded by the
// device manager; tests drive a fake device through FakeDeviceControl (an interface cast on the
// device object) and find the devices a plugin made through FakePluginControl (an interface
// cast on the plugin's root object).

#include "core/statustype.h"
#include "devices/interface/channeldata.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <QtPlugin>

namespace FakePlugins {
constexpr char fakePdUuid[] = "{6f0c2a3e-0d1b-4c55-9a53-1f7a4b2c0001}";
constexpr char fakeHvUuid[] = "{6f0c2a3e-0d1b-4c55-9a53-1f7a4b2c0002}";
constexpr char fakePdName[] = "Fake PD device";
constexpr char fakeHvName[] = "Fake HV source";
constexpr char version[] = "1.2.3";
constexpr int fakePdMaximumVoltage = 5000;
constexpr int fakeHvMaximumVoltage = 62000;
// Parameter that fakepd registers as hidden.
constexpr int hiddenParameterId = 99;
// Channel ids of fakepd: phase * 10 + channel semantic (1 PD, 2 charge, 3 voltage, 5 overflow).
constexpr int pdChannelId(int phase, int semantic)
{
    return phase * 10 + semantic;
}
// Channels of fakehv: the measured voltage (volts) and current (amperes) of the source.
constexpr int hvVoltageChannel = 1000;
constexpr int hvCurrentChannel = 1001;
// Parameter of fakehv (semantic 3) that tells the program the source's operation mode; the
// measurement manager takes the mode from it while a measurement runs.
constexpr int hvOperatingModeParameter = 3;
// Widget kinds a fake can offer: the control panel and the expert panel.
constexpr int controlPanelKind = 2;
constexpr int expertPanelKind = 8;
} // namespace FakePlugins

class FakeDeviceControl
{
public:
    // How the fake answers open, start and stop: at once (before the call returns), after the
    // delay, or not at all.
    enum Behaviour
    {
        AtOnce = 0,
        Later = 1,
        Never = 2,
    };

    virtual ~FakeDeviceControl() = default;

    virtual void setOpenBehaviour(int behaviour, int delayMs = 0) = 0;
    virtual void setStartBehaviour(int behaviour, int delayMs = 0) = 0;
    virtual void setStopBehaviour(int behaviour, int delayMs = 0) = 0;

    // Reports a state change of the device's own accord.
    virtual void reportOpened() = 0;
    virtual void reportStopped(int status) = 0;
    virtual void reportClosed(int status) = 0;

    virtual void sendNotification(StatusType statusType, const QString& text, int token) = 0;
    virtual QList<int> acknowledgedTokens() const = 0;

    // Stores the value and emits parameterChanged with the id.
    virtual void changeParameter(int parameterId, const QVariant& value) = 0;

    // Holds the data under the pair and emits channelDataAvailable.
    virtual void announceChannelData(int channelId, int token, const ChannelData& data) = 0;
    // Announced deliveries not taken yet.
    virtual int pendingChannelData() const = 0;

    // Operations the program called, in order: "initialize", "open", "close", "start",
    // "stop(true)", "stop(false)", "shutdown", "acknowledge(7)", ...; with a journal set they are
    // also appended there, where they outlive the device ("destroyed" comes last).
    virtual QStringList calls() const = 0;
    virtual void setJournal(QStringList* journal) = 0;

    // What the last setEnvironment call handed the device: "mode" (the measurement mode) and,
    // for the raw channel semantics 1 (PD), 2 (charge) and 3 (voltage), "chunk<semantic>" and
    // "recording<semantic>" (the chunk and recording lengths in seconds).
    virtual QVariantMap environment() const = 0;

    // Names of the physical phases by index; "L1", "L2", ... for those not named.
    virtual void setPhaseNames(const QStringList& names) = 0;
    // The widget kinds the device offers (none at start); createWidget adds to the layout a
    // label naming the panel and the device, with the object name "fakePanel<kind>".
    virtual void setWidgetKinds(const QList<int>& kinds) = 0;
    virtual void setTestVoltageRange(double minimum, double maximum) = 0;
    // Announces one chunk of mean voltage and one of mean current on the HV channels, under the
    // token, beginning at the time in seconds.
    virtual void streamMeanValues(double begin, const QVector<float>& voltage,
                                  const QVector<float>& current, int token) = 0;
    // Whether initialize registers fakehv's voltage and current channels (on by default). They
    // lie on phase 0, so without them fakehv is a device without phases.
    virtual void setHvChannelsEnabled(bool enabled) = 0;
    // Whether the device reports itself ready once started and not ready once stopped, as an HV
    // source does around its voltage (off by default: the device never reports).
    virtual void setReportsReady(bool reports) = 0;
};

#define FakeDeviceControl_iid "corvane.tests.FakeDeviceControl/1.0"
Q_DECLARE_INTERFACE(FakeDeviceControl, FakeDeviceControl_iid)

class FakePluginControl
{
public:
    virtual ~FakePluginControl() = default;
    // The devices this plugin made that still exist, oldest first.
    virtual QList<QObject*> liveDevices() const = 0;
    // Devices made from now on report this serial number while their settings hold none, as a
    // device that reads its number from the hardware does; empty for none.
    virtual void setSerialNumberOfNewDevices(const QString& serialNumber) = 0;
};

#define FakePluginControl_iid "corvane.tests.FakePluginControl/1.0"
Q_DECLARE_INTERFACE(FakePluginControl, FakePluginControl_iid)
