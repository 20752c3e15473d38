/*
 * Draws a cable as one strip of segments per phase between its two stations, on screen and as an
 * image. setModel() connects the cable and station models; later cable changes go through a short
 * timer into rebuild(), which collects what is to be drawn in a PlanShape and replaces the drawing
 * when that differs from the last one built. The reverted flag turns the plan round: it affects
 * the segment order, the segment indexes and which station stands left. Clicks and cuts are looked
 * up in the cable and passed on as signals. Printing borrows the widget on screen, so a prepared
 * print has to be finished.
 */
#include "ui/cables/cableplan.h"

#include "ui_cableplan.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/station.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "core/globalconfiguration.h"
#include "data/parameterinfo.h"
#include "data/parameters/parameterhelper.h"
#include "plots/cableplanwidget.h"
#include "plots/phaseviewmodel.h"
#include "plots/segmentviewmodel.h"
#include "plots/stationviewmodel.h"
#include "ui/cables/cablesegmentlistwidget.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QImageWriter>
#include <QMap>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int CableLengthSemantic = 9;
// A change restarts the timer, so a burst of changes leads to one rebuild, 250 ms after the last
// of them.
constexpr int RefreshDelayMs = 250;

constexpr int MinimumStationImageHeight = 20;

// A missing station and a station without a picture both get the default picture.
QImage stationPicture(const StationViewModel* station)
{
    const QImage image = station ? station->image() : QImage();
    return image.isNull() ? Station::defaultImage() : image;
}

} // namespace

CablePlan::CablePlan(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::CablePlan)
{
    refreshTimer = new QTimer(this);
    refreshTimer->setSingleShot(true);
    ui->setupUi(this);

    ui->stationAImageLabel->hide();
    ui->stationBImageLabel->hide();
    ui->cablePlanWidget->setLengthVisible(false);
    ui->cablePlanWidget->stationA()->setLabelVisible(false);
    ui->cablePlanWidget->stationB()->setLabelVisible(false);
    ui->stationAImageLabel->setPixmapTinted(false);
    ui->stationBImageLabel->setPixmapTinted(false);
    // The station pictures take the plan's height (scaleStationImages): the height they were
    // last given is no height they ask for, or a plan made lower keeps its old height as its
    // minimum and squeezes the station names above it.
    for (Label* image : {ui->stationAImageLabel, ui->stationBImageLabel}) {
        QSizePolicy policy = image->sizePolicy();
        policy.setVerticalPolicy(QSizePolicy::Ignored);
        image->setSizePolicy(policy);
        image->setMinimumHeight(MinimumStationImageHeight);
    }
    ui->cablePlanWidget->setContentsMargins(0, 6, 0, 0);

    connect(ui->cablePlanWidget, &CablePlanWidget::segmentClicked, this,
            &CablePlan::onSegmentClicked);
    connect(ui->cablePlanWidget, &CablePlanWidget::segmentDoubleClicked, this,
            &CablePlan::onSegmentDblClicked);
    connect(ui->cablePlanWidget, &CablePlanWidget::segmentCut, this, &CablePlan::onSegmentCut);
    connect(ui->cablePlanWidget, &CablePlanWidget::segmentsCut, this, &CablePlan::onSegmentsCut);
    connect(ui->cablePlanWidget, &CablePlanWidget::evaluationChangedByUser, this,
            &CablePlan::evaluationChangedByUser);
    connect(refreshTimer, &QTimer::timeout, this, &CablePlan::rebuild);
}

CablePlan::~CablePlan() = default;

CablePlanWidget* CablePlan::planWidget() const
{
    return ui->cablePlanWidget;
}

// Switches the plan to another cable, or empties it for null. The old models are disconnected
// first; otherwise a cable no longer shown would still trigger rebuilds here. The length unit is
// set anew on each call, because rebuild() hands over lengths in display units.
void CablePlan::setModel(CableDetailViewModel* model)
{
    ui->cablePlanWidget->setLengthUnit(GlobalConfiguration::instance()->lengthUnitText());
    // This also removes the lambda connections made below, because they name this object as their
    // context.
    if (cableViewModel)
        cableViewModel->disconnect(this);
    if (stationAModel)
        stationAModel->disconnect(this);
    if (stationBModel)
        stationBModel->disconnect(this);
    // Cleared before the returns below, so that later calls, such as the one from a resize, find
    // no station of the previous cable.
    cableViewModel = nullptr;
    stationAModel = nullptr;
    stationBModel = nullptr;

    if (!model) {
        refreshTimer->stop();
        clearPlan();
        ui->cablePlanWidget->stationA()->setName(QString());
        ui->cablePlanWidget->stationB()->setName(QString());
        ui->stationALabel->clear();
        ui->stationBLabel->clear();
        ui->stationAImageLabel->hide();
        ui->stationBImageLabel->hide();
        return;
    }
    cableViewModel = model->cableViewModel();
    if (!cableViewModel)
        return;
    connect(cableViewModel, &CableViewModel::cableChanged, this, [this] { onCableChanged(false); });
    connect(cableViewModel, &CableViewModel::lastModifiedChanged, this,
            [this] { onCableChanged(false); });
    // Built at once and before the phase connection below, so that onPhasesChanged() finds the new
    // phases on its first run.
    onCableChanged(true);

    stationAModel = model->stationAViewModel();
    stationBModel = model->stationBViewModel();

    // The plan widget and its two station objects outlast a change of model, so they are connected
    // once. Connecting them on each call would deliver their signals several times.
    if (!m_planConnected) {
        m_planConnected = true;
        connect(ui->cablePlanWidget->stationA(),
                &PlotComponents::StationViewModel::evaluationChanged, this,
                &CablePlan::stationAEvaluationChanged);
        connect(ui->cablePlanWidget->stationB(),
                &PlotComponents::StationViewModel::evaluationChanged, this,
                &CablePlan::stationBEvaluationChanged);
        connect(ui->cablePlanWidget, &CablePlanWidget::phasesChanged, this,
                &CablePlan::onPhasesChanged);
        // The phases built above came before the connection, so they are hooked up by hand.
        onPhasesChanged();
    }
    onStationsChanged();
}

// The stations are updated at once, the plan after the refresh delay.
void CablePlan::refresh()
{
    onCableChanged(false);
    onStationsChanged();
}

// Turning the plan round changes the segment order and swaps the stations, so both are redone at
// once instead of waiting for the timer.
void CablePlan::setReverted(bool value)
{
    if (value == reverted)
        return;
    reverted = value;
    onCableChanged(true);
    onStationsChanged();
}

// segmentIndex counts from the cable's start, while the plan counts from its left end. In a
// reverted plan of 5 segments, index 1 becomes 5 - 1 - 1 = 3. An unknown phase is ignored.
void CablePlan::setSegmentEvaluation(int phaseId, int segmentIndex, double evaluation)
{
    PlotComponents::PhaseViewModel* phase = ui->cablePlanWidget->phase(phaseId);
    if (!phase)
        return;
    const int count = phase->segmentCount();
    const int index = reverted ? count - segmentIndex - 1 : segmentIndex;
    // Checked after the conversion, which turns an index that is too large into a negative one: 5
    // of 5 becomes -1.
    if (index < 0 || index >= count)
        return;
    phase->setSegmentEvaluation(index, evaluation);
}

// The station is the cable's own A: in a reverted plan it is drawn in the plan's B place.
// setStationBEvaluation() does the same the other way round.
void CablePlan::setStationAEvaluation(int phase, double evaluation)
{
    PlotComponents::StationViewModel* station =
        reverted ? ui->cablePlanWidget->stationB() : ui->cablePlanWidget->stationA();
    station->setPhaseEvaluation(phase, evaluation);
}

void CablePlan::setStationBEvaluation(int phase, double evaluation)
{
    PlotComponents::StationViewModel* station =
        reverted ? ui->cablePlanWidget->stationA() : ui->cablePlanWidget->stationB();
    station->setPhaseEvaluation(phase, evaluation);
}

void CablePlan::setIsEvaluation(bool evaluation)
{
    ui->cablePlanWidget->setIsEvaluation(evaluation);
}

void CablePlan::setMouseZoom(bool mouseZoom)
{
    ui->cablePlanWidget->setMouseZoom(mouseZoom);
}

void CablePlan::setIsPhaseLabelInside(bool inside)
{
    ui->cablePlanWidget->setPhaseLabelInside(inside);
}

void CablePlan::setIsPhaseLabelVisible(bool visible)
{
    m_phaseLabelWanted = visible;
    applyPhaseLabelVisibility();
}

// Called when the wish changes and when rebuild() sets the cable type, as the result depends on
// both.
void CablePlan::applyPhaseLabelVisibility()
{
    // Remembered apart from the plan widget's property, so a single-core cable that hid the
    // labels does not keep them hidden for the next three-phase cable.
    const bool threePhase = m_cableType == 2 || m_cableType == 3;
    ui->cablePlanWidget->setPhaseLabelVisible(m_phaseLabelWanted && threePhase);
}

void CablePlan::setUseSegmentDescriptionLabels(bool use)
{
    ui->cablePlanWidget->setUseSegmentDescriptionLabels(use);
}

void CablePlan::setFontSize(double size)
{
    ui->cablePlanWidget->setFontSize(size);
}

void CablePlan::setRange(double from, double to)
{
    ui->cablePlanWidget->setRange(from, to);
}

void CablePlan::resetZoom()
{
    ui->cablePlanWidget->autoScale();
}

// The wish is stored because onStationsChanged() sets the visibility anew from it.
void CablePlan::setStationImagesVisible(bool visible)
{
    m_stationImagesVisible = visible;
    ui->stationAImageLabel->setVisible(visible);
    ui->stationBImageLabel->setVisible(visible);
    if (visible)
        scaleStationImages();
}

void CablePlan::setStationLabelsVisible(bool visible)
{
    ui->stationALabel->setVisible(visible);
    ui->stationBLabel->setVisible(visible);
}

// The points are taken off the styled size, not off the current one, so repeated calls do not add
// up: with a styled size of 12, a call with 2 gives 10 however often it is made, and a call with 0
// brings back 12. The argument must stay below the styled size, as Qt needs a point size above
// zero.
void CablePlan::setStationLabelsSmaller(int points)
{
    for (Label* label : {ui->stationALabel, ui->stationBLabel}) {
        // The styled font is what the label had before it was made smaller.
        QVariant base = label->property("styledPointSize");
        if (!base.isValid()) {
            // A plan not shown yet has not had its style sheet applied: its font is not the
            // styled one before the label is polished.
            label->ensurePolished();
            const QFont styled = label->font();
            // pointSizeF() is not positive for a font whose size was set in pixels; QFontInfo then
            // supplies the size in points.
            base = styled.pointSizeF() > 0 ? styled.pointSizeF() : QFontInfo(styled).pointSizeF();
            label->setProperty("styledPointSize", base);
        }
        QFont font = label->font();
        font.setPointSizeF(base.toDouble() - points);
        if (font != label->font())
            label->setFont(font);
    }
    // Whoever made them smaller asks the plan's height at once (the task band does, to fit its
    // row below): the row of the labels forgets the sizes it keeps from their former font now,
    // not when its posted layout request comes.
    ui->horizontalLayout->invalidate();
    // The outer layout keeps sizes taken from that row and has to drop them as well.
    layout()->invalidate();
}

void CablePlan::setStationsVisible(bool visible)
{
    setStationImagesVisible(visible);
    setStationLabelsVisible(visible);
}

void CablePlan::setCableLengthVisible(bool visible)
{
    ui->cableLengthLabel->setVisible(visible);
}

// Callers that have work to do between the two steps can call preparePrint() and finishPrint()
// themselves.
QImage CablePlan::printImage(int plotWidth)
{
    preparePrint(plotWidth);
    return finishPrint();
}

void CablePlan::preparePrint(int plotWidth)
{
    layOutPrint(plotWidth);
    ui->cablePlanWidget->prepareImage(plotWidth);
}

// May be called again before the print is finished, for example with another width: the last width
// counts, while the palette is saved just the first time. Saving it again would take the white
// paper palette for the screen's.
void CablePlan::layOutPrint(int plotWidth)
{
    // A printed plan stands on white paper, whatever colours the screen uses.
    CablePlanWidget* widget = ui->cablePlanWidget;
    if (!m_print.prepared) {
        // Tells a palette set on the widget itself from an inherited one; finishPrintFrame() needs
        // this to restore the right kind.
        m_print.ownPalette = widget->testAttribute(Qt::WA_SetPalette);
        m_print.screenPalette = widget->palette();
    }
    m_print.prepared = true;
    m_print.width = plotWidth;
    QPalette paper = m_print.screenPalette;
    paper.setColor(QPalette::Button, Qt::white);
    widget->setPalette(paper);
    widget->layOutForImage(plotWidth);
}

QImage CablePlan::finishPrint()
{
    return CablePlanWidget::onPaper(finishPrintFrame());
}

// Ends what layOutPrint() began; until then the widget on screen keeps the white palette. Without
// a prepared print it returns a null image and changes nothing.
QImage CablePlan::finishPrintFrame()
{
    if (!m_print.prepared)
        return QImage();
    CablePlanWidget* widget = ui->cablePlanWidget;
    const QImage image = widget->finishFrame(m_print.width);
    // Setting a default QPalette lets the widget inherit its colours again. Putting back the saved
    // copy of an inherited palette would pin the widget to those colours.
    widget->setPalette(m_print.ownPalette ? m_print.screenPalette : QPalette());
    // Resets the prepared flag, so the next print saves the screen palette afresh.
    m_print = PrintState();
    return image;
}

bool CablePlan::renderImage(const QString& fileName, int plotWidth, int dpi)
{
    return writeImage(printImage(plotWidth), fileName, plotWidth, dpi);
}

// The format comes from the file suffix, so Plan.PNG is written as png. QSaveFile writes to a
// temporary file and puts it in place on commit(), so a failed write leaves an existing file as it
// was.
bool CablePlan::writeImage(const QImage& image, const QString& fileName, int plotWidth, int dpi)
{
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    QSaveFile file(fileName);
    QImageWriter writer(&file, format);
    bool written = false;
    // A null image is turned away before the file is opened.
    if (!image.isNull() && file.open(QIODevice::WriteOnly)) {
        written = writer.write(image) && file.commit();
        if (!written)
            file.cancelWriting();
    }
    if (written)
        return true;
    const QFileInfo info(fileName);
    // UnknownError is the writer's initial state, so it means that the writer recorded no failure
    // of its own; the cause is then sought in the file.
    const QString error =
        writer.error() != QImageWriter::UnknownError
            ? writer.errorString()
            : (file.errorString().isEmpty() ? writer.errorString() : file.errorString());
    qDebug() << "Couln't write cable plan into file" << fileName << error;
    qDebug() << "plotWidth:" << plotWidth;
    qDebug() << "DPI:" << dpi;
    qDebug() << "can write:" << writer.canWrite();
    qDebug() << "Path exists:" << info.absoluteDir().exists();
    qDebug() << "QImage.isNull():" << image.isNull();
    return false;
}

// Selects by position along the phase: the middle keeps clear of the borders with the neighbours.
// A segment that starts at 100 m and is 50 m long gives 125 m, which is then converted to the
// display unit.
void CablePlan::onSelectSegment(QUuid segmentId)
{
    Cable* cable = cableViewModel ? cableViewModel->cable() : nullptr;
    const Segment* segment = cable ? cable->segment(segmentId) : nullptr;
    if (!segment)
        return;
    const double middle = segment->distance(false) + segment->length() / 2.0;
    ui->cablePlanWidget->selectSegment(
        segment->phaseIndex(), GlobalConfiguration::instance()->metersToDisplayLength(middle),
        true);
}

void CablePlan::setCuttingMode(int phaseCount)
{
    ui->cablePlanWidget->setCuttingMode(phaseCount);
}

// A delayed call starts or restarts the timer. An immediate one goes straight to rebuild(), which
// also stops a timer that is still running.
void CablePlan::onCableChanged(bool immediately)
{
    if (!immediately) {
        refreshTimer->start(RefreshDelayMs);
        return;
    }
    rebuild();
}

// Lengths are compared exactly. Unchanged input gives the same result again, and a tiny difference
// merely costs a rebuild.
bool CablePlan::PlanSegment::operator==(const PlanSegment& other) const
{
    return phase == other.phase && shownLength == other.shownLength && name == other.name &&
           color == other.color && id == other.id;
}

bool CablePlan::PlanPhase::operator==(const PlanPhase& other) const
{
    return phase == other.phase && color == other.color && name == other.name;
}

// A value that rebuild() draws but that is not compared here would not appear until something else
// changes. The reverted flag needs no comparison, because it shows in the order of the segments.
bool CablePlan::PlanShape::operator==(const PlanShape& other) const
{
    return cableType == other.cableType && range == other.range && lengthText == other.lengthText &&
           segments == other.segments && phases == other.phases;
}

// Forgets the built shape along with the drawing, so the next rebuild() cannot mistake an empty
// plan for one that is up to date.
void CablePlan::clearPlan()
{
    m_planBuilt = false;
    m_builtShape = PlanShape();
    m_builtPhases.clear();
    ui->cablePlanWidget->clearPhases();
    ui->cableLengthLabel->clear();
}

// planWidget() hands out the widget, so its phases can change without this class. The built plan
// counts as shown while the widget has the same number of phases and each one built here still
// exists and is among them.
bool CablePlan::builtPlanShown() const
{
    const QList<PlotComponents::PhaseViewModel*> shown = ui->cablePlanWidget->phases();
    if (shown.size() != m_builtPhases.size())
        return false;
    for (const QPointer<PlotComponents::PhaseViewModel>& phase : m_builtPhases) {
        if (!phase || !shown.contains(phase.data()))
            return false;
    }
    return true;
}

// Works in two stages: it first collects what is to be drawn in a PlanShape, and touches the
// widget's phases just when that differs from the last one built. Having no cable or no segments
// empties the plan.
void CablePlan::rebuild()
{
    // This run covers whatever change the timer was waiting for.
    refreshTimer->stop();
    Cable* cable = cableViewModel ? cableViewModel->cable() : nullptr;
    QList<Segment*> segments = cable ? cable->segments(Cable::AllPhases) : QList<Segment*>();
    if (segments.isEmpty()) {
        clearPlan();
        return;
    }

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    PlanShape shape;
    shape.cableType = cable->cableType();
    const double length = cable->phaseLength(Cable::AllPhases);
    // The range and the segment lengths below use the same display unit, so the strips fit the
    // axis.
    shape.range = configuration->metersToDisplayLength(length);
    // The order fixed here carries through to the strips, because the segments are later picked
    // per phase in this order.
    std::sort(segments.begin(), segments.end(),
              reverted ? &CableSegmentListWidget::segmentsReversePositions
                       : &CableSegmentListWidget::segmentsAscending);
    QList<int> phaseIds;
    for (const Segment* segment : std::as_const(segments)) {
        if (!segment || !(segment->isStored() || segment->isNew()))
            continue;
        const SegmentDescription* description = segment->segmentDescription();
        PlanSegment entry;
        entry.phase = segment->phaseIndex();
        // A joint takes no room on the length axis, whatever length it has of its own.
        entry.shownLength =
            segment->isJoint() ? 0.0 : configuration->metersToDisplayLength(segment->length());
        entry.name = description ? description->name() : QString();
        entry.color = description ? description->color() : QColor(Qt::gray);
        entry.id = segment->id();
        shape.segments.append(entry);
        if (!phaseIds.contains(entry.phase))
            phaseIds.append(entry.phase);
    }
    // The phases were collected as the segments mentioned them, so they are sorted to give the
    // strips a fixed order. A phase without segments gets no strip.
    std::sort(phaseIds.begin(), phaseIds.end());
    for (int phaseId : std::as_const(phaseIds)) {
        shape.phases.append({phaseId,
                             configuration->phaseColor(phaseId, GlobalConfiguration::CurrentStyle),
                             configuration->phaseName(phaseId)});
    }
    ParameterInfo info;
    info.baseunit = QStringLiteral("m");
    info.semantic = CableLengthSemantic;
    info.unitSemantic = 1;
    info.decimalPlaces = 1;
    // Filled in by the formatting call, which therefore has to come before the text is put
    // together.
    QString unit;
    const QString value = ParameterHelper::formatValueRounded(length, info, unit, 1.0, 0.0);
    shape.lengthText = QStringLiteral("%1: %2 %3").arg(tr("Cable length"), value, unit);
    // With nothing to redraw, the phase and segment objects stay, and setRange() is not called
    // again. builtPlanShown() covers phases that were removed or replaced from outside.
    if (m_planBuilt && shape == m_builtShape && builtPlanShown()) {
        // As a plan built anew: no segment rated or selected.
        for (const QPointer<PlotComponents::PhaseViewModel>& phase : std::as_const(m_builtPhases)) {
            for (PlotComponents::SegmentViewModel* segment : phase->elements()) {
                segment->setEvaluation(0.0);
                segment->setSelected(false);
            }
        }
        return;
    }

    // Clearing and refilling stand between hold and release; a return added in between would leave
    // the phase changes held.
    ui->cablePlanWidget->holdPhaseChanges();
    // Also empties m_builtPhases, so it must come before the loop that appends to it.
    clearPlan();
    // applyPhaseLabelVisibility() reads m_cableType, so the type is set first.
    m_cableType = shape.cableType;
    applyPhaseLabelVisibility();
    ui->cablePlanWidget->setCableType(m_cableType);
    ui->cablePlanWidget->setRange(0.0, shape.range);
    for (const PlanPhase& planPhase : std::as_const(shape.phases)) {
        QList<PlotComponents::SegmentViewModel*> strip;
        // Picks this phase's segments out of the common list. With segments of phases 1, 2 and 1
        // in that order, phase 1 gets the first and the third.
        for (const PlanSegment& entry : std::as_const(shape.segments)) {
            if (entry.phase == planPhase.phase)
                strip.append(new PlotComponents::SegmentViewModel(entry.shownLength, entry.name,
                                                                  entry.color, entry.id));
        }
        PlotComponents::PhaseViewModel* phase = ui->cablePlanWidget->addPhase(planPhase.phase);
        phase->setColor(planPhase.color);
        phase->setName(planPhase.name);
        phase->setSegments(strip);
        m_builtPhases.append(phase);
    }
    ui->cablePlanWidget->releasePhaseChanges();
    ui->cableLengthLabel->setText(shape.lengthText);
    // Recorded at the end, since clearPlan() above wiped the earlier record; from here on an equal
    // shape takes the short way.
    m_builtShape = shape;
    m_planBuilt = true;
}

// The plan's A place is its left end, which shows the cable's station B when reverted. The result
// is null while no model is set.
StationViewModel* CablePlan::leftStation() const
{
    return reverted ? stationBModel.data() : stationAModel.data();
}

StationViewModel* CablePlan::rightStation() const
{
    return reverted ? stationAModel.data() : stationBModel.data();
}

// Connects the stations to the side they stand on now. The old connections go first; otherwise a
// station that changed sides would update both of them, and one that stayed would report twice.
void CablePlan::onStationsChanged()
{
    if (stationAModel)
        stationAModel->disconnect(this);
    if (stationBModel)
        stationBModel->disconnect(this);

    StationViewModel* left = leftStation();
    QString name;
    if (left) {
        connect(left, &StationViewModel::nameChanged, this, &CablePlan::onStationANameChanged);
        connect(left, &StationViewModel::imageChanged, this, &CablePlan::onStationAImageChanged);
        name = left->name();
    }
    ui->cablePlanWidget->stationA()->setName(name);
    ui->stationALabel->setText(name);
    ui->stationAImageLabel->setPixmap(QPixmap::fromImage(stationPicture(left)));

    StationViewModel* right = rightStation();
    // Emptied so that a missing right station does not show the left one's name.
    name.clear();
    if (right) {
        connect(right, &StationViewModel::nameChanged, this, &CablePlan::onStationBNameChanged);
        connect(right, &StationViewModel::imageChanged, this, &CablePlan::onStationBImageChanged);
        name = right->name();
    }
    ui->cablePlanWidget->stationB()->setName(name);
    ui->stationBLabel->setText(name);
    ui->stationBImageLabel->setPixmap(QPixmap::fromImage(stationPicture(right)));
    // Without a cable the default pictures would stand beside an empty plan, so the stored wish
    // alone is not enough.
    const bool pictures = m_stationImagesVisible && cableViewModel;
    ui->stationAImageLabel->setVisible(pictures);
    ui->stationBImageLabel->setVisible(pictures);
    // At this point the labels hold the pictures in full size, so they are fitted to the plan
    // afterwards.
    scaleStationImages();
}

// A means the left side here, so in a reverted plan this slot is connected to the cable's station
// B. The other three handlers follow the same rule.
void CablePlan::onStationANameChanged(QString location)
{
    ui->cablePlanWidget->stationA()->setName(location);
    ui->stationALabel->setText(location);
}

// A station that loses its picture sends a null image, which is replaced by the default one.
void CablePlan::onStationAImageChanged(QImage image)
{
    ui->stationAImageLabel->setPixmap(
        QPixmap::fromImage(image.isNull() ? stationPicture(nullptr) : image));
}

void CablePlan::onStationBNameChanged(QString location)
{
    ui->cablePlanWidget->stationB()->setName(location);
    ui->stationBLabel->setText(location);
}

void CablePlan::onStationBImageChanged(QImage image)
{
    ui->stationBImageLabel->setPixmap(
        QPixmap::fromImage(image.isNull() ? stationPicture(nullptr) : image));
}

// Meets phases that are already connected when it runs again; UniqueConnection keeps those from
// reporting twice. Queued delivery runs the slot from the event loop, not in the middle of the
// change.
void CablePlan::onPhasesChanged()
{
    for (QObject* object : ui->cablePlanWidget->phaseList()) {
        auto* phase = qobject_cast<PlotComponents::PhaseViewModel*>(object);
        if (!phase)
            continue;
        connect(phase, &PlotComponents::PhaseViewModel::evaluationChanged, this,
                &CablePlan::onSegmentEvaluationChanged,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
}

// An id that is null or not in the cable is dropped, for instance that of a segment removed while
// the delayed rebuild is still pending.
void CablePlan::onSegmentClicked(QUuid segmentId)
{
    Cable* cable = cableViewModel ? cableViewModel->cable() : nullptr;
    const Segment* segment = (cable && !segmentId.isNull()) ? cable->segment(segmentId) : nullptr;
    if (!segment)
        return;
    if (segment->isJoint())
        emit jointClicked(segmentId);
    else
        emit segmentClicked(segmentId);
}

void CablePlan::onSegmentDblClicked(QUuid segmentId)
{
    Cable* cable = cableViewModel ? cableViewModel->cable() : nullptr;
    const Segment* segment = (cable && !segmentId.isNull()) ? cable->segment(segmentId) : nullptr;
    if (!segment)
        return;
    if (segment->isJoint())
        emit jointDblClicked(segmentId);
    else
        emit segmentDblClicked(segmentId);
}

// Turns a position along the cable into an offset from the segment's start, clamped to its length.
// With a start at 100 m and a length of 50 m, a cut at 130 m gives 30 and one at 160 m gives 50.
// Joints are not cut.
void CablePlan::onSegmentCut(double position, QUuid segmentId)
{
    Cable* cable = cableViewModel ? cableViewModel->cable() : nullptr;
    const Segment* segment = (cable && !segmentId.isNull()) ? cable->segment(segmentId) : nullptr;
    if (!segment || segment->isJoint())
        return;
    // The plan widget reports cut positions in metres already, whatever unit it shows.
    const double fromStart =
        std::clamp(position - segment->distance(false), 0.0, segment->length());
    emit segmentCut(segmentId, fromStart);
}

// One position can cut several segments. Each gets its own offset, as their starts may differ.
void CablePlan::onSegmentsCut(double position, QList<QUuid> segmentIds)
{
    for (const QUuid& id : std::as_const(segmentIds)) {
        if (!id.isNull())
            onSegmentCut(position, id);
    }
}

void CablePlan::onSegmentEvaluationChanged(double evaluation, QUuid segmentId)
{
    auto* phase = qobject_cast<PlotComponents::PhaseViewModel*>(sender());
    // The connection is queued, so the phase may be gone by the time this runs; sender() is then
    // null and the evaluation is dropped.
    if (!phase)
        return;
    emit segmentEvaluationChanged(phase->phaseId(), segmentId, evaluation);
}

// Fits both pictures to the plan's height, held between 20 and 150: a plan 400 high gives 150, one
// 90 high gives 90. Nothing is scaled unless both station models are set.
void CablePlan::scaleStationImages()
{
    if (!stationAModel || !stationBModel)
        return;
    const int height = qBound(MinimumStationImageHeight, ui->cablePlanWidget->height(), 150);
    // The left label speaks for both, as they are scaled together here. An equal height saves the
    // costly smooth scaling.
    const QPixmap current = ui->stationAImageLabel->pixmap(Qt::ReturnByValue);
    if (!current.isNull() && current.height() == height)
        return;
    // Scaling starts from the station's own picture; shrinking and enlarging the label's pixmap
    // again and again would blur it.
    const QImage left = stationPicture(leftStation());
    const QImage right = stationPicture(rightStation());
    if (!left.isNull())
        ui->stationAImageLabel->setPixmap(
            QPixmap::fromImage(left.scaledToHeight(height, Qt::SmoothTransformation)));
    if (!right.isNull())
        ui->stationBImageLabel->setPixmap(
            QPixmap::fromImage(right.scaledToHeight(height, Qt::SmoothTransformation)));
}

void CablePlan::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scaleStationImages();
}

// A change in width alone ends early in scaleStationImages() once the pictures have the right
// height.
void CablePlan::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scaleStationImages();
}

void CablePlan::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
