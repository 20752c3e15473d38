/*
 * Tracks changes to the settings of one plot axis and exposes those settings as Qt properties.
 * Most setters hand the new value to store() and, if it reports a change, call the virtual
 * changed() with a flag. A plain AxisSettings ignores that call, while AxisSettingsWrapper turns
 * it into a signal carrying the axis id. Whole values take another path: assign() gets a mask from
 * differences(), copies the settings in one step and emits one signal. Apart from step size and
 * options, a setting's flag is chosen in both its setter and differences(), so the two must agree.
 */
#include "plots/axissettings.h"

#include "plots/settingscompare.h"
#include "plots/siprefixhelper.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

using PlotSettingsDetail::store;

// Empty rather than pure virtual, because AxisSettings is itself created and copied as a plain
// value, and editing such a copy notifies nobody.
void AxisSettings::changed(Changes) {}

void AxisSettings::setVisible(bool visible)
{
    if (store(m_visible, visible))
        changed(VisibleChange);
}

void AxisSettings::setNegativeLabelsVisible(bool visible)
{
    if (store(m_negativeLabelsVisible, visible))
        changed(NegativeLabelsChange);
}

void AxisSettings::setLabelsVisible(bool visible)
{
    if (store(m_labelsVisible, visible))
        changed(LabelsVisibleChange);
}

// Shares ScaleChange with the reference, tick alignment and padding setters, so a receiver of that
// flag has to reread all of these.
void AxisSettings::setAutoScaling(bool on)
{
    if (store(m_autoScaling, on))
        changed(ScaleChange);
}

void AxisSettings::setBackboneVisible(bool visible)
{
    if (store(m_backboneVisible, visible))
        changed(BackboneChange);
}

// Reported as IntervalChange, the same flag as for the bounds, and differences() groups it the
// same way.
void AxisSettings::setLogarithmic(bool on)
{
    if (store(m_logarithmic, on))
        changed(IntervalChange);
}

void AxisSettings::setTicksVisible(bool visible)
{
    if (store(m_ticksVisible, visible))
        changed(TicksChange);
}

void AxisSettings::setReferenceEnabled(bool on)
{
    if (store(m_referenceEnabled, on))
        changed(ScaleChange);
}

void AxisSettings::setTicksAligned(bool on)
{
    if (store(m_ticksAligned, on))
        changed(ScaleChange);
}

void AxisSettings::setIntegerTicks(bool on)
{
    if (store(m_integerTicks, on))
        changed(IntegerTicksChange);
}

void AxisSettings::setReference(double reference)
{
    if (store(m_reference, reference))
        changed(ScaleChange);
}

void AxisSettings::setOffset(double offset)
{
    if (store(m_offset, offset))
        changed(OffsetChange);
}

void AxisSettings::setStepSize(double stepSize)
{
    if (store(m_stepSize, stepSize))
        changed(StepSizeChange);
}

void AxisSettings::setInterval(double lower, double upper, double stepSize)
{
    // Both bounds are compared together and stored before the call, so moving both gives one
    // report and the receiver never sees a half-updated interval. The order of the bounds is not
    // checked.
    if (m_lowerBound != lower || m_upperBound != upper) {
        m_lowerBound = lower;
        m_upperBound = upper;
        changed(IntervalChange);
    }
    // Runs after the bounds are reported, so a receiver of IntervalChange still reads the old
    // step. From the defaults, (0, 50, 10) reports IntervalChange and then StepSizeChange.
    setStepSize(stepSize);
}

void AxisSettings::setInterval(const QPair<double, double>& interval)
{
    if (m_lowerBound != interval.first || m_upperBound != interval.second) {
        m_lowerBound = interval.first;
        m_upperBound = interval.second;
        changed(IntervalChange);
    }
    setStepSize(0.0);
}

void AxisSettings::setPaddingLowerBound(double padding)
{
    // Negative padding is stored as 0, and so is NaN, because its comparison with 0 is false.
    // Passing -3 while the padding is 0 therefore changes nothing.
    if (store(m_paddingLowerBound, padding > 0.0 ? padding : 0.0))
        changed(ScaleChange);
}

void AxisSettings::setPaddingUpperBound(double padding)
{
    if (store(m_paddingUpperBound, padding > 0.0 ? padding : 0.0))
        changed(ScaleChange);
}

void AxisSettings::setBaseUnit(const QString& unit, int prefixRangeBegin, int prefixRangeEnd)
{
    if (m_baseUnit != unit) {
        m_baseUnit = unit;
        // A different unit ends clock-time mode. The flag is cleared before the report, so that
        // receivers of BaseUnitChange already see an ordinary axis.
        m_timeScale = false;
        changed(BaseUnitChange);
    }
    // The range is applied even when the unit stays the same. Each end reports for itself, so one
    // call can produce a BaseUnitChange and two PrefixRangeChange reports.
    setPrefixRangeBegin(prefixRangeBegin);
    setPrefixRangeEnd(prefixRangeEnd);
}

void AxisSettings::setPrefixRangeBegin(int index)
{
    if (store(m_prefixRangeBegin, index))
        changed(PrefixRangeChange);
}

void AxisSettings::setPrefixRangeEnd(int index)
{
    if (store(m_prefixRangeEnd, index))
        changed(PrefixRangeChange);
}

QString AxisSettings::timeUnitText(TimeUnit unit)
{
    switch (unit) {
    case Hours:
        return QStringLiteral("h");
    case Minutes:
        return QStringLiteral("min");
    case Seconds:
        return QStringLiteral("s");
    case Milliseconds:
        return SiPrefixHelper::symbol(5) + QLatin1Char('s');
    case Microseconds:
        return QStringLiteral("µs");
    }
    // Reached only by a value outside the enumeration. The switch has no default label, which lets
    // compilers warn when a new unit is not handled.
    return QString();
}

void AxisSettings::setScaleType(TimeUnit unit)
{
    const QString text = timeUnitText(unit);
    if (m_baseUnit != text) {
        m_baseUnit = text;
        m_timeScale = false;
        changed(BaseUnitChange);
    }
    // Both ends are set to NoPrefix, replacing whatever range an earlier setBaseUnit() left.
    setPrefixRangeBegin(SiPrefixHelper::NoPrefix);
    setPrefixRangeEnd(SiPrefixHelper::NoPrefix);
    // Set last, because the unit branch above clears it. When TimeScaleChange goes out, the unit,
    // prefix range and flag are all in place.
    m_timeScale = true;
    changed(TimeScaleChange);
}

void AxisSettings::setTitle(const QString& title)
{
    if (store(m_title, title))
        changed(TitleChange);
}

void AxisSettings::setFont(const QFont& font)
{
    if (m_font != font) {
        m_font = font;
        changed(FontChange);
    }
}

void AxisSettings::setTitleFont(const QFont& font)
{
    if (m_titleFont != font) {
        m_titleFont = font;
        changed(TitleFontChange);
    }
}

void AxisSettings::setOption(ScaleOptions options, bool on)
{
    // Several options can be combined in one call. Switching one off clears only its bit; a number
    // stored by setOptionValue() stays in the hash.
    if (on)
        m_options |= options;
    else
        m_options &= ~options;
}

void AxisSettings::setOptionValue(ScaleOption option, double value)
{
    // Storing a number also switches its option on. From the defaults, LowerLimit with 5 stores 5
    // under key 8 and turns the options from 0x1 into 0x9.
    m_optionValues.insert(int(option), value);
    m_options |= option;
}

bool AxisSettings::testOption(ScaleOptions options) const
{
    // Needs its own case: masking with zero gives zero, so the general test below would be true
    // for any options.
    if (options == NoOption)
        return m_options == NoOption;
    // All requested bits must be set. With options 0x9, asking for LowerLimit and UpperLimit
    // (0x18) leaves 0x8, so the answer is false.
    return (m_options & options) == options;
}

double AxisSettings::optionValue(ScaleOption option) const
{
    // An option without a stored number gives 0.0, the same as a stored zero; testOption() tells
    // whether the option is on.
    return m_optionValues.value(int(option), 0.0);
}

AxisSettings::Changes AxisSettings::differences(const AxisSettings& o) const
{
    // Starts empty and gathers one flag per group of members, so an empty result means that no
    // compared member differs.
    Changes c;
    if (m_visible != o.m_visible)
        c |= VisibleChange;
    if (m_negativeLabelsVisible != o.m_negativeLabelsVisible)
        c |= NegativeLabelsChange;
    if (m_labelsVisible != o.m_labelsVisible)
        c |= LabelsVisibleChange;
    if (m_autoScaling != o.m_autoScaling || m_referenceEnabled != o.m_referenceEnabled ||
        m_ticksAligned != o.m_ticksAligned || m_reference != o.m_reference ||
        m_paddingLowerBound != o.m_paddingLowerBound ||
        m_paddingUpperBound != o.m_paddingUpperBound)
        c |= ScaleChange;
    if (m_timeScale != o.m_timeScale)
        c |= TimeScaleChange;
    if (m_backboneVisible != o.m_backboneVisible)
        c |= BackboneChange;
    if (m_logarithmic != o.m_logarithmic || m_lowerBound != o.m_lowerBound ||
        m_upperBound != o.m_upperBound)
        c |= IntervalChange;
    if (m_ticksVisible != o.m_ticksVisible)
        c |= TicksChange;
    if (m_integerTicks != o.m_integerTicks)
        c |= IntegerTicksChange;
    if (m_offset != o.m_offset)
        c |= OffsetChange;
    if (m_baseUnit != o.m_baseUnit)
        c |= BaseUnitChange;
    if (m_title != o.m_title)
        c |= TitleChange;
    if (m_font != o.m_font)
        c |= FontChange;
    if (m_titleFont != o.m_titleFont)
        c |= TitleFontChange;
    if (m_options != o.m_options || m_optionValues != o.m_optionValues)
        c |= OptionsChange;
    if (m_prefixRangeBegin != o.m_prefixRangeBegin || m_prefixRangeEnd != o.m_prefixRangeEnd)
        c |= PrefixRangeChange;
    return c;
}

AxisSettingsWrapper::AxisSettingsWrapper(int axisId, QWidget* parent)
    : QWidget(parent)
    , m_axisId(axisId)
{
    // An explicit hide keeps the child hidden when its parent is shown. It concerns the widget
    // only and leaves the axis's own visible setting alone.
    QWidget::hide();
}

void AxisSettingsWrapper::assign(const AxisSettings& other)
{
    // The mask has to be taken before the copy, since afterwards both sides would be equal.
    const Changes c = differences(other);
    if (!c)
        return;
    // Assigns only the AxisSettings part, leaving the widget and axis id untouched. It bypasses
    // the setters, so changed() is not called for single members.
    static_cast<AxisSettings&>(*this) = other;
    // Emitted after the copy so that connected slots read the new settings.
    emit changed(m_axisId, c);
}

void AxisSettingsWrapper::changed(AxisSettings::Changes changes)
{
    // The two arguments select the signal; with the mask alone this function would call itself.
    emit changed(m_axisId, changes);
}

void AxisSettingsWrapper::setPropBaseUnit(const QString& unit)
{
    // A unit from the style sheet also brings the prefix range back to nano..giga.
    setBaseUnit(unit, 3, 9);
}

QString AxisSettingsWrapper::propInterval() const
{
    // The defaults read as "0; 1000", in the two-part form that setPropInterval() splits.
    return QStringLiteral("%1; %2").arg(lowerBound(), 0, 'g', -1).arg(upperBound(), 0, 'g', -1);
}

void AxisSettingsWrapper::setPropInterval(const QString& text)
{
    // Empty parts are kept so that they count: "1;2;" has three parts and is rejected, while "1;"
    // has two and fails at the number conversion.
    const QStringList parts = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return;
    const QLocale locale;
    bool lowerOk = false;
    bool upperOk = false;
    const double lower = locale.toDouble(parts.at(0).trimmed(), &lowerOk);
    const double upper = locale.toDouble(parts.at(1).trimmed(), &upperOk);
    // Applied only if both numbers parse, so bad text leaves the interval as it was. The pair
    // overload also resets the step size to 0.
    if (lowerOk && upperOk)
        setInterval(qMakePair(lower, upper));
}

bool AxisSettingsWrapper::propOffset() const
{
    // Reduces the numeric offset to on or off: 2.5 reads as true, although writing true stores
    // 1.0.
    return !(offset() == 0.0);
}

void AxisSettingsWrapper::setPropOffset(bool on)
{
    setOffset(on ? 1.0 : 0.0);
}
