/*
 * Shows the values of the global configuration on a stack of pages and writes a change back as
 * soon as the operator makes it; there is no apply step. The constructor works in numbered steps
 * whose order decides what is written during setup: controls filled before their connection or
 * under a signal blocker stay silent. The section list picks a page through onSectionChanged(),
 * and the stack's change signal leads on to onDetailsWidgetChanged(), which fits the sizes.
 * Corrupt tasks are counted and removed by queued jobs, whose result comes back through
 * updateDefragmentation().
 */
#include "ui/settings/settingswidget.h"

#include "ui_settingswidget.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/message.h"
#include "core/messenger.h"
#include "data/jobs/databasedefragmentation.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/sidebarmenu.h"

#include <QColorDialog>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QSignalBlocker>
#include <QSignalMapper>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

const char Tag[] = "[SettingsWidget]:";

// The phase rows in the order they are visited: the three conductors, sensitivity, pinpointing.
const QList<int> PhaseOrder{0, 1, 2, 5, 4};
constexpr int PinpointingPhase = 4;
constexpr int SensitivityPhase = 5;

// The number is what the configuration stores and the combo box carries as item data; it is not
// the row. The dark style, for example, sits in row 2 with number 3.
struct Style
{
    int number;
    const char* name;
};
const Style Styles[] = {{0, QT_TRANSLATE_NOOP("Stylesheet", "default style")},
                        {2, QT_TRANSLATE_NOOP("Stylesheet", "light style")},
                        {3, QT_TRANSLATE_NOOP("Stylesheet", "dark style")}};

const char* const SectionContext = "SettingsWidget";
// The position in this array is the page index in the stack, so the order of both must match. The
// macro marks the texts for translation without translating them, as the language can change while
// the screen is open.
const char* const Sections[] = {QT_TRANSLATE_NOOP("SettingsWidget", "General"),
                                QT_TRANSLATE_NOOP("SettingsWidget", "Report"),
                                QT_TRANSLATE_NOOP("SettingsWidget", "Printout"),
                                QT_TRANSLATE_NOOP("SettingsWidget", "Devices"),
                                QT_TRANSLATE_NOOP("SettingsWidget", "Phases"),
                                QT_TRANSLATE_NOOP("SettingsWidget", "Localization"),
                                QT_TRANSLATE_NOOP("SettingsWidget", "Test routine")};

// The position here decides the grid row, by which retranslateUi() finds the widgets again.
const QList<int> NotificationCategories{Message::Info, Message::Warning, Message::Success,
                                        Message::Error};
constexpr int DefaultNotificationMs = 4000;

const QColor ValidColor(0, 128, 128);
const QColor CorruptColor(255, 128, 128);
const QColor FreeColor(200, 200, 200);

// One slider step stands for this many shots, so slider value 4 means 200.
constexpr int ShotsPerStep = 50;

// One source shared by the whole program, built at the first call. While it is empty,
// fillPrinterList() asks the system instead.
SettingsWidget::PrinterSource& printerSource()
{
    static SettingsWidget::PrinterSource source;
    return source;
}

} // namespace

SettingsWidget::SettingsWidget(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                               QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
    , m_ui(std::make_unique<Ui::SettingsWidget>())
    , m_colorMapper(new QSignalMapper(this))
    , m_nameMapper(new QSignalMapper(this))
{
    setObjectName(QStringLiteral("SettingsWidget"));
    GlobalConfiguration* configuration = GlobalConfiguration::instance();

    // 1. The form, and the slots named after their widgets.
    m_ui->setupUi(contentWidget());
    // setupUi() works on the content widget, but on_languageComboBox_activated() belongs to this
    // object, hence the lookup from here. It needs the child widgets to exist and matches by
    // object name, so renaming the combo box or the slot breaks the link without a compile error.
    QMetaObject::connectSlotsByName(this);
    QFont sectionFont = m_ui->sectionsListWidget->font();
    sectionFont.setPointSize(10);
    m_ui->sectionsListWidget->setFont(sectionFont);
    m_ui->sectionsListWidget->setStyleSheet(QStringLiteral("QListWidget { font-size: 10pt; }"));
    m_ui->localizationWarning->setPixmapTinted(false);

    // 2. The unit system, written back as shown.
    m_ui->unitSystemComboBox->setCurrentIndex(configuration->unitSystem() == 1 ? 1 : 0);
    // A stored unit system other than 1 becomes the first entry. The start text below is chosen
    // from the combo box, so it has to come after it.
    configuration->setUnitSystem(m_ui->unitSystemComboBox->currentIndex() == 1);
    updateLocalisationStartText();

    // 3. The clock.
    const int clock = configuration->clockSetting();
    // The two lowest bits hold the combo index, the value 4 the date and the value 8 the time
    // format. A setting of 13 is 8 + 4 + 1: entry 1 with both boxes checked. The two bits can also
    // yield 3, which is cut to 2.
    m_ui->clockComboBox->setCurrentIndex(std::min(clock & 3, 2));
    m_ui->dateCheckBox->setChecked((clock & 4) != 0);
    m_ui->timeFormatCheckBox->setChecked((clock & 8) != 0);

    // 4. The device list and the language list's own icons.
    m_ui->deviceWidget->setDeviceManager(CoreContext::instance()->deviceManager());
    m_ui->languageComboBox->setRecolorIcons(false);

    // 5. The phase rows.
    m_colorButtons = {{0, m_ui->btnPhaseColor1},
                      {1, m_ui->btnPhaseColor2},
                      {2, m_ui->btnPhaseColor3},
                      {PinpointingPhase, m_ui->btnPhaseColorPinpointing},
                      {SensitivityPhase, m_ui->btnPhaseColorSensitivity}};
    m_nameEdits = {{0, m_ui->phase1Edit},
                   {1, m_ui->phase2Edit},
                   {2, m_ui->phase3Edit},
                   {PinpointingPhase, m_ui->phasePinpointingEdit},
                   {SensitivityPhase, m_ui->phaseSensitivityEdit}};
    for (int phase : PhaseOrder) {
        // The mappers lead the buttons and edits of all rows to two slots that receive the phase
        // number. They are connected to those slots in step 9, after the rows have been filled.
        PushButton* button = m_colorButtons.value(phase);
        connect(button, &QPushButton::clicked, m_colorMapper, qOverload<>(&QSignalMapper::map));
        m_colorMapper->setMapping(button, phase);
        button->setRecolorIcon(false);
        QLineEdit* edit = m_nameEdits.value(phase);
        // editingFinished comes on Return or on losing the focus, so a name is not stored key by
        // key.
        connect(edit, &QLineEdit::editingFinished, m_nameMapper, qOverload<>(&QSignalMapper::map));
        m_nameMapper->setMapping(edit, phase);
        refreshPhaseRow(phase);
    }

    // 6. The nominal charges, the stored one selected when it is one of them.
    const float stored = float(configuration->initialNominalCharge());
    int chargeIndex = -1;
    for (const auto& charge : GlobalConfiguration::nominalChargeTexts()) {
        m_ui->chargeComboBox->addItem(charge.first, charge.second);
        const float value = float(charge.second);
        // Compared as floats with a relative tolerance, and the first match wins. For a stored 100
        // the tolerance is 0.001; a stored 0 matches nothing but 0, as the tolerance is then 0.
        if (chargeIndex < 0 &&
            std::abs(value - stored) <= 1e-5f * std::min(std::abs(value), std::abs(stored)))
            chargeIndex = m_ui->chargeComboBox->count() - 1;
    }
    // With -1 the box has no selection, so a stored charge that is not offered is neither shown as
    // another one nor overwritten.
    m_ui->chargeComboBox->setCurrentIndex(chargeIndex);

    // 7. The plot legend.
    m_ui->plotLegendComboBox->setCurrentIndex(int(configuration->showPlotLegend()));

    // 8. The sections.
    for (int index = 0; index < int(std::size(Sections)); ++index) {
        auto* item =
            new QListWidgetItem(QCoreApplication::translate(SectionContext, Sections[index]));
        // The untranslated text and its context stay with the item, so retranslateUi() can
        // translate from the source text and not from the previous language.
        item->setData(SectionNameRole, QString::fromLatin1(Sections[index]));
        item->setData(SectionContextRole, QString::fromLatin1(SectionContext));
        item->setData(PageIndexRole, index);
        m_ui->sectionsListWidget->addItem(item);
    }

    // 9. Connections.
    connect(m_ui->defaultPhasesButton, &QPushButton::clicked, this,
            &SettingsWidget::onDefaultPhasesButtonClicked);
    connect(m_colorMapper, &QSignalMapper::mappedInt, this, &SettingsWidget::onPhaseColorChanged);
    connect(m_nameMapper, &QSignalMapper::mappedInt, this, &SettingsWidget::onPhaseEditFinished);
    connect(m_ui->sectionsListWidget, &QListWidget::currentRowChanged, this,
            &SettingsWidget::onSectionChanged);
    connect(m_ui->stackedWidget, &QStackedWidget::currentChanged, this,
            &SettingsWidget::onDetailsWidgetChanged);
    connect(m_ui->dateCheckBox, &QCheckBox::stateChanged, this,
            &SettingsWidget::onClockSettingsChanged);
    connect(m_ui->timeFormatCheckBox, &QCheckBox::stateChanged, this,
            &SettingsWidget::onClockSettingsChanged);
    connect(m_ui->defaultButton, &QPushButton::clicked, this,
            &SettingsWidget::onDefaultButtonClicked);
    connect(m_ui->cleanUpPushButton, &QPushButton::clicked, this, &SettingsWidget::onCleanUpButton);
    connect(m_ui->checkBoxSwitchToReport, &QCheckBox::stateChanged, this,
            &SettingsWidget::onSwitchToReportStateChanged);
    connect(m_ui->chargeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsWidget::onChargeComboBoxChanged);
    // Written when the operator picks a printer, never by filling the list: opening the screen
    // must not replace a stored printer that is offline today.
    connect(m_ui->defaultPrinterComboBox, QOverload<int>::of(&QComboBox::activated), this,
            &SettingsWidget::onDefaultPrinterNameChanged);
    connect(m_ui->clockComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsWidget::onClockSettingsChanged);
    connect(m_ui->plotLegendComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsWidget::onPlotLegendSettingsChanged);
    connect(configuration, &GlobalConfiguration::languageChanged, this,
            &SettingsWidget::retranslateUi);

    // 10. The first section.
    m_ui->sectionsListWidget->setCurrentRow(0);
    m_ui->stackedWidget->setCurrentIndex(0);
    // A stack that is already on page 0 emits no change, so the sizes are fitted by a direct call.
    onDetailsWidgetChanged(0);
    {
        const QSignalBlocker blocker(m_ui->checkBoxSwitchToReport);
        m_ui->checkBoxSwitchToReport->setChecked(configuration->alwaysSwitchToReport());
    }

    // 11. Title and the sidebar's "Exit".
    setTitle(tr("Settings"));
    m_exitButton = new PushButton(tr("Exit"));
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    m_exitButton->setShortcut(configuration->shortcutSequence(QStringLiteral("ShortcutExit")));
    m_exitButton->setWhatsThis(tr("Close this menu and leave settings mode"));
    auto* menu = new SideBarMenu(this);
    menu->addWidget(m_exitButton);
    connect(m_exitButton, &QAbstractButton::clicked, this, &QWidget::close);
    addSidebarTopWidget(menu);

    // 12, 13. Languages, printers and styles.
    fillLanguageList();
    fillPrinterList();
    fillStyleList();

    // 14. The localisation page: connected first, so that what shows as on is written.
    connect(m_ui->checkBoxDeleteButton, &QCheckBox::stateChanged, this,
            [this](int state) { onCheckboxDeleteButton(state != 0); });
    connect(m_ui->checkBoxLocalisationStartpoint, &QCheckBox::stateChanged, this,
            &SettingsWidget::onLocalisationStartpoint);
    connect(m_ui->checkBoxPolarityCheck, &QCheckBox::stateChanged, this,
            [this](int state) { onCheckBoxPolarityCheckClicked(state != 0); });
    connect(m_ui->checkBoxDynamicBandwidth, &QCheckBox::stateChanged, this,
            [this](int state) { onCheckBoxDynamicBandwidthClicked(state != 0); });
    connect(m_ui->maxShotsHorizontalSlider, &QSlider::valueChanged, this,
            &SettingsWidget::onMaxShotsChanged);
    m_ui->checkBoxDeleteButton->setChecked(configuration->showPdDeleteButton());
    // A positive stored length of any size shows as on. If this switches the box,
    // onLocalisationStartpoint() stores 100.0 in place of the former length.
    m_ui->checkBoxLocalisationStartpoint->setChecked(configuration->preMeasuringCableLength() > 0);
    m_ui->checkBoxPolarityCheck->setChecked(configuration->isPolarityCheck());
    m_ui->checkBoxDynamicBandwidth->setChecked(configuration->isDynamicBandwidth());
    // A direct call has no sender, so the slider is set as well. The integer division drops a
    // remainder: 220 / 50 gives 4, which stands for 200 shots.
    onMaxShotsChanged(configuration->maxShotsWavor() / ShotsPerStep);

    // 15. Retranslation, and the rows the remote control may take over.
    connect(configuration, &GlobalConfiguration::languageLoaded, this,
            &SettingsWidget::retranslateUi);
    // Makes a function that shows or hides a label together with its field. The two pointers are
    // captured by value, as the connections below call the function after the constructor has
    // returned.
    auto showRow = [](QWidget* label, QWidget* field) {
        return [label, field](bool enabled) {
            label->setVisible(enabled);
            field->setVisible(enabled);
        };
    };
    const auto languageRow = showRow(m_ui->labelLanguage, m_ui->languageComboBox);
    const auto styleRow = showRow(m_ui->labelStylesheet, m_ui->stylesheetComboBox);
    const auto unitRow = showRow(m_ui->labelUnitSystem, m_ui->unitSystemComboBox);
    connect(configuration, &GlobalConfiguration::languageSelectionEnabled, this, languageRow);
    connect(configuration, &GlobalConfiguration::themeSelectionEnabled, this, styleRow);
    connect(configuration, &GlobalConfiguration::imperialSelectionEnabled, this, unitRow);
    connect(m_ui->stylesheetComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsWidget::onStylesheetChanged);
    connect(m_ui->unitSystemComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsWidget::onUnitSystemChanged);
    languageRow(configuration->isLanguageSelectionEnabled());
    styleRow(configuration->isThemeSelectionEnabled());
    unitRow(configuration->isImperialSelectionEnabled());

    // 16. Headings and the legend's swatches.
    for (Label* heading : {m_ui->labelGeneralHead, m_ui->labelNotificationHead,
                           m_ui->labelDatabaseHead, m_ui->labelDevelopHead, m_ui->labelReportHead,
                           m_ui->labelPrintoutHead, m_ui->labelDeviceHead, m_ui->labelPhaseHead,
                           m_ui->labelLocalizationHead, m_ui->labelRoutinesHead})
        heading->setHeadingLevel(0);
    m_ui->swatchValid->setBackgroundColor(ValidColor);
    m_ui->swatchCorrupt->setBackgroundColor(CorruptColor);
    m_ui->swatchFree->setBackgroundColor(FreeColor);
    // Stays off until the count queued next arrives in updateDefragmentation().
    m_ui->cleanUpPushButton->setEnabled(false);

    // 17. Count the corrupt tasks on the worker.
    queueDefragmentation(0);

    // 18. The notification rows.
    buildNotificationRows();
}

// Defined here, where the generated form class is complete, as the unique_ptr needs that to delete
// it.
SettingsWidget::~SettingsWidget() = default;

// Takes effect at the next fillPrinterList(). The constructor calls that, so a source has to be
// set before the widget is created.
void SettingsWidget::setPrinterSource(const PrinterSource& source)
{
    printerSource() = source;
}

QList<SettingsWidget::Printer> SettingsWidget::systemPrinters()
{
    QList<Printer> printers;
    const QList<QPrinterInfo> installed = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo& info : installed)
        printers.append({info.printerName(), info.description()});
    return printers;
}

// Leaves the box disabled when there are no languages. The placeholder entries get no item data,
// by which on_languageComboBox_activated() recognises them. A stored locale that is not in the
// list is shown and selected as unsupported, so that no other language appears to be active.
void SettingsWidget::fillLanguageList()
{
    ComboBox* combo = m_ui->languageComboBox;
    const QSignalBlocker blocker(combo);
    combo->setEnabled(false);
    combo->clear();
    const QList<QPair<QString, QString>> languages = GlobalConfiguration::availableLanguages();
    if (languages.isEmpty()) {
        combo->addItem(tr("No language available"));
        return;
    }
    const QString stored = GlobalConfiguration::instance()->locale();
    int selected = -1;
    for (const auto& language : languages) {
        // The part after the underscore names the flag: "de_DE" gives "de" and the icon de.png.
        const QString country = language.second.section(QLatin1Char('_'), 1).toLower();
        combo->addItem(QIcon(QStringLiteral(":/icons/flags/") + country + QStringLiteral(".png")),
                       language.first, language.second);
        if (language.second == stored)
            selected = combo->count() - 1;
    }
    combo->setEnabled(true);
    if (selected < 0) {
        combo->addItem(tr("Unsupported language (") + QLocale(stored).bcp47Name() +
                       QStringLiteral(")"));
        selected = combo->count() - 1;
    }
    combo->setCurrentIndex(selected);
}

void SettingsWidget::fillPrinterList()
{
    ComboBox* combo = m_ui->defaultPrinterComboBox;
    const QSignalBlocker blocker(combo);
    combo->setEnabled(false);
    combo->clear();
    // A source set through setPrinterSource() replaces the system query. The entries show the
    // description and carry the printer name, which is what gets stored, as data.
    const QList<Printer> printers = printerSource() ? printerSource()() : systemPrinters();
    if (printers.isEmpty()) {
        combo->addItem(tr("No printer found"));
        return;
    }
    const QString stored = GlobalConfiguration::instance()->defaultPrinterName();
    int selected = -1;
    for (const Printer& printer : printers) {
        combo->addItem(printer.description, printer.name);
        if (printer.name == stored)
            selected = combo->count() - 1;
    }
    // A stored printer that is not installed today stays stored and shown, without data, so
    // that picking it changes nothing.
    if (selected < 0 && !stored.isEmpty()) {
        combo->addItem(stored);
        selected = combo->count() - 1;
    }
    // With no printer stored, the first one is shown but not stored; that takes a pick by the
    // operator.
    combo->setCurrentIndex(std::max(selected, 0));
    combo->setEnabled(true);
}

void SettingsWidget::fillStyleList()
{
    ComboBox* combo = m_ui->stylesheetComboBox;
    const QSignalBlocker blocker(combo);
    combo->clear();
    const int stored = int(GlobalConfiguration::instance()->styleSheetType());
    int selected = 0;
    for (const Style& style : Styles) {
        combo->addItem(QCoreApplication::translate("Stylesheet", style.name), style.number);
        if (style.number == stored)
            selected = combo->count() - 1;
    }
    combo->setCurrentIndex(selected);
}

// Adds one grid row per category: its name, its display time in seconds and a button that sends a
// sample message. Grid row 0 is left alone, hence row + 1 here and in retranslateUi(). The object
// names carry the category number, not the row.
void SettingsWidget::buildNotificationRows()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    QGridLayout* grid = m_ui->layoutNotifications;
    for (int row = 0; row < NotificationCategories.size(); ++row) {
        const int category = NotificationCategories.at(row);
        auto* name = new Label(Message::typeText(category), m_ui->widgetNotification);
        name->setObjectName(QStringLiteral("notificationName%1").arg(category));
        auto* seconds = new DoubleSpinBox(1.0, 1.0, 20.0, 1.0, m_ui->widgetNotification);
        seconds->setObjectName(QStringLiteral("notificationSpinBox%1").arg(category));
        seconds->setDecimals(0);
        seconds->setSuffix(QStringLiteral("s"));
        seconds->setAlignment(Qt::AlignCenter);
        seconds->setMinimumWidth(seconds->widthForValues());
        // Set before the connection is made, so showing the stored timeout does not write it back.
        // Milliseconds become seconds here: the default of 4000 appears as 4.
        seconds->setValue(configuration->notificationTimeout(category, DefaultNotificationMs) /
                          1000);
        connect(seconds, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [category](double value) {
                    GlobalConfiguration::instance()->setNotificationTimeout(category,
                                                                            int(value) * 1000);
                });
        auto* show = new PushButton(tr("Show notification"), m_ui->widgetNotification);
        show->setObjectName(QStringLiteral("notificationButton%1").arg(category));
        // The button's text is read at the click, so the sample message follows a change of
        // language.
        connect(show, &QPushButton::clicked, this, [category, show] {
            Messenger::instance()->addMessage(category, Message::typeText(category), show->text());
        });
        grid->addWidget(name, row + 1, 0);
        grid->addWidget(seconds, row + 1, 1);
        grid->addWidget(show, row + 1, 2);
    }
}

// Reads symbol and name back from the configuration, so the row shows what was kept and not what
// was typed. A phase without a button or an edit is skipped.
void SettingsWidget::refreshPhaseRow(int phase)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    if (PushButton* button = m_colorButtons.value(phase))
        // Drawn afresh: the shared symbol cache keeps a phase's old colour.
        button->setIcon(
            QIcon(configuration->phaseSymbolPixmap(phase, QSize(32, 32), Qt::transparent)));
    QLineEdit* edit = m_nameEdits.value(phase);
    if (!edit)
        return;
    const QSignalBlocker blocker(edit);
    edit->setText(configuration->phaseName(phase));
}

// Both texts mean the same place, as 100 m are about 328 ft. The choice follows the combo box,
// which must show the new unit before this is called.
void SettingsWidget::updateLocalisationStartText()
{
    m_ui->labelLocalisationStartpoint->setText(m_ui->unitSystemComboBox->currentIndex() == 1
                                                   ? tr("Localisation start at -328ft")
                                                   : tr("Localisation start at -100m"));
}

// Mode 0 is queued to count, mode 1 after the operator has confirmed the clean up; both report
// through the same signal. The job is connected before it is handed over so that no result is
// missed, and the connection is queued because the job runs on a worker while the slot changes
// widgets.
void SettingsWidget::queueDefragmentation(int mode)
{
    auto* job = new Jobs::DatabaseDefragmentation(mode);
    connect(job, &Jobs::DatabaseDefragmentation::defragmentationChanged, this,
            &SettingsWidget::updateDefragmentation, Qt::QueuedConnection);
    CoreContext::instance()->addJob(job);
}

void SettingsWidget::onSectionChanged(int selectedRow)
{
    QListWidgetItem* item = m_ui->sectionsListWidget->item(selectedRow);
    if (!item)
        return;
    const int index = item->data(PageIndexRole).toInt();
    QStackedWidget* stack = m_ui->stackedWidget;
    // A section whose page does not exist yet gets an empty one, so that selecting it still leaves
    // the previous page.
    if (index >= stack->count())
        stack->insertWidget(index, new QWidget(stack));
    stack->setCurrentIndex(index);
}

void SettingsWidget::onDetailsWidgetChanged(int selectedWidgetIndex)
{
    QStackedWidget* stack = m_ui->stackedWidget;
    QWidget* current = stack->widget(selectedWidgetIndex);
    if (current == m_ui->pageDevice)
        m_ui->deviceWidget->reloadDevices();
    // Ignored pages do not count in the size hint of the stack, so a long page does not stretch a
    // short one. The shown page gets Expanding back below, since it was set to Ignored while
    // another was shown; then the page is sized first and the stack after it.
    for (int i = 0; i < stack->count(); ++i) {
        if (stack->widget(i) != current)
            stack->widget(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    if (!current)
        return;
    current->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    current->adjustSize();
    stack->adjustSize();
}

void SettingsWidget::on_languageComboBox_activated(int index)
{
    const QString locale = m_ui->languageComboBox->itemData(index).toString();
    // The placeholder entries carry no locale.
    if (!locale.isEmpty())
        GlobalConfiguration::instance()->setLocale(locale);
}

void SettingsWidget::onDefaultPrinterNameChanged(int index)
{
    const QString name = m_ui->defaultPrinterComboBox->itemData(index).toString();
    if (!name.isEmpty())
        GlobalConfiguration::instance()->setDefaultPrinterName(name);
}

// Packs the three controls into one number, the reverse of step 3 in the constructor: entry 2 with
// the date box checked gives 2 + 4 = 6. The number is built afresh, so other bits of the stored
// setting are dropped.
void SettingsWidget::onClockSettingsChanged()
{
    int setting = m_ui->clockComboBox->currentIndex();
    if (m_ui->dateCheckBox->isChecked())
        setting += 4;
    if (m_ui->timeFormatCheckBox->isChecked())
        setting += 8;
    GlobalConfiguration::instance()->setClockSetting(setting);
}

void SettingsWidget::onPlotLegendSettingsChanged()
{
    // Without a selection the index is -1, which would become a huge number as uint; max() turns
    // it into 0.
    GlobalConfiguration::instance()->setShowPlotLegend(
        uint(std::max(0, m_ui->plotLegendComboBox->currentIndex())));
}

void SettingsWidget::onPhaseColorChanged(int phaseId)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    QColorDialog dialog(configuration->phaseColor(phaseId), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(tr("Select a color for phase %1").arg(configuration->phaseName(phaseId)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor color = dialog.selectedColor();
    if (!color.isValid())
        return;
    configuration->setPhaseColor(phaseId, color);
    refreshPhaseRow(phaseId);
}

void SettingsWidget::onPhaseEditFinished(int phase)
{
    QLineEdit* edit = m_nameEdits.value(phase);
    // A read-only edit can also emit editingFinished when it loses the focus; its text must not be
    // stored as a name.
    if (!edit || edit->isReadOnly())
        return;
    GlobalConfiguration::instance()->setPhaseName(phase, edit->text());
    refreshPhaseRow(phase);
}

void SettingsWidget::onDefaultPhasesButtonClicked()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    for (int phase : PhaseOrder) {
        configuration->setPhaseName(phase, GlobalConfiguration::defaultPhaseName(phase));
        configuration->setPhaseColor(phase, configuration->defaultPhaseColor(phase));
        refreshPhaseRow(phase);
    }
}

// The boxes write through their own slots, but setChecked() emits nothing when the state stays the
// same. The cable length is therefore also set to 0 directly, whatever the box shows.
void SettingsWidget::onDefaultButtonClicked()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    m_ui->checkBoxDeleteButton->setChecked(true);
    m_ui->checkBoxPolarityCheck->setChecked(true);
    m_ui->checkBoxDynamicBandwidth->setChecked(true);
    configuration->resetMaxShotsWavor();
    // The sender is the button here, not the slider, so onMaxShotsChanged() moves the slider to
    // the restored value.
    onMaxShotsChanged(configuration->maxShotsWavor() / ShotsPerStep);
    configuration->setPreMeasuringCableLength(0.0);
    m_ui->checkBoxLocalisationStartpoint->setChecked(false);
}

// Without a selection currentData() is invalid, ok stays false and the stored charge remains.
void SettingsWidget::onChargeComboBoxChanged()
{
    bool ok = false;
    const double charge = m_ui->chargeComboBox->currentData().toDouble(&ok);
    if (ok)
        GlobalConfiguration::instance()->setInitialNominalCharge(charge);
}

void SettingsWidget::onCleanUpButton()
{
    // With a wrong or unmounted data folder every task would count as corrupt: nothing is
    // removed then.
    const QString dataPath = GlobalConfiguration::instance()->dataPath();
    const QFileInfo folder(dataPath);
    if (!folder.isDir() || !folder.isReadable()) {
        qWarning().noquote() << Tag << "Clean up refused: the data folder" << dataPath
                             << "does not exist or cannot be listed";
        return;
    }
    QMessageBox question(QMessageBox::Question, tr("Clean Up"),
                         tr("Corrupt entries found: %1 (task records without their folder and "
                            "task folders without their record). Do you want to delete them?")
                             .arg(m_corruptCount),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName(QStringLiteral("cleanUpQuestion"));
    question.button(QMessageBox::Yes)->setText(tr("Yes"));
    question.button(QMessageBox::No)->setText(tr("No"));
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes)
        return;
    // Disabled first, so a second click cannot queue the clean up twice; updateDefragmentation()
    // enables it again if corrupt entries remain.
    m_ui->cleanUpPushButton->setEnabled(false);
    queueDefragmentation(1);
}

void SettingsWidget::onStylesheetChanged()
{
    const QVariant style = m_ui->stylesheetComboBox->currentData();
    if (style.isValid())
        GlobalConfiguration::instance()->setStyleSheetType(
            GlobalConfiguration::Stylesheets(style.toInt()));
}

void SettingsWidget::onUnitSystemChanged()
{
    GlobalConfiguration::instance()->setUnitSystem(m_ui->unitSystemComboBox->currentIndex() == 1);
    updateLocalisationStartText();
}

void SettingsWidget::onCheckboxDeleteButton(bool checked)
{
    GlobalConfiguration::instance()->setShowPdDeleteButton(checked);
}

// The length is stored as 100.0 whichever unit the label shows; a partially checked box counts as
// off.
void SettingsWidget::onLocalisationStartpoint(int checkState)
{
    GlobalConfiguration::instance()->setPreMeasuringCableLength(checkState == Qt::Checked ? 100.0
                                                                                          : 0.0);
}

void SettingsWidget::onCheckBoxPolarityCheckClicked(bool checked)
{
    GlobalConfiguration::instance()->setPolarityCheck(checked);
}

void SettingsWidget::onCheckBoxDynamicBandwidthClicked(bool checked)
{
    GlobalConfiguration::instance()->setDynamicBandwidth(checked);
}

// Serves the slider and direct calls alike. If the call does not come from the slider, the slider
// is set first, with signals blocked so that it does not call back. Label and configuration then
// take slider->value() and not the argument, so a value outside the slider's range is stored as
// the slider limited it.
void SettingsWidget::onMaxShotsChanged(int value)
{
    QSlider* slider = m_ui->maxShotsHorizontalSlider;
    if (sender() != slider) {
        const QSignalBlocker blocker(slider);
        slider->setValue(value);
    }
    const int shots = slider->value() * ShotsPerStep;
    m_ui->maxShotValueLabel->setText(QString::number(shots));
    GlobalConfiguration::instance()->setMaxShotsWavor(shots);
}

void SettingsWidget::onSwitchToReportStateChanged(int checkState)
{
    GlobalConfiguration::instance()->setAlwaysSwitchToReport(checkState == Qt::Checked);
}

// The generated function knows the texts of the form; those the constructor made in code are
// translated again below. It runs first because it may reset texts chosen at run time, such as the
// localisation start label.
void SettingsWidget::retranslateUi()
{
    m_ui->retranslateUi(contentWidget());
    setTitle(tr("Settings"));
    m_exitButton->setText(tr("Exit"));
    m_exitButton->setWhatsThis(tr("Close this menu and leave settings mode"));
    for (int row = 0; row < m_ui->sectionsListWidget->count(); ++row) {
        QListWidgetItem* item = m_ui->sectionsListWidget->item(row);
        item->setText(QCoreApplication::translate(
            item->data(SectionContextRole).toString().toLatin1().constData(),
            item->data(SectionNameRole).toString().toLatin1().constData()));
    }
    for (int row = 0; row < NotificationCategories.size(); ++row) {
        const int category = NotificationCategories.at(row);
        // itemAtPosition() gives null for an empty cell, so buildNotificationRows() must have run
        // before this is called.
        if (auto* name = qobject_cast<QLabel*>(
                m_ui->layoutNotifications->itemAtPosition(row + 1, 0)->widget()))
            name->setText(Message::typeText(category));
        if (auto* show = qobject_cast<PushButton*>(
                m_ui->layoutNotifications->itemAtPosition(row + 1, 2)->widget()))
            show->setText(tr("Show notification"));
    }
    for (int i = 0; i < m_ui->stylesheetComboBox->count(); ++i) {
        const int number = m_ui->stylesheetComboBox->itemData(i).toInt();
        for (const Style& style : Styles) {
            if (style.number == number)
                m_ui->stylesheetComboBox->setItemText(
                    i, QCoreApplication::translate("Stylesheet", style.name));
        }
    }
    updateLocalisationStartText();
    refreshPhaseRow(SensitivityPhase);
    refreshPhaseRow(PinpointingPhase);
}

// Rebuilds the storage bar from new counts; the stretch factors of its segments are percentages of
// the volume. With 40 percent free, used is 60; 10 corrupt of 100 tasks give a share of 6, so the
// stretches are 54, 6 and 40.
void SettingsWidget::updateDefragmentation(int countCorruptTasks, int countAllTasks)
{
    m_corruptCount = countCorruptTasks;
    QWidget* bar = m_ui->defragWidget;
    bar->setMinimumHeight(m_ui->cleanUpPushButton->height());
    // The old segments go first, or the bar would gain three more with each result.
    qDeleteAll(bar->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly));

    const QStorageInfo storage(GlobalConfiguration::instance()->dataPath());
    // An invalid volume reports -1 for both sizes. The replacement values keep the divisor
    // positive and show the bar as fully used.
    const double total = storage.bytesTotal() < 2 ? 1.0 : double(storage.bytesTotal());
    const double available = std::max(0.0, double(storage.bytesAvailable()));
    const int free = std::clamp(int(available / total * 100.0), 0, 100);
    const int used = 100 - free;
    // Corrupt entries without any task record have no share of their own: the segment then
    // takes its smallest width, and never more than the used part.
    const double share =
        countAllTasks > 0 ? double(countCorruptTasks) / double(countAllTasks) * used : 2.0;
    // One corrupt of 100 tasks at 60 percent used gives 0.6 and is raised to 2 to stay visible;
    // more corrupt entries than tasks are cut to the used part. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    const int corrupt = int(std::clamp(share, 2.0, std::max(2.0, double(used))));

    auto segment = [bar](const QColor& color, int stretch, const QString& name) {
        auto* label = new Label(bar);
        label->setObjectName(name);
        label->setBackgroundColor(color);
        QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        // With less than 2 percent used, used - corrupt is negative, which is no valid stretch.
        policy.setHorizontalStretch(std::max(0, stretch));
        label->setSizePolicy(policy);
        bar->layout()->addWidget(label);
        label->show();
        return label;
    };
    segment(ValidColor, used - corrupt, QStringLiteral("validSegment"));
    Label* corruptSegment = segment(CorruptColor, corrupt, QStringLiteral("corruptSegment"));
    corruptSegment->setMinimumWidth(5);
    // segment() shows the label, so hiding it has to come afterwards.
    corruptSegment->setVisible(countCorruptTasks > 0);
    segment(FreeColor, free, QStringLiteral("freeSegment"));
    m_ui->cleanUpPushButton->setEnabled(countCorruptTasks > 0);
}
