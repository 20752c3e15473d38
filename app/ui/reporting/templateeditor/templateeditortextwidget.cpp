/*
 * Edits a list of free text sections whose only state is the widgets themselves. doAddSection()
 * builds the frame of a section and names its parts; the other methods find those parts again by
 * object name and take the order from sectionsLayout. Adding, removing and moving end in
 * updateSectionButtons(), which also refreshes the page's modified and active state. Reading a
 * template rebuilds the frames, and writing walks them in layout order.
 */
#include "ui/reporting/templateeditor/templateeditortextwidget.h"

#include "ui_templateeditortextwidget.h"

#include "reports/reporttemplate.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/pushbutton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextEdit>

namespace {

// Keys of the values in a text block; readFromTemplate() and writeToTemplate() have to use the
// same ones.
constexpr int HeadlineKey = 0;
constexpr int BodyKey = 1;
constexpr int PrintedKey = 2;
constexpr int BodyMaximumHeight = 120;

PushButton* sectionButton(QWidget* parent, const char* name, const char* icon,
                          const QString& whatsThis)
{
    auto* button = new PushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QLatin1String(icon));
    button->setIconSize(QSize(26, 26));
    button->setWhatsThis(whatsThis);
    return button;
}

// Searches the whole subtree of the section and returns null unless both type and object name
// match, so the names set in doAddSection() must stay in step with the ones passed here.
template <typename T> T* part(QFrame* section, const char* name)
{
    return section->findChild<T*>(QLatin1String(name));
}

} // namespace

TemplateEditorTextWidget::TemplateEditorTextWidget(QWidget* parent)
    : BaseFrame(parent)
    , AbstractReportTemplateConsumer({0})
    , m_ui(new Ui::TemplateEditorTextWidget)
{
    m_ui->setupUi(this);
    m_ui->labelHeadline->setHeadingLevel(1);
    connect(m_ui->addButton, &QPushButton::clicked, this,
            QOverload<>::of(&TemplateEditorTextWidget::doAddSection));
}

TemplateEditorTextWidget::~TemplateEditorTextWidget() = default;

// The layout position is the section order, so this list is also the order in which the texts are
// written. Layout items that hold no frame are skipped.
QList<QFrame*> TemplateEditorTextWidget::sections() const
{
    QList<QFrame*> frames;
    for (int i = 0; i < m_ui->sectionsLayout->count(); ++i) {
        if (auto* frame = qobject_cast<QFrame*>(m_ui->sectionsLayout->itemAt(i)->widget()))
            frames.append(frame);
    }
    return frames;
}

// Serves the add button, whose click carries no texts: the new section is empty and marked for
// printing.
bool TemplateEditorTextWidget::doAddSection()
{
    return doAddSection(QString(), QString(), true);
}

bool TemplateEditorTextWidget::doAddSection(const QString& headline, const QString& body,
                                            bool active)
{
    auto* section = new QFrame(m_ui->sectionsFrame);
    section->setObjectName(QStringLiteral("sectionFrame"));
    section->setFrameShape(QFrame::StyledPanel);
    section->setFrameShadow(QFrame::Raised);
    section->setAutoFillBackground(false);
    auto* grid = new QGridLayout(section);
    grid->setSpacing(5);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* activate = new CheckBox(section);
    activate->setObjectName(QStringLiteral("activateCheckBox"));
    activate->setToolTip(tr("Show on Printout"));
    activate->setChecked(active);
    grid->addWidget(activate, 0, 0);

    auto* inner = new QFrame(section);
    inner->setFrameShape(QFrame::StyledPanel);
    inner->setFrameShadow(QFrame::Raised);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    auto* headlineEdit = new QLineEdit(inner);
    headlineEdit->setObjectName(QStringLiteral("headlineLineEdit"));
    QFont bold = headlineEdit->font();
    bold.setBold(true);
    headlineEdit->setFont(bold);
    headlineEdit->setPlaceholderText(tr("Headline of Section"));
    headlineEdit->setText(headline);
    row->addWidget(headlineEdit);
    PushButton* down =
        sectionButton(inner, "downButton", ":/icons/default/arrows/down.png", tr("Move Down"));
    PushButton* up =
        sectionButton(inner, "upButton", ":/icons/default/arrows/up.png", tr("Move Up"));
    PushButton* remove = sectionButton(inner, "removeButton", ":/icons/default/misc/delete.png",
                                       tr("Remove Section"));
    row->addWidget(down);
    row->addWidget(up);
    row->addWidget(remove);
    grid->addWidget(inner, 0, 1);

    auto* bodyEdit = new QTextEdit(section);
    bodyEdit->setObjectName(QStringLiteral("bodyTextEdit"));
    // Pasted formatting is refused because writeToTemplate() keeps only the plain text.
    bodyEdit->setAcceptRichText(false);
    bodyEdit->setPlaceholderText(tr("Main Text of Section"));
    bodyEdit->setPlainText(body);
    bodyEdit->setMaximumHeight(BodyMaximumHeight);
    grid->addWidget(bodyEdit, 1, 1);

    m_ui->sectionsLayout->addWidget(section);
    connect(remove, &QPushButton::clicked, this, &TemplateEditorTextWidget::doRemoveSection);
    connect(up, &QPushButton::clicked, this, &TemplateEditorTextWidget::doSectionUp);
    connect(down, &QPushButton::clicked, this, &TemplateEditorTextWidget::doSectionDown);
    // clicked() is emitted for user clicks but not for setChecked(), so only the user's own
    // switching arrives here.
    connect(activate, &QCheckBox::clicked, this, &TemplateEditorTextWidget::doActivateSection);
    // Typing is a change like any other: closing must not drop it unasked.
    connect(headlineEdit, &QLineEdit::textChanged, this, &TemplateEditorTextWidget::doUpdateIcon);
    connect(bodyEdit, &QTextEdit::textChanged, this, &TemplateEditorTextWidget::doUpdateIcon);
    // Needs the section in the layout already. It also enables the down button of the section that
    // was last until now.
    updateSectionButtons();
    return true;
}

void TemplateEditorTextWidget::updateSectionButtons()
{
    const QList<QFrame*> frames = sections();
    for (int i = 0; i < frames.size(); ++i) {
        // With two sections, the first can only go down and the second only up; a single section
        // has both buttons disabled.
        part<PushButton>(frames.at(i), "upButton")->setEnabled(i > 0);
        part<PushButton>(frames.at(i), "downButton")->setEnabled(i < frames.size() - 1);
    }
    doUpdateIcon();
}

bool TemplateEditorTextWidget::doUpdateIcon()
{
    bool active = false;
    for (QFrame* section : sections())
        active = active || part<CheckBox>(section, "activateCheckBox")->isChecked();
    // Set without comparing against the template, so callers that only load have to clear it
    // afterwards.
    setWindowModified(true);
    showActive(this, active);
    return active;
}

bool TemplateEditorTextWidget::doActivateSection()
{
    doUpdateIcon();
    return true;
}

// Looks for the section whose remove button sent the click; a call from another sender removes
// nothing and returns false.
bool TemplateEditorTextWidget::doRemoveSection()
{
    for (QFrame* section : sections()) {
        auto* button = part<PushButton>(section, "removeButton");
        if (!button || button != sender() || button->objectName() != sender()->objectName())
            continue;
        // Taken out of the layout first, so that updateSectionButtons() no longer counts this
        // section although its frame lives on until the event loop deletes it.
        m_ui->sectionsLayout->removeWidget(section);
        // The section's own button is still delivering its click.
        section->hide();
        section->deleteLater();
        updateSectionButtons();
        return true;
    }
    return false;
}

// Moves the section of the clicked button by offset places, and returns false when there is no
// other section or the target lies outside the list.
bool TemplateEditorTextWidget::moveSection(int offset)
{
    QObject* button = sender();
    if (sections().size() <= 1 || !button || !button->parent())
        return false;
    // The button sits in the inner frame and that frame in the section, hence the two parent
    // steps. A change to the nesting in doAddSection() must be followed here.
    auto* section = qobject_cast<QFrame*>(button->parent()->parent());
    if (!section)
        return false;
    const int at = m_ui->sectionsLayout->indexOf(section);
    const int to = at + offset;
    // Checked against the count before removal. With three sections, moving index 1 down gives 2,
    // which is below 3; after the removal two remain and inserting at 2 appends.
    if (at < 0 || to < 0 || to >= m_ui->sectionsLayout->count())
        return false;
    m_ui->sectionsLayout->removeWidget(section);
    m_ui->sectionsLayout->insertWidget(to, section);
    updateSectionButtons();
    return true;
}

bool TemplateEditorTextWidget::doSectionUp()
{
    return moveSection(-1);
}

bool TemplateEditorTextWidget::doSectionDown()
{
    return moveSection(1);
}

// Sections that are not to be printed are written too, with their flag false, so their texts are
// kept.
bool TemplateEditorTextWidget::writeToTemplate(ReportTemplate* pTempl)
{
    QList<ReportTemplate::TextBlock> blocks;
    for (QFrame* section : sections()) {
        ReportTemplate::TextBlock block;
        block.insert(HeadlineKey, part<QLineEdit>(section, "headlineLineEdit")->text());
        block.insert(BodyKey, part<QTextEdit>(section, "bodyTextEdit")->toPlainText());
        block.insert(PrintedKey, part<CheckBox>(section, "activateCheckBox")->isChecked());
        blocks.append(block);
    }
    pTempl->setCustomTexts(blocks);
    return true;
}

bool TemplateEditorTextWidget::readFromTemplate(ReportTemplate* pTempl)
{
    setRead(pTempl);
    // takeAt() hands over the layout item without deleting its widget, so both are deleted here.
    while (QLayoutItem* item = m_ui->sectionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ReportTemplate::TextBlock& block : pTempl->customTexts())
        doAddSection(block.value(HeadlineKey).toString(), block.value(BodyKey).toString(),
                     block.value(PrintedKey).toBool());
    // Covers a template without texts, for which the loop adds nothing; the modified flag set by
    // this call and by doAddSection() is cleared next.
    doUpdateIcon();
    setWindowModified(false);
    return true;
}

void TemplateEditorTextWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}
