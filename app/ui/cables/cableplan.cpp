#include "ui/cables/cableplan.h"

#include "cables/segment.h"

#include "cables/cable.h"
#include "cables/entities/cable.h"
#include "cables/entities/segment.h"
#include "cables/interfaces/isegmentdetail.h"
#include "cables/interfaces/istation.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "core/globalconfiguration.h"
#include "data/parameterinfo.h"
#include "data/parameters/parameterhelper.h"
#include "db/segmentdescriptionentity.h"
#include "plots/cableplanwidget.h"
#include "plots/phaseviewmodel.h"
#include "plots/segmentviewmodel.h"
#include "plots/stationviewmodel.h"
#include "ui/kit/label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMap>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int AllPhases = 1000;
constexpr int CableLengthSemantic = 9;
const char* const StationImage = ":/images/substation_default.png";

QString stationName(const Cable* cable, bool endA)
{
    if (!cable || cable->entity().isNull())
        return QString();
    const auto record = cable->entity().cable();
    if (!record)
        return QString();
    const auto station = endA ? record->StationA() : record->StationB();
    return station ? station->Name() : QString();
}

Db::SegmentDescriptionEntity descriptionOf(const Db::SegmentEntity& segment)
{
    const auto record = segment.segment();
    const auto detail = record ? record->Detail() : nullptr;
    return Db::SegmentDescriptionEntity(std::dynamic_pointer_cast<Ferra::Entities::Entity>(detail));
}

} // namespace

CablePlan::CablePlan(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CablePlan"));
    resize(957, 292);
    setWindowTitle(tr("Form"));

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_horizontalLayout = new QHBoxLayout;
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_stationALabel = new Label(this);
    m_stationALabel->setObjectName(QStringLiteral("stationALabel"));
    m_stationALabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_stationALabel->setWordWrap(true);
    m_stationALabel->setTextFormat(Qt::PlainText);
    m_cableLengthLabel = new Label(this);
    m_cableLengthLabel->setObjectName(QStringLiteral("cableLengthLabel"));
    m_cableLengthLabel->setAlignment(Qt::AlignCenter);
    m_cableLengthLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_stationBLabel = new Label(this);
    m_stationBLabel->setObjectName(QStringLiteral("stationBLabel"));
    m_stationBLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_stationBLabel->setWordWrap(true);
    m_stationBLabel->setTextFormat(Qt::PlainText);
    m_horizontalLayout->addWidget(m_stationALabel);
    m_horizontalLayout->addWidget(m_cableLengthLabel);
    m_horizontalLayout->addWidget(m_stationBLabel);
    m_verticalLayout->addLayout(m_horizontalLayout);

    m_horizontalLayout2 = new QHBoxLayout;
    m_horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_stationAImageLabel = new Label(this);
    m_stationAImageLabel->setObjectName(QStringLiteral("stationAImageLabel"));
    m_stationAImageLabel->setAlignment(Qt::AlignCenter);
    m_verticalLayout3 = new QVBoxLayout;
    m_verticalLayout3->setObjectName(QStringLiteral("verticalLayout_3"));
    m_verticalLayout3->setSpacing(6);
    m_cablePlanWidget = new CablePlanWidget(this);
    m_cablePlanWidget->setObjectName(QStringLiteral("cablePlanWidget"));
    QSizePolicy planPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    planPolicy.setVerticalStretch(1);
    m_cablePlanWidget->setSizePolicy(planPolicy);
    m_verticalLayout3->addWidget(m_cablePlanWidget);
    m_stationBImageLabel = new Label(this);
    m_stationBImageLabel->setObjectName(QStringLiteral("stationBImageLabel"));
    m_stationBImageLabel->setAlignment(Qt::AlignCenter);
    m_horizontalLayout2->addWidget(m_stationAImageLabel);
    m_horizontalLayout2->addLayout(m_verticalLayout3);
    m_horizontalLayout2->addWidget(m_stationBImageLabel);
    m_verticalLayout->addLayout(m_horizontalLayout2);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(250);
    connect(m_refreshTimer, &QTimer::timeout, this, &CablePlan::rebuild);

    // Station pictures keep their own colours; the plan widget's own length text and station
    // names are left to the labels of this form.
    for (Label* image : {m_stationAImageLabel, m_stationBImageLabel}) {
        image->setPixmapTinted(false);
        image->setPixmap(QPixmap(QString::fromLatin1(StationImage)));
        image->hide();
    }
    m_cablePlanWidget->setLengthVisible(false);
    m_cablePlanWidget->stationA()->setLabelVisible(false);
    m_cablePlanWidget->stationB()->setLabelVisible(false);
    m_cablePlanWidget->setContentsMargins(0, 6, 0, 0);
}

void CablePlan::setModel(CableDetailViewModel* model)
{
    m_cablePlanWidget->setLengthUnit(GlobalConfiguration::instance()->lengthUnitText());
    if (m_cableViewModel)
        m_cableViewModel->disconnect(this);
    if (m_model) {
        m_model->disconnect(this);
        m_model->stationAViewModel()->disconnect(this);
        m_model->stationBViewModel()->disconnect(this);
    }
    m_cableViewModel = nullptr;
    m_model = model;
    if (!model) {
        m_cablePlanWidget->clearPhases();
        m_cableLengthLabel->clear();
        onStationsChanged();
        return;
    }
    m_cableViewModel = model->cableViewModel();
    if (!m_cableViewModel)
        return;
    connect(m_cableViewModel, &CableViewModel::cableChanged, this,
            [this] { onCableChanged(false); });
    for (StationViewModel* station : {model->stationAViewModel(), model->stationBViewModel()}) {
        connect(station, &StationViewModel::stationChanged, this, &CablePlan::onStationsChanged);
        connect(station, &StationViewModel::nameChanged, this, &CablePlan::onStationsChanged);
    }
    onCableChanged(true);
    onStationsChanged();
}

void CablePlan::setReverted(bool reverted)
{
    if (reverted == m_reverted)
        return;
    m_reverted = reverted;
    onCableChanged(true);
    onStationsChanged();
}

void CablePlan::setStationImagesVisible(bool visible)
{
    m_stationImagesVisible = visible;
    m_stationAImageLabel->setVisible(visible);
    m_stationBImageLabel->setVisible(visible);
    if (visible)
        scaleStationImages();
}

void CablePlan::setStationLabelsVisible(bool visible)
{
    m_stationALabel->setVisible(visible);
    m_stationBLabel->setVisible(visible);
}

void CablePlan::setCableLengthVisible(bool visible)
{
    m_cableLengthVisible = visible;
    m_cableLengthLabel->setVisible(visible);
}

void CablePlan::refresh()
{
    onCableChanged(false);
    onStationsChanged();
}

void CablePlan::onCableChanged(bool immediately)
{
    if (!immediately) {
        m_refreshTimer->start();
        return;
    }
    rebuild();
}

void CablePlan::rebuild()
{
    m_refreshTimer->stop();
    m_cablePlanWidget->clearPhases();
    m_cableLengthLabel->clear();
    Cable* cable = m_cableViewModel ? m_cableViewModel->cable() : nullptr;
    if (!cable)
        return;

    QMap<int, QList<Db::SegmentEntity>> byPhase;
    for (int phase = 0; phase < 3; ++phase) {
        QList<Db::SegmentEntity> segments;
        for (const QUuid& id : cable->segmentsOfPhase(unsigned(phase))) {
            if (const Segment* segment = cable->segment(id))
                segments.append(segment->entity());
        }
        if (segments.isEmpty())
            continue;
        if (m_reverted)
            std::reverse(segments.begin(), segments.end());
        byPhase.insert(phase, segments);
    }
    if (byPhase.isEmpty())
        return;

    const int cableType = static_cast<int>(cable->entity().type());
    const bool phaseLabels = (cableType == 2 || cableType == 3);
    m_cablePlanWidget->setPhaseLabelVisible(phaseLabels &&
                                            m_cablePlanWidget->isPhaseLabelVisible());
    m_cablePlanWidget->setCableType(cableType);

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const double length = cable->phaseLength(AllPhases);
    m_cablePlanWidget->setRange(0.0, configuration->metersToDisplayLength(length));

    for (auto it = byPhase.constBegin(); it != byPhase.constEnd(); ++it) {
        QList<PlotComponents::SegmentViewModel*> models;
        for (const Db::SegmentEntity& segment : it.value()) {
            if (segment.isDeleted())
                continue;
            const Db::SegmentDescriptionEntity description = descriptionOf(segment);
            const bool joint = (!description.isNull() && !description.typeId().isNull())
                                   ? description.isJoint()
                                   : segment.length() == 0.0;
            const double segmentLength =
                joint ? 0.0 : configuration->metersToDisplayLength(segment.length());
            const QString label = description.isNull() ? QString() : description.name();
            models.append(new PlotComponents::SegmentViewModel(segmentLength, label,
                                                               QColor(Qt::gray), segment.id()));
        }
        PlotComponents::PhaseViewModel* phase = m_cablePlanWidget->addPhase(it.key());
        phase->setColor(configuration->phaseColor(it.key()));
        phase->setName(configuration->phaseName(it.key()));
        phase->setSegments(models);
    }

    ParameterInfo info;
    info.baseunit = QStringLiteral("m");
    info.semantic = CableLengthSemantic;
    info.unitSemantic = 1;
    info.decimalPlaces = 1;
    QString unit;
    const QString value = ParameterHelper::formatValueRounded(length, info, unit, 1.0, 0.0);
    m_cableLengthLabel->setText(QStringLiteral("%1: %2 %3").arg(tr("Cable length"), value, unit));
}

void CablePlan::onStationsChanged()
{
    Cable* cable = m_cableViewModel ? m_cableViewModel->cable() : nullptr;
    const QString left = stationName(cable, !m_reverted);
    const QString right = stationName(cable, m_reverted);
    m_cablePlanWidget->stationA()->setName(left);
    m_cablePlanWidget->stationB()->setName(right);
    m_stationALabel->setText(left);
    m_stationBLabel->setText(right);
    const bool images = m_stationImagesVisible && cable;
    m_stationAImageLabel->setVisible(images);
    m_stationBImageLabel->setVisible(images);
    scaleStationImages();
}

void CablePlan::scaleStationImages()
{
    if (!m_stationImagesVisible)
        return;
    const int height = qBound(20, m_cablePlanWidget->height(), 150);
    if (m_imageHeight == height)
        return;
    const QPixmap picture(QString::fromLatin1(StationImage));
    if (picture.isNull())
        return;
    const QPixmap scaled = picture.scaledToHeight(height, Qt::SmoothTransformation);
    m_stationAImageLabel->setPixmap(scaled);
    m_stationBImageLabel->setPixmap(scaled);
    m_imageHeight = height;
}

void CablePlan::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scaleStationImages();
}

void CablePlan::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scaleStationImages();
}

void CablePlan::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Form"));
    QWidget::changeEvent(event);
}
