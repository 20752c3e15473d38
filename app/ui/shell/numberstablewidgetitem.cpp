/*
 * Orders items by their texts, parsed on each comparison by C locale rules, so "1,5" counts as 0.
 */
#include "ui/shell/numberstablewidgetitem.h"

bool NumbersTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    return text().toDouble() < other.text().toDouble();
}
