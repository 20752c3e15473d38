/*
 * Exercises the typed parameter helpers at two levels: directly on a Data store, and through a
 * DataContainer whose changes run as worker jobs. Store tests fill a local Data with put() and
 * read it back at once. Container tests need the worker running and must let queued jobs finish
 * before they count jobs or depend on a stored parameter. Throughout, the ok flag says whether a
 * usable entry was found, which the returned value alone can't tell because defaults look like
 * real data.
 */
#include "../../core/coretestsupport.h"
#include "../containertestsupport.h"

#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "devices/operationmode.h"
#include "reports/reporttemplate.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <memory>

namespace {

// Shared by put() and the channel key in storeWriterReportsTheKey(), so the parameter and the
// channel name the same container.
const DataContainerUuid Container(QUuid::createUuid());

// Adds a parameter straight to the store; keys are numbered by the store's size.
ParameterKey put(Data& data, int semantic, const QVariant& value,
                 const ManagedDeviceUuid& device = ManagedDeviceUuid(), int phaseId = -1,
                 int channelId = -1)
{
    ParameterInfo info;
    // The first parameter gets id 1, the second 2; ids stay distinct as long as nothing is removed
    // from the store.
    info.id = data.parameterKeys().size() + 1;
    info.semantic = semantic;
    info.phaseId = phaseId;
    info.channelId = channelId;
    ParameterPtr parameter(new Parameter(info, Container, device, value));
    data.addParameter(parameter);
    return parameter->key();
}

// Counts every listed job of that name, finished ones included, so callers compare against an
// earlier count instead of expecting an absolute number.
int jobCount(const QString& name)
{
    int count = 0;
    for (const auto& state : worker()->jobStates())
        count += state.name == name ? 1 : 0;
    return count;
}

} // namespace

// Typed readers and the writers on a store and on a container.
class TestTypedAccess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void iecFactorList();
    void operationMode();
    void unconvertibleValueGivesTheTypeDefault();
    void testVoltageOverAllPhases();
    void storeWriterReportsTheKey();
    void containerWriterQueuesOnlyForExistingParameters();
    void reportTemplate();
};

void TestTypedAccess::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
}

void TestTypedAccess::cleanupTestCase()
{
    // Lets jobs queued by the last test finish before the worker stops.
    QVERIFY(waitForWorker());
    worker()->stop();
}

void TestTypedAccess::iecFactorList()
{
    Data data;
    // Starts as the opposite of the expected result, so a reader that leaves the flag untouched
    // fails the check.
    bool ok = true;
    QCOMPARE(ParameterHelper::iecFactorList(data, &ok), QVector<double>({1.0, 1.7, 2.0}));
    QVERIFY(!ok);

    // An entry holding an invalid QVariant differs from no entry: the result is an empty list, not
    // the built-in 1.0, 1.7, 2.0, though ok is false in both cases.
    put(data, ParameterSemanticIecFactorList, QVariant());
    QCOMPARE(ParameterHelper::iecFactorList(data, &ok), QVector<double>());
    QVERIFY(!ok);

    Data stored;
    put(stored, ParameterSemanticIecFactorList, QVariant::fromValue(QVector<double>{1.2, 3.4}));
    QCOMPARE(ParameterHelper::iecFactorList(stored, &ok), QVector<double>({1.2, 3.4}));
    QVERIFY(ok);
}

void TestTypedAccess::operationMode()
{
    Data data;
    bool ok = true;
    QCOMPARE(ParameterHelper::operationMode(data, &ok), -1);
    QVERIFY(!ok);

    // The same distinction for a number: -1 means no entry, 0 an entry without a value.
    put(data, ParameterSemanticOperatingMode, QVariant());
    QCOMPARE(ParameterHelper::operationMode(data, &ok), 0);
    QVERIFY(!ok);

    Data stored;
    put(stored, ParameterSemanticOperatingMode, QVariant::fromValue(OperationModeCosRectTest));
    QCOMPARE(ParameterHelper::operationMode(stored, &ok), int(OperationModeCosRectTest));
    QVERIFY(ok);
}

void TestTypedAccess::unconvertibleValueGivesTheTypeDefault()
{
    Data data;
    put(data, ParameterSemanticCableLength, QStringLiteral("long"), ManagedDeviceUuid(), 1);
    put(data, ParameterSemanticCableVelocity, QStringLiteral("1.6e8"), ManagedDeviceUuid(), 1);
    bool ok = false;
    // The text can't become a number, yet ok is true because an entry with a value exists for
    // phase 1. Phase 2 below gives the same 0.0 with ok false.
    QCOMPARE(ParameterHelper::cableLength(data, 1, &ok), 0.0);
    QVERIFY(ok);
    QCOMPARE(ParameterHelper::cableVelocity(data, 1, &ok), 1.6e8);
    QVERIFY(ok);
    QCOMPARE(ParameterHelper::cableLength(data, 2, &ok), 0.0);
    QVERIFY(!ok);
}

void TestTypedAccess::testVoltageOverAllPhases()
{
    const ManagedDeviceUuid device(QUuid::createUuid());
    Data data;
    put(data, ParameterSemanticTestVoltageSet, 10000.0, device, 0);
    put(data, ParameterSemanticTestVoltageSet, -12000.0, device, 1);
    // A container parameter of semantic 5 is not a device's test voltage.
    put(data, ParameterSemanticTestVoltageSet, 50000.0, ManagedDeviceUuid(), 2);
    bool ok = false;
    // Phase 1000 asks across all phases. Of 10000 and -12000 the answer is -12000, sign included,
    // so a plain maximum would be wrong; the 50000 is passed over because it has no device.
    QCOMPARE(ParameterHelper::testVoltage(data, 1000, &ok), -12000.0);
    QVERIFY(ok);
    QCOMPARE(ParameterHelper::testVoltage(data, 0, &ok), 10000.0);
    QVERIFY(ok);
    // Phase 2 has just the container's 50000, so a query for that phase finds nothing either.
    QCOMPARE(ParameterHelper::testVoltage(data, 2, &ok), 0.0);
    QVERIFY(!ok);

    Data empty;
    put(empty, ParameterSemanticCableLength, 100.0, ManagedDeviceUuid(), 1);
    QCOMPARE(ParameterHelper::testVoltage(empty, 1000, &ok), 0.0);
    QVERIFY(!ok);
}

void TestTypedAccess::storeWriterReportsTheKey()
{
    const ManagedDeviceUuid device(QUuid::createUuid());
    const ChannelKey channel(Container, device, 4);
    Data data;
    {
        LogCapture log;
        bool ok = true;
        // The setter doesn't create a missing parameter: it logs the semantic, returns an empty
        // change set and clears ok.
        const ChannelChangeSet changes = ParameterHelper::setAmplitude(data, channel, 3.0, &ok);
        QVERIFY(!ok);
        QCOMPARE(changes.size(), 0);
        QVERIFY(changes.parameterKeys().isEmpty());
        QVERIFY(log.contains(QStringLiteral("Semantic 16")));
    }
    // Device and channel id must match the channel key, otherwise the setter wouldn't find this
    // entry.
    const ParameterKey key = put(data, ParameterSemanticAmplitude, 3.0, device, -1, channel.id);
    bool ok = false;
    const ChannelChangeSet same = ParameterHelper::setAmplitude(data, channel, 3.0, &ok);
    QVERIFY(ok);
    // Writing the value already stored still reports the key, so a change set doesn't prove that
    // the value differs.
    QCOMPARE(same.parameterKeys(), QList<ParameterKey>{key});
    ParameterHelper::setAmplitude(data, channel, 7.5, &ok);
    QCOMPARE(ParameterHelper::amplitude(data, channel), 7.5);
}

void TestTypedAccess::containerWriterQueuesOnlyForExistingParameters()
{
    const QString setJob = QStringLiteral("Jobs::ParameterSet");
    DataContainer container(nullptr, nullptr);
    // Settles any work started by constructing the container, so that the count taken next is a
    // stable baseline.
    QVERIFY(waitForWorker());
    const int before = jobCount(setJob);
    ParameterHelper::setDetectLevel(&container, 2e-12);
    QVERIFY(waitForWorker());
    QCOMPARE(jobCount(setJob), before);

    ParameterHelper::addDetectLevel(&container, 0.0);
    // The parameter has to exist before the setter runs, or the setter would queue nothing, as
    // above.
    QVERIFY(waitForWorker());
    ParameterHelper::setDetectLevel(&container, 2e-12);
    QVERIFY(waitForWorker());
    // The add doesn't count under this name, so the one extra job comes from the second setter
    // call.
    QCOMPARE(jobCount(setJob), before + 1);
    double level = 0.0;
    // The lambda writes to a local by reference, so the call must be complete before the
    // comparison below.
    inWorker([&] { level = ParameterHelper::detectLevel(*container.data()); });
    QCOMPARE(level, 2e-12);
}

void TestTypedAccess::reportTemplate()
{
    Data broken;
    put(broken, ParameterSemanticReportTemplate, QStringLiteral("{"));
    {
        LogCapture log;
        bool ok = false;
        // The caller owns the returned template, hence the unique_ptr. Broken JSON still yields an
        // object, an empty one, with ok true and the parse problem visible just in the log.
        std::unique_ptr<ReportTemplate> result(ParameterHelper::reportTemplate(broken, &ok));
        QVERIFY(result);
        QVERIFY(ok);
        QVERIFY(result->jsonObject().isEmpty());
        QVERIFY(log.contains(QStringLiteral("[ParameterHelper]:")));
    }

    DataContainer container(nullptr, nullptr);
    QJsonObject object;
    object.insert(QStringLiteral("TemplateName"), QStringLiteral("Site report"));
    ParameterHelper::addReportTemplate(&container, ReportTemplate(object));
    std::unique_ptr<ReportTemplate> stored;
    // There is no separate wait here: the comparison relies on the queued add being carried out
    // before this read.
    inWorker([&] { stored.reset(ParameterHelper::reportTemplate(*container.data())); });
    QVERIFY(stored);
    QCOMPARE(stored->jsonObject(), object);

    bool ok = true;
    std::unique_ptr<ReportTemplate> missing(ParameterHelper::reportTemplate(Data(), &ok));
    // A missing entry also gives an object rather than null; ok is what tells the cases apart.
    QVERIFY(missing);
    QVERIFY(!ok);
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestTypedAccess)
#include "tst_typedaccess.moc"
