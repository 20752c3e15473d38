#pragma once

#include <QPointer>
#include <QWidget>

// Places one widget in a table cell with an alignment and a margin on every side; the table
// reaches the inner widget through widget().
class WidgetAlignmentProxy : public QWidget
{
    Q_OBJECT
public:
    WidgetAlignmentProxy(QWidget* widget, Qt::Alignment alignment, int margin);

    QWidget* widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
};
