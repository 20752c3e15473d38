// The settings file lies in the data folder the command line names, and the configuration writes
// it on a thread of its own. What the start writes is in the file when the configuration is
// handed out, and a fixture that empties or removes the folder while settings change quickly
// always gets the folder empty or gone, with nothing written into it afterwards; the values
// reach the file again with the next change.

#include "coretestsupport.h"
#include "datafolder.h"

#include "core/globalconfiguration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

class TestSettingsFolder : public QObject
{
    Q_OBJECT

private slots:
    void theStartsWriteIsInTheFileWhenTheConfigurationIsHandedOut();
    void emptyingTheFolderWhileSettingsChange_data();
    void emptyingTheFolderWhileSettingsChange();

private:
    QString m_folder;
};

void TestSettingsFolder::theStartsWriteIsInTheFileWhenTheConfigurationIsHandedOut()
{
    m_folder = QDir::current().absoluteFilePath(QStringLiteral("data"));
    // Nothing has made the configuration yet: it starts from an empty folder.
    QVERIFY(!GlobalConfiguration::existingInstance());
    QVERIFY(DataFolder::empty(m_folder));

    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    QCOMPARE(GlobalConfiguration::existingInstance(), configuration);
    const QFileInfo file(configuration->fileName());
    QCOMPARE(file.absolutePath(), QFileInfo(m_folder).absoluteFilePath());
    // Right away, without waiting: the whole file and nothing else (no temporary file, no lock).
    QCOMPARE(entriesOf(m_folder), QStringList{file.fileName()});
    const QSettings written(file.absoluteFilePath(), QSettings::IniFormat);
    QCOMPARE(written.status(), QSettings::NoError);
    QCOMPARE(written.value(QStringLiteral("ConfigVersion")).toInt(),
             configuration->configVersion());
    QVERIFY(configuration->configVersion() > 0);
    QCOMPARE(written.value(QStringLiteral("Localisation/PolarityCheck")).toBool(), true);
}

void TestSettingsFolder::emptyingTheFolderWhileSettingsChange_data()
{
    QTest::addColumn<bool>("keepFolder");
    QTest::addColumn<bool>("laterWrites");
    QTest::newRow("removed") << false << false;
    QTest::newRow("emptied") << true << false;
    // Splitter states wait for the event loop before they are handed to the writer.
    QTest::newRow("emptied, later writes waiting") << true << true;
}

void TestSettingsFolder::emptyingTheFolderWhileSettingsChange()
{
    QFETCH(bool, keepFolder);
    QFETCH(bool, laterWrites);
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const QString fileName = QFileInfo(configuration->fileName()).fileName();
    const QString key = QStringLiteral("Test/round");
    const int rounds = 40;
    const int changes = 25;
    int value = 0;
    for (int round = 0; round < rounds; ++round) {
        const QByteArray where = QByteArray(QTest::currentDataTag()) + " round " +
                                 QByteArray::number(round);
        // Each change hands the whole file to the writer, which is still busy with an earlier
        // one when the fixture runs.
        for (int change = 0; change < changes; ++change) {
            configuration->setValue(key, ++value);
            if (laterWrites)
                configuration->setSplitterState(QStringLiteral("round"),
                                                QByteArray::number(value));
        }
        QVERIFY2(keepFolder ? DataFolder::empty(m_folder) : DataFolder::remove(m_folder),
                 where.constData());
        if (!keepFolder) {
            QVERIFY2(!QFileInfo::exists(m_folder), where.constData());
            QVERIFY(QDir().mkpath(m_folder));
        }
        QVERIFY2(entriesOf(m_folder).isEmpty(),
                 qPrintable(where + ": " + entriesOf(m_folder).join(QLatin1Char(' '))));
        // Nothing that was still waiting writes into the folder afterwards.
        QCoreApplication::processEvents();
        configuration->flush();
        QVERIFY2(entriesOf(m_folder).isEmpty(),
                 qPrintable(where + ", later: " + entriesOf(m_folder).join(QLatin1Char(' '))));
    }

    // The next change writes every value again, the start's ones too.
    configuration->setValue(QStringLiteral("Test/last"), QString::fromLatin1(QTest::currentDataTag()));
    configuration->flush();
    QCOMPARE(entriesOf(m_folder), QStringList{fileName});
    const QSettings written(configuration->fileName(), QSettings::IniFormat);
    QCOMPARE(written.value(key).toInt(), value);
    QCOMPARE(written.value(QStringLiteral("Test/last")).toString(),
             QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(written.value(QStringLiteral("ConfigVersion")).toInt(),
             configuration->configVersion());
    if (laterWrites)
        QCOMPARE(configuration->splitterState(QStringLiteral("round")), QByteArray::number(value));
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestSettingsFolder)
#include "tst_settingsfolder.moc"
