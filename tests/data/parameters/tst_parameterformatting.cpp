/*
 * Checks the text and unit that ParameterHelper makes from a number and its descriptor. Each table
 * row is sent through three formatting functions that must agree on the text, and a separate test
 * covers scaling without a prefix. The results depend on the default locale and the unit system,
 * so both are fixed before the first test.
 */
#include "core/globalconfiguration.h"
#include "data/parameters/parameterhelper.h"

#include <QLocale>
#include <QtTest>

#include "programidentity.h"

namespace {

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

// The variants that force a prefix or a scale; every one ends in the same core.
class TestParameterFormatting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpProgramIdentity();
        // The expected texts have a decimal point, which the C locale guarantees on every machine.
        QLocale::setDefault(QLocale::c());
        GlobalConfiguration::instance()->setUnitSystem(false);
    }

    void forcedPrefix_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<ParameterInfo>("info");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");
        // 2.5e-9 C is 0.0025 µC, which three decimals round to 0.003. With 6 as the prefix, the
        // same value further down comes out as 2.5 nC, without padding zeros.
        QTest::newRow("charge in micro") << 2.5e-9 << descriptor("C", 0, 3) << 4 << "0.003"
                                         << "µC";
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
        // 123.45 V is 0.12345 kV, and one decimal leaves 0.1.
        QTest::newRow("policy 1 forced kilo") << 123.45 << descriptor("V", 1, 1) << 7 << "0.1"
                                              << "kV";
    }

    void forcedPrefix()
    {
        QFETCH(double, value);
        QFETCH(ParameterInfo, info);
        QFETCH(int, prefix);
        QString unit;
        QTEST(ParameterHelper::formatValueWithUnit(value, info, unit, prefix), "text");
        QTEST(unit, "unit");
        QTEST(ParameterHelper::formatValueWithPrefix(value, info, prefix), "text");
        // Dividing by 1000 and passing 1000 as the scale cancel out, so the row's text must appear
        // again.
        QTEST(ParameterHelper::formatValueScaledWithPrefix(value / 1000.0, info, 1000.0, prefix),
              "text");
    }

    void scaledWithoutPrefix()
    {
        // Volts shown as kilovolts by the caller: no prefix is added on top.
        QCOMPARE(ParameterHelper::formatValueScaled(12500.0, descriptor("V", 1, 1), 0.001),
                 QString("12.5"));
        // The scaled value is -6; the one decimal allowed is not padded to -6.0.
        QCOMPARE(ParameterHelper::formatValueScaled(-3.0, descriptor("", 0, 1), 2.0),
                 QString("-6"));
    }
};

QTEST_GUILESS_MAIN(TestParameterFormatting)
#include "tst_parameterformatting.moc"
