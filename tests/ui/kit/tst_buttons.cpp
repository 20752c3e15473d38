/*
 * Checks the icon colours, texts, tooltips, menus and painting of the push button, the tool button
 * and the progress indicator. Icon tests start from a white square and read its centre pixel after
 * a change of palette, state or setting. The indicator is not compared as pixels: paintedShapes
 * renders it onto a RecordingDevice, whose PaintRecorder keeps each path with the transform and
 * brush colour in force, so geometry, angle and fading can be checked as numbers. Tests that send
 * mouse events or count paints first wait until their window is exposed.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/qprogressindicator.h"
#include "ui/kit/toolbutton.h"

#include <QApplication>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>

#include <cmath>

namespace {
// A white square with a transparent border, the kind of image the program's icons are.
QIcon whiteIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the border is only transparent after this fill.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(4, 4, 8, 8, Qt::white);
    // The painter has to finish before the image is turned into a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// Pixel (8, 8) lies inside the white square, which covers 4 to 11 in both directions, so the
// result is the colour the square was given.
QColor iconCentre(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(16, 16), mode).toImage().pixelColor(8, 8);
}

// Setting the role without naming a colour group changes the active, inactive and disabled groups
// together. The widget gets a palette change event, which is how a change of theme reaches it.
void setButtonText(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// Records what a widget paints: every path with the brush colour and world transform.
class PaintRecorder : public QPaintEngine
{
public:
    struct Shape
    {
        QTransform transform;
        QColor color;
        QPainterPath path;
    };

    // With every feature claimed, QPainter does not apply the transform to the shapes itself.
    // Paths therefore arrive in the widget's own untransformed coordinates, with the rotation kept
    // apart in the state.
    PaintRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override
    {
        // Only the parts flagged as dirty are read; for the others, the value from an earlier call
        // remains in force.
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
        if (state.state() & QPaintEngine::DirtyBrush)
            m_color = state.brush().color();
    }
    void drawPath(const QPainterPath& path) override
    {
        // Transform and colour are copied here because the next state change overwrites the
        // members.
        shapes.append({m_transform, m_color, path});
    }
    // Polygons are turned into paths, so shapes holds one kind of entry, in the order of painting.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QVector<QPointF>(points, points + count)));
        drawPath(path);
    }
    // The base class leaves this pure virtual, so it must exist; pixmaps are left out of the
    // record.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

    QList<Shape> shapes;

private:
    QTransform m_transform;
    QColor m_color;
};

// A paint device without pixels, whose only purpose is to pass a painter on to the recorder. It
// reports the size of the widget to be rendered.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(const QSize& size)
        : m_size(size)
    {}
    QPaintEngine* paintEngine() const override { return &recorder; }
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // A fixed resolution, together with a pixel ratio of 1 below, keeps the recorded
            // coordinates independent of the screen the tests run on.
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric is the ratio multiplied by a fixed scale, so returning the scale itself
            // means a ratio of 1.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

    // Mutable because paintEngine() is const but has to hand out a pointer through which the
    // recorder is changed.
    mutable PaintRecorder recorder;

private:
    QSize m_size;
};

QList<PaintRecorder::Shape> paintedShapes(QWidget* widget)
{
    RecordingDevice device(widget->size());
    // The empty flags leave out the window background and the child widgets, which render()
    // includes by default, and would add shapes of their own.
    widget->render(&device, QPoint(), QRegion(), {});
    // The list is returned by value, since the device and its recorder end with this function.
    return device.recorder.shapes;
}

// For a rotation, m11 is the cosine and m12 the sine, so atan2 gives an angle from -180 to 180.
// Adding 720 before the remainder brings it into 0 to 360: -30 becomes 690 and then 330.
double rotationOf(const QTransform& transform)
{
    double degrees = std::atan2(transform.m12(), transform.m11()) * 180.0 / M_PI;
    return std::fmod(degrees + 720.0, 360.0);
}
} // namespace

class TestButtons : public QObject
{
    Q_OBJECT
private slots:
    void pushButtonRecoloursItsIcon();
    void iconFromConstructorSurvivesStateChanges();
    void textKeepsShortcutAndBuildsToolTip();
    void hiddenTextStaysInToolTip();
    void menuButton();
    void contextMenuGoesToParent();
    void toolButtonIconColours();
    void toolButtonGroupPosition();
    void toolButtonPaintsOnlyWhenAsked();
    void progressIndicatorGeometry_data();
    void progressIndicatorGeometry();
    void progressIndicatorStates();
};

void TestButtons::pushButtonRecoloursItsIcon()
{
    PushButton button(QStringLiteral("Open"));
    setButtonText(&button, QColor(20, 40, 60));
    button.setIcon(whiteIcon());
    QCOMPARE(iconCentre(button.icon()), QColor(20, 40, 60));
    // The disabled icon must have the plain button-text colour too, not the greyed version a style
    // would normally derive.
    QCOMPARE(iconCentre(button.icon(), QIcon::Disabled), QColor(20, 40, 60));

    // The picture shows the icon in the button-text colour and nowhere white.
    button.resize(120, 40);
    const QImage picture = grabImage(&button);
    // The square is 8 by 8, hence at least 64 pixels of the exact colour. The zero tolerance also
    // means that a blended shade does not count.
    QVERIFY(countPixels(picture, QColor(20, 40, 60), 0) >= 64);
    QCOMPARE(countPixels(picture, QColor(Qt::white), 0), 0);

    button.setRecolorIcon(false);
    // White comes back only if the button keeps the icon it was given; the recoloured one has lost
    // that colour.
    QCOMPARE(iconCentre(button.icon()), QColor(Qt::white));
    button.setRecolorIcon(true);
    QCOMPARE(iconCentre(button.icon()), QColor(20, 40, 60));

    // A theme change recolours it at once.
    setButtonText(&button, QColor(200, 30, 30));
    QCOMPARE(iconCentre(button.icon()), QColor(200, 30, 30));

    button.setIcon(QIcon());
    // Recolouring an empty icon must not produce an icon that counts as present.
    QVERIFY(button.icon().isNull());
}

void TestButtons::iconFromConstructorSurvivesStateChanges()
{
    PushButton button(whiteIcon(), QStringLiteral("OK"));
    setButtonText(&button, QColor(20, 40, 60));
    // Here the icon came through the constructor rather than setIcon, and it must still be there,
    // recoloured, after the state has changed twice.
    button.setEnabled(false);
    button.setEnabled(true);
    QVERIFY(!button.icon().isNull());
    QCOMPARE(iconCentre(button.icon()), QColor(20, 40, 60));
}

void TestButtons::textKeepsShortcutAndBuildsToolTip()
{
    PushButton button;
    const QKeySequence ctrlS(QStringLiteral("Ctrl+S"));
    button.setShortcut(ctrlS);
    button.setWhatsThis(QStringLiteral("Stores the task."));
    // The order matters: QAbstractButton::setText replaces the shortcut with the mnemonic of the
    // new text, here Alt+S. Setting the shortcut first shows that PushButton preserves it.
    button.setText(QStringLiteral("&Save"));
    QCOMPARE(button.shortcut(), ctrlS);
    QCOMPARE(button.toolTip(),
             toolTipText(ctrlS, QStringLiteral("&Save"), QStringLiteral("Stores the task.")));
    QVERIFY(button.toolTip().contains(
        QStringLiteral("(<big>%1</big>)").arg(ctrlS.toString(QKeySequence::NativeText))));
}

void TestButtons::hiddenTextStaysInToolTip()
{
    PushButton button(QStringLiteral("Export"));
    button.setShortcut(QKeySequence(QStringLiteral("Alt+X")));
    button.setTextVisible(true);
    QCOMPARE(button.text(), QStringLiteral("Export"));
    button.setTextVisible(false);
    QVERIFY(button.text().isEmpty());
    // Emptying the text of a plain Qt button would clear its shortcut as well.
    QCOMPARE(button.shortcut(), QKeySequence(QStringLiteral("Alt+X")));
    QVERIFY(button.toolTip().contains(QStringLiteral("Export")));
    // Hiding a second time must not store the text that is already empty, or showing it again
    // would bring back nothing instead of "Export".
    button.setTextVisible(false);
    button.setTextVisible(true);
    QCOMPARE(button.text(), QStringLiteral("Export"));
    QCOMPARE(button.toolTip(), toolTipText(QKeySequence(QStringLiteral("Alt+X")),
                                           QStringLiteral("Export"), QString()));
}

void TestButtons::menuButton()
{
    QWidget window;
    auto* button = new PushButton(QStringLiteral("Mode"), &window);
    QMenu menu;
    QAction* first = menu.addAction(whiteIcon(), QStringLiteral("First"));
    menu.addAction(QStringLiteral("Second"));
    button->setMenu(&menu);
    // Connected before the first action is triggered, since this slot is what takes over the
    // action's text and icon.
    connect(&menu, &QMenu::triggered, button, &PushButton::onActionTriggered);
    // The qualified call gets the hint of the base class, so the difference is exactly the 16
    // pixels that PushButton adds.
    QCOMPARE(button->sizeHint().width(), button->QPushButton::sizeHint().width() + 16);
    button->setGeometry(0, 0, 200, 50);
    window.resize(220, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QSignalSpy shown(&menu, &QMenu::aboutToShow);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 25));
    // Counted before the release: the press alone must give the click, and on this left part of
    // the button it must not open the menu.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(shown.count(), 0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 25));

    // A checkable one toggles instead, and reports the chosen action with its state.
    qRegisterMetaType<QAction*>();
    // QSignalSpy can only record an argument whose type is registered, so the registration has to
    // come before the spy is created.
    QSignalSpy chosen(button, &PushButton::menuActionTriggered);
    first->trigger();
    QCOMPARE(button->text(), QStringLiteral("First"));
    QCOMPARE(button->currentAction(), first);
    QVERIFY(!button->icon().isNull());
    button->setCheckable(true);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 25));
    QVERIFY(button->isChecked());
    // No release is sent between the two presses, so each toggle has to come from the press
    // itself.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 25));
    QVERIFY(!button->isChecked());
    QCOMPARE(shown.count(), 0);
    // One signal comes from triggering the action and one from each toggle. Checking reports the
    // current action, and unchecking reports nullptr.
    QCOMPARE(chosen.count(), 3);
    QCOMPARE(chosen.at(0).at(0).value<QAction*>(), first);
    QCOMPARE(chosen.at(1).at(0).value<QAction*>(), first);
    QCOMPARE(chosen.at(2).at(0).value<QAction*>(), nullptr);

    // Without a menu an action changes nothing.
    PushButton plain(QStringLiteral("Plain"));
    plain.onActionTriggered(first);
    QCOMPARE(plain.text(), QStringLiteral("Plain"));
}

void TestButtons::contextMenuGoesToParent()
{
    // Counts the requests that reach it. Qt passes a context menu event on to the parent only if
    // the child leaves it ignored, so a count of 1 shows that the button did not keep it.
    class Parent : public QWidget
    {
    public:
        int requests = 0;

    protected:
        void contextMenuEvent(QContextMenuEvent*) override { ++requests; }
    };
    Parent parent;
    auto* button = new PushButton(QStringLiteral("B"), &parent);
    button->setGeometry(0, 0, 80, 30);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal({5, 5}));
    QApplication::sendEvent(button, &event);
    QCOMPARE(parent.requests, 1);
}

void TestButtons::toolButtonIconColours()
{
    ToolButton button;
    button.setActivecolor(Qt::white);
    setButtonText(&button, QColor(20, 40, 60));
    button.setCheckable(true);
    button.setIcon(whiteIcon());
    button.resize(50, 50);
    // The button is painted before each reading, because the icon may take its new colour only
    // while the button is being drawn.
    grabImage(&button);
    QCOMPARE(iconCentre(button.icon()), QColor(20, 40, 60));
    button.setChecked(true);
    grabImage(&button);
    QCOMPARE(iconCentre(button.icon()), QColor(Qt::white));
    button.setChecked(false);
    grabImage(&button);
    QCOMPARE(iconCentre(button.icon()), QColor(20, 40, 60));

    // The application style sheet gives the active colour.
    button.setActivecolor(QColor());
    button.setStyleSheet(QStringLiteral("ToolButton { qproperty-activecolor: #102030; }"));
    // Style sheet values given through qproperty are set while the style polishes the widget, so
    // this has to come before the property is read.
    button.ensurePolished();
    QCOMPARE(button.activecolor(), QColor(0x10, 0x20, 0x30));

    button.setText(QStringLiteral("&Zoom"));
    button.setWhatsThis(QStringLiteral("Zooms in."));
    QCOMPARE(button.toolTip(),
             toolTipText(QKeySequence(), QStringLiteral("&Zoom"), QStringLiteral("Zooms in.")));
}

void TestButtons::toolButtonGroupPosition()
{
    ToolButton button;
    // The order of the names is the position number, so index 0 belongs to the left button.
    const char* names[] = {"LeftToolButton", "MiddleToolButton", "RightToolButton"};
    for (int position = 0; position < 3; ++position) {
        button.setGroupPosition(position);
        // Checking the other two names as well shows that a new position removes the property of
        // the previous one.
        for (int other = 0; other < 3; ++other)
            QCOMPARE(button.property(names[other]).isValid(), other == position);
    }
    // A position outside 0 to 2 takes the button out of the group, leaving none of the three
    // properties.
    button.setGroupPosition(3);
    for (const char* name : names)
        QVERIFY(!button.property(name).isValid());
}

void TestButtons::toolButtonPaintsOnlyWhenAsked()
{
    class PaintCounter : public QObject
    {
    public:
        int paints = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            // Returning false lets the event go on to the button, which therefore paints as usual.
            return false;
        }
    };
    ToolButton button;
    button.setIcon(whiteIcon());
    button.setCheckable(true);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // Installed only after the window is exposed, to keep the first paints out of the count.
    PaintCounter counter;
    button.installEventFilter(&counter);
    button.setChecked(true);
    // Showing the icon in its new colour must not ask for yet another paint, round after round.
    for (int round = 0; round < 12; ++round)
        QCoreApplication::processEvents();
    // One paint is due for the checked state, and a second is tolerated. If each paint asked for
    // another, the twelve rounds would push the count past 2.
    QVERIFY2(counter.paints >= 1 && counter.paints <= 2,
             qPrintable(QString::number(counter.paints)));
}

void TestButtons::progressIndicatorGeometry_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("radius");
    // In these rows outer is half the side less one, and radius is half the width, rounded down.
    // The width does not simply grow with the side: it is 3 at 30 but 2 at 40.
    QTest::newRow("20") << 20 << 9 << 3 << 2 << 1;
    QTest::newRow("30") << 30 << 14 << 5 << 3 << 1;
    QTest::newRow("40") << 40 << 19 << 7 << 2 << 1;
    QTest::newRow("64") << 64 << 31 << 11 << 4 << 2;
}

void TestButtons::progressIndicatorGeometry()
{
    QFETCH(int, side);
    QFETCH(int, outer);
    QFETCH(int, inner);
    QFETCH(int, width);
    QFETCH(int, radius);

    QProgressIndicator indicator;
    QPalette palette = indicator.palette();
    palette.setColor(QPalette::WindowText, QColor(0, 100, 200));
    indicator.setPalette(palette);
    indicator.resize(side, side);
    indicator.startAnimation();
    // Painted straight after the start, with no event loop in between, so the animation has not
    // yet moved on and the first capsule stands at angle 0.
    const QList<PaintRecorder::Shape> shapes = paintedShapes(&indicator);
    QCOMPARE(shapes.size(), 12);

    // The conversion to int cuts towards zero, so width 3 starts at -1, not -2. For side 30 the
    // capsule is x -1, y -14, width 3 and height 9.
    const QRectF capsule(int(-width * 0.5), -outer, width, outer - inner);
    QPainterPath expected;
    expected.addRoundedRect(capsule, radius, radius);
    for (int i = 0; i < 12; ++i) {
        const PaintRecorder::Shape& shape = shapes.at(i);
        QCOMPARE(shape.path.boundingRect(), capsule);
        QCOMPARE(shape.path, expected);
        // QRect::center() works in whole numbers: at side 20 it is (9, 9), not (10, 10).
        QCOMPARE(shape.transform.map(QPointF(0, 0)), QPointF(indicator.rect().center()));
        // Each capsule lies 30 degrees back from the one before: 0, 330, 300 and so on down to 30.
        // The outer remainder turns the 360 of the first into 0.
        QVERIFY(qAbs(rotationOf(shape.transform) - std::fmod(360.0 - 30.0 * i, 360.0)) < 1e-6);
        QCOMPARE(shape.color.rgb(), QColor(0, 100, 200).rgb());
        // Opacity falls by a twelfth per capsule, from 1 to about 0.083 for the last. The
        // tolerance allows for rounding in the stored alpha, which rgb() above ignores.
        QVERIFY(qAbs(shape.color.alphaF() - (1.0 - i / 12.0)) < 0.01);
    }
    QCOMPARE(indicator.sizeHint(), QSize(20, 20));
    QCOMPARE(indicator.heightForWidth(33), 33);
}

void TestButtons::progressIndicatorStates()
{
    QProgressIndicator indicator;
    indicator.resize(40, 40);
    QSignalSpy started(&indicator, &QProgressIndicator::animationStarted);
    QSignalSpy stopped(&indicator, &QProgressIndicator::animationStoped);

    // An indicator that has not been started paints nothing, and setting a delay must not start
    // it.
    QVERIFY(paintedShapes(&indicator).isEmpty());
    indicator.setAnimationDelay(100);
    QVERIFY(!indicator.isAnimated());
    QCOMPARE(indicator.animationDelay(), 100);

    // A short delay makes the first turn come quickly in the polling below.
    indicator.setAnimationDelay(10);
    indicator.startAnimation();
    indicator.startAnimation();
    // The signal reports each call, not each change of state, so a second start while running
    // counts too.
    QCOMPARE(started.count(), 2);
    QVERIFY(indicator.isAnimated());
    // The capsules turn by 30 degrees a step.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(rotationOf(paintedShapes(&indicator).first().transform)) > 1,
                             5000);

    indicator.stopAnimation();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!indicator.isAnimated());
    QVERIFY(paintedShapes(&indicator).isEmpty());
    // With this setting the twelve capsules stay visible although the animation is stopped.
    indicator.setDisplayedWhenStopped(true);
    QCOMPARE(paintedShapes(&indicator).size(), 12);
    indicator.stopAnimation();
    // As with starting, stopping an indicator that is already stopped emits the signal again.
    QCOMPARE(stopped.count(), 2);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestButtons)
#include "tst_buttons.moc"
