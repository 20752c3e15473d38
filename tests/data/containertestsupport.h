#pragma once

// Helpers of the data container, job and parameter tests: a log capture, a backend that counts
// what happens to it, jobs that run a function on the background worker, and channel fixtures.

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "data/channels/nullbackend.h"
#include "data/channels/typedchannel.h"
#include "data/jobs/abstractjob.h"
#include "devices/interface/channeldata.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <cstring>
#include <functional>

// Collects every log line while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker locker(&mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    QStringList messages() const
    {
        QMutexLocker locker(&mutex());
        return lines();
    }
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& line : messages())
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    bool contains(const QString& part) const { return count(part) > 0; }
    void clear()
    {
        QMutexLocker locker(&mutex());
        lines().clear();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker locker(&mutex());
        lines().append(text);
    }

    QtMessageHandler m_previous = nullptr;
};

// A memory-only backend that counts its instances and records what it is asked to free, read
// and write; it can refuse to store.
class CountingBackend : public NullBackend
{
public:
    explicit CountingBackend(const ChannelKey& key = ChannelKey(), bool releasable = true)
        : NullBackend(key, releasable, 0)
    {
        ++constructed;
    }
    ~CountingBackend() override { ++destroyed; }

    bool free(const Timespan& timespan) override
    {
        freed.append(timespan);
        return NullBackend::free(timespan);
    }
    bool read(const Timespan& timespan) override
    {
        reads.append(timespan);
        return NullBackend::read(timespan);
    }
    bool write(const Timespan& timespan) override
    {
        writes.append(timespan);
        return !failWrite && NullBackend::write(timespan);
    }

    static inline std::atomic<int> constructed{0};
    static inline std::atomic<int> destroyed{0};
    QList<Timespan> freed;
    QList<Timespan> reads;
    QList<Timespan> writes;
    bool failWrite = false;
};

// A job that runs a function; lets tests act on the worker thread, where channels live.
class FunctionJob : public AbstractJob
{
public:
    explicit FunctionJob(std::function<bool(FunctionJob*)> function)
        : m_function(std::move(function))
    {}
    bool execute() override { return m_function(this); }

private:
    std::function<bool(FunctionJob*)> m_function;
};

inline BackgroundWorker* worker()
{
    return CoreContext::instance()->backgroundWorker();
}

// The bound is for a worker that hangs: a save of a measurement's records beside a full build
// and the rest of the suite (load near 50 on 16 cores) has taken longer than 20 s.
inline bool waitForWorker()
{
    return worker()->waitForIdle(60000);
}

// Runs the function on the worker thread and waits until it and everything queued before it
// has run.
inline void inWorker(const std::function<void()>& function)
{
    CoreContext::instance()->addJob(new FunctionJob([function](FunctionJob*) {
        function();
        return true;
    }));
    QVERIFY(waitForWorker());
}

inline ChannelInfo floatInfo(int id = -1, const QString& name = QStringLiteral("Voltage"),
                             int phaseId = 0)
{
    ChannelInfo info;
    info.id = id;
    info.name = name;
    info.type = 2;
    info.semantic = 3;
    info.phaseId = phaseId;
    info.sampleRate = 100.0;
    return info;
}

// n float samples with the value `value`, from begin.
inline ChannelData floatDelivery(double begin, int samples, float value = 1.0f)
{
    QByteArray bytes(samples * int(sizeof(float)), 0);
    auto* values = reinterpret_cast<float*>(bytes.data());
    for (int i = 0; i < samples; ++i)
        values[i] = value;
    ChannelData data;
    data.time = begin;
    data.data = makeSharedByteArray(bytes);
    return data;
}

// A float chunk over the span with `samples` elements.
inline ChunkPtr floatChunk(const Timespan& span, int samples = 10)
{
    return createChunk<FloatChunk>(span, makeSharedByteArray(QByteArray(samples * 4, 0)),
                                   Metadata());
}
