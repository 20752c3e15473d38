/*
 * Tests the chunk cache and index that the backends share, mostly through MemoryBackend, which can
 * be told to fail and counts its calls. The cases follow a chunk through its life: it is appended
 * or inserted, written, released from memory, read back and erased. Two rules run through them: a
 * chunk leaves memory only when the backend agrees, which MemoryBackend does only for stored data,
 * and a released chunk keeps its place in the index. The call counters are never reset by the
 * backend, so some tests set them to 0 between steps. Time-outs are tested by calling the release
 * pass by hand.
 */
#include "data/channels/nullbackend.h"
#include "memorybackend.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <limits>

namespace {

using Spans = QList<Timespan>;

// A float chunk with `count` samples, every byte set to `fill`.
ChunkPtr chunk(double begin, double end, int count = 4, char fill = 'x')
{
    // A float takes 4 bytes, so the default chunk has 16. The sample count has no link to the
    // span, as these tests look only at spans and byte sizes.
    return createChunk<FloatChunk>(Timespan(begin, end),
                                   makeSharedByteArray(QByteArray(count * 4, fill)), Metadata());
}

// An initialized backend holding the given spans, loaded.
template <typename Backend = MemoryBackend>
std::unique_ptr<Backend> backendWith(const Spans& spans, qint64 cacheTimeout = 0)
{
    // A time-out of 0 makes free() release at once; a larger one only schedules the release. The
    // backend must be initialized before it accepts chunks. The chunks are in memory but not yet
    // stored, so a test that wants to release them has to call write() first.
    auto backend = std::make_unique<Backend>(cacheTimeout);
    backend->initialize();
    // Needed for read(), which has to build chunk objects from stored bytes.
    backend->setChunkConstructor(&createChunk<FloatChunk>);
    for (const Timespan& span : spans)
        backend->appendReplaceInsert(chunk(span.begin(), span.end()));
    return backend;
}

// Matches the text as a part of the message. The message type counts too: append() reports its
// refusals as debug messages, appendReplaceInsert() and replace() as warnings.
void expectLog(QtMsgType type, const QString& text)
{
    QTest::ignoreMessage(type, QRegularExpression(QRegularExpression::escape(text)));
}

} // namespace

class TestChannelBackend : public QObject
{
    Q_OBJECT
private slots:
    void append_data();
    void append();
    void appendReplaceInsert_data();
    void appendReplaceInsert();
    void replaceInsertOnEmptyCacheIsAppend();
    void replaceRefusals();
    void replaceRecordsTheReplacedChunkForWrite();
    void chunkIndices_data();
    void chunkIndices();
    void chunkAt();
    void notInitialized();
    void initializeLoadsTheStoredIndexOnce();
    void initializeLeavesOutSizesThatDoNotFit();
    void eraseWholeAxisUsesEraseAll_data();
    void eraseWholeAxisUsesEraseAll();
    void eraseRangeRemovesItEvenWhenStorageFails();
    void writeWithNothingLoaded();
    void readLoadsFromStorage();
    void readFailures();
    void freeWithoutTimeoutReleasesAtOnce();
    void freeWithTimeoutReleasesAtTheFirstPassAfterIt();
    void readCancelsAScheduledRelease();
    void nullBackendNotReleasableNeverDrops();
    void unstoredChunkIsNeverReleased();
    void failedCommitCountsAsNotStored();
    void chunksAfterAFailedWriteCountAsFailed();
    void scheduledReleaseFollowsItsChunk();
    void droppedNullBackendChunkReadsAsFailure();
};

void TestChannelBackend::append_data()
{
    QTest::addColumn<Spans>("existing");
    QTest::addColumn<Timespan>("added");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("log");

    // Ends are exclusive, so a chunk may begin exactly where the last one ends.
    QTest::newRow("touching") << Spans{{0, 10}} << Timespan(10, 20) << true << QString();
    // [0, 11) reaches one second into [10, 20), and the message names that overlap.
    QTest::newRow("overlapping the previous")
        << Spans{{0, 11}} << Timespan(10, 20) << false
        << "intersects previous existing data in time domain [\"0\", \"11\") intersect area "
           "[\"10\", \"11\") length 1";
    // The spans do not overlap at all. The chunk is refused because append() only takes chunks
    // that come after the existing ones.
    QTest::newRow("a later chunk exists")
        << Spans{{5, 6}} << Timespan(0, 1) << false << "intersects existing data in time domain: 5";
    QTest::newRow("same begin") << Spans{{0, 10}, {10, 20}} << Timespan(10, 12) << false
                                << "intersects existing data in time domain: 10";
    // An empty span shares no time with [0, 10), so it counts as no overlap.
    QTest::newRow("zero length inside") << Spans{{0, 10}} << Timespan(5, 5) << true << QString();
    QTest::newRow("invalid span") << Spans{{0, 10}} << Timespan(20, 19) << false
                                  << "Chunk timespan is invalid!";
}

void TestChannelBackend::append()
{
    QFETCH(Spans, existing);
    QFETCH(Timespan, added);
    QFETCH(bool, accepted);
    QFETCH(QString, log);

    auto backend = backendWith(existing);
    if (!log.isEmpty())
        expectLog(QtDebugMsg, log);
    QCOMPARE(backend->append(chunk(added.begin(), added.end())), accepted);
    Spans expected = existing;
    if (accepted)
        expected.append(added);
    // A refused chunk must leave the index as it was, and an accepted one stands last.
    QCOMPARE(backend->chunkTimespans(), expected);
    // The begin times are kept as a list of their own, which has to grow in step with the spans.
    QCOMPARE(backend->chunkTimestamps().size(), expected.size());
}

void TestChannelBackend::appendReplaceInsert_data()
{
    QTest::addColumn<Timespan>("added");
    QTest::addColumn<int>("samples");
    QTest::addColumn<Spans>("expected");
    QTest::addColumn<QStringList>("warnings");

    // Must hold the same spans as the backend built in appendReplaceInsert(), since the refused
    // rows expect them unchanged.
    const Spans existing{{0, 2}, {5, 6}};
    QTest::newRow("insert between")
        << Timespan(3, 4) << 4 << Spans{{0, 2}, {3, 4}, {5, 6}} << QStringList();
    QTest::newRow("append after") << Timespan(6, 7) << 4 << Spans{{0, 2}, {5, 6}, {6, 7}}
                                  << QStringList();
    QTest::newRow("insert before")
        << Timespan(-1, 0) << 4 << Spans{{-1, 0}, {0, 2}, {5, 6}} << QStringList();
    QTest::newRow("overlaps the following")
        << Timespan(3, 5.5) << 4 << existing
        << QStringList{"intersects follwing existing data in time domain!"};
    QTest::newRow("overlaps the previous")
        << Timespan(1, 4) << 4 << existing
        << QStringList{"intersects previous existing data in time domain!"};
    // Both neighbours are checked even when the first check has already failed, so two warnings
    // come.
    QTest::newRow("overlaps both")
        << Timespan(1, 5.5) << 4 << existing
        << QStringList{"intersects previous existing data", "intersects follwing existing data"};
    QTest::newRow("same span, same size") << Timespan(5, 6) << 4 << existing << QStringList();
    // Spans are compared with a tolerance: 1e-13 at an end of 6 is within it, so this replaces [5,
    // 6] instead of counting as an overlap.
    QTest::newRow("same span within fuzz")
        << Timespan(5, 6 + 1e-13) << 4 << existing << QStringList();
    // Three floats are 12 bytes against the 16 in place. This function replaces data only by data
    // of the same size.
    QTest::newRow("same span, other size")
        << Timespan(5, 6) << 3 << existing
        << QStringList{"Replacing chunk 12 size is not equal to current size 16"};
}

void TestChannelBackend::appendReplaceInsert()
{
    QFETCH(Timespan, added);
    QFETCH(int, samples);
    QFETCH(Spans, expected);
    QFETCH(QStringList, warnings);

    auto backend = backendWith({{0, 2}, {5, 6}});
    for (const QString& warning : warnings)
        expectLog(QtWarningMsg, warning);
    const ChunkPtr added_ = chunk(added.begin(), added.end(), samples, 'n');
    QCOMPARE(backend->appendReplaceInsert(added_), warnings.isEmpty());
    QCOMPARE(backend->chunkTimespans(), expected);
    if (warnings.isEmpty()) {
        bool loaded = false;
        // Compares pointers: the entry must hold the very chunk that was passed in, also when it
        // took the place of an older one.
        QCOMPARE(backend->chunkAt(added.center(), &loaded), added_.data());
        QVERIFY(loaded);
    }
}

void TestChannelBackend::replaceInsertOnEmptyCacheIsAppend()
{
    auto backend = backendWith({});
    QVERIFY(backend->appendReplaceInsert(chunk(0, 1)));
    QCOMPARE(backend->chunkTimespans(), Spans{Timespan(0, 1)});

    // Refusals are warnings here, also on an empty cache.
    auto empty = backendWith({});
    expectLog(QtWarningMsg, "Chunk timespan is invalid!");
    QVERIFY(!empty->appendReplaceInsert(chunk(2, 1)));
    expectLog(QtWarningMsg, "Chunk is 0!");
    QVERIFY(!empty->appendReplaceInsert(ChunkPtr()));
}

void TestChannelBackend::replaceRefusals()
{
    auto backend = backendWith({{0, 2}, {2, 4}});
    expectLog(QtWarningMsg, "Backend failed to replace:  the chunkPtr to replace cannot be "
                            "located in the cache");
    // [1, 2] lies inside the entry [0, 2] but is no entry itself. The span to replace has to name
    // an existing chunk.
    QVERIFY(!backend->replace(Timespan(1, 2), chunk(1, 2)));

    expectLog(QtWarningMsg,
              "Backend failed to replace:  a chunkPtr is null, a chunkPtr timespan is invalid");
    QVERIFY(!backend->replace(Timespan(0, 2), ChunkPtr()));

    auto empty = backendWith({});
    expectLog(QtWarningMsg, " the cache is empty, there is nothing to replace");
    QVERIFY(!empty->replace(Timespan(0, 2), chunk(0, 2)));

    MemoryBackend uninitialized;
    expectLog(QtWarningMsg, "Backend failed to replace: backend not initialized");
    QVERIFY(!uninitialized.replace(Timespan(0, 2), chunk(0, 2)));
    QCOMPARE(backend->chunkTimespans(), (Spans{{0, 2}, {2, 4}}));
}

// The replaced chunk stays in storage until its successor is safely written, and only then is it
// erased. The steps below let the write and the erase fail in turn and check what the store holds
// after each.
void TestChannelBackend::replaceRecordsTheReplacedChunkForWrite()
{
    auto backend = backendWith({{0, 2}, {2, 4}});
    QVERIFY(backend->write(InfiniteTimespan));
    QCOMPARE(backend->store.keys(), (Spans{{0, 2}, {2, 4}}));

    // A shorter chunk in place of [2, 4]: the next write removes the old one from storage.
    QVERIFY(backend->replace(Timespan(2, 4), chunk(2, 3)));
    QCOMPARE(backend->chunkTimespans(), (Spans{{0, 2}, {2, 3}}));
    // The new chunk is not stored yet, although the old data for this time still are.
    QVERIFY(!backend->isChunkStored(Timespan(2, 3)));
    backend->eraseChunkCalls = 0;
    // The written span covers only [2, 3], yet the old [2, 4] has to go as well, or storage would
    // keep two chunks for the same time.
    QVERIFY(backend->write(Timespan(2, 3)));
    QCOMPARE(backend->eraseChunkCalls, 1);
    QCOMPARE(backend->store.keys(), (Spans{{0, 2}, {2, 3}}));
    QVERIFY(backend->isChunkStored(Timespan(2, 3)));

    // Erased once: a second write does not erase again.
    QVERIFY(backend->write(Timespan(2, 3)));
    QCOMPARE(backend->eraseChunkCalls, 1);

    // A failing write leaves the replaced chunk in storage: the span is never without a copy.
    QVERIFY(backend->replace(Timespan(2, 3), chunk(2, 3.5)));
    backend->failWrite = true;
    backend->eraseChunkCalls = 0;
    QVERIFY(!backend->write(Timespan(2, 3.5)));
    QCOMPARE(backend->eraseChunkCalls, 0);
    QCOMPARE(backend->store.keys(), (Spans{{0, 2}, {2, 3}}));
    QVERIFY(!backend->isChunkStored(Timespan(2, 3.5)));

    // A failing erase after the new chunk was written is reported and tried again next time.
    backend->failWrite = false;
    backend->failErase = true;
    expectLog(QtDebugMsg, "failed to remove a replaced chunk!");
    QVERIFY(!backend->write(Timespan(2, 3.5)));
    // The new chunk was written before the erase failed, so both are in the store for now. The
    // backend keeps the old one on record for the next write.
    QCOMPARE(backend->store.keys(), (Spans{{0, 2}, {2, 3}, {2, 3.5}}));
    backend->failErase = false;
    QVERIFY(backend->write(Timespan(2, 3.5)));
    QCOMPARE(backend->store.keys(), (Spans{{0, 2}, {2, 3.5}}));
    // Failed writes must close what they opened too, so the two counts agree after successes and
    // failures alike.
    QCOMPARE(backend->endWriteCalls, backend->beginWriteCalls);

    // A chunk replaced by one of the same span is overwritten by the write, never erased.
    QVERIFY(backend->replace(Timespan(2, 3.5), chunk(2, 3.5, 4, 'z')));
    backend->eraseChunkCalls = 0;
    QVERIFY(backend->write(Timespan(2, 3.5)));
    // The store is keyed by span, so an erase after the write would take the new data with it.
    QCOMPARE(backend->eraseChunkCalls, 0);
    QCOMPARE(backend->store.keys(), (Spans{{0, 2}, {2, 3.5}}));
    QCOMPARE(backend->store.value(Timespan(2, 3.5)), QByteArray(16, 'z'));
}

void TestChannelBackend::chunkIndices_data()
{
    QTest::addColumn<Timespan>("query");
    QTest::addColumn<QList<int>>("expected");

    const double largest = std::numeric_limits<double>::max();
    // [0, 2] only touches the query at 2 and is left out, while [4, 6] is taken because the query
    // reaches into it.
    QTest::newRow("inner range") << Timespan(2, 5) << QList<int>{1, 2};
    // An instant on a boundary gives the chunk that ends there, not the one that begins there.
    // chunkTimespanAt() decides the other way round.
    QTest::newRow("instant at a boundary") << Timespan(2, 2) << QList<int>{0};
    // The largest double must work as an open end without an overflow in the search.
    QTest::newRow("to the end of time") << Timespan(7, largest) << QList<int>{3};
    QTest::newRow("everything") << InfiniteTimespan << QList<int>{0, 1, 2, 3};
    QTest::newRow("before all") << Timespan(-5, -1) << QList<int>();
    QTest::newRow("after all") << Timespan(9, 10) << QList<int>();
    // The chunk at index 2 begins at 4, where the query ends, so it is not part of the result.
    QTest::newRow("ends where a chunk begins") << Timespan(0.5, 4) << QList<int>{0, 1};
    QTest::newRow("invalid") << Timespan(5, 2) << QList<int>();
}

void TestChannelBackend::chunkIndices()
{
    QFETCH(Timespan, query);
    QFETCH(QList<int>, expected);
    auto backend = backendWith({{0, 2}, {2, 4}, {4, 6}, {6, 8}});
    QCOMPARE(backend->chunkIndices(query), expected);
    QCOMPARE(backend->chunksIn(query).size(), expected.size());
}

void TestChannelBackend::chunkAt()
{
    auto backend = backendWith({{0, 2}, {2, 4}, {6, 8}});
    bool loaded = true;
    // The chunk that begins at 2 wins over the one that ends there.
    QCOMPARE(backend->chunkTimespanAt(2), Timespan(2, 4));
    QCOMPARE(backend->chunkAt(2, &loaded), backend->chunksIn(Timespan(2, 4)).value(0));
    QVERIFY(loaded);
    // 5 lies in the gap between [2, 4] and [6, 8]. The flag was true before, so the call has to
    // set it to false itself.
    QVERIFY(backend->chunkAt(5, &loaded) == nullptr);
    QVERIFY(!loaded);
    QVERIFY(backend->chunkTimespanAt(5).isNull());
    QVERIFY(backend->chunkAt(-1) == nullptr);
    // The end of the last chunk still belongs to it, as no later chunk begins there.
    QVERIFY(backend->chunkAt(8) != nullptr);
    QVERIFY(backend->chunkAt(8.5) == nullptr);

    // An unwritten chunk would be kept by free(), so it is stored first.
    QVERIFY(backend->write(Timespan(6, 8)));
    QVERIFY(backend->free(Timespan(6, 8)));
    // After the release the span is still known, and only the loaded flag tells that the data are
    // gone from memory.
    QCOMPARE(backend->chunkTimespanAt(7, &loaded), Timespan(6, 8));
    QVERIFY(!loaded);
    QCOMPARE(backend->timespan(), Timespan(0, 8));
}

void TestChannelBackend::notInitialized()
{
    MemoryBackend backend;
    expectLog(QtDebugMsg, "Channel backend is not initialized!");
    QVERIFY(!backend.append(chunk(0, 1)));
    expectLog(QtDebugMsg, "Channel backend is not initialized!");
    QVERIFY(backend.clear().isNull());
    // Queries on an uninitialized backend give empty results without a log message, unlike
    // append() and clear() above.
    QVERIFY(backend.chunkIndices(Timespan(0, 1)).isEmpty());
    QVERIFY(backend.isEmpty());
    QVERIFY(backend.timespan().isNull());
    QCOMPARE(backend.chunkCount(), 0);
}

void TestChannelBackend::initializeLoadsTheStoredIndexOnce()
{
    MemoryBackend backend;
    backend.store.insert(Timespan(4, 6), QByteArray(8, 'c'));
    // Stored out of order on purpose: the index must come out sorted by begin time.
    backend.store.insert(Timespan(0, 2), QByteArray(4, 'a'));
    backend.store.insert(Timespan(2, 4), QByteArray(12, 'b'));
    QVERIFY(backend.initialize());
    QCOMPARE(backend.chunkTimespans(), (Spans{{0, 2}, {2, 4}, {4, 6}}));
    QCOMPARE(backend.chunkTimestamps(), (QList<double>{0, 2, 4}));
    // initialize() takes over only spans and sizes. The bytes stay in storage until read() is
    // called.
    QVERIFY(backend.cachedChunkTimespans().isEmpty());
    expectLog(QtDebugMsg, "Taking a chunk which is not loaded in cache!");
    QVERIFY(backend.firstChunk() == nullptr);

    backend.store.insert(Timespan(6, 8), QByteArray(4, 'd'));
    expectLog(QtDebugMsg, "Channel backend is already initialized!");
    // A second call succeeds but does not look at the storage again, so the chunk added in between
    // stays unknown and the count remains 3.
    QVERIFY(backend.initialize());
    QCOMPARE(backend.chunkCount(), 3);
}

void TestChannelBackend::initializeLeavesOutSizesThatDoNotFit()
{
    MemoryBackend backend;
    backend.store.insert(Timespan(0, 1), QByteArray(4, 'a'));
    backend.store.insert(Timespan(1, 2), QByteArray(4, 'b'));
    backend.store.insert(Timespan(2, 3), QByteArray(4, 'c'));
    // One more than the largest qint32. Only the listed size is faked; the stored bytes stay four
    // long.
    backend.listedSizes.insert(Timespan(1, 2), qint64(std::numeric_limits<qint32>::max()) + 1);
    backend.listedSizes.insert(Timespan(2, 3), -4);
    expectLog(QtWarningMsg, "has a size that does not fit: 2147483648");
    expectLog(QtWarningMsg, "has a size that does not fit: -4");
    QVERIFY(backend.initialize());
    // A bad entry is left out with a warning, and the rest of the index still loads.
    QCOMPARE(backend.chunkTimespans(), Spans{Timespan(0, 1)});
}

void TestChannelBackend::eraseWholeAxisUsesEraseAll_data()
{
    QTest::addColumn<Timespan>("span");
    QTest::newRow("infinite") << InfiniteTimespan;
    QTest::newRow("positive") << PositiveTimespan;
}

void TestChannelBackend::eraseWholeAxisUsesEraseAll()
{
    QFETCH(Timespan, span);
    auto backend = backendWith({{0, 2}, {2, 4}});
    QVERIFY(backend->write(InfiniteTimespan));
    QVERIFY(backend->erase(span));
    QCOMPARE(backend->eraseAllCalls, 1);
    // The chunks must not be erased one by one as well; the whole storage is emptied in a single
    // step.
    QCOMPARE(backend->eraseChunkCalls, 0);
    QVERIFY(backend->isEmpty());
    QVERIFY(backend->store.isEmpty());
    QCOMPARE(backend->beginEraseCalls, 1);
    QCOMPARE(backend->endEraseCalls, 1);

    auto cleared = backendWith({{0, 2}});
    QCOMPARE(cleared->clear(), InfiniteTimespan);
    cleared->failErase = true;
    // clear() returns the infinite span on success, so the null span is the sign that the storage
    // refused.
    QVERIFY(cleared->clear().isNull());
}

void TestChannelBackend::eraseRangeRemovesItEvenWhenStorageFails()
{
    auto backend = backendWith({{0, 2}, {2, 4}, {4, 6}, {6, 8}});
    backend->failErase = true;
    // [2, 5] touches [2, 4] and [4, 6]. Chunks are erased whole, so the time from 5 to 6 goes too.
    QVERIFY(!backend->erase(Timespan(2, 5)));
    // Every chunk of the range was tried.
    QCOMPARE(backend->eraseChunkCalls, 2);
    // The chunks leave the index although the storage kept them; the false result is what tells
    // the caller.
    QCOMPARE(backend->chunkTimespans(), (Spans{{0, 2}, {6, 8}}));
    QCOMPARE(backend->chunkTimestamps(), (QList<double>{0, 6}));
}

void TestChannelBackend::writeWithNothingLoaded()
{
    MemoryBackend backend;
    backend.store.insert(Timespan(0, 2), QByteArray(4, 'a'));
    backend.initialize();
    // The index knows [0, 2], but its data are not in memory, so there is nothing to write and the
    // call succeeds.
    QVERIFY(backend.write(InfiniteTimespan));
    QCOMPARE(backend.writeChunkCalls, 0);
    QCOMPARE(backend.beginWriteCalls, 1);
    QCOMPARE(backend.endWriteCalls, 1);

    auto failing = backendWith({{0, 2}, {2, 4}, {4, 6}});
    failing->failWrite = true;
    QVERIFY(!failing->write(InfiniteTimespan));
    // The first failure ends the batch.
    QCOMPARE(failing->writeChunkCalls, 1);
    QCOMPARE(failing->endWriteCalls, 1);
}

void TestChannelBackend::readLoadsFromStorage()
{
    MemoryBackend backend;
    backend.store.insert(Timespan(0, 2), QByteArray(8, 'a'));
    backend.store.insert(Timespan(2, 4), QByteArray(8, 'b'));
    backend.initialize();
    backend.setChunkConstructor(&createChunk<FloatChunk>);
    QVERIFY(backend.read(Timespan(1, 3)));
    // The query covers only half of each chunk, but chunks are loaded whole.
    QCOMPARE(backend.cachedChunkTimespans(), (Spans{{0, 2}, {2, 4}}));
    const Chunk* second = backend.chunkAt(3);
    QVERIFY(second);
    QCOMPARE(*second->byteArray(), QByteArray(8, 'b'));
    QCOMPARE(second->dataType(), 2);
    // Data that came from storage count as stored, so they can be released again without a write.
    QVERIFY(backend.isChunkStored(Timespan(2, 4)));
    QCOMPARE(backend.beginReadCalls, 1);
    QCOMPARE(backend.endReadCalls, 1);

    // Loaded chunks are not read again.
    QVERIFY(backend.read(InfiniteTimespan));
    // Still the two calls of the first read.
    QCOMPARE(backend.readChunkCalls, 2);
}

void TestChannelBackend::readFailures()
{
    MemoryBackend backend;
    backend.store.insert(Timespan(0, 2), QByteArray(8, 'a'));
    backend.store.insert(Timespan(2, 4), QByteArray(8, 'b'));
    backend.initialize();
    expectLog(QtDebugMsg, "Chunk constructor is 0!");
    QVERIFY(!backend.read(InfiniteTimespan));
    // The missing constructor is noticed before the storage is opened, so there is no beginRead()
    // to be matched.
    QCOMPARE(backend.beginReadCalls, 0);

    backend.setChunkConstructor(
        [](const Timespan&, ByteArrayPtr, const Metadata&) { return ChunkPtr(); });
    expectLog(QtDebugMsg, "Chunk constructor created 0 object!");
    QVERIFY(!backend.read(InfiniteTimespan));
    // Here the storage was already open, and it must be closed although no chunk could be built.
    QCOMPARE(backend.endReadCalls, 1);

    backend.setChunkConstructor(&createChunk<FloatChunk>);
    backend.failRead = true;
    QVERIFY(!backend.read(InfiniteTimespan));
    QVERIFY(backend.cachedChunkTimespans().isEmpty());
    // Two chunks were asked for, but the first failure ends the read. The attempts before this one
    // never got as far as readChunk().
    QCOMPARE(backend.readChunkCalls, 1);
}

void TestChannelBackend::freeWithoutTimeoutReleasesAtOnce()
{
    auto backend = backendWith({{0, 2}, {2, 4}});
    QVERIFY(backend->write(InfiniteTimespan));
    QVERIFY(backend->free(Timespan(0, 2)));
    QCOMPARE(backend->cachedChunkTimespans(), Spans{Timespan(2, 4)});
    // The released chunk is still counted, because only its data left the memory.
    QCOMPARE(backend->chunkCount(), 2);

    // Loaded again from storage on demand.
    QVERIFY(backend->read(Timespan(0, 2)));
    QCOMPARE(*backend->chunkAt(1)->byteArray(), QByteArray(16, 'x'));
}

void TestChannelBackend::freeWithTimeoutReleasesAtTheFirstPassAfterIt()
{
    const qint64 timeout = 50;
    auto backend = backendWith({{0, 2}}, timeout);
    QVERIFY(backend->write(InfiniteTimespan));
    QElapsedTimer clock;
    // Started before free(), so the measured time is never shorter than the age of the schedule. A
    // reading below the time-out thus proves that the pass ran too early to release.
    clock.start();
    QVERIFY(backend->free(InfiniteTimespan));
    QCOMPARE(backend->cachedChunkTimespans(), Spans{Timespan(0, 2)});
    // False releases only what is due; true, used in other tests, ignores the time-out.
    backend->releaseScheduledChunks(false);
    // The pass can only keep the chunk when it really ran within the time-out.
    if (clock.elapsed() < timeout)
        QCOMPARE(backend->cachedChunkTimespans(), Spans{Timespan(0, 2)});
    QTest::qWait(int(timeout) + 20);
    backend->releaseScheduledChunks(false);
    QVERIFY(backend->cachedChunkTimespans().isEmpty());
}

void TestChannelBackend::readCancelsAScheduledRelease()
{
    const qint64 timeout = 30;
    auto backend = backendWith({{0, 2}}, timeout);
    QVERIFY(backend->write(InfiniteTimespan));
    QVERIFY(backend->free(InfiniteTimespan));
    // The chunk is still in memory, so this loads nothing; it only shows that the data are wanted
    // again and drops the schedule.
    QVERIFY(backend->read(InfiniteTimespan));
    QTest::qWait(int(timeout) + 20);
    backend->releaseScheduledChunks(false);
    QCOMPARE(backend->cachedChunkTimespans(), Spans{Timespan(0, 2)});
    // Even a pass that ignores the time-out finds nothing to release, so the schedule is really
    // gone and not just postponed.
    backend->releaseScheduledChunks(true);
    QCOMPARE(backend->cachedChunkTimespans(), Spans{Timespan(0, 2)});
}

void TestChannelBackend::nullBackendNotReleasableNeverDrops()
{
    // The two values take the two ways to a release: 0 asks in free() itself, 10 asks in the later
    // pass.
    for (qint64 timeout : {qint64(0), qint64(10)}) {
        NullBackend backend(ChannelKey(), false, timeout);
        backend.initialize();
        QVERIFY(backend.append(chunk(0, 1)));
        // free() reports success although the backend refuses the release and the chunk stays.
        QVERIFY(backend.free(InfiniteTimespan));
        backend.releaseScheduledChunks(true);
        QCOMPARE(backend.cachedChunkTimespans(), Spans{Timespan(0, 1)});
    }
}

void TestChannelBackend::unstoredChunkIsNeverReleased()
{
    auto backend = backendWith({{0, 2}}, 10);
    backend->failWrite = true;
    QVERIFY(!backend->write(InfiniteTimespan));
    QVERIFY(!backend->isChunkStored(Timespan(0, 2)));

    QVERIFY(backend->free(InfiniteTimespan));
    QTest::qWait(30);
    // The time-out has passed, so only the failed write can be what holds the chunk back.
    backend->releaseScheduledChunks(false);
    QCOMPARE(backend->cachedChunkTimespans(), Spans{Timespan(0, 2)});
    backend->releaseScheduledChunks(true);
    QCOMPARE(backend->cachedChunkTimespans(), Spans{Timespan(0, 2)});

    // Once written it may go, and it comes back from storage intact.
    backend->failWrite = false;
    QVERIFY(backend->write(InfiniteTimespan));
    // There is no second free(): the refused passes left the schedule in place, and it takes
    // effect once the chunk is stored.
    backend->releaseScheduledChunks(true);
    QVERIFY(backend->cachedChunkTimespans().isEmpty());
    QVERIFY(backend->read(InfiniteTimespan));
    QCOMPARE(*backend->chunkAt(1)->byteArray(), QByteArray(16, 'x'));

    // New data in a stored entry is unstored again.
    QVERIFY(backend->appendReplaceInsert(chunk(0, 2, 4, 'y')));
    // The store still has the old bytes under this span. Releasing the chunk now would bring back
    // 'x' in place of 'y' on the next read.
    QVERIFY(!backend->isChunkStored(Timespan(0, 2)));
    auto immediate = backendWith({{0, 2}});
    QVERIFY(immediate->free(InfiniteTimespan));
    QCOMPARE(immediate->cachedChunkTimespans(), Spans{Timespan(0, 2)});
}

void TestChannelBackend::failedCommitCountsAsNotStored()
{
    auto backend = backendWith({{0, 2}, {2, 4}});
    backend->failEndWrite = true;
    QVERIFY(!backend->write(InfiniteTimespan));
    // Both chunks were handed over without an error. Only the closing endWrite() failed, and that
    // is enough for neither to count as stored.
    QCOMPARE(backend->writeChunkCalls, 2);
    QVERIFY(!backend->isChunkStored(Timespan(0, 2)));
    QVERIFY(backend->free(InfiniteTimespan));
    QCOMPARE(backend->cachedChunkTimespans(), (Spans{{0, 2}, {2, 4}}));

    backend->failEndWrite = false;
    QVERIFY(backend->write(InfiniteTimespan));
    QVERIFY(backend->isChunkStored(Timespan(0, 2)));

    // A failed rewrite may have left storage half written: the data stays in memory.
    backend->failEndWrite = true;
    QVERIFY(!backend->write(Timespan(2, 4)));
    QVERIFY(!backend->isChunkStored(Timespan(2, 4)));
    // Only the chunks of the failed write lose their stored state; [0, 2] was not part of it.
    QVERIFY(backend->isChunkStored(Timespan(0, 2)));
    backend->failEndWrite = false;
    backend->failWrite = true;
    QVERIFY(!backend->write(Timespan(0, 2)));
    QVERIFY(!backend->isChunkStored(Timespan(0, 2)));
    QVERIFY(backend->free(InfiniteTimespan));
    QCOMPARE(backend->cachedChunkTimespans(), (Spans{{0, 2}, {2, 4}}));
}

void TestChannelBackend::chunksAfterAFailedWriteCountAsFailed()
{
    // The first write of the batch fails and the batch stops: the chunks behind it were never
    // written either, and a retry must take them too.
    auto backend = backendWith({{0, 2}, {2, 4}, {4, 6}});
    backend->failWrite = true;
    QVERIFY(!backend->write(InfiniteTimespan));
    QCOMPARE(backend->writeChunkCalls, 1);
    // Only one chunk was tried, but the two behind it count as failed too.
    QCOMPARE(backend->failedChunkCount(), 3);
    backend->failWrite = false;
    QVERIFY(backend->writeFailedChunks());
    QCOMPARE(backend->failedChunkCount(), 0);
    QCOMPARE(backend->store.keys(), (Spans{{0, 2}, {2, 4}, {4, 6}}));
}

void TestChannelBackend::scheduledReleaseFollowsItsChunk()
{
    // The long time-out keeps the release from falling due during the test, so what is released
    // below comes from the forced passes.
    auto backend = backendWith({{0, 1}, {2, 3}, {4, 5}, {6, 7}}, 1000);
    QVERIFY(backend->write(InfiniteTimespan));
    QVERIFY(backend->free(Timespan(4, 5)));

    // Positions shift under the scheduled chunk both ways.
    QVERIFY(backend->appendReplaceInsert(chunk(1, 2)));
    // Stored so that it could be released. Otherwise its survival below would not show that the
    // schedule points at the right chunk.
    QVERIFY(backend->write(Timespan(1, 2)));
    QVERIFY(backend->erase(Timespan(0, 1)));
    QVERIFY(backend->erase(Timespan(2, 3)));
    QCOMPARE(backend->chunkTimespans(), (Spans{{1, 2}, {4, 5}, {6, 7}}));

    // [4, 5] was scheduled at index 2, moved to 3 with the insertion and to 1 with the two
    // erasures. A schedule tied to the old position 2 would now release [6, 7].
    backend->releaseScheduledChunks(true);
    QCOMPARE(backend->cachedChunkTimespans(), (Spans{{1, 2}, {6, 7}}));

    // An erased scheduled chunk takes its schedule along.
    QVERIFY(backend->free(Timespan(6, 7)));
    QVERIFY(backend->erase(Timespan(6, 7)));
    QVERIFY(backend->appendReplaceInsert(chunk(6, 7)));
    // The new chunk has the span of the erased one and is stored, so only the missing schedule can
    // keep it in memory.
    QVERIFY(backend->write(Timespan(6, 7)));
    backend->releaseScheduledChunks(true);
    QCOMPARE(backend->cachedChunkTimespans(), (Spans{{1, 2}, {6, 7}}));
}

// A releasable NullBackend lets a chunk go without having it anywhere else. The span stays in the
// index, so callers have to be ready for a known span whose data cannot be read back.
void TestChannelBackend::droppedNullBackendChunkReadsAsFailure()
{
    NullBackend backend(ChannelKey(), true, 0);
    backend.initialize();
    backend.setChunkConstructor(&createChunk<FloatChunk>);
    QVERIFY(backend.append(chunk(0, 1)));
    QVERIFY(backend.free(InfiniteTimespan));
    QVERIFY(backend.cachedChunkTimespans().isEmpty());
    QCOMPARE(backend.chunkCount(), 1);

    QVERIFY(!backend.read(InfiniteTimespan));
    // Starts as true so that the check below proves chunkAt() has written the flag.
    bool loaded = true;
    QVERIFY(backend.chunkAt(0.5, &loaded) == nullptr);
    QVERIFY(!loaded);
}

QTEST_GUILESS_MAIN(TestChannelBackend)
#include "tst_channelbackend.moc"
