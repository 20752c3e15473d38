#include "ui/measurement/wrappingcheckbox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {
constexpr int MaxLines = 2;
} // namespace

WrappingCheckBox::WrappingCheckBox(QWidget* parent)
    : CheckBox(parent)
{
    // A check box only grows by default; this one yields width down to its minimum size hint.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    setSizePolicy(policy);
}

QSize WrappingCheckBox::sizeHint() const
{
    QSize hint = CheckBox::sizeHint();
    hint.setHeight(std::max(hint.height(), MaxLines * fontMetrics().lineSpacing() + 2));
    return hint;
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    const QFontMetrics metrics = fontMetrics();
    // The narrowest width at which the text shows whole on its two lines: the best place to
    // break it (the longest word alone is too little where three words make up the text).
    const QStringList words = text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int narrowest = metrics.horizontalAdvance(text());
    for (int split = 1; split < words.size(); ++split) {
        const int first = metrics.horizontalAdvance(QStringList(words.mid(0, split)).join(' '));
        const int rest = metrics.horizontalAdvance(QStringList(words.mid(split)).join(' '));
        narrowest = std::min(narrowest, std::max(first, rest));
    }
    // One pixel more: the lines are laid out at a width the advances may round past.
    return QSize(hint.width() - metrics.horizontalAdvance(text()) + narrowest + 1, hint.height());
}

QRect WrappingCheckBox::boxRect() const
{
    // The box of the kit's check box at one line's height, also when this one is taller.
    const int side = std::min(CheckBox::sizeHint().height() - 2, 32);
    const int x = layoutDirection() == Qt::RightToLeft ? width() - side - 2 : 2;
    return QRect(std::max(0, x), std::max(0, (height() - side) / 2 + 1), side, side);
}

QRect WrappingCheckBox::textRect() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // Where the kit's check box draws its one line.
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
}

QStringList WrappingCheckBox::linesFor(int width, bool* whole) const
{
    const QFontMetrics metrics = fontMetrics();
    const QString all = text();
    *whole = true;
    if (metrics.horizontalAdvance(all) <= width)
        return {all};
    // Fill the first line with as many words as fit; the rest goes to the second line.
    const QStringList words = all.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    int next = 0;
    for (; next < words.size(); ++next) {
        const QString candidate =
            first.isEmpty() ? words.at(next) : first + QLatin1Char(' ') + words.at(next);
        if (!first.isEmpty() && metrics.horizontalAdvance(candidate) > width)
            break;
        first = candidate;
    }
    const QString rest = QStringList(words.mid(next)).join(QLatin1Char(' '));
    QStringList lines{metrics.elidedText(first, Qt::ElideRight, width)};
    if (!rest.isEmpty())
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i) != (i == 0 ? first : rest))
            *whole = false;
    }
    return lines;
}

QStringList WrappingCheckBox::shownLines() const
{
    bool whole = true;
    return linesFor(textRect().width(), &whole);
}

bool WrappingCheckBox::isTextWhole() const
{
    bool whole = true;
    linesFor(textRect().width(), &whole);
    return whole;
}

void WrappingCheckBox::refreshToolTip()
{
    setToolTip(isTextWhole() ? QString() : text());
}

bool WrappingCheckBox::event(QEvent* event)
{
    const bool handled = CheckBox::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refreshToolTip();
    return handled;
}

void WrappingCheckBox::resizeEvent(QResizeEvent* event)
{
    CheckBox::resizeEvent(event);
    refreshToolTip();
}

void WrappingCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    // The style draws the background, its (transparent) indicator and the focus frame.
    painter.drawControl(QStyle::CE_CheckBox, option);

    const QRect box = boxRect();
    if (box.width() > 0) {
        painter.drawPixmap(box,
                           indicatorIcon().pixmap(box.size(),
                                                  isChecked() ? QIcon::Selected : QIcon::Normal,
                                                  QIcon::Off),
                           QRect(QPoint(0, 0), box.size()));
    }
    const QRect area = textRect();
    bool whole = true;
    const QStringList lines = linesFor(area.width(), &whole);
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                          palette(), isEnabled(), lines.join(QLatin1Char('\n')), foregroundRole());
}
