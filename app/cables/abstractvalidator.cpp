/*
 * Runs a subject's rules and keeps the messages of those that failed. validate() empties the
 * messages, has the derived check() refill them through setMessage(), and emits changed() when the
 * outcome differs.
 */
#include "cables/abstractvalidator.h"

AbstractValidator::AbstractValidator(QObject* parent)
    : QObject(parent)
{}

AbstractValidator::~AbstractValidator() = default;

bool AbstractValidator::isValid()
{
    return validate();
}

bool AbstractValidator::validate()
{
    const QHash<int, QString> before = m_messages;
    m_messages.clear();
    // A subject that passes every blocking rule carries no advisory message either.
    if (check())
        m_messages.clear();
    const bool valid = m_messages.isEmpty() && isComplete();
    // Messages count too: a different failed rule is announced even while the subject stays
    // invalid.
    if (m_messages == before && valid == m_valid)
        return m_valid;
    m_valid = valid;
    emit changed(m_valid);
    return m_valid;
}

void AbstractValidator::setMessage(int field, const QString& message)
{
    m_messages.insert(field, message);
}

QString AbstractValidator::ruleMessage(int) const
{
    return QString();
}

QString AbstractValidator::inputMessage(const QString& input, int field)
{
    // A copy, since validateField() may edit its text.
    QString text = input;
    int position = 0;
    if (validateField(text, position, field) == QValidator::Acceptable)
        return QString();
    return ruleMessage(field);
}
