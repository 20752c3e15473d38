// The entries of the side bar's VWD and leakage-current lists: what a measurement shows, the
// flag its check box writes, clicks and the highlight.

#include "guitestenvironment.h"
#include "reportingmeasurements.h"
#include "uitestsupport.h"

#include "data/displaytexts.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/reporting/measurementlistitem.h"

#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace {

using VwdSpec = ReportingMeasurements::Spec;

// Despite its name it adds measurements of both kinds; spec.leakCurrent decides. The callers take
// a null result as failure.
Measurement* addVwdMeasurement(Task* task, const VwdSpec& spec)
{
    return ReportingMeasurements::add(task, spec);
}

// Finds the label by object name and uses it unchecked, so the name has to be one that the entry
// really gives to a Label.
QString labelText(const MeasurementListItem& item, const char* name)
{
    return item.findChild<Label*>(QLatin1String(name))->text();
}

} // namespace

// Both kinds of entry are driven through their common base MeasurementListItem, so one test body
// serves VWD and leakage current and a data column picks the class. Each test adds a measurement
// of its own to the shared task, which keeps the flags written by one test out of the next. Clicks
// and highlight are tried on the VWD entry alone.
class TestMeasurementListItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheMeasurement_data();
    void showsTheMeasurement();
    void checkBoxWritesItsOwnFlag_data();
    void checkBoxWritesItsOwnFlag();
    void clickedOnlyByMouse();
    void highlight();

private:
    ReportFixture::Scene m_scene;
};

void TestMeasurementListItem::initTestCase()
{
    qputenv("QT_QUICK_BACKEND", "software");
    m_scene = ReportFixture::makeScene();
    // Every test adds its measurement to this task. When this check fails, Qt Test runs none of
    // the test functions.
    QVERIFY(m_scene.task);
}

void TestMeasurementListItem::showsTheMeasurement_data()
{
    QTest::addColumn<bool>("leakCurrent");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<QVariant>("testVoltage");
    QTest::addColumn<int>("shownPhase");
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("count");
    // Both kinds must show the same things, so each of the three cases is added once for each
    // kind.
    for (bool leak : {false, true}) {
        const char* kind = leak ? "leakage current" : "VWD";
        // Phases count from zero, so 1 is L2. The 17320 V are shown in kilovolts with one decimal,
        // and the count is the number of chunks.
        QTest::addRow("%s: L2 at 17.3 kV", kind)
            << leak << 1 << 3 << QVariant(17320.0) << 1 << QStringLiteral("17.3 kV")
            << QStringLiteral("3");
        // A test voltage of 0.0 counts as not known. The dashes here carry a trailing space,
        // unlike those of an entry without data.
        QTest::addRow("%s: L3 without voltage", kind)
            << leak << 2 << 5 << QVariant(0.0) << 2 << QStringLiteral("--- ")
            << QStringLiteral("5");
        // Without chunks the entry reports phase -1 and hides even the 9000 V that the measurement
        // was given.
        QTest::addRow("%s: no data", kind)
            << leak << 0 << 0 << QVariant(9000.0) << -1 << QStringLiteral("---") << QString();
    }
}

void TestMeasurementListItem::showsTheMeasurement()
{
    QFETCH(bool, leakCurrent);
    QFETCH(int, phase);
    QFETCH(int, chunks);
    QFETCH(QVariant, testVoltage);
    QFETCH(int, shownPhase);
    QFETCH(QString, voltage);
    QFETCH(QString, count);
    VwdSpec spec;
    spec.phase = phase;
    spec.chunks = chunks;
    spec.testVoltage = testVoltage;
    spec.leakCurrent = leakCurrent;
    Measurement* measurement = addVwdMeasurement(m_scene.task, spec);
    QVERIFY(measurement);
    // Held by the base class, so the checks below do not depend on the kind and the entry is
    // deleted on every early return of a failed check.
    std::unique_ptr<MeasurementListItem> entry;
    if (leakCurrent)
        entry.reset(new LeakCurrentMeasurementListItem(measurement));
    else
        entry.reset(new VwdMeasurementListItem(measurement));
    MeasurementListItem* item = entry.get();
    QCOMPARE(item->phaseId(), shownPhase);
    QCOMPARE(item->measurementUuid(), measurement->entityId());
    QCOMPARE(labelText(*item, "voltageLabel"), voltage);
    QCOMPARE(labelText(*item, "eventCountLabel"), count);
    auto* icon = item->findChild<Label*>(QStringLiteral("iconLabel"));
    // The case without data ends in this branch, as the checks after it need a phase and an icon.
    if (shownPhase < 0) {
        // Nothing invented: an entry without data shows no numbers.
        QCOMPARE(labelText(*item, "opModeLabel"), QStringLiteral("---"));
        QVERIFY(labelText(*item, "dateTimeLabel").isEmpty());
        QVERIFY(icon->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!item->checkBox()->isChecked());
        return;
    }
    // The spec above names no operating mode, so this 5 comes from what ReportingMeasurements
    // fills in.
    QCOMPARE(item->operationMode(), 5);
    QCOMPARE(labelText(*item, "opModeLabel"), operationModeText(5, true));
    QCOMPARE(icon->toolTip(), GlobalConfiguration::instance()->phaseName(shownPhase));
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
    // Formatted with the same default locale at run time, so the check holds for 12 and 24 hour
    // clocks alike.
    QCOMPARE(labelText(*item, "dateTimeLabel"),
             QLocale().toString(measurement->createdAt().time(), QLocale::ShortFormat));
    // The details of the second row take the style's small font, the name keeps the normal one,
    // so that a whole entry fits the narrow side bar.
    item->ensurePolished();
    const QFont name = item->findChild<Label*>(QStringLiteral("opModeLabel"))->font();
    for (const char* detail : {"voltageLabel", "dateTimeLabel", "eventCountLabel"}) {
        const QFont font = item->findChild<Label*>(QLatin1String(detail))->font();
        // Passes the label's name as the message, so a failure tells which of the three is too
        // large.
        QVERIFY2(font.pointSizeF() < name.pointSizeF(), detail);
    }
    // The other kind of entry finds none of its channels.
    std::unique_ptr<MeasurementListItem> other;
    if (leakCurrent)
        other.reset(new VwdMeasurementListItem(measurement));
    else
        other.reset(new LeakCurrentMeasurementListItem(measurement));
    // The same measurement looks to the other class like one without data.
    QCOMPARE(other->phaseId(), -1);
}

void TestMeasurementListItem::checkBoxWritesItsOwnFlag_data()
{
    QTest::addColumn<bool>("leakCurrent");
    QTest::newRow("VWD") << false;
    QTest::newRow("leakage current") << true;
}

void TestMeasurementListItem::checkBoxWritesItsOwnFlag()
{
    QFETCH(bool, leakCurrent);
    // Both rows start from the same default measurement; only the class of the entry differs, and
    // with it the flag that gets written.
    Measurement* measurement = addVwdMeasurement(m_scene.task, VwdSpec());
    QVERIFY(measurement);
    std::unique_ptr<MeasurementListItem> item;
    if (leakCurrent)
        item.reset(new LeakCurrentMeasurementListItem(measurement));
    else
        item.reset(new VwdMeasurementListItem(measurement));
    item->show();
    QVERIFY(QTest::qWaitForWindowExposed(item.get()));
    QSignalSpy selection(item.get(), &MeasurementListItem::selectionChanged);
    // Aims at the middle of the indicator, not of the whole check box, so the hit does not depend
    // on how wide the layout makes the box.
    QTest::mouseClick(item->checkBox(), Qt::LeftButton, {},
                      item->checkBox()->indicatorRect().center());
    QCOMPARE(selection.count(), 1);
    QVERIFY(selection.last().first().toBool());
    // The flag reaches the measurement through the worker, so it can be read only after the queue
    // is done.
    QVERIFY(ReportFixture::waitForWorker());
    QCOMPARE(measurement->isLeakCurrent(), leakCurrent);
    // Setting one flag must leave the other alone, so exactly one of the two is true here.
    QCOMPARE(measurement->isVwd(), !leakCurrent);

    // A new entry of the measurement shows the flag.
    if (!leakCurrent)
        QVERIFY(VwdMeasurementListItem(measurement).isFlagged());
    // Unchecking from code also emits selectionChanged and also writes to the measurement, just as
    // a click does.
    item->setChecked(false);
    QCOMPARE(selection.count(), 2);
    QVERIFY(!selection.last().first().toBool());
    QVERIFY(ReportFixture::waitForWorker());
    QVERIFY(!measurement->isLeakCurrent() && !measurement->isVwd());
}

void TestMeasurementListItem::clickedOnlyByMouse()
{
    Measurement* measurement = addVwdMeasurement(m_scene.task, VwdSpec());
    QVERIFY(measurement);
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    auto* before = new QLineEdit(&list);
    auto* item = new VwdMeasurementListItem(measurement, &list);
    layout->addWidget(before);
    layout->addWidget(item);
    list.show();
    // Keyboard focus needs an active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&list));
    QSignalSpy clicked(item, &MeasurementListItem::clicked);
    before->setFocus();
    // Tab moves on to the entry because it was created right after the line edit. It takes the
    // focus this way without counting as clicked.
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(item->hasFocus());
    QCOMPARE(clicked.count(), 0);
    // Takes the focus away again, so the click has to both move it and emit the signal.
    before->setFocus();
    // The event is sent to the entry itself, at the place of its voltage label.
    QTest::mouseClick(item, Qt::LeftButton, {},
                      item->findChild<Label*>(QStringLiteral("voltageLabel"))->geometry().center());
    QVERIFY(item->hasFocus());
    QCOMPARE(clicked.count(), 1);
    // A click on the entry that has the focus already selects it again.
    QTest::mouseClick(item, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
}

void TestMeasurementListItem::highlight()
{
    Measurement* measurement = addVwdMeasurement(m_scene.task, VwdSpec());
    QVERIFY(measurement);
    VwdMeasurementListItem item(measurement);
    // A fixed size with far more background than text, so the shares of pixels below say something
    // about the background.
    item.resize(300, 80);
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    // Taken from the entry's own palette, so the test holds for whatever colours the style uses.
    const QColor highlight = item.palette().color(QPalette::Highlight);
    const QColor text = item.palette().color(QPalette::HighlightedText);
    item.setSelected(true);
    QVERIFY(item.autoFillBackground());
    const QImage picture = grabImage(&item);
    // Most of the entry is the highlight colour, and the labels write in the highlighted text
    // colour.
    QVERIFY(countPixels(picture, highlight, 8) > picture.width() * picture.height() / 2);
    for (Label* label : item.labels())
        QCOMPARE(label->styleSheet(), QStringLiteral("color: ") + text.name());
    QVERIFY(countPixels(grabImage(item.findChild<Label*>(QStringLiteral("voltageLabel"))), text,
                        40) > 0);
    item.setSelected(false);
    QVERIFY(!item.autoFillBackground());
    QVERIFY(countPixels(grabImage(&item), highlight, 8) < picture.width() * picture.height() / 10);
    // Deselecting clears the style sheet altogether, so the labels return to the palette's colour.
    for (Label* label : item.labels())
        QVERIFY(label->styleSheet().isEmpty());
}

CORVANE_GUI_TEST_MAIN(TestMeasurementListItem)
#include "tst_measurementlistitem.moc"
