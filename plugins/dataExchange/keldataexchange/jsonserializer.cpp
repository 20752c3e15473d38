/*
 * Turns an exchange tree into one JSON document and keeps the lookup tables that reading relies
 * on. Writing builds the whole object in memory, section by section: each helper takes records
 * from the tree and adds its members to a parent object, and only then is the disk touched.
 * Sections refer to each other by UUID text, so a cable names its stations and a task its cable
 * without nesting them. The other methods fill tables of known UUIDs and translated names, which
 * have to be filled before a read because the readers consult them while they build their records.
 */
#include "jsonserializer.h"

#include "jsonhelpers.h"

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

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QTranslator>

namespace {

const char* const Tag = "[JsonSerializer]: ";

// QUuid prints its hex digits in lower case, within braces. The letter case matters to the text
// only: a report's own id is written in upper case and its tasks in lower case, and both parse
// back to equal QUuid values.
QString lower(const QUuid& uuid)
{
    return uuid.toString();
}

QString upper(const QUuid& uuid)
{
    return uuid.toString().toUpper();
}

// The file's own texts, never translated.
QString constructionText(int cableType)
{
    // Numbers outside 1 to 3 give an empty text, which insertText then leaves out. readCableType
    // compares against these same spellings, so a text changed here has to be added there too.
    switch (cableType) {
    case 1:
        return QStringLiteral("Single-core");
    case 2:
        return QStringLiteral("Three-core");
    case 3:
        return QStringLiteral("Three single-core");
    default:
        return QString();
    }
}

// Leaving an empty text out loses nothing: the reader's text() gives the empty text for a missing
// member.
void insertText(QJsonObject& object, const QString& key, const QString& text)
{
    if (!text.isEmpty())
        object.insert(key, text);
}

void insertNumber(QJsonObject& object, const QString& key, double value)
{
    if (value != 0.0)
        object.insert(key, value);
}

// The same rule for whole numbers, whose missing member reads as 0. The phase number does not go
// through here, so phase 0 still appears as "id": 0.
void insertInteger(QJsonObject& object, const QString& key, int value)
{
    if (value != 0)
        object.insert(key, value);
}

// A section without entries gets no member at all; JsonHelpers::array hands the reader an empty
// array for it.
void insertArray(QJsonObject& object, const QString& key, const QJsonArray& array)
{
    if (!array.isEmpty())
        object.insert(key, array);
}

// Shares the key space of m_translations with the language codes, so a walk over the languages has
// to step over this entry.
const QString DefaultNames = QStringLiteral("default");

// Name, velocity with at most six significant digits, and the insulation's UUID text.
QString descriptionKey(const QString& name, double velocity, const QUuid& insulationUuid)
{
    // Storing and looking up both build their key here, so they cannot drift apart. Six digits let
    // velocities that differ by rounding only meet: 86.1234567 and 86.1235 both give "86.1235",
    // and 160.0 gives "160".
    return name + QString::number(velocity, 'g', 6) + insulationUuid.toString();
}

} // namespace

JsonSerializer::JsonSerializer(const QString& translationFolder)
    : m_translationFolder(translationFolder)
{}

JsonSerializer::~JsonSerializer() = default;

// Needs an existing QCoreApplication, because the folder is derived from the program's own; the
// constructor's default argument calls this.
QString JsonSerializer::defaultTranslationFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lang/");
}

// Call it between two unrelated documents. Otherwise cable 5 of the second would take the UUID
// that cable 5 of the first got, and insulations and descriptions already in the tables would win
// over the new ones. The document folder needs no reset, since read() sets it anew before using
// it.
void JsonSerializer::clearReadTables()
{
    m_insulations.clear();
    m_descriptions.clear();
    m_stations.clear();
    m_cables.clear();
    m_reports.clear();
    m_integerIds.clear();
}

void JsonSerializer::addKnownCable(const QString& number, const QString& location,
                                   const QString& owner, const QUuid& uuid)
{
    // readCables joins the same three texts in the same order for a version 2 cable: number "12",
    // location "North" and owner "Grid" are found under "12NorthGrid". Registering the same texts
    // again replaces the earlier UUID.
    m_knownCables.insert(number + location + owner, uuid);
}

void JsonSerializer::addKnownStation(const QString& location, const QString& description,
                                     const QUuid& uuid)
{
    // readStations looks a version 2 station up under location followed by description, so both
    // places have to keep this order.
    m_knownStations.insert(location + description, uuid);
}

// The name has to be the default one, since readSegmentDescriptions translates a document's name
// before it looks here. For a joint of a version 2 document the insulation part of the key is the
// null UUID.
void JsonSerializer::addKnownSegmentDescription(const QString& name, double velocity,
                                                const QUuid& insulationUuid, const QUuid& uuid)
{
    m_knownDescriptions.insert(descriptionKey(name, velocity, insulationUuid), uuid);
}

QUuid JsonSerializer::knownSegmentDescription(const QString& name, double velocity,
                                              const QUuid& insulationUuid) const
{
    // An unknown description gives the null UUID, which convertIntToUuid takes as the request to
    // create a new one.
    return m_knownDescriptions.value(descriptionKey(name, velocity, insulationUuid));
}

// Starts from nothing, so languages loaded for an earlier list of names disappear with it.
void JsonSerializer::setTranslatableNames(const QStringList& names)
{
    m_translations.clear();
    QHash<QString, QString> defaults;
    for (const QString& name : names)
        defaults.insert(name, name);
    // Has to be stored before loadTranslations(), which takes the names to translate from this
    // entry.
    m_translations.insert(DefaultNames, defaults);
    loadTranslations();
}

// Builds one table per language that leads from the translated text back to the default name, the
// direction a reader needs. Calling it again replaces the tables of the languages it finds;
// without names from setTranslatableNames the tables stay empty.
void JsonSerializer::loadTranslations()
{
    const QStringList names = m_translations.value(DefaultNames).values();
    // One translator serves all the files, since each load() replaces what it held before.
    QTranslator translator;
    const QDir folder(m_translationFolder);
    const QFileInfoList files =
        folder.entryInfoList(QStringList{QStringLiteral("Core.*.qm")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        QString language = file.fileName();
        // What is left of the file name is the language code: "Core.de.qm" becomes "de".
        language.remove(QStringLiteral("Core.")).remove(QStringLiteral(".qm"));
        QHash<QString, QString> table;
        // A file that cannot be loaded still gets an entry, with an empty table, so that lookups
        // pass over it without a special case.
        if (translator.load(file.absoluteFilePath())) {
            for (const QString& name : names) {
                const QString translated = translateWith(translator, name);
                if (!translated.isEmpty())
                    table.insert(translated, name);
            }
        }
        m_translations.insert(language, table);
    }
}

// Translates in two steps: first the name into its base text through the translators installed in
// the program, then that text through the given language file. The base text comes back when the
// file knows nothing for it, so the result is empty only for an empty text.
QString JsonSerializer::translateWith(const QTranslator& translator, const QString& name)
{
    // The byte arrays have to be named variables, because translate() takes plain pointers into
    // them and the lambda uses its pointer up to the last question.
    const QByteArray source = name.toUtf8();
    const QString base = QCoreApplication::translate("OmnibaseTranslation", source.constData());
    const QByteArray baseText = base.toUtf8();
    QString result = base;
    const auto ask = [&](const char* context, const char* disambiguation) {
        const QString found = translator.translate(context, baseText.constData(), disambiguation);
        if (!found.isEmpty())
            result = found;
    };
    // The same text may stand under several contexts, so they are asked in turn. A result still
    // equal to the base text counts as not found and leads to the next question; the first
    // differing answer ends the search.
    ask("SegmentDescriptions", "Joint");
    if (result == base)
        ask("SegmentInsulation", "Insulation");
    if (result == base)
        ask("", nullptr);
    return result;
}

QString JsonSerializer::translateName(const QString& name) const
{
    // The names themselves first, then the languages in the order of their codes.
    const auto defaults = m_translations.constFind(DefaultNames);
    // Asked first so that a name that is already a default one stays as it is, even if some
    // language uses the same word for another name.
    if (defaults != m_translations.constEnd() && defaults->contains(name))
        return defaults->value(name);
    // QMap keeps its keys sorted, so when two languages know the same text the lower code decides,
    // "de" before "fr", the same way on each run.
    for (auto table = m_translations.constBegin(); table != m_translations.constEnd(); ++table) {
        if (table.key() != DefaultNames && table->contains(name))
            return table->value(name);
    }
    // Names the program does not know, such as those a user made up, pass through unchanged.
    return name;
}

bool JsonSerializer::write(const QString& filePath, const DataExchangeNode& root)
{
    QJsonObject document;
    // The reader chooses by these two numbers: it takes sensitivity levels from 4.1 on and the
    // device's software version, type, serial number and calibration date from 4.2 on. Lowering
    // them would make it ignore members that are written here.
    document.insert(QStringLiteral("version"), 4);
    document.insert(QStringLiteral("versionMinor"), 2);
    document.insert(QStringLiteral("app"), QCoreApplication::applicationVersion());
    writeSegmentInsulations(document, root);
    writeSegmentDescriptions(document, root);
    writeStations(document, root);
    writeCables(document, root);
    writeReports(document, root);
    writeTasks(document, root);

    // A full or pulled stick must not leave a truncated document behind that reads as the
    // export: the old file is replaced only once the new one is whole.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << Tag << file.errorString();
        return false;
    }
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // A short write counts as a failure as well. After cancelWriting() the temporary file is
    // dropped and the target keeps its content.
    if (file.write(bytes) != bytes.size()) {
        qCritical().noquote() << Tag << file.errorString();
        file.cancelWriting();
        return false;
    }
    // Only commit() moves the finished temporary file over the target, so success may not be
    // reported before it returns true.
    if (!file.commit()) {
        qCritical().noquote() << Tag << file.errorString();
        return false;
    }
    return true;
}

void JsonSerializer::writeSegmentInsulations(QJsonObject& root, const DataExchangeNode& node) const
{
    QJsonArray array;
    // Held in a local so that both iterators of the loop come from one and the same container.
    const auto insulations = node.segmentIsolationsById();
    for (auto it = insulations.constBegin(); it != insulations.constEnd(); ++it) {
        if (it.value())
            array.append(QJsonObject{{QStringLiteral("id"), lower(it.value()->uuid())}});
    }
    insertArray(root, QStringLiteral("segmentInsulation"), array);
}

void JsonSerializer::writeSegmentDescriptions(QJsonObject& root, const DataExchangeNode& node) const
{
    QJsonArray array;
    // The container may hand out one description several times; the set lets its UUID into the
    // document once, with the first occurrence.
    QSet<QUuid> written;
    const auto descriptions = node.segmentDescriptionsById();
    for (const auto& description : descriptions) {
        if (!description || written.contains(description->uuid()))
            continue;
        written.insert(description->uuid());
        const SegmentDescriptionRecord& record = description->record();
        QJsonObject object;
        object.insert(QStringLiteral("id"), lower(record.uuid));
        insertNumber(object, QStringLiteral("velocity"), record.velocity);
        insertText(object, QStringLiteral("name"), record.name);
        // Any type other than 1 and 2 is left out, and readSegmentType then reports it as unknown
        // and yields 0.
        insertText(object, QStringLiteral("segmentType"),
                   record.segmentType == 1   ? QStringLiteral("Cable")
                   : record.segmentType == 2 ? QStringLiteral("Joint")
                                             : QString());
        // Written even when it is null, as for a joint without insulation; readUuid turns that
        // text into the null UUID again.
        object.insert(QStringLiteral("insulationId"), lower(record.isolationUuid));
        array.append(object);
    }
    insertArray(root, QStringLiteral("segmentDescriptions"), array);
}

void JsonSerializer::writeStations(QJsonObject& root, const DataExchangeNode& node) const
{
    QJsonArray array;
    QSet<QUuid> written;
    for (const auto& station : node.stationsById()) {
        if (!station || written.contains(station->uuid()))
            continue;
        written.insert(station->uuid());
        const StationRecord& record = station->record();
        QJsonObject object;
        object.insert(QStringLiteral("id"), lower(record.uuid));
        insertText(object, QStringLiteral("location"), record.location);
        insertText(object, QStringLiteral("city"), record.city);
        insertText(object, QStringLiteral("imagepath"), record.imagePath);
        insertText(object, QStringLiteral("imagedata"), record.imageData);
        insertText(object, QStringLiteral("descriptionalText"), record.description);
        array.append(object);
    }
    insertArray(root, QStringLiteral("stations"), array);
}

void JsonSerializer::writeCables(QJsonObject& root, const DataExchangeNode& node) const
{
    QJsonArray array;
    for (const auto& cable : node.cablesById()) {
        // A cable without phases has no segments to describe and stays out of the document. A task
        // may still name its UUID, and the reader then keeps that task with a problem instead of a
        // cable.
        if (!cable || cable->phases().isEmpty())
            continue;
        const CableRecord& record = cable->record();
        QJsonObject object;
        object.insert(QStringLiteral("id"), lower(record.uuid));
        if (const auto stationA = cable->stationA())
            object.insert(QStringLiteral("stationAId"), lower(stationA->uuid()));
        if (const auto stationB = cable->stationB())
            object.insert(QStringLiteral("stationBId"), lower(stationB->uuid()));
        insertText(object, QStringLiteral("number"), record.number);
        insertText(object, QStringLiteral("location"), record.location);
        // The text and the number say the same thing; readCableType trusts the number first and
        // uses the text when the number is missing or out of range.
        insertText(object, QStringLiteral("cableType"), constructionText(record.cableType));
        insertInteger(object, QStringLiteral("cableTypeId"), record.cableType);
        insertText(object, QStringLiteral("comment"), record.comment);
        insertText(object, QStringLiteral("owner"), record.owner);
        // The four end fittings are written even when null, so a cable of this version carries
        // them itself rather than through its stations.
        object.insert(QStringLiteral("terminationIdA"), lower(record.terminationA));
        object.insert(QStringLiteral("terminationIdB"), lower(record.terminationB));
        object.insert(QStringLiteral("switchgearIdA"), lower(record.switchgearA));
        object.insert(QStringLiteral("switchgearIdB"), lower(record.switchgearB));
        insertNumber(object, QStringLiteral("operationVoltage"), record.operationVoltage);
        insertInteger(object, QStringLiteral("length"), record.length);
        insertInteger(object, QStringLiteral("importance"), record.importance);
        insertText(object, QStringLiteral("lastModified"),
                   JsonHelpers::dateTimeToString(record.lastModified));
        insertText(object, QStringLiteral("installationDate"),
                   JsonHelpers::dateToString(record.installationDate));
        writeCablePhases(object, *cable);
        writeEvaluation(object, cable->evaluation());
        array.append(object);
    }
    insertArray(root, QStringLiteral("cables"), array);
}

void JsonSerializer::writeCablePhases(QJsonObject& cable, const CableNode& node) const
{
    QJsonArray phases;
    for (int phase : node.phases()) {
        QJsonArray segments;
        for (const auto& segment : node.segments(phase)) {
            const SegmentRecord& record = segment->record();
            QJsonObject object;
            insertInteger(object, QStringLiteral("length"), record.length);
            insertText(object, QStringLiteral("descriptionalText"), record.descriptionalText);
            // Written for false too, since it is the only hint the reader has when the segment's
            // description cannot be found.
            object.insert(QStringLiteral("isJoint"), record.isJoint);
            // The installation date goes along only with a description; a segment without one
            // loses its date in the document.
            if (const auto description = segment->segmentDescription()) {
                object.insert(QStringLiteral("segmentDescriptionId"), lower(description->uuid()));
                insertText(object, QStringLiteral("installationDate"),
                           JsonHelpers::dateToString(record.installationDate));
            }
            object.insert(QStringLiteral("segmentId"), lower(record.uuid));
            segments.append(object);
        }
        // The number is inserted directly, so phase 0 is visible, and a phase without segments
        // still gets its entry with an empty array.
        phases.append(
            QJsonObject{{QStringLiteral("id"), phase}, {QStringLiteral("segments"), segments}});
    }
    insertArray(cable, QStringLiteral("phases"), phases);
}

void JsonSerializer::writeEvaluation(QJsonObject& parent,
                                     const QSharedPointer<EvaluationNode>& node) const
{
    // A missing evaluation leaves the member out. readEvaluation then returns a node with default
    // values, not a null pointer.
    if (!node)
        return;
    const EvaluationRecord& record = node->record();
    QJsonObject object;
    insertText(object, QStringLiteral("comment"), record.comment);
    object.insert(QStringLiteral("taskId"), lower(record.taskID));
    object.insert(QStringLiteral("cableId"), lower(record.cableID));
    insertInteger(object, QStringLiteral("auto"), record.automatic);
    insertInteger(object, QStringLiteral("old"), record.oldCable);
    insertInteger(object, QStringLiteral("model"), record.eventselectionmodel);
    insertText(object, QStringLiteral("timestamp"),
               JsonHelpers::dateTimeToString(record.measureTime));
    QJsonObject values;
    // Each phase becomes a member named by its number, holding an array of objects with exactly
    // one member each. A rating of 2 at end A of phase 0 is written as "0": [{"TermA-{uuid}": 2}],
    // and one of a segment has the bare UUID as its name. readEvaluation takes the kind from this
    // prefix and rejects objects of any other size.
    for (auto it = record.values.constBegin(); it != record.values.constEnd(); ++it) {
        QJsonArray ratings;
        for (const RatingValue& rating : it.value()) {
            const QString prefix =
                rating.kind == RatingValue::TerminationA   ? QStringLiteral("TermA-")
                : rating.kind == RatingValue::TerminationB ? QStringLiteral("TermB-")
                                                           : QString();
            ratings.append(QJsonObject{{prefix + lower(rating.id), rating.value}});
        }
        values.insert(QString::number(it.key()), ratings);
    }
    if (!values.isEmpty())
        object.insert(QStringLiteral("values"), values);
    parent.insert(QStringLiteral("evaluation"), object);
}

void JsonSerializer::writeReports(QJsonObject& root, const DataExchangeNode& node) const
{
    QJsonArray array;
    QSet<QUuid> written;
    for (const auto& report : node.reportsById()) {
        if (!report || written.contains(report->uuid()))
            continue;
        written.insert(report->uuid());
        const ReportRecord& record = report->record();
        QJsonObject object;
        object.insert(QStringLiteral("uuid"), upper(record.uuid));
        insertText(object, QStringLiteral("createdAt"),
                   JsonHelpers::dateTimeToString(record.createdAt));
        QJsonArray tasks;
        // The member is an array although its name is singular, and the reader expects one. It is
        // written even when no task is listed.
        for (const QUuid& task : record.taskUuids)
            tasks.append(lower(task));
        object.insert(QStringLiteral("taskUuid"), tasks);
        insertText(object, QStringLiteral("filepath"), record.filePath);
        array.append(object);
    }
    insertArray(root, QStringLiteral("reports"), array);
}

void JsonSerializer::writeTasks(QJsonObject& root, const DataExchangeNode& node) const
{
    QJsonArray array;
    for (const auto& task : node.tasksById()) {
        if (!task)
            continue;
        const auto station = task->station();
        const auto cable = task->cable();
        // Only a warning: the task is still written, with a null UUID for the part it lacks, so
        // the reader can report it. readTasks refuses a task whose cable it cannot find but
        // accepts one without a station.
        if (!station || !cable)
            qWarning().noquote() << Tag << "Nodestructure incomplete.";
        const TaskRecord& record = task->record();
        QJsonObject object;
        object.insert(QStringLiteral("uuid"), upper(record.uuid));
        object.insert(QStringLiteral("cableId"), lower(cable ? cable->uuid() : QUuid()));
        object.insert(QStringLiteral("stationId"), lower(station ? station->uuid() : QUuid()));
        insertText(object, QStringLiteral("createdAt"),
                   JsonHelpers::dateTimeToString(record.createdAt));
        insertText(object, QStringLiteral("tester"), record.tester);
        insertText(object, QStringLiteral("path"), record.path);
        insertText(object, QStringLiteral("recommendation"), record.recommendation);
        insertText(object, QStringLiteral("comment"), record.comment);
        writeSensitivityLevels(object, *task);
        writeDeviceInfo(object, *task);
        writeDeviceUuids(object, *task);
        writeReportUuids(object, *task);
        writeMeasurements(object, *task);
        writeEvaluation(object, task->evaluation());
        array.append(object);
    }
    insertArray(root, QStringLiteral("tasks"), array);
}

void JsonSerializer::writeSensitivityLevels(QJsonObject& task, const TaskNode& node) const
{
    QJsonObject levels;
    const QMap<int, int>& source = node.record().sensitivityLevels;
    // JSON member names are texts, so the number of each level is turned into one here and back by
    // toInt() in readSensitivityLevels.
    for (auto it = source.constBegin(); it != source.constEnd(); ++it)
        levels.insert(QString::number(it.key()), it.value());
    if (!levels.isEmpty())
        task.insert(QStringLiteral("sensitivityLevels"), levels);
}

void JsonSerializer::writeDeviceInfo(QJsonObject& task, const TaskNode& node) const
{
    const TaskRecord& record = node.record();
    // These go in even when empty, unlike other texts of the task. An invalid calibration date
    // becomes an empty text, which does not parse; the reader ignores that result on purpose of
    // this case and raises no warning.
    task.insert(QStringLiteral("softwareVersion"), record.softwareVersion);
    task.insert(QStringLiteral("systemType"), record.systemType);
    task.insert(QStringLiteral("serialNumber"), record.serialNumber);
    task.insert(QStringLiteral("calibrationDate"),
                JsonHelpers::dateTimeToString(record.calibrationDate));
}

void JsonSerializer::writeDeviceUuids(QJsonObject& task, const TaskNode& node) const
{
    QJsonArray array;
    for (const QUuid& device : node.record().deviceUuids)
        array.append(upper(device));
    // Upper case here and lower case in other places lead to the same UUID when read.
    insertArray(task, QStringLiteral("deviceUuids"), array);
}

void JsonSerializer::writeReportUuids(QJsonObject& task, const TaskNode& node) const
{
    QJsonArray array;
    // Only the UUIDs are written; the reports themselves stand in the "reports" section, which is
    // why the reader has to go through that section before the tasks.
    for (const auto& report : node.collectChildren<ReportNode>(false))
        array.append(upper(report->uuid()));
    insertArray(task, QStringLiteral("reportUuids"), array);
}

void JsonSerializer::writeMeasurements(QJsonObject& task, const TaskNode& node) const
{
    QJsonArray array;
    for (const auto& measurement : node.collectChildren<MeasurementNode>(false)) {
        const MeasurementInfo& info = measurement->info();
        QJsonObject object;
        insertText(object, QStringLiteral("createdAt"),
                   JsonHelpers::dateTimeToString(info.createdAt));
        // The measurement's name is its path in the document, and readMeasurements puts it back
        // into the name. It has to start with the task's own path followed by a slash, or the
        // reader refuses the measurement.
        insertText(object, QStringLiteral("path"), info.name);
        // A semantic of 0 is left out and reads as 0 again, which the reader treats as undefined.
        insertInteger(object, QStringLiteral("semantic"), info.semantic);
        object.insert(QStringLiteral("uuid"), upper(info.uuid));
        array.append(object);
    }
    insertArray(task, QStringLiteral("measurements"), array);
}
