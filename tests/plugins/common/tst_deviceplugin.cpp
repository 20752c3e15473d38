/*
 * Checks how a plugin describes itself and how an operation mode prints. Small plugin classes
 * declare different sets of class information, and a data-driven test compares what the base
 * class's accessors return for each of them. Another test checks that casts by name and by type
 * reach the right subobject. The last one routes Qt's messages into a file-level string and
 * compares the text that operation modes leave there.
 */
#include "common/abstractdeviceplugin.h"
#include "common/operationmodedebug.h"

#include <QtTest>

namespace {

class OnlyNamePlugin : public AbstractDevicePlugin
{
    Q_OBJECT
    Q_CLASSINFO("name", "Only a name")
public:
    AbstractDevice* createDevice(QObject*) override { return nullptr; }
};

class FullPlugin : public AbstractDevicePlugin
{
    Q_OBJECT
    Q_CLASSINFO("name", "Full")
    Q_CLASSINFO("description", "Messgerät für Kabel")
    Q_CLASSINFO("uuid", "462018FC-392C-4619-B9CE-D63DA9DC1625")
    Q_CLASSINFO("version", "4.0.0")
public:
    AbstractDevice* createDevice(QObject*) override { return nullptr; }
};

// Its unparsable uuid must hide the valid one of the base and give a null QUuid; falling back to
// the base's value would fail the test.
class MalformedUuidPlugin : public FullPlugin
{
    Q_OBJECT
    Q_CLASSINFO("name", "Derived")
    Q_CLASSINFO("uuid", "not a uuid")
};

// Holds just the latest message, so each result is copied out before the next one is printed.
QString captured;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured = message;
}

} // namespace

class TestDevicePlugin : public QObject
{
    Q_OBJECT

private slots:
    void answersFromOwnClassInformation_data();
    void answersFromOwnClassInformation();
    void castsByInterfaceIdentifier();
    void operationModeDebugOutput_data();
    void operationModeDebugOutput();
};

void TestDevicePlugin::answersFromOwnClassInformation_data()
{
    QTest::addColumn<QObject*>("plugin");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QUuid>("uuid");
    QTest::addColumn<QString>("version");

    // The column type is QObject*, and the test library checks the type of each cell, hence the
    // cast. Entries the class does not declare are expected as empty strings and a null QUuid.
    QTest::newRow("only name") << static_cast<QObject*>(new OnlyNamePlugin) << "Only a name"
                               << "" << QUuid() << "";
    QTest::newRow("full") << static_cast<QObject*>(new FullPlugin) << "Full"
                          << QString::fromUtf8("Messgerät für Kabel")
                          << QUuid("{462018fc-392c-4619-b9ce-d63da9dc1625}") << "4.0.0";
    // The most derived class decides; entries it does not declare come from its bases.
    QTest::newRow("derived, malformed uuid")
        << static_cast<QObject*>(new MalformedUuidPlugin) << "Derived"
        << QString::fromUtf8("Messgerät für Kabel") << QUuid() << "4.0.0";
}

void TestDevicePlugin::answersFromOwnClassInformation()
{
    QFETCH(QObject*, plugin);
    // Takes ownership before the first check, because a failing QVERIFY returns from the function
    // at once.
    QScopedPointer<QObject> owner(plugin);
    auto* device = qobject_cast<AbstractDevicePlugin*>(plugin);
    QVERIFY(device);

    QTEST(device->name(), "name");
    QTEST(device->description(), "description");
    QTEST(device->uuid(), "uuid");
    QTEST(device->version(), "version");
}

void TestDevicePlugin::castsByInterfaceIdentifier()
{
    FullPlugin plugin;
    QObject* object = &plugin;
    DevicePluginInterface* direct = &plugin;

    // The results are void pointers, so each is compared with the address of the matching base
    // subobject, which can differ from the address of the QObject part.
    QCOMPARE(object->qt_metacast("dunmortal.DevicePluginInterface/1.1"),
             static_cast<void*>(direct));
    QCOMPARE(object->qt_metacast("DevicePluginInterface"), static_cast<void*>(direct));
    QCOMPARE(object->qt_metacast("AbstractDevicePlugin"),
             static_cast<void*>(static_cast<AbstractDevicePlugin*>(&plugin)));
    QCOMPARE(qobject_cast<DevicePluginInterface*>(object), direct);
    QVERIFY(!object->qt_metacast("DeviceInterface"));
}

void TestDevicePlugin::operationModeDebugOutput_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");

    QTest::newRow("VLF CR test") << 5 << "VLF CR Test";
    QTest::newRow("DAC positive withstand") << 8 << "DAC positive Withstand";
    QTest::newRow("undefined") << -1 << "Undefined";
}

void TestDevicePlugin::operationModeDebugOutput()
{
    QFETCH(int, mode);
    QFETCH(QString, text);

    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    qDebug() << OperationMode(mode);
    const QString alone = captured;
    // Nothing separates the name from what follows, and spacing resumes afterwards.
    qDebug() << "[" << OperationMode(mode) << "]" << 1;
    const QString embedded = captured;
    {
        // QDebug delivers its text when it is destroyed, so the block must end before the captured
        // text is read.
        QDebug stream = qDebug();
        stream.nospace();
        stream << OperationMode(mode) << 2 << 3;
    }
    const QString withoutSpacing = captured;
    // The message handler is process-wide; it is put back before the comparisons, which may return
    // early.
    qInstallMessageHandler(previous);

    QCOMPARE(alone, text);
    QCOMPARE(embedded, QStringLiteral("[ %1] 1").arg(text));
    QCOMPARE(withoutSpacing, text + QStringLiteral("23"));
}

QTEST_GUILESS_MAIN(TestDevicePlugin)
#include "tst_deviceplugin.moc"
