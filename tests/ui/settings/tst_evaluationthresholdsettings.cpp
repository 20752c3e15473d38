// The evaluation section of the settings screen driven through its widgets: the stored model,
// the factory thresholds stored on opening, the boxes' ranges, editing with the sliders, the
// column headers, and rating threshold files exported and imported through the file dialog,
// bad files refused without changing anything stored.

#include "filedialoganswer.h"
#include "guitestenvironment.h"
#include "settingstestsupport.h"
#include "uitestsupport.h"

#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "db/segmentinsulationentity.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/rangesliders.h"
#include "ui/kit/spanslider.h"
#include "ui/settings/evaluationmodelselectionwidget.h"
#include "ui/settings/evaluationthresholdbox.h"
#include "ui/settings/evaluationthresholdsettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The factory thresholds are counts of this single-precision nanocoulomb.
const double Nano = double(1e-9f);
// The scopes the tests use as fixed examples. Each must be a type the page lists: entryOf() gives
// nullptr for a scope without an entry, and the tests on these joints would then fail before they
// reach what they check.
const QUuid CastResinJoint(QStringLiteral("{942dbd66-0d02-4b22-bf32-c60eeaf942d5}"));
const QUuid SlipOnJoint(QStringLiteral("{59b7ca2c-0db1-4dcc-a9a1-98c6c12c0c38}"));
const QUuid TapedJoint(QStringLiteral("{3cd6d253-a34b-49d3-8c8f-c8ba6910048a}"));

GlobalConfiguration* configuration()
{
    return GlobalConfiguration::instance();
}

QString fixture(const QString& name)
{
    return settingsFixture(name);
}

// Every stored threshold list, by key.
QMap<QString, QVariant> storedLists()
{
    // The whole subtree comes back as one map, so comparing two snapshots shows a changed value as
    // well as a list that was added or dropped. The tests lean on this wherever something must
    // leave the stored thresholds alone.
    return configurationKeys(QStringLiteral("Evaluation/Classes/"));
}

// Builds the key by hand instead of asking the configuration, so that a test can store a malformed
// list or look up a scope the page does not show. QUuid::toString() keeps the braces: TapedJoint
// with aged true gives "Evaluation/Classes/{3cd6d253-a34b-49d3-8c8f-c8ba6910048a}/aged".
QString classesKey(const QUuid& scope, bool aged)
{
    return QStringLiteral("Evaluation/Classes/%1/%2")
        .arg(scope.toString(), aged ? QStringLiteral("aged") : QStringLiteral("new"));
}

// Removes the key and every key below it from the live configuration.
void removeKeys(const QString& key)
{
    configuration()->removeKey(key);
}

// The page's warnings since the test function began.
LogWatch* watch = nullptr;

QStringList warnings()
{
    return watch ? watch->lines() : QStringList();
}

// Searches by scope and not by name, because two types may share a name. The nullptr for an
// unlisted scope is itself a result: the test on unknown scopes uses it to show that an imported
// scope gets no entry. Callers use the pointer only while their page lives.
const EvaluationThresholdEntry* entryOf(const EvaluationThresholdSettings& page, const QUuid& scope)
{
    for (const EvaluationThresholdEntry& entry : page.entries()) {
        if (entry.scope == scope)
            return &entry;
    }
    return nullptr;
}

// Goes from the scope to its entry and from there to the label with the entry's name, looking only
// among rows of the same kind. The text decides, so among types of one kind and one name the first
// row is returned; use it for scopes whose name is unique in their kind.
Label* rowOf(const EvaluationThresholdSettings& page, const QUuid& scope)
{
    const EvaluationThresholdEntry* entry = entryOf(page, scope);
    if (!entry)
        return nullptr;
    for (Label* row : page.rows(entry->kind)) {
        if (row->text() == entry->name)
            return row;
    }
    return nullptr;
}

// Opens the page in a real window and waits until it is exposed, since isVisible() on a child is
// true only when its window is shown too. Whatever the page has to find stored must be set before
// a Page is constructed, because opening already fills in missing threshold lists.
struct Page
{
    Page()
    {
        page.resize(1100, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
    EvaluationThresholdSettings page;
};

// Presses the upper handle, moves it past the end with the button held and lets go.
void dragUpperHandleToTheEnd(SpanSlider* slider)
{
    // A box that has just been shown may still have its layout request queued. Delivering it now
    // gives the slider its final size; otherwise the span would be measured on old geometry and
    // the press could miss the handle.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect span = slider->spanRect();
    // Left plus width is used because QRect::right() is one less: with left 10 and width 100 it
    // gives 109, while the span ends at 110.
    const QPoint handle(span.left() + span.width(), span.center().y());
    // The target lies 50 pixels beyond the widget's edge, so at a width of 300 the pointer goes to
    // x = 350. The caller then expects the upper value to be exactly the slider's maximum, without
    // working out a pixel for it.
    const QPoint end(slider->width() + 50, handle.y());
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    // A move carries no button of its own, hence NoButton, while the held left button goes into
    // the next argument. That second value is what tells a drag from mere hovering.
    QMouseEvent move(QEvent::MouseMove, end, slider->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, end);
}

// The form in which a threshold list is stored: x is the position in the list, 0 for lower and 1
// for upper, and y is the charge in coulombs. The order follows the role and not the size, so
// pair(6e-9, 3e-9) is a valid expectation with the lower threshold above the upper.
QList<QPointF> pair(double lower, double upper)
{
    return {QPointF(0.0, lower), QPointF(1.0, upper)};
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function, and again for each data row.
// The configuration is one shared instance, so the tests stay independent only because init()
// clears the evaluation keys each time.
class TestEvaluationThresholdSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        removeKeys(QStringLiteral("Evaluation"));
        // The old watch has to go first. With reset(new LogWatch(...)) alone the new object is
        // constructed before the old one is destroyed, and for a moment two watches would exist.
        m_watch.reset();
        m_watch.reset(new LogWatch(QStringLiteral("[EvaluationThresholdSettings]:")));
        watch = m_watch.get();
        // Replacing the directory deletes the previous one with its contents, so each data row
        // starts with an empty folder and can copy or export under a name used before.
        m_files.reset(new QTemporaryDir);
    }

    void openingStoresTheModelAndMissingLists()
    {
        // A one-point list, possible only by hand, counts as missing.
        configuration()->setValue(classesKey(TapedJoint, true), QVariantList{QPointF(0, 1e-9)});
        // Opening the page is the action under test: its construction replaces the one-point list
        // set above and stores the lists that are absent. Nothing is clicked before the stored
        // keys are looked at.
        Page host;
        EvaluationThresholdSettings& page = host.page;
        QVERIFY(named<RadioButton>(&page, "radioButtonMaximum")->isChecked());
        QCOMPARE(configuration()->value(QStringLiteral("Evaluation/EventSelectionModel")).toInt(),
                 0);

        // Every listed type has both lists stored, the factory pair where there was none.
        QVERIFY(page.entries().size() >= 10);
        const QMap<QString, QVariant> stored = storedLists();
        for (const EvaluationThresholdEntry& entry : page.entries()) {
            QVERIFY2(stored.contains(classesKey(entry.scope, true)), qPrintable(entry.name));
            QVERIFY2(stored.contains(classesKey(entry.scope, false)), qPrintable(entry.name));
        }
        const EvaluationThresholdEntry* taped = entryOf(page, TapedJoint);
        QVERIFY(taped);
        // The factor matters: Nano is 1e-9f widened to double, about 9.99999972e-10, so 3.75 *
        // Nano is not 3.75e-9. They differ by roughly 3 parts in 100 million, while QCOMPARE on
        // doubles tolerates about 1 in 10^12.
        QCOMPARE(configuration()->evaluationClasses(TapedJoint, true),
                 pair(3.75 * Nano, 7.5 * Nano));
        QCOMPARE(taped->box->agedLower(), 3.75 * Nano);
        QCOMPARE(taped->box->agedUpper(), 7.5 * Nano);

        // Picking another model writes it at once.
        QTest::mouseClick(named<RadioButton>(&page, "radioButtonMedian"), Qt::LeftButton);
        // The model is stored as a number: 0 goes with the Maximum button checked above, 1 with
        // Median.
        QCOMPARE(configuration()->eventSelectionModel(), 1);
    }

    // Each row names a type, the highest level its slider may reach in coulombs and the text at
    // the slider's end. The three maxima differ, so a box built with one common range would fail
    // at least two rows.
    void boxesOfferTheMaximumOfTheirType_data()
    {
        QTest::addColumn<QUuid>("scope");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QString>("label");
        QTest::newRow("PILC insulation")
            << QUuid(Db::SegmentInsulationEntity::PilcId) << 20e-9 << QStringLiteral("20 nC");
        QTest::newRow("cast-resin joint") << CastResinJoint << 10e-9 << QStringLiteral("10 nC");
        QTest::newRow("slip-on joint") << SlipOnJoint << 5e-9 << QStringLiteral("5 nC");
    }

    void boxesOfferTheMaximumOfTheirType()
    {
        QFETCH(QUuid, scope);
        QFETCH(double, maximum);
        QFETCH(QString, label);
        Page host;
        const EvaluationThresholdEntry* entry = entryOf(host.page, scope);
        QVERIFY(entry);
        Label* row = rowOf(host.page, scope);
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(entry->box->isVisible());
        PdRangeSlider* slider = named<PdRangeSlider>(entry->box.data(), "rangeSliderNew");
        // Goes to the end in the slider's own units and reads the level back in coulombs, which
        // checks the conversion together with the range. For the slip-on joint the last position
        // must come out as 5e-9.
        slider->slider()->setUpperValue(slider->slider()->maximum());
        QCOMPARE(slider->upperPdLevel(), maximum);
        QCOMPARE(slider->maxLabel()->text(), label);
    }

    void checkBoxHidesTheSectionAndTheLabelTicksIt()
    {
        Page host;
        EvaluationThresholdSettings& page = host.page;
        CheckBox* enable = named<CheckBox>(&page, "checkBoxEnableEvaluation");
        QVERIFY(enable->isChecked());
        QVERIFY(named<QWidget>(&page, "evaluationThresholdsWidget")->isVisible());
        // The click is aimed at the indicator. Without a position QTest clicks the middle of the
        // widget, which on a wide check box may lie beside the box and its text.
        QTest::mouseClick(enable, Qt::LeftButton, {}, enable->indicatorRect().center());
        QVERIFY(!enable->isChecked());
        QVERIFY(!configuration()->isEvaluationEnabled());
        const QList<QWidget*> visible{named<Label>(&page, "labelEvaluationThresholds"), enable};
        // Direct children are enough: a widget inside a hidden parent is not visible either. The
        // heading and the check box must stay, as they are the two ways to switch the section on
        // again.
        for (QWidget* child : page.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!visible.contains(child))
                QVERIFY2(!child->isVisible(), qPrintable(child->objectName()));
        }
        QTest::mouseClick(named<Label>(&page, "labelEvaluationThresholds"), Qt::LeftButton);
        QVERIFY(enable->isChecked());
        QVERIFY(configuration()->isEvaluationEnabled());
        QVERIFY(named<DoubleSpinBox>(&page, "deviationSpinBox")->isVisible());
    }

    void headerSelectsItsColumn()
    {
        Page host;
        EvaluationThresholdSettings& page = host.page;
        Label* insulations = page.header(EvaluationThresholdSettings::Insulation);
        QVERIFY(insulations);
        QCOMPARE(insulations->text(), QStringLiteral("Insulation"));
        const QList<Label*> rows = page.rows(EvaluationThresholdSettings::Insulation);
        QVERIFY(rows.size() >= 3);
        // The first click on a header ticks all rows of its column and shows their boxes, and the
        // second click below takes that back. Boxes of other kinds must stay hidden throughout,
        // which the loop checks entry by entry.
        QTest::mouseClick(insulations, Qt::LeftButton);
        int shown = 0;
        for (const EvaluationThresholdEntry& entry : page.entries()) {
            const bool insulation = entry.kind == EvaluationThresholdSettings::Insulation;
            QCOMPARE(entry.box->isVisible(), insulation);
            shown += insulation ? 1 : 0;
        }
        // Counted from the entries and compared with the rows, so an insulation entry without a
        // row, or a row without an entry, is noticed as well.
        QCOMPARE(shown, rows.size());
        for (Label* row : rows)
            QVERIFY(row->isChecked());
        QTest::mouseClick(insulations, Qt::LeftButton);
        for (const EvaluationThresholdEntry& entry : page.entries())
            QVERIFY(!entry.box->isVisible());
    }

    void sliderEditMarksTheRowUntilUndoneOrSaved()
    {
        Page host;
        EvaluationThresholdSettings& page = host.page;
        const EvaluationThresholdEntry* entry = entryOf(page, CastResinJoint);
        QVERIFY(entry);
        Label* row = rowOf(page, CastResinJoint);
        QTest::mouseClick(row, Qt::LeftButton);
        // The marker is not part of the label: it sits under the same parent widget, so the search
        // starts there. Starting at the page would find the marker of whichever row comes first.
        auto* marker = row->parentWidget()->findChild<Label*>(QStringLiteral("editMarker"));
        QVERIFY(marker && !marker->isVisible());
        const QMap<QString, QVariant> before = storedLists();

        SpanSlider* aged = named<PdRangeSlider>(entry->box.data(), "rangeSliderAged")->slider();
        QVERIFY(QTest::qWaitForWindowExposed(aged));
        dragUpperHandleToTheEnd(aged);
        QCOMPARE(aged->upperValue(), aged->maximum());
        QVERIFY(marker->isVisible());
        // A drag changes only the box and its marker. The stored lists must be the same as before
        // until Save is clicked, and the export and reset that follow both depend on that.
        QCOMPARE(storedLists(), before);

        // An export now still holds what was stored.
        FileDialogAnswer answer(m_files->path(), QStringLiteral("unsaved"));
        QTest::mouseClick(named<PushButton>(&page, "exportButton"), Qt::LeftButton);
        QVERIFY(answer.answered());
        QList<RatingThresholdsRow> rows =
            readFile(m_files->filePath(QStringLiteral("unsaved.rat")));
        bool found = false;
        for (const RatingThresholdsRow& r : rows) {
            if (QUuid(r.scope) == CastResinJoint) {
                QCOMPARE(r.agedUpper, 7.5 * Nano);
                found = true;
            }
        }
        QVERIFY(found);

        QTest::mouseClick(named<PushButton>(&page, "resetClassificationsButton"), Qt::LeftButton);
        QVERIFY(!marker->isVisible());
        // The slider reports a level computed from its position and therefore a plain 7.5e-9,
        // whereas the stored value behind it is 7.5 * Nano. Expecting the stored form here would
        // fail.
        QCOMPARE(named<PdRangeSlider>(entry->box.data(), "rangeSliderAged")->upperPdLevel(),
                 7.5e-9);

        dragUpperHandleToTheEnd(aged);
        QVERIFY(marker->isVisible());
        QTest::mouseClick(named<PushButton>(&page, "saveClassificationsButton"), Qt::LeftButton);
        QVERIFY(!marker->isVisible());
        // Only the moved handle's value changed; untouched values keep their stored form.
        QCOMPARE(configuration()->evaluationClasses(CastResinJoint, true),
                 pair(3.75 * Nano, 10e-9));
        // The factory pair for new cables starts at 3.7 and the aged one at 3.75. This small
        // difference would reveal a save that wrote the aged list over the new one.
        QCOMPARE(configuration()->evaluationClasses(CastResinJoint, false),
                 pair(3.7 * Nano, 7.5 * Nano));
    }

    void exportMatchesTheFormatAndImportGivesItBack()
    {
        // Stored before the page opens, so opening finds a complete aged list and leaves it alone.
        // The values are plain doubles, which puts both number forms into the export: 3e-10 here
        // and factory multiples of Nano elsewhere.
        configuration()->setEvaluationClasses(SlipOnJoint, pair(1e-10, 3e-10), true);
        Page host;
        EvaluationThresholdSettings& page = host.page;
        const QMap<QString, QVariant> stored = storedLists();

        FileDialogAnswer exported(m_files->path(), QStringLiteral("thresholds"));
        QTest::mouseClick(named<PushButton>(&page, "exportButton"), Qt::LeftButton);
        QVERIFY(exported.answered());
        QCOMPARE(exported.title(), QStringLiteral("Export rating thresholds"));
        QCOMPARE(exported.filter(), QStringLiteral("Rating Thresholds (*.rat)"));
        QCOMPARE(exported.proposedName(), QStringLiteral("Rating Thresholds"));
        const QString path = m_files->filePath(QStringLiteral("thresholds.rat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();

        // The file as written by hand from the format: one object per row in the page's
        // order, keys in alphabetical order, indented, single-precision factory values as
        // they read back.
        QString expected = QStringLiteral("[\n");
        QStringList objects;
        for (const EvaluationThresholdEntry& entry : page.entries()) {
            const QList<QPointF> aged = configuration()->evaluationClasses(entry.scope, true);
            const QList<QPointF> fresh = configuration()->evaluationClasses(entry.scope, false);
            // Shortest notation means the fewest digits that read back as the same double: 3e-10
            // stays "3e-10", but 5 * Nano needs "4.999999858590343e-09". A fixed number of digits
            // would not match the file.
            auto number = [](double v) {
                return QString::fromLatin1(
                    QByteArray::number(v, 'g', QLocale::FloatingPointShortest));
            };
            objects << QStringLiteral("    {\n"
                                      "        \"agedValues\": {\n"
                                      "            \"lower\": %1,\n"
                                      "            \"upper\": %2\n"
                                      "        },\n"
                                      "        \"newValues\": {\n"
                                      "            \"lower\": %3,\n"
                                      "            \"upper\": %4\n"
                                      "        },\n"
                                      "        \"scope\": \"%5\"\n"
                                      "    }")
                           .arg(number(aged.at(0).y()), number(aged.at(1).y()),
                                number(fresh.at(0).y()), number(fresh.at(1).y()),
                                entry.scope.toString());
        }
        expected += objects.join(QStringLiteral(",\n")) + QStringLiteral("\n]\n");
        QCOMPARE(QString::fromUtf8(text), expected);
        // 5 nC and 100 pC as counts of the single-precision nanocoulomb, written to read back
        // the same.
        QVERIFY(text.contains("\"upper\": 4.999999858590343e-09"));
        QVERIFY(text.contains("\"upper\": 9.999999717180686e-11"));

        // Stored values changed afterwards come back from the file.
        configuration()->resetEvaluationClasses();
        // Moves the stored state away from the snapshot in two ways: the slip-on joint loses its
        // own pair through the reset, and the cast-resin joint gets a pair the file does not
        // contain. The import has to undo both for the maps to match again.
        configuration()->setEvaluationClasses(CastResinJoint, pair(1e-9, 2e-9), false);
        FileDialogAnswer imported(m_files->path(), QStringLiteral("thresholds.rat"));
        QTest::mouseClick(named<PushButton>(&page, "importButton"), Qt::LeftButton);
        QVERIFY(imported.answered());
        QCOMPARE(imported.title(), QStringLiteral("Import rating thresholds"));
        QCOMPARE(storedLists(), stored);
        // The import must refresh the open boxes too, not just the configuration.
        QCOMPARE(entryOf(page, SlipOnJoint)->box->agedUpper(), 3e-10);
        QVERIFY(warnings().isEmpty());
    }

    // Each reason is a fragment of the expected warning. The rows go from an unreadable document
    // through a wrong outer shape to faults in a single element, where the message also names the
    // element and the key.
    void badFilesAreRefusedWithoutChange_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << "not-json.rat"
                                  << "not JSON";
        QTest::newRow("not an array") << "not-array.rat"
                                      << "not a JSON array";
        QTest::newRow("empty array") << "empty-array.rat"
                                     << "an empty array";
        QTest::newRow("upper missing") << "missing-upper.rat"
                                       << "element 2: \"upper\" missing in \"newValues\"";
        QTest::newRow("scope a number") << "scope-number.rat"
                                        << "element 1: \"scope\" is not a text";
        QTest::newRow("scope no uuid") << "scope-no-uuid.rat"
                                       << "element 1: \"scope\" names no uuid";
        QTest::newRow("value a text") << "value-text.rat"
                                      << "element 2: \"lower\" in \"agedValues\" is not a number";
    }

    void badFilesAreRefusedWithoutChange()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        // A pair that differs from the factory values, so that an import which reset the lists
        // before it noticed the bad file would be caught: the aged lower threshold would then read
        // 3.75 * Nano instead of 4e-9.
        configuration()->setEvaluationClasses(CastResinJoint, pair(4e-9, 8e-9), true);
        Page host;
        const QMap<QString, QVariant> before = storedLists();
        // The fixture is copied so that the dialog works in the temporary folder; the warning must
        // then name the path that was chosen there.
        QVERIFY(QFile::copy(fixture(file), m_files->filePath(file)));
        FileDialogAnswer answer(m_files->path(), file);
        QTest::mouseClick(named<PushButton>(&host.page, "importButton"), Qt::LeftButton);
        QVERIFY(answer.answered());
        QCOMPARE(storedLists(), before);
        QCOMPARE(entryOf(host.page, CastResinJoint)->box->agedLower(), 4e-9);
        const QStringList logged = warnings();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(QStringLiteral("[EvaluationThresholdSettings]:")) &&
                     logged.first().contains(m_files->filePath(file)) &&
                     logged.first().contains(reason),
                 qPrintable(logged.first()));
    }

    void oddValuesAndUnknownScopesAreTaken()
    {
        Page host;
        QVERIFY(host.page.importFile(fixture(QStringLiteral("odd-values.rat"))));
        // Neither order nor sign is checked on import: a lower threshold of 6 nC above an upper
        // one of 3 nC and a negative lower threshold of -0.2 nC are stored as they stand.
        QCOMPARE(configuration()->evaluationClasses(CastResinJoint, true), pair(6e-9, 3e-9));
        QCOMPARE(configuration()->evaluationClasses(CastResinJoint, false), pair(-2e-10, 1e-9));
        const QUuid unknown(QStringLiteral("{0b0e62a1-55c4-4c55-9d49-6f3c7e1b2a10}"));
        QVERIFY(!entryOf(host.page, unknown));
        // A scope without an entry is still written to the configuration, as a full two-point
        // list.
        QCOMPARE(configuration()->value(classesKey(unknown, true)).toList().size(), 2);
        // Every other type went back to its factory pair.
        QCOMPARE(configuration()->evaluationClasses(SlipOnJoint, true), pair(0.5 * Nano, 1 * Nano));
        QCOMPARE(entryOf(host.page, CastResinJoint)->box->agedLower(), 6e-9);
        QVERIFY(warnings().isEmpty());
    }

    void typesOfOneNameKeepRowsOfTheirOwn()
    {
        CableManager* cables = CoreContext::instance()->cableManager();
        SegmentDescription* twin = cables->addSegmentDescription();
        QVERIFY(twin);
        twin->setName(cables->segmentDescription(TapedJoint)->name());
        twin->setSegmentType(cables->segmentDescription(TapedJoint)->segmentType());
        // The twin needs to be saved and given its thresholds before the page opens, since the
        // page has to list it and show its own 4 nC instead of a factory value.
        QVERIFY(twin->save());
        configuration()->setEvaluationClasses(twin->id(), pair(2e-9, 4e-9), true);

        Page host;
        EvaluationThresholdSettings& page = host.page;
        // This counter hides the helper template of the same name for the rest of the function, so
        // widgets are reached through the page's methods here.
        int named = 0;
        for (Label* row : page.rows(EvaluationThresholdSettings::Joint))
            named += row->text() == twin->name() ? 1 : 0;
        QCOMPARE(named, 2);
        QVERIFY(entryOf(page, twin->id()) && entryOf(page, TapedJoint));
        QCOMPARE(entryOf(page, twin->id())->box->agedUpper(), 4e-9);

        QVERIFY(page.exportFile(m_files->filePath(QStringLiteral("twins.rat"))));
        QStringList scopes;
        for (const RatingThresholdsRow& r :
             readFile(m_files->filePath(QStringLiteral("twins.rat"))))
            scopes << r.scope;
        QVERIFY(scopes.contains(twin->id().toString()));
        QVERIFY(scopes.contains(TapedJoint.toString()));
        // The cable manager belongs to the shared CoreContext and init() does not restore it.
        // Without this removal the twin would appear in the pages of later tests.
        QVERIFY(cables->removeSegmentDescription(twin->id()));
    }

    void deviationAndVoltagesWriteOnChange()
    {
        Page host;
        EvaluationThresholdSettings& page = host.page;
        QCOMPARE(named<Label>(&page, "labelDeviationRangeDescription")->text(),
                 QStringLiteral("% of cable length (minimum +/- 5.0 m)"));
        DoubleSpinBox* deviation = named<DoubleSpinBox>(&page, "deviationSpinBox");
        QCOMPARE(deviation->value(), 1.0);
        // Unlike the threshold lists, a deviation that still has its default is not written on
        // opening, so the key must be absent while the box shows 1.0.
        QVERIFY(!configuration()->value(QStringLiteral("Evaluation/DeviationRange")).isValid());
        // The value already in force writes nothing.
        deviation->setValue(1.0);
        QVERIFY(!configuration()->value(QStringLiteral("Evaluation/DeviationRange")).isValid());
        // Selecting everything makes the typed text replace the old value instead of being
        // inserted into it. The box writes on change, so the last key decides what is stored.
        deviation->selectAll();
        QTest::keyClicks(deviation, QStringLiteral("2.5"));
        QCOMPARE(configuration()->deviationRange(), 2.5);

        DoubleSpinBox* fresh = named<DoubleSpinBox>(&page, "newCableVoltageSpinBox");
        QCOMPARE(fresh->value(), 1.7);
        fresh->selectAll();
        QTest::keyClicks(fresh, QStringLiteral("2.1"));
        QCOMPARE(configuration()->newCableU0Factor(), 2.1);
        DoubleSpinBox* old = named<DoubleSpinBox>(&page, "oldCableVoltageSpinBox");
        old->selectAll();
        QTest::keyClicks(old, QStringLiteral("1.3"));
        QCOMPARE(configuration()->oldCableU0Factor(), 1.3);

        // Retranslated, the description still names the minimum.
        MarkingTranslator marking({QStringLiteral("EvaluationThresholdSettings")});
        switchLanguage(&marking, true);
        const QString marked = named<Label>(&page, "labelDeviationRangeDescription")->text();
        // The language is switched back before the check because a failing QVERIFY2 leaves the
        // function at once, and the marking translator would then stay in force. The text was
        // copied beforehand, so the switch does not alter it.
        switchLanguage(&marking, false);
        QVERIFY2(marked.startsWith(QStringLiteral("[EvaluationThresholdSettings]")) &&
                     marked.endsWith(QStringLiteral("(minimum +/- 5.0 m)")),
                 qPrintable(marked));
    }

    void cleanup()
    {
        // Cleared before the object is destroyed, so that warnings() never follows a pointer to a
        // deleted watch; it returns an empty list instead.
        watch = nullptr;
        m_watch.reset();
    }

private:
    std::unique_ptr<LogWatch> m_watch;
    struct RatingThresholdsRow
    {
        QString scope;
        double agedUpper = 0.0;
    };

    // Reads an exported file without the page's own import, so an error made alike in writing and
    // reading cannot cancel out. A file that does not open gives no rows, and an absent key gives
    // an empty scope or 0.0, so callers check that the scope they want was found.
    static QList<RatingThresholdsRow> readFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<RatingThresholdsRow> rows;
        for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
            const QJsonObject object = value.toObject();
            rows.append({object.value(QStringLiteral("scope")).toString(),
                         object.value(QStringLiteral("agedValues"))
                             .toObject()
                             .value(QStringLiteral("upper"))
                             .toDouble()});
        }
        return rows;
    }

    std::unique_ptr<QTemporaryDir> m_files;
};

CORVANE_GUI_TEST_MAIN(TestEvaluationThresholdSettings)

#include "tst_evaluationthresholdsettings.moc"
