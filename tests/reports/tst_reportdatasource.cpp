// Report data sources: merging parameters, checking tables, value types, and the two files they
// write (the report engine's data file and the CSV file) against golden files, byte for byte.

#include "fixtures/reportfixture.h"

#include "reports/csvdatasource.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTime>
#include <QXmlStreamReader>

using ReportFixture::LogCapture;
using ReportFixture::readFile;

namespace {

// The macro has to expand to a string literal, as it is joined with the text after it. The
// trailing slash lets golden() append a bare file name.
const char Golden[] = CORVANE_TEST_SOURCE_DIR "/fixtures/golden/";

QByteArray golden(const QString& name)
{
    return readFile(QString::fromLatin1(Golden) + name);
}

// Every value type, the characters that need care in both files, and the table shapes the
// writers treat apart.
void fillMixed(AbstractReportDataSource& source)
{
    // These values are part of mixed.xml and mixed.csv, so any change here needs new golden files.
    // "Big" is 1099511627776, which does not fit in 32 bits; the semicolon, quotes and line breaks
    // test the CSV quoting, and the angle bracket and ampersand the XML escaping.
    source.addParameter({
        {QStringLiteral("Flag"), true},
        {QStringLiteral("Count"), 42},
        {QStringLiteral("Big"), qlonglong(1) << 40},
        {QStringLiteral("Tenth"), 0.1},
        {QStringLiteral("Tiny"), 1.5e-7},
        {QStringLiteral("Huge"), 2.5e20},
        {QStringLiteral("Day"), QDate(2024, 2, 29)},
        {QStringLiteral("Clock"), QTime(13, 5, 7, 250)},
        {QStringLiteral("Moment"), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7, 250), Qt::UTC)},
        {QStringLiteral("Nothing"), QVariant()},
        {QStringLiteral("Markup"), QStringLiteral("a < b & c; \"d\"\nnext")},
        {QStringLiteral("Control"), QStringLiteral("one\atwo")},
        {QStringLiteral("CableSectionHeader"), QStringLiteral("Section 7")},
        {QStringLiteral("CommonTesterLabel"), QStringLiteral("Tester")},
        {QStringLiteral("CommonTester"), QStringLiteral("Ann; Bob")},
        {QStringLiteral("CableLength"), 1200.5},
        {QStringLiteral("CableLengthUnit"), QStringLiteral("m")},
        {QStringLiteral("CableLengthLabel"), QStringLiteral("Length")},
        {QStringLiteral("TaskCommentHeader"), QStringLiteral("Comment")},
        {QStringLiteral("TaskComment"), QStringLiteral("Line one\nLine \"two\"")},
        {QStringLiteral("EvaluationCommentLabel"), QStringLiteral("Evaluation")},
        {QStringLiteral("CableStationALocation"), QStringLiteral("North")},
        {QStringLiteral("CableStationBLocation"), QStringLiteral("South")},
        {QStringLiteral("CableStationSwitchGearLabel"), QStringLiteral("Switchgear")},
        {QStringLiteral("MappingTitle"), QStringLiteral("Mapping")},
        {QStringLiteral("TitleFour"), QStringLiteral("Fourth")},
    });
    // Type numbers 0 to 5 and one number outside that range, 9, to cover a column whose type is
    // not among them.
    const QList<ReportDataColumn> every{
        {0, QStringLiteral("Bool")},   {1, QStringLiteral("Date")}, {2, QStringLiteral("DateTime")},
        {3, QStringLiteral("Number")}, {4, QStringLiteral("Text")}, {5, QStringLiteral("Time")},
        {9, QStringLiteral("Other")}};
    // Cells follow the order of the columns. The second row leaves the date and time cells empty,
    // which must not shift the cells after them.
    source.addTable(every,
                    {{false, QDate(2023, 1, 2), QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5, 6)),
                      -0.25, QStringLiteral("x;y"), QTime(23, 59, 59, 999), 7},
                     {true, QVariant(), QVariant(), 1e-5, QStringLiteral("<&>"), QVariant(), 100}},
                    QStringLiteral("MappingDS"));
    // A table without an id.
    source.addTable({{4, QStringLiteral("Name")}}, {{QStringLiteral("no id")}}, QString());
    // A table with columns but no rows, so a header has to do without data.
    source.addTable({{4, QStringLiteral("Name")}, {3, QStringLiteral("Value")}}, {},
                    QStringLiteral("EmptyDS"));
    // The first row has one cell more than there are columns, and the second has nothing but empty
    // texts.
    source.addTable({{4, QStringLiteral("A")}, {4, QStringLiteral("B")}},
                    {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("extra")},
                     {QString(), QString()}},
                    QStringLiteral("DSFour"));
}

// Checks that the XML is well formed, not that its content is right; the golden files cover that.
// The loop also ends on an error, because atEnd is true then, and the position is logged to help
// find the spot.
bool parses(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        qWarning() << reader.errorString() << reader.lineNumber();
    return !reader.hasError();
}

} // namespace

// The sources are tested by themselves, without the program's core or database. The tests that
// write files each use a temporary folder of their own, so no output can be mistaken for that of
// another test.
class TestReportDataSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parametersKeepTheFirstValue();
    void tablesAreCheckedAndKept();
    void typesOfValues_data();
    void typesOfValues();
    void vrbWritesNothing();
    void dataFiles_data();
    void dataFiles();
    void csvFiles_data();
    void csvFiles();
    void csvWarnsOncePerExtraCell();
    void unwritablePathFails();

private:
    QTemporaryDir m_folder;
};

// Stops the run early when temporary folders cannot be created, since the writing tests depend on
// them.
void TestReportDataSource::initTestCase()
{
    QVERIFY(m_folder.isValid());
}

// The first value of a name wins unless an update is forced. Traced for "V": 1 is stored, 2 is
// refused with a warning, 1 again is equal and stays silent, and 2 with the force flag replaces it
// without a warning.
void TestReportDataSource::parametersKeepTheFirstValue()
{
    VrbDataSource source({{QStringLiteral("Given"), QStringLiteral("at start")}});
    QCOMPARE(source.parameter(QStringLiteral("Given")).toString(), QStringLiteral("at start"));
    LogCapture log;
    const QStringList warning{QStringLiteral("[AbstractReportDataSource]:"), QStringLiteral("V"),
                              QStringLiteral("already contained, value differs but forceUpdate "
                                             "is false --> skipped!")};
    source.addParameter({{QStringLiteral("V"), 1}});
    source.addParameter({{QStringLiteral("V"), 2}});
    QCOMPARE(source.parameter(QStringLiteral("V")), QVariant(1));
    QCOMPARE(log.count(warning), 1);
    source.addParameter({{QStringLiteral("V"), 1}});
    QCOMPARE(log.count(warning), 1);
    source.addParameter({{QStringLiteral("V"), 2}}, true);
    QCOMPARE(source.parameter(QStringLiteral("V")), QVariant(2));
    QCOMPARE(log.count(warning), 1);
    QVERIFY(source.hasParameter(QStringLiteral("V")));
    QVERIFY(!source.hasParameter(QStringLiteral("W")));
    // A missing name gives an invalid variant. Such a variant can also be a stored value, like
    // "Nothing" in fillMixed, so hasParameter is the way to tell the two apart.
    QVERIFY(!source.parameter(QStringLiteral("W")).isValid());
}

void TestReportDataSource::tablesAreCheckedAndKept()
{
    VrbDataSource source;
    LogCapture log;
    const QList<ReportDataColumn> three{{4, "a"}, {4, "b"}, {3, "c"}};
    // Row 0 has one of three cells and is filled up with two empty ones. Row 1 has four cells and
    // is kept whole.
    source.addTable(three, {{QStringLiteral("only")}, {1, 2, 3, 4}}, QStringLiteral("T"));
    QCOMPARE(
        log.count({QStringLiteral("Data row"), QStringLiteral("0"), QStringLiteral("is missing"),
                   QStringLiteral("2"), QStringLiteral("columns. Appending empty columns.")}),
        1);
    // Just the short row is reported here; the row with too many cells passes in silence.
    QCOMPARE(log.count({QStringLiteral("Data row")}), 1);
    // Missing columns are logged, but the table is still kept, with its rows of different lengths
    // left as they are. Using the id "T" again adds a second table and does not replace the first.
    source.addTable({}, {{1}, {2, 3}}, QStringLiteral("T"));
    QCOMPARE(log.count({QStringLiteral("No columns defined!")}), 1);

    const QList<ReportDataTable> tables = source.tables();
    QCOMPARE(tables.size(), 2);
    QCOMPARE(tables.at(0).id, QStringLiteral("T"));
    // The added cells are empty strings and not invalid variants, which matters because the
    // comparison includes the cell's type.
    QCOMPARE(tables.at(0).rows.at(0), (QVariantList{QStringLiteral("only"), QString(), QString()}));
    QCOMPARE(tables.at(0).rows.at(1).size(), 4);
    QCOMPARE(tables.at(1).id, QStringLiteral("T"));
    QCOMPARE(tables.at(1).rows, (QList<QVariantList>{{1}, {2, 3}}));
}

// Each row gives a value, the expected type name and the expected text. The type follows from the
// variant's own type and not from what the text looks like.
void TestReportDataSource::typesOfValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("bool") << QVariant(true) << "boolean"
                          << "true";
    QTest::newRow("int") << QVariant(-3) << "numeric"
                         << "-3";
    QTest::newRow("uint") << QVariant(3u) << "numeric"
                          << "3";
    QTest::newRow("long long") << QVariant(-(qlonglong(1) << 40)) << "numeric"
                               << "-1099511627776";
    // The largest unsigned 64-bit value, which would come out wrong if it passed through a signed
    // integer or a double.
    QTest::newRow("unsigned long long")
        << QVariant(qulonglong(18446744073709551615ull)) << "numeric"
        << "18446744073709551615";
    QTest::newRow("double") << QVariant(1.5) << "numeric"
                            << "1.5";
    // Together with the next row this marks where the notation changes: 0.0001 stays decimal,
    // while 0.00001 becomes "1e-05".
    QTest::newRow("small double") << QVariant(0.0001) << "numeric"
                                  << "0.0001";
    QTest::newRow("tiny double") << QVariant(0.00001) << "numeric"
                                 << "1e-05";
    // Qt's shortest round-trip form keeps large whole numbers in decimal.
    QTest::newRow("large double") << QVariant(123456789012345680000.0) << "numeric"
                                  << "123456789012345680000";
    QTest::newRow("date") << QVariant(QDate(2024, 3, 1)) << "date"
                          << "2024-03-01";
    // The milliseconds are written even when they are zero.
    QTest::newRow("time") << QVariant(QTime(1, 2, 3)) << "time"
                          << "01:02:03.000";
    // A local date-time is written without a zone suffix.
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 1), QTime(1, 2, 3, 4)))
                               << "datetime"
                               << "2024-03-01T01:02:03.004";
    // A number held as text stays a string.
    QTest::newRow("number as text") << QVariant(QStringLiteral("1.5")) << "string"
                                    << "1.5";
    // A float is not counted as numeric, unlike a double, though its text looks the same.
    QTest::newRow("float") << QVariant(1.5f) << "string"
                           << "1.5";
    // An invalid variant is a string with empty text, so writers need no separate case for it.
    QTest::newRow("empty") << QVariant() << "string" << QString();
}

void TestReportDataSource::typesOfValues()
{
    QFETCH(QVariant, value);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(AbstractReportDataSource::typeName(AbstractReportDataSource::typeOf(value)), name);
    QCOMPARE(AbstractReportDataSource::valueText(value), text);
    // Numbers outside the known types, above or below, fall back to "string".
    QCOMPARE(AbstractReportDataSource::typeName(6), QStringLiteral("string"));
    QCOMPARE(AbstractReportDataSource::typeName(-1), QStringLiteral("string"));
}

// This source writes no file, yet its write() reports success, so callers can treat it like the
// others.
void TestReportDataSource::vrbWritesNothing()
{
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    // Moves into an empty folder, so a file written by mistake under a relative name would be
    // found by the listing below.
    QVERIFY(QDir::setCurrent(folder.path()));
    VrbDataSource source;
    fillMixed(source);
    QVERIFY(source.isType(2));
    QVERIFY(source.filePath().isEmpty());
    QVERIFY(!source.fileExists());
    QVERIFY(source.write());
    QVERIFY(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // The current folder belongs to the whole process. It has to be restored before the temporary
    // folder is deleted and before later tests run.
    QVERIFY(QDir::setCurrent(before));
}

void TestReportDataSource::dataFiles_data()
{
    QTest::addColumn<bool>("mixed");
    QTest::newRow("empty") << false;
    QTest::newRow("mixed") << true;
}

void TestReportDataSource::dataFiles()
{
    QFETCH(bool, mixed);
    QTemporaryDir folder;
    XmlDataSource source(folder.path());
    QCOMPARE(source.filePath(), QDir(folder.path()).filePath(QStringLiteral("NCReportData.xml")));
    QVERIFY(source.isType(0));
    if (mixed)
        fillMixed(source);
    // Creating and filling the source touches nothing on disk; the file appears with write().
    QVERIFY(!source.fileExists());
    QVERIFY(source.write());
    QVERIFY(source.fileExists());
    const QByteArray written = readFile(source.filePath());
    // Checked before the golden comparison, so broken XML is reported with its position and not
    // merely as differing bytes.
    QVERIFY(parses(written));
    QCOMPARE(written, golden(mixed ? QStringLiteral("mixed.xml") : QStringLiteral("empty.xml")));
    // Every line ends with CR LF.
    QCOMPARE(written.count('\n'), written.count("\r\n"));
}

void TestReportDataSource::csvFiles_data()
{
    // Both writers get the same two cases, so a row added there also needs a golden file for each
    // format.
    dataFiles_data();
}

void TestReportDataSource::csvFiles()
{
    QFETCH(bool, mixed);
    QTemporaryDir folder;
    CsvDataSource source(folder.path());
    QCOMPARE(source.filePath(), QDir(folder.path()).filePath(QStringLiteral("output.csv")));
    QVERIFY(source.isType(1));
    if (mixed)
        fillMixed(source);
    QVERIFY(source.write());
    const QByteArray written = readFile(source.filePath());
    // The file starts with the UTF-8 byte order mark. It is three bytes long, which is why the
    // text below is compared from position 3.
    QVERIFY(written.startsWith("\xEF\xBB\xBF"));
    if (!mixed) {
        // Even an empty source writes its fixed sections. Spelling them out here shows the
        // expected text without opening the golden file.
        QCOMPARE(written.mid(3),
                 QByteArray("CableSection;\r\nCableTypeId;\r\n; \r\n\r\nCableData;\r\n"));
    }
    QCOMPARE(written, golden(mixed ? QStringLiteral("mixed.csv") : QStringLiteral("empty.csv")));
}

// The number of warnings follows from the extra cells, not from the rows. DS0 has two columns and
// three cells, so index 2 is extra; DS1 has one column, so indexes 1 and 2 are. That makes 3 in
// all.
void TestReportDataSource::csvWarnsOncePerExtraCell()
{
    QTemporaryDir folder;
    CsvDataSource source(folder.path());
    source.addTable({{4, "A"}, {4, "B"}}, {{1, 2, 3}}, QStringLiteral("DS0"));
    source.addTable({{4, "A"}}, {{1, 2, 3}}, QStringLiteral("DS1"));
    LogCapture log;
    QVERIFY(source.write());
    QCOMPARE(
        log.count({QStringLiteral("[CsvDataSource]:"), QStringLiteral("Row contains cells index")}),
        3);
    // Index 2 is extra in both tables, but a limit of 2 fits DS0 alone, hence a single match.
    QCOMPARE(log.count({QStringLiteral("index 2"), QStringLiteral("max 3"),
                        QStringLiteral("allow only 2")}),
             1);
    const QByteArray written = readFile(source.filePath());
    // The warning drops nothing: the third cell is still written below a header of two columns.
    QVERIFY(written.contains("\r\n0;\r\nA;B\r\n1;2;3\r\n"));
}

void TestReportDataSource::unwritablePathFails()
{
    QTemporaryDir folder;
    // A folder with the file's name makes opening fail whatever rights the user has, while a
    // write-protected folder would not stop an administrator.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("NCReportData.xml"))));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("output.csv"))));
    XmlDataSource xml(folder.path());
    CsvDataSource csv(folder.path());
    LogCapture log;
    QVERIFY(!xml.write());
    QVERIFY(!csv.write());
    // Each failed write returns false and logs one message naming the class and the full path.
    QCOMPARE(log.count({QStringLiteral("[XmlDataSource]:"),
                        QStringLiteral("Can't create text file"), xml.filePath()}),
             1);
    QCOMPARE(log.count({QStringLiteral("[CsvDataSource]:"),
                        QStringLiteral("Can't create text file"), csv.filePath()}),
             1);
    // The failed write must leave what was at the path untouched.
    QVERIFY(QFileInfo(xml.filePath()).isDir());
}

REPORT_TEST_MAIN(TestReportDataSource)
#include "tst_reportdatasource.moc"
