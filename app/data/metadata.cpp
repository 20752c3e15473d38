/*
 * Builds a new map of the entries that touch a time window, leaving the input unchanged.
 */
#include "data/metadata.h"

Metadata restrictMetadata(const Metadata& metadata, const Timespan& timespan, bool clip)
{
    Metadata result;
    for (auto kind = metadata.cbegin(); kind != metadata.cend(); ++kind) {
        QMap<Timespan, QVariant> values;
        for (auto entry = kind.value().cbegin(); entry != kind.value().cend(); ++entry) {
            if (!entry.key().containsOrIntersects(timespan))
                continue;
            // Restricting 0..10 to 5..20 gives the key 5..10 with clip and 0..10 without.
            values.insert(clip ? timespan.intersected(entry.key()) : entry.key(), entry.value());
        }
        result.insert(kind.key(), values);
    }
    return result;
}
