// The sensitivity check set-up panel and its filter editors: the level list, the location, the
// filter fingerprint, the read-only level with its lock, and what the editors report.

#include "guitestenvironment.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/squarepushbutton.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "ui/settings/filterconfigcontainerwidget.h"
#include "viewmodels/sensitivityviewmodel.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using SensitivityCheck::FilterConfigContainerWidget;
using SensitivityCheck::ModeWidget;
using SensitivityCheck::ModeWidgetViewModel;
using Change = std::function<void(ModeWidget&)>;
// Lets a QVariant hold the function, which the data columns and QFETCH of fingerprint() need. The
// macro must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

namespace {

// Returns the value of the first pair with this key. A missing key gives an invalid QVariant,
// which reads as 0.0 or false, so a check for one of these doesn't prove that the entry exists.
QVariant valueOf(const QList<QPair<int, QVariant>>& list, int semantic)
{
    for (const auto& entry : list)
        if (entry.first == semantic)
            return entry.second;
    return QVariant();
}

// Wrapper 0 is the band pass, 1 the denoiser and 2 the averager. The index counts the spin boxes
// in the order of the object tree, so creating them in another order changes which field a test
// edits. An index out of range stops a debug build in at().
DoubleSpinBox* field(ModeWidget& panel, int wrapper, int index)
{
    return panel.filterContainer()
        ->wrappers()
        .at(wrapper)
        ->fields()
        ->findChildren<DoubleSpinBox*>()
        .at(index);
}

} // namespace

// Each test builds its own panel on the stack, so no state passes from one to the next. The second
// constructor argument picks the form: 0 gives the level list, 1 the read-only level with its
// lock. Most of the tests pass no view model, which the panel has to accept.
class TestSensitivityModeWidget : public QObject
{
    Q_OBJECT

private slots:
    void levelListAndProgrammaticChangesEmitNothing()
    {
        ModeWidgetViewModel viewModel;
        ModeWidget panel(&viewModel, 0);
        QCOMPARE(panel.levelCombo()->count(), 10);
        QCOMPARE(panel.levelCombo()->currentText(), QStringLiteral("1 pC"));
        QCOMPARE(panel.levelCombo()->itemText(9), QStringLiteral("1000 pC"));
        // The spies cover the three calls that follow, so the zero counts below hold for the
        // setters one by one and for setParameters().
        QSignalSpy levelSpy(&panel, &ModeWidget::sensitivityLevelChanged);
        QSignalSpy locationSpy(&panel, &ModeWidget::measuredAtChanged);

        // Levels are held in coulombs and shown in picocoulombs: 2e-11 C is 20 pC.
        panel.setSensitivityLevel(2e-11);
        QCOMPARE(panel.levelCombo()->currentText(), QStringLiteral("20 pC"));
        panel.setMeasuredAt(true);
        QCOMPARE(panel.locationCombo()->currentIndex(), 1);
        // Key 37 carries the level and 51 the location, where false selects the first entry and
        // true the second. Both differ from what the panel shows at this point, so the call has
        // something to change.
        panel.setParameters({{37, 5e-12}, {51, false}});
        QCOMPARE(panel.levelCombo()->currentText(), QStringLiteral("5 pC"));
        QCOMPARE(panel.locationCombo()->currentIndex(), 0);
        QCOMPARE(levelSpy.count(), 0);
        QCOMPARE(locationSpy.count(), 0);

        // A level outside the table clears the choice.
        panel.setSensitivityLevel(3e-12);
        QCOMPARE(panel.levelCombo()->currentIndex(), -1);
        // 3 pC isn't rounded to a neighbour such as 2 or 5 pC. With no entry chosen the level
        // reads as 0.0, so callers have to expect a level that isn't in the list.
        QCOMPARE(panel.sensitivityLevel(), 0.0);
    }

    // The choices are made with real key presses, since the panel's own setters emit nothing. Key
    // events need the focus, hence the shown window.
    void operatorChoicesAreEmitted()
    {
        ModeWidget panel(nullptr, 0);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy levelSpy(&panel, &ModeWidget::sensitivityLevelChanged);
        QSignalSpy locationSpy(&panel, &ModeWidget::measuredAtChanged);
        panel.levelCombo()->setFocus();
        QTest::keyClick(panel.levelCombo(), Qt::Key_Down);
        QCOMPARE(levelSpy.count(), 1);
        // The list starts at 1 pC, so one step down chooses 2 pC, or 2e-12 C. Comparing as float
        // absorbs the rounding of such small values.
        QCOMPARE(float(levelSpy.at(0).at(0).toDouble()), float(2e-12));
        panel.locationCombo()->setFocus();
        QTest::keyClick(panel.locationCombo(), Qt::Key_Down);
        QCOMPARE(locationSpy.count(), 1);
        QCOMPARE(locationSpy.at(0).at(0).toBool(), true);
        QCOMPARE(valueOf(panel.parameters(), 51).toBool(), true);
        QCOMPARE(valueOf(panel.parameters(), 50).toBool(), false);
    }

    // Each row holds a function that changes one setting of a new panel. The level and the
    // location are among them, so the fingerprint has to cover more than the filter fields.
    void fingerprint_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("band pass low frequency")
            << Change([](ModeWidget& p) { field(p, 0, 0)->setValue(2.0); });
        QTest::newRow("denoiser gain")
            << Change([](ModeWidget& p) { field(p, 1, 2)->setValue(20); });
        QTest::newRow("averager on") << Change([](ModeWidget& p) {
            // A check box reacts to clicks on its indicator and text. The default click goes to
            // the centre, which can miss both in a wide box, so the point near the top left corner
            // is given.
            QTest::mouseClick(p.filterContainer()->wrappers().at(2)->enableBox(), Qt::LeftButton,
                              {}, QPoint(5, 5));
        });
        QTest::newRow("level") << Change([](ModeWidget& p) { p.levelCombo()->setCurrentIndex(3); });
        QTest::newRow("location") << Change(
            [](ModeWidget& p) { p.locationCombo()->setCurrentIndex(1); });
    }

    void fingerprint()
    {
        QFETCH(Change, change);
        ModeWidget panel(nullptr, 0);
        panel.show();
        // Opens the editors before the first fingerprint is taken, so that opening them can't be
        // what changes it.
        QTest::mouseClick(panel.filterSettingsButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QByteArray before = panel.filterFingerprint();
        QCOMPARE(before.size(), 16);
        // Asked twice without a change, the fingerprint must stay the same. Otherwise the
        // difference checked at the end would prove nothing.
        QCOMPARE(panel.filterFingerprint(), before);
        change(panel);
        QVERIFY(panel.filterFingerprint() != before);
    }

    void filterEditorsShowAndReport()
    {
        ModeWidget panel(nullptr, 0);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        FilterConfigContainerWidget* filters = panel.filterContainer();
        // isHidden() tells that the wrapper itself was hidden, while isVisible() would also be
        // false because of a hidden parent.
        QVERIFY(filters->wrappers().at(0)->isHidden());
        QSignalSpy startSpy(&panel, &ModeWidget::startFilter);
        // A panel on its own leaves the filter button enabled. Disabling it when there is nothing
        // to filter is left to the screen that uses the panel.
        QTest::mouseClick(panel.filterButton(), Qt::LeftButton);
        QCOMPARE(startSpy.count(), 1);

        QTest::mouseClick(panel.filterSettingsButton(), Qt::LeftButton);
        QVERIFY(filters->wrappers().at(0)->isVisible());
        QCOMPARE(panel.grid()->contentsMargins(), QMargins(0, 15, 0, 15));

        // Values are held in Hz; switching a filter on reports its enable parameter.
        const auto initial = filters->parameters();
        // The fields show megahertz and the parameters carry hertz: the 20.0 in the upper band
        // pass field is reported as 20e6.
        QCOMPARE(valueOf(initial, 40).toDouble(), 20e6);
        QCOMPARE(valueOf(initial, 45).toDouble(), 5e6);
        QCOMPARE(valueOf(initial, 38).toBool(), false);
        QSignalSpy changes(&panel, &ModeWidget::parameterChanged);
        CheckBox* bandPass = filters->wrappers().at(0)->enableBox();
        QTest::mouseClick(bandPass, Qt::LeftButton, {}, QPoint(5, 5));
        // One click gives one signal, with the key as first argument and the new value as second.
        // Here 38 is the switch of the band pass.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toInt(), 38);
        QCOMPARE(changes.at(0).at(1).toBool(), true);
        QVERIFY(filters->wrappers().at(0)->fields()->isEnabled());

        // Shown values emit nothing.
        changes.clear();
        // The list may be partial and in any order. Key 99 belongs to none of the ten parameters
        // the editors report and must be passed over without harm to the others.
        filters->setParameters({{39, 1.5e6}, {41, true}, {47, 50.0}, {99, 1}});
        QCOMPARE(changes.count(), 0);
        const auto shown = filters->parameters();
        QCOMPARE(valueOf(shown, 39).toDouble(), 1.5e6);
        QCOMPARE(valueOf(shown, 41).toBool(), true);
        QCOMPARE(valueOf(shown, 47).toDouble(), 50.0);
    }

    void filterPanelStates_data()
    {
        using List = SensitivityCheck::FilterParameterList;
        QTest::addColumn<List>("shown");
        QTest::addColumn<bool>("lockAndUnlock");
        QTest::addColumn<List>("reported");
        QTest::addColumn<QString>("upperField");
        QTest::addColumn<QList<bool>>("fieldsEnabled");
        // The order is part of the expectation, because the lists are compared element by element.
        // Within a filter the field values come first and its switch last.
        const List initial{{39, 100000.0},   {40, 20000000.0}, {38, false}, {45, 5000000.0},
                           {46, 1.0},        {47, 10.0},       {44, false}, {42, 100000.0},
                           {43, 20000000.0}, {41, false}};
        List clamped = initial;
        // Index 1 is key 40, the upper band pass frequency. The row below sends 30000000 Hz and
        // expects the field to stop at its maximum of 25000000 Hz, shown as 25.0.
        clamped[1].second = 25000000.0;
        List bandPassOn = initial;
        // Index 2 is key 38. Switching the band pass on enables the fields of the first wrapper
        // and leaves the other two disabled.
        bandPassOn[2].second = true;
        QTest::newRow("new panel") << List() << false << initial << QStringLiteral("20.0")
                                   << QList<bool>{false, false, false};
        QTest::newRow("above the maximum")
            << List{{40, 30000000}} << false << clamped << QStringLiteral("25.0")
            << QList<bool>{false, false, false};
        QTest::newRow("one filter on") << List{{38, true}} << false << bandPassOn
                                       << QStringLiteral("20.0") << QList<bool>{true, false, false};
        // Unlocking enables every field, also those of filters that are off.
        QTest::newRow("unlocked") << List() << true << initial << QStringLiteral("20.0")
                                  << QList<bool>{true, true, true};
    }

    void filterPanelStates()
    {
        using List = SensitivityCheck::FilterParameterList;
        QFETCH(List, shown);
        QFETCH(bool, lockAndUnlock);
        QFETCH(List, reported);
        QFETCH(QString, upperField);
        QFETCH(QList<bool>, fieldsEnabled);
        // The panel is never shown: values, limits and enabled states have to be right without a
        // visible window.
        ModeWidget panel(nullptr, 0);
        FilterConfigContainerWidget* filters = panel.filterContainer();
        QSignalSpy changes(filters, &FilterConfigContainerWidget::parameterChanged);
        filters->setParameters(shown);
        // Locking and unlocking at once must leave the values as they were, but it doesn't restore
        // the enabled states from before the lock.
        if (lockAndUnlock) {
            filters->setLocked(true);
            filters->setLocked(false);
        }
        QCOMPARE(filters->parameters(), reported);
        QCOMPARE(field(panel, 0, 1)->text(), upperField);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(filters->wrappers().at(i)->fields()->isEnabled(), fieldsEnabled.at(i));
        // Covers the setter as well as the lock, so neither may pass for an input by the operator.
        QCOMPARE(changes.count(), 0);
    }

    void denoiserRowsShowTheirSymbols()
    {
        ModeWidget panel(nullptr, 0);
        panel.show();
        QTest::mouseClick(panel.filterSettingsButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QWidget* denoiser = panel.filterContainer()->wrappers().at(1)->fields();
        const QStringList tips{"Filter width", "Filter weight", "Filter gain"};
        for (int row = 0; row < 3; ++row) {
            // The labels are found by object name, fftIcon0 to fftIcon2, and the number has to
            // match the row of the tool tip.
            auto* icon = denoiser->findChild<QLabel*>(QStringLiteral("fftIcon%1").arg(row));
            QVERIFY(icon && icon->isVisible());
            QCOMPARE(icon->toolTip(), tips.at(row));
            const QImage picture = icon->pixmap(Qt::ReturnByValue).toImage();
            QVERIFY(!picture.isNull());
            // Counts the pixels that are more than half opaque. For a picture of 20 by 20, or 400
            // pixels, the count has to lie above 40 and below 360, so a blank or solid picture
            // fails at whatever size it is drawn.
            int drawn = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    drawn += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
            // A symbol, neither empty nor a filled square.
            QVERIFY2(drawn > picture.width() * picture.height() / 10 &&
                         drawn < picture.width() * picture.height() * 9 / 10,
                     qPrintable(tips.at(row)));
        }
    }

    // In this form levelCombo() is null and the level stands in a spin box, so code that serves
    // both forms has to check which of the two exists.
    void readOnlyLevelWithLock()
    {
        ModeWidgetViewModel viewModel;
        ModeWidget panel(&viewModel, 1);
        QVERIFY(!panel.levelCombo());
        QVERIFY(panel.levelSpinBox());
        // Before a level is set the panel reports the first key of the level map. The map is
        // sorted by key, so this is the smallest level.
        QCOMPARE(panel.sensitivityLevel(),
                 GlobalConfiguration::sensitivityLevels().levels.firstKey());
        panel.setSensitivityLevel(2e-11);
        QCOMPARE(panel.levelSpinBox()->text(), QStringLiteral("20 pC"));
        QCOMPARE(float(panel.sensitivityLevel()), float(2e-11));

        panel.lockButton()->setChecked(true);
        QVERIFY(panel.isParameterLocked());
        QCOMPARE(valueOf(panel.parameters(), 50).toBool(), false);
        // The lock reaches the filter switches too, so a filter can't be turned on or off while
        // the parameters are locked.
        for (auto* wrapper : panel.filterContainer()->wrappers())
            QVERIFY(!wrapper->enableBox()->isEnabled());
    }
};

CORVANE_GUI_TEST_MAIN(TestSensitivityModeWidget)
#include "tst_sensitivitymodewidget.moc"
