/*
 * Gives typed access to a shared rating record and maps segment and termination ids to the string
 * keys under which the record holds its values per phase. The plain fields go straight through
 * RecordAccess, which logs and falls back when there is no record. The value methods build their
 * keys from segmentKey and the two prefixes, so writing, reading and removing meet on the same
 * text. Since one id can stand under three keys, the removal methods decide which of them to drop.
 * Changes reach only the record; writing it to the database is the repository's part.
 */
#include "db/ratingentity.h"

#include "db/recordaccess.h"

#include "cables/entities/rating.h"

namespace Db {

namespace {
const char* const Tag = "[Db::RatingEntity]:";
const QString TermAPrefix = QStringLiteral("TermA-");
const QString TermBPrefix = QStringLiteral("TermB-");
} // namespace

using Cables::Entities::Rating;
using Ferra::Entities::Enumerations::EntityState;

RatingEntity::RatingEntity(const QUuid& id)
    : DataContainerEntity(std::make_shared<Rating>())
{
    // A null id leaves the record with the id it was created with. The state is set last, so the
    // rating ends up New whatever SetId does to it.
    if (!id.isNull())
        entity()->SetId(id);
    entity()->SetEntityState(EntityState::New);
}

RatingEntity::RatingEntity(std::shared_ptr<Rating> rating)
    : DataContainerEntity(std::move(rating))
{}

RatingEntity::RatingEntity(const RatingEntity& other) = default;
RatingEntity& RatingEntity::operator=(const RatingEntity& other) = default;
RatingEntity::~RatingEntity() = default;

std::shared_ptr<Rating> RatingEntity::rating() const
{
    return typed<Rating>();
}

QString RatingEntity::segmentKey(const QUuid& id)
{
    // The braces are part of the key: keys are plain strings, so the same id written without
    // braces would be a different key.
    return id.toString(QUuid::WithBraces);
}

QString RatingEntity::terminationAKey(const QUuid& id)
{
    return TermAPrefix + segmentKey(id);
}

QString RatingEntity::terminationBKey(const QUuid& id)
{
    return TermBPrefix + segmentKey(id);
}

QUuid RatingEntity::keyId(const QString& key)
{
    for (const QString& prefix : {TermAPrefix, TermBPrefix}) {
        // TermA-{id} loses its first 6 characters and {id} is parsed; a key without a prefix is
        // parsed whole. Text that is no UUID gives the null id.
        if (key.startsWith(prefix))
            return QUuid(key.mid(prefix.size()));
    }
    return QUuid(key);
}

RatingEntity::Tristate RatingEntity::automatic() const
{
    // Undecided is also the answer without a record, so the caller cannot tell the two cases
    // apart.
    return RecordAccess::read(rating(), Tag, Tristate::Undecided,
                              [](Rating& rating) { return rating.automatic(); });
}

void RatingEntity::setAutomatic(Tristate automatic)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) { rating.SetAutomatic(automatic); });
}

RatingEntity::Tristate RatingEntity::oldCable() const
{
    return RecordAccess::read(rating(), Tag, Tristate::Undecided,
                              [](Rating& rating) { return rating.oldCable(); });
}

void RatingEntity::setOldCable(Tristate oldCable)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) { rating.SetOldCable(oldCable); });
}

RatingEntity::EventSelection RatingEntity::eventSelectionModel() const
{
    return RecordAccess::read(rating(), Tag, EventSelection::NoEventSelection,
                              [](Rating& rating) { return rating.eventselectionmodel(); });
}

void RatingEntity::setEventSelectionModel(EventSelection model)
{
    RecordAccess::write(rating(), Tag,
                        [&](Rating& rating) { rating.SetEventselectionmodel(model); });
}

QString RatingEntity::comment() const
{
    return RecordAccess::read(rating(), Tag, QString(),
                              [](const Rating& rating) { return rating.comment(); });
}

void RatingEntity::setComment(const QString& comment)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) { rating.SetComment(comment); });
}

QDateTime RatingEntity::measureTime() const
{
    return RecordAccess::read(rating(), Tag, QDateTime(),
                              [](Rating& rating) { return rating.measureTime(); });
}

void RatingEntity::setMeasureTime(const QDateTime& time)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) { rating.SetMeasureTime(time); });
}

int RatingEntity::measureId() const
{
    return RecordAccess::read(rating(), Tag, 0,
                              [](const Rating& rating) { return rating.measureID(); });
}

QUuid RatingEntity::taskId() const
{
    return RecordAccess::read(rating(), Tag, QUuid(),
                              [](Rating& rating) { return rating.taskID(); });
}

void RatingEntity::setTaskId(const QUuid& taskId)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) { rating.SetTaskID(taskId); });
}

QUuid RatingEntity::cableId() const
{
    return RecordAccess::read(rating(), Tag, QUuid(),
                              [](Rating& rating) { return rating.cableID(); });
}

void RatingEntity::setCableId(const QUuid& cableId)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) { rating.SetCableID(cableId); });
}

double RatingEntity::segmentValue(int phase, const QUuid& segmentId) const
{
    // The 0.0 is the answer without a record; for a key the record lacks, the record's own answer
    // is passed on.
    return RecordAccess::read(rating(), Tag, 0.0, [&](const Rating& rating) {
        return rating.value(phase, segmentKey(segmentId));
    });
}

double RatingEntity::terminationAValue(int phase, const QUuid& terminationId) const
{
    return RecordAccess::read(rating(), Tag, 0.0, [&](const Rating& rating) {
        return rating.value(phase, terminationAKey(terminationId));
    });
}

double RatingEntity::terminationBValue(int phase, const QUuid& terminationId) const
{
    return RecordAccess::read(rating(), Tag, 0.0, [&](const Rating& rating) {
        return rating.value(phase, terminationBKey(terminationId));
    });
}

void RatingEntity::setSegmentValue(int phase, const QUuid& segmentId, double value)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) {
        rating.setValue(phase, segmentKey(segmentId), value);
    });
}

void RatingEntity::setTerminationAValue(int phase, const QUuid& terminationId, double value)
{
    setTerminationValue(TermAPrefix, phase, terminationId, value);
}

void RatingEntity::setTerminationBValue(int phase, const QUuid& terminationId, double value)
{
    setTerminationValue(TermBPrefix, phase, terminationId, value);
}

void RatingEntity::setTerminationValue(const QString& prefix, int phase, const QUuid& terminationId,
                                       double value)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) {
        const QString key = prefix + segmentKey(terminationId);
        const QStringList keys = rating.segmentKeysForPhase(phase);
        // Searches from the back for a key of this end and drops it if it names another
        // termination. With TermA-{x} stored, setting {y} at end A removes TermA-{x} before
        // TermA-{y} is written. The search stops at the first hit, which relies on a phase holding
        // at most one key per end.
        for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
            if (it->contains(prefix)) {
                if (*it != key)
                    rating.removeValue(phase, *it);
                break;
            }
        }
        rating.setValue(phase, key, value);
    });
}

void RatingEntity::removeSegmentValue(int phase, const QUuid& id)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) {
        const QString plain = segmentKey(id);
        const QString endA = terminationAKey(id);
        const QString endB = terminationBKey(id);
        QString key = plain;
        // One key goes per call: an id stored under both ends, but not as a segment, loses its
        // TermB- key first and its TermA- key only on a second call. When no form is stored,
        // removeValue still runs with the plain key.
        if (!rating.hasValue(phase, plain)) {
            if (rating.hasValue(phase, endB))
                key = endB;
            else if (rating.hasValue(phase, endA))
                key = endA;
        }
        rating.removeValue(phase, key);
    });
}

QMap<QString, double> RatingEntity::valuesOfPhase(int phase) const
{
    return RecordAccess::read(rating(), Tag, QMap<QString, double>(), [&](Rating& rating) {
        QMap<QString, double> values;
        // The map sorts by key text, so the end keys, starting with T, come before the segment
        // keys, starting with a brace.
        for (const QString& key : rating.segmentKeysForPhase(phase))
            values.insert(key, rating.value(phase, key));
        return values;
    });
}

void RatingEntity::removeValue(int phase, const QString& key)
{
    RecordAccess::write(rating(), Tag, [&](Rating& rating) {
        QString plain = key;
        // Reduces the key to the bare id text, so that each of the three forms leads to the same
        // removals: TermB-{x} becomes {x}.
        for (const QString& prefix : {TermAPrefix, TermBPrefix}) {
            if (plain.startsWith(prefix))
                plain.remove(0, prefix.size());
        }
        // Unlike removeSegmentValue, this drops each form that is stored, not just the first one
        // found.
        for (const QString& form : {plain, TermAPrefix + plain, TermBPrefix + plain}) {
            if (rating.hasValue(phase, form))
                rating.removeValue(phase, form);
        }
    });
}

QMultiMap<QUuid, double> RatingEntity::ratingValuesBySegmentId(int phase) const
{
    const auto record = rating();
    // Unlike the getters above, a missing record gives the empty map without a logged warning.
    return record ? record->ratingValuesBySegmentId(phase) : QMultiMap<QUuid, double>();
}

unsigned int RatingEntity::segmentIdFingerprint(const QUuid& cableId) const
{
    const auto record = rating();
    return record ? record->segmentIdFingerprint(cableId) : 0u;
}

} // namespace Db
