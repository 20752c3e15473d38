// The rating repository on an embedded database: adding, saving by state, and moving values to
// new segment ids.

#include "cabledbfixture.h"

#include "db/ratingrepository.h"

#include "cables/entities/rating.h"

#include <QtTest>

using CableDbFixture::LogCapture;
using CableDbFixture::TestDatabase;
using Ferra::Entities::Enumerations::EntityState;

namespace {

// Returns a copy of the wrapper the repository holds under the new id, not the local one. Copies
// share the underlying record, so a change the repository makes later, as in remapMovesValues,
// shows through the returned value.
Db::RatingEntity storedRating(Db::RatingRepository& ratings, const QUuid& cableId)
{
    Db::RatingEntity rating(QUuid::createUuid());
    rating.setCableId(cableId);
    if (!ratings.add(rating) || !ratings.save(rating))
        qWarning() << "storedRating: could not store" << rating.id();
    return *ratings.rating(rating.id());
}

} // namespace

class TestRatingRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void addRules();
    void newRatingOverAStoredRow();
    void oddStateIsRefused();
    void remapMovesValues();
    void remapWithoutChangeKeepsPendingChanges();
    void lookups();

private:
    // Replaced by init() before each test function, so exact row counts such as 1 or 0 hold
    // whatever the tests before it stored.
    std::unique_ptr<TestDatabase> m_database;
    Db::RatingRepository* ratings() { return m_database->manager().ratingRepository(); }
};

void TestRatingRepository::init()
{
    m_database = std::make_unique<TestDatabase>();
    QVERIFY(m_database->start());
}

void TestRatingRepository::addRules()
{
    const Db::RatingEntity rating = storedRating(*ratings(), QUuid::createUuid());
    // The capture starts after storedRating, so what it holds comes from the add() calls below and
    // not from storing the first rating.
    LogCapture log;
    QVERIFY(!ratings()->add(rating));
    QVERIFY(log.contains(QStringLiteral("already added to repository and is still active!")));

    Db::RatingEntity modified(QUuid::createUuid());
    // This id is unknown to the repository, so the Modified state alone must cause the refusal,
    // not the duplicate rule checked above.
    modified.entity()->SetEntityState(EntityState::Modified);
    QVERIFY(!ratings()->add(modified));
    QVERIFY(log.contains(QStringLiteral("isn't new!")));
}

void TestRatingRepository::newRatingOverAStoredRow()
{
    const Db::RatingEntity stored = storedRating(*ratings(), QUuid::createUuid());
    // A second, New wrapper of the same row: the row is there, so it is updated.
    auto again = std::make_shared<Cables::Entities::Rating>();
    again->SetId(stored.id());
    again->SetComment(QStringLiteral("second look"));
    again->SetEntityState(EntityState::New);
    // Saved without add(), so the repository has to find the row by id. One row in total rules out
    // a second insert, and the changed comment shows that the write was not just skipped.
    QVERIFY(ratings()->save(Db::RatingEntity(again)));
    QCOMPARE(m_database->count("ratings"), 1);
    QCOMPARE(m_database->count("ratings", QStringLiteral("comment = 'second look'")), 1);
}

void TestRatingRepository::oddStateIsRefused()
{
    Db::RatingEntity rating = storedRating(*ratings(), QUuid::createUuid());
    rating.entity()->SetEntityState(EntityState::Replaced);
    // Must come before the save: Qt Test matches the exact text of a later message and fails the
    // test if it never arrives.
    QTest::ignoreMessage(QtWarningMsg, "[RatingRepository]: Can't handle entity state 8");
    QVERIFY(!ratings()->save(rating));
}

void TestRatingRepository::remapMovesValues()
{
    Db::RatingEntity rating = storedRating(*ratings(), QUuid::createUuid());
    const QUuid oldA = QUuid::createUuid();
    const QUuid oldB = QUuid::createUuid();
    const QUuid newA = QUuid::createUuid();
    const QUuid newB = QUuid::createUuid();
    // Only oldA gets a value. oldB stays empty, so the map below covers both a move with a value
    // and one without.
    rating.setSegmentValue(1, oldA, 4.0);
    QVERIFY(ratings()->save(rating));
    // The save has to leave the rating unchanged first, otherwise isModified() after the remap
    // would prove nothing.
    QVERIFY(rating.isUnchanged());

    Db::RatingRepository::SegmentIdMap map;
    map.insert(1, {{oldA, newA}, {oldB, newB}});
    QVERIFY(ratings()->remapSegmentValues(rating.id(), map));
    QVERIFY(rating.isModified());
    QCOMPARE(rating.segmentValue(1, newA), 4.0);
    QCOMPARE(rating.segmentValue(1, newB), 0.0); // the old id had no value
    // An id without an entry reads -1.0, unlike the 0.0 that newB received, so an emptied entry
    // left behind under oldA would be noticed.
    QCOMPARE(rating.segmentValue(1, oldA), -1.0);

    QVERIFY(!ratings()->remapSegmentValues(QUuid::createUuid(), map));
    Db::RatingEntity fresh(QUuid::createUuid());
    QVERIFY(ratings()->add(fresh));
    // The rating is known here but has no segment values, so the same map moves nothing and the
    // call returns false, as it does for an unknown id.
    QVERIFY(!ratings()->remapSegmentValues(fresh.id(), map));
}

void TestRatingRepository::remapWithoutChangeKeepsPendingChanges()
{
    Db::RatingEntity rating = storedRating(*ratings(), QUuid::createUuid());
    rating.setComment(QStringLiteral("unsaved"));
    QVERIFY(rating.isModified());
    // An empty map changes nothing and returns false. It must also leave the Modified state alone,
    // or the save below would skip the pending comment.
    QVERIFY(!ratings()->remapSegmentValues(rating.id(), {}));
    QVERIFY(rating.isModified());
    QVERIFY(ratings()->save(rating));
    QCOMPARE(m_database->count("ratings", QStringLiteral("comment = 'unsaved'")), 1);
}

void TestRatingRepository::lookups()
{
    const QUuid cableId = QUuid::createUuid();
    const QUuid taskId = QUuid::createUuid();
    const Db::RatingEntity ofCable = storedRating(*ratings(), cableId);
    Db::RatingEntity ofTask(QUuid::createUuid());
    ofTask.setTaskId(taskId);
    QVERIFY(ratings()->add(ofTask));
    QCOMPARE(ratings()->ratingOfCable(cableId)->id(), ofCable.id());
    QCOMPARE(ratings()->ratingOfTaskWithoutCable(taskId)->id(), ofTask.id());
    QVERIFY(!ratings()->ratingOfCable(QUuid::createUuid()));
    // A lookup by id hands out a New wrapper for an unknown id, while the lookups by cable and by
    // task return null.
    QVERIFY(ratings()->rating(QUuid::createUuid())->isNew());

    // Starting again on the same database fills the repository from the stored rows, so only what
    // was saved is found afterwards.
    QVERIFY(m_database->start());
    QCOMPARE(ratings()->ratingOfCable(cableId)->id(), ofCable.id());
    QVERIFY(!ratings()->ratingOfTaskWithoutCable(taskId)); // added, never saved
    QVERIFY(ratings()->remove(*ratings()->ratingOfCable(cableId)));
    QCOMPARE(m_database->count("ratings"), 0);
    QVERIFY(!ratings()->ratingOfCable(cableId));
}

CORVANE_DATABASE_TEST_MAIN(QCoreApplication, TestRatingRepository)
#include "tst_ratingrepository.moc"
