#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QUuid>
#include <QVector>

class Cable;
class CableNode;
class DataImporter;
class PdEventChannelView;
struct ImportContext;

// The cable step of an import: which cables of the source are new, which a local cable stands
// for, which differ and may replace the local one; it stages, replaces and stores them. It
// keeps no state of its own: everything lies in the importer's context.
class CableImportStep
{
public:
    explicit CableImportStep(DataImporter* importer)
        : m_importer(importer)
    {}

    bool prepareCableImport();
    // True when every staged new cable was kept.
    bool applyCableChoices(const QSet<QUuid>& keptCables, const QSet<QUuid>& chosenReplacements);
    bool syncTaskCables(const QList<QUuid>& importTaskIds);
    // False when something could not be stored.
    bool storeCables();

    // Against the local cable of the node's cable uuid; false without one or without a node.
    bool isSameCable(const QSharedPointer<CableNode>& node) const;
    bool hasCompatibleStructure(const QSharedPointer<CableNode>& node) const;
    bool ratingsEqual(const Cable* cable, const QSharedPointer<CableNode>& node) const;
    bool ratingsEqual(const QSharedPointer<CableNode>& node) const;

    void importCable(const QUuid& id);
    void referenceCable(const QUuid& id);
    void resyncCable(const QUuid& id);
    void replaceCables();

private:
    ImportContext* context() const;
    QSharedPointer<CableNode> node(const QUuid& id) const;

    DataImporter* m_importer = nullptr;
};

// The task step of an import: the tasks waiting for their data, and the loading under way.
class TaskImportStep
{
public:
    explicit TaskImportStep(DataImporter* importer)
        : m_importer(importer)
    {}

    void resetLoading()
    {
        currentTask = QUuid();
        remainingCalibrations = 0;
        remainingMeasurements = 0;
    }

    // The first one is being loaded.
    QList<QUuid> taskQueue;
    QUuid currentTask;
    int remainingCalibrations = 0;
    int remainingMeasurements = 0;
    QHash<int, QSharedPointer<PdEventChannelView>> calibrationViews;

private:
    DataImporter* m_importer = nullptr;
};

// The report step of an import: the reports of the source by their task, and those ticked.
class ReportImportStep
{
public:
    explicit ReportImportStep(DataImporter* importer)
        : m_importer(importer)
    {}

    QHash<QUuid, QUuid> reportTasks;
    QVector<QUuid> selectedReports;

private:
    DataImporter* m_importer = nullptr;
};

// Why the chosen source cannot be imported; empty after a validation that passed.
class ImportStatus
{
public:
    explicit ImportStatus(DataImporter* importer)
        : m_importer(importer)
    {}

    QString message;

private:
    DataImporter* m_importer = nullptr;
};
