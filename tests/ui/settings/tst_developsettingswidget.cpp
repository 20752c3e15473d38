// The developer settings driven through their fields: each writes its key when its editing
// ends, "Refresh" shows what another part stored, "Reset" brings the defaults back but leaves
// the trace and debug levels, a data folder that does not exist is reported and stored, and the
// trace level switches the logger at once.

#include "guitestenvironment.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/pushbutton.h"
#include "ui/settings/developsettingswidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <qxtlogger.h>

namespace {

// Types and clicks into a shown DevelopSettingsWidget and compares the widgets with what
// GlobalConfiguration holds, in both directions. A test builds a Page, which owns the widget and
// finds its fields by object name, then reads the store straight after each simulated input. The
// configuration is one object shared by the whole program, so a stored value outlives the Page
// that wrote it. The tests therefore end by putting back values such as the data path and the
// "Logging/All" key. The last test also follows a click through to the logger and the test's
// recording engine.
GlobalConfiguration* configuration()
{
    return GlobalConfiguration::instance();
}

struct Page
{
    Page()
    {
        // Shown and exposed before a test touches it, so that focus and simulated input act on a
        // window that is on screen.
        page.resize(700, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
    template <typename T> T* widget(const char* name) const { return named<T>(&page, name); }
    // Types into a field and ends its editing, as the operator does.
    void type(const char* name, const QString& text) const
    {
        // Looked up as a plain QWidget so that one helper serves line edits and spin boxes.
        // QLineEdit and QAbstractSpinBox share no base class with selectAll(), hence the two
        // casts. The selection makes the typed text replace the old one: without it, "20" typed
        // where "0" stands would be inserted beside the 0.
        auto* field = widget<QWidget>(name);
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        else if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
            box->selectAll();
        QTest::keyClicks(field, text);
        // Return makes both kinds of field emit editingFinished. The tests read the configuration
        // right after type() returns, so the value has to be stored within this call.
        QTest::keyClick(field, Qt::Key_Return);
    }
    void click(CheckBox* box) const
    {
        // Aimed at the indicator because mouseClick without a position hits the middle of the
        // widget, which in a wide check box can lie beyond the part that reacts.
        QTest::mouseClick(box, Qt::LeftButton, {}, box->indicatorRect().center());
    }
    DevelopSettingsWidget page;
};

} // namespace

class TestDevelopSettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void fieldsWriteAndResetKeepsTheLevels()
    {
        Page host;
        host.type("maxFileSizeSpinBox", QStringLiteral("0"));
        QCOMPARE(configuration()->value(QStringLiteral("DataFileSize")).toLongLong(), 0);
        host.type("maxFileSizeSpinBox", QStringLiteral("20"));
        // The field counts in megabytes and dataFileSize() in bytes: 20 becomes 20 * 1024 * 1024 =
        // 20971520. The cast makes the product 64 bits wide. The timeouts below come back
        // unscaled, 750 as 750.
        QCOMPARE(configuration()->dataFileSize(), qint64(20) * 1024 * 1024);
        host.type("workerThreadTimeoutSpinBox", QStringLiteral("750"));
        QCOMPARE(configuration()->workerThreadBusyTimeout(), qint64(750));
        host.type("channelCacheTimeoutSpinBox", QStringLiteral("300"));
        QCOMPARE(configuration()->channelCacheTimeout(), qint64(300));
        host.type("ageOfTaskSpinBox", QStringLiteral("7"));
        QCOMPARE(configuration()->maxAgeForResume(), 7);
        host.type("ncReportPathLineEdit", QStringLiteral("/opt/engine"));
        QCOMPARE(configuration()->value(QStringLiteral("NcReportPath")).toString(),
                 QStringLiteral("/opt/engine"));
        host.type("popplerCommandLineEdit", QStringLiteral("/opt/tool/convert"));
        QCOMPARE(configuration()->value(QStringLiteral("PopplerCommand")).toString(),
                 QStringLiteral("/opt/tool/convert"));
        // A click toggles, so these checks count on logging being on and trace being off when the
        // test starts.
        host.click(host.widget<CheckBox>("loggingCheckBox"));
        QVERIFY(!configuration()->isLoggingEnabled());
        host.click(host.widget<CheckBox>("traceLevelCheckBox"));
        // The value 1 in the level mask is the trace level; the other bits belong to other levels.
        QVERIFY(configuration()->loggingLevels() & 1);

        // Another part of the program changes a key: "Refresh" shows it.
        configuration()->setMaxAgeForResume(3);
        QTest::mouseClick(host.widget<PushButton>("refreshButton"), Qt::LeftButton);
        // The field was last typed as 7, so a 3 here can only have come from the store.
        QCOMPARE(host.widget<DoubleSpinBox>("ageOfTaskSpinBox")->value(), 3.0);

        QTest::mouseClick(host.widget<PushButton>("resetButton"), Qt::LeftButton);
        // Each expected default differs from what the field held before (20, 750, 300 and 3), so a
        // field that "Reset" missed would fail its line.
        QCOMPARE(host.widget<DoubleSpinBox>("maxFileSizeSpinBox")->value(), 50.0);
        QCOMPARE(host.widget<DoubleSpinBox>("workerThreadTimeoutSpinBox")->value(), 5000.0);
        QCOMPARE(host.widget<DoubleSpinBox>("channelCacheTimeoutSpinBox")->value(), 2000.0);
        QCOMPARE(host.widget<DoubleSpinBox>("ageOfTaskSpinBox")->value(), 1.0);
        QVERIFY(host.widget<CheckBox>("loggingCheckBox")->isChecked());
        QCOMPARE(host.widget<QLineEdit>("dataPathLineEdit")->text(), configuration()->dataPath());
        QCOMPARE(host.widget<QLineEdit>("ncReportPathLineEdit")->text(),
                 QCoreApplication::applicationDirPath());
        // Compared by its end, which leaves the folder in front of the command open.
        QVERIFY(host.widget<QLineEdit>("popplerCommandLineEdit")
                    ->text()
                    .endsWith(QStringLiteral("pdftocairo")));
        // The invalid variant shows that "Reset" removes the key instead of storing the default,
        // so the 50 above is not a stored value.
        QVERIFY(!configuration()->value(QStringLiteral("DataFileSize")).isValid());
        // Trace and debug stay as they were.
        QVERIFY(host.widget<CheckBox>("traceLevelCheckBox")->isChecked());
        QVERIFY(configuration()->loggingLevels() & 1);
        // Toggles trace off again, which proves that the box still works after "Reset" and leaves
        // the bit clear for the tests that follow.
        host.click(host.widget<CheckBox>("traceLevelCheckBox"));
        QVERIFY(!(configuration()->loggingLevels() & 1));
    }

    void dataPathThatDoesNotExist()
    {
        Page host;
        const QString missing =
            GuiTest::Environment::current()->folder() + QStringLiteral("/no-such-folder");
        // Has to exist before the typing: the message opens while type() is still running, and the
        // lines after it go on once it has been answered.
        ModalAnswer ok(QStringLiteral("OK"));
        host.type("dataPathLineEdit", missing);
        QVERIFY(ok.answered());
        QCOMPARE(ok.dialogTitle(), QStringLiteral("Wrong Data path"));
        QCOMPARE(ok.dialogText(), QStringLiteral("Data Path does not exist!"));
        // The warning does not hold the value back, so the missing folder is now the stored data
        // path. It is reset below to keep later code from using it.
        QCOMPARE(configuration()->value(QStringLiteral("DataPath")).toString(), missing);
        configuration()->resetDataPath();
    }

    void allLevelsShowBothBoxesChecked()
    {
        // Stored before the Page is built, so the boxes have to show it from the start, without
        // "Refresh". It is set back at the end because the next test expects an unchecked trace
        // box.
        configuration()->setValue(QStringLiteral("Logging/All"), true);
        Page host;
        QVERIFY(host.widget<CheckBox>("traceLevelCheckBox")->isChecked());
        QVERIFY(host.widget<CheckBox>("debugLevelCheckBox")->isChecked());
        configuration()->setValue(QStringLiteral("Logging/All"), false);
    }

    void traceSwitchesTheLoggerAtOnce()
    {
        // The log file keeps no trace entries by its own rule; the logger's other engines (here
        // the test's recording engine) get them as soon as the level is switched on.
        RecordingEngine* recorder = GuiTest::Environment::current()->recorder();
        // Clears the trace bit and keeps the rest: a mask of 5 becomes 4. The logger has its own
        // switch besides the stored mask, so both are turned off before the page is built.
        configuration()->setLoggingLevels(configuration()->loggingLevels() & ~1);
        qxtLog->disableLogLevels(QxtLogger::TraceLevel);
        Page host;
        auto* trace = host.widget<CheckBox>("traceLevelCheckBox");
        QVERIFY(!trace->isChecked());
        // Emptied here so that the comparison below sees just the three messages of this test. The
        // list has to match exactly: an entry logged before the first click or after the second
        // would fail it.
        recorder->clear();
        qxtLog->trace(QStringLiteral("settings-trace-before"));
        host.click(trace);
        qxtLog->trace(QStringLiteral("settings-trace-after"));
        host.click(trace);
        qxtLog->trace(QStringLiteral("settings-trace-off-again"));
        QCOMPARE(recorder->texts(QxtLogger::TraceLevel),
                 QStringList{QStringLiteral("settings-trace-after")});
        // The other levels stay as they were.
        QVERIFY(configuration()->loggingLevels() & 4);
    }
};

CORVANE_GUI_TEST_MAIN(TestDevelopSettingsWidget)

#include "tst_developsettingswidget.moc"
