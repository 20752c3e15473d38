/*
 * Checks the plain data records of the analysis: the event with its fixed byte image, the
 * parameter set with its 19 criteria, the peak list that owns ten arrays, and a small matrix. The
 * noise level function is tested here as well. The tests are independent of each other and build
 * their own objects; only the event image comes from a file on disk. Much of what they fix is
 * layout, copy depth and the result of refused calls, so a change to a record's members or index
 * order shows up here first.
 */
#include "processing/pdanalysis/pdlocevent.h"
#include "processing/pdanalysis/pdlocparameters.h"
#include "processing/pdanalysis/pdlocpeaklist.h"
#include "processing/pdanalysis/pdlocstatus.h"
#include "processing/pdanalysis/spbmatrix.h"

#include "../support/pdlocstatustest.h"

#include <QFile>
#include <QtTest>

#include <cstring>

class TestPdLocRecords : public QObject
{
    Q_OBJECT

private slots:
    void eventMatchesStoredImage();
    void newEventIsZeroWithUnknownMode();
    void clearPaddingKeepsFlags();
    void eventDistances();
    void effectiveClass_data();
    void effectiveClass();
    void noiseLevel_data();
    void noiseLevel();
    void noiseLevelRefusesEmptyInput();
    void parametersHaveDefaults();
    void criterionAccessOutsideRange_data();
    void criterionAccessOutsideRange();
    void criterionFlagsFollowModeOrder();
    void parametersCopyWhole();
    void peakListAllocation_data();
    void peakListAllocation();
    void peakListCopy();
    void matrixOperations();
};

void TestPdLocRecords::eventMatchesStoredImage()
{
    QFile file(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/pdlocevent.bin"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();
    // The whole record is 96 bytes, and the comparison below works on raw memory, so member order,
    // member sizes and byte order are all part of the stored format.
    QCOMPARE(image.size(), 96);

    PdLocEvent event;
    // Garbage in the padding, as memory may hold it, must not reach the stored bytes.
    std::memset(static_cast<void*>(&event), 0xAB, sizeof(event));
    // After the fill with 0xAB each member needs a setter call, or its garbage would show up in
    // the comparison.
    event.setRemoved(true);
    event.setFromFarEnd(true);
    event.setAmplitude(1.5);
    event.setSecondAmplitude(-0.75);
    event.setTime(1.25e-6);
    event.setSecondTime(3.5e-6);
    event.setTimeDifference(2.25e-6);
    event.setPosition(123.456);
    event.setDistanceFromFarEnd(876.544);
    event.setTestVoltage(12000.5);
    event.setClassFlags(0x24);
    event.setOperationMode(6);
    // reserved has no setter: it is written as 0 by construction only.
    PdLocEvent fresh;
    // Bytes 80 to 87 hold the reserved member. Taking them from a newly built event puts back the
    // zeros that the fill destroyed.
    std::memcpy(reinterpret_cast<char*>(&event) + 80, reinterpret_cast<const char*>(&fresh) + 80,
                8);
    event.clearPadding();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&event), 96), image);

    PdLocEvent read;
    // The way back: bytes copied straight into an event must be readable through the getters
    // without any conversion.
    std::memcpy(static_cast<void*>(&read), image.constData(), 96);
    QCOMPARE(read.position(), 123.456);
    QCOMPARE(read.operationMode(), 6);
    QVERIFY(read.isRemoved());
}

void TestPdLocRecords::newEventIsZeroWithUnknownMode()
{
    const PdLocEvent event;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&event);
    // The loop stops at 92 because the last four bytes hold the operation mode, which starts as -1
    // and is therefore not zero.
    for (int i = 0; i < 92; ++i)
        QCOMPARE(int(bytes[i]), 0);
    QCOMPARE(event.operationMode(), -1);
}

void TestPdLocRecords::clearPaddingKeepsFlags()
{
    PdLocEvent event;
    // Covers the two flags and the gaps behind them: the flags sit in bytes 0 and 8, and the 14
    // bytes between and after them are padding. One flag is set and one cleared, so both values
    // must survive clearPadding.
    std::memset(static_cast<void*>(&event), 0xFF, 16);
    event.setRemoved(false);
    event.setFromFarEnd(true);
    event.clearPadding();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&event);
    QCOMPARE(int(bytes[0]), 0);
    QCOMPARE(int(bytes[8]), 1);
    for (int i : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15})
        QCOMPARE(int(bytes[i]), 0);
}

void TestPdLocRecords::eventDistances()
{
    PdLocEvent event;
    // The setter also returns the time it stores: 250 / 125e6 = 2e-6 s, and for sample 500 below
    // 4e-6 s.
    QCOMPARE(event.setFirstTimeFromSample(250, 125e6), 2e-6);
    QCOMPARE(event.setSecondTimeFromSample(500, 125e6), 4e-6);
    event.setTimeDifference(event.time(), event.secondTime());
    QCOMPARE(event.timeDifference(), 2e-6);
    // Full propagation velocity: the reflection travels the distance twice.
    event.setDistanceFromFarEnd(2e-6, 1.6e8);
    QCOMPARE(event.distanceFromFarEnd(), 160.0);
    event.setPosition(2e-6, 1.6e8, 1000.0);
    QCOMPARE(event.position(), 840.0);
}

// Among 0x01, 0x02 and 0x04 the highest set bit survives, and likewise among 0x08, 0x10 and 0x20;
// the two groups do not displace each other. So 0x25 loses its 0x01 to 0x04 but keeps 0x20. Bit
// 0x100 displaces 0x08, while 0x40 stays next to 0x01.
void TestPdLocRecords::effectiveClass_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("expected");
    QTest::newRow("medium and high") << 0x06 << 0x04;
    QTest::newRow("all user classes") << 0x38 << 0x20;
    QTest::newRow("sensitivity and rejected") << 0x108 << 0x100;
    QTest::newRow("unknown and rejected") << 0x18 << 0x10;
    QTest::newRow("low and default") << 0x41 << 0x41;
    QTest::newRow("high with valid") << 0x25 << 0x24;
    QTest::newRow("none") << 0x00 << 0x00;
}

void TestPdLocRecords::effectiveClass()
{
    QFETCH(int, flags);
    QFETCH(int, expected);
    PdLocEvent event;
    event.setClassFlags(flags);
    QCOMPARE(event.effectiveClass(), expected);
    // Working out the effective class must not reduce the stored flags.
    QCOMPARE(event.classFlags(), flags);
}

// The expected value is the median of the magnitudes divided by 0.6745, the usual factor from a
// median deviation to a standard deviation for normal noise. For 1, 2, 3, 4 the median is 2.5, the
// mean of the middle two. The single value -3 gives 3 / 0.6745, which shows that deviations are
// taken from zero and not from the median of the data.
void TestPdLocRecords::noiseLevel_data()
{
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<double>("expected");
    QTest::newRow("even count") << QVector<float>{1, -2, 3, -4} << 2.5 / 0.6745;
    QTest::newRow("one value") << QVector<float>{-3} << 3.0 / 0.6745;
    QTest::newRow("odd count") << QVector<float>{5, -1, 0.5f, 7, -2} << 2.0 / 0.6745;
}

void TestPdLocRecords::noiseLevel()
{
    QFETCH(QVector<float>, values);
    QFETCH(double, expected);
    const QVector<float> original = values;
    float level = 0.0f;
    QCOMPARE(PdLoc::noiseLevel(values.constData(), values.size(), &level), PdLocStatus::Ok);
    // The result is a float and the expectation a double, so they are compared with a tolerance.
    QVERIFY(std::fabs(level - expected) < 1e-5);
    QCOMPARE(values, original);
}

void TestPdLocRecords::noiseLevelRefusesEmptyInput()
{
    const float values[1] = {1.0f};
    // The 7 is a marker: a refused call must leave the output as it was.
    float level = 7.0f;
    QCOMPARE(PdLoc::noiseLevel(nullptr, 4, &level), PdLocStatus::InvalidParameter);
    QCOMPARE(PdLoc::noiseLevel(values, 0, &level), PdLocStatus::InvalidParameter);
    QCOMPARE(PdLoc::noiseLevel(values, -1, &level), PdLocStatus::InvalidParameter);
    QCOMPARE(level, 7.0f);
}

void TestPdLocRecords::parametersHaveDefaults()
{
    const PdLocParameters p;
    QCOMPARE(p.applyCalibration(), true);
    QCOMPARE(p.sampleRate(), 125000000.0f);
    QCOMPARE(p.bitResolution(), 12.0f);
    QCOMPARE(p.cableLength(), -1.0f);
    QCOMPARE(p.additionalCableLength(), 0.0f);
    QCOMPARE(p.cableVelocity(), -1.0f);
    QCOMPARE(p.measuredAtFarEnd(), false);
    QCOMPARE(p.edgeFraction(), 0.2f);
    QCOMPARE(p.tailFraction(), 0.01f);
    QCOMPARE(p.noiseFactor(), 3.0f);
    QCOMPARE(p.windowLength(), 0.000001f);
    QCOMPARE(p.referenceFrequency(), 2000000.0f);
    QCOMPARE(p.spectralAttenuation(), 0.5442021f);
    QCOMPARE(p.broadeningTime(), 0.0000095678f);
    QCOMPARE(p.referenceWidth(), 0.000000076876f);
    QCOMPARE(p.amplitudeFactor(), 10.0f);
    QCOMPARE(p.timeTolerance(), 0.00000015625f);
    QCOMPARE(p.attenuation(), 136370.05f);

    // One expected criterion: its bounds, its switch in modes 1 to 4, and whether it is strict.
    struct Row
    {
        float lower, upper;
        bool m1, m2, m3, m4, strict;
    };
    // The largest finite float, used where a criterion has practically no upper limit.
    const float big = 3.4028235e38f;
    // The row position is the criterion index, so rows must not be reordered. Bounds need not form
    // an ordered range: row 15 has 1.1 below and 0 above.
    const Row table[19] = {
        {0, 0.001f, 1, 1, 1, 1, 1},      {1e8f, 2e8f, 1, 0, 0, 0, 1},
        {0, big, 0, 1, 1, 1, 1},         {0.7f, 1e6f, 1, 1, 1, 1, 1},
        {-0.875f, 2.0f, 0, 0, 0, 0, 1},  {-12, 12, 0, 0, 0, 0, 1},
        {2.2e-8f, 1e-5f, 1, 1, 1, 1, 1}, {-0.8f, 1.5f, 0, 0, 0, 0, 1},
        {-0.5f, 4.0f, 0, 0, 0, 0, 1},    {-0.5f, 4.0f, 0, 0, 0, 0, 1},
        {0, 0, 1, 1, 1, 1, 0},           {0, 0, 1, 1, 1, 1, 0},
        {0, 0, 1, 1, 1, 1, 1},           {0, 1.5e6f, 0, 1, 0, 1, 1},
        {0, 1e9f, 0, 0, 0, 0, 1},        {1.1f, 0, 0, 1, 1, 1, 0},
        {5.0f, big, 1, 1, 1, 1, 1},      {0, 0, 1, 1, 1, 0, 1},
        {0.5f, big, 1, 1, 1, 1, 1},
    };
    for (int i = 0; i < 19; ++i) {
        const Row& r = table[i];
        QCOMPARE(p.criterion(i).index, i);
        QCOMPARE(p.lowerBound(i), r.lower);
        QCOMPARE(p.upperBound(i), r.upper);
        QCOMPARE(p.isEnabled(i, 1), r.m1);
        QCOMPARE(p.isEnabled(i, 2), r.m2);
        QCOMPARE(p.isEnabled(i, 3), r.m3);
        QCOMPARE(p.isEnabled(i, 4), r.m4);
        QCOMPARE(p.isStrict(i), r.strict);
    }
}

void TestPdLocRecords::criterionAccessOutsideRange_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("19") << 19;
    QTest::newRow("-1") << -1;
}

void TestPdLocRecords::criterionAccessOutsideRange()
{
    QFETCH(int, index);
    PdLocParameters p;
    const PdLocParameters before;
    // For an index outside 0 to 18 the getters answer false or 0 and the setters return false. The
    // comparison at the end shows that no other criterion was written instead.
    QCOMPARE(p.isEnabled(index, 1), false);
    QCOMPARE(p.isStrict(index), false);
    QCOMPARE(p.lowerBound(index), 0.0f);
    QCOMPARE(p.upperBound(index), 0.0f);
    QCOMPARE(p.setEnabled(index, 1, true), false);
    QCOMPARE(p.setLowerBound(index, 5.0f), false);
    QCOMPARE(p.setUpperBound(index, 5.0f), false);
    QVERIFY(p == before);
}

void TestPdLocRecords::criterionFlagsFollowModeOrder()
{
    PdLocParameters p;
    // The polarity check is switched for modes 1 and 2 together: the first and third flag bytes.
    QVERIFY(p.setEnabled(17, 1, false));
    QVERIFY(p.setEnabled(17, 2, false));
    // Criterion 17 starts with modes 1, 2 and 3 on and mode 4 off. Once 1 and 2 are cleared, the
    // one remaining set byte is number 1, so mode 3 is stored there and not at number 2. Indexing
    // modeFlags with mode - 1 would therefore be wrong; isEnabled and setEnabled do the mapping.
    QCOMPARE(int(p.criterion(17).modeFlags[0]), 0);
    QCOMPARE(int(p.criterion(17).modeFlags[1]), 1);
    QCOMPARE(int(p.criterion(17).modeFlags[2]), 0);
    QCOMPARE(int(p.criterion(17).modeFlags[3]), 0);
    QCOMPARE(p.isEnabled(17, 3), true);
    // Modes run from 1 to 4; any other is refused like a bad index.
    QCOMPARE(p.setEnabled(17, 5, true), false);
}

void TestPdLocRecords::parametersCopyWhole()
{
    PdLocParameters p;
    p.setCableLength(1234.0f);
    p.setCableVelocity(1.6e8f);
    p.setLowerBound(0, 1e-6f);
    p.setEnabled(4, 2, true);
    // The expected half of 1e-6 fits a division by the relative growth of the width: (3e-7 - 1e-7)
    // / 1e-7 = 2.
    QVERIFY(p.setBroadeningTimeFromWidths(1e-6f, 1e-7f, 3e-7f));
    QCOMPARE(p.broadeningTime(), 1e-6f / 2.0f);
    const PdLocParameters copy = p;
    QVERIFY(copy == p);
    // Guards against an equality that holds for any two objects.
    QVERIFY(copy != PdLocParameters());
    QCOMPARE(copy.lowerBound(0), 1e-6f);
    QCOMPARE(copy.isEnabled(4, 2), true);
}

void TestPdLocRecords::peakListAllocation_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<PdLocStatus>("status");
    QTest::addColumn<int>("expectedCount");
    // Ten arrays of this length would hold 2386092940 values, more than an int can count. The
    // request fails and leaves an empty list, whereas a negative count is taken as a valid request
    // for an empty one.
    QTest::newRow("too many") << 238609294 << PdLocStatus::OutOfMemory << 0;
    QTest::newRow("negative") << -1 << PdLocStatus::Ok << 0;
    QTest::newRow("three") << 3 << PdLocStatus::Ok << 3;
}

void TestPdLocRecords::peakListAllocation()
{
    QFETCH(int, count);
    QFETCH(PdLocStatus, status);
    QFETCH(int, expectedCount);
    PdLocPeakList list;
    // Filling the list first makes the second call a reallocation: after a failure neither the old
    // five entries nor their pointers may remain.
    QCOMPARE(list.allocate(5), PdLocStatus::Ok);
    QCOMPARE(list.allocate(count), status);
    QCOMPARE(list.count, expectedCount);
    QCOMPARE(list.peakIndex != nullptr, expectedCount > 0);
    QCOMPARE(list.postLevel != nullptr, expectedCount > 0);
    if (expectedCount > 0) {
        // The ten arrays do not overlap.
        list.endIndex[expectedCount - 1] = 7;
        list.peakIndex[expectedCount - 1] = 1;
        list.startIndex[0] = 2;
        list.postLevel[expectedCount - 1] = 9.0f;
        list.peakValue[0] = 3.0f;
        QCOMPARE(list.endIndex[expectedCount - 1], 7);
        QCOMPARE(list.postLevel[expectedCount - 1], 9.0f);
    }
}

void TestPdLocRecords::peakListCopy()
{
    PdLocPeakList source;
    QCOMPARE(source.allocate(2), PdLocStatus::Ok);
    for (int i = 0; i < 2; ++i) {
        source.peakIndex[i] = 10 + i;
        source.startIndex[i] = 5 + i;
        source.endIndex[i] = 20 + i;
        source.peakValue[i] = 1.5f * i;
        source.width[i] = 3.0f;
        source.level[i] = -6.0f;
        source.lowerCutoff[i] = 0.01f;
        source.upperCutoff[i] = 0.2f;
        source.preLevel[i] = 0.1f;
        source.postLevel[i] = 0.2f + i;
    }
    PdLocPeakList copy;
    QCOMPARE(copy.copyFrom(source), PdLocStatus::Ok);
    QCOMPARE(copy.count, 2);
    // Distinct pointers prove a deep copy; with shared arrays both lists would claim the same
    // memory.
    QVERIFY(copy.peakIndex != source.peakIndex);
    QCOMPARE(copy.peakIndex[1], 11);
    QCOMPARE(copy.endIndex[0], 20);
    QCOMPARE(copy.postLevel[1], 1.2f);

    PdLocPeakList empty;
    // Copying an empty list succeeds and drops the entries held before, down to a null pointer.
    QCOMPARE(copy.copyFrom(empty), PdLocStatus::Ok);
    QCOMPARE(copy.count, 0);
    QVERIFY(!copy.peakIndex);
}

void TestPdLocRecords::matrixOperations()
{
    // The constructor takes columns before rows, and the elements start at zero.
    SpbMatrix<unsigned int> a(3, 2);
    QCOMPARE(a.cols, 3);
    QCOMPARE(a.rows, 2);
    for (size_t i = 0; i < 6; ++i)
        QCOMPARE(a.data[i], 0u);
    a.data[4] = 7;

    SpbMatrix<unsigned int> copy(a);
    QVERIFY(copy.data != a.data);
    QCOMPARE(copy.data[4], 7u);

    copy += a;
    QCOMPARE(copy.data[4], 14u);
    QCOMPARE(a.data[4], 7u);

    // Other dimensions are not added.
    SpbMatrix<unsigned int> other(2, 3);
    other.data[0] = 1;
    copy += other;
    QCOMPARE(copy.data[0], 0u);
    QCOMPARE(copy.data[4], 14u);

    const SpbMatrix<unsigned int> empty;
    SpbMatrix<unsigned int> emptyCopy(empty);
    QCOMPARE(emptyCopy.cols, 0);
    QCOMPARE(emptyCopy.rows, 0);
    QVERIFY(!emptyCopy.data);
    copy += empty;
    QCOMPARE(copy.data[4], 14u);

    // Assigning an empty matrix must clear a filled one, not keep its old elements.
    copy = empty;
    QVERIFY(copy.isEmpty());
}

QTEST_APPLESS_MAIN(TestPdLocRecords)
#include "tst_pdlocrecords.moc"
