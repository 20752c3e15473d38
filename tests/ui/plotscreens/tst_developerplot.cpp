// The developer plot driven through its widgets: the channel texts, the window size edit under a
// comma-decimal locale, unchecking a channel, the Copy button, both splitter states, and the
// plots a page made in a window on screen makes in the passes after its own.

#include "plotscreentestsupport.h"

#include "data/channelinfo.h"
#include "plots/plotcursor.h"
#include "plots/qwtplotex.h"
#include "plots/scopeoverviewplotwidget.h"
#include "plots/scopeplotwidget.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/splitter.h"
#include "ui/plotscreens/developerplot.h"
#include "workertestcase.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Only the name and the sample rate are set; the other fields keep the defaults of ChannelInfo.
// That is enough for the tests, which compare texts built from these two.
ChannelInfo channel(const QString& name, double rate)
{
    ChannelInfo info;
    info.name = name;
    info.sampleRate = rate;
    return info;
}

// Enters a size the way a user would. Selecting everything first makes the typed characters
// replace the text already there; without it, typing 0.5 into a field showing 1 would not give
// 0.5. Return commits the entry. Callers show the page and wait for its exposure before calling
// this, since the field needs focus.
void typeWindowSize(DeveloperPlot& plot, const QString& text)
{
    LineEdit* edit = plot.ui().windowSizeEdit;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Reads the canvases of both plots, so it may only be called once the plots exist. On a page whose
// plots come later, the caller has to wait for them first.
QStringList tabOrder(DeveloperPlot& plot)
{
    return tabOrderOf(plot, plot.ui().overviewPlot->plot()->canvas(),
                      plot.ui().detailsPlot->plot()->canvas());
}

} // namespace

// Every test builds its own page and reaches the widgets through ui(). The splitter tests use the
// object name to tie pages together: pages with the same name are expected to come up with the
// same stored sizes, so the two tests use different names to stay apart.
class TestDeveloperPlot : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // The rows pin both notations of the rate: 1e8 has to appear with an exponent, while 25000 and
    // 0.5 are written out plainly.
    void channelText_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("1e8") << 1e8 << QStringLiteral("PD unit: Raw PD @1e+08 Hz");
        QTest::newRow("25 kHz") << 25000.0 << QStringLiteral("PD unit: Raw PD @25000 Hz");
        QTest::newRow("fraction") << 0.5 << QStringLiteral("PD unit: Raw PD @0.5 Hz");
    }

    void channelText()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QCOMPARE(DeveloperPlot::channelText(QStringLiteral("PD unit"),
                                            channel(QStringLiteral("Raw PD"), rate)),
                 text);
    }

    void withoutTaskTheListIsEmpty()
    {
        DeveloperPlot plot;
        QCOMPARE(plot.ui().channelList->count(), 0);
        // The field shows milliseconds while windowSize() and the overview's width are in seconds,
        // so the starting text 1 stands for 0.001.
        QCOMPARE(plot.ui().windowSizeEdit->text(), QStringLiteral("1"));
        QCOMPARE(plot.windowSize(), 0.001);
        QCOMPARE(plot.ui().overviewPlot->windowSettings().width(), 0.001);
        // The cursors are distinct and both on the detail plot.
        QVERIFY(plot.valueCursor()->id() != plot.timeCursor()->id());
        // Looking up by id proves something only because the ids differ; with equal ids, both
        // lookups could find the same item.
        QVERIFY(plot.ui().detailsPlot->cursorItem(plot.valueCursor()->id()));
        QVERIFY(plot.ui().detailsPlot->cursorItem(plot.timeCursor()->id()));
    }

    // The typed number is in milliseconds and the expected one in seconds, so "0,5" gives 0.5 /
    // 1000 = 0.0005. Rows whose input is to be ignored expect 0.001, the size a new page starts
    // with.
    void windowSizeTakesTheLocalNotation_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("seconds");
        QTest::newRow("de_DE comma") << "de_DE"
                                     << "0,5" << 0.0005;
        // Under a comma locale the point must still count as a decimal mark. Read as a digit group
        // separator it would turn 2.5 into 25, giving 0.025 instead of 0.0025.
        QTest::newRow("de_DE point") << "de_DE"
                                     << "2.5" << 0.0025;
        QTest::newRow("C point") << "C"
                                 << "0.5" << 0.0005;
        QTest::newRow("zero is taken") << "C"
                                       << "0" << 0.0;
        QTest::newRow("text is ignored") << "de_DE"
                                         << "abc" << 0.001;
        // Qt can read "inf" as a floating-point number, so a check that the text parses is not
        // enough to turn it away.
        QTest::newRow("infinity is ignored") << "C"
                                             << "inf" << 0.001;
    }

    void windowSizeTakesTheLocalNotation()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, seconds);
        // A default-constructed QLocale copies the current default, which is what gets put back
        // after typing. The test locale is set before the page is built, so construction and
        // typing both run under it.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        DeveloperPlot plot;
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        typeWindowSize(plot, typed);
        // Put back before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave the test locale in place for the tests that follow.
        QLocale::setDefault(previous);
        QCOMPARE(plot.windowSize(), seconds);
        // For a size of zero only the page's own value is compared, not the width of the overview.
        if (seconds > 0)
            QCOMPARE(plot.ui().overviewPlot->windowSettings().width(), seconds);
    }

    void uncheckingRemovesTheCurvesAtOnce()
    {
        DeveloperPlot plot;
        // The device id is random, so the key found in the signal further down can only match if
        // the page passed on the very key it was given.
        const ChannelKey key(QUuid(), ManagedDeviceUuid(QUuid::createUuid()), 3);
        plot.appendChannel(key, QStringLiteral("PD unit"), channel(QStringLiteral("Raw"), 1e8));
        QCOMPARE(plot.ui().channelList->count(), 1);
        QListWidgetItem* item = plot.ui().channelList->item(0);
        QCOMPARE(item->text(), QStringLiteral("PD unit: Raw @1e+08 Hz"));

        // The spies start after the channel was appended, so they count only what changing the
        // check state emits.
        QSignalSpy subscribed(&plot, &DeveloperPlot::subscribeChannel);
        QSignalSpy unsubscribed(&plot, &DeveloperPlot::unsubscribeChannel);
        item->setCheckState(Qt::Checked);
        QCOMPARE(subscribed.count(), 1);
        QCOMPARE(subscribed.first().first().value<ChannelKey>(), key);
        const QVector<QPointF> points{QPointF(0, 1), QPointF(1, -1)};
        // No measured data reach the page here, so both plots get a curve by hand, to be looked up
        // as dataset 0 after the unchecking.
        plot.ui().overviewPlot->addDataset(points, 0, Qt::red, QStringLiteral("c"), true,
                                           LinesStyle);
        plot.ui().detailsPlot->addDataset(points, 0, Qt::red, QStringLiteral("c"), true,
                                          LinesStyle);
        // No events are processed between this call and the checks, so the curves must be gone by
        // the time setCheckState returns. A removal queued for a later pass would fail here.
        item->setCheckState(Qt::Unchecked);
        QVERIFY(!plot.ui().overviewPlot->dataset(0));
        QVERIFY(!plot.ui().detailsPlot->dataset(0));
        QCOMPARE(unsubscribed.count(), 1);
    }

    void copyPutsTheRmsAcOnTheClipboard()
    {
        DeveloperPlot plot;
        const ChannelKey key(QUuid(), ManagedDeviceUuid(QUuid::createUuid()), 1);
        plot.appendChannel(key, QStringLiteral("PD unit"), channel(QStringLiteral("U"), 1e3));
        QListWidgetItem* item = plot.ui().channelList->item(0);
        item->setCheckState(Qt::Checked);
        // The labels stay empty until the selected channel has statistics.
        QVERIFY(plot.ui().rmsACLabel->text().isEmpty());
        // All the numbers differ, so a label or button that picks the wrong field shows up. The AC
        // label takes the standard deviation, 1.125, and not the rms, 1.25.
        CurveStatistics statistics;
        statistics.valid = true;
        statistics.minimum = -2.0;
        statistics.minimumTime = 0.25;
        statistics.maximum = 3.5;
        statistics.maximumTime = 0.75;
        statistics.mean = 0.5;
        statistics.rms = 1.25;
        statistics.standardDeviation = 1.125;
        plot.setCurveStatistics(0, statistics);
        // The expected text is formatted with the same default locale, so the comparison holds
        // whatever decimal mark the machine uses.
        QCOMPARE(plot.ui().rmsACLabel->text(), QLocale().toString(1.125, 'g', 6));
        QCOMPARE(plot.ui().maxLabel->text(), QLocale().toString(3.5, 'g', 6));

        // Emptied first, so that text left from before cannot make the comparison pass.
        QApplication::clipboard()->clear();
        QTest::mouseClick(plot.ui().copyPushButton, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), plot.ui().rmsACLabel->text());

        // Each button moves both cursors: the value cursor to the extreme and the time cursor to
        // the moment it occurred, here 3.5 at 0.75 and then -2.0 at 0.25.
        QTest::mouseClick(plot.ui().maximumButton, Qt::LeftButton);
        QCOMPARE(plot.valueCursor()->position(), 3.5);
        QCOMPARE(plot.timeCursor()->position(), 0.75);
        QTest::mouseClick(plot.ui().minimumButton, Qt::LeftButton);
        QCOMPARE(plot.valueCursor()->position(), -2.0);
        QCOMPARE(plot.timeCursor()->position(), 0.25);
    }

    // The first page is destroyed at the end of the inner block, before the second is made, so the
    // second can get the sizes only from what was stored. Both use the same object name and window
    // size; another window size would change the splitter sizes as well.
    void splittersSurviveARebuild()
    {
        QList<int> sidebar;
        QList<int> plots;
        {
            DeveloperPlot plot;
            plot.setObjectName(QStringLiteral("developerPlot"));
            plot.resize(1004, 714);
            plot.show();
            QVERIFY(QTest::qWaitForWindowExposed(&plot));
            plot.ui().sidebarSplitter->setSizes({700, 300});
            plot.ui().plotWidgetSplitter->setSizes({150, 450});
            // Read back instead of assumed: a QSplitter adjusts the requested sizes to the room it
            // has and to the minimum sizes of its children.
            sidebar = plot.ui().sidebarSplitter->sizes();
            plots = plot.ui().plotWidgetSplitter->sizes();
        }
        DeveloperPlot again;
        again.setObjectName(QStringLiteral("developerPlot"));
        again.resize(1004, 714);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.ui().sidebarSplitter->sizes(), sidebar);
        QCOMPARE(again.ui().plotWidgetSplitter->sizes(), plots);
    }

    // Made in a window on screen, as the measuring screen makes its pages, the page comes without
    // its plots; shown before they come, it shows them when they do, with the sizes its splitters
    // were left with, the same pixels and the same tab order as a page made at once.
    void plotsMadeLaterLookAsMadeAtOnce()
    {
        // All pages in this test carry this name, so the later ones come up with the splitter
        // sizes the first one left behind.
        const QString name = QStringLiteral("laterPlot");
        const QSize size(1004, 714);
        QImage atOnce;
        QStringList atOnceOrder;
        QList<int> sidebar;
        QList<int> plots;
        {
            DeveloperPlot plot;
            plot.setObjectName(name);
            plot.resize(size);
            plot.show();
            QVERIFY(QTest::qWaitForWindowExposed(&plot));
            plot.ui().sidebarSplitter->setSizes({700, 300});
            plot.ui().plotWidgetSplitter->setSizes({150, 450});
            sidebar = plot.ui().sidebarSplitter->sizes();
            plots = plot.ui().plotWidgetSplitter->sizes();
            atOnceOrder = tabOrder(plot);
            // Both pictures are converted to one format, so that the comparison depends on the
            // pixels alone.
            atOnce = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        QCOMPARE(atOnceOrder,
                 (QStringList{"overview", "details", "minLabel", "maxLabel", "meanLabel",
                              "rmsLabel", "rmsACLabel", "channelList", "windowSizeEdit",
                              "maximumButton", "minimumButton", "copyPushButton"}));

        // The page below a field of the screen, which Tab reaches before it.
        QWidget window;
        // Without margins or spacing, and with the window taller by exactly the field's height,
        // the page gets the same 1004 by 714 as the reference. Any other size would spoil the
        // comparison of pixels and splitter sizes.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* field = new LineEdit(&window);
        layout->addWidget(field);
        window.resize(size.width(), size.height() + field->sizeHint().height());
        // The window has to be on screen before the page is created in it, as this is what makes
        // the plots come later.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The QPointer turns null when the page is deleted, and is used again below for the second
        // page.
        QPointer<DeveloperPlot> plot = new DeveloperPlot(&window);
        plot->setObjectName(name);
        // Checked through findChild, since the plots do not exist yet, and before any events run
        // that could create them.
        QVERIFY(!plot->findChild<ScopeOverviewPlotWidget*>());
        QVERIFY(!plot->findChild<ScopePlotWidget*>());
        layout->addWidget(plot);
        plot->show();
        // Processes events until the detail plot appears, for at most five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(plot->findChild<ScopePlotWidget*>(), 5000);
        auto* overview = plot->findChild<ScopeOverviewPlotWidget*>();
        auto* details = plot->findChild<ScopePlotWidget*>();
        QVERIFY(overview && overview->isVisible());
        QVERIFY(details->isVisible());
        // Retried as well, because the sizes may settle only in a pass after the one that made the
        // plots.
        QTRY_COMPARE_WITH_TIMEOUT(plot->ui().plotWidgetSplitter->sizes(), plots, 5000);
        QCOMPARE(plot->ui().sidebarSplitter->sizes(), sidebar);
        QCOMPARE(plot->ui().overviewPlot->windowSettings().width(), 0.001);
        QVERIFY(details->cursorItem(plot->valueCursor()->id()));
        QVERIFY(details->cursorItem(plot->timeCursor()->id()));
        // Qt appends a new widget to the end of the focus chain, so plots created after the other
        // widgets would come last in the tab order unless they are moved to the front.
        QCOMPARE(tabOrder(*plot), atOnceOrder);
        QCOMPARE(plot->grab().toImage().convertToFormat(QImage::Format_RGB32), atOnce);

        // A page gone before its plots came leaves the saved sizes of the plots as they were.
        delete plot;
        // Created and deleted without processing events in between, so its plots never come. The
        // page made after it must still find the sizes stored by the earlier one.
        plot = new DeveloperPlot(&window);
        plot->setObjectName(name);
        QVERIFY(!plot->findChild<ScopePlotWidget*>());
        delete plot;
        DeveloperPlot again;
        again.setObjectName(name);
        again.resize(size);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.ui().plotWidgetSplitter->sizes(), plots);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestDeveloperPlot)
#include "tst_developerplot.moc"
