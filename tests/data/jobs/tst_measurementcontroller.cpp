/*
 * Checks what MeasurementController does with a measurement: deriving channels, kernels and
 * parameters from raw channels, linking them, choosing a storage backend and queuing jobs for
 * later changes. Containers are built by measurement() on a hand-made entity, filled with raw
 * channels from rawInfo(), then passed to the controller. The shared worker is started once and
 * stopped at the end. Tests that depend on queued jobs call waitForWorker() before comparing, and
 * several read data inside inWorker(). Global state such as the polarity check and the parameter
 * processor has to be put back for the tests that follow.
 */
#include "../../core/coretestsupport.h"
#include "../containertestsupport.h"

#include "core/globalconfiguration.h"
#include "data/channelhelper.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/measurementcontroller.h"
#include "data/jobs/measurementjobs.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/pdlocatorparams.h"
#include "data/storage/floatchannelfilebackend.h"
#include "data/storage/pdeventchannelfilebackend.h"
#include "data/uuidtext.h"
#include "db/datacontainerentity.h"
#include "processing/kernels/chargefilterkernel.h"
#include "processing/kernels/lsprpdmergekernel.h"
#include "processing/kernels/maxholdkernel.h"
#include "processing/kernels/phasekernel.h"
#include "processing/kernels/prpdmergekernel.h"
#include "processing/kernels/voltageamplitudekernel.h"
#include "processing/processors/processingservice.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// Matches the job name exactly and counts the states the worker lists at this moment. Jobs from
// earlier steps may still be in that list, so callers take a count beforehand and compare the
// difference instead of an absolute number.
int jobCount(const QString& name)
{
    int count = 0;
    for (const auto& state : worker()->jobStates())
        count += state.name == name ? 1 : 0;
    return count;
}

QString dataFolder()
{
    return GlobalConfiguration::instance()->dataPath();
}

// A measurement of the semantic whose folder is `path` below the data folder.
std::unique_ptr<DataContainer> measurement(int semantic = DataContainerSemanticMeasurement,
                                           const QString& path = QStringLiteral("T_setup/M_setup"),
                                           MeasurementController* controller = nullptr)
{
    // The tests delete neither the entity nor the controller after handing them over as raw
    // pointers. Code that keeps a pointer to either, as eventClassQueuesOneJobPerEvent() does,
    // should use it just while the container exists.
    auto* entity = new Db::DataContainerEntity;
    entity->setPath(path);
    entity->setSemantic(semantic);
    return std::make_unique<DataContainer>(controller ? controller : new MeasurementController,
                                           entity);
}

// The name comes from the semantic, not from the id, so two channels with one semantic share a
// name. Type 2 is the value for which backends() expects a float file backend, provided the
// channel is not transient.
ChannelInfo rawInfo(int id, int semantic, int phase)
{
    ChannelInfo info;
    info.id = id;
    info.name = QStringLiteral("Raw %1").arg(semantic);
    info.type = 2;
    info.semantic = semantic;
    info.phaseId = phase;
    info.sampleRate = 1000.0;
    return info;
}

// Gives the first match or null, so a missing channel shows up as a failed check in the caller.
// The pointer belongs to the container's data and must not outlive it.
const AbstractChannel* channelOf(const DataContainer& container, const QUuid& device, int semantic,
                                 int phase = 1)
{
    QList<AbstractChannel*> all;
    container.data()->findChannel(device, semantic, -1, phase, &all);
    return all.isEmpty() ? nullptr : all.first();
}

int parameterCount(const DataContainer& container)
{
    return container.data()->parameterKeys().size();
}

// Phase 1 is fixed here, matching the phase of the raw channels in these tests. The returned
// pointer turns into the bool, and the list is needed just to fill the last argument.
bool hasChannelParameter(const DataContainer& container, const QUuid& device, int channelSemantic,
                         int semantic)
{
    QList<const Parameter*> all;
    return container.data()->channelParameter(device, channelSemantic, semantic, 1, &all);
}

// Leaves channelId at its default, so the value is filed under the device alone. The Quantity 23
// parameter further down sets channelId instead, because that one has to belong to the voltage
// channel.
void addDeviceParameter(DataContainer& container, const ManagedDeviceUuid& device, int semantic,
                        double value)
{
    ParameterInfo info;
    info.semantic = semantic;
    info.name = QStringLiteral("Device %1").arg(semantic);
    info.phaseId = 1;
    container.addParameter(info, device, nullptr, value);
}

// Counts the channel-change hook.
class CountingController : public MeasurementController
{
public:
    // Forwards to the base class after counting, so the controller still reacts as it would
    // without the counter.
    void channelChanged(const Db::DataContainerEntity& entity, QSharedPointer<Data> data,
                        const ChannelKey& key) override
    {
        ++changes;
        MeasurementController::channelChanged(entity, data, key);
    }
    int changes = 0;
};

} // namespace

// The measurement controller: set-up of a measurement, links, backends and its jobs.
class TestMeasurementController : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() before the first test, cleanup() after each test function or
    // data row, and cleanupTestCase() at the end. A slot ending in _data supplies the rows for the
    // slot it is named after, so the two names must change together.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void setupCreatesWhatBelongsToTheRawChannels();
    void setupWritesThePdLocatorParameters();
    void linkChannels();
    void capacitanceAndDielectricLossNeedTheirInputs_data();
    void capacitanceAndDielectricLossNeedTheirInputs();
    void deviceSemantics_data();
    void deviceSemantics();
    void backends_data();
    void backends();
    void refusedFolderKeepsDataInMemory_data();
    void refusedFolderKeepsDataInMemory();
    void parameterChangeRecomputesAfterTheValueIsSet_data();
    void parameterChangeRecomputesAfterTheValueIsSet();
    void eventClassQueuesOneJobPerEvent();
    void addParametersResetsTheController_data();
    void addParametersResetsTheController();
    void setupJobsNeedTheirStores();

private:
    // Where a link in the data folder points: outside it.
    QTemporaryDir m_outside;
};

void TestMeasurementController::initTestCase()
{
    CoreContext::registerMetaTypes();
    // These folders have to exist before a test asks for a backend: backends() compares canonical
    // paths, and canonicalPath() gives an empty string for a folder that is not there.
    QVERIFY(QDir().mkpath(dataFolder() + QStringLiteral("/T_setup/M_setup")));
    QVERIFY(QDir().mkpath(dataFolder() + QStringLiteral("/M_direct")));
    QVERIFY(QDir().mkpath(m_outside.path() + QStringLiteral("/M_target")));
    // QFile::link() does not replace an existing name, so a link left by an earlier run would make
    // the next check fail. The removal may find nothing, which is why its result is not checked.
    QFile::remove(dataFolder() + QStringLiteral("/T_setup/M_link"));
    QVERIFY(QFile::link(m_outside.path() + QStringLiteral("/M_target"),
                        dataFolder() + QStringLiteral("/T_setup/M_link")));
    worker()->start();
}

void TestMeasurementController::cleanupTestCase()
{
    // Queued jobs have to finish before the worker stops, otherwise work from the last test could
    // be cut off.
    QVERIFY(waitForWorker());
    worker()->stop();
}

void TestMeasurementController::cleanup()
{
    // The queue is drained before the processor is exchanged, so no job of the finished test meets
    // the replacement. The reset itself matters because
    // parameterChangeRecomputesAfterTheValueIsSet() installs a lambda holding a reference to a
    // local list, which is gone once that test returns.
    QVERIFY(waitForWorker());
    CoreContext::instance()->processingService()->setTestParameterProcessor({});
}

// Feeds three raw channels with semantics 1, 2 and 3 on one phase into setupData() and checks the
// derived channels, their kernels and the parameters that come with them. The results are read
// straight after the call, so setupData() must have created them by the time it returns.
void TestMeasurementController::setupCreatesWhatBelongsToTheRawChannels()
{
    auto container = measurement();
    const ManagedDeviceUuid device(QUuid::createUuid());
    for (const ChannelInfo& info : {rawInfo(1, 1, 1), rawInfo(2, 2, 1), rawInfo(3, 3, 1)})
        QVERIFY(container->addChannel(info, device));
    container->controller()->setupData(container.get());

    const QList<int> derived{10002, 10011, 10001, 10000, 10009, 10016,
                             10008, 10004, 10006, 10010, 10017, 10005};
    for (const int semantic : derived)
        QVERIFY2(channelOf(*container, device, semantic), qPrintable(QString::number(semantic)));
    // The loop proves that the twelve derived channels exist; the exact total of 3 + 12 = 15 also
    // catches channels that nobody expected.
    QCOMPARE(container->data()->channelKeys().size(), 3 + derived.size());

    // A missing channel yields an empty kernel pointer, so the checks below fail cleanly instead
    // of dereferencing null. dynamicCast() likewise gives null for a kernel of another class,
    // which makes each line test both presence and type.
    const auto kernelOf = [&](int semantic, int kind) {
        const AbstractChannel* channel = channelOf(*container, device, semantic);
        return channel ? container->data()->kernel(channel->key(), 1, kind) : AbstractKernelPtr();
    };
    QVERIFY(kernelOf(10000, 0).dynamicCast<ChargeFilterKernel>());
    QVERIFY(kernelOf(2, 5).dynamicCast<MaxHoldKernel>());
    QVERIFY(kernelOf(10008, 3).dynamicCast<PrPdMergeKernel>());
    QVERIFY(kernelOf(10008, 1).dynamicCast<LsPrPdMergeKernel>());
    QVERIFY(kernelOf(10006, 2).dynamicCast<PhaseKernel>());
    QVERIFY(kernelOf(10005, 4).dynamicCast<VoltageAmplitudeKernel>());

    QVERIFY(hasChannelParameter(*container, device, 1, ParameterSemanticCalibrationFactor));
    QVERIFY(hasChannelParameter(*container, device, 1, ParameterSemanticPdLocatorParams));
    QVERIFY(hasChannelParameter(*container, device, 2, ParameterSemanticAmplitude));
    QVERIFY(hasChannelParameter(*container, device, 3, ParameterSemanticFrequency));
    QVERIFY(hasChannelParameter(*container, device, 10005, ParameterSemanticAmplitude));
    QList<const Parameter*> all;
    // Presence is not enough here: the parameter name is compared too, so a renamed label breaks
    // this test.
    const Parameter* maxPd =
        container->data()->channelParameter(device, 10002, ParameterSemanticAmplitude, 1, &all);
    QVERIFY(maxPd);
    QCOMPARE(maxPd->parameterInfo().name, QStringLiteral("Max. PD"));
    for (const int semantic : {10010, 14, 10026, 24, 10029})
        QVERIFY(container->data()->findParameterBySemantic(device, semantic, -1, 1, &all));

    // Running the set-up again must add nothing. Both totals are taken after the first run, so a
    // second run that created duplicates of a channel or parameter would raise one of them.
    const int channels = container->data()->channelKeys().size();
    const int parameters = parameterCount(*container);
    container->controller()->setupData(container.get());
    QCOMPARE(container->data()->channelKeys().size(), channels);
    QCOMPARE(parameterCount(*container), parameters);
}

// Cable length and velocity are put into the container first, because setupData() has to find them
// when it builds the locator parameters for the raw channel. The values 640.0 and 1.6e8 must come
// out unchanged.
void TestMeasurementController::setupWritesThePdLocatorParameters()
{
    auto container = measurement();
    const ManagedDeviceUuid device(QUuid::createUuid());
    const ChannelKey raw = container->addChannel(rawInfo(1, 1, 1), device)->key();
    ParameterHelper::addCableLength(container.get(), 1, 640.0);
    ParameterHelper::addCableVelocity(container.get(), 1, 1.6e8);
    // The polarity check is a process-wide setting. It is switched back on after waitForWorker(),
    // so jobs queued by setupData() run while it is still off.
    GlobalConfiguration::instance()->setPolarityCheck(false);
    container->controller()->setupData(container.get());
    QVERIFY(waitForWorker());
    GlobalConfiguration::instance()->setPolarityCheck(true);

    PdLocatorParams params;
    bool ok = false;
    // pdLocatorParams() runs on the worker, and inWorker() has to finish before the result is
    // compared. The flag starts as false, so a lookup that reports nothing counts as a failure.
    inWorker([&] { params = ParameterHelper::pdLocatorParams(*container->data(), raw, &ok); });
    QVERIFY(ok);
    QCOMPARE(params.cableLength, 640.0);
    QCOMPARE(params.cableVelocity, 1.6e8);
    // No additional cable length was added above, so the value has to come out as zero.
    QCOMPARE(params.additionalCableLength, 0.0);
    // With the polarity check off during set-up, the first mode flag of this criterion is expected
    // to be 0.
    QCOMPARE(int(params.settings()->criterion(17).modeFlags[0]), 0);
}

void TestMeasurementController::linkChannels()
{
    auto container = measurement();
    const ManagedDeviceUuid device(QUuid::createUuid());
    for (const ChannelInfo& info : {rawInfo(1, 1, 1), rawInfo(2, 2, 1), rawInfo(3, 3, 1)})
        QVERIFY(container->addChannel(info, device));
    // The order matters: setupData() creates the derived channels, and linkChannels() can then
    // connect them to their sources.
    container->controller()->setupData(container.get());
    container->controller()->linkChannels(container.get());

    // Dereferences the channel without a null test, so it may be used just for semantics that
    // setupData() has created for these three raw channels.
    const auto sourceOf = [&](int semantic) {
        return container->data()->sourceChannels(channelOf(*container, device, semantic)->key(),
                                                 false);
    };
    const auto keyOf = [&](int semantic) { return channelOf(*container, device, semantic)->key(); };
    QCOMPARE(sourceOf(10002), QSet<ChannelKey>{keyOf(1)});
    QCOMPARE(sourceOf(10000), QSet<ChannelKey>{keyOf(2)});
    QCOMPARE(sourceOf(10004), QSet<ChannelKey>{keyOf(3)});
    // Shows that the lookup stops at the direct source: 10011 comes from 10002, and 10002 comes
    // from 1, yet the expected set holds 10002 alone.
    QCOMPARE(sourceOf(10011), QSet<ChannelKey>{keyOf(10002)});
    // Channel 10006 exists after the set-up but gets no source from linkChannels().
    QVERIFY(sourceOf(10006).isEmpty());
}

// The first row has all inputs and each later row drops exactly one. Without 20 the capacitance
// still appears but the loss does not, while dropping 22, quantity 23 or the frequency loses both.
// So the inputs for the capacitance are also needed for the loss, which needs 20 on top.
void TestMeasurementController::capacitanceAndDielectricLossNeedTheirInputs_data()
{
    QTest::addColumn<bool>("frequency");
    QTest::addColumn<bool>("quantity23");
    QTest::addColumn<QList<int>>("deviceQuantities");
    QTest::addColumn<bool>("capacitance");
    QTest::addColumn<bool>("loss");
    QTest::newRow("all inputs") << true << true << QList<int>{20, 21, 22} << true << true;
    QTest::newRow("21 and 22") << true << true << QList<int>{21, 22} << true << false;
    QTest::newRow("20 and 21") << true << true << QList<int>{20, 21} << false << false;
    QTest::newRow("without 23") << true << false << QList<int>{20, 21, 22} << false << false;
    QTest::newRow("without frequency") << false << true << QList<int>{20, 21, 22} << false << false;
}

void TestMeasurementController::capacitanceAndDielectricLossNeedTheirInputs()
{
    QFETCH(bool, frequency);
    QFETCH(bool, quantity23);
    QFETCH(QList<int>, deviceQuantities);
    QFETCH(bool, capacitance);
    QFETCH(bool, loss);

    auto container = measurement();
    const ManagedDeviceUuid device(QUuid::createUuid());
    const ChannelKey voltage = container->addChannel(rawInfo(3, 3, 1), device)->key();
    if (frequency)
        ParameterHelper::addFrequency(container.get(), voltage);
    if (quantity23) {
        ParameterInfo info;
        // The channel id ties this value to the voltage channel, unlike the device quantities
        // added in the loop below.
        info.semantic = ParameterSemanticChannelQuantity23;
        info.name = QStringLiteral("Quantity 23");
        info.channelId = voltage.id;
        container->addParameter(info, device, nullptr, 1.0);
    }
    for (const int semantic : deviceQuantities)
        addDeviceParameter(*container, device, semantic, 1.0);

    // Inputs go in before this call because it decides from what is present. The comparisons work
    // in both directions, so a parameter created without its inputs fails the test just as a
    // missing one does.
    container->controller()->setupData(container.get());
    QCOMPARE(hasChannelParameter(*container, device, 3, ParameterSemanticCapacitance), capacitance);
    QCOMPARE(hasChannelParameter(*container, device, 3, ParameterSemanticDielectricLoss), loss);
}

void TestMeasurementController::deviceSemantics_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<bool>("withHvSource");
    // Twelve rows, 0 to 11. Semantics 2, 3, 10 and 11 are expected without the HV source, so for
    // them the result is {1}; the remaining eight expect {1, 0}.
    for (int semantic = 0; semantic <= 11; ++semantic)
        QTest::addRow("semantic %d", semantic)
            << semantic << !QList<int>{2, 3, 10, 11}.contains(semantic);
}

void TestMeasurementController::deviceSemantics()
{
    QFETCH(int, semantic);
    QFETCH(bool, withHvSource);
    auto container = measurement(semantic);
    // Compared as sets, so the order in which the controller names the device semantics is of no
    // concern.
    const QSet<int> expected = withHvSource ? QSet<int>{1, 0} : QSet<int>{1};
    QCOMPARE(container->controller()->deviceSemantics(*container), expected);
}

// Transient rows expect a null backend whatever the type. Without the transient flag, type 2 goes
// to a float file series, type 3 to an event file, and types 10 and 5 stay in memory. Those last
// two differ in whether chunks may be released. The releasable column is compared for null
// backends alone.
void TestMeasurementController::backends_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("releasable");
    QTest::newRow("transient float") << 2 << true << "null" << true;
    QTest::newRow("transient events") << 3 << true << "null" << true;
    QTest::newRow("transient int") << 8 << true << "null" << true;
    QTest::newRow("float") << 2 << false << "float" << false;
    QTest::newRow("events") << 3 << false << "events" << false;
    QTest::newRow("prpd") << 10 << false << "null" << true;
    QTest::newRow("double") << 5 << false << "null" << false;
}

void TestMeasurementController::backends()
{
    QFETCH(int, type);
    QFETCH(bool, transient);
    QFETCH(QString, kind);
    QFETCH(bool, releasable);

    MeasurementController controller;
    // No container is needed: the entity supplies the folder, and the device and channel info
    // supply the file name.
    Db::DataContainerEntity entity;
    entity.setPath(QStringLiteral("T_setup/M_setup"));
    const ManagedDeviceUuid device(QUuid::createUuid());
    ChannelInfo info = rawInfo(12, 3, 1);
    info.type = type;
    info.isTransient = transient;
    // createBackend() returns a raw pointer, and the caller takes ownership of it here.
    std::unique_ptr<AbstractChannelBackend> backend(controller.createBackend(entity, device, info));
    QVERIFY(backend);

    // Both sides are compared in canonical form, so a data folder reached through a symbolic link
    // does not cause a false mismatch.
    const QString folder = QDir(dataFolder() + QStringLiteral("/T_setup/M_setup")).canonicalPath();
    // Device id and channel id make up the name. For channel 12 the base is ch_, then 36
    // upper-case characters of the device id, then _12.
    const QString base = QStringLiteral("ch_") + uuidToText(device) + QStringLiteral("_12");
    QCOMPARE(uuidToText(device).size(), 36);
    QCOMPARE(uuidToText(device), uuidToText(device).toUpper());
    if (kind == QLatin1String("null")) {
        auto* null = dynamic_cast<NullBackend*>(backend.get());
        QVERIFY(null);
        QCOMPARE(null->canReleaseChunk(Timespan(0, 1)), releasable);
    } else if (kind == QLatin1String("float")) {
        auto* file = dynamic_cast<FloatChannelFileBackend*>(backend.get());
        QVERIFY(file);
        QCOMPARE(file->fileSeries().folderDir().canonicalPath(), folder);
        // Works on a copy of the series and starts a file there to learn its name. Float data is
        // spread over several files, so the base is followed by an underscore and 32 hex digits
        // before .dat, as in ch_<device>_12_<32 digits>.dat.
        DataFileSeries series = file->fileSeries();
        series.startNewFile();
        const QString name = QFileInfo(series.currentFile()).fileName();
        QVERIFY2(QRegularExpression(QStringLiteral("^") + base +
                                    QStringLiteral("_[0-9a-fA-F]{32}\\.dat$"))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));
    } else {
        auto* file = dynamic_cast<PdEventChannelFileBackend*>(backend.get());
        QVERIFY(file);
        QCOMPARE(QFileInfo(file->channelFile()).fileName(), base + QStringLiteral(".dat"));
        QCOMPARE(QFileInfo(file->channelFile()).dir().canonicalPath(), folder);
    }
    // The static helper gives the plain name without the series suffix, which is the name the
    // event backend uses.
    QCOMPARE(MeasurementController::channelFileName(device, 12), base + QStringLiteral(".dat"));
}

// Each row is a folder the controller must not store into. "inner parent" goes down one level and
// up two, so it ends beside the data folder just like "parent". "directly in the data folder"
// exists but is one level deep instead of two. "symbolic link" has the right depth, yet resolves
// to a folder outside.
void TestMeasurementController::refusedFolderKeepsDataInMemory_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << QString();
    QTest::newRow("absolute") << QDir::tempPath() + QStringLiteral("/M_elsewhere");
    QTest::newRow("parent") << QStringLiteral("../M_escape");
    QTest::newRow("inner parent") << QStringLiteral("M_setup/../../M_escape");
    QTest::newRow("data folder") << QStringLiteral(".");
    QTest::newRow("directly in the data folder") << QStringLiteral("M_direct");
    QTest::newRow("symbolic link") << QStringLiteral("T_setup/M_link");
}

// A refused folder must not lose data: the channel is still added, but with a null backend that
// declines to release chunks, since memory holds the sole copy. The same channel type would
// otherwise get a file backend.
void TestMeasurementController::refusedFolderKeepsDataInMemory()
{
    QFETCH(QString, path);
    // Installed before the container exists, so that warnings raised while the channel is added
    // are recorded.
    RecordingEngine* log = installRecordingEngine();
    auto container = measurement(DataContainerSemanticMeasurement, path);
    const ManagedDeviceUuid device(QUuid::createUuid());
    AbstractChannel* channel = container->addChannel(rawInfo(1, 2, 1), device);
    QVERIFY(channel);
    QVERIFY(dynamic_cast<NullBackend*>(channel->backend()));
    QVERIFY(!channel->backend()->canReleaseChunk(Timespan(0, 1)));

    const QStringList warnings = log->texts(QxtLogger::WarningLevel);
    QVERIFY(!warnings.isEmpty());
    QVERIFY(warnings.last().contains(QStringLiteral("[UI]")));
    // Every string contains the empty one, so for the empty path there is nothing to look for and
    // the check is skipped.
    QVERIFY(path.isEmpty() || warnings.last().contains(path));

    QVERIFY(container->appendChannelData(channel->key(), floatDelivery(0.0, 100)));
    QVERIFY(waitForWorker());
    // Two attempts to drop the data follow: freeChannelData() on the container and then
    // freeCache(true) on the channel. The delivered chunk has to survive both, hence the expected
    // count of 1.
    container->freeChannelData();
    QVERIFY(waitForWorker());
    int cached = 0;
    inWorker([&] {
        channel->freeCache(true);
        cached = channel->cachedChunkTimespans().size();
    });
    QCOMPARE(cached, 1);
    // The remaining checks look at each place a row could have written to. This one covers both
    // parent rows, which resolve to the same folder.
    QVERIFY(!QFileInfo::exists(dataFolder() + QStringLiteral("/../M_escape")));
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/M_elsewhere")));
    QVERIFY(QDir(dataFolder()).entryList({QStringLiteral("ch_*")}, QDir::Files).isEmpty());
    QVERIFY(QDir(dataFolder() + QStringLiteral("/M_direct")).isEmpty());
    QVERIFY(QDir(m_outside.path() + QStringLiteral("/M_target")).isEmpty());
}

// Semantics 2 and 3 must reach the processor with the calibration flag set, and 7 without it.
void TestMeasurementController::parameterChangeRecomputesAfterTheValueIsSet_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<bool>("calibration");
    QTest::newRow("calibration with length") << 2 << true;
    QTest::newRow("calibration with velocity") << 3 << true;
    QTest::newRow("measurement") << 7 << false;
}

void TestMeasurementController::parameterChangeRecomputesAfterTheValueIsSet()
{
    QFETCH(int, semantic);
    QFETCH(bool, calibration);
    QList<QPair<bool, double>> seen;
    // The processor reads the value from the data at the moment it is called. That is how the
    // order becomes visible: had the update run before the new value was stored, 0.0 would be
    // recorded instead of 5e-12.
    CoreContext::instance()->processingService()->setTestParameterProcessor(
        [&seen](const ParameterKey& key, const Data& data, bool isCalibration) {
            seen.append({isCalibration, data.findParameter(key)->value().toDouble()});
            return ChannelChangeSet();
        });
    auto container = measurement(semantic);
    const ManagedDeviceUuid device(QUuid::createUuid());
    ParameterHelper::addNominalCharge(container.get(), device, 1, 0.0);
    // Adding the parameter may queue jobs of its own, so they are finished before the counts are
    // taken.
    QVERIFY(waitForWorker());
    QList<const Parameter*> all;
    const ParameterKey key =
        container->data()
            ->findParameterBySemantic(device, ParameterSemanticNominalCharge, -1, 1, &all)
            ->key();

    const int sets = jobCount(QStringLiteral("Jobs::ParameterSet"));
    const int updates = jobCount(QStringLiteral("Jobs::MeasurementUpdateParameter"));
    container->setParameterValue(key, 5e-12);
    QVERIFY(waitForWorker());
    QCOMPARE(jobCount(QStringLiteral("Jobs::ParameterSet")), sets + 1);
    QCOMPARE(jobCount(QStringLiteral("Jobs::MeasurementUpdateParameter")), updates + 1);
    // The list was not cleared since the processor was installed, so this also demands that adding
    // the parameter did not trigger a call. One change gives one set job, one update job and one
    // recorded pair.
    QCOMPARE(seen, (QList<QPair<bool, double>>{{calibration, 5e-12}}));

    seen.clear();
    // The call for several values must behave like the one for a single value: the processor runs
    // once and sees 7e-12.
    container->setParameterValues({{key, 7e-12}});
    QVERIFY(waitForWorker());
    QCOMPARE(seen, (QList<QPair<bool, double>>{{calibration, 7e-12}}));
}

// Jobs are queued per event but the change hook is called per request: three events give three
// jobs and one count. The key names a channel that was not added to the container, so neither
// number depends on channel data.
void TestMeasurementController::eventClassQueuesOneJobPerEvent()
{
    // The typed pointer is kept because the counter is not reachable through the base class.
    auto* controller = new CountingController;
    auto container = measurement(DataContainerSemanticMeasurement,
                                 QStringLiteral("T_setup/M_setup"), controller);
    const ChannelKey key(container->dataContainerUuid(), ManagedDeviceUuid(QUuid::createUuid()),
                         10001);
    const QString name = QStringLiteral("Jobs::ChannelSetEventClass");
    const int before = jobCount(name);
    controller->setEventClass(container->entity(), container->data(), key,
                              {PdEventId(1), PdEventId(2), PdEventId(3)}, 0x10, 0xff);
    QVERIFY(waitForWorker());
    QCOMPARE(jobCount(name), before + 3);
    QCOMPARE(controller->changes, 1);

    controller->removeEvents(container->entity(), container->data(), key, {PdEventId(1)});
    // Read without waiting for the worker, so removeEvents() has to call the hook before it
    // returns.
    QCOMPARE(controller->changes, 2);
}

// The container holds a calibration factor of 2.5 in all rows. Semantics 2 and 3 must leave the
// controller with 1.0, while 11 and 7 must take over the 2.5.
void TestMeasurementController::addParametersResetsTheController_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<double>("factor");
    QTest::newRow("calibration with length") << 2 << 1.0;
    QTest::newRow("calibration with velocity") << 3 << 1.0;
    QTest::newRow("pinpointing") << 11 << 2.5;
    QTest::newRow("measurement") << 7 << 2.5;
}

void TestMeasurementController::addParametersResetsTheController()
{
    QFETCH(int, semantic);
    QFETCH(double, factor);
    auto container = measurement(semantic);
    const ManagedDeviceUuid device(QUuid::createUuid());
    const ChannelKey raw = container->addChannel(rawInfo(2, 2, 1), device)->key();
    ParameterHelper::addCalibrationFactor(container.get(), raw, 2.5);
    ParameterHelper::addNominalCharge(container.get(), device, 1, 1e-12);
    container->controller()->addParameters(container.get());
    QVERIFY(waitForWorker());

    // The controller keeps a Data object of its own, which is what this test reads; the
    // container's values were merely the input. The nominal charge of 1e-12 has to arrive there in
    // each row, even where the calibration factor does not.
    const QSharedPointer<Data> controllerData = container->controller()->controllerData();
    double calibrationFactor = 0.0;
    double nominalCharge = 0.0;
    inWorker([&] {
        calibrationFactor = ParameterHelper::calibrationFactor(*controllerData, raw);
        nominalCharge = ParameterHelper::nominalCharge(*controllerData, device, 1);
    });
    QCOMPARE(calibrationFactor, factor);
    QCOMPARE(nominalCharge, 1e-12);
}

void TestMeasurementController::setupJobsNeedTheirStores()
{
    const QSharedPointer<Data> data(new Data);
    const QSharedPointer<Data> none;
    // Each entry starts as the opposite of what is expected, so a job whose result is not written
    // back fails the test.
    bool results[5] = {true, true, true, true, false};
    inWorker([&] {
        // run() is called directly on the worker instead of queuing the job, which makes its
        // return value available. A missing first store makes all three job types fail, and the
        // reset job also fails without its second. MeasurementSetupData accepts a missing second
        // store, as the last call shows.
        results[0] = Jobs::MeasurementSetupData(none, data, true).run();
        results[1] = Jobs::MeasurementResetController(none, data, false).run();
        results[2] = Jobs::MeasurementResetController(data, none, false).run();
        results[3] = Jobs::MeasurementUpdateParameter(none, ParameterKey(), false).run();
        results[4] = Jobs::MeasurementSetupData(data, none, true).run();
    });
    QVERIFY(!results[0]);
    QVERIFY(!results[1]);
    QVERIFY(!results[2]);
    QVERIFY(!results[3]);
    QVERIFY(results[4]);
}

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
CORVANE_TEST_MAIN_WITH(QApplication, TestMeasurementController)
#include "tst_measurementcontroller.moc"
