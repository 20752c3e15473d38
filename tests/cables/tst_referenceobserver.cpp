// The reference observer: which sources a destination's change reports after each operation.

#include "cables/referenceobserver.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// Names stand for fixed ids, so that table rows read as text.
QUuid id(const QString& name)
{
    // A version 5 id is computed from the name, so equal names give equal ids in each run. It is
    // never the null id, which is why operations() maps the name "null" separately.
    return QUuid::createUuidV5(QUuid(), name);
}

// Turns the recorded signals back into names and empties the spy. An id outside the given names is
// dropped silently and a source reported twice appears twice, so callers that care about strangers
// must compare the raw count first.
QStringList reported(QSignalSpy& spy, const QStringList& names)
{
    QStringList result;
    for (const QList<QVariant>& call : spy) {
        for (const QString& name : names) {
            if (call.at(0).toUuid() == id(name))
                result << name;
        }
    }
    // Sources are kept as a set, whose order is not fixed; sorting makes the result comparable
    // with the alphabetical lists in the table.
    std::sort(result.begin(), result.end());
    spy.clear();
    return result;
}

} // namespace

class TestReferenceObserver : public QObject
{
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
    void sameSetTwiceChangesNothing();
    void invariantHoldsBothWays();
};

void TestReferenceObserver::operations_data()
{
    // Each step: "set s d1,d2", "remove-source s", "remove-destination d", "clear".
    QTest::addColumn<QStringList>("steps");
    // The destination announced as changed once the steps are done; "expected" holds the sources
    // that must then be reported, in alphabetical order.
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one reference") << QStringList{"set s d1"} << "d1" << QStringList{"s"};
    QTest::newRow("re-pointed, old destination")
        << QStringList{"set s d1", "set s d2"} << "d1" << QStringList{};
    // Setting destinations replaces the earlier ones: after d1 and then d2, source s is reported
    // for d2 and no longer for d1.
    QTest::newRow("re-pointed, new destination")
        << QStringList{"set s d1", "set s d2"} << "d2" << QStringList{"s"};
    QTest::newRow("two sources, one destination")
        << QStringList{"set s d", "set t d"} << "d" << QStringList{"s", "t"};
    QTest::newRow("two destinations of one source")
        << QStringList{"set s d1,d2"} << "d2" << QStringList{"s"};
    QTest::newRow("removed destination")
        << QStringList{"set s d1,d2", "remove-destination d1"} << "d1" << QStringList{};
    QTest::newRow("other destination stays")
        << QStringList{"set s d1,d2", "remove-destination d1"} << "d2" << QStringList{"s"};
    QTest::newRow("removed source")
        << QStringList{"set s d", "set t d", "remove-source s"} << "d" << QStringList{"t"};
    QTest::newRow("cleared") << QStringList{"set s d", "set t d", "clear"} << "d" << QStringList{};
    QTest::newRow("set again after clearing")
        << QStringList{"set s d", "clear", "set s d"} << "d" << QStringList{"s"};
    // The trailing blank matters: the step splits into "set", "s" and an empty third part, which
    // gives an empty set and so drops the reference to d.
    QTest::newRow("empty set") << QStringList{"set s d", "set s "} << "d" << QStringList{};
    QTest::newRow("null id is an id") << QStringList{"set s null"} << "null" << QStringList{"s"};
    QTest::newRow("unknown destination") << QStringList{"set s d"} << "x" << QStringList{};
    // Removing ids that were never entered must leave the existing reference from s to d intact.
    QTest::newRow("unknown removals")
        << QStringList{"set s d", "remove-source x", "remove-destination x"} << "d"
        << QStringList{"s"};
}

void TestReferenceObserver::operations()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, changed);
    QFETCH(QStringList, expected);
    // Used for destinations only. Sources go through id() directly, so a source named "null" would
    // get an ordinary id.
    const auto toId = [](const QString& name) { return name == "null" ? QUuid() : id(name); };
    ReferenceObserver observer;
    for (const QString& step : std::as_const(steps)) {
        const QStringList parts = step.split(' ');
        if (parts.at(0) == "set") {
            QSet<QUuid> destinations;
            // value(2) yields an empty string if the part is absent, and skipping empty parts
            // keeps the set empty instead of adding the id of an empty name. "d1,d2" gives two
            // ids.
            for (const QString& name : parts.value(2).split(',', Qt::SkipEmptyParts))
                destinations.insert(toId(name));
            observer.setDestinations(id(parts.at(1)), destinations);
        } else if (parts.at(0) == "remove-source") {
            observer.removeSource(id(parts.at(1)));
        } else if (parts.at(0) == "remove-destination") {
            observer.removeDestination(toId(parts.at(1)));
        } else if (parts.at(0) == "clear") {
            observer.clearSources();
        }
    }
    // Attached after the steps, so that only signals caused by destinationChanged are counted.
    QSignalSpy spy(&observer, &ReferenceObserver::sourceChanged);
    observer.destinationChanged(toId(changed));
    // Must come before reported(), which clears the spy. It also catches signals for sources other
    // than s and t, which reported() would leave out.
    QCOMPARE(spy.count(), expected.size());
    QCOMPARE(reported(spy, {"s", "t"}), expected);
}

void TestReferenceObserver::sameSetTwiceChangesNothing()
{
    ReferenceObserver observer;
    observer.setDestination(id("s"), id("d"));
    // A copy taken before the second call, so the comparison below is with the earlier state and
    // not with itself.
    const QSet<QUuid> sources = observer.sourcesOf(id("d"));
    observer.setDestinations(id("s"), {id("d")});
    QCOMPARE(observer.sourcesOf(id("d")), sources);
    QCOMPARE(observer.destinationsOf(id("s")), QSet<QUuid>{id("d")});
    QSignalSpy spy(&observer, &ReferenceObserver::sourceChanged);
    observer.destinationChanged(id("d"));
    // Entering the same reference twice must not make its source be reported twice.
    QCOMPARE(spy.count(), 1);
}

void TestReferenceObserver::invariantHoldsBothWays()
{
    ReferenceObserver observer;
    observer.setDestinations(id("s"), {id("a"), id("b")});
    observer.setDestinations(id("t"), {id("b"), id("c")});
    // Replaces {a, b} by {c}: a loses its only source, b keeps t, and c now has both s and t.
    observer.setDestinations(id("s"), {id("c")});
    // Takes b away from t as well, which leaves s -> c and t -> c.
    observer.removeDestination(id("b"));
    // Checks that each destination listed for a source lists that source in turn. An empty list
    // would pass unnoticed, so the comparisons after the loop pin down the sources of c and a.
    for (const QString source : {"s", "t"}) {
        for (const QUuid& destination : observer.destinationsOf(id(source)))
            QVERIFY(observer.sourcesOf(destination).contains(id(source)));
    }
    QCOMPARE(observer.sourcesOf(id("c")), (QSet<QUuid>{id("s"), id("t")}));
    QVERIFY(observer.sourcesOf(id("a")).isEmpty());
    // Clearing the sources has to empty both directions, not just the lookup from destination to
    // source.
    observer.clearSources();
    QVERIFY(observer.destinationsOf(id("s")).isEmpty());
    QVERIFY(observer.sourcesOf(id("c")).isEmpty());
}

QTEST_MAIN(TestReferenceObserver)
#include "tst_referenceobserver.moc"
