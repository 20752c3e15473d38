#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The reports and their PDF files. Reads nothing yet: the records come with their own repository
// code.
class ReportRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit ReportRepository(QObject* parent = nullptr);
    ~ReportRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
