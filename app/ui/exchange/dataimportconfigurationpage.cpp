/*
 * Lets the operator choose an import format, tick cables and tasks, and edit the settings the
 * chosen plugin supplies. A new current row emits selectedFormatChanged(); when the importer
 * reports a changed context, the page rebuilds the plugin's settings widget. Check box and
 * configuration changes emit completeChanged(), upon which the wizard asks isComplete(), and that
 * passes the importer's verdict on and refreshes the hint. The page stays incomplete until
 * setDataImporter() has supplied an importer.
 */
#include "ui/exchange/dataimportconfigurationpage.h"

#include "ui_dataimportconfigurationpage.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"

#include <QHeaderView>
#include <QLayout>
#include <QPixmap>
#include <QTableWidgetItem>

namespace {

const QString FavoriteGroup = QStringLiteral("FavoriteImportPlugins");
const QString StarIcon = QStringLiteral("://icons/default/misc/star.png");
const QString OutlinedStarIcon = QStringLiteral("://icons/default/misc/star_outlined.png");

// The first and last columns are hidden and carry data: the format's id and its sort rank. As they
// belong to the row, they stay with it when the table is sorted.
enum Column
{
    UuidColumn = 0,
    StarColumn = 1,
    NameColumn = 2,
    RankColumn = 3
};

// The key is the id without braces; onFormatTableWidgetChanged() writes with the same group and
// form, and the two must match for a favourite to be found again.
bool isFavorite(const QUuid& format)
{
    return GlobalConfiguration::instance()
        ->evaluationClassValue(FavoriteGroup, format.toString(QUuid::WithoutBraces))
        .toBool();
}

// Being a favourite outweighs being the default: a favourite default gets 3, another favourite 2,
// a plain default 1 and the rest 0.
uint rankOf(bool favorite, bool isDefault)
{
    return (favorite ? 2u : 0u) + (isDefault ? 1u : 0u);
}

} // namespace

DataImportConfigurationPage::DataImportConfigurationPage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataImportConfigurationPage>())
{
    m_form->setupUi(this);
    // Filled before currentCellChanged is connected, so choosing the first row does not reach the
    // handler. The constructor therefore sets the check boxes and emits the signals itself further
    // down.
    fillFormatTable();

    QTableWidget* table = m_form->formatTableWidget;
    connect(table, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { onFormatTableWidgetChanged(row, column); });
    connect(m_form->taskCheckBox, &QCheckBox::toggled, this,
            &DataImportConfigurationPage::taskCheckboxToggled);

    m_form->cableCheckBox->setChecked(true);
    m_form->taskCheckBox->setChecked(true);
    m_form->configHintLabel->hide();
    const bool selected = table->selectionModel() && table->selectionModel()->hasSelection();
    m_form->cableCheckBox->setEnabled(selected);
    m_form->taskCheckBox->setEnabled(selected);
    emit selectedFormatChanged();
    emit completeChanged();
}

// Placed where the Ui class is complete, as the unique_ptr's deleter requires.
DataImportConfigurationPage::~DataImportConfigurationPage() = default;

void DataImportConfigurationPage::fillFormatTable()
{
    const QHash<QUuid, QString> formats =
        CoreContext::instance()->dataExchangeManager()->importPlugins();
    const QUuid defaultFormat = GlobalConfiguration::defaultExchangeFormatUuid();
    QTableWidget* table = m_form->formatTableWidget;
    table->setRowCount(formats.size());
    table->setColumnCount(4);
    int row = 0;
    // A QHash has no useful order, so the rows are put in order by the sort after the loop.
    for (auto it = formats.cbegin(); it != formats.cend(); ++it, ++row) {
        const bool favorite = isFavorite(it.key());
        const bool isDefault = it.key() == defaultFormat;
        table->setItem(row, NameColumn, new QTableWidgetItem(it.value()));
        auto* uuid = new QTableWidgetItem;
        uuid->setData(Qt::DisplayRole, QVariant::fromValue(it.key()));
        table->setItem(row, UuidColumn, uuid);
        auto* rank = new QTableWidgetItem;
        // Stored as a number, not as text, so that the sort compares values and
        // onFormatTableWidgetChanged() can read the bits back.
        rank->setData(Qt::DisplayRole, rankOf(favorite, isDefault));
        table->setItem(row, RankColumn, rank);
        auto* star = new QLabel;
        star->setAlignment(Qt::AlignCenter);
        table->setCellWidget(row, StarColumn, star);
        setStar(row, favorite);
    }

    table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(StarColumn, QHeaderView::ResizeToContents);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->hideColumn(UuidColumn);
    table->hideColumn(RankColumn);
    // With a single format there is no order to influence, so the star is not offered.
    if (formats.size() == 1)
        table->hideColumn(StarColumn);
    // Has to come before the first row is made current, so that the format with the highest rank
    // is the one preselected.
    table->sortItems(RankColumn, Qt::DescendingOrder);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setCurrentIndex(table->model()->index(0, 0));
}

void DataImportConfigurationPage::setStar(int row, bool favorite)
{
    auto* star = qobject_cast<QLabel*>(m_form->formatTableWidget->cellWidget(row, StarColumn));
    if (star)
        star->setPixmap(QPixmap(favorite ? StarIcon : OutlinedStarIcon));
}

void DataImportConfigurationPage::setDataImporter(DataImporter* importer)
{
    if (m_importer)
        disconnect(m_importer, nullptr, this, nullptr);
    // These connections start at the page's own check boxes, so the disconnect above does not
    // cover them. Left in place, they would pile up and emit completeChanged() several times per
    // click.
    disconnect(m_form->cableCheckBox, &QCheckBox::stateChanged, this,
               &QWizardPage::completeChanged);
    disconnect(m_form->taskCheckBox, &QCheckBox::stateChanged, this, &QWizardPage::completeChanged);
    m_importer = importer;
    if (!importer)
        return;
    connect(importer, &DataImporter::importContextChanged, this,
            &DataImportConfigurationPage::onImportContextChanged);
    connect(importer, &DataImporter::importConfigurationChanged, this,
            &QWizardPage::completeChanged);
    connect(m_form->cableCheckBox, &QCheckBox::stateChanged, this, &QWizardPage::completeChanged);
    connect(m_form->taskCheckBox, &QCheckBox::stateChanged, this, &QWizardPage::completeChanged);
}

QUuid DataImportConfigurationPage::selectedFormat() const
{
    const QTableWidget* table = m_form->formatTableWidget;
    // The current row is -1 when there is none, for example with an empty table.
    const int row = table->currentRow();
    if (!table->model() || row < 0)
        return {};
    const QTableWidgetItem* item = table->item(row, UuidColumn);
    return item ? item->data(Qt::DisplayRole).toUuid() : QUuid();
}

bool DataImportConfigurationPage::isCableImportChecked() const
{
    return m_form->cableCheckBox->isChecked();
}

bool DataImportConfigurationPage::isTaskImportChecked() const
{
    return m_form->taskCheckBox->isChecked();
}

void DataImportConfigurationPage::onImportContextChanged()
{
    if (m_importer && m_importer->session()) {
        // Clears the former settings first; otherwise the new plugin's widgets would be added
        // beside them.
        emptyLayout(m_form->pluginConfigurationLayout);
        m_importer->session()->createConfigurationWidget(m_form->pluginConfigurationLayout);
    }
    updateHint(verdict());
}

void DataImportConfigurationPage::onFormatSelected()
{
    const QItemSelectionModel* selection = m_form->formatTableWidget->selectionModel();
    const bool selected = selection && selection->hasSelection();
    m_form->cableCheckBox->setEnabled(selected);
    m_form->taskCheckBox->setEnabled(selected);
    // Goes out before completeChanged(), so that directly connected listeners have dealt with the
    // new format when the wizard asks isComplete().
    emit selectedFormatChanged();
    emit completeChanged();
}

void DataImportConfigurationPage::onConfigurationUpdated()
{
    emit completeChanged();
}

// Moving to a star cell toggles the favourite as well as selecting the row; the other columns only
// select. A row of -1 leaves both items null and skips the toggle.
void DataImportConfigurationPage::onFormatTableWidgetChanged(int row, int column)
{
    QTableWidget* table = m_form->formatTableWidget;
    QTableWidgetItem* uuidItem = row >= 0 ? table->item(row, UuidColumn) : nullptr;
    QTableWidgetItem* rankItem = row >= 0 ? table->item(row, RankColumn) : nullptr;
    if (column == StarColumn && uuidItem && rankItem && table->cellWidget(row, StarColumn)) {
        const QUuid format = uuidItem->data(Qt::DisplayRole).toUuid();
        const bool favorite = !isFavorite(format);
        setStar(row, favorite);
        GlobalConfiguration::instance()->setEvaluationClassValue(
            FavoriteGroup, format.toString(QUuid::WithoutBraces), favorite);
        // The lowest bit marks the default format and has to survive the toggle: a default of rank
        // 1 becomes 3 as a favourite and falls back to 1 afterwards.
        const uint defaultBit = rankItem->data(Qt::DisplayRole).toUInt() & 1u;
        rankItem->setData(Qt::DisplayRole, rankOf(favorite, defaultBit != 0));
        // Comes last because the sort may move the row, after which the row number could point to
        // another format.
        table->sortItems(RankColumn, Qt::DescendingOrder);
    }
    onFormatSelected();
}

// The tests run from left to right, so validateImport() is called only with an importer that has a
// context.
bool DataImportConfigurationPage::verdict() const
{
    return m_importer && m_importer->hasContext() &&
           m_importer->validateImport(isCableImportChecked(), isTaskImportChecked());
}

void DataImportConfigurationPage::updateHint(bool verdict) const
{
    m_form->configHintLabel->setText(m_importer ? m_importer->statusMessage() : QString());
    m_form->configHintLabel->setVisible(!verdict);
}

bool DataImportConfigurationPage::isComplete() const
{
    // Importing neither cables nor tasks is no import, so one box at least has to be ticked.
    if ((!isCableImportChecked() && !isTaskImportChecked()) || !m_importer)
        return false;
    ImportContext* context = m_importer->context();
    if (context && context->session && context->session->isValid()) {
        const bool result = verdict();
        updateHint(result);
        return result;
    }
    // Without a valid session the page stays incomplete whatever the verdict says; only the hint
    // is brought up to date. Without a context even the hint is left as it is.
    if (context)
        updateHint(verdict());
    return false;
}

// Taking item 0 moves the next one up, so the loop ends when the layout is empty.
void DataImportConfigurationPage::emptyLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout())
            emptyLayout(inner);
        // A layout item does not own its widget, so both are deleted, the widget first because it
        // is reached through the item. For a nested layout the widget is null, which delete
        // accepts, and the item is the layout itself.
        delete item->widget();
        delete item;
    }
}
