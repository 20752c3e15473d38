/*
 * Writes measurement trees with MeasurementSerializer, reads them back and checks what survives.
 * The trees are built in memory by emptyMeasurement() and fullMeasurement(), saved into one
 * temporary directory shared by the tests, and flattened by summarize() into sorted text lines so
 * that two trees can be compared as string lists. A reference script serves as the second opinion:
 * it checks files the serializer wrote, and it writes fixtures whose manifest says what a read
 * must give. initTestCase() has to run first, since it fills the manifest from which the fixture
 * rows are made.
 */
#include "core/corecontext.h"
#include "data/storage/measurementserializer.h"
#include "devices/devicepluginuuid.h"
#include "devices/operationmode.h"
#include "exchange/channelnode.h"
#include "exchange/devicenode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"
#include "storagetesthelpers.h"

#include <QPointF>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QUuid MeasurementId("3c1d0e4f-aaaa-4bbb-8ccc-0123456789ab");
const QUuid DeviceId("00112233-4455-6677-8899-aabbccddeeff");
const QUuid PluginId("5a5a5a5a-0000-4000-8000-00000000f00d");

// The form without braces is the one the fixture manifest uses, as readsReferenceFixtures()
// compares it directly with the manifest's uuid text.
QString text(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

// The smallest tree that can be saved: measurement data and no children. The path goes in through
// info.name and is what path() gives after a read. Its length counts towards the file size checked
// in emptyMeasurementIsHeaderAndMeasurementBlock(), so a new default path changes the number
// expected there.
QSharedPointer<MeasurementNode> emptyMeasurement(const QString& path = "T_1/M_a")
{
    auto node = QSharedPointer<MeasurementNode>::create();
    MeasurementInfo info;
    // The 123 milliseconds at the end matter: a file time cut to whole seconds would come back as
    // 1700000000000 and fail the comparison.
    info.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123);
    info.name = path;
    info.semantic = 5;
    info.uuid = MeasurementId;
    node->setInfo(info);
    return node;
}

// The id also makes the name, so id 10 gives "p10", which roundTripKeepsTreeAndValues() checks. A
// channelId of -1 stands for a parameter that belongs to no channel. isHidden is not set here, yet
// the round trip expects it to be true after reading.
ParameterInfo parameterInfo(int id, int semantic, int channelId = -1)
{
    ParameterInfo info;
    info.id = id;
    info.semantic = semantic;
    info.channelId = channelId;
    info.name = QString("p%1").arg(id);
    info.description = "a parameter";
    info.baseunit = "V";
    info.unitSemantic = 2;
    info.decimalPlaces = 1;
    info.phaseId = 1;
    return info;
}

// Channels made here differ just in id, name, semantic and the transient flag. Unit and sample
// rate are the same for each, which the round trip relies on when it checks whichever channel
// comes first.
ChannelInfo channelInfo(int id, int semantic, bool transient = false)
{
    ChannelInfo info;
    info.id = id;
    info.name = QString("ch%1").arg(id);
    info.desc = "a channel";
    info.unit = "pC";
    info.type = 2;
    info.semantic = semantic;
    info.phaseId = 1;
    info.sampleRate = 1e6;
    info.isTransient = transient;
    return info;
}

// A device with a channel (with a parameter) and a parameter of its own; a channel and
// parameters of the measurement, the test-routine steps among them.
QSharedPointer<MeasurementNode> fullMeasurement()
{
    // The ids 10 to 13 are unique across the whole tree, because the round trip looks parameters
    // up by id alone. Each one carries a different kind of value: 10 a double, 11 a plugin uuid,
    // 12 an operation mode and 13 a list of points.
    auto measurement = emptyMeasurement();
    auto device = QSharedPointer<DeviceNode>::create(DeviceId);
    device->setPluginUuid(PluginId);
    device->setSerialNumber("SN-1");
    device->setName("Gerät eins");
    auto raw = QSharedPointer<ChannelNode>::create(MeasurementId, DeviceId, channelInfo(1, 1));
    raw->addChild(QSharedPointer<ParameterNode>::create(MeasurementId, DeviceId,
                                                        parameterInfo(10, 4, 1), 1.5));
    device->addChild(raw);
    device->addChild(
        QSharedPointer<ParameterNode>::create(MeasurementId, DeviceId, parameterInfo(11, 10022),
                                              QVariant::fromValue(DevicePluginUuid(PluginId))));
    measurement->addChild(device);
    // A null device uuid marks a channel of the measurement itself. It is made transient on
    // purpose: the round trip expects false after reading.
    measurement->addChild(
        QSharedPointer<ChannelNode>::create(MeasurementId, QUuid(), channelInfo(5, 10006, true)));
    measurement->addChild(QSharedPointer<ParameterNode>::create(
        MeasurementId, QUuid(), parameterInfo(12, 3), QVariant::fromValue(OperationMode(1))));
    const QVariantList steps{QPointF(3, 1.0), QPointF(5, 1.7)};
    measurement->addChild(QSharedPointer<ParameterNode>::create(MeasurementId, QUuid(),
                                                                parameterInfo(13, 33), steps));
    return measurement;
}

// One text line per node, its parts joined by '|'. Plain strings keep the comparison with the
// manifest simple, and a failing QCOMPARE shows the first line that differs.
struct Summary
{
    QStringList devices;
    QStringList channels;
    QStringList parameters;
};

// The tree in the reference script's notation, sorted.
Summary summarize(const MeasurementNode& measurement)
{
    Summary summary;
    // Shared by device channels and measurement channels. The parent is passed in as text because
    // a channel's own device uuid does not show where it hangs in the tree: a channel read under
    // the wrong node would otherwise give the same line.
    auto addChannel = [&](const ChannelNode& channel, const QString& parent) {
        summary.channels << QString("%1|%2|%3|%4|%5")
                                .arg(text(channel.deviceUuid()))
                                .arg(channel.id())
                                .arg(channel.desc())
                                .arg(channel.isTransient() ? "true" : "false")
                                .arg(parent);
        for (const auto& parameter : channel.childrenOfType<ParameterNode>(false))
            summary.parameters << QString("channel:%1:%2|%3|%4")
                                      .arg(text(channel.deviceUuid()))
                                      .arg(channel.id())
                                      .arg(parameter->id())
                                      .arg(parameter->semantic());
    };
    // The argument false keeps the search to direct children. Searching deeper here would list
    // parameter 10, which sits under channel 1 of the device, a second time as a device or
    // measurement parameter.
    for (const auto& device : measurement.childrenOfType<DeviceNode>(false)) {
        summary.devices << QString("%1|%2|%3")
                               .arg(text(device->managedDeviceUuid()), device->serialNumber(),
                                    device->name());
        for (const auto& channel : device->childrenOfType<ChannelNode>(false))
            addChannel(*channel, text(device->managedDeviceUuid()));
        for (const auto& parameter : device->childrenOfType<ParameterNode>(false))
            summary.parameters << QString("device|%1").arg(parameter->id());
    }
    for (const auto& channel : measurement.childrenOfType<ChannelNode>(false))
        addChannel(*channel, "measurement");
    for (const auto& parameter : measurement.childrenOfType<ParameterNode>(false))
        summary.parameters
            << QString("measurement|%1|%2").arg(parameter->id()).arg(parameter->semantic());
    // Sorting takes the order of children out of the comparison. Expected lists written by hand
    // must therefore be in sorted order too.
    summary.devices.sort();
    summary.channels.sort();
    summary.parameters.sort();
    return summary;
}

// Turns manifest rows into the notation of summarize(): ["d", 1, "a channel", false, "d"] becomes
// "d|1|a channel|false|d". Numbers go through toInt(), so rows may hold whole numbers but no
// fractions, which would come out as 0.
QStringList joined(const QJsonArray& rows)
{
    QStringList result;
    for (const QJsonValue& row : rows) {
        QStringList parts;
        for (const QJsonValue& part : row.toArray())
            parts << (part.isBool()     ? (part.toBool() ? "true" : "false")
                      : part.isDouble() ? QString::number(part.toInt())
                                        : part.toString());
        result << parts.join('|');
    }
    result.sort();
    return result;
}

} // namespace

// The tests share m_dir, so each one that writes uses file names of its own. The fixtures lie in a
// subdirectory, apart from those files.
class TestMeasurementSerializer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyMeasurementIsHeaderAndMeasurementBlock();
    void roundTripKeepsTreeAndValues();
    void sameTreeGivesSameBytesAndFailedWriteKeepsFile();
    void refusesWhatIsNoMeasurementFile();
    void readsReferenceFixtures_data();
    void readsReferenceFixtures();

private:
    QTemporaryDir m_dir;
    QJsonObject m_manifest;
};

// Qt Test runs this before the other functions, the _data ones included, and skips them all if it
// fails. An empty manifest is made a failure here because readsReferenceFixtures_data() would
// otherwise find no rows to add.
void TestMeasurementSerializer::initTestCase()
{
    CoreContext::registerMetaTypes();
    m_manifest = StorageTest::writeFixtures(m_dir.path() + "/fixtures");
    QVERIFY2(!m_manifest.isEmpty(), "the reference script wrote no fixtures");
}

void TestMeasurementSerializer::emptyMeasurementIsHeaderAndMeasurementBlock()
{
    const QString path = m_dir.path() + "/empty.measurement";
    // The serializer that writes is a temporary and a second one reads, so nothing remembered from
    // the write can help the read.
    QVERIFY(MeasurementSerializer(6).write(path, emptyMeasurement()));
    // File header, block header, 28 fixed bytes and the path as a variant block.
    QCOMPARE(QFileInfo(path).size(), qint64(12 + 12 + 28 + 20 + 7));

    auto read = QSharedPointer<MeasurementNode>::create();
    MeasurementSerializer serializer(6);
    // read() fills a node that the caller has created; it does not hand out a new one, and a null
    // pointer is refused. The serializer needs a name here because isComplete() is asked after the
    // read.
    QVERIFY(serializer.read(path, read));
    QVERIFY(serializer.isComplete());
    QVERIFY(read->children().isEmpty());
    QCOMPARE(read->path(), QString("T_1/M_a"));
    QCOMPARE(read->semantic(), 5);
    QCOMPARE(read->uuid(), MeasurementId);
    QCOMPARE(read->creationTime().toMSecsSinceEpoch(), qint64(1700000000123));
    QCOMPARE(read->fileVersion(), 6);
    // The script judges the file independently of the C++ reader. A mistake made the same way in
    // write() and read() would cancel out in the comparisons above but not here.
    QCOMPARE(StorageTest::runReference({"check", path}).exitCode, 0);
}

void TestMeasurementSerializer::roundTripKeepsTreeAndValues()
{
    const QString path = m_dir.path() + "/full.measurement";
    QVERIFY(MeasurementSerializer(6).write(path, fullMeasurement()));
    const StorageTest::ScriptResult check = StorageTest::runReference({"check", path});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));

    auto read = QSharedPointer<MeasurementNode>::create();
    MeasurementSerializer serializer(6);
    QVERIFY(serializer.read(path, read));
    QVERIFY(serializer.isComplete());
    const Summary summary = summarize(*read);
    const QString device = text(DeviceId);
    // The serial number guards against mixing up the two text fields, and the umlaut in the name
    // fails the test if text is saved in an encoding that loses it.
    QCOMPARE(summary.devices, QStringList{device + "|SN-1|Gerät eins"});
    // The channel without a device comes first because its uuid text starts with "000" and the
    // device's with "001".
    QCOMPARE(summary.channels,
             (QStringList{// A phase channel is never transient.
                          text(QUuid()) + "|5|a channel|false|measurement",
                          device + "|1|a channel|false|" + device}));
    // The device's own parameter comes back under the measurement.
    QCOMPARE(summary.parameters,
             (QStringList{"channel:" + device + ":1|10|4", "measurement|11|10022",
                          "measurement|12|3", "measurement|13|33"}));

    // Unlike summarize(), this searches the whole tree, as parameter 10 lies two levels down. The
    // lookups by id below would give null pointers for a missing parameter; the comparison of
    // summary.parameters has already ended the test in that case.
    QHash<int, QSharedPointer<const ParameterNode>> parameters;
    for (const auto& parameter : read->childrenOfType<ParameterNode>(true))
        parameters.insert(parameter->id(), parameter);
    const ParameterInfo info = parameters.value(10)->info();
    QCOMPARE(info.name, QString("p10"));
    QCOMPARE(info.description, QString("a parameter"));
    QCOMPARE(info.baseunit, QString("V"));
    QCOMPARE(info.unitSemantic, 2);
    QCOMPARE(info.decimalPlaces, 1);
    QCOMPARE(info.phaseId, 1);
    QCOMPARE(info.isHidden, true);
    QCOMPARE(parameters.value(10)->value().toDouble(), 1.5);
    // Uuids of the program's own types come back as plain uuids.
    QCOMPARE(parameters.value(11)->value().value<QUuid>(), PluginId);
    QCOMPARE(parameters.value(12)->value().value<OperationMode>(), OperationMode(1));
    // Order matters in this list: the second step has to be the point (5, 1.7), not merely one of
    // the two.
    const QVariantList steps = parameters.value(13)->value().toList();
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(1).toPointF(), QPointF(5, 1.7));
    // Either channel will do, since channelInfo() gives both the same unit and sample rate.
    const auto channel = read->childrenOfType<ChannelNode>(true).first();
    QCOMPARE(channel->sampleRate(), 1e6);
    QCOMPARE(channel->unit(), QString("pC"));
}

void TestMeasurementSerializer::sameTreeGivesSameBytesAndFailedWriteKeepsFile()
{
    const QString first = m_dir.path() + "/first.measurement";
    const QString second = m_dir.path() + "/second.measurement";
    // Each write gets a freshly built tree, so equal bytes also show that the output does not
    // depend on object addresses or on the moment of saving.
    QVERIFY(MeasurementSerializer(6).write(first, fullMeasurement()));
    QVERIFY(MeasurementSerializer(6).write(second, fullMeasurement()));
    const QByteArray bytes = StorageTest::readAll(first);
    QCOMPARE(StorageTest::readAll(second), bytes);

    // The same tree with 100 more parameters. Each brings at least a name and a description, far
    // more than the 100 spare bytes the size limit below allows, so the write must break off part
    // of the way.
    auto bigger = fullMeasurement();
    for (int id = 100; id < 200; ++id)
        bigger->addChild(QSharedPointer<ParameterNode>::create(MeasurementId, QUuid(),
                                                               parameterInfo(id, 11), 2.0));
    MessageCapture capture;
    {
        // The limit has a block of its own so that it ends before the checks and later tests write
        // files again.
        StorageTest::FileSizeLimit limit(bytes.size() + 100);
        QVERIFY(!MeasurementSerializer(6).write(first, bigger));
    }
    QVERIFY(capture.contains("Error while writing: "));
    // The target held a good file before the failed write and must still hold it byte for byte.
    // The count after it would be 2 if a partly written file with a name starting with "first" had
    // stayed behind.
    QCOMPARE(StorageTest::readAll(first), bytes);
    QCOMPARE(QDir(m_dir.path()).entryList({"first*"}, QDir::Files | QDir::Hidden).size(), 1);
}

void TestMeasurementSerializer::refusesWhatIsNoMeasurementFile()
{
    MeasurementSerializer serializer(6);
    // The file does not exist either, so the message also shows that the node is checked before
    // the file is opened.
    QVERIFY(!serializer.read(m_dir.path() + "/nothing", QSharedPointer<MeasurementNode>()));
    QCOMPARE(serializer.errorString(), QString("Measurement Node is null!"));
    const QString missing = m_dir.path() + "/missing/.measurement";
    // The same serializer is used again: the message of the second failure has to replace that of
    // the first.
    QVERIFY(!serializer.read(missing, QSharedPointer<MeasurementNode>::create()));
    QCOMPARE(serializer.errorString(), "Can't open file: " + missing);
}

void TestMeasurementSerializer::readsReferenceFixtures_data()
{
    QTest::addColumn<QJsonObject>("fixture");
    QTest::addColumn<QStringList>("logs");
    // Log texts expected for particular fixtures, by fixture name. A fixture not named here gets
    // an empty list from logs.value(), and no message is then asked of it.
    const QHash<QString, QStringList> logs{
        {"measurement_missing_device",
         {"Can't find target node for channel", "Can't find target node for parameterInfo"}},
        {"measurement_block_type5", {"Unknown block type at position:"}},
        {"measurement_channel_file", {"No measurement file"}},
    };
    for (const QJsonValue& value : m_manifest.value("fixtures").toArray()) {
        const QJsonObject fixture = value.toObject();
        // The manifest also lists fixtures of other kinds, such as the "pd" ones for the PD-event
        // backend test.
        if (fixture.value("kind").toString() != "measurement")
            continue;
        const QString name = fixture.value("name").toString();
        QTest::newRow(qPrintable(name)) << fixture << logs.value(name);
    }
}

void TestMeasurementSerializer::readsReferenceFixtures()
{
    QFETCH(QJsonObject, fixture);
    QFETCH(QStringList, logs);
    // Must exist before read() is called, or the messages of the read would be missed.
    MessageCapture capture;
    auto read = QSharedPointer<MeasurementNode>::create();
    MeasurementSerializer serializer(6);
    const bool ok =
        serializer.read(m_dir.path() + "/fixtures/" + fixture.value("file").toString(), read);
    // A refused file is a valid outcome: the fixture says whether the read should succeed. The
    // expected messages are checked before the branch on ok, so they count for refused files as
    // well.
    QCOMPARE(ok, fixture.value("read").toBool());
    for (const QString& log : logs)
        QVERIFY2(capture.contains(log), qPrintable(log));
    if (!ok) {
        QVERIFY(serializer.errorString().contains(fixture.value("message").toString()));
        return;
    }
    // A read can succeed and still be incomplete, so the fixture states the two separately.
    QCOMPARE(serializer.isComplete(), fixture.value("complete").toBool());
    QCOMPARE(read->path(), fixture.value("path").toString());
    QCOMPARE(read->semantic(), fixture.value("semantic").toInt());
    QCOMPARE(text(read->uuid()), fixture.value("uuid").toString());
    // JSON numbers are doubles. Milliseconds since 1970 are around 1.7e12, well below 2^53, so the
    // conversion to qint64 loses nothing.
    QCOMPARE(read->creationTime().toMSecsSinceEpoch(),
             qint64(fixture.value("createdAt").toDouble()));
    const Summary summary = summarize(*read);
    QCOMPARE(summary.devices, joined(fixture.value("devices").toArray()));
    QCOMPARE(summary.channels, joined(fixture.value("channels").toArray()));
    QCOMPARE(summary.parameters, joined(fixture.value("parameters").toArray()));

    // An Operating Mode added to a version-2 file holds mode 0 of the measurement itself.
    for (const auto& parameter : read->childrenOfType<ParameterNode>(false))
        if (parameter->name() == "Operating Mode") {
            QCOMPARE(parameter->value().value<OperationMode>(), OperationMode(0));
            QCOMPARE(parameter->containerUuid(), MeasurementId);
            QCOMPARE(parameter->name(), QString("Operating Mode"));
        }
}

// Runs without a GUI, so no display is needed. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMeasurementSerializer)
#include "tst_measurementserializer.moc"
