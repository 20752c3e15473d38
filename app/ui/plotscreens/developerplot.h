#pragma once

#include "data/channelkey.h"
#include "viewmodels/curvestatistics.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QWidget>

class ChannelViewModel;
class Label;
class LineEdit;
class PlotCursor;
class PushButton;
class QGridLayout;
class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;
class ScopeOverviewPlotWidget;
class ScopePlotWidget;
class Splitter;
struct ChannelInfo;

// The raw-channel scope of the measuring screen: every channel of the task's devices in a list,
// the ticked ones drawn over the newest measurement and in a window of it, with the statistics
// of the chosen channel.
class DeveloperPlot : public QWidget
{
    Q_OBJECT
public:
    struct Ui
    {
        QHBoxLayout* horizontalLayout = nullptr;
        Splitter* sidebarSplitter = nullptr;
        QWidget* plotWidget = nullptr;
        QVBoxLayout* verticalLayout = nullptr;
        Splitter* plotWidgetSplitter = nullptr;
        ScopeOverviewPlotWidget* overviewPlot = nullptr;
        ScopePlotWidget* detailsPlot = nullptr;
        QWidget* statisticWidget = nullptr;
        QGridLayout* statisticLayout = nullptr;
        Label* minLabel = nullptr;
        Label* maxLabel = nullptr;
        Label* meanLabel = nullptr;
        Label* rmsLabel = nullptr;
        Label* rmsACLabel = nullptr;
        PushButton* copyPushButton = nullptr;
        QWidget* sidebarWidget = nullptr;
        QVBoxLayout* verticalLayout_2 = nullptr;
        LineEdit* windowSizeEdit = nullptr;
        PushButton* maximumButton = nullptr;
        PushButton* minimumButton = nullptr;
        QListWidget* channelList = nullptr;
    };

    explicit DeveloperPlot(QWidget* parent = nullptr);
    ~DeveloperPlot() override;

    // "<device>: <channel> @<rate> Hz".
    static QString channelText(const QString& deviceName, const ChannelInfo& info);
    // Lists one device channel under the next index.
    void appendChannel(const ChannelKey& key, const QString& deviceName, const ChannelInfo& info);

    // Makes the plots first where they are still to come.
    const Ui& ui();
    double windowSize() const { return m_windowSize; }
    ChannelViewModel* overviewViewModel() const { return m_overviewViewModel; }
    ChannelViewModel* detailsViewModel() const { return m_detailsViewModel; }
    PlotCursor* valueCursor() const { return m_valueCursor; }
    PlotCursor* timeCursor() const { return m_timeCursor; }
    // The statistics of the overview curve of a list index, as the labels show them.
    void setCurveStatistics(int index, const CurveStatistics& statistics);

signals:
    void subscribeChannel(ChannelKey key);
    void unsubscribeChannel(ChannelKey key);

public slots:
    void onChannelViewModelChanged(int key);
    void onChannelOverViewModelChanged(int key);
    void onChannelOverviewWindowMoved(double start, double end);
    void onOverviewDoubleClicked(QPointF point, Qt::MouseButton button);
    void onDetailsDoubleClicked(QPointF point, Qt::MouseButton button);
    void on_channelList_itemChanged(QListWidgetItem* item);
    void on_channelList_itemClicked(QListWidgetItem* item);
    void on_windowSizeEdit_editingFinished();
    void on_maximumButton_clicked();
    void on_minimumButton_clicked();
    void on_copyPushButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The form, with its plots or without them (makePlots adds them).
    void buildForm(bool withPlots);
    // The overview and the detail plot, each made once, in their order; the detail plot last.
    void makeOverviewPlot();
    void makeDetailsPlot();
    void makePlots();
    void scheduleNextPlot();
    void placePlotsInFocusChain();
    void restorePlotSplitter();
    void fillChannelList();
    void setUpCursors();
    void showStatistics();
    void goToExtreme(bool maximum);

    Ui* m_ui = nullptr;
    ChannelViewModel* m_overviewViewModel = nullptr;
    ChannelViewModel* m_detailsViewModel = nullptr;
    QHash<ChannelKey, int> m_keyToIndex;
    QHash<int, ChannelKey> m_indexToKey;
    QHash<int, QColor> m_curveColors;
    QHash<int, QString> m_curveNames;
    double m_windowSize = 0.001;
    int m_selectedIndex = -1;
    QHash<int, CurveStatistics> m_curveStatistics;
    PlotCursor* m_valueCursor = nullptr;
    PlotCursor* m_timeCursor = nullptr;
    bool m_shown = false;
    bool m_plotSplitterRestored = false;
    bool m_plotPosted = false;
};
