/*
 * Lays out a titled sidebar panel and manages the optional dialog behind the checkable button in
 * its title row. Enabling expert mode creates the dialog, and the first press of the button runs a
 * stored builder to fill it before it shows. When the dialog finishes, its geometry is saved and
 * the button is released. The window title and the geometry key both come from the panel's title,
 * so the title should be set before expert mode is enabled, and the page builder after it.
 */
#include "ui/kit/basesidebarwidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

BaseSidebarWidget::BaseSidebarWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    m_expertModeButton->hide();
    connect(GlobalConfiguration::instance(), &GlobalConfiguration::languageChanged, this,
            &BaseSidebarWidget::retranslateUi);
}

void BaseSidebarWidget::setupUi()
{
    setObjectName(QStringLiteral("BaseSidebarWidget"));
    resize(400, 300);
    setMaximumWidth(500);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("baseSidebarFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    verticalLayout->addWidget(frame);
    auto* verticalLayout2 = new QVBoxLayout(frame);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout2->setSpacing(0);
    verticalLayout2->setContentsMargins(0, 0, 0, 0);

    auto* titleWidget = new QWidget(frame);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    titleWidget->setMinimumHeight(30);
    verticalLayout2->addWidget(titleWidget);
    auto* horizontalLayout = new QHBoxLayout(titleWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(4);
    horizontalLayout->setContentsMargins(4, 0, 0, 0);

    m_titelLabel = new Label(titleWidget);
    m_titelLabel->setObjectName(QStringLiteral("titelLabel"));
    m_titelLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_titelLabel->setText(QStringLiteral("Titel"));
    horizontalLayout->addWidget(m_titelLabel);

    m_expertModeButton = new PushButton(titleWidget);
    m_expertModeButton->setObjectName(QStringLiteral("expertModeButton"));
    m_expertModeButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_expertModeButton->setIcon(QStringLiteral(":/icons/default/misc/crown.png"));
    m_expertModeButton->setCheckable(true);
    m_expertModeButton->setFlat(true);
    horizontalLayout->addWidget(m_expertModeButton);

    m_contentWidget = new QWidget(frame);
    m_contentWidget->setObjectName(QStringLiteral("contentWidget"));
    m_contentWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout2->addWidget(m_contentWidget);
}

void BaseSidebarWidget::setTitle(const QString& text)
{
    m_titelLabel->setText(text);
}

QString BaseSidebarWidget::title() const
{
    return m_titelLabel->text();
}

QString BaseSidebarWidget::geometryName() const
{
    // Panels of the same title share one remembered dialog geometry.
    return QStringLiteral("ExpertMode-") + title();
}

void BaseSidebarWidget::setExpertModeEnabled(bool enabled)
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // Both branches also test the dialog, so asking for the same state twice neither creates a
    // second dialog nor deletes one again.
    if (enabled && !m_expertDialog) {
        m_expertDialog = new QDialog(this);
        auto* layout = new QVBoxLayout(m_expertDialog);
        // This empty row must stay the first item, because expertLayout() finds it as item 0. Its
        // stretch of 10 gives it the spare height, ahead of the close button added below it.
        layout->addLayout(new QHBoxLayout, 10);
        // The button outlives the dialog, so this connection survives switching expert mode off.
        // Without UniqueConnection a second enabling would run the slot twice for each press. The
        // connection from the dialog goes when the dialog is deleted.
        connect(m_expertModeButton, &QAbstractButton::clicked, this,
                &BaseSidebarWidget::onExpertModeButtonClicked, Qt::UniqueConnection);
        connect(m_expertDialog, &QDialog::finished, this,
                &BaseSidebarWidget::onExpertDialogFinished);
        // Without a title bar of its own the dialog needs a way to close.
        if (!config->isWindows()) {
            m_closeButton = new PushButton(m_expertDialog);
            connect(m_closeButton, &QAbstractButton::clicked, m_expertDialog, &QDialog::close);
            layout->addWidget(m_closeButton);
        }
        retranslateUi();
        m_expertDialog->restoreGeometry(config->windowGeometry(geometryName()));
    } else if (!enabled && m_expertDialog) {
        // Closing an open dialog first emits finished, so its geometry is saved while it still
        // exists; deleting it alone would not. The QPointer then clears itself, but the close
        // button was the dialog's child and its plain pointer has to be reset by hand.
        m_expertDialog->close();
        delete m_expertDialog;
        m_closeButton = nullptr;
        m_expertPageBuilder = nullptr;
    }
    m_expertModeButton->setVisible(enabled);
}

QLayout* BaseSidebarWidget::expertLayout() const
{
    if (!m_expertDialog || !m_expertDialog->layout())
        return nullptr;
    QLayoutItem* first = m_expertDialog->layout()->itemAt(0);
    return first ? first->layout() : nullptr;
}

void BaseSidebarWidget::setExpertPageBuilder(std::function<void(QLayout*)> build)
{
    // Without a dialog there is no layout to fill, so the builder is dropped instead of kept for a
    // later enabling.
    m_expertPageBuilder = m_expertDialog ? std::move(build) : nullptr;
}

void BaseSidebarWidget::onExpertModeButtonClicked(bool checked)
{
    if (!m_expertDialog)
        return;
    if (checked) {
        // Built before the dialog shows, so it opens at the size of its controls.
        if (m_expertPageBuilder) {
            // Moved into a local and cleared before the call, so it runs once and stays alive even
            // if the call sets a new builder. The explicit null is needed because a moved-from
            // std::function has an unspecified value.
            const std::function<void(QLayout*)> build = std::move(m_expertPageBuilder);
            m_expertPageBuilder = nullptr;
            build(expertLayout());
        }
        // Read again at each opening, since another panel of the same title may have saved a newer
        // geometry in the meantime.
        m_expertDialog->restoreGeometry(
            GlobalConfiguration::instance()->windowGeometry(geometryName()));
        m_expertDialog->show();
    } else {
        m_expertDialog->close();
    }
}

void BaseSidebarWidget::onExpertDialogFinished()
{
    if (m_expertDialog) {
        GlobalConfiguration::instance()->setWindowGeometry(geometryName(),
                                                           m_expertDialog->saveGeometry());
    }
    // setChecked does not emit clicked, so releasing the button here does not call
    // onExpertModeButtonClicked again.
    m_expertModeButton->setChecked(false);
}

void BaseSidebarWidget::retranslateUi()
{
    if (!m_expertDialog)
        return;
    m_expertDialog->setWindowTitle(title() + QStringLiteral(" - ") + tr("Expert Mode"));
    if (m_closeButton)
        m_closeButton->setText(QCoreApplication::translate("CableDetailsDialog", "Close"));
}
