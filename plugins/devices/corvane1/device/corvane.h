#pragma once

#include "common/parameterhandler.h"
#include "common/zep/measurementcommands.h"
#include "devices/interface/abstractdevice.h"

#include "protocol/typelistwrapper.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QVariantHash>

class AbstractQueryObject;
class CorvaneChunkCreatorBase;
class QThread;
class QTimer;

// One first-generation PD measuring device. Every setting and reading is a numbered parameter
// held in one value store that the protocol side and the device screens share; device-side
// values are written only in parametrizing mode, plugin-side ones at any time. Lives in the GUI
// thread.
class Corvane : public AbstractDevice
{
    Q_OBJECT
public:
    // Where the device is looked for until the operator configures its address.
    static const char FactoryNetworkAddress[];

    explicit Corvane(QObject* parent = nullptr);
    ~Corvane() override;

    QSharedPointer<ParameterHandler> store() const { return m_store; }
    // Every registered id but the group headers, in registration order.
    QList<int> parameterIds() const { return m_parameterIds; }
    // The ids whose values mirror the device, in registration order.
    QList<int> deviceParameterIds() const { return m_deviceParameterIds; }

    bool isExpertMode() const { return m_expertMode; }
    bool hasServiceAccess() const { return m_serviceAccess; }
    bool hasProductionAccess() const { return m_productionAccess; }
    bool hasDevelopAccess() const { return m_developAccess; }
    bool isParametrizing() const { return m_parametrizing; }
    bool beginParametrizing();
    // Sends the pending device-side changes as one batch, or drops them with discard.
    void endParametrizing(bool discard);
    bool isDeviceParameter(int parameterId) const;
    // Asks the device for every device-side value, without the identification ones if asked.
    void refreshAllParameters(bool skipIdentification);
    bool isWaitingForParameterAdjustment() const { return m_waitingForAdjustment; }
    bool isWritingFirmware() const { return m_firmwareWriting; }
    int pollInterval() const { return m_pollInterval; }
    QThread* protocolThread() const { return m_protocolThread; }
    static const QList<int>& identificationParameterIds();
    QHash<int, QString> measurementStateTexts() const { return m_measurementStateTexts; }

    // The acquisition settings of one start.
    struct MeasurementTimings
    {
        qint32 triggerSource = 68;
        quint32 measurementMode = 0;
        quint32 measurementDuration = 1;
        quint64 qtvSamplePeriod = 200000000;
        qint64 qtvPreTriggerPeriod = 0;
        quint64 pdSamplePeriod = 50000000;
        qint64 pdPreTriggerPeriod = 0;
    };
    static const QHash<int, MeasurementTimings>& operationModeTimings();
    void applyStartParameters();
    void setMeasurementTimings(const MeasurementTimings& timings);
    void applyGatingParameters(bool gating);
    bool isHvSourceProfile(int type) const;

    // Charge gains: (remote stage, local value) for a charge in coulomb.
    static const QMap<int, QPair<float, float>>& chargeGainTable();
    static QPair<float, float> gainForCharge(float charge, float currentRemoteStage);
    void setGainValues(bool automatic, double charge);
    float gainFactor(int stageParameter, int listParameter) const;
    void updateChannelGains();
    void setChannelGain(int channelId, float gain);

    // A trigger source number (element 0 of 1024) and its text.
    using TriggerSources = QList<QPair<int, QString>>;

    void registerChannels(int phaseId);
    void registerParameters();
    void registerStatusMessages();
    void initUserDefaults();
    void initMuxInputs();
    // The channel an input of the multiplexer carries (its low byte); -1 for none.
    int muxInputChannel(int input) const;
    // Rebuilds the map of hardware channels to channel ids from the multiplexer settings.
    void setHwChannelMapping(bool dualMode, bool gatingInfo, quint8 muxInput0, quint8 muxInput1);
    // Routes every mapped hardware channel to its creator for a start and tells the protocol
    // thread which hardware channels to decode.
    void activateHwChannels();
    void setChunkSize(int channelId, quint64 duration);
    void updateTriggerSources(quint8 versionByte);
    // The device version (firmware version, or hardware version for software 0 and 1) as a
    // byte, within lo..hi.
    bool isDeviceVersionInRange(quint8 lo, quint8 hi) const;
    // Starts every creator afresh; what an earlier measurement left is named in one warning.
    void resetChunkCreators();
    void processChunkCreator(int stream, bool finalFill);

    CorvaneChunkCreatorBase* chunkCreator(int channelId) const
    {
        return m_chunkCreators.value(channelId);
    }
    // Hardware channel -> channel id, as the multiplexer settings give it.
    QMap<int, int> hwChannelMap() const { return m_streamChannels; }
    QList<int> routedHwChannels() const { return m_activeStreams.keys(); }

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
    QVariant parameterValue(int parameterId) const override;
    // Device-side ids outside parametrizing mode are refused (-1); everything else goes to the
    // store, and a plugin-side setting is committed at once.
    int setParameterValue(int parameterId, const QVariant& value) override;
    QVariantHash settings() const override;
    void setEnvironment(const AbstractQueryObject& environment) override;
    void setSettings(const QVariantHash& settings) override;
    void resetSettings() override;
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

signals:
    void expertMode(bool enabled);
    void validHwChannels(const QList<int>& hardwareChannels);
    void setTriggerSources(const Corvane::TriggerSources& sources);
    void openIo();
    void closeIo();
    void requestParameter(const QList<int>& parameterIds);
    void changeParameters(const QList<int>& parameterIds);
    void measurementCommand(MeasurementCommands command);
    void readLogFile(const QString& fileName);
    void firmwareUpdate(const QByteArray& image);
    void firmwareUpdateState(qint32 state, double progress, const QString& description);
    void startableChanged(bool startable);
    void inspectEvent(int event, const QVariantHash& hash);

public slots:
    void onConnect();
    void onDisconnect();
    void onConnectionChanged(bool isOpen);
    void onError(int error, const QString& errorString);
    void onStartupTimer();
    void onMeasurementStateChanged(int state, int error);
    void onMeasurementStateTimeout();
    void onParameterCheckTimeout();
    // The debug page asks for the device's log file, named by 1160.
    void onReadLogFile();
    void onFirmwareUpdateState(qint32 state, double progress, const QString& description);
    void onChannelDataAvailable(int stream, quint64 timeStamp, TypeListWrapperPtr samples);
    void onChannelDataTermination(int stream, quint64 timeStamp);
    void onProcessChunkCreators(bool finalFillRequired);
    void onProcessChunkCreators();

protected:
    // Gives every registered id its store entry and files it in the id lists.
    void parameterRegistered(int parameterId) override;
    // Gives every channel of the table its chunk creator.
    void createChunkCreator(int channelId) override;

private slots:
    void onParameterStatusChanged(int parameterId, int status);

private:
    enum class SettingType
    {
        String,
        UInt,
        Bool,
        List,
    };
    void applySetting(int parameterId, const char* key, SettingType type,
                      const QVariantHash& settings);
    void onParameterChangePending(int parameterId);
    void onParameterValueChanged(int parameterId);
    void applyRecordingPeriods(int parameterId);
    void createProtocolHandler();
    void setOpenState(int state, int code);
    void checkVersions();
    void requestDeviceIdentification();
    void inspect(int event, const QString& text);
    void setStarted(bool on, int code);
    void setReady(bool on);
    void processPdBoxMeasurementState(int state);
    void sendStart();
    void cancelWaitingStart();
    void operationModeTest();
    // Writes the values as one internal batch: parametrizing on, the writes, the batch sent.
    void writeBatch(const QList<QPair<int, QVariant>>& values);
    void sendPendingBatch();

    enum StateFlag
    {
        StartedFlag = 2,
        ReadyFlag = 4,
        PartnerReadyFlag = 8,
        ParametrizingFlag = 16,
    };

    QSharedPointer<ParameterHandler> m_store;
    QList<int> m_parameterIds;
    QList<int> m_deviceParameterIds;
    bool m_expertMode = false;
    bool m_serviceAccess = false;
    bool m_productionAccess = false;
    bool m_developAccess = false;
    bool m_parametrizing = false;
    int m_openState = 0;
    bool m_waitingForAdjustment = false;
    int m_flags = 0;
    QTimer* m_pollTimer;
    QTimer* m_startupTimer;
    int m_pollInterval = 250;
    QHash<int, QString> m_measurementStateTexts;
    int m_lastOperationMode = -1;
    bool m_startable = false;
    // The verdict of the last version test; a device that failed it is never startable.
    bool m_versionsPassed = false;
    QThread* m_protocolThread = nullptr;
    // Starts sent whose state 2 has not come back; cleared when the link closes.
    int m_startsInFlight = 0;
    // A socket error asked for a new connection; it is opened once the old one is closed.
    bool m_reopenPending = false;
    bool m_connected = false;
    // From the write command until the write ended: the link must stay.
    bool m_firmwareWriting = false;
    QHash<int, QPair<StatusType, QString>> m_statusMessages;
    QHash<int, CorvaneChunkCreatorBase*> m_chunkCreators;
    // The routing of the running measurement: hardware channel -> creator.
    QMap<int, CorvaneChunkCreatorBase*> m_activeStreams;
    // Hardware channel -> channel id.
    QMap<int, int> m_streamChannels;
    QHash<int, int> m_muxInputs;
};

Q_DECLARE_METATYPE(Corvane::TriggerSources)
