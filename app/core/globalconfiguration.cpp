/*
 * Holds the application's settings in one sorted map in memory and mirrors that map to an ini
 * file. The constructor loads the file, brings it to the current layout and waits for the first
 * write; after that the getters read the map and apply a default or a limit on each call. Setters
 * change the map under m_settingsMutex, then writeOrKeep() hands a numbered copy of the whole map
 * to Writer, whose thread does the disk work. Those numbers let flush() wait for a particular
 * state. Command-line options take precedence over stored folders and are or-ed with stored
 * switches.
 */
#include "core/globalconfiguration.h"

#include "buildinfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QPrinterInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

const QString tag = QStringLiteral("[GlobalConfiguration]:");

const QString keyConfigVersion = QStringLiteral("ConfigVersion");
const QString keyRemoteServerPort = QStringLiteral("RemoteServerPort");
// The spelling is part of the file format: this key lies in the group Localization, the next one
// in Localisation. A changed spelling would no longer find the values already stored.
const QString keyMaxShotsWavor = QStringLiteral("Localization/MaxShotsWavor");
const QString keyPolarityCheck = QStringLiteral("Localisation/PolarityCheck");

// The newest layout of the file; older files are brought up to it at start.
constexpr int currentConfigVersion = 2;

// Used when reading and when storing, so a negative number in an edited file is cut as well: -5
// gives 0, 2000 stays 2000.
qint64 notNegative(qint64 value)
{
    return value < 0 ? 0 : value;
}

// The int overload keeps int getters free of a narrowing conversion from qint64.
int notNegative(int value)
{
    return value < 0 ? 0 : value;
}

// -0.5 and 0.0 give 0.0, while 0.05 passes unchanged.
double positiveOrZero(double value)
{
    // NaN is not above 0 either.
    return value > 0.0 ? value : 0.0;
}

} // namespace

namespace {

// Serialises the creation only; once the object exists, callers get by with the atomic pointer.
QMutex instanceMutex;
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// fully constructed object behind it.
std::atomic<GlobalConfiguration*> processConfiguration{nullptr};

} // namespace

// Creates the object on the first call, which needs the application object for its arguments. The
// constructor runs while instanceMutex is held and the pointer is still null, so nothing it calls
// on this thread may call instance(): it would wait for a mutex it holds itself.
GlobalConfiguration* GlobalConfiguration::instance()
{
    if (GlobalConfiguration* made = processConfiguration.load(std::memory_order_acquire))
        return made;
    // Two threads can both have seen null above. The second one waits here and finds the finished
    // object at the check below, where relaxed order is enough because the mutex already orders
    // the accesses.
    QMutexLocker locker(&instanceMutex);
    if (!processConfiguration.load(std::memory_order_relaxed)) {
        // The constructor returns once the start's changes are in the file.
        processConfiguration.store(new GlobalConfiguration(QCoreApplication::arguments()),
                                   std::memory_order_release);
        // The process-wide object is never deleted: what is still waiting reaches the file as
        // the application object goes.
        qAddPostRoutine([] { processConfiguration.load()->flush(); });
    }
    return processConfiguration.load(std::memory_order_relaxed);
}

// Never creates the object, so it suits code that may run before the first instance() call has
// finished; it returns null until then.
GlobalConfiguration* GlobalConfiguration::existingInstance()
{
    return processConfiguration.load(std::memory_order_acquire);
}

// The order matters: the options decide the folder, the folder gives the file name, the file fills
// the map, and the writer must exist before startUp() makes changes that are handed to it.
GlobalConfiguration::GlobalConfiguration(const QStringList& arguments)
    : QObject(nullptr)
    , m_windows(KelOptionsParser::isWindows())
{
    m_optionsParser.parse(arguments);
    if (m_optionsParser.isHelpSet()) {
        // Printed once the configuration is read: the folders depend on it.
    } else if (m_optionsParser.isVersionSet()) {
        // Printing the version does not end the construction: the file is still read and brought
        // up to date below, only the option flags stay at their initial values.
        std::fputs(CORVANE_APP_VERSION "\n", stdout);
        std::fflush(stdout);
    } else {
        // These flags hold just the command line's share; startUp() adds the stored switches once
        // the file has been read.
        m_forceSqlMigration = m_optionsParser.isForceSqlMigration();
        m_overwriteReportTemplate = m_optionsParser.isOverwriteReportTemplate();
        m_showParameterView = m_optionsParser.isShowParameterView();
        m_logToConsole = m_optionsParser.isLogToConsole();
        m_remoteMode = m_optionsParser.isRemote();
        m_verrunMode = m_optionsParser.isVerrunMode();
        m_reportDebugMode = m_optionsParser.isReportDebug();
        m_hidden = m_optionsParser.isHidden();
        // Or-ed with the initial value, so the option can switch the selection on but not off.
        m_themeSelectionEnabled = m_themeSelectionEnabled || m_optionsParser.isStylesEnabled();
    }

    // baseName() cuts at the first dot, so a program called tool.1.exe uses tool.cfg.
    const QString baseName = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    m_fileName = QDir(configurationFolder()).filePath(baseName + QStringLiteral(".cfg"));
    {
        // This settings object is only read and goes at the end of the block; later writes use
        // objects of their own in Writer. Ini values arrive as text, which the getters convert.
        const QSettings file(m_fileName, QSettings::IniFormat);
        const QStringList keys = file.allKeys();
        for (const QString& key : keys)
            m_values.insert(key, file.value(key));
    }
    m_writer = std::make_unique<Writer>(m_fileName);

    {
        // What the start changes reaches the file in one write, done before the object is used:
        // whoever made it may empty or read the folder that holds the file right after.
        const WriteBatch startWrites(this);
        // The batch ends right after this call, and its destructor hands all the changes over as
        // one set.
        startUp();
    }
    // Waits for the set the batch has just handed over; without it the constructor could return
    // before the file is written.
    flush();
}

// Migration comes first so that the reads below see the current layout. The help text comes last
// because the folders it lists depend on the loaded values.
void GlobalConfiguration::startUp()
{
    migrate();

    // A switch is on when either the command line or the file asks for it; a stored false cannot
    // undo an option, and a missing option cannot undo a stored true.
    m_forceSqlMigration = m_forceSqlMigration ||
                          readValue(QStringLiteral("Database/forceSqlMigration"), false).toBool();
    m_showParameterView = m_showParameterView ||
                          readValue(QStringLiteral("Logging/showParameterView"), false).toBool();
    m_verrunMode = m_verrunMode || readValue(QStringLiteral("VerrunMode"), false).toBool();
    m_reportDebugMode =
        m_reportDebugMode || readValue(QStringLiteral("Report/debugMode"), false).toBool();
    m_overwriteReportTemplate =
        m_overwriteReportTemplate ||
        readValue(QStringLiteral("Report/overwriteTemplate"), false).toBool();

    // The polarity check is switched on at every start; a change lasts until the next one.
    setValue(keyPolarityCheck, true);

    fillShortcuts();

    if (m_optionsParser.isHelpSet()) {
        std::fputs(qPrintable(m_optionsParser.helpText() + QLatin1Char('\n') + foldersText()),
                   stdout);
        std::fflush(stdout);
    }
}

QString GlobalConfiguration::foldersText() const
{
    // A field width of -13 fills the label on the right: "Data:" gets 8 blanks after its 5
    // characters. The path is put in last, so a percent sign in it is not taken for a place
    // marker.
    const auto line = [](const char* what, const QString& path) {
        return QStringLiteral("  %1 %2\n")
            .arg(QString::fromLatin1(what), -13)
            .arg(QDir::toNativeSeparators(QDir::cleanPath(path)));
    };
    return QStringLiteral("Folders of this start:\n") + line("Data:", dataPath()) +
           line("Logs:", logDir()) + line("Device list:", devicesConfigPath()) +
           line("Configuration:", m_fileName) + QLatin1Char('\n');
}

GlobalConfiguration::~GlobalConfiguration()
{
    {
        // The lock ends with this block, before the writer's thread is joined. A change from
        // setValueLater() whose queued call has not run yet is handed over here. No WriteBatch may
        // still be open, or writeOrKeep() would merely keep the change.
        QMutexLocker locker(&m_settingsMutex);
        if (m_flushPending)
            writeOrKeep();
    }
    // The writer writes what is waiting before its thread ends.
    m_writer.reset();
}

QString GlobalConfiguration::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

// Tries three places in order: the command line's folder, the program's folder if it already holds
// the .cfg file, then the user's data folder. The constructor asks once and keeps the result in
// m_fileName, so a file that appears later does not move the configuration.
QString GlobalConfiguration::configurationFolder() const
{
    const QString commandLineFolder = m_optionsParser.dataDir();
    if (!commandLineFolder.isEmpty())
        return commandLineFolder;
    const QString baseName = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    if (QFileInfo::exists(QDir(programFolder()).filePath(baseName + QStringLiteral(".cfg"))))
        return programFolder();
    // Qt builds this path from the organisation and application names, so both have to be set
    // before the configuration is created.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Runs the steps in a chain: a file without a version starts at 0 and passes through both, a file
// at 1 only through the second. A version above 2 is left as it is. The caller's WriteBatch puts
// the new values and the new version into the same write, so the file does not end up with a step
// half done.
void GlobalConfiguration::migrate()
{
    int version = readValue(keyConfigVersion, 0).toInt();
    if (version == 0) {
        // Replaces a port that the file already holds, since writeDirect() does not look at the
        // old value.
        writeDirect(keyRemoteServerPort, 12345);
        version = 1;
    }
    if (version == 1) {
        writeDirect(keyMaxShotsWavor, 10000);
        // Right only while this is the last step. Once currentConfigVersion becomes 3, this line
        // has to set 2, or the step after it would be skipped.
        version = currentConfigVersion;
    }
    setValue(keyConfigVersion, version);
}

// ---------------------------------------------------------------------------------------------
// Settings access

namespace {

// The form the settings file gives a key: no empty parts, no slash at either end.
QString normalizedKey(const QString& key)
{
    const QChar slash = QLatin1Char('/');
    // A key already in this form is returned without splitting and joining it. An empty key leaves
    // here too and stays empty.
    if (!key.startsWith(slash) && !key.endsWith(slash) && !key.contains(QLatin1String("//")))
        return key;
    // "/Plot//PdPlotPadding/" becomes "Plot/PdPlotPadding", the form in which the loaded keys are
    // stored, so lookups match. "/" has no parts left and becomes empty, which setValue() ignores
    // and removeKey() takes to mean the whole map.
    return key.split(slash, Qt::SkipEmptyParts).join(slash);
}

} // namespace

// Writes whole sets of values to the settings file on a thread of its own. A set handed over
// while a write runs replaces any older set still waiting: the file only ever needs the newest.
// Each write goes through a temporary file renamed over the old one, so the file is always the
// whole of one set; a failed write is reported, and the set stays waiting for no retry of its
// own: the next hand-over writes everything again.
class GlobalConfiguration::Writer
{
public:
    explicit Writer(const QString& fileName)
        : m_fileName(fileName)
        , m_thread([this] { run(); })
    {}

    // Writes what is waiting, then ends the thread.
    ~Writer()
    {
        {
            // Set under the mutex: otherwise the thread could test its condition, miss the
            // notification and then sleep for good, and join() would not return.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        // Can take as long as a running write plus one more, because run() looks for a waiting set
        // before it looks at m_stop.
        m_thread.join();
    }

    // The thread's function holds the address of this object, so it must stay where it was made.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The generation has to be higher than any handed over before, or run() would see nothing to
    // do. With 3 written and 4 waiting, a hand-over of 5 replaces 4; one write then lifts
    // m_writtenGeneration from 3 to 5, which also satisfies whoever waits for 4.
    void handOver(const QMap<QString, QVariant>& values, quint64 generation)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_waiting = values;
            m_waitingGeneration = generation;
        }
        m_changed.notify_all();
    }

    // True once the set of the generation or a later one has been written (or failed to be).
    bool waitWritten(quint64 generation, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before sleeping, so a generation that is already written returns
        // at once. The result is false when the time runs out first.
        return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_writtenGeneration >= generation; });
    }

private:
    // Body of the writer's thread. It holds m_mutex except while sleeping and while writing the
    // file.
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // The condition guards against wake-ups without cause and against a notification sent
            // before the wait began, such as one that arrives during a write.
            m_changed.wait(lock,
                           [this] { return m_stop || m_waitingGeneration > m_writtenGeneration; });
            // Tested before m_stop, so a set handed over just before the destructor runs is still
            // written.
            if (m_waitingGeneration > m_writtenGeneration) {
                // Local copies are needed because handOver() may replace both members while the
                // mutex is released for the write.
                const QMap<QString, QVariant> values = m_waiting;
                const quint64 generation = m_waitingGeneration;
                // Lets go of the shared data: once the local copy is gone too, the settings map
                // can change without first copying itself.
                m_waiting.clear();
                // The disk work happens without the mutex, so a setter that hands over a new set
                // does not wait for it.
                lock.unlock();
                write(values);
                lock.lock();
                // Takes the generation copied before the write, not m_waitingGeneration, which may
                // have risen meanwhile and would mark an unwritten set as done.
                m_writtenGeneration = generation;
                m_done.notify_all();
                continue;
            }
            if (m_stop)
                return;
        }
    }

    // Runs without m_mutex and therefore touches only its argument and the constant file name.
    void write(const QMap<QString, QVariant>& values) const
    {
        // A fresh settings object each time: one keeps the first error it met for good, so only
        // a new one tells about this write. It writes to a temporary file, flushes it to the disk
        // and renames it over the old file.
        QSettings settings(m_fileName, QSettings::IniFormat);
        // The file becomes exactly the given set; without this, keys that removeKey() took out of
        // the map would survive in the file.
        settings.clear();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
        // Forces the write now, because status() below can only tell about a write that has taken
        // place. The warning comes from the writer's thread, not from the one that changed the
        // setting.
        settings.sync();
        if (settings.status() == QSettings::AccessError)
            qWarning().noquote() << tag << "Can't write configuration file" << m_fileName;
    }

    const QString m_fileName;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_done;
    QMap<QString, QVariant> m_waiting;
    // A set is waiting exactly while this number is above m_writtenGeneration; equal numbers mean
    // there is nothing to do.
    quint64 m_waitingGeneration = 0;
    quint64 m_writtenGeneration = 0;
    bool m_stop = false;
    // Must stay the last member: members are initialised in the order of their declaration, and
    // the thread starts using the ones above as soon as it is constructed.
    std::thread m_thread;
};

// The default applies only when the key is missing. A stored text that is not a number does not
// bring it back: toInt() on it gives 0.
QVariant GlobalConfiguration::readValue(const QString& key, const QVariant& defaultValue) const
{
    const QString name = normalizedKey(key);
    QMutexLocker locker(&m_settingsMutex);
    return m_values.value(name, defaultValue);
}

// Tells a key stored with an empty value from one that is not stored, which readValue() alone
// cannot.
bool GlobalConfiguration::contains(const QString& key) const
{
    const QString name = normalizedKey(key);
    QMutexLocker locker(&m_settingsMutex);
    return m_values.contains(name);
}

// Unlike setValue() it stores without comparing, does not publish an application property and does
// not reject an empty key.
void GlobalConfiguration::writeDirect(const QString& key, const QVariant& value)
{
    const QString name = normalizedKey(key);
    QMutexLocker locker(&m_settingsMutex);
    m_values.insert(name, value);
    writeOrKeep();
}

// Removes the key and the whole group below it, so removing "Evaluation" also takes
// "Evaluation/Steps" along. The getters then return their defaults again; a property published
// earlier on the application object keeps its value.
void GlobalConfiguration::removeKey(const QString& key)
{
    const QString name = normalizedKey(key);
    // The slash keeps neighbours apart: removing "Print" takes "Print/FontSize" but would leave a
    // key "Printer" alone.
    const QString below = name + QLatin1Char('/');
    QMutexLocker locker(&m_settingsMutex);
    // An empty name, also one left over from "/", stands for all settings.
    if (name.isEmpty()) {
        m_values.clear();
    } else {
        m_values.remove(name);
        // The map is sorted, so the keys of the group lie next to each other from here on and the
        // loop can stop at the first one without the prefix. erase() returns the next position,
        // which is why the loop has no step of its own.
        for (auto it = m_values.lowerBound(below);
             it != m_values.end() && it.key().startsWith(below);)
            it = m_values.erase(it);
    }
    writeOrKeep();
}

// The caller must hold m_settingsMutex, which keeps the map, the counter and the flag consistent.
// The writer's mutex is taken inside it, so code in Writer must not lock m_settingsMutex in turn.
void GlobalConfiguration::writeOrKeep()
{
    if (m_batchDepth > 0) {
        m_flushPending = true;
        return;
    }
    // Counted up under m_settingsMutex, so sets reach the writer in the order in which the map
    // changed.
    m_writer->handOver(m_values, ++m_handedOver);
    // Also settles a change from setValueLater(): its queued call then finds nothing left to do.
    m_flushPending = false;
}

// Batches nest by counting. The count belongs to the configuration, not to a thread, so changes
// made by other threads are held back as well while a batch is open. The configuration must
// outlive the batch.
GlobalConfiguration::WriteBatch::WriteBatch(GlobalConfiguration* configuration)
    : m_configuration(configuration)
{
    QMutexLocker locker(&m_configuration->m_settingsMutex);
    ++m_configuration->m_batchDepth;
}

GlobalConfiguration::WriteBatch::~WriteBatch()
{
    QMutexLocker locker(&m_configuration->m_settingsMutex);
    // Only the end of the outermost batch hands over, and only if something changed: three
    // setValue() calls in two nested batches give one hand-over.
    if (--m_configuration->m_batchDepth == 0 && m_configuration->m_flushPending)
        m_configuration->writeOrKeep();
}

// Mirrors a setting as a dynamic property of the application object, under the key as the caller
// wrote it. Without an application object nothing is published.
void GlobalConfiguration::publishProperty(const QString& key, const QVariant& value)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Kept as an object of its own so that the queued call below can carry a copy; a bare pointer
    // would be dangling by the time it runs.
    const QByteArray name = key.toLocal8Bit();
    // Dynamic properties of the application object belong to the GUI thread.
    if (QThread::currentThread() == app->thread())
        app->setProperty(name.constData(), value);
    else
        QMetaObject::invokeMethod(
            app, [app, name, value]() { app->setProperty(name.constData(), value); },
            Qt::QueuedConnection);
}

QVariant GlobalConfiguration::value(const QString& key, const QVariant& defaultValue) const
{
    // An empty key gives an invalid value, not the caller's default.
    if (key.isEmpty())
        return QVariant();
    return readValue(key, defaultValue);
}

// An unchanged value is neither written nor published, so repeated calls with the same value cost
// no disk work. An empty key is ignored.
void GlobalConfiguration::setValue(const QString& key, const QVariant& value)
{
    const QString name = normalizedKey(key);
    if (name.isEmpty())
        return;
    {
        QMutexLocker locker(&m_settingsMutex);
        const auto found = m_values.constFind(name);
        if (found != m_values.constEnd() && found.value() == value)
            return;
        m_values.insert(name, value);
        writeOrKeep();
    }
    // Published after the lock is released: setProperty() notifies the application object at once
    // on its own thread, and a handler that reads a setting there would need the same mutex.
    publishProperty(key, value);
}

// Like setValue(), but the hand-over waits for the event loop, so ten changes in a row lead to one
// write. Readers see the new value in the map at once.
void GlobalConfiguration::setValueLater(const QString& key, const QVariant& value)
{
    const QString name = normalizedKey(key);
    if (name.isEmpty())
        return;
    {
        QMutexLocker locker(&m_settingsMutex);
        const auto found = m_values.constFind(name);
        if (found != m_values.constEnd() && found.value() == value)
            return;
        m_values.insert(name, value);
        // A flag already set means that a queued call or the end of an open batch will hand over
        // this change too, so one call is enough.
        if (!m_flushPending) {
            m_flushPending = true;
            // Runs on the thread this object belongs to and needs an event loop there; until then
            // flush() or the destructor hands the change over.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QMutexLocker later(&m_settingsMutex);
                    // A setValue(), a flush() or a batch may have handed the map over in the
                    // meantime; then a second write would bring nothing new.
                    if (m_flushPending)
                        writeOrKeep();
                },
                Qt::QueuedConnection);
        }
    }
    publishProperty(key, value);
}

// Hands over what setValueLater() left pending and blocks until the writer is done with it. A
// failed write ends the wait as well, so returning is no proof that the file is up to date. While
// a batch is open, its held-back changes are not waited for.
void GlobalConfiguration::flush()
{
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_settingsMutex);
        if (m_flushPending)
            writeOrKeep();
        // Read under the same lock as the hand-over, so it covers the changes made up to this
        // point and none that follow.
        generation = m_handedOver;
    }
    // Waits without m_settingsMutex, so other threads can go on reading and changing settings.
    // After 60000 ms it gives up with a warning, and the writer carries on.
    if (!m_writer->waitWritten(generation, 60000))
        qWarning().noquote() << tag << "The configuration file" << m_fileName
                             << "is still being written after 60 s";
}

// Needs no lock, because the name is not changed after the constructor.
QString GlobalConfiguration::fileName() const
{
    return m_fileName;
}

// The copy is a snapshot: later changes to the settings do not show in it.
QMap<QString, QVariant> GlobalConfiguration::allValues() const
{
    QMutexLocker locker(&m_settingsMutex);
    return m_values;
}

int GlobalConfiguration::configVersion() const
{
    return readValue(keyConfigVersion, 0).toInt();
}

// Layout 2 gives "2.0.0".
QString GlobalConfiguration::configVersionText() const
{
    return QStringLiteral("%1.0.0").arg(configVersion());
}

// ---------------------------------------------------------------------------------------------
// Flags and build information

bool GlobalConfiguration::isThemeSelectionEnabled() const
{
    return m_themeSelectionEnabled;
}

bool GlobalConfiguration::isLanguageSelectionEnabled() const
{
    return m_languageSelectionEnabled;
}

bool GlobalConfiguration::isImperialSelectionEnabled() const
{
    return m_imperialSelectionEnabled;
}

// Lives in memory only and is not stored in the file. exchange() returns the old value in one
// step, so of two threads that set the same new value only one emits the signal. The two setters
// below work the same way.
void GlobalConfiguration::setThemeSelectionEnabled(bool enabled)
{
    if (m_themeSelectionEnabled.exchange(enabled) != enabled)
        emit themeSelectionEnabled(enabled);
}

void GlobalConfiguration::setLanguageSelectionEnabled(bool enabled)
{
    if (m_languageSelectionEnabled.exchange(enabled) != enabled)
        emit languageSelectionEnabled(enabled);
}

void GlobalConfiguration::setImperialSelectionEnabled(bool enabled)
{
    if (m_imperialSelectionEnabled.exchange(enabled) != enabled)
        emit imperialSelectionEnabled(enabled);
}

// Comes straight from the command line and is fixed for this run; no stored key can change it.
bool GlobalConfiguration::isVirtualKeyboard() const
{
    return m_optionsParser.isVirtualKeyboard();
}

QString GlobalConfiguration::connectionString() const
{
    return m_optionsParser.connectionString();
}

// The build details have a mutex of their own, so they do not compete with access to the settings.
void GlobalConfiguration::setVersion(const QString& version)
{
    QMutexLocker locker(&m_buildInfoMutex);
    m_version = version;
}

void GlobalConfiguration::setBuildId(const QString& buildId)
{
    QMutexLocker locker(&m_buildInfoMutex);
    // Stored in upper case, so "3f2a" is returned as "3F2A".
    m_buildId = buildId.toUpper();
}

void GlobalConfiguration::setBuildDate(const QString& buildDate)
{
    QMutexLocker locker(&m_buildInfoMutex);
    m_buildDate = buildDate;
}

void GlobalConfiguration::setBranch(const QString& branch)
{
    QMutexLocker locker(&m_buildInfoMutex);
    m_branch = branch;
}

QString GlobalConfiguration::version() const
{
    QMutexLocker locker(&m_buildInfoMutex);
    return m_version;
}

QString GlobalConfiguration::buildId() const
{
    QMutexLocker locker(&m_buildInfoMutex);
    return m_buildId;
}

QString GlobalConfiguration::buildDate() const
{
    QMutexLocker locker(&m_buildInfoMutex);
    return m_buildDate;
}

QString GlobalConfiguration::branch() const
{
    QMutexLocker locker(&m_buildInfoMutex);
    return m_branch;
}

// ---------------------------------------------------------------------------------------------
// General section

quint16 GlobalConfiguration::remoteServerPort() const
{
    // The mask keeps the low 16 bits so that the result fits a port number: a stored 70000 gives
    // 4464.
    return static_cast<quint16>(readValue(keyRemoteServerPort, 12345u).toUInt() & 0xffffu);
}

// While the command line names a folder, it wins here, and a path set by setDataPath() is stored
// but has no effect in this run.
QString GlobalConfiguration::dataPath() const
{
    const QString commandLineFolder = m_optionsParser.dataDir();
    if (!commandLineFolder.isEmpty())
        return commandLineFolder;
    return readValue(QStringLiteral("DataPath"), programFolder() + QStringLiteral("/data"))
        .toString();
}

void GlobalConfiguration::setDataPath(const QString& path)
{
    setValue(QStringLiteral("DataPath"), path);
}

// Removes the key instead of storing the default, so a later change of the default or of the
// program's folder takes effect.
void GlobalConfiguration::resetDataPath()
{
    removeKey(QStringLiteral("DataPath"));
}

qint64 GlobalConfiguration::channelCacheTimeout() const
{
    return notNegative(readValue(QStringLiteral("ChannelCacheTimeout"), qint64(2000)).toLongLong());
}

void GlobalConfiguration::setChannelCacheTimeout(qint64 timeout)
{
    // Limited before storing, so the file holds the same number that the getter returns.
    setValue(QStringLiteral("ChannelCacheTimeout"), notNegative(timeout));
}

void GlobalConfiguration::resetChannelCacheTimeout()
{
    removeKey(QStringLiteral("ChannelCacheTimeout"));
}

qint64 GlobalConfiguration::workerThreadBusyTimeout() const
{
    return notNegative(
        readValue(QStringLiteral("WorkerThreadBusyTimeout"), qint64(5000)).toLongLong());
}

void GlobalConfiguration::setWorkerThreadBusyTimeout(qint64 timeout)
{
    setValue(QStringLiteral("WorkerThreadBusyTimeout"), notNegative(timeout));
}

void GlobalConfiguration::resetWorkerThreadBusyTimeout()
{
    removeKey(QStringLiteral("WorkerThreadBusyTimeout"));
}

// Returned as stored, without a lower limit; a negative number passes.
qint64 GlobalConfiguration::criticalDiskSpaceThreshold() const
{
    return readValue(QStringLiteral("CriticalDiskSpaceThreshold"), qint64(500)).toLongLong();
}

int GlobalConfiguration::criticalDiskCheckInterval() const
{
    return readValue(QStringLiteral("CriticalDiskCheckInterval"), 1000).toInt();
}

QString GlobalConfiguration::defaultPrinterName() const
{
    const QString key = QStringLiteral("DefaultPrinterName");
    // A name stored as empty counts as a choice and is returned; only a missing key leads to the
    // system's default printer.
    if (contains(key))
        return readValue(key).toString();
    return QPrinterInfo::defaultPrinterName();
}

void GlobalConfiguration::setDefaultPrinterName(const QString& name)
{
    setValue(QStringLiteral("DefaultPrinterName"), name);
}

QString GlobalConfiguration::reportLogoFile() const
{
    // The default starts with ":/", a path into the resources built into the program, so it needs
    // no file on the disk.
    return readValue(QStringLiteral("ReportLogoFile"), QStringLiteral(":/images/brantel_logo.png"))
        .toString();
}

QString GlobalConfiguration::reportTemplateFile() const
{
    return readValue(QStringLiteral("ReportTemplateFile"), QStringLiteral("://reports/report.xml"))
        .toString();
}

uint GlobalConfiguration::showPlotLegend() const
{
    const uint position = readValue(QStringLiteral("ShowPlotLegend"), 3u).toUInt();
    // 0 to 4 are accepted; 5 and above fall back to 3. The setter stores its argument unchecked,
    // so the limit has to be applied here.
    return position > 4 ? 3 : position;
}

void GlobalConfiguration::setShowPlotLegend(uint position)
{
    setValue(QStringLiteral("ShowPlotLegend"), position);
}

int GlobalConfiguration::unitSystem() const
{
    return readValue(QStringLiteral("UnitSystem"), 0).toInt();
}

void GlobalConfiguration::setUnitSystem(bool imperial)
{
    // Stored as a number, 1 for imperial and 0 otherwise; unitSystem() returns whatever number the
    // file holds.
    setValue(QStringLiteral("UnitSystem"), imperial ? 1 : 0);
}

QString GlobalConfiguration::locale() const
{
    return readValue(QStringLiteral("Locale"), QLocale::system().name()).toString();
}

void GlobalConfiguration::setLocale(const QString& locale)
{
    // Compares with the effective locale: choosing the system's own while nothing is stored
    // neither stores it nor emits the signal.
    if (locale == this->locale())
        return;
    setValue(QStringLiteral("Locale"), locale);
    // Emitted after the value is stored, so a handler that calls locale() gets the new one.
    emit languageChanged();
}

int GlobalConfiguration::maxAgeForYoungCables() const
{
    // The limits are 0 and 1095: a stored -3 gives 0 and 2000 gives 1095.
    return std::clamp(readValue(QStringLiteral("MaxAgeForYoungCables"), 365).toInt(), 0, 1095);
}

qint64 GlobalConfiguration::dataFileSize() const
{
    // The default is 52428800. The qint64 on the first factor makes the whole product 64 bits
    // wide.
    return notNegative(
        readValue(QStringLiteral("DataFileSize"), qint64(50) * 1024 * 1024).toLongLong());
}

void GlobalConfiguration::setDataFileSize(qint64 size)
{
    setValue(QStringLiteral("DataFileSize"), notNegative(size));
}

void GlobalConfiguration::resetDataFileSize()
{
    removeKey(QStringLiteral("DataFileSize"));
}

QStringList GlobalConfiguration::measurementDevices() const
{
    QStringList devices = readValue(QStringLiteral("MeasurementDevices")).toStringList();
    // An empty list is stored as an empty text, which converts to a list with one empty entry;
    // that entry is dropped here. It is the counterpart of setMeasurementDevices().
    if (devices.size() == 1 && devices.constFirst().isEmpty())
        devices.clear();
    return devices;
}

void GlobalConfiguration::setMeasurementDevices(const QStringList& devices)
{
    if (devices.isEmpty())
        setValue(QStringLiteral("MeasurementDevices"), QString());
    else
        setValue(QStringLiteral("MeasurementDevices"), devices);
}

QString GlobalConfiguration::ncReportPath() const
{
    const QString path = readValue(QStringLiteral("NcReportPath")).toString();
    // A stored path counts only while it is an existing directory, tested on each call; otherwise
    // the program's folder is used.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return path;
    return programFolder();
}

QString GlobalConfiguration::ncReportProgram() const
{
    return QDir(ncReportPath()).filePath(QStringLiteral("NCReport"));
}

void GlobalConfiguration::setNcReportPath(const QString& path)
{
    setValue(QStringLiteral("NcReportPath"), path);
}

void GlobalConfiguration::resetNcReportPath()
{
    removeKey(QStringLiteral("NcReportPath"));
}

QString GlobalConfiguration::popplerCommand() const
{
    const QString command = readValue(QStringLiteral("PopplerCommand")).toString();
    // The stored command has to be an existing file; if it is not, the search path is tried
    // instead.
    if (!command.isEmpty() && QFileInfo(command).isFile())
        return command;
    // Debian's poppler-utils puts the converter on the executable search path.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("pdftocairo"));
    // The bare name is returned even when nothing was found, so callers never get an empty
    // command.
    return found.isEmpty() ? QStringLiteral("pdftocairo") : found;
}

void GlobalConfiguration::setPopplerCommand(const QString& command)
{
    setValue(QStringLiteral("PopplerCommand"), command);
}

void GlobalConfiguration::resetPopplerCommand()
{
    removeKey(QStringLiteral("PopplerCommand"));
}

double GlobalConfiguration::preMeasuringCableLength() const
{
    // The key's spelling is what the file holds; getter and setter have to use the same one, or
    // stored lengths are lost.
    return readValue(QStringLiteral("PreMeasuringCableLengh"), 0).toDouble();
}

void GlobalConfiguration::setPreMeasuringCableLength(double length)
{
    setValue(QStringLiteral("PreMeasuringCableLengh"), length);
}

int GlobalConfiguration::clockSetting() const
{
    return readValue(QStringLiteral("ClockSetting"), 0).toInt();
}

void GlobalConfiguration::setClockSetting(int setting)
{
    // An unchanged setting returns early, so clockSettingsChanged() reports real changes only, and
    // does so after the new value is stored.
    if (setting == clockSetting())
        return;
    setValue(QStringLiteral("ClockSetting"), setting);
    emit clockSettingsChanged();
}

GlobalConfiguration::Stylesheets GlobalConfiguration::styleSheetType() const
{
    const int style = readValue(QStringLiteral("StyleSheet"), 0).toInt();
    // Only the listed values are cast; another number from the file would otherwise become an
    // enumerator that does not exist.
    switch (style) {
    case ColorBlindStyle:
    case LightStyle:
    case DarkStyle:
        return static_cast<Stylesheets>(style);
    default:
        return DefaultStyle;
    }
}

bool GlobalConfiguration::showTutorial() const
{
    return readValue(QStringLiteral("ShowTutorial"), true).toBool();
}

void GlobalConfiguration::setShowTutorial(bool show)
{
    setValue(QStringLiteral("ShowTutorial"), show);
}

QString GlobalConfiguration::tester() const
{
    return readValue(QStringLiteral("Tester"), QStringLiteral("Brantel")).toString();
}

void GlobalConfiguration::setTester(const QString& tester)
{
    setValue(QStringLiteral("Tester"), tester);
}

bool GlobalConfiguration::isEvaluationEnabled() const
{
    return readValue(QStringLiteral("Evaluation"), true).toBool();
}

void GlobalConfiguration::setEvaluationEnabled(bool enabled)
{
    if (enabled == isEvaluationEnabled())
        return;
    // Goes past publishProperty(), so no application property follows this switch;
    // evaluationChanged() is the way to hear of it.
    writeDirect(QStringLiteral("Evaluation"), enabled);
    emit evaluationChanged(enabled);
}

// ---------------------------------------------------------------------------------------------
// Localisation

int GlobalConfiguration::maxShotsWavor() const
{
    // The limits are applied on reading only: a stored 10000 is returned as 5000 and 10 as 50.
    return std::clamp(readValue(keyMaxShotsWavor, 5000).toInt(), 50, 5000);
}

void GlobalConfiguration::setMaxShotsWavor(int shots)
{
    setValue(keyMaxShotsWavor, shots);
}

void GlobalConfiguration::resetMaxShotsWavor()
{
    removeKey(keyMaxShotsWavor);
}

bool GlobalConfiguration::isPolarityCheck() const
{
    return readValue(keyPolarityCheck, true).toBool();
}

void GlobalConfiguration::setPolarityCheck(bool enabled)
{
    setValue(keyPolarityCheck, enabled);
}

bool GlobalConfiguration::isDynamicBandwidth() const
{
    return readValue(QStringLiteral("Localisation/DynamicBandwidth"), true).toBool();
}

void GlobalConfiguration::setDynamicBandwidth(bool enabled)
{
    setValue(QStringLiteral("Localisation/DynamicBandwidth"), enabled);
}

bool GlobalConfiguration::showPdDeleteButton() const
{
    // The spelling of this key is part of the file format and has to match the setter's.
    return readValue(QStringLiteral("Localisation/showPdDeleteteButton"), true).toBool();
}

void GlobalConfiguration::setShowPdDeleteButton(bool show)
{
    setValue(QStringLiteral("Localisation/showPdDeleteteButton"), show);
}

// ---------------------------------------------------------------------------------------------
// Evaluation

double GlobalConfiguration::deviationRange() const
{
    bool ok = false;
    const double range = readValue(QStringLiteral("Evaluation/DeviationRange")).toDouble(&ok);
    // Here a text that is not a number also gives the default, as does a missing key; a plain
    // default in readValue() would cover only the missing key.
    return ok ? range : 1.0;
}

void GlobalConfiguration::setDeviationRange(double range)
{
    setValue(QStringLiteral("Evaluation/DeviationRange"), range);
}

int GlobalConfiguration::eventSelectionModel() const
{
    bool ok = false;
    const int model = readValue(QStringLiteral("Evaluation/EventSelectionModel")).toInt(&ok);
    // -1 stands for a missing or unreadable model, so callers have to expect it besides the stored
    // numbers.
    return ok ? model : -1;
}

void GlobalConfiguration::setEventSelectionModel(int model)
{
    setValue(QStringLiteral("Evaluation/EventSelectionModel"), model);
}

double GlobalConfiguration::newCableU0Factor() const
{
    return readValue(QStringLiteral("Evaluation/NewCableU0Factor"), 1.7).toDouble();
}

void GlobalConfiguration::setNewCableU0Factor(double factor)
{
    setValue(QStringLiteral("Evaluation/NewCableU0Factor"), factor);
}

double GlobalConfiguration::oldCableU0Factor() const
{
    return readValue(QStringLiteral("Evaluation/OldCableU0Factor"), 1.0).toDouble();
}

void GlobalConfiguration::setOldCableU0Factor(double factor)
{
    setValue(QStringLiteral("Evaluation/OldCableU0Factor"), factor);
}

int GlobalConfiguration::evaluationSteps() const
{
    return readValue(QStringLiteral("Evaluation/Steps"), 5).toInt();
}

// The caller brings the default, so two callers can see different styles while the key is not
// stored.
int GlobalConfiguration::conclusionStyle(int defaultValue) const
{
    return readValue(QStringLiteral("Evaluation/ConclusionStyle"), defaultValue).toInt();
}

int GlobalConfiguration::phaseStyle(int defaultValue) const
{
    return readValue(QStringLiteral("Evaluation/PhaseStyle"), defaultValue).toInt();
}

// ---------------------------------------------------------------------------------------------
// Report and print

bool GlobalConfiguration::alwaysSwitchToReport() const
{
    return readValue(QStringLiteral("Report/alwaysSwitchToReport"), false).toBool();
}

void GlobalConfiguration::setAlwaysSwitchToReport(bool enabled)
{
    setValue(QStringLiteral("Report/alwaysSwitchToReport"), enabled);
}

bool GlobalConfiguration::reportShowCablePlan() const
{
    return readValue(QStringLiteral("Report/showCablePlan"), true).toBool();
}

void GlobalConfiguration::setReportShowCablePlan(bool show)
{
    setValue(QStringLiteral("Report/showCablePlan"), show);
}

bool GlobalConfiguration::reportShowImportantPositions() const
{
    return readValue(QStringLiteral("Report/showImportantPositions"), true).toBool();
}

void GlobalConfiguration::setReportShowImportantPositions(bool show)
{
    setValue(QStringLiteral("Report/showImportantPositions"), show);
}

bool GlobalConfiguration::reportShowJoints() const
{
    return readValue(QStringLiteral("Report/showJoints"), true).toBool();
}

void GlobalConfiguration::setReportShowJoints(bool show)
{
    setValue(QStringLiteral("Report/showJoints"), show);
}

int GlobalConfiguration::printHighQualityDpi() const
{
    return notNegative(readValue(QStringLiteral("Print/HighQualityDpi"), 300).toInt());
}

int GlobalConfiguration::printLowQualityDpi() const
{
    return notNegative(readValue(QStringLiteral("Print/LowQualityDpi"), 100).toInt());
}

int GlobalConfiguration::printCablePlanWidth() const
{
    // At least 100, also when the file holds 0, a negative number or a text that is not a number.
    return std::max(readValue(QStringLiteral("Print/CablePlanWidth"), 1600).toInt(), 100);
}

int GlobalConfiguration::printFontSize() const
{
    return notNegative(readValue(QStringLiteral("Print/FontSize"), 14).toInt());
}

int GlobalConfiguration::printPlotWidth() const
{
    return notNegative(readValue(QStringLiteral("Print/PlotWidth"), 250).toInt());
}

// ---------------------------------------------------------------------------------------------
// Processing

double GlobalConfiguration::pdRawChunkLength() const
{
    return positiveOrZero(
        readValue(QStringLiteral("Processing/PdRawChunkLength"), 0.05).toDouble());
}

int GlobalConfiguration::pdRecordingFactor() const
{
    // 0 passes notNegative(), so a caller that divides by a recording factor has to check for it.
    return notNegative(readValue(QStringLiteral("Processing/PdRecordingFactor"), 1).toInt());
}

double GlobalConfiguration::chargeRawChunkLength() const
{
    return positiveOrZero(
        readValue(QStringLiteral("Processing/ChargeRawChunkLength"), 0.5).toDouble());
}

int GlobalConfiguration::chargeRecordingFactor() const
{
    return notNegative(readValue(QStringLiteral("Processing/ChargeRecordingFactor"), 1).toInt());
}

double GlobalConfiguration::voltageRawChunkLength() const
{
    return positiveOrZero(
        readValue(QStringLiteral("Processing/VoltageRawChunkLength"), 0.5).toDouble());
}

int GlobalConfiguration::voltageRecordingFactor() const
{
    return notNegative(readValue(QStringLiteral("Processing/VoltageRecordingFactor"), 1).toInt());
}

// Calibration has keys of its own. Its chunk lengths default to 0.0005, a hundredth of the 0.05 in
// pdRawChunkLength() and a thousandth of the 0.5 used for charge and voltage.
double GlobalConfiguration::calibrationPdRawChunkLength() const
{
    return positiveOrZero(
        readValue(QStringLiteral("Processing/CalibrationPdRawChunkLength"), 0.0005).toDouble());
}

int GlobalConfiguration::calibrationPdRecordingFactor() const
{
    return notNegative(
        readValue(QStringLiteral("Processing/CalibrationPdRecordingFactor"), 1).toInt());
}

double GlobalConfiguration::calibrationChargeRawChunkLength() const
{
    return positiveOrZero(
        readValue(QStringLiteral("Processing/CalibrationChargeRawChunkLength"), 0.0005).toDouble());
}

int GlobalConfiguration::calibrationChargeRecordingFactor() const
{
    return notNegative(
        readValue(QStringLiteral("Processing/CalibrationChargeRecordingFactor"), 1).toInt());
}

double GlobalConfiguration::calibrationVoltageRawChunkLength() const
{
    return positiveOrZero(
        readValue(QStringLiteral("Processing/CalibrationVoltageRawChunkLength"), 0.0005)
            .toDouble());
}

int GlobalConfiguration::calibrationVoltageRecordingFactor() const
{
    return notNegative(
        readValue(QStringLiteral("Processing/CalibrationVoltageRecordingFactor"), 1).toInt());
}

// ---------------------------------------------------------------------------------------------
// Logging

bool GlobalConfiguration::isLoggingEnabled() const
{
    return readValue(QStringLiteral("Logging/Enabled"), true).toBool();
}

void GlobalConfiguration::setLoggingEnabled(bool enabled)
{
    setValue(QStringLiteral("Logging/Enabled"), enabled);
}

void GlobalConfiguration::resetLoggingEnabled()
{
    removeKey(QStringLiteral("Logging/Enabled"));
}

// The command line's folder wins over the stored one. The default ends in a slash, but the other
// two are returned as given, so file names should be joined through QDir.
QString GlobalConfiguration::logDir() const
{
    const QString commandLineFolder = m_optionsParser.logDir();
    if (!commandLineFolder.isEmpty())
        return commandLineFolder;
    return readValue(QStringLiteral("Logging/LogDir"), programFolder() + QStringLiteral("/log/"))
        .toString();
}

namespace {

// Level keys in bit order: the level bits of the logger, bit 0 Trace to bit 6 Fatal.
struct LevelKey
{
    const char* key;
    bool defaultValue;
};

// The position in this table is the bit number, so a new order would change the meaning of the
// numbers that loggingLevels() returns. The defaults add up to 4 + 8 + 16 + 32 + 64 = 124.
constexpr LevelKey levelKeys[] = {
    {"Logging/Trace", false},  {"Logging/Debug", false}, {"Logging/Info", true},
    {"Logging/Warning", true}, {"Logging/Error", true},  {"Logging/Critical", true},
    {"Logging/Fatal", true},
};

} // namespace

int GlobalConfiguration::loggingLevels() const
{
    // Overrides the single keys. 255 also sets bit 7, which has no key in the table.
    if (readValue(QStringLiteral("Logging/All"), false).toBool())
        return 255;
    int levels = 0;
    int bit = 1;
    for (const LevelKey& level : levelKeys) {
        if (readValue(QLatin1String(level.key), level.defaultValue).toBool())
            levels |= bit;
        bit <<= 1;
    }
    return levels;
}

// 12 switches Info (4) and Warning (8) on and the other five off. "Logging/All" is left alone, so
// while it is on, loggingLevels() still returns 255. Changed keys are handed over one by one
// unless the caller holds a WriteBatch.
void GlobalConfiguration::setLoggingLevels(int levels)
{
    int bit = 1;
    for (const LevelKey& level : levelKeys) {
        setValue(QLatin1String(level.key), (levels & bit) != 0);
        bit <<= 1;
    }
}

QStringList GlobalConfiguration::loggingFilters() const
{
    QStringList filters;
    {
        const QString prefix = QStringLiteral("Logging/Filter_");
        QMutexLocker locker(&m_settingsMutex);
        // Walks the map itself, under one lock, because the number of filters is not known. The
        // order is that of the keys as text: Filter_10 comes before Filter_2.
        for (auto it = m_values.lowerBound(prefix);
             it != m_values.constEnd() && it.key().startsWith(prefix); ++it) {
            // Skips keys in a group below, such as "Logging/Filter_a/b"; only direct entries of
            // the Logging group are filters.
            if (!it.key().midRef(prefix.size()).contains(QLatin1Char('/')))
                filters << it.value().toString();
        }
    }
    // The cable plan's phase items flood the debugger output with harmless notes.
    filters << QStringLiteral("qrc:/Qml/Phase.qml");
    return filters;
}

bool GlobalConfiguration::isLoggingWhitelist() const
{
    return readValue(QStringLiteral("Logging/Whitelist"), false).toBool();
}

// ---------------------------------------------------------------------------------------------
// Other groups

bool GlobalConfiguration::isDataCleanUp() const
{
    return readValue(QStringLiteral("Data/CleanUp"), true).toBool();
}

int GlobalConfiguration::parameterUpdateInterval() const
{
    return notNegative(readValue(QStringLiteral("Devices/ParameterUpdateInterval"), 333).toInt());
}

int GlobalConfiguration::maxAgeForResume() const
{
    return readValue(QStringLiteral("Task/MaxAgeForResume"), 1).toInt();
}

void GlobalConfiguration::setMaxAgeForResume(int days)
{
    setValue(QStringLiteral("Task/MaxAgeForResume"), days);
}

void GlobalConfiguration::resetMaxAgeForResume()
{
    removeKey(QStringLiteral("Task/MaxAgeForResume"));
}

double GlobalConfiguration::pdPlotPadding() const
{
    return readValue(QStringLiteral("Plot/PdPlotPadding"), 0.05).toDouble();
}

bool GlobalConfiguration::isTestRoutinesEnabled() const
{
    return readValue(QStringLiteral("TestRoutines/Enabled"), false).toBool();
}

void GlobalConfiguration::setTestRoutinesEnabled(bool enabled)
{
    setValue(QStringLiteral("TestRoutines/Enabled"), enabled);
}

int GlobalConfiguration::notificationTimeout(int type, int defaultValue) const
{
    // Each type has its own key: type 3 is read from "Notification/Timeout/3".
    return readValue(QStringLiteral("Notification/Timeout/%1").arg(type), defaultValue).toInt();
}

void GlobalConfiguration::setNotificationTimeout(int type, int timeout)
{
    setValue(QStringLiteral("Notification/Timeout/%1").arg(type), timeout);
}

QVariant GlobalConfiguration::pluginValue(const QString& pluginName, const QString& key,
                                          const QVariant& defaultValue) const
{
    // The plugin's name becomes the group of its keys. It must not be empty: "/Locale" is
    // normalized to "Locale" and would reach the general setting. Both parts are filled in by one
    // arg() call, so a percent sign in the name does no harm.
    return value(QStringLiteral("%1/%2").arg(pluginName, key), defaultValue);
}

void GlobalConfiguration::setPluginValue(const QString& pluginName, const QString& key,
                                         const QVariant& value)
{
    // Takes the same way as other settings, so an unchanged value is skipped and a new one is also
    // published as an application property.
    setValue(QStringLiteral("%1/%2").arg(pluginName, key), value);
}

// ---------------------------------------------------------------------------------------------
// Shortcuts

void GlobalConfiguration::fillShortcuts()
{
    // The names on the left are the keys for shortcut() and must be unique, as a second entry
    // would replace the first. The sequences may repeat: Alt+N belongs to both ShortcutNewCable
    // and ShortcutSaveNoise, so a name cannot be found from its sequence.
    static const std::pair<const char*, const char*> table[] = {
        {"ShortcutExit", "Esc"},
        {"ShortcutApply", "Alt+A"},
        {"ShortcutStartStop", "Alt+S"},
        {"ShortcutStartRoutine", "Alt+Shift+S"},
        {"ShortcutNewCable", "Alt+N"},
        {"ShortcutEditCable", "Alt+E"},
        {"ShortcutDeleteCable", "Alt+D"},
        {"ShortcutImport", "Alt+I"},
        {"ShortcutExport", "Alt+X"},
        {"ShortcutDeleteTask", "Alt+Shift+D"},
        {"ShortcutLoadTask", "Alt+Shift+L"},
        {"ShortcutCleanUpTask", "Alt+Shift+U"},
        {"ShortcutCloneTask", "Alt+Shift+C"},
        {"ShortcutResumeTask", "Alt+Shift+R"},
        {"ShortcutExportReport", "Alt+Shift+X"},
        {"ShortcutShowReport", "Alt+Shift+S"},
        {"ValidEvent", "F5"},
        {"RejectedEvent", "F7"},
        {"MoveEvent", "End"},
        {"ShortcutPinPointing", "Alt+Shift+P"},
        {"ShortcutSaveCalibration", "Alt+C"},
        {"ShortcutSaveNoise", "Alt+N"},
        {"ShortcutSaveMeasurement", "Alt+M"},
        {"ShortcutSavePDIV", "Alt+I"},
        {"ShortcutSavePDEV", "Alt+E"},
        {"ShortcutSaveVWD", "Alt+W"},
        {"ShortcutMeasurementView", "Alt+V"},
        {"ShortcutHvUp", "Alt++"},
        {"ShortcutHvDown", "Alt+-"},
        {"ShortcutHvStepsUp", "Alt+PgUp"},
        {"ShortcutHvStepsDown", "Alt+PgDown"},
        {"ShortcutHvOperationMode", "Alt+O"},
        {"ShortcutPrintReport", "Alt+P"},
        {"NextEvent", "F9"},
        {"PreviousEvent", "F4"},
        {"UnknownEvent", "F6"},
        {"DeleteEvent", "Del"},
    };
    // Filled once during construction and not changed afterwards, which is why the getters below
    // read the table without a lock. PortableText makes the reading independent of the system's
    // language.
    for (const auto& entry : table)
        m_shortcuts.insert(QLatin1String(entry.first),
                           QKeySequence(QLatin1String(entry.second), QKeySequence::PortableText));
}

QString GlobalConfiguration::shortcut(const QString& name) const
{
    // An unknown name gives an empty text, since the lookup falls back to an empty sequence.
    return m_shortcuts.value(name).toString(QKeySequence::PortableText);
}

QKeySequence GlobalConfiguration::shortcutSequence(const QString& name) const
{
    return m_shortcuts.value(name);
}

QHash<QString, QKeySequence> GlobalConfiguration::shortcutTable() const
{
    return m_shortcuts;
}
