#pragma once

// Fixture builders for GUI tests and scenes. Everything goes through the program's own model,
// managers and data-layer jobs (never hand-written rows or files), so what a screen shows is
// what the program would have stored. GUI thread; the core context must have been started
// (see guitestenvironment.h).

#include "data/channelkey.h"
#include "devices/manageddevice.h"
#include "devices/manageddeviceuuid.h"
#include "processing/pdanalysis/pdlocevent.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector>

class Cable;
class FakeDeviceControl;
class Measurement;
class Task;

namespace GuiTest {

// ---------------------------------------------------------------------------------------------
// Cables

struct CableSpec
{
    QString number = QStringLiteral("C-17");
    QString location = QStringLiteral("Harbour");
    // Volts.
    double operationVoltage = 20000.0;
    // A missing station leaves that end of the cable empty; an empty name leaves it unnamed.
    bool withStationA = true;
    bool withStationB = true;
    QString stationAName = QStringLiteral("North Yard");
    QString stationBName = QStringLiteral("Quay Street");
    // Metres of the first section of each phase index 0, 1, 2; 0 leaves the phase empty.
    QList<double> sectionLengths{250.0, 250.0, 250.0};
    // A joint and a second section of jointedLength metres on each phase named here: 0, 1, 2,
    // or 1000 for all phases at once.
    QList<int> jointPhases;
    double jointedLength = 310.0;
    // Terminations at both ends, from the catalogue.
    bool withTerminations = true;
    // Whether the sections' cable type carries an insulation.
    bool insulated = true;
};

// A new cable saved through the cable manager; null when the model refused it.
Cable* buildCable(const CableSpec& spec = CableSpec());

// ---------------------------------------------------------------------------------------------
// Fake devices

// A managed device of a fake plugin (tests/devices/fakeplugins) in the core's device manager,
// with the control of the device object behind it (FakeDeviceControl: phases, panels, test
// voltages, the HV source's voltage and current stream).
struct FakeDevice
{
    // The device manager owns it and deletes it when the core shuts down.
    QPointer<ManagedDevice> managed;
    FakeDeviceControl* control = nullptr;
    ManagedDeviceUuid uuid;
};

// pluginName "fakepd" or "fakehv"; the plugin must be in the program's plugin folder (the
// environment's start places the chosen ones there). The serial number tells the devices apart.
FakeDevice addFakeDevice(const QString& pluginName, const QString& name,
                         const QString& serialNumber);

// Makes a fake HV source report the operation mode (an `OperationMode` value) as its operating
// mode parameter; a running measurement and the measuring screen follow it.
void setHvOperationMode(const FakeDevice& hvSource, int mode);

// ---------------------------------------------------------------------------------------------
// Tasks

struct TaskSpec
{
    QUuid cableId;
    QSet<ManagedDeviceUuid> devices;
    // Made the task controller's current task.
    bool current = true;
};

Task* buildTask(const TaskSpec& spec);

// ---------------------------------------------------------------------------------------------
// Measurements

struct ChunkSpec
{
    // Seconds.
    double begin = 0.0;
    QVector<float> samples;
};

struct MeasurementSpec
{
    // The kind (data-container semantic): 4 PDIV, 5 PDEV, 6 disturbance level, 7 measurement.
    int semantic = 7;
    int operationMode = 6;
    // The device the channels belong to.
    ManagedDeviceUuid device =
        ManagedDeviceUuid(QUuid(QStringLiteral("{5e0c0000-0000-4000-8000-00000000a001}")));
    int phase = 1;
    double cableLength = 1000.0;
    // Full propagation velocity, m/s.
    double velocity = 1.6e8;
    // Further parameters of the measurement: (semantic, value), stored as container parameters.
    QList<QPair<int, QVariant>> parameters;
    double chargeRate = 1.0e4;
    QList<ChunkSpec> charge;
    double voltageRate = 1.0e4;
    QList<ChunkSpec> voltage;
    QList<PdLocEvent> events;
    // Not 0: the measurement also holds the device's raw PD channel with this calibration
    // factor (coulombs per unit of the device's full scale), as a calibration run leaves it; a
    // measurement started later on the task scales its PD samples by it.
    double pdCalibrationFactor = 0.0;
    // Not 0: the measurement also holds the device's raw charge channel with this calibration
    // factor (coulombs per unit of the device's full scale), as a calibrator run leaves it; a
    // measurement started later on the task turns its raw charge into coulombs with it.
    double chargeCalibrationFactor = 0.0;
};

struct BuiltMeasurement
{
    Measurement* measurement = nullptr;
    ChannelKey charge;
    ChannelKey voltage;
    ChannelKey events;
    bool saved = false;
};

// A PD event as the locator stores one: flags, position (metres), charge (coulombs) and time
// (seconds).
PdLocEvent pdEvent(double time, double position, double charge, int classFlags = 0x01);

// Adds a measurement to the task, fills its channels through the data-layer jobs, saves it and
// waits (bounded) until the worker has written it.
BuiltMeasurement buildMeasurement(Task* task, const MeasurementSpec& spec, int timeoutMs = 20000);

// A PD device's recording of one phase during a sine test: raw charge (id 1018, semantic 2) and
// raw test voltage (id 1021, semantic 3, a 10 kV peak sine), float channels as the device
// describes them, delivered chunk by chunk into a prepared measurement of the task.
constexpr double RecordedChargeRate = 200e3;
constexpr double RecordedVoltageRate = 100e3;
constexpr double RecordedFrequency = 50.0;
constexpr double RecordedChunkSeconds = 0.1;
constexpr int RecordedChunks = 3;

// One discharge of a recording: its time (seconds) and charge (coulombs).
struct RecordedPulse
{
    double time;
    float charge;
};

// Records the phase with a charge sample at every pulse's time into a new measurement of the
// given kind, in sine operation mode; null when a channel could not be added. Not saved.
Measurement* recordRawPhase(Task* task, const ManagedDeviceUuid& device, int phase,
                            const QList<RecordedPulse>& pulses, int semantic = 7);

// What a saved measurement's files hold, read back through the loading job.
struct StoredMeasurement
{
    bool found = false;
    bool incomplete = false;
    int semantic = -1;
    // Per channel semantic: the samples of every chunk in time order, and the chunk begins.
    QHash<int, QVector<float>> samples;
    QHash<int, QList<double>> chunkBegins;
    QList<PdLocEvent> events;
};

StoredMeasurement readBack(Task* task, const QString& measurementPath, int timeoutMs = 20000);

} // namespace GuiTest
