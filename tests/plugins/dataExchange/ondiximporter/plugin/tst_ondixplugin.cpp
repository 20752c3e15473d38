// The built oscillating-wave importer as the program loads it: its metadata and identity, the
// objects it makes (an import session and its readers, nothing for exporting), the readers'
// answers without a session of their own, and the data-exchange manager listing and selecting it.

#include "../../../../core/coretestsupport.h"
#include "logcapture.h"
#include "ondixharness.h"

#include "core/corecontext.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataimporter.h"
#include "exchange/importcontext.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace OndixHarness;

namespace {

// Serves twice: as the plugin's own answer in metadataAndIdentity and as the key under which the
// manager lists and selects the plugin.
const QUuid PluginUuid(QStringLiteral("{5e21b216-499a-4f19-a174-8bb0d18d425a}"));

// A session of another plugin.
class OtherImportSession : public DataImportSession
{
public:
    // The overrides do nothing, since what matters to the readers here is that the session is not
    // an OndixSession.
    bool isValid() override { return false; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

} // namespace

// Qt Test calls initTestCase before the other slots, so each of them finds the installed module's
// path in m_module. The tests share one root object, because Qt keeps a single plugin instance per
// module in the process.
class TestOndixPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metadataAndIdentity();
    void makesImportObjectsOnly();
    void readersWithoutASessionReadNothing();
    void managerListsAndSelectsIt();

private:
    QTemporaryDir m_folder;
    QString m_module;
};

// The built module is checked on its own first, so that a missing build shows up as such and not
// as a failed installation.
void TestOndixPlugin::initTestCase()
{
    CoreContext::registerMetaTypes();
    QVERIFY(QFile::exists(builtModule()));
    m_module = installModule(m_folder.path());
    QVERIFY(!m_module.isEmpty());
}

void TestOndixPlugin::metadataAndIdentity()
{
    // Qt reads the metadata from the file without running the plugin's code, so these checks come
    // before instance().
    QPluginLoader loader(m_module);
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value("IID").toString(), QString("DataExchangePluginInterface"));
    QCOMPARE(meta.value("className").toString(), QString("OndixPlugin"));
    QVERIFY(!meta.contains("MetaData") || meta.value("MetaData").toObject().isEmpty());
    QObject* root = loader.instance();
    QVERIFY2(root, qPrintable(loader.errorString()));
    // A second loader on the same path must return the same root object. The later tests rely on
    // this when they take the instance from a temporary loader, whose destruction does not unload
    // the module.
    QCOMPARE(QPluginLoader(m_module).instance(), root);
    auto* plugin = qobject_cast<DataExchangePluginInterface*>(root);
    QVERIFY(plugin);
    // An interface and the QObject that implements it can lie at different addresses within one
    // object. The interface names are therefore compared with the cast plugin pointer, and the
    // class's own name with root.
    QCOMPARE(root->qt_metacast("dunmortal.DataExchangePluginInterface/2.4"),
             static_cast<void*>(plugin));
    QCOMPARE(root->qt_metacast("DataExchangePluginInterface"), static_cast<void*>(plugin));
    QCOMPARE(root->qt_metacast("OndixImporter::OndixPlugin"), static_cast<void*>(root));
    QVERIFY(!root->qt_metacast("KelPlugin"));
    QCOMPARE(plugin->name(), QString("ONDIX Import"));
    QCOMPARE(plugin->description(), QString("Import ONDIX cable and measurement data"));
    QCOMPARE(plugin->version(), QString("2.0.2"));
    QCOMPARE(plugin->uuid(), PluginUuid);
    QCOMPARE(plugin->typeUuid(), QUuid("{c26f2449-b817-4925-be98-53577e53559c}"));
}

void TestOndixPlugin::makesImportObjectsOnly()
{
    auto* plugin = qobject_cast<DataExchangePluginInterface*>(QPluginLoader(m_module).instance());
    QVERIFY(plugin);
    // The wizard becomes the session's parent and the session that of both readers, so leaving the
    // function deletes all of them; nothing here may be deleted by hand.
    QObject wizard;
    QVERIFY(!plugin->createExportSession(&wizard));
    QVERIFY(!plugin->createExporter(nullptr));
    DataImportSession* session = plugin->createImportSession(&wizard);
    QVERIFY(session);
    QCOMPARE(session->parent(), &wizard);
    QCOMPARE(QByteArray(session->metaObject()->className()),
             QByteArray("OndixImporter::OndixSession"));
    CableReaderInterface* cables = plugin->createCableReader(session);
    TaskReaderInterface* tasks = plugin->createTaskReader(session);
    QVERIFY(cables && tasks);
    QCOMPARE(dynamic_cast<QObject*>(cables)->parent(), session);
    QCOMPARE(dynamic_cast<QObject*>(tasks)->parent(), session);

    // The session's own slots, in their order, after those of its bases.
    const QMetaObject* meta = session->metaObject();
    // Starting at methodOffset() leaves out inherited methods, and the type check leaves out
    // signals. The list comparison checks the order as well as the signatures, so moving a slot in
    // the class fails here too.
    QStringList slotNames;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Slot)
            slotNames << QString::fromLatin1(meta->method(i).methodSignature());
    }
    QCOMPARE(slotNames, (QStringList{"onMeasurementDataRequestFinished(int)",
                                     "onMeasurementDataRequestFailed(int)", "resetState()",
                                     "onSourcePathChanged()"}));

    // A fresh session: no source, and its interface reset says nothing.
    QVERIFY(!session->isValid());
    // The spies are set up before reset() so that they catch signals sent within the call. Counts
    // cannot be negative, so a sum of 0 means that neither signal came.
    QSignalSpy changed(session, &DataImportSession::configurationChanged);
    QSignalSpy pathChanged(session, &DataImportSession::sourcePathChanged);
    session->reset();
    QCOMPARE(changed.count() + pathChanged.count(), 0);
    QVERIFY(tasks->takeTasks().isEmpty());
    QVERIFY(!tasks->requestMeasurementData(2));
}

void TestOndixPlugin::readersWithoutASessionReadNothing()
{
    auto* plugin = qobject_cast<DataExchangePluginInterface*>(QPluginLoader(m_module).instance());
    QVERIFY(plugin);
    for (int round = 0; round < 2; ++round) {
        OtherImportSession other;
        // Round 0 passes a session of the wrong type and round 1 a null pointer; both must give
        // usable readers, and each reader logs the same message once.
        DataImportSession* foreign = round == 0 ? &other : nullptr;
        LogCapture log;
        CableReaderInterface* cables = plugin->createCableReader(foreign);
        TaskReaderInterface* tasks = plugin->createTaskReader(foreign);
        QVERIFY(cables && tasks);
        QCOMPARE(log.count("[OndixCableReader]: Session is 0"), 1);
        QCOMPARE(log.count("[OndixTaskReader]: Session is 0"), 1);
        QCOMPARE(dynamic_cast<QObject*>(cables)->parent(), foreign);
        // In round 0 the readers are children of the foreign session, which deletes them, so the
        // pointers stay empty. In round 1 they have no parent and would leak without an owner
        // here.
        std::unique_ptr<QObject> ownedCables(foreign ? nullptr : dynamic_cast<QObject*>(cables));
        std::unique_ptr<QObject> ownedTasks(foreign ? nullptr : dynamic_cast<QObject*>(tasks));

        QVERIFY(!cables->load());
        // Even after a failed load one cable id is offered, a new one at each call. hasCable()
        // accepts that id, yet takeCable() returns null for it, so callers must check the cable
        // itself.
        const QList<QUuid> first = cables->takeCables();
        const QList<QUuid> second = cables->takeCables();
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
        QVERIFY(first != second && !first[0].isNull());
        QVERIFY(cables->hasCable(first[0]));
        QVERIFY(!cables->takeCable(first[0]));

        QVERIFY(!tasks->load());
        QVERIFY(tasks->takeTasks().isEmpty());
        QVERIFY(!tasks->takeTask(QUuid::createUuid()));
        QVERIFY(!tasks->parameterData(2, 1001).isValid());
        QVERIFY(!tasks->requestMeasurementData(2));
        ChannelData data;
        // A marker value: a refused takeChannelData() must leave the caller's structure as it was.
        data.channel = 77;
        QVERIFY(!tasks->takeChannelData(2, 1, &data));
        QCOMPARE(data.channel, 77);
        QVERIFY(!tasks->copyMeasurementData(2));
        QVERIFY(!tasks->measurementInfo(2));
        // The report ids come back unchanged and in the same order, and an empty list stays empty.
        const QVector<QUuid> reports{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
        QCOMPARE(tasks->copyReports(reports), reports);
        QVERIFY(tasks->copyReports({}).isEmpty());
    }
}

void TestOndixPlugin::managerListsAndSelectsIt()
{
    QVERIFY(CoreContext::instance());
    DataExchangeManager manager(QFileInfo(m_module).absolutePath(), nullptr);
    QVERIFY(manager.initialize());
    QCOMPARE(manager.importPlugins().value(PluginUuid), QString("ONDIX Import"));
    QVERIFY(manager.hasImportFormats());
    DataImporter importer;
    QWidget wizard;
    // Selecting the format must fill the importer's context with a session and both readers.
    QVERIFY(manager.selectImportFormat(PluginUuid, &importer, &wizard));
    QVERIFY(importer.context() && importer.context()->session);
    QVERIFY(importer.context()->cableReader && importer.context()->taskReader);
}

// A QApplication is needed because managerListsAndSelectsIt creates a QWidget.
CORVANE_TEST_MAIN_WITH(QApplication, TestOndixPlugin)
#include "tst_ondixplugin.moc"
