#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// What a report contains and how it is produced, held as one JSON object. A report stores the
// template it was made with as the compact JSON text of that object.
class ReportTemplate : public QObject
{
    Q_OBJECT
public:
    // A new template holding only its version.
    ReportTemplate();
    // The given object, taken as it is.
    explicit ReportTemplate(const QJsonObject& object);
    ~ReportTemplate() override;

    QJsonObject jsonObject() const { return m_object; }
    QString toJsonString() const;

private:
    QJsonObject m_object;
};
