/*
 * Draws a random UUID only when the base left the id null.
 */
#include "pdmodel/pdrecord.h"

namespace PD::Entities {

PdRecord::PdRecord()
{
    if (Id().isNull())
        SetId(QUuid::createUuid());
}

PdRecord::~PdRecord() = default;

} // namespace PD::Entities
