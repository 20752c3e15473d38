/*
 * Describes one section of a phase with its own name, index, length and installation date. What
 * the section is made of sits in an ISegmentDetail, so the propagation velocity is reached through
 * Detail() rather than from the segment itself. The links to detail and phase can be given as
 * objects or as ids.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/isegment.h"
#include "cables/interfaces/iserializeable.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct SegmentPrivate;

// One section of a phase; a segment of length 0 is a joint.
class CABLES_EXPORT Segment : public Ferra::Entities::Entity,
                              public Interfaces::ISegment,
                              public Interfaces::ISerializeable,
                              public std::enable_shared_from_this<Segment>
{
public:
    Segment();
    ~Segment() override;

    static std::shared_ptr<Segment> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    const QString& Name() const override;
    unsigned int Index() const override;
    std::shared_ptr<Interfaces::ISegmentDetail> Detail() override;
    double Length() const override;
    // Phase and segment refer to each other; if both stored the other as a shared_ptr, neither
    // would be freed until one link was cut.
    std::shared_ptr<Interfaces::IPhase> Phase() override;
    const QDate& InstallationDate() const override;
    void SetName(const QString& name) override;
    void SetLength(double length) override;
    void SetIndex(const unsigned int& index) override;
    void SetDetail(std::shared_ptr<Interfaces::ISegmentDetail> detail) override;
    void SetPhase(std::shared_ptr<Interfaces::IPhase> phase) override;
    void SetInstallationDate(const QDate& date) override;

    const QUuid& DetailId() const;
    void SetDetailId(const QUuid& id);
    const QUuid& PhaseId() const;
    void SetPhaseId(const QUuid& id);

private:
    const std::unique_ptr<SegmentPrivate> d;
};

} // namespace Cables::Entities
