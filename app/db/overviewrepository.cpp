#include "db/overviewrepository.h"

namespace Db {

OverviewRepository::OverviewRepository(QObject* parent)
    : AbstractRepository(parent)
{}

OverviewRepository::~OverviewRepository() = default;

void OverviewRepository::shutdown() {}

bool OverviewRepository::load()
{
    return true;
}

} // namespace Db
