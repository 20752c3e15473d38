#pragma once

#include "ui/kit/headerview.h"

// A header whose first section shows a check box that selects or clears all rows. The box can
// be hidden; it then reports "nothing selected" but remembers its state for when it returns.
class SelectAllHeaderView : public HeaderView
{
    Q_OBJECT
public:
    explicit SelectAllHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool selectAll() const { return m_selectAll; }
    bool isSelectAllEnabled() const { return m_selectAllEnabled; }
    void setSelectAllEnabled(bool enabled);

    // The side of the box drawn in a section of that size.
    static int boxSide(const QSize& section);

signals:
    void selectAllChanged(bool selectAll);

public slots:
    void setSelectAll(bool selectAll);
    void onSectionClicked(int section);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void updateBox();

    bool m_selectAll = false;
    bool m_selectAllEnabled = true;
};
