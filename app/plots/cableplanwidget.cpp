/*
 * Hosts a QML scene in a quick widget and feeds it the phases, stations and view settings it binds
 * to as context object "cable". Phase changes are gathered, turned into length and display data,
 * and only then signalled to the scene; pointer positions come back from it and leave as click or
 * cut signals. By default the plans share one engine and one compiled scene, each with a context
 * of its own, and a scene can be built at once or in timed steps. For printing, the scene must be
 * complete and laid out at the print size before its frame is taken.
 */
#include "plots/cableplanwidget.h"

#include "plots/cablesheathpicture.h"

#include "cables/ratingtext.h"
#include "core/globalconfiguration.h"

#include <qxtlogger.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLayout>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using PlotComponents::PhaseViewModel;
using PlotComponents::SegmentViewModel;
using PlotComponents::StationViewModel;

namespace {

// Prefix that marks this widget's entries in the shared log.
const QString logTag = QStringLiteral("[CablePlanWidget]:");
const QString sceneResource = QStringLiteral(":/Qml/CablePlan.qml");
// Each further change within this time restarts the wait, so a burst of visibility changes gives
// one phasesChanged, 250 ms after the last of them.
constexpr int phasesChangedDelayMs = 250;
// Width divided by height. The height is cut to whole pixels: a width of 1000 gives 1000 / 4.35 =
// 229.88, so 229. layOutForImage, renderToImage and finishFrame must calculate it alike, since
// finishFrame compares sizes exactly.
constexpr double printAspectRatio = 4.35;
const QString sheathProvider = QStringLiteral("sheath");

void logQmlWarnings(const QList<QQmlError>& warnings)
{
    for (const QQmlError& error : warnings) {
        qxtLog->debug(logTag, QStringLiteral("[%1:%2] %3")
                                  .arg(error.line())
                                  .arg(error.column())
                                  .arg(error.toString()));
    }
}

bool sharedSceneUsed = true;
// SceneInSteps alive on the GUI thread.
int sceneInSteps = 0;

// One engine for every plan of the run, and the scene compiled in it once: an engine of its own
// would load the scene's files and its imports again for each plan (a print makes two).
struct SharedScene
{
    // Guarded pointers, because the engine is deleted with the application object and the
    // component with the engine. Both then read as null, and the next sharedScene() call makes
    // them again instead of using dangling ones.
    QPointer<QQmlEngine> engine;
    QPointer<QQmlComponent> component;
    // Builds scenes made in steps, and only when a plan asks (buildSceneFor): the engine's
    // scenes are otherwise all built at once.
    QQmlIncubationController* steps = nullptr;
};

// Creates what is missing on the first call and afterwards returns the same objects. Every call
// checks the engine before the component, because a component belongs to the engine that compiled
// it.
SharedScene& sharedScene()
{
    static SharedScene scene;
    if (!scene.engine) {
        // Goes with the application, after every plan (a plan lives in the GUI thread).
        scene.engine = new QQmlEngine(QCoreApplication::instance());
        QObject::connect(scene.engine, &QQmlEngine::warnings, scene.engine, &logQmlWarnings);
        // The engine takes ownership of the provider, so nothing here deletes it.
        scene.engine->addImageProvider(sheathProvider, new CableSheathImageProvider);
        scene.component = nullptr;
        // Set before a quick widget would set its window's, which builds on its own timer. One
        // of an engine gone before is left (it only refers to its engine).
        scene.steps = new QQmlIncubationController();
        scene.engine->setIncubationController(scene.steps);
    }
    if (!scene.component) {
        // Synchronous loading lets the widget's constructor test isReady() straight after this
        // call. A component that failed to load is kept, so its errors are logged once and later
        // plans stay without a scene.
        scene.component =
            new QQmlComponent(scene.engine, QUrl(QStringLiteral("qrc") + sceneResource),
                              QQmlComponent::PreferSynchronous, scene.engine);
        // Load errors do not pass through the engine's warnings.
        if (scene.component->isError())
            logQmlWarnings(scene.component->errors());
    }
    return scene;
}

} // namespace

// Read only while a plan is constructed, so plans that already exist keep the engine they have.
void CablePlanWidget::setSharedSceneUsedForTests(bool used)
{
    sharedSceneUsed = used;
}

CablePlanWidget::CablePlanWidget(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CablePlanWidget"));
    resize(501, 401);
    setWindowTitle(tr("Form"));
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Decided once, because the engine the quick widget gets here and the way its scene is loaded
    // below must match.
    const bool shared = sharedSceneUsed && QFile::exists(sceneResource);
    m_quickWidget = shared ? new QQuickWidget(sharedScene().engine, this) : new QQuickWidget(this);
    m_quickWidget->setObjectName(QStringLiteral("quickWidget"));
    m_quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_layout->addWidget(m_quickWidget);

    // The stations must exist before the scene is created: they are CONSTANT properties, so a
    // binding that read null would never be told to read again.
    m_stationA = new StationViewModel(this);
    m_stationB = new StationViewModel(this);
    m_phasesChangedTimer = new QTimer(this);
    m_phasesChangedTimer->setSingleShot(true);

    if (shared) {
        // The engine's root context is every plan's: this plan's scene gets a context of its
        // own, which goes with the quick widget after the scene.
        const SharedScene& scene = sharedScene();
        auto* context = new QQmlContext(scene.engine->rootContext(), m_quickWidget);
        context->setContextProperty(QStringLiteral("cable"), this);
        // Stepping needs a compiled scene and an engine that still uses our controller. With
        // another controller installed, buildSceneFor would drive one that the incubation is not
        // registered with, and the scene would never progress.
        if (sceneInSteps > 0 && scene.component->isReady() &&
            scene.engine->incubationController() == scene.steps) {
            // Asynchronous makes create() return before the scene is complete; the rest is built
            // by buildSceneFor. If the incubation ended at once, by success or by error, it is
            // handed over here.
            m_incubator = std::make_unique<QQmlIncubator>(QQmlIncubator::Asynchronous);
            scene.component->create(*m_incubator, context);
            if (!m_incubator->isLoading())
                finishScene();
        } else {
            // A null root leaves the plan without a scene but otherwise usable, which is why
            // layOutForImage tests rootObject().
            QObject* root = scene.component->isReady() ? scene.component->create(context) : nullptr;
            m_quickWidget->setContent(scene.component->url(), scene.component, root);
        }
    } else if (QFile::exists(sceneResource)) {
        // With an engine of its own, the order matters: context object, image provider and warning
        // handler must be in place before setSource(), which creates the scene and evaluates its
        // bindings.
        m_quickWidget->rootContext()->setContextProperty(QStringLiteral("cable"), this);
        m_quickWidget->engine()->addImageProvider(sheathProvider, new CableSheathImageProvider);
        m_quickWidget->engine()->clearComponentCache();
        connect(m_quickWidget->engine(), &QQmlEngine::warnings, this,
                &CablePlanWidget::qmlWarnings);
        m_quickWidget->setSource(QUrl(QStringLiteral("qrc") + sceneResource));
        // Load errors do not pass through the engine's warnings.
        if (m_quickWidget->status() == QQuickWidget::Error)
            qmlWarnings(m_quickWidget->errors());
    }

    // An evaluation such as L1 is the maximum over both stations and the phase, so a change in
    // either station is passed on here, and one in the phase by the connection made in addPhase.
    for (StationViewModel* station : {m_stationA, m_stationB}) {
        connect(station, &StationViewModel::evaluationL1Changed, this,
                &CablePlanWidget::evaluationL1Changed);
        connect(station, &StationViewModel::evaluationL2Changed, this,
                &CablePlanWidget::evaluationL2Changed);
        connect(station, &StationViewModel::evaluationL3Changed, this,
                &CablePlanWidget::evaluationL3Changed);
    }
    // The argument is passed on as it arrives, so the maximum over the three phases comes from
    // reading evaluationAll() again, as a binding does when notified.
    connect(this, &CablePlanWidget::evaluationL1Changed, this,
            &CablePlanWidget::evaluationAllChanged);
    connect(this, &CablePlanWidget::evaluationL2Changed, this,
            &CablePlanWidget::evaluationAllChanged);
    connect(this, &CablePlanWidget::evaluationL3Changed, this,
            &CablePlanWidget::evaluationAllChanged);
    connect(m_phasesChangedTimer, &QTimer::timeout, this, &CablePlanWidget::emitPhasesChanged);

    setLengthUnit(GlobalConfiguration::instance()->lengthUnitText());
}

// Counted rather than flagged, so that with nested or overlapping objects the mode lasts until the
// last one is gone. Only the plan's constructor reads the count: a scene begun in steps stays so
// after the count drops to zero.
CablePlanWidget::SceneInSteps::SceneInSteps()
{
    ++sceneInSteps;
}

CablePlanWidget::SceneInSteps::~SceneInSteps()
{
    --sceneInSteps;
}

// A null m_incubator means there is nothing left to build. The step that completes the scene still
// returns false for ms >= 0: if the second call of 5 ms finishes it, only the third returns true,
// after the event loop has had its turn.
bool CablePlanWidget::buildSceneFor(int ms)
{
    if (!m_incubator)
        return true;
    if (m_incubator->isLoading()) {
        if (ms < 0)
            m_incubator->forceCompletion();
        else
            sharedScene().steps->incubateFor(ms);
    }
    if (m_incubator->isLoading())
        return false;
    finishScene();
    // Built now: what the new scene posts (its layout, its first update) runs before the next
    // call, as for a scene built at once, and not after the frame that is drawn of it.
    return ms < 0;
}

// Must run only once the incubation has ended. m_incubator is emptied first, and after a failure
// as well, so that buildSceneFor counts the plan as finished and does not wait for a scene that
// will not come.
void CablePlanWidget::finishScene()
{
    const std::unique_ptr<QQmlIncubator> incubator = std::move(m_incubator);
    if (incubator->isError())
        logQmlWarnings(incubator->errors());
    // Built, the scene is the quick widget's; the incubator lets go of it.
    QObject* root = incubator->isReady() ? incubator->object() : nullptr;
    const SharedScene& scene = sharedScene();
    m_quickWidget->setContent(scene.component->url(), scene.component, root);
}

CablePlanWidget::~CablePlanWidget()
{
    // A scene half built goes first, before the context it is built in.
    if (m_incubator)
        m_incubator->clear();
    m_incubator.reset();
    // The scene may still refer to the phases while it is torn down: delete them later, after
    // the quick widget.
    for (PhaseViewModel* phase : qAsConst(m_phases))
        phase->deleteLater();
    m_phases.clear();
    // Deleted here and not left to the base class, so that bindings evaluated during the teardown
    // still find a complete CablePlanWidget with its members alive.
    delete m_quickWidget;
    m_quickWidget = nullptr;
    delete m_layout;
    m_layout = nullptr;
}

int CablePlanWidget::conclusionEvaType() const
{
    return GlobalConfiguration::instance()->conclusionStyle(4);
}

int CablePlanWidget::phaseEvaType() const
{
    return GlobalConfiguration::instance()->phaseStyle(4);
}

// The hash has no defined order, so the configured id list supplies it. A registered phase whose
// id is not in that list is left out, and with it out of the length, the display refresh and the
// exclusive clearing of selections.
QList<PhaseViewModel*> CablePlanWidget::orderedPhases() const
{
    QList<PhaseViewModel*> list;
    for (int id : GlobalConfiguration::phaseList(false, false)) {
        if (PhaseViewModel* phase = m_phases.value(id))
            list.append(phase);
    }
    return list;
}

// Holds the visible phases only, whereas phaseCount() and isEmpty() also take hidden ones into
// account.
QList<QObject*> CablePlanWidget::phaseList() const
{
    QList<QObject*> list;
    for (PhaseViewModel* phase : orderedPhases()) {
        if (phase->isVisible())
            list.append(phase);
    }
    return list;
}

QList<QObject*> CablePlanWidget::phaseListAsQObject() const
{
    return phaseList();
}

int CablePlanWidget::phaseCount() const
{
    return qBound(0, m_phases.size(), 3);
}

// The worst of up to three values: station evaluations of 0.2 and 0.5 with a phase at 0.4 give
// 0.5. Without a phase of that id the two stations decide alone.
qreal CablePlanWidget::phaseEvaluation(int phaseId) const
{
    qreal value = qMax(m_stationA->evaluation(phaseId), m_stationB->evaluation(phaseId));
    if (const PhaseViewModel* phase = m_phases.value(phaseId))
        value = qMax(value, phase->evaluation());
    return value;
}

qreal CablePlanWidget::evaluationAll() const
{
    return qMax(evaluationL1(), qMax(evaluationL2(), evaluationL3()));
}

QString CablePlanWidget::backgroundColor() const
{
    return palette().color(QPalette::Button).name();
}

QString CablePlanWidget::textColor() const
{
    return palette().color(QPalette::ButtonText).name();
}

// Returns the existing phase for an id already registered, so the caller gets its earlier segments
// and settings too. The widget owns the phase; the pointer is valid until clearPhases() or the
// widget's end.
PhaseViewModel* CablePlanWidget::addPhase(int phaseId)
{
    if (PhaseViewModel* existing = m_phases.value(phaseId)) {
        qxtLog->debug(logTag, "PhaseId", phaseId, "already contained!");
        return existing;
    }
    auto* phase = new PhaseViewModel(phaseId, this);
    // setUseSegmentDescriptionLabels reaches only phases already registered, so a new one takes
    // the current setting here.
    phase->setUseSegmentLabels(m_useSegmentDescriptionLabels);
    m_phases.insert(phaseId, phase);
    connect(phase, &PhaseViewModel::isVisibleChanged, this, &CablePlanWidget::emitPhasesChanged,
            Qt::UniqueConnection);
    // Slots run in the order they were connected: the cable length is updated before the display
    // data. Both run at once even while phase changes are held, since only announcePhaseChange
    // waits.
    connect(phase, &PhaseViewModel::segmentsChanged, this, &CablePlanWidget::calculateLength,
            Qt::UniqueConnection);
    connect(phase, &PhaseViewModel::segmentsChanged, this, &CablePlanWidget::refreshDisplayData,
            Qt::UniqueConnection);
    // Ids 0, 1 and 2 are L1, L2 and L3. A phase with another id can be registered, but its
    // evaluation reaches none of the evaluation signals.
    switch (phaseId) {
    case 0:
        connect(phase, &PhaseViewModel::evaluationChanged, this,
                &CablePlanWidget::evaluationL1Changed);
        break;
    case 1:
        connect(phase, &PhaseViewModel::evaluationChanged, this,
                &CablePlanWidget::evaluationL2Changed);
        break;
    case 2:
        connect(phase, &PhaseViewModel::evaluationChanged, this,
                &CablePlanWidget::evaluationL3Changed);
        break;
    default:
        break;
    }
    announcePhaseChange();
    return phase;
}

// Null when no phase has that id.
PhaseViewModel* CablePlanWidget::phase(int phaseId) const
{
    return m_phases.value(phaseId);
}

// In no particular order, as the hash gives them; orderedPhases() has the configured one.
QList<PhaseViewModel*> CablePlanWidget::phases() const
{
    return m_phases.values();
}

void CablePlanWidget::clearPhases()
{
    if (m_phases.isEmpty())
        return;
    // Deleted later because the scene still shows these phases until phasesChanged makes it read
    // the list again. While changes are held that signal waits for releasePhaseChanges(), so
    // release before control returns to the event loop, which carries out the deletions.
    for (PhaseViewModel* phase : qAsConst(m_phases))
        phase->deleteLater();
    m_phases.clear();
    announcePhaseChange();
}

// A flag and not a counter: holds do not nest, and the first release ends them all.
void CablePlanWidget::holdPhaseChanges()
{
    m_phaseChangesHeld = true;
}

// Clearing and then adding three phases between hold and release gives one announcement instead of
// four, and none if nothing changed. The waiting flag is reset first, so that a later hold starts
// clean.
void CablePlanWidget::releasePhaseChanges()
{
    m_phaseChangesHeld = false;
    if (!m_phaseChangeWaiting)
        return;
    m_phaseChangeWaiting = false;
    announcePhaseChange();
}

void CablePlanWidget::announcePhaseChange()
{
    if (m_phaseChangesHeld) {
        m_phaseChangeWaiting = true;
        return;
    }
    // Length and display data come before the signals, because the scene reads them while it
    // rebuilds its items on phasesChanged.
    calculateLength();
    refreshDisplayData();
    emit phasesChanged();
    emit phaseCountChanged(phaseCount());
}

void CablePlanWidget::setCableType(int type)
{
    // As in the setters below, an unchanged value emits nothing, so bindings are not evaluated for
    // nothing and a handler that writes the same value back ends there.
    if (m_cableType == type)
        return;
    m_cableType = type;
    emit cableTypeChanged(m_cableType);
}

void CablePlanWidget::setLengthUnit(const QString& unit)
{
    if (m_lengthUnit == unit)
        return;
    m_lengthUnit = unit;
    emit lengthUnitChanged(m_lengthUnit);
}

void CablePlanWidget::setLengthVisible(bool visible)
{
    if (m_isLengthVisible == visible)
        return;
    m_isLengthVisible = visible;
    emit isLengthVisibleChanged(m_isLengthVisible);
}

void CablePlanWidget::setPhaseLabelVisible(bool visible)
{
    if (m_isPhaseLabelVisible == visible)
        return;
    m_isPhaseLabelVisible = visible;
    emit isPhaseLableVisibleChanged(m_isPhaseLabelVisible);
}

void CablePlanWidget::setPhaseLabelInside(bool inside)
{
    if (m_isPhaseLabelInside == inside)
        return;
    m_isPhaseLabelInside = inside;
    emit isPhaseLableInsideChanged(m_isPhaseLabelInside);
}

void CablePlanWidget::setIsEvaluation(bool evaluation)
{
    if (m_isEvaluation == evaluation)
        return;
    m_isEvaluation = evaluation;
    emit isEvaluationChanged(m_isEvaluation);
}

void CablePlanWidget::setMouseZoom(bool on)
{
    if (m_mouseZoom == on)
        return;
    m_mouseZoom = on;
    emit mouseZoomChanged(m_mouseZoom);
}

void CablePlanWidget::setCuttingMode(int mode)
{
    if (m_cuttingMode == mode)
        return;
    m_cuttingMode = mode;
    emit cuttingModeChanged(m_cuttingMode);
}

void CablePlanWidget::setFontSize(qreal size)
{
    if (m_fontSize == size)
        return;
    m_fontSize = size;
    emit fontSizeChanged(m_fontSize);
}

void CablePlanWidget::setHeightHint(qreal hint)
{
    if (m_heightHint == hint)
        return;
    m_heightHint = hint;
    emit heightHintChanged(m_heightHint);
    // The hint feeds minimumSizeHint(), which an enclosing layout asks for again only when told
    // that it changed.
    updateGeometry();
}

void CablePlanWidget::setLabelsVisible(bool visible)
{
    if (m_labelsVisible == visible)
        return;
    m_labelsVisible = visible;
    emit labelsVisibleChanged(m_labelsVisible);
}

void CablePlanWidget::setUseSegmentDescriptionLabels(bool use)
{
    if (m_useSegmentDescriptionLabels == use)
        return;
    m_useSegmentDescriptionLabels = use;
    for (PhaseViewModel* phase : orderedPhases())
        phase->setUseSegmentLabels(use);
}

// A reversed range falls back to the whole cable: with a length of 800, setRange(900, 100) shows 0
// to 800. While the length is still zero there is nothing to fall back to, and the old range
// stays.
void CablePlanWidget::setRange(qreal from, qreal to)
{
    if (from > to) {
        qxtLog->debug(logTag, "From (", from, ") greater than to (", to, ") with cable length of",
                      m_length);
        if (!(m_length > 0.0))
            return;
        from = 0.0;
        to = m_length;
    }
    // An unchanged range also leaves auto scale as it is: after autoScale() both ends are 0, and
    // setRange(0, 0) does not switch it off.
    if (from == m_from && to == m_to)
        return;
    // Both ends are stored before any signal goes out, so that a handler of fromChanged already
    // reads the matching end.
    m_from = from;
    m_to = to;
    m_isAutoScale = false;
    emit isAutoScaleChanged(false);
    emit fromChanged(m_from);
    emit toChanged(m_to);
}

// The new end is checked against the other one as it stands: with 100 to 200 shown, setFrom(300)
// is a reversed range and shows the whole cable. To move both ends, call setRange once.
void CablePlanWidget::setFrom(qreal from)
{
    setRange(from, m_to);
}

void CablePlanWidget::setTo(qreal to)
{
    setRange(m_from, to);
}

// Auto scale is reported with both ends at 0, so the range does not depend on the cable length.
// Signals go out only for what really changes.
void CablePlanWidget::autoScale()
{
    if (!m_isAutoScale) {
        m_isAutoScale = true;
        emit isAutoScaleChanged(true);
    }
    if (m_from != 0.0) {
        m_from = 0.0;
        emit fromChanged(m_from);
    }
    if (m_to != 0.0) {
        m_to = 0.0;
        emit toChanged(m_to);
    }
}

void CablePlanWidget::selectSegment(int phaseId, qreal position, bool exclusive)
{
    // Clearing does not depend on phaseId: an exclusive call with an unknown id leaves nothing
    // selected in the ordered phases.
    if (exclusive) {
        for (PhaseViewModel* phase : orderedPhases())
            phase->clearSelection();
    }
    if (PhaseViewModel* phase = m_phases.value(phaseId))
        phase->selectPosition(position);
}

void CablePlanWidget::layOutForImage(int width)
{
    // Builds the rest of a scene begun in steps, since without a root object there is nothing to
    // lay out.
    buildSceneFor(-1);
    setPhaseLabelInside(true);
    m_quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    const QSize size(width, static_cast<int>(width / printAspectRatio));
    m_quickWidget->resize(size);
    // Fixing the size keeps the surrounding layout from stretching the quick widget again, which
    // would give a frame of another size than finishFrame expects.
    m_quickWidget->setFixedSize(size);
    // The hidden widget passes its size on at its next drawing; the scene takes it now, so that
    // what depends on it (the sheath's pictures) is made in this step.
    if (QQuickItem* root = m_quickWidget->rootObject())
        root->setSize(QSizeF(size));
}

void CablePlanWidget::prepareImage(int width)
{
    layOutForImage(width);
    // Drawing one pixel lays out and resizes the hidden widget the way the full drawing would,
    // so that what is left for it is the drawing itself.
    QImage pixel(1, 1, QImage::Format_ARGB32);
    m_quickWidget->render(&pixel, QPoint(0, 0), QRegion(0, 0, 1, 1), QWidget::RenderFlags());
}

QImage CablePlanWidget::renderToImage(int width)
{
    prepareImage(width);
    const QSize size(width, static_cast<int>(width / printAspectRatio));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    m_quickWidget->render(&image, QPoint(0, 0), QRegion(),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

QImage CablePlanWidget::finishImage(int width)
{
    return onPaper(finishFrame(width));
}

QImage CablePlanWidget::finishFrame(int width)
{
    const QSize size(width, static_cast<int>(width / printAspectRatio));
    // Gives the frame of the scene as it is now: one that changed since its last frame (the
    // caller's evaluations, a size already taken at an earlier print) is rendered again first.
    const QImage frame = m_quickWidget->grabFramebuffer();
    // The frame counts device pixels: on a screen with a pixel ratio of 2, a width of 1000 gives a
    // frame 2000 wide, which is drawn again at the print size. A null frame has size 0 x 0 and
    // ends here too.
    if (frame.size() != size || m_quickWidget->size() != size)
        return renderToImage(width);
    return frame;
}

QImage CablePlanWidget::onPaper(const QImage& frame)
{
    if (frame.isNull())
        return QImage();
    // The frame shares its pixels with the scene's own, which the scene's next drawing copies
    // before it draws: they may be read on another thread.
    QImage image(frame.size(), QImage::Format_ARGB32);
    // The scene's transparent and half transparent pixels are blended with this white; a new
    // QImage has undefined content until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, frame);
    return image;
}

// Only the height is replaced, rounded to whole pixels (120.6 gives 121). A hint of 0 means that
// none is set.
QSize CablePlanWidget::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    if (m_heightHint != 0.0)
        hint.setHeight(qRound(m_heightHint));
    return hint;
}

void CablePlanWidget::setSelectedPosition(int phaseId, qreal position, qreal cableWidth,
                                          qreal jointWidth, int clickCounter, int modifiers)
{
    const PhaseViewModel* clicked = m_phases.value(phaseId);
    // Written as a negated comparison so that a NaN length is turned away together with zero and
    // negative ones.
    if (!clicked || !(clicked->length() > 0.0))
        return;

    // Pixel 150 of 600 is a fraction of 0.25, so a phase of length 800 is cut at 200 display
    // units, then converted to metres. With a cableWidth of 0 the division gives NaN for position
    // 0, taken as 0, and infinity for a positive one, limited to 1.
    qreal fraction = position / cableWidth;
    fraction = std::isnan(fraction) ? 0.0 : qBound<qreal>(0.0, fraction, 1.0);
    const qreal cutPosition =
        GlobalConfiguration::instance()->displayLengthToMeters(clicked->length() * fraction);

    // Sorted by phase id, so segmentsCut lists the segments in ascending phase order.
    QMap<int, QUuid> ids;
    // The same pixel position is looked up in every registered phase, since one cut can go through
    // all of them. Elements that are not segments, and segments with a null id, add nothing, so
    // the list may be shorter than the number of phases or empty.
    for (auto it = m_phases.constBegin(); it != m_phases.constEnd(); ++it) {
        auto* element =
            qobject_cast<SegmentViewModel*>(it.value()->segment(position, cableWidth, jointWidth));
        if (element && !element->id().isNull())
            ids.insert(it.key(), element->id());
    }

    // Any modifier key cuts all phases, whatever the cutting mode and the click count.
    if (modifiers != 0) {
        emit segmentsCut(cutPosition, ids.values());
        return;
    }
    // Mode 1 cuts the clicked phase only, 2 and above cut all, and otherwise the click count
    // decides, with counts other than 1 and 2 ignored. value() gives a null id when the clicked
    // phase has no segment at that position, so receivers must expect one.
    if (m_cuttingMode == 1) {
        emit segmentCut(cutPosition, ids.value(phaseId));
    } else if (m_cuttingMode >= 2) {
        emit segmentsCut(cutPosition, ids.values());
    } else if (clickCounter == 1) {
        emit segmentClicked(ids.value(phaseId));
    } else if (clickCounter == 2) {
        emit segmentDoubleClicked(ids.value(phaseId));
    }
}

QString CablePlanWidget::colorCorrection(const QString& hexColor) const
{
    const QColor color = GlobalConfiguration::instance()->styleAdjustedColor(QColor(hexColor));
    // HexArgb keeps the alpha channel as #AARRGGBB, the order in which QML reads colour strings;
    // the default name() would drop it.
    return color.name(QColor::HexArgb);
}

void CablePlanWidget::userChangedEvaluation()
{
    emit evaluationChangedByUser();
}

QString CablePlanWidget::getEvaIcon(qreal evalValue, int type) const
{
    QString path = GlobalConfiguration::instance()->ratingIconSet(evalValue, type);
    return path.replace(QStringLiteral("://"), QStringLiteral("qrc:///"));
}

QString CablePlanWidget::getEvaDescription(int evalValue) const
{
    return ratingText(evalValue);
}

// The cable is as long as its longest phase, in the display length unit, and 0 without phases.
// Hidden phases count, so hiding one does not change the scale.
void CablePlanWidget::calculateLength()
{
    qreal length = 0.0;
    for (const PhaseViewModel* phase : orderedPhases())
        length = qMax(length, phase->length());
    if (length == m_length)
        return;
    m_length = length;
    emit lengthChanged(m_length);
}

void CablePlanWidget::refreshDisplayData()
{
    for (PhaseViewModel* phase : orderedPhases())
        phase->refreshDisplayData();
}

void CablePlanWidget::emitPhasesChanged()
{
    // One slot with two roles, told apart by sender(): the timer's timeout emits the signal,
    // anything else starts the wait again. A direct call from code outside a slot has no sender
    // and therefore also only starts the timer.
    if (sender() == m_phasesChangedTimer) {
        m_phasesChangedTimer->stop();
        emit phasesChanged();
        return;
    }
    m_phasesChangedTimer->start(phasesChangedDelayMs);
}

void CablePlanWidget::qmlWarnings(const QList<QQmlError>& warnings)
{
    logQmlWarnings(warnings);
}

void CablePlanWidget::changeEvent(QEvent* event)
{
    // Both colours are read from the palette on each call and not stored, so these signals are
    // what makes the scene fetch them again.
    if (event->type() == QEvent::PaletteChange) {
        emit backgroundColorChanged();
        emit textColorChanged();
    } else if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Form"));
    }
    QWidget::changeEvent(event);
}
