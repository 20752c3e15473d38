#include "db/segmentrepository.h"

namespace Db {

SegmentRepository::SegmentRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SegmentRepository::~SegmentRepository() = default;

void SegmentRepository::shutdown() {}

bool SegmentRepository::load()
{
    return true;
}

} // namespace Db
