/*
 * Runs parameter jobs directly and checks what they change, which follow-up jobs they leave and
 * what reaches the views. A set job alters values in Data and hands back a refresh job through
 * takeJobs(); a refresh job then copies the current values into the views, which hold no value
 * until that happens. The repository hands out views per parameter and token, and drops them after
 * a delay once they are destroyed. The helpers below build parameters and keys from the same
 * parts, so that a key finds its parameter.
 */
#include "../../core/coretestsupport.h"
#include "../containertestsupport.h"

#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/jobs/parameterjobs.h"
#include "data/parameters/parameterrefreshviews.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

namespace {

const DataContainerUuid& containerUuid()
{
    // Made once per run, so keys from keyOf() equal the keys of parameters made by addParameter().
    static const DataContainerUuid uuid(QUuid::createUuid());
    return uuid;
}

ParameterKey keyOf(int id)
{
    return ParameterKey(containerUuid(), ManagedDeviceUuid(), id);
}

ParameterPtr addParameter(Data& data, int id, const QString& name, int phaseId,
                          const QVariant& value)
{
    ParameterInfo info;
    info.id = id;
    info.name = name;
    // Ties the semantic to the id, 101 for id 1 and 102 for id 2, so parameters with different ids
    // also differ in semantic.
    info.semantic = 100 + id;
    info.phaseId = phaseId;
    ParameterPtr parameter(new Parameter(info, containerUuid(), ManagedDeviceUuid(), value));
    data.addParameter(parameter);
    return parameter;
}

ParameterViewRepository* repository()
{
    return CoreContext::instance()->parameterViewRepository();
}

} // namespace

// The parameter jobs, the parameter views and their repository, run in the test thread.
class TestParameterJobs : public QObject
{
    Q_OBJECT
private slots:
    void setSkipsUnknownKeys();
    void settingTheCurrentValueChangesNothing();
    void assignWithUnknownSource();
    void descriptions();
    void viewRefreshWithoutWaiter();
    void oneRefreshUpdatesEveryView();
    void viewsSignalOnlyChanges();
    void destructionsWithinTheDelayCleanUpOnce();
    void refreshSkipsRemovedParameters();
};

void TestParameterJobs::setSkipsUnknownKeys()
{
    QSharedPointer<Data> data(new Data);
    ParameterPtr known = addParameter(*data, 1, QStringLiteral("Frequency"), 0, 50.0);
    LogCapture log;
    // Key 2 has no parameter. That pair is logged and skipped, the job still succeeds, and the
    // refresh job it leaves lists key 1 alone.
    Jobs::ParameterSet job(
        data, {qMakePair(keyOf(1), QVariant(60.0)), qMakePair(keyOf(2), QVariant(1.0))});
    QVERIFY(job.run());
    QCOMPARE(known->value().toDouble(), 60.0);
    QCOMPARE(log.count(QStringLiteral("[Jobs::ParameterSet] Paramater not found! Skip.")), 1);
    const QList<AbstractJobSharedPtr> children = job.takeJobs();
    QCOMPARE(children.size(), 1);
    // The cast gives null for a job of another class, hence the check before use. The children
    // list keeps the job alive while this plain pointer is in use.
    auto* refresh = qobject_cast<Jobs::ParameterRefreshViews*>(children.at(0).data());
    QVERIFY(refresh);
    QCOMPARE(refresh->keys(), QList<ParameterKey>{keyOf(1)});
}

void TestParameterJobs::settingTheCurrentValueChangesNothing()
{
    QSharedPointer<Data> data(new Data);
    addParameter(*data, 1, QStringLiteral("Frequency"), 0, 50.0);
    // The int 50 counts as equal to the stored double 50.0, so the job succeeds but leaves no
    // refresh job.
    Jobs::ParameterSet job(data, keyOf(1), 50);
    QVERIFY(job.run());
    QVERIFY(job.takeJobs().isEmpty());
}

void TestParameterJobs::assignWithUnknownSource()
{
    QSharedPointer<Data> target(new Data);
    QSharedPointer<Data> source(new Data);
    addParameter(*target, 1, QStringLiteral("Length"), 0, 10.0);
    addParameter(*target, 2, QStringLiteral("Velocity"), 0, 1.6e8);
    addParameter(*source, 2, QStringLiteral("Velocity"), 0, 1.6e8);
    // Each pair is target key, then source key. Key 9 is absent from the source, and unlike the
    // unknown key in ParameterSet this fails the whole job, even though the second pair can be
    // resolved.
    Jobs::ParameterAssign job(target, source,
                              {qMakePair(keyOf(1), keyOf(9)), qMakePair(keyOf(2), keyOf(2))});
    QVERIFY(!job.run());
    QVERIFY(job.takeJobs().isEmpty());
}

void TestParameterJobs::descriptions()
{
    QSharedPointer<Data> data(new Data);
    addParameter(*data, 1, QStringLiteral("Frequency"), 0, 50.0);
    addParameter(*data, 2, QStringLiteral("Length"), 0, 1.0);
    addParameter(*data, 3, QStringLiteral("Detect Level"), -1, 1.0);
    QCOMPARE(Jobs::ParameterSet(data, keyOf(1), 50).description(),
             QStringLiteral("Jobs::ParameterSet[Frequency@L1 = 50]"));
    // Key 7 is unknown and drops out of the text. Phase 0 is written as L1, while phase -1 leaves
    // nothing after the @.
    QCOMPARE(Jobs::ParameterRefreshViews(data, {keyOf(2), keyOf(7), keyOf(3)}).description(),
             QStringLiteral("Jobs::ParameterRefreshViews[Length@L1; Detect Level@]"));
}

void TestParameterJobs::viewRefreshWithoutWaiter()
{
    QSharedPointer<Data> data(new Data);
    ParameterPtr parameter = addParameter(*data, 1, QStringLiteral("Length"), 0, 12.0);
    QSharedPointer<ParameterView> view(new ParameterView(parameter, 1));
    Jobs::ParameterViewRefresh job(parameter, view);
    QVERIFY(job.run());
    QCOMPARE(view->data().toDouble(), 12.0);
}

void TestParameterJobs::oneRefreshUpdatesEveryView()
{
    QSharedPointer<Data> data(new Data);
    ParameterPtr parameter = addParameter(*data, 1, QStringLiteral("Length"), 0, 12.0);
    // Different tokens, 1 and 2, give separate views of one parameter; the single refresh below
    // has to fill both.
    const QSharedPointer<ParameterView> first = repository()->view(nullptr, parameter, 1);
    const QSharedPointer<ParameterView> second = repository()->view(nullptr, parameter, 2);
    QVERIFY(first != second);
    QCOMPARE(repository()->views(parameter.data()).size(), 2);
    Jobs::ParameterRefreshViews job(data, keyOf(1));
    QVERIFY(job.run());
    QCOMPARE(first->data().toDouble(), 12.0);
    QCOMPARE(second->data().toDouble(), 12.0);
}

void TestParameterJobs::viewsSignalOnlyChanges()
{
    ParameterInfo info;
    info.id = 4;
    ParameterPtr parameter(new Parameter(info, containerUuid(), ManagedDeviceUuid(), 3.0));
    ParameterView view(parameter, 9);
    // dataChanged is overloaded, so QOverload selects the signal each spy listens to: one carries
    // the token, the other the key, descriptor, value and one more int.
    QSignalSpy tokens(&view, QOverload<int>::of(&ParameterView::dataChanged));
    QSignalSpy details(&view, QOverload<ParameterKey, ParameterInfo, QVariant, int>::of(
                                  &ParameterView::dataChanged));
    // The parameter already holds 3.0, but the view does not, so this counts as a change and sends
    // both signals once. Setting 3.0 again sends neither.
    view.setData(3.0);
    QCOMPARE(tokens.count(), 1);
    QCOMPARE(details.count(), 1);
    QCOMPARE(tokens.at(0).at(0).toInt(), 9);
    QCOMPARE(details.at(0).at(0).value<ParameterKey>(), parameter->key());
    QCOMPARE(details.at(0).at(2).toDouble(), 3.0);
    view.setData(3.0);
    QCOMPARE(tokens.count(), 1);
    QCOMPARE(details.count(), 1);
}

void TestParameterJobs::destructionsWithinTheDelayCleanUpOnce()
{
    // A repository of its own keeps views of other tests from starting the timer that is being
    // counted.
    ParameterViewRepository local;
    auto* timer = local.findChild<QTimer*>();
    QVERIFY(timer);
    QSignalSpy cleanups(timer, &QTimer::timeout);
    QSharedPointer<Data> data(new Data);
    ParameterPtr parameter = addParameter(*data, 1, QStringLiteral("Length"), 0, 1.0);
    QList<QSharedPointer<ParameterView>> views;
    for (int i = 0; i < 3; ++i)
        views << local.view(nullptr, parameter, i);
    // takeFirst() moves the pointer out of the list, so the reset destroys the view. The
    // repository stops listing it at once, without waiting for the timer.
    views.takeFirst().reset();
    QCOMPARE(local.views(parameter.data()).size(), 2);
    QTest::qWait(50);
    views.takeFirst().reset();
    QTest::qWait(50);
    views.takeFirst().reset();
    QVERIFY(local.views(parameter.data()).isEmpty());
    // wait() notices just a timeout that comes after it is called, so the delay has to outlast the
    // steps above. The further 700 ms would let a second timeout show up.
    QVERIFY(cleanups.wait(2000));
    QTest::qWait(700);
    QCOMPARE(cleanups.count(), 1);
}

void TestParameterJobs::refreshSkipsRemovedParameters()
{
    QSharedPointer<Data> data(new Data);
    ParameterPtr kept = addParameter(*data, 1, QStringLiteral("Length"), 0, 5.0);
    ParameterPtr removed = addParameter(*data, 2, QStringLiteral("Velocity"), 0, 6.0);
    const QSharedPointer<ParameterView> keptView = repository()->view(nullptr, kept, 1);
    const QSharedPointer<ParameterView> removedView = repository()->view(nullptr, removed, 2);
    // The local pointer still holds the parameter, so the job misses it because Data no longer has
    // it, not because it is gone.
    data->removeParameter(keyOf(2));
    LogCapture log;
    // The missing key stands first to show that the job carries on: key 1 is still refreshed to
    // 5.0, and the view of the removed parameter stays without a value.
    Jobs::ParameterRefreshViews job(data, {keyOf(2), keyOf(1)});
    QVERIFY(job.run());
    QCOMPARE(log.count(QStringLiteral("Paramater not found! Skip.")), 1);
    QCOMPARE(keptView->data().toDouble(), 5.0);
    QVERIFY(!removedView->data().isValid());
}

CORVANE_TEST_MAIN_WITH(QApplication, TestParameterJobs)
#include "tst_parameterjobs.moc"
