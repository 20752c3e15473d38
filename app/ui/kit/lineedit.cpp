#include "ui/kit/lineedit.h"

#include "ui/kit/inputmessage.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QStringListModel>
#include <QStyle>
#include <QValidator>

LineEdit::LineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &LineEdit::onTextChanged);
    connect(this, qOverload<>(&QLineEdit::editingFinished), this, &LineEdit::onEditingFinished);
}

bool LineEdit::isValidInput() const
{
    if (!m_validator)
        return true;
    QString current = text();
    int position = cursorPosition();
    return m_validator->validate(current, position) == QValidator::Acceptable;
}

bool LineEdit::updateValidInput()
{
    const bool valid = isValidInput();
    const QVariant shown = property("validInput");
    setProperty("validInput", valid);
    // The style sheet frames the field by this property. Polishing costs a font change and
    // posted events per field, so it happens only when the property changes: a screen that
    // fills hundreds of fields would otherwise stall on its own event queue. A field not
    // polished yet reads the property at its first polish.
    if ((!shown.isValid() || shown.toBool() != valid) && testAttribute(Qt::WA_WState_Polished)) {
        style()->unpolish(this);
        style()->polish(this);
    }
    // The operator reads why the field is framed red.
    if (m_validator || !InputMessage::textOf(this).isEmpty())
        InputMessage::of(this)->setText(valid ? QString()
                                              : invalidInputMessage(m_validator, text()));
    return valid;
}

void LineEdit::setValidator(QValidator* validator)
{
    if (validator == m_validator)
        return;
    m_validator = validator;
    onTextChanged();
}

void LineEdit::onTextChanged()
{
    updateValidInput();
}

void LineEdit::onEditingFinished()
{
    emit editingFinished(text());
}

QCompleter* LineEdit::ensureCompleter()
{
    if (!completer()) {
        auto* created = new QCompleter(this);
        created->setCaseSensitivity(Qt::CaseInsensitive);
        created->setCompletionMode(QCompleter::PopupCompletion);
        setCompleter(created);
    }
    return completer();
}

void LineEdit::setCompletions(const QStringList& completions)
{
    QCompleter* target = ensureCompleter();
    target->setModel(new QStringListModel(completions, target));
}

void LineEdit::addCompletions(const QStringList& completions)
{
    QCompleter* target = ensureCompleter();
    auto* model = qobject_cast<QStringListModel*>(target->model());
    if (!model) {
        target->setModel(new QStringListModel(completions, target));
        return;
    }
    QStringList list = model->stringList();
    for (const QString& completion : completions) {
        if (!list.contains(completion, Qt::CaseSensitive))
            list.append(completion);
    }
    model->setStringList(list);
}

void LineEdit::addCompletion(const QString& completion)
{
    addCompletions({completion});
}

void LineEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        emit cancelKeyPressed();
}
