/*
 * Checks how ParameterHelper turns raw values into text and unit, given a ParameterInfo that names
 * base unit, prefix policy and decimals. Table rows cover metric and imperial units, automatic and
 * forced prefixes, rounding and values that are not numbers. The unit system lives in the shared
 * GlobalConfiguration, so tests that depend on it set it before formatting. The default locale is
 * fixed once at the start, as the expected texts contain a decimal point.
 */
#include "core/globalconfiguration.h"
#include "data/parameters/parameterhelper.h"

#include <QLocale>
#include <QTime>
#include <QtTest>

#include "programidentity.h"

#include <limits>

namespace {

// Builds the part of a descriptor that formatting depends on; a semantic of -1 is the same as
// leaving the default.
ParameterInfo descriptor(const QString& unit, int policy, int decimals, int semantic = -1)
{
    ParameterInfo info;
    info.baseunit = unit;
    info.unitSemantic = policy;
    info.decimalPlaces = decimals;
    info.semantic = semantic;
    return info;
}

} // namespace

class TestParameterHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpProgramIdentity();
        // A full stop and no group separator.
        QLocale::setDefault(QLocale::c());
    }

    void defaults()
    {
        const ParameterInfo info;
        QCOMPARE(info.id, -1);
        QCOMPARE(info.semantic, -1);
        QCOMPARE(info.unitSemantic, 0);
        QCOMPARE(info.decimalPlaces, 3);
        // A descriptor is hidden until someone says otherwise, so forgetting the flag keeps a
        // parameter out of sight.
        QVERIFY(info.isHidden);
    }

    void format_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ParameterInfo>("info");
        QTest::addColumn<bool>("imperial");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");

        QTest::newRow("cable length metric")
            << QVariant(123.45) << descriptor("m", 1, 1, 9) << false << 0.0 << "123.5"
            << "m";
        // 123.45 m are about 405.02 ft; with one decimal that is 405.0, and the trailing zero is
        // dropped.
        QTest::newRow("cable length imperial")
            << QVariant(123.45) << descriptor("m", 1, 1, 9) << true << 0.0 << "405"
            << "ft";
        // With this policy the metric value is shown in millimetres, 0.25 m as 250 mm, while the
        // imperial row stays in feet: about 0.82, shown as 0.8.
        QTest::newRow("additional length metric")
            << QVariant(0.25) << descriptor("m", 3, 1, 8) << false << 0.0 << "250"
            << "mm";
        QTest::newRow("additional length imperial")
            << QVariant(0.25) << descriptor("m", 3, 1, 8) << true << 0.0 << "0.8"
            << "ft";
        QTest::newRow("velocity metric")
            << QVariant(80000000.0) << descriptor("m/s", 4, 1, 10) << false << 0.0 << "80"
            << "m/µs";
        // 80000000 m/s are 80 m/µs, and 80 times 3.28084 is about 262.47, which rounds to 262.5.
        QTest::newRow("velocity imperial")
            << QVariant(80000000.0) << descriptor("m/s", 4, 1, 10) << true << 0.0 << "262.5"
            << "ft/µs";
        QTest::newRow("dielectric loss")
            << QVariant(1.23456) << descriptor("%", 5, 2) << false << 0.0 << "1.23"
            << "%";
        QTest::newRow("charge nano")
            << QVariant(2.5e-9) << descriptor("C", 0, 3) << false << 0.0 << "2.5"
            << "nC";
        // The prefix is chosen by magnitude, so the sign must not push the value into a smaller
        // unit.
        QTest::newRow("negative charge nano")
            << QVariant(-2.5e-9) << descriptor("C", 0, 3) << false << 0.0 << "-2.5"
            << "nC";
        // Under policy 2 exactly 1e-9 is still written as 1000 pC, whereas 1.2e-9 in the next row
        // moves on to nC.
        QTest::newRow("policy 2 stays pico")
            << QVariant(1e-9) << descriptor("C", 2, 3) << false << 0.0 << "1000"
            << "pC";
        QTest::newRow("policy 2 nano")
            << QVariant(1.2e-9) << descriptor("C", 2, 3) << false << 0.0 << "1.2"
            << "nC";
        // Values that are not numbers leave the unit empty, even though the descriptor names one.
        QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << descriptor("C", 0, 3)
                                     << false << 0.0 << "a;b" << QString();
        QTest::newRow("time") << QVariant(QTime(1, 2, 3)) << descriptor("s", 0, 3) << false << 0.0
                              << "1:02:03" << QString();
        // A value not measured (yet) reads as no value.
        QTest::newRow("invalid") << QVariant() << descriptor("C", 0, 3) << false << 0.0 << "-"
                                 << QString();
        // Without a base unit the number is written with six significant digits and the decimal
        // places are not applied.
        QTest::newRow("no base unit") << QVariant(123456789.0) << descriptor("", 0, 3) << false
                                      << 0.0 << "1.23457e+08" << QString();
        // Text that reads as a number is formatted like one and gets its unit; other text is
        // passed through unchanged without a unit.
        QTest::newRow("number text")
            << QVariant("12.5") << descriptor("V", 1, 3) << false << 0.0 << "12.5"
            << "V";
        QTest::newRow("bool") << QVariant(true) << descriptor("", 0, 3) << false << 0.0 << "1"
                              << QString();
        QTest::newRow("other text")
            << QVariant("abc") << descriptor("V", 1, 3) << false << 0.0 << "abc" << QString();
        // Infinity is treated like a missing value: a dash and no unit.
        QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity())
                                  << descriptor("V", 1, 3) << false << 0.0 << "-" << QString();
        // 1.26 divided by 0.5 is 2.52, which rounds to 3 steps and so to 1.5.
        QTest::newRow("rounded to step")
            << QVariant(1.26) << descriptor("V", 1, 3) << false << 0.5 << "1.5"
            << "V";
        QTest::newRow("step 0 keeps value")
            << QVariant(1.26) << descriptor("V", 1, 3) << false << 0.0 << "1.26"
            << "V";
    }

    void format()
    {
        QFETCH(QVariant, value);
        QFETCH(ParameterInfo, info);
        QFETCH(bool, imperial);
        QFETCH(double, step);
        // Set for every row, because the choice would otherwise carry over from the row before.
        GlobalConfiguration::instance()->setUnitSystem(imperial);
        // Starts with a wrong text, so rows that expect an empty unit prove that the function
        // clears it.
        QString unit = QStringLiteral("stale");
        QTEST(ParameterHelper::formatValueRounded(value, info, unit, 1.0, step), "text");
        QTEST(unit, "unit");
    }

    void forcedPrefix_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<ParameterInfo>("info");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");
        // 2.5e-9 C are 0.0025 µC, which three decimals round to 0.003. A forced prefix can cost
        // digits that the policy would have kept.
        QTest::newRow("charge in micro") << 2.5e-9 << descriptor("C", 0, 3) << 4 << "0.003"
                                         << "µC";
        // Zero has no magnitude to scale, so it keeps the base unit even when a prefix is
        // demanded.
        QTest::newRow("zero never prefixed") << 0.0 << descriptor("C", 0, 3) << 4 << "0"
                                             << "C";
        QTest::newRow("6 lets the policy decide") << 2.5e-9 << descriptor("C", 0, 3) << 6 << "2.5"
                                                  << "nC";
        // A negative value keeps the prefix its magnitude asks for.
        QTest::newRow("negative forced") << -2.5e-6 << descriptor("C", 0, 3) << 3 << "-2500"
                                         << "nC";
        QTest::newRow("negative test voltage") << -12500.0 << descriptor("V", 0, 1) << 6 << "-12.5"
                                               << "kV";
        QTest::newRow("negative length") << -0.25 << descriptor("m", 3, 1, 8) << 6 << "-250"
                                         << "mm";
        // A forced prefix also overrides policy 1, which leaves volts unprefixed elsewhere: 123.45
        // V become 0.12345 kV, shown as 0.1.
        QTest::newRow("policy 1 forced kilo") << 123.45 << descriptor("V", 1, 1) << 7 << "0.1"
                                              << "kV";
    }

    void forcedPrefix()
    {
        // Back to metric, since the rows of the previous test may have left the imperial system
        // switched on.
        GlobalConfiguration::instance()->setUnitSystem(false);
        QFETCH(double, value);
        QFETCH(ParameterInfo, info);
        QFETCH(int, prefix);
        QString unit;
        QTEST(ParameterHelper::formatValueWithUnit(value, info, unit, prefix), "text");
        QTEST(unit, "unit");
        QTEST(ParameterHelper::formatValueWithPrefix(value, info, prefix), "text");
        // The value is divided by 1000 and scaled up by 1000 again, so the text must match; this
        // shows that the prefix is chosen after scaling.
        QTEST(ParameterHelper::formatValueScaledWithPrefix(value / 1000.0, info, 1000.0, prefix),
              "text");
    }

    void scaledWithoutPrefix()
    {
        // Volts shown as kilovolts by the caller: no prefix is added on top.
        QCOMPARE(ParameterHelper::formatValueScaled(12500.0, descriptor("V", 1, 1), 0.001),
                 QString("12.5"));
        // The product is -6.0, and the trailing zero goes together with the point.
        QCOMPARE(ParameterHelper::formatValueScaled(-3.0, descriptor("", 0, 1), 2.0),
                 QString("-6"));
    }

    void formatDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.5 up") << 2.5 << 0 << "3";
        // Halves are rounded upwards on the number line, not away from zero: 2.5 gives 3 but -2.5
        // gives -2.
        QTest::newRow("-2.5 towards plus") << -2.5 << 0 << "-2";
        QTest::newRow("trailing zeros") << 12.0 << 3 << "12";
        // Rounds to 0.10 first and loses the zero afterwards, so the decimals given are a maximum
        // and not a fixed width.
        QTest::newRow("0.1049") << 0.1049 << 2 << "0.1";
        // Only zeros behind a decimal point may be removed; stripping them here would turn 1200
        // into 12.
        QTest::newRow("zeros kept without point") << 1200.0 << 0 << "1200";
    }

    void formatDecimal()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QTEST(ParameterHelper::formatDecimal(value, decimals), "text");
    }
};

QTEST_GUILESS_MAIN(TestParameterHelper)
#include "tst_parameterhelper.moc"
