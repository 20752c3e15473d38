#pragma once

#include "core/keloptionsparser.h"

#include "devices/hvsourceinfo.h"
#include "devices/testroutine.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QKeySequence>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVersionNumber>

#include <atomic>
#include <memory>

// The program's single settings object: the INI configuration file, the command line and the
// flags derived from both. Every setting has a named typed getter (which reads the values held
// in memory on every call and applies the key's default and bounds) and, for most keys, a setter;
// all writes go through setValue, which stores only changed values and mirrors them into the
// application object's dynamic property of the same name. The file is written on a thread of its
// own, the whole file at a time: a caller never waits for the disk, and a kill at any instant
// leaves the file of an earlier or a later write, never a part of one. Every operation may be
// called from any thread.
class GlobalConfiguration : public QObject
{
    Q_OBJECT

public:
    enum Stylesheets
    {
        DefaultStyle = 0,
        ColorBlindStyle = 1,
        LightStyle = 2,
        DarkStyle = 3,
        CurrentStyle = 4
    };
    Q_ENUM(Stylesheets)

    // The process-wide object, made on first use from the process's arguments.
    static GlobalConfiguration* instance();
    // The process-wide object if it has been made, else null; never makes it.
    static GlobalConfiguration* existingInstance();

    // Made directly only where a separate configuration is wanted (tests); the program uses
    // instance(). The arguments are those of a command line, program name first. Returns once
    // what the start changes (migration, per-start values) is in the file.
    explicit GlobalConfiguration(const QStringList& arguments);
    ~GlobalConfiguration() override;

    // While one lives, the writes of every thread are kept and reach the file together when the
    // last one goes: an import of many values in one event writes the file once, and a kill
    // in between leaves the values before it, never a part of the new ones.
    class WriteBatch
    {
    public:
        explicit WriteBatch(GlobalConfiguration* configuration);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

    private:
        GlobalConfiguration* m_configuration;
    };

    // General access.
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    // Removes the key and every key below it.
    void removeKey(const QString& key);
    // Hands what setSplitterState keeps for a later write to the file's writer and waits (at
    // most 60 s) until everything changed so far is in the file, as at the end of the program.
    void flush();
    QString fileName() const;
    QMap<QString, QVariant> allValues() const;
    int configVersion() const;
    QString configVersionText() const;

    // Command line and flags.
    const KelOptionsParser& optionsParser() const { return m_optionsParser; }
    bool isForceSqlMigration() const { return m_forceSqlMigration; }
    bool isOverwriteReportTemplate() const { return m_overwriteReportTemplate; }
    bool isShowParameterView() const { return m_showParameterView; }
    bool isLogToConsole() const { return m_logToConsole; }
    bool isRemoteMode() const { return m_remoteMode; }
    bool isVerrunMode() const { return m_verrunMode; }
    bool isReportDebugMode() const { return m_reportDebugMode; }
    bool isWindows() const { return m_windows; }
    bool isHidden() const { return m_hidden; }
    bool isThemeSelectionEnabled() const;
    bool isLanguageSelectionEnabled() const;
    bool isImperialSelectionEnabled() const;
    void setThemeSelectionEnabled(bool enabled);
    void setLanguageSelectionEnabled(bool enabled);
    void setImperialSelectionEnabled(bool enabled);
    bool isVirtualKeyboard() const;
    QString connectionString() const;

    // Build information, held in memory only.
    void setVersion(const QString& version);
    void setBuildId(const QString& buildId);
    void setBuildDate(const QString& buildDate);
    void setBranch(const QString& branch);
    QString version() const;
    QString buildId() const;
    QString buildDate() const;
    QString branch() const;

    // General section.
    quint16 remoteServerPort() const;
    QString dataPath() const;
    void setDataPath(const QString& path);
    void resetDataPath();
    qint64 channelCacheTimeout() const;
    void setChannelCacheTimeout(qint64 timeout);
    void resetChannelCacheTimeout();
    qint64 workerThreadBusyTimeout() const;
    void setWorkerThreadBusyTimeout(qint64 timeout);
    void resetWorkerThreadBusyTimeout();
    qint64 criticalDiskSpaceThreshold() const;
    int criticalDiskCheckInterval() const;
    QString defaultPrinterName() const;
    void setDefaultPrinterName(const QString& name);
    QString reportLogoFile() const;
    QString reportTemplateFile() const;
    uint showPlotLegend() const;
    void setShowPlotLegend(uint position);
    int unitSystem() const;
    void setUnitSystem(bool imperial);
    QString locale() const;
    void setLocale(const QString& locale);
    int maxAgeForYoungCables() const;
    qint64 dataFileSize() const;
    void setDataFileSize(qint64 size);
    void resetDataFileSize();
    QStringList measurementDevices() const;
    void setMeasurementDevices(const QStringList& devices);
    QString ncReportPath() const;
    QString ncReportProgram() const;
    void setNcReportPath(const QString& path);
    void resetNcReportPath();
    QString popplerCommand() const;
    void setPopplerCommand(const QString& command);
    void resetPopplerCommand();
    double preMeasuringCableLength() const;
    void setPreMeasuringCableLength(double length);
    int clockSetting() const;
    void setClockSetting(int setting);
    Stylesheets styleSheetType() const;
    bool showTutorial() const;
    void setShowTutorial(bool show);
    QString tester() const;
    void setTester(const QString& tester);
    bool isEvaluationEnabled() const;
    void setEvaluationEnabled(bool enabled);

    // Localisation.
    int maxShotsWavor() const;
    void setMaxShotsWavor(int shots);
    void resetMaxShotsWavor();
    bool isPolarityCheck() const;
    void setPolarityCheck(bool enabled);
    bool isDynamicBandwidth() const;
    void setDynamicBandwidth(bool enabled);
    bool showPdDeleteButton() const;
    void setShowPdDeleteButton(bool show);

    // Evaluation.
    double deviationRange() const;
    void setDeviationRange(double range);
    int eventSelectionModel() const;
    void setEventSelectionModel(int model);
    double newCableU0Factor() const;
    void setNewCableU0Factor(double factor);
    double oldCableU0Factor() const;
    void setOldCableU0Factor(double factor);
    int evaluationSteps() const;
    int conclusionStyle(int defaultValue) const;
    int phaseStyle(int defaultValue) const;

    // Report.
    bool alwaysSwitchToReport() const;
    void setAlwaysSwitchToReport(bool enabled);
    bool reportShowCablePlan() const;
    void setReportShowCablePlan(bool show);
    bool reportShowImportantPositions() const;
    void setReportShowImportantPositions(bool show);
    bool reportShowJoints() const;
    void setReportShowJoints(bool show);

    // Print.
    int printHighQualityDpi() const;
    int printLowQualityDpi() const;
    int printCablePlanWidth() const;
    int printFontSize() const;
    int printPlotWidth() const;

    // Processing: chunk lengths in seconds and recording factors of the raw channels.
    double pdRawChunkLength() const;
    int pdRecordingFactor() const;
    double chargeRawChunkLength() const;
    int chargeRecordingFactor() const;
    double voltageRawChunkLength() const;
    int voltageRecordingFactor() const;
    double calibrationPdRawChunkLength() const;
    int calibrationPdRecordingFactor() const;
    double calibrationChargeRawChunkLength() const;
    int calibrationChargeRecordingFactor() const;
    double calibrationVoltageRawChunkLength() const;
    int calibrationVoltageRecordingFactor() const;

    // Logging.
    bool isLoggingEnabled() const;
    void setLoggingEnabled(bool enabled);
    void resetLoggingEnabled();
    QString logDir() const;
    int loggingLevels() const;
    void setLoggingLevels(int levels);
    QStringList loggingFilters() const;
    bool isLoggingWhitelist() const;

    // Other groups.
    bool isDataCleanUp() const;
    int parameterUpdateInterval() const;
    int maxAgeForResume() const;
    void setMaxAgeForResume(int days);
    void resetMaxAgeForResume();
    double pdPlotPadding() const;
    bool isTestRoutinesEnabled() const;
    void setTestRoutinesEnabled(bool enabled);
    int notificationTimeout(int type, int defaultValue) const;
    void setNotificationTimeout(int type, int timeout);
    QVariant pluginValue(const QString& pluginName, const QString& key,
                         const QVariant& defaultValue = QVariant()) const;
    void setPluginValue(const QString& pluginName, const QString& key, const QVariant& value);

    // Remembered state of screens under composed keys; an empty name reads empty, writes nothing.
    QByteArray windowGeometry(const QString& name) const;
    void setWindowGeometry(const QString& name, const QByteArray& geometry);
    QByteArray windowState(const QString& name) const;
    void setWindowState(const QString& name, const QByteArray& state);
    QByteArray splitterState(const QString& name) const;
    void setSplitterState(const QString& name, const QByteArray& state);
    QVariant messageBoxValue(const QString& name) const;
    void setMessageBoxValue(const QString& name, const QVariant& value);
    QVariant defaultsValue(const QString& name) const;
    void setDefaultsValue(const QString& name, const QVariant& value);
    QString pathsValue(const QString& name) const;
    void setPathsValue(const QString& name, const QString& path);

    // Paths of the program's files.
    QString devicesConfigPath() const;
    static QString devicePluginPath();
    // Folder that holds the data-exchange plugins, below the program's folder.
    static QString exchangePluginPath();
    QString templatePath() const;
    QString reportLogoTemplatePath() const;
    // (native language name, locale name) of every installed translation.
    static QList<QPair<QString, QString>> availableLanguages();
    static QVersionNumber installedVersion();

    // Style.
    void setStyleSheetType(Stylesheets style);
    bool setThemeByName(const QString& name);
    QString styleSheet() const;

    // Colours; style CurrentStyle stands for the stored style.
    static QColor colorFromVariant(const QVariant& value);
    QColor phaseColor(int phase, Stylesheets style = CurrentStyle) const;
    void setPhaseColor(int phase, const QColor& color);
    // The built-in colour of the phase in the style.
    QColor defaultPhaseColor(int phase, Stylesheets style = CurrentStyle) const;
    QColor phaseColorShade(int phase, Stylesheets style = CurrentStyle) const;
    QColor voltageColor(int phase, Stylesheets style = CurrentStyle) const;
    QColor complementaryPhaseColor(int phase) const;
    QColor styleAdjustedColor(const QColor& color) const;
    QColor curveColor(int index) const;

    // Phases: 0 to 2 the three phases, 4 pinpointing, 5 sensitivity, 1000 all, -1 undefined.
    QString phaseName(int phase) const;
    void setPhaseName(int phase, const QString& name);
    static QString defaultPhaseName(int phase);
    static QList<int> phaseList(bool withPinpointing, bool withSensitivity);
    static int phaseCount(bool withPinpointing, bool withSensitivity);
    static int phaseSymbolStyle(int phase);
    QPixmap phaseSymbolPixmap(int phase, const QSize& size, const QColor& background) const;
    QPixmap phasePixmap(int phase, const QSize& size) const;

    // Units of length and velocity in the configured unit system.
    double metersToDisplayLength(double meters) const;
    double displayLengthToMeters(double length) const;
    QString lengthUnitText() const;
    QString velocityUnitText() const;

    // Icon of a rating: fraction 0 gives the first entry of the set, 1 or more the last.
    QString ratingIconSet(double fraction, int set) const;

    // Level tables and built-in defaults. Charges in coulomb.
    struct SensitivityLevels
    {
        QMap<double, QString> levels;
        double defaultLevel = 0.0;
    };
    static const SensitivityLevels& sensitivityLevels();
    static QList<QPair<QString, double>> nominalChargeTexts();
    double initialNominalCharge() const;
    void setInitialNominalCharge(double charge);
    QList<QPair<int, QVariant>> defaultSensitivityCheckParameters() const;
    QList<double> reportPdLevel() const;
    void setReportPdLevel1(double factor);
    void setReportPdLevel2(double factor);
    void setReportPdLevel3(double factor);
    // A model without stored points gets its built-in defaults, which are stored then.
    QList<QPointF> evaluationClasses(const QString& model, bool aged);
    QList<QPointF> evaluationClasses(const QUuid& model, bool aged);
    void setEvaluationClasses(const QString& model, const QList<QPointF>& points, bool aged);
    void setEvaluationClasses(const QUuid& model, const QList<QPointF>& points, bool aged);
    void resetEvaluationClasses();
    // A value kept under the key in the group (the import formats' favourite flags, for one);
    // invalid when missing or for an empty key.
    QVariant evaluationClassValue(const QString& group, const QString& key) const;
    void setEvaluationClassValue(const QString& group, const QString& key, const QVariant& value);
    // The built-in pair of a model, whatever is stored.
    static QList<QPointF> defaultEvaluationClasses(const QString& model, bool aged);
    TestRoutine testRoutine() const;
    void setTestRoutine(const TestRoutine& routine);

    // Ends of the PRPD plot's charge axis, in single precision as the plot keeps them.
    static float minimumChargeLevel();
    static float maximumChargeLevel();
    static double prpdChargeMinimum();
    static double prpdChargeMaximum();
    static int prpdChargeBinCount();
    static double deviationRangeLimit();
    static double voltageFilterTolerance();
    static double iecLevelTolerance();
    static QUuid defaultExchangeFormatUuid();
    static HvSourceInfo unknownHvSourceInfo();

    // Keyboard shortcuts, held in memory only.
    QString shortcut(const QString& name) const;
    QKeySequence shortcutSequence(const QString& name) const;
    QHash<QString, QKeySequence> shortcutTable() const;

signals:
    void clockSettingsChanged();
    void languageChanged();
    void languageLoaded();
    void styleSheetChanged(GlobalConfiguration::Stylesheets style);
    void evaluationChanged(bool isEvaluationEnabled);
    void themeSelectionEnabled(bool enabled);
    void languageSelectionEnabled(bool enabled);
    void imperialSelectionEnabled(bool enabled);

private:
    static QString programFolder();
    QString configurationFolder() const;
    // Where this start keeps its data, logs, device list and configuration, for the help text.
    QString foldersText() const;
    // The start's reads and changes, inside the constructor's write batch.
    void startUp();
    void migrate();
    void fillShortcuts();

    // The only places that touch the values; each takes the settings lock.
    QVariant readValue(const QString& key, const QVariant& defaultValue = QVariant()) const;
    bool contains(const QString& key) const;
    void writeDirect(const QString& key, const QVariant& value);
    // Keeps the value at once and hands the file to its writer in a later pass of the event
    // loop, together with whatever else came meanwhile.
    void setValueLater(const QString& key, const QVariant& value);
    void removeGroup(const QString& group);
    Stylesheets resolvedStyle(Stylesheets style) const;
    // With the settings lock held: hands the values to the writer now, or when the last write
    // batch ends.
    void writeOrKeep();
    void publishProperty(const QString& key, const QVariant& value);

    class Writer;

    KelOptionsParser m_optionsParser;
    QString m_fileName;
    // What this run reads: the file as it was at start and every change since.
    QMap<QString, QVariant> m_values;
    std::unique_ptr<Writer> m_writer;
    // The last hand-over to the writer.
    quint64 m_handedOver = 0;
    mutable QMutex m_settingsMutex;

    mutable QMutex m_buildInfoMutex;
    QString m_version;
    QString m_buildId;
    QString m_buildDate;
    QString m_branch;

    // Changes not handed to the writer yet.
    bool m_flushPending = false;
    // Open write batches; while above 0, writes wait for the last one to end.
    int m_batchDepth = 0;
    bool m_forceSqlMigration = false;
    bool m_overwriteReportTemplate = false;
    bool m_showParameterView = false;
    bool m_logToConsole = false;
    bool m_remoteMode = false;
    bool m_verrunMode = false;
    bool m_reportDebugMode = false;
    bool m_windows = false;
    bool m_hidden = false;
    std::atomic_bool m_themeSelectionEnabled{true};
    std::atomic_bool m_languageSelectionEnabled{true};
    std::atomic_bool m_imperialSelectionEnabled{true};

    QHash<QString, QKeySequence> m_shortcuts;
};
