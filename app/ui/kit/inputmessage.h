#pragma once

#include <QDoubleValidator>
#include <QObject>
#include <QPointer>
#include <QString>

class QValidator;
class QWidget;

// The message for an input the validator does not accept: the validator's own explanation (a
// validator of the screens' rules offers "Q_INVOKABLE QString explain(const QString& input)
// const"), or for the standard number validators the range they take; empty when the input is
// acceptable or there is no validator.
QString invalidInputMessage(const QValidator* validator, const QString& input);

// The message of one input field of the kit. While the field holds what its validator does not
// accept, or right after the field refused a keystroke, the message is the field's tool tip
// (its own tool tip comes back afterwards) and shows beside the field at once; a form that
// refuses Apply shows it again and names it in its status. One object per field, owned by it.
class InputMessage : public QObject
{
    Q_OBJECT
public:
    // The field's message object, made on first use.
    static InputMessage* of(QWidget* field);
    // The field's message; empty while the field holds a value it takes.
    static QString textOf(const QWidget* field);

    QString text() const { return m_text; }
    // Sets the message (empty clears it); a new message shows at once while the field has the
    // keyboard focus.
    void setText(const QString& message);
    // A keystroke or value the field refused: the message shows beside the field now.
    void refuse(const QString& message);
    // Shows the current message beside the field (a form refusing Apply).
    void show() const;

    // A form refuses Apply because of this field: the field takes the focus, its message (the
    // fallback when it has none) shows beside it and goes to the status line as a warning.
    // Returns the message.
    static QString refuseApply(QWidget* field, const QString& fallback);

signals:
    void changed(const QString& message);

private:
    explicit InputMessage(QWidget* field);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QWidget> m_field;
    QString m_text;
    QString m_ownToolTip;
    bool m_settingToolTip = false;
};

// Takes a number above nought (written in the default locale) and says the message it was given
// for anything else: a field of a length or a count.
class PositiveNumberValidator : public QDoubleValidator
{
    Q_OBJECT
public:
    PositiveNumberValidator(const QString& message, QObject* parent = nullptr);

    // An empty field is taken too (it stands for a default shown as placeholder).
    void setEmptyAllowed(bool allowed) { m_emptyAllowed = allowed; }

    State validate(QString& input, int& position) const override;
    Q_INVOKABLE QString explain(const QString& input) const;

private:
    QString m_message;
    bool m_emptyAllowed = false;
};
