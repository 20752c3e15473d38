/*
 * Lets tests compare what a C++ serializer read from or wrote to an exchange document with what a
 * Python script says about the same document. On the reading side a document goes through the
 * serializer while warnings are recorded, and the resulting tree and log are flattened into text
 * lines. Random UUIDs can then be turned into stable labels, and the script's output is filtered
 * down to the lines that count. On the writing side a fully populated tree is built in memory, and
 * the script can be asked for deviations in the document written from it. The flattened text is
 * the contract between both languages, so its field order, spacing and number formats must change
 * on both sides together.
 */
#pragma once

// Shared by the exchange-document tests: the reference script (keld_ref.py beside the tests),
// the summary of a read tree in the script's form, and a tree that uses every part of the
// document.

#include "jsonserializer.h"

#include "exchange/cablenode.h"
#include "exchange/dataexchangenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace KeldTest {

// Writes the file, making its folder.
inline bool writeFile(const QString& path, const QByteArray& content)
{
    // The result of mkpath is not looked at, because a folder that could not be made shows up as a
    // failing open below. WriteOnly truncates, so a longer file of the same name leaves no tail
    // behind.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// An unreadable file gives the text "(missing)" and not an empty array, so a comparison can tell
// it from a file that exists and is empty.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Every entry below the folder, relative and sorted; links marked " ->" when asked.
inline QStringList fileTree(const QString& folder, bool markLinks = false)
{
    QStringList entries;
    // Hidden and System widen the listing to dot files and to links whose target is gone, which
    // QDir leaves out by default. FollowSymlinks is not set, so a linked folder is listed as one
    // entry and its contents are not.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << QDir(folder).relativeFilePath(it.filePath()) +
                       (markLinks && it.fileInfo().isSymLink() ? QStringLiteral(" ->") : QString());
    }
    // The iterator returns entries in whatever order the file system has them; sorting makes two
    // listings comparable.
    entries.sort();
    return entries;
}

inline QString scriptPath()
{
    // CORVANE_SOURCE_DIR comes from the build and has to be a string literal, since it is joined
    // to the path by literal concatenation.
    return QStringLiteral(CORVANE_SOURCE_DIR
                          "/tests/plugins/dataExchange/keldataexchange/keld_ref.py");
}

// The defaults describe a run that never took place: not finished and exit code -1. An early
// return therefore cannot be mistaken for a run that ended with 0.
struct ScriptRun
{
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the reference script; a run that does not end within the bound counts as failed.
inline ScriptRun runScript(const QStringList& arguments, int timeoutMs = 120000)
{
    ScriptRun run;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        run.errors = QStringLiteral("python3 not found");
        return run;
    }
    QProcess process;
    process.start(python, QStringList{scriptPath()} + arguments);
    // waitForFinished is also false when the process could not be started, so that case ends here
    // too and not only a timeout.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Collects the killed process, for up to five seconds, before the QProcess goes out of
        // scope; destroying it while the child still runs would warn and block.
        process.waitForFinished(5000);
        run.errors = QStringLiteral("the script did not end");
        return run;
    }
    // A script that crashes has ended but not normally, so finished stays false; the exit code
    // means something only when finished is true.
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The script's deviations of a written document from the written forms; empty when it has none.
inline QString deviationsOf(const QString& documentPath)
{
    const ScriptRun run = runScript({QStringLiteral("check"), documentPath});
    if (run.finished && run.exitCode == 0 && run.output.isEmpty())
        return QString();
    // A missing python3 or a timeout also yields text here, through the errors and the "not
    // finished" suffix, so a run that never took place is not read as a document without
    // deviations.
    return run.output + run.errors + (run.finished ? QString() : QStringLiteral("not finished"));
}

// The log lines a read writes, as (level, text).
struct LogLine
{
    QString level;
    QString text;
};

// Records warnings and critical messages for as long as it lives by replacing Qt's process-wide
// message handler. The handler is a plain function pointer without a context argument, so it finds
// its object through a static pointer; for that reason only one instance may exist at a time.
// Nothing is passed on to the previous handler meanwhile, so messages of the other levels
// disappear. The list has no lock, so logging should stay on one thread during that time.
class LevelLog
{
public:
    LevelLog()
    {
        // Set before the handler is installed, so that the first message to arrive already has a
        // list to go to.
        s_current = this;
        m_previous = qInstallMessageHandler(&LevelLog::handle);
    }
    ~LevelLog()
    {
        // The reverse of the constructor: the old handler is back in place before the pointer is
        // cleared.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // The reference is valid only while this object lives; copy the list to keep it longer.
    const QList<LogLine>& lines() const { return m_lines; }
    bool contains(const QString& text) const
    {
        return std::any_of(m_lines.cbegin(), m_lines.cend(),
                           [&](const LogLine& line) { return line.text.contains(text); });
    }
    int count(const QString& text) const
    {
        return int(std::count_if(m_lines.cbegin(), m_lines.cend(),
                                 [&](const LogLine& line) { return line.text.contains(text); }));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (!s_current)
            return;
        if (type == QtWarningMsg)
            s_current->m_lines.append({QStringLiteral("warning"), message});
        else if (type == QtCriticalMsg)
            s_current->m_lines.append({QStringLiteral("critical"), message});
    }

    // Being inline, this is one variable for the whole program even when several source files
    // include the header.
    static inline LevelLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<LogLine> m_lines;
};

// A message up to its fixed text where what follows is no number, as the script shows it.
inline QString normalisedMessage(const QString& message)
{
    // The tag and the texts below are matched after whitespace has been collapsed, so they must be
    // written with single spaces.
    static const QString tag = QStringLiteral("[JsonSerializer]: ");
    static const QStringList detailed{
        QStringLiteral("No Id found for task"),
        QStringLiteral("Insufficient information to complete TaskNode. Missing cable"),
        QStringLiteral("Could not find all stations."),
        QStringLiteral("Unsafe task path skipped:"),
        QStringLiteral("Unsafe measurement path skipped:"),
        QStringLiteral("Unsafe picture path ignored:"),
    };
    QString text = message.simplified();
    // Everything with this tag is reduced to the tag alone, so such messages are compared by their
    // number and level but not by their wording.
    if (text.startsWith(QLatin1String("[JsonHelpers]:")))
        return QStringLiteral("[JsonHelpers]:");
    for (const QString& fixed : detailed) {
        if (text.startsWith(tag + fixed))
            return tag + fixed;
    }
    // Cut only when a quoted value follows. With cable, a message ending in type "abc" becomes
    // "[JsonSerializer]: Could not extract cable type", whereas one that goes on with a number
    // such as 9 is returned whole, so the number is still compared.
    for (const QString& kind : {QStringLiteral("cable"), QStringLiteral("segment")}) {
        const QString fixed = tag + QStringLiteral("Could not extract %1 type").arg(kind);
        if (text.startsWith(fixed + QStringLiteral(" \"")))
            return fixed;
    }
    return text;
}

// Borrows Qt's JSON escaping. A document needs an array or object at its top, so the text is
// wrapped in an array and the brackets are cut off again: ab becomes ["ab"], six bytes, and mid(1,
// 4) leaves "ab" with its quotes. Line breaks inside a text come out escaped, which keeps each
// record on one summary line.
inline QString quoted(const QString& text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Seventeen significant digits tell any two different doubles apart, so a value that lost
// precision on its way through the document shows up. 0.25 prints as 0.25, but 0.1 prints as
// 0.10000000000000001.
inline QString real(double value)
{
    return QString::asprintf("%.17g", value);
}

inline QString when(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("-");
}

// Seconds are left out, so 07:08:09 prints as 07:08 and a difference below the minute goes
// unnoticed. An invalid time prints as "-", the same as an invalid date.
inline QString when(const QDateTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QStringLiteral("-");
}

// QUuid writes lower-case hex digits in braces, the form that the patterns in labelled() and
// literalUuids() look for. A null UUID prints as zeros and not as "-".
inline QString uuidText(const QUuid& uuid)
{
    return uuid.toString();
}

inline QString stationLine(const QString& prefix, const QSharedPointer<StationNode>& station,
                           const QString& folder)
{
    if (!station)
        return prefix + QStringLiteral(" -");
    const StationRecord& r = station->record();
    QString picture = r.imagePath;
    // Makes the picture path relative, so the summary does not depend on where the test folder
    // lies. The slash is part of the comparison so that with the folder /a/export a picture in
    // /a/export2 keeps its full path.
    if (picture.startsWith(folder + QLatin1Char('/')))
        picture = picture.mid(folder.size() + 1);
    // Nine strings go into the first call and the last two into a second. Each call fills the
    // lowest-numbered placeholders still left, so the arguments must stay in the order of the
    // numbers.
    return QStringLiteral("%1 %2 location=%3 city=%4 description=%5 imagepath=%6 imagedata=%7 "
                          "switchgear=%8/%9 termination=%10/%11")
        .arg(prefix, uuidText(r.uuid), quoted(r.location), quoted(r.city), quoted(r.description),
             quoted(picture), quoted(r.imageData), quoted(r.switchgearName),
             uuidText(r.switchgearUuid))
        .arg(quoted(r.terminationName), uuidText(r.terminationUuid));
}

inline QStringList evaluationLines(const QSharedPointer<EvaluationNode>& evaluation)
{
    if (!evaluation)
        return {QStringLiteral(" evaluation -")};
    const EvaluationRecord& r = evaluation->record();
    QStringList lines{
        QStringLiteral(" evaluation auto=%1 old=%2 model=%3 task=%4 cable=%5 "
                       "comment=%6 time=%7")
            .arg(r.automatic)
            .arg(r.oldCable)
            .arg(r.eventselectionmodel)
            .arg(uuidText(r.taskID), uuidText(r.cableID), quoted(r.comment), when(r.measureTime))};
    // Phases are sorted so that the lines do not depend on the container's key order; the values
    // within one phase keep the order they are stored in, and a difference there counts.
    QList<int> phases = r.values.keys();
    std::sort(phases.begin(), phases.end());
    for (int phase : phases) {
        QStringList items;
        for (const RatingValue& value : r.values.value(phase))
            items << QStringLiteral("%1 %2 %3")
                         .arg(value.kind)
                         .arg(uuidText(value.id), real(value.value));
        lines << QStringLiteral("  values %1: %2").arg(phase).arg(items.join(QStringLiteral("; ")));
    }
    return lines;
}

// The tree as the script prints it, before made-up UUIDs become labels.
inline QStringList summaryOf(const DataExchangeNode& root, const QString& documentPath,
                             const QList<LogLine>& log)
{
    // The inner QFileInfo gives the document's folder, the outer one resolves links in it. Picture
    // paths lose this prefix only when they are in the same resolved form.
    const QString folder = QFileInfo(QFileInfo(documentPath).absolutePath()).canonicalFilePath();
    QStringList out{QStringLiteral("state %1").arg(root.state())};
    for (const QSharedPointer<CableNode>& cable : root.collectChildren<CableNode>(false)) {
        const CableRecord& r = cable->record();
        out << QStringLiteral("cable %1 version=%2 number=%3 location=%4 owner=%5 comment=%6 "
                              "type=%7 voltage=%8 length=%9 importance=%10 installed=%11 "
                              "modified=%12 termA=%13 termB=%14 swA=%15 swB=%16")
                   .arg(uuidText(r.uuid))
                   .arg(r.fileVersion)
                   .arg(quoted(r.number), quoted(r.location), quoted(r.owner), quoted(r.comment))
                   .arg(r.cableType)
                   .arg(real(r.operationVoltage))
                   .arg(r.length)
                   .arg(r.importance)
                   .arg(when(r.installationDate), when(r.lastModified), uuidText(r.terminationA),
                        uuidText(r.terminationB), uuidText(r.switchgearA), uuidText(r.switchgearB));
        out << stationLine(QStringLiteral(" stationA"), cable->stationA(), folder);
        out << stationLine(QStringLiteral(" stationB"), cable->stationB(), folder);
        QList<int> phases = cable->phases();
        std::sort(phases.begin(), phases.end());
        for (int phase : phases) {
            out << QStringLiteral(" phase %1").arg(phase);
            for (const QSharedPointer<const SegmentNode>& segment : cable->segments(phase)) {
                const SegmentRecord& s = segment->record();
                out << QStringLiteral("  segment %1 length=%2 joint=%3 text=%4 installed=%5")
                           .arg(uuidText(s.uuid))
                           .arg(s.length)
                           .arg(s.isJoint ? 1 : 0)
                           .arg(quoted(s.descriptionalText), when(s.installationDate));
                const QSharedPointer<SegmentDescriptionNode> d = segment->segmentDescription();
                // A segment without a description still gets a line, so the loss of one appears as
                // a changed line and not as a missing one.
                if (!d) {
                    out << QStringLiteral("   description -");
                    continue;
                }
                out << QStringLiteral("   description %1 name=%2 type=%3 velocity=%4 "
                                      "insulation=%5")
                           .arg(uuidText(d->uuid()), quoted(d->record().name))
                           .arg(d->record().segmentType)
                           .arg(real(d->record().velocity), uuidText(d->record().isolationUuid));
            }
        }
        out << evaluationLines(cable->evaluation());
    }
    for (const QSharedPointer<TaskNode>& task : root.collectChildren<TaskNode>(false)) {
        // One the reader skipped is kept only so that the import can name it; the script
        // drops it.
        if (!task->problem().isEmpty())
            continue;
        const TaskRecord& r = task->record();
        QStringList levels;
        for (auto it = r.sensitivityLevels.constBegin(); it != r.sensitivityLevels.constEnd(); ++it)
            levels << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
        QStringList devices;
        for (const QUuid& device : r.deviceUuids)
            devices << uuidText(device);
        out << QStringLiteral("task %1 created=%2 tester=%3 path=%4 comment=%5 recommendation=%6 "
                              "devices=%7 paths=%8 levels=%9 software=%10 system=%11 serial=%12 "
                              "calibration=%13")
                   .arg(uuidText(r.uuid), when(r.createdAt), quoted(r.tester), quoted(r.path),
                        quoted(r.comment), quoted(r.recommendation), devices.join(QLatin1Char(',')),
                        quoted(r.measurementPaths.join(QLatin1Char(','))),
                        levels.join(QLatin1Char(',')))
                   .arg(quoted(r.softwareVersion), quoted(r.systemType), quoted(r.serialNumber),
                        when(r.calibrationDate));
        // Only the identity is printed, because the cable's own lines stand above; this checks
        // that the task is tied to the right one.
        const QSharedPointer<CableNode> cable = task->cable();
        out << QStringLiteral(" cable %1").arg(cable ? uuidText(cable->uuid()) : "-");
        out << stationLine(QStringLiteral(" station"), task->station(), folder);
        // A report is printed below each task that carries it, so one shared by two tasks appears
        // twice.
        for (const QSharedPointer<ReportNode>& report : task->collectChildren<ReportNode>(false)) {
            QStringList tasks;
            for (const QUuid& id : report->record().taskUuids)
                tasks << uuidText(id);
            out << QStringLiteral(" report %1 created=%2 file=%3 tasks=%4")
                       .arg(uuidText(report->uuid()), when(report->record().createdAt),
                            quoted(report->record().filePath), tasks.join(QLatin1Char(',')));
        }
        for (const QSharedPointer<MeasurementNode>& measurement :
             task->collectChildren<MeasurementNode>(false)) {
            // One the reader skipped is kept only so that the import can name it; the script
            // drops it, with the same warning.
            if (!measurement->problem().isEmpty())
                continue;
            const MeasurementInfo& m = measurement->info();
            out << QStringLiteral(" measurement %1 created=%2 path=%3 semantic=%4")
                       .arg(uuidText(m.uuid), when(m.createdAt), quoted(m.name))
                       .arg(m.semantic);
        }
        out << evaluationLines(task->evaluation());
    }
    QStringList messages;
    for (const LogLine& line : log)
        messages << QStringLiteral("log %1 %2").arg(line.level, normalisedMessage(line.text));
    // Sorted after normalising, so the order in which messages were logged does not matter.
    // Duplicates stay, so a warning given twice differs from one given once.
    messages.sort();
    return out + messages;
}

// UUIDs that are not among the literal ones become G1, G2, ... in order of appearance.
inline QStringList labelled(const QStringList& lines, const QSet<QString>& literal)
{
    static const QRegularExpression uuid(
        QStringLiteral("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}"));
    // The labels are kept across all lines, so a UUID that returns further down gets the same
    // label and references between records are still compared. Numbers follow first appearance, so
    // two summaries match only when their records come in the same order.
    QHash<QString, QString> labels;
    QStringList result;
    for (const QString& line : lines) {
        QString out;
        int last = 0;
        auto matches = uuid.globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            out += line.mid(last, match.capturedStart() - last);
            const QString text = match.captured();
            // The null UUID fits the pattern as well; unless it is among the literal ones it is
            // labelled like any other.
            if (literal.contains(text)) {
                out += text;
            } else {
                // The size is taken before the insertion: with an empty table the first unknown
                // UUID becomes G1, the next one G2.
                if (!labels.contains(text))
                    labels.insert(text, QStringLiteral("G%1").arg(labels.size() + 1));
                out += labels.value(text);
            }
            last = match.capturedEnd();
        }
        // The text after the last match; for a line without a UUID this is the whole line.
        out += line.mid(last);
        result << out;
    }
    return result;
}

// The literal UUIDs of a summary of the script: every braced UUID it prints.
inline QSet<QString> literalUuids(const QStringList& lines)
{
    // Must stay the same pattern as in labelled(). A form found by only one of them would be
    // labelled although the script printed it literally.
    static const QRegularExpression uuid(
        QStringLiteral("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}"));
    QSet<QString> result;
    for (const QString& line : lines) {
        auto matches = uuid.globalMatch(line);
        while (matches.hasNext())
            result.insert(matches.next().captured());
    }
    return result;
}

// The lines of the script's summary that are compared (its "#" notes left out).
inline QStringList comparedLines(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // Empty lines go too, among them the one that split() leaves after the final line break.
        // Only a "#" in the first column marks a note.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            lines << line;
    }
    return lines;
}

// Reads a document as the program's import does: the cable facet, then a task facet, with one
// serializer into one tree.
inline QStringList readSummary(JsonSerializer& serializer, DataExchangeNode& root,
                               const QString& documentPath, int facet)
{
    // Created before the first read so that the messages of both reads land in one list; the
    // handler stays in place until the summary has been built.
    LevelLog log;
    // An odd facet needs the cables in the tree first. When the cable read fails, the second read
    // is skipped and the summary shows the tree as that failure left it. An even facet is read
    // alone.
    if (facet % 2 == 1) {
        if (serializer.read(documentPath, root, JsonSerializer::CableFacet))
            serializer.read(documentPath, root, facet);
    } else {
        serializer.read(documentPath, root, facet);
    }
    return summaryOf(root, documentPath, log.lines());
}

// Two three-core cables that share their stations and a description, each rated, and two tasks
// on them with measurements of both kinds, devices, levels, device texts, ratings and a report
// that both tasks share. Task folders are named "Task_1" and "Task_2".
struct RichTree
{
    // The identities are made anew for each instance, so two instances never print alike without
    // labelling. The lists below keep them in creation order for tests that look records up.
    DataExchangeNode root;
    QList<QUuid> cables;
    QList<QUuid> tasks;
    QUuid report = QUuid::createUuid();

    RichTree()
    {
        StationRecord north;
        north.uuid = QUuid::createUuid();
        north.location = "North";
        north.city = "Town";
        north.description = "North yard";
        north.imageData = "iVBORw0KGgo=";
        StationRecord south;
        south.uuid = QUuid::createUuid();
        south.location = "South";
        south.city = "Town";
        south.description = "South yard";
        // One node for each station and each description, handed to both cables, so a writer meets
        // the same object more than once.
        const auto stationA = QSharedPointer<StationNode>::create(north);
        const auto stationB = QSharedPointer<StationNode>::create(south);
        SegmentDescriptionRecord cableType;
        cableType.uuid = QUuid::createUuid();
        cableType.isolationUuid = QUuid::createUuid();
        cableType.name = "NA2XS2Y 1x150";
        cableType.segmentType = 1;
        cableType.velocity = 1.7e8;
        SegmentDescriptionRecord jointType;
        jointType.uuid = QUuid::createUuid();
        jointType.name = "Slip-on joint";
        jointType.segmentType = 2;
        const auto cableDescription = QSharedPointer<SegmentDescriptionNode>::create(cableType);
        const auto jointDescription = QSharedPointer<SegmentDescriptionNode>::create(jointType);

        for (int c = 0; c < 2; ++c) {
            CableRecord record;
            record.uuid = QUuid::createUuid();
            record.number = QStringLiteral("K %1").arg(c + 1);
            record.location = "Town";
            record.comment = "laid 2001";
            record.owner = "Grid";
            record.terminationA = QUuid::createUuid();
            record.terminationB = QUuid::createUuid();
            // switchgearB is left unset, so each cable has one end with a switchgear and one
            // without.
            record.switchgearA = QUuid::createUuid();
            record.cableType = c == 0 ? 2 : 3;
            record.operationVoltage = 12.7;
            // Three phases of 250, which agrees with the segments below: 125, a joint of 0 and 125
            // again in each phase.
            record.length = 3 * 250;
            record.importance = 2;
            record.installationDate = QDate(2001, 2, 3);
            record.lastModified = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
            auto cable = QSharedPointer<CableNode>::create(record);
            cable->setStationA(stationA);
            cable->setStationB(stationB);
            EvaluationRecord rating;
            rating.automatic = 1;
            rating.eventselectionmodel = 2;
            rating.cableID = record.uuid;
            rating.comment = "cable rating";
            rating.measureTime = QDateTime(QDate(2024, 5, 7), QTime(8, 9));
            for (int phase = 0; phase < 3; ++phase) {
                // Five ratings for each phase, tied to the cable by the UUIDs of its ends and
                // segments. For phase 1 the values are 2.5, 0.25, 0, 0.5 and 1, so a mix-up of
                // phases or segments changes the text.
                QList<RatingValue> values;
                values.append({record.terminationA, 1.5 + phase, RatingValue::TerminationA});
                values.append({record.terminationB, 0.25, RatingValue::TerminationB});
                for (int s = 0; s < 3; ++s) {
                    SegmentRecord segment;
                    segment.uuid = QUuid::createUuid();
                    segment.phase = phase;
                    segment.isJoint = s == 1;
                    segment.length = segment.isJoint ? 0 : 125;
                    segment.installationDate = QDate(2001 + s, 1, 1);
                    auto node = QSharedPointer<SegmentNode>::create(segment);
                    node->setSegmentDescription(segment.isJoint ? jointDescription
                                                                : cableDescription);
                    cable->addSegment(node);
                    values.append({segment.uuid, 0.5 * s, RatingValue::Segment});
                }
                rating.values.insert(phase, values);
            }
            cable->setEvaluation(QSharedPointer<EvaluationNode>::create(rating));
            root.appendCable(cable);
            cables << record.uuid;
        }

        ReportRecord reportRecord;
        reportRecord.uuid = report;
        reportRecord.createdAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0));
        reportRecord.filePath = "Task_1/Report.pdf";
        // Both task UUIDs have to exist before the report is built, since its record names them;
        // the tasks themselves are created later with these UUIDs.
        for (int t = 0; t < 2; ++t)
            tasks << QUuid::createUuid();
        reportRecord.taskUuids = tasks;
        const auto reportNode = QSharedPointer<ReportNode>::create(reportRecord);
        // Task t takes cable t from this list, so both cables must already be in the root.
        const QList<QSharedPointer<CableNode>> cableNodes = root.collectChildren<CableNode>(false);
        for (int t = 0; t < 2; ++t) {
            TaskRecord record;
            record.uuid = tasks.at(t);
            record.createdAt = QDateTime(QDate(2024, 5, 8), QTime(9, 10, 11));
            record.tester = "Ann";
            record.path = QStringLiteral("Task_%1").arg(t + 1);
            record.comment = "task comment";
            record.recommendation = "renew joint";
            record.deviceUuids = {QUuid::createUuid(), QUuid::createUuid()};
            record.sensitivityLevels = {{0, 5}, {1, 7}, {2, 12}};
            record.softwareVersion = "4.4.2";
            record.systemType = "Test van";
            record.serialNumber = "SN 7";
            record.calibrationDate = QDateTime(QDate(2024, 1, 2), QTime(3, 4));
            auto task = QSharedPointer<TaskNode>::create(record);
            const QSharedPointer<CableNode> cable = cableNodes.at(t);
            task->setCable(cable);
            // The tasks stand at opposite ends of their cables, so a reader that picks the same
            // end every time is noticed.
            task->setStation(t == 0 ? cable->stationA() : cable->stationB());
            EvaluationRecord rating;
            rating.oldCable = 1;
            rating.taskID = record.uuid;
            rating.cableID = cable->uuid();
            rating.measureTime = QDateTime(QDate(2024, 5, 9), QTime(10, 11));
            // Deliberately sparse beside the cable's rating: one phase and one value, on a segment
            // that already exists in the cable.
            rating.values.insert(
                1, {{cable->segments(1).first()->record().uuid, 3.5, RatingValue::Segment}});
            task->setEvaluation(QSharedPointer<EvaluationNode>::create(rating));
            // The same node goes below both tasks, not a copy for each.
            task->addChild(reportNode);
            // Neither these numbers nor the times made from them ascend: 9:22, 9:27, 9:23. A
            // reader or writer that sorts measurements therefore changes the summary.
            for (int semantic : {2, 7, 3}) {
                MeasurementInfo info;
                info.uuid = QUuid::createUuid();
                info.semantic = semantic;
                info.name = QStringLiteral("%1/Measurement_%2").arg(record.path).arg(semantic);
                info.createdAt = QDateTime(QDate(2024, 5, 8), QTime(9, 20 + semantic));
                auto measurement = QSharedPointer<MeasurementNode>::create();
                measurement->setInfo(info);
                task->addMeasurement(measurement);
            }
            root.appendTask(task);
        }
    }

    // The folders the tasks and measurements name, below the document's folder.
    bool makeFolders(const QString& folder) const
    {
        // mkpath makes missing parent folders too and accepts ones that exist, so repeated calls
        // do no harm. The first failure ends the loop and leaves the folders made so far.
        for (const QSharedPointer<TaskNode>& task : root.collectChildren<TaskNode>(false)) {
            for (const QSharedPointer<MeasurementNode>& measurement :
                 task->collectChildren<MeasurementNode>(false)) {
                if (!QDir(folder).mkpath(measurement->path()))
                    return false;
            }
        }
        return true;
    }
};

} // namespace KeldTest
