/*
 * Implements four record wrappers by forwarding their accessors to the typed record held by the
 * entity base. Macros generate the constructors and the plain getters and setters, which run
 * through get() and put(): a missing record is logged, a getter then returns its fallback and a
 * setter does nothing. The setters written out by hand add a rule of their own, such as a log
 * entry for a null report id or a write that happens only while the field is still empty.
 */
#include "db/overviewentities.h"

#include "pdmodel/pdiecoverview.h"
#include "pdmodel/pdmappingevent.h"
#include "pdmodel/pdsummary.h"
#include "pdmodel/pdtaskinfo.h"

#include <QDebug>

namespace Db {

namespace {

using Ferra::Entities::Enumerations::EntityState;
using namespace PD::Entities;

using ChargeMap = QMap<double, double>;

const char* const IecTag = "[IecEntity]";
const char* const MappingTag = "[MappingEntity]:";
const char* const SummaryTag = "[SummaryEntity]";
const char* const TaskInfoTag = "[TaskInfoEntity]";

// The state is set explicitly because the repository's save decides by it: New leads to an insert,
// Modified to an update.
template <class T> std::shared_ptr<T> newRecord()
{
    auto record = std::make_shared<T>();
    record->SetEntityState(EntityState::New);
    return record;
}

// The typed record; a missing one is logged with the wrapper's tag.
template <class T> std::shared_ptr<T> checked(const std::shared_ptr<T>& record, const char* tag)
{
    // A missing record is logged but still returned, so the caller has to test the result.
    if (!record)
        qWarning() << tag << "Ferra Entity is invalid!";
    return record;
}

// Overload for a plain pointer. It takes no ownership, so the record must be kept alive elsewhere
// for the length of the call.
template <class T> T* checked(T* record, const char* tag)
{
    if (!record)
        qWarning() << tag << "Ferra Entity is invalid!";
    return record;
}

// Reads through the getter when there is a record and otherwise gives the fallback: phaseIndex()
// of an IecEntity without a record logs a warning and returns -1. The type of the fallback fixes
// R, and the getter's result is converted to it.
template <class T, class R, class F> R get(T* record, const char* tag, R fallback, F&& getter)
{
    T* const typed = checked(record, tag);
    return typed ? R(getter(*typed)) : fallback;
}

// Without a record the setter is not called. The value is dropped after the warning, and the
// caller gets no sign of it.
template <class T, class F> void put(T* record, const char* tag, F&& setter)
{
    if (T* const typed = checked(record, tag))
        setter(*typed);
}

template <class T, class R, class F>
R get(const std::shared_ptr<T>& record, const char* tag, R fallback, F&& getter)
{
    const auto typed = checked(record, tag);
    return typed ? R(getter(*typed)) : fallback;
}

// Used with record(), whose returned shared pointer holds the record until the setter has
// finished.
template <class T, class F> void put(const std::shared_ptr<T>& record, const char* tag, F&& setter)
{
    if (const auto typed = checked(record, tag))
        setter(*typed);
}

// A null report id is reported loudly: the record would no longer belong to any report.
template <class T>
void warnNullReportId(const std::shared_ptr<T>& record, const char* tag, const char* text,
                      const QUuid& id)
{
    // A missing record is left out because it has no Id() to print; put() logs that case. The null
    // id is only reported here, and the write that follows still runs with it.
    if (id.isNull() && record)
        qCritical() << tag << text << record->Id() << "ReportId: " << id;
}

} // namespace

// Members that the four wrappers have in common. The default constructor makes its own record in
// state New, while the second one passes the given record on without touching its state.
#define DB_WRAPPER_BASICS(Wrapper, Record)                                                         \
    Wrapper::Wrapper()                                                                             \
        : AbstractEntity(newRecord<Record>())                                                      \
    {}                                                                                             \
    Wrapper::Wrapper(std::shared_ptr<Record> record)                                               \
        : AbstractEntity(std::move(record))                                                        \
    {}                                                                                             \
    Wrapper::Wrapper(const Wrapper& other) = default;                                              \
    Wrapper& Wrapper::operator=(const Wrapper& other) = default;                                   \
    Wrapper::~Wrapper() = default;                                                                 \
    std::shared_ptr<Record> Wrapper::record() const                                                \
    {                                                                                              \
        return typed<Record>();                                                                    \
    }

// `name` serves for both sides, so the record's getter must be called the same as the wrapper's.
// The record type comes from the declared return type of record(), which decltype reads without
// calling it.
#define DB_GETTER(Wrapper, Tag, Type, name, fallback)                                              \
    Type Wrapper::name() const                                                                     \
    {                                                                                              \
        using Record = decltype(record())::element_type;                                           \
        return get(typedPointer<Record>(), Tag, Type(fallback), [](auto& r) { return r.name(); }); \
    }

// Nothing here marks the record as modified; any change of its entity state is left to the
// record's own setter.
#define DB_SETTER(Wrapper, Tag, Type, name)                                                        \
    void Wrapper::name(Type value)                                                                 \
    {                                                                                              \
        using Record = decltype(record())::element_type;                                           \
        put(typedPointer<Record>(), Tag, [&](auto& r) { r.name(value); });                         \
    }

// The noise, frequency, voltage and charge values can be written but not read back through the
// wrapper; a reader has to go through record().
DB_WRAPPER_BASICS(IecEntity, PdIecOverview)
DB_GETTER(IecEntity, IecTag, QUuid, reportId, QUuid())
DB_GETTER(IecEntity, IecTag, int, phaseIndex, -1)
DB_GETTER(IecEntity, IecTag, double, sensitivityLevel, 0.0)
DB_SETTER(IecEntity, IecTag, int, setPhaseIndex)
DB_SETTER(IecEntity, IecTag, double, setGroundNoise)
DB_SETTER(IecEntity, IecTag, double, setSensitivityLevel)
DB_SETTER(IecEntity, IecTag, double, setFrequency)
DB_SETTER(IecEntity, IecTag, double, setPdivVoltage)
DB_SETTER(IecEntity, IecTag, double, setPdevVoltage)
DB_SETTER(IecEntity, IecTag, double, setPdivMaxCharge)
DB_SETTER(IecEntity, IecTag, const ChargeMap&, setMaxCharges)
DB_SETTER(IecEntity, IecTag, const ChargeMap&, setMedCharges)

void IecEntity::setReportId(const QUuid& id)
{
    // Comes before the write, yet does not prevent it: a null id is logged and then stored.
    warnNullReportId(record(), IecTag,
                     "An iecOverview has recieved an invalid reportId! IecOverview: ", id);
    put(record(), IecTag, [&](PdIecOverview& r) { r.setReportId(id); });
}

// -1 and -1.0 stand for a missing record. Polarity has no spare value, so false means either a
// stored false or no record.
DB_WRAPPER_BASICS(MappingEntity, PdMappingEvent)
DB_GETTER(MappingEntity, MappingTag, double, load, -1.0)
DB_GETTER(MappingEntity, MappingTag, int, phaseIndex, -1)
DB_GETTER(MappingEntity, MappingTag, int, classification, -1)
DB_GETTER(MappingEntity, MappingTag, bool, polarity, false)
DB_GETTER(MappingEntity, MappingTag, double, voltage, -1.0)
DB_GETTER(MappingEntity, MappingTag, double, position, -1.0)
DB_GETTER(MappingEntity, MappingTag, int, mode, -1)
DB_GETTER(MappingEntity, MappingTag, QUuid, reportId, QUuid())
DB_SETTER(MappingEntity, MappingTag, double, setLoad)
DB_SETTER(MappingEntity, MappingTag, int, setPhaseIndex)
DB_SETTER(MappingEntity, MappingTag, int, setClassification)
DB_SETTER(MappingEntity, MappingTag, bool, setPolarity)
DB_SETTER(MappingEntity, MappingTag, double, setVoltage)
DB_SETTER(MappingEntity, MappingTag, double, setPosition)
DB_SETTER(MappingEntity, MappingTag, int, setMode)

void MappingEntity::setReportId(const QUuid& id)
{
    warnNullReportId(record(), MappingTag,
                     "A mappingEvent has recieved an invalid reportId! MappingEvent: ", id);
    put(record(), MappingTag, [&](PdMappingEvent& r) { r.setReportId(id); });
}

// Only the report id can be read back here; the state flags and the voltage are write-only through
// this wrapper.
DB_WRAPPER_BASICS(SummaryEntity, PdSummary)
DB_GETTER(SummaryEntity, SummaryTag, QUuid, reportId, QUuid())
DB_SETTER(SummaryEntity, SummaryTag, bool, setPdivState)
DB_SETTER(SummaryEntity, SummaryTag, bool, setPdevState)
DB_SETTER(SummaryEntity, SummaryTag, bool, setNoiseState)
DB_SETTER(SummaryEntity, SummaryTag, bool, setDataState)
DB_SETTER(SummaryEntity, SummaryTag, bool, setVwdState)
DB_SETTER(SummaryEntity, SummaryTag, bool, setDacPosState)
DB_SETTER(SummaryEntity, SummaryTag, bool, setDacNegState)
DB_SETTER(SummaryEntity, SummaryTag, bool, setVlfCrState)
DB_SETTER(SummaryEntity, SummaryTag, bool, setSineVlfState)
DB_SETTER(SummaryEntity, SummaryTag, double, setMaxAppliedVoltage)

void SummaryEntity::setReportId(const QUuid& id)
{
    warnNullReportId(record(), SummaryTag,
                     "A summary has recieved an invalid reportId! Summary: ", id);
    // A later call replaces the stored id and so moves the summary to another report.
    put(record(), SummaryTag, [&](PdSummary& r) { r.setReportId(id); });
}

// The fallbacks are empty texts, a null id and an invalid date, the same values that the guarded
// setters below take as not yet written.
DB_WRAPPER_BASICS(TaskInfoEntity, PdTaskInfo)
DB_GETTER(TaskInfoEntity, TaskInfoTag, QUuid, reportId, QUuid())
DB_GETTER(TaskInfoEntity, TaskInfoTag, QString, softwareVersion, QString())
DB_GETTER(TaskInfoEntity, TaskInfoTag, QString, systemType, QString())
DB_GETTER(TaskInfoEntity, TaskInfoTag, QString, serialNumber, QString())
DB_GETTER(TaskInfoEntity, TaskInfoTag, QDateTime, calibrationDate, QDateTime())

void TaskInfoEntity::setReportId(const QUuid& id)
{
    warnNullReportId(record(), TaskInfoTag,
                     "A taskInfoEntity has recieved an invalid reportId! taskInfoEntity: ", id);
    // The stored id is tested, not the new one. With report A stored, a call with B changes
    // nothing and logs nothing; a null id given first leaves the record open for a later one.
    put(record(), TaskInfoTag, [&](PdTaskInfo& r) {
        if (r.reportId().isNull())
            r.setReportId(id);
    });
}

void TaskInfoEntity::setSoftwareVersion(const QString& text)
{
    // The first text stays: once "1.2" is stored, a call with "1.3" is ignored silently. Writing
    // an empty text leaves the field open.
    put(record(), TaskInfoTag, [&](PdTaskInfo& r) {
        if (r.softwareVersion().isEmpty())
            r.setSoftwareVersion(text);
    });
}

void TaskInfoEntity::setSystemType(const QString& text)
{
    put(record(), TaskInfoTag, [&](PdTaskInfo& r) {
        if (r.systemType().isEmpty())
            r.setSystemType(text);
    });
}

void TaskInfoEntity::setCalibrationDate(const QDateTime& date)
{
    // An invalid stored date counts as unset, so the first valid date given stays.
    put(record(), TaskInfoTag, [&](PdTaskInfo& r) {
        if (!r.calibrationDate().isValid())
            r.setCalibrationDate(date);
    });
}

// The serial number has no such guard: a later text overwrites the stored one.
DB_SETTER(TaskInfoEntity, TaskInfoTag, const QString&, setSerialNumber)

#undef DB_WRAPPER_BASICS
#undef DB_GETTER
#undef DB_SETTER

} // namespace Db
