/*
 * Drives the cable plan widget through its real QML scene with synthetic mouse and wheel events,
 * then checks the outcome through item properties, signals and grabbed pixels. Helpers find scene
 * items by object name and turn metres or row numbers into pointer positions. A typical test
 * builds a plan, shows it, fills it with the same 150 m cable, switches a mode and lets the event
 * loop run before it looks. Showing comes first because it also hooks up the collection of QML
 * warnings, which fail the running test during cleanup. The unit system and the colour style are
 * process-wide and are put back before each test.
 */
#include "plots/cableplanwidget.h"

#include "core/globalconfiguration.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QtTest>

#include "plottestmain.h"
#include "uitestsupport.h"

using PlotComponents::PhaseViewModel;
using PlotComponents::SegmentViewModel;

namespace {

// Looks the view up by its object name on each call, so a renamed child widget gives null here and
// the callers, which dereference the result, crash instead of failing.
QQuickWidget* quickWidget(CablePlanWidget& plan)
{
    return plan.findChild<QQuickWidget*>(QStringLiteral("quickWidget"));
}

// Searches depth first through childItems(), the visual tree, so the item itself can match and the
// first match wins when a name occurs more than once. The null check lets callers pass a missing
// root: they get null back.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Searches from the root object down, so for names that both stations use, such as stationPart2,
// it returns the first one in the tree. Tests that need a particular end search below its
// terminator instead.
QQuickItem* sceneItem(CablePlanWidget& plan, const QString& name)
{
    return findItem(quickWidget(plan)->rootObject(), name);
}

// A delta of 120 is one wheel notch in Qt's eighths of a degree. The pixel delta stays empty, so
// the scene has only the angle to go by. sendEvent() delivers at once, which lets callers compare
// results right after the call.
void turnWheel(QQuickWidget* view, const QPoint& pos, int delta,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(pos, view->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
}

// Moves the pointer without buttons, as a hovering mouse does.
void hover(CablePlanWidget& plan, const QPoint& pos)
{
    // Events go to the QQuickWidget and not to the plan, because it is the view that passes them
    // into the scene. Positions are therefore in the view's coordinates.
    QQuickWidget* view = quickWidget(plan);
    // The first move enters the area, the second one moves inside it.
    for (const QPoint& p : {pos + QPoint(1, 0), pos}) {
        QMouseEvent event(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
}

// Three phases of a 100 m segment, a joint and a 50 m segment, in red, green and blue.
void fillPlan(CablePlanWidget& plan, int phases = 3)
{
    const QList<QColor> colors{QColor(200, 0, 0), QColor(0, 160, 0), QColor(0, 0, 200)};
    for (int id = 0; id < phases; ++id) {
        PhaseViewModel* phase = plan.addPhase(id);
        phase->setName(QStringLiteral("L%1").arg(id + 1));
        phase->setSegments(
            {new SegmentViewModel(100, QStringLiteral("S%1").arg(id), colors[id],
                                  QUuid::createUuid()),
             new SegmentViewModel(0, QString(), Qt::black, QUuid::createUuid()),
             new SegmentViewModel(50, QString(), colors[id].lighter(150), QUuid::createUuid())});
    }
    plan.stationA()->setName(QStringLiteral("North"));
    plan.stationB()->setName(QStringLiteral("South"));
    plan.stationA()->setLabelVisible(true);
    plan.stationB()->setLabelVisible(true);
}

// Maps through the scene, so the result suits a click on the view even when the item is nested in
// moved parents.
QPoint itemCentre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// Qt Test runs every private slot as a test, except init() and cleanup(), which surround each run,
// and the _data slots, which supply rows to the test of the same name. Each test owns its plan on
// the stack, so no widget state passes from one to the next.
class TestCablePlanScene : public QObject
{
    Q_OBJECT

private:
    // Filled by the connection made in show(), emptied in init() and checked in cleanup(), so it
    // spans exactly one run.
    QStringList m_warnings;

    void show(CablePlanWidget& plan, const QSize& size = QSize(900, 300))
    {
        // The plan has already loaded its scene by now, so this catches only warnings from here
        // on. Errors from loading have to be read from the view, as loadsWithoutWarnings() does.
        QObject::connect(quickWidget(plan)->engine(), &QQmlEngine::warnings, this,
                         [this](const QList<QQmlError>& errors) {
                             for (const QQmlError& error : errors)
                                 m_warnings << error.toString();
                         });
        plan.resize(size);
        plan.show();
        // Item sizes and hover need an exposed window. A failure here leaves only this helper, and
        // the calling test goes on.
        QVERIFY(QTest::qWaitForWindowExposed(&plan));
        QTest::qWait(50);
    }

    // Lets the scene lay itself out after the plan changed.
    static void settle() { QTest::qWait(50); }

    // Fills the plan after it is shown, so the scene builds its rows live, and the wait gives it
    // time before tests read item geometry.
    void showFilled(CablePlanWidget& plan, int phases = 3)
    {
        show(plan);
        fillPlan(plan, phases);
        settle();
    }

    // A shown plan of 150 m in cutting mode with the scale set to the whole cable.
    void showCutting(CablePlanWidget& plan, int mode)
    {
        showFilled(plan);
        plan.setCuttingMode(mode);
        plan.setRange(0, 150);
    }

    // Waits for the rating menu to open and chooses the item of the value (1 to 4).
    static void chooseRating(CablePlanWidget& plan, int value, QString* title)
    {
        QObject* menu = sceneItem(plan, QStringLiteral("cablePlan"))
                            ->findChild<QObject*>(QStringLiteral("evaluationMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("visible").toBool());
        *title = menu->property("title").toString();
        // The menu is not itself an item, so the search has to start at its content item.
        QQuickItem* item = findItem(menu->property("contentItem").value<QQuickItem*>(),
                                    QStringLiteral("evaluationItem%1").arg(value));
        QVERIFY(item);
        QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    }

    // The tool tips of the scene, declared in it or made by its loaders.
    static QList<QObject*> ratingTips(CablePlanWidget& plan)
    {
        QList<QObject*> tips;
        // Needs the scene to be loaded, because collectTips() reads the item it gets without a
        // null check.
        collectTips(sceneItem(plan, QStringLiteral("cablePlan")), &tips);
        return tips;
    }

    static void collectTips(QQuickItem* item, QList<QObject*>* tips)
    {
        // A tool tip is a popup and not an item, so childItems() would miss it. It is found among
        // the QObject children or, when a loader made it, through the loader's item property. The
        // same tip can turn up both ways, which is why contains() is asked before adding.
        QList<QObject*> candidates = item->children();
        if (item->inherits("QQuickLoader"))
            candidates << item->property("item").value<QObject*>();
        for (QObject* object : candidates) {
            if (object && object->inherits("QQuickToolTip") && !tips->contains(object))
                tips->append(object);
        }
        for (QQuickItem* child : item->childItems())
            collectTips(child, tips);
    }

    static QObject* shownTip(CablePlanWidget& plan)
    {
        for (QObject* tip : ratingTips(plan)) {
            if (tip->property("visible").toBool())
                return tip;
        }
        return nullptr;
    }

    // Waits first so that pending bindings and layout reach the picture. Tests index the image
    // with item coordinates, which fits only when one image pixel equals one scene unit.
    QImage grab(CablePlanWidget& plan)
    {
        QTest::qWait(50);
        return quickWidget(plan)->grabFramebuffer();
    }

private slots:
    // Needed because some tests switch to imperial units or the colour-blind style and do not
    // switch back; without it their choice would leak into later tests.
    void init()
    {
        m_warnings.clear();
        GlobalConfiguration::instance()->setUnitSystem(false);
        GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::DefaultStyle);
    }

    // Runs after the test function has returned, so warnings raised while the plan was being
    // destroyed count too.
    void cleanup() { QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join('\n'))); }

    void loadsWithoutWarnings()
    {
        // Must exist before the plan, so that messages logged while the constructor loads the
        // scene are captured as well.
        LogCapture log;
        CablePlanWidget plan;
        QCOMPARE(quickWidget(plan)->status(), QQuickWidget::Ready);
        QVERIFY(quickWidget(plan)->errors().isEmpty());
        show(plan);
        fillPlan(plan);
        plan.setIsEvaluation(true);
        plan.setMouseZoom(true);
        plan.setCableType(2);
        grab(plan);
        plan.setIsEvaluation(false);
        plan.setCableType(3);
        plan.setCuttingMode(2);
        plan.setRange(10, 140);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        // With the range 10 to 140, nine tenths of the width is 10 + 0.9 * 130 = 127 m. That lies
        // in the second segment, clear of the joint at 100 m, so a cutter is expected there.
        hover(plan, QPoint(qRound(area->x() + area->width() * 0.9),
                           qRound(area->y() + area->height() / 2)));
        QVERIFY(sceneItem(plan, QStringLiteral("cutter"))->isVisible());
        grab(plan);
        plan.clearPhases();
        QTest::qWait(20);
        grab(plan);
        QVERIFY2(!log.contains(QStringLiteral("[CablePlanWidget]:")),
                 qPrintable(log.lines().join('\n')));
    }

    void rendersThePlan()
    {
        CablePlanWidget plan;
        show(plan);
        fillPlan(plan);
        const QImage image = grab(plan);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        QQuickItem* terminator = sceneItem(plan, QStringLiteral("terminatorA"));
        QVERIFY(area && terminator);
        const qreal rowHeight =
            sceneItem(plan, QStringLiteral("cablePlan"))->property("rowHeight").toReal();
        // The samples below use the middle of a row and a point 3 pixels under its top. A row must
        // be high enough for these to fall on different things.
        QVERIFY(rowHeight > 20);

        const QList<QColor> colors{QColor(200, 0, 0), QColor(0, 160, 0), QColor(0, 0, 200)};
        for (int row = 0; row < 3; ++row) {
            // Using area->x() and area->y() directly as image positions relies on the parent of
            // phaseArea sitting at the scene origin. The tests below do the same.
            const int y = qRound(area->y() + row * rowHeight + rowHeight / 2);
            const auto x = [area](double fraction) {
                return qRound(area->x() + area->width() * fraction);
            };
            // A segment's middle shows its plain colour, the joint its grey body, and the
            // second segment its own lighter colour.
            QCOMPARE(image.pixelColor(x(0.1), y), colors[row]);
            // The joint was given Qt::black, whose value of 0 would miss the lower bound, so this
            // also shows that joints are not painted in their own segment colour.
            const QColor joint = image.pixelColor(x(2.0 / 3.0), y);
            QVERIFY2(joint.saturation() < 60 && joint.value() > 40 && joint.value() < 140,
                     qPrintable(joint.name()));
            QCOMPARE(image.pixelColor(x(5.0 / 6.0), y), colors[row].lighter(150));
            // Between the rows only the background line or the background shows.
            const QColor gap =
                image.pixelColor(x(1.0 / 3.0), qRound(area->y() + row * rowHeight + 3));
            QVERIFY2(gap.saturation() < 30, qPrintable(gap.name()));
        }
        // Both station rectangles in their colour.
        const int stationX = qRound(terminator->x() + terminator->width() - 3);
        QCOMPARE(image.pixelColor(stationX, qRound(area->y() + area->height() / 2)),
                 QColor(0x33, 0x33, 0x33));
        QCOMPARE(image.pixelColor(image.width() - 3, qRound(area->y() + area->height() / 2)),
                 QColor(0x33, 0x33, 0x33));
        QVERIFY(image.save(QStringLiteral("cableplan.png")));

        // The empty plan shows its mark and ignores the pointer.
        plan.clearPhases();
        QTRY_VERIFY(!sceneItem(plan, QStringLiteral("pointer"))->property("enabled").toBool());
    }

    void stationNamesStayInside_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QString>("nameB");
        QTest::newRow("short names") << 900 << "North"
                                     << "South";
        QTest::newRow("long names, narrow plan") << 360 << "Substation Northern Industrial Estate"
                                                 << "Switching Station Riverside West";
    }

    void stationNamesStayInside()
    {
        QFETCH(int, width);
        QFETCH(QString, nameA);
        QFETCH(QString, nameB);
        CablePlanWidget plan;
        show(plan, QSize(width, 300));
        fillPlan(plan);
        // Replaces the short names from fillPlan(), which is still needed because it makes the
        // labels visible.
        plan.stationA()->setName(nameA);
        plan.stationB()->setName(nameB);
        QQuickItem* root = sceneItem(plan, QStringLiteral("cablePlan"));
        const QColor text(plan.textColor());
        const QImage image = grab(plan);
        for (const QString& name :
             {QStringLiteral("stationAName"), QStringLiteral("stationBName")}) {
            QQuickItem* item = sceneItem(plan, name);
            QVERIFY(item && item->isVisible());
            // Elided to its width when too long, with room to both edges of the plan.
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(box.left() >= 4 && box.right() <= root->width() - 4,
                     qPrintable(QStringLiteral("%1: %2..%3 of %4")
                                    .arg(name)
                                    .arg(box.left())
                                    .arg(box.right())
                                    .arg(root->width())));
            // Compares the text as laid out with the item's own width, since a box inside the plan
            // would prove nothing if the text ran over it. The half pixel allows for fractional
            // text widths.
            QVERIFY(item->property("paintedWidth").toReal() <= item->width() + 0.5);
            // Guards against passing with an empty label: the name must leave visible pixels in
            // its box.
            QVERIFY(countPixels(image, box.toAlignedRect(), text, 60) > 10);
        }
        // Nothing of a name in the outermost pixels of the header.
        const int header =
            qRound(sceneItem(plan, QStringLiteral("stationAName"))->parentItem()->height());
        QCOMPARE(countPixels(image, QRect(0, 0, 3, header), text, 60), 0);
        QCOMPARE(countPixels(image, QRect(image.width() - 3, 0, 3, header), text, 60), 0);
        // The width in the file name keeps the two rows from overwriting each other's picture.
        saveTestImage(image, QStringLiteral("cableplan-names-%1.png").arg(width));
    }

    void lengthText_data()
    {
        QTest::addColumn<bool>("imperial");
        QTest::addColumn<double>("length");
        QTest::addColumn<QString>("text");
        // The rows pin the switch of units: exactly 1000 still reads as metres, 1234 as kilometres
        // with two decimals. Below that the length is rounded to a whole number, 12.6 to 13.
        QTest::newRow("kilometres") << false << 1234.0 << "1.23km";
        QTest::newRow("1000 m") << false << 1000.0 << "1000m";
        QTest::newRow("850 m") << false << 850.0 << "850m";
        QTest::newRow("rounded") << false << 12.6 << "13m";
        QTest::newRow("feet") << true << 4321.0 << "4.32kft";
    }

    void lengthText()
    {
        QFETCH(bool, imperial);
        QFETCH(double, length);
        // Set before the plan is built, so the scene starts out with the right unit. The function
        // is called on the root object directly, so the plan need not be shown or filled.
        GlobalConfiguration::instance()->setUnitSystem(imperial);
        CablePlanWidget plan;
        QVariant text;
        QVERIFY(QMetaObject::invokeMethod(sceneItem(plan, QStringLiteral("cablePlan")),
                                          "lengthText", Q_RETURN_ARG(QVariant, text),
                                          Q_ARG(QVariant, length)));
        QTEST(text.toString(), "text");
    }

    void evaluationColours_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("iconVisible");
        // Ratings step by 0.2. The last two rows cover the top: 1.0 is still treated like 0.8,
        // while 1.2 keeps the red but loses its icon. Colours are written with alpha first, so
        // #ffff0000 is opaque red.
        QTest::newRow("not rated") << 0.0 << "#ffffffff" << true;
        QTest::newRow("inconspicuous") << 0.2 << "#ff008000" << true;
        QTest::newRow("conspicuous") << 0.4 << "#ffffff00" << true;
        QTest::newRow("needs repair") << 0.6 << "#ffffa500" << true;
        QTest::newRow("defective") << 0.8 << "#ffff0000" << true;
        QTest::newRow("1.0 like defective") << 1.0 << "#ffff0000" << true;
        QTest::newRow("above the scale") << 1.2 << "#ffff0000" << false;
    }

    void evaluationColours()
    {
        QFETCH(double, value);
        QFETCH(QString, colour);
        QFETCH(bool, iconVisible);
        CablePlanWidget plan;
        show(plan);
        fillPlan(plan, 1);
        plan.setIsEvaluation(true);
        QVariant text;
        QVERIFY(QMetaObject::invokeMethod(sceneItem(plan, QStringLiteral("cablePlan")),
                                          "evaluationColor", Q_RETURN_ARG(QVariant, text),
                                          Q_ARG(QVariant, value)));
        // Checks the function alone; the pixel below then checks that the scene really uses it for
        // a rated segment.
        QCOMPARE(text.toString(), colour);

        plan.phase(0)->setSegmentEvaluation(0, value);
        const QImage image = grab(plan);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        // A third of the width is 50 m, the middle of the 100 m segment. With one phase, half the
        // area's height is the middle of its only row.
        const QColor drawn = image.pixelColor(qRound(area->x() + area->width() / 3),
                                              qRound(area->y() + area->height() / 2));
        QCOMPARE(drawn.name(QColor::HexArgb), colour);
        QCOMPARE(sceneItem(plan, QStringLiteral("conclusionIcon"))->isVisible(), iconVisible);
    }

    void colourBlindStyleChangesEvaluationColours()
    {
        GlobalConfiguration::instance()->setStyleSheetType(GlobalConfiguration::ColorBlindStyle);
        CablePlanWidget plan;
        QVariant text;
        QVERIFY(QMetaObject::invokeMethod(sceneItem(plan, QStringLiteral("cablePlan")),
                                          "evaluationColor", Q_RETURN_ARG(QVariant, text),
                                          Q_ARG(QVariant, 0.8)));
        // The same 0.8 that is red in the default style becomes opaque blue.
        QCOMPARE(text.toString(), QStringLiteral("#ff0000ff"));
    }

    void wheelStepsThatInvalidateTheCutAreTakenBack()
    {
        CablePlanWidget plan;
        showCutting(plan, 1);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        QQuickItem* pointer = sceneItem(plan, QStringLiteral("pointer"));
        QQuickWidget* view = quickWidget(plan);
        const auto wheel = [view](const QPoint& pos, int delta) { turnWheel(view, pos, delta); };

        // The pointer over 149 m of 150 m: one notch up would cut at the end.
        const QPoint nearEnd(qRound(area->x() + area->width() * 149.2 / 150.0),
                             qRound(area->y() + area->height() / 2));
        hover(plan, nearEnd);
        QTRY_COMPARE(pointer->property("cutValue").toInt(), 149);
        QVERIFY(sceneItem(plan, QStringLiteral("cutter"))->isVisible());
        wheel(nearEnd, 120);
        QCOMPARE(pointer->property("wheelOffset").toInt(), 0);
        QCOMPARE(pointer->property("cutValue").toInt(), 149);
        wheel(nearEnd, -120);
        QCOMPARE(pointer->property("cutValue").toInt(), 148);

        // Any movement drops the offset; at 1 m a notch down is taken back.
        const QPoint nearStart(qRound(area->x() + area->width() * 1.2 / 150.0), nearEnd.y());
        hover(plan, nearStart);
        QTRY_COMPARE(pointer->property("cutValue").toInt(), 1);
        QCOMPARE(pointer->property("wheelOffset").toInt(), 0);
        wheel(nearStart, -120);
        QCOMPARE(pointer->property("cutValue").toInt(), 1);
        wheel(nearStart, 120);
        QCOMPARE(pointer->property("cutValue").toInt(), 2);
    }

    void zoomAndPan()
    {
        CablePlanWidget plan;
        showFilled(plan);
        plan.setMouseZoom(true);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        QQuickWidget* view = quickWidget(plan);
        const QPoint centre(qRound(area->x() + area->width() / 2),
                            qRound(area->y() + area->height() / 2));

        // Without Control the wheel only orders the range; with it, it zooms about the pointer.
        turnWheel(view, centre, 120);
        QCOMPARE(plan.from(), 0.0);
        QCOMPARE(plan.to(), 150.0);
        turnWheel(view, centre, 120, Qt::ControlModifier);
        // The numbers fit a lower end moved by a twentieth of 150, which is 7.5, and an upper end
        // then moved by a twentieth of the remaining 142.5, which is 7.125. The tolerance covers
        // the rounding of the pointer to whole pixels.
        QVERIFY(qAbs(plan.from() - 7.5) < 0.5);
        QVERIFY(qAbs(plan.to() - 142.875) < 0.5);
        QVERIFY(!plan.isAutoScale());
        turnWheel(view, centre, -120, Qt::ControlModifier);
        // Only asks that both ends move outwards, since zooming out need not restore the full
        // range exactly.
        QVERIFY(plan.from() < 7.5 && plan.to() > 142.875);

        // Dragging to the left moves the window to the right.
        const qreal from = plan.from();
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre);
        // Built by hand so that the move carries the left button as held down; without it the
        // scene would see a hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, centre - QPoint(100, 0),
                         view->mapToGlobal(centre - QPoint(100, 0)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centre - QPoint(100, 0));
        QVERIFY(plan.from() > from);

        // A double click returns to the whole cable, undoing both the zoom and the pan.
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_COMPARE(plan.from(), 0.0);
        QCOMPARE(plan.to(), 150.0);
    }

    void singlePhaseStationShowsAndEditsL1()
    {
        CablePlanWidget plan;
        show(plan);
        fillPlan(plan, 1);
        plan.setIsEvaluation(true);
        plan.stationA()->setEvaluationL1(0.8);
        // A decoy: 0.2 would be green, so a part that showed L3 would fail the check for red
        // below.
        plan.stationA()->setEvaluationL3(0.2);
        for (int part = 0; part < 3; ++part) {
            QQuickItem* item = sceneItem(plan, QStringLiteral("stationPart%1").arg(part));
            QVERIFY(item);
            QTRY_COMPARE(item->property("color").value<QColor>(), QColor(Qt::red));
        }

        // Choosing a rating in the lowest part's menu edits L1, and the value is stored before
        // the owner hears of the change.
        qreal seen = -1;
        connect(&plan, &CablePlanWidget::evaluationChangedByUser, this,
                [&]() { seen = plan.stationA()->evaluationL1(); });
        QQuickItem* lowest = sceneItem(plan, QStringLiteral("stationPart2"));
        QTest::mouseClick(quickWidget(plan), Qt::LeftButton, Qt::NoModifier, itemCentre(lowest));
        QString title;
        chooseRating(plan, 2, &title);
        if (QTest::currentTestFailed())
            return;
        // The menu is still titled after the part that was clicked, L3, although the choice goes
        // to L1. The stored L3 of 0.2 must survive.
        QCOMPARE(title, QStringLiteral("L3"));
        QCOMPARE(seen, 0.4);
        QCOMPARE(plan.stationA()->evaluationL1(), 0.4);
        QCOMPARE(plan.stationA()->evaluationL3(), 0.2);
    }

    void stationRatingIsStoredBeforeTheOwnerHearsOfIt()
    {
        CablePlanWidget plan;
        show(plan);
        fillPlan(plan, 3);
        plan.setIsEvaluation(true);
        QTest::qWait(20);
        // L3 that was never set shows the L1 value, also after L1 changes.
        plan.stationB()->setEvaluationL1(0.6);
        // Both ends have parts with this name, so the search starts below terminatorB to reach
        // station B.
        QQuickItem* lowest = findItem(sceneItem(plan, QStringLiteral("terminatorB")),
                                      QStringLiteral("stationPart2"));
        QVERIFY(lowest);
        QCOMPARE(lowest->property("color").value<QColor>(), QColor(QStringLiteral("orange")));

        qreal seen = -1;
        connect(&plan, &CablePlanWidget::evaluationChangedByUser, this,
                [&]() { seen = plan.stationB()->evaluationL2(); });
        QQuickItem* middle = sceneItem(plan, QStringLiteral("terminatorB"));
        middle = findItem(middle, QStringLiteral("stationPart1"));
        QVERIFY(middle);
        QTest::mouseClick(quickWidget(plan), Qt::LeftButton, Qt::NoModifier, itemCentre(middle));
        QString title;
        chooseRating(plan, 4, &title);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(seen, 0.8);
        // The plan as a whole reports the station's ratings per phase: L2 takes the new 0.8, and
        // L1 keeps the 0.6 set above.
        QCOMPARE(plan.evaluationL2(), 0.8);
        QCOMPARE(plan.evaluationL1(), 0.6);
    }

    void ratingASegment()
    {
        CablePlanWidget plan;
        show(plan);
        fillPlan(plan);
        plan.setIsEvaluation(true);
        settle();
        SegmentViewModel* segment = plan.phase(0)->elements().at(0);
        qreal seen = -1;
        connect(&plan, &CablePlanWidget::evaluationChangedByUser, this,
                [&]() { seen = segment->evaluation(); });
        QSignalSpy clicked(&plan, &CablePlanWidget::segmentClicked);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        const qreal rowHeight =
            sceneItem(plan, QStringLiteral("cablePlan"))->property("rowHeight").toReal();
        // 0.3 of the width is 45 m, inside the 100 m segment, and half a row height down is the
        // middle of the first row. That makes phase 0, element 0 the expected target.
        const QPoint pos(qRound(area->x() + area->width() * 0.3),
                         qRound(area->y() + rowHeight / 2));
        hover(plan, pos);
        QTest::mouseClick(quickWidget(plan), Qt::LeftButton, Qt::NoModifier, pos);
        // The click reaches the plan and passes on to the segment's rating area.
        QTRY_COMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().at(0).value<QUuid>(), segment->id());
        QString title;
        chooseRating(plan, 3, &title);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(title, QStringLiteral("S0"));
        QCOMPARE(segment->evaluation(), 0.6);
        QCOMPARE(seen, 0.6);
        // A rating given to a segment of phase 0 also shows in the plan's L1 value.
        QCOMPARE(plan.evaluationL1(), 0.6);
    }

    // The rating tool tips of segments, joints and station parts exist only while the plan
    // rates (a plan shown only to look at builds none); while it rates, hovering a segment
    // shows its rating as before.
    void ratingTipsExistOnlyWhileThePlanRates()
    {
        CablePlanWidget plan;
        showFilled(plan);
        QCOMPARE(ratingTips(plan).size(), 0);

        plan.setIsEvaluation(true);
        settle();
        // One per phase row, per station part and per phase light of each end.
        QVERIFY(ratingTips(plan).size() >= 3);
        plan.phase(0)->elements().at(0)->setEvaluation(0.6);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        const qreal rowHeight =
            sceneItem(plan, QStringLiteral("cablePlan"))->property("rowHeight").toReal();
        hover(plan, QPoint(qRound(area->x() + area->width() * 0.3),
                           qRound(area->y() + rowHeight / 2)));
        QObject* shown = nullptr;
        // The assignment sits inside the macro because QTRY_VERIFY evaluates its expression again
        // on each try, so shown ends up as the tip that finally appeared.
        QTRY_VERIFY((shown = shownTip(plan)) != nullptr);
        // Description 3 belongs to the value 0.6, by the same steps of 0.2 as in the rating menu.
        QCOMPARE(shown->property("text").toString(), plan.getEvaDescription(3));
        QVERIFY(!shown->property("text").toString().isEmpty());

        plan.setIsEvaluation(false);
        settle();
        QCOMPARE(ratingTips(plan).size(), 0);
    }

    void noCutterInEvaluationMode()
    {
        CablePlanWidget plan;
        showCutting(plan, 2);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        QQuickItem* cutter = sceneItem(plan, QStringLiteral("cutter"));
        const QPoint middle(qRound(area->x() + area->width() * 0.3),
                            qRound(area->y() + area->height() / 2));
        hover(plan, middle);
        QTRY_VERIFY(cutter->isVisible());
        // The top left corner lies outside the phase area. Leaving it hides the cutter first, so
        // the check at the end cannot be met by one that was merely left over.
        hover(plan, QPoint(2, 2));
        QTRY_VERIFY(!cutter->isVisible());

        plan.setIsEvaluation(true);
        hover(plan, middle + QPoint(5, 0));
        // A plain wait, because a retrying check for "not visible" would pass at once and miss a
        // cutter that appears a moment later.
        QTest::qWait(50);
        QVERIFY(!cutter->isVisible());
    }

    void cutsWithASetScale_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("cut");
        // Apart from the first row, each position is refused for its own reason: 100.2 falls on
        // the joint at 100 m, 0.3 is short of the first metre and 149.7 is too close to the end at
        // 150 m.
        QTest::newRow("in a segment") << 45.2 << true;
        QTest::newRow("on the joint") << 100.2 << false;
        QTest::newRow("before 1 m") << 0.3 << false;
        QTest::newRow("at the end") << 149.7 << false;
    }

    void cutsWithASetScale()
    {
        QFETCH(double, metres);
        QFETCH(bool, cut);
        CablePlanWidget plan;
        showCutting(plan, 1);
        QSignalSpy spy(&plan, &CablePlanWidget::segmentCut);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        // A sixth of the height is the middle of the first of three rows, so the cut must report
        // phase 0.
        const QPoint pos(qRound(area->x() + area->width() * metres / 150.0),
                         qRound(area->y() + area->height() / 6));
        hover(plan, pos);
        QTest::mouseClick(quickWidget(plan), Qt::LeftButton, Qt::NoModifier, pos);
        if (cut)
            QTRY_COMPARE(spy.count(), 1);
        // Runs for both outcomes: it gives an unwanted cut time to arrive, and in the valid case
        // it would expose a second signal.
        QTest::qWait(20);
        QCOMPARE(spy.count(), cut ? 1 : 0);
        if (cut) {
            // Half a metre of tolerance accepts a position rounded to the metre, such as 45 for
            // 45.2.
            QVERIFY(qAbs(spy.first().at(0).toReal() - metres) < 0.5);
            QCOMPARE(spy.first().at(1).value<QUuid>(), plan.phase(0)->elements().at(0)->id());
        }
    }

    void automaticScaleClicksGoStraightThrough()
    {
        CablePlanWidget plan;
        showFilled(plan);
        plan.setCuttingMode(1);
        // Undoes any set scale, the condition under which no cutter is drawn but a click still
        // cuts.
        plan.autoScale();
        QSignalSpy spy(&plan, &CablePlanWidget::segmentCut);
        QQuickItem* area = sceneItem(plan, QStringLiteral("phaseArea"));
        // Half the width is 75 m, inside the first segment, and half the height is the second of
        // three rows, hence phase 1 in the last check.
        const QPoint pos(qRound(area->x() + area->width() * 0.5),
                         qRound(area->y() + area->height() / 2));
        hover(plan, pos);
        QVERIFY(!sceneItem(plan, QStringLiteral("cutter"))->isVisible());
        QTest::mouseClick(quickWidget(plan), Qt::LeftButton, Qt::NoModifier, pos);
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(qAbs(spy.first().at(0).toReal() - 75.0) < 0.5);
        QCOMPARE(spy.first().at(1).value<QUuid>(), plan.phase(1)->elements().at(0)->id());
    }
};

// The .moc include that follows is needed because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code only that way.
CORVANE_PLOT_TEST_MAIN(TestCablePlanScene)
#include "tst_cableplanscene.moc"
