/*
 * Changes plot item settings and reports what changed. Each setter passes its value through store
 * and calls the virtual changed with its own flag only when store returns true. The wrapper
 * overrides that hook with a signal, while its assign bypasses the setters to report several
 * changes at once.
 */
#include "plots/datasettings.h"

#include "plots/settingscompare.h"

using PlotSettingsDetail::clampSize;
using PlotSettingsDetail::store;

void DataSettings::changed(Changes) {}

void DataSettings::setAntialiased(bool on)
{
    if (store(m_antialiased, on))
        changed(AntialiasedChange);
}

void DataSettings::setSize(int size)
{
    if (store(m_size, clampSize(size)))
        changed(SizeChange);
}

void DataSettings::setForegroundSize(int size)
{
    if (store(m_foregroundSize, clampSize(size)))
        changed(ForegroundSizeChange);
}

void DataSettings::setDefaultColor(const QColor& color)
{
    if (store(m_defaultColor, color))
        changed(DefaultColorChange);
}

void DataSettings::setSymbolSize(const QSize& size)
{
    if (store(m_symbolSize, size))
        changed(SymbolSizeChange);
}

DataSettings::Changes DataSettings::differences(const DataSettings& o) const
{
    Changes c;
    if (m_antialiased != o.m_antialiased)
        c |= AntialiasedChange;
    if (m_size != o.m_size)
        c |= SizeChange;
    if (m_foregroundSize != o.m_foregroundSize)
        c |= ForegroundSizeChange;
    if (m_defaultColor != o.m_defaultColor)
        c |= DefaultColorChange;
    return c;
}

DataSettingsWrapper::DataSettingsWrapper(QWidget* parent)
    : QWidget(parent)
{
    // The explicit hide keeps this child from appearing when its parent is shown.
    QWidget::hide();
}

void DataSettingsWrapper::assign(const DataSettings& other)
{
    const Changes c = differences(other);
    if (!c)
        return;
    // This writes the base members without the setters, so one signal carries all flags: a new
    // antialiasing and size give 0x1 | 0x8 = 0x9.
    static_cast<DataSettings&>(*this) = other;
    emit changed(c);
}
