/*
 * Shows measured channels of the current task twice, as an overview over the whole time and as a
 * detail plot of a movable window, beside a checkable channel list and a row of statistics.
 * Ticking a channel subscribes it in two view models; their change signals bring the curves back,
 * which are drawn under the channel's list index. Moving the overview's window sets the time span
 * of the detail view model. Statistics come with the overview's curves and also feed the jumps to
 * the extremes. The plots may be made after the rest of the page, so code that needs them calls
 * makePlots() first.
 */
#include "ui/plotscreens/developerplot.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelinfo.h"
#include "devices/devicemanager.h"
#include "devices/idcounter.h"
#include "devices/manageddevice.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "plots/gridsettings.h"
#include "plots/plotcursor.h"
#include "plots/qwtplotex.h"
#include "plots/scopeoverviewplotwidget.h"
#include "plots/scopeplotwidget.h"
#include "ui/kit/focuschain.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/splitter.h"
#include "ui/plotscreens/plotcursoridcounter.h"
#include "viewmodels/measurementfilter.h"
#include "viewmodels/plots/channelviewmodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QMetaObject>
#include <QPixmap>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int AllPhases = 1000;
// Axis ids for invTransform(): x is read on the bottom axis and y on the left one.
constexpr int LeftAxis = 0;
constexpr int BottomAxis = 2;

// Six significant digits in the user's notation: 0.123456789 becomes 0.123457, with the locale's
// own decimal separator.
QString statisticText(double value)
{
    return QLocale().toString(value, 'g', 6);
}

// Keeps a push button at least as wide as its text needs. The style sheet gives push buttons a
// small minimum width, to which a crowded row would squeeze them; polishing sets it anew, so the
// text's width is set again after each polish, restyle and font change.
class KeepTextWidth : public QObject
{
public:
    // The button is also the parent, so the filter is deleted with it and m_button cannot outlive
    // its target.
    explicit KeepTextWidth(QAbstractButton* button)
        : QObject(button)
        , m_button(button)
    {
        button->installEventFilter(this);
        keep();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::LayoutRequest:
            // A filter sees the event before the button does, so the size hint may still be the
            // old one here. The queued call measures after the button has handled the event, and
            // is dropped if the filter is gone by then.
            QMetaObject::invokeMethod(
                this, [this] { keep(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        // The event is only observed; swallowing it would keep the button from polishing or
        // restyling itself.
        return QObject::eventFilter(watched, event);
    }

private:
    void keep()
    {
        const int width = m_button->sizeHint().width();
        // The minimum follows the hint in both directions, so a shorter text frees space again. An
        // unchanged width is left alone, which spares the row another layout pass.
        if (m_button->minimumWidth() != width)
            m_button->setMinimumWidth(width);
    }

    QAbstractButton* m_button;
};

} // namespace

DeveloperPlot::DeveloperPlot(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
{
    // Queued signal connections can carry a ChannelKey only once its type is registered.
    qRegisterMetaType<ChannelKey>("ChannelKey");
    m_overviewViewModel = new ChannelViewModel(this);
    m_detailsViewModel = new ChannelViewModel(this);
    // The cursors are made here and not with the detail plot: handlers may set their positions
    // before that plot exists, and setUpCursors() adds them to it later. Their ids come from a
    // shared counter, so they differ from each other.
    m_valueCursor = new PlotCursor(int(plotCursorIdCounter().next()), this);
    m_timeCursor = new PlotCursor(int(plotCursorIdCounter().next()), this);
    // Made in a window already on screen (a screen that makes its pages one per pass), the page
    // makes its overview and its detail plot in a pass of their own each: the two plots and
    // their splitter's layout together held up the screen's pass for more than a frame.
    // Whatever needs a plot earlier makes it on the spot.
    const bool plotsLater = parent && parent->isVisible();
    // Has to come before the rest of the constructor, which writes to the window size field and
    // fills the channel list.
    buildForm(!plotsLater);

    // m_windowSize is in seconds and the field in milliseconds: 0.02 shows as 20. setText() does
    // not raise editingFinished, so this does not make the plots.
    m_ui->windowSizeEdit->setText(QString::number(m_windowSize * 1000, 'g', 6));
    // The overview's span is open-ended and is not changed later, while the detail model's span
    // follows the window in onChannelOverviewWindowMoved().
    m_overviewViewModel->setViewTimespan(Timespan(0.0, DBL_MAX));

    // The connections stand before fillChannelList() hands the task to the view models, so that no
    // change reported from then on is missed. One subscribe or unsubscribe signal of the page
    // reaches both models, which keeps the two plots on the same channels.
    connect(m_overviewViewModel, &ChannelViewModel::curvesChanged, this,
            &DeveloperPlot::onChannelOverViewModelChanged);
    connect(this, &DeveloperPlot::subscribeChannel, m_overviewViewModel,
            &ChannelViewModel::subscribeChannel);
    connect(this, &DeveloperPlot::unsubscribeChannel, m_overviewViewModel,
            &ChannelViewModel::unsubscribeChannel);
    connect(m_detailsViewModel, &ChannelViewModel::curvesChanged, this,
            &DeveloperPlot::onChannelViewModelChanged);
    connect(this, &DeveloperPlot::subscribeChannel, m_detailsViewModel,
            &ChannelViewModel::subscribeChannel);
    connect(this, &DeveloperPlot::unsubscribeChannel, m_detailsViewModel,
            &ChannelViewModel::unsubscribeChannel);

    fillChannelList();
    if (plotsLater)
        scheduleNextPlot();
}

// The splitters are still alive here, as child widgets go only in the QWidget destructor. The keys
// must match those read in showEvent() and restorePlotSplitter(), including the object name.
// Deleting m_ui frees just the struct of pointers; the widgets belong to their Qt parents.
DeveloperPlot::~DeveloperPlot()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    configuration->setSplitterState(QStringLiteral("DevelopSidebarSplitter") + objectName(),
                                    m_ui->sidebarSplitter->saveState());
    // A page gone before its plots came keeps the state its last plots left.
    if (m_ui->detailsPlot)
        configuration->setSplitterState(QStringLiteral("DevelopPlotSplitter") + objectName(),
                                        m_ui->plotWidgetSplitter->saveState());
    delete m_ui;
    m_ui = nullptr;
}

// Builds the widget tree, with or without the plots. Object names matter here:
// connectSlotsByName() at the end finds the senders by them.
void DeveloperPlot::buildForm(bool withPlots)
{
    Ui& ui = *m_ui;
    setObjectName(QStringLiteral("DeveloperPlot"));
    resize(1004, 714);
    setWindowTitle(QString());
    ui.horizontalLayout = new QHBoxLayout(this);
    ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui.horizontalLayout->setSpacing(4);
    ui.horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui.sidebarSplitter = new Splitter(this);
    ui.sidebarSplitter->setObjectName(QStringLiteral("sidebarSplitter"));
    ui.sidebarSplitter->setOrientation(Qt::Horizontal);
    ui.sidebarSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    ui.plotWidget = new QWidget(ui.sidebarSplitter);
    ui.plotWidget->setObjectName(QStringLiteral("plotWidget"));
    QSizePolicy plotPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    plotPolicy.setHorizontalStretch(5);
    ui.plotWidget->setSizePolicy(plotPolicy);
    ui.verticalLayout = new QVBoxLayout(ui.plotWidget);
    ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui.verticalLayout->setSpacing(4);
    ui.verticalLayout->setContentsMargins(4, 4, 4, 4);
    ui.plotWidgetSplitter = new Splitter(ui.plotWidget);
    ui.plotWidgetSplitter->setObjectName(QStringLiteral("plotWidgetSplitter"));
    ui.plotWidgetSplitter->setOrientation(Qt::Vertical);
    // At this point the statistics labels do not exist yet, which placePlotsInFocusChain() takes
    // as the sign that the plots already come first in the tab order.
    if (withPlots)
        makePlots();
    ui.verticalLayout->addWidget(ui.plotWidgetSplitter);

    ui.statisticWidget = new QWidget(ui.plotWidget);
    ui.statisticWidget->setObjectName(QStringLiteral("statisticWidget"));
    // The statistics take two rows of three: the page shares the screen's width with the side
    // bar and the channel list, and one row of five values and the button does not fit beside
    // them at larger fonts.
    ui.statisticLayout = new QGridLayout(ui.statisticWidget);
    ui.statisticLayout->setObjectName(QStringLiteral("statisticLayout"));
    ui.statisticLayout->setHorizontalSpacing(15);
    ui.statisticLayout->setVerticalSpacing(2);
    ui.statisticLayout->setContentsMargins(4, 4, 4, 4);
    int cell = 0;
    // Places a caption and its value side by side, three pairs to a row. The fifth pair has cell
    // 4, so it goes to row 1, columns 2 and 3. The captured counter makes the order of the calls
    // the order on screen.
    auto addPair = [&](const char* captionName, const QString& caption, const char* valueName) {
        auto* label = new Label(caption, ui.statisticWidget);
        label->setObjectName(QLatin1String(captionName));
        ui.statisticLayout->addWidget(label, cell / 3, 2 * (cell % 3));
        auto* value = new Label(ui.statisticWidget);
        value->setObjectName(QLatin1String(valueName));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        ui.statisticLayout->addWidget(value, cell / 3, 2 * (cell % 3) + 1);
        ++cell;
        return value;
    };
    ui.minLabel = addPair("label_2", QStringLiteral("Min:"), "minLabel");
    ui.maxLabel = addPair("label_3", QStringLiteral("Max:"), "maxLabel");
    ui.meanLabel = addPair("label_4", QStringLiteral("Mean:"), "meanLabel");
    ui.rmsLabel = addPair("label_5", QStringLiteral("RMS:"), "rmsLabel");
    ui.rmsACLabel = addPair("label_6", QStringLiteral("RMS AC:"), "rmsACLabel");
    ui.copyPushButton = new PushButton(tr("Copy"), ui.statisticWidget);
    ui.copyPushButton->setObjectName(QStringLiteral("copyPushButton"));
    // The button takes the sixth place, right after the five pairs: row 1, columns 4 and 5. A
    // further pair would land on the same cells.
    ui.statisticLayout->addWidget(ui.copyPushButton, 1, 4, 1, 2, Qt::AlignLeft);
    // Column 6 is empty and takes the spare width, so the pairs stay together on the left.
    ui.statisticLayout->setColumnStretch(6, 1);
    ui.verticalLayout->addWidget(ui.statisticWidget);

    ui.sidebarWidget = new QWidget(ui.sidebarSplitter);
    ui.sidebarWidget->setObjectName(QStringLiteral("sidebarWidget"));
    ui.verticalLayout_2 = new QVBoxLayout(ui.sidebarWidget);
    ui.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    ui.verticalLayout_2->setSpacing(4);
    ui.verticalLayout_2->setContentsMargins(4, 4, 4, 4);
    auto* row = new QWidget(ui.sidebarWidget);
    row->setObjectName(QStringLiteral("widget"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    rowLayout->setSpacing(4);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* sizeLabel = new Label(QStringLiteral("Windows size [ms]"), row);
    sizeLabel->setObjectName(QStringLiteral("label"));
    rowLayout->addWidget(sizeLabel);
    ui.windowSizeEdit = new LineEdit(row);
    ui.windowSizeEdit->setObjectName(QStringLiteral("windowSizeEdit"));
    ui.windowSizeEdit->setMaxLength(128);
    rowLayout->addWidget(ui.windowSizeEdit);
    ui.maximumButton = new PushButton(QStringLiteral("Maximum"), row);
    ui.maximumButton->setObjectName(QStringLiteral("maximumButton"));
    rowLayout->addWidget(ui.maximumButton);
    ui.minimumButton = new PushButton(QStringLiteral("Minimum"), row);
    ui.minimumButton->setObjectName(QStringLiteral("minimumButton"));
    rowLayout->addWidget(ui.minimumButton);
    ui.verticalLayout_2->addWidget(row);
    ui.channelList = new QListWidget(ui.sidebarWidget);
    ui.channelList->setObjectName(QStringLiteral("channelList"));
    ui.channelList->setFrameShape(QFrame::NoFrame);
    ui.channelList->setFrameShadow(QFrame::Plain);
    ui.channelList->setLineWidth(0);
    // A channel's device, name and rate wrap within the side bar instead of running past it.
    ui.channelList->setWordWrap(true);
    ui.channelList->setResizeMode(QListView::Adjust);
    ui.channelList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.verticalLayout_2->addWidget(ui.channelList);
    // The order of these two calls fixes the plots on the left and the side bar on the right. A
    // saved splitter state holds sizes by position, so swapping them would give each the other's
    // width.
    ui.sidebarSplitter->addWidget(ui.plotWidget);
    ui.sidebarSplitter->addWidget(ui.sidebarWidget);
    ui.horizontalLayout->addWidget(ui.sidebarSplitter);

    // The page shares the screen's width with the side bar: the caption may take two lines, the
    // buttons keep their texts, with narrower side paddings than elsewhere.
    sizeLabel->setWordWrap(true);
    const QString narrowPadding =
        QStringLiteral("QPushButton { padding-left: 4px; padding-right: 4px; }");
    row->setStyleSheet(narrowPadding);
    ui.statisticWidget->setStyleSheet(narrowPadding);
    // The filters come after the style sheets, so that the widths they keep are those with the
    // narrow padding. Each filter is owned by its button, hence the bare new.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui.maximumButton),
                                    static_cast<QAbstractButton*>(ui.minimumButton),
                                    static_cast<QAbstractButton*>(ui.copyPushButton)})
        new KeepTextWidth(button);

    // Each call puts its second widget right after its first, so the chain has to be built from
    // the front: list, size field, maximum, minimum, copy.
    setTabOrder(ui.channelList, ui.windowSizeEdit);
    setTabOrder(ui.windowSizeEdit, ui.maximumButton);
    setTabOrder(ui.maximumButton, ui.minimumButton);
    setTabOrder(ui.minimumButton, ui.copyPushButton);

    // Connects the on_<object name>_<signal> slots, so the named children must exist by now.
    // Renaming an object without its slot leaves the control without effect. The plots may come
    // later than this call and are therefore connected by hand where they are made.
    QMetaObject::connectSlotsByName(this);
}

// Makes both plots first, so that a caller finds their pointers set.
const DeveloperPlot::Ui& DeveloperPlot::ui()
{
    makePlots();
    return *m_ui;
}

// Makes one plot per pass of the event loop: the first run makes the overview, the second the
// detail plot, and the call after that finds detailsPlot set and stops. m_plotPosted keeps a
// single timer pending. With the page as context, a timer still pending when the page is destroyed
// does not fire.
void DeveloperPlot::scheduleNextPlot()
{
    if (m_plotPosted || m_ui->detailsPlot)
        return;
    m_plotPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_plotPosted = false;
        // makePlots() may have made both plots since the timer was posted; makeDetailsPlot() then
        // returns at once.
        if (!m_ui->overviewPlot)
            makeOverviewPlot();
        else
            makeDetailsPlot();
        scheduleNextPlot();
    });
}

// Costs nothing once the plots exist, so handlers can call it freely before touching either of
// them.
void DeveloperPlot::makePlots()
{
    makeOverviewPlot();
    makeDetailsPlot();
}

void DeveloperPlot::makeOverviewPlot()
{
    if (m_ui->overviewPlot)
        return;
    Ui& ui = *m_ui;
    ui.overviewPlot = new ScopeOverviewPlotWidget(ui.plotWidgetSplitter);
    ui.overviewPlot->setObjectName(QStringLiteral("overviewPlot"));
    ui.plotWidgetSplitter->addWidget(ui.overviewPlot);
    // The size is set here because the field may have been filled long before this plot came.
    ui.overviewPlot->setWindowWidth(m_windowSize);
    GridSettings grid = ui.overviewPlot->gridSettings();
    grid.setVisible(true);
    ui.overviewPlot->setGridSettings(grid);
    connect(ui.overviewPlot, &ScopeOverviewPlotWidget::windowAreaMoved, this,
            &DeveloperPlot::onChannelOverviewWindowMoved);
    connect(ui.overviewPlot, &ScopeOverviewPlotWidget::doubleClick, this,
            &DeveloperPlot::onOverviewDoubleClicked);
}

void DeveloperPlot::makeDetailsPlot()
{
    if (m_ui->detailsPlot)
        return;
    // The detail plot copies the overview's grid settings below and must stand second in the
    // splitter, so the overview has to exist first.
    makeOverviewPlot();
    Ui& ui = *m_ui;
    ui.detailsPlot = new ScopePlotWidget(ui.plotWidgetSplitter);
    ui.detailsPlot->setObjectName(QStringLiteral("detailsPlot"));
    ui.plotWidgetSplitter->addWidget(ui.detailsPlot);
    ui.detailsPlot->setGridSettings(ui.overviewPlot->gridSettings());
    connect(ui.detailsPlot, &ScopePlotWidget::doubleClick, this,
            &DeveloperPlot::onDetailsDoubleClicked);
    // Both steps need the finished plots: the cursors are added to the detail plot, and the focus
    // chain links the canvases of the two.
    setUpCursors();
    placePlotsInFocusChain();
    // A page shown before its plots came takes their saved sizes now.
    if (m_shown)
        restorePlotSplitter();
}

void DeveloperPlot::placePlotsInFocusChain()
{
    // Tab reaches the plots before the statistics below them, as in a page made with its plots,
    // where they come first; plots made later come last in the window's chain.
    if (!m_ui->minLabel)
        return;
    QWidget* before = focusBefore(this);
    if (!before)
        return;
    QWidget* overview = m_ui->overviewPlot->plot()->canvas();
    QWidget* details = m_ui->detailsPlot->plot()->canvas();
    // The second call hangs the detail canvas behind the overview's, which must already be in its
    // place. The result is the widget before, then overview, then details.
    setTabOrder(before, overview);
    setTabOrder(overview, details);
}

void DeveloperPlot::restorePlotSplitter()
{
    if (m_plotSplitterRestored)
        return;
    // Set even when nothing is stored, so the sizes are restored at most once and a later call
    // cannot undo what the operator has dragged since.
    m_plotSplitterRestored = true;
    const QByteArray plots = GlobalConfiguration::instance()->splitterState(
        QStringLiteral("DevelopPlotSplitter") + objectName());
    if (!plots.isEmpty())
        m_ui->plotWidgetSplitter->restoreState(plots);
}

void DeveloperPlot::showEvent(QShowEvent* event)
{
    // The measuring screen names the plot after building it; the states are read then.
    if (!m_shown) {
        // From here on makeDetailsPlot() restores the plot sizes itself. Plots made before the
        // first show get theirs below, later ones there, so either order works.
        m_shown = true;
        const QByteArray sidebar = GlobalConfiguration::instance()->splitterState(
            QStringLiteral("DevelopSidebarSplitter") + objectName());
        if (!sidebar.isEmpty())
            m_ui->sidebarSplitter->restoreState(sidebar);
        if (m_ui->detailsPlot)
            restorePlotSplitter();
    }
    QWidget::showEvent(event);
}

// The rate has six significant digits: 100000 reads "@100000 Hz", while 1000000 turns into "@1e+06
// Hz".
QString DeveloperPlot::channelText(const QString& deviceName, const ChannelInfo& info)
{
    return deviceName + QStringLiteral(": ") + info.name + QStringLiteral(" @") +
           QString::number(info.sampleRate, 'g', 6) + QStringLiteral(" Hz");
}

void DeveloperPlot::appendChannel(const ChannelKey& key, const QString& deviceName,
                                  const ChannelInfo& info)
{
    // The index is the number of keys so far: 0 for the first channel, 1 for the next. It ties
    // together the list item, the curve in both plots, the colour, the name and the statistics.
    // Keys must be distinct, since a repeated one would not grow the map and the next channel
    // would get an index already in use.
    const int index = m_keyToIndex.size();
    const QString text = channelText(deviceName, info);
    const QColor colour = GlobalConfiguration::instance()->curveColor(index);
    auto* item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::ForegroundRole, colour);
    item->setData(Qt::UserRole, index);
    QPixmap swatch(16, 16);
    swatch.fill(colour);
    item->setIcon(QIcon(swatch));
    m_keyToIndex.insert(key, index);
    m_indexToKey.insert(index, key);
    m_curveColors.insert(index, colour);
    m_curveNames.insert(index, text);
    // on_channelList_itemChanged() starts by making the plots, so a signal from the list while it
    // is being filled would defeat their later creation.
    const QSignalBlocker blocker(m_ui->channelList);
    m_ui->channelList->addItem(item);
}

// Rebuilds the list and its four maps together, as an index is valid only across all of them.
// Without a core context, a task controller or a current task the list stays empty.
void DeveloperPlot::fillChannelList()
{
    m_keyToIndex.clear();
    m_indexToKey.clear();
    m_curveColors.clear();
    m_curveNames.clear();
    m_ui->channelList->clear();
    CoreContext* core = CoreContext::instance();
    Task* task = core && core->taskController() ? core->taskController()->currentTask() : nullptr;
    if (!task)
        return;
    const MeasurementFilter newest(0, true);
    // Both models get the same task and filter, so the detail plot shows a part of what the
    // overview shows.
    m_overviewViewModel->setTask(task, AllPhases, newest);
    m_detailsViewModel->setTask(task, AllPhases, newest);
    for (ManagedDevice* device : core->deviceManager()->managedDevicesOf(task->deviceUuidList())) {
        QList<int> ids = device->channels();
        // Indices and colours are given out in this order; sorting makes them follow the channel
        // ids within a device, whatever order the device reports.
        std::sort(ids.begin(), ids.end());
        for (int id : qAsConst(ids)) {
            ChannelInfo info;
            if (!device->channelInfo(id, info))
                continue;
            // The null first id is part of the key. The curve handlers build their keys the same
            // way, and with another value there their lookups would find nothing.
            appendChannel(ChannelKey(QUuid(), device->uuid(), id), device->name(), info);
        }
    }
}

void DeveloperPlot::setUpCursors()
{
    ScopePlotWidget* detail = m_ui->detailsPlot;
    detail->removeAllCursors();
    for (PlotCursor* cursor : {m_valueCursor, m_timeCursor}) {
        cursor->setLabel(QStringLiteral("%1"));
        detail->addCursor(cursor, CursorType(3), true);
    }
    // The value cursor marks a level on the left axis and so lies across the plot; the time cursor
    // is left as it was added.
    detail->setCursorVertical(m_valueCursor->id(), false);
    for (PlotCursor* cursor : {m_valueCursor, m_timeCursor}) {
        detail->setCursorValueFormat(cursor->id(), 5, true);
        detail->setCursorLabelVisible(cursor->id(), true);
    }
}

// Runs when a channel is ticked or unticked. The item carries only its index, from which the
// channel key is looked up.
void DeveloperPlot::on_channelList_itemChanged(QListWidgetItem* item)
{
    makePlots();
    if (!item)
        return;
    const int index = item->data(Qt::UserRole).toInt();
    if (!m_indexToKey.contains(index))
        return;
    const ChannelKey key = m_indexToKey.value(index);
    if (item->checkState() == Qt::Checked) {
        emit subscribeChannel(key);
        m_ui->channelList->setCurrentItem(item);
        // Setting the current item does not emit itemClicked, so the handler is called directly to
        // raise the new curve and select its statistics.
        on_channelList_itemClicked(item);
    } else {
        // Gone at once, before the view models drop the channel.
        m_ui->overviewPlot->removeDataset(index);
        m_ui->detailsPlot->removeDataset(index);
        emit unsubscribeChannel(key);
    }
}

// Raises the channel's curve and makes it the one that the statistics and the jumps to the
// extremes refer to. An unticked row has no subscribed curve and leaves the selection as it is.
void DeveloperPlot::on_channelList_itemClicked(QListWidgetItem* item)
{
    makePlots();
    if (!item || item->checkState() != Qt::Checked)
        return;
    const int index = item->data(Qt::UserRole).toInt();
    const QList<int> all = m_indexToKey.keys();
    // Sending all channels back first leaves the clicked one alone in front, whichever was raised
    // before.
    m_ui->overviewPlot->moveToBackground(all);
    m_ui->overviewPlot->moveToForeground({index});
    m_ui->detailsPlot->moveToBackground(all);
    m_ui->detailsPlot->moveToForeground({index});
    m_selectedIndex = index;
    showStatistics();
}

void DeveloperPlot::onChannelOverViewModelChanged(int key)
{
    makePlots();
    // The statistics are rebuilt from the curves of this change, so a channel without a curve now
    // loses its values. They come from the overview model and thus do not depend on the detail
    // window.
    m_curveStatistics.clear();
    for (const auto& curve : m_overviewViewModel->curvesByKey(key)) {
        const ChannelKey channel(QUuid(), curve.first.deviceUuid, curve.first.id);
        // Looking up an unknown channel would yield index 0, and its curve would be drawn as the
        // first channel's.
        if (!m_keyToIndex.contains(channel))
            continue;
        const int index = m_keyToIndex.value(channel);
        m_curveStatistics.insert(index, m_overviewViewModel->curveStatistics(key, curve.first));
        m_ui->overviewPlot->addDataset(curve.second, index, m_curveColors.value(index),
                                       m_curveNames.value(index), true, LinesStyle);
    }
    showStatistics();
}

void DeveloperPlot::onChannelViewModelChanged(int key)
{
    makePlots();
    for (const auto& curve : m_detailsViewModel->curvesByKey(key)) {
        const ChannelKey channel(QUuid(), curve.first.deviceUuid, curve.first.id);
        if (!m_keyToIndex.contains(channel))
            continue;
        const int index = m_keyToIndex.value(channel);
        m_ui->detailsPlot->addDataset(curve.second, index, m_curveColors.value(index),
                                      m_curveNames.value(index), true, LinesStyle, QColor());
    }
}

// Sets one channel's statistics from outside; they hold until the next change of the overview's
// curves clears the map.
void DeveloperPlot::setCurveStatistics(int index, const CurveStatistics& statistics)
{
    m_curveStatistics.insert(index, statistics);
    showStatistics();
}

void DeveloperPlot::showStatistics()
{
    Ui& ui = *m_ui;
    // Cleared first, so that a channel without statistics shows blanks and not the values of the
    // one before.
    for (Label* label : {ui.minLabel, ui.maxLabel, ui.meanLabel, ui.rmsLabel, ui.rmsACLabel})
        label->clear();
    if (!m_curveStatistics.contains(m_selectedIndex))
        return;
    const CurveStatistics statistics = m_curveStatistics.value(m_selectedIndex);
    ui.minLabel->setText(statisticText(statistics.minimum));
    ui.maxLabel->setText(statisticText(statistics.maximum));
    ui.meanLabel->setText(statisticText(statistics.mean));
    ui.rmsLabel->setText(statisticText(statistics.rms));
    // The standard deviation is the RMS about the mean, that is, without the constant part: a mean
    // of 3 and an RMS of 5 leave sqrt(25 - 9) = 4.
    ui.rmsACLabel->setText(statisticText(statistics.standardDeviation));
}

void DeveloperPlot::onChannelOverviewWindowMoved(double start, double end)
{
    m_detailsViewModel->setViewTimespan(Timespan(start, end));
    // The time cursor goes to the middle of the window, wherever it stood before: a window from
    // 0.2 to 0.6 puts it at 0.4.
    m_timeCursor->setPosition(start + (end - start) * 0.5);
}

void DeveloperPlot::onDetailsDoubleClicked(QPointF point, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    const QPointF value = m_ui->detailsPlot->invTransform(point, BottomAxis, LeftAxis);
    m_valueCursor->setPosition(value.y());
    m_timeCursor->setPosition(value.x());
}

void DeveloperPlot::onOverviewDoubleClicked(QPointF point, Qt::MouseButton button)
{
    ScopeOverviewPlotWidget* overview = m_ui->overviewPlot;
    const double width = overview->windowSettings().width();
    if (width <= 0.0 || button != Qt::LeftButton)
        return;
    const double x = overview->invTransform(point, BottomAxis, LeftAxis).x();
    const QRectF r = overview->dataBoundingRect();
    // Centres the window on the click, then keeps it within the data. With data from 0 to 10 and a
    // width of 4, a click at 9 gives 7, which would end at 11, so the start becomes 6. The left
    // edge is checked last and wins when the window is wider than the data: a width of 20 gives
    // -10, then 0.
    double start = x - width / 2;
    if (start + width > r.right())
        start = r.right() - width;
    start = std::max(start, r.left());
    overview->setWindowStart(start);
}

void DeveloperPlot::on_windowSizeEdit_editingFinished()
{
    // The operator types in the local notation; the C notation is taken as well.
    const QString text = m_ui->windowSizeEdit->text();
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return;
    makePlots();
    // From milliseconds to seconds: 20 becomes 0.02. goToExtreme() reads this member too, so it is
    // kept along with the overview's own width.
    m_windowSize = value / 1000;
    m_ui->overviewPlot->setWindowWidth(m_windowSize);
}

void DeveloperPlot::goToExtreme(bool maximum)
{
    // Checked before makePlots(), so a press without a selected curve's statistics does not build
    // the plots for nothing.
    if (m_windowSize <= 0.0 || !m_curveStatistics.contains(m_selectedIndex))
        return;
    const CurveStatistics statistics = m_curveStatistics.value(m_selectedIndex);
    const double value = maximum ? statistics.maximum : statistics.minimum;
    const double time = maximum ? statistics.maximumTime : statistics.minimumTime;
    makePlots();
    m_valueCursor->setPosition(value);
    m_timeCursor->setPosition(time);
    // Puts the extreme in the middle: a time of 1.5 with a window of 0.02 starts at 1.49. The
    // middle of that window is where onChannelOverviewWindowMoved() puts the time cursor, so the
    // two agree.
    m_ui->overviewPlot->setWindowStart(time - m_windowSize * 0.5);
}

void DeveloperPlot::on_maximumButton_clicked()
{
    goToExtreme(true);
}

void DeveloperPlot::on_minimumButton_clicked()
{
    goToExtreme(false);
}

void DeveloperPlot::on_copyPushButton_clicked()
{
    // Takes the RMS AC value as displayed, so with six digits in the local notation, and an empty
    // text when no statistics are shown.
    QApplication::clipboard()->setText(m_ui->rmsACLabel->text(), QClipboard::Clipboard);
}
