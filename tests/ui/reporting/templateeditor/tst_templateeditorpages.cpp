// The template editor's section pages as the operator uses them in the dialog: which pages a
// template type shows, check marks and unsaved-change marks, the phase selector, the voltage
// range tables of the PD-mapping and Q(t)/U(t) pages, the mapping's event classes and the
// custom text sections; and that a save writes only what the pages read.

#include "guitestenvironment.h"
#include "templateeditortestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/reporting/templateeditor/templateeditordialog.h"
#include "ui/reporting/templateeditor/templateeditorphasevoltagewidget.h"
#include "ui/reporting/templateeditor/templateeditorphasewidget.h"
#include "ui/reporting/templateeditor/templateeditortextwidget.h"

#include <QClipboard>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextEdit>

#include <memory>

using namespace TemplateEditorTest;

namespace {

using Row = TemplateEditorPhaseVoltageWidget::Row;

// These are object names, looked up through Editor::page. The testing page stays in the list
// although no template type shows it, so that the type test also proves that it exists. The
// templateOptions widget is no section page and is added only where that test needs it.
const QStringList SectionPages = {
    QStringLiteral("TemplateEditorCablePropertiesWidget"),
    QStringLiteral("TemplateEditorAdviceWidget"),
    QStringLiteral("TemplateEditorTextWidget"),
    QStringLiteral("TemplateEditorIecTableWidget"),
    QStringLiteral("TemplateEditorCalibrationWidget"),
    QStringLiteral("TemplateEditorMappingWidget"),
    QStringLiteral("TemplateEditorChargeVoltageWidget"),
    QStringLiteral("TemplateEditorPrpdWidget"),
    QStringLiteral("TemplateEditorSelectedDiagramsWidget"),
    QStringLiteral("TemplateEditorVwdWidget"),
    QStringLiteral("TemplateEditorLeakCurrentWidget"),
    QStringLiteral("TemplateEditorTestingWidget"),
};

// Every switch of the report off.
void everySwitchOff(ReportTemplate& made)
{
    // Tests that want a single section in use call this first and set their exception afterwards,
    // as phasePagesReadAndWriteTheirPhases does with the calibration of 1000. In the other order
    // the exception would be wiped out again.
    made.setCableData(false);
    made.setCablePlan(false);
    made.setJointPlan(false);
    made.setRecommendation(false);
    made.setRating(false);
    made.setIecTables(false);
    made.setLocalizationDiagrams(false);
    made.setVwdPlots(false);
    made.setLeakCurrentPlots(false);
    made.setHistogram(false);
    made.setImportantPositions(false);
    made.setKeyCablePlanForMapping(false);
    // The calibration has a fourth entry, 1000, which belongs to the "All Phases" box; 0, 1 and 2
    // are L1 to L3.
    for (int phase : {0, 1, 2, 1000})
        made.setPhaseCalibration(phase, false);
    // The PRPD setting is kept for the three single phases only; its page hides the "All Phases"
    // box.
    for (int phase : {0, 1, 2})
        made.setPrpd(phase, false);
    made.setMappingTable({});
    made.setChargeVoltageTable({});
    made.setCustomTexts({});
}

// Builds one record of a voltage table: key 0 is the lower end, key 1 the upper end, and the phase
// entries carry 2, the value a ticked phase has in pdivPdevSelection. range(1.0, 2.0) is a range
// for the mapping; with equal ends, as in range(2.0, 2.0), it is a level of the Q(t)/U(t) table.
// The records are compared whole, so a changed entry here changes what the widgets must return.
Row range(double from, double to)
{
    return {{0, from}, {1, to}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 1}};
}

// The dialog shown on the user template of the given name.
struct Editor
{
    // The templates a test needs are written before its Editor is made. A QVERIFY in here would
    // only leave the constructor and let the test run on, so the outcome is kept in ok and each
    // test checks that first.
    Editor()
    {
        dialog.show();
        // Mouse and key events need a window that is really on screen; visibility checks on the
        // pages rest on this too.
        ok = QTest::qWaitForWindowExposed(&dialog);
    }
    TemplateEditorWidget* widget() { return dialog.editor(); }
    // Searches all levels below the editor widget and gives null when nothing has that object
    // name. A hidden page is still found, so finding one says nothing about its visibility.
    QWidget* page(const QString& name) { return widget()->findChild<QWidget*>(name); }
    // Looks for the child within one page, because the pages share object names: l2CheckBox, for
    // one, exists on the calibration page and on the PRPD page. The result is null when the page
    // is missing or has no child of that type and name.
    template <typename T> T* in(const QString& pageName, const char* name)
    {
        QWidget* shown = page(pageName);
        return shown ? shown->findChild<T*>(QLatin1String(name)) : nullptr;
    }

    // Owned by value, so the dialog goes when the Editor leaves its scope; pointers obtained from
    // it must not be used after that.
    TemplateEditorDialog dialog;
    bool ok = false;
};

// The mapping page contains its range table as a child next to other controls, so the page and the
// table are two widgets, each with its own modified state.
TemplateEditorPhaseVoltageWidget* mappingTable(Editor& editor)
{
    return editor.in<TemplateEditorPhaseVoltageWidget>(
        QStringLiteral("TemplateEditorMappingWidget"), "phaseVoltageWidget");
}

// Here the page itself is the range table widget, unlike on the mapping page. The cast gives null
// if the page is missing or of another class.
TemplateEditorPhaseVoltageWidget* chargeVoltageTable(Editor& editor)
{
    return qobject_cast<TemplateEditorPhaseVoltageWidget*>(
        editor.page(QStringLiteral("TemplateEditorChargeVoltageWidget")));
}

QTableWidget* tableOf(TemplateEditorPhaseVoltageWidget* widget)
{
    return child<QTableWidget>(widget, "voltagePhaseTableWidget");
}

// Opens the page's details as the operator does.
void showDetails(QWidget* page)
{
    // The button is a toggle: clicking it while it is checked would close the details again, so an
    // open page is left as it is.
    auto* button = child<PushButton>(page, "showDetailsButton");
    if (button && !button->isChecked())
        QTest::mouseClick(button, Qt::LeftButton);
    // Lets the widgets that have just appeared get their layout, since later clicks are aimed at
    // their positions.
    QCoreApplication::processEvents();
}

// Types the text into the cell through the table's own editor and commits it with Return.
bool typeIntoCell(QTableWidget* table, int row, int column, const QString& text)
{
    // Failure is reported through the return value, so that the calling test can stop with its own
    // QVERIFY: false means no such cell, an editor that did not open, or one that did not close
    // within five seconds.
    QTableWidgetItem* item = table->item(row, column);
    if (!item)
        return false;
    // Pending layout work has to be done and the cell scrolled into view before its rectangle is
    // read, or the click would land beside it.
    QCoreApplication::processEvents();
    table->scrollToItem(item);
    // visualItemRect is given in viewport coordinates, which is why the mouse events go to the
    // viewport and not to the table.
    const QPoint centre = table->visualItemRect(item).center();
    // The first click selects the cell, the double click opens its editor, the same sequence an
    // operator's hand produces.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QLineEdit* editor = nullptr;
    // The lambda assigns as it tests: once the wait succeeds, editor already points to the line
    // edit that the table has opened inside its viewport.
    if (!QTest::qWaitFor([&] { return (editor = table->viewport()->findChild<QLineEdit*>()); },
                         5000))
        return false;
    // The new text has to replace the old one. Without the selection, typing 1.5 into a cell
    // showing 0,0 could end up as a mixture of both.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Return commits the value, and the editor goes away a little later. Waiting for that means
    // the caller reads the normalised cell text, and that a following call does not find the old
    // line edit.
    return QTest::qWaitFor([table] { return !table->viewport()->findChild<QLineEdit*>(); }, 5000);
}

// A single click selects the row, which loads it into the range editors without opening a cell
// editor. The cell must exist; only typeIntoCell checks for that.
void clickCell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    QCoreApplication::processEvents();
    table->scrollToItem(item);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(item).center());
}

// Sets the range editors: the upper end out of the way first, since each end bounds the other.
void setRange(TemplateEditorPhaseVoltageWidget* widget, double from, double to)
{
    auto* toBox = child<DoubleSpinBox>(widget, "voltageMaximumDoubleSpinBox");
    // Going from 5.0 and 6.0 to 2.0 and 3.0, the upper box is first raised to its maximum, the
    // lower one set to 2.0 and the upper one then to 3.0. Setting 3.0 at once would meet a lower
    // end still at 5.0.
    toBox->setValue(toBox->maximum());
    child<DoubleSpinBox>(widget, "voltageMinimumDoubleSpinBox")->setValue(from);
    toBox->setValue(to);
}

// Adds a row through the table's editors and its Add button.
void addRange(TemplateEditorPhaseVoltageWidget* widget, double from, double to)
{
    // Only the two numbers are set. The check box for an open upper end stays as it was, so a
    // caller that has ticked it must untick it before it adds a closed range.
    setRange(widget, from, to);
    QTest::mouseClick(child<PushButton>(widget, "addPushButton"), Qt::LeftButton);
}

// Reads the from and to columns as displayed, so the decimal sign of the current locale and the
// word "max" are part of the result. The row must exist.
QStringList cellTexts(QTableWidget* table, int row)
{
    return {table->item(row, 0)->text(), table->item(row, 1)->text()};
}

// The German locale while the object lives, for the decimal comma.
class GermanLocale
{
public:
    // m_old is initialised before this body runs, so it has already taken the previous default
    // when German is set. The object has to be created before the widgets whose numbers are to
    // show a comma.
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale() { QLocale::setDefault(m_old); }

private:
    // A default-constructed QLocale takes the default locale of that moment; the destructor hands
    // it back.
    QLocale m_old;
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Each test writes its template files, opens an Editor on them, chooses a
// template by name, acts through mouse and keyboard, and then looks at the marks or reads the
// saved file again. Since init clears the template folder and resets the shared settings, a test
// does not build on files of the one before; settings that init leaves alone, such as locale and
// phase names, are restored by the test that changes them.
class TestTemplateEditorPages : public QObject
{
    Q_OBJECT

private slots:
    // Not a test itself: Qt Test calls it before each test function and, for tests with data,
    // before each row.
    void init();
    void templateTypesShowTheirPages_data();
    void templateTypesShowTheirPages();
    void checkBoxPagesMarkAndClear_data();
    void checkBoxPagesMarkAndClear();
    void ratingFollowsEvaluation();
    void phaseSelector();
    void phasePagesReadAndWriteTheirPhases();
    void pagesWriteOnlyWhatTheyRead();
    void switchingTemplatesDropsUnsavedEdits();
    void rangeCellsAreNormalised_data();
    void rangeCellsAreNormalised();
    void openEndedRanges();
    void pdivPdevSelection();
    void anEditMarksTheTemplate();
    void mappingEventClasses_data();
    void mappingEventClasses();
    void mappingClassesAloneMarkNothing();
    void customTextSections();
    void typingAHeadlineAsksBeforeClosing();
    void pastedRichTextIsStoredPlain();
};

void TestTemplateEditorPages::init()
{
    clearTemplateFolder();
    // The global configuration is shared by all tests of the program, so the remembered template
    // name and the evaluation switch are put back here. ratingFollowsEvaluation, for one, turns
    // evaluation off for a while.
    GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("LastTemplateName"),
                                                      QString());
    GlobalConfiguration::instance()->setEvaluationEnabled(true);
}

// Type 0 is the PDF report, 1 the CSV export and 2 the cable database. The second column lists the
// pages that must be visible; those not listed must be hidden.
void TestTemplateEditorPages::templateTypesShowTheirPages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("shown");
    // Starts from the whole list, testing page included; the test itself takes that one out of the
    // expectation.
    QStringList pdf = SectionPages;
    pdf.append(QStringLiteral("templateOptions"));
    QTest::newRow("PDF") << 0 << pdf;
    QTest::newRow("CSV") << 1
                         << QStringList{QStringLiteral("TemplateEditorCablePropertiesWidget"),
                                        QStringLiteral("TemplateEditorAdviceWidget"),
                                        QStringLiteral("TemplateEditorIecTableWidget"),
                                        QStringLiteral("TemplateEditorCalibrationWidget"),
                                        QStringLiteral("TemplateEditorMappingWidget")};
    // An empty list is a real expectation: neither a section page nor the template options may be
    // visible.
    QTest::newRow("cable database") << 2 << QStringList();
}

void TestTemplateEditorPages::templateTypesShowTheirPages()
{
    QFETCH(int, type);
    QFETCH(QStringList, shown);
    QVERIFY(writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine"), type));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Mine"));
    // The testing comments are never shown.
    shown.removeAll(QStringLiteral("TemplateEditorTestingWidget"));
    // All known pages are walked, not only the expected ones, so a page that shows up for the
    // wrong type fails the test as well.
    QStringList pages = SectionPages;
    pages.append(QStringLiteral("templateOptions"));
    for (const QString& name : qAsConst(pages)) {
        QWidget* page = editor.page(name);
        // Existence is checked apart from visibility: a renamed page would otherwise be taken for
        // a correctly hidden one, or be dereferenced as null.
        QVERIFY2(page, qPrintable(name));
        QVERIFY2(page->isVisible() == shown.contains(name), qPrintable(name));
    }
    if (type != 1)
        return;
    // A CSV report draws no cable plan: the box is gone and a save writes it off.
    auto* cablePlan = editor.in<CheckBox>(QStringLiteral("TemplateEditorCablePropertiesWidget"),
                                          "cablePlanCheckBox");
    QVERIFY(!cablePlan->isVisible());
    QVERIFY(!cablePlan->isChecked());
    // Saved without any edit: the value has to come from the type's own rule, not from a click.
    clickSave(editor.widget());
    // A missing key would read as undefined and not equal false, so this also proves that the key
    // is written.
    QCOMPARE(storedObject(QStringLiteral("mine.kelt")).value(QStringLiteral("CablePlan")),
             QJsonValue(false));
}

// One box stands for each page. With all else off, that single box has to be enough to put its
// page in use.
void TestTemplateEditorPages::checkBoxPagesMarkAndClear_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("box");
    QTest::newRow("cable properties") << QStringLiteral("TemplateEditorCablePropertiesWidget")
                                      << QStringLiteral("jointPlanCheckBox");
    QTest::newRow("rating and recommendation")
        << QStringLiteral("TemplateEditorAdviceWidget") << QStringLiteral("recommendationCheckBox");
    QTest::newRow("summary") << QStringLiteral("TemplateEditorIecTableWidget")
                             << QStringLiteral("iecTableCheckBox");
    QTest::newRow("localisation diagrams") << QStringLiteral("TemplateEditorSelectedDiagramsWidget")
                                           << QStringLiteral("localizationDiagramsCheckBox");
    QTest::newRow("VWD") << QStringLiteral("TemplateEditorVwdWidget")
                         << QStringLiteral("vwdPlotsCheckBox");
    QTest::newRow("I-leak") << QStringLiteral("TemplateEditorLeakCurrentWidget")
                            << QStringLiteral("leakCurrentPlotsCheckBox");
    QTest::newRow("calibration") << QStringLiteral("TemplateEditorCalibrationWidget")
                                 << QStringLiteral("l2CheckBox");
    QTest::newRow("PRPD") << QStringLiteral("TemplateEditorPrpdWidget")
                          << QStringLiteral("l3CheckBox");
    // The name is spelt with a small p here, while the box on the cable properties page is
    // cablePlanCheckBox. Object names are case-sensitive, so the two must not be mixed up.
    QTest::newRow("mapping") << QStringLiteral("TemplateEditorMappingWidget")
                             << QStringLiteral("cableplanCheckBox");
}

void TestTemplateEditorPages::checkBoxPagesMarkAndClear()
{
    QFETCH(QString, page);
    QFETCH(QString, box);
    // With every switch off, neither a check mark nor a modified mark can come from another
    // setting on the page, so each change below belongs to the one box.
    QVERIFY(writeTemplate(QStringLiteral("off.kelt"), QStringLiteral("Off"), 0, everySwitchOff));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Off"));
    QWidget* shown = editor.page(page);
    // qPrintable yields a pointer into a temporary that lives until the end of this statement,
    // long enough for the lookup.
    auto* check = editor.in<CheckBox>(page, qPrintable(box));
    QVERIFY(shown && check);
    QVERIFY(!check->isChecked());
    QVERIFY(!showsCheckmark(shown));
    QVERIFY(!shown->isWindowModified());
    QVERIFY(!isMarked(editor.widget()));
    clickBox(check);
    QVERIFY(check->isChecked());
    QVERIFY(showsCheckmark(shown));
    QVERIFY(shown->isWindowModified());
    QVERIFY(isMarked(editor.widget()));
    // The second click restores the stored value, and all marks must go. The modified state is
    // thus a comparison with the template, not a record that something was clicked.
    clickBox(check);
    QVERIFY(!showsCheckmark(shown));
    QVERIFY(!shown->isWindowModified());
    QVERIFY(!isMarked(editor.widget()));
}

void TestTemplateEditorPages::ratingFollowsEvaluation()
{
    QVERIFY(writeTemplate(QStringLiteral("off.kelt"), QStringLiteral("Off"), 0, everySwitchOff));
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    Editor editor;
    QVERIFY(editor.ok);
    // This template has its rating off, so a ticked box at the end can only come from the
    // evaluation switch, not from the stored value.
    choose(editor.widget(), QStringLiteral("Off"));
    auto* rating =
        editor.in<CheckBox>(QStringLiteral("TemplateEditorAdviceWidget"), "ratingCheckBox");
    QVERIFY(rating->isVisible());
    QVERIFY(!rating->isChecked());
    // Off: the box goes and takes the template's value again; on: it is back and printed.
    configuration->setEvaluationEnabled(false);
    QVERIFY(!rating->isVisible());
    QVERIFY(!rating->isChecked());
    // Switching evaluation back on ticks the box of its own accord, although it was unticked
    // before evaluation went off.
    configuration->setEvaluationEnabled(true);
    QVERIFY(rating->isVisible());
    QVERIFY(rating->isChecked());
}

void TestTemplateEditorPages::phaseSelector()
{
    // Without a headline the selector draws no frame; without "All Phases" that box never
    // takes part.
    TemplateEditorPhaseWidget bare(QString(), false);
    // The selector is never shown in this part, so isVisible would be false for every child.
    // isVisibleTo asks whether the label would appear if its parent did.
    QVERIFY(!child<Label>(&bare, "labelHeadline")->isVisibleTo(&bare));
    QCOMPARE(bare.property("noFrame").toBool(), true);
    QSignalSpy toggles(&bare, &TemplateEditorPhaseWidget::changedPhaseCheckbox);
    // The box exists under key 1000 even when the selector is made without it. It is set directly,
    // since nothing is on screen to click; the change must neither count as a selection, nor send
    // a signal, nor mark the widget.
    bare.checkBoxes().value(1000)->setChecked(true);
    QVERIFY(!bare.takesPart(1000));
    QCOMPARE(toggles.count(), 0);
    QVERIFY(!bare.isWindowModified());

    // A phase's own name shows on its box, and still after a language change.
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Kept because init restores neither the locale nor the phase names; both are put back at the
    // end of this test.
    const QString oldLocale = configuration->locale();
    configuration->setPhaseName(0, QStringLiteral("Red"));
    // L1 is stored as on and L2 as off, so the start value of the box under test is known and does
    // not depend on a template's defaults.
    QVERIFY(writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine"), 0,
                          [](ReportTemplate& made) {
                              made.setPhaseCalibration(0, true);
                              made.setPhaseCalibration(1, false);
                          }));
    {
        // The inner scope destroys the dialog before locale and phase name are restored, so those
        // changes no longer reach its widgets.
        Editor editor;
        QVERIFY(editor.ok);
        choose(editor.widget(), QStringLiteral("Mine"));
        auto* page = qobject_cast<TemplateEditorPhaseWidget*>(
            editor.page(QStringLiteral("TemplateEditorCalibrationWidget")));
        QVERIFY(page);
        // The boxes are keyed by phase number, not by position: 0 is L1, and 1000 is "All Phases".
        CheckBox* l1 = page->checkBoxes().value(0);
        QCOMPARE(l1->text(), QStringLiteral("Red"));
        // Picks whichever of the two languages is not the current one, as setting the same locale
        // again would not test a change: from de_DE it goes to en_US, from anything else to de_DE.
        configuration->setLocale(oldLocale == QLatin1String("de_DE") ? QStringLiteral("en_US")
                                                                     : QStringLiteral("de_DE"));
        // Retranslating the page must not put the standard phase name back over the operator's
        // own.
        QCOMPARE(l1->text(), QStringLiteral("Red"));
        QVERIFY(!child<Label>(page, "labelHeadline")->text().isEmpty());

        // L1 read as on: unticking marks the selector and says so; ticking again clears it.
        QSignalSpy changes(page, &TemplateEditorPhaseWidget::changedPhaseCheckbox);
        QVERIFY(l1->isChecked());
        clickBox(l1);
        QVERIFY(page->isWindowModified());
        clickBox(l1);
        QVERIFY(!page->isWindowModified());
        // One signal for each click and none besides; the arguments are the phase number and the
        // new state.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0), QVariantList({0, false}));
        QCOMPARE(changes.at(1), QVariantList({0, true}));
    }
    configuration->setLocale(oldLocale);
    configuration->setPhaseName(0, GlobalConfiguration::defaultPhaseName(0));
}

void TestTemplateEditorPages::phasePagesReadAndWriteTheirPhases()
{
    QVERIFY(writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine"), 0,
                          [](ReportTemplate& made) {
                              // Everything off first, then "All Phases" alone, so the calibration
                              // page's check mark can only come from that box.
                              everySwitchOff(made);
                              made.setPhaseCalibration(1000, true);
                          }));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Mine"));
    auto* all =
        editor.in<CheckBox>(QStringLiteral("TemplateEditorCalibrationWidget"), "allPhasesCheckBox");
    QVERIFY(all->isVisible());
    QVERIFY(all->isChecked());
    QVERIFY(showsCheckmark(editor.page(QStringLiteral("TemplateEditorCalibrationWidget"))));
    // The PRPD page uses the same kind of selector without "All Phases": the box can be found but
    // is not visible.
    QVERIFY(!editor.in<CheckBox>(QStringLiteral("TemplateEditorPrpdWidget"), "allPhasesCheckBox")
                 ->isVisible());
    clickBox(all);
    clickBox(editor.in<CheckBox>(QStringLiteral("TemplateEditorPrpdWidget"), "l2CheckBox"));
    clickSave(editor.widget());
    const QJsonObject stored = storedObject(QStringLiteral("mine.kelt"));
    // Unticking stores false under the key and does not drop it; a missing key would fail the
    // comparison.
    QCOMPARE(
        stored.value(QStringLiteral("PhaseCalibration")).toObject().value(QStringLiteral("1000")),
        QJsonValue(false));
    const QJsonObject prpd = stored.value(QStringLiteral("PRPD")).toObject();
    // The L2 box belongs to key 1, as the phases count from 0.
    QCOMPARE(prpd.value(QStringLiteral("1")), QJsonValue(true));
    // A box that takes no part must not leave an entry in the file either.
    QVERIFY(!prpd.contains(QStringLiteral("1000")));
}

void TestTemplateEditorPages::pagesWriteOnlyWhatTheyRead()
{
    // The two templates are opposites: this one fills the sections that a CSV template does not
    // show, while the sheet has them off or empty. If a value crossed from one to the other, it
    // would be visible in the file.
    QVERIFY(writeTemplate(
        QStringLiteral("full.kelt"), QStringLiteral("Full"), 0, [](ReportTemplate& made) {
            for (int phase : {0, 1, 2})
                made.setPrpd(phase, true);
            made.setChargeVoltageTable({range(1.0, 1.0), range(2.0, 2.0)});
            made.setVwdPlots(true);
            made.setLeakCurrentPlots(true);
            made.setLocalizationDiagrams(true);
            // In a text block, key 0 is the headline, key 1 the body and key 2 whether it is
            // printed.
            made.setCustomTexts(
                {{{0, QStringLiteral("Scope")}, {1, QStringLiteral("All")}, {2, true}}});
            made.setTestingComments(QStringLiteral("Keep the full comment"));
        }));
    QVERIFY(writeTemplate(QStringLiteral("sheet.kelt"), QStringLiteral("Sheet"), 1,
                          [](ReportTemplate& made) {
                              everySwitchOff(made);
                              made.setTestingComments(QStringLiteral("Keep the sheet comment"));
                          }));
    // Read from the file before the dialog exists, as the yardstick both for choosing and for
    // saving.
    const QJsonObject sheetBefore = storedObject(QStringLiteral("sheet.kelt"));
    Editor editor;
    QVERIFY(editor.ok);
    // Showing the PDF template first leaves its values in pages that the CSV template then hides.
    // A save that read every page, visible or not, would write these values into the sheet.
    choose(editor.widget(), QStringLiteral("Full"));
    choose(editor.widget(), QStringLiteral("Sheet"));
    // Choosing a template writes nothing into it.
    QCOMPARE(editor.widget()->currentTemplate(false)->jsonObject(), sheetBefore);
    // A change on a page of the CSV template, and the save.
    clickBox(
        editor.in<CheckBox>(QStringLiteral("TemplateEditorIecTableWidget"), "iecTableCheckBox"));
    clickSave(editor.widget());
    const QJsonObject sheetAfter = storedObject(QStringLiteral("sheet.kelt"));
    // The file's key for the IEC table switch is spelt IceTables; the test has to use it as it
    // stands.
    QCOMPARE(sheetAfter.value(QStringLiteral("IceTables")), QJsonValue(true));
    // The keys no CSV page shows are as stored, not those of the PDF template shown before.
    for (const char* key :
         {"PRPD", "ChargeVoltageTable", "LocalizationDiagrams", "VwdPlots", "LeakCurrentPlots",
          "CustomText", "TestingComments", "Flags", "TemplateType"})
        QVERIFY2(sheetAfter.value(QLatin1String(key)) == sheetBefore.value(QLatin1String(key)),
                 key);

    // The PDF template's own save keeps its testing comment too.
    const QJsonObject fullBefore = storedObject(QStringLiteral("full.kelt"));
    choose(editor.widget(), QStringLiteral("Full"));
    // The plots are stored as on, so this click turns them off. One real change makes sure that
    // the save has something to write while the other keys are compared.
    clickBox(editor.in<CheckBox>(QStringLiteral("TemplateEditorVwdWidget"), "vwdPlotsCheckBox"));
    clickSave(editor.widget());
    const QJsonObject fullAfter = storedObject(QStringLiteral("full.kelt"));
    QCOMPARE(fullAfter.value(QStringLiteral("VwdPlots")), QJsonValue(false));
    // The testing page is hidden for the PDF type as well, so its comment has to survive from the
    // stored template instead of being read from the page.
    QCOMPARE(fullAfter.value(QStringLiteral("TestingComments")),
             QJsonValue(QStringLiteral("Keep the full comment")));
    QCOMPARE(fullAfter.value(QStringLiteral("CustomText")),
             fullBefore.value(QStringLiteral("CustomText")));
}

void TestTemplateEditorPages::switchingTemplatesDropsUnsavedEdits()
{
    QVERIFY(writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine")));
    // The raw bytes are kept, so that even a rewrite with equal values but another layout would be
    // noticed.
    const QByteArray stored = contentOf(templateFolder().filePath(QStringLiteral("mine.kelt")));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Mine"));
    auto* vwd = editor.in<CheckBox>(QStringLiteral("TemplateEditorVwdWidget"), "vwdPlotsCheckBox");
    QVERIFY(vwd->isChecked());
    clickBox(vwd);
    QVERIFY(isMarked(editor.widget()));
    // Starts watching after the edit and before the template is changed, so a question asked on
    // leaving the edited template would be caught.
    ReportingTest::MessageBoxWatch boxes;
    // Going to another template and back forces the pages to read their values again; choosing the
    // same one twice might prove nothing.
    choose(editor.widget(), QStringLiteral("CSV Export"));
    choose(editor.widget(), QStringLiteral("Mine"));
    // The box is on again because it was read from the file: the edit is gone, not held back for
    // later. Unlike closing the dialog, changing the template asks no question.
    QVERIFY(vwd->isChecked());
    QVERIFY(!isMarked(editor.widget()));
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));
    QCOMPARE(contentOf(templateFolder().filePath(QStringLiteral("mine.kelt"))), stored);
}

void TestTemplateEditorPages::rangeCellsAreNormalised_data()
{
    QTest::addColumn<bool>("mapping");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    // Rows start from 0.0 to 2.0 (mapping), respectively at the level 2.0 (Q(t)/U(t)).
    QTest::newRow("point into a from cell")
        << true << 0 << QStringLiteral("1.5") << QStringList{"1,5", "2,0"};
    // 3.0 in the from cell of a row ending at 2.0 would turn the range round, so the ends change
    // places: 2,0 to 3,0.
    QTest::newRow("from above to")
        << true << 0 << QStringLiteral("3.0") << QStringList{"2,0", "3,0"};
    // Text that is no number becomes the open end in the mapping table. The level table has no
    // open end, and there the same text gives 0,0.
    QTest::newRow("text into a mapping to cell")
        << true << 1 << QStringLiteral("abc") << QStringList{"0,0", "max"};
    // 120 is cut to the highest voltage the table takes, 100,0, and does not become an open end.
    QTest::newRow("beyond the maximum")
        << true << 1 << QStringLiteral("120") << QStringList{"0,0", "100,0"};
    // A level has a single voltage, so both cells show it. Changing one cell changes the other:
    // typing 1.5 over 2.0 gives 1,5 twice.
    QTest::newRow("text into a level cell")
        << false << 1 << QStringLiteral("abc") << QStringList{"0,0", "0,0"};
    QTest::newRow("a lower level")
        << false << 1 << QStringLiteral("1.5") << QStringList{"1,5", "1,5"};
}

void TestTemplateEditorPages::rangeCellsAreNormalised()
{
    QFETCH(bool, mapping);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    // Declared ahead of the editor, so the widgets are built under this locale and are destroyed
    // before the old one returns.
    const GermanLocale german;
    QVERIFY(writeTemplate(QStringLiteral("off.kelt"), QStringLiteral("Off"), 0, everySwitchOff));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Off"));
    TemplateEditorPhaseVoltageWidget* widget =
        mapping ? mappingTable(editor) : chargeVoltageTable(editor);
    // The details button belongs to the page. For the mapping that is the parent of the table
    // widget, for Q(t)/U(t) it is the table widget itself.
    showDetails(mapping ? editor.page(QStringLiteral("TemplateEditorMappingWidget")) : widget);
    // The mapping row runs from 0.0 to 2.0; for levels both ends are 2.0. These are the start
    // values that the data rows build on.
    addRange(widget, mapping ? 0.0 : 2.0, 2.0);
    QTableWidget* table = tableOf(widget);
    QCOMPARE(table->rowCount(), 1);
    // Confirms the start texts first, so that a wrong result below can be put down to the typing.
    QCOMPARE(cellTexts(table, 0), (QStringList{mapping ? "0,0" : "2,0", "2,0"}));
    QVERIFY(typeIntoCell(table, 0, column, typed));
    QCOMPARE(cellTexts(table, 0), shown);
    QVERIFY(widget->isWindowModified());
}

void TestTemplateEditorPages::openEndedRanges()
{
    QVERIFY(writeTemplate(QStringLiteral("off.kelt"), QStringLiteral("Off"), 0, everySwitchOff));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Off"));
    QWidget* page = editor.page(QStringLiteral("TemplateEditorMappingWidget"));
    TemplateEditorPhaseVoltageWidget* widget = mappingTable(editor);
    QTableWidget* table = tableOf(widget);
    showDetails(page);
    QVERIFY(!showsCheckmark(page));
    auto* from = child<DoubleSpinBox>(widget, "voltageMinimumDoubleSpinBox");
    auto* to = child<DoubleSpinBox>(widget, "voltageMaximumDoubleSpinBox");
    auto* max = child<CheckBox>(widget, "voltageMaximumCheckBox");

    // From 5.0 without an upper end.
    setRange(widget, 5.0, 6.0);
    // Ticking the box replaces the 6.0 just set: the upper editor is disabled, and the added row
    // ends at "max".
    clickBox(max);
    QVERIFY(!to->isEnabled());
    QTest::mouseClick(child<PushButton>(widget, "addPushButton"), Qt::LeftButton);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("max"));
    QVERIFY(showsCheckmark(page));
    QCOMPARE(child<Label>(page, "labelSummary")->text(), QStringLiteral("1 ranges selected"));
    // 2.0 to 3.0 below it.
    clickBox(max);
    addRange(widget, 2.0, 3.0);
    QCOMPARE(table->rowCount(), 2);
    // In the records an open end is -1.0, and the cell shows "max" for it. The new range is
    // appended after it, as the table keeps the order of entry and does not sort by voltage.
    QCOMPARE(widget->tableData().value(0).value(1), -1.0);
    QCOMPARE(widget->tableData().value(1).value(1), 3.0);
    // Through the template's records and back, the open end stays.
    widget->setTableData(widget->tableData());
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("max"));

    // Selecting a row loads it; the first cannot move up, the last not down.
    clickCell(table, 0, 0);
    QCOMPARE(from->value(), 5.0);
    QVERIFY(max->isChecked());
    QVERIFY(!to->isEnabled());
    QVERIFY(!child<PushButton>(widget, "upPushButton")->isEnabled());
    QVERIFY(child<PushButton>(widget, "downPushButton")->isEnabled());
    // The row chosen before had ticked "max" and disabled the upper editor. Loading a closed range
    // has to undo both, or the 3.0 could not be edited.
    clickCell(table, 1, 0);
    QCOMPARE(from->value(), 2.0);
    QCOMPARE(to->value(), 3.0);
    QVERIFY(to->isEnabled());
    QVERIFY(!max->isChecked());
    QVERIFY(child<PushButton>(widget, "upPushButton")->isEnabled());
    QVERIFY(!child<PushButton>(widget, "downPushButton")->isEnabled());
    // Moved up, it leads the saved table.
    QTest::mouseClick(child<PushButton>(widget, "upPushButton"), Qt::LeftButton);
    QCOMPARE(cellTexts(table, 0), (QStringList{"2.0", "3.0"}));
    QCOMPARE(cellTexts(table, 1), (QStringList{"5.0", "max"}));
    clickSave(editor.widget());
    // Used only in the failure message, to show what the file holds if the number of rows is
    // wrong.
    const QJsonValue stored =
        storedObject(QStringLiteral("off.kelt")).value(QStringLiteral("MappingTable"));
    // A fresh object reads the file, so the check covers what was stored and not what the dialog
    // still has in memory.
    const ReportTemplate reread(templateFolder().filePath(QStringLiteral("off.kelt")));
    const QList<Row> rows = reread.mappingTable();
    QVERIFY2(rows.size() == 2, qPrintable(QJsonDocument(QJsonObject{{"t", stored}}).toJson()));
    // The row moved up comes first in the file too, and the open end is stored as -1.0 in the
    // second.
    QCOMPARE(rows.at(0).value(0), 2.0);
    QCOMPARE(rows.at(1).value(1), -1.0);
}

void TestTemplateEditorPages::pdivPdevSelection()
{
    QVERIFY(writeTemplate(QStringLiteral("off.kelt"), QStringLiteral("Off"), 0, everySwitchOff));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Off"));
    TemplateEditorPhaseVoltageWidget* page = chargeVoltageTable(editor);
    showDetails(page);
    QVERIFY(!showsCheckmark(page));
    QVERIFY(page->isEmpty());

    // Only PDIV of L3: the PDEV marker with no phase, then the PDIV marker with L3.
    clickBox(page->pdivPdevBox(0, 2));
    const QList<Row> rows = page->tableData();
    // One ticked box yields both marker rows, since the choice that was not made is written out
    // with no phase.
    QCOMPARE(rows.size(), 2);
    // A marker is known by a negative number in both voltage entries: -3 for PDEV, which comes
    // first, and -2 for PDIV. Keys 3 to 5 are L1 to L3, so the tick for L3 appears as a 2 under
    // key 5 of the second row.
    QCOMPARE(rows.at(0), (Row{{0, -3}, {1, -3}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 1}}));
    QCOMPARE(rows.at(1), (Row{{0, -2}, {1, -2}, {2, 0}, {3, 0}, {4, 0}, {5, 2}, {6, 1}}));
    // The markers do not count as levels: the table is empty of voltages, yet the page is in use
    // and gets its check mark.
    QCOMPARE(page->summaryText(), QStringLiteral("0 levels and PDIV selected"));
    QVERIFY(showsCheckmark(page));
    QVERIFY(!page->isEmpty());
    // PDEV of L2 instead.
    clickBox(page->pdivPdevBox(0, 2));
    clickBox(page->pdivPdevBox(1, 1));
    QCOMPARE(page->summaryText(), QStringLiteral("0 levels and PDEV selected"));
    // PDEV is the first row, and L2 is key 4.
    QCOMPARE(page->tableData().at(0).value(4), 2.0);
    QVERIFY(showsCheckmark(page));
    clickSave(editor.widget());
    const ReportTemplate reread(templateFolder().filePath(QStringLiteral("off.kelt")));
    QCOMPARE(reread.chargeVoltageTable(), page->tableData());

    // The mapping table has no PDIV/PDEV choice: markers handed to it are dropped.
    TemplateEditorPhaseVoltageWidget* mapping = mappingTable(editor);
    // Appending to the returned list changes only this temporary. Three rows are handed over, two
    // markers and one range, and the range alone has to come back.
    mapping->setTableData(page->tableData() << range(1.0, 2.0));
    QCOMPARE(mapping->tableData(), QList<Row>{range(1.0, 2.0)});
}

void TestTemplateEditorPages::anEditMarksTheTemplate()
{
    QVERIFY(writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine"), 0,
                          [](ReportTemplate& made) {
                              // This call empties the mapping table, so the range has to be set
                              // after it.
                              everySwitchOff(made);
                              made.setMappingTable({range(1.0, 2.0)});
                          }));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Mine"));
    QWidget* page = editor.page(QStringLiteral("TemplateEditorMappingWidget"));
    TemplateEditorPhaseVoltageWidget* widget = mappingTable(editor);
    showDetails(page);
    QVERIFY(!page->isWindowModified());
    QVERIFY(!isMarked(editor.widget()));
    // Selecting the row loads it into the editors and makes it the one that the Edit button writes
    // to.
    clickCell(tableOf(widget), 0, 0);
    // Raising the upper end from 2.0 to 4.0 stays clear of the lower end at 1.0, so the detour
    // taken in setRange is not needed.
    child<DoubleSpinBox>(widget, "voltageMaximumDoubleSpinBox")->setValue(4.0);
    QTest::mouseClick(child<PushButton>(widget, "editPushButton"), Qt::LeftButton);
    QCOMPARE(cellTexts(tableOf(widget), 0), (QStringList{"1.0", "4.0"}));
    // The change travels upwards: the table widget is modified, the page that contains it follows,
    // and the template gets its mark.
    QVERIFY(widget->isWindowModified());
    QVERIFY(page->isWindowModified());
    QVERIFY(showsCheckmark(page));
    QVERIFY(isMarked(editor.widget()));
    QCOMPARE(child<Label>(page, "labelSummary")->text(), QStringLiteral("1 ranges selected"));
    // So closing asks, and Save stores the edit.
    ModalAnswer answer(QStringLiteral("Save"));
    editor.dialog.close();
    QVERIFY(answer.answered());
    QCOMPARE(answer.dialogTitle(), QStringLiteral("Save Changes"));
    const ReportTemplate reread(templateFolder().filePath(QStringLiteral("mine.kelt")));
    QCOMPARE(reread.mappingTable().value(0).value(1), 4.0);
}

// Each row gives the stored mask, the boxes shown for it (valid, unknown, rejected, unlocalized)
// and the mask a save writes. A box stands for a group of bits: valid adds 0x24, unknown 0x12 and
// rejected 0x09; together they give 0x3F, and unlocalized adds 0x40, which makes 0x7F.
void TestTemplateEditorPages::mappingEventClasses_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<bool>>("shown");
    QTest::addColumn<int>("saved");
    QTest::newRow("new template") << 36 << QList<bool>{true, false, false, false} << 0x24;
    // One bit of a group is enough to tick its box, and the save then writes the whole group: 0x10
    // becomes 0x12, and with valid 0x24 added it is 0x36.
    QTest::newRow("unknown by one bit") << 0x10 << QList<bool>{true, true, false, false} << 0x36;
    // Valid events are included even when the stored mask lacks them: 0x09 with 0x24 gives 0x2D.
    QTest::newRow("rejected only") << 0x09 << QList<bool>{true, false, true, false} << 0x2D;
    QTest::newRow("every class") << 0x7F << QList<bool>{true, true, true, true} << 0x7F;
}

void TestTemplateEditorPages::mappingEventClasses()
{
    QFETCH(int, stored);
    QFETCH(QList<bool>, shown);
    QFETCH(int, saved);
    QVERIFY(
        writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine"), 0,
                      [stored](ReportTemplate& made) { made.setMappingEventFilterClass(stored); }));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Mine"));
    showDetails(editor.page(QStringLiteral("TemplateEditorMappingWidget")));
    // The order must match the shown column, as the loop pairs names and expected states by index.
    const char* boxes[] = {"validCheckBox", "unknownCheckBox", "rejectedCheckBox",
                           "unlocalizedCheckBox"};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(editor.in<CheckBox>(QStringLiteral("TemplateEditorMappingWidget"), boxes[i])
                         ->isChecked() == shown.at(i),
                 boxes[i]);
    // The valid box is ticked and cannot be unticked, which is why 0x24 is part of every saved
    // mask.
    QVERIFY(!editor.in<CheckBox>(QStringLiteral("TemplateEditorMappingWidget"), "validCheckBox")
                 ->isEnabled());
    // Saved without a click, so the completed mask comes from reading the boxes alone.
    clickSave(editor.widget());
    QCOMPARE(ReportTemplate(templateFolder().filePath(QStringLiteral("mine.kelt")))
                 .mappingEventFilterClass(),
             saved);
}

void TestTemplateEditorPages::mappingClassesAloneMarkNothing()
{
    QVERIFY(writeTemplate(QStringLiteral("off.kelt"), QStringLiteral("Off"), 0, everySwitchOff));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Off"));
    QWidget* page = editor.page(QStringLiteral("TemplateEditorMappingWidget"));
    showDetails(page);
    // This ticks unknown, but classes only filter what a mapping would show. With neither a range
    // nor the cable plan there is no mapping, so nothing is marked.
    clickBox(child<CheckBox>(page, "unknownCheckBox"));
    QVERIFY(!page->isWindowModified());
    QVERIFY(!showsCheckmark(page));
    QVERIFY(!isMarked(editor.widget()));
    // Yet the save writes it.
    clickSave(editor.widget());
    // 0x24 for valid and 0x12 for unknown together.
    QCOMPARE(ReportTemplate(templateFolder().filePath(QStringLiteral("off.kelt")))
                 .mappingEventFilterClass(),
             0x36);
    // The cable plan alone puts the mapping in use.
    clickBox(child<CheckBox>(page, "cableplanCheckBox"));
    QVERIFY(page->isWindowModified());
    QVERIFY(showsCheckmark(page));
}

void TestTemplateEditorPages::customTextSections()
{
    QVERIFY(writeTemplate(QStringLiteral("off.kelt"), QStringLiteral("Off"), 0, everySwitchOff));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Off"));
    auto* page = qobject_cast<TemplateEditorTextWidget*>(
        editor.page(QStringLiteral("TemplateEditorTextWidget")));
    QVERIFY(page);
    QVERIFY(page->sections().isEmpty());
    QVERIFY(!showsCheckmark(page));

    // One new section: printed, empty, neither up nor down.
    auto* add = child<PushButton>(page, "addButton");
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(page->sections().size(), 1);
    QFrame* first = page->sections().first();
    // A new section starts as printed, and that alone gives the page its check mark, even while
    // headline and body are empty.
    QVERIFY(child<CheckBox>(first, "activateCheckBox")->isChecked());
    QVERIFY(child<QLineEdit>(first, "headlineLineEdit")->text().isEmpty());
    QVERIFY(child<QTextEdit>(first, "bodyTextEdit")->toPlainText().isEmpty());
    // A single section is the first and the last at once, so neither direction is open to it.
    QVERIFY(!child<PushButton>(first, "upButton")->isEnabled());
    QVERIFY(!child<PushButton>(first, "downButton")->isEnabled());
    QVERIFY(page->isWindowModified());
    QVERIFY(showsCheckmark(page));

    // Three, the middle one moved up.
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    const QStringList names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int i = 0; i < 3; ++i)
        QTest::keyClicks(child<QLineEdit>(page->sections().at(i), "headlineLineEdit"), names.at(i));
    // Index 1 is B; moved up it changes places with A, so A, B, C becomes B, A, C.
    QTest::mouseClick(child<PushButton>(page->sections().at(1), "upButton"), Qt::LeftButton);
    QStringList order;
    // The list is fetched again after the move, because sections() gives the present order on the
    // page.
    for (QFrame* section : page->sections())
        order << child<QLineEdit>(section, "headlineLineEdit")->text();
    QCOMPARE(order, (QStringList{"B", "A", "C"}));
    // The buttons follow the position, not the section: B could be moved up before and cannot now
    // that it leads.
    QVERIFY(!child<PushButton>(page->sections().first(), "upButton")->isEnabled());
    QVERIFY(child<PushButton>(page->sections().first(), "downButton")->isEnabled());
    QVERIFY(!child<PushButton>(page->sections().last(), "downButton")->isEnabled());
    clickSave(editor.widget());
    QList<ReportTemplate::TextBlock> stored =
        ReportTemplate(templateFolder().filePath(QStringLiteral("off.kelt"))).customTexts();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.first().value(0).toString(), QStringLiteral("B"));

    // Not one printed: no check mark although the sections remain. The save read the stored
    // sections anew; they take their places before they are clicked.
    QCoreApplication::processEvents();
    for (QFrame* section : page->sections())
        clickBox(child<CheckBox>(section, "activateCheckBox"));
    // Switching a section off takes it out of the report but keeps it in the template; only the
    // remove button deletes it.
    QCOMPARE(page->sections().size(), 3);
    QVERIFY(!showsCheckmark(page));
    // Removed one by one; the last removal leaves an empty list to save.
    while (!page->sections().isEmpty())
        QTest::mouseClick(child<PushButton>(page->sections().first(), "removeButton"),
                          Qt::LeftButton);
    QVERIFY(!showsCheckmark(page));
    clickSave(editor.widget());
    stored = ReportTemplate(templateFolder().filePath(QStringLiteral("off.kelt"))).customTexts();
    // The save must write the empty list, or the three sections stored earlier would come back on
    // the next reading.
    QVERIFY(stored.isEmpty());
}

void TestTemplateEditorPages::typingAHeadlineAsksBeforeClosing()
{
    QVERIFY(writeTemplate(
        QStringLiteral("mine.kelt"), QStringLiteral("Mine"), 0, [](ReportTemplate& made) {
            // The body holds characters outside ASCII, so the test also shows that they pass
            // unharmed through the file, the page and the second save.
            made.setCustomTexts(
                {{{0, QStringLiteral("Scope")}, {1, QStringLiteral("Größe: 5 µm")}, {2, true}}});
        }));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Mine"));
    auto* page = qobject_cast<TemplateEditorTextWidget*>(
        editor.page(QStringLiteral("TemplateEditorTextWidget")));
    QCOMPARE(page->sections().size(), 1);
    QCOMPARE(child<QTextEdit>(page->sections().first(), "bodyTextEdit")->toPlainText(),
             QStringLiteral("Größe: 5 µm"));
    QVERIFY(!page->isWindowModified());
    // The keys are typed behind the existing text, so "Scope" becomes "Scope of work".
    QTest::keyClicks(child<QLineEdit>(page->sections().first(), "headlineLineEdit"),
                     QStringLiteral(" of work"));
    QVERIFY(page->isWindowModified());
    QVERIFY(isMarked(editor.widget()));
    ModalAnswer answer(QStringLiteral("Save"));
    editor.dialog.close();
    QVERIFY(answer.answered());
    QCOMPARE(answer.dialogTitle(), QStringLiteral("Save Changes"));
    const QList<ReportTemplate::TextBlock> stored =
        ReportTemplate(templateFolder().filePath(QStringLiteral("mine.kelt"))).customTexts();
    QCOMPARE(stored.value(0).value(0).toString(), QStringLiteral("Scope of work"));
    // Only the headline was edited; the body has to come back as it was.
    QCOMPARE(stored.value(0).value(1).toString(), QStringLiteral("Größe: 5 µm"));
}

void TestTemplateEditorPages::pastedRichTextIsStoredPlain()
{
    QVERIFY(writeTemplate(QStringLiteral("off.kelt"), QStringLiteral("Off"), 0, everySwitchOff));
    Editor editor;
    QVERIFY(editor.ok);
    choose(editor.widget(), QStringLiteral("Off"));
    auto* page = qobject_cast<TemplateEditorTextWidget*>(
        editor.page(QStringLiteral("TemplateEditorTextWidget")));
    QTest::mouseClick(child<PushButton>(page, "addButton"), Qt::LeftButton);
    auto* body = child<QTextEdit>(page->sections().first(), "bodyTextEdit");
    // Not deleted here, as the clipboard takes ownership of the object in setMimeData.
    auto* copied = new QMimeData;
    // The clipboard offers both forms, as a word processor does. An editor that accepted rich text
    // would take the HTML, and its plain text would still compare equal, so the format is checked
    // separately below.
    copied->setHtml(QStringLiteral("<b>Bold</b> and <i>slanted</i>"));
    copied->setText(QStringLiteral("Bold and slanted"));
    QApplication::clipboard()->setMimeData(copied);
    body->setFocus();
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(body->toPlainText(), QStringLiteral("Bold and slanted"));
    QTextCursor cursor(body->document());
    // charFormat describes the character before the cursor, so the cursor has to step over the B,
    // which is bold in the HTML.
    cursor.movePosition(QTextCursor::NextCharacter);
    // A paste that kept the HTML would show a weight above normal here.
    QVERIFY(cursor.charFormat().fontWeight() <= QFont::Normal);
    clickSave(editor.widget());
    QCOMPARE(ReportTemplate(templateFolder().filePath(QStringLiteral("off.kelt")))
                 .customTexts()
                 .value(0)
                 .value(1)
                 .toString(),
             QStringLiteral("Bold and slanted"));
}

CORVANE_GUI_TEST_MAIN(TestTemplateEditorPages)
#include "tst_templateeditorpages.moc"
