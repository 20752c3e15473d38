/*
 * Checks a scanned session against the JSON expectations of a written folder, from the measurement
 * list down to the sample bytes. A test passes a session from openFolder to compareMeasurements,
 * which finds the expectation of an entry by its file name and, with load set, gives it to
 * compareLoad; that loads the channels and has compareChannel check them. The QtTest macros return
 * just from the function they stand in, so callers here ask currentTestFailed after a nested
 * comparison and stop there.
 */
#pragma once

// What the importer's own objects hold, against the fixture writer's expectations.

#include "ondixwriter.h"

#include "data/channelhelper.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"
#include "io/channelloader.h"
#include "model/ondixmeasuremententry.h"
#include "session/ondixsession.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace OndixTest {

// The values of the measurement's parameters of that semantic, in the order they were added.
inline QList<double> parameterValues(const OndixImporter::OndixMeasurementEntry& entry,
                                     int semantic)
{
    QList<double> values;
    for (const QSharedPointer<const ParameterNode>& node :
         entry.measurementNode()->childrenOfType<ParameterNode>(false)) {
        if (node->semantic() == semantic)
            values << node->value().toDouble();
    }
    return values;
}

// A missing or non-array value gives an empty list, so an expectation without the key demands that
// the measurement has no such parameters.
inline QList<double> numbersOf(const QJsonValue& list)
{
    QList<double> values;
    for (const QJsonValue& value : list.toArray())
        values << value.toDouble();
    return values;
}

// The loaded channel of that semantic against the writer's samples, bit for bit.
inline void compareChannel(const OndixImporter::OndixMeasurementEntry& entry,
                           const OndixImporter::Io::ChannelLoaderResultData& result, int semantic,
                           const QJsonValue& expected, const QString& file)
{
    ChannelInfo info;
    QVERIFY2(entry.channelInfoBySemantic(semantic, info), qPrintable(file));
    const QByteArray wanted = samplesOf(expected);
    // Checked before the dereference below: value() of an absent id would give a null pointer.
    QVERIFY2(result.channelData.contains(info.id), qPrintable(file));
    const QByteArray& loaded = *result.channelData.value(info.id);
    // Sizes first, so that a truncated or overlong channel is reported with both lengths rather
    // than as a plain difference.
    QCOMPARE(loaded.size(), wanted.size());
    QVERIFY2(
        loaded == wanted,
        qPrintable(QStringLiteral("%1: samples of semantic %2 differ").arg(file).arg(semantic)));
    QCOMPARE(result.channelInfos.value(info.id).id, info.id);
}

inline void compareLoad(const OndixImporter::OndixMeasurementEntry& entry,
                        const QJsonObject& expected, const QString& file)
{
    using namespace OndixImporter::Io;
    const ChannelLoaderResultData result = loadChannels(entry.loadRequest());
    QCOMPARE(result.measurementId, entry.info().id);
    // An absent "split" or "success" reads as false, so a load that should succeed must say so in
    // its expectation.
    QCOMPARE(result.splitPdData, expected.value("split").toBool());
    QVERIFY2(result.success == expected.value("success").toBool(),
             qPrintable(file + QStringLiteral(": ") + result.errorText));
    // Three forms: "open:" plus an ending, a "No sample rate" prefix, or the exact text. Without
    // an "error" key the text is empty, which the last branch then demands of the result.
    const QString error = expected.value("error").toString();
    if (error.startsWith(QLatin1String("open:"))) {
        // The system's own text for a file that does not open, then the file.
        QVERIFY2(result.errorText.endsWith(error.mid(5)), qPrintable(result.errorText));
        // The prefix "open:" has five characters. For "open:a.loc" the text must end in "a.loc"
        // and be longer than those 5 characters, so a bare file name without a reason fails.
        QVERIFY(result.errorText.size() > error.size() - 5);
    } else if (error.startsWith(QLatin1String("No sample rate"))) {
        QVERIFY2(result.errorText.startsWith(error + QStringLiteral(": ")),
                 qPrintable(result.errorText));
    } else {
        QCOMPARE(result.errorText, error);
    }
    const QJsonObject channels = expected.value("channels").toObject();
    if (!result.success) {
        // A failed load may still hold some channels. Their number is bounded here, but their
        // contents are not compared.
        QVERIFY(result.channelData.size() <= channels.size());
        return;
    }
    QCOMPARE(result.channelData.size(), channels.size());
    // Pairs the expectation's keys with the semantics to look up. A new channel kind needs an
    // entry here, or it would be counted above without its samples being compared.
    const QList<QPair<QString, int>> semantics{{"pd", ChannelSemantic::PdRaw},
                                               {"voltage", ChannelSemantic::VoltageRaw},
                                               {"charge", ChannelSemantic::ChargeRaw}};
    for (const auto& channel : semantics) {
        if (!channels.contains(channel.first))
            continue;
        compareChannel(entry, result, channel.second, channels.value(channel.first), file);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(result.voltageZeroCrossingTime, expected.value("zeroCrossingTime").toDouble());
}

// Every measurement the session holds against the writer's list: kind, phase, test voltage,
// rates, time, frequencies, phase voltages and, with load set, the loaded channels.
inline void compareMeasurements(OndixImporter::OndixSession& session, const QJsonObject& expected,
                                bool load = true)
{
    const QList<int> ids = session.measurementIds(0);
    // Compared before the loop, which starts from the session's entries and so would not notice an
    // expected measurement that the scan left out.
    QCOMPARE(ids.size(), expected.value("measurements").toArray().size());
    for (int id : ids) {
        const OndixImporter::OndixMeasurementEntry* entry = session.measurementEntry(id);
        QVERIFY(entry);
        const QString file = QFileInfo(entry->info().path).fileName();
        const QJsonObject wanted = expectedMeasurement(expected, file);
        QVERIFY2(!wanted.isEmpty(), qPrintable(file));
        QCOMPARE(entry->info().id, id);
        QCOMPARE(entry->measurementNode()->semantic(), wanted.value("kind").toInt());
        QCOMPARE(entry->info().phase, wanted.value("phase").toInt());
        QCOMPARE(entry->info().testVoltage, wanted.value("testVoltage").toDouble());
        QCOMPARE(entry->info().pdSampleRate, wanted.value("pdSampleRate").toDouble());
        QCOMPARE(entry->info().sampleRate, wanted.value("sampleRate").toDouble());
        const QDateTime created = entry->measurementNode()->creationTime();
        // Holds for an explicit JSON null. An absent key goes to the other branch, where the empty
        // expected text also matches an invalid time.
        if (wanted.value("createdAt").isNull())
            QVERIFY2(!created.isValid(), qPrintable(file));
        else
            QCOMPARE(created.toString(Qt::ISODate), wanted.value("createdAt").toString());
        QCOMPARE(parameterValues(*entry, 15), numbersOf(wanted.value("frequencies")));
        // Kind 6 keeps its phase voltages under semantic 29, the other kinds under 24. Both lists
        // must agree in order and length.
        const int voltageSemantic = wanted.value("kind").toInt() == 6 ? 29 : 24;
        QCOMPARE(parameterValues(*entry, voltageSemantic),
                 numbersOf(wanted.value("phaseVoltages")));
        if (load)
            compareLoad(*entry, wanted.value("load").toObject(), file);
        if (QTest::currentTestFailed())
            return;
    }
}

// A session on the writer folder of outdir, parsed and scanned as the program's first load
// leaves it.
inline void openFolder(OndixImporter::OndixSession& session, const QString& outdir,
                       const QString& codec = QString())
{
    // Set before the path, so that the codec is already in place when the session gets its folder.
    session.setCodecName(codec);
    session.setSourcePath(startMaskPath(outdir));
}

} // namespace OndixTest
