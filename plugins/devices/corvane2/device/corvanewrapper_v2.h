#pragma once

#include "devices/interface/abstractdevice.h"
#include "devices/interface/channeldata.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

class Corvane_v2;
class OrderedStage;
class InterfacePdLocFilter;
class InterfacePdTestvoltage;
class QTimer;

// What the test-voltage model found in one test-voltage chunk.
struct TestVoltageEstimate
{
    double frequency = -std::numeric_limits<double>::infinity();
    double amplitude = -std::numeric_limits<double>::infinity();
    double attenuation = -std::numeric_limits<double>::infinity();
    // When the envelope fell below the amplitude threshold.
    double decayTime = -std::numeric_limits<double>::infinity();
};

// The device object the program drives for a second-generation PD device. It owns the raw
// device, forwards most of the device contract to it and puts a processing stage on the data
// road: every chunk the device announces is taken, processed by the measurement mode (test-voltage
// estimation and cutting, pulse averaging, or plain conditioning) and announced again under a
// token of its own. It also publishes the test-voltage results, the charge-to-voltage factor and
// the overflow flag as parameters 2013-2017. Lives and is used in the GUI thread; the averaging
// of the averaging mode and the test-voltage estimate of measurement mode 0 run on a thread of
// their own, and the chunks, results and the device's stop reach the program in the order the
// device gave them. A large record's kept window moves to the front of its block on a second
// thread, and the blocks that cuts replace are given back on pool threads; the chunks published
// after such a record are handed over behind it.
class CorvaneWrapper_v2 : public AbstractDevice
{
    Q_OBJECT
public:
    // Makes the test-voltage model of a kind (0 damped AC, 1 cosine-rectangular, 2 continuous
    // AC); the wrapper owns what it returns.
    using TestVoltageFactory = std::function<InterfacePdTestvoltage*(int kind)>;

    // A chunk waiting this long for the estimate of its trigger is published without it.
    static constexpr int DefaultPendingLimit = 2000;

    // "(<id>)" followed directly by the id's log name; only the bracketed id for an id without
    // one. Safe from any thread.
    static QString parameterName(int id);

    explicit CorvaneWrapper_v2(QObject* parent = nullptr);
    ~CorvaneWrapper_v2() override;

    Corvane_v2* device() const { return m_device; }
    void setTestVoltageFactory(TestVoltageFactory factory);
    void setPendingLimit(int milliseconds) { m_pendingLimit = milliseconds; }

    int measurementMode() const { return m_measurementMode; }
    bool waitsForTestVoltage() const { return m_waitForTestVoltage; }
    bool postAcquisitionCut() const { return m_postAcquisitionCut; }
    bool adaptiveGain() const { return m_adaptiveGain; }
    bool onlyFloatChannels() const { return m_onlyFloatChannels; }
    // The stored value of an own parameter, also while the device is not started.
    QVariant ownValue(int parameterId) const { return m_parameterValues.value(parameterId); }
    int pendingChunkCount() const { return int(m_pendingChunks.size()); }
    int untakenChunkCount() const { return m_channelDataByToken.size(); }
    // Chunks on the averaging thread or behind it, or published and not handed over yet.
    int queuedChunkCount() const { return m_queuedChunks + m_handingChunks; }
    // Bytes held in chunks that are averaged, wait for their estimate or for the program to take
    // them.
    qint64 heldBytes() const;
    bool isTriggerSearchRunning() const;

    // The road of a chunk once it was taken from the device: in the averaging mode, and for the
    // test voltage of measurement mode 0, through the stage's thread, handed over later (with
    // every chunk behind it); otherwise at once.
    void queueIncomingChunk(ChannelData chunk);
    // The road of a chunk, processed and handed over before this returns, after every chunk
    // queued before it (waiting at most 5 s for them, and 5 s for the hand-over).
    void processIncomingChunk(ChannelData chunk);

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
    void onStopped(int reason);
    void onParameterChanged(const QList<int>& parameterIds);
    void onTimerElapsed();
    void onAvgResetTimerElapsed();

private:
    struct PendingChunk
    {
        ChannelData chunk;
        qint64 arrival;
    };
    struct AveragingJob;
    struct AveragingOutcome;
    struct TestVoltageModel;
    struct TestVoltageJob;
    struct ByteRange;

    void processNow(ChannelData chunk);
    void publishChunk(ChannelData chunk);
    // The token and the announcement, behind the chunks still on the hand-over thread.
    void handOver(ChannelData chunk);
    void handOverNow(ChannelData chunk);
    // Hands over the kept bytes of a large chunk once the hand-over thread has moved them to the
    // front of its block.
    void handOverCut(ChannelData chunk, const ByteRange& kept);
    void stopInOrder(int reason);
    // The pending chunks of one trigger, in arrival order, out of the map.
    std::vector<ChannelData> takePending(double triggerTime);
    // Publishes the pending chunks of every trigger before `triggerTime`, or those waiting
    // longer than the limit, each trigger with one warning.
    void releaseEarlierTriggers(double triggerTime);
    void onPendingCheck();
    void releaseTrigger(double triggerTime, const char* reason);

    void estimateTestVoltage(ChannelData& chunk, const ChannelInfo& info, double triggerTime);
    // The estimate in two steps: the model's work (on any thread, touching only the job) and
    // its results applied in the GUI thread.
    TestVoltageJob prepareTestVoltage(ChannelData chunk, const ChannelInfo& info,
                                      double triggerTime) const;
    static void measureTestVoltage(TestVoltageJob& job);
    void applyTestVoltage(const TestVoltageJob& job);
    // processNow() after the test-voltage estimate: the chunk is held for its trigger's estimate
    // or published.
    void processEstimated(ChannelData chunk, bool hasTrigger, double triggerTime);
    // The bytes of a PD record that are kept are left to the caller as `kept`: the record is
    // copied once, after all its cuts.
    void processWindowed(ChannelData& chunk, const ChannelInfo& info, bool hasTrigger,
                         double triggerTime, ByteRange& kept);
    // The averaging in three steps: what it needs of the GUI thread's state, taken in order of
    // arrival; the work, on the averaging thread (touching only the averaging's own state); and
    // the results applied and the chunk handed over, in the GUI thread in order of arrival.
    void prepareAveraging(AveragingJob& job);
    void runAveraging(AveragingJob& job, AveragingOutcome& outcome);
    void finishAveraging(AveragingJob& job, const AveragingOutcome& outcome);
    void averagePulses(AveragingJob& job, AveragingOutcome& outcome, int n);
    void processPlain(ChannelData& chunk, const ChannelInfo& info);
    void cutToTestVoltageWindow(ChannelData& chunk, const ChannelInfo& info, double triggerTime,
                                ByteRange& kept);
    // Narrows `kept`, the bytes of the chunk that earlier cuts kept, and moves the start time.
    void cutChunk(ChannelData& chunk, const ChannelInfo& info, double start, double stop,
                  ByteRange& kept) const;
    template <typename T>
    void blankAroundTrigger(T* samples, int n, double fs, double startTime,
                            double triggerTime) const;
    // Without a trigger time (where one is needed) the flag is false.
    bool overflowIn(ChannelData& chunk, const ChannelInfo& info, bool hasTrigger, bool blank,
                    double triggerTime) const;
    void setOverflowFlag(bool overflow);
    InterfacePdTestvoltage* createTestVoltageModel() const;
    // A new filter, and for a new run a new pulse threshold, behind the chunks queued before.
    void resetAveragingFilter(bool newRun = false);
    void forwardStopped(int reason);
    void resetOwnResults();
    // Writes the device's trigger level when it is a usable level.
    void writeTriggerLevel(float level);
    int operationMode() const;
    int hvSourceType() const;
    double testVoltageCalibration() const;

    Corvane_v2* m_device;
    // Shared with the estimates under way on the stage's thread.
    std::shared_ptr<TestVoltageModel> m_testVoltage;
    // The averaging's own state, used on the averaging thread only (or in the GUI thread while
    // nothing is queued there).
    InterfacePdLocFilter* m_averagingFilter = nullptr;
    float m_pulseThreshold = 0.0f;
    double m_nextAveragedPdTime = 0.0;
    std::unique_ptr<OrderedStage> m_averaging;
    // Copies and releases large records, and keeps the hand-over order behind them.
    std::unique_ptr<OrderedStage> m_handing;
    int m_handingChunks = 0;
    qint64 m_handingBytes = 0;
    // Counts the runs, so that chunks of an earlier run coming off the averaging thread are
    // dropped.
    quint64 m_run = 0;
    int m_queuedChunks = 0;
    qint64 m_queuedBytes = 0;
    int m_measurementMode = -1;
    bool m_postAcquisitionCut = true;
    bool m_onlyFloatChannels = true;
    bool m_adaptiveGain = false;
    bool m_waitForTestVoltage = false;
    float m_testVoltageOffset = 0.0f;
    double m_gatingTime = -1.0;
    double m_tvAmplitudeThreshold = 15000.0;
    std::map<double, TestVoltageEstimate> m_testVoltageEstimates;
    QHash<int, ChannelData> m_channelDataByToken;
    // Equal keys keep their arrival order.
    std::multimap<double, PendingChunk> m_pendingChunks;
    QHash<int, QVariant> m_parameterValues;
    QTimer* m_triggerSearchTimer;
    QTimer* m_averagingResetTimer;
    QTimer* m_pendingTimer;
    QElapsedTimer m_clock;
    int m_pendingLimit = DefaultPendingLimit;
    TestVoltageFactory m_factory;
};
