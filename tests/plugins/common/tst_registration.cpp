/*
 * Tests how a device accepts or refuses channel and parameter descriptions, using a device class
 * that records its hook calls as text. The refusal tests are data-driven: they set up an existing
 * entry where the row asks for one, expect one exact warning, and then check that neither the
 * stored description nor the hook record has changed. The other tests cover accepted
 * registrations, the replacement of hidden parameters and the warning notification.
 */
#include "neutraldevice.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Fills in the fields that the checks do not look at, so a test names only the id, the name and
// the phase.
bool addChannel(AbstractDevice& device, int id, const QString& name, int phaseId = 0)
{
    return device.registerChannel(id, name, phaseId, 1, 2, QStringLiteral("V"), 1000.0,
                                  QStringLiteral("desc"), false);
}

// With the defaults of -1 the parameter belongs to neither a channel nor a phase, which makes it
// device-wide.
bool addParameter(AbstractDevice& device, int id, const QString& name, int channelId = -1,
                  int phaseId = -1, bool hidden = false)
{
    return device.registerParameter(id, name, 18, QStringLiteral("C"), channelId, phaseId, 3,
                                    QStringLiteral("about"), 4, true, hidden, false);
}

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

private slots:
    void channelChecks_data();
    void channelChecks();
    void parameterChecks_data();
    void parameterChecks();
    void storesEveryField();
    void hiddenParameterMayBeRegisteredAgain();
    void notifyWarningSendsWarning();
};

void TestRegistration::channelChecks_data()
{
    QTest::addColumn<int>("phaseId");
    QTest::addColumn<bool>("registerTwice");
    QTest::addColumn<QString>("warning");

    QTest::newRow("repeated id") << 0 << true
                                 << "[AbstractDevice]: Channel 1000 already registered!";
    QTest::newRow("undefined phase")
        << -1 << false << "[AbstractDevice]: Phase id is undefined! Channel: 1000";
}

void TestRegistration::channelChecks()
{
    QFETCH(int, phaseId);
    QFETCH(bool, registerTwice);
    QFETCH(QString, warning);

    NeutralDevice device;
    if (registerTwice)
        QVERIFY(addChannel(device, 1000, QStringLiteral("first")));
    // Taken after the first registration, whose own hook call is therefore not mistaken for one
    // made by the refused attempt.
    const QStringList hooksBefore = device.hookCalls;

    // The text must match exactly, and the test also fails if the warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(!addChannel(device, 1000, QStringLiteral("second"), phaseId));

    QCOMPARE(device.hookCalls, hooksBefore);
    ChannelInfo info;
    // After a repeated id the lookup still finds the first channel; after an undefined phase it
    // finds nothing, since the refused channel was not stored.
    QCOMPARE(device.channelInfo(1000, info), registerTwice);
    if (registerTwice)
        QCOMPARE(info.name, QStringLiteral("first"));
}

void TestRegistration::parameterChecks_data()
{
    QTest::addColumn<int>("channelId");
    QTest::addColumn<int>("phaseId");
    QTest::addColumn<bool>("registeredBefore");
    QTest::addColumn<QString>("warning");

    // Phase 0 counts as set, because -1 is the unset value. Channel 3 exists in every row, so the
    // refusal comes from the combination and not from a missing channel.
    QTest::newRow("channel and phase set, id new")
        << 3 << 0 << false
        << "[AbstractDevice]: Parameter \"p\" with id 5 can't be registered because phaseId and "
           "channelId is set!";
    // This test comes before the repeat test.
    QTest::newRow("channel and phase set, id present")
        << 3 << 0 << true
        << "[AbstractDevice]: Parameter \"p\" with id 5 can't be registered because phaseId and "
           "channelId is set!";
    // This message has two spaces after "Parameter", unlike the others, and the comparison is
    // exact.
    QTest::newRow("visible id present")
        << -1 << -1 << true
        << "[AbstractDevice]: Parameter  \"p\" with id 5 is already registered!";
    QTest::newRow("unknown channel")
        << 9 << -1 << false
        << "[AbstractDevice]: Parameter channel 9 of parameter \"p\" with id 5 is not registered!";
}

void TestRegistration::parameterChecks()
{
    QFETCH(int, channelId);
    QFETCH(int, phaseId);
    QFETCH(bool, registeredBefore);
    QFETCH(QString, warning);

    NeutralDevice device;
    // The one channel known to the device: rows naming 3 pass the channel lookup, and the row
    // naming 9 does not.
    QVERIFY(addChannel(device, 3, QStringLiteral("three")));
    if (registeredBefore)
        QVERIFY(addParameter(device, 5, QStringLiteral("first")));
    const QStringList hooksBefore = device.hookCalls;

    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(!addParameter(device, 5, QStringLiteral("p"), channelId, phaseId));

    QCOMPARE(device.hookCalls, hooksBefore);
    ParameterInfo info;
    // A refused registration must neither add id 5 nor overwrite the entry that was there.
    QCOMPARE(device.parameterInfo(5, info), registeredBefore);
    if (registeredBefore)
        QCOMPARE(info.name, QStringLiteral("first"));
}

void TestRegistration::storesEveryField()
{
    NeutralDevice device;
    // A parameter naming a channel waits for that channel.
    QTest::ignoreMessage(QtWarningMsg, "[AbstractDevice]: Parameter channel 5 of parameter "
                                       "\"on five\" with id 20 is not registered!");
    QVERIFY(!addParameter(device, 20, QStringLiteral("on five"), 5));
    // Phase 2, semantic 3 and type 6 all differ, so two swapped arguments would show up in the
    // comparisons below.
    QVERIFY(device.registerChannel(5, QStringLiteral("Charge"), 2, 3, 6, QStringLiteral("C"), 2.5e5,
                                   QStringLiteral("about"), true));
    QVERIFY(addParameter(device, 20, QStringLiteral("on five"), 5));
    QVERIFY(addParameter(device, 21, QStringLiteral("device wide")));
    QVERIFY(addParameter(device, 22, QStringLiteral("phase wide"), -1, 1));

    ChannelInfo channel;
    QVERIFY(device.channelInfo(5, channel));
    QCOMPARE(channel.id, 5);
    QCOMPARE(channel.name, QStringLiteral("Charge"));
    QCOMPARE(channel.phaseId, 2);
    QCOMPARE(channel.semantic, 3);
    QCOMPARE(channel.type, 6);
    QCOMPARE(channel.unit, QStringLiteral("C"));
    QCOMPARE(channel.sampleRate, 2.5e5);
    QCOMPARE(channel.desc, QStringLiteral("about"));
    QVERIFY(channel.isTransient);

    // Reads back parameter 20, which was refused once and accepted after channel 5 existed; the
    // refused attempt must leave no trace in the fields or in the hook list.
    ParameterInfo parameter;
    QVERIFY(device.parameterInfo(20, parameter));
    QCOMPARE(parameter.id, 20);
    QCOMPARE(parameter.name, QStringLiteral("on five"));
    QCOMPARE(parameter.semantic, 18);
    QCOMPARE(parameter.baseunit, QStringLiteral("C"));
    QCOMPARE(parameter.channelId, 5);
    QCOMPARE(parameter.phaseId, -1);
    QCOMPARE(parameter.unitSemantic, 3);
    QCOMPARE(parameter.description, QStringLiteral("about"));
    QCOMPARE(parameter.decimalPlaces, 4);
    QVERIFY(parameter.isReadOnly);
    QVERIFY(!parameter.isHidden);
    QVERIFY(!parameter.isTransient);

    // Hooks run after the description is stored.
    QCOMPARE(device.hookCalls,
             (QStringList{"channel 5 found Charge", "parameter 20 found on five",
                          "parameter 21 found device wide", "parameter 22 found phase wide"}));
    // Sorted because the test does not rely on the order of the returned ids.
    QList<int> ids = device.parameters();
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<int>{20, 21, 22}));
}

void TestRegistration::hiddenParameterMayBeRegisteredAgain()
{
    NeutralDevice device;
    QVERIFY(addParameter(device, 8, QStringLiteral("old"), -1, -1, true));
    // A hidden parameter is left out of the list but can still be looked up by its id, as the
    // query further down shows.
    QVERIFY(!device.parameters().contains(8));

    // A visible id would be refused here. A hidden one is replaced by the new description, and its
    // hook runs a second time.
    QVERIFY(addParameter(device, 8, QStringLiteral("new"), -1, -1, true));

    ParameterInfo info;
    QVERIFY(device.parameterInfo(8, info));
    QCOMPARE(info.name, QStringLiteral("new"));
    QCOMPARE(device.hookCalls, (QStringList{"parameter 8 found old", "parameter 8 found new"}));
}

void TestRegistration::notifyWarningSendsWarning()
{
    NeutralDevice device;
    // The spy keeps the arguments of each emission in order: the status type, the text and the
    // code.
    QSignalSpy spy(&device, &AbstractDevice::notification);
    device.notifyWarning(QStringLiteral("firmware too old"), 4);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<StatusType>(), StatusWarning);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("firmware too old"));
    QCOMPARE(spy.at(0).at(2).toInt(), 4);
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
