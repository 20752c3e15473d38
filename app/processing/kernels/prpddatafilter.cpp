#include "processing/kernels/prpddatafilter.h"

#include <algorithm>

PrPdDataFilter::~PrPdDataFilter() = default;

void PrPdDataFilter::setEvents(const QList<PrPdFilterEvent>& events)
{
    m_events = events;
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const PrPdFilterEvent& a, const PrPdFilterEvent& b) {
                         if (a.charge != b.charge)
                             return a.charge < b.charge;
                         return a.time < b.time;
                     });
}

Timespan PrPdDataFilter::timespan() const
{
    if (m_events.isEmpty())
        return Timespan();
    const double first = m_events.first().time;
    const double last = m_events.last().time;
    return Timespan(std::min(first, last), std::max(first, last));
}
