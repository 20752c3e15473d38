/*
 * Drives a Corvane device object by hand and checks what it publishes: parameter values go into
 * its store as a connected device would report them, and sample slices go straight to its slots.
 * The data path needs an order: identification, initMuxInputs(), the multiplexer report, a
 * recording period in parameter 1015, activateHwChannels(), and only then slices. The hardware
 * channel map turns a slice's hardware channel into a channel id, that channel's creator gathers
 * the samples, and the finished chunk is announced with a token for takeChannelData(). Every test
 * function and data row gets a new device, while one recording log serves the whole run.
 */
#include "../../core/coretestsupport.h"

#include "core/corecontext.h"
#include "device/corvane.h"
#include "device/corvanechunkcreator.h"

#include <QtTest>

namespace {

using Entries = QList<QPair<int, int>>;

struct ChannelRow
{
    // Looked up by id, so the row order of the table carries no meaning for the test.
    int id;
    QString name;
    int semantic;
    // Decides the expected creator: 2 demands one for float samples, the table's other value, 6,
    // one that is not for floats.
    int type;
    QString unit;
    // In Hz. It also selects the expected slice period: 125e6 goes with 4096 ns, while 2e5 and 1e5
    // go with 1000000 ns.
    double sampleRate;
};

// The channel table as the device publishes it.
const QList<ChannelRow> channelTable = {
    {1000, "PD raw", 0, 2, "", 125e6},
    {1001, "PD filtered", 1, 2, "", 125e6},
    {1002, "System gating raw", 4, 2, "", 125e6},
    {1003, "System gating filtered", 0, 2, "", 125e6},
    {1005, "User gating raw", 4, 2, "", 125e6},
    {1006, "User gating filtered", 0, 2, "", 125e6},
    {1008, "Test voltage raw", 0, 2, "", 125e6},
    {1009, "Charge raw", 0, 2, "", 125e6},
    {1007, "User gating (PD) binary", 0, 6, "", 125e6},
    {1004, "System gating (PD) binary", 0, 6, "", 125e6},
    {1010, "Charge", 2, 2, "C", 2e5},
    {1011, "Test voltage", 3, 2, "V", 1e5},
    {1012, "User gating binary", 0, 6, "", 2e5},
    {1013, "System gating binary", 0, 6, "", 2e5},
    {1014, "Overflow filter information", 0, 6, "", 2e5},
    {1018, "Overflow ADC ch. 0 information", 5, 6, "", 2e5},
    {1019, "Overflow ADC ch. 1 information", 0, 6, "", 2e5},
    {1020, "Overflow ADC ch. 2 information", 0, 6, "", 2e5},
    {1021, "Overflow ADC ch. 3 information", 0, 6, "", 2e5},
    {1015, "Overflow ADC information", 0, 6, "", 2e5},
    {1016, "Digital gating 0", 0, 6, "", 2e5},
    {1017, "Digital gating 1", 0, 6, "", 2e5},
};

// A device identified as firmware (device version) 12, software 8, its multiplexer reported.
void identify(Corvane& device, uint firmware = 12)
{
    device.store()->update(1006, 8u, 0);
    device.store()->update(1007, 1u, 0);
    device.store()->update(1008, firmware, 0);
}

// The arguments start with the dual flag, but it is written last, after both inputs and the gating
// value. The tests call this after initMuxInputs().
void reportMuxer(Corvane& device, uint dual, uint gating, uint input0, uint input1)
{
    device.store()->update(1084, input0, 0);
    device.store()->update(1085, input1, 0);
    device.store()->update(1087, gating, 0);
    device.store()->update(1086, dual, 0);
}

// A chunk without data gives an empty vector. Otherwise four bytes make one float, so 4096 bytes
// become 1024 values.
QVector<float> floatsOf(const ChannelData& chunk)
{
    QVector<float> values(chunk.data ? chunk.data->size() / 4 : 0);
    if (chunk.data)
        memcpy(values.data(), chunk.data->constData(), size_t(chunk.data->size()));
    return values;
}

// A slice as the protocol side would deliver it. The type tag has to agree with the list that is
// filled, here floats. At 125 MHz a sample lasts 8 ns, so 512 samples span one slice period of
// 4096 ns.
TypeListWrapperPtr floatSlice(int samples, float value)
{
    TypeListWrapperPtr slice(new TypeListWrapper);
    slice->type = TypeListWrapper::Float;
    slice->floats = QVector<float>(samples, value);
    return slice;
}

} // namespace

// The device's channel table, multiplexer map, chunk sizes, trigger sources, status messages and
// data path, on a device without a connection.
class TestChannelTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once, before the first device exists, so type registration and log recording
        // already cover the construction of every device.
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    void init()
    {
        // Cleared before the device is built, so that messages from its construction and
        // initialize() still count in tests that expect no warnings.
        m_log->clear();
        m_device.reset(new Corvane);
        QVERIFY(m_device->initialize());
    }
    // Runs after each test function or row, even a failed one. Destroying the device also ends its
    // signal connections, whose lambdas refer to local variables of the function that has just
    // returned.
    void cleanup() { m_device.reset(); }

    void channelsFollowTheTable();
    void statusMessages_data();
    void statusMessages();
    void triggerSources_data();
    void triggerSources();
    void hardwareChannelMap_data();
    void hardwareChannelMap();
    void activationRoutesTheMap();
    void chunkSizesFollowTheRecordingPeriods();
    void periodsThatGiveNoSizeAreRefused_data();
    void periodsThatGiveNoSizeAreRefused();
    void slicesBecomeAnnouncedChunks();
    void channelsWithoutChunkSizeDropTheirData();
    void startDiscardsWhatWasLeft();

private:
    // Warnings recorded since the last clear(); counts therefore add up within a test unless it
    // clears the log itself.
    QStringList warnings() const { return m_log->texts(QxtLogger::WarningLevel); }
    RecordingEngine* m_log = nullptr;
    QScopedPointer<Corvane> m_device;
};

// Sorting makes the order of channels() irrelevant, but the ids must be exactly 1000 to 1021, each
// once: a duplicate or an extra id makes the lists differ.
void TestChannelTable::channelsFollowTheTable()
{
    QList<int> ids = m_device->channels();
    std::sort(ids.begin(), ids.end());
    QList<int> expected;
    for (int id = 1000; id <= 1021; ++id)
        expected.append(id);
    QCOMPARE(ids, expected);
    for (const ChannelRow& row : channelTable) {
        ChannelInfo info;
        QVERIFY(m_device->channelInfo(row.id, info));
        QCOMPARE(info.name, row.name);
        QCOMPARE(info.semantic, row.semantic);
        QCOMPARE(info.type, row.type);
        QCOMPARE(info.unit, row.unit);
        QCOMPARE(info.sampleRate, row.sampleRate);
        QCOMPARE(info.phaseId, 0);
        QVERIFY(!info.isTransient);
        // A creator of the channel's sample type and slice period.
        CorvaneChunkCreatorBase* creator = m_device->chunkCreator(row.id);
        QVERIFY(creator);
        // The cast yields null for a creator of another sample type, so this checks both
        // directions: float where the type is 2, and not float elsewhere.
        QCOMPARE(dynamic_cast<CorvaneChunkCreator<float>*>(creator) != nullptr, row.type == 2);
        QCOMPARE(creator->slicePeriod(), row.sampleRate > 1e6 ? quint64(4096) : quint64(1000000));
    }
}

void TestChannelTable::statusMessages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("-1001") << -1001 << 2 << "Connection is active";
    QTest::newRow("-1003") << -1003 << 0 << "Connection closed";
    QTest::newRow("-1006") << -1006 << 0
                           << "Measurement aborted. Check network connection, please.";
    QTest::newRow("-1007") << -1007 << 2 << "Connection to Corvane lost";
    QTest::newRow("-1008") << -1008 << 0 << "";
}

void TestChannelTable::statusMessages()
{
    QFETCH(int, code);
    QFETCH(int, type);
    QFETCH(QString, text);
    // Type and text are compared as one pair, so a right text with a wrong type still fails.
    QCOMPARE(m_device->statusMessage(code), qMakePair(type, text));
}

// Versions 11 and 12 lie on either side of the limit: below it the list is empty, from it on there
// are 13 sources. Version 22 shows that a higher version gets the same list.
void TestChannelTable::triggerSources_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("count");
    QTest::newRow("11") << 11 << 0;
    QTest::newRow("12") << 12 << 13;
    QTest::newRow("22") << 22 << 13;
}

void TestChannelTable::triggerSources()
{
    QFETCH(int, version);
    QFETCH(int, count);
    QList<Corvane::TriggerSources> emitted;
    connect(m_device.data(), &Corvane::setTriggerSources,
            [&emitted](const Corvane::TriggerSources& sources) { emitted.append(sources); });
    m_device->updateTriggerSources(quint8(version));
    // The signal comes exactly once even for version 11, where it carries an empty list, so
    // receivers can clear what they showed before.
    QCOMPARE(emitted.size(), 1);
    QCOMPARE(emitted.first().size(), count);
    if (count > 0) {
        QList<int> numbers;
        for (const auto& source : emitted.first())
            numbers.append(source.first);
        // The order is part of the check and is not numeric. Position 3 holds number 7, whose name
        // is compared next, and the last entry is number 68.
        QCOMPARE(numbers, (QList<int>{0, 4, 3, 7, 1, 5, 2, 6, 64, 65, 66, 67, 68}));
        QCOMPARE(emitted.first().at(3).second, QStringLiteral("Test voltage filtered"));
        QCOMPARE(emitted.first().last().second, QStringLiteral("Software trigger"));
    }
}

// The column pd lists only the entries that depend on firmware and multiplexer; the fixed ones for
// hardware channels 5 to 10 are added in the test.
void TestChannelTable::hardwareChannelMap_data()
{
    QTest::addColumn<uint>("firmware");
    QTest::addColumn<uint>("dual");
    QTest::addColumn<uint>("gating");
    QTest::addColumn<uint>("input0");
    QTest::addColumn<uint>("input1");
    QTest::addColumn<Entries>("pd");
    const Entries overflow = {{11, 1018}, {12, 1019}, {13, 1020}, {14, 1021}};
    // In dual mode the two inputs occupy hardware channels 3 and 4, and channel 0 is absent from
    // the map.
    QTest::newRow("dual 4 and 3") << 12u << 1u << 0u << 4u << 3u
                                  << (Entries{{3, 1001}, {4, 1008}} + overflow);
    // In single mode only input0 counts, here 0 for channel 1000. Gating adds hardware channels 1
    // and 2; the next row, with gating off, loses just these two.
    QTest::newRow("single 0 with gating")
        << 12u << 0u << 1u << 0u << 5u << (Entries{{0, 1000}, {1, 1004}, {2, 1007}} + overflow);
    QTest::newRow("single 0 without gating")
        << 12u << 0u << 0u << 0u << 5u << (Entries{{0, 1000}} + overflow);
    // 0x100 has a low byte of 0 and so means single mode: input 7 gives channel 1009 on hardware
    // channel 0, and input1 is ignored.
    QTest::newRow("dual flag in the low byte only")
        << 12u << 0x100u << 0u << 7u << 2u << (Entries{{0, 1009}} + overflow);
    // An unknown input keeps its hardware channel in the map with id -1 instead of dropping the
    // entry.
    QTest::newRow("unknown input") << 12u << 0u << 0u << 9u << 0u << (Entries{{0, -1}} + overflow);
    // With version 7 neither multiplexer nor overflow entries appear, although dual and gating are
    // both set.
    QTest::newRow("version 7") << 7u << 1u << 1u << 4u << 3u << Entries{};
}

void TestChannelTable::hardwareChannelMap()
{
    QFETCH(uint, firmware);
    QFETCH(uint, dual);
    QFETCH(uint, gating);
    QFETCH(uint, input0);
    QFETCH(uint, input1);
    QFETCH(Entries, pd);
    QVERIFY(m_device->hwChannelMap().isEmpty());
    identify(*m_device, firmware);
    // Called once the firmware version is in the store and before the multiplexer values arrive.
    m_device->initMuxInputs();
    reportMuxer(*m_device, dual, gating, input0, input1);
    QMap<int, int> expected = {{5, 1010}, {6, 1011}, {7, 1016}, {8, 1017}, {9, 1012}, {10, 1013}};
    for (const auto& entry : pd)
        expected.insert(entry.first, entry.second);
    QCOMPARE(m_device->hwChannelMap(), expected);
}

void TestChannelTable::activationRoutesTheMap()
{
    QList<QList<int>> activated;
    connect(m_device.data(), &Corvane::validHwChannels,
            [&activated](const QList<int>& channels) { activated.append(channels); });
    // Before any multiplexer report nothing is mapped, so nothing is activated.
    m_device->activateHwChannels();
    // One emission with an empty list, not zero emissions.
    QCOMPARE(activated, QList<QList<int>>{QList<int>{}});
    identify(*m_device);
    m_device->initMuxInputs();
    reportMuxer(*m_device, 0, 0, 9, 0);
    m_device->activateHwChannels();
    // The list holds the keys of the map in ascending order, including 0, whose channel id is -1.
    QCOMPARE(activated.last(), (QList<int>{0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    // Hardware channel 0 carries an input without a channel: activated, but its data has no
    // creator to go to.
    m_device->store()->update(1015, quint64(409600), 0);
    // The period of 409600 ns set just before is a valid one, so a missing chunk size cannot be
    // the reason why nothing is announced.
    int announced = 0;
    connect(m_device.data(), &Corvane::channelDataAvailable, [&announced] { ++announced; });
    m_device->onChannelDataAvailable(0, 100000, floatSlice(512, 1.0f));
    m_device->onChannelDataTermination(0, 200000);
    QCOMPARE(announced, 0);
}

// Parameter 1015 sets the period of channels 1000 to 1009, 1018 that of 1010 to 1021. The count is
// period times sample rate: 50 ms at 125 MHz is 6250000 samples, 200 ms at 200 kHz is 40000, and
// at the 100 kHz of channel 1011 it is 20000.
void TestChannelTable::chunkSizesFollowTheRecordingPeriods()
{
    m_device->store()->update(1015, quint64(50000000), 0);
    m_device->store()->update(1018, quint64(200000000), 0);
    for (int channel = 1000; channel <= 1009; ++channel) {
        QCOMPARE(m_device->chunkCreator(channel)->chunkElementCount(), quint64(6250000));
        QCOMPARE(m_device->chunkCreator(channel)->chunkDuration(), quint64(50000000));
    }
    QCOMPARE(m_device->chunkCreator(1010)->chunkElementCount(), quint64(40000));
    QCOMPARE(m_device->chunkCreator(1011)->chunkElementCount(), quint64(20000));
    for (int channel = 1012; channel <= 1021; ++channel)
        QCOMPARE(m_device->chunkCreator(channel)->chunkElementCount(), quint64(40000));
    QVERIFY(warnings().isEmpty());
}

// 4 ns is half a sample at 125 MHz, and 0 ns is none. 20 s would be 2500000000 samples, more than
// an int can hold. The last value, multiplied by the rate, no longer fits in 64 bits.
void TestChannelTable::periodsThatGiveNoSizeAreRefused_data()
{
    QTest::addColumn<QVariant>("period");
    QTest::newRow("4 ns") << QVariant(quint64(4));
    QTest::newRow("0 ns") << QVariant(quint64(0));
    QTest::newRow("count beyond an int") << QVariant(quint64(20000000000ull));
    QTest::newRow("near 2^64") << QVariant(quint64(0xFFFFFFFFFFFFFFF0ull));
}

void TestChannelTable::periodsThatGiveNoSizeAreRefused()
{
    QFETCH(QVariant, period);
    m_device->store()->update(1015, quint64(40960), 0);
    // The valid period of 40960 ns gives 5120 samples. Both numbers must survive the refused
    // update, so count and duration never come from different periods.
    QCOMPARE(m_device->chunkCreator(1000)->chunkElementCount(), quint64(5120));
    m_log->clear();
    m_device->store()->update(1015, period, 0);
    for (int channel = 1000; channel <= 1009; ++channel) {
        QCOMPARE(m_device->chunkCreator(channel)->chunkElementCount(), quint64(5120));
        QCOMPARE(m_device->chunkCreator(channel)->chunkDuration(), quint64(40960));
    }
    const QStringList lines = warnings().filter(QStringLiteral("chunk size of channel 1000"));
    QCOMPARE(lines.size(), 1);
    // The warning names the refused period in decimal.
    QVERIFY(lines.first().contains(QString::number(period.toULongLong())));
}

void TestChannelTable::slicesBecomeAnnouncedChunks()
{
    identify(*m_device);
    m_device->initMuxInputs();
    reportMuxer(*m_device, 0, 0, 0, 0);
    m_device->store()->update(1015, quint64(8192), 0);
    m_device->activateHwChannels();
    Entries announced;
    connect(m_device.data(), &Corvane::channelDataAvailable, [&announced](int channel, int token) {
        announced.append({channel, token});
    });
    // The chunk needs 1024 samples for 8192 ns, and this slice brings half of them, so nothing is
    // announced yet.
    m_device->onChannelDataAvailable(0, 100000, floatSlice(512, 0.5f));
    QVERIFY(announced.isEmpty());
    // The end stamp is 100000 + 4096, right behind the slice. Termination completes the chunk with
    // 512 zeros and announces it.
    m_device->onChannelDataTermination(0, 104096);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().first, 1000);
    QVERIFY(announced.first().second >= 0);
    bool ok = false;
    const ChannelData chunk = m_device->takeChannelData(1000, announced.first().second, &ok);
    QVERIFY(ok);
    QCOMPARE(chunk.channel, 1000);
    QCOMPARE(floatsOf(chunk), QVector<float>(512, 0.5f) + QVector<float>(512, 0.0f));

    m_log->clear();
    // Taking a chunk removes it, so the same token fails the second time. An unknown channel,
    // tried below, fails with a different message.
    m_device->takeChannelData(1000, announced.first().second, &ok);
    QVERIFY(!ok);
    QVERIFY(warnings()
                .filter(QStringLiteral("channel (id 1000) data (token %1) not available.")
                            .arg(announced.first().second))
                .size() == 1);
    m_device->takeChannelData(999, 1, &ok);
    QVERIFY(!ok);
    QCOMPARE(warnings().filter(QStringLiteral("channel (id 999) not available.")).size(), 1);
}

void TestChannelTable::channelsWithoutChunkSizeDropTheirData()
{
    identify(*m_device);
    m_device->initMuxInputs();
    reportMuxer(*m_device, 0, 0, 0, 0);
    m_device->activateHwChannels();
    // No period was written to 1015, so there is no chunk size. Three slices are dropped but cause
    // a single warning, which keeps a running measurement from flooding the log.
    for (int i = 0; i < 3; ++i)
        m_device->onChannelDataAvailable(0, 100000 + quint64(i) * 4096, floatSlice(512, 1.0f));
    QCOMPARE(m_device->chunkCreator(1000)->waitingSliceCount(), 0);
    QCOMPARE(warnings().filter(QStringLiteral("no chunk size for channel 1000")).size(), 1);
    // Once per measurement: the next start may report it again.
    m_device->resetChunkCreators();
    m_device->onChannelDataAvailable(0, 100000, floatSlice(512, 1.0f));
    QCOMPARE(warnings().filter(QStringLiteral("no chunk size for channel 1000")).size(), 2);
}

// Builds one leftover of each kind: the terminated slice at 100000 becomes a padded chunk nobody
// takes, the one at 200000 is processed into 512 samples in progress, and the one at 300000 is
// still waiting.
void TestChannelTable::startDiscardsWhatWasLeft()
{
    identify(*m_device);
    m_device->initMuxInputs();
    reportMuxer(*m_device, 0, 0, 0, 0);
    m_device->store()->update(1015, quint64(8192), 0);
    m_device->activateHwChannels();
    m_device->onChannelDataAvailable(0, 100000, floatSlice(512, 1.0f));
    m_device->onChannelDataTermination(0, 0);
    m_device->onChannelDataAvailable(0, 200000, floatSlice(512, 2.0f));
    m_device->onProcessChunkCreators();
    m_device->onChannelDataAvailable(0, 300000, floatSlice(512, 3.0f));
    m_log->clear();
    m_device->resetChunkCreators();
    const QStringList lines = warnings();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(
                 QStringLiteral("channel 1000: 1 slices, 512 samples in progress, 1 chunks")),
             qPrintable(lines.first()));
    m_log->clear();
    // The first reset has emptied the creators, so a second one has nothing to report.
    m_device->resetChunkCreators();
    QVERIFY(warnings().isEmpty());
}

QTEST_GUILESS_MAIN(TestChannelTable)
#include "tst_channeltable.moc"
