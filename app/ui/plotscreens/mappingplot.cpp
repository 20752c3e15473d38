/*
 * Shows the events of several phases as charge over position and lets the user filter, step
 * through, classify, move and delete them. Each enabled phase has its own view model; its signals
 * feed the plot, the sliders and the axes, while check boxes and sliders send filters back. The
 * plot reports what is selected, and m_selection keeps it together with the order for stepping.
 * The cable plan, filter panel and manual analysis bar may be made after the constructor, so their
 * state is kept in members until then.
 */
#include "mappingplot.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "data/displaytexts.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "devices/idcounter.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "plots/legendsettings.h"
#include "plots/mappingplotwidget.h"
#include "plots/plotcursor.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/lefttoolbutton.h"
#include "ui/kit/middletoolbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/rangesliders.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/kit/toolbutton.h"
#include "ui/plotscreens/importantpositionsselectiondialog.h"
#include "ui/plotscreens/mappingplotsetup.h"
#include "viewmodels/measurementfilter.h"
#include "viewmodels/plots/mappingplotviewmodel.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <qwt_plot.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int PicoPrefix = 2;
constexpr int NanoPrefix = 3;
// This is 0x100 | 0x20 | 0x10 | 0x08: the sensitivity class and the three flags the classification
// radio buttons set. Where one of these bits is present, onEventsSelected reads 0x20, 0x10 and
// 0x08; otherwise it reads 0x04, 0x02 and 0x01.
constexpr int OperatorClassBits = 0x138;
constexpr int NotLocalizedBit = 0x40;

const QSet<MeasurementFilter>& mappedMeasurements()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QSet<MeasurementFilter> filters{
        MeasurementFilter(7, false), MeasurementFilter(11, false), MeasurementFilter(4, false),
        MeasurementFilter(5, false), MeasurementFilter(10, false)};
    return filters;
}

template <typename Button>
Button* toolButton(QWidget* parent, const char* name, const QString& text, const QString& icon,
                   bool checkable)
{
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    // The phase buttons pass no icon here; the constructor gives them a pixmap from the
    // configuration.
    if (!icon.isEmpty())
        button->setIcon(resourceIcon(icon));
    button->setCheckable(checkable);
    // The minimum width is also the floor TopToolbarLayout counts with: a button that loses its
    // text cannot become narrower than this.
    button->setMinimumWidth(56);
    button->setIconSize(QSize(26, 26));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

Label* namedLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new Label(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

CheckBox* checkBox(QWidget* parent, const char* name, const QString& text, const QString& icon)
{
    auto* box = new CheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    if (!icon.isEmpty()) {
        box->setIcon(resourceIcon(icon));
        box->setIconSize(QSize(28, 28));
    }
    return box;
}

// A value of the selected event: drawn shortened with an ellipsis when the toolbar leaves it
// less room than its text needs, the full text then shown as its tool tip. Its text stays the
// full value.
class EventValueLabel : public Label
{
public:
    using Label::Label;

    QSize minimumSizeHint() const override
    {
        // A plain label asks for its whole text as minimum, which would keep the layout from
        // shrinking it. Here the width falls to one digit and an ellipsis plus the margins; the
        // height stays the label's own.
        QSize size = Label::minimumSizeHint();
        const QMargins margins = contentsMargins();
        size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("0\u2026")) + margins.left() +
                      margins.right() + 2 * margin());
        return size;
    }

    bool isShortened() const { return shownText() != text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The label draws itself instead of calling Label::paintEvent, because that would draw the
        // full text(). The frame and the text colours still follow the style and the palette.
        QPainter painter(this);
        drawFrame(&painter);
        style()->drawItemText(&painter, textArea(), int(alignment()), palette(), isEnabled(),
                              shownText(), foregroundRole());
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            if (isShortened())
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
            else
                QToolTip::hideText();
            // The tool tip event counts as handled in both cases. For a text that fits, hideText
            // takes away a tip that may still be on screen from another label.
            return true;
        }
        return Label::event(event);
    }

private:
    QRect textArea() const
    {
        // The margin comes off on both sides, so minimumSizeHint has to add it twice for the same
        // text to fit.
        const int m = margin();
        return contentsRect().adjusted(m, m, -m, -m);
    }

    QString shownText() const
    {
        return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
    }
};

// The top toolbar's row. The buttons' minimum width would let the row squeeze them below their
// texts once its items ask for more than its width (a larger font). Before each layout pass,
// first the buttons named compactable give up their texts under their icons, one after the
// other, as far as that makes the row fit, and take them back once there is room again; then
// the selected event's values get at most what the other items leave, and their labels
// shorten their texts to it.
class TopToolbarLayout : public QHBoxLayout
{
public:
    using QHBoxLayout::QHBoxLayout;

    void setFitted(QWidget* widget) { m_fitted = widget; }
    // In the order they give up their texts.
    void setCompactable(const QList<QToolButton*>& buttons) { m_compactable = buttons; }

    void setGeometry(const QRect& rect) override
    {
        // The buttons go first: their new styles change the size hints that decide how much room
        // the values get.
        fitButtons(rect.width());
        const int index = m_fitted ? indexOf(m_fitted) : -1;
        if (index >= 0) {
            // Example: the row asks for 900, of which the values take 300, so the others need 600.
            // In a toolbar 800 wide the values get at most 200, but not less than their own
            // minimum hint.
            const int others = sizeHint().width() - itemAt(index)->sizeHint().width();
            const int room = std::max(m_fitted->minimumSizeHint().width(), rect.width() - others);
            // Setting a maximum width asks for another layout pass. Setting it just when it
            // differs lets the passes come to rest instead of causing each other.
            if (m_fitted->maximumWidth() != room)
                m_fitted->setMaximumWidth(room);
        }
        QHBoxLayout::setGeometry(rect);
    }

private:
    static int widthOf(const QToolButton* button)
    {
        // The layout gives a button at least its minimum width, so the saving has to be measured
        // from that. With a minimum of 56, a button going from 90 to a hint of 40 saves 34, not
        // 50.
        return std::max(button->sizeHint().width(), button->minimumWidth());
    }

    void fitButtons(int width)
    {
        // What the row asks for as it stands. The items keep the hints of the last pass, so
        // each widget's own hint of now replaces its item's: a button that gave up or took back
        // its text in the last pass shows in its box's hint before it shows in the item. The
        // values count at their whole width: their item's hint is bounded by the room the last
        // pass left them. The changes made here are counted as they are made.
        int needed = sizeHint().width();
        for (int i = 0; i < count(); ++i) {
            QLayoutItem* item = itemAt(i);
            const QWidget* widget = item->widget();
            // Spacers and nested layouts have no widget and hidden widgets make their item empty;
            // for these the share already in the row's hint stands.
            if (!widget || item->isEmpty())
                continue;
            int now = std::max(widget->sizeHint().width(), widget->minimumWidth());
            if (widget != m_fitted)
                now = std::min(now, widget->maximumWidth());
            // Swaps the item's remembered hint for the present one. Example: an item still
            // remembered at 56 whose button now asks for 90 adds 34 to what the row needs.
            needed += now - item->sizeHint().width();
        }
        // The size of m_saved is also the index of the next button to give up its text. Example:
        // 850 needed in a width of 800, with savings of 34 and 24, goes to 816 and then 792, and
        // stops after two buttons.
        while (needed > width && m_saved.size() < m_compactable.size()) {
            QToolButton* button = m_compactable.at(m_saved.size());
            const int before = widthOf(button);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            m_saved.append(before - widthOf(button));
            needed -= m_saved.last();
        }
        // Texts return in reverse order, the last one taken first. This cannot undo the loop above
        // in the same pass: that loop shortened its last button because the row was too wide with
        // its text, so adding the saving back would exceed the width again.
        while (!m_saved.isEmpty() && needed + m_saved.last() <= width) {
            // After takeLast the size of m_saved is the index of the button whose saving was just
            // removed, which the next line uses.
            needed += m_saved.takeLast();
            m_compactable.at(m_saved.size())->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        }
    }

    // Turns null by itself if the widget is destroyed, and setGeometry then leaves out the fitting
    // of the values.
    QPointer<QWidget> m_fitted;
    // The entries of m_saved belong to the first buttons of this list by position, so the list
    // must not be changed while a button is without its text.
    QList<QToolButton*> m_compactable;
    // What each button without its text saves, in the order they gave it up.
    QList<int> m_saved;
};

QFrame* verticalLine(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Shows or hides a child. One that was never hidden is left to show with its window: showing
// it on its own lays it out and styles it before it has its place, which a plot made for a
// shown screen takes only after.
void setShown(QWidget* widget, bool shown)
{
    // A new child counts as hidden before anyone has hidden it. The attribute tells the two apart:
    // Qt sets it once show or hide was called on the widget itself, so show() runs just for a
    // widget that was hidden on purpose.
    if (!shown)
        widget->hide();
    else if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->show();
}

QList<PdEventId> toEventIds(const QSet<int>& ids)
{
    // A QSet has no defined order. Sorting gives the view models the ids in rising order, whatever
    // order the set holds them in.
    QList<int> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QList<PdEventId> result;
    for (int id : sorted)
        result.append(PdEventId(id));
    return result;
}

} // namespace

MappingPlot::MappingPlot(QWidget* parent)
    : QWidget(parent)
{
    // Made in a window already on screen (a screen that makes its parts one per pass), the plot
    // makes what is hidden at first (the cable plan of a live view, the filter panel and the
    // manual analysis bar) in the passes after: made and placed at once, they and their
    // restyling in the new place would hold up the screen's pass for several frames. Whatever
    // needs one of them earlier makes it then.
    const bool partsLater = parent && parent->isVisible();
    // These members and the cable view model have to be set before buildForm, which may call
    // makeCablePlan at once. makeFilterPanel reads the same members for its check boxes, now or in
    // a later pass.
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    m_cablePlanShown = configuration->reportShowCablePlan();
    m_jointsBoxChecked = configuration->reportShowJoints();
    m_importantPositionsBoxChecked = configuration->reportShowImportantPositions();
    m_cableViewModel = new CableDetailViewModel(this);
    buildForm(!partsLater);

    // 1.
    m_filterButton->setChecked(false);

    // 2.
    for (auto it = m_phaseButtons.cbegin(); it != m_phaseButtons.cend(); ++it) {
        ToolButton* button = it.value();
        // The phase icons are pixmaps made for their phase by the configuration, so the button
        // must not recolour them.
        button->setRecolorIcon(false);
        button->setText(configuration->phaseName(it.key()));
        button->setIcon(QIcon(configuration->phasePixmap(it.key(), QSize(24, 24))));
        button->setWhatsThis(button->shortcut().toString(QKeySequence::PortableText));
    }
    // The button with id 4 stays out of sight until setPpPhaseEnabled asks for it.
    m_phaseButtons.value(4)->hide();

    // 3.
    setupMappingPlotWidget(m_plot);

    // 4.
    m_selectedEventInfoWidget->hide();
    m_manualAnalysisButton->setChecked(false);

    // 5.
    setJointsVisibility(m_jointsBoxChecked);
    // There are no view models yet, so this and the call for the joints above do no more than
    // store the flag. The cursors come later, with setTask for the joints and onEventsChanged for
    // the important positions.
    setImportantPositionsVisibility(m_importantPositionsBoxChecked);

    // 6.
    for (int phase : GlobalConfiguration::phaseList(true, false))
        setPhaseEnabled(phase, true);

    // 7.
    connect(m_phaseButtonGroup, &QButtonGroup::idToggled, this, &MappingPlot::onPhasesToggled);
    // The connections are made after the defaults are set, so setting up the form does not run
    // these slots.
    connect(m_plot, &MappingPlotWidget::eventSelected, this, &MappingPlot::onEventsSelected);
    connect(m_plot, &MappingPlotWidget::eventDeselected, this, &MappingPlot::onEventDeselected);
    connect(m_plot, &MappingPlotWidget::zoomChanged, this, &MappingPlot::onZoomChanged);
    connect(m_plot, &MappingPlotWidget::cursorsClicked, this,
            &MappingPlot::onMultipleCursorsClicked);
    connect(m_plot, &MappingPlotWidget::resized, this, &MappingPlot::dimensionsChanged);
    connect(m_selectButton, &QAbstractButton::toggled, this, &MappingPlot::onActionModeChanged);
    connect(m_zoomButton, &QAbstractButton::toggled, this, &MappingPlot::onActionModeChanged);
    // The plot listens to its own signal. Code that moves the position axis or changes the plot's
    // size emits dimensionsChanged, and the cable plan follows along with outside listeners.
    connect(this, &MappingPlot::dimensionsChanged, this, &MappingPlot::updateCablePlanDimensions);
    connect(m_resetZoomButton, &QAbstractButton::clicked, this,
            &MappingPlot::onResetZoomButtonClicked);
    connect(m_filterButton, &QAbstractButton::toggled, this, &MappingPlot::onFilterButtonToggled);
    connect(m_manualAnalysisButton, &QAbstractButton::toggled, this,
            &MappingPlot::onManualAnalysisButtonToggled);
    // The zoom button was checked in buildForm, before its signal was connected, so the starting
    // mode has to be handed to the plot once by hand.
    m_plot->changeActionMode(m_actionModeGroup->checkedId());

    if (partsLater) {
        scheduleNextPart();
    } else {
        makeFilterPanel();
        makeManualAnalysisBar();
    }
}

MappingPlot::~MappingPlot()
{
    for (auto it = m_jointCursors.begin(); it != m_jointCursors.end(); ++it) {
        for (const auto& entry : it.value())
            delete entry.second;
    }
}

// Makes the toolbar and the centre with the plot. The late parts fit in whenever they come: the
// cable plan is inserted at the top of the centre column, the filter panel is appended to the
// right of the centre, and the manual analysis bar is appended below everything else.
void MappingPlot::buildForm(bool withCablePlan)
{
    setObjectName(QStringLiteral("MappingPlot"));
    resize(1239, 599);
    setWindowTitle(QString());
    m_rootLayout = new QVBoxLayout(this);
    m_rootLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_rootLayout->setSpacing(0);

    // Top toolbar.
    m_topToolbarWidget = new QWidget(this);
    m_topToolbarWidget->setObjectName(QStringLiteral("topToolbarWidget"));
    m_topToolbarWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* top = new TopToolbarLayout(m_topToolbarWidget);
    top->setObjectName(QStringLiteral("horizontalLayout"));
    top->setContentsMargins(6, 0, 6, 6);
    top->setSpacing(4);

    auto* toolsWidget = new QWidget(m_topToolbarWidget);
    toolsWidget->setObjectName(QStringLiteral("toolsWidget"));
    auto* tools = new QHBoxLayout(toolsWidget);
    tools->setObjectName(QStringLiteral("horizontalLayout_2"));
    tools->setContentsMargins(6, 6, 6, 6);
    auto* pair = new QHBoxLayout();
    pair->setObjectName(QStringLiteral("horizontalLayout_5"));
    pair->setSpacing(0);
    m_selectButton =
        toolButton<LeftToolButton>(toolsWidget, "selectButton", tr("Select"),
                                   ":/icons/default/misc/rectangle_outlined.png", true);
    m_zoomButton = toolButton<RightToolButton>(toolsWidget, "zoomButton", tr("Zoom"),
                                               ":/icons/default/misc/zoom_in.png", true);
    m_zoomButton->setChecked(true);
    pair->addWidget(m_selectButton);
    pair->addWidget(m_zoomButton);
    tools->addLayout(pair);
    m_resetZoomButton = toolButton<ToolButton>(toolsWidget, "resetZoomButton", tr("Reset Zoom"),
                                               ":/icons/default/misc/zoom_out.png", false);
    tools->addWidget(m_resetZoomButton);
    top->addWidget(toolsWidget);
    m_actionModeGroup = new QButtonGroup(this);
    // The ids are more than keys: checkedId() goes straight into changeActionMode, so 1 has to
    // stay the selecting mode and 0 the zooming one. The group is exclusive by default, so one of
    // the two is active.
    m_actionModeGroup->addButton(m_selectButton, 1);
    m_actionModeGroup->addButton(m_zoomButton, 0);

    m_manualAnalysisWidget = new QWidget(m_topToolbarWidget);
    m_manualAnalysisWidget->setObjectName(QStringLiteral("manualAnalysisWidget"));
    auto* manual = new QHBoxLayout(m_manualAnalysisWidget);
    manual->setObjectName(QStringLiteral("horizontalLayout_13"));
    manual->setContentsMargins(6, 6, 6, 6);
    m_manualAnalysisButton =
        toolButton<ToolButton>(m_manualAnalysisWidget, "manualAnalysisButton",
                               tr("Manual  Analysis "), ":/icons/default/misc/heatmap.png", true);
    manual->addWidget(m_manualAnalysisButton);
    top->addWidget(m_manualAnalysisWidget);
    // The two spacers around the values only take what is left: they ask for no width of
    // their own, which would come off the values and buttons in a full toolbar.
    top->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_selectedEventInfoWidget = new QWidget(m_topToolbarWidget);
    m_selectedEventInfoWidget->setObjectName(QStringLiteral("selectedEventInfoWidget"));
    // Two rows of three values, each under a small caption, keep the values within the
    // toolbar's height and leave the buttons the width of their texts.
    auto* grid = new QGridLayout(m_selectedEventInfoWidget);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    QFont valueFont = font();
    valueFont.setPointSize(10);
    valueFont.setWeight(75);
    // A logical row takes two grid rows, the caption above its value. Row 0 uses grid rows 0 and
    // 1, row 1 uses grid rows 2 and 3.
    auto caption = [&](const char* name, const QString& text, int row, int column) {
        Label* label = namedLabel(m_selectedEventInfoWidget, name, text);
        label->setProperty("smallfont", true);
        grid->addWidget(label, 2 * row, column);
    };
    auto valueLabel = [&](const char* name, const QString& text, int row, int column) {
        Label* label = new EventValueLabel(text, m_selectedEventInfoWidget);
        label->setObjectName(QLatin1String(name));
        label->setFont(valueFont);
        // paintEvent draws the characters as they are, so the label must not measure them as rich
        // text.
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, 2 * row + 1, column);
        return label;
    };
    caption("label_6", tr("PD Level"), 0, 0);
    // The texts given here and below are replaced by showSelectedEventInfo before the panel is
    // shown; the constructor hides it until then.
    m_pdLevelLabel = valueLabel("pdLevelLabel", QStringLiteral("455pC"), 0, 0);
    caption("label_7", tr("Voltage"), 0, 1);
    m_voltageLabel = valueLabel("voltageLabel", QStringLiteral("4.5kV (0.7Uo)"), 0, 1);
    caption("label_9", tr("PID"), 0, 2);
    m_pidLabel = valueLabel("pidLabel", QStringLiteral("121"), 0, 2);
    caption("label_10", tr("Position"), 1, 0);
    m_positionLabel = valueLabel("positionLabel", QStringLiteral("324m"), 1, 0);
    caption("label_11", tr("Operation Mode"), 1, 1);
    m_operationModeLabel = valueLabel("operationModeLabel", QStringLiteral("DAC-"), 1, 1);
    caption("label_12", tr("Class"), 1, 2);
    m_classLabel = valueLabel("classLabel", QStringLiteral("0x81"), 1, 2);
    top->setFitted(m_selectedEventInfoWidget);
    // Their icons say what they do also without a text; the manual analysis last, the
    // narrowest screens (the report's beside its side bar) need its room too.
    top->setCompactable({m_resetZoomButton, m_selectButton, m_zoomButton, m_manualAnalysisButton});
    top->addWidget(m_selectedEventInfoWidget);
    top->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* phases = new QHBoxLayout();
    phases->setObjectName(QStringLiteral("horizontalLayout_6"));
    phases->setSpacing(0);
    phases->setContentsMargins(-1, 6, -1, 6);
    m_phaseButtonGroup = new QButtonGroup(this);
    m_phaseButtonGroup->setObjectName(QStringLiteral("phaseButtonGroup"));
    // Several phases can be shown together. That at least one stays checked is seen to by
    // onPhasesToggled, not by the group.
    m_phaseButtonGroup->setExclusive(false);
    // The id is the phase number used as key for the view models, cursors and visible phases. The
    // kind picks the button shape: 0 left, 1 middle, any other value right. L3 and PP both start
    // as the right end of the row; setPpPhaseEnabled turns L3 into a middle button while PP is
    // shown.
    const struct
    {
        int id;
        const char* name;
        const char* text;
        const char* shortcut;
        int kind;
    } phaseButtons[] = {{0, "showPhase1Button", "L1", "Alt+1", 0},
                        {1, "showPhase2Button", "L2", "Alt+2", 1},
                        {2, "showPhase3Button", "L3", "Alt+3", 2},
                        {4, "showPhasePPButton", "PP", "Alt+4", 2}};
    for (const auto& entry : phaseButtons) {
        ToolButton* button = nullptr;
        if (entry.kind == 0)
            button = toolButton<LeftToolButton>(m_topToolbarWidget, entry.name, tr(entry.text),
                                                QString(), true);
        else if (entry.kind == 1)
            button = toolButton<MiddleToolButton>(m_topToolbarWidget, entry.name, tr(entry.text),
                                                  QString(), true);
        else
            button = toolButton<RightToolButton>(m_topToolbarWidget, entry.name, tr(entry.text),
                                                 QString(), true);
        button->setIconSize(QSize(24, 24));
        // The shortcut text goes through translation, so a language can assign other keys.
        button->setShortcut(
            QKeySequence(QCoreApplication::translate("MappingPlot", entry.shortcut, "Shortcut")));
        phases->addWidget(button);
        m_phaseButtonGroup->addButton(button, entry.id);
        m_phaseButtons.insert(entry.id, button);
    }
    top->addLayout(phases);

    auto* filterLayout = new QHBoxLayout();
    filterLayout->setObjectName(QStringLiteral("horizontalLayout_10"));
    filterLayout->setContentsMargins(-1, 6, -1, 6);
    m_filterButton = toolButton<ToolButton>(m_topToolbarWidget, "filterButton", tr("Advanced"),
                                            ":/icons/default/misc/advanced.png", true);
    filterLayout->addWidget(m_filterButton);
    top->addLayout(filterLayout);
    m_rootLayout->addWidget(m_topToolbarWidget);

    // Centre: plan above plot, filter panel at the right.
    m_centerLayout = new QHBoxLayout();
    m_centerLayout->setObjectName(QStringLiteral("centerLayout"));
    m_centerWidget = new QWidget(this);
    m_centerWidget->setObjectName(QStringLiteral("centerWidget"));
    QSizePolicy centerPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    centerPolicy.setHorizontalStretch(4);
    m_centerWidget->setSizePolicy(centerPolicy);
    m_centerColumn = new QVBoxLayout(m_centerWidget);
    m_centerColumn->setObjectName(QStringLiteral("verticalLayout_9"));
    m_centerColumn->setSpacing(2);
    m_centerColumn->setContentsMargins(0, 0, 0, 0);
    // Without the plan the column starts with the plot alone, and scheduleNextPart makes the plan
    // later.
    if (withCablePlan)
        makeCablePlan();
    m_plot = new MappingPlotWidget(m_centerWidget);
    m_plot->setObjectName(QStringLiteral("mappingPlotWidget"));
    m_plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_centerColumn->addWidget(m_plot);
    m_centerLayout->addWidget(m_centerWidget);
    m_rootLayout->addLayout(m_centerLayout);
}

void MappingPlot::scheduleNextPart()
{
    // Ends the chain once the three parts exist, and keeps a second timer from being posted while
    // one is pending.
    if (m_partPosted || (m_cablePlanMade && m_filterPanelMade && m_manualAnalysisBarMade))
        return;
    m_partPosted = true;
    // A zero timer runs on a later pass of the event loop, so painting and input get their turn
    // between two parts. With this plot as context the call is dropped if the plot is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        m_partPosted = false;
        // A part that was needed earlier may exist by now. The checks look for the first one still
        // to come, and the make methods return at once for a part that is there.
        if (!m_cablePlanMade)
            makeCablePlan();
        else if (!m_filterPanelMade)
            makeFilterPanel();
        else
            makeManualAnalysisBar();
        scheduleNextPart();
    });
}

// Besides building the plan, this takes over what was asked for while it did not exist: whether it
// is shown and whether it runs from the other end. Setting the flag first makes a further call
// harmless.
void MappingPlot::makeCablePlan()
{
    if (m_cablePlanMade)
        return;
    m_cablePlanMade = true;
    m_cablePlan = new CablePlan(m_centerWidget);
    m_cablePlan->setObjectName(QStringLiteral("cablePlanWidget"));
    m_cablePlan->setFixedHeight(80);
    m_cablePlan->setVisible(m_cablePlanShown);
    // Position 0 puts the plan above the plot even when the plot has been in the column for some
    // time.
    m_centerColumn->insertWidget(0, m_cablePlan);
    m_cablePlan->setModel(m_cableViewModel);
    m_cablePlan->setCableLengthVisible(false);
    m_cablePlan->setStationLabelsVisible(false);
    m_cablePlan->setStationImagesVisible(false);
    m_cablePlan->setIsPhaseLabelVisible(false);
    m_cablePlan->setIsPhaseLabelInside(true);
    m_cablePlan->setReverted(m_cablePlanReverted);
    // A plan made late has missed showEvent, so its range and margins are set here. When buildForm
    // calls this method the plot widget does not exist yet; isVisible() is false then, which keeps
    // updateCablePlanDimensions from using it.
    if (m_cablePlanShown && isVisible())
        updateCablePlanDimensions();
    applyTabOrder();
}

// Builds the panel from the stored state: the class flags, the three view choices, the live mode
// and the last values the view models reported. Code that uses the panel's widgets has to test
// m_filterPanelMade or the pointer first, or call this method.
void MappingPlot::makeFilterPanel()
{
    if (m_filterPanelMade)
        return;
    m_filterPanelMade = true;
    m_rightToolbarWidget = new QWidget(this);
    m_rightToolbarWidget->setObjectName(QStringLiteral("rightToolbarWidget"));
    // The button may have been pressed before the panel was made, so its state decides whether the
    // panel shows.
    m_rightToolbarWidget->setVisible(m_filterButton->isChecked());
    QSizePolicy rightPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rightPolicy.setHorizontalStretch(1);
    m_rightToolbarWidget->setSizePolicy(rightPolicy);
    auto* rightLayout = new QVBoxLayout(m_rightToolbarWidget);
    rightLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    rightLayout->setSpacing(0);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_filterScrollArea = new QScrollArea(m_rightToolbarWidget);
    QScrollArea* scrollArea = m_filterScrollArea;
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setFocusPolicy(Qt::ClickFocus);
    scrollArea->setWidgetResizable(true);
    auto* contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setObjectName(QStringLiteral("verticalLayout_10"));
    contentsLayout->setContentsMargins(6, 6, 6, 6);
    QFont bold = font();
    bold.setBold(true);
    Label* filterTitle = namedLabel(contents, "label_8", tr("Filter"));
    filterTitle->setFont(bold);
    contentsLayout->addWidget(filterTitle);
    auto* filters = new QVBoxLayout();
    filters->setObjectName(QStringLiteral("filterLayout"));
    auto* classification = new QWidget(contents);
    classification->setObjectName(QStringLiteral("classificationWidget"));
    auto* classLayout = new QVBoxLayout(classification);
    classLayout->addWidget(namedLabel(classification, "label_3", tr("Classification")));
    m_validEventsCheckBox =
        checkBox(classification, "validEventsCheckBox", tr("Valid", "Valid Events"),
                 ":/icons/default/hands/thumbs_up.png");
    m_unknownEventsCheckBox =
        checkBox(classification, "unknownEventsCheckBox", tr("Unknown", "Unknown Events"),
                 ":/icons/default/hands/so_so.png");
    m_rejectedEventsCheckBox =
        checkBox(classification, "rejectedEventsCheckBox", tr("Rejected", "Rejected Events"),
                 ":/icons/default/hands/thumbs_down.png");
    m_triggeredEventsCheckBox =
        checkBox(classification, "triggeredEventsCheckBox",
                 tr("Not Localized", "Not Localized Event"), ":/icons/default/misc/marker_no.png");
    m_sensitivityEventsCheckBox =
        checkBox(classification, "sensitivityEventsCheckBox",
                 tr("Sensitivity", "Sensitivity Event"), ":/icons/default/misc/sens_check.png");
    for (CheckBox* box : {m_validEventsCheckBox, m_unknownEventsCheckBox, m_rejectedEventsCheckBox,
                          m_triggeredEventsCheckBox, m_sensitivityEventsCheckBox})
        classLayout->addWidget(box);
    syncClassBoxes();
    filters->addWidget(classification);
    m_pdRangeWidget = new QWidget(contents);
    m_pdRangeWidget->setObjectName(QStringLiteral("pdRangeWidget"));
    auto* pdLayout = new QVBoxLayout(m_pdRangeWidget);
    pdLayout->addWidget(namedLabel(m_pdRangeWidget, "label_2", tr("PD-Level Range")));
    m_pdRangeSlider = new PdRangeSlider(m_pdRangeWidget);
    m_pdRangeSlider->setObjectName(QStringLiteral("pdRangeSlider"));
    pdLayout->addWidget(m_pdRangeSlider);
    filters->addWidget(m_pdRangeWidget);
    m_voltageRangeWidget = new QWidget(contents);
    m_voltageRangeWidget->setObjectName(QStringLiteral("voltageRangeWidget"));
    auto* voltageLayout = new QVBoxLayout(m_voltageRangeWidget);
    voltageLayout->addWidget(namedLabel(m_voltageRangeWidget, "label", tr("Testvoltage Range")));
    m_u0RangeSlider = new U0RangeSlider(m_voltageRangeWidget);
    m_u0RangeSlider->setObjectName(QStringLiteral("u0RangeSlider"));
    voltageLayout->addWidget(m_u0RangeSlider);
    filters->addWidget(m_voltageRangeWidget);
    contentsLayout->addLayout(filters);
    auto* viewWidget = new QWidget(contents);
    viewWidget->setObjectName(QStringLiteral("viewWidget"));
    auto* viewLayout = new QVBoxLayout(viewWidget);
    Label* viewTitle = namedLabel(viewWidget, "label_4", tr("View"));
    viewTitle->setFont(bold);
    viewLayout->addWidget(viewTitle);
    auto* viewBoxes = new QVBoxLayout();
    viewBoxes->setObjectName(QStringLiteral("verticalLayout_7"));
    viewBoxes->setContentsMargins(6, -1, -1, -1);
    m_showCableCheckBox = checkBox(viewWidget, "showCableCheckBox", tr("Cable Plan"), QString());
    m_showCableCheckBox->setChecked(m_cablePlanShown);
    m_showImportantPositionsCheckBox = checkBox(viewWidget, "showImportantPositionsCheckBox",
                                                tr("Important Positions"), QString());
    m_showImportantPositionsCheckBox->setChecked(m_importantPositionsBoxChecked);
    m_showJointsCheckBox = checkBox(viewWidget, "showJointsCheckBox", tr("Joints"), QString());
    m_showJointsCheckBox->setChecked(m_jointsBoxChecked);
    viewBoxes->addWidget(m_showCableCheckBox);
    viewBoxes->addWidget(m_showImportantPositionsCheckBox);
    viewBoxes->addWidget(m_showJointsCheckBox);
    viewLayout->addLayout(viewBoxes);
    contentsLayout->addWidget(viewWidget);
    contentsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scrollArea->setWidget(contents);
    // The panel scrolls vertically only: it is at least as wide as its contents and the
    // vertical scroll bar, so no check box or slider label is cut at the right.
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setMinimumWidth(contents->minimumSizeHint().width() +
                                scrollArea->verticalScrollBar()->sizeHint().width());
    rightLayout->addWidget(scrollArea);
    m_centerLayout->addWidget(m_rightToolbarWidget);

    // setLiveMode hides the two range widgets itself when the panel exists. This covers a panel
    // made after the plot went live.
    if (m_liveMode == 1) {
        m_pdRangeWidget->setVisible(false);
        m_voltageRangeWidget->setVisible(false);
    }
    // Connected after the boxes have their first states, since the slots of the view boxes write
    // the choice back to the configuration.
    connect(m_showJointsCheckBox, &QAbstractButton::toggled, this,
            &MappingPlot::onShowJointsCheckBoxToggled);
    connect(m_showImportantPositionsCheckBox, &QAbstractButton::toggled, this,
            &MappingPlot::onShowImportantPositionsCheckBoxToggled);
    connect(m_showCableCheckBox, &QAbstractButton::toggled, this,
            &MappingPlot::onShowCableCheckBoxToggled);
    connect(m_validEventsCheckBox, &QAbstractButton::toggled, this,
            &MappingPlot::onValidEventsCheckBoxToggled);
    connect(m_unknownEventsCheckBox, &QAbstractButton::toggled, this,
            &MappingPlot::onUnknownEventsCheckBoxToggled);
    connect(m_rejectedEventsCheckBox, &QAbstractButton::toggled, this,
            &MappingPlot::onRejectedEventsCheckBoxToggled);
    connect(m_triggeredEventsCheckBox, &QAbstractButton::toggled, this,
            &MappingPlot::onTriggeredEventsCheckBoxToggled);
    connect(m_sensitivityEventsCheckBox, &QAbstractButton::toggled, this,
            &MappingPlot::onSensitivityEventsCheckBoxToggled);
    // The sliders are connected here if the mode was set to 0 before the panel was made; otherwise
    // setLiveMode connects them. In live mode they stay unconnected.
    if (m_liveMode == 0)
        connectRangeSliders();
    // What the view models reported before the sliders were there.
    if (m_maxPdLevelKnown)
        m_pdRangeSlider->setMaxPdLevel(m_maxPdLevel);
    if (m_u0Known)
        m_u0RangeSlider->setU0(m_u0);
    if (m_maxVoltageKnown)
        m_u0RangeSlider->setMaxVoltage(m_maxVoltage);
    applyTabOrder();
}

// Made either in its turn or as soon as something needs it: the manual analysis button being
// toggled or an event being selected. The bar is appended to the root layout and so ends up at the
// bottom.
void MappingPlot::makeManualAnalysisBar()
{
    if (m_manualAnalysisBarMade)
        return;
    m_manualAnalysisBarMade = true;
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    m_bottomToolbarWidget = new QWidget(this);
    m_bottomToolbarWidget->setObjectName(QStringLiteral("bottomToolbarWidget"));
    m_bottomToolbarWidget->setVisible(m_manualAnalysisButton->isChecked());
    m_bottomToolbarWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* bottom = new QHBoxLayout(m_bottomToolbarWidget);
    bottom->setObjectName(QStringLiteral("horizontalLayout_3"));
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_prevEventButton =
        toolButton<ToolButton>(m_bottomToolbarWidget, "prevEventButton", tr("Previous"),
                               ":/icons/default/arrows/left.png", false);
    m_prevEventButton->setWhatsThis(tr("Select the previous event in view"));
    bottom->addWidget(m_prevEventButton);
    bottom->addWidget(verticalLine(m_bottomToolbarWidget, "line"));
    m_classificationButtonGroup = new QButtonGroup(this);
    m_classificationButtonGroup->setObjectName(QStringLiteral("classificationButtonGroup"));
    // A radio button joins both the row and the group. The group supplies the single buttonClicked
    // signal that onClassificationChanged handles.
    auto radio = [&](const char* name, const char* icon, const QString& whatsThis) {
        auto* button = new RadioButton(m_bottomToolbarWidget);
        button->setObjectName(QLatin1String(name));
        button->setIcon(resourceIcon(QLatin1String(icon)));
        button->setIconSize(QSize(28, 28));
        button->setWhatsThis(whatsThis);
        bottom->addWidget(button);
        m_classificationButtonGroup->addButton(button);
        return button;
    };
    m_validRadioButton = radio("validRadioButton", ":/icons/default/hands/thumbs_up.png",
                               tr("Show/Hide all valid events from view"));
    m_unknownRadioButton = radio("unknownRadioButton", ":/icons/default/hands/so_so.png",
                                 tr("Show/Hide all unknown events from view"));
    m_rejectedRadioButton = radio("rejectedRadioButton", ":/icons/default/hands/thumbs_down.png",
                                  tr("Show/Hide all rejected events from view"));
    m_moveButton = toolButton<ToolButton>(m_bottomToolbarWidget, "moveButton", tr("Move to End"),
                                          ":/icons/default/misc/end.png", false);
    m_moveButton->setWhatsThis(tr("Move all selected events"));
    bottom->addWidget(m_moveButton);
    m_deleteButton = toolButton<ToolButton>(m_bottomToolbarWidget, "deleteButton", tr("Delete"),
                                            ":/icons/default/misc/delete.png", false);
    m_deleteButton->setWhatsThis(tr("Remove all selected events"));
    bottom->addWidget(m_deleteButton);
    bottom->addWidget(verticalLine(m_bottomToolbarWidget, "line_2"));
    m_nextEventButton = toolButton<ToolButton>(m_bottomToolbarWidget, "nextEventButton", tr("Next"),
                                               ":/icons/default/arrows/right.png", false);
    m_nextEventButton->setWhatsThis(tr("Select the next event in view"));
    bottom->addWidget(m_nextEventButton);
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_rootLayout->addWidget(m_bottomToolbarWidget);

    // onClassificationChanged reads this property and passes it on as the new class. The values
    // have to match the bits onEventsSelected tests for a class set by the operator: 0x20 valid,
    // 0x10 unknown, 0x08 rejected.
    m_validRadioButton->setProperty("ClassificationFlag", 0x20);
    m_unknownRadioButton->setProperty("ClassificationFlag", 0x10);
    m_rejectedRadioButton->setProperty("ClassificationFlag", 0x08);
    m_deleteButton->setVisible(configuration->showPdDeleteButton());
    connect(m_classificationButtonGroup, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked),
            this, &MappingPlot::onClassificationChanged);
    connect(m_nextEventButton, &QAbstractButton::clicked, this,
            &MappingPlot::onNextEventButtonClicked);
    connect(m_prevEventButton, &QAbstractButton::clicked, this,
            &MappingPlot::onPrevEventButtonClicked);
    connect(m_moveButton, &QAbstractButton::clicked, this, &MappingPlot::onMoveButtonClicked);
    connect(m_deleteButton, &QAbstractButton::clicked, this, &MappingPlot::onDeleteButtonClicked);
    const QList<QPair<QAbstractButton*, const char*>> shortcuts{
        {m_prevEventButton, "PreviousEvent"},
        {m_validRadioButton, "ValidEvent"},
        {m_unknownRadioButton, "UnknownEvent"},
        {m_rejectedRadioButton, "RejectedEvent"},
        {m_moveButton, "MoveEvent"},
        {m_deleteButton, "DeleteEvent"},
        {m_nextEventButton, "NextEvent"}};
    for (const auto& entry : shortcuts) {
        entry.first->setShortcut(QKeySequence(configuration->shortcut(QLatin1String(entry.second)),
                                              QKeySequence::NativeText));
    }
    // The buttons start disabled and without a class; they take what was asked meanwhile.
    const bool enabled = m_classificationEnabled;
    setClassificationEnabled(false);
    setClassificationEnabled(enabled);
    applyTabOrder();
}

// Completes the form at once for code that cannot wait for the timer. Parts that exist are passed
// over, and a timer still pending then finds nothing left to do.
void MappingPlot::makeRemainingParts()
{
    makeCablePlan();
    makeFilterPanel();
    makeManualAnalysisBar();
}

void MappingPlot::applyTabOrder()
{
    // The list below holds widgets of the late parts, so the order can be set just when the last
    // of them is there. The make methods call this at their end, and the calls before that return
    // here.
    if (!m_cablePlanMade || !m_filterPanelMade || !m_manualAnalysisBarMade)
        return;
    QWidget* order[] = {m_selectButton,
                        m_zoomButton,
                        m_resetZoomButton,
                        m_manualAnalysisButton,
                        m_phaseButtons.value(0),
                        m_phaseButtons.value(1),
                        m_phaseButtons.value(2),
                        m_filterButton,
                        m_filterScrollArea,
                        m_validEventsCheckBox,
                        m_unknownEventsCheckBox,
                        m_rejectedEventsCheckBox,
                        m_triggeredEventsCheckBox,
                        m_sensitivityEventsCheckBox,
                        m_showCableCheckBox,
                        m_showImportantPositionsCheckBox,
                        m_showJointsCheckBox,
                        m_prevEventButton,
                        m_validRadioButton,
                        m_unknownRadioButton,
                        m_rejectedRadioButton,
                        m_moveButton,
                        m_deleteButton,
                        m_nextEventButton};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// While a slider is dragged the selection is parked, and it comes back when the drag ends; the
// ranges in between go through the queue. The callers see to it that this runs on unconnected
// sliders, as a second set of connections would stash and pop twice.
void MappingPlot::connectRangeSliders()
{
    connect(m_u0RangeSlider, &U0RangeSlider::beginEdit, this, &MappingPlot::doStashSelectedEvents);
    connect(m_u0RangeSlider, &U0RangeSlider::finishEdit, this, &MappingPlot::doPopSelectedEvents);
    connect(m_u0RangeSlider, &U0RangeSlider::voltageRangeChanged, this,
            [this](double min, double max) { queueFilterRange(true, min, max); });
    connect(m_pdRangeSlider, &PdRangeSlider::pdLevelRangeChanged, this,
            [this](double min, double max) { queueFilterRange(false, min, max); });
    connect(m_pdRangeSlider, &PdRangeSlider::beginEdit, this, &MappingPlot::doStashSelectedEvents);
    connect(m_pdRangeSlider, &PdRangeSlider::finishEdit, this, &MappingPlot::doPopSelectedEvents);
}

void MappingPlot::syncClassBoxes()
{
    // The m_show members hold the truth and the boxes mirror them. Without the panel there is
    // nothing to mirror; makeFilterPanel calls this when it has made the boxes.
    if (!m_filterPanelMade)
        return;
    const QList<QPair<CheckBox*, bool>> boxes{{m_validEventsCheckBox, m_showValid},
                                              {m_unknownEventsCheckBox, m_showUnknown},
                                              {m_rejectedEventsCheckBox, m_showRejected},
                                              {m_triggeredEventsCheckBox, m_showUnlocalized},
                                              {m_sensitivityEventsCheckBox, m_showSensitivity}};
    for (const auto& box : boxes) {
        // Without the blocker setChecked would run the toggled slot, which applies the classes and
        // comes back here.
        const QSignalBlocker blocker(box.first);
        box.first->setChecked(box.second);
    }
}

// Live mode hides the manual analysis, the mode buttons, the range filters and the cable plan, and
// makes the plot follow the latest event. Leaving it brings them back and connects the sliders
// again. It can be called before or after the filter panel is made.
void MappingPlot::setLiveMode(bool live)
{
    if (!m_eventsSelectable) {
        m_eventsSelectable = true;
        m_plot->setEventsSelectable(true);
    }
    m_liveMode = live ? 1 : 0;
    setToolbarVisible(true);
    m_plot->setZoomable(true);
    m_zoomButton->setChecked(true);
    m_showValid = true;
    syncClassBoxes();

    for (QWidget* widget :
         {static_cast<QWidget*>(m_manualAnalysisWidget), static_cast<QWidget*>(m_zoomButton),
          static_cast<QWidget*>(m_selectButton)})
        setShown(widget, !live);
    if (m_filterPanelMade) {
        setShown(m_pdRangeWidget, !live);
        setShown(m_voltageRangeWidget, !live);
    }
    // Through the slot, so the plan follows and the choice is stored.
    if (!m_showCableCheckBox || m_showCableCheckBox->isChecked() == !live)
        onShowCableCheckBoxToggled(!live);
    else
        m_showCableCheckBox->setChecked(!live);

    if (m_filterPanelMade) {
        // Removes the connections between the slider and this plot first, so calling
        // setLiveMode(false) repeatedly leaves one set.
        disconnect(m_u0RangeSlider, nullptr, this, nullptr);
        disconnect(m_pdRangeSlider, nullptr, this, nullptr);
        if (!live)
            connectRangeSliders();
    }
    m_plot->setSelectLatestEvent(live);
    m_plot->changeActionMode(m_actionModeGroup->checkedId());
    applyVisibleEventClasses();
}

// Gives the view models their task and phase, lets them process the events and places the joints
// again. A null task is ignored and the previous one stays.
void MappingPlot::setTask(Task* task)
{
    if (!task)
        return;
    for (auto it = m_viewModels.cbegin(); it != m_viewModels.cend(); ++it) {
        it.value()->setTask(task, it.key(), mappedMeasurements());
        it.value()->processEventContainer();
        // The joints are read from the task controller's current task, not from the argument.
        updateJointCursors(it.key());
    }
    // Kept as a member as well, since the plan may be made after the task is set.
    m_cablePlanReverted = task->measuredAtStationB();
    if (m_cablePlan)
        m_cablePlan->setReverted(m_cablePlanReverted);
    Cable* cable = CoreContext::instance()->cableManager()->cable(task->cableId());
    m_cableViewModel->setCable(cable, false);
}

void MappingPlot::setPpPhaseEnabled(bool enabled)
{
    m_phaseButtons.value(4)->setVisible(enabled);
    // Position 1 is the middle shape and 2 the right end, as in the kinds of buildForm. With PP
    // shown L3 is no longer last in the row.
    m_phaseButtons.value(2)->setGroupPosition(enabled ? 1 : 2);
    setPhaseEnabled(4, enabled);
}

// Enabling a phase makes its view model, disabling it deletes it; this goes further than
// setPhaseVisibility, which keeps the view model and just hides its events. Enabling a phase twice
// keeps the existing view model.
void MappingPlot::setPhaseEnabled(int phase, bool enabled)
{
    if (enabled) {
        m_visiblePhases.insert(phase);
        if (!m_viewModels.contains(phase)) {
            auto* model = new MappingPlotViewModel(this);
            connect(model, &MappingPlotViewModel::eventsChanged, this,
                    &MappingPlot::onEventsChanged);
            connect(model, &MappingPlotViewModel::maxAmplitudeChanged, this,
                    &MappingPlot::onMaxPdLevelChanged);
            connect(model, &MappingPlotViewModel::maxTestVoltageChanged, this,
                    &MappingPlot::onMaxVoltageChanged);
            connect(model, &MappingPlotViewModel::measurementExtentChanged, this,
                    &MappingPlot::onMeasurementExtentChanged);
            connect(model, &MappingPlotViewModel::maxAmplitudeFilteredChanged, this,
                    &MappingPlot::onMaxDisplayAmplitudeChanged);
            m_viewModels.insert(phase, model);
        }
    } else {
        m_visiblePhases.remove(phase);
        if (MappingPlotViewModel* model = m_viewModels.take(phase)) {
            // Cut off before the deletion, so the view model cannot call back into the plot while
            // it goes away.
            disconnect(model, nullptr, this, nullptr);
            delete model;
        }
    }
    if (QAbstractButton* button = m_phaseButtonGroup->button(phase)) {
        // The group is blocked, not the button: onPhasesToggled would otherwise run and treat this
        // as a click. The signal for outside listeners is then emitted by hand.
        const QSignalBlocker blocker(m_phaseButtonGroup);
        button->setChecked(enabled);
        emit phaseVisibilityChanged(phase, enabled);
    }
}

// Searches the phases one after the other, so an id has to be unique across them. An unknown id
// gives an empty reference, which callers test through its event pointer.
UiMappingEvent MappingPlot::referenceOf(int id) const
{
    for (auto it = m_viewModels.cbegin(); it != m_viewModels.cend(); ++it) {
        if (MappingEvent* event = it.value()->event(PdEventId(id)))
            return UiMappingEvent(it.key(), event);
    }
    return {};
}

UiMappingEvent MappingPlot::eventById(int id) const
{
    return referenceOf(id);
}

Measurement* MappingPlot::measurementOfEvent(int id) const
{
    MappingPlotViewModel* model = viewModelOfEvent(PdEventId(id));
    return model ? model->measurementOfEvent(PdEventId(id)) : nullptr;
}

MappingPlotViewModel* MappingPlot::viewModelOfEvent(const PdEventId& id) const
{
    for (MappingPlotViewModel* model : m_viewModels) {
        if (model->event(id))
            return model;
    }
    return nullptr;
}

void MappingPlot::selectEvent(int id)
{
    m_plot->selectEvents({id});
}

QPixmap MappingPlot::grabPlot()
{
    return m_plot->grab();
}

// The top is the largest charge and the height is positive, so bottom() is not the lower end of
// the axis. Callers that need the true area negate the height, as nextEvent does.
QRectF MappingPlot::visiblePlotRect() const
{
    const QwtInterval x = m_plot->axisInterval(QwtPlot::xBottom);
    const QwtInterval y = m_plot->axisInterval(QwtPlot::yLeft);
    return QRectF(x.minValue(), y.maxValue(), x.maxValue() - x.minValue(),
                  y.maxValue() - y.minValue());
}

QMargins MappingPlot::histogramMargins() const
{
    // Adds up, side by side, the margins of the centre layout, of this widget and of the plot.
    // updateCablePlanDimensions builds its left and right margins from the same three.
    const QMargins layout = m_centerWidget->layout()->contentsMargins();
    const QMargins own = contentsMargins();
    const QMargins plot = m_plot->plotMargins();
    return QMargins(layout.left() + own.left() + plot.left(), layout.top() + own.top() + plot.top(),
                    layout.right() + own.right() + plot.right(),
                    layout.bottom() + own.bottom() + plot.bottom());
}

void MappingPlot::applyChargeAxis(const AxisSettings& settings)
{
    m_plot->setAxisSettings(QwtPlot::yLeft, settings);
}

void MappingPlot::setChargeAxisBound(MappingPlot::AxisBound axisBound, double value)
{
    // Starts from the present settings, so the other bound and the prefix range survive the
    // change.
    AxisSettings settings = m_plot->axisSettings(QwtPlot::yLeft);
    const AxisSettings::ScaleOption option =
        axisBound == LowerBound ? AxisSettings::LowerLimit : AxisSettings::UpperLimit;
    settings.setOptionValue(option, value);
    settings.setOption(option, true);
    applyChargeAxis(settings);
}

void MappingPlot::setChargeAxisBoundEnabled(MappingPlot::AxisBound axisBound, bool enabled)
{
    AxisSettings settings = m_plot->axisSettings(QwtPlot::yLeft);
    // Switches the bound without touching its value; setChargeAxisBound is the call that sets a
    // value and switches the bound on.
    settings.setOption(
        axisBound == LowerBound ? AxisSettings::LowerLimit : AxisSettings::UpperLimit, enabled);
    applyChargeAxis(settings);
}

void MappingPlot::setLegendVisibility(bool isVisible)
{
    LegendSettings legend = m_plot->legendSettings();
    if (legend.isVisible() == isVisible)
        return;
    legend.setVisible(isVisible);
    m_plot->setLegendSettings(legend);
}

void MappingPlot::setJointsVisibility(bool isVisible)
{
    // An unchanged state returns early, which spares removing the cursors and making them anew.
    if (m_jointsVisible == isVisible)
        return;
    m_jointsVisible = isVisible;
    // Every enabled phase, the pinpointing phase included.
    for (int phase : m_viewModels.keys())
        updateJointCursors(phase);
}

void MappingPlot::setImportantPositionsVisibility(bool isVisible)
{
    if (m_importantPositionsVisible == isVisible)
        return;
    m_importantPositionsVisible = isVisible;
    for (int phase : m_viewModels.keys())
        updateImportantPositionCursors(phase);
}

void MappingPlot::setPhaseVisibility(int phaseId, bool isVisible)
{
    m_selection.setRefreshing(true);
    if (m_visiblePhases.contains(phaseId) == isVisible)
        return;
    // The set is changed before the cursor updates below, because they look there to decide
    // whether the phase gets cursors.
    if (isVisible)
        m_visiblePhases.insert(phaseId);
    else
        m_visiblePhases.remove(phaseId);
    m_plot->setChannelVisible(phaseId, isVisible);
    updateImportantPositionCursors(phaseId);
    updateJointCursors(phaseId);
    applyVisibleEventClasses();
    m_selection.setOrderDirty(true);
    emit phaseVisibilityChanged(phaseId, isVisible);
    if (MappingPlotViewModel* model = m_viewModels.value(phaseId)) {
        if (isVisible) {
            emit eventsChanged(phaseId, model->events());
            emit histogramChanged(phaseId, model->histogram());
        } else {
            // Listeners get empty lists for a hidden phase, so they can drop what they show of it.
            // The view model keeps its events for the next time the phase is shown.
            emit eventsChanged(phaseId, {});
            emit histogramChanged(phaseId, {});
            const UiMappingEvent current = m_selection.current();
            // The deselection is asked for just when the current event belongs to the phase being
            // hidden.
            if (current.event && model->event(PdEventId(current.event->id())))
                deselectEvents();
        }
        emit dimensionsChanged();
    }
}

// Passes the five choices to the plot and, as a bit mask, to the view models, then stores them and
// updates the boxes. Phases that are hidden get the mask too, but emit no histogram.
void MappingPlot::setVisibleEventClasses(bool showValid, bool showUnknown, bool showRejected,
                                         bool showUnlocalized, bool showSensitivity)
{
    m_selection.setRefreshing(true);
    m_plot->setVisibleEventClasses(showValid, showUnknown, showRejected, showUnlocalized,
                                   showSensitivity);
    // Valid, unknown and rejected take two bits each, the one set by the operator and the lower
    // one: 0x24 is 0x20 | 0x04, 0x12 is 0x10 | 0x02 and 0x09 is 0x08 | 0x01. Valid and unknown
    // together give 0x36.
    const int mask = (showSensitivity ? 0x100 : 0) | (showUnlocalized ? 0x40 : 0) |
                     (showValid ? 0x24 : 0) | (showUnknown ? 0x12 : 0) | (showRejected ? 0x09 : 0);
    for (auto it = m_viewModels.cbegin(); it != m_viewModels.cend(); ++it) {
        it.value()->setVisibleEventClasses(mask);
        if (m_visiblePhases.contains(it.key()))
            emit histogramChanged(it.key(), it.value()->histogram());
    }
    m_selection.setOrderDirty(true);
    m_showValid = showValid;
    m_showUnknown = showUnknown;
    m_showRejected = showRejected;
    m_showUnlocalized = showUnlocalized;
    m_showSensitivity = showSensitivity;
    syncClassBoxes();
}

void MappingPlot::applyVisibleEventClasses()
{
    setVisibleEventClasses(m_showValid, m_showUnknown, m_showRejected, m_showUnlocalized,
                           m_showSensitivity);
}

void MappingPlot::setPdLevelFilterRange(double min, double max)
{
    m_selection.setRefreshing(true);
    for (MappingPlotViewModel* model : m_viewModels)
        model->setAmplitudeRange(min, max);
}

// A drag can report many ranges in one pass of the event loop. Each overwrites the one before and
// a single call is posted, so reports of 10 to 50, 12 to 50 and 15 to 50 lead to one filtering
// with 15 to 50. The voltage and the PD level have separate places and do not displace each other.
void MappingPlot::queueFilterRange(bool voltage, double min, double max)
{
    if (voltage) {
        m_queuedVoltageRange = qMakePair(min, max);
        m_voltageRangeQueued = true;
    } else {
        m_queuedPdLevelRange = qMakePair(min, max);
        m_pdLevelRangeQueued = true;
    }
    if (m_filterApplyPosted)
        return;
    m_filterApplyPosted = true;
    QMetaObject::invokeMethod(this, &MappingPlot::applyQueuedFilterRanges, Qt::QueuedConnection);
}

void MappingPlot::applyQueuedFilterRanges()
{
    // Cleared first, so a range that comes in while the filters run can post the next call. If
    // doPopSelectedEvents has already applied the ranges, the posted call finds nothing queued and
    // does nothing.
    m_filterApplyPosted = false;
    if (m_voltageRangeQueued) {
        m_voltageRangeQueued = false;
        setVoltageFilterRange(m_queuedVoltageRange.first, m_queuedVoltageRange.second);
    }
    if (m_pdLevelRangeQueued) {
        m_pdLevelRangeQueued = false;
        setPdLevelFilterRange(m_queuedPdLevelRange.first, m_queuedPdLevelRange.second);
    }
}

void MappingPlot::setVoltageFilterRange(double min, double max)
{
    m_selection.setRefreshing(true);
    double peakOpVoltage = 0.0;
    double tolerance = 0.0;
    // Without a cable, or with an operation voltage of 0, the tolerance is 0 and the range is
    // applied as given.
    if (Cable* cable = m_cableViewModel->cable()) {
        peakOpVoltage = cable->operationVoltage();
        tolerance = peakOpVoltage > 0.0 ? GlobalConfiguration::voltageFilterTolerance() : 0.0;
    }
    for (MappingPlotViewModel* model : m_viewModels)
        model->setTestVoltageRange(min, max, tolerance, peakOpVoltage);
}

void MappingPlot::setEventsSelectable(bool selectable)
{
    if (m_eventsSelectable == selectable)
        return;
    m_eventsSelectable = selectable;
    m_plot->setEventsSelectable(selectable);
}

void MappingPlot::setZoomable(bool zoomable)
{
    m_plot->setZoomable(zoomable);
}

void MappingPlot::setToolbarVisible(bool visible)
{
    setShown(m_topToolbarWidget, visible);
}

// Collects the events of the visible phases whose class is shown. The order does not matter here,
// as m_selection sorts what it is given.
QList<UiMappingEvent> MappingPlot::visibleEvents() const
{
    QList<UiMappingEvent> result;
    const QSet<int> classes = m_plot->visibleEventClasses();
    for (int phase : GlobalConfiguration::phaseList(true, false)) {
        MappingPlotViewModel* model = m_viewModels.value(phase);
        if (!model || !m_visiblePhases.contains(phase))
            continue;
        for (MappingEvent* event : model->events()) {
            // The classification is looked up as a whole value in the plot's set, not tested bit
            // by bit.
            if (classes.contains(event->classification()))
                result.append(UiMappingEvent(phase, event));
        }
    }
    return result;
}

void MappingPlot::selectResult(const UiMappingEvent& event)
{
    // An empty result means there is nothing to step to, and the present selection stays.
    if (event.event)
        selectEvent(event.event->id());
}

void MappingPlot::nextEvent()
{
    // The list is built and sorted again just after a change of events, classes or visible phases;
    // repeated steps use the sorted list as it is.
    if (m_selection.isOrderDirty())
        m_selection.setEvents(visibleEvents());
    QRectF area = visiblePlotRect();
    // Example: an axis from 0 to 500 gives top 500 and height 500, so bottom() would be 1000. With
    // the height negated the bottom is 0, and the area covers the charges in view.
    area.setHeight(-area.height());
    selectResult(m_selection.nextEvent(area));
}

void MappingPlot::previousEvent()
{
    if (m_selection.isOrderDirty())
        m_selection.setEvents(visibleEvents());
    QRectF area = visiblePlotRect();
    area.setHeight(-area.height());
    selectResult(m_selection.previousEvent(area));
}

void MappingPlot::setEventClassification(MappingEventClass::Flag userFlag)
{
    const QSet<int> selected = m_selection.selectedIds();
    if (selected.isEmpty())
        return;
    for (MappingPlotViewModel* model : m_viewModels) {
        // The selection can span phases. The intersection gives each view model just the ids it
        // knows, and one without a selected event is not called.
        const QSet<int> known = model->eventIds() & selected;
        if (!known.isEmpty())
            model->setEventClassification(toEventIds(known), userFlag);
    }
}

// Moves the current event alone, the first of the selection; onMoveButtonClicked handles the whole
// selection.
void MappingPlot::moveEventTo(bool nearEnd)
{
    const UiMappingEvent current = m_selection.current();
    if (!current.event)
        return;
    const PdEventId id(current.event->id());
    if (MappingPlotViewModel* model = viewModelOfEvent(id))
        model->moveEventsTo({id}, nearEnd);
}

void MappingPlot::onMoveButtonClicked()
{
    const QSet<int> selected = m_selection.selectedIds();
    if (selected.isEmpty())
        return;
    for (MappingPlotViewModel* model : m_viewModels) {
        // Sorts the ids into two lists before anything is moved, so an event moved in this click
        // is not looked at again and sent back. Events at the near end go to the far end and the
        // others to the near end, also when both kinds are selected.
        QList<PdEventId> nearEnd;
        QList<PdEventId> farEnd;
        for (const PdEventId& id : toEventIds(model->eventIds() & selected)) {
            if (model->isNearEndEvent(id))
                nearEnd.append(id);
            else
                farEnd.append(id);
        }
        if (!nearEnd.isEmpty())
            model->moveEventsTo(nearEnd, false);
        if (!farEnd.isEmpty())
            model->moveEventsTo(farEnd, true);
    }
}

void MappingPlot::removeEvents()
{
    // A copy of the ids: the question box runs its own event loop and removing events may change
    // the selection, but the loop below works on what was selected at the start.
    const QSet<int> selected = m_selection.selectedIds();
    if (selected.isEmpty())
        return;
    // A single event is removed without a question. For more, Cancel is the default button, and
    // closing the box in another way than with Yes removes nothing.
    if (selected.size() > 1) {
        QMessageBox box(QMessageBox::Question, tr("Delete Events"),
                        tr("Do you realy want to delete %1 events?").arg(selected.size()),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Cancel);
        box.button(QMessageBox::Yes)->setText(tr("Yes"));
        box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    for (MappingPlotViewModel* model : m_viewModels) {
        const QSet<int> known = model->eventIds() & selected;
        if (!known.isEmpty())
            model->removeEvents(toEventIds(known));
    }
    // Steps on after the removal, so a run of events can be worked through with the delete button
    // alone.
    nextEvent();
}

void MappingPlot::onDeleteButtonClicked()
{
    removeEvents();
}

void MappingPlot::deselectEvents()
{
    m_plot->selectEvents({});
}

void MappingPlot::doStashSelectedEvents()
{
    // Stashed before the deselection, which empties the selected ids through onEventDeselected.
    // Refreshing has to be off for that, otherwise that slot would keep the selection and leave
    // the info panel open.
    m_selection.stashSelection();
    m_selection.setRefreshing(false);
    m_plot->selectEvents({});
}

void MappingPlot::doPopSelectedEvents()
{
    // The drag's last range first, then the selection it kept.
    applyQueuedFilterRanges();
    // With nothing stashed this clears the ids, and the plot is then told to select nothing.
    m_selection.popSelection();
    m_plot->selectEvents(m_selection.selectedIds());
}

void MappingPlot::setClassificationEnabled(bool enabled)
{
    // Recorded even while the bar does not exist; makeManualAnalysisBar applies it. The early
    // return keeps the buttons from being restyled when nothing changes.
    m_classificationEnabled = enabled;
    if (!m_manualAnalysisBarMade || m_validRadioButton->isEnabled() == enabled)
        return;
    for (QWidget* widget :
         {static_cast<QWidget*>(m_validRadioButton), static_cast<QWidget*>(m_unknownRadioButton),
          static_cast<QWidget*>(m_rejectedRadioButton), static_cast<QWidget*>(m_moveButton),
          static_cast<QWidget*>(m_deleteButton)})
        widget->setEnabled(enabled);
    if (!enabled) {
        // An exclusive group does not let its checked button be unchecked, so the exclusiveness
        // has to go before the buttons can be cleared.
        m_classificationButtonGroup->setExclusive(false);
        for (RadioButton* button :
             {m_validRadioButton, m_unknownRadioButton, m_rejectedRadioButton})
            button->setChecked(false);
    }
}

// Takes the plot's selection over: the info panel for a single event, the references for stepping
// and editing, and the class of the first event on the radio buttons. It does nothing while events
// are not selectable.
void MappingPlot::onEventsSelected(const QList<int>& list)
{
    if (!m_eventsSelectable)
        return;
    m_selectedEventInfoWidget->setVisible(showSelectedEventInfo(list));
    if (list.isEmpty()) {
        m_selection.select(UiMappingEvent());
    } else {
        QList<UiMappingEvent> references;
        for (int id : list)
            references.append(referenceOf(id));
        // Ids that no view model knows give empty references, which setSelection leaves out.
        m_selection.setSelection(references);
        if (references.first().event) {
            // The radio buttons set below are part of this bar, so it has to exist from here on.
            makeManualAnalysisBar();
            const int f = references.first().event->classification();
            // An event that is not localized and has no class from the operator shows no class.
            // Example: 0x44 has 0x40 set and none of the bits in 0x138, so the buttons stay clear
            // although 0x04 is set.
            if ((f & NotLocalizedBit) && !(f & OperatorClassBits)) {
                m_classificationButtonGroup->setExclusive(false);
                for (RadioButton* button :
                     {m_validRadioButton, m_unknownRadioButton, m_rejectedRadioButton})
                    button->setChecked(false);
                m_classificationButtonGroup->setExclusive(true);
            } else {
                m_classificationButtonGroup->setExclusive(false);
                // A class set by the operator outweighs the lower bits. Example: 0x21 has 0x20
                // set, so valid is checked and the rejected bit 0x01 is not looked at. The
                // sensitivity bit alone, 0x100, checks none of the three.
                const bool byOperator = f & OperatorClassBits;
                // setChecked does not emit the group's buttonClicked, so showing the class does
                // not assign it again.
                m_validRadioButton->setChecked(f & (byOperator ? 0x20 : 0x04));
                m_unknownRadioButton->setChecked(f & (byOperator ? 0x10 : 0x02));
                m_rejectedRadioButton->setChecked(f & (byOperator ? 0x08 : 0x01));
            }
        }
    }
    emit eventsSelected(QSet<int>(list.cbegin(), list.cend()));
}

// Returns whether the info panel is to be shown, which takes exactly one event that a view model
// knows. The classification buttons are switched here as well, and they are enabled for a
// selection of several events too.
bool MappingPlot::showSelectedEventInfo(const QList<int>& list)
{
    setClassificationEnabled(!list.isEmpty());
    if (list.size() != 1)
        return false;
    const UiMappingEvent reference = referenceOf(list.first());
    MappingEvent* event = reference.event;
    if (!event)
        return false;
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // A negative charge is shown as 0.
    m_pdLevelLabel->setText(UnitConverter::chargeText(std::max(0.0, event->charge()), true));
    // Event positions are in the configured display length, while lengthText takes metres, so the
    // value is converted back first.
    m_positionLabel->setText(
        UnitConverter::lengthText(configuration->displayLengthToMeters(event->position()), true));
    // The formatter returns the number and hands the prefixed unit back separately.
    QString unit;
    const QString voltage = ParameterHelper::formatValueWithUnit(
        event->voltage(), Common::Base::Model::ParameterHelper::testVoltageInfo(), unit, 7);
    // simplified() removes the double space that is left when the unit is empty.
    m_voltageLabel->setText(
        QStringLiteral("%1 %2 %3").arg(voltage, unit, tr("peak", "Voltage peak")).simplified());
    m_operationModeLabel->setText(operationModeText(event->mode(), false));
    m_pidLabel->setText(QString::number(event->id()));
    m_classLabel->setText(QStringLiteral("0x") + QString::number(event->classification(), 16));
    return true;
}

void MappingPlot::onEventDeselected(const QList<int>& list)
{
    if (!m_eventsSelectable)
        return;
    // While the plot is being refreshed a deselection comes from replacing or filtering events,
    // not from the user, so the panel and the selection are kept.
    if (!m_selection.isRefreshing()) {
        m_selectedEventInfoWidget->hide();
        m_selection.select(UiMappingEvent());
    }
    // A click from one event to the next keeps the buttons enabled: each change restyles them.
    if (m_plot->selectedEvents().isEmpty())
        setClassificationEnabled(false);
    // The flag covers one deselection. Code that is about to cause another has to set it again, as
    // the filter and event methods do at their start.
    m_selection.setRefreshing(false);
    emit eventsDeselected(QSet<int>(list.cbegin(), list.cend()));
}

void MappingPlot::onZoomChanged(int axisId)
{
    // The cable plan and the outside listeners follow the position axis; a zoom of the charge axis
    // alone does not concern them.
    if (axisId == QwtPlot::xBottom)
        emit dimensionsChanged();
}

// Brings one phase of the plot in line with its view model: the cursors, the events, the selection
// and the histogram. The navigation order is marked dirty and is rebuilt with the next step.
void MappingPlot::onEventsChanged(int phaseId)
{
    m_selection.setRefreshing(true);
    MappingPlotViewModel* model = m_viewModels.value(phaseId);
    if (!model)
        return;
    updateImportantPositionCursors(phaseId);
    m_selection.setOrderDirty(true);
    const QVector<MappingEvent*> events = model->events();
    // While events only join (a live measurement) or a filter step hides and shows some, the
    // plot reads and paints those only.
    QVector<MappingEvent*> added;
    QVector<int> removedIds;
    // takeChanges fills the two lists. If it has no usable difference, or the plot does not accept
    // it, the whole list of events is set instead.
    if (model->takeChanges(added, removedIds) &&
        m_plot->changeChannelEvents(phaseId, removedIds, added, events))
        ++m_changesApplied;
    else
        m_plot->setChannelEvents(phaseId, events);

    const QSet<int> classes = m_plot->visibleEventClasses();
    QSet<int> kept;
    for (int id : m_selection.selectedIds()) {
        MappingEvent* event = model->event(PdEventId(id));
        // Ids this view model does not know stay selected, since they can belong to another phase.
        // A known event is dropped from the selection just when its class is hidden.
        if (!event || classes.contains(event->classification()))
            kept.insert(id);
    }
    m_plot->selectEvents(kept);
    if (m_visiblePhases.contains(phaseId))
        emit histogramChanged(phaseId, model->histogram());
    emit dimensionsChanged();
}

void MappingPlot::onMaxDisplayAmplitudeChanged(double value)
{
    m_selection.setRefreshing(true);
    AxisSettings settings = m_plot->axisSettings(QwtPlot::yLeft);
    // Compared with the float value of 1e-8, which is slightly below the double, so 1e-8 itself
    // already gives the nano prefix. 2e-8 gives nano, 5e-9 gives pico.
    const int prefix = value > double(static_cast<float>(1e-8)) ? NanoPrefix : PicoPrefix;
    // Both ends of the range get the same prefix, so the axis has no other one to choose.
    settings.setPrefixRangeBegin(prefix);
    settings.setPrefixRangeEnd(prefix);
    applyChargeAxis(settings);
}

void MappingPlot::onMaxPdLevelChanged(double)
{
    // The signal's value belongs to one phase while the slider covers them all, so the maximum is
    // taken anew over the view models.
    double maximum = 0.0;
    for (MappingPlotViewModel* model : m_viewModels)
        maximum = std::max(maximum, model->maxAmplitude());
    m_maxPdLevel = maximum;
    m_maxPdLevelKnown = true;
    // Before the panel is made the value just waits in the members, and makeFilterPanel passes it
    // on.
    if (m_pdRangeSlider)
        m_pdRangeSlider->setMaxPdLevel(maximum);
}

void MappingPlot::onMaxVoltageChanged(double)
{
    double maximum = 0.0;
    for (MappingPlotViewModel* model : m_viewModels)
        maximum = std::max(maximum, model->maxTestVoltage());
    if (Task* task = CoreContext::instance()->taskController()->currentTask()) {
        if (Cable* cable = CoreContext::instance()->cableManager()->cable(task->cableId())) {
            // Taken from the cable of the task controller's current task. Without a task or a
            // cable the last known value stays.
            m_u0 = cable->operationVoltage();
            m_u0Known = true;
            if (m_u0RangeSlider)
                m_u0RangeSlider->setU0(m_u0);
        }
    }
    // The slider's maximum does not fall below 1.7, even when no event or just low voltages are
    // there.
    m_maxVoltage = std::max(maximum, 1.7);
    m_maxVoltageKnown = true;
    if (m_u0RangeSlider)
        m_u0RangeSlider->setMaxVoltage(m_maxVoltage);
}

void MappingPlot::onMeasurementExtentChanged()
{
    bool any = false;
    double begin = 0.0;
    double end = 0.0;
    for (MappingPlotViewModel* model : m_viewModels) {
        const QPair<double, double> extent = model->measurementExtent();
        // The first extent is taken as it is. Starting from 0 would pull the beginning down:
        // extents of 100 to 400 and 50 to 300 have to give 50 to 400, not 0 to 400.
        if (!any) {
            begin = extent.first;
            end = extent.second;
            any = true;
        } else {
            begin = std::min(begin, extent.first);
            end = std::max(end, extent.second);
        }
    }
    // Both ends at 0 mean there is no extent to show, and the axis keeps its interval.
    if (std::abs(begin) < 1e-12 && std::abs(end) < 1e-12)
        return;
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    AxisSettings settings = m_plot->axisSettings(QwtPlot::xBottom);
    // Automatic scaling goes off so the axis holds the measured extent instead of fitting itself
    // to the events.
    settings.setAutoScaling(false);
    settings.setInterval(configuration->metersToDisplayLength(begin),
                         configuration->metersToDisplayLength(end), 0.0);
    m_plot->setAxisSettings(QwtPlot::xBottom, settings);
}

void MappingPlot::onActionModeChanged()
{
    m_plot->changeActionMode(m_actionModeGroup->checkedId());
}

void MappingPlot::onInternalCursorSelectionChanged(int cursorId)
{
    m_plot->selectCursor(cursorId, false);
}

void MappingPlot::onMultipleCursorsClicked(const QList<int>& cursorIds, Qt::MouseButton button)
{
    // The dialog is for a left click that hits at least two cursors; other clicks are left alone.
    if (button != Qt::LeftButton || cursorIds.size() < 2)
        return;
    // Joints are taken out first, as they cannot be selected. If one important position is left,
    // it is selected without asking.
    QSet<int> candidates(cursorIds.cbegin(), cursorIds.cend());
    for (const auto& joints : m_jointCursors) {
        for (const auto& joint : joints)
            candidates.remove(joint.first);
    }
    if (candidates.size() == 1) {
        m_plot->selectCursor(*candidates.cbegin(), false);
        return;
    }
    // The dialog and its list live only as long as this click is handled.
    ImportantPositionsSelectionDialog dialog(this);
    dialog.setWindowFlags(Qt::Popup);
    auto* model = new ImportantPositionsListViewModel();
    // Connected before setModel, which selects the first row at once. The plot so marks a cursor
    // as soon as the list opens and follows the choice while the dialog is up.
    connect(&dialog, &ImportantPositionsSelectionDialog::selectedCursorIdChanged, this,
            &MappingPlot::onInternalCursorSelectionChanged);
    for (int id : candidates) {
        bool found = false;
        for (auto it = m_viewModels.cbegin(); it != m_viewModels.cend() && !found; ++it) {
            for (PlotCursor* cursor : it.value()->importantPositionCursors()) {
                if (cursor->id() != id)
                    continue;
                // The list takes whole, non-negative positions: 123.7 becomes 123 and a position
                // below 0 becomes 0.
                model->addPosition(id, it.key(), unsigned(std::max(0.0, cursor->position())));
                found = true;
                break;
            }
        }
    }
    if (model->rowCount() > 1) {
        dialog.setModel(model);
        if (dialog.exec() == QDialog::Accepted)
            m_plot->selectCursor(dialog.selectedCursorId(), false);
    }
    // The dialog deletes a model just when another replaces it, so this one is freed here, also
    // when the dialog was not opened.
    delete model;
}

void MappingPlot::onPhasesToggled(int id, bool checked)
{
    // The group has no checked button when the last shown phase was clicked off. Example: with L2
    // alone shown, a click on L2 ends below, where it is checked again without a signal, and the
    // plot is not touched.
    if (m_phaseButtonGroup->checkedButton()) {
        setPhaseVisibility(id, checked);
        return;
    }
    // One phase always stays shown.
    const QSignalBlocker blocker(m_phaseButtonGroup);
    if (QAbstractButton* button = m_phaseButtonGroup->button(id))
        button->setChecked(true);
}

void MappingPlot::updateCablePlanDimensions()
{
    if (!m_cablePlan)
        return;
    // Gives the plan the interval of the position axis and margins that match the plot's canvas,
    // so a point on the cable stands above the same position in the plot. This has to run again
    // when the axis or the margins change.
    const QwtInterval x = m_plot->axisInterval(QwtPlot::xBottom);
    m_cablePlan->setRange(x.minValue(), x.maxValue());
    const int layoutMargin = m_centerWidget->layout()->contentsMargins().left();
    const QMargins canvas = m_plot->plotMargins();
    const QMargins own = contentsMargins();
    m_cablePlan->setContentsMargins(layoutMargin + canvas.left() + own.left(), 0,
                                    canvas.right() + own.right() + layoutMargin, 0);
}

void MappingPlot::onClassificationChanged(QAbstractButton* button)
{
    const int flag = button->property("ClassificationFlag").toInt();
    setEventClassification(static_cast<MappingEventClass::Flag>(flag));
    // Steps on after a class was given, so events can be classified one after the other.
    nextEvent();
}

void MappingPlot::onResetZoomButtonClicked()
{
    m_plot->resetZoom();
}

void MappingPlot::onFilterButtonToggled(bool checked)
{
    // Makes the panel now if its turn has not come yet, so a quick click does not find it missing.
    makeFilterPanel();
    m_rightToolbarWidget->setVisible(checked);
}

void MappingPlot::onManualAnalysisButtonToggled(bool checked)
{
    makeManualAnalysisBar();
    m_bottomToolbarWidget->setVisible(checked);
    // Events that are not localized are shown together with the manual analysis and hidden again
    // with it. The flag has to be set before the classes are applied.
    m_showUnlocalized = checked;
    syncClassBoxes();
    applyVisibleEventClasses();
    // Comes after the classes were applied, which marked the order dirty, so the first event is
    // picked from a list that includes the events just shown.
    if (checked && m_selection.selectedIds().isEmpty())
        nextEvent();
    emit manualAnalysisEnabled(checked);
}

void MappingPlot::onShowJointsCheckBoxToggled(bool checked)
{
    setJointsVisibility(checked);
    // The constructor reads this setting back, so the next plot starts with the same choice.
    GlobalConfiguration::instance()->setReportShowJoints(checked);
}

void MappingPlot::onShowImportantPositionsCheckBoxToggled(bool checked)
{
    setImportantPositionsVisibility(checked);
    GlobalConfiguration::instance()->setReportShowImportantPositions(checked);
}

void MappingPlot::onShowCableCheckBoxToggled(bool checked)
{
    // Remembered for a plan that is not made yet; makeCablePlan reads it. setLiveMode calls this
    // slot directly as well, so it must not rely on the check box.
    m_cablePlanShown = checked;
    if (m_cablePlan)
        m_cablePlan->setVisible(checked);
    GlobalConfiguration::instance()->setReportShowCablePlan(checked);
    if (checked)
        updateCablePlanDimensions();
}

void MappingPlot::onValidEventsCheckBoxToggled(bool checked)
{
    m_showValid = checked;
    applyVisibleEventClasses();
}

void MappingPlot::onUnknownEventsCheckBoxToggled(bool checked)
{
    m_showUnknown = checked;
    applyVisibleEventClasses();
}

void MappingPlot::onRejectedEventsCheckBoxToggled(bool checked)
{
    m_showRejected = checked;
    applyVisibleEventClasses();
}

void MappingPlot::onTriggeredEventsCheckBoxToggled(bool checked)
{
    m_showUnlocalized = checked;
    applyVisibleEventClasses();
}

void MappingPlot::onSensitivityEventsCheckBoxToggled(bool checked)
{
    m_showSensitivity = checked;
    applyVisibleEventClasses();
}

void MappingPlot::onNextEventButtonClicked()
{
    nextEvent();
}

void MappingPlot::onPrevEventButtonClicked()
{
    previousEvent();
}

void MappingPlot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The plot's margins and axis are read again now that the widget is being shown.
    updateCablePlanDimensions();
}

void MappingPlot::updateImportantPositionCursors(int phase)
{
    MappingPlotViewModel* model = m_viewModels.value(phase);
    if (!model)
        return;
    // Taken off the plot but not deleted: these cursors come from the view model, unlike the
    // joints, which this class makes and deletes itself.
    if (!m_importantPositionCursorIds.value(phase).isEmpty())
        m_plot->removeCursors(m_importantPositionCursorIds.value(phase));
    m_importantPositionCursorIds[phase].clear();
    const bool visible = m_importantPositionsVisible && m_visiblePhases.contains(phase);
    const QList<PlotCursor*> cursors = model->importantPositionCursors();
    if (visible) {
        PlotCursorPairList pairs;
        for (PlotCursor* cursor : cursors)
            pairs.append(qMakePair(cursor, EnclosedCursor));
        // The cursors are handed over in one call, before the loop below sets their colour and
        // behaviour, because the plot finds them by id.
        m_plot->addCursor(pairs, true, {});
    }
    const QColor color = GlobalConfiguration::instance()->phaseColor(phase);
    for (PlotCursor* cursor : cursors) {
        if (visible) {
            cursor->setLabel(QStringLiteral("%1"));
            m_plot->setCursorColor(cursor->id(), color);
            m_plot->setCursorMovable(cursor->id(), false);
            m_plot->setCursorSelectable(cursor->id(), true);
        }
        m_importantPositionCursorIds[phase].append(cursor->id());
    }
}

void MappingPlot::removeJointCursors(int phase)
{
    QList<int> ids;
    for (const auto& entry : m_jointCursors.value(phase))
        ids.append(entry.first);
    // The plot lets go of the cursors before they are deleted, so it is not left with pointers to
    // freed ones.
    if (!ids.isEmpty())
        m_plot->removeCursors(ids);
    for (const auto& entry : m_jointCursors.value(phase))
        delete entry.second;
    m_jointCursors[phase].clear();
}

void MappingPlot::updateJointCursors(int phase)
{
    // The old cursors go first in any case. When the joints or the phase are hidden, or there is
    // no cable, removing them is all that is done.
    removeJointCursors(phase);
    if (!m_jointsVisible || !m_visiblePhases.contains(phase))
        return;
    Task* task = CoreContext::instance()->taskController()->currentTask();
    Cable* cable = task ? CoreContext::instance()->cableManager()->cable(task->cableId()) : nullptr;
    if (!cable)
        return;
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const bool fromB = task->measuredAtStationB();
    const QList<Segment*> joints =
        cable->findSegments([](const Segment* segment) { return segment->isJoint(); });
    for (Segment* joint : joints) {
        // A joint is shown for its own phase, and one with index 1000 for whichever phase is being
        // updated.
        if (joint->phaseIndex() != phase && joint->phaseIndex() != 1000)
            continue;
        // The plot and m_jointCursors address a cursor by its id, so a joint drawn for several
        // phases gets a new id for each of them.
        const int id = int(IdCounter::instance().next());
        auto* cursor = new PlotCursor(id, this);
        // The distance is counted from the station the measurement was made at, in metres, and
        // converted to the unit of the position axis.
        cursor->setPosition(configuration->metersToDisplayLength(joint->distance(fromB)));
        m_plot->addCursor(cursor, EnclosedCursor, true);
        // The shade follows the joint's own index, not the phase being updated, so a joint with
        // index 1000 looks the same in each phase. Alpha 200 of 255 lets the events behind it show
        // through.
        QColor color = configuration->phaseColorShade(joint->phaseIndex());
        color.setAlpha(200);
        m_plot->setCursorColor(id, color);
        m_plot->setCursorStyle(id, Qt::DashLine);
        // A click cannot pick a joint; onMultipleCursorsClicked leaves the joints out for the same
        // reason.
        m_plot->setCursorSelectable(id, false);
        m_jointCursors[phase].append(qMakePair(id, cursor));
    }
}
