/*
 * Stands between the raw device and the program: it forwards calls and signals and reworks chunks
 * before handing them over under tokens of its own. queueIncomingChunk sends a chunk by
 * measurement mode: mode 1 averages on the stage m_averaging, mode 0 estimates the test voltage
 * there, holds back other chunks of the trigger and cuts them to the result. publishChunk,
 * handOver and handOverNow lead to channelDataAvailable, which the program answers with
 * takeChannelData. Later chunks pass through the same stages to keep their order, and m_run tells
 * work of an earlier start from current work.
 */
#include "device/corvanewrapper_v2.h"

#include "common/orderedstage.h"
#include "common/risingedges.h"
#include "data/abstractqueryobject.h"
#include "device/corvane_v2.h"
#include "device/corvanecatalogue_v2.h"
#include "processing/pdanalysis/pdsignalservice.h"

#include <QRandomGenerator64>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <qxtlogger.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct SettingLogName
{
    int id;
    const char* logName;
};

// Settings and user parameters with a log name; the others (1174, 1175, 2005-2009, 2011 and the
// wrapper's own) show only their number.
constexpr SettingLogName settingLogNames[] = {
    {1170, "Settings"},
    {1171, "SettingsConnection"},
    {1172, "SettingsAliveTimeout"},
    {1173, "SettingsDigitalChannel0HoldTime"},
    {1176, "SettingsServiceMode"},
    {1177, "SettingsLogFile"},
    {1178, "HvSourceType"},
    {2000, "UserCharge"},
    {2001, "UserOperationMode"},
    {2002, "UserMeasurementMode"},
    {2003, "NominalCharge"},
    {2004, "UserEnableGainCompensation"},
    {2010, "ExpertMode"},
};

// The settings go in second, so for an id in both tables the name from settingLogNames replaces
// the one from the catalogue.
QHash<int, const char*> buildLogNames()
{
    QHash<int, const char*> names;
    for (const auto& row : CorvaneCatalogue_v2::deviceParameterRows)
        names.insert(row.id, row.logName);
    for (const auto& row : settingLogNames)
        names.insert(row.id, row.logName);
    return names;
}

} // namespace

// Gives "(2000)UserCharge" for 2000, and only the number in brackets for an id without a log name.
QString CorvaneWrapper_v2::parameterName(int id)
{
    // Built once; the initialisation of a local static is thread-safe and it is read-only after.
    static const QHash<int, const char*> logNames = buildLogNames();
    return QStringLiteral("(%1)").arg(id) + QLatin1String(logNames.value(id, ""));
}

namespace {

const char* const Tag = "[CorvaneWrapper]:";
const char* const AtLine = "at line ";

constexpr int TestVoltageChannel = 1021;
constexpr int PdFilteredChannel = 1001;
constexpr int ChargePhase0Channel = 1018;
constexpr int OverflowChannel = 1028;
constexpr int FloatType = 2;
// Has to match the kind under which the chunk creator files the trigger time, else triggerTimeOf
// finds none and no chunk is held back or cut.
constexpr int TriggerTimeKind = 2;
// The ids that initialize registers for the wrapper itself; parameters() appends them to the
// device's list.
constexpr int OwnParameterIds[] = {2013, 2014, 2015, 2016, 2017};

// The modes whose triggered records wait for an estimate and are cut to it. cutToTestVoltageWindow
// and createTestVoltageModel (kinds 0 and 1) list the same modes, so the three have to change
// together. A mode of -1, meaning unreadable, does not cut.
bool isCuttingMode(int operationMode)
{
    switch (operationMode) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 8:
    case 9:
        return true;
    default:
        return false;
    }
}

// A result of 0 means an unknown type. cutChunk then leaves the chunk whole, since it could not
// tell where a sample begins.
int bytesPerSample(int type)
{
    switch (type) {
    case 1:
    case 4:
    case 6:
        return 1;
    case 2:
    case 8:
        return 4;
    case 5:
        return 8;
    case 7:
        return 2;
    default:
        return 0;
    }
}

// Callers have to look at the returned flag, because the 0.0 given without a trigger is also a
// possible time.
bool triggerTimeOf(const ChannelData& chunk, double* triggerTime)
{
    const auto it = chunk.metadata.constFind(TriggerTimeKind);
    if (it == chunk.metadata.constEnd() || it->isEmpty()) {
        *triggerTime = 0.0;
        return false;
    }
    *triggerTime = it->firstKey().begin();
    return true;
}

bool hasBytes(const ChannelData& chunk)
{
    return chunk.data && !chunk.data->isEmpty();
}

// Usable as samples of the wanted type: bytes present, the channel of that type, a sample rate.
bool isUsable(bool withBytes, int channel, const ChannelInfo& info, int type)
{
    if (withBytes && info.type == type && info.sampleRate > 0.0)
        return true;
    qxtLog->debug(Tag, "invalid Channel", channel, AtLine, 120);
    return false;
}

bool isUsable(const ChannelData& chunk, const ChannelInfo& info, int type)
{
    return isUsable(hasBytes(chunk), chunk.channel, info, type);
}

// The overflow channel carries one signed byte per sample.
bool isUsableBytes(const ChannelData& chunk, const ChannelInfo& info)
{
    if (hasBytes(chunk) && bytesPerSample(info.type) == 1 && info.sampleRate > 0.0)
        return true;
    qxtLog->debug(Tag, "invalid Channel", chunk.channel, AtLine, 121);
    return false;
}

// Needs chunk.data to be set, which isUsable checks beforehand. The pointer holds only until the
// block is resized or replaced.
float* floatsOf(ChannelData& chunk)
{
    return reinterpret_cast<float*>(chunk.data->data());
}

// The division drops an incomplete sample at the end: 10 bytes count as 2 floats.
int floatCount(const ChannelData& chunk)
{
    return chunk.data ? int(chunk.data->size() / int(sizeof(float))) : 0;
}

// Fifteen digits keep the fraction of a large time stamp; the default of six would print
// 1234567.25 as 1.23457e+06.
QString timeText(double seconds)
{
    return QString::number(seconds, 'g', 15);
}

// A copy of the bytes; a PD record's tens of megabytes are copied by several cores, each
// touching its own pages of the new block, so the GUI thread waits a fraction of the time.
QByteArray copiedBytes(const char* source, qint64 size)
{
    QByteArray copy(int(size), Qt::Uninitialized);
    constexpr qint64 Piece = qint64(2) * 1024 * 1024;
    if (size < 2 * Piece) {
        std::memcpy(copy.data(), source, size_t(size));
        return copy;
    }
    // For 5 MiB the pieces start at 0, 2 and 4 MiB, and the last one is shortened to 1 MiB by the
    // min below. The pieces do not overlap, so the threads need no lock.
    std::vector<qint64> starts;
    for (qint64 start = 0; start < size; start += Piece)
        starts.push_back(start);
    char* target = copy.data();
    // The calling thread takes pieces too, so the copy finishes when the pool is busy.
    QtConcurrent::blockingMap(starts, [=](qint64 start) {
        std::memcpy(target + start, source + start, size_t(std::min(Piece, size - start)));
    });
    return copy;
}

// Copies of kept bytes at least this large are made on the hand-over thread; below it the copy
// takes less than a millisecond and is made at once.
constexpr qint64 HandingCopyBytes = qint64(1) << 20;
// Blocks from this size on are given back on a pool thread.
constexpr qint64 PooledReleaseBytes = qint64(64) * 1024;

// Gives a chunk's block back to the system on a pool thread. Chunk blocks come from the device's
// threads, and the free of one of them can give that thread's whole free heap back to the system
// at once: tens of megabytes of records freed before it, milliseconds of unmapping.
void releaseOnPool(ByteArrayPtr data)
{
    // A smaller block goes when the parameter leaves scope here. In either case the memory is
    // freed only if this was the last pointer to it.
    if (data && data->size() >= PooledReleaseBytes)
        QThreadPool::globalInstance()->start([data = std::move(data)]() mutable { data.reset(); });
}

// Owns a block until a pool thread frees it.
class BlockRelease : public QRunnable
{
public:
    // The block has to be moved in: a copy left with the caller would share the data and keep it
    // alive past run(). The pool deletes the runnable after it ran, as is the default for
    // QRunnable.
    explicit BlockRelease(QByteArray block)
        : m_block(std::move(block))
    {}
    void run() override { m_block = QByteArray(); }

private:
    QByteArray m_block;
};

InterfacePdTestvoltage* libraryModel(int kind)
{
    return PdSignalService::createPdTestvoltage(kind);
}

} // namespace

// What the averaging of one chunk takes from the GUI thread's state when the chunk arrives.
struct CorvaneWrapper_v2::AveragingJob
{
    ChannelData chunk;
    ChannelInfo info;
    // The value of m_run when the job was prepared. finishAveraging discards the results if
    // start() has counted on since.
    quint64 run = 0;
    // The trigger search was running: this PD record sets the trigger level.
    bool searchTrigger = false;
    // In decibels, from parameter 1081; read only when searchTrigger is set.
    double gain = 0.0;
    // Stays NaN when parameter 2003 is not a number. The charge factor computed from it is then
    // NaN too and is not reported.
    double nominalCharge = std::numeric_limits<double>::quiet_NaN();
    bool adaptiveGain = false;
    double calibration = std::numeric_limits<double>::quiet_NaN();
    // The size at arrival. Averaging shrinks the chunk, so m_queuedBytes has to be lowered by this
    // number and not by the size at the end.
    qint64 bytes = 0;
};

// The test-voltage model with the lock that keeps its estimates one at a time: one may still run
// on the stage's thread when the synchronous road gave up waiting for it.
struct CorvaneWrapper_v2::TestVoltageModel
{
    std::mutex mutex;
    std::unique_ptr<InterfacePdTestvoltage> model;
};

// One test-voltage estimate: what it takes from the GUI thread's state and what it found.
struct CorvaneWrapper_v2::TestVoltageJob
{
    ChannelData chunk;
    ChannelInfo info;
    double triggerTime = 0.0;
    bool hasTrigger = false;
    std::shared_ptr<TestVoltageModel> model;
    // The HV source is a damped-AC source: the decay time is looked for.
    bool findDecay = false;
    float amplitudeThreshold = 0.0f;
    // Filed under the trigger time even if the measurement gave up, so that the chunks held for
    // this trigger are still let go.
    TestVoltageEstimate estimate;
    // The model gave its results (published as parameters 2013-2015).
    bool measured = false;
    qint64 bytes = 0;
};

// The bytes of a chunk that its cuts kept so far: the chunk's block is copied once, after the
// last cut.
struct CorvaneWrapper_v2::ByteRange
{
    // Counts from the start of the uncut block, so the offsets of successive cuts add up: dropping
    // 400 bytes and then 100 gives 500.
    qint64 first = 0;
    qint64 size = 0;
    // A cut kept nothing: the chunk gets an empty block.
    bool cleared = false;

    static ByteRange of(const ChannelData& chunk)
    {
        return ByteRange{0, chunk.data ? chunk.data->size() : 0, false};
    }
    bool isWhole(const ChannelData& chunk) const
    {
        // A cleared range does not count as whole even for an empty block, so applyTo still gives
        // such a chunk a new empty block.
        return !cleared && first == 0 && size == (chunk.data ? chunk.data->size() : 0);
    }
    // The chunk with only these bytes, copied at once.
    void applyTo(ChannelData& chunk) const
    {
        if (isWhole(chunk))
            return;
        // The old block has to live until the copy from it is done. Afterwards the range no longer
        // fits the chunk, so a caller that goes on cutting must start again with ByteRange::of.
        ByteArrayPtr old = std::move(chunk.data);
        chunk.data = cleared ? ByteArrayPtr::create()
                             : ByteArrayPtr::create(copiedBytes(old->constData() + first, size));
        releaseOnPool(std::move(old));
    }
};

// What the averaging found for the GUI thread's state.
struct CorvaneWrapper_v2::AveragingOutcome
{
    float amplitude = 0.0f;
    float triggerLevel = 0.0f;
    // The values below count only when their flag is set. Amplitude and trigger level have no flag
    // here; they count when the job had searchTrigger.
    bool chargeFactorFound = false;
    double chargeFactor = 0.0;
    bool testVoltageOffsetFound = false;
    float testVoltageOffset = 0.0f;
    bool overflowFound = false;
    bool overflow = false;
};

// Most device signals pass straight through. Two do not: channelDataAvailable, because the program
// gets the wrapper's own tokens, and stopped, because it must not overtake chunks that are still
// in a stage.
CorvaneWrapper_v2::CorvaneWrapper_v2(QObject* parent)
    : AbstractDevice(parent)
    , m_device(new Corvane_v2(this))
    , m_averaging(new OrderedStage(this))
    , m_handing(new OrderedStage(this))
    , m_triggerSearchTimer(new QTimer(this))
    , m_averagingResetTimer(new QTimer(this))
    , m_pendingTimer(new QTimer(this))
    , m_factory(libraryModel)
{
    connect(m_device, &AbstractDevice::started, this, &AbstractDevice::started);
    connect(m_device, &AbstractDevice::opened, this, &AbstractDevice::opened);
    connect(m_device, &AbstractDevice::openStateChanged, this, &AbstractDevice::openStateChanged);
    connect(m_device, &AbstractDevice::closed, this, &AbstractDevice::closed);
    connect(m_device, &AbstractDevice::ready, this, &AbstractDevice::ready);
    connect(m_device, &AbstractDevice::stopped, this, &CorvaneWrapper_v2::forwardStopped);
    connect(m_device, &AbstractDevice::parameterStatusChanged, this,
            &AbstractDevice::parameterStatusChanged);
    connect(m_device, &AbstractDevice::parameterChanged, this, &AbstractDevice::parameterChanged);
    connect(m_device, &AbstractDevice::statusCode, this, &AbstractDevice::statusCode);
    connect(m_device, &AbstractDevice::notification, this, &AbstractDevice::notification);

    connect(m_device, &AbstractDevice::channelDataAvailable, this,
            &CorvaneWrapper_v2::onChannelDataAvailable);
    // This second connection ends the trigger search at once, while the forwarded stopped signal
    // may still wait behind queued chunks.
    connect(m_device, &AbstractDevice::stopped, this, &CorvaneWrapper_v2::onStopped);
    connect(m_device, &AbstractDevice::parameterChanged, this,
            &CorvaneWrapper_v2::onParameterChanged);
    connect(m_device, &Corvane_v2::startableChanged, this, &CorvaneWrapper_v2::onStartableChanged);
    // The wrapper's open-and-startable state follows the device's open state.
    connect(m_device, &AbstractDevice::openStateChanged, this,
            &AbstractDevice::refreshOpenAndStartable);

    m_triggerSearchTimer->setInterval(200);
    connect(m_triggerSearchTimer, &QTimer::timeout, this, &CorvaneWrapper_v2::onTimerElapsed);
    m_averagingResetTimer->setInterval(200);
    // Fires once, 200 ms after the trigger level was found or the gain changed, and renews the
    // filter so that records averaged in between do not stay in the average.
    m_averagingResetTimer->setSingleShot(true);
    connect(m_averagingResetTimer, &QTimer::timeout, this,
            &CorvaneWrapper_v2::onAvgResetTimerElapsed);
    m_pendingTimer->setInterval(250);
    connect(m_pendingTimer, &QTimer::timeout, this, &CorvaneWrapper_v2::onPendingCheck);
    m_clock.start();
}

CorvaneWrapper_v2::~CorvaneWrapper_v2()
{
    // The stages go before the filter, because work on m_averaging uses m_averagingFilter and the
    // completions of both stages reach into this object.
    m_averaging.reset();
    m_handing.reset();
    delete m_averagingFilter;
}

void CorvaneWrapper_v2::setTestVoltageFactory(TestVoltageFactory factory)
{
    // An empty factory brings back the library's own models, so m_factory can be called without a
    // check.
    m_factory = factory ? std::move(factory) : TestVoltageFactory(libraryModel);
}

qint64 CorvaneWrapper_v2::heldBytes() const
{
    // Chunks inside a stage are held by the submitted functions and cannot be walked, hence the
    // running counts for them. The other two stores are summed up here.
    qint64 bytes = m_queuedBytes + m_handingBytes;
    for (const auto& entry : m_pendingChunks)
        bytes += entry.second.chunk.data ? entry.second.chunk.data->size() : 0;
    for (const ChannelData& chunk : m_channelDataByToken)
        bytes += chunk.data ? chunk.data->size() : 0;
    return bytes;
}

bool CorvaneWrapper_v2::isTriggerSearchRunning() const
{
    return m_triggerSearchTimer->isActive();
}

// --- the device contract -------------------------------------------------------------------

bool CorvaneWrapper_v2::initialize()
{
    bool result = m_device->initialize();
    // The wrapper's parameters below are attached to these channels. A channel the device does not
    // know is passed over without turning the result false; a failed registration does turn it
    // false.
    for (int channelId : {TestVoltageChannel, ChargePhase0Channel}) {
        ChannelInfo info;
        if (m_device->channelInfo(channelId, info))
            result &= registerChannel(info.id, info.name, info.phaseId, info.semantic, info.type,
                                      QString(), 0.0, QString(), false);
    }
    result &= registerParameter(2013, tr("Frequency"), 15, tr("Hz"), TestVoltageChannel, -1, 0,
                                tr("Test voltage frequency"), 0, false, false, false);
    result &= registerParameter(2014, tr("Test Voltage"), 16, tr("V"), TestVoltageChannel, -1, 0,
                                tr("Test voltage amplitude"), 1, false, false, false);
    result &=
        registerParameter(2015, tr("Test Voltage attenuation"), 23, tr("1/s"), TestVoltageChannel,
                          -1, 0, tr("Test voltage attenuation"), 1, false, false, false);
    result &= registerParameter(2016, tr("Charge to voltage factor"), 27, tr("V/C"), -1, -1, 0,
                                QString(), 6, false, false, false);
    result &=
        registerParameter(2017, tr("Overflow charge channel"), 7, QString(), ChargePhase0Channel,
                          -1, 0, tr("Overflow charge channel"), 0, false, false, false);
    // Set here and not in resetOwnResults, so a charge factor found by averaging survives later
    // starts and stops. The entry also makes setParameterValue keep 2016 in the wrapper and not
    // send it to the device.
    m_parameterValues.insert(2016, 0.0);
    resetOwnResults();
    qxtLog->debug(Tag, "Initialize", result, AtLine, 101);
    return result;
}

bool CorvaneWrapper_v2::shutdown()
{
    return m_device->shutdown();
}

bool CorvaneWrapper_v2::isOpen() const
{
    return m_device->isOpen();
}

int CorvaneWrapper_v2::openState() const
{
    return m_device->openState();
}

void CorvaneWrapper_v2::open()
{
    m_device->open();
}

void CorvaneWrapper_v2::close()
{
    m_device->close();
}

QString CorvaneWrapper_v2::serialNumber() const
{
    return m_device->serialNumber();
}

int CorvaneWrapper_v2::deviceSemantic() const
{
    return m_device->deviceSemantic();
}

int CorvaneWrapper_v2::maximumVoltage() const
{
    return m_device->maximumVoltage();
}

double CorvaneWrapper_v2::minimumTestVoltage() const
{
    return m_device->minimumTestVoltage();
}

double CorvaneWrapper_v2::maximumTestVoltage() const
{
    return m_device->maximumTestVoltage();
}

QList<int> CorvaneWrapper_v2::channels() const
{
    return m_device->channels();
}

bool CorvaneWrapper_v2::channelInfo(int channelId, ChannelInfo& info) const
{
    return m_device->channelInfo(channelId, info);
}

ChannelData CorvaneWrapper_v2::takeChannelData(int channelId, int token, bool* ok)
{
    // The token alone finds the chunk; the channel id is used only for the log. A chunk can be
    // taken once, and a second call with its token fails.
    auto it = m_channelDataByToken.find(token);
    if (it == m_channelDataByToken.end()) {
        qxtLog->debug(Tag, "Token not found for channel:", channelId, AtLine, 102);
        if (ok)
            *ok = false;
        return ChannelData();
    }
    ChannelData chunk = std::move(*it);
    m_channelDataByToken.erase(it);
    if (ok)
        *ok = true;
    return chunk;
}

QString CorvaneWrapper_v2::phaseName(int phaseIndex) const
{
    return m_device->phaseName(phaseIndex);
}

bool CorvaneWrapper_v2::parameterInfo(int parameterId, ParameterInfo& info) const
{
    if (AbstractDevice::parameterInfo(parameterId, info))
        return true;
    return m_device->parameterInfo(parameterId, info);
}

QList<int> CorvaneWrapper_v2::parameters() const
{
    QList<int> ids = m_device->parameters();
    for (int id : OwnParameterIds) {
        const auto it = m_parameters.constFind(id);
        if (it != m_parameters.constEnd() && !it->isHidden)
            ids.append(id);
    }
    return ids;
}

QVariant CorvaneWrapper_v2::parameterValue(int parameterId) const
{
    // Without a running measurement the overflow flag has no meaning, so the value is empty and
    // not false.
    if (parameterId == 2017 && !m_device->isStarted())
        return QVariant();
    const auto it = m_parameterValues.constFind(parameterId);
    if (it != m_parameterValues.constEnd())
        return *it;
    return m_device->parameterValue(parameterId);
}

int CorvaneWrapper_v2::setParameterValue(int parameterId, const QVariant& value)
{
    // Only ids that already have an entry, 2013 to 2017 after initialize, are kept here; all
    // others go to the device. This branch emits no signal, so callers that change a value have to
    // emit parameterChanged themselves.
    auto it = m_parameterValues.find(parameterId);
    if (it != m_parameterValues.end()) {
        *it = value;
        return 0;
    }
    return m_device->setParameterValue(parameterId, value);
}

QVariantHash CorvaneWrapper_v2::settings() const
{
    return m_device->settings();
}

void CorvaneWrapper_v2::setEnvironment(const AbstractQueryObject& environment)
{
    qxtLog->debug(Tag, "Charge Voltage Environment", environment.value(27, -1, -1).toDouble(),
                  AtLine, 103);
    // This mode picks the road of every later chunk: 0 windows by the test voltage, 1 averages, 2
    // only takes absolute values and checks overflow. With other values chunks pass without such
    // treatment.
    m_measurementMode = environment.measurementMode();
    m_device->setEnvironment(environment);
}

void CorvaneWrapper_v2::setSettings(const QVariantHash& settings)
{
    m_device->setSettings(settings);
    // Returns false for a missing key or a value that is not a number. It may have written 0 to
    // its target by then, so the members are assigned only after a true result.
    auto number = [&settings](const char* key, double* out) {
        bool ok = false;
        const QVariant value = settings.value(QLatin1String(key));
        if (!value.isValid())
            return false;
        *out = value.toDouble(&ok);
        return ok;
    };
    double value = 0.0;
    if (number("GatingTime", &value))
        m_gatingTime = value;
    if (number("TVAmplitudeThreshold", &value))
        m_tvAmplitudeThreshold = value;
    // The keys NoPostAquisitionCut and NoAdaptiveGain are inverted: 0 gives true and 1 gives
    // false. A key that is absent leaves the earlier setting.
    if (number("NoPostAquisitionCut", &value))
        m_postAcquisitionCut = value < 1;
    if (number("NoAdaptiveGain", &value))
        m_adaptiveGain = value < 1;
    if (number("NoBinaryChannels", &value)) {
        m_onlyFloatChannels = value >= 1;
        qxtLog->debug(Tag, "m_onlyFloatChannels", m_onlyFloatChannels, AtLine, 104);
    }
}

void CorvaneWrapper_v2::resetSettings()
{
    qxtLog->debug(Tag, "Reset settings", AtLine, 105);
}

bool CorvaneWrapper_v2::hasWidget(int widgetKind) const
{
    return m_device->hasWidget(widgetKind);
}

void CorvaneWrapper_v2::createWidget(int widgetKind, QLayout* layout)
{
    m_device->createWidget(widgetKind, layout);
}

QPixmap CorvaneWrapper_v2::icon() const
{
    return m_device->icon();
}

bool CorvaneWrapper_v2::isReady() const
{
    return m_device->isReady();
}

bool CorvaneWrapper_v2::isStarted() const
{
    return m_device->isStarted();
}

QPair<int, QString> CorvaneWrapper_v2::statusMessage(int statusCode) const
{
    return m_device->statusMessage(statusCode);
}

void CorvaneWrapper_v2::setPartnerReady(bool ready)
{
    m_device->setPartnerReady(ready);
}

void CorvaneWrapper_v2::start()
{
    // Leftovers of the last run must not leak into this one; they are counted, not announced.
    const int leftovers = int(m_pendingChunks.size()) + m_channelDataByToken.size() +
                          m_queuedChunks + m_handingChunks;
    if (leftovers > 0)
        qxtLog->warning(Tag, "chunks of the last measurement dropped at start:", leftovers, AtLine,
                        106);
    m_testVoltageEstimates.clear();
    m_pendingChunks.clear();
    m_pendingTimer->stop();
    m_channelDataByToken.clear();
    // Completions that are still queued compare their captured run with this one and drop their
    // chunk. They still lower the queued and handing counts, which is why those are not set to 0
    // here.
    ++m_run;
    resetOwnResults();
    emit parameterChanged({2013, 2014, 2015, 2017});

    // An estimate of the last run still under way keeps the model it started with.
    m_testVoltage = std::make_shared<TestVoltageModel>();
    // The model may be null, as modes without a kind have none; measureTestVoltage then leaves the
    // job unmeasured. Calibration, operation mode and the offset from an earlier averaging run are
    // read now and hold for the whole run.
    m_testVoltage->model.reset(createTestVoltageModel());
    resetAveragingFilter(true);
    // The trigger search begins at level 1 and onTimerElapsed halves it every 200 ms, until a
    // filtered PD record arrives and prepareAveraging stops the timer.
    if (m_measurementMode == 1) {
        writeTriggerLevel(1.0f);
        m_triggerSearchTimer->start();
    }
    const int mode = operationMode();
    // In these modes processWindowed discards filtered PD records until an estimate has a finite
    // frequency.
    m_waitForTestVoltage = mode == 3 || mode == 6 || mode == 7;
    // Comes last, because the first chunk may need the model, the new filter and the run number
    // set up above.
    m_device->start();
}

void CorvaneWrapper_v2::stop(bool relax)
{
    // m_run does not change here, so chunks already under way still reach the program, and
    // forwardStopped lines up behind those in the stages.
    resetOwnResults();
    m_device->stop(relax);
}

void CorvaneWrapper_v2::disengage()
{
    m_device->disengage();
}

void CorvaneWrapper_v2::acknowledge(int token)
{
    m_device->acknowledge(token);
}

// --- slots ---------------------------------------------------------------------------------

void CorvaneWrapper_v2::onChannelDataAvailable(int channelId, int token)
{
    bool ok = false;
    ChannelData chunk = m_device->takeChannelData(channelId, token, &ok);
    ChannelInfo info;
    if (!ok || !m_device->channelInfo(channelId, info)) {
        qxtLog->debug(Tag, "No channel data found for channel", channelId, "and token", token,
                      AtLine, 107);
        return;
    }
    queueIncomingChunk(std::move(chunk));
}

void CorvaneWrapper_v2::onStartableChanged(bool isStartable)
{
    setStartable(isStartable);
}

void CorvaneWrapper_v2::onStopped(int)
{
    m_triggerSearchTimer->stop();
}

void CorvaneWrapper_v2::onParameterChanged(const QList<int>& parameterIds)
{
    // Parameter 1081 is the gain that runAveraging uses for the trigger level. When it changes
    // during averaging, the old level and the old average no longer fit, so the search starts
    // again from 1.
    if (!parameterIds.contains(1081) || m_measurementMode != 1 || !m_device->isStarted())
        return;
    resetAveragingFilter();
    writeTriggerLevel(1.0f);
    m_triggerSearchTimer->start();
    m_averagingResetTimer->start();
}

void CorvaneWrapper_v2::onTimerElapsed()
{
    const float level = m_device->parameterValue(1049).toFloat();
    const float halved = level * 0.5f;
    // True for a level of 0, where halving changes nothing. Otherwise the level goes 1, 0.5, 0.25
    // and so on, and the filter starts anew each time so that records of different levels are not
    // mixed.
    if (halved == level)
        return;
    qxtLog->debug(Tag, "new triggerlevel:", halved, 0.5, AtLine, 108);
    writeTriggerLevel(halved);
    resetAveragingFilter();
}

void CorvaneWrapper_v2::onAvgResetTimerElapsed()
{
    resetAveragingFilter();
}

// --- the chunk road ------------------------------------------------------------------------

void CorvaneWrapper_v2::queueIncomingChunk(ChannelData chunk)
{
    ChannelInfo info;
    if (m_measurementMode == 1 && m_device->channelInfo(chunk.channel, info)) {
        auto job = std::make_shared<AveragingJob>();
        job->chunk = std::move(chunk);
        job->info = info;
        // Has to run before the job is submitted: it reads parameters and timers of the GUI
        // thread, which the work on the stage must not touch.
        prepareAveraging(*job);
        ++m_queuedChunks;
        m_queuedBytes += job->bytes;
        auto outcome = std::make_shared<AveragingOutcome>();
        m_averaging->submit([this, job, outcome] { runAveraging(*job, *outcome); },
                            [this, job, outcome] {
                                // The counts fall before finishAveraging compares the run, so
                                // chunks of an earlier run leave them as well.
                                --m_queuedChunks;
                                m_queuedBytes -= job->bytes;
                                finishAveraging(*job, *outcome);
                            });
        return;
    }
    if (m_measurementMode == 0 && chunk.channel == TestVoltageChannel &&
        m_device->channelInfo(chunk.channel, info)) {
        double triggerTime = 0.0;
        const bool hasTrigger = triggerTimeOf(chunk, &triggerTime);
        auto job = std::make_shared<TestVoltageJob>(
            prepareTestVoltage(std::move(chunk), info, triggerTime));
        job->hasTrigger = hasTrigger;
        ++m_queuedChunks;
        m_queuedBytes += job->bytes;
        // The work captures only the job, which carries the model it was prepared with. A start()
        // in the meantime can replace m_testVoltage without disturbing it.
        m_averaging->submit([job] { measureTestVoltage(*job); },
                            [this, job, run = m_run] {
                                --m_queuedChunks;
                                m_queuedBytes -= job->bytes;
                                if (run != m_run)
                                    return;
                                // The order matters: the estimate is filed first, then chunks of
                                // older triggers go out, then this chunk finds its own estimate in
                                // processEstimated and takes the waiting chunks of its trigger
                                // along.
                                applyTestVoltage(*job);
                                releaseEarlierTriggers(job->triggerTime);
                                processEstimated(std::move(job->chunk), job->hasTrigger,
                                                 job->triggerTime);
                            });
        return;
    }
    // With nothing queued the chunk can go on at once without overtaking another.
    if (m_queuedChunks == 0) {
        processNow(std::move(chunk));
        return;
    }
    // Behind the chunks being averaged, as the device gave it.
    auto held = std::make_shared<ChannelData>(std::move(chunk));
    const qint64 bytes = held->data ? held->data->size() : 0;
    ++m_queuedChunks;
    m_queuedBytes += bytes;
    m_averaging->submit({}, [this, held, bytes, run = m_run] {
        --m_queuedChunks;
        m_queuedBytes -= bytes;
        if (run == m_run)
            processNow(std::move(*held));
    });
}

void CorvaneWrapper_v2::processIncomingChunk(ChannelData chunk)
{
    // Draining comes first because processNow may average or estimate on this thread, using the
    // same filter and pulse threshold as the stage. The second wait below lets a caller find the
    // chunk already handed over on return, unless it is held back for an estimate or a wait ran
    // out.
    if (m_averaging->pending() > 0 && !m_averaging->drain(5000))
        qxtLog->warning(Tag, "the averaging did not finish within 5 s; the chunk of channel",
                        chunk.channel, "goes ahead of it", AtLine, 139);
    processNow(std::move(chunk));
    if (m_handing->pending() > 0 && !m_handing->drain(5000))
        qxtLog->warning(Tag, "the hand-over of earlier chunks did not finish within 5 s", AtLine,
                        140);
}

// The signal passes the two stages one after the other. stopInOrder may look at m_handing only
// when the averaging is through, since completions there can still add chunks to it.
void CorvaneWrapper_v2::forwardStopped(int reason)
{
    if (m_averaging->pending() == 0) {
        stopInOrder(reason);
        return;
    }
    // The chunks the device gave before it stopped reach the program first.
    m_averaging->submit({}, [this, reason] { stopInOrder(reason); });
}

void CorvaneWrapper_v2::stopInOrder(int reason)
{
    if (m_handing->pending() == 0) {
        emit stopped(reason);
        return;
    }
    m_handing->submit({}, [this, reason] { emit stopped(reason); });
}

void CorvaneWrapper_v2::processNow(ChannelData chunk)
{
    double triggerTime = 0.0;
    const bool hasTrigger = triggerTimeOf(chunk, &triggerTime);
    ChannelInfo info;
    const bool known = m_device->channelInfo(chunk.channel, info);

    if (known && chunk.channel == TestVoltageChannel && m_measurementMode == 0) {
        // The synchronous counterpart of the test-voltage branch in queueIncomingChunk, with the
        // same order: estimate, release older triggers, then the chunk itself.
        estimateTestVoltage(chunk, info, triggerTime);
        releaseEarlierTriggers(triggerTime);
    }
    processEstimated(std::move(chunk), hasTrigger, triggerTime);
}

void CorvaneWrapper_v2::processEstimated(ChannelData chunk, bool hasTrigger, double triggerTime)
{
    const int mode = operationMode();
    // A chunk waits only if there is something to wait for: cutting is switched on, the mode is
    // windowed and the chunk has a trigger to match with an estimate.
    const bool holdBack =
        m_postAcquisitionCut && m_measurementMode == 0 && hasTrigger && isCuttingMode(mode);
    if (holdBack) {
        m_pendingChunks.emplace(triggerTime, PendingChunk{std::move(chunk), m_clock.elapsed()});
        // Chunks that come after their estimate go straight through here. Those with the same
        // trigger leave in the order they arrived, as the multimap keeps equal keys in insertion
        // order.
        if (m_testVoltageEstimates.count(triggerTime) > 0) {
            for (ChannelData& item : takePending(triggerTime))
                publishChunk(std::move(item));
        }
        if (!m_pendingChunks.empty() && !m_pendingTimer->isActive())
            m_pendingTimer->start();
        return;
    }

    // A chunk that does not have to wait also ends the waiting of all others, which go out after
    // it, ordered by trigger time.
    publishChunk(std::move(chunk));
    if (m_pendingChunks.empty())
        return;
    std::multimap<double, PendingChunk> waiting;
    // Publishing emits signals whose receivers may call back into the wrapper, so the loop below
    // walks a local map and not the member.
    waiting.swap(m_pendingChunks);
    m_pendingTimer->stop();
    for (auto& entry : waiting)
        publishChunk(std::move(entry.second.chunk));
}

std::vector<ChannelData> CorvaneWrapper_v2::takePending(double triggerTime)
{
    std::vector<ChannelData> taken;
    // Trigger times are compared as exact doubles, so only chunks whose time came from the same
    // stamp belong together.
    auto range = m_pendingChunks.equal_range(triggerTime);
    for (auto it = range.first; it != range.second; ++it)
        taken.push_back(std::move(it->second.chunk));
    m_pendingChunks.erase(range.first, range.second);
    return taken;
}

void CorvaneWrapper_v2::releaseTrigger(double triggerTime, const char* reason)
{
    std::vector<ChannelData> released = takePending(triggerTime);
    if (released.empty())
        return;
    qxtLog->warning(Tag, "published without test voltage estimate:", int(released.size()),
                    "chunks of trigger", timeText(triggerTime), reason, AtLine, 109);
    for (ChannelData& chunk : released)
        publishChunk(std::move(chunk));
}

void CorvaneWrapper_v2::releaseEarlierTriggers(double triggerTime)
{
    // The map is sorted by trigger time and each call removes the whole first key, so the loop
    // ends. With chunks waiting at 1.0, 1.0 and 2.0 s, an estimate for 2.0 s releases the two at
    // 1.0 s and keeps the last.
    while (!m_pendingChunks.empty() && m_pendingChunks.begin()->first < triggerTime)
        releaseTrigger(m_pendingChunks.begin()->first, "(a later trigger was estimated)");
    if (m_pendingChunks.empty())
        m_pendingTimer->stop();
}

void CorvaneWrapper_v2::onPendingCheck()
{
    const qint64 now = m_clock.elapsed();
    // The triggers are collected first, because releaseTrigger erases from the map this loop
    // walks. Equal keys lie next to each other, so comparing with the last entry is enough to list
    // each once. One overdue chunk releases all chunks of its trigger.
    std::vector<double> overdue;
    for (const auto& entry : m_pendingChunks) {
        if (now - entry.second.arrival >= m_pendingLimit &&
            (overdue.empty() || overdue.back() != entry.first))
            overdue.push_back(entry.first);
    }
    for (double triggerTime : overdue)
        releaseTrigger(triggerTime, "(waited too long)");
    if (m_pendingChunks.empty())
        m_pendingTimer->stop();
}

void CorvaneWrapper_v2::publishChunk(ChannelData chunk)
{
    ChannelInfo info;
    if (m_device->channelInfo(chunk.channel, info)) {
        double triggerTime = 0.0;
        const bool hasTrigger = triggerTimeOf(chunk, &triggerTime);
        ByteRange kept = ByteRange::of(chunk);
        switch (m_measurementMode) {
        case 0:
            processWindowed(chunk, info, hasTrigger, triggerTime, kept);
            break;
        case 1: {
            // Reached when a chunk comes over the synchronous road or was held back before the
            // mode changed. The three steps run on the calling thread, and finishAveraging does
            // the hand-over, hence the return.
            AveragingJob job;
            job.chunk = std::move(chunk);
            job.info = info;
            prepareAveraging(job);
            AveragingOutcome outcome;
            runAveraging(job, outcome);
            finishAveraging(job, outcome);
            return;
        }
        case 2:
            processPlain(chunk, info);
            break;
        default:
            break;
        }
        // Dropping the data makes handOver discard the chunk, so with this setting the program
        // sees only float channels.
        if (info.type != FloatType && m_onlyFloatChannels) {
            releaseOnPool(std::move(chunk.data));
            chunk = ChannelData();
            kept = ByteRange::of(chunk);
        }
        // A record of 40 MiB cut to 10 MiB is shrunk on the hand-over stage; cut to 200 KiB, it is
        // copied right here. A cleared range needs no copy at all.
        if (!kept.cleared && !kept.isWhole(chunk) && kept.size >= HandingCopyBytes) {
            handOverCut(std::move(chunk), kept);
            return;
        }
        kept.applyTo(chunk);
    }
    handOver(std::move(chunk));
}

void CorvaneWrapper_v2::handOver(ChannelData chunk)
{
    // A chunk without a block is not announced. A chunk with an empty block is, so a record that
    // was cut to nothing still reaches the program as an empty one.
    if (!chunk.data)
        return;
    if (m_handing->pending() == 0) {
        handOverNow(std::move(chunk));
        return;
    }
    // Behind the records whose kept bytes are still being copied, in the order published.
    auto held = std::make_shared<ChannelData>(std::move(chunk));
    const qint64 bytes = held->data->size();
    ++m_handingChunks;
    m_handingBytes += bytes;
    m_handing->submit({}, [this, held, bytes, run = m_run] {
        --m_handingChunks;
        m_handingBytes -= bytes;
        if (run == m_run)
            handOverNow(std::move(*held));
        else
            releaseOnPool(std::move(held->data));
    });
}

void CorvaneWrapper_v2::handOverCut(ChannelData chunk, const ByteRange& kept)
{
    auto held = std::make_shared<ChannelData>(std::move(chunk));
    // Taken before the block shrinks, so that the completion subtracts exactly what is added here.
    const qint64 bytes = held->data->size();
    ++m_handingChunks;
    m_handingBytes += bytes;
    m_handing->submit(
        [held, kept] {
            // The kept bytes move to the front of the record's own block, whose pages are mapped
            // already, and the block gives back its tail: no second block of tens of megabytes
            // faults in. Nothing else touches the chunk until the completion below.
            QByteArray& bytes = *held->data;
            char* start = bytes.data();
            // Source and target can overlap, for example when 30 MiB are kept from offset 10 MiB,
            // so memcpy would not do.
            std::memmove(start, start + kept.first, size_t(kept.size));
            bytes.resize(int(kept.size));
            bytes.squeeze();
        },
        [this, held, bytes, run = m_run] {
            --m_handingChunks;
            m_handingBytes -= bytes;
            if (run == m_run)
                handOverNow(std::move(*held));
            else
                releaseOnPool(std::move(held->data));
        });
}

void CorvaneWrapper_v2::handOverNow(ChannelData chunk)
{
    int token = 0;
    do {
        token = int(quint32(QRandomGenerator64::global()->generate()));
    } while (m_channelDataByToken.contains(token));
    const int channelId = chunk.channel;
    // The chunk is filed before the signal goes out, so a receiver can take it from inside its
    // slot.
    m_channelDataByToken.insert(token, std::move(chunk));
    emit channelDataAvailable(channelId, token);
}

void CorvaneWrapper_v2::estimateTestVoltage(ChannelData& chunk, const ChannelInfo& info,
                                            double triggerTime)
{
    // The chunk moves into the job and comes back below, with processed samples and a corrected
    // time where the measurement got that far.
    TestVoltageJob job = prepareTestVoltage(std::move(chunk), info, triggerTime);
    measureTestVoltage(job);
    applyTestVoltage(job);
    chunk = std::move(job.chunk);
}

CorvaneWrapper_v2::TestVoltageJob CorvaneWrapper_v2::prepareTestVoltage(ChannelData chunk,
                                                                        const ChannelInfo& info,
                                                                        double triggerTime) const
{
    TestVoltageJob job;
    // The size has to be read before the next line moves the chunk away.
    job.bytes = chunk.data ? chunk.data->size() : 0;
    job.chunk = std::move(chunk);
    job.info = info;
    job.triggerTime = triggerTime;
    job.model = m_testVoltage;
    job.findDecay = hvSourceType() == 1;
    job.amplitudeThreshold = float(m_tvAmplitudeThreshold);
    return job;
}

void CorvaneWrapper_v2::measureTestVoltage(TestVoltageJob& job)
{
    ChannelData& chunk = job.chunk;
    const ChannelInfo& info = job.info;
    TestVoltageEstimate& estimate = job.estimate;
    // Returning here leaves measured false, so parameters 2013 to 2015 keep their values.
    if (!job.model || !job.model->model || !isUsable(chunk, info, FloatType))
        return;
    const std::lock_guard<std::mutex> lock(job.model->mutex);
    InterfacePdTestvoltage& model = *job.model->model;
    using namespace PdSignalService;
    const double fs = info.sampleRate;
    if (setParameter(model, 1, fs) != 0) {
        qxtLog->debug(Tag, "Error while setting samplerate", AtLine, 110);
        return;
    }
    const int n = floatCount(chunk);
    float* samples = floatsOf(chunk);
    // The model writes its output over the input, so the program later receives the processed test
    // voltage.
    if (process(model, samples, samples, n) != 0)
        qxtLog->debug(Tag, "Error while processing kernel", AtLine, 111);

    auto read = [&model](int id, const char* failure, int line) {
        double value = 0.0;
        if (result(model, id, &value) != 0) {
            qxtLog->debug(Tag, failure, AtLine, line);
            // Infinity marks a failed reading. As a frequency it keeps m_waitForTestVoltage set
            // and fails the range check in cutToTestVoltageWindow, so nothing is cut by it.
            return std::numeric_limits<double>::infinity();
        }
        return value;
    };
    estimate.amplitude = read(2, "Error while measuring amplitude", 112);
    estimate.frequency = read(1, "Error while measuring frequency", 113);
    estimate.attenuation = read(5, "Error while measuring attenuation", 114);
    double delay = 0.0;
    // The processed samples lag behind the input by this delay, so the record's start moves back
    // by it. The decay time below is built on the corrected start.
    if (result(model, 6, &delay) == 0)
        chunk.time -= delay;
    else
        qxtLog->debug(Tag, "Error while measuring delay", AtLine, 115);

    qxtLog->debug(Tag, "set Frequency:", estimate.frequency, "set Amplitude:", estimate.amplitude,
                  AtLine, 116);
    job.measured = true;

    if (job.findDecay) {
        const float threshold = job.amplitudeThreshold;
        // The voltage was below the threshold from the start, so it counts as decayed at the
        // beginning of the record.
        if (estimate.amplitude < threshold) {
            estimate.decayTime = chunk.time;
        } else {
            std::vector<float> envelope(size_t(n), 0.0f);
            if (currentAmplitude(model, samples, envelope.data(), n) != 0)
                qxtLog->debug(Tag, "Error while processing currentAmplitude", AtLine, 117);
            for (int i = 1; i < n; ++i) {
                if (envelope[size_t(i - 1)] >= threshold && threshold > envelope[size_t(i)]) {
                    // Interpolates between the two samples around the first falling crossing. With
                    // a threshold of 5 and envelope values 7 at sample 99 and 3 at sample 100, o
                    // is 100 - (-2 / -4) = 99.5; at 1000 samples per second that is 0.0995 s after
                    // the start of the record.
                    const double o = i - double(envelope[size_t(i)] - threshold) /
                                             double(envelope[size_t(i)] - envelope[size_t(i - 1)]);
                    if (o > 0)
                        estimate.decayTime = o / info.sampleRate + chunk.time;
                    break;
                }
            }
        }
    }
}

void CorvaneWrapper_v2::applyTestVoltage(const TestVoltageJob& job)
{
    const TestVoltageEstimate& estimate = job.estimate;
    if (job.measured) {
        m_parameterValues.insert(2013, estimate.frequency);
        m_parameterValues.insert(2014, estimate.amplitude);
        m_parameterValues.insert(2015, estimate.attenuation);
        emit parameterChanged({2013, 2014, 2015});
        // One finite frequency ends the waiting for the rest of the run; only start() can set the
        // flag again.
        if (m_waitForTestVoltage)
            m_waitForTestVoltage = !std::isfinite(estimate.frequency);
    }
    // Kept until the next start(), since chunks of this trigger may still arrive and look their
    // window up.
    m_testVoltageEstimates[job.triggerTime] = estimate;
}

void CorvaneWrapper_v2::processWindowed(ChannelData& chunk, const ChannelInfo& info,
                                        bool hasTrigger, double triggerTime, ByteRange& kept)
{
    if (hasTrigger && m_postAcquisitionCut)
        cutToTestVoltageWindow(chunk, info, triggerTime, kept);

    const bool cutting = isCuttingMode(operationMode());
    if (chunk.channel == PdFilteredChannel) {
        // Narrows the range left by the first cut to 0.5 to 50 ms after the trigger: for a trigger
        // at 2 s, from 2.0005 s to 2.05 s. cutChunk has already moved chunk.time, so the offsets
        // still fit.
        if (cutting && hasTrigger && isUsable(kept.size > 0, chunk.channel, info, FloatType))
            cutChunk(chunk, info, triggerTime + 0.0005, triggerTime + 0.05, kept);
        // The emptied chunk has no block, so handOver drops it without announcing it.
        if (m_waitForTestVoltage) {
            releaseOnPool(std::move(chunk.data));
            chunk = ChannelData();
            kept = ByteRange::of(chunk);
        }
        return;
    }
    // The samples below are changed in place.
    kept.applyTo(chunk);
    // The chunk now holds only the kept bytes, so the range starts again as the whole of it; the
    // old offsets would cut a second time.
    kept = ByteRange::of(chunk);
    switch (chunk.channel) {
    case ChargePhase0Channel:
        if (hasTrigger && isUsable(chunk, info, FloatType)) {
            const int n = floatCount(chunk);
            float* samples = floatsOf(chunk);
            // Blanking uses chunk.time to find the trigger in the samples, which is why the cut,
            // which moves that time, has to be applied before.
            if (cutting)
                blankAroundTrigger(samples, n, info.sampleRate, chunk.time, triggerTime);
            PdSignalService::absoluteValues(samples, samples, n);
        }
        break;
    case OverflowChannel:
        // The flag is written for every overflow chunk, so a chunk without overflow clears the
        // true of an earlier one.
        setOverflowFlag(overflowIn(chunk, info, hasTrigger, cutting, triggerTime));
        break;
    default:
        break;
    }
}

bool CorvaneWrapper_v2::overflowIn(ChannelData& chunk, const ChannelInfo& info, bool hasTrigger,
                                   bool blank, double triggerTime) const
{
    bool overflow = false;
    // Only values above 0 count as overflow. With blank set, the samples near the trigger are
    // zeroed in the chunk itself, so the program receives them zeroed too. Without it the trigger
    // time is not used, and callers pass 0.0.
    if (hasTrigger && isUsableBytes(chunk, info)) {
        const int n = chunk.data->size();
        auto* samples = reinterpret_cast<qint8*>(chunk.data->data());
        if (blank)
            blankAroundTrigger(samples, n, info.sampleRate, chunk.time, triggerTime);
        for (int i = 0; i < n && !overflow; ++i)
            overflow = samples[i] > 0;
    }
    return overflow;
}

void CorvaneWrapper_v2::setOverflowFlag(bool overflow)
{
    m_parameterValues.insert(2017, overflow);
    emit parameterChanged({2017});
}

void CorvaneWrapper_v2::cutToTestVoltageWindow(ChannelData& chunk, const ChannelInfo& info,
                                               double triggerTime, ByteRange& kept)
{
    const auto it = m_testVoltageEstimates.find(triggerTime);
    const TestVoltageEstimate estimate =
        it != m_testVoltageEstimates.end() ? it->second : TestVoltageEstimate();
    const double f = estimate.frequency;
    const int mode = operationMode();
    // Written as a negated range so that a NaN frequency fails it as well as 0 or infinity; the
    // chunk then stays uncut.
    if (!(f > 0 && f < 1000) || mode < 0)
        return;
    switch (mode) {
    case 0:
    case 1:
    case 8:
    case 9: {
        // Ten periods from the trigger: at 50 Hz, 0.2 s. A decay time that comes earlier shortens
        // the window.
        double end = triggerTime + 10.0 / f;
        if (std::isfinite(estimate.decayTime) && end > estimate.decayTime)
            end = estimate.decayTime;
        cutChunk(chunk, info, triggerTime, end, kept);
        break;
    }
    case 2:
    case 5:
        // Just under half a period: at 0.1 Hz, 4.9 s after the trigger.
        cutChunk(chunk, info, triggerTime, triggerTime + 0.49 / f, kept);
        break;
    default:
        break;
    }
}

// Narrows the kept range and moves chunk.time, but does not touch the block. At 1000 samples per
// second with 4-byte samples, a record of 2000 bytes starting at 1.0 s and cut to 1.1 to 1.3 s
// drops 100 samples (400 bytes), keeps 200 samples (800 bytes) and then starts at 1.1 s.
void CorvaneWrapper_v2::cutChunk(ChannelData& chunk, const ChannelInfo& info, double start,
                                 double stop, ByteRange& kept) const
{
    const int b = bytesPerSample(info.type);
    if (b == 0) {
        qxtLog->debug(Tag, "unknown datatype", info.type, AtLine, 118);
        return;
    }
    const double fs = info.sampleRate;
    if (!(fs > 0)) {
        qxtLog->debug(Tag, "samplerate invalid", AtLine, 119);
        return;
    }
    const double oldTime = chunk.time;
    const qint64 size = kept.size;
    const double x = std::max(oldTime, start);
    qint64 first = 0;
    qint64 keep = size;
    if (oldTime < x) {
        const qint64 k = qint64((x - oldTime) * fs + 0.5);
        // If the start lies behind the end of the record, everything is skipped, keep becomes 0
        // and the range is cleared below.
        first = std::min<qint64>(k * b, size);
        keep = size - first;
        // Computed from the whole number of samples skipped, not from the requested start, so the
        // time belongs exactly to the first kept sample.
        chunk.time = oldTime + double(k) / fs;
    }
    if (x < stop)
        keep = std::min<qint64>(keep, qint64((stop - x) * fs + 0.5) * b);
    qxtLog->debug(QVariantList{Tag, "Cut Channel:", chunk.channel, "with Arguments start/stop",
                               timeText(x), timeText(stop), "new startindex/samples", first, keep,
                               "timestamp old/new", timeText(oldTime), timeText(chunk.time), AtLine,
                               138});
    if (keep > 0 && x < stop) {
        kept.first += first;
        kept.size = keep;
        return;
    }
    kept = ByteRange{0, 0, true};
    qxtLog->warning(Tag, "Channeldata is empty after cutting", AtLine, 122);
}

// Sets the samples within the fill time before and after the trigger to 0. At 1 MHz, a start at 0
// s, a trigger at 1 ms and a fill of 0.25 ms, that is samples 750 to 1249.
template <typename T>
void CorvaneWrapper_v2::blankAroundTrigger(T* samples, int n, double fs, double startTime,
                                           double triggerTime) const
{
    double fill = 0.0;
    switch (hvSourceType()) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
        fill = 0.00025;
        break;
    case 1:
        fill = 0.00075;
        break;
    default:
        break;
    }
    // A finite gating time from the settings replaces the default of the HV source, and 0 switches
    // the blanking off. A negative or NaN value leaves the default, which is 0 for an unknown
    // source.
    if (m_gatingTime >= 0 && std::isfinite(m_gatingTime))
        fill = m_gatingTime;
    qxtLog->debug(Tag, "Timestamps (start/stop Data & Fill):", timeText(startTime), n,
                  timeText(triggerTime - fill), timeText(triggerTime + fill), AtLine, 123);
    if (n <= 0 || !(fill > 0))
        return;
    auto index = [&](double time) {
        const double position = std::floor((time - startTime) * fs + 0.5);
        // The position is limited while still a double, since converting an out-of-range double to
        // int is undefined. A trigger outside the record therefore gives an empty or shortened
        // range.
        return int(std::min<double>(std::max<double>(position, 0.0), double(n)));
    };
    const int from = index(triggerTime - fill);
    const int to = index(triggerTime + fill);
    for (int i = from; i < to; ++i)
        samples[i] = T(0);
}

void CorvaneWrapper_v2::prepareAveraging(AveragingJob& job)
{
    job.run = m_run;
    job.bytes = job.chunk.data ? job.chunk.data->size() : 0;
    switch (job.chunk.channel) {
    case PdFilteredChannel:
        // The first filtered PD record that arrives during the search ends it. Stopping the timer
        // here, before the averaging has run, keeps onTimerElapsed from halving the level in the
        // meantime.
        if (m_triggerSearchTimer->isActive()) {
            m_triggerSearchTimer->stop();
            job.searchTrigger = true;
            job.gain = m_device->parameterValue(1081).toDouble();
            m_averagingResetTimer->start();
        }
        if (m_adaptiveGain) {
            bool ok = false;
            const double nominal = m_device->parameterValue(2003).toDouble(&ok);
            job.adaptiveGain = true;
            job.nominalCharge = ok ? nominal : std::nan("");
        }
        break;
    case TestVoltageChannel:
        job.calibration = testVoltageCalibration();
        break;
    default:
        break;
    }
}

void CorvaneWrapper_v2::runAveraging(AveragingJob& job, AveragingOutcome& outcome)
{
    using namespace PdSignalService;
    // When run on the stage this works on the job and the outcome, plus the filter, the pulse
    // threshold and the time of the next averaged record, which belong to the stage's work.
    // Everything meant for the GUI thread goes into the outcome for finishAveraging.
    ChannelData& chunk = job.chunk;
    const ChannelInfo& info = job.info;
    switch (chunk.channel) {
    case PdFilteredChannel: {
        const bool usable = isUsable(chunk, info, FloatType);
        const int n = usable ? floatCount(chunk) : 0;
        if (job.searchTrigger) {
            // The one-per-second rhythm below starts again at this record.
            m_nextAveragedPdTime = chunk.time;
            float amplitude = 0.0f;
            if (n < 1 || maxAbsoluteValue(floatsOf(chunk), n, &amplitude) != 0 ||
                !(amplitude > 0)) {
                qxtLog->debug(Tag, "Pd Amplitude estimation failed", AtLine, 124);
            }
            outcome.amplitude = amplitude;
            // Half the amplitude, scaled up by the gain: an amplitude of 0.2 at 20 dB gives 0.2 /
            // (2 * 0.1) = 1. An amplitude of 0 gives level 0, which writeTriggerLevel refuses, so
            // the old level stays.
            outcome.triggerLevel = float(amplitude / (2.0 * std::pow(10.0, -job.gain / 20.0)));
        }
        // Records longer than 1.5 ms, more than 1500 samples at 1 MHz, are searched for several
        // pulses. Shorter ones are averaged as a whole.
        if (n > 0.0015 * info.sampleRate) {
            averagePulses(job, outcome, n);
        } else if (m_averagingFilter) {
            if (n > 0) {
                float* samples = floatsOf(chunk);
                float mean = 0.0f;
                // The first quarter of the record serves as the baseline that is subtracted from
                // all samples.
                if (meanValue(samples, n / 4, &mean) != 0)
                    qxtLog->debug(Tag, "mean value estimation failed", AtLine, 126);
                if (subtractConstant(samples, mean, samples, n) != 0)
                    qxtLog->debug(Tag, "subtracting failed", AtLine, 127);
                if (average(*m_averagingFilter, samples, samples, n) != 0)
                    qxtLog->debug(Tag, "Pd averaging failed", AtLine, 128);
            }
            // One averaged record per second reaches the program.
            if (m_nextAveragedPdTime <= chunk.time) {
                m_nextAveragedPdTime += 1.0;
            } else if (chunk.data) {
                chunk.data = ByteArrayPtr::create();
            }
        }
        break;
    }
    case ChargePhase0Channel:
        if (isUsable(chunk, info, FloatType))
            absoluteValues(floatsOf(chunk), floatsOf(chunk), floatCount(chunk));
        break;
    case TestVoltageChannel:
        if (isUsable(chunk, info, FloatType)) {
            // The mean, scaled by the calibration, becomes the offset that createTestVoltageModel
            // passes to a model of kind 2 at a later start.
            float mean = 0.0f;
            meanValue(floatsOf(chunk), floatCount(chunk), &mean);
            double calibration = job.calibration;
            if (!std::isfinite(calibration))
                calibration = 1.0;
            outcome.testVoltageOffsetFound = true;
            outcome.testVoltageOffset = float(mean * calibration);
        }
        break;
    case OverflowChannel:
        outcome.overflowFound = true;
        // Averaging needs no trigger time for this check, so the trigger counts as present and
        // nothing is blanked.
        outcome.overflow = overflowIn(chunk, info, true, false, 0.0);
        break;
    default:
        break;
    }
}

void CorvaneWrapper_v2::finishAveraging(AveragingJob& job, const AveragingOutcome& outcome)
{
    // A chunk of an earlier run was counted as dropped when this run started.
    if (job.run != m_run)
        return;
    // Level, charge factor, offset and overflow flag are set before the chunk is handed over, so a
    // receiver of the chunk already sees the values found with it.
    if (job.searchTrigger) {
        qxtLog->debug(Tag, "set triggerlevel", outcome.triggerLevel, "amplitude", outcome.amplitude,
                      "by gain [dB]", job.gain, AtLine, 125);
        writeTriggerLevel(outcome.triggerLevel);
    }
    if (outcome.chargeFactorFound) {
        const int result = setParameterValue(2016, outcome.chargeFactor);
        emit parameterChanged({2016});
        qxtLog->debug(Tag, "Set Charge to Voltagefactor to", outcome.chargeFactor * 1e-9, result,
                      AtLine, 130);
    }
    if (outcome.testVoltageOffsetFound)
        m_testVoltageOffset = outcome.testVoltageOffset;
    if (outcome.overflowFound)
        setOverflowFlag(outcome.overflow);
    if (job.info.type != FloatType && m_onlyFloatChannels)
        job.chunk = ChannelData();
    handOver(std::move(job.chunk));
}

void CorvaneWrapper_v2::averagePulses(AveragingJob& job, AveragingOutcome& outcome, int n)
{
    using namespace PdSignalService;
    ChannelData& chunk = job.chunk;
    const ChannelInfo& info = job.info;
    const double fs = info.sampleRate;
    // At 1 MHz a window has 800 samples, begins 400 before the rising edge, and the search rests
    // for 900 after it.
    const int window = int(fs * 0.0008);
    const int skip = int(fs * 0.0009);
    const int pre = int(fs * 0.0004);
    float* samples = floatsOf(chunk);

    // A threshold of 0 means that this run has none yet. It becomes half the peak of the first
    // long record and then holds for the run; if no peak was found it stays 0 and the next record
    // tries again.
    if (m_pulseThreshold <= 0) {
        float amplitude = 0.0f;
        if (maxAbsoluteValue(samples, n, &amplitude) != 0 || !(amplitude > 0))
            qxtLog->debug(Tag, "Pd Amplitude estimation failed", AtLine, 129);
        m_pulseThreshold = amplitude * 0.5f;
        const double k = std::abs(amplitude / job.nominalCharge);
        // Rejects the infinity from a nominal charge of 0 and the NaN from an unknown one. As an
        // example, 0.5 V at 1e-9 C gives 5e8 V/C.
        if (k > 0 && std::isfinite(k) && job.adaptiveGain) {
            outcome.chargeFactorFound = true;
            outcome.chargeFactor = k;
        }
    }
    if (pre < 1)
        qxtLog->debug(Tag, "Triggerparameter failed, maybe samplerate to low", AtLine, 131);

    std::vector<int> starts;
    const float threshold = std::abs(m_pulseThreshold);
    if (n < 1 || skip < 0 || window < 1 || !std::isfinite(m_pulseThreshold)) {
        qxtLog->debug(Tag, "Pd trigger failed", AtLine, 132);
    } else {
        // A pulse starts at a rising edge, the first sample above the threshold after one that
        // is not; after a pulse the search rests for `skip` samples and goes on at the first
        // rising edge after the sample where it rests.
        const std::vector<int> edges = risingEdges(samples, n, threshold);
        int rest = 0;
        // With the 1 MHz sizes, n = 3000 and edges at 1000, 1500 and 2500: the first gives a
        // window from 600 and a rest until 1900, the second is passed over, the third gives a
        // window from 2100 to 2899. The search then ends, as fewer than 900 samples follow.
        for (int change : edges) {
            if (change <= rest)
                continue;
            const int start = change - pre;
            // A window that would reach past either end of the record is left out, but its pulse
            // still starts a rest.
            if (start >= 0 && start + window - 1 < n)
                starts.push_back(start);
            if (change >= n - skip)
                break;
            rest = change + skip;
        }
    }
    if (m_averagingFilter && !starts.empty()) {
        // Each window weighs by its noise level, a median over the window that costs more than
        // the averaging itself: the levels are found for all windows at once on several cores.
        // The average is written over the record's first `window` samples, so a later window
        // reading from there gets its level in turn, from what is there by then.
        std::vector<float> levels(starts.size(), 0.0f);
        // The -1 marks a level that was not found beforehand; the loop further down then calls the
        // average that is given no level.
        std::vector<int> found(starts.size(), -1);
        std::vector<int> early;
        for (size_t k = 0; k < starts.size(); ++k) {
            if (k == 0 || starts[k] >= window)
                early.push_back(int(k));
        }
        QtConcurrent::blockingMap(early, [&](int k) {
            found[size_t(k)] = noiseLevel(samples + starts[size_t(k)], window, &levels[size_t(k)]);
        });
        // The windows are averaged one after another, since the filter carries its state from one
        // to the next. After the last one the first window of the record holds the average.
        for (size_t k = 0; k < starts.size(); ++k) {
            const float* in = samples + starts[k];
            const int status = found[k] == 0
                                   ? average(*m_averagingFilter, in, levels[k], samples, window)
                                   : average(*m_averagingFilter, in, samples, window);
            if (status != 0)
                qxtLog->debug(Tag, "Pd averaging failed", AtLine, 133);
        }
    }
    // At 1 MHz this keeps 800 floats, 3200 bytes.
    const qint64 keep = qint64(std::max(window, 0)) * qint64(sizeof(float));
    if (keep < chunk.data->size()) {
        // Only the averaged window is kept, in a block of its own; giving the record's tens of
        // megabytes back to the system takes a pool thread, not the GUI thread.
        QByteArray record;
        record.swap(*chunk.data);
        *chunk.data = QByteArray(record.constData(), int(keep));
        QThreadPool::globalInstance()->start(new BlockRelease(std::move(record)));
    }
}

void CorvaneWrapper_v2::processPlain(ChannelData& chunk, const ChannelInfo& info)
{
    // No trigger is needed here and nothing is blanked or cut.
    if (chunk.channel == ChargePhase0Channel && isUsable(chunk, info, FloatType))
        PdSignalService::absoluteValues(floatsOf(chunk), floatsOf(chunk), floatCount(chunk));
    else if (chunk.channel == OverflowChannel)
        setOverflowFlag(overflowIn(chunk, info, true, false, 0.0));
}

// --- helpers -------------------------------------------------------------------------------

InterfacePdTestvoltage* CorvaneWrapper_v2::createTestVoltageModel() const
{
    using namespace PdSignalService;
    // Gives a new model that the caller owns, or null for an operation mode without one. An
    // unreadable calibration counts as a factor of 1.
    double x = testVoltageCalibration();
    if (!std::isfinite(x))
        x = 1.0;
    const int mode = operationMode();
    int kind = -1;
    switch (mode) {
    case 0:
    case 1:
    case 8:
    case 9:
        kind = 0;
        break;
    case 2:
    case 5:
        kind = 1;
        break;
    case 3:
    case 6:
    case 7:
        kind = 2;
        break;
    default:
        return nullptr;
    }
    InterfacePdTestvoltage* model = m_factory(kind);
    if (!model)
        return nullptr;
    // Only this kind takes the offset measured during averaging and a detection threshold of 2.5
    // percent of the calibration: a factor of 200 gives 5.
    if (kind == 2) {
        if (setParameter(*model, 8, m_testVoltageOffset) != 0)
            qxtLog->debug(Tag, "Error while setting amplitude offset", AtLine, 134);
        if (setParameter(*model, 9, std::abs(x) * 0.025) != 0)
            qxtLog->debug(Tag, "Error while setting detection threshold", AtLine, 135);
    }
    if (setParameter(*model, 2, x) != 0)
        qxtLog->debug(Tag, "Error while setting scalefactor", AtLine, 136);
    return model;
}

void CorvaneWrapper_v2::resetAveragingFilter(bool newRun)
{
    // The exchange is queued like a chunk, so chunks submitted before it still use the old filter
    // and later ones the new, and no lock is needed. Only a new run clears the pulse threshold;
    // the resets within a run keep it.
    m_averaging->submit(
        [this, newRun] {
            delete m_averagingFilter;
            m_averagingFilter = PdSignalService::createAveragingFilter();
            if (newRun)
                m_pulseThreshold = 0.0f;
        },
        {});
}

// Emits nothing itself; start() announces the change. The entries are overwritten and not removed,
// so parameterValue keeps answering for these ids without asking the device.
void CorvaneWrapper_v2::resetOwnResults()
{
    // Frequency, amplitude and attenuation of the test voltage hold no value until its model
    // measured them (never, in a mode without one): a 0 would read as a measured 0 V.
    for (int id : {2013, 2014, 2015})
        m_parameterValues.insert(id, QVariant());
    m_parameterValues.insert(2017, false);
}

void CorvaneWrapper_v2::writeTriggerLevel(float level)
{
    // The device takes the level as given; a level of 0, a negative or an endless one would
    // trigger on noise or never.
    if (!std::isfinite(level) || !(level > 0)) {
        qxtLog->warning(Tag, "Pd Amplitude estimation failed, trigger level not set", level, AtLine,
                        137);
        return;
    }
    // The wrapper has no entry for 1049, so this goes on to the device.
    setParameterValue(1049, level);
}

// Gives -1 for a missing or unreadable value, which the switches over the mode treat like any
// unlisted mode: no cut and no model.
int CorvaneWrapper_v2::operationMode() const
{
    bool ok = false;
    const QVariant value = m_device->parameterValue(2001);
    const int mode = value.toInt(&ok);
    return value.isValid() && ok ? mode : -1;
}

// Gives -1 when unreadable; blankAroundTrigger then has no default fill and no decay time is
// looked for.
int CorvaneWrapper_v2::hvSourceType() const
{
    bool ok = false;
    const QVariant value = m_device->parameterValue(1178);
    const int type = value.toInt(&ok);
    return value.isValid() && ok ? type : -1;
}

double CorvaneWrapper_v2::testVoltageCalibration() const
{
    const QVariant value = m_device->parameterValue(1123);
    if (value.type() == QVariant::ByteArray && value.toByteArray().size() == 8)
        return qFromLittleEndian<double>(value.toByteArray().constData());
    bool ok = false;
    const double x = value.toDouble(&ok);
    return value.isValid() && ok ? x : std::nan("");
}
