/*
 * Scans the session's source folder and turns file names and text headers into registered
 * calibrations and measurements. parse() handles the calibrations first, at most one for each
 * phase, then every "loc" file whose name can be read. For each one it creates an entry in the
 * session, stores path and sample rates, and only then adds channels and parameters, which copy
 * those rates. addMeasurementDetails() works later on an entry that already has its path and
 * channels, and reads a calibration's time or a measurement's frequencies. Headers are read line
 * by line, and reading stops before the bulk data.
 */
#include "parsers/ondixtaskparser.h"

#include "data/channelhelper.h"
#include "data/pathguard.h"
#include "devices/operationmode.h"
#include "exchange/measurementnode.h"
#include "io/linereader.h"
#include "io/ondixio.h"
#include "model/channelhelper.h"
#include "model/ondixmeasuremententry.h"
#include "model/parameterhelper.h"
#include "session/ondixsession.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>

namespace OndixImporter {

namespace {

constexpr int AllPhases = 1000;
constexpr int UnknownPhase = -1;
// These kinds are stored as the node's semantic and decide later which details are read;
// addPhaseVoltages() in startmaskparser.cpp compares against the same 5 and 6.
constexpr int CalibrationKind = 1;
constexpr int ZeroVoltageKind = 3;
constexpr int MeasurementKind = 4;
constexpr int PdevKind = 5;
constexpr int PdivKind = 6;
// Of a phase's calibrations the one with the greatest number up to this is used.
constexpr int PreferredCalibrationLimit = 2000;

// The names of the folder's files of one suffix, in name order, that may be read: a link that
// leads out of the folder is skipped.
QStringList listFiles(const QString& folder, const QString& filter)
{
    QStringList names;
    // QDir::Files also lists links to files, so each name still has to pass the guard below. Name
    // order makes the order of registration, and so of the ids, repeatable.
    const QStringList listed = QDir(folder).entryList(QStringList{filter}, QDir::Files, QDir::Name);
    for (const QString& name : listed) {
        const PathGuard::Verdict verdict = PathGuard::checkRead(folder, name);
        if (!verdict.allowed) {
            qWarning() << "[OndixTaskParser]:"
                       << "Skipped" << name << verdict.reason;
            continue;
        }
        names << name;
    }
    return names;
}

// A file that could not be read to its end is named with the line where reading stopped, in the
// log and as the measurement's problem, which the program shows when its load fails.
void noteReadError(const Io::LineReader& reader, const QString& path, OndixMeasurementEntry* entry)
{
    if (!reader.hasError())
        return;
    const QString text = reader.errorText(path);
    qCritical().noquote() << "[OndixTaskParser]:" << text;
    // The entry may be null or have no node; the error is then only logged. A text the problem
    // already contains is not added again, so reading the same broken file twice leaves one
    // mention.
    const QSharedPointer<MeasurementNode> node = entry ? entry->measurementNode() : nullptr;
    if (!node || node->problem().contains(text))
        return;
    node->setProblem(node->problem().isEmpty() ? text
                                               : node->problem() + QStringLiteral("; ") + text);
}

// The first valid sample interval of the file as a rate; false when the file does not open
// (logged) or holds none.
bool readRate(const QString& path, double& rate, OndixMeasurementEntry* entry)
{
    QFile file(path);
    QString errorString;
    if (!Io::openDataFile(file, errorString)) {
        qCritical() << "[OndixTaskParser]:" << errorString << path;
        return false;
    }
    Io::LineReader reader(&file);
    const char* line = nullptr;
    int length = 0;
    while (reader.nextLine(line, length)) {
        // Sample bytes follow the marker: the header has ended.
        if (Io::isBinaryMarkerLine(line, length))
            break;
        if (!Io::mayHoldSampleInterval(line, length))
            continue;
        // Only lines that pass the cheap test on raw bytes are decoded. The first interval that
        // reads ends the search, so a read error further down the file is not reported here.
        if (Io::readSampleRate(QString::fromLocal8Bit(line, length), rate))
            return true;
    }
    noteReadError(reader, path, entry);
    return false;
}

// The list must not be empty. Sorted upwards, the last number within the limit wins: 1500, 1999
// and 2500 give 1999. If all lie above the limit, the smallest stays chosen: 2500 and 3000 give
// 2500.
int chooseCalibration(QList<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    int chosen = numbers.first();
    for (int number : numbers) {
        if (number <= PreferredCalibrationLimit)
            chosen = number;
    }
    return chosen;
}

} // namespace

OndixTaskParser::OndixTaskParser(OndixSession* session)
    : m_session(session)
{}

bool OndixTaskParser::parse()
{
    if (!m_session)
        return false;
    const QString folder = m_session->sourceDirectory();
    if (folder.isEmpty())
        return false;
    // The scan methods use the session without testing it again, so they rely on the checks above.
    scanCalibrations(folder);
    scanMeasurements(folder);
    return true;
}

void OndixTaskParser::scanCalibrations(const QString& folder)
{
    static const QRegularExpression namePattern(QStringLiteral("(.*)_(\\d*)"));
    QHash<int, QList<int>> numbersByPhase;
    // Keyed by phase and number: two phases' calibrations may carry the same number, and each
    // phase must load its own file.
    QHash<QPair<int, int>, QString> paths;
    const QDir dir(folder);
    for (const QString& name : listFiles(folder, QStringLiteral("*.cal"))) {
        // The first group is greedy, so the name is split at its last underscore that fits. The
        // digits may be missing, in which case the number becomes 0.
        const QRegularExpressionMatch match = namePattern.match(name);
        if (!match.hasMatch())
            continue;
        const int phase = Io::phaseIndexFromToken(match.captured(1));
        if (phase == UnknownPhase)
            continue;
        const int number = match.capturedRef(2).toInt();
        numbersByPhase[phase].append(number);
        paths.insert(qMakePair(phase, number), dir.absoluteFilePath(name));
    }
    // One calibration for all phases displaces every single-phase one. Hash keys come in no fixed
    // order, so the phases are sorted to create the entries in the same order each time.
    QList<int> phases =
        numbersByPhase.contains(AllPhases) ? QList<int>{AllPhases} : numbersByPhase.keys();
    std::sort(phases.begin(), phases.end());
    for (int phase : phases) {
        const int number = chooseCalibration(numbersByPhase.value(phase));
        createCalibration(phase, paths.value(qMakePair(phase, number)));
    }
}

void OndixTaskParser::createCalibration(int phase, const QString& path)
{
    OndixMeasurementInfo info;
    info.phase = phase;
    info.path = path;
    MeasurementInfo nodeInfo;
    nodeInfo.semantic = CalibrationKind;
    OndixMeasurementEntry* entry = m_session->createMeasurement(info, nodeInfo);
    if (!entry)
        return;
    entry->setPath(path);
    double rate = 0;
    // A calibration has one rate, used for the PD channel as well as for voltage and charge. If
    // none can be read, the entry is still registered and both rates stay 0.
    if (readRate(Io::replaceSuffix(path, QStringLiteral("cal")), rate, entry)) {
        OndixMeasurementInfo read = entry->info();
        read.sampleRate = rate;
        read.pdSampleRate = rate;
        entry->setInfo(read);
    }
    addChannelsAndParameters(entry);
}

void OndixTaskParser::scanMeasurements(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : listFiles(folder, QStringLiteral("*.loc"))) {
        OndixMeasurementInfo info;
        MeasurementInfo nodeInfo;
        if (!parseMeasurementName(name, info, nodeInfo))
            continue;
        OndixMeasurementEntry* entry = m_session->createMeasurement(info, nodeInfo);
        if (!entry)
            continue;
        const QString path = dir.absoluteFilePath(name);
        entry->setPath(path);
        // The copy is taken from the entry after setPath(), because the local info still holds the
        // bare file name as its path. Writing that one back would replace what the entry has
        // stored.
        OndixMeasurementInfo read = entry->info();
        double rate = 0;
        // The PD rate comes from the "loc" file and the voltage and charge rate from the "tan"
        // file beside it. Each is taken only on success, so a failed read cannot pass on the other
        // file's rate.
        if (readRate(Io::replaceSuffix(path, QStringLiteral("loc")), rate, entry))
            read.pdSampleRate = rate;
        if (readRate(Io::replaceSuffix(path, QStringLiteral("tan")), rate, entry))
            read.sampleRate = rate;
        entry->setInfo(read);
        addChannelsAndParameters(entry);
    }
}

bool OndixTaskParser::parseMeasurementName(const QString& fileName, OndixMeasurementInfo& info,
                                           MeasurementInfo& nodeInfo)
{
    // The square brackets form a set of single characters: after its first character, the time
    // text ends at the first P, D, I, V, E, bar or dot. In "X_12kV_<time>PDIV.loc" the groups are
    // "X", "12kV", the time and "PDIV"; without a marker the time ends at the dot.
    static const QRegularExpression namePattern(
        QStringLiteral("(.*)_(\\d*kV\\d*)_(.[^PDIV|PDEV|.]*)(PDIV|PDEV)?.*"));
    const QRegularExpressionMatch match = namePattern.match(fileName);
    if (!match.hasMatch())
        return false;
    const int phase = Io::phaseIndexFromToken(match.captured(1));
    const QString voltageText = match.captured(2);
    const double kilovolts = Io::testVoltageFromToken(voltageText);
    const QString timeText = match.captured(3);
    // In a Qt date format an apostrophe starts quoted text, so the apostrophes between hours,
    // minutes and seconds are swapped for a neutral character, which the format then names.
    const QDateTime created =
        QDateTime::fromString(QString(timeText).replace(QLatin1Char('\''), QLatin1Char('#')),
                              QStringLiteral("yyyy-MM-dd-HH#mm#ss"));
    const QString suffix = match.captured(4);
    // The marker in the name goes before the voltage: a PDIV or PDEV file at 0 kV keeps its own
    // kind, and only an unmarked one becomes the zero-voltage kind.
    int kind = MeasurementKind;
    if (suffix == QLatin1String("PDEV"))
        kind = PdevKind;
    else if (suffix == QLatin1String("PDIV"))
        kind = PdivKind;
    else if (std::abs(kilovolts) <= 1e-12)
        kind = ZeroVoltageKind;
    // A result of -1 is taken as an unreadable voltage.
    if (qFuzzyCompare(kilovolts, -1.0)) {
        qCritical() << "[OndixTaskParser]:"
                    << "Could not parse valid test voltage from" << voltageText;
        return false;
    }
    if (!created.isValid()) {
        qCritical() << "[OndixTaskParser]:"
                    << "Could not parse DateTime from" << timeText;
        return false;
    }
    // The output arguments are written only from here on, so a rejected name leaves both as they
    // were. The voltage changes from kilovolts to volts: 12 becomes 12000.
    nodeInfo.createdAt = created;
    nodeInfo.semantic = kind;
    info.path = fileName;
    info.phase = phase;
    info.testVoltage = kilovolts * 1000;
    return true;
}

void OndixTaskParser::addChannelsAndParameters(OndixMeasurementEntry* entry) const
{
    // Call this only after the entry's phase, voltage and rates are set, since channels and
    // parameters receive the values of this moment. Ids are drawn in the order PD, voltage,
    // charge.
    const int pdId = m_session->nextChannelId();
    const int voltageId = m_session->nextChannelId();
    const int chargeId = m_session->nextChannelId();
    const OndixMeasurementInfo& info = entry->info();
    entry->addChannel(ChannelHelper::pdRaw(info.pdSampleRate, info.phase, pdId));
    entry->addChannel(ChannelHelper::voltageRaw(info.sampleRate, info.phase, voltageId));
    entry->addChannel(ChannelHelper::chargeRaw(info.sampleRate, info.phase, chargeId));
    entry->addParameter(ParameterHelper::operationMode(m_session->nextParameterId()),
                        QVariant::fromValue(OperationModeDacNeg));
    entry->addParameter(ParameterHelper::testVoltage(m_session->nextParameterId(), info.phase),
                        info.testVoltage);
}

void OndixTaskParser::addMeasurementDetails(OndixMeasurementEntry* entry) const
{
    if (!entry || !m_session || !entry->measurementNode())
        return;
    // Calibrations registered here have kind 1; kinds 3 to 6 go to the frequency branch. Nothing
    // records that an entry was handled, so each call reads the file again.
    const int kind = entry->measurementNode()->semantic();
    if (kind == 1 || kind == 2)
        readCalibrationTime(entry);
    else
        addFrequencies(entry);
}

void OndixTaskParser::readCalibrationTime(OndixMeasurementEntry* entry) const
{
    const QString path = Io::replaceSuffix(entry->info().path, QStringLiteral("cal"));
    QFile file(path);
    QString errorString;
    if (!Io::openDataFile(file, errorString)) {
        qCritical() << "[OndixTaskParser]:" << errorString << path;
        return;
    }
    const QSharedPointer<MeasurementNode> node = entry->measurementNode();
    MeasurementInfo nodeInfo = node->info();
    // Date and time count only together: a header with a date and no time leaves the time
    // unknown.
    QDate date = nodeInfo.createdAt.date();
    QTime time = nodeInfo.createdAt.time();
    Io::LineReader reader(&file);
    const char* raw = nullptr;
    int length = 0;
    while (reader.nextLine(raw, length)) {
        if (Io::isBinaryMarkerLine(raw, length))
            break;
        const QString line = QString::fromLocal8Bit(raw, length);
        QDate readDate;
        // The loop does not stop at the first hit, so the last date and the last time before the
        // binary marker count. A line that reads as a date is not tried as a time.
        QTime readTime;
        if (Io::readDate(line, readDate))
            date = readDate;
        else if (Io::readTime(line, readTime))
            time = readTime;
    }
    noteReadError(reader, path, entry);
    // The result is stored even when it is invalid, and a read error does not discard a date and
    // time found before it. Only a file that does not open leaves the node untouched.
    nodeInfo.createdAt =
        date.isValid() && time.isValid() ? QDateTime(date, time, Qt::LocalTime) : QDateTime();
    if (!nodeInfo.createdAt.isValid())
        qWarning() << "[OndixTaskParser]:"
                   << "Could not read createdAt from calibration" << path;
    node->setInfo(nodeInfo);
}

void OndixTaskParser::addFrequencies(OndixMeasurementEntry* entry) const
{
    const QString path = Io::replaceSuffix(entry->info().path, QStringLiteral("tan"));
    QFile file(path);
    QString errorString;
    if (!Io::openDataFile(file, errorString)) {
        qCritical() << "[OndixTaskParser]:" << errorString << path;
        return;
    }
    ChannelInfo voltage;
    // The frequency is attached to the raw voltage channel, so that channel must have been added
    // before; without it no frequency is stored and no parameter id is drawn.
    const bool hasVoltage = entry->channelInfoBySemantic(ChannelSemantic::VoltageRaw, voltage);
    Io::LineReader reader(&file);
    const char* raw = nullptr;
    int length = 0;
    // The frequency is a header field: the header ends with the line that opens the data, and
    // the data lines (a table may hold millions) are not read here, in the GUI thread.
    bool headerEnded = false;
    while (!headerEnded && reader.nextLine(raw, length)) {
        // The flag is set before the line is examined, so a frequency on the marker line itself is
        // still read. Each frequency found in the header adds its own parameter.
        headerEnded = Io::isSectionMarker(raw, length);
        if (!Io::mayHoldFrequency(raw, length))
            continue;
        double hertz = 0;
        if (!Io::readFrequency(QString::fromLocal8Bit(raw, length), hertz) || !hasVoltage)
            continue;
        entry->addParameter(ParameterHelper::frequency(m_session->nextParameterId(), voltage.id),
                            hertz);
    }
    noteReadError(reader, path, entry);
}

} // namespace OndixImporter
