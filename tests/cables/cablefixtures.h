/*
 * Builds linked cable entities from JSON files. loadCableSet reads a file through loadFixture and
 * creates the cable first, since the later steps attach to it; phases come before segments for the
 * same reason. Terminations and segments find their place by comparing ids, while each phase goes
 * to the one cable. Recorder is independent of the loading and can be attached to whatever a test
 * observes.
 */
#pragma once

// Fixture loading and an observer that records notifications, shared by the cable tests.

#include <cables/entities/cable.h>
#include <cables/entities/phase.h>
#include <cables/entities/rating.h>
#include <cables/entities/segment.h>
#include <cables/entities/termination.h>

#include <ferraentity/entity.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <memory>

namespace CableFixtures {

using namespace Cables::Entities;

// A file that cannot be opened, or that holds no JSON object, gives an empty object, so a wrong
// name shows up only later as missing values.
inline QJsonObject loadFixture(const QString& name)
{
    QFile file(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QString compact(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// A cable with its terminations, phases and segments linked as a repository would link them,
// and its rating when the set has one.
struct CableSet
{
    std::shared_ptr<Cable> cable;
    QList<std::shared_ptr<Phase>> phases;
    QList<std::shared_ptr<Segment>> segments;
    std::shared_ptr<Rating> rating;
};

inline CableSet loadCableSet(const QString& name)
{
    const QJsonObject json = loadFixture(name);
    CableSet set;
    set.cable = Cable::fromJson(json.value(QStringLiteral("cable")).toObject());

    const auto terminations = json.value(QStringLiteral("terminations")).toArray();
    for (const auto& value : terminations) {
        auto termination = Termination::fromJson(value.toObject());
        // Two separate tests, so a termination whose id matches both ends is set at both. One that
        // matches neither is not linked.
        if (termination->Id() == set.cable->TerminationAId())
            set.cable->SetTerminationA(termination);
        if (termination->Id() == set.cable->TerminationBId())
            set.cable->SetTerminationB(termination);
    }

    const auto phases = json.value(QStringLiteral("phases")).toArray();
    for (const auto& value : phases) {
        auto phase = Phase::fromJson(value.toObject());
        // The link is set in both directions, here and for the segments below.
        phase->SetCable(set.cable);
        set.cable->AddPhase(phase);
        set.phases << phase;
    }

    const auto segments = json.value(QStringLiteral("segments")).toArray();
    for (const auto& value : segments) {
        auto segment = Segment::fromJson(value.toObject());
        for (const auto& phase : std::as_const(set.phases)) {
            if (phase->Id() == segment->PhaseId()) {
                segment->SetPhase(phase);
                phase->AddSegment(segment);
            }
        }
        // A segment is listed even when no phase has its id; it then stays unlinked.
        set.segments << segment;
    }

    // Without this key the set's rating stays null and the cable is given none.
    if (json.contains(QStringLiteral("rating"))) {
        set.rating = std::make_shared<Rating>();
        set.rating->setFromJson(json.value(QStringLiteral("rating")).toObject());
        set.cable->SetRating(set.rating);
    }
    return set;
}

// Both lists grow together, so entries at the same index belong to one notification. The senders
// are plain pointers that keep no entity alive.
class Recorder : public Ferra::Entities::Interfaces::IObserver
{
public:
    void update(Ferra::Entities::Interfaces::IEntity* sender, int property) override
    {
        senders << sender;
        properties << property;
    }

    QList<Ferra::Entities::Interfaces::IEntity*> senders;
    QList<int> properties;
};

} // namespace CableFixtures
