#include "io/channelloader.h"

#include "data/channelhelper.h"
#include "io/linereader.h"
#include "io/ondixio.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace OndixImporter {
namespace Io {

namespace {

constexpr qint64 BinaryHeaderSize = 22;
// The largest byte array a channel's samples may fill.
constexpr qint64 MaxChannelBytes = std::numeric_limits<int>::max() - 64;

void storeSamples(const ChannelInfo& channel, const ByteArrayPtr& samples,
                  ChannelLoaderResultData& result)
{
    result.channelData.insert(channel.id, samples);
    result.channelInfos.insert(channel.id, channel);
}

ByteArrayPtr samplesOf(const QVector<float>& values)
{
    return ByteArrayPtr::create(reinterpret_cast<const char*>(values.constData()),
                                int(values.size() * int(sizeof(float))));
}

double bigEndianDouble(const uchar* bytes)
{
    const quint64 bits = qFromBigEndian<quint64>(bytes);
    double value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool loadTextSamples(QFile& file, const QString& path, const ChannelInfo& channel,
                     ChannelLoaderResultData& result)
{
    LineReader reader(&file);
    if (!seekDataSection(reader)) {
        result.errorText = QStringLiteral("Could not find pd data position in ") + path;
        return false;
    }
    QVector<float> values;
    const char* line = nullptr;
    int length = 0;
    while (reader.nextLine(line, length)) {
        const char* tab = static_cast<const char*>(std::memchr(line, '\t', size_t(length)));
        const int fieldLength = tab ? int(tab - line) : length;
        const QString field = QString::fromLocal8Bit(line, fieldLength);
        if (field == QLatin1String("NaN"))
            return false;
        bool ok = false;
        const float value = field.toFloat(&ok);
        if (!ok) {
            result.errorText = QStringLiteral("Could not convert loaded data to float.");
            return false;
        }
        values.append(value);
    }
    storeSamples(channel, samplesOf(values), result);
    return true;
}

bool loadBinarySamples(const uchar* mapped, qint64 size, qint64 start, const QString& path,
                       const ChannelInfo& channel, ChannelLoaderResultData& result)
{
    if (size - start < BinaryHeaderSize) {
        result.errorText = QStringLiteral("Wrong header size ") + path;
        return false;
    }
    // Byte 0 and the 32-bit number after it say nothing the import needs, nor does byte 21.
    const double lower = bigEndianDouble(mapped + start + 5);
    const double upper = bigEndianDouble(mapped + start + 13);
    const qint64 count = size - start - BinaryHeaderSize;
    if (count * qint64(sizeof(float)) > MaxChannelBytes) {
        result.errorText = QStringLiteral("Too many PD samples in ") + path;
        return false;
    }
    float charges[256];
    for (int byte = 0; byte < 256; ++byte)
        charges[byte] = sampleToCharge(lower, upper, quint8(byte));

    const ByteArrayPtr samples =
        ByteArrayPtr::create(int(count * qint64(sizeof(float))), Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(samples->data());
    const uchar* in = mapped + start + BinaryHeaderSize;
    for (qint64 i = 0; i < count; ++i)
        out[i] = charges[in[i]];
    storeSamples(channel, samples, result);
    return true;
}

QString channelFile(const ChannelInfo& channel, const ChannelLoaderInputData& request)
{
    if (channel.semantic == ChannelSemantic::PdRaw)
        return replaceSuffix(request.sourcePath,
                             request.calibration ? QStringLiteral("cal") : QStringLiteral("loc"));
    return replaceSuffix(request.sourcePath, QStringLiteral("tan"));
}

// A channel that would be handed out without a time base (no valid sample interval was read
// for it) fails the request before any file is read.
bool hasSampleRates(const ChannelLoaderInputData& request, ChannelLoaderResultData& result)
{
    for (const ChannelInfo& channel : request.channels) {
        const bool needsRate =
            channel.semantic == ChannelSemantic::PdRaw ||
            (!request.calibration && (channel.semantic == ChannelSemantic::VoltageRaw ||
                                      channel.semantic == ChannelSemantic::ChargeRaw));
        if (!needsRate || (std::isfinite(channel.sampleRate) && channel.sampleRate > 0))
            continue;
        const QString path = channelFile(channel, request);
        result.errorText =
            QStringLiteral("No sample rate for channel %1 of %2: %3")
                .arg(channel.name, path,
                     QFileInfo::exists(path) ? QStringLiteral("it holds no valid sample interval")
                                             : QStringLiteral("the file does not exist"));
        return false;
    }
    return true;
}

} // namespace

bool loadBinaryChannel(const ChannelLoaderInputData& request, const ChannelInfo& channel,
                       ChannelLoaderResultData& result)
{
    if (channel.semantic != ChannelSemantic::PdRaw) {
        result.errorText = QStringLiteral("Wrong channel semantic");
        return false;
    }
    const QString path = channelFile(channel, request);
    QFile file(path);
    QString errorString;
    if (!openDataFile(file, errorString)) {
        result.errorText = errorString + QStringLiteral(": ") + path;
        return false;
    }
    const qint64 size = file.size();
    uchar* mapped = file.map(0, size);
    if (!mapped) {
        result.errorText = QStringLiteral("Can't map file");
        return false;
    }
    // The body is decoded straight from the mapping; a copy would only cost memory.
    const qint64 start = binaryDataStart(reinterpret_cast<const char*>(mapped), size);
    if (start < 0) {
        file.unmap(mapped);
        file.seek(0);
        return loadTextSamples(file, path, channel, result);
    }
    const bool loaded = loadBinarySamples(mapped, size, start, path, channel, result);
    file.unmap(mapped);
    return loaded;
}

bool loadTextChannel(const ChannelLoaderInputData& request, const ChannelInfo& channel,
                     ChannelLoaderResultData& result)
{
    const QString path = replaceSuffix(request.sourcePath, QStringLiteral("tan"));
    QFile file(path);
    QString errorString;
    if (!openDataFile(file, errorString)) {
        result.errorText = errorString + path;
        return false;
    }
    LineReader reader(&file);
    if (!seekDataSection(reader)) {
        result.errorText = QStringLiteral("Could not find data in") + path;
        return false;
    }
    QVector<float> values;
    // Only the last line without a value is named; the ones before it would be overwritten.
    QByteArray lastUnread;
    bool anyUnread = false;
    const char* line = nullptr;
    int length = 0;
    while (reader.nextLine(line, length)) {
        float value = 0;
        if (readColumnValue(line, length, value, channel.semantic)) {
            values.append(value);
        } else {
            lastUnread = QByteArray(line, length);
            anyUnread = true;
        }
    }
    if (anyUnread)
        result.errorText =
            QStringLiteral("Could not read value from") + QString::fromLocal8Bit(lastUnread);
    if (channel.semantic == ChannelSemantic::VoltageRaw)
        result.voltageZeroCrossingTime = zeroCrossingTime(values, channel.sampleRate);
    storeSamples(channel, samplesOf(values), result);
    return true;
}

ChannelLoaderResultData loadChannels(const ChannelLoaderInputData& request)
{
    ChannelLoaderResultData result;
    result.measurementId = request.measurementId;
    result.splitPdData = !request.calibration && !request.zeroVoltage;
    try {
        if (!hasSampleRates(request, result)) {
            result.success = false;
            return result;
        }
        for (const ChannelInfo& channel : request.channels) {
            if (channel.semantic != ChannelSemantic::VoltageRaw)
                continue;
            if (!loadTextChannel(request, channel, result)) {
                result.success = false;
                return result;
            }
        }
        for (const ChannelInfo& channel : request.channels) {
            bool loaded = true;
            if (channel.semantic == ChannelSemantic::PdRaw)
                loaded = loadBinaryChannel(request, channel, result);
            else if (channel.semantic == ChannelSemantic::ChargeRaw)
                loaded = loadTextChannel(request, channel, result);
            if (!loaded) {
                result.success = false;
                return result;
            }
        }
    } catch (const std::bad_alloc&) {
        result.success = false;
        result.errorText = QStringLiteral("Not enough memory to load ") + request.sourcePath;
        result.channelData.clear();
        result.channelInfos.clear();
    }
    return result;
}

} // namespace Io
} // namespace OndixImporter
