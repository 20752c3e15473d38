/*
 * Declares the form that joins the report side bar, the print panel, the mapping plot and the
 * stacked result pages. Its slots take what those parts report, such as a chosen preview, a
 * selected measurement or a toggled tool button. Previews are named by plain numbers that the side
 * bar makes from the addresses of its list entries, and the hashes in the private part relate
 * those numbers to plots and events. The form and its parts are reached through pointers that
 * start out null, so the accessors give null until the objects behind them are created.
 */
#pragma once

#include "data/channelkey.h"
#include "data/datacontaineruuid.h"
#include "data/pdeventid.h"
#include "reports/reportingviewmodel.h"
#include "ui/kit/baseform.h"
#include "ui/plotscreens/uimappingevent.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <QVector>

class BaseTextEditor;
class CableDetailViewModel;
class ChargeVoltagePlot;
class CheckBox;
class DataContainerObserver;
class HistogramPlotWidget;
class IecTableWidget;
class LeakCurrentPlot;
class MappingPlot;
class Measurement;
class ParameterView;
class PrpdTabWidget;
class PushButton;
class QButtonGroup;
class QHBoxLayout;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;
class RadioButton;
class ReportViewModel;
class ReportingPrintWidget;
class ReportingSelectedDataSidebar;
class AdvicePlot;
class Splitter;
class Task;
class TdrPlot;
class ToolButton;
class VwdPlot;

// The reporting screen: the operator reviews the results of the current task and prepares its
// report. The mapping plot of the task's PD events sits on top, ten result pages below it are
// switched by a segmented tool bar, the report side bar fills the main window's side bar with
// the Exit button above it and the print and share panel below it.
class Reporting : public BaseForm
{
    Q_OBJECT
public:
    // Page indexes of the details stack; a tool button's id is its page's index.
    enum Page
    {
        // A QStackedWidget numbers its pages from 0 in the order they are added, so these values
        // have to follow that order. A page put into the middle shifts the values of the pages
        // behind it.
        HistogramPage = 0,
        LocalisationPage = 1,
        SensitivityPage = 2,
        ChargePage = 3,
        PrpdPage = 4,
        VwdPage = 5,
        LeakCurrentPage = 6,
        SummaryPage = 7,
        RatingPage = 8,
        RecommendationPage = 9
    };
    Q_ENUM(Page)

    Reporting(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
              QWidget* parent = nullptr);
    ~Reporting() override;

    int currentPage() const;
    ReportingSelectedDataSidebar* sidebar() const { return m_sidebar; }
    ReportingPrintWidget* printWidget() const { return m_printWidget; }
    PushButton* exitButton() const { return m_exitButton; }
    MappingPlot* mappingPlot() const { return m_mappingPlot; }
    Splitter* splitter() const { return m_splitter; }
    ToolButton* toolButton(int page) const;
    QShortcut* screenshotShortcut() const { return m_screenshotShortcut; }
    ReportViewModel* reportViewModel() const { return m_reportViewModel; }

signals:
    void maxAmplitudeChanged(double value);
    void maxTestVoltageChanged(double value);
    void enableClose(bool enabled);

public slots:
    void makeScreenshot();
    void setHistogramData(int phaseId, QVector<QPointF> data);
    void updateHistogramDimensions();
    void updateAdvicePlotDimensions();
    void onPrintButtonClicked();
    void onShareButtonClicked();
    void onAddPreviewToSidebar();
    // The id is the address of a QListWidgetItem, cast to a number by the side bar when it emits
    // previewSelected() or removePreview(). It names an entry only until removePreviewItem()
    // deletes the item.
    void onPreviewSelected(quintptr previewId);
    void onPreviewRemoved(quintptr previewId);
    void onChannelPlotViewModelChanged(int channelPlotViewModelKey);
    void onChannelPlotViewModelRemoved(int plotId);
    void onRecommendationChangedByUser(QString summaryText);
    void onSummaryTextChangedByModel(QString summaryText);
    void onEventsSelected(QList<UiMappingEvent> events);
    // Takes the same arguments in the same order as the side bar's
    // leakCurrentMeasurementWasSelected() sends them: the task, the measurement's id and the
    // phase.
    void onLeakCurrentMeasurementWasSelected(Task* task, MeasurementUuid measurementId,
                                             int phaseId);
    void onAllEventsDeselected();
    void onPhaseVisiblityChanged(int phaseId, bool visible);
    void onEventSwitched();
    void onPrintingReportChanged(bool printing);
    // In an exclusive QButtonGroup one switch gives two toggles, one for the button that is
    // released and one for the button that is pressed; checked tells them apart.
    void onToolbarButtonToggled(int index, bool checked);
    void onManualAnalysisEnabled(bool enabled);
    void onShowCalibrationCheckBoxToggled(bool checked);
    void onVwdDomainChanged();
    void showPlot(int index);
    void onNewReport(QUuid id);
    void onZoomOutReset();
    void updateDomainButtons();
    void onFilter();
    void onSaveSensitivity();
    void addParameterView(ParameterKey parameterKey);
    void clearParameterView(ParameterKey parameterKey);
    void checkSensitivityParamValuesAvailable(int token);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void layoutToolbar();
    void retranslateUi();
    void setupFromCurrentTask();
    void updateDifferentCableNotice();
    void observeMeasurement(Measurement* measurement);
    void refreshParameterViews();
    void pushSensitivityValues();
    QMap<int, QVariant> sensitivityValues() const;

    // Held by value, so it is destroyed before the QWidget base deletes the child widgets. A
    // child's destructor must therefore not reach back into it.
    ReportingViewModel m_reportingViewModel;
    ReportingSelectedDataSidebar* m_sidebar = nullptr;
    ReportViewModel* m_reportViewModel = nullptr;
    CableDetailViewModel* m_cableViewModel = nullptr;
    // The values are preview ids, that is, addresses of list items. Memory of a deleted item can
    // be used again for a later one, so an id that outlives its entry here could come to name a
    // different plot.
    QHash<int, quintptr> m_previewItemByPlotKey;
    QHash<quintptr, int> m_eventIdByPreviewItem;
    // Starts at -1, which no real widget height can be, so 0 stays usable as a saved height.
    int m_savedTopHeight = -1;
    bool m_splitterRestored = false;
    QTimer m_layoutTimer;
    QShortcut* m_screenshotShortcut = nullptr;
    QHash<PdEventId, quintptr> m_previewItemByEvent;
    // A QPointer turns null by itself when the measurement is destroyed, so it has to be tested
    // before use.
    QPointer<Measurement> m_currentMeasurement;
    DataContainerObserver* m_parameterObserver = nullptr;
    // The hash shares ownership: taking an entry out destroys its view as soon as no other
    // QSharedPointer holds it.
    QHash<ParameterKey, QSharedPointer<ParameterView>> m_sensitivityParameterViews;

    PushButton* m_exitButton = nullptr;
    ReportingPrintWidget* m_printWidget = nullptr;

    // The form.
    QVBoxLayout* m_verticalLayout9 = nullptr;
    Splitter* m_splitter = nullptr;
    QWidget* m_topWidget = nullptr;
    MappingPlot* m_mappingPlot = nullptr;
    QWidget* m_bottomWidget = nullptr;
    QStackedWidget* m_detailsTabWidget = nullptr;
    HistogramPlotWidget* m_histogram = nullptr;
    TdrPlot* m_tdrPlot = nullptr;
    TdrPlot* m_sensitivityPlot = nullptr;
    ChargeVoltagePlot* m_chargePlot = nullptr;
    PrpdTabWidget* m_prpdPlots = nullptr;
    VwdPlot* m_vwdPlot = nullptr;
    LeakCurrentPlot* m_leakCurrentPlot = nullptr;
    IecTableWidget* m_iecTable = nullptr;
    AdvicePlot* m_advicesPlot = nullptr;
    BaseTextEditor* m_summaryTextWidget = nullptr;
    QWidget* m_bottomToolbarWidget = nullptr;
    QHBoxLayout* m_toolbarRows[2] = {};
    QButtonGroup* m_toolbarButtonGroup = nullptr;
    QList<ToolButton*> m_toolButtons;
    CheckBox* m_zoomOutCheckBox = nullptr;
    QWidget* m_showCalibrationWidget = nullptr;
    CheckBox* m_showCalibrationCheckBox = nullptr;
    QWidget* m_vwdDomainWidget = nullptr;
    RadioButton* m_vwdCountDomainRadioButton = nullptr;
    RadioButton* m_vwdTimeDomainRadioButton = nullptr;
};
