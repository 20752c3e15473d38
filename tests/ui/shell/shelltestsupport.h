#pragma once

// Small fixtures for the start-screen tests: cables, tasks and devices registered with the core
// context's registries, in memory only.

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "db/cableentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"
#include "db/stationentity.h"
#include "db/taskentity.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/task.h"
#include "exchange/exchangedeviceinfo.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>

namespace ShellTest {

struct CableSpec
{
    QString number = QStringLiteral("C-17");
    // The own city of the cable; station A's city takes its place when given.
    QString city = QStringLiteral("Harbour");
    QString stationACity;
    // Volts peak.
    double voltage = 28284.27;
    // Metres of one cable section per phase index; a phase of length 0 has none.
    QList<double> phaseLengths{812.34};
    QString stationAName = QStringLiteral("North Yard");
    QString stationBName = QStringLiteral("Quay Street");
};

struct RegisteredCable
{
    QUuid id;
    QUuid stationA;
    QUuid stationB;
};

inline RegisteredCable registerCable(const CableSpec& spec = CableSpec())
{
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    entity.setNumber(spec.number);
    entity.setCity(spec.city);
    entity.setVoltage(spec.voltage);
    Db::StationEntity stationA(QUuid::createUuid());
    stationA.setName(spec.stationAName);
    stationA.setCity(spec.stationACity);
    Db::StationEntity stationB(QUuid::createUuid());
    stationB.setName(spec.stationBName);
    entity.setStationA(stationA);
    entity.setStationB(stationB);
    Db::SegmentTypeEntity type;
    type.setId(Db::SegmentTypeEntity::CableTypeId);
    Db::SegmentDescriptionEntity description;
    description.setType(type);
    description.setVelocity(1.6e8);
    for (int phase = 0; phase < spec.phaseLengths.size(); ++phase) {
        if (spec.phaseLengths.at(phase) <= 0.0)
            continue;
        Db::SegmentEntity& segment = entity.createSegment(phase, QUuid::createUuid());
        segment.setIndex(0);
        segment.setLength(spec.phaseLengths.at(phase));
        segment.setDetail(description);
    }
    // As the program loads them: rows of the database (so lists of stored cables show them),
    // stations first, then the cables that name them.
    entity.setEntityState(0);
    CableManager* cables = CoreContext::instance()->cableManager();
    cables->registerStation(stationA);
    cables->registerStation(stationB);
    Cable* cable = cables->registerCable(entity);
    if (!cable)
        return RegisteredCable();
    return RegisteredCable{cable->id(), stationA.id(), stationB.id()};
}

inline QUuid addTask(const QUuid& cableId, const QString& tester = QStringLiteral("R. Field"),
                     const QSet<ManagedDeviceUuid>& devices = {}, const QUuid& stationId = QUuid(),
                     const QDateTime& created = QDateTime(QDate(2026, 5, 4), QTime(9, 30)))
{
    Db::TaskEntity entity(QUuid::createUuid());
    entity.setTaskPath(QStringLiteral("Task_%1").arg(entity.id().toString(QUuid::Id128)));
    entity.setCreationDate(created);
    entity.setCableId(cableId);
    entity.setTester(tester);
    entity.setStationId(stationId);
    Task* task = CoreContext::instance()->taskManager()->addTask(entity);
    if (!task)
        return QUuid();
    task->setDeviceUuidList(devices);
    return entity.id();
}

// A device known to the core context's device manager under the name, without a plugin.
inline ManagedDeviceUuid registerDevice(const QString& name)
{
    ExchangeDeviceInfo info;
    info.pluginUuid = QUuid::createUuid();
    info.deviceUuid = QUuid::createUuid();
    info.name = name;
    info.serialKey = name + QStringLiteral("Device");
    info.version = QStringLiteral("1.2.3");
    info.description = name + QStringLiteral(" for the tests");
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    devices->registerExchangeDevice(info);
    const ManagedDeviceUuid uuid(info.deviceUuid);
    if (ManagedDevice* device = devices->managedDevice(uuid))
        device->setName(name);
    return uuid;
}

} // namespace ShellTest

// Entry of a start-screen test: Qt Quick (the cable plan) on the software renderer, the test's
// own folders, and any further program options (as a QStringList expression).
#define CORVANE_SHELL_TEST_MAIN(TestObject, extraOptions)                                          \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        qputenv("QT_QUICK_BACKEND", "software");                                                   \
        setUpProgramIdentity();                                                                    \
        std::vector<char*> args = testArguments(argc, argv, extraOptions);                         \
        int appArgc = static_cast<int>(args.size()) - 1;                                           \
        QApplication app(appArgc, args.data());                                                    \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
