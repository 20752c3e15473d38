#pragma once

#include "devices/operationmode.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

class CheckBox;
class LeftToolButton;
class MeasurementTestRoutine;
class MeasuringViewModel;
class PushButton;
class QGridLayout;
class QHBoxLayout;
class QSignalMapper;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class ResizableStackedWidget;
class RightToolButton;
class TableView;
class Task;
class TaskMeasurementSemanticListViewModel;

// The start/stop and save panel at the bottom of the measuring screen's side bar. It starts and
// stops measurements and test routines, saves the last measurement under its kind, switches
// auto save and lists the task's measurements per kind. It acts only through the screen's view
// model and test routine; the view model's state drives its buttons.
class MeasurementControlWidget : public QWidget
{
    Q_OBJECT
public:
    MeasurementControlWidget(MeasuringViewModel* viewModel, MeasurementTestRoutine* testRoutine,
                             QWidget* parent = nullptr);
    ~MeasurementControlWidget() override;

    // The panel asks for no more width than its rows need at their narrowest: the side bar
    // takes its width from it, and every pixel it does not take goes to the plots.
    QSize sizeHint() const override;

    struct Ui
    {
        QGridLayout* gridLayout = nullptr;
        QWidget* stackWidgetButtonsRow = nullptr;
        QVBoxLayout* verticalLayout_3 = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        LeftToolButton* noiseButton = nullptr;
        RightToolButton* measurementButton = nullptr;
        QSpacerItem* horizontalSpacer = nullptr;
        PushButton* infoButton = nullptr;
        ResizableStackedWidget* stackedWidgetOuter = nullptr;
        QWidget* controlPage = nullptr;
        QGridLayout* controlPageLayout = nullptr;
        QStackedWidget* stackedWidgetInner = nullptr;
        QWidget* noisePage = nullptr;
        QVBoxLayout* verticalLayout_4 = nullptr;
        PushButton* saveNoiseButton = nullptr;
        QSpacerItem* verticalSpacer = nullptr;
        QWidget* measurementPage = nullptr;
        QVBoxLayout* verticalLayout_5 = nullptr;
        QHBoxLayout* horizontalLayout_3 = nullptr;
        PushButton* savePDIVButton = nullptr;
        PushButton* savePDEVButton = nullptr;
        PushButton* saveVWDButton = nullptr;
        PushButton* saveMeasurementButton = nullptr;
        CheckBox* autoSaveCheckBox = nullptr;
        PushButton* startButton = nullptr;
        PushButton* startRoutineButton = nullptr;
        QWidget* infoPage = nullptr;
        QVBoxLayout* verticalLayout_2 = nullptr;
        TableView* taskMeasurementInfoTable = nullptr;
    };
    const Ui& ui() const { return *m_ui; }

    // The task whose measurements the information page lists, for the phase value.
    void setTask(Task* task, int value);
    // False while a routine runs or in the disturbance-level mode: those measurements are
    // saved by the routine or by the operator.
    bool isAutoSaveActive() const;

    // Modes whose PDEV is saved with one press, without placing the PD extinction cursor.
    static bool isDirectPdevMode(int mode);

    // What the operator calls a measurement of the kind (its data-container semantic); empty for
    // a kind this panel does not save.
    static QString kindName(int semantic);
    // The name of what the panel records now: the kind of its shown page.
    QString recordingName() const;

signals:
    void saveDataRequested(int semantic);
    void autoSaveEnabled(bool enabled);
    void prepareExtinctionVoltage(bool showPDEVcursor);
    void startMeasurement();
    void setMeasurementAsVwd(bool isVwd);

public slots:
    void onMeasurementChanged();
    void onMeasurementSaved(int semantic, const QStringList& devicesWithoutData = {});
    void setStartButtonEnabled(bool enabled);
    void setIsMeasuring(bool measuring);
    void setOperationMode(OperationMode operationMode);
    void onDataChanged();
    void onSave(int semantic);
    void onStackWidgetControlButtonsClicked();
    void onStackWidgetControlButtonsClicked(QObject* source);
    void onDisableSaveButtons(bool disable);
    void onStartButtonClicked();
    void onStartRoutineButtonClicked();
    void onAutoSaveCheckBoxToggled(bool checked);
    void onSaveVwd();
    void onPinpointingModeChanged(bool isPinPointing);
    void onRoutineStateChanged(int state);

private:
    void setupUi();
    void retranslateUi();
    void updateStartButtons(int state, bool measuring, int mode);
    void setPdevButtonMode(bool saveNext, bool checked);
    void onPhaseMappingChanged(const QHash<int, int>& mapping);
    void applyShortcuts();

    Ui* m_ui = nullptr;
    MeasuringViewModel* m_viewModel = nullptr;
    MeasurementTestRoutine* m_testRoutine = nullptr;
    QSignalMapper* m_saveMapper = nullptr;
    bool m_isMeasuring = false;
    bool m_hasData = false;
    bool m_pdevArmed = false;
    bool m_routinesAvailable = false;
    int m_routineState = 0;
    TaskMeasurementSemanticListViewModel* m_measurementTable = nullptr;
    int m_operationMode = OperationModeUndefined;
};
