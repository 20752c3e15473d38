// The state lamps as a user sees them: which lamps of a strip are lit by a state word, their tool
// tips and the order of a vertical strip.

#include "lampcolours.h"

#include <QLabel>
#include <QtTest>

class TestStateLeds : public QObject
{
    Q_OBJECT

private slots:
    void lampsFollowTheWord_data();
    void lampsFollowTheWord();
    void toolTipsAndOrder();
};


void TestStateLeds::lampsFollowTheWord_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QList<quint32>>("words");
    QTest::addColumn<QString>("colours");

    QTest::newRow("new strip") << true << QList<quint32>{} << "rrrr";
    QTest::newRow("0x5") << true << QList<quint32>{0x5} << "grgr";
    QTest::newRow("vertical 0x5") << false << QList<quint32>{0x5} << "grgr";
    QTest::newRow("bits above the lamps") << true << QList<quint32>{0xFFFFFFF2u} << "rgrr";
    QTest::newRow("a later word replaces") << true << QList<quint32>{0xF, 0x8} << "rrrg";
}

void TestStateLeds::lampsFollowTheWord()
{
    QFETCH(bool, horizontal);
    QFETCH(QList<quint32>, words);
    QFETCH(QString, colours);

    StateLedWidget_v2 strip(4, horizontal, QStringLiteral("Test voltage"), {}, true);
    strip.resize(horizontal ? QSize(240, 30) : QSize(90, 120));
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    for (quint32 word : words)
        strip.onState(word);
    QCOMPARE(shownLampColours(strip), colours);
    if (!words.isEmpty())
        QCOMPARE(strip.state(), words.last());
}

void TestStateLeds::toolTipsAndOrder()
{
    StateLedWidget_v2 strip(4, false, QStringLiteral("Charge 0"),
                            {QStringLiteral("Configured"), QStringLiteral("Measuring")}, true);
    strip.resize(90, 160);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));

    QCOMPARE(strip.toolTip(), QStringLiteral("Charge 0"));
    QStringList tips;
    for (StateLed_v2* lamp : strip.lamps())
        tips << lamp->toolTip();
    QCOMPARE(tips, QStringList({"Configured", "Measuring", "", ""}));

    // Bottom to top: the caption lowest, lamp 0 above it, lamp 3 at the top.
    auto* caption = strip.findChild<QLabel*>();
    QVERIFY(caption);
    QCOMPARE(caption->text(), QStringLiteral("Charge 0"));
    int below = caption->geometry().top();
    for (StateLed_v2* lamp : strip.lamps()) {
        QVERIFY2(lamp->geometry().bottom() < below, qPrintable(lamp->toolTip()));
        QVERIFY(lamp->height() > 0);
        below = lamp->geometry().top();
    }

    // Without a caption the strip holds its lamps only.
    StateLedWidget_v2 bare(2, true, QStringLiteral("Muxer"), {}, false);
    QVERIFY(!bare.findChild<QLabel*>());
    QCOMPARE(bare.toolTip(), QStringLiteral("Muxer"));
}

QTEST_MAIN(TestStateLeds)
#include "tst_stateleds.moc"
