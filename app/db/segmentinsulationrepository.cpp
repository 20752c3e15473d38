#include "db/segmentinsulationrepository.h"

namespace Db {

SegmentInsulationRepository::SegmentInsulationRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SegmentInsulationRepository::~SegmentInsulationRepository() = default;

void SegmentInsulationRepository::shutdown() {}

bool SegmentInsulationRepository::load()
{
    return true;
}

} // namespace Db
