#pragma once

#include <QDoubleSpinBox>
#include <QPixmap>
#include <QPoint>
#include <QTimer>

class QValidator;

// The spin box of the screens: arrows recoloured in the palette's colour (down at the left, up
// at the right), either decimal key for the decimal separator, long-press repeat on the arrows,
// a validity flag for the style sheets and an optional scale between shown and used value.
class DoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    DoubleSpinBox(double minimum, double value, double maximum, double singleStep,
                  QWidget* parent = nullptr);
    explicit DoubleSpinBox(QWidget* parent = nullptr);

    // The validator only decides the "validInput" property and the field's message (the kit's
    // InputMessage); it never blocks typing.
    void setValidator(QValidator* validator);
    QValidator* validator() const { return m_validator; }
    bool updateValidInput();

    // The width at which the style leaves the text room enough between the arrows.
    int widthForText(const QString& text) const;
    // The same for the longest value the box can hold.
    int widthForValues() const;

    void setScale(double factor);
    double scale() const { return m_scale; }
    void setScaledValue(double v);
    double scaledValue() const;

signals:
    void editingFinished(const QString& text);
    void editingFinished(double value);
    void editingFinished(int value);
    void valueChanged(int value);

public slots:
    void onValueChanged();
    void onEditingFinished();
    void onLongPressTimer();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUp(double minimum, double value, double maximum, double singleStep);
    void refreshArrows();
    void stopLongPress();
    bool isValidInput() const;
    // Why a typed character that left the text unchanged was refused.
    QString refusalMessage(const QString& typed, const QString& attempted) const;

    QValidator* m_validator = nullptr;
    QTimer* m_longPressTimer = nullptr; // none on Windows
    QPoint m_pressPosition;
    QPixmap m_downArrow;
    QPixmap m_upArrow;
    double m_scale = 1.0;
};
