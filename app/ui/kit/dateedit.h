#pragma once

#include <QDateEdit>

// The date edit of the screens: the kit's calendar as its popup and a drawn triangle in the
// palette's colour.
class DateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    // Wide enough for a whole date of its format beside the drop-down triangle.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
