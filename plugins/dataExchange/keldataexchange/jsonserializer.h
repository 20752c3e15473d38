#pragma once

#include "fileversion.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

class CableNode;
class DataExchangeNode;
class EvaluationNode;
class QTranslator;
class ReportNode;
class SegmentDescriptionNode;
class SegmentIsolationNode;
class StationNode;
class TaskNode;
struct TaskRecord;

// Writes an exchange tree as the document "data.keld" and reads such a document back, one facet
// at a time. What it has read stays in its tables, so that the task facet finds the cables,
// stations and reports of the cable facet, and the integer identities of old documents map to
// the same UUIDs in both. Not thread-safe: one serializer per session, a fresh one per export.
class JsonSerializer
{
public:
    // The two passes over a document; any other odd number reads the task data too.
    enum Facet
    {
        CableFacet = 0,
        TaskFacet = 1,
    };

    // The folder of the program's translation files; the program's "lang" folder by default.
    explicit JsonSerializer(const QString& translationFolder = defaultTranslationFolder());
    ~JsonSerializer();

    // Builds the whole document, then writes it through a save file: the target is replaced only
    // by a complete document. False, with a critical log line naming the file's error, when it
    // cannot be opened, written or committed; an earlier document then stays as it was.
    bool write(const QString& filePath, const DataExchangeNode& root);

    // Reads one facet (0 the cable data, an odd number the task data) into the node and sets its
    // read state; true when the document could be read. Paths in the document are taken relative
    // to its folder and never followed out of it.
    bool read(const QString& filePath, DataExchangeNode& node, int facet);

    // Forgets every node read so far and the integer identities, so that another document starts
    // afresh; what the program registered and the name translations stay.
    void clearReadTables();

    // What the program already holds, so that the identities of old documents map onto it.
    void addKnownCable(const QString& number, const QString& location, const QString& owner,
                       const QUuid& uuid);
    void addKnownStation(const QString& location, const QString& description, const QUuid& uuid);
    void addKnownSegmentDescription(const QString& name, double velocity,
                                    const QUuid& insulationUuid, const QUuid& uuid);
    QUuid knownSegmentDescription(const QString& name, double velocity,
                                  const QUuid& insulationUuid) const;

    // The UUID that stands for an integer identity of a category: the suggestion (or a new UUID
    // when it is null) the first time, the same UUID afterwards. Written back into the suggestion.
    QUuid convertIntToUuid(const QString& category, int id, QUuid& suggestion);

    // Rebuilds the tables that map the names of the program's descriptions, as other languages
    // write them, back to the names themselves.
    void setTranslatableNames(const QStringList& names);
    void loadTranslations();
    static QString translateWith(const QTranslator& translator, const QString& name);
    // The default name of a name read from a document; the name itself when none is known.
    QString translateName(const QString& name) const;

    const QString& translationFolder() const { return m_translationFolder; }
    static QString defaultTranslationFolder();

    void writeSegmentInsulations(QJsonObject& root, const DataExchangeNode& node) const;
    void writeSegmentDescriptions(QJsonObject& root, const DataExchangeNode& node) const;
    void writeStations(QJsonObject& root, const DataExchangeNode& node) const;
    void writeCables(QJsonObject& root, const DataExchangeNode& node) const;
    void writeCablePhases(QJsonObject& cable, const CableNode& node) const;
    void writeEvaluation(QJsonObject& parent, const QSharedPointer<EvaluationNode>& node) const;
    void writeReports(QJsonObject& root, const DataExchangeNode& node) const;
    void writeTasks(QJsonObject& root, const DataExchangeNode& node) const;
    void writeSensitivityLevels(QJsonObject& task, const TaskNode& node) const;
    void writeDeviceInfo(QJsonObject& task, const TaskNode& node) const;
    void writeDeviceUuids(QJsonObject& task, const TaskNode& node) const;
    void writeReportUuids(QJsonObject& task, const TaskNode& node) const;
    void writeMeasurements(QJsonObject& task, const TaskNode& node) const;

    void readStations(const FileVersion& version, const QJsonObject& root);
    void readReports(const FileVersion& version, const QJsonObject& root);
    void readTasks(const FileVersion& version, const QJsonObject& root, DataExchangeNode& node,
                   const QString& folder);
    void readReportUuids(const FileVersion& version, const QJsonObject& task, TaskNode& node);
    void readMeasurements(const FileVersion& version, const QJsonObject& task, TaskNode& node);
    bool readCableType(const QJsonObject& cable, int& cableType) const;
    void readCables(const FileVersion& version, const QJsonObject& root, DataExchangeNode& node);
    void readCablePhases(const FileVersion& version, const QJsonObject& cable,
                         const QSharedPointer<CableNode>& node);
    void readSegmentIsolations(const FileVersion& version, const QJsonObject& root);
    void readSegmentDescriptions(const FileVersion& version, const QJsonObject& root);
    bool readSegmentType(const QJsonObject& description, int& segmentType) const;
    QSharedPointer<EvaluationNode> readEvaluation(const QJsonObject& holder) const;
    void readDeviceUuids(const QJsonObject& task, TaskRecord& record) const;
    void readSensitivityLevels(const FileVersion& version, TaskRecord& record,
                               const QJsonObject& task) const;

private:
    // Empty when the task's folder lies safely inside the document's folder and is a folder;
    // else why not. An unsafe path is logged here, a missing folder is not.
    QString taskFolderProblem(const QString& folder, const QString& path) const;

    QString m_translationFolder;
    // The folder of the document being read, against which its paths are resolved.
    QString m_documentFolder;

    QHash<QUuid, QSharedPointer<SegmentIsolationNode>> m_insulations;
    QHash<QUuid, QSharedPointer<SegmentDescriptionNode>> m_descriptions;
    QHash<QUuid, QSharedPointer<StationNode>> m_stations;
    QHash<QUuid, QSharedPointer<CableNode>> m_cables;
    QHash<QUuid, QSharedPointer<ReportNode>> m_reports;
    QHash<QString, QHash<int, QUuid>> m_integerIds;
    QHash<QString, QUuid> m_knownCables;
    QHash<QString, QUuid> m_knownStations;
    QHash<QString, QUuid> m_knownDescriptions;
    // "default" maps every name to itself; the other entries are by language code.
    QMap<QString, QHash<QString, QString>> m_translations;
};
