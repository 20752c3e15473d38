// Phase selection rows of one device: what populate builds, what the operator's choice emits and
// what a mapping coming back from the device does.

#include "guitestenvironment.h"

#include "core/globalconfiguration.h"
#include "ui/kit/combobox.h"
#include "ui/measurement/phaseselectionwidget.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {
using Mapping = QHash<int, int>;
using Inputs = QMap<int, QString>;

// Every widget in these tests belongs to DeviceA. DeviceB serves only as the sender of a mapping
// that the widget has to ignore.
const ManagedDeviceUuid DeviceA(QUuid(QStringLiteral("{8a1c0000-0000-4000-8000-0000000000a1}")));
const ManagedDeviceUuid DeviceB(QUuid(QStringLiteral("{8a1c0000-0000-4000-8000-0000000000b2}")));

// The keys are input numbers and return as the keys of every Mapping. Here they also equal the
// default phase codes, so a fresh populate gives 0 to 0, 1 to 1 and 2 to 2.
const QMap<int, QString> ThreeInputs{
    {0, QStringLiteral("In 1")}, {1, QStringLiteral("In 2")}, {2, QStringLiteral("In 3")}};

// Returns the combo boxes in child order, which the tests use as row order. The direct-children
// option keeps out combo boxes nested deeper.
QList<ComboBox*> rows(const PhaseSelectionWidget& widget)
{
    return widget.findChildren<ComboBox*>(QString(), Qt::FindDirectChildrenOnly);
}

// Needs a QFormLayout with an item in the label column of each row. A label item that is not a
// QLabel gives an empty string, so list positions still match rows.
QStringList rowLabels(const PhaseSelectionWidget& widget)
{
    QStringList labels;
    auto* form = qobject_cast<QFormLayout*>(widget.layout());
    for (int row = 0; row < form->rowCount(); ++row) {
        auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        labels << (label ? label->text() : QString());
    }
    return labels;
}

// Chooses an item as the operator does: through the open popup, which emits activated.
void choose(ComboBox* combo, int index)
{
    combo->setFocus();
    combo->setCurrentIndex(index);
    // setCurrentIndex never emits activated, so it is raised by hand. When index is already
    // current, this is the only signal the widget gets.
    emit combo->activated(index);
}
} // namespace

// Each test builds its own widget, but the GlobalConfiguration singleton and the properties of
// qApp outlive it. Since populate itself emits, tests of later changes attach their spy after it
// to count from zero.
class TestPhaseSelectionWidget : public QObject
{
    Q_OBJECT
private slots:
    void populateBuildsRowsAndEmitsOnce_data();
    void populateBuildsRowsAndEmitsOnce();
    void populateAgainReplacesRows();
    void emptyPhaseTextGetsNoRow();
    void operatorChoiceEmitsAndSetsSelectedPhase();
    void deviceMappingIsAppliedOnlyWhenNew();
    void unofferedCodeSelectsFirstItem();
    void optionEnabling();
};

void TestPhaseSelectionWidget::populateBuildsRowsAndEmitsOnce_data()
{
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<bool>("allPhases");
    QTest::addColumn<bool>("ppOnly");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("choiceCount");
    QTest::addColumn<Mapping>("mapping");

    QTest::newRow("three inputs") << ThreeInputs << false << false
                                  << QStringList{"In 1", "In 2", "In 3"}
                                  << QStringList{"L1", "L2", "L3"} << 3
                                  << Mapping{{0, 0}, {1, 1}, {2, 2}};
    // Offering all phases adds a fourth item to each row but leaves the default choices alone.
    QTest::newRow("all phases offered")
        << ThreeInputs << true << false << QStringList{"In 1", "In 2", "In 3"}
        << QStringList{"L1", "L2", "L3"} << 4 << Mapping{{0, 0}, {1, 1}, {2, 2}};
    // Every row has the single item PP with code 4, so several inputs may share one phase.
    QTest::newRow("pinpointing only")
        << ThreeInputs << false << true << QStringList{"In 1", "In 2", "In 3"}
        << QStringList{"PP", "PP", "PP"} << 1 << Mapping{{0, 4}, {1, 4}, {2, 4}};
    // A lone input is labelled "Phase" and its own text, "Input", is not shown.
    QTest::newRow("one input") << QMap<int, QString>{{0, QStringLiteral("Input")}} << false << false
                               << QStringList{"Phase"} << QStringList{"L1"} << 3 << Mapping{{0, 0}};
    // 1000 is both the input key and the code of "All Phases", which is preselected here although
    // it is not the first item.
    QTest::newRow("all phases input")
        << QMap<int, QString>{{1000, QStringLiteral("Sum")}} << true << false
        << QStringList{"Phase"} << QStringList{"All Phases"} << 4 << Mapping{{1000, 1000}};
}

void TestPhaseSelectionWidget::populateBuildsRowsAndEmitsOnce()
{
    // The aliases are needed because QFETCH is a macro: the comma in QMap<int, QString> would
    // split its arguments.
    QFETCH(Inputs, inputs);
    QFETCH(bool, allPhases);
    QFETCH(bool, ppOnly);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, shown);
    QFETCH(int, choiceCount);
    QFETCH(Mapping, mapping);

    PhaseSelectionWidget widget(DeviceA);
    QCOMPARE(widget.objectName(), QStringLiteral("PhaseSelectionWidget"));
    // The spy must exist before populate, whose own signal is under test.
    QSignalSpy spy(&widget, &PhaseSelectionWidget::phaseMappingChanged);
    widget.populate(inputs, allPhases, ppOnly);

    QCOMPARE(rowLabels(widget), labels);
    QStringList texts;
    for (ComboBox* combo : rows(widget)) {
        texts << combo->currentText();
        QCOMPARE(combo->count(), choiceCount);
        QVERIFY(!combo->isRecolorIcons());
        QVERIFY(!combo->itemIcon(0).isNull());
    }
    QCOMPARE(texts, shown);
    // Three rows still give one signal, carrying the finished mapping and not a partial one per
    // row.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Mapping>(), mapping);
    QCOMPARE(spy.at(0).at(1).value<ManagedDeviceUuid>(), DeviceA);
}

void TestPhaseSelectionWidget::populateAgainReplacesRows()
{
    PhaseSelectionWidget widget(DeviceA);
    widget.populate(ThreeInputs, false, false);
    QSignalSpy spy(&widget, &PhaseSelectionWidget::phaseMappingChanged);
    widget.populate(QMap<int, QString>{{1, QStringLiteral("Only")}}, false, false);
    // No event loop runs in between, so old combo boxes merely queued with deleteLater would still
    // be counted here.
    QCOMPARE(rows(widget).size(), 1);
    QCOMPARE(rowLabels(widget), QStringList{"Phase"});
    QCOMPARE(spy.count(), 1);
    // The mapping is keyed by input number, not row position: the only row is row 0, yet its key
    // is 1.
    QCOMPARE(spy.at(0).at(0).value<Mapping>(), (Mapping{{1, 1}}));
}

void TestPhaseSelectionWidget::emptyPhaseTextGetsNoRow()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    const QString before = config->phaseName(1);
    config->setPhaseName(1, QString());
    PhaseSelectionWidget widget(DeviceA);
    widget.populate(ThreeInputs, false, false);
    // The name is restored before the checks because a failing QCOMPARE leaves the function at
    // once, and later tests would then see the blank name.
    config->setPhaseName(1, before);
    QCOMPARE(rowLabels(widget), (QStringList{"In 1", "In 3"}));
    QVERIFY(!widget.phaseMapping().contains(1));
}

void TestPhaseSelectionWidget::operatorChoiceEmitsAndSetsSelectedPhase()
{
    PhaseSelectionWidget widget(DeviceA);
    widget.populate(ThreeInputs, true, false);
    widget.show();
    QSignalSpy spy(&widget, &PhaseSelectionWidget::phaseMappingChanged);
    const QList<ComboBox*> combos = rows(widget);

    // Input 3 goes to L2 with the keyboard; the last row's phase becomes the selected phase.
    combos.at(2)->setFocus();
    // Up on the closed combo box moves from L3 to L2 as a user action. Inputs 1 and 2 then both
    // hold code 1, which is allowed.
    QTest::keyClick(combos.at(2), Qt::Key_Up);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Mapping>(), (Mapping{{0, 0}, {1, 1}, {2, 1}}));
    QCOMPARE(qApp->property("SelectedPhase").toInt(), 1);

    // Input 1 goes to all phases; the selected phase stays that of the last row.
    combos.at(0)->setFocus();
    // End jumps to index 3, whose code is 1000, so the mapping has to carry the item's code and
    // not its index.
    QTest::keyClick(combos.at(0), Qt::Key_End);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<Mapping>(), (Mapping{{0, 1000}, {1, 1}, {2, 1}}));
    QCOMPARE(qApp->property("SelectedPhase").toInt(), 1);

    // Choosing the item already shown emits nothing.
    choose(combos.at(1), combos.at(1)->currentIndex());
    QCOMPARE(spy.count(), 2);
}

void TestPhaseSelectionWidget::deviceMappingIsAppliedOnlyWhenNew()
{
    PhaseSelectionWidget widget(DeviceA);
    widget.populate(ThreeInputs, false, false);
    QSignalSpy spy(&widget, &PhaseSelectionWidget::phaseMappingChanged);

    // The first call has new phases but the wrong device; the second has the right device but the
    // phases already shown. Neither may emit, so a mapping echoed back causes no further signal.
    widget.setPhaseMapping(Mapping{{0, 2}, {1, 1}, {2, 0}}, DeviceB);
    widget.setPhaseMapping(Mapping{{0, 0}, {1, 1}, {2, 2}}, DeviceA);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rows(widget).at(0)->currentText(), QStringLiteral("L1"));

    // Only the rows named in the mapping change.
    widget.setPhaseMapping(Mapping{{0, 2}}, DeviceA);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Mapping>(), (Mapping{{0, 2}, {1, 1}, {2, 2}}));
    QCOMPARE(rows(widget).at(0)->currentText(), QStringLiteral("L3"));
}

void TestPhaseSelectionWidget::unofferedCodeSelectsFirstItem()
{
    PhaseSelectionWidget widget(DeviceA);
    widget.populate(ThreeInputs, false, false);
    QSignalSpy spy(&widget, &PhaseSelectionWidget::phaseMappingChanged);
    // Code 1000 is not in the list because populate was called without all phases. Row 2 falls
    // back to its first item, and the signal reports that item's code 0, not 1000.
    widget.setPhaseMapping(Mapping{{2, 1000}}, DeviceA);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Mapping>(), (Mapping{{0, 0}, {1, 1}, {2, 0}}));

    // A choice made from code emits too: input 1 goes from code 1 to code 2.
    widget.selectPhase(1, 2);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<Mapping>(), (Mapping{{0, 0}, {1, 2}, {2, 0}}));
    widget.selectPhase(7, 0); // no such row
    QCOMPARE(spy.count(), 2);
}

void TestPhaseSelectionWidget::optionEnabling()
{
    PhaseSelectionWidget widget(DeviceA);
    widget.populate(ThreeInputs, false, false);
    widget.setPhaseOptionEnabled(0, 1, false);
    widget.setPhaseOptionEnabled(0, 1000, false); // not offered: ignored
    // The enabled flag sits on the model item, so the check needs the QStandardItemModel that a
    // QComboBox uses by default.
    auto* model = qobject_cast<QStandardItemModel*>(rows(widget).at(0)->model());
    QVERIFY(model);
    QVERIFY(!model->item(1)->isEnabled());
    QVERIFY(model->item(0)->isEnabled());
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included here, after the
// definition.
CORVANE_GUI_TEST_MAIN(TestPhaseSelectionWidget)
#include "tst_phaseselectionwidget.moc"
