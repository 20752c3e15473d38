/*
 * Checks the ready-made message boxes of the kit: their texts, icons, buttons and default button,
 * and the answer each gives when run modally. A table holds one factory per box, and a single test
 * walks through it; the remaining tests cover what does not fit a row, such as button order,
 * stored settings and translation. Modal runs block in exec(), so the key press or click that ends
 * them is queued on a timer beforehand. Two things outlive a single test: the global
 * configuration, which the report test resets, and the exit box's title, which is fixed when that
 * box is first made.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/messageboxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

using BoxFactory = std::function<QSharedPointer<QMessageBox>()>;
// Makes the factory type storable in a QVariant, which a test data column needs. Rows hold a
// function and not a box, so a box is created only when its row runs.
Q_DECLARE_METATYPE(BoxFactory)

namespace {

// Runs the box modally and presses Enter on it; the answer is the button that took it.
int answerWithEnter(QMessageBox* box)
{
    // The timer has to be set before exec(), which returns only once the box is closed; the box's
    // own event loop then fires it. Passing the box as context drops the call if the box is
    // destroyed first. The wait inside covers the case that the timer fires before the box is
    // visible.
    QTimer::singleShot(0, box, [box] {
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 5000);
        QTest::keyClick(box, Qt::Key_Return);
    });
    return box->exec();
}

} // namespace

// Slots run in the order declared here, so boxes() has made every box once, in the untranslated
// language, before exitBoxTranslatesOnce() runs.
class TestMessageBoxes : public QObject
{
    Q_OBJECT
private slots:
    void boxes_data();
    void boxes();
    void startNewMeasurementButtonsInOrder();
    void nextRoutineStepText();
    void routineEndedTexts();
    void switchToReportStoresAtTheTick();
    void exitBoxTranslatesOnce();
};

void TestMessageBoxes::boxes_data()
{
    // Enum values are kept as int, so the columns need no further type registration. NoButton in
    // defaultButton means that the box sets no default, and -1 in enterAnswer means that Enter is
    // not tried on it.
    QTest::addColumn<BoxFactory>("make");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("enterAnswer");
    // Every box is modal; the switch-to-report box is left as Qt makes a message box, which
    // is modal too.
    QTest::addColumn<bool>("modal");

    const int yesNo = QMessageBox::Yes | QMessageBox::No;
    QTest::newRow("switch to report")
        << BoxFactory([] { return makeSwitchToReportBox(nullptr); }) << int(QMessageBox::Question)
        << "Measurement Task loaded"
        << "<b>Do you want to switch to the \"Report\" view?</b>" << yesNo << int(QMessageBox::Yes)
        << int(QMessageBox::Yes) << true;
    // Boxes that delete, remove or discard something and set a default use No, so a hasty Enter
    // changes nothing. The report box above, which loses nothing, defaults to Yes.
    QTest::newRow("delete cable type") << BoxFactory([] { return makeDeleteCableTypeBox(nullptr); })
                                       << int(QMessageBox::Question) << "Delete Cable Type?"
                                       << "Do you want to delete this cable type?" << yesNo
                                       << int(QMessageBox::No) << int(QMessageBox::No) << true;
    QTest::newRow("remove device") << BoxFactory([] { return makeRemoveDeviceBox(nullptr); })
                                   << int(QMessageBox::Question) << "Remove Device?"
                                   << "Do you really want to remove the selected device?" << yesNo
                                   << int(QMessageBox::No) << int(QMessageBox::No) << true;
    // No default of its own: Qt picks one, the box sets none.
    QTest::newRow("delete joint type") << BoxFactory([] { return makeDeleteJointTypeBox(nullptr); })
                                       << int(QMessageBox::Question) << "Delete Joint Type?"
                                       << "Do you want to delete this joint type?" << yesNo
                                       << int(QMessageBox::NoButton) << -1 << true;
    QTest::newRow("exit measurement")
        << BoxFactory([] { return makeExitMeasurementBox(nullptr); }) << int(QMessageBox::Question)
        << "Exit Measurement Mode?"
        << "Measurement not saved! Do you really want to exit?" << yesNo << int(QMessageBox::No)
        << int(QMessageBox::No) << true;
    QTest::newRow("start new measurement")
        << BoxFactory([] { return makeStartNewMeasurementBox(nullptr); })
        << int(QMessageBox::Question) << "Start New Measurement?"
        << "Measurement not saved! Do you really want to start another measurement?"
        << int(QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No) << int(QMessageBox::No)
        << int(QMessageBox::No) << true;
    // Sets no default button, yet Enter must still answer Ok, the only button there is. The text
    // for the argument true is checked in routineEndedTexts().
    QTest::newRow("routine ended")
        << BoxFactory([] { return makeRoutineEndedBox(false, nullptr); })
        << int(QMessageBox::Information) << "Routine has ended!"
        << "Start another measurement to identify and save the PDEV." << int(QMessageBox::Ok)
        << int(QMessageBox::NoButton) << int(QMessageBox::Ok) << true;
    // The single step line follows the question after a blank line, with \r\n as the line break.
    QTest::newRow("next routine step")
        << BoxFactory([] {
               return makeNextRoutineStepBox({QStringLiteral("1 kV")}, QStringLiteral("PDIV"),
                                             nullptr);
           })
        << int(QMessageBox::Question) << "Next step of test routine"
        << "Do you want to perform a PDIV measurement using the recommended voltage?\r\n\r\n1 kV"
        << yesNo << int(QMessageBox::Yes) << int(QMessageBox::Yes) << true;
    QTest::newRow("adjust threshold")
        << BoxFactory([] { return makeAdjustThresholdBox(nullptr); }) << int(QMessageBox::Question)
        << "Adjust localization threshold!"
        << "Make sure to adjust localization threshold!" << int(QMessageBox::Ok)
        << int(QMessageBox::NoButton) << int(QMessageBox::Ok) << true;
}

void TestMessageBoxes::boxes()
{
    QFETCH(BoxFactory, make);
    QFETCH(int, icon);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, enterAnswer);
    QFETCH(bool, modal);

    QSharedPointer<QMessageBox> box = make();
    QVERIFY(box);
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->text(), text);
    QCOMPARE(int(box->standardButtons()), buttons);
    QCOMPARE(box->isModal(), modal);
    QVERIFY(box->windowFlags().testFlag(Qt::Dialog));
    QVERIFY(box->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    // Boxes with only an Ok button return null here, so the text is checked just where the button
    // exists.
    if (QAbstractButton* yes = box->button(QMessageBox::Yes))
        QCOMPARE(yes->text(), QStringLiteral("Yes"));
    if (QAbstractButton* no = box->button(QMessageBox::No))
        QCOMPARE(no->text(), QStringLiteral("No"));
    // defaultButton() reports only a button that was set explicitly. It is null for a box without
    // one, even though Qt still lets some button react to Enter.
    const QPushButton* own = box->defaultButton();
    if (defaultButton == QMessageBox::NoButton)
        QVERIFY(!own);
    else
        QCOMPARE(own, box->button(QMessageBox::StandardButton(defaultButton)));
    if (enterAnswer >= 0)
        QCOMPARE(answerWithEnter(box.data()), enterAnswer);
}

void TestMessageBoxes::startNewMeasurementButtonsInOrder()
{
    auto box = makeStartNewMeasurementBox(nullptr);
    QCOMPARE(box->button(QMessageBox::YesToAll)->text(), QStringLiteral("Yes, Always"));
    box->show();
    // The x positions below are meaningful only once the shown box has laid out its buttons.
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    // Qt's own order of the buttons (the platform's button layout) is kept: Yes before
    // "Yes, Always", both before No.
    const int yes = box->button(QMessageBox::Yes)->x();
    const int always = box->button(QMessageBox::YesToAll)->x();
    const int no = box->button(QMessageBox::No)->x();
    QVERIFY(yes < always);
    // With Yes left of "Yes, Always" already checked, No may stand to the right of both or to the
    // left of both, depending on the platform. What fails is No between the two.
    QVERIFY(always < no || no < yes);
    box->hide();
    // Each answer comes back as its standard button.
    for (const auto answer : {QMessageBox::Yes, QMessageBox::YesToAll, QMessageBox::No}) {
        // Each answer gets a new box, since exec() ends with the first click. The lambda holds its
        // own shared pointer, which keeps the box and its button alive until the click is done.
        auto asked = makeStartNewMeasurementBox(nullptr);
        QAbstractButton* button = asked->button(answer);
        QTimer::singleShot(0, asked.data(), [asked, button] {
            QTRY_VERIFY_WITH_TIMEOUT(asked->isVisible(), 5000);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        QCOMPARE(asked->exec(), int(answer));
    }
}

void TestMessageBoxes::nextRoutineStepText()
{
    // The second line contains a b tag on purpose: the tag must appear in the text as typed.
    const QStringList lines{QStringLiteral("Step 1: 5.0 kV for 60 s"),
                            QStringLiteral("Step 2: <b>7.5</b> kV for 60 s")};
    auto box = makeNextRoutineStepBox(lines, QStringLiteral("PDEV"), nullptr);
    QCOMPARE(box->text(),
             QStringLiteral("Do you want to perform a PDEV measurement using the recommended "
                            "voltage?\r\n\r\nStep 1: 5.0 kV for 60 s\r\nStep 2: <b>7.5</b> kV for "
                            "60 s"));
    // Step lines are shown as they are, never read as markup.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // Without step lines the question and its blank line remain, with nothing after them.
    auto empty = makeNextRoutineStepBox({}, QStringLiteral("PDIV"), nullptr);
    QVERIFY(empty->text().endsWith(QStringLiteral("voltage?\r\n\r\n")));
}

void TestMessageBoxes::routineEndedTexts()
{
    auto box = makeRoutineEndedBox(true, nullptr);
    QCOMPARE(box->text(), QStringLiteral("Check that the PDEV marker is on the last PD pulse, "
                                         "adjust if necessary and then save the PDEV."));
    // The label is the box's own "Ok", not the "OK" that Qt uses by default.
    QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("Ok"));
}

void TestMessageBoxes::switchToReportStoresAtTheTick()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // The configuration is shared by the whole program, so the test starts from a known false and
    // restores it at the end.
    configuration->setAlwaysSwitchToReport(false);
    auto box = makeSwitchToReportBox(nullptr);
    auto* check = qobject_cast<CheckBox*>(box->checkBox());
    QVERIFY(check);
    QCOMPARE(check->text(), QStringLiteral("Always switch to Report view"));

    QTimer::singleShot(0, box.data(), [box, check, configuration] {
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 5000);
        // The click is aimed at the centre of the tick indicator; by default mouseClick() would
        // hit the centre of the whole widget, text included.
        QTest::mouseClick(check, Qt::LeftButton, {}, check->indicatorRect().center());
        // Stored at the tick, before any answer.
        QVERIFY(configuration->alwaysSwitchToReport());
        // Answering No must not undo the tick: the setting is still true after exec() returns,
        // read through the getter as well as by its key.
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    QCOMPARE(box->exec(), int(QMessageBox::No));
    QVERIFY(check->isChecked());
    QVERIFY(configuration->alwaysSwitchToReport());
    QCOMPARE(configuration->value(QStringLiteral("Report/alwaysSwitchToReport")).toBool(), true);
    // Unticking stores nothing.
    check->setChecked(false);
    QVERIFY(configuration->alwaysSwitchToReport());
    configuration->setAlwaysSwitchToReport(false);
}

void TestMessageBoxes::exitBoxTranslatesOnce()
{
    // The exit box was made before (the table above ran first): its texts stay as they were,
    // while the others follow the language.
    makeExitMeasurementBox(nullptr);
    // Marks texts translated in the QObject context, so a marked string shows that the lookup took
    // place while the translator was active.
    MarkingTranslator translator({QStringLiteral("QObject")});
    switchLanguage(&translator, true);
    auto exitBox = makeExitMeasurementBox(nullptr);
    auto removeBox = makeRemoveDeviceBox(nullptr);
    // Both boxes must exist before the translator is switched off again; the comparisons then read
    // the texts they were given while it was on.
    switchLanguage(&translator, false);
    QCOMPARE(exitBox->windowTitle(), QStringLiteral("Exit Measurement Mode?"));
    QCOMPARE(removeBox->windowTitle(), MarkingTranslator::marked(QStringLiteral("QObject"),
                                                                 QStringLiteral("Remove Device?")));
    // Only the title is held over from the first making. The Yes button's text is looked up anew
    // for each box, so it comes out marked even here.
    QCOMPARE(exitBox->button(QMessageBox::Yes)->text(),
             MarkingTranslator::marked(QStringLiteral("QObject"), QStringLiteral("Yes")));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestMessageBoxes)
#include "tst_messageboxes.moc"
