/*
 * Declares an editor that watches one plot's canvas and changes cursor values by mouse and
 * keyboard. The caller chooses the selection; only selected cursors can be dragged, and results go
 * out as signals carrying cursor ids. Cursor pointers are borrowed from the plot, and
 * onItemAttached() drops them when a cursor is detached. Limits and spans are kept per axis and
 * bound each move.
 */
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <qwt_interval.h>
#include <qwt_widget_overlay.h>

class QwtPlot;
class QwtPlotCursor;
class QwtPlotItem;
class QMouseEvent;

// Lets the operator pick, drag and nudge the cursors of one plot. While cursors move they are
// hidden in the plot and painted on an overlay over the canvas, so the plot is never replotted
// for a drag; the arrow keys move the current cursor by a pixel, with Ctrl to the next tick.
class CursorEditor : public QObject
{
    Q_OBJECT

public:
    // Paints the selection above the canvas while it is hidden in the plot. It keeps nothing
    // itself and asks the editor for both region and drawing.
    class Overlay : public QwtWidgetOverlay
    {
    public:
        Overlay(QWidget* canvas, CursorEditor* editor);

    protected:
        QRegion maskHint() const override;
        void drawOverlay(QPainter* painter) const override;

    private:
        CursorEditor* m_editor;
    };

    explicit CursorEditor(QwtPlot* plot);
    ~CursorEditor() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int selectionTolerance() const { return m_selectionTolerance; }
    void setSelectionTolerance(int pixels);

    void selectCursorItem(QwtPlotCursor* cursor, bool primary);
    // An empty set deselects all.
    void deselectCursorItems(const QSet<QwtPlotCursor*>& cursors);
    void updateCursorLimits(QwtPlotCursor* cursor);

    QSet<QwtPlotCursor*> selection() const { return m_selection; }
    QwtPlotCursor* currentCursor() const { return m_currentCursor; }
    QwtPlotCursor* draggedCursor() const { return m_draggedCursor; }
    Overlay* overlay() const { return m_overlay.data(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void doubleClick(const QList<int>& cursor, Qt::MouseButton mouseButton);
    void click(const QList<int>& cursor, Qt::MouseButton mouseButton);
    // Sent for each step of a drag or key move; cursorMovementFinished follows once, at the end of
    // the drag or after a pause in the keys.
    void cursorMoved(int cursorId);
    void cursorMovementFinished(int cursorId);

public slots:
    void onCursorShortcut();
    void onItemAttached(QwtPlotItem* item, bool attached);
    void onFinishMovementTimer();

private:
    // The outer bounds of an axis's enclosed cursors; a value counts only if its flag is set.
    struct Limit
    {
        int flags = 0;
        double lower = 0.0;
        double upper = 0.0;
    };
    struct Shortcut
    {
        QKeySequence key;
        int stepCode;
    };
    enum LimitFlag
    {
        HasLowerLimit = 1,
        HasUpperLimit = 2
    };
    // Bits of a shortcut's step. Without a Decrease bit the value goes up, and without ToNextTick
    // it moves by one pixel.
    enum StepCode
    {
        DecreaseX = 1,
        DecreaseY = 2,
        MovesVertical = 4,
        ToNextTick = 8
    };

    QwtPlot* plot() const;
    QList<QwtPlotCursor*> cursorsAt(const QPointF& point, const QSet<QwtPlotCursor*>& filter) const;
    static QList<int> idsOf(const QList<QwtPlotCursor*>& cursors);
    void updateMouseShape(const QPointF& point);
    void emitClick(const QPointF& point, Qt::MouseButton button);
    bool beginDrag(const QPointF& point);
    void endDrag();
    void setCursorsVisible(bool on);
    QRegion selectionRegion() const;
    void drawSelection(QPainter* painter) const;
    void moveCursor(QwtPlotCursor* cursor, double value);
    void recomputeSpans();
    void applyLimits(QwtPlotCursor* cursor, bool present);
    static void setLimit(Limit& limit, int flag, bool on, double value);
    void ensureOverlay();
    void createShortcuts();

    bool m_enabled = true;
    QwtPlotCursor* m_draggedCursor = nullptr;
    // The cursor hit by the last left press, compared on release to tell a click from a slip onto
    // another cursor.
    QwtPlotCursor* m_pressedCursor = nullptr;
    QwtPlotCursor* m_currentCursor = nullptr;
    QSet<QwtPlotCursor*> m_selection;
    Qt::MouseButtons m_pressedButtons = Qt::NoButton;
    // Whether the mouse moved since the last press.
    bool m_moved = false;
    int m_selectionTolerance = 0;
    QList<Limit> m_limits;
    // Per axis, the range from the lowest to the highest enclosed cursor, invalid if there is
    // none.
    QList<QwtInterval> m_spans;
    // Owned by the canvas, so it can vanish by itself; the QPointer then turns null.
    QPointer<Overlay> m_overlay;
    QTimer* m_finishTimer = nullptr;
    // A set, so a cursor moved by several key presses is reported once.
    QSet<int> m_keyboardMovedIds;
    QList<Shortcut> m_shortcuts;
};
