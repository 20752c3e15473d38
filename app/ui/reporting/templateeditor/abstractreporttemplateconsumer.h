#pragma once

#include <QList>

class Label;
class QIcon;
class QString;
class QWidget;
class ReportTemplate;

// What every page of the template editor offers the editor: the template types it is shown
// for, whether its section is in use, and reading and writing its part of a template.
class AbstractReportTemplateConsumer
{
public:
    explicit AbstractReportTemplateConsumer(const QList<int>& templateTypes)
        : m_templateTypes(templateTypes)
    {}
    virtual ~AbstractReportTemplateConsumer() = default;

    virtual bool writeToTemplate(ReportTemplate* pTempl) = 0;
    virtual bool readFromTemplate(ReportTemplate* pTempl) = 0;
    virtual void retranslateUi() = 0;

    const QList<int>& templateTypes() const { return m_templateTypes; }
    bool isActive() const { return m_active; }

    // Whether the page read this very template last, so that what it holds belongs there.
    bool hasRead(const ReportTemplate* pTempl) const { return pTempl && m_read == pTempl; }
    // The editor's templates were replaced: whatever the page read belongs to none of them.
    void forgetRead() { m_read = nullptr; }

    // The icon of a page: the check mark while its section is in use, else a transparent image
    // of the same size, so that every page keeps the mark's place.
    static QIcon pageIcon(bool active);
    // A page's headline: a text shows as a heading; without one the headline is hidden and the
    // page drawn without its frame.
    static void showHeadline(QWidget* page, Label* headline, const QString& text);

protected:
    void setRead(const ReportTemplate* pTempl) { m_read = pTempl; }
    // Sets the page's active flag and its window icon, which tells the editor of the change.
    void showActive(QWidget* page, bool active);

private:
    const QList<int> m_templateTypes;
    bool m_active = false;
    const ReportTemplate* m_read = nullptr;
};
