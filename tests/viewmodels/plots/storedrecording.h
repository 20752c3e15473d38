#pragma once

// A measurement recorded as the measurement manager records a PD device's phase: raw charge and
// raw test voltage delivered chunk by chunk into a prepared measurement of a task in the data
// folder, which can then be saved and loaded again from its files as a stored task is.

#include "plottestsupport.h"

#include "core/globalconfiguration.h"
#include "data/channelhelper.h"
#include "data/parameters/parameterhelper.h"
#include "devices/operationmode.h"

#include <QDir>
#include <QSignalSpy>

#include <cmath>
#include <memory>

namespace StoredRecording {

constexpr int Phase = 1;
constexpr double ChargeRate = 200e3;
constexpr double VoltageRate = 100e3;
constexpr double Frequency = 50.0;
constexpr double ChunkSeconds = 0.1;
constexpr int Chunks = 3;

// One PD pulse of the recording: its time and charge.
struct Pulse
{
    double time;
    float charge;
};

// A pulse at 90 degrees of every period and a smaller one at 270 degrees.
inline QList<Pulse> pulses()
{
    QList<Pulse> result;
    const double period = 1.0 / Frequency;
    for (double start = 0.0; start + period <= Chunks * ChunkSeconds + 1e-9; start += period) {
        result.append({start + period / 4.0, 2e-10f});
        result.append({start + 3.0 * period / 4.0, 5e-11f});
    }
    return result;
}

inline ChannelData delivery(double begin, const QVector<float>& samples)
{
    ChannelData data;
    data.time = begin;
    data.data = makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(samples.constData()),
                                               int(samples.size() * int(sizeof(float)))));
    return data;
}

// A 10 kV peak 50 Hz sine.
inline QVector<float> voltageChunk(double begin)
{
    QVector<float> samples(int(ChunkSeconds * VoltageRate));
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = float(10000.0 * std::sin(2.0 * M_PI * Frequency * (begin + i / VoltageRate)));
    return samples;
}

inline QVector<float> chargeChunk(double begin)
{
    QVector<float> samples(int(ChunkSeconds * ChargeRate), 0.0f);
    for (const Pulse& pulse : pulses()) {
        const int index = int(std::lround((pulse.time - begin) * ChargeRate));
        if (index >= 0 && index < samples.size())
            samples[index] = pulse.charge;
    }
    return samples;
}

// A measurement task in the data folder with one measurement of phase L2 recorded from a PD
// device's raw charge and raw test voltage channels.
struct Recording
{
    Recording()
        : device(QUuid::createUuid())
    {
        Db::TaskEntity entity(QUuid::createUuid());
        entity.setTaskPath(
            QStringLiteral("Task_stored_%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        entity.setCreationDate(QDateTime::currentDateTime());
        QDir(GlobalConfiguration::instance()->dataPath()).mkpath(entity.taskPath());
        task = std::make_unique<Task>(entity, nullptr);
    }

    // A measurement of the given kind (DataContainerSemantic), recorded.
    Measurement* record(int semantic = 7)
    {
        Measurement* measurement = task->addNewMeasurement();
        if (!measurement)
            return nullptr;
        measurement->setSemantic(semantic);
        // A continuous sine test voltage, as the HV source reports its operation mode.
        ParameterHelper::addOperationMode(measurement, OperationModeSinusAc);
        // As the PD device describes them: raw charge and test voltage of the phase.
        ChannelInfo charge = floatInfo(1018, QStringLiteral("Charge phase 0"), Phase);
        charge.semantic = ChannelSemantic::ChargeRaw;
        charge.unit = QStringLiteral("C");
        charge.sampleRate = ChargeRate;
        ChannelInfo voltage = floatInfo(1021, QStringLiteral("Test voltage"), Phase);
        voltage.semantic = ChannelSemantic::VoltageRaw;
        voltage.unit = QStringLiteral("V");
        voltage.sampleRate = VoltageRate;
        const ChannelKey chargeKey = measurement->addChannel(charge, device)->key();
        const ChannelKey voltageKey = measurement->addChannel(voltage, device)->key();
        measurement->prepare({});
        for (int i = 0; i < Chunks; ++i) {
            const double begin = i * ChunkSeconds;
            measurement->appendChannelData(voltageKey, delivery(begin, voltageChunk(begin)));
            measurement->appendChannelData(chargeKey, delivery(begin, chargeChunk(begin)));
        }
        return measurement;
    }

    // Saves the measurement and loads the task's measurements again from their files, as a
    // stored task is opened; the reloaded measurement, or null.
    Measurement* saveAndReload(Measurement* live)
    {
        const QString path = live->path();
        QSignalSpy saved(live, &Measurement::saved);
        if (!live->save() || !saved.wait(20000))
            return nullptr;
        QSignalSpy loaded(task.get(), &Task::finishedLoadingMeasurements);
        task->freeMeasurements();
        task->loadMeasurements();
        if (!loaded.wait(20000))
            return nullptr;
        for (const MeasurementUuid& id : task->measurementIds()) {
            Measurement* candidate = task->measurement(id);
            if (candidate && candidate->path() == path && candidate->isStored())
                return candidate;
        }
        return nullptr;
    }

    std::unique_ptr<Task> task;
    ManagedDeviceUuid device;
};

} // namespace StoredRecording
