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
class CableSegmentInsertDialog;
}

// Inserts a new cable section with a joint at an existing section, optionally shortening that
// section by the inserted length so that the phase keeps its length.
class CableSegmentInsertDialog : public QDialog
{
    Q_OBJECT
public:
    CableSegmentInsertDialog(Segment* segment, CableDetailViewModel* detailViewModel,
                             CableSegmentListWidget* parent);
    ~CableSegmentInsertDialog() override;

    // %1 is the section's start distance in metres.
    static QString insertTitle();

public slots:
    void onInsertClicked();
    void onSegmentLengthChanged();
    void onDescriptionIdCableChanged();
    void onDescriptionIdJointChanged();

private:
    void updateInsertButton();

    std::unique_ptr<Ui::CableSegmentInsertDialog> ui;
    QPointer<Cable> cable;
    std::unique_ptr<CableSegmentEditorViewModel> viewModel;
    QPointer<Segment> referenceSegment;
};
