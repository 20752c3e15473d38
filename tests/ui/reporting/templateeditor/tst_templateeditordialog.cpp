// The template editor dialog as the operator uses it before a print: the list of built-in and
// stored templates, the buttons each allows, the print button's text by template type, the
// write-protection notice, cloning, refused imports, and the close guard.

#include "guitestenvironment.h"
#include "templateeditortestsupport.h"

#include "core/globalconfiguration.h"
#include "reports/reporttemplate.h"
#include "ui/kit/combobox.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/reporting/templateeditor/templateeditordialog.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

using namespace TemplateEditorTest;

// Drives shown TemplateEditorDialog windows with simulated clicks and keys, then compares what the
// widgets show, what the message boxes said and what the template folder holds. Qt Test runs the
// private slots in order, calling init() before each test and each data row, so no test builds on
// files left by another. The files a test needs are in place before its dialog is built. Anything
// that answers or records a modal dialog is set up before the click or close() that opens it,
// because that call may not return until the dialog is gone.
class TestTemplateEditorDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void listButtonsAndPrintText();
    void writeProtectedTemplateIsCloned();
    // Qt Test pairs this with refusedImports() by the _data suffix, so the two names have to
    // change together.
    void refusedImports_data();
    void refusedImports();
    void closingAsksAboutUnsavedChanges();
    void logoIsCentredOnItsCanvas();
    void saveAsAndDelete();
    void acceptedImports();
    void unreadableFolderTemplate();
    void readOnlyFolders();
};

void TestTemplateEditorDialog::init()
{
    // The template folder and the configuration outlast a single test. A stray template would
    // shift the list entries and file counts compared below, and a remembered template name from
    // an earlier test must not carry over either.
    clearTemplateFolder();
    GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("LastTemplateName"),
                                                      QString());
}

void TestTemplateEditorDialog::listButtonsAndPrintText()
{
    // Written neither in file name order nor in display name order. The list below expects First,
    // Second, Export, which follows the file names A, b, c; sorting by display name would put
    // Export ahead of First.
    QVERIFY(writeTemplate(QStringLiteral("b.kelt"), QStringLiteral("Second")));
    QVERIFY(writeTemplate(QStringLiteral("A.kelt"), QStringLiteral("First")));
    QVERIFY(writeTemplate(QStringLiteral("c.kelt"), QStringLiteral("Export"), 1));
    TemplateEditorDialog dialog;
    dialog.show();
    // Simulated input and the isVisible() checks need a window that is really on the screen, so
    // each test waits for this before it touches the widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TemplateEditorWidget* editor = dialog.editor();
    QCOMPARE(entries(editor), QStringList({QStringLiteral("Default Template"),
                                           QStringLiteral("CSV Export"), QStringLiteral("First"),
                                           QStringLiteral("Second"), QStringLiteral("Export")}));
    // Checked before anything is chosen: the dialog has to set the button's text for the template
    // it opens with, not just when the selection changes.
    QCOMPARE(dialog.printButton()->text(), QStringLiteral("Print PDF"));
    struct Expected
    {
        QString name;
        // The save column is expected of both the save and the save-as button, so a template that
        // can't be saved can't be saved under another name either; cloning is the way out.
        bool save, clone, remove, exporting;
        QString print;
    };
    // Built-in templates can be cloned but neither saved nor deleted, and the built-in CSV one
    // can't be exported either. The user CSV template can be, so the export button doesn't follow
    // from the type alone. Second is left out because it is written just like First.
    const QList<Expected> table = {
        {QStringLiteral("Default Template"), false, true, false, true, QStringLiteral("Print PDF")},
        {QStringLiteral("CSV Export"), false, true, false, false, QStringLiteral("Save CSV")},
        {QStringLiteral("First"), true, true, true, true, QStringLiteral("Print PDF")},
        {QStringLiteral("Export"), true, true, true, true, QStringLiteral("Save CSV")},
    };
    for (const Expected& row : table) {
        choose(editor, row.name);
        // choose() looks the name up with findText(), which gives -1 for a missing name, and index
        // -1 empties the selection. This comparison catches that before the button checks run
        // against the wrong template.
        QCOMPARE(editor->templatesComboBox()->currentText(), row.name);
        QCOMPARE(child<PushButton>(editor, "saveTemplateButton")->isEnabled(), row.save);
        QCOMPARE(child<PushButton>(editor, "saveAsTemplateButton")->isEnabled(), row.save);
        QCOMPARE(child<PushButton>(editor, "copyTemplateButton")->isEnabled(), row.clone);
        QCOMPARE(child<PushButton>(editor, "deleteTemplateButton")->isEnabled(), row.remove);
        QCOMPARE(child<PushButton>(editor, "exportTemplateButton")->isEnabled(), row.exporting);
        QCOMPARE(dialog.printButton()->text(), row.print);
        // The PDF quality, address and logo belong to PDF templates only.
        QCOMPARE(child<QWidget>(editor, "templateOptions")->isVisible(),
                 row.print == QStringLiteral("Print PDF"));
    }
}

void TestTemplateEditorDialog::writeProtectedTemplateIsCloned()
{
    TemplateEditorDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TemplateEditorWidget* editor = dialog.editor();
    QCOMPARE(editor->templatesComboBox()->currentText(), QStringLiteral("Default Template"));
    auto* low = child<RadioButton>(editor, "radioLowRes");
    auto* high = child<RadioButton>(editor, "radioHighRes");
    QVERIFY(low && high);
    // Clicking the radio button that is already checked would change nothing and raise no notice,
    // so the unchecked one is picked, whichever resolution the template starts with.
    RadioButton* other = high->isChecked() ? low : high;
    ReportingTest::MessageBoxWatch boxes;
    QTest::mouseClick(other, Qt::LeftButton);
    // The notice may come up after the click has returned, so the count is polled instead of
    // compared once.
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts.first(), QStringLiteral("You can't save changes of this Template "
                                                 "because it's write protected by default."));
    // Entry 0 is the built-in default. It gets the changed marker although it can't be saved.
    QVERIFY(!editor->templatesComboBox()->itemIcon(0).isNull());
    // A second change while marked says nothing again.
    QTest::keyClicks(child<QPlainTextEdit>(editor, "textAddress"), QStringLiteral("Quay 2"));
    QCOMPARE(boxes.texts.size(), 1);

    // Cloning asks for no name and writes its file at once: the new entry and the new file are
    // both checked straight after the click.
    QTest::mouseClick(child<PushButton>(editor, "copyTemplateButton"), Qt::LeftButton);
    QCOMPARE(editor->templatesComboBox()->currentText(), QStringLiteral("Default Template (copy)"));
    const QStringList files = templateFolder().entryList(QDir::Files);
    // Built-in templates have no file in this folder and init() emptied it, so the single file has
    // to be the clone.
    QCOMPARE(files.size(), 1);
    // The file name is 32 hexadecimal digits and not the template's name, so a name with
    // characters such as brackets or slashes never has to serve as a file name.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{32}\\.kelt$"))
                .match(files.first())
                .hasMatch());
    ReportTemplate stored(templateFolder().filePath(files.first()));
    QCOMPARE(stored.templateName(), QStringLiteral("Default Template (copy)"));
    QVERIFY(stored.testFlag(15));
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // The clone takes over the unsaved change: its resolution is the one clicked above, not the
    // one the built-in template started with.
    QCOMPARE(stored.imageDpi(), other == high ? configuration->printHighQualityDpi()
                                              : configuration->printLowQualityDpi());
}

void TestTemplateEditorDialog::refusedImports_data()
{
    // The column's name and type have to match the QFETCH in refusedImports(), which looks the
    // value up by that name at run time.
    QTest::addColumn<QString>("fixture");
    QTest::newRow("not JSON") << QStringLiteral("broken.kelt");
    QTest::newRow("logo too large") << QStringLiteral("hugelogo.kelt");
    QTest::newRow("JSON but no object") << QStringLiteral("array.kelt");
}

void TestTemplateEditorDialog::refusedImports()
{
    QFETCH(QString, fixture);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(QFile::copy(Fixtures + QLatin1Char('/') + fixture, outside.filePath(fixture)));
    // Declared before the dialog, so it is destroyed after it: locals go in reverse order.
    const auto seams = installSeams({outside.path()});
    TemplateEditorDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList before = entries(dialog.editor());
    ReportingTest::MessageBoxWatch boxes;
    // Set up before the import button is clicked. The second function tells when the fixture has a
    // row in the file table, since clicking a row that isn't listed yet would choose nothing.
    actOnNextFileDialog(
        outside.path(), [fixture](FileDialog& dialog) { clickTableRow(dialog, fixture, true); },
        [fixture](FileDialog& dialog) { return tableRowOf(dialog, fixture) >= 0; });
    QTest::mouseClick(child<PushButton>(dialog.editor(), "importTemplateButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 15000);
    QVERIFY2(boxes.texts.first().contains(outside.filePath(fixture)),
             qPrintable(boxes.texts.first()));
    // A refused import leaves no trace: no new entry in the list and no file in the template
    // folder, which was empty at the start.
    QCOMPARE(entries(dialog.editor()), before);
    QVERIFY(templateFolder().entryList(QDir::Files).isEmpty());
}

void TestTemplateEditorDialog::closingAsksAboutUnsavedChanges()
{
    QVERIFY(writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine")));
    // The bytes are taken before the dialog opens, so the comparison at the end also notices a
    // rewrite that keeps the same template but changes its layout.
    const QByteArray stored = [] {
        QFile file(templateFolder().filePath(QStringLiteral("mine.kelt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    TemplateEditorDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TemplateEditorWidget* editor = dialog.editor();
    choose(editor, QStringLiteral("Mine"));
    auto* address = child<QPlainTextEdit>(editor, "textAddress");
    QVERIFY(address);
    address->setFocus();
    QTest::keyClicks(address, QStringLiteral("Harbour Road 1"));
    QTRY_VERIFY(!editor->templatesComboBox()
                     ->itemIcon(editor->templatesComboBox()->currentIndex())
                     .isNull());
    // Cancel keeps the dialog; Discard closes it and stores nothing.
    for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
        // close() stays inside the question box until it is answered, so the answer has to come
        // from a timer that fires in the box's own event loop. It looks every 20 ms until the box
        // is there.
        auto* answerLater = new QTimer(&dialog);
        answerLater->setInterval(20);
        connect(answerLater, &QTimer::timeout, [answer, answerLater] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The title is checked so that some other modal window is left alone instead of being
            // answered by mistake.
            if (box && box->windowTitle() == QStringLiteral("Save Changes")) {
                answerLater->stop();
                box->button(answer)->click();
            }
        });
        answerLater->start();
        dialog.close();
        // Needed when no box came up. A timer left running from the Cancel round would still be
        // alive in the Discard round and could press Cancel there.
        answerLater->stop();
        // Cancel has to come first in the loop: it leaves the dialog open, so the same dialog can
        // be closed again with Discard.
        QCOMPARE(dialog.isVisible(), answer == QMessageBox::Cancel);
    }
    QFile file(templateFolder().filePath(QStringLiteral("mine.kelt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored);
    // The next dialog of the run opens where this one was closed.
    TemplateEditorDialog next;
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    // Closing only hid the first dialog. The object still exists, so its size can be read for the
    // comparison.
    QCOMPARE(next.size(), dialog.size());
}

void TestTemplateEditorDialog::logoIsCentredOnItsCanvas()
{
    QVERIFY(writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine")));
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(writeImage(outside.filePath(QStringLiteral("wide.png")), Qt::red, QSize(1000, 200)));
    const auto seams = installSeams({outside.path()});
    TemplateEditorDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A user template is chosen because changing a built-in one brings up the write-protection
    // notice, which nothing here would answer.
    choose(dialog.editor(), QStringLiteral("Mine"));
    actOnNextFileDialog(
        outside.path(),
        [](FileDialog& files) { clickTableRow(files, QStringLiteral("wide.png"), true); },
        [](FileDialog& files) { return tableRowOf(files, QStringLiteral("wide.png")) >= 0; });
    QTest::mouseClick(child<PushButton>(dialog.editor(), "buttonBrowse"), Qt::LeftButton);
    // Read from the template the dialog holds in memory; nothing has been saved at this point.
    const QImage logo =
        dialog.currentTemplate()->logoPixmap(ReportTemplate::KeyLogoBase64, 0, 0).toImage();
    // 1000 x 200 scaled to 500 x 100, drawn from row 200 of a transparent 500 x 500 canvas.
    QCOMPARE(logo.size(), QSize(500, 500));
    // The scaled logo is 100 rows high, so (500 - 100) / 2 = 200 rows stay free above and below
    // and it fills rows 200 to 299. The four points lie on either side of both edges, and column 0
    // shows that it reaches the full width.
    QCOMPARE(logo.pixelColor(250, 199).alpha(), 0);
    QCOMPARE(logo.pixelColor(250, 200), QColor(Qt::red));
    QCOMPARE(logo.pixelColor(0, 299), QColor(Qt::red));
    QCOMPARE(logo.pixelColor(250, 300).alpha(), 0);
    // Shown whole, not stretched: the label's picture keeps the logo's proportions.
    const QPixmap shown = child<QLabel>(dialog.editor(), "labelLogo")->pixmap(Qt::ReturnByValue);
    // The canvas is square, so a picture that keeps its proportions has equal sides whatever the
    // shape of the label.
    QCOMPARE(shown.width(), shown.height());
}

void TestTemplateEditorDialog::saveAsAndDelete()
{
    QVERIFY(writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine")));
    const QString mineFile = templateFolder().filePath(QStringLiteral("mine.kelt"));
    const QByteArray mineStored = contentOf(mineFile);
    TemplateEditorDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TemplateEditorWidget* editor = dialog.editor();
    choose(editor, QStringLiteral("Mine"));

    // Save as with a new name: a new file holds the edit, the old one stays as it was.
    editAddress(editor, QStringLiteral("Quay 2"));
    QTRY_VERIFY(isMarked(editor));
    answerNextInput(&dialog, QStringLiteral("Other"));
    QTest::mouseClick(child<PushButton>(editor, "saveAsTemplateButton"), Qt::LeftButton);
    QMap<QString, QString> stored = storedTemplates();
    // QMap keeps its keys sorted, so the order here doesn't depend on the file names.
    QCOMPARE(stored.keys(), QStringList({QStringLiteral("Mine"), QStringLiteral("Other")}));
    QCOMPARE(stored.value(QStringLiteral("Mine")), mineFile);
    QCOMPARE(contentOf(mineFile), mineStored);
    const QString otherFile = stored.value(QStringLiteral("Other"));
    // Only the end is compared, because editAddress() appends to whatever address the template
    // already has.
    QVERIFY(ReportTemplate(otherFile).address().endsWith(QStringLiteral("Quay 2")));
    QCOMPARE(editor->templatesComboBox()->currentText(), QStringLiteral("Other"));
    QVERIFY(!isMarked(editor));
    // The old entry is neither renamed nor doubled by the save under a new name.
    QCOMPARE(entries(editor).count(QStringLiteral("Mine")), 1);

    // Save as under the unchanged name saves in place.
    editAddress(editor, QStringLiteral(" West"));
    QTRY_VERIFY(isMarked(editor));
    // An empty name makes answerNextInput() type nothing and just press Return, which accepts the
    // name the dialog suggests.
    answerNextInput(&dialog, QString());
    QTest::mouseClick(child<PushButton>(editor, "saveAsTemplateButton"), Qt::LeftButton);
    stored = storedTemplates();
    QCOMPARE(stored.size(), 2);
    // In place means the same file: the path is still the one from the first save as, and the
    // second edit is appended to the first inside it.
    QCOMPARE(stored.value(QStringLiteral("Other")), otherFile);
    QVERIFY(ReportTemplate(otherFile).address().endsWith(QStringLiteral("Quay 2 West")));

    // Delete asks first: No keeps the file, Yes removes it and its entry.
    for (const QString& answer : {QStringLiteral("No"), QStringLiteral("Yes")}) {
        // A new answer for each round, ready before the click because the question box holds the
        // click up. No has to come before Yes, which removes the file both rounds need.
        ModalAnswer answering(answer);
        QTest::mouseClick(child<PushButton>(editor, "deleteTemplateButton"), Qt::LeftButton);
        QVERIFY(answering.answered());
        QCOMPARE(answering.dialogText(), QStringLiteral("Do you want to delete this template?"));
        QCOMPARE(QFileInfo::exists(otherFile), answer == QStringLiteral("No"));
    }
    QCOMPARE(entries(editor), QStringList({QStringLiteral("Default Template"),
                                           QStringLiteral("CSV Export"), QStringLiteral("Mine")}));
    // After the deletion the selection goes back to the first built-in template, not to the
    // neighbouring Mine.
    QCOMPARE(editor->templatesComboBox()->currentText(), QStringLiteral("Default Template"));
    QCOMPARE(contentOf(mineFile), mineStored);
}

void TestTemplateEditorDialog::acceptedImports()
{
    QVERIFY(writeTemplate(QStringLiteral("a.kelt"), QStringLiteral("Mine")));
    QVERIFY(writeTemplate(QStringLiteral("b.kelt"), QStringLiteral("Mine_1")));
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(writeTemplate(QStringLiteral("c.kelt"), QStringLiteral("Mine")));
    // writeTemplate() can only write into the template folder, so the file is moved out
    // afterwards. Left there, it would be listed as a second Mine and not be an import at all.
    QVERIFY(QFile::rename(templateFolder().filePath(QStringLiteral("c.kelt")),
                          outside.filePath(QStringLiteral("mine.kelt"))));
    for (const char* fixture : {"lockedflags.kelt", "wrongtype.kelt"})
        QVERIFY(QFile::copy(Fixtures + QLatin1Char('/') + QLatin1String(fixture),
                            outside.filePath(QLatin1String(fixture))));
    const auto seams = installSeams({outside.path()});
    {
        // The inner block destroys this dialog before the files are read back and a second dialog
        // opens, so those checks rest on what was stored.
        TemplateEditorDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TemplateEditorWidget* editor = dialog.editor();
        ReportingTest::MessageBoxWatch boxes;
        struct Import
        {
            QString fixture, listedAs;
        };
        const QList<Import> imports = {
            // "Mine" and "Mine_1" are taken.
            {QStringLiteral("mine.kelt"), QStringLiteral("Mine_2")},
            {QStringLiteral("lockedflags.kelt"), QStringLiteral("Locked")},
            {QStringLiteral("wrongtype.kelt"), QStringLiteral("Wrong type")},
        };
        for (const Import& import : imports) {
            importFixture(editor, outside.path(), import.fixture);
            // A finished import selects its own entry, so the current text shows both that it is
            // done and which name it was given.
            QTRY_COMPARE_WITH_TIMEOUT(editor->templatesComboBox()->currentText(), import.listedAs,
                                      15000);
            // The name is read back from the stored file, so Mine_2 has to be written into the
            // template and not just shown in the list.
            QVERIFY(storedTemplates().contains(import.listedAs));
        }
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));
        // The locked import keeps its flags: it may be neither saved nor saved as.
        choose(editor, QStringLiteral("Locked"));
        QVERIFY(!child<PushButton>(editor, "saveTemplateButton")->isEnabled());
        QVERIFY(child<PushButton>(editor, "deleteTemplateButton")->isEnabled());
    }
    const QMap<QString, QString> stored = storedTemplates();
    const ReportTemplate locked(stored.value(QStringLiteral("Locked")));
    QCOMPARE(locked.value(ReportTemplate::KeyFlags).toInt(), 45);
    // A known key of the wrong type reads as its default.
    const ReportTemplate wrong(stored.value(QStringLiteral("Wrong type")));
    // An empty object has none of the keys, so its resolution is the default that the wrongly
    // typed value has to fall back to.
    QCOMPARE(wrong.imageDpi(), ReportTemplate(QJsonObject()).imageDpi());
    // Still listed when the dialog opens again.
    TemplateEditorDialog again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    const QStringList listed = entries(again.editor());
    for (const QString& name :
         {QStringLiteral("Mine_2"), QStringLiteral("Locked"), QStringLiteral("Wrong type")})
        QVERIFY2(listed.contains(name), qPrintable(listed.join(QLatin1String(", "))));
}

void TestTemplateEditorDialog::unreadableFolderTemplate()
{
    // A template file in the folder that does not parse is listed, says why when it is shown,
    // and is never saved over: the file may be the only copy of someone's template.
    const QString brokenFile = templateFolder().filePath(QStringLiteral("broken.kelt"));
    QVERIFY(QFile::copy(Fixtures + QStringLiteral("/broken.kelt"), brokenFile));
    const QByteArray brokenStored = contentOf(brokenFile);
    TemplateEditorDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TemplateEditorWidget* editor = dialog.editor();
    // Two built-in templates plus the broken file. It is chosen by index 2 below, as a file that
    // doesn't parse has no template name to look up.
    QCOMPARE(editor->templatesComboBox()->count(), 3);
    ReportingTest::MessageBoxWatch boxes;
    editor->templatesComboBox()->setCurrentIndex(2);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 15000);
    QVERIFY2(boxes.texts.first().contains(QDir::toNativeSeparators(brokenFile)) &&
                 boxes.texts.first().contains(QStringLiteral("could not be read")),
             qPrintable(boxes.texts.first()));

    editAddress(editor, QStringLiteral("Quay 2"));
    QTRY_VERIFY(isMarked(editor));
    // The save button stays enabled for this template. The refusal comes when saving is tried,
    // with a message that names the file.
    QVERIFY(child<PushButton>(editor, "saveTemplateButton")->isEnabled());
    clickSave(editor);
    // The watch keeps the first message, so the refused save is the second one and is read with
    // last().
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, 15000);
    QVERIFY2(boxes.texts.last().contains(QDir::toNativeSeparators(brokenFile)) &&
                 boxes.texts.last().contains(QStringLiteral("could not be saved")),
             qPrintable(boxes.texts.last()));
    QCOMPARE(contentOf(brokenFile), brokenStored);
    // The edit stays on the page, the entry keeps its marker.
    QVERIFY(isMarked(editor));
    // The edit wasn't put into another file beside the broken one either.
    QCOMPARE(templateFolder().entryList(QDir::Files), QStringList{QStringLiteral("broken.kelt")});
}

void TestTemplateEditorDialog::readOnlyFolders()
{
    QVERIFY(writeTemplate(QStringLiteral("mine.kelt"), QStringLiteral("Mine")));
    const QString mineFile = templateFolder().filePath(QStringLiteral("mine.kelt"));
    const QByteArray mineStored = contentOf(mineFile);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const auto seams = installSeams({outside.path()});
    TemplateEditorDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    TemplateEditorWidget* editor = dialog.editor();
    choose(editor, QStringLiteral("Mine"));
    editAddress(editor, QStringLiteral("Quay 2"));
    QTRY_VERIFY(isMarked(editor));
    {
        // A save into the locked template folder is reported; the marker and the edit stay.
        ReportingTest::ReadOnlyFolder locked(templateFolder().path(), true);
        QVERIFY(locked.ok());
        ReportingTest::MessageBoxWatch boxes;
        QTest::mouseClick(child<PushButton>(editor, "saveTemplateButton"), Qt::LeftButton);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains(QDir::toNativeSeparators(mineFile)),
                 qPrintable(boxes.texts.first()));
        QVERIFY(isMarked(editor));
        QCOMPARE(editor->templatesComboBox()->currentText(), QStringLiteral("Mine"));
        QVERIFY(child<QPlainTextEdit>(editor, "textAddress")
                    ->toPlainText()
                    .endsWith(QStringLiteral("Quay 2")));
        QCOMPARE(contentOf(mineFile), mineStored);
    }
    {
        // An export into a locked folder is reported and writes nothing.
        choose(editor, QStringLiteral("Default Template"));
        // Export is allowed for the built-in default, so the message further down can only come
        // from writing the file and not from a disabled button.
        QVERIFY(child<PushButton>(editor, "exportTemplateButton")->isEnabled());
        ReportingTest::ReadOnlyFolder locked(outside.path());
        QVERIFY(locked.ok());
        ReportingTest::MessageBoxWatch boxes;
        ReportingTest::answerNextFileDialog(outside.path(), QStringLiteral("exported.kelt"));
        QTest::mouseClick(child<PushButton>(editor, "exportTemplateButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 15000);
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("exported.kelt")),
                 qPrintable(boxes.texts.first()));
        // A failed export must not leave an empty or half-written file behind.
        QVERIFY(QDir(outside.path()).entryList(QDir::Files).isEmpty());
    }
}

// The class is declared in this source file and uses Q_OBJECT, so its generated moc code has to be
// included below, after the class is complete.
CORVANE_GUI_TEST_MAIN(TestTemplateEditorDialog)
#include "tst_templateeditordialog.moc"
