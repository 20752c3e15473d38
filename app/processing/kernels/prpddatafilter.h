#pragma once

#include "data/timespan.h"

#include <QList>

// One selected PD event of an LS-PRPD: its charge (C, may be negative) and absolute time (s).
struct PrPdFilterEvent
{
    float charge = 0.0f;
    double time = 0.0;
};

// The selection of an LS-PRPD: the chosen events, sorted by charge and then by time, and the
// detect level below which (in magnitude) an event is not counted.
class PrPdDataFilter
{
public:
    PrPdDataFilter() = default;
    PrPdDataFilter(const PrPdDataFilter&) = default;
    PrPdDataFilter& operator=(const PrPdDataFilter&) = default;
    virtual ~PrPdDataFilter();

    void setEvents(const QList<PrPdFilterEvent>& events);
    const QList<PrPdFilterEvent>& events() const { return m_events; }
    bool hasEvents() const { return !m_events.isEmpty(); }
    double detectLevel() const { return m_detectLevel; }
    void setDetectLevel(double level) { m_detectLevel = level; }
    // From the earliest to the latest event time; the null timespan without events.
    Timespan timespan() const;

private:
    QList<PrPdFilterEvent> m_events;
    double m_detectLevel = 0.0;
};
