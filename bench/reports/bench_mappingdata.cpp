// The mapping section over a task of 100,000 located PD events on three phases, read from the
// channel files: MappingGenerator::computeMappingData for one entry (all phases, no upper
// voltage limit), the default template's eight entries together with the mapping of the stored
// records (read once per print and reused, and read per entry as a comparison), and the CSV
// output (MappingGenerator::writeMapping into a CsvDataSource and its write) of every event.
// The task is written once per process and reused by every benchmark.
#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/jobs/abstractjob.h"
#include "data/parameters/parameterhelper.h"
#include "db/cablerepository.h"
#include "db/databasemanager.h"
#include "db/segmentdescriptionentity.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "processing/mapping/mappingeventcontainer.h"
#include "reports/csvdatasource.h"
#include "reports/mappinggenerator.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "reports/reporttemplate.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include "onworker.h"
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr int EventCount = 100000;
constexpr double Uo = 12000.0;

CoreContext* core()
{
    return CoreContext::instance();
}

// A stored cable of three phases of 1000 m with a joint in the middle, registered.
Cable* storeCable()
{
    Db::DatabaseManager* db = core()->databaseManager();
    CableManager* cables = core()->cableManager();
    Db::CableEntity cable = db->cableRepository()->createCable(QUuid::createUuid());
    cable.setVoltage(Uo);
    const SegmentDescription* section =
        cables->segmentDescription(Db::SegmentDescriptionEntity::UnknownCablePieceId);
    const SegmentDescription* joint =
        cables->segmentDescription(Db::SegmentDescriptionEntity::UnknownJointId);
    if (!section || !joint)
        return nullptr;
    for (unsigned int phase = 0; phase < 3; ++phase) {
        const SegmentDescription* layout[] = {section, joint, section};
        for (unsigned int i = 0; i < 3; ++i) {
            Db::SegmentEntity& segment = cable.createSegment(phase, QUuid::createUuid());
            segment.setIndex(i);
            segment.setLength(layout[i] == joint ? 0.0 : 500.0);
            segment.setDetail(layout[i]->entity());
        }
    }
    if (!db->cableRepository()->add(cable) || !db->cableRepository()->save(cable))
        return nullptr;
    return cables->registerCable(db->cableRepository()->cable(cable.id()));
}

// Events of a field measurement: PD sites at a few places (most events) and scattered false
// locations, test voltages from 0.2 to 1.8 Uo, both polarities, some classified by the operator.
QList<PdLocEvent> eventsOf(int phase, int begin, int count)
{
    QList<PdLocEvent> events;
    events.reserve(count);
    const double sites[] = {120.0, 480.0, 505.0, 870.0};
    for (int i = begin; i < begin + count; ++i) {
        PdLocEvent e;
        const double time = 1e-3 + 1e-5 * i;
        e.setTime(time);
        e.setSecondTime(time + 2e-6);
        const bool scattered = i % 5 == 0;
        const double position =
            scattered ? double((i * 7919) % 1000) : sites[(i + phase) % 4] + (i % 7) * 0.5;
        e.setPosition(position);
        e.setDistanceFromFarEnd(1000.0 - position);
        const double charge = 1e-11 * (1 + (i * 31) % 400);
        e.setAmplitude(i % 3 == 0 ? -charge : charge);
        e.setSecondAmplitude(charge / 3.0);
        e.setTestVoltage(Uo * (0.2 + 1.6 * double(i % 1000) / 1000.0));
        e.setClassFlags(i % 50 == 0 ? (0x8 | 0x4) : 0x4);
        e.setOperationMode(3);
        e.clearPadding();
        events.append(e);
    }
    return events;
}

struct Scene
{
    Report* report = nullptr;
    Task* task = nullptr;
    Cable* cable = nullptr;
};

// Started once per process on a data folder of its own: the core, a cable, a task of two voltage
// tests with PD event channels on three phases (100,000 events in all, in the channel files and
// not in memory) and a report of that task.
const Scene& scene()
{
    static QTemporaryDir home;
    static QTemporaryDir folder;
    static const Scene built = [] {
        Scene s;
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        GlobalConfiguration::instance()->setDataPath(folder.path());
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices"));
        if (!core()->init())
            return s;
        Cable* cable = storeCable();
        Task* task = cable ? core()->taskManager()->createTask() : nullptr;
        if (!task)
            return s;
        task->setCableId(cable->id());
        if (!core()->taskManager()->saveTask(task))
            return s;
        QDir(GlobalConfiguration::instance()->dataPath()).mkpath(task->taskPath());

        const ManagedDeviceUuid device{QUuid::createUuid()};
        QList<QPair<Measurement*, ChannelKey>> channels;
        const int semantics[] = {4, 7};
        for (int m = 0; m < 2; ++m) {
            Measurement* measurement = task->addNewMeasurement();
            if (!measurement)
                return s;
            measurement->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(m));
            measurement->setSemantic(semantics[m]);
            for (int phase = 0; phase < 3; ++phase) {
                ChannelInfo info;
                info.id = 60 + phase;
                info.name = QStringLiteral("PD events %1").arg(phase);
                info.type = 3;
                info.semantic = 10001;
                info.phaseId = phase;
                AbstractChannel* channel = measurement->addChannel(info, device);
                if (!channel)
                    return s;
                channels.append({measurement, channel->key()});
                ParameterInfo voltage;
                voltage.id = 7000 + m * 10 + phase;
                voltage.semantic = 5;
                voltage.phaseId = phase;
                voltage.channelId = -1;
                voltage.baseunit = QStringLiteral("V");
                voltage.name = QStringLiteral("Test voltage");
                ParameterHelper::addOrSetParameter(measurement, voltage, device,
                                                   QVariant(Uo * (1.0 + 0.5 * m)));
            }
        }
        core()->backgroundWorker()->drain(600000);
        const int perChannel = EventCount / channels.size();
        onWorker([&] {
            int begin = 0;
            for (const auto& entry : channels) {
                auto* events = dynamic_cast<PdEventChannel*>(
                    entry.first->data()->channel(entry.second).data());
                const int count = entry == channels.last() ? EventCount - begin : perChannel;
                for (int done = 0; events && done < count; done += 20000)
                    events->addEvents(eventsOf(entry.second.id - 60, begin + done,
                                               std::min(20000, count - done)));
                begin += count;
            }
        });
        core()->backgroundWorker()->drain(600000);
        onWorker([&] {
            for (const auto& entry : channels)
                for (const AbstractChannelPtr& channel : entry.first->data()->channels()) {
                    channel->free(InfiniteTimespan);
                    channel->freeCache(true);
                }
        });

        Report* report = core()->reportManager()->createReport(QUuid());
        if (!report || !report->addCable(cable) || !report->addTask(task) ||
            !core()->reportManager()->saveReport(report))
            return s;
        core()->backgroundWorker()->drain(600000);
        s.report = report;
        s.task = task;
        s.cable = report->cable(cable->id());
        return s;
    }();
    return built;
}

void useTemplate(ReportTemplate* t)
{
    QScopedPointer<ReportTemplate> owned(t);
    scene().report->setTemplate(*owned);
    core()->backgroundWorker()->drain(60000);
}

// One entry: every phase, no upper voltage limit, the default template's class filter; read
// from the channel files as the entry of a print without reuse does.
void BM_MappingDataEntry(benchmark::State& state)
{
    const Scene& s = scene();
    if (!s.report) {
        state.SkipWithError("scene not built");
        return;
    }
    MappingGenerator generator;
    int accepted = 0;
    for (auto _ : state)
        onWorker([&] {
            double largestSet = 0.0;
            const std::unique_ptr<MappingEventContainer> mapping = generator.computeMappingData(
                largestSet, *s.task, *s.cable, {0, 1, 2}, QVariant(0.0), QVariant(-1.0), 36);
            accepted = 0;
            for (int phase : mapping->phases())
                accepted += mapping->mappingEventsOfPhase(phase).size();
        });
    state.counters["accepted"] = accepted;
    if (accepted == 0)
        state.SkipWithError("empty mapping");
}
BENCHMARK(BM_MappingDataEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The mappings of one default-template print: the stored records' mapping and the eight
// entries of the two rows (0 to 1 Uo, 0 Uo to no limit; all phases, L1, L2, L3). Argument 1 reads
// the events once and reuses them, as the section does; 0 reads them for every entry.
void BM_MappingDataDefaultTemplate(benchmark::State& state)
{
    const Scene& s = scene();
    if (!s.report) {
        state.SkipWithError("scene not built");
        return;
    }
    const bool reuse = state.range(0) != 0;
    struct Entry
    {
        QSet<int> phases;
        double min;
        double max;
        int mask;
    };
    QList<Entry> entries{{{0, 1, 2}, 0.0, -1.0, 0x17F}};
    for (double max : {Uo, -1.0})
        for (const QSet<int>& phases : {QSet<int>{0, 1, 2}, {0}, {1}, {2}})
            entries.append({phases, 0.0, max, 36});
    MappingGenerator generator;
    for (auto _ : state)
        onWorker([&] {
            MappingGenerator::EventCache cache;
            for (const Entry& e : entries) {
                double largestSet = 0.0;
                const std::unique_ptr<MappingEventContainer> mapping = generator.computeMappingData(
                    largestSet, *s.task, *s.cable, e.phases, QVariant(e.min), QVariant(e.max),
                    e.mask, reuse ? &cache : nullptr);
                benchmark::DoNotOptimize(mapping->phases());
            }
        });
    state.counters["entries"] = entries.size();
    state.counters["perEntry"] =
        benchmark::Counter(double(entries.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_MappingDataDefaultTemplate)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The CSV output: the CSV template (one row, all phases and L1 to L3, every class but the
// operator's rejected and the sensitivity check) lists every accepted event once, under its
// phase; the records of all events are replaced first.
void BM_MappingCsv(benchmark::State& state)
{
    const Scene& s = scene();
    if (!s.report) {
        state.SkipWithError("scene not built");
        return;
    }
    useTemplate(ReportTemplate::createCsvTemplate());
    QTemporaryDir dir;
    MappingGenerator generator;
    int rows = 0;
    bool written = true;
    for (auto _ : state) {
        CsvDataSource csv(dir.path());
        onWorker([&] {
            written = generator.writeMapping(csv, *s.report) && csv.write() && written;
            rows = 0;
            for (const ReportDataTable& table : csv.tables())
                rows += table.rows.size();
        });
    }
    state.counters["rows"] = rows;
    state.counters["rowsPerSecond"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    if (!written || rows == 0)
        state.SkipWithError("no CSV rows");
}
BENCHMARK(BM_MappingCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
