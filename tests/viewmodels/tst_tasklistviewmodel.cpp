// The task list over the program's task, cable and report managers with a database of its own:
// columns, counts, rating and the rows that follow their cables and stations.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "db/cableentity.h"
#include "db/databasemanager.h"
#include "db/stationentity.h"
#include "devices/task.h"
#include "viewmodels/tasklistviewmodel.h"

#include <QSignalSpy>
#include <QtTest>

// Checks what each column of the task list gives for a task and how its rows follow changes of
// tasks and stations. initTestCase() sets up one cable with two stations and three segments in the
// CoreContext singleton, and each test adds the tasks it needs. These tasks are not removed, so
// later models also hold rows of earlier tests; the tests therefore look up rows through rowOf()
// and do not rely on fixed numbers. Most models are built after the task has been filled, which
// tests the first fill, and edits made afterwards test the update of existing rows.
class TestTaskListViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void headers();
    void countsPerKindAndMode();
    void rating_data();
    void rating();
    void taskWithoutCableAndStation();
    void stationRenameRebuildsOnlyItsTasks();
    void unknownTaskChangesNothing();

private:
    Task* makeTask(const QUuid& stationId);
    int rowOf(const TaskListViewModel& model, const Task* task) const;

    // The cable of all tasks that makeTask() creates.
    QUuid m_cableId;
    QUuid m_stationA;
    QUuid m_stationB;
    // Segment ids by phase, kept because rating() addresses a segment by its phase and id.
    QUuid m_segments[3];
};

void TestTaskListViewModel::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
    CableManager* cables = CoreContext::instance()->cableManager();
    Station* a = cables->addStation(QUuid::createUuid());
    Station* b = cables->addStation(QUuid::createUuid());
    QVERIFY(a && b);
    a->setName(QStringLiteral("North"));
    // Only station A gets a city; countsPerKindAndMode() reads it back from column 6.
    a->setCity(QStringLiteral("Aton"));
    b->setName(QStringLiteral("South"));
    m_stationA = a->id();
    m_stationB = b->id();
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    // The entities are taken after the names are set.
    entity.setStationA(a->entity());
    entity.setStationB(b->entity());
    // One segment for each of the phases 0 to 2.
    for (int phase = 0; phase < 3; ++phase) {
        m_segments[phase] = QUuid::createUuid();
        entity.createSegment(phase, m_segments[phase]);
    }
    Cable* cable = cables->registerCable(entity);
    QVERIFY(cable);
    // The number is set on the registered cable, not on the entity it was made from.
    cable->setCableNumber(QStringLiteral("K-17"));
    m_cableId = cable->id();
}

// Gives nullptr if the manager creates no task. The callers check this with QVERIFY, which ends a
// function with a plain return and so cannot stand in one that returns a value.
Task* TestTaskListViewModel::makeTask(const QUuid& stationId)
{
    Task* task = CoreContext::instance()->taskManager()->createTask();
    if (!task)
        return nullptr;
    task->setCable(m_cableId);
    task->setStationId(stationId);
    task->setTester(QStringLiteral("Ann"));
    return task;
}

// Looks up the row by task id and gives -1 if the model has none. The number holds only as long as
// no rows are added, removed or moved.
int TestTaskListViewModel::rowOf(const TaskListViewModel& model, const Task* task) const
{
    const QModelIndex index = model.indexById(task->taskEntity().id(), 0);
    return index.isValid() ? index.row() : -1;
}

void TestTaskListViewModel::headers()
{
    TaskListViewModel model;
    QCOMPARE(model.columnCount(), 21);
    // The position in the list is the column number; column 0 has no text.
    const QStringList texts{QString(),
                            QStringLiteral("Cable Number"),
                            QStringLiteral("Date / Time"),
                            QStringLiteral("Tester"),
                            QStringLiteral("Persistent"),
                            QStringLiteral("Measured at"),
                            QStringLiteral("Location"),
                            QStringLiteral("Report"),
                            QStringLiteral("Calibration"),
                            QStringLiteral("PDIV"),
                            QStringLiteral("PDEV"),
                            QStringLiteral("Disturbance Level"),
                            QStringLiteral("Data"),
                            QStringLiteral("Sensitivity"),
                            QStringLiteral("PP"),
                            QStringLiteral("DAC+"),
                            QStringLiteral("DAC-"),
                            QStringLiteral("VLF CR"),
                            QStringLiteral("AC Sin"),
                            QStringLiteral("Wavor"),
                            QStringLiteral("Rating")};
    // Holds only the columns with a tool tip. For the others value() gives an empty string, so the
    // loop also checks that they have none.
    const QHash<int, QString> toolTips{{9, QStringLiteral("Inception Voltage Measurement")},
                                       {10, QStringLiteral("Extinction Voltage Measurement")},
                                       {11, QStringLiteral("Disturbance Level Measurement")},
                                       {12, QStringLiteral("Data")},
                                       {13, QStringLiteral("Sensitivity Measurement")},
                                       {14, QStringLiteral("Pinpointing Measurement")},
                                       {15, QStringLiteral("DAC+")},
                                       {16, QStringLiteral("DAC-")},
                                       {17, QStringLiteral("VLF CR")},
                                       {18, QStringLiteral("AC Sin")},
                                       {19, QStringLiteral("Wavor")}};
    for (int column = 0; column < 21; ++column) {
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), texts.at(column));
        QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 toolTips.value(column));
        QCOMPARE(model.column(column), column);
    }
    // The header of column 0 carries a check state of its own, which is unchecked in a new model.
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

void TestTaskListViewModel::countsPerKindAndMode()
{
    Task* task = makeTask(m_stationA);
    QVERIFY(task);
    // Pairs of mode and count. Modes 0 and 8 both count in column 15, which gives 2 + 1 = 3; mode
    // 6 with count 0 adds nothing.
    task->setOperationModes({{0, 2}, {8, 1}, {6, 0}});
    // Phase, then kind, then count. Kind 4 on phase 0 gives the 2 in column 9, and kind 5 on phase
    // 1 gives the 1 in column 10.
    task->setMeasurementSemanticInfo({{0, {{4, 2}, {3, 1}}}, {1, {{5, 1}, {7, 4}}}});
    TaskListViewModel model;
    const int row = rowOf(model, task);
    QVERIFY(row >= 0);
    // column -> expected count
    const QList<QPair<int, int>> expected{{8, 1},  {9, 2},  {10, 1}, {11, 0}, {12, 7}, {13, 0},
                                          {14, 0}, {15, 3}, {16, 0}, {17, 0}, {18, 0}, {19, 0}};
    for (const auto& cell : expected) {
        const QModelIndex index = model.index(row, cell.first);
        // The count itself is in the tool tip, while the check state only tells whether it is
        // above zero.
        QCOMPARE(index.data(Qt::ToolTipRole).toInt(), cell.second);
        QCOMPARE(index.data(Qt::CheckStateRole).toInt(),
                 int(cell.second > 0 ? Qt::Checked : Qt::Unchecked));
    }
    QCOMPARE(model.index(row, 1).data().toString(), QStringLiteral("K-17"));
    QCOMPARE(model.index(row, 3).data().toString(), QStringLiteral("Ann"));
    QCOMPARE(model.index(row, 5).data().toString(), QStringLiteral("North"));
    // RowIdRole depends on the column: column 5 gives the station and column 6 the cable, although
    // its text is the city of the station.
    QCOMPARE(model.index(row, 5).data(AbstractListViewModel::RowIdRole).toUuid(), m_stationA);
    QCOMPARE(model.index(row, 6).data().toString(), QStringLiteral("Aton"));
    QCOMPARE(model.index(row, 6).data(AbstractListViewModel::RowIdRole).toUuid(), m_cableId);
    QCOMPARE(model.index(row, 2).data(TaskListViewModel::ValueRole).toDateTime(),
             task->createdAt());
    // The sort value is the date itself, so the order does not depend on how the date is written.
    QCOMPARE(model.index(row, 2).data(AbstractListViewModel::SortRole).toDateTime(),
             task->createdAt());
    // A task without a report has an unchecked cell and a null id.
    QCOMPARE(model.index(row, 7).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(model.index(row, 7).data(TaskListViewModel::ValueRole).toUuid().isNull());

    // The row follows the task.
    task->setOperationModes({{9, 1}});
    // New modes replace the old ones and are not added to them: modes 0 and 8 are gone, so column
    // 15 falls from 3 to 0, and mode 9 counts in column 16.
    QCOMPARE(model.index(row, 15).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(model.index(row, 16).data(Qt::ToolTipRole).toInt(), 1);
}

// Each row is an overall evaluation and the rating text it must lead to.
void TestTaskListViewModel::rating_data()
{
    QTest::addColumn<double>("evaluation");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.05") << 0.05 << QStringLiteral("Not rated");
    QTest::newRow("0.19") << 0.19 << QStringLiteral("Not rated");
    // The limit belongs to the upper band: 0.19 is still not rated, 0.2 already is.
    QTest::newRow("0.2") << 0.2 << QStringLiteral("Inconspicuous");
    QTest::newRow("0.45") << 0.45 << QStringLiteral("Conspicuous");
    QTest::newRow("0.85") << 0.85 << QStringLiteral("Defective");
    QTest::newRow("1.0") << 1.0 << QStringLiteral("Defective");
}

void TestTaskListViewModel::rating()
{
    QFETCH(double, evaluation);
    QFETCH(QString, text);
    // Each data row gets a new task, so no evaluation is left over from the row before.
    Task* task = makeTask(m_stationA);
    QVERIFY(task);
    task->setSegmentEvaluation(1, m_segments[1], evaluation);
    task->setSegmentEvaluation(2, m_segments[2], evaluation / 2);
    // The highest segment value decides, not the sum or the mean: 0.45 and 0.225 give 0.45.
    QCOMPARE(task->overallEvaluation(), evaluation);
    TaskListViewModel model;
    const QModelIndex index = model.index(rowOf(model, task), 20);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), text);
    QCOMPARE(index.data(AbstractListViewModel::SortRole).toDouble(), evaluation);
    QCOMPARE(index.data(Qt::TextAlignmentRole).toInt(), 132);
    // A QPixmap needs a GUI application, which is why this test runs with QApplication.
    QVERIFY(!index.data(Qt::DecorationRole).value<QPixmap>().isNull());
}

void TestTaskListViewModel::taskWithoutCableAndStation()
{
    // Created without makeTask(), which would set a cable, a station and a tester.
    Task* task = CoreContext::instance()->taskManager()->createTask();
    QVERIFY(task);
    TaskListViewModel model;
    const int row = rowOf(model, task);
    QVERIFY(row >= 0);
    for (int column : {1, 5, 6})
        QCOMPARE(model.index(row, column).data().toString(), QString());
    for (int column : {5, 6}) {
        const QVariant id = model.index(row, column).data(AbstractListViewModel::RowIdRole);
        // The cell still answers with an id, but a null one, so a reader of the role gets a QUuid
        // in either case.
        QVERIFY(id.isValid());
        QVERIFY(id.toUuid().isNull());
    }
    // Column 2 gives the id of the task itself and needs neither cable nor station.
    QCOMPARE(model.index(row, 2).data(AbstractListViewModel::RowIdRole).toUuid(),
             task->taskEntity().id());
    QCOMPARE(model.index(row, 4).data().toString(), QStringLiteral("No"));
    QCOMPARE(model.index(row, 4).data(TaskListViewModel::ValueRole).toBool(), false);
}

void TestTaskListViewModel::stationRenameRebuildsOnlyItsTasks()
{
    // Both tasks share the cable and differ only in the station, so a change that followed the
    // cable would reach both rows.
    Task* atA = makeTask(m_stationA);
    Task* atB = makeTask(m_stationB);
    QVERIFY(atA && atB);
    TaskListViewModel model;
    // The rows are taken before the rename, which changes cells but neither adds nor moves rows.
    const int rowA = rowOf(model, atA);
    const int rowB = rowOf(model, atB);
    QVERIFY(rowA >= 0 && rowB >= 0);
    // Created after the model is filled, so only signals of the rename are recorded.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    CoreContext::instance()
        ->cableManager()
        ->station(m_stationB)
        ->setName(QStringLiteral("Harbour"));
    QCOMPARE(model.index(rowB, 5).data().toString(), QStringLiteral("Harbour"));
    QCOMPARE(model.index(rowA, 5).data().toString(), QStringLiteral("North"));
    // Without a signal the loop over the rows below would have nothing to check and would pass.
    QVERIFY(!changed.isEmpty());
    // A set, because the same row may be reported more than once.
    QSet<int> rows;
    for (const QList<QVariant>& arguments : changed) {
        const QModelIndex topLeft = arguments.at(0).toModelIndex();
        rows.insert(topLeft.row());
    }
    // Every task of station B changed, and no task of another station.
    for (int row : rows)
        QCOMPARE(model.index(row, 5).data(AbstractListViewModel::RowIdRole).toUuid(), m_stationB);
}

void TestTaskListViewModel::unknownTaskChangesNothing()
{
    // Makes sure that the model has at least one row that could change by mistake.
    QVERIFY(makeTask(m_stationA));
    TaskListViewModel model;
    const int rows = model.rowCount();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // The slot is called directly with an id that belongs to no task. The model must neither add a
    // row for it nor report a change.
    model.onTaskChanged(QUuid::createUuid());
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(inserted.count(), 0);
}

// Its own data folder: the tests beside it start at the same time and would share a database.
CORVANE_TEST_MAIN_WITH(QApplication, TestTaskListViewModel)
#include "tst_tasklistviewmodel.moc"
