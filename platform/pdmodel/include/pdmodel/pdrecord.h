#pragma once

#include "ferraentity/entity.h"

namespace PD::Entities {

// Common base of the PD records: a fresh record carries its own non-null id, and every field
// setter follows one rule (compare first, then store, mark changed and notify).
class PdRecord : public Ferra::Entities::Entity
{
public:
    PdRecord();
    ~PdRecord() override;

    PdRecord(const PdRecord&) = delete;
    PdRecord& operator=(const PdRecord&) = delete;

protected:
    template <class T> void setField(T& field, const T& value, int property)
    {
        // `!=` rather than `==` so that a NaN always counts as a change.
        if (!(field != value))
            return;
        field = value;
        changeEntityState();
        notify(this, property);
    }
};

} // namespace PD::Entities
