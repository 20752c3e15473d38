// The start-mask file on writer folders: cable, stations and task fields, segments and joints per
// phase key, the codec of the Russian row, the length check, the test time, repeated parses
// (a failed one is read again) and the phase voltages of PDIV and PDEV measurements.

#include "logcapture.h"
#include "ondixtestsupport.h"

#include "exchange/cablenode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"
#include "parsers/startmaskparser.h"
#include "session/ondixsession.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace OndixTest;
using OndixImporter::OndixSession;
using OndixImporter::StartMaskParser;

namespace {

// The default codec suits the rows with Western names; only the Cyrillic test passes another. No
// calibrations or measurements are given, as these tests look at the start mask alone.
QJsonObject scenarioOf(const QJsonArray& lines, const QString& codec = QStringLiteral("latin-1"))
{
    return QJsonObject{{"startMask", QJsonObject{{"lines", lines}, {"codec", codec}}}};
}

// A whole line of the file and not just the stamp, which is the last part of the path. Most
// scenarios need it, because a parse without a readable test time returns false. The doubled
// backslashes are single ones in the file.
const QString Time = QStringLiteral("MeasurementDirectory=D:\\ondix\\2019-05-13-10'22'33");

// 10 kV rms gives 10 * 1000 * 1.41421356, about 14142.14 V at the peak. Used to bring the parser's
// kilovolts to the unit of the writer's expectation.
double toPeakVolts(double kilovoltsRms)
{
    return kilovoltsRms * 1000.0 * std::sqrt(2.0);
}

// An invalid date becomes an empty string, which is also what toString() gives for a null or
// absent JSON value, so "no date" compares equal on both sides.
QString dateText(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// The check macros leave only the function they stand in. A failure here returns to the caller,
// which has to ask QTest::currentTestFailed() before it goes on.
void compareStation(const QSharedPointer<StationNode>& node, const QJsonObject& expected)
{
    // The record below is reached through this pointer, so a missing station must end the helper
    // here.
    QVERIFY(node);
    const StationRecord& record = node->record();
    QCOMPARE(record.location, expected.value("name").toString());
    QCOMPARE(record.city, expected.value("city").toString());
    QCOMPARE(record.description, expected.value("description").toString());
    QCOMPARE(record.switchgearName, expected.value("switchgearName").toString());
    QCOMPARE(record.terminationName, expected.value("terminatorName").toString());
    // The file gives a station no identity, and the parser must leave the uuid null rather than
    // make one up.
    QVERIFY(record.uuid.isNull());
}

// The parser's nodes and segment lists against the writer's reading of the same file.
void compareStartMask(const StartMaskParser& parser, const QJsonObject& expected)
{
    // A length that does not add up leaves neither a cable nor a task. A test time that cannot be
    // read leaves both, so the writer's flag decides here, not the result of the parse.
    if (!expected.value("nodes").toBool()) {
        QVERIFY(!parser.cableNode());
        QVERIFY(!parser.taskNode());
        return;
    }
    const QSharedPointer<CableNode> cable = parser.cableNode();
    QVERIFY(cable);
    const QJsonObject wantedCable = expected.value("cable").toObject();
    const CableRecord& record = cable->record();
    QCOMPARE(record.number, wantedCable.value("number").toString());
    QCOMPARE(record.location, wantedCable.value("location").toString());
    QCOMPARE(record.owner, wantedCable.value("owner").toString());
    // An absent number reads as 0 in toInt(), so a field the writer leaves out is expected to be 0
    // in the record.
    QCOMPARE(record.cableType, wantedCable.value("cableType").toInt());
    // The exchange carries U0 in kV; the program's cable holds the peak in volts.
    QVERIFY2(qAbs(toPeakVolts(record.operationVoltage) -
                  wantedCable.value("operationVoltage").toDouble()) < 1e-6,
             qPrintable(QString::number(record.operationVoltage, 'g', 17)));
    QCOMPARE(record.length, wantedCable.value("length").toInt());
    QCOMPARE(dateText(record.installationDate), wantedCable.value("installationDate").toString());
    // Near station first, then the remote one; stations without a name cannot be looked up by
    // it, so they are taken in child order.
    const QList<QSharedPointer<StationNode>> stations =
        cable->mutableChildrenOfType<StationNode>(false);
    // Makes the at(0) and at(1) below valid; both stations exist even if the file names neither.
    QCOMPARE(stations.size(), 2);
    compareStation(stations.at(0), expected.value("nearStation").toObject());
    // Without this the remote station and the task would still be compared after the near one has
    // failed.
    if (QTest::currentTestFailed())
        return;
    compareStation(stations.at(1), expected.value("remoteStation").toObject());
    if (QTest::currentTestFailed())
        return;

    const QSharedPointer<TaskNode> task = parser.taskNode();
    QVERIFY(task);
    const QJsonObject wantedTask = expected.value("task").toObject();
    QCOMPARE(task->record().tester, wantedTask.value("tester").toString());
    QCOMPARE(task->record().recommendation, wantedTask.value("recommendation").toString());
    // A null creation time means the test time could not be read; the task exists all the same,
    // with an invalid date.
    if (wantedTask.value("createdAt").isNull())
        QVERIFY(!task->record().createdAt.isValid());
    else
        QCOMPARE(task->record().createdAt.toString(Qt::ISODate),
                 wantedTask.value("createdAt").toString());
    // Compares the pointers: the task must refer to this very cable and, in the next line, to its
    // near station, not to copies with equal fields.
    QCOMPARE(task->cable(), cable);
    QCOMPARE(task->station(), stations.at(0));

    const QJsonObject wantedSegments = expected.value("segments").toObject();
    // The number of phases is compared first, since the loop walks the writer's phases and would
    // not notice an extra one in the parser.
    QCOMPARE(parser.segments().size(), wantedSegments.size());
    QSet<int> phases;
    for (auto it = wantedSegments.constBegin(); it != wantedSegments.constEnd(); ++it) {
        // JSON object keys are text, while the parser and the cable use the phase as an int.
        const int key = it.key().toInt();
        phases.insert(key);
        const QJsonArray wanted = it.value().toArray();
        // A phase the parser lacks gives an empty list here, which then fails at the size check.
        const QList<StartMaskParser::Segment> segments = parser.segments().value(key);
        // The same runs are held twice, as plain segments in the parser and as nodes under the
        // cable, and both must agree with the writer in content and order.
        const QList<QSharedPointer<const SegmentNode>> nodes = cable->segments(key);
        QCOMPARE(segments.size(), wanted.size());
        QCOMPARE(nodes.size(), wanted.size());
        // Both sizes equal the writer's by now, so at(i) is in range for either list.
        for (int i = 0; i < wanted.size(); ++i) {
            const QJsonObject one = wanted.at(i).toObject();
            QCOMPARE(segments.at(i).typeName, one.value("typeName").toString());
            QCOMPARE(segments.at(i).position, one.value("position").toInt());
            QCOMPARE(segments.at(i).length, one.value("length").toInt());
            QCOMPARE(segments.at(i).isJoint, one.value("isJoint").toBool());
            QCOMPARE(segments.at(i).phase, key);
            // The node keeps the type name as its descriptive text.
            QCOMPARE(nodes.at(i)->record().descriptionalText, one.value("typeName").toString());
            QCOMPARE(nodes.at(i)->record().length, one.value("length").toInt());
            QCOMPARE(nodes.at(i)->record().isJoint, one.value("isJoint").toBool());
        }
    }
    // Kept in a variable because begin() and end() in the next line must come from the same list;
    // two calls to phases() could return two lists.
    const QList<int> cablePhases = cable->phases();
    // Compared as sets, so the order in which the cable names its phases is left open.
    QCOMPARE(QSet<int>(cablePhases.begin(), cablePhases.end()), phases);
}

} // namespace

// Each test writes a start mask, lets openFolder parse it through the session and looks at the
// nodes the parser holds. Later calls of parse() then show when the file is read again: after a
// failure or a change of codec, but not after a success with the folder and codec unchanged.
class TestOndixStartMask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Supplies the rows for the slot of the same name without _data.
    void startMaskReadsAsTheWriterReadsIt_data();
    void startMaskReadsAsTheWriterReadsIt();
    void russianRowDecodesCyrillicNames();
    void parseOfAnUnchangedFolderReadsOnce();
    void parseAfterAFailureFailsAgain();
    void folderWithoutStartMask();
    void nominalVoltageIsTheCablesPeakVoltage_data();
    void nominalVoltageIsTheCablesPeakVoltage();
    void phaseVoltagesGoToTheirOwnPhaseAndKind();

private:
    QString written(const QString& name, const QJsonObject& scenario);
    // Root of all scenario folders. The folder names within it differ, so no test sees the start
    // mask of another.
    QTemporaryDir m_dir;
};

void TestOndixStartMask::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Returns the path even if writing failed and logs the reason; the tests then fail on what they
// expect to find there.
QString TestOndixStartMask::written(const QString& name, const QJsonObject& scenario)
{
    const QString outdir = m_dir.filePath(name);
    QString errors;
    if (!writeScenario(scenario, outdir, &errors))
        qWarning("%s", qPrintable(errors));
    return outdir;
}

// A row gives the lines and the failure message, with an empty message for a parse that succeeds.
// The expected fields are not listed here: they come from the writer's own reading of the same
// lines.
void TestOndixStartMask::startMaskReadsAsTheWriterReadsIt_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<QString>("message");

    // Mixes forms that are easy to misread: quoted values, blanks before a name, an equals sign
    // inside a value (Plug=in), an empty comment and a length of 0.
    QTest::newRow("every field")
        << scenarioOf(QJsonArray{"Owner=Grid Co", "CableConstruction=2", "PlaceCity=Lindau",
                                 "FromStation=\"North 1\"", "ToStation=South",
                                 "TypeofSwitchgearFrom=GIS", "TypeofSwitchgearTo=AIS",
                                 "NearTerminationTypeL1=Outdoor", "RemoteTerminationTypeL1=Plug=in",
                                 "CableNumber=\"K 7\"", "CableLength=0", "NominalVoltage=10",
                                 "YearofInstallation=1998", "Inspector=  Ann", "Comment01=first",
                                 "Comment02=", "Comment03=\"quoted\"", Time})
        << QString();
    // The joint at 400 splits a cable of 1000 into runs of 400 and 600, with the joint as a
    // segment between them. The same lines give three segments in parseAfterAFailureFailsAgain.
    QTest::newRow("joint, per phase")
        << scenarioOf(
               QJsonArray{"CableLength=1000", "CableTypeInL1=A", "JointLocationL101=J,400,B", Time})
        << QString();
    // The second joint, at 600, stands before the first, at 300, and even before the cable type of
    // its phase, so the result must not depend on the order of the lines. L3 has a type but no
    // joint.
    QTest::newRow("two phases, joints in any order")
        << scenarioOf(QJsonArray{"CableLength=900", "JointLocationL202=J2,600,C", "CableTypeInL2=A",
                                 "JointLocationL201=J1,300,B", "CableTypeInL3=\"X\"", Time})
        << QString();
    // Single-core (0) and three-core (1) cables keep one run for all phases.
    QTest::newRow("all phases, single-core")
        << scenarioOf(QJsonArray{"CableConstruction=0", "CableLength=750", "CableTypeInL1=A",
                                 "CableTypeInL2=A", "CableTypeInL3=A", Time})
        << QString();
    QTest::newRow("all phases, three-core, joint")
        << scenarioOf(QJsonArray{"CableConstruction=1", "CableLength=500", "CableTypeInL1=A",
                                 "JointLocationL101=J,200,B", Time})
        << QString();
    // A length without segment lines: the cable in one piece, one run per phase of a three
    // single-core cable (or of one whose construction is not known), one for all phases of a
    // single-core one.
    QTest::newRow("length only, three single-core")
        << scenarioOf(QJsonArray{"CableConstruction=2", "CableLength=1000", Time}) << QString();
    QTest::newRow("length only, single-core")
        << scenarioOf(QJsonArray{"CableConstruction=0", "CableLength=850", Time}) << QString();
    QTest::newRow("length only, construction unknown")
        << scenarioOf(QJsonArray{"CableLength=40", Time}) << QString();
    // The construction decides how phases are grouped but may come last in the file, so it can be
    // applied only once all lines are read. The two phases also differ in type here.
    QTest::newRow("construction after the segments")
        << scenarioOf(QJsonArray{"CableLength=10", "CableTypeInL1=A", "CableTypeInL2=B",
                                 "CableConstruction=0", Time})
        << QString();
    // The value has four parts instead of three, with the number 40 in the third place and not in
    // the second.
    QTest::newRow("joint triple with extra commas")
        << scenarioOf(
               QJsonArray{"CableLength=100", "CableTypeInL1=A", "JointLocationL101=J,a,40,B", Time})
        << QString();
    // Covers empty values, a lone quote and words where numbers belong. The row succeeds, so one
    // such value does not fail the parse. "Owner=Late" inside a comment is there to show whether a
    // key is found in the middle of a line.
    QTest::newRow("values that are not accepted")
        << scenarioOf(QJsonArray{"Owner=", "Owner=Kept", "CableNumber=\"", "CableLength=long",
                                 "NominalVoltage=high", "YearofInstallation=ninety",
                                 "CableConstruction=x", "Inspector=", "Comment01=note Owner=Late",
                                 Time})
        << QString();
    // The path holds two stamps of the same form, from 2018 and 2019, and the later one in the
    // text is the test time.
    QTest::newRow("last of two test times")
        << scenarioOf(
               QJsonArray{"MeasurementDirectory=D:\\2018-01-02-03'04'05\\2019-05-13-10'22'33"})
        << QString();
    // The joint lies at 1200, beyond the end of a cable of 1000, so no run of positive length is
    // left after it.
    QTest::newRow("length that does not add up")
        << scenarioOf(QJsonArray{"CableLength=1000", "CableTypeInL1=A",
                                 "JointLocationL101=J,1200,B", Time})
        << "Could not reconstruct cable length as specified in CableLength attribute.";
    // Without CableTypeInL1 there is nothing in front of the joint, so the part up to 400 is
    // missing from the sum.
    QTest::newRow("joint without a first segment")
        << scenarioOf(QJsonArray{"CableLength=1000", "JointLocationL101=J,400,B", Time})
        << "Could not reconstruct cable length as specified in CableLength attribute.";
    // L1 and L2 fit the length of 1000; the joint of L3 at -5 does not. One such phase fails the
    // whole file.
    QTest::newRow("one phase short")
        << scenarioOf(QJsonArray{"CableLength=1000", "CableTypeInL1=A", "CableTypeInL2=B",
                                 "JointLocationL201=J,400,C", "CableConstruction=2",
                                 "CableTypeInL3=C", "JointLocationL301=J,-5,D", Time})
        << "Could not reconstruct cable length as specified in CableLength attribute.";
    // Fails through the missing time alone: unlike after a length failure, the nodes are kept.
    QTest::newRow("no test time") << scenarioOf(QJsonArray{"CableNumber=K1"})
                                  << "Could not parse valid DateTime.";
    // The text has the shape of a stamp, but 30 February and hour 25 do not exist, so matching the
    // pattern is not enough.
    QTest::newRow("invalid test time")
        << scenarioOf(QJsonArray{"CableNumber=K1", "MeasurementDirectory=D:\\2019-02-30-25'22'33"})
        << "Could not parse valid DateTime.";
}

// The row is checked from both sides: the writer must foresee the message given in the table, and
// the parser must produce the nodes, result and messages the writer foresees.
void TestOndixStartMask::startMaskReadsAsTheWriterReadsIt()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(QString, message);
    const QString outdir = written(QString::fromLatin1(QTest::currentDataTag()), scenario);
    const QJsonObject expected = readExpected(outdir).value("startMask").toObject();
    // A file that could not be read gives an empty object. Its absent message would equal the
    // empty one of a successful row, so this has to be ruled out first.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(expected.value("message").toString(), message);

    LogCapture log;
    OndixSession session;
    openFolder(session, outdir);
    StartMaskParser* parser = session.startMaskParser();
    QVERIFY(parser);
    // Looks at the nodes left by the parse in openFolder, before parse() is called again below.
    compareStartMask(*parser, expected);
    if (QTest::currentTestFailed())
        return;
    // After a success this returns true without reading again; after a failure the file is read
    // once more and must fail again.
    QCOMPARE(parser->parse(), message.isEmpty());
    if (!message.isEmpty())
        QVERIFY2(log.contains("[StartMaskParser]: " + message),
                 qPrintable(log.messages().join('\n')));
    // Warnings do not change the result of the parse, so they can occur in rows that succeed as
    // well.
    for (const QJsonValue& warning : expected.value("warnings").toArray())
        QVERIFY(log.contains("[StartMaskParser]: " + warning.toString()));
}

// Reads the same bytes with the right codec, with the default one and with the right one again, so
// the names can only come from the codec in use.
void TestOndixStartMask::russianRowDecodesCyrillicNames()
{
    const QString near = QString::fromUtf8("Подстанция Северная");
    const QString remote = QString::fromUtf8("ТП-12 «Южная»");
    const QString owner = QString::fromUtf8("Горэлектросеть");
    const QString outdir = written(
        "cp1251",
        scenarioOf(QJsonArray{"FromStation=" + near, "ToStation=" + remote, "Owner=" + owner, Time},
                   "cp1251"));
    const QJsonObject expected = readExpected(outdir).value("startMask").toObject();
    // Makes sure the writer kept the Cyrillic text; otherwise both sides could agree on the same
    // garbled name.
    QCOMPARE(expected.value("nearStation").toObject().value("name").toString(), near);

    OndixSession session;
    openFolder(session, outdir, "CP1251");
    compareStartMask(*session.startMaskParser(), expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(session.startMaskParser()->cableNode()->record().owner, owner);

    // The same bytes in the default coding are not the names: the codec is what decodes them.
    QSignalSpy changed(&session, &DataImportSession::configurationChanged);
    // An empty name selects the default codec. The file on disk is not touched, so any difference
    // comes from the decoding.
    session.setCodecName(QString());
    QCOMPARE(changed.count(), 1);
    // Succeeds in spite of the garbled names, since the keys and the test time are plain ASCII and
    // read alike in both codecs.
    QVERIFY(session.startMaskParser()->parse());
    // Asks only for a different name, leaving open which characters the bytes turn into.
    QVERIFY(session.startMaskParser()->cableNode()->stationA()->record().location != near);
    session.setCodecName("CP1251");
    QVERIFY(session.startMaskParser()->parse());
    QCOMPARE(session.startMaskParser()->cableNode()->stationA()->record().location, near);
}

// The file is changed behind the parser's back, so that old content in the nodes proves it was not
// read a second time.
void TestOndixStartMask::parseOfAnUnchangedFolderReadsOnce()
{
    const QString outdir = written("read once", scenarioOf(QJsonArray{"CableNumber=Old", Time}));
    OndixSession session;
    openFolder(session, outdir);
    StartMaskParser* parser = session.startMaskParser();
    // Holding the pointer keeps the old node alive, so a new one cannot get the same address and
    // pass for it in the comparison below.
    const QSharedPointer<CableNode> first = parser->cableNode();
    QVERIFY(first);
    QCOMPARE(first->record().number, QString("Old"));

    QFile file(startMaskPath(outdir));
    // Truncate removes the old lines; the new file is complete in itself, with its own test time.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QString("CableNumber=New\r\n" + Time + "\r\n").toLatin1());
    // Closed first so that the new text is on disk; otherwise old content could come from
    // buffering instead of the parser's memory.
    file.close();
    QVERIFY(parser->parse());
    // The same object, not merely an equal one: nodes handed out earlier stay in use while nothing
    // calls for another read.
    QCOMPARE(parser->cableNode(), first);
    QCOMPARE(parser->cableNode()->record().number, QString("Old"));

    // Another codec reads the file again.
    session.setCodecName("Latin1");
    QVERIFY(parser->parse());
    // A new read builds a new cable instead of filling the old one, so first still shows the
    // number Old.
    QVERIFY(parser->cableNode() != first);
    QCOMPARE(parser->cableNode()->record().number, QString("New"));
}

// Goes through three states in one session: a length that fails twice, a repaired file that
// succeeds, and a missing test time that fails twice. The message counts tell a new read from a
// remembered result.
void TestOndixStartMask::parseAfterAFailureFailsAgain()
{
    const QString outdir =
        written("failure repeated", scenarioOf(QJsonArray{"CableLength=1000", "CableTypeInL1=A",
                                                          "JointLocationL101=J,1200,B", Time}));
    LogCapture log;
    OndixSession session;
    openFolder(session, outdir);
    StartMaskParser* parser = session.startMaskParser();
    QVERIFY(!parser->cableNode());
    // Exactly one so far, from the parse in openFolder; the next parse must bring it to 2.
    QCOMPARE(log.count("Could not reconstruct cable length"), 1);
    // The same folder and codec: the file is read again and fails again, with no nodes.
    QVERIFY(!parser->parse());
    QVERIFY(!parser->taskNode());
    QCOMPARE(log.count("Could not reconstruct cable length"), 2);

    // Mended on disk, the next parse succeeds.
    QFile file(startMaskPath(outdir));
    // The codec stays the same here: after a failure the next parse reads the file anyway.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QString("CableLength=1000\r\nCableTypeInL1=A\r\nJointLocationL101=J,400,B\r\n" +
                       Time + "\r\n")
                   .toLatin1());
    file.close();
    QVERIFY(parser->parse());
    QVERIFY(parser->taskNode());
    // The first run, the joint and the second run, all under phase index 0 for L1.
    QCOMPARE(parser->segments().value(0).size(), 3);

    // A test time that does not read fails as well, keeps its nodes, and fails again.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Has no MeasurementDirectory line, so there is no test time to read.
    file.write("CableNumber=K2\r\n");
    file.close();
    // The parse before succeeded, and with folder and codec unchanged the new content would not be
    // read. The change of codec forces it.
    session.setCodecName("Latin1");
    QVERIFY(!parser->parse());
    // Unlike a length that does not add up, a missing time leaves the cable, and the number K2
    // shows it is the one from the new content.
    QVERIFY(parser->cableNode());
    QCOMPARE(parser->cableNode()->record().number, QString("K2"));
    QVERIFY(!parser->parse());
    // One message for each of the two failed parses, so the second did read the file again even
    // though nodes were present.
    QCOMPARE(log.count("Could not parse valid DateTime."), 2);
}

// The peak values are written out as numbers, so the factor is checked against constants and not
// only against toPeakVolts.
void TestOndixStartMask::nominalVoltageIsTheCablesPeakVoltage_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("peakVolts");
    // U0 in kV rms; the cable holds the peak in volts, the value times sqrt(2) times 1000.
    QTest::newRow("10 kV") << "10" << 14142.135623730952;
    // 12.7 * 1000 * sqrt(2) is about 17960.51. The blanks around the number must not make it
    // unreadable.
    QTest::newRow("12.7 kV, blanks") << " 12.7 " << 17960.512242138306;
    // A text that is no number leaves the voltage at 0 and does not fail the parse.
    QTest::newRow("not a number") << "high" << 0.0;
}

void TestOndixStartMask::nominalVoltageIsTheCablesPeakVoltage()
{
    QFETCH(QString, value);
    QFETCH(double, peakVolts);
    const QString outdir = written(QStringLiteral("voltage ") + QTest::currentDataTag(),
                                   scenarioOf(QJsonArray{"NominalVoltage=" + value, Time}));
    const QJsonObject cable =
        readExpected(outdir).value("startMask").toObject().value("cable").toObject();
    // The writer's expectation is already in peak volts, so it is compared without conversion.
    QCOMPARE(cable.value("operationVoltage").toDouble(), peakVolts);
    OndixSession session;
    openFolder(session, outdir);
    QVERIFY(session.startMaskParser()->cableNode());
    const double kilovolts = session.startMaskParser()->cableNode()->record().operationVoltage;
    // The record holds kilovolts, and converting them can leave a rounding error. An absolute
    // tolerance of 1e-6 V also works for the row that expects 0.
    QVERIFY2(qAbs(toPeakVolts(kilovolts) - peakVolts) < 1e-6,
             qPrintable(QString::number(kilovolts, 'g', 17)));
}

// A folder without a start mask still gives a valid session, but one with no task node and
// therefore no entries.
void TestOndixStartMask::folderWithoutStartMask()
{
    const QString outdir = m_dir.filePath("without start mask");
    // Built by hand and not with written(), because scenarioOf would put a start mask into the
    // folder.
    QVERIFY(QDir().mkpath(testFolder(outdir)));
    QFile other(QDir(testFolder(outdir)).filePath("L1_1000.cal"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("Delta x: 1e-8\r\n");
    other.close();

    LogCapture log;
    OndixSession session;
    // The path of a calibration is enough to open the folder; the parser then looks for
    // StartMask.dat itself and reports that it could not open it.
    session.setSourcePath(other.fileName());
    QVERIFY(session.isValid());
    QVERIFY(log.contains("[StartMaskParser]: Could not open"));
    QVERIFY(log.contains("StartMask.dat"));
    QVERIFY(!session.startMaskParser()->taskNode());
    // Without a task node nothing is registered.
    QVERIFY(session.measurementIds(0).isEmpty());
    // Loading reports failure here, while isValid() stays true: a usable source path does not mean
    // there is something to import.
    QVERIFY(!session.loadFolder());

    OndixSession empty;
    // Drops the messages of the first session, so the one found below must come from the session
    // without a path.
    log.clear();
    QVERIFY(!empty.startMaskParser()->parse());
    QVERIFY(log.contains("[StartMaskParser]: Path to data file is empty"));
}

// Inception values belong to PDIV measurements and extinction values to PDEV ones, both by phase.
// The scenario has pairs that must not meet: L1 has an inception value but only a PDEV
// measurement, L3 has a PDIV measurement but no value, and the plain L2 measurement gets none.
void TestOndixStartMask::phaseVoltagesGoToTheirOwnPhaseAndKind()
{
    const QJsonObject body = binaryBody({1, 2, 3});
    // The file name is put together from these fields, as in L2_10kV0_2019-05-13-10'22'33PDIV.loc
    // below. The times differ by a second each, which gives every measurement its own stamp.
    auto measurementOf = [&](const QString& phase, const QString& suffix, const QString& time) {
        return QJsonObject{
            {"phase", phase},     {"voltage", "10kV0"}, {"suffix", suffix},         {"time", time},
            {"interval", "1e-8"}, {"body", body},       {"tan", table({"1.0 2.0"})}};
    };
    // L2 has two inception values, and both are kept. The extinction value of L1 is no number, so
    // the L1 PDEV measurement has nothing to take.
    const QJsonObject scenario{
        {"startMask",
         QJsonObject{
             {"lines", QJsonArray{"InceptionVoltagePeakL2=12.5", "ExtinctionVoltagePeakL2= 9.25 ",
                                  "InceptionVoltagePeakL1=7", "InceptionVoltagePeakL2=13",
                                  "ExtinctionVoltagePeakL1=high", Time}}}},
        {"measurements", QJsonArray{measurementOf("L2", "PDIV", "2019-05-13-10'22'33"),
                                    measurementOf("L2", "PDEV", "2019-05-13-10'22'34"),
                                    measurementOf("L1", "PDEV", "2019-05-13-10'22'35"),
                                    measurementOf("L3", "PDIV", "2019-05-13-10'22'36"),
                                    measurementOf("L2", "", "2019-05-13-10'22'37")}}};
    const QString outdir = written("phase voltages", scenario);
    // The values are peaks in kV already, so they are only multiplied by 1000: 12.5 becomes 12500,
    // without the factor sqrt(2) of the nominal voltage.
    const QJsonObject expected = readExpected(outdir);
    // The writer's reading: 12500 and 13000 for the L2 PDIV, 9250 for the L2 PDEV, nothing else.
    QCOMPARE(numbersOf(expectedMeasurement(expected, "L2_10kV0_2019-05-13-10'22'33PDIV.loc")
                           .value("phaseVoltages")),
             (QList<double>{12500, 13000}));
    OndixSession session;
    openFolder(session, outdir);
    compareMeasurements(session, expected, false);
    if (QTest::currentTestFailed())
        return;
    // Only PDIV and PDEV measurements carry them, each with its own phase.
    for (int id : session.measurementIds(0)) {
        const OndixImporter::OndixMeasurementEntry* entry = session.measurementEntry(id);
        // The two kinds use different semantics, 29 and 24, so the second is tried when the first
        // is absent. A null result is normal and means the entry carries no phase voltage.
        const QSharedPointer<ParameterNode> voltage = entry->parameterBySemantic(29)
                                                          ? entry->parameterBySemantic(29)
                                                          : entry->parameterBySemantic(24);
        if (voltage)
            QCOMPARE(voltage->info().phaseId, entry->info().phase);
    }
}

// No GUI application is created, so the test runs without a display. The include after it brings
// in the moc output for the class declared in this source file.
QTEST_GUILESS_MAIN(TestOndixStartMask)
#include "tst_ondixstartmask.moc"
