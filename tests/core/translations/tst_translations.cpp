/*
 * Checks which translation files the application and the plugin loader pick for a locale, and what
 * they report when a file is missing or has the wrong version. A test prepares .qm files with the
 * toolkit's own compiler, then triggers a reload through setLocale() and reads the warnings. These
 * arrive on two ways: the program's logger writes to the recording engine, the toolkit's message
 * functions to toolkitWarnings. Files must be in place before the reload, and both records are
 * emptied before each test.
 */
#include "../coretestsupport.h"

#include "core/application.h"
#include "core/globalconfiguration.h"
#include "core/pluginloader.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>

// Runs in a folder of its own: the program's language folder "lang" sits next to the test
// program, and this test creates and removes it.
namespace {
QString languageFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lang");
}

// Compiles a translation file that translates the language-file version text as version.
bool writeLanguageFile(const QString& qmPath, const QString& version)
{
    // Holds just the source file and vanishes on return; the compiled file at qmPath stays.
    QTemporaryDir sources;
    const QString tsPath = sources.filePath(QStringLiteral("file.ts"));
    QFile ts(tsPath);
    if (!ts.open(QIODevice::WriteOnly))
        return false;
    // Context and source text together form the key under which the version is looked up. The
    // version goes into the XML unescaped, so it must not contain markup.
    ts.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"de_DE\">\n"
                            "<context><name>LNGVERSION</name><message>"
                            "<source>__LNGVERSION__</source>"
                            "<translation>%1</translation></message></context>\n</TS>\n")
                 .arg(version)
                 .toUtf8());
    // Closing flushes the text to disk before the other process reads it.
    ts.close();
    const QString lrelease =
        QLibraryInfo::location(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
    // Waits for the compiler. A compiler that cannot be started gives a negative result, so this
    // returns false in that case too.
    return QProcess::execute(
               lrelease, {QStringLiteral("-silent"), tsPath, QStringLiteral("-qm"), qmPath}) == 0 &&
           QFile::exists(qmPath);
}

QStringList warningsWith(RecordingEngine* recorder, const QString& text)
{
    return recorder->texts(QxtLogger::WarningLevel).filter(text);
}

// Warnings that go through the toolkit's message functions.
QStringList toolkitWarnings;
// Messages of other levels are dropped, as this handler does not pass anything on.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        toolkitWarnings.append(text);
}
} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void missingLanguageFolder();
    void lookedUpFileNames();
    void versionCheck_data();
    void versionCheck();
    void localeTextThatIsNoPlainNameIsNotUsedInAPath();
    void pluginTranslationCandidates();

private:
    void setLocale(const QString& locale);
    // Replaced by init() before each test and each data row, so warning counts start from zero.
    RecordingEngine* m_recorder = nullptr;
};

void TestTranslations::initTestCase()
{
    qInstallMessageHandler(collectWarnings);
}

void TestTranslations::init()
{
    // Also removes what an aborted earlier run may have left behind.
    QDir(languageFolder()).removeRecursively();
    m_recorder = installRecordingEngine();
    toolkitWarnings.clear();
}

void TestTranslations::cleanup()
{
    QDir(languageFolder()).removeRecursively();
}

// Changing the locale reloads all translations through the application.
void TestTranslations::setLocale(const QString& locale)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // The configuration outlives a single test, so the locale may already be the wanted one, as in
    // the later rows of versionCheck. The reload is then requested directly, so that a call always
    // leads to one.
    if (config->locale() == locale) {
        static_cast<Application*>(qApp)->refreshTranslation();
        return;
    }
    config->setLocale(locale);
}

void TestTranslations::missingLanguageFolder()
{
    // qApp is not typed as Application, hence the signal is named by text.
    QSignalSpy loaded(qApp, SIGNAL(languageLoaded()));
    setLocale(QStringLiteral("de_DE"));
    // The signal comes once even though no file was found.
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(warningsWith(m_recorder, QStringLiteral("No proper language file for Core")).size(),
             1);
    QCOMPARE(toolkitWarnings.filter(QStringLiteral("No DB Translation file found at")).size(), 1);
}

void TestTranslations::lookedUpFileNames()
{
    setLocale(QStringLiteral("de_DE"));
    QVERIFY(warningsWith(m_recorder, QStringLiteral("No proper language file for Core"))
                .first()
                .endsWith(QStringLiteral("/lang/Core.de_DE.qm")));
    QStringList loadedFiles;
    // Translators that loaded nothing are skipped, so the list names just the files really in use.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        if (!translator->isEmpty())
            loadedFiles.append(QFileInfo(translator->filePath()).fileName());
    }
    // The toolkit files exist on this system (qttranslations5-l10n); none may be reported.
    QVERIFY2(loadedFiles.contains(QStringLiteral("qtbase_de.qm")),
             qPrintable(loadedFiles.join(',')));
    QVERIFY(loadedFiles.contains(QStringLiteral("qt_de.qm")));
    QVERIFY(warningsWith(m_recorder, QStringLiteral("No proper Qt")).isEmpty());
    QCOMPARE(QLocale().name(), QStringLiteral("de_DE"));
    // German formatting would give 1.234.567; the application's default locale leaves the group
    // separators out.
    QCOMPARE(QLocale().toString(1234567), QStringLiteral("1234567"));
}

// The program's version is 4.4.2, and major and minor have to match. So 4.4.9 passes, 4.3.9 and
// 5.4.2 do not, and "4" fails for want of a minor number.
void TestTranslations::versionCheck_data()
{
    QTest::addColumn<QString>("fileVersion");
    QTest::addColumn<bool>("mismatch");
    QTest::newRow("same major and minor") << QStringLiteral("4.4") << false;
    QTest::newRow("patch differs") << QStringLiteral("4.4.9") << false;
    QTest::newRow("minor differs") << QStringLiteral("4.3.9") << true;
    QTest::newRow("major differs") << QStringLiteral("5.4.2") << true;
    QTest::newRow("no minor") << QStringLiteral("4") << true;
}

void TestTranslations::versionCheck()
{
    QFETCH(QString, fileVersion);
    QFETCH(bool, mismatch);
    QVERIFY(QDir().mkpath(languageFolder()));
    QVERIFY(writeLanguageFile(languageFolder() + QStringLiteral("/Core.de_DE.qm"), fileVersion));
    setLocale(QStringLiteral("de_DE"));
    // A wrong version leads to a warning, but the file still counts as found.
    QVERIFY(warningsWith(m_recorder, QStringLiteral("No proper language file for Core")).isEmpty());
    const QStringList warnings = warningsWith(m_recorder, QStringLiteral("Version mismatch"));
    if (mismatch) {
        // Comparing the whole list also proves that there is exactly one warning. The blank at the
        // end belongs to the text.
        QCOMPARE(warnings, QStringList{QStringLiteral(
                                           "Language File Version mismatch! Should be 4.4.2 is %1 ")
                                           .arg(fileVersion)});
    } else {
        QVERIFY(warnings.isEmpty());
    }
}

void TestTranslations::localeTextThatIsNoPlainNameIsNotUsedInAPath()
{
    // A language file placed where the text would lead must not be loaded.
    QVERIFY(QDir().mkpath(languageFolder() + QStringLiteral("/sub")));
    // With this folder present, lang/Core.x/../sub/evil.qm is a path that resolves to the planted
    // file. Without it the lookup would fail anyway and the test would prove nothing.
    QVERIFY(QDir().mkpath(languageFolder() + QStringLiteral("/Core.x")));
    QVERIFY(writeLanguageFile(languageFolder() + QStringLiteral("/sub/evil.qm"),
                              QStringLiteral("1.0")));
    QSignalSpy loaded(qApp, SIGNAL(languageLoaded()));
    setLocale(QStringLiteral("x/../sub/evil"));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(warningsWith(m_recorder, QStringLiteral("No proper language file for Core")).size(),
             1);
    // The planted file says 1.0, so loading it would have raised this warning.
    QVERIFY(warningsWith(m_recorder, QStringLiteral("Version mismatch")).isEmpty());
    // The plugin lookup builds its names from the same locale text and must refuse it as well.
    QVERIFY(!PluginLoader::loadTranslation(languageFolder() + QStringLiteral("/Core.so")));
}

void TestTranslations::pluginTranslationCandidates()
{
    // The locale has to be set first, since it is part of the plugin file names looked for below.
    setLocale(QStringLiteral("de_DE"));
    QTemporaryDir plugins;
    const QString folder = plugins.path();

    // Debug name: the translation of the name without "d" is found.
    QVERIFY(writeLanguageFile(folder + QStringLiteral("/verrun.de_DE.qm"), QStringLiteral("4.4")));
    // The library itself does not exist; the lookup works from its name alone.
    QVERIFY(PluginLoader::loadTranslation(folder + QStringLiteral("/verrund.so")));

    // Unix name: "lib" is dropped.
    QVERIFY(writeLanguageFile(folder + QStringLiteral("/probe.de_DE.qm"), QStringLiteral("4.4")));
    QVERIFY(PluginLoader::loadTranslation(folder + QStringLiteral("/libprobe.so")));

    // Drops earlier messages so that the count below covers this one call.
    toolkitWarnings.clear();
    QVERIFY(!PluginLoader::loadTranslation(folder + QStringLiteral("/other.so")));
    QCOMPARE(toolkitWarnings.filter(QStringLiteral("No translation file found for plugin")).size(),
             1);
}

// The tests cast qApp to Application, so the main function has to create one.
CORVANE_TEST_MAIN_WITH(Application, TestTranslations)
#include "tst_translations.moc"
