#include "data/doublevalidator.h"

DoubleValidator::DoubleValidator(QObject* parent)
    : QDoubleValidator(parent)
{}

void DoubleValidator::fixup(QString& input) const
{
    int position = -1;
    if (validate(input, position) == QValidator::Acceptable)
        return;
    // Any unacceptable text, one above the top included, becomes the lower bound.
    input = locale().toString(bottom(), 'f', decimals());
    emit valueFixed();
}
