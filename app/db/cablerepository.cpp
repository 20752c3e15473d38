#include "db/cablerepository.h"

namespace Db {

CableRepository::CableRepository(QObject* parent)
    : AbstractRepository(parent)
{}

CableRepository::~CableRepository() = default;

void CableRepository::shutdown() {}

bool CableRepository::load()
{
    return true;
}

} // namespace Db
