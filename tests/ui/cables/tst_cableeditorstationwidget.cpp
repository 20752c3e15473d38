// The station editor driven through its widgets: pictures chosen with "Browse..." or reset with
// "Default", an unreadable file, same-named switchgears and the city synchronisation.

#include "../filedialog/filedialogtestsupport.h"
#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/entities/switchgear.h"
#include "cables/station.h"
#include "cables/switchgear.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "core/corecontext.h"
#include "db/switchgearentity.h"
#include "ui/cables/cableeditorstationwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"

#include <QApplication>
#include <QGridLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Picks the file in the next file dialog that opens, by a double click on its row once the
// folder is listed.
void pickFileInNextDialog(const QString& folder, const QString& name)
{
    // Both lambdas take the name by copy, as they run after this function has returned. Call it
    // before the click on "Browse...", so that the dialog is already awaited when it opens.
    actOnNextFileDialog(
        folder, [name](FileDialog& dialog) { clickTableRow(dialog, name, true); },
        [name](FileDialog& dialog) { return tableRowOf(dialog, name) >= 0; });
}

// Renders the widget and reads the middle pixel, so a check sees what is drawn and not just what
// the station stores. The middle is taken from the image's own size, which differs from the
// widget's size on a scaled display.
QColor centreColour(QWidget* widget)
{
    const QImage picture = widget->grab().toImage();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

} // namespace

// Each slot builds its own editor, and those that need a station take it from a cable of their
// own. The cable manager behind them is shared by the whole run, so switchgears registered by one
// slot are still there for the next.
class TestCableEditorStationWidget : public QObject
{
    Q_OBJECT

private slots:
    void browseDefaultAndUnreadable();
    void sameNamedSwitchgearKeepsTheCablesChoice();
    void citySynchronisation();
    void stationBHasNoSyncButton();
};

void TestCableEditorStationWidget::browseDefaultAndUnreadable()
{
    Cable* cable = GuiTest::buildCable();
    QVERIFY(cable && cable->stationA());
    Station* station = cable->stationA();
    StationViewModel model;
    model.setStation(station);
    CableEditorStationWidget editor;
    editor.setViewModel(&model);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* picture = editor.findChild<Label*>(QStringLiteral("lblStationImage"));

    QTemporaryDir folder;
    // The chooser offers the test's folder as its one place.
    const auto seams = installSeams({folder.path()});
    // One solid colour makes the spot that is read irrelevant: (10, 10) in the stored image and
    // the centre of the label must both be red. The second file has a picture's name but text
    // inside, so it can be picked and fails only when it is read.
    QVERIFY(writeImage(folder.filePath(QStringLiteral("red.png")), Qt::red, {64, 64}));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("broken.png")), "no picture"));
    pickFileInNextDialog(folder.path(), QStringLiteral("red.png"));
    QTest::mouseClick(editor.findChild<PushButton*>(QStringLiteral("selectImagePushButton")),
                      Qt::LeftButton);
    QVERIFY(!station->isDefaultImage());
    // The stored picture keeps its 64 x 64 pixels; it is not scaled to the label.
    QCOMPARE(station->image().size(), QSize(64, 64));
    QCOMPARE(station->image().pixelColor(10, 10), QColor(Qt::red));
    QVERIFY(picture->grab().save(folder.filePath(QStringLiteral("browsed.png"))));
    QCOMPARE(centreColour(picture), QColor(Qt::red));

    // A file that is no picture leaves the stored one alone.
    pickFileInNextDialog(folder.path(), QStringLiteral("broken.png"));
    QTest::mouseClick(editor.findChild<PushButton*>(QStringLiteral("selectImagePushButton")),
                      Qt::LeftButton);
    QVERIFY(!station->isDefaultImage());
    QCOMPARE(station->image().pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(centreColour(picture), QColor(Qt::red));

    QTest::mouseClick(editor.findChild<PushButton*>(QStringLiteral("defaultImagePushButton")),
                      Qt::LeftButton);
    QVERIFY(station->isDefaultImage());
    // Checked for null first: a missing resource would give an empty image, and comparing with
    // that would prove nothing about the default.
    const QImage standard(QStringLiteral(":/images/substation_default.png"));
    QVERIFY(!standard.isNull());
    QCOMPARE(station->image(), standard);
    QVERIFY(centreColour(picture) != QColor(Qt::red));
}

void TestCableEditorStationWidget::sameNamedSwitchgearKeepsTheCablesChoice()
{
    // The two gears differ in nothing but their id. They are registered before the editor is
    // built, and the ids kept are those the manager reports.
    CableManager* cables = CoreContext::instance()->cableManager();
    QList<QUuid> twins;
    for (int i = 0; i < 2; ++i) {
        auto record = std::make_shared<Cables::Entities::Switchgear>();
        record->SetId(QUuid::createUuid());
        Db::SwitchGearEntity entity(record);
        entity.setName(QStringLiteral("Twin gear"));
        SwitchGear* gear = cables->registerSwitchGear(entity);
        QVERIFY(gear);
        twins.append(gear->id());
    }
    Cable* cable = GuiTest::buildCable();
    QVERIFY(cable);
    StationViewModel model;
    model.setStation(cable->stationA());
    CableEditorStationWidget editor;
    editor.setViewModel(&model);
    // Attached after the view model is set, so only what happens from here on is counted.
    QSignalSpy chosen(&editor, &CableEditorStationWidget::switchGearChanged);
    auto* combo = editor.findChild<ComboBox*>(QStringLiteral("switchGearCombo"));
    // The cable points at the second of the two: its row becomes current, and nothing is
    // written back.
    editor.onModelSwitchGearChanged(twins.at(1));
    QCOMPARE(combo->currentText(), QStringLiteral("Twin gear"));
    // Both gears share one name, so the text alone cannot tell them apart. It is the silent signal
    // that shows the cable's second gear was not replaced by the first one of that name.
    QCOMPARE(chosen.count(), 0);

    // A real choice of another row still writes.
    const int other = combo->currentIndex() == 0 ? 1 : 0;
    // With the twin row at 0 this picks row 1, with the twin row at 3 it picks row 0. The id must
    // lie outside the twins, which also shows that they do not fill two rows.
    combo->setCurrentIndex(other);
    QCOMPARE(chosen.count(), 1);
    QVERIFY(!twins.contains(chosen.at(0).at(0).toUuid()));
    // The cable editor hands the choice to the cable, which reports it back.
    editor.onModelSwitchGearChanged(chosen.at(0).at(0).toUuid());
    // And back to the twin row: its first id.
    combo->setCurrentIndex(combo->findText(QStringLiteral("Twin gear")));
    QCOMPARE(chosen.count(), 2);
    QVERIFY(twins.contains(chosen.at(1).at(0).toUuid()));
}

void TestCableEditorStationWidget::citySynchronisation()
{
    Cable* cable = GuiTest::buildCable();
    QVERIFY(cable);
    StationViewModel model;
    model.setStation(cable->stationA());
    model.setCity(QStringLiteral("Same"));
    // Declared before the editor, whose connections write into it, so it outlives them. One common
    // list is used because two separate spies would not show which signal came first.
    QStringList order;
    CableEditorStationWidget editor;
    editor.setViewModel(&model);
    editor.setCitySyncVisible(true);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    connect(&editor, &CableEditorStationWidget::cityChangedSynced, &editor,
            [&order](const QString& city) { order << QStringLiteral("synced ") + city; });
    connect(&editor, &CableEditorStationWidget::cityChanged, &editor,
            [&order](const QString& city) { order << QStringLiteral("changed ") + city; });
    QSignalSpy activated(&editor, &CableEditorStationWidget::citySyncActivated);
    auto* sync = editor.findChild<PushButton*>(QStringLiteral("citySyncPushButton"));
    QVERIFY(sync->isVisible());
    // The button is a toggle: this click switches the synchronisation on, the later one switches
    // it off.
    QTest::mouseClick(sync, Qt::LeftButton);
    QVERIFY(sync->isChecked());
    // Even when both cities agree already.
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("Same"));

    auto* city = editor.findChild<LineEdit*>(QStringLiteral("cityLineEdit"));
    city->setFocus();
    // Selecting everything makes the typed text replace the old city, and Return commits it.
    city->selectAll();
    QTest::keyClicks(city, QStringLiteral("Port"));
    QTest::keyClick(city, Qt::Key_Return);
    // With the synchronisation on, a single edit sends both signals, the synced one first. The
    // model has the new city as well.
    QCOMPARE(order, QStringList({"synced Port", "changed Port"}));
    QCOMPARE(model.city(), QStringLiteral("Port"));

    QTest::mouseClick(sync, Qt::LeftButton);
    QVERIFY(!sync->isChecked());
    order.clear();
    city->setFocus();
    city->selectAll();
    QTest::keyClicks(city, QStringLiteral("Dock"));
    QTest::keyClick(city, Qt::Key_Return);
    QCOMPARE(order, QStringList({"changed Dock"}));
    // Still the one activation from the first click: neither switching off nor editing the city
    // announces another.
    QCOMPARE(activated.count(), 1);
}

// The editor gets no view model here and setCitySyncVisible() is not called, so this is its state
// straight after construction.
void TestCableEditorStationWidget::stationBHasNoSyncButton()
{
    CableEditorStationWidget editor;
    editor.setTitle(QStringLiteral("Station B"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The window has to be on screen before this check, as isVisible() is false for any child of a
    // hidden window and would prove nothing.
    QVERIFY(!editor.findChild<PushButton*>(QStringLiteral("citySyncPushButton"))->isVisible());
    auto* grid = editor.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    const int index = grid->indexOf(editor.findChild<LineEdit*>(QStringLiteral("cityLineEdit")));
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // Without the button the city field stretches over two grid columns and leaves no gap beside
    // it.
    QCOMPARE(columnSpan, 2);
    QCOMPARE(editor.findChild<Label*>(QStringLiteral("lblStationName"))->text(),
             QStringLiteral("Station B"));
}

int main(int argc, char* argv[])
{
    // The order matters: the environment is created before the application, which keeps a
    // reference to its argc and so must be destroyed first, and it is started only once the
    // application exists.
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start())
        return 1;
    int result = 0;
    {
        // The block destroys the test object before the environment stops. A failed stop turns
        // even a passed run into exit code 1.
        TestCableEditorStationWidget test;
        result = QTest::qExec(&test, argc, argv);
    }
    return environment.stop() ? result : 1;
}

#include "tst_cableeditorstationwidget.moc"
