/*
 * Checks small kit widgets mostly by what they paint: a test gives a widget a strong palette
 * colour, grabs it as an image and counts or samples pixels of that colour. Icons, indicators,
 * tree arrows and splitter grips are expected to follow the palette, so changing a role and
 * looking again is the usual pattern. The other tests cover sizes, style properties and the window
 * geometry that dialogs keep in the shared GlobalConfiguration. That singleton outlives a dialog,
 * so the dialog test empties its entry before it starts.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/dialog.h"
#include "ui/kit/lefttoolbutton.h"
#include "ui/kit/middletoolbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/resizablestackedwidget.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/kit/splitter.h"
#include "ui/kit/splitterhandle.h"
#include "ui/kit/squarepushbutton.h"
#include "ui/kit/treewidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// A white square from 4 to 27 on a transparent ground. The centre is opaque, so tinting shows
// there, and white differs from the inks used in the tests.
QIcon whiteSquareIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(4, 4, 24, 24, Qt::white);
    // The painter has to finish with the image before the image is turned into a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// Asks for the icon at 32 x 32, the size whiteSquareIcon() draws, so pixel (16, 16) lies well
// inside the square.
QColor centreOf(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(32, 32), mode, QIcon::Off).toImage().pixelColor(16, 16);
}

// A pixel on the box's outline, which the check images draw in their ink.
QColor boxEdgeOf(const QIcon& icon, QIcon::Mode mode)
{
    return icon.pixmap(QSize(32, 32), mode, QIcon::Off).toImage().pixelColor(4, 16);
}

// Without a colour group, setColor() changes the active, inactive and disabled colours together,
// so the result does not depend on whether the test window has the focus. Setting the palette also
// sends the widget the change event that makes it recolour.
void setColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace

class TestSmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void radioButtonRecolorsIconAndIndicator();
    void radioButtonUntintedIconKeepsItsColours();
    void radioButtonDrawsItsIndicatorAndTogglesByClick();
    void treeItemGainsArrowWithFirstChild();
    void squareButtonStaysSquare();
    void splitterHandleHighlightsWhileHovered();
    void segmentedToolButtons();
    void dialogStoresGeometryOnlyWhenClosed();
    void stackShrinksToSmallPage();
};

void TestSmallWidgets::radioButtonRecolorsIconAndIndicator()
{
    RadioButton button;
    setColor(&button, QPalette::ButtonText, QColor(0, 0, 255));
    // The indicator has its ink without any icon of the button's own, so the two do not depend on
    // each other.
    QVERIFY(button.icon().isNull());
    QVERIFY(colorsClose(boxEdgeOf(button.indicatorIcon(), QIcon::Normal), QColor(0, 0, 255)));
    // A style may alter an icon for the Selected mode, so this mode is checked as well: it must
    // have the same ink.
    QVERIFY(colorsClose(boxEdgeOf(button.indicatorIcon(), QIcon::Selected), QColor(0, 0, 255)));

    button.setIcon(whiteSquareIcon());
    // The white square comes back blue: icon() returns the tinted icon, not the one that was set.
    QVERIFY(colorsClose(centreOf(button.icon()), QColor(0, 0, 255)));
    // A theme switch recolours both at once.
    setColor(&button, QPalette::ButtonText, QColor(0, 200, 0));
    // No setIcon() in between, so the button has to recolour the icon it already has.
    QVERIFY(colorsClose(centreOf(button.icon()), QColor(0, 200, 0)));
    QVERIFY(colorsClose(boxEdgeOf(button.indicatorIcon(), QIcon::Normal), QColor(0, 200, 0)));
    // The style's own indicator is made transparent, so that it does not show behind the painted
    // one.
    QCOMPARE(button.styleSheet(),
             QStringLiteral("QRadioButton::indicator { background-color: transparent; }"));
}

void TestSmallWidgets::radioButtonUntintedIconKeepsItsColours()
{
    RadioButton button;
    setColor(&button, QPalette::ButtonText, QColor(0, 0, 255));
    button.setIcon(whiteSquareIcon());
    // Turning tinting off after the icon was tinted must bring white back, so the button has to
    // keep the original icon. The indicator is not affected and stays blue.
    button.setIconTinted(false);
    QVERIFY(colorsClose(centreOf(button.icon()), Qt::white));
    QVERIFY(colorsClose(boxEdgeOf(button.indicatorIcon(), QIcon::Normal), QColor(0, 0, 255)));
    // The switch also works in the other direction without setting the icon again.
    button.setIconTinted(true);
    QVERIFY(colorsClose(centreOf(button.icon()), QColor(0, 0, 255)));
}

void TestSmallWidgets::radioButtonDrawsItsIndicatorAndTogglesByClick()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* first = new RadioButton(&window);
    auto* second = new RadioButton(&window);
    first->setText(QStringLiteral("A"));
    second->setText(QStringLiteral("B"));
    layout->addWidget(first);
    layout->addWidget(second);
    for (RadioButton* button : {first, second}) {
        setColor(button, QPalette::ButtonText, QColor(255, 0, 255));
        // A height of 50 leaves room below the indicator, which ends at pixel 34, for the empty
        // area tested further down.
        button->setFixedHeight(50);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The point (10, 25) lies on the indicator, so a click there has to check the button just as
    // one on its text.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(10, 25));
    QVERIFY(second->isChecked());
    // Radio buttons with the same parent exclude each other, so checking one leaves the other
    // unchecked.
    QVERIFY(!first->isChecked());
    // The indicator is at most 32 pixels, drawn at (2, 2) over the style's own.
    const QImage image = grabImage(second);
    QVERIFY(countPixels(image, QRect(2, 2, 32, 32), QColor(255, 0, 255), 40) > 40);
    // This square starts at 36, past the indicator's end at 2 + 32 = 34, so ink here would mean
    // that it is drawn too large.
    QCOMPARE(countPixels(image, QRect(36, 36, 10, 10), QColor(255, 0, 255), 40), 0);
    // Checked shows the check mark inside the box; unchecked leaves the inside empty.
    const QRect inside(12, 12, 12, 12);
    const int checkedInk = countPixels(image, inside, QColor(255, 0, 255), 40);
    const int uncheckedInk = countPixels(grabImage(first), inside, QColor(255, 0, 255), 40);
    // The margin of 10 pixels keeps smoothed edges from deciding the comparison.
    QVERIFY2(checkedInk > uncheckedInk + 10,
             qPrintable(QStringLiteral("%1 %2").arg(checkedInk).arg(uncheckedInk)));
}

void TestSmallWidgets::treeItemGainsArrowWithFirstChild()
{
    TreeWidget tree;
    tree.setColumnCount(1);
    // The arrow is expected in the Text colour. The item texts are red as well, so only the area
    // to the left of them is counted.
    setColor(&tree, QPalette::Text, QColor(255, 0, 0));
    setColor(&tree, QPalette::Base, Qt::white);
    auto* parent = new QTreeWidgetItem(&tree, {QStringLiteral("parent")});
    auto* leaf = new QTreeWidgetItem(&tree, {QStringLiteral("leaf")});
    tree.resize(300, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    // Visual item rectangles are in viewport coordinates, so redIn() grabs the viewport and not
    // the whole tree with its frame.
    const auto branchArea = [&tree](QTreeWidgetItem* item) {
        const QRect row = tree.visualItemRect(item);
        return QRect(0, row.top(), tree.indentation() + 1, row.height());
    };
    const auto redIn = [&tree](const QRect& rect) {
        return countPixels(grabImage(tree.viewport()), rect, QColor(255, 0, 0), 60);
    };
    // The parent has no child yet and shows no arrow, which is the state the later count is
    // compared with.
    QCOMPARE(redIn(branchArea(parent)), 0);
    auto* child = new QTreeWidgetItem(parent, {QStringLiteral("child")});
    // The tree repaints after the child is inserted, hence the retry. The leaf next to it must
    // stay without an arrow.
    QTRY_VERIFY(redIn(branchArea(parent)) > 5);
    QCOMPARE(redIn(branchArea(leaf)), 0);
    // A leaf has none at any depth.
    parent->setExpanded(true);
    QTRY_VERIFY(tree.visualItemRect(child).isValid());
    const QRect childRow = tree.visualItemRect(child);
    // For a nested item the whole width up to its text is searched, as its branch area lies
    // further right than that of a top-level item.
    QCOMPARE(redIn(QRect(0, childRow.top(), childRow.left(), childRow.height())), 0);
    // Expanded shows the other arrow: still there, drawn differently.
    QVERIFY(redIn(branchArea(parent)) > 5);
}

void TestSmallWidgets::squareButtonStaysSquare()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new SquarePushButton(&window);
    button->setText(QStringLiteral("A long text"));
    const QSize hint = button->sizeHint();
    // Even a long text gives a square size hint, although the text alone would ask for a wide one.
    QCOMPARE(hint.width(), hint.height());
    // The layout gives it the whole 120 x 40 window.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(button);
    window.setFixedSize(120, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The shorter side decides: from 120 x 40 the button becomes 40 x 40. It then fixes its
    // minimum and maximum at that size.
    QTRY_COMPARE(button->size(), QSize(40, 40));
    QCOMPARE(button->minimumSize(), QSize(40, 40));
    QCOMPARE(button->maximumSize(), QSize(40, 40));
    // With both limits at 40 the button does not grow in a larger window. The wait lets pending
    // layout events run first, so the check is not made too early.
    window.setFixedSize(400, 300);
    QTest::qWait(0);
    QCOMPARE(button->size(), QSize(40, 40));
}

void TestSmallWidgets::splitterHandleHighlightsWhileHovered()
{
    Splitter splitter(nullptr);
    splitter.setOrientation(Qt::Vertical);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.setHandleWidth(12);
    setColor(&splitter, QPalette::Text, QColor(0, 0, 255));
    setColor(&splitter, QPalette::Highlight, QColor(255, 128, 0));
    splitter.resize(200, 200);
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));
    // Handle 1 lies between the first and the second widget. Handle 0 exists too, but QSplitter
    // keeps it hidden.
    auto* handle = qobject_cast<SplitterHandle*>(splitter.handle(1));
    QVERIFY(handle);

    QImage image = grabImage(handle);
    // At rest the grip has the Text colour and no trace of Highlight; hovering turns this round.
    QVERIFY(countPixels(image, QColor(0, 0, 255), 60) > 5);
    QCOMPARE(countPixels(image, QColor(255, 128, 0), 60), 0);
    // The event is sent directly, so the result does not depend on where the real mouse pointer
    // is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(handle, &enter);
    QVERIFY(handle->isHovered());
    image = grabImage(handle);
    QVERIFY(countPixels(image, QColor(255, 128, 0), 60) > 5);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(handle, &leave);
    QVERIFY(!handle->isHovered());
    // The grip of a vertical splitter lies across it: wider than high.
    image = grabImage(handle);
    // Collects the bounding box of the blue pixels, starting from an inverted box. If none is
    // found in a 200 x 12 handle, the extents are -201 and -13, so the comparison at the end still
    // fails.
    int minX = image.width(), maxX = -1, minY = image.height(), maxY = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (colorsClose(image.pixelColor(x, y), QColor(0, 0, 255), 60)) {
                minX = qMin(minX, x);
                maxX = qMax(maxX, x);
                minY = qMin(minY, y);
                maxY = qMax(maxY, y);
            }
    QVERIFY(maxX - minX > maxY - minY);
}

void TestSmallWidgets::segmentedToolButtons()
{
    LeftToolButton left;
    MiddleToolButton middle;
    RightToolButton right;
    // The button marks itself with a dynamic property named after its class, which a style sheet
    // can select by.
    QCOMPARE(left.property("LeftToolButton").toBool(), true);
    // A property that was never set gives an invalid variant. Testing the value alone would not
    // tell it from one set to false.
    QVERIFY(!left.property("MiddleToolButton").isValid());
    QCOMPARE(middle.property("MiddleToolButton").toBool(), true);
    QCOMPARE(right.property("RightToolButton").toBool(), true);
    QVERIFY(qobject_cast<ToolButton*>(&middle));
}

void TestSmallWidgets::dialogStoresGeometryOnlyWhenClosed()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const QString key = QStringLiteral("CableSelectionDialog/Geometry");
    // An earlier run may have left a geometry, so the entry is emptied; otherwise the check after
    // accept() could fail without cause.
    configuration->setWindowGeometry(QStringLiteral("CableSelectionDialog"), QByteArray());
    {
        Dialog dialog(QStringLiteral("CableSelectionDialog"));
        QCOMPARE(dialog.settingsName(), QStringLiteral("CableSelectionDialog"));
        dialog.resize(321, 234);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // accept() hides the dialog but must not store its geometry. The close() further down goes
        // through the path that does.
        dialog.accept();
        QVERIFY(configuration->value(key).toByteArray().isEmpty());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.close();
        QVERIFY(!configuration->value(key).toByteArray().isEmpty());
    }
    // This system restores no geometry, so a new dialog keeps its own size.
    Dialog again(QStringLiteral("CableSelectionDialog"));
    QVERIFY(configuration->windowGeometry(QStringLiteral("CableSelectionDialog")).isEmpty());
    // Without a name nothing is stored.
    const QStringList before = configuration->allValues().keys();
    Dialog plain;
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    plain.close();
    QCOMPARE(configuration->allValues().keys(), before);
}

void TestSmallWidgets::stackShrinksToSmallPage()
{
    ResizableStackedWidget stack;
    // Pages that would like a size but could be squeezed, as forms are.
    auto* large = new QWidget;
    (new QVBoxLayout(large))->addSpacerItem(new QSpacerItem(400, 300));
    auto* small = new QWidget;
    (new QVBoxLayout(small))->addSpacerItem(new QSpacerItem(100, 50));
    // The first page added becomes the current one, so the stack opens at the large page's size.
    stack.addWidget(large);
    stack.addWidget(small);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    // The switch resizes the stack within the call, so the sizes are checked without waiting.
    stack.setCurrentIndex(1);
    QVERIFY(stack.width() < 400);
    QVERIFY(stack.height() < 300);
    // The hidden page's size policy is Ignored, so its 400 x 300 no longer counts, while the
    // current page has Preferred.
    QCOMPARE(large->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(small->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    // Going back shows that the large page gets its say again and is not left ignored.
    stack.setCurrentIndex(0);
    QVERIFY(stack.width() >= 400);
    QVERIFY(stack.height() >= 300);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestSmallWidgets)
#include "tst_smallwidgets.moc"
