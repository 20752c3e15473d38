#pragma once

#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/tasknode.h"

#include <QMap>
#include <QSharedPointer>

class Cable;
class DataExchangeNode;
class Measurement;
class Report;
class Station;
class SwitchGear;
class Task;
class Terminator;

// Turns measurement tasks with their measurements and reports into exchange nodes. Cable,
// station, rating and report nodes are shared through the registries of the export's tree.
class TaskConverter
{
public:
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
