// The channel loaders on writer folders: binary PD bodies after each marker form, text bodies,
// voltage and charge tables in every number form, and the faults of each file, against what the
// independent writer computes from the same bytes.

#include "ondixtestsupport.h"

#include "io/channelloader.h"
#include "io/ondixio.h"
#include "session/ondixsession.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace OndixTest;
using OndixImporter::OndixSession;

namespace {

// Leaving tan out yields an Undefined value, which picks the default two-row table. Passing
// QJsonValue::Null is not Undefined, so it goes into the spec as it is; the "table missing" row
// depends on that difference.
QJsonObject measurement(const QJsonObject& body,
                        const QJsonValue& tan = QJsonValue(QJsonValue::Undefined))
{
    QJsonObject spec{
        {"phase", "L2"},
        {"voltage", "12kV5"},
        {"interval", "2e-8"},
        {"body", body},
        {"tan", tan.isUndefined() ? QJsonValue(table({"1.5 20.0", "-0.5 -1.0"})) : tan}};
    return spec;
}

QJsonObject scenarioOf(const QJsonObject& measurementSpec)
{
    // The measurement becomes the only element of the array, so a folder built from this holds one
    // measurement, and a test may take the first id without searching.
    return QJsonObject{{"startMask", QJsonObject{{"lines", startMaskLines()}}},
                       {"measurements", QJsonArray{measurementSpec}}};
}

// The object is taken by value, so the caller's base spec stays unchanged and can serve many rows.
// An existing key is replaced. A default QJsonValue() is null and keeps the key with a null value,
// while an Undefined value would remove the key.
QJsonObject withMember(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

// Both ends of the byte range and both sides of the signed limit: read as signed char, 127 is
// followed by -128 and -127, so a wrong signedness shows up in the samples.
const QJsonArray EdgeBytes{0, 1, 127, 128, 129, 254, 255};

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase first; if that one fails,
// the other tests are not run. The slot ending in _data fills the rows for the slot of the same
// name, which then runs once per row.
class TestOndixLoaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void folderLoadsAsTheWriterReadsIt_data();
    void folderLoadsAsTheWriterReadsIt();
    void voltageFailureIsNotOverwrittenByALaterChannel();
    void requestWithoutRatesFailsBeforeReading();

private:
    // One directory serves the whole run and is removed with the test object, so each test has to
    // use its own folder name inside it.
    QTemporaryDir m_dir;
};

void TestOndixLoaders::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestOndixLoaders::folderLoadsAsTheWriterReadsIt_data()
{
    // The column must exist before the first row is added, and its name and type must match the
    // QFETCH in the test function, because the lookup happens at run time.
    QTest::addColumn<QJsonObject>("scenario");
    const QJsonObject binary = binaryBody(EdgeBytes, -120.5, 80.25);

    QTest::newRow("binary after crlf") << scenarioOf(measurement(binary));
    QTest::newRow("binary after lf")
        << scenarioOf(measurement(withMember(binary, "markers", QJsonArray{"\n"})));
    // With both line ends in one file, a reader that searches for one form first can start the
    // body at a different byte than one that takes the earliest marker. This row and the next
    // cover both orders.
    QTest::newRow("lf marker, then crlf marker")
        << scenarioOf(measurement(withMember(binary, "markers", QJsonArray{"\n", "\r\n"})));
    QTest::newRow("crlf marker, then lf marker")
        << scenarioOf(measurement(withMember(binary, "markers", QJsonArray{"\r\n", "\n"})));
    QTest::newRow("random bytes, wide limits") << scenarioOf(
        measurement(QJsonObject{{"type", "binary"},
                                {"random", QJsonObject{{"count", 20000}, {"seed", 7}}},
                                {"lower", -3.5e5},
                                {"upper", 1234.5},
                                {"int8", -7},
                                {"int32", -123456},
                                {"spare", 200}}));
    // The header takes 22 bytes and a sample one byte. So length 22 leaves no samples, 21 cuts the
    // header by one byte, and 23 in the "one sample" row leaves exactly one.
    QTest::newRow("body of exactly the header")
        << scenarioOf(measurement(withMember(binary, "length", 22)));
    QTest::newRow("body one byte short")
        << scenarioOf(measurement(withMember(binary, "length", 21)));
    QTest::newRow("empty body after the marker")
        << scenarioOf(measurement(withMember(binary, "length", 0)));
    QTest::newRow("one sample") << scenarioOf(measurement(withMember(binary, "length", 23)));

    // The samples also cover further tab-separated columns after the number, blanks around it, and
    // a line whose first column is empty.
    const QJsonObject text{{"type", "text"},
                           {"marker", "DATA:"},
                           {"samples", QJsonArray{"1.5", "-2e-3", "7\tx\ty", " 4 ", "\t9"}}};
    QTest::newRow("text samples") << scenarioOf(measurement(text));
    QTest::newRow("text NaN sample")
        << scenarioOf(measurement(withMember(text, "samples", QJsonArray{"1.0", "NaN", "2.0"})));
    QTest::newRow("text sample not a number")
        << scenarioOf(measurement(withMember(text, "samples", QJsonArray{"1.0", "one", "2.0"})));
    QTest::newRow("text without marker")
        << scenarioOf(measurement(withMember(text, "marker", QJsonValue())));
    QTest::newRow("text marker on the last line") << scenarioOf(
        measurement(QJsonObject{{"type", "text"}, {"marker", "ASCII:"}, {"skip", QJsonValue()}}));
    QTest::newRow("no body at all") << scenarioOf(measurement(QJsonObject{{"type", "none"}}));

    QTest::newRow("table numbers in every form") << scenarioOf(measurement(
        binary, table({"1 2", "1.5e-1 3E+1", "-2 -.5", "5. .25", "0.25\t1", "7.5 -8.25"})));
    // Lines that do not give two numbers stand between and after good ones; "6 x" has a valid
    // first number but no second.
    QTest::newRow("table lines without values") << scenarioOf(
        measurement(binary, table({"1.0 2.0", "garbage", "3.0", "", "4.0 5.0", "6 x"})));
    QTest::newRow("table without marker")
        << scenarioOf(measurement(binary, withMember(table({"1.0 2.0"}), "marker", QJsonValue())));
    QTest::newRow("table marker on the last line")
        << scenarioOf(measurement(binary, withMember(table({}), "skip", QJsonValue())));
    QTest::newRow("table lf and no final line end") << scenarioOf(
        measurement(binary, withMember(withMember(table({"1.0 2.0", "3.0 4.0"}), "newline", "\n"),
                                       "noFinalNewline", true)));
    // The first column changes sign twice: falling from 1.0 to -0.5 between the second and third
    // lines, then rising from -1.5 to 0.5 at the end. The next row has only a rising change, from
    // -1.0 to 2.0.
    QTest::newRow("zero crossing") << scenarioOf(measurement(
        binary, table({"2.0 0.1", "1.0 0.2", "-0.5 0.3", "-1.5 0.4", "0.5 0.5"}, "0.001")));
    QTest::newRow("rising zero crossing")
        << scenarioOf(measurement(binary, table({"-3.0 0", "-1.0 0", "2.0 0"}, "5e-4")));
    QTest::newRow("two frequencies") << scenarioOf(measurement(
        binary, withMember(table({"1.0 2.0"}), "hz", QJsonArray{"50", " 60.5 ", "fast"})));
    QTest::newRow("table missing") << scenarioOf(measurement(binary, QJsonValue::Null));
    QTest::newRow("table interval zero") << scenarioOf(measurement(binary, table({"1 2"}, "0")));
    QTest::newRow("table interval negative")
        << scenarioOf(measurement(binary, table({"1 2"}, "-1e-4")));
    QTest::newRow("table interval missing")
        << scenarioOf(measurement(binary, withMember(table({"1 2"}), "interval", QJsonValue())));
    QTest::newRow("table interval forms") << scenarioOf(
        measurement(binary, withMember(table({"1 2"}, "2.5e-4"), "intervalForm", "Delta_x:")));
    // The PD interval is a member of the measurement spec itself, so withMember wraps
    // measurement() here. In the table rows above it wraps table(), whose interval is separate.
    QTest::newRow("PD interval missing")
        << scenarioOf(withMember(measurement(binary), "interval", QJsonValue()));
    QTest::newRow("PD interval zero")
        << scenarioOf(withMember(measurement(binary), "interval", "0.0"));
    QTest::newRow("PD interval with bar")
        << scenarioOf(withMember(measurement(binary), "intervalForm", "Delta|x:"));

    // The companion's path is built from the name as text: with pattern characters in the
    // suffix the table loader would otherwise open the PD record again.
    QTest::newRow("suffix with pattern characters")
        << scenarioOf(withMember(measurement(binary, table({"1.0 2.0", "3.0 4.0"})), "name",
                                 "L2_12kV5_2019-05-13-10'22'33.x+(y)*.loc"));
    QTest::newRow("zero voltage") << scenarioOf(withMember(measurement(binary), "voltage", "0kV0"));
    QTest::newRow("PDEV") << scenarioOf(withMember(measurement(binary), "suffix", "PDEV"));

    // This scenario has no measurements member, yet the test function requires a non-empty
    // measurements list in the expected result, so the writer has to list calibrations there too.
    QJsonObject calibrationScenario{
        {"startMask", QJsonObject{{"lines", startMaskLines()}}},
        {"calibrations",
         QJsonArray{QJsonObject{{"phase", "L3"},
                                {"number", "500"},
                                {"header", QJsonArray{"Date: 05/03/2019", "Time: 10:20:30"}},
                                {"interval", "1e-9"},
                                {"body", binaryBody(EdgeBytes, -10, 10)}}}}};
    QTest::newRow("calibration") << calibrationScenario;
}

void TestOndixLoaders::folderLoadsAsTheWriterReadsIt()
{
    QFETCH(QJsonObject, scenario);
    // The row's tag becomes the folder name. Tags must therefore be unique, or two rows would
    // write into the same folder, and must not contain a slash.
    const QString outdir = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QString errors;
    QVERIFY2(writeScenario(scenario, outdir, &errors), qPrintable(errors));
    const QJsonObject expected = readExpected(outdir);
    // These two checks keep a row from passing with nothing to compare, as it could if the writer
    // had rejected the start mask or listed no measurement.
    QVERIFY(expected.value("startMask").toObject().value("ok").toBool());
    QVERIFY(!expected.value("measurements").toArray().isEmpty());

    OndixSession session;
    openFolder(session, outdir);
    compareMeasurements(session, expected);
}

void TestOndixLoaders::voltageFailureIsNotOverwrittenByALaterChannel()
{
    // The table has no section marker, the PD record is fine: with the PD channel listed after
    // the voltage the request still fails, with the table's text, and holds no channel.
    const QString outdir = m_dir.filePath("voltage failure");
    const QJsonObject scenario = scenarioOf(
        measurement(binaryBody(EdgeBytes), withMember(table({"1.0 2.0"}), "marker", QJsonValue())));
    QString errors;
    QVERIFY2(writeScenario(scenario, outdir, &errors), qPrintable(errors));
    OndixSession session;
    openFolder(session, outdir);
    QCOMPARE(session.measurementIds(0).size(), 1);
    OndixImporter::Io::ChannelLoaderInputData request =
        session.measurementEntry(session.measurementIds(0).first())->loadRequest();
    QCOMPARE(request.channels.size(), 3);
    // Across these three orders each pair of channels occurs both ways round, for example 2 before
    // 1 only in the last. The test therefore does not depend on which index is the voltage or the
    // PD channel.
    for (const QList<int>& order :
         {QList<int>{0, 1, 2}, QList<int>{1, 0, 2}, QList<int>{2, 0, 1}}) {
        OndixImporter::Io::ChannelLoaderInputData reordered = request;
        reordered.channels.clear();
        for (int index : order)
            reordered.channels << request.channels.at(index);
        const OndixImporter::Io::ChannelLoaderResultData result =
            OndixImporter::Io::loadChannels(reordered);
        QVERIFY(!result.success);
        QVERIFY2(result.errorText.startsWith("Could not find data in"),
                 qPrintable(result.errorText));
        QVERIFY(result.channelData.isEmpty());
    }
}

void TestOndixLoaders::requestWithoutRatesFailsBeforeReading()
{
    // A request for a file that does not exist, with no rate: the rate is named first, and the
    // file is never opened.
    OndixImporter::Io::ChannelLoaderInputData request;
    request.measurementId = 9;
    request.sourcePath = m_dir.filePath("nowhere/L1_1kV0_2019-05-13-10'22'33.loc");
    ChannelInfo pd;
    pd.id = 1;
    pd.name = "PdRaw";
    pd.semantic = ChannelSemantic::PdRaw;
    request.channels << pd;
    OndixImporter::Io::ChannelLoaderResultData result = OndixImporter::Io::loadChannels(request);
    QVERIFY(!result.success);
    QCOMPARE(result.measurementId, 9);
    // Only the start and the end of the text are checked; the prefix stops at L1_1kV0, which
    // leaves the rest of the path and the words in between open.
    QVERIFY2(result.errorText.startsWith("No sample rate for channel PdRaw of " +
                                         m_dir.filePath("nowhere/L1_1kV0")),
             qPrintable(result.errorText));
    QVERIFY(result.errorText.endsWith("the file does not exist"));

    // With a rate the same request reaches the file and names the open error.
    request.channels[0].sampleRate = 1e8;
    // The rate was set on the list entry because the request holds its own copy of pd; changing pd
    // would have no effect here.
    result = OndixImporter::Io::loadChannels(request);
    QVERIFY(!result.success);
    QVERIFY2(result.errorText.endsWith(": " +
                                       OndixImporter::Io::replaceSuffix(request.sourcePath, "loc")),
             qPrintable(result.errorText));
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestOndixLoaders)
#include "tst_ondixloaders.moc"
