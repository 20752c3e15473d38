// The debug page and the device's page hooks: the tree of every registered parameter with its
// state colours, editing in parametrizing mode, the inspect log, its buttons, a page that
// outlives its device, and createWidget, hasWidget, icon and onReadLogFile of the device.

#include "logcapture.h"
#include "pagefixture.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "pages/corvanedebugwidget.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Looks through all levels of the tree for a row whose first column is exactly this id. Null is
// returned both when no row matches and when more than one does, so a parameter listed twice fails
// a test just as a missing one would.
QTreeWidgetItem* row(QTreeWidget* tree, int parameterId)
{
    const QList<QTreeWidgetItem*> found =
        tree->findItems(QString::number(parameterId), Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.size() == 1 ? found.first() : nullptr;
}

// The share of the row's value cell, as the operator sees it, painted in the colour.
double cellShare(QTreeWidget* tree, QTreeWidgetItem* item, const QColor& color)
{
    // A row inside a collapsed group has no visible rectangle, and the picture taken below covers
    // just the viewport. The tree is therefore expanded and scrolled before the row is measured.
    tree->expandAll();
    tree->scrollToItem(item);
    QRect cell = tree->visualItemRect(item);
    // The item's rectangle is cut down to column 2, in viewport coordinates. The left edge goes
    // first because setLeft leaves the right edge where it was; setWidth then places the right
    // edge.
    cell.setLeft(tree->header()->sectionViewportPosition(2));
    cell.setWidth(tree->header()->sectionSize(2));
    const QImage picture = grabImage(tree->viewport());
    // Two pixels come off each side to keep cell borders out of the count, and the intersection
    // drops whatever lies outside the picture. A cell of 100 by 20 leaves 96 by 16, or 1536
    // pixels.
    const QRect inside = cell.adjusted(2, 2, -2, -2) & picture.rect();
    if (inside.isEmpty())
        return 0.0;
    // The count is made a double before the division, which would otherwise truncate to 0 for a
    // partly filled cell. The value's own text covers part of the background, so callers ask for
    // more than half and not for the full cell.
    return double(countPixels(picture, inside, color, 20)) / (inside.width() * inside.height());
}

// Double-clicks the value cell of the row and types a new text into the editor it opens; false
// when no editor opened (or it did not close).
bool editValue(QTreeWidget* tree, QTreeWidgetItem* item, const QString& text)
{
    tree->expandAll();
    tree->scrollToItem(item);
    tree->setCurrentItem(item, 2);
    QRect cell = tree->visualItemRect(item);
    cell.setLeft(tree->header()->sectionViewportPosition(2));
    cell.setWidth(tree->header()->sectionSize(2));
    // As a mouse sends it: press, release, double click, release (QTest's double click leaves
    // out the first release, which keeps the view selecting and swallows the double click).
    const QPoint at = cell.center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    // The event needs the local position for the view to find the cell and the global one for the
    // screen. sendEvent delivers it before returning, so an editor opened by it already exists
    // when the children are searched.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, tree->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &twice);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    // The editor the double click opened, if any.
    QLineEdit* editor = nullptr;
    // An item view parents its editors to the viewport. An editor that was closed earlier may
    // still wait there, hidden, for its deletion, so hidden ones are passed over.
    for (QLineEdit* candidate : tree->viewport()->findChildren<QLineEdit*>()) {
        if (candidate->isVisible())
            editor = candidate;
    }
    if (!editor)
        return false;
    // Selecting everything first makes the typed text replace the old value instead of being added
    // to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    // The view commits and closes the editor on the event loop after the Return.
    QPointer<QLineEdit> open(editor);
    // The guarded pointer is taken before Return because the editor may be deleted at any time
    // afterwards. A true result means the editor closed, not that the value was accepted: the
    // refused edits in parametrizingAndEdits return true as well.
    QTest::keyClick(editor, Qt::Key_Return);
    return QTest::qWaitFor([&open] { return !open || !open->isVisible(); }, 10000);
}

} // namespace

// Each test builds its own offline device and page, so no state passes from one to the next. Most
// tests play the device's part by updating its store or emitting its signals directly, then read
// the page's widgets by object name. A slot ending in _data supplies the rows for the test of the
// same name.
class TestDebugPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the types are registered before any device
    // or page exists.
    void initTestCase() { CoreContext::registerMetaTypes(); }

    void hooks();
    void pageStartsInTheDeviceState();
    void treeGroupsEveryParameter();
    void rowColoursFollowTheState();
    void valuesWholeInAHalfWidthPage();
    void inspectEvents_data();
    void inspectEvents();
    void parametrizingAndEdits();
    void logButtons();
    void pageOutlivesItsDevice();
    void readLogFile_data();
    void readLogFile();
};

void TestDebugPage::hooks()
{
    auto device = offlineDevice();
    // Kinds 1 and 2 may answer either way here; each other kind from 0 to 8 must be denied.
    for (int kind = 0; kind <= 8; ++kind)
        QVERIFY2(!device->hasWidget(kind) || kind == 1 || kind == 2,
                 qPrintable(QString::number(kind)));
    QVERIFY(!device->hasWidget(4));
    PageWindow host;
    // A kind without a page must give null and also leave nothing behind in the host's layout.
    QVERIFY(!host.build<QWidget>(*device, 8));
    QCOMPARE(host.layout->count(), 0);
    // Kind 4 builds the debug page although hasWidget(4) is false, so hasWidget cannot be used to
    // tell whether createWidget will succeed for it.
    QVERIFY(host.build<CorvaneDebugWidget>(*device, 4));
    const QImage icon = device->icon().toImage();
    // This check must come before the comparison: if the picture could not be loaded, two null
    // images would compare equal.
    QVERIFY(!icon.isNull());
    // Images in different formats never compare equal, so both sides are converted to the same one
    // first.
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
             QImage(QStringLiteral("://kel1.png")).convertToFormat(QImage::Format_ARGB32));
}

void TestDebugPage::pageStartsInTheDeviceState()
{
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget>(*device, 4);
    QVERIFY(page);
    QCOMPARE(named<PushButton>(page, "btnOpen")->text(), QStringLiteral("Connect"));
    QCOMPARE(named<Label>(page, "lblConnectionState")->text(), QStringLiteral("Not connected"));
    QVERIFY(!named<QWidget>(page, "widgetConnectedActions")->isEnabled());
    // The device's connection events reach the page.
    emit device->opened();
    QCOMPARE(named<PushButton>(page, "btnOpen")->text(), QStringLiteral("Disconnect"));
    QCOMPARE(named<Label>(page, "lblConnectionState")->text(), QStringLiteral("Connected"));
    QVERIFY(named<QWidget>(page, "widgetConnectedActions")->isEnabled());
    emit device->closed(3);
    QCOMPARE(named<Label>(page, "lblConnectionState")->text(), QStringLiteral("Not connected"));
}

void TestDebugPage::treeGroupsEveryParameter()
{
    auto device = offlineDevice();
    // Both values are stored before the page exists, so the page has to read them from the store
    // while building its tree; no later change signal would bring them.
    device->store()->update(1100, 1e-9, 0);
    device->store()->update(1024, QVariantList{1, 2, 3}, 0);
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget>(*device, 4);
    QVERIFY(page);
    auto* tree = named<QTreeWidget>(page, "treeParameters");
    // The page opens on the log tab. Tests that measure or click the tree must therefore switch to
    // tab 0 first.
    QCOMPARE(named<QTabWidget>(page, "tabWidget")->currentWidget()->objectName(),
             QStringLiteral("tabLog"));
    // The header is hidden but keeps its titles and section sizes, which cellShare and editValue
    // use to find the value column.
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->columnCount(), 4);
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("ID"));
    QCOMPARE(tree->headerItem()->text(2), QStringLiteral("Value"));

    // "General" first, empty (1000 is a group header), then the groups by id.
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("General"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("1000"));
    // Counting starts at 1 to leave out "General". Each group adds one for itself plus its
    // children, so a group with five parameters adds six, and the total covers group rows and
    // parameter rows together.
    int rows = 0;
    for (int i = 1; i < tree->topLevelItemCount(); ++i)
        rows += 1 + tree->topLevelItem(i)->childCount();
    QCOMPARE(rows, 162);
    QTreeWidgetItem* charge = row(tree, 1100);
    QVERIFY(charge && charge->parent());
    // A title that is no number would convert to 0 and pass this test, but "General", the first
    // such row, was already shown to have no children.
    QVERIFY(charge->parent()->text(0).toInt() < 1100);
    QCOMPARE(charge->text(2), QStringLiteral("1e-09"));
    QCOMPARE(row(tree, 1024)->text(2), QStringLiteral("1, 2, 3"));
}

void TestDebugPage::rowColoursFollowTheState()
{
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget>(*device, 4);
    QVERIFY(host.show());
    named<QTabWidget>(page, "tabWidget")->setCurrentIndex(0);
    auto* tree = named<QTreeWidget>(page, "treeParameters");
    QTreeWidgetItem* gain = row(tree, 1043);
    QVERIFY(gain);
    auto store = device->store();
    store->update(1043, 10.0f, 0);
    QCOMPARE(gain->text(2), QStringLiteral("10"));
    QVERIFY(cellShare(tree, gain, Qt::white) > 0.5);

    // Pending: yellow with the written value, until the device answers.
    device->beginParametrizing();
    // The write follows beginParametrizing and the offline device never answers it, so the row
    // stays pending until the test changes the store itself.
    device->setParameterValue(1043, 20.0f);
    QCOMPARE(gain->text(2), QStringLiteral("20"));
    QVERIFY(cellShare(tree, gain, Qt::yellow) > 0.5);
    // A positive status on its own does not end the pending state: the store has not been updated,
    // so the row keeps its yellow.
    emit store->parameterStatusChanged(1043, 2);
    QVERIFY(cellShare(tree, gain, Qt::yellow) > 0.5);

    // An error: red with the value the device kept.
    store->update(1043, 30.0f, -100);
    emit store->parameterStatusChanged(1043, -100);
    // Three values have been seen by now: 10 confirmed, 20 written and 30 delivered with status
    // -100. The row falls back to 10, the last one that arrived with status 0.
    QCOMPARE(gain->text(2), QStringLiteral("10"));
    QVERIFY(cellShare(tree, gain, Qt::red) > 0.5);
    device->setParameterValue(1044 + 1, 1.0f);
    keepPicture(&host.window, QStringLiteral("debug-tree"));
    // An update with status 0 clears the error colour; no separate reset is needed.
    store->update(1043, 10.0f, 0);
    QVERIFY(cellShare(tree, gain, Qt::white) > 0.5);
}

void TestDebugPage::valuesWholeInAHalfWidthPage()
{
    // Half a 1280 px screen, as beside a second page: the longest name must not take the value
    // column's room, nor may the empty fourth column.
    auto device = offlineDevice();
    device->store()->update(1106, false, 0);
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget>(*device, 4);
    // The size is set before the window is shown, so the columns are laid out for 640 pixels from
    // the start.
    host.window.resize(640, 800);
    QVERIFY(host.show());
    named<QTabWidget>(page, "tabWidget")->setCurrentIndex(0);
    auto* tree = named<QTreeWidget>(page, "treeParameters");
    tree->expandAll();
    QTreeWidgetItem* inversion = row(tree, 1106);
    QVERIFY(inversion);
    QCOMPARE(inversion->text(2), QStringLiteral("false"));
    QVERIFY(tree->isColumnHidden(3));
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    // Making the cell current gives access to its model index. The text is compared next, to be
    // sure that the width measured below belongs to the "false" cell.
    tree->setCurrentItem(inversion, 2);
    const QModelIndex index = tree->currentIndex();
    QCOMPARE(index.data().toString(), QStringLiteral("false"));
    // The delegate reports the width it needs to draw the text uncut, using the viewport's font
    // and style from the option, so the test holds no fixed pixel number.
    const int needed = tree->itemDelegate(index)->sizeHint(option, index).width();
    // Column widths may settle only after further events, so the condition is polled for up to
    // five seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(tree->header()->sectionSize(2) >= needed,
                              qPrintable(QStringLiteral("\"false\" needs %1 px, has %2 px")
                                             .arg(needed)
                                             .arg(tree->header()->sectionSize(2))),
                              5000);
}

void TestDebugPage::inspectEvents_data()
{
    // Events 0 to 2 carry their detail under "text" and event 3 under "int". An empty line means
    // that nothing may be logged, and "undefined" is what the socket label shows until an event 3
    // arrives.
    QTest::addColumn<int>("event");
    QTest::addColumn<QVariantHash>("hash");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("socketState");
    QTest::newRow("text") << 0 << QVariantHash{{"text", "signal opened"}} << "signal opened"
                          << "undefined";
    QTest::newRow("warning") << 1 << QVariantHash{{"text", "lost"}} << "Warning: lost"
                             << "undefined";
    QTest::newRow("connection") << 2 << QVariantHash{{"text", "open"}} << "connection state (open)"
                                << "undefined";
    QTest::newRow("socket 3") << 3 << QVariantHash{{"int", 3}} << "socket state (ConnectedState)"
                              << "ConnectedState";
    // 9 lies outside Qt's socket states and so has no name. The line is still logged, with empty
    // brackets, and the label becomes empty instead of keeping its old text.
    QTest::newRow("socket 9") << 3 << QVariantHash{{"int", 9}} << "socket state ()"
                              << "";
    // A missing "int" entry reads as 0, which is UnconnectedState in Qt.
    QTest::newRow("socket absent") << 3 << QVariantHash() << "socket state (UnconnectedState)"
                                   << "UnconnectedState";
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
    auto* page = host.build<CorvaneDebugWidget>(*device, 4);
    auto* log = named<QPlainTextEdit>(page, "textLog");
    // Anything logged while the page was built is removed, so what remains comes from the one
    // event emitted next.
    log->clear();
    emit device->inspectEvent(event, hash);
    if (line.isEmpty()) {
        QCOMPARE(log->toPlainText(), QString());
    } else {
        // The time differs on each run, so just its shape is checked and the message is captured:
        // "[12:34:56.789]: Warning: lost" yields "Warning: lost". The dot does not match a line
        // break, so a second logged line would fail the match.
        const QRegularExpression stamp(
            QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]: (.*)$"));
        const QRegularExpressionMatch match = stamp.match(log->toPlainText());
        QVERIFY2(match.hasMatch(), qPrintable(log->toPlainText()));
        QCOMPARE(match.captured(1), line);
    }
    QCOMPARE(named<Label>(page, "lblSocketState")->text(), socketState);
}

void TestDebugPage::parametrizingAndEdits()
{
    auto device = offlineDevice();
    auto store = device->store();
    // The stored values also set the types for the edits below: typed text is converted to a float
    // for 1043 and to three integers for 1024.
    store->update(1043, 10.0f, 0);
    store->update(1024, QVariantList{1, 2, 3}, 0);
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget>(*device, 4);
    QVERIFY(host.show());
    named<QTabWidget>(page, "tabWidget")->setCurrentIndex(0);
    auto* tree = named<QTreeWidget>(page, "treeParameters");
    auto* parametrizing = named<PushButton>(page, "btnParametrizing");
    auto* refresh = named<PushButton>(page, "btnRefreshParameters");
    emit device->opened();
    QCOMPARE(parametrizing->text(), QStringLiteral("Enable Parametrizing"));

    // Not parametrizing: a double click opens no editor.
    QVERIFY(!editValue(tree, row(tree, 1043), QStringLiteral("20")));
    // With nothing pending, newValue gives the confirmed value, here still 10.
    QCOMPARE(store->newValue(1043).toFloat(), 10.0f);
    QVERIFY(!(row(tree, 1043)->flags() & Qt::ItemIsEditable));

    QTest::mouseClick(parametrizing, Qt::LeftButton);
    QVERIFY(device->isParametrizing());
    QCOMPARE(parametrizing->text(), QStringLiteral("Disable Parametrizing"));
    // Refreshing is blocked for as long as parametrizing is on; the end of this test checks that
    // it comes back.
    QVERIFY(!refresh->isEnabled());

    // A group row never becomes editable.
    QTreeWidgetItem* group = tree->topLevelItem(1);
    QVERIFY(!editValue(tree, group, QStringLiteral("5")));
    QVERIFY(!(group->flags() & Qt::ItemIsEditable));

    // A number, typed into the value cell, goes to the device store as a pending change.
    QVERIFY(editValue(tree, row(tree, 1043), QStringLiteral("20")));
    QCOMPARE(store->newValue(1043), QVariant(20.0f));
    QVERIFY(store->isPending(1043));

    // A list of three: two commas send three values of the first one's type.
    QVERIFY(editValue(tree, row(tree, 1024), QStringLiteral("4, 5, 6")));
    QCOMPARE(store->newValue(1024), QVariant(QVariantList{4, 5, 6}));
    // Status 0 confirms the write and ends the pending state. Without this step the isPending
    // checks on 1024 below would see the accepted edit instead of the refused ones.
    store->update(1024, QVariantList{4, 5, 6}, 0);
    // One comma: refused with the lengths, nothing sent.
    LogCapture log;
    QVERIFY(editValue(tree, row(tree, 1024), QStringLiteral("7, 8")));
    QVERIFY(!store->isPending(1024));
    QCOMPARE(log.count("invalid list length (old 3 new 2 )"), 1);
    // One part that does not convert: the whole edit is refused with a warning.
    QVERIFY(editValue(tree, row(tree, 1024), QStringLiteral("7, x, 9")));
    // 7 and 9 would convert, but the list is not sent in part: the "x" stops all three.
    QVERIFY(!store->isPending(1024));
    QCOMPARE(log.count("unable to convert datatype"), 1);
    // Text for a number: refused the same way.
    store->update(1043, 20.0f, 0);
    QVERIFY(editValue(tree, row(tree, 1043), QStringLiteral("abc")));
    QVERIFY(!store->isPending(1043));
    // The capture has been running since before the list edits, so the count is cumulative: one
    // warning for "7, x, 9" and one for "abc".
    QCOMPARE(log.count("unable to convert datatype"), 2);

    QTest::mouseClick(parametrizing, Qt::LeftButton);
    QVERIFY(!device->isParametrizing());
    QCOMPARE(parametrizing->text(), QStringLiteral("Enable Parametrizing"));
    QVERIFY(refresh->isEnabled());
}

void TestDebugPage::logButtons()
{
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget>(*device, 4);
    QVERIFY(host.show());
    emit device->inspectEvent(0, {{"text", "first"}});
    emit device->inspectEvent(1, {{"text", "second"}});
    auto* log = named<QPlainTextEdit>(page, "textLog");
    QTest::mouseClick(named<PushButton>(page, "btnCopyLog"), Qt::LeftButton);
    // The clipboard must hold the log exactly as shown, time stamps included, so the test compares
    // it with the widget's text and not with fixed strings.
    QCOMPARE(QGuiApplication::clipboard()->text(), log->toPlainText());
    QVERIFY(QGuiApplication::clipboard()->text().contains("Warning: second"));
    QTest::mouseClick(named<PushButton>(page, "btnClearLog"), Qt::LeftButton);
    QCOMPARE(log->toPlainText(), QString());

    // Connect asks once; the button waits for the device's answer.
    QSignalSpy connects(page, &CorvaneBaseWidget::connectDevice);
    auto* open = named<PushButton>(page, "btnOpen");
    QTest::mouseClick(open, Qt::LeftButton);
    // The first click disables the button, and Qt ignores mouse clicks on a disabled widget, so
    // this one causes no second request. Nothing answers here, which is why the button is still
    // disabled at the end.
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(connects.size(), 1);
    QVERIFY(!open->isEnabled());
}

void TestDebugPage::pageOutlivesItsDevice()
{
    auto device = offlineDevice();
    device->store()->update(1043, 10.0f, 0);
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget>(*device, 4);
    QVERIFY(host.show());
    emit device->opened();
    emit device->inspectEvent(0, {{"text", "kept"}});
    // The device is destroyed while the page and its window live on. From here the page may show
    // what it already holds but must not reach for the device.
    device.reset();
    auto* tree = named<QTreeWidget>(page, "treeParameters");
    QCOMPARE(row(tree, 1043)->text(2), QStringLiteral("10"));
    QVERIFY(named<QPlainTextEdit>(page, "textLog")->toPlainText().contains("kept"));
    QVERIFY(!named<PushButton>(page, "btnOpen")->isEnabled());
    QVERIFY(!named<QWidget>(page, "widgetConnectedActions")->isEnabled());
    QSignalSpy reads(page, &CorvaneDebugWidget::readLogFile);
    // The slots are called directly because clicks would not get through the disabled buttons.
    // Each must return without touching the destroyed device, and reading the log must not emit a
    // request.
    page->on_btnReadLog_clicked();
    page->on_btnParametrizing_clicked();
    page->on_btnRefreshParameters_clicked();
    page->on_btnOpen_clicked();
    QCOMPARE(reads.size(), 0);
    QCOMPARE(named<PushButton>(page, "btnParametrizing")->text(),
             QStringLiteral("Enable Parametrizing"));
}

void TestDebugPage::readLogFile_data()
{
    // The column is a QVariant and not a QString so that a name never set can be told apart from
    // one set to an empty text.
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QString>("warning");
    QTest::newRow("never set") << QVariant() << "no settings entry";
    QTest::newRow("empty") << QVariant(QString()) << "no filename given";
    QTest::newRow("named") << QVariant(QStringLiteral("/tmp/kel.log")) << QString();
}

void TestDebugPage::readLogFile()
{
    QFETCH(QVariant, name);
    QFETCH(QString, warning);
    auto device = offlineDevice();
    // A QVariant holding an empty QString is still valid, so the "empty" row is stored as a value;
    // just the "never set" row takes the invalidate branch.
    if (name.isValid())
        device->store()->update(1160, name, 0);
    else
        device->store()->invalidate(1160);
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget>(*device, 4);
    QVERIFY(host.show());
    emit device->opened();
    // The spy watches the device, not the page, so it covers the whole way from the button click
    // through the page to the device's own signal.
    QSignalSpy reads(device.get(), &Corvane::readLogFile);
    LogCapture log;
    QTest::mouseClick(named<PushButton>(page, "btnReadLog"), Qt::LeftButton);
    if (warning.isEmpty()) {
        QCOMPARE(reads.size(), 1);
        // The first argument of the single emission must be the file name stored under parameter
        // 1160.
        QCOMPARE(reads.first().first().toString(), name.toString());
    } else {
        QCOMPARE(reads.size(), 0);
        QCOMPARE(log.count(warning), 1);
    }
}

// This supplies main with an application object and runs the slots. The moc file is included after
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDebugPage)
#include "tst_debugpage.moc"
