/*
 * Changes the histogram settings and reports what changed. A setter calls the virtual changed with
 * its flag when store returns true; the wrapper turns that into a signal. Its assign replaces all
 * values in one step instead.
 */
#include "plots/histogramsettings.h"

#include "plots/settingscompare.h"

using PlotSettingsDetail::store;

void HistogramSettings::changed(Changes) {}

void HistogramSettings::setStacked(bool stacked)
{
    if (store(m_stacked, stacked))
        changed(StackedChange);
}

void HistogramSettings::setLineWidth(int width)
{
    if (store(m_lineWidth, width))
        changed(LineWidthChange);
}

void HistogramSettings::setSolid(bool solid)
{
    if (store(m_solid, solid))
        changed(SolidChange);
}

void HistogramSettings::setHorizontal(bool horizontal)
{
    if (store(m_horizontal, horizontal))
        changed(HorizontalChange);
}

HistogramSettings::Changes HistogramSettings::differences(const HistogramSettings& o) const
{
    Changes c;
    if (m_stacked != o.m_stacked)
        c |= StackedChange;
    if (m_lineWidth != o.m_lineWidth)
        c |= LineWidthChange;
    if (m_solid != o.m_solid)
        c |= SolidChange;
    if (m_horizontal != o.m_horizontal)
        c |= HorizontalChange;
    return c;
}

HistogramSettingsWrapper::HistogramSettingsWrapper(QWidget* parent)
    : QWidget(parent)
{
    // An explicitly hidden child stays hidden when its parent is shown.
    QWidget::hide();
}

void HistogramSettingsWrapper::assign(const HistogramSettings& other)
{
    const Changes c = differences(other);
    if (!c)
        return;
    // Copying past the setters avoids one signal per member: new stacking and direction are
    // reported together as 0x1 | 0x8 = 0x9.
    static_cast<HistogramSettings&>(*this) = other;
    emit changed(c);
}
