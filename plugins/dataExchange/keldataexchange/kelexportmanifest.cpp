/*
 * Writes a semicolon-separated table with one row for each task that has a usable cable. write
 * walks the tasks of the tree, finds the cable of each and lets createRow turn the pair into
 * cells, which are collected before the file is written in one go. The order of the cells in
 * createRow has to match that of headers.
 */
#include "kelexportmanifest.h"

#include "csvexportdata.h"
#include "csvexporter.h"

#include "exchange/cablenode.h"
#include "exchange/dataexchangenode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"

#include <QDebug>

KelExportManifest::KelExportManifest(QObject* parent)
    : QObject(parent)
{}

QStringList KelExportManifest::headers()
{
    // Translated once, in the language the process started with.
    static const QStringList texts{
        tr("Measurement Task"),     tr("Cable number"),    tr("Station A: City"),
        tr("Station A: Location"),  tr("Station B: City"), tr("Station B: Location"),
        tr("Measurement location"), tr("Timestamp"),
    };
    return texts;
}

bool KelExportManifest::write(const QString& filePath, const DataExchangeNode* root) const
{
    CsvExportData data;
    if (root) {
        for (const QUuid& id : root->taskIds()) {
            const QSharedPointer<TaskNode> task = root->task(id);
            if (!task)
                continue;
            // The tree's cable with the same id is preferred to the one the task carries; a task
            // with no cable at all ends up with null and is turned away by createRow.
            const QSharedPointer<CableNode> own = task->cable();
            // A task exported without its cable carries the cable itself.
            QSharedPointer<CableNode> cable = own ? root->cable(own->uuid()) : nullptr;
            if (!cable)
                cable = own;
            QStringList cells;
            // A task that gives no row is left out, and the others are still written.
            if (createRow(task, cable, cells))
                data.addRow(cells);
        }
    }
    data.setHeaders(headers());
    return CsvExporter::write(filePath, data, QStringLiteral(";"));
}

bool KelExportManifest::createRow(const QSharedPointer<TaskNode>& task,
                                  const QSharedPointer<CableNode>& cable, QStringList& cells) const
{
    if (!task || !cable) {
        qWarning() << "[KelExportManifest]"
                   << " invalid taskNode or cablenode!";
        return false;
    }
    if (cable->phases().isEmpty()) {
        qWarning() << "[KelExportManifest]"
                   << " cableNode phaseList is empty!";
        return false;
    }
    const auto recordOf = [](const QSharedPointer<StationNode>& station) {
        // A missing station yields a default record, so its cells are still added and the columns
        // after it do not shift.
        return station ? station->record() : StationRecord();
    };
    const StationRecord a = recordOf(cable->stationA());
    const StationRecord b = recordOf(cable->stationB());
    const StationRecord measured = recordOf(task->station());
    // The measured station is matched to an end by uuid: A's uuid gives A's location, and any
    // other gives B's.
    const QString location = measured.uuid == a.uuid ? a.location : b.location;
    // Eight cells for the eight headers, in the same order; a column added or moved here must
    // change there as well.
    cells << task->record().path << cable->record().number << a.city << a.location << b.city
          << b.location << location << task->record().createdAt.toString(Qt::TextDate);
    return true;
}
