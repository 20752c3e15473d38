#pragma once

#include "exchange/basenode.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

// One rated part of a phase: a segment or one of the two ends.
struct RatingValue
{
    enum Kind
    {
        TerminationB = 0,
        TerminationA = 1,
        Segment = -1,
    };

    QUuid id;
    double value = 0.0;
    int kind = Segment;
};

// Two values rate the same part when id and kind agree; the numbers do not take part.
bool operator==(const RatingValue& a, const RatingValue& b);

// A rating of a cable or of a task as it travels in an exchange tree.
struct EvaluationRecord
{
    int automatic = 0;
    int oldCable = 0;
    int eventselectionmodel = 0;
    QUuid taskID;
    QUuid cableID;
    QString comment;
    QDateTime measureTime;
    // Per phase index.
    QHash<int, QList<RatingValue>> values;
};

// Equal flags, comment and rated parts; the uuids, the time and the rating numbers do not take
// part.
bool operator==(const EvaluationRecord& a, const EvaluationRecord& b);
inline bool operator!=(const EvaluationRecord& a, const EvaluationRecord& b)
{
    return !(a == b);
}

class EvaluationNode : public BaseNode
{
public:
    explicit EvaluationNode(const EvaluationRecord& record = EvaluationRecord())
        : m_record(record)
    {}

    const EvaluationRecord& record() const { return m_record; }

    // Empty lists for a phase without values.
    QList<QUuid> segmentIds(int phase) const;
    QList<double> phaseValues(int phase) const;
    // The value of the last entry that matches; -1.0 when the phase or the entry is absent.
    double segmentValue(int phase, const QUuid& id) const;
    double terminationAValue(int phase) const;
    double terminationBValue(int phase) const;

    // Only a phase that has values takes a new one: an entry of the same id and kind gets the
    // value, otherwise a new entry is appended.
    void setSegmentValue(int phase, const QUuid& id, double value);
    void setTerminationAValue(int phase, const QUuid& id, double value);
    void setTerminationBValue(int phase, const QUuid& id, double value);

private:
    double lastValue(int phase, int kind, const QUuid* id) const;
    void setValue(int phase, int kind, const QUuid& id, double value);

    EvaluationRecord m_record;
};
