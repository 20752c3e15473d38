/*
 * Reads StartMask.dat from the session's folder and builds the cable, its two stations, the task
 * and the cable's segments. parse() decides whether a new read is needed and clears the old
 * result; read() feeds the lines into a Reading, which collects plain records and segment lists.
 * Lengths can be worked out only after the last line, because entries may come in any order, and
 * the nodes are created only once the lengths add up. addPhaseVoltages() is a separate pass over
 * the same file, which adds the inception or extinction voltage to one measurement.
 */
#include "parsers/startmaskparser.h"

#include "exchange/cablenode.h"
#include "exchange/measurementnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"
#include "io/ondixio.h"
#include "model/ondixmeasuremententry.h"
#include "model/parameterhelper.h"
#include "session/ondixsession.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <limits>

namespace OndixImporter {

namespace {

const QString StartMaskFileName = QStringLiteral("StartMask.dat");
constexpr int AllPhases = 1000;
// These must equal the kinds that ondixtaskparser.cpp stores as the node's semantic, or
// addPhaseVoltages() would pass over its measurements.
constexpr int PdevKind = 5;
constexpr int PdivKind = 6;

QRegularExpression pattern(const char* text)
{
    return QRegularExpression(QString::fromLatin1(text));
}

// The patterns are not anchored, so a key is also found in the middle of a line, and the order in
// which readEntryLine() tries them matters. Where a key contains a phase digit or another variable
// part, that is group 1 and the value is group 2.
struct Patterns
{
    QRegularExpression cableType = pattern("CableTypeInL(\\d)=(.*)");
    QRegularExpression jointLocation = pattern("JointLocationL(\\d)\\d\\d=(.*)");
    QRegularExpression jointTriple = pattern("(.*),(.*),(.*)");
    QRegularExpression owner = pattern("Owner=(.*)");
    QRegularExpression construction = pattern("CableConstruction=(.*)");
    QRegularExpression placeCity = pattern("PlaceCity=(.*)");
    QRegularExpression fromStation = pattern("FromStation=(.*)");
    QRegularExpression toStation = pattern("ToStation=(.*)");
    QRegularExpression switchgearFrom = pattern("TypeofSwitchgearFrom=(.*)");
    QRegularExpression switchgearTo = pattern("TypeofSwitchgearTo=(.*)");
    QRegularExpression nearTermination = pattern("NearTerminationType(.*)=(.*)");
    QRegularExpression remoteTermination = pattern("RemoteTerminationType(.*)=(.*)");
    QRegularExpression cableNumber = pattern("CableNumber=(.*)");
    QRegularExpression cableLength = pattern("CableLength=(.*)");
    QRegularExpression nominalVoltage = pattern("NominalVoltage=(.*)");
    QRegularExpression installationYear = pattern("YearofInstallation=(.*)");
    QRegularExpression inspector = pattern("Inspector=(.*)");
    QRegularExpression comment = pattern("Comment\\d\\d=(.*)");
    QRegularExpression measurementDirectory =
        pattern("MeasurementDirectory=.*(\\d{4})-(\\d{2})-(\\d{2})-(\\d{2})'(\\d{2})'(\\d{2})");
    QRegularExpression inceptionVoltage = pattern("InceptionVoltagePeakL(\\d)=(.*)");
    QRegularExpression extinctionVoltage = pattern("ExtinctionVoltagePeakL(\\d)=(.*)");
};

// The expressions are built once, at the first call, and shared by both passes over the file.
const Patterns& patterns()
{
    static const Patterns shared;
    return shared;
}

// No entry of a start mask comes near this; a longer line (a file without line ends, or no start
// mask at all) is refused rather than read into memory whole.
constexpr int MaxLineLength = 8192;

// The next line, read no further than one character past the bound: a line longer than the bound
// comes back longer than it, and the rest of it stays unread.
bool readBoundedLine(QTextStream& stream, QString& line)
{
    return stream.readLineInto(&line, MaxLineLength + 1);
}

// What the lines of one start mask build up.
struct Reading
{
    CableRecord cable;
    StationRecord nearStation;
    StationRecord remoteStation;
    TaskRecord task;
    int construction = 0;
    int year = 0;
    QHash<int, QList<StartMaskParser::Segment>> segments;

    // The phase inside the segment is changed along with the hash key, so the two stay equal; the
    // segment records take their phase from that field.
    void addSegment(StartMaskParser::Segment segment)
    {
        // Single-core and three-core cables have one run of segments for all phases; the
        // construction counts as it stands when the segment line is read.
        if (cable.cableType == 1 || cable.cableType == 2)
            segment.phase = AllPhases;
        segments[segment.phase].append(segment);
    }

    bool readSegmentLine(const QString& line);
    void readEntryLine(const QString& line);
    void addWholeLengthSegments();
    bool computeLengths();
};

// A start mask that gives the cable's length but no segment lines describes a cable of one piece:
// without a segment the program's cable would have no length and no plan. Single-core and
// three-core cables get one run for all phases, others one per phase, as the segment lines of
// such a cable would give them.
void Reading::addWholeLengthSegments()
{
    // Must run after the last line, when type and length are final, and before computeLengths(),
    // which gives these segments their length. With neither segments nor a positive length the
    // cable stays without segments.
    if (!segments.isEmpty() || cable.length <= 0)
        return;
    const QList<int> phases =
        cable.cableType == 1 || cable.cableType == 2 ? QList<int>{AllPhases} : QList<int>{0, 1, 2};
    for (int phase : phases) {
        StartMaskParser::Segment segment;
        segment.phase = phase;
        segments[phase].append(segment);
    }
}

// Returns true when the line was a segment line, which spares it the entry patterns. Phase digits
// count from 1 in the file and from 0 here: "CableTypeInL1" belongs to phase 0.
bool Reading::readSegmentLine(const QString& line)
{
    const Patterns& p = patterns();
    QRegularExpressionMatch match = p.cableType.match(line);
    if (match.hasMatch()) {
        StartMaskParser::Segment segment;
        segment.phase = match.capturedRef(1).toInt() - 1;
        segment.typeName = Io::unquote(match.captured(2));
        addSegment(segment);
        return true;
    }
    match = p.jointLocation.match(line);
    if (!match.hasMatch())
        return false;
    const int phase = match.capturedRef(1).toInt() - 1;
    // The value holds the joint's type, its position and the type of the run behind it, so one
    // line yields two segments at one position. The groups are greedy and split at the last two
    // commas: "A,B,120,C" gives "A,B", 120 and "C".
    const QRegularExpressionMatch triple = p.jointTriple.match(Io::unquote(match.captured(2)));
    // Fewer than two commas leave every field empty.
    const int position = triple.hasMatch() ? triple.capturedRef(2).toInt() : 0;
    StartMaskParser::Segment joint;
    joint.phase = phase;
    joint.position = position;
    joint.isJoint = true;
    joint.typeName = triple.captured(1);
    StartMaskParser::Segment run;
    run.phase = phase;
    run.position = position;
    run.typeName = triple.captured(3);
    addSegment(joint);
    addSegment(run);
    return true;
}

void Reading::readEntryLine(const QString& line)
{
    const Patterns& p = patterns();
    QString text;
    if (Io::captureText(p.owner, line, cable.owner, 1, false))
        return;
    if (Io::captureInt(p.construction, line, construction, 1)) {
        // The file's 0, 1 and 2 become cable types 1, 2 and 3. Any other number leaves the type as
        // it was, but the line still counts as handled.
        if (construction >= 0 && construction <= 2)
            cable.cableType = construction + 1;
        return;
    }
    if (Io::captureText(p.placeCity, line, text, 1, false)) {
        cable.location = text;
        nearStation.city = text;
        remoteStation.city = text;
        return;
    }
    if (Io::captureText(p.fromStation, line, nearStation.location, 1, false))
        return;
    if (Io::captureText(p.toStation, line, remoteStation.location, 1, false))
        return;
    if (Io::captureText(p.switchgearFrom, line, text, 1, false)) {
        nearStation.description = text;
        nearStation.switchgearName = text;
        return;
    }
    if (Io::captureText(p.switchgearTo, line, text, 1, false)) {
        remoteStation.description = text;
        remoteStation.switchgearName = text;
        return;
    }
    // Group 2 is the value here, because group 1 takes whatever stands between the key and the
    // equals sign.
    if (Io::captureText(p.nearTermination, line, nearStation.terminationName, 2, false))
        return;
    if (Io::captureText(p.remoteTermination, line, remoteStation.terminationName, 2, false))
        return;
    if (Io::captureText(p.cableNumber, line, cable.number, 1, false))
        return;
    if (Io::captureInt(p.cableLength, line, cable.length, 1))
        return;
    double voltage = 0;
    const bool voltageMatched = p.nominalVoltage.match(line).hasMatch();
    const bool voltageRead = Io::captureDouble(p.nominalVoltage, line, voltage, 1);
    // The value goes into the record before it is judged; one that is no number leaves 0.
    if (voltageMatched)
        cable.operationVoltage = voltage;
    if (voltageRead)
        return;
    if (Io::captureInt(p.installationYear, line, year, 1)) {
        cable.installationDate = QDate(year, 1, 1);
        return;
    }
    if (Io::captureText(p.inspector, line, task.tester, 1, false))
        return;
    if (Io::captureText(p.comment, line, text, 1, true)) {
        // Comment lines add up in file order, each ending with a line break, while the other
        // entries keep a single value.
        task.recommendation += QStringLiteral("%1\n").arg(text);
        return;
    }
    // The leading wildcard is greedy, so if the path holds several time stamps the last one
    // counts. An impossible date or time clears createdAt, which makes read() fail at its end.
    const QRegularExpressionMatch match = p.measurementDirectory.match(line);
    if (!match.hasMatch())
        return;
    const QDate date(match.capturedRef(1).toInt(), match.capturedRef(2).toInt(),
                     match.capturedRef(3).toInt());
    const QTime time(match.capturedRef(4).toInt(), match.capturedRef(5).toInt(),
                     match.capturedRef(6).toInt(), 0);
    if (!date.isValid())
        qWarning() << "[StartMaskParser]:"
                   << "Could not parse valid Date.";
    if (!time.isValid())
        qWarning() << "[StartMaskParser]:"
                   << "Could not parse valid Time.";
    task.createdAt =
        date.isValid() && time.isValid() ? QDateTime(date, time, Qt::LocalTime) : QDateTime();
}

// Gives each run the distance to the next element, or to the cable's end for the last one. With a
// length of 500, a run at 0 and a joint with its run at 120, the runs get 120 and 380; joints are
// skipped. Returns false if a distance is negative or too large, or if a phase does not add up to
// the cable's length.
bool Reading::computeLengths()
{
    for (auto it = segments.begin(); it != segments.end(); ++it) {
        QList<StartMaskParser::Segment>& list = it.value();
        std::stable_sort(list.begin(), list.end(),
                         [](const StartMaskParser::Segment& a, const StartMaskParser::Segment& b) {
                             if (a.position != b.position)
                                 return a.position < b.position;
                             // At equal positions the joint has to come before its run. The other
                             // way round, the run would end at its own joint with length 0 and the
                             // stretch behind it would be missing from the total. The stable sort
                             // keeps file order for the rest.
                             return a.isJoint && !b.isJoint;
                         });
        // Positions and lengths come from the file: the arithmetic must not overflow.
        qint64 total = 0;
        for (int i = 0; i < list.size(); ++i) {
            StartMaskParser::Segment& segment = list[i];
            if (segment.isJoint)
                continue;
            const qint64 end = i + 1 < list.size() ? list.at(i + 1).position : cable.length;
            const qint64 length = end - segment.position;
            if (length < 0 || length > std::numeric_limits<int>::max())
                return false;
            segment.length = int(length);
            total += length;
        }
        // The distances cancel out to the cable's length minus the first position, so this fails
        // when a phase does not start at 0. A single joint line at 120 on a cable of 500 gives 380
        // and is refused.
        if (total != cable.length)
            return false;
    }
    return true;
}

} // namespace

StartMaskParser::StartMaskParser(OndixSession* session)
    : m_session(session)
{}

// Drops only this parser's references; nodes that others still share live on. The session's
// measurements go too, so they have to be scanned again after a new read.
void StartMaskParser::releaseNodes()
{
    m_cableNode.reset();
    m_taskNode.reset();
    m_segments.clear();
    // The measurements filed under the old task node belong to nodes nobody reads any more.
    if (m_session)
        m_session->dropMeasurements();
}

bool StartMaskParser::parse()
{
    const QString folder = m_session ? m_session->sourceDirectory() : QString();
    if (folder.isEmpty()) {
        qWarning() << "[StartMaskParser]:"
                   << "Path to data file is empty";
        return false;
    }
    const QString codecName = m_session->codecName();
    // After a success the same folder and codec return at once, without opening the file, so nodes
    // and measurements stay valid for their users. A failed read is not remembered and is tried
    // again at the next call.
    if (m_succeeded && folder == m_sourcePath && codecName == m_codecName)
        return true;
    m_sourcePath = folder;
    m_codecName = codecName;
    m_succeeded = false;
    m_errorText.clear();
    // Clearing before the read means that a read which fails early leaves null nodes and not those
    // of the previous folder.
    releaseNodes();
    m_succeeded = read(folder);
    return m_succeeded;
}

bool StartMaskParser::read(const QString& folder)
{
    const QString fileName = QDir(folder).absoluteFilePath(StartMaskFileName);
    QFile file(fileName);
    QString errorString;
    if (!Io::openDataFile(file, errorString)) {
        qWarning() << "[StartMaskParser]:"
                   << "Could not open" << fileName << "for reading" << errorString;
        m_errorText =
            QStringLiteral("Could not open %1 for reading: %2").arg(fileName, errorString);
        return false;
    }
    QTextStream stream(&file);
    if (!m_codecName.isEmpty()) {
        // The codec has to be set before the first line is read. For a name Qt does not know,
        // codecForName() returns null and the stream keeps its default.
        if (QTextCodec* codec = QTextCodec::codecForName(m_codecName.toLatin1()))
            stream.setCodec(codec);
    }
    Reading reading;
    QString line;
    qint64 lineNumber = 0;
    while (readBoundedLine(stream, line)) {
        ++lineNumber;
        // A line of 8192 characters passes. A longer one comes back with 8193 and ends the whole
        // read, since its remainder would otherwise be taken for the next line.
        if (line.size() > MaxLineLength) {
            m_errorText = QStringLiteral("%1: line %2 is longer than %3 characters")
                              .arg(fileName)
                              .arg(lineNumber)
                              .arg(MaxLineLength);
            qWarning().noquote() << "[StartMaskParser]:" << m_errorText;
            return false;
        }
        // Every entry has an equals sign; the patterns need not look at other lines.
        if (!line.contains(QLatin1Char('=')))
            continue;
        const QString trimmed = line.trimmed();
        if (!reading.readSegmentLine(trimmed))
            reading.readEntryLine(trimmed);
    }
    // The loop ends in the same way at the end of the file and on a failure, so the cause is
    // looked up here before the records are used.
    if (stream.status() == QTextStream::ReadCorruptData || file.error() != QFileDevice::NoError) {
        m_errorText = QStringLiteral("%1: reading failed after line %2: %3")
                          .arg(fileName)
                          .arg(lineNumber)
                          .arg(file.errorString());
        qWarning().noquote() << "[StartMaskParser]:" << m_errorText;
        return false;
    }
    file.close();
    reading.addWholeLengthSegments();
    if (!reading.computeLengths()) {
        qCritical() << "[StartMaskParser]:"
                    << "Could not reconstruct cable length as specified in CableLength "
                       "attribute.";
        m_errorText = fileName + QStringLiteral(": Could not reconstruct cable length as "
                                                "specified in CableLength attribute.");
        return false;
    }

    const auto nearStation = QSharedPointer<StationNode>::create(reading.nearStation);
    const auto remoteStation = QSharedPointer<StationNode>::create(reading.remoteStation);
    m_cableNode = QSharedPointer<CableNode>::create(reading.cable);
    m_taskNode = QSharedPointer<TaskNode>::create(reading.task);
    m_taskNode->setCable(m_cableNode);
    // The near station is one shared node: it is the task's station and also the cable's station
    // A.
    m_taskNode->setStation(nearStation);
    m_cableNode->setStationA(nearStation);
    m_cableNode->setStationB(remoteStation);
    m_segments = reading.segments;
    // The hash has no fixed order, so the phases are sorted. Within a phase computeLengths() has
    // already sorted by position, and the cable receives joints and runs in the order they lie.
    QList<int> keys = m_segments.keys();
    std::sort(keys.begin(), keys.end());
    for (int key : keys) {
        for (const Segment& segment : m_segments.value(key)) {
            SegmentRecord record;
            record.descriptionalText = segment.typeName;
            record.phase = segment.phase;
            record.length = segment.length;
            record.isJoint = segment.isJoint;
            m_cableNode->addSegment(QSharedPointer<SegmentNode>::create(record));
        }
    }
    // Checked last, when the nodes are already set: without a valid time parse() returns false,
    // yet the cable and task read so far remain in the members.
    if (!reading.task.createdAt.isValid()) {
        qCritical() << "[StartMaskParser]:"
                    << "Could not parse valid DateTime.";
        m_errorText = fileName + QStringLiteral(": Could not parse valid DateTime.");
        return false;
    }
    return true;
}

// Does nothing for kinds other than PDIV and PDEV. The start mask is read anew for each such
// measurement and does not depend on a parse() before; a file that does not open is passed over
// silently.
void StartMaskParser::addPhaseVoltages(OndixMeasurementEntry* entry) const
{
    if (!entry || !m_session)
        return;
    const QSharedPointer<MeasurementNode> node = entry->measurementNode();
    if (!node)
        return;
    const int kind = node->semantic();
    if (kind != PdivKind && kind != PdevKind)
        return;
    const QString folder = m_session->sourceDirectory();
    if (folder.isEmpty())
        return;
    QFile file(QDir(folder).absoluteFilePath(StartMaskFileName));
    QString errorString;
    if (!Io::openDataFile(file, errorString))
        return;
    const Patterns& p = patterns();
    const int phase = entry->info().phase;
    QTextStream stream(&file);
    QString line;
    // A line too long for an entry ends the pass; the first pass has named it already.
    while (readBoundedLine(stream, line) && line.size() <= MaxLineLength) {
        if (!line.contains(QLatin1String("VoltagePeakL")))
            continue;
        const bool inception = kind == PdivKind;
        const QRegularExpression& voltagePattern =
            inception ? p.inceptionVoltage : p.extinctionVoltage;
        int digit = 0;
        double kilovolts = 0;
        // For a PDIV measurement of phase 1, "InceptionVoltagePeakL2=12.5" fits, as 2 - 1 = 1, and
        // adds 12500 V. A measurement for all phases (1000) can match no single digit and gets no
        // voltage.
        if (!Io::captureInt(voltagePattern, line, digit, 1) ||
            !Io::captureDouble(voltagePattern, line, kilovolts, 2) || digit - 1 != phase)
            continue;
        // The id is drawn only once a line fits, so lines of other phases use up none.
        const int id = m_session->nextParameterId();
        entry->addParameter(inception ? ParameterHelper::pdInceptionVoltage(id, phase)
                                      : ParameterHelper::pdExtinctionVoltage(id, phase),
                            kilovolts * 1000);
    }
}

} // namespace OndixImporter
