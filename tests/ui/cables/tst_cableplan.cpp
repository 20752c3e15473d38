#include "../../core/coretestsupport.h"
#include "../shell/shelltestsupport.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "plots/cableplanwidget.h"
#include "plots/phaseviewmodel.h"
#include "plots/segmentviewmodel.h"
#include "plots/stationviewmodel.h"
#include "ui/cables/cableplan.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

QList<double> segmentLengths(const CablePlan& plan, int phase)
{
    QList<double> lengths;
    PlotComponents::PhaseViewModel* model = plan.planWidget()->phase(phase);
    if (!model)
        return lengths;
    for (const PlotComponents::SegmentViewModel* segment : model->elements())
        lengths.append(segment->length());
    return lengths;
}

QString labelText(const CablePlan& plan, const char* name)
{
    return plan.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// A cable whose phase 0 has a 100 m and then a 300 m section, or sections of the lengths given.
Cable* twoSectionCable(double first = 100.0, double second = 300.0, int type = 0)
{
    Db::CableEntity entity;
    if (type != 0)
        entity.setType(static_cast<Cables::Entities::Enumerations::CableType>(type));
    entity.setId(QUuid::createUuid());
    entity.setNumber(QStringLiteral("K1"));
    Db::StationEntity a(QUuid::createUuid());
    a.setName(QStringLiteral("West"));
    Db::StationEntity b(QUuid::createUuid());
    b.setName(QStringLiteral("East"));
    entity.setStationA(a);
    entity.setStationB(b);
    // The plan shows the names of the stations that the cable manager knows.
    CableManager* cables = CoreContext::instance()->cableManager();
    cables->registerStation(a);
    cables->registerStation(b);
    double lengths[] = {first, second};
    for (unsigned int index = 0; index < 2; ++index) {
        Db::SegmentEntity& segment = entity.createSegment(0, QUuid::createUuid());
        segment.setIndex(index);
        segment.setLength(lengths[index]);
    }
    return CoreContext::instance()->cableManager()->registerCable(entity);
}

} // namespace

// The cable plan as the start screen's dashboard uses it: bound to a detail view model, drawn
// from either end, with the station pictures and without its own length text.
class TestCablePlan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutModelEmpty();
    void drawsTheCableFromEitherEnd();
    void burstOfChangesRebuildsOnce();
    void visibilityOfPartsAndLength();
    void aLowerPlanKeepsTheStationNamesWhole();
    void viewModelLetsGoOfARemovedCable();
    void plansOfTheSharedSceneDrawAsPlansWithAnEngineOfTheirOwn();
    void aPrintShowsWhatWasSetBeforeIt_data();
    void aPrintShowsWhatWasSetBeforeIt();
    void aSceneBuiltInStepsDrawsAsOneBuiltAtOnce_data();
    void aSceneBuiltInStepsDrawsAsOneBuiltAtOnce();
};

void TestCablePlan::initTestCase()
{
    CoreContext::registerMetaTypes();
}

void TestCablePlan::withoutModelEmpty()
{
    CablePlan plan;
    QCOMPARE(plan.objectName(), QStringLiteral("CablePlan"));
    plan.setModel(nullptr);
    QVERIFY(plan.planWidget()->phases().isEmpty());
    QVERIFY(plan.planWidget()->stationA()->name().isEmpty());
    QVERIFY(labelText(plan, "cableLengthLabel").isEmpty());
    QVERIFY(plan.findChild<QLabel*>(QStringLiteral("stationAImageLabel"))->isHidden());
}

void TestCablePlan::drawsTheCableFromEitherEnd()
{
    Cable* cable = twoSectionCable();
    CableDetailViewModel model;
    model.setCable(cable, false);
    CablePlan plan;
    plan.setModel(&model);
    QCOMPARE(segmentLengths(plan, 0), QList<double>({100.0, 300.0}));
    QCOMPARE(plan.planWidget()->stationA()->name(), QStringLiteral("West"));
    QCOMPARE(plan.planWidget()->stationB()->name(), QStringLiteral("East"));
    QCOMPARE(labelText(plan, "cableLengthLabel"), QStringLiteral("Cable length: 400 m"));

    plan.setReverted(true);
    QCOMPARE(segmentLengths(plan, 0), QList<double>({300.0, 100.0}));
    QCOMPARE(plan.planWidget()->stationA()->name(), QStringLiteral("East"));
    QCOMPARE(labelText(plan, "stationBLabel"), QStringLiteral("West"));
    plan.setReverted(false);
    QCOMPARE(segmentLengths(plan, 0), QList<double>({100.0, 300.0}));
}

void TestCablePlan::burstOfChangesRebuildsOnce()
{
    Cable* cable = twoSectionCable();
    CableDetailViewModel model;
    model.setCable(cable, false);
    CablePlan plan;
    plan.setModel(&model);
    QPointer<PlotComponents::PhaseViewModel> first = plan.planWidget()->phase(0);
    QVERIFY(first);
    // The cable lists a phase's segments in no particular order.
    QUuid firstSection;
    for (const Segment* segment : cable->segments(0)) {
        if (segment->length() == 100.0)
            firstSection = segment->id();
    }
    QVERIFY(!firstSection.isNull());
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= 3; ++i) {
        Db::CableEntity entity = cable->entity();
        entity.segment(firstSection).setLength(100.0 + 10.0 * i);
        cable->setEntity(entity);
        emit cable->changed(cable->id());
    }
    // Nothing is rebuilt at once; the one rebuild follows the last notice.
    QVERIFY(first);
    QTRY_VERIFY(!first);
    QVERIFY(timer.elapsed() >= 200);
    QPointer<PlotComponents::PhaseViewModel> second = plan.planWidget()->phase(0);
    QVERIFY(second);
    QCOMPARE(segmentLengths(plan, 0), QList<double>({130.0, 300.0}));
    // A notice that changes nothing drawn keeps the plan (saved measurements touch the cable).
    emit cable->changed(cable->id());
    QTest::qWait(400);
    QCOMPARE(plan.planWidget()->phase(0), second.data());
    QCOMPARE(segmentLengths(plan, 0), QList<double>({130.0, 300.0}));
}

void TestCablePlan::visibilityOfPartsAndLength()
{
    CablePlan plan;
    plan.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plan));
    auto* imageA = plan.findChild<QLabel*>(QStringLiteral("stationAImageLabel"));
    auto* length = plan.findChild<QLabel*>(QStringLiteral("cableLengthLabel"));
    QVERIFY(!imageA->isVisible());
    QVERIFY(length->isVisible());
    CableDetailViewModel model;
    model.setCable(twoSectionCable(), false);
    plan.setModel(&model);
    plan.setStationImagesVisible(true);
    plan.setCableLengthVisible(false);
    QVERIFY(imageA->isVisible());
    QVERIFY(!length->isVisible());
    plan.setStationLabelsVisible(false);
    QVERIFY(!plan.findChild<QLabel*>(QStringLiteral("stationALabel"))->isVisible());
}

// The station pictures grow with the plan; made lower again, the plan gives the names above
// them the height they need instead of keeping the pictures' former height.
void TestCablePlan::aLowerPlanKeepsTheStationNamesWhole()
{
    CablePlan plan;
    CableDetailViewModel model;
    model.setCable(twoSectionCable(), false);
    plan.setModel(&model);
    plan.setStationImagesVisible(true);
    plan.setStationLabelsVisible(true);
    plan.setCableLengthVisible(false);
    plan.resize(500, 300);
    plan.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plan));
    auto* image = plan.findChild<QLabel*>(QStringLiteral("stationAImageLabel"));
    QTRY_VERIFY(image->pixmap(Qt::ReturnByValue).height() > 100);
    auto* name = plan.findChild<QLabel*>(QStringLiteral("stationALabel"));
    const int nameHeight = name->heightForWidth(name->width());
    const int low = nameHeight + 30;
    plan.resize(500, low);
    QTRY_VERIFY(image->pixmap(Qt::ReturnByValue).height() < low);
    QTRY_VERIFY2(name->height() >= name->heightForWidth(name->width()),
                 qPrintable(QStringLiteral("the name has %1 px of %2")
                                .arg(name->height())
                                .arg(name->heightForWidth(name->width()))));
    QVERIFY(plan.minimumSizeHint().height() <= low);
}

void TestCablePlan::viewModelLetsGoOfARemovedCable()
{
    Cable* cable = twoSectionCable();
    const QUuid id = cable->id();
    CableDetailViewModel model;
    QSignalSpy changed(&model, &CableDetailViewModel::dataSourceChanged);
    model.setCable(cable, false);
    model.setCable(cable, false);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.cableViewModel()->cableId(), id);
    CablePlan plan;
    plan.setModel(&model);
    QVERIFY(!plan.planWidget()->phases().isEmpty());

    QVERIFY(CoreContext::instance()->cableManager()->removeCable(id));
    QVERIFY(!model.cable());
    QTRY_VERIFY(plan.planWidget()->phases().isEmpty());
}

// Two plans alive at once, one reverted and rated, print the same pictures from the run's shared
// scene as from an engine each: a plan that saw the other's cable or state would differ.
void TestCablePlan::plansOfTheSharedSceneDrawAsPlansWithAnEngineOfTheirOwn()
{
    Cable* cable = twoSectionCable();
    CableDetailViewModel model;
    model.setCable(cable, false);
    Cable* other = twoSectionCable(250.0, 150.0);
    CableDetailViewModel otherModel;
    otherModel.setCable(other, false);
    auto draw = [&](bool shared) {
        CablePlanWidget::setSharedSceneUsedForTests(shared);
        CablePlan plain;
        CablePlan rated;
        plain.setModel(&model);
        rated.setModel(&otherModel);
        rated.setReverted(true);
        rated.setSegmentEvaluation(0, 1, 0.8);
        rated.setStationAEvaluation(0, 0.3);
        return QList<QImage>{plain.printImage(640), rated.printImage(640)};
    };
    const QList<QImage> own = draw(false);
    const QList<QImage> shared = draw(true);
    QCOMPARE(own.size(), 2);
    QVERIFY(!own.at(0).isNull() && own.at(0).width() == 640);
    QVERIFY(own.at(0) != own.at(1));
    QImage white(own.at(0).size(), own.at(0).format());
    white.fill(Qt::white);
    QVERIFY(own.at(0) != white);
    QVERIFY(shared.at(0) == own.at(0));
    QVERIFY(shared.at(1) == own.at(1));
}

void TestCablePlan::aPrintShowsWhatWasSetBeforeIt_data()
{
    // The width of a print the plan made before its rated one (0: none), and whether the rated
    // print comes in two halves with the events of the GUI thread between them, as a print job's
    // steps make it.
    QTest::addColumn<int>("earlierWidth");
    QTest::addColumn<bool>("halves");
    QTest::newRow("first print") << 0 << false;
    QTest::newRow("first print in halves") << 0 << true;
    QTest::newRow("after a print of the same size") << 640 << false;
    QTest::newRow("after a print of the same size, in halves") << 640 << true;
    QTest::newRow("after a wider print") << 900 << false;
}

// The rating set just before a print is in its picture, however the plan was printed before: a
// plan already at the print size has no new size to lay out, and only a new frame of its scene
// shows what changed.
void TestCablePlan::aPrintShowsWhatWasSetBeforeIt()
{
    QFETCH(int, earlierWidth);
    QFETCH(bool, halves);
    Cable* cable = twoSectionCable();
    CableDetailViewModel model;
    model.setCable(cable, false);
    // As the advice plot shows its plan: ratings drawn.
    const auto setUp = [&model](CablePlan& plan) {
        plan.setModel(&model);
        plan.setIsEvaluation(true);
    };
    const auto rate = [](CablePlan& plan) {
        plan.setSegmentEvaluation(0, 1, 0.8);
        plan.setStationAEvaluation(0, 0.3);
    };
    QImage unrated;
    QImage expected;
    {
        CablePlan plain;
        setUp(plain);
        unrated = plain.printImage(640);
        CablePlan fresh;
        setUp(fresh);
        rate(fresh);
        expected = fresh.printImage(640);
    }
    QVERIFY(!expected.isNull() && expected.width() == 640);
    QVERIFY(expected != unrated);

    CablePlan plan;
    setUp(plan);
    if (earlierWidth > 0)
        QCOMPARE(plan.printImage(earlierWidth).width(), earlierWidth);
    rate(plan);
    QImage printed;
    if (halves) {
        plan.preparePrint(640);
        QCoreApplication::processEvents();
        printed = plan.finishPrint();
    } else {
        printed = plan.printImage(640);
    }
    QVERIFY(printed == expected);
}

void TestCablePlan::aSceneBuiltInStepsDrawsAsOneBuiltAtOnce_data()
{
    // Whether the scene is built in steps before the print, with the events of the GUI thread
    // between them, as a print job's steps build it; or not at all, and the print builds it.
    // A cable of type 2 has a common sheath, whose pictures the print's layout step makes.
    QTest::addColumn<bool>("stepped");
    QTest::addColumn<bool>("sheathed");
    QTest::newRow("built in steps") << true << false;
    QTest::newRow("printed before it is built") << false << false;
    QTest::newRow("built in steps, with a common sheath") << true << true;
}

// A print's plan builds its scene in steps after it was given its cable, rated and turned: the
// scene takes all that up as it is built, and the picture is the one a plan whose scene was
// built at once draws.
void TestCablePlan::aSceneBuiltInStepsDrawsAsOneBuiltAtOnce()
{
    QFETCH(bool, stepped);
    QFETCH(bool, sheathed);
    Cable* cable = twoSectionCable(100.0, 300.0, sheathed ? 2 : 0);
    CableDetailViewModel model;
    model.setCable(cable, false);
    const auto setUp = [](CablePlan& plan, CableDetailViewModel& model) {
        plan.setModel(&model);
        plan.setIsEvaluation(true);
        plan.setReverted(true);
        plan.setSegmentEvaluation(0, 0, 0.6);
        plan.setStationBEvaluation(0, 0.9);
    };
    QImage atOnce;
    {
        CablePlan plan;
        setUp(plan, model);
        atOnce = plan.printImage(720);
    }
    QVERIFY(!atOnce.isNull());

    std::unique_ptr<CablePlan> plan;
    {
        const CablePlanWidget::SceneInSteps steps;
        plan = std::make_unique<CablePlan>();
    }
    setUp(*plan, model);
    int calls = 0;
    if (stepped) {
        // Bounded: the fixture's scene takes a few steps of 1 ms at most a few hundred.
        while (calls < 5000 && !plan->planWidget()->buildSceneFor(1)) {
            ++calls;
            QCoreApplication::processEvents();
        }
        QVERIFY2(calls > 1 && calls < 5000, qPrintable(QString::number(calls)));
    }
    if (sheathed) {
        // The sheath is drawn: the plan of the same cable without it looks different.
        Cable* plain = twoSectionCable();
        CableDetailViewModel plainModel;
        plainModel.setCable(plain, false);
        CablePlan plainPlan;
        setUp(plainPlan, plainModel);
        QVERIFY(plainPlan.printImage(720) != atOnce);
        plan->layOutPrint(720);
        QCoreApplication::processEvents();
    }
    QVERIFY(plan->printImage(720) == atOnce);
}

CORVANE_SHELL_TEST_MAIN(TestCablePlan, QStringList())
#include "tst_cableplan.moc"
