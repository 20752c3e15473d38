// The refresher that brings chosen parameter views up to date and says once when it is done.

#include "../data/containertestsupport.h"

#include "core/corecontext.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/parameterinfo.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parameterviewrepository.h"
#include "db/taskentity.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "viewmodels/parameterviewrefresher.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int Semantic = 5;

// A measurement with one parameter of the semantic per given value, each of another device.
Measurement* measurementWith(Task& task, const QList<double>& values)
{
    // The random part keeps the measurements of the different tests apart, since they are all
    // created in one task.
    Measurement* measurement = task.createMeasurement(
        QStringLiteral("Task_refresh/M_%1").arg(QUuid::createUuid().toString()));
    ParameterInfo info;
    info.id = 40;
    info.name = QStringLiteral("Test voltage");
    info.semantic = Semantic;
    // A new random device for each value keeps the parameters apart. With one device for all, a
    // later call could set the parameter of an earlier one, and three values would not give three
    // views.
    for (const double value : values)
        ParameterHelper::addOrSetParameter(measurement, info,
                                           ManagedDeviceUuid(QUuid::createUuid()), value);
    return measurement;
}

QList<QSharedPointer<ParameterView>> viewsOf(Measurement* measurement)
{
    QList<QSharedPointer<ParameterView>> views;
    ParameterViewRepository* repository = CoreContext::instance()->parameterViewRepository();
    // The const reference selects the const search, which yields plain const pointers. The loop
    // therefore fetches each parameter again by its key before asking for the view.
    const Data& data = *measurement->data();
    for (const Parameter* parameter : data.findParameters(3, Semantic, -1))
        views.append(
            repository->view(measurement, measurement->data()->parameter(parameter->key()), -1));
    return views;
}

// Lets every queued job finish and its queued signals arrive.
void settle()
{
    QVERIFY(waitForWorker());
    QCoreApplication::processEvents();
    QVERIFY(waitForWorker());
    QCoreApplication::processEvents();
}

} // namespace

class TestParameterViewRefresher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        worker()->start();
        Db::TaskEntity entity(QUuid::createUuid());
        entity.setTaskPath(QStringLiteral("Task_refresh"));
        m_task = std::make_unique<Task>(entity, nullptr);
    }

    void cleanupTestCase() { m_task.reset(); }

    void finishesOnceAfterAllJobs()
    {
        Measurement* measurement = measurementWith(*m_task, {1.0, 2.0, 3.0});
        const auto views = viewsOf(measurement);
        QCOMPARE(views.size(), 3);
        // The jobs from creating the views are finished before the refresher exists, so they
        // cannot mix with its own.
        settle();
        ParameterViewRefresher refresher;
        QSignalSpy finished(&refresher, &ParameterViewRefresher::finished);
        // The second request finds the first one pending.
        refresher.refresh({{measurement, Semantic}, {measurement, Semantic}});
        // The signal may have come before wait() starts to listen, in which case wait() runs into
        // its timeout and the count decides.
        QVERIFY(finished.wait(5000) || finished.count() == 1);
        // Gives a second signal the time to arrive, as the check for exactly one would otherwise
        // pass too early.
        settle();
        QCOMPARE(finished.count(), 1);
    }

    // Each row takes away one thing a refresh needs: a living view, a container, or a parameter of
    // the requested semantic.
    void nothingToRefreshEmitsNothing_data()
    {
        QTest::addColumn<bool>("withViews");
        QTest::addColumn<bool>("withContainer");
        QTest::addColumn<int>("semantic");
        QTest::newRow("no views") << false << true << Semantic;
        QTest::newRow("no container") << true << false << Semantic;
        QTest::newRow("no such parameter") << true << true << 77;
    }

    void nothingToRefreshEmitsNothing()
    {
        QFETCH(bool, withViews);
        QFETCH(bool, withContainer);
        QFETCH(int, semantic);
        Measurement* measurement = measurementWith(*m_task, {1.0});
        // The list keeps the views alive until the test ends. In the row without views the
        // parameter exists all the same.
        const auto views =
            withViews ? viewsOf(measurement) : QList<QSharedPointer<ParameterView>>();
        settle();
        ParameterViewRefresher refresher;
        QSignalSpy finished(&refresher, &ParameterViewRefresher::finished);
        refresher.refresh({{withContainer ? measurement : nullptr, semantic}});
        // That a signal stays away can only be judged once all queued work has run.
        settle();
        QCOMPARE(finished.count(), 0);
    }

private:
    std::unique_ptr<Task> m_task;
};

QTEST_MAIN(TestParameterViewRefresher)
#include "tst_parameterviewrefresher.moc"
