#pragma once

#include <QWidget>

class MeasurementTaskInfoWidget;
class MeasurementValues;
class QHBoxLayout;

// The bar above the screen stack: the live measured values and, while a screen is open, the
// information of the current measurement task.
class TopBar : public QWidget
{
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent = nullptr);

    MeasurementValues* measurementValues() const { return m_values; }
    MeasurementTaskInfoWidget* taskInfo() const { return m_taskInfo; }

signals:
    void sizeChanged(const QSize& size);
    void buttonClicked();

public slots:
    void setTaskInfoVisible(bool visible);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* m_layout = nullptr;
    MeasurementValues* m_values = nullptr;
    MeasurementTaskInfoWidget* m_taskInfo = nullptr;
};
