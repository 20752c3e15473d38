#pragma once

#include "cables/cablebuilder.h"

#include <QDate>
#include <QObject>
#include <QUuid>

// The values of one segment being edited: cable type, joint type, installation date (or that it
// is unknown) and length in metres.
class CableSegmentEditorViewModel : public QObject
{
    Q_OBJECT
public:
    explicit CableSegmentEditorViewModel(QObject* parent = nullptr);

    QUuid descriptionIdCable() const { return m_descriptionIdCable; }
    QUuid descriptionIdJoint() const { return m_descriptionIdJoint; }
    // Invalid while the date is unknown.
    QDate installationDate() const;
    bool installationDateUnknown() const { return m_installationDateUnknown; }
    // Metres.
    double segmentLength() const { return m_segmentLength; }
    // What the dialogs hand to the cable builder for one phase; the builder makes the ids.
    CableBuilder::SegmentData segmentData(int phase) const;

signals:
    void descriptionIdCableChanged(QUuid id);
    void installationDateUnknownChanged(bool unknown);
    void installationDateChanged(QDate date);
    void descriptionIdJointChanged(QUuid id);
    // Metres, truncated toward zero.
    void segmentLengthChanged(int length);
    void segmentLengthChanged(double length);

public slots:
    void setDescriptionIdCable(QUuid cableDescriptionId);
    void setDescriptionIdJoint(QUuid jointDescriptionId);
    void setInstallationDate(QDate installationDate);
    void setInstallationDateUnknown(bool installationDateUnknown);
    // Takes the length in the display unit.
    void setSegmentLength(double segmentLength);
    void setSegmentLength(int segmentLength);

private:
    QUuid m_descriptionIdCable;
    QUuid m_descriptionIdJoint;
    QDate m_installationDate;
    bool m_installationDateUnknown = true;
    double m_segmentLength = 0.0;
};
