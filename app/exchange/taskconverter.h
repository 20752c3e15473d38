#pragma once

#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/tasknode.h"

#include <QMap>
#include <QSharedPointer>

class Cable;
struct ImportContext;
class DataExchangeNode;
class Measurement;
class Report;
class Station;
class SwitchGear;
class Task;
class Terminator;

// Turns measurement tasks with their measurements and reports into exchange nodes, and task
// nodes of an import back into tasks. Cable, station, rating and report nodes are shared through
// the registries of the export's tree.
class TaskConverter
{
public:
    // Import (taskconverterimport.cpp). A task path from a source is never trusted: a new task's
    // path passes the path guard, names no folder that exists yet and no task the program holds;
    // an update's path equals the local task's stored one. A refused path logs
    // "[DataImporter]: Unsafe task path refused:" with the path and sets `taskRejected`; the
    // caller reports the null result (`taskImportRejected`).

    // A new task from the node; null (with `taskRejected` set) when it cannot be taken, among
    // others for a task without station. A task made here and then found unusable is removed
    // again, with the folder the import made for it.
    static Task* createTask(const QSharedPointer<TaskNode>& node, ImportContext& context);
    // The local task updated from the node; null (with `taskRejected` set) when it is missing,
    // of another id, its path differs from the node's, or the node cannot be applied. The local
    // task is never removed.
    static Task* referenceTask(Task* task, const QSharedPointer<TaskNode>& node,
                               ImportContext& context);
    // Texts, folders, devices, IEC levels, cable, measurements, rating and station. Makes the
    // task folder and its staging folder "temp" when missing; removes nothing. False when the
    // folders cannot be made or no station is found.
    static bool applyTaskNode(const TaskNode& node, Task* task, ImportContext& context);
    static void applyDeviceUuids(const TaskRecord& record, Task* task);
    // A level above zero is written to the IEC entry of its phase in the task's newest report; a
    // level of zero or less only makes an entry where there is none.
    static void applyIecCharges(const TaskNode& node, Task* task);
    static void importMeasurements(const TaskNode& node, ImportContext& context, Task* task);
    static void applyParameters(const MeasurementNode& node, Measurement* measurement,
                                const ImportContext& context);
    static void applyEvaluation(const TaskNode& node, Task* task);
    static bool ensureReport(const TaskNode& node, Task* task);
    static bool applyReport(const TaskNode& node, Task* task);
    // The semantic a measurement created from an import node gets.
    static int importedSemantic(int nodeSemantic);

    // Export (taskconverter.cpp).
    // Never null. The task's measurements must be loaded for them to be part of it.
    static QSharedPointer<TaskNode> toTaskNode(Task* task, DataExchangeNode& registries);
    static TaskRecord taskRecord(const Task* task);
    static MeasurementInfo measurementRecord(const Measurement* measurement);
    static ReportRecord reportRecord(const Report* report);

    // The full node of the task's cable, the one of this export when it has one: a task never
    // travels with a cable that cannot be read back.
    static void addCableNode(const QSharedPointer<TaskNode>& taskNode, const Cable* cable,
                             DataExchangeNode& registries);
    static void addStationNode(const QSharedPointer<TaskNode>& taskNode, const Station* station,
                               const Terminator* terminator, const SwitchGear* switchGear,
                               DataExchangeNode& registries);
    static void toEvaluationNode(DataExchangeNode& registries,
                                 const QSharedPointer<TaskNode>& taskNode, const Task* task,
                                 const Cable* cable);
    static void addReportNodes(DataExchangeNode& registries,
                               const QSharedPointer<TaskNode>& taskNode, const Task* task);
    static void addMeasurementNodes(const Task* task, const QSharedPointer<TaskNode>& taskNode);

    // pC per phase from the IEC overview of the task's newest report; levels at or below zero
    // are left out.
    static QMap<int, int> collectIecCharges(const QUuid& reportId);
    // Software version, system type, serial number and calibration date of the report's first
    // task-info record; left empty without one.
    static void collectReportInfo(const QUuid& reportId, TaskRecord& record);
};
