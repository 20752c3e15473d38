#pragma once

#include <QCheckBox>
#include <QIcon>

// The check box of the screens: its box is drawn from images recoloured in the palette's
// button-text colour instead of the style's own indicator.
class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);
    explicit CheckBox(QWidget* parent = nullptr);

    void setIcon(const QIcon& icon);
    bool isRecolorIcon() const { return m_recolorIcon; }
    void setRecolorIcon(bool recolor);

    // Where the box is drawn, from the check box's size and layout direction.
    QRect indicatorRect() const;

protected:
    // The kit's box, checked (Selected) and unchecked (Normal), in the text colour.
    const QIcon& indicatorIcon() const { return m_indicatorIcon; }
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init();
    void refreshIcons();

    bool m_recolorIcon = true;
    QIcon m_icon;
    QIcon m_indicatorIcon;
};
