// The database manager: connection strings, the test-van default, refusal of unusable strings,
// start on the embedded default, repository order on init, reload and failures.

#include "../../bench/support/largedatabase.h"

#include "db/cablerepository.h"
#include "db/cordbookmeasureentity.h"
#include "db/cordbookmeasuresrepository.h"
#include "db/databasemanager.h"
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

#include "recordstore/cordbookmeasure.h"
#include "recordstore/databaseconfig.h"
#include "recordstore/iconfig.h"
#include "recordstore/repositorymanager.h"
#include "recordstore/tablegateway.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using RecordStore::Database::DatabaseConfig;

namespace {

// Leaves init as inherited, so the failing load has to stop the start by way of the base class. It
// also serves as a repository of the wrong type for another slot.
class FailingSegmentRepository : public Db::SegmentRepository
{
public:
    bool load() override { return false; }
};

// Starts normally, then fails every load: a reload that goes wrong.
class OnceTerminationRepository : public Db::TerminationRepository
{
public:
    bool init(std::shared_ptr<Db::DatabaseManager> databaseManager) override
    {
        const bool result = TerminationRepository::init(std::move(databaseManager));
        // Set after the base init has returned, because a load made during init must still reach
        // the real one. Set any earlier, the start itself could fail and reload would never be
        // reached.
        m_started = true;
        return result;
    }
    bool load() override { return !m_started && TerminationRepository::load(); }

private:
    bool m_started = false;
};

// Runs `action` when loaded, standing in for whatever breaks the database behind the program.
class ActingSegmentRepository : public Db::SegmentRepository
{
public:
    // May stay empty, in which case load does nothing. Load reports success either way, so a
    // failure that follows comes from a later repository and not from this one.
    std::function<void()> action;
    bool load() override
    {
        if (action)
            action();
        return true;
    }
};

// Works on the file through its own named connection, so the manager's connection stays open and
// finds the table gone at its next read. The inner block ends the QSqlDatabase and QSqlQuery
// objects before removeDatabase, since Qt warns about a connection still in use when handles to it
// remain.
void dropTable(const QString& file, const QString& table)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "saboteur");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // A table name cannot be bound as a query parameter, so it is put into the statement as
        // text.
        QVERIFY(query.exec(QStringLiteral("DROP TABLE %1").arg(table)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("saboteur"));
}

// Collects every log line while it lives.
class LogCapture
{
public:
    // Starts with an empty list, so one capture must end before the next begins. While it lives,
    // the earlier handler is not called, which means QTest::ignoreMessage does not see these
    // messages and the two ways of checking cannot be mixed within one capture.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; });
    }
    // Puts the earlier handler back, which is why the tests keep the capture in a block of its own
    // and do their checks after it.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    // Static because Qt takes a plain function pointer as handler: the lambda can capture nothing
    // and so has no way to reach a member of the object.
    static QStringList s_lines;
    QtMessageHandler m_previous;
};
QStringList LogCapture::s_lines;

} // namespace

// The tests run against real SQLite files in a temporary folder that is renewed before each test
// function and data row. Substitute repositories are put in before the manager's init to make a
// chosen step fail, and log texts or the state of the repositories then show how far it came.
class TestDatabaseManager : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void connectionStrings_data();
    void connectionStrings();
    void verrunDefault();
    void unusableStrings_data();
    void unusableStrings();
    void startsOnTheEmbeddedDefault();
    void sqliteFolders_data();
    void sqliteFolders();
    void readingStartedBeforeInit();
    void failingRepositoryStopsInit();
    void failingReloadNamesItsRepository();
    void readFailureStopsAtCordbook();
    void cordbookMeasures();
    void replaceRepositoryChecksTheSlot();

private:
    // Valid once the init slot has made the folder; this is where a manager built without a
    // connection string is expected to put its database.
    QString databaseFile() const
    {
        return m_folder->filePath(QString::fromLatin1(DatabaseConfig::DefaultFileName));
    }
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Qt Test calls this slot before every test function and again before every data row, so no row
// sees a file left by another.
void TestDatabaseManager::init()
{
    // Assigning a new object destroys the previous QTemporaryDir, which removes that folder with
    // its contents.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // The default folder is a static setting that outlives a test. sqliteFolders points it
    // elsewhere, and this call brings it back for the next row.
    DatabaseConfig::SetDefaultFolder(m_folder->path());
}

// Settings that a string leaves out are expected as empty text or port 0, not as a default. Type 3
// goes with the driver word postgresql and type 2 with sqllite3, in either case of letters.
void TestDatabaseManager::connectionStrings_data()
{
    QTest::addColumn<bool>("verrun");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<uint>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("connection");

    const QString custom = QStringLiteral("custom");
    QTest::newRow("pairs") << false << "server=127.0.0.1;port=5433;driver=PostgreSQL;" << 3
                           << "127.0.0.1" << 5433u << ""
                           << ""
                           << "" << custom;
    // The password "a b=c" shows that a pair is split at its first equals sign and that blanks
    // inside a value are kept.
    QTest::newRow("every key, values as written")
        << false
        << "server=db.local;port=6000;uid=Tester;pwd=a b=c;db=Field Data;driver=postgresql;" << 3
        << "db.local" << 6000u << "Tester"
        << "a b=c"
        << "Field Data" << custom;
    // Keys are compared without regard to case, so SERVER and Server are one setting, and the
    // later pair overwrites the earlier: "second" and "two.sqlite" remain.
    QTest::newRow("keys in capitals, last value wins")
        << false << "SERVER=first;Server=second;DB=one.sqlite;db=two.sqlite;DRIVER=sqllite3;" << 2
        << "second" << 0u << ""
        << ""
        << "two.sqlite" << custom;
    // The blank belongs to the key, so " port" is not "port" and the port stays 0. The pairs
    // around it are still read.
    QTest::newRow("blank before a key sets nothing")
        << false << "db=f.sqlite; port=5433;driver=sqllite3;" << 2 << "" << 0u << ""
        << ""
        << "f.sqlite" << custom;
    // A port that cannot be converted ends as 0 without making the whole string unusable.
    QTest::newRow("port that is no number")
        << false << "port=fast;db=f.sqlite;driver=sqllite3;" << 2 << "" << 0u << ""
        << ""
        << "f.sqlite" << custom;
    // A JSON object is accepted in place of the pairs, here with the port as a number. The member
    // "host" has no effect; "server" sets the host name.
    QTest::newRow("json") << false
                          << R"({"server":"h","port":5434,"uid":"u","pwd":"p","db":"d",)"
                             R"("driver":"postgresql","host":"ignored"})"
                          << 3 << "h" << 5434u << "u"
                          << "p"
                          << "d" << custom;
    QTest::newRow("json driver in capitals")
        << false << R"({"driver":"SQLLITE3","db":"x.sqlite"})" << 2 << "" << 0u << ""
        << ""
        << "x.sqlite" << custom;
    // The driver comes last here, so dropping an unfinished pair would turn this into a string
    // without a driver, which is refused.
    QTest::newRow("last pair without its semicolon")
        << false << "server=127.0.0.1;port=5433;uid=field;db=Field Data;driver=PostgreSQL" << 3
        << "127.0.0.1" << 5433u << "field"
        << ""
        << "Field Data" << custom;
    QTest::newRow("a value last, without its semicolon")
        << false << "driver=postgresql;server=db.local;pwd=a b=c" << 3 << "db.local" << 0u << ""
        << "a b=c"
        << "" << custom;
    // With a string given, the mode contributes nothing but the connection name: the user stays
    // empty and the port 0, where the mode's own default would have Fennotal and 5432.
    QTest::newRow("test-van mode with a string")
        << true << "server=10.0.0.2;db=TAL;driver=postgresql;" << 3 << "10.0.0.2" << 0u << ""
        << ""
        << "TAL" << QStringLiteral("verrun");
}

void TestDatabaseManager::connectionStrings()
{
    QFETCH(bool, verrun);
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(uint, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, connection);

    // Parsing happens in the constructor and init is not called, so the PostgreSQL rows need no
    // server.
    Db::DatabaseManager manager(verrun, text);
    const auto config = manager.configuration();
    QCOMPARE(manager.configurationProblem(), QString());
    QCOMPARE(config->Type(), type);
    QCOMPARE(config->HostName(), host);
    QCOMPARE(config->Port(), quint32(port));
    QCOMPARE(config->UserName(), user);
    QCOMPARE(config->Password(), password);
    QCOMPARE(config->DatabaseName(), database);
    QCOMPARE(config->ConnectionName(), connection);
    // The configuration must also be registered under its connection name, and the lookup has to
    // return the same object, not an equal copy.
    QVERIFY(DatabaseConfig::Config(connection) == config);
}

void TestDatabaseManager::verrunDefault()
{
    // An empty string in test-van mode selects the built-in PostgreSQL settings, which carry no
    // password.
    Db::DatabaseManager manager(true, QString());
    const auto config = manager.configuration();
    QCOMPARE(config->Type(), 3);
    QCOMPARE(config->HostName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(config->Port(), 5432u);
    QCOMPARE(config->DatabaseName(), QStringLiteral("TAL"));
    QCOMPARE(config->UserName(), QStringLiteral("Fennotal"));
    QCOMPARE(config->ConnectionName(), QStringLiteral("verrun"));
    QCOMPARE(config->Password(), QString());

    // Without the test-van mode and without a string the embedded default stays.
    Db::DatabaseManager plain(false, QString());
    QCOMPARE(plain.configuration()->Type(), 2);
    // The default path is already settled after construction, so the default folder has to be set
    // before a manager is built.
    QCOMPARE(plain.configuration()->DatabaseName(), databaseFile());
}

// Every row but the last fails on the text itself, before any connection is tried. The password in
// each row is a marker that the test later looks for in the log.
void TestDatabaseManager::unusableStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no driver") << "server=127.0.0.1;port=5433;pwd=TopSecret"
                               << "the connection string names no driver";
    // JSON member names are case-sensitive, unlike the keys in pairs, so "Driver" does not count
    // as a driver.
    QTest::newRow("json member Driver") << R"({"Driver":"postgresql","pwd":"TopSecret"})"
                                        << "the connection string names no driver";
    // The accepted word is spelled "sqllite3" with a double l; the usual spelling "sqlite3" is
    // reported as unknown, with the word quoted in the message.
    QTest::newRow("unknown driver word") << "db=x;pwd=TopSecret;driver=sqlite3;"
                                         << "the connection string names the unknown driver "
                                            "\"sqlite3\"";
    QTest::newRow("sqlite 2") << "db=old.db;pwd=TopSecret;driver=sqllite2;"
                              << "SQLite 2 databases are not supported";
    QTest::newRow("nothing parsed") << "TopSecret"
                                    << "the connection string holds no setting that could be read";
    // This string is complete and fails at opening. The rest of the message depends on the
    // database driver, so the row holds just its beginning.
    QTest::newRow("server not there")
        << "server=127.0.0.1;port=1;uid=nobody;pwd=TopSecret;db=none;driver=postgresql;"
        << "Cannot open the database:";
}

void TestDatabaseManager::unusableStrings()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    Db::DatabaseManager manager(false, text);
    QSignalSpy initialized(&manager, &Db::DatabaseManager::initialized);
    // Starts as the opposite of what is expected, so the check below cannot pass on the initial
    // value.
    bool result = true;
    QStringList lines;
    {
        LogCapture capture;
        result = manager.init();
        lines = capture.lines();
    }
    QVERIFY(!result);
    QCOMPARE(initialized.count(), 0);
    // filter looks for the text anywhere in a line, so the beginning of a message is enough; a
    // size of 1 also demands that the problem is logged once and not repeated.
    QVERIFY2(lines.filter(QStringLiteral("[DatabaseManager]: ") + problem).size() == 1,
             qPrintable(lines.join(QLatin1Char('\n'))));
    // The problem may be described, but the password from the string must not show up in a single
    // log line.
    QVERIFY2(lines.filter(QStringLiteral("TopSecret")).isEmpty(),
             qPrintable(lines.join(QLatin1Char('\n'))));
    // Nothing was made in the place of the database that was asked for.
    QVERIFY(!QFile::exists(databaseFile()));
}

void TestDatabaseManager::startsOnTheEmbeddedDefault()
{
    {
        Db::DatabaseManager manager(false, QString());
        QSignalSpy initialized(&manager, &Db::DatabaseManager::initialized);
        QSignalSpy reloaded(&manager, &Db::DatabaseManager::reloaded);
        // The repository manager does not exist until init has run, so callers must not fetch it
        // earlier.
        QVERIFY(!manager.repositoryManager());
        QVERIFY(manager.init());
        QVERIFY(QFile::exists(databaseFile()));
        QVERIFY(manager.repositoryManager());
        QVERIFY(manager.isInitialized());
        QVERIFY(manager.cordbookMeasuresRepository()->isInitialized());
        QVERIFY(manager.overviewRepository()->isInitialized());
        // A repeated init succeeds without starting over: the signal count checked next stays at
        // 1.
        QVERIFY(manager.init());
        QCOMPARE(initialized.count(), 1);
        QVERIFY(manager.reload());
        QCOMPARE(reloaded.count(), 1);
        const auto versions = manager.libraryVersions();
        QVERIFY(versions.contains(QStringLiteral("RecordStore Version")));
        QVERIFY(versions.contains(QStringLiteral("SQLite Version")));
        // Ends the first manager's work before a second one opens the same file.
        manager.shutdown();
    }
    // A second start reuses the file.
    Db::DatabaseManager again(false, QString());
    QVERIFY(again.init());
}

// The folder of a database named in the string must exist already, since a missing one points to a
// typing error. The default location is treated differently: its folders are created on the first
// start.
void TestDatabaseManager::sqliteFolders_data()
{
    // "%1" stands for the test's temporary folder. An empty text starts on the default
    // location, which is then the temporary folder's "fresh/data".
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("starts");
    // Reading started before init (as the program starts) opens the database there; the
    // outcome and its one message are the same.
    QTest::addColumn<bool>("readFirst");
    // Runs the four cases twice, giving eight rows; the suffix keeps their names apart.
    for (const bool readFirst : {false, true}) {
        const char* const how = readFirst ? ", reading started first" : "";
        QTest::addRow("mistyped folder%s", how) << "db=%1/Daten/field.sqlite;driver=sqllite3;"
                                                << "Daten/field.sqlite" << false << readFirst;
        QTest::addRow("mistyped parent folder%s", how)
            << R"({"driver":"sqllite3","db":"%1/nowhere/deeper/field.sqlite"})"
            << "nowhere/deeper/field.sqlite" << false << readFirst;
        QTest::addRow("new file in an existing folder%s", how)
            << "db=%1/field.sqlite;driver=sqllite3;"
            << "field.sqlite" << true << readFirst;
        // Neither "fresh" nor "data" exists at this point, so more than one level of folders has
        // to be created.
        QTest::addRow("default location on the first start%s", how)
            << ""
            << "fresh/data/" + QString::fromLatin1(DatabaseConfig::DefaultFileName) << true
            << readFirst;
    }
}

void TestDatabaseManager::sqliteFolders()
{
    QFETCH(QString, text);
    QFETCH(QString, file);
    QFETCH(bool, starts);
    QFETCH(bool, readFirst);
    const QString path = m_folder->filePath(file);
    const QString folder = QFileInfo(path).absolutePath();
    // Has to come before the manager is built, because the constructor already takes the default
    // path from this folder.
    if (text.isEmpty())
        DatabaseConfig::SetDefaultFolder(folder);
    // The empty text is passed on untouched; QString::arg logs a warning when there is no place
    // marker to fill.
    Db::DatabaseManager manager(false, text.isEmpty() ? text : text.arg(m_folder->path()));
    QStringList lines;
    bool result = false;
    {
        LogCapture capture;
        // Inside the capture, so that a message from the early opening is counted together with
        // those from init. The check for exactly one line below relies on it.
        if (readFirst)
            manager.startReading();
        result = manager.init();
        lines = capture.lines();
    }
    QCOMPARE(result, starts);
    QCOMPARE(QFile::exists(path), starts);
    if (starts)
        return;
    // The message names the folder that is missing, and nothing was made in its place.
    const QString problem = QStringLiteral("the folder %1 of the database file does not exist")
                                .arg(QDir::toNativeSeparators(folder));
    // The problem is found when the database is opened, not while parsing, so it is read after
    // init.
    QCOMPARE(manager.configurationProblem(), problem);
    QVERIFY2(lines.filter(QStringLiteral("[DatabaseManager]: ") + problem).size() == 1,
             qPrintable(lines.join(QLatin1Char('\n'))));
    // Checks the first part of the path: for "nowhere/deeper/field.sqlite" that is "nowhere", so a
    // parent created on the way to the missing folder is noticed too.
    QVERIFY(!QDir(m_folder->filePath(file.section(QLatin1Char('/'), 0, 0))).exists());
}

// Loads one filled database twice, once with init alone and once with startReading before it, and
// compares what arrives and how many table reads it took.
void TestDatabaseManager::readingStartedBeforeInit()
{
    // The shape of a field installation's database, at a scale a test can afford.
    LargeDatabase::Sizes sizes;
    sizes.cables = 5;
    sizes.stations = 3;
    sizes.tasks = 12;
    sizes.ratings = 14;
    sizes.reports = 20;
    sizes.fileBytesMin = 1024;
    sizes.fileBytesMax = 2048;
    {
        // The manager that fills the file is gone at the end of this block, so the two loads below
        // start from the file and not from its caches.
        Db::DatabaseManager filling(false, QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("connect to"));
        QVERIFY(filling.init());
        QVERIFY(LargeDatabase::fill(filling.repositoryManager(), sizes));
    }
    struct Loaded
    {
        bool started = false;
        quint64 reads = 0;
        QSet<QUuid> cables;
        int segments = 0;
        QSet<QUuid> tasks;
        QSet<QUuid> reports;
    };
    const auto load = [](bool readFirst) {
        Loaded loaded;
        Db::DatabaseManager manager(false, QString());
        // The counter is static and keeps running across managers, so the cost of one load is the
        // difference between two readings: 110 after and 100 before would mean 10 reads.
        const quint64 before = RecordStore::Database::TableGateway::callCount();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("connect to"));
        if (readFirst)
            manager.startReading();
        loaded.started = manager.init();
        loaded.reads = RecordStore::Database::TableGateway::callCount() - before;
        for (const Db::CableEntity* cable : manager.cableRepository()->cables()) {
            loaded.cables.insert(cable->id());
            loaded.segments += cable->segmentMap().size();
        }
        // Collected as sets of ids, which leaves the order of arrival out of the comparison.
        manager.taskRepository()->forEachEntity(
            [&](const Db::TaskEntity& task) { loaded.tasks.insert(task.id()); });
        for (const Db::ReportEntity* report : manager.reportRepository()->reports())
            loaded.reports.insert(report->id());
        return loaded;
    };
    const Loaded plain = load(false);
    const Loaded early = load(true);
    QVERIFY(plain.started);
    QVERIFY(early.started);
    QCOMPARE(plain.cables.size(), sizes.cables);
    // The expected total is a product, cables times phases times segments, with the last two taken
    // from the defaults of Sizes.
    QCOMPARE(plain.segments, sizes.cables * sizes.phasesPerCable * sizes.segmentsPerPhase);
    QCOMPARE(plain.tasks.size(), sizes.tasks);
    QCOMPARE(plain.reports.size(), sizes.reports);
    // The plain load has been checked against the sizes above, so equality with it is enough to
    // prove the early one complete.
    QCOMPARE(early.cables, plain.cables);
    QCOMPARE(early.segments, plain.segments);
    QCOMPARE(early.tasks, plain.tasks);
    QCOMPARE(early.reports, plain.reports);
    // Each table is read once either way: init takes what the early reads gave.
    QCOMPARE(early.reads, plain.reads);
}

void TestDatabaseManager::failingRepositoryStopsInit()
{
    Db::DatabaseManager manager(false, QString());
    // Substitutes have to be put in before init; afterwards they are refused.
    QVERIFY(manager.replaceRepository(Db::DatabaseManager::Repository::Segment,
                                      std::make_unique<FailingSegmentRepository>()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("connect to"));
    QTest::ignoreMessage(QtWarningMsg, "[DatabaseManager]: Failed to init segmentRepository");
    QVERIFY(!manager.init());
    QVERIFY(!manager.isInitialized());
    // Pins the order of the start: reports, insulations, types and descriptions come before the
    // segments and are ready, while the repositories from the Cordbook measures on must not have
    // been started. Moving one across the segment repository in the init order breaks this test.
    QVERIFY(manager.reportRepository()->isInitialized());
    QVERIFY(manager.segmentInsulationRepository()->isInitialized());
    QVERIFY(manager.segmentTypeRepository()->isInitialized());
    QVERIFY(manager.segmentDescriptionRepository()->isInitialized());
    QVERIFY(!manager.segmentRepository()->isInitialized());
    QVERIFY(!manager.cordbookMeasuresRepository()->isInitialized());
    QVERIFY(!manager.ratingRepository()->isInitialized());
    QVERIFY(!manager.switchGearRepository()->isInitialized());
    QVERIFY(!manager.terminationRepository()->isInitialized());
    QVERIFY(!manager.stationRepository()->isInitialized());
    QVERIFY(!manager.cableRepository()->isInitialized());
    QVERIFY(!manager.taskRepository()->isInitialized());
    QVERIFY(!manager.overviewRepository()->isInitialized());
}

void TestDatabaseManager::failingReloadNamesItsRepository()
{
    Db::DatabaseManager manager(false, QString());
    QVERIFY(manager.replaceRepository(Db::DatabaseManager::Repository::Termination,
                                      std::make_unique<OnceTerminationRepository>()));
    // The start has to succeed, as the substitute fails from its next load on.
    QVERIFY(manager.init());
    QSignalSpy reloaded(&manager, &Db::DatabaseManager::reloaded);
    QTest::ignoreMessage(QtWarningMsg, "[DatabaseManager]: Failed to reload terminationRepository");
    QVERIFY(!manager.reload());
    // The signal stands for a complete reload, so a failure in one repository must hold it back.
    QCOMPARE(reloaded.count(), 0);
}

// The table still exists when the manager opens the file and vanishes while the segments load.
// This depends on the Cordbook measures being read after the segments; in another order the table
// would be read before it is dropped.
void TestDatabaseManager::readFailureStopsAtCordbook()
{
    Db::DatabaseManager manager(false, QString());
    auto saboteur = std::make_unique<ActingSegmentRepository>();
    const QString file = databaseFile();
    // The path is captured by value because the action runs later, from inside init.
    saboteur->action = [file] { dropTable(file, QStringLiteral("cordbook_measures")); };
    QVERIFY(
        manager.replaceRepository(Db::DatabaseManager::Repository::Segment, std::move(saboteur)));
    QStringList lines;
    {
        LogCapture capture;
        QVERIFY(!manager.init());
        lines = capture.lines();
    }
    QVERIFY2(lines.contains(QStringLiteral("[DatabaseManager]: Failed to init "
                                           "cordbookMeasureRepository")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    // The reason given by the database has to reach the log as well, not just the name of the
    // repository that failed.
    QVERIFY(!lines.filter(QRegularExpression("cannot read cordbook_measures: .*no such table"))
                 .isEmpty());
    QVERIFY(!manager.cordbookMeasuresRepository()->isInitialized());
    QVERIFY(!manager.ratingRepository()->isInitialized());
}

void TestDatabaseManager::cordbookMeasures()
{
    Db::DatabaseManager manager(false, QString());
    QVERIFY(manager.init());
    auto* repository = manager.cordbookMeasuresRepository();
    QVERIFY(repository->measures().isEmpty());

    using RecordStore::Entities::CordbookMeasure;
    // Two records share measure id 7 and differ in their cable, so the cable id later tells which
    // of them was kept.
    auto first = std::make_shared<CordbookMeasure>();
    first->SetMeasureId(7);
    first->SetCableId(QUuid::createUuid());
    auto second = std::make_shared<CordbookMeasure>();
    second->SetMeasureId(7);
    second->SetCableId(QUuid::createUuid());
    auto other = std::make_shared<CordbookMeasure>();
    other->SetMeasureId(8);
    auto measures = manager.repositoryManager()->CordbookRepositories()->Measures();
    QVERIFY(measures->Insert({first, second, other}));

    // The later of two records with one measure id, in the record store's order, stays.
    QUuid laterCable;
    // Runs through the records in the order the store returns them and keeps the last match. The
    // test thus makes no assumption that this is the order of insertion.
    for (const auto& record : measures->GetAll()) {
        if (record->MeasureId() == 7)
            laterCable = record->CableId();
    }
    // The cache was filled by init, before the inserts, so a new load is needed to see the three
    // records. They end as two entries, 7 and 8.
    QVERIFY(repository->load());
    const auto cached = repository->measures();
    QCOMPARE(cached.keys(), (QList<int>{7, 8}));
    QCOMPARE(cached.value(7)->cableId(), laterCable);

    Db::CordbookMeasureEntity null(nullptr);
    QTest::ignoreMessage(QtWarningMsg, "[CordbookMeasureEntity]:  Entity is Null!");
    QCOMPARE(null.cableId(), QUuid());

    dropTable(databaseFile(), QStringLiteral("cordbook_measures"));
    // The one lost table is reported three times, by the read, by the repository and by the
    // manager; a missing line would fail the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read cordbook_measures"));
    QTest::ignoreMessage(QtWarningMsg,
                         "[CordbookMeasuresRepository]: Failed to read the Cordbook measures");
    QTest::ignoreMessage(QtWarningMsg,
                         "[DatabaseManager]: Failed to reload cordbookMeasureRepository");
    QVERIFY(!manager.reload());
    // A failed reload must leave the cache empty, so the old entries 7 and 8 cannot pass for
    // current data.
    QVERIFY(repository->measures().isEmpty());
}

void TestDatabaseManager::replaceRepositoryChecksTheSlot()
{
    Db::DatabaseManager manager(false, QString());
    // A segment repository offered for the task slot is turned down because of its type, although
    // the manager has not been started yet.
    QVERIFY(!manager.replaceRepository(Db::DatabaseManager::Repository::Task,
                                       std::make_unique<FailingSegmentRepository>()));
    QVERIFY(manager.init());
    // Here the type fits the slot, so the refusal can be put down to the manager already being
    // initialized.
    QVERIFY(!manager.replaceRepository(Db::DatabaseManager::Repository::Segment,
                                       std::make_unique<FailingSegmentRepository>()));
}

QTEST_MAIN(TestDatabaseManager)
#include "tst_databasemanager.moc"
