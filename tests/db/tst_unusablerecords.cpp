// Stored rows the program cannot use: each is named at load with its table, its id and what is
// wrong, the operator hears once how many there were, and nothing stored is changed.

#include "../core/coretestsupport.h"
#include "guitestenvironment.h"
#include "datafolder.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "db/databasemanager.h"
#include "db/unusablerecords.h"

#include <QApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <memory>

namespace {

const QString WarningPrefix = QStringLiteral("Stored record not usable: table ");

QString braced(const QUuid& id)
{
    return id.toString();
}

struct BadRow
{
    QString table;
    QUuid id;
    QString reason; // a part of what the warning says is wrong
};

// One database connection of the test's own, as another program would open the file.
class RawDatabase
{
public:
    explicit RawDatabase(const QString& file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(file);
        m_open = db.open();
    }
    ~RawDatabase() { QSqlDatabase::removeDatabase(name()); }

    bool isOpen() const { return m_open; }
    bool execute(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery query(QSqlDatabase::database(name()));
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            qWarning() << statement << query.lastError().text();
            return false;
        }
        return true;
    }
    // Every table with its number of rows and a digest of their contents.
    QMap<QString, QString> snapshot()
    {
        QMap<QString, QString> result;
        QSqlQuery tables(QSqlDatabase::database(name()));
        tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (tables.next()) {
            const QString table = tables.value(0).toString();
            QSqlQuery rows(QSqlDatabase::database(name()));
            rows.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
            QStringList lines;
            while (rows.next()) {
                QStringList fields;
                for (int i = 0; i < rows.record().count(); ++i)
                    fields << rows.value(i).toString();
                lines << fields.join(QLatin1Char('|'));
            }
            result.insert(table, QString::number(lines.size()) + QLatin1Char('\n') +
                                     lines.join(QLatin1Char('\n')));
        }
        return result;
    }

private:
    static QString name() { return QStringLiteral("test-raw"); }
    bool m_open = false;
};

} // namespace

class TestUnusableRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyBadRowIsNamedOnceAndNothingIsChanged();
    void aReloadDoesNotRepeatThem();
    void cleanupTestCase();

private:
    QString databaseFile() const
    {
        return QDir(GlobalConfiguration::instance()->dataPath())
            .filePath(QStringLiteral("corvane.sqlite"));
    }

    RecordingEngine* m_recorder = nullptr;
    QList<BadRow> m_bad;
    QMap<QString, QString> m_before;
    QList<QUuid> m_goodCables;
};

void TestUnusableRecords::initTestCase()
{
    // The device manager refuses to start without its plugin folder next to the program.
    QVERIFY(
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices")));
    // A fresh database at every run.
    QDir data(GlobalConfiguration::instance()->dataPath());
    QVERIFY(DataFolder::remove(data.path()));
    QVERIFY(QDir().mkpath(data.path()));
    // The schema is made by the program itself, as at a first start, before the rows go in.
    CoreContext::instance();
    {
        Db::DatabaseManager schema(false, QString());
        QVERIFY(schema.init());
    }
    // Reports of the schema run do not count.
    Db::UnusableRecords::notifyOperator();

    RawDatabase db(databaseFile());
    QVERIFY(db.isOpen());
    const QUuid cable = QUuid::createUuid();
    const QUuid phase = QUuid::createUuid();
    const QUuid task = QUuid::createUuid();
    const QUuid report = QUuid::createUuid();
    m_goodCables << cable;
    QVERIFY(QDir(GlobalConfiguration::instance()->dataPath()).mkpath(QStringLiteral("Task_good")));

    // Usable rows the bad ones refer to: they must raise nothing.
    QVERIFY(db.execute(QStringLiteral("INSERT INTO cables (id, number, voltage, length) "
                                      "VALUES (?, 'K-1', 20, 1200)"),
                       {braced(cable)}));
    QVERIFY(db.execute(
        QStringLiteral("INSERT INTO phases (id, cable_id, phase_index) VALUES (?, ?, 0)"),
        {braced(phase), braced(cable)}));
    QVERIFY(db.execute(
        QStringLiteral("INSERT INTO tasks (id, cable_id, path) VALUES (?, ?, 'Task_good')"),
        {braced(task), braced(cable)}));
    QVERIFY(db.execute(QStringLiteral("INSERT INTO reports (id, task_id) VALUES (?, ?)"),
                       {braced(report), braced(task)}));

    // One row per kind of fault, each with the words its warning must hold.
    struct Insert
    {
        QString table;
        QString statement; // its first value is the row's id
        QVariantList values;
        QString reason;
    };
    const QString unknown = braced(QUuid::createUuid());
    const QList<Insert> inserts{
        {"cables", "INSERT INTO cables (id, number, voltage) VALUES (?, 'K-2', 'abc')", {},
         "column voltage holds \"abc\", not a number"},
        {"cables", "INSERT INTO cables (id, number, length) VALUES (?, 'K-3', -100)", {},
         "length -100 m is negative"},
        {"cables", "INSERT INTO cables (id, number, station_a_id) VALUES (?, 'K-4', ?)", {unknown},
         "station A " + QUuid(unknown).toString(QUuid::WithoutBraces) + " is not stored"},
        {"cables", "INSERT INTO cables (id, number, termination_b_id) VALUES (?, 'K-5', ?)",
         {unknown}, "termination " + QUuid(unknown).toString(QUuid::WithoutBraces) +
                        " is not stored"},
        {"phases", "INSERT INTO phases (id, cable_id, phase_index) VALUES (?, ?, 99)",
         {braced(cable)}, "phase index 99 is none of 0, 1, 2"},
        {"segments",
         "INSERT INTO segments (id, phase_id, segment_index, length) VALUES (?, ?, 0, 1e308)",
         {braced(phase)}, "is no length of a section"},
        {"tasks", "INSERT INTO tasks (id, cable_id, path) VALUES (?, ?, 'Task_orphan')", {unknown},
         "its cable " + QUuid(unknown).toString(QUuid::WithoutBraces) + " is not stored"},
        {"tasks", "INSERT INTO tasks (id, cable_id, path) VALUES (?, ?, '../../../../etc')",
         {braced(cable)}, "folder \"../../../../etc\" is refused"},
        {"reports", "INSERT INTO reports (id, task_id) VALUES (?, ?)", {unknown},
         "its task " + QUuid(unknown).toString(QUuid::WithoutBraces) + " is not stored"},
        {"ratings", "INSERT INTO ratings (id, cable_id, evaluation) VALUES (?, ?, 'no {json')",
         {braced(cable)}, "column evaluation holds no JSON text"},
        {"mapping_events",
         "INSERT INTO mapping_events (id, report_id, event_load) VALUES (?, ?, 'x')",
         {braced(report)}, "column event_load holds \"x\", not a number"},
    };
    for (const Insert& insert : inserts) {
        const QUuid id = QUuid::createUuid();
        QVERIFY2(db.execute(insert.statement, QVariantList{braced(id)} + insert.values),
                 qPrintable(insert.statement));
        m_bad.append({insert.table, id, insert.reason});
    }
    m_before = db.snapshot();
    QVERIFY(!m_before.isEmpty());

    m_recorder = installRecordingEngine();
    QVERIFY(CoreContext::instance()->init());
}

// Each bad row gets one warning with its table, its id and its fault; the usable rows none; the
// operator one message with the count. The stored rows stay as they were.
void TestUnusableRecords::everyBadRowIsNamedOnceAndNothingIsChanged()
{
    const QString notice = QStringLiteral("%1 stored records could not be read; see the log")
                               .arg(m_bad.size());
    if (!QTest::qWaitFor(
            [&] { return m_recorder->texts(QxtLogger::WarningLevel).filter(notice).size() == 1; },
            10000))
        qWarning().noquote() << m_recorder->texts(QxtLogger::WarningLevel).join('\n');
    QCOMPARE(m_recorder->texts(QxtLogger::WarningLevel).filter(notice).size(), 1);
    const QStringList warnings = m_recorder->texts(QxtLogger::WarningLevel).filter(WarningPrefix);
    for (const BadRow& row : std::as_const(m_bad)) {
        const QString named = QStringLiteral("table %1, id %2: ")
                                  .arg(row.table, row.id.toString(QUuid::WithoutBraces));
        const QStringList mine = warnings.filter(named);
        QVERIFY2(mine.size() == 1, qPrintable(named + QStringLiteral(" in\n") +
                                               warnings.join(QLatin1Char('\n'))));
        QVERIFY2(mine.first().contains(row.reason), qPrintable(mine.first()));
    }
    QCOMPARE(warnings.size(), m_bad.size());
    const QStringList operatorMessages =
        GuiTest::operatorNotifications(m_recorder, QxtLogger::WarningLevel)
            .filter(QStringLiteral("stored record"));
    QCOMPARE(operatorMessages, QStringList{notice});

    RawDatabase db(databaseFile());
    QVERIFY(db.isOpen());
    QCOMPARE(db.snapshot(), m_before);
}

// A reload reads every row again: rows already named in this run are not named again, so the log
// and the operator's messages are not flooded with what they were told at start-up.
void TestUnusableRecords::aReloadDoesNotRepeatThem()
{
    m_recorder->clear();
    QVERIFY(CoreContext::instance()->reloadDb());
    QCOMPARE(m_recorder->texts(QxtLogger::WarningLevel).filter(WarningPrefix), QStringList());
    QCOMPARE(GuiTest::operatorNotifications(m_recorder, QxtLogger::WarningLevel)
                 .filter(QStringLiteral("stored record")),
             QStringList());
    RawDatabase db(databaseFile());
    QVERIFY(db.isOpen());
    QCOMPARE(db.snapshot(), m_before);
}

void TestUnusableRecords::cleanupTestCase()
{
    CoreContext::instance()->shutdown();
}

CORVANE_TEST_MAIN_WITH(QApplication, TestUnusableRecords)
#include "tst_unusablerecords.moc"
