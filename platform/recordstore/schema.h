#pragma once

#include "tablemapping.h"

#include <vector>

namespace RecordStore::Database::Schema {

// Version of the record store's own schema; an older database is upgraded step by step.
// 2: cables keep the time of their last change ("time_stamp").
constexpr int Version = 2;

// Every record table. The names of the cable-side tables are those that the legacy SQL scripts
// and outside tools expect. References between records are plain id columns: keeping them
// consistent is the repositories' job, so every write order they use is accepted.
struct Tables
{
    TableMapping ratings;
    TableMapping stations;
    TableMapping cables;
    TableMapping phases;
    TableMapping segments;
    TableMapping insulations;
    TableMapping segmentDetails;
    TableMapping segmentTypes;
    TableMapping terminations;
    TableMapping switchgears;
    TableMapping tasks;
    TableMapping reports;
    TableMapping files;
    TableMapping mappingEvents;
    TableMapping iecOverviews;
    TableMapping summaries;
    TableMapping taskInfos;
    TableMapping measures;

    std::vector<const TableMapping*> all() const;
};

const Tables& tables();

void addCableTables(Tables& tables);
void addPdTables(Tables& tables);

} // namespace RecordStore::Database::Schema
