#pragma once

#include <QSplitterHandle>

// The kit's splitter grip: an image in the text colour, in the highlight colour while the
// pointer is over it.
class SplitterHandle : public QSplitterHandle
{
    Q_OBJECT
public:
    SplitterHandle(Qt::Orientation orientation, QSplitter* parent);

    bool isHovered() const { return m_hovered; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};
