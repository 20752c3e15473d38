#pragma once

#include <QString>

// Display text of an operation mode (the values of OperationMode), translated; the short form is
// what narrow labels show. Unknown modes read "Unknown <n>" or "unk. <n>".
QString operationModeText(int mode, bool shortVersion);
QString operationModeShortText(int mode);

// Text of a cable design code; empty for a code without design.
QString cableTypeText(int cableType);

// What every value display shows for a value it does not have or that is not a number.
QString noValueText();
