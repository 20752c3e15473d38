// "ExportManifest.csv": the table's widening and header rules, cells quoted only where they would
// break the row (checked with Python's csv module), formula-like cells kept, one row per task
// that can be described, and a write that fails leaving no good-looking file.

#include "csvexportdata.h"
#include "csvexporter.h"
#include "kelexportmanifest.h"

#include "logcapture.h"

#include "exchange/cablenode.h"
#include "exchange/dataexchangenode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so the tests look for
// text that has to be there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows as Python's csv module reads the file, each row's cells joined by "|".
QStringList parsedByPython(const QString& path)
{
    const QString python = QStandardPaths::findExecutable("python3");
    QProcess process;
    // Each row prints as its cell count, a space and the cells. Opening with newline='' hands line
    // ends inside quoted cells to the csv module unchanged. Such a line feed is then printed as a
    // backslash and an n, so that one row stays one line of output: a cell holding K, a line feed
    // and 1 arrives as K\n1 in five visible characters less one, four in all.
    process.start(python, {"-c",
                           "import csv,sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    for row in csv.reader(f, delimiter=';'):\n"
                           "        print(len(row), '|'.join(row).replace('\\n', '\\\\n'))\n",
                           path});
    // A run over 60 seconds yields one line of text, which then fails the caller's check for two
    // rows instead of blocking the test.
    if (!process.waitForFinished(60000))
        return {"python did not end"};
    // Splitting at line feeds alone leaves a carriage return inside a cell where it is, which the
    // "carriage return" row relies on.
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Every call makes a fresh identity, so two stations with equal texts are still different
// stations.
QSharedPointer<StationNode> station(const QString& city, const QString& location)
{
    StationRecord record;
    record.uuid = QUuid::createUuid();
    record.city = city;
    record.location = location;
    return QSharedPointer<StationNode>::create(record);
}

// Either station may be null, which stands for an end that was not chosen. With withPhase false
// the cable gets no segment and so has an empty phase list, the case the manifest logs and leaves
// out.
QSharedPointer<CableNode> cable(const QString& number, const QSharedPointer<StationNode>& a,
                                const QSharedPointer<StationNode>& b, bool withPhase = true)
{
    CableRecord record;
    record.uuid = QUuid::createUuid();
    record.number = number;
    auto node = QSharedPointer<CableNode>::create(record);
    node->setStationA(a);
    node->setStationB(b);
    if (withPhase)
        node->addSegment(QSharedPointer<SegmentNode>::create());
    return node;
}

// A null cable or station is not set at all, so the node keeps the state it was created with. The
// fixed creation time lets the expected rows name their timestamp.
QSharedPointer<TaskNode> task(const QString& path, const QSharedPointer<CableNode>& cable,
                              const QSharedPointer<StationNode>& at)
{
    TaskRecord record;
    record.uuid = QUuid::createUuid();
    record.path = path;
    record.createdAt = QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8));
    auto node = QSharedPointer<TaskNode>::create(record);
    if (cable)
        node->setCable(cable);
    if (at)
        node->setStation(at);
    return node;
}

} // namespace

// The table is tested on its own first, then through KelExportManifest, which turns the tasks of a
// DataExchangeNode into rows, and last through CsvExporter directly, where a table large enough to
// hit a size limit is needed. Each test builds its own root and temporary folder, so the tests
// share no state and can run in any order.
class TestCsvManifest : public QObject
{
    Q_OBJECT

private slots:
    void tableWidensAndKeepsOneHeaderRow();
    void cellsBreakNoRow_data();
    void cellsBreakNoRow();
    void manifestOfNoTasksIsTheHeaderLine();
    void oneRowPerDescribableTask();
    void failedWritesAreReported();
};

void TestCsvManifest::tableWidensAndKeepsOneHeaderRow()
{
    CsvExportData data;
    QCOMPARE(data.size(), QSize(0, 0));
    // Capturing starts before the empty calls, because their only visible effect is the log line:
    // neither a row nor a header comes from an empty list.
    LogCapture log;
    data.addRow({});
    data.setHeaders({});
    QCOMPARE(log.count("No data added."), 1);
    QCOMPARE(log.count("No headers added."), 1);
    data.addRow({"a", "b"});
    data.addRow({"c", "d", "e"});
    data.addRow({"f"});
    // The width is that of the widest row, here the second with three cells, and shorter rows are
    // padded with empty cells, both those added before it and those added after it.
    QCOMPARE(data.size(), QSize(3, 3));
    QCOMPARE(data.row(0), (QStringList{"a", "b", ""}));
    QCOMPARE(data.row(2), (QStringList{"f", "", ""}));
    // Headers set late still come first; set again, they are overwritten, cells beyond empty.
    data.setHeaders({"H1", "H2", "H3", "H4"});
    // Four headers widen the three-column table to four, and the header row counts towards the
    // height: three data rows and one header make 4 by 4. The data rows move down by one, so "a"
    // is now in row 1.
    QCOMPARE(data.size(), QSize(4, 4));
    QCOMPARE(data.row(0), (QStringList{"H1", "H2", "H3", "H4"}));
    QCOMPARE(data.row(1), (QStringList{"a", "b", "", ""}));
    // A shorter header list neither narrows the table nor adds a second header row. The three
    // cells after "X" lose their old texts.
    data.setHeaders({"X"});
    QCOMPARE(data.row(0), (QStringList{"X", "", "", ""}));
    QCOMPARE(data.size(), QSize(4, 4));
    // Rows 0 to 3 exist, so 4 is the first index past the end. Both this and a negative index give
    // an empty row and one log line each.
    QVERIFY(data.row(4).isEmpty());
    QVERIFY(data.row(-1).isEmpty());
    QCOMPARE(log.count("Invalid row index."), 2);
}

// The first column is the cable number put in, the second the exact bytes expected in the file. A
// cell is quoted when it holds a separator, a double quote, a line feed or a carriage return, and
// inner quotes are doubled, so K "1" becomes "K ""1""". A leading equals or minus sign alone
// changes nothing: the HYPERLINK row is quoted for its inner quotes.
void TestCsvManifest::cellsBreakNoRow_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << "K 1" << QByteArray("K 1");
    QTest::newRow("separator") << "K;1" << QByteArray("\"K;1\"");
    QTest::newRow("double quote") << "K \"1\"" << QByteArray("\"K \"\"1\"\"\"");
    QTest::newRow("line break") << "K\n1" << QByteArray("\"K\n1\"");
    QTest::newRow("carriage return") << "K\r1" << QByteArray("\"K\r1\"");
    QTest::newRow("formula") << "=HYPERLINK(\"x\")" << QByteArray("\"=HYPERLINK(\"\"x\"\")\"");
    QTest::newRow("leading minus") << "-1+2" << QByteArray("-1+2");
    QTest::newRow("leading equals") << "=1+2" << QByteArray("=1+2");
}

void TestCsvManifest::cellsBreakNoRow()
{
    QFETCH(QString, number);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString path = dir.filePath("ExportManifest.csv");
    DataExchangeNode root;
    // The station texts carry a separator, quotes and a line feed of their own, so the row has to
    // hold together even in the "plain" case.
    const auto a = station("Town;A", "Yard \"A\"");
    const auto b = station("Town\nB", "Yard B");
    const auto c = cable(number, a, b);
    root.appendCable(c);
    root.appendTask(task("Task_1", c, a));
    QVERIFY(KelExportManifest().write(path, &root));
    const QByteArray content = readFile(path);
    // The cable number is the second of eight cells, so it has a separator on both sides.
    // Including them in the search shows that no quotes were added around the expected bytes.
    QVERIFY(content.contains(";" + written + ";"));
    const QStringList rows = parsedByPython(path);
    // One header and one task make two rows. A line break written without quotes would raise this
    // count, and a bare separator would change the cell count of 8 checked below.
    QCOMPARE(rows.size(), 2);
    for (const QString& row : rows)
        QVERIFY2(row.startsWith("8 "), qPrintable(row));
    // Cutting at the first space removes the cell count but keeps spaces within the cells. Index 1
    // is then the cable number, with its line feed in the form the Python script prints.
    QCOMPARE(rows.last().section(' ', 1).split('|').value(1), QString(number).replace("\n", "\\n"));
}

void TestCsvManifest::manifestOfNoTasksIsTheHeaderLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ExportManifest.csv");
    DataExchangeNode root;
    QVERIFY(KelExportManifest().write(path, &root));
    QCOMPARE(readFile(path), QByteArray("Measurement Task;Cable number;Station A: City;"
                                        "Station A: Location;Station B: City;"
                                        "Station B: Location;Measurement location;Timestamp\n"));
}

// Seven tasks go in and five rows come out. The cable without phases and the task without a cable
// are each logged once and skipped. The measurement location is station A's when the task was done
// there and station B's otherwise, so a task at a foreign station or at none shows "South".
void TestCsvManifest::oneRowPerDescribableTask()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ExportManifest.csv");
    DataExchangeNode root;
    const auto a = station("Ahausen", "North");
    const auto b = station("Bdorf", "South");
    const auto elsewhere = station("Cstadt", "West");
    const auto listed = cable("K1", a, b);
    const auto bare = cable("K2", a, b, false);
    // This cable is never appended to the root, so its task can reach it only through its own
    // link. It has no station B, which leaves that station's two cells and the measurement
    // location empty.
    const auto unchosen = cable("K3", a, nullptr);
    root.appendCable(listed);
    root.appendCable(bare);
    root.appendTask(task("Task_at_A", listed, a));
    root.appendTask(task("Task_at_B", listed, b));
    root.appendTask(task("Task_elsewhere", listed, elsewhere));
    root.appendTask(task("Task_without_station", listed, nullptr));
    root.appendTask(task("Task_phaseless", bare, a));
    root.appendTask(task("Task_without_cable", nullptr, a));
    // A task exported without its cable among the chosen ones carries it.
    root.appendTask(task("Task_own_cable", unchosen, nullptr));
    LogCapture log;
    QVERIFY(KelExportManifest().write(path, &root));
    QCOMPARE(log.count("cableNode phaseList is empty!"), 1);
    QCOMPARE(log.count("invalid taskNode or cablenode!"), 1);
    QStringList rows = QString::fromUtf8(readFile(path)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.takeFirst().section(';', 0, 0), QString("Measurement Task"));
    // Sorting makes the comparison independent of the order in which the root hands out its tasks.
    // The header was taken off before, so it cannot be sorted among them.
    rows.sort();
    const QString time = QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)).toString(Qt::TextDate);
    QCOMPARE(rows, (QStringList{
                       "Task_at_A;K1;Ahausen;North;Bdorf;South;North;" + time,
                       "Task_at_B;K1;Ahausen;North;Bdorf;South;South;" + time,
                       "Task_elsewhere;K1;Ahausen;North;Bdorf;South;South;" + time,
                       "Task_own_cable;K3;Ahausen;North;;;;" + time,
                       "Task_without_station;K1;Ahausen;North;Bdorf;South;South;" + time,
                   }));
}

void TestCsvManifest::failedWritesAreReported()
{
    QTemporaryDir dir;
    DataExchangeNode root;
    LogCapture log;
    // The folder "missing" does not exist, so the failure comes at opening, before anything is
    // written.
    QVERIFY(!KelExportManifest().write(dir.filePath("missing/ExportManifest.csv"), &root));
    QVERIFY(log.contains("Unable to open file "));

    // A write that fails part-way leaves the earlier manifest as it was.
    const QString path = dir.filePath("ExportManifest.csv");
    QVERIFY(KelExportManifest().write(path, &root));
    const QByteArray earlier = readFile(path);
    // 2000 rows of 100 characters, each with a line end, come to about 200 KB, far above the 16 KB
    // limit set below, so writing fails after it has begun.
    CsvExportData large;
    for (int i = 0; i < 2000; ++i)
        large.addRow({QString(100, QLatin1Char('x'))});
    struct rlimit before;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // the signal lets the write call return an error that the exporter can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Only the soft limit is lowered. The hard limit stays, because an unprivileged process could
    // not raise it again afterwards.
    limited.rlim_cur = 16 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = CsvExporter::write(path, large, ";");
    // The limit and the signal handling are restored before the result is checked. QVERIFY leaves
    // the function on failure, and the small limit would then stay in force for the rest of the
    // process.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    QVERIFY(!written);
    QCOMPARE(readFile(path), earlier);
    // The listing also shows that no partly written helper file stays beside the manifest.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"ExportManifest.csv"});
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestCsvManifest)
#include "tst_csvmanifest.moc"
