#include "ui/settings/evaluationthresholdbox.h"

#include "ui_evaluationthresholdbox.h"

#include "core/globalconfiguration.h"
#include "ui/kit/label.h"
#include "ui/kit/spanslider.h"

#include <QPointF>

namespace {

// The stored pair, or the factory pair when the stored list is too short to be one (a hand
// edited file); the factory pair is then stored, as for a missing list.
QPair<double, double> storedPair(const QUuid& scope, bool aged)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    QList<QPointF> points = configuration->evaluationClasses(scope, aged);
    if (points.size() < 2) {
        points = GlobalConfiguration::defaultEvaluationClasses(scope.toString(), aged);
        configuration->setEvaluationClasses(scope, points, aged);
    }
    return {points.at(0).y(), points.at(1).y()};
}

} // namespace

EvaluationThresholdBox::EvaluationThresholdBox(const QUuid& scope, const QString& title,
                                               const QColor& color, double maxPdLevel,
                                               QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::EvaluationThresholdBox>())
    , m_scope(scope)
{
    m_ui->setupUi(this);
    m_ui->labelAged->setMargins(5);
    m_ui->labelNew->setMargins(5);
    for (PdRangeSlider* slider : {m_ui->rangeSliderNew, m_ui->rangeSliderAged}) {
        slider->setLabelsFollowHandles(true);
        // The labels move by margins that grow with the slider's width; counted as their
        // minimum width they would push the box wider than the page.
        for (Label* label : {slider->minLabel(), slider->maxLabel()})
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    m_ui->labelTitle->setText(title);
    // "h2": the kit's third level is too small to read at larger screen resolutions.
    m_ui->labelTitle->setHeadingLevel(1);
    m_ui->labelColor->setBackgroundColor(color);
    m_ui->rangeSliderNew->setMaxPdLevel(maxPdLevel);
    m_ui->rangeSliderAged->setMaxPdLevel(maxPdLevel);
    reset();
    updateColors();
    connect(GlobalConfiguration::instance(), &GlobalConfiguration::styleSheetChanged, this,
            &EvaluationThresholdBox::updateColors);
    connect(m_ui->rangeSliderNew, &PdRangeSlider::finishEdit, this,
            &EvaluationThresholdBox::valuesChanged);
    connect(m_ui->rangeSliderAged, &PdRangeSlider::finishEdit, this,
            &EvaluationThresholdBox::valuesChanged);
}

EvaluationThresholdBox::~EvaluationThresholdBox() = default;

void EvaluationThresholdBox::reset()
{
    const QPair<double, double> aged = storedPair(m_scope, true);
    const QPair<double, double> fresh = storedPair(m_scope, false);
    m_agedLower = aged.first;
    m_agedUpper = aged.second;
    m_newLower = fresh.first;
    m_newUpper = fresh.second;
    m_ui->rangeSliderAged->setPdLevelRange(m_agedLower, m_agedUpper);
    m_ui->rangeSliderNew->setPdLevelRange(m_newLower, m_newUpper);
    m_loadedPositions = currentPositions();
    emit changed(false);
}

void EvaluationThresholdBox::save()
{
    // A handle left where loading put it keeps the stored value: the slider only knows steps of
    // 10 pC, and saving must not round values nobody touched.
    const Positions now = currentPositions();
    auto take = [&](int index, double stored, double level) {
        return now[index] == m_loadedPositions[index] ? stored : level;
    };
    m_agedLower = take(0, m_agedLower, m_ui->rangeSliderAged->lowerPdLevel());
    m_agedUpper = take(1, m_agedUpper, m_ui->rangeSliderAged->upperPdLevel());
    m_newLower = take(2, m_newLower, m_ui->rangeSliderNew->lowerPdLevel());
    m_newUpper = take(3, m_newUpper, m_ui->rangeSliderNew->upperPdLevel());
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    configuration->setEvaluationClasses(
        m_scope, {QPointF(0.0, m_agedLower), QPointF(1.0, m_agedUpper)}, true);
    configuration->setEvaluationClasses(
        m_scope, {QPointF(0.0, m_newLower), QPointF(1.0, m_newUpper)}, false);
    m_loadedPositions = now;
    emit changed(false);
}

void EvaluationThresholdBox::updateColors()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const QColor below = configuration->styleAdjustedColor(QColor(0x00, 0xFF, 0x00));
    const QColor between = configuration->styleAdjustedColor(QColor(0xFF, 0xFF, 0x00));
    const QColor above = configuration->styleAdjustedColor(QColor(0xFF, 0xA5, 0x00));
    m_ui->rangeSliderNew->setColors(below, between, above);
    m_ui->rangeSliderAged->setColors(below, between, above);
}

void EvaluationThresholdBox::valuesChanged()
{
    emit changed(currentPositions() != m_loadedPositions);
}

EvaluationThresholdBox::Positions EvaluationThresholdBox::currentPositions() const
{
    return {m_ui->rangeSliderAged->slider()->lowerValue(),
            m_ui->rangeSliderAged->slider()->upperValue(),
            m_ui->rangeSliderNew->slider()->lowerValue(),
            m_ui->rangeSliderNew->slider()->upperValue()};
}
