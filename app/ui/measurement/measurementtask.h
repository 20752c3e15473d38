#pragma once

#include "ui/kit/baseform.h"

#include <QString>
#include <QUuid>

class CableListWidget;
class ComboBox;
class Label;
class LineEdit;
class PushButton;
class QFrame;
class QPlainTextEdit;
class RadioButton;
class TaskViewModel;

// The screen on which the operator sets up a measurement task: cable, measurement point, tester,
// comment and the devices to use. The main window presets what it already knows through the
// slots. Apply saves the task and makes it current; when a step fails the operator is told and
// the screen stays open with everything typed.
class MeasurementTask : public BaseForm
{
    Q_OBJECT
public:
    MeasurementTask(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                    QWidget* parent = nullptr);

    // What the screen holds now: the selected cable, the task's station, the typed tester and
    // the chosen devices (null for "None").
    QUuid cableId() const;
    QUuid stationId() const;
    QString tester() const;
    QUuid corvaneId() const;
    QUuid hvSourceId() const;

    TaskViewModel* taskViewModel() const { return m_taskViewModel; }
    PushButton* applyButton() const { return m_applyButton; }
    PushButton* exitButton() const { return m_exitButton; }

signals:
    void selectedCableIdChanged(QUuid cableId);
    void measurementPointChanged(QUuid stationId);
    void cableSelected(bool selected);
    void taskValid(bool valid);

public slots:
    void setCableId(const QUuid& cableId);
    void setStationId(const QUuid& stationId);
    void setTester(const QString& tester);
    void setCorvane(const QUuid& deviceId);
    void setHvSource(const QUuid& deviceId);
    void onDbReloadStart();
    void onDbReloadFinished();
    void checkTaskValid();
    void onApply();
    void onExit();
    void onCableSelectionChanged(const QUuid& cableId);
    void deviceConfigurationChanged();
    void on_stationARadioButton_toggled(bool checked);
    void on_stationBRadioButton_toggled(bool checked);

private:
    struct Ui
    {
        Label* testerLabel = nullptr;
        LineEdit* testerEdit = nullptr;
        Label* cableLabel = nullptr;
        QFrame* cableFrame = nullptr;
        CableListWidget* cableWidget = nullptr;
        Label* measurementPointLabel = nullptr;
        RadioButton* stationARadioButton = nullptr;
        RadioButton* stationBRadioButton = nullptr;
        Label* corvaneLabel = nullptr;
        ComboBox* corvaneComboBox = nullptr;
        Label* hvSourceLabel = nullptr;
        ComboBox* hvSourceComboBox = nullptr;
        Label* commentLabel = nullptr;
        QPlainTextEdit* commentEdit = nullptr;
    };

    void setupUi(QWidget* form);
    void fillDeviceCombos();
    bool isTaskValid() const;
    // Apply refused: says why.
    void refuseApply();
    void resetStationButton(RadioButton* button, const QString& text);
    static void selectDevice(ComboBox* combo, const QUuid& deviceId);

    Ui ui;
    TaskViewModel* m_taskViewModel = nullptr;
    QUuid m_savedStationId;
    // The new task as created here; Apply checks the controller against it.
    QUuid m_newTaskUuid;
    bool m_taskSaved = false;
    PushButton* m_exitButton = nullptr;
    PushButton* m_applyButton = nullptr;
};
