/*
 * Keeps timed values in a map, drops those older than the window and returns the largest of the
 * rest together with the new value.
 */
#include "processing/kernels/maxholdkernel.h"

#include <algorithm>

void MaxHoldKernel::reset()
{
    m_values = QMap<double, double>();
}

double MaxHoldKernel::maxHold(double value, double time, double window)
{
    double result = value;
    const double limit = time - window;
    auto it = m_values.begin();
    while (it != m_values.end()) {
        if (limit > it.key()) {
            it = m_values.erase(it);
        } else {
            result = std::max(result, it.value());
            ++it;
        }
    }
    // Stored after the scan; a value already held at exactly this time is replaced.
    m_values.insert(time, value);
    return result;
}
