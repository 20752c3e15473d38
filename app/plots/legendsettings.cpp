/*
 * Setters and comparison for a value object with the legend's look, plus the widget that announces
 * its changes. A setter stores its argument only when it differs and then calls the virtual
 * changed() with the flag of that property; the plain class ignores the call, while in the wrapper
 * it is a Qt signal. assign() replaces the whole set at once and sends a single signal with the
 * flags gathered by differences().
 */
#include "plots/legendsettings.h"

#include "plots/settingscompare.h"

using PlotSettingsDetail::clampSize;
using PlotSettingsDetail::store;

void LegendSettings::changed(Changes) {}

void LegendSettings::setVisible(bool visible)
{
    if (store(m_visible, visible))
        changed(VisibleChange);
}

void LegendSettings::setPosition(Qt::Alignment position)
{
    if (store(m_position, position))
        changed(PositionChange);
}

void LegendSettings::setBorderSize(int size)
{
    if (store(m_borderSize, clampSize(size)))
        changed(BorderSizeChange);
}

void LegendSettings::setFont(const QFont& font)
{
    if (m_font != font) {
        m_font = font;
        changed(FontChange);
    }
}

void LegendSettings::setAntialiased(bool on)
{
    if (store(m_antialiased, on))
        changed(AntialiasedChange);
}

void LegendSettings::setBackgroundColor(const QColor& color)
{
    if (store(m_backgroundColor, color))
        changed(BackgroundColorChange);
}

void LegendSettings::setBorderRadius(double radius)
{
    const double value = radius < 0.0 ? 0.0 : radius;
    if (PlotSettingsDetail::fuzzyEqual(m_borderRadius, value))
        return;
    m_borderRadius = value;
    changed(BorderRadiusChange);
}

void LegendSettings::setBorderColor(const QColor& color)
{
    if (store(m_borderColor, color))
        changed(BorderColorChange);
}

void LegendSettings::setTextColor(const QColor& color)
{
    if (store(m_textColor, color))
        changed(TextColorChange);
}

LegendSettings::Changes LegendSettings::differences(const LegendSettings& o) const
{
    Changes c;
    if (m_visible != o.m_visible)
        c |= VisibleChange;
    if (m_position != o.m_position)
        c |= PositionChange;
    if (m_borderSize != o.m_borderSize)
        c |= BorderSizeChange;
    if (m_font != o.m_font)
        c |= FontChange;
    if (m_antialiased != o.m_antialiased)
        c |= AntialiasedChange;
    if (m_backgroundColor != o.m_backgroundColor)
        c |= BackgroundColorChange;
    if (m_borderRadius != o.m_borderRadius)
        c |= BorderRadiusChange;
    if (m_borderColor != o.m_borderColor)
        c |= BorderColorChange;
    if (m_textColor != o.m_textColor)
        c |= TextColorChange;
    return c;
}

LegendSettingsWrapper::LegendSettingsWrapper(QWidget* parent)
    : QWidget(parent)
{
    // A child widget appears together with its parent unless it was hidden explicitly; this one
    // only carries properties and must not cover the plot.
    QWidget::hide();
}

void LegendSettingsWrapper::assign(const LegendSettings& other)
{
    // Taken before the copy, since afterwards nothing would differ any more.
    const Changes c = differences(other);
    if (!c)
        return;
    // Copies the settings part alone and bypasses the setters, which would emit one signal for
    // each property.
    static_cast<LegendSettings&>(*this) = other;
    emit changed(c);
}
