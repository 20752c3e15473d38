// The cable details dialog on the shared fixture cable: texts in the locale, the tab bar, the
// buttons of the confirmable mode, the unit of the length and the stored geometry.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "db/cableentity.h"
#include "ui/cables/cabledetails.h"
#include "ui/cables/cabledetailsdialog.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Looked up in the first page's form when given the dialog.
QString labelText(QWidget& widget, const char* name)
{
    // Both pages of the dialog hold labels of the same names, so a search from the dialog itself
    // could find the wrong one. A station widget or the compare page has no child called
    // detailsWidget; the search then runs in the widget passed in.
    QWidget* scope = widget.findChild<QWidget*>(QStringLiteral("detailsWidget"));
    auto* label = (scope ? scope : &widget)->findChild<Label*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// findChild also finds hidden buttons, which the checks for an invisible Apply or OK rely on. The
// name has to exist in the dialog, because callers use the result unchecked.
PushButton* button(QWidget& widget, const char* name)
{
    return widget.findChild<PushButton*>(QString::fromLatin1(name));
}

CableDetails* details(QWidget& dialog, const char* name)
{
    return dialog.findChild<CableDetails*>(QString::fromLatin1(name));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a slot from the one with
// the same name plus _data. Several tests share the cable from fixtureCable(); those that need
// other contents create their own and leave the shared one alone.
class TestCableDetailsDialog : public QObject
{
    Q_OBJECT

private slots:
    void showsTheCableInTheLocale_data();
    void showsTheCableInTheLocale();
    void tabBarOnlyWithTitles();
    void invalidCableCannotBeApplied();
    void lengthCaptionFollowsTheUnitSystem();
    void lastModificationInLocalTime();
    void closingThroughTheWindowStoresTheGeometry();
    void planIsDrawn();
    void longStationTextsCutNoCaption();

private:
    Cable* fixtureCable();
    Cable* m_cable = nullptr;
};

// Builds the cable on the first call and hands out the same one afterwards. A failed build leaves
// the member null, so the next call tries again.
Cable* TestCableDetailsDialog::fixtureCable()
{
    if (!m_cable)
        m_cable = GuiTest::buildCable();
    return m_cable;
}

void TestCableDetailsDialog::showsTheCableInTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("voltage");
    QTest::newRow("en_US") << "en_US"
                           << "14.1";
    QTest::newRow("de_DE") << "de_DE"
                           << "14,1";
}

void TestCableDetailsDialog::showsTheCableInTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, voltage);
    Cable* cable = fixtureCable();
    QVERIFY(cable);
    // A default-constructed QLocale copies the present default, which is kept here to be put back.
    // The dialog is built, filled and shown while the row's locale is the default.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    CableDetailsDialog dialog;
    dialog.setCableId(cable->id());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Restored ahead of the comparisons: a failing QCOMPARE leaves the function at once and would
    // hand the row's locale on to the tests after it.
    QLocale::setDefault(previous);
    // The fixture's 20000 V peak are 14.14 kV rms.
    QCOMPARE(labelText(dialog, "operationVoltageLabel"), voltage);
    QCOMPARE(labelText(dialog, "cableNumberLabel"), QStringLiteral("C-17"));
    QCOMPARE(labelText(dialog, "lengthLabel_4"), QStringLiteral("Length [m]"));
    CableDetails* shown = details(dialog, "detailsWidget");
    QVERIFY(shown->isVisible());
    auto* stationA = shown->findChild<QWidget*>(QStringLiteral("stationAWidget"));
    auto* stationB = shown->findChild<QWidget*>(QStringLiteral("stationBWidget"));
    QCOMPARE(labelText(*stationA, "locationLabel"), QStringLiteral("North Yard"));
    QCOMPARE(labelText(*stationB, "locationLabel"), QStringLiteral("Quay Street"));
    QVERIFY(!labelText(*stationA, "terminationLabel").isEmpty());
}

void TestCableDetailsDialog::tabBarOnlyWithTitles()
{
    Cable* cable = fixtureCable();
    QVERIFY(cable);
    {
        CableDetailsDialog dialog;
        dialog.setCableId(cable->id(), QString());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // isVisible() is false for any child of a hidden window, so the dialog has to be on screen
        // before this proves anything about the tab bar.
        QVERIFY(!dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->tabBar()->isVisible());
        // A null comparison id keeps the second page hidden.
        dialog.setCableIdToCompare(QUuid(), QStringLiteral("From import file"));
        QVERIFY(!details(dialog, "detailsCompareWidget")->isVisibleTo(&dialog));
        QVERIFY(!dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->tabBar()->isVisible());
    }

    Cable* imported =
        CoreContext::instance()->cableManager()->addTemporaryCable(QUuid::createUuid());
    QVERIFY(imported);
    imported->setCableNumber(QStringLiteral("Imported"));
    CableDetailsDialog dialog;
    dialog.setCableId(cable->id(), QStringLiteral("In Database"));
    dialog.setCableIdToCompare(imported->id(), QStringLiteral("From import file"));
    dialog.setViewOnly(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    QVERIFY(tabs->tabBar()->isVisible());
    QCOMPARE(tabs->tabText(0), QStringLiteral("In Database"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("From import file"));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(labelText(*details(dialog, "detailsCompareWidget"), "cableNumberLabel"),
             QStringLiteral("Imported"));
    QVERIFY(button(dialog, "okButton")->isVisible());
    QVERIFY(!button(dialog, "applyButton")->isVisible());
    QTest::mouseClick(button(dialog, "okButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestCableDetailsDialog::invalidCableCannotBeApplied()
{
    // A cable without number and sections fails the cable checks.
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    Cable* invalid = CoreContext::instance()->cableManager()->registerCable(entity);
    // Apply being disabled further down says nothing unless the checks really fail for this cable.
    QVERIFY(invalid && !invalid->isValid());
    CableDetailsDialog dialog;
    dialog.setViewOnly(false);
    dialog.setCableId(invalid->id());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!button(dialog, "applyButton")->isEnabled());
    QVERIFY(!button(dialog, "okButton")->isVisible());
    QTest::mouseClick(button(dialog, "cancelButton"), Qt::LeftButton);
    // A dialog's result starts as 0, which is also Rejected; that the dialog is gone is what shows
    // that Cancel worked.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // Apply follows the cable's checks, and accepts.
    CableDetailsDialog other;
    other.setViewOnly(false);
    other.setCableId(fixtureCable()->id());
    other.show();
    QCOMPARE(button(other, "applyButton")->isEnabled(), fixtureCable()->isValid());
    // A click on a disabled button does nothing, so Apply is enabled by hand and the accepting
    // path is tested whatever the fixture cable's checks say.
    button(other, "applyButton")->setEnabled(true);
    QTest::mouseClick(button(other, "applyButton"), Qt::LeftButton);
    QCOMPARE(other.result(), int(QDialog::Accepted));
}

void TestCableDetailsDialog::lengthCaptionFollowsTheUnitSystem()
{
    // The unit is switched to feet just while the dialog is constructed and back before the cable
    // is set. The caption still reads ft, so it is fixed at construction; switching back this
    // early also keeps a failed comparison from leaving feet to later tests.
    GlobalConfiguration::instance()->setUnitSystem(true);
    CableDetailsDialog dialog;
    GlobalConfiguration::instance()->setUnitSystem(false);
    dialog.setCableId(fixtureCable()->id());
    QCOMPARE(labelText(dialog, "lengthLabel_4"), QStringLiteral("Length [ft]"));
}

void TestCableDetailsDialog::lastModificationInLocalTime()
{
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    entity.setNumber(QStringLiteral("Stamped"));
    Cable* cable = CoreContext::instance()->cableManager()->registerCable(entity);
    QVERIFY(cable);
    // A fixed moment in UTC: on a machine two hours ahead the label has to read 14:00, in UTC
    // itself 12:00. The expected text is converted with the machine's own zone, so the test holds
    // anywhere.
    const QDateTime noon(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    cable->setLastModified(noon);
    CableDetailsDialog dialog;
    dialog.setCableId(cable->id());
    QCOMPARE(labelText(dialog, "lastUpdatedLabel"),
             QLocale().toString(noon.toLocalTime(), QLocale::ShortFormat));
}

void TestCableDetailsDialog::closingThroughTheWindowStoresTheGeometry()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Emptied first, so that whatever is found after closing was written by this dialog.
    configuration->setValue(QStringLiteral("CableDetailsDialog/Geometry"), QByteArray());
    CableDetailsDialog dialog;
    dialog.setCableId(fixtureCable()->id());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.close());
    const QByteArray stored =
        configuration->value(QStringLiteral("CableDetailsDialog/Geometry")).toByteArray();
    QVERIFY(!stored.isEmpty());
    QCOMPARE(stored, dialog.saveGeometry());
}

// The plan area of a dialog with a cable differs from the empty plan of one without: the
// phases are drawn.
void TestCableDetailsDialog::planIsDrawn()
{
    CableDetailsDialog emptyDialog;
    emptyDialog.setCableId(QUuid());
    CableDetailsDialog dialog;
    dialog.setCableId(fixtureCable()->id());
    for (CableDetailsDialog* shown : {&emptyDialog, &dialog}) {
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
    }
    auto plan = [](CableDetailsDialog& of) {
        return details(of, "detailsWidget")->findChild<QWidget*>(QStringLiteral("cablePlan"));
    };
    // A dialog grows with its station texts: the empty plan is grabbed at the drawn one's size.
    QImage drawn;
    // Returns whether the phases are visible in the plan right now, so that it can be polled. The
    // last grab stays in drawn for the saving at the end.
    auto phasesStandOut = [&] {
        drawn = plan(dialog)->grab().toImage();
        QWidget* blank = plan(emptyDialog);
        blank->resize(plan(dialog)->size());
        const QImage empty = blank->grab().toImage();
        if (drawn.isNull() || drawn.size() != empty.size())
            return false;
        int count = 0;
        for (int y = 0; y < drawn.height(); y += 2) {
            for (int x = 0; x < drawn.width(); x += 2)
                count += drawn.pixel(x, y) != empty.pixel(x, y) ? 1 : 0;
        }
        // Every second pixel of every second row is a quarter of the picture, and more than a
        // twentieth of those have to differ. For a plan of 400 by 200 that is 80000 / 4 / 20, so
        // at least 1001 differing samples.
        return count > empty.width() * empty.height() / 4 / 20;
    };
    // The plan rebuilds a moment after it is shown; then the three phase strips stand out.
    QTRY_VERIFY_WITH_TIMEOUT(phasesStandOut(), 5000);
    QTemporaryDir folder;
    QVERIFY(drawn.save(folder.filePath(QStringLiteral("plan.png"))));
}

void TestCableDetailsDialog::longStationTextsCutNoCaption()
{
    // A cable of its own, since the long texts below would otherwise stay in the shared fixture's
    // stations.
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("C-LONG");
    Cable* cable = GuiTest::buildCable(spec);
    QVERIFY(cable);
    for (Station* station : {cable->stationA(), cable->stationB()}) {
        station->setCity(QStringLiteral("Riverside substation"));
        station->setDescription(QStringLiteral("ConnectorTechnologyWorks"));
    }
    CableDetailsDialog dialog;
    dialog.setCableId(cable->id());
    dialog.setViewOnly(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.width() >= 800);
    // Every caption and text of both stations gets at least the width its text needs.
    for (const char* name : {"stationAWidget", "stationBWidget"}) {
        auto* station = details(dialog, "detailsWidget")->findChild<QWidget*>(name);
        QVERIFY(station);
        for (Label* label : station->findChildren<Label*>()) {
            // An empty label needs no width and a wrapping one may be narrower than its text, so
            // neither can show a cut.
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            QVERIFY2(label->width() >= label->minimumSizeHint().width(),
                     qPrintable(QStringLiteral("%1 in %2").arg(label->text(), name)));
        }
    }
}

int main(int argc, char* argv[])
{
    // The cable plan draws with Qt Quick, which has no OpenGL here.
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    // The environment holds the arguments that QApplication keeps referring to, so it is declared
    // first and destroyed last.
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start())
        return 1;
    int result = 0;
    {
        TestCableDetailsDialog test;
        result = QTest::qExec(&test, argc, argv);
    }
    // qExec returns nonzero when a test failed; an environment that does not stop properly fails
    // the run even if every test passed. The test object is gone by then, because its block has
    // ended.
    return environment.stop() ? result : 1;
}
#include "tst_cabledetailsdialog.moc"
