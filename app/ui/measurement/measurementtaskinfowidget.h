#pragma once

#include "data/parameterinfo.h"

#include <QUuid>
#include <QWidget>

class CableDetailViewModel;
class CablePlan;
class Label;

// The band in the top bar with the current task's cable: a small plan drawn from the measuring
// end and a line with cable number, the measuring station's city, date, Uo and length. Follows
// the task controller's current task and that task's cable.
class MeasurementTaskInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MeasurementTaskInfoWidget(QWidget* parent = nullptr);

    QUuid taskId() const { return m_taskId; }
    CableDetailViewModel* cableDetailViewModel() const { return m_cableDetailViewModel; }

public slots:
    void onCurrentMeasurementTaskChanged(const QUuid& taskId);
    void onTaskCableIdChanged(const QUuid& cableId);
    void refreshUi();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Ui
    {
        CablePlan* cablePlan = nullptr;
        QWidget* bottomLabelRow = nullptr;
        Label* cableNumberLabel = nullptr;
        Label* locationLabel = nullptr;
        Label* taskDateLabel = nullptr;
        Label* operationVoltageLabel = nullptr;
        Label* cableLengthLabel = nullptr;
    };

    void showCable(const QUuid& cableId);
    void arrangeBottomRow();
    bool fitBottomRow(const QList<Label*>& labels);

    Ui ui;
    ParameterInfo m_lengthInfo;
    ParameterInfo m_uoInfo;
    bool m_measuredAtStationB = false;
    // While a new cable is bound: its parts announce themselves one by one, and the band is
    // brought up to date once they all have.
    bool m_bindingCable = false;
    QUuid m_taskId;
    CableDetailViewModel* m_cableDetailViewModel = nullptr;
};
