/*
 * Holds the result of rating a cable measurement, with the values kept as nested JSON: phase
 * number as text, then segment key, then value. Simple fields go through setters that notify only
 * on a difference, whereas the methods that edit single phases or values mark a change and notify
 * on each call. Readers turn missing or non-numeric values into -1, and ratingValuesBySegmentId
 * regroups the values by segment id for the fingerprint. The whole rating converts to JSON, and
 * setFromJson loads such an object into an existing rating.
 */
#include "cables/entities/rating.h"

#include "entityhelpers.h"

#include <QHash>
#include <QJsonDocument>

#include <algorithm>

namespace Cables::Entities {

using namespace Internal;

namespace {

enum Property
{
    AutomaticProperty = 1,
    OldCableProperty = 2,
    EventSelectionProperty = 3,
    CommentProperty = 4,
    EvaluationProperty = 5,
    ModeIdProperty = 6,
    MeasureTimeProperty = 7,
    MeasureIdProperty = 8,
    TaskIdProperty = 9,
    CableIdProperty = 10
};

const QString ClassTag = QStringLiteral("rating");
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
// A segment key may start with one of these before the segment id; ratingValuesBySegmentId strips
// them.
const QString TerminationAPrefix = QStringLiteral("TermA-");
const QString TerminationBPrefix = QStringLiteral("TermB-");
// Understood by ratingValuesBySegmentId alone; summary and setSummary select all phases by a
// negative number instead.
const int AllPhases = 1000;

QString phaseKey(int phase)
{
    return QString::number(phase);
}

// A value that is no number counts as -1, below every real rating value.
double number(const QJsonValue& value)
{
    return value.toDouble(-1.0);
}

// Written in local time whatever time spec the value carries, as it is read back in local time.
QString dateTimeText(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime().toString(DateTimeFormat) : QString();
}

// Text that does not fit the format gives an invalid time. An invalid time is written as empty
// text, so it comes back invalid.
QDateTime readDateTime(const QJsonObject& json, const QString& key)
{
    return QDateTime::fromString(json.value(key).toString(), DateTimeFormat);
}

} // namespace

struct RatingPrivate
{
    Interfaces::IRating::Tristate automatic = Interfaces::IRating::Undecided;
    Interfaces::IRating::Tristate oldCable = Interfaces::IRating::Undecided;
    Interfaces::IRating::EventSelection eventSelection = Interfaces::IRating::NoEventSelection;
    QString comment;
    // Shaped like {"0": {"TermA-<id>": 2, "<id>": 5}}: phase, then segment key, then value.
    QJsonObject evaluation;
    int modeId = 0;
    QDateTime measureTime;
    int measureId = 0;
    QUuid taskId;
    QUuid cableId;

    // The phases that a phase number selects: the one phase, or all for a negative number.
    template <typename Visit> void forSelectedPhases(int phase, Visit&& visit) const
    {
        const QString wanted = phaseKey(phase);
        for (auto it = evaluation.constBegin(); it != evaluation.constEnd(); ++it) {
            if (phase < 0 || it.key() == wanted)
                visit(it.key(), it.value().toObject());
        }
    }
};

Rating::Rating()
    : d(std::make_unique<RatingPrivate>())
{}

Rating::~Rating() = default;

QJsonObject Rating::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    json.insert(QStringLiteral("mid"), measureID());
    json.insert(QStringLiteral("tid"), idText(taskID()));
    json.insert(QStringLiteral("cid"), idText(cableID()));
    json.insert(QStringLiteral("comment"), comment());
    json.insert(QStringLiteral("evaluation"), rating());
    json.insert(QStringLiteral("automatic"), static_cast<int>(automatic()));
    json.insert(QStringLiteral("oldcable"), static_cast<int>(oldCable()));
    json.insert(QStringLiteral("eventselectionmodel"), static_cast<int>(eventselectionmodel()));
    json.insert(QStringLiteral("modeid"), modeId());
    json.insert(QStringLiteral("measuretime"), dateTimeText(measureTime()));
    json.insert(QStringLiteral("timestamp"), dateTimeText(Timestamp()));
    return json;
}

const QUuid& Rating::Id() const
{
    return Entity::Id();
}

// An "evaluation" entry that is missing or no object becomes an empty object and so clears the
// values held before.
void Rating::setFromJson(const QJsonObject& json)
{
    // Fills a rating that already exists (and may be stored), so the setters alone decide the
    // state; the id stays the rating's own.
    SetMeasureID(readInt(json, QStringLiteral("mid")));
    SetTaskID(readId(json, QStringLiteral("tid")));
    SetCableID(readId(json, QStringLiteral("cid")));
    SetComment(readText(json, QStringLiteral("comment")));
    SetRating(json.value(QStringLiteral("evaluation")).toObject());
    SetAutomatic(static_cast<Tristate>(readInt(json, QStringLiteral("automatic"))));
    SetOldCable(static_cast<Tristate>(readInt(json, QStringLiteral("oldcable"))));
    SetEventselectionmodel(
        static_cast<EventSelection>(readInt(json, QStringLiteral("eventselectionmodel"))));
    SetModeId(readInt(json, QStringLiteral("modeid")));
    SetMeasureTime(readDateTime(json, QStringLiteral("measuretime")));
    SetTimestamp(readDateTime(json, QStringLiteral("timestamp")));
}

Interfaces::IRating::Tristate Rating::automatic()
{
    return d->automatic;
}

void Rating::SetAutomatic(Tristate automatic)
{
    if (storeIfDifferent(d->automatic, automatic)) {
        changeEntityState();
        notify(this, AutomaticProperty);
    }
}

Interfaces::IRating::Tristate Rating::oldCable()
{
    return d->oldCable;
}

void Rating::SetOldCable(Tristate oldCable)
{
    if (storeIfDifferent(d->oldCable, oldCable)) {
        changeEntityState();
        notify(this, OldCableProperty);
    }
}

Interfaces::IRating::EventSelection Rating::eventselectionmodel()
{
    return d->eventSelection;
}

void Rating::SetEventselectionmodel(EventSelection model)
{
    if (storeIfDifferent(d->eventSelection, model)) {
        changeEntityState();
        notify(this, EventSelectionProperty);
    }
}

const QString& Rating::comment() const
{
    return d->comment;
}

void Rating::SetComment(const QString& comment)
{
    if (storeIfDifferent(d->comment, comment)) {
        changeEntityState();
        notify(this, CommentProperty);
    }
}

QJsonObject Rating::rating()
{
    return d->evaluation;
}

// Unlike the overload for a JSON object, this one does not compare: it marks a change and notifies
// even if the text holds the same values.
void Rating::SetRating(QString json)
{
    // Text that is no JSON object clears the evaluation.
    d->evaluation = QJsonDocument::fromJson(json.toUtf8()).object();
    changeEntityState();
    notify(this, EvaluationProperty);
}

void Rating::SetRating(const QJsonObject& evaluation)
{
    if (storeIfDifferent(d->evaluation, evaluation)) {
        changeEntityState();
        notify(this, EvaluationProperty);
    }
}

int Rating::modeId() const
{
    return d->modeId;
}

void Rating::SetModeId(int modeId)
{
    if (storeIfDifferent(d->modeId, modeId)) {
        changeEntityState();
        notify(this, ModeIdProperty);
    }
}

QDateTime Rating::measureTime()
{
    return d->measureTime;
}

void Rating::SetMeasureTime(const QDateTime& time)
{
    if (storeIfDifferent(d->measureTime, time)) {
        changeEntityState();
        notify(this, MeasureTimeProperty);
    }
}

int Rating::measureID() const
{
    return d->measureId;
}

void Rating::SetMeasureID(int id)
{
    if (storeIfDifferent(d->measureId, id)) {
        changeEntityState();
        notify(this, MeasureIdProperty);
    }
}

// The map iterates in order of id, so the order of keys in the evaluation has no effect. An id is
// added once per value: a segment rated in three phases appears three times in the text. The
// values themselves do not enter the hash, so changing a number keeps the fingerprint, while
// adding or removing a key alters the text.
unsigned int Rating::segmentIdFingerprint(const QUuid& cableId) const
{
    // Built as the cable builds its own, so that equal values show that the rating still fits
    // the cable's segment structure.
    if (cableId.isNull())
        return 0;
    QString text = idText(cableId);
    const auto values = ratingValuesBySegmentId(AllPhases);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        text += idText(it.key());
    // The fixed seed keeps the hash from depending on Qt's per-process random seed.
    return qHash(text, 0);
}

// Several keys can lead to the same id, hence the multimap: in one phase "TermA-<id>",
// "TermB-<id>" and "<id>" give three entries under that id. An absent phase gives an empty map,
// and a key that is no valid id after stripping is filed under the null id.
QMultiMap<QUuid, double> Rating::ratingValuesBySegmentId(int phase) const
{
    QMultiMap<QUuid, double> result;
    if (phase == AllPhases) {
        // Only phases 0 to 2 are gathered; a phase stored under another number is left out. The
        // recursion ends at once, as none of them equals AllPhases.
        for (int p : {0, 1, 2})
            result.unite(ratingValuesBySegmentId(p));
        return result;
    }
    const QJsonObject values = d->evaluation.value(phaseKey(phase)).toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        QString key = it.key();
        key.remove(TerminationAPrefix).remove(TerminationBPrefix);
        result.insert(QUuid(key), number(it.value()));
    }
    return result;
}

QUuid Rating::taskID()
{
    return d->taskId;
}

QUuid Rating::cableID()
{
    return d->cableId;
}

void Rating::SetTaskID(const QUuid& id)
{
    if (storeIfDifferent(d->taskId, id)) {
        changeEntityState();
        notify(this, TaskIdProperty);
    }
}

void Rating::SetCableID(const QUuid& id)
{
    if (storeIfDifferent(d->cableId, id)) {
        changeEntityState();
        notify(this, CableIdProperty);
    }
}

// Gives the values as text in the form that SetRating(QString) reads back.
QString Rating::JsonFromRating()
{
    return QString::fromUtf8(QJsonDocument(d->evaluation).toJson(QJsonDocument::Indented));
}

// Phases that are present but hold no values still count as empty, since removeValue can leave
// such a phase behind.
bool Rating::isEmpty() const
{
    return std::all_of(d->evaluation.constBegin(), d->evaluation.constEnd(),
                       [](const QJsonValue& phase) { return phase.toObject().isEmpty(); });
}

QStringList Rating::phaseKeys()
{
    return d->evaluation.keys();
}

QStringList Rating::segmentKeysForPhase(int phase)
{
    return segmentKeysForPhase(phaseKey(phase));
}

// Keys are returned as stored, with any termination prefix, so they can be passed on to value() or
// removeValue().
QStringList Rating::segmentKeysForPhase(const QString& phaseKey)
{
    return d->evaluation.value(phaseKey).toObject().keys();
}

// For {"0": {"a": 2, "b": 5}, "1": {"a": 3}} phase 1 gives 3 and phase -1 gives 5. Starting from 0
// means that no values, or only non-numeric ones, give 0 and not -1.
double Rating::summary(int phase) const
{
    double largest = 0.0;
    d->forSelectedPhases(phase, [&largest](const QString&, const QJsonObject& values) {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            largest = std::max(largest, number(it.value()));
    });
    return largest;
}

// Returns -1 both for an absent key and for a value that is no number; hasValue tells whether the
// key exists.
double Rating::value(int phase, const QString& key) const
{
    return number(d->evaluation.value(phaseKey(phase)).toObject().value(key));
}

bool Rating::hasValue(int phase, const QString& key) const
{
    return d->evaluation.value(phaseKey(phase)).toObject().contains(key);
}

void Rating::removePhase(const QString& phaseKey)
{
    d->evaluation.remove(phaseKey);
    changeEntityState();
    notify(this, EvaluationProperty);
}

// The phase is written back even when its last key is gone, so phaseKeys() still lists it.
// setValue with a negative value drops the phase instead.
void Rating::removeValue(const QString& phaseKey, const QString& key)
{
    QJsonObject values = d->evaluation.value(phaseKey).toObject();
    values.remove(key);
    d->evaluation.insert(phaseKey, values);
    changeEntityState();
    notify(this, EvaluationProperty);
}

void Rating::removeValue(int phase, const QString& key)
{
    removeValue(phaseKey(phase), key);
}

void Rating::setValue(int phase, const QString& key, double value)
{
    // A negative value means "no rating": the key goes, and with the last key its phase.
    const QString pkey = phaseKey(phase);
    // This is a copy, so each branch has to insert it again. For a phase not yet present it starts
    // empty, and a value of 0 or more then creates the phase.
    QJsonObject values = d->evaluation.value(pkey).toObject();
    if (value < 0) {
        values.remove(key);
        d->evaluation.insert(pkey, values);
        if (values.isEmpty())
            d->evaluation.remove(pkey);
    } else {
        values.insert(key, value);
        d->evaluation.insert(pkey, values);
    }
    changeEntityState();
    notify(this, EvaluationProperty);
}

// Overwrites the values that exist and adds no keys: {"0": {"a": 2, "b": 5}} with value 3 and
// phase 0 becomes {"0": {"a": 3, "b": 3}}.
void Rating::setSummary(double value, int phase)
{
    // Edits go to a copy because forSelectedPhases is iterating over the original, and inserting
    // there would invalidate its iterators.
    QJsonObject evaluation = d->evaluation;
    d->forSelectedPhases(phase, [&evaluation, value](const QString& key, QJsonObject values) {
        for (auto it = values.begin(); it != values.end(); ++it)
            it.value() = value;
        evaluation.insert(key, values);
    });
    d->evaluation = evaluation;
    changeEntityState();
    notify(this, EvaluationProperty);
}

} // namespace Cables::Entities
