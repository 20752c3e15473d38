/*
 * Wraps the template editor in a dialog with a cancel and a print button. Each change of the
 * selected template renames the print button after its output, without letting the pages write.
 * The buttons only end the dialog with a result; the caller then fetches the filled template
 * through currentTemplate(). Closing the window first asks the editor whether the template may be
 * changed, and the geometry is kept on the application object between dialogs.
 */
#include "ui/reporting/templateeditor/templateeditordialog.h"

#include "reports/reporttemplate.h"
#include "ui/kit/pushbutton.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The dialog's place and size for the rest of the run.
const char GeometryProperty[] = "TemplateEditorDialog";

} // namespace

TemplateEditorDialog::TemplateEditorDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TemplateEditorDialog"));
    resize(1024, 768);
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_widget = new TemplateEditorWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_verticalLayout->addWidget(m_widget);
    m_horizontalLayout = new QHBoxLayout;
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_horizontalLayout->setSpacing(6);
    m_cancelButton = new PushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_horizontalLayout->addWidget(m_cancelButton);
    // The expanding spacer pushes Cancel to the left edge and the print button to the right.
    m_horizontalLayout->addItem(
        new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_printButton = new PushButton(this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setEnabled(true);
    m_horizontalLayout->addWidget(m_printButton);
    m_verticalLayout->addLayout(m_horizontalLayout);
    // Sets the neutral "Print" text, so it has to run before setPrintText() puts in the specific
    // one.
    retranslateUi();
    // Connects on_cancelButton_clicked() and on_printButton_clicked() by object name. The buttons
    // must already carry the names cancelButton and printButton, and renaming one would cut its
    // connection.
    QMetaObject::connectSlotsByName(this);

    // Choosing a template only names what the print will do: the pages write into it when it is
    // taken for the print, never on a mere change of the selection.
    setPrintText(m_widget->currentTemplate(false));
    connect(m_widget, &TemplateEditorWidget::changedTemplate, this,
            &TemplateEditorDialog::onTemplateChanged);
}

TemplateEditorDialog::~TemplateEditorDialog() = default;

void TemplateEditorDialog::retranslateUi()
{
    setWindowTitle(tr("Dialog"));
    m_cancelButton->setText(tr("Cancel"));
    m_printButton->setText(tr("Print"));
}

// Passing true makes the pages write into the template, so this call changes it, unlike the
// lookups with false that only serve the button text.
ReportTemplate* TemplateEditorDialog::currentTemplate()
{
    return m_widget->currentTemplate(true);
}

// With no template, or a type other than 0 to 2, the button keeps its previous text.
void TemplateEditorDialog::setPrintText(const ReportTemplate* reportTemplate)
{
    if (!reportTemplate)
        return;
    switch (reportTemplate->templateType()) {
    case 0:
        m_printButton->setText(tr("Print PDF"));
        break;
    case 1:
        m_printButton->setText(tr("Save CSV"));
        break;
    case 2:
        m_printButton->setText(tr("Export into VRB"));
        break;
    default:
        break;
    }
}

void TemplateEditorDialog::on_cancelButton_clicked()
{
    reject();
}

void TemplateEditorDialog::on_printButton_clicked()
{
    accept();
}

void TemplateEditorDialog::onTemplateChanged()
{
    setPrintText(m_widget->currentTemplate(false));
}

void TemplateEditorDialog::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the dialog open, and the geometry is not stored.
    if (!m_widget->isTemplateChangeable()) {
        event->ignore();
        return;
    }
    qApp->setProperty(GeometryProperty, saveGeometry());
    QDialog::closeEvent(event);
}

void TemplateEditorDialog::showEvent(QShowEvent* event)
{
    // Empty until a dialog has been closed through its window; the size from the constructor then
    // applies.
    const QByteArray geometry = qApp->property(GeometryProperty).toByteArray();
    // Done before the base handler, which positions a dialog that has not been placed yet.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    QDialog::showEvent(event);
}
