#pragma once

#include <QTableWidgetItem>

// A table item that sorts by the number its text holds (text that is no number counts as 0),
// so that 10 comes after 9.
class NumbersTableWidgetItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;

    bool operator<(const QTableWidgetItem& other) const override;
};
