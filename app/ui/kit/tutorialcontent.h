#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

class CheckBox;
class Label;
class PushButton;
class QVBoxLayout;
class StartMenu;

// The first-start tutorial's content: a welcome header, a button to close the tutorial and a
// check box that turns the tutorial off for later starts. While it exists the start menu is
// disabled as a whole; closing the tutorial gives the menu its items' states back. It paints
// nothing of its own, so the dimmed layer below shows through.
class TutorialContent : public QWidget
{
    Q_OBJECT
public:
    TutorialContent(const QSize& size, StartMenu* menu, QWidget* parent = nullptr);

    static constexpr int HeaderHeight = 90;

signals:
    void closeTutorial();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    Label* m_headerLabel = nullptr;
    PushButton* m_continueButton = nullptr;
    CheckBox* m_dontShowCheckbox = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPointer<StartMenu> m_startMenu;
};
