/*
 * Keeps a cable plan widget that lives in the GUI thread and lets other threads set it up and draw
 * it into a picture file. The public methods create the plan when there is none and then pass
 * their work through m_calls to a slot, which leaves things alone if no plan could be made. The
 * plan pointer is shared between the threads and guarded by m_lock. buildScene() and layOutPrint()
 * are static and get the plan through a callback, so that AdviceWrapper can use them for the plan
 * inside its own plot.
 */
#include "reports/cableplanwrapper.h"

#include "reports/reportpicture.h"

#include "cables/viewmodels/cabledetailviewmodel.h"
#include "plots/cableplanwidget.h"
#include "ui/cables/cableplan.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QSharedPointer>

CablePlanWrapper::CablePlanWrapper(QObject* parent)
    : QObject(parent)
{}

CablePlanWrapper::~CablePlanWrapper()
{
    // Waits for a GUI-thread call that is running; later ones find the wrapper gone.
    m_calls.close();
    CablePlan* plan = nullptr;
    CableDetailViewModel* model = nullptr;
    {
        // The pointers are taken out under the lock but deleted after its release, so the lock is
        // not held while widgets are destroyed.
        QWriteLocker lock(&m_lock);
        plan = m_plan;
        model = m_ownModel;
        m_plan = nullptr;
        m_ownModel = nullptr;
    }
    if (!plan && !model)
        return;
    // Captures the two pointers and not the wrapper, which may be gone when this runs. The plan is
    // deleted before the model it may still be attached to.
    auto destroy = [plan, model] {
        delete plan;
        delete model;
    };
    if (GuiThreadCaller::inGuiThread())
        destroy();
    else if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, destroy, Qt::QueuedConnection);
}

// The lock covers reading the pointer, not using the plan afterwards. The slots can work with the
// result because the plan is created and deleted in the GUI thread, where they run too.
CablePlan* CablePlanWrapper::currentPlan() const
{
    QReadLocker lock(&m_lock);
    return m_plan;
}

// Null when the plan could not be made, for instance without a widget application.
CablePlan* CablePlanWrapper::widget()
{
    createDestroy(false);
    return currentPlan();
}

void CablePlanWrapper::createDestroy(bool destroy)
{
    // Saves a GUI-thread call when the plan exists. Two threads may both get past this test;
    // createDestroySlot() looks again under the write lock, so only one plan is made.
    if (!destroy && currentPlan())
        return;
    m_calls.call([this, destroy] { createDestroySlot(destroy); }, "createDestroy");
}

void CablePlanWrapper::setIsReverted(bool isReverted)
{
    createDestroy(false);
    m_calls.call([this, isReverted] { setIsRevertedSlot(isReverted); }, "setIsReverted");
}

void CablePlanWrapper::setFontSize(qreal size)
{
    createDestroy(false);
    m_calls.call([this, size] { setFontSizeSlot(size); }, "setFontSize");
}

bool CablePlanWrapper::renderImage(const QString& filename, int plotWidth, int resolution)
{
    createDestroy(false);
    if (ReportPicture::writtenInGuiThread()) {
        // A call given up may still write its result later; it is not read then.
        const QSharedPointer<bool> written = QSharedPointer<bool>::create(false);
        const bool answered =
            m_calls.call([this, filename, plotWidth, resolution,
                          written] { *written = renderImageSlot(filename, plotWidth, resolution); },
                         "renderImage");
        return answered && *written;
    }
    // Only the drawing holds the GUI thread; the picture is encoded and written off it.
    const QSharedPointer<QImage> image = QSharedPointer<QImage>::create();
    // Each step fetches the plan anew, since it may have been destroyed between two calls. A step
    // that finds none still counts as answered and leaves the image null.
    const bool answered = buildScene(m_calls, [this] { return currentPlan(); }) &&
                          layOutPrint(
                              m_calls, [this] { return currentPlan(); }, plotWidth) &&
                          m_calls.call(
                              [this, plotWidth] {
                                  if (CablePlan* plan = currentPlan())
                                      plan->preparePrint(plotWidth);
                              },
                              "preparePrint") &&
                          m_calls.call(
                              [this, image] {
                                  if (CablePlan* plan = currentPlan())
                                      *image = plan->finishPrintFrame();
                              },
                              "renderImage");
    if (!answered)
        return false;
    // Null when no plan was there to draw or the plan returned no frame; writeImage() then
    // determines the result.
    if (image->isNull())
        return CablePlan::writeImage(*image, filename, plotWidth, resolution);
    // Put on paper where it is encoded, off the GUI thread.
    const QImage frame = *image;
    return ReportPicture::write(filename, [frame, filename, plotWidth, resolution] {
        return CablePlan::writeImage(CablePlanWidget::onPaper(frame), filename, plotWidth,
                                     resolution);
    });
}

bool CablePlanWrapper::buildScene(GuiThreadCaller& calls, const std::function<CablePlan*()>& plan)
{
    // A scene that is not built after the steps is built at once in the last.
    constexpr int StepMs = 2;
    constexpr int MaxSteps = 40;
    // Shared with the lambdas, so that a call given up here and run later does not write into a
    // variable that no longer exists.
    const QSharedPointer<bool> built = QSharedPointer<bool>::create(false);
    // Steps 0 to 39 get 2 ms each, about 80 ms in all, and step 40 gets -1 for no limit, which
    // makes 41 calls at most. Between them the GUI thread can handle other events.
    for (int step = 0; step <= MaxSteps; ++step) {
        const int ms = step < MaxSteps ? StepMs : -1;
        const bool answered = calls.call(
            [plan, built, ms] {
                // No plan counts as built; otherwise the loop would go through all its steps with
                // nothing to do.
                CablePlan* current = plan();
                *built = !current || current->planWidget()->buildSceneFor(ms);
            },
            "buildScene");
        if (!answered)
            return false;
        if (*built)
            return true;
    }
    // Reached when even the unlimited step did not report a built scene. The drawing goes on then,
    // as false is kept for a call that was not answered.
    return true;
}

bool CablePlanWrapper::layOutPrint(GuiThreadCaller& calls, const std::function<CablePlan*()>& plan,
                                   int plotWidth)
{
    // True says that the call was answered, even if there was no plan to lay out.
    return calls.call(
        [plan, plotWidth] {
            if (CablePlan* current = plan())
                current->layOutPrint(plotWidth);
        },
        "layOutPrint");
}

// The model stays the caller's: the destructor deletes only m_ownModel, so this one must live as
// long as the plan uses it.
void CablePlanWrapper::setModel(CableDetailViewModel* model)
{
    createDestroy(false);
    m_calls.call([this, model] { setModelSlot(model); }, "setModel");
}

void CablePlanWrapper::setCable(Cable* cable)
{
    createDestroy(false);
    m_calls.call([this, cable] { setCableSlot(cable); }, "setCable");
}

void CablePlanWrapper::createDestroySlot(bool destroy)
{
    // Held while the plan is constructed, so nothing called from here may use currentPlan(): its
    // read lock would wait for this write lock for ever.
    QWriteLocker lock(&m_lock);
    // The model made by setCable() is kept for the next plan. Orientation, font size and model
    // were set on the deleted plan and have to be given to a new one again.
    if (destroy) {
        delete m_plan;
        m_plan = nullptr;
        return;
    }
    if (m_plan)
        return;
    // Qt aborts the program when a widget is constructed without a QApplication. With m_plan left
    // null, the setters have no effect.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning() << "[CablePlanWrapper]:"
                   << "No widget application, no cable plan!";
        return;
    }
    if (ReportPicture::writtenInGuiThread()) {
        m_plan = new CablePlan();
    } else {
        // Its scene is built in steps before it is drawn.
        const CablePlanWidget::SceneInSteps steps;
        // Constructed inside the block because the guard above ends with it.
        m_plan = new CablePlan();
    }
    m_plan->setStyleSheet(QStringLiteral("CablePlanWidget {background-color: #FFFFFF}"));
}

void CablePlanWrapper::setIsRevertedSlot(bool isReverted)
{
    if (CablePlan* plan = currentPlan())
        plan->setReverted(isReverted);
}

void CablePlanWrapper::setFontSizeSlot(qreal size)
{
    if (CablePlan* plan = currentPlan())
        plan->setFontSize(size);
}

bool CablePlanWrapper::renderImageSlot(const QString& filename, int plotWidth, int dpi)
{
    CablePlan* plan = currentPlan();
    return plan && plan->renderImage(filename, plotWidth, dpi);
}

void CablePlanWrapper::setModelSlot(CableDetailViewModel* model)
{
    CablePlan* plan = currentPlan();
    if (!plan)
        return;
    // Labels first: the model's cable is drawn as soon as it is attached.
    plan->setUseSegmentDescriptionLabels(false);
    plan->setModel(model);
}

void CablePlanWrapper::setCableSlot(Cable* cable)
{
    // Tested before the model is made, so that none is created when there is no plan to show it.
    if (!currentPlan())
        return;
    // One model serves all later calls. It is made here, in the GUI thread, where the destructor
    // also has it deleted.
    if (!m_ownModel)
        m_ownModel = new CableDetailViewModel();
    m_ownModel->setCable(cable, false);
    setModelSlot(m_ownModel);
}
