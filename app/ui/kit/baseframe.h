#pragma once

#include <QFrame>

// The plain frame base of the report template editor's section pages. A frame that was given a
// window icon of its own shows it in its top-right corner, in the palette's highlight colour:
// the template editor's pages mark their sections in use this way.
class BaseFrame : public QFrame
{
    Q_OBJECT
public:
    explicit BaseFrame(QWidget* parent = nullptr);

    // Where the own window icon is drawn; the frame's layout keeps this corner free.
    QRect ownIconRect() const;
    static constexpr int OwnIconSize = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
