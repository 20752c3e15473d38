/*
 * Script functions run a Python child process and turn its output into JSON, the makers pack plain
 * structs into shared byte arrays for chunks, and captured log messages are read back from the
 * object that stored them. Script failures come back as empty objects or exit code -1, so the
 * calling test has to check for them. MessageCapture and FileSizeLimit change state of the whole
 * process in the constructor and put it back in the destructor, so they belong in the narrowest
 * scope that needs them.
 */
#pragma once

// Shared pieces of the storage tests: a log capture, the reference script and chunk makers.

#include "data/channels/chunk.h"
#include "processing/pdanalysis/pdlocevent.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// Collects every message while it lives; the messages still reach the previous handler.
class MessageCapture
{
public:
    MessageCapture()
    {
        // The pointer is set before the handler goes in, so the first message already finds its
        // object. There is one pointer and no stack, so only one capture may live at a time.
        instance() = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }

    bool contains(const QString& text) const
    {
        QMutexLocker lock(&m_mutex);
        for (const QString& message : m_messages)
            if (message.contains(text))
                return true;
        return false;
    }
    // The messages that contain all the given texts.
    bool containsAll(const QStringList& texts) const
    {
        QMutexLocker lock(&m_mutex);
        for (const QString& message : m_messages) {
            // All texts must occur in one and the same message; matches spread over two messages
            // do not count.
            bool all = true;
            for (const QString& text : texts)
                all = all && message.contains(text);
            if (all)
                return true;
        }
        return false;
    }
    QStringList messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_messages.clear();
    }

private:
    static MessageCapture*& instance()
    {
        static MessageCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (MessageCapture* capture = instance()) {
            {
                // The lock ends before the message is passed on, so the previous handler runs
                // without this non-recursive mutex being held.
                QMutexLocker lock(&capture->m_mutex);
                capture->m_messages.append(text);
            }
            if (capture->m_previous)
                capture->m_previous(type, context, text);
        }
    }

    mutable QMutex m_mutex;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};

namespace StorageTest {

inline QString referenceScript()
{
    return QStringLiteral(CORVANE_TEST_SOURCE_DIR "/channelfile_ref.py");
}

struct ScriptResult
{
    // Stays -1 when python3 is not found, the run takes over 60 seconds or the script crashes.
    int exitCode = -1;
    QString output;
};

inline ScriptResult runReference(const QStringList& arguments)
{
    ScriptResult result;
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        return result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(python, QStringList{referenceScript()} + arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// The reference script's fixtures in a fresh folder below the working folder; the manifest.
inline QJsonObject writeFixtures(const QString& folder)
{
    // Whatever the folder held is deleted first, so files of an earlier run cannot pass for new
    // fixtures.
    QDir(folder).removeRecursively();
    const ScriptResult result = runReference({"write", folder});
    if (result.exitCode != 0)
        return {};
    QFile manifest(folder + "/manifest.json");
    if (!manifest.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(manifest.readAll()).object();
}

inline QJsonObject fixture(const QJsonObject& manifest, const QString& name)
{
    for (const QJsonValue& value : manifest.value("fixtures").toArray())
        if (value.toObject().value("name").toString() == name)
            return value.toObject();
    return {};
}

// The reference script's reading of a file: blocks and values, with its list of deviations.
inline QJsonObject dump(const QString& path)
{
    // The exit code is not looked at; output that is not one JSON document gives an empty object.
    const ScriptResult result = runReference({"dump", path});
    return QJsonDocument::fromJson(result.output.toUtf8()).object();
}

inline ByteArrayPtr floatBytes(int count, float start = 0.0f)
{
    // The loop fills every element, so the bytes need no initial value. For count 3 and start 1
    // the samples are 1, 1.5 and 2 in 12 bytes.
    QByteArray bytes(count * int(sizeof(float)), Qt::Uninitialized);
    float* samples = reinterpret_cast<float*>(bytes.data());
    for (int i = 0; i < count; ++i)
        samples[i] = start + 0.5f * float(i);
    return makeSharedByteArray(bytes);
}

inline ChunkPtr floatChunk(const Timespan& span, int count, float start = 0.0f,
                           const Metadata& metadata = Metadata())
{
    return createChunk<FloatChunk>(span, floatBytes(count, start), metadata);
}

using PdChunk = TypedChunk<PdLocEvent, 3>;

inline PdLocEvent pdEvent(double time, double voltage = 12000.0)
{
    PdLocEvent event;
    event.setTime(time);
    event.setAmplitude(time * 2.0);
    event.setTestVoltage(voltage);
    // pdChunk() copies the event as raw bytes, padding included, so the padding has to be set as
    // well.
    event.clearPadding();
    return event;
}

inline ChunkPtr pdChunk(double begin, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const PdLocEvent event = pdEvent(begin + i);
        bytes.append(reinterpret_cast<const char*>(&event), int(sizeof(event)));
    }
    // Events lie one apart and the span ends one past the last: begin 10 and count 3 give events
    // at 10, 11 and 12 in a span from 10 to 13.
    return createChunk<PdChunk>(Timespan(begin, begin + count), makeSharedByteArray(bytes),
                                Metadata());
}

// A lower limit on file sizes for this process while it lives: writes past it fail as on a full
// disk, without a signal.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        // The default action of SIGXFSZ ends the process, so it is ignored before the limit drops.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit moves; the hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        limit.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old;
    void (*m_handler)(int);
};

inline QByteArray readAll(const QString& path)
{
    // A file that cannot be opened and an empty file both give an empty array.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace StorageTest
