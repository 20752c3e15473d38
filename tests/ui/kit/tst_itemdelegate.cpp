/*
 * Checks how a styled item delegate and a select-all table header paint and react to the mouse.
 * Most tests build a small model, show it in a real table, grab the viewport as an image and count
 * pixels near an expected colour inside a cell. Views must be exposed before cell geometry or
 * pixels are read, so each showing test waits for that first. Two tests skip the view and pass
 * hand-made mouse events to the delegate, because the return value of editorEvent() matters there
 * as much as the state of the item.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "ui/kit/label.h"
#include "ui/kit/selectallheaderview.h"
#include "ui/kit/styleditemdelegate.h"
#include "ui/kit/tableview.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>

namespace {

// The share of a cell's pixels that show the tint colour.
int inkIn(const QImage& image, const QRect& cell, const QColor& color)
{
    // The result is a number of pixels, so callers compare it with fixed counts such as 40 or with
    // a fraction of the cell's area.
    return countPixels(image, cell, color, 60);
}

} // namespace

// Qt Test runs the private slots as test functions; a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. Each test creates its own model and view as
// locals, so no state passes between tests.
class TestItemDelegate : public QObject
{
    Q_OBJECT
private slots:
    void imageTable_data();
    void imageTable();
    void textCellIsPaintedByTheBase();
    void untintedColumnKeepsImageColours();
    void tintComesFromTheTable();
    void tapTogglesCheckableCell_data();
    void tapTogglesCheckableCell();
    void doubleClickIsConsumedWithoutChange();
    void disabledItemIsLeftToTheBase();
    void selectAllHeader();
    void narrowHeaderStillShowsTheBox();
    void twoLineColumnKeepsItsTextWhole();
};

// Pairs a check state with the checkable flag, since both together choose the image. An empty
// image name stands for "draw nothing", which applies to an unchecked item the user cannot check.
void TestItemDelegate::imageTable_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<QString>("image");
    QTest::newRow("unchecked, checkable")
        << int(Qt::Unchecked) << true << ":/icons/default/misc/checkbox_unchecked.png";
    QTest::newRow("unchecked, not checkable") << int(Qt::Unchecked) << false << QString();
    QTest::newRow("partial, checkable")
        << int(Qt::PartiallyChecked) << true << ":/icons/default/misc/checkbox_partial_checked.png";
    QTest::newRow("partial, not checkable")
        << int(Qt::PartiallyChecked) << false << ":/icons/default/misc/questionmark.png";
    QTest::newRow("checked, checkable")
        << int(Qt::Checked) << true << ":/icons/default/misc/checkbox_checked.png";
    QTest::newRow("checked, not checkable")
        << int(Qt::Checked) << false << ":/icons/default/misc/checkmark.png";
}

// Tests the choice twice: first the image returned by the static checkStateImage(), then the
// pixels that reach the screen when a table paints an item with the same state and flags.
void TestItemDelegate::imageTable()
{
    QFETCH(int, state);
    QFETCH(bool, checkable);
    QFETCH(QString, image);
    const QImage chosen =
        StyledItemDelegate::checkStateImage(static_cast<Qt::CheckState>(state), checkable);
    if (image.isEmpty()) {
        // Nothing is drawn: one transparent pixel.
        QCOMPARE(chosen.size(), QSize(1, 1));
        QCOMPARE(chosen.pixelColor(0, 0).alpha(), 0);
    } else {
        // Needed before the comparison: if a resource failed to load, two null images would
        // compare equal and the row would pass.
        QVERIFY(!chosen.isNull());
        // QImage equality also takes the pixel format into account, so both sides are converted to
        // one format to compare the picture alone.
        QCOMPARE(chosen.convertToFormat(QImage::Format_ARGB32),
                 QImage(image).convertToFormat(QImage::Format_ARGB32));
    }

    // Painted into a table: the image fills most of the cell in the table's colour.
    QStandardItemModel model(1, 1);
    // The model takes ownership in setItem(), so the item is not deleted here.
    auto* item = new QStandardItem;
    item->setData(state, Qt::CheckStateRole);
    // setFlags() replaces the default flags. Both variants are enabled and carry a check state;
    // they differ in whether the user may change it, which is what selects between box and plain
    // symbol.
    item->setFlags(checkable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled);
    model.setItem(0, 0, item);
    // Declared after the model, so the view is destroyed first and does not outlive the data it
    // shows.
    TableView view;
    view.setModel(&model);
    view.setColor(QColor(0, 0, 255));
    view.horizontalHeader()->setDefaultSectionSize(60);
    view.verticalHeader()->setDefaultSectionSize(60);
    view.resize(200, 150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect cell = view.visualRect(model.index(0, 0));
    // A cell holds about 60 × 60 = 3600 pixels, so the limit of 40 proves that the image appears
    // in the tint colour, not how much of the cell it covers. For the empty image the count must
    // be exactly 0.
    const int ink = inkIn(grabImage(view.viewport()), cell, QColor(0, 0, 255));
    if (image.isEmpty())
        QCOMPARE(ink, 0);
    else
        QVERIFY2(ink > 40, qPrintable(QString::number(ink)));
}

// Puts two cases side by side in one row: a checked item that also has text, which must show no
// tint, and an item with nothing but a decoration, which must be tinted.
void TestItemDelegate::textCellIsPaintedByTheBase()
{
    QStandardItemModel model(1, 2);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("text")));
    // Without the text, this checked and checkable item would get a tinted box as in imageTable().
    // The text alone moves it to the base painting.
    model.item(0, 0)->setCheckable(true);
    model.item(0, 0)->setCheckState(Qt::Checked);
    auto* pictured = new QStandardItem;
    // An opaque single-colour square, so a tinted pixel can be told from the source, which holds
    // no red tone of its own.
    QImage white(32, 32, QImage::Format_ARGB32);
    white.fill(Qt::white);
    pictured->setData(white, Qt::DecorationRole);
    model.setItem(0, 1, pictured);
    TableView view;
    view.setModel(&model);
    view.setColor(QColor(255, 0, 0));
    view.horizontalHeader()->setDefaultSectionSize(80);
    view.verticalHeader()->setDefaultSectionSize(50);
    view.resize(300, 150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = grabImage(view.viewport());
    QCOMPARE(inkIn(image, view.visualRect(model.index(0, 0)), QColor(255, 0, 0)), 0);
    // A decoration alone becomes one tinted image filling 90 % of the cell.
    const QRect cell = view.visualRect(model.index(0, 1));
    // In a cell of about 80 × 50 = 4000 pixels the limit is about 1333. The 32 × 32 source has
    // 1024 pixels, so drawing it unscaled would fail, while a square of 90 % of the height, 45 ×
    // 45 = 2025, passes.
    QVERIFY(inkIn(image, cell, QColor(255, 0, 0)) > cell.width() * cell.height() / 3);
}

// Both columns show the same green image, so a difference in colour can come from the column
// setting alone.
void TestItemDelegate::untintedColumnKeepsImageColours()
{
    QStandardItemModel model(1, 2);
    QImage green(32, 32, QImage::Format_ARGB32);
    green.fill(QColor(0, 200, 0));
    for (int column = 0; column < 2; ++column) {
        auto* item = new QStandardItem;
        item->setData(green, Qt::DecorationRole);
        model.setItem(0, column, item);
    }
    TableView view;
    view.setModel(&model);
    view.setColor(QColor(0, 0, 255));
    // The call is repeated on purpose: switching the tint off twice must leave a single entry for
    // column 1, so that one call with true is enough to remove it again.
    view.setColumnTinted(1, false);
    view.setColumnTinted(1, false);
    // The view is expected to come with a StyledItemDelegate already installed; the cast gives
    // null for another delegate class and the next check stops the test.
    auto* delegate = qobject_cast<StyledItemDelegate*>(view.itemDelegate());
    QVERIFY(delegate);
    QCOMPARE(delegate->untintedColumns(), QList<int>{1});
    view.resize(300, 150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = grabImage(view.viewport());
    // Column 0 turns blue, the view's colour, while column 1 stays green. Each is measured in its
    // own cell of the same grabbed image.
    QVERIFY(inkIn(image, view.visualRect(model.index(0, 0)), QColor(0, 0, 255)) > 20);
    QVERIFY(inkIn(image, view.visualRect(model.index(0, 1)), QColor(0, 200, 0)) > 20);
    view.setColumnTinted(1, true);
    QVERIFY(delegate->untintedColumns().isEmpty());
}

// Covers the delegate's choice of tint by its parent, using a plain QTableWidget instead of the
// kit's TableView.
void TestItemDelegate::tintComesFromTheTable()
{
    // A table widget tints in its palette's text colour, any other parent in red.
    QTableWidget widget(1, 1);
    auto* widgetDelegate = new StyledItemDelegate(&widget);
    widget.setItemDelegate(widgetDelegate);
    // The palette changes after the delegate was created, so a colour fixed at construction would
    // fail the check below.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Text, QColor(0, 160, 0));
    widget.setPalette(palette);
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    widget.setItem(0, 0, item);
    widget.horizontalHeader()->setDefaultSectionSize(60);
    widget.verticalHeader()->setDefaultSectionSize(60);
    widget.resize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    const QRect cell = widget.visualItemRect(item);
    QVERIFY(inkIn(grabImage(widget.viewport()), cell, QColor(0, 160, 0)) > 40);

    // A view does not take ownership of its delegate. The new one therefore belongs to this
    // object, whose type has no palette to read a colour from.
    QObject other;
    widget.setItemDelegate(new StyledItemDelegate(&other));
    // Grabs again until red shows up or the time runs out, because the view may repaint later than
    // the call that replaced the delegate. The cell rectangle is still valid, as the section sizes
    // are unchanged.
    QTRY_VERIFY(inkIn(grabImage(widget.viewport()), cell, QColor(255, 0, 0)) > 40);
}

// The "after" column lists the state expected after each successive click, so its length sets the
// number of clicks. The numeric values are 0 for unchecked, 1 for partial and 2 for checked.
void TestItemDelegate::tapTogglesCheckableCell_data()
{
    QTest::addColumn<bool>("tristate");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("two states") << false << false << int(Qt::Unchecked)
                                << QList<int>{Qt::Checked, Qt::Unchecked};
    // Without the tristate flag a partial state can be a starting point but is not part of the
    // cycle: one click leads from 1 to 2.
    QTest::newRow("partial becomes checked")
        << false << false << int(Qt::PartiallyChecked) << QList<int>{Qt::Checked};
    // With the flag the cycle is 0, 1, 2 and back to 0, so three clicks return to the start.
    QTest::newRow("three states") << true << false << int(Qt::Unchecked)
                                  << QList<int>{Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked};
    QTest::newRow("with text") << false << true << int(Qt::Checked) << QList<int>{Qt::Unchecked};
}

// Sends real clicks through the viewport, so the view's own event handling and the delegate are
// tested together.
void TestItemDelegate::tapTogglesCheckableCell()
{
    QFETCH(bool, tristate);
    QFETCH(bool, withText);
    QFETCH(int, start);
    QFETCH(QList<int>, after);
    QStandardItemModel model(1, 1);
    auto* item = new QStandardItem(withText ? QStringLiteral("text") : QString());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    if (tristate)
        flags |= Qt::ItemIsUserTristate;
    item->setFlags(flags);
    item->setData(start, Qt::CheckStateRole);
    model.setItem(0, 0, item);
    TableView view;
    view.setModel(&model);
    view.horizontalHeader()->setDefaultSectionSize(120);
    view.verticalHeader()->setDefaultSectionSize(60);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Anywhere in the cell, far from where a style would put its indicator.
    const QRect cell = view.visualRect(model.index(0, 0));
    // Five pixels in from the lower right corner of a cell of about 120 × 60, so it passes only if
    // the whole cell reacts.
    const QPoint tap = cell.bottomRight() - QPoint(5, 5);
    for (int expected : after) {
        // The state is compared after each click, since the next click starts from the state this
        // one reached.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, tap);
        QCOMPARE(item->data(Qt::CheckStateRole).toInt(), expected);
    }
}

// Separates two questions: whether the delegate reports an event as consumed, and whether the item
// changes. The events run in sequence on one item, which must stay unchecked until the final left
// release inside the cell.
void TestItemDelegate::doubleClickIsConsumedWithoutChange()
{
    QStandardItemModel model(1, 1);
    auto* item = new QStandardItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    model.setItem(0, 0, item);
    // No view takes part, so the option below supplies the rectangle and the enabled state that a
    // view would fill in.
    StyledItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 40);
    option.state = QStyle::State_Enabled;
    const QModelIndex index = model.index(0, 0);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(50, 20), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    QVERIFY(delegate.editorEvent(&doubleClick, &model, option, index));
    QCOMPARE(item->checkState(), Qt::Unchecked);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 20), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QVERIFY(delegate.editorEvent(&press, &model, option, index));
    QCOMPARE(item->checkState(), Qt::Unchecked);
    // Outside the cell nothing is consumed; the right button does not toggle.
    QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(150, 20), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // The rectangle is 100 wide, so x = 150 lies outside, which also covers a press inside the
    // cell that is released elsewhere.
    QVERIFY(!delegate.editorEvent(&outside, &model, option, index));
    QMouseEvent right(QEvent::MouseButtonRelease, QPointF(50, 20), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
    // Returns true although nothing changes: being consumed does not mean that the item was
    // toggled.
    QVERIFY(delegate.editorEvent(&right, &model, option, index));
    QCOMPARE(item->checkState(), Qt::Unchecked);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 20), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QVERIFY(delegate.editorEvent(&release, &model, option, index));
    QCOMPARE(item->checkState(), Qt::Checked);
}

// Enabled is checked in two places, the item's flags and the option's state. Each half of the test
// takes away one of them and keeps the other.
void TestItemDelegate::disabledItemIsLeftToTheBase()
{
    QStandardItemModel model(1, 1);
    auto* item = new QStandardItem;
    item->setFlags(Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    model.setItem(0, 0, item);
    StyledItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 40);
    option.state = QStyle::State_Enabled;
    // Point (80, 30) lies inside the 100 × 40 rectangle, so a refusal cannot be due to the
    // position. The same event serves both halves.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(80, 30), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QVERIFY(!delegate.editorEvent(&release, &model, option, model.index(0, 0)));
    QCOMPARE(item->checkState(), Qt::Unchecked);

    // Also when the view draws the cell disabled.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    option.state = QStyle::State_None;
    QVERIFY(!delegate.editorEvent(&release, &model, option, model.index(0, 0)));
    QCOMPARE(item->checkState(), Qt::Unchecked);
}

// Follows one header through clicks, calls and hiding of its box. The signal count is cumulative,
// so the expected number at each step depends on the steps before it.
void TestItemDelegate::selectAllHeader()
{
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({QString(), QStringLiteral("Name")});
    TableView view;
    view.setModel(&model);
    auto* header = new SelectAllHeaderView(Qt::Horizontal, &view);
    view.setHorizontalHeader(header);
    QPalette palette = header->palette();
    palette.setColor(QPalette::ButtonText, QColor(255, 0, 255));
    header->setPalette(palette);
    header->setDefaultSectionSize(80);
    header->setMinimumHeight(50);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Attached after the set-up, so signals sent while the view was built and shown would not be
    // counted.
    QSignalSpy changed(header, &SelectAllHeaderView::selectAllChanged);

    const QRect section0(header->sectionViewportPosition(0), 0, header->sectionSize(0),
                         header->height());
    // Measures a centred square of half the box's side, for instance 15 × 15 for a side of 30.
    // This keeps the outline, drawn in the same colour, out of the count.
    const auto checkMarkInk = [&] {
        // The inside of the box: empty unless the check mark is drawn.
        const int side = SelectAllHeaderView::boxSide(section0.size());
        QRect box(0, 0, side / 2, side / 2);
        box.moveCenter(section0.center());
        return countPixels(grabImage(header), box, QColor(255, 0, 255), 60);
    };
    QCOMPARE(checkMarkInk(), 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section0.center());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toBool(), true);
    QVERIFY(header->selectAll());
    QTRY_VERIFY(checkMarkInk() > 5);
    // Another section keeps the base behaviour.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 40, section0.center().y()));
    // The click landed 40 pixels into section 1, the middle of its 80, and the count is still 1.
    QCOMPARE(changed.count(), 1);

    // The state is already true, so setting it again must not send a signal.
    header->setSelectAll(true);
    QCOMPARE(changed.count(), 1);
    // Hiding the box reports false to listeners, yet selectAll() still returns true: the stored
    // state survives while its effect is suspended.
    header->setSelectAllEnabled(false);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toBool(), false);
    QVERIFY(header->selectAll());
    // Searches the whole section, since the outline must vanish too. Its label is empty, so no
    // text can add pixels in this colour.
    QTRY_COMPARE(countPixels(grabImage(header), section0, QColor(255, 0, 255), 60), 0);
    // Hidden, the box neither follows taps nor calls.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section0.center());
    header->setSelectAll(false);
    QCOMPARE(changed.count(), 2);
    // The check mark returns, which shows that neither the click nor setSelectAll(false) changed
    // the stored state meanwhile. No signal accompanies it.
    header->setSelectAllEnabled(true);
    QCOMPARE(changed.count(), 2);
    QTRY_VERIFY(checkMarkInk() > 5);
}

void TestItemDelegate::narrowHeaderStillShowsTheBox()
{
    // The three results fit the shorter side less 20, kept between 16 and 32: 30 − 20 = 10 is
    // raised to 16, 46 − 20 = 26 stays, and 200 − 20 = 180 is cut to 32.
    QCOMPARE(SelectAllHeaderView::boxSide(QSize(30, 60)), 16);
    QCOMPARE(SelectAllHeaderView::boxSide(QSize(100, 46)), 26);
    QCOMPARE(SelectAllHeaderView::boxSide(QSize(200, 200)), 32);

    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({QString(), QString()});
    TableView view;
    view.setModel(&model);
    auto* header = new SelectAllHeaderView(Qt::Horizontal, &view);
    view.setHorizontalHeader(header);
    QPalette palette = header->palette();
    palette.setColor(QPalette::ButtonText, QColor(255, 0, 255));
    header->setPalette(palette);
    // Lowered so that the minimum size does not stand in the way of a 30-pixel section.
    header->setMinimumSectionSize(10);
    header->resizeSection(0, 30);
    header->setFixedHeight(30);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = grabImage(header);
    // Starting values for an empty result: if no pixel matches, maxX − minX + 1 is negative and
    // the check for at least 12 fails.
    int minX = image.width(), maxX = -1;
    // Looks at the 30 columns of section 0, so the rest of the header cannot widen the measured
    // span.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 30; ++x)
            if (colorsClose(image.pixelColor(x, y), QColor(255, 0, 255), 60)) {
                minX = qMin(minX, x);
                maxX = qMax(maxX, x);
            }
    // The box image has a small margin; its outline spans most of the 16 pixels.
    QVERIFY2(maxX - minX + 1 >= 12 && maxX - minX + 1 <= 16,
             qPrintable(QStringLiteral("%1..%2").arg(minX).arg(maxX)));
}

// Gives two columns the same text and turns on two-line mode for the second, so their widths can
// be compared directly.
void TestItemDelegate::twoLineColumnKeepsItsTextWhole()
{
    const QString text = QStringLiteral("12/16/26 2:39 PM");
    QStandardItemModel model(1, 2);
    model.setItem(0, 0, new QStandardItem(text));
    model.setItem(0, 1, new QStandardItem(text));
    TableView view;
    view.setModel(&model);
    view.setRowLines(2);
    view.setColumnTwoLines(1, true);
    // The columns size themselves to their contents, so the widths read below reflect what the
    // table asks for in each mode.
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view.resize(600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int oneLine = view.columnWidth(0);
    const int twoLines = view.columnWidth(1);
    const QFontMetrics metrics = view.fontMetrics();
    // As wide as the longer half and its margins, well short of the whole line.
    QVERIFY2(twoLines < oneLine - metrics.horizontalAdvance(QStringLiteral("2:39")),
             qPrintable(QStringLiteral("%1 of %2").arg(twoLines).arg(oneLine)));
    // The lower limit: the date has no space to wrap at, so a narrower column would cut it.
    QVERIFY(twoLines >= metrics.horizontalAdvance(QStringLiteral("12/16/26")));
    // The row holds both lines: every word of the text is drawn.
    const QRect cell = view.visualRect(model.index(0, 1));
    // Lays the text out again in the cell's width less 4 pixels, with 1000 as a height that does
    // not limit it. Wrapping happens between words, so a word too wide for the cell shows up in
    // the width, and an extra line in the height.
    const QRect needed = metrics.boundingRect(QRect(0, 0, cell.width() - 4, 1000),
                                              Qt::TextWordWrap, text);
    QVERIFY2(needed.height() <= cell.height() && needed.width() <= cell.width(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(cell.width())
                            .arg(cell.height())));
}

// Widgets need a QApplication. The moc output is included afterwards because the Q_OBJECT class is
// declared in this source file.
CORVANE_TEST_MAIN_WITH(QApplication, TestItemDelegate)
#include "tst_itemdelegate.moc"
