#pragma once

#include <QStringList>

class QString;

// Tells the operator that a recording was saved: as information when it holds data, as a
// warning naming the measuring devices of which none arrived when it holds nothing of them.
// savedText is the plain notice ("Measurement saved").
void reportRecordingSaved(const QString& savedText, const QStringList& devicesWithoutData);
