#pragma once

// A measurement through the built plugins against their peers: the device manager with one
// managed PD device at the peer's address and the further devices of the task (an HV source),
// a measurement manager, a task controller over in-memory tasks, and a task on the given cable
// that is current and in measurement mode. Every end-to-end test of a device extends it.

#include "../devices/memorytasks.h"

#include "core/globalconfiguration.h"
#include "db/taskentity.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

struct LiveMeasurementFixture
{
    LiveMeasurementFixture(const QUuid& pluginUuid, const ManagedDeviceUuid& pdUuid)
        : devices(QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices"),
                  dir.filePath(QStringLiteral("devices.ini")))
        , manager(nullptr, &devices)
        , controller(nullptr, &manager, &devices, &tasks)
        , m_pluginUuid(pluginUuid)
        , m_pdUuid(pdUuid)
    {}

    // Creates the PD device at the peer's address and the task, and opens the measurement;
    // false when any step fails or the device does not open within the time.
    bool open(const QString& peerAddress, const QUuid& cableId, int timeoutMs)
    {
        if (!devices.initialize())
            return false;
        devices.saveDeviceSettings(m_pdUuid, {{QStringLiteral("NetworkAddress"), peerAddress}});
        devices.createManagedDevice(m_pluginUuid, m_pdUuid, QStringLiteral("PD"));
        pd = devices.managedDevice(m_pdUuid);
        QSet<ManagedDeviceUuid> taskDevices{m_pdUuid};
        for (const ExtraDevice& extra : extraDevices) {
            devices.saveDeviceSettings(extra.uuid, extra.settings);
            devices.createManagedDevice(extra.pluginUuid, extra.uuid, extra.name);
            taskDevices.insert(extra.uuid);
        }
        if (!pd || !controller.initialize())
            return false;
        const QString taskPath = QStringLiteral("Task_1");
        QDir().mkpath(GlobalConfiguration::instance()->dataPath() + QLatin1Char('/') + taskPath);
        taskEntity = Db::TaskEntity(QUuid::createUuid());
        taskEntity.setTaskPath(taskPath);
        taskEntity.setCreationDate(QDateTime::currentDateTime());
        taskEntity.setCableId(cableId);
        task = tasks.addTask(taskEntity);
        if (!task)
            return false;
        task->setDeviceUuidList(taskDevices);
        controller.setCurrentMeasurementTask(taskEntity.id());
        controller.setMode(TaskController::Measurement);
        manager.setOperationMode(OperationModeDacPos);
        return QTest::qWaitFor([this] { return pd->testState(ManagedDevice::Opened); },
                               timeoutMs) &&
               controller.currentMeasurement();
    }

    // Further managed devices of the task (an HV source, say), made before the task.
    struct ExtraDevice
    {
        QUuid pluginUuid;
        ManagedDeviceUuid uuid;
        QString name;
        QVariantHash settings;
    };
    QList<ExtraDevice> extraDevices;

    QTemporaryDir dir;
    DeviceManager devices;
    MeasurementManager manager;
    MemoryTasks tasks;
    TaskController controller;
    ManagedDevice* pd = nullptr;
    Db::TaskEntity taskEntity;
    Task* task = nullptr;

private:
    const QUuid m_pluginUuid;
    const ManagedDeviceUuid m_pdUuid;
};
