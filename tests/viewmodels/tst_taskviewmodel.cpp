// The task view model over tasks of a fixture cable with two stations: relayed changes, the
// complete flag and the task switch.

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/validator.h"
#include "core/corecontext.h"
#include "db/cableentity.h"
#include "db/stationentity.h"
#include "db/taskentity.h"
#include "devices/task.h"
#include "viewmodels/taskviewmodel.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Checks that the view model passes on the changes of one task, writes edits back to it and
// derives from its fields whether it is complete. The cables and stations live in the CableManager
// of the CoreContext singleton, while each test owns its tasks. connectTask() first emits the
// current values and then relays later changes; connecting another task cuts off the one before. A
// task is complete if it has a tester and its station is an end of its cable, and completeChanged
// comes only when that answer flips.
class TestTaskViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectingEmitsTheCurrentValuesInOrder();
    void completeFlagFlipsOnlyOnChange();
    void switchedTaskNoLongerRelays();
    void incompleteTasks_data();
    void incompleteTasks();
    void editsWithoutTaskAreDropped();

private:
    std::unique_ptr<Task> makeTask(const QString& tester, const QUuid& stationId) const;

    // The first cable runs between m_stationA and m_stationB. m_otherStation lies on the other
    // cable and serves as a station that exists but does not fit the task.
    QUuid m_cableId;
    QUuid m_otherCableId;
    QUuid m_stationA;
    QUuid m_stationB;
    QUuid m_otherStation;
};

void TestTaskViewModel::initTestCase()
{
    m_stationA = QUuid::createUuid();
    m_stationB = QUuid::createUuid();
    m_otherStation = QUuid::createUuid();
    CableManager* cables = CoreContext::instance()->cableManager();
    // Adds the stations to the manager before it registers the cable, whose entity names them only
    // by id.
    const auto registerCable = [cables](const QUuid& a, const QUuid& b) {
        cables->addStation(a);
        cables->addStation(b);
        Db::CableEntity entity;
        entity.setId(QUuid::createUuid());
        entity.setStationA(Db::StationEntity(a));
        entity.setStationB(Db::StationEntity(b));
        Cable* cable = cables->registerCable(entity);
        return cable ? cable->id() : QUuid();
    };
    m_cableId = registerCable(m_stationA, m_stationB);
    // The second end of this cable is needed by no test, so its id is not kept.
    m_otherCableId = registerCable(m_otherStation, QUuid::createUuid());
    QVERIFY(!m_cableId.isNull() && !m_otherCableId.isNull());
    const Cable* cable = cables->cable(m_cableId);
    // Shows that the cable found its station through the id; the tests of completeness rest on
    // this.
    QVERIFY(cable->stationA() && cable->stationA()->id() == m_stationA);
}

// Gives a task on the first cable that no manager owns. Whether it is complete depends only on the
// two arguments.
std::unique_ptr<Task> TestTaskViewModel::makeTask(const QString& tester,
                                                  const QUuid& stationId) const
{
    Db::TaskEntity entity(QUuid::createUuid());
    entity.setCableId(m_cableId);
    entity.setTester(tester);
    entity.setStationId(stationId);
    QDateTime created = QDateTime::currentDateTime();
    // Cuts the time to the whole minute: 10:42:37 becomes 10:42:00.
    created.setTime(QTime(created.time().hour(), created.time().minute(), 0));
    entity.setCreationDate(created);
    auto task = std::make_unique<Task>(entity, nullptr);
    task->setCreatedAt(created);
    return task;
}

void TestTaskViewModel::connectingEmitsTheCurrentValuesInOrder()
{
    auto task = makeTask(QStringLiteral("Ann"), m_stationB);
    TaskViewModel model;
    QStringList order;
    // The handlers are connected before connectTask(), because the signals come during that call.
    connect(&model, &TaskViewModel::cableIdChanged, this,
            [&order](QUuid) { order << QStringLiteral("cable"); });
    connect(&model, &TaskViewModel::createdAtChanged, this,
            [&order](QDateTime) { order << QStringLiteral("created"); });
    connect(&model, &TaskViewModel::stationIdChanged, this,
            [&order](QUuid) { order << QStringLiteral("station"); });
    connect(&model, &TaskViewModel::testerChanged, this,
            [&order](QString) { order << QStringLiteral("tester"); });
    connect(&model, &TaskViewModel::measurementStatisticsChanged, this,
            [&order]() { order << QStringLiteral("statistics"); });
    connect(&model, &TaskViewModel::completeChanged, this,
            [&order](bool complete) { order << QStringLiteral("complete %1").arg(complete); });
    QSignalSpy tester(&model, &TaskViewModel::testerChanged);

    model.connectTask(task.get());
    // Each signal comes exactly once. The complete flag is last, after the cable, station and
    // tester it is derived from.
    QCOMPARE(order, (QStringList{QStringLiteral("cable"), QStringLiteral("created"),
                                 QStringLiteral("station"), QStringLiteral("tester"),
                                 QStringLiteral("statistics"), QStringLiteral("complete 1")}));
    QCOMPARE(tester.first().first().toString(), QStringLiteral("Ann"));
    QVERIFY(model.isComplete());
    QVERIFY(model.hasCableId());
    QCOMPARE(model.stationId(), m_stationB);
    QCOMPARE(model.task(), task.get());
}

void TestTaskViewModel::completeFlagFlipsOnlyOnChange()
{
    auto first = makeTask(QStringLiteral("Ann"), m_stationA);
    auto second = makeTask(QStringLiteral("Bob"), m_stationB);
    TaskViewModel model;
    QSignalSpy complete(&model, &TaskViewModel::completeChanged);
    model.connectTask(first.get());
    // A new model counts as incomplete, so the first complete task is a flip.
    QCOMPARE(complete.count(), 1);
    model.connectTask(second.get());
    // The second task is complete as well, so the switch does not flip the flag and the count
    // stays at 1.
    QCOMPARE(complete.count(), 1);

    model.setTester(QString());
    QCOMPARE(complete.count(), 2);
    QVERIFY(!model.isComplete());
    // The edit has gone through the model into the connected task.
    QCOMPARE(second->tester(), QString());
    model.setComment(QStringLiteral("wet"));
    // A comment plays no part in completeness, so the count stays at 2 although the task has
    // changed.
    QCOMPARE(complete.count(), 2);
    QCOMPARE(second->comment(), QStringLiteral("wet"));
    model.setTester(QStringLiteral("Bob"));
    QCOMPARE(complete.count(), 3);
    QVERIFY(model.isComplete());

    model.connectTask(nullptr);
    // Without a task the model is incomplete again, which is the fourth flip, and its getters give
    // empty values.
    QCOMPARE(complete.count(), 4);
    QVERIFY(!model.isComplete());
    QVERIFY(!model.hasCableId());
    QVERIFY(model.stationId().isNull());
}

void TestTaskViewModel::switchedTaskNoLongerRelays()
{
    auto a = makeTask(QStringLiteral("Ann"), m_stationA);
    auto b = makeTask(QStringLiteral("Bob"), m_stationB);
    TaskViewModel model;
    model.connectTask(a.get());
    model.connectTask(b.get());
    // The spies are created after both connects, so the values emitted there are not counted.
    QSignalSpy cable(&model, &TaskViewModel::cableIdChanged);
    QSignalSpy station(&model, &TaskViewModel::stationIdChanged);
    QSignalSpy tester(&model, &TaskViewModel::testerChanged);
    QSignalSpy statistics(&model, &TaskViewModel::measurementStatisticsChanged);
    a->setCableId(m_otherCableId);
    a->setStationId(m_otherStation);
    a->setTester(QStringLiteral("Eve"));
    // Counts cannot be negative, so a sum of zero means that none of the four signals came.
    QCOMPARE(cable.count() + station.count() + tester.count() + statistics.count(), 0);
    QVERIFY(model.isComplete());

    // A change made on the connected task itself is relayed, and so is the edit through the model
    // further down.
    b->setTester(QStringLiteral("Bea"));
    QCOMPARE(tester.count(), 1);
    QCOMPARE(tester.first().first().toString(), QStringLiteral("Bea"));
    model.setStationId(m_stationA);
    QCOMPARE(station.count(), 1);
    QCOMPARE(b->stationId(), m_stationA);
}

void TestTaskViewModel::incompleteTasks_data()
{
    QTest::addColumn<QString>("tester");
    // An index into the stations of incompleteTasks(): 0 is end A of the cable, 1 the station of
    // the other cable, 2 a null id. Data rows are built apart from the test function, and an index
    // keeps them free of ids.
    QTest::addColumn<int>("station");
    QTest::addColumn<bool>("complete");
    QTest::newRow("complete at end A") << QStringLiteral("Ann") << 0 << true;
    QTest::newRow("station of another cable") << QStringLiteral("Ann") << 1 << false;
    QTest::newRow("no station") << QStringLiteral("Ann") << 2 << false;
    QTest::newRow("empty tester") << QString() << 0 << false;
}

void TestTaskViewModel::incompleteTasks()
{
    QFETCH(QString, tester);
    QFETCH(int, station);
    QFETCH(bool, complete);
    const QUuid stations[] = {m_stationA, m_otherStation, QUuid()};
    auto task = makeTask(tester, stations[station]);
    TaskViewModel model;
    model.connectTask(task.get());
    QCOMPARE(model.isComplete(), complete);
    // The input validators judge the same fields.
    QString text = tester;
    // validate() takes text and position by non-const reference, so it needs local variables and
    // not the test data itself.
    int position = 0;
    // Each validator looks at its own field only: with an empty tester the task is incomplete, yet
    // its station is still accepted.
    QCOMPARE(model.testerValidator()->validate(text, position) == QValidator::Acceptable,
             !tester.isEmpty());
    text = stations[station].toString();
    QCOMPARE(model.stationValidator()->validate(text, position) == QValidator::Acceptable,
             station == 0);
}

void TestTaskViewModel::editsWithoutTaskAreDropped()
{
    TaskViewModel model;
    QSignalSpy complete(&model, &TaskViewModel::completeChanged);
    // Without a task there is nowhere to store these values. If the model kept them, tester, cable
    // and station together would make it complete.
    model.setTester(QStringLiteral("Ann"));
    model.prepareTask(m_cableId);
    model.setStationId(m_stationA);
    QCOMPARE(complete.count(), 0);
    QVERIFY(!model.isComplete());
    QVERIFY(model.task() == nullptr);

    // Preparing links the task to the cable.
    Db::TaskEntity entity(QUuid::createUuid());
    Task task(entity, nullptr);
    model.connectTask(&task);
    // Created after connectTask(), so the one signal counted below comes from prepareTask().
    QSignalSpy cable(&model, &TaskViewModel::cableIdChanged);
    model.prepareTask(m_cableId);
    QCOMPARE(task.cableId(), m_cableId);
    QVERIFY(model.hasCableId());
    QCOMPARE(cable.count(), 1);
}

QTEST_MAIN(TestTaskViewModel)
#include "tst_taskviewmodel.moc"
