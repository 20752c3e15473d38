/*
 * Keeps the stored segment types in a cache guarded by cacheLock and tracks which id stands for
 * cables and which for joints. init runs the base init and then checkDefaults, which inserts a
 * cable or joint row if the cache lacks one and calls load again to take it in. load starts from
 * the built-in ids and lets stored rows replace them, so checkDefaults depends on a load before
 * it. The look-ups read only the cache, while refresh fetches one row again and updates its
 * wrapper.
 */
#include "db/segmenttyperepository.h"

#include "db/recordwrites.h"

#include "cables/entities/segmenttype.h"

namespace Db {

namespace {
const char* const Tag = "[SegmentTypeRepository]:";
} // namespace

using Cables::Entities::SegmentType;
using RecordStore::CableUnit;

namespace {
RecordStore::CollectionPointer<SegmentType>
collection(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(manager,
                                         [](const CableUnit& unit) { return unit.SegmentTypes(); });
}
} // namespace

SegmentTypeRepository::SegmentTypeRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SegmentTypeRepository::~SegmentTypeRepository() = default;

bool SegmentTypeRepository::init(std::shared_ptr<DatabaseManager> databaseManager)
{
    const bool loaded = AbstractRepository::init(std::move(databaseManager));
    // Runs even after a failed load; the results are combined afterwards, so false can come from
    // either step.
    const bool defaults = checkDefaults();
    return loaded && defaults;
}

void SegmentTypeRepository::shutdown() {}

bool SegmentTypeRepository::load()
{
    QWriteLocker lock(&cacheLock);
    // Clearing before the read means that a failed read leaves an empty cache and the built-in
    // ids.
    m_cache.clear();
    m_cableTypeId = SegmentTypeEntity::CableTypeId;
    m_jointTypeId = SegmentTypeEntity::JointTypeId;
    QHash<QUuid, std::shared_ptr<SegmentType>> records;
    if (!RecordWrites::readAll(collection(repositoryManager()), records))
        return false;
    for (const auto& record : std::as_const(records)) {
        const SegmentTypeEntity* type = m_cache.insert(record->Id(), SegmentTypeEntity(record));
        // A stored row overrides the built-in id of its kind. With one cable row under id X,
        // m_cableTypeId becomes X; of several cable rows the last one visited wins, and QHash
        // promises no order.
        if (type->isCable())
            m_cableTypeId = record->Id();
        else
            m_jointTypeId = record->Id();
    }
    return true;
}

SegmentTypeEntity SegmentTypeRepository::refresh(const QUuid& id, bool* valid)
{
    if (valid)
        *valid = false;
    const auto types = collection(repositoryManager());
    const auto record = types ? types->GetById(id) : nullptr;
    {
        QWriteLocker lock(&cacheLock);
        // An id that is not cached is not added here: valid stays false and the caller gets a copy
        // of the placeholder.
        if (SegmentTypeEntity* cached = m_cache.find(id)) {
            cached->setEntity(record);
            if (valid)
                *valid = cached->isValid();
        }
    }
    return *entity(id);
}

SegmentTypeEntity* SegmentTypeRepository::entity(const QUuid& id) const
{
    QReadLocker lock(&cacheLock);
    if (SegmentTypeEntity* cached = m_cache.find(id))
        return cached;
    static SegmentTypeEntity placeholder;
    return &placeholder;
}

QList<SegmentTypeEntity*> SegmentTypeRepository::entities() const
{
    QReadLocker lock(&cacheLock);
    return m_cache.all();
}

bool SegmentTypeRepository::checkDefaults()
{
    const auto manager = repositoryManager();
    if (!manager) {
        qWarning() << Tag << "missing ferraRepositoryManager while checking default values";
        return false;
    }
    std::vector<std::shared_ptr<SegmentType>> missing;
    {
        QReadLocker lock(&cacheLock);
        const struct
        {
            const char* name;
            QUuid id;
            bool joint;
        } defaults[] = {{"Cable", m_cableTypeId, false}, {"Joint", m_jointTypeId, true}};
        // The ids looked up are those load settled on. If the table holds just a cable row X, X is
        // found and only "Joint" is created, under JointTypeId.
        for (const auto& row : defaults) {
            if (m_cache.contains(row.id))
                continue;
            auto type = std::make_shared<SegmentType>();
            type->SetId(row.id);
            type->SetName(QString::fromLatin1(row.name));
            type->SetIsJoint(row.joint);
            missing.push_back(type);
        }
    }
    if (missing.empty())
        return true;
    const auto types = collection(manager);
    if (!types || !types->Insert(missing)) {
        qWarning() << Tag << "not all default values where insert into DB";
        return false;
    }
    // load takes the write lock, so the read lock above had to end with its block; one thread
    // cannot hold both.
    return load();
}

QUuid SegmentTypeRepository::cableTypeId() const
{
    QReadLocker lock(&cacheLock);
    return m_cableTypeId;
}

QUuid SegmentTypeRepository::jointTypeId() const
{
    QReadLocker lock(&cacheLock);
    return m_jointTypeId;
}

} // namespace Db
