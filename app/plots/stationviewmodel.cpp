#include "plots/stationviewmodel.h"

namespace PlotComponents {

StationViewModel::StationViewModel(QObject* parent)
    : QObject(parent)
{}

qreal StationViewModel::evaluation(int phaseId) const
{
    const auto it = m_evaluations.constFind(phaseId);
    if (it != m_evaluations.constEnd())
        return it.value();
    return phaseId == 0 ? 0.0 : evaluation(0);
}

void StationViewModel::setPhaseEvaluation(int phaseId, qreal value)
{
    // A phase that never had a value of its own starts from 0 here, not from the L1 value it
    // shows, so writing 0 stores the value without a change notice.
    qreal& stored = m_evaluations[phaseId];
    if (stored == value)
        return;
    stored = value;
    switch (phaseId) {
    case 0:
        emit evaluationL1Changed(value);
        break;
    case 1:
        emit evaluationL2Changed(value);
        break;
    case 2:
        emit evaluationL3Changed(value);
        break;
    default:
        break;
    }
    emit evaluationChanged(value, phaseId);
}

void StationViewModel::setLabelVisible(bool visible)
{
    if (m_isLabelVisible == visible)
        return;
    m_isLabelVisible = visible;
    emit isLabelVisibleChanged(m_isLabelVisible);
}

void StationViewModel::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged(m_name);
}

} // namespace PlotComponents
