// The settings screen driven through its widgets: its sections, the lists of languages, printers
// and styles, the controls that write their keys as the operator changes them, what opening the
// screen writes and what it must not (the stored printer), and the database bar with its clean-up
// that asks first.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "settingstestsupport.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "devices/task.h"
#include "reports/reporttemplate.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/mainwindow.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"
#include "ui/settings/settingswidget.h"

#include <QApplication>
#include <QColorDialog>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Upper limit in milliseconds for results that come from the worker. The waits end as soon as
// their condition holds, so a large value costs time only in a failing run.
constexpr int Timeout = 20000;

GlobalConfiguration* configuration()
{
    return GlobalConfiguration::instance();
}

QString fixture(const QString& name)
{
    return settingsFixture(name);
}

// Writes the keys of a fixture configuration into the live one, as they read from its file.
void applyConfiguration(const QString& file)
{
    // The ini format hands plain values back as strings, so the live configuration receives
    // strings and the tests convert them when they read a key. Keys that the fixture does not name
    // keep their present value.
    QSettings source(fixture(file), QSettings::IniFormat);
    for (const QString& key : source.allKeys())
        configuration()->setValue(key, source.value(key));
}

void removeKey(const QString& key)
{
    configuration()->removeKey(key);
}

// Reads the key itself and not a typed getter, so that a test can tell what was written from what
// a getter makes of it.
QVariant stored(const QString& key)
{
    return configuration()->value(key);
}

// A file that cannot be opened gives an empty array, while an empty file has a hash of 20 bytes. A
// file that appears between two calls therefore counts as a change.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// The texts come in the order of the entries, so comparing them checks the order too.
QStringList comboTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The "lang" folder beside the program holds the installed translations.
QString languageFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lang");
}

// Hosts a settings screen the way a window would: it supplies the three sidebar layouts, shows the
// screen and finds its widgets by object name. A test keeps one as a local variable, and leaving
// the block closes the screen.
struct Screen
{
    Screen()
    {
        auto* layout = new QVBoxLayout(&sidebar);
        // Adding the three layouts to the sidebar's own layout hands them over to it; they are
        // deleted with the sidebar and need no delete here.
        layout->addLayout(top);
        layout->addLayout(scroll);
        layout->addLayout(bottom);
        screen = new SettingsWidget(top, scroll, bottom);
        screen->resize(1000, 780);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
    }
    // The destructor's body runs before the members go, so the screen is deleted while the sidebar
    // and its layouts still exist. If something else deleted the screen first, the pointer is null
    // and the delete does nothing.
    ~Screen() { delete screen.data(); }

    // The object names tie these tests to the screen: a widget renamed there has to be renamed in
    // the calls here.
    template <typename T> T* widget(const char* name) const { return named<T>(screen, name); }
    void section(int row) const
    {
        auto* list = widget<QListWidget>("sectionsListWidget");
        // A row outside the visible part has a rectangle outside the viewport, and a click at its
        // centre would miss it. The rectangle is in viewport coordinates, so the click goes to the
        // viewport and not to the list.
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // Picks an entry as the operator does, with the keyboard on the focused box.
    static void pick(QComboBox* combo, int index)
    {
        combo->setFocus();
        // Steps one entry at a time, so a control that writes on change also writes the entries
        // passed on the way; the tests look at the value after the last step. The index has to be
        // an entry the keys can reach, as the loops end only when it is current.
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
    }

    // Declared first and so destroyed last, after the pointers to the layouts it owns.
    QWidget sidebar;
    QVBoxLayout* top = new QVBoxLayout;
    QVBoxLayout* scroll = new QVBoxLayout;
    QVBoxLayout* bottom = new QVBoxLayout;
    QPointer<SettingsWidget> screen;
};

// Returns once the bar has its segments. A test that sets its own numbers calls this first, since
// otherwise the first count could arrive later and overwrite them.
void waitForCount(const Screen& host)
{
    // The first count comes from the worker.
    auto* bar = host.widget<QWidget>("defragWidget");
    QVERIFY(QTest::qWaitFor([bar] { return bar->findChild<Label*>("validSegment") != nullptr; },
                            Timeout));
}

} // namespace

// The functions run in the order they are declared and share one live configuration. init() resets
// the language folder and the printer source; the keys a test writes stay until something writes
// them again, so a test that depends on a key sets it first or puts it back.
class TestSettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(languageFolder()).removeRecursively();
        // A source that returns an empty list hides whatever printers the machine has; tests that
        // need some put in their own.
        SettingsWidget::setPrinterSource([] { return QList<SettingsWidget::Printer>(); });
    }

    // Runs after a failed test too, so copied translations do not stay beside the program for
    // whatever starts from that folder next.
    void cleanup() { QDir(languageFolder()).removeRecursively(); }

    void sectionsAndPages()
    {
        Screen host;
        QCOMPARE(host.screen->title(), QStringLiteral("Settings"));
        auto* list = host.widget<QListWidget>("sectionsListWidget");
        auto* stack = host.widget<QStackedWidget>("stackedWidget");
        // The two lists go together by position: the name in row i must open the page at i, for
        // example "Phases" in row 4 and "pagePhase".
        const QStringList names{"General", "Report",       "Printout",    "Devices",
                                "Phases",  "Localization", "Test routine"};
        const QStringList pages{"pageGeneral", "pageReport",       "pagePrintout", "pageDevice",
                                "pagePhase",   "pageLocalization", "pageRoutines"};
        QCOMPARE(list->count(), names.size());
        for (int row = 0; row < names.size(); ++row) {
            QListWidgetItem* item = list->item(row);
            QCOMPARE(item->text(), names.at(row));
            // With no translator installed the shown text and the name kept in the role are the
            // same. They part once a language is set, as the text is then the translated one.
            QCOMPARE(item->data(SettingsWidget::SectionNameRole).toString(), names.at(row));
            QCOMPARE(item->data(SettingsWidget::SectionContextRole).toString(),
                     QStringLiteral("SettingsWidget"));
            QCOMPARE(item->data(SettingsWidget::PageIndexRole).toInt(), row);
            // The row is opened by a real click, so the link from the list to the stack is tested
            // and not just the stored page index.
            host.section(row);
            QCOMPARE(stack->currentWidget()->objectName(), pages.at(row));
            QVERIFY(stack->currentWidget()->isVisible());
        }
        QCOMPARE(host.screen->exitButton()->text(), QStringLiteral("Exit"));
        QCOMPARE(host.screen->exitButton()->shortcut(), QKeySequence(Qt::Key_Escape));
        QVERIFY(host.screen->canClose());
    }

    void printoutPageEditsTheReportTemplates()
    {
        QDir templates(ReportTemplate::templateDirectory());
        // Starts from an empty template folder, so that the box lists the two built-in entries
        // alone and the single file at the end can come only from this test.
        templates.removeRecursively();
        QVERIFY(templates.mkpath(templates.path()));
        Screen host;
        host.section(2);
        auto* page = host.widget<QWidget>("pagePrintout");
        auto* editor = host.widget<TemplateEditorWidget>("widgetReportTemplateEditor");
        QVERIFY(editor && page->isAncestorOf(editor) && editor->isVisible());
        // The editor takes the page's width below its heading.
        QVERIFY(editor->width() >= page->contentsRect().width() - 20);
        ComboBox* names = editor->templatesComboBox();
        QCOMPARE(comboTexts(names),
                 (QStringList{QStringLiteral("Default Template"), QStringLiteral("CSV Export")}));
        QCOMPARE(names->currentText(), QStringLiteral("Default Template"));
        QVERIFY(named<QWidget>(editor, "templateOptions")->isVisible());

        // The built-in template is cloned, given an address and saved, all on the page.
        QTest::mouseClick(named<PushButton>(editor, "copyTemplateButton"), Qt::LeftButton);
        // The copy becomes the current entry straight away, so the edits below go to it and not to
        // the built-in template.
        QCOMPARE(names->currentText(), QStringLiteral("Default Template (copy)"));
        auto* address = named<QPlainTextEdit>(editor, "textAddress");
        address->setFocus();
        // The operator replaces the sample address.
        QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(address, QStringLiteral("Grid Services North"));
        auto* save = named<PushButton>(editor, "saveTemplateButton");
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        const QStringList files = templates.entryList({QStringLiteral("*.kelt")}, QDir::Files);
        // One file means that saving wrote the copy and created nothing for the built-in entries.
        QCOMPARE(files.size(), 1);
        // Read back from disk into a new object, so the checks below see what was saved and not
        // what the editor still holds.
        const ReportTemplate stored(templates.filePath(files.first()));
        QCOMPARE(stored.templateName(), QStringLiteral("Default Template (copy)"));
        QCOMPARE(stored.address(), QStringLiteral("Grid Services North"));
        templates.removeRecursively();
    }

    void openedAndLeftFromTheMainWindow()
    {
        // The main window's cable plan and keyboard are Qt Quick, drawn offscreen by software.
        qputenv("QT_QUICK_BACKEND", "software");
        auto* window = new MainWindow;
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->showSettingsForm();
        // The change of screen may need a turn of the event loop, so the current screen is polled
        // before it is used.
        QTRY_VERIFY(qobject_cast<SettingsWidget*>(window->currentScreen()));
        auto* screen = qobject_cast<SettingsWidget*>(window->currentScreen());
        QVERIFY(screen->exitButton()->isVisible());
        QTest::mouseClick(screen->exitButton(), Qt::LeftButton);
        // Asks the window again and does not touch the old pointer, as the screen may already be
        // deleted once Exit was clicked.
        QTRY_VERIFY(!qobject_cast<SettingsWidget*>(window->currentScreen()));
        delete window;
    }

    void openingKeepsTheStoredPrinterAndTheDevices_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("enabled");
        // Without printers the box shows a single placeholder and is disabled, so there is nothing
        // to pick.
        QTest::newRow("none installed")
            << QStringList() << QStringList{"No printer found"} << false;
        // The stored printer is missing from the installed ones, yet it is listed after them and
        // stays selected.
        QTest::newRow("stored one not installed")
            << QStringList{"lab-1"} << QStringList{"Lab printer lab-1", "Office Laser 4"} << true;
    }

    void openingKeepsTheStoredPrinterAndTheDevices()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, shown);
        QFETCH(bool, enabled);
        // The list is captured by value because the source remains set after this function
        // returns, until init() replaces it.
        SettingsWidget::setPrinterSource([installed] {
            QList<SettingsWidget::Printer> printers;
            for (const QString& name : installed)
                printers.append({name, QStringLiteral("Lab printer ") + name});
            return printers;
        });
        configuration()->setDefaultPrinterName(QStringLiteral("Office Laser 4"));
        const QString devices = configuration()->devicesConfigPath();
        const QByteArray devicesBefore = fileHash(devices);
        {
            // The inner block destroys the screen before the device file is hashed again, so a
            // write made while closing is noticed as well.
            Screen host;
            auto* printers = host.widget<ComboBox>("defaultPrinterComboBox");
            QCOMPARE(comboTexts(printers), shown);
            QCOMPARE(printers->currentText(), shown.last());
            QCOMPARE(printers->isEnabled(), enabled);
            // Opens all seven sections, since a page could also write when it is first shown, and
            // then goes back to the first one for the printer box.
            for (int row = 0; row < 7; ++row)
                host.section(row);
            host.section(0);
            QCOMPARE(configuration()->defaultPrinterName(), QStringLiteral("Office Laser 4"));
            if (enabled) {
                // Picking the stored entry changes nothing; picking an installed one writes it.
                Screen::pick(printers, 1);
                // Entry 1 is already current at this point, so pick() presses no key and the
                // stored name has to be as before.
                QCOMPARE(configuration()->defaultPrinterName(), QStringLiteral("Office Laser 4"));
                Screen::pick(printers, 0);
                // What is stored is the printer's name, "lab-1", and not the text the box shows
                // for it, "Lab printer lab-1".
                QCOMPARE(configuration()->defaultPrinterName(), installed.first());
            }
        }
        QCOMPARE(fileHash(devices), devicesBefore);
    }

    void systemPrintersOfThisMachine()
    {
        // The machines the tests run on have no printer installed.
        if (!SettingsWidget::systemPrinters().isEmpty())
            QSKIP("this machine has printers installed");
        // This sets an empty function, unlike init(), whose function exists and returns an empty
        // list. The next init() puts that one back.
        SettingsWidget::setPrinterSource({});
        configuration()->setDefaultPrinterName(QStringLiteral("Office Laser 4"));
        Screen host;
        auto* printers = host.widget<ComboBox>("defaultPrinterComboBox");
        QCOMPARE(comboTexts(printers), QStringList{QStringLiteral("No printer found")});
        QVERIFY(!printers->isEnabled());
        QCOMPARE(configuration()->defaultPrinterName(), QStringLiteral("Office Laser 4"));
    }

    void languages()
    {
        {
            // init() has removed the folder, so this screen finds no translation. It is closed at
            // the end of the block, and a second screen is built after the files are copied.
            Screen host;
            auto* languages = host.widget<ComboBox>("languageComboBox");
            QCOMPARE(comboTexts(languages), QStringList{QStringLiteral("No language available")});
            QVERIFY(!languages->isEnabled());
        }
        QVERIFY(QDir().mkpath(languageFolder()));
        // The locale is part of the file name: the first file stands for de_DE, with a country,
        // and the second for fr, without one. The flag checks below rely on that difference.
        for (const QString& file : {QStringLiteral("Core.de_DE.qm"), QStringLiteral("Core.fr.qm")})
            QVERIFY(QFile::copy(fixture(QStringLiteral("lang/") + file),
                                languageFolder() + QLatin1Char('/') + file));
        // A stored locale without a translation of its own.
        configuration()->setValue(QStringLiteral("Locale"), QStringLiteral("it_CH"));
        Screen host;
        auto* languages = host.widget<ComboBox>("languageComboBox");
        QVERIFY(languages->isEnabled());
        const QStringList texts = comboTexts(languages);
        // Two translations and the stored locale that has none make three entries, with the stored
        // one last and selected.
        QCOMPARE(texts.size(), 3);
        QVERIFY(texts.contains(QStringLiteral("Deutsch")));
        QVERIFY(texts.contains(QStringLiteral("français")));
        QCOMPARE(texts.last(), QStringLiteral("Unsupported language (it-CH)"));
        QCOMPARE(languages->currentIndex(), 2);
        // The entry for the unsupported locale carries no data, which sets it apart from those
        // that can be picked as a language.
        QVERIFY(!languages->itemData(2).isValid());
        // The entries show their country's flag; a locale without a country shows none.
        const QSize iconSize = languages->iconSize();
        const QImage flag = languages->itemIcon(texts.indexOf(QStringLiteral("Deutsch")))
                                .pixmap(iconSize)
                                .toImage();
        QVERIFY(!flag.isNull());
        // Black, red and gold from top to bottom.
        const int x = flag.width() / 2;
        // The samples lie in the middle of each third: on a flag 24 pixels high that is rows 4, 12
        // and 20. The limits are loose so that scaling to the icon size does not matter.
        QVERIFY(qGray(flag.pixel(x, flag.height() / 6)) < 40);
        QVERIFY(qRed(flag.pixel(x, flag.height() / 2)) > 150);
        QVERIFY(qGreen(flag.pixel(x, flag.height() / 2)) < 60);
        const QRgb gold = flag.pixel(x, flag.height() * 5 / 6);
        QVERIFY(qRed(gold) > 200 && qGreen(gold) > 150 && qBlue(gold) < 60);
        QVERIFY(languages->itemIcon(texts.indexOf(QStringLiteral("français")))
                    .pixmap(iconSize)
                    .isNull());

        // Picking a language writes its locale; the screen follows the change.
        const int german = texts.indexOf(QStringLiteral("Deutsch"));
        Screen::pick(languages, german);
        QCOMPARE(configuration()->locale(), QStringLiteral("de_DE"));
        // The configuration is shared, and the tests after this one compare English texts.
        configuration()->setLocale(QStringLiteral("en_US"));
    }

    void openingWritesWhatThePageShows()
    {
        applyConfiguration(QStringLiteral("odd-values.cfg"));
        Screen host;
        // A style without an entry shows the first and writes nothing.
        QCOMPARE(host.widget<ComboBox>("stylesheetComboBox")->currentText(),
                 QStringLiteral("default style"));
        QCOMPARE(stored(QStringLiteral("StyleSheet")).toInt(), 1);
        // A legend position outside the list reads as bottom right.
        QCOMPARE(host.widget<ComboBox>("plotLegendComboBox")->currentText(),
                 QStringLiteral("Bottom right"));
        // 2525 localisations: the slider's step below, shown and stored.
        QCOMPARE(host.widget<QSlider>("maxShotsHorizontalSlider")->value(), 50);
        // The slider counts in steps of 50: 2525 / 50 gives step 50, and 50 × 50 = 2500 is what
        // the label shows and what opening the screen has written back.
        QCOMPARE(host.widget<Label>("maxShotValueLabel")->text(), QStringLiteral("2500"));
        QCOMPARE(stored(QStringLiteral("Localization/MaxShotsWavor")).toInt(), 2500);
        // Clock 13: only in full screen, with the date and AM/PM.
        QCOMPARE(host.widget<ComboBox>("clockComboBox")->currentIndex(), 1);
        // The stored 13 is a sum: 1 for the entry in the clock box, 4 for the date and 8 for
        // AM/PM. Both boxes therefore have to be checked.
        QVERIFY(host.widget<CheckBox>("dateCheckBox")->isChecked());
        QVERIFY(host.widget<CheckBox>("timeFormatCheckBox")->isChecked());
        // 2500 ms show as whole seconds and are not written back.
        QCOMPARE(host.widget<DoubleSpinBox>("notificationSpinBox1")->value(), 2.0);
        QCOMPARE(stored(QStringLiteral("Notification/Timeout/1")).toInt(), 2500);
        // The fixture's nominal charge (50 pC) is no entry: nothing selected, nothing written.
        QCOMPARE(host.widget<ComboBox>("chargeComboBox")->currentIndex(), -1);
        // Compared as float, so that digits beyond float precision do not decide the result.
        QCOMPARE(float(configuration()->initialNominalCharge()),
                 float(GuiTest::FixtureInitialNominalCharge));
        // Drops the fixture's style entry again, so that screens opened by later tests do not
        // start from it.
        removeKey(QStringLiteral("StyleSheet"));
    }

    void controlsWriteOnChange()
    {
        applyConfiguration(QStringLiteral("odd-values.cfg"));
        // The fixture has just written its style key again; without it this screen opens as if no
        // style were stored.
        removeKey(QStringLiteral("StyleSheet"));
        Screen host;
        // Clock: the index and both boxes give the bit sum.
        auto* date = host.widget<CheckBox>("dateCheckBox");
        QTest::mouseClick(date, Qt::LeftButton, {}, date->indicatorRect().center());
        // The fixture starts at 13; taking away the date's 4 leaves 9, which is entry 1 and the 8
        // for AM/PM.
        QCOMPARE(configuration()->clockSetting(), 9);
        Screen::pick(host.widget<ComboBox>("clockComboBox"), 2);
        // Entry 2 replaces entry 1 and the 8 stays, so 9 becomes 10.
        QCOMPARE(configuration()->clockSetting(), 10);

        // Notifications: whole seconds, stored in ms.
        auto* seconds = host.widget<DoubleSpinBox>("notificationSpinBox3");
        // Selecting the old text first makes the typed digit replace it instead of being added to
        // it.
        seconds->selectAll();
        QTest::keyClicks(seconds, QStringLiteral("7"));
        // The typed 7 seconds are stored as 7 × 1000 ms.
        QCOMPARE(configuration()->notificationTimeout(3, 0), 7000);

        // Nominal charge and legend.
        Screen::pick(host.widget<ComboBox>("chargeComboBox"), 3);
        // The fixture's charge matches no entry, so the keys start from no selection and pass
        // entries 0 to 2 before they reach index 3, which stands for 1 nC.
        QCOMPARE(float(configuration()->initialNominalCharge()), 1e-9f);
        Screen::pick(host.widget<ComboBox>("plotLegendComboBox"), 1);
        QCOMPARE(configuration()->showPlotLegend(), 1u);

        // Phase names: the three conductors are typed, the two pseudo-phases are fixed.
        host.section(4);
        auto* first = host.widget<QLineEdit>("phase1Edit");
        first->selectAll();
        QTest::keyClicks(first, QStringLiteral("Red"));
        // Return ends the edit, so the key is checked after the name is complete. The widgets
        // count phases from 1 and the keys from 0: phase1Edit belongs to Phases/n0.
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(stored(QStringLiteral("Phases/n0")).toString(), QStringLiteral("Red"));
        QVERIFY(host.widget<QLineEdit>("phasePinpointingEdit")->isReadOnly());
        QTest::mouseClick(host.widget<PushButton>("defaultPhasesButton"), Qt::LeftButton);
        QCOMPARE(first->text(), QStringLiteral("L1"));
        QCOMPARE(configuration()->phaseName(0), QStringLiteral("L1"));

        // Localisation: the slider in steps of 50, then "Default".
        host.section(5);
        auto* slider = host.widget<QSlider>("maxShotsHorizontalSlider");
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Left);
        // One key press takes the slider from step 50 to 49, and 49 × 50 = 2450 is shown and
        // stored.
        QCOMPARE(slider->value(), 49);
        QCOMPARE(host.widget<Label>("maxShotValueLabel")->text(), QStringLiteral("2450"));
        QCOMPARE(configuration()->maxShotsWavor(), 2450);
        auto* polarity = host.widget<CheckBox>("checkBoxPolarityCheck");
        QTest::mouseClick(polarity, Qt::LeftButton, {}, polarity->indicatorRect().center());
        QVERIFY(!configuration()->isPolarityCheck());
        auto* start = host.widget<CheckBox>("checkBoxLocalisationStartpoint");
        // The box has to be checked beforehand; otherwise finding it unchecked after "Default"
        // would prove nothing.
        QVERIFY(start->isChecked());
        QTest::mouseClick(host.widget<PushButton>("defaultButton"), Qt::LeftButton);
        QVERIFY(configuration()->isPolarityCheck());
        QVERIFY(configuration()->isDynamicBandwidth());
        QVERIFY(configuration()->showPdDeleteButton());
        // The default of 5000 corresponds to slider step 100. Key, slider and label are checked
        // separately because any of them could be left behind by the reset.
        QCOMPARE(stored(QStringLiteral("Localization/MaxShotsWavor")).toInt(), 5000);
        QCOMPARE(slider->value(), 100);
        QCOMPARE(host.widget<Label>("maxShotValueLabel")->text(), QStringLiteral("5000"));
        // Without a start point the cable length in front of the measurement is zero, so the box
        // and the stored length have to be reset together.
        QVERIFY(!start->isChecked());
        QCOMPARE(configuration()->preMeasuringCableLength(), 0.0);

        // Report: the switch-to-report option.
        host.section(1);
        auto* report = host.widget<CheckBox>("checkBoxSwitchToReport");
        QTest::mouseClick(report, Qt::LeftButton, {}, report->indicatorRect().center());
        QVERIFY(configuration()->alwaysSwitchToReport());
    }

    void phaseColourFromTheDialog()
    {
        Screen host;
        host.section(4);
        const QColor chosen(10, 200, 30);
        QTimer answer;
        QString title;
        // The click below does not return while the colour dialog is open, so the answer has to
        // come from a timer that runs in the dialog's own event loop. A tick that finds no dialog
        // does nothing and the next one tries again.
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
                // The title is kept for a check after the dialog has closed; a failing QCOMPARE in
                // here would leave just the lambda and the dialog would stay open.
                title = dialog->windowTitle();
                dialog->setCurrentColor(chosen);
                dialog->accept();
            }
        });
        // The timer must be running before the click, as nothing after the click is executed until
        // the dialog is answered.
        answer.start(20);
        QTest::mouseClick(host.widget<PushButton>("btnPhaseColor2"), Qt::LeftButton);
        answer.stop();
        QCOMPARE(title, QStringLiteral("Select a color for phase L2"));
        // The button's number counts from 1 and the phase index from 0, so btnPhaseColor2 changes
        // phase 1, which the dialog calls L2.
        QCOMPARE(configuration()->phaseColor(1), chosen);
        // The button shows the new colour at once.
        const QImage icon =
            host.widget<PushButton>("btnPhaseColor2")->icon().pixmap(32, 32).toImage();
        QVERIFY(countPixels(icon, chosen, 8) > 50);
        QTest::mouseClick(host.widget<PushButton>("defaultPhasesButton"), Qt::LeftButton);
        // The comparison is with the configuration's own default, so the test need not change when
        // the default colour does. It also leaves no chosen colour behind for later tests.
        QCOMPARE(configuration()->phaseColor(1), configuration()->defaultPhaseColor(1));
    }

    void retranslationFollowsTheUnitSystem()
    {
        Screen host;
        Screen::pick(host.widget<ComboBox>("unitSystemComboBox"), 1);
        QCOMPARE(configuration()->unitSystem(), 1);
        MarkingTranslator marking({QStringLiteral("SettingsWidget")});
        switchLanguage(&marking, true);
        // The texts are copied while the marking translator is active and compared after it is
        // gone.
        const QString start = host.widget<Label>("labelLocalisationStartpoint")->text();
        const QString section = host.widget<QListWidget>("sectionsListWidget")->item(5)->text();
        const QString title = host.screen->title();
        // The translator and the unit system are put back before the first comparison: a failing
        // QCOMPARE returns at once, and the tests after it would otherwise see marked texts and
        // feet.
        switchLanguage(&marking, false);
        Screen::pick(host.widget<ComboBox>("unitSystemComboBox"), 0);
        // 100 m are 328.08 feet, shown as whole feet with the sign kept. The expected text is
        // marked with its unit already converted, so the number belongs to the string that is
        // translated.
        QCOMPARE(start, MarkingTranslator::marked(QStringLiteral("SettingsWidget"),
                                                  QStringLiteral("Localisation start at -328ft")));
        QCOMPARE(section, MarkingTranslator::marked(QStringLiteral("SettingsWidget"),
                                                    QStringLiteral("Localization")));
        QCOMPARE(title, MarkingTranslator::marked(QStringLiteral("SettingsWidget"),
                                                  QStringLiteral("Settings")));
        // Going back to metres renews the label on the open screen, without the marks.
        QCOMPARE(host.widget<Label>("labelLocalisationStartpoint")->text(),
                 QStringLiteral("Localisation start at -100m"));
    }

    void databaseBar_data()
    {
        QTest::addColumn<int>("corrupt");
        QTest::addColumn<int>("all");
        QTest::addColumn<bool>("segmentShown");
        QTest::newRow("none corrupt") << 0 << 12 << false;
        QTest::newRow("no tasks at all") << 0 << 0 << false;
        // Corrupt entries can outnumber the tasks, as a folder without a record is one too. With 0
        // tasks in total the shares must still come out within their limits.
        QTest::newRow("corrupt without any task") << 3 << 0 << true;
        QTest::newRow("all corrupt") << 5 << 5 << true;
        QTest::newRow("many of many") << 7000 << 9000 << true;
    }

    void databaseBar()
    {
        QFETCH(int, corrupt);
        QFETCH(int, all);
        QFETCH(bool, segmentShown);
        Screen host;
        waitForCount(host);
        // The numbers are handed to the bar directly, so these rows need no tasks in the database.
        host.screen->updateDefragmentation(corrupt, all);
        auto* bar = host.widget<QWidget>("defragWidget");
        // Applies the new stretches to the geometry now; otherwise the widths and the picture
        // below could still be those of the first count.
        bar->layout()->activate();
        auto* valid = bar->findChild<Label*>("validSegment");
        auto* bad = bar->findChild<Label*>("corruptSegment");
        auto* free = bar->findChild<Label*>("freeSegment");
        QVERIFY(valid && bad && free);
        // The worker's count has already filled the bar once, so three labels after this second
        // update show that segments do not pile up.
        QCOMPARE(bar->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
        QCOMPARE(bad->isVisible(), segmentShown);
        QCOMPARE(host.widget<PushButton>("cleanUpPushButton")->isEnabled(), corrupt > 0);
        const int used =
            valid->sizePolicy().horizontalStretch() + bad->sizePolicy().horizontalStretch();
        // The stretches are shares of a hundred: valid and corrupt together make the used part and
        // the free segment takes the rest.
        QCOMPARE(used + free->sizePolicy().horizontalStretch(), 100);
        // The corrupt stretch lies between 2 and the used share (at least 2).
        QVERIFY(bad->sizePolicy().horizontalStretch() >= 2);
        // The used share includes the corrupt one, so the upper limit holds however small the
        // valid part is. Both limits are also checked in rows where the corrupt segment is hidden.
        QVERIFY(bad->sizePolicy().horizontalStretch() <= std::max(2, used));
        // Each segment shows in its swatch's colour where it has room.
        const QImage picture = grabImage(bar);
        const QList<QPair<Label*, QColor>> segments{{valid, QColor(0, 128, 128)},
                                                    {bad, QColor(255, 128, 128)},
                                                    {free, QColor(200, 200, 200)}};
        // The segments are direct children of the bar, so the centre of their geometry is a point
        // in the bar's picture. A hidden or zero-width segment has no pixel to look at and is
        // skipped.
        for (const auto& segment : segments) {
            if (segment.first->isVisible() && segment.first->width() > 0)
                QVERIFY(colorsClose(picture.pixelColor(segment.first->geometry().center()),
                                    segment.second));
        }
        // Even a small corrupt share has to be wide enough to be seen.
        if (segmentShown)
            QVERIFY(bad->width() >= 5);
    }

    void cleanUpAsksFirst()
    {
        // Two tasks with their folders, one record whose folder is gone and an orphan folder.
        Cable* cable = GuiTest::buildCable();
        QVERIFY(cable);
        // A cable fit for PD work: the clean-up takes tasks of unusable cables for corrupt.
        cable->setCableType(CoreContext::instance()->cableManager()->defaultCableType());
        QVERIFY(CoreContext::instance()->cableManager()->saveCable(cable));
        Task* kept = GuiTest::buildTask({cable->id(), {}, true});
        Task* lost = GuiTest::buildTask({cable->id(), {}, true});
        QVERIFY(kept && lost);
        TaskManager* tasks = CoreContext::instance()->taskManager();
        QVERIFY(tasks->saveTask(kept) && tasks->saveTask(lost));
        // The clean-up removes the lost task, so its id is copied now and later checks look the
        // task up instead of using the pointer.
        const QUuid keptId = kept->entityId();
        const QUuid lostId = lost->entityId();
        const QString data = configuration()->dataPath();
        // The folder is what separates the two tasks: the kept one gets its own, and the next
        // check makes sure that the lost one has none.
        QVERIFY(QDir(data).mkpath(kept->taskPath()));
        QVERIFY(!QDir(data).exists(lost->taskPath()));
        const QString orphan = data + QStringLiteral("/Task_20240101-000000_DEADBEEF");
        QVERIFY(QDir().mkpath(orphan));

        // The screen is built after the tasks and folders are in place, so its first count already
        // includes them.
        Screen host;
        auto* cleanUp = host.widget<PushButton>("cleanUpPushButton");
        // The button is enabled only once the worker's count has found something corrupt, so this
        // also waits for that count.
        QTRY_VERIFY_WITH_TIMEOUT(cleanUp->isEnabled(), Timeout);
        auto* bar = host.widget<QWidget>("defragWidget");
        QVERIFY(bar->findChild<Label*>("corruptSegment")->isVisible());
        {
            // The answer has to be set up before the click, because the dialog holds up the click
            // until someone closes it.
            ModalAnswer no(QStringLiteral("No"));
            QTest::mouseClick(cleanUp, Qt::LeftButton);
            QVERIFY(no.answered());
            QCOMPARE(no.dialogTitle(), QStringLiteral("Clean Up"));
            // The two are the record without a folder and the folder without a record. The space
            // after the 2 keeps a count such as 20 from matching.
            QVERIFY2(no.dialogText().startsWith(QStringLiteral("Corrupt entries found: 2 ")),
                     qPrintable(no.dialogText()));
        }
        QVERIFY(cleanUp->isEnabled());
        QVERIFY(tasks->task(lostId));
        QVERIFY(QDir(orphan).exists());

        // A data folder that is not there: nothing is asked, nothing queued, a warning logged.
        const QString moved = data + QStringLiteral(".away");
        // Renaming the folder makes its path vanish while the records in the database remain,
        // which is the state in which a clean-up would take every task for corrupt.
        QVERIFY(QDir().rename(data, moved));
        {
            LogWatch watch(QStringLiteral("[SettingsWidget]: Clean up refused"));
            ModalAnswer any(QStringLiteral("Yes"), 500);
            QTest::mouseClick(cleanUp, Qt::LeftButton);
            QVERIFY(!any.answered());
            QCOMPARE(watch.count(), 1);
            QVERIFY(watch.lines().first().contains(data));
        }
        // Moved back before the next step, since the confirmed clean-up needs the kept task's
        // folder to tell that task from a corrupt one.
        QVERIFY(QDir().rename(moved, data));
        QVERIFY(tasks->task(lostId));

        {
            ModalAnswer yes(QStringLiteral("Yes"));
            QTest::mouseClick(cleanUp, Qt::LeftButton);
            QVERIFY(yes.answered());
        }
        // The work is done in the background after the click returns, so the record, the orphan
        // folder and the bar are each waited for in turn.
        QTRY_VERIFY_WITH_TIMEOUT(!tasks->task(lostId), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(orphan).exists(), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!bar->findChild<Label*>("corruptSegment")->isVisible(), Timeout);
        QVERIFY(!cleanUp->isEnabled());
        // The task with both a record and a folder has to survive the clean-up that removed the
        // other two entries.
        QVERIFY(tasks->task(keptId));
    }
};

CORVANE_GUI_TEST_MAIN(TestSettingsWidget)

#include "tst_settingswidget.moc"
