/*
 * Stores the look of mapping events and reports what changed. Each setter goes through store() and
 * calls the virtual changed() with its own flag only when store() returns true; in the plain class
 * that call does nothing, in the wrapper it is the Qt signal. assign() takes over a whole set of
 * values and sends one signal with the combined flags.
 */
#include "plots/mappingsettings.h"

#include "plots/settingscompare.h"

using PlotSettingsDetail::store;

namespace {

// Values below 1 become 0 and the rest pass unchanged: -3 gives 0, 4 stays 4.
int atLeastOne(int value)
{
    return value < 1 ? 0 : value;
}

} // namespace

void MappingSettings::changed(Changes) {}

void MappingSettings::setEventSize(int size)
{
    if (store(m_eventSize, atLeastOne(size)))
        changed(EventSizeChange);
}

void MappingSettings::setRejectedColor(const QColor& color)
{
    if (store(m_rejectedColor, color))
        changed(RejectedColorChange);
}

// Unlike the sizes, the brightness is passed on as given, with no limit applied here.
void MappingSettings::setUnknownBrightness(int brightness)
{
    if (store(m_unknownBrightness, brightness))
        changed(UnknownBrightnessChange);
}

void MappingSettings::setEventBorderColor(const QColor& color)
{
    if (store(m_eventBorderColor, color))
        changed(EventBorderColorChange);
}

void MappingSettings::setEventBorderSize(int size)
{
    if (store(m_eventBorderSize, atLeastOne(size)))
        changed(EventBorderSizeChange);
}

void MappingSettings::setEventBorderColorSelected(const QColor& color)
{
    if (store(m_eventBorderColorSelected, color))
        changed(EventBorderColorSelectedChange);
}

void MappingSettings::setEventBorderSizeSelected(int size)
{
    if (store(m_eventBorderSizeSelected, atLeastOne(size)))
        changed(EventBorderSizeSelectedChange);
}

void MappingSettings::setViewMask(MappingEventClass::Flag mask)
{
    if (store(m_viewMask, mask))
        changed(ViewMaskChange);
}

MappingSettings::Changes MappingSettings::differences(const MappingSettings& o) const
{
    Changes c;
    if (m_eventSize != o.m_eventSize)
        c |= EventSizeChange;
    if (m_rejectedColor != o.m_rejectedColor)
        c |= RejectedColorChange;
    if (m_unknownBrightness != o.m_unknownBrightness)
        c |= UnknownBrightnessChange;
    if (m_eventBorderColor != o.m_eventBorderColor)
        c |= EventBorderColorChange;
    if (m_eventBorderSize != o.m_eventBorderSize)
        c |= EventBorderSizeChange;
    if (m_eventBorderColorSelected != o.m_eventBorderColorSelected)
        c |= EventBorderColorSelectedChange;
    if (m_eventBorderSizeSelected != o.m_eventBorderSizeSelected)
        c |= EventBorderSizeSelectedChange;
    if (m_viewMask != o.m_viewMask)
        c |= ViewMaskChange;
    return c;
}

MappingSettingsWrapper::MappingSettingsWrapper(QWidget* parent)
    : QWidget(parent)
{
    MappingEventClass::registerMetaTypes();
    // An explicitly hidden child stays hidden when its parent is shown.
    QWidget::hide();
}

void MappingSettingsWrapper::assign(const MappingSettings& other)
{
    // Compared before the copy, since afterwards no difference would be left to report.
    const Changes c = differences(other);
    if (!c)
        return;
    // The cast assigns only the settings part, as a QWidget cannot be copied; the signal follows,
    // so slots already read the new values.
    static_cast<MappingSettings&>(*this) = other;
    emit changed(c);
}
