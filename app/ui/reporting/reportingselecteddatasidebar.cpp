/*
 * Runs the report side bar: a stack of pages for the chosen plots, two measurement lists, the
 * rating and the sensitivity levels. A change of task comes in through onMeasurementChanged(),
 * which sets m_task and refills the lists, the rating page and the sensitivity page from it.
 * Rating choices and the comment are written straight into m_task, while requests about plots,
 * measurements and saving the sensitivity leave as signals. The form has to exist before the mode
 * panel is placed, and m_task has to be set before a page is filled, because filling a control can
 * fire the slot that writes back to the task.
 */
#include "ui/reporting/reportingselecteddatasidebar.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/statustype.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "devices/measurement.h"
#include "devices/taskcontroller.h"
#include "reports/channelplotviewmodel.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "ui/reporting/measurementlistitem.h"
#include "ui/reporting/reportingpreviewitemwidget.h"
#include "ui/reporting/sensitivitylevelwidget.h"
#include "ui/reporting/togglerefreshbutton.h"
#include "viewmodels/sensitivityviewmodel.h"

#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Compared with an entry's operation mode in onVwdShowAllButtonClicked(): entries of this mode
// stay hidden while "Show All" is checked.
constexpr int DisturbanceLevelMode = 4;
// Selects the measurements that fillMeasurementLists() asks the task for. Both lists are made from
// that one result, so a change here affects the VWD list and the leakage-current list alike.
const QSet<int> ListedKinds{4, 5, 7};

// An empty icon name leaves the button with its text alone, as the "Select None" buttons use it.
PushButton* iconButton(const QString& name, const QString& icon, QWidget* parent)
{
    auto* button = new PushButton(parent);
    button->setObjectName(name);
    if (!icon.isEmpty()) {
        button->setIcon(icon);
        button->setIconSize(QSize(26, 26));
    }
    return button;
}

Label* noticeIcon(const QString& name, QWidget* parent)
{
    auto* icon = new Label(parent);
    icon->setObjectName(name);
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/default/misc/info.png")));
    return icon;
}

Label* wrappingLabel(const QString& name, QWidget* parent)
{
    auto* label = new Label(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The level widget and the save button are made without a parent because smart pointers own them;
// they enter a page layout when the first task is shown. The steps in the body depend on each
// other: the form, then the mode widget, then the first page, which places the mode panel, and at
// the end the current task.
ReportingSelectedDataSidebar::ReportingSelectedDataSidebar(QWidget* parent)
    : BaseSidebarWidget(parent)
    , m_ratingGroup(new ToggleRefreshButtonGroup(this))
    , m_levelWidget(new SensitivityLevelWidget())
    , m_saveButton(new PushButton())
{
    m_saveButton->setObjectName(QStringLiteral("saveSensitivityButton"));
    m_modeViewModel = new SensitivityCheck::ModeWidgetViewModel(this);
    buildForm();
    m_modeWidget.reset(new SensitivityCheck::ModeWidget(m_modeViewModel, 1, nullptr));
    connect(m_modeWidget.data(), &SensitivityCheck::ModeWidget::startFilter, this,
            &ReportingSelectedDataSidebar::doFilter);
    connect(m_saveButton.data(), &PushButton::clicked, this,
            &ReportingSelectedDataSidebar::onSaveSensitivityClicked);
    // The stack's currentChanged is connected further down, so the first title is set from here,
    // through onPageChanged().
    retranslateUi();
    setCurrentPage(PageSelectedPlots);

    // The start state for the alternating buttons below: "Select All" is shown and "Select None"
    // hidden in both lists. From then on each click swaps the two.
    m_showHiddenVwdButton->show();
    m_selectNoneVwdButton->hide();
    m_selectNoneLeakButton->hide();
    for (Label* label : {m_modeHeadlineLabel, m_adviceHeadlineLabel, m_importanceHeadlineLabel,
                         m_autoLabelHint, m_manualLabelHint, m_differentCableLabel})
        label->setHeadingLevel(2);
    // The smallest heading is sized in pixels; beside texts in points it would shrink below
    // them at a larger font. Here it keeps the points of the program's small texts.
    setStyleSheet(QStringLiteral("*[h3] { font-size: 11pt; }"));

    CoreContext* core = CoreContext::instance();
    for (ReportingSidebar::Widget* page : {m_pageVwds, m_pageLeakCurrent}) {
        // While a background worker runs, the two measurement pages are disabled. The page itself
        // is the receiver, so Qt drops the connection when the page is destroyed.
        connect(core, &CoreContext::backgroundWorkerStarted, page,
                &ReportingSidebar::Widget::disable);
        connect(core, &CoreContext::backgroundWorkerFinished, page,
                &ReportingSidebar::Widget::enable);
    }

    connect(m_stackedWidget, &QStackedWidget::currentChanged, this,
            &ReportingSelectedDataSidebar::onPageChanged);
    connect(m_showHiddenVwdButton, &PushButton::clicked, this,
            &ReportingSelectedDataSidebar::onVwdShowAllButtonClicked);
    connect(m_commentTextEdit, &QPlainTextEdit::textChanged, this,
            &ReportingSelectedDataSidebar::onEvaluationCommentChanged);
    connect(m_cableRatingButton, &PushButton::clicked, this,
            &ReportingSelectedDataSidebar::onNewCableRating);
    // The "Select All" and "Select None" buttons of a list take turns in one place.
    auto alternate = [this](PushButton* all, PushButton* none,
                            void (ReportingSelectedDataSidebar::*selectAll)(),
                            void (ReportingSelectedDataSidebar::*selectNone)()) {
        // Slots run in the order of their connection: the entries are changed first, then the
        // other button appears, then the clicked one hides.
        connect(all, &PushButton::clicked, this, selectAll);
        connect(all, &PushButton::clicked, none, &QWidget::show);
        connect(all, &PushButton::clicked, all, &QWidget::hide);
        connect(none, &PushButton::clicked, this, selectNone);
        connect(none, &PushButton::clicked, none, &QWidget::hide);
        connect(none, &PushButton::clicked, all, &QWidget::show);
    };
    alternate(m_selectAllVwdButton, m_selectNoneVwdButton,
              &ReportingSelectedDataSidebar::onVwdSelectAllButtonClicked,
              &ReportingSelectedDataSidebar::onVwdSelectNoneButtonClicked);
    alternate(m_selectAllLeakButton, m_selectNoneLeakButton,
              &ReportingSelectedDataSidebar::onLeakCurrentSelectAllButtonClicked,
              &ReportingSelectedDataSidebar::onLeakCurrentSelectNoneButtonClicked);
    connect(core->taskController(), &TaskController::currentMeasurementChanged, this,
            &ReportingSelectedDataSidebar::onMeasurementChanged);
    connect(m_addButton, &PushButton::clicked, this,
            &ReportingSelectedDataSidebar::onAddButtonClicked);
    connect(m_removeButton, &PushButton::clicked, this,
            &ReportingSelectedDataSidebar::onRemoveButtonClicked);
    connect(m_listWidget, &QListWidget::itemClicked, this,
            &ReportingSelectedDataSidebar::onListWidgetItemClicked);
    // A task that is already current sends no signal, so it is picked up here. This comes last
    // because it fills the controls built and connected above.
    onMeasurementChanged();
}

ReportingSelectedDataSidebar::~ReportingSelectedDataSidebar()
{
    // The shared widgets may sit in a page layout: out of it before they go.
    for (QWidget* widget : {static_cast<QWidget*>(m_levelWidget.data()),
                            static_cast<QWidget*>(m_saveButton.data()), modePanel()}) {
        if (widget)
            widget->setParent(nullptr);
    }
    // Reset here in the body, while the base class still has its child widgets. Left in a page,
    // the widgets would be deleted by that page as well as by their smart pointers.
    m_levelWidget.reset();
    m_saveButton.reset();
    // The panel goes back under the mode widget so that it is deleted together with it.
    // modePanel() reads m_modeWidget, so this has to happen before the reset.
    if (QWidget* panel = modePanel())
        panel->setParent(m_modeWidget.data());
    m_modeWidget.reset();
}

// Creates the pages and adds them to the stack. setCurrentIndex() uses a page's enum value
// directly as its stack index, so the order of the addWidget() calls has to match the Pages enum,
// with the empty page last as the upper limit.
void ReportingSelectedDataSidebar::buildForm()
{
    QWidget* content = contentWidget();
    content->setObjectName(QStringLiteral("ReportingSelectedDataSidebar"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    policy.setVerticalStretch(8);
    setSizePolicy(policy);
    m_verticalLayout6 = new QVBoxLayout(content);
    m_verticalLayout6->setObjectName(QStringLiteral("verticalLayout_6"));
    m_verticalLayout6->setContentsMargins(0, 0, 0, 0);
    m_stackedWidget = new QStackedWidget(content);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_verticalLayout6->addWidget(m_stackedWidget);

    // Selected plots.
    m_pageSelectedPlots = new ReportingSidebar::Widget(m_stackedWidget);
    m_pageSelectedPlots->setObjectName(QStringLiteral("pageSelectedLocatisations"));
    m_localizationPageLayout = new QVBoxLayout(m_pageSelectedPlots);
    m_localizationPageLayout->setObjectName(QStringLiteral("localizationPageLayout"));
    m_localizationPageLayout->setContentsMargins(4, 4, 4, 4);
    m_localizationPageLayout->setSpacing(4);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    m_addButton = iconButton(QStringLiteral("addButton"),
                             QStringLiteral(":/icons/default/misc/ok.png"), m_pageSelectedPlots);
    m_removeButton =
        iconButton(QStringLiteral("removeButton"),
                   QStringLiteral(":/icons/default/misc/cancel.png"), m_pageSelectedPlots);
    for (PushButton* button : {m_addButton, m_removeButton}) {
        button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        buttons->addWidget(button);
    }
    m_localizationPageLayout->addLayout(buttons);
    m_listWidget = new QListWidget(m_pageSelectedPlots);
    m_listWidget->setObjectName(QStringLiteral("listWidget"));
    QSizePolicy listPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    listPolicy.setVerticalStretch(1);
    m_listWidget->setSizePolicy(listPolicy);
    // The entries are fitted to the list's width in updatePreviewItem(), so sideways scrolling is
    // not needed.
    m_listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_localizationPageLayout->addWidget(m_listWidget);
    QWidget::setTabOrder(m_addButton, m_removeButton);
    QWidget::setTabOrder(m_removeButton, m_listWidget);
    m_stackedWidget->addWidget(m_pageSelectedPlots);

    // VWD measurements. The notices are the page's own, below the list: a list fill replaces
    // the scroll area's content and must never take them with it.
    m_pageVwds = new ReportingSidebar::Widget(m_stackedWidget);
    m_pageVwds->setObjectName(QStringLiteral("pageSelectedVwds"));
    auto* vwdGrid = new QGridLayout(m_pageVwds);
    vwdGrid->setObjectName(QStringLiteral("gridLayout1"));
    vwdGrid->setContentsMargins(4, 4, 4, 4);
    vwdGrid->setSpacing(4);
    m_showHiddenVwdButton = iconButton(QStringLiteral("showHiddenVwdMeasurementsButton"),
                                       QStringLiteral(":/icons/default/misc/idea.png"), m_pageVwds);
    // The checked state is the filter setting: a click passes it to onVwdShowAllButtonClicked(),
    // and fillVwdList() reads it again for a new task.
    m_showHiddenVwdButton->setCheckable(true);
    m_selectAllVwdButton =
        iconButton(QStringLiteral("selectAllVwdMeasurementsButton"),
                   QStringLiteral(":/icons/default/misc/checkmark.png"), m_pageVwds);
    m_selectNoneVwdButton =
        iconButton(QStringLiteral("selectNoneVwdMeasurementsButton"), QString(), m_pageVwds);
    // The grid gives a hidden widget's row no height, so "Select All" in row 2 and "Select None"
    // in row 3 seem to sit in the same place as they take turns.
    vwdGrid->addWidget(m_showHiddenVwdButton, 1, 0, 1, 2);
    vwdGrid->addWidget(m_selectAllVwdButton, 2, 0, 1, 2);
    vwdGrid->addWidget(m_selectNoneVwdButton, 3, 0, 1, 2);
    m_scrollAreaVwd = new QScrollArea(m_pageVwds);
    m_scrollAreaVwd->setObjectName(QStringLiteral("scrollAreaVwd"));
    m_scrollAreaVwd->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content widget follow the size of the visible area. Without it the entries would
    // keep the width of their size hint, and with the horizontal scroll bar off a wider entry
    // would be cut.
    m_scrollAreaVwd->setWidgetResizable(true);
    m_scrollAreaVwd->setFrameShape(QFrame::NoFrame);
    vwdGrid->addWidget(m_scrollAreaVwd, 4, 0, 1, 2);
    m_noVwdIcon = noticeIcon(QStringLiteral("noVwdMeasurementsFoundLabelIcon"), m_pageVwds);
    m_noVwdText = new Label(m_pageVwds);
    m_noVwdText->setObjectName(QStringLiteral("noVwdMeasurementsFoundLabelText"));
    QSizePolicy noticePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    noticePolicy.setHorizontalStretch(3);
    m_noVwdText->setSizePolicy(noticePolicy);
    m_noVwdText->setText(QStringLiteral("No measurement found"));
    vwdGrid->addWidget(m_noVwdIcon, 5, 0);
    vwdGrid->addWidget(m_noVwdText, 5, 1);
    // The list takes the spare height, so the notice below it stays at the height of its text.
    vwdGrid->setRowStretch(4, 1);
    m_stackedWidget->addWidget(m_pageVwds);

    // Leakage-current measurements.
    m_pageLeakCurrent = new ReportingSidebar::Widget(m_stackedWidget);
    m_pageLeakCurrent->setObjectName(QStringLiteral("pageSelectedLeakCurrent"));
    auto* leakGrid = new QGridLayout(m_pageLeakCurrent);
    leakGrid->setObjectName(QStringLiteral("gridLayout2"));
    leakGrid->setContentsMargins(4, 4, 4, 4);
    leakGrid->setSpacing(4);
    m_selectAllLeakButton =
        iconButton(QStringLiteral("selectAllLeakCurrentMeasurementsButton"),
                   QStringLiteral(":/icons/default/misc/checkmark.png"), m_pageLeakCurrent);
    m_selectNoneLeakButton = iconButton(QStringLiteral("selectNoneLeakCurrentMeasurementsButton"),
                                        QString(), m_pageLeakCurrent);
    leakGrid->addWidget(m_selectAllLeakButton, 1, 0, 1, 2);
    leakGrid->addWidget(m_selectNoneLeakButton, 2, 0, 1, 2);
    m_scrollAreaLeak = new QScrollArea(m_pageLeakCurrent);
    m_scrollAreaLeak->setObjectName(QStringLiteral("scrollAreaLeakCurrent"));
    m_scrollAreaLeak->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollAreaLeak->setWidgetResizable(true);
    m_scrollAreaLeak->setFrameShape(QFrame::NoFrame);
    leakGrid->addWidget(m_scrollAreaLeak, 3, 0, 1, 2);
    m_noLeakIcon =
        noticeIcon(QStringLiteral("noLeakCurrentMeasurementsFoundLabelIcon"), m_pageLeakCurrent);
    m_noLeakText = new Label(m_pageLeakCurrent);
    m_noLeakText->setObjectName(QStringLiteral("noLeakCurrentMeasurementsFoundLabelText"));
    m_noLeakText->setSizePolicy(noticePolicy);
    m_noLeakText->setText(QStringLiteral("No measurement found"));
    leakGrid->addWidget(m_noLeakIcon, 4, 0);
    leakGrid->addWidget(m_noLeakText, 4, 1);
    leakGrid->setRowStretch(3, 1);
    m_stackedWidget->addWidget(m_pageLeakCurrent);

    // Rating.
    m_pageAdvice = new ReportingSidebar::Widget(m_stackedWidget);
    m_pageAdvice->setObjectName(QStringLiteral("pageAdvice"));
    auto* advice = new QVBoxLayout(m_pageAdvice);
    advice->setObjectName(QStringLiteral("verticalLayout_3"));
    advice->setContentsMargins(4, 4, 4, 4);
    advice->setSpacing(0);
    m_modeHeadlineLabel = wrappingLabel(QStringLiteral("modeHeadlineLabel"), m_pageAdvice);
    advice->addWidget(m_modeHeadlineLabel);
    auto* differentCable = new QHBoxLayout();
    differentCable->setObjectName(QStringLiteral("differentCableLayout"));
    m_differentCableIcon = new Label(m_pageAdvice);
    m_differentCableIcon->setObjectName(QStringLiteral("differentCableIcon"));
    m_differentCableIcon->setPixmap(QPixmap(QStringLiteral(":/icons/default/misc/error.png")));
    m_differentCableIcon->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_differentCableLabel = wrappingLabel(QStringLiteral("differentCableLabel"), m_pageAdvice);
    differentCable->addWidget(m_differentCableIcon);
    differentCable->addWidget(m_differentCableLabel, 1);
    advice->addLayout(differentCable);
    m_evaluationWidget = new QWidget(m_pageAdvice);
    m_evaluationWidget->setObjectName(QStringLiteral("evaluationWidget"));
    auto* evaluation = new QVBoxLayout(m_evaluationWidget);
    evaluation->setObjectName(QStringLiteral("verticalLayout_5"));
    m_evaluationOptionsWidget = new QWidget(m_evaluationWidget);
    m_evaluationOptionsWidget->setObjectName(QStringLiteral("evaluationOptionsWidget"));
    auto* options = new QGridLayout(m_evaluationOptionsWidget);
    options->setObjectName(QStringLiteral("gridLayout3"));
    QMargins margins = options->contentsMargins();
    margins.setTop(0);
    options->setContentsMargins(margins);
    m_automaticButton = new ToggleRefreshButton(m_evaluationOptionsWidget);
    m_automaticButton->setObjectName(QStringLiteral("automaticButton"));
    m_automaticButton->setCheckable(true);
    m_automaticButton->setIcon(
        QIcon(QStringLiteral(":/icons/default/arrows/updates_available.png")));
    options->addWidget(m_automaticButton, 1, 0, 1, 2);
    auto* autoColumn = new QVBoxLayout();
    autoColumn->setObjectName(QStringLiteral("verticalLayout_4"));
    m_agedCableBox = new ComboBox(m_evaluationOptionsWidget);
    m_agedCableBox->setObjectName(QStringLiteral("agedCableBox"));
    m_autoLabelHint = wrappingLabel(QStringLiteral("autoLabelHint"), m_evaluationOptionsWidget);
    m_autoLabelHint->setMinimumSize(0, 65);
    m_autoLabelHint->setMaximumSize(220, 130);
    autoColumn->addWidget(m_agedCableBox);
    autoColumn->addWidget(m_autoLabelHint);
    options->addLayout(autoColumn, 2, 1);
    m_manualButton = new ToggleRefreshButton(m_evaluationOptionsWidget);
    m_manualButton->setObjectName(QStringLiteral("manualButton"));
    m_manualButton->setCheckable(true);
    options->addWidget(m_manualButton, 3, 0, 1, 2);
    m_manualLabelHint = wrappingLabel(QStringLiteral("manualLabelHint"), m_evaluationOptionsWidget);
    m_manualLabelHint->setMinimumSize(0, 45);
    m_manualLabelHint->setMaximumSize(220, 130);
    options->addWidget(m_manualLabelHint, 4, 1);
    // The two buttons span both columns, while the age box and the hints sit in column 1. The
    // empty column 0 thus indents them by at least 24 pixels below their button.
    options->setColumnMinimumWidth(0, 24);
    evaluation->addWidget(m_evaluationOptionsWidget);
    auto* line2 = new QFrame(m_evaluationWidget);
    line2->setObjectName(QStringLiteral("line_2"));
    line2->setFrameShape(QFrame::HLine);
    evaluation->addWidget(line2);
    m_importanceHeadlineLabel =
        wrappingLabel(QStringLiteral("importanceHeadlineLabel"), m_evaluationWidget);
    evaluation->addWidget(m_importanceHeadlineLabel);
    m_cableRatingButton = new PushButton(m_evaluationWidget);
    m_cableRatingButton->setObjectName(QStringLiteral("cableRatingButton"));
    evaluation->addWidget(m_cableRatingButton);
    auto* line1 = new QFrame(m_evaluationWidget);
    line1->setObjectName(QStringLiteral("line_1"));
    line1->setFrameShape(QFrame::HLine);
    evaluation->addWidget(line1);
    m_adviceHeadlineLabel =
        wrappingLabel(QStringLiteral("adviceHeadlineLabel"), m_evaluationWidget);
    evaluation->addWidget(m_adviceHeadlineLabel);
    m_commentTextEdit = new QPlainTextEdit(m_evaluationWidget);
    m_commentTextEdit->setObjectName(QStringLiteral("commentTextEdit"));
    m_commentTextEdit->setMinimumHeight(100);
    QSizePolicy commentPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    commentPolicy.setVerticalStretch(6);
    m_commentTextEdit->setSizePolicy(commentPolicy);
    evaluation->addWidget(m_commentTextEdit);
    advice->addWidget(m_evaluationWidget);
    m_stackedWidget->addWidget(m_pageAdvice);

    // Sensitivity: filled when the first task is shown.
    m_pageSensitivity = new ReportingSidebar::Widget(m_stackedWidget);
    m_pageSensitivity->setObjectName(QStringLiteral("pageSensitivity"));
    m_sensitivityPageLayout = new QVBoxLayout(m_pageSensitivity);
    m_sensitivityPageLayout->setObjectName(QStringLiteral("sensitivityPageLayout"));
    m_sensitivityPageLayout->setContentsMargins(4, 4, 4, 4);
    m_sensitivityPageLayout->setSpacing(4);
    m_stackedWidget->addWidget(m_pageSensitivity);

    // A plain widget without a title: pageTitle() gives an empty text for it.
    m_pageEmpty = new QWidget(m_stackedWidget);
    m_pageEmpty->setObjectName(QStringLiteral("pageEmpty"));
    m_stackedWidget->addWidget(m_pageEmpty);
}

// Sets the texts once at construction and again after a language change. It writes to the save
// button as well as to the form, so both have to exist before the first call.
void ReportingSelectedDataSidebar::retranslateUi()
{
    m_addButton->setText(tr("Add"));
    m_removeButton->setText(tr("Remove"));
    m_showHiddenVwdButton->setText(tr("Show All"));
    m_selectAllVwdButton->setText(tr("Select All"));
    m_selectNoneVwdButton->setText(tr("Select None"));
    m_selectAllLeakButton->setText(tr("Select All"));
    m_selectNoneLeakButton->setText(tr("Select None"));
    m_modeHeadlineLabel->setText(tr("Rating mode:"));
    m_differentCableLabel->setText(
        tr("Measurement was carried out on an older version of the cable"));
    m_automaticButton->setText(tr("Automatic"));
    m_autoLabelHint->setText(tr("(switching modes clears all manual ratings)"));
    m_manualButton->setText(tr("Manual"));
    m_manualLabelHint->setText(tr("(left-click on segment to rate it)"));
    m_importanceHeadlineLabel->setText(tr("Make this rating the new valid cable rating:"));
    m_cableRatingButton->setText(tr("Yes, update"));
    m_adviceHeadlineLabel->setText(tr("Advice:"));
    m_commentTextEdit->setPlaceholderText(
        tr("Enter the advice to be displayed in the report here"));
    m_saveButton->setText(tr("Save Sensitivity"));
    // The box stays empty until updateRatingPage() adds its two entries. Their texts are replaced
    // in place, because clearing and adding them again would change the current index and so write
    // a cable age into the task.
    if (m_agedCableBox->count() == 2) {
        m_agedCableBox->setItemText(0, tr("New cable"));
        m_agedCableBox->setItemText(1, tr("Aged cable"));
    }
    // The title belongs to the page shown, so it is set again in the new language although the
    // page has not changed.
    onPageChanged(m_stackedWidget->currentIndex());
}

void ReportingSelectedDataSidebar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    BaseSidebarWidget::changeEvent(event);
}

QString ReportingSelectedDataSidebar::pageTitle(int page)
{
    switch (page) {
    case PageSelectedPlots:
        return tr("Selected Plots");
    case PageVwdMeasurements:
        return tr("VWD Measurements");
    case PageLeakCurrentMeasurements:
        return tr("Leak current Measurements");
    case PageRating:
        return tr("Rating");
    case PageSensitivity:
        return tr("Sensitivity");
    default:
        return QString();
    }
}

// Gives the part of the mode widget that is placed in the pages. It is null as long as there is no
// mode widget, so callers test the result.
QWidget* ReportingSelectedDataSidebar::modePanel() const
{
    return m_modeWidget ? m_modeWidget->contentWidget() : nullptr;
}

int ReportingSelectedDataSidebar::currentPage() const
{
    return m_stackedWidget->currentIndex();
}

// The selected plots page and the sensitivity page share one mode panel, which can sit in only one
// layout at a time. It moves to the plots page when that page is chosen; for every other page it
// goes to the sensitivity layout, where it stays out of sight unless that page is shown. A page
// set through setCurrentIndex() leaves the panel where it is.
void ReportingSelectedDataSidebar::setCurrentPage(ReportingSelectedDataSidebar::Pages page)
{
    if (QWidget* panel = modePanel()) {
        if (page == PageSelectedPlots) {
            m_sensitivityPageLayout->removeWidget(panel);
            m_localizationPageLayout->addWidget(panel);
        } else {
            m_localizationPageLayout->removeWidget(panel);
            m_sensitivityPageLayout->addWidget(panel);
        }
        // Qt hides a widget when it gets a new parent, so the panel has to be shown again after
        // the move.
        panel->show();
        m_modeWidget->setLevelVisible(page == PageSensitivity);
    }
    setCurrentIndex(page);
}

// An index outside the range goes to the nearest end: -1 shows the first page and a number above
// PageEmpty shows the empty one.
void ReportingSelectedDataSidebar::setCurrentIndex(int index)
{
    const int page = qBound(0, index, int(PageEmpty));
    // The side bar takes the height of the page it shows, not of its tallest page.
    for (int i = 0; i < m_stackedWidget->count(); ++i)
        m_stackedWidget->widget(i)->setSizePolicy(
            i == page ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                      : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    // Emits currentChanged, which sets the title through onPageChanged(). If the page is already
    // current there is no signal, and the title stays.
    m_stackedWidget->setCurrentIndex(page);
    m_stackedWidget->updateGeometry();
}

void ReportingSelectedDataSidebar::onPageChanged(int index)
{
    // The stack reports -1 when it has no page, and no title belongs to that.
    if (index < PageSelectedPlots || index > PageEmpty)
        return;
    setTitle(pageTitle(index));
}

// The signal comes with a change of measurement, but the pages depend on the task. A further
// measurement of the same task therefore changes nothing here, and without a current task the side
// bar keeps what it shows.
void ReportingSelectedDataSidebar::onMeasurementChanged()
{
    Task* task = CoreContext::instance()->taskController()->currentTask();
    if (!task || task == m_task)
        return;
    // Otherwise a change in the previous task would still move the rating buttons, which by now
    // stand for the new one.
    if (m_taskConnection)
        disconnect(m_taskConnection);
    // Set before the pages are filled: the three calls below read m_task, and so do the slots that
    // fire while the controls get their values.
    m_task = task;
    fillMeasurementLists();
    updateRatingPage();
    updateSensitivityPage();
}

template <typename Item> QList<Item*> ReportingSelectedDataSidebar::itemsOf(QScrollArea* area) const
{
    // layOut() makes the entries direct children of the content widget, so a search one level deep
    // finds them. The search goes by type, so asking for MeasurementListItem finds the entries of
    // either list. Before the first fill there is no content widget and the result is empty.
    QWidget* content = area->widget();
    return content ? content->findChildren<Item*>(QString(), Qt::FindDirectChildrenOnly)
                   : QList<Item*>();
}

QList<VwdMeasurementListItem*> ReportingSelectedDataSidebar::vwdItems() const
{
    return itemsOf<VwdMeasurementListItem>(m_scrollAreaVwd);
}

QList<LeakCurrentMeasurementListItem*> ReportingSelectedDataSidebar::leakCurrentItems() const
{
    return itemsOf<LeakCurrentMeasurementListItem>(m_scrollAreaLeak);
}

namespace {

// The items sorted by phase into a new content widget of the scroll area.
template <typename Item> void layOut(QScrollArea* area, QList<Item*> items)
{
    // A stable sort keeps entries of the same phase in the order the task gave them: phases 2, 1,
    // 2 become 1, 2, 2 with the two entries of phase 2 unswapped. Phase -1 sorts to the front.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item* a, const Item* b) { return a->phaseId() < b->phaseId(); });
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    for (Item* item : items) {
        // The parent is what itemsOf() searches by; until here the entries belong to the side bar.
        item->setParent(content);
        layout->addWidget(item);
    }
    // Keeps a short list at the top instead of spreading its entries over the height.
    layout->addStretch();
    // The scroll area takes ownership of the content widget, and with it of the entries.
    area->setWidget(content);
}

} // namespace

void ReportingSelectedDataSidebar::fillMeasurementLists()
{
    // What the entries show is read on the worker, all of it in one go.
    const QList<Measurement*> measurements = m_task->measurementList(ListedKinds);
    // The two lists run in parallel: the facts at index i belong to the measurement at index i.
    // The fill methods read them with value(i), which gives default facts instead of failing if an
    // index has none.
    const QList<MeasurementListItem::Facts> facts = MeasurementListItem::factsOf(measurements);
    fillVwdList(measurements, facts);
    fillLeakCurrentList(measurements, facts);
}

// Makes an entry for every measurement it is given and leaves it to onVwdShowAllButtonClicked() to
// hide the unwanted ones, so the filter can change later without building the list again.
void ReportingSelectedDataSidebar::fillVwdList(const QList<Measurement*>& measurements,
                                               const QList<MeasurementListItem::Facts>& facts)
{
    // Deletes the old entries along with their content widget. On the first fill takeWidget()
    // gives null, and deleting null does nothing.
    delete m_scrollAreaVwd->takeWidget();
    QList<VwdMeasurementListItem*> items;
    for (int i = 0; i < measurements.size(); ++i)
        items << new VwdMeasurementListItem(measurements.at(i), facts.value(i), this);
    layOut(m_scrollAreaVwd, items);
    for (VwdMeasurementListItem* item : items) {
        // The entry is the sender, so the connection ends when the entry is deleted and the
        // captured pointer is not used after that.
        connect(item, &MeasurementListItem::clicked, this,
                [this, item] { onItemClicked(item, m_scrollAreaVwd, true); });
    }
    // Applies the button's present state to the new entries, so "Show All" carries over to the
    // next task.
    onVwdShowAllButtonClicked(m_showHiddenVwdButton->isChecked());
}

// Unlike the VWD list, this one takes only measurements whose facts report leakage-current data.
// What is left out gets no entry at all, so the notice depends on whether the list is empty and
// not on which entries are hidden.
void ReportingSelectedDataSidebar::fillLeakCurrentList(
    const QList<Measurement*>& measurements, const QList<MeasurementListItem::Facts>& facts)
{
    delete m_scrollAreaLeak->takeWidget();
    QList<LeakCurrentMeasurementListItem*> items;
    for (int i = 0; i < measurements.size(); ++i) {
        if (facts.value(i).hasLeakCurrentData)
            items << new LeakCurrentMeasurementListItem(measurements.at(i), facts.value(i), this);
    }
    layOut(m_scrollAreaLeak, items);
    for (LeakCurrentMeasurementListItem* item : items) {
        connect(item, &MeasurementListItem::clicked, this,
                [this, item] { onItemClicked(item, m_scrollAreaLeak, false); });
    }
    m_noLeakIcon->setVisible(items.isEmpty());
    m_noLeakText->setVisible(items.isEmpty());
    m_hasLeakCurrentMeasurements = !items.isEmpty();
}

// Announces the measurement and then marks its entry as the selected one, unmarking the rest of
// the same list. The mark is separate from the check mark that "Select All" and "Select None" set.
void ReportingSelectedDataSidebar::onItemClicked(MeasurementListItem* clicked, QScrollArea* area,
                                                 bool vwd)
{
    if (vwd)
        emit vwdMeasurementWasSelected(m_task, MeasurementUuid(clicked->measurementUuid()),
                                       clicked->phaseId());
    else
        emit leakCurrentMeasurementWasSelected(m_task, MeasurementUuid(clicked->measurementUuid()),
                                               clicked->phaseId());
    for (MeasurementListItem* item : itemsOf<MeasurementListItem>(area))
        item->setSelected(item == clicked);
}

// Decides which VWD entries are visible. Unchecked, the flagged ones are; checked, the operation
// mode decides instead of the flag. An unflagged entry of phase 2 thus appears when the button is
// pressed, provided its mode is not DisturbanceLevelMode.
void ReportingSelectedDataSidebar::onVwdShowAllButtonClicked(bool checked)
{
    // Nothing has been filled yet, so the button goes back up. setChecked() does not emit
    // clicked(), so this does not call the slot again.
    if (!m_scrollAreaVwd->widget()) {
        m_showHiddenVwdButton->setChecked(false);
        return;
    }
    bool anyShown = false;
    for (VwdMeasurementListItem* item : vwdItems()) {
        bool wanted = item->isFlagged();
        if (checked)
            wanted = item->operationMode() != DisturbanceLevelMode;
        // Comes after both other tests and overrides them: an entry with phase -1 stays hidden
        // whatever its flag or mode.
        if (item->phaseId() == -1)
            wanted = false;
        item->setVisible(wanted);
        anyShown = anyShown || wanted;
    }
    // The notice also appears when entries exist but the filter hides all of them.
    m_noVwdIcon->setVisible(!anyShown);
    m_noVwdText->setVisible(!anyShown);
}

void ReportingSelectedDataSidebar::onVwdSelectAllButtonClicked()
{
    if (!m_scrollAreaVwd->widget()) {
        m_showHiddenVwdButton->setChecked(false);
        return;
    }
    for (VwdMeasurementListItem* item : vwdItems()) {
        // Entries hidden by the filter are skipped, so nothing is checked that the operator cannot
        // see in the list. isVisibleTo() asks about visibility within the content widget;
        // isVisible() would be false for every entry while another page is shown.
        if (item->isVisibleTo(m_scrollAreaVwd->widget()))
            item->setChecked(true);
    }
}

void ReportingSelectedDataSidebar::onVwdSelectNoneButtonClicked()
{
    if (!m_scrollAreaVwd->widget()) {
        m_showHiddenVwdButton->setChecked(false);
        return;
    }
    for (VwdMeasurementListItem* item : vwdItems()) {
        // The same rule as for selecting: an entry hidden by the filter keeps its check mark.
        if (item->isVisibleTo(m_scrollAreaVwd->widget()))
            item->setChecked(false);
    }
}

void ReportingSelectedDataSidebar::onLeakCurrentSelectAllButtonClicked()
{
    // Before the first fill there are no entries to check. There is no filter button to reset
    // here, unlike in the VWD list.
    if (!m_scrollAreaLeak->widget())
        return;
    for (LeakCurrentMeasurementListItem* item : leakCurrentItems()) {
        if (item->isVisibleTo(m_scrollAreaLeak->widget()))
            item->setChecked(true);
    }
}

void ReportingSelectedDataSidebar::onLeakCurrentSelectNoneButtonClicked()
{
    if (!m_scrollAreaLeak->widget())
        return;
    for (LeakCurrentMeasurementListItem* item : leakCurrentItems()) {
        if (item->isVisibleTo(m_scrollAreaLeak->widget()))
            item->setChecked(false);
    }
}

// Connects the rating page to the new task and shows its values. It runs once for each change of
// task, so connections from the page's own controls must not pile up, and the order in which
// values are read and written matters, because the controls write back to m_task.
void ReportingSelectedDataSidebar::updateRatingPage()
{
    Task* task = m_task;
    const Task::Tristate automatic = task->autoEvaluation();
    // -1 is the third state, neither automatic (1) nor manual (0). A task in this state gets the
    // configured event selection model.
    if (automatic == Task::Tristate(-1))
        task->setEvaluationModel(
            Task::EventSelection(GlobalConfiguration::instance()->eventSelectionModel()));
    m_ratingGroup->addButton(m_automaticButton);
    m_ratingGroup->addButton(m_manualButton);
    // Kept so that onMeasurementChanged() can cut this connection when the next task arrives.
    m_taskConnection = connect(task, &Task::autoEvaluationChanged, this,
                               &ReportingSelectedDataSidebar::onAutoEvaluationChanged);
    // The box outlives the task, so without UniqueConnection a second task would make one index
    // change run the slot twice. Qt can recognise a duplicate only for member functions, not for
    // lambdas.
    connect(m_agedCableBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ReportingSelectedDataSidebar::onCableAgeChanged, Qt::UniqueConnection);
    connect(m_automaticButton, &ToggleRefreshButton::customClicked, this,
            &ReportingSelectedDataSidebar::onAutoButtonClicked, Qt::UniqueConnection);
    connect(m_manualButton, &ToggleRefreshButton::customClicked, this,
            &ReportingSelectedDataSidebar::onManualButtonClicked, Qt::UniqueConnection);

    Cable* cable = CoreContext::instance()->cableManager()->cable(task->cableId());
    if (!cable)
        return;
    const QDate installed = cable->installationDate();
    // Without a valid installation date the age counts as 0 days, which makes the cable a new one
    // unless the configured maximum is negative.
    const qint64 age = installed.isValid() ? installed.daysTo(QDate::currentDate()) : 0;
    const int maximum = GlobalConfiguration::instance()->maxAgeForYoungCables();
    // Read before the box is filled. Adding the first entry runs onCableAgeChanged(0), which
    // writes 0 into the task, and an undecided -1 would be lost.
    const Task::Tristate old = task->oldCable();
    if (m_agedCableBox->count() == 0) {
        // The first entry becomes current as it is added and writes its choice into the task,
        // as any index change does.
        m_agedCableBox->addItem(tr("New cable"));
        m_agedCableBox->addItem(tr("Aged cable"));
    }
    // A choice stored in the task wins over the age: 0 gives index 0 and 1 gives index 1. Only -1
    // lets the age decide. With a maximum of 365 days, an age of 400 gives index 1, while exactly
    // 365 still gives 0.
    const int index =
        old == Task::Tristate(-1) ? (age > maximum ? 1 : 0) : (old == Task::Tristate(1) ? 1 : 0);
    // If the index changes, onCableAgeChanged() stores the choice in the task. If it is already
    // current, there is no signal and nothing is written.
    m_agedCableBox->setCurrentIndex(index);
    // This fires textChanged, and onEvaluationCommentChanged() writes the text into m_task. That
    // is why m_task has to be the new task by now; otherwise this comment would end up in the
    // previous one.
    m_commentTextEdit->setPlainText(task->evaluationComment());
    m_evaluationOptionsWidget->setVisible(true);
    m_evaluationWidget->setVisible(true);
    // A change of task is no change of its evaluation mode, so no signal brings the buttons up to
    // date and the slot is called directly.
    onAutoEvaluationChanged(automatic);
}

void ReportingSelectedDataSidebar::updateSensitivityPage()
{
    // The shared widgets are placed once, with the first task; later tasks only renew the levels.
    if (!m_sensitivityPagePlaced) {
        m_sensitivityPagePlaced = true;
        QWidget* panel = modePanel();
        // setCurrentPage() may already have put the mode panel into this layout. It is taken out
        // and added again at the end, so the order is levels, save button, stretch, panel in
        // either case.
        const bool panelHere = panel && m_sensitivityPageLayout->indexOf(panel) >= 0;
        if (panelHere)
            m_sensitivityPageLayout->removeWidget(panel);
        m_sensitivityPageLayout->addWidget(m_levelWidget.data());
        m_sensitivityPageLayout->addWidget(m_saveButton.data());
        m_sensitivityPageLayout->addStretch();
        if (panelHere)
            m_sensitivityPageLayout->addWidget(panel);
    }
    // Stays empty when the task has no report yet, and is passed on in that case too. If two
    // entities share a phase index, the later one replaces the earlier.
    QMap<int, double> levels;
    const QUuid report = m_task->reportUuid();
    if (!report.isNull()) {
        Db::OverviewRepository* overview =
            CoreContext::instance()->databaseManager()->overviewRepository();
        for (const auto& entity : overview->iecEntities(report)) {
            if (entity)
                levels.insert(entity->phaseIndex(), entity->sensitivityLevel());
        }
    }
    m_levelWidget->setSensitivities(levels);
}

// Brings the controls into line with the task's mode. -1 counts as automatic, which also covers
// the moment in onCableAgeChanged() when the mode passes through -1 on its way back to 1: the
// buttons do not jump to manual in between.
void ReportingSelectedDataSidebar::onAutoEvaluationChanged(Task::Tristate autoEvaluation)
{
    const bool automatic =
        autoEvaluation == Task::Tristate(-1) || autoEvaluation == Task::Tristate(1);
    m_automaticButton->setChecked(automatic);
    m_manualButton->setChecked(!automatic);
    // The group learns which one is checked now, or a later press would uncheck the wrong one.
    m_ratingGroup->onButtonChecked();
    // The age box and this hint share one column and take turns: the age matters for the automatic
    // rating, and the warning about cleared ratings matters while the manual mode is on.
    m_autoLabelHint->setVisible(!automatic);
    m_agedCableBox->setVisible(automatic);
    m_manualLabelHint->setVisible(true);
}

// A press in manual mode (0) switches the task to automatic. If it is automatic already, setting 1
// again would change nothing, so a new computation is requested by signal instead. In the
// undecided state the press is ignored.
void ReportingSelectedDataSidebar::onAutoButtonClicked(bool isChecked)
{
    if (!isChecked || !m_task || m_task->autoEvaluation() == Task::Tristate(-1))
        return;
    if (m_task->autoEvaluation() == Task::Tristate(1))
        emit refreshAutoEvaluation(Task::Tristate(1));
    else
        m_task->setAutoEvaluation(Task::Tristate(1));
}

void ReportingSelectedDataSidebar::onManualButtonClicked(bool isChecked)
{
    // Releasing the button is no request, and a task in the undecided state is left alone, as with
    // the automatic button.
    if (!isChecked || !m_task || m_task->autoEvaluation() == Task::Tristate(-1))
        return;
    m_task->setAutoEvaluation(Task::Tristate(0));
}

void ReportingSelectedDataSidebar::onCableAgeChanged(int index)
{
    if (!m_task)
        return;
    m_task->setOldCable(Task::Tristate(index == 1 ? 1 : 0));
    // A manual rating is not touched by a new age; the age is then just stored.
    if (m_task->autoEvaluation() == Task::Tristate(1)) {
        // The automatic rating is computed again for the new age.
        m_task->setAutoEvaluation(Task::Tristate(-1));
        // The mode ends at the value it started from, so it is first moved to -1 to make this
        // second call a real change.
        m_task->setAutoEvaluation(Task::Tristate(1));
    }
}

void ReportingSelectedDataSidebar::onEvaluationCommentChanged()
{
    // The text also changes when updateRatingPage() fills the field, not just when the operator
    // types. Without a task there is nowhere to store it.
    if (m_task)
        m_task->setEvaluationComment(m_commentTextEdit->toPlainText());
}

// Copies the task's rating to the cable it was measured on and saves the cable. Without a task or
// a known cable nothing happens and no message appears.
void ReportingSelectedDataSidebar::onNewCableRating(bool)
{
    if (!m_task)
        return;
    CableManager* cables = CoreContext::instance()->cableManager();
    Cable* cable = cables->cable(m_task->cableId());
    if (!cable)
        return;
    cable->setRating(m_task->rating());
    // The operator hears of success only when the cable was stored.
    if (cable->save())
        cables->notify(StatusInformation, tr("Reporting"), tr("Cable rating updated!"));
    else
        cables->notify(StatusError, tr("Reporting"), tr("The cable rating could not be saved!"));
}

void ReportingSelectedDataSidebar::onSaveSensitivityClicked()
{
    emit saveSensitivity();
}

// Only asks for a preview. The side bar does not know the plot; the entry is created when
// addPreviewItem() is called with a view model.
void ReportingSelectedDataSidebar::onAddButtonClicked()
{
    emit addPreview();
}

// Names the entries to be removed but leaves them in the list; removePreviewItem() deletes them.
// selectedItems() returns a list of its own, so the loop still works when an entry is deleted
// while its signal is handled.
void ReportingSelectedDataSidebar::onRemoveButtonClicked()
{
    for (QListWidgetItem* item : m_listWidget->selectedItems())
        emit removePreview(reinterpret_cast<quintptr>(item));
}

void ReportingSelectedDataSidebar::onListWidgetItemClicked(QListWidgetItem* item)
{
    // The item's address serves as the preview's id, the same number that removePreview carries.
    emit previewSelected(reinterpret_cast<quintptr>(item));
}

// Adds an entry at the end of the list and fills it. The widget has to be attached before
// updatePreviewItem() runs, because that method finds it through itemWidget(). The returned
// pointer, cast to quintptr, is the id used in the signals, and the list keeps ownership of the
// item.
QListWidgetItem* ReportingSelectedDataSidebar::addPreviewItem(ChannelPlotViewModel* viewModel)
{
    auto* item = new QListWidgetItem(m_listWidget);
    auto* widget = new ReportingPreviewItemWidget(m_listWidget);
    m_listWidget->setItemWidget(item, widget);
    updatePreviewItem(item, viewModel);
    return item;
}

// Brings an entry up to date with its plot, for a new entry as well as after a change. The order
// is fixed by the sizes: first the width, then the image scaled to it, then the row height that
// results from both.
void ReportingSelectedDataSidebar::updatePreviewItem(QListWidgetItem* item,
                                                     ChannelPlotViewModel* viewModel)
{
    if (!item || !viewModel)
        return;
    auto* widget = qobject_cast<ReportingPreviewItemWidget*>(m_listWidget->itemWidget(item));
    if (!widget)
        return;
    widget->setTitle(viewModel->title());
    // The entry takes the list's width, with room for its scroll bar, before the plot is scaled
    // to it: an entry wider than the list would be cut off at the right.
    const int width = m_listWidget->maximumViewportSize().width() -
                      m_listWidget->verticalScrollBar()->sizeHint().width();
    // maximumViewportSize() is measured as if no scroll bar were shown, so the result does not
    // jump when the bar appears: 300 pixels less a bar of 16 gives 284 either way. A width of 0 or
    // less means the list has no usable size yet, and the entry keeps the one it has.
    if (width > 0 && widget->width() != width) {
        widget->resize(width, widget->height());
        // Layouts normally adapt later, through the event loop. setImage() reads the image label's
        // width right below, so the new width has to be applied now.
        if (widget->layout())
            widget->layout()->activate();
    }
    const QImage image = viewModel->image();
    // A plot without an image leaves the entry's previous picture in place.
    if (!image.isNull())
        widget->setImage(QPixmap::fromImage(image));
    widget->setAdditionalTitle(viewModel->additionalTitle());
    widget->setDescription(viewModel->description());
    // The list does not follow the size of an attached widget, so the row gets its height from
    // here. It comes last because the titles and the image change the hint.
    item->setSizeHint(widget->sizeHint());
}

// Deletes the entry and its widget; the id made from this pointer is invalid afterwards. The
// widget is fetched first, since it can no longer be found through the item once it is detached.
void ReportingSelectedDataSidebar::removePreviewItem(QListWidgetItem* item)
{
    if (!item)
        return;
    QWidget* widget = m_listWidget->itemWidget(item);
    m_listWidget->removeItemWidget(item);
    delete widget;
    // row() works only while the item is still in the list. takeItem() gives up the list's
    // ownership, so the item has to be deleted here.
    delete m_listWidget->takeItem(m_listWidget->row(item));
}

// Together with setSensitivityFilterValues() this lets the owner read the filter settings and put
// them back in the same form. Without a mode widget the list is empty.
QList<QPair<int, QVariant>> ReportingSelectedDataSidebar::sensitivityFilterValues() const
{
    return m_modeWidget ? m_modeWidget->parameters() : QList<QPair<int, QVariant>>();
}

void ReportingSelectedDataSidebar::setSensitivityFilterValues(
    const QList<QPair<int, QVariant>>& values)
{
    if (m_modeWidget)
        m_modeWidget->setParameters(values);
}

bool ReportingSelectedDataSidebar::isSensitivityFilterChecked() const
{
    return m_modeWidget && m_modeWidget->isParameterLocked();
}

void ReportingSelectedDataSidebar::setSensitivityMeasurement(DataContainer* container)
{
    // Goes to the view model and not to the mode widget, so no test for the widget is needed.
    m_modeViewModel->setContainer(container);
}

// Passes on the level of a single phase, whereas updateSensitivityPage() hands over the levels of
// the whole report.
void ReportingSelectedDataSidebar::setSensitivityLevel(int phase, double level)
{
    m_levelWidget->setSensitivity(phase, level);
}

void ReportingSelectedDataSidebar::setAddPreviewEnabled(bool enabled)
{
    m_addButton->setEnabled(enabled);
}

// Icon and text are separate widgets in one row, so they have to be switched together.
void ReportingSelectedDataSidebar::setDifferentCableNoticeVisible(bool visible)
{
    m_differentCableIcon->setVisible(visible);
    m_differentCableLabel->setVisible(visible);
}
