#pragma once

// The program's side of an import, as the program's importer treats a data-exchange plugin:
// it loads the built module from a "plugins/dataExchange" folder, creates the import session
// and both readers, reloads the readers on every configuration change (resetting the session
// when either load fails), answers the session's configuration requests from a table, and
// takes every announced chunk by its token at once. Every signal of the session is recorded in
// order with its arguments. It uses only the exchange interfaces, never the program's importer.

#include "devices/interface/channeldata.h"
#include "exchange/cablereaderinterface.h"
#include "exchange/dataexchangeplugininterface.h"
#include "exchange/dataimportsession.h"
#include "exchange/taskreaderinterface.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPluginLoader>
#include <QString>
#include <QVariant>

#include <memory>

namespace OndixHarness {

inline QString builtModule()
{
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/dataExchange/libondiximporter.so");
}

// Copies the built module (or the one named) into folder/plugins/dataExchange; the path of the
// copy, empty when that fails.
inline QString installModule(const QString& folder, const QString& from = QString())
{
    const QString target = QDir(folder).filePath(QStringLiteral("plugins/dataExchange"));
    if (!QDir().mkpath(target))
        return QString();
    const QString module = QDir(target).filePath(QStringLiteral("libondiximporter.so"));
    if (!QFile::exists(module) && !QFile::copy(from.isEmpty() ? builtModule() : from, module))
        return QString();
    return module;
}

struct Event
{
    QString name;
    QVariantList arguments;
};

struct Chunk
{
    int measurementId = 0;
    int channelId = 0;
    int token = 0;
    bool taken = false;
    // A second take of the same token.
    bool takenTwice = false;
    ChannelData data;
};

class ImportHarness
{
public:
    explicit ImportHarness(const QString& modulePath)
        : m_loader(modulePath)
    {
        plugin = qobject_cast<DataExchangePluginInterface*>(m_loader.instance());
        if (!plugin)
            return;
        m_owner = std::make_unique<QObject>();
        session = plugin->createImportSession(m_owner.get());
        if (!session)
            return;
        cables = plugin->createCableReader(session);
        tasks = plugin->createTaskReader(session);
        connectSession();
    }
    ~ImportHarness()
    {
        // The session and its readers go before the module could.
        m_owner.reset();
    }
    ImportHarness(const ImportHarness&) = delete;
    ImportHarness& operator=(const ImportHarness&) = delete;

    bool isReady() const { return plugin && session && cables && tasks; }
    QString errorString() const { return m_loader.errorString(); }

    // The events of that name, in order.
    QList<Event> eventsNamed(const QString& name) const
    {
        QList<Event> found;
        for (const Event& event : events) {
            if (event.name == name)
                found << event;
        }
        return found;
    }
    // The measurement-data answers (finished or failed) for the id.
    int answersFor(int id) const { return m_answers.value(id); }
    QList<Chunk> chunksOf(int id) const
    {
        QList<Chunk> found;
        for (const Chunk& chunk : chunks) {
            if (chunk.measurementId == id)
                found << chunk;
        }
        return found;
    }

    DataExchangePluginInterface* plugin = nullptr;
    DataImportSession* session = nullptr;
    CableReaderInterface* cables = nullptr;
    TaskReaderInterface* tasks = nullptr;

    QList<Event> events;
    QList<Chunk> chunks;
    // What the program's configuration holds, under "group/key".
    QHash<QString, QVariant> configuration;
    // The results of the reader loads after each configuration change: cable, task.
    QList<QPair<bool, bool>> loads;

private:
    void record(const QString& name, const QVariantList& arguments)
    {
        events.append({name, arguments});
        // Counted as they come: a wait for the answers asks often.
        if (name == QLatin1String("finished") || name == QLatin1String("failed"))
            ++m_answers[arguments.value(0).toInt()];
    }

    void connectSession()
    {
        QObject* owner = m_owner.get();
        QObject::connect(session, &DataImportSession::configurationChanged, owner, [this] {
            record(QStringLiteral("configurationChanged"), {});
            // Both loads, even when the first fails.
            const bool cableLoaded = cables->load();
            const bool taskLoaded = tasks->load();
            loads.append({cableLoaded, taskLoaded});
            record(QStringLiteral("loaded"), {cableLoaded, taskLoaded});
            if (!cableLoaded || !taskLoaded)
                session->reset();
        });
        QObject::connect(session, &DataImportSession::measurementDataRequestAccepted, owner,
                         [this](int id, int type) {
                             record(QStringLiteral("accepted"), {id, type});
                         });
        QObject::connect(session, &DataImportSession::measurementDataRequestFinished, owner,
                         [this](int id, int type) {
                             record(QStringLiteral("finished"), {id, type});
                         });
        QObject::connect(session, &DataImportSession::measurementDataRequestFailed, owner,
                         [this](int id, int type) {
                             record(QStringLiteral("failed"), {id, type});
                         });
        QObject::connect(
            session, &DataImportSession::cableDataAvailable, owner,
            [this](const QUuid& id) { record(QStringLiteral("cableDataAvailable"), {id}); });
        QObject::connect(
            session, &DataImportSession::channelDataAvailable, owner,
            [this](int measurementId, int channelId, int token) {
                record(QStringLiteral("channelDataAvailable"), {measurementId, channelId, token});
                Chunk chunk;
                chunk.measurementId = measurementId;
                chunk.channelId = channelId;
                chunk.token = token;
                chunk.taken = tasks->takeChannelData(measurementId, token, &chunk.data);
                ChannelData again;
                chunk.takenTwice = tasks->takeChannelData(measurementId, token, &again);
                chunks.append(chunk);
            });
        QObject::connect(session, &DataImportSession::requestConfigurationValue, owner,
                         [this](const QString& name, const QString& key) {
                             record(QStringLiteral("requestConfigurationValue"), {name, key});
                             emit session->configurationValueChanged(
                                 name, key, configuration.value(name + QLatin1Char('/') + key));
                         });
        QObject::connect(session, &DataImportSession::changeConfigurationValue, owner,
                         [this](const QString& name, const QString& key, const QVariant& value) {
                             record(QStringLiteral("changeConfigurationValue"), {name, key, value});
                             configuration.insert(name + QLatin1Char('/') + key, value);
                         });
    }

    QPluginLoader m_loader;
    std::unique_ptr<QObject> m_owner;
    QHash<int, int> m_answers;
};

} // namespace OndixHarness
