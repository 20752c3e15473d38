/*
 * Runs the jobs that save, load and delete measurements against a real data folder and checks the
 * files left behind, the reported results and the logged texts. A node tree from tree() is the
 * input for saving, and saveFile() writes one directly where a test needs something to load.
 * Results arrive through a finished signal, so record() or fetch() connects to the job before
 * run() executes it. The data folder is cleared once at the start, which means files of one test
 * are still there for the next.
 */
#include "jobtesthelpers.h"

#include "../storage/storagetesthelpers.h"

#include "data/channels/parameter.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/measurementstoragejobs.h"
#include "data/parameters/parameterhelper.h"
#include "data/storage/floatchannelfilebackend.h"
#include "data/storage/measurementserializer.h"
#include "exchange/channelnode.h"
#include "exchange/devicenode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"

#include <QApplication>

using namespace JobTest;

namespace {

const ManagedDeviceUuid Device(QUuid("00112233-4455-6677-8899-aabbccddeeff"));

// The path goes into the name of the measurement info. MeasurementUpdate receives just the data
// folder and this node, so the name is what tells it where to save.
QSharedPointer<MeasurementNode> tree(const QString& path, int semantic = 5)
{
    auto node = QSharedPointer<MeasurementNode>::create();
    MeasurementInfo info;
    // A fixed time, so that loadReadsSavedFoldersOnly() can compare the exact millisecond value
    // after reading it back.
    info.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    info.name = path;
    info.semantic = semantic;
    info.uuid = QUuid::createUuid();
    node->setInfo(info);
    return node;
}

// The id is passed in explicitly because loadSkipsRefusedItemsAndReportsDamage() builds two
// parameters with the same one on purpose.
ParameterInfo parameterInfo(int id, int semantic, int phaseId = -1)
{
    ParameterInfo info;
    info.id = id;
    info.semantic = semantic;
    info.name = QString("p%1").arg(id);
    info.phaseId = phaseId;
    return info;
}

ChannelInfo channelInfo(int id, int semantic, int phaseId)
{
    ChannelInfo info;
    info.id = id;
    info.name = QString("ch%1").arg(id);
    info.type = 2;
    info.semantic = semantic;
    info.phaseId = phaseId;
    info.sampleRate = 1000.0;
    // Kept in memory: the test is about the description, not the channel data files.
    info.isTransient = true;
    return info;
}

// Writes a measurement file into a folder below the data folder.
void saveFile(const QString& folder, const QSharedPointer<MeasurementNode>& node)
{
    // The folder may begin with "..", which some tests use to place a measurement beside the data
    // folder. A failed QVERIFY below leaves this helper alone: the test is marked as failed, but
    // its function carries on.
    QDir().mkpath(dataFolder() + "/" + folder);
    QVERIFY(MeasurementSerializer(6).write(dataFolder() + "/" + folder + "/.measurement", node));
}

// Filled by record(). The separate flag tells a job that reported failure from one that did not
// report at all, since result is false in both cases.
struct Finished
{
    bool called = false;
    bool result = false;
    QUuid uuid;
};

// Must be called before run(), and the Finished object has to stay alive until the job is done.
// The direct connection runs the lambda at once in the emitting thread, so no event loop is needed
// to deliver the result.
template <typename Job> void record(Job* job, Finished* finished)
{
    QObject::connect(
        job, QOverload<bool, MeasurementUuid>::of(&Job::finished), job,
        [finished](bool result, MeasurementUuid uuid) {
            finished->called = true;
            finished->result = result;
            finished->uuid = uuid;
        },
        Qt::DirectConnection);
}

// Loads one task folder and returns what the job reported. If the signal does not come, the result
// stays default-constructed, which a caller expecting no entries cannot tell from an empty answer.
// The path is meant to be relative to the data folder.
Jobs::MeasurementFetchAllResult fetch(const QString& taskPath)
{
    Db::TaskEntity task;
    task.setTaskPath(taskPath);
    auto* job = new Jobs::MeasurementFetchAll(dataFolder(), task);
    Jobs::MeasurementFetchAllResult result;
    QObject::connect(
        job, QOverload<Jobs::MeasurementFetchAllResult>::of(&Jobs::MeasurementFetchAll::finished),
        job, [&result](const Jobs::MeasurementFetchAllResult& r) { result = r; },
        Qt::DirectConnection);
    run(job);
    return result;
}

// split() keeps empty parts: a trailing newline would add an empty last entry, and a file that
// cannot be opened gives a list with one empty string. The size checks in the tests therefore also
// fix that the listing ends without a newline.
QStringList lines(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readAll()).split('\n');
}

} // namespace

class TestMeasurementStorageJobs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void saveWritesFileAndListing();
    void saveStoresFailedChunksOnceThereIsRoom();
    void failedListingFailsTheSave();
    void saveRefusesFoldersOutsideATask_data();
    void saveRefusesFoldersOutsideATask();
    void loadReadsSavedFoldersOnly();
    void loadSkipsRefusedItemsAndReportsDamage();
    void loadNamesUnreadableFolders_data();
    void loadNamesUnreadableFolders();
    void deleteRemovesUpToTheTaskFolder();
    void deleteKeepsWhatItMustKeep();
    void deleteRefusesPaths_data();
    void deleteRefusesPaths();

private:
    // Collects warnings across all tests. A test that counts entries clears it first, while the
    // others look at the last one.
    RecordingEngine* m_engine = nullptr;
};

void TestMeasurementStorageJobs::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    clearDataFolder();
    m_engine = installRecordingEngine();
}

void TestMeasurementStorageJobs::saveWritesFileAndListing()
{
    // A marker that the save has to remove once the measurement is written.
    put("T_1/M_a/.tmp");
    put("T_1/M_a/ch_b.dat", QByteArray(10, 'x'));
    put("T_1/M_a/CH_A.dat", QByteArray(3, 'x'));
    // Has a name the listing must leave out: just the measurement file and the two .dat files are
    // expected there.
    put("T_1/M_a/notes.txt", "not listed");

    DataContainer container(nullptr, nullptr);
    // The serial number is given and the device name is left out on purpose. The job must copy the
    // first into the device node and log the second as missing exactly once.
    ParameterHelper::addSerialNumber(&container, Device, "SN-7");
    ParameterHelper::addDevicePluginUuid(
        &container, Device, DevicePluginUuid(QUuid("5a5a5a5a-0000-4000-8000-00000000f00d")));
    QVERIFY(waitForWorker());

    auto node = tree("T_1/M_a");
    node->addChild(QSharedPointer<DeviceNode>::create(Device));
    LogCapture log;
    Finished finished;
    auto* job = new Jobs::MeasurementUpdate(dataFolder(), node, container.data());
    record(job, &finished);
    run(job);
    QVERIFY(finished.called && finished.result);
    QCOMPARE(finished.uuid, node->uuid());
    QCOMPARE(log.count("Can't find parameter DeviceName!"), 1);
    QVERIFY(!log.contains("Can't find parameter DeviceSerialNumber!"));
    QVERIFY(!exists("T_1/M_a/.tmp"));

    const qint64 fileSize = QFileInfo(dataFolder() + "/T_1/M_a/.measurement").size();
    // Three files and one closing number make four lines. Each file line is name:size, so the
    // three bytes of CH_A.dat give "CH_A.dat:3", and the measurement file comes first. The last
    // line is checked just for being a number.
    QStringList listing = lines(dataFolder() + "/T_1/M_a/fileinfo");
    QCOMPARE(listing.size(), 4);
    QCOMPARE(listing.mid(0, 3),
             (QStringList{QString(".measurement:%1").arg(fileSize), "CH_A.dat:3", "ch_b.dat:10"}));
    bool number = false;
    listing.last().toLongLong(&number);
    QVERIFY(number);

    // Reads the file back instead of looking at the node in memory, which proves that the serial
    // number from the container's parameters was stored. The absent device name comes back as an
    // empty string.
    auto read = QSharedPointer<MeasurementNode>::create();
    QVERIFY(MeasurementSerializer(6).read(dataFolder() + "/T_1/M_a/.measurement", read));
    const auto devices = read->childrenOfType<DeviceNode>(false);
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first()->serialNumber(), QString("SN-7"));
    QCOMPARE(devices.first()->name(), QString());

    // A shorter listing replaces the longer one completely.
    QFile::remove(dataFolder() + "/T_1/M_a/ch_b.dat");
    run(new Jobs::MeasurementUpdate(dataFolder(), node, container.data()));
    listing = lines(dataFolder() + "/T_1/M_a/fileinfo");
    QCOMPARE(listing.size(), 3);
    QCOMPARE(listing.at(1), QString("CH_A.dat:3"));
}

// Follows one chunk through a full disk: the write fails, the save reports failure and the chunk
// is kept, and a later save with room stores it. A second chunk then covers closing the channel
// while the disk is still full.
void TestMeasurementStorageJobs::saveStoresFailedChunksOnceThereIsRoom()
{
    const QString folder = dataFolder() + "/T_room/M_room";
    QVERIFY(QDir().mkpath(folder));
    const DataContainerUuid container(QUuid::createUuid());
    const ChannelKey key(container, Device, 4);
    auto data = QSharedPointer<Data>::create();
    ChannelInfo info = channelInfo(4, 3, 1);
    info.name = "Charge";
    // Undoes the in-memory default of channelInfo(), since here the channel file is the subject.
    info.isTransient = false;
    // Called twice with the same path: once for the channel itself and once for a separate backend
    // that reads the file back.
    const auto newBackend = [&] {
        auto* backend = new FloatChannelFileBackend(key, folder + "/ch_4.dat", 0, 6, 1 << 20);
        backend->setChunkConstructor(&createChunk<FloatChunk>);
        return backend;
    };
    AbstractChannel* channel = nullptr;
    // Built on the worker, where the later appends and writes run too. The raw pointer stays
    // usable as long as data holds the channel, which ends with the reset at the close of the
    // test.
    inWorker([&] {
        AbstractChannelPtr owned(new FloatChannel(info, container, Device, newBackend()));
        owned->initialize();
        data->addChannel(owned);
        channel = owned.data();
    });
    QVERIFY(channel);

    auto node = tree("T_room/M_room");
    bool written = true;
    Finished finished;
    {
        // The disk is full while the chunk comes in and still when the measurement is saved.
        StorageTest::FileSizeLimit limit(300);
        // A thousand floats take 4000 bytes, far more than the limit of 300, so the write has to
        // fail.
        inWorker([&] {
            channel->appendChunk(StorageTest::floatChunk(Timespan(0, 1), 1000, 2.0f));
            written = channel->write(Timespan(0, 1));
        });
        auto* job = new Jobs::MeasurementUpdate(dataFolder(), node, data);
        record(job, &finished);
        run(job);
    }
    QVERIFY(!written);
    QVERIFY(finished.called);
    QVERIFY(!finished.result);
    const QStringList warnings = m_engine->texts(QxtLogger::WarningLevel);
    // The warning must name both the channel and the folder, so that a user can tell what was not
    // stored and where.
    QVERIFY(!warnings.isEmpty());
    QVERIFY2(warnings.last().contains("Charge") &&
                 warnings.last().contains(QDir::toNativeSeparators(folder)),
             qPrintable(warnings.last()));

    // With room again the next save stores the chunk.
    Finished again;
    auto* job = new Jobs::MeasurementUpdate(dataFolder(), node, data);
    record(job, &again);
    run(job);
    QVERIFY(again.called && again.result);
    // Starts at -1 so that a value that was not fetched cannot pass for zero failed chunks.
    int failed = -1;
    inWorker([&] { failed = channel->backend()->failedChunkCount(); });
    QCOMPARE(failed, 0);
    QByteArray stored;
    inWorker([&] {
        // A fresh backend has nothing cached, so the bytes it returns come from the file. If
        // reading fails, the array stays empty and the comparison below fails.
        std::unique_ptr<FloatChannelFileBackend> reread(newBackend());
        reread->initialize();
        if (reread->read(Timespan(0, 1)) && !reread->chunksIn(Timespan(0, 1)).isEmpty())
            stored = *reread->chunksIn(Timespan(0, 1)).first()->byteArray();
    });
    QCOMPARE(stored, *StorageTest::floatBytes(1000, 2.0f));

    // Closing with chunks that never reached the disk says how many went.
    MessageCapture capture;
    inWorker([&] {
        channel->appendChunk(StorageTest::floatChunk(Timespan(1, 2), 1000));
        // The limit lives until the end of the lambda and so still applies while data.reset()
        // closes the channel. Ending it earlier would leave room for the chunk to be stored on
        // closing. After the reset the channel pointer must not be used again.
        StorageTest::FileSizeLimit limit(300);
        channel->write(Timespan(1, 2));
        data.reset();
    });
    QVERIFY(capture.containsAll({"Channel 4", "1 chunks that could not be stored", folder}));
}

void TestMeasurementStorageJobs::failedListingFailsTheSave()
{
    // A folder where the listing belongs: it cannot be replaced by a file.
    QVERIFY(QDir().mkpath(dataFolder() + "/T_list/M_list/fileinfo/x"));
    auto node = tree("T_list/M_list");
    Finished finished;
    LogCapture log;
    // No channel data is needed, so the job gets an empty pointer and fails because of the listing
    // alone.
    auto* job = new Jobs::MeasurementUpdate(dataFolder(), node, QSharedPointer<Data>());
    record(job, &finished);
    run(job);
    QVERIFY(finished.called);
    QVERIFY(!finished.result);
    // The measurement file is there although the save failed: it is written before the listing,
    // and the failure does not take it back.
    QVERIFY(exists("T_list/M_list/.measurement"));
    QVERIFY(log.contains("fileinfo"));
}

// "parent inside" starts in a task folder but climbs two levels, ending beside the data folder.
// "one level" names a task folder instead of a measurement in it. "missing folder" has a proper
// form, but the job must not create the folder itself.
void TestMeasurementStorageJobs::saveRefusesFoldersOutsideATask_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << QString();
    QTest::newRow("absolute") << dataFolder() + "/T_1/M_abs";
    QTest::newRow("parent") << QString("../outside/M_x");
    QTest::newRow("parent inside") << QString("T_1/../../outside/M_x");
    QTest::newRow("one level") << QString("T_1");
    QTest::newRow("missing folder") << QString("T_1/M_missing");
    QTest::newRow("link to a folder outside") << QString("T_1/M_link");
}

void TestMeasurementStorageJobs::saveRefusesFoldersOutsideATask()
{
    QFETCH(QString, path);
    // Makes the target of the absolute row exist, so that the refusal comes from the form of the
    // path and not from a missing folder.
    put("T_1/M_abs/.tmp");
    QDir().mkpath(dataFolder() + "/../outside/M_x");
    // Runs again for each row. From the second row on the link is already there and QFile::link()
    // returns false, which is why the result is ignored.
    QFile::link(dataFolder() + "/../outside/M_x", dataFolder() + "/T_1/M_link");
    Finished finished;
    auto node = tree(path);
    auto* job = new Jobs::MeasurementUpdate(dataFolder(), node, QSharedPointer<Data>());
    record(job, &finished);
    run(job);
    QVERIFY(finished.called);
    QVERIFY(!finished.result);
    // A refused save still reports which measurement it was about.
    QCOMPARE(finished.uuid, node->uuid());
    QVERIFY(!exists("T_1/M_abs/.measurement"));
    QVERIFY(!exists("T_1/.measurement"));
    QVERIFY(!exists(".measurement"));
    QVERIFY(!QFileInfo::exists(dataFolder() + "/../outside/M_x/.measurement"));
    QVERIFY(!exists("T_1/M_missing/fileinfo"));
}

void TestMeasurementStorageJobs::loadReadsSavedFoldersOnly()
{
    // The file names another folder; the folder read decides.
    auto first = tree("../../elsewhere/M_z", 7);
    // Its semantic of 7 differs from the default of 5, so the checks below can tell this entry
    // from the one in C.
    first->addChild(QSharedPointer<ParameterNode>::create(first->uuid(), QUuid(),
                                                          parameterInfo(1, 11), 12000.0));
    saveFile("T_2/A", first);
    // B has the marker but no measurement file and must not appear among the entries. C has both
    // and must be loaded.
    put("T_2/B/.tmp");
    saveFile("T_2/C", tree("T_2/C", 5));
    put("T_2/C/.tmp");
    // An empty folder: it gives no entry, but one warning that its measurement file cannot be
    // opened.
    QDir().mkpath(dataFolder() + "/T_2/D");
    // A link among the folders is not followed, wherever it points.
    saveFile("../outside_linked/M", tree("T_2/M"));
    QVERIFY(QFile::link(dataFolder() + "/../outside_linked/M", dataFolder() + "/T_2/E"));
    // Drops earlier warnings, because the number of matching ones is checked at the end.
    m_engine->clear();

    const Jobs::MeasurementFetchAllResult result = fetch("T_2");
    // Five names lie under the task, and just A and C count. The checks by index also fix their
    // order.
    QCOMPARE(result.entries.size(), 2);
    // The path comes from the folder that was read and not from the name stored in the file, which
    // points elsewhere.
    QCOMPARE(result.entries.at(0).entity.path(), QString("T_2/A"));
    QCOMPARE(result.entries.at(0).entity.semantic(), 7);
    QCOMPARE(result.entries.at(0).entity.createdAt().toMSecsSinceEpoch(), qint64(1700000000000));
    QCOMPARE(result.entries.at(1).entity.path(), QString("T_2/C"));
    QVERIFY(result.entries.at(0).entity.id() != result.entries.at(1).entity.id());
    QVERIFY(!result.entries.at(0).incomplete);
    const Data& data = *result.entries.at(0).data;
    bool ok = false;
    const Parameter* voltage = data.findParameterBySemantic(QUuid(), 11, -1, -1);
    QVERIFY(voltage);
    QCOMPARE(voltage->value().toDouble(), 12000.0);
    Q_UNUSED(ok)

    // A task folder outside the data folder is not read at all.
    saveFile("../outside_task/A", tree("../outside_task/A"));
    QVERIFY(fetch("../outside_task").entries.isEmpty());
    // An absolute path is refused as well, even though it leads to the very folder that was loaded
    // above.
    QVERIFY(fetch(dataFolder() + "/T_2").entries.isEmpty());

    const QStringList warnings = m_engine->texts(QxtLogger::WarningLevel);
    QVERIFY2(warnings.filter("Error reading measurement file: Can't open file: " + dataFolder() +
                             "/T_2/D/.measurement")
                     .size() == 1,
             qPrintable(warnings.join('\n')));
}

// Both rows supply a twelve-byte header and nothing after it. The text that must appear in the
// warning differs, so a version that is not supported cannot be reported as mere damage.
void TestMeasurementStorageJobs::loadNamesUnreadableFolders_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("error");
    QTest::newRow("corrupt header") << QByteArray(12, '\x55') << "corrupt";
    QTest::newRow("unsupported version") << QByteArray::fromHex("18900b00"
                                                                "63000000"
                                                                "01000000")
                                         << "99";
}

void TestMeasurementStorageJobs::loadNamesUnreadableFolders()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, error);
    // The comparison is inserted as a number: "corrupt header" gives T_bad_1 and the other row
    // T_bad_0. Each row thus has a folder of its own and does not meet the file of the other.
    const QString task = QStringLiteral("T_bad_%1").arg(QTest::currentDataTag()[0] == 'c');
    put(task + "/M_bad/.measurement", header);
    QVERIFY(fetch(task).entries.isEmpty());
    const QStringList warnings = m_engine->texts(QxtLogger::WarningLevel);
    QVERIFY(!warnings.isEmpty());
    // Warnings of earlier tests are still in the list, so just the newest one is examined.
    const QString last = warnings.last();
    QVERIFY2(last.contains("Error reading measurement file: ") && last.contains(error) &&
                 last.contains(QDir::toNativeSeparators(dataFolder() + "/" + task + "/M_bad")),
             qPrintable(last));
}

void TestMeasurementStorageJobs::loadSkipsRefusedItemsAndReportsDamage()
{
    // Folder A gets a complete file with items that clash, and folder B the same content cut
    // short. The first must load without its refused items, and the second must be marked as
    // damaged.
    auto node = tree("T_3/A");
    const QUuid uuid = node->uuid();
    // Two parameters under one key: the second is refused, the third still loads.
    node->addChild(
        QSharedPointer<ParameterNode>::create(uuid, QUuid(), parameterInfo(1, 9, 1), 100.0));
    node->addChild(
        QSharedPointer<ParameterNode>::create(uuid, QUuid(), parameterInfo(1, 10, 1), 2e8));
    node->addChild(
        QSharedPointer<ParameterNode>::create(uuid, QUuid(), parameterInfo(2, 11, -1), 1.0));
    // Stored under another container, the second channel meets the first on loading.
    node->addChild(QSharedPointer<ChannelNode>::create(uuid, QUuid(), channelInfo(1, 3, 1)));
    node->addChild(
        QSharedPointer<ChannelNode>::create(QUuid::createUuid(), QUuid(), channelInfo(1, 3, 1)));
    // Phase 2, while the other channels are in phase 1. This is what triggers the message about
    // more than one phase.
    node->addChild(QSharedPointer<ChannelNode>::create(uuid, QUuid(), channelInfo(2, 3, 2)));
    saveFile("T_3/A", node);
    // The same measurement cut off in its last block.
    saveFile("T_3/B", node);
    const QString cut = dataFolder() + "/T_3/B/.measurement";
    QFile file(cut);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Removes the last five bytes, which leaves the beginning of the file readable.
    QVERIFY(file.resize(file.size() - 5));
    file.close();
    m_engine->clear();

    LogCapture log;
    const Jobs::MeasurementFetchAllResult result = fetch("T_3");
    QCOMPARE(result.entries.size(), 2);
    const Jobs::MeasurementFetchAllEntry& whole = result.entries.at(0);
    // Refused duplicates do not make a measurement incomplete; that flag is kept for a damaged
    // file. The parameter and channel that follow the refused ones must still be found.
    QVERIFY(!whole.incomplete);
    QVERIFY(log.contains("Can't add parameter"));
    QVERIFY(log.contains("Can't add channel"));
    QVERIFY(whole.data->findParameterBySemantic(QUuid(), 11, -1, -1));
    QVERIFY(whole.data->findChannel(QUuid(), 3, -1, 2));
    QVERIFY(log.contains("has Channels/Parameters in more than one Phase!"));
    QVERIFY(log.contains("Phases are:"));
    QVERIFY(m_engine->texts(QxtLogger::WarningLevel).filter("incompletely").isEmpty() == false);
    // A and B hold the same items, so exactly one warning shows that just the truncated file is
    // reported.
    QCOMPARE(m_engine->texts(QxtLogger::WarningLevel).filter("incompletely").size(), 1);
    // The damaged measurement is still returned with its flag set, instead of being dropped.
    QVERIFY(result.entries.at(1).incomplete);
}

void TestMeasurementStorageJobs::deleteRemovesUpToTheTaskFolder()
{
    put("T_4/M_a/.measurement", "m");
    put("T_4/M_a/ch_1.dat", "d");
    // A hidden file would keep the folder from being removed if the job overlooked it.
    put("T_4/M_a/.hidden");
    Db::MeasurementEntity entity;
    entity.setPath("T_4/M_a");
    Finished finished;
    auto* job = new Jobs::MeasurementDelete(dataFolder(), entity);
    record(job, &finished);
    run(job);
    QVERIFY(finished.called && finished.result);
    QCOMPARE(finished.uuid, entity.id());
    QVERIFY(!exists("T_4/M_a"));
    // The task folder goes as well, because its last measurement is gone. T_5 below shows the
    // opposite case, where a second measurement keeps it.
    QVERIFY(!exists("T_4"));
    // The data folder stays, even when this was its only task.
    QVERIFY(QFileInfo::exists(dataFolder()));

    put("T_5/M_a/.measurement", "m");
    put("T_5/M_a/ch_1.dat", "d");
    put("T_5/M_b/.measurement", "m");
    entity.setPath("T_5/M_a");
    Finished matching;
    // With a name pattern the job removes matching files only: the .dat file goes, while the
    // measurement file and its folder stay.
    auto* dataOnly = new Jobs::MeasurementDelete(dataFolder(), entity, {"*.dat"}, true);
    record(dataOnly, &matching);
    run(dataOnly);
    QVERIFY(matching.result);
    QVERIFY(!exists("T_5/M_a/ch_1.dat"));
    QVERIFY(exists("T_5/M_a/.measurement"));

    // Removing a measurement folder leaves a task folder that still holds another.
    run(new Jobs::MeasurementDelete(dataFolder(), entity));
    QVERIFY(!exists("T_5/M_a"));
    QVERIFY(exists("T_5/M_b/.measurement"));
}

// A subfolder is something the job does not delete, so the measurement folder cannot be removed.
// The job then reports failure and leaves a .corrupt file in the folder as a mark.
void TestMeasurementStorageJobs::deleteKeepsWhatItMustKeep()
{
    put("T_6/M_a/.measurement", "m");
    QDir().mkpath(dataFolder() + "/T_6/M_a/sub");
    Db::MeasurementEntity entity;
    entity.setPath("T_6/M_a");
    Finished finished;
    LogCapture log;
    auto* job = new Jobs::MeasurementDelete(dataFolder(), entity);
    record(job, &finished);
    run(job);
    QVERIFY(finished.called && !finished.result);
    QVERIFY(log.contains("Could not delete measurement directory"));
    QVERIFY(exists("T_6/M_a/.corrupt"));
    QVERIFY(exists("T_6/M_a/sub"));
}

// The path must be relative, lead to a folder inside the data folder and name a measurement, not a
// whole task. An empty path would otherwise stand for the data folder itself.
void TestMeasurementStorageJobs::deleteRefusesPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("absolute") << dataFolder() + "/T_7/M_a";
    QTest::newRow("outside") << QString("../T_7/M_a");
    QTest::newRow("task folder") << QString("T_7");
    QTest::newRow("empty") << QString();
    QTest::newRow("link to a folder outside") << QString("T_7/M_link");
}

void TestMeasurementStorageJobs::deleteRefusesPaths()
{
    QFETCH(QString, path);
    // Both folders are filled for each row, so the targets of the absolute and outside rows exist
    // and a refusal cannot be explained by a missing folder.
    put("T_7/M_a/.measurement", "m");
    put("../T_7/M_a/.measurement", "m");
    QFile::link(dataFolder() + "/../T_7/M_a", dataFolder() + "/T_7/M_link");
    Db::MeasurementEntity entity;
    entity.setPath(path);
    Finished finished;
    auto* job = new Jobs::MeasurementDelete(dataFolder(), entity);
    record(job, &finished);
    run(job);
    QVERIFY(finished.called && !finished.result);
    QVERIFY(exists("T_7/M_a/.measurement"));
    // Also covers the link row, whose target is this folder: its content must not be deleted
    // through the link.
    QVERIFY(exists("../T_7/M_a/.measurement"));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestMeasurementStorageJobs)
#include "tst_measurementstoragejobs.moc"
