#include "ui/kit/tutorialcontent.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/startmenu.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>

TutorialContent::TutorialContent(const QSize& size, StartMenu* menu, QWidget* parent)
    : QWidget(parent)
    , m_startMenu(menu)
{
    setObjectName(QStringLiteral("TutorialContent"));
    // Light text on the dimmed layer, in the colour of the tutorial's arrows.
    QPalette light = palette();
    light.setColor(QPalette::WindowText, QColor(0xe1, 0xe1, 0xe1));
    setPalette(light);

    m_headerLabel = new Label(this);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    m_headerLabel->setAlignment(Qt::AlignCenter);
    m_headerLabel->setTextFormat(Qt::RichText);
    m_headerLabel->setGeometry(0, 0, size.width(), HeaderHeight);

    m_continueButton = new PushButton(this);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    m_continueButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    m_dontShowCheckbox = new CheckBox(this);
    m_dontShowCheckbox->setObjectName(QStringLiteral("dontShowCheckbox"));
    m_dontShowCheckbox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    m_layout = new QVBoxLayout(this);
    m_layout->addSpacing(2 * HeaderHeight);
    m_layout->addWidget(m_continueButton, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_dontShowCheckbox, 0, Qt::AlignHCenter);
    m_layout->addStretch();

    retranslateUi();

    connect(m_continueButton, &QPushButton::clicked, this, &TutorialContent::closeTutorial);
    // Only the setting for later starts changes; the tutorial stays until it is closed.
    connect(m_dontShowCheckbox, &QCheckBox::toggled, this,
            [](bool checked) { GlobalConfiguration::instance()->setShowTutorial(!checked); });

    resize(size);
    if (menu) {
        menu->disableMenu();
        connect(this, &TutorialContent::closeTutorial, menu, &StartMenu::enableMenu);
    }
}

void TutorialContent::retranslateUi()
{
    m_headerLabel->setText(tr("Welcome!<br>Let's start with a short introduction."));
    m_continueButton->setText(tr("Got it - let's get started!"));
    m_dontShowCheckbox->setText(tr("Don't show again."));
}

void TutorialContent::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        emit closeTutorial();
}

void TutorialContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_headerLabel->resize(event->size().width(), m_headerLabel->height());
}

void TutorialContent::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
