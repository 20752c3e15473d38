/*
 * Two widgets that each put a pair of labels under a two-handled slider: one selects a range of
 * charge, the other a range of voltage as multiples of a reference. The slider knows whole
 * positions alone, and a position's worth is the set maximum divided by the slider's maximum. A
 * handle move runs through onSliderRangeChanged(), which converts both positions, rewrites both
 * labels and emits the range. The voltage widget needs setU0() before setMaxVoltage(), which takes
 * the ratio of the two.
 */
#include "rangesliders.h"

#include "data/parameterinfo.h"
#include "data/parameters/parameterhelper.h"
#include "label.h"
#include "plots/siprefixhelper.h"
#include "spanslider.h"
#include "viewmodels/plots/tdrplotviewmodel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int PicoPrefix = 2;
constexpr int NanoPrefix = 3;

// Gives both widgets the same empty start: range 0 to 0 with both handles at 0, until a maximum is
// set.
void configureSlider(SpanSlider* slider)
{
    slider->setTracking(true);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(10);
    slider->setRange(0, 0);
    slider->setLowerValue(0);
    slider->setUpperValue(0);
}

} // namespace

PdRangeSlider::PdRangeSlider(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PdRangeSlider"));
    resize(400, 70);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_slider = new SpanSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("slider"));
    QSizePolicy sliderPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sliderPolicy.setHorizontalStretch(10);
    m_slider->setSizePolicy(sliderPolicy);
    layout->addWidget(m_slider);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    QSizePolicy labelPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    labelPolicy.setHorizontalStretch(1);
    m_maxLabel = new Label(this);
    m_maxLabel->setObjectName(QStringLiteral("maxLabel"));
    m_maxLabel->setSizePolicy(labelPolicy);
    m_minLabel = new Label(this);
    m_minLabel->setObjectName(QStringLiteral("minLabel"));
    m_minLabel->setSizePolicy(labelPolicy);
    grid->addWidget(m_maxLabel, 0, 0);
    grid->addWidget(m_minLabel, 0, 0);
    layout->addLayout(grid);
    // The two labels share one cell, one text at each end: a themed background on the upper one
    // would hide the other.
    setStyleSheet(QStringLiteral("QLabel#minLabel, QLabel#maxLabel { background: transparent; }"));

    setLabelsFollowHandles(false);
    // Done before the signals are connected, so this reset is not reported as a user's change.
    configureSlider(m_slider);
    connect(m_slider, &SpanSlider::sizeChanged, this, &PdRangeSlider::updateLabelPositions);
    connect(m_slider, &SpanSlider::lowerPositionChanged, this,
            &PdRangeSlider::onLowerPdPositionChanged);
    connect(m_slider, &SpanSlider::upperPositionChanged, this,
            &PdRangeSlider::onUpperPdPositionChanged);
    connect(m_slider, &SpanSlider::beginEdit, this, &PdRangeSlider::beginEdit);
    connect(m_slider, &SpanSlider::finishEdit, this, &PdRangeSlider::finishEdit);
    // With a maximum of 0 the slider starts disabled, and both labels already show a zero with its
    // unit.
    setMaxPdLevel(0.0);
}

PdRangeSlider::~PdRangeSlider() = default;

// Turns a charge into a position on a fixed grid of 0.01 nC, so 5 nC is position 500, whatever
// maximum is set.
int PdRangeSlider::pdLevelToPosition(double level)
{
    static const double step = 10.0 / SiPrefixHelper::factor(PicoPrefix);
    const double position = level / step;
    // Written as a negated "less than" so that NaN, for which every comparison is false, ends up
    // here as well. Infinity and large values do too, and none of them reaches the conversion to
    // int, which is undefined for values out of range.
    if (!(position < MaxPositions))
        return MaxPositions;
    // Nearest, not truncated: charges stored in single precision (5 nC is 4.99999986e-9) would
    // otherwise land one step low and show as 4.99 nC.
    return int(std::floor(position + 0.5));
}

// The charge one position stands for. A slider with an empty range gives 0 instead of a division
// by zero.
double PdRangeSlider::positionLevel() const
{
    return m_slider->maximum() > 0 ? m_maxPdLevel / m_slider->maximum() : 0.0;
}

void PdRangeSlider::setMaxPdLevel(double level)
{
    m_maxPdLevel = level;
    m_slider->setEnabled(level > 0);
    // The slider's maximum never drops here: once 5 nC has given 500 positions, a smaller level
    // keeps them.
    const int maxPos = std::max(pdLevelToPosition(level), m_slider->maximum());
    // Integer division would leave a short range without key steps, so every step is at least 1.
    m_slider->setTickInterval(std::max(1, maxPos / 20));
    m_slider->setSingleStep(std::max(1, maxPos / 20));
    // With 500 positions a page is 50 and a key step 25; with 5 positions both would come out as 0
    // without the lower bound.
    m_slider->setPageStep(std::max(1, maxPos / 10));
    m_slider->setRange(0, maxPos);
    // Reports the whole new range first, whatever the handles stand at.
    onSliderRangeChanged(m_slider->minimum(), maxPos);

    const double k = positionLevel();
    const int lower = pdLevelToPosition(m_slider->lowerValue() * k);
    const int upper = pdLevelToPosition(m_slider->upperValue() * k);
    m_slider->setLowerValue(m_slider->minimum());
    m_slider->setUpperValue(m_slider->maximum());
    m_slider->setLowerValue(lower);
    m_slider->setUpperValue(upper);
    updateLabelPositions();
    m_slider->update();
}

void PdRangeSlider::setPdLevelRange(double lower, double upper)
{
    const int lowerPos = pdLevelToPosition(lower);
    const int upperPos = pdLevelToPosition(upper);
    // Both handles go to the ends before they take their targets, so neither target is set against
    // the other handle's old place. Going from 10..20 to 50..60, the lower handle gets its 50
    // while the upper one is at the maximum and not at 20.
    m_slider->setLowerValue(m_slider->minimum());
    m_slider->setUpperValue(m_slider->maximum());
    m_slider->setLowerValue(lowerPos);
    m_slider->setUpperValue(upperPos);
    updateLabelPositions();
    m_slider->update();
}

// Calculated from the handle at each call, so the result is a whole number of positions and may
// differ slightly from a level set earlier.
double PdRangeSlider::lowerPdLevel() const
{
    return positionLevel() * m_slider->lowerValue();
}

double PdRangeSlider::upperPdLevel() const
{
    return positionLevel() * m_slider->upperValue();
}

void PdRangeSlider::setColors(const QColor& left, const QColor& span, const QColor& right)
{
    m_slider->setLeftColor(left);
    m_slider->setSpanColor(span);
    m_slider->setRightColor(right);
    m_slider->update();
}

// The position passed in is ignored: labels and signal need both ends, so both are read from the
// slider.
void PdRangeSlider::onLowerPdPositionChanged(int)
{
    onSliderRangeChanged(m_slider->lowerValue(), m_slider->upperValue());
}

void PdRangeSlider::onUpperPdPositionChanged(int)
{
    onSliderRangeChanged(m_slider->lowerValue(), m_slider->upperValue());
}

// Turns two positions into charges for the labels and the signal. setMaxPdLevel() comes through
// here as well, so a slot directly connected to the signal must not call it, or the two would
// recurse without end.
void PdRangeSlider::onSliderRangeChanged(int minPos, int maxPos)
{
    const double k = positionLevel();
    const double minLevel = minPos * k;
    const double maxLevel = maxPos * k;
    m_minLabel->setText(formatPdLevel(minLevel));
    m_maxLabel->setText(formatPdLevel(maxLevel));
    updateLabelPositions();
    emit pdLevelRangeChanged(minLevel, maxLevel);
}

QString PdRangeSlider::formatPdLevel(double level) const
{
    ParameterInfo info;
    info.name = tr("Charge", "phy. unit");
    info.baseunit = tr("C", "Unit for charge (Coloumb)");
    info.decimalPlaces = 2;
    // Values shown in pico units get no decimals, larger ones two.
    if (SiPrefixHelper::bestPrefix(level, 1.1, PicoPrefix, NanoPrefix) == PicoPrefix)
        info.decimalPlaces = 0;
    QString unit;
    if (level != 0.0) {
        const QString number = ParameterHelper::formatValueRounded(level, info, unit, 1.0, 0.0);
        return QStringLiteral("%1 %2").arg(number, unit);
    }
    // Zero has no magnitude to pick a prefix by. The level of a single position is formatted
    // instead, its number dropped and its unit kept, so the zero is shown in the unit of the
    // smallest step.
    ParameterHelper::formatValueRounded(positionLevel(), info, unit, 1.0, 0.0);
    return QStringLiteral("%1 %2").arg(QString::number(0.0, 'g'), unit);
}

void PdRangeSlider::setLabelsFollowHandles(bool follow)
{
    if (follow == m_labelsFollowHandles)
        return;
    m_labelsFollowHandles = follow;
    // When following, the lower text ends at its handle and the upper text begins at its own, so
    // each alignment faces the handle and a margin moves the text there. Otherwise the texts sit
    // at the outer ends.
    if (follow) {
        m_minLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_maxLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_minLabel->setBorder(Qt::transparent, 1, 0);
    } else {
        m_minLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_maxLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_minLabel->clearBorder();
    }
    updateLabelPositions();
}

// Places the two texts by margins, since both labels fill the same cell. With a width of 400,
// positions 100 and 400 of 500 give a right margin of about 320 for the lower text and a left
// margin of about 320 for the upper.
void PdRangeSlider::updateLabelPositions()
{
    if (!m_labelsFollowHandles) {
        m_minLabel->setRightMargin(0);
        m_maxLabel->setLeftMargin(0);
        return;
    }
    const int w = m_slider->width();
    const int maximum = m_slider->maximum();
    // The extra 10 pixels keep some air around the text.
    const int wMin = m_minLabel->fontMetrics().horizontalAdvance(m_minLabel->text()) + 10;
    const int wMax = m_maxLabel->fontMetrics().horizontalAdvance(m_maxLabel->text()) + 10;
    const double lowerShare = maximum > 0 ? double(m_slider->lowerValue()) / maximum : 0.0;
    const double upperShare = maximum > 0 ? double(m_slider->upperValue()) / maximum : 0.0;
    int lowerGap = int(w * (1.0 - lowerShare));
    // Limits the gap both ways: at most w - wMin, so the lower text is not cut off at the left,
    // and at least wMax, so the upper text keeps its room at the right. With the handle at 0,
    // width 400 and a text of 50, the gap is 350 and not 400. The upper label is treated as the
    // mirror image.
    lowerGap = std::max(std::min(lowerGap, w - wMin), wMax);
    m_minLabel->setRightMargin(lowerGap - 1);
    int upperGap = int(w * upperShare);
    upperGap = std::max(std::min(upperGap, w - wMax), wMin);
    m_maxLabel->setLeftMargin(upperGap - 1);
    // True when the texts may touch: the handles are fewer than 10 positions apart, or both texts
    // are pressed against the right end or the left end. The lower label's right border then turns
    // grey as a divider.
    const bool pushed = m_slider->upperValue() - m_slider->lowerValue() < 10 ||
                        (lowerGap == wMax && upperGap == w - wMax) ||
                        (upperGap == wMin && lowerGap == w - wMin);
    m_minLabel->setRightBorderColor(pushed ? QColor(0x80, 0x80, 0x80) : QColor(Qt::transparent));
}

bool PdRangeSlider::event(QEvent* event)
{
    // Margins worked out before the first layout used a provisional width, so they are computed
    // again when the widget appears.
    if (event->type() == QEvent::Show)
        updateLabelPositions();
    return QWidget::event(event);
}

U0RangeSlider::U0RangeSlider(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("U0RangeSlider"));
    resize(400, 61);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_slider = new SpanSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("slider"));
    layout->addWidget(m_slider);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    m_minLabel = new Label(this);
    m_minLabel->setObjectName(QStringLiteral("minLabel"));
    m_maxLabel = new Label(this);
    m_maxLabel->setObjectName(QStringLiteral("maxLabel"));
    row->addWidget(m_minLabel);
    // The stretching spacer holds the two labels at opposite ends, so no margins have to be
    // computed here.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(m_maxLabel);
    layout->addLayout(row);

    configureSlider(m_slider);
    connect(m_slider, &SpanSlider::lowerPositionChanged, this,
            &U0RangeSlider::onLowerVoltagePositionChanged);
    connect(m_slider, &SpanSlider::upperPositionChanged, this,
            &U0RangeSlider::onUpperVoltagePositionChanged);
    connect(m_slider, &SpanSlider::beginEdit, this, &U0RangeSlider::beginEdit);
    connect(m_slider, &SpanSlider::finishEdit, this, &U0RangeSlider::finishEdit);
}

U0RangeSlider::~U0RangeSlider() = default;

// Merely stores the reference. Labels and signal pick it up at the next setMaxVoltage() or handle
// move.
void U0RangeSlider::setU0(double volts)
{
    m_u0Value = volts;
}

void U0RangeSlider::setMaxVoltage(double volts)
{
    m_maxU0 = voltageRatioRounded(volts, m_u0Value);
    // A ratio that is infinite or NaN, as a division by a zero reference gives, counts as 0 and
    // disables the slider.
    if (!std::isfinite(m_maxU0))
        m_maxU0 = 0.0;
    m_slider->setEnabled(m_maxU0 > 0);
    // One position per tenth of the reference: a ratio of 2.0 gives 20 positions. At least one
    // position always remains, and the count does not fall below the present maximum.
    const int maxPos = std::max({int(m_maxU0 * 10), 1, m_slider->maximum()});
    m_slider->setTickInterval(1);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(std::max(1, maxPos / 2));
    m_slider->setRange(0, maxPos);
    onSliderRangeChanged(m_slider->lowerValue(), m_slider->upperValue());
}

void U0RangeSlider::onLowerVoltagePositionChanged(int)
{
    onSliderRangeChanged(m_slider->lowerValue(), m_slider->upperValue());
}

void U0RangeSlider::onUpperVoltagePositionChanged(int)
{
    onSliderRangeChanged(m_slider->lowerValue(), m_slider->upperValue());
}

// The labels show multiples of the reference while the signal carries volts. With 20 positions for
// a ratio of 2.0, position 5 is labelled 0.5, and a reference of 10 V makes the signal report 5 V.
void U0RangeSlider::onSliderRangeChanged(int minPos, int maxPos)
{
    const int maximum = m_slider->maximum();
    const double k = maximum > 0 ? m_maxU0 / maximum : 0.0;
    const double minU0 = minPos * k;
    const double maxU0Value = maxPos * k;
    m_minLabel->setText(formatU0(minU0));
    m_maxLabel->setText(formatU0(maxU0Value));
    emit voltageRangeChanged(m_u0Value * minU0, m_u0Value * maxU0Value);
}

QString U0RangeSlider::formatU0(double x) const
{
    // Formatted with the default locale, so the decimal sign follows it; one decimal matches the
    // grid of tenths.
    return QStringLiteral("%1 %2").arg(QLocale().toString(x, 'f', 1), tr("U0"));
}
