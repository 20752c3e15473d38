#pragma once

#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

class CableNode;
class DataExchangeNode;
class EvaluationNode;
class TaskNode;

// Writes an exchange tree as the document "data.keld" (and, later, reads it back). Not
// thread-safe: one serializer per session, a fresh one per export.
class JsonSerializer
{
public:
    // The folder of the program's translation files; the program's "lang" folder by default.
    explicit JsonSerializer(const QString& translationFolder = defaultTranslationFolder());

    // Builds the whole document, then writes it through a save file: the target is replaced only
    // by a complete document. False, with a critical log line naming the file's error, when it
    // cannot be opened, written or committed; an earlier document then stays as it was.
    bool write(const QString& filePath, const DataExchangeNode& root);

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

private:
    QString m_translationFolder;
};
