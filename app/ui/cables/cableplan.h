#pragma once

#include <QPointer>
#include <QWidget>

class CableDetailViewModel;
class CablePlanWidget;
class CableViewModel;
class Label;
class QHBoxLayout;
class QTimer;
class QVBoxLayout;

// One cable drawn as a plan: the two end stations with their names and pictures and, between
// them, a strip per phase made of the cable's segments and joints. It fills the plan widget from
// the cable of a detail view model and rebuilds it when the cable changes.
class CablePlan : public QWidget
{
    Q_OBJECT
public:
    explicit CablePlan(QWidget* parent = nullptr);

    // Draws the cable of the view model and follows it; null empties the plan.
    void setModel(CableDetailViewModel* model);
    // Draws the plan from station B to station A.
    void setReverted(bool reverted);
    bool isReverted() const { return m_reverted; }
    void setStationImagesVisible(bool visible);
    void setStationLabelsVisible(bool visible);
    void setCableLengthVisible(bool visible);
    // Starts the delayed rebuild and updates the stations at once.
    void refresh();

    CablePlanWidget* planWidget() const { return m_cablePlanWidget; }

public slots:
    // Rebuilds at once, or 250 ms after the last of a burst of calls.
    void onCableChanged(bool immediately = false);
    void onStationsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void scaleStationImages();

    QVBoxLayout* m_verticalLayout = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    Label* m_stationALabel = nullptr;
    Label* m_cableLengthLabel = nullptr;
    Label* m_stationBLabel = nullptr;
    QHBoxLayout* m_horizontalLayout2 = nullptr;
    Label* m_stationAImageLabel = nullptr;
    QVBoxLayout* m_verticalLayout3 = nullptr;
    CablePlanWidget* m_cablePlanWidget = nullptr;
    Label* m_stationBImageLabel = nullptr;

    QPointer<CableDetailViewModel> m_model;
    QPointer<CableViewModel> m_cableViewModel;
    QTimer* m_refreshTimer = nullptr;
    bool m_reverted = false;
    bool m_stationImagesVisible = false;
    bool m_cableLengthVisible = true;
    int m_imageHeight = -1;
};
