/*
 * Draws a tile with a name, a value and a unit over a vertical gradient, and marks a changed value
 * by dimming that gradient for a moment. updateValue() and setValueText() put the text into the
 * label and go through flash(): a delay timer starts the animation, which writes backgroundAlpha
 * while it runs, and showBackground() then asks for the repaint done in paintEvent(). Blinking
 * runs apart from this, on a timer of its own that folds the value label away and back. reset()
 * ends both, so a tile can be used again.
 */
#include "ui/measurement/measuredvaluedisplay.h"

#include "data/displaytexts.h"
#include "ui/kit/label.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {
// flash() restarts this wait, so changed values arriving every 100 ms hold the flash back until
// they pause for 250 ms.
const int FlashDelayMs = 250;
const int FlashDurationMs = 500;
const int BlinkIntervalMs = 500;
// The compact face's type (points), about three quarters of the full face's, and its margins.
const int CompactValuePoints = 20;
const int CompactTextPoints = 10;
const int Margin = 4;
const int CompactMargin = 2;

} // namespace

// The animation finds its target by the name backgroundAlpha, which has to match the Q_PROPERTY in
// the header; under another name it would run without dimming the tile.
MeasuredValueDisplay::MeasuredValueDisplay(QWidget* parent)
    : QFrame(parent)
    , m_nameLabel(new Label(this))
    , m_valueLabel(new Label(QStringLiteral("Value"), this))
    , m_unitLabel(new Label(this))
    , m_flash(new QPropertyAnimation(this, "backgroundAlpha", this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMaximumWidth(250);
    setContentsMargins(0, 0, 0, 0);

    // Names, values and units come from device firmware: never markup.
    for (Label* label : {m_nameLabel, m_valueLabel, m_unitLabel})
        label->setTextFormat(Qt::PlainText);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setProperty("class", QStringLiteral("MeasuredValueIndicator QLabel"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_valueLabel->setObjectName(QStringLiteral("valueLabel"));
    m_valueLabel->setProperty("class", QStringLiteral("MeasuredValue QLabel"));
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_valueLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_unitLabel->setObjectName(QStringLiteral("unitLabel"));
    m_unitLabel->setProperty("class", QStringLiteral("MeasuredValueUnit QLabel"));
    m_unitLabel->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_unitLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(4);
    layout->addWidget(m_nameLabel);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_valueLabel);
    row->addWidget(m_unitLabel);
    layout->addLayout(row);

    m_blinkTimer.setInterval(BlinkIntervalMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, &MeasuredValueDisplay::blink);

    m_flash->setDuration(FlashDurationMs);
    // Down from 255 to 100 at 250 ms and back to 255 at 500 ms. The last key equals the resting
    // alpha, so a finished flash leaves nothing to restore.
    m_flash->setKeyValueAt(0.0, 255);
    m_flash->setKeyValueAt(0.5, 100);
    m_flash->setKeyValueAt(1.0, 255);
    m_flash->setLoopCount(1);
    m_flashDelay.setSingleShot(true);
    m_flashDelay.setInterval(FlashDelayMs);
    connect(&m_flashDelay, &QTimer::timeout, m_flash, [this]() {
        // start() does nothing on a running animation, so it is stopped first to begin again at
        // the first key.
        m_flash->stop();
        m_flash->start();
    });
}

void MeasuredValueDisplay::setTopColor(const QColor& color)
{
    if (color == m_topColor)
        return;
    m_topColor = color;
    // The first colour set also switches the tile's own painting on, through m_hasBackground.
    showBackground();
}

void MeasuredValueDisplay::setBottomColor(const QColor& color)
{
    if (color == m_bottomColor)
        return;
    m_bottomColor = color;
    showBackground();
}

void MeasuredValueDisplay::setCompact(bool compact)
{
    // A new tile is not compact, so setCompact(false) on it ends here and does not switch the
    // background painting on.
    if (compact == m_compact)
        return;
    m_compact = compact;
    const int margin = compact ? CompactMargin : Margin;
    layout()->setContentsMargins(margin, margin, margin, margin);
    // The tile's own rules come before the program's style sheet: only the type changes.
    setStyleSheet(compact
                      ? QStringLiteral("QLabel#valueLabel { font-size: %1pt; } "
                                       "QLabel#nameLabel, QLabel#unitLabel { font-size: %2pt; }")
                            .arg(CompactValuePoints)
                            .arg(CompactTextPoints)
                      : QString());
    showBackground();
}

void MeasuredValueDisplay::setBackgroundAlpha(int alpha)
{
    if (alpha == m_backgroundAlpha)
        return;
    m_backgroundAlpha = alpha;
    showBackground();
}

void MeasuredValueDisplay::setName(const QString& name)
{
    m_nameLabel->setText(name);
}

QString MeasuredValueDisplay::name() const
{
    return m_nameLabel->text();
}

void MeasuredValueDisplay::setUnit(const QString& unit)
{
    m_unitLabel->setText(unit);
}

QString MeasuredValueDisplay::unit() const
{
    return m_unitLabel->text();
}

void MeasuredValueDisplay::setUnitVisible(bool visible)
{
    m_unitLabel->setVisible(visible);
}

bool MeasuredValueDisplay::isUnitVisible() const
{
    // isHidden() tells what setUnitVisible() asked for; isVisible() would also be false while the
    // tile itself is not on screen.
    return !m_unitLabel->isHidden();
}

void MeasuredValueDisplay::setValueText(const QString& text)
{
    // m_lastValue is left alone: after updateValue(5.0) and a text set here, another
    // updateValue(5.0) replaces the text without a flash.
    m_valueLabel->setText(text);
    flash();
}

QString MeasuredValueDisplay::valueText() const
{
    return m_valueLabel->text();
}

void MeasuredValueDisplay::setBlinking(bool blinking)
{
    // Switching off does not stop the timer here: its next tick finds m_blinking false, brings the
    // label back to full height and stops the timer.
    if (blinking && !m_blinking)
        m_blinkTimer.start();
    m_blinking = blinking;
}

bool MeasuredValueDisplay::isFlashing() const
{
    return m_flashDelay.isActive() || m_flash->state() == QAbstractAnimation::Running;
}

void MeasuredValueDisplay::reset()
{
    // A stopped animation leaves the alpha where it was, perhaps at 100, so it is set back to 255
    // at the end, after the stop. The blink timer is stopped here too, so no further tick would
    // unfold the label and its height is restored by hand.
    m_flashDelay.stop();
    m_flash->stop();
    m_blinkTimer.stop();
    m_blinking = false;
    m_valueLabel->setMaximumHeight(QWIDGETSIZE_MAX);
    // An invalid variant differs from a real value, so the first value after a reset flashes.
    m_lastValue = QVariant();
    m_valueLabel->setText(QStringLiteral("Value"));
    m_unitLabel->clear();
    m_unitLabel->setVisible(true);
    m_animated = true;
    setCompact(false);
    setBackgroundAlpha(255);
}

void MeasuredValueDisplay::updateValue(const QVariant& value)
{
    const bool number =
        value.userType() == QMetaType::Double || value.userType() == QMetaType::Float;
    // NaN and infinity are shown as the text for no value; integers and strings skip that check
    // and are shown as they convert.
    m_valueLabel->setText(number && !std::isfinite(value.toDouble()) ? noValueText()
                                                                     : value.toString());
    if (value != m_lastValue) {
        m_lastValue = value;
        flash();
    }
}

void MeasuredValueDisplay::flash()
{
    if (!m_animated)
        return;
    // A change during a pending or running flash starts it over.
    m_flash->stop();
    m_flashDelay.start();
}

void MeasuredValueDisplay::showBackground()
{
    // Painted by the tile itself, not by a style sheet of its own: a flash changes the alpha in
    // every frame, and a new sheet restyled the tile and its labels each time, longer than a
    // frame with a few tiles flashing at once.
    m_hasBackground = true;
    update();
}

void MeasuredValueDisplay::paintEvent(QPaintEvent* event)
{
    if (m_hasBackground) {
        // An unset colour is black, as in a style sheet.
        QColor top = QColor::fromRgba(m_topColor.rgba());
        QColor bottom = QColor::fromRgba(m_bottomColor.rgba());
        // This overwrites the colours' own alpha: a half-transparent topColor is painted with the
        // tile's alpha as well.
        top.setAlpha(m_backgroundAlpha);
        bottom.setAlpha(m_backgroundAlpha);
        // In bounding mode the coordinates are fractions of the filled rectangle, so the gradient
        // runs from top edge to bottom edge at whatever size the tile has.
        QLinearGradient gradient(0.5, 0.0, 0.5, 1.0);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setSpread(QGradient::ReflectSpread);
        gradient.setColorAt(0.0, top);
        gradient.setColorAt(1.0, bottom);
        // The painter ends with this block, before QFrame::paintEvent() paints the frame over the
        // background.
        QPainter painter(this);
        painter.fillRect(rect(), gradient);
    }
    QFrame::paintEvent(event);
}

void MeasuredValueDisplay::blink()
{
    // The label is folded to height 0 instead of being hidden, so it keeps its place in the row
    // and the unit does not move.
    if (m_valueLabel->maximumHeight() != 0 && m_blinking) {
        m_valueLabel->setMaximumHeight(0);
        return;
    }
    m_valueLabel->setMaximumHeight(QWIDGETSIZE_MAX);
    if (!m_blinking)
        m_blinkTimer.stop();
}
