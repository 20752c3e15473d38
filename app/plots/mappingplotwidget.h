#pragma once

#include "plots/abstractplotwidget.h"
#include "plots/mappingevent.h"
#include "plots/mappingsettings.h"
#include "plots/plotzoom.h"
#include "plots/qwteventseriesdata.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QVector>
#include <bitset>
#include <memory>

class QwtPlotMultiSymbolChart;
class QwtPlotPickerEx;

// The PD mapping plot: located events per channel over position and charge, one symbol per
// classification and selection state, with rectangle zoom, clicks and rectangle selection
// reported by event id.
class MappingPlotWidget : public AbstractPlotWidget
{
    Q_OBJECT

public:
    enum ActionMode
    {
        ZoomMode = 0,
        SelectionMode = 1
    };

    explicit MappingPlotWidget(QWidget* parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
    ~MappingPlotWidget() override;

    QList<QWidget*> settingsWrappers() const override;
    void saveFreshState() override;
    bool restoreFreshState() override;
    void setAxisSettings(int axisId, const AxisSettings& settings) override;

    void addChannel(int id, const QString& label, const QColor& color, int symbol);
    bool addEvent(int channelId, const QVector<MappingEvent*>& events);
    // The channel's events become `events`: the same outcome and signals as
    // clearChannelEvents(channelId) followed by addEvent(channelId, events), but events that
    // come again unchanged keep their place, so a refresh costs little more than reading them.
    bool setChannelEvents(int channelId, const QVector<MappingEvent*>& events);
    // As setChannelEvents(channelId, events) where the channel holds every one of `events` but
    // `added` already, unchanged: the same outcome and signals at the cost of the added events.
    // False, with nothing changed, where the channel does not hold as many events as that needs.
    bool addChannelEvents(int channelId, const QVector<MappingEvent*>& added,
                          const QVector<MappingEvent*>& events);
    // The same where the channel holds every one of `events` but `added`, and the events of
    // removedIds besides, which go. False where it does not, with those events gone and the
    // channel's selected ones deselected: setChannelEvents() then gives it all its events.
    bool changeChannelEvents(int channelId, const QVector<int>& removedIds,
                             const QVector<MappingEvent*>& added,
                             const QVector<MappingEvent*>& events);
    bool setChannelVisible(int channelId, bool visible);
    void setVisibleEventClasses(bool systemHighUserValid, bool systemMediumUserUnknown,
                                bool systemLowUserRejected, bool systemDefault, bool sensitivity);
    void setVisibleClassCombinations(const QList<QPair<int, int>>& combinations);
    QSet<int> visibleEventClasses() const { return m_visibleClasses; }
    void selectEvents(const QSet<int>& ids);
    QSet<int> selectedEvents() const { return m_selectedEvents; }
    QList<int> eventsAt(const QRectF& pixelRect) const;
    void setEventsSelectable(bool on) { m_eventsSelectable = on; }
    void setSelectLatestEvent(bool on) { m_selectLatestEvent = on; }
    void setZoomable(bool on);
    // Back to the axes the plot had before the operator zoomed.
    void resetZoom();
    void setMappingSettings(const MappingSettings& settings);
    MappingSettings mappingSettings() const;
    int actionMode() const { return m_actionMode; }
    bool isActionModePersistent() const { return m_actionModePersistent; }
    // The flags a chart draws the event with.
    int plotFlags(int eventId) const;

    QwtPlotPickerEx* picker() const { return m_picker; }
    QwtPlotMultiSymbolChart* channel(int id) const { return m_channels.value(id); }
    const PlotZoom& zoom() const { return m_zoom; }

    virtual void setActionMode(int mode, bool persistent);

signals:
    void eventClicked(const QList<int>& list, Qt::MouseButton button);
    void eventDoubleClicked(const QList<int>& list, Qt::MouseButton button);
    void eventSelected(const QList<int>& list);
    void eventDeselected(const QList<int>& list);
    void actionModeChanged(int newMode);
    void rectangleSelected(const QRectF& rect);
    void resized();

public slots:
    virtual void clearChannels();
    void clearChannelEvents(int channelId, const QSet<int>& excludeEventIds);
    void clearChannelEvents(int channelId);
    void clearEvents();
    bool removeChannel(int channelId);
    bool removeEvent(int eventId);
    void changeActionMode(int mode);
    void onPickerSelected(const QRectF& rect);
    void onPickerSettingsChanged(PickerSettings::Changes changes, bool replot) override;
    virtual void onMappingSettingsChanged(MappingSettings::Changes changes, bool replot);
    void onMappingSettingsChanged(MappingSettings::Changes changes);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QList<QwtPlotItem*> plotItems(const QSet<int>& dataIds) const override;
    void onCanvasClick(const QPointF& point, Qt::MouseButton button) override;
    void onCanvasDoubleClick(const QPointF& point, Qt::MouseButton button) override;

private:
    void rebuildSymbols(QwtPlotMultiSymbolChart* chart);
    // Gives the charts' events the flags they are drawn with; selected events of a class no
    // longer shown are deselected.
    void refreshEventFlags(const QList<QwtPlotMultiSymbolChart*>& charts);
    // The same for the given events only, where nothing but their selection changed.
    void refreshEventFlags(const QSet<int>& ids);
    // Selected events of the chart whose flags are not shown are deselected.
    void deselectHidden(QwtPlotMultiSymbolChart* chart);
    // The flags an event of this class is drawn with.
    int flagsFor(int classification, bool selected, int viewMask) const;
    bool isVisibleClass(int flags) const;
    // The chart that holds the event, or the one a cleared event was kept for; null if none.
    QwtPlotMultiSymbolChart* holderOf(int eventId) const;
    QwtPlotMultiSymbolChart* chartOf(int eventId) const;
    bool hasEvents() const;
    // Reads the events into m_scratch; false when one of them belongs to another channel.
    bool collectEvents(QwtPlotMultiSymbolChart* chart, const QVector<MappingEvent*>& events);
    void finishAdding(QwtPlotMultiSymbolChart* chart, const QVector<MappingEvent*>& events,
                      bool boundsChanged);
    void showLegend();
    QList<int> hitsAround(const QPointF& point, double side) const;

    QwtPlotPickerEx* m_picker = nullptr;
    MappingSettingsWrapper* m_mappingSettings = nullptr;
    // The mapping settings saveFreshState recorded.
    std::unique_ptr<MappingSettings> m_freshMapping;
    int m_defaultActionMode = ZoomMode;
    int m_actionMode = ZoomMode;
    bool m_actionModePersistent = false;
    bool m_suppressNextClick = false;
    PlotZoom m_zoom;
    // Ordered by channel id, so the first of overlapping hits is always the same.
    QMap<int, QwtPlotMultiSymbolChart*> m_channels;
    // Events left out of clearing a channel: the channel and class they keep until added again.
    QHash<int, QPair<QwtPlotMultiSymbolChart*, int>> m_keptEvents;
    QSet<int> m_visibleClasses;
    // m_visibleClasses for the flags below its size, looked up per event.
    std::bitset<1024> m_visibleClassBits;
    QVector<QwtEventSeriesData::Event> m_scratch;
    QSet<int> m_selectedEvents;
    bool m_eventsSelectable = true;
    bool m_selectLatestEvent = false;
};
