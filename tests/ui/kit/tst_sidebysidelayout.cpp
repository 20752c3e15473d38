// The side-by-side layout keeps a pair of panels within the width it is given: side by side in
// equal shares while both fit, one above the other when not.

#include "ui/kit/sidebysidelayout.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

class TestSideBySideLayout : public QObject
{
    Q_OBJECT

private slots:
    void arrangementFollowsTheWidth_data();
    void arrangementFollowsTheWidth();
    void theParentGivesTheStackedHeight();
};

namespace {

// Two panels of minimum 200 x 100 and 260 x 80, 10 px apart, no margins.
struct Pair
{
    QWidget widget;
    SideBySideLayout* layout = nullptr;
    QWidget* first = nullptr;
    QWidget* second = nullptr;

    Pair()
    {
        layout = new SideBySideLayout(&widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        first = new QWidget(&widget);
        first->setMinimumSize(200, 100);
        second = new QWidget(&widget);
        second->setMinimumSize(260, 80);
        layout->addWidget(first);
        layout->addWidget(second);
    }
};

} // namespace

void TestSideBySideLayout::arrangementFollowsTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("stacked");
    // Side by side each share must hold the wider minimum: 2 x 260 + 10.
    QTest::newRow("room for both") << 600 << false;
    QTest::newRow("just room") << 530 << false;
    QTest::newRow("one pixel short") << 529 << true;
    QTest::newRow("narrow") << 300 << true;
}

void TestSideBySideLayout::arrangementFollowsTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, stacked);
    Pair pair;
    // The width asked for is the widest panel's, whatever the arrangement.
    QCOMPARE(pair.layout->minimumSize().width(), 260);
    pair.layout->setGeometry(QRect(0, 0, width, 400));
    QCOMPARE(pair.layout->isStacked(), stacked);
    const QRect a = pair.first->geometry();
    const QRect b = pair.second->geometry();
    QVERIFY(!a.intersects(b));
    for (const QRect& panel : {a, b})
        QVERIFY(panel.left() >= 0 && panel.right() < width);
    QVERIFY(a.width() >= 200 && b.width() >= 260);
    if (stacked) {
        QCOMPARE(a.width(), width);
        QCOMPARE(b.width(), width);
        QVERIFY(b.top() >= a.bottom() + 10);
        QCOMPARE(pair.layout->minimumSize().height(), 100 + 10 + 80);
    } else {
        QCOMPARE(a.top(), b.top());
        QVERIFY(qAbs(a.width() - b.width()) <= 1);
        QCOMPARE(b.left(), a.right() + 11);
        QCOMPARE(pair.layout->minimumSize().height(), 100);
    }
}

void TestSideBySideLayout::theParentGivesTheStackedHeight()
{
    // In a page whose width is set from outside, as a scrolling page's is.
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* pairWidget = new QWidget(&page);
    column->addWidget(pairWidget);
    column->addStretch(1);
    auto* layout = new SideBySideLayout(pairWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QList<QWidget*> panels;
    for (int i = 0; i < 2; ++i) {
        auto* panel = new QWidget(pairWidget);
        panel->setMinimumSize(300, 120);
        layout->addWidget(panel);
        panels << panel;
    }
    page.resize(1000, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_COMPARE(panels.at(0)->y(), panels.at(1)->y());

    page.resize(400, 600);
    QTRY_VERIFY(layout->isStacked());
    QTRY_VERIFY(pairWidget->height() >= 2 * 120 + 10);
    QVERIFY(panels.at(1)->geometry().bottom() < pairWidget->height());
    QVERIFY(!panels.at(0)->geometry().intersects(panels.at(1)->geometry()));

    page.resize(1000, 600);
    QTRY_VERIFY(!layout->isStacked());
    QTRY_COMPARE(panels.at(0)->y(), panels.at(1)->y());
}

QTEST_MAIN(TestSideBySideLayout)
#include "tst_sidebysidelayout.moc"
