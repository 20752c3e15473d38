/*
 * Builds the table mappings once, on first use, and hands the same constant instance to every
 * caller.
 */
#include "schema.h"

namespace RecordStore::Database::Schema {

std::vector<const TableMapping*> Tables::all() const
{
    // A table left out of this list stays unseen by callers that walk all tables.
    return {&ratings,        &stations,      &cables,       &phases,      &segments,  &insulations,
            &segmentDetails, &segmentTypes,  &terminations, &switchgears, &tasks,     &reports,
            &files,          &mappingEvents, &iecOverviews, &summaries,   &taskInfos, &measures};
}

const Tables& tables()
{
    static const Tables instance = [] {
        Tables t;
        addCableTables(t);
        addPdTables(t);
        return t;
    }();
    return instance;
}

} // namespace RecordStore::Database::Schema
