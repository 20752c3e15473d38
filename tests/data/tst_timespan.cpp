/*
 * Runs span operations from one table: a row names an operation, two spans, a number and the
 * result expected as text. operations() picks the call by the name, turns its result into text and
 * compares the strings, so booleans, lengths and spans fit the same column. A new operation needs
 * a branch there as well as a row, since an unknown name fails the test.
 */
#include "data/timespan.h"

#include <QRegularExpression>
#include <QtTest>

#include <limits>

namespace {

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString text(double value)
{
    // 17 significant digits tell two different finite doubles apart, so comparing the texts is as
    // strict as comparing the numbers.
    return QString::number(value, 'g', 17);
}

// A span with the states the interval rules distinguish.
QString text(const Timespan& span)
{
    return span.toString() + (span.isNull() ? " null" : "") + (span.isValid() ? "" : " invalid") +
           (span.isEmpty() ? " empty" : "");
}

} // namespace

class TestTimespan : public QObject
{
    Q_OBJECT
private slots:
    void operations_data();
    void operations();
};

void TestTimespan::operations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Timespan>("a");
    QTest::addColumn<Timespan>("b");
    QTest::addColumn<double>("t");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("log");

    const Timespan null;
    const double inf = std::numeric_limits<double>::infinity();
    // The parameter types turn braces such as {5, 5} into a Timespan. `log` stays empty for rows
    // that expect no message.
    const auto row = [](const char* name, const char* op, const Timespan& a, const Timespan& b,
                        double t, const QString& expected, const QString& log = QString()) {
        QTest::newRow(name) << QString(op) << a << b << t << expected << log;
    };

    row("null is invalid, empty and null", "state", null, null, 0, "[0, -1) null invalid empty");
    row("null has length 0", "length", null, null, 0, "0");
    row("null contains no time", "containsTime", null, null, -0.5, "false",
        "Timespan is not valid!");
    // Both ends of {0, 10} count as inside in the rows below, although the text form closes with a
    // round bracket; a span of length 0 does not contain even its begin.
    row("zero length contains not its begin", "containsTime", {5, 5}, null, 5, "false");
    row("[5, 5] is valid and empty", "state", {5, 5}, null, 0, "[5, 5) empty");
    row("begin included", "containsTime", {0, 10}, null, 0, "true");
    row("end included", "containsTime", {0, 10}, null, 10, "true");
    row("after the end", "containsTime", {0, 10}, null, 10.5, "false");
    row("contains an instant span", "containsSpan", {0, 10}, {5, 5}, 0, "true");
    row("contains an inner span", "containsSpan", {0, 10}, {2, 10}, 0, "true");
    row("does not contain a longer span", "containsSpan", {0, 10}, {2, 11}, 0, "false");
    row("zero length contains nothing", "containsSpan", {5, 5}, {5, 5}, 0, "false");
    row("touching spans do not intersect", "intersects", {0, 10}, {10, 20}, 0, "false");
    // The common point 10 is not kept: the result is [0, 0), valid and empty, whereas an invalid
    // operand gives the null span.
    row("touching spans intersect to [0, 0]", "intersected", {0, 10}, {10, 20}, 0, "[0, 0) empty");
    row("touching spans neither contain nor intersect", "containsOrIntersects", {0, 10}, {10, 20},
        0, "false");
    row("overlapping spans intersect", "intersects", {0, 10}, {5, 20}, 0, "true");
    row("overlap", "intersected", {0, 10}, {5, 20}, 0, "[5, 10)");
    row("invalid intersects to null", "intersected", {0, 10}, null, 0,
        "[0, -1) null invalid empty");
    row("union", "unite", {0, 10}, {5, 20}, 0, "[0, 20)");
    row("null united with a span", "unite", null, {3, 4}, 0, "[3, 4)");
    row("span united with null", "unite", {3, 4}, null, 0, "[3, 4)");
    row("end before begin refused", "setEnd", {5, 8}, null, 2, "false [5, 8)");
    // Forcing swaps the ends: with begin 5 the new end 2 becomes the begin, giving [2, 5), and the
    // old end 8 is lost.
    row("end before begin forced", "setEndForced", {5, 8}, null, 2, "true [2, 5)");
    row("end after begin", "setEnd", {5, 8}, null, 6, "true [5, 6)");
    row("begin after end refused", "setBegin", {5, 8}, null, 9, "false [5, 8)");
    row("begin after end forced", "setBeginForced", {5, 8}, null, 9, "true [8, 9)");
    row("normalize swaps", "normalize", {8, 5}, null, 0, "[5, 8)");
    row("normalize leaves null", "normalize", null, null, 0, "[0, -1) null invalid empty");
    row("tiny difference is equal", "equals", {1e-13, 1}, {0, 1}, 0, "true");
    row("millisecond difference is not", "equals", {1e-3, 1}, {0, 1}, 0, "false");
    row("ordering by end", "lessThan", {0, 1}, {0, 2}, 0, "true");
    row("text", "toString", {0.5, 12.25}, null, 0, "[0.5, 12.25)");
    // 0.1234567894 s is 123456789.4 nanoseconds and goes down to 123456789; the next row ends in
    // .5 and goes up to 123456790.
    row("round down", "round", null, null, 0.1234567894, text(0.123456789));
    row("round up", "round", null, null, 0.1234567895, text(0.12345679));
    row("round infinity", "round", null, null, inf, "inf");
    row("round nan", "round", null, null, std::numeric_limits<double>::quiet_NaN(), "nan");
    // Counted in nanoseconds, this value and the next exceed a 64-bit integer, so they have to
    // come back unchanged.
    row("round beyond 64 bits", "round", null, null, 1e300, text(1e300));
    row("round far below zero", "round", null, null, -1e19, text(-1e19));
    // The digit in the operation is the unit: 0 milliseconds, 1 seconds, 2 minutes, 3 hours. 89.9
    // s is about 1.498 minutes and becomes 1; 5400 s is 1.5 hours and becomes 2.
    row("nearest minute", "time2", {0, 89.9}, null, 0, "00:01:00.000");
    row("nearest second", "time1", {0, 0.4}, null, 0, "00:00:00.000");
    row("nearest hour", "time3", {0, 5400}, null, 0, "02:00:00.000");
    row("to the millisecond", "time0", {0, 3661.25}, null, 0, "01:01:01.250");
    // 30 days are 2,592,000,000 ms, more than the 2,147,483,647 a signed 32-bit integer holds.
    // Whole days drop out of a time of day, which leaves 3.5 s.
    row("longer than 24.8 days wraps", "time0", {0, 30 * 86400.0 + 3.5}, null, 0, "00:00:03.500");
    row("all data has no time", "time0", InfiniteTimespan, null, 0, "00:00:00.000");
    row("infinite length counts as 0", "time1", {0, inf}, null, 0, "00:00:00.000");
}

void TestTimespan::operations()
{
    QFETCH(QString, operation);
    QFETCH(Timespan, a);
    QFETCH(Timespan, b);
    QFETCH(double, t);
    QFETCH(QString, expected);
    QFETCH(QString, log);

    // Has to be announced before the call: QtTest then swallows the message and fails the test if
    // it does not appear. Escaping makes the text match literally.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(log)));

    QString result;
    if (operation == "state") {
        result = text(a);
    } else if (operation == "length") {
        result = text(a.length());
    } else if (operation == "containsTime") {
        result = text(a.contains(t));
    } else if (operation == "containsSpan") {
        result = text(a.contains(b));
    } else if (operation == "intersects") {
        result = text(a.intersects(b));
    } else if (operation == "intersected") {
        result = text(a.intersected(b));
    } else if (operation == "containsOrIntersects") {
        result = text(a.containsOrIntersects(b));
    } else if (operation == "unite") {
        result = text(a.unite(b));
    } else if (operation.startsWith("setEnd") || operation.startsWith("setBegin")) {
        const bool force = operation.endsWith("Forced");
        // `a` is changed in place, so the result shows both the return value and the span left
        // behind; a refusal must leave it untouched.
        const bool ok = operation.startsWith("setEnd") ? a.setEnd(t, force) : a.setBegin(t, force);
        result = text(ok) + " " + text(a);
    } else if (operation == "normalize") {
        result = text(a.normalize());
    } else if (operation == "equals") {
        result = text(a == b);
        QCOMPARE(a != b, !(a == b));
    } else if (operation == "lessThan") {
        result = text(a < b);
    } else if (operation == "toString") {
        result = a.toString();
    } else if (operation == "round") {
        result = text(Timespan::roundToNanoseconds(t));
    } else if (operation.startsWith("time")) {
        result = a.lengthAsTime(operation.rightRef(1).toInt()).toString("hh:mm:ss.zzz");
    } else {
        QFAIL("unknown operation");
    }
    QCOMPARE(result, expected);
}

QTEST_GUILESS_MAIN(TestTimespan)
#include "tst_timespan.moc"
