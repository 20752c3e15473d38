#include "db/switchgearrepository.h"

namespace Db {

SwitchGearRepository::SwitchGearRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SwitchGearRepository::~SwitchGearRepository() = default;

void SwitchGearRepository::shutdown() {}

bool SwitchGearRepository::load()
{
    return true;
}

} // namespace Db
