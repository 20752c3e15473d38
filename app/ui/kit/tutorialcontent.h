#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <utility>

class CheckBox;
class Label;
class PushButton;
class QVBoxLayout;
class StartMenu;
class TutorialArrow;
class TutorialItem;

// The first-start tutorial's content: a welcome header, the recommended order of work as
// numbered steps, each above the start-menu item that opens it with an arrow down to that item,
// a button to close the tutorial and a check box that turns the tutorial off for later starts.
// While it exists the start menu is disabled as a whole; closing the tutorial gives the menu its
// items' states back. It paints nothing of its own, so the dimmed layer below shows through.
class TutorialContent : public QWidget
{
    Q_OBJECT
public:
    TutorialContent(const QSize& size, StartMenu* menu, QWidget* parent = nullptr);

    static constexpr int HeaderHeight = 90;
    // Room between the start menu and the button below it.
    static constexpr int ControlsGap = 24;

    QList<TutorialItem*> items() const { return m_items; }
    QList<TutorialArrow*> arrows() const { return m_arrows; }
    // Start and end of the arrow of the item at that index, in the content's coordinates; both
    // (0, 0) when the menu has no visible item for it.
    std::pair<QPoint, QPoint> arrowPoints(int index) const;

signals:
    void closeTutorial();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void buildSteps();
    void createItems();
    void layoutItems();
    // Moves the button and the check box to start at that height.
    void setControlsTop(int y);
    void placeArrows();
    // Positions of the menu's visible items in the content's coordinates.
    QList<QPoint> menuItemPositions() const;

    Label* m_headerLabel = nullptr;
    PushButton* m_continueButton = nullptr;
    CheckBox* m_dontShowCheckbox = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPointer<StartMenu> m_startMenu;
    QStringList m_stepTexts;
    QList<int> m_stepNumbers;
    QList<TutorialItem*> m_items;
    QList<TutorialArrow*> m_arrows;
    bool m_relayoutPending = false;
};
