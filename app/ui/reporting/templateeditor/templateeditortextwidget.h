#pragma once

#include "ui/kit/baseframe.h"
#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"

#include <QList>

#include <memory>

class QFrame;

namespace Ui {
class TemplateEditorTextWidget;
}

// The template editor's page for the report's own text sections (PDF templates): an ordered
// list of sections, each with a headline, a plain-text body and whether it is printed. The
// section frames are the page's state; the template stores them under "CustomText".
class TemplateEditorTextWidget : public BaseFrame, public AbstractReportTemplateConsumer
{
    Q_OBJECT
public:
    explicit TemplateEditorTextWidget(QWidget* parent = nullptr);
    ~TemplateEditorTextWidget() override;

    bool writeToTemplate(ReportTemplate* pTempl) override;
    bool readFromTemplate(ReportTemplate* pTempl) override;

    // The section frames in their order on the page.
    QList<QFrame*> sections() const;

    const Ui::TemplateEditorTextWidget& ui() const { return *m_ui; }

public slots:
    bool doUpdateIcon();
    bool doSectionUp();
    bool doSectionDown();
    bool doRemoveSection();
    bool doAddSection();
    bool doAddSection(const QString& headline, const QString& body, bool active);
    bool doActivateSection();
    void retranslateUi() override;

private:
    void updateSectionButtons();
    bool moveSection(int offset);

    std::unique_ptr<Ui::TemplateEditorTextWidget> m_ui;
};
