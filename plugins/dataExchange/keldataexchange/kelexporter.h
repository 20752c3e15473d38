#pragma once

#include "exchange/dataexportinterface.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

class DataExchangeNode;
class KelExportSession;

// Writes an export of the program's own format into the folder chosen in its session:
// "data.keld", "ExportManifest.csv" and a copy of every exported task folder at the path the
// document names. The files are copied on the worker pool and flushed with "sync"; the export
// ends with exportFinished(true) only when everything arrived, and otherwise says what did not.
//
// The checks of the task folders, the walk over what they hold and the two documents are the
// work of one job on the worker pool too: with hundreds of tasks they took several frames of the
// GUI thread. The job works on copies and on the tree, which nobody else touches once handed
// over; the session and the exporter are used in the GUI thread only, when the job has ended.
class KelExporter : public QObject, public DataExportInterface
{
    Q_OBJECT
public:
    // Source and target of one file, both absolute.
    using CopyPair = QPair<QString, QString>;

    // What the job is given and what it brings back.
    struct Preparation
    {
        QSharedPointer<DataExchangeNode> root;
        QString dataPath;
        QString targetPath;
        // The task folders registered in the session before, and where each goes.
        QStringList exportPaths;
        QHash<QString, QString> relativePaths;

        // Folders of the tree's tasks that passed the checks: absolute and as named.
        QVector<QPair<QString, QString>> accepted;
        QStringList refusedTasks;
        QVector<CopyPair> pairs;
        // Why the export cannot go on; empty when the documents were written.
        QString error;
    };
    // Runs on a worker thread.
    static Preparation prepare(Preparation job);

    explicit KelExporter(KelExportSession* session);
    ~KelExporter() override;

    void start(QSharedPointer<DataExchangeNode> root) override;
    bool cancel() override;

    // The program that flushes the copies to disk; tests put stand-ins there.
    void setSyncProgram(const QString& program) { m_syncProgram = program; }
    const QString& syncProgram() const { return m_syncProgram; }

    // Copies one pair on a worker thread; false when the file did not arrive.
    static bool copyFile(const CopyPair& pair);

signals:
    void exportFinished(bool succeeded);
    void exportProgressRangeChanged(int minimum, int maximum);
    void exportProgressChanged(int value);

public slots:
    void reset();
    // Writes the two files and starts the copy; false, with the error reported, when the export
    // cannot go on.
    bool commitDataExport();
    void onPrepared();
    void onCopyFinished();
    void onSyncFinished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    static void collectCopyPairs(QVector<CopyPair>& pairs, const QString& source,
                                 const QString& target);
    // Starts the flush of what was copied; the end comes with its result.
    void startSync();
    void onSyncError(QProcess::ProcessError error);
    // Reports the end: the problems met, a cancel, and the result.
    void finish(bool syncSucceeded, const QString& syncProblem = QString());
    void fail(const QString& text);

    KelExportSession* m_session = nullptr;
    QSharedPointer<DataExchangeNode> m_rootNode;
    QFutureWatcher<Preparation> m_prepareWatcher;
    QFutureWatcher<bool> m_copyWatcher;
    QProcess m_syncProcess;
    QString m_syncProgram = QStringLiteral("/usr/bin/sync");
    // Where each registered task folder goes below the target: the path the document names.
    QHash<QString, QString> m_relativePaths;
    // Task folders that may not be exported, by their paths.
    QStringList m_refusedTasks;
    QVector<CopyPair> m_pairs;
    QStringList m_failedCopies;
    bool m_preparing = false;
    bool m_copying = false;
    bool m_canceled = false;
    bool m_syncing = false;
};
