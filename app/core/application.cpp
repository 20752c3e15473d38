/*
 * Runs the start-up in a fixed order and turns its outcome into the exit code: 5 when
 * checkSingleInstance refuses, 7 when the core fails to initialise, otherwise the event loop's
 * result. Logging and translations come up before the window, the window is built before the core
 * is initialised, and start shows it only after that succeeded. Once the window is prepared, the
 * application filters its own events and writes changed group/key properties to the configuration.
 * A language change there reloads the translators and is answered through languageLoaded.
 */
#include "core/application.h"

#include "buildinfo.h"
#include "core/corecontext.h"
#include "core/crashhandler.h"
#include "core/globalconfiguration.h"
#include "core/localename.h"
#include "core/logsetup.h"
#include "core/remotecontrolserver.h"
#include "core/splashscreen.h"
#include "core/stopsignalwatcher.h"
#include "db/databasemanager.h"
#include "ui/mainwindow.h"

#include <qxtlogger.h>

#include <QDebug>
#include <QDir>
#include <QDynamicPropertyChangeEvent>
#include <QElapsedTimer>
#include <QLocale>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QThread>
#include <QTranslator>

#include <memory>

namespace {
QString statusText(const char* text)
{
    // A text without a translation comes back unchanged, so a status is readable even before
    // setupLanguages has run.
    return QCoreApplication::translate("Application", text, "status message");
}

QString programLanguageFolder()
{
    // Ends with a slash because the callers append the file name directly.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lang/");
}
} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_coreTranslator(new QTranslator(this))
    , m_qtTranslator(new QTranslator(this))
    , m_qtBaseTranslator(new QTranslator(this))
    , m_dbTranslator(new QTranslator(this))
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // The two connections form a loop with the configuration: its language change triggers the
    // reload, and the finished reload is reported back to it.
    connect(config, &GlobalConfiguration::languageChanged, this, &Application::refreshTranslation);
    connect(this, &Application::languageLoaded, config, &GlobalConfiguration::languageLoaded);
}

Application::~Application() = default;

int Application::start()
{
    QElapsedTimer startupTimer;
    startupTimer.start();

    setApplicationName(QStringLiteral(CORVANE_APP_NAME));
    setApplicationVersion(QStringLiteral(CORVANE_APP_VERSION));
    setOrganizationName(QStringLiteral(CORVANE_ORGANIZATION));
    setOrganizationDomain(QStringLiteral(CORVANE_ORGANIZATION_DOMAIN));
    // Reads back the version set above, so it has to follow setApplicationVersion.
    setApplicationDisplayName(applicationVersion());
    QThread::currentThread()->setObjectName(QStringLiteral("MainThread"));

    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setVersion(QStringLiteral(CORVANE_APP_VERSION));
    config->setBuildId(QStringLiteral(CORVANE_BUILD_HASH).toUpper());
    config->setBuildDate(
        QStringLiteral("%1 %2").arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__)));
    config->setBranch(QStringLiteral(CORVANE_BUILD_BRANCH));

    collectSqlImportFiles();

    int exitCode = 0;
    // Declared outside the branch so that it can be destroyed before the configuration is flushed
    // at the end.
    std::unique_ptr<MainWindow> mainWindow;
    if (!checkSingleInstance()) {
        exitCode = 5;
    } else {
        // A stop request closes the window like the operator would, so the normal shut-down
        // runs: queued saves finish and the devices are stopped. Requests that come during
        // start-up wait until the event loop runs.
        m_stopSignalWatcher = new StopSignalWatcher(this);
        m_stopSignalWatcher->setEnabled(false);

        if (!config->isRemoteMode())
            showSplashScreen();
        // Read once, so that file logging and the debugger logger follow the same answer.
        const bool loggingEnabled = config->isLoggingEnabled();
        if (loggingEnabled)
            setupLogging();
        setupLanguages();
        logBuildBanner();
        convertOldDatabase();

        setStatusMessage(statusText("Initializing style sheets") + QStringLiteral(" ..."));
        setStyleSheet(config->styleSheet());
        if (loggingEnabled)
            registerDebuggerLogger();
        // Debug entries reach only the debugger output, which exists from here on.
        CrashHandler::instance()->logPreviousCrashes();

        // The large tables are read while the window is built; initCore takes what was read.
        CoreContext::instance()->databaseManager()->startReading();
        chooseQuickRenderer();
        mainWindow = std::make_unique<MainWindow>();
        // Asking for the id forces the native window to be created now, although it is not shown
        // yet.
        mainWindow->winId();
        connect(m_stopSignalWatcher, &StopSignalWatcher::stopRequested, mainWindow.get(),
                &MainWindow::closeOnStopRequest);

        exitCode = initCore() ? 0 : 7;
        if (config->isRemoteMode())
            connectRemoteControl(mainWindow.get());

        // After a failed start the splash screen keeps saying why instead of announcing a
        // window that never comes.
        if (exitCode == 0) {
            if (m_splashScreen)
                setStatusMessage(statusText("Setup Mainwindow"));
            // Has to come before finishSplashScreen, which decides by the window's visibility.
            prepareMainWindow(mainWindow.get());
            finishSplashScreen(mainWindow.get());
            qxtLog->debug(QStringLiteral("Startup time: %1ms").arg(startupTimer.elapsed()));
            m_stopSignalWatcher->setEnabled(true);
            exitCode = exec();
        }
    }

    mainWindow.reset();
    // The closed screens' view state, kept for a write that no event loop will run now.
    config->flush();
    // Still null when the instance check refused the start; deleting a null pointer does nothing.
    delete m_stopSignalWatcher;
    m_stopSignalWatcher = nullptr;
    if (exitCode == 0)
        return 0;
    qxtLog->critical(QStringLiteral("Application setup failed with error code: %1").arg(exitCode));
    // This is QCoreApplication::exit, which only tells a running event loop to leave and then
    // returns. The return value below is what carries the code to the caller.
    exit(exitCode);
    return exitCode;
}

// Must run before the main window is built, because Qt Quick fixes its backend with the first
// Quick window. A backend named in the environment takes precedence and skips the probe.
void Application::chooseQuickRenderer()
{
    // The Qt Quick views of the screens need a graphics context the moment their window exists;
    // where none can be made (no GPU, no display) they draw in software instead of aborting.
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        return;
    QOpenGLContext probe;
    if (!probe.create())
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}

void Application::setStatusMessage(const QString& text)
{
    if (!m_splashScreen)
        return;
    m_splashScreen->showStatusMessage(text);
    // No event loop runs during start-up, so the splash screen repaints only through this call. It
    // can also deliver a close of the splash screen, so m_splashScreen may be null afterwards.
    processEvents();
}

void Application::collectSqlImportFiles()
{
    // The option may be repeated, and each match adds one file. With the program in /opt/app,
    // --import-sql=base/a.sql gives /opt/app/base/a.sql, while an absolute path is kept as it is.
    // The option without an equals sign does not match.
    static const QRegularExpression importOption(QStringLiteral("^--import-sql=(.*)$"));
    const QDir programDir(applicationDirPath());
    const QStringList args = arguments();
    for (const QString& argument : args) {
        const QRegularExpressionMatch match = importOption.match(argument);
        if (match.hasMatch())
            m_sqlImportFiles.append(programDir.absoluteFilePath(match.captured(1)));
    }
}

bool Application::checkSingleInstance()
{
    // Only Windows keeps a second instance out; elsewhere a second instance starts.
    return true;
}

void Application::showSplashScreen()
{
    if (!m_splashScreen) {
        QPixmap image(QStringLiteral(":/images/Splash.png"));
        if (image.isNull()) {
            // Without its picture the splash screen would have no size and no status would show.
            image = QPixmap(820, 463);
            image.fill(Qt::white);
        }
        m_splashScreen = new SplashScreen(image);
        // The text box hangs from the lower edge of the picture: for the 463 pixel high substitute
        // it spans y 393 to 433. The x range 188 to 762 is fixed and does not follow the picture's
        // width.
        m_splashScreen->setMessageRect(
            QRect(QPoint(188, image.height() - 70), QPoint(762, image.height() - 30)),
            Qt::AlignRight | Qt::AlignVCenter);
        // Status texts stop at once when the splash screen closes; the closed one is deleted.
        m_splashScreen->setAttribute(Qt::WA_DeleteOnClose);
        // Deletion on close is deferred, and a QPointer turns null only when the object is
        // destroyed, so the pointer is cleared by hand as soon as the splash screen reports its
        // closing.
        connect(m_splashScreen.data(), &SplashScreen::closed, this,
                [this] { m_splashScreen = nullptr; });
    }
    m_splashScreen->show();
    setStatusMessage(statusText("Please wait"));
}

void Application::finishSplashScreen(MainWindow* mainWindow)
{
    if (!m_splashScreen)
        return;
    // The toolkit's finish waits up to a second for the window to be exposed, so it is asked
    // only once the window is shown; a hidden start closes the splash screen at once.
    if (mainWindow->isVisible())
        m_splashScreen->finish(mainWindow);
    else
        m_splashScreen->close();
}

void Application::setupLogging()
{
    setStatusMessage(statusText("Setup logging"));
    LogSetup::setupFileLogging();
}

void Application::loadToolkitTranslator(QTranslator* translator, const QString& fileName,
                                        const QString& folder, const char* warning)
{
    // A file that fails to load is only logged; its translator stays uninstalled and the start-up
    // goes on.
    if (translator->load(fileName, folder))
        installTranslator(translator);
    else
        qxtLog->warning(QString::fromLatin1(warning), folder + fileName);
}

void Application::setupLanguages()
{
    setStatusMessage(statusText("Setup languages"));

    // This method runs again on each language change. Without the removal the same translator
    // objects would be installed a second time. On the first run there is nothing to remove, which
    // is harmless.
    for (QTranslator* translator :
         {m_qtBaseTranslator, m_qtTranslator, m_coreTranslator, m_dbTranslator})
        removeTranslator(translator);

    GlobalConfiguration* config = GlobalConfiguration::instance();
    const QString localeText = config->locale();
    QLocale locale(localeText);
    // Numbers are written without thousands separators, so 12345 does not become 12,345.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);

    // QLocale() yields the default set just above, so the order matters. A configured de_DE gives
    // the short name de and thus qtbase_de.qm, while the core file below keeps the configured
    // text, Core.de_DE.qm.
    const QString bcp47 = QLocale().bcp47Name();
    const QString toolkitFolder = config->isWindows()
                                      ? applicationDirPath() + QStringLiteral("/translations/")
                                      : QStringLiteral("/usr/share/qt5/translations/");
    // Qt asks the translator installed last first, so the database texts take precedence over the
    // core texts, and those over the two toolkit files.
    loadToolkitTranslator(m_qtBaseTranslator, QStringLiteral("qtbase_%1.qm").arg(bcp47),
                          toolkitFolder, "No proper Qt base language file found at");
    loadToolkitTranslator(m_qtTranslator, QStringLiteral("qt_%1.qm").arg(bcp47), toolkitFolder,
                          "No proper Qt language file found at");

    const QString languageFolder = programLanguageFolder();
    const QString coreFile = QStringLiteral("Core.%1.qm").arg(localeText);
    // The locale text becomes part of a file name, so it is used for loading only if
    // isPlainLocaleName accepts it. Otherwise the same warning as for a missing file is logged.
    if (isPlainLocaleName(localeText)) {
        loadToolkitTranslator(m_coreTranslator, coreFile, languageFolder,
                              "No proper language file for Core translation found at");
    } else {
        qxtLog->warning(QStringLiteral("No proper language file for Core translation found at"),
                        languageFolder + coreFile);
    }

    // The name carries no locale, so the same file is loaded for every language.
    const QString dbFile = QStringLiteral("DbTranslation.qm");
    if (m_dbTranslator->load(dbFile, languageFolder))
        installTranslator(m_dbTranslator);
    else
        qWarning() << "No DB Translation file found at" << languageFolder + dbFile;

    const QString versionKey = QStringLiteral("__LNGVERSION__");
    // translate returns its source text when no entry is found. A result equal to the key
    // therefore means that no loaded file states a version, and the comparison is skipped.
    const QString fileVersion = translate("LNGVERSION", "__LNGVERSION__");
    if (fileVersion != versionKey) {
        const QString programVersion = QStringLiteral(CORVANE_APP_VERSION);
        const QStringList expected = programVersion.split(QLatin1Char('.'));
        const QStringList actual = fileVersion.split(QLatin1Char('.'));
        const auto component = [](const QStringList& parts, int index) {
            return index < parts.size() ? parts.at(index) : QString();
        };
        // Only the first two components count: program 2.4.1 accepts a file of 2.4.7 but warns
        // about 2.5.0. A missing component compares as empty, so 2 and 2.0 differ.
        if (component(expected, 0) != component(actual, 0) ||
            component(expected, 1) != component(actual, 1)) {
            qxtLog->warning(QStringLiteral("Language File Version mismatch! Should be %1 is %2 ")
                                .arg(programVersion, fileVersion));
        }
    }

    // Sent even when files were missing, so listeners learn of every reload.
    emit languageLoaded();
}

void Application::refreshTranslation()
{
    setupLanguages();
}

void Application::logBuildBanner()
{
    LogSetup::logBuildBanner();
}

void Application::convertOldDatabase()
{
    // The old cable database and its converter exist only on Windows installations.
    setStatusMessage(statusText("Initializing Database") + QStringLiteral(" ..."));
}

void Application::registerDebuggerLogger()
{
    LogSetup::registerDebuggerLogger();
}

bool Application::initCore()
{
    setStatusMessage(statusText("Initializing core application") + QStringLiteral(" ..."));
    CoreContext* core = CoreContext::instance();
    // Closing the last window shuts the core down from within the event loop, before start
    // destroys the window object.
    connect(this, &QGuiApplication::lastWindowClosed, core, &CoreContext::shutdown);
    if (core->init())
        return true;

    const QString message = tr("Can't initialize core!");
    if (m_splashScreen) {
        m_splashScreen->showStatusMessage(message);
        processEvents();
    }
    qxtLog->critical(message);
    return false;
}

void Application::connectRemoteControl(MainWindow* mainWindow)
{
    auto* server = RemoteControlServer::fromConfiguration(*GlobalConfiguration::instance(), this);
    connect(server, &RemoteControlServer::showApplication, mainWindow, &MainWindow::remoteShow);
    connect(server, &RemoteControlServer::hideApplication, mainWindow, &MainWindow::remoteHide);
    // A lost connection hides the window just as an explicit hide request does.
    connect(server, &RemoteControlServer::clientDisconnected, mainWindow, &MainWindow::remoteHide);
    connect(server, &RemoteControlServer::closeApplication, mainWindow, &MainWindow::close);
    connect(server, &RemoteControlServer::changeMode, mainWindow, &MainWindow::remoteChangeMode);
    connect(server, &RemoteControlServer::jogDialEvent, mainWindow, &MainWindow::onJogDialEvent);
    connect(server, &RemoteControlServer::languageChange, mainWindow,
            &MainWindow::onLanguageChangeByServer);
    connect(server, &RemoteControlServer::themeChange, mainWindow,
            &MainWindow::onThemeChangeByServer);
    // From here the direction is reversed: the window reports its modes to the server.
    connect(mainWindow, &MainWindow::modeChanged, server, &RemoteControlServer::setCurrentMode);
    connect(mainWindow, &MainWindow::enabledModesChanged, server,
            &RemoteControlServer::setEnabledModes);
    // Goes to the application rather than the window, because it only changes the configuration.
    connect(server, &RemoteControlServer::imperialMetricChanged, this,
            &Application::switchImperialMetricFromRemote);
    // Comes last, since a signal sent before the connections above exist would not reach the
    // server.
    mainWindow->refreshRemoteState(true);
}

void Application::prepareMainWindow(MainWindow* mainWindow)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    const QMap<QString, QVariant> values = config->allValues();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        setProperty(it.key().toLocal8Bit().constData(), it.value());
    // Installed only after the loop, because setting a dynamic property sends the very event the
    // filter listens for; earlier, each value just read would be written straight back to the
    // configuration.
    installEventFilter(this);

    mainWindow->restoreGeometry(config->windowGeometry(mainWindow->objectName()));
    const bool stateRestored =
        mainWindow->restoreState(config->windowState(mainWindow->objectName()));

    // Geometry and state are already restored by now, even for a hidden start. The window stays
    // invisible, which makes finishSplashScreen close the splash screen at once.
    if (config->isHidden())
        return;
    // A normal window needs both Windows and a stored state that could be restored; a first start
    // without one goes full screen.
    if (stateRestored && config->isWindows())
        mainWindow->show();
    else
        mainWindow->showFullScreen();
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        // Only names with a slash are configuration keys: setting display/theme is stored, setting
        // theme is not. The event arrives after the change, so property returns the new value.
        if (name.contains('/')) {
            GlobalConfiguration::instance()->setValue(QString::fromLocal8Bit(name),
                                                      property(name.constData()));
        }
    }
    // The event is passed on in every case; the filter only observes.
    return QApplication::eventFilter(watched, event);
}

void Application::switchImperialMetricFromRemote(bool isImperial)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setUnitSystem(isImperial);
    // After a switch from the remote side the selection is disabled, and this method does not
    // enable it again.
    config->setImperialSelectionEnabled(false);
}
