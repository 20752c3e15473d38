#include "db/terminationrepository.h"

namespace Db {

TerminationRepository::TerminationRepository(QObject* parent)
    : AbstractRepository(parent)
{}

TerminationRepository::~TerminationRepository() = default;

void TerminationRepository::shutdown() {}

bool TerminationRepository::load()
{
    return true;
}

} // namespace Db
