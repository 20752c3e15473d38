/*
 * Draws a slider with two handles and lets the mouse or keys move either one. Two QSlider objects
 * serve as models: the lower one's minimum and the upper one's maximum form the full range, and
 * each value limits the other model. Value changes run through the valueChanged handlers, which
 * keep the handles apart and emit spanChanged(). Mouse moves act on m_activeModel, keys on the
 * handle whose state has the focus bit, and painting reads the handle positions back from the
 * models.
 */
#include "spanslider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include <algorithm>

SpanSlider::SpanSlider(QWidget* parent)
    : QWidget(parent)
{
    init(Qt::Vertical);
}

SpanSlider::SpanSlider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
{
    init(orientation);
}

SpanSlider::~SpanSlider()
{
    // The models have no parent, so nothing else deletes them.
    delete m_lowerModel;
    delete m_upperModel;
}

void SpanSlider::init(Qt::Orientation orientation)
{
    m_lowerModel = new QSlider(orientation);
    m_upperModel = new QSlider(orientation);
    connect(m_lowerModel, &QSlider::valueChanged, this, &SpanSlider::onLowerValueChanged);
    connect(m_upperModel, &QSlider::valueChanged, this, &SpanSlider::onUpperValueChanged);
    connect(m_lowerModel, &QSlider::sliderMoved, this, &SpanSlider::onLowerPositionChanged);
    connect(m_upperModel, &QSlider::sliderMoved, this, &SpanSlider::onUpperPositionChanged);
    setFocusPolicy(Qt::StrongFocus);
}

int SpanSlider::lowerValue() const
{
    return m_lowerModel->value();
}

int SpanSlider::upperValue() const
{
    return m_upperModel->value();
}

int SpanSlider::minimum() const
{
    return m_lowerModel->minimum();
}

int SpanSlider::maximum() const
{
    return m_upperModel->maximum();
}

// Clamped between the minimum and the upper value. With the upper handle at 40 a request for 70
// sets 40, and onLowerValueChanged() then steps back to 39.
void SpanSlider::setLowerValue(int value)
{
    const int old = lowerValue();
    m_lowerModel->setValue(std::max(minimum(), std::min(value, upperValue())));
    if (value != old)
        emit lowerPositionChanged(m_lowerModel->sliderPosition());
}

void SpanSlider::setUpperValue(int value)
{
    const int old = upperValue();
    m_upperModel->setValue(std::min(maximum(), std::max(value, lowerValue())));
    if (value != old)
        emit upperPositionChanged(m_upperModel->sliderPosition());
}

void SpanSlider::setMinimum(int value)
{
    if (value == minimum())
        return;
    m_lowerModel->setMinimum(value);
    setLowerValue(value);
}

void SpanSlider::setMaximum(int value)
{
    if (value == maximum())
        return;
    m_upperModel->setMaximum(value);
    setUpperValue(value);
}

// A new limit takes its handle along: changing both ends selects the whole range and drops the
// earlier selection, while passing the current limit leaves that handle where it is.
void SpanSlider::setRange(int minimum, int maximum)
{
    setMinimum(minimum);
    setMaximum(maximum);
}

void SpanSlider::setOrientation(Qt::Orientation orientation)
{
    m_lowerModel->setOrientation(orientation);
    m_upperModel->setOrientation(orientation);
}

void SpanSlider::setPageStep(int step)
{
    m_lowerModel->setPageStep(step);
    m_upperModel->setPageStep(step);
}

void SpanSlider::setSingleStep(int step)
{
    m_lowerModel->setSingleStep(step);
    m_upperModel->setSingleStep(step);
}

void SpanSlider::setTickInterval(int interval)
{
    m_lowerModel->setTickInterval(interval);
    m_upperModel->setTickInterval(interval);
}

void SpanSlider::setTickPosition(QSlider::TickPosition position)
{
    m_lowerModel->setTickPosition(position);
    m_upperModel->setTickPosition(position);
}

void SpanSlider::setTracking(bool tracking)
{
    m_lowerModel->setTracking(tracking);
    m_upperModel->setTracking(tracking);
}

// The setters give both models the same steps, ticks and tracking, so the lower one answers for
// both.
int SpanSlider::pageStep() const
{
    return m_lowerModel->pageStep();
}

int SpanSlider::singleStep() const
{
    return m_lowerModel->singleStep();
}

int SpanSlider::tickInterval() const
{
    return m_lowerModel->tickInterval();
}

bool SpanSlider::hasTracking() const
{
    return m_lowerModel->hasTracking();
}

void SpanSlider::setLeftColor(const QColor& color)
{
    m_leftColor = color;
}

void SpanSlider::setSpanColor(const QColor& color)
{
    m_spanColor = color;
}

void SpanSlider::setRightColor(const QColor& color)
{
    m_rightColor = color;
}

// 0 is the lower handle, 1 the upper and -1 neither. Mouse presses set the bits, which outlast the
// release so that keys can go on moving the same handle.
int SpanSlider::keyboardHandle() const
{
    if (m_lowerState & QStyle::State_HasFocus)
        return 0;
    if (m_upperState & QStyle::State_HasFocus)
        return 1;
    return -1;
}

QSize SpanSlider::sizeHint() const
{
    return m_lowerModel->sizeHint();
}

QSize SpanSlider::minimumSizeHint() const
{
    return m_lowerModel->minimumSizeHint();
}

void SpanSlider::onLowerValueChanged(int value)
{
    // Keeps the handles one position apart where there is room. The nested call changes the value
    // and emits the signals, so this outer one stops; at the minimum the value stays and nothing
    // is emitted.
    if (value == upperValue()) {
        setLowerValue(value - 1);
        return;
    }
    // Moves the upper model's own minimum along, so dragging or paging the upper handle stops at
    // this value.
    if (m_upperModel->minimum() != value)
        m_upperModel->setMinimum(value);
    emit spanChanged(lowerValue(), upperValue());
    emit lowerPositionChanged(m_lowerModel->sliderPosition());
}

void SpanSlider::onUpperValueChanged(int value)
{
    if (value == lowerValue()) {
        setUpperValue(value + 1);
        return;
    }
    m_lowerModel->setMaximum(value);
    emit spanChanged(lowerValue(), upperValue());
    emit upperPositionChanged(m_upperModel->sliderPosition());
}

void SpanSlider::onLowerPositionChanged(int value)
{
    if (hasTracking())
        emit lowerPositionChanged(value);
}

void SpanSlider::onUpperPositionChanged(int value)
{
    if (hasTracking())
        emit upperPositionChanged(value);
}

QStyleOptionSlider SpanSlider::baseOption() const
{
    QStyleOptionSlider option;
    option.initFrom(this);
    option.orientation = m_lowerModel->orientation();
    // Each model's inner limit shifts with the other handle, so the full range is put together
    // from the two outer limits. With a single model's range the handles would be drawn to the
    // wrong scale.
    option.minimum = m_lowerModel->minimum();
    option.maximum = m_upperModel->maximum();
    option.singleStep = m_lowerModel->singleStep();
    option.tickInterval = m_lowerModel->tickInterval();
    option.tickPosition = m_lowerModel->tickPosition();
    option.pageStep = m_lowerModel->pageStep();
    // The widget's focus is dropped here so that handleOption() can mark only the handle that has
    // it.
    option.state &= ~QStyle::State_HasFocus;
    return option;
}

QStyleOptionSlider SpanSlider::handleOption(bool upper) const
{
    QStyleOptionSlider option = baseOption();
    const QSlider* model = upper ? m_upperModel : m_lowerModel;
    option.sliderPosition = model->sliderPosition();
    option.sliderValue = model->value();
    option.state |= QStyle::State(upper ? m_upperState : m_lowerState);
    option.subControls = QStyle::SC_SliderHandle;
    return option;
}

QStyleOptionSlider SpanSlider::backgroundOption() const
{
    QStyleOptionSlider option = baseOption();
    // Leaves out the handle, which paintEvent() draws itself as a marker.
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    return option;
}

// Runs between the two handle centres along x, 4 pixels high: centres at 40 and 100 give left 40,
// width 60 and, by QRect's rule, right() 99.
QRect SpanSlider::spanRect() const
{
    const QStyleOptionSlider lower = handleOption(false);
    const QStyleOptionSlider upper = handleOption(true);
    const QPoint lowerCentre =
        style()->subControlRect(QStyle::CC_Slider, &lower, QStyle::SC_SliderHandle, this).center();
    const QPoint upperCentre =
        style()->subControlRect(QStyle::CC_Slider, &upper, QStyle::SC_SliderHandle, this).center();
    return QRect(lowerCentre.x(), lowerCentre.y() - 2, upperCentre.x() - lowerCentre.x(), 4);
}

void SpanSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Sent for a left press even when it misses both handles; mouseReleaseEvent() sends
    // finishEdit() in that case too.
    emit beginEdit();
    QSlider* taken = nullptr;
    if (upperValue() - lowerValue() <= 0) {
        // Handles on top of each other: take the one that can move away from the other.
        taken = lowerValue() > (maximum() - minimum()) / 2 ? m_lowerModel : m_upperModel;
    } else {
        const QStyleOptionSlider lower = handleOption(false);
        const QStyleOptionSlider upper = handleOption(true);
        if (style()->hitTestComplexControl(QStyle::CC_Slider, &lower, event->pos(), this) ==
            QStyle::SC_SliderHandle)
            taken = m_lowerModel;
        else if (style()->hitTestComplexControl(QStyle::CC_Slider, &upper, event->pos(), this) ==
                 QStyle::SC_SliderHandle)
            taken = m_upperModel;
    }
    m_activeModel = taken;
    if (taken == m_lowerModel) {
        m_lowerState |= QStyle::State_HasFocus;
        m_upperState &= ~QStyle::State_HasFocus;
    } else if (taken == m_upperModel) {
        m_upperState |= QStyle::State_HasFocus;
        m_lowerState &= ~QStyle::State_HasFocus;
    } else {
        m_lowerState &= ~QStyle::State_HasFocus;
        m_upperState &= ~QStyle::State_HasFocus;
    }
    if (taken)
        setFocus(Qt::OtherFocusReason);
    update();
}

void SpanSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_activeModel)
        return;
    const float ratio = width() > 0 ? float(event->pos().x()) / float(width()) : 0.0f;
    // Maps x linearly over the full widget width: x 50 of 200 in a range of 0 to 100 gives 25.
    // Positions outside the widget are caught by the clamp below.
    int value = int(float(minimum()) + ratio * float(maximum() - minimum()));
    // The active model's limits include the other handle, so the two cannot cross.
    value = std::max(m_activeModel->minimum(), std::min(value, m_activeModel->maximum()));
    if (m_activeModel->hasTracking()) {
        m_activeModel->setValue(value);
    } else {
        // The value stays as it was until release, so valueChanged does not fire and the position
        // is reported here.
        m_activeModel->setSliderPosition(value);
        if (m_activeModel == m_lowerModel)
            emit lowerPositionChanged(value);
        else
            emit upperPositionChanged(value);
    }
    update();
}

void SpanSlider::mouseReleaseEvent(QMouseEvent*)
{
    // Commits the dragged position, which now runs the value handler and emits spanChanged().
    if (m_activeModel && !m_activeModel->hasTracking())
        m_activeModel->setValue(m_activeModel->sliderPosition());
    m_activeModel = nullptr;
    emit finishEdit();
}

void SpanSlider::keyPressEvent(QKeyEvent* event)
{
    QSlider* model = nullptr;
    if (m_lowerState & QStyle::State_HasFocus)
        model = m_lowerModel;
    else if (m_upperState & QStyle::State_HasFocus)
        model = m_upperModel;
    if (!model)
        return;
    int delta = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        delta = -model->singleStep();
        break;
    case Qt::Key_Right:
        delta = model->singleStep();
        break;
    case Qt::Key_PageUp:
        delta = model->pageStep();
        break;
    case Qt::Key_PageDown:
        delta = -model->pageStep();
        break;
    default:
        return;
    }
    emit beginEdit();
    // setValue() keeps to the model's range. A lower handle at 39 beside an upper one at 40 is set
    // to 40 by a step of 1 and put back to 39 by the handler.
    model->setValue(model->value() + delta);
    update();
}

void SpanSlider::keyReleaseEvent(QKeyEvent* event)
{
    if (keyboardHandle() < 0)
        return;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // A held key can produce repeated releases; only the real one ends the edit.
        if (!event->isAutoRepeat())
            emit finishEdit();
        break;
    default:
        break;
    }
}

void SpanSlider::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    const QStyleOptionSlider background = backgroundOption();
    painter.drawComplexControl(QStyle::CC_Slider, background);

    const QRect span = spanRect();
    const QColor shadow = palette().color(QPalette::Shadow);
    const QColor button = palette().color(QPalette::Button);
    auto bar = [&](const QRect& rect, const QColor& color, const QColor& fallback) {
        painter.save();
        painter.setPen(shadow);
        painter.setBrush(QBrush(color.isValid() ? color : fallback, Qt::SolidPattern));
        painter.drawRect(rect);
        painter.restore();
    };
    bar(QRect(0, span.top(), span.left(), span.height()), m_leftColor, shadow);
    // drawRect() draws its outline one pixel beyond the width, hence the -1: with width() 200 and
    // right() 99 the bar ends on pixel 199.
    bar(QRect(span.right(), span.top(), width() - span.right() - 1, span.height()), m_rightColor,
        shadow);
    bar(span, m_spanColor, button);

    const int markerWidth = 10;
    const int top = rect().top() + 2;
    const int height = 2 * (span.bottom() - rect().top());
    auto marker = [&](int left) {
        const QRectF r(left, top, markerWidth, height);
        QPainterPath path;
        path.moveTo(r.center().x(), r.bottom());
        path.lineTo(r.right(), r.bottom() - r.width() / 2);
        path.lineTo(r.topRight());
        path.lineTo(r.topLeft());
        path.lineTo(r.left(), r.bottom() - r.width() / 2);
        path.closeSubpath();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(shadow);
        painter.setBrush(button);
        painter.drawPath(path);
        painter.restore();
    };
    // right() is one short of the upper centre, so adding 1 centres the marker on it: 99 - 5 + 1 =
    // 95 for a centre at 100.
    marker(span.right() - 5 + 1);
    // Drawn last, so the lower marker lies on top where the two overlap.
    marker(span.left() - 5);
}

void SpanSlider::resizeEvent(QResizeEvent* event)
{
    m_lowerModel->resize(event->size());
    m_upperModel->resize(event->size());
    // Tells listeners that the handles may have moved in pixels although no value changed.
    emit sizeChanged();
}
