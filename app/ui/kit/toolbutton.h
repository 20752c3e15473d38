#pragma once

#include <QColor>
#include <QIcon>
#include <QToolButton>

// The tool button of the screens: its icon takes the palette's button-text colour, or the
// active colour while checked, and it can be styled as the left, middle or right member of a
// segmented group.
class ToolButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QColor activecolor READ activecolor WRITE setActivecolor)

public:
    explicit ToolButton(QWidget* parent = nullptr);

    QColor activecolor() const { return m_activeColor; }
    void setActivecolor(const QColor& color);

    void setIcon(const QIcon& icon);
    QIcon storedIcon() const { return m_icon; }
    bool isRecolorIcon() const { return m_recolorIcon; }
    void setRecolorIcon(bool recolor);

    // 0 left, 1 middle, 2 right; any other value leaves the button alone in its row. The style
    // sheet reads the position when it is applied, so set it before.
    void setGroupPosition(int position);

    void setText(const QString& text);
    void setShortcut(const QKeySequence& shortcut);
    void setWhatsThis(const QString& whatsThis);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyIcon(bool checked);
    void refreshToolTip();

    bool m_recolorIcon = true;
    QIcon m_icon;
    QColor m_activeColor;

    // What the shown icon was made from; painting sets the icon only when this changes, since
    // setting it schedules another paint.
    qint64 m_appliedKey = -1;
    QColor m_appliedColor;
    bool m_appliedRecolor = false;
};
