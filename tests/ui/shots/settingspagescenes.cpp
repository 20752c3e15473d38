// The settings pages of the evaluation thresholds and the test routines, each on a stage of its
// own: the threshold page with the boxes of one type of each kind open, and the routine page
// editing a routine of four steps with its bar plot.

#include "scenes.h"

#include "core/globalconfiguration.h"
#include "db/segmentinsulationentity.h"
#include "devices/testroutine.h"
#include "ui/kit/label.h"
#include "ui/settings/evaluationthresholdbox.h"
#include "ui/settings/evaluationthresholdsettings.h"
#include "ui/settings/routinesettingswidget.h"
#include "ui/settings/testroutineplot.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <qwt_plot.h>
#include <qwt_plot_barchart.h>
#include <qwt_plot_canvas.h>

namespace {

// One type of each kind: a joint, an insulation and a termination.
const QUuid CastResinJoint(QStringLiteral("{942dbd66-0d02-4b22-bf32-c60eeaf942d5}"));
const QUuid HeatShrinkTermination(QStringLiteral("{d6f928c7-f1a7-4d06-84b3-817c0a720dff}"));
// Made on the call, so PilcId is read when a scene runs and not while this file's constants are
// initialised.
QUuid pilcInsulation()
{
    return QUuid(Db::SegmentInsulationEntity::PilcId);
}

// Looks the page up again below the shown widget, because the checks get just the context and no
// pointer from the prepare step. The result is null when nothing is shown or no descendant is of
// type T.
template <typename T> T* pageOf(SceneContext& context)
{
    return context.shown() ? context.shown()->findChild<T*>() : nullptr;
}

// Puts the page into a new stage with a 20 pixel margin all round and shows it. The stage becomes
// the page's parent and so deletes it; prepareThresholds later changes the margins through the
// layout set here.
QWidget* stageWith(SceneContext& context, QWidget* page)
{
    QWidget* stage = context.newStage();
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(20, 20, 20, 20);
    page->setParent(stage);
    layout->addWidget(page);
    stage->show();
    return stage;
}

// Opens a box by clicking the equipment row that belongs to it, then moves the page so that the
// picture starts at a whole row. checkThresholds relies on exactly these three boxes being open
// and in view.
bool prepareThresholds(SceneContext& context, QString* error)
{
    // As in the settings screen, the page scrolls as a whole.
    auto* page = new EvaluationThresholdSettings;
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(page);
    QWidget* stage = stageWith(context, area);
    if (!QTest::qWaitForWindowExposed(stage)) {
        *error = QStringLiteral("the stage was not shown");
        return false;
    }
    for (const QUuid& scope : {CastResinJoint, pilcInsulation(), HeatShrinkTermination}) {
        // Stays false when no entry has this scope, when no row carries the entry's name, or when
        // the click leaves the box hidden; all three end the scene with the same error.
        bool opened = false;
        for (const EvaluationThresholdEntry& entry : page->entries()) {
            if (entry.scope != scope)
                continue;
            for (Label* row : page->rows(entry.kind)) {
                // Rows are matched by their text, within the rows of the entry's own kind. The
                // box's visibility is read straight after the click, with no wait for a later
                // opening.
                if (row->text() == entry.name) {
                    QTest::mouseClick(row, Qt::LeftButton);
                    opened = entry.box->isVisible();
                }
            }
        }
        if (!opened) {
            *error = QStringLiteral("no box opened for %1").arg(scope.toString());
            return false;
        }
    }
    // The opened boxes make the page taller; the scroll range read below has to include them.
    SceneContext::runEventsFor(100);
    // The open boxes in view, scrolled to the bottom; the stage's top margin grows by what it
    // takes for the picture to begin at a row of the equipment list rather than through one.
    QScrollBar* bar = area->verticalScrollBar();
    // The scroll bar's maximum is the page's y coordinate at the top edge of the view once
    // scrolled to the bottom. The boundary is the nearest row top at or below it, -1 when there is
    // none.
    int boundary = -1;
    for (int kind = EvaluationThresholdSettings::Joint;
         kind <= EvaluationThresholdSettings::Termination; ++kind) {
        for (Label* row : page->rows(kind)) {
            const int top = row->parentWidget()->mapTo(page, QPoint()).y();
            if (top >= bar->maximum() && (boundary < 0 || top < boundary))
                boundary = top;
        }
    }
    // With a page 1500 high and a view of 760, the maximum is 740. A row top at 770 makes the top
    // margin 50 instead of 20, the view shrinks to 730 and the maximum becomes 770, exactly that
    // row. A boundary equal to the maximum, or -1, needs no change.
    if (boundary > bar->maximum()) {
        QMargins margins = stage->layout()->contentsMargins();
        margins.setTop(margins.top() + boundary - bar->maximum());
        stage->layout()->setContentsMargins(margins);
        stage->layout()->activate();
        SceneContext::runEventsFor(100);
    }
    // Read anew, since a larger margin has raised the maximum.
    bar->setValue(bar->maximum());
    SceneContext::runEventsFor(100);
    return true;
}

QString checkThresholds(const QImage& picture, SceneContext& context)
{
    auto* page = pageOf<EvaluationThresholdSettings>(context);
    if (!page)
        return QStringLiteral("the threshold page is not shown");
    int open = 0;
    for (const EvaluationThresholdEntry& entry : page->entries()) {
        if (!entry.box->isVisible())
            continue;
        ++open;
        // The box's colour strip is drawn in its kind's colour, the colour of phase L1, L2 or L3.
        auto* strip = entry.box->findChild<Label*>(QStringLiteral("labelColor"));
        const QPoint centre = strip->mapTo(context.shown(), strip->rect().center());
        // The first test catches a strip scrolled out of the view, the second a point outside the
        // picture, where no pixel could be read.
        if (!strip->visibleRegion().contains(strip->rect().center()) ||
            !context.shown()->rect().contains(centre))
            return QStringLiteral("the box of %1 is out of view").arg(entry.name);
        const QColor drawn = picture.pixelColor(centre);
        const QColor expected = GlobalConfiguration::instance()->phaseColor(entry.kind);
        // Up to 8 levels of difference pass in each channel: an expected red of 200 accepts 192 to
        // 208.
        if (qAbs(drawn.red() - expected.red()) > 8 || qAbs(drawn.green() - expected.green()) > 8 ||
            qAbs(drawn.blue() - expected.blue()) > 8)
            return QStringLiteral("the box of %1 shows %2, not its kind's colour %3")
                .arg(entry.name, drawn.name(), expected.name());
    }
    // Also catches a box that is open without having been asked for.
    if (open != 3)
        return QStringLiteral("%1 boxes are open, not 3").arg(open);
    return QString();
}

// The first value of a step is its voltage in Uo, which checkRoutines reads back as value(0); the
// position in the list is the bar's place on the x axis.
const TestRoutineSteps SceneSteps{TestRoutineStep(1.0, 5, 3, 3), TestRoutineStep(1.5, 5, 3, 3),
                                  TestRoutineStep(2.0, 5, 3, 3), TestRoutineStep(0.5, 5, 3, 3)};

bool prepareRoutines(SceneContext& context, QString* error)
{
    // Clears out routines left from before, so that the two saved below are what the directory
    // holds.
    QDir(TestRoutine::routineDirectory()).removeRecursively();
    const TestRoutine routine(QStringLiteral("Cable test 0.5 - 2.0 Uo"), SceneSteps);
    if (!routine.save() ||
        !TestRoutine(QStringLiteral("Short check 1.0 Uo"), {TestRoutineStep(1.0, 10, 5, 5)})
             .save()) {
        *error = QStringLiteral("the routine files could not be written");
        return false;
    }
    // Set before the widget is constructed, so the routine is already the configured one when the
    // page is built.
    GlobalConfiguration::instance()->setTestRoutinesEnabled(true);
    GlobalConfiguration::instance()->setTestRoutine(routine);
    QWidget* stage = stageWith(context, new RoutineSettingsWidget);
    if (!QTest::qWaitForWindowExposed(stage)) {
        *error = QStringLiteral("the stage was not shown");
        return false;
    }
    SceneContext::runEventsFor(100);
    return true;
}

QString checkRoutines(const QImage& picture, SceneContext& context)
{
    auto* plot = pageOf<TestRoutinePlot>(context);
    if (!plot || !plot->isVisible())
        return QStringLiteral("the routine plot is not shown");
    QwtPlot* qwt = plot->plot();
    // The highest step is 2.0 Uo, so an axis ending at 3 leaves empty canvas above every bar for
    // the comparison below.
    if (qwt->axisScaleDiv(QwtPlot::yLeft).upperBound() != 3.0)
        return QStringLiteral("the voltage axis does not end at 3 Uo");
    const QWidget* canvas = qwt->canvas();
    const QPoint origin = canvas->mapTo(context.shown(), QPoint());
    // One bar per step: drawn just below the step's voltage, with canvas above it.
    for (int i = 0; i < SceneSteps.size(); ++i) {
        const int x = origin.x() + int(qwt->transform(QwtPlot::xBottom, i));
        const double voltage = SceneSteps.at(i).value(0).toDouble();
        // Pixel rows count downwards, so top + 4 lies inside the bar and top - 4 above it. On an
        // axis from 0 to 3 over 600 pixels, 1.5 Uo is at 300 and the rows compared are 304 and
        // 296.
        const int top = origin.y() + int(qwt->transform(QwtPlot::yLeft, voltage));
        const QColor inside = picture.pixelColor(x, top + 4);
        const QColor above = picture.pixelColor(x, top - 4);
        if (inside == above)
            return QStringLiteral("no bar of step %1 at %2 Uo").arg(i + 1).arg(voltage);
    }
    // The bars stand at 0 to 3, so x = 4 is the first free place. The height of 0.2 Uo is below
    // the lowest step of 0.5, so even a low extra bar would be met; the colour near the canvas top
    // serves as background. A place right of the canvas cannot show a bar and is skipped.
    const int after = origin.x() + int(qwt->transform(QwtPlot::xBottom, SceneSteps.size()));
    const int low = origin.y() + int(qwt->transform(QwtPlot::yLeft, 0.2));
    if (after < origin.x() + canvas->width() &&
        picture.pixelColor(after, low) != picture.pixelColor(after, origin.y() + 2))
        return QStringLiteral("a bar beyond the last step");
    return QString();
}

// Initialising this constant registers both scenes before main uses them; the second is added only
// if the first add returned true.
const bool registered =
    SceneRegistry::add({QStringLiteral("settings-thresholds"),
                        QStringLiteral("The evaluation thresholds with a joint, an insulation "
                                       "and a termination open"),
                        prepareThresholds,
                        checkThresholds,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("settings-routines"),
                        QStringLiteral("The test routine page editing a routine of four steps"),
                        prepareRoutines,
                        checkRoutines,
                        {}});

} // namespace
