#pragma once

#include "ui/kit/checkbox.h"

#include <QIcon>

// A check box of a crowded bar: given less width than its text needs on one line, it breaks the
// text onto a second line, and only when that is still too wide does it elide the end and offer
// the whole text as tool tip. Its minimum width is the box and the longest word, so it never
// makes the bar wider than the screen; text() keeps the whole text. It is as high as two lines,
// and draws the box of the kit's check box itself, at the size it has beside one line.
class WrappingCheckBox : public CheckBox
{
    Q_OBJECT
    Q_PROPERTY(bool textWhole READ isTextWhole)
public:
    explicit WrappingCheckBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The lines the check box shows at its current width.
    QStringList shownLines() const;
    // True when the text shows whole, on one or two lines.
    bool isTextWhole() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect boxRect() const;
    QRect textRect() const;
    QStringList linesFor(int width, bool* whole) const;
    void refreshToolTip();

};
