// The built program-format plugin: loaded as the program loads it, it names its format, makes
// its sessions, readers and exporter for its own sessions only, and the data-exchange manager
// offers it for both directions.

#include "../../../../core/coretestsupport.h"

#include "core/corecontext.h"
#include "exchange/cablereaderinterface.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataexchangeplugininterface.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportinterface.h"
#include "exchange/dataexportsession.h"
#include "exchange/dataimportsession.h"
#include "exchange/exportcontext.h"
#include "exchange/taskreaderinterface.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Exercises the built library in three ways: its metadata and identity through QPluginLoader, its
// factories called directly, and its use through DataExchangeManager. initTestCase() must succeed
// first, because it copies the module into a temporary folder and sets the path the other slots
// load from. Qt keeps one root object per loaded library, so the slots work on the same plugin
// object and must not leave it changed.
QString builtModule()
{
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/dataExchange/libkeldataexchange.so");
}

// An import session the plugin did not make, for checking that the reader factories refuse it.
// Only its type matters, so the overrides do nothing.
class OtherImportSession : public DataImportSession
{
public:
    bool isValid() override { return false; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

// The export counterpart, handed to createExporter() for the same purpose.
class OtherExportSession : public DataExportSession
{
public:
    bool isValid() override { return false; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

} // namespace

class TestKelPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pluginNamesItsFormat();
    void factoriesServeTheirOwnSessionsOnly();
    void managerOffersBothDirections();

private:
    // Deleted with its content when the test object goes, so the copied module stays in place for
    // all slots.
    QTemporaryDir m_folder;
    QString m_module;
};

void TestKelPlugin::initTestCase()
{
    CoreContext::registerMetaTypes();
    QVERIFY(QFile::exists(builtModule()));
    // QFile::copy() does not create missing folders, so the path has to exist before the module is
    // copied.
    QVERIFY(QDir().mkpath(m_folder.filePath("plugins/dataExchange")));
    m_module = m_folder.filePath("plugins/dataExchange/libkeldataexchange.so");
    QVERIFY(QFile::copy(builtModule(), m_module));
}

void TestKelPlugin::pluginNamesItsFormat()
{
    QPluginLoader loader(m_module);
    // The metadata can be read without loading the library, so a wrong interface id or class name
    // shows up before instance() runs any plugin code.
    QCOMPARE(loader.metaData().value("IID").toString(), QString("DataExchangePluginInterface"));
    QCOMPARE(loader.metaData().value("className").toString(), QString("KelPlugin"));
    QObject* root = loader.instance();
    QVERIFY2(root, qPrintable(loader.errorString()));
    // One object however often it is asked for.
    QCOMPARE(QPluginLoader(m_module).instance(), root);
    auto* plugin = qobject_cast<DataExchangePluginInterface*>(root);
    QVERIFY(plugin);
    // Each cast is compared with its own pointer, because the interface part of the object may lie
    // at another address than its QObject part.
    QCOMPARE(root->qt_metacast("DataExchangePluginInterface"), static_cast<void*>(plugin));
    QCOMPARE(root->qt_metacast("KelPlugin"), static_cast<void*>(root));
    QCOMPARE(plugin->name(), QString("Corvane Data"));
    QCOMPARE(plugin->description(), plugin->name());
    QCOMPARE(plugin->version(), QString("2.0.0"));
    // managerOffersBothDirections() looks the plugin up by this same id, so the two places have to
    // change together.
    QCOMPARE(plugin->uuid(), QUuid("{84628b58-794d-4499-b459-2175acdb274c}"));
    QCOMPARE(plugin->typeUuid(), QUuid("{886d0c26-5762-487f-86bf-361d337fe59d}"));
}

void TestKelPlugin::factoriesServeTheirOwnSessionsOnly()
{
    // The temporary loader is gone after this statement, but its destructor does not unload the
    // library, so the plugin pointer stays valid.
    auto* plugin = qobject_cast<DataExchangePluginInterface*>(QPluginLoader(m_module).instance());
    QVERIFY(plugin);
    QObject wizard;
    DataImportSession* import = plugin->createImportSession(&wizard);
    DataExportSession* exportSession = plugin->createExportSession(&wizard);
    QVERIFY(import && exportSession);
    QCOMPARE(import->parent(), &wizard);
    QVERIFY(qobject_cast<DataExchangeSession*>(import));
    CableReaderInterface* cables = plugin->createCableReader(import);
    TaskReaderInterface* tasks = plugin->createTaskReader(import);
    DataExportInterface* exporter = plugin->createExporter(exportSession);
    QVERIFY(cables && tasks && exporter);
    // The factories return interface pointers, so dynamic_cast is needed to reach the QObject side
    // and its parent. With the session as parent, the reader is deleted along with it, and the
    // session in turn with the wizard.
    QCOMPARE(dynamic_cast<QObject*>(cables)->parent(), import);
    QCOMPARE(dynamic_cast<QObject*>(exporter)->parent(), exportSession);

    OtherImportSession otherImport;
    OtherExportSession otherExport;
    QVERIFY(!plugin->createCableReader(&otherImport));
    QVERIFY(!plugin->createTaskReader(&otherImport));
    QVERIFY(!plugin->createExporter(&otherExport));
    // A null session is refused with a null result as well, not dereferenced.
    QVERIFY(!plugin->createCableReader(nullptr));
    QVERIFY(!plugin->createExporter(nullptr));
}

void TestKelPlugin::managerOffersBothDirections()
{
    QVERIFY(CoreContext::instance());
    // The folder holds nothing but the copied module, so whatever the manager offers comes from
    // this plugin.
    DataExchangeManager manager(m_folder.filePath("plugins/dataExchange"), nullptr);
    QVERIFY(manager.initialize());
    // value() gives an empty string for an unknown id, so comparing the name also proves that the
    // plugin is listed.
    QCOMPARE(manager.importPlugins().value(QUuid("{84628b58-794d-4499-b459-2175acdb274c}")),
             QString("Corvane Data"));
    QVERIFY(manager.hasExportFormats());
    DataExporter exporter;
    QObject wizard;
    QVERIFY(manager.prepareExport(&exporter, nullptr));
    QVERIFY(exporter.context() && exporter.context()->session() && exporter.context()->exporter());
    // Declared after the exporter, the wizard is destroyed first and deletes the session while the
    // exporter and the manager still exist.
    exporter.context()->session()->setParent(&wizard);
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestKelPlugin)
#include "tst_kelplugin.moc"
