/*
 * Finds the sentence that tells why an input is not accepted, and keeps it on the field as its
 * tool tip. The InputMessage is a child of the field under a fixed object name, which is how the
 * static functions find it from the bare widget. setText() swaps the tool tip and reports the
 * change, while the event filter remembers the tool tip the field had of its own, so that clearing
 * the message can put it back.
 */
#include "ui/kit/inputmessage.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QIntValidator>
#include <QLocale>
#include <QMetaObject>
#include <QToolTip>
#include <QWidget>
#include <qxtlogger.h>

namespace {

const char* const MessageObjectName = "kitInputMessage";

QString numberText(double value, int decimals)
{
    // Limits the decimals to 0 to 6, because a validator may allow far more than anyone would
    // read: a bottom of 0 with 1000 decimals is written with six noughts after the decimal point.
    return QLocale().toString(value, 'f', qBound(0, decimals, 6));
}

} // namespace

QString invalidInputMessage(const QValidator* validator, const QString& input)
{
    if (!validator)
        return QString();
    // validate() may change the text it is given, so it gets a copy and the explanation is asked
    // for the input as typed.
    QString text = input;
    int position = 0;
    if (validator->validate(text, position) == QValidator::Acceptable)
        return QString();
    // Looks explain() up by its signature at run time, so a validator needs no common base class,
    // only the invokable method. The call is direct, so the message is filled in when it returns;
    // an empty one falls through to the general texts.
    if (validator->metaObject()->indexOfMethod("explain(QString)") >= 0) {
        QString message;
        QMetaObject::invokeMethod(const_cast<QValidator*>(validator), "explain",
                                  Qt::DirectConnection, Q_RETURN_ARG(QString, message),
                                  Q_ARG(QString, input));
        if (!message.isEmpty())
            return message;
    }
    if (input.trimmed().isEmpty())
        return QObject::tr("Must be filled in");
    if (const auto* doubles = qobject_cast<const QDoubleValidator*>(validator)) {
        // With a range of 0 to 10, "-3" is told that it must not be negative, while "12" is told
        // the range.
        if (doubles->bottom() >= 0.0 && input.trimmed().startsWith(QLatin1Char('-')))
            return QObject::tr("Must not be negative");
        return QObject::tr("Must be a number from %1 to %2")
            .arg(numberText(doubles->bottom(), doubles->decimals()),
                 numberText(doubles->top(), doubles->decimals()));
    }
    if (const auto* integers = qobject_cast<const QIntValidator*>(validator)) {
        return QObject::tr("Must be a whole number from %1 to %2")
            .arg(QLocale().toString(integers->bottom()), QLocale().toString(integers->top()));
    }
    return QObject::tr("Not a valid entry");
}

InputMessage::InputMessage(QWidget* field)
    : QObject(field)
    , m_field(field)
    , m_ownToolTip(field->toolTip())
{
    setObjectName(QLatin1String(MessageObjectName));
    field->installEventFilter(this);
}

InputMessage* InputMessage::of(QWidget* field)
{
    if (!field)
        return nullptr;
    // Direct children only: a message that belongs to a widget inside this field must not be taken
    // for the field's own.
    auto* existing = field->findChild<InputMessage*>(QLatin1String(MessageObjectName),
                                                     Qt::FindDirectChildrenOnly);
    return existing ? existing : new InputMessage(field);
}

QString InputMessage::textOf(const QWidget* field)
{
    if (!field)
        return QString();
    const auto* message = field->findChild<InputMessage*>(QLatin1String(MessageObjectName),
                                                          Qt::FindDirectChildrenOnly);
    return message ? message->text() : QString();
}

void InputMessage::setText(const QString& message)
{
    if (message == m_text || !m_field)
        return;
    m_text = message;
    // setToolTip() sends its change event before it returns. The flag keeps the event filter from
    // storing the message as the field's own tool tip.
    m_settingToolTip = true;
    m_field->setToolTip(message.isEmpty() ? m_ownToolTip : message);
    m_settingToolTip = false;
    if (message.isEmpty())
        QToolTip::hideText();
    else if (m_field->hasFocus())
        show();
    emit changed(message);
}

// setText() does nothing when the same message already stands, so show() is called as well to
// bring up a tip that has faded since.
void InputMessage::refuse(const QString& message)
{
    setText(message);
    show();
}

void InputMessage::show() const
{
    if (!m_field || m_text.isEmpty() || !m_field->isVisible())
        return;
    // Below the field, where the operator's finger does not cover it.
    QToolTip::showText(m_field->mapToGlobal(QPoint(0, m_field->height())), m_text, m_field);
}

QString InputMessage::refuseApply(QWidget* field, const QString& fallback)
{
    if (!field)
        return fallback;
    field->setFocus(Qt::OtherFocusReason);
    // Read after the focus has moved, so a message set in answer to the focus change is the one
    // shown and returned.
    QString message = textOf(field);
    if (message.isEmpty())
        message = fallback;
    InputMessage* shown = of(field);
    shown->setText(message);
    shown->show();
    qxtLog->warning(QStringLiteral("[UI]"), message);
    return message;
}

bool InputMessage::eventFilter(QObject* watched, QEvent* event)
{
    // The field's own tool tip, set while a message stands, comes back when the message goes.
    if (watched == m_field && event->type() == QEvent::ToolTipChange && !m_settingToolTip &&
        m_text.isEmpty())
        m_ownToolTip = m_field->toolTip();
    return QObject::eventFilter(watched, event);
}

PositiveNumberValidator::PositiveNumberValidator(const QString& message, QObject* parent)
    : QDoubleValidator(parent)
    , m_message(message)
{
    setBottom(0.0);
}

// Nought and negative numbers are Intermediate, not Invalid, so that "0" can be typed on the way
// to "0.5"; letters are Invalid. The base class is not asked, so its top and decimals set no limit
// here.
QValidator::State PositiveNumberValidator::validate(QString& input, int&) const
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return m_emptyAllowed ? Acceptable : Intermediate;
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    if (!ok)
        return Invalid;
    return value > 0.0 ? Acceptable : Intermediate;
}

QString PositiveNumberValidator::explain(const QString& input) const
{
    QString text = input;
    int position = 0;
    return validate(text, position) == Acceptable ? QString() : m_message;
}
