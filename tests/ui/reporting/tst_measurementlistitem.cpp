// The entries of the side bar's VWD and leakage-current lists: what a measurement shows, the
// flag its check box writes, clicks and the highlight.

#include "fixtures/iecfixture.h"
#include "guitestenvironment.h"
#include "uitestsupport.h"

#include "data/displaytexts.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/reporting/measurementlistitem.h"

#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace {

constexpr int ChargeVwd = 10009;
constexpr int VoltageVwd = 10010;

struct VwdSpec
{
    int phase = 1;
    int chunks = 3;
    QVariant testVoltage = 17320.0;
    int operationMode = 5;
};

// A measurement with VWD charge and voltage channels of one phase holding chunks.
Measurement* addVwdMeasurement(Task* task, const VwdSpec& spec)
{
    Measurement* measurement = task->addNewMeasurement();
    if (!measurement)
        return nullptr;
    measurement->setSemantic(7);
    ParameterHelper::addOperationMode(measurement, spec.operationMode);
    IecFixture::addParameter(measurement, 5, spec.phase, -1, spec.testVoltage, QStringLiteral("V"));
    for (int semantic : {ChargeVwd, VoltageVwd}) {
        ChannelInfo info;
        info.id = 300 + semantic - ChargeVwd + 10 * spec.phase;
        info.name = QStringLiteral("VWD %1").arg(semantic);
        info.type = 2;
        info.semantic = semantic;
        info.phaseId = spec.phase;
        info.sampleRate = 10.0;
        AbstractChannel* channel = measurement->addChannel(info, IecFixture::device());
        if (!channel)
            return nullptr;
        for (int chunk = 0; chunk < spec.chunks; ++chunk)
            measurement->appendChannelData(
                channel->key(), IecFixture::delivery(chunk, QVector<float>(10, 1.0f + chunk)));
    }
    return ReportFixture::waitForWorker() ? measurement : nullptr;
}

QString labelText(const MeasurementListItem& item, const char* name)
{
    return item.findChild<Label*>(QLatin1String(name))->text();
}

} // namespace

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
    QVERIFY(m_scene.task);
}

void TestMeasurementListItem::showsTheMeasurement_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<QVariant>("testVoltage");
    QTest::addColumn<int>("shownPhase");
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("count");
    QTest::newRow("L2 at 17.3 kV")
        << 1 << 3 << QVariant(17320.0) << 1 << QStringLiteral("17.3 kV") << QStringLiteral("3");
    QTest::newRow("L3 without voltage")
        << 2 << 5 << QVariant(0.0) << 2 << QStringLiteral("--- ") << QStringLiteral("5");
    QTest::newRow("no data") << 0 << 0 << QVariant(9000.0) << -1 << QStringLiteral("---")
                             << QString();
}

void TestMeasurementListItem::showsTheMeasurement()
{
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
    Measurement* measurement = addVwdMeasurement(m_scene.task, spec);
    QVERIFY(measurement);
    VwdMeasurementListItem vwd(measurement);
    LeakCurrentMeasurementListItem leak(measurement);
    for (MeasurementListItem* item : QList<MeasurementListItem*>{&vwd, &leak}) {
        QCOMPARE(item->phaseId(), shownPhase);
        QCOMPARE(item->measurementUuid(), measurement->entityId());
        QCOMPARE(labelText(*item, "voltageLabel"), voltage);
        QCOMPARE(labelText(*item, "eventCountLabel"), count);
        auto* icon = item->findChild<Label*>(QStringLiteral("iconLabel"));
        if (shownPhase < 0) {
            // Nothing invented: an entry without data shows no numbers.
            QCOMPARE(labelText(*item, "opModeLabel"), QStringLiteral("---"));
            QVERIFY(labelText(*item, "dateTimeLabel").isEmpty());
            QVERIFY(icon->pixmap(Qt::ReturnByValue).isNull());
            QVERIFY(!item->checkBox()->isChecked());
            continue;
        }
        QCOMPARE(item->operationMode(), 5);
        QCOMPARE(labelText(*item, "opModeLabel"), operationModeText(5, true));
        QCOMPARE(icon->toolTip(), GlobalConfiguration::instance()->phaseName(shownPhase));
        QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(labelText(*item, "dateTimeLabel"),
                 QLocale().toString(measurement->createdAt().time(), QLocale::ShortFormat));
    }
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
    QTest::mouseClick(item->checkBox(), Qt::LeftButton, {},
                      item->checkBox()->indicatorRect().center());
    QCOMPARE(selection.count(), 1);
    QVERIFY(selection.last().first().toBool());
    QVERIFY(ReportFixture::waitForWorker());
    QCOMPARE(measurement->isLeakCurrent(), leakCurrent);
    QCOMPARE(measurement->isVwd(), !leakCurrent);

    // A new entry of the measurement shows the flag.
    if (!leakCurrent)
        QVERIFY(VwdMeasurementListItem(measurement).isFlagged());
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
    QVERIFY(QTest::qWaitForWindowActive(&list));
    QSignalSpy clicked(item, &MeasurementListItem::clicked);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(item->hasFocus());
    QCOMPARE(clicked.count(), 0);
    before->setFocus();
    QTest::mouseClick(item, Qt::LeftButton, {},
                      item->findChild<Label*>(QStringLiteral("voltageLabel"))->geometry().center());
    QVERIFY(item->hasFocus());
    QCOMPARE(clicked.count(), 1);
}

void TestMeasurementListItem::highlight()
{
    Measurement* measurement = addVwdMeasurement(m_scene.task, VwdSpec());
    QVERIFY(measurement);
    VwdMeasurementListItem item(measurement);
    item.resize(300, 80);
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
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
    for (Label* label : item.labels())
        QVERIFY(label->styleSheet().isEmpty());
}

CORVANE_GUI_TEST_MAIN(TestMeasurementListItem)
#include "tst_measurementlistitem.moc"
