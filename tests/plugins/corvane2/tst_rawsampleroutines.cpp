/*
 * Checks three free functions on raw sample buffers: two pull one chosen bit out of each 16 or 32
 * bit word into a byte per word, the third separates interleaved byte pairs into two arrays. The
 * table-driven tests feed a word and its complement through the same call, so each row covers both
 * bit values. Output buffers are filled with marker values beforehand, which makes skipped or
 * surplus writes visible. A result of 0 stands for success and 2 for refused arguments, in which
 * case the output must be untouched.
 */
#include "device/rawsampleroutines.h"

#include <QtTest>

#include <vector>

class TestRawSampleRoutines : public QObject
{
    Q_OBJECT

private slots:
    void extractBit16_data();
    void extractBit16();
    void extractBit32_data();
    void extractBit32();
    void splitBytePairs();
    void badArgumentsWriteNothing();
    void longBuffersAreComplete();
};

void TestRawSampleRoutines::extractBit16_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<unsigned>("bit");
    QTest::addColumn<int>("expected");

    // The sign bit gets both polarities, because an arithmetic shift without a mask would yield -1
    // (255 as a byte) instead of 1.
    QTest::newRow("bit 15 of 0x8000") << 0x8000 << 15u << 1;
    QTest::newRow("bit 15 of 0x7FFF") << 0x7FFF << 15u << 0;
    QTest::newRow("bit 0 of 1") << 0x0001 << 0u << 1;
    QTest::newRow("bit 3 of 0xFFF7") << 0xFFF7 << 3u << 0;
    QTest::newRow("bit 14 of 0x4000") << 0x4000 << 14u << 1;
}

void TestRawSampleRoutines::extractBit16()
{
    QFETCH(int, word);
    QFETCH(unsigned, bit);
    QFETCH(int, expected);

    const int16_t src[2] = {int16_t(word), int16_t(~word)};
    uint8_t dst[2] = {7, 7};
    // The leading :: is required: inside the class the bare name finds the test slot, not the
    // function under test.
    QCOMPARE(::extractBit16(src, dst, 2, bit), 0);
    QCOMPARE(int(dst[0]), expected);
    QCOMPARE(int(dst[1]), 1 - expected);
}

void TestRawSampleRoutines::extractBit32_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<unsigned>("bit");
    QTest::addColumn<int>("expected");

    QTest::newRow("bit 31 of the sign") << 0x80000000u << 31u << 1;
    QTest::newRow("bit 31 of max") << 0x7FFFFFFFu << 31u << 0;
    // Bit 16 would be lost if the word were narrowed to 16 bits on the way.
    QTest::newRow("bit 16 above the half word") << 0x00010000u << 16u << 1;
    QTest::newRow("bit 0") << 0xFFFFFFFEu << 0u << 0;
}

void TestRawSampleRoutines::extractBit32()
{
    QFETCH(quint32, word);
    QFETCH(unsigned, bit);
    QFETCH(int, expected);

    const int32_t src[2] = {int32_t(word), int32_t(~word)};
    uint8_t dst[2] = {7, 7};
    QCOMPARE(::extractBit32(src, dst, 2, bit), 0);
    QCOMPARE(int(dst[0]), expected);
    QCOMPARE(int(dst[1]), 1 - expected);
}

void TestRawSampleRoutines::splitBytePairs()
{
    // The count is in pairs, so 2 consumes four bytes. The trailing 0xEE must not show up in
    // either output, and the third marker byte of each output must survive.
    const uint8_t src[] = {0x01, 0x02, 0x03, 0x04, 0xEE};
    uint8_t first[3] = {0xAA, 0xAA, 0xAA};
    uint8_t second[3] = {0xBB, 0xBB, 0xBB};
    QCOMPARE(::splitBytePairs(src, first, second, 2), 0);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(first), 3), QByteArray("\x01\x03\xAA", 3));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(second), 3), QByteArray("\x02\x04\xBB", 3));
}

void TestRawSampleRoutines::badArgumentsWriteNothing()
{
    const int16_t words16[1] = {-1};
    const int32_t words32[1] = {-1};
    const uint8_t bytes[2] = {1, 2};
    uint8_t a[1] = {9};
    uint8_t b[1] = {9};

    QCOMPARE(::extractBit16(nullptr, a, 1, 0), 2);
    QCOMPARE(::extractBit16(words16, nullptr, 1, 0), 2);
    QCOMPARE(::extractBit16(words16, a, 0, 0), 2);
    QCOMPARE(::extractBit16(words16, a, -1, 0), 2);
    // The bit index must lie below the word width: 16 is the first refused value here, as 32 is
    // for the wide variant.
    QCOMPARE(::extractBit16(words16, a, 1, 16), 2);
    QCOMPARE(::extractBit32(nullptr, a, 1, 0), 2);
    QCOMPARE(::extractBit32(words32, nullptr, 1, 0), 2);
    QCOMPARE(::extractBit32(words32, a, 0, 0), 2);
    QCOMPARE(::extractBit32(words32, a, 1, 32), 2);
    QCOMPARE(::splitBytePairs(nullptr, a, b, 1), 2);
    QCOMPARE(::splitBytePairs(bytes, nullptr, b, 1), 2);
    QCOMPARE(::splitBytePairs(bytes, a, nullptr, 1), 2);
    QCOMPARE(::splitBytePairs(bytes, a, b, 0), 2);
    QCOMPARE(::splitBytePairs(bytes, a, b, -3), 2);
    // One look at the end is enough, since a write by any of the refused calls would have replaced
    // the 9.
    QCOMPARE(int(a[0]), 9);
    QCOMPARE(int(b[0]), 9);
}

void TestRawSampleRoutines::longBuffersAreComplete()
{
    // Lengths around the vector width: a vectorised loop must also handle the tail.
    for (int count : {1, 15, 16, 17, 33, 1001}) {
        std::vector<int16_t> words(static_cast<size_t>(count));
        std::vector<int32_t> wide(static_cast<size_t>(count));
        std::vector<uint8_t> pairs(static_cast<size_t>(2 * count));
        for (int i = 0; i < count; ++i) {
            // 0x0400 has just bit 10 set, while 0x7BFF has bits 0 to 14 set except bit 10, so
            // reading a neighbouring bit inverts the result. The wide words do the same around bit
            // 30.
            words[size_t(i)] = int16_t(i % 3 == 0 ? 0x0400 : 0x7BFF);
            // A period of 5 against 3 above keeps the two expected patterns different.
            wide[size_t(i)] = int32_t(i % 5 == 0 ? 0x40000000 : 0x3FFFFFFF);
            // Both values wrap at 256: pair 300 holds 44 and 211, which is why the checks below
            // mask with 0xFF.
            pairs[size_t(2 * i)] = uint8_t(i);
            pairs[size_t(2 * i + 1)] = uint8_t(255 - i);
        }
        std::vector<uint8_t> bits(size_t(count), 9);
        std::vector<uint8_t> wideBits(size_t(count), 9);
        std::vector<uint8_t> first(size_t(count), 0);
        std::vector<uint8_t> second(size_t(count), 0);
        QCOMPARE(::extractBit16(words.data(), bits.data(), count, 10), 0);
        QCOMPARE(::extractBit32(wide.data(), wideBits.data(), count, 30), 0);
        QCOMPARE(::splitBytePairs(pairs.data(), first.data(), second.data(), count), 0);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(int(bits[size_t(i)]), i % 3 == 0 ? 1 : 0);
            QCOMPARE(int(wideBits[size_t(i)]), i % 5 == 0 ? 1 : 0);
            QCOMPARE(int(first[size_t(i)]), i & 0xFF);
            QCOMPARE(int(second[size_t(i)]), (255 - i) & 0xFF);
        }
    }
}

QTEST_GUILESS_MAIN(TestRawSampleRoutines)
#include "tst_rawsampleroutines.moc"
