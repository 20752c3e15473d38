/*
 * Declares a copyable value with the settings of one plot axis and a widget that inherits it to
 * offer them as Qt properties. Setters in the base class report through a protected virtual hook,
 * which the widget overrides to emit its signal. Code that holds a plain value can edit it
 * silently and pass it to assign(), which compares, copies and reports once. QWidget must stay the
 * first base class, because moc expects the QObject side there.
 */
#pragma once

#include <QFont>
#include <QHash>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QWidget>

// The settings of one plot axis (axis ids as Qwt's: 0 yLeft, 1 yRight, 2 xBottom, 3 xTop). Every
// setter stores only a changed value and reports the aspect through changed().
class AxisSettings
{
public:
    // Bit flags, so one report can name several aspects. A new aspect needs a free bit and, to be
    // noticed by assign(), a test in differences().
    enum Change : int
    {
        NoChange = 0,
        ScaleChange = 0x1,
        BaseUnitChange = 0x2,
        FontChange = 0x4,
        IntervalChange = 0x8,
        LabelsVisibleChange = 0x10,
        TimeScaleChange = 0x20,
        TitleChange = 0x40,
        TitleFontChange = 0x80,
        VisibleChange = 0x100,
        BackboneChange = 0x200,
        TicksChange = 0x400,
        PrefixRangeChange = 0x800,
        OptionsChange = 0x1000,
        // Comes only from setStepSize(), directly or through setInterval(); differences() never
        // returns it.
        StepSizeChange = 0x2000,
        OffsetChange = 0x4000,
        IntegerTicksChange = 0x8000,
        NegativeLabelsChange = 0x20000,
        // Minus one has every bit set, so a test for any single flag succeeds.
        AllChanges = -1
    };
    Q_DECLARE_FLAGS(Changes, Change)

    enum ScaleOption : int
    {
        // Zero is no bit of its own; testOption() treats it as the question whether no option is
        // set.
        NoOption = 0,
        DefaultOption = 0x1,
        MinimalLowerBound = 0x2,
        MinimalUpperBound = 0x4,
        LowerLimit = 0x8,
        UpperLimit = 0x10
    };
    Q_DECLARE_FLAGS(ScaleOptions, ScaleOption)

    enum TimeUnit : int
    {
        Hours = 0,
        Minutes = 1,
        Seconds = 2,
        Milliseconds = 3,
        Microseconds = 4
    };

    // The defaults come entirely from the member initializers below. Public default construction,
    // copying and destruction are also what Q_DECLARE_METATYPE requires of the type.
    AxisSettings() = default;
    AxisSettings(const AxisSettings&) = default;
    AxisSettings& operator=(const AxisSettings&) = default;
    // Virtual because the class has a virtual hook and is derived from. Declaring it is also a
    // reason to spell out the copy operations above.
    virtual ~AxisSettings() = default;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool isNegativeLabelsVisible() const { return m_negativeLabelsVisible; }
    void setNegativeLabelsVisible(bool visible);
    bool isLabelsVisible() const { return m_labelsVisible; }
    void setLabelsVisible(bool visible);
    bool isAutoScaling() const { return m_autoScaling; }
    void setAutoScaling(bool on);
    // Has no setter of its own: setScaleType() turns it on, and a change to a different unit
    // through setBaseUnit() turns it off.
    bool isTimeScale() const { return m_timeScale; }
    bool isBackboneVisible() const { return m_backboneVisible; }
    void setBackboneVisible(bool visible);
    bool isLogarithmic() const { return m_logarithmic; }
    void setLogarithmic(bool on);
    bool isTicksVisible() const { return m_ticksVisible; }
    void setTicksVisible(bool visible);
    bool isReferenceEnabled() const { return m_referenceEnabled; }
    void setReferenceEnabled(bool on);
    bool isTicksAligned() const { return m_ticksAligned; }
    void setTicksAligned(bool on);
    bool isIntegerTicks() const { return m_integerTicks; }
    void setIntegerTicks(bool on);
    double reference() const { return m_reference; }
    void setReference(double reference);
    double offset() const { return m_offset; }
    void setOffset(double offset);
    // Zero means that no step is fixed and the scale engine chooses one.
    double stepSize() const { return m_stepSize; }
    void setStepSize(double stepSize);

    double lowerBound() const { return m_lowerBound; }
    double upperBound() const { return m_upperBound; }
    QPair<double, double> interval() const { return qMakePair(m_lowerBound, m_upperBound); }
    // Sets bounds and step together, reporting each of the two only if it changed.
    void setInterval(double lower, double upper, double stepSize);
    // Without a step: a non-zero step is reset so that the scale engine chooses again.
    void setInterval(const QPair<double, double>& interval);

    // Never negative, since the setter replaces anything not above zero with 0.
    double paddingLowerBound() const { return m_paddingLowerBound; }
    void setPaddingLowerBound(double padding);
    double paddingUpperBound() const { return m_paddingUpperBound; }
    void setPaddingUpperBound(double padding);

    QString baseUnit() const { return m_baseUnit; }
    // Changes the unit and both ends of the prefix range; parts that already match are not
    // reported.
    void setBaseUnit(const QString& unit, int prefixRangeBegin, int prefixRangeEnd);
    int prefixRangeBegin() const { return m_prefixRangeBegin; }
    // The index is stored as given, neither checked for range nor compared with the other end.
    void setPrefixRangeBegin(int index);
    int prefixRangeEnd() const { return m_prefixRangeEnd; }
    void setPrefixRangeEnd(int index);
    // A clock-time axis in the unit; always reports TimeScaleChange.
    void setScaleType(TimeUnit unit);
    // Static, so the unit text is available without an axis. It is the same text that
    // setScaleType() stores as the base unit.
    static QString timeUnitText(TimeUnit unit);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont& font);

    // The options change silently: a caller edits a copy and hands it to the plot widget, whose
    // comparison reports OptionsChange.
    ScaleOptions options() const { return m_options; }
    // Keyed by the integer value of a ScaleOption. It may hold numbers for options that are
    // currently off, so read it together with options().
    QHash<int, double> optionValues() const { return m_optionValues; }
    void setOption(ScaleOptions options, bool on);
    void setOptionValue(ScaleOption option, double value);
    // True only if all the given options are set; NoOption instead asks whether none is.
    bool testOption(ScaleOptions options) const;
    double optionValue(ScaleOption option) const;

    // The aspects in which the other value differs (step size not compared).
    Changes differences(const AxisSettings& other) const;

protected:
    // Called after the new value is stored, so an override can read it through the getters. One
    // setter call may lead to several calls, as with setBaseUnit(). The option setters never call
    // it.
    virtual void changed(Changes changes);

private:
    // A new axis starts hidden, with automatic scaling on. A member added here is copied by
    // assign() automatically, but is only detected as a difference once differences() compares it.
    bool m_visible = false;
    bool m_negativeLabelsVisible = false;
    bool m_labelsVisible = true;
    bool m_autoScaling = true;
    bool m_timeScale = false;
    bool m_backboneVisible = true;
    bool m_logarithmic = false;
    bool m_ticksVisible = true;
    bool m_referenceEnabled = false;
    bool m_ticksAligned = true;
    bool m_integerTicks = false;
    double m_reference = 0.0;
    double m_offset = 0.0;
    // Zero leaves the step open, which is also the value the pair form of setInterval() restores.
    double m_stepSize = 0.0;
    double m_lowerBound = 0.0;
    double m_upperBound = 1000.0;
    double m_paddingLowerBound = 0.0;
    double m_paddingUpperBound = 0.0;
    QString m_baseUnit;
    QString m_title;
    QFont m_font;
    QFont m_titleFont;
    QHash<int, double> m_optionValues;
    // Starts with one bit set, so testOption(NoOption) is false for a new axis.
    ScaleOptions m_options = DefaultOption;
    // The range 3 to 9 is repeated as literals in AxisSettingsWrapper::setPropBaseUnit(); change
    // both together.
    int m_prefixRangeEnd = 9;
    int m_prefixRangeBegin = 3;
};

// These macros must stand at namespace scope, after the class is complete. The operators make
// combining two flags yield a typed flag set instead of an int, and the metatype declarations let
// both types travel in a QVariant.
Q_DECLARE_OPERATORS_FOR_FLAGS(AxisSettings::Changes)
Q_DECLARE_OPERATORS_FOR_FLAGS(AxisSettings::ScaleOptions)
Q_DECLARE_METATYPE(AxisSettings)
Q_DECLARE_METATYPE(AxisSettings::Changes)

// The hidden child through which style sheets reach the settings of one axis of a plot widget.
class AxisSettingsWrapper : public QWidget, public AxisSettings
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ propVisible WRITE setPropVisible)
    Q_PROPERTY(
        bool negativeLabelsVisible READ isNegativeLabelsVisible WRITE setNegativeLabelsVisible)
    Q_PROPERTY(bool backboneVisible READ isBackboneVisible WRITE setBackboneVisible)
    Q_PROPERTY(QString baseUnit READ baseUnit WRITE setPropBaseUnit)
    Q_PROPERTY(QFont font READ propFont WRITE setPropFont)
    Q_PROPERTY(bool labelsVisible READ isLabelsVisible WRITE setLabelsVisible)
    Q_PROPERTY(bool autoScaling READ isAutoScaling WRITE setAutoScaling)
    Q_PROPERTY(QString interval READ propInterval WRITE setPropInterval)
    Q_PROPERTY(bool ticksVisible READ isTicksVisible WRITE setTicksVisible)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QFont titleFont READ titleFont WRITE setTitleFont)
    Q_PROPERTY(double paddingLowerBound READ paddingLowerBound WRITE setPaddingLowerBound)
    Q_PROPERTY(double paddingUpperBound READ paddingUpperBound WRITE setPaddingUpperBound)
    Q_PROPERTY(double reference READ reference WRITE setReference)
    Q_PROPERTY(bool referenceEnabled READ isReferenceEnabled WRITE setReferenceEnabled)
    Q_PROPERTY(bool ticksAligned READ isTicksAligned WRITE setTicksAligned)
    Q_PROPERTY(bool offset READ propOffset WRITE setPropOffset)

public:
    // The parent owns the wrapper in the usual Qt way and deletes it with itself.
    AxisSettingsWrapper(int axisId, QWidget* parent);

    int axisId() const { return m_axisId; }
    // Takes every member of the other value and reports the union of the compared aspects that
    // differ, once; an equal value changes nothing.
    void assign(const AxisSettings& other);

signals:
    // Shares its name with the protected hook, so a connection by member pointer has to pick this
    // overload, for instance with qOverload.
    void changed(int axisId, AxisSettings::Changes changes);

protected:
    // Forwards each report from the inherited setters as the signal, adding the axis id.
    void changed(AxisSettings::Changes changes) override;

private:
    // Both base classes have isVisible(), setVisible(), font() and setFont(), so unqualified calls
    // would be ambiguous. These accessors tie the properties to the axis settings rather than to
    // the hidden widget.
    bool propVisible() const { return AxisSettings::isVisible(); }
    void setPropVisible(bool visible) { AxisSettings::setVisible(visible); }
    QFont propFont() const { return AxisSettings::font(); }
    void setPropFont(const QFont& font) { AxisSettings::setFont(font); }
    // Style sheets give only a unit, so the prefix range is filled in here.
    void setPropBaseUnit(const QString& unit);
    QString propInterval() const;
    // Expects two numbers separated by a semicolon, read with the default locale; other text is
    // ignored.
    void setPropInterval(const QString& text);
    // The property is a switch, while the underlying offset is a number; any non-zero offset
    // counts as on.
    bool propOffset() const;
    void setPropOffset(bool on);

    // Fixed for the wrapper's lifetime, so receivers can rely on it to tell which axis a signal
    // belongs to.
    const int m_axisId;
};
