/*
 * Tests how DoubleValidator::fixup() repairs an entry: text that is acceptable stays, anything
 * else becomes the lower limit, written in the validator's locale. The rows vary locale, upper
 * limit and input; the lower limit of 1.0 and one decimal place are fixed in fixup().
 */
#include "data/doublevalidator.h"

#include <QSignalSpy>
#include <QtTest>

class TestDoubleValidator : public QObject
{
    Q_OBJECT
private slots:
    void fixup_data();
    void fixup();
};

void TestDoubleValidator::fixup_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("top");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Takes Qt's default upper limit, so that this row is in effect limited only from below.
    const double unbounded = QDoubleValidator().top();
    // The bottom 1.0 with one decimal and a German comma gives 1,0.
    QTest::newRow("empty, German") << "de_DE" << unbounded << ""
                                   << "1,0";
    QTest::newRow("acceptable stays") << "en_US" << 10.0 << "5.5"
                                      << "5.5";
    QTest::newRow("above the top becomes the bottom") << "en_US" << 10.0 << "20"
                                                      << "1.0";
    QTest::newRow("below the bottom") << "en_US" << 10.0 << "0.5"
                                      << "1.0";
    QTest::newRow("no number") << "en_US" << 10.0 << "abc"
                               << "1.0";
    // 2.25 lies between 1 and 10 but has two decimals where one is allowed, so it is replaced, not
    // rounded.
    QTest::newRow("too many decimals") << "en_US" << 10.0 << "2.25"
                                       << "1.0";
}

void TestDoubleValidator::fixup()
{
    QFETCH(QString, locale);
    QFETCH(double, top);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    DoubleValidator validator(nullptr);
    validator.setLocale(QLocale(locale));
    validator.setBottom(1.0);
    validator.setTop(top);
    validator.setDecimals(1);
    QSignalSpy fixed(&validator, &DoubleValidator::valueFixed);

    // fixup() changes its argument in place; input is kept for the count below.
    QString text = input;
    validator.fixup(text);
    QCOMPARE(text, expected);
    // The operator is told exactly once for every replaced entry, and never otherwise.
    QCOMPARE(fixed.count(), input == expected ? 0 : 1);
}

QTEST_MAIN(TestDoubleValidator)
#include "tst_doublevalidator.moc"
