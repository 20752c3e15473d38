// Reading "data.keld": the frame, then per facet the stations, insulations, descriptions and
// cables, or the stations, reports and tasks. A fault in one element skips or defaults that
// element only; nothing that is read is trusted to stay inside the document's folder.

#include "jsonserializer.h"

#include "jsonhelpers.h"

#include "data/pathguard.h"
#include "exchange/cablenode.h"
#include "exchange/dataexchangenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentisolationnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <iterator>

namespace {

const char* const Tag = "[JsonSerializer]: ";

// The categories keep the integer identities of version 2 apart: station 3 and cable 3 get
// different UUIDs. The place that reads an object and each place that refers to it have to use the
// same constant, or the reference leads to a UUID that nothing has.
const QString StationCategory = QStringLiteral("station");
const QString CableCategory = QStringLiteral("cable");
const QString DescriptionCategory = QStringLiteral("segmentDescription");
const QString InsulationCategory = QStringLiteral("segmentIsolation");

// Identities of built-in switchgears, terminations and insulations that older programs used, and
// the ones that replaced them.
const QHash<QUuid, QUuid>& switchgearReplacements()
{
    // Old identity first, its replacement second. None of the replacements is itself an old
    // identity in this table, so a single lookup in replaced() is enough; a new row has to keep it
    // that way.
    static const QHash<QUuid, QUuid> table{
        {QUuid("{4EE60B37-C534-4CAC-9A4E-879E930E5B41}"),
         QUuid("{210d4c62-6512-474f-be59-9a36faf651ad}")},
        {QUuid("{FB7EF08F-59ED-46CC-80E7-6AA15C7F33EB}"),
         QUuid("{aece3e84-1d24-422b-9886-f761c84d949c}")},
        {QUuid("{1ED7571E-2129-4DD3-9E6A-6BF167D46A5D}"),
         QUuid("{eac9d561-33ad-427a-96e4-281fed01593c}")},
    };
    return table;
}

const QHash<QUuid, QUuid>& terminationReplacements()
{
    // Same layout and same rule as for the switchgears. Parsing ignores letter case, so the mixed
    // spelling of the rows has no effect on the lookup.
    static const QHash<QUuid, QUuid> table{
        {QUuid("{69351EA7-CE26-4770-90FF-BBC66A5D10C9}"),
         QUuid("{f7e9e4d2-76dd-4fc1-b6d3-2371d451fbeb}")},
        {QUuid("{3D262BC0-4CD5-46E6-A09E-95ED4515EA75}"),
         QUuid("{5c1e2bd5-da3c-4005-8f1b-a4f9acf57de7}")},
        {QUuid("{4626E1B8-403B-4568-B8D7-20454E9A1A58}"),
         QUuid("{d6f928c7-f1a7-4d06-84b3-817c0a720dff}")},
        {QUuid("{66C6C32C-EF9E-4B9C-A721-890577103688}"),
         QUuid("{e7058423-bda0-4432-8a1b-0fcfc3f3368d}")},
        {QUuid("{15C01247-20BF-48E0-9C1B-9E65F459D0E7}"),
         QUuid("{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}")},
    };
    return table;
}

const QHash<QUuid, QUuid>& insulationReplacements()
{
    // Used for version 2 insulations only. The five replacements are the same UUIDs that
    // builtInInsulation() gives for 1 to 5, so an insulation named by its old UUID and one named
    // by its number end up as one.
    static const QHash<QUuid, QUuid> table{
        {QUuid("{C4FB6739-98CE-46B2-ABDE-A8F4F3E325D2}"),
         QUuid("{5bd7187b-a313-44df-a2de-e7003fe33e7d}")},
        {QUuid("{08D6B7AF-FA99-4296-A141-86B0E66BDC53}"),
         QUuid("{9e942235-9d3b-4baa-8e84-bab5d8311e59}")},
        {QUuid("{802CB412-638E-47A9-9396-7EEBD257017F}"),
         QUuid("{8b49cf33-5a01-4996-ae0c-61565844d1af}")},
        {QUuid("{F8A6F9B8-5889-4BFD-B89E-C3B565EED695}"),
         QUuid("{2d75a45d-9222-4748-a875-d3627eaa81ea}")},
        {QUuid("{18ED3483-43C8-4E79-A20A-EC6B4D1F50EA}"),
         QUuid("{cf88ec6a-643a-429f-ab7a-376df6eb1ad8}")},
    };
    return table;
}

// Old documents name the built-in insulations by number: Unknown, XLPE, PE, PILC, EPR, PVC, Mixed.
QUuid builtInInsulation(int id)
{
    // The position in the table is the number in the document, so rows may not be reordered, and a
    // new one can only go at the end.
    static const QUuid table[] = {
        QUuid("{43186217-0E5C-47C8-B00A-C4B186CA2CDA}"),
        QUuid("{9e942235-9d3b-4baa-8e84-bab5d8311e59}"),
        QUuid("{8b49cf33-5a01-4996-ae0c-61565844d1af}"),
        QUuid("{5bd7187b-a313-44df-a2de-e7003fe33e7d}"),
        QUuid("{2d75a45d-9222-4748-a875-d3627eaa81ea}"),
        QUuid("{cf88ec6a-643a-429f-ab7a-376df6eb1ad8}"),
        QUuid("{74922196-D604-4B23-9ABE-35244B4F2E4A}"),
    };
    // Numbers outside the table, 7 or -1 for example, give the null UUID instead of reading past
    // its end.
    return id >= 0 && id < int(std::size(table)) ? table[id] : QUuid();
}

// A UUID without a replacement comes back unchanged, and so does the null UUID, so callers need no
// check first.
QUuid replaced(const QHash<QUuid, QUuid>& table, const QUuid& uuid)
{
    return table.value(uuid, uuid);
}

// A missing member and one that is no text both give the empty text.
QString text(const QJsonObject& object, const QString& key)
{
    return object.value(key).toString();
}

// The default also stands in for a member that is no number or no whole one: 2.5 and the text "3"
// both give "missing". Callers that have to tell a missing number from 0 pass -1.
int integer(const QJsonObject& object, const QString& key, int missing = 0)
{
    return object.value(key).toInt(missing);
}

// Text that is no UUID gives the null UUID, which the caller has to check where it matters.
QUuid uuidOf(const QJsonValue& value)
{
    return QUuid(value.toString());
}

// Together with group B this decides which measurements are kept. 1, 8 and 9 belong to neither
// group, and 0 counts as undefined.
bool isMeasurementGroupA(int semantic)
{
    return semantic == 2 || semantic == 3;
}

bool isMeasurementGroupB(int semantic)
{
    return (semantic >= 4 && semantic <= 7) || semantic == 10 || semantic == 11;
}

// A measurement folder of a task lies directly in the task's folder, by its text as well as where
// it resolves: a measurement anywhere else would be staged, and committed, into another folder.
// Empty when the path is safe, else why not.
QString measurementPathProblem(const QString& folder, const QString& taskPath, const QString& path)
{
    // With the task path "T1" the prefix is "T1/", so "T1/M1" leaves the name "M1". "T10/M1" does
    // not start with the prefix and "T1/a/M1" leaves a slash in the name, and both are refused.
    // The slash in the prefix is what keeps "T1" from matching "T10".
    const QString prefix = taskPath + QLatin1Char('/');
    const QString name = path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
    // Both separators are checked, since a backslash also parts folders on Windows. The two texts
    // go into the message in one arg() call, so a "%2" inside a path is not taken for a
    // placeholder.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
        return QStringLiteral("the path %1 is no folder of its task's folder %2")
            .arg(path, taskPath);
    // The text alone says nothing about where the path leads on the disk, so it is checked against
    // the document's folder as well.
    const PathGuard::Verdict verdict = PathGuard::checkRead(folder, path);
    return verdict.allowed ? QString() : verdict.reason;
}

// A task whose folder cannot be read: known with what identifies it and why, and nothing else,
// so that the import names and rejects it.
QSharedPointer<TaskNode> skippedTask(const TaskRecord& record,
                                     const QSharedPointer<CableNode>& cable,
                                     const QSharedPointer<StationNode>& station,
                                     const QString& problem)
{
    // The record is copied as far as the caller has filled it, so fields read after the point of
    // rejection keep their defaults. Cable and station may be null and are then left unset.
    auto task = QSharedPointer<TaskNode>::create(record);
    if (cable)
        task->setCable(cable);
    if (station)
        task->setStation(station);
    task->setProblem(problem);
    return task;
}

} // namespace

// Checks the facet, the file, the root object and the version in this order and sets a state of
// its own for each failure, so the caller can tell them apart. The tables are touched only after
// all checks have passed. Reading both facets takes two calls on the same serializer, the cable
// facet first, because the tasks look their cables up in m_cables.
bool JsonSerializer::read(const QString& filePath, DataExchangeNode& node, int facet)
{
    // 0 is the cable facet and odd numbers are the task facet, so 2 and 4 are refused here before
    // the file is opened.
    if (facet != CableFacet && facet % 2 == 0) {
        qWarning().noquote() << Tag << "No facette to read specified.";
        node.setState(DataExchangeNode::NoFacet);
        return false;
    }
    QJsonDocument document;
    if (!JsonHelpers::readJsonFile(filePath, document)) {
        node.setState(DataExchangeNode::NotParsed);
        return false;
    }
    // A document with an array at the top gives an empty object here and so ends in RootEmpty, not
    // in NotParsed.
    const QJsonObject root = document.object();
    if (root.isEmpty()) {
        qWarning().noquote() << Tag << "Root Object is empty!";
        node.setState(DataExchangeNode::RootEmpty);
        return false;
    }
    const FileVersion version = FileVersion::fromRoot(root);
    // Only the lower limit is checked here. For a version above 4 the readers of insulations,
    // descriptions, cables and tasks log a warning and take nothing over.
    if (version.version < 2) {
        qCritical().noquote() << Tag << "FileVersion not supported!";
        node.setState(DataExchangeNode::VersionNotSupported);
        return false;
    }
    // Has to be set before readStations(), which checks picture paths against it; measurement
    // paths are checked against it later.
    m_documentFolder = QFileInfo(filePath).absolutePath();
    // Needed by both facets, since cables and tasks both look stations up. The second pass
    // replaces the station nodes in the table by new ones with the same UUIDs; for version 2 the
    // integer table sees to that.
    readStations(version, root);
    if (facet == CableFacet) {
        // The order counts for version 2. Insulations register their numbers first, so that number
        // 1 stands for its built-in UUID when a description refers to it; otherwise that reference
        // would create a random UUID. Segments in turn need the descriptions in the table.
        readSegmentIsolations(version, root);
        readSegmentDescriptions(version, root);
        readCables(version, root, node);
    } else {
        // Reports come first because a task only lists their UUIDs and takes the nodes from
        // m_reports.
        readReports(version, root);
        readTasks(version, root, node, m_documentFolder);
    }
    node.setState(DataExchangeNode::Read);
    return true;
}

// The first call for a number fixes its UUID, whether it comes from the object itself or from a
// reference to it. With no suggestion, station 3 gets a new UUID U; a later call with any
// suggestion returns U and overwrites that suggestion with U.
QUuid JsonSerializer::convertIntToUuid(const QString& category, int id, QUuid& suggestion)
{
    QHash<int, QUuid>& table = m_integerIds[category];
    auto entry = table.find(id);
    if (entry == table.end())
        entry = table.insert(id, suggestion.isNull() ? QUuid::createUuid() : suggestion);
    // Because of this, a variable passed as "no suggestion" holds a UUID afterwards and has to be
    // reset to null before it serves for another number.
    suggestion = *entry;
    qDebug() << Tag << "Convert Int To Uuid" << category << id << *entry;
    return *entry;
}

void JsonSerializer::readStations(const FileVersion& version, const QJsonObject& root)
{
    const QJsonArray stations = JsonHelpers::array(root, QStringLiteral("stations"));
    if (stations.isEmpty()) {
        qWarning().noquote() << Tag << "No stations to read";
        return;
    }
    // Each element becomes one node in m_stations. An element that is no object reads as an empty
    // one, so its fields take their defaults.
    for (const QJsonValue& element : stations) {
        const QJsonObject object = element.toObject();
        StationRecord record;
        // Version 2 identifies stations by number and keeps switchgear and termination in the
        // station; readCables copies these two UUIDs to the cable's ends.
        if (version.version == 2) {
            const int id = integer(object, QStringLiteral("id"));
            record.location = text(object, QStringLiteral("location"));
            record.imagePath = text(object, QStringLiteral("imagepath"));
            record.imageData = text(object, QStringLiteral("imagedata"));
            record.description = text(object, QStringLiteral("descriptionalText"));
            // When the member is missing or no text, the literal given here becomes the name; the
            // termination works the same way.
            record.switchgearName = object.value(QStringLiteral("switchgear"))
                                        .toString(QStringLiteral("switchgearName"));
            record.terminationName = object.value(QStringLiteral("termination"))
                                         .toString(QStringLiteral("terminatorName"));
            JsonHelpers::uuid(object, QStringLiteral("switchgearUuid"), record.switchgearUuid);
            JsonHelpers::uuid(object, QStringLiteral("terminatorUuid"), record.terminationUuid);
            // A station the program already holds under the same location and description lends
            // its UUID, so the import meets the existing one. If there is none, the null value
            // lets the conversion create a UUID.
            QUuid suggestion = m_knownStations.value(record.location + record.description);
            record.uuid = convertIntToUuid(StationCategory, id, suggestion);
        } else {
            JsonHelpers::uuid(object, QStringLiteral("id"), record.uuid);
            JsonHelpers::uuid(object, QStringLiteral("switchgearId"), record.switchgearUuid);
            JsonHelpers::uuid(object, QStringLiteral("terminationId"), record.terminationUuid);
            record.location = text(object, QStringLiteral("location"));
            record.city = text(object, QStringLiteral("city"));
            record.imagePath = text(object, QStringLiteral("imagepath"));
            record.imageData = text(object, QStringLiteral("imagedata"));
            record.description = text(object, QStringLiteral("descriptionalText"));
            // Location and description fill each other in, so a station with only the description
            // "Pump house" gets that as its location too. With neither, the city becomes the
            // location and the description stays empty. Version 2 stations are left as they are.
            if (!record.description.isEmpty() && record.location.isEmpty())
                record.location = record.description;
            else if (record.description.isEmpty() && !record.location.isEmpty())
                record.description = record.location;
            else if (record.description.isEmpty() && record.location.isEmpty())
                record.location = record.city;
        }
        // Applied after both branches, so old built-in identities are replaced whatever version
        // names them.
        record.switchgearUuid = replaced(switchgearReplacements(), record.switchgearUuid);
        record.terminationUuid = replaced(terminationReplacements(), record.terminationUuid);
        if (!record.imagePath.isEmpty()) {
            // Only a picture inside the document's folder is ever opened.
            const PathGuard::Verdict verdict =
                PathGuard::checkRead(m_documentFolder, record.imagePath);
            // An allowed path may still lead to nothing or to a folder, so the file is checked
            // too. The record then holds the absolute path; in all other cases the path is emptied
            // and the station is kept without its picture.
            if (verdict.allowed && QFileInfo(verdict.absolutePath).isFile()) {
                record.imagePath = verdict.absolutePath;
            } else {
                qWarning() << Tag << "Unsafe picture path ignored:" << record.imagePath;
                record.imagePath.clear();
            }
        }
        // insert() replaces an entry with the same UUID, so of several stations with one identity
        // the last one stays, unlike with descriptions and insulations.
        m_stations.insert(record.uuid, QSharedPointer<StationNode>::create(record));
    }
}

void JsonSerializer::readReports(const FileVersion&, const QJsonObject& root)
{
    for (const QJsonValue& element : JsonHelpers::array(root, QStringLiteral("reports"))) {
        const QJsonObject object = element.toObject();
        ReportRecord record;
        // Without a UUID no task could refer to the report, so it is dropped. A faulty date below
        // costs only the date.
        if (!JsonHelpers::readUuid(object, QStringLiteral("uuid"), record.uuid)) {
            qWarning().noquote() << Tag << "Invalid report uuid extracted.";
            continue;
        }
        if (!JsonHelpers::readDateTime(object, QStringLiteral("createdAt"), record.createdAt))
            qWarning().noquote() << Tag << "createdAt"
                                 << "was invalid!";
        record.filePath = text(object, QStringLiteral("filepath"));
        // Entries that are no UUID go into the list as null UUIDs; the list keeps its length and
        // order.
        for (const QJsonValue& task : JsonHelpers::array(object, QStringLiteral("taskUuid")))
            record.taskUuids.append(uuidOf(task));
        // The key is the parsed UUID, so a task finds the report whatever letter case either of
        // them uses.
        m_reports.insert(record.uuid, QSharedPointer<ReportNode>::create(record));
    }
}

// Tells three cases apart for the import: a path that may not be followed, a folder that is not
// there, and something that exists but is no folder. The text returned becomes the problem of a
// skipped task.
QString JsonSerializer::taskFolderProblem(const QString& folder, const QString& path) const
{
    // The check comes before the disk is asked about the path, and the questions below use the
    // absolute path it returns, not the document's text.
    const PathGuard::Verdict verdict = PathGuard::checkRead(folder, path);
    if (!verdict.allowed) {
        qWarning() << Tag << "Unsafe task path skipped:" << path;
        return verdict.reason;
    }
    const QFileInfo info(verdict.absolutePath);
    if (!info.exists())
        return QStringLiteral("the folder %1 is not in the source").arg(path);
    return info.isDir() ? QString() : QStringLiteral("%1 is no folder").arg(path);
}

// Each element ends up as one task in the node, either read in full or made by skippedTask() with
// a reason; none is dropped silently. Cables, stations and reports have to be in the tables
// already.
void JsonSerializer::readTasks(const FileVersion& version, const QJsonObject& root,
                               DataExchangeNode& node, const QString& folder)
{
    if (version.version < 2 || version.version > 4) {
        qWarning().noquote() << Tag << "Version" << version.version << "not supported by"
                             << "JsonSerializer::readTasks";
        return;
    }
    // Counts from 1 and includes skipped tasks, so that the message about a task without an id
    // points at its place in the document.
    int position = 0;
    for (const QJsonValue& element : JsonHelpers::array(root, QStringLiteral("tasks"))) {
        ++position;
        const QJsonObject object = element.toObject();
        TaskRecord record;
        QSharedPointer<CableNode> cable;
        QSharedPointer<StationNode> station;
        if (version.version == 2) {
            QUuid none;
            // A number no cable was registered under gets a new UUID here, which is in no table,
            // so the cable stays null. Version 2 tasks are kept without a cable or a station.
            cable = m_cables.value(
                convertIntToUuid(CableCategory, integer(object, QStringLiteral("cableId")), none));
            // The conversion above has written the cable's UUID into this variable; without the
            // reset a station number met for the first time would take that UUID over.
            none = QUuid();
            station = m_stations.value(convertIntToUuid(
                StationCategory, integer(object, QStringLiteral("stationId")), none));
            // Version 2 tasks may come without a UUID. The new one differs from read to read, so
            // it cannot serve to recognise the task later.
            if (!JsonHelpers::readUuid(object, QStringLiteral("uuid"), record.uuid))
                record.uuid = QUuid::createUuid();
            record.comment = text(object, QStringLiteral("comment"));
            record.tester = text(object, QStringLiteral("tester"));
            record.path = text(object, QStringLiteral("path"));
            record.recommendation = text(object, QStringLiteral("recommendation"));
            // Version 2 is checked here, before its date and devices are read. The later versions
            // are checked further down, once it is known that the task has an id and a cable.
            if (const QString problem = taskFolderProblem(folder, record.path);
                !problem.isEmpty()) {
                node.appendTask(skippedTask(record, cable, station, problem));
                continue;
            }
            if (!JsonHelpers::readDateTime(object, QStringLiteral("createdAt"), record.createdAt))
                qWarning().noquote() << Tag << "createdAt"
                                     << "was invalid!";
            readDeviceUuids(object, record);
        } else {
            JsonHelpers::uuid(object, QStringLiteral("uuid"), record.uuid);
            QUuid cableId;
            QUuid stationId;
            JsonHelpers::uuid(object, QStringLiteral("cableId"), cableId);
            JsonHelpers::uuid(object, QStringLiteral("stationId"), stationId);
            record.recommendation = text(object, QStringLiteral("recommendation"));
            record.path = text(object, QStringLiteral("path"));
            record.tester = text(object, QStringLiteral("tester"));
            record.comment = text(object, QStringLiteral("comment"));
            readSensitivityLevels(version, record, object);
            // Both numbers are needed, since a minor version means something only within its major
            // one.
            if (version.version == 4 && version.versionMinor >= 2) {
                record.softwareVersion = text(object, QStringLiteral("softwareVersion"));
                record.systemType = text(object, QStringLiteral("systemType"));
                record.serialNumber = text(object, QStringLiteral("serialNumber"));
                // The result is ignored because an unknown date is written as an empty text, which
                // does not parse; a warning would appear for each such task.
                JsonHelpers::readDateTime(object, QStringLiteral("calibrationDate"),
                                          record.calibrationDate);
            }
            // A task the document lacks parts of is kept with the reason, so that the import
            // names it: it is never read further.
            if (record.uuid.isNull()) {
                qWarning().noquote() << Tag << "No Id found for task" << object;
                // The node needs an identity even so. Cable and station are left out, although the
                // document may name them.
                record.uuid = QUuid::createUuid();
                node.appendTask(skippedTask(
                    record, nullptr, nullptr,
                    QStringLiteral("task %1 of the document has no id").arg(position)));
                continue;
            }
            // The cable is required from version 3 on, while a missing station is accepted and
            // simply not set on the task.
            cable = m_cables.value(cableId);
            station = m_stations.value(stationId);
            if (!cable) {
                qWarning().noquote()
                    << Tag << "Insufficient information to complete TaskNode. Missing cable"
                    << cableId;
                node.appendTask(skippedTask(
                    record, nullptr, station,
                    QStringLiteral("its cable %1 is not in the document").arg(cableId.toString())));
                continue;
            }
            if (!JsonHelpers::readDateTime(object, QStringLiteral("createdAt"), record.createdAt))
                qWarning().noquote() << Tag << "createdAt"
                                     << "was invalid!";
        }
        // Empty entries and entries that are no text are left out. For versions 3 and 4 this runs
        // before the folder check, so a task skipped for its folder still carries its paths.
        for (const QJsonValue& path :
             JsonHelpers::array(object, QStringLiteral("measurementPaths"))) {
            if (!path.toString().isEmpty())
                record.measurementPaths.append(path.toString());
        }
        if (version.version != 2) {
            // From version 3 on, a task that gets here has an id and a cable, so the import can
            // name both along with the folder's problem.
            if (const QString problem = taskFolderProblem(folder, record.path);
                !problem.isEmpty()) {
                node.appendTask(skippedTask(record, cable, station, problem));
                continue;
            }
            readDeviceUuids(object, record);
        }
        // The record has to be complete by now: readMeasurements takes the task's path from the
        // node's record, not from the document.
        auto task = QSharedPointer<TaskNode>::create(record);
        if (cable)
            task->setCable(cable);
        if (station)
            task->setStation(station);
        readReportUuids(version, object, *task);
        readMeasurements(version, object, *task);
        // Version 2 tasks get no evaluation, not even an empty one.
        if (version.version != 2)
            task->setEvaluation(readEvaluation(object));
        node.appendTask(task);
    }
}

// Unknown and null UUIDs are passed over without a warning. The nodes are shared: two tasks that
// list the same report get the same node.
void JsonSerializer::readReportUuids(const FileVersion&, const QJsonObject& task, TaskNode& node)
{
    for (const QJsonValue& element : JsonHelpers::array(task, QStringLiteral("reportUuids"))) {
        const QUuid uuid = uuidOf(element);
        if (uuid.isNull())
            continue;
        if (const QSharedPointer<ReportNode> report = m_reports.value(uuid))
            node.addChild(report);
    }
}

// Sorts the measurements into kept and refused ones first and adds them to the task afterwards,
// because whether the kept ones count is known only when all have been seen.
void JsonSerializer::readMeasurements(const FileVersion&, const QJsonObject& task, TaskNode& node)
{
    QList<MeasurementInfo> kept;
    // Unsafe ones and those of undefined semantic, with why: never read, but named to the
    // import.
    QList<QPair<MeasurementInfo, QString>> refused;
    // Set by accepted measurements only. If the only one of group B is refused for its path, those
    // of group A are not added either, and just the refused one appears.
    bool groupA = false;
    bool groupB = false;
    for (const QJsonValue& element : JsonHelpers::array(task, QStringLiteral("measurements"))) {
        const QJsonObject object = element.toObject();
        if (object.isEmpty())
            continue;
        MeasurementInfo info;
        // A faulty date is reported but does not cost the measurement.
        if (!JsonHelpers::readDateTime(object, QStringLiteral("createdAt"), info.createdAt))
            qWarning().noquote() << Tag << "createdAt"
                                 << "is invalid!";
        info.name = text(object, QStringLiteral("path"));
        info.semantic = integer(object, QStringLiteral("semantic"));
        JsonHelpers::uuid(object, QStringLiteral("uuid"), info.uuid);
        // The path has to be checked before the semantic: an unsafe path with a semantic outside
        // both groups is dropped without a trace for the import.
        const QString problem =
            measurementPathProblem(m_documentFolder, node.record().path, info.name);
        if (!problem.isEmpty()) {
            qWarning() << Tag << "Unsafe measurement path skipped:" << info.name;
            // Only one the import would take otherwise: it is missed.
            if (isMeasurementGroupA(info.semantic) || isMeasurementGroupB(info.semantic))
                refused.append({info, problem});
            continue;
        }
        // A semantic that is missing or no whole number reads as 0 and ends here too. It is passed
        // on as refused, since it cannot be told which group it belonged to.
        if (info.semantic == 0) {
            qWarning().noquote() << Tag << "Undefined semantic for measurement";
            refused.append({info, QStringLiteral("its semantic is undefined")});
            continue;
        }
        // A defined semantic outside both groups, 8 for instance, is skipped silently: it is
        // neither kept nor reported as refused.
        if (isMeasurementGroupA(info.semantic))
            groupA = true;
        else if (isMeasurementGroupB(info.semantic))
            groupB = true;
        else
            continue;
        kept.append(info);
    }
    // Only a task measured in both kinds of measurement brings its measurements along.
    if (groupA && groupB) {
        // Semantics 2 and 5 set both flags and both measurements are added; 2 and 3 set only the
        // first, and neither is.
        for (const MeasurementInfo& info : qAsConst(kept)) {
            auto measurement = QSharedPointer<MeasurementNode>::create();
            measurement->setInfo(info);
            node.addMeasurement(measurement);
        }
    }
    // A skipped measurement of the task stays known under a query id of its own, so that the
    // import learns of it (when it asks for it, or, for one of no kind it asks for, when the
    // task loads) and names it, whatever else the task brings.
    for (const auto& skipped : qAsConst(refused)) {
        auto measurement = QSharedPointer<MeasurementNode>::create();
        measurement->setInfo(skipped.first);
        measurement->setProblem(skipped.second);
        node.addMeasurement(measurement);
    }
}

// Reads the "evaluation" member of a cable or a task. When it is missing, an empty object takes
// its place and the node returned holds default values; it is never null.
QSharedPointer<EvaluationNode> JsonSerializer::readEvaluation(const QJsonObject& holder) const
{
    EvaluationRecord record;
    const QJsonObject object = holder.value(QStringLiteral("evaluation")).toObject();
    JsonHelpers::uuid(object, QStringLiteral("taskId"), record.taskID);
    JsonHelpers::uuid(object, QStringLiteral("cableId"), record.cableID);
    record.automatic = integer(object, QStringLiteral("auto"));
    record.oldCable = integer(object, QStringLiteral("old"));
    record.eventselectionmodel = integer(object, QStringLiteral("model"));
    record.comment = text(object, QStringLiteral("comment"));
    // The result is ignored: a missing or faulty time leaves the evaluation usable.
    JsonHelpers::readDateTime(object, QStringLiteral("timestamp"), record.measureTime);

    static const QString TermA = QStringLiteral("TermA-");
    static const QString TermB = QStringLiteral("TermB-");
    // Once set, it ends the reading of ratings for the whole evaluation. What was read before it
    // stays, the phases after it get empty lists, and one warning follows at the end.
    bool fault = false;
    const QJsonObject values = object.value(QStringLiteral("values")).toObject();
    // QJsonObject keeps its members in key order, the order the ratings are read in.
    for (auto member = values.constBegin(); member != values.constEnd(); ++member) {
        const int phase = member.key().toInt();
        // Creates the phase's entry even if no rating follows, so each phase named in the document
        // is present in the record. A name that is no number gives phase 0.
        QList<RatingValue>& ratings = record.values[phase];
        // Different names can give the same number, "1" and "01" for example; the later one then
        // starts afresh instead of adding to the earlier.
        ratings.clear();
        if (fault)
            continue;
        for (const QJsonValue& element : member.value().toArray()) {
            const QJsonObject item = element.toObject();
            // The member's name is the identity and its value the rating, so with none or several
            // members it would be unclear which is meant.
            if (item.size() != 1) {
                fault = true;
                break;
            }
            QString name = item.constBegin().key();
            RatingValue rating;
            // -1 marks a value that is no number and keeps it apart from a true rating of 0.
            rating.value = item.constBegin().value().toDouble(-1.0);
            // The prefix gives the kind and is removed before parsing, since QUuid would not
            // accept it: "TermA-{uuid}" becomes end A with that UUID, and a name without a prefix
            // belongs to a segment.
            if (name.contains(TermA)) {
                rating.id = QUuid(name.remove(TermA));
                rating.kind = RatingValue::TerminationA;
            } else if (name.contains(TermB)) {
                rating.id = QUuid(name.remove(TermB));
                rating.kind = RatingValue::TerminationB;
            } else {
                rating.id = QUuid(name);
                rating.kind = RatingValue::Segment;
            }
            // Kind and UUID together form the identity, because both ends of a cable may have the
            // same termination. A repeated rating overwrites the value but keeps the place of the
            // first.
            auto same = std::find_if(ratings.begin(), ratings.end(), [&](const RatingValue& r) {
                return r.id == rating.id && r.kind == rating.kind;
            });
            if (same != ratings.end())
                same->value = rating.value;
            else
                ratings.append(rating);
        }
    }
    if (fault)
        qWarning().noquote() << Tag << "At least one segment rating could not be read!";
    return QSharedPointer<EvaluationNode>::create(record);
}

void JsonSerializer::readDeviceUuids(const QJsonObject& task, TaskRecord& record) const
{
    // Appends to what the record holds and keeps the document's order. An entry that is no UUID
    // stays in the list as the null UUID.
    for (const QJsonValue& element : JsonHelpers::array(task, QStringLiteral("deviceUuids")))
        record.deviceUuids.append(uuidOf(element));
}

void JsonSerializer::readSensitivityLevels(const FileVersion& version, TaskRecord& record,
                                           const QJsonObject& task) const
{
    record.sensitivityLevels.clear();
    // {"0": 2, "1": 3} becomes the levels 0 to 2 and 1 to 3; a level that is no whole number
    // counts as 1. From 4.1 on, a task without the member gets an empty map, while older documents
    // get the single zero entry.
    if (version.version == 4 && version.versionMinor >= 1) {
        const QJsonObject levels = task.value(QStringLiteral("sensitivityLevels")).toObject();
        for (auto level = levels.constBegin(); level != levels.constEnd(); ++level)
            record.sensitivityLevels.insert(level.key().toInt(), level.value().toInt(1));
    } else {
        // Older documents carry no levels; one zero level stands for "not known".
        record.sensitivityLevels.insert(0, 0);
    }
}

void JsonSerializer::readSegmentIsolations(const FileVersion& version, const QJsonObject& root)
{
    // The section has another name in version 2, and its entries may have a number, a UUID or
    // both. Later versions have the UUID alone.
    if (version.version == 2) {
        for (const QJsonValue& element :
             JsonHelpers::array(root, QStringLiteral("segmentIsolations"))) {
            const QJsonObject object = element.toObject();
            // -1 stands for "no number", since 0 is a valid insulation.
            const int id = integer(object, QStringLiteral("id"), -1);
            QUuid uuid;
            JsonHelpers::uuid(object, QStringLiteral("uuid"), uuid);
            if (uuid.isNull()) {
                if (id < 0) {
                    qWarning().noquote() << Tag << "Missing SegmentIsolation Id (Uuid and Int).";
                    continue;
                }
                // Number 3 without a UUID gives the fourth row of the built-in table, while 7 and
                // above are no built-in ones and get a new UUID. The limit has to follow the
                // length of that table.
                uuid = id <= 6 ? builtInInsulation(id) : QUuid::createUuid();
            }
            // Has to come before the duplicate check, so that an old UUID and its replacement
            // count as the same insulation.
            uuid = replaced(insulationReplacements(), uuid);
            if (m_insulations.contains(uuid)) {
                qWarning().noquote() << Tag << "Duplicate SegmentIsolation Id found.";
                continue;
            }
            if (id >= 0)
                uuid = convertIntToUuid(InsulationCategory, id, uuid);
            m_insulations.insert(uuid, QSharedPointer<SegmentIsolationNode>::create(uuid));
        }
    } else if (version.version == 3 || version.version == 4) {
        for (const QJsonValue& element :
             JsonHelpers::array(root, QStringLiteral("segmentInsulation"))) {
            QUuid uuid;
            if (!JsonHelpers::readUuid(element.toObject(), QStringLiteral("id"), uuid)) {
                qWarning().noquote() << Tag << "No id found in isolation.";
                continue;
            }
            // The insulation read first stays. Reading the same document again without
            // clearReadTables() brings this warning for each of its insulations.
            if (m_insulations.contains(uuid)) {
                qWarning().noquote() << Tag << "Duplicate SegmentIsolation Id found.";
                continue;
            }
            m_insulations.insert(uuid, QSharedPointer<SegmentIsolationNode>::create(uuid));
        }
    } else {
        qWarning().noquote() << Tag << "Version" << version.version << "not supported by"
                             << "JsonSerializer::readSegmentIsolations";
    }
}

// Maps the joint spellings to 2 and "Cable" to 1. For anything else the type is 0 and the result
// false; the callers here go on with 0, so such a description is kept.
bool JsonSerializer::readSegmentType(const QJsonObject& description, int& segmentType) const
{
    segmentType = 0;
    const QString type = text(description, QStringLiteral("segmentType"));
    if (type == QLatin1String("TransitionJoint") || type == QLatin1String("StraightJoint") ||
        type == QLatin1String("Joint"))
        segmentType = 2;
    else if (type == QLatin1String("Cable"))
        segmentType = 1;
    if (segmentType != 0)
        return true;
    qWarning() << Tag << "Could not extract segment type" << type;
    return false;
}

void JsonSerializer::readSegmentDescriptions(const FileVersion& version, const QJsonObject& root)
{
    if (version.version < 2 || version.version > 4) {
        qWarning().noquote() << Tag << "Version" << version.version << "not supported by"
                             << "JsonSerializer::readSegmentDescriptions";
        return;
    }
    for (const QJsonValue& element :
         JsonHelpers::array(root, QStringLiteral("segmentDescriptions"))) {
        const QJsonObject object = element.toObject();
        SegmentDescriptionRecord record;
        if (version.version == 2) {
            const int id = integer(object, QStringLiteral("id"));
            const int insulation = integer(object, QStringLiteral("isolationId"));
            // Translated before the lookup below, because the program registers its descriptions
            // under their default names.
            record.name = translateName(text(object, QStringLiteral("name")));
            record.velocity = object.value(QStringLiteral("velocity")).toDouble();
            readSegmentType(object, record.segmentType);
            // A joint keeps the null UUID as its insulation, which is also part of the key it is
            // looked up by. An unknown type is treated like a cable here and gets its insulation.
            if (record.segmentType != 2) {
                QUuid none;
                record.isolationUuid = convertIntToUuid(InsulationCategory, insulation, none);
            }
            // Needs name, velocity and insulation in their final form. A description the program
            // already holds under these three lends its UUID.
            QUuid suggestion =
                knownSegmentDescription(record.name, record.velocity, record.isolationUuid);
            record.uuid = convertIntToUuid(DescriptionCategory, id, suggestion);
        } else {
            JsonHelpers::uuid(object, QStringLiteral("id"), record.uuid);
            record.name = translateName(text(object, QStringLiteral("name")));
            record.velocity = object.value(QStringLiteral("velocity")).toDouble();
            JsonHelpers::uuid(object, QStringLiteral("insulationId"), record.isolationUuid);
            // Without an id no segment could refer to the description, so it is dropped before its
            // type is even looked at.
            if (record.uuid.isNull()) {
                qWarning().noquote() << Tag << "Segment Description has no id.";
                continue;
            }
            readSegmentType(object, record.segmentType);
        }
        // Of several descriptions of one identity the first stays.
        if (m_descriptions.contains(record.uuid)) {
            qDebug().noquote() << Tag << "Segment Insulation already added"
                               << record.uuid.toString();
            continue;
        }
        m_descriptions.insert(record.uuid, QSharedPointer<SegmentDescriptionNode>::create(record));
    }
}

// The number decides when it is 1 to 3, even against the text: 2 together with "Single-core" gives
// 2. Otherwise the text has to match one of the known spellings exactly, including letter case.
bool JsonSerializer::readCableType(const QJsonObject& cable, int& cableType) const
{
    cableType = 0;
    const QString type = text(cable, QStringLiteral("cableType"));
    const int id = integer(cable, QStringLiteral("cableTypeId"));
    if (id >= 1 && id <= 3) {
        cableType = id;
        return true;
    }
    // The first three are the spellings constructionText() writes; the other three are accepted in
    // reading only.
    static const QList<QPair<QString, int>> texts{
        {QStringLiteral("Single-core"), 1},       {QStringLiteral("Three-core"), 2},
        {QStringLiteral("Three single-core"), 3}, {QStringLiteral("SingleCore"), 1},
        {QStringLiteral("ThreeCore"), 2},         {QStringLiteral("ThreeSingleWire"), 3},
    };
    for (const auto& known : texts) {
        if (type == known.first) {
            cableType = known.second;
            return true;
        }
    }
    qWarning() << Tag << "Could not extract cable type" << type;
    return false;
}

// Builds each cable completely and then puts the same node into m_cables, where the tasks find it,
// and into the exchange node. A cable that is skipped is in neither, so a later task that names it
// finds no cable.
void JsonSerializer::readCables(const FileVersion& version, const QJsonObject& root,
                                DataExchangeNode& node)
{
    for (const QJsonValue& element : JsonHelpers::array(root, QStringLiteral("cables"))) {
        const QJsonObject object = element.toObject();
        CableRecord record;
        record.fileVersion = version.version;
        QSharedPointer<StationNode> stationA;
        QSharedPointer<StationNode> stationB;
        // Shared by both branches, which differ in identity and stations but not in these fields.
        // Missing members leave empty texts and zeros.
        const auto readTexts = [&] {
            record.comment = text(object, QStringLiteral("comment"));
            record.length = integer(object, QStringLiteral("length"));
            record.importance = integer(object, QStringLiteral("importance"));
            record.location = text(object, QStringLiteral("location"));
            record.number = text(object, QStringLiteral("number"));
            record.operationVoltage = object.value(QStringLiteral("operationVoltage")).toDouble();
            record.owner = text(object, QStringLiteral("owner"));
        };
        // A faulty date is reported and the cable is kept all the same.
        const auto readDates = [&] {
            if (!JsonHelpers::readDate(object, QStringLiteral("installationDate"),
                                       record.installationDate))
                qWarning().noquote() << Tag << "installationDate"
                                     << "was invalid!";
            if (!JsonHelpers::readDateTime(object, QStringLiteral("lastModified"),
                                           record.lastModified))
                qWarning().noquote() << Tag << "lastModified"
                                     << "was invalid!";
        };
        if (version.version == 2) {
            const int id = integer(object, QStringLiteral("id"));
            const QString number = text(object, QStringLiteral("number"));
            const QString location = text(object, QStringLiteral("location"));
            const QString owner = text(object, QStringLiteral("owner"));
            // The three texts are joined in the order addKnownCable() uses; any other order would
            // miss each cable the program has registered.
            QUuid suggestion = m_knownCables.value(number + location + owner);
            record.uuid = convertIntToUuid(CableCategory, id, suggestion);
            QUuid none;
            stationA = m_stations.value(convertIntToUuid(
                StationCategory, integer(object, QStringLiteral("stationAId")), none));
            // Reset for the same reason as in readTasks: the variable now holds the UUID of the
            // first station.
            none = QUuid();
            stationB = m_stations.value(convertIntToUuid(
                StationCategory, integer(object, QStringLiteral("stationBId")), none));
            readTexts();
            // The cable's number is registered by now even though the cable is dropped, so a task
            // that refers to it gets a UUID without a cable.
            if (!readCableType(object, record.cableType)) {
                qWarning().noquote() << Tag << "Could not extract cable type.";
                continue;
            }
            // In version 2 the fittings belong to the station, so both ends take theirs from it.
            // The station's UUIDs have already been through the replacement tables.
            if (stationA) {
                record.terminationA = stationA->record().terminationUuid;
                record.switchgearA = stationA->record().switchgearUuid;
            }
            if (stationB) {
                record.terminationB = stationB->record().terminationUuid;
                record.switchgearB = stationB->record().switchgearUuid;
            }
            readDates();
        } else if (version.version == 3 || version.version == 4) {
            QUuid id;
            QUuid stationAId;
            QUuid stationBId;
            bool read = JsonHelpers::readUuid(object, QStringLiteral("id"), id);
            // The call stands before "&& read" so that it is made even after an earlier failure;
            // the other way round the remaining ids would stay null and the warning below could
            // not show them.
            read = JsonHelpers::readUuid(object, QStringLiteral("stationAId"), stationAId) && read;
            read = JsonHelpers::readUuid(object, QStringLiteral("stationBId"), stationBId) && read;
            stationA = m_stations.value(stationAId);
            stationB = m_stations.value(stationBId);
            // From version 3 on a cable needs its id and both stations. Version 2 lets a cable
            // through with a null station.
            if (!read || !stationA || !stationB) {
                qWarning() << Tag << "Could not find all stations." << read << stationAId
                           << stationA.data() << stationBId << stationB.data();
                continue;
            }
            if (!readCableType(object, record.cableType)) {
                qWarning().noquote() << Tag << "Could not extract cable type.";
                continue;
            }
            readDates();
            record.uuid = id;
            readTexts();
            JsonHelpers::uuid(object, QStringLiteral("terminationIdA"), record.terminationA);
            JsonHelpers::uuid(object, QStringLiteral("terminationIdB"), record.terminationB);
            JsonHelpers::uuid(object, QStringLiteral("switchgearIdA"), record.switchgearA);
            JsonHelpers::uuid(object, QStringLiteral("switchgearIdB"), record.switchgearB);
        } else {
            qWarning().noquote() << Tag << "Version" << version.version << "not supported by"
                                 << "JsonSerializer::readCables";
            continue;
        }
        auto cable = QSharedPointer<CableNode>::create(record);
        // Uses the cable type from the node's record to decide about missing phases, so the record
        // has to be complete before the node is created.
        readCablePhases(version, object, cable);
        if (version.version > 2)
            cable->setEvaluation(readEvaluation(object));
        cable->setStationA(stationA);
        cable->setStationB(stationB);
        m_cables.insert(record.uuid, cable);
        node.appendCable(cable);
    }
}

void JsonSerializer::readCablePhases(const FileVersion& version, const QJsonObject& cable,
                                     const QSharedPointer<CableNode>& node)
{
    if (!node)
        return;
    // Only names the cable in the warnings of version 2. Later versions have a UUID text there,
    // which reads as 0 and is not used.
    const int cableId = integer(cable, QStringLiteral("id"));
    const QJsonArray phases = JsonHelpers::array(cable, QStringLiteral("phases"));
    if (version.version == 2) {
        for (const QJsonValue& element : phases) {
            const QJsonObject phase = element.toObject();
            int construction = 0;
            // The result can be ignored, since readCables has already dropped cables whose type
            // cannot be read.
            readCableType(cable, construction);
            const int number = integer(phase, QStringLiteral("id"));
            // A single-core cable has one phase whatever the document says; 1000 is all three.
            const QList<int> phaseList = construction == 1 ? QList<int>{0}
                                         : number == 1000  ? QList<int>{0, 1, 2}
                                                           : QList<int>{number};
            // Each segment is read once and then added to every phase of the list: with phase 1000
            // on a three-core cable one segment in the document gives three nodes, for the phases
            // 0, 1 and 2.
            for (const QJsonValue& item : JsonHelpers::array(phase, QStringLiteral("segments"))) {
                const QJsonObject segment = item.toObject();
                SegmentRecord record;
                record.length = integer(segment, QStringLiteral("length"));
                record.descriptionalText = text(segment, QStringLiteral("descriptionalText"));
                if (!JsonHelpers::readDate(segment, QStringLiteral("installationDate"),
                                           record.installationDate))
                    qWarning().noquote() << Tag << "installationDate"
                                         << "was invalid for" << cableId;
                QUuid none;
                const QSharedPointer<SegmentDescriptionNode> description =
                    m_descriptions.value(convertIntToUuid(
                        DescriptionCategory,
                        integer(segment, QStringLiteral("segmentDescriptionId")), none));
                if (!description) {
                    qWarning().noquote() << Tag << "segmentDescriptionId"
                                         << "was invalid for" << cableId;
                    // Without a description the document's own flag decides, and without that the
                    // length: 0 means a joint, and any other length a piece of cable.
                    record.isJoint = segment.contains(QStringLiteral("isJoint"))
                                         ? segment.value(QStringLiteral("isJoint")).toBool()
                                         : record.length == 0;
                } else {
                    // Only type 1 is a cable, so a description of unknown type makes its segments
                    // joints.
                    record.isJoint = description->record().segmentType != 1;
                }
                // Created once per segment and outside the loop, so the nodes of one segment in
                // several phases share their UUID.
                record.uuid = QUuid::createUuid();
                for (int phaseNumber : phaseList) {
                    record.phase = phaseNumber;
                    auto segmentNode = QSharedPointer<SegmentNode>::create(record);
                    if (description)
                        segmentNode->setSegmentDescription(description);
                    node->addSegment(segmentNode);
                }
            }
        }
        // Version 2 states its phases in full through the list above, so the filling of missing
        // phases below is for later versions only.
        return;
    }
    for (const QJsonValue& element : phases) {
        const QJsonObject phase = element.toObject();
        const int number = integer(phase, QStringLiteral("id"));
        for (const QJsonValue& item : JsonHelpers::array(phase, QStringLiteral("segments"))) {
            const QJsonObject segment = item.toObject();
            SegmentRecord record;
            record.length = integer(segment, QStringLiteral("length"));
            if (!JsonHelpers::readDate(segment, QStringLiteral("installationDate"),
                                       record.installationDate))
                qWarning().noquote() << Tag << "installationDate"
                                     << "was invalid!";
            record.phase = number;
            QUuid descriptionId;
            QSharedPointer<SegmentDescriptionNode> description;
            if (JsonHelpers::readUuid(segment, QStringLiteral("segmentDescriptionId"),
                                      descriptionId))
                description = m_descriptions.value(descriptionId);
            if (description) {
                // The copies made at the end have only the record to go by; this text is how they
                // find the description again.
                record.descriptionalText = description->uuid().toString();
                record.isJoint = description->record().segmentType != 1;
            } else {
                record.isJoint = segment.value(QStringLiteral("isJoint")).toBool();
            }
            // A segment without a usable id is kept under a new UUID.
            if (!JsonHelpers::readUuid(segment, QStringLiteral("segmentId"), record.uuid))
                record.uuid = QUuid::createUuid();
            auto segmentNode = QSharedPointer<SegmentNode>::create(record);
            if (description)
                segmentNode->setSegmentDescription(description);
            node->addSegment(segmentNode);
        }
    }
    // Only types 2 and 3 have three phases; a single-core cable keeps just what the document gives
    // it.
    const int construction = node->record().cableType;
    if (construction != 2 && construction != 3)
        return;
    // A three-phase cable that carries segments in some phases only gets copies of them in the
    // others, from the lowest phase it has.
    QList<int> present = node->phases();
    if (present.isEmpty()) {
        qWarning() << "Phase List of imported cable is empty";
        return;
    }
    // Sorted so that first() is the lowest phase, without relying on the order the node returns
    // them in.
    std::sort(present.begin(), present.end());
    // Taken into a local list before segments are added, so the loop below does not walk over
    // something it changes.
    const QList<QSharedPointer<const SegmentNode>> pattern = node->segments(present.first());
    // With segments in phase 1 only, 0 and 2 get copies of them. With 0 and 2 present, 1 is copied
    // from 0.
    for (int phaseNumber : {0, 1, 2}) {
        if (present.contains(phaseNumber))
            continue;
        for (const QSharedPointer<const SegmentNode>& original : pattern) {
            SegmentRecord record = original->record();
            record.phase = phaseNumber;
            // A copy may not carry the UUID of its original and is left with the null one. If the
            // tree is written and read again, the null id is replaced by a new UUID.
            record.uuid = QUuid();
            auto copy = QSharedPointer<SegmentNode>::create(record);
            // An original without a description has an empty text here, which gives the null UUID;
            // no description is stored under it, so the copy gets none either.
            if (const auto description = m_descriptions.value(QUuid(record.descriptionalText)))
                copy->setSegmentDescription(description);
            node->addSegment(copy);
        }
    }
}
