#include "db/segmenttyperepository.h"

namespace Db {

SegmentTypeRepository::SegmentTypeRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SegmentTypeRepository::~SegmentTypeRepository() = default;

void SegmentTypeRepository::shutdown() {}

bool SegmentTypeRepository::load()
{
    return true;
}

} // namespace Db
