#include "ui/exchange/pagesubtitle.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QWizard>
#include <QWizardPage>

namespace {

// The wizard's label that shows the text, outside every page (the pages' own widgets are not
// looked at, so the walk stays short on a page of thousands of widgets).
QLabel* wizardLabelShowing(const QObject* parent, const QString& text, const QLabel* own)
{
    for (QObject* child : parent->children()) {
        if (!child->isWidgetType() || qobject_cast<QWizardPage*>(child))
            continue;
        auto* label = qobject_cast<QLabel*>(child);
        if (label && label != own && !label->isHidden() && label->text() == text)
            return label;
        if (QLabel* found = wizardLabelShowing(child, text, own))
            return found;
    }
    return nullptr;
}

// The wizard that holds the page (QWizardPage keeps its own to itself).
QWizard* wizardOf(const QWizardPage* page)
{
    for (QWidget* up = page->parentWidget(); up; up = up->parentWidget()) {
        if (auto* wizard = qobject_cast<QWizard*>(up))
            return wizard;
    }
    return nullptr;
}

} // namespace

PageSubTitle::PageSubTitle(QWizardPage* page)
    : QObject(page)
    , m_page(page)
{}

PageSubTitle::~PageSubTitle()
{
    handBack();
}

void PageSubTitle::setText(const QString& text)
{
    m_text = text;
    QWizard* wizard = wizardOf(m_page);
    if (!wizard || wizard->currentPage() != m_page) {
        // The wizard lays nothing out for a page it does not show.
        handBack();
        if (m_page->subTitle() != text)
            m_page->setSubTitle(text);
        return;
    }
    if (m_label && !m_label->isHidden()) {
        if (m_label->text() != text)
            m_label->setText(text);
        return;
    }
    if (m_page->subTitle() == text)
        return;
    if (takeOver()) {
        m_label->setText(text);
        return;
    }
    // The wizard shows no subtitle for the page yet: it makes its place for this one.
    m_page->setSubTitle(text);
}

bool PageSubTitle::takeOver()
{
    QWizard* wizard = wizardOf(m_page);
    if (m_page->subTitle().isEmpty())
        return false;
    QLabel* shown = wizardLabelShowing(wizard, m_page->subTitle(), m_label);
    QWidget* holder = shown ? shown->parentWidget() : nullptr;
    QLayout* layout = holder ? holder->layout() : nullptr;
    const int index = layout ? layout->indexOf(shown) : -1;
    if (index < 0)
        return false;
    if (m_label && m_wizardLabel != shown)
        delete m_label;
    if (!m_label) {
        auto* label = new QLabel(holder);
        label->setObjectName(QStringLiteral("pageSubTitleLabel"));
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row = 0;
            int column = 0;
            int rowSpan = 1;
            int columnSpan = 1;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            grid->addWidget(label, row, column, rowSpan, columnSpan,
                            grid->itemAt(index)->alignment());
        } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            box->insertWidget(index, label, box->stretch(index), box->itemAt(index)->alignment());
        } else {
            delete label;
            return false;
        }
        m_label = label;
        m_wizardLabel = shown;
    }
    if (!m_watching) {
        m_watching = true;
        connect(wizard, &QWizard::currentIdChanged, this, &PageSubTitle::onCurrentIdChanged);
    }
    // The wizard's look of the subtitle: what it set on its label, and what the style sheet
    // gives both alike as siblings of one class.
    QLabel* label = m_label;
    label->setTextFormat(shown->textFormat());
    label->setAlignment(shown->alignment());
    label->setWordWrap(shown->wordWrap());
    label->setIndent(shown->indent());
    label->setMargin(shown->margin());
    label->setContentsMargins(shown->contentsMargins());
    label->setTextInteractionFlags(shown->textInteractionFlags());
    label->setSizePolicy(shown->sizePolicy());
    label->setMinimumSize(shown->minimumSize());
    label->setMaximumSize(shown->maximumSize());
    label->setBackgroundRole(shown->backgroundRole());
    label->setForegroundRole(shown->foregroundRole());
    label->setAutoFillBackground(shown->autoFillBackground());
    if (shown->testAttribute(Qt::WA_SetFont))
        label->setFont(shown->font());
    if (shown->testAttribute(Qt::WA_SetPalette))
        label->setPalette(shown->palette());
    shown->hide();
    label->show();
    return true;
}

void PageSubTitle::handBack()
{
    if (!m_label || m_label->isHidden())
        return;
    m_label->hide();
    if (m_wizardLabel)
        m_wizardLabel->show();
}

void PageSubTitle::onCurrentIdChanged()
{
    QWizard* wizard = wizardOf(m_page);
    if (!m_label || (wizard && wizard->currentPage() == m_page))
        return;
    handBack();
    // Free now that the page is not shown; the wizard shows this text when it comes back.
    if (m_page->subTitle() != m_text)
        m_page->setSubTitle(m_text);
}
