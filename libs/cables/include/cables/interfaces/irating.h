/*
 * Defines access to the evaluation of a measurement, both as a whole JSON object and value by
 * value. Values are found by phase and key, and some calls accept the phase either as a number or
 * as text. A phase also has a summary that is read and set apart from its single values. Deriving
 * from ISerializeable makes JSON conversion part of the contract.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/iserializeable.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMultiMap>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace Cables::Entities::Interfaces {

// The evaluation of a cable's PD measurement: rating values keyed by phase number and then by
// segment id or cable end ("TermA-" or "TermB-" followed by the termination id).
class CABLES_EXPORT IRating : public ISerializeable
{
public:
    // Stored and passed on by value only.
    enum Tristate : int
    {
        // Not zero, so a plain boolean test takes it for true: -1 and 1 both pass and only 0
        // fails. Compare with Yes instead.
        Undecided = -1,
        No = 0,
        Yes = 1
    };

    // Stored and passed on by value only.
    enum EventSelection : int
    {
        // The value 0 already means MaximumEvents, so a test for zero does not tell whether a
        // selection was made.
        NoEventSelection = -1,
        MaximumEvents = 0,
        MedianEvents = 1,
        AverageEvents = 2
    };

    ~IRating() override;

    virtual const QUuid& Id() const = 0;
    virtual void setFromJson(const QJsonObject& json) = 0;
    virtual Tristate automatic() = 0;
    virtual void SetAutomatic(Tristate automatic) = 0;
    virtual Tristate oldCable() = 0;
    virtual void SetOldCable(Tristate oldCable) = 0;
    virtual EventSelection eventselectionmodel() = 0;
    virtual void SetEventselectionmodel(EventSelection model) = 0;
    virtual const QString& comment() const = 0;
    virtual void SetComment(const QString& comment) = 0;
    virtual QJsonObject rating() = 0;
    virtual void SetRating(QString json) = 0;
    virtual void SetRating(const QJsonObject& evaluation) = 0;
    virtual int modeId() const = 0;
    virtual void SetModeId(int modeId) = 0;
    virtual QDateTime measureTime() = 0;
    virtual void SetMeasureTime(const QDateTime& time) = 0;
    virtual int measureID() const = 0;
    virtual void SetMeasureID(int id) = 0;
    virtual unsigned int segmentIdFingerprint(const QUuid& cableId) const = 0;
    // A multimap, so one segment id can carry several values; value() on the map gives just one of
    // them, values() gives them all.
    virtual QMultiMap<QUuid, double> ratingValuesBySegmentId(int phase) const = 0;
    virtual QUuid taskID() = 0;
    virtual QUuid cableID() = 0;
    virtual void SetTaskID(const QUuid& id) = 0;
    virtual void SetCableID(const QUuid& id) = 0;
    virtual QString JsonFromRating() = 0;
    virtual bool isEmpty() const = 0;
    virtual QStringList phaseKeys() = 0;
    virtual QStringList segmentKeysForPhase(int phase) = 0;
    virtual QStringList segmentKeysForPhase(const QString& phaseKey) = 0;
    virtual double summary(int phase) const = 0;
    // A bare number can't show that an entry is missing; ask hasValue for that.
    virtual double value(int phase, const QString& key) const = 0;
    virtual bool hasValue(int phase, const QString& key) const = 0;
    virtual void removePhase(const QString& phaseKey) = 0;
    virtual void removeValue(const QString& phaseKey, const QString& key) = 0;
    virtual void removeValue(int phase, const QString& key) = 0;
    virtual void setValue(int phase, const QString& key, double value) = 0;
    // The value comes first here but last in setValue, and the compiler converts silently:
    // setSummary(2, 7.5) means value 2 for phase 7.
    virtual void setSummary(double value, int phase) = 0;
};

} // namespace Cables::Entities::Interfaces
