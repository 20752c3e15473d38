#pragma once

#include "data/parameterinfo.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

class Cable;
class CableValidator;
class QValidator;
class Validator;

// The display text of a cable design code: 0 "Unknown", 1 "Single-core", 2 "Three-core",
// 3 "Three single-core", empty for any other code; translated.
QString cableDesignText(int designCode);

// One cable presented to a form: every value ready for display with its own change signal, setter
// slots that write straight into the cable object, the cable's validity and four input
// validators. It keeps the cable's id and looks the cable up at every access, so a cable that
// goes away reads as none; storing an edit is left to the screen.
class CableViewModel : public QObject
{
    Q_OBJECT
public:
    explicit CableViewModel(QObject* parent = nullptr);
    ~CableViewModel() override;

    // Follows another cable, or none; binding the object already followed changes nothing. A
    // temporary cable is looked up among the cable manager's temporary cables.
    void setCable(Cable* cable, bool temporary);
    Cable* cable() const;
    QUuid cableId() const;
    bool isTemporary() const { return m_temporary; }

    QString cableNumber() const;
    int cableType() const;
    QString cableTypeText() const;
    QString comment() const;
    QDate installationDate() const;
    QDateTime lastModified() const;
    // Over all phases, in metres.
    double length() const;
    // The length in the configured display unit, without the unit text.
    QString lengthText() const;
    QString location() const;
    // Volts peak.
    double operationVoltage() const;
    QUuid switchgearA() const;
    QUuid switchgearB() const;
    QUuid terminationA() const;
    QUuid terminationB() const;
    bool isValid() const;

    QValidator* operationVoltageValidator() const;
    QValidator* locationValidator() const;
    QValidator* cableNumberValidator() const;
    QValidator* cableTypeValidator() const;

signals:
    void cableChanged();
    void cableIdChanged(QUuid cableId);
    void cableNumberChanged(QString cableNumber);
    void cableTypeIdChanged(int cableType);
    void commentChanged(QString comment);
    void installationDateChanged(QDate date);
    void lastModifiedChanged(QDateTime lastModified);
    void lengthChanged(QString lengthText);
    void locationChanged(QString location);
    void operationVoltageChanged(double operationVoltage);
    void switchgearAChanged(QUuid id);
    void switchgearBChanged(QUuid id);
    void terminationAChanged(QUuid id);
    void terminationBChanged(QUuid id);
    void isValidChanged(bool isValid);
    void segmentListChanged();

public slots:
    void setCableNumber(const QString& cableNumber);
    void setCableType(int cableType);
    void setComment(const QString& comment);
    void setInstallationDate(const QDate& date);
    void setLocation(const QString& location);
    void setOperationVoltage(double operationVoltage);
    void setSwitchgearA(const QUuid& id);
    void setSwitchgearB(const QUuid& id);
    void setTerminationA(const QUuid& id);
    void setTerminationB(const QUuid& id);

    void onCableNumberChanged();
    void onCableTypeChanged();
    void onCommentChanged();
    void onInstallationDateChanged();
    void onLengthChanged();
    void onLocationChanged();
    void onLastModifiedChanged();
    void onOperationVoltageChanged();
    void onSwitchgearAChanged();
    void onSwitchgearBChanged();
    void onTerminationAChanged();
    void onTerminationBChanged();
    void onCableRemoving(const QUuid& cableId);

private slots:
    // A database reload replaces the cable objects under their ids; the new one is followed.
    void onCableAdded(const QUuid& cableId);

private:
    ParameterInfo m_lengthInfo;
    QUuid m_cableId;
    bool m_temporary = false;
    // The object whose signals are followed; compared on binding instead of what the id
    // resolves to now, which after a reload is already the new object.
    QPointer<Cable> m_bound;
    CableValidator* m_cableValidator = nullptr;
    Validator* m_locationValidator = nullptr;
    Validator* m_operationVoltageValidator = nullptr;
    Validator* m_cableNumberValidator = nullptr;
    Validator* m_cableTypeValidator = nullptr;
};
