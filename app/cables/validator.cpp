/*
 * Forwards a line edit's validation calls, with a fixed field number, to a shared
 * AbstractValidator; the QPointer turns null when that object is destroyed, and each forwarding
 * method tests it first.
 */
#include "cables/validator.h"

#include "cables/abstractvalidator.h"

Validator::Validator(AbstractValidator* validator, int field, QObject* parent)
    : QValidator(parent)
    , m_validator(validator)
    , m_field(field)
{}

Validator::~Validator() = default;

QValidator::State Validator::validate(QString& input, int& position) const
{
    if (!m_validator)
        return Invalid;
    return m_validator->validateField(input, position, m_field);
}

// Rejected text stays as typed instead of being corrected.
void Validator::fixup(QString&) const {}

QString Validator::message() const
{
    return m_validator ? m_validator->ruleMessage(m_field) : QString();
}

QString Validator::explain(const QString& input) const
{
    return m_validator ? m_validator->inputMessage(input, m_field) : QString();
}
