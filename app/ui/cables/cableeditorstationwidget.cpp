/*
 * Edits one station of a cable: its picture, name, city, description, and the choices from two
 * catalogues. setViewModel binds the text fields and the picture directly to a StationViewModel,
 * and edits flow back when a field is finished. The catalogue choices take another path: they
 * leave as signals carrying an id, and the cable's stored ids come in through
 * onModelSwitchGearChanged and onModelTerminatorChanged. City edits go both to the model and out
 * as signals, with an extra signal while the sync button is checked. The combos and the city
 * signals stay silent until a model is set.
 */
#include "ui/cables/cableeditorstationwidget.h"

#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "cables/viewmodels/switchgearviewmodel.h"
#include "cables/viewmodels/terminatorlistviewmodel.h"
#include "core/corecontext.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QImageReader>
#include <QVBoxLayout>

namespace {

// The catalogue models have to answer both roles: RowIdRole with the single id a choice of the row
// reports, RowIdsRole with the ids of the entries the row stands for.
const int RowIdRole = Qt::UserRole + 1;
const int RowIdsRole = Qt::UserRole + 7;

Label* caption(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new Label(text, parent);
    label->setObjectName(name);
    return label;
}

LineEdit* field(const QString& name, QWidget* parent)
{
    auto* edit = new LineEdit(parent);
    edit->setObjectName(name);
    // QLineEdit applies the limit to texts set by code as well as typed ones, so a field shows at
    // most 128 characters.
    edit->setMaxLength(128);
    return edit;
}

// Returns the ids a row stands for. The list is read as a list of variants first, and as a typed
// list of QUuid if that gave nothing. A row without ids, or an invalid row such as -1, gives an
// empty list.
QList<QUuid> rowIds(const ComboBox* combo, int row)
{
    QList<QUuid> ids;
    const QVariant value = combo->model()->index(row, 0).data(RowIdsRole);
    for (const QVariant& id : value.toList())
        ids.append(id.toUuid());
    if (ids.isEmpty()) {
        for (const QUuid& id : value.value<QList<QUuid>>())
            ids.append(id);
    }
    return ids;
}

// Selects the first row whose id list contains the id, so an entry that shares its row with others
// is found too: with rows [a, b] and [c], the id b selects row 0. If no row holds the id, the
// current selection stays. setCurrentIndex emits currentIndexChanged at once when the row differs,
// so the caller must have stored the id before.
void selectRowHolding(ComboBox* combo, const QUuid& id)
{
    for (int row = 0; row < combo->count(); ++row) {
        if (rowIds(combo, row).contains(id)) {
            combo->setCurrentIndex(row);
            return;
        }
    }
}

} // namespace

CableEditorStationWidget::CableEditorStationWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CableEditorStationWidget"));
    resize(403, 347);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setContentsMargins(4, 4, 4, 4);

    auto* imageColumn = new QWidget(this);
    imageColumn->setObjectName(QStringLiteral("stationImageWidget"));
    auto* column = new QVBoxLayout(imageColumn);
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    m_lblStationImage = caption(QStringLiteral("lblStationImage"), QString(), imageColumn);
    // The fixed size also sets maximumSize and size, the two boxes that setStationPixmap and
    // onModelImageChanged scale into.
    m_lblStationImage->setFixedSize(128, 128);
    m_lblStationImage->setFrameShape(QFrame::NoFrame);
    m_lblStationImage->setAlignment(Qt::AlignCenter);
    m_lblStationImage->setScaledContents(false);
    auto* browse = new PushButton(tr("Browse..."), imageColumn);
    browse->setObjectName(QStringLiteral("selectImagePushButton"));
    // With TabFocus a mouse click does not take the focus, so clicking here leaves a field being
    // edited as it is and does not finish the edit.
    browse->setFocusPolicy(Qt::TabFocus);
    auto* standard = new PushButton(tr("Default"), imageColumn);
    standard->setObjectName(QStringLiteral("defaultImagePushButton"));
    standard->setFocusPolicy(Qt::TabFocus);
    column->addWidget(m_lblStationImage);
    column->addStretch();
    column->addWidget(browse);
    column->addWidget(standard);
    grid->addWidget(imageColumn, 0, 0);

    auto* details = new QWidget(this);
    details->setObjectName(QStringLiteral("stationDetailsWidget"));
    m_fieldGrid = new QGridLayout(details);
    m_fieldGrid->setObjectName(QStringLiteral("gridLayout"));
    m_fieldGrid->setSpacing(4);
    m_fieldGrid->setContentsMargins(4, 4, 4, 4);
    m_lblStationName = caption(QStringLiteral("lblStationName"), tr("Station"), details);
    QFont title = m_lblStationName->font();
    title.setPointSize(11);
    title.setBold(true);
    m_lblStationName->setFont(title);
    m_lblStationName->setAlignment(Qt::AlignCenter);
    m_fieldGrid->addWidget(m_lblStationName, 0, 0, 1, 3);
    Label* nameCaption = caption(QStringLiteral("label_4"), tr("Name"), details);
    QFont bold = nameCaption->font();
    bold.setBold(true);
    nameCaption->setFont(bold);
    m_fieldGrid->addWidget(nameCaption, 1, 0);
    m_nameLineEdit = field(QStringLiteral("nameLineEdit"), details);
    m_fieldGrid->addWidget(m_nameLineEdit, 1, 1, 1, 2);
    m_fieldGrid->addWidget(caption(QStringLiteral("label_2"), tr("City"), details), 2, 0);
    m_cityLineEdit = field(QStringLiteral("cityLineEdit"), details);
    m_citySyncPushButton = new PushButton(tr("Synchronize"), details);
    m_citySyncPushButton->setObjectName(QStringLiteral("citySyncPushButton"));
    // Without this, setChecked would have no effect and toggled would never come.
    m_citySyncPushButton->setCheckable(true);
    m_citySyncPushButton->setIcon(QStringLiteral(":/icons/default/arrows/left_right.png"));
    m_citySyncPushButton->setWhatsThis(tr("Update names of other connected City"));
    // A click moves the focus here, which finishes an edit in the city field before the button
    // toggles. Switching sync on therefore reports the new city as a plain change first and then
    // through citySyncActivated.
    m_citySyncPushButton->setFocusPolicy(Qt::ClickFocus);
    // Beside the title, so that the city keeps the fields' whole width for its name.
    m_fieldGrid->addWidget(m_citySyncPushButton, 0, 2);
    m_fieldGrid->addWidget(m_cityLineEdit, 2, 1, 1, 2);
    m_fieldGrid->addWidget(caption(QStringLiteral("label"), tr("Manufacturer"), details), 4, 0);
    m_descriptionLineEdit = field(QStringLiteral("descriptionLineEdit"), details);
    m_fieldGrid->addWidget(m_descriptionLineEdit, 4, 1, 1, 2);
    // The text is looked up in the context of CableTypeEditorDialog, so it shares that dialog's
    // translation. Both strings must match the entry there, or the source text is shown.
    m_fieldGrid->addWidget(
        caption(QStringLiteral("insulationLabel"),
                QCoreApplication::translate("CableTypeEditorDialog", "Insulation"), details),
        5, 0);
    m_switchGearCombo = new ComboBox(details);
    m_switchGearCombo->setObjectName(QStringLiteral("switchGearCombo"));
    m_fieldGrid->addWidget(m_switchGearCombo, 5, 1, 1, 2);
    m_fieldGrid->addWidget(caption(QStringLiteral("label_3"), tr("Termination"), details), 6, 0);
    m_terminatorCombo = new ComboBox(details);
    m_terminatorCombo->setObjectName(QStringLiteral("terminatorCombo"));
    m_fieldGrid->addWidget(m_terminatorCombo, 6, 1, 1, 2);
    // The catalogue's names show whole: the longest of them decides how wide the fields are.
    for (ComboBox* combo : {m_switchGearCombo, m_terminatorCombo})
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(details, 0, 1);
    grid->setRowStretch(1, 1);
    // Two editors stand side by side, each beside its picture: the fields keep their names and
    // the catalogue's whole texts in the small font, with no margin to spare at the sides.
    grid->setContentsMargins(0, 4, 0, 4);
    m_fieldGrid->setContentsMargins(4, 4, 0, 4);
    setSmallFont(details);
    setTabOrder(m_nameLineEdit, m_cityLineEdit);
    setTabOrder(m_cityLineEdit, m_descriptionLineEdit);
    setTabOrder(m_descriptionLineEdit, m_switchGearCombo);
    setTabOrder(m_switchGearCombo, m_terminatorCombo);

    connect(browse, &PushButton::clicked, this,
            &CableEditorStationWidget::on_selectImagePushButton_clicked);
    connect(standard, &PushButton::clicked, this,
            &CableEditorStationWidget::on_defaultImagePushButton_clicked);
    // Setting a model can move a combo's current index. Nothing listens yet, since
    // currentIndexChanged is connected in setViewModel, so filling the lists is not taken for a
    // choice.
    m_switchGearCombo->setModel(new SwitchGearViewModel(this));
    m_terminatorCombo->setModel(new TerminatorListViewModel(this));

    CoreContext* core = CoreContext::existingInstance();
    // Completions come from the stations known at construction and are not refreshed later here.
    // Without a core context or cable manager the fields just offer none.
    if (CableManager* cables = core ? core->cableManager() : nullptr) {
        for (const Station* station : cables->stations()) {
            if (!station)
                continue;
            m_nameLineEdit->addCompletion(station->name());
            m_descriptionLineEdit->addCompletion(station->description());
            m_cityLineEdit->addCompletion(station->city());
        }
    }
    connect(m_citySyncPushButton, &PushButton::toggled, this,
            &CableEditorStationWidget::onCitySyncToggled);
    m_citySyncPushButton->setTextVisible(false);
    setCitySyncVisible(false);
    m_lblStationImage->setPixmapTinted(false);
}

CableEditorStationWidget::~CableEditorStationWidget()
{
    // A field that loses the focus while the widget goes must not write into the station or
    // call back into this half-destroyed widget.
    for (const QMetaObject::Connection& connection : std::as_const(m_bindings))
        disconnect(connection);
}

// Moves the editor to another station; null leaves it empty and unbound. Setting the same model
// again does nothing, which keeps the connections from doubling and an edit in progress from being
// overwritten.
void CableEditorStationWidget::setViewModel(StationViewModel* model)
{
    if (m_viewModel == model)
        return;
    // The old connections go before the fields are emptied, so neither the fields nor the combos
    // can still act on the former station.
    for (const QMetaObject::Connection& connection : std::as_const(m_bindings))
        disconnect(connection);
    m_bindings.clear();
    m_nameLineEdit->clear();
    m_descriptionLineEdit->clear();
    m_cityLineEdit->clear();
    m_viewModel = model;
    if (!model)
        return;
    // A text from the model shows from its start; one being typed keeps its cursor.
    const auto show = [](LineEdit* field) {
        return [field](const QString& text) {
            field->setText(text);
            if (!field->hasFocus())
                field->setCursorPosition(0);
        };
    };
    // Texts run both ways without a loop: setText does not emit editingFinished, so a change
    // announced by the model is not written back. Each connection made here belongs in m_bindings,
    // because the next setViewModel and the destructor cut just what is listed there.
    m_bindings
        << connect(model, &StationViewModel::descriptionChanged, m_descriptionLineEdit,
                   show(m_descriptionLineEdit))
        << connect(m_descriptionLineEdit, QOverload<const QString&>::of(&LineEdit::editingFinished),
                   model, &StationViewModel::setDescription)
        << connect(model, &StationViewModel::cityChanged, m_cityLineEdit, show(m_cityLineEdit))
        << connect(m_cityLineEdit, QOverload<const QString&>::of(&LineEdit::editingFinished), model,
                   &StationViewModel::setCity)
        << connect(model, &StationViewModel::imageChanged, this,
                   &CableEditorStationWidget::onModelImageChanged)
        << connect(model, &StationViewModel::nameChanged, m_nameLineEdit, show(m_nameLineEdit))
        << connect(m_nameLineEdit, QOverload<const QString&>::of(&LineEdit::editingFinished), model,
                   &StationViewModel::setName)
        << connect(m_switchGearCombo, QOverload<int>::of(&ComboBox::currentIndexChanged), this,
                   &CableEditorStationWidget::onUiSwitchGearChanged)
        << connect(m_terminatorCombo, QOverload<int>::of(&ComboBox::currentIndexChanged), this,
                   &CableEditorStationWidget::onUiTerminatorChanged)
        << connect(m_cityLineEdit, &QLineEdit::editingFinished, this,
                   &CableEditorStationWidget::onUiCityChanged);
    // The change signals report later changes, so the present texts are copied once by hand. The
    // two combos are not set here; their rows follow from the onModel slots.
    show(m_nameLineEdit)(model->name());
    show(m_descriptionLineEdit)(model->description());
    show(m_cityLineEdit)(model->city());
}

void CableEditorStationWidget::setTitle(const QString& title)
{
    m_lblStationName->setText(title);
}

// Fits the picture into the 128 by 128 label without distortion: 400 by 200 becomes 128 by 64, and
// a smaller picture is enlarged. A null pixmap leaves the current picture in place.
void CableEditorStationWidget::setStationPixmap(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return;
    m_lblStationImage->setPixmap(pixmap.scaled(m_lblStationImage->maximumSize(),
                                               Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void CableEditorStationWidget::setCitySyncVisible(bool visible)
{
    m_citySyncPushButton->setVisible(visible);
    // The title shares row 0 with the sync button in column 2. It is taken out and added again
    // with a span of two columns when the button shows, or three when it is hidden, so it stays
    // centred over the free width. removeWidget does not delete the label.
    m_fieldGrid->removeWidget(m_lblStationName);
    m_fieldGrid->addWidget(m_lblStationName, 0, 0, 1, visible ? 2 : 3);
}

// A real change of state emits toggled, so switching on from code also sends citySyncActivated
// with the current city, just as a click does. Setting the state it already has sends nothing.
void CableEditorStationWidget::setCitySyncChecked(bool checked)
{
    if (m_citySyncPushButton->isChecked() != checked)
        m_citySyncPushButton->setChecked(checked);
}

void CableEditorStationWidget::deactivateCitySync()
{
    setCitySyncChecked(false);
}

void CableEditorStationWidget::activateCitySync()
{
    setCitySyncChecked(true);
}

// Takes the id stored in the cable. It is remembered before the row is selected, because the
// selection calls onUiSwitchGearChanged at once; with the former id still in place, that slot
// would report the cable's own value as a new choice.
void CableEditorStationWidget::onModelSwitchGearChanged(const QUuid& switchGearId)
{
    m_modelSwitchGear = switchGearId;
    selectRowHolding(m_switchGearCombo, switchGearId);
}

void CableEditorStationWidget::onModelTerminatorChanged(const QUuid& terminatorId)
{
    m_modelTerminator = terminatorId;
    selectRowHolding(m_terminatorCombo, terminatorId);
}

// Reports the operator's choice as an id and leaves m_modelSwitchGear alone. If the cable holds b
// and the row [a, b] is current, nothing is sent; moving to the row [c] sends c. The receiver has
// to return an accepted id through onModelSwitchGearChanged, or later choices are still compared
// with the old one.
void CableEditorStationWidget::onUiSwitchGearChanged()
{
    const int row = m_switchGearCombo->currentIndex();
    const QUuid id = m_switchGearCombo->itemData(row, RowIdRole).toUuid();
    // A row of same-named entries that holds the cable's own id is no new choice: writing its
    // first id would change the stored reference behind the operator's back.
    if (id.isNull() || !m_viewModel || rowIds(m_switchGearCombo, row).contains(m_modelSwitchGear))
        return;
    emit switchGearChanged(id);
}

// Works as onUiSwitchGearChanged does, compared against m_modelTerminator. An empty selection has
// no id and is dropped by the null test.
void CableEditorStationWidget::onUiTerminatorChanged()
{
    const int row = m_terminatorCombo->currentIndex();
    const QUuid id = m_terminatorCombo->itemData(row, RowIdRole).toUuid();
    if (id.isNull() || !m_viewModel || rowIds(m_terminatorCombo, row).contains(m_modelTerminator))
        return;
    emit terminatorChanged(id);
}

// Runs when an edit of the city is finished. While sync is on, cityChangedSynced goes out first
// and cityChanged follows; with sync off only cityChanged is sent. A receiver of both signals must
// expect the same city twice.
void CableEditorStationWidget::onUiCityChanged()
{
    const QString city = m_cityLineEdit->text();
    if (m_citySyncPushButton->isChecked())
        emit cityChangedSynced(city);
    emit cityChanged(city);
}

// Switching on hands over the present city so the other side can be matched at once. Switching off
// sends nothing and leaves the names as they are.
void CableEditorStationWidget::onCitySyncToggled(bool checked)
{
    if (checked)
        emit citySyncActivated(m_cityLineEdit->text());
}

void CableEditorStationWidget::onModelImageChanged(const QImage& image)
{
    // A null image does not clear the label; the picture shown before stays until the model
    // announces a real one.
    if (image.isNull())
        return;
    m_lblStationImage->setPixmap(QPixmap::fromImage(image).scaled(
        m_lblStationImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void CableEditorStationWidget::on_selectImagePushButton_clicked()
{
    FileDialog dialog(FileDialog::Open, this);
    dialog.setWindowTitle(tr("Select Image"));
    dialog.setNameFilter(tr("Image Files (*.png *.jpg *.bmp)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QImage image(dialog.selectedFile(true));
    // A file that is no readable picture must not erase the stored one.
    if (image.isNull() || !m_viewModel)
        return;
    // The label is not touched here. The new picture reaches it when the model emits imageChanged.
    m_viewModel->setImage(image);
}

// Passes a null image to the model to drop the chosen picture. This is the one place here that
// does so, since the file dialog's path turns null images away.
void CableEditorStationWidget::on_defaultImagePushButton_clicked()
{
    if (m_viewModel)
        m_viewModel->setImage(QImage());
}
