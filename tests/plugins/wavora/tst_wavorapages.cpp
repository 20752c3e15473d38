// The VLF source's pages as the operator uses them: the configuration page with its address,
// connection look, days and files (sizes, rows, tabs, saving a selection into a folder), and the
// debug page with its inspect events, logs, buttons and a device that goes away; against the
// source peer where a request must reach the source.

#include "wavorapeerfixture.h"

#include "../common/hvsource/hvrequestrecorder.h"

#include "configwidget.h"
#include "uitestsupport.h"
#include "wavora.h"
#include "wavordebugwidget.h"

#include "common/hvsource/testduration.h"
#include "core/corecontext.h"
#include "devices/operationmodeinfo.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/toolbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace WavoraTest;

namespace {

// The warning logged when a device without a handler is given an inspect request. LogWatch counts
// it, and so the tests count the requests a page sends without needing a source.
const char* const NoHandler = "Can't invoke method inspectRequest()!";

// Finds the label by its object name, so the names in the tests have to follow those in the pages.
QString labelText(const QWidget* page, const char* name)
{
    return named<QLabel>(page, name)->text();
}

// Creates missing folders and replaces an existing file of that name. The result is the full path,
// or an empty string if the file could not be opened.
QString writeFile(const QString& folder, const QString& name, const QByteArray& content)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return file.fileName();
}

// Returns the texts in the row order now shown, so a test that compares whole lists has to sort
// the table first. Each row must have an item in this column.
QStringList column(const QTableWidget* table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, col)->text();
    return texts;
}

void doubleClickRow(QTableWidget* table, int row)
{
    QTableWidgetItem* item = table->item(row, 1);
    // Without scrolling, the item's rectangle could lie outside the viewport and the click would
    // miss it.
    table->scrollToItem(item);
    const QPoint at = table->visualItemRect(item).center();
    // A real double click starts with a single one, so both are sent, and to the viewport, which
    // is the widget that receives a table's mouse events.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The device object with its handler against the source peer, opened on request.
struct Source
{
    explicit Source(const QVariantHash& modes = {}, const QJsonObject& scenario = {})
        : peer(peerScript(), scenario, 90)
        , device(std::make_unique<Wavora>())
    {
        m_modes = modes;
    }
    // Shuts the device down while the peer is still running. The check allows for a test that has
    // given the device away.
    ~Source()
    {
        if (device)
            device->shutdown();
    }
    // Brings up the peer, then the device, and waits for the open state. It returns false if the
    // peer does not start or the state is not reached within Timeout, so callers put it in
    // QVERIFY.
    bool open()
    {
        if (!peer.start())
            return false;
        device->initialize();
        QVariantHash settings = m_modes;
        // The address can be added only now, after the peer has started; the settings have to be
        // in place before the device opens.
        settings.insert(QStringLiteral("ConnectionString"), peer.address());
        device->setSettings(settings);
        device->open();
        return QTest::qWaitFor([&] { return device->openState() == 2; }, Timeout);
    }

    // Declared before the device, so it is destroyed after it and the device does not lose its
    // source first.
    PeerProcess peer;
    std::unique_ptr<Wavora> device;
    QVariantHash m_modes;
};

// The source's device object with a handler that only keeps what it is asked.
class RecordedWavora : public Wavora
{
public:
    // The recorder belongs to the test. The destructor takes the pointer out again before the
    // Wavora destructor runs, so the base finds no handler that it does not own.
    explicit RecordedWavora(HvRequestRecorder* recorder) { protocolHandler = recorder; }
    ~RecordedWavora() override { protocolHandler = nullptr; }
};

} // namespace

// Most tests drive a page alone through its slots and signals; those named AtTheSource run a
// device against the source peer to show that the requests get there.
class TestWavoraPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void configurationPageModes();
    void configurationPageFiles();
    void configurationPageSavesTheSelection();
    void configurationPageAtTheSource();
    void debugPageBinding();
    void debugPageEvents_data();
    void debugPageEvents();
    void debugPageListsAndDurations();
    void debugPageButtonsAndLogs();
    void debugPageLogBursts();
    void debugPageRequestsCarryTheirValues();
    void debugPagePreparesAtTheSource();
    void debugPageOutlivesItsDevice();
};

// QtTest runs this once before all other tests. The registration lets signal spies and queued
// calls carry these types; a SettingsItems argument could not be read back without it.
void TestWavoraPages::initTestCase()
{
    CoreContext::registerMetaTypes();
    qRegisterMetaType<SettingsItems>("SettingsItems");
}

void TestWavoraPages::configurationPageModes()
{
    {
        // No mode: the network settings only.
        ConfigWidget page(false, false, false);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // With all three mode flags off, the frame with the connection controls stays hidden.
        QVERIFY(!named<QFrame>(&page, "systemSettingsFrame")->isVisible());
        QVERIFY(named<QLineEdit>(&page, "connectionStringLineEdit")->isVisible());
    }
    {
        // Service mode: connecting by hand, but no file area when connected.
        ConfigWidget page(true, false, false);
        page.setSettings({{QStringLiteral("ConnectionString"), QStringLiteral("10.0.0.7:1234")}});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(named<QFrame>(&page, "systemSettingsFrame")->isVisible());
        QCOMPARE(labelText(&page, "connectionStatusLabel"), QStringLiteral("disconnected"));
        // Called directly in place of a device that reports its connection; this page has none.
        page.onConnectToWavora();
        QCOMPARE(labelText(&page, "connectionStatusLabel"), QStringLiteral("connected"));
        // Being connected is not enough for the file controls; the service flag alone leaves them
        // hidden.
        QVERIFY(!named<ComboBox>(&page, "datePickerComboBox")->isVisible());
        QVERIFY(!named<PushButton>(&page, "downloadAllFilesPushButton")->isVisible());
    }
    // Develop mode: the days and Get Files once connected.
    ConfigWidget page(true, true, true);
    const SettingsItems settings{
        {QStringLiteral("ConnectionString"), QStringLiteral("10.0.0.7:1234")},
        {QStringLiteral("DevelopMode"), true}};
    page.setSettings(settings);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The spies are set up after the settings and the first showing, so they count only what the
    // clicks and calls below cause.
    QSignalSpy dates(&page, &ConfigWidget::downloadDatesOfHistory);
    QSignalSpy connects(&page, &ConfigWidget::connectDevice);
    QSignalSpy disconnects(&page, &ConfigWidget::disconnectDevice);
    QSignalSpy changes(&page, &ConfigWidget::settingsChanged);
    auto* connect = named<PushButton>(&page, "connectPushButton");
    auto* disconnect = named<PushButton>(&page, "disconnectPushButton");
    QVERIFY(connect->isEnabled());
    QVERIFY(!disconnect->isEnabled());
    QTest::mouseClick(connect, Qt::LeftButton);
    // The click only asks for a connection. The look of the page follows from onConnectToWavora(),
    // as the next steps show.
    QCOMPARE(connects.size(), 1);
    page.onConnectToWavora();
    // In develop mode the page asks for the days by itself as soon as it is connected.
    QCOMPARE(dates.size(), 1);
    QVERIFY(!connect->isEnabled());
    QVERIFY(disconnect->isEnabled());
    QVERIFY(named<ComboBox>(&page, "datePickerComboBox")->isVisible());
    QVERIFY(named<PushButton>(&page, "downloadAllFilesPushButton")->isVisible());
    QTest::mouseClick(disconnect, Qt::LeftButton);
    // Again just a request: the page still counts as connected until it is told otherwise, which
    // the status check below relies on.
    QCOMPARE(disconnects.size(), 1);

    // The same settings again change nothing, the typed address stays.
    auto* address = named<QLineEdit>(&page, "connectionStringLineEdit");
    // Typed but not yet confirmed, so no setting has changed at this point.
    address->setText(QStringLiteral("10.0.0.8:1234"));
    page.setSettings(settings);
    QCOMPARE(address->text(), QStringLiteral("10.0.0.8:1234"));
    QCOMPARE(labelText(&page, "connectionStatusLabel"), QStringLiteral("connected"));
    // An edited address goes out with the other settings as they were.
    address->setFocus();
    // Return confirms the edit, and that makes the page send its settings.
    QTest::keyClick(address, Qt::Key_Return);
    // More than one signal would be acceptable, so the test asks for at least one and reads the
    // last.
    QVERIFY(!changes.isEmpty());
    const SettingsItems sent = changes.last().at(0).value<SettingsItems>();
    QCOMPARE(sent.value(QStringLiteral("ConnectionString")).toString(),
             QStringLiteral("10.0.0.8:1234"));
    // DevelopMode was not touched on the page; losing it here would switch the mode off when only
    // the address was edited.
    QCOMPARE(sent.value(QStringLiteral("DevelopMode")).toBool(), true);
}

void TestWavoraPages::configurationPageFiles()
{
    QTemporaryDir local;
    QVERIFY(local.isValid());
    ConfigWidget page(true, true, true);
    page.setSettings({{QStringLiteral("DevelopMode"), true}});
    page.resize(900, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.onConnectToWavora();
    auto* days = named<ComboBox>(&page, "datePickerComboBox");
    QCOMPARE(days->count(), 1);
    // The first entry stands for no particular day and is there before any day is received.
    QCOMPARE(days->itemText(0), QStringLiteral("All"));
    // The source counts days from midnight UTC, while the page shows local time. The expected text
    // is converted in the same way, so the test holds in every time zone.
    const QDateTime day(QDate(2026, 5, 17), QTime(0, 0), Qt::UTC);
    page.onReceivedDate(uint(day.toSecsSinceEpoch()));
    QCOMPARE(days->count(), 2);
    QCOMPARE(days->itemText(1), day.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")));

    QSignalSpy all(&page, &ConfigWidget::downloadAllFiles);
    QSignalSpy ofDay(&page, &ConfigWidget::downloadFilesOfDay);
    auto* getFiles = named<PushButton>(&page, "downloadAllFilesPushButton");
    // With "All" chosen the button asks for every file; with a day chosen, further down, the same
    // button asks for that day only.
    QTest::mouseClick(getFiles, Qt::LeftButton);
    QCOMPARE(all.size(), 1);
    QVERIFY(ofDay.isEmpty());
    // The file area appears with the first request, before any file has arrived.
    QVERIFY(named<QTabWidget>(&page, "filesTabWidget")->isVisible());
    QVERIFY(clickComboEntry(days, days->itemText(1)));
    QTest::mouseClick(getFiles, Qt::LeftButton);
    QCOMPARE(ofDay.size(), 1);
    QCOMPARE(ofDay.at(0).at(0).toDateTime(), day.toLocalTime());

    // Sizes in kB, rounded up; the same file of a folder again replaces its row, the same name
    // in another folder has its own.
    const QString a = local.path() + QStringLiteral("/20260517");
    const QString b = local.path() + QStringLiteral("/20260518");
    page.onReceivedFile(QFileInfo(writeFile(a, "empty.txt", QByteArray())));
    page.onReceivedFile(QFileInfo(writeFile(a, "one.txt", "x")));
    page.onReceivedFile(QFileInfo(writeFile(a, "kib.txt", QByteArray(1024, 'x'))));
    page.onReceivedFile(QFileInfo(writeFile(a, "more.txt", QByteArray(1025, 'x'))));
    auto* table = named<QTableWidget>(&page, "filesTableWidget");
    // Sorted by name, so the expected order does not depend on the order of arrival.
    table->sortItems(1);
    QCOMPARE(column(table, 1), QStringList({"empty.txt", "kib.txt", "more.txt", "one.txt"}));
    // In name order: 0 bytes give 0 kB, 1024 give 1, 1025 already give 2, and a single byte gives
    // 1.
    QCOMPARE(column(table, 2), QStringList({"0 kB", "1 kB", "2 kB", "1 kB"}));
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Date"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Size"));

    page.onReceivedFile(QFileInfo(writeFile(a, "report.html", "<p><b>Report</b> A</p>")));
    // The same path a second time, as happens when a file arrives in several chunks; it must not
    // add a row.
    page.onReceivedFile(QFileInfo(writeFile(a, "report.html", "<p><b>Report</b> A</p>")));
    page.onReceivedFile(QFileInfo(writeFile(b, "report.html", "<p>Report B</p>")));
    QCOMPARE(column(table, 1).count(QStringLiteral("report.html")), 2);
    // Four text files and one report.html from each of the two folders.
    QCOMPARE(table->rowCount(), 6);
    // Every item of a row carries the four values.
    QTableWidgetItem* first =
        table->findItems(QStringLiteral("20260518"), Qt::MatchExactly).first();
    // The item is taken from the date column and still knows the name, the folder and the full
    // path, so a click anywhere in the row can find the file.
    QCOMPARE(first->data(Qt::UserRole + 2).toString(), QStringLiteral("report.html"));
    QCOMPARE(first->data(Qt::UserRole + 1).toString(), QStringLiteral("20260518"));
    QVERIFY(first->data(Qt::UserRole).toString().endsWith("/20260518/report.html"));

    // Double-clicking opens one tab titled with the name, showing the text as rich text; the
    // other row of the same name selects it.
    auto* tabs = named<QTabWidget>(&page, "filesTabWidget");
    // Sorting by another column moves the rows, so their numbers are looked up again by name and
    // folder.
    table->sortItems(0);
    const int rowA =
        table->row(table->findItems(QStringLiteral("20260517"), Qt::MatchExactly).at(0));
    int reportA = -1;
    int reportB = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 1)->text() != QLatin1String("report.html"))
            continue;
        (table->item(row, 0)->text() == QLatin1String("20260517") ? reportA : reportB) = row;
    }
    Q_UNUSED(rowA)
    doubleClickRow(table, reportA);
    // The file list itself is the first tab, so one opened file makes two.
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("report.html"));
    auto* view = qobject_cast<QTextBrowser*>(tabs->currentWidget());
    QVERIFY(view);
    QVERIFY(view->isReadOnly());
    // The tags are gone from the plain text, which shows that the content was read as rich text.
    QCOMPARE(view->toPlainText(), QStringLiteral("Report A"));
    // Back to the list first, since the table can only be clicked while its tab is in front.
    tabs->setCurrentIndex(0);
    doubleClickRow(table, reportB);
    // Tabs are matched by their title: the file from the other folder has the same name, so no
    // third tab appears.
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 1);

    // The first tab has no close button and ignores a close request; another closes.
    QWidget* close = tabs->tabBar()->tabButton(0, QTabBar::RightSide);
    // Depending on the style there may be no button at all, or one without any size; neither can
    // be clicked.
    QVERIFY(!close || close->size().isEmpty());
    // Emitted directly, because a tab without a button gives nothing to click. The handler has to
    // refuse index 0 itself.
    emit tabs->tabCloseRequested(0);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Files"));
    emit tabs->tabCloseRequested(1);
    QCOMPARE(tabs->count(), 1);

    // Closed: the tabs go, the days start again with "All", the rows stay.
    doubleClickRow(table, reportA);
    QCOMPARE(tabs->count(), 2);
    page.onDisconnectToWavora();
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(days->count(), 1);
    // The received files are still on disk, so their rows stay usable after the connection has
    // closed.
    QCOMPARE(table->rowCount(), 6);
}

void TestWavoraPages::configurationPageSavesTheSelection()
{
    QTemporaryDir local;
    QTemporaryDir target;
    QVERIFY(local.isValid() && target.isValid());
    ConfigWidget page(true, true, true);
    page.resize(900, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.onConnectToWavora();
    // Brings the file area into view, where the table and the save button are.
    QTest::mouseClick(named<PushButton>(&page, "downloadAllFilesPushButton"), Qt::LeftButton);
    // The name of the folder holding a file becomes its subfolder in the chosen target, so day1
    // turns up there again.
    const QString a = local.path() + QStringLiteral("/day1");
    page.onReceivedFile(QFileInfo(writeFile(a, "new.log", "new")));
    page.onReceivedFile(QFileInfo(writeFile(a, "kept.log", "from the source")));
    // An earlier copy is left as it is.
    writeFile(target.path() + QStringLiteral("/day1"), "kept.log", "earlier copy");
    auto* table = named<QTableWidget>(&page, "filesTableWidget");
    table->selectAll();

    auto* save = named<PushButton>(&page, "saveSelectedFilesPushButton");
    QCOMPARE(save->text(), QStringLiteral("Save selected Files"));
    // The click further down opens a modal dialog and does not return until it is closed, so the
    // answer has to come from a timer running inside the dialog's own event loop.
    bool answered = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        // There is no modal widget until the dialog is up; the timer then simply tries again 20 ms
        // later.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped first, so that the dialog is answered once.
        answer.stop();
        answered = true;
        dialog->setDirectory(target.path());
        // accept() is protected in QFileDialog and therefore called by name. Queued, it runs after
        // this handler has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    answer.start();
    QTest::mouseClick(save, Qt::LeftButton);
    // Without this check a button that opened no dialog would only show later, as a missing file.
    QVERIFY(answered);
    QFile saved(target.path() + QStringLiteral("/day1/new.log"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("new"));
    QFile kept(target.path() + QStringLiteral("/day1/kept.log"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // An existing file in the target wins over the downloaded one, so nothing the operator already
    // has is overwritten.
    QCOMPARE(kept.readAll(), QByteArray("earlier copy"));
    QCOMPARE(page.savedCount(), 1);
    QCOMPARE(page.skippedCount(), 1);
    auto* tabs = named<QTabWidget>(&page, "filesTabWidget");
    // The outcome is shown in the title of the first tab, which otherwise reads "Files".
    QCOMPARE(tabs->tabText(0), QStringLiteral("Files (1 saved, 1 skipped)"));

    // Saving the same selection again leaves the first copies and says so.
    QVERIFY(page.saveSelectedFilesTo(target.path()));
    // The counts belong to one save and start again each time: both files now exist, so none is
    // saved and two are skipped.
    QCOMPARE(page.savedCount(), 0);
    QCOMPARE(page.skippedCount(), 2);
    // A folder name that would leave the chosen folder is never followed.
    page.onReceivedFile(QFileInfo(writeFile(local.path() + QStringLiteral("/.."), "x.log", "x")));
    // Only the new file may be selected, otherwise the two earlier ones would be counted as
    // skipped too.
    table->clearSelection();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 1)->text() == QLatin1String("x.log"))
            table->selectRow(row);
    }
    // A refused file counts as skipped and does not make the whole save fail.
    QVERIFY(page.saveSelectedFilesTo(target.path()));
    QCOMPARE(page.savedCount(), 0);
    QCOMPARE(page.skippedCount(), 1);
    // Besides the counts, the target itself is checked: no folder or file has appeared next to
    // day1.
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("day1")});
}

void TestWavoraPages::configurationPageAtTheSource()
{
    // Develop mode at the source peer: the page made while the source is open shows it so, its
    // days come from the source and Get Files lists the source's files.
    Source source({{QStringLiteral("DevelopMode"), true}});
    QVERIFY(source.open());
    // Declared after the source, so the page is destroyed while its device still exists.
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    // Page number 1 is the configuration page; the device puts it into the given layout, and the
    // test then finds it by its type.
    source.device->createWidget(1, layout);
    auto* page = screen.findChild<ConfigWidget*>();
    QVERIFY(page);
    screen.resize(900, 1000);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // The source was open before the page was made, so no signal announces it any more and the
    // page has to read the state when it is created.
    QCOMPARE(labelText(page, "connectionStatusLabel"), QStringLiteral("connected"));
    QVERIFY(!named<PushButton>(page, "connectPushButton")->isEnabled());
    auto* days = named<ComboBox>(page, "datePickerComboBox");
    // "All" and at least two days from the source.
    QTRY_VERIFY_WITH_TIMEOUT(days->count() >= 3, Timeout);
    QTest::mouseClick(named<PushButton>(page, "downloadAllFilesPushButton"), Qt::LeftButton);
    auto* table = named<QTableWidget>(page, "filesTableWidget");
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 3, Timeout);
    for (const QString& size : column(table, 2))
        QVERIFY2(size.endsWith(QLatin1String(" kB")) && size.section(' ', 0, 0).toInt() >= 0,
                 qPrintable(size));
    // Every cell is read whole.
    QTRY_VERIFY_WITH_TIMEOUT(
        [table] {
            // Compares each column's width with the width of its texts. The whole lambda is run
            // again at every retry, as the columns may still be growing.
            for (int row = 0; row < table->rowCount(); ++row) {
                for (int col = 0; col < 3; ++col) {
                    const QString text = table->item(row, col)->text();
                    if (table->columnWidth(col) < table->fontMetrics().horizontalAdvance(text))
                        return false;
                }
            }
            return true;
        }(),
        Timeout);
    // Grabbed after the width check, so the saved picture shows the finished table.
    const QImage image = grabImage(&screen);
    saveTestImage(image, QStringLiteral("wavora-config-files.png"));

    // Closed: the page shows it.
    source.device->close();
    QTRY_COMPARE_WITH_TIMEOUT(labelText(page, "connectionStatusLabel"),
                              QStringLiteral("disconnected"), Timeout);
    QVERIFY(named<PushButton>(page, "connectPushButton")->isEnabled());
}

void TestWavoraPages::debugPageBinding()
{
    Wavora device;
    Wavor::DebugWidget page;
    // Binding to a device that was never opened writes the present states to the log at once,
    // which gives the three lines checked here.
    page.setDevice(&device);
    const QStringList lines =
        named<QPlainTextEdit>(&page, "statesLogPlainTextEdit")->toPlainText().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(QLatin1String("]: Ext connect state Disconnected")));
    // No socket state is known yet, so the line ends right after its label.
    QVERIFY(lines.at(1).endsWith(QLatin1String("]: socket state ")));
    QVERIFY(lines.at(2).endsWith(QLatin1String("]: Ext connect state Disconnected")));
    // Hours, minutes, seconds and milliseconds in brackets stand before every line; the other
    // checks use endsWith to leave the changing time out.
    const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]: "));
    QVERIFY(stamp.match(lines.at(0)).hasMatch());
    QCOMPARE(labelText(&page, "lblDeviceConnection"), QStringLiteral("Disconnected"));
    QCOMPARE(labelText(&page, "socketStateLabel"), QString());
    QCOMPARE(labelText(&page, "lblWrappedState"), QString());
    QCOMPARE(labelText(&page, "lblWavoraState"), QString());
    // A state outside 0 to 3 has no name.
    page.onDeviceOpenStateChanged(7);
    // An unknown state empties the label instead of leaving the earlier "Disconnected" standing.
    QCOMPARE(labelText(&page, "lblDeviceConnection"), QString());
    QVERIFY(page.logText().endsWith(QLatin1String("]: Ext connect state \n")));
}

// Each row sends one inspect event with its values and names the label it fills, the text shown
// and the line added to the log. An empty label or log line means that the event has none.
void TestWavoraPages::debugPageEvents_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<QVariantHash>("hash");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logLine");
    const auto text = [](const char* t) { return QVariantHash{{"text", QString::fromLatin1(t)}}; };
    QTest::newRow("0 socket state") << 0 << text("3") << "socketStateLabel"
                                    << "3"
                                    << "socket state 3";
    QTest::newRow("1 socket error") << 1 << text("refused") << "socketErrorLabel"
                                    << "refused"
                                    << "";
    // Numbers are shown as they come, with the unit appended and no rounding.
    QTest::newRow("4 voltage") << 4 << QVariantHash{{"voltage", 12345.5}} << "voltageLabel"
                               << "12345.5[V]"
                               << "";
    QTest::newRow("5 current") << 5 << QVariantHash{{"current", 0.0125}} << "currentLabel"
                               << "0.0125[A]"
                               << "";
    QTest::newRow("6 voltage range")
        << 6 << QVariantHash{{"min", 2000}, {"max", 54000}} << "voltageRangeLabel"
        << "2000 .. 54000[V]"
        << "";
    QTest::newRow("7 current range")
        << 7 << QVariantHash{{"min", 0}, {"max", 0.1}} << "currentRangeLabel"
        << "0 .. 0.1[A]"
        << "";
    // The parts of a time are printed without leading zeros, so five minutes read 0:5:0.
    QTest::newRow("8 time range") << 8
                                  << QVariantHash{{"min", QTime(0, 5, 0)}, {"max", QTime(1, 30, 0)}}
                                  << "timeLabel"
                                  << "0:5:0 .. 1:30:0"
                                  << "";
    // Missing limits leave both sides empty but keep the separator, and nothing fails.
    QTest::newRow("8 missing") << 8 << QVariantHash() << "timeLabel"
                               << " .. "
                               << "";
    QTest::newRow("11 device state") << 11 << text("Ready") << "lblDeviceState"
                                     << "Ready"
                                     << "";
    // The only row without a label: this state goes to the log alone, and the number 2 is written
    // there as Connected.
    QTest::newRow("12 internal state") << 12 << QVariantHash{{"int", 2}} << ""
                                       << ""
                                       << "Int connect state Connected";
    QTest::newRow("1000 vlf state") << 1000 << text("HvDeviceIdle") << "lblWavoraState"
                                    << "HvDeviceIdle"
                                    << "Vlf state HvDeviceIdle";
    QTest::newRow("1001 model") << 1001 << text("Wavora 54") << "lblModel"
                                << "Wavora 54"
                                << "";
    QTest::newRow("1002 version") << 1002 << text("3.1") << "versionLabel"
                                  << "3.1"
                                  << "";
    QTest::newRow("1003 language") << 1003 << QVariantHash{{"major", 4}} << "languageVersionLabel"
                                   << "4"
                                   << "";
    QTest::newRow("1005 wrapped") << 1005 << text("HvDeviceReady") << "lblWrappedState"
                                  << "HvDeviceReady"
                                  << "Wrapped state HvDeviceReady";
}

void TestWavoraPages::debugPageEvents()
{
    QFETCH(int, event);
    QFETCH(QVariantHash, hash);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QFETCH(QString, logLine);
    Wavor::DebugWidget page;
    // The page may have logged something already, so only the text added by the event is compared.
    const QString before = page.logText();
    page.onInspectEvent(event, hash);
    if (!label.isEmpty())
        QCOMPARE(named<QLabel>(&page, label.toLatin1().constData())->text(), shown);
    const QString added = page.logText().mid(before.size());
    if (logLine.isEmpty())
        QVERIFY(added.isEmpty());
    else
        QVERIFY2(added.endsWith(QStringLiteral("]: ") + logLine + QLatin1Char('\n')),
                 qPrintable(added));
    // The voltage range also presets the target voltage with its minimum, changed from volts to
    // kilovolts: 2000 V becomes 2.
    if (event == 6)
        QCOMPARE(named<QLineEdit>(&page, "targetVoltageLineEdit")->text(), QStringLiteral("2"));
}

void TestWavoraPages::debugPageListsAndDurations()
{
    Wavor::DebugWidget page;
    auto* ranges = named<ComboBox>(&page, "comboVerrunVoltageRanges");
    // The entries show whole kilovolts, rounded: 9499 V reads 9, 9500 V reads 10.
    page.onInspectEvent(1004, {{"list", QVariantList{9499, 9500, 28000}}});
    QCOMPARE(ranges->count(), 3);
    QCOMPARE(ranges->itemText(0), QStringLiteral("9"));
    QCOMPARE(ranges->itemText(1), QStringLiteral("10"));
    QCOMPARE(ranges->itemText(2), QStringLiteral("28"));
    // The data behind an entry keeps the exact volts, so the rounding of the text does not reach a
    // request.
    QCOMPARE(ranges->itemData(1).toInt(), 9500);

    // The flags come with the mode: a time, shots, or neither.
    const OperationModeInfo timed(OperationModeSinusTest);
    const OperationModeInfo shots(OperationModeDacPos);
    const OperationModeInfo neither(OperationModeUndefined);
    page.onInspectEvent(
        9, {{"list", QVariantList{QVariant::fromValue(timed), QVariant::fromValue(shots),
                                  QVariant::fromValue(neither)}}});
    auto* modes = named<ComboBox>(&page, "operationModeComboBox");
    QCOMPARE(modes->count(), 3);
    QCOMPARE(modes->itemText(0), timed.name() + QStringLiteral("(time)"));
    QCOMPARE(modes->itemText(1), shots.name() + QStringLiteral("(shotcount)"));
    QCOMPARE(modes->itemText(2), neither.name());
    // The mode travels with its entry, so preparing does not have to work it out from the text.
    QCOMPARE(modes->itemData(0).value<OperationModeInfo>().operationMode(), OperationModeSinusTest);

    // A missing value and a duration that holds neither time nor shots both show a dash. A time
    // has two digits for each part, a count of shots is a plain number.
    const struct
    {
        QVariant value;
        const char* text;
    } durations[] = {{QVariant(), "-"},
                     {QVariant::fromValue(TestDuration()), "-"},
                     {QVariant::fromValue(TestDuration(QTime(1, 2, 3))), "01:02:03"},
                     {QVariant::fromValue(TestDuration(15)), "15"}};
    for (const auto& d : durations) {
        page.onInspectEvent(10, {{"remaining", d.value}});
        QCOMPARE(labelText(&page, "remainingTestDurationLabel"), QString::fromLatin1(d.text));
    }

    // A language change empties the values and resets the durations; the lists and the Vlf
    // state stay.
    page.onInspectEvent(1001, {{"text", "Wavora 54"}});
    page.onInspectEvent(1002, {{"text", "3.1"}});
    page.onInspectEvent(1000, {{"text", "HvDeviceIdle"}});
    // Values other than the defaults, so that the reset to 1 can be seen.
    named<QLineEdit>(&page, "timeLineEdit")->setText("9");
    named<QLineEdit>(&page, "shotcountLineEdit")->setText("7");
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event at once, so the labels can be checked right after it.
    QApplication::sendEvent(&page, &change);
    QCOMPARE(labelText(&page, "lblModel"), QString());
    QCOMPARE(labelText(&page, "versionLabel"), QString());
    QCOMPARE(labelText(&page, "remainingTestDurationLabel"), QString());
    // This label falls back to its fixed text from the form instead of becoming empty.
    QCOMPARE(labelText(&page, "lblWrappedState"), QStringLiteral("Wrapped"));
    QCOMPARE(labelText(&page, "lblWavoraState"), QStringLiteral("HvDeviceIdle"));
    QCOMPARE(named<QLineEdit>(&page, "timeLineEdit")->text(), QStringLiteral("1"));
    QCOMPARE(named<QLineEdit>(&page, "shotcountLineEdit")->text(), QStringLiteral("1"));
    QCOMPARE(modes->count(), 3);
    QCOMPARE(ranges->count(), 3);

    // The expert's choice survives the source reading its modes again; a mode it no longer
    // offers gives way to the first.
    modes->setFocus();
    // Home goes to the first entry and Down to the second. The keys make it a choice by the user;
    // setCurrentIndex() would not emit activated.
    QTest::keyClick(modes, Qt::Key_Home);
    QTest::keyClick(modes, Qt::Key_Down);
    QCOMPARE(modes->currentIndex(), 1);
    page.onInspectEvent(
        9, {{"list", QVariantList{QVariant::fromValue(timed), QVariant::fromValue(shots)}}});
    // The list was filled anew, yet the entry chosen before is current again; it is compared by
    // its text.
    QCOMPARE(modes->currentText(), shots.name() + QStringLiteral("(shotcount)"));
    page.onInspectEvent(9, {{"list", QVariantList{QVariant::fromValue(timed)}}});
    // The shot mode is gone from the list, so the first entry takes its place and the box is not
    // left without a choice.
    QCOMPARE(modes->currentIndex(), 0);
}

void TestWavoraPages::debugPageButtonsAndLogs()
{
    // A device without its handler: every request it is handed is logged as not invokable,
    // which shows that the page sent one.
    Wavora device;
    Wavor::DebugWidget page;
    page.setDevice(&device);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* target = named<QLineEdit>(&page, "targetVoltageLineEdit");
    {
        // The watch lives in this block only, so later messages do not count.
        LogWatch sent(QString::fromLatin1(NoHandler));
        QTest::mouseClick(named<ToolButton>(&page, "targetVoltageDecToolButton"), Qt::LeftButton);
        // One step is 1 kV, and the edit may go below zero. Two steps up from here give 1.
        QCOMPARE(target->text(), QStringLiteral("-1"));
        QTest::mouseClick(named<ToolButton>(&page, "targetVoltageIncToolButton"), Qt::LeftButton);
        QTest::mouseClick(named<ToolButton>(&page, "targetVoltageIncToolButton"), Qt::LeftButton);
        QCOMPARE(target->text(), QStringLiteral("1"));
        QTest::mouseClick(named<PushButton>(&page, "dischargePushButton"), Qt::LeftButton);
        // Three steps of the target voltage and one discharge: each click sends exactly one
        // request.
        QCOMPARE(sent.count(), 4);
        // Nothing to prepare without a mode.
        QTest::mouseClick(named<PushButton>(&page, "preparePushButton"), Qt::LeftButton);
        // The count has not moved, so the button stopped before it asked the device.
        QCOMPARE(sent.count(), 4);
    }
    for (const char* name : {"pushButton_2", "clearPushButton", "errorPushButton"})
        QVERIFY(!named<PushButton>(&page, name)->isEnabled());

    // "Clear" of a tab empties that view only; "Copy" still has the lines, until "Clear all".
    named<QTabWidget>(&page, "tabStates")->setCurrentIndex(2);
    page.appendStateLog(QStringLiteral("one state"));
    auto* states = named<QPlainTextEdit>(&page, "statesLogPlainTextEdit");
    QTest::mouseClick(named<PushButton>(&page, "clearStatesLogPushButton"), Qt::LeftButton);
    QVERIFY(states->toPlainText().isEmpty());
    QTest::mouseClick(named<PushButton>(&page, "pushButton_3"), Qt::LeftButton);
    // The text for "Copy" is kept apart from the view, so clearing the view does not lose lines
    // that someone still wants to pass on.
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("]: one state\n")));
    QTest::mouseClick(named<PushButton>(&page, "btnClearAllLogs"), Qt::LeftButton);
    QTest::mouseClick(named<PushButton>(&page, "pushButton_3"), Qt::LeftButton);
    // After "Clear all" the kept text is empty as well, and copying replaces the earlier clipboard
    // content with nothing.
    QCOMPARE(QApplication::clipboard()->text(), QString());
    page.onInspectEvent(2, {{"text", "a log line"}});
    page.onInspectEvent(3, {{"text", "a signal line"}});
    // Events 2 and 3 have no label; each one writes its text to a log view of its own.
    QVERIFY(named<QPlainTextEdit>(&page, "logTextEdit")->toPlainText().endsWith("]: a log line"));
    QVERIFY(named<QPlainTextEdit>(&page, "signalsLogPlainTextEdit")
                ->toPlainText()
                .endsWith("]: a signal line"));
    // QFontInfo describes the font actually in use, not the one asked for, so a missing font
    // family would show here.
    QVERIFY(QFontInfo(named<QPlainTextEdit>(&page, "logTextEdit")->font()).fixedPitch());
}

// Lines by the hundred within one event reach their logs in order; the log tab's "Clear" right
// after a burst also forgets the log's lines still on their way, "Copy" keeps them.
void TestWavoraPages::debugPageLogBursts()
{
    Wavor::DebugWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::mouseClick(named<PushButton>(&page, "btnClearAllLogs"), Qt::LeftButton);
    // Cuts each line after its first "]: " and drops the time stamp, so the texts can be compared
    // as a list.
    const auto lineTexts = [&page](const char* log) {
        QStringList texts;
        const QString all = named<QPlainTextEdit>(&page, log)->toPlainText();
        for (const QString& line : all.split('\n', Qt::SkipEmptyParts))
            texts << line.section(QStringLiteral("]: "), 1);
        return texts;
    };
    QStringList logLines, stateLines;
    // Two kinds of events alternate, so each log has to pick out its own lines and keep them in
    // order.
    for (int i = 0; i < 200; ++i) {
        page.onInspectEvent(2, {{"text", QStringLiteral("log %1").arg(i)}});
        page.onInspectEvent(1000, {{"text", QStringLiteral("%1").arg(i)}});
        logLines << QStringLiteral("log %1").arg(i);
        stateLines << QStringLiteral("Vlf state %1").arg(i);
    }
    // The lines may reach the view a little after their events, so the comparison is retried until
    // they are all there.
    QTRY_COMPARE(lineTexts("statesLogPlainTextEdit"), stateLines);
    QCOMPARE(lineTexts("logTextEdit"), logLines);
    // The label shows the newest state, the last of the 200.
    QCOMPARE(named<Label>(&page, "lblWavoraState")->text(), QStringLiteral("199"));

    for (int i = 0; i < 200; ++i)
        page.onInspectEvent(2, {{"text", QStringLiteral("cleared %1").arg(i)}});
    // Tab 0 holds the log view and its "Clear" button, and tab 2 the "Copy" button used below.
    named<QTabWidget>(&page, "tabStates")->setCurrentIndex(0);
    QTest::mouseClick(named<PushButton>(&page, "pushButton"), Qt::LeftButton);
    // Sent straight after the clearing: this line must appear, while none of the 200 before it may
    // follow late.
    page.onInspectEvent(2, {{"text", QStringLiteral("after the clear")}});
    QTRY_COMPARE(lineTexts("logTextEdit"), QStringList{QStringLiteral("after the clear")});
    named<QTabWidget>(&page, "tabStates")->setCurrentIndex(2);
    QTest::mouseClick(named<PushButton>(&page, "pushButton_3"), Qt::LeftButton);
    // The last cleared line is still in the kept text, so "Clear" emptied the view and its waiting
    // lines but nothing more.
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("]: cleared 199\n")));
}

void TestWavoraPages::debugPageRequestsCarryTheirValues()
{
    // Declared before the device, because the device holds a pointer to it until it is destroyed.
    HvRequestRecorder recorder;
    RecordedWavora device(&recorder);
    Wavor::DebugWidget page;
    page.setDevice(&device);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // "-" on an empty edit: -1 kV shown, -1000 V sent.
    auto* target = named<QLineEdit>(&page, "targetVoltageLineEdit");
    // An empty edit counts as 0, so one step down gives -1.
    target->clear();
    QTest::mouseClick(named<ToolButton>(&page, "targetVoltageDecToolButton"), Qt::LeftButton);
    QCOMPARE(target->text(), QStringLiteral("-1"));
    QCOMPARE(recorder.requests.size(), 1);
    // The recorder keeps each request as its number and its values; 2 is the one that sets the
    // target voltage, and 0 further down is the one that prepares.
    QCOMPARE(recorder.requests.last().first, 2);
    QCOMPARE(recorder.requests.last().second.value("targetVoltage").toDouble(), -1000.0);

    // Prepare with the time button checked: a shot-only mode sends neither length, a timed
    // mode its minutes; the mode goes as its record.
    const auto prepare = [&](const OperationModeInfo& mode) {
        // The list holds just this mode, so it is the current one without any choice being made.
        page.onInspectEvent(9, {{"list", QVariantList{QVariant::fromValue(mode)}}});
        QTest::mouseClick(named<RadioButton>(&page, "timeRadioButton"), Qt::LeftButton);
        // Inside the lambda a failed check returns from the lambda only; the test goes on and the
        // count of requests below then fails too.
        QVERIFY(named<RadioButton>(&page, "timeRadioButton")->isChecked());
        auto* minutes = named<QLineEdit>(&page, "timeLineEdit");
        // Selecting the old text first makes the 5 replace it, where plain typing would add to it.
        minutes->selectAll();
        QTest::keyClicks(minutes, QStringLiteral("5"));
        QTest::mouseClick(named<PushButton>(&page, "preparePushButton"), Qt::LeftButton);
    };
    prepare(OperationModeInfo(OperationModeDacPos));
    QCOMPARE(recorder.requests.size(), 2);
    QVariantHash sent = recorder.requests.last().second;
    QCOMPARE(recorder.requests.last().first, 0);
    QCOMPARE(sent.value("mode").value<OperationModeInfo>().operationMode(), OperationModeDacPos);
    // The time button is checked and minutes are entered, but this mode runs by shots, so the page
    // must leave both lengths out.
    QVERIFY2(!sent.contains("time") && !sent.contains("shotcount"),
             qPrintable(QStringList(sent.keys()).join(' ')));
    // Prepare takes along the target voltage as it stands, still -1 kV from the step above.
    QCOMPARE(sent.value("targetVoltage").toDouble(), -1000.0);
    prepare(OperationModeInfo(OperationModeSinusTest));
    QCOMPARE(recorder.requests.size(), 3);
    sent = recorder.requests.last().second;
    QCOMPARE(sent.value("mode").value<OperationModeInfo>().operationMode(),
             OperationModeSinusTest);
    // The minutes go out as typed, not changed into seconds.
    QCOMPARE(sent.value("time").toInt(), 5);
    QVERIFY(!sent.contains("shotcount"));
}

void TestWavoraPages::debugPagePreparesAtTheSource()
{
    // The page follows the source from its opening on.
    Source source;
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    // Page 8 is the debug page. It is made before the device opens, so everything it shows has to
    // arrive by signals.
    source.device->createWidget(8, layout);
    QVERIFY(source.open());
    auto* page = screen.findChild<Wavor::DebugWidget*>();
    QVERIFY(page);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto* modes = named<ComboBox>(page, "operationModeComboBox");
    // Prepare does nothing without a mode, so the test waits until the source has delivered its
    // list.
    QTRY_VERIFY_WITH_TIMEOUT(modes->count() > 0, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(page, "lblDeviceConnection"), QStringLiteral("Connected"),
                              Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!labelText(page, "voltageRangeLabel").isEmpty(), Timeout);
    // Opening may already have sent this command, so the test looks for one more than before and
    // not for the first.
    const int setups = receivedCommands(source.peer).count(0x0300);
    QTest::mouseClick(named<RadioButton>(page, "timeRadioButton"), Qt::LeftButton);
    // The voltage range had to arrive first, because it presets the target voltage that goes out
    // with this request.
    QTest::mouseClick(named<PushButton>(page, "preparePushButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(receivedCommands(source.peer).count(0x0300) > setups, Timeout);
    const QImage image = grabImage(&screen);
    saveTestImage(image, QStringLiteral("wavora-debug.png"));
}

void TestWavoraPages::debugPageOutlivesItsDevice()
{
    // Held by a pointer so that it can be destroyed in the middle of the test, while the page
    // lives on.
    auto device = std::make_unique<Wavora>();
    Wavor::DebugWidget page;
    page.setDevice(device.get());
    const OperationModeInfo mode(OperationModeSinusTest);
    // With a mode on offer Prepare has something to send, so its silence below is due to the
    // missing device alone.
    page.onInspectEvent(9, {{"list", QVariantList{QVariant::fromValue(mode)}}});
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    device.reset();
    // Started after the device is gone, so messages from its end are not counted.
    LogWatch sent(QString::fromLatin1(NoHandler));
    for (const char* name :
         {"openPushButton", "closePushButton", "preparePushButton", "dischargePushButton"})
        QTest::mouseClick(named<PushButton>(&page, name), Qt::LeftButton);
    QTest::mouseClick(named<ToolButton>(&page, "targetVoltageIncToolButton"), Qt::LeftButton);
    // The clicks neither crash nor reach a device: the page has noticed that its device no longer
    // exists.
    QCOMPARE(sent.count(), 0);
    // The edit still follows its button, since that part of the page needs no device.
    QCOMPARE(named<QLineEdit>(&page, "targetVoltageLineEdit")->text(), QStringLiteral("1"));
    QCOMPARE(labelText(&page, "lblDeviceConnection"), QStringLiteral("Disconnected"));
}

// Widgets need a full QApplication, which this main creates before the tests run.
QTEST_MAIN(TestWavoraPages)
#include "tst_wavorapages.moc"
