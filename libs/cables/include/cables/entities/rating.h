/*
 * Stores the evaluation of a cable measurement: values per phase, exchanged as JSON, together with
 * the settings, comment, time and ids that belong to them. An existing object is filled through
 * setFromJson or SetRating, as there is no static factory here. Single values and summaries can
 * then be read and set by phase, and values are removed by phase and key.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/irating.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct RatingPrivate;

// ISerializeable comes in through IRating; naming it again as a direct base would make the
// conversion to it ambiguous.
class CABLES_EXPORT Rating : public Ferra::Entities::Entity,
                             public Interfaces::IRating,
                             public std::enable_shared_from_this<Rating>
{
public:
    Rating();
    ~Rating() override;

    QJsonObject toJson() override;
    const QUuid& Id() const override;
    // Acts on an existing object, so holders of a pointer to it see the new content without being
    // handed another one.
    void setFromJson(const QJsonObject& json) override;
    Tristate automatic() override;
    void SetAutomatic(Tristate automatic) override;
    Tristate oldCable() override;
    void SetOldCable(Tristate oldCable) override;
    EventSelection eventselectionmodel() override;
    void SetEventselectionmodel(EventSelection model) override;
    const QString& comment() const override;
    void SetComment(const QString& comment) override;
    QJsonObject rating() override;
    void SetRating(QString json) override;
    // Chosen for a QJsonObject, while text goes to the QString overload above.
    void SetRating(const QJsonObject& evaluation) override;
    int modeId() const override;
    void SetModeId(int modeId) override;
    QDateTime measureTime() override;
    void SetMeasureTime(const QDateTime& time) override;
    int measureID() const override;
    void SetMeasureID(int id) override;
    unsigned int segmentIdFingerprint(const QUuid& cableId) const override;
    QMultiMap<QUuid, double> ratingValuesBySegmentId(int phase) const override;
    QUuid taskID() override;
    QUuid cableID() override;
    void SetTaskID(const QUuid& id) override;
    void SetCableID(const QUuid& id) override;
    QString JsonFromRating() override;
    bool isEmpty() const override;
    // The caller gets its own list, so a loop over it can call removePhase without disturbing the
    // iteration.
    QStringList phaseKeys() override;
    QStringList segmentKeysForPhase(int phase) override;
    QStringList segmentKeysForPhase(const QString& phaseKey) override;
    double summary(int phase) const override;
    double value(int phase, const QString& key) const override;
    bool hasValue(int phase, const QString& key) const override;
    void removePhase(const QString& phaseKey) override;
    void removeValue(const QString& phaseKey, const QString& key) override;
    void removeValue(int phase, const QString& key) override;
    void setValue(int phase, const QString& key, double value) override;
    void setSummary(double value, int phase) override;

private:
    const std::unique_ptr<RatingPrivate> d;
};

} // namespace Cables::Entities
