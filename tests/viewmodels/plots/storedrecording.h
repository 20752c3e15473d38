#pragma once

// A measurement recorded as the measurement manager records a PD device's phase: raw charge and
// raw test voltage delivered chunk by chunk into a prepared measurement of a task in the data
// folder, which can then be saved and loaded again from its files as a stored task is.

#include "plottestsupport.h"

#include "guifixtures.h"

#include "core/globalconfiguration.h"
#include "data/parameters/parameterhelper.h"

#include <QDir>
#include <QSignalSpy>

#include <cmath>
#include <memory>

namespace StoredRecording {

constexpr int Phase = 1;
constexpr double Frequency = GuiTest::RecordedFrequency;
constexpr double ChunkSeconds = GuiTest::RecordedChunkSeconds;
constexpr int Chunks = GuiTest::RecordedChunks;

using Pulse = GuiTest::RecordedPulse;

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
        return GuiTest::recordRawPhase(task.get(), device, Phase, pulses(), semantic);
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
