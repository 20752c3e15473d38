/*
 * Gives the standard calendar a navigation bar of its own, restyles its day columns and frames
 * today's cell. The arrow buttons call the base class's page slots, and the resulting
 * currentPageChanged leads to updateLabels, so the month and year stay right however the page was
 * turned. The minimum size is measured from the cells with the fonts and delegates the view uses,
 * so that large or bold text still fits.
 */
#include "ui/kit/calendarwidget.h"

#include "ui/kit/label.h"
#include "ui/kit/toolbutton.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextCharFormat>

namespace {

// Must equal the literal context in the QT_TRANSLATE_NOOP calls below: those only mark the texts
// for extraction, while the lookup at run time uses this constant.
const char* const Context = "Calendar";

ToolButton* makeNavigationButton(QWidget* parent, const QString& name, const QIcon& icon,
                                 const char* text)
{
    auto* button = new ToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setWhatsThis(QCoreApplication::translate(Context, text));
    return button;
}

Label* makeLabel(QWidget* parent, const QString& name)
{
    auto* label = new Label(parent);
    label->setObjectName(name);
    label->setContentsMargins(0, 5, 0, 5);
    return label;
}

} // namespace

CalendarWidget::CalendarWidget(QWidget* parent)
    : QCalendarWidget(parent)
{
    setNavigationBarVisible(false);

    const QPixmap left(QStringLiteral("://icons/light/arrows/left_small.png"));
    const QPixmap right(QStringLiteral("://icons/light/arrows/right_small.png"));

    m_navigationBar = new QWidget(this);
    m_navigationBar->setObjectName(QStringLiteral("navigationBar"));
    auto* bar = new QHBoxLayout(m_navigationBar);
    m_previousYearButton = makeNavigationButton(
        m_navigationBar, QStringLiteral("previousYearButton"), QIcon(doubleArrow(left)),
        QT_TRANSLATE_NOOP("Calendar", "Previous Year"));
    m_previousMonthButton =
        makeNavigationButton(m_navigationBar, QStringLiteral("previousMonthButton"), QIcon(left),
                             QT_TRANSLATE_NOOP("Calendar", "Previous Month"));
    m_nextMonthButton =
        makeNavigationButton(m_navigationBar, QStringLiteral("nextMonthButton"), QIcon(right),
                             QT_TRANSLATE_NOOP("Calendar", "Next Month"));
    m_nextYearButton =
        makeNavigationButton(m_navigationBar, QStringLiteral("nextYearButton"),
                             QIcon(doubleArrow(right)), QT_TRANSLATE_NOOP("Calendar", "Next Year"));
    m_monthLabel = makeLabel(m_navigationBar, QStringLiteral("monthLabel"));
    m_yearLabel = makeLabel(m_navigationBar, QStringLiteral("yearLabel"));
    bar->addWidget(m_previousYearButton);
    bar->addWidget(m_previousMonthButton);
    bar->addStretch();
    bar->addWidget(m_monthLabel);
    bar->addWidget(m_yearLabel);
    bar->addStretch();
    bar->addWidget(m_nextMonthButton);
    bar->addWidget(m_nextYearButton);
    // Index 0 puts the bar above the grid in the base class's own layout. The base class's bar was
    // hidden earlier, so only this one shows.
    if (auto* own = qobject_cast<QBoxLayout*>(layout()))
        own->insertWidget(0, m_navigationBar);

    connect(m_previousYearButton, &QToolButton::clicked, this, &QCalendarWidget::showPreviousYear);
    connect(m_previousMonthButton, &QToolButton::clicked, this,
            &QCalendarWidget::showPreviousMonth);
    connect(m_nextMonthButton, &QToolButton::clicked, this, &QCalendarWidget::showNextMonth);
    connect(m_nextYearButton, &QToolButton::clicked, this, &QCalendarWidget::showNextYear);
    connect(this, &QCalendarWidget::currentPageChanged, this, &CalendarWidget::updateLabels);

    const QColor text = m_monthLabel->palette().color(QPalette::Text);
    QTextCharFormat header;
    header.setForeground(text);
    setHeaderTextFormat(header);
    QColor weekendBackground = text;
    // An alpha of 64 out of 255 is about a quarter opaque, so the weekend columns get a tint of
    // the text colour and the numbers on it stay readable.
    weekendBackground.setAlpha(64);
    QTextCharFormat weekend;
    weekend.setForeground(text);
    weekend.setBackground(weekendBackground);
    weekend.setFontWeight(QFont::Bold);
    QTextCharFormat weekday;
    weekday.setForeground(text);
    weekday.setBackground(Qt::transparent);
    weekday.setFontWeight(QFont::Normal);
    // Qt counts Monday as 1 and Sunday as 7, so the test picks days 6 and 7. Weekdays get a format
    // too, which leaves all seven columns in the same text colour.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(day),
                             day >= Qt::Saturday ? weekend : weekday);

    // No page change has been signalled yet, so the labels are filled once by hand.
    updateLabels();
}

QPixmap CalendarWidget::doubleArrow(const QPixmap& arrow)
{
    // One and a half arrows wide, so the two copies overlap by half an arrow: 16 pixels give a
    // width of 24, with copies at 0 and 8. Fractions are cut off, so 15 gives 22 and a second copy
    // at 7. The transparent fill is needed because a new pixmap starts with undefined content.
    QPixmap pixmap(static_cast<int>(arrow.width() * 1.5), arrow.height());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawPixmap(0, 0, arrow);
    painter.drawPixmap(pixmap.width() - arrow.width(), 0, arrow);
    return pixmap;
}

void CalendarWidget::updateLabels()
{
    m_monthLabel->setText(locale().monthName(monthShown(), QLocale::ShortFormat));
    m_yearLabel->setText(QString::number(yearShown()));
}

QSize CalendarWidget::minimumSizeHint() const
{
    // The base class works out its hint from its own grid and its own navigation bar, so the width
    // and height of this bar have to be brought in here.
    const QSize base = QCalendarWidget::minimumSizeHint();
    // Before the bar is first laid out its height is not yet its own.
    const int bar = qMax(m_navigationBar->height(), m_navigationBar->sizeHint().height());
    const int width = qMax(qMax(base.width(), m_navigationBar->sizeHint().width()), gridWidth());
    return QSize(width, base.height() + bar + 5);
}

// The base class sizes its columns by the widget's font; the day names of the weekend are
// drawn bold and each cell keeps its delegate's margins, so at a large font they need more.
// Every column is as wide as the widest cell as the view draws it.
int CalendarWidget::gridWidth() const
{
    // This is the object name Qt gives the calendar's inner table view. If it is not found the
    // result is 0, and the qMax in minimumSizeHint falls back on the other widths.
    const auto* view = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model || model->columnCount() == 0)
        return 0;
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    int widest = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            // Reset for each cell, or the font of the previous cell would carry over. A font from
            // the model is resolved against the view's, which fills in whatever it leaves unset.
            option.font = view->font();
            const QVariant font = index.data(Qt::FontRole);
            if (font.canConvert<QFont>())
                option.font = qvariant_cast<QFont>(font).resolve(view->font());
            option.fontMetrics = QFontMetrics(option.font);
            widest = qMax(widest, view->itemDelegate(index)->sizeHint(option, index).width());
        }
    }
    // With a widest cell of 40, seven columns, a frame of 1 and no margins this gives 7 * 40 + 2 =
    // 282.
    return widest * model->columnCount() + 2 * view->frameWidth() + contentsMargins().left() +
           contentsMargins().right();
}

void CalendarWidget::paintEvent(QPaintEvent* event)
{
    QCalendarWidget::paintEvent(event);
    QPainter painter(this);
    // Child widgets are painted after their parent, so this fill lies behind the bar and the grid
    // although it comes after the base class's painting.
    painter.fillRect(rect(), m_nextMonthButton->palette().color(QPalette::Button));
}

void CalendarWidget::paintCell(QPainter* painter, const QRect& rect, const QDate& date) const
{
    QCalendarWidget::paintCell(painter, rect, date);
    if (date != QDate::currentDate())
        return;
    // The painter belongs to the caller, which may go on to draw other cells with it, so pen,
    // brush and hint are restored afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(
        weekdayTextFormat(static_cast<Qt::DayOfWeek>(date.dayOfWeek())).foreground().color());
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the inset of half a pixel keeps the line sharp
    // and inside the cell: a cell from 0 to 30 gets a path from 0.5 to 29.5.
    painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}
