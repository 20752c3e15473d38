#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class Cable;
class CableDetailViewModel;
class CableSegmentEditorViewModel;
class CableSegmentListWidget;
class Segment;

namespace Ui {
class CableSegmentEditDialog;
}

// Changes an existing cable section (type, length, date and the joint in front of it), on a
// three-core cable optionally in all phases at the same distance.
class CableSegmentEditDialog : public QDialog
{
    Q_OBJECT
public:
    CableSegmentEditDialog(Segment* segment, CableDetailViewModel* detailViewModel,
                           CableSegmentListWidget* parent);
    ~CableSegmentEditDialog() override;

    // %1 is the section's start distance in metres.
    static QString editTitle();

public slots:
    void onEditClicked();
    void onSegmentLengthChanged();
    void onDescriptionIdCableChanged();
    void onDescriptionIdJointChanged();

private:
    bool hasNeighbourCableSection() const;
    void updateEditButton();

    std::unique_ptr<Ui::CableSegmentEditDialog> ui;
    QPointer<Cable> cable;
    std::unique_ptr<CableSegmentEditorViewModel> viewModel;
    QPointer<Segment> referenceSegment;
};
