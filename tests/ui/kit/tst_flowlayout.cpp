// The flow layout keeps a row of buttons within the width it is given.

#include "ui/kit/flowlayout.h"

#include <QPushButton>
#include <QTest>

class TestFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void wrapsOnlyWhenTheRowIsFull_data();
    void wrapsOnlyWhenTheRowIsFull();
    void minimumIsTheWidestItem();
};

namespace {

// The widget owns the layout and the items as its children, so they go when the Row does. It is
// never shown; the tests set the geometry by hand.
struct Row
{
    QWidget widget;
    FlowLayout* layout = nullptr;
    QList<QWidget*> items;

    // Three fixed 100 x 40 items with 4 px gaps and no margins.
    Row()
    {
        layout = new FlowLayout(&widget, 4);
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            auto* item = new QWidget(&widget);
            item->setFixedSize(100, 40);
            layout->addWidget(item);
            items.append(item);
        }
    }
};

} // namespace

void TestFlowLayout::wrapsOnlyWhenTheRowIsFull_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    // Three items and two gaps need 3 * 100 + 2 * 4 = 308, so 307 already wraps; two items need
    // 204. At 60 an item does not fit, yet still gets a row of its own.
    QTest::newRow("all in one row") << 308 << 1;
    QTest::newRow("one pixel short") << 307 << 2;
    QTest::newRow("two per row") << 204 << 2;
    QTest::newRow("one per row") << 150 << 3;
    QTest::newRow("narrower than an item") << 60 << 3;
}

void TestFlowLayout::wrapsOnlyWhenTheRowIsFull()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    Row row;
    // Gaps lie between rows only: two rows make 84 and three make 128.
    QCOMPARE(row.layout->heightForWidth(width), rows * 40 + (rows - 1) * 4);
    row.layout->setGeometry(QRect(0, 0, width, row.layout->heightForWidth(width)));
    // Items keep their order: left to right, then top to bottom, none overlapping.
    for (int i = 1; i < row.items.size(); ++i) {
        const QRect before = row.items.at(i - 1)->geometry();
        const QRect now = row.items.at(i)->geometry();
        QVERIFY(!before.intersects(now));
        QVERIFY(now.top() > before.top() ||
                (now.top() == before.top() && now.left() > before.right()));
        // QRect::right() is the last pixel inside, so it must be below the width. An item too wide
        // for the row may run over if it starts the row, as at width 60.
        QVERIFY2(now.right() < width || now.left() == 0, "an item runs past the row's end");
    }
    QCOMPARE(row.items.last()->geometry().bottom() + 1, row.layout->heightForWidth(width));
}

void TestFlowLayout::minimumIsTheWidestItem()
{
    Row row;
    row.items.at(1)->setFixedSize(160, 30);
    // The width comes from the wide item and the height from the tall ones.
    QCOMPARE(row.layout->minimumSize(), QSize(160, 40));
    QCOMPARE(row.layout->sizeHint(), QSize(100 + 160 + 100 + 8, 40));
    // A hidden item takes no room.
    row.items.at(1)->hide();
    // The two visible items fill 100 + 4 + 100 = 204 exactly; a leftover gap for the hidden one
    // would wrap them.
    QCOMPARE(row.layout->heightForWidth(204), 40);
}

QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
