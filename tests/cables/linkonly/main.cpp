// Uses the library only through what it exports: constructors, fromJson and toJson, the
// interface operations, the id links, the validator and run-time down-casts.

#include <cables/entities/cable.h>
#include <cables/entities/insulation.h>
#include <cables/entities/phase.h>
#include <cables/entities/rating.h>
#include <cables/entities/segment.h>
#include <cables/entities/segmentdetail.h>
#include <cables/entities/station.h>
#include <cables/entities/termination.h>
#include <cables/validators/pdcablevalidator.h>

#include <QJsonObject>

#include <cstdio>

using namespace Cables::Entities;

namespace {

// Number of failed checks so far; any value above 0 makes main return 1.
int failures = 0;

// A failure is printed and counted but does not end the run, so one run can report several.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

class Counter : public Ferra::Entities::Interfaces::IObserver
{
public:
    void update(Ferra::Entities::Interfaces::IEntity*, int) override { ++count; }
    int count = 0;
};

} // namespace

int main()
{
    auto cable = Cable::fromJson(QJsonObject{
        {"id", "{3c1f8e52-7a41-4d0b-9a7e-2f6b1c9d0e11}"}, {"voltage", 20000}, {"type", 3}});
    Counter counter;
    cable->attach(&counter);

    auto insulation = std::make_shared<Insulation>();
    // The detail gets no velocity of its own, so the value must come from the insulation; with one
    // segment the weighted mean is 500 * 166000000 / 500 = 166000000.
    insulation->SetVelocity(166000000.0);
    auto detail = std::make_shared<SegmentDetail>();
    detail->SetInsulation(insulation);
    auto segment = std::make_shared<Segment>();
    segment->SetLength(500.0);
    segment->SetDetail(detail);
    auto phase = std::make_shared<Phase>();
    phase->AddSegment(segment);
    // The two directions are separate links: AddPhase does not set the phase's own link to the
    // cable.
    phase->SetCable(cable);
    cable->AddPhase(phase);
    cable->SetStationA(std::make_shared<Station>());
    cable->SetStationB(std::make_shared<Station>());
    cable->SetTerminationA(std::make_shared<Termination>());
    cable->SetTerminationB(std::make_shared<Termination>());

    check(Cables::Validators::PdCableValidator::validate(cable.get()) == 0, "cable is fit");
    check(cable->MaxVelocity() == 166000000.0, "velocity from the insulation");
    check(counter.count > 0, "observer told of changes");

    std::shared_ptr<Interfaces::ICable> asInterface = cable;
    auto back = std::dynamic_pointer_cast<Cable>(asInterface);
    check(back == cable, "down-cast from the interface");
    // The cast starts from the common base class; the object behind it is a Cable, so the result
    // is null.
    check(
        !std::dynamic_pointer_cast<Phase>(std::static_pointer_cast<Ferra::Entities::Entity>(cable)),
        "down-cast to another class fails");

    auto rating = std::make_shared<Rating>();
    // The rating fits only if it has a key for each id the cable lists: both terminations under
    // the prefix of their end and the segment under its plain id. The comparison with
    // TerminationAId picks the prefix.
    for (const auto& t : {cable->TerminationAId(), cable->TerminationBId()})
        rating->setValue(0, (t == cable->TerminationAId() ? "TermA-" : "TermB-") + t.toString(),
                         0.5);
    rating->setValue(0, segment->Id().toString(), 0.25);
    check(rating->segmentIdFingerprint(cable->Id()) == cable->segmentIdFingerprint(),
          "rating fits the cable");

    const QJsonObject json = cable->toJson();
    // No length was set on the cable, so 500 can only come from its one phase.
    check(json.value("length").toDouble() == 500.0, "derived length written");
    check(Cable::fromJson(json)->StationAId() == cable->StationAId(), "id links read back");

    std::printf("%s\n", failures == 0 ? "linkonly: ok" : "linkonly: failed");
    return failures == 0 ? 0 : 1;
}
