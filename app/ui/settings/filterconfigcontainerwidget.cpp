/*
 * Builds the panel that edits three measurement filters and converts its fields to lists of
 * semantic and value and back. Each set of fields knows its own semantics, a wrapper puts an
 * enable box above it, and the container stacks the wrappers in a frame. An edit by the operator
 * travels up as parameterChanged, from spin box to fields to wrapper to container. A list set from
 * outside travels down the same path with signals blocked, so it does not come back as an edit.
 */
#include "ui/settings/filterconfigcontainerwidget.h"

#include "ui/kit/checkbox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace SensitivityCheck {

namespace {

constexpr double MegaHertz = 1e6;
// The symbols beside the denoiser's fields, about as high as a field.
constexpr int IconSide = 28;

// Minimum, value and maximum are in the unit shown, and the factor leads from there to the
// parameter's unit: with MegaHertz, 5.0 on the screen stands for 5000000 in a parameter list.
DoubleSpinBox* field(double minimum, double value, double maximum, double factor, QWidget* parent)
{
    auto* box = new DoubleSpinBox(minimum, value, maximum, 1.0, parent);
    // The decimals come before the width is asked for, since they decide how long a value's text
    // gets.
    box->setDecimals(1);
    // The kit spin box draws its arrows on both sides of the value.
    box->setFixedWidth(qMax(130, box->widthForValues()));
    if (factor != 1.0)
        box->setScale(factor);
    return box;
}

// Emits the field's value in the parameter's unit whenever the operator changes it.
void report(FilterConfigWidget* widget, DoubleSpinBox* box, int semantic)
{
    // The widget is the context object, so the connection ends with whichever of the two goes
    // first and the captured pointers are not used afterwards. valueChanged also fires when code
    // sets a value, which is why the setParameters() methods block the widget.
    QObject::connect(
        box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), widget,
        [widget, box, semantic] { emit widget->parameterChanged(semantic, box->scaledValue()); });
}

void showValue(DoubleSpinBox* box, const QVariant& value)
{
    box->setScaledValue(value.toDouble());
}

} // namespace

// The starting values are set inside field(), before report() connects the boxes, so building the
// widget emits nothing.
BandPassFilterConfigWidget::BandPassFilterConfigWidget(int lowSemantic, int highSemantic,
                                                       const QString& title, QWidget* parent)
    : FilterConfigWidget(parent)
    , m_lowSemantic(lowSemantic)
    , m_highSemantic(highSemantic)
    , m_title(title)
{
    m_layout = new QGridLayout(this);
    m_low = field(0.1, 0.1, 25.0, MegaHertz, this);
    m_high = field(0.1, 20.0, 25.0, MegaHertz, this);
    for (DoubleSpinBox* box : {m_low, m_high})
        box->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(new Label(tr("f(MHz)"), this), 0, 0);
    m_layout->addWidget(m_low, 0, 1);
    m_layout->addWidget(new Label(QStringLiteral("..."), this), 0, 2);
    m_layout->addWidget(m_high, 0, 3);
    report(this, m_low, m_lowSemantic);
    report(this, m_high, m_highSemantic);
}

FilterParameterList BandPassFilterConfigWidget::parameters() const
{
    // The starting values, shown as 0.1 and 20.0, come out as 100000 and 20000000.
    return {{m_lowSemantic, m_low->scaledValue()}, {m_highSemantic, m_high->scaledValue()}};
}

void BandPassFilterConfigWidget::setParameters(const FilterParameterList& parameters)
{
    // Blocks this widget but not its boxes: they still emit valueChanged and update themselves,
    // while the parameterChanged emitted by the lambda in report() is dropped.
    const QSignalBlocker blocker(this);
    // Entries with other semantics are skipped, and a bound the list does not name keeps its
    // value. If a semantic occurs twice, the last entry wins.
    for (const auto& entry : parameters) {
        if (entry.first == m_lowSemantic)
            showValue(m_low, entry.second);
        else if (entry.first == m_highSemantic)
            showValue(m_high, entry.second);
    }
}

FftFilterConfigWidget::FftFilterConfigWidget(int widthSemantic, int weightSemantic,
                                             int gainSemantic, const QString& title,
                                             QWidget* parent)
    : FilterConfigWidget(parent)
    , m_widthSemantic(widthSemantic)
    , m_weightSemantic(weightSemantic)
    , m_gainSemantic(gainSemantic)
    , m_title(title)
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(25, 0, 0, 0);
    m_layout->setSpacing(10);
    m_width = field(0.1, 5.0, 20.0, MegaHertz, this);
    m_weight = field(0.0, 1.0, 10.0, 1.0, this);
    m_gain = field(0.0, 10.0, 100.0, 1.0, this);
    struct Row
    {
        DoubleSpinBox* box;
        const char* icon;
        QString toolTip;
    };
    // The position in this list is both the grid row and the number in the icon's object name, so
    // reordering it renames the icons: width has fftIcon0, gain fftIcon2.
    const QList<Row> rows{
        {m_width, "://icons/default/misc/filter_width.png", tr("Filter width")},
        {m_weight, "://icons/default/misc/filter_weight.png", tr("Filter weight")},
        {m_gain, "://icons/default/misc/filter_gain.png", tr("Filter gain")}};
    for (int row = 0; row < rows.size(); ++row) {
        DoubleSpinBox* box = rows.at(row).box;
        box->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        // Fitted into the square with its proportions kept: a picture of 56 by 28 becomes 28 by
        // 14.
        auto* icon = new Label(
            QPixmap(QLatin1String(rows.at(row).icon))
                .scaled(IconSide, IconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation),
            this);
        icon->setObjectName(QStringLiteral("fftIcon%1").arg(row));
        icon->setToolTip(rows.at(row).toolTip);
        m_layout->addWidget(icon, row, 0);
        m_layout->addWidget(box, row, 1);
    }
    // The boxes have a fixed width, so this column takes the spare width and keeps icons and boxes
    // together.
    m_layout->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    report(this, m_width, m_widthSemantic);
    report(this, m_weight, m_weightSemantic);
    report(this, m_gain, m_gainSemantic);
}

FilterParameterList FftFilterConfigWidget::parameters() const
{
    return {{m_widthSemantic, m_width->scaledValue()},
            {m_weightSemantic, m_weight->scaledValue()},
            {m_gainSemantic, m_gain->scaledValue()}};
}

void FftFilterConfigWidget::setParameters(const FilterParameterList& parameters)
{
    const QSignalBlocker blocker(this);
    for (const auto& entry : parameters) {
        if (entry.first == m_widthSemantic)
            showValue(m_width, entry.second);
        else if (entry.first == m_weightSemantic)
            showValue(m_weight, entry.second);
        else if (entry.first == m_gainSemantic)
            showValue(m_gain, entry.second);
    }
}

// The fields may be null: the wrapper then logs a warning and shows an enable box without text,
// and the other methods test m_fields before using it.
FilterConfigWrapperWidget::FilterConfigWrapperWidget(FilterConfigWidget* fields, int enableSemantic,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_enableSemantic(enableSemantic)
    , m_fields(fields)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_enableBox = new CheckBox(this);
    m_layout->addWidget(m_enableBox);
    if (m_fields) {
        m_enableBox->setText(m_fields->title());
        m_fields->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A new check box is unchecked, so the fields start disabled to match it.
        m_fields->setEnabled(false);
        // Adding them to the layout makes the wrapper their parent, whatever parent they were
        // built with, so they are deleted with it.
        m_layout->addWidget(m_fields);
        connect(m_fields, &FilterConfigWidget::parameterChanged, this,
                &FilterConfigWrapperWidget::parameterChanged);
    } else {
        qWarning() << "[FilterConfigWrapperWidget]"
                   << "FilterConfigWidget uninitialised!";
    }
    // clicked is not emitted by setChecked(), so setParameters() does not run
    // onEnableStateChanged().
    connect(m_enableBox, &QAbstractButton::clicked, this,
            &FilterConfigWrapperWidget::onEnableStateChanged);
}

void FilterConfigWrapperWidget::setLocked(bool locked)
{
    m_enableBox->setEnabled(!locked);
    if (m_fields)
        m_fields->setEnabled(!locked);
}

FilterParameterList FilterConfigWrapperWidget::parameters() const
{
    // The fields come first and the enable state last. A filter that is switched off still reports
    // its values.
    FilterParameterList result;
    if (m_fields)
        result = m_fields->parameters();
    result.append({m_enableSemantic, m_enableBox->isChecked()});
    return result;
}

void FilterConfigWrapperWidget::setParameters(const FilterParameterList& parameters)
{
    const QSignalBlocker blocker(this);
    for (const auto& entry : parameters) {
        // Without an entry for the enable semantic, the box and the enabled state of the fields
        // stay as they are.
        if (entry.first != m_enableSemantic)
            continue;
        m_enableBox->setChecked(entry.second.toBool());
        if (m_fields)
            m_fields->setEnabled(entry.second.toBool());
    }
    if (m_fields)
        m_fields->setParameters(parameters);
}

void FilterConfigWrapperWidget::onEnableStateChanged(bool enabled)
{
    if (!m_fields || m_fields->isEnabled() == enabled)
        return;
    // The fields switch before the signals go out, so a receiver that looks at them finds the new
    // state.
    m_fields->setEnabled(enabled);
    emit enabledChanged(enabled);
    emit parameterChanged(m_enableSemantic, enabled);
}

FilterConfigContainerWidget::FilterConfigContainerWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outerFrame = new QFrame(this);
    m_outerFrame->setObjectName(QStringLiteral("outerFrame"));
    m_outerFrame->setFrameShape(QFrame::Box);
    m_outerFrame->setFrameShadow(QFrame::Plain);
    m_outerFrame->setLineWidth(1);
    m_innerLayout = new QVBoxLayout(m_outerFrame);
    m_innerLayout->setContentsMargins(5, 5, 5, 5);

    // The first number is the enable semantic, the others belong to the fields. Each number from
    // 38 to 47 is used once; a repeated one would make two editors react to the same entry.
    addFilter(38, new BandPassFilterConfigWidget(39, 40, tr("Bandpass", "bandpass filter"), this));
    addSeparator();
    addFilter(44, new FftFilterConfigWidget(45, 46, 47, tr("Denoiser", "Denoiser filter"), this));
    addSeparator();
    addFilter(41, new BandPassFilterConfigWidget(42, 43, tr("Averager", "average filter"), this));

    layout->addWidget(m_outerFrame);
    m_outerFrame->hide();
}

void FilterConfigContainerWidget::addFilter(int enableSemantic, FilterConfigWidget* fields)
{
    if (!fields)
        return;
    auto* wrapper = new FilterConfigWrapperWidget(fields, enableSemantic, this);
    m_wrappers.append(wrapper);
    m_innerLayout->addWidget(wrapper);
    // Hidden explicitly, so showing the frame alone would not bring the wrapper back;
    // toggleFilters() has to set both. The separators simply follow the frame.
    wrapper->hide();
    connect(wrapper, &FilterConfigWrapperWidget::parameterChanged, this,
            &FilterConfigContainerWidget::parameterChanged);
}

void FilterConfigContainerWidget::addSeparator()
{
    auto* line = new QFrame(m_outerFrame);
    line->setObjectName(QStringLiteral("innerFrame"));
    line->setFrameShape(QFrame::HLine);
    m_innerLayout->addWidget(line);
}

void FilterConfigContainerWidget::toggleFilters(bool visible)
{
    m_outerFrame->setVisible(visible);
    for (FilterConfigWrapperWidget* wrapper : qAsConst(m_wrappers))
        wrapper->setVisible(visible);
}

void FilterConfigContainerWidget::setLocked(bool locked)
{
    for (FilterConfigWrapperWidget* wrapper : qAsConst(m_wrappers)) {
        const QSignalBlocker blocker(wrapper);
        wrapper->setLocked(locked);
    }
}

FilterParameterList FilterConfigContainerWidget::parameters() const
{
    // Gives the filters in panel order, each with its enable state after its fields: 39, 40, 38,
    // then 45, 46, 47, 44, then 42, 43, 41. Hidden filters are included.
    FilterParameterList result;
    for (FilterConfigWrapperWidget* wrapper : m_wrappers)
        result.append(wrapper->parameters());
    return result;
}

void FilterConfigContainerWidget::setParameters(const FilterParameterList& parameters)
{
    for (FilterConfigWrapperWidget* wrapper : qAsConst(m_wrappers)) {
        // Every wrapper gets the whole list and picks out its own entries.
        const QSignalBlocker blocker(wrapper);
        wrapper->setParameters(parameters);
    }
}

} // namespace SensitivityCheck
