/*
 * Declares a stacked-page side panel that sits between the reporting screen and the current task.
 * Control comes in through setters and slots that switch pages, load preview items or take
 * sensitivity values, and user actions go out as signals carrying a task, measurement or preview
 * id. The task pointer is shared state: the measurement lists, the rating page and the task
 * accessor all concern that one task, which can vanish while the panel lives. Filter values leave
 * and enter in one list format, so a saved set can be handed straight back.
 */
#pragma once

#include "data/datacontaineruuid.h"
#include "devices/task.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/reporting/measurementlistitem.h"

#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QVariant>
#include <QWidget>

class ChannelPlotViewModel;
class ComboBox;
class DataContainer;
class Label;
class LeakCurrentMeasurementListItem;
class MeasurementListItem;
class PushButton;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SensitivityLevelWidget;
class ToggleRefreshButton;
class ToggleRefreshButtonGroup;
class VwdMeasurementListItem;

namespace SensitivityCheck {
class ModeWidget;
class ModeWidgetViewModel;
} // namespace SensitivityCheck

namespace ReportingSidebar {

// A page of the side bar that the background worker disables while it runs a job.
class Widget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

public slots:
    // Takes no argument, so a signal without a bool can drive it directly. With Qt's automatic
    // connection, a signal emitted in another thread is queued to the thread this page lives in. A
    // child that was disabled on its own stays disabled after this call.
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
};

} // namespace ReportingSidebar

// The side bar of the reporting screen: the plots chosen for the report, the VWD and
// leakage-current measurements of the current task marked for it, the task's rating, and the
// sensitivity levels with the filter settings of the selected pulse. It follows the task
// controller's current task by itself; the reporting screen picks the page and handles what
// concerns the plots and the report.
class ReportingSelectedDataSidebar : public BaseSidebarWidget
{
    Q_OBJECT
public:
    // An unscoped enum, so a page converts implicitly to the int that setCurrentIndex() and
    // pageTitle() take: PageRating arrives there as 3. Renumbering a value therefore also affects
    // callers that pass plain numbers.
    enum Pages
    {
        PageSelectedPlots = 0,
        PageVwdMeasurements = 1,
        PageLeakCurrentMeasurements = 2,
        PageRating = 3,
        PageSensitivity = 4,
        PageEmpty = 5
    };
    Q_ENUM(Pages)

    explicit ReportingSelectedDataSidebar(QWidget* parent = nullptr);
    ~ReportingSelectedDataSidebar() override;

    // The returned item is the handle for updatePreviewItem() and removePreviewItem(). The caller
    // has to keep it, because no method here finds an item by its view model.
    QListWidgetItem* addPreviewItem(ChannelPlotViewModel* viewModel);
    void updatePreviewItem(QListWidgetItem* item, ChannelPlotViewModel* viewModel);
    void removePreviewItem(QListWidgetItem* item);

    // A list of pairs keeps its order and, unlike a map, does not stop the same int from occurring
    // twice.
    QList<QPair<int, QVariant>> sensitivityFilterValues() const;
    void setSensitivityFilterValues(const QList<QPair<int, QVariant>>& values);
    bool isSensitivityFilterChecked() const;
    void setSensitivityMeasurement(DataContainer* container);
    void setSensitivityLevel(int phase, double level);
    bool hasLeakCurrentMeasurements() const { return m_hasLeakCurrentMeasurements; }
    void setAddPreviewEnabled(bool enabled);
    void setDifferentCableNoticeVisible(bool visible);

    // Null when no task is set, and also once the task has been destroyed, so check the result
    // before each use.
    Task* task() const { return m_task; }
    int currentPage() const;
    // Lends a raw pointer while the shared pointer keeps ownership. It is null if no widget is
    // held, and must not be deleted by the caller.
    SensitivityCheck::ModeWidget* modeWidget() const { return m_modeWidget.data(); }
    SensitivityLevelWidget* levelWidget() const { return m_levelWidget.data(); }
    QList<VwdMeasurementListItem*> vwdItems() const;
    QList<LeakCurrentMeasurementListItem*> leakCurrentItems() const;

signals:
    void addPreview();
    void previewSelected(quintptr previewId);
    void removePreview(quintptr previewId);
    void vwdMeasurementWasSelected(Task* task, MeasurementUuid measurementId, int phaseId);
    void leakCurrentMeasurementWasSelected(Task* task, MeasurementUuid measurementId, int phaseId);
    // Emitting without an argument sends the Tristate made from 1.
    void refreshAutoEvaluation(Task::Tristate doRefresh = Task::Tristate(1));
    void doFilter();
    void saveSensitivity();

public slots:
    void setCurrentIndex(int index);
    // The parameter type is written with its class name because Qt's meta-object system matches
    // slot argument types by their text.
    void setCurrentPage(ReportingSelectedDataSidebar::Pages page);
    void onVwdShowAllButtonClicked(bool checked);
    void onVwdSelectAllButtonClicked();
    void onVwdSelectNoneButtonClicked();
    void onLeakCurrentSelectAllButtonClicked();
    void onLeakCurrentSelectNoneButtonClicked();
    void onAutoEvaluationChanged(Task::Tristate autoEvaluation);
    void onMeasurementChanged();
    void onAddButtonClicked();
    void onRemoveButtonClicked();
    void onListWidgetItemClicked(QListWidgetItem* item);
    void onPageChanged(int index);
    // QPlainTextEdit's change signal carries no text, so the comment has to be read from the
    // editor. That signal also fires when code sets the text, not just when the user types.
    void onEvaluationCommentChanged();
    void onCableAgeChanged(int index);
    void onAutoButtonClicked(bool isChecked);
    void onManualButtonClicked(bool isChecked);
    void onNewCableRating(bool);
    void onSaveSensitivityClicked();

protected:
    // Qt announces a language switch through this handler. Texts already set on widgets keep their
    // old wording until they are set again.
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void retranslateUi();
    static QString pageTitle(int page);
    void fillMeasurementLists();
    // Facts is nested in MeasurementListItem, so the forward declaration is not enough and the
    // include of its header must stay.
    void fillVwdList(const QList<Measurement*>& measurements,
                     const QList<MeasurementListItem::Facts>& facts);
    void fillLeakCurrentList(const QList<Measurement*>& measurements,
                             const QList<MeasurementListItem::Facts>& facts);
    // Serves both measurement lists: the area is passed in, and the flag tells VWD items from
    // leakage-current ones.
    void onItemClicked(MeasurementListItem* clicked, QScrollArea* area, bool vwd);
    void updateRatingPage();
    void updateSensitivityPage();
    QWidget* modePanel() const;
    template <typename Item> QList<Item*> itemsOf(QScrollArea* area) const;

    // Clears itself when the task is deleted, whereas a plain pointer would dangle.
    QPointer<Task> m_task;
    bool m_hasLeakCurrentMeasurements = false;
    ToggleRefreshButtonGroup* m_ratingGroup = nullptr;
    SensitivityCheck::ModeWidgetViewModel* m_modeViewModel = nullptr;
    // Members are destroyed before the QWidget base deletes its children. A widget whose last
    // reference is dropped here thus leaves its parent's child list first and is not deleted
    // twice.
    QSharedPointer<SensitivityCheck::ModeWidget> m_modeWidget;
    QSharedPointer<SensitivityLevelWidget> m_levelWidget;
    QSharedPointer<PushButton> m_saveButton;
    // Keeping the handle allows this one connection to be cut without touching others.
    QMetaObject::Connection m_taskConnection;
    bool m_sensitivityPagePlaced = false;

    // The form.
    QVBoxLayout* m_verticalLayout6 = nullptr;
    // The raw form pointers start out null and delete nothing themselves.
    QStackedWidget* m_stackedWidget = nullptr;
    ReportingSidebar::Widget* m_pageSelectedPlots = nullptr;
    PushButton* m_addButton = nullptr;
    PushButton* m_removeButton = nullptr;
    QListWidget* m_listWidget = nullptr;
    ReportingSidebar::Widget* m_pageVwds = nullptr;
    PushButton* m_showHiddenVwdButton = nullptr;
    PushButton* m_selectAllVwdButton = nullptr;
    PushButton* m_selectNoneVwdButton = nullptr;
    QScrollArea* m_scrollAreaVwd = nullptr;
    Label* m_noVwdIcon = nullptr;
    Label* m_noVwdText = nullptr;
    ReportingSidebar::Widget* m_pageLeakCurrent = nullptr;
    PushButton* m_selectAllLeakButton = nullptr;
    PushButton* m_selectNoneLeakButton = nullptr;
    QScrollArea* m_scrollAreaLeak = nullptr;
    Label* m_noLeakIcon = nullptr;
    Label* m_noLeakText = nullptr;
    ReportingSidebar::Widget* m_pageAdvice = nullptr;
    Label* m_modeHeadlineLabel = nullptr;
    Label* m_differentCableIcon = nullptr;
    Label* m_differentCableLabel = nullptr;
    QWidget* m_evaluationWidget = nullptr;
    QWidget* m_evaluationOptionsWidget = nullptr;
    ToggleRefreshButton* m_automaticButton = nullptr;
    ComboBox* m_agedCableBox = nullptr;
    Label* m_autoLabelHint = nullptr;
    ToggleRefreshButton* m_manualButton = nullptr;
    Label* m_manualLabelHint = nullptr;
    Label* m_importanceHeadlineLabel = nullptr;
    PushButton* m_cableRatingButton = nullptr;
    Label* m_adviceHeadlineLabel = nullptr;
    QPlainTextEdit* m_commentTextEdit = nullptr;
    ReportingSidebar::Widget* m_pageSensitivity = nullptr;
    QVBoxLayout* m_sensitivityPageLayout = nullptr;
    QVBoxLayout* m_localizationPageLayout = nullptr;
    // A plain QWidget, unlike the other five pages, so it has no enable() or disable() slot to
    // connect to.
    QWidget* m_pageEmpty = nullptr;
};
