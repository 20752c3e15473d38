// Writing and reading "data.keld" for a large export: 5,000 cables of 3 phases with 20 segments
// each between 500 stations. The stations carry no picture, or one of 1 MB each (about 700 MB of
// picture text in the document). Reported: the time of each direction, the document's size, the
// read state (2 when the document is beyond what the JSON parser takes), the cables read and the
// process's peak resident memory.

#include "jsonserializer.h"

#include "exchange/cablenode.h"
#include "exchange/dataexchangenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "benchmain.h"
#include "processmemory.h"
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Cables = 5000;
constexpr int Phases = 3;
constexpr int SegmentsPerPhase = 20;
constexpr int Stations = 500;

// Builds the whole export in memory, 5,000 x 3 x 20 = 300,000 segments, and hands ownership to the
// caller. Stations and segment descriptions are created once and shared by the cables that refer
// to them.
std::unique_ptr<DataExchangeNode> largeTree(int pictureBytes)
{
    auto root = std::make_unique<DataExchangeNode>();
    QList<QSharedPointer<StationNode>> stations;
    // The fixed seed gives the same picture bytes in every run. The ids still differ, as they come
    // from createUuid().
    QRandomGenerator random(7);
    for (int s = 0; s < Stations; ++s) {
        StationRecord record;
        record.uuid = QUuid::createUuid();
        record.location = QStringLiteral("Station %1").arg(s);
        record.city = QStringLiteral("Town");
        if (pictureBytes > 0) {
            QByteArray picture(pictureBytes, Qt::Uninitialized);
            for (char& byte : picture)
                byte = char(random.bounded(256));
            // Base64 turns 3 bytes into 4 characters, so a picture of 1,048,576 bytes becomes
            // 1,398,104 characters, and 500 of them about 700 million. A QString stores two bytes
            // per character, so in memory the text takes twice that.
            record.imageData = QString::fromLatin1(picture.toBase64());
        }
        stations << QSharedPointer<StationNode>::create(record);
    }
    SegmentDescriptionRecord cableType;
    cableType.uuid = QUuid::createUuid();
    cableType.name = QStringLiteral("NA2XS2Y");
    cableType.velocity = 1.7e8;
    SegmentDescriptionRecord jointType;
    jointType.uuid = QUuid::createUuid();
    jointType.name = QStringLiteral("Joint");
    jointType.segmentType = 2;
    const auto cableDescription = QSharedPointer<SegmentDescriptionNode>::create(cableType);
    const auto jointDescription = QSharedPointer<SegmentDescriptionNode>::create(jointType);
    for (int c = 0; c < Cables; ++c) {
        CableRecord record;
        record.uuid = QUuid::createUuid();
        record.number = QStringLiteral("K %1").arg(c);
        record.location = QStringLiteral("Town");
        record.cableType = 2;
        record.length = 1000;
        auto cable = QSharedPointer<CableNode>::create(record);
        // The stations form a ring: cable 0 runs from station 0 to 1, cable 499 from station 499
        // back to 0. Each station ends up with 20 cables, 10 at either end.
        cable->setStationA(stations.at(c % Stations));
        cable->setStationB(stations.at((c + 1) % Stations));
        EvaluationRecord rating;
        for (int phase = 0; phase < Phases; ++phase) {
            QList<RatingValue> values;
            for (int s = 0; s < SegmentsPerPhase; ++s) {
                SegmentRecord segment;
                segment.uuid = QUuid::createUuid();
                segment.phase = phase;
                // Odd positions are joints of length 0. The 10 sections of 100 between them add up
                // to the 1000 set as the cable's length.
                segment.isJoint = s % 2 == 1;
                segment.length = segment.isJoint ? 0 : 100;
                auto node = QSharedPointer<SegmentNode>::create(segment);
                node->setSegmentDescription(segment.isJoint ? jointDescription : cableDescription);
                cable->addSegment(node);
                // The rating value names its segment by id, so it has to use the id generated just
                // above.
                values.append({segment.uuid, 1.0, RatingValue::Segment});
            }
            rating.values.insert(phase, values);
        }
        cable->setEvaluation(QSharedPointer<EvaluationNode>::create(rating));
        root->appendCable(cable);
    }
    return root;
}

void BM_WriteAndReadKeld(benchmark::State& state)
{
    const int pictureBytes = int(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("data.keld"));
    // Built before the timing, but alive throughout, so the peak memory includes this tree as well
    // as the one read back.
    std::unique_ptr<DataExchangeNode> tree = largeTree(pictureBytes);
    double writeMs = 0;
    double readMs = 0;
    int readState = -1;
    int cablesRead = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Without a written document there is nothing to read, so the benchmark ends here.
        if (!JsonSerializer().write(path, *tree)) {
            state.SkipWithError("write failed");
            return;
        }
        writeMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        // The braces are needed: with parentheses this line would declare a function instead of an
        // object.
        JsonSerializer serializer{QString()};
        DataExchangeNode read;
        serializer.read(path, read, JsonSerializer::CableFacet);
        readMs = double(timer.nsecsElapsed()) / 1e6;
        // The outcome of the read is reported and not treated as an error, so a document too large
        // for the parser still yields its figures.
        readState = read.state();
        cablesRead = read.cableIds().size();
    }
    state.counters["write ms"] = writeMs;
    state.counters["read ms"] = readMs;
    state.counters["document MB"] = double(QFileInfo(path).size()) / (1 << 20);
    state.counters["read state"] = readState;
    state.counters["cables read"] = cablesRead;
    // VmHWM is the highest resident size the process has ever reached and never falls. It includes
    // building the tree and any benchmark run earlier in the same process, which is why the case
    // without pictures comes first.
    state.counters["peak MB"] = BenchSupport::processMemoryMb("VmHWM");
}
// One iteration is enough for the counters, since the two times are assigned in the loop and not
// summed.
BENCHMARK(BM_WriteAndReadKeld)->Arg(0)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
