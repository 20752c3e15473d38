#pragma once

// Shared by the cable view model tests: the program's cable manager filled from an embedded
// database of its own in a temporary folder, small cables stored in it, and tasks registered
// through the program's task manager.

#include "../cablemodelfixture.h"

#include "cables/station.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "devices/task.h"

#include "recordstore/databaseconfig.h"

#include <QDateTime>
#include <QTemporaryDir>

namespace ViewModelFixture {

using CableModelFixture::cableManager;

inline TaskManager* taskManager()
{
    return CoreContext::instance()->taskManager();
}

// Opens the program's database in a folder of its own and loads the cable model from it.
class ProgramDatabase
{
public:
    bool start()
    {
        if (!m_folder.isValid())
            return false;
        RecordStore::Database::DatabaseConfig::SetDefaultFolder(m_folder.path());
        GlobalConfiguration::instance()->setDataPath(m_folder.path());
        CoreContext::registerMetaTypes();
        CoreContext* core = CoreContext::instance();
        if (core->backgroundWorker())
            core->backgroundWorker()->start();
        return core->databaseManager()->init() && cableManager()->initialize() &&
               CableModelFixture::Catalogue::cableType() &&
               CableModelFixture::Catalogue::jointType();
    }

private:
    QTemporaryDir m_folder;
};

// A station registered and stored under a fresh id.
inline Station* addStation(const QString& name, const QString& city)
{
    Station* station = cableManager()->addStation(QUuid::createUuid());
    if (!station)
        return nullptr;
    station->setName(name);
    station->setCity(city);
    return station;
}

// A registered cable with the number and, when given, a phase 0 of the layout (see
// CableModelFixture::addPhase); stored when asked.
inline Cable* addCable(const QString& number, const QString& layout = QStringLiteral("S100"),
                       bool store = false, QList<QUuid>* segmentIds = nullptr)
{
    Db::CableEntity entity = CableModelFixture::cableRecord();
    entity.setNumber(number);
    const QList<QUuid> ids = CableModelFixture::addPhase(entity, 0, layout);
    if (segmentIds)
        *segmentIds = ids;
    Cable* cable = cableManager()->registerCable(entity);
    if (!cable)
        return nullptr;
    if (store && !cableManager()->saveCable(cable))
        return nullptr;
    return cable;
}

// A task of the cable created at the time.
inline Task* addTask(const Cable* cable, const QDateTime& createdAt)
{
    Task* task = taskManager()->createTask();
    if (!task)
        return nullptr;
    task->setCable(cable->id());
    task->setCreatedAt(createdAt);
    return task;
}

} // namespace ViewModelFixture
