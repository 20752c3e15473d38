/*
 * Compares ratings and reads or edits the per-phase values of one evaluation record. The
 * single-value getters and the setters pass a kind or id on to lastValue, which searches, and
 * setValue, which writes, both working on the record's hash of phases.
 */
#include "exchange/evaluationnode.h"

bool operator==(const RatingValue& a, const RatingValue& b)
{
    return a.id == b.id && a.kind == b.kind;
}

bool operator==(const EvaluationRecord& a, const EvaluationRecord& b)
{
    // The lists in values compare entry by entry, so their order counts: the same two segments
    // stored in reverse make the records unequal.
    return a.automatic == b.automatic && a.comment == b.comment && a.values == b.values &&
           a.eventselectionmodel == b.eventselectionmodel && a.oldCable == b.oldCable;
}

QList<QUuid> EvaluationNode::segmentIds(int phase) const
{
    QList<QUuid> ids;
    // Stored order is kept, so equal indexes here and in phaseValues mean the same entry.
    for (const RatingValue& entry : m_record.values.value(phase))
        ids.append(entry.id);
    return ids;
}

QList<double> EvaluationNode::phaseValues(int phase) const
{
    QList<double> numbers;
    for (const RatingValue& entry : m_record.values.value(phase))
        numbers.append(entry.value);
    return numbers;
}

double EvaluationNode::segmentValue(int phase, const QUuid& id) const
{
    // The id alone names the entry, whatever its kind.
    return lastValue(phase, RatingValue::Segment, &id);
}

double EvaluationNode::terminationAValue(int phase) const
{
    return lastValue(phase, RatingValue::TerminationA, nullptr);
}

double EvaluationNode::terminationBValue(int phase) const
{
    return lastValue(phase, RatingValue::TerminationB, nullptr);
}

void EvaluationNode::setSegmentValue(int phase, const QUuid& id, double value)
{
    setValue(phase, RatingValue::Segment, id, value);
}

void EvaluationNode::setTerminationAValue(int phase, const QUuid& id, double value)
{
    setValue(phase, RatingValue::TerminationA, id, value);
}

void EvaluationNode::setTerminationBValue(int phase, const QUuid& id, double value)
{
    setValue(phase, RatingValue::TerminationB, id, value);
}

double EvaluationNode::lastValue(int phase, int kind, const QUuid* id) const
{
    const auto found = m_record.values.constFind(phase);
    if (found == m_record.values.constEnd())
        return -1.0;
    double result = -1.0;
    for (const RatingValue& entry : *found) {
        // A given id makes the kind irrelevant. The loop runs on after a match: entries of 3.0 and
        // then 5.0 give 5.0.
        const bool matches = id ? entry.id == *id : entry.kind == kind;
        if (matches)
            result = entry.value;
    }
    return result;
}

void EvaluationNode::setValue(int phase, int kind, const QUuid& id, double value)
{
    const auto found = m_record.values.find(phase);
    // A write to an absent phase is dropped silently; no phase is created.
    if (found == m_record.values.end())
        return;
    for (RatingValue& entry : *found) {
        if (entry.id == id && entry.kind == kind) {
            entry.value = value;
            return;
        }
    }
    RatingValue entry;
    entry.id = id;
    entry.kind = kind;
    entry.value = value;
    found->append(entry);
}
