/*
 * Exercises the functions of PdSignalService on samples held in memory, from creating a test
 * voltage model to averaging blocks and simple arithmetic on arrays. The model tests follow the
 * order a caller has to keep: create a model, set its parameters, process a record, then ask for
 * results. Statuses are plain integers: 0 for success, 2 for refused input and 1 for a result that
 * does not exist yet. Each test builds its own model or filter, so no state passes between them.
 */
#include "processing/pdanalysis/pdsignalservice.h"

#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using namespace PdSignalService;

class TestPdSignalService : public QObject
{
    Q_OBJECT

private slots:
    void modelKinds();
    void onlyTheDeviceIdsPass_data();
    void onlyTheDeviceIdsPass();
    void dampedSineFrequencyFound();
    void averageNeedsEqualBlocks();
    void helpersKeepTheirStatuses();
};

void TestPdSignalService::modelKinds()
{
    for (int kind : {0, 1, 2})
        QVERIFY(std::unique_ptr<InterfacePdTestvoltage>(createPdTestvoltage(kind)));
    QVERIFY(!createPdTestvoltage(3));
    QVERIFY(!createPdTestvoltage(-1));
}

void TestPdSignalService::onlyTheDeviceIdsPass_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("status");
    QTest::newRow("sample rate") << 1 << 1e6 << 0;
    QTest::newRow("sample rate not positive") << 1 << 0.0 << 2;
    QTest::newRow("scale factor") << 2 << 3.5 << 0;
    QTest::newRow("offset") << 8 << -2.0 << 0;
    QTest::newRow("detection threshold") << 9 << 0.1 << 0;
    QTest::newRow("threshold not finite") << 9 << double(INFINITY) << 2;
    QTest::newRow("library-only id") << 5 << 1.0 << 2;
}

void TestPdSignalService::onlyTheDeviceIdsPass()
{
    QFETCH(int, id);
    QFETCH(double, value);
    QFETCH(int, status);
    std::unique_ptr<InterfacePdTestvoltage> model(createPdTestvoltage(0));
    QCOMPARE(setParameter(*model, id, value), status);

    // The output starts at -1, so the 0 expected with a refused index has to be written by the
    // call.
    double out = -1.0;
    QCOMPARE(result(*model, 3, &out), 2);
    QCOMPARE(out, 0.0);
    QCOMPARE(result(*model, 1, &out), 1); // nothing analysed yet
}

void TestPdSignalService::dampedSineFrequencyFound()
{
    const double fs = 100000.0;
    const double f = 120.0;
    std::vector<float> samples(20000);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / fs;
        samples[i] = float(20000.0 * std::exp(-2.0 * t) * std::sin(2.0 * M_PI * f * t));
    }
    std::unique_ptr<InterfacePdTestvoltage> model(createPdTestvoltage(0));
    QCOMPARE(setParameter(*model, 1, fs), 0);
    QCOMPARE(setParameter(*model, 2, 1.0), 0);
    // Input and output are the same buffer, so the processed signal replaces the record and is
    // what currentAmplitude gets below. The record holds 0.2 s, which is 24 periods of 120 Hz, and
    // the frequency may be off by 1.2 Hz.
    QCOMPARE(process(*model, samples.data(), samples.data(), int(samples.size())), 0);
    double frequency = 0.0;
    QCOMPARE(result(*model, 1, &frequency), 0);
    QVERIFY2(std::abs(frequency - f) < 0.01 * f, qPrintable(QString::number(frequency)));
    std::vector<float> envelope(samples.size());
    QCOMPARE(currentAmplitude(*model, samples.data(), envelope.data(), int(envelope.size())), 0);
}

void TestPdSignalService::averageNeedsEqualBlocks()
{
    std::unique_ptr<InterfacePdLocFilter> filter(createAveragingFilter());
    std::vector<float> block(64, 1.0f);
    QCOMPARE(average(*filter, block.data(), block.data(), 64), 0);
    // The block before had 64 values, so the same filter has to refuse 32 now.
    QCOMPARE(average(*filter, block.data(), block.data(), 32), 2);
    QCOMPARE(average(*filter, nullptr, block.data(), 64), 2);
}

void TestPdSignalService::helpersKeepTheirStatuses()
{
    std::vector<float> values{-3.0f, 1.0f, 2.0f};
    float out = 0.0f;
    QCOMPARE(maxAbsoluteValue(values.data(), 3, &out), 0);
    QCOMPARE(out, 3.0f);
    QCOMPARE(meanValue(values.data(), 3, &out), 0);
    QCOMPARE(out, 0.0f);
    // Works in place: -3, 1, 2 minus 1 gives -4, 0, 1, and the absolute values are then 4, 0, 1.
    QCOMPARE(subtractConstant(values.data(), 1.0f, values.data(), 3), 0);
    QCOMPARE(absoluteValues(values.data(), values.data(), 3), 0);
    QCOMPARE(values, (std::vector<float>{4.0f, 0.0f, 1.0f}));
    QCOMPARE(subtractConstant(values.data(), float(NAN), values.data(), 3), 2);
    QCOMPARE(meanValue(values.data(), 0, &out), 2);
    QCOMPARE(absoluteValues(nullptr, values.data(), 3), 2);
}

QTEST_GUILESS_MAIN(TestPdSignalService)
#include "tst_pdsignalservice.moc"
