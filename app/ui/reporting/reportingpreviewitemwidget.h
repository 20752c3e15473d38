#pragma once

#include <QWidget>

class Label;
class QHBoxLayout;
class QVBoxLayout;

// One entry of the report side bar's list of plots chosen for the report: its title line and
// the plot image scaled to the entry's width, with the plot's description as tool tip.
class ReportingPreviewItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ReportingPreviewItemWidget(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setAdditionalTitle(const QString& title);
    void setDescription(const QString& description);
    void setImage(const QPixmap& pixmap);

    Label* titleLabel() const { return m_titelLabel; }
    Label* extraLabel() const { return m_extraLabel; }
    Label* imageLabel() const { return m_imageLabel; }

private:
    QVBoxLayout* m_verticalLayout = nullptr;
    QWidget* m_titelWidget = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    Label* m_titelLabel = nullptr;
    Label* m_extraLabel = nullptr;
    QWidget* m_contentWidget = nullptr;
    QVBoxLayout* m_verticalLayout2 = nullptr;
    Label* m_imageLabel = nullptr;
};
