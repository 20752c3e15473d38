#pragma once

class QComboBox;

// The first item whose user-role value equals x within single precision: the value lists of
// the combos hold floats widened to double, so an exact comparison would miss them. -1 when
// none matches.
int comboIndexOfValue(const QComboBox* combo, double x);
