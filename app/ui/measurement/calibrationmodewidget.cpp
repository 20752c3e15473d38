/*
 * Keeps one line edit in step with two stored values, a length and a v/2, of which the calibration
 * mode picks the one shown. Values from the view model arrive through the setters and are
 * formatted by showValue; typed text is validated, parsed, converted to metres or m/s and sent out
 * as a signal, which the bound view model takes up. The text last shown is remembered, so that a
 * start check can tell typed input from a mirrored value. Binding a view model connects both
 * directions, and binding another one cuts them first.
 */
#include "ui/measurement/calibrationmodewidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/comboindexofvalue.h"
#include "ui/kit/inputmessage.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/radiobutton.h"
#include "viewmodels/calibrationviewmodel.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QListView>
#include <QLocale>
#include <QVBoxLayout>

#include <limits>

#include <qxtlogger.h>

namespace {

// The mode numbers exchanged with the view model. m_mode starts at 0, which is neither, so the
// first call with one of these runs in full.
constexpr int ByLength = 2;
constexpr int ByVelocity = 3;
// v/2 in m/µs from v in m/s.
constexpr double HalfVelocityFactor = 5e-7;

QFrame* horizontalLine(QWidget* parent, const QString& name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

CalibrationModeWidget::CalibrationModeWidget(QWidget* parent)
    : BaseSidebarWidget(parent)
    , m_ui(new Ui)
{
    setupUi();
    ComboBox* combo = m_ui->chargeComboBox;
    combo->setView(new QListView(combo));
    combo->clear();
    const auto charges = GlobalConfiguration::nominalChargeTexts();
    // The combo is filled before its signal is connected: the first item added to an empty combo
    // becomes current, and that would count as a charge chosen by the operator. The charge travels
    // as item data, the text is only for display.
    for (const auto& entry : charges)
        combo->addItem(entry.first, entry.second);
    // The toggled signals are not connected yet, so this neither sets m_mode nor emits
    // calibrationModeChanged.
    m_ui->radioLength->setChecked(true);
    setTitle(tr("Calibration Setup"));

    // The limits apply to the number as typed, in display units, and are the same for length and
    // v/2: at least 1.0, one decimal, no upper limit, no exponent. With a decimal point, 12.5 is
    // acceptable, while 12.55 and 1e3 are not.
    auto* validator = new QDoubleValidator(this);
    validator->setBottom(1.0);
    validator->setTop(std::numeric_limits<double>::infinity());
    validator->setDecimals(1);
    validator->setNotation(QDoubleValidator::StandardNotation);
    m_ui->editCalibrationValue->setValidator(validator);

    // The check box is joined straight to the panel's own signal, so no slot or stored flag is
    // involved.
    connect(m_ui->distanceCursorCheckbox, &QCheckBox::toggled, this,
            &CalibrationModeWidget::showDistanceCursor);
    connect(m_ui->editCalibrationValue, &QLineEdit::editingFinished, this,
            &CalibrationModeWidget::onEditCalibrationValueEditingFinished);
    connect(m_ui->radioLength, &QRadioButton::toggled, this,
            &CalibrationModeWidget::onRadioLengthToggled);
    connect(m_ui->radioVelocity, &QRadioButton::toggled, this,
            &CalibrationModeWidget::onRadioVelocityToggled);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CalibrationModeWidget::onChargeComboBoxCurrentIndexChanged);
}

CalibrationModeWidget::~CalibrationModeWidget()
{
    delete m_ui;
}

void CalibrationModeWidget::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CalibrationModeWidget"));
    resize(254, 157);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The controls belong to the base class's content widget, not to the panel itself.
    QWidget* content = contentWidget();
    m_ui->verticalLayout = new QVBoxLayout(content);
    m_ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_ui->verticalLayout->setContentsMargins(4, 4, 4, 4);
    m_ui->gridLayout = new QGridLayout();
    m_ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));

    m_ui->radioLength = new RadioButton(content);
    m_ui->radioLength->setObjectName(QStringLiteral("radioLength"));
    m_ui->radioLength->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_ui->radioLength->setChecked(true);
    m_ui->radioVelocity = new RadioButton(content);
    m_ui->radioVelocity->setObjectName(QStringLiteral("radioVelocity"));
    m_ui->radioVelocity->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_ui->groupCalibrationMode = new QButtonGroup(this);
    m_ui->groupCalibrationMode->setObjectName(QStringLiteral("groupCalibrationMode"));
    m_ui->groupCalibrationMode->setExclusive(true);
    m_ui->groupCalibrationMode->addButton(m_ui->radioLength);
    m_ui->groupCalibrationMode->addButton(m_ui->radioVelocity);
    m_ui->gridLayout->addWidget(m_ui->radioLength, 0, 0);
    m_ui->gridLayout->addWidget(m_ui->radioVelocity, 0, 1);
    m_ui->line = horizontalLine(content, QStringLiteral("line"));
    m_ui->gridLayout->addWidget(m_ui->line, 1, 0, 1, 2);

    m_ui->labelCalibrationType = new Label(content);
    m_ui->labelCalibrationType->setObjectName(QStringLiteral("labelCalibrationType"));
    m_ui->labelCalibrationType->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_ui->gridLayout->addWidget(m_ui->labelCalibrationType, 2, 0);
    m_ui->editCalibrationValue = new LineEdit(content);
    m_ui->editCalibrationValue->setObjectName(QStringLiteral("editCalibrationValue"));
    m_ui->editCalibrationValue->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_ui->gridLayout->addWidget(m_ui->editCalibrationValue, 2, 1);

    m_ui->label_5 = new Label(content);
    m_ui->label_5->setObjectName(QStringLiteral("label_5"));
    m_ui->label_5->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_ui->gridLayout->addWidget(m_ui->label_5, 3, 0);
    m_ui->chargeComboBox = new ComboBox(content);
    m_ui->chargeComboBox->setObjectName(QStringLiteral("chargeComboBox"));
    // The width is taken from the items at the first show, so they have to be in the combo by
    // then; the constructor adds them right after this method.
    m_ui->chargeComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    m_ui->gridLayout->addWidget(m_ui->chargeComboBox, 3, 1);
    m_ui->line_2 = horizontalLine(content, QStringLiteral("line_2"));
    m_ui->gridLayout->addWidget(m_ui->line_2, 4, 0, 1, 2);

    m_ui->distanceCursorCheckbox = new CheckBox(content);
    m_ui->distanceCursorCheckbox->setObjectName(QStringLiteral("distanceCursorCheckbox"));
    m_ui->gridLayout->addWidget(m_ui->distanceCursorCheckbox, 5, 0, 1, 2);
    m_ui->verticalLayout->addLayout(m_ui->gridLayout);

    m_ui->radioLength->setText(tr("Length"));
    m_ui->radioVelocity->setText(tr("v/2"));
    // Starting texts only: setCalibrationMode replaces the caption and showValue the number.
    m_ui->labelCalibrationType->setText(tr("v/2 [m/µs]"));
    m_ui->editCalibrationValue->setText(QStringLiteral("0"));
    m_ui->label_5->setText(tr("Charge"));
    m_ui->distanceCursorCheckbox->setText(tr("Show Distance Cursor"));
}

// Reached both from the radio buttons and from the view model's signal. A mode already in force
// returns without a signal, and any mode other than ByLength gets the v/2 caption.
void CalibrationModeWidget::setCalibrationMode(int mode)
{
    if (mode == m_mode)
        return;
    GlobalConfiguration* config = GlobalConfiguration::instance();
    if (mode == ByLength)
        m_ui->labelCalibrationType->setText(tr("Length") + QStringLiteral(" [") +
                                            config->lengthUnitText() + QStringLiteral("]"));
    else
        m_ui->labelCalibrationType->setText(tr("v/2") + QStringLiteral(" [") +
                                            config->velocityUnitText() + QStringLiteral("]"));
    // An exclusive group never unchecks its last button; any other mode leaves both unchecked.
    m_ui->groupCalibrationMode->setExclusive(false);
    // Mode 2 gives true and false, mode 3 false and true. When the operator clicked, the buttons
    // already stand this way and nothing toggles.
    m_ui->radioLength->setChecked(mode == ByLength);
    m_ui->radioVelocity->setChecked(mode == ByVelocity);
    m_ui->groupCalibrationMode->setExclusive(true);
    m_mode = mode;
    // The line edit mirrors the value of the mode now chosen: the other mode's value left in it
    // would be taken for this one's on the next entry.
    if (mode == ByLength)
        showValue(m_length);
    else if (mode == ByVelocity)
        showValue(m_halfVelocity);
    // Sent last, so that a receiver asking calibrationMode() or reading the field finds the new
    // mode and its value.
    emit calibrationModeChanged(mode);
}

void CalibrationModeWidget::onRadioLengthToggled(bool checked)
{
    // Choosing one button also sends toggled(false) from the other; acting on that would switch
    // the mode back.
    if (checked)
        setCalibrationMode(ByLength);
}

void CalibrationModeWidget::onRadioVelocityToggled(bool checked)
{
    if (checked)
        setCalibrationMode(ByVelocity);
}

// Serves both values: v/2 in m/µs scales with the length unit just as metres do, so one conversion
// fits. Setting the text from code does not emit editingFinished, so showing a value sends none
// back.
void CalibrationModeWidget::showValue(double value)
{
    const QLocale locale(GlobalConfiguration::instance()->locale());
    QString text =
        locale.toString(GlobalConfiguration::instance()->metersToDisplayLength(value), 'f', 1);
    // With separators an English locale would show 1234.5 as 1,234.5; without them the field holds
    // plain 1234.5.
    text.remove(locale.groupSeparator());
    m_shownText = text;
    m_ui->editCalibrationValue->setText(text);
}

// The length is stored in either mode but shown only while length is chosen; otherwise it appears
// when setCalibrationMode switches to it. Showing it replaces whatever was typed.
void CalibrationModeWidget::setLength(double length)
{
    m_length = length;
    if (m_ui->radioLength->isChecked())
        showValue(m_length);
}

void CalibrationModeWidget::setVelocity(double velocity)
{
    // Takes the full v and keeps half of it: 170000000 m/s times 5e-7 is 85 m/µs.
    m_halfVelocity = velocity * HalfVelocityFactor;
    if (m_ui->radioVelocity->isChecked())
        showValue(m_halfVelocity);
}

bool CalibrationModeWidget::checkValueForStart()
{
    // The comparison comes first and skips validation when it matches, so a mirrored length of 0.0
    // passes although the validator's lower limit is 1.0.
    LineEdit* field = m_ui->editCalibrationValue;
    // What the measurement holds is what it starts with; only what the operator typed is
    // checked.
    if (field->text() == m_shownText || field->updateValidInput())
        return true;
    field->setFocus(Qt::OtherFocusReason);
    InputMessage* message = InputMessage::of(field);
    message->show();
    const QString name = m_ui->radioLength->isChecked() ? tr("length") : tr("v/2");
    //: %1 - "length" or "v/2", %2 - what the field holds, %3 - what is wrong with it
    qxtLog->warning(QStringLiteral("[UI]"),
                    tr("Calibration not started: the %1 \"%2\" is not valid. %3.")
                        .arg(name, field->text(), message->text()));
    return false;
}

void CalibrationModeWidget::onEditCalibrationValueEditingFinished()
{
    // A value the field does not take stays as typed, framed red, and changes nothing.
    if (!m_ui->editCalibrationValue->updateValidInput())
        return;
    const QString text = m_ui->editCalibrationValue->text();
    bool ok = false;
    // The default locale is tried first, so 12,5 is read as 12.5 where the comma is the decimal
    // sign. The second attempt reads C notation, with a point.
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = text.toDouble(&ok);
    if (!ok)
        return;
    // The inverse of showValue and setVelocity. A v/2 of 85 in metric units gives 85 / 5e-7 =
    // 170000000 m/s, the full velocity. The stored m_length and m_halfVelocity stay as they are
    // until a setter is called.
    GlobalConfiguration* config = GlobalConfiguration::instance();
    if (m_ui->radioLength->isChecked())
        emit lengthChanged(config->displayLengthToMeters(value));
    else
        emit velocityChanged(config->displayLengthToMeters(value / HalfVelocityFactor));
}

// A change of index also runs the combo's slot, so nominalChargeChanged can go out here just as
// after a choice by the operator.
void CalibrationModeWidget::setNominalCharge(double charge)
{
    m_ui->chargeComboBox->setCurrentIndex(comboIndexOfValue(m_ui->chargeComboBox, charge));
}

void CalibrationModeWidget::onChargeComboBoxCurrentIndexChanged(int index)
{
    // An index of -1, as in a combo without a selection, yields an invalid variant; the conversion
    // fails and no charge is sent.
    bool ok = false;
    const double charge = m_ui->chargeComboBox->itemData(index).toDouble(&ok);
    if (ok)
        emit nominalChargeChanged(charge);
}

void CalibrationModeWidget::setViewModel(CalibrationViewModel* viewModel)
{
    if (viewModel == m_viewModel)
        return;
    // Only the connections made for the previous view model are cut, in both directions; those
    // other objects made to this panel stay.
    for (const QMetaObject::Connection& connection : qAsConst(m_viewModelConnections))
        disconnect(connection);
    m_viewModelConnections.clear();
    m_viewModel = viewModel;
    if (!viewModel) {
        // The old connections are already gone, so this reset does not write a charge into the
        // view model just released.
        setNominalCharge(0.0);
        return;
    }
    m_viewModelConnections << connect(viewModel, &CalibrationViewModel::cableLengthChanged, this,
                                      &CalibrationModeWidget::setLength)
                           << connect(viewModel, &CalibrationViewModel::cableVelocityChanged, this,
                                      &CalibrationModeWidget::setVelocity)
                           << connect(viewModel, &CalibrationViewModel::calibrationModeChanged,
                                      this, &CalibrationModeWidget::setCalibrationMode)
                           << connect(viewModel, &CalibrationViewModel::nominalChargeChanged, this,
                                      &CalibrationModeWidget::setNominalCharge)
                           << connect(this, &CalibrationModeWidget::lengthChanged, viewModel,
                                      &CalibrationViewModel::setCableLength)
                           << connect(this, &CalibrationModeWidget::velocityChanged, viewModel,
                                      &CalibrationViewModel::setCableVelocity)
                           << connect(this, &CalibrationModeWidget::nominalChargeChanged, viewModel,
                                      &CalibrationViewModel::setNominalCharge);
    // Only the charge is read at binding. Length, velocity and mode come in when the view model
    // next signals them.
    setNominalCharge(viewModel->nominalCharge());
    // Repeats the check box state on every binding, so a receiver has to be connected before
    // setViewModel to get it.
    emit showDistanceCursor(m_ui->distanceCursorCheckbox->isChecked());
}
