/*
 * Builds the collections through which records are read and written over one database connection.
 * The constructor takes the shared table mappings, wraps each one it uses in a gateway on that
 * connection, and gives the gateway to a collection. The collections are grouped into a cable, a
 * PD and a cordbook unit, of which fillCableUnit fills the first.
 */
#include "recordstore/repositorymanager.h"

#include "recordstore/cordbookmeasure.h"
#include "recordstore/pdfilerepository.h"
#include "schema.h"

#include "pdmodel/pdiecoverview.h"
#include "pdmodel/pdmappingevent.h"
#include "pdmodel/pdreport.h"
#include "pdmodel/pdsummary.h"
#include "pdmodel/pdtask.h"
#include "pdmodel/pdtaskinfo.h"

namespace RecordStore {

namespace {
template <class C>
std::shared_ptr<C> makeCollection(const std::shared_ptr<Database::Connection>& connection,
                                  const Database::TableMapping& mapping)
{
    // Each collection gets a gateway of its own, while the connection behind the gateways is
    // shared.
    return std::make_shared<C>(std::make_shared<Database::TableGateway>(connection, mapping));
}
} // namespace

RepositoryManager::RepositoryManager(std::shared_ptr<Database::Connection> connection)
    : m_connection(std::move(connection))
    , m_cables(std::make_shared<CableUnit>())
    , m_pd(std::make_shared<PdUnit>())
    , m_cordbook(std::make_shared<CordbookUnit>())
{
    using namespace PD::Entities;
    using Repositories::Collection;
    const auto& t = Database::Schema::tables();
    // From here on only m_connection may be used: the parameter was moved from in the initializer
    // list and is null.
    fillCableUnit(*m_cables, m_connection);
    m_pd->m_tasks = makeCollection<Collection<PdTask>>(m_connection, t.tasks);
    m_pd->m_reports = makeCollection<Collection<PdReport>>(m_connection, t.reports);
    m_pd->m_files = makeCollection<Repositories::PdFileRepository>(m_connection, t.files);
    m_pd->m_mappingEvents =
        makeCollection<Collection<PdMappingEvent>>(m_connection, t.mappingEvents);
    m_pd->m_iecOverviews = makeCollection<Collection<PdIecOverview>>(m_connection, t.iecOverviews);
    m_pd->m_summaries = makeCollection<Collection<PdSummary>>(m_connection, t.summaries);
    m_pd->m_taskInfos = makeCollection<Collection<PdTaskInfo>>(m_connection, t.taskInfos);
    m_cordbook->m_measures =
        makeCollection<Collection<Entities::CordbookMeasure>>(m_connection, t.measures);
}

RepositoryManager::~RepositoryManager() = default;

} // namespace RecordStore
