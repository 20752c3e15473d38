/*
 * Changes the grid settings and reports each change by flag. The setters hand their value to store
 * and call the virtual changed only when it returns true, which in the wrapper emits a signal. The
 * wrapper's assign compares first, then copies the whole value and emits one signal with the
 * joined flags.
 */
#include "plots/gridsettings.h"

#include "plots/settingscompare.h"

using PlotSettingsDetail::clampSize;
using PlotSettingsDetail::store;

void GridSettings::changed(Changes) {}

void GridSettings::setVisible(bool visible)
{
    if (store(m_visible, visible))
        changed(VisibleChange);
}

void GridSettings::setColor(const QColor& color)
{
    if (store(m_color, color))
        changed(ColorChange);
}

void GridSettings::setStyle(Qt::PenStyle style)
{
    if (store(m_style, style))
        changed(StyleChange);
}

void GridSettings::setSize(int size)
{
    // Clamping comes before store, so the member never takes the raw size.
    if (store(m_size, clampSize(size)))
        changed(SizeChange);
}

void GridSettings::setMinorVisible(bool visible)
{
    if (store(m_minorVisible, visible))
        changed(MinorVisibleChange);
}

void GridSettings::setMinorStyle(Qt::PenStyle style)
{
    if (store(m_minorStyle, style))
        changed(MinorStyleChange);
}

void GridSettings::setMinorSize(int size)
{
    if (store(m_minorSize, clampSize(size)))
        changed(MinorSizeChange);
}

void GridSettings::setAxes(int xAxis, int yAxis)
{
    // Both calls run before the test: joined directly with ||, a changed x axis would skip storing
    // the y axis.
    const bool x = store(m_xAxis, xAxis);
    const bool y = store(m_yAxis, yAxis);
    if (x || y)
        changed(AxesChange);
}

void GridSettings::setMinorColor(const QColor& color)
{
    if (store(m_minorColor, color))
        changed(MinorColorChange);
}

GridSettings::Changes GridSettings::differences(const GridSettings& o) const
{
    Changes c;
    if (m_visible != o.m_visible)
        c |= VisibleChange;
    if (m_color != o.m_color)
        c |= ColorChange;
    if (m_style != o.m_style)
        c |= StyleChange;
    if (m_size != o.m_size)
        c |= SizeChange;
    if (m_minorVisible != o.m_minorVisible)
        c |= MinorVisibleChange;
    if (m_minorStyle != o.m_minorStyle)
        c |= MinorStyleChange;
    if (m_minorSize != o.m_minorSize)
        c |= MinorSizeChange;
    // The two axes share one flag, as in setAxes, so a listener has to read both.
    if (m_xAxis != o.m_xAxis || m_yAxis != o.m_yAxis)
        c |= AxesChange;
    if (m_minorColor != o.m_minorColor)
        c |= MinorColorChange;
    return c;
}

GridSettingsWrapper::GridSettingsWrapper(QWidget* parent)
    : QWidget(parent)
{
    // Hidden explicitly, so that showing the parent does not show this child too.
    QWidget::hide();
}

void GridSettingsWrapper::assign(const GridSettings& other)
{
    const Changes c = differences(other);
    if (!c)
        return;
    // The copy goes round the setters, which would emit once per member; new axes and a new colour
    // arrive together as 0x1 | 0x2 = 0x3.
    static_cast<GridSettings&>(*this) = other;
    emit changed(c);
}
