#include "db/ratingrepository.h"

namespace Db {

RatingRepository::RatingRepository(QObject* parent)
    : AbstractRepository(parent)
{}

RatingRepository::~RatingRepository() = default;

void RatingRepository::shutdown() {}

bool RatingRepository::load()
{
    return true;
}

} // namespace Db
