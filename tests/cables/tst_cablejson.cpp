// The JSON form of the cable entities: round trips over one fixture per class, the written form
// of ids and dates, and values of the wrong kind.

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

using namespace Cables::Entities;
using namespace CableFixtures;
using Ferra::Entities::Enumerations::EntityState;

namespace {

// An entity seen both as tracked entity and as JSON writer.
struct ReadEntity
{
    // Both pointers share ownership of one object: the first gives access to id and state, the
    // second to toJson().
    std::shared_ptr<Ferra::Entities::Entity> entity;
    std::shared_ptr<Interfaces::ISerializeable> writer;
};

using Reader = std::function<ReadEntity(const QJsonObject&)>;

// T::fromJson must return a shared pointer that converts to both members of ReadEntity; the two
// conversions happen in the return statement.
template <typename T> ReadEntity readAs(const QJsonObject& json)
{
    auto entity = T::fromJson(json);
    return {entity, entity};
}

// The rating has no fromJson; it is filled in place and keeps the id its creator gave it.
ReadEntity readRating(const QJsonObject& json)
{
    auto rating = std::make_shared<Rating>();
    // The id is set here because the id tests run over the rating too. Without an "id" key the
    // text is empty and the id becomes null, which is what the check on an empty object expects.
    rating->SetId(QUuid(json.value(QStringLiteral("id")).toString()));
    rating->setFromJson(json);
    return {rating, rating};
}

// Each key serves three purposes: it names the test row, it is the base name of the fixture file,
// and it is the expected "class" value in the JSON. An entity added here is picked up by both the
// round trip and the id test, and needs a fixture of the same name.
const QHash<QString, Reader>& readers()
{
    static const QHash<QString, Reader> table{
        {QStringLiteral("cable"), readAs<Cable>},
        {QStringLiteral("phase"), readAs<Phase>},
        {QStringLiteral("segment"), readAs<Segment>},
        {QStringLiteral("detail"), readAs<SegmentDetail>},
        {QStringLiteral("segmenttype"), readAs<SegmentType>},
        {QStringLiteral("station"), readAs<Station>},
        {QStringLiteral("switchgear"), readAs<Switchgear>},
        {QStringLiteral("termination"), readAs<Termination>},
        {QStringLiteral("insulation"), readAs<Insulation>},
        {QStringLiteral("owner"), readAs<Owner>},
        {QStringLiteral("route"), readAs<Route>},
        {QStringLiteral("point"), readAs<Point>},
        {QStringLiteral("rating"), readRating},
    };
    return table;
}

// The counter is global because a Qt message handler is a plain function and cannot carry state.
// Reset it before each measurement.
int g_messages = 0;

void countMessages(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++g_messages;
}

} // namespace

class TestCableJson : public QObject
{
    Q_OBJECT

private slots:
    void roundTripGivesBackEveryField_data();
    void roundTripGivesBackEveryField();
    void idsAreWrittenBracedAndLowerCase_data();
    void idsAreWrittenBracedAndLowerCase();
    void unreadableValuesReadAsDefaults_data();
    void unreadableValuesReadAsDefaults();
    void derivedValuesAreWrittenAndReadBackAsOwn();
    void routeAndPointReadOnlyWhatTheyCarry();
    void ratingKeepsMillisecondsAndItsState();
};

void TestCableJson::roundTripGivesBackEveryField_data()
{
    QTest::addColumn<QString>("tag");
    // QHash gives its keys in no fixed order, so the order of the rows may differ between runs; no
    // row may depend on another.
    for (const auto& tag : readers().keys())
        QTest::newRow(qPrintable(tag)) << tag;
}

void TestCableJson::roundTripGivesBackEveryField()
{
    QFETCH(QString, tag);
    const QJsonObject fixture = loadFixture(tag + QStringLiteral(".json"));
    // An empty object counts as a missing fixture and ends the row here, before a reader could
    // turn it into an entity full of defaults.
    QVERIFY2(!fixture.isEmpty(), "fixture missing");
    QCOMPARE(fixture.value(QStringLiteral("class")).toString(), tag);

    const ReadEntity read = readers().value(tag)(fixture);
    // The fixtures carry every key the class writes, each with a value that no getter derives,
    // so what is written must equal what was read.
    QCOMPARE(compact(read.writer->toJson()), compact(fixture));
    // The rating is left out because it is filled in place rather than created by a fromJson; its
    // state has a test of its own below.
    if (tag != QLatin1String("rating"))
        QCOMPARE(read.entity->EntityState(), EntityState::New);
}

void TestCableJson::idsAreWrittenBracedAndLowerCase_data()
{
    roundTripGivesBackEveryField_data();
}

void TestCableJson::idsAreWrittenBracedAndLowerCase()
{
    QFETCH(QString, tag);
    const Reader read = readers().value(tag);

    // The id is given in upper case and without braces, so a writer that merely passed the text
    // through would fail.
    const QJsonObject upper{{QStringLiteral("id"), "6E3F2B01-5C4D-4F90-9E82-1BAC9D8E7F31"}};
    QCOMPARE(read(upper).writer->toJson().value(QStringLiteral("id")).toString(),
             QStringLiteral("{6e3f2b01-5c4d-4f90-9e82-1bac9d8e7f31}"));

    // An object without any keys must still give a usable entity: the null id is written out in
    // full and the class name is present.
    const ReadEntity empty = read(QJsonObject());
    QVERIFY(empty.entity->Id().isNull());
    const QJsonObject written = empty.writer->toJson();
    QCOMPARE(written.value(QStringLiteral("id")).toString(),
             QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    QCOMPARE(written.value(QStringLiteral("class")).toString(), tag);
    if (tag != QLatin1String("rating"))
        QCOMPARE(empty.entity->EntityState(), EntityState::New);
}

void TestCableJson::unreadableValuesReadAsDefaults_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("given");
    // This is the value expected under the same key after reading and writing again, not the value
    // given.
    QTest::addColumn<QJsonValue>("written");

    const QJsonValue emptyText{QString()};
    const QJsonValue nullId{QStringLiteral("{00000000-0000-0000-0000-000000000000}")};
    const struct
    {
        const char* tag;
        const char* key;
    } texts[] = {{"cable", "number"},    {"cable", "comment"},    {"cable", "city"},
                 {"segment", "name"},    {"detail", "name"},      {"segmenttype", "name"},
                 {"station", "name"},    {"station", "city"},     {"station", "description"},
                 {"switchgear", "name"}, {"termination", "name"}, {"owner", "name"},
                 {"insulation", "name"}, {"rating", "comment"}};
    // The format string makes names such as "number as station city", so a failing row shows class
    // and key.
    for (const auto& text : texts) {
        QTest::addRow("number as %s %s", text.tag, text.key)
            << text.tag << text.key << QJsonValue(42) << emptyText;
    }
    QTest::newRow("number as id") << "cable"
                                  << "stationA" << QJsonValue(7) << nullId;
    // Text that is no UUID gives a null id, which is written as zeros rather than left out.
    QTest::newRow("malformed id") << "segment"
                                  << "detail" << QJsonValue("not-an-id") << nullId;
    QTest::newRow("number as date") << "cable"
                                    << "installationdate" << QJsonValue(2011) << emptyText;
    // The text has the day.month.year shape, but February has no 31st day, so no date results.
    QTest::newRow("impossible date") << "segment"
                                     << "installationdate" << QJsonValue("31.02.2015") << emptyText;
    QTest::newRow("other date format")
        << "cable"
        << "installationdate" << QJsonValue("2011-03-14") << emptyText;
    // Text made of digits is not converted: "20000" reads as 0, not as 20000. The two rows that
    // follow hold the same rule for an index and a boolean.
    QTest::newRow("text as number") << "cable"
                                    << "voltage" << QJsonValue("20000") << QJsonValue(0);
    QTest::newRow("text as index") << "phase"
                                   << "index" << QJsonValue("2") << QJsonValue(0);
    QTest::newRow("text as boolean") << "segmenttype"
                                     << "joint" << QJsonValue("true") << QJsonValue(false);
    // An array where an object belongs is dropped whole and comes back as an empty object.
    QTest::newRow("object as evaluation")
        << "rating"
        << "evaluation" << QJsonValue(QJsonArray{1, 2}) << QJsonValue(QJsonObject());
    QTest::newRow("malformed time") << "rating"
                                    << "measuretime" << QJsonValue("05.03.2024 14:07") << emptyText;
}

void TestCableJson::unreadableValuesReadAsDefaults()
{
    QFETCH(QString, tag);
    QFETCH(QString, key);
    QFETCH(QJsonValue, given);
    QFETCH(QJsonValue, written);

    // The count starts at zero for each row, and the handler covers both reading and writing.
    g_messages = 0;
    const auto previous = qInstallMessageHandler(countMessages);
    const ReadEntity read = readers().value(tag)(QJsonObject{{key, given}});
    const QJsonObject json = read.writer->toJson();
    // Restore the handler before the checks; a failing QCOMPARE leaves the method and would
    // otherwise keep countMessages installed for later rows.
    qInstallMessageHandler(previous);

    // A key absent from the output would give an undefined value, which equals none of the
    // expected ones, so this also proves that the key is written.
    QCOMPARE(json.value(key), written);
    // Falling back to a default must be silent: a single message of whatever severity fails the
    // row.
    QCOMPARE(g_messages, 0);
}

void TestCableJson::derivedValuesAreWrittenAndReadBackAsOwn()
{
    // The chain is segment, detail, insulation. Only the insulation has values from a fixture, so
    // whatever name or velocity the others report comes from it.
    auto insulation = Insulation::fromJson(loadFixture(QStringLiteral("insulation.json")));
    auto detail = std::make_shared<SegmentDetail>();
    detail->SetInsulation(insulation);
    auto segment = std::make_shared<Segment>();
    segment->SetDetail(detail);

    // The segment and the detail have no name or velocity of their own; the written form holds
    // what they report, and a reader takes it as its own.
    const QJsonObject segmentJson = segment->toJson();
    QCOMPARE(segmentJson.value(QStringLiteral("name")).toString(), QStringLiteral("XLPE"));
    // The segment read back has had no detail object set by the test, yet it still reports the
    // name, so the name now comes from the JSON.
    QCOMPARE(Segment::fromJson(segmentJson)->Name(), QStringLiteral("XLPE"));

    const QJsonObject detailJson = detail->toJson();
    QCOMPARE(detailJson.value(QStringLiteral("velocity")).toDouble(), 172500000.0);
    auto readDetail = SegmentDetail::fromJson(detailJson);
    // Reading does not bring back the insulation object. The velocity checked next therefore
    // cannot be derived from it and must be the value stored in the JSON.
    QVERIFY(!readDetail->Insulation());
    QCOMPARE(readDetail->Velocity(), 172500000.0);

    // Invalid base64 gives whatever the decoding yields, quietly.
    auto cable = Cable::fromJson(QJsonObject{{QStringLiteral("qr"), "@@QR*"}});
    QCOMPARE(cable->QrCode(), QByteArray::fromBase64("@@QR*"));
}

void TestCableJson::routeAndPointReadOnlyWhatTheyCarry()
{
    // Missing coordinates read as 0.0, whereas a default-constructed Point has NaN. Code that
    // tests for NaN to find an unset position will not recognise a point read this way.
    auto point = Point::fromJson(QJsonObject{{QStringLiteral("index"), 4}});
    QCOMPARE(point->latitude(), 0.0);
    QCOMPARE(point->longitude(), 0.0);
    // NaN is unequal even to itself, so this needs isnan rather than a comparison.
    QVERIFY(std::isnan(Point().latitude()));

    QJsonObject json = loadFixture(QStringLiteral("route.json"));
    QJsonArray points = json.value(QStringLiteral("points")).toArray();
    // A number among the ids is not skipped: it becomes a null id in its own place, so two valid
    // ids and the 12 give three entries.
    points.append(12);
    json.insert(QStringLiteral("points"), points);
    auto route = Route::fromJson(json);
    // Reading a route fills in the ids of its points only; no Point objects are created.
    QVERIFY(route->Points().isEmpty());
    QCOMPARE(route->PointIds(),
             (QList<QUuid>{QUuid("{5f607182-93a4-45b6-acde-fe0f10213243}"),
                           QUuid("{60718293-a4b5-46c7-bdef-0f1021324354}"), QUuid()}));
}

void TestCableJson::ratingKeepsMillisecondsAndItsState()
{
    const QJsonObject json = loadFixture(QStringLiteral("rating.json"));
    auto rating = std::make_shared<Rating>();
    // Unchanged stands for a rating already stored, so that the change of state made by
    // setFromJson can be seen.
    rating->SetEntityState(EntityState::Unchanged);
    rating->setFromJson(json);

    // The two times carry different milliseconds, 123 and 42, so a mix-up between them would show
    // as well as a loss of precision.
    QCOMPARE(rating->measureTime().time().msec(), 123);
    QCOMPARE(rating->Timestamp().time().msec(), 42);
    QCOMPARE(rating->toJson().value(QStringLiteral("measuretime")).toString(),
             QStringLiteral("2024-03-05 14:07:09.123"));
    // A stored rating filled from JSON is changed, not new: its id and its record stay.
    QCOMPARE(rating->EntityState(), EntityState::Modified);

    // The second pass brings the same values again, so the state must stay Unchanged. Only values
    // that differ may mark the rating as modified.
    rating->SetEntityState(EntityState::Unchanged);
    rating->setFromJson(json);
    QCOMPARE(rating->EntityState(), EntityState::Unchanged);
}

// This main creates no GUI application, so the test runs without a display; code that needs one
// cannot be tested here.
QTEST_GUILESS_MAIN(TestCableJson)
#include "tst_cablejson.moc"
