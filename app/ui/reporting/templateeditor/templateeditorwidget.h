#pragma once

#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QWidget>

class BaseForm;
class BaseFrame;
class ComboBox;
class Label;
class PushButton;
class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QPlainTextEdit;
class QVBoxLayout;
class RadioButton;
class ReportTemplate;

// Where the operator manages report templates: the built-in ones and the ".kelt" files of the
// template folder, listed by name; the selected one is shown on the editor's pages (the widget
// itself is the first: PDF quality, address and logo) and is saved, saved under a new name,
// cloned, deleted, imported and exported. Files that cannot be read or written are named in a
// message; nothing is stored over a file that failed to load.
class TemplateEditorWidget : public QWidget, public AbstractReportTemplateConsumer
{
    Q_OBJECT
public:
    explicit TemplateEditorWidget(QWidget* parent = nullptr);
    ~TemplateEditorWidget() override;

    // The selected template; with apply, the pages that read it write their settings into it
    // first. Null with an empty list.
    ReportTemplate* currentTemplate(bool apply);
    void reloadTemplates();
    QList<QWidget*> consumers() const;
    static QIcon checkmarkIcon();

    bool writeToTemplate(ReportTemplate* pTempl) override;
    bool readFromTemplate(ReportTemplate* pTempl) override;

    ComboBox* templatesComboBox() const { return m_templatesComboBox; }

signals:
    void changedTemplate();

public slots:
    bool isTemplateChangeable();
    bool doUpdateIcon();
    void onSelectLogoButtonClicked();
    void doLengthCheck();
    void doResetLogo();
    void retranslateUi() override;
    void onTemplatesComboBoxIndexChanged(const QString& name);
    void onSaveTemplateButtonClicked();
    void onCopyTemplateButtonClicked();
    void onDeleteTemplateButtonClicked();
    void onImportTemplateButtonClicked();
    void onExportTemplateButtonClicked();
    void doSetBoxToChecked(bool isChecked);
    void doUpdatePageIcons();
    void doUpdateComboBoxIcon();
    void doUpdateButtons();
    void doAddTemplate(ReportTemplate* pTempl);
    void doAddTemplate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    int indexOfName(const QString& name) const;
    ReportTemplate* templateAt(int index) const;
    bool saveTemplate(bool askForName);
    void showFileError(const QString& title, const QString& text);
    void showLogo(const QPixmap& logo);

    // The form.
    QVBoxLayout* m_verticalLayout = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    ComboBox* m_templatesComboBox = nullptr;
    PushButton* m_newTemplateButton = nullptr;
    PushButton* m_deleteTemplateButton = nullptr;
    PushButton* m_saveTemplateButton = nullptr;
    PushButton* m_saveAsTemplateButton = nullptr;
    PushButton* m_copyTemplateButton = nullptr;
    PushButton* m_importTemplateButton = nullptr;
    PushButton* m_exportTemplateButton = nullptr;
    QWidget* m_templateOptions = nullptr;
    Label* m_labelPdfQuality = nullptr;
    RadioButton* m_radioHighRes = nullptr;
    RadioButton* m_radioLowRes = nullptr;
    QButtonGroup* m_buttonGroupResolution = nullptr;
    QWidget* m_templateSettingsBoxes = nullptr;
    Label* m_labelAddress = nullptr;
    QWidget* m_addressRow = nullptr;
    QPlainTextEdit* m_textAddress = nullptr;
    Label* m_label = nullptr;
    BaseFrame* m_frameLogo = nullptr;
    Label* m_labelLogo = nullptr;
    PushButton* m_buttonBrowse = nullptr;
    PushButton* m_buttonResetLogo = nullptr;
    QVBoxLayout* m_templateSettingsBoxesLayout = nullptr;

    int m_shownEntry = -1;
    QString m_startTemplateName;
    QList<QWidget*> m_pages;
    BaseForm* m_form = nullptr;
    QString m_loadedAddress;
    QPixmap m_loadedLogo;
    QPixmap m_shownLogo;
    bool m_loadedHighResolution = false;
};
