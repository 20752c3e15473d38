// An import-only data-exchange plugin for the tests, written from the plugin contract alone. Its
// task reader delivers measurements as channel data (request type 0): it accepts a request,
// announces chunks with channelDataAvailable, hands them over with takeChannelData and ends
// with measurementDataRequestFinished or Failed. Its tasks carry no task identity, and their
// measurements carry channel and parameter nodes. TypeZeroControl steers it.

#include "typezerocontrol.h"

#include "devices/interface/channeldata.h"
#include "exchange/cablereaderinterface.h"
#include "exchange/channelnode.h"
#include "exchange/dataexchangeplugininterface.h"
#include "exchange/dataimportsession.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QtPlugin>

#include <atomic>
#include <memory>

namespace {

const QUuid pluginUuid("{3c1f7e2a-8d44-4b7b-a0de-5f1e9b2c7a10}");
// Serves as the plugin's type id and also as the device id of each channel and parameter node, so
// the measurements refer to the type this plugin reports.
const QUuid deviceUuid("{3c1f7e2a-8d44-4b7b-a0de-5f1e9b2c7a11}");

// The whole behaviour of a reader. The plugin changes its own copy and each new reader takes a
// snapshot, so a setter never affects a reader that already exists. The defaults are also the
// state resetControl() returns to.
struct Settings
{
    int tasks = 1;
    int measurementsPerTask = 1;
    QList<TypeZeroControl::Chunk> chunks{{1, 100}};
    bool emptyDeliveries = false;
    // -1 switches this off, 0 fails before the first chunk, and 2 fails after two chunks.
    // silentAfter counts in the same way.
    int failAfter = -1;
    int silentAfter = -1;
    int surplusCompletions = 0;
    int lateChunks = 0;
    QList<int> affected;
    bool later = false;
};

// A chunk announced and not yet taken: where it lies in its channel.
struct Pending
{
    TypeZeroControl::Chunk chunk;
    // Counted from the start of the channel. It gives both the start time and the sample values of
    // the chunk.
    int firstSample = 0;
};

const double SampleRate = 1000.0;

} // namespace

// Holds no state of its own. The reader needs it for the signals it inherits, through which the
// answers reach the program.
class TypeZeroSession : public DataImportSession
{
    Q_OBJECT
public:
    using DataImportSession::DataImportSession;
    bool isValid() override { return true; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

// load() builds the nodes, requestMeasurementData() starts answer(), answer() puts chunks into
// m_pending and announces them, and takeChannelData() takes them out again. Since answer() may run
// in several threads at once, m_pending and m_lastToken are touched only under m_mutex.
class TypeZeroTaskReader : public QObject, public TaskReaderInterface
{
    Q_OBJECT
public:
    TypeZeroTaskReader(TypeZeroSession* session, const Settings& settings,
                       std::shared_ptr<std::atomic<int>> inFlight,
                       std::shared_ptr<QList<int>> accepted)
        : QObject(session)
        , m_session(session)
        , m_settings(settings)
        , m_inFlight(std::move(inFlight))
        , m_accepted(std::move(accepted))
    {}

    ~TypeZeroTaskReader() override
    {
        // A thread still answering must not outlive the session it reports through.
        for (QThread* thread : qAsConst(m_threads)) {
            // Waiting comes first because a QThread must not be destroyed while it runs. It also
            // happens before the members go, which the threads still use. The limit is ten seconds
            // for each thread.
            thread->wait(10000);
            delete thread;
        }
    }

    bool load() override
    {
        // A second load starts over with new nodes and new ids. The request counter is not reset,
        // so ordinals go on counting over the life of the reader.
        m_tasks.clear();
        m_measurements.clear();
        QList<int> channels;
        for (const TypeZeroControl::Chunk& chunk : qAsConst(m_settings.chunks)) {
            // Collects each channel once, in the order of first use. A channel that occurs only in
            // UnknownChannel chunks gets no node, but one ordinary chunk for the same channel is
            // enough to have it described.
            if (chunk.flaw != TypeZeroControl::Flaw::UnknownChannel &&
                !channels.contains(chunk.channelId))
                channels.append(chunk.channelId);
        }
        for (int t = 0; t < m_settings.tasks; ++t) {
            TaskRecord record;
            // Task number t is dated 08:t, which is a valid time for up to 60 tasks. Task 2 is
            // from 08:02 and its first measurement from 08:03.
            record.createdAt = QDateTime(QDate(2026, 5, 1), QTime(8, t));
            record.tester = QStringLiteral("Type zero");
            auto task = QSharedPointer<TaskNode>::create(record);
            for (int m = 0; m < m_settings.measurementsPerTask; ++m) {
                auto measurement = QSharedPointer<MeasurementNode>::create();
                MeasurementInfo info;
                info.createdAt = record.createdAt.addSecs(60 * (m + 1));
                info.name = QStringLiteral("Measurement_%1").arg(m + 1);
                info.semantic = 4;
                info.uuid = QUuid::createUuid();
                measurement->setInfo(info);
                for (int channel : qAsConst(channels)) {
                    ChannelInfo channelInfo;
                    channelInfo.id = channel;
                    channelInfo.name = QStringLiteral("Channel %1").arg(channel);
                    channelInfo.unit = QStringLiteral("V");
                    channelInfo.type = 2;
                    channelInfo.sampleRate = SampleRate;
                    measurement->addChild(
                        QSharedPointer<ChannelNode>::create(info.uuid, deviceUuid, channelInfo));
                    ParameterInfo parameter;
                    // Keeps parameter ids apart from channel ids: channel 3 has the parameter 103.
                    // parameterData() searches for this number.
                    parameter.id = 100 + channel;
                    parameter.name = QStringLiteral("Gain");
                    parameter.baseunit = QStringLiteral("dB");
                    parameter.channelId = channel;
                    measurement->addChild(QSharedPointer<ParameterNode>::create(
                        info.uuid, deviceUuid, parameter, 2.5));
                }
                // The task hands out the query id. It is the key by which later requests and
                // lookups name this measurement.
                const int queryId = task->addMeasurement(measurement);
                m_measurements.insert(queryId, measurement);
            }
            // The reader's own keys: the tasks themselves carry no identity.
            m_tasks.insert(QUuid::createUuid(), task);
        }
        return true;
    }

    // Despite the name nothing is removed, so asking again gives the same tasks. An unknown id
    // gives a null pointer from takeTask().
    QList<QUuid> takeTasks() override { return m_tasks.keys(); }
    QSharedPointer<TaskNode> takeTask(const QUuid& id) override { return m_tasks.value(id); }
    QVariant parameterData(int queryId, int parameterId) override
    {
        const QSharedPointer<MeasurementNode> measurement = m_measurements.value(queryId);
        if (!measurement)
            return QVariant();
        for (const QSharedPointer<ParameterNode>& parameter :
             measurement->collectChildren<ParameterNode>(false)) {
            if (parameter->id() == parameterId)
                return parameter->value();
        }
        return QVariant();
    }

    bool requestMeasurementData(int queryId) override
    {
        // Checked before the counting, so a refused request gets no ordinal and does not appear in
        // the accepted list.
        if (!m_measurements.contains(queryId))
            return false;
        const int ordinal = ++m_requests;
        m_accepted->append(queryId);
        if (!m_settings.later) {
            // All signals of the answer are sent inside this call, before the caller gets its
            // true. A caller has to be ready for chunks, and even for the end, before it makes the
            // request.
            answer(queryId, ordinal);
            return true;
        }
        // Raised before the thread starts and lowered after its last signal. Raising it inside the
        // thread would leave a moment in which the count is zero although an answer is still to
        // come.
        ++*m_inFlight;
        QThread* thread = QThread::create([this, queryId, ordinal] {
            answer(queryId, ordinal);
            --*m_inFlight;
        });
        // Kept even after the thread has ended, since the destructor is where threads are deleted.
        m_threads.append(thread);
        thread->start();
        return true;
    }

    bool takeChannelData(int queryId, int token, ChannelData* data) override
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_pending.find(qMakePair(queryId, token));
        // A token works once: after the first take, and for a token never stored, the answer is
        // false. A null target is refused too, but the chunk then stays and can still be taken.
        if (found == m_pending.end() || !data)
            return false;
        // A copy, because erasing the entry would leave a reference to it dangling.
        const Pending pending = found.value();
        m_pending.erase(found);
        const TypeZeroControl::Chunk& chunk = pending.chunk;
        data->channel = chunk.channelId;
        data->time = pending.firstSample / SampleRate;
        // Reports success with channel and time filled in but no bytes, so the receiver cannot
        // take true to mean that there is data.
        if (chunk.flaw == TypeZeroControl::Flaw::Empty) {
            data->data.reset();
            return true;
        }
        // 100 samples fill 400 bytes, and with the flaw 402. The two surplus bytes stay zero.
        const int extra = chunk.flaw == TypeZeroControl::Flaw::PartialSample ? 2 : 0;
        auto bytes = ByteArrayPtr::create(int(chunk.samples * sizeof(float)) + extra, '\0');
        auto* samples = reinterpret_cast<float*>(bytes->data());
        // Each value tells its own place: in channel 2, sample 5 of a chunk that starts at 100 is
        // 20105. Gaps, repeats and mixed up channels can be read from the numbers.
        for (int i = 0; i < chunk.samples; ++i)
            samples[i] = float(chunk.channelId * 10000 + pending.firstSample + i);
        data->data = bytes;
        return true;
    }

    // Refused, so channel data is the only way to get at a measurement of this reader.
    bool copyMeasurementData(int) override { return false; }
    QSharedPointer<MeasurementNode> measurementInfo(int queryId) override
    {
        return m_measurements.value(queryId);
    }
    QVector<QUuid> copyReports(const QVector<QUuid>& reportIds) override { return reportIds; }

private:
    // Runs at once or in a thread of its own; the session's signals cross to the program's
    // thread as Qt decides.
    void answer(int queryId, int ordinal)
    {
        using Flaw = TypeZeroControl::Flaw;
        const bool hit = m_settings.affected.isEmpty() || m_settings.affected.contains(ordinal);
        emit m_session->measurementDataRequestAccepted(queryId, 0);
        // Samples handed over so far per channel.
        QHash<int, int> delivered;
        // Takes the chunk by value because the next step may change its flaw, and the settings
        // must stay as they are.
        const auto deliver = [&](TypeZeroControl::Chunk chunk) {
            // Replaces whatever flaw the chunk had. An Untakeable chunk thus becomes one that can
            // be taken but is empty.
            if (hit && m_settings.emptyDeliveries)
                chunk.flaw = Flaw::Empty;
            Pending pending{chunk, chunk.flaw == Flaw::Rewound ? 0 : delivered.value(chunk.channelId)};
            // Only a flawless chunk moves its channel on. With 100 good samples, 50 flawed and 100
            // good again, the chunks start at 0, 100 and 100.
            if (chunk.flaw == Flaw::None)
                delivered[chunk.channelId] += chunk.samples;
            int token = 0;
            {
                // The lock ends before the signal is sent. A receiver in the same thread may call
                // takeChannelData() straight from the signal, and that would block forever on a
                // mutex still held here. The entry has to be stored by then so that it is found.
                QMutexLocker locker(&m_mutex);
                token = ++m_lastToken;
                // The token is used up and announced all the same, but without an entry
                // takeChannelData() refuses it.
                if (chunk.flaw != Flaw::Untakeable)
                    m_pending.insert(qMakePair(queryId, token), pending);
            }
            emit m_session->channelDataAvailable(queryId, chunk.channelId, token);
        };
        int sent = 0;
        for (const TypeZeroControl::Chunk& chunk : qAsConst(m_settings.chunks)) {
            // A chunk left out here does not count as sent.
            if (chunk.flaw != Flaw::None && !hit)
                continue;
            // Tested before the delivery: with failAfter at 2 and three chunks, two go out and
            // then the failure. -1 never equals the count. If both limits are reached at once, the
            // failure wins over the silence.
            if (hit && sent == m_settings.failAfter) {
                emit m_session->measurementDataRequestFailed(queryId, 0);
                return;
            }
            if (hit && sent == m_settings.silentAfter)
                return;
            deliver(chunk);
            ++sent;
        }
        // Reached when the loop ended before the limit, as with a limit of 5 and three chunks. The
        // request still has to fail, only later.
        if (hit && m_settings.failAfter >= 0) {
            emit m_session->measurementDataRequestFailed(queryId, 0);
            return;
        }
        if (hit && m_settings.silentAfter >= 0)
            return;
        // A surplus of 2 gives three reports in all. A request that is not affected gets exactly
        // one.
        const int completions = 1 + (hit ? m_settings.surplusCompletions : 0);
        for (int i = 0; i < completions; ++i)
            emit m_session->measurementDataRequestFinished(queryId, 0);
        // Late chunks need a first chunk to name their channel, and first() must not be called on
        // an empty list.
        if (!hit || m_settings.chunks.isEmpty())
            return;
        // Ten samples each, continuing the count of the channel: after 100 delivered samples the
        // first starts at 0.1 seconds and the second at 0.11.
        for (int i = 0; i < m_settings.lateChunks; ++i)
            deliver({m_settings.chunks.first().channelId, 10});
    }

    TypeZeroSession* m_session;
    // Constant after construction, so the answering threads can read it without the lock.
    const Settings m_settings;
    QHash<QUuid, QSharedPointer<TaskNode>> m_tasks;
    QHash<int, QSharedPointer<MeasurementNode>> m_measurements;
    QMutex m_mutex;
    int m_lastToken = 0;
    // Keyed by query id and token. Tokens are counted over the whole reader, so two requests never
    // share one.
    QHash<QPair<int, int>, Pending> m_pending;
    int m_requests = 0;
    QList<QThread*> m_threads;
    std::shared_ptr<std::atomic<int>> m_inFlight;
    // Appended to in the program's thread only, as requests are made there.
    std::shared_ptr<QList<int>> m_accepted;
};

// The plugin offers no cables: loading succeeds and the list is empty.
class TypeZeroCableReader : public QObject, public CableReaderInterface
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool load() override { return true; }
    QList<QUuid> takeCables() override { return {}; }
    bool hasCable(const QUuid&) override { return false; }
    QSharedPointer<CableNode> takeCable(const QUuid&) override { return nullptr; }
};

// One object with two faces: the program uses the plugin interface, a test casts the same root
// object to TypeZeroControl. That cast works only because Q_INTERFACES names both.
class TypeZeroPlugin : public QObject, public DataExchangePluginInterface, public TypeZeroControl
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DataExchangePluginInterface")
    Q_INTERFACES(DataExchangePluginInterface TypeZeroControl)
public:
    QString name() override { return QStringLiteral("Type zero"); }
    QString description() override { return QStringLiteral("Channel data importer for the tests"); }
    QString version() override { return QStringLiteral("1.0.0"); }
    QUuid uuid() override { return pluginUuid; }
    QUuid typeUuid() override { return deviceUuid; }

    CableReaderInterface* createCableReader(DataImportSession* session) override
    {
        auto* own = qobject_cast<TypeZeroSession*>(session);
        return own ? new TypeZeroCableReader(own) : nullptr;
    }
    TaskReaderInterface* createTaskReader(DataImportSession* session) override
    {
        auto* own = qobject_cast<TypeZeroSession*>(session);
        // The settings are copied, while the counter and the list are shared with the plugin,
        // which reads them for answersInFlight() and acceptedRequests(). Call the setters before
        // the reader is created.
        return own ? new TypeZeroTaskReader(own, m_settings, m_inFlight, m_accepted) : nullptr;
    }
    DataExportInterface* createExporter(DataExportSession*) override { return nullptr; }
    DataImportSession* createImportSession(QObject* parent) override
    {
        return new TypeZeroSession(parent);
    }
    DataExportSession* createExportSession(QObject*) override { return nullptr; }

    void setSource(int tasks, int measurementsPerTask) override
    {
        m_settings.tasks = tasks;
        m_settings.measurementsPerTask = measurementsPerTask;
        // Starts the list afresh for the next reader, so that its positions match that reader's
        // ordinals again.
        m_accepted->clear();
    }
    void setChunks(const QList<Chunk>& chunks) override { m_settings.chunks = chunks; }
    void setEmptyDeliveries(bool empty) override { m_settings.emptyDeliveries = empty; }
    // Uses the same field as setFailingAfter(), so the later call of the two wins, and
    // setFailing(false) also cancels a limit set there.
    void setFailing(bool failing) override { m_settings.failAfter = failing ? 0 : -1; }
    void setFailingAfter(int chunks) override { m_settings.failAfter = chunks; }
    void setSilentAfter(int chunks) override { m_settings.silentAfter = chunks; }
    void setSurplusCompletions(int count) override { m_settings.surplusCompletions = count; }
    void setLateChunks(int count) override { m_settings.lateChunks = count; }
    void setAffectedRequests(const QList<int>& ordinals) override { m_settings.affected = ordinals; }
    void setAnswersFromAnotherThread(bool later) override { m_settings.later = later; }
    int answersInFlight() const override { return m_inFlight->load(); }
    QList<int> acceptedRequests() const override { return *m_accepted; }
    void resetControl() override
    {
        // Readers already made keep their own settings. The count of answers in flight is left
        // alone, since running threads will still lower it.
        m_settings = Settings();
        m_accepted->clear();
    }

private:
    Settings m_settings;
    // Shared ownership keeps the counter alive for as long as the plugin or a reader needs it.
    std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QList<int>> m_accepted = std::make_shared<QList<int>>();
};

#include "typezeroplugin.moc"
