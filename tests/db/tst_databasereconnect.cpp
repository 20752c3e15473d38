// The program on a PostgreSQL server that goes away: the server is stopped in the middle of a
// cable save and started again. The save that was cut is reported as not saved, the operator is
// told once that the server cannot be reached and once that it answers again, and the next save
// goes through on a connection opened again. A server restarted between two saves or reads is not
// noticed by the operator at all. The server is the test's own, as it stops and starts it.

#include "cabledbfixture.h"
#include "pgcluster.h"
#include "testpostgres.h"

#include "cables/entities/cable.h"
#include "core/uiloggerengine.h"
#include "db/cablerepository.h"
#include "db/databasemanager.h"
#include "db/segmentdescriptionrepository.h"
#include "db/segmentinsulationentity.h"
#include "db/stationrepository.h"
#include "recordstore/collection.h"
#include "recordstore/repositorymanager.h"

#include <qxtlogger.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <cstdio>

namespace {

const char* const Password = "NeverShown-4711";

PgCluster& cluster()
{
    static PgCluster instance;
    return instance;
}

// What the operator is shown: every entry the notification engine of the main window passes on,
// with its level, collected from whichever thread logged it.
class Notifications : public QObject
{
public:
    Notifications()
    {
        qxtLog->removeLoggerEngine(QStringLiteral("ReconnectUi"));
        m_engine = new UiLoggerEngine;
        qxtLog->addLoggerEngine(QStringLiteral("ReconnectUi"), m_engine);
        // The levels the main window's engine takes.
        qxtLog->disableAllLogLevels(QStringLiteral("ReconnectUi"));
        qxtLog->enableLogLevels(QStringLiteral("ReconnectUi"), QxtLogger::InfoLevel |
                                                                   QxtLogger::WarningLevel |
                                                                   QxtLogger::ErrorLevel);
        connect(
            m_engine, &UiLoggerEngine::newMessages, this,
            [this](QxtLogger::LogLevel level, const QVariantList& parts) {
                QStringList texts;
                for (const QVariant& part : parts)
                    texts << part.toString();
                QMutexLocker lock(&m_mutex);
                m_entries.append({level, texts.join(QLatin1Char(' '))});
            },
            Qt::DirectConnection);
    }
    ~Notifications() override { qxtLog->removeLoggerEngine(QStringLiteral("ReconnectUi")); }

    // The texts of that level holding every part.
    QStringList matching(QxtLogger::LogLevel level, const QStringList& parts) const
    {
        QMutexLocker lock(&m_mutex);
        QStringList found;
        for (const auto& entry : m_entries) {
            bool all = entry.first == level;
            for (const QString& part : parts)
                all = all && entry.second.contains(part);
            if (all)
                found << entry.second;
        }
        return found;
    }
    QStringList all() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList texts;
        for (const auto& entry : m_entries)
            texts << entry.second;
        return texts;
    }

private:
    UiLoggerEngine* m_engine = nullptr;
    mutable QMutex m_mutex;
    QList<QPair<QxtLogger::LogLevel, QString>> m_entries;
};

// Every line logged through the toolkit while it lives, from any thread.
class LogLines
{
public:
    LogLines() { m_previous = qInstallMessageHandler(&LogLines::collect); }
    ~LogLines() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return collected();
    }

private:
    static void collect(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker lock(&mutex());
        collected().append(text);
    }
    static QMutex& mutex()
    {
        static QMutex instance;
        return instance;
    }
    static QStringList& collected()
    {
        static QStringList instance;
        return instance;
    }
    QtMessageHandler m_previous = nullptr;
};

QUuid cablePiece(Db::DatabaseManager& manager)
{
    for (const auto* description : manager.segmentDescriptionRepository()->entities()) {
        if (description->isCableType() &&
            description->insulationId() == Db::SegmentInsulationEntity::XlpeId)
            return description->id();
    }
    return QUuid();
}

// A new cable of three phases of one segment each between two new stations, added to the
// repositories and not yet saved.
Db::CableEntity newCable(Db::DatabaseManager& manager, const QString& number)
{
    QList<Db::StationEntity> ends;
    for (const QString& name : {number + QStringLiteral(" A"), number + QStringLiteral(" B")}) {
        Db::StationEntity station(QUuid::createUuid());
        station.setName(name);
        manager.stationRepository()->add(station);
        ends << *manager.stationRepository()->entity(station.id());
    }
    auto* cables = manager.cableRepository();
    Db::CableEntity cable = cables->createCable(QUuid::createUuid());
    cable.setNumber(number);
    cable.setVoltage(20000.0);
    cable.setStationA(ends.at(0));
    cable.setStationB(ends.at(1));
    const QUuid piece = cablePiece(manager);
    for (unsigned int phase = 0; phase < 3; ++phase) {
        Db::SegmentEntity& segment = cable.createSegment(phase, QUuid::createUuid());
        segment.setIndex(0);
        segment.setLength(250.0);
        segment.setDetail(*manager.segmentDescriptionRepository()->entity(piece));
    }
    if (!cables->add(cable))
        qWarning() << "newCable: not added" << number;
    return cables->cable(cable.id());
}

// One thread other than the GUI thread that keeps its connection from one save to the next, as
// the program's background worker does.
class Worker
{
public:
    Worker()
    {
        m_pool.setMaxThreadCount(1);
        m_pool.setExpiryTimeout(-1);
    }
    ~Worker() { m_pool.waitForDone(60000); }

    QFuture<bool> startSave(Db::DatabaseManager& manager, const Db::CableEntity& cable)
    {
        return QtConcurrent::run(
            &m_pool, [&manager, cable] { return manager.cableRepository()->save(cable); });
    }
    bool save(Db::DatabaseManager& manager, const Db::CableEntity& cable)
    {
        QFuture<bool> saved = startSave(manager, cable);
        // Bounded by the connection's own waits, far below this.
        if (!QTest::qWaitFor([&saved] { return saved.isFinished(); }, 60000))
            return false;
        return saved.result();
    }

    QThreadPool* pool() { return &m_pool; }

private:
    QThreadPool m_pool;
};

} // namespace

class TestDatabaseReconnect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void serverStoppedDuringASave();
    void serverRestartedBetweenSaves();

private:
    // A connection of the test's own to the program's database, opened afresh.
    QSqlDatabase side(const QString& name);
    int count(const QString& table, const QString& where = QString());
    // Runs statements on a connection of the test's own; true when all ran.
    bool run(const QStringList& statements);

    QString m_database;
    std::unique_ptr<Db::DatabaseManager> m_manager;
    std::unique_ptr<Worker> m_worker;
};

QSqlDatabase TestDatabaseReconnect::side(const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(cluster().port());
    db.setUserName(QString::fromLatin1(PgCluster::User));
    db.setDatabaseName(m_database);
    if (!db.open())
        qWarning() << "side connection:" << db.lastError().text();
    return db;
}

int TestDatabaseReconnect::count(const QString& table, const QString& where)
{
    int result = -1;
    {
        QSqlDatabase db = side(QStringLiteral("counter"));
        QSqlQuery query(db);
        const QString condition = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
        if (query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table + condition) && query.next())
            result = query.value(0).toInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("counter"));
    return result;
}

bool TestDatabaseReconnect::run(const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase db = side(QStringLiteral("runner"));
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (ok && !query.exec(statement)) {
                qWarning() << statement << query.lastError().text();
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("runner"));
    return ok;
}

void TestDatabaseReconnect::init()
{
    static int made = 0;
    m_database = QStringLiteral("reconnect_%1").arg(++made);
    QVERIFY2(cluster().createDatabase(m_database), qPrintable(cluster().error()));
    // The server trusts its local users and never asks for the password; it is given to see
    // that no notice and no log line names it.
    m_manager = std::make_unique<Db::DatabaseManager>(
        false,
        QStringLiteral("server=127.0.0.1;port=%1;uid=%2;pwd=%3;db=%4;driver=postgresql")
            .arg(cluster().port())
            .arg(QString::fromLatin1(PgCluster::User), QString::fromLatin1(Password), m_database));
    QVERIFY(m_manager->init());
    m_worker = std::make_unique<Worker>();
}

void TestDatabaseReconnect::cleanup()
{
    // A test that failed half-way may leave a save held by its trigger, or the server stopped:
    // a restart ends the one and mends the other.
    if (QTest::currentTestFailed())
        cluster().stopServer(QStringLiteral("fast"));
    QVERIFY2(cluster().startServer(), qPrintable(cluster().error()));
    // The worker's thread, and with it its connection, ends before the database manager.
    m_worker.reset();
    m_manager.reset();
}

void TestDatabaseReconnect::serverStoppedDuringASave()
{
    LogLines log;
    Notifications shown;
    Db::DatabaseManager& manager = *m_manager;
    Db::CableEntity first = newCable(manager, QStringLiteral("K-1"));
    QVERIFY(manager.cableRepository()->save(first));
    Db::CableEntity before = newCable(manager, QStringLiteral("K-0"));
    QVERIFY(m_worker->save(manager, before));

    // The save of the second cable is held in its cable row's insert, after its stations and
    // segments were written in its transaction, by a trigger of the test's own that sleeps
    // until the server ends it.
    QVERIFY(run({QStringLiteral("CREATE FUNCTION hold_cable() RETURNS trigger AS $$ BEGIN "
                                "PERFORM pg_sleep(300); RETURN NEW; END $$ LANGUAGE plpgsql"),
                 QStringLiteral("CREATE TRIGGER hold BEFORE INSERT ON cables FOR EACH ROW "
                                "EXECUTE FUNCTION hold_cable()")}));
    Db::CableEntity second = newCable(manager, QStringLiteral("K-2"));
    QFuture<bool> cut = m_worker->startSave(manager, second);
    QTRY_COMPARE_WITH_TIMEOUT(
        count(QStringLiteral("pg_stat_activity"), QStringLiteral("wait_event = 'PgSleep'")), 1,
        30000);

    // The server goes down under the waiting save, as in a restart.
    QVERIFY2(cluster().stopServer(QStringLiteral("fast")), qPrintable(cluster().error()));
    QTRY_VERIFY_WITH_TIMEOUT(cut.isFinished(), 60000);
    QVERIFY(!cut.result());

    // The cut save is reported as not saved, naming what it wrote; the outage once.
    QTRY_COMPARE_WITH_TIMEOUT(
        shown.matching(QxtLogger::ErrorLevel, {QStringLiteral("connects again by itself")}).size(),
        1, 20000);
    const QStringList lost =
        shown.matching(QxtLogger::ErrorLevel, {QStringLiteral("were not saved")});
    QCOMPARE(lost.size(), 1);
    QVERIFY2(lost.first().contains(QStringLiteral("cables")), qPrintable(lost.first()));
    QVERIFY2(lost.first().contains(QStringLiteral("127.0.0.1:%1").arg(cluster().port())),
             qPrintable(lost.first()));

    // While it is down, a save on the GUI thread fails at once and is reported too; the outage
    // is not told again.
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!manager.cableRepository()->save(second));
    QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(shown.matching(QxtLogger::ErrorLevel, {QStringLiteral("were not saved")}).size(), 2);
    QCOMPARE(
        shown.matching(QxtLogger::ErrorLevel, {QStringLiteral("connects again by itself")}).size(),
        1);
    QVERIFY(shown.matching(QxtLogger::InfoLevel, {QStringLiteral("answers again")}).isEmpty());

    // Back: told once, and the save goes through.
    QVERIFY2(cluster().startServer(), qPrintable(cluster().error()));
    QTRY_COMPARE_WITH_TIMEOUT(
        shown.matching(QxtLogger::InfoLevel, {QStringLiteral("answers again")}).size(), 1, 20000);
    QVERIFY(run({QStringLiteral("DROP TRIGGER hold ON cables")}));
    QVERIFY(manager.cableRepository()->save(second));
    QCOMPARE(count(QStringLiteral("cables")), 3);
    QCOMPARE(count(QStringLiteral("cables"), QStringLiteral("number = 'K-2'")), 1);
    QCOMPARE(count(QStringLiteral("segments")), 9);
    QCOMPARE(count(QStringLiteral("stations")), 6);
    QVERIFY(manager.cableRepository()->cable(second.id()).isUnchanged());

    // The worker, whose connection went away with the cut save, saves again too.
    Db::CableEntity third = newCable(manager, QStringLiteral("K-3"));
    QVERIFY(m_worker->save(manager, third));
    QCOMPARE(count(QStringLiteral("cables")), 4);

    // Every notice of the outage, once each.
    QCOMPARE(
        shown.matching(QxtLogger::ErrorLevel, {QStringLiteral("connects again by itself")}).size(),
        1);
    QCOMPARE(shown.matching(QxtLogger::InfoLevel, {QStringLiteral("answers again")}).size(), 1);
    QCOMPARE(shown.all().size(), 4);
    QVERIFY(!log.lines().filter(QStringLiteral("went away")).isEmpty());
    for (const QString& text : shown.all() + log.lines())
        QVERIFY2(!text.contains(QLatin1String(Password)), qPrintable(text));
}

void TestDatabaseReconnect::serverRestartedBetweenSaves()
{
    Notifications shown;
    Db::DatabaseManager& manager = *m_manager;
    Db::CableEntity first = newCable(manager, QStringLiteral("R-1"));
    QVERIFY(m_worker->save(manager, first));

    // A restart while nothing is written: the connection the save finds is gone, and is opened
    // again before the save's first statement.
    QVERIFY2(cluster().stopServer(QStringLiteral("fast")), qPrintable(cluster().error()));
    QVERIFY2(cluster().startServer(), qPrintable(cluster().error()));
    Db::CableEntity second = newCable(manager, QStringLiteral("R-2"));
    QVERIFY(m_worker->save(manager, second));
    QCOMPARE(count(QStringLiteral("cables")), 2);
    QVERIFY(shown.all().isEmpty());

    // The same for a read after a crash of the server: it is run again on the connection
    // opened again.
    QVERIFY2(cluster().stopServer(QStringLiteral("immediate")), qPrintable(cluster().error()));
    QVERIFY2(cluster().startServer(), qPrintable(cluster().error()));
    QFuture<int> read = QtConcurrent::run(m_worker->pool(), [&manager] {
        bool ok = false;
        const int rows =
            manager.repositoryManager()->CableRepositories()->Cables()->GetAll(&ok).size();
        return ok ? rows : -1;
    });
    QTRY_VERIFY_WITH_TIMEOUT(read.isFinished(), 60000);
    QCOMPARE(read.result(), 2);
    Db::CableEntity third = newCable(manager, QStringLiteral("R-3"));
    QVERIFY(m_worker->save(manager, third));
    QCOMPARE(count(QStringLiteral("cables")), 3);
    QVERIFY2(shown.all().isEmpty(), qPrintable(shown.all().join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (!cluster().start()) {
        std::printf("SKIP: no PostgreSQL server of the test's own: %s\n",
                    qPrintable(cluster().error()));
        return TestPostgres::SkipCode;
    }
    int result = 0;
    {
        TestDatabaseReconnect test;
        result = QTest::qExec(&test, argc, argv);
    }
    cluster().stop();
    return result;
}

#include "tst_databasereconnect.moc"
