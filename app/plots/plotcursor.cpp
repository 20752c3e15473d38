/*
 * Stores a cursor's position and label and emits a signal when a setter really changes one; the
 * constructors fill the members without a signal.
 */
#include "plots/plotcursor.h"

#include <QtGlobal>

#include <cmath>

PlotCursor::PlotCursor(int id, QObject* parent)
    : QObject(parent)
    , m_id(id)
{}

PlotCursor::PlotCursor(int id, double position, const QString& label, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_label(label)
    , m_position(position)
{}

void PlotCursor::setPosition(double position)
{
    // Exact zero compares equal to itself here too: 0 x 1e12 <= min(0, 0).
    if (std::fabs(m_position - position) * 1e12 <= qMin(std::fabs(m_position), std::fabs(position)))
        return;
    // Stored before the signal, so a slot that reads position() gets the new value.
    m_position = position;
    emit positionChanged(position);
}

void PlotCursor::setLabel(const QString& label)
{
    if (m_label == label)
        return;
    m_label = label;
    emit labelChanged(label);
}
