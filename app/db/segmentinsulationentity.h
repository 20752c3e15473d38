#pragma once

#include "db/abstracttranslatableentity.h"

#include <QColor>
#include <QUuid>

namespace Cables::Entities {
class Insulation;
}

namespace Db {

// An insulation material of the catalogue with its propagation velocity and the colour the
// screens draw it in.
class SegmentInsulationEntity : public AbstractTranslatableEntity
{
public:
    // The ids of the built-in insulations.
    static const QUuid UnknownId;
    static const QUuid PeId;
    static const QUuid XlpeId;
    static const QUuid PilcId;
    static const QUuid EprId;
    static const QUuid PvcId;
    static const QUuid MixedId;
    // `insulationKind` of an insulation the user defined.
    static constexpr int UserDefinedKind = 1000;

    // A fresh record in state New.
    SegmentInsulationEntity();
    explicit SegmentInsulationEntity(EntityPointer entity);
    SegmentInsulationEntity(const SegmentInsulationEntity& other);
    SegmentInsulationEntity& operator=(const SegmentInsulationEntity& other);
    ~SegmentInsulationEntity() override;

    QString name() const override;
    void setName(const QString& name) override;
    QString translateName(const QString& text) const override;

    // Metres per second.
    double velocity() const;
    void setVelocity(double velocity);

    // 0 Unknown, 1 PE, 2 XLPE, 3 PILC, 4 EPR, 5 PVC, 6 Mixed, 1000 user-defined.
    int insulationKind() const;
    // The colour set on this wrapper, else the built-in colour of its kind, else one derived
    // from its id.
    QColor displayColor() const;
    static QColor displayColorFromRgb(quint32 rgb);

    QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }

    std::shared_ptr<Cables::Entities::Insulation> insulation() const;

private:
    QColor m_color;
};

} // namespace Db
