// The cursor half of AbstractPlotWidget: adding, selecting, pairing and styling cursors and
// keeping the cursor items in step with their models without replotting the whole plot.
#include "plots/abstractplotwidget.h"

#include "plots/cursoreditor.h"
#include "plots/qwtplotcursor.h"
#include "plots/qwtplotex.h"

#include <QSet>
#include <QWheelEvent>
#include <QWidget>
#include <QtDebug>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

#include <cmath>

namespace {

const char tag[] = "[AbstractPlotWidget]:";

} // namespace

// Restyles and replots the whole cursor set after the attempt, also when the cursor was refused.
// For many cursors the list overload needs one such pass instead of one per cursor.
bool AbstractPlotWidget::addCursor(PlotCursor* cursor, CursorType type, bool isAlignLeftAxis)
{
    if (!cursor) {
        qWarning() << tag << Q_FUNC_INFO << "Cursor instance is 0!";
        return false;
    }
    const bool ok = addCursorIntern(cursor, type, isAlignLeftAxis);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return ok;
}

// A null or refused cursor makes the result false but does not stop the loop, so the rest of the
// list is still added. An id in skipIds is passed over without counting as a failure.
bool AbstractPlotWidget::addCursor(const PlotCursorPairList& cursors, bool isAlignLeftAxis,
                                   const QSet<int>& skipIds, bool refresh)
{
    bool ok = true;
    for (int i = 0; i < cursors.size(); ++i) {
        PlotCursor* cursor = cursors.at(i).first;
        if (!cursor) {
            qWarning() << tag << Q_FUNC_INFO << "Cursor instance at index" << i << "is 0!";
            ok = false;
            continue;
        }
        if (skipIds.contains(cursor->id()))
            continue;
        // The refresh repaints what the cursors cover, once for all.
        if (!addCursorIntern(cursor, cursors.at(i).second, isAlignLeftAxis, false))
            ok = false;
    }
    // Without the refresh the new items have neither the settings' pen and label font nor a
    // repaint yet; refreshCursors brings both.
    if (refresh)
        refreshCursors();
    return ok;
}

void AbstractPlotWidget::refreshCursors()
{
    // Passing AllChanges gets past the handler's early return, which leaves when nothing but the
    // selection tolerance changed.
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
}

// The order matters: refuse first, then take a parked item or make one, then set axes, position
// and label, and attach last. Since the refusals come before a parked item is taken, a refused
// cursor leaves the parked items and the shown set as they were.
bool AbstractPlotWidget::addCursorIntern(PlotCursor* cursor, CursorType type, bool isAlignLeftAxis,
                                         bool repaint)
{
    const int id = cursor->id();
    if (m_cursors.contains(id)) {
        qWarning() << tag << Q_FUNC_INFO << "Cursor with id" << id << "already present!";
        return false;
    }
    // At most one minimum and one maximum cursor can be shown. Their pointers are cleared when the
    // item is removed or the whole set is taken off, which makes room for a new one.
    if (type == MinimumCursor && m_minimumCursor) {
        qWarning() << tag << Q_FUNC_INFO << "Only one minimum cursor can be defined!";
        return false;
    }
    if (type == MaximumCursor && m_maximumCursor) {
        qWarning() << tag << Q_FUNC_INFO << "Only one maximum cursor can be defined!";
        return false;
    }

    // Taking the item out of the map also saves it from the queued purge, which deletes whatever
    // is still parked. The result is null when nothing is parked for this cursor.
    QwtPlotCursor* item = m_parkedCursors.take(cursor);
    // The map is keyed by a bare address, which a new cursor can get after an old one was deleted.
    // So the item must still refer to this very cursor, and have the requested type, to be used
    // again.
    if (item && (item->plotCursor() != cursor || item->cursorType() != type)) {
        deleteCursorItem(item);
        item = nullptr;
    }
    const bool reused = item != nullptr;
    // A parked item keeps its place while the cursors come back in the order they had; the
    // first that does not (or a new one) enters behind all, and so does every later one.
    bool keepsPlace = false;
    // Example: parked ranks 0, 1, 2 come back in the order 0, 2, 1. Rank 0 is above -1 and stays,
    // 2 is above 0 and stays, 1 is not above 2 and is detached, to be attached again further down.
    // From then on m_placesKept is false and later items are detached and attached too.
    if (reused && item->plot() == m_plot) {
        const int rank = item->parkedRank();
        keepsPlace = m_placesKept && rank > m_keptRank;
        if (keepsPlace)
            m_keptRank = rank;
        else
            item->detach();
    }
    if (reused)
        item->setParkedRank(-1);
    // This also covers a new item and a parked one that was outside the plot. Once such an item
    // has entered at the end, a later one that kept its old place would lie before it, and the
    // order of adding would be lost.
    if (!keepsPlace)
        m_placesKept = false;
    // The defaults are restored before colour, axes, position and label are set below, so that
    // they cannot undo them.
    if (reused) {
        item->setParked(false);
        item->restoreDefaults();
    } else {
        item = new QwtPlotCursor(cursor, type, QString());
    }
    // Unselected cursors lie below the data items.
    item->setZ(19);
    // The item is in the map before it is attached, so a lookup by id already finds it while the
    // editor is being told about it.
    m_cursors.insert(id, item);
    // An unset settings colour leaves the item's own.
    if (m_cursorSettings->color().isValid())
        item->setColor(m_cursorSettings->color());
    // The axes go first: attaching announces the item to the cursor editor, which reads them.
    item->setAxes(QwtPlot::xBottom, isAlignLeftAxis ? QwtPlot::yLeft : QwtPlot::yRight);
    item->syncFromPlotCursor();
    // Before attaching: a detached item has no old label area to remember for a repaint.
    if (!cursor->label().isEmpty() || !item->labelTemplate().text().isEmpty()) {
        // Only the text of the template is exchanged; its colour and other properties stay. This
        // also runs when the new label is empty but the item still holds a text, which is cleared
        // that way.
        QwtText text = item->labelTemplate();
        text.setText(cursor->label());
        item->setLabelTemplate(text);
    }
    // A kept item never left the plot, and Qwt's attach() returns at once for an item that is
    // already in the same plot, so the editor has to be told directly.
    if (keepsPlace)
        // What attaching tells the editor.
        m_cursorEditor->onItemAttached(item, true);
    else
        item->attach(m_plot);
    if (type == MinimumCursor)
        m_minimumCursor = item;
    else if (type == MaximumCursor)
        m_maximumCursor = item;

    // A reused item kept its connections while it was parked; connecting again would run each
    // handler twice per signal. The relay is the context object, so one disconnect call for the
    // cursor and the relay ends both connections.
    if (!reused) {
        connect(cursor, &PlotCursor::labelChanged, m_cursorRelay,
                [this, id] { onCursorLabelChanged(id); });
        connect(cursor, &PlotCursor::positionChanged, m_cursorRelay,
                [this, id] { onCursorPositionChanged(id); });
    }

    if (repaint) {
        updateCanvasRegion(item->repaintRegion());
    }

    // The cursor has no partner at this point, so its label is placed as a lone one's. A later
    // pairing moves it with the restyle that follows.
    updateCursorLabelPosition(id);
    return true;
}

bool AbstractPlotWidget::removeCursor(int id)
{
    // Unpairing comes before the removal because it may rebuild the selection, which looks the
    // items up in m_cursors. The refresh after it restyles the former partner as a lone cursor.
    unpairCursor(id);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    QwtPlotCursor* item = m_cursors.value(id, nullptr);
    if (!item)
        return false;
    // The region is taken while the item still exists; once it is deleted, the area it covered can
    // no longer be asked for.
    const QRegion region = cursorsRegion() + item->repaintRegion();
    removeCursorIntern(id, item);
    updateCanvasRegion(region);
    return true;
}

// Unpairs, collects the region, deletes, and then repaints and restyles once for the whole list.
// An id without an item makes the result false while the others still go; an id listed twice
// counts as missing the second time.
bool AbstractPlotWidget::removeCursors(const QList<int>& ids)
{
    bool ok = true;
    for (int id : ids)
        unpairCursor(id);
    const QRegion region = cursorsRegion();
    for (int id : ids) {
        QwtPlotCursor* item = m_cursors.value(id, nullptr);
        if (!item) {
            ok = false;
            continue;
        }
        removeCursorIntern(id, item);
    }
    updateCanvasRegion(region);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return ok;
}

bool AbstractPlotWidget::removeCursors(const QList<int>& ids, bool refresh)
{
    if (refresh)
        return removeCursors(ids);
    bool ok = true;
    QList<int> partners;
    // The partner is read before unpairing, which erases it. Example: 3 and 4 are a pair and both
    // are in ids. At 3 the partner 4 is recorded; at 4 there is no pair left, so nothing is added.
    for (int id : ids) {
        const int partner = partnerOf(id);
        if (unpairCursor(id))
            partners.append(partner);
    }
    QRegion region;
    for (int id : ids) {
        QwtPlotCursor* item = m_cursors.value(id, nullptr);
        if (!item) {
            ok = false;
            continue;
        }
        // An item that is hidden or outside the plot has no picture to wipe off. The area is
        // collected before the next step deletes the item.
        if (item->plot() && item->isVisible())
            region += item->repaintRegion();
        removeCursorIntern(id, item);
    }
    // A partner that stays is restyled alone: its label sits as an unpaired one's.
    QList<int> alone;
    for (int id : qAsConst(partners)) {
        // This runs after the removals, so in the example above 4 has already left m_cursors and
        // is not restyled.
        if (m_cursors.contains(id))
            alone.append(id);
    }
    if (!alone.isEmpty())
        refreshCursors(alone);
    if (!region.isEmpty()) {
        updateCanvasRegion(region);
    }
    return ok;
}

// Deletes the item, so the caller must have taken its repaint region before. The caller must also
// have unpaired the id, for m_cursorPairs is not touched here.
void AbstractPlotWidget::removeCursorIntern(int id, QwtPlotCursor* item)
{
    m_cursors.remove(id);
    m_selectedCursors.remove(id);
    // Ends what connects this cursor to the relay and leaves its other receivers alone. Without a
    // cursor there is nothing to do: Qt ends the connections of a destroyed object itself.
    if (PlotCursor* cursor = item->plotCursor()) {
        disconnect(cursor, nullptr, m_cursorRelay, nullptr);
    }
    if (item == m_minimumCursor)
        m_minimumCursor = nullptr;
    if (item == m_maximumCursor)
        m_maximumCursor = nullptr;
    item->detach();
    delete item;
}

void AbstractPlotWidget::removeAllCursors()
{
    // Deselecting reports each selected cursor through its item in m_cursors, so it has to happen
    // before that map is cleared.
    deselectAllCursors();
    // A view model that reports a new cursor set takes the old one off first; mostly the new
    // set holds the same cursors, whose items are kept for it until the next event. Attached
    // ones stay attached, hidden: thousands of event cursors would otherwise leave and enter the
    // plot one by one.
    // Every cursor item in the plot is either parked or one of m_cursors.
    m_parkedCursors.reserve(m_parkedCursors.size() + m_cursors.size());
    int rank = 0;
    // This is a copy of the plot's list, because deleting an item detaches it and so changes the
    // list in the plot.
    const QwtPlotItemList attached = m_plot->itemList();
    for (QwtPlotItem* plotItem : attached) {
        if (plotItem->rtti() != QwtPlotCursor::Rtti)
            continue;
        auto* item = static_cast<QwtPlotCursor*>(plotItem);
        // An item still parked from an earlier call only gets a new rank. The ranks are counted
        // from 0 over old and new parked items together, so they stay comparable when the set is
        // taken off twice before the purge runs.
        if (!item->isParked()) {
            PlotCursor* cursor = item->plotCursor();
            if (!cursor || m_parkedCursors.contains(cursor)) {
                deleteCursorItem(item);
                continue;
            }
            item->setParked(true);
            item->setVisible(false);
            // What detaching tells the editor.
            m_cursorEditor->onItemAttached(item, false);
            m_parkedCursors.insert(cursor, item);
        }
        item->setParkedRank(rank++);
    }
    for (QwtPlotCursor* item : qAsConst(m_cursors)) {
        if (item->plot())
            continue;
        PlotCursor* cursor = item->plotCursor();
        if (cursor && !m_parkedCursors.contains(cursor))
            m_parkedCursors.insert(cursor, item);
        else
            deleteCursorItem(item);
    }
    m_keptRank = -1;
    m_placesKept = true;
    // One queued purge serves several removals in a row; the flag is cleared when it runs. Cursors
    // shown again before that have taken their items out of the map, and the purge deletes the
    // rest.
    if (!m_parkedCursors.isEmpty() && !m_parkedPurgeQueued) {
        m_parkedPurgeQueued = true;
        QMetaObject::invokeMethod(this, &AbstractPlotWidget::purgeParkedCursors,
                                  Qt::QueuedConnection);
    }
    m_minimumCursor = nullptr;
    m_maximumCursor = nullptr;
    m_cursors.clear();
    // Pairs are not parked: a set shown anew comes back unpaired even where its items are reused,
    // and the caller has to pair it again.
    m_cursorPairs.clear();
    replot();
}

// Unlike removeCursorIntern, this leaves the maps and the minimum and maximum pointers alone;
// keeping those in step is the callers' share.
void AbstractPlotWidget::deleteCursorItem(QwtPlotCursor* item)
{
    if (PlotCursor* cursor = item->plotCursor()) {
        disconnect(cursor, nullptr, m_cursorRelay, nullptr);
    }
    item->detach();
    delete item;
}

void AbstractPlotWidget::purgeParkedCursors()
{
    // Cleared first, so that a removeAllCursors from here on queues a purge of its own.
    m_parkedPurgeQueued = false;
    const QList<QwtPlotCursor*> items = inPlotOrder(m_parkedCursors.values());
    // The map is emptied before the deletions, so it does not hold pointers to deleted items while
    // they run.
    m_parkedCursors.clear();
    for (QwtPlotCursor* item : items)
        deleteCursorItem(item);
}

// One walk over the plot's list with a set lookup for each item keeps the cost linear, where a
// search per wanted item would multiply both counts. Items outside the plot have no place in that
// list and are appended at the end, so none is lost.
QList<QwtPlotCursor*> AbstractPlotWidget::inPlotOrder(const QList<QwtPlotCursor*>& items) const
{
    const QSet<QwtPlotCursor*> wanted(items.cbegin(), items.cend());
    QList<QwtPlotCursor*> ordered;
    ordered.reserve(items.size());
    for (QwtPlotItem* plotItem : m_plot->itemList(QwtPlotCursor::Rtti)) {
        auto* item = static_cast<QwtPlotCursor*>(plotItem);
        if (wanted.contains(item))
            ordered.append(item);
    }
    for (QwtPlotCursor* item : items) {
        if (!item->plot())
            ordered.append(item);
    }
    return ordered;
}

void AbstractPlotWidget::selectCursor(int id, bool selectPair)
{
    if (!m_cursors.contains(id)) {
        qWarning() << tag << Q_FUNC_INFO << "Cursor" << id << "does not exist!";
        return;
    }
    // The stored value is the primary flag, not mere membership. A cursor selected as somebody's
    // partner gives false here and is therefore selected anew, this time as the primary one.
    if (m_selectedCursors.value(id, false))
        return;
    deselectAllCursors();
    selectIntern(id, selectPair, true);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
}

void AbstractPlotWidget::selectIntern(int id, bool selectPair, bool primary)
{
    QwtPlotCursor* item = m_cursors.value(id, nullptr);
    if (!item)
        return;
    // A cursor that is not selectable gets neither an entry nor a signal, but its partner is still
    // tried below.
    if (item->testFlag(QwtPlotCursor::Selectable)) {
        // Items with a higher z are drawn later, so 22 puts a selected cursor above the unselected
        // ones at 19.
        item->setZ(22);
        m_selectedCursors.insert(id, primary);
        if (item->plotCursor())
            emit cursorSelected(id, primary);
        // A cursor that cannot be moved is still selected and reported; it is just not handed to
        // the editor.
        if (item->testFlag(QwtPlotCursor::Movable))
            m_cursorEditor->selectCursorItem(item, primary);
    }
    // The partner is selected as the secondary one and with selectPair false. Pairs are stored in
    // both directions, so passing true would send the recursion back and forth between the two
    // without end.
    if (selectPair && m_cursorPairs.contains(id))
        selectIntern(m_cursorPairs.value(id), false, false);
}

void AbstractPlotWidget::deselectAllCursors()
{
    // The ids are copied because the loop emits signals. The map is cleared only after the loop,
    // so a directly connected slot of cursorDeselected still finds the cursor among the selected
    // ones.
    const QList<int> ids = m_selectedCursors.keys();
    for (int id : ids) {
        if (QwtPlotCursor* item = m_cursors.value(id, nullptr)) {
            item->setZ(19);
            cursorItemDeselected(item);
        }
    }
    m_selectedCursors.clear();
    m_cursorEditor->deselectCursorItems(QSet<QwtPlotCursor*>());
}

void AbstractPlotWidget::clearCursorSelection()
{
    deselectAllCursors();
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
}

// Takes a general plot item, so the rtti test has to come before the cast. An item whose cursor is
// gone has no id to report and stays silent.
void AbstractPlotWidget::cursorItemDeselected(QwtPlotItem* item)
{
    if (!item || item->rtti() != QwtPlotCursor::Rtti)
        return;
    if (PlotCursor* cursor = static_cast<QwtPlotCursor*>(item)->plotCursor())
        emit cursorDeselected(cursor->id());
}

bool AbstractPlotWidget::isCursorSelected(int id, bool* primary) const
{
    const auto it = m_selectedCursors.constFind(id);
    if (it == m_selectedCursors.constEnd())
        return false;
    // Written only for a selected cursor; otherwise the caller's variable keeps its value.
    if (primary)
        *primary = it.value();
    return true;
}

// Both cursors must be shown and share axis and orientation, as their labels are placed by
// comparing their values. Nothing is restyled here: the callers do that once, after their last
// pair.
bool AbstractPlotWidget::pairCursorIntern(int first, int second)
{
    if (first == second) {
        qWarning() << tag << Q_FUNC_INFO << "Cursor" << first << "can't be paired with itself!";
        return false;
    }
    QwtPlotCursor* a = m_cursors.value(first, nullptr);
    if (!a) {
        qWarning() << tag << Q_FUNC_INFO << "Cursor" << first << "does not exist!";
        return false;
    }
    QwtPlotCursor* b = m_cursors.value(second, nullptr);
    if (!b) {
        qWarning() << tag << Q_FUNC_INFO << "Cursor" << second << "does not exist!";
        return false;
    }
    unpairCursor(first);
    const bool sameOrientation =
        a->testFlag(QwtPlotCursor::Vertical) == b->testFlag(QwtPlotCursor::Vertical);
    if (!sameOrientation || a->cursorAxis() != b->cursorAxis()) {
        qWarning() << tag << Q_FUNC_INFO << "Cursors" << first << second
                   << "must have same axis and orientation!";
        return false;
    }
    // A cursor can have one partner only; the second's old pair ends too.
    unpairCursor(second);
    // Stored in both directions, so that partnerOf, unpairCursor and the label placement work from
    // either cursor.
    m_cursorPairs.insert(first, second);
    m_cursorPairs.insert(second, first);
    // If either one was selected, the selection is rebuilt for the new pair with first as its
    // primary cursor, even when it was second that had been selected.
    if (m_selectedCursors.contains(first) || m_selectedCursors.contains(second)) {
        deselectAllCursors();
        selectIntern(first, true, true);
    }
    return true;
}

bool AbstractPlotWidget::pairCursor(int first, int second)
{
    const bool ok = pairCursorIntern(first, second);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return ok;
}

bool AbstractPlotWidget::pairCursors(const QList<QPair<int, int>>& pairs)
{
    bool ok = true;
    // The call stands to the left of the && so that it still runs after an earlier pair has
    // failed.
    for (const auto& pair : pairs)
        ok = pairCursorIntern(pair.first, pair.second) && ok;
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return ok;
}

bool AbstractPlotWidget::pairCursors(const QList<QPair<int, int>>& pairs, bool refresh)
{
    if (refresh)
        return pairCursors(pairs);
    bool ok = true;
    for (const auto& pair : pairs)
        ok = pairCursorIntern(pair.first, pair.second) && ok;
    return ok;
}

bool AbstractPlotWidget::unpairCursor(int id)
{
    if (!m_cursorPairs.contains(id))
        return false;
    // Both directions are erased together; a one-sided entry would leave the other cursor with a
    // partner that no longer knows it.
    const int partner = m_cursorPairs.take(id);
    m_cursorPairs.remove(partner);
    // The primary cursor of the old pair stays selected alone. Example: 3 is primary, 4 secondary,
    // and 4 is unpaired. The first test gives false for 4, the second gives true for 3, so 3 is
    // selected again without 4.
    if (m_selectedCursors.value(id, false)) {
        deselectAllCursors();
        selectIntern(id, false, true);
    } else if (m_selectedCursors.value(partner, false)) {
        deselectAllCursors();
        selectIntern(partner, false, true);
    }
    return true;
}

int AbstractPlotWidget::partnerOf(int id) const
{
    // A cursor without a partner is its own: for an unpaired 7 the result is 7. Callers that need
    // a real partner have to compare.
    return m_cursorPairs.value(id, id);
}

QwtPlotCursor* AbstractPlotWidget::cursorItem(int id) const
{
    return m_cursors.value(id, nullptr);
}

double AbstractPlotWidget::cursorPosition(int id, bool* ok) const
{
    QwtPlotCursor* item = m_cursors.value(id, nullptr);
    // A cursor may well stand at 0.0, so ok is what tells a missing cursor from one at zero.
    if (ok)
        *ok = item != nullptr;
    return item ? item->cursorValue() : 0.0;
}

// This setter and those below change the item, not its PlotCursor, and then refresh, since
// restyleCursorItem is what turns overrides into pen and label. Each refresh goes over the whole
// set, so the list overloads are the cheaper way for many cursors.
bool AbstractPlotWidget::setCursorColor(int id, const QColor& color)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    item->setColor(color);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

bool AbstractPlotWidget::setCursorLabelColor(int id, const QColor& color)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    QwtText text = item->labelTemplate();
    text.setColor(color);
    item->setLabelTemplate(text);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

// The text is set on the item alone, so the next labelChanged of the cursor replaces it with the
// cursor's own label.
bool AbstractPlotWidget::setCursorLabel(int id, const QString& label)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    QwtText text = item->labelTemplate();
    text.setText(label);
    item->setLabelTemplate(text);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

bool AbstractPlotWidget::setCursorLabelVisible(int id, bool visible)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    // This override goes before the selection. Without it a label shows only while its cursor is
    // selected; with it the given value holds in both states.
    item->setAttribute(QwtPlotCursor::LabelVisibleAttribute, visible);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

bool AbstractPlotWidget::setCursorWidth(int id, int width)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    // A width of -1 takes the override off, and the settings' size counts again. The override
    // shows only on an unselected cursor, for selected ones take their widths from the settings.
    if (width == -1)
        item->removeAttribute(QwtPlotCursor::PenWidthAttribute);
    else
        item->setAttribute(QwtPlotCursor::PenWidthAttribute, width);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

bool AbstractPlotWidget::setCursorStyle(int id, Qt::PenStyle style)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    // NoPen means no override, so the settings' style returns; it does not hide the line.
    if (style == Qt::NoPen)
        item->removeAttribute(QwtPlotCursor::PenStyleAttribute);
    else
        item->setAttribute(QwtPlotCursor::PenStyleAttribute, int(style));
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

bool AbstractPlotWidget::setCursorStyle(const QList<int>& ids, Qt::PenStyle style)
{
    bool ok = true;
    for (int id : ids) {
        QwtPlotCursor* item = cursorItem(id);
        if (!item) {
            ok = false;
            continue;
        }
        if (style == Qt::NoPen)
            item->removeAttribute(QwtPlotCursor::PenStyleAttribute);
        else
            item->setAttribute(QwtPlotCursor::PenStyleAttribute, int(style));
    }
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return ok;
}

bool AbstractPlotWidget::setCursorMovable(int id, bool movable)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    // The editor was given the selected item according to its old flag. Ending the selection
    // first, a partner's included, keeps the editor from holding an item whose flag has changed.
    if (m_selectedCursors.contains(id))
        deselectAllCursors();
    item->setFlag(QwtPlotCursor::Movable, movable);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

bool AbstractPlotWidget::setCursorSelectable(int id, bool selectable)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    // Deselected before the flag changes, so that a cursor made unselectable is not left in the
    // selection.
    if (m_selectedCursors.contains(id))
        deselectAllCursors();
    item->setFlag(QwtPlotCursor::Selectable, selectable);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

bool AbstractPlotWidget::setCursorSelectable(const QList<int>& ids, bool selectable)
{
    // One refresh for the whole list: a plot of a few thousand event cursors would otherwise
    // restyle every cursor once per cursor.
    bool ok = true;
    // Collected over the loop, so the selection is ended once however many of the listed cursors
    // were selected.
    bool deselect = false;
    for (int id : ids) {
        QwtPlotCursor* item = cursorItem(id);
        if (!item) {
            ok = false;
            break;
        }
        deselect = deselect || m_selectedCursors.contains(id);
        item->setFlag(QwtPlotCursor::Selectable, selectable);
    }
    if (deselect)
        deselectAllCursors();
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return ok;
}

bool AbstractPlotWidget::setCursorVertical(int id, bool vertical)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    // The two visibility calls each repaint the cursors' areas, once around the old line and once
    // around the new one. The flag is set before the sync, so that the position is applied to the
    // new orientation.
    setCursorItemVisible(item, false);
    item->setFlag(QwtPlotCursor::Vertical, vertical);
    item->syncFromPlotCursor();
    setCursorItemVisible(item, true);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

bool AbstractPlotWidget::setCursorValueFormat(int id, int decimals, bool scaleFormat)
{
    QwtPlotCursor* item = cursorItem(id);
    if (!item)
        return false;
    // A negative number of decimals is taken as 0.
    item->setLabelFormat(qMax(decimals, 0), scaleFormat);
    onCursorSettingsChanged(CursorSettings::AllChanges, true);
    return true;
}

void AbstractPlotWidget::onCursorPositionChanged(int cursorId)
{
    QwtPlotCursor* item = cursorItem(cursorId);
    // A parked cursor keeps its connections and may still report a move, but m_cursors was cleared
    // when it was parked, so the lookup by its id ends here.
    if (!item)
        return;
    setCursorItemVisible(item, false);
    item->syncFromPlotCursor();
    setCursorItemVisible(item, true);
    m_cursorEditor->updateCursorLimits(item);
}

void AbstractPlotWidget::onCursorLabelChanged(int cursorId)
{
    QwtPlotCursor* item = cursorItem(cursorId);
    if (!item || !item->plotCursor())
        return;
    QwtText text = item->labelTemplate();
    text.setText(item->plotCursor()->label());
    item->setLabelTemplate(text);
    updateCanvasRegion(item->repaintRegion());
}

void AbstractPlotWidget::onCursorMoved(int cursorId)
{
    // The item is ahead of its cursor during the movement: the label and the signal follow the
    // item's point, and the cursor gets its value only in onCursorMovementFinished.
    updateCursorLabelPosition(cursorId);
    if (QwtPlotCursor* item = cursorItem(cursorId))
        emit cursorMoved(cursorId, item->point());
}

void AbstractPlotWidget::onCursorMovementFinished(int cursorId)
{
    QwtPlotCursor* item = cursorItem(cursorId);
    if (!item)
        return;
    // The cursor is brought up to date before the signal, so a slot that reads it finds the final
    // position.
    item->syncToPlotCursor();
    emit cursorMovementFinished(cursorId, item->point());
}

// A left click beside the cursors ends the selection, and one on a single cursor selects it with
// its partner. With several cursors under the pointer the choice is left to the receivers of
// cursorsClicked, which is emitted for other buttons too and after the selection has changed.
void AbstractPlotWidget::onCursorClicked(const QList<int>& cursorIds, Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        if (cursorIds.isEmpty()) {
            deselectAllCursors();
            onCursorSettingsChanged(CursorSettings::AllChanges, true);
        } else if (cursorIds.size() == 1) {
            selectCursor(cursorIds.first(), true);
        }
    }
    emit cursorsClicked(cursorIds, button);
}

// Whichever bits remain, all shown cursors are restyled; the bits only decide whether the editor's
// enabled state is set. The region is asked for after the restyling, when pens and labels are
// final.
void AbstractPlotWidget::onCursorSettingsChanged(CursorSettings::Changes changes, bool replot)
{
    // The tolerance reaches the editor only when the widget is built.
    changes &= ~CursorSettings::Changes(CursorSettings::SelectionToleranceChange);
    if (!changes)
        return;
    const CursorSettings& s = *m_cursorSettings;
    for (QwtPlotItem* plotItem : m_plot->itemList(QwtPlotCursor::Rtti)) {
        auto* item = static_cast<QwtPlotCursor*>(plotItem);
        // Restyling sets the visibility from the settings, so a parked item would show up again.
        if (!item->isParked())
            restyleCursorItem(item);
    }
    if (replot && qobject_cast<QwtPlotCanvas*>(m_plot->canvas())) {
        updateCanvasRegion(cursorsRegion());
    }
    if (changes & CursorSettings::EnabledChange)
        m_cursorEditor->setEnabled(s.isEnabled());
    if (replot)
        this->replot();
}

void AbstractPlotWidget::restyleCursorItem(QwtPlotCursor* item)
{
    const CursorSettings& s = *m_cursorSettings;
    item->setVisible(s.isEnabled());
    // A hidden item keeps its old pen and label; the restyle that shows it again brings them up to
    // date.
    if (!item->isVisible() || !item->plotCursor())
        return;
    const int id = item->plotCursor()->id();
    const bool selected = m_selectedCursors.contains(id);
    const bool primary = m_selectedCursors.value(id, false);

    const bool labelVisible = item->hasAttribute(QwtPlotCursor::LabelVisibleAttribute)
                                  ? item->attribute(QwtPlotCursor::LabelVisibleAttribute).toBool()
                                  : selected;
    item->setLabelFlag(QwtPlotCursor::LabelVisible, labelVisible);

    item->setLabelFont(s.labelFont());

    const Qt::PenStyle style =
        item->hasAttribute(QwtPlotCursor::PenStyleAttribute)
            ? Qt::PenStyle(item->attribute(QwtPlotCursor::PenStyleAttribute).toInt())
            : s.style();
    // The selection goes before the item's own width. With a size of 1, a primary size of 3 and an
    // override of 5, the line is 5 wide while unselected and 3 wide as the primary selection.
    int width = s.size();
    if (selected)
        width = primary ? s.primarySelectedSize() : s.secondarySelectedSize();
    else if (item->hasAttribute(QwtPlotCursor::PenWidthAttribute))
        width = item->attribute(QwtPlotCursor::PenWidthAttribute).toInt();
    // A pen written anew costs an allocation; most of thousands keep theirs.
    const QPen& current = item->linePen();
    if (current.style() != style || current.widthF() != qreal(width)) {
        QPen pen = current;
        pen.setStyle(style);
        pen.setWidth(width);
        item->setLinePen(pen);
    }
    updateCursorLabelPosition(id);
}

namespace {

// What of a cursor's drawing shows on the canvas: its line's pixel (the screen's painter rounds
// it) and its label's place and text.
struct DrawnCursor
{
    // The default value stands for a cursor that draws nothing, so two such states compare equal.
    bool shown = false;
    double line = 0.0;
    QRectF label;
    QString text;
    // A line that is NaN does not equal itself, so such a cursor counts as changed in each
    // comparison.
    bool operator==(const DrawnCursor& other) const
    {
        return shown == other.shown && line == other.line && label == other.label &&
               text == other.text;
    }
};

DrawnCursor drawnCursor(const QwtPlotCursor* item)
{
    // A null, detached, hidden or parked item leaves with this default; moveCursors relies on it
    // when there is no partner.
    DrawnCursor drawn;
    const QwtPlot* plot = item ? item->plot() : nullptr;
    if (!plot || !item->isVisible() || item->isParked())
        return drawn;
    drawn.shown = true;
    const QPointF pos(plot->canvasMap(item->xAxis()).transform(item->xValue()),
                      plot->canvasMap(item->yAxis()).transform(item->yValue()));
    // Only the coordinate across the line matters. Where pixels are rounded, a move from 100.2 to
    // 100.4 stays at 100 and needs no repaint, while one from 100.4 to 100.6 goes from 100 to 101
    // and does.
    const double line = item->lineStyle() == QwtPlotMarker::VLine ? pos.x() : pos.y();
    const QWidget* canvas = plot->canvas();
    // Where the painter does not round to whole pixels, or cannot, any move shows.
    if (canvas->devicePixelRatioF() == 1.0 && std::abs(line) < 1e9)
        drawn.line = qRound(line);
    else
        drawn.line = std::isfinite(line) ? line : std::nan("");
    // The label is compared too, since a value in its text can change while the line stays on its
    // pixel.
    if (item->testLabelFlag(QwtPlotCursor::LabelVisible)) {
        drawn.label = item->labelRect(canvas->contentsRect(), pos);
        drawn.text = item->cursorLabel().text();
    }
    return drawn;
}

} // namespace

void AbstractPlotWidget::refreshCursors(const QList<int>& ids)
{
    QRegion region;
    const auto addRegion = [&region](const QwtPlotCursor* item) {
        if (item && item->plot() && item->isVisible() && !item->isParked())
            region += item->repaintRegion();
    };
    for (int id : ids) {
        QwtPlotCursor* item = m_cursors.value(id, nullptr);
        if (!item || item->isParked())
            continue;
        // A paired cursor places its partner's label too.
        QwtPlotCursor* partner = m_cursors.value(partnerOf(id), nullptr);
        // The areas are taken before and after the restyle, because pen width and label side may
        // change and both the old and the new picture must be painted over. An unpaired cursor is
        // its own partner here, which merely adds its area twice.
        addRegion(item);
        addRegion(partner);
        restyleCursorItem(item);
        addRegion(item);
        addRegion(partner);
    }
    if (!region.isEmpty()) {
        updateCanvasRegion(region);
    }
}

void AbstractPlotWidget::moveCursors(const QList<int>& ids)
{
    QRegion region;
    for (int id : ids) {
        QwtPlotCursor* item = m_cursors.value(id, nullptr);
        if (!item || !item->plotCursor() || item->cursorValue() == item->plotCursor()->position())
            continue;
        QwtPlotCursor* partner = m_cursors.value(partnerOf(id), nullptr);
        // partnerOf returns the id itself for a lone cursor; null keeps the partner's steps from
        // working on the same item twice.
        if (partner == item)
            partner = nullptr;
        const DrawnCursor before = drawnCursor(item);
        const DrawnCursor partnerBefore = drawnCursor(partner);
        QRegion areas;
        if (before.shown)
            areas += item->repaintRegion();
        if (partnerBefore.shown)
            areas += partner->repaintRegion();
        // The label placement needs the new value, so the sync comes first. If the cursor at 10 of
        // a pair at 10 and 20 moves to 25, both labels change sides, which is why the partner's
        // picture is compared as well.
        item->syncFromPlotCursor();
        updateCursorLabelPosition(id);
        m_cursorEditor->updateCursorLimits(item);
        const DrawnCursor after = drawnCursor(item);
        // The item, its label and the editor's limits are already up to date at this point; only
        // the repaint is saved.
        if (before == after && partnerBefore == drawnCursor(partner))
            continue;
        if (after.shown)
            areas += item->repaintRegion();
        if (partner && partner->plot() && partner->isVisible())
            areas += partner->repaintRegion();
        region += areas;
    }
    if (!region.isEmpty()) {
        updateCanvasRegion(region);
    }
}

// The labels of a pair face away from each other. For vertical cursors at 10 and 20, the one at 10
// has its label on the left and the one at 20 on the right; for horizontal ones the label goes
// below at 10 and above at 20. With equal values the cursor passed in is treated as the lower one.
void AbstractPlotWidget::updateCursorLabelPosition(int cursorId)
{
    QwtPlotCursor* item = cursorItem(cursorId);
    if (!item)
        return;
    const bool vertical = item->testFlag(QwtPlotCursor::Vertical);
    // A horizontal cursor's label sits at the side of its own axis, so it is on the right only for
    // the right axis.
    const Qt::Alignment side =
        (!vertical && item->yAxis() == QwtPlot::yRight) ? Qt::AlignRight : Qt::AlignLeft;
    if (m_cursorPairs.contains(cursorId)) {
        QwtPlotCursor* partner = cursorItem(m_cursorPairs.value(cursorId));
        if (!partner)
            return;
        const bool higher = item->cursorValue() > partner->cursorValue();
        if (vertical) {
            item->setLabelAlignment((higher ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
            partner->setLabelAlignment((higher ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop);
        } else {
            item->setLabelAlignment(side | (higher ? Qt::AlignTop : Qt::AlignBottom));
            partner->setLabelAlignment(side | (higher ? Qt::AlignBottom : Qt::AlignTop));
        }
        return;
    }
    item->setLabelAlignment((vertical ? Qt::AlignLeft : side) | Qt::AlignTop);
}

void AbstractPlotWidget::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // The vertical turn goes first; the horizontal one counts only when there is no vertical part.
    const int value = delta.y() != 0 ? delta.y() : delta.x();
    // Only the direction is used, so a delta of 120 and one of 480 both move the cursors by one
    // pixel.
    const int step = value < 0 ? -1 : 1;
    const QList<int> ids = m_selectedCursors.keys();
    for (int id : ids) {
        QwtPlotCursor* item = cursorItem(id);
        if (!item || !item->plotCursor())
            continue;
        // The step is made in pixels and mapped back, so it looks the same at any zoom. On a
        // linear axis from 0 to 100 over 500 pixels one step is 0.2.
        const double pixel = item->pixelPosition() + step;
        const QwtScaleMap map = m_plot->canvasMap(item->cursorAxis());
        const double mapped = map.invTransform(pixel);
        // Only the cursor is set here; the item follows through positionChanged and
        // onCursorPositionChanged.
        item->plotCursor()->setPosition(mapped);
        emit cursorMoved(id, QPointF(mapped, mapped));
    }
    // Accepted also when no cursor is selected, so the event does not go on to the parent widget.
    event->accept();
}

void AbstractPlotWidget::setCursorItemVisible(QwtPlotCursor* item, bool visible)
{
    // The dragged cursor stays hidden on the plot; the editor paints it on its overlay.
    if (item == m_cursorEditor->draggedCursor())
        return;
    item->setVisible(visible);
    updateCanvasRegion(cursorsRegion());
}

QRegion AbstractPlotWidget::cursorsRegion() const
{
    // Beyond a few cursors the union of their areas costs more than repainting the canvas.
    constexpr int FewCursors = 32;
    // Up to 32 cursors have their areas joined; from 33 on the whole canvas is returned. Parked
    // items do not count, as they are not in m_cursors.
    if (m_cursors.size() > FewCursors)
        return QRegion(m_plot->canvas()->rect());
    QRegion region;
    for (QwtPlotItem* item : m_plot->itemList(QwtPlotCursor::Rtti)) {
        if (!static_cast<QwtPlotCursor*>(item)->isParked())
            region += static_cast<QwtPlotCursor*>(item)->repaintRegion();
    }
    return region;
}

void AbstractPlotWidget::invalidateCanvasBackingStore()
{
    if (auto* canvas = qobject_cast<QwtPlotCanvas*>(m_plot->canvas()))
        canvas->invalidateBackingStore();
}

void AbstractPlotWidget::updateCanvasRegion(const QRegion& region)
{
    QWidget* canvas = m_plot->canvas();
    // An empty region, or one whose bounding box misses the canvas, costs no repaint and leaves
    // the kept picture valid.
    if (!region.boundingRect().intersects(canvas->rect()))
        return;
    // What changed lies in the region: the rest of the kept picture stays.
    if (auto* kept = dynamic_cast<QwtPlotEx::Canvas*>(canvas)) {
        kept->updateRegion(region);
        return;
    }
    // The backing store goes first, for otherwise the canvas would fill the region from its old
    // picture.
    invalidateCanvasBackingStore();
    canvas->update(region);
}
