#pragma once

#include <QApplication>
#include <QPointer>
#include <QStringList>

class MainWindow;
class QTranslator;
class SplashScreen;
class StopSignalWatcher;

// The program's application object: runs the start-up sequence, decides the exit code, mirrors
// group/key properties into the configuration file and keeps the translations loaded.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    int start();

    // Shows a start-up status on the splash screen while it is alive.
    void setStatusMessage(const QString& text);

    QStringList sqlImportFiles() const { return m_sqlImportFiles; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Wires the remote-control server of the configuration to the window (remote mode).
    void connectRemoteControl(MainWindow* mainWindow);

signals:
    void languageLoaded();

public slots:
    void refreshTranslation();
    void switchImperialMetricFromRemote(bool isImperial);

private:
    void collectSqlImportFiles();
    bool checkSingleInstance();
    void showSplashScreen();
    void setupLogging();
    void setupLanguages();
    void logBuildBanner();
    void convertOldDatabase();
    void registerDebuggerLogger();
    bool initCore();
    void chooseQuickRenderer();
    void prepareMainWindow(MainWindow* mainWindow);
    // Closes the splash screen on the shown main window, or at once when it is not shown.
    void finishSplashScreen(MainWindow* mainWindow);
    void loadToolkitTranslator(QTranslator* translator, const QString& fileName,
                               const QString& folder, const char* warning);

    QPointer<SplashScreen> m_splashScreen;
    QStringList m_sqlImportFiles;
    QTranslator* m_coreTranslator = nullptr;
    QTranslator* m_qtTranslator = nullptr;
    QTranslator* m_qtBaseTranslator = nullptr;
    QTranslator* m_dbTranslator = nullptr;
    StopSignalWatcher* m_stopSignalWatcher = nullptr;
};
