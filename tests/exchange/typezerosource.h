#pragma once

// Shared by the tests that import from the typezero plugin, a source that delivers measurements
// channel by channel (request type 0): the plugin in a folder of the test's own, loaded by the
// exchange manager and steered through its control interface, an importer on it, and the
// source's tasks shaped as a calibration run leaves them (the local cable and station, a report,
// the measurements' semantics, a PD-event channel for the calibrations).

#include "../devices/devicetestsupport.h"
#include "fakeplugins/typezero/typezerocontrol.h"
#include "importtestsupport.h"

#include "data/channels/chunk.h"
#include "data/channels/pdeventchannel.h"
#include "devices/measurement.h"
#include "exchange/channelnode.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/stationnode.h"
#include "processing/pdanalysis/pdlocevent.h"

#include <QPluginLoader>

#include <memory>

namespace ImportTest {

class TypeZeroSource
{
public:
    static inline const QUuid PluginUuid{"{3c1f7e2a-8d44-4b7b-a0de-5f1e9b2c7a10}"};
    static inline const QUuid DeviceUuid{"{3c1f7e2a-8d44-4b7b-a0de-5f1e9b2c7a11}"};
    static constexpr int PdEventChannelId = 50;

    // Loads the plugin; the importer is made by prepare.
    bool start(const QUuid& cableId, const QUuid& stationId)
    {
        m_cableId = cableId;
        m_stationId = stationId;
        m_folder = std::make_unique<FakePluginFolder>(QStringList{"typezero"});
        if (!m_folder->isValid())
            return false;
        m_manager = std::make_unique<DataExchangeManager>(m_folder->path(), nullptr);
        if (!m_manager->initialize())
            return false;
        control = qobject_cast<TypeZeroControl*>(
            QPluginLoader(m_folder->pluginFile("typezero")).instance());
        return control != nullptr;
    }

    // A fresh importer on the plugin's context, the source read and every task of it shaped: the
    // measurements get these node semantics in query order, calibrations a PD-event channel
    // when pdChannels is set.
    bool prepare(int taskCount, const QList<int>& semantics, bool pdChannels = true)
    {
        tasks.clear();
        control->setSource(taskCount, semantics.size());
        wizard = std::make_unique<QObject>();
        importer = std::make_unique<DataImporter>();
        if (!m_manager->selectImportFormat(PluginUuid, importer.get(), nullptr))
            return false;
        ImportContext* ctx = importer->context();
        if (!ctx || !ctx->session || !ctx->taskReader)
            return false;
        ctx->session->setParent(wizard.get());
        TaskReaderInterface* reader = ctx->taskReader;
        if (!reader->load())
            return false;
        Cable* cable = ReportFixture::core()->cableManager()->cable(m_cableId);
        for (const QUuid& id : reader->takeTasks()) {
            const QSharedPointer<TaskNode> task = reader->takeTask(id);
            task->setCable(nodeOf(cable));
            StationRecord station;
            station.uuid = m_stationId;
            task->setStation(QSharedPointer<StationNode>::create(station));
            ReportRecord report;
            report.uuid = QUuid::createUuid();
            task->addChild(QSharedPointer<ReportNode>::create(report));
            QList<int> queries = task->measurementIds();
            std::sort(queries.begin(), queries.end());
            for (int i = 0; i < queries.size(); ++i) {
                const QSharedPointer<MeasurementNode> node = task->measurement(queries.at(i));
                // A source without task identities names its measurements by query id only:
                // only such a record becomes a new measurement.
                MeasurementInfo info = node->info();
                const QUuid container = info.uuid;
                info.semantic = semantics.at(i);
                info.uuid = QUuid();
                info.name.clear();
                node->setInfo(info);
                if ((info.semantic == 1 || info.semantic == 2) && pdChannels) {
                    ChannelInfo events;
                    events.id = PdEventChannelId;
                    events.name = QStringLiteral("Events");
                    events.type = 3;
                    events.semantic = 10001;
                    events.sampleRate = 1.0;
                    node->addChild(
                        QSharedPointer<ChannelNode>::create(container, DeviceUuid, events));
                }
            }
            tasks.append(task);
        }
        return true;
    }

    // The query ids of the measurements of that node semantic, task by task in query order.
    QList<int> queriesOf(int semantic) const
    {
        QList<int> result;
        for (const QSharedPointer<TaskNode>& task : tasks) {
            QList<int> queries = task->measurementIds();
            std::sort(queries.begin(), queries.end());
            for (int query : queries) {
                if (task->measurement(query)->semantic() == semantic)
                    result.append(query);
            }
        }
        return result;
    }

    // Every query id of the source, task by task in query order.
    QList<int> queries() const
    {
        QList<int> result;
        for (const QSharedPointer<TaskNode>& task : tasks) {
            QList<int> ids = task->measurementIds();
            std::sort(ids.begin(), ids.end());
            result += ids;
        }
        return result;
    }

    // Gives the calibration of the query one located event of the class flags, as a calibration
    // run leaves.
    bool addEvent(int queryId, int classFlags)
    {
        Measurement* measurement = importer->measurementForQuery(queryId);
        if (!measurement)
            return false;
        const ChannelKey key(measurement->dataContainerUuid(), ManagedDeviceUuid(DeviceUuid),
                             PdEventChannelId);
        bool added = false;
        const bool ran = GuiTest::runOnWorker([&] {
            auto* channel = dynamic_cast<PdEventChannel*>(measurement->data()->channel(key).data());
            PdLocEvent event;
            event.setTime(0.0002);
            event.setSecondTime(0.0003);
            event.setPosition(120.0);
            event.setAmplitude(1e-9);
            event.setClassFlags(classFlags);
            added = channel && !channel->addEvents({event}).isNull();
        });
        return ran && added;
    }

    // Stages the source's tasks; every calibration with a PD-event channel but those left out
    // gets one event of the class flags (none for a negative value).
    bool stage(int classFlags = 0x04, const QList<int>& leftOut = {})
    {
        if (!importer->prepareTaskImport())
            return false;
        if (classFlags < 0)
            return true;
        for (int query : queriesOf(1) + queriesOf(2)) {
            Measurement* measurement = importer->measurementForQuery(query);
            if (!measurement)
                return false;
            const ChannelKey key(measurement->dataContainerUuid(), ManagedDeviceUuid(DeviceUuid),
                                 PdEventChannelId);
            if (!leftOut.contains(query) && measurement->data()->channel(key) &&
                !addEvent(query, classFlags))
                return false;
        }
        return true;
    }

    // The samples of every float channel of the measurement, by channel id, read (from its
    // files when it is stored) on the worker; a chunk that cannot be read shows as one NaN.
    static QMap<int, QVector<float>> samplesOf(Measurement* measurement)
    {
        const Timespan everything(-1e9, 1e9);
        QMap<int, QVector<float>> result;
        QList<ChannelKey> keys;
        GuiTest::runOnWorker([&] {
            for (const AbstractChannel* channel :
                 static_cast<const Data&>(*measurement->data()).findChannels(2, -1, -1))
                keys.append(channel->key());
        });
        for (const ChannelKey& key : qAsConst(keys))
            measurement->readChannel(key, everything);
        GuiTest::runOnWorker([&] {
            for (const ChannelKey& key : qAsConst(keys)) {
                const AbstractChannel* channel = measurement->data()->findChannel(key);
                if (!channel)
                    continue;
                QVector<float>& samples = result[key.id];
                for (const Chunk* chunk : channel->chunksIn(everything)) {
                    if (!chunk) {
                        samples.append(std::numeric_limits<float>::quiet_NaN());
                        continue;
                    }
                    const auto* floats = static_cast<const FloatChunk*>(chunk);
                    for (int i = 0; i < floats->count(); ++i)
                        samples.append(*floats->element(i));
                }
            }
        });
        return result;
    }

    // Whether channel c of the samples holds exactly the first count samples the plugin gives it.
    static bool holdsSamples(const QMap<int, QVector<float>>& samples, int channelId, int count)
    {
        const QVector<float> values = samples.value(channelId);
        if (values.size() != count)
            return false;
        for (int k = 0; k < count; ++k) {
            if (values.at(k) != float(channelId * 10000 + k))
                return false;
        }
        return true;
    }

    // Waits until the plugin's threads have given every answer and the importer has handled it.
    bool settleAnswers(int timeoutMs = 10000)
    {
        // The plugin's threads first: what they sent reaches the importer before the marker
        // behind.
        return QTest::qWaitFor([this] { return control->answersInFlight() == 0; }, timeoutMs) &&
               settle(timeoutMs);
    }

    // The importer and its session go; the plugin stays loaded.
    void release()
    {
        importer.reset();
        wizard.reset();
    }

    TypeZeroControl* control = nullptr;
    std::unique_ptr<QObject> wizard;
    std::unique_ptr<DataImporter> importer;
    QList<QSharedPointer<TaskNode>> tasks;

private:
    QUuid m_cableId;
    QUuid m_stationId;
    std::unique_ptr<FakePluginFolder> m_folder;
    std::unique_ptr<DataExchangeManager> m_manager;
};

} // namespace ImportTest
