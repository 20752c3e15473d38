#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/terminationentity.h"

namespace Db {

// The cable-termination kinds. Makes sure the built-in ones exist from the first start on and
// maps any termination id to its canonical one.
class TerminationRepository : public AbstractRepository
{
    Q_OBJECT
public:
    static const QUuid UnknownId;

    explicit TerminationRepository(QObject* parent = nullptr);
    ~TerminationRepository() override;

    // Loads, then adds the missing default rows; true when both succeeded.
    bool init(std::shared_ptr<DatabaseManager> databaseManager) override;
    void shutdown() override;
    bool load() override;

    // Re-reads one termination; gives the cached wrapper of the id, else that of "Unknown", else
    // an empty wrapper.
    TerminationEntity refresh(const QUuid& id, bool* valid = nullptr);
    // "Unknown" for the null id, the default of the same name for a stored termination that
    // repeats a default's name, else the id itself. Reads the database once.
    QUuid canonicalId(const QUuid& id);
    // The cached terminations that are their own canonical id.
    QList<TerminationEntity*> entities();
    bool checkDefaults();

private:
    EntityCache<TerminationEntity> m_cache;
};

} // namespace Db
