#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QValidator>

// Judges a subject rule by rule. Every failed rule leaves a translated message under its
// number; the validator is valid when it has no message. The same rules judge single input
// texts, so that a form can mark a field while the operator types. GUI thread only.
class AbstractValidator : public QObject
{
    Q_OBJECT
public:
    explicit AbstractValidator(QObject* parent = nullptr);
    ~AbstractValidator() override;

    // Runs the validation and tells the outcome.
    bool isValid();
    // Failed rules by number.
    QHash<int, QString> messages() const { return m_messages; }
    // What the rule asks for, as the operator reads it when an input fails it; empty for a
    // rule this validator does not know.
    virtual QString ruleMessage(int field) const;
    // Why the rule does not accept that input, as the operator reads it beside the field; empty
    // when it does. The rule's message unless a validator tells more.
    virtual QString inputMessage(const QString& input, int field);

public slots:
    // The input judged by one rule; the position goes to the Qt validator that decides.
    virtual QValidator::State validateField(QString& input, int& position, int field) = 0;
    // Checks every rule on the subject, records the failed ones and tells whether no blocking
    // rule failed.
    virtual bool check() = 0;
    // Runs the validation; tells the valid flag afterwards.
    bool validate();

signals:
    void changed(bool valid);

protected:
    void setMessage(int field, const QString& message);
    // Whether a subject is there to judge; without one the validator reads as valid unless a
    // derived class says otherwise.
    virtual bool isComplete() const { return true; }
    // The valid flag as the last validation left it.
    bool validFlag() const { return m_valid; }
    void setValidFlag(bool valid) { m_valid = valid; }

private:
    bool m_valid = true;
    QHash<int, QString> m_messages;
};
