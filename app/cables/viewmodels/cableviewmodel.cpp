/*
 * Turns one cable into display values and change signals for a form. setCable() binds an object
 * and remembers its id; the value getters look the cable up again through that id and fall back to
 * a neutral value when there is none. An edit runs from a setter into the cable, whose own signal
 * comes back to a slot here, which reads the value through the getter and emits it. Two manager
 * signals keep the binding in step when a cable is removed or a new object appears under the same
 * id.
 */
#include "cables/viewmodels/cableviewmodel.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/cablevalidator.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "cables/validator.h"
#include "core/corecontext.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"

#include <QCoreApplication>

namespace {

CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

QString notAvailable()
{
    return QCoreApplication::translate("CableViewModel", "N/A", "Abbr. for not available");
}

} // namespace

QString cableDesignText(int designCode)
{
    // The context and the disambiguation text are part of the key for a translation, so changing
    // either one detaches the string from its translated text. Code 0 uses another context than
    // the three designs.
    switch (designCode) {
    case 0:
        return QCoreApplication::translate("MeasurementTask", "Unknown");
    case 1:
        return QCoreApplication::translate("Db::CableTypeRepository", "Single-core",
                                           "cable design");
    case 2:
        return QCoreApplication::translate("Db::CableTypeRepository", "Three-core", "cable design");
    case 3:
        return QCoreApplication::translate("Db::CableTypeRepository", "Three single-core",
                                           "cable design");
    default:
        return QString();
    }
}

CableViewModel::CableViewModel(QObject* parent)
    : QObject(parent)
    , m_lengthInfo(Common::Base::Model::ParameterHelper::cableLengthInfo())
    , m_cableValidator(new CableValidator)
{
    // The second argument selects a field of the shared CableValidator. isValid() uses the same
    // numbers, 3 for the cable number and 4 for the cable type, so they must change together. The
    // CableValidator itself gets no parent and is deleted in the destructor.
    m_locationValidator = new Validator(m_cableValidator, 1, this);
    m_operationVoltageValidator = new Validator(m_cableValidator, 0, this);
    m_cableNumberValidator = new Validator(m_cableValidator, 3, this);
    m_cableTypeValidator = new Validator(m_cableValidator, 4, this);
    if (CableManager* cables = cableManager()) {
        connect(cables, &CableManager::cableRemoving, this, &CableViewModel::onCableRemoving);
        connect(cables, &CableManager::cableAdded, this, &CableViewModel::onCableAdded);
    }
}

CableViewModel::~CableViewModel()
{
    delete m_cableValidator;
}

Cable* CableViewModel::cable() const
{
    CableManager* cables = cableManager();
    if (m_cableId.isNull() || !cables)
        return nullptr;
    return m_temporary ? cables->temporaryCable(m_cableId) : cables->cable(m_cableId);
}

QUuid CableViewModel::cableId() const
{
    // The id of the cable as it resolves now: null when m_cableId is still remembered but no
    // object is found for it.
    const Cable* tracked = cable();
    return tracked ? tracked->id() : QUuid();
}

void CableViewModel::setCable(Cable* cable, bool temporary)
{
    // Null is ignored only if the id is cleared too. When the followed object has been destroyed,
    // m_bound is already null while m_cableId still names it, and setCable(nullptr) must go on to
    // clear the id and tell the form.
    if (cable == m_bound.data() && (cable || m_cableId.isNull()))
        return;
    // Cuts all connections from the old cable to this object, so its later changes no longer reach
    // the form.
    if (m_bound)
        m_bound->disconnect(this);
    // The id and the flag must be set before a signal goes out, because the slots called below
    // read their values through cable(), which depends on both.
    m_cableId = cable ? cable->id() : QUuid();
    m_temporary = temporary;
    m_bound = cable;
    if (cable) {
        connect(cable, &Cable::changed, this, &CableViewModel::cableChanged);
        connect(cable, &Cable::cableNumberChanged, this, &CableViewModel::onCableNumberChanged);
        connect(cable, &Cable::cableTypeChanged, this, &CableViewModel::onCableTypeChanged);
        connect(cable, &Cable::commentChanged, this, &CableViewModel::onCommentChanged);
        connect(cable, &Cable::installationDateChanged, this,
                &CableViewModel::onInstallationDateChanged);
        connect(cable, &Cable::lengthChanged, this, &CableViewModel::onLengthChanged);
        connect(cable, &Cable::locationChanged, this, &CableViewModel::onLocationChanged);
        connect(cable, &Cable::operationVoltageChanged, this,
                &CableViewModel::onOperationVoltageChanged);
        connect(cable, &Cable::segmentListChanged, this, &CableViewModel::segmentListChanged);
        connect(cable, &Cable::lastModifiedChanged, this, &CableViewModel::onLastModifiedChanged);
        connect(cable, &Cable::switchgearAChanged, this, &CableViewModel::onSwitchgearAChanged);
        connect(cable, &Cable::switchgearBChanged, this, &CableViewModel::onSwitchgearBChanged);
        connect(cable, &Cable::terminationAChanged, this, &CableViewModel::onTerminationAChanged);
        connect(cable, &Cable::terminationBChanged, this, &CableViewModel::onTerminationBChanged);
        connect(cable, &Cable::validChanged, this, &CableViewModel::isValidChanged);
    }
    // The validator gets the cable before isValid() is called below, since isValid() puts its
    // field checks to it.
    m_cableValidator->setCable(cable);
    emit cableChanged();
    emit cableIdChanged(cableId());
    emit isValidChanged(isValid());
    // Calling the slots directly sends the values of the new cable, or the neutral ones for no
    // cable, so a form needs no separate first load.
    onCableNumberChanged();
    onCableTypeChanged();
    onCommentChanged();
    onInstallationDateChanged();
    onLastModifiedChanged();
    onLengthChanged();
    onLocationChanged();
    onOperationVoltageChanged();
    onSwitchgearAChanged();
    onSwitchgearBChanged();
    onTerminationAChanged();
    onTerminationBChanged();
}

QString CableViewModel::cableNumber() const
{
    const Cable* tracked = cable();
    return tracked ? tracked->cableNumber() : notAvailable();
}

int CableViewModel::cableType() const
{
    const Cable* tracked = cable();
    return tracked ? tracked->cableType() : 0;
}

QString CableViewModel::cableTypeText() const
{
    const Cable* tracked = cable();
    CableManager* cables = cableManager();
    // A design the manager does not list gives an empty text even if cableDesignText() knows the
    // code: with 1 and 2 listed, a cable of type 3 yields an empty string.
    if (!tracked || !cables)
        return QString();
    const int design = tracked->cableType();
    for (int code : cables->cableTypes()) {
        if (code == design)
            return cableDesignText(code);
    }
    return QString();
}

QString CableViewModel::comment() const
{
    const Cable* tracked = cable();
    return tracked ? tracked->comment() : QString();
}

QDate CableViewModel::installationDate() const
{
    const Cable* tracked = cable();
    return tracked ? tracked->installationDate() : QDate();
}

QDateTime CableViewModel::lastModified() const
{
    const Cable* tracked = cable();
    return tracked ? tracked->lastModified() : QDateTime();
}

double CableViewModel::length() const
{
    const Cable* tracked = cable();
    return tracked ? tracked->phaseLength(Cable::AllPhases) : 0.0;
}

QString CableViewModel::lengthText() const
{
    // Tested separately because length() returns 0.0 for no cable, which would otherwise be
    // formatted like a real length of zero.
    if (!cable())
        return notAvailable();
    return ParameterHelper::formatValueWithPrefix(QVariant(length()), m_lengthInfo, 6);
}

QString CableViewModel::location() const
{
    const Cable* tracked = cable();
    return tracked ? tracked->location() : notAvailable();
}

double CableViewModel::operationVoltage() const
{
    const Cable* tracked = cable();
    return tracked ? tracked->operationVoltage() : 0.0;
}

QUuid CableViewModel::switchgearA() const
{
    const Cable* tracked = cable();
    // Either the cable or the gear at its end can be absent; both cases give a null id. The other
    // three end getters work alike.
    const SwitchGear* switchGear = tracked ? tracked->switchgearA() : nullptr;
    return switchGear ? switchGear->id() : QUuid();
}

QUuid CableViewModel::switchgearB() const
{
    const Cable* tracked = cable();
    const SwitchGear* switchGear = tracked ? tracked->switchgearB() : nullptr;
    return switchGear ? switchGear->id() : QUuid();
}

QUuid CableViewModel::terminationA() const
{
    const Cable* tracked = cable();
    const Terminator* terminator = tracked ? tracked->terminationA() : nullptr;
    return terminator ? terminator->id() : QUuid();
}

QUuid CableViewModel::terminationB() const
{
    const Cable* tracked = cable();
    const Terminator* terminator = tracked ? tracked->terminationB() : nullptr;
    return terminator ? terminator->id() : QUuid();
}

bool CableViewModel::isValid() const
{
    const Cable* tracked = cable();
    // Three checks must pass in turn: the cable number, the design code as text, and the cable's
    // own isValid(). Only Acceptable counts, so a number rated Intermediate already makes the
    // cable invalid.
    if (!tracked)
        return false;
    int position = 0;
    QString number = tracked->cableNumber();
    if (m_cableValidator->validateField(number, position, 3) != QValidator::Acceptable)
        return false;
    QString design = QString::number(tracked->cableType());
    position = 0;
    if (m_cableValidator->validateField(design, position, 4) != QValidator::Acceptable)
        return false;
    return tracked->isValid();
}

QValidator* CableViewModel::operationVoltageValidator() const
{
    return m_operationVoltageValidator;
}

QValidator* CableViewModel::locationValidator() const
{
    return m_locationValidator;
}

QValidator* CableViewModel::cableNumberValidator() const
{
    return m_cableNumberValidator;
}

QValidator* CableViewModel::cableTypeValidator() const
{
    return m_cableTypeValidator;
}

void CableViewModel::setCableNumber(const QString& cableNumber)
{
    // Blanks typed around the number are no part of it.
    if (Cable* tracked = cable())
        tracked->setCableNumber(cableNumber.trimmed());
}

void CableViewModel::setCableType(int cableType)
{
    // The setters emit nothing themselves; the form hears of an edit through the change signal of
    // the cable. Without a cable the edit is dropped.
    if (Cable* tracked = cable())
        tracked->setCableType(cableType);
}

void CableViewModel::setComment(const QString& comment)
{
    if (Cable* tracked = cable())
        tracked->setComment(comment);
}

void CableViewModel::setInstallationDate(const QDate& date)
{
    if (Cable* tracked = cable())
        tracked->setInstallationDate(date);
}

void CableViewModel::setLocation(const QString& location)
{
    if (Cable* tracked = cable())
        tracked->setLocation(location);
}

void CableViewModel::setOperationVoltage(double operationVoltage)
{
    if (Cable* tracked = cable())
        tracked->setOperationVoltage(operationVoltage);
}

void CableViewModel::setSwitchgearA(const QUuid& id)
{
    if (Cable* tracked = cable())
        tracked->setSwitchgearA(id);
}

void CableViewModel::setSwitchgearB(const QUuid& id)
{
    if (Cable* tracked = cable())
        tracked->setSwitchgearB(id);
}

void CableViewModel::setTerminationA(const QUuid& id)
{
    if (Cable* tracked = cable())
        tracked->setTerminationA(id);
}

void CableViewModel::setTerminationB(const QUuid& id)
{
    if (Cable* tracked = cable())
        tracked->setTerminationB(id);
}

void CableViewModel::onCableNumberChanged()
{
    emit cableNumberChanged(cableNumber());
    // The number is one of the fields isValid() checks, so the validity is sent along with it.
    emit isValidChanged(isValid());
}

void CableViewModel::onCableTypeChanged()
{
    emit cableTypeIdChanged(cableType());
}

void CableViewModel::onCommentChanged()
{
    emit commentChanged(comment());
}

void CableViewModel::onInstallationDateChanged()
{
    emit installationDateChanged(installationDate());
}

void CableViewModel::onLengthChanged()
{
    emit lengthChanged(lengthText());
}

void CableViewModel::onLocationChanged()
{
    emit locationChanged(location());
}

void CableViewModel::onLastModifiedChanged()
{
    emit lastModifiedChanged(lastModified());
}

void CableViewModel::onOperationVoltageChanged()
{
    emit operationVoltageChanged(operationVoltage());
}

void CableViewModel::onSwitchgearAChanged()
{
    emit switchgearAChanged(switchgearA());
}

void CableViewModel::onSwitchgearBChanged()
{
    emit switchgearBChanged(switchgearB());
}

void CableViewModel::onTerminationAChanged()
{
    emit terminationAChanged(terminationA());
}

void CableViewModel::onTerminationBChanged()
{
    emit terminationBChanged(terminationB());
}

void CableViewModel::onCableRemoving(const QUuid& cableId)
{
    // Clears the id as well as the object, so a cable added later under that id is not picked up
    // by onCableAdded().
    if (!m_cableId.isNull() && cableId == m_cableId)
        setCable(nullptr, false);
}

void CableViewModel::onCableAdded(const QUuid& cableId)
{
    // Acts only if the followed object is gone while its id is still remembered, the state left
    // when an object is destroyed without cableRemoving. As long as m_bound is alive, or for a
    // temporary cable, the signal is ignored. setCable() then sees a null m_bound and a new
    // pointer, so it connects the new object and sends its values.
    if (m_temporary || m_cableId.isNull() || cableId != m_cableId || m_bound)
        return;
    if (Cable* added = cableManager()->cable(cableId))
        setCable(added, false);
}
