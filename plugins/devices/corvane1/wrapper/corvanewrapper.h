#pragma once

#include "devices/interface/abstractdevice.h"
#include "devices/interface/channeldata.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QSet>

#include <functional>
#include <limits>
#include <memory>

class Corvane;
class InterfacePdTestvoltage;
class OrderedStage;
class QTimer;

// What the test-voltage analysis found for one trigger; minus infinity until it is set.
struct TestVoltageResult
{
    double frequency = -std::numeric_limits<double>::infinity();
    double amplitude = -std::numeric_limits<double>::infinity();
    double zeroCrossingTime = -std::numeric_limits<double>::infinity();
    double attenuation = -std::numeric_limits<double>::infinity();
    double decayEndTime = -std::numeric_limits<double>::infinity();
};

// The device object the program drives for a first-generation PD device. It owns the raw
// device and forwards most of the device contract to it; every delivery the device announces is
// taken at once and announced again under a token of its own. During a default measurement with
// the cut on, a delivery waits for the test-voltage result of its trigger; one whose result does
// not come is handed on without it when a later trigger's result arrives, after a time limit,
// or when the device stops, so no measured data is held without bound or lost. Publishes the
// test voltage's frequency, amplitude and attenuation as parameters 1163 to 1165. Lives in the
// GUI thread.
class CorvaneWrapper : public AbstractDevice
{
    Q_OBJECT
public:
    enum MeasurementMode
    {
        MeasurementModeDefault = 0,
        MeasurementModeCalibration = 1,
        MeasurementModeSensitivity = 2,
    };

    // Makes the test-voltage model of a kind (0 damped AC, 1 cosine-rectangular, 2 continuous
    // AC); the wrapper owns what it returns.
    using TestVoltageFactory = std::function<InterfacePdTestvoltage*(int kind)>;

    // A delivery waiting this long for its trigger's test-voltage result goes on without it.
    static constexpr int DefaultHoldLimit = 2000;
    static const QList<int>& ownParameterIds();

    explicit CorvaneWrapper(QObject* parent = nullptr);
    ~CorvaneWrapper() override;

    Corvane* device() const { return m_device; }
    int measurementMode() const { return m_measurementMode; }
    bool postAcquisitionCut() const { return m_postAcquisitionCut; }
    double gatingTime() const { return m_gatingTime; }
    double tvAmplitudeThreshold() const { return m_tvAmplitudeThreshold; }
    void setHoldLimit(int milliseconds);
    void setTestVoltageFactory(TestVoltageFactory factory);
    InterfacePdTestvoltage* testVoltageModel() const { return m_testVoltageModel.get(); }
    float pdTriggerLevel() const { return m_pdTriggerLevel; }
    float testVoltageOffset() const { return m_testVoltageOffset; }
    int heldDeliveryCount() const { return m_heldDeliveries.size(); }
    int pendingDeliveryCount() const { return m_pendingDeliveries.size(); }
    // The sample bytes of the held and the announced but untaken deliveries.
    qint64 heldBytes() const;
    const QMap<double, TestVoltageResult>& testVoltageResults() const
    {
        return m_testVoltageResults;
    }
    // The intake of a delivery taken from the device: analysis, gate and announcement.
    void intake(const ChannelData& delivery);
    // Deliveries on the calibration stage (or behind it) whose announcement is still to come.
    int calibrationQueueLength() const;
    // The pulse averaging of a calibration's PD delivery (1001) at a sample rate: the windows
    // around the rising edges above the trigger level are averaged into the first window, which
    // alone is kept, starting half a millisecond before its pulse. A trigger level of 0 or less
    // is set first, to half the record's largest magnitude. Touches nothing of a wrapper, so it
    // runs off the GUI thread.
    static void averageCalibrationPulses(ChannelData& delivery, double sampleRate,
                                         float* triggerLevel);

    bool initialize() override;
    bool shutdown() override;
    bool isOpen() const override;
    int openState() const override;
    void open() override;
    void close() override;
    QString serialNumber() const override;
    int deviceSemantic() const override;
    int maximumVoltage() const override;
    double minimumTestVoltage() const override;
    double maximumTestVoltage() const override;
    QList<int> channels() const override;
    bool channelInfo(int channelId, ChannelInfo& info) const override;
    ChannelData takeChannelData(int channelId, int token, bool* ok) override;
    QString phaseName(int phaseIndex) const override;
    bool parameterInfo(int parameterId, ParameterInfo& info) const override;
    QList<int> parameters() const override;
    QVariant parameterValue(int parameterId) const override;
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

public slots:
    void onChannelDataAvailable(int channelId, int token);
    void onStartableChanged(bool isStartable);

private slots:
    void onDeviceStopped(int status);
    void onHoldCheck();

private:
    struct Held
    {
        ChannelData delivery;
        qint64 arrival;
    };

    // Announces the delivery at once, or, in a calibration, after the PD pulses are averaged
    // on the calibration stage; what comes behind an averaging keeps its place after it.
    void announce(ChannelData delivery);
    // `processed`: the hand-over has nothing left to do with it.
    void publish(const ChannelData& delivery, bool processed = false);
    void reportStop(int status);
    // Every held delivery of the trigger, newest first as they were filed, out of the holding.
    QList<ChannelData> takeHeld(double triggerTime);
    // Publishes the held deliveries of a trigger without its result, with one warning.
    void releaseWithoutResult(double triggerTime, const char* reason);
    void analyseTestVoltage(ChannelData& delivery, const ChannelInfo& info, double triggerTime);
    void processDelivery(ChannelData& delivery, const ChannelInfo& info);
    void resetOwnResults();

    // The signal path.
    InterfacePdTestvoltage* createTestVoltageModel() const;
    TestVoltageResult analyse(ChannelData& delivery, const ChannelInfo& info);
    void processDefaultMode(ChannelData& delivery, const ChannelInfo& info);
    void processCalibrationMode(ChannelData& delivery, const ChannelInfo& info);
    void processSensitivityMode(ChannelData& delivery, const ChannelInfo& info);
    void cutToTestVoltageWindow(ChannelData& delivery, const ChannelInfo& info,
                                const TestVoltageResult& result);
    void cutChannel(ChannelData& delivery, const ChannelInfo& info, double start,
                    double stop) const;
    double gateHalfWidth() const;
    void fillGateFloats(float* samples, int count, double sampleRate, double startTime,
                        double trigger) const;
    void fillGateBytes(char* samples, int count, double sampleRate, double startTime,
                       double trigger) const;
    bool isValidChannel(const ChannelData& delivery, const ChannelInfo& info,
                        int expectedType) const;
    // The operation mode, or nothing when 1101 holds no value.
    bool operationMode(int* mode) const;

    Corvane* m_device;
    std::unique_ptr<InterfacePdTestvoltage> m_testVoltageModel;
    TestVoltageFactory m_testVoltageFactory;
    int m_measurementMode = -1;
    bool m_postAcquisitionCut = true;
    float m_pdTriggerLevel = 0.0f;
    float m_testVoltageOffset = 0.0f;
    double m_gatingTime = -1.0;
    double m_tvAmplitudeThreshold = 15000.0;
    QMap<double, TestVoltageResult> m_testVoltageResults;
    QHash<int, ChannelData> m_pendingDeliveries;
    QMultiMap<double, Held> m_heldDeliveries;
    QHash<int, QVariant> m_ownParameterValues;
    QElapsedTimer m_clock;
    QTimer* m_holdTimer;
    int m_holdLimit = DefaultHoldLimit;
    // Tokens of announced deliveries that the calibration stage has processed already.
    QSet<int> m_processedTokens;
    // Counts the starts, so that the stage's completions of a measurement before are dropped.
    quint64 m_run = 0;
    // Last: stopped first, while everything its work touches still exists.
    std::unique_ptr<OrderedStage> m_calibrationStage;
};
