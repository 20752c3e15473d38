/*
 * Saves a measurement's tree of devices, channels and parameters as a flat sequence of typed
 * blocks, and rebuilds the tree from such a file. Writing walks the tree and computes every
 * block's length before its body, because the length goes into the block header. Reading first
 * gathers plain records from the blocks, then creates nodes in the order devices, channels,
 * parameters, since each step looks up parents made by the one before. Parents are found through
 * the UUIDs and ids in the records, not through block order. Each write helper must match its read
 * helper field by field.
 */
#include "data/storage/measurementserializer.h"

#include "data/channelhelper.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "data/storage/binarystream.h"
#include "data/storage/filebackendtools.h"
#include "devices/operationmode.h"
#include "exchange/channelnode.h"
#include "exchange/devicenode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

using namespace FileBackendTools;

namespace {

const char Tag[] = "[MeasurementSerializer]:";

// Fixed parts of each block body; the variant blocks inside add their length fields.
constexpr qint64 MeasurementBlockFixed = 40;
// Two 16-byte UUIDs make 32; the remaining 24 are 12 for each of the two text blocks, on top of
// what textLength() returns for them.
constexpr qint64 DeviceBlockFixed = 56;
// Must change together with the fields in writeChannel() and readChannel(): the length in the
// block header is built from it.
constexpr qint64 ChannelBlockFixed = 97;
// Six 32-bit integers (24) and two UUIDs (32) make 56; the other 48 are 12 for each of the four
// variant blocks: name, description, base unit and value.
constexpr qint64 ParameterBlockFixed = 104;

// A computed channel that older programs stored although it is rebuilt on every load.
constexpr qint32 DroppedChannelSemantic = 10007;

// Holds a device block's content until the whole file is read, so that a later block for the same
// device can still replace it before a node exists.
struct DeviceRecord
{
    QUuid deviceUuid;
    QUuid pluginUuid;
    QString serialNumber;
    QString name;
};

// A null deviceUuid means the channel hangs directly on the measurement. The record stays
// modifiable until its node is created, which read() uses to correct phase channels.
struct ChannelRecord
{
    QUuid deviceUuid;
    QUuid containerUuid;
    ChannelInfo info;
};

// info.channelId names the owning channel, or is -1 when there is none. The owner is looked up
// with this record's own container and device UUIDs, so they must equal those of the channel.
struct ParameterRecord
{
    QUuid deviceUuid;
    QUuid containerUuid;
    ParameterInfo info;
    QVariant value;
};

using RecordKey = ChannelKey;

// A channel id alone is not unique: id 1 of one device and id 1 of another are different channels,
// as are equal ids in different containers.
RecordKey keyOf(const QUuid& container, const QUuid& device, int id)
{
    return RecordKey(DataContainerUuid(container), ManagedDeviceUuid(device), id);
}

// The one conversion shared by writeText() and textLength(), so the announced length and the
// written bytes come from the same kind of variant.
QVariant text(const QString& value)
{
    return QVariant(value);
}

bool writeText(BinaryStream& stream, const QString& value, int version)
{
    return writeVariantBlock(stream, text(value), version);
}

// Gives the part of a text block that depends on its content; the constant part is already counted
// in the block's Fixed constant.
qint64 textLength(const QString& value, int version)
{
    return variantBlockLength(text(value), version);
}

// Leaves the value untouched when the variant block can't be read. A variant of another type is
// converted by toString(), which yields an empty string where no conversion exists.
bool readText(BinaryStream& stream, QString& value, int version)
{
    QVariant variant;
    if (!readVariantBlock(stream, variant, version))
        return false;
    value = variant.toString();
    return stream.isOk();
}

// Writes the device's own data only; write() adds its channels and parameters as separate blocks
// behind it.
bool writeDevice(BinaryStream& stream, const DeviceNode& device, int version)
{
    const qint64 length = DeviceBlockFixed + textLength(device.serialNumber(), version) +
                          textLength(device.name(), version);
    if (!writeBlockHeader(stream, {BlockTypeDevice, length}, version))
        return false;
    stream << device.managedDeviceUuid() << device.pluginUuid();
    return writeText(stream, device.serialNumber(), version) &&
           writeText(stream, device.name(), version) && stream.isOk();
}

bool writeParameter(BinaryStream& stream, const ParameterNode& parameter, int version)
{
    const ParameterInfo& info = parameter.info();
    // Has to cover exactly the four variant blocks written below, with the same version, or the
    // header would announce a wrong length.
    const qint64 length = ParameterBlockFixed + textLength(info.name, version) +
                          textLength(info.description, version) +
                          textLength(info.baseunit, version) +
                          variantBlockLength(parameter.value(), version);
    if (!writeBlockHeader(stream, {BlockTypeParameter, length}, version))
        return false;
    stream << qint32(info.id) << qint32(info.channelId) << qint32(info.phaseId)
           << parameter.deviceUuid() << parameter.containerUuid() << qint32(info.semantic);
    if (!writeText(stream, info.name, version) || !writeText(stream, info.description, version) ||
        !writeText(stream, info.baseunit, version))
        return false;
    stream << qint32(info.unitSemantic) << qint32(info.decimalPlaces);
    return writeVariantBlock(stream, parameter.value(), version) && stream.isOk();
}

bool writeParameters(BinaryStream& stream, const BaseNode& owner, int version)
{
    bool ok = true;
    // The write call stands left of && so that it runs even after an earlier failure, while ok
    // can't turn true again. The same pattern is used in writeChannels() and write().
    for (const auto& parameter : owner.childrenOfType<ParameterNode>(false))
        ok = writeParameter(stream, *parameter, version) && ok;
    return ok;
}

// A channel block and, right behind it, the blocks of the channel's own parameters.
bool writeChannel(BinaryStream& stream, const ChannelNode& channel, int version)
{
    const ChannelInfo& info = channel.info();
    const qint64 length = ChannelBlockFixed + textLength(info.name, version) +
                          textLength(info.desc, version) + textLength(info.unit, version);
    if (!writeBlockHeader(stream, {BlockTypeChannel, length}, version))
        return false;
    stream << qint32(info.id) << channel.deviceUuid() << channel.containerUuid()
           << qint32(info.type) << qint32(info.semantic);
    if (!writeText(stream, info.name, version) || !writeText(stream, info.desc, version) ||
        !writeText(stream, info.unit, version))
        return false;
    // The zero is a reserved field that readChannel() reads and discards; it must stay, as the
    // fields behind it are found by position alone.
    stream << qint32(0) << info.sampleRate << qint32(info.phaseId)
           << quint8(info.isTransient ? 1 : 0);
    return stream.isOk() && writeParameters(stream, channel, version);
}

bool writeChannels(BinaryStream& stream, const BaseNode& owner, int version)
{
    bool ok = true;
    for (const auto& channel : owner.childrenOfType<ChannelNode>(false))
        ok = writeChannel(stream, *channel, version) && ok;
    return ok;
}

bool readDevice(BinaryStream& stream, DeviceRecord& device, int version)
{
    stream >> device.deviceUuid >> device.pluginUuid;
    return stream.isOk() && readText(stream, device.serialNumber, version) &&
           readText(stream, device.name, version);
}

// Reads straight into the fields of info, so these must keep the widths that writeChannel()
// writes, 32 bits for the ids, type and semantic. On failure the record may be partly filled and
// must be dropped by the caller.
bool readChannel(BinaryStream& stream, ChannelRecord& channel, int version)
{
    ChannelInfo& info = channel.info;
    qint32 reserved = 0;
    quint8 transient = 0;
    stream >> info.id >> channel.deviceUuid >> channel.containerUuid >> info.type >> info.semantic;
    if (!stream.isOk() || !readText(stream, info.name, version) ||
        !readText(stream, info.desc, version) || !readText(stream, info.unit, version))
        return false;
    stream >> reserved >> info.sampleRate >> info.phaseId >> transient;
    info.isTransient = transient != 0;
    return stream.isOk();
}

bool readParameter(BinaryStream& stream, ParameterRecord& parameter, int version)
{
    ParameterInfo& info = parameter.info;
    // The integers are read into locals of the stored 32-bit width and copied to info only after
    // the value was read as well.
    qint32 id = -1;
    qint32 channelId = -1;
    qint32 phaseId = -1;
    qint32 semantic = -1;
    stream >> id >> channelId >> phaseId >> parameter.deviceUuid >> parameter.containerUuid >>
        semantic;
    if (!stream.isOk() || !readText(stream, info.name, version) ||
        !readText(stream, info.description, version) || !readText(stream, info.baseunit, version))
        return false;
    qint32 unitSemantic = 0;
    qint32 decimalPlaces = 3;
    stream >> unitSemantic >> decimalPlaces;
    if (!stream.isOk() || !readVariantBlock(stream, parameter.value, version))
        return false;
    info.id = id;
    info.channelId = channelId;
    info.phaseId = phaseId;
    info.semantic = semantic;
    info.unitSemantic = unitSemantic;
    info.decimalPlaces = decimalPlaces;
    return stream.isOk();
}

// Looks for an operating mode that belongs to no device; one carrying a device UUID doesn't count.
// Needs the parameters to be in the tree already.
bool hasMeasurementOperatingMode(const MeasurementNode& measurement)
{
    for (const auto& parameter : measurement.childrenOfType<ParameterNode>(true))
        if (parameter->semantic() == ParameterSemanticOperatingMode &&
            parameter->deviceUuid().isNull())
            return true;
    return false;
}

} // namespace

MeasurementSerializer::MeasurementSerializer(int version)
    : m_version(version)
{}

// Replaces the target file only when everything succeeded: QSaveFile collects the data in a
// temporary file and commit() puts it in place, so after a failure the previous file is still
// there. Errors are logged; m_errorString is not set here.
bool MeasurementSerializer::write(const QString& path,
                                  const QSharedPointer<MeasurementNode>& measurement)
{
    if (!measurement) {
        qWarning() << Tag << "Measurement Node is null" << path;
        return false;
    }
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        BinaryStream stream(&file);
        ok = writeFileHeader(stream, {Magic, m_version, FileTypeMeasurement});
        if (ok) {
            const QString folder = measurement->path();
            const qint64 length = MeasurementBlockFixed + textLength(folder, m_version);
            const QDateTime& created = measurement->creationTime();
            ok = writeBlockHeader(stream, {BlockTypeMeasurement, length}, m_version);
            // An invalid creation time is stored as 0, which read() turns into the start of 1970
            // (UTC).
            stream << qint32(measurement->semantic()) << measurement->uuid()
                   << qint64(created.isValid() ? created.toMSecsSinceEpoch() : 0);
            ok = writeText(stream, folder, m_version) && ok;
        }
        for (const auto& device : measurement->childrenOfType<DeviceNode>(false)) {
            ok = writeDevice(stream, *device, m_version) && ok;
            ok = writeChannels(stream, *device, m_version) && ok;
            ok = writeParameters(stream, *device, m_version) && ok;
        }
        ok = writeChannels(stream, *measurement, m_version) && ok;
        ok = writeParameters(stream, *measurement, m_version) && ok;
        ok = stream.isOk() && ok;
    }
    if (ok)
        ok = file.commit();
    if (!ok) {
        // Taken before the cancel, which would replace the write's own error text.
        const QString error = file.error() != QFileDevice::NoError
                                  ? file.errorString()
                                  : QStringLiteral("the data could not be written completely");
        file.cancelWriting();
        qCritical().noquote() << Tag << "Error while writing: " + error << path;
        return false;
    }
    return true;
}

// Returns false, with m_errorString set, when the node is null, the file can't be opened, or its
// header or leading measurement block is unusable. Damage in later blocks still returns true with
// what could be read, so callers must look at m_complete to tell whether all blocks were
// understood.
bool MeasurementSerializer::read(const QString& path,
                                 const QSharedPointer<MeasurementNode>& measurement)
{
    // Cleared first, so that each early return leaves the result marked incomplete.
    m_complete = false;
    if (!measurement) {
        qWarning() << Tag << "Measurement Node is null" << path;
        m_errorString = QStringLiteral("Measurement Node is null!");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << Tag << "Can't open file" << path;
        m_errorString = tr("Can't open file: ") + file.fileName();
        return false;
    }
    BinaryStream stream(&file);
    FileHeader header;
    QString headerError;
    if (!checkFileHeader(stream, m_version, &header, &headerError)) {
        qWarning().noquote() << Tag << headerError << path;
        m_errorString = headerError;
        return false;
    }
    if (header.fileType != FileTypeMeasurement) {
        qWarning() << Tag << "No measurement file" << path;
        m_errorString = tr("No measurement file");
        return false;
    }
    // From here on the file's own version governs decoding, not m_version, which is the one used
    // for writing.
    const int version = header.version;
    measurement->setFileVersion(version);

    BlockHeader block;
    if (!readBlockHeader(stream, block, version)) {
        qWarning() << Tag << "Can't read measurement block header!" << path;
        m_errorString = tr("Can't read measurement block header!");
        return false;
    }
    qint32 semantic = 0;
    QUuid uuid;
    qint64 createdAt = 0;
    QString folder;
    stream >> semantic >> uuid >> createdAt;
    if (!stream.isOk() || !readText(stream, folder, version)) {
        qWarning() << Tag << "Can't read measurement block!";
        m_errorString = tr("Can't read measurement block!");
        return false;
    }

    // Lists keep the order of first appearance, while the hashes map a key to its list index for
    // finding duplicates.
    QList<DeviceRecord> devices;
    QHash<QUuid, int> deviceIndex;
    QList<ChannelRecord> channels;
    QHash<RecordKey, int> channelIndex;
    QList<ParameterRecord> parameters;
    bool complete = true;
    while (stream.isOk()) {
        if (stream.atEnd() || !readBlockHeader(stream, block, version)) {
            // Anything but the clean end of the file means a block was cut off.
            complete = complete && stream.atEnd();
            break;
        }
        const qint64 position = stream.pos();
        if (block.type == BlockTypeDevice) {
            DeviceRecord device;
            if (!readDevice(stream, device, version)) {
                qWarning() << Tag << "Error reading Device Block at position:" << position;
                complete = false;
                // Goes back to the loop condition: a broken stream ends the loop there, and the
                // records gathered so far are kept.
                continue;
            }
            if (deviceIndex.contains(device.deviceUuid)) {
                // The last block for a device wins but keeps the first one's place: blocks A, B, A
                // give the order A, B with the content of the second A. Channels are treated
                // alike; parameters are not checked for duplicates.
                devices[deviceIndex.value(device.deviceUuid)] = device;
            } else {
                deviceIndex.insert(device.deviceUuid, devices.size());
                devices.append(device);
            }
        } else if (block.type == BlockTypeChannel) {
            ChannelRecord channel;
            if (!readChannel(stream, channel, version)) {
                qWarning() << Tag << "Error reading Channel Block at position:" << position;
                complete = false;
                continue;
            }
            // Skipping is no damage, so complete stays as it is. Parameters of such a channel are
            // still collected and later dropped with a warning, because their channel has no node.
            if (channel.info.semantic == DroppedChannelSemantic)
                continue;
            const RecordKey key = keyOf(channel.containerUuid, channel.deviceUuid, channel.info.id);
            if (channelIndex.contains(key)) {
                channels[channelIndex.value(key)] = channel;
            } else {
                channelIndex.insert(key, channels.size());
                channels.append(channel);
            }
        } else if (block.type == BlockTypeParameter) {
            ParameterRecord parameter;
            if (!readParameter(stream, parameter, version)) {
                qWarning() << Tag << "Error reading Parameter Block at position:" << position;
                complete = false;
                continue;
            }
            parameters.append(parameter);
        } else {
            // Reading can't resume here: the loop relies on each read helper consuming exactly its
            // own block and doesn't use the length to skip one. The logged position is moved back
            // to the start of the block's header.
            qWarning() << Tag << "Unknown block type at position:" << position - BlockHeaderSize;
            complete = false;
            break;
        }
    }

    MeasurementInfo info;
    info.createdAt = QDateTime::fromMSecsSinceEpoch(createdAt);
    info.name = folder;
    info.semantic = semantic;
    info.uuid = uuid;
    measurement->setInfo(info);

    if (version == 2 || version == 3) {
        // Files of these versions may carry the legacy semantic; it is replaced in the records, so
        // the nodes are created with the current one only.
        for (ParameterRecord& parameter : parameters)
            if (parameter.info.semantic == ParameterSemanticPdExtinctionVoltageLegacy)
                parameter.info.semantic = ParameterSemanticPdExtinctionVoltage;
    }

    for (const DeviceRecord& record : devices) {
        const auto device = QSharedPointer<DeviceNode>::create(record.deviceUuid);
        device->setPluginUuid(record.pluginUuid);
        device->setSerialNumber(record.serialNumber);
        device->setName(record.name);
        measurement->addChild(device);
    }

    QHash<RecordKey, QSharedPointer<ChannelNode>> channelNodes;
    // Iterates over copies, so clearing the transient flag of a phase channel reaches the node but
    // not the list.
    for (ChannelRecord record : channels) {
        if (record.info.semantic == ChannelSemantic::Phase)
            record.info.isTransient = false;
        const RecordKey key = keyOf(record.containerUuid, record.deviceUuid, record.info.id);
        QSharedPointer<BaseNode> target = measurement;
        if (!record.deviceUuid.isNull())
            target = measurement->findDevice(record.deviceUuid);
        // Without its device the channel is left out, and so are its parameters, as channelNodes
        // gets no entry for it. m_complete doesn't reflect this.
        if (!target) {
            qWarning() << Tag << "Can't find target node for channel" << key;
            continue;
        }
        const auto node = QSharedPointer<ChannelNode>::create(record.containerUuid,
                                                              record.deviceUuid, record.info);
        target->addChild(node);
        channelNodes.insert(key, node);
    }

    int largestId = -1;
    for (const ParameterRecord& record : parameters) {
        // Counted before the target check, so ids of parameters that get dropped are not reused
        // either.
        largestId = qMax(largestId, record.info.id);
        QSharedPointer<BaseNode> target = measurement;
        // An unknown channel yields a null pointer from value(), which the check below turns into
        // a warning. With -1 the parameter goes to the measurement, whatever device UUID it
        // carries.
        if (record.info.channelId != -1)
            target = channelNodes.value(
                keyOf(record.containerUuid, record.deviceUuid, record.info.channelId));
        if (!target) {
            qWarning() << Tag << "Can't find target node for parameterInfo" << record.info;
            continue;
        }
        target->addChild(QSharedPointer<ParameterNode>::create(
            record.containerUuid, record.deviceUuid, record.info, record.value));
    }

    // Version 2 files may lack the measurement's operating mode, so a default one is added under
    // an unused id: after ids 4 and 9 it gets 10, and without any parameters -1 + 1 = 0. This must
    // follow the loop above, which fills both the tree and largestId.
    if (version == 2 && !hasMeasurementOperatingMode(*measurement)) {
        ParameterInfo operatingMode = Common::Base::Model::ParameterHelper::operationModeInfo();
        operatingMode.id = largestId + 1;
        measurement->addChild(QSharedPointer<ParameterNode>::create(
            uuid, QUuid(), operatingMode, QVariant::fromValue(OperationMode(0))));
    }

    m_complete = complete;
    return true;
}
