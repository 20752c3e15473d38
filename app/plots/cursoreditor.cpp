/*
 * Turns mouse and key events on a plot's canvas into new cursor values. A left press near a
 * selected cursor starts a drag, which hides the selection in the plot and paints it on the
 * overlay; moves then go through moveCursor(), and a release after a move ends the drag. An arrow
 * key takes the same path in a single step, with the end of the movement reported later by a
 * timer. moveCursor() clamps by m_limits and m_spans, which are filled when cursors are attached
 * and by updateCursorLimits(). Selecting is left to the caller: a click is only reported.
 */
#include "plots/cursoreditor.h"

#include "plots/qwtplotcursor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>

CursorEditor::Overlay::Overlay(QWidget* canvas, CursorEditor* editor)
    : QwtWidgetOverlay(canvas)
    , m_editor(editor)
{
    // The mask comes from maskHint(), so the overlay covers just the selected cursors' regions and
    // not the whole canvas.
    setMaskMode(QwtWidgetOverlay::MaskHint);
    setRenderMode(QwtWidgetOverlay::AutoRenderMode);
}

QRegion CursorEditor::Overlay::maskHint() const
{
    return m_editor->selectionRegion();
}

void CursorEditor::Overlay::drawOverlay(QPainter* painter) const
{
    m_editor->drawSelection(painter);
}

// The plot becomes the parent, which is also where plot() finds it again. The timer must exist
// before createShortcuts(), which connects it.
CursorEditor::CursorEditor(QwtPlot* plot)
    : QObject(plot)
{
    m_finishTimer = new QTimer(this);
    createShortcuts();
    // One entry per axis, so that cursorAxis() can index both lists without a check.
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        m_limits.append(Limit());
        m_spans.append(QwtInterval());
    }
    QWidget* canvas = plot->canvas();
    canvas->installEventFilter(this);
    // The shortcuts work only while the canvas has the focus, so it must accept it and gets it at
    // once.
    canvas->setFocusPolicy(Qt::StrongFocus);
    canvas->setCursor(Qt::ArrowCursor);
    canvas->setFocus(Qt::OtherFocusReason);
    // With tracking on, moves arrive without a pressed button too, and the mouse shape follows
    // while hovering.
    canvas->setAttribute(Qt::WA_MouseTracking);
    connect(plot, &QwtPlot::itemAttached, this, &CursorEditor::onItemAttached);
}

CursorEditor::~CursorEditor()
{
    // The overlay is a child of the canvas, not of the editor, and calls back into the editor when
    // it paints, so it must go first. If the canvas has already deleted it, the QPointer is null
    // and nothing happens.
    delete m_overlay.data();
}

void CursorEditor::createShortcuts()
{
    QWidget* canvas = plot()->canvas();
    const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    // Same order as keys. Left is 1 | 4 = 5, and Ctrl+Left adds ToNextTick for 13; Up is 0 because
    // increasing a horizontal cursor needs no flag.
    const int plainCodes[] = {DecreaseX | MovesVertical, MovesVertical, 0, DecreaseY};
    for (int i = 0; i < 4; ++i) {
        const QKeySequence plain(keys[i]);
        const QKeySequence ctrl(QStringLiteral("Ctrl+") +
                                plain.toString(QKeySequence::PortableText));
        m_shortcuts.append({plain, plainCodes[i]});
        m_shortcuts.append({ctrl, plainCodes[i] | ToNextTick});
        for (const QKeySequence& key : {plain, ctrl}) {
            auto* shortcut = new QShortcut(key, canvas);
            shortcut->setContext(Qt::WidgetShortcut);
            connect(shortcut, &QShortcut::activated, this, &CursorEditor::onCursorShortcut);
        }
    }
    // The table is searched in the order Left, Ctrl+Left, Right, Ctrl+Right, Up, ...
    connect(m_finishTimer, &QTimer::timeout, this, &CursorEditor::onFinishMovementTimer);
}

QwtPlot* CursorEditor::plot() const
{
    return qobject_cast<QwtPlot*>(parent());
}

void CursorEditor::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void CursorEditor::setSelectionTolerance(int pixels)
{
    // A tolerance of 0 still hits a cursor less than half a pixel away, because cursorsAt() rounds
    // the distance.
    m_selectionTolerance = std::max(pixels, 0);
}

// Adds to the selection without clearing it. A cursor that isn't primary leaves the current
// cursor, the one the arrow keys move, as it was.
void CursorEditor::selectCursorItem(QwtPlotCursor* cursor, bool primary)
{
    if (!cursor)
        return;
    m_selection.insert(cursor);
    if (primary)
        m_currentCursor = cursor;
}

void CursorEditor::deselectCursorItems(const QSet<QwtPlotCursor*>& cursors)
{
    // Must come before anything leaves m_selection: endDrag() shows the hidden cursors by walking
    // that set, and one removed earlier would stay hidden.
    endDrag();
    if (cursors.isEmpty()) {
        m_selection.clear();
        m_draggedCursor = nullptr;
        m_currentCursor = nullptr;
        return;
    }
    if (cursors.contains(m_draggedCursor))
        m_draggedCursor = nullptr;
    if (cursors.contains(m_currentCursor))
        m_currentCursor = nullptr;
    for (QwtPlotCursor* cursor : cursors)
        m_selection.remove(cursor);
}

// moveCursor() doesn't refresh the limits, so the new value of a limiting cursor counts for the
// others only after this call.
void CursorEditor::updateCursorLimits(QwtPlotCursor* cursor)
{
    if (cursor)
        applyLimits(cursor, true);
}

// A minimum or maximum cursor sets (present) or clears its axis's limit; type-2 cursors bound
// the span the other two must keep out of.
void CursorEditor::applyLimits(QwtPlotCursor* cursor, bool present)
{
    Limit& limit = m_limits[cursor->cursorAxis()];
    switch (cursor->cursorType()) {
    case MinimumCursor:
        setLimit(limit, HasLowerLimit, present, cursor->cursorValue());
        break;
    case MaximumCursor:
        setLimit(limit, HasUpperLimit, present, cursor->cursorValue());
        break;
    case EnclosedCursor:
        // present isn't needed here: the spans are rebuilt from the cursors the plot lists now.
        recomputeSpans();
        break;
    default:
        break;
    }
}

// Returns the cursors within the tolerance of the point, nearest first. An empty filter lets every
// cursor through, so callers that mean "none" must check for that themselves. Parked cursors are
// left out.
QList<QwtPlotCursor*> CursorEditor::cursorsAt(const QPointF& point,
                                              const QSet<QwtPlotCursor*>& filter) const
{
    QList<QPair<double, QwtPlotCursor*>> hits;
    const QwtPlot* p = plot();
    if (!p)
        return {};
    for (QwtPlotItem* item : p->itemList(QwtPlotCursor::Rtti)) {
        auto* cursor = static_cast<QwtPlotCursor*>(item);
        if (cursor->isParked() || (!filter.isEmpty() && !filter.contains(cursor)))
            continue;
        const bool vertical = cursor->testFlag(QwtPlotCursor::Vertical);
        const double pixel = p->canvasMap(cursor->cursorAxis()).transform(cursor->cursorValue());
        // A vertical cursor is a line at one x, so only the horizontal distance counts for it, and
        // the other way round.
        const double distance = std::fabs(pixel - (vertical ? point.x() : point.y()));
        // With a tolerance of 7, a distance of 7.4 rounds to 7 and hits, while 7.5 rounds to 8 and
        // misses.
        if (m_selectionTolerance >= int(distance + 0.5))
            hits.append(qMakePair(distance, cursor));
    }
    // The sort is stable, so cursors at the same distance keep the order of the plot's item list.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QwtPlotCursor*> result;
    for (const auto& hit : hits)
        result.append(hit.second);
    return result;
}

// Cursors without a plotCursor() have no id and are skipped, so the list can be shorter than the
// hits.
QList<int> CursorEditor::idsOf(const QList<QwtPlotCursor*>& cursors)
{
    QList<int> ids;
    for (QwtPlotCursor* cursor : cursors) {
        if (cursor->plotCursor())
            ids.append(cursor->plotCursor()->id());
    }
    return ids;
}

void CursorEditor::updateMouseShape(const QPointF& point)
{
    QwtPlot* p = plot();
    if (!p)
        return;
    QWidget* canvas = p->canvas();
    const QList<QwtPlotCursor*> hits = cursorsAt(point, {});
    if (!m_enabled || (hits.isEmpty() && !m_draggedCursor)) {
        canvas->setCursor(Qt::ArrowCursor);
        return;
    }
    // nearest can be null only during a drag, and then the dragged cursor is used instead. It
    // keeps its shape even when the pointer leaves a cursor held back by its bounds.
    QwtPlotCursor* nearest = hits.isEmpty() ? nullptr : hits.first();
    if (m_draggedCursor || m_selection.contains(nearest)) {
        QwtPlotCursor* concerned = m_draggedCursor ? m_draggedCursor : nearest;
        canvas->setCursor(concerned->testFlag(QwtPlotCursor::Vertical) ? Qt::SplitHCursor
                                                                       : Qt::SplitVCursor);
        return;
    }
    canvas->setCursor(nearest->testFlag(QwtPlotCursor::Selectable) ? Qt::PointingHandCursor
                                                                   : Qt::ArrowCursor);
}

// Swallows only the press that starts a drag; other events go on to the canvas.
bool CursorEditor::eventFilter(QObject* watched, QEvent* event)
{
    QwtPlot* p = plot();
    if (!p || watched != p->canvas())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF point = mouse->localPos();
        updateMouseShape(point);
        bool dragging = false;
        if (mouse->buttons() == Qt::LeftButton) {
            m_pressedCursor = nullptr;
            dragging = beginDrag(point);
            // With nothing selected the filter is empty, so any cursor can become the pressed one.
            // With a selection, a press on an unselected cursor leaves m_pressedCursor null, which
            // emitClick() accepts.
            const QList<QwtPlotCursor*> hits = cursorsAt(point, m_selection);
            if (!hits.isEmpty())
                m_pressedCursor = hits.first();
        }
        m_pressedButtons |= mouse->button();
        m_moved = false;
        return dragging;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::MouseButton button = mouse->button();
        // Counts as a click only if no move came since the press. A double click isn't noted in
        // m_pressedButtons, so the release after it gives no further click.
        if (((m_pressedButtons & button) || (button == Qt::NoButton && !m_pressedButtons)) &&
            !m_moved)
            emitClick(mouse->localPos(), button);
        m_pressedButtons &= ~Qt::MouseButtons(button);
        if (m_draggedCursor && m_moved)
            endDrag();
        updateMouseShape(mouse->localPos());
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_enabled)
            emit doubleClick(idsOf(cursorsAt(mouse->localPos(), {})), mouse->button());
        updateMouseShape(mouse->localPos());
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_moved = true;
        // m_moved is set by hovering too; a cursor moves only with a button held and a drag begun.
        if (m_pressedButtons && m_enabled && m_draggedCursor && m_overlay) {
            const int axis = m_draggedCursor->cursorAxis();
            const bool vertical = m_draggedCursor->testFlag(QwtPlotCursor::Vertical);
            const double pixel = vertical ? mouse->localPos().x() : mouse->localPos().y();
            moveCursor(m_draggedCursor, p->invTransform(axis, int(pixel)));
        }
        updateMouseShape(mouse->localPos());
        return false;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void CursorEditor::emitClick(const QPointF& point, Qt::MouseButton button)
{
    if (!m_enabled)
        return;
    const QList<QwtPlotCursor*> hits = cursorsAt(point, {});
    // A release over another cursor than the pressed one is no click on it.
    if (!hits.isEmpty() && m_pressedCursor && hits.first() != m_pressedCursor)
        return;
    // A click beside all cursors is reported too, with an empty list.
    emit click(idsOf(hits), button);
}

bool CursorEditor::beginDrag(const QPointF& point)
{
    // The check for an empty selection is needed: as a filter it would match every cursor and drag
    // an unselected one.
    if (!m_enabled || m_selection.isEmpty())
        return false;
    const QList<QwtPlotCursor*> hits = cursorsAt(point, m_selection);
    if (hits.isEmpty())
        return false;
    m_draggedCursor = hits.first();
    // Hides the whole selection, not just the dragged cursor, since the overlay paints all of it.
    setCursorsVisible(false);
    ensureOverlay();
    return true;
}

// Needs both a dragged cursor and an overlay, otherwise it does nothing. The drag state is cleared
// before the signal, so a slot that calls back into the editor finds no drag under way.
void CursorEditor::endDrag()
{
    if (!m_draggedCursor || !m_overlay)
        return;
    QwtPlotCursor* dragged = m_draggedCursor;
    m_draggedCursor = nullptr;
    m_pressedCursor = nullptr;
    setCursorsVisible(true);
    delete m_overlay.data();
    if (dragged->plotCursor())
        emit cursorMovementFinished(dragged->plotCursor()->id());
}

void CursorEditor::ensureOverlay()
{
    if (m_overlay)
        return;
    m_overlay = new Overlay(plot()->canvas(), this);
    m_overlay->updateOverlay();
    m_overlay->show();
}

// Shows or hides the selected cursors in the plot. The canvas keeps its painted content in a
// backing store, which must be invalidated or the update would bring back the old picture. Only
// the selection's region is repainted, and only if it touches the canvas.
void CursorEditor::setCursorsVisible(bool on)
{
    if (m_selection.isEmpty())
        return;
    for (QwtPlotCursor* cursor : qAsConst(m_selection))
        cursor->setVisible(on);
    QWidget* canvas = plot()->canvas();
    if (auto* plotCanvas = qobject_cast<QwtPlotCanvas*>(canvas))
        plotCanvas->invalidateBackingStore();
    const QRegion region = selectionRegion();
    if (region.boundingRect().intersects(canvas->rect()))
        canvas->update(region);
}

QRegion CursorEditor::selectionRegion() const
{
    QRegion region;
    for (QwtPlotCursor* cursor : m_selection)
        region += cursor->repaintRegion();
    return region;
}

// Calls draw() directly, so the cursors appear on the overlay although they are hidden in the
// plot. Saving and restoring the painter keeps one cursor's settings from reaching the next.
void CursorEditor::drawSelection(QPainter* painter) const
{
    const QwtPlot* p = plot();
    if (!p)
        return;
    const QRectF canvasRect = p->canvas()->contentsRect();
    for (QwtPlotCursor* cursor : m_selection) {
        painter->save();
        cursor->draw(painter, p->canvasMap(cursor->xAxis()), p->canvasMap(cursor->yAxis()),
                     canvasRect);
        painter->restore();
    }
}

// Clamps the value to the axis range, narrowed by the cursors on the same axis. On an axis from 0
// to 10 with enclosed cursors at 3 and 7, a minimum cursor may go from 0 to 3 and a maximum cursor
// from 7 to 10; a minimum cursor moved to 5 ends at 3.
void CursorEditor::moveCursor(QwtPlotCursor* cursor, double value)
{
    const int axis = cursor->cursorAxis();
    const QwtInterval interval = plot()->axisInterval(axis);
    const double min = interval.minValue();
    const double max = interval.maxValue();
    double lower = min;
    double upper = max;
    const QwtInterval& span = m_spans.at(axis);
    const Limit& limit = m_limits.at(axis);
    switch (cursor->cursorType()) {
    case MinimumCursor:
        if (span.isValid())
            upper = std::min(max, span.minValue());
        break;
    case MaximumCursor:
        if (span.isValid())
            lower = std::max(span.maxValue(), min);
        break;
    case EnclosedCursor:
        if (limit.flags & HasLowerLimit)
            lower = std::max(limit.lower, min);
        if (limit.flags & HasUpperLimit)
            upper = std::min(max, limit.upper);
        break;
    default:
        break;
    }
    // With lower = 8 and upper = 2, a value of 5 becomes 2 here and then 8. The negated comparison
    // below also turns NaN into the lower bound.
    double v = value > upper ? upper : value;
    // When the bounds cross, the lower one wins.
    if (!(v > lower))
        v = lower;
    cursor->setCursorValue(v);
    if (cursor->plotCursor())
        emit cursorMoved(cursor->plotCursor()->id());
    // Comes after cursorMoved, so what directly connected slots change on selected cursors is
    // painted as well.
    if (m_overlay)
        m_overlay->updateOverlay();
}

// Starts over from the plot's items, since a span can't shrink by removing one value. Enclosed
// cursors at 4 and 7 give first [4, 4], then [4, 7]. An axis without any keeps an invalid
// interval, which moveCursor() ignores.
void CursorEditor::recomputeSpans()
{
    QList<QwtInterval> spans;
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        spans.append(QwtInterval());
    for (QwtPlotItem* item : plot()->itemList(QwtPlotCursor::Rtti)) {
        auto* cursor = static_cast<QwtPlotCursor*>(item);
        if (cursor->cursorType() != EnclosedCursor || cursor->isParked())
            continue;
        QwtInterval& span = spans[cursor->cursorAxis()];
        const double v = cursor->cursorValue();
        span = span.isValid() ? span.extend(v) : QwtInterval(v, v);
    }
    m_spans = spans;
}

// All eight shortcuts end here; the sender's key finds the row that says how to step. Left and
// Right act only on a vertical current cursor, Up and Down only on a horizontal one.
void CursorEditor::onCursorShortcut()
{
    auto* shortcut = qobject_cast<QShortcut*>(sender());
    if (!m_enabled || !m_currentCursor || !shortcut)
        return;
    const Shortcut* row = nullptr;
    for (const Shortcut& candidate : qAsConst(m_shortcuts)) {
        if (candidate.key.matches(shortcut->key()) == QKeySequence::ExactMatch) {
            row = &candidate;
            break;
        }
    }
    if (!row)
        return;
    QwtPlotCursor* cursor = m_currentCursor;
    const bool movesVertical = row->stepCode & MovesVertical;
    if (movesVertical != cursor->testFlag(QwtPlotCursor::Vertical))
        return;

    const int axis = cursor->cursorAxis();
    const bool decrease = row->stepCode & (DecreaseX | DecreaseY);
    const double c = cursor->cursorValue();
    double target;
    if (row->stepCode & ToNextTick) {
        const QwtScaleDiv& div = plot()->axisScaleDiv(axis);
        // The three lists are joined one after the other, so they need sorting before the binary
        // searches.
        QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick) +
                              div.ticks(QwtScaleDiv::MediumTick) +
                              div.ticks(QwtScaleDiv::MinorTick);
        std::sort(ticks.begin(), ticks.end());
        const double spacing = ticks.size() < 2 ? 0.0 : std::fabs(ticks.at(1) - ticks.at(0));
        // For ticks 0, 5 and 10, a cursor at 7 goes down to 5 or up to 10, and one standing on 5
        // goes to 0 or 10, never staying put. Up from 10 there is no tick left, so the target is
        // 10 + 5 = 15, which moveCursor() cuts to the axis range.
        if (decrease) {
            auto it = std::lower_bound(ticks.begin(), ticks.end(), c);
            target = it == ticks.begin() ? c - spacing : *(it - 1);
        } else {
            auto it = std::upper_bound(ticks.begin(), ticks.end(), c);
            target = it == ticks.end() ? c + spacing : *it;
        }
    } else {
        const QwtScaleMap map = plot()->canvasMap(axis);
        // The width of one pixel in axis units; the sign is dropped because an axis may run
        // against the pixel direction.
        const double pixel = std::fabs(map.invTransform(1.0) - map.invTransform(0.0));
        target = decrease ? c - pixel : c + pixel;
    }

    // The first call repaints the region the cursors leave, the second the region they have moved
    // to, so the order around moveCursor() matters.
    setCursorsVisible(false);
    ensureOverlay();
    moveCursor(cursor, target);
    setCursorsVisible(true);
    delete m_overlay.data();

    if (cursor->plotCursor())
        m_keyboardMovedIds.insert(cursor->plotCursor()->id());
    // Each step restarts the 500 ms, so a held key reports its end only after the last step.
    m_finishTimer->start(500);
}

void CursorEditor::onItemAttached(QwtPlotItem* item, bool attached)
{
    if (!item || item->rtti() != QwtPlotCursor::Rtti)
        return;
    auto* cursor = static_cast<QwtPlotCursor*>(item);
    // A detached cursor may be deleted next: even a disabled editor must let go of it.
    if (!m_enabled && attached)
        return;
    // What deselecting would change; thousands of event cursors come and go at once.
    if (m_draggedCursor || cursor == m_currentCursor || m_selection.contains(cursor))
        deselectCursorItems({cursor});
    // This pointer is only compared; clearing it keeps a later cursor at the same address from
    // passing for the pressed one.
    if (m_pressedCursor == cursor)
        m_pressedCursor = nullptr;
    if (m_enabled)
        applyLimits(cursor, attached);
}

// The flag decides whether a limit counts, because 0.0 is also a valid limit. Each side holds one
// value per axis, the one set last.
void CursorEditor::setLimit(Limit& limit, int flag, bool on, double value)
{
    const double stored = on ? value : 0.0;
    if (flag == HasLowerLimit)
        limit.lower = stored;
    else
        limit.upper = stored;
    limit.flags = on ? (limit.flags | flag) : (limit.flags & ~flag);
}

// The set is copied and emptied before the signals, so ids that slots add wait for the next
// timeout. A timeout with no ids emits nothing.
void CursorEditor::onFinishMovementTimer()
{
    const QSet<int> ids = m_keyboardMovedIds;
    m_keyboardMovedIds.clear();
    for (int id : ids)
        emit cursorMovementFinished(id);
}
