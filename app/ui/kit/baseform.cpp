/*
 * Builds a framed page with a fixed-height title row above a scroll area, and passes widgets on to
 * three layouts supplied by the caller. The constructor keeps those layouts as plain pointers and
 * builds the page at once, so the title and content accessors work as soon as it returns. The
 * sidebar adders ignore a null widget. Without a layout the scroll and bottom ones do nothing,
 * while the top one still makes the widget a child of the screen. A close request is put to
 * canClose, and a refused one emits nothing here.
 */
#include "ui/kit/baseform.h"

#include "ui/kit/label.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

BaseForm::BaseForm(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                   QWidget* parent)
    : QWidget(parent)
    , m_sidebarTop(sidebarTop)
    , m_sidebarScroll(sidebarScroll)
    , m_sidebarBottom(sidebarBottom)
{
    setupUi();
}

BaseForm::~BaseForm() = default;

void BaseForm::setupUi()
{
    setObjectName(QStringLiteral("BaseForm"));
    resize(400, 300);

    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(1, 1, 1, 1);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    horizontalLayout->addWidget(m_frame);

    auto* verticalLayout = new QVBoxLayout(m_frame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto* titleWidget = new QWidget(m_frame);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    titleWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleWidget->setFixedHeight(30);
    verticalLayout->addWidget(titleWidget);
    auto* horizontalLayout2 = new QHBoxLayout(titleWidget);
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->setSpacing(12);
    horizontalLayout2->setContentsMargins(4, 0, 4, 0);

    m_titleLabel = new Label(titleWidget);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    m_titleLabel->setText(QStringLiteral("TextLabel"));
    horizontalLayout2->addWidget(m_titleLabel);

    m_toolbarWidget = new QWidget(titleWidget);
    m_toolbarWidget->setObjectName(QStringLiteral("toolbarWidget"));
    m_toolbarWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    horizontalLayout2->addWidget(m_toolbarWidget);
    auto* horizontalLayout3 = new QHBoxLayout(m_toolbarWidget);
    horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout3->setContentsMargins(4, 8, 4, 0);

    m_scrollArea = new QScrollArea(m_frame);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setLineWidth(0);
    m_scrollArea->setWidgetResizable(true);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it. As
    // the area is resizable, the geometry set here is only a starting size and the content follows
    // the viewport.
    m_contentWidget = new QWidget();
    m_contentWidget->setObjectName(QStringLiteral("contentWidget"));
    m_contentWidget->setGeometry(QRect(0, 0, 396, 266));
    m_scrollArea->setWidget(m_contentWidget);
    verticalLayout->addWidget(m_scrollArea);
}

void BaseForm::setTitle(const QString& text)
{
    m_titleLabel->setText(text);
}

QString BaseForm::title() const
{
    return m_titleLabel->text();
}

QWidget* BaseForm::areaOf(QVBoxLayout* area)
{
    // A layout has a parent widget only once it is installed in a widget, directly or through an
    // outer layout. Until then, as with a null area, parts are made in the screen itself.
    return area && area->parentWidget() ? area->parentWidget() : this;
}

void BaseForm::addSidebarTopWidget(QWidget* w)
{
    if (!w)
        return;
    // The area's widget takes it over. A part made in its area stays there: a move through
    // another parent would restyle it whole. Until the area's layout is in a widget, and
    // without an area, the screen owns it.
    if (m_sidebarTop && m_sidebarTop->parentWidget()) {
        m_sidebarTop->addWidget(w);
        return;
    }
    // A layout outside any widget gives its widgets no parent, so the screen takes this one before
    // the layout lists it.
    if (w->parentWidget() != this)
        w->setParent(this);
    if (m_sidebarTop)
        m_sidebarTop->addWidget(w);
}

void BaseForm::addSidebarScrollWidget(QWidget* w)
{
    if (w && m_sidebarScroll)
        m_sidebarScroll->addWidget(w);
}

void BaseForm::addSidebarBottomWidget(QWidget* w)
{
    if (w && m_sidebarBottom)
        m_sidebarBottom->addWidget(w);
}

void BaseForm::addSidebarScrollStretch()
{
    if (m_sidebarScroll)
        m_sidebarScroll->addStretch(1);
}

void BaseForm::ensureWidgetVisible(QWidget* w)
{
    if (w)
        m_scrollArea->ensureWidgetVisible(w, 50, 50);
}

void BaseForm::releaseInPasses()
{
    // The deletion waits for the event loop, so a call from one of the screen's own signals or
    // handlers does not destroy it beneath the running code.
    deleteLater();
}

bool BaseForm::canClose()
{
    return true;
}

void BaseForm::closeEvent(QCloseEvent* event)
{
    // Directly connected receivers of closed run inside this handler, before the close is
    // complete, so they should defer deleting the screen as releaseInPasses does. Ignoring the
    // event keeps the screen open.
    if (canClose()) {
        emit closed(0);
        event->accept();
    } else {
        event->ignore();
    }
}
