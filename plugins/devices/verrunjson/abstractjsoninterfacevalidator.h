#pragma once

#include <QJsonDocument>
#include <QObject>
#include <QString>

// Decides whether a document follows the test-van vocabulary. Every violation found comes out as
// one finished text through `error` while `isValid` runs; the verdict gates nothing by itself.
class AbstractJsonInterfaceValidator : public QObject
{
    Q_OBJECT
public:
    explicit AbstractJsonInterfaceValidator(QObject* parent = nullptr);
    ~AbstractJsonInterfaceValidator() override;

    virtual QString interfaceVersion() const = 0;
    virtual bool isSupportedVersion(const QString& version) const = 0;
    virtual bool isValid(const QByteArray& data) = 0;
    virtual bool isValid(const QJsonDocument& document) = 0;

signals:
    void error(QString errorMsg);
};
