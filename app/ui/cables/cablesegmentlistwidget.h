#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class Cable;
class CableDetailViewModel;
class QTimer;
class Segment;
class SegmentListFilterViewModel;

namespace Ui {
class CableSegmentListWidget;
}

// The sections of one cable for all phases as a table. In edit mode it adds, inserts, edits and
// removes sections through the segment dialogs, and splits a section where the cable plan cut it.
class CableSegmentListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CableSegmentListWidget(QWidget* parent = nullptr);
    ~CableSegmentListWidget() override;

    void setViewModel(CableDetailViewModel* model);
    void setEditable(bool editable);

    // The two orders of segment lists: by phase, then by position ascending or descending. A
    // null segment sorts after every segment. Strict weak orders, not stable.
    static bool segmentsAscending(const Segment* left, const Segment* right);
    static bool segmentsReversePositions(const Segment* left, const Segment* right);

signals:
    void segmentSelected(QUuid segmentId);
    // 0 no cutting, 1 cut one phase, 3 cut all phases.
    void cuttingModeChanged(int phaseCount);

public slots:
    void selectSegment(QUuid segmentId);
    void refreshIcons();
    // position in metres from the section's start.
    void onSegmentCut(QUuid segmentId, double position);
    void onEditSegmentClicked(QUuid segmentId);
    void onCableIdChanged(QUuid cableId);
    void onAddSegmentClicked();
    void onInsertSegmentClicked();
    void onRemoveSegmentClicked();
    void onCurrentRowChanged();
    void onSegmentListChanged();
    void onCableTypeIdChanged(int cableType);
    void onCuttingModeChanged();
    void updateEditButtons();
    void handleEditSegmentClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    Cable* boundCable() const;
    int rowOfSegment(const QUuid& id) const;
    void selectRow(int row);
    void selectIfUnjoined(const QUuid& id);
    void applyPhaseColumnRule(int cableType, bool unknownHides);

    std::unique_ptr<Ui::CableSegmentListWidget> ui;
    QPointer<CableDetailViewModel> viewModel;
    SegmentListFilterViewModel* proxyModel = nullptr;
    QUuid currentSegmentId;
    int currentRow = 0;
    QTimer* resizeTimer = nullptr;
};
