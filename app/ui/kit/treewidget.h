#pragma once

#include <QTreeWidget>

// A tree whose expandable rows show an arrow in the text colour at their right edge instead
// of the style's branch lines.
class TreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TreeWidget(QWidget* parent = nullptr);

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
};
