#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QVector>

// Turns one measurement data packet (the payload of a TransferData answer) into per-channel
// slices: analogue channels as 32-bit floats scaled to full scale 1.0 (and divided by the
// amplifier gain the packet reports, when gain compensation is on), binary channels as one byte
// 0 or 1 per sample. A packet without samples ends the block of every channel it covers. Lives
// in a thread of its own; everything it emits crosses threads by value.
class RawDataUnpacker_v2 : public QObject
{
    Q_OBJECT
public:
    static constexpr int HeaderSize = 24;

    explicit RawDataUnpacker_v2(QObject* parent = nullptr);

    // 10^(-(code / 256) / 20) in single precision, cached per code.
    float gainFactor(qint16 gainCode);

    // The hardware channel ids of a source 1..4: bit 0..7 first, then the analogue channel.
    static const QVector<int>& channelList(int source);

signals:
    void channelData(int channelId, quint64 triggerTimeStamp, quint64 packetTimeStamp,
                     const QByteArray& data);
    void channelDataTermination(int channelId, quint64 triggerTimeStamp, quint64 packetTimeStamp);

public slots:
    void onUnpackData(const QByteArray& datagram);
    void onSetGainCompensation(bool useGainCompensation);

private:
    void unpackSingle16(const QByteArray& datagram, quint64 trigger, quint64 packet);
    void unpackDual8(const QByteArray& datagram, quint64 trigger, quint64 packet);
    void unpack32(const QByteArray& datagram, const QVector<int>& channels, quint64 trigger,
                  quint64 packet);
    void logGain(qint16 code, float factor);

    bool m_useGainCompensation = true;
    // Set at start-up and at every end of block, so the first data packet after either logs the
    // gain once; shared by the 16-bit and 32-bit paths.
    bool m_logGain = true;
    QHash<qint16, float> m_gainFactors;
    // Aligned copy of the samples when the payload does not start on a word boundary.
    QVector<qint32> m_aligned;
};
