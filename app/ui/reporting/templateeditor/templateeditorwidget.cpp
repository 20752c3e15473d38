/*
 * Manages the report templates and edits the selected one through a set of pages, of which this
 * widget is itself the first. Each combo box entry holds a raw pointer to a ReportTemplate that
 * this widget owns. Selecting an entry lets the pages for its type read the template; a page's
 * windowIconChanged signal then updates the modified marker and the buttons. currentTemplate(true)
 * is the way back and makes the pages write into the template before it is saved, cloned or
 * exported. reloadTemplates() replaces all the template objects, so no pointer to one may be used
 * after it.
 */
#include "ui/reporting/templateeditor/templateeditorwidget.h"

#include "core/globalconfiguration.h"
#include "reports/reporttemplate.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/baseform.h"
#include "ui/kit/baseframe.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/reporting/templateeditor/templateeditoradvicewidget.h"
#include "ui/reporting/templateeditor/templateeditorcablepropertieswidget.h"
#include "ui/reporting/templateeditor/templateeditorcalibrationwidget.h"
#include "ui/reporting/templateeditor/templateeditorchargevoltagewidget.h"
#include "ui/reporting/templateeditor/templateeditoriectablewidget.h"
#include "ui/reporting/templateeditor/templateeditorleakcurrentwidget.h"
#include "ui/reporting/templateeditor/templateeditormappingwidget.h"
#include "ui/reporting/templateeditor/templateeditorprpdwidget.h"
#include "ui/reporting/templateeditor/templateeditorselecteddiagramswidget.h"
#include "ui/reporting/templateeditor/templateeditortestingwidget.h"
#include "ui/reporting/templateeditor/templateeditortextwidget.h"
#include "ui/reporting/templateeditor/templateeditorvwdwidget.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {

const char Tag[] = "[TemplateEditorWidget]";
// The presence of this icon on an entry is itself the record of unsaved changes: doUpdateButtons()
// and isTemplateChangeable() test for it.
const char ModifiedIcon[] = "://icons/default/misc/edit.png";
// These four values are passed to ReportTemplate::testFlag() and decide which buttons are enabled;
// MaySave also decides whether isTemplateChangeable() asks about unsaved changes.
constexpr int MayDelete = 1;
constexpr int MaySave = 2;
constexpr int MayClone = 4;
constexpr int MayExport = 8;
constexpr int PdfTemplate = 0;
// Counted in text blocks, so a long line that merely wraps counts once.
constexpr int MaxAddressLines = 5;
// Serves both as the side of the square a chosen logo is drawn on and as the largest size of the
// logo label, so a chosen logo is shown unscaled.
constexpr int LogoCanvas = 500;

PushButton* toolButton(QWidget* parent, const char* name, const char* icon)
{
    auto* button = new PushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QLatin1String(icon));
    button->setIconSize(QSize(26, 26));
    return button;
}

} // namespace

// The order matters: the controls exist before templates are listed, the pages before they are
// connected, and the form before the first template is loaded.
TemplateEditorWidget::TemplateEditorWidget(QWidget* parent)
    : QWidget(parent)
    , AbstractReportTemplateConsumer({0, 1, 2})
{
    // Read before anything is selected, because loading the first entry below overwrites this
    // setting. showEvent() uses the remembered name.
    m_startTemplateName = GlobalConfiguration::instance()
                              ->defaultsValue(QStringLiteral("LastTemplateName"))
                              .toString();
    buildForm();
    reloadTemplates();
    // Filling an empty combo box selects its first entry. Clearing that before the signal is
    // connected lets the later setCurrentIndex(0) count as a change.
    m_templatesComboBox->setCurrentIndex(-1);

    // The section pages join the list after the widget itself.
    m_pages << this << new TemplateEditorCablePropertiesWidget(this)
            << new TemplateEditorAdviceWidget(this) << new TemplateEditorTextWidget(this)
            << new TemplateEditorIecTableWidget(this) << new TemplateEditorCalibrationWidget(this)
            << new TemplateEditorMappingWidget(this) << new TemplateEditorChargeVoltageWidget(this)
            << new TemplateEditorPrpdWidget(this) << new TemplateEditorSelectedDiagramsWidget(this)
            << new TemplateEditorVwdWidget(this) << new TemplateEditorLeakCurrentWidget(this)
            << new TemplateEditorTestingWidget(this);
    for (QWidget* page : qAsConst(m_pages)) {
        // The widget cannot go into a layout inside itself, but its own icon is watched like that
        // of the other pages.
        if (page != this)
            m_templateSettingsBoxesLayout->addWidget(page);
        connect(page, &QWidget::windowIconChanged, this,
                &TemplateEditorWidget::doUpdateComboBoxIcon);
    }
    connect(m_templatesComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) {
                onTemplatesComboBoxIndexChanged(m_templatesComboBox->itemText(index));
            });
    connect(m_saveTemplateButton, &QPushButton::clicked, this,
            &TemplateEditorWidget::onSaveTemplateButtonClicked);
    connect(m_saveAsTemplateButton, &QPushButton::clicked, this,
            &TemplateEditorWidget::onSaveTemplateButtonClicked);
    connect(m_copyTemplateButton, &QPushButton::clicked, this,
            &TemplateEditorWidget::onCopyTemplateButtonClicked);
    connect(m_deleteTemplateButton, &QPushButton::clicked, this,
            &TemplateEditorWidget::onDeleteTemplateButtonClicked);
    connect(m_importTemplateButton, &QPushButton::clicked, this,
            &TemplateEditorWidget::onImportTemplateButtonClicked);
    connect(m_exportTemplateButton, &QPushButton::clicked, this,
            &TemplateEditorWidget::onExportTemplateButtonClicked);
    connect(m_newTemplateButton, &QPushButton::clicked, this,
            QOverload<>::of(&TemplateEditorWidget::doAddTemplate));
    connect(m_textAddress, &QPlainTextEdit::textChanged, this,
            &TemplateEditorWidget::doLengthCheck);
    // Switching the resolution toggles two buttons, one off and one on, so doUpdateIcon() runs
    // twice; it only compares the current state, so the repeat changes nothing.
    connect(m_buttonGroupResolution, &QButtonGroup::idToggled, this,
            &TemplateEditorWidget::doUpdateIcon);
    connect(m_buttonBrowse, &QPushButton::clicked, this,
            &TemplateEditorWidget::onSelectLogoButtonClicked);
    connect(m_buttonResetLogo, &QPushButton::clicked, this, &TemplateEditorWidget::doResetLogo);
    connect(GlobalConfiguration::instance(), &GlobalConfiguration::languageChanged, this,
            &TemplateEditorWidget::retranslateUi);
    doUpdatePageIcons();

    // Has to exist before an entry is selected, since loading a template sets the form's title.
    m_form = new BaseForm(nullptr, nullptr, nullptr, this);
    auto* formLayout = new QVBoxLayout(m_form->contentWidget());
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(m_templateSettingsBoxes);
    m_verticalLayout->addWidget(m_form, 1);

    if (m_templatesComboBox->count() > 0) {
        m_templatesComboBox->setCurrentIndex(0);
        // Does nothing when the line above has already loaded the entry through the signal,
        // because m_shownEntry then equals the index.
        onTemplatesComboBoxIndexChanged(m_templatesComboBox->itemText(0));
        m_form->setTitle(m_templatesComboBox->itemText(0));
    }
    m_labelAddress->installEventFilter(this);
    // buildForm() leaves the captions empty; this call fills them and those of the pages for the
    // first time.
    retranslateUi();
}

// The combo box knows the templates only as untyped pointers and does not delete them. It is a
// child widget and so still exists at this point.
TemplateEditorWidget::~TemplateEditorWidget()
{
    for (int i = 0; i < m_templatesComboBox->count(); ++i)
        delete templateAt(i);
}

// Creates the controls without captions, which retranslateUi() supplies, and without connections,
// which the constructor makes. The settings box is not put into the main layout here; the
// constructor places it inside the form.
void TemplateEditorWidget::buildForm()
{
    setObjectName(QStringLiteral("TemplateEditorWidget"));
    resize(954, 308);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_horizontalLayout = new QHBoxLayout;
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_templatesComboBox = new ComboBox(this);
    m_templatesComboBox->setObjectName(QStringLiteral("templatesComboBox"));
    m_templatesComboBox->setEditable(false);
    m_templatesComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_templatesComboBox->setView(new QListView(m_templatesComboBox));
    m_horizontalLayout->addWidget(m_templatesComboBox);
    m_newTemplateButton = toolButton(this, "newTemplateButton", ":/icons/default/misc/plus.png");
    m_deleteTemplateButton =
        toolButton(this, "deleteTemplateButton", ":/icons/default/misc/delete.png");
    m_saveTemplateButton = toolButton(this, "saveTemplateButton", ":/icons/default/misc/save.png");
    m_saveAsTemplateButton =
        toolButton(this, "saveAsTemplateButton", ":/icons/default/misc/edit.png");
    m_copyTemplateButton = toolButton(this, "copyTemplateButton", ":/icons/default/misc/copy.png");
    m_importTemplateButton =
        toolButton(this, "importTemplateButton", ":/icons/default/misc/import.png");
    m_exportTemplateButton =
        toolButton(this, "exportTemplateButton", ":/icons/default/misc/export.png");
    for (PushButton* button : {m_newTemplateButton, m_deleteTemplateButton, m_saveTemplateButton,
                               m_saveAsTemplateButton, m_copyTemplateButton})
        m_horizontalLayout->addWidget(button);
    m_horizontalLayout->addStretch();
    m_horizontalLayout->addWidget(m_importTemplateButton);
    m_horizontalLayout->addWidget(m_exportTemplateButton);
    m_verticalLayout->addLayout(m_horizontalLayout);
    setTabOrder(m_templatesComboBox, m_newTemplateButton);
    setTabOrder(m_newTemplateButton, m_deleteTemplateButton);
    setTabOrder(m_deleteTemplateButton, m_saveTemplateButton);
    setTabOrder(m_saveTemplateButton, m_saveAsTemplateButton);
    setTabOrder(m_saveAsTemplateButton, m_copyTemplateButton);
    setTabOrder(m_copyTemplateButton, m_importTemplateButton);
    setTabOrder(m_importTemplateButton, m_exportTemplateButton);

    m_templateOptions = new QWidget(this);
    m_templateOptions->setObjectName(QStringLiteral("templateOptions"));
    auto* options = new QHBoxLayout(m_templateOptions);
    options->setObjectName(QStringLiteral("horizontalLayout_3"));
    options->setSpacing(15);
    options->setContentsMargins(0, 20, 0, 0);
    m_labelPdfQuality = new Label(m_templateOptions);
    m_labelPdfQuality->setObjectName(QStringLiteral("labelPdfQuality"));
    m_radioHighRes = new RadioButton(m_templateOptions);
    m_radioHighRes->setObjectName(QStringLiteral("radioHighRes"));
    m_radioLowRes = new RadioButton(m_templateOptions);
    m_radioLowRes->setObjectName(QStringLiteral("radioLowRes"));
    // One group gives the constructor a single signal to watch for both buttons.
    m_buttonGroupResolution = new QButtonGroup(this);
    m_buttonGroupResolution->setObjectName(QStringLiteral("buttonGroupResolution"));
    m_buttonGroupResolution->addButton(m_radioHighRes);
    m_buttonGroupResolution->addButton(m_radioLowRes);
    options->addWidget(m_labelPdfQuality);
    options->addWidget(m_radioHighRes);
    options->addWidget(m_radioLowRes);
    options->addStretch();
    m_verticalLayout->addWidget(m_templateOptions);

    m_templateSettingsBoxes = new QWidget(this);
    m_templateSettingsBoxes->setObjectName(QStringLiteral("templateSettingsBoxes"));
    m_templateSettingsBoxes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* boxes = new QGridLayout(m_templateSettingsBoxes);
    boxes->setContentsMargins(0, 0, 0, 0);
    m_labelAddress = new Label(m_templateSettingsBoxes);
    m_labelAddress->setObjectName(QStringLiteral("labelAddress"));
    m_labelAddress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    boxes->addWidget(m_labelAddress, 0, 0);
    // A widget of its own, so that readFromTemplate() can hide address and logo together for
    // templates that have neither.
    m_addressRow = new QWidget(m_templateSettingsBoxes);
    m_addressRow->setObjectName(QStringLiteral("addressRow"));
    auto* address = new QGridLayout(m_addressRow);
    address->setContentsMargins(0, 0, 0, 0);
    m_textAddress = new QPlainTextEdit(m_addressRow);
    m_textAddress->setObjectName(QStringLiteral("textAddress"));
    address->addWidget(m_textAddress, 0, 0, 2, 1);
    m_label = new Label(m_addressRow);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    address->addWidget(m_label, 0, 1);
    m_frameLogo = new BaseFrame(m_addressRow);
    m_frameLogo->setObjectName(QStringLiteral("frameLogo"));
    m_frameLogo->setFrameShape(QFrame::Box);
    m_frameLogo->setStyleSheet(QStringLiteral(
        "#frameLogo {\n\tbackground-color: white;\n\tborder: 1px solid gray;\n\tborder-radius: "
        "4px;\n}"));
    auto* logo = new QVBoxLayout(m_frameLogo);
    m_labelLogo = new Label(m_frameLogo);
    m_labelLogo->setObjectName(QStringLiteral("labelLogo"));
    m_labelLogo->setMinimumSize(100, 100);
    // Must be set before showLogo() is called, which takes this maximum as the bounds for scaling.
    m_labelLogo->setMaximumSize(LogoCanvas, LogoCanvas);
    m_labelLogo->setAlignment(Qt::AlignCenter);
    m_labelLogo->setPixmapTinted(false);
    showLogo(QPixmap(QStringLiteral(":/images/brantel_logo_small.png")));
    logo->addWidget(m_labelLogo);
    address->addWidget(m_frameLogo, 0, 2, 2, 1);
    auto* logoButtons = new QVBoxLayout;
    m_buttonBrowse = new PushButton(m_addressRow);
    m_buttonBrowse->setObjectName(QStringLiteral("buttonBrowse"));
    m_buttonBrowse->setIcon(QStringLiteral(":/icons/default/misc/file.png"));
    m_buttonResetLogo = new PushButton(m_addressRow);
    m_buttonResetLogo->setObjectName(QStringLiteral("buttonResetLogo"));
    m_buttonResetLogo->setIcon(QStringLiteral(":/icons/default/arrows/undo.png"));
    logoButtons->addWidget(m_buttonBrowse);
    logoButtons->addWidget(m_buttonResetLogo);
    logoButtons->addStretch();
    address->addLayout(logoButtons, 0, 3, 2, 1);
    boxes->addWidget(m_addressRow, 0, 1);
    // Receives the section pages in the constructor, in the order of m_pages. It spans both
    // columns below the address row and takes the spare height.
    m_templateSettingsBoxesLayout = new QVBoxLayout;
    m_templateSettingsBoxesLayout->setObjectName(QStringLiteral("templateSettingsBoxesLayout"));
    m_templateSettingsBoxesLayout->setContentsMargins(0, 0, 0, 0);
    boxes->addLayout(m_templateSettingsBoxesLayout, 1, 0, 1, 2);
    boxes->setRowStretch(1, 1);
}

void TemplateEditorWidget::retranslateUi()
{
    setWindowTitle(tr("Form"));
    m_newTemplateButton->setWhatsThis(tr("Add new Template"));
    m_deleteTemplateButton->setWhatsThis(tr("Remove current Template"));
    m_saveTemplateButton->setWhatsThis(tr("Save current Template ..."));
    m_saveAsTemplateButton->setWhatsThis(tr("Save current Template as ..."));
    m_copyTemplateButton->setWhatsThis(tr("Clone current Template"));
    m_importTemplateButton->setWhatsThis(tr("Import Template from File"));
    m_exportTemplateButton->setWhatsThis(tr("export current Template into File"));
    m_labelPdfQuality->setText(tr("PDF-Quality:"));
    m_radioHighRes->setText(tr("300 dpi"));
    m_radioLowRes->setText(tr("100 dpi"));
    m_labelAddress->setText(tr("Address"));
    m_label->setText(tr("Logo"));
    m_buttonBrowse->setText(tr("Browse ..."));
    m_buttonResetLogo->setText(tr("Reset"));
    for (QWidget* page : qAsConst(m_pages)) {
        // This widget is in m_pages too; calling its own method from here would recurse without
        // end.
        if (page == this)
            continue;
        // The pages are stored as QWidget pointers and the consumer interface is a separate base
        // class, so only a dynamic cast leads from one to the other.
        if (auto* consumer = dynamic_cast<AbstractReportTemplateConsumer*>(page))
            consumer->retranslateUi();
    }
}

// Supplies an inverted image for the selected state, so the mark contrasts with a highlighted row
// as well.
QIcon TemplateEditorWidget::checkmarkIcon()
{
    // This format has an alpha channel, which invertPixels() leaves alone by default: opaque black
    // turns into opaque white while transparent parts stay transparent.
    const QImage image = QImage(QStringLiteral("://icons/default/misc/checkmark.png"))
                             .convertToFormat(QImage::Format_ARGB32);
    QImage inverted = image;
    inverted.invertPixels();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(inverted), QIcon::Selected);
    return icon;
}

QList<QWidget*> TemplateEditorWidget::consumers() const
{
    // The widget's own page writes last.
    QList<QWidget*> pages = m_pages;
    // The constructor puts this widget first, so it is taken out and appended: this, A, B becomes
    // A, B, this. The casts are needed because the method is const and the list holds non-const
    // pointers.
    pages.removeAll(const_cast<TemplateEditorWidget*>(this));
    pages.append(const_cast<TemplateEditorWidget*>(this));
    return pages;
}

// Gives null for an index outside the list, including the -1 of an empty selection. The item data
// must be read back as the same void pointer type that doAddTemplate() stores.
ReportTemplate* TemplateEditorWidget::templateAt(int index) const
{
    return index >= 0 && index < m_templatesComboBox->count()
               ? static_cast<ReportTemplate*>(m_templatesComboBox->itemData(index).value<void*>())
               : nullptr;
}

// The first match wins if a name occurs more than once; -1 means that no entry has it.
int TemplateEditorWidget::indexOfName(const QString& name) const
{
    for (int i = 0; i < m_templatesComboBox->count(); ++i) {
        if (m_templatesComboBox->itemText(i) == name)
            return i;
    }
    return -1;
}

// Deletes the templates in the list and builds it anew from the built-in ones and the template
// folder. Pointers taken earlier are dangling afterwards, and edits that were not saved are gone.
// The caller has to select an entry next, since nothing is loaded into the pages here.
void TemplateEditorWidget::reloadTemplates()
{
    // Without it, clearing and refilling would report index changes and load templates while the
    // list is incomplete.
    const QSignalBlocker blocker(m_templatesComboBox);
    for (int i = 0; i < m_templatesComboBox->count(); ++i)
        delete templateAt(i);
    m_templatesComboBox->clear();
    // The old index says nothing about the new list; -1 makes the next selection load its template
    // even if the index is the same.
    m_shownEntry = -1;
    for (QWidget* page : qAsConst(m_pages)) {
        // The template a page read last has just been deleted. Once forgotten, the page takes part
        // in writing again only after its next read.
        if (auto* consumer = dynamic_cast<AbstractReportTemplateConsumer*>(page))
            consumer->forgetRead();
    }
    // Added before the files, which puts the default template at index 0; isTemplateChangeable()
    // relies on that position.
    for (ReportTemplate* builtIn :
         {ReportTemplate::createDefaultTemplate(), ReportTemplate::createCsvTemplate()})
        doAddTemplate(builtIn);
    const QDir folder(ReportTemplate::templateDirectory());
    const QFileInfoList files =
        folder.entryInfoList({QLatin1Char('*') + ReportTemplate::fileExtension()}, QDir::Files,
                             QDir::Name | QDir::IgnoreCase);
    // A file that cannot be read still gets an entry; its error is reported when the entry is
    // selected.
    for (const QFileInfo& file : files)
        doAddTemplate(new ReportTemplate(file.absoluteFilePath()));
}

void TemplateEditorWidget::doAddTemplate()
{
    doAddTemplate(nullptr);
}

// Takes ownership: the pointer lives in the entry's data until a reload, a deletion or the
// destructor frees it. Null stands for a new template with default contents.
void TemplateEditorWidget::doAddTemplate(ReportTemplate* pTempl)
{
    if (!pTempl)
        pTempl = new ReportTemplate();
    m_templatesComboBox->addItem(QIcon(), pTempl->templateName(),
                                 QVariant::fromValue(static_cast<void*>(pTempl)));
    // Only the New button selects what it adds. Reloading and cloning also come through here and
    // choose the entry themselves.
    if (sender() == m_newTemplateButton)
        onTemplatesComboBoxIndexChanged(pTempl->templateName());
}

// Loads the named template into the pages. It serves the combo box signal as well as direct calls,
// and both end with the combo box and m_shownEntry on the same entry.
void TemplateEditorWidget::onTemplatesComboBoxIndexChanged(const QString& name)
{
    const int index = indexOfName(name);
    // Setting the index emits the signal that calls this method again, now with matching indexes.
    // With entry 0 current and a name found at 3, the outer call only moves the selection and the
    // nested one loads. An unknown name gives -1 and clears the selection.
    if (index != m_templatesComboBox->currentIndex()) {
        m_templatesComboBox->setCurrentIndex(index);
        return;
    }
    ReportTemplate* shown = templateAt(index);
    // An entry that is already shown is not read again, as that would overwrite the edits in the
    // pages.
    if (index >= 0 && shown && index != m_shownEntry) {
        for (QWidget* page : qAsConst(m_pages)) {
            auto* consumer = dynamic_cast<AbstractReportTemplateConsumer*>(page);
            if (!consumer) {
                qWarning() << Tag << "Widget" << page->objectName()
                           << "don't inherit AbstractReportTemplateConsumer";
                continue;
            }
            // Silences the page's windowIconChanged while it reads, so that loading does not mark
            // the entry as modified.
            const QSignalBlocker blocker(page);
            if (consumer->templateTypes().contains(shown->templateType())) {
                // This widget contains the other pages, so it is neither shown nor hidden here; it
                // adapts its own controls in readFromTemplate().
                if (page != this)
                    page->show();
                consumer->readFromTemplate(shown);
            } else if (page != this) {
                page->hide();
            }
        }
        m_form->setTitle(shown->templateName());
        // The pages now hold what the template holds, so no entry may keep a modified marker.
        for (int i = 0; i < m_templatesComboBox->count(); ++i)
            m_templatesComboBox->setItemIcon(i, QIcon());
        // Set before the error dialog and changedTemplate(), so that code running from either
        // already finds the new entry recorded.
        m_shownEntry = index;
        doUpdateButtons();
        doUpdatePageIcons();
        GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("LastTemplateName"),
                                                          shown->templateName());
        if (!shown->loadError().isEmpty())
            showFileError(tr("Template"), tr("The template file %1 could not be read: %2")
                                              .arg(QDir::toNativeSeparators(shown->fileName()),
                                                   shown->loadError()));
        emit changedTemplate();
    }
    m_shownEntry = index;
}

// Returns the selected template, falling back to the first entry when nothing is selected, and
// null for an empty list. With apply set, the pages' settings are written into the template object
// first; storing it in a file is left to the caller.
ReportTemplate* TemplateEditorWidget::currentTemplate(bool apply)
{
    if (m_templatesComboBox->count() == 0)
        return nullptr;
    if (!templateAt(m_templatesComboBox->currentIndex()))
        m_templatesComboBox->setCurrentIndex(0);
    ReportTemplate* current = templateAt(m_templatesComboBox->currentIndex());
    if (apply && current) {
        // Only pages that show this template and read it write into it: a page still holding
        // another template's settings would carry them over.
        for (QWidget* page : consumers()) {
            auto* consumer = dynamic_cast<AbstractReportTemplateConsumer*>(page);
            if (consumer && consumer->templateTypes().contains(current->templateType()) &&
                consumer->hasRead(current))
                consumer->writeToTemplate(current);
        }
    }
    return current;
}

void TemplateEditorWidget::doUpdateButtons()
{
    const ReportTemplate* current = templateAt(m_templatesComboBox->currentIndex());
    const bool valid = current && m_templatesComboBox->currentIndex() >= 0;
    // A marker on the current entry means unsaved changes; it blocks the export below but not
    // saving, cloning or deleting.
    const bool marked =
        valid && !m_templatesComboBox->itemIcon(m_templatesComboBox->currentIndex()).isNull();
    m_saveTemplateButton->setEnabled(valid && current->testFlag(MaySave));
    m_saveAsTemplateButton->setEnabled(valid && current->testFlag(MaySave));
    m_copyTemplateButton->setEnabled(valid && current->testFlag(MayClone));
    m_deleteTemplateButton->setEnabled(valid && current->testFlag(MayDelete));
    m_exportTemplateButton->setEnabled(valid && current->testFlag(MayExport) && !marked);
    m_newTemplateButton->setEnabled(true);
    m_importTemplateButton->setEnabled(true);
}

// Combines the modified flags of the pages into the marker of the current entry. It runs when a
// page's window icon changes.
void TemplateEditorWidget::doUpdateComboBoxIcon()
{
    bool modified = false;
    for (QWidget* page : qAsConst(m_pages))
        modified = modified || page->isWindowModified();
    const int index = m_templatesComboBox->currentIndex();
    if (index >= 0) {
        const bool hasIcon = !m_templatesComboBox->itemIcon(index).isNull();
        // Acts only on the step from unmarked to marked, so the notice for write-protected
        // templates appears once and not with every further edit.
        if (modified && !hasIcon) {
            m_templatesComboBox->setItemIcon(index, QIcon(QLatin1String(ModifiedIcon)));
            const ReportTemplate* current = templateAt(index);
            if (current && !current->testFlag(MaySave))
                QMessageBox::information(
                    this, QCoreApplication::applicationName(),
                    tr("You can't save changes of this Template because it's write protected "
                       "by default."),
                    QMessageBox::Ok);
        } else if (!modified && hasIcon) {
            m_templatesComboBox->setItemIcon(index, QIcon());
        }
    }
    doUpdateButtons();
}

void TemplateEditorWidget::doUpdatePageIcons()
{
    for (QWidget* page : qAsConst(m_pages)) {
        auto* consumer = dynamic_cast<AbstractReportTemplateConsumer*>(page);
        // A property that was not set yet reads as false, so at the start only active pages go
        // through the restyling.
        if (!consumer || page->property("active").toBool() == consumer->isActive())
            continue;
        page->setProperty("active", consumer->isActive());
        // Qt does not apply style sheet rules anew when a dynamic property changes; the style has
        // to be removed and applied again.
        page->style()->unpolish(page);
        page->style()->polish(page);
    }
    doUpdateButtons();
}

void TemplateEditorWidget::doSetBoxToChecked(bool isChecked)
{
    auto* box = qobject_cast<QAbstractButton*>(sender());
    // Turns the sender back on when it has just been switched off. The signal that setChecked()
    // causes arrives with true and is ignored, so this does not loop.
    if (!isChecked && box && box->isCheckable() && !box->isChecked())
        box->setChecked(true);
}

// The widget's own page.

bool TemplateEditorWidget::readFromTemplate(ReportTemplate* pTempl)
{
    // Recorded before the type is looked at, so that currentTemplate(true) also calls
    // writeToTemplate() for the other types, which resets their PDF settings.
    setRead(pTempl);
    const bool pdf = pTempl->templateType() == PdfTemplate;
    m_templateOptions->setVisible(pdf);
    m_addressRow->setVisible(pdf);
    // Hiding or showing this label also reaches eventFilter(), which adjusts the margin of the
    // section pages.
    m_labelAddress->setVisible(pdf);
    // The fields keep their previous values for other types; they are hidden, and
    // writeToTemplate() does not use them then.
    if (!pdf)
        return true;
    // Stored before the text is set, because the change signal runs doUpdateIcon(), which compares
    // against it. The call at the end compares again once logo and resolution are in place as
    // well.
    m_loadedAddress = pTempl->address();
    m_textAddress->setPlainText(m_loadedAddress);
    m_loadedLogo = pTempl->logo();
    showLogo(m_loadedLogo);
    // Anything above the configured low value counts as high. If that value is 100, a template
    // with 300 or 150 selects high and one with 100 selects low.
    m_loadedHighResolution =
        GlobalConfiguration::instance()->printLowQualityDpi() < pTempl->imageDpi();
    (m_loadedHighResolution ? m_radioHighRes : m_radioLowRes)->setChecked(true);
    doUpdateIcon();
    return true;
}

bool TemplateEditorWidget::writeToTemplate(ReportTemplate* pTempl)
{
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Other template types carry no logo or address, so these are emptied and the resolution is
    // set to the low value, whatever the hidden controls contain.
    if (pTempl->templateType() != PdfTemplate) {
        pTempl->setLogo(QPixmap());
        pTempl->setImageDpi(configuration->printLowQualityDpi());
        pTempl->setAddress(QString());
        return true;
    }
    pTempl->setAddress(m_textAddress->toPlainText());
    pTempl->setImageDpi(m_radioHighRes->isChecked() ? configuration->printHighQualityDpi()
                                                    : configuration->printLowQualityDpi());
    // Takes the stored pixmap and not the label's, which may have been scaled down for display.
    pTempl->setLogo(m_shownLogo);
    return true;
}

bool TemplateEditorWidget::doUpdateIcon()
{
    const QPixmap& shownLogo = m_shownLogo;
    // Compares with the loaded values, so undoing an edit by hand clears the flag. The pixmaps are
    // compared as images because QPixmap has no comparison by content.
    const bool modified = m_radioHighRes->isChecked() != m_loadedHighResolution ||
                          m_textAddress->toPlainText() != m_loadedAddress ||
                          shownLogo.toImage() != m_loadedLogo.toImage();
    const bool active = m_radioHighRes->isChecked() || m_textAddress->toPlainText().isEmpty() ||
                        !shownLogo.isNull();
    setWindowModified(modified);
    showActive(this, active);
    return active;
}

// Keeps the address within its line limit by taking back the edit that exceeded it. Pressing Enter
// in the fifth line gives six blocks, and the undo returns to five. The undo changes the text and
// so calls this method again, this time within the limit.
void TemplateEditorWidget::doLengthCheck()
{
    if (m_textAddress->document()->blockCount() > MaxAddressLines)
        m_textAddress->undo();
    doUpdateIcon();
}

void TemplateEditorWidget::showLogo(const QPixmap& logo)
{
    // The logo is kept as it is; the label shows it within its bounds, undistorted.
    m_shownLogo = logo;
    // Only a logo larger than the label is scaled, so small ones are not enlarged. With bounds of
    // 500 by 500, a logo of 1000 by 400 is shown at 500 by 200. A null pixmap has size 0 and
    // passes through, which empties the label.
    const QSize bounds = m_labelLogo->maximumSize();
    m_labelLogo->setPixmap(logo.width() > bounds.width() || logo.height() > bounds.height()
                               ? logo.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                               : logo);
}

// Goes back to the logo read from the template, not to the picture set in buildForm(). The
// template itself is untouched until the pages write.
void TemplateEditorWidget::doResetLogo()
{
    showLogo(m_loadedLogo);
    doUpdateIcon();
}

// Places the chosen image in the middle of a transparent square. Cancelling or choosing an
// unusable file leaves the present logo as it is.
void TemplateEditorWidget::onSelectLogoButtonClicked()
{
    FileDialog dialog(FileDialog::Open, this);
    dialog.setWindowTitle(tr("Choose logo file"));
    dialog.setNameFilter(tr("Images (*.png *.jpg)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString file = dialog.selectedFile(true);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    QPixmap canvas(LogoCanvas, LogoCanvas);
    canvas.fill(Qt::transparent);
    QImage image(file);
    // QImage is null when the file cannot be decoded, whatever its extension says.
    if (image.isNull())
        return;
    // Brings the longer side to 500 and keeps the proportions, enlarging small images too. An
    // image of 200 by 100 becomes 500 by 250 and is drawn at x 0, y 125.
    image = image.width() > image.height()
                ? image.scaledToWidth(canvas.width(), Qt::FastTransformation)
                : image.scaledToHeight(canvas.height(), Qt::FastTransformation);
    {
        // The block ends the painter before the canvas is handed on; a pixmap should not be copied
        // while it is being painted.
        QPainter painter(&canvas);
        painter.drawImage(canvas.width() / 2 - image.width() / 2,
                          canvas.height() / 2 - image.height() / 2, image);
    }
    showLogo(canvas);
    doUpdateIcon();
}

// Managing templates.

void TemplateEditorWidget::showFileError(const QString& title, const QString& text)
{
    qWarning() << Tag << text;
    QMessageBox::warning(this, title, text);
}

// Saves the selected template, under a new name if asked, and returns true only when the file was
// written. Cancelling the name dialog or leaving the name empty returns false before anything has
// been changed.
bool TemplateEditorWidget::saveTemplate(bool askForName)
{
    ReportTemplate* selected = templateAt(m_templatesComboBox->currentIndex());
    if (!selected)
        return false;
    QString name = selected->templateName();
    if (askForName) {
        bool ok = false;
        name = QInputDialog::getText(this, tr("Save As"), tr("Template name"), QLineEdit::Normal,
                                     name, &ok);
        if (!ok)
            return false;
    }
    if (name.isEmpty())
        return false;
    // Called after the dialog, so that cancelling it leaves the template object without the pages'
    // edits.
    ReportTemplate* target = currentTemplate(true);
    std::unique_ptr<ReportTemplate> copy;
    // A different name saves a copy and leaves the file of the selected template alone. The copy
    // is not put into the list; the reload below reads it back from its file, and the smart
    // pointer frees it on return.
    if (name != target->templateName()) {
        copy.reset(new ReportTemplate(
            *target,
            QStringLiteral(" (%1)").arg(QCoreApplication::translate("ReportTemplate", "copy"))));
        copy->setTemplateName(name);
        target = copy.get();
    }
    if (!target->save()) {
        // The entry keeps its template and its marker: nothing of the edits is lost.
        showFileError(tr("Save"), tr("The template could not be saved to %1.")
                                      .arg(QDir::toNativeSeparators(target->fileName())));
        return false;
    }
    // Deletes the selected template, so from here on only the name may be used, not selected, nor
    // target when it points to the list's own object.
    reloadTemplates();
    onTemplatesComboBoxIndexChanged(name);
    GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("LastTemplateName"), name);
    return true;
}

void TemplateEditorWidget::onSaveTemplateButtonClicked()
{
    // Both save buttons share this slot; the sender tells whether to ask for a name.
    saveTemplate(sender() == m_saveAsTemplateButton);
}

// The clone includes edits that are still only in the pages, because they are applied to the
// source before it is copied.
void TemplateEditorWidget::onCopyTemplateButtonClicked()
{
    ReportTemplate* source = currentTemplate(true);
    if (!source)
        return;
    auto* copy = new ReportTemplate(
        *source,
        QStringLiteral(" (%1)").arg(QCoreApplication::translate("ReportTemplate", "copy")));
    // Hands the copy over to the list, so it must not be deleted here. It is appended at the end
    // and takes its sorted place at the next reload.
    doAddTemplate(copy);
    const int last = m_templatesComboBox->count() - 1;
    m_templatesComboBox->setCurrentIndex(last);
    // The entry is already in the list and stays there even if writing its file fails.
    if (!copy->save())
        showFileError(tr("Clone"), tr("The template could not be saved to %1.")
                                       .arg(QDir::toNativeSeparators(copy->fileName())));
}

void TemplateEditorWidget::onDeleteTemplateButtonClicked()
{
    if (QMessageBox::question(this, tr("Delete"), tr("Do you want to delete this template?"),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    ReportTemplate* selected = currentTemplate(true);
    if (!selected)
        return;
    // The file goes first: if it cannot be removed, the entry stays and the list still agrees with
    // the folder.
    if (!selected->removeFile()) {
        showFileError(tr("Delete"), tr("The template file %1 could not be removed.")
                                        .arg(QDir::toNativeSeparators(selected->fileName())));
        return;
    }
    const int index = m_templatesComboBox->currentIndex();
    {
        // Removing the current entry makes the combo box choose another one; the blocker keeps
        // that from loading a template before m_shownEntry is reset.
        const QSignalBlocker blocker(m_templatesComboBox);
        m_templatesComboBox->removeItem(index);
    }
    // Removing the entry drops only the pointer stored in it, so the template is deleted
    // separately.
    delete selected;
    m_shownEntry = -1;
    m_templatesComboBox->setCurrentIndex(0);
    // Needed when the removal has already left entry 0 current, since setCurrentIndex(0) then
    // emits nothing. If the signal did come, the entry is loaded and this call changes nothing.
    onTemplatesComboBoxIndexChanged(m_templatesComboBox->itemText(0));
    doUpdateButtons();
}

void TemplateEditorWidget::onExportTemplateButtonClicked()
{
    ReportTemplate* selected = currentTemplate(true);
    if (!selected)
        return;
    // The proposed name stays a plain file name.
    QString proposed = selected->templateName();
    // The separators go first because removing them can bring two dots together: "./." becomes
    // ".." and is then removed as well. A name such as "../a" ends up as "a".
    proposed.remove(QLatin1Char('/')).remove(QLatin1Char('\\')).remove(QStringLiteral(".."));
    FileDialog dialog(FileDialog::Save, this);
    dialog.setWindowTitle(tr("Export Template"));
    dialog.selectFile(proposed);
    dialog.setNameFilter(tr("Template (*.kelt)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString target = dialog.selectedFile(true);
    if (target.isEmpty())
        return;
    if (!selected->copyTo(target))
        showFileError(
            tr("Export Template"),
            tr("The template could not be exported to %1.").arg(QDir::toNativeSeparators(target)));
}

// Checks the file, stores a copy in the template folder under a free name and selects it after a
// reload. The file that was picked is only read.
void TemplateEditorWidget::onImportTemplateButtonClicked()
{
    FileDialog dialog(FileDialog::Open, this);
    dialog.setWindowTitle(tr("Import Template"));
    dialog.setNameFilter(tr("Template (*.kelt)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString file = dialog.selectedFile(true);
    if (file.isEmpty())
        return;
    const ReportTemplate read(file);
    QString reason = read.loadError();
    // An absent logo is accepted; only logo data that yields no picture turns the file down.
    if (reason.isEmpty() && !read.value(ReportTemplate::KeyLogoBase64).toString().isEmpty() &&
        read.logoPixmap(ReportTemplate::KeyLogoBase64, 0, 0).isNull())
        reason = tr("its logo cannot be used");
    if (!reason.isEmpty()) {
        // Nothing is added or stored for a file that is no usable template.
        showFileError(tr("Import Template"), tr("The template file %1 cannot be imported: %2")
                                                 .arg(QDir::toNativeSeparators(file), reason));
        return;
    }
    QString suffix;
    // Takes the first free name. If "A" and "A_1" are in the list, the suffix goes from none to
    // "_1" to "_2", and the import is called "A_2".
    for (int n = 1; indexOfName(read.templateName() + suffix) >= 0; ++n)
        suffix = QStringLiteral("_%1").arg(n);
    auto* copy = new ReportTemplate(read, suffix);
    // An import is kept as it is, whether or not its flags allow a later save.
    if (!copy->save()) {
        showFileError(tr("Import Template"), tr("The template could not be saved to %1.")
                                                 .arg(QDir::toNativeSeparators(copy->fileName())));
        delete copy;
        return;
    }
    // Fetched before the copy is deleted. The copy was needed only to write the file, and the
    // reload creates the object that the list keeps.
    const QString name = copy->templateName();
    delete copy;
    reloadTemplates();
    onTemplatesComboBoxIndexChanged(name);
}

// Tells whether the shown template may be left. That is true at once when nothing is shown, the
// template cannot be saved, it is the default one at index 0 or it has no modified marker.
// Otherwise the user decides, and Cancel or a failed save gives false.
bool TemplateEditorWidget::isTemplateChangeable()
{
    // Uses the entry loaded in the pages and not the current index, because the combo box may
    // already have moved on.
    const ReportTemplate* shown = templateAt(m_shownEntry);
    if (!shown || !shown->testFlag(MaySave) || m_shownEntry == 0 ||
        m_templatesComboBox->itemIcon(m_shownEntry).isNull())
        return true;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Save Changes"),
        tr("There are unsaved changes. Make sure you save these changes first or they will be "
           "lost!"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Discard)
        return true;
    {
        const QSignalBlocker blocker(m_templatesComboBox);
        // Returns to the edited entry, as saveTemplate() works on the current one; after Cancel
        // the user stays there too.
        m_templatesComboBox->setCurrentIndex(m_shownEntry);
    }
    if (answer == QMessageBox::Save)
        return saveTemplate(false);
    return false;
}

// Gives the section pages a left margin as wide as the address label while that label is hidden,
// and removes it when the label is shown. The event is only observed and is passed on in either
// case.
bool TemplateEditorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_labelAddress) {
        if (event->type() == QEvent::Show)
            m_templateSettingsBoxesLayout->setContentsMargins(0, 0, 0, 0);
        else if (event->type() == QEvent::Hide)
            m_templateSettingsBoxesLayout->setContentsMargins(m_labelAddress->width(), 0, 0, 0);
    }
    return QWidget::eventFilter(watched, event);
}

// Selects the template that was last in use when the editor was created; the constructor itself
// loads the first entry. If no entry has that name, the present selection stays.
void TemplateEditorWidget::showEvent(QShowEvent* event)
{
    const int index = indexOfName(m_startTemplateName);
    if (index >= 0)
        onTemplatesComboBoxIndexChanged(m_startTemplateName);
    QWidget::showEvent(event);
}
