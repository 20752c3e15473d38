#pragma once

#include "cables/abstractvalidator.h"

#include <QDoubleValidator>
#include <QPointer>
#include <QRegExpValidator>

class Cable;

// The rules of a cable: 0 operating voltage, 1 location, 2 length, 3 number, 4 design code,
// 5 segments. Rules 1 and 2 are advisory.
class CableValidator : public AbstractValidator
{
    Q_OBJECT
public:
    explicit CableValidator(QObject* parent = nullptr);
    ~CableValidator() override;

    // Follows the cable's changes from now on and validates at once; null unbinds.
    void setCable(Cable* cable);
    Cable* cable() const { return m_cable; }

    QValidator::State validateField(QString& input, int& position, int field) override;
    bool check() override;
    QString ruleMessage(int field) const override;
    QString inputMessage(const QString& input, int field) override;

private:
    // Another registered cable has that number (compared without regard to case).
    bool isNumberTaken(const QString& number) const;

    QPointer<Cable> m_cable;
    QDoubleValidator m_voltageValidator;
    QRegExpValidator m_locationValidator;
    QRegExpValidator m_numberValidator;
};
