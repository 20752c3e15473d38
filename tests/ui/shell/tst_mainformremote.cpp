/*
 * Runs the main form in remote mode and checks what the start screen leaves out, what it shows
 * instead and what keeps working. The arguments handed to the test's main at the end put the
 * process-wide configuration into this mode, and the first slot confirms it before a form is
 * built. Each later slot builds a form of its own, while the configuration and the core context
 * are shared between them.
 */
#include "../../core/coretestsupport.h"
#include "shelltestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "devices/taskcontroller.h"
#include "ui/kit/label.h"
#include "ui/measurement/measurementparameterdialog.h"
#include "ui/shell/dashboardwidget.h"
#include "ui/shell/mainform.h"
#include "ui/shell/tutorialoverlay.h"

#include <QApplication>
#include <QSignalSpy>

// The start screen of a program run by the test van (started with "--remote"), with the
// parameter viewer switched on.
class TestMainFormRemote : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noMenuNoTutorialButTheRemoteNotice();
    void dashboardAndPinpointingStillWork();
    void parameterViewerOpensBeside();
};

void TestMainFormRemote::initTestCase()
{
    CoreContext::registerMetaTypes();
    QVERIFY(GlobalConfiguration::instance()->isRemoteMode());
    // Switched on so that a missing tutorial below is owed to remote mode and not to this setting.
    GlobalConfiguration::instance()->setShowTutorial(true);
}

void TestMainFormRemote::noMenuNoTutorialButTheRemoteNotice()
{
    MainForm form;
    form.resize(1600, 900);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.startMenu());
    QVERIFY(!form.tutorialOverlay());
    QVERIFY(!form.findChild<TutorialOverlay*>());
    QVERIFY(form.centerLabel() && form.centerLabel()->isVisible());
    QCOMPARE(form.centerLabel()->text(),
             QStringLiteral("Remote Control Mode: Press \"Emergency off switch\" to return to "
                            "Verrun!"));

    // The spy listens before the calls, so an entry emitted by any of the three is counted.
    // Without a start menu they must do nothing and leave the notice in place.
    QSignalSpy clicked(&form, &MainForm::entryClicked);
    form.moveStartMenu();
    form.onItemPressed(StartMenuItem::IndexMeasurementTask, nullptr);
    form.onItemDeselected(StartMenuItem::IndexMeasurementTask, nullptr);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!form.centerLabel()->text().isEmpty());

    MarkingTranslator translator;
    switchLanguage(&translator, true);
    QCOMPARE(form.centerLabel()->text(),
             MarkingTranslator::marked(
                 QStringLiteral("MainForm"),
                 QStringLiteral(
                     "Remote Control Mode: Press \"Emergency off switch\" to return to Verrun!")));
    // Taken off before the picture, which then shows the plain text again.
    switchLanguage(&translator, false);

    const QImage image = grabImage(&form);
    QVERIFY(!saveTestImage(image, QStringLiteral("startscreen-remote.png")).isEmpty());
    const QRect notice(form.centerLabel()->mapTo(&form, QPoint(0, 0)), form.centerLabel()->size());
    const QColor background = image.pixelColor(notice.topLeft());
    // The label's corner pixel stands for its background, so a count below the full area means
    // that something is drawn on it.
    QVERIFY(countPixels(image, notice, background, 40) < notice.width() * notice.height());
}

void TestMainFormRemote::dashboardAndPinpointingStillWork()
{
    const ShellTest::RegisteredCable cable = ShellTest::registerCable();
    const QUuid task = ShellTest::addTask(cable.id);
    CoreContext::instance()->taskManager()->task(task)->setPinPointing(true);
    MainForm form;
    // Set after the form is built, so the form has to react to the change of task.
    CoreContext::instance()->taskController()->setCurrentMeasurementTask(task);
    // The form is never shown, so isVisible() would be false for its children; isHidden() tells
    // only whether they were hidden explicitly.
    QVERIFY(!form.dashboard()->isHidden());
    QVERIFY(!form.findChild<Label*>(QStringLiteral("pinPoitingLabel"))->isHidden());
}

void TestMainFormRemote::parameterViewerOpensBeside()
{
    QVERIFY(GlobalConfiguration::instance()->isShowParameterView());
    MainForm form;
    auto* dialog = form.findChild<MeasurementParameterDialog*>();
    QVERIFY(dialog);
    // The form has not been shown, so building it must be enough to open the dialog.
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Parameter Viewer"));
}

CORVANE_SHELL_TEST_MAIN(TestMainFormRemote, QStringList({QStringLiteral("--remote"),
                                                         QStringLiteral("--show-parameter-view")}))
#include "tst_mainformremote.moc"
