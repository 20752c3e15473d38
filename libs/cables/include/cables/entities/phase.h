/*
 * Groups segments into one phase of a cable and offers its length and velocity as read-only
 * results. Segments are attached as a whole list or one at a time, and the link back to the cable
 * exists both as a shared pointer and as a bare id. Conversion to and from JSON goes through the
 * static factory and toJson.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/iphase.h"
#include "cables/interfaces/iserializeable.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct PhasePrivate;

// One phase of a cable: an ordered chain of segments.
class CABLES_EXPORT Phase : public Ferra::Entities::Entity,
                            public Interfaces::IPhase,
                            public Interfaces::ISerializeable,
                            public std::enable_shared_from_this<Phase>
{
public:
    Phase();
    ~Phase() override;

    static std::shared_ptr<Phase> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    unsigned int Index() const override;
    // Returned by value: appending to this list does not add a segment to the phase, which takes
    // AddSegment or SetSegments.
    QList<std::shared_ptr<Interfaces::ISegment>> Segments() override;
    std::shared_ptr<Interfaces::ICable> Cable() override;
    double Length() override;
    double Velocity() override;
    void SetIndex(const unsigned int& index) override;
    void SetSegments(QList<std::shared_ptr<Interfaces::ISegment>>& segments) override;
    void AddSegment(std::shared_ptr<Interfaces::ISegment> segment) override;
    void RemoveSegment(std::shared_ptr<Interfaces::ISegment> segment) override;
    void SetCable(std::shared_ptr<Interfaces::ICable> cable) override;

    const QUuid& CableId() const;
    void SetCableId(const QUuid& id);

private:
    const std::unique_ptr<PhasePrivate> d;
};

} // namespace Cables::Entities
