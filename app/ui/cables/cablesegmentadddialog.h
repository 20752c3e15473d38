#pragma once

#include "ui/cables/cablesegmenteditorviewmodel.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

#include <memory>

class Cable;
class CableDetailViewModel;
class CableSegmentListWidget;

namespace Ui {
class CableSegmentAddDialog;
}

// Appends new cable sections at the end of one phase or of all phases, each joined to the phase's
// last segment by a joint; can stay open to add one section after another.
class CableSegmentAddDialog : public QDialog
{
    Q_OBJECT
public:
    CableSegmentAddDialog(CableDetailViewModel* detailViewModel, CableSegmentListWidget* parent);
    ~CableSegmentAddDialog() override;

    // The dialog titles are translated once, when the program starts.
    static QString addTitle();

public slots:
    void onAddClicked();
    void onSegmentLengthChanged();
    void onDescriptionIdCableChanged();
    void onDescriptionIdJointChanged();
    void onPhaseSelectionChanged();

private:
    QSet<int> selectedPhases() const;
    bool anySelectedPhaseHasSegments() const;
    bool lastInsulationsEqual() const;
    void updateAddButton();
    void updateJointSelection();
    void updatePhaseSelection();
    void addSegments();

    std::unique_ptr<Ui::CableSegmentAddDialog> ui;
    QPointer<Cable> cable;
    CableSegmentEditorViewModel viewModel;
};
