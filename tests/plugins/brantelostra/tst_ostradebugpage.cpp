// The Ostra device's debug page as a service user works it: the inspect events in their labels,
// the LON trace with its filters and its bound, the manual commands with what they hand the
// handler, a page without a device or outliving it, and the page against the source peer, where
// the commands must reach the source.

#include "ostrapeer.h"
#include "recordinghandler.h"

#include "brantelostra.h"
#include "ostradebugwidget.h"
#include "protocolhandler.h"

#include "common/hvsource/testduration.h"
#include "core/corecontext.h"
#include "devices/operationmodeinfo.h"
#include "guitestenvironment.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/toolbutton.h"
#include "uitestsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The log text LogWatch looks for in the tests of a page without a device. Both expect a count of
// zero: a control without a device must not even try to call a handler.
const char* const NoHandler = "Can't invoke method inspectRequest()!";

// A device on a recording handler with its debug page made by createWidget(4), shown.
struct Page
{
    // The factory has to be set before initialize(), because the handler is fetched from the
    // device right after it. The cast holds since this factory makes nothing but RecordingHandler.
    // createWidget() puts the page into the window's layout, from where it is found by its type.
    Page()
    {
        device = std::make_unique<BrantelOstra>();
        device->setHandlerFactory([] { return new RecordingHandler; });
        device->initialize();
        handler = static_cast<RecordingHandler*>(device->protocolHandler());
        auto* layout = new QVBoxLayout(&window);
        device->createWidget(4, layout);
        page = window.findChild<Ostra::DebugWidget*>();
        window.resize(1100, 800);
        window.show();
    }
    // Shuts the device down before the members are destroyed. They go in reverse order of
    // declaration, so the device is deleted while the window and its page still exist: every test
    // using this struct also ends with a page outliving its device.
    ~Page()
    {
        if (device)
            device->shutdown();
    }
    QString label(const char* name) const { return named<QLabel>(page, name)->text(); }
    QLineEdit* edit(const char* name) const { return named<QLineEdit>(page, name); }
    QPlainTextEdit* log(const char* name) const { return named<QPlainTextEdit>(page, name); }
    // Looks the button up as QAbstractButton, so push buttons, tool buttons, check boxes and radio
    // buttons are all clicked the same way, by their object names.
    void click(const char* name) const
    {
        auto* button = named<QAbstractButton>(page, name);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // The handler's inspect requests, waited for until there are at least that many.
    QList<QPair<int, QVariantHash>> requests(int atLeast) const
    {
        // The handler records in its worker thread, so a click's request may come later than the
        // click returns. A timeout is not reported here: the list is returned as it stands, and
        // the caller's comparison then shows which requests are absent. Surplus requests are
        // returned as well, so they fail that comparison too.
        const bool came =
            QTest::qWaitFor([&] { return handler->inspectRequests().size() >= atLeast; }, 5000);
        Q_UNUSED(came)
        return handler->inspectRequests();
    }
    // Gives the page its operation modes as the device would, by emitting the device's own signal.
    // The numbers become OperationModeInfo values in the order given, which is also the order the
    // combo box is expected to show.
    void modes(const QList<int>& list) const
    {
        QVariantList infos;
        for (int mode : list)
            infos << QVariant::fromValue(OperationModeInfo(mode));
        emit device->inspectEvent(InspectEventOstraModeList, {{"list", infos}});
    }

    QWidget window;
    std::unique_ptr<BrantelOstra> device;
    RecordingHandler* handler = nullptr;
    Ostra::DebugWidget* page = nullptr;
};

QStringList lines(const QPlainTextEdit* view)
{
    // Skipping empty parts makes an empty log an empty list; a plain split would return one empty
    // string and the size checks would count a line that is not there.
    return view->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every value label's text, in a fixed order.
QStringList valueTexts(const QWidget* page)
{
    // Used to compare the whole page before and after an event, so a value written into the wrong
    // label is noticed as well as one written into its own.
    QStringList texts;
    for (const char* name :
         {"connectionLabel", "statusLabel", "socketStateLabel", "socketErrorLabel", "modelLabel",
          "versionLabel", "languageVersionLabel", "voltageRangeLabel", "currentRangeLabel",
          "timeLabel", "ostraStateLabel", "voltageLabel", "currentLabel",
          "remainingTestDurationLabel"})
        texts << named<QLabel>(page, name)->text();
    return texts;
}

} // namespace

// Every test builds its own page, so none depends on what another left behind. All but the last
// work with recording handlers and check what the page shows and what it hands over; the last puts
// the plugin's real ProtocolHandler between the page and a peer process and checks what arrives
// there.
class OstraDebugPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eventsInTheirLabels_data();
    void eventsInTheirLabels();
    void meanValuesAndUnknownEventsChangeNothing();
    void traceFiltersAndLogs();
    void logsStopAtTheirLimit();
    void manualCommands();
    void prepareSendsTheDurationTheModeTakes();
    void attachingAndOutlivingTheDevice();
    void languageChange();
    void againstTheSourcePeer();
};

// Qt Test runs this once before the other slots. The style sheet has to be in place before a page
// is made, because the trace's font is checked under it.
void OstraDebugPageTest::initTestCase()
{
    CoreContext::registerMetaTypes();
    GuiTest::Environment::applyStyleSheet();
}

void OstraDebugPageTest::eventsInTheirLabels_data()
{
    // Each row is an event number, the hash it carries, the object name of the label it belongs to
    // and the text expected there. The events are written as numbers and not by enumerator, so a
    // renumbered enumeration shows up here as a failing row.
    QTest::addColumn<int>("event");
    QTest::addColumn<QVariantHash>("hash");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("voltage range")
        << 8 << QVariantHash{{"min", 20000.0}, {"max", 60000.0}} << "voltageRangeLabel"
        << "20000 .. 60000[V]";
    QTest::newRow("current range")
        << 9 << QVariantHash{{"min", 0.0}, {"max", 0.007}} << "currentRangeLabel"
        << "0 .. 0.007[A]";
    // Hours, minutes and seconds of the range are shown without leading zeros: five minutes past
    // zero reads 0:5:0. The remaining time further down is padded instead, as 00:04:30.
    QTest::newRow("time range") << 10 << QVariantHash{{"min", QTime(0, 5)}, {"max", QTime(1, 30)}}
                                << "timeLabel"
                                << "0:5:0 .. 1:30:0";
    QTest::newRow("version") << 6 << QVariantHash{{"major", 2}, {"minor", 50}} << "versionLabel"
                             << "2.50";
    // A hash without a minor number reads as minor 0, so major 3 alone gives 3.0. The language
    // version below has no such part and shows the major number by itself.
    QTest::newRow("version without minor") << 6 << QVariantHash{{"major", 3}} << "versionLabel"
                                           << "3.0";
    QTest::newRow("language version") << 7 << QVariantHash{{"major", 1}} << "languageVersionLabel"
                                      << "1";
    // Values are shown with six significant digits, so 1234567 V is rounded and changes to
    // exponent form, 1.23457e+06.
    QTest::newRow("voltage, six digits")
        << 12 << QVariantHash{{"voltage", 1234567.0}} << "voltageLabel"
        << "1.23457e+06[V]";
    QTest::newRow("current") << 13 << QVariantHash{{"current", 0.0015}} << "currentLabel"
                             << "0.0015[A]";
    // The remaining duration travels as a TestDuration, which holds either a time or a number of
    // shots; this row and the next cover both.
    QTest::newRow("remaining time")
        << 16 << QVariantHash{{"remaining", QVariant::fromValue(TestDuration(QTime(0, 4, 30)))}}
        << "remainingTestDurationLabel"
        << "00:04:30";
    QTest::newRow("remaining shots")
        << 16 << QVariantHash{{"remaining", QVariant::fromValue(TestDuration(7))}}
        << "remainingTestDurationLabel"
        << "7";
    // A plain integer is not a TestDuration, although it could be read as a number. The label then
    // shows a dash and not 12.
    QTest::newRow("remaining without a duration")
        << 16 << QVariantHash{{"remaining", 12}} << "remainingTestDurationLabel"
        << "-";
    QTest::newRow("socket state") << 0 << QVariantHash{{"text", "ConnectedState"}}
                                  << "socketStateLabel"
                                  << "ConnectedState";
    QTest::newRow("socket error") << 1 << QVariantHash{{"text", "Connection refused"}}
                                  << "socketErrorLabel"
                                  << "Connection refused";
    // A device text is shown as it came, markup included.
    QTest::newRow("state as plain text")
        << 4 << QVariantHash{{"text", "<b>st_active</b>"}} << "ostraStateLabel"
        << "<b>st_active</b>";
    QTest::newRow("model") << 5 << QVariantHash{{"text", "Ostra 40"}} << "modelLabel"
                           << "Ostra 40";
    QTest::newRow("status") << 17 << QVariantHash{{"text", "Ready, Hv"}} << "statusLabel"
                            << "Ready, Hv";
}

void OstraDebugPageTest::eventsInTheirLabels()
{
    QFETCH(int, event);
    QFETCH(QVariantHash, hash);
    QFETCH(QString, label);
    QFETCH(QString, text);
    Page page;
    // Through the handler's signal, which the device relays from the handler's thread.
    emit page.handler->inspectEvent(event, hash);
    auto* shown = named<QLabel>(page.page, qPrintable(label));
    // Waits for the text, as the event takes the way through the device before it reaches the
    // page.
    QTRY_COMPARE_WITH_TIMEOUT(shown->text(), text, 5000);
    // QLabel::text() returns the string as it was set even when the label renders it as rich text.
    // The comparison above would therefore pass with markup interpreted; only the format tells
    // that the tags are shown literally.
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    // The voltage range has a second effect: its minimum becomes the target voltage, converted
    // from V to kV. With a minimum of 20000 V the field reads 20.
    if (event == InspectEventOstraVoltageRange)
        QCOMPARE(page.edit("targetVoltageLineEdit")->text(), QStringLiteral("20"));
}

void OstraDebugPageTest::meanValuesAndUnknownEventsChangeNothing()
{
    Page page;
    // Puts a real value on the page first, so there is something a mean value could overwrite.
    emit page.device->inspectEvent(12, {{"voltage", 3000.0}});
    const QStringList before = valueTexts(page.page);
    // The hash carries the value and a text together, so the event would be noticed whichever of
    // the two keys the page took from it.
    emit page.device->inspectEvent(14, {{"voltage", 1.0}, {"text", "x"}});
    emit page.device->inspectEvent(15, {{"current", 1.0}, {"text", "x"}});
    // Number 18 has no row in the label table above and stands for an event the page does not
    // know.
    emit page.device->inspectEvent(18, {{"text", "x"}});
    QCOMPARE(valueTexts(page.page), before);
    QCOMPARE(page.label("voltageLabel"), QStringLiteral("3000[V]"));
}

void OstraDebugPageTest::traceFiltersAndLogs()
{
    Page page;
    QPlainTextEdit* trace = page.log("logTextEdit");
    QPlainTextEdit* signalLog = page.log("signalsLogPlainTextEdit");
    // The trace is fixed-pitch and small under the program's style sheet, whatever stands in
    // for Courier New.
    QVERIFY2(QFontInfo(trace->font()).fixedPitch(),
             qPrintable(QFontInfo(trace->font()).family() + " for " + trace->font().family()));
    QCOMPARE(trace->font().pointSize(), 6);
    QVERIFY(trace->isReadOnly());
    // The handler's long lines wrap at the view's width: read whole, one block each, without
    // scrolling sideways.
    const QString longText = QStringLiteral("xe_requ_ok(2) [xrnum = xr_clear, etype = et_none, "
                                            "ecode = ec_none]")
                                 .repeated(4);
    emit page.device->inspectEvent(InspectEventOstraLonTrace, {{"text", longText}});
    QTRY_VERIFY(trace->toPlainText().endsWith(longText));
    QCOMPARE(trace->blockCount(), 1);
    // The precondition of the wrapping check: if the text fitted into the view, the missing scroll
    // bar would prove nothing.
    QVERIFY(trace->fontMetrics().horizontalAdvance(longText) > trace->viewport()->width());
    // Lets pending layout and paint events run before the scroll bar and the block's height are
    // read.
    QApplication::processEvents();
    QVERIFY(!trace->horizontalScrollBar()->isVisible());
    // The text is still one block, so a height of more than one and a half lines means that this
    // block was broken into at least two lines.
    QVERIFY(trace->document()
                ->documentLayout()
                ->blockBoundingRect(trace->document()->firstBlock())
                .height() > 1.5 * trace->fontMetrics().lineSpacing());

    // One text for each case: the first two belong to the watch filter, the third to the measured
    // data filter, and the last to neither, which is what feed() relies on.
    const QStringList texts{"NVD_WATCH [netst = 4]", "NVD_ALIVE_X [count = 3]",
                            "NVD_MDATA [hv_actval = 300]", "NVD_PDM_TO_VLF xr_poll(14)"};
    // Refills the trace under the filters set at the moment and returns the lines that got
    // through, without their time stamps. It may be called again and again because it clears the
    // log first.
    auto feed = [&] {
        trace->clear();
        for (const QString& text : texts)
            emit page.device->inspectEvent(InspectEventOstraLonTrace, {{"text", text}});
        // The last text passes every filter: once it shows, the others have been written.
        const bool written =
            QTest::qWaitFor([&] { return trace->toPlainText().endsWith(texts.last()); }, 5000);
        Q_UNUSED(written)
        QStringList kept;
        // Takes everything behind the first "]: ", so a line such as "[12:00:00.000]: NVD_WATCH
        // [netst = 4]" gives "NVD_WATCH [netst = 4]", with the brackets of the text itself kept.
        for (const QString& line : lines(trace))
            kept << line.section(QStringLiteral("]: "), 1);
        return kept;
    };
    QCOMPARE(feed(), texts);
    // The stamp is the time of day with milliseconds, in brackets, directly followed by a colon, a
    // space and the text.
    const QRegularExpression form(
        QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]: NVD_WATCH"));
    QVERIFY2(form.match(lines(trace).first()).hasMatch(), qPrintable(lines(trace).first()));

    page.click("filterWatchCheckBox");
    QVERIFY(named<CheckBox>(page.page, "filterWatchCheckBox")->isChecked());
    // The watch filter takes away two kinds of line, NVD_WATCH and NVD_ALIVE_X; measured data and
    // requests stay.
    QCOMPARE(feed(), (QStringList{texts.at(2), texts.at(3)}));
    // Both filters are on now and work together, leaving the request alone. The next click
    // switches the watch filter off again, which brings back the first two texts while the
    // measured data stay hidden.
    page.click("filterMdataCheckBox");
    QCOMPARE(feed(), (QStringList{texts.at(3)}));
    page.click("filterWatchCheckBox");
    QCOMPARE(feed(), (QStringList{texts.at(0), texts.at(1), texts.at(3)}));

    // The signal log takes every line, filters or not.
    emit page.device->inspectEvent(InspectEventOstraSignal, {{"text", "NVD_MDATA signal"}});
    // The measured data filter is still checked here, and the text begins with NVD_MDATA on
    // purpose: it would be dropped if the filter applied to this log.
    QVERIFY(signalLog->toPlainText().endsWith(QStringLiteral("]: NVD_MDATA signal")));
    // Each tab's "Clear" empties its own log.
    page.click("pushButton");
    QVERIFY(trace->toPlainText().isEmpty());
    QVERIFY(!signalLog->toPlainText().isEmpty());
    // The second log's button lies on the other tab, which has to be in front for the mouse click
    // to reach a visible button.
    named<QTabWidget>(page.page, "tabWidget")->setCurrentIndex(1);
    page.click("clearSignalsLogPushButton");
    QVERIFY(signalLog->toPlainText().isEmpty());
}

// The numbers the log's lines carry, in the order shown; -1 for a line of another form.
QList<int> numbersShown(const QPlainTextEdit* view)
{
    // Walks the document's blocks and not the split text, so an empty line is counted too. It has
    // no number and gives -1, which breaks the comparison with range().
    QList<int> numbers;
    for (QTextBlock block = view->document()->firstBlock(); block.isValid(); block = block.next()) {
        bool ok = false;
        const int number = block.text().section(QStringLiteral("]: "), 1).toInt(&ok);
        numbers << (ok ? number : -1);
    }
    return numbers;
}

QList<int> range(int first, int count)
{
    // Counts up from the first number: range(50, 3) is 50, 51, 52.
    QList<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers << first + i;
    return numbers;
}

void OstraDebugPageTest::logsStopAtTheirLimit()
{
    Page page;
    const int limit = Ostra::DebugWidget::logLineLimit;
    // Fixes the limit itself, since the rest of the test is computed from it and would pass with
    // another value.
    QCOMPARE(limit, 10000);
    QPlainTextEdit* trace = page.log("logTextEdit");
    QPlainTextEdit* signalLog = page.log("signalsLogPlainTextEdit");
    const auto lastShown = [](const QPlainTextEdit* view) {
        return view->document()->lastBlock().text().section(QStringLiteral("]: "), 1);
    };
    // More lines at once than the logs keep: the oldest go, the newest are whole and in order.
    int next = 0;
    // Emits 10050 lines, 0 to 10049, to each log without returning to the event loop in between.
    // With a limit of 10000 the first 50 have to go, so 50 to 10049 remain.
    for (; next < limit + 50; ++next) {
        emit page.device->inspectEvent(InspectEventOstraLonTrace,
                                       {{"text", QString::number(next)}});
        emit page.device->inspectEvent(InspectEventOstraSignal, {{"text", QString::number(next)}});
    }
    // The last number on show means that everything before it has been written or dropped, so the
    // contents can be compared as final.
    QTRY_COMPARE_WITH_TIMEOUT(lastShown(trace), QString::number(next - 1), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(lastShown(signalLog), QString::number(next - 1), 30000);
    QCOMPARE(numbersShown(trace), range(50, limit));
    QCOMPARE(numbersShown(signalLog), range(50, limit));

    // A long run in bursts of many sizes, painted in between: every line shows, in order, and
    // the trace keeps its limit.
    for (int burst = 1; next < 4 * limit; burst = burst % 997 + 13) {
        for (int i = 0; i < burst; ++i, ++next)
            emit page.device->inspectEvent(InspectEventOstraLonTrace,
                                           {{"text", QString::number(next)}});
        QCoreApplication::processEvents();
        // Checked after each burst and not just at the end, so the log may not grow past its limit
        // even for a while.
        QVERIFY(trace->blockCount() <= limit);
    }
    QTRY_COMPARE_WITH_TIMEOUT(lastShown(trace), QString::number(next - 1), 30000);
    QCOMPARE(numbersShown(trace), range(next - limit, limit));

    // "Clear" also forgets the lines still on their way: none comes back after it.
    for (int i = 0; i < 100; ++i)
        emit page.device->inspectEvent(InspectEventOstraLonTrace,
                                       {{"text", QStringLiteral("old")}});
    // Clicked without running the event loop after the hundred lines, so that lines not yet
    // written are still waiting when the log is cleared.
    page.click("pushButton");
    // A line after it comes behind any line still on its way.
    emit page.device->inspectEvent(InspectEventOstraLonTrace, {{"text", QStringLiteral("new")}});
    QTRY_COMPARE(lastShown(trace), QStringLiteral("new"));
    // One block means that "new" stands alone: an old line written after the clearing would have
    // been in front of it.
    QCOMPARE(trace->blockCount(), 1);
}

void OstraDebugPageTest::manualCommands()
{
    Page page;
    // The clicks come in the order of the first four entries of the expected list, which is
    // compared with its order.
    for (const char* name :
         {"dischargePushButton", "pushButton_2", "clearPushButton", "errorPushButton"})
        page.click(name);
    QLineEdit* target = page.edit("targetVoltageLineEdit");
    // Setting the text by program sends nothing: the expected list has no request for 0.5 kV. Each
    // click on a step button moves the field by 1 kV and sends the new value at once; going down
    // from 0.5 gives -0.5, as the page does not stop at zero.
    target->setText(QStringLiteral("0.5"));
    page.click("targetVoltageDecToolButton");
    QCOMPARE(target->text(), QStringLiteral("-0.5"));
    page.click("targetVoltageIncToolButton");
    page.click("targetVoltageIncToolButton");
    QCOMPARE(target->text(), QStringLiteral("1.5"));
    // Typed into the field and confirmed; text that is no number reads as 0.
    target->setFocus();
    // Selects the old text so that the typed one replaces it and is not added to it.
    target->selectAll();
    QTest::keyClicks(target, QStringLiteral("12.25"));
    QTest::keyClick(target, Qt::Key_Return);
    target->selectAll();
    QTest::keyClicks(target, QStringLiteral("abc"));
    QTest::keyClick(target, Qt::Key_Return);

    // The field is in kV and the request in V: 12.25 becomes 12250. Equality with the whole list
    // also rules out a second request for a single click or Return.
    const QList<QPair<int, QVariantHash>> expected{
        {InspectRequestOstraDischarge, {}},
        {InspectRequestOstraPoll, {}},
        {InspectRequestOstraClear, {}},
        {InspectRequestOstraError, {}},
        {InspectRequestOstraSetTargetVoltage, {{"targetVoltage", -500.0}}},
        {InspectRequestOstraSetTargetVoltage, {{"targetVoltage", 500.0}}},
        {InspectRequestOstraSetTargetVoltage, {{"targetVoltage", 1500.0}}},
        {InspectRequestOstraSetTargetVoltage, {{"targetVoltage", 12250.0}}},
        {InspectRequestOstraSetTargetVoltage, {{"targetVoltage", 0.0}}}};
    QCOMPARE(page.requests(expected.size()), expected);

    // "Open" empties both logs before it opens; "Close" closes.
    for (int i = 0; i < 100; ++i) {
        emit page.device->inspectEvent(InspectEventOstraLonTrace, {{"text", "old"}});
        emit page.device->inspectEvent(InspectEventOstraSignal, {{"text", "old"}});
    }
    page.click("openPushButton");
    QVERIFY(page.log("logTextEdit")->toPlainText().isEmpty());
    QVERIFY(page.log("signalsLogPlainTextEdit")->toPlainText().isEmpty());
    // None of the lines still on their way comes after: a line after the opening stands alone.
    for (int event : {InspectEventOstraLonTrace, InspectEventOstraSignal})
        emit page.device->inspectEvent(event, {{"text", "after"}});
    for (const char* name : {"logTextEdit", "signalsLogPlainTextEdit"}) {
        QTRY_VERIFY(page.log(name)->toPlainText().endsWith(QStringLiteral("]: after")));
        QCOMPARE(lines(page.log(name)).size(), 1);
    }
    // The recorded call goes on with the connection string and the interface type, which this test
    // does not set, so it looks for the beginning with its space and not for a whole call as
    // waitForCall() does.
    QTRY_VERIFY_WITH_TIMEOUT(page.handler->calls().join('|').contains(QStringLiteral("open ")),
                             5000);
    // The recording handler answers nothing by itself, so the page stays at this text and never
    // gets to a connected state here.
    QCOMPARE(page.label("connectionLabel"), QStringLiteral("Connecting"));
    page.click("closePushButton");
    QVERIFY(page.handler->waitForCall(QStringLiteral("close")));
}

void OstraDebugPageTest::prepareSendsTheDurationTheModeTakes()
{
    Page page;
    // Nothing to prepare without a mode list.
    page.click("preparePushButton");
    page.modes({OperationModeCosRectTest, OperationModeDacPos, OperationModeCosRect});
    auto* modes = named<ComboBox>(page.page, "operationModeComboBox");
    QStringList entries;
    for (int i = 0; i < modes->count(); ++i)
        entries << modes->itemText(i);
    const QString name5 = OperationModeInfo(OperationModeCosRectTest).name();
    const QString name0 = OperationModeInfo(OperationModeDacPos).name();
    const QString name2 = OperationModeInfo(OperationModeCosRect).name();
    // The suffix tells which duration a mode takes: a time, a shot count, or none for a mode
    // without a suffix. The entries keep the order of the mode list and are not sorted.
    QCOMPARE(entries, (QStringList{name5 + "(time)", name0 + "(shotcount)", name2}));
    // The first mode is selected without any click, so the first "Prepare" below is for mode 5.
    QCOMPARE(modes->currentIndex(), 0);

    page.edit("targetVoltageLineEdit")->setText(QStringLiteral("20"));
    page.edit("timeLineEdit")->setText(QStringLiteral("15"));
    page.edit("shotcountLineEdit")->setText(QStringLiteral("4"));
    // A time-only mode with the shot count checked: neither duration.
    QVERIFY(named<RadioButton>(page.page, "shotcountRadioButton")->isChecked());
    page.click("preparePushButton");
    // The two radio buttons exclude each other: choosing the time takes the mark off the shot
    // count, as the next check confirms.
    page.click("timeRadioButton");
    QVERIFY(!named<RadioButton>(page.page, "shotcountRadioButton")->isChecked());
    page.click("preparePushButton");
    // The time is still chosen from before, but this mode takes a shot count, so the first request
    // for mode 0 has no duration; the second one, after the shot count is chosen, carries 4.
    QVERIFY(clickComboEntry(modes, name0 + "(shotcount)"));
    page.click("preparePushButton");
    page.click("shotcountRadioButton");
    page.click("preparePushButton");
    // The shot count stays chosen for a mode that takes neither duration, so its request again has
    // only the mode and the voltage.
    QVERIFY(clickComboEntry(modes, name2));
    page.click("preparePushButton");

    // A duration that does not fit the mode is left out of the hash altogether and not sent as
    // zero. The first number of each entry is the request itself, the same for all five.
    const QList<QPair<int, QVariantHash>> expected{
        {0, {{"mode", 5}, {"targetVoltage", 20000.0}}},
        {0, {{"mode", 5}, {"targetVoltage", 20000.0}, {"time", 15}}},
        {0, {{"mode", 0}, {"targetVoltage", 20000.0}}},
        {0, {{"mode", 0}, {"targetVoltage", 20000.0}, {"shotcount", 4}}},
        {0, {{"mode", 2}, {"targetVoltage", 20000.0}}}};
    QCOMPARE(page.requests(5), expected);
}

void OstraDebugPageTest::attachingAndOutlivingTheDevice()
{
    // A page without a device: every control does nothing.
    {
        LogWatch sent(QString::fromLatin1(NoHandler));
        Ostra::DebugWidget page;
        page.show();
        // A page that never had a device shows no connection text at all. One whose device has
        // gone reads "Disconnected", as checked at the end of this test.
        QCOMPARE(named<QLabel>(&page, "connectionLabel")->text(), QString());
        auto* target = named<QLineEdit>(&page, "targetVoltageLineEdit");
        target->setText(QStringLiteral("2"));
        for (const char* name :
             {"openPushButton", "closePushButton", "preparePushButton", "dischargePushButton",
              "pushButton_2", "clearPushButton", "errorPushButton", "targetVoltageIncToolButton",
              "targetVoltageDecToolButton"})
            QTest::mouseClick(named<QAbstractButton>(&page, name), Qt::LeftButton);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(target->text(), QStringLiteral("2"));
        QCOMPARE(sent.count(), 0);
    }

    Page first;
    auto second = std::make_unique<BrantelOstra>();
    second->setHandlerFactory([] { return new RecordingHandler; });
    second->initialize();
    auto* secondHandler = static_cast<RecordingHandler*>(second->protocolHandler());
    QCOMPARE(first.label("connectionLabel"), QStringLiteral("Disconnected"));
    // Attached twice: one line per event.
    first.page->setDevice(first.device.get());
    emit first.device->inspectEvent(InspectEventOstraLonTrace, {{"text", "once"}});
    QTRY_VERIFY(!lines(first.log("logTextEdit")).isEmpty());
    // Gives a second copy of the line the chance to arrive before the lines are counted; without
    // this, a double connection could go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(lines(first.log("logTextEdit")).size(), 1);
    // Moved to another device: the first one's events no longer show, commands go to the second.
    first.page->setDevice(second.get());
    emit first.device->inspectEvent(InspectEventOstraModel, {{"text", "first"}});
    emit second->inspectEvent(InspectEventOstraModel, {{"text", "second"}});
    QCOMPARE(first.label("modelLabel"), QStringLiteral("second"));
    first.click("pushButton_2");
    // The recorded form is the request number and the size of its hash: the poll is request 3 and
    // carries nothing.
    QVERIFY(secondHandler->waitForCall(QStringLiteral("inspectRequest 3 0")));
    QVERIFY(first.handler->inspectRequests().isEmpty());

    // The device goes while the page is shown: the page reads disconnected and sends nothing.
    emit second->inspectEvent(
        InspectEventOstraModeList,
        {{"list", QVariantList{QVariant::fromValue(OperationModeInfo(OperationModeCosRectTest))}}});
    QCOMPARE(named<ComboBox>(first.page, "operationModeComboBox")->count(), 1);
    // The device is shut down before it is deleted, as the destructor of Page does it.
    second->shutdown();
    second.reset();
    QCOMPARE(first.label("connectionLabel"), QStringLiteral("Disconnected"));
    // Starts watching only after the device is gone, so messages logged during its shutdown do not
    // count.
    LogWatch sent(QString::fromLatin1(NoHandler));
    auto* target = first.edit("targetVoltageLineEdit");
    target->setText(QStringLiteral("3"));
    for (const char* name :
         {"openPushButton", "closePushButton", "preparePushButton", "dischargePushButton",
          "pushButton_2", "clearPushButton", "errorPushButton", "targetVoltageIncToolButton",
          "targetVoltageDecToolButton"})
        first.click(name);
    QCOMPARE(target->text(), QStringLiteral("3"));
    QCOMPARE(sent.count(), 0);
    // The page does not fall back to the device it showed earlier: the first handler still has no
    // request after all these clicks.
    QVERIFY(first.handler->inspectRequests().isEmpty());
}

void OstraDebugPageTest::languageChange()
{
    MarkingTranslator translator({QStringLiteral("DebugWidget")});
    Page page;
    // The label, the log and the time field get contents different from their initial ones, so the
    // checks after the switch can tell what was reset and what was kept.
    emit page.device->inspectEvent(InspectEventOstraModel, {{"text", "Ostra 60"}});
    emit page.device->inspectEvent(InspectEventOstraLonTrace, {{"text", "kept"}});
    // The line has to be in the log before the language changes, or its survival would not be
    // tested.
    QTRY_COMPARE(lines(page.log("logTextEdit")).size(), 1);
    page.edit("timeLineEdit")->setText(QStringLiteral("9"));
    switchLanguage(&translator, true);
    // Waits for a retranslated button text; from then on the page has handled the language change
    // and the other widgets can be read.
    QTRY_COMPARE_WITH_TIMEOUT(named<PushButton>(page.page, "preparePushButton")->text(),
                              MarkingTranslator::marked("DebugWidget", "Prepare"), 5000);
    QCOMPARE(named<QTabWidget>(page.page, "tabWidget")->tabText(0),
             MarkingTranslator::marked("DebugWidget", "LON"));
    // The switch empties the value labels and puts the time field back from 9 to 1, but the log
    // keeps its line. A value shows again once its next event comes.
    QCOMPARE(page.label("modelLabel"), QString());
    QCOMPARE(page.edit("timeLineEdit")->text(), QStringLiteral("1"));
    QCOMPARE(lines(page.log("logTextEdit")).size(), 1);
    switchLanguage(&translator, false);
    QTRY_COMPARE_WITH_TIMEOUT(named<PushButton>(page.page, "preparePushButton")->text(),
                              QStringLiteral("Prepare"), 5000);
    QCOMPARE(page.edit("timeLineEdit")->text(), QStringLiteral("1"));
}

void OstraDebugPageTest::againstTheSourcePeer()
{
    using namespace OstraPeer;
    PeerProcess peer(Script, scenario({}), 90);
    QVERIFY(peer.start());
    BrantelOstra device;
    // Read after the peer has started and captured by value, so the factory does not depend on the
    // peer object when the device calls it.
    const quint16 port = peer.port();
    device.setHandlerFactory([port] {
        auto* handler = new ProtocolHandler;
        handler->setLinkFactory(linksTo(port));
        return handler;
    });
    // Settings and factory are both in place before initialize(). The address carries no port; the
    // link factory directs the links to the peer's.
    device.setSettings({{QStringLiteral("LonConnectionString"), QStringLiteral("127.0.0.1")},
                        {QStringLiteral("LonInterface"), 3}});
    QVERIFY(device.initialize());
    // Declared after the device and so destroyed before it, the reverse of the order in Page: here
    // the page goes first.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    device.createWidget(4, layout);
    auto* page = window.findChild<Ostra::DebugWidget*>();
    QVERIFY(page);
    window.resize(1100, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto text = [page](const char* name) { return named<QLabel>(page, name)->text(); };
    auto click = [page](const char* name) {
        auto* button = named<QAbstractButton>(page, name);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    };

    click("openPushButton");
    QTRY_COMPARE_WITH_TIMEOUT(text("connectionLabel"), QStringLiteral("Connected"), ConnectTimeout);
    // What the source reported at the opening, in the operator's units.
    QTRY_VERIFY_WITH_TIMEOUT(!text("voltageRangeLabel").isEmpty(), Timeout);
    const QRegularExpression range(QStringLiteral("^(\\d+) \\.\\. (\\d+)\\[V\\]$"));
    const auto volts = range.match(text("voltageRangeLabel"));
    QVERIFY2(volts.hasMatch(), qPrintable(text("voltageRangeLabel")));
    // The minimum is the peer's fixed 3 kV, while the maximum is only bounded: above the minimum
    // and at most 60 kV.
    QCOMPARE(volts.captured(1).toInt(), 3000);
    QVERIFY(volts.captured(2).toInt() > 3000 && volts.captured(2).toInt() <= 60000);
    // The current begins at 0 and ends below 1 A, whatever the exact value is.
    QVERIFY2(QRegularExpression(QStringLiteral("^0 \\.\\. 0\\.\\d+\\[A\\]$"))
                 .match(text("currentRangeLabel"))
                 .hasMatch(),
             qPrintable(text("currentRangeLabel")));
    QVERIFY2(text("timeLabel").contains(QStringLiteral(" .. ")), qPrintable(text("timeLabel")));
    QCOMPARE(text("versionLabel"), QStringLiteral("2.50"));
    QVERIFY(!text("modelLabel").isEmpty());
    // The reported minimum of 3000 V has also been taken over into the target field, as 3 kV.
    QCOMPARE(page->findChild<QLineEdit*>("targetVoltageLineEdit")->text(), QStringLiteral("3"));
    // The trace shows the source's watches.
    auto* trace = named<QPlainTextEdit>(page, "logTextEdit");
    QTRY_VERIFY_WITH_TIMEOUT(trace->toPlainText().contains(QStringLiteral("NVD_WATCH")), Timeout);
    auto* modes = named<ComboBox>(page, "operationModeComboBox");
    QVERIFY(modes->count() > 1);

    // "Prepare" in mode 5 with -2 kV: the handler holds it to the range's minimum of 3 kV.
    int mode5 = -1;
    // Looks for the mode in the item's data and not in its text, which is a translated name with a
    // suffix. Staying at -1 means that the source did not offer the mode.
    for (int i = 0; i < modes->count(); ++i)
        if (modes->itemData(i).value<OperationModeInfo>().operationMode() ==
            OperationModeCosRectTest)
            mode5 = i;
    QVERIFY2(mode5 >= 0, "the source offers mode 5");
    QVERIFY(clickComboEntry(modes, modes->itemText(mode5)));
    auto* target = named<QLineEdit>(page, "targetVoltageLineEdit");
    target->setText(QStringLiteral("-2"));
    // The mode is one of a test time: the time, one minute.
    click("timeRadioButton");
    click("preparePushButton");
    QTRY_VERIFY_WITH_TIMEOUT(firstRequest(peer, ProtocolDefinitions::xr_prep) >= 0, Timeout);
    // The peer records a request with its bytes as a hexadecimal string. The request has eight
    // bytes, and the one at index 4 is the voltage: 3 and not the -2 typed in.
    const QJsonObject prep = peer.records().at(firstRequest(peer, ProtocolDefinitions::xr_prep));
    const QByteArray bytes = QByteArray::fromHex(prep.value("hex").toString().toLatin1());
    QCOMPARE(bytes.size(), 8);
    QCOMPARE(int(quint8(bytes.at(4))), 3); // pvolt in kV
    QVERIFY2(layoutErrors(peer).isEmpty(), qPrintable(layoutErrors(peer).join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(!text("ostraStateLabel").isEmpty(), Timeout);

    // Discharge, poll and the error request reach the source.
    click("dischargePushButton");
    QTRY_VERIFY_WITH_TIMEOUT(requestCodes(peer).contains(ProtocolDefinitions::xr_hvdis), Timeout);
    click("pushButton_2");
    QTRY_VERIFY_WITH_TIMEOUT(requestCodes(peer).contains(ProtocolDefinitions::xr_poll), Timeout);
    // The page's error request reaches the source under the code xr_test, not under a name of its
    // own.
    click("errorPushButton");
    QTRY_VERIFY_WITH_TIMEOUT(requestCodes(peer).contains(ProtocolDefinitions::xr_test), Timeout);
    saveTestImage(grabImage(&window), QStringLiteral("ostra-debug-page.png"));

    click("closePushButton");
    QTRY_COMPARE_WITH_TIMEOUT(text("connectionLabel"), QStringLiteral("Disconnected"), Timeout);
    // Checks the result, so a shutdown that did not succeed fails the test and is not left to the
    // destructor.
    QVERIFY(device.shutdown());
}

QTEST_MAIN(OstraDebugPageTest)
#include "tst_ostradebugpage.moc"
