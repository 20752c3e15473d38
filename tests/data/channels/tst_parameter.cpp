/*
 * Checks how a parameter derives its scope and key from the uuids and the info, when setting a
 * value counts as a change, and what readers on other threads get. The cases share parameterInfo()
 * and vary only the part under test. The last one runs a writer thread against reads on the test
 * thread.
 */
#include "data/channels/parameter.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// The default id 4 reappears in the key that the scope test expects.
ParameterInfo parameterInfo(int id = 4)
{
    ParameterInfo info;
    info.id = id;
    info.semantic = 9;
    info.phaseId = 2;
    return info;
}

} // namespace

class TestParameter : public QObject
{
    Q_OBJECT
private slots:
    void scopeFollowsTheDeviceUuid_data();
    void scopeFollowsTheDeviceUuid();
    void keyTakesTheInfosId();
    void setValueReportsAChange_data();
    void setValueReportsAChange();
    void valueFromAnotherThreadWarnsAndAnswers();
    void concurrentReadsSeeWholeValues();
};

void TestParameter::scopeFollowsTheDeviceUuid_data()
{
    QTest::addColumn<QUuid>("device");
    QTest::addColumn<int>("scope");
    QTest::addColumn<bool>("deviceParameter");
    // A null device uuid makes it a container parameter with scope 1; a real one gives scope 2.
    QTest::newRow("container") << QUuid() << 1 << false;
    QTest::newRow("device") << QUuid::createUuid() << 2 << true;
}

void TestParameter::scopeFollowsTheDeviceUuid()
{
    QFETCH(QUuid, device);
    QFETCH(int, scope);
    QFETCH(bool, deviceParameter);
    const DataContainerUuid container(QUuid::createUuid());
    const Parameter parameter(parameterInfo(), container, ManagedDeviceUuid(device), 1);
    QCOMPARE(parameter.scope(), scope);
    QCOMPARE(parameter.isDeviceParameter(), deviceParameter);
    QCOMPARE(parameter.key(), ParameterKey(container, ManagedDeviceUuid(device), 4));
    QCOMPARE(parameter.phaseId(), 2);
}

void TestParameter::keyTakesTheInfosId()
{
    const Parameter parameter(parameterInfo(-1), DataContainerUuid(QUuid::createUuid()),
                              ManagedDeviceUuid(QUuid::createUuid()), 1);
    // Both uuids are valid, so only the id -1 from the info can make the key invalid.
    QVERIFY(!parameter.key().isValid());
}

void TestParameter::setValueReportsAChange_data()
{
    QTest::addColumn<QVariant>("current");
    QTest::addColumn<QVariant>("next");
    QTest::addColumn<bool>("changed");
    QTest::newRow("same int") << QVariant(2) << QVariant(2) << false;
    // The values are equal as numbers, so this is no change. The next row guards the reverse:
    // compared as ints, 2.5 would become 2 and the change would be lost.
    QTest::newRow("double equal to int") << QVariant(2) << QVariant(2.0) << false;
    QTest::newRow("other double") << QVariant(2) << QVariant(2.5) << true;
    QTest::newRow("same text") << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("a"))
                               << false;
    // An invalid value is not taken for 0, so a first value of zero still counts as a change.
    QTest::newRow("invalid to value") << QVariant() << QVariant(0) << true;
}

void TestParameter::setValueReportsAChange()
{
    QFETCH(QVariant, current);
    QFETCH(QVariant, next);
    QFETCH(bool, changed);
    Parameter parameter(parameterInfo(), DataContainerUuid(), ManagedDeviceUuid(), current);
    QCOMPARE(parameter.setValue(next), changed);
    // Checks the stored type, since 2 and 2.0 compare equal: after a refused 2.0 the parameter
    // must still hold an int.
    QCOMPARE(parameter.value().userType(), (changed ? next : current).userType());
}

void TestParameter::valueFromAnotherThreadWarnsAndAnswers()
{
    Parameter parameter(parameterInfo(), DataContainerUuid(), ManagedDeviceUuid(), 5);
    QThread worker;
    parameter.setAccessThread(&worker);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "Thread context must be the access thread!")));
    QCOMPARE(parameter.value(), QVariant(5));
}

// The GUI reads a measurement's values while the worker may be setting them: every read must
// give one of the values set, whole.
void TestParameter::concurrentReadsSeeWholeValues()
{
    // The texts differ in length and letter, so a mixture of the two matches neither.
    const QString shortText(3, QLatin1Char('a'));
    const QString longText(4096, QLatin1Char('b'));
    Parameter parameter(parameterInfo(), DataContainerUuid(), ManagedDeviceUuid(), shortText);
    constexpr int Rounds = 20000;
    QScopedPointer<QThread> writer(QThread::create([&] {
        // Even rounds set the long text and odd rounds the short one. As the parameter starts with
        // the short text, each call is a real change.
        for (int i = 0; i < Rounds; ++i)
            parameter.setValue(i % 2 ? shortText : longText);
    }));
    writer->start();
    // Mismatches are counted because a failing QCOMPARE in the loop would return at once and
    // destroy a QThread that is still running.
    int wrong = 0;
    for (int i = 0; i < Rounds && wrong == 0; ++i) {
        const QString value = parameter.value().toString();
        if (value != shortText && value != longText)
            ++wrong;
    }
    QVERIFY(writer->wait(30000));
    QCOMPARE(wrong, 0);
}

QTEST_GUILESS_MAIN(TestParameter)
#include "tst_parameter.moc"
