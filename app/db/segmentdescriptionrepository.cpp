#include "db/segmentdescriptionrepository.h"

namespace Db {

SegmentDescriptionRepository::SegmentDescriptionRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SegmentDescriptionRepository::~SegmentDescriptionRepository() = default;

void SegmentDescriptionRepository::shutdown() {}

bool SegmentDescriptionRepository::load()
{
    return true;
}

} // namespace Db
