/*
 * Holds the setters of the cursor settings and the comparison of two sets of them. A setter calls
 * changed() with its own flag when the value differs from the stored one; in the wrapper that call
 * is a Qt signal. assign() takes over a whole set and reports all differences at once.
 */
#include "plots/cursorsettings.h"

#include "plots/settingscompare.h"

using PlotSettingsDetail::clampSize;
using PlotSettingsDetail::store;

// Does nothing, so plain settings change silently.
void CursorSettings::changed(Changes) {}

void CursorSettings::setEnabled(bool enabled)
{
    if (store(m_enabled, enabled))
        changed(EnabledChange);
}

void CursorSettings::setLabelFont(const QFont& font)
{
    if (m_labelFont != font) {
        m_labelFont = font;
        changed(LabelFontChange);
    }
}

void CursorSettings::setSize(int size)
{
    if (store(m_size, clampSize(size)))
        changed(SizeChange);
}

void CursorSettings::setPrimarySelectedSize(int size)
{
    if (store(m_primarySelectedSize, clampSize(size)))
        changed(PrimarySelectedSizeChange);
}

void CursorSettings::setSecondarySelectedSize(int size)
{
    if (store(m_secondarySelectedSize, clampSize(size)))
        changed(SecondarySelectedSizeChange);
}

void CursorSettings::setStyle(Qt::PenStyle style)
{
    if (store(m_style, style))
        changed(StyleChange);
}

void CursorSettings::setSelectionTolerance(int pixels)
{
    if (store(m_selectionTolerance, clampSize(pixels)))
        changed(SelectionToleranceChange);
}

void CursorSettings::setColor(const QColor& color)
{
    if (store(m_color, color))
        changed(ColorChange);
}

// Compares field by field and changes nothing. If only size and color differ, the result is 0x100
// | 0x800 = 0x900.
CursorSettings::Changes CursorSettings::differences(const CursorSettings& o) const
{
    Changes c;
    if (m_enabled != o.m_enabled)
        c |= EnabledChange;
    if (m_labelFont != o.m_labelFont)
        c |= LabelFontChange;
    if (m_size != o.m_size)
        c |= SizeChange;
    if (m_primarySelectedSize != o.m_primarySelectedSize)
        c |= PrimarySelectedSizeChange;
    if (m_secondarySelectedSize != o.m_secondarySelectedSize)
        c |= SecondarySelectedSizeChange;
    if (m_style != o.m_style)
        c |= StyleChange;
    if (m_selectionTolerance != o.m_selectionTolerance)
        c |= SelectionToleranceChange;
    if (m_color != o.m_color)
        c |= ColorChange;
    return c;
}

CursorSettingsWrapper::CursorSettingsWrapper(QWidget* parent)
    : QWidget(parent)
{
    // An explicitly hidden child doesn't appear when its parent is shown.
    QWidget::hide();
}

void CursorSettingsWrapper::assign(const CursorSettings& other)
{
    // Must be taken before the copy, after which nothing would differ. Only the settings part is
    // assigned; the widget part stays as it is.
    const Changes c = differences(other);
    if (!c)
        return;
    static_cast<CursorSettings&>(*this) = other;
    emit changed(c);
}
