#include "reports/reporttemplate.h"

#include <QJsonDocument>

ReportTemplate::ReportTemplate()
{
    m_object.insert(QStringLiteral("TemplateVersion"), QStringLiteral("1.0"));
}

ReportTemplate::ReportTemplate(const QJsonObject& object)
    : m_object(object)
{}

ReportTemplate::~ReportTemplate() = default;

QString ReportTemplate::toJsonString() const
{
    return QString::fromUtf8(QJsonDocument(m_object).toJson(QJsonDocument::Compact));
}
