// The measurement kinds of a task per phase, driven through the task's measurement counts.

#include "core/globalconfiguration.h"
#include "data/jobs/taskjobs.h"
#include "db/taskentity.h"
#include "devices/task.h"
#include "viewmodels/taskmeasurementsemanticlistviewmodel.h"

#include <QtTest>

#include <memory>

namespace {

// Checks a table with one row for each measurement kind and one column for each phase, filled from
// the measurement counts of a task. makeTask() builds a task outside any manager and hands it to
// the test, which owns it; the model only refers to it. setTask() fills the rows, and from then on
// the model follows the changes of that task until another is set or the task is deleted.
std::unique_ptr<Task> makeTask(const MeasurementSemanticInfo& info)
{
    auto task = std::make_unique<Task>(Db::TaskEntity(QUuid::createUuid()), nullptr);
    task->setMeasurementSemanticInfo(info);
    return task;
}

} // namespace

// In each test the model is declared before its tasks, so the tasks go first at the end of the
// test and the model has to bear that as well.
class TestTaskMeasurementSemanticListViewModel : public QObject
{
    Q_OBJECT

private slots:
    void headersAndRows()
    {
        TaskMeasurementSemanticListViewModel model;
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Type"));
        for (int phase = 0; phase < 3; ++phase)
            QCOMPARE(model.headerData(phase + 1, Qt::Horizontal).toString(),
                     GlobalConfiguration::instance()->phaseName(phase));
        // Before the first setTask() there is no row for any kind.
        QCOMPARE(model.rowOfKind(4), -1);

        auto task = makeTask({});
        model.setTask(task.get(), 1000);
        // A task without measurements still gets all six rows.
        QCOMPARE(model.rowCount(), 6);
        const QStringList texts{QStringLiteral("Disturbance Level"),
                                QStringLiteral("PDIV"),
                                QStringLiteral("PDEV"),
                                QStringLiteral("Measurement"),
                                QStringLiteral("Sensitivity"),
                                QStringLiteral("Pinpointing")};
        for (int row = 0; row < texts.size(); ++row)
            QCOMPARE(model.index(row, 0).data().toString(), texts.at(row));
        // The rows do not follow the kind numbers: kind 6 is row 0 and kind 4 is row 1. Kind 3 has
        // no row, which gives -1.
        QCOMPARE(model.rowOfKind(4), 1);
        QCOMPARE(model.rowOfKind(6), 0);
        QCOMPARE(model.rowOfKind(3), -1);
        QCOMPARE(model.index(1, 0).data(AbstractListViewModel::RowIdRole).toUuid(),
                 AbstractListViewModel::rowId(4));
    }

    void cellsCountPerPhase()
    {
        TaskMeasurementSemanticListViewModel model;
        // Phase, then kind, then count: three of kind 5 on phase 2, and on phase 0 one of kind 6
        // and two of kind 4.
        auto task = makeTask({{2, {{5, 3}}}, {0, {{6, 1}, {4, 2}}}});
        model.setTask(task.get(), 1000);
        const int pdev = model.rowOfKind(5);
        const int pdiv = model.rowOfKind(4);
        const QList<QPair<int, int>> expected{{pdev, 3}, {pdiv, 2}};
        for (const auto& cell : expected) {
            for (int phase = 0; phase < 3; ++phase) {
                // Column 0 holds the name of the kind, so a phase is one column further right:
                // phase 2 is column 3.
                const QModelIndex index = model.index(cell.first, phase + 1);
                const bool has =
                    (cell.first == pdev && phase == 2) || (cell.first == pdiv && phase == 0);
                QCOMPARE(index.data(Qt::ToolTipRole).toInt(), has ? cell.second : 0);
                QCOMPARE(index.data(Qt::CheckStateRole).toInt(),
                         int(has ? Qt::Checked : Qt::Unchecked));
            }
        }
        QVERIFY(model.hasDisturbanceLevel(0));
        QVERIFY(!model.hasDisturbanceLevel(1));
        // A phase outside 0 to 2 counts as having none.
        QVERIFY(!model.hasDisturbanceLevel(7));

        // The rows are updated in place as the task changes.
        task->setMeasurementSemanticInfo({{1, {{6, 1}}}});
        QCOMPARE(model.rowCount(), 6);
        QVERIFY(model.hasDisturbanceLevel(1));
        // The new counts replace the old ones, so the three of kind 5 on phase 2 are gone.
        QCOMPARE(model.index(pdev, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model.index(model.rowOfKind(6), 2).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
    }

    void secondTaskDisconnectsTheFirst()
    {
        TaskMeasurementSemanticListViewModel model;
        auto first = makeTask({});
        auto second = makeTask({});
        model.setTask(first.get(), 1000);
        model.setTask(second.get(), 1000);
        // The model now shows the second task, so the four on the first must not reach the cell.
        first->setMeasurementSemanticInfo({{0, {{7, 4}}}});
        QCOMPARE(model.index(model.rowOfKind(7), 1).data(Qt::ToolTipRole).toInt(), 0);
        second->setMeasurementSemanticInfo({{0, {{7, 1}}}});
        QCOMPARE(model.index(model.rowOfKind(7), 1).data(Qt::ToolTipRole).toInt(), 1);
    }

    // The task is not the model's: once it is gone every operation behaves as without a task.
    void deletedTaskCountsAsNone()
    {
        TaskMeasurementSemanticListViewModel model;
        auto task = makeTask({{0, {{6, 1}}}});
        model.setTask(task.get(), 1000);
        QVERIFY(model.hasDisturbanceLevel(0));
        // Deletes the task while the model still refers to it.
        task.reset();
        QVERIFY(!model.hasDisturbanceLevel(0));
        model.updateData();
        QCOMPARE(model.rowCount(), 6);
        // The cells keep what they last showed, since there is no task to refill them from.
        // hasDisturbanceLevel() is already false at this point, so the two can differ until the
        // next task is set.
        QCOMPARE(model.index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        auto next = makeTask({});
        model.setTask(next.get(), 1000);
        QCOMPARE(model.index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // A null task is allowed and leaves the model without one.
        model.setTask(nullptr, -1);
        QVERIFY(!model.hasDisturbanceLevel(0));
    }
};

QTEST_MAIN(TestTaskMeasurementSemanticListViewModel)
#include "tst_taskmeasurementsemanticlistviewmodel.moc"
