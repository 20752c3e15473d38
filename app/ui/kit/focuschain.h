#pragma once

#include <QWidget>

// The widget outside `page` that Tab reaches just before it, so that parts made later can be put
// back where Tab would have reached them; null where nothing outside comes before the page (a
// page alone in its window, whose parts then keep the same round).
inline QWidget* focusBefore(QWidget* page)
{
    QWidget* before = page->previousInFocusChain();
    while (before != page && !page->isAncestorOf(before) && before->focusPolicy() == Qt::NoFocus)
        before = before->previousInFocusChain();
    return before == page || page->isAncestorOf(before) ? nullptr : before;
}
