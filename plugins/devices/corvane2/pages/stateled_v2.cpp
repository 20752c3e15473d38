/*
 * Draws status lamps and strips of them. A strip's onState() splits its 32-bit word into bits and
 * passes one to each lamp, which stores it and schedules a repaint.
 */
#include "pages/stateled_v2.h"

#include "ui/kit/label.h"

#include <QBoxLayout>
#include <QPainter>

StateLed_v2::StateLed_v2(const QString& toolTip, QWidget* parent)
    : QWidget(parent)
{
    setToolTip(toolTip);
}

QSize StateLed_v2::sizeHint() const
{
    // The layout decides beyond this; a lamp stays visible however tight the layout is.
    const int side = fontMetrics().height() * 2 / 3;
    // Integer arithmetic: a font height of 16 gives 16 * 2 / 3 = 10 pixels.
    return {side, side};
}

void StateLed_v2::onState(bool newState)
{
    m_state = newState;
    update();
}

void StateLed_v2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_state ? Qt::green : Qt::red);
}

StateLedWidget_v2::StateLedWidget_v2(int count, bool horizontal, const QString& text,
                                     const QStringList& lampToolTips, bool showLabel,
                                     QWidget* parent)
    : QWidget(parent)
{
    setToolTip(text);
    auto* layout =
        new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop, this);
    layout->setSpacing(1);
    layout->setContentsMargins(1, 1, 1, 1);
    if (showLabel)
        layout->addWidget(new Label(text, this));
    for (int i = 0; i < count; ++i) {
        // value() yields an empty tool tip once the list runs out, so it may be shorter than
        // count.
        auto* lamp = new StateLed_v2(lampToolTips.value(i), this);
        m_lamps.append(lamp);
        layout->addWidget(lamp);
    }
}

void StateLedWidget_v2::onState(quint32 newState)
{
    m_state = newState;
    // The modulo keeps the shift below 32, so lamp 32 repeats bit 0. With newState 5, binary 101,
    // lamps 0 and 2 turn green and lamp 1 red.
    for (int i = 0; i < m_lamps.size(); ++i)
        m_lamps.at(i)->onState((newState >> (i % 32)) & 1u);
    update();
}
