/*
 * Checks how ParameterViewModel follows a container and reports its parameters under int keys
 * through added, changed and removed signals. Following a container announces the parameters
 * during the call itself, but their values arrive later by way of the worker, so the tests poll
 * for values with the QTRY macros. Each test declares its containers ahead of its models, so the
 * models are destroyed first.
 */
#include "../../core/coretestsupport.h"
#include "../containertestsupport.h"

#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/parameterviewmodel.h"

#include <QApplication>
#include <QSignalSpy>

namespace {

// A container with parameters of semantic 9 only; the program version that every new container
// registers is dropped so that the counts are the test's own.
DataContainer* containerWithParameters(int count, double first)
{
    // The caller owns the returned container; the tests put it in a QScopedPointer.
    auto* container = new DataContainer(nullptr, nullptr);
    for (const ParameterKey& key : container->data()->parameterKeys())
        container->removeParameter(key);
    for (int i = 0; i < count; ++i) {
        ParameterInfo info;
        info.name = QString("p%1").arg(i);
        info.semantic = 9;
        // Phases run from 1 to count and values go up by one from first, so a count of 3 and a
        // first of 10.0 give 10, 11 and 12. The tests tell parameters apart by these values.
        info.phaseId = i + 1;
        container->addParameter(info, ManagedDeviceUuid(), nullptr, first + i);
    }
    return container;
}

QList<int> keysOf(const QSignalSpy& spy)
{
    // Collects the first argument of each recorded signal, so it fits spies on signals that start
    // with the key. The list is a copy and outlasts a clear() of the spy.
    QList<int> keys;
    for (const QList<QVariant>& arguments : spy)
        keys << arguments.first().toInt();
    return keys;
}

} // namespace

class TestParameterViewModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        worker()->start();
    }
    void followsAContainerWithDistinctKeys();
    void switchingContainersReleasesKeysFirst();
    void twoModelsNeverShareKeysOrViews();
    void aFilteredContainerReportsOnlyWhatTheFiltersLetThrough_data();
    void aFilteredContainerReportsOnlyWhatTheFiltersLetThrough();
};

void TestParameterViewModel::followsAContainerWithDistinctKeys()
{
    QScopedPointer<DataContainer> container(containerWithParameters(3, 10.0));
    QVERIFY(waitForWorker());
    ParameterViewModel model;
    QSignalSpy added(&model, &ParameterViewModel::parameterAdded);
    QSignalSpy changed(&model, &ParameterViewModel::parameterChanged);
    // The spies are connected by now, and no event loop runs before the counts are checked, so the
    // three added and three changed signals must be sent within this call.
    model.setDataContainer(container.data());
    QCOMPARE(added.count(), 3);
    QCOMPARE(changed.count(), 3);
    const QList<int> keys = keysOf(added);
    QCOMPARE(QSet<int>(keys.begin(), keys.end()).size(), 3);
    // The first refresh fills every view and is announced once more, also when the worker
    // filled the view before the model connected to it.
    const auto filledValues = [&model, &keys] {
        QSet<double> values;
        for (int key : keys) {
            if (model.value(key).isValid())
                values.insert(model.value(key).toDouble());
        }
        return values;
    };
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    QTRY_COMPARE(filledValues(), (QSet<double>{10.0, 11.0, 12.0}));
    // Three signals from following the container and three from the first fill make six; more are
    // allowed.
    QTRY_VERIFY(changed.count() >= 6);
    for (int key : keys) {
        QCOMPARE(model.parameterInfo(key).semantic, 9);
        QCOMPARE(model.scope(key), 1);
        // A container parameter belongs to no channel.
        bool ok = true;
        QCOMPARE(model.channelInfo(key, &ok).id, ChannelInfo().id);
        QVERIFY(!ok);
    }
    // An unknown key is answered with an invalid value and scope 0, not with an error.
    QVERIFY(!model.value(9999).isValid());
    QCOMPARE(model.scope(9999), 0);
}

void TestParameterViewModel::switchingContainersReleasesKeysFirst()
{
    QScopedPointer<DataContainer> first(containerWithParameters(2, 1.0));
    QScopedPointer<DataContainer> second(containerWithParameters(2, 5.0));
    QVERIFY(waitForWorker());
    ParameterViewModel model;
    QSignalSpy added(&model, &ParameterViewModel::parameterAdded);
    model.setDataContainer(first.data());
    // Saved before the spy is cleared, since the released keys are compared with the new ones
    // further down.
    const QList<int> oldKeys = keysOf(added);
    added.clear();

    // Two separate spies could not show which signal came first, so both signals write into one
    // list.
    QStringList order;
    connect(&model, &ParameterViewModel::parameterRemoved, this,
            [&order](int key) { order << QString("removed:%1").arg(key); });
    connect(&model, &ParameterViewModel::parameterAdded, this,
            [&order](int key) { order << QString("added:%1").arg(key); });
    model.setDataContainer(second.data());
    // Every old key goes before any key of the new container comes.
    QStringList firstTwo = order.mid(0, 2);
    // The two removals may come in either order, so both lists are sorted before the comparison.
    firstTwo.sort();
    QStringList expected{QString("removed:%1").arg(oldKeys.at(0)),
                         QString("removed:%1").arg(oldKeys.at(1))};
    expected.sort();
    QCOMPARE(firstTwo, expected);
    // The released keys come back, smallest first, for the parameters that stay followed.
    QList<int> sortedOld = oldKeys;
    std::sort(sortedOld.begin(), sortedOld.end());
    // Looks at the last two additions, so any earlier ones during the switch do not matter.
    QCOMPARE(keysOf(added).mid(keysOf(added).size() - 2), sortedOld);
    // The new values are 5.0 and 6.0. Their sum is 11 whichever key got which, whereas the old
    // container would give 3 and a view still empty would add 0.
    QTRY_COMPARE(model.value(sortedOld.at(0)).toDouble() + model.value(sortedOld.at(1)).toDouble(),
                 11.0);
    QVERIFY(waitForWorker());
}

void TestParameterViewModel::twoModelsNeverShareKeysOrViews()
{
    QScopedPointer<DataContainer> container(containerWithParameters(1, 3.0));
    QVERIFY(waitForWorker());
    ParameterViewModel one;
    ParameterViewModel two;
    QSignalSpy addedOne(&one, &ParameterViewModel::parameterAdded);
    QSignalSpy addedTwo(&two, &ParameterViewModel::parameterAdded);
    one.setDataContainer(container.data());
    two.setDataContainer(container.data());
    QCOMPARE(addedOne.count(), 1);
    QCOMPARE(addedTwo.count(), 1);
    const int keyOne = addedOne.first().first().toInt();
    const int keyTwo = addedTwo.first().first().toInt();
    // Each key is the first its model hands out, yet they differ, so keys are unique across models
    // and not just within one.
    QVERIFY(keyOne != keyTwo);
    QTRY_COMPARE(one.value(keyOne).toDouble(), 3.0);
    QTRY_COMPARE(two.value(keyTwo).toDouble(), 3.0);
    // Each model answers only for its own key.
    QVERIFY(!one.value(keyTwo).isValid());
}

void TestParameterViewModel::aFilteredContainerReportsOnlyWhatTheFiltersLetThrough_data()
{
    QTest::addColumn<bool>("followedAnotherFirst");
    // After following nothing, the model's last choice was every parameter.
    QTest::newRow("after following none") << false;
    QTest::newRow("after another container") << true;
}

void TestParameterViewModel::aFilteredContainerReportsOnlyWhatTheFiltersLetThrough()
{
    QFETCH(bool, followedAnotherFirst);
    QScopedPointer<DataContainer> previous(containerWithParameters(2, 1.0));
    // Three parameters of semantic 9 and one of semantic 15.
    QScopedPointer<DataContainer> container(containerWithParameters(3, 20.0));
    ParameterInfo frequency;
    frequency.name = QStringLiteral("frequency");
    frequency.semantic = 15;
    container->addParameter(frequency, ManagedDeviceUuid(), nullptr, 50.0);
    QVERIFY(waitForWorker());
    ParameterViewModel model;
    // A null container is accepted and means following nothing. The spies come after this call, so
    // they miss its additions but do see the removals that the next switch causes.
    model.setDataContainer(followedAnotherFirst ? previous.data() : nullptr);
    QSignalSpy added(&model, &ParameterViewModel::parameterAdded);
    QSignalSpy removed(&model, &ParameterViewModel::parameterRemoved);
    const int removedBefore = followedAnotherFirst ? 2 : 0;

    model.setDataContainer(container.data(), {ParameterFilter(15)});
    // Only the frequency was ever added, and nothing but the old container's parameters left.
    QCOMPARE(added.count(), 1);
    QCOMPARE(removed.count(), removedBefore);
    const int key = added.first().first().toInt();
    QCOMPARE(model.parameterInfo(key).name, QStringLiteral("frequency"));
    QTRY_COMPARE(model.value(key).toDouble(), 50.0);

    // Following the same container with other filters swaps what is reported.
    added.clear();
    model.setDataContainer(container.data(), {ParameterFilter(9)});
    QCOMPARE(added.count(), 3);
    // The removed spy is not cleared, so the frequency adds one to the earlier count: 1 after
    // following nothing, 3 after another container.
    QCOMPARE(removed.count(), removedBefore + 1);
    QSet<double> values;
    // QTRY_VERIFY evaluates its expression anew on each try, so the lambda is called inside it and
    // starts by emptying the set. An unfilled view puts in 0.0, which keeps the sets unequal until
    // every value has arrived.
    QTRY_VERIFY([&] {
        values.clear();
        for (int k : keysOf(added))
            values.insert(model.value(k).toDouble());
        return values == QSet<double>({20.0, 21.0, 22.0});
    }());
    // Lets the worker finish pending work before the model and the containers are destroyed.
    QVERIFY(waitForWorker());
}

CORVANE_TEST_MAIN_WITH(QApplication, TestParameterViewModel)
#include "tst_parameterviewmodel.moc"
