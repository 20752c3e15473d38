#pragma once

#include <QString>

// The display text of a rating grade: 1 "Inconspicuous", 2 "Conspicuous", 3 "Needs repair",
// 4 "Defective", anything else "Not rated"; translated.
QString ratingText(int rating);
