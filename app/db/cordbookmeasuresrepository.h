#pragma once

#include "db/abstractrepository.h"

#include <QMap>

#include <memory>

namespace Db {

class CordbookMeasureEntity;

// The measurements shared with the Cordbook cable database, keyed by measure id. Read only.
class CordbookMeasuresRepository : public AbstractRepository
{
    Q_OBJECT
public:
    using Measures = QMap<int, CordbookMeasureEntity*>;

    explicit CordbookMeasuresRepository(QObject* parent = nullptr);
    ~CordbookMeasuresRepository() override;

    void shutdown() override;
    bool load() override;

    // Measure id -> cached wrapper; the pointers stay valid until the next load.
    Measures measures() const;

private:
    std::unique_ptr<std::map<int, std::unique_ptr<CordbookMeasureEntity>>> m_cache;
};

} // namespace Db
