/*
 * Finds a combo row by float-rounded value, skipping rows whose data is no number.
 */
#include "ui/kit/comboindexofvalue.h"

#include <QComboBox>

#include <algorithm>
#include <cmath>

int comboIndexOfValue(const QComboBox* combo, double x)
{
    const float value = float(x);
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        const float d = float(combo->itemData(i).toDouble(&ok));
        if (!ok)
            continue;
        // The tolerance is relative, so zero matches only zero.
        if (std::min(std::fabs(d), std::fabs(value)) >= std::fabs(d - value) * 100000.0f)
            return i;
    }
    return -1;
}
