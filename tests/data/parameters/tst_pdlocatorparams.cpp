/*
 * Checks that a locator parameter value and the settings record it carries stay paired but
 * independent of other instances. The value holds its numbers in double fields, while the record
 * holds its own float copies and a pointer back to its owner, so plain field assignment doesn't
 * change the record. Data crosses between the two when the tests call applyParams() or
 * toLocatorRecord() one way and takeParams() the other. Copying, assignment and transport in a
 * QVariant must each leave the back pointer on the instance that holds the record.
 */
#include "core/corecontext.h"
#include "data/parameters/pdlocatorparams.h"

#include <QCoreApplication>
#include <QTest>
#include <QVariant>

namespace {

constexpr int PolarityEntry = 17;

// The four mode flags of entry 17, in the record's order.
QList<int> polarityFlags(const PdLocatorParams& params)
{
    // Returns the flags by value, so a list taken earlier keeps the old state when the record
    // changes later.
    const PdLocCriterion& entry = params.settings()->criterion(PolarityEntry);
    return {entry.modeFlags[0], entry.modeFlags[1], entry.modeFlags[2], entry.modeFlags[3]};
}

} // namespace

// The value of the "PD-Locator params" parameter and its settings record.
class TestPdLocatorParams : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void defaultValue();
    void copiesOwnTheirRecord();
    void assignmentKeepsTheBackReference();
    void roundTripThroughTheRecord();
    void polarityCheckTouchesOnlyItsFlags();
    void travelsInAVariant();
};

void TestPdLocatorParams::initTestCase()
{
    CoreContext::registerMetaTypes();
}

void TestPdLocatorParams::defaultValue()
{
    const PdLocatorParams params;
    // The order is additional length, length, velocity, bit resolution, far end; -1 appears for
    // the three cable values nobody has set.
    QCOMPARE(params.toString(), QStringLiteral("-1;-1;-1;12;false"));
    const QList<int> flags = polarityFlags(params);
    QVERIFY(flags.at(0) != 0);
    QVERIFY(flags.at(2) != 0);
    QCOMPARE(params.settings()->owner(), &params);

    QString text;
    QDebug(&text) << params;
    QCOMPARE(text.trimmed(),
             QStringLiteral("PdLocatorParams [additionalCableLength = -1, cableLength = -1, "
                            "cableVelocity = -1, bitResolution = 12, "
                            "measuredAtFarEnd = false]"));
}

void TestPdLocatorParams::copiesOwnTheirRecord()
{
    PdLocatorParams original;
    original.settings()->setCableLength(500.0f);
    PdLocatorParams copy(original);

    // With a shared record, the 800 written to the copy below would also replace the original's
    // 500.
    QVERIFY(copy.settings() != original.settings());
    QCOMPARE(copy.settings()->owner(), &copy);
    QCOMPARE(copy.settings()->cableLength(), 500.0f);

    copy.settings()->setCableLength(800.0f);
    copy.setPolarityCheck(false);
    QCOMPARE(original.settings()->cableLength(), 500.0f);
    QVERIFY(polarityFlags(original).at(0) != 0);
}

void TestPdLocatorParams::assignmentKeepsTheBackReference()
{
    PdLocatorParams source;
    source.cableLength = 1200.0;
    source.settings()->setCableVelocity(1.6e8f);
    PdLocatorParams target;
    // Taken before the assignment to prove that the record object stays in place and receives the
    // new contents, so pointers to it remain usable.
    PdLocSettings* record = target.settings();
    target = source;

    QCOMPARE(target.settings(), record);
    QCOMPARE(record->owner(), &target);
    QCOMPARE(target.cableLength, 1200.0);
    QCOMPARE(record->cableVelocity(), 1.6e8f);
    // The record's copy operations reach the assigned value, not the source.
    target.cableLength = 10.0;
    // Compared with itself later, not with 1200: that number was set in the source's field and
    // never written to its record.
    const float sourceLength = source.settings()->cableLength();
    target.toLocatorRecord();
    QCOMPARE(record->cableLength(), 10.0f);
    QCOMPARE(source.settings()->cableLength(), sourceLength);
}

void TestPdLocatorParams::roundTripThroughTheRecord()
{
    PdLocatorParams params;
    params.cableLength = 1234.567891;
    params.additionalCableLength = 12.5;
    params.cableVelocity = 1.7e8;
    params.measuredAtFarEnd = true;
    // Saves the fields to the record; three are then overwritten, so takeParams() has something to
    // restore, such as bit resolution 0 back to 12.
    params.settings()->applyParams();
    params.cableLength = 0.0;
    params.bitResolution = 0;
    params.measuredAtFarEnd = false;
    params.settings()->takeParams();

    // The record's float rounds 1234.567891 to about 1234.567871, so the length doesn't survive
    // exactly, whereas 12.5 and 1.7e8 do.
    QCOMPARE(params.cableLength, double(float(1234.567891)));
    QVERIFY(params.cableLength != 1234.567891);
    QCOMPARE(params.bitResolution, 12);
    QCOMPARE(params.additionalCableLength, 12.5);
    QCOMPARE(params.cableVelocity, double(float(1.7e8)));
    QVERIFY(params.measuredAtFarEnd);
}

void TestPdLocatorParams::polarityCheckTouchesOnlyItsFlags()
{
    PdLocatorParams params;
    params.cableLength = 300.0;
    params.cableVelocity = 1.6e8;
    const PdLocParameters before = *params.settings();
    const QList<int> flagsBefore = polarityFlags(params);

    params.setPolarityCheck(false);
    const QList<int> flagsAfter = polarityFlags(params);
    QCOMPARE(flagsAfter.at(0), 0);
    QCOMPARE(flagsAfter.at(2), 0);
    QCOMPARE(flagsAfter.at(1), flagsBefore.at(1));
    QCOMPARE(flagsAfter.at(3), flagsBefore.at(3));
    QCOMPARE(params.toString(), QStringLiteral("-1;300;1.6e+08;12;false"));

    params.setPolarityCheck(true);
    // The 300 and 1.6e8 above are still only in the fields, so a setPolarityCheck() that also
    // wrote them to the record would show up here.
    QVERIFY(*params.settings() == before);
}

void TestPdLocatorParams::travelsInAVariant()
{
    QCOMPARE(QMetaType::type("PdLocatorParams"), qMetaTypeId<PdLocatorParams>());
    PdLocatorParams params;
    params.cableLength = 42.0;
    const QVariant value = QVariant::fromValue(params);
    const PdLocatorParams back = value.value<PdLocatorParams>();
    QCOMPARE(back.cableLength, 42.0);
    // A bitwise copy out of the variant would still name the instance inside it as owner.
    QCOMPARE(back.settings()->owner(), &back);
}

QTEST_GUILESS_MAIN(TestPdLocatorParams)
#include "tst_pdlocatorparams.moc"
