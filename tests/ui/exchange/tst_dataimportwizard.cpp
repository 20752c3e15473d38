// The import wizard driven as the operator drives it: the program format chosen in the format
// table, the exchange file picked through the format's own panel, the source's cables shown
// against the database on the cable page (stored ones only referenced, new ones correctable),
// and the conclusion page's summary; Finish stores the import, Cancel leaves the database as it
// was. The sources are exports of the program's own cables written by the export wizard.

#include "exchangewizardfixture.h"
#include "filedialoganswer.h"

#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/terminator.h"
#include "db/ratingentity.h"
#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataexportconclusionpage.h"
#include "ui/exchange/dataexportconfigurationpage.h"
#include "ui/exchange/dataexportwizard.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/exchange/dataimportconclusionpage.h"
#include "ui/exchange/dataimportconfigurationpage.h"
#include "ui/exchange/dataimportwizard.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/progressbar.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace ExchangeTest;

namespace {

// Counts the Hide events the widget gets.
class HideCounter : public QObject
{
public:
    // The counter works as an event filter, so it sees events from its construction on and nothing
    // earlier. The widget is dereferenced here and must not be null. Qt drops the filter by itself
    // when the counter is destroyed.
    explicit HideCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Counts only; the false below lets the event go on to the widget, so watching the page
        // does not change how it behaves.
        count += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

// The conclusion page settles for three seconds after its last event.
constexpr int FinishMs = 20000;

// Every segment and end of the cable rated with the value, stored.
bool rate(Cable* cable, double value)
{
    // Each call builds a whole new rating with an id of its own and hands it to the cable, so a
    // second call gives the cable another rating instead of editing the first one.
    Db::RatingEntity rating(QUuid::createUuid());
    rating.setCableId(cable->id());
    // A segment's value is keyed by phase index and segment id together. Reading one back takes
    // the same pair, as the check after Cancel does with segmentValue().
    for (const Segment* segment : cable->allSegments())
        rating.setSegmentValue(segment->phaseIndex(), segment->id(), value);
    // Both ends are rated once per phase, with the end's id in the key. The ends are dereferenced
    // unchecked, so the cable must have both.
    for (int phase = 0; phase < int(cable->phaseCount()); ++phase) {
        rating.setTerminationAValue(phase, cable->terminationA()->id(), value);
        rating.setTerminationBValue(phase, cable->terminationB()->id(), value);
    }
    cable->setRating(rating);
    // The outcome of the save is the outcome of the helper, so the QVERIFY around a call also
    // catches a rating that was set but not stored.
    return cable->save();
}

// Looks the manager up at each call instead of keeping a pointer. The tests likewise keep cable
// ids and fetch the cables anew, because an import reloads the managers.
CableManager* cables()
{
    return CoreContext::instance()->cableManager();
}

// Gives the whole log as plain text with its lines parted by a newline, so callers can test how it
// ends or what it contains without regard to formatting.
QString conclusionText(const DataImportWizard& wizard)
{
    return named<QTextEdit>(wizard.conclusionPage(), "conclusionText")->toPlainText();
}

} // namespace

// Qt Test runs the slots in the order declared, and they share the database and the exports made
// by initTestCase(). The tests that import the removed cable need it absent at their start, so
// each of them removes it again or cancels. The changed cable must keep its local ratings for both
// data rows.
class TestDataImportWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void configurationPageWaitsForASource();
    void starMarksAFavouriteAndMovesItUp();
    void storedCableIsOnlyReferenced();
    // Not a test of its own: Qt Test calls it for the rows of the slot with the same name without
    // the suffix, which then runs once per row.
    void changedCableIsReplacedOnlyWhenChosen_data();
    void changedCableIsReplacedOnlyWhenChosen();
    void newCableIsCorrectedAndStoredOnFinish();
    void cancelLeavesTheDatabaseAsItWas();
    void voltageFieldShowsKilovoltsRms();
    void failedLastMeasurementStillLetsTheOperatorFinish();
    void measurementReportedTwiceCountsOnce();
    void bothBarsFollowTheLoading();
    void aLongCopyShowsHowFarItGot();

private:
    // The directories live as long as the test object and are deleted with it, so the exports
    // written once in initTestCase() serve all the tests.
    QTemporaryDir m_exportOfStored;
    QTemporaryDir m_exportOfRemoved;
    QTemporaryDir m_exportOfChanged;
    // The same export as an older program wrote it, without the cable's time of last change.
    QTemporaryDir m_undatedExportOfChanged;
    // In the database this cable is rated 2.5, in both of its exports 1.5. That difference is what
    // the replace test works on.
    QUuid m_changedId;
    // Exported and then left alone, so the source and the database hold the same cable.
    QUuid m_storedId;
    // Known to the source but not to the database between tests.
    QUuid m_removedId;
    QString m_removedNumber;
};

void TestDataImportWizard::initTestCase()
{
    // Fixes the decimal point and number format that literals such as "12.25" and "750.0 MB" are
    // compared with. QLocale::system() is not changed by this, which is why the expected dates are
    // built with that locale instead of being written out.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Without the plugin no export can be written. A failure in initTestCase() makes Qt Test skip
    // the test functions, so the cause is reported once and not as a row of odd failures.
    QVERIFY2(!GuiTest::exchangePluginFile(QStringLiteral("keldataexchange")).isEmpty(),
             "the program-format plugin is not built");
    QVERIFY(m_exportOfStored.isValid() && m_exportOfRemoved.isValid());

    GuiTest::CableSpec stored;
    stored.number = QStringLiteral("IMP-STORED");
    Cable* storedCable = GuiTest::buildCable(stored);
    QVERIFY(storedCable);
    m_storedId = storedCable->id();
    QVERIFY(exportCable(storedCable, m_exportOfStored.path()));

    // Exported, then deleted here: the source brings it back as a new cable.
    GuiTest::CableSpec removed;
    removed.number = QStringLiteral("IMP-NEW");
    removed.stationAName = QStringLiteral("Mill Lane");
    // Cables hold the peak voltage while the wizard shows kilovolts RMS: 12250 V times the root of
    // 2 is about 17324 V here, and the field is later expected to read 12.25.
    removed.operationVoltage = 12250.0 * std::sqrt(2.0);
    Cable* removedCable = GuiTest::buildCable(removed);
    QVERIFY(removedCable);
    m_removedId = removedCable->id();
    // Read from the built cable and not from the spec, so the later comparison uses the number the
    // export really holds.
    m_removedNumber = removedCable->cableNumber();
    QVERIFY(exportCable(removedCable, m_exportOfRemoved.path()));
    // Removal has to follow the export, which needs the live cable. From here on only the id and
    // the number are used, not the pointer.
    QVERIFY(cables()->removeCable(m_removedId));
    QVERIFY(!cables()->cable(m_removedId));

    // Exported with its ratings and a day of last change long ago, then rated otherwise here
    // (which dates it today): the source's version differs.
    GuiTest::CableSpec changed;
    changed.number = QStringLiteral("IMP-CHANGED");
    Cable* changedCable = GuiTest::buildCable(changed);
    QVERIFY(changedCable);
    m_changedId = changedCable->id();
    changedCable->setCableType(3);
    // Set before the first rate(), whose save keeps this date. The second rate() is called without
    // setting a date first, and its save moves the date to today. The two comparisons of
    // lastModified() hold these halves apart.
    changedCable->setLastModified(QDateTime(QDate(2025, 3, 4), QTime(9, 30)));
    QVERIFY(rate(changedCable, 1.5));
    QCOMPARE(changedCable->lastModified(), QDateTime(QDate(2025, 3, 4), QTime(9, 30)));
    // The export stands between the two ratings, so the file carries 1.5 with the old date while
    // the database goes on to 2.5.
    QVERIFY(exportCable(changedCable, m_exportOfChanged.path()));
    QVERIFY(rate(changedCable, 2.5));
    QCOMPARE(changedCable->lastModified().date(), QDate::currentDate());

    QVERIFY(m_undatedExportOfChanged.isValid());
    QDir from(m_exportOfChanged.path());
    // Every file of the export is copied under its own name. Only data.keld is altered on the way;
    // the others go over byte for byte.
    for (const QString& name : from.entryList(QDir::Files)) {
        QFile file(from.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        if (name == QLatin1String("data.keld")) {
            QJsonObject root = QJsonDocument::fromJson(bytes).object();
            // Qt's JSON values are copies, so the edit does not reach the document by itself. The
            // changed cable is put back into the array, the array into the root, and the root is
            // written out again.
            QJsonArray cablesOfFile = root.value(QStringLiteral("cables")).toArray();
            QCOMPARE(cablesOfFile.size(), 1);
            QJsonObject cable = cablesOfFile.first().toObject();
            // Makes sure the key is there in the expected form. Removing a key that is missing
            // does nothing, and the undated export would then equal the dated one unnoticed.
            QCOMPARE(cable.value(QStringLiteral("lastModified")).toString(),
                     QStringLiteral("2025-03-04 09:30"));
            cable.remove(QStringLiteral("lastModified"));
            cablesOfFile[0] = cable;
            root.insert(QStringLiteral("cables"), cablesOfFile);
            bytes = QJsonDocument(root).toJson();
        }
        QFile copy(QDir(m_undatedExportOfChanged.path()).filePath(name));
        // Comparing the written size catches a short write as well as a failed one. The file is
        // closed when it goes out of scope at the end of the round.
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size());
    }
}

void TestDataImportWizard::configurationPageWaitsForASource()
{
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // The page ids met in these tests are 0 for the settings, 1 for the cables and 4 for the
    // conclusion.
    QCOMPARE(wizard.currentId(), 0);
    QCOMPARE(wizard.windowTitle(), QStringLiteral("Import Wizard"));
    DataImportConfigurationPage* page = wizard.configurationPage();
    QCOMPARE(page->title(), QStringLiteral("Import Settings"));
    // The program format is the default and comes first; its panel is embedded.
    auto* table = named<QTableWidget>(page, "formatTableWidget");
    QVERIFY(table->rowCount() >= 1);
    QCOMPARE(page->selectedFormat(), GlobalConfiguration::defaultExchangeFormatUuid());
    QVERIFY(page->findChild<PushButton*>(QStringLiteral("selectDataPathButton")));

    auto* hint = named<Label>(page, "configHintLabel");
    QTRY_VERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QStringLiteral("No import file selected"));
    QVERIFY(!nextButton(wizard)->isEnabled());
    auto* cablesBox = named<CheckBox>(page, "cableCheckBox");
    auto* tasksBox = named<CheckBox>(page, "taskCheckBox");
    // Both kinds start ticked before a source is known, which is why a source without tasks blocks
    // the page further down until the task box is cleared.
    QVERIFY(cablesBox->isChecked() && cablesBox->isEnabled());
    QVERIFY(tasksBox->isChecked() && tasksBox->isEnabled());

    // Set up ahead of the click: a dialog that opens modally would keep mouseClick() from
    // returning until something answers it.
    FileDialogAnswer answer(m_exportOfStored.path(), QStringLiteral("Corvane Import File"), 20000);
    QTest::mouseClick(page->findChild<PushButton*>(QStringLiteral("selectDataPathButton")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered(), 25000);
    // The source holds a cable and no task: its measurements cannot be imported.
    QTRY_COMPARE(hint->text(),
                 QStringLiteral("Task import not possible: The import file contains no tasks."));
    QVERIFY(hint->isVisible());
    QVERIFY(!nextButton(wizard)->isEnabled());
    // Clearing the task box takes away the one thing the source cannot give. The cables alone are
    // enough to go on, so the hint goes and Next is enabled.
    clickCheckBox(tasksBox);
    QVERIFY(!tasksBox->isChecked());
    QTRY_VERIFY(nextButton(wizard)->isEnabled());
    QVERIFY(!hint->isVisible());
    QVERIFY(
        !saveTestImage(grabImage(&wizard), QStringLiteral("import-configuration.png")).isEmpty());
    QCOMPARE(nextButton(wizard)->text(), QStringLiteral("Next"));

    // Nothing to import is no import.
    QVERIFY(named<CheckBox>(page, "cableCheckBox")->isEnabled());
    // The task box is already off, so this leaves neither kind chosen. The page turns incomplete
    // although its source is still valid.
    clickCheckBox(named<CheckBox>(page, "cableCheckBox"));
    QVERIFY(!named<CheckBox>(page, "cableCheckBox")->isChecked());
    QVERIFY(!page->isComplete());
    QTRY_VERIFY(!nextButton(wizard)->isEnabled());
}

void TestDataImportWizard::starMarksAFavouriteAndMovesItUp()
{
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    auto* table = named<QTableWidget>(wizard.configurationPage(), "formatTableWidget");
    if (table->rowCount() < 2)
        QSKIP("one import format only: the star column is hidden");
    QVERIFY(!table->isColumnHidden(1));
    // The default format is expected in the first row, so with two rows or more the last one is
    // another format. The rank checked below holds only for a favourite that is not the default.
    const int last = table->rowCount() - 1;
    const QUuid format = table->item(last, 0)->data(Qt::DisplayRole).toUuid();
    const QString key = format.toString(QUuid::WithoutBraces);
    // The click toggles the mark, so the format must start unmarked; otherwise the click would
    // take the mark away and the checks after it would be reversed.
    QVERIFY(!GlobalConfiguration::instance()
                 ->evaluationClassValue(QStringLiteral("FavoriteImportPlugins"), key)
                 .toBool());

    QWidget* star = table->cellWidget(last, 1);
    QVERIFY(star);
    const QRect cell = table->visualRect(table->model()->index(last, 1));
    // The event goes straight to the table's viewport at the middle of the cell, not to the star
    // widget lying there. The table has to work out the cell itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // The click marks the row and also selects it, and the selection has to stay with the format
    // when its row moves to the top.
    QTRY_COMPARE(wizard.configurationPage()->selectedFormat(), format);
    QVERIFY(GlobalConfiguration::instance()
                ->evaluationClassValue(QStringLiteral("FavoriteImportPlugins"), key)
                .toBool());
    // A favourite that is not the default ranks above the default format.
    QCOMPARE(table->item(0, 0)->data(Qt::DisplayRole).toUuid(), format);
    QCOMPARE(table->item(0, 3)->data(Qt::DisplayRole).toUInt(), 2u);

    // Off again: back below the default.
    const QRect top = table->visualRect(table->model()->index(0, 2));
    // The format has moved from the last row to row 0, so its rectangles are taken anew. The one
    // measured before the move would hit a different format.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, top.center());
    const QRect topStar = table->visualRect(table->model()->index(0, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, topStar.center());
    // Taking the mark off also puts the stored configuration back as it was found, so the default
    // format leads the table again for the tests that follow.
    QTRY_VERIFY(!GlobalConfiguration::instance()
                     ->evaluationClassValue(QStringLiteral("FavoriteImportPlugins"), key)
                     .toBool());
    QCOMPARE(table->item(0, 0)->data(Qt::DisplayRole).toUuid(),
             GlobalConfiguration::defaultExchangeFormatUuid());
}

void TestDataImportWizard::storedCableIsOnlyReferenced()
{
    // Taken before the wizard exists, to prove at the end that finishing an import of a known
    // cable adds none to the database.
    const int before = cables()->cables().size();
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard, m_exportOfStored.path()));
    QVERIFY(clickWhenEnabled(nextButton(wizard)));
    QCOMPARE(wizard.currentId(), 1);

    DataImportCablePage* page = wizard.cablePage();
    QCOMPARE(page->title(), QStringLiteral("Imported Cables"));
    // No way back, on any page.
    QVERIFY(!wizardButton(&wizard, QWizard::BackButton));
    CableInfoWidget* widget = cableWidgetOf(page, m_storedId);
    QVERIFY(widget);
    QCOMPARE(widget->importMode(), CableInfoWidget::Referenced);
    // The group follows the state of the cable: 3 here for a referenced one, 2 for one to be
    // imported, and 0 once its number has been emptied.
    QCOMPARE(page->groupOf(widget), 3);
    QVERIFY(named<QWidget>(widget, "cableFoundFrame")->isVisible());
    QCOMPARE(named<Label>(widget, "cableFoundText")->text(), QStringLiteral("Found in Database"));
    QVERIFY(!named<QWidget>(widget, "doImportCheckbox")->isVisible());
    QVERIFY(!named<QWidget>(widget, "cablePreviewExistingButton")->isVisible());
    auto* number = named<LineEdit>(widget, "cableNumberLineEdit");
    QCOMPARE(number->text(), QStringLiteral("IMP-STORED"));
    QVERIFY(number->isReadOnly());
    QCOMPARE(named<LineEdit>(widget, "stationALocationLineEdit")->text(),
             QStringLiteral("North Yard"));
    QCOMPARE(named<LineEdit>(widget, "stationBLocationLineEdit")->text(),
             QStringLiteral("Quay Street"));
    // 20000 V peak over the root of 2 is 14142 V, shown as 14.14 with two decimals. The expected
    // text goes through the default locale fixed in initTestCase().
    QCOMPARE(named<LineEdit>(widget, "operationVoltageLineEdit")->text(),
             QLocale().toString(20000.0 / std::sqrt(2.0) / 1000.0, 'f', 2));
    QVERIFY(!named<QWidget>(page, "noCableFrame")->isVisible());
    QVERIFY(!named<QWidget>(page, "checkBoxSelectAll")->isVisible());
    // A referenced cable belongs to neither set, so the subtitle counts none of the one cable
    // listed as chosen.
    QVERIFY(page->cablesToImport().isEmpty());
    QVERIFY(page->cablesToReplace().isEmpty());
    QCOMPARE(subTitleCount(wizard), QStringLiteral("[0 of 1]"));
    QVERIFY(!saveTestImage(grabImage(&wizard), QStringLiteral("import-cable-referenced.png"))
                 .isEmpty());

    // Cables only: straight to the conclusion, which ends at once.
    QVERIFY(clickWhenEnabled(nextButton(wizard)));
    // The wizard goes from page 1 to page 4, since with no tasks to import the pages between have
    // nothing to show.
    QCOMPARE(wizard.currentId(), 4);
    QVERIFY(!wizardButton(&wizard, QWizard::BackButton));
    QTRY_VERIFY(conclusionText(wizard).endsWith(QStringLiteral("Import Finished!")));
    QVERIFY(conclusionText(wizard).contains(QStringLiteral("1 Cable referenced")));
    // The comparison is case-sensitive and covers the whole log. "Import Finished!" does not
    // match, so this fails only if something is reported as imported.
    QVERIFY(!conclusionText(wizard).contains(QStringLiteral("imported")));
    auto* total = named<ProgressBar>(wizard.conclusionPage(), "totalImportProgressBar");
    QCOMPARE(total->value(), total->maximum());
    // Finish is enabled only after the page has settled for its three seconds, so the wait gets
    // the long limit.
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton), FinishMs));
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QVERIFY(wizard.importedTaskIds().isEmpty());
    QCOMPARE(cables()->cables().size(), before);
    QVERIFY(cables()->cable(m_storedId));
}

void TestDataImportWizard::changedCableIsReplacedOnlyWhenChosen_data()
{
    QTest::addColumn<bool>("undated");
    QTest::addColumn<QString>("importText");
    // Built with the system locale's short format, as the day has no fixed spelling across
    // machines.
    const QString day = QLocale::system().toString(QDate(2025, 3, 4), QLocale::ShortFormat);
    // The rows share one cable in the database. Each run ends with Cancel, so the second row meets
    // the same local ratings as the first.
    QTest::newRow("export with the day of last change")
        << false << QStringLiteral("Use version from import file (%1)").arg(day);
    QTest::newRow("export of an older program, without it")
        << true << QStringLiteral("Use version from import file");
}

void TestDataImportWizard::changedCableIsReplacedOnlyWhenChosen()
{
    QFETCH(bool, undated);
    QFETCH(QString, importText);
    // Held only to read the local date for the button text. After Cancel the cable is looked up
    // again instead of being reached through this pointer.
    const Cable* local = cables()->cable(m_changedId);
    QVERIFY(local);
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard,
                           undated ? m_undatedExportOfChanged.path() : m_exportOfChanged.path()));
    QVERIFY(clickWhenEnabled(nextButton(wizard)));
    QCOMPARE(wizard.currentId(), 1);
    DataImportCablePage* page = wizard.cablePage();
    CableInfoWidget* widget = cableWidgetOf(page, m_changedId);
    QVERIFY(widget);
    // Both rows must end in this mode: the ratings differ, and a source without a date still has
    // to offer the choice.
    QCOMPARE(widget->importMode(), CableInfoWidget::ReplaceNeeded);
    QTRY_VERIFY(named<QWidget>(widget, "replaceNeededFrame")->isVisible());
    QVERIFY(named<Label>(widget, "replaceNeededText")
                ->text()
                .contains(QStringLiteral("The cable already exists")));
    QVERIFY(!named<QWidget>(widget, "cableFoundFrame")->isVisible());
    // The source's version chosen.
    auto* importVersion = named<RadioButton>(widget, "importVersionButton");
    auto* localVersion = named<RadioButton>(widget, "localVersionButton");
    // Each version with the day of its last change: the source's as the export has it, the local
    // one rated again today; a source without the day reads without empty brackets.
    QCOMPARE(importVersion->text(), importText);
    QCOMPARE(localVersion->text(), QStringLiteral("Keep local version (%1)")
                                       .arg(QLocale::system().toString(local->lastModified().date(),
                                                                       QLocale::ShortFormat)));
    QVERIFY(importVersion->isChecked());
    QVERIFY(!localVersion->isChecked());
    QCOMPARE(page->cablesToReplace(), QSet<QUuid>{m_changedId});
    QVERIFY(page->cablesToImport().isEmpty());
    QVERIFY(
        !saveTestImage(grabImage(&wizard), QStringLiteral("import-cable-replace.png")).isEmpty());

    // Replaced only while both the box and the source's version are chosen.
    auto* box = named<CheckBox>(widget, "doImportCheckbox");
    // Clearing the box withdraws the cable and hides the choice of version with it. Ticking it
    // again brings the cable back with the source's version still selected, so no second choice is
    // needed.
    clickCheckBox(box);
    QVERIFY(!box->isChecked());
    QVERIFY(page->cablesToReplace().isEmpty());
    QVERIFY(!named<QWidget>(widget, "replaceNeededFrame")->isVisible());
    clickCheckBox(box);
    QCOMPARE(page->cablesToReplace(), QSet<QUuid>{m_changedId});
    QTest::mouseClick(localVersion, Qt::LeftButton);
    QVERIFY(localVersion->isChecked());
    QVERIFY(page->cablesToReplace().isEmpty());
    QTest::mouseClick(importVersion, Qt::LeftButton);
    QCOMPARE(page->cablesToReplace(), QSet<QUuid>{m_changedId});

    // Cancelled: the local ratings stay.
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::CancelButton)));
    const Cable* after = cables()->cable(m_changedId);
    QVERIFY(after);
    const QList<Segment*> segments = after->allSegments();
    QVERIFY(!segments.isEmpty());
    // The source carries 1.5 for this segment, so reading 2.5 shows that the version staged for
    // replacement did not reach the cable.
    QCOMPARE(after->rating().segmentValue(segments.first()->phaseIndex(), segments.first()->id()),
             2.5);
}

void TestDataImportWizard::newCableIsCorrectedAndStoredOnFinish()
{
    QVERIFY(!cables()->cable(m_removedId));
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard, m_exportOfRemoved.path()));
    QVERIFY(clickWhenEnabled(nextButton(wizard)));
    QCOMPARE(wizard.currentId(), 1);

    DataImportCablePage* page = wizard.cablePage();
    CableInfoWidget* widget = cableWidgetOf(page, m_removedId);
    QVERIFY(widget);
    QCOMPARE(widget->importMode(), CableInfoWidget::Imported);
    QCOMPARE(page->groupOf(widget), 2);
    QVERIFY(widget->isImportChecked());
    QVERIFY(!named<QWidget>(widget, "cableFoundFrame")->isVisible());
    QVERIFY(!named<QWidget>(widget, "replaceNeededFrame")->isVisible());
    // Offered here because there is a cable to choose; with only a referenced cable on the page it
    // stays hidden.
    QVERIFY(named<QWidget>(page, "checkBoxSelectAll")->isVisible());
    auto* number = named<LineEdit>(widget, "cableNumberLineEdit");
    QCOMPARE(number->text(), m_removedNumber);
    QVERIFY(!number->isReadOnly());
    QCOMPARE(named<LineEdit>(widget, "stationALocationLineEdit")->text(),
             QStringLiteral("Mill Lane"));
    QCOMPARE(named<LineEdit>(widget, "operationVoltageLineEdit")->text(), QStringLiteral("12.25"));
    QCOMPARE(page->cablesToImport(), QSet<QUuid>{m_removedId});
    QCOMPARE(subTitleCount(wizard), QStringLiteral("[1 of 1]"));
    QVERIFY(!saveTestImage(grabImage(&wizard), QStringLiteral("import-cable-new.png")).isEmpty());

    // An emptied number makes the cable incomplete; a new one is taken as typed. The wizard is
    // told of the two changes of completeness only, not of every character, and answers them
    // by its buttons alone: the page is not hidden and shown again (which lays out and paints
    // all of its widgets).
    QSignalSpy told(page, &QWizardPage::completeChanged);
    // The spy and the counter start after the page has been shown and filled, so they record only
    // what the edits below cause.
    HideCounter hides(page);
    number->selectAll();
    QTest::keyClick(number, Qt::Key_Backspace);
    QTRY_COMPARE(page->groupOf(widget), 0);
    QVERIFY(!widget->isComplete());
    QVERIFY(!page->isComplete());
    QTRY_VERIFY(!nextButton(wizard)->isEnabled());
    // Eleven characters are typed, but only the first turns the cable from incomplete to complete.
    // With the emptying before it that makes two signals, where one per keystroke would make
    // twelve.
    QTest::keyClicks(number, QStringLiteral("IMP-RENAMED"));
    QTRY_COMPARE(page->groupOf(widget), 2);
    QVERIFY(page->isComplete());
    QTRY_VERIFY(nextButton(wizard)->isEnabled());
    // A complete cable page enables Next but not Finish; the operator still has to pass through
    // the conclusion page.
    QVERIFY(!wizard.button(QWizard::FinishButton)->isEnabled());
    QCOMPARE(told.size(), 2);
    QCOMPARE(hides.count, 0);
    // Its box off and on: the count under the title follows, whole, and still the page is not
    // hidden and shown again.
    auto* box = named<QCheckBox>(widget, "doImportCheckbox");
    clickCheckBox(box);
    QCOMPARE(subTitleCount(wizard), QStringLiteral("[0 of 1]"));
    clickCheckBox(box);
    QCOMPARE(subTitleCount(wizard), QStringLiteral("[1 of 1]"));
    QCOMPARE(page->cablesToImport(), QSet<QUuid>{m_removedId});
    QCOMPARE(hides.count, 0);
    // A station's city, taken when the field is left.
    auto* cityA = named<LineEdit>(widget, "cityALineEdit");
    // The city is taken on leaving the field, so the field must really have the focus first.
    // Without it, Tab would not cause the focus change that hands the text over.
    cityA->setFocus();
    QTRY_VERIFY(cityA->hasFocus());
    cityA->selectAll();
    QTest::keyClicks(cityA, QStringLiteral("Portside"));
    QTest::keyClick(cityA, Qt::Key_Tab);
    QTRY_VERIFY(!cityA->hasFocus());

    QVERIFY(clickWhenEnabled(nextButton(wizard)));
    QCOMPARE(wizard.currentId(), 4);
    QTRY_VERIFY(conclusionText(wizard).endsWith(QStringLiteral("Import Finished!")));
    QVERIFY(conclusionText(wizard).contains(QStringLiteral("1 Cable imported")));
    QVERIFY(!saveTestImage(grabImage(&wizard), QStringLiteral("import-conclusion.png")).isEmpty());
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton), FinishMs));
    QCOMPARE(wizard.result(), int(QDialog::Accepted));

    // Stored: the managers were reloaded from the database.
    const Cable* imported = cables()->cable(m_removedId);
    QVERIFY(imported);
    QVERIFY(!imported->isNew());
    // The name typed on the page wins over the one in the source, while the station's name, which
    // was not edited, arrives as exported.
    QCOMPARE(imported->cableNumber(), QStringLiteral("IMP-RENAMED"));
    QVERIFY(imported->stationA());
    QCOMPARE(imported->stationA()->name(), QStringLiteral("Mill Lane"));
    QCOMPARE(imported->stationA()->city(), QStringLiteral("Portside"));
    // Takes the cable out again, because the next tests begin by relying on its absence.
    QVERIFY(cables()->removeCable(m_removedId));
}

void TestDataImportWizard::cancelLeavesTheDatabaseAsItWas()
{
    QVERIFY(!cables()->cable(m_removedId));
    // Counted before the wizard loads the source, since the staged cable shows up in the same
    // manager while the wizard runs.
    const int before = cables()->cables().size();
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard, m_exportOfRemoved.path()));
    QVERIFY(clickWhenEnabled(nextButton(wizard)));
    QVERIFY(cableWidgetOf(wizard.cablePage(), m_removedId));
    // Staged in memory while the wizard runs.
    QVERIFY(cables()->cable(m_removedId));
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::CancelButton)));
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    QVERIFY(!wizard.isVisible());
    // The lookup that found the staged cable a moment ago must now find nothing, and the count
    // must be back at its old value.
    QVERIFY(!cables()->cable(m_removedId));
    QCOMPARE(cables()->cables().size(), before);
    QVERIFY(wizard.importedTaskIds().isEmpty());
}

void TestDataImportWizard::voltageFieldShowsKilovoltsRms()
{
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard, m_exportOfRemoved.path()));
    QVERIFY(clickWhenEnabled(nextButton(wizard)));
    CableInfoWidget* widget = cableWidgetOf(wizard.cablePage(), m_removedId);
    QVERIFY(widget);
    auto* voltage = named<LineEdit>(widget, "operationVoltageLineEdit");
    voltage->selectAll();
    QTest::keyClicks(voltage, QStringLiteral("8.7"));
    // The operator's text stays as typed while the cable takes volts peak.
    QCOMPARE(voltage->text(), QStringLiteral("8.7"));
    // The staged cable is already in the manager, so the typed voltage can be checked before
    // anything is stored.
    const Cable* cable = cables()->cable(m_removedId);
    QVERIFY(cable);
    // 8.7 kV RMS is 8700 times the root of 2, about 12303.66 V peak. The tolerance of 0.01 V
    // allows for floating-point rounding but not for a factor left out.
    QVERIFY(qAbs(cable->operationVoltage() - 8700.0 * std::sqrt(2.0)) < 0.01);
    // An empty field counts as zero volts; the last value typed must not linger in the cable.
    voltage->clear();
    QVERIFY(qAbs(cable->operationVoltage()) < 1e-9);
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::CancelButton)));
    QVERIFY(!cables()->cable(m_removedId));
}

void TestDataImportWizard::failedLastMeasurementStillLetsTheOperatorFinish()
{
    // The page follows a real importer; the loading is played through its signals.
    DataImporter importer;
    // Declared after the importer and therefore destroyed before it, so the importer outlives the
    // page that holds a pointer to it.
    QWizard wizard;
    auto* page = new DataImportConclusionPage;
    // The wizard takes ownership of the page, which is why it is created with new and not deleted
    // here.
    wizard.addPage(page);
    // The importer and the task flag are set before show(), because QWizard initializes its first
    // page when it is first shown.
    page->setDataImporter(&importer);
    page->setTasksIncluded(true);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QAbstractButton* finish = wizard.button(QWizard::FinishButton);
    auto* text = named<QTextEdit>(page, "conclusionText");

    const QUuid task = QUuid::createUuid();
    emit importer.taskDataLoadingStarted(task);
    // The request opens an entry that keeps the page incomplete until an answer for the same
    // measurement comes, whether it is a success or a failure.
    emit importer.measurementDataRequested(7, 1);
    QVERIFY(!page->isComplete());
    emit importer.measurementImportFailed(7, 1);
    emit importer.taskDataLoadingFinished(task);
    emit importer.importFinished();

    const QStringList lines = text->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Import started"));
    QCOMPARE(lines.value(2), QStringLiteral("Task import started"));
    QVERIFY(lines.contains(QStringLiteral(" - 0 Calibration measurements imported")));
    QVERIFY(lines.contains(QStringLiteral("Import of measurement failed.")));
    QVERIFY(lines.contains(QStringLiteral(" - 0 Reports imported")));
    QVERIFY(lines.contains(QStringLiteral("Task import finished")));
    // The failed one counts as answered.
    QVERIFY(lines.contains(QStringLiteral(" - 1 Measurement imported")));
    QCOMPARE(lines.last(), QStringLiteral("Import Finished!"));
    // The failure may be logged once only, although the task's summary and the end of the import
    // follow it.
    QCOMPARE(lines.count(QStringLiteral("Import of measurement failed.")), 1);
    // Finish once the page has settled, although the last measurement failed.
    QTRY_VERIFY_WITH_TIMEOUT(finish->isEnabled(), FinishMs);
    auto* small = named<ProgressBar>(page, "importProgressBar");
    QCOMPARE(small->value(), small->maximum());
}

void TestDataImportWizard::measurementReportedTwiceCountsOnce()
{
    DataImporter importer;
    QWizard wizard;
    auto* page = new DataImportConclusionPage;
    wizard.addPage(page);
    page->setDataImporter(&importer);
    page->setTasksIncluded(true);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));

    // The source asks twice and answers twice for one measurement, and once for another.
    const QUuid task = QUuid::createUuid();
    // Measurements have to be told apart by id. Three requests and three answers for 11 would
    // satisfy a plain counter, yet 12 is still open and the page must stay incomplete. Only the
    // answer for 12 closes the set of two.
    emit importer.taskDataLoadingStarted(task);
    emit importer.measurementDataRequested(11, 1);
    emit importer.measurementDataRequested(11, 1);
    emit importer.measurementDataRequested(12, 1);
    emit importer.measurementImportFinished(11, 1);
    emit importer.measurementImportFinished(11, 1);
    emit importer.measurementImportFailed(11, 1);
    QVERIFY(!page->isComplete());
    emit importer.measurementImportFinished(12, 1);
    emit importer.taskDataLoadingFinished(task);
    emit importer.importFinished();
    const QStringList lines =
        named<QTextEdit>(page, "conclusionText")->toPlainText().split(QLatin1Char('\n'));
    // On failure the message prints the whole log in one line, parted by bars, so the wrong count
    // can be read off directly.
    QVERIFY2(lines.contains(QStringLiteral(" - 2 Measurements imported")),
             qPrintable(lines.join('|')));
    // The failure sent for 11 came after its success. The first answer stands, so the late one
    // leaves no line in the log.
    QVERIFY(!lines.contains(QStringLiteral("Import of measurement failed.")));
    QTRY_VERIFY_WITH_TIMEOUT(wizard.button(QWizard::FinishButton)->isEnabled(), FinishMs);
}

void TestDataImportWizard::bothBarsFollowTheLoading()
{
    DataImporter importer;
    MemorySource source;
    QVERIFY(source.install(importer));
    QWizard wizard;
    auto* page = new DataImportConclusionPage;
    wizard.addPage(page);
    page->setDataImporter(&importer);
    page->setTasksIncluded(true);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    auto* total = named<ProgressBar>(page, "totalImportProgressBar");
    auto* small = named<ProgressBar>(page, "importProgressBar");

    // Three staged tasks of two measurements each, loaded one after the other.
    QList<QUuid> tasks;
    // The staging is filled in by hand, as no import runs here. The measurement ids are 1 and 2,
    // 11 and 12, 21 and 22, so no two tasks share one.
    ImportContext* context = importer.context();
    for (int i = 0; i < 3; ++i) {
        tasks << QUuid::createUuid();
        context->importedTasks.insert(QUuid::createUuid(), tasks.last());
        context->measurementQueries.insert(tasks.last(), {10 * i + 1, 10 * i + 2});
    }
    importer.taskStep().taskQueue = tasks;
    for (int i = 0; i < 3; ++i) {
        emit importer.taskDataLoadingStarted(tasks.at(i));
        // The total bar counts tasks: its maximum stays 3 while the queue shrinks, and its value
        // is the number of tasks done before this one.
        QCOMPARE(total->maximum(), 3);
        QCOMPARE(total->value(), i);
        emit importer.measurementDataRequested(10 * i + 1, 1);
        emit importer.measurementDataRequested(10 * i + 2, 1);
        const int before = small->value();
        emit importer.measurementImportFinished(10 * i + 1, 1);
        QVERIFY2(small->value() > before, qPrintable(QString::number(small->value())));
        // With one of two measurements answered the small bar has to have moved but must not be
        // full, or it would promise an end that has not come.
        QVERIFY(small->value() < small->maximum());
        emit importer.measurementImportFinished(10 * i + 2, 1);
        // The task is taken off the queue before its finish is signalled, since no importer is
        // running to do it. The total is then checked at one more task done.
        importer.taskStep().taskQueue.removeFirst();
        emit importer.taskDataLoadingFinished(tasks.at(i));
        QCOMPARE(total->value(), i + 1);
    }
    emit importer.importFinished();
    const QStringList lines =
        named<QTextEdit>(page, "conclusionText")->toPlainText().split(QLatin1Char('\n'));
    // A log line per task, each counting its own measurements.
    QCOMPARE(lines.count(QStringLiteral("Task import started")), 3);
    // Three equal lines show that the count starts afresh with each task; a running count would
    // have given 2, 4 and 6.
    QCOMPARE(lines.count(QStringLiteral(" - 2 Measurements imported")), 3);
    QCOMPARE(total->value(), total->maximum());
}

// A measurement whose files take long to copy shows a bar of its own with the bytes so far;
// the bar goes when that copy ends (imported or failed), and at the latest with its task.
void TestDataImportWizard::aLongCopyShowsHowFarItGot()
{
    DataImporter importer;
    QWizard wizard;
    auto* page = new DataImportConclusionPage;
    wizard.addPage(page);
    page->setDataImporter(&importer);
    page->setTasksIncluded(true);
    // About the room the program's wizard has over the main window.
    wizard.resize(980, 620);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    auto* frame = named<QWidget>(page, "copyProgressFrame");
    auto* bar = named<ProgressBar>(page, "copyProgressBar");
    auto* label = named<Label>(page, "copyProgressLabel");
    // Rounded to whole percent, so the comparisons below do not depend on how the fraction is held
    // in floating point.
    const auto percent = [bar] { return qRound(bar->fraction() * 100); };
    // Wrapped where the page is narrow, never cut.
    const auto whole = [label] { return label->height() >= label->heightForWidth(label->width()); };

    const QUuid task = QUuid::createUuid();
    emit importer.taskDataLoadingStarted(task);
    emit importer.measurementDataRequested(21, 1);
    emit importer.measurementDataRequested(22, 1);
    // A copy that tells nothing of its way shows no bar.
    QVERIFY(!frame->isVisible());
    const qint64 total = 3000000000;
    // Three thousand million bytes do not fit a signed 32-bit integer, so the counts must stay 64
    // bits wide all the way. A quarter is 750000000 bytes, read as 750.0 MB, with a megabyte being
    // a million bytes.
    emit importer.measurementImportProgress(21, total / 4, total);
    QVERIFY(frame->isVisible());
    QCOMPARE(percent(), 25);
    QCOMPARE(label->text(), QStringLiteral("Copying measurement data: 750.0 MB of 3.0 GB"));
    // Retried, because the label gets its height from the layout, which may follow the new text a
    // little later.
    QTRY_VERIFY(whole());
    // Three quarters are 2250000000 bytes, 2.25 GB, shown with one decimal as 2.3 GB.
    emit importer.measurementImportProgress(21, total / 4 * 3, total);
    QCOMPARE(percent(), 75);
    QVERIFY(label->text().startsWith(QStringLiteral("Copying measurement data: 2.3 GB of")));
    QVERIFY(
        !saveTestImage(grabImage(&wizard), QStringLiteral("import-conclusion-copy.png")).isEmpty());
    // Another measurement's end leaves it; its own end takes it to the end and away.
    emit importer.measurementImportFinished(22, 1);
    // The bar belongs to measurement 21, the one that reported progress, so the end of 22 neither
    // hides nor moves it.
    QVERIFY(frame->isVisible());
    QCOMPARE(percent(), 75);
    emit importer.measurementImportFinished(21, 1);
    // The bar is filled even though its frame is hidden at the same moment, so it is not left
    // standing at 75.
    QCOMPARE(percent(), 100);
    QVERIFY(!frame->isVisible());
    // A late word of the copy that ended shows nothing.
    emit importer.measurementImportProgress(21, total, total);
    QVERIFY(!frame->isVisible());

    // Of unknown length the bar sweeps; a failed copy ends it too.
    emit importer.measurementDataRequested(23, 1);
    // A total of zero stands for an unknown length. No fraction can be worked out, so the bar runs
    // busy and the label gives only the bytes so far, without an "of" part.
    emit importer.measurementImportProgress(23, 5000000, 0);
    QVERIFY(frame->isVisible());
    QVERIFY(bar->isBusy());
    QCOMPARE(label->text(), QStringLiteral("Copying measurement data: 5.0 MB"));
    emit importer.measurementImportFailed(23, 1);
    QVERIFY(!frame->isVisible());
    // The sweep has to be stopped as well as hidden, or the next copy with a known length would
    // start from a busy bar.
    QVERIFY(!bar->isBusy());
    QCOMPARE(percent(), 100);

    // One whose end never came goes with its task.
    emit importer.measurementDataRequested(24, 1);
    emit importer.measurementImportProgress(24, 1000, 4000);
    QVERIFY(frame->isVisible());
    QCOMPARE(percent(), 25);
    // Measurement 24 got neither a success nor a failure, so the end of its task is the only
    // signal left that can take the bar away.
    emit importer.taskDataLoadingFinished(task);
    QVERIFY(!frame->isVisible());
    emit importer.importFinished();
    QVERIFY(!frame->isVisible());
}

// The class is declared with Q_OBJECT in a .cpp file, so the moc output has to be included after
// it, as the line below does; without that its meta-object code would be undefined when linking.
EXCHANGE_GUI_TEST_MAIN(TestDataImportWizard)
#include "tst_dataimportwizard.moc"
