#pragma once

#include "devices/manageddeviceuuid.h"
#include "devices/operationmode.h"
#include "ui/kit/baseform.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <deque>
#include <functional>

class ChargeVoltagePlot;
class CheckBox;
class DeveloperPlot;
class Label;
class LeakCurrentPlot;
class ManagedDevice;
class MappingPlot;
class MeasurementControlWidget;
class MeasurementTestRoutine;
class MeasuringViewModel;
class PhaseSelectionWidget;
class PrPdPlot;
class QButtonGroup;
class QCloseEvent;
class QFrame;
class QHBoxLayout;
class QProgressIndicator;
class QStackedWidget;
class QVBoxLayout;
class RoutineSettingsSelectDialog;
class Splitter;
class TdrPlot;
class ToolButton;
class VwdPlot;

// The live measurement screen: the operator starts, stops and saves measurements of the current
// task under the mapping plot and six plot pages, runs the automatic test routine and keeps the
// task's device panels in the side bar. Leaving it while a measurement runs asks at once whether
// to stop it; leaving while a measurement waits unsaved needs the operator's consent; and it
// closes only once the devices have stopped and the background worker has no queued jobs left,
// showing what it waits for, within a bound. It shows at once with its bars and makes its
// control panel, plots and device panels in the passes of the event loop after that, a part per
// pass; it offers to start once it is complete.
class Measuring : public BaseForm
{
    Q_OBJECT
public:
    // Stack indices of the plot pages; the tool button of a page carries its index as id.
    enum Page
    {
        ChargeVoltagePage = 0,
        LocalisationPage = 1,
        PrPdPage = 2,
        VwdPage = 3,
        LeakCurrentPage = 4,
        DeveloperPage = 5,
        PageCount = 6,
    };

    struct Ui
    {
        QVBoxLayout* verticalLayout = nullptr;
        Splitter* combinedSplitter = nullptr;
        MappingPlot* mappingPlot = nullptr;
        QStackedWidget* stackedWidget = nullptr;
        ChargeVoltagePlot* chargeVoltagePlot = nullptr;
        TdrPlot* localisationPlot = nullptr;
        PrPdPlot* prPdPlot = nullptr;
        VwdPlot* vwdPlot = nullptr;
        LeakCurrentPlot* leakCurrentPlot = nullptr;
        DeveloperPlot* developerPlot = nullptr;
        QWidget* bottomToolbarWidget = nullptr;
        QHBoxLayout* horizontalLayout_2 = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        ToolButton* chargeVoltageToolButton = nullptr;
        ToolButton* localisationToolButton = nullptr;
        ToolButton* vwdToolButton = nullptr;
        ToolButton* leakCurrentToolButton = nullptr;
        ToolButton* prPdToolButton = nullptr;
        ToolButton* developerToolButton = nullptr;
        CheckBox* chargeOverviewCheckbox = nullptr;
        CheckBox* vwdCountDomainCheckbox = nullptr;
        CheckBox* autoSwitchViewCheckbox = nullptr;
        QButtonGroup* toolbarButtonGroup = nullptr;
    };

    // Between two attempts to close while the devices stop or the background worker still has
    // queued jobs.
    static constexpr int CloseRetryMs = 1000;
    // How long a close waits for the devices and the worker before it goes on regardless.
    static constexpr int CloseWaitBoundMs = 60000;
    // The countdown of the routine question before its first step.
    static constexpr unsigned int RoutineDialogTimeoutSec = 10;

    Measuring(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
              QWidget* parent = nullptr, bool pinpointing = false);
    ~Measuring() override;

    // Every part made first: whatever has not had its pass yet is made now.
    const Ui& ui() const;
    MeasuringViewModel* viewModel() const { return m_viewModel; }
    MeasurementTestRoutine* testRoutine() const { return m_testRoutine; }
    // Made first, when it has not had its pass yet.
    MeasurementControlWidget* controlWidget() const;
    RoutineSettingsSelectDialog* routineSettingsDialog() const;
    // The panels' phase selections exist once the screen is complete (its view model offers to
    // start).
    PhaseSelectionWidget* phaseSelection(const ManagedDeviceUuid& uuid) const
    {
        return m_phaseSelectionWidgets.value(uuid);
    }
    int selectedPhase() const { return m_selectedPhase; }
    int saveSemantic() const { return m_saveSemantic; }
    int currentPage() const;
    // Plot updates of a start still waiting for their pass of the event loop.
    int pendingPlotSteps() const { return int(m_plotSteps.size()); }

    bool canClose() override;
    bool isClosePending() const override;
    // Its teardown takes longer than a frame: the mapping plot and the plot pages go one per
    // pass of the event loop, the screen after them.
    void releaseInPasses() override;
    void finishRelease() override;
    // The text the screen shows while a close waits, empty when none waits.
    QString closeProgressText() const;

signals:
    void measuringRunning(bool isMeasuring);

public slots:
    void makeScreenshot();
    // Every plot takes up the task's newest recording now.
    void onNextMeasurementRequested();
    // The same in passes of the event loop after this one (see pendingPlotSteps()).
    void queueNextMeasurementSteps();
    void onExit();
    void onPrepareExtinctionVoltage(bool showPDEVcursor);
    void onSaveData(int semantic);
    void onMeasurementFinished(bool ok);
    void onAutoSaveEnabled(bool enabled);
    void onTagAsVwd(bool isVwd);
    void onMeasuringStarted();
    void onLocalisationEventSelected();
    void nextTab();
    void onOverflowChanged(bool overflow);
    void onMaxChargeChanged(double maxCharge);
    void onMeasurementStartRequested();
    void onPhaseMappingChangedByWidget(const QHash<int, int>& mapping,
                                       const ManagedDeviceUuid& uuid);
    void onPhaseMappingChangedByDevice(const QHash<int, int>& mapping,
                                       const ManagedDeviceUuid& uuid);
    void onMappingEventsSelected(const QSet<int>& eventIds);
    void onMappingEventsDeselected();
    void onToolbarButtonToggled(int index, bool checked);
    void showPage(int index);
    void onChargeOverviewCheckboxToggled(bool checked);
    void onLocalisationOverviewCheckboxToggled(bool checked);
    void onVwdCountDomainCheckboxToggled(bool checked);
    void onRoutineStateChanged(int state);
    void onOperationModeChanged(OperationMode mode);

protected:
    void closeEvent(QCloseEvent* event) override;

    Ui* m_ui = nullptr;
    int m_selectedPhase = -1;

private:
    void setupUi();
    void makeControlWidget();
    // The devices that get a panel are observed from the start; their panels come later.
    void prepareDeviceSidebar();
    // Makes the panel of the next device that waits for one; false when none waits.
    bool addNextDevicePanel();
    void addDevicePanel(ManagedDevice* device);
    void queueBuildSteps();
    // After the last panel (once): the plots take up the task, the hidden pages follow.
    void settleSidebar();
    void makeAllParts();
    // Runs the queued steps that make the screen's parts, when some are left.
    void finishBuilding();
    void completeScreen();
    bool isPageMade(int page) const;
    void makePage(int page);
    void placePage(int page, QWidget* plot);
    // Each made when first asked for.
    MappingPlot* mappingPlot();
    ChargeVoltagePlot* chargeVoltagePlot();
    TdrPlot* localisationPlot();
    PrPdPlot* prPdPlot();
    VwdPlot* vwdPlot();
    LeakCurrentPlot* leakCurrentPlot();
    DeveloperPlot* developerPlot();
    void offerCalibratedPhases(PhaseSelectionWidget* widget, ManagedDevice* device);
    bool confirmUnsavedMeasurement(bool exiting);
    QMessageBox::StandardButton askUnsavedQuestion(bool exiting);
    bool prepareRoutineStep();
    void applyPhaseMapping(const QHash<int, int>& mapping);
    void retryCloseLater();
    bool hasQueuedJobs() const;
    // True when the close goes on: the operator chose to stop the run (or nobody is there to
    // ask), or no run is going.
    bool stopRunForClose();
    // Refuses the close for now and tries again later, showing the text.
    void waitBeforeClosing(QCloseEvent* event, const QString& text);
    bool closeWaitExpired() const;
    void giveUpClose();
    void showCloseProgress(const QString& text);
    void hideCloseProgress();
    void queuePlotStep(std::function<void()> step);
    void runPlotStep();
    // Runs the waiting plot updates at once: whatever sets a plot next must come after them.
    void finishPlotSteps();
    // Deletes the next part of a released screen; false when none is left.
    bool releaseNextPart();
    void runReleasePass();
    // The mapping plot's cable plans go hidden under the window, in a pass of their own.
    void releaseCablePlans();

    MeasuringViewModel* m_viewModel = nullptr;
    MeasurementTestRoutine* m_testRoutine = nullptr;
    MeasurementControlWidget* m_controlWidget = nullptr;
    QHash<ManagedDeviceUuid, PhaseSelectionWidget*> m_phaseSelectionWidgets;
    int m_savedPageIndex = ChargeVoltagePage;
    bool m_hasLeakCurrentChannels = false;
    mutable RoutineSettingsSelectDialog* m_routineSettingsDialog = nullptr;
    QWidget* m_mappingPlaceholder = nullptr;
    std::deque<QPointer<ManagedDevice>> m_pendingPanels;
    bool m_sidebarSettled = false;
    bool m_complete = false;
    // What the pages made later take up.
    bool m_hasMaxCharge = false;
    double m_maxCharge = 0.0;
    bool m_hasPagePhase = false;
    int m_pagePhase = -1;
    int m_lastRoutineState = 0;
    int m_saveSemantic = 7;
    QTimer m_closeRetryTimer;
    std::deque<std::function<void()>> m_plotSteps;
    QTimer m_plotStepTimer;
    QTimer m_releaseTimer;
    bool m_released = false;
    // Senders outside the screen, which a released screen leaves.
    QPointer<QObject> m_exitButton;
    QList<QPointer<QObject>> m_phaseMappingSources;
    bool m_closeConfirmed = false;
    // Set once the operator agreed to stop the running measurement to leave.
    bool m_stopForClose = false;
    QElapsedTimer m_closeWait;
    // Made at the first wait, on the window; the screen deletes it.
    QPointer<QFrame> m_closeProgress;
    QProgressIndicator* m_closeProgressIndicator = nullptr;
    Label* m_closeProgressLabel = nullptr;
};
