// Behaviour of the cable entities: the setter rule with its notifications, the values a cable
// and a phase derive, the segment-structure fingerprint and the rating's evaluation.

#include "cablefixtures.h"

#include <cables/entities/cable.h>
#include <cables/entities/insulation.h>
#include <cables/entities/owner.h>
#include <cables/entities/phase.h>
#include <cables/entities/point.h>
#include <cables/entities/rating.h>
#include <cables/entities/route.h>
#include <cables/entities/segment.h>
#include <cables/entities/segmentdetail.h>
#include <cables/entities/segmenttype.h>
#include <cables/entities/station.h>
#include <cables/entities/switchgear.h>
#include <cables/entities/termination.h>

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace Cables::Entities;
using namespace CableFixtures;
using Ferra::Entities::Enumerations::EntityState;

namespace {

// NaN is unequal to itself, so a setter that compares old and new value sees a change each time.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// One row of the setter table: a single setter call together with the notifications it must cause.
struct SetterCase
{
    QByteArray name;
    // Notifications of the first, effective call, in order.
    QList<int> expected;
    // Makes a new entity and a function that applies the setter to it. Returning both lets the
    // test call the same setter twice on one entity while seeing only the base class.
    std::function<std::pair<std::shared_ptr<Ferra::Entities::Entity>, std::function<void()>>()>
        make;
};

// Hides the concrete type T: apply works on a T&, while the table holds only the Entity pointer
// and a function without arguments. The entity is made when the case is run, so no state carries
// over from the table.
template <typename T, typename Apply>
SetterCase setter(const char* name, QList<int> expected, Apply apply)
{
    return {name, expected, [apply] {
                auto entity = std::make_shared<T>();
                // The lambda must be mutable because some apply functions are mutable themselves
                // and could not be called on a const copy. It also owns a share of the entity,
                // which keeps it alive as long as the function.
                std::function<void()> set = [entity, apply]() mutable { apply(*entity); };
                return std::make_pair(std::shared_ptr<Ferra::Entities::Entity>(entity), set);
            }};
}

// Not null, so that setting it on an id link that is still null is an effective change.
const QUuid SomeId{"{2a6d1e0c-93b1-4f7e-8a52-6c0d9e3b7f14}"};

// The table is built once, on the first call, and the objects captured in its lambdas live as long
// as it does. Property numbers are counted per class: 3 on a Phase and 3 on a Point are unrelated.
// The order in a list matters. Station A gives 4 for the id and then 19 for the object, whereas
// the owner gives 13 before 3. A changed phase list also announces 15 and 16, and a changed
// segment list announces 8 and then 5.
const QList<SetterCase>& setterCases()
{
    static const QList<SetterCase> cases{
        setter<Cable>("cable number", {12}, [](Cable& c) { c.SetNumber("K1"); }),
        setter<Cable>("cable owner", {13, 3},
                      [o = std::make_shared<Owner>()](Cable& c) { c.SetOwner(o); }),
        setter<Cable>("cable voltage", {14}, [](Cable& c) { c.SetVoltage(20000.0); }),
        setter<Cable>("cable length", {31}, [](Cable& c) { c.SetLength(800.0); }),
        setter<Cable>("cable date", {17},
                      [](Cable& c) { c.SetInstallationDate(QDate(2011, 3, 14)); }),
        setter<Cable>("cable phases", {18, 15, 16},
                      [p = QList<std::shared_ptr<Interfaces::IPhase>>{std::make_shared<Phase>()}](
                          Cable& c) mutable { c.SetPhases(p); }),
        setter<Cable>("cable station A", {4, 19},
                      [s = std::make_shared<Station>()](Cable& c) { c.SetStationA(s); }),
        setter<Cable>("cable station B", {5, 20},
                      [s = std::make_shared<Station>()](Cable& c) { c.SetStationB(s); }),
        setter<Cable>("cable termination A", {6, 21},
                      [t = std::make_shared<Termination>()](Cable& c) { c.SetTerminationA(t); }),
        setter<Cable>("cable termination B", {7, 22},
                      [t = std::make_shared<Termination>()](Cable& c) { c.SetTerminationB(t); }),
        setter<Cable>("cable switchgear A", {8, 23},
                      [s = std::make_shared<Switchgear>()](Cable& c) { c.SetSwitchgearA(s); }),
        setter<Cable>("cable switchgear B", {9, 24},
                      [s = std::make_shared<Switchgear>()](Cable& c) { c.SetSwitchgearB(s); }),
        setter<Cable>("cable rating", {25},
                      [r = std::make_shared<Rating>()](Cable& c) { c.SetRating(r); }),
        setter<Cable>("cable route", {11, 26},
                      [r = std::make_shared<Route>()](Cable& c) { c.SetRoute(r); }),
        setter<Cable>("cable route id", {11}, [](Cable& c) { c.SetRouteId(SomeId); }),
        setter<Cable>("cable diagnostic", {27},
                      [](Cable& c) { c.SetDiagnosticStatus(Enumerations::DiagnosticStatus(4)); }),
        setter<Cable>("cable status", {28}, [](Cable& c) { c.SetCableStatus(2); }),
        setter<Cable>("cable comment", {29}, [](Cable& c) { c.SetComment("c"); }),
        setter<Cable>("cable city", {30}, [](Cable& c) { c.SetCity("Bremen"); }),
        setter<Cable>("cable qr", {33}, [](Cable& c) { c.SetQrCode("QR"); }),
        setter<Cable>("cable type", {34}, [](Cable& c) { c.SetType(Enumerations::CableType(3)); }),
        setter<Cable>("cable importance", {35}, [](Cable& c) { c.SetImportance(5); }),
        setter<Phase>("phase index", {4}, [](Phase& p) { p.SetIndex(2); }),
        setter<Phase>("phase cable id", {3}, [](Phase& p) { p.SetCableId(SomeId); }),
        setter<Phase>("phase cable", {3},
                      [c = std::make_shared<Cable>()](Phase& p) { p.SetCable(c); }),
        setter<Phase>("phase add segment", {8, 5},
                      [s = std::make_shared<Segment>()](Phase& p) { p.AddSegment(s); }),
        setter<Phase>(
            "phase segments", {8, 5},
            [l = QList<std::shared_ptr<Interfaces::ISegment>>{std::make_shared<Segment>()}](
                Phase& p) mutable { p.SetSegments(l); }),
        setter<Segment>("segment name", {5}, [](Segment& s) { s.SetName("Joint 3"); }),
        setter<Segment>("segment length", {8}, [](Segment& s) { s.SetLength(12.5); }),
        setter<Segment>("segment index", {6}, [](Segment& s) { s.SetIndex(3); }),
        setter<Segment>("segment date", {10},
                        [](Segment& s) { s.SetInstallationDate(QDate(2015, 9, 1)); }),
        setter<Segment>("segment detail", {3, 7},
                        [d = std::make_shared<SegmentDetail>()](Segment& s) { s.SetDetail(d); }),
        setter<Segment>("segment phase", {4, 9},
                        [p = std::make_shared<Phase>()](Segment& s) { s.SetPhase(p); }),
        setter<Segment>("segment detail id", {3}, [](Segment& s) { s.SetDetailId(SomeId); }),
        setter<Segment>("segment phase id", {4}, [](Segment& s) { s.SetPhaseId(SomeId); }),
        setter<SegmentDetail>("detail velocity", {7},
                              [](SegmentDetail& d) { d.SetVelocity(1.6e8); }),
        setter<SegmentDetail>("detail name", {8}, [](SegmentDetail& d) { d.SetName("XLPE"); }),
        setter<SegmentDetail>("detail favourite", {9},
                              [](SegmentDetail& d) { d.SetIsFavorite(true); }),
        setter<SegmentDetail>(
            "detail insulation", {3, 5},
            [i = std::make_shared<Insulation>()](SegmentDetail& d) { d.SetInsulation(i); }),
        setter<SegmentDetail>(
            "detail type", {4, 6},
            [t = std::make_shared<SegmentType>()](SegmentDetail& d) { d.SetType(t); }),
        setter<SegmentDetail>("detail insulation id", {3},
                              [](SegmentDetail& d) { d.SetInsulationId(SomeId); }),
        setter<SegmentDetail>("detail type id", {4}, [](SegmentDetail& d) { d.SetTypeId(SomeId); }),
        setter<SegmentType>("type name", {3}, [](SegmentType& t) { t.SetName("Joint"); }),
        setter<SegmentType>("type joint", {4}, [](SegmentType& t) { t.SetIsJoint(true); }),
        setter<Station>("station name", {4}, [](Station& s) { s.SetName("UW"); }),
        setter<Station>("station city", {6}, [](Station& s) { s.SetCity("Bremen"); }),
        setter<Station>("station description", {7}, [](Station& s) { s.SetDescrition("Bay"); }),
        setter<Station>("station image", {8},
                        [](Station& s) {
                            // A new image is made on each call, so the second call is no change
                            // only if images are compared by content. The fill gives the pixels a
                            // defined value; without it they would be uninitialised.
                            QImage image(2, 2, QImage::Format_RGB32);
                            image.fill(Qt::darkGreen);
                            s.SetImage(image);
                        }),
        setter<Station>("station point", {3, 5},
                        [p = std::make_shared<Point>()](Station& s) { s.SetPoint(p); }),
        setter<Station>("station point id", {3}, [](Station& s) { s.SetPointId(SomeId); }),
        setter<Switchgear>("switchgear name", {3}, [](Switchgear& s) { s.SetName("GIS"); }),
        setter<Termination>("termination name", {3}, [](Termination& t) { t.SetName("Out"); }),
        setter<Owner>("owner name", {3}, [](Owner& o) { o.SetName("Utility"); }),
        setter<Insulation>("insulation name", {3}, [](Insulation& i) { i.SetName("EPR"); }),
        setter<Insulation>("insulation velocity", {4}, [](Insulation& i) { i.SetVelocity(1.7e8); }),
        setter<Point>("point index", {3}, [](Point& p) { p.SetIndex(1); }),
        setter<Point>("point latitude", {4}, [](Point& p) { p.setLatitude(53.08); }),
        setter<Point>("point longitude", {5}, [](Point& p) { p.setLongitude(8.80); }),
        setter<Route>("route cable id", {3}, [](Route& r) { r.SetCableId(SomeId); }),
        setter<Route>("route point ids", {4},
                      [](Route& r) {
                          r.SetPointIds({SomeId, QUuid()});
                      }),
        setter<Route>("route points", {5},
                      [l = QList<std::shared_ptr<Interfaces::IPoint>>{std::make_shared<Point>()}](
                          Route& r) mutable { r.SetPoints(l); }),
        setter<Route>("route cable", {3, 6},
                      [c = std::make_shared<Cable>()](Route& r) { r.SetCable(c); }),
        setter<Rating>("rating automatic", {1},
                       [](Rating& r) { r.SetAutomatic(Interfaces::IRating::Yes); }),
        setter<Rating>("rating old cable", {2},
                       [](Rating& r) { r.SetOldCable(Interfaces::IRating::No); }),
        setter<Rating>(
            "rating event selection", {3},
            [](Rating& r) { r.SetEventselectionmodel(Interfaces::IRating::MedianEvents); }),
        setter<Rating>("rating comment", {4}, [](Rating& r) { r.SetComment("PD at joint"); }),
        setter<Rating>("rating evaluation", {5},
                       [](Rating& r) {
                           // The outer key is the phase and the inner one the segment. The object
                           // is built anew on each call, so equality here goes by content too.
                           r.SetRating(QJsonObject{{"0", QJsonObject{{"k", 1}}}});
                       }),
        setter<Rating>("rating mode", {6}, [](Rating& r) { r.SetModeId(4); }),
        setter<Rating>(
            "rating time", {7},
            [](Rating& r) { r.SetMeasureTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7))); }),
        setter<Rating>("rating measure", {8}, [](Rating& r) { r.SetMeasureID(17); }),
        setter<Rating>("rating task", {9}, [](Rating& r) { r.SetTaskID(SomeId); }),
        setter<Rating>("rating cable", {10}, [](Rating& r) { r.SetCableID(SomeId); }),
    };
    return cases;
}

// Segments of the given lengths; a velocity below 0 means the segment has no detail.
std::shared_ptr<Phase> makePhase(const QList<double>& lengths, const QList<double>& velocities)
{
    auto phase = std::make_shared<Phase>();
    for (int i = 0; i < lengths.size(); ++i) {
        auto segment = std::make_shared<Segment>();
        segment->SetLength(lengths.at(i));
        // A velocity list shorter than the lengths also means no detail, because value() then
        // returns -1. A velocity of 0 does make a detail, one whose velocity counts as not set.
        if (velocities.value(i, -1.0) >= 0) {
            auto detail = std::make_shared<SegmentDetail>();
            detail->SetVelocity(velocities.at(i));
            segment->SetDetail(detail);
        }
        phase->AddSegment(segment);
    }
    return phase;
}

// Brings an id into the form that goes into the fingerprint text: lower-case digits in braces.
QString braced(const char* id)
{
    return QUuid(id).toString(QUuid::WithBraces);
}

} // namespace

// The slots have no members in common and make their own objects or load their own fixture set.
// Only the setter table is shared, between the first slot and its data function.
class TestCableEntities : public QObject
{
    Q_OBJECT

private slots:
    void effectiveChangeNotifiesOnceAndMarksStoredEntityModified_data();
    void effectiveChangeNotifiesOnceAndMarksStoredEntityModified();
    void newEntityHasFreshIdAndStaysNew();
    void newIdsAreRandomAndDistinctAcrossThreads();
    void notANumberAlwaysCountsAsChange();
    void phaseListKeepsEachPhaseOnce();
    void emptyObjectLinkKeepsId();
    void weakLinksEndWithTheirWhole();
    void cityReachesOnlyStationsWithoutCity();

    void cableWithoutPhasesUsesStoredValues();
    void cableLengthIsLongestPhase();
    void jointCountIsLargestPerPhase();
    void phaseVelocityIsLengthWeightedMean_data();
    void phaseVelocityIsLengthWeightedMean();
    void detailVelocityFallsBack();

    void fingerprintSortsByUuidOrder();
    void fingerprintOfPhasesWithoutSegments();
    void ratingFingerprintMatchesItsCable();
    void fingerprintFollowsSegmentStructure();

    void newRatingIsUndecidedAndEmpty();
    void setValueRemovesEmptiedPhase();
    void removeValueOnAbsentPhaseAddsItEmpty();
    void summaryOverSelectedPhases();
    void setSummaryChangesOnlySelectedPhases();
    void valuesBySegmentIdStripEndPrefixes();
    void ratingTextThatIsNoObjectClearsEvaluation();
};

// The rows carry just an index into the table, since QFETCH needs types known to Qt's meta-type
// system and a SetterCase holds plain std::function objects.
void TestCableEntities::effectiveChangeNotifiesOnceAndMarksStoredEntityModified_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < setterCases().size(); ++i)
        QTest::newRow(setterCases().at(i).name.constData()) << i;
}

void TestCableEntities::effectiveChangeNotifiesOnceAndMarksStoredEntityModified()
{
    QFETCH(int, index);
    const SetterCase& c = setterCases().at(index);
    auto [entity, set] = c.make();
    Recorder recorder;
    entity->attach(&recorder);
    // A new entity would stay New whatever is set. Only from Unchanged can the setter show that it
    // marks the entity as Modified.
    entity->SetEntityState(EntityState::Unchanged);

    set();
    QCOMPARE(recorder.properties, c.expected);
    // The recorder keeps interface pointers, so the entity is cast to the interface before
    // comparing. All notifications must name the entity itself and not a linked object.
    for (auto* sender : std::as_const(recorder.senders))
        QCOMPARE(sender, static_cast<Ferra::Entities::Interfaces::IEntity*>(entity.get()));
    QCOMPARE(entity->EntityState(), EntityState::Modified);

    // The same value again is no change at all.
    entity->SetEntityState(EntityState::Unchanged);
    recorder.properties.clear();
    set();
    QCOMPARE(recorder.properties, QList<int>());
    QCOMPARE(entity->EntityState(), EntityState::Unchanged);
    // The recorder is destroyed before the entity, so it is taken off while both exist.
    entity->detach(&recorder);
}

// Three batches of 20000 ids are made at the same time, two in their own threads and one in the
// calling thread. An id generator that shared its state between threads without care could repeat
// ids here.
void TestCableEntities::newIdsAreRandomAndDistinctAcrossThreads()
{
    constexpr int PerThread = 20000;
    std::vector<QUuid> ids[3];
    // Each run writes only to its own vector, so no lock is needed. The checks wait until both
    // threads have been joined.
    const auto make = [](std::vector<QUuid>* out) {
        for (int i = 0; i < PerThread; ++i)
            out->push_back(Segment().Id());
    };
    std::thread one(make, &ids[0]);
    std::thread two(make, &ids[1]);
    make(&ids[2]);
    one.join();
    two.join();
    QSet<QUuid> distinct;
    for (const auto& list : ids) {
        for (const QUuid& id : list) {
            // Version and variant show that the ids are made from random numbers in the standard
            // layout.
            QCOMPARE(id.version(), QUuid::Random);
            QCOMPARE(id.variant(), QUuid::DCE);
            distinct.insert(id);
        }
    }
    // A single repeated id would make the set smaller than 60000.
    QCOMPARE(distinct.size(), 3 * PerThread);
}

void TestCableEntities::newEntityHasFreshIdAndStaysNew()
{
    Cable first;
    Cable second;
    QVERIFY(!first.Id().isNull());
    QVERIFY(first.Id() != second.Id());
    QCOMPARE(first.EntityState(), EntityState::New);
    QVERIFY(!first.Timestamp().isValid());
    QVERIFY(!first.Selected());

    // An effective change, yet the state stays New: there is no stored entity that could count as
    // modified.
    first.SetNumber("K1");
    QCOMPARE(first.EntityState(), EntityState::New);
    // Deleted and Replaced are kept in the same way; an edit must not turn such an entity back
    // into a modified one.
    for (auto state : {EntityState::Deleted, EntityState::Replaced}) {
        Segment segment;
        segment.SetEntityState(state);
        // Adding 1 guarantees a value other than the current one, so the setter does take effect.
        segment.SetLength(segment.Length() + 1.0);
        QCOMPARE(segment.EntityState(), state);
    }

    // A detached observer hears nothing more.
    Recorder recorder;
    first.attach(&recorder);
    first.detach(&recorder);
    first.SetNumber("K2");
    QVERIFY(recorder.properties.isEmpty());
}

void TestCableEntities::notANumberAlwaysCountsAsChange()
{
    Cable cable;
    Recorder recorder;
    cable.attach(&recorder);
    // Both calls notify: the stored NaN never equals the new one, so the second is a change as
    // well.
    cable.SetVoltage(NaN);
    cable.SetVoltage(NaN);
    QCOMPARE(recorder.properties, (QList<int>{14, 14}));

    Point point;
    point.attach(&recorder);
    // The same recorder now watches the point, so the cable's two entries have to go first.
    recorder.properties.clear();
    point.setLatitude(NaN);
    point.setLatitude(NaN);
    QCOMPARE(recorder.properties, (QList<int>{4, 4}));
}

void TestCableEntities::phaseListKeepsEachPhaseOnce()
{
    Cable cable;
    auto phase = std::make_shared<Phase>();
    Recorder recorder;
    cable.attach(&recorder);

    // Three calls lead to one set of notifications: the repeated phase and the null pointer are
    // ignored without a signal.
    cable.AddPhase(phase);
    cable.AddPhase(phase);
    cable.AddPhase(nullptr);
    QCOMPARE(cable.Phases().size(), 1);
    QCOMPARE(recorder.properties, (QList<int>{18, 15, 16}));

    recorder.properties.clear();
    // A phase that is not in the list is no change, so nothing is sent. Removing the real one
    // sends the same three numbers as adding it.
    cable.RemovePhase(std::make_shared<Phase>());
    QVERIFY(recorder.properties.isEmpty());
    cable.RemovePhase(phase);
    QVERIFY(cable.Phases().isEmpty());
    QCOMPARE(recorder.properties, (QList<int>{18, 15, 16}));
    // The phase's own link to the cable is the caller's business.
    QVERIFY(phase->CableId().isNull());
}

void TestCableEntities::emptyObjectLinkKeepsId()
{
    Cable cable;
    auto station = std::make_shared<Station>();
    cable.SetStationA(station);
    // Attached only after the station was set, so the recorder hears nothing but the clearing.
    Recorder recorder;
    cable.attach(&recorder);
    cable.SetStationA(nullptr);
    QVERIFY(!cable.StationA());
    // The id outlives the object link, so a cable still knows which station it belongs to when the
    // object is not loaded. That is why only 19 is sent and not 4.
    QCOMPARE(cable.StationAId(), station->Id());
    QCOMPARE(recorder.properties, QList<int>{19});

    Station withPoint;
    auto point = std::make_shared<Point>();
    withPoint.SetPoint(point);
    withPoint.SetPoint(nullptr);
    QVERIFY(!withPoint.Point());
    QCOMPARE(withPoint.PointId(), point->Id());

    // Setting an id never touches the object link.
    Segment segment;
    auto detail = std::make_shared<SegmentDetail>();
    segment.SetDetail(detail);
    // The other direction: even a null id leaves the linked detail in place.
    segment.SetDetailId(QUuid());
    QCOMPARE(segment.Detail(), std::shared_ptr<Interfaces::ISegmentDetail>(detail));
}

// A phase refers to its cable weakly, since the cable already owns its phases and two strong links
// would keep both alive for good.
void TestCableEntities::weakLinksEndWithTheirWhole()
{
    auto phase = std::make_shared<Phase>();
    auto cable = std::make_shared<Cable>();
    phase->SetCable(cable);
    QCOMPARE(phase->Cable(), std::shared_ptr<Interfaces::ICable>(cable));
    const QUuid cableId = cable->Id();
    // This was the last owner, so the cable is destroyed here. Its id had to be copied before
    // that.
    cable.reset();
    QVERIFY(!phase->Cable());
    QCOMPARE(phase->CableId(), cableId);

    // An expired link counts as empty, so clearing it is no change.
    phase->SetEntityState(EntityState::Unchanged);
    phase->SetCable(nullptr);
    QCOMPARE(phase->EntityState(), EntityState::Unchanged);
}

void TestCableEntities::cityReachesOnlyStationsWithoutCity()
{
    Cable cable;
    auto stationA = std::make_shared<Station>();
    auto stationB = std::make_shared<Station>();
    stationB->SetCity("Verden");
    cable.SetStationA(stationA);
    cable.SetStationB(stationB);

    // Station A has no city and takes the cable's; station B already has one and keeps it.
    cable.SetCity("Bremen");
    QCOMPARE(stationA->City(), QStringLiteral("Bremen"));
    QCOMPARE(stationB->City(), QStringLiteral("Verden"));

    // An empty city is not passed on, so station A keeps "Bremen".
    cable.SetCity(QString());
    QCOMPARE(stationA->City(), QStringLiteral("Bremen"));

    // A station linked later takes the cable's city when it has none.
    cable.SetCity("Achim");
    auto later = std::make_shared<Station>();
    // The city is also handed over when a station is linked, so it does not matter whether the
    // city or the station is set first.
    cable.SetStationB(later);
    QCOMPARE(later->City(), QStringLiteral("Achim"));
}

// Without phases there is nothing to derive from: the stored length is returned, and both
// velocities are -1, which tells this case apart from a phase whose velocity is 0.
void TestCableEntities::cableWithoutPhasesUsesStoredValues()
{
    Cable cable;
    cable.SetLength(800.0);
    QCOMPARE(cable.Length(), 800.0);
    QCOMPARE(cable.MaxVelocity(), -1.0);
    QCOMPARE(cable.MinVelocity(), -1.0);
    QCOMPARE(cable.NrOfJoint(), 0);
}

void TestCableEntities::cableLengthIsLongestPhase()
{
    auto cable = std::make_shared<Cable>();
    cable->SetLength(100.0);
    // A phase with a total length of 0 does not count as a measured length, so the stored 100
    // still applies.
    cable->AddPhase(makePhase({0.0}, {}));
    QCOMPARE(cable->Length(), 100.0);

    // 20 + 100 = 120 replaces the stored length, although 100 was set explicitly. The JSON gets
    // the derived value too.
    cable->AddPhase(makePhase({20.0, 100.0}, {1.5e8, 1.7e8}));
    QCOMPARE(cable->Length(), 120.0);
    QCOMPARE(cable->toJson().value("length").toDouble(), 120.0);
    // The first phase has a length of 0 and thus a velocity of 0, and it still takes part in the
    // minimum.
    QCOMPARE(cable->MinVelocity(), 0.0);
    // The second phase gives (3e9 + 1.7e10) / 120, about 1.667e8, which is the larger of the two.
    QCOMPARE(cable->MaxVelocity(), (20.0 * 1.5e8 + 100.0 * 1.7e8) / 120.0);
}

// A length of 0 makes a segment a joint, so the phases have 2, 3 and 0 joints. The result is the
// largest count, 3, and not the sum 5. The piece of 0.5 m is a section.
void TestCableEntities::jointCountIsLargestPerPhase()
{
    Cable cable;
    cable.AddPhase(makePhase({100.0, 0.0, 200.0, 0.0, 0.5}, {}));
    cable.AddPhase(makePhase({0.0, 0.0, 0.0, 50.0}, {}));
    cable.AddPhase(makePhase({300.0}, {}));
    QCOMPARE(cable.NrOfJoint(), 3);
}

// The mean is the sum of length times velocity divided by the total length of the phase. Each row
// states what is expected for one mix of lengths and details.
void TestCableEntities::phaseVelocityIsLengthWeightedMean_data()
{
    QTest::addColumn<QList<double>>("lengths");
    QTest::addColumn<QList<double>>("velocities");
    QTest::addColumn<double>("expected");

    QTest::newRow("two equal lengths")
        << QList<double>{200, 200} << QList<double>{1.5e8, 1.7e8} << 1.6e8;
    // (100 * 100 + 300 * 200) / 400 = 175; a plain mean of the two velocities would give 150.
    QTest::newRow("weighted") << QList<double>{100, 300} << QList<double>{100, 200} << 175.0;
    // A segment without a detail adds nothing to the sum but counts in the length, as if its
    // velocity were 0: 100 / 400 * 100 = 25. A figure of 37,500,000 sometimes given for this
    // case does not follow from that rule.
    QTest::newRow("second without detail")
        << QList<double>{100, 300} << QList<double>{100, -1} << 25.0;
    // In this row and the next the total length is 0, and the result is 0 instead of a division by
    // zero.
    QTest::newRow("no segments") << QList<double>{} << QList<double>{} << 0.0;
    QTest::newRow("only joints") << QList<double>{0, 0} << QList<double>{1.5e8, 1.7e8} << 0.0;
    // The detail exists but its velocity of 0 counts as not set, so the fallback is used. A
    // segment with no detail at all gets no fallback, as the row above shows.
    QTest::newRow("detail without velocity")
        << QList<double>{250} << QList<double>{0} << SegmentDetail::FallbackVelocity;
}

void TestCableEntities::phaseVelocityIsLengthWeightedMean()
{
    QFETCH(QList<double>, lengths);
    QFETCH(QList<double>, velocities);
    QFETCH(double, expected);
    // QCOMPARE allows a small relative difference between doubles, so rounding in the mean does
    // not matter.
    QCOMPARE(makePhase(lengths, velocities)->Velocity(), expected);
}

// The velocity is looked up in three steps: the detail's own value, then that of its insulation,
// then the fallback. The steps below add the better sources one at a time, and each takes over
// from the one before.
void TestCableEntities::detailVelocityFallsBack()
{
    auto detail = std::make_shared<SegmentDetail>();
    QCOMPARE(detail->Velocity(), 160000000.0);
    // The JSON holds the velocity in effect, so the fallback is written although nothing was set.
    QCOMPARE(detail->toJson().value("velocity").toDouble(), 160000000.0);

    auto insulation = std::make_shared<Insulation>();
    insulation->SetVelocity(166000000.0);
    detail->SetInsulation(insulation);
    QCOMPARE(detail->Velocity(), 166000000.0);
    QCOMPARE(detail->toJson().value("velocity").toDouble(), 166000000.0);

    // The insulation is still linked; the detail's own value simply comes first.
    detail->SetVelocity(150000000.0);
    QCOMPARE(detail->Velocity(), 150000000.0);
}

void TestCableEntities::fingerprintSortsByUuidOrder()
{
    const CableSet set = loadCableSet(QStringLiteral("fingerprint_order.json"));
    QCOMPARE(set.segments.size(), 2);

    // The Microsoft-variant id {0fffffff-...-c000-...} comes first as text but last as a QUuid,
    // which orders by variant before the digits.
    const QString text = braced("{c0ffee00-0000-4000-8000-000000000001}") +
                         braced("{10000000-0000-4000-8000-000000000002}") +
                         braced("{20000000-0000-4000-8000-0000000000a1}") +
                         braced("{30000000-0000-4000-8000-0000000000b1}") +
                         braced("{0fffffff-0000-4000-c000-000000000001}");
    // The cable's id leads the text and is not sorted in with the others. The seed is fixed at 0,
    // so the result does not depend on the hash seed Qt picks for each process.
    QCOMPARE(set.cable->segmentIdFingerprint(), static_cast<unsigned int>(qHash(text, 0)));
}

void TestCableEntities::fingerprintOfPhasesWithoutSegments()
{
    Cable cable;
    const QUuid a("{9a000000-0000-4000-8000-000000000001}");
    const QUuid b("{1b000000-0000-4000-8000-000000000002}");
    cable.SetTerminationAId(a);
    cable.SetTerminationBId(b);
    // Without phases the termination ids are left out, and the text is the cable's id alone.
    QCOMPARE(cable.segmentIdFingerprint(),
             static_cast<unsigned int>(qHash(cable.Id().toString(QUuid::WithBraces), 0)));

    // Each phase adds both termination ids, even if it has no segments. Two phases make four
    // entries, sorted as b, b, a, a because 1b... comes before 9a....
    cable.AddPhase(std::make_shared<Phase>());
    cable.AddPhase(std::make_shared<Phase>());
    const QString bText = b.toString(QUuid::WithBraces);
    const QString aText = a.toString(QUuid::WithBraces);
    QCOMPARE(cable.segmentIdFingerprint(),
             static_cast<unsigned int>(
                 qHash(cable.Id().toString(QUuid::WithBraces) + bText + bText + aText + aText, 0)));
}

void TestCableEntities::ratingFingerprintMatchesItsCable()
{
    const CableSet set = loadCableSet(QStringLiteral("threephase.json"));
    QCOMPARE(set.phases.size(), 3);
    QVERIFY(set.rating);
    // Rules out that the next comparison holds merely because both sides are 0, the value a rating
    // gives for a null cable id.
    QVERIFY(set.cable->segmentIdFingerprint() != 0);
    QCOMPARE(set.rating->segmentIdFingerprint(set.cable->Id()), set.cable->segmentIdFingerprint());
    QCOMPARE(set.rating->segmentIdFingerprint(QUuid()), 0u);

    // A rating missing one segment's value no longer fits.
    const QString key = set.segments.first()->Id().toString(QUuid::WithBraces);
    // Setting -1 removes the entry, so the rating now has one id fewer than the cable and the two
    // texts differ.
    set.rating->setValue(0, key, -1);
    QVERIFY(set.rating->segmentIdFingerprint(set.cable->Id()) != set.cable->segmentIdFingerprint());
}

void TestCableEntities::fingerprintFollowsSegmentStructure()
{
    const CableSet set = loadCableSet(QStringLiteral("threephase.json"));
    const unsigned int original = set.cable->segmentIdFingerprint();

    auto added = std::make_shared<Segment>();
    // A change in one phase is enough to change the fingerprint of the whole cable.
    set.phases.at(1)->AddSegment(added);
    const unsigned int withAdded = set.cable->segmentIdFingerprint();
    QVERIFY(withAdded != original);

    // With the same segment gone the old value returns: the fingerprint is computed from the
    // present structure and keeps no trace of earlier edits.
    set.phases.at(1)->RemoveSegment(added);
    QCOMPARE(set.cable->segmentIdFingerprint(), original);
    // Taking away a segment that came with the fixture must change the value as well.
    set.phases.at(2)->RemoveSegment(set.phases.at(2)->Segments().first());
    QVERIFY(set.cable->segmentIdFingerprint() != original);
}

// In a new rating -1 means not decided yet for all three settings, since 0 may be a real choice.
void TestCableEntities::newRatingIsUndecidedAndEmpty()
{
    Rating rating;
    QCOMPARE(rating.automatic(), Interfaces::IRating::Tristate(-1));
    QCOMPARE(rating.oldCable(), Interfaces::IRating::Tristate(-1));
    QCOMPARE(rating.eventselectionmodel(), Interfaces::IRating::EventSelection(-1));
    QVERIFY(rating.isEmpty());
    // The argument -1 asks for all phases; with no values the summary is 0.
    QCOMPARE(rating.summary(-1), 0.0);
    // A missing value reads as -1, which keeps it apart from a real value of 0.
    QCOMPARE(rating.value(0, "x"), -1.0);
}

void TestCableEntities::setValueRemovesEmptiedPhase()
{
    Rating rating;
    Recorder recorder;
    rating.attach(&recorder);
    rating.setValue(1, "seg", 0.5);
    rating.setValue(1, "other", 0.25);
    QCOMPARE(rating.phaseKeys(), QStringList{"1"});
    // The keys come back sorted and not in the order in which they were set.
    QCOMPARE(rating.segmentKeysForPhase(1), (QStringList{"other", "seg"}));
    QCOMPARE(rating.value(1, "seg"), 0.5);

    // The phase stays because "other" still has a value in it.
    rating.setValue(1, "seg", -1);
    QCOMPARE(rating.phaseKeys(), QStringList{"1"});
    QVERIFY(!rating.hasValue(1, "seg"));
    // This was the last value, so the phase's key goes as well.
    rating.setValue(1, "other", -1);
    QVERIFY(rating.phaseKeys().isEmpty());
    // Removing a value that is not there still counts as an evaluation change.
    rating.setValue(1, "other", -1);
    // Five calls to setValue, five notifications: unlike the plain setters, it does not compare
    // first.
    QCOMPARE(recorder.properties, (QList<int>{5, 5, 5, 5, 5}));
}

void TestCableEntities::removeValueOnAbsentPhaseAddsItEmpty()
{
    Rating rating;
    // Differs from setting -1, which leaves no empty phase behind: here phase 2 gets an entry
    // without any values.
    rating.removeValue(2, "seg");
    QCOMPARE(rating.phaseKeys(), QStringList{"2"});
    // Empty refers to values, not phases, so a phase with nothing in it does not count.
    QVERIFY(rating.isEmpty());

    // 0 is a real value and makes the rating non-empty.
    rating.setValue(0, "seg", 0.0);
    QVERIFY(!rating.isEmpty());
    // Phases are removed by their text key, and only the named one goes; the empty phase 2 stays.
    rating.removePhase("0");
    QCOMPARE(rating.phaseKeys(), QStringList{"2"});
}

// The summary is the largest value among the selected phases and starts at 0.
void TestCableEntities::summaryOverSelectedPhases()
{
    Rating rating;
    rating.SetRating(QStringLiteral(R"({"0": {"a": 0.2, "b": 0.7},
                                        "1": {"a": -3, "b": "n/a"},
                                        "2": {"a": 1.4}})"));
    QCOMPARE(rating.summary(0), 0.7);
    // Neither the negative number nor the text can raise the result above 0.
    QCOMPARE(rating.summary(1), 0.0);
    // The largest value over all phases comes from phase 2 and is not capped at 1.
    QCOMPARE(rating.summary(-1), 1.4);
    QCOMPARE(rating.summary(5), 0.0);
    // A text reads as -1, just like a missing value; only hasValue tells the two apart, since it
    // asks for the key.
    QCOMPARE(rating.value(1, "b"), -1.0);
    QVERIFY(rating.hasValue(1, "b"));
}

void TestCableEntities::setSummaryChangesOnlySelectedPhases()
{
    Rating rating;
    rating.SetRating(QStringLiteral(R"({"0": {"a": 0.2}, "1": {"a": 0.4, "b": 0.6}})"));
    // The summary is written into each entry the phase already has, so both a and b become 3 and
    // no key is added. Phase 0 keeps its 0.2.
    rating.setSummary(3.0, 1);
    QCOMPARE(rating.value(0, "a"), 0.2);
    QCOMPARE(rating.value(1, "a"), 3.0);
    QCOMPARE(rating.value(1, "b"), 3.0);
    QCOMPARE(rating.segmentKeysForPhase(1), (QStringList{"a", "b"}));

    // With -1 all phases are selected, as in summary().
    rating.setSummary(2.0, -1);
    QCOMPARE(rating.value(0, "a"), 2.0);
    QCOMPARE(rating.value(1, "b"), 2.0);
    // Phase 1 has a key b, but writing to all phases does not create it in phase 0.
    QCOMPARE(rating.segmentKeysForPhase(0), QStringList{"a"});
}

void TestCableEntities::valuesBySegmentIdStripEndPrefixes()
{
    const QUuid termination("{80514d23-7e6f-4b12-9a04-3dcebfa09151}");
    const QUuid segment("{1b2c3d4e-5f60-4172-98a9-bacbdcedfe0f}");
    const QString t = termination.toString(QUuid::WithBraces);
    Rating rating;
    // The same termination id is used at both ends here. The prefix keeps the two entries apart in
    // the rating; once it is stripped they fall on one id.
    rating.setValue(0, "TermA-" + t, 0.2);
    rating.setValue(0, "TermB-" + t, 0.3);
    rating.setValue(0, segment.toString(QUuid::WithBraces), 0.7);
    rating.setValue(1, "termA-" + t, 0.9);
    rating.setValue(2, segment.toString(QUuid::WithBraces), 0.1);

    const auto phase0 = rating.ratingValuesBySegmentId(0);
    QCOMPARE(phase0.size(), 3);
    // The result holds several values per id, so neither end overwrites the other.
    QCOMPARE(phase0.values(termination).size(), 2);
    QCOMPARE(phase0.value(segment), 0.7);
    // The prefixes are case-sensitive: anything else is no id.
    QCOMPARE(rating.ratingValuesBySegmentId(1).keys(), QList<QUuid>{QUuid()});
    // Here 1000 collects over all phases: 3 entries from phase 0 and one each from phases 1 and 2
    // make 5.
    const auto all = rating.ratingValuesBySegmentId(1000);
    QCOMPARE(all.size(), 5);
    // The segment has a value in phase 0 and another in phase 2, and both are kept.
    QCOMPARE(all.values(segment).size(), 2);
}

void TestCableEntities::ratingTextThatIsNoObjectClearsEvaluation()
{
    Rating rating;
    rating.setValue(0, "a", 1.0);
    // Setting the value has already changed the rating, so the state is put back to Unchanged
    // before the call under test.
    rating.SetEntityState(EntityState::Unchanged);
    Recorder recorder;
    rating.attach(&recorder);

    // The text is valid JSON, but an array and not an object. The old evaluation is dropped, not
    // kept.
    rating.SetRating(QStringLiteral("[1, 2, 3]"));
    QVERIFY(rating.rating().isEmpty());
    QCOMPARE(recorder.properties, QList<int>{5});
    QCOMPARE(rating.EntityState(), EntityState::Modified);

    // The evaluation is already empty, yet this counts as a change again.
    rating.SetRating(QStringLiteral("[1, 2, 3]"));
    QCOMPARE(recorder.properties, (QList<int>{5, 5}));

    rating.SetRating(QStringLiteral(R"({"1": {"k": 0.5}})"));
    // Compared as parsed objects, so that the layout of the text plays no part; the line break
    // checked next shows that it is written indented.
    QCOMPARE(QJsonDocument::fromJson(rating.JsonFromRating().toUtf8()).object(), rating.rating());
    QVERIFY(rating.JsonFromRating().contains('\n'));
}

// An application without a GUI is enough, since the QImage of the station case can be made and
// filled without one.
QTEST_GUILESS_MAIN(TestCableEntities)
#include "tst_cableentities.moc"
