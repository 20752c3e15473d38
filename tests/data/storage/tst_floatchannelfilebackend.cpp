#include "core/corecontext.h"
#include "data/storage/floatchannelfilebackend.h"
#include "devices/devicesemantic.h"
#include "devices/operationmode.h"
#include "storagetesthelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QPointF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const ManagedDeviceUuid Device(QUuid("00112233-4455-6677-8899-aabbccddeeff"));

ChannelKey key(int id = 7)
{
    return ChannelKey(DataContainerUuid(QUuid::createUuid()), Device, id);
}

// A backend over the series "ch_7_1" in the folder, initialised.
QSharedPointer<FloatChannelFileBackend> backendIn(const QString& folder, qint64 maxSize = 52428800,
                                                  int id = 7)
{
    auto backend = QSharedPointer<FloatChannelFileBackend>::create(key(id), folder + "/ch_7_1.dat",
                                                                   0, 6, maxSize);
    backend->setChunkConstructor(&createChunk<FloatChunk>);
    backend->initialize();
    return backend;
}

QStringList seriesFiles(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList({"ch_7_1*.dat"}, QDir::Files, QDir::Name))
        files.append(folder + "/" + name);
    return files;
}

QByteArray chunkBytes(FloatChannelFileBackend& backend, const Timespan& span)
{
    if (!backend.read(span))
        return {};
    const QList<Chunk*> chunks = backend.chunksIn(span);
    return chunks.size() == 1 && chunks.first() ? *chunks.first()->byteArray() : QByteArray();
}

// Everything the C++ side wrote must pass the reference script's check.
void verifyWithReference(const QStringList& files)
{
    QVERIFY(!files.isEmpty());
    const StorageTest::ScriptResult result =
        StorageTest::runReference(QStringList{"check"} + files);
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
}

} // namespace

class TestFloatChannelFileBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void writesIntoASeriesOfFiles();
    void rewriteLeavesOneLiveCopy();
    void failedRewriteKeepsTheOldCopy();
    void failedReplaceKeepsTheReplacedChunk();
    void theCopyWrittenLastCounts_data();
    void theCopyWrittenLastCounts();
    void metadataRoundTrip();
    void readsStopAtTheNextChunk();
    void erasingDeletesEmptyFiles();
    void eraseAllDeletesTheFiles();
    void writeAfterTheCurrentFileWasErased();
    void readAfterTheFileWasDeleted();
    void unsavedChunksStayInMemory();
    void failedWriteToANewFileLeavesNoFile();
    void sizesBeyondTwoGigabytes();

    void readsReferenceFixtures_data();
    void readsReferenceFixtures();
    void readsReferenceVariants();
    void readsFilesOfTheLandedWriter();

private:
    QTemporaryDir m_fixtureDir;
    QJsonObject m_manifest;
};

void TestFloatChannelFileBackend::initTestCase()
{
    CoreContext::registerMetaTypes();
    m_manifest = StorageTest::writeFixtures(m_fixtureDir.path() + "/fixtures");
    QVERIFY2(!m_manifest.isEmpty(), "the reference script wrote no fixtures");
}

void TestFloatChannelFileBackend::writesIntoASeriesOfFiles()
{
    QTemporaryDir dir;
    auto backend = backendIn(dir.path(), 5000);
    QVERIFY(backend->append(StorageTest::floatChunk(Timespan(0, 1), 1000)));
    QVERIFY(backend->write(Timespan(0, 1)));
    QStringList files = seriesFiles(dir.path());
    QCOMPARE(files.size(), 1);
    QVERIFY(QRegularExpression("/ch_7_1_[0-9A-F]{32}\\.dat$").match(files.first()).hasMatch());
    QCOMPARE(QFileInfo(files.first()).size(), qint64(4073));
    QCOMPARE(backend->fileSeries().currentSize(), qint64(4073));
    QCOMPARE(backend->chunkLocations().value(Timespan(0, 1)).position, qint64(12));

    QVERIFY(backend->append(StorageTest::floatChunk(Timespan(1, 2), 1000, 7.0f)));
    QVERIFY(backend->write(Timespan(1, 2)));
    QCOMPARE(seriesFiles(dir.path()).size(), 1);
    QCOMPARE(QFileInfo(files.first()).size(), qint64(8134));
    QCOMPARE(backend->chunkLocations().value(Timespan(1, 2)).position, qint64(4073));

    QVERIFY(backend->append(StorageTest::floatChunk(Timespan(2, 3), 1000, 9.0f)));
    QVERIFY(backend->write(Timespan(2, 3)));
    files = seriesFiles(dir.path());
    QCOMPARE(files.size(), 2);
    verifyWithReference(files);

    auto reread = backendIn(dir.path(), 5000);
    QCOMPARE(reread->chunkTimespans(),
             (QList<Timespan>{Timespan(0, 1), Timespan(1, 2), Timespan(2, 3)}));
    QCOMPARE(chunkBytes(*reread, Timespan(1, 2)), *StorageTest::floatBytes(1000, 7.0f));
    QCOMPARE(chunkBytes(*reread, Timespan(2, 3)), *StorageTest::floatBytes(1000, 9.0f));
}

void TestFloatChannelFileBackend::rewriteLeavesOneLiveCopy()
{
    QTemporaryDir dir;
    auto backend = backendIn(dir.path());
    backend->append(StorageTest::floatChunk(Timespan(0, 1), 10, 1.0f));
    QVERIFY(backend->write(Timespan(0, 1)));
    const QString file = seriesFiles(dir.path()).first();
    const qint64 oldPosition = backend->chunkLocations().value(Timespan(0, 1)).position;

    // Same span, same size: the chunk is replaced in memory and written again.
    QVERIFY(backend->appendReplaceInsert(StorageTest::floatChunk(Timespan(0, 1), 10, 5.0f)));
    QVERIFY(backend->write(Timespan(0, 1)));
    const QByteArray content = StorageTest::readAll(file);
    QCOMPARE(content.at(int(oldPosition + 12)), char(1));
    QVERIFY(backend->chunkLocations().value(Timespan(0, 1)).position > oldPosition);

    const QJsonObject dump = StorageTest::dump(file);
    int live = 0;
    for (const QJsonValue& block : dump.value("blocks").toArray())
        live += block.toObject().value("erased").toInt(1) == 0 ? 1 : 0;
    QCOMPARE(live, 1);
    QVERIFY(dump.value("problems").toArray().isEmpty());

    auto reread = backendIn(dir.path());
    QCOMPARE(reread->chunkTimespans(), QList<Timespan>{Timespan(0, 1)});
    QCOMPARE(chunkBytes(*reread, Timespan(0, 1)), *StorageTest::floatBytes(10, 5.0f));
}

void TestFloatChannelFileBackend::failedRewriteKeepsTheOldCopy()
{
    QTemporaryDir dir;
    auto backend = backendIn(dir.path());
    backend->append(StorageTest::floatChunk(Timespan(0, 1), 100, 1.0f));
    QVERIFY(backend->write(Timespan(0, 1)));
    const QString file = seriesFiles(dir.path()).first();
    const QByteArray before = StorageTest::readAll(file);

    const ChunkPtr replacement = StorageTest::floatChunk(Timespan(0, 1), 100, 3.0f);
    QVERIFY(backend->appendReplaceInsert(replacement));
    MessageCapture capture;
    {
        StorageTest::FileSizeLimit limit(before.size() + 100);
        QVERIFY(!backend->write(Timespan(0, 1)));
    }
    QVERIFY(capture.contains("Can't write channel file"));
    QCOMPARE(StorageTest::readAll(file), before);
    // Not stored: it must not be dropped from memory.
    backend->free(Timespan(0, 1));
    QCOMPARE(backend->chunksIn(Timespan(0, 1)).value(0), replacement.data());

    auto reread = backendIn(dir.path());
    QCOMPARE(chunkBytes(*reread, Timespan(0, 1)), *StorageTest::floatBytes(100, 1.0f));

    // Once the disk has room again the same chunk is saved.
    QVERIFY(backend->write(Timespan(0, 1)));
    auto saved = backendIn(dir.path());
    QCOMPARE(chunkBytes(*saved, Timespan(0, 1)), *StorageTest::floatBytes(100, 3.0f));
}

void TestFloatChannelFileBackend::failedReplaceKeepsTheReplacedChunk()
{
    QTemporaryDir dir;
    auto backend = backendIn(dir.path());
    backend->append(StorageTest::floatChunk(Timespan(0, 1), 100, 1.0f));
    QVERIFY(backend->write(Timespan(0, 1)));
    const QString file = seriesFiles(dir.path()).first();
    const qint64 size = QFileInfo(file).size();

    // A shorter chunk in place of [0, 1) that cannot be written: [0, 1) stays stored.
    QVERIFY(backend->replace(Timespan(0, 1), StorageTest::floatChunk(Timespan(0, 0.5), 50, 3.0f)));
    MessageCapture capture;
    {
        StorageTest::FileSizeLimit limit(size + 50);
        QVERIFY(!backend->write(Timespan(0, 0.5)));
    }
    auto reread = backendIn(dir.path());
    QCOMPARE(reread->chunkTimespans(), QList<Timespan>{Timespan(0, 1)});
    QCOMPARE(chunkBytes(*reread, Timespan(0, 1)), *StorageTest::floatBytes(100, 1.0f));

    // With room again the replacement is stored and the old chunk goes.
    QVERIFY(backend->write(Timespan(0, 0.5)));
    auto saved = backendIn(dir.path());
    QCOMPARE(saved->chunkTimespans(), QList<Timespan>{Timespan(0, 0.5)});
    QCOMPARE(chunkBytes(*saved, Timespan(0, 0.5)), *StorageTest::floatBytes(50, 3.0f));
}

void TestFloatChannelFileBackend::theCopyWrittenLastCounts_data()
{
    QTest::addColumn<bool>("olderNameFirst");
    QTest::newRow("older file listed first by name") << true;
    QTest::newRow("newer file listed first by name") << false;
}

// A rewrite whose old copy could not be marked leaves two live copies in two files.
void TestFloatChannelFileBackend::theCopyWrittenLastCounts()
{
    QFETCH(bool, olderNameFirst);
    QTemporaryDir dir;
    QString older;
    qint64 oldPosition = 0;
    {
        auto backend = backendIn(dir.path(), 100);
        backend->append(StorageTest::floatChunk(Timespan(0, 1), 50, 1.0f));
        QVERIFY(backend->write(Timespan(0, 1)));
        older = backend->chunkLocations().value(Timespan(0, 1)).filePath;
        oldPosition = backend->chunkLocations().value(Timespan(0, 1)).position;
        // The next series file must be born later than this one by the file system's own
        // clock, whose steps are coarse: wait until a file made now shows a later time.
        const QDateTime olderBorn = QFileInfo(older).lastModified();
        const QString probe = dir.filePath(QStringLiteral("clock.probe"));
        const auto laterNow = [&probe, &olderBorn] {
            QFile file(probe);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write("x");
            file.close();
            return QFileInfo(probe).lastModified() > olderBorn;
        };
        QTRY_VERIFY_WITH_TIMEOUT(laterNow(), 5000);
        QVERIFY(QFile::remove(probe));
        QVERIFY(backend->appendReplaceInsert(StorageTest::floatChunk(Timespan(0, 1), 50, 9.0f)));
        QVERIFY(backend->write(Timespan(0, 1)));
        QVERIFY(backend->chunkLocations().value(Timespan(0, 1)).filePath != older);
    }
    QStringList files = seriesFiles(dir.path());
    QCOMPARE(files.size(), 2);
    {
        QFile file(older);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(oldPosition + 12));
        QVERIFY(file.putChar(0));
    }
    const QString newer = files.at(0) == older ? files.at(1) : files.at(0);
    const QString low = dir.path() + "/ch_7_1_00000000000000000000000000000000.dat";
    const QString high = dir.path() + "/ch_7_1_FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF.dat";
    QVERIFY(QFile::rename(older, olderNameFirst ? low : high));
    QVERIFY(QFile::rename(newer, olderNameFirst ? high : low));

    MessageCapture capture;
    auto reread = backendIn(dir.path(), 100);
    QCOMPARE(reread->chunkTimespans(), QList<Timespan>{Timespan(0, 1)});
    QCOMPARE(chunkBytes(*reread, Timespan(0, 1)), *StorageTest::floatBytes(50, 9.0f));
    QVERIFY(capture.contains("Two live copies of chunk"));
}

void TestFloatChannelFileBackend::metadataRoundTrip()
{
    QTemporaryDir dir;
    Metadata metadata;
    metadata[1].insert(Timespan(0, 0.5), 42);
    metadata[1].insert(Timespan(0.5, 1), 43);
    metadata[2].insert(Timespan(0, 1), QString("Messung \u00e4"));
    metadata[3].insert(Timespan(0, 1), QVariantList{QPointF(1, 2), QPointF(3, 4)});
    metadata[4].insert(Timespan(0, 1), 2.5f);
    auto backend = backendIn(dir.path());
    backend->append(StorageTest::floatChunk(Timespan(0, 1), 20, 0.0f, metadata));
    QVERIFY(backend->write(Timespan(0, 1)));
    verifyWithReference(seriesFiles(dir.path()));

    auto reread = backendIn(dir.path());
    QVERIFY(reread->read(Timespan(0, 1)));
    const Metadata back = reread->chunksIn(Timespan(0, 1)).first()->metadata();
    QCOMPARE(back, metadata);

    // The reference script reads the same values.
    const QJsonObject dump = StorageTest::dump(seriesFiles(dir.path()).first());
    QStringList seen;
    for (const QJsonValue& value : dump.value("blocks").toArray()) {
        const QJsonObject block = value.toObject();
        if (block.value("type").toInt() == 6)
            seen.append(QString::number(block.value("key").toInt()) + ":" +
                        QJsonDocument(QJsonArray{block.value("value").toObject().value("value")})
                            .toJson(QJsonDocument::Compact));
    }
    seen.sort();
    QCOMPARE(seen, (QStringList{"1:[42]", "1:[43]", "2:[\"Messung \u00e4\"]", "3:[[[1,2],[3,4]]]",
                                "4:[2.5]"}));
}

void TestFloatChannelFileBackend::readsStopAtTheNextChunk()
{
    QTemporaryDir dir;
    Metadata first;
    first[1].insert(Timespan(0, 1), 1);
    Metadata second;
    second[1].insert(Timespan(1, 2), 2);
    auto backend = backendIn(dir.path());
    backend->append(StorageTest::floatChunk(Timespan(0, 1), 4, 0.0f, first));
    backend->append(StorageTest::floatChunk(Timespan(1, 2), 4, 0.0f, second));
    QVERIFY(backend->write(Timespan(0, 2)));
    auto reread = backendIn(dir.path());
    QVERIFY(reread->read(Timespan(0, 1)));
    QCOMPARE(reread->chunksIn(Timespan(0, 1)).first()->metadata(), first);
}

void TestFloatChannelFileBackend::erasingDeletesEmptyFiles()
{
    QTemporaryDir dir;
    auto backend = backendIn(dir.path());
    backend->append(StorageTest::floatChunk(Timespan(0, 1), 10));
    backend->append(StorageTest::floatChunk(Timespan(1, 2), 10));
    QVERIFY(backend->write(Timespan(0, 2)));
    const QString file = seriesFiles(dir.path()).first();
    const qint64 position = backend->chunkLocations().value(Timespan(0, 1)).position;
    QVERIFY(backend->erase(Timespan(0, 1)));
    QVERIFY(QFile::exists(file));
    QCOMPARE(StorageTest::readAll(file).at(int(position + 12)), char(1));
    QVERIFY(backend->erase(Timespan(1, 2)));
    QVERIFY(!QFile::exists(file));
    QVERIFY(backend->chunkLocations().isEmpty());
}

void TestFloatChannelFileBackend::eraseAllDeletesTheFiles()
{
    QTemporaryDir dir;
    {
        auto backend = backendIn(dir.path(), 100);
        for (int i = 0; i < 3; ++i)
            backend->append(StorageTest::floatChunk(Timespan(i, i + 1), 50));
        QVERIFY(backend->write(Timespan(0, 3)));
    }
    QCOMPARE(seriesFiles(dir.path()).size(), 3);
    // A file of another channel that matches the name filter stays.
    {
        auto other = backendIn(dir.path(), 100, 8);
        QVERIFY(other->chunkTimespans().isEmpty());
        other->append(StorageTest::floatChunk(Timespan(0, 1), 5));
        QVERIFY(other->write(Timespan(0, 1)));
    }
    auto backend = backendIn(dir.path(), 100);
    QCOMPARE(backend->chunkCount(), 3);
    QVERIFY(backend->erase(InfiniteTimespan));
    QCOMPARE(seriesFiles(dir.path()).size(), 1);
    QVERIFY(backend->chunkLocations().isEmpty());
    QCOMPARE(backend->chunkCount(), 0);
    QCOMPARE(backendIn(dir.path(), 100, 8)->chunkCount(), 1);
}

void TestFloatChannelFileBackend::writeAfterTheCurrentFileWasErased()
{
    QTemporaryDir dir;
    auto backend = backendIn(dir.path());
    backend->append(StorageTest::floatChunk(Timespan(0, 1), 10));
    QVERIFY(backend->write(Timespan(0, 1)));
    QVERIFY(backend->erase(Timespan(0, 1)));
    QVERIFY(seriesFiles(dir.path()).isEmpty());
    backend->append(StorageTest::floatChunk(Timespan(1, 2), 10, 4.0f));
    QVERIFY(backend->write(Timespan(1, 2)));
    verifyWithReference(seriesFiles(dir.path()));
    auto reread = backendIn(dir.path());
    QCOMPARE(chunkBytes(*reread, Timespan(1, 2)), *StorageTest::floatBytes(10, 4.0f));
}

void TestFloatChannelFileBackend::readAfterTheFileWasDeleted()
{
    QTemporaryDir dir;
    {
        auto backend = backendIn(dir.path());
        backend->append(StorageTest::floatChunk(Timespan(0, 1), 10));
        QVERIFY(backend->write(Timespan(0, 1)));
    }
    auto backend = backendIn(dir.path());
    QFile::remove(seriesFiles(dir.path()).first());
    MessageCapture capture;
    QVERIFY(!backend->read(Timespan(0, 1)));
    QVERIFY(capture.contains("Can't open channel file"));
}

void TestFloatChannelFileBackend::unsavedChunksStayInMemory()
{
    QTemporaryDir dir;
    auto backend = backendIn(dir.path());
    backend->append(StorageTest::floatChunk(Timespan(0, 1), 10));
    QVERIFY(!backend->canReleaseChunk(Timespan(0, 1)));
    backend->free(Timespan(0, 1));
    QVERIFY(backend->chunksIn(Timespan(0, 1)).value(0));
    QVERIFY(backend->write(Timespan(0, 1)));
    QVERIFY(backend->canReleaseChunk(Timespan(0, 1)));
    backend->free(Timespan(0, 1));
    QVERIFY(!backend->chunksIn(Timespan(0, 1)).value(0));
    QVERIFY(backend->read(Timespan(0, 1)));
    QCOMPARE(*backend->chunksIn(Timespan(0, 1)).value(0)->byteArray(),
             *StorageTest::floatBytes(10));
}

void TestFloatChannelFileBackend::failedWriteToANewFileLeavesNoFile()
{
    QTemporaryDir dir;
    auto backend = backendIn(dir.path());
    backend->append(StorageTest::floatChunk(Timespan(0, 1), 1000));
    {
        StorageTest::FileSizeLimit limit(1000);
        QVERIFY(!backend->write(Timespan(0, 1)));
    }
    QVERIFY(seriesFiles(dir.path()).isEmpty());
    QCOMPARE(backend->fileSeries().currentSize(), qint64(0));
    QVERIFY(backend->write(Timespan(0, 1)));
    QCOMPARE(QFileInfo(seriesFiles(dir.path()).first()).size(), qint64(4073));
}

void TestFloatChannelFileBackend::sizesBeyondTwoGigabytes()
{
    DataFileSeries series("/tmp/ch_1_1.dat", qint64(5) << 30);
    series.startNewFile();
    series.setCurrentSize((qint64(4) << 30) + 7);
    QCOMPARE(series.currentSize(), (qint64(4) << 30) + 7);
    QVERIFY(!series.needsNewFile());
    series.setCurrentSize((qint64(5) << 30) + 1);
    QVERIFY(series.needsNewFile());
    series.setCurrentSize(-3);
    QCOMPARE(series.currentSize(), qint64(0));
}

void TestFloatChannelFileBackend::readsReferenceFixtures_data()
{
    QTest::addColumn<QJsonObject>("fixture");
    for (const QJsonValue& value : m_manifest.value("fixtures").toArray()) {
        const QJsonObject fixture = value.toObject();
        if (fixture.value("kind").toString() == "float")
            QTest::newRow(qPrintable(fixture.value("name").toString())) << fixture;
    }
}

void TestFloatChannelFileBackend::readsReferenceFixtures()
{
    QFETCH(QJsonObject, fixture);
    const QString root = m_fixtureDir.path() + "/fixtures/";
    const QString folder = QFileInfo(root + fixture.value("channelFile").toString()).path();
    MessageCapture capture;
    auto backend = QSharedPointer<FloatChannelFileBackend>::create(
        key(m_manifest.value("floatChannel").toInt()),
        root + fixture.value("channelFile").toString(), 0, 6, 52428800);
    backend->setChunkConstructor(&createChunk<FloatChunk>);
    QVERIFY(backend->initialize());

    const QJsonArray chunks = fixture.value("chunks").toArray();
    QList<Timespan> expected;
    for (const QJsonValue& chunk : chunks)
        expected.append(Timespan(chunk.toObject().value("begin").toDouble(),
                                 chunk.toObject().value("end").toDouble()));
    QCOMPARE(backend->chunkTimespans(), expected);
    for (int i = 0; i < chunks.size(); ++i)
        QCOMPARE(chunkBytes(*backend, expected.at(i)).toHex(),
                 chunks.at(i).toObject().value("data").toString().toLatin1());

    for (const QJsonValue& value : fixture.value("metadata").toArray()) {
        const QJsonObject entry = value.toObject();
        const Metadata& metadata =
            backend->chunksIn(expected.at(entry.value("chunk").toInt())).first()->metadata();
        const QVariant stored =
            metadata.value(entry.value("key").toInt())
                .value(Timespan(entry.value("begin").toDouble(), entry.value("end").toDouble()));
        const QVariant wanted = entry.contains("int") ? QVariant(entry.value("int").toInt())
                                : entry.contains("string")
                                    ? QVariant(entry.value("string").toString())
                                    : QVariant(entry.value("double").toDouble());
        QCOMPARE(stored, wanted);
    }

    const QString message = fixture.value("message").toString();
    if (!message.isEmpty()) {
        QVERIFY(capture.containsAll({"Can't read file block from file", message}));
        QVERIFY(capture.contains(QFileInfo(fixture.value("file").toString()).fileName()));
    }
    if (fixture.contains("warning"))
        QVERIFY(capture.contains(fixture.value("warning").toString()));
    if (fixture.value("damaged").toBool() && message.isEmpty())
        QVERIFY2(capture.contains(QFileInfo(fixture.value("file").toString()).fileName()),
                 "a refused block is logged with its file");
}

void TestFloatChannelFileBackend::readsReferenceVariants()
{
    const QJsonObject fixture = StorageTest::fixture(m_manifest, "variants");
    const QString root = m_fixtureDir.path() + "/fixtures/";
    auto backend = QSharedPointer<FloatChannelFileBackend>::create(
        key(7), root + fixture.value("channelFile").toString(), 0, 6, 52428800);
    backend->setChunkConstructor(&createChunk<FloatChunk>);
    QVERIFY(backend->initialize());
    QVERIFY(backend->read(Timespan(0, 1)));
    const Metadata metadata = backend->chunksIn(Timespan(0, 1)).first()->metadata();
    auto value = [&](int key) { return metadata.value(key).value(Timespan(0, 1)); };
    const QUuid device("00112233-4455-6677-8899-aabbccddeeff");
    const QUuid other("6f1c2a3b-1111-4222-8333-0000000000a2");

    QCOMPARE(metadata.size(), fixture.value("cases").toArray().size());
    QVERIFY(!value(1).isValid());
    QCOMPARE(value(2), QVariant(true));
    QCOMPARE(value(3), QVariant(-42));
    QCOMPARE(value(4), QVariant(4000000000u));
    QCOMPARE(value(5), QVariant(0x1234));
    QCOMPARE(value(6), QVariant(qint64(-5000000000000)));
    QCOMPARE(value(7), QVariant(quint64(1) << 63));
    QCOMPARE(value(8), QVariant(2.5));
    QCOMPARE(value(9), QVariant(1.5f));
    QCOMPARE(value(10), QVariant(1.5f));
    QCOMPARE(value(11), QVariant(QDateTime::fromMSecsSinceEpoch(1700000000123)));
    QCOMPARE(value(12), QVariant(QString("abc")));
    QCOMPARE(value(13), QVariant(QString("")));
    QCOMPARE(value(14), QVariant(QStringList{"one", "", "zw\u00f6lf"}));
    QCOMPARE(value(15), QVariant(QByteArray("\x00\xff\x10", 3)));
    QCOMPARE(value(16), QVariant(QVariantList{1, 2, 3}));
    QCOMPARE(value(17), QVariant(QVariantList{0.5, -1.0}));
    QCOMPARE(value(18), QVariant(QVariantList{qint64(1) << 40}));
    QCOMPARE(value(19), QVariant(QVariantList()));
    QCOMPARE(value(20), QVariant(QVariantList{QPointF(1, 2), QPointF(3.5, -4)}));
    QCOMPARE(value(21), QVariant(other));
    QCOMPARE(value(22), QVariant::fromValue(OperationMode(5)));
    QCOMPARE(value(23), QVariant(device));
    QCOMPARE(value(24), QVariant::fromValue(DeviceSemantic(1)));
    QCOMPARE(value(25), QVariant(device));
    QVERIFY(!value(26).isValid());
    QVERIFY(!value(27).isValid());
    QVERIFY(!value(28).isValid() || value(28).toList().isEmpty());
}

QTEST_GUILESS_MAIN(TestFloatChannelFileBackend)
#include "tst_floatchannelfilebackend.moc"

// Two series files written by the writer before crash-safe ordering came in: four chunks with
// metadata, and an erased copy left behind by a rewrite. New writes go on beside them.
void TestFloatChannelFileBackend::readsFilesOfTheLandedWriter()
{
    QTemporaryDir dir;
    const QDir fixtures(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fixtures/landedseries"));
    const QStringList names = fixtures.entryList({"*.dat"}, QDir::Files);
    QCOMPARE(names.size(), 2);
    for (const QString& name : names)
        QVERIFY(QFile::copy(fixtures.filePath(name), dir.filePath(name)));

    Metadata first;
    first[3].insert(Timespan(0, 0.5), 2.5);
    first[4].insert(Timespan(0.5, 1), QString("fixture"));
    Metadata third;
    third[5].insert(Timespan(2, 3), QVariantList{QPointF(1, 2), QPointF(3, 4)});
    third[6].insert(Timespan(2, 2.5), 42);
    struct Expected
    {
        Timespan span;
        int count;
        float start;
        Metadata metadata;
    };
    QList<Expected> expected = {{Timespan(0, 1), 300, 1.0f, first},
                                {Timespan(1, 2), 300, 200.0f, {}},
                                {Timespan(2, 3), 500, -50.0f, third},
                                {Timespan(3, 4), 200, 7.0f, {}}};
    const auto check = [&](FloatChannelFileBackend& backend) {
        QList<Timespan> spans;
        for (const Expected& chunk : expected)
            spans.append(chunk.span);
        QCOMPARE(backend.chunkTimespans(), spans);
        for (const Expected& chunk : expected) {
            QCOMPARE(chunkBytes(backend, chunk.span),
                     *StorageTest::floatBytes(chunk.count, chunk.start));
            QCOMPARE(backend.chunksIn(chunk.span).first()->metadata(), chunk.metadata);
        }
    };

    {
        auto backend = backendIn(dir.path(), 3000);
        check(*backend);
        if (QTest::currentTestFailed())
            return;
        backend->append(StorageTest::floatChunk(Timespan(4, 5), 100, 11.0f));
        QVERIFY(backend->appendReplaceInsert(StorageTest::floatChunk(Timespan(2, 3), 500, 5.0f)));
        QVERIFY(backend->write(Timespan(2, 5)));
    }
    expected[2].start = 5.0f;
    expected[2].metadata = {};
    expected.append({Timespan(4, 5), 100, 11.0f, {}});
    auto reread = backendIn(dir.path(), 3000);
    check(*reread);
    verifyWithReference(seriesFiles(dir.path()));
}
