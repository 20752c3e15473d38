/*
 * Exercises a channel of PD events, which enter through addEvents, appendChunk or stored chunks
 * read by initialize, receive an index and an id, and are then found by id, index span or time.
 * Indices double as chunk spans with an exclusive end, so Timespan(0, 3) covers events 0, 1 and 2.
 * Ids come from one counter shared by the channels, so tests compare ids with each other and not
 * with fixed numbers. The two channel helpers return null when initialization fails, which callers
 * check first.
 */
#include "data/channels/nullbackend.h"
#include "data/channels/pdeventchannel.h"
#include "devices/idcounter.h"
#include "pdeventstorebackend.h"

#include <QRegularExpression>
#include <QtTest>

#include <cstring>
#include <limits>
#include <memory>

namespace {

using Stored = QList<QPair<Timespan, QByteArray>>;

PdLocEvent makeEvent(double amplitude, double time = 0.0)
{
    PdLocEvent event;
    event.setAmplitude(amplitude);
    event.setTime(time);
    return event;
}

// Event i gets firstAmplitude + i as both amplitude and time, so an amplitude read back tells
// which event was found: makeEvents(2, 10) gives 10 and 11.
QList<PdLocEvent> makeEvents(int count, double firstAmplitude = 0.0)
{
    QList<PdLocEvent> events;
    for (int i = 0; i < count; ++i)
        events.append(makeEvent(firstAmplitude + i, firstAmplitude + i));
    return events;
}

// Lays the events out as a chunk holds them, 96 bytes each without gaps, so record p starts at
// byte p * 96.
QByteArray records(const QList<PdLocEvent>& events)
{
    QByteArray bytes;
    for (const PdLocEvent& event : events)
        bytes.append(reinterpret_cast<const char*>(&event), int(sizeof(PdLocEvent)));
    return bytes;
}

ChannelInfo eventInfo(double sampleRate = 1.0)
{
    ChannelInfo info;
    info.id = 7;
    // Must equal the data type of PdEventChunk, or appendChunk would refuse event chunks.
    info.type = 3;
    info.semantic = 10001;
    info.sampleRate = sampleRate;
    return info;
}

// An initialized channel whose events stay in memory.
std::unique_ptr<PdEventChannel> memoryChannel()
{
    auto channel = std::make_unique<PdEventChannel>(
        eventInfo(), DataContainerUuid(QUuid::createUuid()), ManagedDeviceUuid(),
        new NullBackend(ChannelKey(), false, 0));
    if (!channel->initialize())
        return nullptr;
    return channel;
}

// An initialized channel over stored chunks; null when initialization fails.
std::unique_ptr<PdEventChannel> storedChannel(const Stored& stored,
                                              PdEventStoreBackend** backendOut = nullptr)
{
    auto* backend = new PdEventStoreBackend(stored);
    // Set before initialization, so the caller's pointer is filled even when the function returns
    // null.
    if (backendOut)
        *backendOut = backend;
    auto channel = std::make_unique<PdEventChannel>(
        eventInfo(), DataContainerUuid(QUuid::createUuid()), ManagedDeviceUuid(), backend);
    if (!channel->initialize())
        return nullptr;
    return channel;
}

const PdEventChunk* chunkOf(const PdEventChannel& channel, int index)
{
    // A span of one index meets at most one chunk, since chunks do not overlap. The chunk found
    // may cover more: index 1 can give the chunk for 0 to 3.
    const QList<const Chunk*> chunks = channel.chunksIn(Timespan(index, index + 1));
    return chunks.isEmpty() ? nullptr : dynamic_cast<const PdEventChunk*>(chunks.first());
}

QList<PdEventId> idsOf(const PdEventChannel& channel, QList<int>* indices = nullptr)
{
    // Removed events are left out, so a position in this list is not an index. With event 1 of
    // three removed, the list has two ids and indices holds 0 and 2.
    QList<PdEventId> ids;
    for (const PdEventWithId& event : channel.events(indices))
        ids.append(event.second);
    return ids;
}

void expectLog(QtMsgType type, const QString& text)
{
    // Escaping makes dots and brackets in the text match literally; the pattern is not anchored,
    // so a part of the message is enough.
    QTest::ignoreMessage(type, QRegularExpression(QRegularExpression::escape(text)));
}

} // namespace

class TestPdEventChannel : public QObject
{
    Q_OBJECT
private slots:
    void addEventsTakesConsecutiveIndicesAndIds();
    void unknownIdFindsNothing();
    void setEventReplacesTheRecordAndKeepsIds();
    void setEventsCopiesEachChunkOnce();
    void removedEventStaysMarkedAndLaterEventsAreKept();
    void eventsInLooksAtEveryIndexTheSpanTouches();
    void eventsInTimeSelectsByFirstPulse();
    void eventsInTimeFollowsChunksLoadedLater();
    void spanLongerThanRecordsReadsNothingPastThem();
    void overlappingStoredChunksFailInitialization();
    void storedSpanThatIsNoIndexRangeFailsInitialization();
    void idsAreUniqueAcrossThreads();
    void everyInitializationHandsOutNewIds();
    void readAndWriteCoverAllChunks();
    void appendChunkAddsRecordsAsNewEvents_data();
    void appendChunkAddsRecordsAsNewEvents();
    void clearStartsIndicesAgain();
    void timespanOf_data();
    void timespanOf();
};

void TestPdEventChannel::addEventsTakesConsecutiveIndicesAndIds()
{
    auto channel = memoryChannel();
    QVERIFY(channel);
    QCOMPARE(channel->addEvents(makeEvents(3)), Timespan(0, 3));

    QList<int> indices;
    const QList<PdEventId> ids = idsOf(*channel, &indices);
    QCOMPARE(indices, (QList<int>{0, 1, 2}));
    QCOMPARE(ids.size(), 3);
    // Only the distance between ids is fixed, since earlier tests have already taken numbers from
    // the shared counter.
    QCOMPARE(ids.at(1).id(), ids.at(0).id() + 1);
    QCOMPARE(ids.at(2).id(), ids.at(0).id() + 2);
    QCOMPARE(channel->chunkTimespans(), QList<Timespan>{Timespan(0, 3)});
    // Three records of 96 bytes make 288.
    QCOMPARE(chunkOf(*channel, 0)->dataSize(), 288);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(channel->indexOf(ids.at(i)), i);

    QCOMPARE(channel->addEvents(makeEvents(2)), Timespan(3, 5));
    QCOMPARE(channel->chunkCount(), 2);
    // No events give an invalid span, not an empty one at the next index.
    QVERIFY(!channel->addEvents({}).isValid());
}

void TestPdEventChannel::unknownIdFindsNothing()
{
    auto channel = memoryChannel();
    QVERIFY(channel);
    channel->addEvents(makeEvents(2));
    // Ids count up one by one from a small start, so the largest int is not reached in this run.
    const PdEventId neverGiven(std::numeric_limits<int>::max());
    QVERIFY(!channel->event(neverGiven));
    QCOMPARE(channel->indexOf(neverGiven), -1);
    expectLog(QtDebugMsg, "Event with id is not registered");
    // A null span tells the caller that nothing changed.
    QVERIFY(channel->setEvent(neverGiven, makeEvent(9)).isNull());
    QVERIFY(channel->removeEvent(neverGiven).isNull());
}

void TestPdEventChannel::setEventReplacesTheRecordAndKeepsIds()
{
    auto channel = memoryChannel();
    QVERIFY(channel);
    channel->addEvents(makeEvents(3));
    const QList<PdEventId> ids = idsOf(*channel);

    const PdLocEvent replacement = makeEvent(42.0, 7.5);
    QCOMPARE(channel->setEvent(ids.at(1), replacement), Timespan(1, 2));

    // Fetched after the edit, so the checks see the chunk the channel holds now.
    const PdEventChunk* chunk = chunkOf(*channel, 1);
    QVERIFY(chunk);
    // The returned span names only the changed index, 1 to 2, while the chunk keeps its full span.
    QCOMPARE(chunk->timespan(), Timespan(0, 3));
    // Record 1 occupies bytes 96 to 191; the record before it must stay as it was, byte for byte.
    QCOMPARE(chunk->byteArray()->mid(96, 96), records({replacement}));
    QCOMPARE(chunk->byteArray()->left(96), records({makeEvent(0, 0)}));
    for (int p = 0; p < 3; ++p) {
        QCOMPARE(chunk->eventId(p), ids.at(p));
        QCOMPARE(channel->indexOf(ids.at(p)), p);
    }
    QVERIFY(channel->event(ids.at(1)));
    QCOMPARE(channel->event(ids.at(1))->amplitude(), 42.0);
}

void TestPdEventChannel::setEventsCopiesEachChunkOnce()
{
    auto channel = memoryChannel();
    QVERIFY(channel);
    channel->addEvents(makeEvents(3));
    channel->addEvents(makeEvents(2, 10));
    const QList<PdEventId> ids = idsOf(*channel);

    const PdEventId unknown(std::numeric_limits<int>::max());
    expectLog(QtDebugMsg, "Event with id is not registered");
    // The list touches both chunks, holds an unknown id that is skipped, and names the first event
    // twice, where the later amplitude 54 wins over 50. The result runs from the lowest changed
    // index 0 to the end of the highest, 3, and so also covers index 1, which did not change.
    const Timespan changed = channel->setEvents({{ids.at(0), makeEvent(50)},
                                                 {unknown, makeEvent(51)},
                                                 {ids.at(2), makeEvent(52)},
                                                 {ids.at(3), makeEvent(53)},
                                                 {ids.at(0), makeEvent(54)}});
    QCOMPARE(changed, Timespan(0, 4));
    // Indices 1 and 4 are not in the list and keep the amplitudes 1 and 11 from makeEvents.
    const QList<double> expected{54, 1, 52, 53, 11};
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(channel->event(ids.at(i))->amplitude(), expected.at(i));
        QCOMPARE(channel->indexOf(ids.at(i)), i);
    }
    QCOMPARE(chunkOf(*channel, 0)->timespan(), Timespan(0, 3));
    QCOMPARE(chunkOf(*channel, 3)->timespan(), Timespan(3, 5));
    QVERIFY(channel->setEvents({}).isNull());
}

void TestPdEventChannel::removedEventStaysMarkedAndLaterEventsAreKept()
{
    auto channel = storedChannel({});
    QVERIFY(channel);
    channel->addEvents(makeEvents(3));
    const QList<PdEventId> ids = idsOf(*channel);

    QCOMPARE(channel->removeEvent(ids.at(1)), Timespan(1, 2));
    const PdEventChunk* chunk = chunkOf(*channel, 1);
    QVERIFY(chunk);
    // Removing does not shrink the chunk: the record stays in place and its first byte, at 96, is
    // set to 1. Later records keep their offsets and thus their indices.
    QCOMPARE(chunk->count(), 3);
    QCOMPARE(int(chunk->byteArray()->at(96)), 1);
    QVERIFY(!channel->event(ids.at(1)));
    QCOMPARE(idsOf(*channel), (QList<PdEventId>{ids.at(0), ids.at(2)}));

    // The freed index lies inside a stored chunk: handing it out again would make the new chunk
    // overlap that one and every later event would be refused.
    QCOMPARE(channel->addEvents(makeEvents(2, 10)), Timespan(3, 5));
    QCOMPARE(channel->addEvents(makeEvents(1, 20)), Timespan(5, 6));
    QList<int> indices;
    const QList<PdEventId> after = idsOf(*channel, &indices);
    // Index 1 remains a gap, so after.at(2) is the event at index 3, the first with amplitude 10,
    // and after.at(4) is the one at index 5.
    QCOMPARE(indices, (QList<int>{0, 2, 3, 4, 5}));
    QCOMPARE(channel->event(after.at(2))->amplitude(), 10.0);
    QCOMPARE(channel->event(after.at(4))->amplitude(), 20.0);
}

void TestPdEventChannel::eventsInLooksAtEveryIndexTheSpanTouches()
{
    auto channel = memoryChannel();
    QVERIFY(channel);
    channel->addEvents(makeEvents(2));
    channel->addEvents(makeEvents(3, 2));

    // The begin 1.7 is rounded down to 1 and the end 3.2 up to 4, which gives indices 1, 2 and 3
    // across the chunk border at 2. Amplitudes equal indices here, so the loop can check both.
    const PdEventAtList found = channel->eventsIn(Timespan(1.7, 3.2));
    QCOMPARE(found.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(found.at(i).second, Timespan(i + 1, i + 2));
        QCOMPARE(found.at(i).first->amplitude(), double(i + 1));
    }
    QCOMPARE(channel->eventsIn(InfiniteTimespan).size(), 5);
    // The last chunk ends at 5, exclusive, so a span beginning there finds nothing.
    QVERIFY(channel->eventsIn(Timespan(5, 9)).isEmpty());
}

void TestPdEventChannel::eventsInTimeSelectsByFirstPulse()
{
    auto channel = memoryChannel();
    QVERIFY(channel);
    channel->addEvents({makeEvent(1, 0.5), makeEvent(2, 1.5), makeEvent(3, 2.5)});
    // The argument is in event time, where 1.5 and 2.5 lie within 1.0 to 3.0. The spans in the
    // result are still index spans.
    const PdEventAtList found = channel->eventsInTime(Timespan(1.0, 3.0));
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).second, Timespan(1, 2));
    QCOMPARE(found.at(1).first->amplitude(), 3.0);
}

void TestPdEventChannel::eventsInTimeFollowsChunksLoadedLater()
{
    // Reads that load nothing keep the time index; one that brings in a chunk must extend it.
    auto* backend = new PdEventStoreBackend(
        {{Timespan(0, 2), records({makeEvent(1, 0.5), makeEvent(2, 1.5)})}});
    // Built by hand because storedChannel() returns null after a failed initialization, and this
    // test goes on with just such a channel.
    PdEventChannel channel(eventInfo(), DataContainerUuid(QUuid::createUuid()), ManagedDeviceUuid(),
                           backend);
    backend->failReads = true;
    QVERIFY(!channel.initialize());
    expectLog(QtWarningMsg, "Event chunk is not in cache!");
    channel.addEvents({makeEvent(3, 2.5)});
    // The stored chunk is known but not loaded, so only the event just added, at 2.5, is found.
    QCOMPARE(channel.eventsInTime(Timespan(0.0, 3.0)).size(), 1);

    backend->failReads = false;
    // This read brings in events that are earlier than the one already indexed, so the time index
    // must put them in front: amplitude 1 comes first.
    QVERIFY(channel.read(InfiniteTimespan));
    const PdEventAtList found = channel.eventsInTime(Timespan(0.0, 3.0));
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).first->amplitude(), 1.0);
    // Nothing is left to load here, and the index must still answer correctly: only 1.5 lies
    // within 1.0 to 2.0.
    QVERIFY(channel.read(InfiniteTimespan));
    QCOMPARE(channel.eventsInTime(Timespan(1.0, 2.0)).size(), 1);
}

void TestPdEventChannel::spanLongerThanRecordsReadsNothingPastThem()
{
    // A damaged or imported file: the span claims five events, the chunk holds three.
    PdEventStoreBackend* backend = nullptr;
    auto channel = storedChannel({{Timespan(0, 5), records(makeEvents(3))}}, &backend);
    QVERIFY(channel);
    const PdEventChunk* chunk = chunkOf(*channel, 0);
    QVERIFY(chunk);
    // The count follows from the bytes, 288 / 96 = 3, not from the span. Positions 3 and 4 lie
    // inside the claimed span but past the records, so they give null, as does -1.
    QCOMPARE(chunk->count(), 3);
    QVERIFY(chunk->event(2));
    QVERIFY(!chunk->event(3));
    QVERIFY(!chunk->event(4));
    QVERIFY(!chunk->event(-1));

    QCOMPARE(channel->eventsIn(Timespan(0, 5)).size(), 3);
    QCOMPARE(channel->events().size(), 3);
    // New events go after the claimed span, never into it.
    QCOMPARE(channel->addEvents(makeEvents(1)), Timespan(5, 6));
}

void TestPdEventChannel::overlappingStoredChunksFailInitialization()
{
    // Both chunks claim index 3, and an index can belong to one event only.
    expectLog(QtWarningMsg, "Can't acquire event index");
    expectLog(QtDebugMsg, "Could not acquire event index. Indices should not overlap.");
    QVERIFY(!storedChannel(
        {{Timespan(0, 4), records(makeEvents(4))}, {Timespan(3, 5), records(makeEvents(2))}}));
}

void TestPdEventChannel::storedSpanThatIsNoIndexRangeFailsInitialization()
{
    // Converting such a begin to an index would be out of range.
    expectLog(QtDebugMsg, "Chunk span is no event index range:");
    // Doubles near 1e300 are spaced far wider than 2, so begin and end are even the same value
    // here.
    QVERIFY(!storedChannel({{Timespan(1e300, 1e300 + 2), records(makeEvents(2))}}));
}

void TestPdEventChannel::idsAreUniqueAcrossThreads()
{
    // A counter of its own shows the start at 1, whatever the shared one has already handed out.
    IdCounter fresh;
    QCOMPARE(fresh.next(), 1);
    QCOMPARE(fresh.next(), 2);

    constexpr int threadCount = 4;
    constexpr int perThread = 20000;
    // The outer vector gets its full size before the threads start, and each thread appends only
    // to its own inner vector. The counter is thus the only thing they share; copying the outer
    // vector meanwhile would make taken[t] detach.
    QVector<QVector<qint64>> taken(threadCount);
    QList<QThread*> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.append(QThread::create([&taken, t] {
            for (int i = 0; i < perThread; ++i)
                taken[t].append(PdEventChannel::idCounter().next());
        }));
        threads.last()->start();
    }
    QSet<qint64> all;
    for (int t = 0; t < threadCount; ++t) {
        // The wait must come before the vector is read, since the thread is still appending until
        // then.
        QVERIFY(threads.at(t)->wait(30000));
        delete threads.at(t);
        for (qint64 id : qAsConst(taken[t]))
            all.insert(id);
    }
    // The set drops duplicates, so 4 * 20000 = 80000 entries mean that no id was given twice.
    QCOMPARE(all.size(), threadCount * perThread);
}

void TestPdEventChannel::everyInitializationHandsOutNewIds()
{
    const Stored stored{{Timespan(0, 2), records(makeEvents(2))},
                        {Timespan(2, 3), records(makeEvents(1, 5))}};
    auto first = storedChannel(stored);
    QVERIFY(first);
    const QList<PdEventId> firstIds = idsOf(*first);
    QCOMPARE(firstIds.size(), 3);

    auto reloaded = storedChannel(stored);
    QVERIFY(reloaded);
    const QList<PdEventId> reloadedIds = idsOf(*reloaded);
    QCOMPARE(reloadedIds.size(), 3);
    // Both channels read the same bytes, but ids are handed out on loading. An id kept from one
    // channel must therefore find nothing in another, rather than the wrong event.
    for (const PdEventId& id : firstIds) {
        QVERIFY(!reloadedIds.contains(id));
        QVERIFY(!reloaded->event(id));
    }

    // Initializing the same channel again gives its events new ids as well.
    QVERIFY(first->initialize());
    const QList<PdEventId> again = idsOf(*first);
    QCOMPARE(again.size(), 3);
    // The indices come out the same as before, while the old ids are forgotten and give -1.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(again.at(i) != firstIds.at(i));
        QCOMPARE(first->indexOf(again.at(i)), i);
        QCOMPARE(first->indexOf(firstIds.at(i)), -1);
    }
}

void TestPdEventChannel::readAndWriteCoverAllChunks()
{
    PdEventStoreBackend* backend = nullptr;
    auto channel = storedChannel(
        {{Timespan(0, 2), records(makeEvents(2))}, {Timespan(2, 4), records(makeEvents(2))}},
        &backend);
    QVERIFY(channel);
    // Initialization reads each stored chunk by its whole span.
    QCOMPARE(backend->readSpans, (QList<Timespan>{Timespan(0, 2), Timespan(2, 4)}));
    channel->addEvents(makeEvents(1));
    // The request covers only half of the first event, yet all three chunks are written, including
    // the new one at 4 to 5.
    QVERIFY(channel->write(Timespan(0, 0.5)));
    QCOMPARE(backend->written.keys(),
             (QList<Timespan>{Timespan(0, 2), Timespan(2, 4), Timespan(4, 5)}));
    QVERIFY(channel->read(Timespan(3, 3.5)));
    // Freeing never drops PD events.
    QVERIFY(channel->free(InfiniteTimespan));
    QCOMPARE(channel->cachedChunkTimespans().size(), 3);
}

void TestPdEventChannel::appendChunkAddsRecordsAsNewEvents_data()
{
    QTest::addColumn<ChunkPtr>("chunk");
    QTest::addColumn<Timespan>("expected");

    // The chunk claims 100 to 102, but its two events get the next free indices, 0 and 1.
    QTest::newRow("events, own span ignored")
        << createChunk<PdEventChunk>(Timespan(100, 102),
                                     makeSharedByteArray(records(makeEvents(2))), Metadata())
        << Timespan(0, 2);
    QTest::newRow("null") << ChunkPtr() << Timespan();
    // Float samples read as PD events would be stored as nonsense events.
    QTest::newRow("float samples")
        << createChunk<FloatChunk>(Timespan(0, 1), makeSharedByteArray(QByteArray(192, 'x')),
                                   Metadata())
        << Timespan();
}

void TestPdEventChannel::appendChunkAddsRecordsAsNewEvents()
{
    QFETCH(ChunkPtr, chunk);
    QFETCH(Timespan, expected);
    auto channel = memoryChannel();
    QVERIFY(channel);
    // The null row has no data type to ask for, and no warning is registered for it.
    if (chunk && chunk->dataType() != 3)
        expectLog(QtWarningMsg, "Chunk data type is not equal to channel data type!");
    QCOMPARE(channel->appendChunk(chunk), expected);
    QCOMPARE(channel->events().size(), expected.isValid() ? int(expected.length()) : 0);
}

void TestPdEventChannel::clearStartsIndicesAgain()
{
    auto channel = memoryChannel();
    QVERIFY(channel);
    channel->addEvents(makeEvents(3));
    // The infinite span reports that everything changed. Unlike removing events, clearing makes
    // their indices available again.
    QCOMPARE(channel->clear(), InfiniteTimespan);
    QVERIFY(channel->events().isEmpty());
    QCOMPARE(channel->addEvents(makeEvents(1)), Timespan(0, 1));
}

void TestPdEventChannel::timespanOf_data()
{
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<double>("begin");
    QTest::addColumn<Timespan>("expected");

    QTest::newRow("two events") << 1.0 << 192 << 2.0 << Timespan(2, 4);
    // 100 bytes hold one whole record, which lasts 1 / 2.0 = 0.5.
    QTest::newRow("partial record ignored") << 2.0 << 100 << 0.0 << Timespan(0, 0.5);
    // Without a whole event the span is null, not an empty one at 2.
    QTest::newRow("no bytes") << 1.0 << 0 << 2.0 << Timespan();
    QTest::newRow("no sample rate") << 0.0 << 96 << 0.0 << Timespan();
    QTest::newRow("begin not finite")
        << 1.0 << 96 << std::numeric_limits<double>::quiet_NaN() << Timespan();
}

void TestPdEventChannel::timespanOf()
{
    QFETCH(double, sampleRate);
    QFETCH(int, bytes);
    QFETCH(double, begin);
    QFETCH(Timespan, expected);
    // Neither a backend nor initialize() is needed, since the span follows from the arguments, the
    // record size and the sample rate.
    const PdEventChannel channel(eventInfo(sampleRate), DataContainerUuid(), ManagedDeviceUuid());
    const Timespan span = channel.timespanOf(bytes, begin);
    QCOMPARE(span, expected);
    QCOMPARE(span.isNull(), expected.isNull());
}

QTEST_GUILESS_MAIN(TestPdEventChannel)
#include "tst_pdeventchannel.moc"
