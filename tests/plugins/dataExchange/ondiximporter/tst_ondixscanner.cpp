// The folder scanner on writer folders: the calibration chosen per phase, calibrations of two
// phases with the same number (each loads its own samples), kinds from the file names, names
// that match no pattern, measurements without their table, the descriptors and ids of each
// entry, header times and power frequencies.

#include "logcapture.h"
#include "ondixtestsupport.h"

#include "devices/operationmode.h"
#include "exchange/channelnode.h"
#include "exchange/tasknode.h"
#include "io/ondixio.h"
#include "parsers/ondixtaskparser.h"
#include "parsers/startmaskparser.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace OndixTest;
using OndixImporter::OndixMeasurementEntry;
using OndixImporter::OndixSession;

namespace {

// Stamp in the form the file names carry, with apostrophes between hours, minutes and seconds.
// kindsFollowTheNames expects it to read as 13 May 2019, 10:22:33 local time.
const QString Time = QStringLiteral("2019-05-13-10'22'33");

// The file name is not given here but follows from phase and number: "L1" and "500" appear as
// L1_500.cal in the expectations below. The number stays text, so a row can pass any spelling.
// Tests that care which file was loaded pass sample lists of different lengths.
QJsonObject calibration(const QString& phase, const QString& number,
                        const QJsonArray& samples = QJsonArray{1, 2, 3})
{
    // The interval is the sample distance in seconds; 1e-9 comes back as a sample rate of 1e9 in
    // entriesCarryTheirDescriptorsAndIds.
    return QJsonObject{{"phase", phase},
                       {"number", number},
                       {"header", QJsonArray{"Date: 05/03/2019", "Time: 10:20:30"}},
                       {"interval", "1e-9"},
                       {"body", binaryBody(samples)}};
}

// Takes the whole file name, so a test can pass names that do not fit the pattern. The default
// table yields a voltage sample rate of 1e4 and one frequency of 50; QJsonValue::Null instead
// leaves the measurement without its .tan file.
QJsonObject measurement(const QString& name, const QJsonValue& tan = table({"1.0 2.0"}))
{
    // The interval of 1e-8 belongs to the PD samples and reads back as a PD sample rate of 1e8.
    // The sample rate of the voltage comes from the table instead.
    return QJsonObject{
        {"name", name}, {"interval", "1e-8"}, {"body", binaryBody({10, 20})}, {"tan", tan}};
}

// The start-mask lines are needed even where a test looks at measurements alone: entries are
// registered at the task node, which comes out of the start mask.
QJsonObject scenarioOf(const QJsonArray& calibrations, const QJsonArray& measurements = {})
{
    return QJsonObject{{"startMask", QJsonObject{{"lines", startMaskLines()}}},
                       {"calibrations", calibrations},
                       {"measurements", measurements}};
}

// Kind 0 stands for every entry, calibrations included; other values select by the semantic of the
// measurement node. The pointers belong to the session and must not be used after it is given
// another folder, since that drops the entries.
QList<const OndixMeasurementEntry*> entriesOfKind(const OndixSession& session, int kind)
{
    QList<const OndixMeasurementEntry*> entries;
    // Keeps the order of the ids, which is the order in which the entries were registered.
    for (int id : session.measurementIds(kind))
        entries << session.measurementEntry(id);
    return entries;
}

// Only the last part of the path is compared, so expectations do not depend on where the temporary
// directory lies.
QString fileOf(const OndixMeasurementEntry* entry)
{
    return QFileInfo(entry->info().path).fileName();
}

} // namespace

// Each test writes a scenario into its own subfolder, opens it in a fresh OndixSession and checks
// the entries, mostly also against the expectations the writer stored beside the data. The tests
// share only m_dir, so they can run alone or in any order. Where messages matter, the LogCapture
// is created before the folder is opened, because the scanner reports while opening.
class TestOndixScanner : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the others; if its check fails, the tests are not run.
    void initTestCase();
    // Qt Test pairs this slot with the one of the same name without _data and runs that once per
    // row.
    void calibrationChoicePerPhase_data();
    void calibrationChoicePerPhase();
    void sameNumberOfTwoPhasesLoadsEachPhasesOwnFile();
    void kindsFollowTheNames();
    void namesThatDoNotReadAreSkipped();
    void measurementWithoutTableIsListedAndFailsToLoad();
    void entriesCarryTheirDescriptorsAndIds();
    void headerTimesAndFrequencies();
    void repeatedLoadCreatesNoSecondSet();
    void linksOutOfTheFolderAreNotRead();

private:
    // The name becomes a subfolder of m_dir, so each scenario needs its own; two tests with one
    // name would write into the same place.
    QString written(const QString& name, const QJsonObject& scenario);
    // Holds all scenario folders and removes them with everything in them when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void TestOndixScanner::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// A failed write is only logged and the path is returned all the same. QVERIFY cannot stand here,
// since it leaves the function with a plain return and this one has a value to give back; the
// caller's own checks then fail.
QString TestOndixScanner::written(const QString& name, const QJsonObject& scenario)
{
    const QString outdir = m_dir.filePath(name);
    QString errors;
    // The text is passed as an argument and not as the format, so a percent sign in a path or
    // message is printed as it is.
    if (!writeScenario(scenario, outdir, &errors))
        qWarning("%s", qPrintable(errors));
    return outdir;
}

// The rows fix the rule of choice: within a phase the greatest number up to and including 2000
// wins, and if all are above, the smallest. Keys of the map are zero-based, so "0" is L1 and "1"
// is L2.
void TestOndixScanner::calibrationChoicePerPhase_data()
{
    QTest::addColumn<QJsonArray>("calibrations");
    // Phase index -> the file chosen.
    QTest::addColumn<QVariantMap>("chosen");
    // 500 and 1000 are within the limit and 5000 is not, so 1000 is taken as the greater of the
    // two.
    QTest::newRow("greatest up to 2000")
        << QJsonArray{calibration("L1", "500"), calibration("L1", "1000"),
                      calibration("L1", "5000")}
        << QVariantMap{{"0", "L1_1000.cal"}};
    // The limit belongs to the range: with 2000 present, 1000 is no longer the choice.
    QTest::newRow("2000 itself") << QJsonArray{calibration("L1", "500"), calibration("L1", "1000"),
                                               calibration("L1", "2000"), calibration("L1", "5000")}
                                 << QVariantMap{{"0", "L1_2000.cal"}};
    // The greater number comes first in the list, so taking the first file found would give 5000
    // and fail the row.
    QTest::newRow("all above 2000, the smallest")
        << QJsonArray{calibration("L1", "5000"), calibration("L1", "2500")}
        << QVariantMap{{"0", "L1_2500.cal"}};
    // Without a number above the limit the greatest one wins, not the first.
    QTest::newRow("all below") << QJsonArray{calibration("L1", "500"), calibration("L1", "1000")}
                               << QVariantMap{{"0", "L1_1000.cal"}};
    // L1 takes 500 although L2 has 3000, so numbers are not compared across phases. The
    // calibration with phase "3" gets no entry of its own; index 2 holds L3_200.cal.
    QTest::newRow("each phase apart")
        << QJsonArray{calibration("L1", "500"), calibration("L2", "3000"), calibration("3", "100"),
                      calibration("L3", "200")}
        << QVariantMap{{"0", "L1_500.cal"}, {"1", "L2_3000.cal"}, {"2", "L3_200.cal"}};
    // One entry remains, under phase 1000, although both single phases have the greater number:
    // 1000 against 500.
    QTest::newRow("All wins over the phases")
        << QJsonArray{calibration("L1", "1000"), calibration("All", "500"),
                      calibration("L2", "1000")}
        << QVariantMap{{"1000", "All_500.cal"}};
    // The missing number counts as 0, which is within the limit, while 3000 is above it, so the
    // file without a number is chosen. The "name" key sets the file name directly, as phase and
    // number could not express it.
    QTest::newRow("no number reads as 0")
        << QJsonArray{QJsonObject{
                          {"name", "L2_.cal"}, {"interval", "1e-9"}, {"body", binaryBody({1})}},
                      calibration("L2", "3000")}
        << QVariantMap{{"1", "L2_.cal"}};
    // L1.cal has no underscore and Lx names no phase number. If either were taken for a
    // calibration, the number of entries or the chosen file would differ from the single
    // L1_700.cal.
    QTest::newRow("names that are no calibration")
        << QJsonArray{QJsonObject{{"name", "L1.cal"}, {"body", binaryBody({1})}},
                      QJsonObject{{"name", "Lx_1000.cal"}, {"body", binaryBody({1})}},
                      calibration("L1", "700")}
        << QVariantMap{{"0", "L1_700.cal"}};
}

// Checks the choice twice: against the table of this test by file name, and against the writer's
// own reading, which also covers the loaded data.
void TestOndixScanner::calibrationChoicePerPhase()
{
    QFETCH(QJsonArray, calibrations);
    QFETCH(QVariantMap, chosen);
    // The row's tag serves as the folder name, which keeps the rows apart as long as the tags
    // differ.
    const QString outdir =
        written(QString::fromLatin1(QTest::currentDataTag()), scenarioOf(calibrations));
    const QJsonObject expected = readExpected(outdir);
    OndixSession session;
    openFolder(session, outdir);
    const QList<const OndixMeasurementEntry*> entries = entriesOfKind(session, 1);
    // Comes before the loop because the loop alone would pass with no entries at all.
    QCOMPARE(entries.size(), chosen.size());
    for (const OndixMeasurementEntry* entry : entries) {
        // A phase missing from the map gives an empty string, which equals no file name, so an
        // entry for an unexpected phase fails here.
        QCOMPARE(fileOf(entry), chosen.value(QString::number(entry->info().phase)).toString());
        QCOMPARE(entry->info().testVoltage, 0.0);
    }
    // The writer chose alike, and each loads as it says.
    compareMeasurements(session, expected);
}

// The sample counts 4, 2 and 3 are the fingerprint of each file. A lookup by number alone would
// find 1000 three times and load one phase's samples for all of them.
void TestOndixScanner::sameNumberOfTwoPhasesLoadsEachPhasesOwnFile()
{
    const QString outdir =
        written("same number", scenarioOf({calibration("L1", "1000", {1, 1, 1, 1}),
                                           calibration("L2", "1000", {200, 200}),
                                           calibration("L3", "1000", {90, 90, 90})}));
    OndixSession session;
    openFolder(session, outdir);
    const QList<const OndixMeasurementEntry*> entries = entriesOfKind(session, 1);
    QCOMPARE(entries.size(), 3);
    QSet<QString> files;
    for (const OndixMeasurementEntry* entry : entries) {
        // The phase in the entry counts from 0 and the one in the file name from 1, so index 0
        // belongs to L1.
        const QString phaseName = QStringLiteral("L%1").arg(entry->info().phase + 1);
        QCOMPARE(fileOf(entry), phaseName + "_1000.cal");
        files.insert(fileOf(entry));
        // The request built by the entry is all the loader gets, so this shows that the request
        // itself points at the right file.
        const OndixImporter::Io::ChannelLoaderResultData result =
            OndixImporter::Io::loadChannels(entry->loadRequest());
        QVERIFY2(result.success, qPrintable(result.errorText));
        // A calibration loads one channel. The check also makes the dereference of begin() below
        // valid.
        QCOMPARE(result.channelData.size(), 1);
        // The channel data are raw bytes holding floats: 16 bytes make the 4 samples of L1. The
        // cast keeps the division in signed arithmetic.
        const int count = result.channelData.begin().value()->size() / int(sizeof(float));
        QCOMPARE(count, entry->info().phase == 0 ? 4 : entry->info().phase == 1 ? 2 : 3);
    }
    // Three different names rule out that one file was listed more than once.
    QCOMPARE(files.size(), 3);
    compareMeasurements(session, readExpected(outdir));
}

// The kV in the name stands where the decimal point would be: 12kV5 is 12500 V, 3kV is 3000 V and
// kV5 is 500 V. A suffix after the time decides first, so the PDIV file at 0 kV gets semantic 6
// and not the 3 of a plain measurement at 0 kV.
void TestOndixScanner::kindsFollowTheNames()
{
    const QString outdir =
        written("kinds", scenarioOf({}, {measurement("L1_0kV0_" + Time + ".loc"),
                                         measurement("L1_12kV5_" + Time + ".loc"),
                                         measurement("L2_3kV_" + Time + "PDEV.loc"),
                                         measurement("L3_0kV0_" + Time + "PDIV.loc"),
                                         measurement("X_kV5_" + Time + ".loc")}));
    OndixSession session;
    openFolder(session, outdir);
    // Keyed by file name, so the order of the entries does not matter. A file that was not
    // imported reads as semantic 0, which none of the expected pairs has.
    QHash<QString, QPair<int, double>> kinds;
    for (const OndixMeasurementEntry* entry : entriesOfKind(session, 0))
        kinds.insert(fileOf(entry),
                     {entry->measurementNode()->semantic(), entry->info().testVoltage});
    QCOMPARE(kinds.value("L1_0kV0_" + Time + ".loc"), qMakePair(3, 0.0));
    QCOMPARE(kinds.value("L1_12kV5_" + Time + ".loc"), qMakePair(4, 12500.0));
    QCOMPARE(kinds.value("L2_3kV_" + Time + "PDEV.loc"), qMakePair(5, 3000.0));
    QCOMPARE(kinds.value("L3_0kV0_" + Time + "PDIV.loc"), qMakePair(6, 0.0));
    QCOMPARE(kinds.value("X_kV5_" + Time + ".loc"), qMakePair(4, 500.0));
    // The two are L1_12kV5 and X_kV5. The scenario has no calibrations, so kind 0 below counts
    // just the five measurements.
    QCOMPARE(session.measurementIds(4).size(), 2);
    QCOMPARE(session.measurementIds(0).size(), 5);
    // A phase that is no number gives -1, and the measurement is still imported.
    for (const OndixMeasurementEntry* entry : entriesOfKind(session, 4)) {
        // The loop also meets L1_12kV5, whose phase is a number, so only the X file is checked for
        // -1.
        if (fileOf(entry).startsWith("X_"))
            QCOMPARE(entry->info().phase, -1);
    }
    // The only entry of kind 3 is L1_0kV0. Its creation time comes from the file name, as a
    // measurement here has no date header.
    const QDateTime created = entriesOfKind(session, 3).first()->measurementNode()->creationTime();
    QCOMPARE(created, QDateTime(QDate(2019, 5, 13), QTime(10, 22, 33), Qt::LocalTime));
    compareMeasurements(session, readExpected(outdir));
}

// One valid name among five others shows that a name that cannot be read does not stop the scan. A
// voltage without digits and a time with 99 seconds are reported; the writer expects no message
// for the other three.
void TestOndixScanner::namesThatDoNotReadAreSkipped()
{
    const QString outdir = written(
        "skipped names", scenarioOf({}, {measurement("L1_kV_" + Time + ".loc"),
                                         measurement("L1_12kV5_2019-05-13-10'22'99.loc"),
                                         measurement("L1_12kV5.loc"), measurement("notes.loc"),
                                         measurement("L1_12kV5_" + Time + ".LOC.txt"),
                                         measurement("L2_1kV0_" + Time + ".loc")}));
    const QJsonObject expected = readExpected(outdir);
    // Must exist before openFolder, since the messages checked below are written while the folder
    // is scanned.
    LogCapture log;
    OndixSession session;
    openFolder(session, outdir);
    // Also guards the first() in the next line, which needs a list that is not empty.
    QCOMPARE(session.measurementIds(0).size(), 1);
    QCOMPARE(fileOf(entriesOfKind(session, 0).first()), "L2_1kV0_" + Time + ".loc");
    // On a failure the captured messages are printed, which shows what was logged instead.
    QVERIFY2(log.contains("[OndixTaskParser]: Could not parse valid test voltage from \"kV\""),
             qPrintable(log.messages().join('\n')));
    QVERIFY(
        log.contains("[OndixTaskParser]: Could not parse DateTime from \"2019-05-13-10'22'99\""));
    const QJsonArray messages = expected.value("messages").toArray();
    // Two messages for five skipped files: names that do not have the shape of a measurement are
    // passed over in silence.
    QCOMPARE(messages.size(), 2);
    compareMeasurements(session, expected);
}

// The entry stays in the list so that the user sees the measurement, and the missing table shows
// up as an error text when the channels are loaded.
void TestOndixScanner::measurementWithoutTableIsListedAndFailsToLoad()
{
    const QString name = "L1_12kV5_" + Time + ".loc";
    const QString outdir =
        written("without table", scenarioOf({}, {measurement(name, QJsonValue::Null)}));
    LogCapture log;
    OndixSession session;
    openFolder(session, outdir);
    QCOMPARE(session.measurementIds(0).size(), 1);
    const OndixMeasurementEntry* entry = entriesOfKind(session, 0).first();
    // The rate of the voltage is known only from the table, so it stays 0. The PD rate checked
    // next comes from the .loc file and is there without the table.
    QCOMPARE(entry->info().sampleRate, 0.0);
    QCOMPARE(entry->info().pdSampleRate, 1e8);
    QVERIFY(parameterValues(*entry, 15).isEmpty());
    // The expected path is built with the importer's own suffix function: L1_12kV5_... with .tan
    // in place of .loc, in the folder of the measurement.
    const QString table =
        QDir(testFolder(outdir)).filePath(OndixImporter::Io::replaceSuffix(name, "tan"));
    // Once for the sample rate, once for the frequencies; each names the file.
    QCOMPARE(log.count("[OndixTaskParser]: \"No such file or directory\" \"" + table + "\""), 2);
    // The loader reads the 0 in the request as a missing rate and fails with a text naming the
    // channel and the table, rather than returning part of the channels.
    const OndixImporter::Io::ChannelLoaderResultData result =
        OndixImporter::Io::loadChannels(entry->loadRequest());
    QVERIFY(!result.success);
    QCOMPARE(result.errorText,
             "No sample rate for channel VoltageRaw of " + table + ": the file does not exist");
    compareMeasurements(session, readExpected(outdir));
}

// Follows three counters that start apart from each other: measurement ids from the task node,
// channel ids from 1001 and parameter ids from 1001. The exact numbers matter because parameters
// refer to channels by id.
void TestOndixScanner::entriesCarryTheirDescriptorsAndIds()
{
    // The L3 file is given before the L1 file, so the name order checked below cannot come from
    // the order of the scenario.
    const QString outdir =
        written("descriptors", scenarioOf({calibration("L2", "1000")},
                                          {measurement("L3_0kV0_" + Time + ".loc"),
                                           measurement("L1_20kV0_2019-05-13-10'30'00.loc")}));
    OndixSession session;
    openFolder(session, outdir);
    const QList<int> ids = session.measurementIds(0);
    QCOMPARE(ids.size(), 3);
    // Calibrations first, then the measurements in name order; ids from the task node's counter.
    const OndixMeasurementEntry* cal = session.measurementEntry(ids.at(0));
    const OndixMeasurementEntry* first = session.measurementEntry(ids.at(1));
    const OndixMeasurementEntry* second = session.measurementEntry(ids.at(2));
    QCOMPARE(cal->measurementNode()->semantic(), 1);
    QCOMPARE(fileOf(first), "L1_20kV0_2019-05-13-10'30'00.loc");
    // The task node and the session must list the same measurements, and the loop that follows
    // checks that both hold the same node object for each id.
    QCOMPARE(session.startMaskParser()->taskNode()->measurementIds().size(), 3);
    for (int id : ids)
        QCOMPARE(session.startMaskParser()->taskNode()->measurement(id),
                 session.measurementEntry(id)->measurementNode());

    // Three channels per entry, numbered in one run over the folder: 1001 to 1003, then 1004 to
    // 1006, then 1007 to 1009. A calibration takes three ids too, although it loads one channel.
    QCOMPARE(cal->channelIds(), (QList<int>{1001, 1002, 1003}));
    QCOMPARE(first->channelIds(), (QList<int>{1004, 1005, 1006}));
    QCOMPARE(second->channelIds(), (QList<int>{1007, 1008, 1009}));
    // Filled anew by each lookup below, so the checks after a lookup belong to the last one that
    // succeeded.
    ChannelInfo info;
    QVERIFY(cal->channelInfoById(1001, info));
    QCOMPARE(info.name, QString("PdRaw"));
    QCOMPARE(info.semantic, 1);
    QCOMPARE(info.type, 2);
    // Zero-based again: the calibration is for L2.
    QCOMPARE(info.phaseId, 1);
    QCOMPARE(info.sampleRate, 1e9);
    QVERIFY(info.unit.isEmpty());
    QVERIFY(first->channelInfoBySemantic(3, info));
    QCOMPARE(info.name, QString("VoltageRaw"));
    QCOMPARE(info.unit, QString("V"));
    // VoltageRaw is the middle one of the measurement's three channels, 1004 to 1006. The
    // frequency parameter further down refers to this id.
    QCOMPARE(info.id, 1005);
    QCOMPARE(info.sampleRate, 1e4);
    QVERIFY(first->channelInfoBySemantic(2, info));
    QCOMPARE(info.name, QString("ChargeRaw"));
    QCOMPARE(info.unit, QString("C"));
    QCOMPARE(info.phaseId, 0);
    // A semantic no channel has makes the lookup return false, so callers must look at the result
    // before using info.
    QVERIFY(!first->channelInfoBySemantic(10000, info));

    // Operating mode and test voltage first, then the frequency of the table.
    QCOMPARE(cal->parameterValue(1001).value<OperationMode>(), OperationModeDacNeg);
    // Checks the type stored in the variant itself, since reading the value could also succeed by
    // conversion.
    QCOMPARE(cal->parameterValue(1001).userType(), qMetaTypeId<OperationMode>());
    QCOMPARE(cal->parameterValue(1002).toDouble(), 0.0);
    // The calibration used parameter ids 1001 and 1002, so the first measurement starts at 1003
    // and the second takes 1005 and 1006. The frequencies then follow at 1007.
    QCOMPARE(first->parameterValue(1003).value<OperationMode>(), OperationModeDacNeg);
    QCOMPARE(first->parameterValue(1004).toDouble(), 20000.0);
    // An id that does not belong to the entry gives an invalid variant rather than a default
    // value.
    QVERIFY(!first->parameterValue(999).isValid());
    // The frequencies come with the details, after every entry got its first parameters.
    const QSharedPointer<ParameterNode> frequency = first->parameterBySemantic(15);
    // Needed before the dereferences that follow; a missing parameter would otherwise crash the
    // test instead of failing it.
    QVERIFY(frequency);
    QCOMPARE(frequency->id(), 1007);
    QCOMPARE(frequency->value().toDouble(), 50.0);
    QCOMPARE(second->parameterBySemantic(15)->id(), 1008);
    // The frequency is tied to the VoltageRaw channel of its own measurement, 1005, not to the
    // measurement as a whole.
    QCOMPARE(frequency->info().channelId, 1005);
    QCOMPARE(frequency->info().name, QString("Frequency"));
    QCOMPARE(frequency->info().isReadOnly, true);
    QCOMPARE(frequency->info().decimalPlaces, 0);
    QCOMPARE(frequency->info().isHidden, false);
    const QSharedPointer<ParameterNode> testVoltage = first->parameterBySemantic(5);
    QCOMPARE(testVoltage->info().name, QString("TestVoltageSet"));
    QCOMPARE(testVoltage->info().phaseId, 0);
    QCOMPARE(testVoltage->info().baseunit, QString("V"));
    QCOMPARE(testVoltage->info().decimalPlaces, 1);

    // A calibration is loaded by its PD channel alone; a measurement at 0 kV with all three.
    const OndixImporter::Io::ChannelLoaderInputData calRequest = cal->loadRequest();
    QVERIFY(calRequest.calibration);
    // The entry describes three channels, but the request holds just the PD one, semantic 1.
    QCOMPARE(calRequest.channels.size(), 1);
    QCOMPARE(calRequest.channels.first().semantic, 1);
    const OndixImporter::Io::ChannelLoaderInputData zero = second->loadRequest();
    // Follows from the 0kV0 in the name of the L3 file and is kept apart from the calibration
    // flag, though a calibration has a test voltage of 0 as well.
    QVERIFY(zero.zeroVoltage);
    QVERIFY(!zero.calibration);
    QCOMPARE(zero.channels.size(), 3);
    QCOMPARE(zero.measurementId, ids.at(2));
    QCOMPARE(zero.sourcePath, second->info().path);
    QVERIFY(QFileInfo(zero.sourcePath).isAbsolute());

    // A second folder in the same session numbers channels and parameters from 1001 again,
    // while the measurement ids go on.
    const QString again = written("descriptors again", scenarioOf({calibration("L1", "1000")}));
    // The same session is used on purpose, since the numbering across two folders is what is
    // tested. From here on cal, first and second point to entries that are gone; only the ids may
    // still be used.
    session.setSourcePath(startMaskPath(again));
    const QList<int> newIds = session.measurementIds(0);
    QCOMPARE(newIds.size(), 1);
    // Greater and not a fixed number: an id of the first folder must not come to mean an entry of
    // the second.
    QVERIFY(newIds.first() > ids.last());
    QCOMPARE(session.measurementEntry(newIds.first())->channelIds(),
             (QList<int>{1001, 1002, 1003}));
    // The first folder's entries are gone.
    for (int id : ids)
        QVERIFY(!session.measurementEntry(id));
}

// Three calibrations cover a header without a time, a date with a written month and repeated
// header lines; a measurement covers several frequencies in one table.
void TestOndixScanner::headerTimesAndFrequencies()
{
    QJsonObject noTime = calibration("L1", "1000");
    noTime.insert("header", QJsonArray{"Date: 05/03/2019"});
    QJsonObject monthName = calibration("L2", "1000");
    monthName.insert("header", QJsonArray{"Date: 5 March 2019", "Time: 10:20:30"});
    // Both keys occur twice and in mixed order. The last of each counts, so 13 Mai 2020 and 09:15
    // are combined although other lines stand between them. The German month name must be
    // understood too.
    QJsonObject lastWins = calibration("L3", "1000");
    lastWins.insert("header", QJsonArray{"Time: 08:00", "Date: 01/02/2018", "Date: 13 Mai 2020",
                                         "Time: 09:15"});
    QJsonObject twoRates = measurement("L1_12kV5_" + Time + ".loc");
    QJsonObject tan = table({"1.0 2.0"});
    // Three texts of which two are numbers: "x" adds no parameter, so two values are expected.
    tan.insert("hz", QJsonArray{"50", "60.5", "x"});
    twoRates.insert("tan", tan);
    const QString outdir =
        written("header times", scenarioOf({noTime, monthName, lastWins}, {twoRates}));
    LogCapture log;
    OndixSession session;
    openFolder(session, outdir);
    // Keyed by phase, which is unique here because each of the three calibrations has a phase of
    // its own.
    QHash<int, QDateTime> created;
    for (const OndixMeasurementEntry* entry : entriesOfKind(session, 1))
        created.insert(entry->info().phase, entry->measurementNode()->creationTime());
    // A phase that is not in the hash would give an invalid time too, so the message checked next,
    // which names the file, is what shows that the calibration was looked at.
    QVERIFY(!created.value(0).isValid());
    QVERIFY(log.contains("[OndixTaskParser]: Could not read createdAt from calibration \"" +
                         QDir(testFolder(outdir)).filePath("L1_1000.cal") + "\""));
    // The day of a month-name date may have one digit.
    QCOMPARE(created.value(1), QDateTime(QDate(2019, 3, 5), QTime(20, 30), Qt::LocalTime));
    QCOMPARE(created.value(2), QDateTime(QDate(2020, 5, 13), QTime(9, 15), Qt::LocalTime));

    const OndixMeasurementEntry* entry = entriesOfKind(session, 4).first();
    // Both values are kept, in the order of the table.
    QCOMPARE(parameterValues(*entry, 15), (QList<double>{50, 60.5}));
    // The last one under the semantic, each under its own id.
    QCOMPARE(entry->parameterBySemantic(15)->value().toDouble(), 60.5);
    // The two frequencies were added one after the other, so the earlier value, 50, has the id
    // just below that of the last.
    QCOMPARE(entry->parameterValue(entry->parameterBySemantic(15)->id() - 1).toDouble(), 50.0);
    compareMeasurements(session, readExpected(outdir), false);
}

// Loading a folder that is already loaded must succeed without doing anything. Otherwise each
// further call would add the entries, or the parameters that come with the details, once more.
void TestOndixScanner::repeatedLoadCreatesNoSecondSet()
{
    const QString outdir =
        written("repeated load", scenarioOf({calibration("L1", "1000")},
                                            {measurement("L1_12kV5_" + Time + ".loc")}));
    OndixSession session;
    openFolder(session, outdir);
    const QList<int> ids = session.measurementIds(0);
    QCOMPARE(ids.size(), 2);
    // Counted on the measurement, since it is the one with a frequency, a parameter added in the
    // later step.
    const int parameters = session.measurementEntry(ids.last())
                               ->measurementNode()
                               ->childrenOfType<ParameterNode>(false)
                               .size();
    QVERIFY(session.loadFolder());
    QVERIFY(session.loadFolder());
    // Compares the ids themselves, so replacing the entries by new ones would fail as well, not
    // just adding some.
    QCOMPARE(session.measurementIds(0), ids);
    // The task node is counted on its own, because nodes could pile up there while the session's
    // list stays the same.
    QCOMPARE(session.startMaskParser()->taskNode()->measurementIds().size(), 2);
    QCOMPARE(session.measurementEntry(ids.last())
                 ->measurementNode()
                 ->childrenOfType<ParameterNode>(false)
                 .size(),
             parameters);
}

// A link can make a file outside appear under a name the scanner accepts. A measurement behind
// such a link is left out; a table behind one counts as missing, and its measurement stays.
void TestOndixScanner::linksOutOfTheFolderAreNotRead()
{
    const QString outdir = written("links", scenarioOf({calibration("L1", "1000")},
                                                       {measurement("L1_12kV5_" + Time + ".loc")}));
    const QString folder = testFolder(outdir);
    // An outside file under a measurement's name, and a table that points out of the folder.
    QFile outside(m_dir.filePath("outside.loc"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    // The content has an interval line and a body, so the file is refused for where it lies and
    // not for being empty.
    outside.write("Delta x: 1e-8\r\nBINARY:\r\n0123456789012345678901234");
    // Closed before the scan so that the bytes are on disk when the link is followed.
    outside.close();
    QVERIFY(QFile::link(outside.fileName(), QDir(folder).filePath("L2_1kV0_" + Time + ".loc")));
    const QString table = QDir(folder).filePath("L1_12kV5_" + Time + ".tan");
    // QFile::link does not replace an existing file, so the real table has to go first.
    QVERIFY(QFile::remove(table));
    // expected.json is an existing file, so the link is not dangling; it is refused because of
    // where it leads.
    QVERIFY(QFile::link(m_dir.filePath("links/expected.json"), table));
    LogCapture log;
    OndixSession session;
    openFolder(session, outdir);
    QStringList files;
    for (const OndixMeasurementEntry* entry : entriesOfKind(session, 0))
        files << fileOf(entry);
    // Sorted so that the comparison does not depend on the order of the entries.
    files.sort();
    QCOMPARE(files, (QStringList{"L1_1000.cal", "L1_12kV5_" + Time + ".loc"}));
    QVERIFY(log.contains("leads out of its folder"));
    const OndixMeasurementEntry* entry = entriesOfKind(session, 4).first();
    // The same result as for a measurement with no table at all: nothing was read through the
    // link.
    QCOMPARE(entry->info().sampleRate, 0.0);
}

// Runs with a QCoreApplication, so no display is needed. The class is declared in a source file,
// which is why its moc output is included after it.
QTEST_GUILESS_MAIN(TestOndixScanner)
#include "tst_ondixscanner.moc"
