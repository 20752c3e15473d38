// The check whether a cable's data suffice for PD work.

#include <cables/entities/cable.h>
#include <cables/entities/phase.h>
#include <cables/entities/segment.h>
#include <cables/entities/segmentdetail.h>
#include <cables/entities/station.h>
#include <cables/validators/pdcablevalidator.h>

#include <QtTest>

#include <limits>

using namespace Cables::Entities;
using Cables::Validators::PdCableValidator::validate;

namespace {

// NaN compares false with any number, so a plain test such as "value <= 0" would not catch it. The
// rows that use it demand the same flag as an unusable zero.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The data rows carry these as int, and eachMissingItemSetsItsFlag casts them back before it
// builds the cable.
enum Missing
{
    Nothing,
    Voltage,
    NegativeVoltage,
    NaNVoltage,
    NaNVelocity,
    Phases,
    PhasesAndNaNLength,
    StationA,
    StationB,
    Type
};

// 12 kV, one phase of one 500 m segment at 160,000,000 m/s, both stations and a type; then
// takes away what the row names.
std::shared_ptr<Cable> makeCable(Missing missing)
{
    auto cable = std::make_shared<Cable>();
    cable->SetVoltage(missing == Voltage           ? 0.0
                      : missing == NegativeVoltage ? -12000.0
                      : missing == NaNVoltage      ? NaN
                                                   : 12000.0);
    if (missing == Phases) {
        // With no phase to supply a length, the length stored on the cable itself decides. 800 m
        // is usable, so this row expects the velocity flag alone.
        cable->SetLength(800.0);
    } else if (missing == PhasesAndNaNLength) {
        // The same cable without phases, but the stored length is unusable as well, which adds the
        // length flag to the velocity flag.
        cable->SetLength(NaN);
    } else {
        auto detail = std::make_shared<SegmentDetail>();
        detail->SetVelocity(missing == NaNVelocity ? NaN : 160000000.0);
        auto segment = std::make_shared<Segment>();
        segment->SetLength(500.0);
        segment->SetDetail(detail);
        auto phase = std::make_shared<Phase>();
        phase->AddSegment(segment);
        cable->AddPhase(phase);
    }
    if (missing != StationA)
        cable->SetStationA(std::make_shared<Station>());
    if (missing != StationB)
        cable->SetStationB(std::make_shared<Station>());
    if (missing != Type)
        cable->SetType(Enumerations::CableType(1));
    return cable;
}

} // namespace

class TestPdCableValidator : public QObject
{
    Q_OBJECT

private slots:
    void emptyPointerIsOnlyMissingCable();
    void newCableLacksEverything();
    void eachMissingItemSetsItsFlag_data();
    void eachMissingItemSetsItsFlag();
};

void TestPdCableValidator::emptyPointerIsOnlyMissingCable()
{
    // A null pointer gives its own bit and none of the six item bits, so a caller can tell "no
    // cable" from "an empty cable".
    QCOMPARE(validate(nullptr), quint16(0x40));
}

void TestPdCableValidator::newCableLacksEverything()
{
    Cable cable;
    // 0x3F is 0x01 + 0x02 + 0x04 + 0x08 + 0x10 + 0x20: voltage, velocity, length, station A,
    // station B and type all missing at once.
    QCOMPARE(validate(&cable), quint16(0x3F));
}

void TestPdCableValidator::eachMissingItemSetsItsFlag_data()
{
    QTest::addColumn<int>("missing");
    QTest::addColumn<int>("flags");

    QTest::newRow("fit") << int(Nothing) << 0;
    QTest::newRow("voltage 0") << int(Voltage) << 0x01;
    QTest::newRow("negative voltage") << int(NegativeVoltage) << 0x01;
    // A value that is not a number is as unusable as a missing one.
    QTest::newRow("voltage not a number") << int(NaNVoltage) << 0x01;
    QTest::newRow("velocity not a number") << int(NaNVelocity) << 0x02;
    // Without phases there is no velocity, but the stored length still counts.
    QTest::newRow("no phases") << int(Phases) << 0x02;
    // 0x06 is 0x02 for the velocity plus 0x04 for the length.
    QTest::newRow("no phases, length not a number") << int(PhasesAndNaNLength) << 0x06;
    QTest::newRow("station A") << int(StationA) << 0x08;
    QTest::newRow("station B") << int(StationB) << 0x10;
    QTest::newRow("type") << int(Type) << 0x20;
}

void TestPdCableValidator::eachMissingItemSetsItsFlag()
{
    QFETCH(int, missing);
    QFETCH(int, flags);
    auto cable = makeCable(static_cast<Missing>(missing));
    // Set after makeCable has called its setters, so that the comparison at the end shows only
    // what validate does to the state: nothing.
    cable->SetEntityState(Ferra::Entities::Enumerations::EntityState::Unchanged);
    // QCOMPARE needs the same type on both sides, hence the cast of the int column.
    QCOMPARE(validate(cable.get()), quint16(flags));
    QCOMPARE(cable->EntityState(), Ferra::Entities::Enumerations::EntityState::Unchanged);
}

QTEST_GUILESS_MAIN(TestPdCableValidator)
#include "tst_pdcablevalidator.moc"
