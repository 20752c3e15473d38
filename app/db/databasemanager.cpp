#include "db/databasemanager.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"

#include "db/cablerepository.h"
#include "db/cordbookmeasuresrepository.h"
#include "db/overviewrepository.h"
#include "db/ratingrepository.h"
#include "db/reportrepository.h"
#include "db/segmentdescriptionrepository.h"
#include "db/segmentinsulationrepository.h"
#include "db/segmentrepository.h"
#include "db/segmenttyperepository.h"
#include "db/stationrepository.h"
#include "db/switchgearrepository.h"
#include "db/taskrepository.h"
#include "db/terminationrepository.h"
#include "db/unusablerecords.h"

#include "recordstore/collection.h"
#include "recordstore/connectionevents.h"
#include "recordstore/databaseconfig.h"
#include "recordstore/pdfilerepository.h"
#include "recordstore/recordstorefacade.h"
#include "recordstore/repositorymanager.h"
#include "recordstore/unusablevalues.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRegularExpression>

#include <qxtlogger.h>

#include <array>
#include <functional>

namespace Db {

using RecordStore::Database::DatabaseConfig;

const char* const DatabaseManager::VerrunConnectionName = "verrun";
const char* const DatabaseManager::CustomConnectionName = "custom";

namespace {

const char* const Tag = "[DatabaseManager]:";

struct Slot
{
    const char* word;
    std::function<std::unique_ptr<AbstractRepository>()> make;
    std::function<bool(AbstractRepository*)> fits;
};

// The large tables of a field database, read on threads of their own while the repositories
// before them load; each repository's whole read then takes what was read. Reads no repository
// took are forgotten when the scope ends, so a later reload reads the database again.
class ReadAheadScope
{
public:
    explicit ReadAheadScope(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
    {
        if (const auto cables = manager ? manager->CableRepositories() : nullptr) {
            add(cables->Segments());
            add(cables->Phases());
            add(cables->Cables());
            add(cables->Ratings());
        }
        if (const auto pd = manager ? manager->PdRepositories() : nullptr) {
            add(pd->Tasks());
            add(pd->Reports());
            // As the report repository reads them: without the PDF bytes.
            if (const auto files = pd->Files()) {
                files->ReadAhead(false);
                m_drops.push_back([files] { files->DropReadAhead(); });
            }
        }
    }
    ~ReadAheadScope()
    {
        for (const auto& drop : m_drops)
            drop();
    }
    ReadAheadScope(const ReadAheadScope&) = delete;
    ReadAheadScope& operator=(const ReadAheadScope&) = delete;

private:
    template <class C> void add(const std::shared_ptr<C>& collection)
    {
        if (!collection)
            return;
        collection->ReadAhead();
        m_drops.push_back([collection] { collection->DropReadAhead(); });
    }
    std::vector<std::function<void()>> m_drops;
};

template <class R> Slot makeSlot(const char* word)
{
    return Slot{word, [] { return std::make_unique<R>(); },
                [](AbstractRepository* r) { return qobject_cast<R*>(r) != nullptr; }};
}

// In the order of DatabaseManager::Repository, which is the order of init and reload.
const std::array<Slot, DatabaseManager::RepositoryCount>& repositorySlots()
{
    static const std::array<Slot, DatabaseManager::RepositoryCount> table{
        makeSlot<ReportRepository>("reportRepository"),
        makeSlot<SegmentInsulationRepository>("segmentInsulationRepository"),
        makeSlot<SegmentTypeRepository>("segmentTypeRepository"),
        makeSlot<SegmentDescriptionRepository>("segmentDescriptionRepository"),
        makeSlot<SegmentRepository>("segmentRepository"),
        makeSlot<CordbookMeasuresRepository>("cordbookMeasureRepository"),
        makeSlot<RatingRepository>("ratingRepository"),
        makeSlot<SwitchGearRepository>("switchGearRepository"),
        makeSlot<TerminationRepository>("terminationRepository"),
        makeSlot<StationRepository>("stationRepository"),
        makeSlot<CableRepository>("cableRepository"),
        makeSlot<TaskRepository>("taskRepository"),
        makeSlot<OverviewRepository>("overviewRepository"),
    };
    return table;
}

// Shut-down order; the overview repository is not among them.
constexpr std::array<DatabaseManager::Repository, 12> ShutdownOrder{
    DatabaseManager::Repository::Cable,      DatabaseManager::Repository::Rating,
    DatabaseManager::Repository::Report,     DatabaseManager::Repository::SegmentDescription,
    DatabaseManager::Repository::Task,       DatabaseManager::Repository::SegmentType,
    DatabaseManager::Repository::Station,    DatabaseManager::Repository::SegmentInsulation,
    DatabaseManager::Repository::SwitchGear, DatabaseManager::Repository::Termination,
    DatabaseManager::Repository::Segment,    DatabaseManager::Repository::CordbookMeasures,
};

// The built-in connection of the test-van mode. It carries no password: the PostgreSQL client
// library finds one in the user's own password file, or the server trusts the local user.
std::shared_ptr<DatabaseConfig> verrunDefault()
{
    auto config = std::make_shared<DatabaseConfig>();
    config->SetType(DatabaseConfig::PostgreSQL);
    config->SetHostName(QStringLiteral("127.0.0.1"));
    config->SetPort(5432);
    config->SetDatabaseName(QStringLiteral("TAL"));
    config->SetUserName(QStringLiteral("Fennotal"));
    config->SetConnectionName(QString::fromLatin1(DatabaseManager::VerrunConnectionName));
    return config;
}

// Reads a connection string into `config`. Gives what is wrong with it, or an empty text.
QString parseConnectionString(const QString& text, DatabaseConfig& config)
{
    bool anyField = false;
    bool driverGiven = false;
    QString driverWord;
    auto apply = [&](const QString& key, const QVariant& value) {
        if (key == QLatin1String("server")) {
            config.SetHostName(value.toString());
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const uint port = value.toString().toUInt(&ok);
            config.SetPort(ok ? port : 0);
        } else if (key == QLatin1String("uid")) {
            config.SetUserName(value.toString());
        } else if (key == QLatin1String("pwd")) {
            config.SetPassword(value.toString());
        } else if (key == QLatin1String("db")) {
            config.SetDatabaseName(value.toString());
        } else if (key == QLatin1String("driver")) {
            driverGiven = true;
            driverWord = value.toString();
            const QString word = driverWord.toLower();
            if (word == QLatin1String("sqllite2"))
                config.SetType(DatabaseConfig::SQLite2);
            else if (word == QLatin1String("sqllite3"))
                config.SetType(DatabaseConfig::SQLite3);
            else if (word == QLatin1String("postgresql"))
                config.SetType(DatabaseConfig::PostgreSQL);
            else
                config.SetType(DatabaseConfig::None);
        } else {
            return;
        }
        anyField = true;
    };

    const QJsonDocument document = QJsonDocument::fromJson(text.toLatin1());
    if (document.isNull()) {
        // The last pair may go without its ";": a string typed by hand often ends so, and
        // dropping that pair (mostly the driver) would refuse a string that says what it means.
        static const QRegularExpression pair(QStringLiteral("([^=]+)=([^;]+)(?:;|$)"),
                                             QRegularExpression::InvertedGreedinessOption);
        auto matches = pair.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            apply(match.captured(1).toLower(), match.captured(2));
        }
    } else {
        const QVariantMap values = document.object().toVariantMap();
        for (const char* key : {"server", "port", "uid", "pwd", "db", "driver"}) {
            const QString name = QString::fromLatin1(key);
            if (values.contains(name)) {
                const QVariant value = values.value(name);
                apply(name, name == QLatin1String("port") ? QVariant(value.toInt()) : value);
            }
        }
    }

    if (!anyField)
        return QStringLiteral("the connection string holds no setting that could be read");
    if (!driverGiven)
        return QStringLiteral("the connection string names no driver");
    if (config.Type() == DatabaseConfig::None)
        return QStringLiteral("the connection string names the unknown driver \"%1\"; known are "
                              "sqllite2, sqllite3 and postgresql")
            .arg(driverWord);
    if (config.Type() == DatabaseConfig::SQLite2)
        return QStringLiteral("SQLite 2 databases are not supported");
    return QString();
}

// The first line of a driver's text: the client library adds hints on lines of their own.
QString firstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// What the operator is told of a database server that went away, came back, or lost a write.
// The texts name the server by host, port and database, never by password.
void tellOperator(const RecordStore::Database::ConnectionEvent& event)
{
    using Kind = RecordStore::Database::ConnectionEvent::Kind;
    const char* const context = "Db::DatabaseManager";
    switch (event.kind) {
    case Kind::ServerUnreachable:
        qxtLog->error(QStringLiteral("[UI]"),
                      QCoreApplication::translate(context,
                                                  "The database server %1 cannot be reached (%2). "
                                                  "Nothing can be saved until it answers again; "
                                                  "the program connects again by itself.")
                          .arg(event.server, firstLine(event.reason)));
        break;
    case Kind::ServerBack:
        qxtLog->info(QStringLiteral("[UI]"),
                     QCoreApplication::translate(context, "The database server %1 answers again; "
                                                          "changes are saved again.")
                         .arg(event.server));
        break;
    case Kind::WriteLost:
        qWarning().noquote() << Tag << "not saved:" << event.tables.join(QLatin1String(", "))
                             << event.reason;
        if (event.tables.isEmpty())
            qxtLog->error(QStringLiteral("[UI]"),
                          QCoreApplication::translate(context, "The changes were not saved: %1")
                              .arg(firstLine(event.reason)));
        else
            qxtLog->error(
                QStringLiteral("[UI]"),
                QCoreApplication::translate(context, "The changes to %1 were not saved: %2")
                    .arg(event.tables.join(QLatin1String(", ")), firstLine(event.reason)));
        break;
    }
}

} // namespace

struct DatabaseManager::Private
{
    bool initialised = false;
    bool loaded = false;
    std::array<std::unique_ptr<AbstractRepository>, RepositoryCount> repositories;
    std::shared_ptr<RecordStore::RepositoryManager> repositoryManager;
    std::shared_ptr<RecordStore::Interfaces::IConfig> configuration;
    // The configuration comes from a connection string the user gave, not from our defaults.
    bool givenByUser = false;
    QString configurationProblem;
    // What startReading began for the next init: whether the database opened, and the reads
    // running ahead. After the repository manager, so that the reads end before it goes.
    struct Started
    {
        bool opened = false;
        std::unique_ptr<ReadAheadScope> readAhead;
    };
    std::unique_ptr<Started> started;

    AbstractRepository* get(Repository which) const
    {
        return repositories[static_cast<std::size_t>(which)].get();
    }

    ~Private()
    {
        // Destroyed in the reverse order of their making.
        for (auto it = repositories.rbegin(); it != repositories.rend(); ++it)
            it->reset();
    }
};

DatabaseManager::DatabaseManager(bool verrunMode, const QString& connectionString, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    for (std::size_t i = 0; i < repositorySlots().size(); ++i)
        d->repositories[i] = repositorySlots()[i].make();
    d->configuration = DatabaseConfig::DefaultConfig();

    if (!connectionString.isEmpty()) {
        auto config = std::make_shared<DatabaseConfig>();
        config->SetType(DatabaseConfig::None);
        config->SetConnectionName(
            QString::fromLatin1(verrunMode ? VerrunConnectionName : CustomConnectionName));
        // A string that cannot be used stops init; working on another database than the one
        // asked for would put the operator's measurements where nobody looks for them.
        d->configurationProblem = parseConnectionString(connectionString, *config);
        if (config->Type() != DatabaseConfig::None) {
            DatabaseConfig::AddConfig(config);
            d->configuration = config;
            d->givenByUser = true;
        }
    } else if (verrunMode) {
        auto config = verrunDefault();
        DatabaseConfig::AddConfig(config);
        d->configuration = config;
    }
}

DatabaseManager::~DatabaseManager() = default;

bool DatabaseManager::open()
{
    // Rows with values their fields cannot take are named, not read silently as defaults.
    RecordStore::Database::setUnusableValueHandler(&UnusableRecords::report);
    RecordStore::Database::setConnectionEventHandler(&tellOperator);
    if (!d->configurationProblem.isEmpty()) {
        qWarning().noquote() << Tag << d->configurationProblem;
        return false;
    }

    const auto& config = d->configuration;
    // The embedded database would be created in a missing folder. Our own default location is
    // meant to be made on the first start; a folder the user named is a typo far more often, and
    // an empty database there would look as if every record were gone.
    if (d->givenByUser && config->Type() == DatabaseConfig::SQLite3) {
        const QDir folder = QFileInfo(config->DatabaseName()).absoluteDir();
        if (!folder.exists()) {
            d->configurationProblem =
                QStringLiteral("the folder %1 of the database file does not exist")
                    .arg(QDir::toNativeSeparators(folder.absolutePath()));
            qWarning().noquote() << Tag << d->configurationProblem;
            return false;
        }
    }
    qWarning().noquote() << Tag << "connect to " << config->DatabaseName()
                         << config->ConnectionName() << (config->IsValid() ? "true" : "false");

    const auto facade = RecordStore::RecordStoreFacade::Instance();
    d->repositoryManager = facade->Connect(config);
    if (!d->repositoryManager) {
        qWarning().noquote() << Tag << "Cannot open the database:" << facade->LastError();
        return false;
    }
    return true;
}

void DatabaseManager::startReading()
{
    if (d->initialised || d->started)
        return;
    d->started = std::make_unique<Private::Started>();
    d->started->opened = open();
    if (d->started->opened)
        d->started->readAhead = std::make_unique<ReadAheadScope>(d->repositoryManager);
}

bool DatabaseManager::init()
{
    if (d->initialised)
        return true;
    // What startReading began serves this init only; a later one starts afresh.
    const std::unique_ptr<Private::Started> started = std::move(d->started);
    if (!(started ? started->opened : open()))
        return false;

    const auto& config = d->configuration;
    if (config->ConnectionName() != QLatin1String(VerrunConnectionName)) {
        for (const QString& message :
             RecordStore::RecordStoreFacade::Instance()->MigrationMessages()) {
            if (message.isEmpty())
                continue;
            QMessageBox box(QMessageBox::Warning, tr("Data Migration"), message, QMessageBox::Ok);
            box.setWindowFlags(Qt::WindowStaysOnTopHint);
            box.exec();
        }
    }

    // The repositories hold this reference; it does not own the manager.
    const std::shared_ptr<DatabaseManager> self(this, [](DatabaseManager*) {});
    const std::unique_ptr<ReadAheadScope> readAhead =
        started && started->readAhead ? std::move(started->readAhead)
                                      : std::make_unique<ReadAheadScope>(d->repositoryManager);
    for (std::size_t i = 0; i < d->repositories.size(); ++i) {
        if (!d->repositories[i]->init(self)) {
            qWarning().noquote() << Tag
                                 << QStringLiteral("Failed to init %1")
                                        .arg(QLatin1String(repositorySlots()[i].word));
            return false;
        }
    }
    d->initialised = true;
    d->loaded = true;
    emit initialized();
    return true;
}

bool DatabaseManager::reload()
{
    // Jobs may hold pointers into the caches that the reload replaces: let them end first.
    if (auto* core = qobject_cast<CoreContext*>(parent())) {
        if (BackgroundWorker* worker = core->backgroundWorker())
            worker->drain(BackgroundWorker::DrainTimeoutMs);
    }
    d->loaded = false;
    for (std::size_t i = 0; i < d->repositories.size(); ++i) {
        if (!d->repositories[i]->load()) {
            qWarning().noquote() << Tag
                                 << QStringLiteral("Failed to reload %1")
                                        .arg(QLatin1String(repositorySlots()[i].word));
            return false;
        }
    }
    d->loaded = true;
    emit reloaded();
    return true;
}

void DatabaseManager::shutdown()
{
    if (!d->initialised)
        return;
    for (Repository which : ShutdownOrder)
        d->get(which)->shutdown();
}

QHash<QString, QString> DatabaseManager::libraryVersions() const
{
    return RecordStore::RecordStoreFacade::Instance()->Versions();
}

bool DatabaseManager::isInitialized() const
{
    return d->initialised;
}

bool DatabaseManager::isLoaded() const
{
    return d->loaded;
}

std::shared_ptr<RecordStore::RepositoryManager> DatabaseManager::repositoryManager() const
{
    return d->repositoryManager;
}

std::shared_ptr<RecordStore::Interfaces::IConfig> DatabaseManager::configuration() const
{
    return d->configuration;
}

QString DatabaseManager::configurationProblem() const
{
    return d->configurationProblem;
}

bool DatabaseManager::replaceRepository(Repository which,
                                        std::unique_ptr<AbstractRepository> repository)
{
    const auto index = static_cast<std::size_t>(which);
    if (d->initialised || !repository || !repositorySlots()[index].fits(repository.get()))
        return false;
    d->repositories[index] = std::move(repository);
    return true;
}

#define DB_REPOSITORY_ACCESSOR(Type, name, slotName)                                               \
    Type* DatabaseManager::name() const                                                            \
    {                                                                                              \
        return static_cast<Type*>(d->get(Repository::slotName));                                   \
    }

DB_REPOSITORY_ACCESSOR(CableRepository, cableRepository, Cable)
DB_REPOSITORY_ACCESSOR(RatingRepository, ratingRepository, Rating)
DB_REPOSITORY_ACCESSOR(ReportRepository, reportRepository, Report)
DB_REPOSITORY_ACCESSOR(SegmentDescriptionRepository, segmentDescriptionRepository,
                       SegmentDescription)
DB_REPOSITORY_ACCESSOR(TaskRepository, taskRepository, Task)
DB_REPOSITORY_ACCESSOR(SegmentTypeRepository, segmentTypeRepository, SegmentType)
DB_REPOSITORY_ACCESSOR(StationRepository, stationRepository, Station)
DB_REPOSITORY_ACCESSOR(SegmentInsulationRepository, segmentInsulationRepository, SegmentInsulation)
DB_REPOSITORY_ACCESSOR(SwitchGearRepository, switchGearRepository, SwitchGear)
DB_REPOSITORY_ACCESSOR(TerminationRepository, terminationRepository, Termination)
DB_REPOSITORY_ACCESSOR(SegmentRepository, segmentRepository, Segment)
DB_REPOSITORY_ACCESSOR(CordbookMeasuresRepository, cordbookMeasuresRepository, CordbookMeasures)
DB_REPOSITORY_ACCESSOR(OverviewRepository, overviewRepository, Overview)

#undef DB_REPOSITORY_ACCESSOR

} // namespace Db
