/*
 * Shared display helpers for the editor's pages: they keep a page's active flag and window icon in
 * step and show or hide its headline.
 */
#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"

#include "ui/kit/label.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

QIcon AbstractReportTemplateConsumer::pageIcon(bool active)
{
    // Both icons are built on the first call and then reused; pixmaps need the GUI application to
    // exist by then.
    static const QIcon checkmark = TemplateEditorWidget::checkmarkIcon();
    static const QIcon transparent = [] {
        QPixmap blank(QImage(QStringLiteral("://icons/default/misc/checkmark.png")).size());
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }();
    return active ? checkmark : transparent;
}

void AbstractReportTemplateConsumer::showActive(QWidget* page, bool active)
{
    // Set before the icon, so that code reacting to the icon change already reads the new state
    // from isActive().
    m_active = active;
    page->setWindowIcon(pageIcon(active));
}

void AbstractReportTemplateConsumer::showHeadline(QWidget* page, Label* headline,
                                                  const QString& text)
{
    const bool hasHeadline = !text.isEmpty();
    // An empty text leaves the label's old text in place, merely hidden.
    if (hasHeadline) {
        headline->setText(text);
        headline->setHeadingLevel(1);
    }
    headline->setVisible(hasHeadline);
    page->setProperty("noFrame", !hasHeadline);
}
