#include "db/reportrepository.h"

namespace Db {

ReportRepository::ReportRepository(QObject* parent)
    : AbstractRepository(parent)
{}

ReportRepository::~ReportRepository() = default;

void ReportRepository::shutdown() {}

bool ReportRepository::load()
{
    return true;
}

} // namespace Db
