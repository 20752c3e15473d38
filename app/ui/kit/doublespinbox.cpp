/*
 * Adds input feedback, touch repeat and arrow painting to QDoubleSpinBox. Both constructors go
 * through setUp, which connects the signals before it sets range and value. Changes of text or
 * value lead to updateValidInput, which sets the property and the message; a repolish then lets
 * the style sheets see the new state. Key presses are compared before and after the base class
 * handles them, to explain a refused character. A press on an arrow starts a timer that replays
 * the stored press position until stopLongPress ends it.
 */
#include "ui/kit/doublespinbox.h"

#include "core/globalconfiguration.h"
#include "ui/kit/inputmessage.h"
#include "ui/kit/label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QValidator>

#include <algorithm>

namespace {
// Presses within this distance of either edge are on an arrow.
constexpr int arrowZone = 20;
} // namespace

DoubleSpinBox::DoubleSpinBox(double minimum, double value, double maximum, double singleStep,
                             QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setUp(minimum, value, maximum, singleStep);
}

DoubleSpinBox::DoubleSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setUp(QDoubleSpinBox::minimum(), QDoubleSpinBox::value(), QDoubleSpinBox::maximum(),
          QDoubleSpinBox::singleStep());
}

// Runs once per box, from the constructors. The connections come first, so a value moved by the
// new range already passes through onValueChanged; with no validator yet it counts as valid.
void DoubleSpinBox::setUp(double minimum, double value, double maximum, double singleStep)
{
    m_validator = nullptr;
    m_pressPosition = QPoint(0, 0);
    connect(this, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &DoubleSpinBox::onValueChanged);
    connect(this, qOverload<>(&QAbstractSpinBox::editingFinished), this,
            &DoubleSpinBox::onEditingFinished);
    // The frame and the message follow the text as typed, also where the value stays.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (!m_validator)
            return;
        updateValidInput();
        // A style sheet does not re-evaluate its property selectors when a dynamic property
        // changes; unpolish and polish make it match "validInput" again.
        style()->unpolish(this);
        style()->polish(this);
    });

    // A touch screen has no right button; a held finger repeats the arrow instead.
    if (!GlobalConfiguration::instance()->isWindows()) {
        setContextMenuPolicy(Qt::PreventContextMenu);
        m_longPressTimer = new QTimer(this);
        m_longPressTimer->setInterval(1000);
        connect(m_longPressTimer, &QTimer::timeout, this, &DoubleSpinBox::onLongPressTimer);
    }

    // Bounds given in the wrong order are swapped: 10 and 0 give the range 0 to 10. The range must
    // be set before the value, which would otherwise be clamped to the base class's default range.
    setMinimum(qMin(minimum, maximum));
    setMaximum(qMax(minimum, maximum));
    setValue(value);
    setSingleStep(singleStep);
    refreshArrows();
}

// Only stores the pointer: the box does not own the validator, which must stay alive while it is
// set. The present text is not checked here; flag and message follow at the next text or value
// change, or at a direct call of updateValidInput.
void DoubleSpinBox::setValidator(QValidator* validator)
{
    m_validator = validator;
}

// Checks the text as displayed, with prefix and suffix, not the number. An Intermediate result
// counts as invalid. validate may alter its arguments, hence the local copies.
bool DoubleSpinBox::isValidInput() const
{
    if (!m_validator)
        return true;
    QString text = this->text();
    int position = 0;
    return m_validator->validate(text, position) == QValidator::Acceptable;
}

// Sets the property and the message but does not restyle; a caller that needs the new look must
// repolish, as onValueChanged does. Without a validator the input is valid, so a message left from
// a refused key is cleared here.
bool DoubleSpinBox::updateValidInput()
{
    const bool valid = isValidInput();
    setProperty("validInput", valid);
    if (m_validator || !InputMessage::textOf(this).isEmpty())
        InputMessage::of(this)->setText(valid ? QString()
                                              : invalidInputMessage(m_validator, text()));
    return valid;
}

// The first reason that fits wins: the validator's explanation, the forbidden minus, a character
// that is not part of a number, then the range. typed must not be empty, since its first character
// is read; keyPressEvent calls this for printable input only.
QString DoubleSpinBox::refusalMessage(const QString& typed, const QString& attempted) const
{
    const QString explained = invalidInputMessage(m_validator, attempted);
    if (!explained.isEmpty())
        return explained;
    if (typed == QLatin1String("-") && minimum() >= 0.0)
        return tr("Must not be negative");
    const QLocale numbers = locale();
    if (!typed.at(0).isDigit() && typed != QString(numbers.decimalPoint()) &&
        typed != QString(numbers.groupSeparator()))
        return tr("Must be a number");
    return tr("Must be from %1 to %2")
        .arg(numbers.toString(minimum(), 'f', decimals()),
             numbers.toString(maximum(), 'f', decimals()));
}

// Zero and negative factors are ignored, which keeps the division in setScaledValue valid. The
// shown value stays as it is, so scaledValue changes with the factor.
void DoubleSpinBox::setScale(double factor)
{
    if (factor > 0)
        m_scale = factor;
}

// The quotient is rounded to the box's decimals and clamped to its range, so the value may not
// come back exactly: with scale 1000 and two decimals, 1234 becomes 1.23 and scaledValue returns
// 1230.
void DoubleSpinBox::setScaledValue(double v)
{
    setValue(v / m_scale);
}

double DoubleSpinBox::scaledValue() const
{
    return value() * m_scale;
}

// The int signal truncates toward zero, so a step from 2.1 to 2.9 emits 2 again.
void DoubleSpinBox::onValueChanged()
{
    updateValidInput();
    style()->unpolish(this);
    style()->polish(this);
    emit valueChanged(int(value()));
}

void DoubleSpinBox::onEditingFinished()
{
    emit editingFinished(text());
    emit editingFinished(value());
    emit editingFinished(int(value()));
}

// Calls the base class handlers directly: this class's own mouseReleaseEvent would stop the timer
// and end the repeat. The timer is not single-shot, so this runs each second while the arrow is
// held.
void DoubleSpinBox::onLongPressTimer()
{
    // Releasing and pressing again at the held place lets the arrow step once more.
    const QPointF local(m_pressPosition);
    const QPointF global(mapToGlobal(m_pressPosition));
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QDoubleSpinBox::mouseReleaseEvent(&release);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QDoubleSpinBox::mousePressEvent(&press);
}

// The decimal key that the locale does not use is sent on as the one it does: with "." as decimal
// point, a comma arrives as a period. That path returns early and gives no refusal message.
void DoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    const QString point(locale().decimalPoint());
    const int replaced = point == QLatin1String(".") ? Qt::Key_Comma : Qt::Key_Period;
    if (event->key() == replaced) {
        const int key = replaced == Qt::Key_Comma ? Qt::Key_Period : Qt::Key_Comma;
        QKeyEvent replacement(event->type(), key, event->modifiers(), point, false,
                              ushort(event->count()));
        event->accept();
        QDoubleSpinBox::keyPressEvent(&replacement);
        return;
    }
    // A character the spin box does not take (a letter, a minus where nothing negative is
    // allowed) leaves the text as it was: the operator is told why instead of nothing.
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    QLineEdit* edit = lineEdit();
    const QString before = edit->text();
    QString attempted = before;
    // Builds the text the key would have produced, for the message: typing "x" over the selected
    // "12" of "12.5" gives "x.5"; without a selection the character goes in at the cursor.
    if (printable) {
        const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        attempted.replace(start, edit->selectedText().size(), typed);
    }
    // A minus where no value is negative is refused at once: taken as the start of a number, it
    // would turn the digits typed next into a mangled value.
    if (printable && typed == QLatin1String("-") && minimum() >= 0.0 && !isReadOnly()) {
        event->accept();
        InputMessage::of(this)->refuse(refusalMessage(typed, attempted));
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
    if (!printable)
        return;
    // Unchanged text is taken as a refusal. If the text did change and a validator is set, the
    // textChanged handler has already updated the message during the base call, so only a box
    // without one clears it here.
    if (edit->text() == before && !isReadOnly())
        InputMessage::of(this)->refuse(refusalMessage(typed, attempted));
    else if (!m_validator && !InputMessage::textOf(this).isEmpty())
        InputMessage::of(this)->setText(QString());
}

void DoubleSpinBox::mousePressEvent(QMouseEvent* event)
{
    // In a box 100 pixels wide, x below 20 or above 80 starts the repeat. Without a timer, as on
    // Windows, a press is handled by the base class alone.
    if (m_longPressTimer && (event->x() < arrowZone || event->x() > width() - arrowZone))
        m_longPressTimer->start();
    m_pressPosition = event->pos();
    QDoubleSpinBox::mousePressEvent(event);
}

void DoubleSpinBox::mouseReleaseEvent(QMouseEvent* event)
{
    stopLongPress();
    QDoubleSpinBox::mouseReleaseEvent(event);
}

void DoubleSpinBox::leaveEvent(QEvent* event)
{
    stopLongPress();
    QDoubleSpinBox::leaveEvent(event);
}

void DoubleSpinBox::focusOutEvent(QFocusEvent* event)
{
    stopLongPress();
    QDoubleSpinBox::focusOutEvent(event);
}

// Leaving the box or losing focus ends the repeat as a release does, so the timer does not go on
// stepping if the release never arrives here.
void DoubleSpinBox::stopLongPress()
{
    if (m_longPressTimer)
        m_longPressTimer->stop();
}

// palette() answers for the widget's current state, so the pixmaps must be made again when the box
// is enabled or disabled, not only when the palette changes.
void DoubleSpinBox::refreshArrows()
{
    const QColor color = palette().color(QPalette::ButtonText);
    m_downArrow = recolorPixmap(QStringLiteral(":/icons/default/arrows/down.png"), color);
    m_upArrow = recolorPixmap(QStringLiteral(":/icons/default/arrows/up.png"), color);
    update();
}

// The arrows go on top of what the base class painted, 7 pixels from either edge: the right one
// starts at width - 23, which is 7 + 16. A box 40 pixels high has them at y = 12.
void DoubleSpinBox::paintEvent(QPaintEvent* event)
{
    QDoubleSpinBox::paintEvent(event);
    if (buttonSymbols() == QAbstractSpinBox::NoButtons)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal top = height() / 2.0 - 8.0;
    if (!m_downArrow.isNull()) {
        painter.drawPixmap(
            QRectF(7.0, top, 16.0, 16.0),
            m_downArrow.scaled(16, 16, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation),
            QRectF(0, 0, 16, 16));
    }
    if (!m_upArrow.isNull()) {
        painter.drawPixmap(
            QRectF(width() - 23.0, top, 16.0, 16.0),
            m_upArrow.scaled(16, 16, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation),
            QRectF(0, 0, 16, 16));
    }
}

void DoubleSpinBox::resizeEvent(QResizeEvent* event)
{
    // The base style sheet sizes the arrow buttons by the box's height; a new polish restyles
    // the box (a palette change, new arrows), which only a new height of a box polished before
    // needs (a box that was never shown is polished when it shows).
    if (testAttribute(Qt::WA_WState_Polished) &&
        event->oldSize().height() != event->size().height()) {
        style()->unpolish(this);
        style()->polish(this);
    }
    QDoubleSpinBox::resizeEvent(event);
}

void DoubleSpinBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshArrows();
    QDoubleSpinBox::changeEvent(event);
}

// Tries widths in steps of 2 until the style's edit field holds the text. If the text needs 56
// pixels and the style takes 40 for arrows and frame, the search runs from 56 to 96. It gives up
// at 2000 and returns the width reached.
int DoubleSpinBox::widthForText(const QString& text) const
{
    const_cast<DoubleSpinBox*>(this)->ensurePolished();
    QStyleOptionSpinBox option;
    option.initFrom(this);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = buttonSymbols();
    option.frame = hasFrame();
    const int height = std::max(this->height(), sizeHint().height());
    // The edit field keeps a little margin around its text.
    const int needed = fontMetrics().horizontalAdvance(text) + 6;
    int width = std::max(needed, 20);
    for (; width < 2000; width += 2) {
        option.rect = QRect(0, 0, width, height);
        const QRect field =
            style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
        if (field.width() >= needed)
            break;
    }
    return width;
}

// Compares the two ends of the range by character count, so "-100.00" wins over "50.00".
// textFromValue leaves out prefix and suffix, which are added afterwards.
int DoubleSpinBox::widthForValues() const
{
    const QString widest = std::max(textFromValue(minimum()), textFromValue(maximum()),
                                    [](const QString& a, const QString& b) {
                                        return a.size() < b.size();
                                    });
    return widthForText(prefix() + widest + suffix());
}
