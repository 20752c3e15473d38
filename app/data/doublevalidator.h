#pragma once

#include <QDoubleValidator>

// Validator of the numeric entry fields. Where QDoubleValidator would leave an unacceptable text
// in the field when editing ends, this one puts the lower bound there (in the validator's
// locale) and says so, so that the screen can tell the operator why the text changed.
class DoubleValidator : public QDoubleValidator
{
    Q_OBJECT
public:
    explicit DoubleValidator(QObject* parent = nullptr);

    void fixup(QString& input) const override;

signals:
    void valueFixed() const;
};
