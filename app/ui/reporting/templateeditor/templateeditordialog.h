#pragma once

#include <QDialog>

class PushButton;
class QHBoxLayout;
class QVBoxLayout;
class ReportTemplate;
class TemplateEditorWidget;

// The modal dialog in which the operator chooses and adjusts the template of a report before it
// is made: the template editor, Cancel, and a print button that names what the chosen template
// produces. A close through the window guards unsaved template changes.
class TemplateEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TemplateEditorDialog(QWidget* parent = nullptr);
    ~TemplateEditorDialog() override;

    // The selected template after every page wrote its settings into it; owned by the editor.
    ReportTemplate* currentTemplate();
    TemplateEditorWidget* editor() const { return m_widget; }
    PushButton* printButton() const { return m_printButton; }
    PushButton* cancelButton() const { return m_cancelButton; }

public slots:
    void on_cancelButton_clicked();
    void on_printButton_clicked();
    void onTemplateChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslateUi();
    void setPrintText(const ReportTemplate* reportTemplate);

    QVBoxLayout* m_verticalLayout = nullptr;
    TemplateEditorWidget* m_widget = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    PushButton* m_cancelButton = nullptr;
    PushButton* m_printButton = nullptr;
};
