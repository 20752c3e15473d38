#include "db/stationrepository.h"

namespace Db {

StationRepository::StationRepository(QObject* parent)
    : AbstractRepository(parent)
{}

StationRepository::~StationRepository() = default;

void StationRepository::shutdown() {}

bool StationRepository::load()
{
    return true;
}

} // namespace Db
