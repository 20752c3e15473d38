#include "ui/measurement/measurementtaskinfowidget.h"

#include "cables/cablemanager.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "core/unitconverter.h"
#include "data/parameters/parameterhelper.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const int LengthSemantic = 9;
const int KiloPrefix = 7;

// What a band label draws, lines separated by '\n' (a dynamic property of the label).
const char* const ShownTextProperty = "shownText";

// A label of the band's bottom row. text() is always the whole text; the label draws it on one
// line, or on two lines broken at the blank that keeps the wider line shortest when the band
// chooses so (setTwoLines). Its size hint is the size of the whole text in that form; only when
// the row cannot give it that width are the lines drawn elided. The whole text is also the tool
// tip.
class BandLabel : public Label
{
public:
    BandLabel(const QString& text, QWidget* parent)
        : Label(parent)
    {
        setFullText(text);
    }

    QString fullText() const { return text(); }

    void setFullText(const QString& text)
    {
        setText(text);
        setToolTip(text);
        updateGeometry();
        fit();
    }

    bool isTwoLines() const { return m_twoLines; }
    void setTwoLines(bool twoLines)
    {
        if (twoLines == m_twoLines)
            return;
        m_twoLines = twoLines;
        updateGeometry();
        fit();
    }

    // Makes the text smaller than the font the label was given by the number of steps (points,
    // or pixels for a font sized in pixels); 0 gives the font back. Returns false when that would
    // be smaller than seven tenths of the given size.
    bool setSmaller(int steps)
    {
        if (!m_hasBaseFont) {
            m_baseFont = font();
            m_hasBaseFont = true;
        }
        QFont smaller = m_baseFont;
        if (m_baseFont.pointSizeF() > 0) {
            const qreal size = m_baseFont.pointSizeF() - steps;
            if (size < m_baseFont.pointSizeF() * 7 / 10)
                return false;
            smaller.setPointSizeF(size);
        } else {
            const int size = m_baseFont.pixelSize() - steps;
            if (size * 10 < m_baseFont.pixelSize() * 7)
                return false;
            smaller.setPixelSize(size);
        }
        if (smaller != font())
            setFont(smaller);
        return true;
    }

    // The width the text needs on one line and on two lines.
    int oneLineWidth() const { return textSize(fullText()).width(); }
    int twoLineWidth() const { return textSize(twoLineText()).width(); }
    int twoLineHeight() const { return textSize(QStringLiteral("X\nX")).height(); }

    QSize sizeHint() const override { return textSize(form()); }
    QSize minimumSizeHint() const override { return QSize(1, sizeHint().height()); }

    // The text in the form chosen, lines separated by '\n'.
    QString form() const { return m_twoLines ? twoLineText() : fullText(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        Label::resizeEvent(event);
        fit();
    }

    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), m_shown,
                              foregroundRole());
    }

    void changeEvent(QEvent* event) override
    {
        Label::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            updateGeometry();
            fit();
        }
    }

private:
    QSize textSize(const QString& text) const
    {
        const QSize frame = size() - contentsRect().size() + QSize(2 * margin(), 2 * margin());
        const QFontMetrics metrics = fontMetrics();
        QSize needed = metrics.size(0, text.isEmpty() ? QStringLiteral(" ") : text);
        if (text.isEmpty())
            needed.setWidth(0);
        return needed + frame;
    }

    QString twoLineText() const
    {
        const QString text = fullText();
        const QFontMetrics metrics = fontMetrics();
        QString best = text;
        int bestWidth = metrics.horizontalAdvance(text);
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) != QLatin1Char(' '))
                continue;
            const int width = qMax(metrics.horizontalAdvance(text.left(i)),
                                   metrics.horizontalAdvance(text.mid(i + 1)));
            if (width < bestWidth) {
                bestWidth = width;
                best = text.left(i) + QLatin1Char('\n') + text.mid(i + 1);
            }
        }
        return best;
    }

    // Shows the chosen form, each line elided to the width the row gives.
    void fit()
    {
        const QString whole = form();
        const int width = qMax(contentsRect().width() - 2 * margin(), 0);
        QString shown = whole;
        if (fontMetrics().size(0, whole).width() > width) {
            QStringList lines = whole.split(QLatin1Char('\n'));
            for (QString& line : lines)
                line = fontMetrics().elidedText(line, Qt::ElideRight, width);
            shown = lines.join(QLatin1Char('\n'));
        }
        if (shown != m_shown) {
            m_shown = shown;
            setProperty(ShownTextProperty, shown);
            update();
        }
    }

    bool m_twoLines = false;
    QString m_shown;
    QFont m_baseFont;
    bool m_hasBaseFont = false;
};

BandLabel* makeLabel(QWidget* parent, const char* name, const QString& text, bool bold,
                     Qt::Alignment alignment)
{
    auto* label = new BandLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    QFont font = label->font();
    font.setBold(bold);
    font.setWeight(bold ? 75 : 50);
    label->setFont(font);
    label->setAlignment(alignment);
    // Cable numbers, cities and locations come from the database and from imported cables.
    label->setTextFormat(Qt::PlainText);
    return label;
}

BandLabel* bandLabel(Label* label)
{
    return static_cast<BandLabel*>(label);
}

void setBandText(Label* label, const QString& text)
{
    bandLabel(label)->setFullText(text);
}

TaskController* controller()
{
    CoreContext* core = CoreContext::instance();
    return core ? core->taskController() : nullptr;
}

Task* taskOf(const QUuid& id)
{
    CoreContext* core = CoreContext::instance();
    if (id.isNull() || !core || !core->taskManager())
        return nullptr;
    return core->taskManager()->task(id);
}
} // namespace

MeasurementTaskInfoWidget::MeasurementTaskInfoWidget(QWidget* parent)
    : QWidget(parent)
{
    const GlobalConfiguration* config = GlobalConfiguration::instance();
    m_lengthInfo.baseunit = config->lengthUnitText();
    m_lengthInfo.semantic = LengthSemantic;
    m_lengthInfo.unitSemantic = 1;
    m_lengthInfo.decimalPlaces = 1;
    m_uoInfo.baseunit = tr("kV rms");
    m_uoInfo.unitSemantic = 1;
    m_uoInfo.decimalPlaces = 2;
    m_cableDetailViewModel = new CableDetailViewModel(this);

    setObjectName(QStringLiteral("MeasurementTaskInfoWidget"));
    resize(712, 394);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWindowTitle(tr("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    ui.cablePlan = new CablePlan(this);
    ui.cablePlan->setObjectName(QStringLiteral("cablePlan"));
    QSizePolicy planPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    planPolicy.setVerticalStretch(2);
    ui.cablePlan->setSizePolicy(planPolicy);
    layout->addWidget(ui.cablePlan);
    ui.bottomLabelRow = new QWidget(this);
    ui.bottomLabelRow->setObjectName(QStringLiteral("bottomLabelRow"));
    auto* row = new QHBoxLayout(ui.bottomLabelRow);
    row->setObjectName(QStringLiteral("bottomLabelRowLayout"));
    row->setSpacing(5);
    row->setContentsMargins(0, 5, 0, 0);
    QWidget* r = ui.bottomLabelRow;
    ui.cableNumberLabel = makeLabel(r, "cableNumberLabel", QStringLiteral("CableNumber"), true,
                                    Qt::AlignLeft | Qt::AlignVCenter);
    ui.locationLabel =
        makeLabel(r, "locationLabel", QStringLiteral("Location"), true, Qt::AlignCenter);
    ui.taskDateLabel =
        makeLabel(r, "taskDateLabel", QStringLiteral("Date"), false, Qt::AlignCenter);
    ui.operationVoltageLabel =
        makeLabel(r, "operationVoltageLabel", QStringLiteral("Uo"), true, Qt::AlignCenter);
    ui.cableLengthLabel = makeLabel(r, "cableLengthLabel", QStringLiteral("CableLength"), true,
                                    Qt::AlignRight | Qt::AlignVCenter);
    for (Label* label : {ui.cableNumberLabel, ui.locationLabel, ui.taskDateLabel,
                         ui.operationVoltageLabel, ui.cableLengthLabel}) {
        row->addWidget(label);
    }
    layout->addWidget(ui.bottomLabelRow);
    ui.bottomLabelRow->installEventFilter(this);

    connect(m_cableDetailViewModel->cableViewModel(), &CableViewModel::cableChanged, this,
            &MeasurementTaskInfoWidget::refreshUi);
    connect(m_cableDetailViewModel->stationAViewModel(), &StationViewModel::stationChanged, this,
            &MeasurementTaskInfoWidget::refreshUi);
    connect(m_cableDetailViewModel->stationBViewModel(), &StationViewModel::stationChanged, this,
            &MeasurementTaskInfoWidget::refreshUi);
    if (TaskController* tasks = controller()) {
        connect(tasks, &TaskController::currentMeasurementTaskChanged, this,
                &MeasurementTaskInfoWidget::onCurrentMeasurementTaskChanged, Qt::UniqueConnection);
        onCurrentMeasurementTaskChanged(tasks->currentTaskUuid());
    } else {
        onCurrentMeasurementTaskChanged(QUuid());
    }

    ui.cablePlan->setModel(m_cableDetailViewModel);
    ui.cablePlan->setStationImagesVisible(true);
    ui.cablePlan->setStationLabelsVisible(true);
    ui.cablePlan->setCableLengthVisible(false);
    ui.cablePlan->resetZoom();
    ui.cablePlan->setUseSegmentDescriptionLabels(true);
    ui.cablePlan->setIsPhaseLabelVisible(false);
}

void MeasurementTaskInfoWidget::onCurrentMeasurementTaskChanged(const QUuid& taskId)
{
    if (Task* previous = taskOf(m_taskId))
        disconnect(previous, nullptr, this, nullptr);
    m_taskId = taskId;

    QUuid cableId;
    if (Task* task = taskOf(taskId)) {
        connect(task, &Task::cableIdChanged, this,
                &MeasurementTaskInfoWidget::onTaskCableIdChanged);
        const QLocale locale;
        setBandText(ui.taskDateLabel, task->createdAt().toString(QStringLiteral("%1 %2").arg(
                                          locale.dateFormat(QLocale::ShortFormat),
                                          locale.timeFormat(QLocale::ShortFormat))));
        // The plan shows in the next pass of the event loop: its scene renders at once when it
        // is shown, and the plan of a new cable is built a moment later all the same.
        if (ui.cablePlan->isHidden()) {
            QTimer::singleShot(0, this, [this] {
                if (!taskOf(m_taskId) || !ui.cablePlan->isHidden())
                    return;
                ui.cablePlan->show();
                arrangeBottomRow();
            });
        }
        ui.bottomLabelRow->show();
        m_measuredAtStationB = task->isMeasuredAtStationB();
        cableId = task->cableId();
    } else {
        setBandText(ui.taskDateLabel, QString());
        ui.cablePlan->hide();
        ui.bottomLabelRow->hide();
        m_measuredAtStationB = false;
    }
    showCable(cableId);
}

void MeasurementTaskInfoWidget::onTaskCableIdChanged(const QUuid& cableId)
{
    if (Task* task = taskOf(m_taskId))
        m_measuredAtStationB = task->isMeasuredAtStationB();
    showCable(cableId);
}

void MeasurementTaskInfoWidget::showCable(const QUuid& cableId)
{
    CoreContext* core = CoreContext::instance();
    Cable* cable = nullptr;
    if (!cableId.isNull() && core && core->cableManager())
        cable = core->cableManager()->cable(cableId);
    m_bindingCable = true;
    m_cableDetailViewModel->setCable(cable, false);
    m_bindingCable = false;
    refreshUi();
}

void MeasurementTaskInfoWidget::refreshUi()
{
    if (m_bindingCable)
        return;
    const CableViewModel* cable = m_cableDetailViewModel->cableViewModel();
    setBandText(ui.cableLengthLabel,
                tr("Length", "Cable length") +
                    QStringLiteral(": %1 %2").arg(
                        ParameterHelper::formatValueScaled(cable->length(), m_lengthInfo, 1.0),
                        m_lengthInfo.baseunit));
    setBandText(
        ui.operationVoltageLabel,
        tr("Uo", "Cable operating voltage") +
            QStringLiteral(": %1 %2").arg(
                ParameterHelper::formatValueWithPrefix(
                    UnitConverter::peakToRms(cable->operationVoltage()), m_uoInfo, KiloPrefix),
                m_uoInfo.baseunit));
    setBandText(ui.cableNumberLabel, cable->cableNumber());

    const StationViewModel* station = m_measuredAtStationB
                                          ? m_cableDetailViewModel->stationBViewModel()
                                          : m_cableDetailViewModel->stationAViewModel();
    setBandText(ui.locationLabel, station ? station->city() : cable->location());

    arrangeBottomRow();

    ui.cablePlan->setReverted(m_measuredAtStationB);
    ui.cablePlan->refresh();
}

bool MeasurementTaskInfoWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui.bottomLabelRow && event->type() == QEvent::Resize)
        arrangeBottomRow();
    return QWidget::eventFilter(watched, event);
}

// The band is what the value tiles leave of the top bar. Its texts take one line each while they
// fit side by side; otherwise the texts that gain most go onto two lines, the row growing into
// the plan's height, until they fit. When even two lines each are too wide, or two lines are too
// high for what the plan leaves, the texts are made up to three tenths smaller. Beside many value
// tiles at a large font even that may not fit: then the texts an operator needs least while
// measuring give way, the task's date first, then the measuring station's city (its station
// name stays above the plan), then the length and Uo; only a row too small for the cable number
// alone elides it.
void MeasurementTaskInfoWidget::arrangeBottomRow()
{
    const QList<Label*> all{ui.cableNumberLabel, ui.locationLabel, ui.taskDateLabel,
                            ui.operationVoltageLabel, ui.cableLengthLabel};
    const QList<Label*> givingWay{ui.taskDateLabel, ui.locationLabel, ui.cableLengthLabel,
                                  ui.operationVoltageLabel};
    for (int dropped = 0; dropped <= givingWay.size(); ++dropped) {
        QList<Label*> shown;
        for (Label* label : all) {
            const bool hidden = givingWay.indexOf(label) >= 0 && givingWay.indexOf(label) < dropped;
            label->setVisible(!hidden);
            if (!hidden)
                shown.append(label);
        }
        if (fitBottomRow(shown))
            return;
    }
}

// Arranges the labels in the row: one or two lines each, as large as fits; false when even the
// smallest two-line form is too wide and the row elides.
bool MeasurementTaskInfoWidget::fitBottomRow(const QList<Label*>& labels)
{
    auto* row = static_cast<QHBoxLayout*>(ui.bottomLabelRow->layout());
    const QMargins margins = row->contentsMargins();
    const int available = ui.bottomLabelRow->contentsRect().width() - margins.left() -
                          margins.right() - row->spacing() * (labels.size() - 1);
    // The plan keeps the height it needs at the band's width; the row has the rest. The
    // station names above the plan are band texts too and shrink with the row.
    const auto planHeight = [this] {
        if (!ui.cablePlan->isVisibleTo(this))
            return 0;
        return ui.cablePlan->hasHeightForWidth() ? ui.cablePlan->heightForWidth(width())
                                                 : ui.cablePlan->minimumSizeHint().height();
    };
    QVector<bool> twoLines(labels.size(), false);
    // Whether the texts fit side by side, as wide as they are now: a row too low for two lines
    // still shows them whole, only cut at the foot.
    bool wideEnough = false;
    for (int steps = 0;; ++steps) {
        bool smaller = true;
        for (Label* label : labels)
            smaller = bandLabel(label)->setSmaller(steps) && smaller;
        if (!smaller) {
            // Even the smallest font needs two lines: the row elides what is still too wide.
            for (Label* label : labels)
                bandLabel(label)->setSmaller(steps - 1);
            ui.cablePlan->setStationLabelsSmaller(steps - 1);
            break;
        }
        ui.cablePlan->setStationLabelsSmaller(steps);
        const int availableHeight = height() - planHeight() - margins.top() - margins.bottom();
        int needed = 0;
        QVector<int> savings;
        for (Label* label : labels) {
            needed += bandLabel(label)->oneLineWidth();
            savings.append(bandLabel(label)->oneLineWidth() - bandLabel(label)->twoLineWidth());
        }
        twoLines.fill(false);
        while (needed > available) {
            int best = -1;
            for (int i = 0; i < labels.size(); ++i) {
                if (!twoLines.at(i) && savings.at(i) > 0 &&
                    (best < 0 || savings.at(i) > savings.at(best)))
                    best = i;
            }
            if (best < 0)
                break;
            twoLines[best] = true;
            needed -= savings.at(best);
        }
        const bool anyTwoLines = twoLines.contains(true);
        wideEnough = needed <= available;
        if (wideEnough &&
            (!anyTwoLines || bandLabel(labels.first())->twoLineHeight() <= availableHeight))
            break;
    }
    for (int i = 0; i < labels.size(); ++i)
        bandLabel(labels.at(i))->setTwoLines(twoLines.at(i));
    return wideEnough;
}

void MeasurementTaskInfoWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshUi();
}
