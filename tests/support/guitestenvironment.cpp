/*
 * Prepares the folder, configuration and command line of a GUI test, then starts and stops the
 * core context on them. The constructor must run before the application object, which reads the
 * extended arguments; start() comes after it and copies the plugins into place before the core
 * context initialises. stop() takes effect once, and the destructor calls it if the test has not.
 * The free functions locate built plugins by name and pick operator messages out of the recorded
 * log.
 */
#include "guitestenvironment.h"

#include "datafolder.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLocale>
#include <QSaveFile>
#include <QSettings>

namespace GuiTest {

namespace {

// Does not own the environment: the constructor sets it and the destructor clears it.
Environment* s_current = nullptr;

// The name must stand right before a dot, with anything in front: "fakepd" finds libfakepd.so but
// not fakepd2.so. The first library listed is returned.
QString pluginIn(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    for (const QString& candidate :
         dir.entryList({QStringLiteral("*") + name + QStringLiteral(".*")}, QDir::Files)) {
        if (QLibrary::isLibrary(candidate))
            return dir.absoluteFilePath(candidate);
    }
    return QString();
}

// Copied beside the program through a temporary file, so tests of one folder that start at the
// same time never load a half-written plugin; an identical copy stays. A rebuilt plugin often
// keeps its size, so the bytes decide.
bool placePlugin(const QString& source, const QString& folder)
{
    const QFileInfo from(source);
    if (!from.isFile())
        return false;
    const QString target = folder + QLatin1Char('/') + from.fileName();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    QFile existing(target);
    // Comparing sizes first saves reading a file that can't match. A missing target fails to open
    // and so falls through to the copy.
    if (existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) &&
        existing.readAll() == bytes)
        return true;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes);
    // commit() moves the finished temporary file over the target and fails if an earlier write
    // failed, so the result of write() needs no check of its own.
    return out.commit();
}

} // namespace

// m_dir stays null when a folder is given, so nothing removes that folder at the end. It has to be
// declared before m_folder, which is initialised from its path.
Environment::Environment(int argc, char* argv[], const QStringList& extraArguments,
                         const QString& folder)
    : m_dir(folder.isEmpty() ? std::make_unique<QTemporaryDir>() : nullptr)
    , m_folder(folder.isEmpty() ? m_dir->path() : QDir(folder).absolutePath())
{
    s_current = this;
    QDir().mkpath(dataFolder());
    QDir().mkpath(logFolder());
    // The data folder must exist by now, as the file is written into it. A program started as
    // /build/tst_cable.exe gets the name tst_cable.
    writeConfiguration(QFileInfo(QString::fromLocal8Bit(argv[0])).baseName());

    m_args.assign(argv, argv + argc);
    QStringList added{QStringLiteral("--data-dir"), dataFolder(), QStringLiteral("--log-dir"),
                      logFolder()};
    added += extraArguments;
    for (const QString& argument : added) {
        // m_args holds bare pointers, so m_storage keeps the bytes alive for as long as the
        // application may read them. Growing the list moves the array objects but not the bytes
        // they point to.
        m_storage.append(argument.toLocal8Bit());
        m_args.push_back(m_storage.last().data());
    }
    // Counted before the closing null is added, as argc must not include it.
    m_argc = static_cast<int>(m_args.size());
    m_args.push_back(nullptr);
}

Environment::~Environment()
{
    if (m_started && !m_stopped)
        stop();
    // The temporary folder goes with this object; the settings file in it is written last.
    DataFolder::settleSettings();
    if (s_current == this)
        s_current = nullptr;
}

Environment* Environment::current()
{
    return s_current;
}

QString Environment::folder() const
{
    return m_folder;
}

QString Environment::dataFolder() const
{
    return folder() + QStringLiteral("/data");
}

QString Environment::logFolder() const
{
    return folder() + QStringLiteral("/log");
}

QString Environment::configurationFile() const
{
    return m_configurationFile;
}

void Environment::writeConfiguration(const QString& programName)
{
    // The configuration lives in the data folder given on the command line, named after the
    // program.
    m_configurationFile = dataFolder() + QLatin1Char('/') + programName + QStringLiteral(".cfg");
    QSettings settings(m_configurationFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Locale"), QStringLiteral("en_US"));
    settings.setValue(QStringLiteral("UnitSystem"), 0);
    // Spelled as the program reads them, so that files written by earlier versions load.
    settings.setValue(QStringLiteral("Defaults/InitalNominalCharge"), FixtureInitialNominalCharge);
    settings.setValue(QStringLiteral("PreMeasuringCableLengh"), FixturePreMeasuringCableLength);
    settings.setValue(QStringLiteral("Localisation/showPdDeleteteButton"),
                      FixtureShowPdDeleteButton);
    // Puts the values on disk now, before the program opens the file for itself.
    settings.sync();
}

void Environment::applyStyleSheet()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(GlobalConfiguration::instance()->styleSheet());
}

// Gives up at the first plugin that can't be placed. m_started is then still false, so a later
// stop() has nothing to do and returns true.
bool Environment::start(const QStringList& devicePlugins, const QStringList& exchangePlugins)
{
    QLocale locale(QStringLiteral("en_US"));
    // Numbers appear without thousands separators, so 20000 is shown as "20000" and not "20,000".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
    applyStyleSheet();

    const QString pluginFolder = GlobalConfiguration::devicePluginPath();
    QDir().mkpath(pluginFolder);
    for (const QString& plugin : devicePlugins) {
        if (!placePlugin(plugin, pluginFolder)) {
            qWarning().noquote() << "[GuiTest] Can't place the device plugin" << plugin;
            return false;
        }
    }
    const QString exchangeFolder = GlobalConfiguration::exchangePluginPath();
    QDir().mkpath(exchangeFolder);
    for (const QString& plugin : exchangePlugins) {
        if (!placePlugin(plugin, exchangeFolder)) {
            qWarning().noquote() << "[GuiTest] Can't place the data-exchange plugin" << plugin;
            return false;
        }
    }
    // Installed before init(), so messages logged while the core starts are recorded too.
    m_recorder = installRecordingEngine();
    CoreContext::registerMetaTypes();
    m_started = CoreContext::instance()->init();
    return m_started;
}

bool Environment::stop(qint64 deadlineMs)
{
    if (!m_started || m_stopped)
        return true;
    // Set before the shutdown, so a second call, such as the destructor's, returns at once.
    m_stopped = true;
    QElapsedTimer timer;
    timer.start();
    CoreContext::instance()->shutdown();
    const qint64 took = timer.elapsed();
    // The deadline is checked only after shutdown() has returned; it judges the time taken and
    // does not cut the shutdown short.
    if (took > deadlineMs) {
        qWarning().noquote() << "[GuiTest] Shut-down took" << took << "ms";
        return false;
    }
    return true;
}

QString fakePluginFile(const QString& name)
{
    return pluginIn(QStringLiteral(CORVANE_FAKE_PLUGIN_DIR), name);
}

QString programPluginFile(const QString& name)
{
    return pluginIn(QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices"), name);
}

QString exchangePluginFile(const QString& name)
{
    return pluginIn(QStringLiteral(CORVANE_BUILD_DIR "/plugins/dataExchange"), name);
}

// Expects the tag as the first item and the text as the second, so shorter entries are skipped.
// Both spellings of the tag count: an entry of "[UI]:" and "Saved" yields "Saved". A null recorder
// gives an empty list.
QStringList operatorNotifications(const RecordingEngine* recorder, QxtLogger::LogLevel level)
{
    QStringList texts;
    if (!recorder)
        return texts;
    for (const auto& entry : recorder->entries()) {
        if (entry.first != level || entry.second.size() < 2)
            continue;
        const QString tag = entry.second.first().toString();
        if (tag == QLatin1String("[UI]") || tag == QLatin1String("[UI]:"))
            texts.append(entry.second.at(1).toString());
    }
    return texts;
}

} // namespace GuiTest
