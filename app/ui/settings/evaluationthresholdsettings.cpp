/*
 * Loads the rating options from the global configuration into the page, lists the equipment types
 * of the cable model and gives each one a row and a threshold box. The constructor runs in a fixed
 * order: load the controls, connect them, collect the entries, then build the rows from them.
 * Thresholds live in the boxes, which load and store themselves; the page reaches all of them at
 * once through the save and reset buttons. Restoring the defaults and importing a file therefore
 * change the configuration first and then click reset, so that the boxes read it again. Export
 * goes the other way and takes its values from the boxes.
 */
#include "ui/settings/evaluationthresholdsettings.h"

#include "ui_evaluationthresholdsettings.h"

#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/baseframe.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/flowlayout.h"
#include "ui/kit/label.h"
#include "ui/settings/evaluationthresholdbox.h"
#include "ui/settings/ratingthresholdfile.h"

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QPointF>
#include <QSaveFile>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

namespace {

const char* const Tag = "[EvaluationThresholdSettings]:";

// A rating threshold file of every equipment type there could be stays far below this; a
// larger file is not read into memory.
constexpr qint64 MaximumFileSize = 16 * 1024 * 1024;

// Three boxes of at most 200 pixels.
constexpr int MaximumBoxAreaHeight = 600;

// Upper end of the slider range for one equipment type, in coulomb.
struct ScopeMaximum
{
    const char* scope;
    double maximum;
};

// Scopes missing here get DefaultMaximum. The letter case of the ids does not matter, because
// maxPdLevel() compares them as parsed QUuid values.
constexpr ScopeMaximum scopeMaxima[] = {
    {"{5bd7187b-a313-44df-a2de-e7003fe33e7d}", 20e-9}, // PILC insulation
    {"{43186217-0E5C-47C8-B00A-C4B186CA2CDA}", 20e-9}, // unknown insulation
    {"{9667eccf-2f38-40e0-9b2c-543781b6c11b}", 15e-9}, // oil-filled joint
    {"{e7058423-bda0-4432-8a1b-0fcfc3f3368d}", 15e-9}, // oil-filled termination
    {"{942dbd66-0d02-4b22-bf32-c60eeaf942d5}", 10e-9}, // cast-resin joint
    {"{3cd6d253-a34b-49d3-8c8f-c8ba6910048a}", 10e-9}, // taped joint
};
// 5 nC, that is 5000 pC, or 500 slider steps of 10 pC.
constexpr double DefaultMaximum = 5e-9;

bool sameValue(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

EvaluationThresholdSettings::EvaluationThresholdSettings(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::EvaluationThresholdSettings>())
{
    m_ui->setupUi(this);
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    {
        // The handlers that write the configuration are connected further down, so loading the
        // stored values here does not write them back.
        const QSignalBlocker enable(m_ui->checkBoxEnableEvaluation);
        const QSignalBlocker deviation(m_ui->deviationSpinBox);
        const QSignalBlocker fresh(m_ui->newCableVoltageSpinBox);
        const QSignalBlocker old(m_ui->oldCableVoltageSpinBox);
        m_ui->checkBoxEnableEvaluation->setChecked(configuration->isEvaluationEnabled());
        m_ui->deviationSpinBox->setValue(configuration->deviationRange());
        m_ui->newCableVoltageSpinBox->setValue(configuration->newCableU0Factor());
        m_ui->oldCableVoltageSpinBox->setValue(configuration->oldCableU0Factor());
    }
    updateDeviationDescription();
    // The buttons continue on a second row where the page is narrow (a small screen, large
    // fonts) instead of making it scroll sideways.
    {
        QWidget* row = m_ui->classificationButtons;
        // A widget can hold only one layout, so the form's layout has to go before the new one is
        // installed. Deleting a layout leaves its widgets alive; the buttons only need adding
        // again.
        delete row->layout();
        auto* flow = new FlowLayout(row, 6);
        for (QWidget* button :
             {static_cast<QWidget*>(m_ui->saveClassificationsButton),
              static_cast<QWidget*>(m_ui->resetClassificationsButton),
              static_cast<QWidget*>(m_ui->defaultClassificationsButton),
              static_cast<QWidget*>(m_ui->importButton), static_cast<QWidget*>(m_ui->exportButton)})
            flow->addWidget(button);
    }
    // The kit's spin box draws its arrows on both sides of the value.
    for (DoubleSpinBox* box :
         {m_ui->deviationSpinBox, m_ui->newCableVoltageSpinBox, m_ui->oldCableVoltageSpinBox})
        box->setMinimumWidth(std::max(120, box->widthForValues()));
    // The first column keeps its minimum width through the layout, so that the heading's own
    // width still counts at any font size.
    m_ui->labelEvaluationThresholds->setMinimumWidth(0);
    m_ui->gridLayout->setColumnMinimumWidth(0, 150);

    connect(m_ui->checkBoxEnableEvaluation, &QCheckBox::toggled, this,
            &EvaluationThresholdSettings::onEnableEvaluationChanged);
    connect(m_ui->defaultClassificationsButton, &QPushButton::clicked, this,
            &EvaluationThresholdSettings::onDefaultClassificationClicked);
    connect(m_ui->importButton, &QPushButton::clicked, this,
            &EvaluationThresholdSettings::onImportClicked);
    connect(m_ui->exportButton, &QPushButton::clicked, this,
            &EvaluationThresholdSettings::onExportClicked);
    // A click on the heading acts as a click on the check box, so it also passes through
    // onEnableEvaluationChanged().
    connect(m_ui->labelEvaluationThresholds, &Label::clicked, m_ui->checkBoxEnableEvaluation,
            &QCheckBox::toggle);
    connect(configuration, &GlobalConfiguration::languageChanged, this,
            &EvaluationThresholdSettings::retranslateUi);
    connect(m_ui->evaluationModelSelection, &EvaluationModelSelectionWidget::selectionChanged, this,
            &EvaluationThresholdSettings::onEvaluationModelSelectionChanged);
    connect(m_ui->oldCableVoltageSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
            this, &EvaluationThresholdSettings::onRatingVoltageOldChanged);
    connect(m_ui->newCableVoltageSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
            this, &EvaluationThresholdSettings::onRatingVoltageNewChanged);
    connect(m_ui->deviationSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &EvaluationThresholdSettings::onDeviationChanged);

    // The check box got its state before its signal was connected, so the matching visibility is
    // applied by hand. This also stores the state just loaded, which changes nothing.
    onEnableEvaluationChanged(m_ui->checkBoxEnableEvaluation->isChecked());
    // eventFilter() waits for resizes of the scrolled contents to adjust their right margin.
    m_ui->scrollAreaWidgetContents->installEventFilter(this);

    // A missing or unknown model shows and stores the maximum.
    const int model = configuration->eventSelectionModel();
    {
        // Silences only the widget's own selectionChanged(). The button group inside it still
        // reports, and the model is stored explicitly below instead of by the handler.
        const QSignalBlocker blocker(m_ui->evaluationModelSelection);
        m_ui->evaluationModelSelection->setModel(model >= 0 && model <= 2 ? model : 0);
    }
    // A stored 7, for example, selects button 0 above and is replaced by 0 here; a valid value is
    // written back as it was.
    configuration->setEventSelectionModel(m_ui->evaluationModelSelection->model());

    // The entries are collected once, here. Equipment types added to the cable model later do not
    // appear until the page is created again.
    collectEntries();
    buildRows();
}

// Defined here because the unique_ptr must see the complete Ui class to delete it; the header only
// declares that class.
EvaluationThresholdSettings::~EvaluationThresholdSettings() = default;

QString EvaluationThresholdSettings::kindText(int kind)
{
    switch (kind) {
    case Joint:
        return tr("Joint");
    case Insulation:
        return tr("Insulation");
    case Termination:
        return tr("Termination");
    default:
        return QString();
    }
}

// A linear search that parses each id of the table again. It runs once per entry while the page is
// built, so the cost stays small.
double EvaluationThresholdSettings::maxPdLevel(const QUuid& scope)
{
    for (const ScopeMaximum& entry : scopeMaxima) {
        if (QUuid(QLatin1String(entry.scope)) == scope)
            return entry.maximum;
    }
    return DefaultMaximum;
}

// Fills m_entries from the cable model. Many segments can share a type, so the same scope may be
// offered repeatedly; addEntry() keeps the first. Without a cable manager the page simply has no
// rows.
void EvaluationThresholdSettings::collectEntries()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    if (!cables)
        return;
    for (SegmentDescription* description : cables->segmentDescriptions()) {
        const SegmentType* type = description->segmentType();
        if (!type)
            continue;
        // A joint is rated by its own description, while other segments are rated by their
        // insulation. Two cable types with the same insulation thus share one row and one pair of
        // thresholds. A segment that is no joint and has no insulation gets no row.
        if (type->isJoint()) {
            addEntry(Joint, description->id(), description->name());
        } else if (const SegmentIsolation* isolation = description->segmentIsolation()) {
            addEntry(Insulation, isolation->id(), isolation->name());
        }
    }
    for (Terminator* terminator : cables->terminators())
        addEntry(Termination, terminator->id(), terminator->name());
}

void EvaluationThresholdSettings::addEntry(int kind, const QUuid& scope, const QString& name)
{
    // Keyed by the scope as well as the text: two types of one kind with one name stay two
    // rows, each with its own thresholds.
    const QString typeName = kindText(kind);
    const EntryKey key(typeName + QStringLiteral(" - ") + name, scope.toString());
    // Checked before the box is created, since a second box for the same key would be a child of
    // the page without a row to open it.
    if (m_entries.contains(key))
        return;
    EvaluationThresholdEntry entry;
    entry.typeName = typeName;
    entry.scope = scope;
    entry.name = name;
    entry.kind = kind;
    entry.color = GlobalConfiguration::instance()->phaseColor(kind);
    // The box loads its thresholds in its own constructor and belongs to the parent widget; the
    // entry only points to it. Its title is the full key text, such as "Joint - " followed by the
    // name, because boxes of all kinds are shown in one list.
    entry.box = new EvaluationThresholdBox(scope, key.first, entry.color, maxPdLevel(scope),
                                           m_ui->evaluationBoxes);
    m_entries.insert(key, entry);
}

// Creates the widgets of all entries and then places them in the grid. The first loop groups the
// rows by kind; the second needs the finished groups, because the separator lines span the longest
// column. It is meant to run once, as it adds widgets and connections without removing earlier
// ones.
void EvaluationThresholdSettings::buildRows()
{
    QVBoxLayout* boxes = m_ui->verticalLayoutEvalBoxes;
    for (const EvaluationThresholdEntry& entry : qAsConst(m_entries)) {
        EvaluationThresholdBox* box = entry.box;
        box->hide();
        // Each box listens to the shared buttons whether it is visible or not, so saving and
        // resetting also reach edits in boxes that have been closed again.
        connect(m_ui->saveClassificationsButton, &QPushButton::clicked, box,
                &EvaluationThresholdBox::save);
        connect(m_ui->resetClassificationsButton, &QPushButton::clicked, box,
                &EvaluationThresholdBox::reset);
        // Inserting before the last item keeps the item the form placed at the end there, with the
        // boxes in map order above it.
        boxes->insertWidget(boxes->count() - 1, box);

        // value() gives null for a kind not seen yet, so the first entry of a kind creates the
        // header and the others share it.
        Label* header = m_headers.value(entry.kind);
        if (!header) {
            header = new Label(entry.typeName, m_ui->evaluationTypesWidget);
            header->setObjectName(QStringLiteral("header%1").arg(entry.kind));
            header->setHeadingLevel(1);
            header->setBackgroundColor(QColor(Qt::lightGray));
            header->setCheckable(true);
            header->setAlignment(Qt::AlignCenter);
            m_headers.insert(entry.kind, header);
        }

        auto* name = new Label(entry.name, m_ui->evaluationTypesWidget);
        name->setCheckable(true);
        // The same colour marks the box, which links a row to its box.
        name->setBorderColors(Qt::transparent, Qt::transparent, Qt::transparent, entry.color);
        name->setLeftBorderWidth(5);
        name->setPadding(2, 6);
        QSizePolicy namePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        namePolicy.setHorizontalStretch(10);
        name->setSizePolicy(namePolicy);
        // The icon grows with the font: 14 pixel text gives a 21 pixel square, 13 pixel text gives
        // 19.5, rounded to 20.
        const int side = qRound(1.5 * name->fontInfo().pixelSize());
        const QImage normal =
            QImage(QStringLiteral(":/icons/default/misc/edit.png"))
                .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QImage checked =
            QImage(QStringLiteral(":/icons/default/misc/edit_hover.png"))
                .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        auto* marker = new Label(normal, checked, m_ui->evaluationTypesWidget);
        marker->setObjectName(QStringLiteral("editMarker"));
        marker->setCheckable(true);
        // Hidden explicitly, or the marker would appear together with its row. The box announced
        // its unchanged state while it was constructed, before anything was connected to it.
        marker->hide();

        // Name and marker check each other, so a click on either opens or closes the box. The
        // circle ends only because a label that already has the requested state must not emit
        // toggled() again.
        connect(marker, &Label::toggled, name, qOverload<bool>(&Label::setChecked));
        connect(name, &Label::toggled, marker, qOverload<bool>(&Label::setChecked));
        connect(name, &Label::toggled, box, &QWidget::setVisible);
        // Connected after the box's setVisible(), and Qt calls slots in the order of their
        // connection. The height is therefore measured with the box already shown or hidden.
        connect(name, &Label::toggled, this, &EvaluationThresholdSettings::updateBoxAreaHeight);
        // The marker is visible exactly while the box has unsaved edits, even when the box itself
        // is closed.
        connect(box, &EvaluationThresholdBox::changed, marker, &QWidget::setVisible);
        // The header opens or closes all boxes of its kind. It does not follow the names, so it
        // can stay checked after single rows were closed.
        connect(header, &Label::toggled, name, qOverload<bool>(&Label::setChecked));

        auto* row = new QWidget(m_ui->evaluationTypesWidget);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(name);
        rowLayout->addWidget(marker);
        m_rows[entry.kind].append(name);
        // Both lists grow together, so the same index in m_rows and m_rowWidgets means the same
        // row. The grid takes the row widget, as this holds the name and the marker side by side.
        m_rowWidgets[entry.kind].append(row);
    }

    int longest = 0;
    for (const QList<Label*>& column : qAsConst(m_rows))
        longest = std::max(longest, int(column.size()));
    int n = 0;
    QGridLayout* grid = m_ui->evaluationTypesLayout;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it, ++n) {
        // Counted by the kinds present and not by the kind's number, so a missing kind leaves no
        // gap. With only joints and terminations, the columns are 0 and 2, with the line in column
        // 1.
        const int column = 2 * n;
        if (n > 0) {
            auto* line = new BaseFrame(m_ui->evaluationTypesWidget);
            line->setFrameShape(QFrame::VLine);
            line->setMaximumWidth(1);
            // The line covers the header and the longest column: with at most four rows of a kind
            // it spans five grid rows.
            grid->addWidget(line, 0, column - 1, longest + 1, 1);
        }
        grid->addWidget(m_headers.value(it.key()), 0, column);
        const QList<QWidget*> rows = m_rowWidgets.value(it.key());
        // Grid row 0 belongs to the headers, so the first entry goes into row 1.
        for (int i = 0; i < rows.size(); ++i)
            grid->addWidget(rows.at(i), i + 1, column);
    }
}

void EvaluationThresholdSettings::updateBoxAreaHeight()
{
    // The open boxes take the room they need, up to three of them; the page scrolls as a whole
    // in the settings screen, so they are not squeezed into a sliver by the rows above.
    const int needed = m_ui->scrollAreaWidgetContents->sizeHint().height();
    // A size hint of 380 pixels gives a minimum of 380; a hint of 1000 gives 600, and the rest is
    // reached by scrolling inside the frame.
    m_ui->frameClassification->setMinimumHeight(std::min(needed, MaximumBoxAreaHeight));
}

// Needed again after each language change, as the sentence is translated here and not in the form.
// The leading percent sign has no digit after it, so arg() replaces only %1.
void EvaluationThresholdSettings::updateDeviationDescription()
{
    m_ui->labelDeviationRangeDescription->setText(
        tr("% of cable length (minimum +/- %1 m)")
            .arg(QString::number(GlobalConfiguration::deviationRangeLimit(), 'f', 1)));
}

// Shows or hides everything that depends on the rating and stores the switch. Hiding leaves the
// other settings untouched, so they are back when the rating is enabled again.
void EvaluationThresholdSettings::onEnableEvaluationChanged(bool enabled)
{
    QWidget* const dependents[] = {m_ui->evaluationThresholdsWidget,
                                   m_ui->deviationSpinBox,
                                   m_ui->labelDeviationRange,
                                   m_ui->labelDeviationRangeDescription,
                                   m_ui->labelCalculationValues,
                                   m_ui->evaluationModelSelection,
                                   m_ui->newCableVoltageSpinBox,
                                   m_ui->oldCableVoltageSpinBox,
                                   m_ui->labelRatingVoltageNew,
                                   m_ui->labelRatingVoltageOld,
                                   m_ui->labelNewCableVoltageDescription,
                                   m_ui->labelOldCableVoltageDescription,
                                   m_ui->line1};
    for (QWidget* widget : dependents)
        widget->setVisible(enabled);
    GlobalConfiguration::instance()->setEvaluationEnabled(enabled);
}

void EvaluationThresholdSettings::onDefaultClassificationClicked()
{
    // Must come before the click, which makes every box read the configuration again and drop its
    // unsaved edits. click() does nothing on a disabled button, so the reset button has to stay
    // enabled for this to work.
    GlobalConfiguration::instance()->resetEvaluationClasses();
    m_ui->resetClassificationsButton->click();
}

void EvaluationThresholdSettings::onImportClicked()
{
    FileDialog dialog(FileDialog::Open, this);
    dialog.setWindowTitle(tr("Import rating thresholds"));
    dialog.setNameFilter(tr("%1 (*.rat)").arg(tr("Rating Thresholds")));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = dialog.selectedFile(true);
    if (!path.isEmpty())
        importFile(path);
}

// Everything that can be refused is checked before the configuration is touched: opening, size,
// then the content as a whole. A file that fails leaves both the stored thresholds and the edits
// in the boxes as they were.
bool EvaluationThresholdSettings::importFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << Tag << "Rating threshold file" << path
                             << "refused: it cannot be opened:" << file.errorString();
        return false;
    }
    if (file.size() > MaximumFileSize) {
        qWarning().noquote() << Tag << "Rating threshold file" << path << "refused: it holds"
                             << file.size() << "bytes, more than a threshold file can";
        return false;
    }
    QList<RatingThresholds> thresholds;
    QString error;
    if (!RatingThresholdFile::read(file.readAll(), &thresholds, &error)) {
        qWarning().noquote() << Tag << "Rating threshold file" << path << "refused:" << error;
        return false;
    }
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // The file's thresholds replace the stored ones in one write of the configuration.
    const GlobalConfiguration::WriteBatch batch(configuration);
    // Clears the old state first, so that thresholds of types the file does not list do not
    // survive the import.
    configuration->resetEvaluationClasses();
    for (const RatingThresholds& entry : qAsConst(thresholds)) {
        // The lower level is stored as the point at x = 0 and the upper one at x = 1, the same
        // form in which a box saves and reads its pair. The last argument selects aged (true) or
        // new (false) equipment.
        configuration->setEvaluationClasses(
            entry.scope, {QPointF(0.0, entry.agedLower), QPointF(1.0, entry.agedUpper)}, true);
        configuration->setEvaluationClasses(
            entry.scope, {QPointF(0.0, entry.newLower), QPointF(1.0, entry.newUpper)}, false);
    }
    // Clicked while the batch is still open, so factory pairs that the boxes store for missing
    // lists become part of the same write.
    m_ui->resetClassificationsButton->click();
    return true;
}

void EvaluationThresholdSettings::onExportClicked()
{
    FileDialog dialog(FileDialog::Save, this);
    dialog.setWindowTitle(tr("Export rating thresholds"));
    dialog.selectFile(tr("Rating Thresholds"));
    dialog.setNameFilter(tr("%1 (*.rat)").arg(tr("Rating Thresholds")));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = dialog.selectedFile(true);
    if (!path.isEmpty())
        exportFile(path);
}

bool EvaluationThresholdSettings::exportFile(const QString& path) const
{
    QList<RatingThresholds> thresholds;
    // The getters return the values last loaded or saved, not the slider positions, so edits that
    // are not saved yet are left out of the file.
    for (const EvaluationThresholdEntry& entry : m_entries) {
        const EvaluationThresholdBox* box = entry.box;
        thresholds.append(
            {entry.scope, box->agedLower(), box->agedUpper(), box->newLower(), box->newUpper()});
    }
    const QByteArray text = RatingThresholdFile::write(thresholds);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If opening,
    // writing or committing fails, an existing file at the path keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qWarning().noquote() << Tag << "Rating thresholds could not be exported to" << path << ":"
                             << file.errorString();
        return false;
    }
    return true;
}

bool EvaluationThresholdSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->scrollAreaWidgetContents && event->type() == QEvent::Resize) {
        const QScrollArea* area = m_ui->frameClassification;
        // When the contents are taller than the visible area, they leave half the scroll bar's
        // width free on the right. With a bar of 16 pixels, an area of 300 and contents of 400,
        // the margin is 8; with contents of 250 it is 0.
        const int right = area->height() < m_ui->scrollAreaWidgetContents->sizeHint().height()
                              ? area->verticalScrollBar()->width() / 2
                              : 0;
        QMargins margins = m_ui->scrollAreaWidgetContentsLayout->contentsMargins();
        margins.setRight(right);
        m_ui->scrollAreaWidgetContentsLayout->setContentsMargins(margins);
    }
    // The resize is only observed; passing it on lets the contents handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void EvaluationThresholdSettings::retranslateUi()
{
    m_ui->retranslateUi(this);
    // Comes after the form's texts, so that these cannot replace the sentence with the limit
    // filled in.
    updateDeviationDescription();
}

void EvaluationThresholdSettings::onDeviationChanged(double value)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Skips values that differ only by floating point noise, which would otherwise cause a
    // needless rebuild of the location maps.
    if (sameValue(value, configuration->deviationRange()))
        return;
    configuration->setDeviationRange(value);
    // The new range is stored first, so it is already in place while the maps are rebuilt. Without
    // a cable manager, storing it is all there is to do.
    if (CableManager* cables = CoreContext::instance()->cableManager())
        cables->rebuildLocationMaps();
}

void EvaluationThresholdSettings::onEvaluationModelSelectionChanged()
{
    // The signal carries no value; the widget updates its model before it emits, so model() is
    // already the new choice.
    GlobalConfiguration::instance()->setEventSelectionModel(
        m_ui->evaluationModelSelection->model());
}

void EvaluationThresholdSettings::onRatingVoltageNewChanged(double value)
{
    GlobalConfiguration::instance()->setNewCableU0Factor(value);
}

void EvaluationThresholdSettings::onRatingVoltageOldChanged(double value)
{
    GlobalConfiguration::instance()->setOldCableU0Factor(value);
}
