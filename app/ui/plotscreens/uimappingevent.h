#pragma once

#include <QMetaType>

class MappingEvent;

// The PD event chosen in the mapping plot, as the screens pass it on to the other plots. The
// event itself belongs to the mapping plot's view model.
struct UiMappingEvent
{
    UiMappingEvent() = default;
    UiMappingEvent(int phase, MappingEvent* mappingEvent)
        : phaseId(phase)
        , event(mappingEvent)
    {}

    bool isEmpty() const { return event == nullptr; }

    int phaseId = -1;
    MappingEvent* event = nullptr;
};

Q_DECLARE_METATYPE(UiMappingEvent)
