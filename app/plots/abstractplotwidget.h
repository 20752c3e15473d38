#pragma once

#include "plots/axissettings.h"
#include "plots/cursorsettings.h"
#include "plots/datasettings.h"
#include "plots/gridsettings.h"
#include "plots/legendsettings.h"
#include "plots/pickersettings.h"
#include "plots/plotcursor.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QWidget>
#include <qwt_interval.h>

#include <memory>

class CursorEditor;
class QwtPlotCursor;
class QwtPlotEx;
class QwtPlotGrid;
class QwtPlotItem;
class QwtPlotLegendItem;

// The base of every plot widget: one Qwt plot with four axes, grid and legend, configured by
// settings values that style sheets reach through hidden wrapper children, with autoscaling by
// paddings, minimal bounds and limits, click reports, rendering into documents and images, and
// cursors the operator selects, pairs, drags and nudges.
//
// Plot widgets live in the GUI thread only. A widget made just for rendering (reports) is marked
// offscreen by its owner: it never replots by itself and keeps no canvas backing store.
class AbstractPlotWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AbstractPlotWidget(QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());
    ~AbstractPlotWidget() override;

    // Registers the settings values and cursor types for queued connections; safe to call often.
    static void registerMetaTypes();

    virtual QList<QWidget*> settingsWrappers() const;
    virtual void setAxisSettings(int axisId, const AxisSettings& settings);
    virtual void setCursorSettings(const CursorSettings& settings);
    virtual void setDataSettings(const DataSettings& settings);
    virtual void setGridSettings(const GridSettings& settings);
    virtual void setLegendSettings(const LegendSettings& settings);
    virtual void setPickerSettings(const PickerSettings& settings);

    const AxisSettings& axisSettings(int axisId) const;
    const CursorSettings& cursorSettings() const;
    const DataSettings& dataSettings() const;
    const GridSettings& gridSettings() const;
    const LegendSettings& legendSettings() const;
    const PickerSettings& pickerSettings() const;

    QwtPlotEx* plot() const { return m_plot; }
    CursorEditor* cursorEditor() const { return m_cursorEditor; }

    bool isOffscreen() const { return m_offscreen; }
    void setOffscreen(bool offscreen);

    void replot();
    // Holds back the replots that settings changes ask for while it lives, and replots once at
    // its end if any was asked for: a set-up of several axes lays the plot out once, not per
    // axis. Batches nest; the outermost one replots.
    class ReplotBatch
    {
    public:
        explicit ReplotBatch(AbstractPlotWidget* widget);
        ~ReplotBatch();
        ReplotBatch(const ReplotBatch&) = delete;
        ReplotBatch& operator=(const ReplotBatch&) = delete;

    private:
        AbstractPlotWidget* m_widget;
    };
    QwtInterval axisInterval(int axisId) const;
    void updateAutoScaledAxes();
    void resetToMinimalBounds();
    QRectF dataBoundingRect() const;
    QMargins plotMargins() const;
    QPointF invTransform(const QPointF& pixel, int xAxis, int yAxis) const;
    void moveToBackground(const QList<int>& dataIds);
    void moveToForeground(const QList<int>& dataIds);
    void disableCursorEditing();

    // sizeMm in millimetres, resolution in dpi.
    void renderDocument(const QString& fileName, const QSizeF& sizeMm, int resolution = 85);
    // The picture renderDocument writes for a raster format, without writing it: the plot drawn
    // on white into an image of the size at the resolution, which it records. Null for an empty
    // size or a resolution below 1. Encoding and writing it may then happen on any thread.
    QImage renderDocumentImage(const QSizeF& sizeMm, int resolution = 85);
    QImage renderImage(const QSize& size);

    // A widget that draws one picture after another (a print's pictures) goes back to the state
    // it had when made and set up: saveFreshState() polishes it and records its settings, and
    // restoreFreshState() takes off what was added since (data, cursors) and applies the
    // recorded settings anew, as making it did. False for a kind that cannot go back (one
    // without its own restoreFreshState) or without a recorded state: it is not reused then.
    virtual void saveFreshState();
    virtual bool restoreFreshState();

    // While one lives on the GUI thread, the widgets made there of a kind that can leave the
    // set-up of its own axes and items until later (completeSetUp) leave it, and a kind made
    // with BaseSetUp::WithKind leaves the base's settings too (completeBaseSetUp): a widget made
    // for a print costs two or three short GUI-thread steps instead of one long one.
    class SetUpLater
    {
    public:
        SetUpLater();
        ~SetUpLater();
        SetUpLater(const SetUpLater&) = delete;
        SetUpLater& operator=(const SetUpLater&) = delete;
    };
    // Applies the base's settings the constructor left for later, as the constructor would
    // have applied them; nothing when they were applied.
    void completeBaseSetUp();
    // Does the set-up the widget's constructor left for later (the base's share first), as the
    // constructor would have done it; nothing for a widget set up when it was made.
    void completeSetUp();

    // Cursors.
    bool addCursor(PlotCursor* cursor, CursorType type, bool isAlignLeftAxis = true);
    // Without `refresh` the caller sets up the new items and calls refreshCursors once.
    bool addCursor(const PlotCursorPairList& cursors, bool isAlignLeftAxis = true,
                   const QSet<int>& skipIds = QSet<int>(), bool refresh = true);
    // Applies the cursor settings and each cursor's own overrides to every cursor item, and
    // replots.
    void refreshCursors();
    bool removeCursor(int id);
    // One refresh for all; false when one of them was not there.
    bool removeCursors(const QList<int>& ids);
    // A change of a shown set of many cursors at the cost of the cursors it concerns, where
    // taking the set off and showing it anew restyles and repaints every one: without `refresh`
    // the items of ids go (a partner left alone is restyled) and only their areas are repainted;
    // new cursors enter with addCursor(..., false) behind every other, and refreshCursors(ids)
    // then restyles and repaints those the caller set up. moveCursors(ids) brings items to their
    // cursors' positions (a cursor moved without a word to its item) and repaints them where
    // they draw otherwise than before. No full replot.
    bool removeCursors(const QList<int>& ids, bool refresh);
    void refreshCursors(const QList<int>& ids);
    void moveCursors(const QList<int>& ids);
    int cursorCount() const { return m_cursors.size(); }
    bool hasCursorSelection() const { return !m_selectedCursors.isEmpty(); }
    void removeAllCursors();
    bool isCursorSelected(int id, bool* primary = nullptr) const;
    bool pairCursor(int first, int second);
    bool pairCursors(const QList<QPair<int, int>>& pairs);
    // Without `refresh` the caller restyles the paired cursors with refreshCursors(ids).
    bool pairCursors(const QList<QPair<int, int>>& pairs, bool refresh);
    bool unpairCursor(int id);
    int partnerOf(int id) const;
    QwtPlotCursor* cursorItem(int id) const;
    double cursorPosition(int id, bool* ok = nullptr) const;
    bool setCursorColor(int id, const QColor& color);
    bool setCursorLabelColor(int id, const QColor& color);
    bool setCursorLabel(int id, const QString& label);
    bool setCursorLabelVisible(int id, bool visible);
    bool setCursorWidth(int id, int width);
    bool setCursorStyle(int id, Qt::PenStyle style);
    bool setCursorStyle(const QList<int>& ids, Qt::PenStyle style);
    bool setCursorMovable(int id, bool movable);
    bool setCursorSelectable(int id, bool selectable);
    bool setCursorSelectable(const QList<int>& ids, bool selectable);
    bool setCursorVertical(int id, bool vertical);
    bool setCursorValueFormat(int id, int decimals, bool scaleFormat);

signals:
    void cursorSelected(int id, bool primary);
    void cursorDeselected(int id);
    void cursorMoved(int id, const QPointF& point);
    void cursorMovementFinished(int id, const QPointF& point);
    void cursorsClicked(const QList<int>& ids, Qt::MouseButton button);
    void cursorsDoubleClicked(const QList<int>& ids, Qt::MouseButton button);
    void click(const QPointF& point, Qt::MouseButton button);
    void doubleClick(const QPointF& point, Qt::MouseButton button);
    void zoomChanged(int axisId);

public slots:
    void clearCursorSelection();
    virtual void selectCursor(int id, bool selectPair = false);

protected:
    virtual QList<QwtPlotItem*> plotItems(const QSet<int>& dataIds) const;
    virtual void cursorItemDeselected(QwtPlotItem* item);
    virtual void onCanvasClick(const QPointF& point, Qt::MouseButton button);
    virtual void onCanvasDoubleClick(const QPointF& point, Qt::MouseButton button);

protected slots:
    virtual void onAxisSettingsChanged(int axisId, AxisSettings::Changes changes,
                                       bool replot = true);
    virtual void onCursorSettingsChanged(CursorSettings::Changes changes, bool replot = true);
    virtual void onDataSettingsChanged(DataSettings::Changes changes, bool replot = true);
    virtual void onGridSettingsChanged(GridSettings::Changes changes, bool replot = true);
    virtual void onLegendSettingsChanged(LegendSettings::Changes changes, bool replot = true);
    virtual void onPickerSettingsChanged(PickerSettings::Changes changes, bool replot = true);
    void onCursorMoved(int cursorId);
    void updateCursorLabelPosition(int cursorId);
    void onCursorLabelChanged(int cursorId);
    void onCursorPositionChanged(int cursorId);
    void onCursorClicked(const QList<int>& cursorIds, Qt::MouseButton button);
    void onCursorMovementFinished(int cursorId);
    void handleAxisScaleChange(int axisId, const AxisSettings& settings);
    void scaleByMinimalBounds(const AxisSettings& settings, int axisId);
    QwtInterval autoscaledInterval(int axisId);

protected:
    // A kind whose constructor leaves its set-up for later, and whose plotItems and settings
    // handlers do what the base's do until then (it holds no items yet), passes WithKind: while
    // a SetUpLater lives, the base then makes its plot, items and settings but applies the
    // settings, with its own handlers, only in completeBaseSetUp.
    enum class BaseSetUp
    {
        Now,
        WithKind
    };
    AbstractPlotWidget(QWidget* parent, Qt::WindowFlags flags, BaseSetUp baseSetUp);

    // For the constructor of a kind with its own set-up: true when a SetUpLater lives, and the
    // set-up is then left to setUpKind, which completeSetUp calls.
    bool leaveSetUpForLater();
    virtual void setUpKind() {}

    // What restoreFreshState does for every kind: cursors off (none parked), the settings
    // saveFreshState recorded applied as making the widget applied them. False without them.
    bool restoreCommonState();
    // Puts the plot's widgets and scales where they lay when the state was recorded; last in a
    // restore, after everything that lays them out. False when its widgets are not the same.
    bool restoreFreshLayout();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Without `repaint` the caller repaints what the cursor covers.
    bool addCursorIntern(PlotCursor* cursor, CursorType type, bool isAlignLeftAxis,
                         bool repaint = true);
    void removeCursorIntern(int id, QwtPlotCursor* item);
    // Deletes an item and ends what connects its cursor to this widget.
    void deleteCursorItem(QwtPlotCursor* item);
    void purgeParkedCursors();
    // The items in the plot's order (the plot finds each at once when they leave in it).
    QList<QwtPlotCursor*> inPlotOrder(const QList<QwtPlotCursor*>& items) const;
    bool pairCursorIntern(int first, int second);
    void selectIntern(int id, bool selectPair, bool primary);
    void deselectAllCursors();
    void updateCanvasRegion(const QRegion& region);
    QRegion cursorsRegion() const;
    void invalidateCanvasBackingStore();
    void setCursorItemVisible(QwtPlotCursor* item, bool visible);
    // Applies the settings and the item's own overrides to one shown item.
    void restyleCursorItem(QwtPlotCursor* item);

private:
    struct FreshState;

    // The constructor's share that applies the settings to the plot and readies its canvas.
    void setUpBase();

    QwtPlotEx* m_plot = nullptr;
    std::unique_ptr<FreshState> m_fresh;
    CursorEditor* m_cursorEditor = nullptr;
    QwtPlotGrid* m_grid = nullptr;
    QwtPlotLegendItem* m_legendItem = nullptr;
    // Receives the signals of the shown cursors, each connection carrying its cursor's id.
    QObject* m_cursorRelay = nullptr;
    QList<AxisSettingsWrapper*> m_axisSettings;
    CursorSettingsWrapper* m_cursorSettings = nullptr;
    DataSettingsWrapper* m_dataSettings = nullptr;
    GridSettingsWrapper* m_gridSettings = nullptr;
    LegendSettingsWrapper* m_legendSettings = nullptr;
    PickerSettingsWrapper* m_pickerSettings = nullptr;
    QHash<int, QwtPlotCursor*> m_cursors;
    // Items of the cursors taken off by removeAllCursors, kept with their connections until the
    // next event, so that a cursor set shown anew reuses them. Those that were attached stay
    // attached, parked, each with its rank in the plot's order (kept on the item): a cursor set
    // shown anew in the same order keeps their places instead of leaving and entering the plot
    // cursor by cursor.
    QHash<PlotCursor*, QwtPlotCursor*> m_parkedCursors;
    // The rank of the last parked item that kept its place since the last removeAllCursors;
    // once an item entered behind it, later ones enter behind too, as added.
    int m_keptRank = -1;
    bool m_placesKept = true;
    bool m_parkedPurgeQueued = false;
    QHash<int, int> m_cursorPairs;
    QHash<int, bool> m_selectedCursors;
    QwtPlotCursor* m_minimumCursor = nullptr;
    QwtPlotCursor* m_maximumCursor = nullptr;
    Qt::MouseButtons m_pressedButtons = Qt::NoButton;
    bool m_offscreen = false;
    int m_replotHolds = 0;
    bool m_replotPending = false;
    bool m_setUpLeft = false;
    bool m_baseSetUpLeft = false;
};
