/*
 * Registers parameters in a DataContainer through ParameterHelper functions and reads back what
 * the container then holds, with further checks on descriptors that helpers build or adjust. A
 * registration test makes its own container, calls a helper, looks parameters up by semantic and,
 * where it needs a value, can fetch it on the worker thread. That thread is shared: initTestCase()
 * starts it and cleanupTestCase() stops it.
 */
#include "../../core/coretestsupport.h"
#include "../containertestsupport.h"

#include "core/globalconfiguration.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"

#include <QCoreApplication>
#include <QPointF>

namespace {

// The cast makes the lookup run on a const Data, so the result fits a list of const pointers. They
// are raw pointers, so callers keep the container alive while they use them.
QList<const Parameter*> parametersOf(const DataContainer& container, int semantic)
{
    return static_cast<const Data&>(*container.data()).findParameters(3, semantic, -1);
}

QVariant valueInWorker(const Parameter* parameter)
{
    // The lambda writes to this local by reference, so inWorker() has to be finished with it
    // before the return.
    QVariant value;
    inWorker([&] { value = parameter->value(); });
    return value;
}

ParameterInfo descriptor(int semantic, const QString& name, int phaseId = -1)
{
    ParameterInfo info;
    info.semantic = semantic;
    info.name = name;
    info.phaseId = phaseId;
    return info;
}

} // namespace

// Registration of parameters (add, or set when present) and the descriptors of the semantics.
class TestParameterDefinitions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void secondRegistrationSetsTheValue();
    void phaseMatching();
    void amplitudeDecimals_data();
    void amplitudeDecimals();
    void deviceDescriptorsAdjusted_data();
    void deviceDescriptorsAdjusted();
    void testRoutineStepsBecomePoints();
    void missingChannelAddsNothing();
    void additionalLengthUnitFollowsTheUnitSystem();
};

void TestParameterDefinitions::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
}

void TestParameterDefinitions::cleanupTestCase()
{
    QVERIFY(waitForWorker());
    worker()->stop();
}

void TestParameterDefinitions::secondRegistrationSetsTheValue()
{
    DataContainer container(nullptr, nullptr);
    const ManagedDeviceUuid device(QUuid::createUuid());
    const ChannelKey key = container.addChannel(floatInfo(1), device)->key();

    ParameterInfo first = descriptor(ParameterSemanticCalibrationFactor, QStringLiteral("First"));
    first.channelId = key.id;
    // Copied after channelId is set, so both descriptors point to the same channel and differ in
    // the name alone. The second call must then hit the first parameter: one entry stays, it keeps
    // the name First, and its value goes from 1.0 to 2.5.
    ParameterInfo second = first;
    second.name = QStringLiteral("Second");
    ParameterHelper::addOrSetParameter(&container, first, device, 1.0);
    ParameterHelper::addOrSetParameter(&container, second, device, 2.5);
    QVERIFY(waitForWorker());

    const QList<const Parameter*> parameters =
        parametersOf(container, ParameterSemanticCalibrationFactor);
    QCOMPARE(parameters.size(), 1);
    QCOMPARE(parameters.first()->parameterInfo().name, QStringLiteral("First"));
    QCOMPARE(valueInWorker(parameters.first()).toDouble(), 2.5);
}

void TestParameterDefinitions::phaseMatching()
{
    DataContainer container(nullptr, nullptr);
    const ManagedDeviceUuid device(QUuid::createUuid());
    ParameterHelper::addNominalCharge(&container, device, 0, 1.0);
    // Phase -1 without a channel matches the parameter of phase 0.
    ParameterHelper::addOrSetParameter(
        &container, descriptor(ParameterSemanticNominalCharge, QStringLiteral("Any")), device, 4.0);
    QVERIFY(waitForWorker());
    QList<const Parameter*> parameters = parametersOf(container, ParameterSemanticNominalCharge);
    QCOMPARE(parameters.size(), 1);
    // The match changes the value from 1.0 to 4.0 and leaves the phase at 0; the -1 of the
    // descriptor is not written into the parameter.
    QCOMPARE(parameters.first()->phaseId(), 0);
    QCOMPARE(valueInWorker(parameters.first()).toDouble(), 4.0);

    // Phase 1 is explicit and not yet present, so this adds a second parameter instead of changing
    // phase 0, and the lookup by phase returns 3.0, not 4.0.
    ParameterHelper::addNominalCharge(&container, device, 1, 3.0);
    QVERIFY(waitForWorker());
    parameters = parametersOf(container, ParameterSemanticNominalCharge);
    QCOMPARE(parameters.size(), 2);
    QCOMPARE(ParameterHelper::nominalCharge(*container.data(), device, 1), 3.0);

    // Another device never matches.
    ParameterHelper::addNominalCharge(&container, ManagedDeviceUuid(QUuid::createUuid()), 0, 5.0);
    QCOMPARE(parametersOf(container, ParameterSemanticNominalCharge).size(), 3);
}

void TestParameterDefinitions::amplitudeDecimals_data()
{
    QTest::addColumn<int>("argument");
    QTest::addColumn<int>("decimals");
    QTest::newRow("default") << -1 << 3;
    // Zero is a real request for no decimals; it is -1 that selects the default of 3.
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("two") << 2 << 2;
}

void TestParameterDefinitions::amplitudeDecimals()
{
    QFETCH(int, argument);
    QFETCH(int, decimals);
    // The full qualification picks the helper in Common::Base::Model, not the ParameterHelper the
    // other tests call.
    const ParameterInfo info = Common::Base::Model::ParameterHelper::amplitudeInfo(argument);
    QCOMPARE(info.decimalPlaces, decimals);
    QCOMPARE(info.semantic, int(ParameterSemanticAmplitude));
    QVERIFY(info.isReadOnly);
}

void TestParameterDefinitions::deviceDescriptorsAdjusted_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<int>("decimals");
    QTest::newRow("test voltage") << 5 << 1;
    QTest::newRow("semantic 29") << 29 << 1;
    QTest::newRow("detect level") << 28 << 4;
}

void TestParameterDefinitions::deviceDescriptorsAdjusted()
{
    QFETCH(int, semantic);
    QFETCH(int, decimals);
    ParameterInfo info = descriptor(semantic, QStringLiteral("Device value"));
    // Starting from 4 tells the cases apart: semantics 5 and 29 come down to 1, while 28 keeps its
    // 4.
    info.decimalPlaces = 4;
    ParameterHelper::adjustDeviceParameterInfo(info);
    QCOMPARE(info.decimalPlaces, decimals);
}

void TestParameterDefinitions::testRoutineStepsBecomePoints()
{
    DataContainer container(nullptr, nullptr);
    ParameterHelper::addTestRoutineStepList(&container, {{10, 2.5}, {20, 7.0}});
    const QList<const Parameter*> parameters =
        parametersOf(container, ParameterSemanticTestRoutineStepList);
    QCOMPARE(parameters.size(), 1);
    // toList() gives an empty list for a value of another kind, so the size check also guards the
    // at() calls below.
    const QVariantList points = valueInWorker(parameters.first()).toList();
    QCOMPARE(points.size(), 2);
    QCOMPARE(points.at(0).toPointF(), QPointF(10.0, 2.5));
    QCOMPARE(points.at(1).toPointF(), QPointF(20.0, 7.0));
}

void TestParameterDefinitions::missingChannelAddsNothing()
{
    DataContainer container(nullptr, nullptr);
    const ManagedDeviceUuid device(QUuid::createUuid());
    // Has to exist before the call to catch its message. No channel was added, so id 7 finds
    // nothing, and the helper logs this and adds no parameter.
    LogCapture log;
    ParameterHelper::addCalibrationFactor(
        &container, ChannelKey(container.dataContainerUuid(), device, 7), 1.0);
    QVERIFY(parametersOf(container, ParameterSemanticCalibrationFactor).isEmpty());
    QVERIFY(log.contains(QStringLiteral("Can't find parameter channel!")));
}

void TestParameterDefinitions::additionalLengthUnitFollowsTheUnitSystem()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    configuration->setUnitSystem(true);
    DataContainer container(nullptr, nullptr);
    ParameterHelper::addAdditionalLength(&container, 1, 15.0);
    // Switched back before the checks, because a failing QCOMPARE leaves the function at once and
    // the configuration is shared. It also shows that the unit is settled at registration: the
    // descriptor still says ft, and 15.0 comes back unconverted.
    configuration->setUnitSystem(false);

    const QList<const Parameter*> parameters =
        parametersOf(container, ParameterSemanticAdditionalLength);
    QCOMPARE(parameters.size(), 1);
    QCOMPARE(parameters.first()->parameterInfo().baseunit, QStringLiteral("ft"));
    QCOMPARE(ParameterHelper::additionalLength(*container.data(), 1), 15.0);
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestParameterDefinitions)
#include "tst_parameterdefinitions.moc"
