#pragma once

#include <QWidget>

class Label;
class QFrame;
class QScrollArea;
class QVBoxLayout;

// The base of every screen on the main window's stack: a framed page with a title row and a
// scrolling content area, which also fills the main window's three sidebar areas. A screen
// that guards running work refuses to close through canClose.
class BaseForm : public QWidget
{
    Q_OBJECT
public:
    BaseForm(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
             QWidget* parent = nullptr);
    ~BaseForm() override;

    void setTitle(const QString& text);
    QString title() const;
    QWidget* contentWidget() const { return m_contentWidget; }

    void addSidebarTopWidget(QWidget* w);
    void addSidebarScrollWidget(QWidget* w);
    void addSidebarBottomWidget(QWidget* w);
    void addSidebarScrollStretch();

    // Scrolls the content so that the widget shows with a margin around it.
    void ensureWidgetVisible(QWidget* w);

    virtual bool canClose();
    // True while the screen has agreed to close and finishes its work first; it closes by itself
    // then (closed) or gives the close up (closeGivenUp).
    virtual bool isClosePending() const { return false; }

    // Nobody is there to answer questions (the program ends on a stop signal): a close takes
    // the answers that end the work safely.
    void setUnattended(bool unattended) { m_unattended = unattended; }
    bool isUnattended() const { return m_unattended; }

    // Deletes the screen once it has closed and left the main window's stack. By default it
    // goes whole in the next pass of the event loop; a screen whose teardown takes longer than a
    // frame first lets go of every sender outside it, then deletes its parts one per pass and
    // itself last.
    virtual void releaseInPasses();
    // What a release in passes still holds goes now (the program ends); the screen itself in the
    // next pass of the event loop.
    virtual void finishRelease() {}

signals:
    void closed(int errorcode);
    // A pending close was given up: the screen stays.
    void closeGivenUp();

protected:
    void closeEvent(QCloseEvent* event) override;

    // The widgets the side-bar areas' layouts fill, or the screen where an area has none. A part
    // made in its area at once is not moved there later: a move into another parent restyles
    // the part and everything inside it.
    QWidget* sidebarTopArea() { return areaOf(m_sidebarTop); }
    QWidget* sidebarScrollArea() { return areaOf(m_sidebarScroll); }
    QWidget* sidebarBottomArea() { return areaOf(m_sidebarBottom); }

private:
    void setupUi();
    QWidget* areaOf(QVBoxLayout* area);

    QVBoxLayout* m_sidebarTop = nullptr;
    QVBoxLayout* m_sidebarScroll = nullptr;
    QVBoxLayout* m_sidebarBottom = nullptr;

    QFrame* m_frame = nullptr;
    Label* m_titleLabel = nullptr;
    QWidget* m_toolbarWidget = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_contentWidget = nullptr;
    bool m_unattended = false;
};
