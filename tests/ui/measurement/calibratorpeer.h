#pragma once

// The calibration against the PD device peer, shared by the calibration tests and the picture
// program: the peer's calibrator injects the same pulse pair into every PD record and carries
// its charge in the charge records; a managed device of the corvane2 plugin reads them, and the
// calibration screen records them through its Start and Stop button.

#include "../../plugins/corvane2/devicepeer.h"

#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/manageddeviceuuid.h"
#include "devices/measurement.h"
#include "devices/taskcontroller.h"
#include "ui/kit/combobox.h"
#include "ui/kit/pushbutton.h"
#include "ui/measurement/calibrating.h"
#include "ui/measurement/calibrationcontrolwidget.h"
#include "ui/measurement/calibrationmodewidget.h"
#include "ui/plotscreens/chargevoltagedetailsplot.h"
#include "ui/plotscreens/chargevoltageplot.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <memory>

namespace CalibratorPeer {

const QUuid Corvane2Plugin(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
constexpr int ChargeChannel = 1018;
// The calibrator: its nominal charge and the height of its charge words at that charge.
constexpr double NominalCharge = 1e-10;
constexpr int Counts = 12000;
// A PD record outlasts the 0.5 ms the plugin cuts off after a trigger: the pulse comes after it.
constexpr int FirstPulse = 66000;

// The charge a calibrator charge word stands for: a 32-bit word of full scale 2^31 at amplifier
// gain code 0 (no gain), whose analogue value starts at bit 8 above the binary channels.
inline double encodedCharge()
{
    return Counts * 256.0 / 2147483648.0;
}

// Blocks of the PD, test-voltage and charge records at a steady rate, the calibrator's pulse
// pair at the measuring end of a cable of the given length and velocity.
inline QJsonObject scenario(double lengthM, double velocity, int blocks = 400)
{
    // Gaussian pulses over a small noise floor, as a real record has: the locator sets its peak
    // threshold from the record's noise level.
    const QJsonObject calibrator{{"charge_c", NominalCharge},
                                 {"counts", Counts},
                                 {"length_m", lengthM},
                                 {"velocity_m_s", velocity},
                                 {"sample_rate_hz", 1.25e8},
                                 {"reflection", 0.8},
                                 {"width", 3.0},
                                 {"noise", 40},
                                 {"first_sample", FirstPulse}};
    const QJsonObject pd{{"triggers", 1},
                         {"repeat", blocks},
                         {"packets", 5},
                         {"samples", 16000},
                         {"calibrator", calibrator}};
    const QJsonObject voltage{{"triggers", 1},
                              {"repeat", blocks},
                              {"packets", 3},
                              {"samples", 4096},
                              {"signal", dampedSineWords(200.0, 12288)}};
    const QJsonObject charge{{"triggers", 1},
                             {"repeat", blocks},
                             {"packets", 1},
                             {"samples", 4096},
                             {"calibrator", calibrator}};
    return QJsonObject{
        {"identify", supportedIdentity()},
        {"blocks", QJsonObject{{"0f4a", "00000400"}}},
        {"measurement",
         QJsonObject{{"blocks", QJsonObject{{"0", pd}, {"1", voltage}, {"2", charge}}},
                     {"interval_ms", 100}}}};
}

// A managed device of the corvane2 plugin at the peer's address, counting the charge records it
// hands on; null when the plugin made none.
struct PeerDevice
{
    // The device manager owns it and deletes it when the core shuts down.
    QPointer<ManagedDevice> managed;
    ManagedDeviceUuid uuid;
    std::shared_ptr<int> chargeRecords = std::make_shared<int>(0);
    // Records of every channel.
    std::shared_ptr<int> records = std::make_shared<int>(0);
};

inline PeerDevice addDevice(const QString& address, const QString& name)
{
    PeerDevice device;
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    device.uuid = ManagedDeviceUuid(QUuid::createUuid());
    devices->saveDeviceSettings(device.uuid, {{QStringLiteral("NetworkAddress"), address}});
    devices->createManagedDevice(Corvane2Plugin, device.uuid, name);
    device.managed = devices->managedDevice(device.uuid);
    if (device.managed) {
        QObject::connect(device.managed, &ManagedDevice::channelDataAvailable, device.managed,
                         [charges = device.chargeRecords, all = device.records](
                             int channel, int, const ManagedDeviceUuid&) {
                             ++*all;
                             if (channel == ChargeChannel)
                                 ++*charges;
                         });
    }
    return device;
}

// Chooses the calibrator's nominal charge in the set-up panel's charge list, as the operator
// does before recording; false when the list does not offer it.
inline bool chooseNominalCharge(Calibrating* screen)
{
    ComboBox* combo = screen->modeWidget()->ui().chargeComboBox;
    for (int i = 0; i < combo->count(); ++i) {
        // The list holds its charges as single-precision values.
        if (std::abs(combo->itemData(i).toDouble() - NominalCharge) <= 1e-6 * NominalCharge) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Records on a calibration or sensitivity check screen through its Start and Stop button:
// starts once the control panel is enabled, stops after `records` charge records and waits
// until the recording has finished with data to save. An empty text when it did, else what went
// wrong.
inline QString record(CalibrationControlWidget* control, const PeerDevice& device, int records,
                      int timeoutMs)
{
    QPointer<CalibrationControlWidget> guard(control);
    PushButton* start = control->ui().startButton;
    if (!QTest::qWaitFor([&] { return guard && control->isEnabled() && start->isEnabled(); },
                         timeoutMs))
        return QStringLiteral("the control panel never became enabled");
    const int before = *device.chargeRecords;
    QTest::mouseClick(start, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return guard && control->state() == ControlState::Running; },
                         timeoutMs))
        return QStringLiteral("the recording did not start");
    if (!QTest::qWaitFor([&] { return *device.chargeRecords - before >= records; }, timeoutMs))
        return QStringLiteral("only %1 charge records came").arg(*device.chargeRecords - before);
    QTest::mouseClick(start, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return guard && control->state() == ControlState::DataToSave; },
                         timeoutMs))
        return QStringLiteral("the recording did not stop with data to save");
    return QString();
}

inline QString recordCalibration(Calibrating* screen, const PeerDevice& device, int records,
                                 int timeoutMs)
{
    const QString error = record(screen->controlWidget(), device, records, timeoutMs);
    if (error.isEmpty() && !screen->hasUnsavedData())
        return QStringLiteral("the calibration screen holds no unsaved recording");
    return error;
}

// Where the charge cursor of the calibration screen stands.
inline double chargeCursorPosition(Calibrating* screen)
{
    return screen->ui().chargePlot->ui().scopeDetailsPlot->chargeCursor()->position();
}

} // namespace CalibratorPeer
