/*
 * Checks how PdEventChannelFileBackend keeps chunks of 96-byte event records in one channel file.
 * Most tests append or change chunks in memory, call write(), and open the same path with a second
 * backend to see what really reached the disk; two go through PdEventChannel instead. Inode
 * numbers tell whether a save wrote into the existing file or put a new one in its place, and size
 * limits force saves to fail. The last tests read files made by the reference script, whose
 * manifest initTestCase() has to load first.
 */
#include "../../processing/kernels/kernelfixtures.h"
#include "core/corecontext.h"
#include "data/channels/pdeventchannel.h"
#include "data/storage/pdeventchannelfilebackend.h"
#include "processing/processors/pdprocessors.h"
#include "storagetesthelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <sys/stat.h>

namespace {

const ManagedDeviceUuid Device(QUuid("00112233-4455-6677-8899-aabbccddeeff"));
// The widest span starting at 0, for reads and saves of the whole channel. It is not the same as
// InfiniteTimespan, which eraseAllRemovesTheFile() uses to drop the channel and its file.
const Timespan Everything(0, std::numeric_limits<double>::max());

// Opens a backend on a path, whether the file exists or not. After initialize() the spans of the
// chunks in the file are known, but their bytes come with read(). Each call makes a new container
// uuid, so a reader shares nothing with the writer but the path and the id.
QSharedPointer<PdEventChannelFileBackend> backendFor(const QString& path, int id = 9)
{
    auto backend = QSharedPointer<PdEventChannelFileBackend>::create(
        ChannelKey(DataContainerUuid(QUuid::createUuid()), Device, id), path, 0, 6);
    backend->setChunkConstructor(&createChunk<StorageTest::PdChunk>);
    backend->initialize();
    return backend;
}

// The bytes of the one loaded chunk in a span. Empty if the span meets no chunk or several, or if
// the chunk is not there, so pass exactly the span of one chunk. The result is a copy: later
// changes to the chunk do not show in it.
QByteArray loadedBytes(PdEventChannelFileBackend& backend, const Timespan& span)
{
    const QList<Chunk*> chunks = backend.chunksIn(span);
    return chunks.size() == 1 && chunks.first() ? *chunks.first()->byteArray() : QByteArray();
}

// A file written in place keeps its inode, while a new file moved over the old name brings
// another. Gives 0 if the path cannot be examined.
ino_t inodeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The test voltage of the record at a position of a loaded chunk, written in place as the
// processors write it.
void setVoltageInPlace(PdEventChannelFileBackend& backend, const Timespan& span, int position,
                       double voltage)
{
    // value(0) gives a null pointer for an empty list, where first() would assert. A failed
    // QVERIFY here leaves just this helper: the calling test is marked as failed but runs on.
    Chunk* chunk = backend.chunksIn(span).value(0);
    QVERIFY(chunk);
    // Records lie one after another, 96 bytes each, so position 3 starts at byte 288. The position
    // counts within the chunk and is not the index of the event in the channel.
    auto* event = reinterpret_cast<PdLocEvent*>(chunk->byteArray()->data() + position * 96);
    event->setTestVoltage(voltage);
    // Writing through the pointer goes past the backend, so it has to be told that the chunk no
    // longer matches the file.
    QVERIFY(backend.markChanged(span));
}

ChannelInfo eventChannelInfo(int id)
{
    ChannelInfo info;
    info.id = id;
    info.type = 3;
    info.semantic = 10001;
    info.sampleRate = 1.0;
    return info;
}

} // namespace

// Each test that writes has a temporary directory of its own, so it can list the directory and
// expect exactly its channel file. The fixtures live in m_fixtureDir for as long as the test
// object.
class TestPdEventChannelFileBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void savesTheWholeChannel();
    void savesAnEmptyChannel();
    void erasingAnEventMarksItUntilTheNextSave();
    void batchesAreRequired();
    void failedSaveKeepsTheChannelFile();
    void eraseAllRemovesTheFile();
    void channelRoundTrip();
    void savesThatOnlyAddAppend();
    void changedChunksAreStoredInPlace_data();
    void changedChunksAreStoredInPlace();
    void aFileOfMostlyReplacedChunksIsWrittenAnew();
    void testVoltagesSetAfterTheSaveReachTheFile();

    void readsReferenceFixtures_data();
    void readsReferenceFixtures();
    void leftOverFileIsNeitherReadNorDeleted();

private:
    QTemporaryDir m_fixtureDir;
    QJsonObject m_manifest;
};

void TestPdEventChannelFileBackend::initTestCase()
{
    CoreContext::registerMetaTypes();
    // The manifest must be loaded before readsReferenceFixtures_data() makes its rows from it. If
    // this fails, Qt Test runs none of the other functions.
    m_manifest = StorageTest::writeFixtures(m_fixtureDir.path() + "/fixtures");
    QVERIFY2(!m_manifest.isEmpty(), "the reference script wrote no fixtures");
}

void TestPdEventChannelFileBackend::savesTheWholeChannel()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_9_1.dat");
    auto backend = backendFor(path);
    // pdChunk(0, 3) holds three events from index 0 on and spans 0 to 3; pdChunk(3, 2) goes on
    // from there to 5. Spans count events here, not seconds.
    QVERIFY(backend->append(StorageTest::pdChunk(0, 3)));
    QVERIFY(backend->append(StorageTest::pdChunk(3, 2)));
    // The channel saves every chunk whatever span it is asked for.
    QVERIFY(backend->write(Everything));
    // The file header takes 12 bytes, and a block 12 + 49 bytes plus 96 for each event. The first
    // block starts at 12 and is 61 + 288 = 349 long, so the second starts at 361; with its 61 +
    // 192 = 253 bytes the file ends at 614.
    QCOMPARE(QFileInfo(path).size(), qint64(614));
    QCOMPARE(backend->blockPositions(),
             (QMap<Timespan, qint64>{{Timespan(0, 3), 12}, {Timespan(3, 5), 361}}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"ch_9_1.dat"});

    const StorageTest::ScriptResult check = StorageTest::runReference({"check", path});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));

    auto reread = backendFor(path);
    // The spans are compared before read(), which shows that opening the file is enough to know
    // them.
    QCOMPARE(reread->chunkTimespans(), (QList<Timespan>{Timespan(0, 3), Timespan(3, 5)}));
    QVERIFY(reread->read(Everything));
    QCOMPARE(loadedBytes(*reread, Timespan(0, 3)), *StorageTest::pdChunk(0, 3)->byteArray());
    QCOMPARE(loadedBytes(*reread, Timespan(3, 5)), *StorageTest::pdChunk(3, 2)->byteArray());
    // The chunk stays in memory even though the file holds it unchanged.
    QVERIFY(!reread->canReleaseChunk(Timespan(0, 3)));
}

void TestPdEventChannelFileBackend::savesAnEmptyChannel()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_9_1.dat");
    auto backend = backendFor(path);
    QVERIFY(backend->write(Everything));
    // 24 hex digits are 12 bytes: the file header alone, which is why the first block of a channel
    // with events starts at 12.
    QCOMPARE(StorageTest::readAll(path).toHex(), QByteArray("18900b000600000002000000"));
    QVERIFY(backendFor(path)->chunkTimespans().isEmpty());
}

void TestPdEventChannelFileBackend::erasingAnEventMarksItUntilTheNextSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_9_1.dat");
    {
        // The writer has a block of its own so that it is gone before the second backend opens the
        // file.
        auto writer = backendFor(path);
        writer->append(StorageTest::pdChunk(4, 4));
        QVERIFY(writer->write(Everything));
    }
    auto backend = backendFor(path);
    QVERIFY(backend->read(Everything));
    const QByteArray before = StorageTest::readAll(path);

    // The chunk starts at index 4, so event 5 is record 1, at byte 96. Erasing sets the first byte
    // of that record to 1 and removes nothing; the neighbours at 0 and 192 must stay 0, and the
    // file is untouched until write().
    QVERIFY(backend->erase(Timespan(5, 6)));
    const QByteArray loaded = loadedBytes(*backend, Timespan(4, 8));
    QCOMPARE(loaded.at(96), char(1));
    QCOMPARE(loaded.at(0), char(0));
    QCOMPARE(loaded.at(192), char(0));
    QCOMPARE(StorageTest::readAll(path), before);

    QVERIFY(backend->write(Everything));
    const QByteArray after = StorageTest::readAll(path);
    QCOMPARE(after.size(), before.size());
    // File header, block header, 49 further bytes and record 0 come first, which puts the mark of
    // record 1 at byte 169. The comparisons below allow no other byte of the file to change.
    const int record1 = 12 + 12 + 49 + 96;
    QCOMPARE(after.at(record1), char(1));
    QCOMPARE(after.left(record1), before.left(record1));
    QCOMPARE(after.mid(record1 + 1), before.mid(record1 + 1));

    // A span that is not one event erases whole chunks.
    QVERIFY(backend->erase(Timespan(4, 8)));
    // The chunk leaves memory at once, without waiting for a save.
    QCOMPARE(backend->chunkCount(), 0);
}

void TestPdEventChannelFileBackend::batchesAreRequired()
{
    QTemporaryDir dir;
    auto backend = backendFor(dir.filePath("ch_9_1.dat"));
    backend->append(StorageTest::pdChunk(0, 2));
    // Erasing or writing a single chunk is refused while no batch is open. The calls must return
    // false and leave memory and disk alone, as the checks below confirm.
    QVERIFY(!backend->eraseChunk(Timespan(0, 1)));
    QVERIFY(!backend->writeChunk(*StorageTest::pdChunk(0, 2)));
    // Nothing was recorded: closing a batch changes nothing.
    backend->endErase();
    QCOMPARE(loadedBytes(*backend, Timespan(0, 2)).at(0), char(0));
    QVERIFY(!QFile::exists(dir.filePath("ch_9_1.dat")));
    // An event outside any loaded chunk cannot be erased.
    QVERIFY(!backend->erase(Timespan(7, 8)));
}

void TestPdEventChannelFileBackend::failedSaveKeepsTheChannelFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_9_1.dat");
    auto backend = backendFor(path);
    backend->append(StorageTest::pdChunk(0, 3));
    QVERIFY(backend->write(Everything));
    const QByteArray before = StorageTest::readAll(path);
    // Kept to show that a failed save also leaves the backend's own record of block positions as
    // it was. Positions of blocks that never reached the file would mislead the next save.
    const QMap<Timespan, qint64> positions = backend->blockPositions();

    backend->append(StorageTest::pdChunk(3, 50));
    MessageCapture capture;
    {
        // The file has 12 + 349 = 361 bytes, so the limit is 457. Fifty more events need 4800
        // bytes for their records alone.
        StorageTest::FileSizeLimit limit(before.size() + 96);
        QVERIFY(!backend->write(Everything));
    }
    // The message names a path starting with "ch_9_1_", which is not the channel file. The
    // directory listing below shows that no such file stays behind.
    QVERIFY(capture.containsAll(
        {"[Common.PdEventChannelFileBackend]:", "Could not write", dir.path() + "/ch_9_1_"}));
    QCOMPARE(StorageTest::readAll(path), before);
    QCOMPARE(backend->blockPositions(), positions);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"ch_9_1.dat"});
    // The events are still in memory and reach the file once there is room.
    QVERIFY(backend->write(Everything));
    // A fresh backend counts the chunks, so both are in the file and not just in memory.
    QCOMPARE(backendFor(path)->chunkCount(), 2);
}

// During recording every save adds a chunk: it goes to the end of the file in place, and
// anything else still rewrites the file.
void TestPdEventChannelFileBackend::savesThatOnlyAddAppend()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_9_1.dat");
    auto backend = backendFor(path);
    backend->append(StorageTest::pdChunk(0, 3));
    QVERIFY(backend->write(Everything));
    // Asked again after each save: the same number means that the file was extended and not
    // replaced.
    const auto inode = [&] {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    };
    const auto first = inode();
    // A left-over of an interrupted save goes with the next save.
    const QString leftOver = dir.filePath("ch_9_1_0123456789ABCDEF0123456789ABCDEF.dat");
    // Opening the file for writing is enough to create it, empty; it is closed when the statement
    // ends. The name is the channel file's with 32 hex digits added. Saving removes such a file,
    // whereas opening the channel leaves it alone, as leftOverFileIsNeitherReadNorDeleted() shows.
    QFile(leftOver).open(QIODevice::WriteOnly);

    backend->append(StorageTest::pdChunk(3, 2));
    QVERIFY(backend->write(Everything));
    QCOMPARE(inode(), first);
    QVERIFY(!QFile::exists(leftOver));
    backend->append(StorageTest::pdChunk(5, 4));
    QVERIFY(backend->write(Everything));
    QCOMPARE(inode(), first);
    const StorageTest::ScriptResult check = StorageTest::runReference({"check", path});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    {
        auto reread = backendFor(path);
        QCOMPARE(reread->chunkTimespans(),
                 (QList<Timespan>{Timespan(0, 3), Timespan(3, 5), Timespan(5, 9)}));
        QVERIFY(reread->read(Everything));
        QCOMPARE(loadedBytes(*reread, Timespan(5, 9)), *StorageTest::pdChunk(5, 4)->byteArray());
        // The writer works out positions as it appends, the reader finds them in the file, and the
        // two must agree. By the sizes above the blocks start at 12, 361 and 614.
        QCOMPARE(reread->blockPositions(), backend->blockPositions());
    }

    // An erased event changes a chunk the file holds: its new version is stored.
    QVERIFY(backend->erase(Timespan(4, 5)));
    QVERIFY(backend->write(Everything));
    auto reread = backendFor(path);
    QVERIFY(reread->read(Everything));
    // Event 4 is record 1 of the chunk from 3 to 5, so its mark is at byte 96. The count after it
    // must stay 3: the new version takes the place of the old one and is not an extra chunk.
    QCOMPARE(loadedBytes(*reread, Timespan(3, 5)).at(96), char(1));
    QCOMPARE(reread->chunkCount(), 3);
}

// What a save after a change in memory leaves in the file: every chunk as the channel holds it
// now, in the same file (no rewrite of what did not change), in the file format; the file is
// written in place each time, and a reader finds exactly the chunks held.
void TestPdEventChannelFileBackend::changedChunksAreStoredInPlace_data()
{
    // The string selects a branch in the test function. A new row needs a branch there, or it
    // would just save the channel twice with no change in between.
    QTest::addColumn<QString>("change");
    QTest::newRow("test voltage set after the save") << "voltage";
    QTest::newRow("test voltages of two chunks set, one chunk added") << "voltages and new";
    QTest::newRow("event erased") << "erase event";
    QTest::newRow("whole chunk erased") << "erase chunk";
    QTest::newRow("the same chunk changed in two saves") << "twice";
}

void TestPdEventChannelFileBackend::changedChunksAreStoredInPlace()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_9_1.dat");
    auto backend = backendFor(path);
    QVERIFY(backend->append(StorageTest::pdChunk(0, 3)));
    QVERIFY(backend->append(StorageTest::pdChunk(3, 2)));
    QVERIFY(backend->append(StorageTest::pdChunk(5, 4)));
    QVERIFY(backend->write(Everything));
    // Taken after the first save, since the file does not exist before it.
    const ino_t inode = inodeOf(path);

    if (change == "voltage") {
        setVoltageInPlace(*backend, Timespan(0, 3), 1, 17500.0);
    } else if (change == "voltages and new") {
        // Two stored chunks change and a third is added, so one save has to handle replaced and
        // new chunks together. Position 3 is the last record of the chunk from 5 to 9.
        setVoltageInPlace(*backend, Timespan(3, 5), 0, 8000.0);
        setVoltageInPlace(*backend, Timespan(5, 9), 3, 9000.0);
        QVERIFY(backend->append(StorageTest::pdChunk(9, 2)));
    } else if (change == "erase event") {
        // One index wide, so a single event is marked: record 1 of the chunk from 5 to 9.
        QVERIFY(backend->erase(Timespan(6, 7)));
    } else if (change == "erase chunk") {
        // Exactly the span of the middle chunk, which goes as a whole. A reader must then find a
        // gap between 3 and 5.
        QVERIFY(backend->erase(Timespan(3, 5)));
    } else if (change == "twice") {
        // The save between the two changes is the point: the second one replaces a block that was
        // itself a replacement, and the reader has to end up with 2000, not 1000.
        setVoltageInPlace(*backend, Timespan(0, 3), 0, 1000.0);
        QVERIFY(backend->write(Everything));
        setVoltageInPlace(*backend, Timespan(0, 3), 0, 2000.0);
    }
    QVERIFY(backend->write(Everything));
    QCOMPARE(inodeOf(path), inode);
    const StorageTest::ScriptResult check = StorageTest::runReference({"check", path});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));

    auto reread = backendFor(path);
    // Both the chunks that changed and those that did not are compared with memory. Comparing the
    // spans first catches an erased chunk that comes back or a replaced one that is found twice.
    QCOMPARE(reread->chunkTimespans(), backend->chunkTimespans());
    QVERIFY(reread->read(Everything));
    for (const Timespan& span : backend->chunkTimespans())
        QCOMPARE(loadedBytes(*reread, span).toHex(), loadedBytes(*backend, span).toHex());
    // Nothing the file holds waits for a save any more.
    for (const Timespan& span : backend->chunkTimespans())
        QVERIFY(backend->isChunkStored(span));
}

// Chunks changed again and again leave their old blocks behind; the file never holds more dead
// blocks than live ones, and the save that would pass that writes it anew.
void TestPdEventChannelFileBackend::aFileOfMostlyReplacedChunksIsWrittenAnew()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_9_1.dat");
    auto backend = backendFor(path);
    for (int i = 0; i < 4; ++i)
        QVERIFY(backend->append(StorageTest::pdChunk(i * 10, 10)));
    QVERIFY(backend->write(Everything));
    // The size with no dead blocks: 12 + 4 * (61 + 960) = 4096 bytes.
    const qint64 compact = QFileInfo(path).size();
    bool rewritten = false;
    ino_t inode = inodeOf(path);
    // Each round replaces one block of 1021 bytes. If the file just grew, six dead blocks would
    // pass the limit below in round 5, so 20 rounds are plenty to force a rewrite.
    for (int round = 0; round < 20; ++round) {
        setVoltageInPlace(*backend, Timespan(0, 10), round % 10, 100.0 * round);
        QVERIFY(backend->write(Everything));
        const qint64 size = QFileInfo(path).size();
        // Without the header, the live blocks take 4084 bytes. Allowed are as many dead bytes
        // again and a quarter more, which is one block here: 8168 + 1021 = 9189.
        QVERIFY2(size - 12 <= 2 * (compact - 12) + (compact - 12) / 4,
                 qPrintable(
                     QString("round %1: %2 bytes for %3 live").arg(round).arg(size).arg(compact)));
        // A new inode means that this save wrote the file anew. The new number is kept so that the
        // later rounds go on from that file.
        if (inodeOf(path) != inode) {
            rewritten = true;
            inode = inodeOf(path);
        }
    }
    QVERIFY(rewritten);
    auto reread = backendFor(path);
    QVERIFY(reread->read(Everything));
    QCOMPARE(loadedBytes(*reread, Timespan(0, 10)), loadedBytes(*backend, Timespan(0, 10)));
}

// The fault of a saved mapping that did not come back: the processors set the events' test
// voltage after the events were saved, and the next save kept the file's voltage-less copy.
void TestPdEventChannelFileBackend::testVoltagesSetAfterTheSaveReachTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_7_1.dat");
    const DataContainerUuid container(QUuid::createUuid());
    // Opens the channel on the same path with the same container each time, as a program restart
    // would. Gives null if initialize() fails, so callers check the result before using it.
    auto open = [&]() {
        auto* backend = new PdEventChannelFileBackend(ChannelKey(container, Device, 7), path, 0, 6);
        auto channel =
            std::make_unique<PdEventChannel>(eventChannelInfo(7), container, Device, backend);
        // The move is needed because a unique_ptr inside a conditional expression would otherwise
        // be copied, which does not compile.
        return channel->initialize() ? std::move(channel) : nullptr;
    };
    QList<PdLocEvent> first;
    QList<PdLocEvent> second;
    // The events lie at 0.01 to 0.05 s and 0.11 to 0.15 s. No two share a time, so the time can
    // serve as the key in the maps below.
    for (int i = 0; i < 5; ++i) {
        first.append(StorageTest::pdEvent(0.01 + 0.01 * i, 0.0));
        second.append(StorageTest::pdEvent(0.11 + 0.01 * i, 0.0));
    }
    // The test voltage: 1000 samples a second from 0 s on, 10 kV + 1 kV per 10 ms.
    std::vector<float> voltage(200);
    // 200 samples at 1000 a second cover 0 to 0.199 s and so every event. The values run from
    // 10000 to 29900, hence the check for more than 9000 below: a voltage taken from these samples
    // passes it.
    for (size_t i = 0; i < voltage.size(); ++i)
        voltage[i] = float(10000.0 + 100.0 * double(i));
    const auto amplitudes = KernelFixtures::floatChannel(1000.0, {{0.0, voltage}});
    QMap<double, double> expected;
    {
        auto channel = open();
        QVERIFY(channel);
        // The processor is given plain pointers. It is declared after the channel and so destroyed
        // before it, and the amplitude channel outlives both.
        Processors::PdEventChannelProcessor processor;
        processor.setPdEventChannel(channel.get());
        processor.setVoltageAmplitudeChannel(amplitudes.get());
        // Recording: events come, are saved, get their voltage when it arrives, more come.
        const Timespan firstIndices = channel->addEvents(first);
        QVERIFY(channel->write(InfiniteTimespan));
        // The first chunk is already in the file when its voltages are set. The next save
        // therefore has a changed chunk and a new one to store, and the last save a changed chunk
        // alone.
        QVERIFY(!(processor.updateVoltageAmplitudes(firstIndices, true).size() == 0));
        const Timespan secondIndices = channel->addEvents(second);
        QVERIFY(channel->write(InfiniteTimespan));
        QVERIFY(!(processor.updateVoltageAmplitudes(secondIndices, true).size() == 0));
        QVERIFY(channel->write(InfiniteTimespan));
        for (const PdEventWithId& event : channel->events()) {
            QVERIFY(event.first->testVoltage() > 9000.0);
            expected.insert(event.first->time(), event.first->testVoltage());
        }
    }
    // Guards the comparison at the end: two events with the same time would overwrite each other
    // in the map and go unnoticed.
    QCOMPARE(expected.size(), 10);
    // The first channel was destroyed with its block, so what this one shows can come from the
    // file alone.
    auto channel = open();
    QVERIFY(channel);
    QMap<double, double> stored;
    for (const PdEventWithId& event : channel->events())
        stored.insert(event.first->time(), event.first->testVoltage());
    QCOMPARE(stored, expected);
}

void TestPdEventChannelFileBackend::eraseAllRemovesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_9_1.dat");
    auto backend = backendFor(path);
    backend->append(StorageTest::pdChunk(0, 3));
    QVERIFY(backend->write(Everything));
    // The file goes at once, with no write() after it. Erasing a single event, in contrast,
    // reaches the file with the next save.
    QVERIFY(backend->erase(InfiniteTimespan));
    QVERIFY(!QFile::exists(path));
    QVERIFY(backend->blockPositions().isEmpty());
    QCOMPARE(backend->chunkCount(), 0);
}

// The PD-event channel on its file: events added, saved, reloaded with new ids, one removed and
// saved again; a save that cannot be written reaches the channel as a failure.
void TestPdEventChannelFileBackend::channelRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ch_7_1.dat");
    const DataContainerUuid container(QUuid::createUuid());
    ChannelInfo info;
    info.id = 7;
    info.type = 3;
    info.semantic = 10001;
    info.sampleRate = 1.0;
    auto open = [&]() {
        auto* backend = new PdEventChannelFileBackend(ChannelKey(container, Device, 7), path, 0, 6);
        auto channel = std::make_unique<PdEventChannel>(info, container, Device, backend);
        return channel->initialize() ? std::move(channel) : nullptr;
    };
    {
        auto channel = open();
        QVERIFY(channel);
        // addEvents() returns the index span given to the new events. The second call goes on at
        // 3, and each call makes a chunk of its own, as the file size below shows.
        QCOMPARE(channel->addEvents({StorageTest::pdEvent(0.1), StorageTest::pdEvent(0.2),
                                     StorageTest::pdEvent(0.3)}),
                 Timespan(0, 3));
        QCOMPARE(channel->addEvents({StorageTest::pdEvent(0.4), StorageTest::pdEvent(0.5)}),
                 Timespan(3, 5));
        QVERIFY(channel->write(Timespan(0, 1)));
        // The size for two chunks of three and two events, although the span asked for covers just
        // the first event.
        QCOMPARE(QFileInfo(path).size(), qint64(614));
    }
    {
        auto channel = open();
        QVERIFY(channel);
        const PdEventWithIdList events = channel->events();
        QCOMPARE(events.size(), 5);
        // Events are removed by their id, the second part of the pair, which comes from this
        // loading of the channel. This one is the event at 0.2 s, so the event at 0.3 s is second
        // after the next loading.
        QVERIFY(!channel->removeEvent(events.at(1).second).isNull());
        QVERIFY(channel->write(Timespan(0, 1)));
    }
    auto channel = open();
    QVERIFY(channel);
    const PdEventWithIdList events = channel->events();
    QCOMPARE(events.size(), 4);
    QCOMPARE(events.at(1).first->time(), 0.3);

    const QByteArray before = StorageTest::readAll(path);
    QList<PdLocEvent> many;
    for (int i = 0; i < 100; ++i)
        many.append(StorageTest::pdEvent(1 + i));
    QVERIFY(!channel->addEvents(many).isNull());
    {
        // 100 more events need at least 9600 bytes, so a limit of 96 bytes above the present size
        // must make the save fail.
        StorageTest::FileSizeLimit limit(before.size() + 96);
        QVERIFY(!channel->write(Timespan(0, 1)));
    }
    QCOMPARE(StorageTest::readAll(path), before);
    // The 4 events loaded and the 100 added are still there: a failed save loses nothing in
    // memory.
    QCOMPARE(channel->events().size(), 104);
}

void TestPdEventChannelFileBackend::readsReferenceFixtures_data()
{
    QTest::addColumn<QJsonObject>("fixture");
    for (const QJsonValue& value : m_manifest.value("fixtures").toArray()) {
        const QJsonObject fixture = value.toObject();
        if (fixture.value("kind").toString() == "pd")
            QTest::newRow(qPrintable(fixture.value("name").toString())) << fixture;
    }
}

void TestPdEventChannelFileBackend::readsReferenceFixtures()
{
    QFETCH(QJsonObject, fixture);
    const QString path =
        m_fixtureDir.path() + "/fixtures/" + fixture.value("channelFile").toString();
    // Created before the backend so that messages logged while the file is opened are caught too.
    MessageCapture capture;
    auto backend = backendFor(path, m_manifest.value("pdChannel").toInt());
    QList<Timespan> expected;
    const QJsonArray chunks = fixture.value("chunks").toArray();
    for (const QJsonValue& chunk : chunks)
        expected.append(Timespan(chunk.toObject().value("begin").toDouble(),
                                 chunk.toObject().value("end").toDouble()));
    // For a damaged file the manifest lists the chunks that should still be found; the message
    // about what was left out is checked at the end.
    QCOMPARE(backend->chunkTimespans(), expected);
    QVERIFY(backend->read(Everything));
    for (int i = 0; i < chunks.size(); ++i)
        QCOMPARE(loadedBytes(*backend, expected.at(i)).toHex(),
                 chunks.at(i).toObject().value("data").toString().toLatin1());
    if (fixture.value("damaged").toBool())
        QVERIFY(capture.containsAll({"left out", QFileInfo(path).fileName()}));
}

void TestPdEventChannelFileBackend::leftOverFileIsNeitherReadNorDeleted()
{
    const QJsonObject fixture = StorageTest::fixture(m_manifest, "pd_leftover");
    const QString root = m_fixtureDir.path() + "/fixtures/";
    const QString leftOver = root + fixture.value("leftOver").toString();
    QVERIFY(QFile::exists(leftOver));
    MessageCapture capture;
    // Only opened, not saved: a write() here would remove the left-over file, as
    // savesThatOnlyAddAppend() shows.
    auto backend = backendFor(root + fixture.value("channelFile").toString());
    QCOMPARE(backend->chunkTimespans(), QList<Timespan>{Timespan(0, 2)});
    // Ignoring the file is not done silently: the log has to name it with its full path.
    QVERIFY(capture.contains(leftOver));
    QVERIFY(QFile::exists(leftOver));
}

// Needs no display, as no GUI application is created. The moc file has to follow because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPdEventChannelFileBackend)
#include "tst_pdeventchannelfilebackend.moc"
