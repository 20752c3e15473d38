#include "protocol/rawdataunpacker.h"

#include <QDebug>
#include <QVarLengthArray>
#include <QtEndian>

namespace {
const char Tag[] = "[KEL.RawDataUnpacker]:";
constexpr int StampSize = 8;
constexpr int RecordSize = 12;

// Emission order of the Q/TV channels, and the bit of the record words that carries each flag
// channel (channels 5 and 6 carry samples).
constexpr int QtvOrder[] = {5, 6, 10, 9, 11, 12, 13, 14, 7, 8};
constexpr int FlagChannels = 8;
// Flag channel of bit b of w0 and w1.
constexpr int FlagChannelOfBit[FlagChannels] = {7, 8, 9, 10, 14, 13, 12, 11};

quint64 stampOf(const QByteArray& payload)
{
    if (payload.size() < StampSize)
        return 0;
    return qFromLittleEndian<quint64>(payload.constData());
}

// The wrapper and its reference count in one allocation, the samples in a second one.
TypeListWrapperPtr floatVector(int reserve)
{
    TypeListWrapperPtr wrapper = TypeListWrapperPtr::create();
    wrapper->type = TypeListWrapper::Float;
    wrapper->floats.reserve(reserve);
    return wrapper;
}

TypeListWrapperPtr charVector(int reserve)
{
    TypeListWrapperPtr wrapper = TypeListWrapperPtr::create();
    wrapper->type = TypeListWrapper::SignedChar;
    wrapper->chars.reserve(reserve);
    return wrapper;
}

// The number of 16-bit words of a PD packet; 0 when it holds none (or no whole time stamp).
int pdWordCount(const QByteArray& payload)
{
    return payload.size() < StampSize ? 0 : (payload.size() - StampSize) / 2;
}

} // namespace

RawDataUnpacker::RawDataUnpacker(QObject* parent)
    : QObject(parent)
    , m_scale14(1.0f / 8192.0f)
    , m_scale24First(1.0f / 8388608.0f)
    , m_scale24Second(1.0f / 8388608.0f)
    , m_scale8First(1.0f / 128.0f)
    , m_scale8Second(1.0f / 128.0f)
{}

int RawDataUnpacker::unpackPdData(const QByteArray& payload)
{
    const quint64 stamp = stampOf(payload);
    const int words = pdWordCount(payload);
    if (words == 0) {
        for (int channel : {0, 1, 2})
            emit channelDataTermination(channel, stamp);
        qDebug().noquote() << Tag << "0-length packet" << payload.size();
        return -2;
    }
    TypeListWrapperPtr samples = floatVector(words);
    TypeListWrapperPtr first = charVector(words);
    TypeListWrapperPtr second = charVector(words);
    samples->floats.resize(words);
    first->chars.resize(words);
    second->chars.resize(words);
    float* out = samples->floats.data();
    signed char* bit14 = first->chars.data();
    signed char* bit15 = second->chars.data();
    const auto* in = reinterpret_cast<const uchar*>(payload.constData()) + StampSize;
    const float scale = m_scale14;
    for (int i = 0; i < words; ++i) {
        const quint16 word = quint16(in[2 * i] | (in[2 * i + 1] << 8));
        // The low 14 bits, sign-extended from bit 13.
        const int sample = int(qint16(quint16(word << 2))) >> 2;
        out[i] = float(sample) * scale;
        bit14[i] = static_cast<signed char>((word >> 14) & 1);
        bit15[i] = static_cast<signed char>((word >> 15) & 1);
    }
    emit channelData(0, stamp, samples);
    emit channelData(1, stamp, first);
    emit channelData(2, stamp, second);
    return 0;
}

int RawDataUnpacker::unpackDualChannelData(const QByteArray& payload)
{
    const quint64 stamp = stampOf(payload);
    const int words = pdWordCount(payload);
    if (words == 0) {
        for (int channel : {3, 4})
            emit channelDataTermination(channel, stamp);
        qDebug().noquote() << Tag << "0-length packet" << payload.size();
        return -2;
    }
    TypeListWrapperPtr low = floatVector(words);
    TypeListWrapperPtr high = floatVector(words);
    low->floats.resize(words);
    high->floats.resize(words);
    float* lowOut = low->floats.data();
    float* highOut = high->floats.data();
    const auto* in = reinterpret_cast<const uchar*>(payload.constData()) + StampSize;
    const float lowScale = m_scale8First;
    const float highScale = m_scale8Second;
    for (int i = 0; i < words; ++i) {
        lowOut[i] = float(qint8(in[2 * i])) * lowScale;
        highOut[i] = float(qint8(in[2 * i + 1])) * highScale;
    }
    emit channelData(3, stamp, low);
    emit channelData(4, stamp, high);
    return 0;
}

int RawDataUnpacker::unpackQtvData(const QByteArray& payload)
{
    const quint64 stamp = stampOf(payload);
    const int records = payload.size() < StampSize ? 0 : (payload.size() - StampSize) / RecordSize;
    if (records < 1) {
        for (int channel : QtvOrder)
            emit channelDataTermination(channel, stamp);
        return -2;
    }
    // Indexed by hardware channel; 5 and 6 hold samples, 7 to 14 flags.
    TypeListWrapperPtr vectors[15];
    vectors[5] = floatVector(2 * records);
    vectors[6] = floatVector(records);
    for (int channel = 7; channel <= 14; ++channel)
        vectors[channel] = charVector(2 * records);
    vectors[5]->floats.resize(2 * records);
    vectors[6]->floats.resize(records);
    signed char* flags[FlagChannels];
    for (int bit = 0; bit < FlagChannels; ++bit) {
        QVector<signed char>& list = vectors[FlagChannelOfBit[bit]]->chars;
        list.resize(2 * records);
        flags[bit] = list.data();
    }
    float* charge = vectors[5]->floats.data();
    float* voltage = vectors[6]->floats.data();
    const char* in = payload.constData() + StampSize;
    const float chargeScale = m_scale24First;
    const float voltageScale = m_scale24Second;
    if (in + qint64(records) * RecordSize > payload.constData() + payload.size()) {
        // Cannot happen for a count taken from the length; kept so that no read ever runs past
        // the payload.
        qDebug().noquote() << Tag << "invalid data count" << records - 1;
        return -1;
    }
    // The flag words (the low bytes of w0 and w1) first, each channel then in one pass over
    // them: every output vector is written in order.
    QVarLengthArray<quint8, 2 * 512> flagBytes(2 * records);
    for (int r = 0; r < records; ++r) {
        const char* record = in + r * RecordSize;
        const quint32 w0 = qFromLittleEndian<quint32>(record);
        const quint32 w1 = qFromLittleEndian<quint32>(record + 4);
        const quint32 w2 = qFromLittleEndian<quint32>(record + 8);
        charge[2 * r] = float(qint32(w0) >> 8) * chargeScale;
        charge[2 * r + 1] = float(qint32(w1) >> 8) * chargeScale;
        voltage[r] = float(qint32(w2 << 8) >> 8) * voltageScale;
        flagBytes[2 * r] = quint8(w0);
        flagBytes[2 * r + 1] = quint8(w1);
    }
    const quint8* bytes = flagBytes.constData();
    for (int bit = 0; bit < FlagChannels; ++bit) {
        signed char* out = flags[bit];
        for (int i = 0; i < 2 * records; ++i)
            out[i] = static_cast<signed char>((bytes[i] >> bit) & 1);
    }
    for (int channel : QtvOrder)
        emit channelData(channel, stamp, vectors[channel]);
    return 0;
}
