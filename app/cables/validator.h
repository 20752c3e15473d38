#pragma once

#include <QPointer>
#include <QValidator>

class AbstractValidator;

// Hands a line edit's input to one rule of a validator it does not own; Invalid once that
// validator is gone.
class Validator : public QValidator
{
    Q_OBJECT
public:
    Validator(AbstractValidator* validator, int field, QObject* parent = nullptr);
    ~Validator() override;

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
    // What the rule asks for (AbstractValidator::ruleMessage); empty once the validator is gone.
    QString message() const;
    // Why the rule does not accept the input (AbstractValidator::inputMessage); empty when it
    // does. The kit's fields show it.
    Q_INVOKABLE QString explain(const QString& input) const;

private:
    QPointer<AbstractValidator> m_validator;
    int m_field = 0;
};
