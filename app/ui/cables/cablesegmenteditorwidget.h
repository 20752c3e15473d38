#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class Cable;
class CableDetailViewModel;
class CableSegmentEditorViewModel;
class QRadioButton;
class Segment;
class SegmentDescription;
class SegmentDescriptionFilterModel;
class SegmentDescriptionListViewModel;

namespace Ui {
class CableSegmentEditorWidget;
}

// The form inside the segment dialogs: cable type from a searchable, sortable list with
// favourites, joint type, length, installation date and, for three-phase cables, the phase the
// change applies to. It keeps its list settings and the last typed length in the configuration.
class CableSegmentEditorWidget : public QWidget
{
    Q_OBJECT
public:
    // Phase codes of the phase selection; 1000 stands for all phases.
    static constexpr int AllPhases = 1000;

    explicit CableSegmentEditorWidget(QWidget* parent = nullptr);
    ~CableSegmentEditorWidget() override;

    void setCableDetailViewModel(CableDetailViewModel* model);
    void setViewModel(CableSegmentEditorViewModel* model);
    void setEditReference(Segment* segment);
    void setInsertReference(Segment* segment);

    bool isThreePhaseCable() const;
    // 0, 1, 2 or 1000; -1 asks whether none is checked.
    bool isPhaseSelected(int phase) const;
    void selectPhase(int phase);
    void setAllPhasesEnabled(bool enabled);
    void setPhaseSelectionEnabled(bool enabled);
    void setPhaseSelectionVisible(bool visible);
    void setJointSelectionVisible(bool visible);
    void setShortenOptionVisible(bool visible);
    bool isShortenChecked() const;
    SegmentDescription* currentSegmentDescription() const;

signals:
    void phaseSelectionChanged();
    void cableDescriptionIdChanged(QUuid id);
    void jointDescriptionIdChanged(QUuid id);

public slots:
    void onDateUnknowButtonClicked(bool dateUnknown);
    void onAddCableTypeClicked();
    void onEditCableTypeClicked();
    void onRemoveCableTypeClicked();
    void onChangedSelectedCableType(QModelIndex index);
    void onChangedSorting(int column, Qt::SortOrder order);
    void saveDefaultSegmentLength(double length);
    void saveDefaultSegmentLength(int length);
    void onPhaseSelectionChanged();
    void onCurrentCableTypeSelectionChanged();
    void onSegmentDescriptionsChanged();
    void onSegmentLengthChanged();
    void onCableTypeIsFavoriteChanged(QUuid segmentDescriptionId);
    void onFavoriteFilterChanged(bool checked);

protected:
    void changeEvent(QEvent* event) override;

private:
    Cable* boundCable() const;
    QRadioButton* phaseButton(int phase) const;
    void setReference(Segment* segment);
    int indexOfDescription(const QUuid& id) const;
    void selectCableTypeRow(int row);
    void updateRemoveButton();
    void applyPhaseNames();
    void updateLengthLabel();

    std::unique_ptr<Ui::CableSegmentEditorWidget> ui;
    QPointer<CableSegmentEditorViewModel> viewModel;
    SegmentDescriptionFilterModel* cableTypeFilterModel = nullptr;
    SegmentDescriptionListViewModel* cableTypeListModel = nullptr;
    QPointer<CableDetailViewModel> cableDetailViewModel;
    QPointer<Segment> referenceSegment;
};
