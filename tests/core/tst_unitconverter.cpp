/*
 * Checks the texts that UnitConverter makes from byte sizes, charges, frequencies, lengths and
 * velocities, and its peak and RMS conversion. Most cases are rows of a data table that a short
 * test function compares with the expected text. Lengths and velocities also depend on the unit
 * system in the GlobalConfiguration singleton, which the tests share, so it is set back before
 * each one.
 */
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"

#include <QtTest>

#include "programidentity.h"

#include <cmath>
#include <limits>

class TestUnitConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpProgramIdentity(); }

    // QtTest calls this before each test function and data row, so the switch to feet in
    // lengthAndVelocity() does not leak into later tests.
    void init() { GlobalConfiguration::instance()->setUnitSystem(false); }

    void byteSizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("withUnit");
        QTest::addColumn<QString>("text");
        QTest::newRow("512") << qint64(512) << true << "512.00 Bytes";
        QTest::newRow("1023") << qint64(1023) << true << "1023.00 Bytes";
        QTest::newRow("1024") << qint64(1024) << true << "1.00 KB";
        QTest::newRow("1536") << qint64(1536) << true << "1.50 KB";
        QTest::newRow("1536 bare") << qint64(1536) << false << "1.50";
        QTest::newRow("1 MiB") << qint64(1048576) << true << "1.00 MB";
        // 2048 << 50 is 2^61, which still fits a qint64. PB is the largest unit, so the number
        // grows past 1024 instead of moving on.
        QTest::newRow("2048 PiB stays PB") << (qint64(2048) << 50) << true << "2048.00 PB";
        // The magnitude is above 1024, yet negative sizes are not scaled.
        QTest::newRow("negative stays bytes") << qint64(-5000) << true << "-5000.00 Bytes";
    }

    void byteSizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, withUnit);
        QTEST(UnitConverter::byteSizeText(bytes, withUnit), "text");
    }

    void chargeAndFrequency_data()
    {
        // The rows hold texts that are already converted, so one table can serve two converter
        // functions.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // 2.5e-10 C are 250e-12 C, hence 250 pC.
        QTest::newRow("charge") << UnitConverter::chargeText(2.5e-10) << "250 pC";
        QTest::newRow("charge rounds half up") << UnitConverter::chargeText(2.5e-12) << "3 pC";
        QTest::newRow("negative charge") << UnitConverter::chargeText(-3e-9) << "0 pC";
        QTest::newRow("NaN charge")
            << UnitConverter::chargeText(std::numeric_limits<double>::quiet_NaN()) << "0 pC";
        QTest::newRow("charge bare") << UnitConverter::chargeText(-3e-9, false) << "0";
        QTest::newRow("frequency above 1") << UnitConverter::frequencyText(2.6) << "3 Hz";
        QTest::newRow("frequency 1 has 1 decimal") << UnitConverter::frequencyText(1.0) << "1 Hz";
        QTest::newRow("frequency 1 decimal") << UnitConverter::frequencyText(0.94) << "0.9 Hz";
        QTest::newRow("frequency 0.05 has 2 decimals")
            << UnitConverter::frequencyText(0.05) << "0.05 Hz";
        QTest::newRow("frequency 2 decimals") << UnitConverter::frequencyText(0.055) << "0.06 Hz";
        // Small values get more decimals: with two, 0.0055 would show as 0.01, with three it
        // rounds to 0.006.
        QTest::newRow("frequency 3 decimals") << UnitConverter::frequencyText(0.0055) << "0.006 Hz";
        QTest::newRow("negative frequency") << UnitConverter::frequencyText(-4) << "0 Hz";
    }

    void chargeAndFrequency()
    {
        QFETCH(QString, text);
        QTEST(text, "expected");
    }

    void lengthAndVelocity()
    {
        QCOMPARE(UnitConverter::lengthText(123.45), QStringLiteral("123.5 m"));
        // Screens show v/2 in m/µs.
        QCOMPARE(UnitConverter::velocityText(1.6e8), QStringLiteral("80 m/µs"));
        GlobalConfiguration::instance()->setUnitSystem(true);
        // 100 / 0.3048 = 328.08, shown with one decimal.
        QCOMPARE(UnitConverter::lengthText(100.0), QStringLiteral("328.1 ft"));
        QCOMPARE(UnitConverter::lengthText(100.0, false), QStringLiteral("328.1"));
        QCOMPARE(UnitConverter::velocityText(1.6e8), QStringLiteral("262.5 ft/µs"));
    }

    void peakAndRms_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("one") << 1.0;
        QTest::newRow("negative") << -230.0;
        QTest::newRow("large") << 3.3e9;
    }

    void peakAndRms()
    {
        QFETCH(double, value);
        // QCOMPARE compares doubles with a relative tolerance, so the rounding of the two
        // conversions does not matter.
        QCOMPARE(UnitConverter::peakToRms(UnitConverter::rmsToPeak(value)), value);
        // The round trip would also pass with a wrong factor used both ways; this pins the factor
        // and its direction.
        QCOMPARE(UnitConverter::rmsToPeak(1.0), std::sqrt(2.0));
    }
};

QTEST_MAIN(TestUnitConverter)
#include "tst_unitconverter.moc"
