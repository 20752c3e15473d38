#pragma once

#include <QIcon>
#include <QRadioButton>

// The radio button of the screens: its icon and its round indicator are images recoloured in
// the palette's button-text colour, so every theme recolours them, instead of the style's own.
class RadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit RadioButton(QWidget* parent = nullptr);

    void setIcon(const QIcon& icon);
    QIcon storedIcon() const { return m_icon; }
    bool isIconTinted() const { return m_iconTinted; }
    void setIconTinted(bool tinted);
    QIcon indicatorIcon() const { return m_indicatorIcon; }

    static constexpr int MaximumIndicatorSize = 32;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcons();

    bool m_iconTinted = true;
    QIcon m_icon;
    QIcon m_indicatorIcon;
};
