#include "../../../core/coretestsupport.h"

#include "common/parameterhandler.h"
#include "common/zep/measurementcommands.h"
#include "core/corecontext.h"
#include "devices/interface/abstractdevice.h"
#include "devices/interface/deviceplugininterface.h"
#include "protocol/kelprotocolhandler.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QPluginLoader>
#include <QtTest>

namespace {

QString corvane2PluginFile()
{
    const QDir folder(QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices"));
    for (const QString& name : folder.entryList({QStringLiteral("*corvane2*")}, QDir::Files)) {
        if (QLibrary::isLibrary(name))
            return folder.filePath(name);
    }
    return QString();
}

// Every meta type of the process registered under the name.
QList<int> typesNamed(const char* name)
{
    QList<int> ids;
    for (int id = QMetaType::User; QMetaType::isRegistered(id); ++id) {
        if (qstrcmp(QMetaType::typeName(id), name) == 0)
            ids.append(id);
    }
    return ids;
}

} // namespace

// Both PD device plugins in one process: the shared protocol code exists once, and so does the
// meta type through which measurement commands are queued into the protocol thread.
class TestSharedProtocolTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void oneMeasurementCommandsType();
};

void TestSharedProtocolTypes::oneMeasurementCommandsType()
{
    ParameterHandler store(nullptr, QStringLiteral("[KEL.data]:"));
    KelProtocolHandler handler(&store);
    const int ours = qMetaTypeId<MeasurementCommands>();

    QPluginLoader loader(corvane2PluginFile());
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    // The second generation's device object and protocol handler register the type as well.
    AbstractDevice* device = plugin->createDevice(nullptr);
    QVERIFY(device);
    QVERIFY(device->initialize());

    QCOMPARE(typesNamed("MeasurementCommands"), QList<int>{ours});
    QCOMPARE(QMetaType::type("MeasurementCommands"), ours);
    QVERIFY(device->shutdown());
    delete device;
}

CORVANE_TEST_MAIN_WITH(QApplication, TestSharedProtocolTypes)
#include "tst_sharedprotocoltypes.moc"
