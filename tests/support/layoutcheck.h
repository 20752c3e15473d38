#pragma once

// What a user at the screen would find unreadable in the shown windows, found by walking the
// widget tree and comparing every text widget with the pictures of its window:
//   - a label, button, tab, column header, table cell, input or Qt Quick text whose text needs
//     more room than it has (or that shows a shortened text);
//   - a column whose header names nothing;
//   - a text font below 7/10 of the program's font;
//   - a horizontal scroll bar;
//   - a label or button whose text pixels are painted over by something else;
//   - a label or button text with a contrast below 4.5:1 against what lies behind it.
// Each fault is one line naming the widget (class, object name and text) and what is wrong.

#include <QColor>
#include <QList>
#include <QStringList>

class QWidget;

namespace GuiTest {

struct LayoutCheckOptions
{
    // Smallest text font as a share of the program's font.
    double minimumFontShare = 0.7;
    // Smallest contrast of text against its background (WCAG).
    double minimumContrast = 4.5;
};

// Faults of the given windows and of every other visible top-level window, each once.
QStringList layoutFaults(const QList<QWidget*>& windows, const LayoutCheckOptions& options = {});

// The contrast ratio of two colours (1 to 21), as WCAG defines it.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace GuiTest
