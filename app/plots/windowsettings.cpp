/*
 * Keeps the window's colour, style, start, width and steps, and tells a subclass what moved. A
 * setter passes its clamped value to store() and, when that returns true, hands the matching flag
 * to the virtual changed(), which does nothing here and is a signal in the wrapper. The wrapper's
 * text properties parse numbers in the user's locale and then go through the same setters, so
 * style sheets and code share one path.
 */
#include "plots/windowsettings.h"

#include "plots/settingscompare.h"

#include <QLocale>

using PlotSettingsDetail::fuzzyEqual;
using PlotSettingsDetail::store;

void WindowSettings::changed(Changes) {}

void WindowSettings::setColor(const QColor& color)
{
    if (store(m_color, color))
        changed(ColorChange);
}

void WindowSettings::setMinimumWidth(int width)
{
    if (store(m_minimumWidth, qMax(width, 0)))
        changed(MinimumWidthChange);
}

void WindowSettings::setStyle(Qt::BrushStyle style)
{
    if (store(m_style, style))
        changed(StyleChange);
}

// With notify false the start is stored silently, and the caller has to refresh whatever depends
// on it. A negative start is kept as it is.
void WindowSettings::setStart(double start, bool notify)
{
    if (store(m_start, start) && notify)
        changed(GeometryChange);
}

// Gathers the flags and reports them in one call. Width 200 gives steps 200 and 20. A fresh object
// has width 500 but both steps 0, so setWidth(500) still fills them with 500 and 50.
void WindowSettings::setWidth(double width)
{
    Changes c;
    if (store(m_width, qMax(width, 0.0)))
        c |= GeometryChange;
    if (!fuzzyEqual(m_majorTick, m_width)) {
        m_majorTick = m_width;
        c |= MajorTickChange;
    }
    if (!fuzzyEqual(m_minorTick, m_width / 10.0)) {
        m_minorTick = m_width / 10.0;
        c |= MinorTickChange;
    }
    changed(c);
}

void WindowSettings::setMajorTick(double tick)
{
    if (store(m_majorTick, qMax(tick, 0.0)))
        changed(MajorTickChange);
}

void WindowSettings::setMinorTick(double tick)
{
    if (store(m_minorTick, qMax(tick, 0.0)))
        changed(MinorTickChange);
}

// Compares the numbers exactly, whereas setWidth() treats nearly equal steps as unchanged.
WindowSettings::Changes WindowSettings::differences(const WindowSettings& o) const
{
    Changes c;
    if (m_color != o.m_color)
        c |= ColorChange;
    if (m_minimumWidth != o.m_minimumWidth)
        c |= MinimumWidthChange;
    if (m_style != o.m_style)
        c |= StyleChange;
    if (m_start != o.m_start || m_width != o.m_width)
        c |= GeometryChange;
    if (m_majorTick != o.m_majorTick)
        c |= MajorTickChange;
    if (m_minorTick != o.m_minorTick)
        c |= MinorTickChange;
    return c;
}

namespace {

QString numberText(double value)
{
    return QLocale().toString(value, 'g', 6);
}

bool parseNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = QLocale().toDouble(text, &ok);
    return ok;
}

} // namespace

WindowSettingsWrapper::WindowSettingsWrapper(QWidget* parent)
    : QWidget(parent)
{
    // An explicitly hidden child stays hidden when its parent is shown.
    QWidget::hide();
}

void WindowSettingsWrapper::assign(const WindowSettings& other)
{
    // Must be taken before the assignment, after which both sides are equal.
    const Changes c = differences(other);
    if (!c)
        return;
    // Assigns through the base reference because the QWidget part cannot be copied.
    static_cast<WindowSettings&>(*this) = other;
    emit changed(c);
}

QString WindowSettingsWrapper::propStart() const
{
    return numberText(start());
}

void WindowSettingsWrapper::setPropStart(const QString& text)
{
    double value = 0.0;
    if (parseNumber(text, &value))
        setStart(value, true);
}

QString WindowSettingsWrapper::propWidth() const
{
    return numberText(WindowSettings::width());
}

void WindowSettingsWrapper::setPropWidth(const QString& text)
{
    double value = 0.0;
    // The comparison is also false for NaN, which therefore becomes 0.
    if (parseNumber(text, &value))
        WindowSettings::setWidth(value > 0.0 ? value : 0.0);
}

QString WindowSettingsWrapper::propMajorTick() const
{
    return numberText(majorTick());
}

void WindowSettingsWrapper::setPropMajorTick(const QString& text)
{
    double value = 0.0;
    if (parseNumber(text, &value))
        setMajorTick(value > 0.0 ? value : 0.0);
}

QString WindowSettingsWrapper::propMinorTick() const
{
    return numberText(minorTick());
}

void WindowSettingsWrapper::setPropMinorTick(const QString& text)
{
    double value = 0.0;
    if (parseNumber(text, &value))
        setMinorTick(value > 0.0 ? value : 0.0);
}
