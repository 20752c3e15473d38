/*
 * Holds the values of one section for the editor widget and the dialogs, with the length converted
 * to metres on entry. Each setter returns early on an unchanged value, which ends the signal loop
 * between widget and model.
 */
#include "ui/cables/cablesegmenteditorviewmodel.h"

#include "core/globalconfiguration.h"

CableSegmentEditorViewModel::CableSegmentEditorViewModel(QObject* parent)
    : QObject(parent)
{}

QDate CableSegmentEditorViewModel::installationDate() const
{
    // The flag hides the stored date without erasing it, so clearing the flag brings the date
    // back.
    return m_installationDateUnknown ? QDate() : m_installationDate;
}

CableBuilder::SegmentData CableSegmentEditorViewModel::segmentData(int phase) const
{
    CableBuilder::SegmentData data;
    data.phase = phase;
    data.cableDescriptionId = m_descriptionIdCable;
    data.jointDescriptionId = m_descriptionIdJoint;
    data.length = m_segmentLength;
    data.installationDate = installationDate();
    return data;
}

void CableSegmentEditorViewModel::setDescriptionIdCable(QUuid cableDescriptionId)
{
    if (cableDescriptionId == m_descriptionIdCable)
        return;
    m_descriptionIdCable = cableDescriptionId;
    emit descriptionIdCableChanged(cableDescriptionId);
}

void CableSegmentEditorViewModel::setDescriptionIdJoint(QUuid jointDescriptionId)
{
    if (jointDescriptionId == m_descriptionIdJoint)
        return;
    m_descriptionIdJoint = jointDescriptionId;
    emit descriptionIdJointChanged(jointDescriptionId);
}

void CableSegmentEditorViewModel::setInstallationDate(QDate date)
{
    // Compared with the visible date: while the date is unknown, a valid date is stored and
    // announced even if it equals the hidden one.
    if (date == installationDate())
        return;
    m_installationDate = date;
    // An invalid date is stored silently, so connected date fields do not receive it.
    if (date.isValid())
        emit installationDateChanged(date);
}

void CableSegmentEditorViewModel::setInstallationDateUnknown(bool unknown)
{
    if (unknown == m_installationDateUnknown)
        return;
    m_installationDateUnknown = unknown;
    emit installationDateUnknownChanged(unknown);
}

void CableSegmentEditorViewModel::setSegmentLength(double segmentLength)
{
    const double meters = GlobalConfiguration::instance()->displayLengthToMeters(segmentLength);
    if (meters == m_segmentLength)
        return;
    m_segmentLength = meters;
    // Both overloads fire for one change, after the value is stored. For 12.7 m the first carries
    // 12, so listeners read segmentLength() for the exact value.
    emit segmentLengthChanged(static_cast<int>(meters));
    emit segmentLengthChanged(meters);
}

void CableSegmentEditorViewModel::setSegmentLength(int segmentLength)
{
    setSegmentLength(static_cast<double>(segmentLength));
}
