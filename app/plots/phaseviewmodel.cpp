/*
 * Keeps the ordered segments and joints of one phase and translates between positions and
 * elements. setSegments() takes the elements over and sums their lengths into m_length, which
 * refreshDisplayData() and segmentIndex() then rely on; after an element's length changes,
 * recalculateLength() has to run before either of them. Evaluation changes of the elements are
 * passed on as a signal of the phase.
 */
#include "plots/phaseviewmodel.h"

#include "plots/segmentviewmodel.h"

#include <QtGlobal>

#include <cmath>

namespace PlotComponents {

PhaseViewModel::PhaseViewModel(int phaseId, QObject* parent)
    : QObject(parent)
    , m_phaseId(phaseId)
{}

PhaseViewModel::~PhaseViewModel()
{
    // The scene may still hold the elements until the event loop runs again.
    for (SegmentViewModel* element : qAsConst(m_elements)) {
        if (element) {
            // Without this, the QObject destructor would delete the element at once as a child,
            // ahead of the deferred deletion.
            element->setParent(nullptr);
            element->deleteLater();
        }
    }
    m_elements.clear();
}

QList<QObject*> PhaseViewModel::segmentObjects() const
{
    QList<QObject*> list;
    for (SegmentViewModel* element : m_elements) {
        if (element && !element->isJoint())
            list.append(element);
    }
    return list;
}

QList<QObject*> PhaseViewModel::jointObjects() const
{
    QList<QObject*> list;
    for (SegmentViewModel* element : m_elements) {
        if (element && element->isJoint())
            list.append(element);
    }
    return list;
}

// Adds to the elements already held, skipping nulls and those present: [A, B] followed by [B, C]
// leaves [A, B, C]. The phase becomes the parent and so the owner. Length and signals follow even
// when nothing was added.
void PhaseViewModel::setSegments(const QList<SegmentViewModel*>& segments)
{
    for (SegmentViewModel* element : segments) {
        if (!element || m_elements.contains(element))
            continue;
        element->setParent(this);
        connect(element, &SegmentViewModel::evaluationChanged, this,
                &PhaseViewModel::onEvaluationChanged, Qt::UniqueConnection);
        m_elements.append(element);
    }
    recalculateLength();
    emit segmentsChanged();
}

void PhaseViewModel::recalculateLength()
{
    qreal length = 0.0;
    for (SegmentViewModel* element : qAsConst(m_elements)) {
        if (element)
            length += element->length();
    }
    m_length = length;
    emit lengthChanged(m_length);
}

void PhaseViewModel::refreshDisplayData()
{
    // Turns lengths into fractions of the phase: lengths 100, 0 and 300 give the ranges 0 to 0.25,
    // 0.25 to 0.25 and 0.25 to 1. With a total of zero the factor is 0, which avoids the division
    // and puts all ranges at 0.
    const qreal r = m_length != 0.0 ? 1.0 / m_length : 0.0;
    qreal s = 0.0;
    for (SegmentViewModel* element : qAsConst(m_elements)) {
        if (!element)
            continue;
        element->setDisplayRange(s * r, (s + element->length()) * r);
        s += element->length();
    }
}

// The index counts joints as well as segments; one out of range is ignored.
void PhaseViewModel::setSegmentEvaluation(int index, qreal value)
{
    if (index < 0 || index >= m_elements.size() || !m_elements.at(index))
        return;
    m_elements.at(index)->setEvaluation(value);
}

// The highest evaluation among the elements, starting from 0, so an empty phase or one with only
// negative values yields 0.
qreal PhaseViewModel::evaluation() const
{
    qreal result = 0.0;
    for (SegmentViewModel* element : m_elements) {
        if (element)
            result = qMax(result, element->evaluation());
    }
    return result;
}

// The position is in the unit of the element lengths, not a fraction or a screen coordinate.
// Joints are passed over: their selection stays as it was and their length is not counted. A
// position outside the phase deselects the segments.
void PhaseViewModel::selectPosition(qreal position)
{
    qreal s = 0.0;
    for (SegmentViewModel* element : qAsConst(m_elements)) {
        if (!element || element->isJoint())
            continue;
        const qreal end = s + element->length();
        element->setSelected(s <= position && position <= end);
        s = end;
    }
}

void PhaseViewModel::clearSelection()
{
    for (SegmentViewModel* element : qAsConst(m_elements)) {
        if (element)
            element->setSelected(false);
    }
}

void PhaseViewModel::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged(m_name);
}

void PhaseViewModel::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged(m_color);
}

void PhaseViewModel::setUseSegmentLabels(bool use)
{
    if (m_useSegmentLabels == use)
        return;
    m_useSegmentLabels = use;
    emit useSegmentLabelsChanged(m_useSegmentLabels);
}

QObject* PhaseViewModel::segment(qreal position, qreal cableWidth, qreal jointWidth) const
{
    const int index = segmentIndex(position, cableWidth, jointWidth);
    if (index < 0 || index >= m_elements.size())
        return nullptr;
    return m_elements.at(index);
}

// Converts a position within cableWidth to a length p and finds the element around it. With
// lengths 100, 0 (a joint) and 300, cableWidth 200 and jointWidth 20, h is 0.5 * 0.1 * 400 = 20,
// so the joint covers 80 to 120; position 50 gives p = 100 and returns index 1.
int PhaseViewModel::segmentIndex(qreal position, qreal cableWidth, qreal jointWidth) const
{
    const qreal total = m_length;
    qreal t = position / cableWidth;
    // 0 / 0 gives NaN, which has to be caught before qBound; an infinite quotient is simply
    // clamped to 0 or 1.
    t = std::isnan(t) ? 0.0 : qBound<qreal>(0.0, t, 1.0);
    const qreal p = t * total;
    qreal h = 0.5 * (jointWidth / cableWidth) * total;
    if (std::isnan(h))
        h = 0.0;

    qreal s = 0.0;
    for (int i = 0; i < m_elements.size(); ++i) {
        const SegmentViewModel* element = m_elements.at(i);
        if (!element)
            continue;
        const qreal len = element->length();
        qreal begin;
        qreal end;
        // The first element starts at the cable's beginning, so only its far end gives up room to
        // a joint.
        if (i == 0) {
            begin = 0.0;
            end = len - h;
        } else if (element->isJoint()) {
            begin = s - h;
            end = s + h;
        } else {
            begin = s + h;
            end = s + len - h;
        }
        begin = qBound<qreal>(0.0, begin, total);
        end = qBound<qreal>(0.0, end, total);
        // Open at the start and closed at the end, so a shared border matches just the earlier
        // element. A later segment shorter than 2 * h has its end before its begin and cannot be
        // hit.
        if (p > begin && p <= end)
            return i;
        s += len;
    }
    return -1;
}

void PhaseViewModel::onEvaluationChanged()
{
    // sender() is null unless a signal invoked this slot, so a direct call emits nothing.
    auto* element = qobject_cast<SegmentViewModel*>(sender());
    if (element)
        emit evaluationChanged(element->evaluation(), element->id());
}

} // namespace PlotComponents
