// The debug page: the tree of every registered parameter with its state colours, the inspect
// log, its buttons, and a page that outlives its device.

#include "../connecteddevice.h"
#include "pagefixture.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "pages/corvanedebugwidget_v2.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Upper limit in milliseconds for waiting on the peer. The QTRY macros return as soon as their
// condition holds, so a larger value costs time only when a test fails.
constexpr int Timeout = 15000;

// Finds the row by the exact id text in column 0, at any depth. It returns null both when the id
// is missing and when it appears twice, so a duplicate row fails a test instead of passing
// unnoticed. Callers have to check the result or be sure that the id is registered.
QTreeWidgetItem* row(QTreeWidget* tree, int parameterId)
{
    const QList<QTreeWidgetItem*> found =
        tree->findItems(QString::number(parameterId), Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.size() == 1 ? found.first() : nullptr;
}

// The share of the row's value cell, as the operator sees it, painted in the colour.
double cellShare(QTreeWidget* tree, QTreeWidgetItem* item, const QColor& color)
{
    // A row below a collapsed group or outside the scrolled area has no place in the viewport, so
    // the tree is expanded and scrolled before the rectangle is asked for.
    tree->expandAll();
    tree->scrollToItem(item);
    QRect cell = tree->visualItemRect(item);
    // visualItemRect covers the whole row, so the cell is cut out with the header's geometry of
    // column 2. The left edge has to be set before the width: setLeft keeps the right edge, and
    // setWidth then measures from the new left edge.
    cell.setLeft(tree->header()->sectionViewportPosition(2));
    cell.setWidth(tree->header()->sectionSize(2));
    const QImage picture = grabImage(tree->viewport());
    // Two pixels are left out on each side to keep the cell's border out of the count, and the
    // rest is clipped to the part that was really grabbed.
    const QRect inside = cell.adjusted(2, 2, -2, -2) & picture.rect();
    // An empty area would mean dividing by zero below. A share of 0 lets the caller's check fail
    // instead.
    if (inside.isEmpty())
        return 0.0;
    // The text of the cell is painted over the background, so the share does not reach 1. The
    // tests therefore ask for more than half.
    return double(countPixels(picture, inside, color, 20)) / (inside.width() * inside.height());
}

QString lastLogLine(QWidget* page)
{
    // Splitting an empty log gives one empty line, so last() has an element in that case too.
    const QStringList lines =
        named<QPlainTextEdit>(page, "textLog")->toPlainText().split(QLatin1Char('\n'));
    return lines.last();
}

} // namespace

class TestDebugPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void treeGroupsEveryParameter();
    void rowColoursFollowTheState();
    void inspectEvents_data();
    void inspectEvents();
    void logButtons();
    void connectSendsOneRequest();
    void refreshAndReadLog();
    void listValues();
    void pageOutlivesItsDevice();
};

void TestDebugPage::treeGroupsEveryParameter()
{
    auto device = offlineDevice();
    // Set before the page is built, so the text "1e-09" checked at the end proves that the tree
    // takes over values already in the store.
    device->dataStore()->update(2000, 1e-9, 0);
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget_v2>(*device, 4);
    QVERIFY(page);
    auto* tree = named<QTreeWidget>(page, "treeParameters");
    QCOMPARE(named<QTabWidget>(page, "tabWidget")->currentWidget()->objectName(),
             QStringLiteral("tabLog"));
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->columnCount(), 4);

    // "General" first (empty: the smallest id is a group header), then the groups by id.
    QVERIFY(tree->topLevelItemCount() > 2);
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("General"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("1000"));
    // Counts the rows that stand for a parameter. The children count everywhere, and each top
    // level row counts as well except "General" at index 0, which has no parameter of its own. The
    // sum has to equal the registered parameters, so a lost or doubled row shows here.
    int rows = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        rows += tree->topLevelItem(i)->childCount() + (i > 0 ? 1 : 0);
        // Starts at the third row, because "General" at index 0 has no id that the first real
        // group could be compared with.
        if (i > 1)
            QVERIFY(tree->topLevelItem(i)->text(0).toInt() >
                    tree->topLevelItem(i - 1)->text(0).toInt());
    }
    QCOMPARE(rows, device->registeredParameters().size());

    // The settings follow the last group header below them.
    QTreeWidgetItem* statistics = row(tree, 1185);
    QVERIFY(statistics);
    QCOMPARE(statistics->parent(), nullptr);
    QCOMPARE(statistics->text(1), QStringLiteral("Statistics"));
    for (int id = 2000; id <= 2011; ++id) {
        QTreeWidgetItem* setting = row(tree, id);
        QVERIFY2(setting && setting->parent() == statistics, qPrintable(QString::number(id)));
    }
    QCOMPARE(row(tree, 2000)->text(1), QStringLiteral("Charge"));
    QCOMPARE(row(tree, 2000)->text(2), QStringLiteral("1e-09"));
    QCOMPARE(row(tree, 1008)->parent()->text(0), QStringLiteral("1000"));
}

void TestDebugPage::rowColoursFollowTheState()
{
    auto device = offlineDevice();
    openOffline(*device);
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget_v2>(*device, 4);
    QVERIFY(host.show());
    // The page opens on the log tab, as treeGroupsEveryParameter checks. The tree has to be on the
    // visible tab before its cells can be grabbed as a picture.
    named<QTabWidget>(page, "tabWidget")->setCurrentIndex(0);
    auto* tree = named<QTreeWidget>(page, "treeParameters");
    QTreeWidgetItem* gain = row(tree, 1081);
    QVERIFY(gain);
    auto store = device->deviceStore();
    // Gives 1081 a confirmed value first, so the yellow and red cells below are measured against a
    // known white state.
    store->update(1081, 10.0f, 0);
    QCOMPARE(gain->text(2), QStringLiteral("10"));
    QVERIFY(cellShare(tree, gain, Qt::white) > 0.5);

    // Written: yellow with the written value, until the device answers.
    device->setParameterValue(1081, 20.0f);
    QCOMPARE(gain->text(2), QStringLiteral("20"));
    QVERIFY(cellShare(tree, gain, Qt::yellow) > 0.5);
    store->update(1081, 20.0f, 0);
    QCOMPARE(gain->text(2), QStringLiteral("20"));
    QVERIFY(cellShare(tree, gain, Qt::white) > 0.5);

    // Refused: red with the value the device kept.
    device->setParameterValue(1081, 30.0f);
    // Status 1 refuses the 30. The text goes back to 20, the value confirmed just before, while
    // the colour keeps the refusal visible.
    store->update(1081, 30.0f, 1);
    QCOMPARE(gain->text(2), QStringLiteral("20"));
    QVERIFY(cellShare(tree, gain, Qt::red) > 0.5);

    // A user setting the device object confirms at once: never left yellow.
    device->setParameterValue(2008, 40);
    QTreeWidgetItem* relative = row(tree, 2008);
    QCOMPARE(relative->text(2), QStringLiteral("40"));
    QVERIFY(cellShare(tree, relative, Qt::white) > 0.5);
}

void TestDebugPage::inspectEvents_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<QVariantHash>("hash");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("socketState");
    // "undefined" is what the socket label reads as long as no socket event came, so the rows for
    // other events also prove that they leave the label alone.
    QTest::newRow("text") << 0 << QVariantHash{{"text", "signal opened"}} << "signal opened"
                          << "undefined";
    QTest::newRow("warning") << 1 << QVariantHash{{"text", "lost"}} << "Warning: lost"
                             << "undefined";
    QTest::newRow("connection") << 2 << QVariantHash{{"text", "connected"}}
                                << "connection state (connected)"
                                << "undefined";
    // The name comes from the number under "int" and not from the text that is sent with it: 3
    // gives "ConnectedState" in the line and in the label.
    QTest::newRow("socket 3") << 3 << QVariantHash{{"int", 3}, {"text", "socket state changed 3"}}
                              << "socket state (ConnectedState)"
                              << "ConnectedState";
    // A number without a known name still writes a line, with nothing between the brackets, and it
    // empties the label instead of leaving "undefined" there.
    QTest::newRow("socket 9") << 3 << QVariantHash{{"int", 9}} << "socket state ()"
                              << "";
    QTest::newRow("no text") << 1 << QVariantHash() << "Warning: "
                             << "undefined";
    // An event number the page does not know is dropped. The empty QString marks this case for the
    // test, which then expects an empty log.
    QTest::newRow("event 7") << 7 << QVariantHash{{"text", "x"}} << QString() << "undefined";
}

void TestDebugPage::inspectEvents()
{
    QFETCH(int, event);
    QFETCH(QVariantHash, hash);
    QFETCH(QString, line);
    QFETCH(QString, socketState);
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget_v2>(*device, 4);
    auto* log = named<QPlainTextEdit>(page, "textLog");
    // Leaves the log empty, so the comparison below sees nothing but the line of this one event.
    log->clear();
    // The signal is sent from the device object, so the page's connection to it is tested as well.
    // The result is checked without waiting, so the page has to handle the event within this call.
    emit device->inspectEvent(event, hash);
    if (line.isEmpty()) {
        QCOMPARE(log->toPlainText(), QString());
    } else {
        // Takes the time stamp off, since it differs with each run, and captures the rest. The dot
        // does not match a line break, so a second log line would make the match fail.
        const QRegularExpression stamp(
            QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]: (.*)$"));
        const QRegularExpressionMatch match = stamp.match(log->toPlainText());
        QVERIFY2(match.hasMatch(), qPrintable(log->toPlainText()));
        QCOMPARE(match.captured(1), line);
    }
    QCOMPARE(named<Label>(page, "lblSocketState")->text(), socketState);
}

void TestDebugPage::logButtons()
{
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget_v2>(*device, 4);
    QVERIFY(host.show());
    auto* log = named<QPlainTextEdit>(page, "textLog");
    for (const char* text : {"first", "second", "third"})
        emit device->inspectEvent(0, {{QStringLiteral("text"), QString::fromLatin1(text)}});
    // The clipboard belongs to the whole application and outlives the page, so its content is read
    // right after the click.
    QTest::mouseClick(named<PushButton>(page, "btnCopyLog"), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied, log->toPlainText());
    // Three events give exactly three parts, so neither an empty first line nor a line break at
    // the end is copied along.
    QCOMPARE(copied.split(QLatin1Char('\n')).size(), 3);
    QVERIFY(copied.contains(QStringLiteral("]: first")) &&
            copied.endsWith(QStringLiteral("]: third")));
    QTest::mouseClick(named<PushButton>(page, "btnClearLog"), Qt::LeftButton);
    QCOMPARE(log->toPlainText(), QString());
}

void TestDebugPage::connectSendsOneRequest()
{
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget_v2>(*device, 4);
    QVERIFY(host.show());
    auto* open = named<PushButton>(page, "btnOpen");
    QCOMPARE(open->text(), QStringLiteral("Connect"));
    // openIo is watched as a signal because it is the request that leaves the device object.
    // Nothing answers it here, so the page stays in its waiting state.
    QSignalSpy opening(device.get(), &Corvane_v2::openIo);
    QTest::mouseClick(open, Qt::LeftButton);
    // The first click has disabled the button, so the second one has no effect. This is what keeps
    // an impatient double click from sending two requests.
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(opening.count(), 1);
    QVERIFY(!open->isEnabled());

    // Plays the end of the connection attempt: the button comes back with its new meaning and the
    // same two clicks can be tried for closing.
    openOffline(*device);
    QVERIFY(open->isEnabled());
    QCOMPARE(open->text(), QStringLiteral("Disconnect"));
    QCOMPARE(named<Label>(page, "lblConnectionState")->text(), QStringLiteral("Connected"));
    QSignalSpy closing(device.get(), &Corvane_v2::closeIo);
    QTest::mouseClick(open, Qt::LeftButton);
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(closing.count(), 1);
}

void TestDebugPage::refreshAndReadLog()
{
    DevicePeer peer(QJsonObject{{"identify", supportedIdentity()}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("device.log"));
    // The file name is itself a parameter of the device. It is set before connecting and comes
    // back below as the argument of readLogFile. The path lies in a temporary directory that is
    // removed at the end of the test.
    device->setParameterValue(1177, logFile);
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget_v2>(*device, 4);
    QVERIFY(host.show());
    auto* refresh = named<PushButton>(page, "btnRefreshParameters");
    auto* readLog = named<PushButton>(page, "btnReadLog");
    QVERIFY(!refresh->isEnabled());
    QVERIFY(!readLog->isEnabled());

    QTest::mouseClick(named<PushButton>(page, "btnOpen"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled() && readLog->isEnabled(), Timeout);
    // Settling comes before the spies below are created, so that requests belonging to the
    // connection are not counted as the work of a button.
    QVERIFY(settleDevice(*device));
    // The connection's events are in the log.
    QVERIFY(named<QPlainTextEdit>(page, "textLog")
                ->toPlainText()
                .contains(QStringLiteral("connection state (connected)")));

    // Refresh asks the device again for its parameters, without the identification.
    QSignalSpy requests(device.get(), &Corvane_v2::requestParameter);
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(requests.count(), 1);
    // The outer index picks the first signal recorded, the inner one its first argument, which is
    // the list of requested ids.
    const QList<int> ids = requests.at(0).at(0).value<QList<int>>();
    QVERIFY(ids.contains(1081) && ids.contains(1118));
    QVERIFY(!ids.contains(1001) && !ids.contains(1008));

    QSignalSpy logRequests(device.get(), &Corvane_v2::readLogFile);
    QTest::mouseClick(readLog, Qt::LeftButton);
    QCOMPARE(logRequests.count(), 1);
    QCOMPARE(logRequests.at(0).at(0).toString(), logFile);
    // The signal alone does not prove that something was sent. The test therefore also waits until
    // the peer has recorded a command containing this text.
    QTRY_VERIFY_WITH_TIMEOUT(!peer.commands().filter(QStringLiteral("0f04")).isEmpty(), Timeout);
}

void TestDebugPage::listValues()
{
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget_v2>(*device, 4);
    auto* tree = named<QTreeWidget>(page, "treeParameters");
    auto store = device->deviceStore();
    // Stores three entries, which sets the length that an edited text has to match further down.
    store->update(1080, QVariantList{1, 2, 3}, 0);
    QTreeWidgetItem* levels = row(tree, 1080);
    QCOMPARE(levels->text(2), QStringLiteral("1, 2, 3"));
    QCOMPARE(CorvaneDebugWidget_v2::valueText(QVariantList{7}), QStringLiteral("7"));
    QCOMPARE(CorvaneDebugWidget_v2::valueText(QVariantList()), QString());
    QCOMPARE(CorvaneDebugWidget_v2::valueText(QVariant()), QString());

    // The rows are read only; the write path of a value cell is reached through its signal.
    QVERIFY(!(levels->flags() & Qt::ItemIsEditable));
    // Acts as an edit made in a value cell: it puts the text into column 2 and then reports the
    // change by hand.
    const auto edit = [&](QTreeWidgetItem* item, const QString& text) {
        {
            // setText would send itemChanged itself and the page would handle the edit twice. The
            // inner block ends the blocker before the emit, which would otherwise be swallowed
            // too.
            const QSignalBlocker blocker(tree);
            item->setText(2, text);
        }
        emit tree->itemChanged(item, 2);
    };
    // Two entries against the three stored ones: the edit is dropped and nothing is left waiting
    // in the store.
    edit(levels, QStringLiteral("4,5"));
    QVERIFY(store->changedParameters().isEmpty());
    edit(levels, QStringLiteral("4,5,6"));
    QCOMPARE(store->changedParameters(), QList<int>{1080});
    // "4,5,6" was split into three numbers, and the row then shows them in the page's own form
    // with a blank after each comma.
    QCOMPARE(store->newValue(1080), QVariant(QVariantList{4, 5, 6}));
    QCOMPARE(levels->text(2), QStringLiteral("4, 5, 6"));

    store->update(1081, 10.0f, 0);
    edit(row(tree, 1081), QStringLiteral("ten"));
    // "ten" is no number, so 1081 does not join the list. 1080 is still in it because nobody has
    // answered its write.
    QCOMPARE(store->changedParameters(), QList<int>{1080});
    edit(row(tree, 1081), QStringLiteral("20"));
    // The text becomes a float like the 10.0f stored before, so the written value keeps the
    // parameter's type.
    QCOMPARE(store->newValue(1081), QVariant(20.0f));
}

void TestDebugPage::pageOutlivesItsDevice()
{
    auto device = offlineDevice();
    openOffline(*device);
    // The test takes its own handles to both stores while the device still exists; it needs them
    // after the reset to send further updates.
    auto user = device->dataStore();
    auto deviceStore = device->deviceStore();
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget_v2>(*device, 4);
    QVERIFY(host.show());
    emit device->inspectEvent(0, {{QStringLiteral("text"), QStringLiteral("before")}});
    // Destroys the device while the page is on screen. From here on the page must not reach for
    // the device again.
    device.reset();

    auto* refresh = named<PushButton>(page, "btnRefreshParameters");
    auto* open = named<PushButton>(page, "btnOpen");
    QVERIFY(!refresh->isEnabled());
    QVERIFY(!open->isEnabled());
    // The buttons are disabled, so a click would not arrive. The slots are called by name instead,
    // to show that they do nothing harmful and log nothing when the device is gone.
    QMetaObject::invokeMethod(page, "on_btnRefreshParameters_clicked");
    QMetaObject::invokeMethod(page, "on_btnOpen_clicked");
    QMetaObject::invokeMethod(page, "on_btnReadLog_clicked");
    QVERIFY(lastLogLine(page).endsWith(QStringLiteral("]: before")));
    QCOMPARE(named<Label>(page, "lblConnectionState")->text(), QStringLiteral("Not connected"));

    // The stores the page shares live on, and the page still shows what they report.
    auto* tree = named<QTreeWidget>(page, "treeParameters");
    deviceStore->update(1081, 15.0f, 0);
    QCOMPARE(row(tree, 1081)->text(2), QStringLiteral("15"));
    user->update(2008, 33, 0);
    QCOMPARE(row(tree, 2008)->text(2), QStringLiteral("33"));
    // The sender of inspectEvent no longer exists, so the slot is called directly. It shows that
    // the log itself still works without a device.
    page->onInspectEvent(1, {{QStringLiteral("text"), QStringLiteral("after")}});
    QVERIFY(lastLogLine(page).endsWith(QStringLiteral("]: Warning: after")));
    QTest::mouseClick(named<PushButton>(page, "btnCopyLog"), Qt::LeftButton);
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("before")));
}

// The tests need a full widget application, since they grab pictures of the tree and use the
// clipboard.
QTEST_MAIN(TestDebugPage)

#include "tst_debugpage.moc"
