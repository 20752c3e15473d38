/*
 * Lets the operator edit one cable and decides when the edits may be stored. The constructor
 * builds the widgets, creates the view models and binds both sides in setViewModel; setCable then
 * puts a cable behind those bindings. From there a changed field travels by signal to the cable
 * view model, and a model change travels back to the field, with unit conversion for the voltage
 * in between. Importance and installation date are instead read from their widgets in onApply.
 * onApply checks the input, saves through the task controller and closes only on success, while
 * onCancel has the controller cancel the cable first.
 */
#include "ui/cables/cableeditorwidget.h"

#include "cables/cable.h"
#include "cables/validator.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cabletypeviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cableeditorstationwidget.h"
#include "ui/cables/cableplan.h"
#include "ui/cables/cablesegmentlistwidget.h"
#include "ui/kit/basetabwidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/dateedit.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/inputmessage.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/sidebarmenu.h"
#include "ui/kit/sidebysidelayout.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>
#include <qxtlogger.h>

namespace {

// Item data role under which the rows of the type combo box carry their numeric cable type;
// Qt::UserRole is 256, so this is 257. The row number is not the type, so lookups go through this
// role, and the type model has to answer to the same one.
constexpr int TypeRole = Qt::UserRole + 1;

// The button is made without a parent, and the caller places it in a sidebar menu. A shortcut name
// with no configured key leaves the button without a shortcut. The configured text is parsed as
// NativeText, so it has to be in the notation of the platform.
PushButton* sidebarButton(const QString& text, const char* objectName, const QString& shortcutName,
                          const QString& whatsThis)
{
    auto* button = new PushButton(text);
    button->setObjectName(QString::fromLatin1(objectName));
    const QString shortcut = GlobalConfiguration::instance()->shortcut(shortcutName);
    if (!shortcut.isEmpty())
        button->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::NativeText));
    button->setWhatsThis(whatsThis);
    return button;
}

Label* fieldLabel(const QString& text, const char* objectName, QWidget* parent)
{
    auto* label = new Label(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

// Wraps a station editor in a raised panel. The station arrives without a parent and is handed to
// the frame here, so the frame deletes it together with itself.
QFrame* stationFrame(const char* objectName, CableEditorStationWidget* station, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(objectName));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(4, 4, 4, 4);
    station->setParent(frame);
    layout->addWidget(station);
    return frame;
}

} // namespace

// The order matters: connectSlotsByName finds widgets by object name, so setupUi must have named
// them, and setViewModel needs both the widgets and m_viewModel. The flag isNew changes nothing
// but the title; a new and a stored cable both arrive later through setCable.
CableEditorWidget::CableEditorWidget(bool isNew, QVBoxLayout* sidebarTop,
                                     QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                                     QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
{
    setupUi();
    // Connects on_typeComboBox_currentIndexChanged and on_operationVoltageSpinBox_editingFinished
    // to the widgets of those names. Renaming a widget in setupUi without its slot drops the
    // connection with no compile error.
    QMetaObject::connectSlotsByName(this);

    m_viewModel = new CableDetailViewModel(this);
    m_typeModel = new CableTypeViewModel(true, this);
    m_typeComboBox->setModel(m_typeModel);
    // m_viewModel is assigned before this call because setViewModel runs slots that reach the
    // cable through cable(), which reads the member and not the argument.
    setViewModel(m_viewModel);

    setTitle(isNew ? tr("New Cable") : tr("Edit Cable"));

    // Years always show with four digits, whatever the locale abbreviates.
    QString format = m_dateEdit->displayFormat();
    // A run of two or more y becomes a single yyyy: "dd.MM.yy" turns into "dd.MM.yyyy", and a
    // format that has four already stays as it is.
    format.replace(QRegularExpression(QStringLiteral("(y){2,}")), QStringLiteral("yyyy"));
    m_dateEdit->setDisplayFormat(format);

    m_cancelButton = sidebarButton(tr("Cancel"), "cancelButton", QStringLiteral("ShortcutExit"),
                                   tr("Close the dialog and drop all changes"));
    auto* topMenu = new SideBarMenu;
    topMenu->addWidget(m_cancelButton);
    addSidebarTopWidget(topMenu);
    m_applyButton = sidebarButton(tr("Apply"), "applyButton", QStringLiteral("ShortcutApply"),
                                  tr("Save the cable to database and close the dialog"));
    auto* bottomMenu = new SideBarMenu;
    bottomMenu->addWidget(m_applyButton);
    addSidebarBottomWidget(bottomMenu);
    // setViewModel emitted modelValidChanged before this button existed, so the first state is
    // fetched here and the connection below covers later changes.
    m_applyButton->setEnabled(m_viewModel->isValid());
    connect(this, &CableEditorWidget::modelValidChanged, m_applyButton, &QWidget::setEnabled);
    connect(m_applyButton, &QAbstractButton::clicked, this, &CableEditorWidget::onApply);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &CableEditorWidget::onCancel);

    m_stationA->setTitle(tr("Station A"));
    m_stationB->setTitle(tr("Station B"));
    // The picture fits into a square of 128 pixels with its proportions kept: 256 by 128 would
    // become 128 by 64.
    const QPixmap station = QPixmap(QStringLiteral(":/images/substation_default.png"))
                                .scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_stationA->setStationPixmap(station);
    m_stationB->setStationPixmap(station);

    m_tabWidget->setCurrentWidget(m_generalTab);
    m_segmentList->setEditable(true);

    // Preselects type 3 for a start. This runs after setViewModel, so a change of row already
    // reaches the cable view model through cableTypeIdChanged; a later setCable selects the type
    // of its own cable instead.
    for (int row = 0; row < m_typeComboBox->count(); ++row) {
        if (m_typeComboBox->itemData(row, TypeRole).toInt() == 3) {
            m_typeComboBox->setCurrentIndex(row);
            break;
        }
    }

    // The position in this list is the stored importance: Low is 0 and Very high is 3. Reordering
    // the entries or inserting one in the middle would change the meaning of saved cables. The
    // macro only marks the texts for translation; the lookup happens in the loop.
    for (const char* text :
         {QT_TRANSLATE_NOOP("Cable", "Low"), QT_TRANSLATE_NOOP("Cable", "Medium"),
          QT_TRANSLATE_NOOP("Cable", "High"), QT_TRANSLATE_NOOP("Cable", "Very high")})
        m_importanceComboBox->addItem(QCoreApplication::translate("Cable", text));
    // setViewModel set the importance while the list was still empty, which had no effect, so it
    // is set again now that the rows exist.
    if (Cable* current = cable())
        m_importanceComboBox->setCurrentIndex(current->importance());

    // The focus is set from the event loop, after construction has finished. With the edit as
    // context object the timer does not fire once the edit is gone.
    QTimer::singleShot(10, m_numberEdit, [this] { m_numberEdit->setFocus(); });

    connect(this, &CableEditorWidget::cableIdChanged, m_segmentList,
            &CableSegmentListWidget::onCableIdChanged);
    connect(m_voltageSpinBox, qOverload<double>(&DoubleSpinBox::editingFinished), this,
            &CableEditorWidget::onOperationVoltageSpinBoxChanged);
    // Plan and section list follow each other: a click in the plan selects the section in the
    // list, and a selection in the list is shown in the plan. Cutting is switched on from the
    // list, carried out in the plan and reported back to the list.
    connect(m_plan, &CablePlan::segmentClicked, m_segmentList,
            &CableSegmentListWidget::selectSegment);
    connect(m_plan, &CablePlan::segmentDblClicked, m_segmentList,
            &CableSegmentListWidget::onEditSegmentClicked);
    connect(m_plan, &CablePlan::segmentCut, m_segmentList, &CableSegmentListWidget::onSegmentCut);
    connect(m_segmentList, &CableSegmentListWidget::segmentSelected, m_plan,
            &CablePlan::onSelectSegment);
    connect(m_segmentList, &CableSegmentListWidget::cuttingModeChanged, m_plan,
            &CablePlan::setCuttingMode);

    // Only station A offers the synchronisation, because setViewModel connects its city signals to
    // station B and not the other way round.
    m_stationA->setCitySyncVisible(true);
    m_stationB->setCitySyncVisible(false);

    // Without evaluation the importance is hidden and the comment takes over its columns, 1 to 4
    // of row 6. The comment leaves the grid first so that it is not laid out in two cells. The
    // hidden combo box keeps the importance of the cable, and onApply still writes it back.
    if (!GlobalConfiguration::instance()->isEvaluationEnabled()) {
        m_formLayout->removeWidget(m_commentEdit);
        m_formLayout->addWidget(m_commentEdit, 6, 1, 1, 4);
        m_importanceLabel->hide();
        m_importanceComboBox->hide();
    }
}

// Builds and names the widgets and lays them out, without touching a view model, since none exists
// yet. The grid uses columns 0 and 2 for labels and 1 and 3 for fields; fields on the right span
// two columns. The constructor relies on the comment and importance being in row 6.
void CableEditorWidget::setupUi()
{
    QWidget* content = contentWidget();
    auto* form = new QWidget(content);
    form->setObjectName(QStringLiteral("CableEditorWidget"));
    form->resize(961, 402);
    // The form joins the box layout that the content widget already has; one is created only if
    // there is none.
    auto* contentLayout = qobject_cast<QBoxLayout*>(content->layout());
    if (!contentLayout)
        contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(form);

    auto* layout = new QVBoxLayout(form);
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);

    m_tabWidget = new BaseTabWidget(form);
    m_tabWidget->setObjectName(QStringLiteral("cableTabWidget"));
    m_tabWidget->setTabPosition(QTabWidget::South);
    layout->addWidget(m_tabWidget);

    m_generalTab = new QWidget;
    m_generalTab->setObjectName(QStringLiteral("generalTab"));
    auto* generalLayout = new QVBoxLayout(m_generalTab);
    auto* formWidget = new QWidget(m_generalTab);
    formWidget->setObjectName(QStringLiteral("formWidget"));
    m_formLayout = new QGridLayout(formWidget);
    m_formLayout->setObjectName(QStringLiteral("formWidgetLayout"));
    // Four columns share the page with the date and its "Unknown" box: at the largest font the
    // gaps give the room.
    m_formLayout->setHorizontalSpacing(8);
    m_formLayout->setVerticalSpacing(6);
    m_formLayout->setContentsMargins(4, 4, 4, 4);
    // Both field columns share the room, so that the date beside "Unknown" shows its year.
    m_formLayout->setColumnStretch(1, 1);
    m_formLayout->setColumnStretch(3, 1);

    Label* numberLabel = fieldLabel(tr("Cable Number"), "numberLabel", formWidget);
    QFont bold = numberLabel->font();
    bold.setWeight(QFont::Bold);
    numberLabel->setFont(bold);
    m_formLayout->addWidget(numberLabel, 0, 0);
    m_numberEdit = new LineEdit(formWidget);
    m_numberEdit->setObjectName(QStringLiteral("cableNumberLineEdit"));
    m_numberEdit->setMaxLength(128);
    m_formLayout->addWidget(m_numberEdit, 0, 1);
    Label* voltageLabel = fieldLabel(tr("Uo [kV rms]"), "operationVoltageLabel", formWidget);
    voltageLabel->setFont(bold);
    voltageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_formLayout->addWidget(voltageLabel, 0, 2);
    m_voltageSpinBox = new DoubleSpinBox(formWidget);
    m_voltageSpinBox->setObjectName(QStringLiteral("operationVoltageSpinBox"));
    m_voltageSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_voltageSpinBox->setSpecialValueText(QString());
    m_voltageSpinBox->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // Uo is entered in kilovolts rms with one decimal, from 0.0 to 1000.0. The slots for the
    // operation voltage convert between this and the unit of the model.
    m_voltageSpinBox->setDecimals(1);
    m_voltageSpinBox->setRange(0.0, 1000.0);
    m_voltageSpinBox->setSingleStep(0.1);
    m_voltageSpinBox->setValue(1.0);
    m_formLayout->addWidget(m_voltageSpinBox, 0, 3, 1, 2);

    m_formLayout->addWidget(fieldLabel(tr("Cable Type"), "typeLabel", formWidget), 1, 0);
    m_typeComboBox = new ComboBox(formWidget);
    m_typeComboBox->setObjectName(QStringLiteral("typeComboBox"));
    m_typeComboBox->setFrame(false);
    m_formLayout->addWidget(m_typeComboBox, 1, 1);
    Label* installationLabel = fieldLabel(tr("Installation Date"), "installationLabel", formWidget);
    installationLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_formLayout->addWidget(installationLabel, 1, 2);
    auto* dateRow = new QHBoxLayout;
    m_dateEdit = new DateEdit(formWidget);
    // No fixed minimum width: the edit's own hint holds the widest date at the font in use.
    m_dateEdit->setObjectName(QStringLiteral("dateEdit"));
    m_dateEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_dateEdit->setCalendarPopup(true);
    dateRow->addWidget(m_dateEdit, 1);
    m_dateUnknownBox = new CheckBox(tr("Unknown"), formWidget);
    m_dateUnknownBox->setObjectName(QStringLiteral("dateUnknownBox"));
    dateRow->addWidget(m_dateUnknownBox);
    m_formLayout->addLayout(dateRow, 1, 3, 1, 2);

    m_formLayout->addWidget(fieldLabel(tr("Comment"), "lengthLabel_2", formWidget), 6, 0);
    m_commentEdit = new LineEdit(formWidget);
    m_commentEdit->setObjectName(QStringLiteral("commentLineEdit"));
    m_commentEdit->setMaxLength(256);
    m_formLayout->addWidget(m_commentEdit, 6, 1);
    Label* importanceLabel = fieldLabel(tr("Importance"), "importanceLabel", formWidget);
    importanceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_importanceLabel = importanceLabel;
    m_formLayout->addWidget(importanceLabel, 6, 2);
    m_importanceComboBox = new ComboBox(formWidget);
    m_importanceComboBox->setObjectName(QStringLiteral("importanceComboBox"));
    m_formLayout->addWidget(m_importanceComboBox, 6, 3, 1, 2);
    generalLayout->addWidget(formWidget);

    auto* stations = new QWidget(m_generalTab);
    stations->setObjectName(QStringLiteral("stationsWidget"));
    // Side by side where both fit, one above the other at a font too large for that.
    auto* stationsLayout = new SideBySideLayout(stations);
    // The two halves need the whole width.
    stationsLayout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; stationFrame gives each of them its frame as parent.
    m_stationA = new CableEditorStationWidget;
    m_stationA->setObjectName(QStringLiteral("stationAWidget"));
    m_stationB = new CableEditorStationWidget;
    m_stationB->setObjectName(QStringLiteral("stationBWidget"));
    // Both halves equally wide, whichever of them shows the city synchronisation.
    stationsLayout->addWidget(stationFrame("stationAFrame", m_stationA, stations));
    stationsLayout->addWidget(stationFrame("stationBFrame", m_stationB, stations));
    generalLayout->addWidget(stations);
    m_tabWidget->addTab(m_generalTab, tr("General"));

    m_segmentTab = new QWidget;
    m_segmentTab->setObjectName(QStringLiteral("segmentTab"));
    auto* segmentLayout = new QVBoxLayout(m_segmentTab);
    segmentLayout->setSpacing(4);
    segmentLayout->setContentsMargins(4, 4, 4, 4);
    m_segmentList = new CableSegmentListWidget(m_segmentTab);
    m_segmentList->setObjectName(QStringLiteral("segmentList"));
    segmentLayout->addWidget(m_segmentList);
    m_tabWidget->addTab(m_segmentTab, tr("Sections"));

    m_plan = new CablePlan(form);
    m_plan->setObjectName(QStringLiteral("cablePlan"));
    layout->addWidget(m_plan);

    // Each call places its second widget after its first, so the pairs have to form one chain in
    // this order. A new field must be linked into both neighbouring pairs.
    setTabOrder(m_numberEdit, m_voltageSpinBox);
    setTabOrder(m_voltageSpinBox, m_typeComboBox);
    setTabOrder(m_typeComboBox, m_dateEdit);
    setTabOrder(m_dateEdit, m_dateUnknownBox);
    setTabOrder(m_dateUnknownBox, m_commentEdit);
    setTabOrder(m_commentEdit, m_stationA);
    setTabOrder(m_stationA, m_stationB);
    setTabOrder(m_stationB, m_tabWidget);
}

// The detail view model holds the cable, and everything here asks for it anew instead of keeping a
// pointer of its own. The result can be null, so callers check it.
Cable* CableEditorWidget::cable() const
{
    return m_viewModel ? m_viewModel->cable() : nullptr;
}

// The view model gets the cable before the type row moves, because a new row emits
// cableTypeIdChanged, and that type has to land in this cable and not in the previous one. Null is
// accepted: it gives type 0, the first importance and a null id.
void CableEditorWidget::setCable(Cable* cable)
{
    m_viewModel->setCable(cable, false);
    updateCableTypeSelection(cable);
    m_importanceComboBox->setCurrentIndex(cable ? cable->importance() : 0);
    // The segment list decides its phase column from the bound cable.
    emit cableIdChanged(cable ? cable->id() : QUuid());
}

// Binds the widgets to the model in both directions and then pushes the current values once, since
// a connection delivers only later changes. Null is ignored and leaves the existing bindings
// alone. The model must already be in m_viewModel, because slots called from here use cable().
void CableEditorWidget::setViewModel(CableDetailViewModel* model)
{
    if (!model)
        return;
    m_plan->setModel(model);
    m_plan->setUseSegmentDescriptionLabels(true);

    // Connections made through bind are remembered so that binding again first removes them;
    // otherwise each edit would be delivered twice. A new connection to the model belongs in bind
    // as well.
    for (const QMetaObject::Connection& binding : qAsConst(m_bindings))
        disconnect(binding);
    m_bindings.clear();

    CableViewModel* cableModel = model->cableViewModel();
    m_segmentList->setViewModel(model);
    m_stationA->setViewModel(model->stationAViewModel());
    m_stationB->setViewModel(model->stationBViewModel());

    auto bind = [this](QMetaObject::Connection connection) { m_bindings.append(connection); };

    // Switchgear and termination belong to the cable, so each station gets the pair for its own
    // end: A here, B below. Every pair is followed by a direct call that shows the present value.
    bind(connect(cableModel, &CableViewModel::switchgearAChanged, m_stationA,
                 &CableEditorStationWidget::onModelSwitchGearChanged));
    bind(connect(m_stationA, &CableEditorStationWidget::switchGearChanged, cableModel,
                 &CableViewModel::setSwitchgearA));
    m_stationA->onModelSwitchGearChanged(cableModel->switchgearA());
    bind(connect(cableModel, &CableViewModel::terminationAChanged, m_stationA,
                 &CableEditorStationWidget::onModelTerminatorChanged));
    bind(connect(m_stationA, &CableEditorStationWidget::terminatorChanged, cableModel,
                 &CableViewModel::setTerminationA));
    m_stationA->onModelTerminatorChanged(cableModel->terminationA());
    bind(connect(cableModel, &CableViewModel::switchgearBChanged, m_stationB,
                 &CableEditorStationWidget::onModelSwitchGearChanged));
    bind(connect(m_stationB, &CableEditorStationWidget::switchGearChanged, cableModel,
                 &CableViewModel::setSwitchgearB));
    m_stationB->onModelSwitchGearChanged(cableModel->switchgearB());
    bind(connect(cableModel, &CableViewModel::terminationBChanged, m_stationB,
                 &CableEditorStationWidget::onModelTerminatorChanged));
    bind(connect(m_stationB, &CableEditorStationWidget::terminatorChanged, cableModel,
                 &CableViewModel::setTerminationB));
    m_stationB->onModelTerminatorChanged(cableModel->terminationB());

    // Both signals of station A write its city into station B, one for an edit under
    // synchronisation and one for switching it on. A change of city in B comes back to
    // onCityChanged, which compares the two.
    if (StationViewModel* stationB = model->stationBViewModel()) {
        bind(connect(m_stationA, &CableEditorStationWidget::cityChangedSynced, stationB,
                     &StationViewModel::setCity));
        bind(connect(m_stationA, &CableEditorStationWidget::citySyncActivated, stationB,
                     &StationViewModel::setCity));
        bind(connect(stationB, &StationViewModel::cityChanged, this,
                     &CableEditorWidget::onCityChanged));
    }

    bind(connect(cableModel, &CableViewModel::cableNumberChanged, m_numberEdit,
                 &QLineEdit::setText));
    bind(connect(m_numberEdit, qOverload<const QString&>(&LineEdit::editingFinished), cableModel,
                 &CableViewModel::setCableNumber));
    // onApply asks the field for valid input again, and refuseApply takes the message for the
    // operator from this same validator.
    m_numberEdit->setValidator(cableModel->cableNumberValidator());

    bind(connect(cableModel, &CableViewModel::commentChanged, m_commentEdit, &QLineEdit::setText));
    bind(connect(m_commentEdit, qOverload<const QString&>(&LineEdit::editingFinished), cableModel,
                 &CableViewModel::setComment));

    // The voltage passes through slots of the editor instead of going straight to the spin box,
    // because the model and the field use different units.
    bind(connect(cableModel, &CableViewModel::operationVoltageChanged, this,
                 &CableEditorWidget::onOperationVoltageChanged));
    bind(connect(this, &CableEditorWidget::operationVoltageChanged, cableModel,
                 &CableViewModel::setOperationVoltage));
    m_voltageSpinBox->setValidator(cableModel->operationVoltageValidator());

    bind(connect(cableModel, &CableViewModel::installationDateChanged, this,
                 &CableEditorWidget::onModelInstallationDateChanged));
    bind(connect(this, &CableEditorWidget::installationDateChanged, cableModel,
                 &CableViewModel::setInstallationDate));

    // A chosen type takes the way from the combo box over cableTypeIdChanged into the cable view
    // model, and the section list hears of it from that model.
    bind(connect(cableModel, &CableViewModel::cableTypeIdChanged, m_segmentList,
                 &CableSegmentListWidget::onCableTypeIdChanged));
    bind(connect(this, &CableEditorWidget::cableTypeIdChanged, cableModel,
                 &CableViewModel::setCableType));

    // Importance has no binding: it is read here and in setCable, and onApply writes it.
    Cable* current = model->cable();
    m_importanceComboBox->setCurrentIndex(current ? current->importance() : 0);
    updateCableTypeSelection(current);
    m_typeComboBox->setValidator(cableModel->cableTypeValidator(), TypeRole);

    bind(connect(cableModel, &CableViewModel::segmentListChanged, this,
                 &CableEditorWidget::onSegmentListChanged));
    bind(connect(model, &CableDetailViewModel::dataSourceChanged, this,
                 &CableEditorWidget::onSegmentListChanged));
    // While "Unknown" is checked the date cannot be edited, but it stays in the field.
    bind(connect(m_dateUnknownBox, &QAbstractButton::toggled, m_dateEdit, &QWidget::setDisabled));

    onSegmentListChanged();
    // Today is the starting date until the model reports one through
    // onModelInstallationDateChanged.
    m_dateEdit->setDate(QDate::currentDate());
    // Sections can be edited only once the type is known; type 0 keeps their tab disabled, as
    // on_typeComboBox_currentIndexChanged does later.
    m_tabWidget->setTabEnabled(m_tabWidget->indexOf(m_segmentTab), cableModel->cableType() != 0);

    bind(connect(model, &CableDetailViewModel::isValidChanged, this,
                 &CableEditorWidget::modelValidChanged));
    emit modelValidChanged(model->isValid());
}

// Selects the row of the cable's type and, for type 0, narrows the choice to types that fit the
// phases already holding segments. A null cable counts as type 0 with no phases.
void CableEditorWidget::updateCableTypeSelection(Cable* cable)
{
    const int type = cable ? cable->cableType() : 0;
    int phases = 0;
    if (cable) {
        for (unsigned int phase = 0; phase < 3; ++phase)
            phases += cable->hasSegments(phase) ? 1 : 0;
    }
    // Searches by TypeRole and not by row. If no row has the type, the selection stays where it
    // was.
    for (int row = 0; row < m_typeComboBox->count(); ++row) {
        if (m_typeComboBox->itemData(row, TypeRole).toInt() == type) {
            m_typeComboBox->setCurrentIndex(row);
            break;
        }
    }
    // A known type needs no narrowing, and the calls below apply only while the combo box shows
    // m_typeModel.
    if (type != 0 || m_typeComboBox->model() != m_typeModel)
        return;
    m_typeModel->setUnknownShown(true);
    // With segments in all three phases type 1 is disabled and 2 and 3 stay open; with one phase
    // it is the reverse. Counts of 0 and 2 leave all three enabled.
    m_typeModel->setTypeEnabled(1, phases != 3);
    m_typeModel->setTypeEnabled(2, phases != 1);
    m_typeModel->setTypeEnabled(3, phases != 1);
}

// Runs for choices of the operator and for rows set by code alike. An index without a type, such
// as -1 for no selection, does not convert and is dropped, so that it is not taken for type 0.
void CableEditorWidget::on_typeComboBox_currentIndexChanged(int index)
{
    bool converts = false;
    const int type = m_typeComboBox->itemData(index, TypeRole).toInt(&converts);
    if (!converts)
        return;
    emit cableTypeIdChanged(type);
    m_tabWidget->setTabEnabled(m_tabWidget->indexOf(m_segmentTab), type != 0);
}

// Keeps the type field and the mark on the sections tab in step with the segments. Without a cable
// both stay as they are.
void CableEditorWidget::onSegmentListChanged()
{
    Cable* current = cable();
    if (!current)
        return;
    const bool hasSegments = !current->allSegments().isEmpty();
    // Existing segments fix the type, so it is locked as soon as there is one. A cable of type 0
    // is the exception: it may have segments and still needs its type chosen.
    m_typeComboBox->setEnabled(!hasSegments || current->cableType() == 0);
    m_tabWidget->setTabIcon(m_tabWidget->indexOf(m_segmentTab),
                            hasSegments ? QIcon()
                                        : QIcon(QStringLiteral("://icons/100x100/error.png")));
}

// The model holds the peak value in volts, the field shows rms in kilovolts. If peakToRms gives
// 12000, the field shows 12.0.
void CableEditorWidget::onOperationVoltageChanged(double operationVoltage)
{
    m_voltageSpinBox->setValue(UnitConverter::peakToRms(operationVoltage) / 1000.0);
}

// The reverse of onOperationVoltageChanged: kilovolts rms become volts peak. Both directions must
// use the same factor of 1000, or the value would shift with every round trip.
void CableEditorWidget::onOperationVoltageSpinBoxChanged(double voltage)
{
    emit operationVoltageChanged(UnitConverter::rmsToPeak(voltage) * 1000.0);
}

void CableEditorWidget::on_operationVoltageSpinBox_editingFinished()
{
    emit operationVoltageChanged(UnitConverter::rmsToPeak(m_voltageSpinBox->value()) * 1000.0);
}

// An invalid date stands for "unknown" and checks the box, which in turn disables the date edit.
// onApply turns the checked box back into an invalid date.
void CableEditorWidget::onModelInstallationDateChanged(QDate date)
{
    m_dateUnknownBox->setChecked(!date.isValid());
    m_dateEdit->setDate(date);
}

// Compares the cities of both ends whenever that of station B changes. It does nothing until both
// view models have a station.
void CableEditorWidget::onCityChanged()
{
    StationViewModel* a = m_viewModel->stationAViewModel();
    StationViewModel* b = m_viewModel->stationBViewModel();
    if (!a || !b || !a->station() || !b->station())
        return;
    const QString cityA = a->city();
    const QString cityB = b->city();
    // Two empty cities count as equal too, so the synchronisation shows as checked for them.
    if (cityA == cityB) {
        m_stationA->setCitySyncChecked(true);
        return;
    }
    // Only an empty city is filled in from the other end: with A empty and B "North", A becomes
    // "North". If both are filled and differ, neither is overwritten.
    if (cityA.isEmpty() && !cityB.isEmpty())
        a->setCity(cityB);
    else if (!cityA.isEmpty() && cityB.isEmpty())
        b->setCity(cityA);
    m_stationA->setCitySyncChecked(false);
}

// The cast yields null for a missing validator and for one that is not a Validator; both cases,
// like an empty message, end with the fallback text.
void CableEditorWidget::refuseApply(QWidget* field, const QValidator* validator,
                                    const QString& fallback)
{
    // The operator learns why nothing was stored, beside the field and in the status: what
    // the field says of its value, else the rule of the field that refused.
    const auto* rule = qobject_cast<const Validator*>(validator);
    const QString message = rule ? rule->message() : QString();
    InputMessage::refuseApply(field, message.isEmpty() ? fallback : message);
}

// Checks number, voltage, type and segments in turn and stops at the first that fails, so the
// operator sees one reason at a time and the editor stays open. Saving starts only after all four
// have passed.
void CableEditorWidget::onApply()
{
    Cable* current = cable();
    if (!current)
        return;
    if (!m_numberEdit->updateValidInput()) {
        refuseApply(m_numberEdit, m_numberEdit->validator(), tr("Cable number must be specified"));
        return;
    }
    if (!m_voltageSpinBox->updateValidInput()) {
        refuseApply(m_voltageSpinBox, m_voltageSpinBox->validator(),
                    tr("Uo must be greater than 0"));
        return;
    }
    // No selection also reads as 0 here, since missing item data converts to 0, so it is refused
    // just like the unknown type.
    if (m_typeComboBox->itemData(m_typeComboBox->currentIndex(), TypeRole).toInt() == 0) {
        refuseApply(m_typeComboBox, m_typeComboBox->validator(),
                    tr("Cable type must be specified"));
        return;
    }
    // No single field is to blame for missing segments, so the sections tab is opened and the
    // reason goes to the log.
    if (current->allSegments().isEmpty()) {
        m_tabWidget->setCurrentWidget(m_segmentTab);
        qxtLog->warning(QStringLiteral("[UI]"), tr("Cable must contain segments"));
        return;
    }
    // Written only after the checks, so a refused Apply leaves the date and importance of the
    // cable as they were. The row number of the combo box is the importance itself.
    current->setInstallationDate(m_dateUnknownBox->isChecked() ? QDate() : m_dateEdit->date());
    current->setImportance(m_importanceComboBox->currentIndex());

    TaskController* controller = CoreContext::instance()->taskController();
    controller->unloadTask();
    // The plan lets go of the model before the save. A failed save has to attach it again, because
    // the editor stays open; after a successful one the form closes.
    m_plan->setModel(nullptr);
    if (!controller->saveCurrentCable()) {
        // Every edit is still in the cable; the operator may correct it and apply again.
        m_plan->setModel(m_viewModel);
        qxtLog->warning(QStringLiteral("[UI]"),
                        tr("Could not save cable %1: the cable or one of its stations was not "
                           "stored.")
                            .arg(current->cableNumber()));
        return;
    }
    // Reached only when the save succeeded, so the reload can pick up the stored cable.
    CoreContext::instance()->reloadDb();
    close();
}

// Fields have been writing into the cable during editing, so closing alone would not take that
// back; the controller has to cancel the cable first. The plan is detached before that, as in
// onApply.
void CableEditorWidget::onCancel()
{
    m_plan->setModel(nullptr);
    CoreContext::instance()->taskController()->cancelCurrentCable();
    close();
}
