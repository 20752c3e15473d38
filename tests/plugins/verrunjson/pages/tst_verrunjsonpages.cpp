// The test van's screens driven as an operator does: the control panel's view model, the
// configuration page with its address field, and the debug page with its inspect events and
// requests, against the van peer where a request must reach the van; and the pages outliving
// their device.

#include "../../common/hvsource/hvrequestrecorder.h"
#include "../vandevice.h"
#include "configwidget.h"
#include "debugwidget.h"
#include "vrjsoncontrolviewmodel.h"

#include "../../../core/coretestsupport.h"
#include "common/hvsource/controlwidget.h"
#include "core/corecontext.h"
#include "ui/kit/lineedit.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace VanDevice;

namespace {

// Finds a widget of the page by type and object name through named(). The tests mostly use the
// result without a check, so the name has to exist on the page being tested.
template <typename T> T* child(const QWidget* page, const char* name)
{
    return named<T>(page, name);
}

// Reads a field whatever kind of widget shows it, trying label, line edit and plain text edit in
// turn. An unknown name gives a text such as "<no timeLabel>", so a comparison fails with the name
// in its message instead of on a null pointer.
QString text(const QWidget* page, const char* name)
{
    if (auto* label = page->findChild<QLabel*>(QLatin1String(name)))
        return label->text();
    if (auto* edit = page->findChild<QLineEdit*>(QLatin1String(name)))
        return edit->text();
    if (auto* plain = page->findChild<QPlainTextEdit*>(QLatin1String(name)))
        return plain->toPlainText();
    return QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// A page of the device, built as the program builds it: into the layout of a host widget.
QWidget* build(VerrunJson& device, int kind, QWidget& host)
{
    // An existing layout is used again, so several pages can be put into one host, as
    // pagesOutliveTheDevice() does.
    auto* layout = host.layout() ? host.layout() : new QVBoxLayout(&host);
    device.createWidget(kind, layout);
    // createWidget() appends the page, so it is the last item of the layout. Call this only for
    // kinds that have a page (1, 2 and 8 here): with an empty layout there would be no item to
    // take the widget from.
    return layout->itemAt(layout->count() - 1)->widget();
}

// What a debug page shows of the device: every field and list but the logs, which keep the
// lines that came while the page was there.
QStringList shown(const QWidget* page)
{
    // Each entry is "name=text". The lists of two pages are comparable because both pages are
    // built the same way and so give their children in the same order.
    QStringList fields;
    const QStringList logs = {QStringLiteral("logTextEdit"),
                              QStringLiteral("signalsLogPlainTextEdit"),
                              QStringLiteral("statesLogPlainTextEdit")};
    for (const QLabel* label : page->findChildren<QLabel*>())
        fields << label->objectName() + '=' + label->text();
    for (const QLineEdit* edit : page->findChildren<QLineEdit*>())
        fields << edit->objectName() + '=' + edit->text();
    for (const QPlainTextEdit* plain : page->findChildren<QPlainTextEdit*>()) {
        if (!logs.contains(plain->objectName()))
            fields << plain->objectName() + '=' + plain->toPlainText();
    }
    // A combo box is represented by all its entries joined with "|", not by the selected one. Two
    // modes give "first|second".
    for (const QComboBox* combo : page->findChildren<QComboBox*>()) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        fields << combo->objectName() + '=' + items.join('|');
    }
    return fields;
}

// The van's device object, not opened, whose handler reports what a test gives it.
class ReportingVan : public Device
{
public:
    // Sends the signal from the device's own handler, so a report takes the same way to the device
    // and its pages as a real one, without a connection.
    void report(int id, const QVariantHash& hash) { emit protocolHandler->inspectEvent(id, hash); }
};

using Reports = QList<QPair<int, QVariantHash>>;

// The van's device object with a handler that only keeps what it is asked.
class RecordedVan : public VerrunJson
{
public:
    // The recorder takes the handler's place but still belongs to the test. The destructor clears
    // the pointer before the base class is torn down, so the base never reaches an object it does
    // not own.
    explicit RecordedVan(HvRequestRecorder* recorder) { protocolHandler = recorder; }
    ~RecordedVan() override { protocolHandler = nullptr; }
};

} // namespace

// Pages are asked for by number: 1 is the configuration page, 2 the control panel and 8 the debug
// page. Tests about what reaches the van run a peer; the others feed a page directly and need only
// an unopened device.
class TestVerrunJsonPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        // Fixes how numbers are written and read, so that texts such as "2000 .. 38000[V]" do not
        // depend on the language of the machine.
        QLocale::setDefault(QLocale::c());
    }

    void viewModelWithoutDevice()
    {
        VrJsonControlViewModel model;
        // The warning is expected: Qt Test swallows it and fails the test if it does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no device given")));
        QVERIFY(!model.operationMode().isValid());
        QVERIFY(!model.testDuration().isValid());
        QCOMPARE(model.voltage(), 0.0);
        QCOMPARE(model.voltageRange(OperationModeInfo(OperationModeSinus)), qMakePair(0.0, 0.0));
        QCOMPARE(model.currentRange(), qMakePair(0.0, 0.0));
        QVERIFY(!model.timeRange().first.isValid() && !model.timeRange().second.isValid());
        QVERIFY(model.operationModeList().isEmpty());
        QVERIFY(model.testRoutineSteps().isEmpty());
        QVERIFY(!model.setNominalTestVoltage(1000.0));
        QVERIFY(!model.setOperationMode(OperationModeInfo(OperationModeSinus)));
        // Asking for no flag at all is true even without a device, because there is nothing that
        // could be missing.
        QVERIFY(model.testStateFlag(0));
        // There is no result to check; the call only has to return without a device.
        model.hvDischarge();
    }

    void viewModelOnTheVan()
    {
        Van van(scenario("CosRect"));
        QVERIFY(van.open());
        // Choosing the mode makes the device fetch its limits from the van. They arrive later
        // through the event loop, hence the wait for an upper limit above 0 before the view model
        // is attached.
        van.device.setParameterValue(
            HvSourcesBase::ParamOperationModeInfo,
            QVariant::fromValue(OperationModeInfo(OperationModeCosRect, "Wavora", 5)));
        QVERIFY(waitFor([&] { return van.device.voltageRange().second > 0.0; }));
        VrJsonControlViewModel model;
        QSignalSpy parameters(&model, &AbstractControlViewModel::deviceParametersChanged);
        QSignalSpy ranges(&model, &AbstractControlViewModel::voltageRangeChanged);
        QSignalSpy set(&model, &AbstractControlViewModel::nominalTestVoltageSet);
        model.setDevice(&van.device);
        QVERIFY(model.testStateFlag(AbstractControlViewModel::StateConnected));
        // The range is asked for the mode passed in, which need not be the selected one: CosRect
        // is selected here, DacPos is asked for.
        QCOMPARE(model.voltageRange(OperationModeInfo(OperationModeDacPos)),
                 qMakePair(1000.0, 36000.0));
        // A set voltage above the mode's limit comes back clamped.
        set.clear();
        // 45000 V lies above the limit of 36000 V. The call still succeeds, and the last signal
        // carries true together with the value really set, 36000. The spy was emptied first, so
        // signals from attaching the device do not count.
        QVERIFY(model.setNominalTestVoltage(45000.0));
        QVERIFY(!set.isEmpty());
        QCOMPARE(set.last().at(0).toBool(), true);
        QCOMPARE(set.last().at(1).toDouble(), 36000.0);
        // A report of the van's parameters reaches the panel, the range after the parameters.
        QVERIFY(van.control(QStringLiteral(
            R"(send {"ModeInfo":{"HvDevice":"Wavora","Mode":"CosRect","TimeControlled":false,"Voltage":{"Min":1000,"Max":30000,"Stepsize":1}}})")));
        // wait() needs a new signal, so ranges reported while the device was attached do not
        // satisfy it. The report lowers the upper limit from 36000 to 30000 V.
        QVERIFY(ranges.wait(Timeout));
        QVERIFY(!parameters.isEmpty());
        // A text read as a number is 0 with a line naming its type.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("invalid variant type")));
        QCOMPARE(model.value(HvSourcesBase::ParamConnectionString), 0.0);
        // With HV on, the panel's flags hold connected and HV on.
        van.device.start();
        // Polled, because the flags follow the van's own reports and not the call to start(). Both
        // flags have to be set at the same time.
        QTRY_VERIFY_WITH_TIMEOUT(model.testStateFlag(AbstractControlViewModel::StateConnected |
                                                     AbstractControlViewModel::StateHvOn),
                                 Timeout);
        van.device.stop(false);
    }

    void panelFollowsTheVan()
    {
        Van van(scenario("CosRect"));
        // Only the peer is started here. The device stays closed until open() below, so the panel
        // first has to show its "not connected" page.
        QVERIFY(van.start());
        QWidget host;
        auto* panel = qobject_cast<ControlWidget*>(build(van.device, 2, host));
        QVERIFY(panel);
        auto* stack = child<QStackedWidget>(panel, "operationModeStackedWidget");
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("notConnectedPage"));
        van.device.open();
        QVERIFY(waitFor([&] { return van.device.openState() == 2; }));
        auto* combo = child<QComboBox>(panel, "operationModeCombo");
        // The modes arrive after the connection is up, so the list is read only when at least
        // eight are there.
        QTRY_VERIFY_WITH_TIMEOUT(combo->count() >= 8, Timeout);
        QStringList names;
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        // The expected order is that of a plain string comparison of the names, not one that
        // follows a language.
        QCOMPARE(names, sorted);

        // A second panel takes the view model away from the first, which shows nothing more.
        QWidget second;
        build(van.device, 2, second);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("notConnectedPage"));
        // The first panel no longer has a view model, so its HV Off button must do nothing and
        // must not crash.
        QTest::mouseClick(child<QAbstractButton>(panel, "hvOffButton"), Qt::LeftButton);
    }

    // The van's safety report and the operator's HV Off on the panel, as the operator sees
    // and uses them.
    void panelSafetyAndHvOff()
    {
        Van van(scenario("CosRect"));
        QVERIFY(van.open());
        van.device.setParameterValue(
            HvSourcesBase::ParamOperationModeInfo,
            QVariant::fromValue(OperationModeInfo(OperationModeCosRect, "Wavora", 5)));
        QVERIFY(waitFor([&] { return van.device.voltageRange().second > 0.0; }));
        // Set only after the limits are known, so that 20000 V is judged against the range of the
        // chosen mode.
        van.device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 20000.0);
        QWidget host;
        auto* panel = qobject_cast<ControlWidget*>(build(van.device, 2, host));
        // The window is given a fixed size and really shown: the checks of visibility, of the
        // grabbed picture and of the label's width all depend on it.
        host.resize(480, 360);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* states = child<QStackedWidget>(panel, "stateWidget");
        // Two open safety items are reported at once. The emergency stop decides which page is
        // shown, although the door comes after it in the list.
        QVERIFY(van.control(QStringLiteral(
            R"(safety [{"ID":"EmergencySwitch","Message":"Emergency stop pressed"},{"ID":"Door","Message":"Door open"}])")));
        QTRY_COMPARE_WITH_TIMEOUT(states->currentWidget()->objectName(),
                                  QStringLiteral("emergencyPage"), Timeout);
        QVERIFY(states->currentWidget()->isVisible());
        // The emergency-stop picture, a red button on a yellow ring, and its text in full.
        const QImage picture = grabImage(child<QLabel>(panel, "hvImageLabel"));
        const int yellow = countPixels(picture, QColor(240, 200, 30), 40);
        const int red = countPixels(picture, QColor(215, 40, 40), 40);
        // Both colours have to cover more than 500 pixels, which a missing picture would not
        // reach. On failure the message gives the two counts.
        QVERIFY2(yellow > 500 && red > 500,
                 qPrintable(QStringLiteral("%1 %2").arg(yellow).arg(red)));
        auto* emergency = child<QLabel>(panel, "emergencyTextLabel");
        QCOMPARE(emergency->text(), QStringLiteral("EMERGENCY STOP button"));
        // A label narrower than its minimum size hint would cut the text off, even though text()
        // still returned it in full.
        QVERIFY(emergency->width() >= emergency->minimumSizeHint().width());
        // An empty list means that no safety item is open any more, so the panel has to leave the
        // emergency page by itself.
        QVERIFY(van.control(QStringLiteral("safety []")));
        QTRY_VERIFY_WITH_TIMEOUT(
            states->currentWidget()->objectName() != QLatin1String("emergencyPage"), Timeout);

        van.device.start();
        QTRY_VERIFY_WITH_TIMEOUT(van.device.currentStatusFlags().testFlag(StatusHv), Timeout);
        auto* hvOff = child<QAbstractButton>(panel, "hvOffButton");
        // The button becomes usable only once the panel has followed the van. A click sent to a
        // disabled button would have no effect, so the test waits for both conditions.
        QTRY_VERIFY_WITH_TIMEOUT(hvOff->isVisible() && hvOff->isEnabled(), Timeout);
        QTest::mouseClick(hvOff, Qt::LeftButton);
        QVERIFY(waitFor([&] { return receivedDocument(van.peer, json(R"({"do HvOff":null})")); }));
    }

    void configurationPage()
    {
        Device device;
        // The serial number is set along with the address to see that a change of the address
        // keeps it: the settings sent further down still hold "VR-5".
        device.setSettings(
            {{QStringLiteral("ConnectionString"), QStringLiteral("raw:127.0.0.1:1622")},
             {QStringLiteral("SerialNumber"), QStringLiteral("VR-5")}});
        QWidget host;
        auto* page = qobject_cast<ConfigWidget*>(build(device, 1, host));
        QVERIFY(page);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy changed(page, &ConfigWidget::settingsChanged);
        auto* field = child<LineEdit>(page, "connectionStringLineEdit");
        QCOMPARE(field->text(), QStringLiteral("raw:127.0.0.1:1622"));
        QCOMPARE(text(page, "connectionStateLabel"), QStringLiteral("not connected"));
        // Into the field and out again: the stored address stays and nothing is sent.
        field->setFocus();
        // Focus changes may need the event loop, so they are polled. Moving the focus to the
        // button only leaves the field; it does not press the button.
        QTRY_VERIFY(field->hasFocus());
        child<QPushButton>(page, "connectButton")->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QVERIFY(changed.isEmpty());

        // Invalid addresses are marked and never sent.
        for (const char* bad : {"10.1.2", "999.1.2.3", "10.1.2.3:0"}) {
            field->selectAll();
            // Typed key by key over the selected text, as an operator would, so the field sees
            // real edits. Return then commits the entry.
            QTest::keyClicks(field, QLatin1String(bad));
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY2(!field->property("validInput").toBool(), bad);
        }
        QVERIFY(changed.isEmpty());
        field->selectAll();
        // An address without the "raw:" prefix and without a port is valid too, and is sent
        // exactly as typed.
        QTest::keyClicks(field, QStringLiteral("10.1.2.3"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(changed.size(), 1);
        // The signal carries the complete settings and not just the changed address, so a receiver
        // can take them as they are.
        const QVariantHash sent = changed.first().first().toHash();
        QCOMPARE(sent.value("ConnectionString").toString(), QStringLiteral("10.1.2.3"));
        QCOMPARE(sent.value("SerialNumber").toString(), QStringLiteral("VR-5"));
        QCOMPARE(device.settings().value("ConnectionString").toString(),
                 QStringLiteral("10.1.2.3"));
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("raw:10.1.2.3:1622"));
        QTest::keyClick(field, Qt::Key_Return);
        // The count shows one signal for each committed valid address. The mark set by the invalid
        // entries has to be gone again.
        QCOMPARE(changed.size(), 2);
        QVERIFY(field->property("validInput").toBool());

        // The page's slots are called directly, without a van. Being connected swaps which of the
        // two buttons can be used.
        page->onConnected();
        QCOMPARE(text(page, "connectionStateLabel"), QStringLiteral("connected"));
        QVERIFY(!child<QPushButton>(page, "connectButton")->isEnabled());
        QVERIFY(child<QPushButton>(page, "disconnectButton")->isEnabled());
        page->onDisconnected();
        QCOMPARE(text(page, "connectionStateLabel"), QStringLiteral("not connected"));
        // Once disconnected, the page no longer knows a serial number and says so, although the
        // settings still hold "VR-5".
        QCOMPARE(text(page, "serialNumber"), QStringLiteral("unknown"));
    }

    void configurationPageOfAnOpenVan()
    {
        Van van(QJsonObject{{QStringLiteral("serial"), "VR-3-0042"}});
        QVERIFY(van.open());
        // The van reports its number after the connection is up, so it is awaited before the page
        // is built.
        QTRY_COMPARE_WITH_TIMEOUT(van.device.serialNumber(), QStringLiteral("VR-3-0042"), Timeout);
        QWidget host;
        auto* page = build(van.device, 1, host);
        // The page is made when the device is already connected. It has to read the present state
        // itself, since the signals that announced it have passed.
        QCOMPARE(text(page, "connectionStateLabel"), QStringLiteral("connected"));
        QCOMPARE(text(page, "serialNumber"), QStringLiteral("VR-3-0042"));
        // A language change sets the form's texts anew. The state and the serial number have to be
        // put back afterwards, or the page would fall back to the texts of the form.
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(page, &change);
        QCOMPARE(text(page, "connectionStateLabel"), QStringLiteral("connected"));
        QCOMPARE(text(page, "serialNumber"), QStringLiteral("VR-3-0042"));
    }

    // Log, signal and state lines by the hundred within one event: each log gets its own lines in
    // order, "Copy" has every line in the order it came, a tab's "Clear" also forgets the lines
    // still on their way to that log.
    void debugPageLogBursts()
    {
        Device device;
        QWidget host;
        auto* page = qobject_cast<VrJson::DebugWidget*>(build(device, 8, host));
        QVERIFY(page);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // A new page writes some state lines of its own, so all logs are emptied first to make the
        // counts below exact.
        QTest::mouseClick(child<QPushButton>(page, "btnClearAllLogs"), Qt::LeftButton);
        // Cuts the prefix from each line: everything up to and including the first "]: " goes, so
        // a line ending in "]: log 0" becomes "log 0". Empty lines are skipped.
        const auto lineTexts = [page](const char* log) {
            QStringList texts;
            for (const QString& line : text(page, log).split('\n', Qt::SkipEmptyParts))
                texts << line.section(QStringLiteral("]: "), 1);
            return texts;
        };
        QStringList logLines, signalLines, stateLines, all;
        for (int i = 0; i < 300; ++i) {
            const QString n = QString::number(i);
            // The remainder picks the log: kind 2 goes to the general log, kind 3 to the signals
            // and kind 1004 to the states, 100 lines each. The expected state lines carry the "Vr
            // state " that the page puts in front.
            switch (i % 3) {
            case 0:
                page->onInspectEvent(2, {{"text", "log " + n}});
                logLines << "log " + n;
                break;
            case 1:
                page->onInspectEvent(3, {{"text", "signal " + n}});
                signalLines << "signal " + n;
                break;
            default:
                page->onInspectEvent(1004, {{"text", n}});
                stateLines << "Vr state " + n;
                all << "Vr state " + n;
                // The state line has already been added to the common list, so the append after
                // the switch is skipped.
                continue;
            }
            all << (i % 3 == 0 ? logLines.last() : signalLines.last());
        }
        // Pressed before the event loop has run, so "Copy" cannot rely on the log widgets, which
        // may still be waiting for their lines.
        QTest::mouseClick(child<QPushButton>(page, "pushButton_3"), Qt::LeftButton);
        QStringList copied;
        for (const QString& line :
             QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts))
            copied << line.section(QStringLiteral("]: "), 1);
        QCOMPARE(copied, all);
        // Waits for the number of lines first; the exact comparisons after it then show any
        // difference in content or order.
        QTRY_COMPARE(lineTexts("statesLogPlainTextEdit").size(), 100);
        QCOMPARE(lineTexts("logTextEdit"), logLines);
        QCOMPARE(lineTexts("signalsLogPlainTextEdit"), signalLines);
        QCOMPARE(lineTexts("statesLogPlainTextEdit"), stateLines);

        // A tab's "Clear" right after a burst: a later line is the only one in that log, the
        // other logs get all of theirs, "Copy" still has the cleared lines.
        for (int i = 0; i < 200; ++i) {
            // Alternating between two logs shows that clearing one of them leaves the other's
            // waiting lines alone. The general log then holds 100 lines from before and these 200,
            // which makes the 300 awaited below.
            page->onInspectEvent(1004, {{"text", QString::number(i)}});
            page->onInspectEvent(2, {{"text", "later " + QString::number(i)}});
        }
        QTest::mouseClick(child<QPushButton>(page, "clearStatesLogPushButton"), Qt::LeftButton);
        page->onInspectEvent(1004, {{"text", "after the clear"}});
        QTRY_COMPARE(lineTexts("logTextEdit").size(), 300);
        QTRY_COMPARE(lineTexts("statesLogPlainTextEdit"),
                     QStringList{QStringLiteral("Vr state after the clear")});
        QCOMPARE(lineTexts("logTextEdit").last(), QStringLiteral("later 199"));
        QTest::mouseClick(child<QPushButton>(page, "pushButton_3"), Qt::LeftButton);
        // The first burst ended at "Vr state 99", so this line can only come from the second one,
        // whose lines were cleared from the tab but not from the copy.
        QVERIFY(QApplication::clipboard()->text().contains("]: Vr state 199\n"));
    }

    // Documents by the hundred within one pass of the event loop (a van that talks fast, or a
    // queue that built up while the program was busy): each JSON view ends on the last of its
    // documents; a document that comes alone is shown before the call returns.
    void debugPageJsonBursts()
    {
        Device device;
        QWidget host;
        auto* page = qobject_cast<VrJson::DebugWidget*>(build(device, 8, host));
        QVERIFY(page);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        child<QTabWidget>(page, "tabWidget")->setCurrentIndex(1);
        // Builds a small document with a running number: for "Measuring" and 5 it is
        // {"Measuring":{"Voltage":5}}. The number tells which document of the burst a view shows.
        const auto document = [](const char* key, int i) {
            return QStringLiteral(R"({"%1":{"Voltage":%2}})").arg(QLatin1String(key)).arg(i);
        };
        for (int i = 0; i < 200; ++i) {
            page->onInspectEvent(1008, {{"json", document("Measuring", i).toUtf8()}});
            page->onInspectEvent(1009, {{"json", document("Merged", i).toUtf8()}});
            page->onInspectEvent(1003, {{"json", document("set Voltage", i).toUtf8()}});
        }
        // The first document was shown at once and the following ones wait for the event loop, so
        // right after the loop the view still has number 0.
        QCOMPARE(text(page, "textFromServer"), document("Measuring", 0));
        QTRY_COMPARE(text(page, "textFromServer"), document("Measuring", 199));
        // Checked without waiting again: once the first view shows its last document, the other
        // two have to show theirs as well.
        QCOMPARE(text(page, "textJsonCurrent"), document("Merged", 199));
        QCOMPARE(text(page, "textToServer"), document("set Voltage", 199));
        // The burst is over, so this document counts as alone and must be visible as soon as the
        // call returns. The view of the merged documents stays as it was.
        page->onInspectEvent(1008, {{"json", QByteArray(R"({"alone":1})")}});
        QCOMPARE(text(page, "textFromServer"), QStringLiteral(R"({"alone":1})"));
        QCOMPARE(text(page, "textJsonCurrent"), document("Merged", 199));
    }

    void debugPageEvents()
    {
        Device device;
        QWidget host;
        auto* page = qobject_cast<VrJson::DebugWidget*>(build(device, 8, host));
        QVERIFY(page);
        QVERIFY(device.hasWidget(8) && !device.hasWidget(4));
        // The page logs the present states when it is built. On an unopened device these are three
        // lines, with an empty socket state in the middle.
        const QStringList lines = text(page, "statesLogPlainTextEdit").split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).endsWith("Ext connect state Disconnected"));
        QVERIFY(lines.at(1).endsWith("socket state "));
        QVERIFY(lines.at(2).endsWith("Ext connect state Disconnected"));

        page->onInspectEvent(6, {{"min", 2000.0}, {"max", 38000.0}});
        QCOMPARE(text(page, "voltageRangeLabel"), QStringLiteral("2000 .. 38000[V]"));
        // The range is given in volts but the target field works in kilovolts: a lower limit of
        // 2000 V sets it to "2", and the button adds 1.
        QCOMPARE(text(page, "targetVoltageLineEdit"), QStringLiteral("2"));
        QTest::mouseClick(child<QPushButton>(page, "targetVoltageIncPushButton"), Qt::LeftButton);
        QCOMPARE(text(page, "targetVoltageLineEdit"), QStringLiteral("3"));

        // The remaining duration has three forms: an empty one is shown as "-", a time as hours,
        // minutes and seconds with leading zeros, and a shot count as a plain number.
        page->onInspectEvent(10, {{"remaining", QVariant::fromValue(TestDuration())}});
        QCOMPARE(text(page, "remainingTestDurationLabel"), QStringLiteral("-"));
        page->onInspectEvent(10,
                             {{"remaining", QVariant::fromValue(TestDuration(QTime(0, 7, 30)))}});
        QCOMPARE(text(page, "remainingTestDurationLabel"), QStringLiteral("00:07:30"));
        page->onInspectEvent(10, {{"remaining", QVariant::fromValue(TestDuration(12))}});
        QCOMPARE(text(page, "remainingTestDurationLabel"), QStringLiteral("12"));
        // The limits of the test time are written without leading zeros, unlike the remaining
        // duration above.
        page->onInspectEvent(8, {{"min", QTime(0, 2)}, {"max", QTime(1, 5, 9)}});
        QCOMPARE(text(page, "timeLabel"), QStringLiteral("0:2:0 .. 1:5:9"));
        page->onInspectEvent(12, {{"int", 2}});
        QVERIFY(text(page, "statesLogPlainTextEdit").endsWith("Int connect state Connected"));

        // One mode that is limited by time and one limited by a number of shots; the page adds the
        // matching suffix to each name.
        page->onInspectEvent(
            9, {{"list",
                 QVariantList{
                     QVariant::fromValue(OperationModeInfo(OperationModeCosRectTest, "Wavora", 5)),
                     QVariant::fromValue(OperationModeInfo(OperationModeDacPos, "Wavora", 5))}}});
        auto* modes = child<QComboBox>(page, "operationModeComboBox");
        QCOMPARE(modes->count(), 2);
        const QString timeName = OperationModeInfo(OperationModeCosRectTest).name();
        QCOMPARE(modes->itemText(0), timeName + QStringLiteral("(time)"));
        QCOMPARE(modes->itemText(1),
                 OperationModeInfo(OperationModeDacPos).name() + QStringLiteral("(shotcount)"));

        // Events of kind 1003 carry either a document sent or the language version. A document
        // must leave the version label alone, which is still empty here.
        page->onInspectEvent(1003, {{"json", QByteArray(R"({"do HvOff":null})")}});
        QCOMPARE(text(page, "textToServer"), QStringLiteral(R"({"do HvOff":null})"));
        QCOMPARE(text(page, "languageVersionLabel"), QString());
        // Version 0 is a real value and has to be shown as "0", not treated as missing.
        page->onInspectEvent(1003, {{"major", 0}});
        QCOMPARE(text(page, "languageVersionLabel"), QStringLiteral("0"));

        child<QLineEdit>(page, "shotcountLineEdit")->setText("7");
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(page, &change);
        // The language change puts the form's own text back into the input fields, so the 7
        // entered above is lost and 1 is shown again.
        QCOMPARE(text(page, "shotcountLineEdit"), QStringLiteral("1"));
        QCOMPARE(text(page, "timeLineEdit"), QStringLiteral("1"));
        // The value fields wait for their next event, the states show their form texts.
        QCOMPARE(text(page, "languageVersionLabel"), QString());
        QCOMPARE(text(page, "voltageRangeLabel"), QString());
        QCOMPARE(text(page, "lblWrappedState"), QStringLiteral("Wrapped"));
        // The entries of the mode list come from events and not from the form, so they survive the
        // language change.
        QCOMPARE(modes->count(), 2);

        QTest::mouseClick(child<QPushButton>(page, "pushButton_3"), Qt::LeftButton);
        QVERIFY(QApplication::clipboard()->text().contains("Int connect state Connected"));
        QTest::mouseClick(child<QPushButton>(page, "btnClearAllLogs"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(page, "pushButton_3"), Qt::LeftButton);
        // Clearing all logs also empties what "Copy" uses, while the "Clear" of a single tab
        // leaves those lines in place.
        QCOMPARE(QApplication::clipboard()->text(), QString());
        QVERIFY(!child<QPushButton>(page, "btnJsonToServer")->isEnabled());
    }

    // What the page's buttons hand to the van's handler, with their values.
    void debugPageRequestsCarryTheirValues()
    {
        // Declared before the device so that it is destroyed after it; the device holds only a
        // pointer to it.
        HvRequestRecorder recorder;
        RecordedVan device(&recorder);
        QWidget host;
        auto* page = qobject_cast<VrJson::DebugWidget*>(build(device, 8, host));
        QVERIFY(page);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        page->onInspectEvent(6, {{"min", 2000.0}, {"max", 38000.0}});
        QTest::mouseClick(child<QPushButton>(page, "targetVoltageIncPushButton"), Qt::LeftButton);
        QCOMPARE(text(page, "targetVoltageLineEdit"), QStringLiteral("3"));
        // The range event alone sends nothing; only the press of the button does. Request 2
        // carries the target in volts, so the 3 in the field becomes 3000.
        QCOMPARE(recorder.requests.size(), 1);
        QCOMPARE(recorder.requests.last().first, 2);
        QCOMPARE(recorder.requests.last().second.value("targetVoltage").toDouble(), 3000.0);

        // With the shot-count button selected a time mode sends neither length; the mode goes
        // as its record.
        page->onInspectEvent(9, {{"list", QVariantList{QVariant::fromValue(OperationModeInfo(
                                              OperationModeCosRectTest, "Wavora", 5))}}});
        // The mode in the list is limited by time while the button for shots is selected. The two
        // do not fit together, so the request must contain neither a time nor a shot count.
        QTest::mouseClick(child<QRadioButton>(page, "shotcountRadioButton"), Qt::LeftButton);
        QVERIFY(child<QRadioButton>(page, "shotcountRadioButton")->isChecked());
        QTest::mouseClick(child<QPushButton>(page, "preparePushButton"), Qt::LeftButton);
        QCOMPARE(recorder.requests.size(), 2);
        // Preparing is request 0. It takes the mode as a complete record with its device name, and
        // the target voltage in volts as above.
        QCOMPARE(recorder.requests.last().first, 0);
        const QVariantHash sent = recorder.requests.last().second;
        const OperationModeInfo mode = sent.value("mode").value<OperationModeInfo>();
        QCOMPARE(mode.operationMode(), OperationModeCosRectTest);
        QCOMPARE(mode.deviceModeName(), QStringLiteral("Wavora"));
        QVERIFY2(!sent.contains("time") && !sent.contains("shotcount"),
                 qPrintable(QStringList(sent.keys()).join(' ')));
        QCOMPARE(sent.value("targetVoltage").toDouble(), 3000.0);
    }

    // A page made after the device reported shows what a page made before the reports shows.
    void debugPageMadeLaterShowsTheReports_data()
    {
        QTest::addColumn<Reports>("reports");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QByteArray start = R"({"do Start":{"Mode":"Sinus"}})";
        const QByteArray state = R"({"get DeviceState":null})";
        // The version and the documents share kind 1003. Keeping just the last report of each kind
        // would lose the version here, so the two contents have to be remembered separately.
        QTest::newRow("language version, then documents sent under its kind")
            << Reports{{1003, {{"major", 0}}}, {1003, {{"json", start}}}, {1003, {{"json", state}}}}
            << "languageVersionLabel"
            << "0";
        QTest::newRow("the last document sent, after the language version")
            << Reports{{1003, {{"major", 0}}}, {1003, {{"json", start}}}, {1003, {{"json", state}}}}
            << "textToServer" << QString::fromUtf8(state);
        // The reverse order: the version comes last and must not push out the document either,
        // because all the fields of both pages are compared.
        QTest::newRow("document sent, then language version")
            << Reports{{1003, {{"json", start}}}, {1003, {{"major", 2}}}} << "languageVersionLabel"
            << "2";
        QTest::newRow("a state replaced by a later one")
            << Reports{{1004, {{"text", "HvDeviceCharging"}}},
                       {1007, {{"text", "Measuring"}}},
                       {1004, {{"text", "HvDeviceReadyForStart"}}}}
            << "lblVerrunState"
            << "HvDeviceReadyForStart";
        // The label joins the two numbers of the report, so major 1 and minor 4 give "1.4".
        QTest::newRow("model and version")
            << Reports{{1001, {{"text", "Van 7"}}}, {1002, {{"major", 1}, {"minor", 4}}}}
            << "versionLabel"
            << "1.4";
        QTest::newRow("ranges and modes")
            << Reports{{6, {{"min", 2000.0}, {"max", 38000.0}}},
                       {1005, {{"list", QVariantList{12000.0, 36000.0}}}},
                       {9,
                        {{"list", QVariantList{QVariant::fromValue(
                                      OperationModeInfo(OperationModeCosRectTest, "Wavora", 5))}}}}}
            << "voltageRangeLabel"
            << "2000 .. 38000[V]";
        QTest::newRow("documents received and the context")
            << Reports{{1008, {{"json", state}}}, {1009, {{"json", start}}}} << "textJsonCurrent"
            << QString::fromUtf8(start);
    }

    void debugPageMadeLaterShowsTheReports()
    {
        QFETCH(Reports, reports);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        ReportingVan device;
        QWidget hostBefore;
        QWidget* before = build(device, 8, hostBefore);
        for (const QPair<int, QVariantHash>& report : reports)
            device.report(report.first, report.second);
        // Makes sure that the first page really shows the report. Without this, two pages that
        // both show nothing would count as equal.
        QTRY_COMPARE_WITH_TIMEOUT(text(before, qPrintable(field)), expected, Timeout);
        QWidget hostAfter;
        QWidget* after = build(device, 8, hostAfter);
        // Polled, since a page may fill some views only when the event loop runs. All fields and
        // lists are compared here, not just the one named in the row.
        QTRY_COMPARE_WITH_TIMEOUT(shown(after), shown(before), Timeout);
    }

    // Prepare, Read and the target voltage reach the van through the device.
    void debugPageDrivesTheVan()
    {
        Van van(scenario("CosRectTest"));
        QVERIFY(van.open());
        QWidget host;
        auto* page = qobject_cast<VrJson::DebugWidget*>(build(van.device, 8, host));
        auto* modes = child<QComboBox>(page, "operationModeComboBox");
        // Selecting the mode on the device makes its limits the prepared ones; the van's report
        // of it fills the page's mode list.
        van.device.setParameterValue(
            HvSourcesBase::ParamOperationModeInfo,
            QVariant::fromValue(OperationModeInfo(OperationModeCosRectTest, "Wavora", 5)));
        QVERIFY(waitFor([&] { return van.device.voltageRange().second > 0.0; }));
        QVERIFY(van.control(QStringLiteral(
            R"(send {"ModeInfo":{"HvDevice":"Wavora","Mode":"CosRectTest","TimeControlled":true,"Voltage":{"Min":1000,"Max":36000,"Stepsize":1},"Time":{"Min":60,"Max":5400,"Stepsize":1}}})")));
        QTRY_VERIFY_WITH_TIMEOUT(modes->count() > 0, Timeout);
        int index = -1;
        for (int i = 0; i < modes->count(); ++i) {
            // The entry is found by the record stored with it. The visible text would be less
            // sure, as the page adds a suffix to the name.
            const OperationModeInfo mode = modes->itemData(i).value<OperationModeInfo>();
            if (mode.operationMode() == OperationModeCosRectTest &&
                mode.deviceModeName() == "Wavora")
                index = i;
        }
        QVERIFY(index >= 0);
        modes->setCurrentIndex(index);
        QTest::mouseClick(child<QRadioButton>(page, "timeRadioButton"), Qt::LeftButton);
        auto* minutes = child<QLineEdit>(page, "timeLineEdit");
        minutes->selectAll();
        // The field takes minutes while the van gets seconds: 5 becomes 300. In the same way the
        // 15 kV typed below become 15000 V.
        QTest::keyClicks(minutes, QStringLiteral("5"));
        auto* target = child<QLineEdit>(page, "targetVoltageLineEdit");
        target->selectAll();
        QTest::keyClicks(target, QStringLiteral("15"));
        QTest::mouseClick(child<QPushButton>(page, "preparePushButton"), Qt::LeftButton);
        // Looks through all documents the van has received, since others may come before or after
        // the one that starts the test. Mode, time and voltage have to match in the same document.
        QVERIFY(waitFor([&] {
            for (const QJsonObject& doc : documents(van.peer)) {
                const QJsonObject start = doc.value("do Start").toObject();
                if (start.value("Mode").toString() == QLatin1String("CosRectTest") &&
                    start.value("Time").toInt() == 300 &&
                    start.value("Voltage").toObject().value("Value").toDouble() == 15000.0)
                    return true;
            }
            return false;
        }));
        // The view shows the last document sent. A state request may already have replaced the
        // start by the time it is read, so either one is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(text(page, "textToServer").contains("do Start") ||
                                     text(page, "textToServer").contains("get DeviceState"),
                                 Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(text(page, "languageVersionLabel"), QStringLiteral("0"), Timeout);
        QTest::mouseClick(child<QPushButton>(page, "dischargePushButton"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return receivedDocument(van.peer, json(R"({"do HvOff":null})")); }));

        // A document read in is handled as if the van had sent it.
        QTRY_VERIFY_WITH_TIMEOUT(van.device.currentStatusFlags() == StatusFlags(), Timeout);
        // The wait above lets the device drop all status flags first, so that reports from the
        // discharge do not mix with the document entered here.
        auto* fromServer = child<QPlainTextEdit>(page, "textFromServer");
        fromServer->setPlainText(
            R"({"DeviceState":{"HvDevice":"Wavora","Mode":"Sinus","State":"ReadyForStart"}})");
        QTest::mouseClick(child<QPushButton>(page, "btnJsonFromServer"), Qt::LeftButton);
        // The "ReadyForStart" of the document appears in the log with the prefix "HvDevice", so it
        // has passed through the device's handling and was not just copied.
        QTRY_VERIFY_WITH_TIMEOUT(
            text(page, "statesLogPlainTextEdit").contains("Vr state HvDeviceReadyForStart"),
            Timeout);
        // The van was set up with CosRectTest, so "Sinus" in the merged view comes from the
        // document entered by hand.
        QTRY_VERIFY_WITH_TIMEOUT(text(page, "textJsonCurrent").contains("\"Sinus\""), Timeout);
    }

    // Pages that outlive their device do nothing when used.
    void pagesOutliveTheDevice()
    {
        PeerProcess peer(script(), {{QStringLiteral("transport"), QStringLiteral("raw")}});
        QVERIFY(peer.start());
        // Made with new so that the test can delete it while the peer and the three pages live on.
        auto* device = new Device;
        device->setSettings({{QStringLiteral("ConnectionString"), "raw:" + peer.address()}});
        device->open();
        QVERIFY(waitFor([&] { return device->openState() == 2; }));
        QWidget host;
        QWidget* pages[] = {build(*device, 2, host), build(*device, 1, host),
                            build(*device, 8, host)};
        delete device;
        // Waits until the peer has noted two events, so that the end of the connection does not
        // fall into the counts compared afterwards.
        QVERIFY(waitFor([&] { return entries(peer, QStringLiteral("event")).size() == 2; }));
        const int received = documents(peer).size();
        for (QWidget* page : pages) {
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                // The host is never shown, so isVisible() would be false for every button.
                // isVisibleTo() asks whether the button would be seen if the page were shown.
                if (button->isEnabled() && button->isVisibleTo(page))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        // Leaves time for a request sent by mistake to reach the peer. The unchanged event count
        // then shows that no button opened a connection either.
        QTest::qWait(300);
        QCOMPARE(documents(peer).size(), received);
        QCOMPARE(entries(peer, QStringLiteral("event")).size(), 2);
    }

private:
    // The van starts ready, in the given mode and under the device name that the tests use in
    // their mode records. The short step times keep the runs quick.
    static QJsonObject scenario(const char* mode)
    {
        return {{QStringLiteral("state"), QJsonObject{{"HvDevice", "Wavora"},
                                                      {"Mode", QLatin1String(mode)},
                                                      {"State", "ReadyForStart"}}},
                {QStringLiteral("step_ms"), 50},
                {QStringLiteral("measuring_ms"), 50}};
    }
};

// The pages are widgets, so the tests need a QApplication and not just a core application.
CORVANE_TEST_MAIN_WITH(QApplication, TestVerrunJsonPages)
#include "tst_verrunjsonpages.moc"
