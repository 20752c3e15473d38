#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>

class QAction;

// The push button of every screen: shows its icon recoloured in the palette's button-text
// colour, builds its tool tip from text, shortcut and what's-this help, and can carry a menu
// whose chosen action it takes over.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr);
    explicit PushButton(const QString& text, QWidget* parent = nullptr);
    PushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    void setIcon(const QIcon& icon);
    void setIcon(const QString& path);
    QIcon storedIcon() const { return m_icon; }
    bool isRecolorIcon() const { return m_recolorIcon; }
    void setRecolorIcon(bool recolor);

    // Keeps the shortcut: a mnemonic in the new text does not replace it.
    void setText(const QString& text);
    void setShortcut(const QKeySequence& shortcut);
    void setWhatsThis(const QString& whatsThis);
    void setTextVisible(bool visible);

    QAction* currentAction() const { return m_currentAction; }

    QSize sizeHint() const override;

signals:
    void menuActionTriggered(QAction* action);

public slots:
    void enable();
    void disable();
    void onActionTriggered(QAction* action);
    void onToggled(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init();
    void applyIcon();
    void refreshToolTip();

    QString m_hiddenText;
    QAction* m_currentAction = nullptr;
    bool m_recolorIcon = true;
    QIcon m_icon;
};
