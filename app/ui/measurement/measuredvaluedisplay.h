#pragma once

#include <QColor>
#include <QFrame>
#include <QTimer>
#include <QVariant>

class Label;
class QPropertyAnimation;

// One tile of the top bar: a name, a large value and its unit on a gradient that dips briefly
// when the value changes. The tile owns a single flash animation and delay timer, reused for
// every change, so a measurement of some hours leaves nothing behind.
class MeasuredValueDisplay : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor topColor READ topColor WRITE setTopColor)
    Q_PROPERTY(QColor bottomColor READ bottomColor WRITE setBottomColor)
    Q_PROPERTY(int backgroundAlpha READ backgroundAlpha WRITE setBackgroundAlpha)
public:
    explicit MeasuredValueDisplay(QWidget* parent = nullptr);

    QColor topColor() const { return m_topColor; }
    void setTopColor(const QColor& color);
    QColor bottomColor() const { return m_bottomColor; }
    void setBottomColor(const QColor& color);
    int backgroundAlpha() const { return m_backgroundAlpha; }
    void setBackgroundAlpha(int alpha);

    void setName(const QString& name);
    QString name() const;
    void setUnit(const QString& unit);
    QString unit() const;
    void setUnitVisible(bool visible);
    bool isUnitVisible() const;
    // Sets the text and flashes, whether or not the text changed.
    void setValueText(const QString& text);
    QString valueText() const;
    void setAnimated(bool animated) { m_animated = animated; }
    bool isAnimated() const { return m_animated; }
    void setBlinking(bool blinking);
    bool isBlinking() const { return m_blinking; }
    // Whether a flash is waiting for its delay or running.
    bool isFlashing() const;
    // The compact face: name, value and unit in smaller type, for a bar of many tiles.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // Back to the state of a new tile (no value, unit shown, no blinking or flash), for a tile
    // that shows another parameter now.
    void reset();

public slots:
    void updateValue(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void flash();
    void showBackground();
    void blink();

    Label* m_nameLabel;
    Label* m_valueLabel;
    Label* m_unitLabel;
    QVariant m_lastValue;
    QColor m_topColor;
    QColor m_bottomColor;
    int m_backgroundAlpha = 255;
    bool m_animated = true;
    bool m_blinking = false;
    bool m_compact = false;
    bool m_hasBackground = false;
    QTimer m_blinkTimer;
    QTimer m_flashDelay;
    QPropertyAnimation* m_flash;
};
