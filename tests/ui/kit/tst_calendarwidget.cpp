/*
 * Drives the kit's calendar by clicks, keys and page changes, and reads the result back from its
 * child widgets, its text formats or a grabbed picture. The small helpers find those children by
 * object name, so the names the widget gives them are part of what is tested. Each test builds its
 * own widget; what they share is the default locale set up front, which fixes the month names.
 * Tests that read positions, send input or grab pixels first show the widget and wait until it is
 * exposed.
 */
#include "../../core/coretestsupport.h"
#include "layoutcheck.h"
#include "uitestsupport.h"

#include "ui/kit/calendarwidget.h"
#include "ui/kit/dateedit.h"
#include "ui/kit/label.h"
#include "ui/kit/toolbutton.h"

#include <QApplication>
#include <QLayout>
#include <QTableView>
#include <QTextCharFormat>

namespace {

// The lookup goes by object name and type together: a button that is renamed, or is no longer a
// ToolButton, comes back as null.
ToolButton* button(CalendarWidget* calendar, const char* name)
{
    return calendar->findChild<ToolButton*>(QLatin1String(name));
}

QString label(CalendarWidget* calendar, const char* name)
{
    return calendar->findChild<Label*>(QLatin1String(name))->text();
}

// The calendar's table of days.
QTableView* dayTable(CalendarWidget* calendar)
{
    // This is the object name Qt itself gives the view inside QCalendarWidget, not one set by the
    // kit.
    return calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
}

} // namespace

class TestCalendarWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void navigationBar();
    void yearButtonsKeepTheMonth();
    void labelsFollowEveryPageChange();
    void weekendFormats();
    void todayIsFramedAlsoOnAWeekend();
    void dateEditOpensIt();
    void everyCellIsWholeAtALargeFont();
};

void TestCalendarWidget::initTestCase()
{
    // Widgets take the default locale when they are built, so this has to run before the first
    // calendar exists. Under another language the labels would not read "Jan" or "Feb".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestCalendarWidget::navigationBar()
{
    CalendarWidget calendar;
    // Qt's own navigation bar stays off; the bar looked up next is the kit's replacement and comes
    // first in the layout.
    QVERIFY(!calendar.isNavigationBarVisible());
    auto* bar = calendar.findChild<QWidget*>(QStringLiteral("navigationBar"));
    QVERIFY(bar);
    QCOMPARE(calendar.layout()->indexOf(bar), 0);
    QCOMPARE(button(&calendar, "previousYearButton")->whatsThis(), QStringLiteral("Previous Year"));
    QCOMPARE(button(&calendar, "nextMonthButton")->whatsThis(), QStringLiteral("Next Month"));
    QVERIFY(button(&calendar, "nextYearButton")->toolTip().contains(QStringLiteral("Next Year")));
    // The year buttons show the arrow twice: one and a half arrows wide.
    const QPixmap arrow(QStringLiteral("://icons/light/arrows/left_small.png"));
    // A missing resource loads as a null pixmap of size 0 x 0, which would make the size
    // comparison below meaningless.
    QVERIFY(!arrow.isNull());
    const QPixmap twice = CalendarWidget::doubleArrow(arrow);
    // The cast cuts off the fraction: an arrow 15 pixels wide gives 22, not 22.5 rounded up.
    QCOMPARE(twice.size(), QSize(int(arrow.width() * 1.5), arrow.height()));
    // Order: year, month, month label, year label, month, year.
    const auto x = [&](const char* name) {
        // The x is relative to the parent widget, so the comparisons below hold only while the
        // buttons and labels share one parent.
        return calendar.findChild<QWidget*>(QLatin1String(name))->geometry().x();
    };
    // The layout has placed the children for certain only once the window is shown, so the order
    // is read after this.
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    QVERIFY(x("previousYearButton") < x("previousMonthButton"));
    QVERIFY(x("previousMonthButton") < x("monthLabel"));
    QVERIFY(x("monthLabel") < x("yearLabel"));
    QVERIFY(x("yearLabel") < x("nextMonthButton"));
    QVERIFY(x("nextMonthButton") < x("nextYearButton"));
    // The qualified call skips the override and asks Qt's calendar for its own hint, so the kit's
    // must be the taller of the two.
    QVERIFY(
        calendar.minimumSizeHint().height() >
        static_cast<const QCalendarWidget&>(calendar).QCalendarWidget::minimumSizeHint().height());
}

void TestCalendarWidget::yearButtonsKeepTheMonth()
{
    CalendarWidget calendar;
    // Starts at March 2024. One year forward gives 2025 and two back give 2023, all in March; then
    // one month forward gives April and two back give February 2023, which the labels must show at
    // the end.
    calendar.setCurrentPage(2024, 3);
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    QTest::mouseClick(button(&calendar, "nextYearButton"), Qt::LeftButton);
    QCOMPARE(calendar.yearShown(), 2025);
    QCOMPARE(calendar.monthShown(), 3);
    QTest::mouseClick(button(&calendar, "previousYearButton"), Qt::LeftButton);
    QTest::mouseClick(button(&calendar, "previousYearButton"), Qt::LeftButton);
    QCOMPARE(calendar.yearShown(), 2023);
    QCOMPARE(calendar.monthShown(), 3);
    QTest::mouseClick(button(&calendar, "nextMonthButton"), Qt::LeftButton);
    QCOMPARE(calendar.monthShown(), 4);
    QTest::mouseClick(button(&calendar, "previousMonthButton"), Qt::LeftButton);
    QTest::mouseClick(button(&calendar, "previousMonthButton"), Qt::LeftButton);
    QCOMPARE(calendar.monthShown(), 2);
    QCOMPARE(label(&calendar, "monthLabel"), QStringLiteral("Feb"));
    QCOMPARE(label(&calendar, "yearLabel"), QStringLiteral("2023"));
}

void TestCalendarWidget::labelsFollowEveryPageChange()
{
    CalendarWidget calendar;
    // The last day of a month, so that a single step to the right has to turn the page.
    calendar.setSelectedDate(QDate(2024, 1, 31));
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    QCOMPARE(label(&calendar, "monthLabel"), QStringLiteral("Jan"));
    QCOMPARE(label(&calendar, "yearLabel"), QStringLiteral("2024"));
    // By the keyboard: one day on from the month's last day.
    QTableView* table = dayTable(&calendar);
    QVERIFY(table);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Right);
    QCOMPARE(calendar.selectedDate(), QDate(2024, 2, 1));
    QCOMPARE(label(&calendar, "monthLabel"), QStringLiteral("Feb"));
    // By choosing a day of another month.
    calendar.setSelectedDate(QDate(2019, 12, 24));
    QCOMPARE(label(&calendar, "monthLabel"), QStringLiteral("Dec"));
    QCOMPARE(label(&calendar, "yearLabel"), QStringLiteral("2019"));
}

void TestCalendarWidget::weekendFormats()
{
    CalendarWidget calendar;
    // The expected colour is read from a label of the same calendar, so the test holds for
    // whatever palette is in force.
    const QColor text =
        calendar.findChild<Label*>(QStringLiteral("monthLabel"))->palette().color(QPalette::Text);
    const QTextCharFormat saturday = calendar.weekdayTextFormat(Qt::Saturday);
    QCOMPARE(saturday.foreground().color(), text);
    // Alpha runs from 0 to 255, so 64 is a tint of about a quarter. On Qt 5's weight scale 75 is
    // bold and 50 is normal.
    QCOMPARE(saturday.background().color().alpha(), 64);
    QCOMPARE(saturday.fontWeight(), 75);
    QCOMPARE(calendar.weekdayTextFormat(Qt::Sunday).fontWeight(), 75);
    const QTextCharFormat monday = calendar.weekdayTextFormat(Qt::Monday);
    QCOMPARE(monday.fontWeight(), 50);
    // A brush that was never set reports opaque black, so an alpha of 0 means that the plain
    // weekdays are given a transparent background.
    QCOMPARE(monday.background().color().alpha(), 0);
    QCOMPARE(calendar.headerTextFormat().foreground().color(), text);
}

void TestCalendarWidget::todayIsFramedAlsoOnAWeekend()
{
    // The frame takes the weekday's text colour; make the weekend's stand out to find it.
    const QDate today = QDate::currentDate();
    CalendarWidget calendar;
    const QColor frame(255, 0, 255);
    // Every weekday gets the same colour and no tint, so the search for the frame works on
    // whichever day the test is run.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        QTextCharFormat format = calendar.weekdayTextFormat(Qt::DayOfWeek(day));
        format.setForeground(frame);
        format.setBackground(Qt::transparent);
        calendar.setWeekdayTextFormat(Qt::DayOfWeek(day), format);
    }
    calendar.resize(500, 400);
    // The selection is moved a month back and the page then returned to today's month, so today is
    // shown without being the selected cell, whose highlight could hide the frame.
    calendar.setSelectedDate(today.addMonths(-1));
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    calendar.setCurrentPage(today.year(), today.month());
    QTableView* table = dayTable(&calendar);
    // Find today's cell: the model's first row is the weekday header.
    QModelIndex cell;
    // The break leaves just the inner loop; the check for a valid cell ends the outer one.
    for (int row = 0; row < table->model()->rowCount() && !cell.isValid(); ++row)
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            const QModelIndex index = table->model()->index(row, column);
            // The page also holds days of the neighbouring months, so a number can occur twice. A
            // 3 in the top rows is this month's and a 3 near the bottom the next month's, hence
            // days before the 15th are sought in rows 1 to 3 and later ones from row 3 down.
            if (row > 0 && index.data().toInt() == today.day() &&
                (today.day() < 15 ? row < 4 : row > 2)) {
                cell = index;
                break;
            }
        }
    QVERIFY(cell.isValid());
    const QRect rect = table->visualRect(cell);
    QTRY_VERIFY(rect.isValid());
    // The viewport is grabbed, not the whole table, because visualRect() answers in viewport
    // coordinates.
    const QImage image = grabImage(table->viewport());
    // The frame: all four edges carry the colour along most of their length.
    const int top = countPixels(image, QRect(rect.left(), rect.top(), rect.width(), 1), frame, 60);
    const int left =
        countPixels(image, QRect(rect.left(), rect.top(), 1, rect.height()), frame, 60);
    QVERIFY2(top > rect.width() / 2, qPrintable(QString::number(top)));
    QVERIFY2(left > rect.height() / 2, qPrintable(QString::number(left)));
    // Another day's cell has no frame.
    const QModelIndex other = table->model()->index(cell.row() == 1 ? 2 : 1, cell.column());
    const QRect otherRect = table->visualRect(other);
    QVERIFY(countPixels(image, QRect(otherRect.left(), otherRect.top(), otherRect.width(), 1),
                        frame, 60) < otherRect.width() / 2);

    // A weekend today is framed in the weekend colour.
    QTextCharFormat weekend = calendar.weekdayTextFormat(Qt::DayOfWeek(today.dayOfWeek()));
    weekend.setForeground(QColor(0, 200, 0));
    calendar.setWeekdayTextFormat(Qt::DayOfWeek(today.dayOfWeek()), weekend);
    QTRY_VERIFY(countPixels(grabImage(table->viewport()),
                            QRect(rect.left(), rect.top(), rect.width(), 1), QColor(0, 200, 0),
                            60) > rect.width() / 2);
}

void TestCalendarWidget::dateEditOpensIt()
{
    DateEdit edit;
    QVERIFY(qobject_cast<CalendarWidget*>(edit.calendarWidget()));
    QVERIFY(edit.calendarPopup());
    edit.setDate(QDate(2021, 6, 15));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // Five pixels in from the right edge, at half height, is where the drop-down arrow lies.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 5, edit.height() / 2));
    auto* calendar = qobject_cast<CalendarWidget*>(edit.calendarWidget());
    QTRY_VERIFY(calendar->isVisible());
    QCOMPARE(label(calendar, "monthLabel"), QStringLiteral("Jun"));
    QCOMPARE(label(calendar, "yearLabel"), QStringLiteral("2021"));
}

// The weekend's day names are bold: at a large font the columns are as wide as they need, not
// as the widget's plain font would ask.
void TestCalendarWidget::everyCellIsWholeAtALargeFont()
{
    CalendarWidget calendar;
    QFont large = calendar.font();
    large.setPointSize(22);
    calendar.setFont(large);
    calendar.setSelectedDate(QDate(2026, 5, 14));
    // The smallest size the calendar says it needs is the hardest case for the columns.
    calendar.resize(calendar.minimumSizeHint());
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    QStringList cells = GuiTest::layoutFaults({&calendar});
    // Keeps just the reports that mention the table of days; faults elsewhere in the calendar do
    // not count here.
    cells = cells.filter(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY2(cells.isEmpty(), qPrintable(cells.join(QLatin1Char('\n'))));
}

// A Q_OBJECT class defined in a .cpp file needs its moc output included in that same file, after
// the class.
CORVANE_TEST_MAIN_WITH(QApplication, TestCalendarWidget)
#include "tst_calendarwidget.moc"
