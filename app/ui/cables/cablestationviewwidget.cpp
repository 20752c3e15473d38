/*
 * Lays out a station's picture beside a two-column grid of captions and values and keeps them in
 * step with a StationViewModel. setViewModel drops the links to the former model, connects to the
 * new one and then copies its present values; from then on the model's signals do the updating.
 * Switchgear insulation and termination do not come from that model: two slots take them as
 * finished text from whoever connects to them. The labels are built once in the constructor, and
 * later calls change just their contents.
 */
#include "ui/cables/cablestationviewwidget.h"

#include "cables/viewmodels/stationviewmodel.h"
#include "ui/kit/label.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The parent widget owns the label. The object name lets style sheets and findChild address it, so
// renaming one can break such lookups.
Label* namedLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new Label(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

CableStationViewWidget::CableStationViewWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CableStationViewWidget"));
    resize(402, 162);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* station = new QWidget(this);
    station->setObjectName(QStringLiteral("stationWidget"));
    auto* row = new QHBoxLayout(station);
    row->setSpacing(9);
    row->setContentsMargins(0, 0, 0, 0);
    m_stationImageLabel = namedLabel(QStringLiteral("stationImageLabel"), QString(), station);
    m_stationImageLabel->setFixedSize(128, 128);
    m_stationImageLabel->setFrameShape(QFrame::NoFrame);
    m_stationImageLabel->setAlignment(Qt::AlignCenter);
    m_stationImageLabel->setPixmapTinted(false);
    auto* description = new QWidget(station);
    description->setObjectName(QStringLiteral("stationDescriptionWidget"));
    auto* grid = new QGridLayout(description);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->setContentsMargins(4, 4, 4, 4);
    // The value column takes the spare width, so the captions keep the width they need.
    grid->setColumnStretch(1, 1);
    // The translated word serves as heading until setViewModel puts the station's name in its
    // place.
    m_locationLabel = namedLabel(QStringLiteral("locationLabel"), tr("Station"), description);
    QFont heading = m_locationLabel->font();
    heading.setPointSize(11);
    heading.setBold(true);
    m_locationLabel->setFont(heading);
    m_locationLabel->setWordWrap(true);
    m_cityLabel = namedLabel(QStringLiteral("cityLabel"), QString(), description);
    m_descriptionLabel = namedLabel(QStringLiteral("descriptionLabel"), QString(), description);
    m_switchGearLabel = namedLabel(QStringLiteral("switchGearLabel"), QString(), description);
    m_terminationLabel = namedLabel(QStringLiteral("terminationLabel"), QString(), description);
    // Long station data wrap instead of widening the pair of station views beyond the screen;
    // beside the picture, a catalogue name of one long word still shows whole in the small
    // font.
    for (Label* value : {m_cityLabel, m_descriptionLabel, m_switchGearLabel, m_terminationLabel})
        value->setWordWrap(true);
    grid->addWidget(m_locationLabel, 0, 0, 1, 2);
    grid->addWidget(namedLabel(QStringLiteral("label_2"), tr("City"), description), 1, 0);
    grid->addWidget(m_cityLabel, 1, 1);
    grid->addWidget(namedLabel(QStringLiteral("label"), tr("Manufacturer"), description), 2, 0);
    grid->addWidget(m_descriptionLabel, 2, 1);
    // The translation is looked up in the CableTypeEditorDialog context instead of this class's
    // own, so the source text has to stay the same as the entry there.
    grid->addWidget(namedLabel(QStringLiteral("insulationLabel"),
                               QCoreApplication::translate("CableTypeEditorDialog", "Insulation"),
                               description),
                    4, 0);
    grid->addWidget(m_switchGearLabel, 4, 1);
    grid->addWidget(namedLabel(QStringLiteral("label_9"),
                               tr("Termination", "End termination of a cable"), description),
                    5, 0);
    grid->addWidget(m_terminationLabel, 5, 1);
    row->addWidget(m_stationImageLabel);
    row->addWidget(description, 1);
    layout->addWidget(station);
    setSmallFont(description);
    // Picture on the left, texts on the right, whatever the language's direction.
    for (QWidget* widget : {station, description, static_cast<QWidget*>(m_stationImageLabel)})
        widget->setLayoutDirection(Qt::LeftToRight);
}

void CableStationViewWidget::setViewModel(StationViewModel* model)
{
    // Setting the same model again would connect its signals twice, so it ends here.
    if (m_model == model)
        return;
    // If the old model has been destroyed, the QPointer is null and Qt has already removed its
    // connections. Otherwise the links are cut by receiver: the lambdas have this widget as
    // context, while the name goes straight to its label.
    if (m_model) {
        for (QObject* receiver : std::initializer_list<QObject*>{this, m_descriptionLabel,
                                                                 m_cityLabel, m_locationLabel})
            disconnect(m_model, nullptr, receiver, nullptr);
    }
    m_model = model;
    // Without a model the labels keep what they last showed.
    if (!model)
        return;
    connect(model, &StationViewModel::descriptionChanged, this,
            [this](const QString& text) { showValue(m_descriptionLabel, text); });
    connect(model, &StationViewModel::cityChanged, this,
            [this](const QString& text) { showValue(m_cityLabel, text); });
    connect(model, &StationViewModel::nameChanged, m_locationLabel, &Label::setText);
    connect(model, &StationViewModel::imageChanged, this,
            &CableStationViewWidget::onModelImageChanged);
    // The signals report later changes only, so the present values are fetched once here.
    showValue(m_descriptionLabel, model->description());
    showValue(m_cityLabel, model->city());
    m_locationLabel->setText(model->name());
    onModelImageChanged(model->image());
}

// Fed from outside; setViewModel neither fills nor clears this value.
void CableStationViewWidget::onModelSwitchGearChanged(const QString& text)
{
    showValue(m_switchGearLabel, text);
}

void CableStationViewWidget::onModelTerminatorChanged(const QString& text)
{
    showValue(m_terminationLabel, text);
}

void CableStationViewWidget::showValue(Label* value, const QString& text)
{
    // A value wraps between its words; the label asks for room for its longest word.
    value->setText(text);
}

void CableStationViewWidget::onModelImageChanged(const QImage& image)
{
    // A null image leaves the picture shown so far in place.
    if (image.isNull())
        return;
    // The label has a fixed size of 128 by 128, so its size is right even before the first layout.
    // The proportions are kept: an image of 256 by 128 becomes 128 by 64 and sits centred.
    m_stationImageLabel->setPixmap(QPixmap::fromImage(image).scaled(
        m_stationImageLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
