/*
 * Holds the selected events in charge order and derives their time range on request.
 */
#include "processing/kernels/prpddatafilter.h"

#include <algorithm>

PrPdDataFilter::~PrPdDataFilter() = default;

void PrPdDataFilter::setEvents(const QList<PrPdFilterEvent>& events)
{
    m_events = events;
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const PrPdFilterEvent& a, const PrPdFilterEvent& b) {
                         // Time decides only between equal charges; events equal in both keep
                         // their incoming order because the sort is stable.
                         if (a.charge != b.charge)
                             return a.charge < b.charge;
                         return a.time < b.time;
                     });
}

Timespan PrPdDataFilter::timespan() const
{
    // Without events minmax_element would return the end iterator, which must not be dereferenced
    // below.
    if (m_events.isEmpty())
        return Timespan();
    // The events are sorted by charge, so the earliest and the latest can be anywhere.
    const auto [earliest, latest] = std::minmax_element(
        m_events.cbegin(), m_events.cend(),
        [](const PrPdFilterEvent& a, const PrPdFilterEvent& b) { return a.time < b.time; });
    return Timespan(earliest->time, latest->time);
}
