#pragma once

#include "common/parameterhandler.h"
#include "common/zep/measurementcommands.h"
#include "devices/interface/abstractdevice.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QVariantHash>

class CorvaneChunkCreator_v2;
class KelProtocolHandler_v2;
class QThread;
class QTimer;

// Keys of the device settings hash that the program keeps for the device.
namespace CorvaneSettingsKeys {
constexpr char NetworkAddress[] = "NetworkAddress";
constexpr char AliveTimeout[] = "AliveTimout";
constexpr char HoldTimeDG0[] = "HoldTimeDG0";
constexpr char SystemGatingLevel[] = "SystemGatingLevel";
constexpr char SystemGatingHoldTime[] = "SystemGatingHoldTime";
constexpr char PdLogFile[] = "PdLogFile";
constexpr char MaxShotsWavorLocalization[] = "MaxShotsWavorLocalization";
constexpr char ServiceMode[] = "ServiceMode";
constexpr char ProductionMode[] = "ProductionMode";
constexpr char DevelopMode[] = "DevelopMode";
} // namespace CorvaneSettingsKeys

// One acquisition channel kind's timing as the device takes it.
struct CorvaneMeasurementTiming_v2
{
    int triggerSource = 68;
    int triggerHoldTime = 0;
    int periods = 1; // -1 unlimited
    quint64 framePeriod = 200000000;
    quint64 samplePeriod = 200000000;
    qint64 preTriggerPeriod = 0;
    quint64 spare = 0;
};

// One second-generation PD measuring device. It keeps its values in two stores shared with the
// protocol side and the device screens: the device store for what lives in the device (the
// catalogue's device parameters) and the data store for plugin-side settings and user
// parameters. The device object and its timers live in the GUI thread; the protocol handler and
// everything below it live in "KelProtocolHandlerThread" and are reached by queued signals only.
class Corvane_v2 : public AbstractDevice
{
    Q_OBJECT
public:
    // Where the device is looked for until the operator configures its address.
    static const char FactoryNetworkAddress[];

    enum Flag
    {
        StartedFlag = 2,
        ReadyFlag = 4,
        PartnerReadyFlag = 8,
    };

    enum ChannelKind
    {
        MuxerKind = 0,
        TestVoltageKind = 1,
        ChargeKind = 2,
    };

    explicit Corvane_v2(QObject* parent = nullptr);
    // Asks the protocol thread to quit and joins it; the protocol handler goes down in its own
    // thread as that thread ends.
    ~Corvane_v2() override;

    QSharedPointer<ParameterHandler> dataStore() const { return m_dataStore; }
    QSharedPointer<ParameterHandler> deviceStore() const { return m_deviceStore; }
    QThread* protocolThread() const { return m_protocolThread; }
    KelProtocolHandler_v2* protocolHandler() const { return m_protocolHandler; }

    bool initialize() override;
    bool shutdown() override;
    bool isOpen() const override;
    int openState() const override;
    void open() override;
    void close() override;
    int deviceSemantic() const override;
    int maximumVoltage() const override;
    double minimumTestVoltage() const override;
    double maximumTestVoltage() const override;
    ChannelData takeChannelData(int channelId, int token, bool* ok) override;
    QString phaseName(int phaseIndex) const override;
    // Read from the data store when it holds the id, else from the device store.
    QVariant parameterValue(int parameterId) const override;
    // Written into the store that holds the id; -1 when neither does.
    int setParameterValue(int parameterId, const QVariant& value) override;
    QVariantHash settings() const override;
    void setEnvironment(const AbstractQueryObject& environment) override;
    void setSettings(const QVariantHash& settings) override;
    void resetSettings() override;
    // Every registered parameter id, hidden parameters and group headings included.
    QList<int> registeredParameters() const { return m_parameters.keys(); }
    bool hasWidget(int widgetKind) const override;
    void createWidget(int widgetKind, QLayout* layout) override;
    QPixmap icon() const override;
    bool isReady() const override;
    bool isStarted() const override;
    QPair<int, QString> statusMessage(int statusCode) const override;
    void setPartnerReady(bool ready) override;
    void start() override;
    void stop(bool relax) override;
    void disengage() override;
    void acknowledge(int token) override;

    // The catalogue.
    void registerChannels(int phaseId);
    void registerSettings();
    void registerParameters();
    // Files a new id in the store its semantic asks for: device parameters in the device store,
    // group headings nowhere, everything else in the data store; each with an empty value.
    void parameterRegistered(int parameterId) override;
    void createChunkCreator(int channelId) override;

    // Pass a settings value on to the parameter when it is present and converts.
    void applySettingAsUInt(int parameterId, const QString& key, const QVariantHash& settings);
    void applySettingAsString(int parameterId, const QString& key, const QVariantHash& settings);

    // Measurement control.
    void applyStartParameters(bool force);
    void processPdBoxMeasurementState(int state);
    void processChannelState(quint8 channelState);
    bool isStartPending() const { return m_startPending; }
    QHash<int, QString> measurementStateNames() const { return m_measurementStateNames; }
    // The timing of a channel kind for a measurement mode and operation mode.
    CorvaneMeasurementTiming_v2 measurementTiming(int measurementMode, int operationMode,
                                                  int channelKind) const;

    // Chunks.
    void processChunk(int hwChannelId, quint64 triggerTimeStamp, quint64 packetTimeStamp);
    void buildHardwareRouting();
    CorvaneChunkCreator_v2* chunkCreator(int channelId) const
    {
        return m_creators.value(channelId);
    }

    // Environment, settings, gains and mapping.
    void setHwChannelMapping(bool dualChannelMode, bool gatingInfo, quint8 muxerChannel0,
                             quint8 muxerChannel1);
    QHash<int, int> hardwareChannelMapping() const { return m_hwChannelMapping; }
    void refreshAllParameters(bool withoutIdentification);
    bool isHvSourceProfile(int profile) const;
    bool isOperationModeSupported(int operationMode) const;
    // Passes when the relevant version byte is at least the required value: the firmware
    // version's, or the hardware version's for software versions below 2.
    bool firmwareTest(int required) const;
    QList<QPair<int, QString>> triggerSourceList(const QVariant& firmwareVersion) const;
    void buildMuxerSources();
    int muxerSource(int source) const { return m_muxerSources.value(source, -1); }
    // The PD gain level for an expected charge in coulomb; 0 without finite levels.
    double gainForCharge(double charge) const;
    void setGainValues(bool enabled, double charge);
    void updateTriggerLevel();
    bool serviceFlag() const { return m_serviceFlag; }
    bool productionFlag() const { return m_productionFlag; }
    bool developFlag() const { return m_developFlag; }
    // From the write command of a firmware update until the update ends; the link is kept.
    bool isWritingFirmware() const { return m_firmwareWriting; }

signals:
    void openIo();
    void closeIo();
    void measurementCommand(MeasurementCommands command, int data = 0);
    void requestParameter(const QList<int>& parameterIds);
    void setTriggerSources(const QList<QPair<int, QString>>& triggerSources);
    void readLogFile(const QString& filename);
    void firmwareUpdateState(qint32 state, double progress, const QString& description);
    void firmwareUpdate(const QByteArray& bitstream, quint8 mode);
    void validHwChannels(const QList<int>& channels);
    void inspectEvent(int event, const QVariantHash& hash);
    void startableChanged(bool isStartable);

public slots:
    void onConnect();
    void onDisconnect();
    void onConnectionChanged(bool isOpen);
    void onMeasurementCommandResponse(MeasurementCommands command, bool success);
    void onChannelDataAvailable(int hwChannelId, quint64 triggerTimeStamp, quint64 packetTimeStamp,
                                const QByteArray& data);
    void onChannelDataTermination(int hwChannelId, quint64 triggerTimeStamp,
                                  quint64 packetTimeStamp);
    void onParameterStatusChanged(int parameterId, int status);
    void onDeviceParameterStatusChanged(int parameterId, int status);
    void onMeasurementStateTimeout();
    void onVitalDataTimer();
    void onError(int error, const QString& errorString);
    void onReadLogFile();
    void onStartupTimer();
    void onParameterCheckTimeout();
    void onPdGainLevelUpdateTimer();
    void onResetToDefault();
    void onFirmwareUpdateState(qint32 state, double progress, const QString& description);

protected:
    bool registerParameterGroup(int id, const QString& name);
    bool registerDeviceParameter(int id, const QString& name, const QString& baseunit,
                                 int channelId, int phaseId, int unitSemantic,
                                 const QString& description, int decimalPlaces);
    bool registerSetting(int id, const QString& name, int semantic, const QString& baseunit,
                         int channelId, int phaseId, int unitSemantic, const QString& description,
                         int decimalPlaces, bool isReadOnly, bool isTransient);

private:
    void fillStatusMessages();
    void fillMeasurementStateNames();
    void createProtocolHandler();
    void setOpenState(int state, int status);
    void setStarted(bool on, int status);
    void setReady(bool on);
    void emitStopped(int status);
    void inspect(int event, const QString& text);
    void runVersionCheck();
    void refuseVersion(const QString& sentence, int required, const QVariant& current);
    void sendStart();
    // Sends a stop unless one is on its way already; ready goes false either way.
    void sendStop();
    void setMeasurementTimings(const CorvaneMeasurementTiming_v2& testVoltage,
                               const CorvaneMeasurementTiming_v2& charge,
                               const CorvaneMeasurementTiming_v2& muxer);
    void applyGating(bool gating);
    void emitTriggerSources();
    void applyHwChannelMappingFromDevice();
    void applySettingAsDouble(int parameterId, const QString& key, const QVariantHash& settings);

    int m_openState = 0;
    bool m_startPending = false;
    // Start commands sent and not yet answered, and whether a stop is. Until its answer arrives
    // the device object does not know the outcome of a command, and the measurement states polled
    // meanwhile are those the command brings about: they are no reason to send another command.
    int m_startsInFlight = 0;
    bool m_stopInFlight = false;
    QHash<int, QPair<int, QString>> m_statusMessages;
    QHash<int, CorvaneChunkCreator_v2*> m_creators;
    QHash<int, CorvaneChunkCreator_v2*> m_creatorsByHwChannel;
    QHash<int, int> m_hwChannelMapping;
    QSharedPointer<ParameterHandler> m_dataStore;
    QSharedPointer<ParameterHandler> m_deviceStore;
    QTimer* m_measurementStateTimer;
    QTimer* m_vitalDataTimer;
    QTimer* m_startupTimer;
    // Runs the gain update once, 100 ms after it was last asked for.
    QTimer* m_gainUpdateTimer;
    int m_measurementStateInterval = 100;
    int m_vitalDataInterval = 500;
    int m_flags = 0;
    QHash<int, int> m_muxerSources;
    bool m_verbose = true;
    bool m_chunkVerbose = false;
    QHash<int, QString> m_measurementStateNames;
    int m_lastOperationMode = -1;
    bool m_startable = true;
    QThread* m_protocolThread = nullptr;
    KelProtocolHandler_v2* m_protocolHandler = nullptr;

    // One guard per channel kind: data of a channel are fetched at most once per interval.
    QHash<int, QTimer*> m_transferGuards;
    bool m_serviceFlag = false;
    bool m_productionFlag = false;
    bool m_developFlag = false;
    // The versions of this connection were checked (accepted or refused).
    bool m_versionsChecked = false;
    bool m_versionsRefused = false;
    bool m_expertMode = false;
    // Channels whose buffer bound was hit since the last start; each is reported once.
    QSet<int> m_overflowReported;
    bool m_firmwareWriting = false;
};
