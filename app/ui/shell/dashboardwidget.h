#pragma once

#include <QUuid>
#include <QWidget>

class CableDetailViewModel;
class CablePlan;
class Label;
class QFormLayout;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;

// The summary of the current measurement task on the start screen: cable number and place, Uo,
// length, tester, date, devices and the cable plan. Everything is read when a task is set; the
// texts do not follow later changes of the task (the plan follows its cable by itself). Hidden
// while there is no task or its cable is not registered.
class DashboardWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardWidget(QWidget* parent = nullptr);
    ~DashboardWidget() override;

    CablePlan* cablePlan() const { return m_cablePlan; }

public slots:
    void setMeasurementTask(const QUuid& taskUuid);
    void reset();
    void retranslateUi();

private:
    QVBoxLayout* m_verticalLayout = nullptr;
    QWidget* m_headerWidget = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    Label* m_headerLabel = nullptr;
    QFrame* m_line = nullptr;
    QWidget* m_detailsWidget = nullptr;
    QFormLayout* m_formLayout = nullptr;
    Label* m_label = nullptr;
    Label* m_operationVoltageLabel = nullptr;
    Label* m_label2 = nullptr;
    Label* m_lengthLabel = nullptr;
    Label* m_label3 = nullptr;
    Label* m_testerLabel = nullptr;
    Label* m_label4 = nullptr;
    Label* m_dateLabel = nullptr;
    Label* m_devicesHeaderLabel = nullptr;
    Label* m_devicesLabel = nullptr;
    QVBoxLayout* m_verticalLayout2 = nullptr;
    CablePlan* m_cablePlan = nullptr;
    CableDetailViewModel* m_cableDetailViewModel = nullptr;
};
