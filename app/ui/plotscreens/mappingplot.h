/*
 * Implements a Qt widget that ties one plot to a view model per phase, one event selection and a
 * set of filter controls. Requests come in through the slots and change state held here, such as
 * the visible phases, the classes shown and the filter ranges, and the signals report changes to
 * the outside by phase id or event id. The form is built in parts, so state that belongs to a
 * later part is kept in plain members until its widgets exist. Slider ranges take a similar
 * detour: they are queued first and applied together in a later pass of the event loop.
 */
#pragma once

#include "data/pdeventid.h"
#include "plots/axissettings.h"
#include "plots/mappingevent.h"
#include "plots/mappingeventclass.h"
#include "ui/plotscreens/mappingeventselection.h"
#include "ui/plotscreens/uimappingevent.h"

#include <QHash>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QWidget>

// The class uses these types only through pointers, so naming them is enough here; a source file
// that calls into them has to include their headers.
class CableDetailViewModel;
class CablePlan;
class CheckBox;
class Label;
class MappingPlotViewModel;
class MappingPlotWidget;
class Measurement;
class PdRangeSlider;
class PlotCursor;
class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class RadioButton;
class Task;
class ToolButton;
class U0RangeSlider;

// The PD mapping view: the located events of a task per phase along the cable, with the cable
// plan above, a filter panel by class, PD level and test voltage, and the tools to select, step
// through, classify, move and delete events.
class MappingPlot : public QWidget
{
    Q_OBJECT

public:
    enum AxisBound
    {
        LowerBound = 0,
        UpperBound = 1
    };
    // Registers the enum with Qt's meta-object system, which makes its values available by name at
    // run time; the macro has to follow the enum it names.
    Q_ENUM(AxisBound)

    explicit MappingPlot(QWidget* parent = nullptr);
    ~MappingPlot() override;

    // The mode is stored in m_liveMode as an int, because a bool could not tell "not set" from
    // false: the start value -1 differs from both 0 and 1, so even a first call with false can be
    // recognised as a change.
    void setLiveMode(bool live);
    void setTask(Task* task);
    void setPpPhaseEnabled(bool enabled);
    void setPhaseEnabled(int phase, bool enabled);
    UiMappingEvent eventById(int id) const;
    Measurement* measurementOfEvent(int id) const;
    MappingPlotViewModel* viewModelOfEvent(const PdEventId& id) const;
    // QHash::value returns a null pointer for a phase without a view model and does not insert an
    // entry, so callers must check the result.
    MappingPlotViewModel* viewModel(int phase) const { return m_viewModels.value(phase); }
    void selectEvent(int id);
    UiMappingEvent currentEvent() const { return m_selection.current(); }
    // Returns a reference to the member, so the caller sees later changes of the selection and
    // must not keep it beyond the life of this widget. Copy what has to stay fixed.
    const MappingEventSelection& eventSelection() const { return m_selection; }
    QPixmap grabPlot();
    QRectF visiblePlotRect() const;
    QMargins histogramMargins() const;
    void setClassificationEnabled(bool enabled);
    QList<UiMappingEvent> visibleEvents() const;
    MappingPlotWidget* plotWidget() const { return m_plot; }
    // Answers from m_visiblePhases, not from the phase buttons. The set starts empty, so a phase
    // counts as hidden until it has been added.
    bool isPhaseVisible(int phase) const { return m_visiblePhases.contains(phase); }
    // How many refreshes of a phase handed the plot only the events that joined and left its
    // list, instead of all its events; the plot takes that way on every filter step and while
    // events only join.
    int changesApplied() const { return m_changesApplied; }

signals:
    void dimensionsChanged();
    // The selection signals carry sets, so an id occurs once and in no defined order, whereas
    // onEventsSelected and onEventDeselected take lists.
    void eventsSelected(const QSet<int>& list);
    void eventsDeselected(const QSet<int>& list);
    // The vector holds pointers, so a copy of it still refers to the same event objects. With a
    // queued connection they must still be alive when the slot runs.
    void eventsChanged(int phaseId, const QVector<MappingEvent*>& events);
    void histogramChanged(int phaseId, const QVector<QPointF>& data);
    void manualAnalysisEnabled(bool enabled);
    void phaseVisibilityChanged(int phaseId, bool visible);

public slots:
    // The enum is written with its class name because moc records the parameter type as spelled,
    // and string-based connections compare that text.
    void setChargeAxisBound(MappingPlot::AxisBound axisBound, double value);
    void setChargeAxisBoundEnabled(MappingPlot::AxisBound axisBound, bool enabled);
    void setLegendVisibility(bool isVisible);
    void setJointsVisibility(bool isVisible);
    void setPhaseVisibility(int phaseId, bool isVisible);
    // Five bools in a row are told apart by position alone, and swapping two still compiles. The
    // start values of the matching members correspond to (true, false, false, false, false), which
    // shows valid events only.
    void setVisibleEventClasses(bool showValid, bool showUnknown, bool showRejected,
                                bool showUnlocalized, bool showSensitivity);
    void setImportantPositionsVisibility(bool isVisible);
    void setVoltageFilterRange(double min, double max);
    void setPdLevelFilterRange(double min, double max);
    void setEventsSelectable(bool selectable);
    void setZoomable(bool zoomable);
    void setToolbarVisible(bool visible);
    void previousEvent();
    void nextEvent();
    void removeEvents();
    void setEventClassification(MappingEventClass::Flag userFlag);
    void moveEventTo(bool nearEnd);
    void deselectEvents();
    void doStashSelectedEvents();
    void doPopSelectedEvents();
    void onEventsSelected(const QList<int>& list);
    void onEventDeselected(const QList<int>& list);
    void onZoomChanged(int axisId);
    void onEventsChanged(int phaseId);
    void onMaxDisplayAmplitudeChanged(double value);
    void onMaxPdLevelChanged(double maxValue);
    void onMaxVoltageChanged(double);
    void onMeasurementExtentChanged();
    void onActionModeChanged();
    void onInternalCursorSelectionChanged(int cursorId);
    void onMultipleCursorsClicked(const QList<int>& cursorIds, Qt::MouseButton button);
    void onPhasesToggled(int id, bool checked);
    void updateCablePlanDimensions();
    void onClassificationChanged(QAbstractButton* button);
    void onResetZoomButtonClicked();
    void onFilterButtonToggled(bool checked);
    void onManualAnalysisButtonToggled(bool checked);
    void onShowJointsCheckBoxToggled(bool checked);
    void onShowImportantPositionsCheckBoxToggled(bool checked);
    void onShowCableCheckBoxToggled(bool checked);
    // Qt emits toggled for changes made by code as well as by the user, so setting the class boxes
    // from syncClassBoxes can lead back into these slots unless signals are blocked.
    void onValidEventsCheckBoxToggled(bool);
    void onUnknownEventsCheckBoxToggled(bool);
    void onRejectedEventsCheckBoxToggled(bool);
    void onTriggeredEventsCheckBoxToggled(bool);
    void onSensitivityEventsCheckBoxToggled(bool);
    void onNextEventButtonClicked();
    void onPrevEventButtonClicked();
    void onMoveButtonClicked();
    void onDeleteButtonClicked();

protected:
    // Qt calls this each time the widget is shown, not just the first time, so work done here has
    // to tolerate repeats.
    void showEvent(QShowEvent* event) override;

private:
    // The top toolbar and the plot; the parts below may come in later passes.
    void buildForm(bool withCablePlan);
    void scheduleNextPart();
    void makeCablePlan();
    void makeFilterPanel();
    void makeManualAnalysisBar();
    void makeRemainingParts();
    // Qt's default tab order follows the order in which widgets are created. Parts made in later
    // passes would therefore come last, wherever they sit on the screen.
    void applyTabOrder();
    void connectRangeSliders();
    // The class check boxes take the classes shown.
    void syncClassBoxes();
    void applyVisibleEventClasses();
    bool showSelectedEventInfo(const QList<int>& list);
    void updateImportantPositionCursors(int phase);
    void updateJointCursors(int phase);
    void removeJointCursors(int phase);
    void selectResult(const UiMappingEvent& event);
    UiMappingEvent referenceOf(int id) const;
    void applyChargeAxis(const AxisSettings& settings);

    QButtonGroup* m_actionModeGroup = nullptr;
    QButtonGroup* m_phaseButtonGroup = nullptr;
    QButtonGroup* m_classificationButtonGroup = nullptr;
    MappingEventSelection m_selection;
    // Keyed by phase. QHash iterates in no defined order, so code that needs the phases in
    // sequence must sort the keys.
    QHash<int, MappingPlotViewModel*> m_viewModels;
    bool m_eventsSelectable = true;
    int m_changesApplied = 0;
    // The filter ranges a slider drag asked for last, applied once per pass of the event loop
    // (a drag sends one per mouse move, faster than the events can be filtered and drawn).
    void queueFilterRange(bool voltage, double min, double max);
    void applyQueuedFilterRanges();
    // Each range holds only the latest request: if a drag sends 5 to 100, 6 to 100 and 7 to 100
    // before the ranges are applied, 7 to 100 is what remains.
    QPair<double, double> m_queuedVoltageRange;
    QPair<double, double> m_queuedPdLevelRange;
    // A default range is (0, 0), which could also be a real request, so a flag marks whether one
    // is waiting. There are two flags because either range can be queued without the other.
    bool m_voltageRangeQueued = false;
    bool m_pdLevelRangeQueued = false;
    // One flag covers both ranges, since a single call of applyQueuedFilterRanges serves them
    // together.
    bool m_filterApplyPosted = false;
    QSet<int> m_visiblePhases;
    bool m_importantPositionsVisible = true;
    QHash<int, QList<int>> m_importantPositionCursorIds;
    bool m_jointsVisible = true;
    // These are plain pointers that do not turn null when a cursor is deleted, so an entry has to
    // leave the hash together with its cursor. Grouping by phase lets one phase be cleared without
    // touching the others.
    QHash<int, QList<QPair<int, PlotCursor*>>> m_jointCursors;
    CableDetailViewModel* m_cableViewModel = nullptr;

    // What the parts made later show once they are there, kept until then.
    bool m_partPosted = false;
    // The widget pointers below start null, so code that can run before a part is made has to
    // check before it reaches for that part's widgets.
    bool m_cablePlanMade = false;
    bool m_filterPanelMade = false;
    bool m_manualAnalysisBarMade = false;
    // -1 until the mode is set.
    int m_liveMode = -1;
    // Kept apart from the check boxes, so the classes shown are defined even while the filter
    // panel does not exist.
    bool m_showValid = true;
    bool m_showUnknown = false;
    bool m_showRejected = false;
    bool m_showUnlocalized = false;
    bool m_showSensitivity = false;
    bool m_cablePlanShown = true;
    bool m_cablePlanReverted = false;
    // The box states are stored separately from m_jointsVisible and m_importantPositionsVisible.
    // All four start true, so a changed default must be made in both places.
    bool m_jointsBoxChecked = true;
    bool m_importantPositionsBoxChecked = true;
    bool m_classificationEnabled = false;
    // Zero alone cannot tell a reported maximum of 0.0 from none reported yet; the flag next to
    // each value makes that difference.
    double m_maxPdLevel = 0.0;
    bool m_maxPdLevelKnown = false;
    double m_u0 = 0.0;
    bool m_u0Known = false;
    double m_maxVoltage = 0.0;
    bool m_maxVoltageKnown = false;
    QVBoxLayout* m_rootLayout = nullptr;
    QHBoxLayout* m_centerLayout = nullptr;
    QVBoxLayout* m_centerColumn = nullptr;

    // Form.
    QWidget* m_topToolbarWidget = nullptr;
    ToolButton* m_selectButton = nullptr;
    ToolButton* m_zoomButton = nullptr;
    ToolButton* m_resetZoomButton = nullptr;
    QWidget* m_manualAnalysisWidget = nullptr;
    ToolButton* m_manualAnalysisButton = nullptr;
    QWidget* m_selectedEventInfoWidget = nullptr;
    Label* m_pdLevelLabel = nullptr;
    Label* m_voltageLabel = nullptr;
    Label* m_pidLabel = nullptr;
    Label* m_positionLabel = nullptr;
    Label* m_operationModeLabel = nullptr;
    Label* m_classLabel = nullptr;
    QHash<int, ToolButton*> m_phaseButtons;
    ToolButton* m_filterButton = nullptr;
    QWidget* m_centerWidget = nullptr;
    // A screen that closes may take the plan away before the plot goes.
    QPointer<CablePlan> m_cablePlan;
    // Unlike the guarded cable plan pointer above, this one does not become null by itself when
    // the plot is destroyed.
    MappingPlotWidget* m_plot = nullptr;
    QWidget* m_rightToolbarWidget = nullptr;
    QScrollArea* m_filterScrollArea = nullptr;
    CheckBox* m_validEventsCheckBox = nullptr;
    CheckBox* m_unknownEventsCheckBox = nullptr;
    CheckBox* m_rejectedEventsCheckBox = nullptr;
    CheckBox* m_triggeredEventsCheckBox = nullptr;
    CheckBox* m_sensitivityEventsCheckBox = nullptr;
    QWidget* m_pdRangeWidget = nullptr;
    PdRangeSlider* m_pdRangeSlider = nullptr;
    QWidget* m_voltageRangeWidget = nullptr;
    U0RangeSlider* m_u0RangeSlider = nullptr;
    CheckBox* m_showCableCheckBox = nullptr;
    CheckBox* m_showImportantPositionsCheckBox = nullptr;
    CheckBox* m_showJointsCheckBox = nullptr;
    QWidget* m_bottomToolbarWidget = nullptr;
    ToolButton* m_prevEventButton = nullptr;
    RadioButton* m_validRadioButton = nullptr;
    RadioButton* m_unknownRadioButton = nullptr;
    RadioButton* m_rejectedRadioButton = nullptr;
    ToolButton* m_moveButton = nullptr;
    ToolButton* m_deleteButton = nullptr;
    ToolButton* m_nextEventButton = nullptr;
};
