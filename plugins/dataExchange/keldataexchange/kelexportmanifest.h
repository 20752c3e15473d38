#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class CableNode;
class DataExchangeNode;
class TaskNode;

// "ExportManifest.csv": one line per exported task for people, telling where its data lie, its
// cable with both stations, where it was measured and when.
class KelExportManifest : public QObject
{
    Q_OBJECT
public:
    explicit KelExportManifest(QObject* parent = nullptr);

    // False when the file could not be written.
    bool write(const QString& filePath, const DataExchangeNode* root) const;
    // The eight cells of a task; false, with a warning, when it cannot be described.
    bool createRow(const QSharedPointer<TaskNode>& task, const QSharedPointer<CableNode>& cable,
                   QStringList& cells) const;

    static QStringList headers();
};
