/*
 * Builds one preview entry, a title line above an image, and fills it through its setters. The
 * setters can be called in any order, but setImage() scales to the width the image label has at
 * that moment, so the entry needs its final width first. The side bar's updatePreviewItem() sees
 * to that before it hands over the image.
 */
#include "ui/reporting/reportingpreviewitemwidget.h"

#include "ui/kit/label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ReportingPreviewItemWidget::ReportingPreviewItemWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ReportingPreviewItemWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    resize(357, 245);
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(0);
    m_verticalLayout->setContentsMargins(2, 2, 2, 2);
    m_titelWidget = new QWidget(this);
    m_titelWidget->setObjectName(QStringLiteral("titelWidget"));
    m_horizontalLayout = new QHBoxLayout(m_titelWidget);
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setSpacing(4);
    m_horizontalLayout->setContentsMargins(4, 0, 4, 0);
    m_titelLabel = new Label(tr("Phase"), m_titelWidget);
    m_titelLabel->setObjectName(QStringLiteral("titelLabel"));
    m_extraLabel = new Label(m_titelWidget);
    m_extraLabel->setObjectName(QStringLiteral("extraLabel"));
    m_horizontalLayout->addWidget(m_titelLabel);
    m_horizontalLayout->addWidget(m_extraLabel);
    m_contentWidget = new QWidget(this);
    m_contentWidget->setObjectName(QStringLiteral("contentWidget"));
    m_contentWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_verticalLayout2 = new QVBoxLayout(m_contentWidget);
    m_verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    m_verticalLayout2->setContentsMargins(4, 4, 4, 4);
    m_imageLabel = new Label(m_contentWidget);
    m_imageLabel->setObjectName(QStringLiteral("imageLabel"));
    m_imageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_verticalLayout2->addWidget(m_imageLabel);
    m_verticalLayout->addWidget(m_titelWidget);
    m_verticalLayout->addWidget(m_contentWidget);
}

void ReportingPreviewItemWidget::setTitle(const QString& title)
{
    m_titelLabel->setText(title);
}

void ReportingPreviewItemWidget::setAdditionalTitle(const QString& title)
{
    m_extraLabel->setText(title);
}

void ReportingPreviewItemWidget::setDescription(const QString& description)
{
    // An empty description leaves the entry without a tool tip, as Qt shows none for an empty
    // text.
    setToolTip(description);
}

void ReportingPreviewItemWidget::setImage(const QPixmap& pixmap)
{
    // The height follows the width, so the proportions stay. At the initial entry width of 357 the
    // margins take 2 * 2 and 2 * 4 pixels, which leaves 345 for the label. A null pixmap is passed
    // through, as there is nothing to scale, and the lower limit of 1 keeps a label without width
    // from producing a null pixmap.
    const QPixmap scaled = pixmap.isNull() ? pixmap
                                           : pixmap.scaledToWidth(qMax(1, m_imageLabel->width()),
                                                                  Qt::SmoothTransformation);
    m_imageLabel->setPixmapTinted(false);
    m_imageLabel->setPixmap(scaled);
    // The new image can change the height the entry needs, so the layout above is told to ask for
    // the size hint again.
    m_contentWidget->updateGeometry();
}
