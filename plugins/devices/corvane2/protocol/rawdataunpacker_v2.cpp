/*
 * Splits a datagram into channel slices and emits them as signals. onUnpackData reads the header
 * and picks the path: source 0 carries 16-bit samples or pairs of 8-bit samples, sources 1 to 4
 * carry 32-bit words that hold eight binary channels and an analogue one. The paths share the gain
 * cache, and the 32-bit path keeps a scratch buffer between packets. None of this is locked, so
 * one thread at a time may use an instance.
 */
#include "protocol/rawdataunpacker_v2.h"

#include "device/rawsampleroutines.h"
#include "processing/pdanalysis/signalhelpers.h"

#include <qxtlogger.h>

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {
const char Tag[] = "[KEL.RawDataUnpacker]:";
constexpr int BinaryChannels = 8;

// Works at unaligned offsets, but does not check the length: the caller makes sure that offset +
// sizeof(T) lies within the bytes.
template <typename T> T readLe(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// The content is uninitialised, so the caller must write all count floats before handing the array
// on.
QByteArray floatBytes(int count)
{
    return QByteArray(count * int(sizeof(float)), Qt::Uninitialized);
}

} // namespace

RawDataUnpacker_v2::RawDataUnpacker_v2(QObject* parent)
    : QObject(parent)
{}

// The position in a list is the bit number in the sample word, so the order matters: bit 4 of
// source 2 is channel 24 and bit 7 is channel 21.
const QVector<int>& RawDataUnpacker_v2::channelList(int source)
{
    // Built once; local statics initialise thread-safely.
    static const QVector<int> lists[4] = {
        {9, 10, 11, 12, 13, 14, 15, 16, 8},
        {17, 18, 19, 20, 24, 23, 22, 21, 5},
        {25, 26, 27, 28, 29, 30, 31, 32, 6},
        {33, 34, 35, 36, 37, 38, 39, 40, 7},
    };
    // A static empty list, because the function returns a reference that must outlive the call.
    static const QVector<int> none;
    if (source < 1 || source > 4)
        return none;
    return lists[source - 1];
}

// A code counts 1/256 dB: 5120 is 20 dB, the exponent becomes -1 and the factor 0.1. The cache
// cannot exceed 65536 entries, one for each qint16 code.
float RawDataUnpacker_v2::gainFactor(qint16 gainCode)
{
    const auto it = m_gainFactors.constFind(gainCode);
    if (it != m_gainFactors.constEnd())
        return it.value();
    const float factor = powf(10.0f, float(gainCode) * 0.00390625f / -20.0f);
    m_gainFactors.insert(gainCode, factor);
    return factor;
}

void RawDataUnpacker_v2::onSetGainCompensation(bool useGainCompensation)
{
    m_useGainCompensation = useGainCompensation;
}

void RawDataUnpacker_v2::logGain(qint16 code, float factor)
{
    if (!m_logGain)
        return;
    qxtLog->debug(Tag, "gain", double(code) / 256.0, factor);
    m_logGain = false;
}

void RawDataUnpacker_v2::onUnpackData(const QByteArray& datagram)
{
    const int size = datagram.size();
    if (size < 2)
        return;
    if (size < HeaderSize) {
        qxtLog->debug(Tag, "invalid packet", QString::fromLatin1(datagram.toHex()));
        return;
    }
    // Header layout: source at byte 0, layout at 1, gain codes at 4 and 6, trigger time at 8,
    // packet time at 16, samples from 24. The quint8 casts keep bytes above 127 from turning
    // negative.
    const int source = quint8(datagram.at(0));
    const int layout = quint8(datagram.at(1));
    const quint64 trigger = readLe<quint64>(datagram, 8);
    const quint64 packet = readLe<quint64>(datagram, 16);
    if (source == 0) {
        // The layout byte counts only for source 0, where any value but 0 means 8-bit pairs.
        if (layout == 0)
            unpackSingle16(datagram, trigger, packet);
        else
            unpackDual8(datagram, trigger, packet);
        return;
    }
    const QVector<int>& channels = channelList(source);
    if (channels.isEmpty()) {
        qxtLog->debug(Tag, "invalid channel", source);
        return;
    }
    unpack32(datagram, channels, trigger, packet);
}

void RawDataUnpacker_v2::unpackSingle16(const QByteArray& datagram, quint64 trigger, quint64 packet)
{
    constexpr int channel = 0;
    if (datagram.size() < HeaderSize + 2) {
        m_logGain = true;
        emit channelDataTermination(channel, trigger, packet);
        return;
    }
    // Integer division drops an odd last byte: 27 bytes give one sample.
    const int count = (datagram.size() - HeaderSize) / 2;
    // The 16-bit samples are copied out first: the payload need not be aligned for them.
    QVector<qint16> samples(count);
    std::memcpy(samples.data(), datagram.constData() + HeaderSize, size_t(count) * 2);
    QByteArray analogue = floatBytes(count);
    auto* values = reinterpret_cast<float*>(analogue.data());
    PdSignal::scaledToFloat(samples.constData(), values, count, 15);
    const qint16 code = readLe<qint16>(datagram, 4);
    // Needed even with compensation off, since logGain reports it.
    const float factor = gainFactor(code);
    if (m_useGainCompensation)
        PdSignal::multiplyByConstant(values, factor, values, count);
    logGain(code, factor);
    emit channelData(channel, trigger, packet, analogue);
}

void RawDataUnpacker_v2::unpackDual8(const QByteArray& datagram, quint64 trigger, quint64 packet)
{
    if (datagram.size() < HeaderSize + 2) {
        emit channelDataTermination(3, trigger, packet);
        emit channelDataTermination(4, trigger, packet);
        return;
    }
    // Counts pairs, one sample for each channel; 31 bytes give 15 - 12 = 3 pairs and the odd byte
    // is ignored.
    const int count = datagram.size() / 2 - HeaderSize / 2;
    QVector<quint8> first(count);
    QVector<quint8> second(count);
    splitBytePairs(reinterpret_cast<const uint8_t*>(datagram.constData() + HeaderSize),
                   first.data(), second.data(), count);
    QByteArray channel3 = floatBytes(count);
    QByteArray channel4 = floatBytes(count);
    auto* values3 = reinterpret_cast<float*>(channel3.data());
    auto* values4 = reinterpret_cast<float*>(channel4.data());
    constexpr float scale = 1.0f / 128.0f;
    for (int i = 0; i < count; ++i) {
        // The bytes are signed: through qint8, 0x80 becomes -128 and scales to -1.0, where the
        // unsigned value would give +1.0.
        values3[i] = float(qint8(first[i])) * scale;
        values4[i] = float(qint8(second[i])) * scale;
    }
    // Each channel has its own gain code, at byte 4 for channel 3 and byte 6 for channel 4.
    if (m_useGainCompensation) {
        PdSignal::multiplyByConstant(values3, gainFactor(readLe<qint16>(datagram, 4)), values3,
                                     count);
        PdSignal::multiplyByConstant(values4, gainFactor(readLe<qint16>(datagram, 6)), values4,
                                     count);
    }
    emit channelData(3, trigger, packet, channel3);
    emit channelData(4, trigger, packet, channel4);
}

void RawDataUnpacker_v2::unpack32(const QByteArray& datagram, const QVector<int>& channels,
                                  quint64 trigger, quint64 packet)
{
    if (datagram.size() < HeaderSize + 4) {
        m_logGain = true;
        for (int channel : channels)
            emit channelDataTermination(channel, trigger, packet);
        return;
    }
    const int count = (datagram.size() - HeaderSize) / 4;
    const char* raw = datagram.constData() + HeaderSize;
    const qint32* samples = reinterpret_cast<const qint32*>(raw);
    // Reading qint32 through a misaligned pointer is undefined, so such a payload is copied first.
    // From then on samples points into m_aligned, which must not be resized before the loops below
    // are done.
    if (reinterpret_cast<quintptr>(raw) % alignof(qint32) != 0) {
        m_aligned.resize(count);
        std::memcpy(m_aligned.data(), raw, size_t(count) * 4);
        samples = m_aligned.constData();
    }
    for (int bit = 0; bit < BinaryChannels; ++bit) {
        QByteArray bits(count, Qt::Uninitialized);
        extractBit32(samples, reinterpret_cast<uint8_t*>(bits.data()), count, unsigned(bit));
        emit channelData(channels.at(bit), trigger, packet, bits);
    }
    QByteArray analogue = floatBytes(count);
    auto* values = reinterpret_cast<float*>(analogue.data());
    // Divides by 2^31, so 0x40000000 becomes 0.5. The binary bits stay in the word and add at most
    // 255 / 2^31, about 0.00000012 of full scale.
    constexpr float scale = 1.0f / 2147483648.0f;
    for (int i = 0; i < count; ++i)
        values[i] = float(samples[i]) * scale;
    const qint16 code = readLe<qint16>(datagram, 4);
    const float factor = gainFactor(code);
    if (m_useGainCompensation)
        PdSignal::multiplyByConstant(values, factor, values, count);
    logGain(code, factor);
    // The ninth list entry is the analogue channel; it goes out after the eight binary slices of
    // the same packet.
    emit channelData(channels.at(BinaryChannels), trigger, packet, analogue);
}
