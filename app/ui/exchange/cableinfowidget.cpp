/*
 * Shows one cable of an import in editable fields and judges whether its data is complete.
 * setCable and setCableNode come first, then setImportMode, which reads both, fills the fields and
 * does nothing when called again with the same mode. Typed text goes through the cable view model
 * or straight into the stations; completeChanged then drops the cached answer of isComplete and
 * tells the page. Whether the import differs from the stored cable is kept in m_differs and
 * decides if a choice between two versions is offered. The static methods answer the same
 * questions from a cable without a widget.
 */
#include "ui/exchange/cableinfowidget.h"

#include "ui_cableinfowidget.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/cablevalidator.h"
#include "cables/station.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "core/corecontext.h"
#include "core/unitconverter.h"
#include "exchange/cablenode.h"
#include "exchange/dataimporter.h"
#include "ui/cables/cabledetailsdialog.h"

#include <QLocale>

namespace {

// The version's text with its day in brackets; a version without a time reads as it is.
QString withDate(const QString& text, const QDateTime& time)
{
    if (!time.isValid())
        return text;
    // The day is that of the local time zone: 23:30 UTC on the 4th reads as the 5th where the
    // clock is two hours ahead.
    return text + QStringLiteral(" (") +
           QLocale::system().toString(time.toLocalTime().date(), QLocale::ShortFormat) +
           QLatin1Char(')');
}

} // namespace

CableInfoWidget::CableInfoWidget(DataImporter* importer, QWidget* parent)
    : QWidget(parent)
    , m_form(std::make_unique<Ui::CableInfoWidget>())
    , m_importer(importer)
{
    m_form->setupUi(this);
    m_cableModel = new CableViewModel(this);
    // Every change that may change the answer of isComplete is told by completeChanged; this
    // connection comes first, so that the page already reads the new answer.
    connect(this, &CableInfoWidget::completeChanged, this, [this] { m_complete = -1; });

    connect(m_cableModel, &CableViewModel::cableChanged, this, &CableInfoWidget::onCableChanged);
    connect(m_form->cablePreviewExistingButton, &QAbstractButton::clicked, this,
            &CableInfoWidget::onCablePreviewClicked);
    connect(m_form->cableNumberLineEdit, &QLineEdit::textChanged, m_cableModel,
            &CableViewModel::setCableNumber);
    connect(m_form->cableNumberLineEdit, &LineEdit::editingFinished, m_cableModel,
            &CableViewModel::setCableNumber);
    // The voltage runs in a ring: typed text becomes volts peak, a signal hands it to the model,
    // and the model's own signal comes back to the qreal overload. m_takingTypedVoltage keeps that
    // return from rewriting the field.
    connect(m_form->operationVoltageLineEdit, &QLineEdit::textChanged, this,
            QOverload<const QString&>::of(&CableInfoWidget::onOperationVoltageChanged));
    connect(m_cableModel, &CableViewModel::operationVoltageChanged, this,
            QOverload<qreal>::of(&CableInfoWidget::onOperationVoltageChanged));
    connect(this, &CableInfoWidget::operationVoltageChanged, m_cableModel,
            &CableViewModel::setOperationVoltage);
    connect(m_form->cityALineEdit, &LineEdit::editingFinished, this,
            &CableInfoWidget::onCityAChanged);
    connect(m_form->cityBLineEdit, &LineEdit::editingFinished, this,
            &CableInfoWidget::onCityBChanged);
    connect(m_form->stationALocationLineEdit, &LineEdit::editingFinished, this,
            &CableInfoWidget::onStationAChanged);
    connect(m_form->stationBLocationLineEdit, &LineEdit::editingFinished, this,
            &CableInfoWidget::onStationBChanged);
    connect(m_form->importVersionButton, &QAbstractButton::clicked, this,
            &CableInfoWidget::onOverwriteChanged);
    connect(m_form->localVersionButton, &QAbstractButton::clicked, this,
            &CableInfoWidget::onOverwriteChanged);
    // Made after the model's connections above, so the model has been given the new number and
    // voltage by the time completeChanged goes out.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(m_form->cableNumberLineEdit),
                            static_cast<QLineEdit*>(m_form->operationVoltageLineEdit),
                            static_cast<QLineEdit*>(m_form->stationALocationLineEdit),
                            static_cast<QLineEdit*>(m_form->stationBLocationLineEdit),
                            static_cast<QLineEdit*>(m_form->cityALineEdit),
                            static_cast<QLineEdit*>(m_form->cityBLineEdit)})
        connect(edit, &QLineEdit::textChanged, this, &CableInfoWidget::completeChanged);
    applyValidators();
    connect(m_form->doImportCheckbox, &QAbstractButton::toggled, this,
            &CableInfoWidget::onImportToggled);

    m_form->cableNumberEmptyFrame->hide();
    m_form->cableFoundFrame->hide();
}

CableInfoWidget::~CableInfoWidget() = default;

void CableInfoWidget::applyValidators()
{
    const auto apply = [](LineEdit* edit, QValidator* validator) {
        // A read-only field gets no validator, so this has to run again after the read-only state
        // changes, as setImportMode does.
        edit->setValidator(edit->isReadOnly() ? nullptr : validator);
    };
    apply(m_form->cableNumberLineEdit, m_cableModel->cableNumberValidator());
    apply(m_form->stationALocationLineEdit, m_cableModel->locationValidator());
    apply(m_form->stationBLocationLineEdit, m_cableModel->locationValidator());
    apply(m_form->cityALineEdit, m_cableModel->locationValidator());
    apply(m_form->cityBLineEdit, m_cableModel->locationValidator());
    apply(m_form->operationVoltageLineEdit, m_cableModel->operationVoltageValidator());
}

void CableInfoWidget::setCable(Cable* cable)
{
    m_cableModel->setCable(cable, false);
    if (cable)
        setObjectName(cable->id().toString());
    updateDiffers();
    emit completeChanged();
}

// m_differs is not worked out anew here; that waits for setCable, setImportMode or a change of the
// cable.
void CableInfoWidget::setCableNode(const QSharedPointer<CableNode>& node)
{
    if (node != m_node)
        m_node = node;
}

void CableInfoWidget::updateDiffers()
{
    m_differs = differsFromDatabase();
    if (m_differs && m_node)
        m_compareId = m_node->uuid();
}

bool CableInfoWidget::differsFromDatabase() const
{
    return cableDiffers(m_cableModel->cable(), m_importer, m_node);
}

bool CableInfoWidget::cableDiffers(const Cable* cable, DataImporter* importer,
                                   const QSharedPointer<CableNode>& node)
{
    // A true answer therefore implies a node with the cable's own id, which setImportMode relies
    // on when it reads the node's record.
    if (!cable || !importer || !node || node->uuid() != cable->id())
        return false;
    // A cable has to be stored already to differ from the database; one that is unknown there or
    // still new does not.
    if (!CoreContext::instance()->cableManager()->containsCable(cable->id()) || cable->isNew())
        return false;
    // Either test is enough to accept the segments, and isSameCable is asked only if the structure
    // is not compatible. With accepted segments, unequal ratings still make the cable differ.
    const bool segmentsDiffer =
        !importer->hasCompatibleStructure(node) && !importer->isSameCable(node);
    return segmentsDiffer || !importer->ratingsEqual(node);
}

bool CableInfoWidget::isCableComplete(Cable* cable, ImportMode mode)
{
    // Asked before the cable, as in isComplete: a referenced cable counts as complete even when
    // there is none to look at.
    if (mode == Referenced)
        return true;
    if (!cable)
        return false;
    // The fields' own rules (0 voltage, 1 location, 3 number), on the texts setImportMode puts
    // into them.
    constexpr int VoltageRule = 0;
    constexpr int LocationRule = 1;
    constexpr int NumberRule = 3;
    CableValidator validator;
    validator.setCable(cable);
    const Station* a = cable->stationA();
    const Station* b = cable->stationB();
    // A missing station enters as empty text and is judged by the location rule like an emptied
    // field.
    const std::pair<int, QString> fields[] = {{NumberRule, cable->cableNumber()},
                                              {VoltageRule, voltageText(cable->operationVoltage())},
                                              {LocationRule, a ? a->name() : QString()},
                                              {LocationRule, b ? b->name() : QString()},
                                              {LocationRule, a ? a->city() : QString()},
                                              {LocationRule, b ? b->city() : QString()}};
    for (const auto& field : fields) {
        QString text = field.second;
        int position = text.size();
        // An intermediate result, which a QValidator gives for text that could still become valid,
        // counts as incomplete.
        if (validator.validateField(text, position, field.first) != QValidator::Acceptable)
            return false;
    }
    return true;
}

QString CableInfoWidget::voltageText(qreal operationVoltage)
{
    // From volts peak to volts rms, then to kV with two decimals in the default locale: 12200 V
    // rms gives "12.20" where the decimal sign is a point.
    return QLocale().toString(UnitConverter::peakToRms(operationVoltage) / 1000.0, 'f', 2);
}

void CableInfoWidget::setImportMode(ImportMode mode)
{
    if (mode == m_mode)
        return;
    // Set before the check box, because its toggled signal runs onImportToggled at once and that
    // method asks for the mode.
    m_mode = mode;
    m_form->doImportCheckbox->setChecked(mode == Imported || mode == ReplaceNeeded);
    // Read back by hand: toggled stays silent if the box already had that state, and
    // onImportToggled returns early for Referenced.
    m_importChecked = m_form->doImportCheckbox->isChecked();

    Cable* cable = m_cableModel->cable();
    if (!cable)
        return;
    updateDiffers();
    const bool replace = m_importChecked && m_differs && mode == ReplaceNeeded;
    const bool readOnly = mode == Referenced;
    for (QLineEdit* edit : {static_cast<QLineEdit*>(m_form->cableNumberLineEdit),
                            static_cast<QLineEdit*>(m_form->operationVoltageLineEdit),
                            static_cast<QLineEdit*>(m_form->stationALocationLineEdit),
                            static_cast<QLineEdit*>(m_form->stationBLocationLineEdit),
                            static_cast<QLineEdit*>(m_form->cityALineEdit),
                            static_cast<QLineEdit*>(m_form->cityBLineEdit)})
        edit->setReadOnly(readOnly);
    m_form->doImportCheckbox->setVisible(!readOnly);
    m_form->cableFoundFrame->setVisible(readOnly);
    m_form->cablePreviewExistingButton->setVisible(!readOnly);
    m_form->cableNumberEmptyFrame->setVisible(cable->cableNumber().isEmpty());
    m_form->replaceNeededFrame->setVisible(replace);
    m_compareId = m_node ? m_node->uuid() : cable->id();
    if (replace) {
        m_form->importVersionButton->setText(
            withDate(m_form->importVersionButton->text(), m_node->record().lastModified));
        m_form->localVersionButton->setText(
            withDate(m_form->localVersionButton->text(), cable->lastModified()));
        // The import's version is the choice to start with. setChecked doesn't emit clicked, so
        // overwriteToggled is not sent.
        m_form->importVersionButton->setChecked(true);
    }
    // The voltage field is left out here; its text is set by onOperationVoltageChanged when the
    // model reports a voltage.
    m_form->cableNumberLineEdit->setText(cable->cableNumber());
    if (const Station* station = cable->stationA()) {
        m_form->stationALocationLineEdit->setText(station->name());
        m_form->cityALineEdit->setText(station->city());
    }
    if (const Station* station = cable->stationB()) {
        m_form->stationBLocationLineEdit->setText(station->name());
        m_form->cityBLineEdit->setText(station->city());
    }
    applyValidators();
    emit completeChanged();
}

// The change passes through the box's toggled signal to onImportToggled and so has the same
// effects as the operator's own click.
void CableInfoWidget::setImportChecked(bool checked)
{
    if (m_form->doImportCheckbox->isChecked() != checked)
        m_form->doImportCheckbox->setChecked(checked);
}

bool CableInfoWidget::isImportVersionChosen() const
{
    return m_form->importVersionButton->isChecked();
}

bool CableInfoWidget::isComplete() const
{
    if (m_mode == Referenced)
        return true;
    if (!m_cableModel->cable())
        return false;
    if (m_complete < 0) {
        // Each field judges its text as it changes (and frames it); the answer is what the
        // fields show.
        bool complete = true;
        for (LineEdit* edit : {m_form->cableNumberLineEdit, m_form->operationVoltageLineEdit,
                               m_form->stationALocationLineEdit, m_form->stationBLocationLineEdit,
                               m_form->cityALineEdit, m_form->cityBLineEdit}) {
            const QVariant shown = edit->property("validInput");
            // The field's answer stands left of &&, so a field without a shown state is still
            // checked after an earlier one has failed.
            complete = (shown.isValid() ? shown.toBool() : edit->updateValidInput()) && complete;
        }
        m_complete = complete ? 1 : 0;
    }
    return m_complete == 1;
}

QString CableInfoWidget::cableNumberText() const
{
    return m_form->cableNumberLineEdit->text();
}

void CableInfoWidget::checkCableNumber()
{
    m_form->cableNumberLineEdit->updateValidInput();
    // The cached answer is dropped without a signal, so whoever calls this has to ask isComplete
    // again.
    m_complete = -1;
}

bool CableInfoWidget::isCableNumberEmpty() const
{
    const Cable* cable = m_cableModel->cable();
    return !cable || cable->cableNumber().isEmpty();
}

void CableInfoWidget::onImportToggled(bool import)
{
    if (m_mode == Referenced)
        return;
    m_importChecked = import;
    m_form->infoFrame->setEnabled(import);
    m_form->replaceNeededFrame->setVisible(import && m_differs && m_mode == ReplaceNeeded);
    // Sent first, so that the cached answer is gone when listeners of importToggled ask
    // isComplete.
    emit completeChanged();
    emit importToggled(import);
}

void CableInfoWidget::onOverwriteChanged()
{
    emit overwriteToggled();
}

void CableInfoWidget::onCableChanged()
{
    updateDiffers();
    emit completeChanged();
}

void CableInfoWidget::onOperationVoltageChanged(qreal operationVoltage)
{
    // The field shows kV rms; the cable keeps volts peak. A value that comes back from the
    // operator's own typing leaves the text alone, so "12.2" is not rewritten under the cursor.
    if (!m_takingTypedVoltage) {
        // Shown, not typed: the rounded text must not become the cable's voltage.
        {
            // Without the blocker a cable at 12.3456 kV rms would be read back from the field as
            // 12.35 kV.
            const QSignalBlocker blocker(m_form->operationVoltageLineEdit);
            m_form->operationVoltageLineEdit->setText(voltageText(operationVoltage));
        }
        // Signals were blocked during setText, so the field is told of its new text directly.
        m_form->operationVoltageLineEdit->onTextChanged();
    }
    emit completeChanged();
}

void CableInfoWidget::onOperationVoltageChanged(const QString& voltageString)
{
    bool ok = false;
    double value = QLocale().toDouble(voltageString, &ok);
    // Text that is no number, the empty field included, counts as 0 V.
    if (!ok)
        value = 0.0;
    // The flag covers the emit alone: a voltage the model reports during it is the echo of the
    // typing, while later changes must reach the field again.
    m_takingTypedVoltage = true;
    emit operationVoltageChanged(UnitConverter::rmsToPeak(value) * 1000.0);
    m_takingTypedVoltage = false;
    emit completeChanged();
}

void CableInfoWidget::editStation(bool endA, void (Station::*setter)(const QString&),
                                  const QString& text)
{
    Cable* cable = m_cableModel->cable();
    // Without a cable or a station at that end the text is dropped, but completeChanged still goes
    // out.
    if (Station* station = cable ? (endA ? cable->stationA() : cable->stationB()) : nullptr)
        (station->*setter)(text);
    emit completeChanged();
}

void CableInfoWidget::onStationAChanged(const QString& newLocation)
{
    editStation(true, &Station::setName, newLocation);
}

void CableInfoWidget::onStationBChanged(const QString& newLocation)
{
    editStation(false, &Station::setName, newLocation);
}

void CableInfoWidget::onCityAChanged(const QString& newCity)
{
    editStation(true, &Station::setCity, newCity);
}

void CableInfoWidget::onCityBChanged(const QString& newCity)
{
    editStation(false, &Station::setCity, newCity);
}

void CableInfoWidget::onCablePreviewClicked()
{
    const Cable* cable = m_cableModel->cable();
    if (!cable)
        return;
    CableDetailsDialog dialog;
    dialog.setViewOnly(true);
    // A differing cable is shown for comparison, with m_compareId naming the import's side;
    // otherwise it is shown alone.
    if (m_differs) {
        dialog.setCableId(cable->id(), tr("In Database"));
        dialog.setCableIdToCompare(m_compareId, tr("From import file"));
    } else {
        dialog.setCableId(cable->id(), QString());
    }
    dialog.exec();
}
