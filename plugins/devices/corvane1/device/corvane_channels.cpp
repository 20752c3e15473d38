// The channel table of the device: channels, multiplexer inputs, the hardware channel map and
// routing, chunk creators and sizes, trigger sources, status messages and the data path from the
// protocol thread to the chunks the program takes.

#include "device/corvane.h"

#include "device/corvanechunkcreator.h"

#include <qxtlogger.h>

#include <QCoreApplication>

#include <climits>
#include <cmath>

namespace {
const char Tag[] = "[KEL1]:";

// One set of arguments for registerChannel(). The sample rate is in samples per second, since
// setChunkSize() multiplies it by a period in nanoseconds and divides by 1e9.
struct ChannelRow
{
    int id;
    const char* name;
    int semantic;
    int type;
    const char* unit;
    double sampleRate;
};

constexpr int FloatType = 2;
constexpr int CharType = 6;
constexpr double PdRate = 125000000.0;
constexpr double QtvRate = 200000.0;

// The type of a row has to agree with the creator that createChunkCreator() builds for the same
// id: FloatType with float, CharType with signed char. Channel 1011 runs at half the rate of the
// other Q/TV channels, so the same period gives it half as many samples.
constexpr ChannelRow channelRows[] = {
    {1000, "PD raw", 0, FloatType, "", PdRate},
    {1001, "PD filtered", 1, FloatType, "", PdRate},
    {1002, "System gating raw", 4, FloatType, "", PdRate},
    {1003, "System gating filtered", 0, FloatType, "", PdRate},
    {1005, "User gating raw", 4, FloatType, "", PdRate},
    {1006, "User gating filtered", 0, FloatType, "", PdRate},
    {1008, "Test voltage raw", 0, FloatType, "", PdRate},
    {1009, "Charge raw", 0, FloatType, "", PdRate},
    {1007, "User gating (PD) binary", 0, CharType, "", PdRate},
    {1004, "System gating (PD) binary", 0, CharType, "", PdRate},
    {1010, "Charge", 2, FloatType, "C", QtvRate},
    {1011, "Test voltage", 3, FloatType, "V", 100000.0},
    {1012, "User gating binary", 0, CharType, "", QtvRate},
    {1013, "System gating binary", 0, CharType, "", QtvRate},
    {1014, "Overflow filter information", 0, CharType, "", QtvRate},
    {1018, "Overflow ADC ch. 0 information", 5, CharType, "", QtvRate},
    {1019, "Overflow ADC ch. 1 information", 0, CharType, "", QtvRate},
    {1020, "Overflow ADC ch. 2 information", 0, CharType, "", QtvRate},
    {1021, "Overflow ADC ch. 3 information", 0, CharType, "", QtvRate},
    {1015, "Overflow ADC information", 0, CharType, "", QtvRate},
    {1016, "Digital gating 0", 0, CharType, "", QtvRate},
    {1017, "Digital gating 1", 0, CharType, "", QtvRate},
};

constexpr quint64 PdSlicePeriod = 4096;
constexpr quint64 QtvSlicePeriod = 1000000;

// The Q/TV channels in the order the recording period reaches them.
constexpr int QtvChannelOrder[] = {1010, 1013, 1012, 1011, 1014, 1015,
                                   1016, 1017, 1018, 1019, 1020, 1021};

// Looks the text up when it is called, so the messages stored by registerStatusMessages() keep the
// language that was active at that moment.
QString translated(const char* text)
{
    return QCoreApplication::translate("Corvane", text);
}

} // namespace

void Corvane::registerChannels(int phaseId)
{
    const QString none;
    for (const ChannelRow& row : channelRows) {
        registerChannel(row.id, QString::fromLatin1(row.name), phaseId, row.semantic, row.type,
                        QString::fromLatin1(row.unit), row.sampleRate, none, false);
    }
}

void Corvane::createChunkCreator(int channelId)
{
    CorvaneChunkCreatorBase* creator = nullptr;
    // The two binary channels lie inside the range 1000 to 1009 and have to be tested before it.
    // Otherwise they would get float creators, and onChannelDataAvailable() would reject their
    // signed char samples.
    if (channelId == 1004 || channelId == 1007)
        creator = new CorvaneChunkCreator<signed char>(0, 1, 0, 1, PdSlicePeriod);
    else if (channelId >= 1000 && channelId <= 1009)
        creator = new CorvaneChunkCreator<float>(0.0f, 1.0f, -1.0f, 1.0f, PdSlicePeriod);
    else if (channelId == 1010 || channelId == 1011)
        creator = new CorvaneChunkCreator<float>(0.0f, 1.0f, -1.0f, 1.0f, QtvSlicePeriod);
    else if (channelId >= 1012 && channelId <= 1021)
        creator = new CorvaneChunkCreator<signed char>(0, 1, 0, 1, QtvSlicePeriod);
    if (!creator) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid channel", channelId);
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid handler for channel", channelId);
        return;
    }
    // The table owns its creators, and a second call for the same id replaces the first one.
    // m_activeStreams holds plain copies of these pointers, so activateHwChannels() has to run
    // again after a replacement and before more data arrives.
    delete m_chunkCreators.value(channelId);
    m_chunkCreators.insert(channelId, creator);
}

void Corvane::registerStatusMessages()
{
    m_statusMessages.insert(-1001, {StatusWarning, translated("Connection is active")});
    m_statusMessages.insert(-1002, {StatusInformation, translated("Connection opened")});
    m_statusMessages.insert(-1003, {StatusInformation, translated("Connection closed")});
    m_statusMessages.insert(-1004, {StatusInformation, translated("Device not supported")});
    m_statusMessages.insert(-1005, {StatusInformation, translated("Invalid device state")});
    m_statusMessages.insert(
        -1006,
        {StatusInformation, translated("Measurement aborted. Check network connection, please.")});
    m_statusMessages.insert(-1007, {StatusWarning, translated("Connection to Corvane lost")});
}

// An unknown code is not an error here: it comes back as information with an empty text.
QPair<int, QString> Corvane::statusMessage(int statusCode) const
{
    const auto it = m_statusMessages.constFind(statusCode);
    if (it == m_statusMessages.constEnd())
        return qMakePair(int(StatusInformation), QString());
    return qMakePair(int(it->first), it->second);
}

void Corvane::initMuxInputs()
{
    // For inputs 0 to 2, adding 4 selects the filtered counterpart: input 1 is channel 1005 and
    // input 5 is 1006. Inputs 3 and 7 are not such a pair.
    m_muxInputs = {{0, 1000}, {1, 1005}, {2, 1002}, {3, 1008},
                   {4, 1001}, {5, 1006}, {6, 1003}, {7, 1009}};
}

int Corvane::muxInputChannel(int input) const
{
    // Just the low byte counts, so 0x104 selects input 4 and gives 1001. An input without an
    // entry, such as 8, gives -1, for which createChunkCreator() builds no creator, so its stream
    // is later ignored.
    return m_muxInputs.value(input & 0xFF, -1);
}

// Parameter 1006 decides where the version is read: 0 or 1 selects 1007, anything else 1008. Both
// bounds are inclusive and the low byte alone is compared. With 1006 at 0 and 1007 at 12, the
// range 12 to 255 matches.
bool Corvane::isDeviceVersionInRange(quint8 lo, quint8 hi) const
{
    const uint software = m_store->value(1006).toUInt();
    const int source = software == 0 || software == 1 ? 1007 : 1008;
    const quint8 version = quint8(m_store->value(source).toUInt() & 0xFF);
    return lo <= version && version <= hi;
}

// Rebuilds the map from stream to channel from nothing, so no entry of an earlier mode survives.
// The data path keeps using the creators in m_activeStreams until activateHwChannels() takes over
// the new map.
void Corvane::setHwChannelMapping(bool dualMode, bool gatingInfo, quint8 muxInput0,
                                  quint8 muxInput1)
{
    m_streamChannels.clear();
    m_streamChannels.insert(5, 1010);
    m_streamChannels.insert(6, 1011);
    m_streamChannels.insert(9, 1012);
    m_streamChannels.insert(10, 1013);
    m_streamChannels.insert(7, 1016);
    m_streamChannels.insert(8, 1017);
    qxtLog->debug(Tag, "muxer: hardware version", m_store->value(1008).toUInt());
    // Below version 8 the map ends here with streams 5 to 10, without the multiplexer streams and
    // the overflow streams of the single ADC channels.
    if (!isDeviceVersionInRange(8, 255))
        return;
    for (int stream = 11; stream <= 14; ++stream)
        m_streamChannels.insert(stream, 1018 + stream - 11);
    // Dual mode puts two multiplexer inputs on streams 3 and 4 and ignores gatingInfo. Single mode
    // puts one input on stream 0 and ignores muxInput1. Inputs 0 and 4 in dual mode give stream 3
    // channel 1000 and stream 4 channel 1001.
    if (dualMode) {
        m_streamChannels.insert(3, muxInputChannel(muxInput0));
        m_streamChannels.insert(4, muxInputChannel(muxInput1));
    } else {
        m_streamChannels.insert(0, muxInputChannel(muxInput0));
        if (gatingInfo) {
            m_streamChannels.insert(1, 1004);
            m_streamChannels.insert(2, 1007);
        }
    }
}

// Resolves each mapped stream to its creator once, so that incoming data needs a single lookup. A
// channel without a creator is stored as a null pointer, which readers of m_activeStreams must
// check, and its stream is still announced as valid.
void Corvane::activateHwChannels()
{
    m_activeStreams.clear();
    for (auto it = m_streamChannels.constBegin(); it != m_streamChannels.constEnd(); ++it)
        m_activeStreams.insert(it.key(), m_chunkCreators.value(it.value(), nullptr));
    emit validHwChannels(m_activeStreams.keys());
}

// Turns a period in nanoseconds into a number of samples at the channel's rate. A period of
// 50000000 gives 6250000 samples at 125 MHz; 450000000 gives 90000 at 200 kHz.
void Corvane::setChunkSize(int channelId, quint64 duration)
{
    CorvaneChunkCreatorBase* creator = m_chunkCreators.value(channelId);
    if (!creator)
        return;
    ChannelInfo info;
    if (!channelInfo(channelId, info)) {
        qxtLog->debug(Tag, "unable to set chunksize for channel", channelId,
                      ": samplerate not defined");
        return;
    }
    // In double and checked before it becomes an int: the period comes from the device, and a
    // count that does not fit would wrap to a size nobody asked for.
    const double count = std::floor(double(duration) * info.sampleRate / 1e9);
    // A refused period leaves the creator with the size it had. At 200 kHz one sample takes 5000
    // ns, so 4999 rounds down to 0 and is refused while 5000 gives 1.
    if (duration == 0 || !std::isfinite(count) || count < 1.0 || count > double(INT_MAX)) {
        qxtLog->warning(Tag, "chunk size of channel", channelId, "not changed for a period of",
                        duration, "ns");
        return;
    }
    creator->setChunkSize(duration, quint64(count));
}

// Below version 12 an empty set is sent, which clears the choice. The keys 66 and 68 are also the
// sources that operationModeTimings() uses and setMeasurementTimings() writes into parameter 1024.
void Corvane::updateTriggerSources(quint8 versionByte)
{
    TriggerSources sources;
    if (versionByte >= 12) {
        sources = {{0, QStringLiteral("PD raw")},
                   {4, QStringLiteral("PD filtered")},
                   {3, QStringLiteral("Test voltage raw")},
                   {7, QStringLiteral("Test voltage filtered")},
                   {1, QStringLiteral("User gating raw")},
                   {5, QStringLiteral("User gating filtered")},
                   {2, QStringLiteral("System gating raw")},
                   {6, QStringLiteral("System gating filtered")},
                   {64, QStringLiteral("Digital gating ch 0")},
                   {65, QStringLiteral("Digital gating ch 1")},
                   {66, QStringLiteral("External trigger 0")},
                   {67, QStringLiteral("External trigger 1")},
                   {68, QStringLiteral("Software trigger")}};
    }
    emit setTriggerSources(sources);
}

void Corvane::applyRecordingPeriods(int parameterId)
{
    const quint64 period = m_store->value(parameterId).toULongLong();
    // Parameter 1015 sizes the PD channels and any other id the Q/TV channels. A missing value
    // reads as 0, which setChunkSize() refuses, so the old sizes stay.
    if (parameterId == 1015) {
        for (int channel = 1000; channel <= 1009; ++channel)
            setChunkSize(channel, period);
    } else {
        for (int channel : QtvChannelOrder)
            setChunkSize(channel, period);
    }
}

void Corvane::resetChunkCreators()
{
    QStringList discarded;
    for (auto it = m_chunkCreators.constBegin(); it != m_chunkCreators.constEnd(); ++it) {
        // No null check is needed, because createChunkCreator() inserts a creator only after it
        // has been built.
        const CorvaneChunkCreatorBase::Leftovers left = it.value()->reset();
        if (left.isEmpty())
            continue;
        discarded.append(QStringLiteral("channel %1: %2 slices, %3 samples in progress, %4 chunks")
                             .arg(it.key())
                             .arg(left.slices)
                             .arg(left.samplesInProgress)
                             .arg(left.chunks));
    }
    if (!discarded.isEmpty()) {
        // Sorting makes the message independent of the order in which the table is walked. The ids
        // all have four digits, so text order is also numeric order.
        discarded.sort();
        qxtLog->warning(Tag, "discarded at start, left by the measurement before:",
                        discarded.join(QStringLiteral("; ")));
    }
}

// Hands the samples to the creator of the stream by moving them, so whoever else holds the wrapper
// finds its list empty afterwards. Streams without a creator are dropped silently.
void Corvane::onChannelDataAvailable(int stream, quint64 timeStamp, TypeListWrapperPtr samples)
{
    CorvaneChunkCreatorBase* creator = m_activeStreams.value(stream, nullptr);
    if (!creator || !samples)
        return;
    using AddResult = CorvaneChunkCreator<float>::AddResult;
    AddResult result;
    // Both the creator and the type mark of the samples have to fit. A mismatch reaches the last
    // branch, where the slice is logged and dropped.
    if (auto* floats = dynamic_cast<CorvaneChunkCreator<float>*>(creator);
        floats && samples->type == TypeListWrapper::Float) {
        result = floats->addSlice(timeStamp, std::move(samples->floats));
        samples->floats = QVector<float>();
    } else if (auto* chars = dynamic_cast<CorvaneChunkCreator<signed char>*>(creator);
               chars && samples->type == TypeListWrapper::SignedChar) {
        const auto added = chars->addSlice(timeStamp, std::move(samples->chars));
        samples->chars = QVector<signed char>();
        // Converted through int so that both branches end in the AddResult of the float creator
        // and share the test below.
        result = AddResult(int(added));
    } else {
        qxtLog->debug(Tag, Q_FUNC_INFO, "unable to cast chunk handler");
        return;
    }
    if (result == AddResult::DroppedFirst) {
        qxtLog->warning(Tag, "no chunk size for channel", m_streamChannels.value(stream),
                        "its data is dropped until the next start");
    }
}

void Corvane::onChannelDataTermination(int stream, quint64)
{
    processChunkCreator(stream, true);
}

// Walks the current map but takes the creators from m_activeStreams. Streams that are mapped but
// not yet activated are skipped in processChunkCreator().
void Corvane::onProcessChunkCreators(bool finalFillRequired)
{
    for (auto it = m_streamChannels.constBegin(); it != m_streamChannels.constEnd(); ++it)
        processChunkCreator(it.key(), finalFillRequired);
}

void Corvane::onProcessChunkCreators()
{
    onProcessChunkCreators(false);
}

// Lets the creator turn its collected slices into chunks and announces each one by channel and
// token. The receiver passes that pair to takeChannelData() to get the data itself.
void Corvane::processChunkCreator(int stream, bool finalFill)
{
    CorvaneChunkCreatorBase* creator = m_activeStreams.value(stream, nullptr);
    if (!creator)
        return;
    const int channel = m_streamChannels.value(stream, 0);
    const QList<quint32> tokens = creator->processSlices(finalFill, channel, false);
    for (quint32 token : tokens)
        emit channelDataAvailable(channel, int(token));
}

// Searches by channel in m_chunkCreators and not by stream, so a new stream map does not stop a
// chunk already announced from being found. Failure gives an empty ChannelData and sets ok to
// false; ok may be null.
ChannelData Corvane::takeChannelData(int channelId, int token, bool* ok)
{
    CorvaneChunkCreatorBase* creator = m_chunkCreators.value(channelId);
    if (!creator) {
        qxtLog->warning(Tag, Q_FUNC_INFO,
                        QStringLiteral("channel (id %1) not available.").arg(channelId));
        if (ok)
            *ok = false;
        return ChannelData();
    }
    ChannelData chunk = creator->takeChunk(quint32(token));
    if (!chunk.data) {
        qxtLog->warning(Tag, Q_FUNC_INFO,
                        QStringLiteral("channel (id %1) data (token %2) not available.")
                            .arg(channelId)
                            .arg(token));
        if (ok)
            *ok = false;
        return ChannelData();
    }
    qxtLog->debug(Tag, Q_FUNC_INFO, "channel", channelId, "token", token);
    if (ok)
        *ok = true;
    chunk.channel = channelId;
    return chunk;
}
