// What the plots and reports read of a measurement recorded from raw charge and test voltage:
// after it was saved and loaded again from its files it must show the same channels, curves and
// parameters as it did live, also those derived channels that are kept in memory only.

#include "../../core/coretestsupport.h"
#include "storedrecording.h"

#include "data/channelhelper.h"

#include "data/channels/parameter.h"
#include "data/channels/typedchannel.h"
#include "data/parameters/parametersemantic.h"
#include "reports/chargevoltagegenerator.h"
#include "viewmodels/plots/chargeplotviewmodel.h"
#include "workertestcase.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using namespace StoredRecording;

const Timespan Everything(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
const Timespan Recorded(0.0, double(Chunks) * ChunkSeconds);

// The channels the charge, voltage, PRPD and VWD plots and the reports read for the phase.
const QList<int>& readSemantics()
{
    static const QList<int> semantics{
        ChannelSemantic::Charge, ChannelSemantic::Voltage,   ChannelSemantic::VoltageAmplitude,
        ChannelSemantic::Phase,  ChannelSemantic::ChargeVwd, ChannelSemantic::VoltageVwd};
    return semantics;
}

// A channel's chunks and samples as a reader finds them; a chunk that cannot be loaded shows as
// a NaN sample.
struct Content
{
    QList<Timespan> spans;
    QVector<float> samples;
};

// Reads the channels as the report pictures do (the read job of the measurement, which derives
// a derived channel again from its source) and takes their content on the worker.
QMap<int, Content> channelContents(Measurement* measurement)
{
    QMap<int, Content> result;
    QList<ChannelKey> keys;
    inWorker([&] {
        for (const int semantic : readSemantics()) {
            for (const AbstractChannel* channel :
                 static_cast<const Data&>(*measurement->data()).findChannels(2, semantic, Phase))
                keys.append(channel->key());
        }
    });
    for (const ChannelKey& key : qAsConst(keys))
        measurement->readChannel(key, Everything);
    inWorker([&] {
        for (const ChannelKey& key : qAsConst(keys)) {
            const AbstractChannel* channel = measurement->data()->findChannel(key);
            if (!channel)
                continue;
            Content& content = result[channel->semantic()];
            content.spans = channel->chunkTimespans();
            for (const Chunk* chunk : channel->chunksIn(Everything)) {
                if (!chunk) {
                    content.samples.append(std::numeric_limits<float>::quiet_NaN());
                    continue;
                }
                const auto* floats = static_cast<const FloatChunk*>(chunk);
                for (int i = 0; i < floats->count(); ++i)
                    content.samples.append(*floats->element(i));
            }
        }
    });
    return result;
}

// Equal sample by sample; the phase is NaN where it is not known, and NaN counts as equal here.
bool sameSamples(const QVector<float>& a, const QVector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i) && !(std::isnan(a.at(i)) && std::isnan(b.at(i))))
            return false;
    }
    return true;
}

// Every parameter of the measurement by semantic, phase, channel and name.
QMap<QString, QVariant> parameterValues(Measurement* measurement)
{
    QMap<QString, QVariant> result;
    inWorker([&] {
        for (const Parameter* parameter :
             static_cast<const Data&>(*measurement->data()).findParameters(3, -1, -1)) {
            const ParameterInfo& info = parameter->parameterInfo();
            result.insert(QStringLiteral("%1 phase %2 channel %3 %4")
                              .arg(info.semantic)
                              .arg(info.phaseId)
                              .arg(info.channelId)
                              .arg(info.name),
                          parameter->value());
        }
    });
    return result;
}

// The charge and voltage curves of the Q(t)/U(t) plot over the recording, once the plot shows
// all three chunks of both.
struct Curves
{
    QVector<QPointF> charge;
    QVector<QPointF> voltage;
    QList<Timespan> chargeChunks;
};

bool showsAllChunks(const ChargePlotViewModel& model, int key)
{
    return model.chargeChunkTimeSpansByKey(key).size() == Chunks &&
           !model.chargeByKey(key).isEmpty() && !model.voltageByKey(key).isEmpty();
}

} // namespace

class TestStoredDerivedChannels : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // The channels kept in files come back as they are; the charge (10000) and voltage (10004)
    // channels are kept in memory only and are derived again from the raw channels on reading.
    void channelsAndParametersAreTheRecordedOnes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("measurement") << 7;
        QTest::newRow("PD inception voltage") << 4;
        QTest::newRow("PD extinction voltage") << 5;
        QTest::newRow("disturbance level") << 6;
        QTest::newRow("calibration of the length") << 2;
    }

    void channelsAndParametersAreTheRecordedOnes()
    {
        QFETCH(int, kind);
        Recording recording;
        Measurement* live = recording.record(kind);
        QVERIFY(live);
        QVERIFY(waitForWorker());
        const QMap<int, Content> recorded = channelContents(live);
        const QMap<QString, QVariant> recordedParameters = parameterValues(live);
        // A calibration derives no phase while it runs.
        const bool calibration = kind == 2;
        for (const int semantic : readSemantics()) {
            const bool empty = recorded.value(semantic).samples.isEmpty();
            QVERIFY2(empty == (calibration && semantic == ChannelSemantic::Phase),
                     qPrintable(QStringLiteral("live channel %1").arg(semantic)));
        }
        QCOMPARE(recorded.value(ChannelSemantic::Charge).spans.size(), Chunks);

        Measurement* stored = recording.saveAndReload(live);
        QVERIFY(stored);
        QVERIFY(waitForWorker());
        const QMap<int, Content> reloaded = channelContents(stored);
        for (const int semantic : readSemantics()) {
            // A stored measurement without phase gets it derived from its raw test voltage when
            // it is loaded: more than live, nothing lost.
            if (recorded.value(semantic).samples.isEmpty())
                continue;
            const QByteArray name = QByteArray::number(semantic);
            QVERIFY2(reloaded.contains(semantic), name.constData());
            QVERIFY2(reloaded.value(semantic).spans == recorded.value(semantic).spans,
                     name.constData());
            QVERIFY2(
                sameSamples(reloaded.value(semantic).samples, recorded.value(semantic).samples),
                name.constData());
        }

        const QMap<QString, QVariant> parameters = parameterValues(stored);
        const QString zeroCrossing = QStringLiteral("%1 ").arg(ParameterSemanticZeroCrossingTime);
        for (auto it = recordedParameters.cbegin(); it != recordedParameters.cend(); ++it) {
            // Found with the phase that the calibration did not derive live.
            if (calibration && it.key().startsWith(zeroCrossing))
                continue;
            QVERIFY2(parameters.contains(it.key()), qPrintable(it.key()));
            QVERIFY2(parameters.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1: %2 live, %3 stored")
                                    .arg(it.key(), it.value().toString(),
                                         parameters.value(it.key()).toString())));
        }
    }

    // The Q(t)/U(t) plot of the stored measurement draws the curves it drew live.
    void chargeVoltagePlotDrawsTheRecordedCurves()
    {
        Recording recording;
        Measurement* live = recording.record();
        QVERIFY(live);
        QVERIFY(waitForWorker());
        Curves recorded;
        {
            ChargePlotViewModel model;
            model.setTask(recording.task.get(), {live}, Phase);
            settle();
            const int key = model.keys().value(0, -1);
            model.setViewTimespan(Recorded, 0.0);
            QTRY_VERIFY_WITH_TIMEOUT(showsAllChunks(model, key), 20000);
            settle();
            recorded = {model.chargeByKey(key), model.voltageByKey(key),
                        model.chargeChunkTimeSpansByKey(key)};
        }

        Measurement* stored = recording.saveAndReload(live);
        QVERIFY(stored);
        ChargePlotViewModel model;
        model.setTask(recording.task.get(), {stored}, Phase);
        settle();
        const int key = model.keys().value(0, -1);
        model.setViewTimespan(Recorded, 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(showsAllChunks(model, key), 20000);
        settle();
        QCOMPARE(model.chargeChunkTimeSpansByKey(key), recorded.chargeChunks);
        QCOMPARE(model.chargeByKey(key), recorded.charge);
        QCOMPARE(model.voltageByKey(key), recorded.voltage);
    }

    // The report's Q(t)/U(t) search finds the stretch at the test-voltage level with the highest
    // charge in the stored measurement as it did live.
    void chargeVoltageReportFindsTheRecordedStretch()
    {
        Recording recording;
        Measurement* live = recording.record();
        QVERIFY(live);
        QVERIFY(waitForWorker());
        ChargeVoltageGenerator generator;
        ChargeVoltageGenerator::SearchResult recorded;
        inWorker([&] { recorded = generator.findTimespan({live}, 9000.0, 11000.0, Phase); });
        QCOMPARE(recorded.measurement, live);

        Measurement* stored = recording.saveAndReload(live);
        QVERIFY(stored);
        QVERIFY(waitForWorker());
        ChargeVoltageGenerator::SearchResult found;
        inWorker([&] { found = generator.findTimespan({stored}, 9000.0, 11000.0, Phase); });
        QCOMPARE(found.measurement, stored);
        QCOMPARE(found.timespan, recorded.timespan);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestStoredDerivedChannels)
#include "tst_storedderivedchannels.moc"
