/*
 * Builds the two labels of a step once in the constructor; caption() and text() read the strings
 * back from the labels, which hold the only copy.
 */
#include "ui/kit/tutorialitem.h"

#include "ui/kit/label.h"

#include <QVBoxLayout>

TutorialItem::TutorialItem(int stepNumber, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_stepNumber(stepNumber)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft);
    m_captionLabel = new Label(this);
    m_captionLabel->setObjectName(QStringLiteral("captionLabel"));
    m_captionLabel->setTextFormat(Qt::RichText);
    // Only the program's own caption text and the step number go into the markup.
    //: Step of a procedure
    const QString step = tr("Step");
    // arg() applies to the last piece alone, so a percent sign in the translated word is left as
    // it is.
    m_captionLabel->setText(QStringLiteral("<b>") + step.toHtmlEscaped() +
                            QStringLiteral(" %1:</b>").arg(stepNumber));
    m_textLabel = new Label(this);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setText(text);
    layout->addWidget(m_captionLabel);
    layout->addWidget(m_textLabel);
}

// The markup is part of the result: step 2 gives "<b>Step 2:</b>" in English.
QString TutorialItem::caption() const
{
    return m_captionLabel->text();
}

QString TutorialItem::text() const
{
    return m_textLabel->text();
}
