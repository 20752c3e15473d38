/*
 * Setters hand the new value to store and, when it returns true, pass the matching flag to the
 * virtual changed hook. The base hook does nothing; in PickerSettingsWrapper the same call emits a
 * signal. assign copies a whole set and reports it in one go.
 */
#include "plots/pickersettings.h"

#include "plots/settingscompare.h"

using PlotSettingsDetail::clampSize;
using PlotSettingsDetail::store;

void PickerSettings::changed(Changes) {}

void PickerSettings::setColor(const QColor& color)
{
    if (store(m_color, color))
        changed(ColorChange);
}

void PickerSettings::setStyle(Qt::PenStyle style)
{
    if (store(m_style, style))
        changed(StyleChange);
}

void PickerSettings::setSize(int size)
{
    if (store(m_size, clampSize(size)))
        changed(SizeChange);
}

void PickerSettings::setEnabled(bool enabled)
{
    if (store(m_enabled, enabled))
        changed(EnabledChange);
}

PickerSettings::Changes PickerSettings::differences(const PickerSettings& o) const
{
    Changes c;
    if (m_color != o.m_color)
        c |= ColorChange;
    if (m_style != o.m_style)
        c |= StyleChange;
    if (m_size != o.m_size)
        c |= SizeChange;
    if (m_enabled != o.m_enabled)
        c |= EnabledChange;
    return c;
}

PickerSettingsWrapper::PickerSettingsWrapper(QWidget* parent)
    : QWidget(parent)
{
    QWidget::hide();
}

void PickerSettingsWrapper::assign(const PickerSettings& other)
{
    // Taken before the copy, since afterwards nothing would differ; a new colour and size give 0x2
    // | 0x4 = 0x6.
    const Changes c = differences(other);
    if (!c)
        return;
    static_cast<PickerSettings&>(*this) = other;
    emit changed(c);
}
