#pragma once

#include "ui/kit/startmenuitem.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class DashboardWidget;
class Label;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;
class StartMenu;
class TutorialOverlay;

// The start screen: the dashboard of the current task, the start menu centred in its frame with
// the title of the highlighted entry below it, a notice while the task is open for pinpointing,
// and on first use the tutorial over all of it. In remote mode there is no start menu and no
// tutorial; the centre label then says that the test van controls the program.
class MainForm : public QWidget
{
    Q_OBJECT
public:
    explicit MainForm(QWidget* parent = nullptr);

    StartMenu* startMenu() const { return m_startMenu; }
    DashboardWidget* dashboard() const { return m_dashboard; }
    // Null once the tutorial is closed, or when it was not shown.
    TutorialOverlay* tutorialOverlay() const;
    Label* centerLabel() const { return m_centerLabel; }
    QFrame* centerFrame() const { return m_centerFrame; }

signals:
    // The screen number of the pressed start-menu entry: its index plus one.
    void entryClicked(int index);

public slots:
    void moveStartMenu();
    void onItemPressed(StartMenuItem::Index index, StartMenuItem* item);
    void onItemSelected(StartMenuItem::Index index, StartMenuItem* item);
    void onItemDeselected(StartMenuItem::Index index, StartMenuItem* item);
    void onCurrentMeasurementTaskChanged(const QUuid& taskUuid);
    void onLanguageChanged();
    void onCloseTutorial();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QUuid m_currentTaskId;
    StartMenu* m_startMenu = nullptr;
    Label* m_centerLabel = nullptr;
    DashboardWidget* m_dashboard = nullptr;
    QPointer<TutorialOverlay> m_tutorialOverlay;
    QFrame* m_centerFrame = nullptr;
    QFrame* m_bottomFrame = nullptr;
    Label* m_pinPointingLabel = nullptr;
    QVBoxLayout* m_layout = nullptr;
};
