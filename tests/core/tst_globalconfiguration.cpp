/*
 * Tests GlobalConfiguration, which keeps the program's settings in an INI file, and the parser for
 * its command line. A typical test fills the file with prepare(), calls open() so that the
 * configuration meets those values as it starts, and then compares its getters with what stored()
 * or fileText() find on disk. Setters change the value in memory at once and the file later, so
 * these two helpers flush first. Some tests put a folder or a pipe in place of the file to make
 * writing fail or hang, and some swap Qt's message handler to see what is reported.
 */
#include "core/globalconfiguration.h"
#include "core/logsetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmapCache>
#include <QPointer>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "programidentity.h"

#include <qxtlogger.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// The name under which the configuration is expected to look for its file. prepare() writes to the
// same name, otherwise the prepared values would not be read.
const QString configName = QStringLiteral("tst_globalconfiguration.cfg");

using Getter = std::function<QVariant(GlobalConfiguration&)>;

// Filled while captureMessage() is installed. Tests clear it first, as it outlives the single
// test.
QStringList capturedMessages;

// Qt takes a plain function pointer as message handler, which cannot capture anything, so the
// messages go to a list at file scope.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages << message;
}

} // namespace

// Lets a QVariant hold a Getter, which the data table in bounds_data() needs for its column. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Getter)

class TestGlobalConfiguration : public QObject
{
    Q_OBJECT

private:
    QString configFile() const { return m_dir->filePath(configName); }

    // Writes values into the configuration file before the configuration opens it.
    void prepare(const QVariantMap& values)
    {
        // This settings object is gone before open() runs, and sync() has written its values by
        // then, so the configuration finds them in the file.
        QSettings settings(configFile(), QSettings::IniFormat);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
    }

    // Starts a configuration on the test's own folder. open({"--remote"}), for example, passes the
    // program path, --data-dir, the folder and then --remote. The caller owns the result and
    // decides when it is deleted.
    std::unique_ptr<GlobalConfiguration> open(const QStringList& extraArguments = {})
    {
        QStringList arguments{QCoreApplication::applicationFilePath(), QStringLiteral("--data-dir"),
                              m_dir->path()};
        arguments << extraArguments;
        auto configuration = std::make_unique<GlobalConfiguration>(arguments);
        m_open = configuration.get();
        return configuration;
    }

    // What is on disk once the last opened configuration has written its changes, read by a
    // settings object of its own.
    QVariant stored(const QString& key) const
    {
        // After the configuration has been deleted the pointer is null and the file is read as it
        // stands.
        if (m_open)
            m_open->flush();
        QSettings settings(configFile(), QSettings::IniFormat);
        // A key that is not in the file gives an invalid QVariant, which tests use to show that
        // something was not written or was removed.
        return settings.value(key);
    }

    // The file's text; unless told not to, once the last opened configuration has written.
    QString fileText(bool settled = true) const
    {
        // With settled false the file is read without a flush, so a test can see that a change has
        // not been written yet.
        if (settled && m_open)
            m_open->flush();
        QFile file(configFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    // Watches the configuration without owning it. QPointer turns null when the object is deleted,
    // so the helpers above do not touch a dead one. A second open() makes it follow the newer
    // object.
    QPointer<GlobalConfiguration> m_open;

    // Replacing the pointer deletes the previous folder together with the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void initTestCase()
    {
        setUpProgramIdentity();
        qRegisterMetaType<GlobalConfiguration::Stylesheets>();
    }

    // Qt Test calls this before each test function and also before each row of a data table, so no
    // row sees a file left by another.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void commandLineFlags_data()
    {
        // The five bool columns are filled by position, so a row reads as remote, verrun, SQL
        // migration, hidden and report debug.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("verrun");
        QTest::addColumn<bool>("forceSqlMigration");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("reportDebug");

        QTest::newRow("none") << QStringList() << QVariantMap() << false << false << false << false
                              << false;
        QTest::newRow("remote alone")
            << QStringList{"--remote"} << QVariantMap() << true << false << false << false << false;
        // This one switch turns on three: verrun itself, remote mode and the forced SQL migration.
        QTest::newRow("verrun") << QStringList{"--verrun"} << QVariantMap() << true << true << true
                                << false << false;
        QTest::newRow("switches") << QStringList{"--hidden", "--ncreportdebug",
                                                 "--force-sql-migration"}
                                  << QVariantMap() << false << false << true << true << true;
        // A request for help or version keeps the other switches from taking effect, wherever they
        // stand on the command line.
        QTest::newRow("help applies no switch")
            << QStringList{"--help", "--remote", "--hidden"} << QVariantMap() << false << false
            << false << false << false;
        // Help suppresses only the command line: --remote has no effect, but the two keys in the
        // file still turn on verrun and report debug mode.
        QTest::newRow("help keeps key flags")
            << QStringList{"-?", "--remote"}
            << QVariantMap{{"VerrunMode", true}, {"Report/debugMode", true}} << false << true
            << false << false << true;
        QTest::newRow("version applies no switch")
            << QStringList{"--version", "--verrun"} << QVariantMap() << false << false << false
            << false << false;
        // The key in the file turns on verrun mode alone, unlike the --verrun switch, which brings
        // remote mode and SQL migration with it.
        QTest::newRow("verrun key is not remote")
            << QStringList() << QVariantMap{{"VerrunMode", true}} << false << true << false << false
            << false;
        // An unknown option, a bare word and an option with a value are passed over, and --remote
        // after them still counts.
        QTest::newRow("unknown and stray arguments ignored")
            << QStringList{"--bogus", "stray", "--import-sql=/tmp/x.sql", "--remote"}
            << QVariantMap() << true << false << false << false << false;
    }

    void commandLineFlags()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QVariantMap, keys);
        prepare(keys);
        auto configuration = open(arguments);
        // QTEST compares the value with the column of the given name in the current row.
        QTEST(configuration->isRemoteMode(), "remote");
        QTEST(configuration->isVerrunMode(), "verrun");
        QTEST(configuration->isForceSqlMigration(), "forceSqlMigration");
        QTEST(configuration->isHidden(), "hidden");
        QTEST(configuration->isReportDebugMode(), "reportDebug");
        // These two do not depend on the row and must hold under each combination of switches.
        QVERIFY(configuration->isThemeSelectionEnabled());
        QVERIFY(!configuration->isWindows());
    }

    void optionFolders_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<QString>("logDir");
        QTest::addColumn<QString>("connection");

        QTest::newRow("none") << QStringList() << QString() << QString() << QString();
        // --verrun supplies a data and a log folder of its own. The next row shows that a given
        // --data-dir replaces the first and leaves the second.
        QTest::newRow("verrun") << QStringList{"--verrun"} << "/var/lib/brantel/kel/data"
                                << "/var/lib/brantel/kel/log" << QString();
        QTest::newRow("verrun with data dir") << QStringList{"--verrun", "--data-dir", "/x"} << "/x"
                                              << "/var/lib/brantel/kel/log" << QString();
        // Covers both spellings, --data-dir=/d and --log-dir /l. The connection text "a=b"
        // contains an equals sign itself and must arrive whole.
        QTest::newRow("given") << QStringList{"--data-dir=/d", "--log-dir", "/l", "--db", "a=b"}
                               << "/d"
                               << "/l"
                               << "a=b";
        // --data-dir is the last argument and has no value: the folder stays empty and no
        // neighbouring argument is taken for it.
        QTest::newRow("missing value")
            << QStringList{"--remote", "--data-dir"} << QString() << QString() << QString();
    }

    void optionFolders()
    {
        QFETCH(QStringList, arguments);
        KelOptionsParser parser;
        // The first entry stands for the program name, as in argv, so the row's arguments begin at
        // the second.
        parser.parse(QStringList{QStringLiteral("corvane")} + arguments);
        QTEST(parser.dataDir(), "dataDir");
        QTEST(parser.logDir(), "logDir");
        QTEST(parser.connectionString(), "connection");
        QVERIFY(!parser.isStylesEnabled());
    }

    void helpTextListsOnlyDocumentedOptions()
    {
        KelOptionsParser parser;
        // A command line that asks for help makes parse() return -1, while the help text stays
        // available.
        QCOMPARE(parser.parse({QStringLiteral("corvane"), QStringLiteral("-h")}), -1);
        QVERIFY(parser.isHelpSet());
        const QString help = parser.helpText();
        for (const char* option :
             {"--force-sql-migration", "--overwrite-report-template", "--virtualkeyboard",
              "--data-dir", "--log-dir", "--db", "--hidden", "--version"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        // The names are searched without their dashes, so a mention anywhere in the help text
        // fails, not only an entry of its own.
        for (const char* option : {"show-parameter-view", "log-to-console", "remote", "verrun",
                                   "ncreportdebug", "styles"})
            QVERIFY2(!help.contains(QLatin1String(option)), option);
    }

    void fileLocation()
    {
        // A file next to the program is taken only when no data folder is given.
        const QString besideProgram =
            QDir(QCoreApplication::applicationDirPath()).filePath(configName);
        QFile beside(besideProgram);
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.close();
        // Removes the file also when a check returns early. Left there, it would be picked up by a
        // configuration started without a data folder.
        auto cleanup = qScopeGuard([&] { QFile::remove(besideProgram); });

        // The order of places: open() passes --data-dir, so the file in that folder wins although
        // one lies beside the program. Without the option the one beside the program is taken, and
        // once that is removed, the one in the application data folder.
        QCOMPARE(open()->fileName(), configFile());
        QCOMPARE(GlobalConfiguration({QCoreApplication::applicationFilePath()}).fileName(),
                 besideProgram);

        QFile::remove(besideProgram);
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCOMPARE(GlobalConfiguration({QCoreApplication::applicationFilePath()}).fileName(),
                 QDir(appData).filePath(configName));
    }

    void firstStartWritesExactKeys()
    {
        auto configuration = open();
        // The first start adds its default keys in memory; without the flush the file might not
        // hold them yet.
        configuration->flush();
        const QMap<QString, QVariant> expected{{"ConfigVersion", 2},
                                               {"RemoteServerPort", 12345},
                                               {"Localization/MaxShotsWavor", 10000},
                                               {"Localisation/PolarityCheck", true}};
        QSettings onDisk(configFile(), QSettings::IniFormat);
        QCOMPARE(onDisk.allKeys().size(), expected.size());
        // An INI file gives its values back as text, so the expected ones are turned into text
        // too: 2 becomes "2" and true becomes "true".
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(onDisk.value(it.key()), QVariant(it.value().toString()));
        QCOMPARE(configuration->allValues().keys(), expected.keys());
        // The file holds 10000, but the getter limits what it returns to 5000. The stored value
        // and the value in use may therefore differ.
        QCOMPARE(configuration->maxShotsWavor(), 5000);
        QCOMPARE(configuration->remoteServerPort(), quint16(12345));
        QCOMPARE(configuration->configVersionText(), QStringLiteral("2.0.0"));
    }

    void migration_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("expectedVersion");
        QTest::addColumn<QVariant>("maxShots");

        // Only a file of version 1 is changed: it is raised to 2 and gains the key with 10000.
        // Version 2 is left as it is, and a higher version such as 5 is not lowered. An invalid
        // QVariant stands for a key that must be missing.
        QTest::newRow("version 1") << 1 << 2 << QVariant(QStringLiteral("10000"));
        QTest::newRow("version 2") << 2 << 2 << QVariant();
        QTest::newRow("version 5") << 5 << 5 << QVariant();
    }

    void migration()
    {
        QFETCH(int, version);
        // The port differs from the default 12345, so the last check would notice if the migration
        // replaced values that were already there.
        prepare({{"ConfigVersion", version}, {"RemoteServerPort", 4711}});
        auto configuration = open();
        QTEST(configuration->configVersion(), "expectedVersion");
        QTEST(stored("Localization/MaxShotsWavor"), "maxShots");
        QCOMPARE(configuration->remoteServerPort(), quint16(4711));
    }

    void polarityCheckIsOnAfterStart()
    {
        // Whatever the file says, each start turns the check on and stores that, so a false in the
        // file does not outlast a restart.
        prepare({{"ConfigVersion", 2}, {"Localisation/PolarityCheck", false}});
        auto configuration = open();
        QVERIFY(configuration->isPolarityCheck());
        QCOMPARE(stored("Localisation/PolarityCheck").toBool(), true);
    }

    void bounds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<QVariant>("expected");

        // Each lambda wraps one getter and returns its result as a QVariant, so that one table can
        // hold getters with different return types.
        const Getter legend = [](GlobalConfiguration& c) { return QVariant(c.showPlotLegend()); };
        const Getter shots = [](GlobalConfiguration& c) { return QVariant(c.maxShotsWavor()); };
        const Getter age = [](GlobalConfiguration& c) {
            return QVariant(c.maxAgeForYoungCables());
        };
        const Getter width = [](GlobalConfiguration& c) {
            return QVariant(c.printCablePlanWidth());
        };
        const Getter font = [](GlobalConfiguration& c) { return QVariant(c.printFontSize()); };
        const Getter style = [](GlobalConfiguration& c) {
            return QVariant(int(c.styleSheetType()));
        };
        const Getter deviation = [](GlobalConfiguration& c) {
            return QVariant(c.deviationRange());
        };
        const Getter selection = [](GlobalConfiguration& c) {
            return QVariant(c.eventSelectionModel());
        };
        const Getter chunk = [](GlobalConfiguration& c) { return QVariant(c.pdRawChunkLength()); };
        const Getter fileSize = [](GlobalConfiguration& c) { return QVariant(c.dataFileSize()); };
        // The port is widened to uint to have the same type as the expected 80u; the comparison is
        // between QVariants.
        const Getter port = [](GlobalConfiguration& c) {
            return QVariant(uint(c.remoteServerPort()));
        };
        const Getter devices = [](GlobalConfiguration& c) {
            return QVariant(c.measurementDevices());
        };

        // Tells bounds() to leave the key out of the file, so the row shows the default for a
        // missing key.
        const QVariant missing;
        // A value out of range is not cut to the nearest bound here: 7 falls back to 3, although 4
        // is accepted.
        QTest::newRow("legend 7") << "ShowPlotLegend" << QVariant(7) << legend << QVariant(3u);
        QTest::newRow("legend 4") << "ShowPlotLegend" << QVariant(4) << legend << QVariant(4u);
        // These three rows show the range from 50 to 5000: 10000 is cut to 5000, 10 is raised to
        // 50 and 300 passes unchanged.
        QTest::newRow("shots 10000")
            << "Localization/MaxShotsWavor" << QVariant(10000) << shots << QVariant(5000);
        QTest::newRow("shots 10") << "Localization/MaxShotsWavor" << QVariant(10) << shots
                                  << QVariant(50);
        QTest::newRow("shots 300")
            << "Localization/MaxShotsWavor" << QVariant(300) << shots << QVariant(300);
        // Limited at both ends: 2000 becomes 1095 and -5 becomes 0.
        QTest::newRow("age 2000") << "MaxAgeForYoungCables" << QVariant(2000) << age
                                  << QVariant(1095);
        QTest::newRow("age -5") << "MaxAgeForYoungCables" << QVariant(-5) << age << QVariant(0);
        QTest::newRow("plan width 50")
            << "Print/CablePlanWidth" << QVariant(50) << width << QVariant(100);
        QTest::newRow("font -2") << "Print/FontSize" << QVariant(-2) << font << QVariant(0);
        // An unknown style on either side, 5 or -1, becomes style 0 and not the nearest known one.
        QTest::newRow("style 5") << "StyleSheet" << QVariant(5) << style << QVariant(0);
        QTest::newRow("style -1") << "StyleSheet" << QVariant(-1) << style << QVariant(0);
        QTest::newRow("style 3") << "StyleSheet" << QVariant(3) << style << QVariant(3);
        // Text that is not a number is treated like a missing key and gives the default 1.0, not
        // 0.
        QTest::newRow("deviation abc")
            << "Evaluation/DeviationRange" << QVariant("abc") << deviation << QVariant(1.0);
        QTest::newRow("deviation missing")
            << "Evaluation/DeviationRange" << missing << deviation << QVariant(1.0);
        QTest::newRow("deviation 2.5")
            << "Evaluation/DeviationRange" << QVariant(2.5) << deviation << QVariant(2.5);
        QTest::newRow("selection missing")
            << "Evaluation/EventSelectionModel" << missing << selection << QVariant(-1);
        // A stored 0 is a value of its own and is kept; a negative number is raised to it. Only a
        // missing key gives the default 0.05.
        QTest::newRow("chunk 0") << "Processing/PdRawChunkLength" << QVariant(0) << chunk
                                 << QVariant(0.0);
        QTest::newRow("chunk -1") << "Processing/PdRawChunkLength" << QVariant(-1) << chunk
                                  << QVariant(0.0);
        QTest::newRow("chunk missing")
            << "Processing/PdRawChunkLength" << missing << chunk << QVariant(0.05);
        QTest::newRow("file size -1")
            << "DataFileSize" << QVariant(-1) << fileSize << QVariant(qint64(0));
        QTest::newRow("file size 0")
            << "DataFileSize" << QVariant(0) << fileSize << QVariant(qint64(0));
        // 65536 + 80 is 65616, which does not fit into 16 bits. The upper part is dropped and 80
        // remains.
        QTest::newRow("port low 16 bits")
            << "RemoteServerPort" << QVariant(65536 + 80) << port << QVariant(80u);
        // Splitting an empty text could give a list with one empty entry; the getter must return a
        // list without entries.
        QTest::newRow("devices empty text")
            << "MeasurementDevices" << QVariant(QString()) << devices << QVariant(QStringList());
    }

    void bounds()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(Getter, getter);
        // With version 2 in the file no migration runs, which would otherwise add a value for
        // Localization/MaxShotsWavor by itself.
        QVariantMap values{{"ConfigVersion", 2}};
        if (value.isValid())
            values.insert(key, value);
        prepare(values);
        auto configuration = open();
        QTEST(getter(*configuration), "expected");
    }

    void settersStoreBoundedValues()
    {
        auto configuration = open();
        // Here the limit applies on writing: -10 reaches the file as 0, so the file does not hold
        // the rejected number.
        configuration->setChannelCacheTimeout(-10);
        QCOMPARE(stored("ChannelCacheTimeout").toLongLong(), 0);
        configuration->setWorkerThreadBusyTimeout(-1);
        QCOMPARE(configuration->workerThreadBusyTimeout(), 0);
        configuration->setDataFileSize(-1);
        QCOMPARE(stored("DataFileSize").toLongLong(), 0);
        // The default is 50 MiB, that is 50 * 1024 * 1024 = 52428800 bytes.
        configuration->resetDataFileSize();
        QCOMPARE(configuration->dataFileSize(), qint64(50) * 1024 * 1024);

        configuration->setMeasurementDevices({QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(configuration->measurementDevices(), (QStringList{"a", "b"}));
        // An empty list is stored as an empty text and the key remains, so the choice of no
        // devices differs from a key that was never set.
        configuration->setMeasurementDevices({});
        QCOMPARE(stored("MeasurementDevices"), QVariant(QString()));
        QVERIFY(configuration->measurementDevices().isEmpty());

        configuration->setUnitSystem(true);
        QCOMPARE(configuration->unitSystem(), 1);
    }

    void commandLineFoldersOverrideKeys()
    {
        auto configuration = open({QStringLiteral("--log-dir"), QStringLiteral("/logs")});
        // The new path goes into the file for later starts, but as long as this object lives the
        // folder from the command line wins. The path of devices.cfg follows the folder in use,
        // not the stored one.
        configuration->setDataPath(QStringLiteral("/elsewhere"));
        QCOMPARE(stored("DataPath").toString(), QStringLiteral("/elsewhere"));
        QCOMPARE(configuration->dataPath(), m_dir->path());
        QCOMPARE(configuration->logDir(), QStringLiteral("/logs"));
        QCOMPARE(configuration->devicesConfigPath(),
                 m_dir->path() + QStringLiteral("/devices.cfg"));
    }

    void loggingLevels()
    {
        auto configuration = open();
        // The levels form a bit mask. Without any key it is 124, that is 4 + 8 + 16 + 32 + 64.
        QCOMPARE(configuration->loggingLevels(), 124);
        // The mask is spread over one key for each level: Info is not among the three bits set
        // here, so its key becomes false.
        configuration->setLoggingLevels(1 | 2 | 16);
        QCOMPARE(configuration->loggingLevels(), 1 | 2 | 16);
        QCOMPARE(stored("Logging/Info").toBool(), false);
        // Logging/All outweighs the separate keys: the mask is 255 although only three levels were
        // set before.
        configuration->setValue(QStringLiteral("Logging/All"), true);
        QCOMPARE(configuration->loggingLevels(), 255);
    }

    void loggingFilters()
    {
        // The result is ordered by key, so Filter_a comes before Filter_b although it is written
        // last. The prefix is case-sensitive, which leaves filter_x out, and a built-in filter is
        // added at the end.
        prepare({{"Logging/Filter_b", "second"},
                 {"Logging/filter_x", "ignored"},
                 {"Logging/Filter_a", "first"}});
        auto configuration = open();
        QCOMPARE(configuration->loggingFilters(),
                 (QStringList{"first", "second", "qrc:/Qml/Phase.qml"}));
    }

    void setValueWritesOnlyChanges()
    {
        auto configuration = open();
        // A written value is also set as a property of the application, under the key's name. A
        // marker placed there shows whether setValue() wrote: it is overwritten by a write and
        // survives when nothing changed.
        const char* property = "Tester";
        qApp->setProperty(property, QStringLiteral("untouched"));

        // Missing key: written even though it equals the default.
        configuration->setTester(QStringLiteral("Brantel"));
        QCOMPARE(stored("Tester").toString(), QStringLiteral("Brantel"));
        QCOMPARE(qApp->property(property).toString(), QStringLiteral("Brantel"));

        // The same value a second time is no change: the marker must survive, and the file must
        // keep its time stamp even after a flush.
        qApp->setProperty(property, QStringLiteral("untouched"));
        const QDateTime before = QFileInfo(configFile()).lastModified();
        configuration->setTester(QStringLiteral("Brantel"));
        configuration->flush();
        QCOMPARE(qApp->property(property).toString(), QStringLiteral("untouched"));
        QCOMPARE(QFileInfo(configFile()).lastModified(), before);

        // An empty key is ignored on writing. On reading it gives an invalid value and not the
        // default 5 that was passed.
        configuration->setValue(QString(), 1);
        QVERIFY(!configuration->value(QString(), 5).isValid());
    }

    void concurrentAccess()
    {
        auto configuration = open();
        QVector<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            // The loop counter t is captured by value because it goes on changing while the thread
            // runs.
            threads << QThread::create([&configuration, t] {
                const QString name = QStringLiteral("t%1").arg(t);
                for (int i = 0; i < 100; ++i) {
                    configuration->setDefaultsValue(name, i);
                    // A wrong read ends the thread early. If it happened at i = 10, Defaults/t0
                    // would stay at 10 and the comparison with 99 below would fail, so the thread
                    // needs no test macro of its own.
                    if (configuration->maxShotsWavor() != 5000)
                        return;
                }
            });
            threads.last()->start();
        }
        // The threads hold a reference to the configuration, so they must have ended before the
        // checks below and before the object is deleted.
        for (QThread* thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        for (int t = 0; t < 4; ++t)
            QCOMPARE(stored(QStringLiteral("Defaults/t%1").arg(t)).toInt(), 99);
        // Worker threads hand the application property over to the GUI thread.
        QTRY_COMPARE(qApp->property("Defaults/t3").toInt(), 99);
    }

    void unwritableFileIsReported()
    {
        // A folder in place of the file: every write fails.
        QVERIFY(QDir(m_dir->path()).mkdir(configName));
        const QRegularExpression warning(
            QStringLiteral("Can't write configuration file .*%1").arg(configName));
        // What the start changes is written once.
        QTest::ignoreMessage(QtWarningMsg, warning);
        // A new configuration adds its default keys, so there is something to write before the
        // test sets anything. ignoreMessage() also demands the message: if the warning does not
        // come, the test fails.
        auto configuration = open();
        configuration->flush();
        QTest::ignoreMessage(QtWarningMsg, warning);
        configuration->setTester(QStringLiteral("Someone"));
        configuration->flush();
        // Kept for this run and stored by the next write that succeeds.
        QCOMPARE(configuration->tester(), QStringLiteral("Someone"));
    }

    void writeErrorIsReportedEachTime()
    {
        auto configuration = open();
        // The first write succeeds, so that the failure arises later, while the configuration is
        // already in use.
        configuration->flush();
        const QString file = configFile();
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir(m_dir->path()).mkdir(configName));
        const QRegularExpression warning(QStringLiteral("Can't write configuration file"));
        QTest::ignoreMessage(QtWarningMsg, warning);
        configuration->setTester(QStringLiteral("A"));
        configuration->flush();
        // Expected a second time with the same text: a repeated error must not be swallowed
        // because it was reported before.
        QTest::ignoreMessage(QtWarningMsg, warning);
        configuration->setTester(QStringLiteral("B"));
        configuration->flush();

        // Once the file can be written again, writes go through without a report.
        QVERIFY(QDir(m_dir->path()).rmdir(configName));
        capturedMessages.clear();
        const auto previous = qInstallMessageHandler(captureMessage);
        configuration->setTester(QStringLiteral("C"));
        configuration->flush();
        // The handler goes back before the checks, since a failing QVERIFY2 returns at once and
        // would leave the capturing one installed.
        qInstallMessageHandler(previous);
        QVERIFY2(capturedMessages.isEmpty(), qPrintable(capturedMessages.join('\n')));
        QCOMPARE(stored("Tester").toString(), QStringLiteral("C"));
    }

    void styleSheet_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("theme");
        // Styles 0 and 1 share one theme file, and a number without a style, such as 7, gets the
        // default theme as well.
        QTest::newRow("default") << 0 << ":/stylesheets/default.qss";
        QTest::newRow("colour blind") << 1 << ":/stylesheets/default.qss";
        QTest::newRow("light") << 2 << ":/stylesheets/verrun_light.qss";
        QTest::newRow("dark") << 3 << ":/stylesheets/verrun_dark.qss";
        QTest::newRow("unknown") << 7 << ":/stylesheets/default.qss";
    }

    void styleSheet()
    {
        QFETCH(int, style);
        QFETCH(QString, theme);
        prepare({{"StyleSheet", style}});
        auto configuration = open();

        auto read = [](const QString& name) {
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
        };
        QString expected = read(QStringLiteral(":/stylesheets/base.qss"));
        QVERIFY(!expected.isEmpty());
        // The sheet holds one rule for each spin box height from 30 to 119, with the buttons two
        // pixels lower: height 30 gives 28. The whole text is compared, so the runs of spaces in
        // the rule matter too.
        for (int h = 30; h <= 119; ++h)
            expected += QStringLiteral(" QDoubleSpinBox[height='%1']::up-button,    "
                                       "QDoubleSpinBox[height='%1']::down-button {     height: "
                                       "%2px;                          }                       "
                                       "                   ")
                            .arg(h)
                            .arg(h - 2);
        expected += QStringLiteral("\r\n") + read(theme);
        QCOMPARE(configuration->styleSheet(), expected);
    }

    void themeByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("style");
        // Upper and lower case do not matter, and when both words occur, dark wins over light.
        QTest::newRow("dark and light") << "Light-DARK" << true << 3;
        QTest::newRow("light") << "verrun light" << true << 2;
        // A name with neither word is refused and the style stays at 2, the value the test starts
        // from.
        QTest::newRow("none of the words") << "blue" << false << 2;
    }

    void themeByName()
    {
        QFETCH(QString, name);
        prepare({{"StyleSheet", 2}});
        auto configuration = open();
        QSignalSpy changed(configuration.get(), &GlobalConfiguration::styleSheetChanged);
        QTEST(configuration->setThemeByName(name), "accepted");
        QTEST(int(configuration->styleSheetType()), "style");
        // Each row starts with style 2. Only the first row leaves it, so one signal is due there
        // and none in the other two, where the style stays the same.
        QCOMPARE(changed.count(), configuration->styleSheetType() == 2 ? 0 : 1);
    }

    // A style change reaches the log file through the program's own file engine, with its four
    // parts; asking for the style in use logs nothing and emits nothing.
    void styleChangeLogging_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("requested");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("light to dark")
            << 2 << QList<int>{3} << QStringList{"change style from|2|to|3"};
        // Two requests in a row must give two entries, and the second starts from the style that
        // the first has set.
        QTest::newRow("dark to default and back")
            << 3 << QList<int>{0, 3}
            << QStringList{"change style from|3|to|0", "change style from|0|to|3"};
        // Besides the style already in use, a request for 4 while 3 is active must not log or emit
        // anything either.
        QTest::newRow("same style") << 3 << QList<int>{3, 4} << QStringList();
    }

    void styleChangeLogging()
    {
        QFETCH(int, stored);
        QFETCH(QList<int>, requested);
        QFETCH(QStringList, logged);
        prepare({{"StyleSheet", stored}});
        auto configuration = open();
        // The set-up installs the program's message handler; the test's own comes back after.
        const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
        // Installing nullptr was only the way to learn the current handler, so that one is put
        // back at once.
        qInstallMessageHandler(testHandler);
        const QString logFile = LogSetup::setupFileLogging(
            m_dir->filePath(QStringLiteral("log")), {QStringLiteral("qrc:/Qml/Phase.qml")}, false,
            QxtLogger::InfoLevel | QxtLogger::WarningLevel | QxtLogger::ErrorLevel |
                QxtLogger::CriticalLevel | QxtLogger::FatalLevel);
        QSignalSpy changed(configuration.get(), &GlobalConfiguration::styleSheetChanged);
        capturedMessages.clear();
        // Installed after the log set-up, so that it replaces the program's handler while the
        // styles change and catches what would go through Qt's own messages.
        const auto previous = qInstallMessageHandler(captureMessage);
        for (int style : std::as_const(requested))
            configuration->setStyleSheetType(GlobalConfiguration::Stylesheets(style));
        qInstallMessageHandler(previous);
        // Closing the engine writes out what it holds.
        qxtLog->removeLoggerEngine(LogSetup::fileLoggerName);
        qInstallMessageHandler(testHandler);

        QStringList infoEntries;
        QFile file(logFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The log holds one JSON object on each line. A blank piece, such as the one after the
        // last line end, parses to an empty object without a level and is skipped like entries of
        // other levels.
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value(QStringLiteral("Level")).toString() != QLatin1String("Info"))
                continue;
            QStringList parts;
            for (const QJsonValue& part : entry.value(QStringLiteral("Messages")).toArray())
                parts << part.toString();
            // Joined with a bar, the four parts of one entry become, for example, "change style
            // from|2|to|3", which also shows that they were logged as separate parts.
            infoEntries << parts.join(QLatin1Char('|'));
        }
        QCOMPARE(infoEntries, logged);
        QCOMPARE(changed.count(), logged.size());
        if (logged.isEmpty())
            QVERIFY(capturedMessages.isEmpty());
    }

    void phaseNames()
    {
        // The stored names for 4 and 5 are there to be ignored: these two phases have fixed names,
        // while phase 1 takes the name from the file and phase 3, without a key, falls back to L4.
        prepare({{"Phases/n4", "stored"}, {"Phases/n5", "stored"}, {"Phases/n1", "Blue"}});
        auto configuration = open();
        QCOMPARE(configuration->phaseName(4), QStringLiteral("PP"));
        QCOMPARE(configuration->phaseName(5), QStringLiteral("Sensitivity"));
        QCOMPARE(configuration->phaseName(3), QStringLiteral("L4"));
        QCOMPARE(configuration->phaseName(1), QStringLiteral("Blue"));
        // 1000 stands for all phases together and has a name of its own; a number outside the
        // known ones, like -1, is called undefined.
        QCOMPARE(configuration->phaseName(1000), QStringLiteral("All Phases"));
        QCOMPARE(configuration->phaseName(-1), QStringLiteral("Undefined Phase"));
        configuration->setPhaseName(3, QStringLiteral("N"));
        QCOMPARE(configuration->phaseName(3), QStringLiteral("N"));
        QCOMPARE(GlobalConfiguration::phaseList(true, false), (QList<int>{0, 1, 2, 4}));
        QCOMPARE(GlobalConfiguration::phaseCount(true, true), 5);
    }

    void ratingIcons_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("icon");
        // The same set gives another picture for each fraction, and a negative fraction still gets
        // one, the white rhombus.
        QTest::newRow("rhombus 1.0") << 0 << 1.0 << 4 << "://icons/100x100/rhombus-100-red.png";
        QTest::newRow("rhombus -0.3") << 0 << -0.3 << 4 << "://icons/100x100/rhombus-100-white.png";
        QTest::newRow("traffic 0.5")
            << 0 << 0.5 << 2 << "://icons/100x100/traffic-light-yellow-100.png";
        // The icon depends on the style as well: at 0.5, set 2 shows yellow in style 0 and cyan in
        // style 1.
        QTest::newRow("traffic 0.5 colour blind")
            << 1 << 0.5 << 2 << "://icons/100x100/traffic-light-cyan-100.png";
        QTest::newRow("traffic colour blind has five")
            << 1 << 0.9 << 2 << "://icons/100x100/circle-gray-100.png";
        QTest::newRow("smiley colour blind")
            << 1 << 1.0 << 0 << "://icons/100x100/sad-colorblind-100.png";
    }

    void ratingIcons()
    {
        QFETCH(int, style);
        prepare({{"StyleSheet", style}});
        auto configuration = open();
        QFETCH(double, fraction);
        QFETCH(int, set);
        QTEST(configuration->ratingIconSet(fraction, set), "icon");
    }

    void everyIconResourceExists()
    {
        for (int style : {0, 1}) {
            // The configuration of the previous round has been deleted at the end of its loop
            // body, so it cannot write its own style over this one in the shared file.
            prepare({{"StyleSheet", style}});
            auto configuration = open();
            for (int set = 0; set <= 4; ++set) {
                // Adding 0.1 repeatedly ends just below 1.0 because of rounding, so eleven
                // fractions are tried for each set.
                for (double fraction = 0.0; fraction <= 1.0; fraction += 0.1) {
                    const QString icon = configuration->ratingIconSet(fraction, set);
                    // A path without a resource behind it loads as a null image, so a wrong icon
                    // name is found here and not by an empty spot on the screen.
                    QVERIFY2(!QImage(icon).isNull(), qPrintable(icon));
                }
            }
        }
        for (const char* resource :
             {":/images/brantel_logo.png", ":/icons/Info-26.png", ":/icons/Warning-26.png",
              ":/icons/Debug-26.png", ":/icons/Error-26.png", ":/NotificationStylesheet.qss",
              ":/startmenu/0.png", ":/startmenu/7.png"})
            QVERIFY2(QFile::exists(QLatin1String(resource)), resource);
    }

    void phaseColours()
    {
        // Dark style is set and one colour, that of phase 2, is overridden. Calls without a style
        // use the stored style, calls with one ignore it.
        prepare({{"StyleSheet", 3}, {"Phases/c2", QColor(1, 2, 3)}});
        auto configuration = open();
        QCOMPARE(configuration->phaseColor(0), QColor(18, 123, 246));
        QCOMPARE(configuration->phaseColor(5, GlobalConfiguration::LightStyle),
                 QColor(32, 201, 156));
        QCOMPARE(configuration->phaseColor(0, GlobalConfiguration::ColorBlindStyle),
                 QColor(0, 0, 255));
        // A phase number without a colour gives black, not an invalid colour.
        QCOMPARE(configuration->phaseColor(7, GlobalConfiguration::DefaultStyle), QColor(0, 0, 0));
        QCOMPARE(configuration->phaseColor(2), QColor(1, 2, 3));
        QCOMPARE(configuration->phaseColorShade(0), QColor(18, 123, 246).lighter(150));
        // The complement lies opposite on the colour circle. A hue of 212 gives 392, which the
        // remainder brings back to 32.
        QCOMPARE(configuration->complementaryPhaseColor(0).hsvHue(),
                 (QColor(18, 123, 246).hsvHue() + 180) % 360);
        QCOMPARE(configuration->curveColor(0), QColor(Qt::red).lighter(125));
        QCOMPARE(configuration->curveColor(11), QColor(Qt::darkYellow).lighter(125));
        QCOMPARE(configuration->curveColor(12), QColor(Qt::darkGreen).lighter(125));
        QCOMPARE(GlobalConfiguration::colorFromVariant(QStringLiteral("#00ff00")),
                 QColor(0, 255, 0));
        // A QPointF cannot be turned into a colour; the result is an invalid QColor and not black.
        QVERIFY(!GlobalConfiguration::colorFromVariant(QVariant(QPointF())).isValid());
    }

    void phasePixmaps()
    {
        auto configuration = open();
        // Phase 3 has no symbol, so a null pixmap comes back and callers must be ready for it.
        QVERIFY(configuration->phaseSymbolPixmap(3, QSize(20, 20), Qt::white).isNull());
        // Phase 1 is a filled rectangle in its colour.
        const QImage rect = configuration->phaseSymbolPixmap(1, QSize(20, 20), Qt::white).toImage();
        QCOMPARE(rect.size(), QSize(20, 20));
        QCOMPARE(QColor(rect.pixel(10, 10)), QColor(255, 0, 0));

        // The cache key holds neither style nor colour: a later style keeps the old pixmap.
        QPixmapCache::clear();
        // Drawn after the cache was cleared, so this image has phase 1's original colour and is
        // the one kept for 16 x 16.
        const QImage first = configuration->phasePixmap(1, QSize(16, 16)).toImage();
        configuration->setPhaseColor(1, Qt::green);
        QCOMPARE(configuration->phasePixmap(1, QSize(16, 16)).toImage(), first);
        // Another size is another cache key: at 17 x 16 nothing is cached, so the pixmap is drawn
        // anew and shows the green set above.
        QVERIFY(configuration->phasePixmap(1, QSize(17, 16)).toImage().pixelColor(8, 8) ==
                QColor(Qt::green));
    }

    void unitsAndState()
    {
        prepare({{"UnitSystem", 1}, {"Main/Geometry", QByteArray("g")}, {"Main/State", "s"}});
        auto configuration = open();
        // With unit system 1 lengths are shown in feet: 100 m times 3.2808399 gives 328.08399. The
        // way back must return the same 100.
        QCOMPARE(configuration->metersToDisplayLength(100.0), 328.08399);
        QCOMPARE(configuration->displayLengthToMeters(328.08399), 100.0);
        QCOMPARE(configuration->lengthUnitText(), QStringLiteral("ft"));
        QCOMPARE(configuration->velocityUnitText(), QStringLiteral("ft/µs"));
        // The one byte stored as geometry is not returned, while the state, also one byte, comes
        // back as it was stored.
        QVERIFY(configuration->windowGeometry(QStringLiteral("Main")).isEmpty());
        QCOMPARE(configuration->windowState(QStringLiteral("Main")), QByteArray("s"));
        // A splitter without a name must not leave a nameless entry under "Splitter/".
        configuration->setSplitterState(QString(), "x");
        QVERIFY(!configuration->allValues().contains(QStringLiteral("Splitter/")));
        QVERIFY(!configuration->messageBoxValue(QStringLiteral("Ask")).isValid());
    }

    // Splitter states come in bursts as a screen closes: kept at once, written together later.
    void splitterStatesAreWrittenTogether()
    {
        auto configuration = open();
        configuration->setSplitterState(QStringLiteral("Tdr"), "first");
        configuration->setSplitterState(QStringLiteral("Charge"), "second");
        // The getter already sees the value, while the file, read without a flush in the next
        // line, must not contain it yet.
        QCOMPARE(configuration->splitterState(QStringLiteral("Tdr")), QByteArray("first"));
        QVERIFY(!fileText(false).contains(QStringLiteral("Splitter")));
        // QTRY_VERIFY keeps the event loop running while it waits, so the delayed write happens by
        // itself; a flush here would hide a write that never comes. QSettings stores a byte array
        // as @ByteArray(...).
        QTRY_VERIFY(fileText(false).contains(QStringLiteral("Tdr=@ByteArray(first)")));
        QVERIFY(fileText().contains(QStringLiteral("Charge=@ByteArray(second)")));

        // Written at once by a flush, as at the end of the program.
        configuration->setSplitterState(QStringLiteral("Tdr"), "third");
        configuration->flush();
        QVERIFY(fileText().contains(QStringLiteral("Tdr=@ByteArray(third)")));
        // The old configuration is deleted first, so the new one can have the value only from the
        // file.
        configuration.reset();
        QCOMPARE(open()->splitterState(QStringLiteral("Tdr")), QByteArray("third"));
    }

    // A disk that does not answer: the configuration file is a pipe that nobody writes, so the
    // writer is stuck reading it until the test lets it go. Setters and getters go on meanwhile;
    // once the disk answers, the file holds the whole newest set, also when the configuration is
    // deleted right after its last change.
    void writesDoNotWaitForTheDisk()
    {
        auto configuration = open();
        // Writes the start's own changes into the ordinary file before it is replaced by the pipe.
        configuration->flush();
        const QByteArray path = QFile::encodeName(configFile());
        QVERIFY(QFile::remove(configFile()));
        // Opening a pipe for reading blocks until somebody opens it for writing, which imitates a
        // disk that does not answer.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        // Tells whether the pipe is still in place. A finished write puts an ordinary file there,
        // and this then turns false.
        const auto isPipe = [&path] {
            struct stat info = {};
            return ::stat(path.constData(), &info) == 0 && S_ISFIFO(info.st_mode);
        };

        // Lets every reader of the pipe go (an empty read) until the file has been replaced;
        // a setter that waited for the disk is let go after 20 s, and fails the test below.
        QSemaphore release;
        std::atomic_bool replaced{false};
        QScopedPointer<QThread> answer(QThread::create([&] {
            release.tryAcquire(1, 20000);
            // Nothing tells when the writer opens the pipe again: each round lets the readers
            // there at that moment go.
            QElapsedTimer answering;
            answering.start();
            while (isPipe() && answering.elapsed() < 30000) {
                // Without a reader, a non-blocking open for writing fails at once instead of
                // hanging. If a reader is waiting, opening and closing the pipe gives it the end
                // of the file, and it goes on.
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
                QThread::msleep(5);
            }
            replaced = !isPipe();
        }));
        answer->start();

        // These calls have to return although the writer is stuck; together with the tester name
        // they make up the newest set that must reach the file.
        for (int i = 0; i < 50; ++i)
            configuration->setDefaultsValue(QStringLiteral("Step%1").arg(i), i);
        configuration->setTester(QStringLiteral("Last"));
        // Taken before the pipe is released. Had a setter waited for the disk, the helper thread
        // would have let it go after 20 s, and the file would no longer be a pipe here.
        const bool stuckMeanwhile = isPipe();
        const QString testerMeanwhile = configuration->tester();
        release.release();
        // The thread uses local variables by reference, so it has to end before one of the checks
        // below can leave the function.
        QVERIFY(answer->wait(60000));
        QVERIFY2(stuckMeanwhile, "a setter waited until the disk answered");
        QCOMPARE(testerMeanwhile, QStringLiteral("Last"));
        QVERIFY(replaced);

        // Changed and deleted without a flush in between: the destructor must still bring this
        // last value to the disk.
        configuration->setTester(QStringLiteral("After"));
        configuration.reset();
        const QSettings onDisk(configFile(), QSettings::IniFormat);
        QCOMPARE(onDisk.status(), QSettings::NoError);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(onDisk.value(QStringLiteral("Defaults/Step%1").arg(i)).toInt(), i);
        QCOMPARE(onDisk.value(QStringLiteral("Tester")).toString(), QStringLiteral("After"));
        QCOMPARE(onDisk.value(QStringLiteral("ConfigVersion")).toInt(), 2);
    }

    // An import's values, written in one event, reach the file in one write when the outermost
    // batch ends.
    void writeBatchWritesTheFileOnceAtItsEnd()
    {
        auto configuration = open();
        configuration->setValue(QStringLiteral("Import/Kept"), 1);
        // Shows that outside a batch a value reaches the file with a flush, so that its absence
        // during the batch below means something.
        QVERIFY(fileText().contains(QStringLiteral("Kept=1")));
        {
            const GlobalConfiguration::WriteBatch outer(configuration.get());
            configuration->setValue(QStringLiteral("Import/First"), 2);
            {
                // The end of this inner batch must not write: only the end of the outermost one
                // does.
                const GlobalConfiguration::WriteBatch inner(configuration.get());
                configuration->setValue(QStringLiteral("Import/Second"), 3);
            }
            // Values set within a batch can be read at once; only the file waits.
            QCOMPARE(configuration->value(QStringLiteral("Import/Second")).toInt(), 3);
            // fileText() calls flush(), so this also shows that a flush during a batch does not
            // write the pending values.
            const QString during = fileText();
            QVERIFY(during.contains(QStringLiteral("Kept=1")));
            QVERIFY2(!during.contains(QStringLiteral("First=2")) &&
                         !during.contains(QStringLiteral("Second=3")),
                     qPrintable(during));
        }
        // The outer batch has ended with its block, so both values must now be there, along with
        // the earlier one.
        const QString after = fileText();
        for (const char* line : {"Kept=1", "First=2", "Second=3"})
            QVERIFY2(after.contains(QLatin1String(line)), line);
        configuration.reset();
        QCOMPARE(open()->value(QStringLiteral("Import/Second")).toInt(), 3);
    }

    void shortcuts()
    {
        auto configuration = open();
        QCOMPARE(configuration->shortcut(QStringLiteral("ShortcutHvUp")), QStringLiteral("Alt++"));
        QCOMPARE(configuration->shortcut(QStringLiteral("ShortcutStartRoutine")),
                 QStringLiteral("Alt+Shift+S"));
        QCOMPARE(configuration->shortcut(QStringLiteral("ShortcutHvStepsDown")),
                 QStringLiteral("Alt+PgDown"));
        QCOMPARE(configuration->shortcutSequence(QStringLiteral("DeleteEvent")),
                 QKeySequence(Qt::Key_Delete));
        // A name without a shortcut gives an empty text rather than an error.
        QVERIFY(configuration->shortcut(QStringLiteral("Nothing")).isEmpty());
        QCOMPARE(configuration->shortcutTable().size(), 37);
    }

    void initialNominalCharge()
    {
        auto configuration = open();
        // The supported charges are single-precision numbers widened to double, so the test writes
        // them in the same way.
        configuration->setInitialNominalCharge(double(2e-10f));
        QCOMPARE(stored("Defaults/InitalNominalCharge").toDouble(), double(2e-10f));
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("\\[GlobalConfiguration\\]:.*unsupported nominalCharge"));
        // 1e-10 as a double is not equal to double(1e-10f), so it counts as unsupported. It causes
        // a warning and removes the stored key, and the getter returns its default again.
        configuration->setInitialNominalCharge(1e-10);
        QVERIFY(!stored("Defaults/InitalNominalCharge").isValid());
        QCOMPARE(configuration->initialNominalCharge(), double(1e-10f));
        // The widened single-precision number for the same charge is accepted and stored, without
        // a warning.
        configuration->setInitialNominalCharge(double(1e-10f));
        QCOMPARE(stored("Defaults/InitalNominalCharge").toDouble(), double(1e-10f));
    }

    void evaluationClasses()
    {
        auto configuration = open();
        const QString pilc = QStringLiteral("{5bd7187b-a313-44df-a2de-e7003fe33e7d}");
        const double nano = double(1e-9f);
        // In each point x is the index of the class and y its limit in coulombs, here 2.5 and 5
        // nC.
        const QList<QPointF> pilcAged{{0, 2.5 * nano}, {1, 5 * nano}};
        QCOMPARE(configuration->evaluationClasses(QUuid(pilc), true), pilcAged);
        // Asking for the classes has also stored them: the key holds both points although the test
        // never wrote it.
        QCOMPARE(configuration->value("Evaluation/Classes/" + pilc + "/aged").toList().size(), 2);
        QCOMPARE(configuration->evaluationClasses(QStringLiteral("other"), false).at(1),
                 QPointF(1, 0.1 * nano));

        // Stored in the order 2, 0, 1; the getter returns the points sorted by x.
        configuration->setValue(QStringLiteral("Evaluation/Classes/m/new"),
                                QVariantList{QPointF(2, 3), QPointF(0, 1), QPointF(1, 2)});
        QCOMPARE(configuration->evaluationClasses(QStringLiteral("m"), false),
                 (QList<QPointF>{{0, 1}, {1, 2}, {2, 3}}));

        // The number of steps limits what is stored: of the four points passed next, only two are
        // kept.
        configuration->setValue(QStringLiteral("Evaluation/Steps"), 2);
        configuration->setEvaluationClasses(QStringLiteral("m"), {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
                                            true);
        QCOMPARE(configuration->value(QStringLiteral("Evaluation/Classes/m/aged")).toList().size(),
                 2);

        // Removes the stored classes but leaves the number of steps at 2, although both lie under
        // Evaluation/.
        configuration->resetEvaluationClasses();
        QVERIFY(!configuration->value("Evaluation/Classes/" + pilc + "/aged").isValid());
        QCOMPARE(configuration->evaluationSteps(), 2);
    }

    // The factory thresholds as rating files made elsewhere hold them: a count of nanocoulombs
    // times the single-precision 1e-9, compared exactly.
    void factoryThresholds_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<double>("agedLower");
        QTest::addColumn<double>("agedUpper");
        QTest::addColumn<double>("newLower");
        QTest::addColumn<double>("newUpper");
        // Holds the limits in nanocoulombs, which keeps the table readable; they are converted
        // when the rows are added.
        struct Row
        {
            const char* name;
            const char* scope;
            double agedLower, agedUpper, newLower, newUpper;
        };
        const Row rows[] = {
            {"oil-filled joint", "{9667eccf-2f38-40e0-9b2c-543781b6c11b}", 5, 10, 5, 10},
            {"heat-shrink joint", "{a9bd4245-22bb-44c9-b655-d6a1741aaf24}", 0.5, 1, 0.05, 0.1},
            {"cold-shrink joint", "{54032e86-40b9-4df4-a24d-4775cb0c0eb2}", 0.5, 1, 0.05, 0.1},
            {"taped joint", "{3cd6d253-a34b-49d3-8c8f-c8ba6910048a}", 3.75, 7.5, 3.7, 7.5},
            {"cast-resin joint", "{942dbd66-0d02-4b22-bf32-c60eeaf942d5}", 3.75, 7.5, 3.7, 7.5},
            {"slip-on joint", "{59b7ca2c-0db1-4dcc-a9a1-98c6c12c0c38}", 0.5, 1, 0.05, 0.1},
            {"general joint", "{45c6c0b5-f2d4-338e-d0db-4737fb6cc0a7}", 0.5, 1, 0.05, 0.1},
            {"PVC insulation", "{cf88ec6a-643a-429f-ab7a-376df6eb1ad8}", 0.2, 0.5, 0.2, 0.5},
            {"PILC insulation", "{5bd7187b-a313-44df-a2de-e7003fe33e7d}", 2.5, 5, 1, 2.5},
            {"XLPE insulation", "{9e942235-9d3b-4baa-8e84-bab5d8311e59}", 0.05, 0.1, 0.05, 0.1},
            {"PE insulation", "{8b49cf33-5a01-4996-ae0c-61565844d1af}", 0.05, 0.1, 0.05, 0.1},
            {"EPR insulation", "{2d75a45d-9222-4748-a875-d3627eaa81ea}", 0.05, 0.1, 0.05, 0.1},
            {"mixed insulation", "{74922196-D604-4B23-9ABE-35244B4F2E4A}", 0.05, 0.1, 0.05, 0.1},
            {"unknown insulation", "{43186217-0E5C-47C8-B00A-C4B186CA2CDA}", 0.05, 0.1, 0.05, 0.1},
            {"cold-shrink termination", "{f7e9e4d2-76dd-4fc1-b6d3-2371d451fbeb}", 0.5, 1, 0.05,
             0.1},
            {"connector termination", "{5c1e2bd5-da3c-4005-8f1b-a4f9acf57de7}", 0.5, 1, 0.05, 0.1},
            {"heat-shrink termination", "{d6f928c7-f1a7-4d06-84b3-817c0a720dff}", 0.5, 1, 0.05,
             0.1},
            {"oil-filled termination", "{e7058423-bda0-4432-8a1b-0fcfc3f3368d}", 5, 10, 5, 10},
            {"slip-on termination", "{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}", 0.5, 1, 0.05, 0.1},
            {"any other scope", "{00000000-1111-2222-3333-444444444444}", 0.05, 0.1, 0.05, 0.1},
        };
        // The float nearest to 1e-9, widened to double. Writing 1e-9 directly would give a
        // slightly different number, and the exact comparisons would fail.
        const double nano = double(1e-9f);
        for (const Row& row : rows) {
            QTest::newRow(row.name)
                << QString::fromLatin1(row.scope) << row.agedLower * nano << row.agedUpper * nano
                << row.newLower * nano << row.newUpper * nano;
        }
    }

    void factoryThresholds()
    {
        QFETCH(QString, scope);
        QFETCH(double, agedLower);
        QFETCH(double, agedUpper);
        QFETCH(double, newLower);
        QFETCH(double, newUpper);
        auto configuration = open();
        const QList<QPointF> aged = configuration->evaluationClasses(scope, true);
        const QList<QPointF> fresh = configuration->evaluationClasses(scope, false);
        // Checked first because at(1) on a shorter list would stop the whole program instead of
        // failing this row.
        QCOMPARE(aged.size(), 2);
        QCOMPARE(fresh.size(), 2);
        // Exact: the figures differ from single-precision literals only in the eighth digit.
        QVERIFY2(aged.at(0).y() == agedLower, qPrintable(QString::number(aged.at(0).y(), 'g', 17)));
        // Uses == because QCOMPARE allows a small tolerance for doubles. On failure 17 digits are
        // printed, enough to tell any two doubles apart.
        QVERIFY2(aged.at(1).y() == agedUpper, qPrintable(QString::number(aged.at(1).y(), 'g', 17)));
        QVERIFY2(fresh.at(0).y() == newLower,
                 qPrintable(QString::number(fresh.at(0).y(), 'g', 17)));
        QVERIFY2(fresh.at(1).y() == newUpper,
                 qPrintable(QString::number(fresh.at(1).y(), 'g', 17)));
        // With nothing stored by the user, the classes in use and the factory defaults must be the
        // same.
        QCOMPARE(configuration->defaultEvaluationClasses(scope, true), aged);
        QCOMPARE(configuration->defaultEvaluationClasses(scope, false), fresh);
    }

    // The two figures that rating files show for 5 nC and 100 pC, digit for digit.
    void factoryThresholdFigures()
    {
        auto configuration = open();
        const QString oilJoint = QStringLiteral("{9667eccf-2f38-40e0-9b2c-543781b6c11b}");
        // The shortest form prints just as many digits as are needed to read back the same double.
        // 5 times the widened 1e-9f therefore shows as 4.999999858590343e-09 and not as 5e-09.
        QCOMPARE(QByteArray::number(configuration->evaluationClasses(oilJoint, true).at(0).y(), 'g',
                                    QLocale::FloatingPointShortest),
                 QByteArray("4.999999858590343e-09"));
        QCOMPARE(QByteArray::number(
                     configuration->evaluationClasses(QStringLiteral("other"), false).at(1).y(),
                     'g', QLocale::FloatingPointShortest),
                 QByteArray("9.999999717180686e-11"));
    }

    void testRoutine()
    {
        // A voltage of 0 ends the list: Step1 has it, so Step2 is not read in spite of its 2000,
        // and one step results.
        prepare({{"TestRoutines/Enabled", true},
                 {"TestRoutines/Name", "R"},
                 {"TestRoutines/Step0/Voltage", 1000},
                 {"TestRoutines/Step0/DAC", 3},
                 {"TestRoutines/Step1/Voltage", 0},
                 {"TestRoutines/Step2/Voltage", 2000}});
        auto configuration = open();
        const TestRoutine routine = configuration->testRoutine();
        QCOMPARE(routine.name(), QStringLiteral("R"));
        QCOMPARE(routine.steps().size(), 1);
        // Position 1 within a step is the DAC value, 3 in Step0.
        QCOMPARE(routine.steps().at(0).value(1), QVariant(3));

        // The new routine has a single step, so the old Step2 keys must be removed; otherwise they
        // could join a longer routine later. The enabled key is not part of the routine and stays
        // true.
        configuration->setTestRoutine(TestRoutine(QStringLiteral("New"), {{1.5, 1, 2, 3}}));
        QVERIFY(configuration->isTestRoutinesEnabled());
        QVERIFY(!stored("TestRoutines/Step2/Voltage").isValid());
        const TestRoutine written = configuration->testRoutine();
        QCOMPARE(written.name(), QStringLiteral("New"));
        QCOMPARE(written.steps().size(), 1);
        QCOMPARE(written.steps().at(0).value(0).toDouble(), 1.5);
        QCOMPARE(written.steps().at(0).value(3).toInt(), 3);
    }

    void fixedValues()
    {
        QCOMPARE(GlobalConfiguration::prpdChargeBinCount(), 500);
        // One upper charge bound for the histogram and the plot axis, bit for bit (QCOMPARE
        // would let the neighbouring float 1e-7f pass).
        QVERIFY(GlobalConfiguration::maximumChargeLevel() == 9.9999994e-8f);
        // Widening a float to double loses nothing, so the two are equal only if both come from
        // the same bound.
        QVERIFY(GlobalConfiguration::prpdChargeMaximum() ==
                double(GlobalConfiguration::maximumChargeLevel()));
        // The map is ordered by charge, so its first key is the smallest level, 1 pC; the default
        // is 20 pC.
        QCOMPARE(GlobalConfiguration::sensitivityLevels().levels.firstKey(), double(1e-12f));
        QCOMPARE(GlobalConfiguration::sensitivityLevels().defaultLevel, double(2e-11f));
        QCOMPARE(GlobalConfiguration::nominalChargeTexts().size(), 10);
        QCOMPARE(GlobalConfiguration::unknownHvSourceInfo().softwareVersion,
                 QStringLiteral("<v4.3"));
        auto configuration = open();
        const auto parameters = configuration->defaultSensitivityCheckParameters();
        QCOMPARE(parameters.first().first, 37);
        // The same charge as the default sensitivity level above; the two must be kept in step.
        QCOMPARE(parameters.first().second.toDouble(), double(2e-11f));
        QCOMPARE(parameters.last().first, 50);
        QCOMPARE(configuration->reportPdLevel(), (QList<double>{1.0, 1.7, 2.0}));
    }
};

// The tests create pixmaps and use qApp, so they need a main with a GUI application object.
QTEST_MAIN(TestGlobalConfiguration)
#include "tst_globalconfiguration.moc"
