#include "io/channelloader.h"

#include "data/channelhelper.h"
#include "io/linereader.h"
#include "io/ondixio.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace OndixImporter {
namespace Io {

namespace {

constexpr qint64 BinaryHeaderSize = 22;
// The largest byte array a channel's samples may fill.
constexpr qint64 MaxChannelBytes = std::numeric_limits<int>::max() - 64;
constexpr qint64 MaxChannelSamples = MaxChannelBytes / qint64(sizeof(float));
// How often a running load looks whether it was stopped.
constexpr int LinesBetweenChecks = 16384;
constexpr qint64 SamplesBetweenChecks = qint64(1) << 20;

const QString StoppedText = QStringLiteral("The load was stopped");

// An array of that many bytes whose contents are written next.
ByteArrayPtr freshSamples(qint64 bytes)
{
    return ByteArrayPtr::create(int(bytes), Qt::Uninitialized);
}

bool isCancelled(const ChannelLoaderInputData& request)
{
    return request.cancelled && request.cancelled->load(std::memory_order_relaxed);
}

// Single-precision samples grown in place in the byte array they are handed out in, so that
// no copy of them is made at the end. Bounded by the largest byte array.
class FloatArray
{
public:
    void append(float value)
    {
        if (m_count == m_capacity)
            grow();
        m_data[m_count++] = value;
    }
    qint64 size() const { return m_count; }
    const float* constData() const { return m_data; }
    // Room for as many samples as the file can hold at most, taken at once: each growth would
    // move the array, and pages never written cost no memory.
    void reserveFor(qint64 count)
    {
        if (count > m_capacity)
            resizeTo(std::min(count, MaxChannelSamples));
    }
    ByteArrayPtr take()
    {
        ByteArrayPtr bytes = m_bytes ? m_bytes : ByteArrayPtr::create();
        bytes->resize(int(m_count * qint64(sizeof(float))));
        // Growth leaves up to half unused; a channel keeps what it holds only.
        if (bytes->capacity() - bytes->size() > bytes->size() / 4)
            bytes->squeeze();
        m_bytes.reset();
        m_data = nullptr;
        m_count = m_capacity = 0;
        return bytes;
    }

private:
    void grow()
    {
        if (m_capacity >= MaxChannelSamples)
            throw std::bad_alloc();
        resizeTo(std::min(std::max<qint64>(4096, m_capacity * 2), MaxChannelSamples));
    }
    void resizeTo(qint64 capacity)
    {
        if (!m_bytes)
            m_bytes = ByteArrayPtr::create();
        m_bytes->resize(int(capacity * qint64(sizeof(float))));
        m_data = reinterpret_cast<float*>(m_bytes->data());
        m_capacity = capacity;
    }

    ByteArrayPtr m_bytes;
    float* m_data = nullptr;
    qint64 m_count = 0;
    qint64 m_capacity = 0;
};

void storeSamples(const ChannelInfo& channel, const ByteArrayPtr& samples,
                  ChannelLoaderResultData& result)
{
    result.channelData.insert(channel.id, samples);
    result.channelInfos.insert(channel.id, channel);
}

// Raw PD data that the queue hands out in two chunks are stored as two halves when the request
// asks for it: the lower half under channelData, the rest under pdSecondHalves.
bool storesHalves(const ChannelLoaderInputData& request, const ChannelInfo& channel,
                  const ChannelLoaderResultData& result)
{
    return request.splitWhileLoading && splitsPdIntoHalves(result, channel);
}

void storeHalves(const ChannelInfo& channel, const ByteArrayPtr& lower, const ByteArrayPtr& upper,
                 ChannelLoaderResultData& result)
{
    storeSamples(channel, lower, result);
    result.pdSecondHalves.insert(channel.id, upper);
}

double bigEndianDouble(const uchar* bytes)
{
    const quint64 bits = qFromBigEndian<quint64>(bytes);
    double value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool loadTextSamples(QFile& file, const QString& path, const ChannelLoaderInputData& request,
                     const ChannelInfo& channel, ChannelLoaderResultData& result)
{
    LineReader reader(&file);
    if (!seekDataSection(reader)) {
        result.errorText = reader.hasError()
                               ? reader.errorText(path)
                               : QStringLiteral("Could not find pd data position in ") + path;
        return false;
    }
    FloatArray values;
    // A sample line takes two bytes at least.
    values.reserveFor(file.size() / 2 + 1);
    const char* line = nullptr;
    int length = 0;
    while (reader.nextLine(line, length)) {
        if (reader.lineNumber() % LinesBetweenChecks == 0 && isCancelled(request)) {
            result.errorText = StoppedText;
            return false;
        }
        const char* tab = static_cast<const char*>(std::memchr(line, '\t', size_t(length)));
        const int fieldLength = tab ? int(tab - line) : length;
        const QString field = QString::fromLocal8Bit(line, fieldLength);
        // A gap in the record: the samples after it would sit at the wrong times.
        if (field == QLatin1String("NaN")) {
            result.errorText = QStringLiteral("%1: line %2 holds \"NaN\" where a PD sample belongs")
                                   .arg(path)
                                   .arg(reader.lineNumber());
            return false;
        }
        bool ok = false;
        const float value = field.toFloat(&ok);
        if (!ok) {
            result.errorText = QStringLiteral("Could not convert loaded data to float. %1: line %2")
                                   .arg(path)
                                   .arg(reader.lineNumber());
            return false;
        }
        values.append(value);
    }
    if (reader.hasError()) {
        result.errorText = reader.errorText(path);
        return false;
    }
    const ByteArrayPtr samples = values.take();
    if (!storesHalves(request, channel, result)) {
        storeSamples(channel, samples, result);
        return true;
    }
    const int lowerBytes = (samples->size() / 8) * 4;
    storeHalves(channel, ByteArrayPtr::create(samples->left(lowerBytes)),
                ByteArrayPtr::create(samples->mid(lowerBytes)), result);
    return true;
}

bool convertBytes(const uchar* in, qint64 count, const float* charges, float* out,
                  const ChannelLoaderInputData& request)
{
    for (qint64 done = 0; done < count;) {
        if (isCancelled(request))
            return false;
        const qint64 end = std::min(count, done + SamplesBetweenChecks);
        for (qint64 i = done; i < end; ++i)
            out[i] = charges[in[i]];
        done = end;
    }
    return true;
}

constexpr qint64 ReadFailed = -2;

// Where the binary body starts, as binaryDataStart finds it in the whole file, read a block at a
// time; -1 without a marker, ReadFailed when the file could not be read.
qint64 findBinaryDataStart(QFile& file)
{
    static const QByteArray crLf("BINARY:\r\n");
    static const QByteArray lf("BINARY:\n");
    constexpr qint64 Block = qint64(1) << 20;
    // The last bytes of a block go with the next one, so that a marker across the border is seen.
    const int overlap = crLf.size() - 1;
    QByteArray buffer;
    qint64 offset = 0;
    qint64 firstLf = -1;
    if (!file.seek(0))
        return ReadFailed;
    for (;;) {
        const QByteArray block = file.read(Block);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return ReadFailed;
            break;
        }
        const qint64 bufferStart = offset - buffer.size();
        buffer += block;
        offset += block.size();
        // "\r\n" wins wherever it stands; the first "\n" one counts only without it.
        const int at = buffer.indexOf(crLf);
        if (at >= 0)
            return bufferStart + at + crLf.size();
        if (firstLf < 0) {
            const int lfAt = buffer.indexOf(lf);
            if (lfAt >= 0)
                firstLf = bufferStart + lfAt + lf.size();
        }
        buffer = buffer.right(overlap);
    }
    return firstLf;
}

// The body's sample count fits one channel; the check comes before anything is mapped or made.
bool sampleCountFits(qint64 size, qint64 start, const QString& path,
                     ChannelLoaderResultData& result)
{
    const qint64 count = size - start - BinaryHeaderSize;
    if (count <= MaxChannelSamples)
        return true;
    result.errorText = QStringLiteral("Too many PD samples in %1: %2 samples, at most %3 fit")
                           .arg(path)
                           .arg(count)
                           .arg(MaxChannelSamples);
    return false;
}

bool loadBinarySamples(const uchar* mapped, qint64 size, qint64 start, const QString& path,
                       const ChannelLoaderInputData& request, const ChannelInfo& channel,
                       ChannelLoaderResultData& result)
{
    if (size - start < BinaryHeaderSize) {
        result.errorText = QStringLiteral("Wrong header size ") + path;
        return false;
    }
    // Byte 0 and the 32-bit number after it say nothing the import needs, nor does byte 21.
    const double lower = bigEndianDouble(mapped + start + 5);
    const double upper = bigEndianDouble(mapped + start + 13);
    const qint64 count = size - start - BinaryHeaderSize;
    if (!sampleCountFits(size, start, path, result))
        return false;
    float charges[256];
    for (int byte = 0; byte < 256; ++byte)
        charges[byte] = sampleToCharge(lower, upper, quint8(byte));

    const uchar* in = mapped + start + BinaryHeaderSize;
    // The halves are converted into arrays of their own, so that neither is copied afterwards.
    const qint64 lowerCount = storesHalves(request, channel, result) ? count / 2 : count;
    const ByteArrayPtr first = freshSamples(lowerCount * qint64(sizeof(float)));
    if (!convertBytes(in, lowerCount, charges, reinterpret_cast<float*>(first->data()), request)) {
        result.errorText = StoppedText;
        return false;
    }
    if (lowerCount == count) {
        storeSamples(channel, first, result);
        return true;
    }
    const ByteArrayPtr second = freshSamples((count - lowerCount) * qint64(sizeof(float)));
    if (!convertBytes(in + lowerCount, count - lowerCount, charges,
                      reinterpret_cast<float*>(second->data()), request)) {
        result.errorText = StoppedText;
        return false;
    }
    storeHalves(channel, first, second, result);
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

// One column of a voltage and charge table as read, with the last line that gave no value.
struct TableColumn
{
    FloatArray values;
    QByteArray lastUnread;
    bool anyUnread = false;
};

// Both columns of the table are read in one pass: the charge loader then takes what the voltage
// loader read, as a second reading of the same file would give it.
struct Table
{
    bool voltageWanted = false;
    bool chargeWanted = false;
    // A channel of neither kind reads no value from any line.
    bool noneWanted = false;
    TableColumn voltage;
    TableColumn charge;
};

bool readTable(const ChannelLoaderInputData& request, Table& table, QString& errorText)
{
    const QString path = replaceSuffix(request.sourcePath, QStringLiteral("tan"));
    QFile file(path);
    QString errorString;
    if (!openDataFile(file, errorString)) {
        errorText = errorString + path;
        return false;
    }
    LineReader reader(&file);
    if (!seekDataSection(reader)) {
        errorText = reader.hasError() ? reader.errorText(path)
                                      : QStringLiteral("Could not find data in") + path;
        return false;
    }
    // A line with two numbers takes four bytes at least.
    const qint64 mostLines = file.size() / 4 + 1;
    if (table.voltageWanted)
        table.voltage.values.reserveFor(mostLines);
    if (table.chargeWanted)
        table.charge.values.reserveFor(mostLines);
    const char* line = nullptr;
    int length = 0;
    while (reader.nextLine(line, length)) {
        if (reader.lineNumber() % LinesBetweenChecks == 0 && isCancelled(request)) {
            errorText = StoppedText;
            return false;
        }
        float voltage = 0;
        float charge = 0;
        const int read = table.noneWanted ? 0 : readColumnValues(line, length, voltage, charge);
        if (table.voltageWanted || table.noneWanted) {
            if (read & VoltageRead) {
                table.voltage.values.append(voltage);
            } else {
                table.voltage.lastUnread = QByteArray(line, length);
                table.voltage.anyUnread = true;
            }
        }
        if (table.chargeWanted) {
            if (read & ChargeRead) {
                table.charge.values.append(charge);
            } else {
                table.charge.lastUnread = QByteArray(line, length);
                table.charge.anyUnread = true;
            }
        }
    }
    if (reader.hasError()) {
        errorText = reader.errorText(path);
        return false;
    }
    return true;
}

// Hands one column out as the loader of its channel does.
void storeColumn(TableColumn& column, const ChannelInfo& channel, ChannelLoaderResultData& result)
{
    // Only the last line without a value is named; the ones before it would be overwritten.
    if (column.anyUnread)
        result.errorText =
            QStringLiteral("Could not read value from") + QString::fromLocal8Bit(column.lastUnread);
    if (channel.semantic == ChannelSemantic::VoltageRaw)
        result.voltageZeroCrossingTime =
            channel.sampleRate == 0
                ? 0.0
                : zeroCrossingIndex(column.values.constData(), int(column.values.size())) /
                      channel.sampleRate;
    storeSamples(channel, column.values.take(), result);
}

bool hasChannel(const ChannelLoaderInputData& request, int semantic)
{
    return std::any_of(
        request.channels.cbegin(), request.channels.cend(),
        [semantic](const ChannelInfo& channel) { return channel.semantic == semantic; });
}

} // namespace

bool splitsPdIntoHalves(const ChannelLoaderResultData& result, const ChannelInfo& channel)
{
    // A PD channel without a rate cannot place its second half; it stays whole.
    return result.splitPdData && channel.semantic == ChannelSemantic::PdRaw &&
           channel.sampleRate > 0;
}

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
    if (size <= 0) {
        result.errorText = QStringLiteral("Can't map file %1: the file is empty").arg(path);
        return false;
    }
    // The marker is looked for block by block: a text record is then never mapped whole, and a
    // binary one only once its size is known to fit.
    const qint64 start = findBinaryDataStart(file);
    if (start == ReadFailed) {
        result.errorText = QStringLiteral("%1: reading failed: %2").arg(path, file.errorString());
        return false;
    }
    if (start < 0) {
        file.seek(0);
        return loadTextSamples(file, path, request, channel, result);
    }
    if (!sampleCountFits(size, start, path, result))
        return false;
    uchar* mapped = file.map(0, size);
    if (!mapped) {
        result.errorText = QStringLiteral("Can't map file %1: %2").arg(path, file.errorString());
        return false;
    }
    // The body is decoded straight from the mapping; a copy would only cost memory.
    const bool loaded = loadBinarySamples(mapped, size, start, path, request, channel, result);
    file.unmap(mapped);
    return loaded;
}

bool loadTextChannel(const ChannelLoaderInputData& request, const ChannelInfo& channel,
                     ChannelLoaderResultData& result)
{
    Table table;
    table.voltageWanted = channel.semantic == ChannelSemantic::VoltageRaw;
    table.chargeWanted = channel.semantic == ChannelSemantic::ChargeRaw;
    table.noneWanted = !table.voltageWanted && !table.chargeWanted;
    if (!readTable(request, table, result.errorText))
        return false;
    storeColumn(table.chargeWanted ? table.charge : table.voltage, channel, result);
    return true;
}

ChannelLoaderResultData loadChannels(const ChannelLoaderInputData& request)
{
    ChannelLoaderResultData result;
    result.measurementId = request.measurementId;
    result.splitPdData = !request.calibration && !request.zeroVoltage;
    const auto fail = [&result](const QString& text = QString()) {
        if (!text.isEmpty())
            result.errorText = text;
        result.success = false;
        return result;
    };
    try {
        if (!hasSampleRates(request, result))
            return fail();
        // The table is read once for the voltage and the charge; the charge is taken from it
        // only when its turn comes, so that the results and their order stay those of one load
        // per channel.
        std::optional<Table> table;
        for (const ChannelInfo& channel : request.channels) {
            if (channel.semantic != ChannelSemantic::VoltageRaw)
                continue;
            if (table) {
                // A second voltage channel reads the file again.
                if (!loadTextChannel(request, channel, result))
                    return fail();
                continue;
            }
            table.emplace();
            table->voltageWanted = true;
            table->chargeWanted = hasChannel(request, ChannelSemantic::ChargeRaw);
            if (!readTable(request, *table, result.errorText))
                return fail();
            storeColumn(table->voltage, channel, result);
        }
        for (const ChannelInfo& channel : request.channels) {
            if (isCancelled(request))
                return fail(StoppedText);
            bool loaded = true;
            if (channel.semantic == ChannelSemantic::PdRaw) {
                loaded = loadBinaryChannel(request, channel, result);
            } else if (channel.semantic == ChannelSemantic::ChargeRaw) {
                if (table && table->chargeWanted) {
                    storeColumn(table->charge, channel, result);
                    // A second charge channel reads the file again.
                    table->chargeWanted = false;
                } else {
                    loaded = loadTextChannel(request, channel, result);
                }
            }
            if (!loaded)
                return fail();
        }
    } catch (const std::bad_alloc&) {
        result.channelData.clear();
        result.channelInfos.clear();
        result.pdSecondHalves.clear();
        return fail(QStringLiteral("Not enough memory to load ") + request.sourcePath);
    }
    return result;
}

} // namespace Io
} // namespace OndixImporter
