#pragma once

#include <QEvent>
#include <QFontMetrics>
#include <QMetaObject>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>

// A text-only tool button that a squeezed row cannot cut off: the style sheet's small minimum
// width is replaced by the width its whole text needs. A text of several words is shown on two
// lines, broken at the blank nearest the middle, so the row asks less width than one line
// would; text() keeps the one-line text.
template <class Base> class FullTextToolButton : public Base
{
public:
    explicit FullTextToolButton(QWidget* parent = nullptr)
        : Base(parent)
    {}

    // The text as the button shows it.
    QString shownText() const { return twoLines(this->text()); }

    QSize sizeHint() const override
    {
        QStyleOptionToolButton option;
        this->initStyleOption(&option);
        option.text = shownText();
        const QFontMetrics metrics = this->fontMetrics();
        QSize text = metrics.size(Qt::TextShowMnemonic, option.text);
        text.rwidth() += 2 * metrics.horizontalAdvance(QLatin1Char(' '));
        option.rect.setSize(text);
        return this->style()->sizeFromContents(QStyle::CT_ToolButton, &option, text, this);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Breaks the text at the blank nearest its middle; a text without a blank stays as it is.
    static QString twoLines(const QString& text)
    {
        if (text.contains(QLatin1Char('\n')))
            return text;
        const int middle = text.size() / 2;
        int best = -1;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char(' ') &&
                (best < 0 || qAbs(i - middle) < qAbs(best - middle)))
                best = i;
        }
        if (best < 0)
            return text;
        QString shown = text;
        shown[best] = QLatin1Char('\n');
        return shown;
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = Base::event(event);
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::DynamicPropertyChange:
            // Polishing, also a screen's own re-polish after a property change, sets the style
            // sheet's small minimum width, which the layout would squeeze the button to. The
            // style sets it after telling the button, so the text's width follows afterwards.
            QMetaObject::invokeMethod(
                this, [this] { this->setMinimumWidth(sizeHint().width()); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return handled;
    }

    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        this->initStyleOption(&option);
        option.text = shownText();
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};
